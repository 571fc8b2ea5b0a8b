// Width scaling of run lines: the three variants' mappings, mirroring, the
// OR rule against its pixel definition, malformed lines, the protocol,
// refusals and allocation failures.
#include <optional>
#include <random>
#include <utility>

#include "../line_source.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/scale/rst_scale_width_rle.h"
#include "../run_pixels.h"

namespace {

// Checks the OR, AND and NN ways of scaling the width of run lines, both against fixed tables and
// against models that work on single pixels. Runs are pairs of first and last column, both
// inclusive; run_line turns them into the bytes a source delivers and a scaler should return.
// Random tests build a line, compute the expected runs from its pixels, and compare them with the
// first line of the scaled node. Where a ScalarRunRoute is used, the same data goes through once
// without it and once with it, and the results must agree with the same model.
class ScaleWidthRLE : public RstStatusTest {};

enum Variant { OR, AND, NN };
const char* const kNames[] = {"OR", "AND", "NN"};

RstRead* scale(Variant v, RstRead* source, int32_t width) {
  switch (v) {
    case OR: return RstScaleWidthRLEOR::create(source, width);
    case AND: return RstScaleWidthRLEAND::create(source, width);
    default: return RstScaleWidthRLENN::create(source, width);
  }
}

// Halving (1,3) shows the three rules apart. OR keeps each output column that a set pixel falls
// in, giving (0,1). AND keeps the well-covered part, (0,0). NN keeps output j when source pixel 2j
// is set, so pixel 2 gives (1,1), and a run such as (7,7) with no even pixel vanishes. For
// mirrored lines the order of the runs turns round too: in width 10, (2,4) becomes (5,7) and
// follows (2,2), which came from (7,7).
TEST_F(ScaleWidthRLE, MapsRuns) {
  struct Case {
    const char* name;
    int32_t from, to;
    Pairs in;
    Pairs out[3];  // OR, AND, NN
  } cases[] = {
      {"doubling", 8, 16, {{1, 3}, {6, 6}}, {{{2, 7}, {12, 13}}, {{2, 7}, {12, 13}}, {{2, 7}, {12, 13}}}},
      {"halving", 8, 4, {{1, 3}, {6, 6}}, {{{0, 1}, {3, 3}}, {{0, 0}}, {{1, 1}, {3, 3}}}},
      {"12 to 6", 12, 6, {{0, 4}, {7, 7}, {10, 11}}, {{{0, 3}, {5, 5}}, {{0, 1}}, {{0, 2}, {5, 5}}}},
      // OR is monotone: a wider source never loses an output pixel.
      {"OR joins through a gap", 12, 6, {{0, 2}, {5, 9}}, {{{0, 4}}, {{0, 0}, {2, 3}}, {{0, 1}, {3, 4}}}},
      {"mirrored at the same width", 10, -10, {{2, 4}, {7, 7}}, {{{2, 2}, {5, 7}}, {{2, 2}, {5, 7}}, {{2, 2}, {5, 7}}}},
      {"mirrored halving", 8, -4, {{0, 1}}, {{{3, 3}}, {}, {{3, 3}}}},
      {"no runs", 9, 3, {}, {{}, {}, {}}},
      {"no runs enlarged", 3, 9, {}, {{}, {}, {}}},
      {"whole line", 7, 3, {{0, 6}}, {{{0, 2}}, {{0, 1}}, {{0, 2}}}},
      {"tripling", 3, 9, {{1, 1}}, {{{3, 5}}, {{3, 5}}, {{3, 5}}}},
  };
  for (const Case& c : cases) {
    for (Variant v : {OR, AND, NN}) {
      SCOPED_TRACE(std::string(c.name) + " " + kNames[v]);
      Held<> node(scale(v, rle_source(c.from, {run_line(c.in)}), c.to));
      ASSERT_NE(node, nullptr);
      RstHeader h(node.get());
      EXPECT_EQ(h.width, c.to < 0 ? -c.to : c.to);
      EXPECT_EQ(h.data_form, RstDataForm::rle);
      EXPECT_EQ(pull(node.get()), std::vector<Bytes>{run_line(c.out[v])});
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

// Output column j is set exactly when a set source column x has
// floor(x k / 4096) = j.
TEST_F(ScaleWidthRLE, OrSetsEveryColumnHit) {
  // The fixed seed makes the trials repeat from run to run, so the widths named in a failure can
  // be reproduced.
  std::mt19937 rng(32);
  for (int trial = 0; trial < 200; ++trial) {
    int32_t from = 2 + int32_t(rng() % 60), to = 1 + int32_t(rng() % uint32_t(from));
    // An equal width returns the source itself and would not exercise the mapping.
    if (to == from) continue;
    std::vector<bool> pixels(static_cast<size_t>(from));
    Pairs runs;
    for (int32_t x = 0; x < from; ++x) pixels[size_t(x)] = rng() % 3 == 0;
    for (int32_t x = 0; x < from;) {
      if (!pixels[size_t(x)]) {
        ++x;
        continue;
      }
      // Gathers a maximal run: x stops one past the last set pixel, hence x - 1 as the inclusive
      // end.
      int32_t s = x;
      while (x < from && pixels[size_t(x)]) ++x;
      runs.push_back({s, x - 1});
    }
    // The scale factor has 12 fraction bits and is rounded down, so the last source column maps
    // below `to` and the index into `want` stays in range. For 7 -> 3, k is 12288 / 7 = 1755, and
    // column 6 lands in 10530 >> 12 = 2.
    int64_t k = (int64_t(to) << 12) / from;
    std::vector<bool> want(static_cast<size_t>(to));
    for (int32_t x = 0; x < from; ++x)
      if (pixels[size_t(x)]) want[size_t((x * k) >> 12)] = true;
    Pairs expected;
    for (int32_t j = 0; j < to;) {
      if (!want[size_t(j)]) {
        ++j;
        continue;
      }
      int32_t s = j;
      while (j < to && want[size_t(j)]) ++j;
      expected.push_back({s, j - 1});
    }
    SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
    Held<> node(RstScaleWidthRLEOR::create(rle_source(from, {run_line(runs)}), to));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(first_line(node.get()), run_line(expected));
  }
}

// The OR and AND reductions from source width `from` to `to` of clean
// (first, last) values: OR by its pixel definition, AND as each run's
// well-covered span painted, with spans that touch joined.
std::pair<Pairs, Pairs> reduced_spans(const std::vector<int32_t>& values, int32_t from, int32_t to) {
  // Reads painted pixels back as runs. Going through pixels is what joins spans that touch or
  // overlap, since they leave no gap between them.
  auto pairs_of = [](const std::vector<bool>& px) {
    const std::vector<int32_t> runs = run_values_of(px);
    Pairs pairs;
    for (size_t i = 0; i < runs.size(); i += 2) pairs.push_back({runs[i], runs[i + 1]});
    return pairs;
  };
  const int64_t k = (int64_t(to) << 12) / from;
  std::vector<bool> thin(static_cast<size_t>(to)), covered(static_cast<size_t>(to));
  for (size_t i = 0; i < values.size(); i += 2) {
    const int64_t s = values[i], e = values[i + 1];
    for (int64_t x = s; x <= e; ++x) thin[size_t((x * k) >> 12)] = true;
    // b is the exclusive end of the AND span. For 7 -> 3 with k = 1755, the run (0,6) ends at
    // 12285 >> 12 = 2, so its span is columns 0 and 1; the rounding of k costs it the last column.
    int64_t b = ((e + 1) * k) >> 12;
    // The span gives up one more column when the source column after the run starts and ends in
    // the same output column. Halving (1,3) gives b = 2, and 5 / 2 is also 2, so b drops to 1 and
    // column 0 alone is left. Halving (0,2) gives b = 1 while 4 / 2 is 2, so b stays.
    if (b > 0 && (((e + 2) * k) >> 12) == b) --b;
    for (int64_t j = (s * k) >> 12; j < b && j < to; ++j) covered[size_t(j)] = true;
  }
  return {pairs_of(thin), pairs_of(covered)};
}

// Wide clean lines reduced on both routes: OR against its pixel definition,
// AND against each run's well-covered span painted, with spans that touch
// joined. Dense lines leave the output line too little slack for the kernel
// to write into it.
TEST_F(ScaleWidthRLE, ReducedCleanLinesAreTheirPaintedSpans) {
  std::mt19937 rng(1271);
  for (bool scalar : {false, true}) {
    // The optional lets the route object exist in the second pass alone and last until that pass
    // ends.
    std::optional<ScalarRunRoute> route;
    if (scalar) route.emplace();
    for (int trial = 0; trial < 300; ++trial) {
      // The target is at least 1 and below the source width, so each trial is a true reduction.
      // With `from` at least 2 the modulus cannot be 0.
      const int32_t from = 2 + int32_t(rng() % 900), to = 1 + int32_t(rng() % uint32_t(from - 1));
      const std::vector<int32_t> values = random_run_values(rng, from, trial % 4 == 0 ? 30 : 3);
      Pairs runs;
      for (size_t i = 0; i < values.size(); i += 2) runs.push_back({values[i], values[i + 1]});
      const auto [thin, covered] = reduced_spans(values, from, to);
      SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to) + (scalar ? " (scalar)" : ""));
      for (Variant v : {OR, AND}) {
        Held<> node(scale(v, rle_source(from, {run_line(runs)}), to));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(first_line(node.get()), run_line(v == OR ? thin : covered)) << kNames[v];
      }
      // Stops after the first failing trial, since later ones would bury its widths in output.
      if (HasFailure()) return;
    }
  }
}

// Wide lines with one fault each (a value moved anywhere, inside or past
// the width, or two values swapped), in every place of a block, reduced on
// both routes as the clean runs of the pixels a decoder paints from them.
TEST_F(ScaleWidthRLE, ReducedUncleanLinesAreTheirPaintedPixelsReduced) {
  std::mt19937 rng(1272);
  for (bool scalar : {false, true}) {
    std::optional<ScalarRunRoute> route;
    if (scalar) route.emplace();
    for (int trial = 0; trial < 400; ++trial) {
      const int32_t from = 3 + int32_t(rng() % 700), to = 1 + int32_t(rng() % uint32_t(from - 1));
      std::vector<int32_t> values = random_run_values(rng, from, trial % 4 == 0 ? 30 : 4);
      // An empty line has no value to spoil, and the modulus below would be 0.
      if (values.size() < 2) continue;
      const size_t at = rng() % values.size();
      switch (trial % 4) {
        // Puts the value anywhere from -3 to from + 2, so it can fall just outside the line at
        // either end.
        case 0: values[at] = int32_t(rng() % uint32_t(from + 6)) - 3; break;
        // Moves the value up by a whole width in trials 1, 9, 17 and so on, and down by 1 to 3 in
        // trials 5, 13, 21 and so on.
        case 1: values[at] += trial % 8 == 1 ? from : -1 - int32_t(rng() % 3); break;
        case 2: std::swap(values[at], values[rng() % values.size()]); break;
        // Flipping the low bit of the index finds the other end of the same run, as with 4 and 5,
        // so the run shrinks to one pixel.
        default: values[at] = values[at ^ 1]; break;
      }
      Pairs runs;
      for (size_t i = 0; i < values.size(); i += 2) runs.push_back({values[i], values[i + 1]});
      // The expected result comes from painting the faulty values and reading clean runs back, so
      // a faulty line has to reduce exactly as its painted pixels would.
      const std::vector<bool> px = paint_run_values(values.data(), values.size(), from);
      const auto [thin, covered] = reduced_spans(run_values_of(px), from, to);
      SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to) + ", trial " + std::to_string(trial) +
                   (scalar ? " (scalar)" : ""));
      for (Variant v : {OR, AND}) {
        Held<> node(scale(v, rle_source(from, {run_line(runs)}), to));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(first_line(node.get()), run_line(v == OR ? thin : covered)) << kNames[v];
      }
      if (HasFailure()) return;
    }
  }
}

// The expected runs follow from cleaning the line before halving it. (16,400) is cut to (16,19),
// which OR maps to (8,9); (2,7) and (4,9) act as (2,9). A reversed run is dropped while the run
// after it still counts, and a run that starts before an earlier one is dropped as well. Three
// bytes are too few for a run and give an empty line. The expected output ends with a terminator
// even where the input has none.
TEST_F(ScaleWidthRLE, MalformedLinesGiveValidOutput) {
  struct Case {
    const char* name;
    Bytes in;
    int line_size;
    Pairs out[3];  // width 20 -> 10: OR, AND, NN
  } cases[] = {
      {"no terminator", run_line({{2, 5}}, false), -1, {{{1, 2}}, {{1, 1}}, {{1, 2}}}},
      {"past the width", run_line({{16, 400}}), -1, {{{8, 9}}, {{8, 8}}, {{8, 9}}}},
      {"wholly past the width", run_line({{25, 400}}), -1, {{}, {}, {}}},
      {"overlapping", run_line({{2, 7}, {4, 9}}), -1, {{{1, 4}}, {{1, 3}}, {{1, 4}}}},
      {"negative", run_line({{-9, 3}}), -1, {{{0, 1}}, {{0, 0}}, {{0, 1}}}},
      {"reversed", run_line({{9, 3}, {12, 13}}), -1, {{{6, 6}}, {}, {{6, 6}}}},
      {"out of order", run_line({{12, 13}, {2, 3}}), -1, {{{6, 6}}, {}, {{6, 6}}}},
      {"short count", Bytes{1, 2, 3}, -1, {{}, {}, {}}},
      // More runs than the line holds, without terminator, in a line of 24
      // bytes.
      {"crowded",
       run_line({{0, 0}, {4, 4}, {8, 8}}, false),
       24,
       {{{0, 0}, {2, 2}, {4, 4}}, {}, {{0, 0}, {2, 2}, {4, 4}}}},
  };
  for (bool scalar : {false, true}) {
    std::optional<ScalarRunRoute> route;
    if (scalar) route.emplace();
    for (const Case& c : cases) {
      for (Variant v : {OR, AND, NN}) {
        SCOPED_TRACE(std::string(c.name) + " " + kNames[v] + (scalar ? " (scalar)" : ""));
        Held<> node(scale(v, rle_source(20, {c.in}, c.line_size), 10));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(first_line(node.get()), run_line(c.out[v]));
      }
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ScaleWidthRLE, Protocol) {
  auto* src = rle_source(400, {run_line({{0, 9}}), run_line({{10, 19}}), run_line({})});
  // The counters belong to LineSource, so the typed pointer is kept to watch them while the node
  // reads from the same object.
  auto* lines = static_cast<LineSource*>(src);
  Held<> node(RstScaleWidthRLEOR::create(src, 800));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->line_size(), rst_rle_line_bound(800));
  EXPECT_EQ(node->skip(0), 0);
  EXPECT_EQ(lines->skips, 0);
  EXPECT_EQ(node->skip(1), 1);
  EXPECT_EQ(lines->last_skip, 1);
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{run_line({{20, 39}}), run_line({})}));
  node->reset();
  EXPECT_EQ(lines->resets, 1);
  EXPECT_EQ(first_line(node.get()), run_line({{0, 19}}));

  Held<> wide(RstScaleWidthRLENN::create(rle_source(800, {run_line({})}), 400));
  ASSERT_NE(wide, nullptr);
  // The bound is 8 bytes a run plus 8 for the terminator: width 400 holds at most 200 separate
  // runs, so 200 * 8 + 8 = 1608. An empty line is the terminator alone, 8 bytes.
  EXPECT_EQ(wide->line_size(), 1608);
  EXPECT_EQ(first_line(wide.get()).size(), 8u);
}

// In the last row the target is 2 and the source 500000, so the factor (2 << 12) / 500000 rounds
// down to 0 and every column would collapse into column 0. INT32_MIN has no positive int32_t
// counterpart, yet it must end in the same -3 as the other widths out of range.
TEST_F(ScaleWidthRLE, SameWidthAndRefusals) {
  for (Variant v : {OR, AND, NN}) {
    SCOPED_TRACE(kNames[v]);
    auto* raw = new LineSource(image_header(8, 1, 8, 1), {{1, 2, 3, 4, 5, 6, 7, 8}});
    EXPECT_EQ(scale(v, raw, 8), raw) << "the same width returns the source, whatever it holds";
    raw->end();
    std::string where = std::string("RstScaleWidthRLE") + kNames[v] + "::create()";
    struct Case {
      const char* name;
      RstHeader header;
      int32_t width;
      int32_t code;
    } cases[] = {
        {"width 0", image_header(8, 1, 1, 1, nullptr, RstDataForm::rle), 0, -2},
        {"8-bit raw", image_header(8, 1, 8, 1), 4, -3},
        {"1-bit raw", image_header(8, 1, 1, 1), 4, -3},
        {"source width 0", image_header(0, 1, 1, 1, nullptr, RstDataForm::rle), 4, -3},
        {"source 600,000 wide", image_header(600000, 1, 1, 1, nullptr, RstDataForm::rle), 4, -3},
        {"target of 2^19", image_header(8, 1, 1, 1, nullptr, RstDataForm::rle), 524288, -3},
        {"mirrored target of 2^19", image_header(8, 1, 1, 1, nullptr, RstDataForm::rle), -524288, -3},
        {"lowest width", image_header(8, 1, 1, 1, nullptr, RstDataForm::rle), INT32_MIN, -3},
        {"factor of 0", image_header(500000, 1, 1, 1, nullptr, RstDataForm::rle), 2, -3},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      RstStatusRecorder local;
      auto* s = new LineSource(c.header, {run_line({{1, 2}})}, 24);
      EXPECT_EQ(scale(v, s, c.width), nullptr);
      EXPECT_EQ(local.errors(), (std::vector<RstReport>{{c.code, where}}));
      Bytes line(24);
      // One run and the terminator make 16 bytes, which shows that the refusal consumed nothing.
      EXPECT_EQ(s->read(line.data()), 16) << "the caller's source reads from line 0";
      s->end();
    }
    RstStatusRecorder local;
    EXPECT_EQ(scale(v, nullptr, 4), nullptr);
    EXPECT_EQ(local.errors(), (std::vector<RstReport>{{-2, where}}));
  }
}

TEST_F(ScaleWidthRLE, AllocationFailures) {
  std::vector<Bytes> lines{run_line({{0, 3}, {9, 20}}), run_line({})};
  for (int32_t width : {7, -7}) {
    SCOPED_TRACE(width);
    // The mirrored line is not the plain result turned round, because the mirroring comes before
    // the scaling. In width 21, (0,3) and (9,20) become (0,11) and (17,20); with k = 1365 these
    // map to (0,3) and (5,6). Turning the plain result (0,0), (2,6) round would give (0,4) and
    // (6,6).
    Bytes first = width > 0 ? run_line({{0, 0}, {2, 6}}) : run_line({{0, 3}, {5, 6}});
    check_allocation_failures(
        [&] { return rle_source(21, lines); }, [width](RstRead* s) { return RstScaleWidthRLEOR::create(s, width); },
        {first, run_line({})},
        {"RstScaleWidthRLE::RstScaleWidthRLE()", "RstMirrorXRLE::initiate()", "rst_create_end()"});
  }
}

}  // namespace
