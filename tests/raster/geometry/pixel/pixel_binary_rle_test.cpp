// Binary pixel operations on run lines: AND and OR merges and the labelled
// AND on their cases and on malformed lines, the output kept inside the
// caller's line, run-line subtract as the AND with B inverted, the routing of
// the same-size dispatchers, refusals, allocation failures, and the ITU charts
// against Leptonica and the raw same-size nodes.
#include <array>
#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "../charts.h"
#include "../pixel_binary_support.h"
#include "../run_line_model.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/pixel/rst_pixel_rle_binary.h"
#include "raster/geometry/pixel/rst_pixel_same_size.h"

namespace {

// Feeds short run lines through the AND, OR and labelled AND nodes and compares every output line
// byte for byte with an expected line from a table, a pixel-by-pixel model or the raw nodes.
// Sources pass into a node when its create succeeds, and Held keeps the node; after a refused
// create the test still ends the sources itself. Tests that cover several merge routes choose the
// route before they create the node and build fresh sources for each pass. The fixture's recorder
// must stay empty through the good cases, while expected errors go to a local recorder.
class PixelBinaryRLE : public RstStatusTest {};

using Triples = std::vector<std::array<int32_t, 3>>;

// A valued-run line; the terminator (0, -1, -1) unless left out.
Bytes valued_line(const Triples& triples, bool terminated = true) {
  // An empty triple list still gives 12 bytes, the terminator alone, which is how the cases write
  // an empty labelled line.
  std::vector<int32_t> v;
  for (const auto& t : triples) v.insert(v.end(), t.begin(), t.end());
  if (terminated) v.insert(v.end(), {0, -1, -1});
  Bytes b(v.size() * 4);
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

// With no line size given, the line has room for one triple per pixel and the terminator: width 20
// gives 12 * 21 = 252 bytes. Only a negative size selects this default, so a test can pass a
// tighter one to force a cut.
RstRead* labels_source(int32_t width, std::vector<Bytes> lines, int line_size = -1) {
  int32_t height = int32_t(lines.size());
  return new LineSource(image_header(width, height, 32, 1, nullptr, RstDataForm::rle_n), std::move(lines),
                        line_size >= 0 ? line_size : 12 * (width + 1));
}

// Runs are pairs of first and last pixel, both inclusive. The expected runs are kept without a
// terminator; run_line adds it when the test compares.
struct MergeCase {
  const char* name;
  int32_t width;
  Bytes a, b;
  Pairs out;
};

// An output run goes from the larger first to the smaller last: {2, 9} against {0, 3} gives {2,
// 3}, and against {6, 12} gives {6, 9}. Touching input runs come out as one run, and a run past
// the width is cut at the last pixel, so {12, 40} at width 20 ends at 19.
TEST_F(PixelBinaryRLE, AndMerge) {
  const MergeCase cases[] = {
      {"overlaps", 20, run_line({{2, 9}}), run_line({{0, 3}, {6, 12}}), {{2, 3}, {6, 9}}},
      {"empty A", 20, run_line({}), run_line({{0, 5}}), {}},
      {"empty B", 20, run_line({{0, 19}}), run_line({}), {}},
      {"disjoint", 20, run_line({{0, 3}, {10, 12}}), run_line({{5, 8}, {14, 19}}), {}},
      {"equal ends", 20, run_line({{1, 5}, {8, 9}}), run_line({{3, 5}, {7, 9}}), {{3, 5}, {8, 9}}},
      // Malformed lines give what their clean form gives.
      {"no terminator", 20, run_line({{2, 9}}, false), run_line({{0, 3}, {6, 12}}, false), {{2, 3}, {6, 9}}},
      {"run past the width", 20, run_line({{12, 40}}), run_line({{0, 19}}), {{12, 19}}},
      {"negative first", 20, run_line({{-4, 1}}), run_line({{0, 19}}), {{0, 1}}},
      {"reversed run", 20, run_line({{5, 2}}), run_line({{0, 19}}), {}},
      {"touching runs", 20, run_line({{0, 3}, {4, 6}}), run_line({{0, 19}}), {{0, 6}}},
      {"overlapping runs", 20, run_line({{0, 5}, {3, 8}}), run_line({{4, 6}}), {{4, 6}}},
      {"half a pair", 20, Bytes{1, 0, 0, 0}, run_line({{0, 19}}), {}},
      {"empty B, A out of order", 20, run_line({{10, 12}, {2, 3}}), run_line({}), {}},
      {"empty A, B past the width", 20, run_line({}), run_line({{5, 40}}), {}},
  };
  for (bool scalar : {false, true}) {
    // The optional lets one loop body serve both routes: the guard exists only in the scalar pass
    // and is gone before the next pass starts.
    std::optional<ScalarRunRoute> route;
    if (scalar) route.emplace();
    for (const MergeCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (scalar ? " (scalar)" : ""));
      Held<> node(RstPixelAndSameSizeRLE1::create({rle_source(c.width, {c.a}), rle_source(c.width, {c.b})}));
      ASSERT_NE(node, nullptr);
      // Whole lines are compared, so a missing terminator, an extra run or an extra line fails as
      // well as a wrong pixel.
      EXPECT_EQ(pull(node.get()), std::vector<Bytes>{run_line(c.out)});
    }
  }
  // Malformed lines are repaired silently: none of the cases above may leave an error report.
  EXPECT_TRUE(status.errors().empty());
}

// Runs join when the next first is at most one past the current last: {0, 3} and {4, 6} give {0,
// 6}. The chain case needs this across both inputs in turn, 0-2, 3-5, 6-8 and 9, to reach {0, 9}.
// A run that lies behind an earlier one is dropped, not sorted in: {10, 12}, {2, 3} gives {10,
// 12}. The cases with one empty input check that copying the other line repairs it too.
TEST_F(PixelBinaryRLE, OrMerge) {
  const MergeCase cases[] = {
      {"touching runs join", 20, run_line({{0, 3}}), run_line({{4, 6}}), {{0, 6}}},
      {"one run spans two", 20, run_line({{0, 3}, {10, 12}}), run_line({{2, 11}}), {{0, 12}}},
      {"empty B copies A", 20, run_line({{1, 2}, {5, 6}}), run_line({}), {{1, 2}, {5, 6}}},
      {"empty A copies B", 20, run_line({}), run_line({{1, 2}, {5, 6}}), {{1, 2}, {5, 6}}},
      {"both empty", 20, run_line({}), run_line({}), {}},
      {"interleaved", 20, run_line({{0, 1}, {8, 9}}), run_line({{4, 5}, {12, 19}}), {{0, 1}, {4, 5}, {8, 9}, {12, 19}}},
      {"chain through both", 20, run_line({{0, 2}, {6, 8}}), run_line({{3, 5}, {9, 9}}), {{0, 9}}},
      {"no terminator", 20, run_line({{0, 3}}, false), run_line({{4, 6}}, false), {{0, 6}}},
      {"run past the width", 20, run_line({{12, 40}}), run_line({}), {{12, 19}}},
      {"negative and reversed", 20, run_line({{-4, 1}}), run_line({{5, 2}}), {{0, 1}}},
      {"touching runs in A", 20, run_line({{0, 3}, {4, 6}}), run_line({{10, 11}}), {{0, 6}, {10, 11}}},
      {"out of order", 20, run_line({{10, 12}, {2, 3}}), run_line({}), {{10, 12}}},
      {"empty A, touching runs in B", 20, run_line({}), run_line({{0, 3}, {4, 6}}), {{0, 6}}},
      {"empty A, B past the width", 20, run_line({}), run_line({{5, 40}}), {{5, 19}}},
  };
  for (bool scalar : {false, true}) {
    std::optional<ScalarRunRoute> route;
    if (scalar) route.emplace();
    for (const MergeCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (scalar ? " (scalar)" : ""));
      Held<> node(RstPixelOrSameSizeRLE1::create({rle_source(c.width, {c.a}), rle_source(c.width, {c.b})}));
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(pull(node.get()), std::vector<Bytes>{run_line(c.out)});
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

// The painted AND and OR of two images of run lines, line by line.
void painted_and_or(const std::vector<Bytes>& a, const std::vector<Bytes>& b, int32_t width,
                    std::vector<Bytes>& and_out, std::vector<Bytes>& or_out) {
  // Both images must have the same number of lines, as A's count drives the loop. Results are
  // appended, so callers pass empty vectors.
  for (size_t y = 0; y < a.size(); ++y) {
    // pand and por start as copies of pa only to get its size; the loop below overwrites each
    // pixel.
    std::vector<bool> pa = painted_runs(a[y], width), pb = painted_runs(b[y], width), pand(pa), por(pa);
    for (size_t x = 0; x < pa.size(); ++x) {
      pand[x] = pa[x] && pb[x];
      por[x] = pa[x] || pb[x];
    }
    // Turning pixels back into runs gives sorted runs with a gap between them, the form the nodes
    // must produce even from touching or overlapping input.
    and_out.push_back(runs_of_pixels(pand));
    or_out.push_back(runs_of_pixels(por));
  }
}

// The AND and OR nodes over the two images give the painted results.
void expect_and_or(int32_t width, const std::vector<Bytes>& a, const std::vector<Bytes>& b,
                   const std::vector<Bytes>& and_out, const std::vector<Bytes>& or_out) {
  // Each node gets its own pair of sources, because it owns them and reads them to the end.
  Held<> and_node(RstPixelAndSameSizeRLE1::create({rle_source(width, a), rle_source(width, b)}));
  Held<> or_node(RstPixelOrSameSizeRLE1::create({rle_source(width, a), rle_source(width, b)}));
  ASSERT_NE(and_node, nullptr);
  ASSERT_NE(or_node, nullptr);
  EXPECT_EQ(pull(and_node.get()), and_out);
  EXPECT_EQ(pull(or_node.get()), or_out);
}

// Random lines, mostly clean, some with one fault each (the clean merges
// check the runs they use and hand unclean lines to the walks): the merges
// equal the painted AND and OR of the lines.
TEST_F(PixelBinaryRLE, RandomLinesEqualThePaintedOperation) {
  // The fixed seed makes a failing trial number repeatable.
  std::mt19937 rng(127);
  auto random_line = [&](int32_t width) { return random_run_line(rng, width); };
  for (int trial = 0; trial < 400; ++trial) {
    // Widths run from 1 to 150, so lines too short for a block are covered as well as longer ones.
    int32_t width = 1 + int32_t(rng() % 150);
    std::vector<Bytes> a, b;
    for (int y = 0; y < 6; ++y) {
      // About one line in eight is empty on either side, so the paths that copy or skip a whole
      // line are met often.
      a.push_back(rng() % 8 == 0 ? run_line({}) : random_line(width));
      b.push_back(rng() % 8 == 0 ? run_line({}) : random_line(width));
    }
    std::vector<Bytes> and_out, or_out;
    painted_and_or(a, b, width, and_out, or_out);
    for (bool scalar : {false, true}) {
      std::optional<ScalarRunRoute> route;
      if (scalar) route.emplace();
      SCOPED_TRACE("trial " + std::to_string(trial) + " width " + std::to_string(width) + (scalar ? " (scalar)" : ""));
      expect_and_or(width, a, b, and_out, or_out);
    }
    // A failed ASSERT in expect_and_or leaves only that helper, so the loop has to look for the
    // failure itself. Stopping here keeps the log to the first bad trial.
    if (HasFailure()) break;
  }
  EXPECT_TRUE(status.errors().empty());
}

// Lines of many blocks, clean or with one fault anywhere in them (the first
// run, the last, a block edge), on the wide and four-pair block merges and
// the scalar route: the merges equal the painted AND and OR. The block
// merges check both lines whole before merging, so a fault past the end of
// the other line must still give the painted result.
TEST_F(PixelBinaryRLE, LongLinesEqualThePaintedOperationOnEveryRoute) {
  std::mt19937 rng(1127);
  auto random_line = [&](int32_t width) {
    // The values are flat, first and last in turn, so an even index is a run's first pixel and an
    // odd one its last.
    std::vector<int32_t> v = random_run_values(rng, width, 1 + int32_t(rng() % 12));
    if (!v.empty() && rng() % 2 == 0) {
      // One time in three the changed value belongs to the last run, where a check that stops
      // early would miss it; otherwise it is picked from the whole line.
      const size_t k = rng() % 3 == 0 ? v.size() - 1 - rng() % 2 : rng() % v.size();
      // The choices are a negative value, the first pixel past the line, one further out, a copy
      // of the value before, and a shift by 9 that can reverse the run: {20, 23} becomes {29, 23}
      // at an even index and {20, 14} at an odd one. Copying the value before overlaps two runs at
      // an even index, but at an odd one only makes a clean one-pixel run.
      const int32_t faults[] = {-3, width, width + 7, k > 0 ? v[k - 1] : -1, v[k] + (k % 2 ? -9 : 9)};
      v[k] = faults[rng() % 5];
    }
    Pairs pairs;
    for (size_t k = 0; k + 1 < v.size(); k += 2) pairs.emplace_back(v[k], v[k + 1]);
    return run_line(pairs);
  };
  enum class Route { wide, four_pairs, scalar };
  for (int trial = 0; trial < 120; ++trial) {
    const int32_t width = 40 + int32_t(rng() % 900);
    std::vector<Bytes> a, b, and_out, or_out;
    for (int y = 0; y < 8; ++y) {
      a.push_back(random_line(width));
      b.push_back(y == 3 ? run_line({}) : random_line(width));
    }
    painted_and_or(a, b, width, and_out, or_out);
    for (Route r : {Route::wide, Route::four_pairs, Route::scalar}) {
      // Without block support only the scalar route is run.
      if (r != Route::scalar && !rst_run_blocks_available()) continue;
      // Set before the nodes are created and on every pass that runs, so the choice of one pass
      // does not carry into the next.
      rst_run_blocks_turn_off_wide(r == Route::four_pairs);
      std::optional<ScalarRunRoute> scalar;
      if (r == Route::scalar) scalar.emplace();
      SCOPED_TRACE("trial " + std::to_string(trial) + " route " + std::to_string(int(r)));
      expect_and_or(width, a, b, and_out, or_out);
    }
    // The switch is a plain call with no guard object, so it is put back by hand for the tests
    // that follow. A failed ASSERT in expect_and_or does not skip this line.
    rst_run_blocks_turn_off_wide(false);
    if (HasFailure()) break;
  }
  EXPECT_TRUE(status.errors().empty());
}

// A run of B that crosses a label edge is split there: {8, 12} over label 5 up to 9 and label 6
// from 10 gives {5, 8, 9} and {6, 10, 12}. Touching runs of B under one label come out as one
// triple. Where labels overlap the earlier one keeps its pixels, so {6, 5, 19} after {5, 0, 9}
// starts at 10.
TEST_F(PixelBinaryRLE, LabelledAnd) {
  struct Case {
    const char* name;
    int32_t width;
    Bytes a, b;
    Triples out;
  } cases[] = {
      {"two labels", 20, valued_line({{5, 0, 9}, {6, 10, 19}}), run_line({{8, 12}}), {{5, 8, 9}, {6, 10, 12}}},
      {"empty A", 20, valued_line({}), run_line({{0, 19}}), {}},
      {"empty B", 20, valued_line({{5, 0, 9}}), run_line({}), {}},
      {"one label, two runs", 20, valued_line({{7, 0, 19}}), run_line({{1, 2}, {5, 6}}), {{7, 1, 2}, {7, 5, 6}}},
      {"touching runs of B", 20, valued_line({{7, 0, 9}}), run_line({{0, 3}, {4, 6}}), {{7, 0, 6}}},
      {"run past the width", 20, valued_line({{7, 12, 40}}), run_line({{0, 19}}), {{7, 12, 19}}},
      {"negative first", 20, valued_line({{7, -4, 1}}), run_line({{0, 19}}), {{7, 0, 1}}},
      {"reversed run", 20, valued_line({{7, 5, 2}}), run_line({{0, 19}}), {}},
      {"no terminators",
       20,
       valued_line({{5, 0, 9}, {6, 10, 19}}, false),
       run_line({{8, 12}}, false),
       {{5, 8, 9}, {6, 10, 12}}},
      {"overlapping labels", 20, valued_line({{5, 0, 9}, {6, 5, 19}}), run_line({{0, 19}}), {{5, 0, 9}, {6, 10, 19}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The order of the inputs matters here: the labels come first and the one-bit mask second.
    Held<> node(RstPixelAndSameSizeRLEN32_RLE1::create({labels_source(c.width, {c.a}), rle_source(c.width, {c.b})}));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(pull(node.get()), std::vector<Bytes>{valued_line(c.out)});
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(PixelBinaryRLE, OutputStaysInsideTheLine) {
  // A's line of 24 bytes holds two runs and the terminator; B's has more.
  Bytes many = run_line({{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}});
  // A pair takes 8 bytes, so 24 bytes are two runs and the terminator, while B's five runs need
  // 48. The output line has A's size, and a caller's buffer of that size must not be overrun.
  Held<> or_node(RstPixelOrSameSizeRLE1::create({rle_source(9, {run_line({})}, 24), rle_source(9, {many}, 48)}));
  ASSERT_NE(or_node, nullptr);
  EXPECT_EQ(or_node->line_size(), 24);
  // The OR has five runs; the first two are kept and the terminator still fits.
  EXPECT_EQ(pull(or_node.get()), std::vector<Bytes>{run_line({{0, 0}, {2, 2}})});
  Held<> and_node(
      RstPixelAndSameSizeRLE1::create({rle_source(9, {run_line({{0, 8}})}, 24), rle_source(9, {many}, 48)}));
  EXPECT_EQ(pull(and_node.get()), std::vector<Bytes>{run_line({{0, 0}, {2, 2}})});
  // Labelled: a line of 36 bytes holds two triples.
  Held<> labels(RstPixelAndSameSizeRLEN32_RLE1::create(
      {labels_source(9, {valued_line({{1, 0, 8}})}, 36), rle_source(9, {many})}));
  // A triple takes 12 bytes, so the third slot of the 36 goes to the terminator and the other
  // three matches are cut.
  EXPECT_EQ(pull(labels.get()), std::vector<Bytes>{valued_line({{1, 0, 0}, {1, 2, 2}})});
  // A full line without terminator whose runs outnumber the output line.
  Held<> claim(RstPixelOrSameSizeRLE1::create(
      {rle_source(9, {run_line({{1, 1}, {3, 3}}, false)}, 16), rle_source(9, {run_line({})})}));
  // Both of A's runs fill its 16 bytes because it has no terminator. The output always writes one,
  // which leaves room for a single run.
  EXPECT_EQ(pull(claim.get()), std::vector<Bytes>{run_line({{1, 1}})});
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(PixelBinaryRLE, ProtocolAndDispatch) {
  // The typed pointers are kept to read the sources' counters later. The node owns both sources
  // once it is created, so they are valid only while it lives.
  auto* a = static_cast<LineSource*>(rle_source(10, {run_line({{0, 9}}), run_line({{2, 3}}), run_line({})}));
  auto* b = static_cast<LineSource*>(rle_source(10, {run_line({{1, 1}}), run_line({{3, 8}}), run_line({{0, 9}})}));
  Held<> node(RstPixelAnd::create({a, b}, 0, 0));
  ASSERT_NE(dynamic_cast<RstPixelAndSameSizeRLE1*>(node.get()), nullptr);
  RstHeader h(node.get());
  EXPECT_EQ(h.data_form, RstDataForm::rle);
  EXPECT_EQ(node->line_size(), rst_rle_line_bound(10));
  // A skip has to move both inputs by the same count, or line y of A would be merged with another
  // line of B.
  EXPECT_EQ(node->skip(1), 1);
  EXPECT_EQ(a->last_skip, 1);
  EXPECT_EQ(b->last_skip, 1);
  // Two lines are left after the skip: {2, 3} with {3, 8} gives {3, 3}, and the empty line with
  // {0, 9} gives nothing.
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{run_line({{3, 3}}), run_line({})}));
  node->reset();
  EXPECT_EQ(a->resets, 1);
  EXPECT_EQ(b->resets, 1);
  // After the reset the first line comes again, {0, 9} with {1, 1}, which shows that both inputs
  // went back to their start.
  EXPECT_EQ(first_line(node.get()), run_line({{1, 1}}));

  // Or goes to the run-line OR; paste of a covering B gives B itself.
  Held<> or_node(
      RstPixelOr::create({rle_source(10, {run_line({{0, 1}})}), rle_source(10, {run_line({{2, 3}})})}, 0, 0));
  EXPECT_NE(dynamic_cast<RstPixelOrSameSizeRLE1*>(or_node.get()), nullptr);
  EXPECT_EQ(first_line(or_node.get()), run_line({{0, 3}}));
  RstRead* pasted = rle_source(10, {run_line({{2, 3}})});
  Held<> paste(RstPaste::create({rle_source(10, {run_line({{0, 1}})}), pasted}, 0, 0));
  // The pointer itself is compared: no node is put around B.
  EXPECT_EQ(paste.get(), pasted);
  EXPECT_TRUE(status.errors().empty());

  // Sources are made by functions, so each case builds its own just before the create. In these
  // cases a missing input reports -2, and a wrong width, form or offset reports -3.
  struct Refusal {
    const char* name;
    std::function<RstRead*()> a, b;
    std::function<RstRead*(RstRead*, RstRead*)> make;
    RstReport report;
  } refusals[] = {
      {"AND of other widths",
       [] { return rle_source(10, {run_line({})}); },
       [] { return rle_source(11, {run_line({})}); },
       [](RstRead* x, RstRead* y) {
         return RstPixelAndSameSizeRLE1::create({x, y});
       },
       {-3, "RstPixelAndSameSizeRLE1::create()"}},
      {"OR of raw lines",
       [] { return new LineSource(image_header(8, 1, 1, 1), {Bytes(1)}); },
       [] { return new LineSource(image_header(8, 1, 1, 1), {Bytes(1)}); },
       [](RstRead* x, RstRead* y) {
         return RstPixelOrSameSizeRLE1::create({x, y});
       },
       {-3, "RstPixelOrSameSizeRLE1::create()"}},
      {"OR with a missing entry",
       [] { return rle_source(10, {run_line({})}); },
       [] { return nullptr; },
       [](RstRead* x, RstRead*) {
         return RstPixelOrSameSizeRLE1::create({x, nullptr});
       },
       {-2, "RstPixelOrSameSizeRLE1::create()"}},
      {"labelled AND of two run lines",
       [] { return rle_source(10, {run_line({})}); },
       [] { return rle_source(10, {run_line({})}); },
       [](RstRead* x, RstRead* y) {
         return RstPixelAndSameSizeRLEN32_RLE1::create({x, y});
       },
       {-3, "RstPixelAndSameSizeRLEN32_RLE1::create()"}},
      {"labelled AND of one entry",
       [] { return labels_source(10, {valued_line({})}); },
       [] { return nullptr; },
       [](RstRead* x, RstRead*) { return RstPixelAndSameSizeRLEN32_RLE1::create({x}); },
       {-2, "RstPixelAndSameSizeRLEN32_RLE1::create()"}},
      {"dispatcher at (8, 0)",
       [] {
         return rle_source(16, {run_line({{0, 15}})});
       },
       [] { return rle_source(8, {run_line({})}); },
       [](RstRead* x, RstRead* y) {
         // B would cover pixels 8 to 15 of A's 16, so the placement itself fits; with run lines
         // the call is still refused.
         return RstPixelAnd::create({x, y}, 8, 0);
       },
       {-3, "RstPixelAnd::create()"}},
      {"shifted variant",
       [] {
         return rle_source(16, {run_line({{0, 15}})});
       },
       [] { return rle_source(8, {run_line({})}); },
       [](RstRead* x, RstRead* y) {
         return RstPixelOr1xoffnon8::create({x, y}, 3, 0);
       },
       {-3, "RstPixelOr1xoffnon8::create()"}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    // A recorder for each case makes the first report belong to this create alone.
    RstStatusRecorder local;
    RstRead* x = r.a();
    RstRead* y = r.b();
    EXPECT_EQ(r.make(x, y), nullptr);
    ASSERT_FALSE(local.errors().empty());
    EXPECT_EQ(local.errors().front(), r.report);
    // A refused create leaves its inputs with the caller, so they are ended here; the cases with a
    // missing input have a null y.
    for (RstRead* input : {x, y})
      if (input) input->end();
  }
}

// Subtract of run lines: the run-line AND of A with B inverted, equal to the
// raw subtract of the painted pages.
TEST_F(PixelBinaryRLE, SubtractIsAndWithInvertedB) {
  // The widths are 38, 39 and 40, so the last byte is partly used in two rounds and full in the
  // third. Whole bytes are compared, hence the cleaned padding.
  for (uint32_t seed : {1u, 2u, 3u}) {
    Image a = clean_pad(random_image(37 + int32_t(seed), 9, 1, 1, seed));
    Image b = clean_pad(random_image(37 + int32_t(seed), 9, 1, 1, seed + 10));
    Held<> node(RstPixelSubSameSize::create({rle_source_of(a), rle_source_of(b)}));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RstHeader(node.get()).data_form, RstDataForm::rle);
    EXPECT_NE(dynamic_cast<RstPixelAndSameSizeRLE1*>(node.get()), nullptr);
    // The node is released because image_of_runs takes it over; runs is then the reference for the
    // other ways to subtract.
    Image runs = image_of_runs(node.release());
    Held<> raw(RstPixelSubSameSize::create({source_of(a), source_of(b)}));
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(runs.lines, image_of(raw.get()).lines);
    EXPECT_EQ(runs.lines, reference_op(a, b, 0, 0, PixelOp::sub).lines);
    // The same through the dispatcher and the command.
    Held<> by_sub(RstPixelSub::create({rle_source_of(a), rle_source_of(b)}, 0, 0));
    EXPECT_EQ(image_of_runs(by_sub.release()).lines, runs.lines);
    Held<> command(by_command(rle_source_of(a), rle_source_of(b), PixelOp::sub, 0, 0));
    EXPECT_EQ(image_of_runs(command.release()).lines, runs.lines);
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(PixelBinaryRLE, AllocationFailures) {
  std::vector<Bytes> a{run_line({{0, 3}, {9, 20}}), run_line({})}, b{run_line({{2, 10}}), run_line({{0, 20}})};
  // The places that may report the failure. The last one is reached only by the subtract, which
  // inverts B first.
  const std::vector<std::string> wheres{"RstPixelBinaryOperation::initiate()", "rst_create_end()",
                                        "RstPixelNotRLE::initiate()"};
  struct Case {
    const char* name;
    std::function<RstRead*(RstRead*, RstRead*)> make;
    std::vector<Bytes> out;
  } cases[] = {
      {"AND",
       [](RstRead* x, RstRead* y) {
         // {0, 3} and {9, 20} against {2, 10} leave {2, 3} and {9, 10}.
         return RstPixelAnd::create({x, y}, 0, 0);
       },
       {run_line({{2, 3}, {9, 10}}), run_line({})}},
      {"OR",
       [](RstRead* x, RstRead* y) {
         return RstPixelOr::create({x, y}, 0, 0);
       },
       {run_line({{0, 20}}), run_line({{0, 20}})}},
      {"subtract",
       [](RstRead* x, RstRead* y) {
         // B's {2, 10} inverted at width 21 is {0, 1} and {11, 20}, and both lie wholly inside A's
         // runs.
         return RstPixelSubSameSize::create({x, y});
       },
       {run_line({{0, 1}, {11, 20}}), run_line({})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fails the first allocation, then the second, and so on, until a create finishes without
    // reaching the nth one. The limit of 64 stops a loop that would not end.
    for (int64_t n = 1;; ++n) {
      ASSERT_LT(n, 64) << "the create never stopped allocating";
      RstStatusRecorder local;
      // The sources are made outside the failing call, so their own allocations are not counted.
      RstRead* x = rle_source(21, a);
      RstRead* y = rle_source(21, b);
      RstRead* node = nullptr;
      bool reached = pk::test::fail_allocation(n, [&] { node = c.make(x, y); });
      if (!node) {
        ASSERT_FALSE(local.errors().empty());
        EXPECT_EQ(local.errors().front().code, -1);
        EXPECT_THAT(wheres, ::testing::Contains(local.errors().front().where));
        // Both inputs are the caller's and read from their start.
        EXPECT_EQ(first_line(x), a[0]);
        EXPECT_EQ(first_line(y), b[0]);
        x->end();
        y->end();
        continue;
      }
      Held<> held(node);
      // A node can also come back when an allocation failed on the way; it must then still give
      // the full result, and the loop goes on to the next n.
      EXPECT_EQ(pull(node), c.out);
      if (!reached) break;
    }
  }
}

// The same walk over the allocations for the labelled node, which is created directly and inverts
// nothing, so only two places can report.
TEST_F(PixelBinaryRLE, LabelledAndAllocationFailures) {
  std::vector<Bytes> labels{valued_line({{5, 0, 9}, {6, 10, 19}}), valued_line({})};
  std::vector<Bytes> mask{run_line({{8, 12}}), run_line({{0, 19}})};
  const std::vector<std::string> wheres{"RstPixelBinaryOperation::initiate()", "rst_create_end()"};
  for (int64_t n = 1;; ++n) {
    ASSERT_LT(n, 64) << "the create never stopped allocating";
    RstStatusRecorder local;
    RstRead* x = labels_source(20, labels);
    RstRead* y = rle_source(20, mask);
    RstRead* node = nullptr;
    bool reached = pk::test::fail_allocation(n, [&] { node = RstPixelAndSameSizeRLEN32_RLE1::create({x, y}); });
    if (!node) {
      ASSERT_FALSE(local.errors().empty());
      EXPECT_EQ(local.errors().front().code, -1);
      EXPECT_THAT(wheres, ::testing::Contains(local.errors().front().where));
      EXPECT_EQ(first_line(x), labels[0]);
      EXPECT_EQ(first_line(y), mask[0]);
      x->end();
      y->end();
      continue;
    }
    Held<> held(node);
    EXPECT_EQ(pull(node), (std::vector<Bytes>{valued_line({{5, 8, 9}, {6, 10, 12}}), valued_line({})}));
    if (!reached) break;
  }
}

// The ITU charts as run lines: AND and OR of chart pairs, painted, equal
// Leptonica's pixAnd and pixOr and the raw same-size nodes.
class ChartMerge : public ::testing::TestWithParam<int> {};

TEST_P(ChartMerge, MatchesLeptonicaAndTheRawNodes) {
  // This fixture comes from TestWithParam and has no recorder of its own.
  RstStatusRecorder status;
  // Pairs each chart with the next one, and chart 8 with chart 1.
  int first = GetParam(), second = GetParam() % 8 + 1;
  Image a = read_netpbm(chart_file(first)), b = read_netpbm(chart_file(second));
  ASSERT_EQ(a.width, 1728);
  ASSERT_EQ(b.width, a.width);
  ASSERT_EQ(b.height, a.height);
  a = clean_pad(a);
  b = clean_pad(b);
  for (PixelOp op : {PixelOp::and_op, PixelOp::or_op}) {
    SCOPED_TRACE(op_name(op));
    Held<> runs(by_dispatcher({rle_source_of(a), rle_source_of(b)}, op, 0, 0));
    ASSERT_NE(runs, nullptr);
    // The node type is checked first, since equal pixels alone would not show that the run-line
    // merge did the work.
    EXPECT_TRUE(op == PixelOp::and_op ? dynamic_cast<RstPixelAndSameSizeRLE1*>(runs.get()) != nullptr
                                      : dynamic_cast<RstPixelOrSameSizeRLE1*>(runs.get()) != nullptr);
    Image painted = image_of_runs(runs.release());
    Held<> raw(by_dispatcher({source_of(a), source_of(b)}, op, 0, 0));
    ASSERT_NE(raw, nullptr);
    // A plain truth check, so that a mismatch does not print two whole pages.
    EXPECT_TRUE(painted.lines == image_of(raw.get()).lines) << "run lines and raw lines differ";
#ifdef PK_HAVE_LEPTONICA
    PIX* pa = pix_of(a);
    PIX* pb = pix_of(b);
    // With a null destination Leptonica makes a new image, which is destroyed below with the two
    // inputs.
    PIX* pd = op == PixelOp::and_op ? pixAnd(nullptr, pa, pb) : pixOr(nullptr, pa, pb);
    ASSERT_NE(pd, nullptr);
    EXPECT_TRUE(painted.lines == image_of_pix(pd).lines) << "Leptonica differs";
    pixDestroy(&pa);
    pixDestroy(&pb);
    pixDestroy(&pd);
#endif
  }
  EXPECT_TRUE(status.errors().empty());
}

// The end of the range is left out, so this runs charts 1 to 8.
INSTANTIATE_TEST_SUITE_P(Charts, ChartMerge, ::testing::Range(1, 9));

}  // namespace
