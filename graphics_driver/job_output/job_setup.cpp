// Reading the job set-up (see job_setup.h).
#include "graphics_driver/job_output/job_setup.h"

#include "graphics_driver/core/pdev/driver_helpers.h"
#include "graphics_driver/core/pdev/pdev_state.h"
#include "graphics_driver/job_output/feature_level.h"
#include "graphics_driver/job_output/page_records.h"
#include "platform/win/win_version.h"
#include "settings/services/label_settings.h"
#include "settings/access/setting_names.h"

namespace {

// Turns the job's settings into one JobSetup record that the page pipeline reads afterwards.
// ReadJobSetup fills a local record and copies it to the PDEV at the very end, so a refused
// setting leaves the earlier set-up untouched. The order of the steps matters: the page mode is
// settled before colour tracking, and the layout and pages per sheet before the paper choices.
// IsStampDrawingOn answers from the stored record.
constexpr uint32_t kLowestLevel = 0x01010501;
constexpr uint32_t kHighestLevel = 0x01020001;
constexpr uint32_t kLabelLevel = 0x01010701;
constexpr uint32_t kCollateLevel = 0x01010903;

LONG Setting(const PdevState* pdev, SettingId id) { return GetPdevSettingLong(pdev, id); }
bool Flag(const PdevState* pdev, SettingId id) { return Setting(pdev, id) != 0; }

bool HasText(const PdevState* pdev, SettingId id) {
  const auto* text = static_cast<const WCHAR*>(GetPdevSettingPointer(pdev, id));
  return text && text[0];
}

// The answer 0 stands for a value that is no poster size, which ReadJobSetup refuses; 0x0303 gives
// 3, used for both directions.
int16_t PosterTiles(LONG value) {
  switch (value) {
    case 0x0202: return 2;
    case 0x0303: return 3;
    case 0x0404: return 4;
    default: return 0;
  }
}

}  // namespace

int ReadJobSetup(PdevState* pdev) {
  if (!pdev) return -1;
  JobSetup job{};
  // Carried over from the earlier set-up: the new record starts zeroed and no setting read below
  // supplies this field, so a second reading would lose it.
  job.firstPageTray = pdev->jobSetup.firstPageTray;
  job.featureLevel = GetFeatureLevel(pdev);
  if (job.featureLevel < kLowestLevel || job.featureLevel > kHighestLevel) return -1;
  OSVERSIONINFOW version{};
  // GetVersionExW needs the structure's size beforehand: five 4-byte fields and 128 wide
  // characters make 276. If the call fails, both version numbers stay 0.
  version.dwOSVersionInfoSize = 276;
  if (GetVersionExW(&version)) {
    job.osMajorVersion = int16_t(version.dwMajorVersion);
    job.osMinorVersion = int16_t(version.dwMinorVersion);
  }

  job.pageModeVariant = Flag(pdev, setting_id::kPageModeVariant);
  switch (Setting(pdev, setting_id::kApplicabilitySwitch)) {
    case 0: job.pageMode = 0; break;
    case 1: job.pageMode = 1; break;
    case 2: job.pageMode = 2; break;
    // Depends on the variant read just above: mode 3 becomes 0 with the variant set and 2 without
    // it.
    case 3: job.pageMode = job.pageModeVariant ? 0 : 2; break;
    default:
      return RefuseSetting(setting_id::kApplicabilitySwitch, Setting(pdev, setting_id::kApplicabilitySwitch),
                           "the colour page mode is 0 to 3");
  }
  // Has to precede the colour tracking step: a stored job leaves here with a nonzero page mode,
  // which then turns tracking off.
  if (Setting(pdev, setting_id::kStoredJob) == 1 && job.pageMode == 0) {
    job.pageMode = 2;
    job.pageModeVariant = 0;
  }

  const uint32_t colourWord = uint32_t(Setting(pdev, setting_id::kColourTrackingWord));
  job.colorTracking = Flag(pdev, setting_id::kColourTracking);
  // Bits 12-15 are checked in page mode 0 alone; in the other modes tracking is off whatever they
  // hold.
  if (job.pageMode != 0) {
    job.colorTracking = 0;
  } else {
    const uint32_t tracking = (colourWord >> 12) & 0xF;
    if (tracking > 1)
      return RefuseSetting(setting_id::kColourTrackingWord, colourWord, "its colour tracking (bits 12-15) is 0 or 1");
    // With the field at 0 the tracking flag survives if the low byte of the preview setting is 1.
    // With the field at 1 the flag stands as read.
    if (tracking == 0 && (Setting(pdev, setting_id::kPreviewApplicability) & 0xFF) != 1) job.colorTracking = 0;
  }
  // The word packs three values: 0x1105 gives a limit of 5, white counting 1 and a tracking field
  // of 1.
  job.colorLimit = int16_t(colourWord & 0xFF);
  const uint32_t white = (colourWord >> 8) & 0xF;
  if (white > 1)
    return RefuseSetting(setting_id::kColourTrackingWord, colourWord, "its white counting (bits 8-11) is 0 or 1");
  job.colorCountsWhite = white;

  switch (Setting(pdev, setting_id::kDmDuplex)) {
    case 1: job.sidesPerSheet = 1; break;
    case 2:
    case 3: job.sidesPerSheet = 2; break;
    default:
      return RefuseSetting(setting_id::kDmDuplex, Setting(pdev, setting_id::kDmDuplex),
                           "two-sided printing is 1, 2 or 3");
  }
  const LONG pages = Setting(pdev, setting_id::kPagesPerSheet);
  if (pages != 1 && pages != 2 && pages != 4 && pages != 8)
    return RefuseSetting(setting_id::kPagesPerSheet, pages, "the pages per sheet are 1, 2, 4 or 8");
  job.pagesPerSheet = uint16_t(pages);
  job.pjlOutput = Flag(pdev, setting_id::kPjlOutput);

  const LONG layout = Setting(pdev, setting_id::kLayoutMode);
  if (layout < 0 || layout > 2)
    return RefuseSetting(setting_id::kLayoutMode, layout, "the layout is 0 (normal), 1 (poster) or 2 (booklet)");
  job.posterMode = layout == 1;
  job.bookletMode = layout == 2;
  // The tile setting is read and checked for posters alone, so an odd value does not stop other
  // jobs; their tile counts stay 0.
  if (job.posterMode) {
    const int16_t tiles = PosterTiles(Setting(pdev, setting_id::kPosterTiles));
    if (tiles == 0)
      return RefuseSetting(
          setting_id::kPosterTiles, Setting(pdev, setting_id::kPosterTiles),
          "a poster (321 = 1) is 514 (0x0202, 2 x 2), 771 (0x0303, 3 x 3) or 1028 (0x0404, 4 x 4) sheets");
    job.posterTiles[0] = job.posterTiles[1] = tiles;
    job.posterMarks = Flag(pdev, setting_id::kPosterOnly);
  }
  if (job.bookletMode) {
    job.bookletSubsets = Flag(pdev, setting_id::kBookletOnly);
    if (job.bookletSubsets) job.sheetsPerSubset = int16_t(Setting(pdev, setting_id::kBookletSheetsPerSubset));
  }

  // A stamp needs both texts. At most one of the per-sheet and per-page flags is set, and without
  // a stamp all three stamp fields stay 0.
  if (HasText(pdev, setting_id::kStampNameField) && HasText(pdev, setting_id::kLabelText)) {
    if (Flag(pdev, setting_id::kStampPerSheet)) job.stampPerSheet = 1;
    else job.stampPerPage = 1;
    job.stampFirstOnly = Flag(pdev, setting_id::kWithStampOnly);
  }
  const LONG outputPaper = Setting(pdev, setting_id::kOutputPaperSize);
  job.samePaperOut = outputPaper == 267 || outputPaper == 305;
  job.trayFollowsPage = 1;
  // Several pages on a sheet, or a booklet, override both paper choices, so this comes after they
  // are set.
  if (job.pagesPerSheet > 1 || job.bookletMode) job.samePaperOut = job.trayFollowsPage = 0;

  if (job.featureLevel < kLabelLevel) {
    // All bits set marks a level below 0x01010701, distinct from the 0 and 1 that the settings
    // give at later levels.
    job.labelFlagA = job.labelFlagB = uint32_t(-1);
  } else {
    job.labelFlagA = Setting(pdev, setting_id::kPassedOn461) == 1;
    job.labelFlagB = Setting(pdev, setting_id::kPassedOn462) == 1;
  }
  job.storedJob = Setting(pdev, setting_id::kStoredJob) == 1;
  job.resetStatePerSheet = Setting(pdev, setting_id::kResetStatePerSheet) == 1;
  for (int i = 0; i < 6; ++i) {
    const LabelItemSettings& item = kLabelItemSettings[i];
    // An item whose switch id is 0 is off without any setting being read. An item that is off gets
    // position -1, and one item on is enough to set labelOn.
    const bool on = item.on != 0 && (Setting(pdev, item.on) & 0xFF) == 1;
    if (on) job.labelOn = 1;
    job.labelItemPositions[i] = on ? int16_t(Setting(pdev, item.position)) : int16_t(-1);
  }
  job.feedSettingA = uint16_t(Setting(pdev, setting_id::kPositionCode1));
  job.feedSettingB = uint16_t(Setting(pdev, setting_id::kPositionCode2));
  job.marginsFromEscape = Setting(pdev, setting_id::kHasPaperMarginRecord) == 1;
  job.copies = int16_t(Setting(pdev, setting_id::kDmCopies));
  // Every condition must hold. Three copies with collation chosen still give 0 if the printer
  // collates itself, lacks either capability or is below 0x01010903.
  job.collateCopies = job.copies != 1 && HasModelCapability(pdev, 0x10000) && HasModelCapability(pdev, 0x20000) &&
                      !Flag(pdev, setting_id::kPrinterCollates) && job.featureLevel >= kCollateLevel &&
                      Setting(pdev, setting_id::kDmCollate) == 1;
  job.reverseOrder = Setting(pdev, setting_id::kLastPageFirst) == 1;
  // Either reason is enough: the last page cannot go first until it is known, and collated copies
  // repeat the whole page sequence.
  job.spoolWholeJob = job.collateCopies || job.reverseOrder;
  pdev->jobSetup = job;
  return 0;
}

int IsStampDrawingOn(const PdevState* pdev) {
  if (!pdev) return 0;
  // The set-up's stamp choice is not enough by itself; the pipeline's stamp bracket must be set
  // too.
  return pdev->pipeline.stampBracket && (pdev->jobSetup.stampPerSheet || pdev->jobSetup.stampPerPage) ? 1 : 0;
}
