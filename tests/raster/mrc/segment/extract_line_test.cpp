// Line extraction: the pattern match on uniform pages, a one-pixel line and
// a white page's edge; a brute-force transcription of the match rule, the
// corner table and the painting blocks over random small images for both
// stroke types; the chain's size for every factor; and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <random>

#include "../gray_support.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/filter/rst_expansion_filter.h"
#include "raster/mrc/segment/rst_extract_line.h"

namespace {

// Gray pages, fixed or drawn from seeded generators, are run through the pattern match and the
// full line extraction, and the output is checked pixel by pixel. reference() restates the match
// with plain loops and serves as the expected result for the optimised routes. match() builds the
// node under test from the kernel and parameters of a stroke type, held together by LineKernel.
// The random tests also count painted pixels, because two blank images would agree without testing
// any painting rule.
class ExtractLine : public RstStatusTest {};

// The kernel and match parameters of a stroke type.
struct LineKernel {
  RstKernel kernel;
  RstSivraMatchParams params;
  // The parameters come back by value in the initialiser, while the kernel is first built empty
  // and then filled in the body.
  explicit LineKernel(uint8_t type) : params(RstExtractLine::parameters(type)) { RstExtractLine::kernel(type, kernel); }
};

// The kernel, border and parameters are passed by address and end with this call, while the
// returned node is read later by the caller.
RstRead* match(const Gray& g, uint8_t type, uint8_t border, int32_t grow = 0) {
  const LineKernel k(type);
  return RstSivraPatternMatch::create(gray_source(g), &k.kernel, &border, &k.params, grow);
}

// A page of 1 to max_width x 1 to max_height pixels, each one of the levels
// at random, or any byte when smooth.
template <size_t N>
Gray random_page(std::mt19937& rng, uint32_t max_width, uint32_t max_height, const uint8_t (&levels)[N],
                 bool smooth = false) {
  // Members in braces are initialised from left to right, so the width is drawn before the height
  // and a seed gives the same page everywhere.
  Gray g{1 + int32_t(rng() % max_width), 1 + int32_t(rng() % max_height), {}};
  // A level listed twice is drawn twice as often: in a list of seven with 0 and 255 doubled, each
  // of these comes up about 2 times in 7.
  for (int32_t i = 0; i < g.width * g.height; ++i) g.px.push_back(smooth ? uint8_t(rng()) : levels[rng() % N]);
  return g;
}

// The match written out cell by cell from its rules, over the image padded
// with the border byte; every pass from line 0 to the last line + t.
std::vector<uint8_t> reference(const Gray& g, uint8_t type, uint8_t border) {
  // 255 marks the centre; 1, 2, 3 and 4 mark the sides above, below, left and right, and the
  // negative codes the outer cells beyond the same sides. Cells of 0 are left out of the sums and
  // the minimum, though the corner rules read some of them directly.
  static const int kT1[5][5] = {
      {0, 0, -1, 0, 0}, {0, 0, 1, 0, 0}, {-3, 3, 255, 4, -4}, {0, 0, 2, 0, 0}, {0, 0, -2, 0, 0}};
  static const int kT2[7][7] = {{0, 0, -1, -1, -1, 0, 0},      {0, 0, 1, 1, 1, 0, 0},
                                {-3, 3, 255, 255, 255, 4, -4}, {-3, 3, 255, 255, 255, 4, -4},
                                {-3, 3, 255, 255, 255, 4, -4}, {0, 0, 2, 2, 2, 0, 0},
                                {0, 0, -2, -2, -2, 0, 0}};
  // k is the window's side and n the side of the block that can be painted, t cells out from its
  // middle. Type 1 has a 5 x 5 window and a 3 x 3 block, type 2 a 7 x 7 window and a 5 x 5 block.
  const int k = type == 1 ? 5 : 7, half = (k - 1) / 2, t = type == 1 ? 1 : 2, n = 2 * t + 1;
  // mu is the number of centre cells at the window's minimum that rules a match out, t1 the
  // largest rise of a centre pixel above the centre's mean, t2 the contrast a stroke must exceed
  // and t3 the difference allowed between its two flanks.
  const int mu = type == 1 ? 1 : 4, t1 = type == 1 ? 70 : 120, t2 = type == 1 ? 10 : 30, t3 = 100;
  auto code = [&](int r, int c) { return type == 1 ? kT1[r][c] : kT2[r][c]; };
  std::vector<uint8_t> out(g.px.size(), 0);
  // The row and column ranges count within the n x n block centred on x, y. Cells off the image
  // are dropped one by one, so a block over an edge still paints its inner part.
  auto paint = [&](int x, int y, int r0, int r1, int c0, int c1) {
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        int yy = y - t + r, xx = x - t + c;
        if (yy >= 0 && yy < g.height && xx >= 0 && xx < g.width) out[size_t(yy) * size_t(g.width) + size_t(xx)] = 255;
      }
  };
  // Passes go on t lines below the image because a block centred there can still reach the last
  // lines. Several windows may paint the same pixel; painting only ever sets 255, so their order
  // does not matter.
  for (int y = 0; y < g.height + t; ++y)
    for (int x = 0; x < g.width; ++x) {
      auto pix = [&](int r, int c) {
        int yy = y - half + r, xx = x - half + c;
        if (yy < 0 || yy >= g.height || xx < 0 || xx >= g.width) return int(border);
        return int(g.px[size_t(yy) * size_t(g.width) + size_t(xx)]);
      };
      // 1000 lies above any pixel, so the first coded cell replaces it.
      int V = 1000;
      for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c)
          if (code(r, c) != 0) V = std::min(V, pix(r, c));
      // E counts centre cells equal to the minimum, SC, NC and XC are the centre's sum, count and
      // maximum, S and N the sum and count of each side, and O and P the same for the outer cells.
      int E = 0, SC = 0, NC = 0, XC = 0, S[5] = {}, N[5] = {}, O[5] = {}, P[5] = {};
      for (int r = 0; r < k; ++r)
        for (int c = 0; c < k; ++c) {
          int cd = code(r, c), v = pix(r, c);
          if (cd == 255) {
            E += v == V;
            SC += v;
            ++NC;
            XC = std::max(XC, v);
          } else if (cd > 0) {
            S[cd] += v;
            ++N[cd];
          } else if (cd < 0) {
            O[-cd] += v;
            ++P[-cd];
          }
        }
      // A stroke is brighter than its surroundings here. For type 1 the single centre cell must
      // not be the minimum; for type 2 up to three of the nine may be.
      if (E >= mu) continue;
      int C = SC / NC;
      // The centre's mean must exceed t2, and the window needs a cell darker than 255 - t2: 245
      // for type 1, 225 for type 2. With type 1 the maximum and the mean are the same cell, so t1
      // can only turn away type 2 windows.
      if (XC - C > t1 || C <= t2 || V >= 255 - t2) continue;
      int m[5];
      for (int s = 1; s <= 4; ++s) m[s] = S[s] / N[s];
      // On equal means the side with the lower number is kept.
      int d = 1;
      for (int s = 2; s <= 4; ++s)
        if (m[s] < m[d]) d = s;
      int M = m[d];
      bool tie = false;
      int run = 255;
      // The flag is set by any later side that is not lower, not just by an equal one, unless the
      // lowest mean so far is 0. Means of 40, 90, 90, 90 therefore set it, while 0, 90, 90, 90 do
      // not.
      for (int s = 1; s <= 4; ++s) {
        if (m[s] < run) {
          run = m[s];
          tie = false;
        } else if (run != 0) {
          tie = true;
        }
      }
      // M is the true lowest mean and is tested before the flag can move d to side 4.
      if (M >= 255 - t2 || C <= M + t2) continue;
      if (tie) d = 4;
      int opp[5] = {0, 2, 1, 4, 3};
      int u = m[d], o = m[opp[d]];
      // A straight stroke stands out from both flanks: the centre beats the opposite side by more
      // than t2 and the flanks differ by at most 100. Only the inner block is painted, one pixel
      // for type 1 and 3 x 3 for type 2.
      if (C > o && C - o > t2 && std::abs(u - o) <= t3) {
        paint(x, y, 1, n - 2, 1, n - 2);
        continue;
      }
      int a, b, Q, R;
      enum { UL, UR, LL, LR } corner;
      const int K1 = k - 1, K2 = k - 2;
      // When the straight test fails, the stroke may bend. The outer cells opposite side d are
      // averaged twice, once with each neighbouring corner cell (hence the + 1), and the darker
      // average decides which way the corner points. Q averages the cells taken as stroke, R those
      // on the side of d.
      if (d == 1) {
        a = (pix(K1, 1) + O[2]) / (P[2] + 1);
        b = (pix(K1, K2) + O[2]) / (P[2] + 1);
        if (a < b) {
          Q = (pix(K2, 1) + S[3] + S[2] + SC) / (N[3] + N[2] + NC + 1), R = (pix(1, 1) + S[1]) / (N[1] + 1),
          corner = LL;
        } else {
          Q = (pix(K2, K2) + S[4] + S[2] + SC) / (N[4] + N[2] + NC + 1), R = (pix(1, K2) + S[1]) / (N[1] + 1),
          corner = LR;
        }
      } else if (d == 2) {
        a = (pix(0, 1) + O[1]) / (P[1] + 1);
        b = (pix(0, K2) + O[1]) / (P[1] + 1);
        if (a < b) {
          Q = (pix(1, 1) + S[1] + S[3] + SC) / (N[1] + N[3] + NC + 1), R = (pix(K2, 1) + S[2]) / (N[2] + 1),
          corner = UL;
        } else {
          Q = (pix(1, K2) + S[1] + S[4] + SC) / (N[1] + N[4] + NC + 1), R = (pix(K2, K2) + S[2]) / (N[2] + 1),
          corner = UR;
        }
      } else if (d == 3) {
        a = (pix(1, K1) + O[4]) / (P[4] + 1);
        b = (pix(K2, K1) + O[4]) / (P[4] + 1);
        if (a < b) {
          Q = (pix(1, K2) + S[1] + S[4] + SC) / (N[1] + N[4] + NC + 1), R = (pix(1, 1) + S[3]) / (N[3] + 1),
          corner = UR;
        } else {
          Q = (pix(K2, K2) + S[4] + S[2] + SC) / (N[4] + N[2] + NC + 1), R = (pix(K2, 1) + S[3]) / (N[3] + 1),
          corner = LR;
        }
      } else {
        a = (pix(1, 0) + O[3]) / (P[3] + 1);
        b = (pix(K2, 0) + O[3]) / (P[3] + 1);
        if (a < b) {
          Q = (pix(1, 1) + S[3] + S[1] + SC) / (N[1] + N[3] + NC + 1), R = (pix(1, 1) + S[4]) / (N[4] + 1), corner = UL;
        } else {
          Q = (pix(K2, 1) + S[3] + S[2] + SC) / (N[3] + N[2] + NC + 1), R = (pix(K2, 1) + S[4]) / (N[4] + 1),
          corner = LL;
        }
      }
      int Pv = a < b ? a : b;
      // The corner has to pass the same two limits as a straight stroke, with Q as the stroke and
      // the darker outer average and R as the two flanks.
      if (!(Q > Pv && Q - Pv > t2 && std::abs(R - Pv) <= t3)) continue;
      switch (corner) {
        // A corner block leaves out one row and one column of the n x n block, on the sides away
        // from the corner. It is 2 x 2 for type 1 and 4 x 4 for type 2.
        case UL: paint(x, y, 0, n - 2, 0, n - 2); break;
        case UR: paint(x, y, 0, n - 2, 1, n - 1); break;
        case LL: paint(x, y, 1, n - 1, 0, n - 2); break;
        case LR: paint(x, y, 1, n - 1, 1, n - 1); break;
      }
    }
  return out;
}

TEST_F(ExtractLine, UniformImagesGiveNothing) {
  for (uint8_t value : {0, 77, 255})
    for (uint8_t type : {1, 2})
      for (uint8_t border : {0, 255}) {
        Gray g{9, 8, std::vector<uint8_t>(72, value)};
        Held<> m(match(g, type, border));
        ASSERT_TRUE(m);
        std::vector<uint8_t> out = pixels(m.get());
        // Away from a contrasting border every centre cell is the window's
        // minimum.
        EXPECT_EQ(out, reference(g, type, border)) << int(value) << " " << int(type) << " " << int(border);
        // When page and border agree, all cells equal the minimum and each window is turned away.
        // When they differ, windows at the edges see real contrast, so only the reference can say
        // what is expected.
        if (value == border) {
          EXPECT_EQ(out, std::vector<uint8_t>(72, 0));
        }
      }
}

TEST_F(ExtractLine, OnePixelLinePaintsExactlyTheLine) {
  Gray g{12, 7, std::vector<uint8_t>(84, 0)};
  // On the line the sides above and below are 0 and the centre 255, so the straight rule paints
  // that one pixel. Off the line the centre is itself the minimum, and nothing is painted.
  for (int x = 2; x <= 9; ++x) g.px[3 * 12 + size_t(x)] = 255;
  Held<> m(match(g, 1, 0));
  ASSERT_TRUE(m);
  EXPECT_EQ(pixels(m.get()), g.px);
}

TEST_F(ExtractLine, WhiteBorderFindsNoStrokeAlongAWhitePage) {
  for (uint8_t type : {1, 2})
    for (uint32_t factor : {1u, 2u, 5u}) {
      Gray g{40, 30, std::vector<uint8_t>(1200, 255)};
      Held<> e(RstExtractLine::create(gray_source(g), factor, type, 1));
      ASSERT_TRUE(e);
      EXPECT_EQ(pixels(e.get()), std::vector<uint8_t>(1200, 0)) << int(type) << " " << factor;
    }
}

TEST_F(ExtractLine, MatchEqualsItsTranscriptionOnRandomImages) {
  std::mt19937 rng(165);
  const uint8_t levels[] = {0, 0, 30, 128, 200, 255, 255};
  int painted = 0;
  for (int round = 0; round < 60; ++round) {
    // Odd rounds draw any byte, which tests the limits on middling contrasts; even rounds use a
    // few levels, which gives many equal means.
    const Gray g = random_page(rng, 24, 16, levels, round % 2 == 1);
    for (uint8_t type : {1, 2})
      for (uint8_t border : {0, 255}) {
        SCOPED_TRACE(testing::Message() << g.width << " x " << g.height << " type " << int(type) << " border "
                                        << int(border));
        Held<> m(match(g, type, border));
        ASSERT_TRUE(m);
        std::vector<uint8_t> expected = reference(g, type, border);
        std::vector<uint8_t> out = pixels(m.get());
        EXPECT_EQ(out, expected);
        for (uint8_t v : out) painted += v == 255;
        // Reset and skip leave the node as reads would.
        m->reset();
        if (g.height > 3) {
          EXPECT_EQ(m->skip(3), 3);
          Bytes line = first_line(m.get());
          EXPECT_EQ(line, Bytes(expected.begin() + 3 * g.width, expected.begin() + 4 * g.width));
        }
      }
  }
  EXPECT_GT(painted, 1000);  // the cases reach the painting rules
}

// Wide pages of paper with dark strokes and noisy patches: the match by
// column sums (blocks of columns skipped where no window is dark, sixteen
// columns a step, tails) and cell by cell both give the transcription.
TEST_F(ExtractLine, ColumnSumsAndCellsMatchTheTranscriptionOnWidePages) {
  std::mt19937 rng(4127);
  int painted = 0;
  for (int round = 0; round < 12; ++round) {
    // At least 17 columns, so each page has one full step of sixteen and a remainder.
    Gray g{17 + int32_t(rng() % 230), 6 + int32_t(rng() % 14), {}};
    g.px.assign(size_t(g.width) * size_t(g.height), 255);
    for (int s = 0; s < 3; ++s) {
      // A stroke one to three pixels wide, across or down.
      const int32_t x = int32_t(rng() % uint32_t(g.width)), y = int32_t(rng() % uint32_t(g.height));
      const int32_t thick = 1 + int32_t(rng() % 3), length = 4 + int32_t(rng() % 40);
      const bool across = rng() % 2 == 0;
      const uint8_t tone = uint8_t(rng() % 90);
      for (int32_t i = 0; i < length; ++i)
        for (int32_t t = 0; t < thick; ++t) {
          const int32_t px = across ? x + i : x + t, py = across ? y + t : y + i;
          // Strokes start inside the page and only grow right and down, so the upper bounds are
          // the only ones to test.
          if (px < g.width && py < g.height) g.px[size_t(py) * size_t(g.width) + size_t(px)] = tone;
        }
    }
    // A noisy patch.
    const int32_t px0 = int32_t(rng() % uint32_t(g.width)), pw = 1 + int32_t(rng() % 20);
    for (int32_t y = 0; y < g.height; ++y)
      for (int32_t x = px0; x < std::min(g.width, px0 + pw); ++x)
        g.px[size_t(y) * size_t(g.width) + size_t(x)] = uint8_t(rng());
    for (uint8_t type : {1, 2})
      for (uint8_t border : {0, 255}) {
        const std::vector<uint8_t> expected = reference(g, type, border);
        for (bool by_cells : {false, true}) {
          SCOPED_TRACE(testing::Message() << g.width << " x " << g.height << " type " << int(type) << " border "
                                          << int(border) << (by_cells ? " by cells" : " by column sums"));
          RstSivraPatternMatch::match_by_cells(by_cells);
          Held<> m(match(g, type, border));
          // The switch is shared by all matches, so it goes back before the assertion, which could
          // leave the test early. It is already off when the pixels are read, so what counts is
          // its setting during create.
          RstSivraPatternMatch::match_by_cells(false);
          ASSERT_TRUE(m);
          const std::vector<uint8_t> out = pixels(m.get());
          EXPECT_EQ(out, expected);
          for (uint8_t v : out) painted += v == 255;
        }
      }
  }
  EXPECT_GT(painted, 2000);  // the strokes reach the painting rules
}

// Strokes whose tones sit at the centre's limits (mean at t2 and t2 + 1,
// largest pixel t1 and t1 + 1 above the mean) over backgrounds at the
// darkness limit 255 - t2: the column-sum route, which passes over eight
// columns at once where no centre can pass, finds what the transcription
// finds.
TEST_F(ExtractLine, CentresAtTheirLimitsMatchTheTranscription) {
  std::mt19937 rng(5127);
  // The tones lie on and around the limits of both types: 10 and 11 for type 1, 30 and 31 for type
  // 2. With a type 2 mean of 31, a largest pixel of 151 is still allowed (31 + 120) and 152 is
  // not.
  const uint8_t ink[] = {0, 9, 10, 11, 12, 29, 30, 31, 32, 40, 150, 151, 152, 160, 161, 255};
  // 225 and 245 are 255 - 30 and 255 - 10, each with a neighbour on either side. A page of 225
  // alone gives type 2 no cell dark enough.
  const uint8_t paper[] = {0, 0, 224, 225, 226, 244, 245, 246};
  int painted = 0;
  for (int round = 0; round < 60; ++round) {
    Gray g{24 + int32_t(rng() % 200), 5 + int32_t(rng() % 8), {}};
    g.px.assign(size_t(g.width) * size_t(g.height), paper[rng() % std::size(paper)]);
    for (int s = 0; s < 8; ++s) {
      // A stroke one to three pixels wide, down the page, of mixed ink.
      const int32_t x = int32_t(rng() % uint32_t(g.width)), thick = 1 + int32_t(rng() % 3);
      const uint8_t a = ink[rng() % std::size(ink)], b = ink[rng() % std::size(ink)];
      for (int32_t y = 0; y < g.height; ++y)
        for (int32_t t = 0; t < thick && x + t < g.width; ++t)
          g.px[size_t(y) * size_t(g.width) + size_t(x + t)] = rng() % 3 == 0 ? a : b;
    }
    for (uint8_t type : {1, 2})
      for (uint8_t border : {0, 255}) {
        SCOPED_TRACE(testing::Message() << g.width << " x " << g.height << " type " << int(type) << " border "
                                        << int(border));
        Held<> m(match(g, type, border));
        ASSERT_TRUE(m);
        const std::vector<uint8_t> out = pixels(m.get());
        EXPECT_EQ(out, reference(g, type, border));
        for (uint8_t v : out) painted += v == 255;
      }
  }
  EXPECT_GT(painted, 2000);  // the strokes reach the painting rules
}

// Blocks grown as they are painted give what a square dilation of the plain
// match gives, at the image's edges and past its last line too.
TEST_F(ExtractLine, GrownBlocksEqualTheDilatedMatch) {
  std::mt19937 rng(2127);
  const uint8_t levels[] = {0, 0, 30, 128, 200, 255, 255};
  int painted = 0;
  for (int round = 0; round < 40; ++round) {
    const Gray g = random_page(rng, 90, 20, levels);
    for (uint8_t type : {1, 2})
      for (uint8_t border : {0, 255})
        for (int32_t grow : {1, 2, 3}) {
          SCOPED_TRACE(testing::Message() << g.width << " x " << g.height << " type " << int(type) << " border "
                                          << int(border) << " grow " << grow);
          Held<> grown(match(g, type, border, grow));
          ASSERT_TRUE(grown);
          const uint8_t outside = 0;
          const int32_t side = 2 * grow + 1;
          // A growth of 2 gives a 5 x 5 window anchored at its middle. The dilation sees only
          // pixels the plain match left on the image and reads 0 outside, so a block lying wholly
          // below the last line must not grow back into it.
          Held<> dilated(RstExpansionFilter::create(match(g, type, border), RstWindow{side, side, grow, grow}, &outside,
                                                    255, 255));
          ASSERT_TRUE(dilated);
          const std::vector<uint8_t> out = pixels(grown.get());
          EXPECT_EQ(out, pixels(dilated.get()));
          for (uint8_t v : out) painted += v == 255;
          // The second reading shows that no painted blocks are left over from the first.
          grown->reset();
          EXPECT_EQ(pixels(grown.get()), out);
        }
  }
  EXPECT_GT(painted, 5000);
}

TEST_F(ExtractLine, ResultKeepsTheSourceSize) {
  std::mt19937 rng(12);
  // 37 and 29 are prime, so no factor from 2 to 12 divides either side evenly, and a size lost to
  // rounding would show.
  Gray g{37, 29, {}};
  for (int i = 0; i < 37 * 29; ++i) g.px.push_back(uint8_t(rng() % 2 ? 255 : 0));
  for (uint32_t factor = 1; factor <= 12; ++factor)
    for (uint8_t type : {1, 2}) {
      Held<> e(RstExtractLine::create(gray_source(g), factor, type, 0));
      ASSERT_TRUE(e) << factor;
      RstHeader h(e.get());
      EXPECT_EQ(h.width, 37);
      EXPECT_EQ(h.height, 29);
      std::vector<Bytes> lines = pull(e.get());
      EXPECT_EQ(lines.size(), 29u) << factor;
      for (const Bytes& l : lines) {
        EXPECT_EQ(l.size(), 37u);
        for (uint8_t v : l) EXPECT_TRUE(v == 0 || v == 255);
      }
    }
}

TEST_F(ExtractLine, RefusesBadArguments) {
  Gray g{4, 4, std::vector<uint8_t>(16, 0)};
  // Each case changes one argument of an otherwise valid call. Bad arguments are expected to give
  // -2, and a source of the wrong depth -3.
  struct Case {
    const char* name;
    std::function<RstRead*(RstRead*)> make;
    RstReport report;
    bool source = true;
    int32_t bits = 8;
  } cases[] = {
      {"no source",
       [](RstRead*) { return RstExtractLine::create(nullptr, 1, 1, 0); },
       {-2, "RstExtractLine::create()"}},
      {"factor 0", [](RstRead* s) { return RstExtractLine::create(s, 0, 1, 0); }, {-2, "RstExtractLine::create()"}},
      {"type 3", [](RstRead* s) { return RstExtractLine::create(s, 1, 3, 0); }, {-2, "RstExtractLine::create()"}},
      {"1 bit",
       [](RstRead* s) { return RstExtractLine::create(s, 1, 1, 0); },
       {-3, "RstExtractLine::create()"},
       true,
       1},
      {"no kernel",
       [](RstRead* s) {
         const LineKernel k(1);
         const RstKernel empty;
         const uint8_t b = 0;
         return RstSivraPatternMatch::create(s, &empty, &b, &k.params);
       },
       {-2, "RstSivraPatternMatch::create()"}},
      {"no border",
       [](RstRead* s) {
         const LineKernel k(1);
         return RstSivraPatternMatch::create(s, &k.kernel, nullptr, &k.params);
       },
       {-2, "RstSivraPatternMatch::create()"}},
      {"kernel without sides",
       [](RstRead* s) {
         // The centre alone is coded, so the four sides have no cells and their means would divide
         // by zero.
         const int32_t codes[9] = {0, 0, 0, 0, 255, 0, 0, 0, 0};
         LineKernel k(1);
         k.kernel.set(3, 3, 1, 1, codes);
         const uint8_t b = 0;
         return RstSivraPatternMatch::create(s, &k.kernel, &b, &k.params);
       },
       {-2, "RstSivraPatternMatch::create()"}},
      {"type 0",
       [](RstRead* s) {
         LineKernel k(1);
         // The kernel stays that of type 1, so the refusal has to come from the parameters.
         k.params.type = 0;
         const uint8_t b = 0;
         return RstSivraPatternMatch::create(s, &k.kernel, &b, &k.params);
       },
       {-2, "RstSivraPatternMatch::create()"}},
      {"grow below 0",
       [](RstRead* s) {
         const LineKernel k(1);
         const uint8_t b = 0;
         return RstSivraPatternMatch::create(s, &k.kernel, &b, &k.params, -1);
       },
       {-2, "RstSivraPatternMatch::create()"}},
      {"grow past the limit",
       [](RstRead* s) {
         const LineKernel k(2);
         const uint8_t b = 0;
         // One past the limit is the smallest growth to be refused.
         return RstSivraPatternMatch::create(s, &k.kernel, &b, &k.params, RstSivraPatternMatch::kMaxGrow + 1);
       },
       {-2, "RstSivraPatternMatch::create()"}},
      {"match of 1 bit",
       [](RstRead* s) {
         const LineKernel k(2);
         const uint8_t b = 0;
         return static_cast<RstRead*>(RstSivraPatternMatch::create(s, &k.kernel, &b, &k.params));
       },
       {-3, "RstSivraPatternMatch::create()"},
       true,
       1},
  };
  for (const Case& c : cases) {
    RstStatusRecorder status;
    // The recorder is made before the source and the call, and the list must hold exactly one
    // report, so a second one from a deeper create would fail the case.
    Held<> src(c.bits == 8 ? gray_source(g) : source1(Mask{4, 4, std::vector<uint8_t>(16, 0)}));
    EXPECT_EQ(c.make(src.get()), nullptr) << c.name;
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{c.report})) << c.name;
  }
}

}  // namespace
