// The block kernels of clean run lines: the cleanness check on its cases,
// and the complement, intersection, common gaps and union of random wide lines
// against the same sets painted as pixels (runs at both edges, ends shared
// between the lines, more runs than a block on either side); the checked
// kernels on lines with faults where they read and where they do not; the
// column clip; and the cleaning of a line in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "raster/geometry/runs/rst_run_blocks.h"
#include "raster/geometry/runs/rst_run_walk.h"
#include "../run_pixels.h"

namespace {

using Runs = std::vector<int32_t>;  // first, last, first, last, ...

// A buffer holding two values before the runs, the runs (from data() + 2)
// and the pairs past them that the kernels read and write, no more: the
// sanitizer build catches a read past them.
Runs sealed(const Runs& runs) {
  Runs out{-7, -7};
  out.insert(out.end(), runs.begin(), runs.end());
  out.resize(out.size() + 2 * size_t(rst_run_block_reach), -7);
  out.shrink_to_fit();
  rst_run_blocks_seal(out.data() + 2, int32_t(runs.size() / 2));
  return out;
}

// An output of room pairs followed by a fence of pairs no kernel may write.
constexpr int32_t fence_pairs = 16;
Runs fenced(int32_t room) { return Runs(size_t(2 * (room + fence_pairs)), -7); }

bool fence_intact(const Runs& out, int32_t room) {
  return std::all_of(out.begin() + 2 * room, out.end(), [](int32_t v) { return v == -7; });
}

std::vector<bool> painted(const int32_t* runs, int32_t n, int32_t width) {
  return paint_run_values(runs, 2 * size_t(n), width);
}

Runs runs_of(const std::vector<bool>& px) { return run_values_of(px); }

// The kernels on each of their routes: the AVX-512 merge (true), where the
// machine has it, and the AVX2 one.
class RunBlocks : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!rst_run_blocks_available()) GTEST_SKIP() << "no AVX2";
    rst_run_blocks_turn_off_wide(!GetParam());
    if (GetParam() && !rst_run_blocks_wide()) GTEST_SKIP() << "no AVX-512";
  }
  void TearDown() override { rst_run_blocks_turn_off_wide(false); }
};

INSTANTIATE_TEST_SUITE_P(Routes, RunBlocks, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Wide" : "FourPairs"; });

TEST_P(RunBlocks, CleanLines) {
  const struct {
    const char* name;
    Runs runs;
    int32_t width;
    bool clean;
  } cases[] = {
      {"empty", {}, 10, true},
      {"whole line", {0, 9}, 10, true},
      {"one gap between", {0, 2, 4, 9}, 10, true},
      {"nine runs", {0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 16, 16}, 17, true},
      {"touching", {0, 2, 3, 9}, 10, false},
      {"touching in a whole first block", {0, 0, 2, 2, 3, 3, 6, 6, 8, 8}, 10, false},
      {"touching across the first block's end", {0, 0, 2, 2, 4, 4, 6, 7, 8, 8}, 10, false},
      {"overlapping", {0, 5, 3, 9}, 10, false},
      {"out of order", {6, 7, 0, 2}, 10, false},
      {"reversed", {5, 2}, 10, false},
      {"negative first", {-1, 2}, 10, false},
      {"past the width", {0, 10}, 10, false},
      {"last int", {0, 2, 4, INT32_MAX}, 10, false},
      // The last value past the width after an order that passes.
      {"ninth run past the width", {0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 16, 17}, 17, false},
      {"zero width", {0, 0}, 0, false},
      // Faults in a whole block whose order passes: the last int, whose
      // next start wraps past it, a value past the width, a negative first.
      {"last int in a whole block", {0, 0, 2, INT32_MAX, 1, 1, 6, 6, 8, 8}, 10, false},
      {"past the width in a whole block", {0, 0, 2, 2, 4, 4, 6, 20, 22, 22}, 10, false},
      {"negative first in a whole block", {-3, 0, 2, 2, 4, 4, 6, 6, 8, 8}, 10, false},
  };
  for (const auto& c : cases) {
    Runs line = sealed(c.runs);
    EXPECT_EQ(rst_run_blocks_clean(line.data() + 2, int32_t(c.runs.size() / 2), c.width), c.clean) << c.name;
    EXPECT_EQ(rst_run_line_clean(c.runs.data(), int32_t(c.runs.size() / 2), c.width), c.clean) << c.name << " (scalar)";
    // Unsealed: the line alone, so that a read past it is caught.
    const Runs alone(c.runs);
    EXPECT_EQ(rst_run_blocks_clean_unsealed(alone.data(), int32_t(alone.size() / 2), c.width), c.clean)
        << c.name << " (unsealed)";
  }
}

// Wide random lines, clean or with one value changed to a fault (or not):
// the block checks agree with the scalar one.
TEST_P(RunBlocks, CleanChecksAgreeOnWideLines) {
  std::mt19937 rng(9127);
  for (int trial = 0; trial < 3000; ++trial) {
    const int32_t width = 1 + int32_t(rng() % 3000);
    Runs runs = random_run_values(rng, width, 9);
    if (!runs.empty() && trial % 4 != 0) {
      const size_t k = rng() % runs.size();
      const int32_t faults[] = {-1,
                                INT32_MIN,
                                INT32_MAX,
                                width,
                                width + 5,
                                runs[k] + 1,
                                runs[k] - 1,
                                k > 0 ? runs[k - 1] : 0,
                                k + 1 < runs.size() ? runs[k + 1] : width};
      runs[k] = faults[rng() % (sizeof faults / sizeof faults[0])];
    }
    const int32_t n = int32_t(runs.size() / 2);
    const bool clean = rst_run_line_clean(runs.data(), n, width);
    const Runs line = sealed(runs);
    ASSERT_EQ(rst_run_blocks_clean_unsealed(runs.data(), n, width), clean) << "trial " << trial << " (unsealed)";
    ASSERT_EQ(rst_run_blocks_clean(line.data() + 2, n, width), clean) << "trial " << trial;
  }
}

// The intersection and the checked union, which check both lines whole
// before they merge: for every count of runs up to a few blocks on either
// side, clean lines and a fault at each value of either line (the last one
// and those at block edges among them), they refuse exactly the unclean
// pairs and leave their lines as they were, and give the painted
// intersection or union of the others inside their room. Faulty values in
// the slack after each line show that only the line is checked.
TEST_P(RunBlocks, KernelsOfCheckedLinesRefuseEveryFault) {
  std::mt19937 rng(3127);
  const int32_t width = 400;
  auto line_of = [&](int32_t n) {
    Runs runs;
    for (int32_t x = int32_t(rng() % 3); int32_t(runs.size()) < 2 * n; x += 2 + int32_t(rng() % 4)) {
      runs.push_back(x);
      runs.push_back(x += int32_t(rng() % 3));
    }
    return runs;
  };
  // Two values before the runs, and slack after them that breaks every check.
  auto unsealed = [](const Runs& runs, int32_t junk) {
    Runs out{-7, -7};
    out.insert(out.end(), runs.begin(), runs.end());
    out.resize(out.size() + 2 * size_t(rst_run_block_reach), junk);
    out.shrink_to_fit();
    return out;
  };
  const int32_t faults[] = {-1, width, 0, INT32_MAX, INT32_MIN};
  for (int32_t na = 0; na <= 26; ++na) {
    for (int32_t nb : {0, 1, 4, 5, 8, 9, 17, 26}) {
      const Runs a = line_of(na), b = line_of(nb);
      // No fault, then each value of A and of B made a fault in turn.
      for (int32_t k = -1; k < 2 * (na + nb); ++k) {
        Runs fa = a, fb = b;
        if (k >= 0) {
          Runs& line = k < 2 * na ? fa : fb;
          const size_t j = size_t(k < 2 * na ? k : k - 2 * na);
          const int32_t pick = faults[rng() % 5];
          // Or, inside the width, a run reversed or touching the next one.
          const int32_t order = j % 2 == 0 ? line[j + 1] + 1 : j + 1 < line.size() ? line[j + 1] - 1 : line[j - 1] - 1;
          line[j] = pick != 0 ? pick : order;
        }
        SCOPED_TRACE("runs " + std::to_string(na) + ", " + std::to_string(nb) + ", fault at " + std::to_string(k));
        const bool clean = rst_run_line_clean(fa.data(), na, width) && rst_run_line_clean(fb.data(), nb, width);
        for (bool swapped : {false, true}) {
          for (bool is_and : {true, false}) {
            SCOPED_TRACE(std::string(is_and ? "AND" : "OR") + (swapped ? ", swapped" : ""));
            const Runs la = unsealed(swapped ? fb : fa, -5), lb = unsealed(swapped ? fa : fb, INT32_MIN);
            Runs ua = la, ub = lb;
            const int32_t room = rst_run_blocks_checked_room(na, nb);
            Runs out = fenced(room);
            const int32_t ma = swapped ? nb : na, mb = swapped ? na : nb;
            const int32_t n =
                is_and ? rst_run_blocks_intersect_clean(ua.data() + 2, ma, ub.data() + 2, mb, width, out.data())
                       : rst_run_blocks_union_checked(ua.data() + 2, ma, ub.data() + 2, mb, width, out.data());
            ASSERT_EQ(n >= 0, clean);
            ASSERT_TRUE(fence_intact(out, room));
            if (!clean) {
              ASSERT_TRUE(ua == la && ub == lb) << "an unclean line was changed";
              continue;
            }
            std::vector<bool> want = painted(fa.data(), na, width), pb = painted(fb.data(), nb, width);
            for (size_t x = 0; x < want.size(); ++x) want[x] = is_and ? want[x] && pb[x] : want[x] || pb[x];
            ASSERT_EQ(Runs(out.begin(), out.begin() + 2 * n), runs_of(want));
          }
        }
      }
    }
  }
}

// Cleaning a line in place, clean lines as they stand and the rest through
// the walk, gives its painted runs, as many as the buffer holds, and the
// terminator.
TEST(RunLineClean, CleanedLinesAreTheirPaintedRuns) {
  for (bool scalar : {false, true}) {
    std::optional<ScalarRunRoute> route;
    if (scalar) route.emplace();
    std::mt19937 rng(4128);
    for (int trial = 0; trial < 500; ++trial) {
      const int32_t width = 1 + int32_t(rng() % 200);
      Runs runs = random_run_values(rng, width, 9);
      if (!runs.empty()) {
        const size_t k = 2 * (rng() % (runs.size() / 2));
        switch (rng() % 8) {
          case 0: runs[k + 1] = width + int32_t(rng() % 3); break;                      // past the width
          case 1: runs[k] = runs[k + 1] + 1; break;                                     // reversed
          case 2: runs[k] = k > 0 ? runs[k - 1] + int32_t(rng() % 2) : -5; break;       // touching, negative
          case 3: runs[k] = runs[k + 1] = -1; break;                                    // a terminator inside
          case 4: std::swap(runs[0], runs[k]), std::swap(runs[1], runs[k + 1]); break;  // out of order
          default: break;
        }
      }
      const bool terminated = rng() % 4 != 0;
      if (terminated) runs.insert(runs.end(), {-1, -1});
      const int32_t bytes = int32_t(runs.size() * 4);
      // Sometimes a buffer too small for every run.
      const int32_t buffer_bytes = rng() % 5 == 0 ? 8 * (1 + int32_t(rng() % 6)) : bytes + 8;
      SCOPED_TRACE("trial " + std::to_string(trial) + (scalar ? " (scalar)" : ""));
      Runs expected =
          run_values_of(paint_run_values(runs.data(), std::min<size_t>(runs.size(), size_t(buffer_bytes / 4)), width));
      expected.resize(std::min<size_t>(expected.size(), size_t(2 * (buffer_bytes / 8 - 1))));
      expected.insert(expected.end(), {-1, -1});
      Runs line = runs;
      line.resize(std::max<size_t>(line.size(), size_t(buffer_bytes / 4)), -7);
      const int32_t got = rst_clean_run_line(line.data(), bytes, buffer_bytes, width);
      ASSERT_EQ(got, int32_t(expected.size() * 4));
      EXPECT_EQ(Runs(line.begin(), line.begin() + got / 4), expected);
    }
  }
}

// The column clip on random lines, clean or with one value made a fault,
// each in a buffer of exactly its values: the painted pixels of the columns,
// written with nothing past the runs kept, or -1 and nothing written for an
// unclean line.
TEST(RunBlocksClip, KeepsThePaintedColumnsAndWritesOnlyTheRunsKept) {
  if (!rst_run_blocks_available()) GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(4129);
  for (int trial = 0; trial < 3000; ++trial) {
    const int32_t width = 1 + int32_t(rng() % (trial % 4 == 0 ? 2000 : 120));
    Runs runs = random_run_values(rng, width, 1 + int32_t(rng() % 12));
    if (!runs.empty() && trial % 3 == 0) {
      const size_t k = rng() % runs.size();
      const int32_t faults[] = {-3, width, width + 7, k > 0 ? runs[k - 1] : -1, runs[k] + (k % 2 ? -9 : 9)};
      runs[k] = faults[rng() % 5];
    }
    runs.shrink_to_fit();
    const int32_t n = int32_t(runs.size() / 2);
    const int32_t x = int32_t(rng() % uint32_t(width));
    const int32_t last = x + int32_t(rng() % uint32_t(width - x));
    const bool clean = rst_run_line_clean(runs.data(), n, width);
    Runs expected;
    if (clean) {
      const std::vector<bool> px = painted(runs.data(), n, width);
      expected = runs_of(std::vector<bool>(px.begin() + x, px.begin() + last + 1));
    }
    const int32_t room = int32_t(expected.size() / 2);
    Runs out = fenced(room);
    SCOPED_TRACE("trial " + std::to_string(trial));
    const int32_t kept = rst_run_blocks_clip_checked(runs.data(), n, width, x, last, out.data());
    ASSERT_EQ(kept, clean ? room : -1);
    if (clean) {
      EXPECT_EQ(Runs(out.begin(), out.begin() + 2 * room), expected);
    }
    EXPECT_TRUE(fence_intact(out, room));
  }
}

TEST_P(RunBlocks, RandomLinesEqualThePaintedSets) {
  std::mt19937 rng(4127);
  auto random_runs = [&](int32_t width, int32_t gap) { return random_run_values(rng, width, gap); };
  for (int trial = 0; trial < 600; ++trial) {
    const int32_t width = 1 + int32_t(rng() % 900);
    // Close runs meet often and share ends; sparse ones leave blocks apart.
    Runs a = random_runs(width, trial % 3 == 0 ? 40 : 4), b = random_runs(width, trial % 5 == 0 ? 60 : 5);
    const int32_t na = int32_t(a.size() / 2), nb = int32_t(b.size() / 2);
    SCOPED_TRACE("trial " + std::to_string(trial) + " width " + std::to_string(width));
    Runs sa = sealed(a), sb = sealed(b);
    ASSERT_TRUE(rst_run_blocks_clean(sa.data() + 2, na, width));
    ASSERT_TRUE(rst_run_blocks_clean(sb.data() + 2, nb, width));
    std::vector<bool> pa = painted(a.data(), na, width), pb = painted(b.data(), nb, width), both(pa), gaps(pa),
                      common_gaps(pa), either(pa);
    for (size_t x = 0; x < pa.size(); ++x) {
      both[x] = pa[x] && pb[x];
      gaps[x] = !pa[x];
      common_gaps[x] = !pa[x] && !pb[x];
      either[x] = pa[x] || pb[x];
    }

    // The union first, on lines of its own: it overwrites their seals.
    // Each output has the room its kernel promises to keep to, and no more.
    {
      Runs ua = sealed(a), ub = sealed(b);
      const int32_t room = na + nb + 1 + rst_run_block_slack;
      Runs out = fenced(room);
      const int32_t n = rst_run_blocks_union(ua.data() + 2, na, ub.data() + 2, nb, width, out.data());
      EXPECT_EQ(Runs(out.begin(), out.begin() + 2 * n), runs_of(either)) << "union";
      EXPECT_TRUE(fence_intact(out, room)) << "union";
    }

    Runs common = fenced(na + nb + rst_run_block_slack);
    int32_t n = rst_run_blocks_intersect(sa.data() + 2, na, sb.data() + 2, nb, common.data());
    EXPECT_EQ(Runs(common.begin(), common.begin() + 2 * n), runs_of(both));
    EXPECT_TRUE(fence_intact(common, na + nb + rst_run_block_slack)) << "intersection";
    common = fenced(na + nb + 1 + rst_run_block_slack);

    Runs complement(size_t(2 * (na + 1 + rst_run_block_slack + 2)), -7);
    n = rst_run_blocks_complement(sa.data() + 2, na, width, complement.data());
    Runs got(complement.begin(), complement.begin() + 2 * n);
    EXPECT_EQ(got, runs_of(gaps));
    // The complement comes sealed: it is clean and intersects as a line.
    EXPECT_TRUE(rst_run_blocks_clean(complement.data(), n, width));

    // Last: the gaps read in place overwrite the lines' seals.
    n = rst_run_blocks_common_gaps(sa.data() + 2, na, sb.data() + 2, nb, width, common.data());
    EXPECT_EQ(Runs(common.begin(), common.begin() + 2 * n), runs_of(common_gaps));
    EXPECT_TRUE(fence_intact(common, na + nb + 1 + rst_run_block_slack)) << "common gaps";
    if (HasFailure()) break;
  }
}

// The checked kernels on lines with one fault: -1 where the fault is read,
// else the painted result; AND does not read past the other line's end.
TEST_P(RunBlocks, CheckedKernelsRefuseTheFaultsTheyRead) {
  const int32_t refused = -1;
  const struct {
    const char* name;
    Runs a, b;
    int32_t width;
    bool and_refused, or_refused;
  } cases[] = {
      {"clean", {0, 3, 8, 9}, {2, 8}, 10, false, false},
      {"touching runs in A", {0, 3, 4, 6}, {2, 8}, 10, true, true},
      {"overlapping runs in B", {0, 9}, {0, 5, 3, 6}, 10, true, true},
      {"reversed run", {5, 2}, {0, 9}, 10, true, true},
      {"negative first", {-1, 2}, {0, 9}, 10, true, true},
      {"past the width", {0, 3, 8, 10}, {0, 9}, 10, true, true},
      {"last int", {0, 3, 8, INT32_MAX}, {0, 9}, 10, true, true},
      {"terminator inside", {0, 1, -1, -1, 4, 5}, {0, 9}, 10, true, true},
      {"fault in a later block of A",
       {0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 20, 20, 16, 16},
       {0, 30},
       31,
       true,
       true},
      // B's one full block ends before A's first block does: A's later
      // blocks meet nothing and are not read by AND; OR reads them all.
      {"fault past B's end",
       {1, 1, 3, 3, 5, 5, 7, 7, 10, 10, 12, 12, 14, 14, 16, 16, 3, 3},
       {0, 0, 2, 2, 4, 4, 6, 6},
       20,
       false,
       true},
      // The block where a merge ends is read.
      {"empty B, fault in A", {0, 3, 2, 5}, {}, 10, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t na = int32_t(c.a.size() / 2), nb = int32_t(c.b.size() / 2);
    Runs sa = sealed(c.a), sb = sealed(c.b);
    Runs out(size_t(2 * (rst_run_blocks_checked_room(na, nb) + 1)), -7);
    std::vector<bool> pa = painted(c.a.data(), na, c.width), pb = painted(c.b.data(), nb, c.width), both(pa), gaps(pa),
                      either(pa);
    for (size_t x = 0; x < pa.size(); ++x) {
      both[x] = pa[x] && pb[x];
      gaps[x] = !pa[x] && !pb[x];
      either[x] = pa[x] || pb[x];
    }
    {
      Runs ua = sealed(c.a), ub = sealed(c.b);
      const int32_t n = rst_run_blocks_union_checked(ua.data() + 2, na, ub.data() + 2, nb, c.width, out.data());
      EXPECT_EQ(n == refused, c.or_refused) << "union";
      if (n >= 0) {
        EXPECT_EQ(Runs(out.begin(), out.begin() + 2 * n), runs_of(either)) << "union";
      }
    }
    int32_t n = rst_run_blocks_intersect_checked(sa.data() + 2, na, sb.data() + 2, nb, c.width, out.data());
    EXPECT_EQ(n == refused, c.and_refused) << "AND";
    if (n >= 0) {
      EXPECT_EQ(Runs(out.begin(), out.begin() + 2 * n), runs_of(both)) << "AND";
    }
    n = rst_run_blocks_common_gaps_checked(sa.data() + 2, na, sb.data() + 2, nb, c.width, out.data());
    EXPECT_EQ(n == refused, c.or_refused) << "OR";
    if (n >= 0) {
      EXPECT_EQ(Runs(out.begin(), out.begin() + 2 * n), runs_of(gaps)) << "OR";
    }
  }
}

// Unclean lines whose every run (or gap) meets every one of the other line,
// their blocks ending in turn, make the checked merges write the most
// before they refuse (lines of one run are clean, and meet once): they keep
// within the checked room, with whole-register stores on the AVX-512 route.
TEST_P(RunBlocks, CheckedKernelsKeepToTheirRoomOnLinesThatMeetEverywhere) {
  const int32_t width = 100;
  // Runs i of A and B are (0, 2 (i / 4) + 1) and (0, 2 (i / 4) + 2): the
  // blocks of A and B end in turn. Reversed, (50 + that, 0), their gaps are
  // (1, 49 + that) and end in turn too.
  auto line = [](int32_t n, int32_t shift, bool reversed) {
    Runs runs;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t end = 2 * (k / 4) + 1 + shift;
      runs.insert(runs.end(), {reversed ? 50 + end : 0, reversed ? 0 : end});
    }
    return runs;
  };
  for (int32_t na = 1; na <= 33; ++na) {
    for (int32_t nb : {1, 3, 4, 5, 8, 16, 17, 33}) {
      SCOPED_TRACE("runs " + std::to_string(na) + ", " + std::to_string(nb));
      const int32_t room = rst_run_blocks_checked_room(na, nb);
      Runs sa = sealed(line(na, 0, false)), sb = sealed(line(nb, 1, false));
      Runs out = fenced(room);
      EXPECT_LE(rst_run_blocks_intersect_checked(sa.data() + 2, na, sb.data() + 2, nb, width, out.data()), 1);
      EXPECT_TRUE(fence_intact(out, room)) << "AND";
      Runs ga = sealed(line(na, 0, true)), gb = sealed(line(nb, 1, true));
      out = fenced(room);
      EXPECT_LE(rst_run_blocks_common_gaps_checked(ga.data() + 2, na, gb.data() + 2, nb, width, out.data()), 1);
      EXPECT_TRUE(fence_intact(out, room)) << "gaps";
      if (HasFailure()) return;
    }
  }
}

// Random wide lines, some with one fault: a checked kernel that answers
// equals the painted result, and clean lines always get an answer.
TEST_P(RunBlocks, CheckedKernelsOnRandomLinesEqualThePaintedSets) {
  std::mt19937 rng(1270);
  auto random_runs = [&](int32_t width, int32_t gap) {
    Runs runs = random_run_values(rng, width, gap);
    if (runs.empty() || rng() % 3 != 0) return std::make_pair(runs, false);
    const size_t k = 2 * (rng() % (runs.size() / 2));
    switch (rng() % 4) {
      case 0: runs[k + 1] = width + int32_t(rng() % 3); break;                 // past the width
      case 1: runs[k] = runs[k + 1] + 1; break;                                // reversed
      case 2: runs[k] = k > 0 ? runs[k - 1] + int32_t(rng() % 2) : -1; break;  // touching the run before
      default: runs[k] = runs[k + 1] = -1; break;                              // a terminator inside
    }
    return std::make_pair(runs, true);
  };
  for (int trial = 0; trial < 600; ++trial) {
    const int32_t width = 1 + int32_t(rng() % 700);
    auto [a, a_faulty] = random_runs(width, trial % 3 == 0 ? 40 : 4);
    auto [b, b_faulty] = random_runs(width, trial % 5 == 0 ? 60 : 5);
    const int32_t na = int32_t(a.size() / 2), nb = int32_t(b.size() / 2);
    SCOPED_TRACE("trial " + std::to_string(trial) + " width " + std::to_string(width));
    std::vector<bool> pa = painted(a.data(), na, width), pb = painted(b.data(), nb, width), both(pa), gaps(pa),
                      either(pa);
    for (size_t x = 0; x < pa.size(); ++x) {
      both[x] = pa[x] && pb[x];
      gaps[x] = !pa[x] && !pb[x];
      either[x] = pa[x] || pb[x];
    }
    Runs out(size_t(2 * rst_run_blocks_checked_room(na, nb)), -7);
    {
      Runs ua = sealed(a), ub = sealed(b);
      const int32_t n = rst_run_blocks_union_checked(ua.data() + 2, na, ub.data() + 2, nb, width, out.data());
      if (!a_faulty && !b_faulty) {
        EXPECT_GE(n, 0) << "union";
      }
      if (n >= 0) {
        EXPECT_EQ(Runs(out.begin(), out.begin() + 2 * n), runs_of(either)) << "union";
      }
    }
    Runs sa = sealed(a), sb = sealed(b);
    out.resize(2 * (size_t(rst_run_blocks_checked_room(na, nb)) + 1), -7);
    int32_t n = rst_run_blocks_intersect_checked(sa.data() + 2, na, sb.data() + 2, nb, width, out.data());
    if (!a_faulty && !b_faulty) {
      EXPECT_GE(n, 0);
    }
    if (n >= 0) {
      EXPECT_EQ(Runs(out.begin(), out.begin() + 2 * n), runs_of(both));
    }
    n = rst_run_blocks_common_gaps_checked(sa.data() + 2, na, sb.data() + 2, nb, width, out.data());
    if (!a_faulty && !b_faulty) {
      EXPECT_GE(n, 0);
    }
    if (n >= 0) {
      EXPECT_EQ(Runs(out.begin(), out.begin() + 2 * n), runs_of(gaps));
    }
    if (HasFailure()) break;
  }
}

}  // namespace
