// Tray, paper change, duplex and feed decisions over the device model.
#include "graphics_driver/job_output/page_trays.h"

#include <cstring>

#include "graphics_driver/core/pdev/driver_helpers.h"
#include "graphics_driver/core/pdev/paper_selection.h"
#include "graphics_driver/core/pdev/pdev_state.h"
#include "graphics_driver/job_output/page_records.h"
#include "settings/model/device_model.h"
#include "settings/model/model_queries.h"
#include "settings/access/setting_names.h"

namespace {

// Decides which tray feeds a sheet, whether its back may be printed, how its paper is announced
// and whether its feed direction calls for rotation. The decisions combine PDEV settings, the page
// record and records looked up in the device model. The tray chosen at a physical page start is
// kept in currentPage.currentTray, which the model feed lookup reads later, so the tray check has
// to come before the feed calculation. Model records found here are released before the function
// that looked them up returns.
constexpr uint32_t kCapabilityTrayFromSource = 0x10;
constexpr LONG kTrayFromDefaultSource = 258;
constexpr LONG kSourceFromSetting = 15;
constexpr int16_t kBypassTray = 4;
constexpr WORD kNamedByteType = 19;

// A list record of the model (0x8002, 0x8003) for a value; null when none.
ModelRecord* FindListRecord(ModelFile* primary, ModelFile* secondary, uint16_t list, uint16_t value) {
  WORD type = 0;
  ModelRecord* record = nullptr;
  if (FindSettingModelRecord(true, primary, secondary, list, &value, &type, &record) != 0) return nullptr;
  return record;
}

// The named byte that the current option of the media type setting targets:
// 1 with *byte, 0 when there is none.
bool ReadMediaTypeByte(const PdevState* pdev, BYTE* byte) {
  // A failed lookup, another target type or an unreadable byte all give false, and the caller then
  // ignores the byte. The option record is held until its target has been loaded and released.
  LONG value = GetPdevSettingLong(pdev, setting_id::kPjlMediaType);
  WORD type = 0;
  ModelRecord* option = nullptr;
  if (FindSettingModelRecord(true, pdev->primaryModelFile, pdev->secondaryModelFile, setting_id::kPjlMediaType, &value,
                             &type, &option) != 0)
    return false;
  bool found = false;
  if (type == 13 || type == 14) {
    ModelRecord* target = nullptr;
    WORD targetType = 0;
    if (LoadOptionTarget(true, pdev->primaryModelFile, pdev->secondaryModelFile, option, &targetType, &target) == 0) {
      found = targetType == kNamedByteType && GetNamedByteFlag(target, byte) == 0;
      ReleaseModelRecord(target);
    }
  }
  ReleaseModelRecord(option);
  return found;
}

bool SameSize(const PaperBlock& a, const PaperBlock& b) {
  return a.paperId == b.paperId && a.width == b.width && a.height == b.height;
}

}  // namespace

int SelectPageTray(PdevState* pdev) {
  if (!pdev) return -1;
  const LONG source = GetPdevSettingShort(pdev, setting_id::kDmDefaultSource);
  const LONG paperSource = GetPdevSettingLong(pdev, setting_id::kPaperSource);
  LONG tray;
  // The two settings defer to each other through a marker value. With the capability, the source
  // wins unless it is 15; without it, the paper source wins unless it is 258.
  if (HasModelCapability(pdev, kCapabilityTrayFromSource)) tray = source == kSourceFromSetting ? paperSource : source;
  else tray = paperSource == kTrayFromDefaultSource ? source : paperSource;
  if (tray < 0 || tray > 0x7FFF) return -1;
  // The first page's tray is stored before it is read below, because booklet and N-up sheets carry
  // several pages and must stay on that one tray.
  if (pdev->pipeline.pageCount == 0) pdev->jobSetup.firstPageTray = static_cast<int16_t>(tray);
  if (pdev->jobSetup.bookletMode || pdev->jobSetup.pagesPerSheet > 1) tray = pdev->jobSetup.firstPageTray;
  return static_cast<int>(tray);
}

int CheckTrayAndPaperChange(PdevState* pdev) {
  if (!pdev || pdev->pipeline.cellIndex != 0) return -1;
  PageLayoutRecord& page = pdev->currentPage;
  int changed = 0;
  // The tray is settled first because the paper check below depends on whether the current tray is
  // the automatic one.
  if (pdev->jobSetup.trayFollowsPage) {
    int tray = SelectPageTray(pdev);
    if (tray < 0) tray = kAutomaticTray;
    if (tray != page.currentTray) {
      page.currentTray = static_cast<int16_t>(tray);
      changed = 1;
    }
  }
  if (pdev->jobSetup.samePaperOut && !SameSize(page.sheet, page.logical)) {
    if (!pdev->pipeline.paperIsCustom) page.sheet = page.logical;
    // A different paper counts as a change only with the automatic tray; with a fixed tray the
    // sheet block may be updated while the answer stays 0.
    if (page.currentTray == kAutomaticTray) changed = 1;
  }
  return changed;
}

int GetOptionFlag(const PdevState* pdev, uint16_t value, uint16_t list) {
  if (!pdev) return 1;
  ModelRecord* record = FindListRecord(pdev->primaryModelFile, pdev->secondaryModelFile, list, value);
  if (!record) return 1;
  BYTE flag = 0;
  // A read failure gives 1, the same as a set flag, so IsDuplexAllowed refuses only on an explicit
  // zero from the model.
  const int result = GetListRecordFlagByte(record, &flag) != 0 || flag != 0 ? 1 : 0;
  ReleaseModelRecord(record);
  return result;
}

int IsDuplexAllowed(const PdevState* pdev, const PaperBlock* sheet, int16_t tray) {
  if (!pdev || !sheet) return -1;
  if (tray == kAutomaticTray) {
    if (sheet->sizeFlag == 0) return 0;
  } else if (tray != 0) {
    if (GetOptionFlag(pdev, static_cast<uint16_t>(tray), kTrayList) == 0) return 0;
    if (tray == kBypassTray) {
      if (sheet->sizeFlag == 0) return 0;
      BYTE media = 1;
      // The media byte refuses duplex only when it was actually read as zero; a model without one
      // does not block the back face.
      if (ReadMediaTypeByte(pdev, &media) && media == 0) return 0;
    }
  }
  const LONG mediaValue = GetPdevSettingLong(pdev, setting_id::kDuplexGateOption);
  if (mediaValue != 0 && GetOptionFlag(pdev, static_cast<uint16_t>(mediaValue), kMediaValueList) == 0) return 0;
  return 1;
}

int GetTrayDeviceCode(const PdevState* pdev, int16_t tray) {
  if (!pdev) return -1;
  ModelRecord* record =
      FindListRecord(pdev->primaryModelFile, pdev->secondaryModelFile, kTrayList, static_cast<uint16_t>(tray));
  if (!record) return -1;
  WORD word = 0;
  // Masking keeps a valid code within 0 to 255, so it cannot be confused with -1.
  const int result = GetListRecordWord(record, &word) == 0 ? (word & 0xFF) : -1;
  ReleaseModelRecord(record);
  return result;
}

int GetPaperAnnouncement(const PdevState* pdev, const PaperBlock* block, char* letter, float* widthMm,
                         float* heightMm) {
  if (!pdev || !block || !letter || !widthMm || !heightMm) return -1;
  // The logical block was filled from the document paper, any other from the
  // output paper.
  const PaperInfo& paper = block == &pdev->currentPage.logical ? pdev->documentPaper : pdev->outputPaper;
  const auto* record = static_cast<const ModelRecord*>(paper.paperRecord);
  char code = 'Q';
  // Blocks hold tenths of a millimetre, so 2100 becomes 210.0. This size is announced only with
  // the letter Q; other letters carry 0 by 0.
  float width = block->width / 10.0f, height = block->height / 10.0f;
  if (record && record->type == kRecordPaper) {
    const WORD paperByte = static_cast<const PaperRecord*>(record)->paperByte;
    if (paperByte != 0) {
      code = static_cast<char>(paperByte);
      // The outputs are written only after this check, so a refusal leaves the caller's variables
      // untouched.
      if (code != 'Q') {
        // A lettered paper names its size by the letter; only a fixed one can.
        if (IsVariableSizePaper(record)) return -1;
        width = height = 0;
      }
    }
  }
  *letter = code;
  *widthMm = width;
  *heightMm = height;
  return 0;
}

int ClassifyFeedBySettings(const JobSetup* job, int16_t paperId) {
  if (!job) return 0;
  // The first setting that decides wins. If A is 0x0606 and the paper is none of the four listed,
  // the loop moves on to B, where 0x0303 would answer 2.
  for (uint16_t value : {job->feedSettingA, job->feedSettingB}) {
    switch (value) {
      case 0x0101:
      case 0x0202: return 1;
      case 0x0303:
      case 0x0404: return 2;
      case 0x0606:
        if (paperId == 9 || paperId == 13) return 2;
        if (paperId == 8 || paperId == 12) return 1;
        break;
      default: break;
    }
  }
  return 0;
}

int GetModelFeed(const PdevState* pdev, int16_t paperId) {
  if (!pdev) return 0;
  DeviceModel* model = OpenDeviceModel(pdev->printer);
  if (!model) return 0;
  const int16_t tray = pdev->currentPage.currentTray;
  ModelRecord* record = FindListRecord(model->primary, model->secondary, kTrayList, static_cast<uint16_t>(tray));
  WORD code = 0;
  if (record) {
    const KeyItem* entry = nullptr;
    // List entries count from 1, and the first failing read ends the search. A paper that is not
    // listed leaves the code at 0.
    for (WORD n = 1; GetModelListEntry(record, n, &entry) == 0; ++n) {
      if (entry->key == static_cast<WORD>(paperId)) {
        if (GetModelListEntryCode(record, n, &code) != 0) code = 0;
        break;
      }
    }
    ReleaseModelRecord(record);
  }
  // The record is released before the model it came from is closed; the switch below needs only
  // the copied code.
  CloseDeviceModel(model);
  switch (code) {
    case 1: return 1;
    case 2: return 2;
    // Code 3 leaves the choice open: the bypass tray asks its own setting, where 1 gives 2 and
    // anything else gives 1, while other trays take 2.
    case 3: return tray == kBypassTray ? (GetPdevSettingLong(pdev, setting_id::kBypassTrayFeed) == 1 ? 2 : 1) : 2;
    default: return 0;
  }
}

int ComputeFeedRotation(PdevState* pdev) {
  if (!pdev) return 0;
  const PageLayoutRecord& page = pdev->currentPage;
  // With paper id 267 or 305 on the sheet, the logical page's paper is classified instead.
  const PaperBlock& paper = page.sheet.paperId == 267 || page.sheet.paperId == 305 ? page.logical : page.sheet;
  // Job settings take precedence; the model is opened only when they do not decide. If neither
  // does, rotation stays 0.
  int feed = ClassifyFeedBySettings(&pdev->jobSetup, paper.paperId);
  if (feed == 0) feed = GetModelFeed(pdev, paper.paperId);
  uint32_t rotation = 0;
  if (feed != 0) {
    int expected = page.turned ? 2 : 1;
    // Subtracting from 3 swaps 1 and 2, for layouts that place pages sideways on the sheet. An
    // unturned page printed two-up expects 2 instead of 1, so a feed of 1 sets the rotation;
    // four-up keeps the original direction.
    if (page.pagesPerSheet == 2 || page.pagesPerSheet == 8 || pdev->jobSetup.bookletMode) expected = 3 - expected;
    rotation = feed != expected ? 1 : 0;
  }
  pdev->pipeline.feedRotation = rotation;
  return static_cast<int>(rotation);
}
