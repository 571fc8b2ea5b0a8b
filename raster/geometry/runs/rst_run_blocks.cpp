// Block-wise set operations on clean run lines (AVX2; the merges of two
// lines also with AVX-512 where the machine has it).
#include "raster/geometry/runs/rst_run_blocks.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics read the undefined vectors they start from,
// which it then reports as uninitialized in their own lines (GCC PR 105593).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define PK_RUN_BLOCKS 1
#endif

namespace {

// The pair sealing a line: it starts past every column and is empty, so
// it meets nothing, and its end is past every real end.
constexpr int32_t seal_first = INT32_MAX;
constexpr int32_t seal_last = INT32_MAX - 1;

std::atomic<bool> turned_off{false};
std::atomic<bool> wide_turned_off{false};

}  // namespace

void rst_run_blocks_turn_off(bool off) { turned_off.store(off, std::memory_order_relaxed); }

void rst_run_blocks_turn_off_wide(bool off) { wide_turned_off.store(off, std::memory_order_relaxed); }

void rst_run_blocks_seal(int32_t* runs, int32_t n) {
  for (int32_t k = 0; k < rst_run_block_slack; ++k) {
    runs[2 * (n + k)] = seal_first;
    runs[2 * (n + k) + 1] = seal_last;
  }
}

#if PK_RUN_BLOCKS

bool rst_run_blocks_available() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return has && !turned_off.load(std::memory_order_relaxed);
}

bool rst_run_blocks_wide() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  return has && !wide_turned_off.load(std::memory_order_relaxed);
}

__attribute__((target("avx2"))) bool rst_run_blocks_clean(const int32_t* runs, int32_t n, int32_t width) {
  // Eight values at a time against the next eight: every value inside the
  // width (unsigned, so negatives fail), a last at or after its first
  // (next > value - 1), a first two past the previous last (next > value
  // + 1). Values past the line are masked off.
  const int32_t values = 2 * n;
  const __m256i flip = _mm256_set1_epi32(INT32_MIN);
  const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(width) ^ 0x80000000u));
  const __m256i step = _mm256_setr_epi32(-1, 1, -1, 1, -1, 1, -1, 1);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i bad = _mm256_setzero_si256();
  for (int32_t t = 0; t < values; t += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + t));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + t + 1));
    const __m256i at = _mm256_add_epi32(lane, _mm256_set1_epi32(t));
    const __m256i in_line = _mm256_cmpgt_epi32(_mm256_set1_epi32(values), at);
    const __m256i has_next = _mm256_cmpgt_epi32(_mm256_set1_epi32(values - 1), at);
    const __m256i inside = _mm256_cmpgt_epi32(limit, _mm256_xor_si256(v, flip));
    const __m256i ordered = _mm256_cmpgt_epi32(next, _mm256_add_epi32(v, step));
    bad = _mm256_or_si256(bad, _mm256_andnot_si256(inside, in_line));
    bad = _mm256_or_si256(bad, _mm256_andnot_si256(ordered, has_next));
  }
  return _mm256_testz_si256(bad, bad) != 0;
}

namespace {

// The pass of rst_run_blocks_clean_unsealed over the values of a line of n
// runs: whether they are clean. With Count it also counts, lane by lane, the
// values below bound; the lanes past the line count nothing.
template <bool Count>
__attribute__((target("avx2"))) inline bool clean_pass(const int32_t* runs, int32_t n, int32_t width, __m256i bound,
                                                       __m256i& counts) {
  // As rst_run_blocks_clean, the whole blocks first; the last block's loads
  // are masked to the line (masked values read as 0). Every value is inside
  // the width when their unsigned maximum is, so the blocks only keep that
  // maximum besides the order.
  const int32_t values = 2 * n;
  if (values <= 0) return true;
  const __m256i flip = _mm256_set1_epi32(INT32_MIN);
  const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(width) ^ 0x80000000u));
  const __m256i step = _mm256_setr_epi32(-1, 1, -1, 1, -1, 1, -1, 1);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i ordered = _mm256_set1_epi32(-1);
  __m256i most = _mm256_setzero_si256();
  int32_t t = 0;
  for (; t + 9 <= values; t += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + t));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + t + 1));
    ordered = _mm256_and_si256(ordered, _mm256_cmpgt_epi32(next, _mm256_add_epi32(v, step)));
    most = _mm256_max_epu32(most, v);
    if (Count) counts = _mm256_sub_epi32(counts, _mm256_cmpgt_epi32(bound, v));
  }
  __m256i bad = _mm256_andnot_si256(ordered, _mm256_set1_epi32(-1));
  if (t < values) {
    const __m256i in_line = _mm256_cmpgt_epi32(_mm256_set1_epi32(values - t), lane);
    const __m256i has_next = _mm256_cmpgt_epi32(_mm256_set1_epi32(values - t - 1), lane);
    const __m256i v = _mm256_maskload_epi32(runs + t, in_line);
    const __m256i next = _mm256_maskload_epi32(runs + t + 1, has_next);
    bad = _mm256_or_si256(bad, _mm256_andnot_si256(_mm256_cmpgt_epi32(next, _mm256_add_epi32(v, step)), has_next));
    most = _mm256_max_epu32(most, v);
    if (Count) counts = _mm256_sub_epi32(counts, _mm256_and_si256(_mm256_cmpgt_epi32(bound, v), in_line));
  }
  bad = _mm256_or_si256(
      bad, _mm256_andnot_si256(_mm256_cmpgt_epi32(limit, _mm256_xor_si256(most, flip)), _mm256_set1_epi32(-1)));
  return _mm256_testz_si256(bad, bad) != 0;
}

}  // namespace

__attribute__((target("avx2"))) bool rst_run_blocks_clean_unsealed(const int32_t* runs, int32_t n, int32_t width) {
  __m256i unused = _mm256_setzero_si256();
  return clean_pass<false>(runs, n, width, unused, unused);
}

__attribute__((target("avx2"))) int32_t rst_run_blocks_complement(const int32_t* runs, int32_t n, int32_t width,
                                                                  int32_t* out) {
  // The gaps: (0, first - 1), (last + 1, next first - 1), ...,
  // (last + 1, width - 1); every value moves one place on and by one
  // column. The first gap is empty when a run starts at 0, and then the
  // values are read one place on instead, so that the gaps start at out;
  // the last is empty when a run ends at the last column.
  const int32_t values = 2 * n;
  int32_t count = 0;
  if (n > 0 && runs[0] == 0) {
    const __m256i step = _mm256_setr_epi32(1, -1, 1, -1, 1, -1, 1, -1);
    for (int32_t t = 0; t < values - 1; t += 8) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + 1 + t));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + t), _mm256_add_epi32(v, step));
    }
    out[values - 1] = width - 1;
    count = n;
  } else {
    const __m256i step = _mm256_setr_epi32(-1, 1, -1, 1, -1, 1, -1, 1);
    for (int32_t t = 0; t < values; t += 8) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + t));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 1 + t), _mm256_add_epi32(v, step));
    }
    out[0] = 0;
    out[values + 1] = width - 1;
    count = n + 1;
  }
  if (count > 0 && out[2 * count - 2] > out[2 * count - 1]) --count;
  rst_run_blocks_seal(out, count);
  return count;
}

__attribute__((target("avx2"))) int32_t rst_run_blocks_clip_checked(const int32_t* runs, int32_t n, int32_t width,
                                                                    int32_t x, int32_t last, int32_t* out) {
  // The check's pass also counts, in the lanes of the firsts, the runs
  // starting at or before last and, in the lanes of the lasts, those ending
  // before x: on a clean line the runs kept are the ones between the two
  // counts. A second pass moves them, the last block's loads and stores
  // masked to them.
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i bound = _mm256_setr_epi32(last + 1, x, last + 1, x, last + 1, x, last + 1, x);
  __m256i counts = _mm256_setzero_si256();
  if (!clean_pass<true>(runs, n, width, bound, counts)) return -1;
  if (n <= 0) return 0;
  // The firsts' counts and the lasts' counts, each summed over its lanes.
  const __m128i halves = _mm_add_epi32(_mm256_castsi256_si128(counts), _mm256_extracti128_si256(counts, 1));
  const __m128i sums = _mm_add_epi32(halves, _mm_unpackhi_epi64(halves, halves));
  const int32_t through = _mm_cvtsi128_si32(sums);
  const int32_t before = _mm_extract_epi32(sums, 1);
  const int32_t kept = through - before;
  if (kept <= 0) return 0;
  const int32_t* from = runs + 2 * before;
  const int32_t moved = 2 * kept;
  const __m256i shift = _mm256_set1_epi32(x);
  int32_t u = 0;
  for (; u + 8 <= moved; u += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + u));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + u), _mm256_sub_epi32(v, shift));
  }
  if (u < moved) {
    const __m256i in_kept = _mm256_cmpgt_epi32(_mm256_set1_epi32(moved - u), lane);
    const __m256i v = _mm256_maskload_epi32(from + u, in_kept);
    _mm256_maskstore_epi32(out + u, in_kept, _mm256_sub_epi32(v, shift));
  }
  if (from[0] < x) out[0] = 0;
  if (from[moved - 1] > last) out[moved - 1] = last - x;
  return kept;
}

namespace {

// For each of the 16 sets of four pairs, the indices that pack the pairs
// kept to the front, and the count of values kept (a load where a count of
// bits would take three steps).
struct PackTable {
  alignas(32) int32_t index[16][8];
  int64_t values[16];
  PackTable() : index(), values() {
    for (int mask = 0; mask < 16; ++mask) {
      int at = 0;
      for (int k = 0; k < 4; ++k) {
        if (!(mask & (1 << k))) continue;
        index[mask][at++] = 2 * k;
        index[mask][at++] = 2 * k + 1;
      }
      values[mask] = at;
      for (; at < 8; ++at) index[mask][at] = 0;
    }
  }
};

const PackTable pack_table;

// The common parts of one run of A (as (first, -last) in every pair) with
// four runs of B (likewise): written in order where not empty; the new end
// of the output. With the lasts negated one maximum gives both ends, and a
// pair is kept when first - last + offset, formed in the upper half of its
// 64 bits, is negative (it wraps only for values no clean line holds): an
// offset of -1 keeps first <= last, one of +1 first + 2 <= last.
__attribute__((target("avx2,popcnt"))) inline int32_t* put_common(__m256i a_run, __m256i b_runs, __m256i signs,
                                                                  __m256i offset, int32_t* out) {
  const __m256i both = _mm256_max_epi32(a_run, b_runs);
  const __m256i span = _mm256_add_epi32(_mm256_add_epi32(both, _mm256_slli_epi64(both, 32)), offset);
  const unsigned keep = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(span)));
  const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(pack_table.index[keep]));
  const __m256i pairs = _mm256_sign_epi32(both, signs);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(pairs, index));
  return out + pack_table.values[keep];
}

// Run k of a block as (first, -last) in all four pairs.
__attribute__((target("avx2"))) inline __m256i spread(const int32_t* runs, int k, __m256i signs) {
  int64_t pair;
  std::memcpy(&pair, runs + 2 * k, 8);
  return _mm256_sign_epi32(_mm256_set1_epi64x(pair), signs);
}

// The values of the block of eight at p that break a clean line whose
// values run from line to end: each inside the width (unsigned, so negatives
// fail), a last at or after its first, a first two past the previous last.
// Values outside the line are masked off, and the first value has no
// previous one. Odd is whether p - line is odd (lane 0 then holds a last).
template <bool Odd>
__attribute__((target("avx2"))) inline __m256i unclean_values(const int32_t* p, const int32_t* line, const int32_t* end,
                                                              __m256i limit) {
  const __m256i flip = _mm256_set1_epi32(INT32_MIN);
  const __m256i step =
      Odd ? _mm256_setr_epi32(-1, 1, -1, 1, -1, 1, -1, 1) : _mm256_setr_epi32(1, -1, 1, -1, 1, -1, 1, -1);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i previous = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
  const __m256i below = _mm256_set1_epi32(static_cast<int32_t>(line - p));
  const __m256i before_end = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int32_t>(end - p)), lane);
  const __m256i in_line = _mm256_andnot_si256(_mm256_cmpgt_epi32(below, lane), before_end);
  const __m256i has_previous = _mm256_and_si256(_mm256_cmpgt_epi32(lane, below), before_end);
  const __m256i inside = _mm256_cmpgt_epi32(limit, _mm256_xor_si256(v, flip));
  const __m256i ordered = _mm256_cmpgt_epi32(v, _mm256_add_epi32(previous, step));
  return _mm256_or_si256(_mm256_andnot_si256(inside, in_line), _mm256_andnot_si256(ordered, has_previous));
}

// The values of a sealed line of n runs that break a clean line (as
// rst_run_blocks_clean): whole blocks without masks, then the last one
// masked to the line.
__attribute__((target("avx2"))) __m256i unclean_line(const int32_t* runs, int32_t n, __m256i limit) {
  const int32_t values = 2 * n;
  const __m256i flip = _mm256_set1_epi32(INT32_MIN);
  const __m256i step = _mm256_setr_epi32(-1, 1, -1, 1, -1, 1, -1, 1);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i good = _mm256_set1_epi32(-1);
  int32_t t = 0;
  for (; t + 9 <= values; t += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + t));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + t + 1));
    const __m256i inside = _mm256_cmpgt_epi32(limit, _mm256_xor_si256(v, flip));
    const __m256i ordered = _mm256_cmpgt_epi32(next, _mm256_add_epi32(v, step));
    good = _mm256_and_si256(good, _mm256_and_si256(inside, ordered));
  }
  __m256i bad = _mm256_andnot_si256(good, _mm256_set1_epi32(-1));
  if (t < values) {
    const __m256i in_line = _mm256_cmpgt_epi32(_mm256_set1_epi32(values - t), lane);
    const __m256i has_next = _mm256_cmpgt_epi32(_mm256_set1_epi32(values - t - 1), lane);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + t));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs + t + 1));
    const __m256i inside = _mm256_cmpgt_epi32(limit, _mm256_xor_si256(v, flip));
    const __m256i ordered = _mm256_cmpgt_epi32(next, _mm256_add_epi32(v, step));
    bad = _mm256_or_si256(bad, _mm256_andnot_si256(inside, in_line));
    bad = _mm256_or_si256(bad, _mm256_andnot_si256(ordered, has_next));
  }
  return bad;
}

// The lines a checked intersection reads: where each one's values start and
// end, and the width.
struct LineBounds {
  const int32_t* a_line;
  const int32_t* a_end;
  const int32_t* b_line;
  const int32_t* b_end;
  int32_t width;
};

// What the block merge reads and writes. With runs, the lines are runs and
// their common parts are written. With gaps or edges, the pointers are one
// value before two lines of runs and each pair read is (last, next first):
// gaps writes the common gaps, (last + 1, next first - 1), and edges the
// edges the union has around them, (last, next first), where the gap
// between is not empty.
enum class BlockPairs { runs, gaps, edges };

// The common parts of two lines of blocks, as mode says. With bounds, every
// block read is checked, and an unclean one gives -1.
template <BlockPairs Mode>
__attribute__((target("avx2,popcnt"))) int32_t intersect_blocks(const int32_t* a, int32_t na, const int32_t* b,
                                                                int32_t nb, int32_t* out,
                                                                const LineBounds* bounds = nullptr) {
  // Four runs of A against four of B: the sixteen common parts in the
  // order (run of A, run of B), which is the order of the columns since
  // the runs of each line are sorted and apart. Then the block whose last
  // run ends first moves on (B's on a tie): no later run of the other line
  // can meet it. So every pair of blocks that can meet is compared once,
  // in column order.
  constexpr bool odd = Mode != BlockPairs::runs;
  const __m256i signs = _mm256_setr_epi32(1, -1, 1, -1, 1, -1, 1, -1);
  const __m256i bias = _mm256_set1_epi32(Mode == BlockPairs::gaps ? 1 : 0);
  const __m256i offset = _mm256_set1_epi64x(
      static_cast<int64_t>(Mode == BlockPairs::edges ? UINT64_C(0x0000000100000000) : UINT64_C(0xFFFFFFFF00000000)));
  const __m256i limit =
      _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(bounds ? bounds->width : 0) ^ 0x80000000u));
  __m256i bad = _mm256_setzero_si256();
  int32_t* o = out;
  const int32_t* a_end = a + 2 * na;
  const int32_t* b_end = b + 2 * nb;
  while (a < a_end && b < b_end) {
    const __m256i vb =
        _mm256_add_epi32(_mm256_sign_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), signs), bias);
    o = put_common(_mm256_add_epi32(spread(a, 0, signs), bias), vb, signs, offset, o);
    o = put_common(_mm256_add_epi32(spread(a, 1, signs), bias), vb, signs, offset, o);
    o = put_common(_mm256_add_epi32(spread(a, 2, signs), bias), vb, signs, offset, o);
    o = put_common(_mm256_add_epi32(spread(a, 3, signs), bias), vb, signs, offset, o);
    // The step is chosen by masks, not a branch: which block ends first is
    // as good as random, and a mispredicted branch costs more than the
    // selects.
    const intptr_t step_a = -static_cast<intptr_t>(a[7] < b[7]);
    if (Mode != BlockPairs::runs && bounds) {
      // The block moving on is checked as it is left.
      const int32_t* left = b + ((a - b) & step_a);
      const int32_t* line = bounds->b_line + ((bounds->a_line - bounds->b_line) & step_a);
      const int32_t* end = bounds->b_end + ((bounds->a_end - bounds->b_end) & step_a);
      bad = _mm256_or_si256(bad, unclean_values<odd>(left, line, end, limit));
    }
    a += 8 & step_a;
    b += 8 & ~step_a;
  }
  if (Mode == BlockPairs::runs && bounds) {
    // Runs are blocks of their own lines: the blocks read, up to the one
    // where the merge ended, are checked in one pass after it, cheaper than
    // checks in its steps.
    const int32_t* a_read = a < a_end ? (a + 8 < a_end ? a + 8 : a_end) : a_end;
    const int32_t* b_read = b < b_end ? (b + 8 < b_end ? b + 8 : b_end) : b_end;
    bad = _mm256_or_si256(unclean_line(bounds->a_line, static_cast<int32_t>((a_read - bounds->a_line) / 2), limit),
                          unclean_line(bounds->b_line, static_cast<int32_t>((b_read - bounds->b_line) / 2), limit));
    if (_mm256_testz_si256(bad, bad) == 0) return -1;
  } else if (bounds) {
    // The block of the other line where the merge ended was read too.
    if (a < a_end) bad = _mm256_or_si256(bad, unclean_values<odd>(a, bounds->a_line, bounds->a_end, limit));
    if (b < b_end) bad = _mm256_or_si256(bad, unclean_values<odd>(b, bounds->b_line, bounds->b_end, limit));
    if (_mm256_testz_si256(bad, bad) == 0) return -1;
  }
  return static_cast<int32_t>((o - out) / 2);
}

// The block merge of intersect_blocks with AVX-512. The sixteen common parts
// of two blocks take one register of starts and one of ends: the firsts and
// the lasts of each block are spread by permutes, so one maximum, one
// minimum and one compare give every part and its mask, and the kept starts
// and ends are packed by a compress each and interleaved into pairs again.
// The merge is bound by its step, which waits on the lasts of the blocks
// to compare: each line's next last is loaded a step ahead, so the step
// waits on a compare and its selects, not on a load from the block it
// chose. With bounds, each block is checked as it is left, as in the gaps
// of intersect_blocks. The store is masked to the pairs kept, unless Roomy
// says the output has room for sixteen pairs past any it can hold: whole
// registers are then stored. Bounded says whether there are bounds, so
// that the merge without them keeps its values in registers.
template <BlockPairs Mode, bool Roomy, bool Bounded>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt"))) int32_t intersect_blocks_wide(
    const int32_t* a, int32_t na, const int32_t* b, int32_t nb, int32_t* out, const LineBounds* bounds) {
  // Part k is run k / 4 of A with run k % 4 of B: the order of the columns,
  // as in intersect_blocks.
  const __m512i a_firsts = _mm512_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6);
  const __m512i a_lasts = _mm512_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3, 5, 5, 5, 5, 7, 7, 7, 7);
  const __m512i b_firsts = _mm512_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6, 0, 2, 4, 6, 0, 2, 4, 6);
  const __m512i b_lasts = _mm512_setr_epi32(1, 3, 5, 7, 1, 3, 5, 7, 1, 3, 5, 7, 1, 3, 5, 7);
  const __m512i low_pairs = _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const __m512i high_pairs = _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  // Runs are kept where first <= last. A pair (last, next first) of gaps or
  // edges is kept where last + 2 <= next first; gaps are written as
  // (last + 1, next first - 1). A line's values stay below INT32_MAX where
  // they are compared with 1 added.
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i bias = _mm512_set1_epi32(Mode == BlockPairs::gaps ? 1 : 0);
  constexpr bool odd_lines = Mode != BlockPairs::runs;
  const __m256i limit =
      _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(Bounded ? bounds->width : 0) ^ 0x80000000u));
  __m256i bad = _mm256_setzero_si256();
  int32_t* o = out;
  const int32_t* a_end = a + 2 * na;
  const int32_t* b_end = b + 2 * nb;
  // The last values of the current blocks, read while the merge goes on.
  int32_t a_last = a < a_end ? a[7] : 0, b_last = b < b_end ? b[7] : 0;
  while (a < a_end && b < b_end) {
    // The last values of the blocks after them, for the step. After a
    // line's last block they lie in the pairs the merge reads ahead: the
    // step that takes them ends the merge, so they are never compared. Read
    // without a choice of place, they keep the step's wait short.
    const int32_t a_then = a[15];
    const int32_t b_then = b[15];
    if (Bounded) {
      // The block moving on is checked as it is left.
      const intptr_t step_a = -static_cast<intptr_t>(a_last < b_last);
      const int32_t* left = b + ((a - b) & step_a);
      const int32_t* line = bounds->b_line + ((bounds->a_line - bounds->b_line) & step_a);
      const int32_t* end = bounds->b_end + ((bounds->a_end - bounds->b_end) & step_a);
      bad = _mm256_or_si256(bad, unclean_values<odd_lines>(left, line, end, limit));
    }
    const __m512i va = _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)));
    const __m512i vb = _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
    const __m512i starts =
        _mm512_max_epi32(_mm512_permutexvar_epi32(a_firsts, va), _mm512_permutexvar_epi32(b_firsts, vb));
    const __m512i ends = _mm512_min_epi32(_mm512_permutexvar_epi32(a_lasts, va), _mm512_permutexvar_epi32(b_lasts, vb));
    const __mmask16 keep = Mode == BlockPairs::runs ? _mm512_cmple_epi32_mask(starts, ends)
                                                    : _mm512_cmplt_epi32_mask(_mm512_add_epi32(starts, one), ends);
    const __m512i kept_starts = _mm512_maskz_compress_epi32(keep, _mm512_add_epi32(starts, bias));
    const __m512i kept_ends = _mm512_maskz_compress_epi32(keep, _mm512_sub_epi32(ends, bias));
    const __m512i low = _mm512_permutex2var_epi32(kept_starts, low_pairs, kept_ends);
    const __m512i high = _mm512_permutex2var_epi32(kept_starts, high_pairs, kept_ends);
    const unsigned count = static_cast<unsigned>(_mm_popcnt_u32(_cvtmask16_u32(keep)));
    if (Roomy) {
      _mm512_storeu_si512(o, low);
      _mm512_storeu_si512(o + 16, high);
    } else {
      const uint32_t values = _bzhi_u32(0xFFFFFFFFu, 2 * count);
      _mm512_mask_storeu_epi32(o, _cvtu32_mask16(values & 0xFFFF), low);
      _mm512_mask_storeu_epi32(o + 16, _cvtu32_mask16(values >> 16), high);
    }
    o += 2 * count;
    // The block ending first moves on (B's on a tie). The choice is as good
    // as random: conditional moves, which the compiler would make a branch.
    const int32_t* a_next = a + 8;
    const int32_t* b_next = b + 8;
    asm("cmpl %[b_last], %[a_last]\n\t"
        "cmovl %[a_next], %[a]\n\t"
        "cmovl %[a_then], %[a_last]\n\t"
        "cmovge %[b_next], %[b]\n\t"
        "cmovge %[b_then], %[b_last]"
        : [a] "+r"(a), [b] "+r"(b), [a_last] "+r"(a_last), [b_last] "+r"(b_last)
        : [a_next] "r"(a_next), [b_next] "r"(b_next), [a_then] "r"(a_then), [b_then] "r"(b_then)
        : "cc");
  }
  if (Bounded) {
    // The block of the other line where the merge ended was read too.
    if (a < a_end) bad = _mm256_or_si256(bad, unclean_values<odd_lines>(a, bounds->a_line, bounds->a_end, limit));
    if (b < b_end) bad = _mm256_or_si256(bad, unclean_values<odd_lines>(b, bounds->b_line, bounds->b_end, limit));
    if (_mm256_testz_si256(bad, bad) == 0) return -1;
  }
  return static_cast<int32_t>((o - out) / 2);
}

// The common parts as mode says, by the wide merge where the machine has it.
// Roomy: out holds 4 (na + nb) + 16 pairs for the na and nb pairs merged
// (the checked room of the lines whose runs or gaps they are), so the wide
// merge may store whole registers: it takes at most (na + 3) / 4 + (nb + 3)
// / 4 - 1 steps of sixteen parts, so with the sixteen pairs it stores past
// its output it writes at most 4 (na + nb) + 8, and na + nb + 16 on clean
// lines.
template <BlockPairs Mode, bool Roomy = false>
int32_t merge_blocks(const int32_t* a, int32_t na, const int32_t* b, int32_t nb, int32_t* out,
                     const LineBounds* bounds = nullptr) {
  if (!rst_run_blocks_wide()) return intersect_blocks<Mode>(a, na, b, nb, out, bounds);
  if (bounds) return intersect_blocks_wide<Mode, Roomy, true>(a, na, b, nb, out, bounds);
  return intersect_blocks_wide<Mode, Roomy, false>(a, na, b, nb, out, nullptr);
}

// Seals n runs as gaps: the value before them (before) and the one after
// close the first and the last gap at the edges, and the pairs read past
// them are (first, last) seals.
void seal_gaps(int32_t* runs, int32_t n, int32_t width, int32_t before = -1) {
  runs[-1] = before;
  runs[2 * n] = width;
  for (int32_t k = 1; k <= rst_run_block_slack; ++k) {
    runs[2 * n + 2 * k - 1] = seal_first - 1;
    runs[2 * n + 2 * k] = seal_last + 1;
  }
}

}  // namespace

int32_t rst_run_blocks_intersect(const int32_t* a, int32_t na, const int32_t* b, int32_t nb, int32_t* out) {
  return merge_blocks<BlockPairs::runs>(a, na, b, nb, out);
}

int32_t rst_run_blocks_intersect_checked(const int32_t* a, int32_t na, const int32_t* b, int32_t nb, int32_t width,
                                         int32_t* out) {
  const LineBounds bounds{a, a + 2 * na, b, b + 2 * nb, width};
  return merge_blocks<BlockPairs::runs, true>(a, na, b, nb, out, &bounds);
}

int32_t rst_run_blocks_common_gaps(int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width, int32_t* out) {
  // The gaps of a line, empty ones at the edges included, are its runs'
  // values one place on: (-1 + 1, first - 1), (last + 1, next first - 1),
  // ..., (last + 1, width - 1). Empty gaps meet nothing.
  seal_gaps(a, na, width);
  seal_gaps(b, nb, width);
  return merge_blocks<BlockPairs::gaps>(a - 1, na + 1, b - 1, nb + 1, out);
}

int32_t rst_run_blocks_common_gaps_checked(int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width,
                                           int32_t* out) {
  const LineBounds bounds{a, a + 2 * na, b, b + 2 * nb, width};
  seal_gaps(a, na, width);
  seal_gaps(b, nb, width);
  return merge_blocks<BlockPairs::gaps, true>(a - 1, na + 1, b - 1, nb + 1, out, &bounds);
}

namespace {

// As rst_run_blocks_clean_unsealed with AVX-512: sixteen values a step, the
// last step's loads masked to the line. With Copy the values also go to out,
// whether they are clean or not.
template <bool Copy>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt"))) inline bool clean_wide(const int32_t* runs,
                                                                                                 int32_t n,
                                                                                                 int32_t width,
                                                                                                 int32_t* out) {
  const int32_t values = 2 * n;
  const __m512i step = _mm512_setr_epi32(-1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1);
  __mmask16 bad = 0;
  __m512i most = _mm512_setzero_si512();
  int32_t t = 0;
  for (; t + 17 <= values; t += 16) {
    const __m512i v = _mm512_loadu_si512(runs + t);
    const __m512i next = _mm512_loadu_si512(runs + t + 1);
    if (Copy) _mm512_storeu_si512(out + t, v);
    bad = _kor_mask16(bad, _mm512_cmple_epi32_mask(next, _mm512_add_epi32(v, step)));
    most = _mm512_max_epu32(most, v);
  }
  if (t < values) {
    const __mmask16 in_line = _cvtu32_mask16(_bzhi_u32(0xFFFFu, static_cast<unsigned>(values - t)));
    const __mmask16 has_next = _cvtu32_mask16(_bzhi_u32(0xFFFFu, static_cast<unsigned>(values - t - 1)));
    const __m512i v = _mm512_maskz_loadu_epi32(in_line, runs + t);
    const __m512i next = _mm512_maskz_loadu_epi32(has_next, runs + t + 1);
    if (Copy) _mm512_mask_storeu_epi32(out + t, in_line, v);
    bad = _kor_mask16(bad, _mm512_mask_cmple_epi32_mask(has_next, next, _mm512_add_epi32(v, step)));
    most = _mm512_max_epu32(most, v);
  }
  bad = _kor_mask16(bad, _mm512_cmpge_epu32_mask(most, _mm512_set1_epi32(width)));
  return _cvtmask16_u32(bad) == 0;
}

// Whether two lines are clean, each checked whole with AVX2: a pass a line
// that reads only its values costs less than checks in the merge's steps.
bool clean_lines(const int32_t* a, int32_t na, const int32_t* b, int32_t nb, int32_t width) {
  return rst_run_blocks_clean_unsealed(a, na, width) && rst_run_blocks_clean_unsealed(b, nb, width);
}

// The union of two lines with runs, from the edges around their common gaps
// that merge_edges (a merge of the edges mode, from out + 1) writes; the
// lines are sealed for it. The gap before the line that starts first can
// meet only the other line's first gap, and it is made one that meets
// nothing: the union starts at that line's first run and the edges follow
// it. The gap after the last runs is a common gap when it is not empty, and
// its edges then end the union; else the union ends at the last column.
template <class MergeEdges>
inline int32_t union_around(int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width, int32_t* out,
                            MergeEdges merge_edges) {
  out[0] = a[0] < b[0] ? a[0] : b[0];
  const int64_t last = a[2 * na - 1] > b[2 * nb - 1] ? a[2 * na - 1] : b[2 * nb - 1];
  const bool a_first = a[0] <= b[0];
  seal_gaps(a, na, width, a_first ? seal_first - 1 : -1);
  seal_gaps(b, nb, width, a_first ? -1 : seal_first - 1);
  const int32_t m = merge_edges(a - 1, na + 1, b - 1, nb + 1, out + 1);
  if (last + 2 <= width) return m;
  out[2 * m + 1] = static_cast<int32_t>(last);
  return m + 1;
}

// The union of two lines of the AVX2 route. The merge reads every run of
// both lines, so where checked says, they are checked whole before it. A
// line without runs leaves the other as it is.
__attribute__((target("avx2,popcnt"))) int32_t union_of(int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width,
                                                        int32_t* out, bool checked) {
  if (checked && !clean_lines(a, na, b, nb, width)) return -1;
  if (na == 0 || nb == 0) {
    std::memcpy(out, na == 0 ? b : a, size_t(na + nb) * 8);
    return na + nb;
  }
  // Checked lines are clean here, and their out holds the checked room for
  // na and nb runs, more than the na + nb + 19 pairs the merge of their
  // gaps may write from out + 1.
  return union_around(a, na, b, nb, width, out,
                      [checked](const int32_t* ga, int32_t ma, const int32_t* gb, int32_t mb, int32_t* at) {
                        return checked ? merge_blocks<BlockPairs::edges, true>(ga, ma, gb, mb, at)
                                       : merge_blocks<BlockPairs::edges>(ga, ma, gb, mb, at);
                      });
}

// The checked union of the AVX-512 route: the line left alone is copied as
// it is checked.
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt"))) int32_t union_checked_wide(
    int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width, int32_t* out) {
  if (na == 0 || nb == 0) return clean_wide<true>(na == 0 ? b : a, na + nb, width, out) ? na + nb : -1;
  if (!clean_wide<false>(a, na, width, nullptr) || !clean_wide<false>(b, nb, width, nullptr)) return -1;
  return union_around(a, na, b, nb, width, out,
                      [](const int32_t* ga, int32_t ma, const int32_t* gb, int32_t mb, int32_t* at) {
                        return intersect_blocks_wide<BlockPairs::edges, true, false>(ga, ma, gb, mb, at, nullptr);
                      });
}

// The intersection of rst_run_blocks_intersect_clean on the AVX-512 route.
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,bmi2,popcnt"))) int32_t intersect_clean_wide(
    int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width, int32_t* out) {
  if (!clean_wide<false>(a, na, width, nullptr) || !clean_wide<false>(b, nb, width, nullptr)) return -1;
  rst_run_blocks_seal(a, na);
  rst_run_blocks_seal(b, nb);
  return intersect_blocks_wide<BlockPairs::runs, true, false>(a, na, b, nb, out, nullptr);
}

}  // namespace

int32_t rst_run_blocks_union(int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width, int32_t* out) {
  return union_of(a, na, b, nb, width, out, false);
}

int32_t rst_run_blocks_union_checked(int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width, int32_t* out) {
  if (rst_run_blocks_wide()) return union_checked_wide(a, na, b, nb, width, out);
  return union_of(a, na, b, nb, width, out, true);
}

int32_t rst_run_blocks_intersect_clean(int32_t* a, int32_t na, int32_t* b, int32_t nb, int32_t width, int32_t* out) {
  if (rst_run_blocks_wide()) return intersect_clean_wide(a, na, b, nb, width, out);
  if (!clean_lines(a, na, b, nb, width)) return -1;
  rst_run_blocks_seal(a, na);
  rst_run_blocks_seal(b, nb);
  return intersect_blocks<BlockPairs::runs>(a, na, b, nb, out);
}

namespace {

// For each of the 256 sets of eight values, the indices (a byte each) that
// pack the values kept to the front.
struct ValuePackTable {
  uint64_t index[256];
  ValuePackTable() : index() {
    for (int mask = 0; mask < 256; ++mask) {
      int at = 0;
      for (int k = 0; k < 8; ++k)
        if (mask & (1 << k)) index[mask] |= static_cast<uint64_t>(k) << (8 * at++);
    }
  }
};

const ValuePackTable value_pack_table;

// Source columns mapped as the edges of thin spans.
__attribute__((target("avx2"))) inline __m256i thin_spans(__m256i x, __m256i factor, __m256i end_limit) {
  return _mm256_min_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(x, factor), 12), end_limit);
}

// The values of a block of eight v (next: the eight one place on) that break
// a clean line inside the width whose first value is at an even place, as in
// rst_run_blocks_clean; in_line and has_next mask the values of the line and
// those with a next one in it.
__attribute__((target("avx2"))) inline __m256i unclean_block(__m256i v, __m256i next, __m256i limit, __m256i in_line,
                                                             __m256i has_next) {
  const __m256i flip = _mm256_set1_epi32(INT32_MIN);
  const __m256i step = _mm256_setr_epi32(-1, 1, -1, 1, -1, 1, -1, 1);
  const __m256i inside = _mm256_cmpgt_epi32(limit, _mm256_xor_si256(v, flip));
  const __m256i ordered = _mm256_cmpgt_epi32(next, _mm256_add_epi32(v, step));
  return _mm256_or_si256(_mm256_andnot_si256(inside, in_line), _mm256_andnot_si256(ordered, has_next));
}

// Writes the values of the block v kept by the join at w: a start where it
// is two columns past the end before it (the last value of the block
// before, turned, in lane 0 of turned), an end where the start after it
// (in next, the values one place on) is two columns on; in_line masks the
// values of the line. The new end of the output.
__attribute__((target("avx2,popcnt"))) inline int32_t* put_joined(__m256i v, __m256i next, __m256i in_line,
                                                                  __m256i& turned, int32_t* w) {
  const __m256i rotate = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
  const __m256i v_turned = _mm256_permutevar8x32_epi32(v, rotate);
  const __m256i previous = _mm256_blend_epi32(v_turned, turned, 0x01);
  turned = v_turned;
  const __m256i later = _mm256_blend_epi32(v, next, 0xAA);
  const __m256i earlier = _mm256_add_epi32(_mm256_blend_epi32(previous, v, 0xAA), _mm256_set1_epi32(1));
  const __m256i kept = _mm256_and_si256(_mm256_cmpgt_epi32(later, earlier), in_line);
  const unsigned keep = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(kept)));
  const __m256i index = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(value_pack_table.index[keep])));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), _mm256_permutevar8x32_epi32(v, index));
  return w + _mm_popcnt_u32(keep);
}

// Maps the source columns at in as the edges of thin spans and joins the
// spans that touch into out (which may be in); the kept values alternate
// start, end. With Check the source values are checked as they are read
// (limit: the width as rst_run_blocks_clean takes it), and -1 is returned
// when they are not clean. Blocks are mapped one ahead, so the values one
// place on come from the mapped blocks; the writes never reach the values
// still to read.
template <bool Check>
__attribute__((target("avx2,popcnt"))) int32_t join_thin_spans(const int32_t* in, int32_t values, __m256i factor,
                                                               __m256i end_limit, int32_t* out, __m256i limit) {
  const __m256i all = _mm256_set1_epi32(-1);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  int32_t* w = out;
  __m256i turned = _mm256_set1_epi32(-2);
  __m256i bad = _mm256_setzero_si256();
  int32_t t = 0;
  if (values > 8) {
    // Blocks wholly in the line with the next value in it too.
    __m256i v = thin_spans(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), factor, end_limit);
    for (; t + 8 < values; t += 8) {
      const __m256i following =
          thin_spans(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + t + 8)), factor, end_limit);
      const __m256i next = _mm256_alignr_epi8(_mm256_permute2x128_si256(v, following, 0x21), v, 4);
      if (Check) {
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + t));
        const __m256i raw_next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + t + 1));
        bad = _mm256_or_si256(bad, unclean_block(raw, raw_next, limit, all, all));
      }
      w = put_joined(v, next, all, turned, w);
      v = following;
    }
  }
  // The last block, masked to the line.
  for (; t < values; t += 8) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + t));
    const __m256i raw_next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + t + 1));
    const __m256i has_next = _mm256_cmpgt_epi32(_mm256_set1_epi32(values - t - 1), lane);
    const __m256i in_line = _mm256_cmpgt_epi32(_mm256_set1_epi32(values - t), lane);
    const __m256i next =
        _mm256_blendv_epi8(_mm256_set1_epi32(INT32_MAX), thin_spans(raw_next, factor, end_limit), has_next);
    if (Check) bad = _mm256_or_si256(bad, unclean_block(raw, raw_next, limit, in_line, has_next));
    w = put_joined(thin_spans(raw, factor, end_limit), next, in_line, turned, w);
  }
  if (Check && _mm256_testz_si256(bad, bad) == 0) return -1;
  return static_cast<int32_t>((w - out) / 2);
}

// The width reduction of rst_run_blocks_reduce_width from the runs at in into
// out (which may be in). With Check the runs are checked as they are read, as
// in join_spans.
template <bool Check>
__attribute__((target("avx2,popcnt"))) int32_t reduce_width_blocks(const int32_t* in, int32_t n, int32_t width,
                                                                   int32_t k, int32_t last_column, bool thin,
                                                                   int32_t* out) {
  const __m256i factor = _mm256_set1_epi32(k);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i odd = _mm256_setr_epi32(0, -1, 0, -1, 0, -1, 0, -1);
  const __m256i end_limit = _mm256_set1_epi32(thin ? last_column : last_column + 1);
  const __m256i pair_lane = _mm256_setr_epi64x(0, 1, 2, 3);
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(width) ^ 0x80000000u));
  // Thin spans are never empty (a start maps inside the width, an end to
  // the start's column or past it), so they are mapped as they are joined.
  if (thin) return join_thin_spans<Check>(in, 2 * n, factor, end_limit, out, limit);
  // Four runs a step are mapped to spans and the empty ones packed out: the
  // writes never pass the values still to be read, and stay in the slack.
  // The spans of a clean line never touch: a run's b is at most the column
  // of e + 2, which the next start s >= e + 2 maps to or past, and b drops
  // a column where e + 2 maps to it. So nothing is joined.
  int32_t* o = out;
  __m256i bad = _mm256_setzero_si256();
  for (int32_t t = 0; t < 2 * n; t += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + t));
    if (Check) {
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + t + 1));
      const __m256i in_line = _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * n - t), lane);
      const __m256i has_next = _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * n - t - 1), lane);
      bad = _mm256_or_si256(bad, unclean_block(v, next, limit, in_line, has_next));
    }
    // (s, e + 1) and (s + 1, e + 2) mapped; b drops a column where the next
    // one maps there too. (x + 1) k is x k + k.
    const __m256i product = _mm256_mullo_epi32(_mm256_add_epi32(v, _mm256_and_si256(odd, one)), factor);
    const __m256i m = _mm256_srli_epi32(product, 12);
    const __m256i m_next = _mm256_srli_epi32(_mm256_add_epi32(product, factor), 12);
    const __m256i less = _mm256_and_si256(_mm256_cmpeq_epi32(m, m_next), _mm256_cmpgt_epi32(m, _mm256_setzero_si256()));
    const __m256i b = _mm256_min_epi32(_mm256_add_epi32(m, less), end_limit);
    const __m256i spans = _mm256_blend_epi32(m, _mm256_sub_epi32(b, one), 0xAA);
    // A span is empty where its start passes its end (compared in the
    // end's lane, whose sign bit the pair's mask takes).
    const __m256i empty = _mm256_cmpgt_epi32(_mm256_shuffle_epi32(spans, 0xB1), spans);
    const __m256i in_line = _mm256_cmpgt_epi64(_mm256_set1_epi64x(n - t / 2), pair_lane);
    const unsigned keep =
        static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_andnot_si256(empty, in_line))));
    const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(pack_table.index[keep]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_permutevar8x32_epi32(spans, index));
    o += 2 * _mm_popcnt_u32(keep);
  }
  if (Check && _mm256_testz_si256(bad, bad) == 0) return -1;
  return static_cast<int32_t>((o - out) / 2);
}

}  // namespace

int32_t rst_run_blocks_reduce_width(int32_t* runs, int32_t n, int32_t k, int32_t last_column, bool thin, int32_t* out) {
  return reduce_width_blocks<false>(runs, n, 0, k, last_column, thin, out ? out : runs);
}

int32_t rst_run_blocks_reduce_width_checked(const int32_t* runs, int32_t n, int32_t width, int32_t k,
                                            int32_t last_column, bool thin, int32_t* out) {
  return reduce_width_blocks<true>(runs, n, width, k, last_column, thin, out);
}

#else

bool rst_run_blocks_available() { return false; }
bool rst_run_blocks_wide() { return false; }
bool rst_run_blocks_clean(const int32_t*, int32_t, int32_t) { return false; }
int32_t rst_run_blocks_complement(const int32_t*, int32_t, int32_t, int32_t*) { return 0; }
int32_t rst_run_blocks_clip_checked(const int32_t*, int32_t, int32_t, int32_t, int32_t, int32_t*) { return -1; }
int32_t rst_run_blocks_intersect(const int32_t*, int32_t, const int32_t*, int32_t, int32_t*) { return 0; }
int32_t rst_run_blocks_intersect_checked(const int32_t*, int32_t, const int32_t*, int32_t, int32_t, int32_t*) {
  return -1;
}
int32_t rst_run_blocks_common_gaps(int32_t*, int32_t, int32_t*, int32_t, int32_t, int32_t*) { return 0; }
int32_t rst_run_blocks_common_gaps_checked(int32_t*, int32_t, int32_t*, int32_t, int32_t, int32_t*) { return -1; }
int32_t rst_run_blocks_union(int32_t*, int32_t, int32_t*, int32_t, int32_t, int32_t*) { return 0; }
int32_t rst_run_blocks_union_checked(int32_t*, int32_t, int32_t*, int32_t, int32_t, int32_t*) { return -1; }
int32_t rst_run_blocks_intersect_clean(int32_t*, int32_t, int32_t*, int32_t, int32_t, int32_t*) { return -1; }
bool rst_run_blocks_clean_unsealed(const int32_t*, int32_t, int32_t) { return false; }
int32_t rst_run_blocks_reduce_width(int32_t*, int32_t, int32_t, int32_t, bool, int32_t*) { return 0; }
int32_t rst_run_blocks_reduce_width_checked(const int32_t*, int32_t, int32_t, int32_t, int32_t, bool, int32_t*) {
  return -1;
}

#endif
