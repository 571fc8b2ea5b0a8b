// Set operations on clean run lines four runs at a time with AVX2: a check
// that a line is clean, the complement of a line, a line's runs cut to a
// span of columns, and the intersection of two lines. A run merge picks one
// run per step from lists that interleave at random and is bound by that
// choice; comparing blocks of four runs with four makes one choice per eight
// runs. The union is read in place from the lines as the edges around their
// common gaps. On machines with AVX-512 the merges compare the blocks
// sixteen parts a register, the intersection and union of lines checked
// whole check them sixteen values a step, and both give the same results.
//
// A line here is n (first, last) pairs after two values the functions may
// read (and the gaps write), followed by four pairs of slack they may read
// (rst_run_blocks_seal writes them) and, for outputs, four pairs of slack
// they may write. The buffer of a line given to the merges holds eight
// pairs past its runs: the merges read ahead into them.
#pragma once

#include <cstdint>

// Pairs of slack after the runs of a line given to or written by these
// functions.
constexpr int32_t rst_run_block_slack = 4;

// Pairs past the runs of a line that the merges (intersection, common gaps,
// union) may read, the slack among them: a line given to them lies in a
// buffer that holds them. Past the slack, what is read is not used.
constexpr int32_t rst_run_block_reach = 8;

// Whether the kernels run on this machine (AVX2) and are not turned off.
bool rst_run_blocks_available();

// Turns the kernels off (true) or back on, so that tests reach the scalar
// merges of machines without AVX2; nodes choose when they are initiated.
void rst_run_blocks_turn_off(bool off);

// Whether the intersection, common gaps and union take their AVX-512 merge:
// the machine has it and it is not turned off. Else they take the AVX2 one.
bool rst_run_blocks_wide();

// Turns the AVX-512 merge off (true) or back on, so that tests reach the
// AVX2 merge on machines with AVX-512.
void rst_run_blocks_turn_off_wide(bool off);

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

// As rst_run_blocks_clean on n runs that are not sealed: reads only their
// values.
bool rst_run_blocks_clean_unsealed(const int32_t* runs, int32_t n, int32_t width);

// Reduces n sealed clean runs to the width last_column + 1 by the factor
// k / 4096 (k at most 4096, columns below 2^19): with thin, every
// column with a set source column, s k / 4096 to e k / 4096; else only the
// columns a run covers well, s k / 4096 to b - 1 with b = (e + 1) k / 4096,
// less one where (e + 2) k / 4096 is b too (all rounded down). Empty spans
// are dropped and spans that touch join. The runs and their slack are
// overwritten; the m runs of the result, sorted and clean, go to out (room
// for n runs and the slack) or, when out is null, stay in runs. Returns m.
int32_t rst_run_blocks_reduce_width(int32_t* runs, int32_t n, int32_t k, int32_t last_column, bool thin, int32_t* out);

// As rst_run_blocks_reduce_width from n sealed runs that are checked as they
// are read, as rst_run_blocks_clean checks them in width: -1 when they are not
// clean. The runs are left as they are; out (room for n runs and the slack)
// is written either way.
int32_t rst_run_blocks_reduce_width_checked(const int32_t* runs, int32_t n, int32_t width, int32_t k,
                                            int32_t last_column, bool thin, int32_t* out);

// Writes the complement of n sealed clean runs inside width from out (room
// for n + 1 runs and the slack) and seals it; the count of its runs.
int32_t rst_run_blocks_complement(const int32_t* runs, int32_t n, int32_t width, int32_t* out);

// The runs of a line of n runs that meet columns x to last (0 <= x <= last <
// width), moved by -x into out with the first and the last cut to those
// columns, the runs checked first as rst_run_blocks_clean_unsealed checks
// them: the count of runs written, or -1, with nothing written, when the line
// is not clean. Reads only the runs' values and writes only the runs kept.
int32_t rst_run_blocks_clip_checked(const int32_t* runs, int32_t n, int32_t width, int32_t x, int32_t last,
                                    int32_t* out);

// Writes the intersection of two sealed clean lines into out (room for
// na + nb runs and the slack); the count of its runs, sorted and clean.
int32_t rst_run_blocks_intersect(const int32_t* a, int32_t na, const int32_t* b, int32_t nb, int32_t* out);

// Room in pairs that the checked kernels below may write for lines of na and
// nb runs: unclean lines can meet more often than clean ones.
inline int32_t rst_run_blocks_checked_room(int32_t na, int32_t nb) { return 4 * (na + nb) + 24; }

// The intersection of two sealed lines checked as it is taken: the count of
// its runs, or -1 when a run it reads is not clean. Runs it does not read
// (past the end of the other line) cannot change the result and are not
// checked. out holds rst_run_blocks_checked_room(na, nb) pairs.
int32_t rst_run_blocks_intersect_checked(const int32_t* a, int32_t na, const int32_t* b, int32_t nb, int32_t width,
                                         int32_t* out);

// Writes the gaps both of two clean lines leave (the complement of their
// union) into out (room for na + nb + 1 runs and the slack); the count of
// its runs, sorted and clean. The value before each line and its slack are
// overwritten.
int32_t rst_run_blocks_common_gaps(int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width, int32_t* out);

// As rst_run_blocks_common_gaps on lines not known to be clean: -1 when a run
// read is not clean. out holds rst_run_blocks_checked_room(na, nb) pairs.
int32_t rst_run_blocks_common_gaps_checked(int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width, int32_t* out);

// Writes the union of two clean lines, sealed or not, into out (room for
// na + nb + 1 runs and the slack); the count of its runs, sorted and clean.
// It is read from the edges around the common gaps, without a pass for the
// complement. The value before each line and its slack are overwritten.
int32_t rst_run_blocks_union(int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width, int32_t* out);

// As rst_run_blocks_union on lines not known to be clean: -1 when a run is
// not clean (the union reads every run). out holds
// rst_run_blocks_checked_room(na, nb) pairs.
int32_t rst_run_blocks_union_checked(int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width, int32_t* out);

// The intersection of two lines not known to be clean, each checked whole
// before it as rst_run_blocks_clean_unsealed checks: -1, the lines left as
// they are, when either is not clean; else the lines are sealed and the
// count of the runs written, as rst_run_blocks_intersect writes them.
// Cheaper than rst_run_blocks_intersect_checked where lines are mostly
// clean and read to their ends. out holds
// rst_run_blocks_checked_room(na, nb) pairs.
int32_t rst_run_blocks_intersect_clean(int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width, int32_t* out);
