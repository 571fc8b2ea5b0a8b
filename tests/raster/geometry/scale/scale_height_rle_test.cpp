// Height scaling of run lines: which source lines each variant shows or
// combines, union and intersection, malformed lines, skip and reset,
// refusals and allocation failures.
#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "../line_source.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/runs/rst_rle_line_merge.h"
#include "raster/geometry/scale/rst_scale_height_rle.h"
#include "../run_pixels.h"

namespace {

// Checks the height scalers for run lines, which store a line as pairs of first and last column,
// both inclusive, closed by a terminator. When reducing, OR unites and AND intersects the source
// lines that fall to an output line, while NN shows the nearest one; when enlarging, all three
// repeat the nearest line. Expected lines come from hand-made tables or from bitmaps painted
// alongside the runs. Results are mostly compared byte for byte, so the runs must be sorted,
// joined and terminated as run_line() writes them. A source belongs to the node once create()
// succeeds and stays with the caller when it refuses.
class ScaleHeightRLE : public RstStatusTest {};

// The values index kNames and the per-variant tables in the tests below, so those must keep this
// order.
enum Variant { OR, AND, NN };
const char* const kNames[] = {"OR", "AND", "NN"};

RstRead* scale(Variant v, RstRead* source, int32_t height) {
  switch (v) {
    case OR: return RstScaleHeightRLEOR::create(source, height);
    case AND: return RstScaleHeightRLEAND::create(source, height);
    default: return RstScaleHeightRLENN::create(source, height);
  }
}

// Line i holds the run (i, 30): a union of lines a to b gives (a, 30), an
// intersection (b, 30), so the first column tells which lines were used.
LineSource* numbered(int32_t height) {
  std::vector<Bytes> lines;
  // Column 30 is the last of the 31, so the runs of all lines overlap there and an intersection is
  // not empty for up to 31 lines.
  for (int32_t i = 0; i < height; ++i) lines.push_back(run_line({{i, 30}}));
  return static_cast<LineSource*>(rle_source(31, std::move(lines)));
}

std::vector<int32_t> first_columns(RstRead* node) {
  std::vector<int32_t> out;
  for (const Bytes& line : pull(node)) {
    int32_t first = -1;
    // The bytes are copied out because a byte buffer need not be aligned for an int32_t; a line
    // too short to hold one shows up as -1.
    if (line.size() >= 4) std::memcpy(&first, line.data(), 4);
    out.push_back(first);
  }
  return out;
}

TEST_F(ScaleHeightRLE, ShowsOrCombinesLines) {
  struct Case {
    int32_t from, to;
    std::vector<int32_t> lines[3];  // OR: first line combined, AND: last, NN: the line
  } cases[] = {
      {3, 2, {{0, 2}, {1, 2}, {0, 2}}},
      {5, 2, {{0, 3}, {2, 4}, {1, 3}}},
      {7, 3, {{0, 2, 5}, {1, 4, 6}, {1, 3, 5}}},
      {4, 2, {{0, 2}, {1, 3}, {1, 3}}},
      {2, 5, {{0, 0, 0, 1, 1}, {0, 0, 0, 1, 1}, {0, 0, 0, 1, 1}}},
      {4, 7, {{0, 0, 1, 1, 2, 3, 3}, {0, 0, 1, 1, 2, 3, 3}, {0, 0, 1, 1, 2, 3, 3}}},
      {6, 1, {{0}, {5}, {3}}},
  };
  for (const Case& c : cases) {
    for (Variant v : {OR, AND, NN}) {
      SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + " " + kNames[v]);
      LineSource* src = numbered(c.from);
      Held<> node(scale(v, src, c.to));
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(RstHeader(node.get()).height, c.to);
      EXPECT_EQ(first_columns(node.get()), c.lines[v]);
      // While enlarging, a line shown several times must be repeated without another read of the
      // source.
      if (c.to > c.from) {
        EXPECT_EQ(src->reads, c.from) << "each source line read once";
      }
      Bytes line(size_t(node->line_size()));
      EXPECT_EQ(node->read(line.data()), 0) << "reads past the height give 0";
      node->reset();
      EXPECT_EQ(first_columns(node.get()), c.lines[v]) << "reset repeats";
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

// Ends are inclusive, so (0, 3) and (4, 6) leave no gap and must come out as the one run (0, 6),
// though they share no column and intersect to nothing. Two separate runs would paint the same
// pixels but fail the byte comparison.
TEST_F(ScaleHeightRLE, UnionAndIntersection) {
  struct Case {
    const char* name;
    Pairs a, b;
    Pairs or_, and_;
  } cases[] = {
      {"two lines", {{0, 3}, {8, 9}}, {{2, 5}, {9, 9}}, {{0, 5}, {8, 9}}, {{2, 3}, {9, 9}}},
      {"touching runs join", {{0, 3}}, {{4, 6}}, {{0, 6}}, {}},
      {"one line empty", {}, {{1, 2}, {5, 5}}, {{1, 2}, {5, 5}}, {}},
      {"same ends", {{1, 4}, {6, 9}}, {{2, 4}, {6, 7}}, {{1, 4}, {6, 9}}, {{2, 4}, {6, 7}}},
      {"one run over many", {{0, 12}}, {{1, 1}, {3, 4}, {11, 14}}, {{0, 14}}, {{1, 1}, {3, 4}, {11, 12}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Variant v : {OR, AND}) {
      // Reducing two lines to one puts both into the same group, so the single output line is the
      // plain union or intersection of a and b.
      Held<> node(scale(v, rle_source(16, {run_line(c.a), run_line(c.b)}), 1));
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(pull(node.get()), std::vector<Bytes>{run_line(v == OR ? c.or_ : c.and_)}) << kNames[v];
    }
  }
}

// The union of random clean lines is the painted union, cut to its first
// room runs when the output line is shorter.
TEST_F(ScaleHeightRLE, UnionOfRandomLinesIsThePaintedUnion) {
  std::mt19937 rng(41);
  // Paints into the bitmap it is given without clearing it. Both lines of a trial share one
  // bitmap, which therefore ends up holding their union.
  auto random_line = [&](int32_t width, std::vector<bool>& px) {
    Pairs pairs;
    // x is set to the run's last column before the step of at least 2 is added, so a gap of one
    // column or more is left and the runs of a line never touch or overlap.
    for (int32_t x = int32_t(rng() % 5); x < width; x += 2 + int32_t(rng() % 7)) {
      int32_t last = std::min(width - 1, x + int32_t(rng() % 6));
      pairs.emplace_back(x, last);
      for (int32_t c = x; c <= last; ++c) px[size_t(c)] = true;
      x = last;
    }
    return pairs;
  };
  for (int trial = 0; trial < 500; ++trial) {
    const int32_t width = 1 + int32_t(rng() % 120);
    std::vector<bool> px(size_t(width), false);
    // About one line in six is empty, which brings in unions with nothing on one side or on both.
    Pairs a = rng() % 6 ? random_line(width, px) : Pairs{}, b = rng() % 6 ? random_line(width, px) : Pairs{};
    Pairs expected;
    // The loop has no step of its own: a clear pixel advances x by one, and a set one lets the
    // inner loop run to the end of its run, at x - 1.
    for (int32_t x = 0; x < width;) {
      if (!px[size_t(x)]) {
        ++x;
        continue;
      }
      int32_t first = x;
      while (x < width && px[size_t(x)]) ++x;
      expected.emplace_back(first, x - 1);
    }
    // Counts runs, without the terminator. A line of this width has at most (width + 1) / 2
    // separate runs, so room equal to width cuts nothing; one trial in three takes 0 to 3 instead
    // and may lose runs at the end.
    const int32_t room = rng() % 3 ? width : int32_t(rng() % 4);
    if (int32_t(expected.size()) > room) expected.resize(size_t(room));
    // The filler makes bytes that were counted but never written differ from the expected line.
    // The buffer holds width runs and a terminator at 8 bytes each, more than a union can need.
    Bytes la = run_line(a), lb = run_line(b), out(size_t(8 * width + 16), 0xA5);
    RstRLELine ra(la.data(), int32_t(la.size())), rb(lb.data(), int32_t(lb.size())), ro(out.data(), 0);
    rst_rle_union(ra, rb, ro, room);
    // The union reports its length in byte_count, which started at 0. A cut line must still end
    // with a terminator, since run_line() writes one even for no runs.
    out.resize(size_t(ro.byte_count));
    ASSERT_EQ(out, run_line(expected)) << "trial " << trial << ", width " << width << ", room " << room;
  }
}

// Images of wide lines with many runs reduced to every smaller height: each
// OR output line is the painted union of the source lines it stands for.
// On both routes (block kernels and scalar merges).
TEST_F(ScaleHeightRLE, ReductionsAreThePaintedUnionAndIntersectionOfTheirLines) {
  std::mt19937 rng(127);
  for (int trial = 0; trial < 40; ++trial) {
    const int32_t width = 1 + int32_t(rng() % 400), height = 2 + int32_t(rng() % 12);
    std::vector<Bytes> lines;
    std::vector<std::vector<bool>> painted;
    for (int32_t y = 0; y < height; ++y) {
      std::vector<bool> px(size_t(width), false);
      Pairs pairs;
      // Every fourth trial spreads the runs up to 61 columns apart, the others up to 7, so both
      // sparse and dense lines are combined.
      const uint32_t gap = trial % 4 == 0 ? 60 : 6;
      // The second condition ends the line early with a chance of 1 in 16 before each run, which
      // leaves some lines empty or blank towards the right.
      for (int32_t x = int32_t(rng() % 3); x < width && rng() % 16; x += 2 + int32_t(rng() % gap)) {
        const int32_t last = std::min(width - 1, x + int32_t(rng() % 5));
        pairs.emplace_back(x, last);
        for (int32_t c = x; c <= last; ++c) px[size_t(c)] = true;
        x = last;
      }
      lines.push_back(run_line(pairs));
      painted.push_back(px);
    }
    for (int32_t target = 1; target < height; ++target) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " height " + std::to_string(height) + " to " +
                   std::to_string(target));
      // Output line k stands for source lines R(k s) to R((k + 1) s) - 1,
      // s the step in 1/4096 lines and R rounding to the nearest line.
      const int64_t step = (int64_t(height) << 12) / target;
      std::vector<Bytes> expected[2];
      for (int32_t k = 0; k < target; ++k) {
        const int64_t first = (k * step + 2048) >> 12, end = std::max(first + 1, ((k + 1) * step + 2048) >> 12);
        // These are the neutral starting values: nothing set for the union, everything set for the
        // intersection.
        std::vector<bool> any(size_t(width), false), all(size_t(width), true);
        for (int64_t y = first; y < end && y < height; ++y)
          for (size_t x = 0; x < any.size(); ++x) {
            any[x] = any[x] || painted[size_t(y)][x];
            all[x] = all[x] && painted[size_t(y)][x];
          }
        for (int v = 0; v < 2; ++v) {
          const std::vector<int32_t> runs = run_values_of(v == 0 ? any : all);
          Pairs pairs;
          for (size_t i = 0; i + 1 < runs.size(); i += 2) pairs.emplace_back(runs[i], runs[i + 1]);
          expected[v].push_back(run_line(pairs));
        }
      }
      for (bool scalar : {false, true}) {
        // The optional builds the route object in the scalar pass alone and destroys it at the end
        // of that pass. It is declared before the nodes, so it exists before they are created and
        // outlives them.
        std::optional<ScalarRunRoute> route;
        if (scalar) route.emplace();
        Held<> or_node(RstScaleHeightRLEOR::create(rle_source(width, lines), target));
        Held<> and_node(RstScaleHeightRLEAND::create(rle_source(width, lines), target));
        ASSERT_NE(or_node, nullptr);
        ASSERT_NE(and_node, nullptr);
        EXPECT_EQ(pull(or_node.get()), expected[0]) << "OR" << (scalar ? " (scalar)" : "");
        EXPECT_EQ(pull(and_node.get()), expected[1]) << "AND" << (scalar ? " (scalar)" : "");
      }
    }
    // Stops at the first failing trial, so the log shows one set of traces and not up to forty.
    if (HasFailure()) break;
  }
  EXPECT_TRUE(status.errors().empty());
}

// A source ending before its height ends the reduction with the last whole
// output line, also where the intersection is already empty (its last lines
// are not combined), on both routes.
TEST_F(ScaleHeightRLE, ReductionsEndWithTheSource) {
  const std::vector<Bytes> lines = {run_line({{0, 3}}), run_line({{6, 9}}), run_line({{0, 9}}), run_line({{0, 9}}),
                                    run_line({{1, 1}})};
  for (bool scalar : {false, true}) {
    std::optional<ScalarRunRoute> route;
    if (scalar) route.emplace();
    // Three lines leave the first group incomplete, so nothing may come out, not even from AND,
    // whose result is already settled. Five lines complete the first group, and the lone fifth one
    // must not produce a second output line.
    for (size_t given : {size_t(3), size_t(5)}) {
      SCOPED_TRACE(std::to_string(given) + " lines" + (scalar ? " (scalar)" : ""));
      const std::vector<Bytes> head(lines.begin(), lines.begin() + std::ptrdiff_t(given));
      const RstHeader h = image_header(10, 8, 1, 1, RstColorType::s_gray_reverse(), RstDataForm::rle);
      Held<> or_node(RstScaleHeightRLEOR::create(new LineSource(h, head, rst_rle_line_bound(10)), 2));
      Held<> and_node(RstScaleHeightRLEAND::create(new LineSource(h, head, rst_rle_line_bound(10)), 2));
      ASSERT_NE(or_node, nullptr);
      ASSERT_NE(and_node, nullptr);
      const std::vector<Bytes> or_lines = given == 5 ? std::vector<Bytes>{run_line({{0, 9}})} : std::vector<Bytes>{};
      const std::vector<Bytes> and_lines = given == 5 ? std::vector<Bytes>{run_line({})} : std::vector<Bytes>{};
      EXPECT_EQ(pull(or_node.get()), or_lines) << "OR";
      EXPECT_EQ(pull(and_node.get()), and_lines) << "AND";
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ScaleHeightRLE, MalformedLinesGiveValidOutput) {
  // Width 10; each case's two lines reduced to one (NN shows the second) and
  // one line enlarged to two.
  struct Case {
    const char* name;
    Bytes a, b;
    // Runs are cut to columns 0 to 9, joined where they overlap and dropped when reversed: (8, 40)
    // becomes (8, 9), (0, 4) with (2, 6) becomes (0, 6), and (-4, 1) with (7, 3) becomes (0, 1).
    // Three bytes hold no whole pair and count as an empty line.
    Pairs or_, and_, nn, enlarged;
  } cases[] = {
      {"no terminator", run_line({{1, 3}}, false), run_line({{2, 6}}, false), {{1, 6}}, {{2, 3}}, {{2, 6}}, {{1, 3}}},
      {"past the width", run_line({{8, 40}}), run_line({{5, 12}}), {{5, 9}}, {{8, 9}}, {{5, 9}}, {{8, 9}}},
      {"overlapping", run_line({{0, 4}, {2, 6}}), run_line({{5, 7}}), {{0, 7}}, {{5, 6}}, {{5, 7}}, {{0, 6}}},
      {"negative and reversed",
       run_line({{-4, 1}, {7, 3}}),
       run_line({{0, 0}}),
       {{0, 1}},
       {{0, 0}},
       {{0, 0}},
       {{0, 1}}},
      {"short count", Bytes{1, 2, 3}, run_line({{4, 4}}), {{4, 4}}, {}, {{4, 4}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Listed in the order of Variant, because the loop picks the expected line by v.
    const Pairs* reduced[] = {&c.or_, &c.and_, &c.nn};
    for (Variant v : {OR, AND, NN}) {
      Held<> node(scale(v, rle_source(10, {c.a, c.b}), 1));
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(pull(node.get()), std::vector<Bytes>{run_line(*reduced[v])}) << kNames[v];
      Held<> tall(scale(v, rle_source(10, {c.a}), 2));
      ASSERT_NE(tall, nullptr);
      EXPECT_EQ(pull(tall.get()), (std::vector<Bytes>{run_line(c.enlarged), run_line(c.enlarged)})) << kNames[v];
    }
  }
  // A line size below the width's largest run line: the scalers' lines
  // still hold any clean line.
  Held<> node(RstScaleHeightRLEOR::create(rle_source(10, {run_line({{0, 0}}), run_line({{2, 2}, {4, 4}})}, 16), 1));
  ASSERT_NE(node, nullptr);
  // Three runs and the terminator take 32 bytes, twice the 16 that the source declares, so the
  // node must size its lines from the width and not from the source.
  EXPECT_EQ(node->line_size(), rst_rle_line_bound(10));
  EXPECT_EQ(pull(node.get()), std::vector<Bytes>{run_line({{0, 0}, {2, 2}, {4, 4}})});
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ScaleHeightRLE, SkipReadsThroughTheScaler) {
  for (Variant v : {OR, AND, NN}) {
    SCOPED_TRACE(kNames[v]);
    Held<> node(scale(v, numbered(7), 3));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->skip(1), 1);
    std::vector<int32_t> rest[] = {{2, 5}, {4, 6}, {3, 5}};
    EXPECT_EQ(first_columns(node.get()), rest[v]);
    node->reset();
    EXPECT_EQ(node->skip(10), 3);
  }
}

TEST_F(ScaleHeightRLE, SameHeightAndRefusals) {
  for (Variant v : {OR, AND, NN}) {
    SCOPED_TRACE(kNames[v]);
    auto* raw = new LineSource(image_header(8, 3, 8, 1), {});
    // An 8-bit raw source is refused further down, so equal heights must be dealt with before the
    // line form is checked.
    EXPECT_EQ(scale(v, raw, 3), raw) << "the same height returns the source, whatever it holds";
    raw->end();
    std::string where = std::string("RstScaleHeightRLE") + kNames[v] + "::create()";
    struct Case {
      const char* name;
      RstHeader header;
      int32_t height;
      // -2 goes with a height below 1 or a missing source, -3 with lines that are not plain runs
      // or heights the step cannot express. 524288 lines times 4096 is 2^31, past an int32_t, and
      // 2 * 4096 / 10000 is 0.
      int32_t code;
    } cases[] = {
        {"height 0", image_header(8, 4, 1, 1, nullptr, RstDataForm::rle), 0, -2},
        {"negative height", image_header(8, 4, 1, 1, nullptr, RstDataForm::rle), -5, -2},
        {"8-bit raw", image_header(8, 4, 8, 1), 2, -3},
        {"valued runs", image_header(8, 4, 8, 1, nullptr, RstDataForm::rle_n), 2, -3},
        {"source of 2^19 lines", image_header(8, 524288, 1, 1, nullptr, RstDataForm::rle), 2, -3},
        {"target of 2^19 lines", image_header(8, 4, 1, 1, nullptr, RstDataForm::rle), 524288, -3},
        {"step of 0", image_header(8, 2, 1, 1, nullptr, RstDataForm::rle), 10000, -3},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      RstStatusRecorder local;
      auto* s = new LineSource(c.header, {run_line({{1, 2}})}, 24);
      EXPECT_EQ(scale(v, s, c.height), nullptr);
      EXPECT_EQ(local.errors(), (std::vector<RstReport>{{c.code, where}}));
      Bytes line(24);
      // One run and the terminator make 16 bytes. Getting them shows that the refusal consumed no
      // line.
      EXPECT_EQ(s->read(line.data()), 16) << "the caller's source reads from line 0";
      s->end();
    }
    RstStatusRecorder local;
    EXPECT_EQ(scale(v, nullptr, 4), nullptr);
    EXPECT_EQ(local.errors(), (std::vector<RstReport>{{-2, where}}));
  }
}

TEST_F(ScaleHeightRLE, AllocationFailures) {
  std::vector<Bytes> lines{run_line({{0, 3}, {9, 20}}), run_line({{2, 5}}), run_line({})};
  for (int32_t height : {1, 5}) {
    for (Variant v : {OR, AND, NN}) {
      SCOPED_TRACE(std::to_string(height) + " " + kNames[v]);
      std::vector<Bytes> expected;
      if (height == 1) {
        // All three lines fall into one group: the union is (0, 5) and (9, 20), the empty third
        // line empties the intersection, and the centre at 1.5 makes NN show the second line.
        Pairs first[] = {{{0, 5}, {9, 20}}, {}, {{2, 5}}};
        expected = {run_line(first[v])};
      } else {
        expected = {lines[0], lines[0], lines[1], lines[2], lines[2]};
      }
      check_allocation_failures(
          [&] { return rle_source(21, lines); }, [v, height](RstRead* s) { return scale(v, s, height); }, expected,
          {"RstScaleHeightRLEOR::RstScaleHeightRLEOR()", "RstScaleHeightRLEAND::RstScaleHeightRLEAND()",
           "RstScaleHeightRLENN::RstScaleHeightRLENN()", "rst_create_end()"});
    }
  }
}

}  // namespace
