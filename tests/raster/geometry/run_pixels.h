// Run lines as the pixels they stand for, the reference of the run merges
// and their block kernels, and a scope that sends the merges down the scalar
// route machines without AVX2 take.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/geometry/runs/rst_run_blocks.h"

// The pixels of (first, last) values as a decoder paints them: whole pairs up
// to the first starting at -1, clamped to the width, each run starting no
// earlier than the column after the previous one.
inline std::vector<bool> paint_run_values(const int32_t* values, size_t count, int32_t width) {
  std::vector<bool> px(size_t(width > 0 ? width : 0), false);
  int64_t covered = 0;
  for (size_t k = 0; k + 1 < count; k += 2) {
    if (values[k] == -1) break;
    int64_t first = std::max<int64_t>(values[k], covered), last = std::min<int64_t>(values[k + 1], width - 1);
    for (int64_t x = first; x <= last; ++x) px[size_t(x)] = true;
    if (first <= last) covered = last + 1;
  }
  return px;
}

// The runs of pixels as (first, last) values.
inline std::vector<int32_t> run_values_of(const std::vector<bool>& px) {
  std::vector<int32_t> out;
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

// Random clean (first, last) values across width: runs of 1 to 6 columns,
// each starting 2 to gap + 1 columns past the previous end.
template <class Rng>
std::vector<int32_t> random_run_values(Rng& rng, int32_t width, int32_t gap) {
  std::vector<int32_t> runs;
  for (int32_t x = int32_t(rng() % 3); x < width; x += 2 + int32_t(rng() % uint32_t(gap))) {
    const int32_t last = std::min(width - 1, x + int32_t(rng() % 6));
    runs.push_back(x);
    runs.push_back(last);
    x = last;
  }
  return runs;
}

// While it lives, nodes initiated take the scalar route.
class ScalarRunRoute {
 public:
  ScalarRunRoute() { rst_run_blocks_turn_off(true); }
  ~ScalarRunRoute() { rst_run_blocks_turn_off(false); }
  ScalarRunRoute(const ScalarRunRoute&) = delete;
  ScalarRunRoute& operator=(const ScalarRunRoute&) = delete;
};
