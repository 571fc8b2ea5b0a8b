// Lindvar, the preview program: shows the job file named on the command
// line and ends with 1 when the user starts printing, 0 when the user closes
// it, and 2 when it could show nothing (no display, a file it cannot open).
// Leading --limit NAME=VALUE options raise a reading limit for a page that
// really is that large.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mfc/afx_backend.h"
#include "platform/mfc/wx/wx_backend.h"
#include "platform/win/files/win_path.h"
#include "preview/dravix_app.h"
#include "preview/dravix_doc.h"
#include "preview/preview_guard.h"
#include "preview/rst_interface.h"
#include "preview/window/lindvar_resources.h"
#include "raster/color/rst_color_creators.h"
#include "raster/geometry/rst_geometry_creators.h"
#include "raster/mrc/rst_mrc_creators.h"

namespace {

// The paint trace's part of the program: page, percent, mode and angle.
std::string DescribeShownPage() {
  CSingleDocTemplate* tmpl = theApp.GetDocTemplate();
  auto* doc = tmpl ? dynamic_cast<CDravixDoc*>(tmpl->GetDocument()) : nullptr;
  if (!doc) return "0 0 0 0";
  return std::to_string(doc->GetCurrentPage()) + ' ' + std::to_string(doc->GetZoomPercent()) + ' ' +
         std::to_string(doc->GetZoomMode()) + ' ' + std::to_string(doc->GetRotation());
}

}  // namespace

int main(int argc, char** argv) {
  while (argc > 2 && std::strcmp(argv[1], "--limit") == 0) {
    if (!CRstInterface::ProgramContext().set(argv[2])) {
      std::fprintf(stderr, "--limit %s: not NAME=VALUE of a known limit\n", argv[2]);
      return kPreviewNotShown;
    }
    argv[2] = argv[0];
    argv += 2;
    argc -= 2;
  }
  // The driver hands over a host path; the settings file stays in the root.
  PkSetHostPathMode(TRUE);
  rst_register_color_creators();
  rst_register_geometry_creators();
  rst_register_mrc_creators();
  AfxSetResources(LindvarResources());
  if (const char* trace = std::getenv("LINDVAR_PAINT_TRACE")) AfxSetPaintTrace(trace, &DescribeShownPage);
  std::vector<std::string> args(argv + 1, argv + argc);
  const int code =
      RunPreviewGuarded(theApp, [&] { return pk::mfc::RunWithWx(argc, argv, [&] { return AfxWinMain(args); }); });
  // A window never shown left the user no choice to make.
  return theApp.m_bShown ? code : kPreviewNotShown;
}
