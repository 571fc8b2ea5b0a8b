// Run lines as bytes beside the pixels they stand for: the painted pixels of
// a line, the line of a row of pixels, and random lines, mostly clean, some
// with one of the faults a run-line node must survive.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "line_source.h"
#include "run_pixels.h"

// The pixels a run line stands for, painted as a decoder paints them.
inline std::vector<bool> painted_runs(const Bytes& line, int32_t width) {
  std::vector<int32_t> v(line.size() / 8 * 2);
  std::memcpy(v.data(), line.data(), v.size() * 4);
  return paint_run_values(v.data(), v.size(), width);
}

// The run line of a row of pixels.
inline Bytes runs_of_pixels(const std::vector<bool>& px) {
  const std::vector<int32_t> v = run_values_of(px);
  Pairs pairs;
  for (size_t k = 0; k + 1 < v.size(); k += 2) pairs.emplace_back(v[k], v[k + 1]);
  return run_line(pairs);
}

// A random line across width, runs 1 to 8 columns long and 2 to 10 apart,
// with one fault on some draws: runs out of order, touching or overlapping,
// past the width or reaching the last int, reversed or starting at the last
// int, a terminator inside the line, a negative start, no terminator.
template <class Rng>
Bytes random_run_line(Rng& rng, int32_t width) {
  Pairs pairs;
  for (int32_t x = int32_t(rng() % 6); x < width; x += 2 + int32_t(rng() % 9)) {
    int32_t last = std::min(width - 1, x + int32_t(rng() % 8));
    pairs.emplace_back(x, last);
    x = last;
  }
  bool terminated = true;
  switch (rng() % 12) {
    case 0:  // out of order
      if (pairs.size() > 2) std::swap(pairs[1], pairs[pairs.size() - 1]);
      break;
    case 1:  // touching or overlapping runs
      if (pairs.size() > 1) pairs[1].first = pairs[0].second + int32_t(rng() % 2);
      break;
    case 2:  // past the width, or reaching the last int
      if (!pairs.empty()) pairs.back().second = rng() % 2 ? width + 5 : INT32_MAX;
      break;
    case 3:  // reversed, or starting at the last int
      if (!pairs.empty()) pairs[pairs.size() / 2].first = rng() % 2 ? pairs[pairs.size() / 2].second + 3 : INT32_MAX;
      break;
    case 4:  // a terminator inside the line
      if (pairs.size() > 1) pairs[pairs.size() / 2] = {-1, -1};
      break;
    case 5:  // negative start
      if (!pairs.empty()) pairs[0].first = -7;
      break;
    case 6:  // no terminator (an empty read would end the image)
      terminated = pairs.empty();
      break;
    default: break;
  }
  return run_line(pairs, terminated);
}
