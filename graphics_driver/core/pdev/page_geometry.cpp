// The page's geometry (see page_geometry.h).
#include "graphics_driver/core/pdev/page_geometry.h"

#include "graphics_driver/core/pdev/device_units.h"
#include "graphics_driver/core/pdev/pdev_settings.h"
#include "graphics_driver/core/pdev/pdev_state.h"
#include "settings/access/setting_names.h"

// Reads the resolutions and the document paper's printable size afresh at each call, so a result
// goes stale once the settings or the paper change. With xDpi 600 and dmScale 50 the logical dpi
// is 600 * 50 / 100 = 300. bandRows stays 0 here.
PageGeometry ReadPageGeometry(const PdevState* pdev) {
  PageGeometry g{};
  g.xDpi = GetPdevSettingShort(pdev, setting_id::kXResolution);
  g.yDpi = GetPdevSettingShort(pdev, setting_id::kYResolution);
  g.outputDpi = GetOutputResolutionDpi(pdev);
  // Taken in 64 bits: dmScale comes from the application unchecked.
  g.logicalDpi =
      static_cast<int64_t>(static_cast<uint16_t>(g.xDpi)) * GetPdevSettingShort(pdev, setting_id::kDmScale) / 100;
  const PaperInfo& paper = pdev->documentPaper;
  g.widthDots = DeviceUnitsToDots(paper.right - paper.left, static_cast<uint16_t>(g.xDpi));
  g.heightDots = DeviceUnitsToDots(paper.bottom - paper.top, static_cast<uint16_t>(g.xDpi));
  return g;
}
