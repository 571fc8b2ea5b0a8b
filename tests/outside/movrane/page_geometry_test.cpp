// Movrane's N-up sheet, written straight into the sheet's rows, against the
// same sheet put together from the page geometry's own steps: each page
// turned, reduced to its cell's fit and placed in a white cell, and the
// cells copied dot by dot into the grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "outside/movrane/page_geometry.h"
#include "outside/movrane/tone_reduction.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/core/rst_status_recorder.h"

namespace {

PackedRows RandomPage(uint32_t width, uint32_t rows, uint32_t seed, bool dirtyPadding) {
  PackedRows p = WhiteRows(width, rows);
  std::mt19937 rng(seed);
  for (uint32_t y = 0; y < rows; ++y) {
    if (y % 7 > 3) continue;
    uint8_t* row = p.bits.data() + size_t(y) * p.rowBytes;
    for (uint32_t i = 0; i < p.rowBytes; ++i) {
      // Two draws ANDed: about a quarter of the bits set.
      const uint32_t a = rng();
      row[i] = uint8_t(a & rng());
    }
    if (!dirtyPadding && width % 8) row[p.rowBytes - 1] &= uint8_t(0xFF00 >> (width % 8));
  }
  // Ink in the last column and the last row, which a reduction must keep.
  const uint32_t last = width - 1;
  p.bits[size_t(rows / 2) * p.rowBytes + last / 8] |= uint8_t(0x80 >> (last % 8));
  p.bits[size_t(rows - 1) * p.rowBytes + p.rowBytes / 2] |= 0x10;
  return p;
}

bool Dot(const PackedRows& image, uint32_t x, uint32_t y) {
  return image.bits[size_t(y) * image.rowBytes + x / 8] & (0x80 >> (x % 8));
}

// The grid the driver's pages per sheet make (see BuildNupSheet). The page
// of each cell, row by row from the sheet's top left: turned pages lie in
// reading order on the sheet turned clockwise (an upright eight-up sheet
// read so is 4 x 2 with pages 1-4 above 5-8).
PackedRows ReferenceSheet(const std::vector<PackedRows>& pages, int perSheet, uint32_t sheetWidth, uint32_t sheetRows) {
  const bool wide = sheetWidth > sheetRows;
  static const size_t kTwoUpright[] = {1, 0}, kTwoWide[] = {0, 1}, kFour[] = {0, 1, 2, 3},
                      kEightUpright[] = {3, 7, 2, 6, 1, 5, 0, 4}, kEightWide[] = {1, 3, 5, 7, 0, 2, 4, 6};
  const size_t* slots = perSheet == 2   ? (wide ? kTwoWide : kTwoUpright)
                        : perSheet == 8 ? (wide ? kEightWide : kEightUpright)
                                        : kFour;
  uint32_t columns = 2, gridRows = 2;
  if (perSheet == 2) columns = wide ? 2 : 1, gridRows = wide ? 1 : 2;
  if (perSheet == 8) columns = wide ? 4 : 2, gridRows = wide ? 2 : 4;
  PackedRows sheet = WhiteRows(sheetWidth, sheetRows);
  uint32_t cell = 0, cellY = 0;
  for (uint32_t gy = 0; gy < gridRows; ++gy) {
    const uint32_t cellRows = gy + 1 < gridRows ? sheetRows / gridRows : sheetRows - sheetRows / gridRows * gy;
    uint32_t cellX = 0;
    for (uint32_t gx = 0; gx < columns; ++gx, ++cell) {
      const uint32_t cellWidth = gx + 1 < columns ? sheetWidth / columns : sheetWidth - sheetWidth / columns * gx;
      const size_t slot = slots[cell];
      if (slot < pages.size()) {
        PackedRows upright = pages[slot];
        if (perSheet != 4) {
          EXPECT_TRUE(TurnRows(pages[slot], 270, upright));
        }
        const double f = std::min(double(cellWidth) / upright.width, double(cellRows) / upright.rows);
        const uint32_t width = std::clamp<uint32_t>(uint32_t(upright.width * f), 1, cellWidth);
        const uint32_t rows = std::clamp<uint32_t>(uint32_t(upright.rows * f), 1, cellRows);
        PackedRows scaled, placed;
        // Reduced pages keep their tones; grown ones are scaled by OR.
        if (width <= upright.width && rows <= upright.rows)
          EXPECT_TRUE(ReduceByTone(upright, EvenBlocks(upright, width, rows), Rehalftone::kDiffused, scaled));
        else EXPECT_TRUE(ScaleRowsOR(upright, width, rows, scaled));
        EXPECT_TRUE(PlaceRows(scaled, (cellWidth - width) / 2, (cellRows - rows) / 2, cellWidth, cellRows, placed));
        for (uint32_t y = 0; y < cellRows; ++y)
          for (uint32_t x = 0; x < cellWidth; ++x)
            if (Dot(placed, x, y)) {
              uint8_t& b = sheet.bits[size_t(cellY + y) * sheet.rowBytes + (cellX + x) / 8];
              b = uint8_t(b | 0x80 >> ((cellX + x) % 8));
            }
      }
      cellX += cellWidth;
    }
    cellY += cellRows;
  }
  return sheet;
}

TEST(NupSheetRows, MatchTheSheetMadeFromTheGeometrysSteps) {
  struct Case {
    int perSheet;
    uint32_t pageWidth, pageRows, sheetWidth, sheetRows, pages;
    bool dirtyPadding;
  } cases[] = {
      {4, 496, 702, 496, 702, 4, false},  // halves, cells on byte edges
      {4, 501, 713, 499, 707, 3, true},   // odd sides: cells and centring off byte edges
      {4, 120, 170, 243, 341, 4, true},   // pages that fit their cells unscaled
      {4, 600, 300, 330, 470, 2, false},  // wide pages on an upright sheet
      {2, 496, 702, 496, 702, 2, false},  // upright sheet: second page on top
      {2, 413, 587, 587, 413, 2, true},   // wide sheet
      {8, 496, 702, 496, 702, 8, false},  // 2 x 4
      {8, 333, 471, 709, 503, 5, true},   // 4 x 2, empty cells
      {4, 3, 5, 19, 23, 4, true},         // tiny pages grown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.perSheet << " per sheet, pages " << c.pageWidth << "x" << c.pageRows
                                    << ", sheet " << c.sheetWidth << "x" << c.sheetRows);
    std::vector<PackedRows> pages;
    for (uint32_t i = 0; i < c.pages; ++i) pages.push_back(RandomPage(c.pageWidth, c.pageRows, 7 + i, c.dirtyPadding));
    PackedRows sheet;
    ASSERT_TRUE(BuildNupSheet(pages.data(), int(pages.size()), c.perSheet, c.sheetWidth, c.sheetRows, sheet));
    const PackedRows expected = ReferenceSheet(pages, c.perSheet, c.sheetWidth, c.sheetRows);
    ASSERT_EQ(sheet.width, c.sheetWidth);
    ASSERT_EQ(sheet.rows, c.sheetRows);
    ASSERT_EQ(sheet.rowBytes, expected.rowBytes);
    ASSERT_EQ(sheet.bits.size(), expected.bits.size());
    size_t firstDifference = 0;
    while (firstDifference < sheet.bits.size() && sheet.bits[firstDifference] == expected.bits[firstDifference])
      ++firstDifference;
    EXPECT_EQ(firstDifference, sheet.bits.size()) << "row " << firstDifference / sheet.rowBytes;
  }
}

TEST(NupSheetRows, PagesShorterThanTheirSizeAreRefused) {
  PackedRows page = WhiteRows(64, 80);
  page.bits.resize(page.bits.size() - 1);
  PackedRows sheet;
  EXPECT_FALSE(BuildNupSheet(&page, 1, 4, 128, 160, sheet));  // fits its cell unscaled
  EXPECT_FALSE(BuildNupSheet(&page, 1, 4, 100, 140, sheet));  // reduced
}

// Every report's text while it lives; errors are not thrown.
class Said : public RstMessager, public RstObserver {
 public:
  Said() {
    RstStatusContext* c = RstStatusContext::instance();
    messager_ = c->set_messager(this);
    observer_ = c->set_observer(this);
  }
  ~Said() override {
    RstStatusContext* c = RstStatusContext::instance();
    c->set_messager(messager_);
    c->set_observer(observer_);
  }
  void message(void*, const int32_t*, const char* where) override { text += std::string(where ? where : "") + "\n"; }
  void notify(void*, const int32_t*, const char*) override {}
  std::string text;

 private:
  RstMessager* messager_ = nullptr;
  RstObserver* observer_ = nullptr;
};

// Each step of the page geometry on a 4000 x 64 page.
struct GeometryStep {
  const char* name;
  std::function<bool(const PackedRows&)> run;
  // The OR scalers ask for their column tables first and are refused them
  // as out of memory; the other steps refuse their blocks by the limit's
  // name.
  bool refused_by_name = true;
};

std::vector<GeometryStep> GeometrySteps() {
  return {
      {"turn",
       [](const PackedRows& p) {
         PackedRows out;
         return TurnRows(p, 90, out);
       }},
      {"scale",
       [](const PackedRows& p) {
         PackedRows out;
         return ScaleRowsOR(p, 2000, 32, out);
       },
       false},
      {"scale keeping the edges",
       [](const PackedRows& p) {
         PackedRows out;
         return ScaleRowsOR(p, 2057, 32, out);
       }},
      {"place",
       [](const PackedRows& p) {
         PackedRows out;
         return PlaceRows(p, 10, 10, p.width, p.rows + 20, out);
       }},
      {"N-up sheet",
       [](const PackedRows& p) {
         PackedRows sheet;
         return BuildNupSheet(&p, 1, 4, 4000, 5000, sheet);
       }},
      {"output resolution",
       [](const PackedRows& p) {
         PackedRows out;
         return ConvertRows(p, RowScale{600, 300}, 0, p.rows, out);
       }},
  };
}

// Under a context narrower than the page each step is refused, naming the
// limit, with nothing sized from the page asked for; under one whose blocks
// are smaller than the page's, by the allocation limit; under the defaults
// each is made.
TEST(PageGeometryContext, StepsAnswerToTheContextInForce) {
  const PackedRows page = RandomPage(4000, 64, 9, false);
  for (const GeometryStep& step : GeometrySteps()) {
    SCOPED_TRACE(step.name);
    RstAllocHooks hooks;
    RstContext narrow;
    narrow.max_width = 1000;
    narrow.alloc_hooks = &hooks;
    {
      Said said;
      RstUseContext use(narrow);
      RstAllocFault::clear();
      EXPECT_FALSE(step.run(page));
      EXPECT_NE(said.text.find("is past the limit width=1000"), std::string::npos) << said.text;
      EXPECT_LT(hooks.largest_size.load(), size_t{500});
    }
    RstContext small;
    small.max_allocation = 4000;
    {
      Said said;
      RstUseContext use(small);
      EXPECT_FALSE(step.run(page));
      if (step.refused_by_name) {
        EXPECT_NE(said.text.find("is past the limit allocation=4000"), std::string::npos) << said.text;
      }
    }
    Said said;
    EXPECT_TRUE(step.run(page));
    EXPECT_EQ(said.text.find("past the limit"), std::string::npos) << said.text;
  }
}

TEST(PageGeometryContext, TwoThreadsUnderTwoContextsEachGetTheirOwnAnswer) {
  Said quiet;
  const PackedRows page = RandomPage(4000, 64, 11, false);
  for (const GeometryStep& step : GeometrySteps()) {
    SCOPED_TRACE(step.name);
    RstContext narrow, wide;
    narrow.max_width = 1000;
    bool narrow_ok = true, wide_ok = false;
    auto under = [&](const RstContext& c, bool& ok) {
      RstUseContext use(c);
      ok = step.run(page);
    };
    std::thread a(under, std::cref(narrow), std::ref(narrow_ok));
    std::thread b(under, std::cref(wide), std::ref(wide_ok));
    a.join();
    b.join();
    EXPECT_FALSE(narrow_ok);
    EXPECT_TRUE(wide_ok);
  }
}

// The copy in which the edges a reduction would leave out are kept is asked
// of the context in force: its hooks count it (the largest block), a
// refusal of the hooks fails the step with a report, and a copy past the
// context's largest block is refused by name.
TEST(PageGeometryContext, TheEdgeKeepingCopyIsAskedOfTheContextInForce) {
  const PackedRows page = RandomPage(4000, 64, 13, false);
  RstAllocHooks hooks;
  RstContext counted;
  counted.alloc_hooks = &hooks;
  RstUseContext use(counted);
  RstStatusRecorder status;
  RstAllocFault::clear();
  PackedRows out;
  // 4,000 columns brought to 2,057 leave the last column in no block.
  ASSERT_TRUE(ScaleRowsOR(page, 2057, 32, out));
  EXPECT_EQ(hooks.largest_size.load(), page.bits.size());
  EXPECT_TRUE(status.errors().empty());
  RstAllocFault::fail_nth(1);
  EXPECT_FALSE(ScaleRowsOR(page, 2057, 32, out));
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-1, "Movrane page geometry"}}));
  RstAllocFault::clear();
  status.clear();
  counted.max_allocation = int64_t(page.bits.size()) - 1;
  EXPECT_FALSE(ScaleRowsOR(page, 2057, 32, out));
  ASSERT_EQ(status.errors().size(), 1u);
  EXPECT_NE(status.errors()[0].where.find("32000 is past the limit allocation=31999"), std::string::npos)
      << status.errors()[0].where;
}

}  // namespace
