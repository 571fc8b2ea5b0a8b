// The preview document (see dravix_doc.h).
#include "preview/dravix_doc.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/win/text/win_codepage.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/text/name_text.h"
#include "platform/win/files/win_path.h"
#include "preview/dravix_app.h"
#include "preview/dravix_settings.h"

namespace {

// Opens pages, renders them at a zoom and rotation, moves between them and exports the file,
// keeping the stored view state in step with the bitmap. Opening and page moves work on a fresh
// bridge that is swapped in only when it is ready; zoom and rotation render on the current bridge
// and store their values after success. The free functions work out percents from a page's size
// and resolution before anything is rendered. While an export runs on its worker thread,
// m_bExporting keeps opens, renders and page moves off the shared bridge.
std::u16string Wide(const std::string& text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 1) return std::u16string();
  std::u16string out(size_t(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), n);
  out.resize(size_t(n - 1));
  return out;
}

bool TooLarge(const CRstInterface& page) {
  // Either side is enough. Sides are compared in whole rounded millimetres, and a resolution of 0
  // gives 0 mm, so such a page never counts as too large.
  return CDravixDoc::PixelsToMillimetres(int(page.GetWidth()), int(page.GetXResolution())) >
             CDravixDoc::kDisplayLimitMm ||
         CDravixDoc::PixelsToMillimetres(int(page.GetHeight()), int(page.GetYResolution())) >
             CDravixDoc::kDisplayLimitMm;
}

}  // namespace

int DravixFitPercent(const CRstInterface& page, int boxWidth, int boxHeight) {
  // Both sides are first brought to the higher resolution, then the tighter side decides. A page
  // of 1600 x 1000 at 200 x 100 dpi counts as 1600 x 2000; in a box of 800 x 600 the sides allow
  // 50 and 30 percent, so the result is 30.
  uint64_t w = page.GetWidth(), h = page.GetHeight();
  const uint64_t xr = page.GetXResolution(), yr = page.GetYResolution();
  if (w == 0 || h == 0) return 1;
  // The axis of lower resolution is stretched, as the fit render does.
  if (xr > yr) h = (h * xr + yr / 2) / yr;
  else if (xr < yr) w = (w * yr + xr / 2) / xr;
  const uint64_t bw = boxWidth > 0 ? uint64_t(boxWidth) : 1, bh = boxHeight > 0 ? uint64_t(boxHeight) : 1;
  // Rounded down: the render of the percent must not outgrow the box, or
  // the page's foot or right edge would be cut off.
  uint64_t px = bw * 100 / w, py = bh * 100 / h;
  uint64_t p = px < py ? px : py;
  if (p < 1) p = 1;
  return p > 0x7FFFFFFF ? 0x7FFFFFFF : int(p);
}

int DravixShownPercentAt(const CRstInterface& page, int percent, int mode) {
  const uint64_t w = page.GetWidth(), xr = page.GetXResolution(), z = percent > 0 ? uint64_t(percent) : 0;
  if (w == 0 || xr == 0 || z == 0) return 0;
  uint64_t b = 0;
  // Mode 0 scales the pixels directly; mode 1 scales to 72 dots per inch. For 1700 pixels at 200
  // dpi and 100 percent, mode 0 gives a bitmap 1700 wide and mode 1 one of 612.
  if (mode == 0) b = (w * z + 50) / 100;
  else if (mode == 1) b = (w * z * 72 + xr * 50) / (xr * 100);
  else return 0;
  // At least one pixel, because 2 * b - 1 would wrap around in unsigned arithmetic for 0.
  if (b == 0) b = 1;
  // The formula of ShownZoomPercent, with the bitmap's extent along the
  // page's width.
  const uint64_t q = (xr * (2 * b - 1) * 250) / (36 * w);
  const uint64_t shown = (q + 5) / 10;
  return shown > 0x7FFFFFFF ? 0x7FFFFFFF : int(shown);
}

void DravixBoundZoom(const CRstInterface& page, int* percent, int* mode) {
  if (*mode != 0 && *mode != 1) return;
  const int shown = DravixShownPercentAt(page, *percent, *mode);
  // A result of 0 means the percent could not be worked out, so the zoom is left alone. At 200
  // dpi, 100 percent in mode 0 would show as 278 and is replaced.
  if (shown != 0 && (shown < 10 || shown > 200)) {
    *percent = 100;
    *mode = 1;
  }
}

// The path is kept as a pointer into theApp's own buffer, not copied, so that buffer must be
// filled before a document is constructed.
CDravixDoc::CDravixDoc() : m_strIniPath(theApp.GetIniPath()) {
  int width = 0, height = 0;
  dravix_settings::ReadFitBox(m_strIniPath, &width, &height);
  // A small stored window must not give an empty or negative box.
  SetFitWidth(width);
  SetFitHeight(height);
}

CDravixDoc::~CDravixDoc() = default;

BOOL CDravixDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  CRstInterface empty;
  // The old page leaves with the local bridge at the end of the function. Zoom, rotation and the
  // fit box are kept.
  m_interface.Swap(empty);
  m_nDisplayState = kNothingShown;
  m_nCurrentPage = 0;
  return TRUE;
}

void CDravixDoc::report_failure(const char* path, uint32_t page, const CRstInterface::Failure& failure) {
  // The handlers of the public entries call this too, so nothing may be thrown out of it.
  try {
    std::u16string text =
        u"Não foi possível exibir a página " + Wide(std::to_string(page)) + u" do arquivo\n" + PkWidePath(path) + u".";
    if (failure.reported) {
      text += u"\nErro " + Wide(std::to_string(failure.code));
      if (!failure.where.empty()) text += u": " + Wide(failure.where);
    }
    MessageBoxW(nullptr, text.c_str(), u"Visualização da saída", MB_OK | MB_ICONEXCLAMATION);
  } catch (...) {
    // Not even the text could be made: the false result still tells.
  }
}

void CDravixDoc::report_export_failure(const char* output, int page, bool hitInput,
                                       const CRstInterface::Failure& failure) {
  try {
    std::u16string text;
    const std::string& refusal = m_interface.GetExportRefusal();
    // The most specific reason wins: a refusal text from the bridge, then an output equal to the
    // input, then the failed page, then the plain message.
    if (!refusal.empty())
      text = u"Não foi possível exportar para o arquivo\n" + PkWidePath(output) + u".\n" + pk::Utf8ToUtf16(refusal);
    else if (hitInput) text = u"O arquivo de saída é o próprio arquivo mostrado:\n" + PkWidePath(output) + u".";
    else if (page > 0)
      text = u"Não foi possível exportar a página " + Wide(std::to_string(page)) + u" para o arquivo\n" +
             PkWidePath(output) + u".";
    else text = u"Não foi possível exportar para o arquivo\n" + PkWidePath(output) + u".";
    if (failure.reported) {
      text += u"\nErro " + Wide(std::to_string(failure.code));
      if (!failure.where.empty()) text += u": " + Wide(failure.where);
    }
    MessageBoxW(nullptr, text.c_str(), u"Visualização da saída", MB_OK | MB_ICONEXCLAMATION);
  } catch (...) {
  }
}

bool CDravixDoc::ExportMrc(const char* outputPath, int documentType, int maskCompression, int fgCompression,
                           int bgCompression, int fgReduction, int bgReduction, int fgSubsampling, int bgSubsampling,
                           int fgQuality, int bgQuality, CRstInterface::ExportProgress progress) {
  try {
    if (m_strPathName.empty()) return true;
    if (!outputPath || !*outputPath) return false;
    // Taken once before writing starts, so the progress loop can report the total without touching
    // the bridge while the worker uses it.
    m_nExportPageCount = m_interface.GetPageCount();
    const bool ok =
        progress ? export_beside(outputPath, documentType, maskCompression, fgCompression, bgCompression, fgReduction,
                                 bgReduction, fgSubsampling, bgSubsampling, fgQuality, bgQuality, progress)
                 : m_interface.ExportMrc(m_strPathName.c_str(), outputPath, documentType, maskCompression,
                                         fgCompression, bgCompression, fgReduction, bgReduction, fgSubsampling,
                                         bgSubsampling, fgQuality, bgQuality, m_nExportPageCount);
    if (ok) return true;
    // The user stopped it: nothing to tell.
    if (m_interface.ExportCancelled()) return false;
    report_export_failure(outputPath, m_interface.GetExportFailedPage(), m_interface.ExportHitInput(),
                          m_interface.GetLastFailure());
    return false;
  } catch (...) {
    report_export_failure(outputPath, 0, false, CRstInterface::Failure());
    return false;
  }
}

bool CDravixDoc::export_beside(const char* outputPath, int documentType, int maskCompression, int fgCompression,
                               int bgCompression, int fgReduction, int bgReduction, int fgSubsampling,
                               int bgSubsampling, int fgQuality, int bgQuality,
                               const CRstInterface::ExportProgress& progress) {
  // The pages are written on a thread of their own, so that this one keeps
  // the windows painted and hears the user's Cancel at once; the writer
  // stops at its next line or step. This thread does no page work meanwhile
  // (renders wait), and it alone shows messages.
  std::atomic<int> page{1}, permille{0};
  std::atomic<bool> stop{false}, done{false};
  // Restores the bridge and the flag on every way out, also when the thread cannot be started.
  // Being declared after the atomics, it is destroyed before them, so the bridge never keeps a
  // hook that refers to dead locals.
  struct Hook {
    CRstInterface& bridge;
    bool& exporting;
    ~Hook() {
      bridge.SetExportProgress({});
      exporting = false;
    }
  } hook{m_interface, m_bExporting};
  m_bExporting = true;
  // This hook only passes numbers through the atomics and answers whether to go on. The caller's
  // own progress is never called from it, but from the loop below.
  m_interface.SetExportProgress([&](int p, int, int m) {
    page = p;
    permille = m;
    return !stop.load();
  });
  bool ok = false;
  std::thread worker([&] {
    ok = m_interface.ExportMrc(m_strPathName.c_str(), outputPath, documentType, maskCompression, fgCompression,
                               bgCompression, fgReduction, bgReduction, fgSubsampling, bgSubsampling, fgQuality,
                               bgQuality, m_nExportPageCount);
    done = true;
  });
  // Asked until the writer has ended, also after a Cancel while it winds down.
  while (!done.load()) {
    // An exception must not leave the loop while the worker runs: destroying a joinable
    // std::thread terminates the process. It is taken as a request to stop instead.
    try {
      if (!progress(page.load(), m_nExportPageCount, permille.load())) stop = true;
    } catch (...) {
      stop = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Only after the join may ok be read, as it is a plain bool written by the worker, and only then
  // may the locals the worker refers to go away.
  worker.join();
  return ok;
}

BOOL CDravixDoc::OnOpenDocument(LPCSTR lpszPathName) {
  try {
    // Checked before the base class is called, because the export worker is still using this
    // document's path and bridge.
    if (m_bExporting) return FALSE;
    if (!CDocument::OnOpenDocument(lpszPathName)) return FALSE;  // the framework has told
    // The file is tried on a fresh bridge: the page shown so far stays until
    // the new one is ready.
    CRstInterface fresh;
    if (!fresh.OpenPage(lpszPathName, 1)) {
      report_failure(lpszPathName, 1, fresh.GetLastFailure());
      return FALSE;
    }
    int fit = DravixFitPercent(fresh, m_nFitWidth, m_nFitHeight);
    // Decided from the size OpenPage has read, before a bitmap of that size is made. The closed
    // bridge is still swapped in, so the previous page is gone although the open succeeds.
    if (TooLarge(fresh)) {
      fresh.CloseFile();  // nothing is rendered
      m_interface.Swap(fresh);
      m_nDisplayState = kNothingShown;
      m_nCurrentPage = 1;
      return TRUE;
    }
    if (!fresh.RenderPage(lpszPathName, fit, 2, 0, 1)) {
      report_failure(lpszPathName, 1, fresh.GetLastFailure());
      return FALSE;
    }
    // Reached only after a successful render; the state below then describes the new bitmap before
    // the views are told.
    m_interface.Swap(fresh);
    m_nDisplayState = kPageOpened;
    m_nCurrentPage = 1;
    m_nZoomPercent = fit;
    m_nZoomMode = 2;
    m_nRotation = 0;
    UpdateAllViews(nullptr);
    return TRUE;
  } catch (...) {
    report_failure(lpszPathName, 1, CRstInterface::Failure());
    return FALSE;
  }
}

bool CDravixDoc::render(int percent, int mode, int rotation) {
  // An export in progress owns the page work.
  if (m_bExporting) return false;
  // Nothing of the view state is stored here: callers pass the wanted values and store them only
  // after true.
  if (m_interface.RenderPage(m_strPathName.c_str(), percent, mode, rotation, m_nCurrentPage)) return true;
  report_failure(m_strPathName.c_str(), m_nCurrentPage, m_interface.GetLastFailure());
  return false;
}

bool CDravixDoc::SetZoom(int percent, int mode) {
  try {
    return set_zoom(percent, mode);
  } catch (...) {
    report_failure(m_strPathName.c_str(), m_nCurrentPage, CRstInterface::Failure());
    return false;
  }
}

bool CDravixDoc::set_zoom(int percent, int mode) {
  if (m_strPathName.empty()) return true;
  // Done before the comparisons below, so that a request which is bounded to the zoom already
  // shown is recognised as the same.
  DravixBoundZoom(m_interface, &percent, &mode);
  // At 72 dots per inch modes 0 and 1 give the same bitmap.
  if (m_interface.GetXResolution() == 72 && m_interface.GetYResolution() == 72 && percent == m_nZoomPercent) {
    m_nDisplayState = kPageRedrawn;
    return true;
  }
  // The bitmap is already right, so the views are only asked to paint again.
  if (percent == m_nZoomPercent && mode == m_nZoomMode) {
    UpdateAllViews(nullptr);
    m_nDisplayState = kPageRedrawn;
    return true;
  }
  if (!render(percent, mode, m_nRotation)) return false;
  m_nDisplayState = kPageRedrawn;
  m_nZoomPercent = percent;
  m_nZoomMode = mode;
  UpdateAllViews(nullptr);
  return true;
}

void CDravixDoc::FitToWindow(const RECT& rect) {
  try {
    // The box is stored as well as used, since MovePage fits later pages to it while the mode is
    // 2.
    SetFitWidth(rect.right - rect.left);
    SetFitHeight(rect.bottom - rect.top);
    SetZoom(FitPercent(m_nFitWidth, m_nFitHeight), 2);
  } catch (...) {
  }
}

bool CDravixDoc::StepZoom(int step, const RECT& rect) {
  if (m_strPathName.empty()) return true;
  if (step == 0) {
    try {
      SetFitWidth(rect.right - rect.left);
      SetFitHeight(rect.bottom - rect.top);
      return SetZoom(FitPercent(m_nFitWidth, m_nFitHeight), 2);
    } catch (...) {
      return false;
    }
  }
  // Steps start from the percent of printed size, as the stored percent may belong to mode 0 or 2
  // and mean something else.
  const int shown = ShownZoomPercent();
  int next = 0;
  if (step == -1) {
    if (shown <= 25) return true;
    // From beyond 200 % (a fitted low-resolution page) out goes to 200 %,
    // where it did nothing and left the page stuck at its size.
    static const int kOut[] = {50, 75, 100, 125, 150, 175, 200};
    next = 25;
    // Ends on the largest step below the percent shown: 110 goes to 100, exactly 100 goes to 75,
    // and 300 goes to 200.
    for (int limit : kOut) {
      if (shown <= limit) break;
      next = limit;
    }
  } else if (step == 1) {
    if (shown >= 200) return true;
    static const int kIn[] = {25, 50, 75, 100, 125, 150, 175, 200};
    for (int limit : kIn)
      if (shown < limit) {
        next = limit;
        break;
      }
  } else {
    return true;
  }
  // The step starts from the percent shown; a failed render keeps the old one.
  const int before = m_nZoomPercent;
  // set_zoom skips the render when the wanted percent equals the stored one. A stored percent from
  // another mode could match next by chance; shown cannot, as next always lies strictly above or
  // below it.
  m_nZoomPercent = shown;
  if (!SetZoom(next, 1)) {
    m_nZoomPercent = before;
    return false;
  }
  m_nZoomPercent = next;
  return true;
}

bool CDravixDoc::MovePage(int move, uint32_t number) {
  try {
    if (m_bExporting) return false;
    const uint32_t count = uint32_t(m_interface.GetPageCount());
    if (m_strPathName.empty() || count == 1) return true;
    uint32_t page = m_nCurrentPage;
    switch (move) {
      case 1:
        if (m_nCurrentPage >= count) return true;
        page = m_nCurrentPage + 1;
        break;
      case -1:
        if (m_nCurrentPage <= 1) return true;
        page = m_nCurrentPage - 1;
        break;
      case 2:
        if (m_nCurrentPage == count) return true;
        page = count;
        break;
      case -2:
        if (m_nCurrentPage == 1) return true;
        page = 1;
        break;
      // The number is not checked here; a page that OpenPage refuses is reported and the current
      // one stays.
      case 0: page = number; break;
      default: return true;
    }
    // The page is tried on a fresh bridge: a failure leaves the page shown.
    CRstInterface fresh;
    if (!fresh.OpenPage(m_strPathName.c_str(), page)) {
      report_failure(m_strPathName.c_str(), page, fresh.GetLastFailure());
      return false;
    }
    // In mode 2 the percent is worked out anew for each page, since pages may differ in size;
    // otherwise the current percent carries over.
    int percent = m_nZoomMode == 2 ? DravixFitPercent(fresh, m_nFitWidth, m_nFitHeight) : m_nZoomPercent;
    // A page of another resolution may not take the zoom as it stands.
    int mode = m_nZoomMode;
    DravixBoundZoom(fresh, &percent, &mode);
    const int rotation = m_bKeepRotation ? m_nRotation : 0;
    if (!fresh.RenderPage(m_strPathName.c_str(), percent, mode, rotation, page)) {
      report_failure(m_strPathName.c_str(), page, fresh.GetLastFailure());
      return false;
    }
    m_interface.Swap(fresh);
    m_nCurrentPage = page;
    m_nZoomPercent = percent;
    m_nZoomMode = mode;
    m_nRotation = rotation;
    m_nDisplayState = kPageOpened;
    UpdateAllViews(nullptr);
    return true;
  } catch (...) {
    report_failure(m_strPathName.c_str(), m_nCurrentPage, CRstInterface::Failure());
    return false;
  }
}

bool CDravixDoc::Rotate(int angle, bool keep) {
  try {
    if (m_strPathName.empty()) return true;
    // Stored even when the angle changes nothing, so a call can alter only what later page moves
    // do with the rotation.
    m_bKeepRotation = keep;
    // The sum is not reduced to one turn: from 270, another 90 gives 360, which differs from 0 and
    // is rendered. ShownZoomPercent reduces it where needed.
    const int rotation = angle == 1 ? 0 : m_nRotation + angle;
    if (rotation == m_nRotation) {
      m_nDisplayState = kPageRedrawn;
      return true;
    }
    if (!render(m_nZoomPercent, m_nZoomMode, rotation)) return false;
    m_nDisplayState = kPageRedrawn;
    m_nRotation = rotation;
    UpdateAllViews(nullptr);
    return true;
  } catch (...) {
    report_failure(m_strPathName.c_str(), m_nCurrentPage, CRstInterface::Failure());
    return false;
  }
}

int CDravixDoc::FitPercent(int boxWidth, int boxHeight) const {
  return DravixFitPercent(m_interface, boxWidth, boxHeight);
}

int CDravixDoc::PixelsToMillimetres(int pixels, int dpi) {
  if (dpi <= 0) return 0;
  // Works in tenths of a millimetre and then rounds: 1700 pixels at 200 dpi give 2159, so 216 mm.
  // The 64-bit product is needed because pixels * 254 leaves the int range above about 8.4 million
  // pixels.
  return int((int64_t(pixels) * 254 / dpi + 5) / 10);
}

int CDravixDoc::ShownZoomPercent() const {
  const uint64_t w = m_interface.GetWidth();
  // After a net quarter turn the bitmap's height is the page's width.
  int turn = (m_nRotation % 360 + 360) % 360;
  // Orientations 5 to 8 count as one more quarter turn. Orientation 6 with a rotation of 90 makes
  // 180, so the bitmap's width is read; with a rotation of 0 its height is.
  switch (m_interface.GetOrientation()) {
    case 5:
    case 8:
    case 6:
    case 7: turn += 90; break;
    default: break;
  }
  const bool quarter = turn % 180 == 90;
  const uint64_t b = uint64_t(quarter ? m_interface.GetDisplayHeight() : m_interface.GetDisplayWidth());
  // Without a page or a bitmap there is no percent; this also keeps the division and 2 * b - 1
  // below valid.
  if (w == 0 || b == 0) return 0;
  const uint64_t q = (uint64_t(m_interface.GetXResolution()) * (2 * b - 1) * 250) / (36 * w);
  return int((q + 5) / 10);
}
