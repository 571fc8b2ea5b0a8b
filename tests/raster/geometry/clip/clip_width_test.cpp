// Column clips of raw lines: whole-byte copies and bit shifts, the right
// edge, lines of the wrong length, refusals and allocation failures; column
// clips of run lines on their cases and on random lines, clean or not, on
// the block route and the scalar one.
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "../line_source.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/clip/rst_clip_width.h"
#include "raster/geometry/runs/rst_run_walk.h"
#include "../run_line_model.h"

namespace {

// Feeds literal source lines to the column clip nodes and compares the lines that come back, for
// raw samples and for run lines. Most tests go through RstClipWidth::create, which picks the node
// that suits the source; the byte-copy, bit-shift and run-line classes are called directly where
// their own refusals are tested. Once a source is accepted the test leaves it to the node, but
// after a refusal, or when the source itself is returned, the test still calls end() on it.
// Expected errors are read from a local recorder.
class ClipWidth : public RstStatusTest {};

TEST_F(ClipWidth, CutsColumns) {
  // Columns x to x + w - 1 are kept, cut at the line end. In the first case, bits 12 to 21 are
  // 1100 from 0xCC and 111111 from 0xFC; packed from the top bit they give 0xCF, 0xC0, with the
  // six spare bits 0.
  struct Case {
    const char* name;
    int32_t width, bits, spp;
    Bytes in;
    int32_t x;
    // Unsigned and possibly huge: 5 + 0xFFFFFFFF wraps to 4 in 32 bits, so a limit computed as x +
    // w would lie before x. The expected result is the 15 columns left of 20.
    uint32_t w;
    Bytes out;
  } cases[] = {
      {"1-bit inside a byte", 24, 1, 1, {0xAA, 0xCC, 0xFC}, 12, 10, {0xCF, 0xC0}},
      {"1-bit from a byte edge", 32, 1, 1, {0xAA, 0xCC, 0xFC, 0x5A}, 16, 10, {0xFC, 0x40}},
      {"1-bit to the line end", 24, 1, 1, {0xAA, 0xCC, 0xFC}, 20, 4, {0xC0}},
      {"1-bit shift, last byte without a next", 20, 1, 1, {0xAA, 0xCC, 0xF0}, 5, 15, {0x59, 0x9E}},
      {"width that would wrap", 20, 1, 1, {0xAA, 0xCC, 0xF0}, 5, 0xFFFFFFFF, {0x59, 0x9E}},
      {"8-bit", 4, 8, 1, {1, 2, 3, 4}, 1, 2, {2, 3}},
      {"8-bit past the edge", 4, 8, 1, {1, 2, 3, 4}, 2, 9, {3, 4}},
      {"RGB", 3, 8, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 1, {4, 5, 6}},
      {"16-bit", 3, 16, 1, {1, 2, 3, 4, 5, 6}, 2, 1, {5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* src = new LineSource(image_header(c.width, 1, c.bits, c.spp, RstColorType::s_gray()), {c.in});
    Held<> node(RstClipWidth::create(src, c.x, c.w));
    ASSERT_NE(node, nullptr);
    RstHeader h(node.get());
    EXPECT_EQ(node->line_size(), int(c.out.size()));
    EXPECT_EQ(pull(node.get()), std::vector<Bytes>{c.out});
    if (c.bits == 1) {
      // Comparing w with width - x, and not x + w with width, keeps the expected value itself free
      // of the wrap.
      EXPECT_EQ(h.width, int32_t(c.w < uint32_t(c.width - c.x) ? c.w : uint32_t(c.width - c.x)));
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ClipWidth, WholeLineWrongLengthAndProtocol) {
  auto* whole = new LineSource(image_header(8, 1, 8, 1), {});
  // A clip from column 0 that covers the line returns the source pointer itself, also for w = 100
  // on 8 columns. No second node exists, so one end() releases it after both calls.
  EXPECT_EQ(RstClipWidth::create(whole, 0, 8), whole);
  EXPECT_EQ(RstClipWidth::create(whole, 0, 100), whole);
  whole->end();

  // The third line has 2 bytes where 4 are due. It stops the output there, so the full fourth line
  // is not delivered.
  auto* src = new LineSource(image_header(4, 4, 8, 1), {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 9}, {1, 1, 1, 1}});
  auto* lines = static_cast<LineSource*>(src);
  Held<> node(RstClipWidth::create(src, 2, 2));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->skip(1), 1);
  // The skip reaches the source as a count and is not carried out by reading lines through the
  // clip.
  EXPECT_EQ(lines->last_skip, 1);
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{7, 8}})) << "a short line ends the image";
  node->reset();
  EXPECT_EQ(lines->resets, 1);
  EXPECT_EQ(first_line(node.get()), (Bytes{3, 4}));
}

TEST_F(ClipWidth, Refusals) {
  struct Case {
    const char* name;
    // Variants 1 and 2 bypass the choice made by RstClipWidth::create, so those classes must check
    // for themselves that x and the sample layout fit their method: x = 3 is no byte edge for the
    // copy, and x = 0 leaves the shifter nothing to shift.
    int variant;  // 0: RstClipWidth, 1: ...BS, 2: ...IS
    int32_t bits, spp, form, x;
    uint32_t w;
    RstReport report;
  } cases[] = {
      {"width 0", 0, 8, 1, RstDataForm::raw, 1, 0, {-2, "RstClipWidth::create()"}},
      {"negative x", 0, 8, 1, RstDataForm::raw, -1, 2, {-2, "RstClipWidth::create()"}},
      {"x past the line", 0, 8, 1, RstDataForm::raw, 8, 1, {-2, "RstClipWidth::create()"}},
      {"coded lines", 0, 8, 1, RstDataForm::packbits, 1, 1, {-3, "RstClipWidth::create()"}},
      {"4-bit", 0, 4, 1, RstDataForm::raw, 1, 1, {-50, "RstClipWidth::create()"}},
      {"2-channel 1-bit", 0, 1, 2, RstDataForm::raw, 1, 1, {-50, "RstClipWidth::create()"}},
      {"shifted into the byte copy", 1, 1, 1, RstDataForm::raw, 3, 2, {-3, "RstClipWidthBS::create()"}},
      {"aligned into the shifter", 2, 1, 1, RstDataForm::raw, 0, 2, {-3, "RstClipWidthIS::create()"}},
      {"8-bit into the shifter", 2, 8, 1, RstDataForm::raw, 1, 2, {-3, "RstClipWidthIS::create()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder per case, so the comparison below also proves that a refusal makes exactly
    // one report.
    RstStatusRecorder local;
    auto* src = new LineSource(image_header(8, 1, c.bits, c.spp, nullptr, c.form), {{0xAB}}, 1);
    RstRead* made = c.variant == 0   ? RstClipWidth::create(src, c.x, c.w)
                    : c.variant == 1 ? RstClipWidthBS::create(src, c.x, c.w)
                                     : RstClipWidthIS::create(src, c.x, c.w);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(local.errors(), std::vector<RstReport>{c.report});
    Bytes line(8);
    // Creation must not consume a line before it refuses, or this read would find the single line
    // gone.
    EXPECT_EQ(src->read(line.data()), 1) << "the caller's source reads from line 0";
    src->end();
  }
}

TEST_F(ClipWidth, AllocationFailures) {
  auto make_source = [] { return static_cast<RstRead*>(new LineSource(image_header(16, 1, 1, 1), {{0x0F, 0xF0}})); };
  // With 0x0F, 0xF0 as input, x = 4 joins the two inner nibbles to 0xFF by shifting, while x = 8
  // copies the second byte. Both routes report a failed allocation under the same names.
  for (int32_t x : {4, 8}) {
    SCOPED_TRACE(x);
    Bytes expected = x == 4 ? Bytes{0xFF} : Bytes{0xF0};
    check_allocation_failures(make_source, [x](RstRead* s) { return RstClipWidth::create(s, x, 8); }, {expected},
                              {"RstClipWidth::initiate()", "rst_create_end()"});
  }
}

TEST_F(ClipWidth, MapsRuns) {
  // Runs are inclusive column pairs, renumbered so that column x becomes 0. With x = 4 and w = 8,
  // columns 4 to 11 are kept: run 1-4 shrinks to 0-0, 8-9 becomes 4-5, and 11-13 is cut to 7-7.
  struct Case {
    const char* name;
    Bytes in;
    int32_t x;
    uint32_t w;
    Pairs out;
  } cases[] = {
      {"run over the kept columns", run_line({{3, 9}}), 5, 3, {{0, 2}}},
      {"run past the kept columns drops the rest", run_line({{1, 2}, {9, 12}, {14, 15}}), 0, 8, {{1, 2}}},
      {"runs before x dropped", run_line({{0, 1}, {4, 6}}), 3, 10, {{1, 3}}},
      {"no runs", run_line({}), 2, 4, {}},
      {"width that would wrap", run_line({{10, 19}}), 5, 0xFFFFFFFF, {{5, 14}}},
      // Malformed lines.
      {"overlapping", run_line({{2, 6}, {4, 8}}), 1, 10, {{1, 7}}},
      {"touching", run_line({{2, 3}, {4, 5}}), 1, 10, {{1, 4}}},
      {"negative and reversed", run_line({{-7, 3}, {9, 5}}), 2, 10, {{0, 1}}},
      {"out of order", run_line({{8, 9}, {2, 3}}), 0, 12, {{8, 9}}},
      {"run past the width", run_line({{15, 400}}), 10, 100, {{5, 9}}},
      {"no terminator", run_line({{3, 4}}, false), 2, 5, {{1, 2}}},
      {"runs ending at x and starting at the last column",
       run_line({{1, 4}, {8, 9}, {11, 13}}),
       4,
       8,
       {{0, 0}, {4, 5}, {7, 7}}},
      {"one run over every kept column", run_line({{0, 19}}), 3, 4, {{0, 3}}},
      {"runs only outside", run_line({{0, 2}, {15, 19}}), 4, 10, {}},
  };
  // Both routes have to give the same repaired lines for malformed input, so the whole table runs
  // twice.
  for (bool scalar : {false, true}) {
    // The optional holds the scalar route for one pass of the loop; its destructor ends the switch
    // before anything else runs.
    std::optional<ScalarRunRoute> route;
    if (scalar) route.emplace();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (scalar ? " (scalar)" : ""));
      Held<> node(RstClipWidth::create(rle_source(20, {c.in}), c.x, c.w));
      ASSERT_NE(node, nullptr);
      RstHeader h(node.get());
      int32_t kept = int32_t(c.w < uint32_t(20 - c.x) ? c.w : uint32_t(20 - c.x));
      EXPECT_EQ(h.width, kept);
      // The line buffer is sized by the kept width, not by the source's 20 columns.
      EXPECT_EQ(node->line_size(), rst_rle_line_bound(kept));
      // run_line() writes a terminator here, so the case whose input lacks one also checks that
      // the output gets it.
      EXPECT_EQ(first_line(node.get()), run_line(c.out));
    }
  }
  EXPECT_TRUE(status.errors().empty());
  RstStatusRecorder local;
  auto* raw = new LineSource(image_header(8, 1, 1, 1), {{0xAB}});
  EXPECT_EQ(RstClipWidthRLE::create(raw, 1, 2), nullptr);
  EXPECT_EQ(local.errors(), (std::vector<RstReport>{{-3, "RstClipWidthRLE::create()"}}));
  raw->end();
  check_allocation_failures(
      [] {
        return rle_source(20, {run_line({{3, 9}})});
      },
      [](RstRead* s) { return RstClipWidth::create(s, 5, 3); }, {run_line({{0, 2}})},
      {"RstClipWidthRLECommon::initiate()", "rst_create_end()"});
}

// Random lines of random widths, mostly clean, some with a fault, clipped at
// random columns: the block route gives the scalar route's lines, and on
// clean lines both give the painted pixels of the kept columns. (A faulty
// line is repaired from the kept columns on: a run outside them trims no
// later run, where a decoder's painting would.)
TEST_F(ClipWidth, RunLinesKeepThePaintedColumnsOnBothRoutes) {
  // The fixed seed makes a trial number enough to find the same line again.
  std::mt19937 rng(711);
  for (int trial = 0; trial < 500; ++trial) {
    const int32_t width = 1 + int32_t(rng() % (trial % 5 == 0 ? 900 : 90));
    const int32_t x = int32_t(rng() % uint32_t(width));
    // x + w may pass the right edge, which brings in clips that have to be cut to the line.
    const uint32_t w = 1 + rng() % uint32_t(width);
    if (x == 0 && w >= uint32_t(width)) continue;  // the source itself
    // Last kept column, inclusive. The sum is taken in 64 bits before it is limited to width - 1.
    const int32_t last = int32_t(std::min<int64_t>(int64_t(x) + w - 1, width - 1));
    std::vector<Bytes> lines, painted;
    std::vector<bool> clean;
    for (int y = 0; y < 4; ++y) {
      lines.push_back(rng() % 8 == 0 ? run_line({}) : random_run_line(rng, width));
      const std::vector<bool> px = painted_runs(lines.back(), width);
      // The slice ends at last + 1 because iterators exclude their end; cutting the pixels first
      // numbers the resulting runs from the clip's own column 0.
      painted.push_back(runs_of_pixels(std::vector<bool>(px.begin() + x, px.begin() + last + 1)));
      std::vector<int32_t> v(lines.back().size() / 4);
      // Copied into an int32_t vector because the line is stored as bytes and the run functions
      // take integers.
      std::memcpy(v.data(), lines.back().data(), v.size() * 4);
      const int32_t n = rst_run_blocks_count(v.data(), int32_t(v.size() * 4));
      clean.push_back(rst_run_line_clean(v.data(), n, width));
    }
    std::vector<Bytes> by_route[2];
    for (bool scalar : {false, true}) {
      std::optional<ScalarRunRoute> route;
      if (scalar) route.emplace();
      Held<> node(RstClipWidth::create(rle_source(width, lines), x, w));
      ASSERT_NE(node, nullptr);
      // The bool serves as index: 0 holds the block route's lines, 1 the scalar route's.
      by_route[scalar] = pull(node.get());
    }
    SCOPED_TRACE("trial " + std::to_string(trial));
    EXPECT_EQ(by_route[0], by_route[1]);
    ASSERT_EQ(by_route[1].size(), lines.size());
    for (size_t y = 0; y < lines.size(); ++y) {
      if (clean[y]) {
        EXPECT_EQ(by_route[1][y], painted[y]) << "line " << y;
      }
    }
    // Stops at the first failing trial, so one defect does not print hundreds of similar
    // differences.
    if (HasFailure()) break;
  }
  EXPECT_TRUE(status.errors().empty());
}

}  // namespace
