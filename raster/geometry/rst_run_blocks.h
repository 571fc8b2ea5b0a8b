// Set operations on clean run lines four runs at a time with AVX2: a check
// that a line is clean, the complement of a line, and the intersection of
// two lines. A run merge picks one run per step from lists that interleave
// at random and is bound by that choice; comparing blocks of four runs with
// four makes one choice per eight runs. The union is the complement of the
// intersection of the complements, read in place from the lines.
//
// A line here is n (first, last) pairs followed by four pairs of slack the
// functions may read (rst_run_blocks_seal writes them) and, for outputs,
// four pairs of slack they may write.
#pragma once

#include <cstdint>

// Pairs of slack after the runs of a line given to or written by these
// functions.
constexpr int32_t rst_run_block_slack = 4;

// Whether the kernels run on this machine (AVX2).
bool rst_run_blocks_available();

// The pairs of a line of bytes before its final terminator.
inline int32_t rst_run_blocks_count(const int32_t* runs, int32_t bytes) {
  const int32_t pairs = bytes > 0 ? bytes / 8 : 0;
  return pairs > 0 && runs[2 * pairs - 2] == -1 ? pairs - 1 : pairs;
}

// Seals the n runs of a line with the pairs that end its blocks.
void rst_run_blocks_seal(int32_t* runs, int32_t n);

// Whether the n sealed runs are clean: inside [0, width), each ending at or
// after its start, each starting at least two columns past the previous end.
bool rst_run_blocks_clean(const int32_t* runs, int32_t n, int32_t width);

// Writes the complement of n clean runs inside width into out (room for
// n + 1 runs and the slack) and seals it; the count of its runs. The first
// run may start at out + 2 rather than out: *first is set to where it does.
int32_t rst_run_blocks_complement(const int32_t* runs, int32_t n, int32_t width, int32_t* out, int32_t** first);

// Writes the intersection of two sealed clean lines into out (room for
// na + nb runs and the slack); the count of its runs, sorted and clean.
int32_t rst_run_blocks_intersect(const int32_t* a, int32_t na, const int32_t* b, int32_t nb, int32_t* out);

// Writes the gaps both of two clean lines leave (the complement of their
// union) into out (room for na + nb + 1 runs and the slack); the count of
// its runs, sorted and clean. The value before each line and its slack are
// overwritten.
int32_t rst_run_blocks_common_gaps(int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width, int32_t* out);
