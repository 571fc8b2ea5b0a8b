// The page record's paper blocks and layout fields.
#include "graphics_driver/job_output/page_records.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "graphics_driver/core/pdev/driver_helpers.h"
#include "graphics_driver/core/pdev/pdev_state.h"
#include "settings/model/device_model.h"
#include "settings/access/setting_names.h"

namespace {

// Turns PDEV settings and paper data into the numeric page record that later layout and tray
// decisions read. Paper sizes are converted from device units to tenths of a millimetre, and the
// logical and sheet blocks are filled separately from the document and output papers. The job's
// layout fields are then checked one by one and stored, with booklet and poster jobs overriding
// several of them. A failing step answers -1 at once and leaves what it has already written, so a
// record is complete only after a result of 0.
constexpr uint16_t kFieldCapabilities = 26;
constexpr WORD kUserPaperCode = 256;

// Block lengths are 16-bit; a continuous form longer than that saturates
// rather than wrapping to a negative length.
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

bool Flag(const PdevState* pdev, SettingId id) { return GetPdevSettingLong(pdev, id) != 0; }

// Copies the paper size into the printable area and zeroes the margins, so width and height must
// be stored before the call. It leaves sizeFlag alone.
void WholePaper(PaperBlock* b) {
  b->printableWidth = b->width;
  b->printableHeight = b->height;
  b->marginX = b->marginY = 0;
  b->reserved1[0] = b->reserved1[1] = 0;
  b->leftMargin = b->rightMargin = b->topMargin = b->bottomMargin = 0;
  b->reserved2 = 0;
}

}  // namespace

int32_t ToTenthsMm(uint32_t deviceUnits) {
  // Adding 9216, half the divisor, before the cast cuts off the fraction rounds to nearest: 18432
  // units give 254.5, stored as 254.
  return static_cast<int32_t>((static_cast<double>(deviceUnits) * 254.0 + 9216.0) / 18432.0);
}

int HasModelCapability(const PdevState* pdev, uint32_t bit) {
  if (!pdev || !pdev->primaryModelFile) return 0;
  DWORD word = 0;
  // An unreadable capability word counts as the bit being absent, so callers take their ordinary
  // path.
  if (ReadModelHeaderItem(pdev->primaryModelFile, kFieldCapabilities, 4, 0, &word) != 0) return 0;
  return (word & bit) != 0 ? 1 : 0;
}

int FillLogicalBlock(PdevState* pdev, PageLayoutRecord* record) {
  if (!pdev || !record) return -1;
  PaperBlock* b = &record->logical;
  const PaperInfo& paper = pdev->documentPaper;
  b->paperId = pdev->paperMargins.paperCode;
  int32_t width = ToTenthsMm(paper.width), height = ToTenthsMm(paper.height);
  int32_t printableWidth = ToTenthsMm(paper.right - paper.left);
  int32_t printableHeight = ToTenthsMm(paper.bottom - paper.top);
  // The swap comes before storing and before the margin check, so both see the size as the page is
  // turned.
  if (paper.rotated) {
    std::swap(width, height);
    std::swap(printableWidth, printableHeight);
  }
  b->width = Clamp16(width);
  b->height = Clamp16(height);
  b->printableWidth = Clamp16(printableWidth);
  b->printableHeight = Clamp16(printableHeight);
  // CheckTrayAndPaperChange reads this flag and does not copy a custom logical paper over the
  // sheet block.
  pdev->pipeline.paperIsCustom =
      paper.paperRecord && GetPaperRecordCode(static_cast<const ModelRecord*>(paper.paperRecord)) == kUserPaperCode;

  const LONG orientation = GetPdevSettingLong(pdev, setting_id::kDmOrientation);
  if (orientation != 1 && orientation != 2) return -1;
  record->turned = orientation == 2 ? 1 : 0;

  WholePaper(b);
  if (pdev->jobSetup.marginsFromEscape) {
    const PdevPaperMargins& m = pdev->paperMargins;
    // Margins are taken as a set or not at all, and must leave some paper between them. On a width
    // of 2100, left 1000 and right 1100 add up to the full width, so all four stay zero.
    if (int32_t{m.left} + m.right < width && int32_t{m.top} + m.bottom < height) {
      b->leftMargin = m.left;
      b->rightMargin = m.right;
      b->topMargin = m.top;
      b->bottomMargin = m.bottom;
    }
  }
  b->sizeFlag = 1;
  return 0;
}

int FillSheetBlock(PdevState* pdev, PaperBlock* block) {
  if (!pdev || !block) return -1;
  const PaperInfo& paper = pdev->outputPaper;
  block->paperId = static_cast<int16_t>(GetPdevSettingShort(pdev, setting_id::kOutputPaperSize));
  const int32_t width = ToTenthsMm(paper.width), height = ToTenthsMm(paper.height);
  block->width = Clamp16(width);
  block->height = Clamp16(height);
  WholePaper(block);
  BYTE kind = 0;
  PointItem low{}, high{};
  if (GetPaperRecordSizeRange(static_cast<const ModelRecord*>(paper.paperRecord), &kind, &low, &high) == 0) {
    // For kind 2 the paper has a size range, and the flag is 1 only if both dimensions lie within
    // it, bounds included. If the range cannot be read, sizeFlag keeps its earlier value.
    // IsDuplexAllowed later refuses a back face for a zero flag on the automatic and bypass trays.
    if (kind == 2) block->sizeFlag = low.x <= width && width <= high.x && low.y <= height && height <= high.y ? 1 : 0;
    else block->sizeFlag = kind == 0 ? 0 : 1;
  }
  return 0;
}

int ReadPageLayoutFields(PageLayoutRecord* record, const JobSetup* job, const PdevState* pdev) {
  if (!record || !job || !pdev) return -1;
  const bool poster = job->posterMode != 0;
  const bool booklet = job->bookletMode != 0;
  // Booklet and poster jobs arrange pages themselves, so binding, cell order and pages per sheet
  // are neutralised for them. The settings are still range-checked, so a bad value fails these
  // jobs too.
  const bool imposed = poster || booklet;

  const LONG rotate = GetPdevSettingLong(pdev, setting_id::kImageRotate);
  if (rotate < 0 || rotate > 4) return -1;
  record->rotateCode = static_cast<uint8_t>(rotate);

  const LONG duplex = GetPdevSettingLong(pdev, setting_id::kDmDuplex);
  static const uint32_t kDuplexBinding[4] = {0, 0, 2, 1};
  // The check keeps the table index in range; duplex 2 maps to 2 and 3 maps to 1.
  if (duplex < 1 || duplex > 3) return -1;
  record->duplexBinding = imposed ? 0 : kDuplexBinding[duplex];

  const LONG edge = GetPdevSettingLong(pdev, setting_id::kDocumentPaper);
  static const uint32_t kBindingEdge[9] = {0, 1, 2, 1, 4, 3, 3, 2, 4};
  if (edge < 0 || edge > 8) return -1;
  record->bindingEdge = imposed ? 0 : kBindingEdge[edge];
  // The binding margins are read only when an edge was chosen; otherwise they are zero whatever
  // the settings hold.
  record->bindingMarginFront =
      record->bindingEdge ? static_cast<uint16_t>(GetPdevSettingLong(pdev, setting_id::kBindingMarginFront)) : 0;
  record->bindingMarginBack =
      record->bindingEdge ? static_cast<uint16_t>(GetPdevSettingLong(pdev, setting_id::kBindingMarginBack)) : 0;

  const LONG order = GetPdevSettingLong(pdev, setting_id::kPagesPerSheetCode);
  if (order < 0 || order > 6) return -1;
  record->cellOrder = imposed ? 0 : static_cast<uint32_t>(order);

  const LONG pages = GetPdevSettingLong(pdev, setting_id::kPagesPerSheet);
  if (pages != 1 && pages != 2 && pages != 4 && pages != 8) return -1;
  record->pagesPerSheet = static_cast<int16_t>(imposed ? 1 : pages);

  // This tests the stored value, which is 1 for booklets and posters, so a fixed scale can still
  // apply to them. Several pages per sheet force 100 percent.
  record->fixedScale = record->pagesPerSheet == 1 && Flag(pdev, setting_id::kScalingOn) ? 1 : 0;
  record->scalePercent = record->fixedScale ? GetPdevSettingShort(pdev, setting_id::kScalePercent) : int16_t{100};
  // The binding gaps always move the page: setting 451 is the reverse page
  // order the job asks the printer for, which has no say in the placement.
  record->bindingKeepsSize = 0;

  LONG orientation = GetPdevSettingLong(pdev, setting_id::kOutputOrientation);
  // Zero means no separate output orientation, and the document's own is used.
  if (orientation == 0) orientation = GetPdevSettingLong(pdev, setting_id::kDmOrientation);
  if (orientation != 1 && orientation != 2) return -1;
  record->landscapeOut = orientation == 2 ? 1 : 0;

  const PageGeometry geometry = ReadPageGeometry(pdev);
  LONG rx = static_cast<WORD>(geometry.xDpi), ry = static_cast<WORD>(geometry.yDpi);
  // A missing horizontal resolution becomes 600 and a missing vertical one copies the horizontal:
  // 1200 by 0 becomes 1200 by 1200.
  if (rx <= 0) rx = 600;
  if (ry <= 0) ry = rx;
  record->resolutionX = static_cast<uint16_t>(rx);
  record->resolutionY = static_cast<uint16_t>(ry);

  record->gutterOn = booklet && Flag(pdev, setting_id::kBookletGutterOn) ? 1 : 0;
  record->gutterKeepsSize = record->gutterOn && Flag(pdev, setting_id::kGutterKeepsSize) ? 1 : 0;
  record->gutter = record->gutterOn ? static_cast<uint16_t>(GetPdevSettingLong(pdev, setting_id::kGutter)) : 0;

  record->bookletBinding = 0;
  if (booklet) {
    const LONG binding = GetPdevSettingLong(pdev, setting_id::kBookletVariant);
    if (binding != 0 && binding != 1) return -1;
    // The stored code is shifted by one so that 0 can mean no booklet.
    record->bookletBinding = binding == 0 ? 1 : 2;
  }

  record->tilesAcross = record->tilesDown = 1;
  if (poster) {
    if (job->posterTiles[0] < 2 || job->posterTiles[0] > 4 || job->posterTiles[1] < 2 || job->posterTiles[1] > 4)
      return -1;
    record->tilesAcross = job->posterTiles[0];
    record->tilesDown = job->posterTiles[1];
  }

  const LONG align = GetPdevSettingLong(pdev, setting_id::kAlignClass);
  // Unlike the fields above, an alignment out of range does not fail the call but becomes 0, as it
  // does for every poster.
  record->alignClass = !poster && align >= 1 && align <= 4 ? static_cast<uint32_t>(align) : 0;
  return 0;
}
