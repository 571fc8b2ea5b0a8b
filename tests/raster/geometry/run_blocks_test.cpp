// The block kernels of clean run lines: the cleanness check on its cases,
// and the complement, intersection and common gaps of random wide lines
// against the
// same sets painted as pixels (runs at both edges, ends shared between the
// lines, more runs than a block on either side).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "raster/geometry/rst_run_blocks.h"

namespace {

using Runs = std::vector<int32_t>;  // first, last, first, last, ...

// A buffer holding a value before the runs, the runs (from data() + 1) and
// the slack the kernels read and write.
Runs sealed(const Runs& runs) {
  Runs out{-7};
  out.insert(out.end(), runs.begin(), runs.end());
  out.resize(out.size() + 2 * size_t(rst_run_block_slack + 2), -7);
  rst_run_blocks_seal(out.data() + 1, int32_t(runs.size() / 2));
  return out;
}

std::vector<bool> painted(const int32_t* runs, int32_t n, int32_t width) {
  std::vector<bool> px(size_t(width), false);
  for (int32_t k = 0; k < n; ++k)
    for (int32_t x = runs[2 * k]; x <= runs[2 * k + 1]; ++x) px[size_t(x)] = true;
  return px;
}

Runs runs_of(const std::vector<bool>& px) {
  Runs out;
  for (size_t x = 0; x < px.size();) {
    if (!px[x]) {
      ++x;
      continue;
    }
    size_t first = x;
    while (x < px.size() && px[x]) ++x;
    out.push_back(int32_t(first));
    out.push_back(int32_t(x - 1));
  }
  return out;
}

class RunBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rst_run_blocks_available()) GTEST_SKIP() << "no AVX2";
  }
};

TEST_F(RunBlocks, CleanLines) {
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
      {"overlapping", {0, 5, 3, 9}, 10, false},
      {"out of order", {6, 7, 0, 2}, 10, false},
      {"reversed", {5, 2}, 10, false},
      {"negative first", {-1, 2}, 10, false},
      {"past the width", {0, 10}, 10, false},
      {"last int", {0, 2, 4, INT32_MAX}, 10, false},
      // The last value past the width after an order that passes.
      {"ninth run past the width", {0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 16, 17}, 17, false},
      {"zero width", {0, 0}, 0, false},
  };
  for (const auto& c : cases) {
    Runs line = sealed(c.runs);
    EXPECT_EQ(rst_run_blocks_clean(line.data() + 1, int32_t(c.runs.size() / 2), c.width), c.clean) << c.name;
  }
}

TEST_F(RunBlocks, RandomLinesEqualThePaintedSets) {
  std::mt19937 rng(4127);
  auto random_runs = [&](int32_t width, int32_t gap) {
    Runs runs;
    for (int32_t x = int32_t(rng() % 3); x < width; x += 2 + int32_t(rng() % uint32_t(gap))) {
      int32_t last = std::min(width - 1, x + int32_t(rng() % 6));
      runs.push_back(x);
      runs.push_back(last);
      x = last;
    }
    return runs;
  };
  for (int trial = 0; trial < 600; ++trial) {
    const int32_t width = 1 + int32_t(rng() % 900);
    // Close runs meet often and share ends; sparse ones leave blocks apart.
    Runs a = random_runs(width, trial % 3 == 0 ? 40 : 4), b = random_runs(width, trial % 5 == 0 ? 60 : 5);
    const int32_t na = int32_t(a.size() / 2), nb = int32_t(b.size() / 2);
    SCOPED_TRACE("trial " + std::to_string(trial) + " width " + std::to_string(width));
    Runs sa = sealed(a), sb = sealed(b);
    ASSERT_TRUE(rst_run_blocks_clean(sa.data() + 1, na, width));
    ASSERT_TRUE(rst_run_blocks_clean(sb.data() + 1, nb, width));
    std::vector<bool> pa = painted(a.data(), na, width), pb = painted(b.data(), nb, width), both(pa), gaps(pa),
                      common_gaps(pa);
    for (size_t x = 0; x < pa.size(); ++x) {
      both[x] = pa[x] && pb[x];
      gaps[x] = !pa[x];
      common_gaps[x] = !pa[x] && !pb[x];
    }

    Runs common(size_t(2 * (na + nb + 1 + rst_run_block_slack + 2)), -7);
    int32_t n = rst_run_blocks_intersect(sa.data() + 1, na, sb.data() + 1, nb, common.data());
    EXPECT_EQ(Runs(common.begin(), common.begin() + 2 * n), runs_of(both));

    Runs complement(size_t(2 * (na + 1 + rst_run_block_slack + 2)), -7);
    int32_t* first = nullptr;
    n = rst_run_blocks_complement(sa.data() + 1, na, width, complement.data(), &first);
    Runs got(first, first + 2 * n);
    EXPECT_EQ(got, runs_of(gaps));
    // The complement comes sealed: it is clean and intersects as a line.
    EXPECT_TRUE(rst_run_blocks_clean(first, n, width));

    // Last: the gaps read in place overwrite the lines' seals.
    n = rst_run_blocks_common_gaps(sa.data() + 1, na, sb.data() + 1, nb, width, common.data());
    EXPECT_EQ(Runs(common.begin(), common.begin() + 2 * n), runs_of(common_gaps));
    if (HasFailure()) break;
  }
}

}  // namespace
