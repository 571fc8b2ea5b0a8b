// Walking untrusted run lines: RstRunWalk hands out the runs of a line as
// sorted, separated runs inside the width. Only the whole pairs a read
// returned are walked, up to the first pair starting at -1; runs are clamped
// to the columns, a run starting inside covered columns is trimmed, empty
// runs are dropped and runs that touch or overlap are joined, as RstDecodeRLE
// paints them.
#pragma once

#include <cstdint>

#include "raster/geometry/runs/rst_run_blocks.h"

class RstRunWalk {
 public:
  // bytes: what the read returned, at most the buffer's size.
  RstRunWalk(const int32_t* runs, int32_t bytes, int32_t width)
      : runs_(runs), pairs_(bytes > 0 ? bytes / 8 : 0), last_column_(width - 1) {}

  // The next clean run; false when none is left.
  bool next(int32_t& first, int32_t& last) {
    bool have = false;
    while (k_ < pairs_) {
      int32_t a = runs_[2 * k_], b = runs_[2 * k_ + 1];
      if (a == -1) {
        pairs_ = k_;
        break;
      }
      if (a < covered_) a = covered_;
      if (b > last_column_) b = last_column_;
      if (a > b) {
        ++k_;
        continue;
      }
      if (have && a > covered_) break;  // a separate run: left for the next call
      ++k_;
      if (!have) first = a;
      have = true;
      last = b;
      covered_ = b + 1;
    }
    return have;
  }

 private:
  const int32_t* runs_;
  int32_t pairs_;
  int32_t last_column_;
  int32_t k_ = 0;
  int32_t covered_ = 0;  // first column not covered by an earlier run
};

// Whether n runs are clean as they stand: each inside the width, ending at
// or after its start, starting at least two columns past the previous end.
// No branch per run: the walk's branches cost far more on the usual clean
// line.
inline bool rst_run_line_clean(const int32_t* runs, int32_t n, int32_t width) {
  int64_t previous = -2;
  bool bad = false;
  for (int32_t k = 0; k < n; ++k) {
    const int64_t first = runs[2 * k], last = runs[2 * k + 1];
    bad |= (first < previous + 2) | (last < first) | (last >= width);
    previous = last;
  }
  return !bad;
}

// Rewrites the run line in place as clean runs and the terminator, keeping
// no more runs than buffer_bytes holds with its terminator; its byte count
// (0 when the buffer cannot hold the terminator).
inline int32_t rst_clean_run_line(int32_t* runs, int32_t bytes, int32_t buffer_bytes, int32_t width) {
  if (buffer_bytes < 8) return 0;
  if (bytes > buffer_bytes) bytes = buffer_bytes;
  // A clean line (pairs before a final terminator, if any) only gets its
  // terminator.
  const int32_t pairs = bytes > 0 ? bytes / 8 : 0;
  const int32_t n = pairs > 0 && runs[2 * pairs - 2] == -1 ? pairs - 1 : pairs;
  const bool clean = n < buffer_bytes / 8 && (rst_run_blocks_available() ? rst_run_blocks_clean_unsealed(runs, n, width)
                                                                         : rst_run_line_clean(runs, n, width));
  if (clean) {
    runs[2 * n] = -1;
    runs[2 * n + 1] = -1;
    return n * 8 + 8;
  }
  // Each run written has consumed at least one pair, so writing never
  // overtakes the walk.
  RstRunWalk walk(runs, bytes, width);
  int32_t room = buffer_bytes / 8 - 1, kept = 0, first = 0, last = 0;
  while (kept < room && walk.next(first, last)) {
    runs[2 * kept] = first;
    runs[2 * kept + 1] = last;
    ++kept;
  }
  runs[2 * kept] = -1;
  runs[2 * kept + 1] = -1;
  return kept * 8 + 8;
}
