// The page record from the PDEV: clearing of the record unit, the logical
// and sheet paper blocks, the layout fields of the job.
#include "graphics_driver/job_output/page_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graphics_driver/job_output/job_fixture.h"
#include "graphics_driver/job_output/page_trays.h"
#include "graphics_driver/core/marks/placement_matrix.h"
#include "settings/model/model_records.h"
#include "settings/access/setting_names.h"

namespace pk::test {
namespace {

// Tenths of a millimetre in device units (1/18432 inch).
uint32_t Units(int tenths) {
  // NOLINTNEXTLINE(bugprone-incorrect-roundings): sizes, never negative
  return static_cast<uint32_t>(tenths * 18432.0 / 254.0 + 0.5);
}

// Clears the whole record first, so left and top are 0, the printable area is the full paper, and
// any paperRecord or rotated value set earlier is lost. Tests must set those two after this call.
// Sizes are tenths of a millimetre: 2100 becomes 152391 units.
void SetPaper(PaperInfo* paper, int width, int height) {
  *paper = PaperInfo{};
  paper->width = paper->right = Units(width);
  paper->height = paper->bottom = Units(height);
}

// Builds a paper whose size range runs from low to high, stored in pair4[0] and pair4[1].
// paperByte stays 0, so the record carries no announcement letter of its own.
PaperRecord MakePaperRecord(WORD code, BYTE kind, PointItem low = {}, PointItem high = {}) {
  PaperRecord r{};
  r.type = 10;
  r.level = 0x300;
  r.paperCode = code;
  r.sizeKind = kind;
  r.pair4[0] = low;
  r.pair4[1] = high;
  return r;
}

class PageRecordTest : public JobTest {
 protected:
  // Both papers start as upright A4 without a paper record; tests that need a record attach their
  // own.
  void SetUp() override {
    JobTest::SetUp();
    SetPaper(&pdev()->documentPaper, 2100, 2970);
    SetPaper(&pdev()->outputPaper, 2100, 2970);
    Set(setting_id::kDmOrientation, 1);
  }
  // A reference into the PDEV, so it shows what the functions under test write there. Keeping
  // earlier values takes a copy.
  PageLayoutRecord& page() { return pdev()->currentPage; }
};

TEST_F(PageRecordTest, ClearPageRecordAreaZeroesTheUnit) {
  auto* bytes = reinterpret_cast<unsigned char*>(&page());
  // The nonzero pattern proves that the clear really writes. It reaches four bytes past the unit,
  // so the first byte beyond can show that the clear stops in time.
  std::memset(bytes, 0xA5, kPageRecordUnitBytes + 4);
  ASSERT_EQ(ClearPageRecordArea(&page()), 0);
  for (size_t i = 0; i < kPageRecordUnitBytes; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(pdev()->paperMargins.paperCode, 0);
  EXPECT_EQ(bytes[kPageRecordUnitBytes], 0xA5);  // the field after the unit is kept
  EXPECT_EQ(ClearPageRecordArea(nullptr), -1);
}

TEST_F(PageRecordTest, ToTenthsMm) {
  // One unit less than Units(2100) gives, yet still 2100: 152390 * 254 / 18432 is about 2099.99,
  // so the conversion must round; cutting off would give 2099.
  EXPECT_EQ(ToTenthsMm(152390), 2100);
  EXPECT_EQ(ToTenthsMm(215523), 2970);
  EXPECT_EQ(ToTenthsMm(0), 0);
}

TEST_F(PageRecordTest, LogicalBlockMarginsFromEscape) {
  struct Case {
    int16_t left, right, top, bottom;
    bool kept;
  };
  // Margins that use up the paper are dropped, all four together. 1100 + 1000 equals the width of
  // 2100, and 1500 + 1470 equals the height of 2970, so neither case leaves any room to print.
  const Case cases[] = {{120, 120, 50, 60, true}, {1100, 1000, 50, 60, false}, {10, 10, 1500, 1470, false}};
  pdev()->jobSetup.marginsFromEscape = 1;
  pdev()->paperMargins = {0, 0, 0, 0, 9};
  for (const Case& c : cases) {
    pdev()->paperMargins = {c.left, c.right, c.top, c.bottom, 9};
    ASSERT_EQ(FillLogicalBlock(pdev(), &page()), 0);
    const PaperBlock& b = page().logical;
    EXPECT_EQ(b.paperId, 9);
    EXPECT_EQ(b.width, 2100);
    EXPECT_EQ(b.height, 2970);
    // The printable width stays the full 2100 even when margins are kept; they are reported in
    // their own fields and not subtracted here.
    EXPECT_EQ(b.printableWidth, 2100);
    EXPECT_EQ(b.marginX, 0);
    EXPECT_EQ(b.sizeFlag, 1);
    EXPECT_EQ(b.leftMargin, c.kept ? c.left : 0) << c.left;
    EXPECT_EQ(b.rightMargin, c.kept ? c.right : 0);
    EXPECT_EQ(b.topMargin, c.kept ? c.top : 0);
    EXPECT_EQ(b.bottomMargin, c.kept ? c.bottom : 0);
  }
  // Without the escape's margins the page has none.
  pdev()->jobSetup.marginsFromEscape = 0;
  ASSERT_EQ(FillLogicalBlock(pdev(), &page()), 0);
  EXPECT_EQ(page().logical.leftMargin, 0);
}

TEST_F(PageRecordTest, LogicalBlockOrientationLandscapeAndCustomPaper) {
  // Orientation 2 sets turned, and 3 is refused. The setting goes back to 1 afterwards because the
  // remaining fills must succeed.
  Set(setting_id::kDmOrientation, 2);
  ASSERT_EQ(FillLogicalBlock(pdev(), &page()), 0);
  EXPECT_EQ(page().turned, 1u);
  Set(setting_id::kDmOrientation, 3);
  EXPECT_EQ(FillLogicalBlock(pdev(), &page()), -1);
  Set(setting_id::kDmOrientation, 1);

  // A geometry turned for landscape goes back to the paper's own axes.
  SetPaper(&pdev()->documentPaper, 2970, 2100);
  // Set after SetPaper, which would clear it. The 2970 x 2100 geometry must come out as 2100 x
  // 2970, while turned stays 0 because it follows the orientation setting and not this flag.
  pdev()->documentPaper.rotated = 1;
  ASSERT_EQ(FillLogicalBlock(pdev(), &page()), 0);
  EXPECT_EQ(page().logical.width, 2100);
  EXPECT_EQ(page().logical.height, 2970);
  EXPECT_EQ(page().logical.printableHeight, 2970);
  EXPECT_EQ(page().turned, 0u);

  // A record of kind 2 with code 256 marks the paper as custom. The A4 record after it checks that
  // the flag is also written back to 0 and does not linger from the page before.
  PaperRecord user = MakePaperRecord(256, 2);
  pdev()->documentPaper.paperRecord = &user;
  ASSERT_EQ(FillLogicalBlock(pdev(), &page()), 0);
  EXPECT_EQ(pdev()->pipeline.paperIsCustom, 1u);
  PaperRecord a4 = MakePaperRecord(9, 0);
  pdev()->documentPaper.paperRecord = &a4;
  ASSERT_EQ(FillLogicalBlock(pdev(), &page()), 0);
  EXPECT_EQ(pdev()->pipeline.paperIsCustom, 0u);
}

TEST_F(PageRecordTest, SheetBlockSizeFlag) {
  Set(setting_id::kOutputPaperSize, 9);
  struct Case {
    BYTE kind;
    PointItem low, high;
    int32_t expected;
  };
  // The sheet is 2100 x 2970. For kind 2 the size must lie within the range: a maximum width of
  // 2000 or a minimum of 2101 puts it outside. Kinds 0 and 1 give 0 and 1 with an empty range.
  const Case cases[] = {
      {2, {519, 900, 1480}, {519, 3000, 4200}, 1},
      {2, {519, 900, 1480}, {519, 2000, 4200}, 0},
      {2, {519, 2101, 1480}, {519, 3000, 4200}, 0},
      {0, {}, {}, 0},
      {1, {}, {}, 1},
  };
  for (const Case& c : cases) {
    PaperRecord r = MakePaperRecord(9, c.kind, c.low, c.high);
    // The PDEV holds only a pointer to this local record, so it is set anew on each pass and
    // cleared after the loop.
    pdev()->outputPaper.paperRecord = &r;
    // 7 is neither expected answer, so a flag that was not written would show up.
    page().sheet.sizeFlag = 7;
    ASSERT_EQ(FillSheetBlock(pdev(), &page().sheet), 0);
    EXPECT_EQ(page().sheet.sizeFlag, c.expected) << int(c.kind) << " " << c.high.x;
    EXPECT_EQ(page().sheet.paperId, 9);
    EXPECT_EQ(page().sheet.width, 2100);
    EXPECT_EQ(page().sheet.printableHeight, 2970);
  }
  // A range that cannot be read leaves the flag as it was.
  pdev()->outputPaper.paperRecord = nullptr;
  page().sheet.sizeFlag = 7;
  ASSERT_EQ(FillSheetBlock(pdev(), &page().sheet), 0);
  EXPECT_EQ(page().sheet.sizeFlag, 7);
}

// A 15 m continuous form is longer than a block length can hold: it
// saturates instead of wrapping negative, and still places and announces.
TEST_F(PageRecordTest, ContinuousFormSaturates) {
  Set(setting_id::kOutputPaperSize, 256);
  SetPaper(&pdev()->outputPaper, 2100, 150000);
  // The upper length of 32767 equals the saturated height on purpose. The flag must still be 0,
  // which shows that the range is checked against the real 150000 and not against the saturated
  // value.
  PaperRecord r = MakePaperRecord(256, 2, {519, 900, 1480}, {519, 3000, 32767});
  pdev()->outputPaper.paperRecord = &r;
  ASSERT_EQ(FillSheetBlock(pdev(), &page().sheet), 0);
  EXPECT_EQ(page().sheet.height, 32767);
  EXPECT_EQ(page().sheet.printableHeight, 32767);
  EXPECT_EQ(page().sheet.sizeFlag, 0);  // 15 m lies outside the range

  // The layout input and the cell matrix are built from the page record, so the logical block and
  // the layout fields have to be filled first.
  ASSERT_EQ(FillLogicalBlock(pdev(), &page()), 0);
  ASSERT_EQ(ReadPageLayoutFields(&page(), &pdev()->jobSetup, pdev()), 0);
  LayoutInput in{};
  ASSERT_EQ(BuildLayoutInput(&page(), &in), 0);
  float scale = 0;
  ASSERT_EQ(ComputeFitScale(in, &scale), 0);
  EXPECT_GT(scale, 0);
  PlacementMatrix m{};
  ASSERT_EQ(BuildCellMatrix(&page(), 0, 0, &m), 0);
  EXPECT_GT(m.m[0], 0);

  char letter = 0;
  float w = 0, h = 0;
  ASSERT_EQ(GetPaperAnnouncement(pdev(), &page().sheet, &letter, &w, &h), 0);
  // With no letter in the record the paper is announced as Q with its size in millimetres, taken
  // from the block: 2100 gives 210.0 and the saturated 32767 gives 3276.7.
  EXPECT_EQ(letter, 'Q');
  EXPECT_FLOAT_EQ(w, 210.0f);
  EXPECT_FLOAT_EQ(h, 3276.7f);
}

class LayoutFieldsTest : public PageRecordTest {
 protected:
  // Returns the result code; the fields that were read are then found in page().
  int Read() { return ReadPageLayoutFields(&page(), &pdev()->jobSetup, pdev()); }
};

TEST_F(LayoutFieldsTest, DuplexAndBindingClasses) {
  // Indexed by the duplex setting, with entry 0 as mere padding. Settings 2 and 3 swap over to
  // classes 2 and 1.
  const uint32_t duplex[] = {0, 0, 2, 1};
  for (int d = 1; d <= 3; ++d) {
    Set(setting_id::kDmDuplex, d);
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(page().duplexBinding, duplex[d]) << d;
  }
  // Eight binding settings fold into four edges: 1 and 3 give 1, 2 and 7 give 2, 5 and 6 give 3, 4
  // and 8 give 4. Setting 0 means no binding, and both margins then read as 0 although the
  // settings still hold 120 and 80.
  const uint32_t edge[] = {0, 1, 2, 1, 4, 3, 3, 2, 4};
  Set(setting_id::kBindingMarginFront, 120);
  Set(setting_id::kBindingMarginBack, 80);
  for (int v = 0; v <= 8; ++v) {
    Set(setting_id::kDocumentPaper, v);
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(page().bindingEdge, edge[v]) << v;
    EXPECT_EQ(page().bindingMarginFront, v ? 120 : 0);
    EXPECT_EQ(page().bindingMarginBack, v ? 80 : 0);
  }
  Set(setting_id::kDmDuplex, 4);
  EXPECT_EQ(Read(), -1);
}

// Reverse page order reaches the job's collation line only: the page's
// layout, binding and gaps included, is the one without it.
TEST_F(LayoutFieldsTest, ReversePageOrderLeavesTheLayoutAsItIs) {
  Set(setting_id::kBindingMarginFront, 120);
  Set(setting_id::kBindingMarginBack, 80);
  for (int pages : {1, 2, 4}) {
    for (int edge : {1, 4, 6}) {
      SCOPED_TRACE(std::to_string(pages) + " pages, edge " + std::to_string(edge));
      Set(setting_id::kPagesPerSheet, pages);
      Set(setting_id::kDocumentPaper, edge);
      Set(setting_id::kReverseOrder, 0);
      ASSERT_EQ(Read(), 0);
      // A copy, not a reference: the next Read() overwrites the page record, and the comparison
      // needs the fields as they were without reverse order.
      const PageLayoutRecord plain = page();
      Set(setting_id::kReverseOrder, 1);
      ASSERT_EQ(Read(), 0);
      EXPECT_EQ(page().bindingKeepsSize, plain.bindingKeepsSize);
      EXPECT_EQ(page().bindingEdge, plain.bindingEdge);
      EXPECT_EQ(page().bindingMarginFront, plain.bindingMarginFront);
      EXPECT_EQ(page().bindingMarginBack, plain.bindingMarginBack);
      EXPECT_EQ(page().cellOrder, plain.cellOrder);
      EXPECT_EQ(page().pagesPerSheet, plain.pagesPerSheet);
      EXPECT_EQ(page().scalePercent, plain.scalePercent);
    }
  }
}

TEST_F(LayoutFieldsTest, PosterAndBookletFlattenTheLayout) {
  // These settings would give nonzero duplex and binding classes and four pages per sheet on a
  // plain job, so the flat values below can only come from the poster or booklet mode.
  Set(setting_id::kDmDuplex, 2);
  Set(setting_id::kDocumentPaper, 2);
  Set(setting_id::kPagesPerSheetCode, 3);
  Set(setting_id::kPagesPerSheet, 4);
  Set(setting_id::kAlignClass, 2);
  Set(setting_id::kBookletVariant, 0);
  for (int mode = 0; mode < 2; ++mode) {
    pdev()->jobSetup.posterMode = mode == 0;
    pdev()->jobSetup.bookletMode = mode == 1;
    // Set for both modes, yet only the poster reads 3 tiles; the booklet reports 1. The align
    // class goes the other way: the poster drops it and the booklet keeps 2.
    pdev()->jobSetup.posterTiles[0] = pdev()->jobSetup.posterTiles[1] = 3;
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(page().duplexBinding, 0u);
    EXPECT_EQ(page().bindingEdge, 0u);
    EXPECT_EQ(page().cellOrder, 0u);
    EXPECT_EQ(page().pagesPerSheet, 1);
    EXPECT_EQ(page().alignClass, mode == 0 ? 0u : 2u);
    EXPECT_EQ(page().tilesAcross, mode == 0 ? 3 : 1);
  }
  // Booklet binding from setting BookletVariant; a third value fails.
  const int binding[] = {1, 2, -1};
  // Runs with booklet mode still on from the last pass above. Variants 0 and 1 give bindings 1 and
  // 2.
  for (int v = 0; v <= 2; ++v) {
    Set(setting_id::kBookletVariant, v);
    if (binding[v] < 0) {
      EXPECT_EQ(Read(), -1);
    } else {
      ASSERT_EQ(Read(), 0);
      EXPECT_EQ(page().bookletBinding, uint32_t(binding[v]));
    }
  }
  pdev()->jobSetup.bookletMode = 0;
  pdev()->jobSetup.posterMode = 1;
  // Five tiles across are refused, where three were accepted above.
  pdev()->jobSetup.posterTiles[0] = 5;
  EXPECT_EQ(Read(), -1);
}

TEST_F(LayoutFieldsTest, ScaleResolutionsAndPages) {
  Set(setting_id::kScalingOn, 1);
  Set(setting_id::kScalePercent, 150);
  Set(setting_id::kReverseOrder, 1);
  Set(setting_id::kPagesPerSheet, 1);
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(page().fixedScale, 1u);
  EXPECT_EQ(page().scalePercent, 150);
  EXPECT_EQ(page().bindingKeepsSize, 0u);
  // More than one page per sheet overrides the fixed scale: the 150 percent still set above is
  // ignored and 100 is reported.
  Set(setting_id::kPagesPerSheet, 2);
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(page().fixedScale, 0u);
  EXPECT_EQ(page().scalePercent, 100);
  // Reverse page order is not a choice of the binding.
  EXPECT_EQ(page().bindingKeepsSize, 0u);
  EXPECT_EQ(page().pagesPerSheet, 2);
  Set(setting_id::kPagesPerSheet, 3);
  EXPECT_EQ(Read(), -1);
  // Back to an accepted count, since 3 pages per sheet would make each later Read() fail.
  Set(setting_id::kPagesPerSheet, 1);

  struct Res {
    int x, y, ex, ey;
  };
  // The two zeros are filled differently. A missing y takes the x value, so 300 and 0 give 300 x
  // 300, but a missing x becomes 600 whatever y is, so 0 and 400 give 600 x 400.
  for (const Res& r : {Res{300, 0, 300, 300}, Res{0, 400, 600, 400}, Res{600, 300, 600, 300}}) {
    Set(setting_id::kXResolution, r.x);
    Set(setting_id::kYResolution, r.y);
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(page().resolutionX, r.ex);
    EXPECT_EQ(page().resolutionY, r.ey);
  }

  // Output orientation: setting OutputOrientation, or the page's when that is 0.
  Set(setting_id::kOutputOrientation, 0);
  Set(setting_id::kDmOrientation, 2);
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(page().landscapeOut, 1u);
  // The page itself is still landscape, so a 0 here shows that a nonzero output orientation wins
  // over it.
  Set(setting_id::kOutputOrientation, 1);
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(page().landscapeOut, 0u);
  Set(setting_id::kOutputOrientation, 3);
  EXPECT_EQ(Read(), -1);
  // Each bad value is put right before the next is tried, so every failure below has a single
  // cause.
  Set(setting_id::kOutputOrientation, 1);
  Set(setting_id::kImageRotate, 5);
  EXPECT_EQ(Read(), -1);
  Set(setting_id::kImageRotate, 0);
  Set(setting_id::kPagesPerSheetCode, 7);
  EXPECT_EQ(Read(), -1);
}

}  // namespace
}  // namespace pk::test
