// Movrane's reductions keep a page's tones and its thin lines: halftoned
// greys (clustered, dispersed, random) and a dithered ramp keep their share
// of white in N-up cells and at the output resolution made by pieces, where
// an OR of dot blocks darkens them; one-dot lines stay unbroken.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "outside/movrane/page_geometry.h"
#include "outside/movrane/tone_reduction.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_status_recorder.h"

namespace {

constexpr uint32_t kWidth = 400, kRows = 560;

uint32_t Bayer(uint32_t x, uint32_t y) {
  uint32_t t = 0;
  for (int bit = 0; bit < 3; ++bit) {
    const uint32_t xb = (x >> bit) & 1, yb = (y >> bit) & 1;
    t |= ((xb ^ yb) << 1 | yb) << (2 * (2 - bit));
  }
  return t;  // 0..63
}

void SetDot(PackedRows& p, uint32_t x, uint32_t y) {
  p.bits[size_t(y) * p.rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
}
bool Dot(const PackedRows& p, uint32_t x, uint32_t y) {
  return p.bits[size_t(y) * p.rowBytes + x / 8] & (0x80 >> (x % 8));
}

double WhiteShare(const PackedRows& p) {
  uint64_t ink = 0;
  for (uint32_t y = 0; y < p.rows; ++y)
    for (uint32_t x = 0; x < p.width; ++x) ink += Dot(p, x, y);
  return 1.0 - double(ink) / (double(p.width) * p.rows);
}

enum class Screen { kClustered, kDispersed, kRandom, kRamp };

// A page of one grey share `ink` (the ramp runs from white to black).
PackedRows GreyPage(Screen screen, double ink) {
  PackedRows p = WhiteRows(kWidth, kRows);
  std::mt19937 rng(5);
  for (uint32_t y = 0; y < kRows; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      bool on = false;
      if (screen == Screen::kClustered) {
        // A 45-degree dot screen of period 8, as the driver's greys.
        const double f = std::cos(2 * M_PI * (x + 0.5) / 8) + std::cos(2 * M_PI * (y + 0.5) / 8);
        on = f > 2 - 4 * ink;
      } else if (screen == Screen::kDispersed) {
        on = Bayer(x % 8, y % 8) < uint32_t(ink * 64);
      } else if (screen == Screen::kRandom) {
        on = rng() % 1000 < uint32_t(ink * 1000);
      } else {
        on = Bayer(x % 8, y % 8) < uint32_t(64.0 * x / kWidth);
      }
      if (on) SetDot(p, x, y);
    }
  return p;
}

// The page at 2/3 of its resolution as Movrane makes it: by pieces of the
// band height, each converted and joined below the last.
PackedRows ConvertedByPieces(const PackedRows& page, uint32_t band) {
  const RowScale s{600, 400};
  PackedRows joined;
  uint64_t joinedFirst = 0;
  for (uint32_t top = 0; top < page.rows; top += band) {
    const uint32_t count = std::min(band, page.rows - top);
    PackedRows piece = WhiteRows(page.width, count), converted;
    std::copy(page.bits.begin() + ptrdiff_t(size_t(top) * page.rowBytes),
              page.bits.begin() + ptrdiff_t(size_t(top + count) * page.rowBytes), piece.bits.begin());
    EXPECT_TRUE(ConvertRows(piece, s, top, page.rows, converted));
    uint64_t first = 0, end = 0;
    ConvertedSpan(s, top, count, page.rows, first, end);
    if (top == 0) {
      joined = converted;
      joinedFirst = first;
      continue;
    }
    PackedRows out;
    EXPECT_TRUE(JoinConverted(joined, joinedFirst, converted, first, end, out));
    joined = std::move(out);
  }
  return joined;
}

// Reductions as the sheets make them: the cell sizes of 2, 4 and 8 pages per
// sheet, and the 600 to 400 dpi output.
struct Reduction {
  const char* name;
  double factor;  // 0: by pieces at 2/3
};
const Reduction kReductions[] = {{"2-up", 0.716}, {"4-up", 0.5}, {"8-up", 0.352}, {"400 dpi", 0}};

PackedRows Reduce(const PackedRows& page, const Reduction& r) {
  if (r.factor == 0) return ConvertedByPieces(page, 97);
  const uint32_t width = uint32_t(page.width * r.factor), rows = uint32_t(page.rows * r.factor);
  PackedRows sheet;
  EXPECT_TRUE(BuildNupSheet(&page, 1, 4, width * 2, rows * 2, sheet));
  PackedRows cell = WhiteRows(width, rows);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < width; ++x)
      if (Dot(sheet, x, y)) SetDot(cell, x, y);
  return cell;
}

TEST(ToneReduction, GreysKeepTheirShareOfWhite) {
  const struct {
    Screen screen;
    double ink;
  } pages[] = {
      {Screen::kClustered, 0.5},   {Screen::kClustered, 0.25},  {Screen::kClustered, 0.75},
      {Screen::kDispersed, 0.5},   {Screen::kDispersed, 0.375}, {Screen::kDispersed, 0.625},
      {Screen::kDispersed, 0.125}, {Screen::kRandom, 0.5},      {Screen::kRamp, 0},
  };
  for (const auto& p : pages) {
    const PackedRows page = GreyPage(p.screen, p.ink);
    const double white = WhiteShare(page);
    for (const Reduction& r : kReductions) {
      SCOPED_TRACE(testing::Message() << "screen " << int(p.screen) << " ink " << p.ink << " " << r.name);
      const PackedRows reduced = Reduce(page, r);
      EXPECT_NEAR(WhiteShare(reduced), white, 0.02);
    }
  }
}

// One-dot lines on white: vertical, horizontal and both diagonals, each
// unbroken at every reduction; beside them a 50 % grey keeps its tone.
TEST(ToneReduction, OneDotLinesStayUnbroken) {
  PackedRows page = GreyPage(Screen::kClustered, 0);
  for (uint32_t y = 20; y < 500; ++y) SetDot(page, 101, y);
  for (uint32_t x = 20; x < 380; ++x) SetDot(page, x, 203);
  for (uint32_t k = 0; k < 150; ++k) SetDot(page, 200 + k, 250 + k), SetDot(page, 380 - k, 250 + k);
  for (const Reduction& r : kReductions) {
    SCOPED_TRACE(r.name);
    const PackedRows reduced = Reduce(page, r);
    const double f = r.factor == 0 ? 2.0 / 3 : double(reduced.width) / kWidth;
    // Each output row (column) the line runs through holds ink within a dot
    // of where the line lands.
    auto inkNear = [&](double x, double y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int64_t px = int64_t(x) + dx, py = int64_t(y) + dy;
          if (px >= 0 && py >= 0 && px < reduced.width && py < reduced.rows && Dot(reduced, uint32_t(px), uint32_t(py)))
            return true;
        }
      return false;
    };
    for (uint32_t y = uint32_t(22 * f); y < uint32_t(498 * f); ++y) {
      bool ink = false;
      for (uint32_t x = uint32_t(101 * f) - 1; x <= uint32_t(101 * f) + 1; ++x) ink = ink || Dot(reduced, x, y);
      EXPECT_TRUE(ink) << "vertical line broken at row " << y;
    }
    for (uint32_t x = uint32_t(22 * f); x < uint32_t(378 * f); ++x) {
      bool ink = false;
      for (uint32_t y = uint32_t(203 * f) - 1; y <= uint32_t(203 * f) + 1; ++y) ink = ink || Dot(reduced, x, y);
      EXPECT_TRUE(ink) << "horizontal line broken at column " << x;
    }
    for (uint32_t k = 2; k < 148; ++k) {
      EXPECT_TRUE(inkNear((200 + k) * f, (250 + k) * f)) << "falling diagonal broken at " << k;
      EXPECT_TRUE(inkNear((380 - k) * f, (250 + k) * f)) << "rising diagonal broken at " << k;
    }
  }
}

TEST(ToneReduction, BlocksThatDoNotFitTheImageAreRefused) {
  const PackedRows page = GreyPage(Screen::kDispersed, 0.5);
  PackedRows out;
  ToneBlocks b = EvenBlocks(page, 100, 100);
  EXPECT_TRUE(ReduceByTone(page, b, Rehalftone::kDiffused, out));
  ToneBlocks wide = b;
  wide.columnStart.back() = kWidth + 1;
  EXPECT_FALSE(ReduceByTone(page, wide, Rehalftone::kDiffused, out));
  ToneBlocks backwards = b;
  backwards.rowStart[3] = backwards.rowStart[2] - 1;
  EXPECT_FALSE(ReduceByTone(page, backwards, Rehalftone::kOrdered, out));
  PackedRows shortPage = page;
  shortPage.bits.resize(shortPage.bits.size() - 1);
  EXPECT_FALSE(ReduceByTone(shortPage, b, Rehalftone::kOrdered, out));
}

// Each block's ink is counted from its own columns, also where blocks of
// one to five columns (and empty ones) straddle the 64-dot words the rows
// are counted in, and past leading columns no block takes: blocks filled
// black come out ink and every other block white, under both rehalftones.
TEST(ToneReduction, EachBlockCountsTheInkOfItsOwnColumns) {
  std::mt19937 random(11);
  ToneBlocks b;
  b.columnStart.push_back(3);
  while (b.columnStart.back() + 5 <= kWidth) b.columnStart.push_back(b.columnStart.back() + random() % 6);
  for (uint32_t y = 0; y + 2 <= 40; y += 2) b.rowStart.push_back(y);
  b.rowStart.push_back(40);
  const size_t columns = b.columnStart.size() - 1, rows = b.rowStart.size() - 1;
  PackedRows page = WhiteRows(kWidth, 40);
  std::vector<std::vector<bool>> black(rows, std::vector<bool>(columns));
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < columns; ++c) {
      black[r][c] = b.columnStart[c] < b.columnStart[c + 1] && random() % 3 == 0;
      if (!black[r][c]) continue;
      for (uint32_t y = b.rowStart[r]; y < b.rowStart[r + 1]; ++y)
        for (uint32_t x = b.columnStart[c]; x < b.columnStart[c + 1]; ++x) SetDot(page, x, y);
    }
  for (const Rehalftone how : {Rehalftone::kOrdered, Rehalftone::kDiffused}) {
    PackedRows out;
    ASSERT_TRUE(ReduceByTone(page, b, how, out));
    ASSERT_EQ(out.width, columns);
    ASSERT_EQ(out.rows, rows);
    for (size_t r = 0; r < rows; ++r)
      for (size_t c = 0; c < columns; ++c)
        EXPECT_EQ(Dot(out, uint32_t(c), uint32_t(r)), black[r][c]) << "block " << c << ", " << r;
  }
}

// Rows are read where they lie, at any width: blocks of one dot give every
// dot back as it is, and from a band whose rows run past their last dot
// (inked there) any blocks give what the same rows held alone give, under
// both rehalftones.
TEST(ToneReduction, RowsReadWhereTheyLieGiveTheSameDots) {
  const struct {
    uint32_t width;
    uint32_t inkPerMille;
  } cases[] = {{1, 500}, {7, 300}, {63, 500}, {64, 900}, {65, 100}, {130, 500}, {203, 700}};
  constexpr uint32_t kBandRows = 23;
  for (const auto& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    const uint32_t stride = (c.width + 7) / 8 + 5;
    std::mt19937 random(c.width);
    PackedRows page = WhiteRows(c.width, kBandRows);
    std::vector<uint8_t> band(size_t(stride) * kBandRows, 0xFF);
    for (uint32_t y = 0; y < kBandRows; ++y)
      for (uint32_t x = 0; x < c.width; ++x) {
        const bool ink = random() % 1000 < c.inkPerMille;
        if (ink) SetDot(page, x, y);
        else band[size_t(y) * stride + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
      }
    const PackedRowsView view(band.data(), c.width, stride, kBandRows, band.size());
    for (const Rehalftone how : {Rehalftone::kOrdered, Rehalftone::kDiffused}) {
      PackedRows fromPage, fromBand;
      ASSERT_TRUE(ReduceByTone(page, EvenBlocks(page, c.width, kBandRows), how, fromPage));
      ASSERT_TRUE(ReduceByTone(view, EvenBlocks(view, c.width, kBandRows), how, fromBand));
      EXPECT_EQ(fromPage.bits, page.bits);
      EXPECT_EQ(fromBand.bits, page.bits);
      const uint32_t width = (c.width + 2) / 3, rows = kBandRows / 2;
      ASSERT_TRUE(ReduceByTone(page, EvenBlocks(page, width, rows), how, fromPage));
      ASSERT_TRUE(ReduceByTone(view, EvenBlocks(view, width, rows), how, fromBand));
      EXPECT_EQ(fromBand.bits, fromPage.bits);
    }
  }
}

// Every block the reduction holds is asked of the context in force: its
// hooks count them, the largest being the output's rows, and each one the
// hooks refuse, or one past the context's largest block, fails the
// reduction with a report naming it.
TEST(ToneReduction, ItsBlocksAreAskedOfTheContextInForce) {
  const PackedRows page = GreyPage(Screen::kDispersed, 0.5);
  const ToneBlocks b = EvenBlocks(page, 100, 140);
  RstAllocHooks hooks;
  RstContext counted;
  counted.alloc_hooks = &hooks;
  RstUseContext use(counted);
  RstStatusRecorder status;
  RstAllocFault::clear();
  PackedRows out;
  ASSERT_TRUE(ReduceByTone(page, b, Rehalftone::kDiffused, out));
  const int64_t blocks = hooks.calls.load();
  EXPECT_GT(blocks, 1);
  EXPECT_EQ(hooks.largest_size.load(), out.bits.size());
  EXPECT_TRUE(status.errors().empty());
  for (int64_t n = 1; n <= blocks; ++n) {
    SCOPED_TRACE(n);
    status.clear();
    RstAllocFault::fail_nth(n);
    PackedRows refused;
    EXPECT_FALSE(ReduceByTone(page, b, Rehalftone::kOrdered, refused));
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-1, "Movrane tone reduction"}}));
  }
  RstAllocFault::clear();
  status.clear();
  counted.max_allocation = int64_t(out.bits.size()) - 1;
  EXPECT_FALSE(ReduceByTone(page, b, Rehalftone::kDiffused, out));
  ASSERT_EQ(status.errors().size(), 1u);
  EXPECT_NE(status.errors()[0].where.find("1820 is past the limit allocation=1819"), std::string::npos)
      << status.errors()[0].where;
}

}  // namespace
