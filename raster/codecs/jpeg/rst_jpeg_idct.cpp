// The inverse DCTs of the JPEG decoder.
#include "raster/codecs/jpeg/rst_jpeg_idct.h"
#include "raster/codecs/jpeg/rst_jpeg_simd.h"

#include <algorithm>

#include "raster/codecs/jpeg/rst_jpeg_core_tables.h"

#if defined(__SSE2__)
#include <immintrin.h>

// The AVX2 vectors are always inlined into the AVX2 function, so none
// crosses a call, which is what this warning is about.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#endif

namespace {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

inline int64_t descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

inline int64_t coef(const int32_t* block, const int32_t* m, int k) {
  return m ? int64_t{block[k]} * m[k] : int64_t{block[k]};
}

inline uint8_t sample(const int32_t* range, int64_t x) {
  if (x < -511 || x > 767) return 0;
  return uint8_t(rst_jpeg_range_sample(range, int32_t(x)));
}

}  // namespace

namespace {

// AAN constants at 8 fractional bits; every product drops them again.
constexpr int64_t kSqrt2 = 362;        // 1.414213562
constexpr int64_t k1_847759065 = 473;  // 1.847759065
constexpr int64_t k1_082392200 = 277;  // 1.082392200
constexpr int64_t k2_613125930 = 669;  // 2.613125930
inline int64_t mul(int64_t v, int64_t k) { return (v * k) >> 8; }

// One 8-point AAN inverse transform: in[0..7] at step `in_step` to out[0..7]
// at step `out_step`.
inline void aan_1d(const int64_t* in, int64_t* out, int in_step, int out_step) {
  int64_t t0 = in[0], t1 = in[2 * in_step], t2 = in[4 * in_step], t3 = in[6 * in_step];
  int64_t t10 = t0 + t2, t11 = t0 - t2;
  int64_t t13 = t1 + t3;
  int64_t t12 = mul(t1 - t3, kSqrt2) - t13;
  t0 = t10 + t13;
  t3 = t10 - t13;
  t1 = t11 + t12;
  t2 = t11 - t12;
  int64_t t4 = in[in_step], t5 = in[3 * in_step], t6 = in[5 * in_step], t7 = in[7 * in_step];
  int64_t z13 = t6 + t5, z10 = t6 - t5, z11 = t4 + t7, z12 = t4 - t7;
  t7 = z11 + z13;
  t11 = mul(z11 - z13, kSqrt2);
  int64_t z5 = mul(z10 + z12, k1_847759065);
  t10 = mul(z12, k1_082392200) - z5;
  t12 = mul(z10, -k2_613125930) + z5;
  t6 = t12 - t7;
  t5 = t11 - t6;
  t4 = t10 + t5;
  out[0] = t0 + t7;
  out[7 * out_step] = t0 - t7;
  out[1 * out_step] = t1 + t6;
  out[6 * out_step] = t1 - t6;
  out[2 * out_step] = t2 + t5;
  out[5 * out_step] = t2 - t5;
  out[4 * out_step] = t3 + t4;
  out[3 * out_step] = t3 - t4;
}

// Pass 1 over the columns at full precision (dequantising when Dequantise),
// pass 2 over the rows dropping the 10 fractional bits and the 1/8. A
// column or row without AC terms is its DC term throughout; the tests OR the
// terms together rather than branch on each.
template <bool Dequantise>
void idct_aan(const int32_t* block, const int32_t* m, const int32_t* range, uint8_t* out, int32_t stride) {
  int64_t ws[64];
  for (int col = 0; col < 8; ++col) {
    const int32_t* b = block + col;
    int32_t ac = b[8] | b[16] | b[24] | b[32] | b[40] | b[48] | b[56];
    if (!ac) {
      int64_t dc = Dequantise ? int64_t{b[0]} * m[col] : int64_t{b[0]};
      for (int r = 0; r < 8; ++r) ws[r * 8 + col] = dc;
      continue;
    }
    int64_t in[8];
    for (int r = 0; r < 8; ++r) in[r] = Dequantise ? int64_t{b[8 * r]} * m[r * 8 + col] : int64_t{b[8 * r]};
    aan_1d(in, ws + col, 1, 8);
  }
  for (int row = 0; row < 8; ++row) {
    const int64_t* w = ws + row * 8;
    uint8_t* o = out + int64_t{row} * stride;
    if (!(w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7])) {
      uint8_t v = sample(range, w[0] >> 13);
      for (int i = 0; i < 8; ++i) o[i] = v;
      continue;
    }
    int64_t r[8];
    aan_1d(w, r, 1, 1);
    for (int i = 0; i < 8; ++i) o[i] = sample(range, r[i] >> 13);
  }
}

}  // namespace

void rst_jpeg_idct_fast_scalar(const int32_t* block, const int32_t*, const int32_t* range, uint8_t* out,
                               int32_t stride) {
  idct_aan<false>(block, nullptr, range, out, stride);
}

void rst_jpeg_idct_fast_dequant_scalar(const int32_t* block, const int32_t* m, const int32_t* range, uint8_t* out,
                                       int32_t stride) {
  idct_aan<true>(block, m, range, out, stride);
}

#if defined(__SSE2__)
namespace {

// The AAN transform on eight lanes of 32 bits (two SSE2 registers), giving
// the 64-bit scalar transform's integers wherever no value passes 32 bits.
// A product (v k) >> 8 is taken as (v >> 8) k + ((v & 255) k) >> 8, which is
// the same floor, so only the results, never the products, need 32 bits.
struct Lanes {
  __m128i lo, hi;
};

inline Lanes operator+(Lanes a, Lanes b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }

// Low 32 bits of each lane times k (SSE2 has no such multiply).
inline __m128i mullo(__m128i a, __m128i k) {
  __m128i even = _mm_mul_epu32(a, k), odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), k);
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

template <int K>
inline __m128i mul_lane(__m128i v) {
  const __m128i k = _mm_set1_epi32(K), k16 = _mm_set1_epi32(K & 0xffff), low = _mm_set1_epi32(255);
  __m128i high = mullo(_mm_srai_epi32(v, 8), k);
  // The low byte times K in one 16-bit multiply-add (the upper half is zero).
  __m128i rest = _mm_srai_epi32(_mm_madd_epi16(_mm_and_si128(v, low), k16), 8);
  return _mm_add_epi32(high, rest);
}

template <int K>
inline Lanes mul(Lanes v) {
  return {mul_lane<K>(v.lo), mul_lane<K>(v.hi)};
}

struct SseMul {
  template <int K>
  static Lanes mul(Lanes v) {
    return ::mul<K>(v);
  }
};

// Eight lanes of 32 bits as one AVX2 register: plain vector arithmetic,
// which the AVX2 caller below compiles to single instructions.
typedef int32_t Wide8 __attribute__((vector_size(32)));
typedef int32_t Wide8Unaligned __attribute__((vector_size(32), aligned(4)));
typedef uint32_t UWide8 __attribute__((vector_size(32)));

struct Avx2Mul {
  template <int K>
  __attribute__((always_inline)) static Wide8 mul(Wide8 v) {
    return (v >> 8) * K + (((v & 255) * K) >> 8);
  }
};

template <class Lanes, class Mul>
__attribute__((always_inline)) inline void aan_lanes(const Lanes* in, Lanes* out) {
  Lanes t10 = in[0] + in[4], t11 = in[0] - in[4];
  Lanes t13 = in[2] + in[6];
  Lanes t12 = Mul::template mul<362>(in[2] - in[6]) - t13;
  Lanes t0 = t10 + t13, t3 = t10 - t13, t1 = t11 + t12, t2 = t11 - t12;
  Lanes z13 = in[5] + in[3], z10 = in[5] - in[3], z11 = in[1] + in[7], z12 = in[1] - in[7];
  Lanes t7 = z11 + z13;
  Lanes t11b = Mul::template mul<362>(z11 - z13);
  Lanes z5 = Mul::template mul<473>(z10 + z12);
  Lanes t10b = Mul::template mul<277>(z12) - z5;
  Lanes t12b = Mul::template mul<-669>(z10) + z5;
  Lanes t6 = t12b - t7, t5 = t11b - t6, t4 = t10b + t5;
  out[0] = t0 + t7;
  out[7] = t0 - t7;
  out[1] = t1 + t6;
  out[6] = t1 - t6;
  out[2] = t2 + t5;
  out[5] = t2 - t5;
  out[4] = t3 + t4;
  out[3] = t3 - t4;
}

// 4 x 4 transposes of 32-bit lanes.
inline void transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
  __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(ab0, cd0);
  b = _mm_unpackhi_epi64(ab0, cd0);
  c = _mm_unpacklo_epi64(ab1, cd1);
  d = _mm_unpackhi_epi64(ab1, cd1);
}

// What the sample range table holds for x = output >> 13: x + 128 held to
// 0..255 for x from -128 to 639, 0 elsewhere (-511..-129 and 640..767 are
// 0 in the table, beyond it the lookup gives 0). On 16 bits (saturated, so
// far values stay far).
inline __m128i range_limit(__m128i x) {
  __m128i inside = _mm_and_si128(_mm_cmpgt_epi16(x, _mm_set1_epi16(-129)), _mm_cmplt_epi16(x, _mm_set1_epi16(640)));
  return _mm_and_si128(_mm_add_epi16(x, _mm_set1_epi16(128)), inside);
}

// Sum of |x| >> 7 over the block: a bound on its sum of magnitudes (L1) that
// cannot wrap. No value of either pass passes 25.3 L1 + 28000, so a block
// below 2^26 in L1 stays within 32 bits; past it the scalar transform runs.
constexpr int32_t kL1Limit = 1 << (26 - 7);

inline __m128i magnitude7(__m128i x) { return _mm_srli_epi32(_mm_xor_si128(x, _mm_srai_epi32(x, 31)), 7); }

// The transform on a dequantised block; false (nothing written) where the
// block is too large for 32-bit lanes.
bool idct_sse2(const int32_t* block, uint8_t* out, int32_t stride) {
  Lanes rows[8];
  __m128i any_ac = _mm_setzero_si128(), l1 = _mm_setzero_si128();
  for (int r = 0; r < 8; ++r) {
    rows[r].lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
    rows[r].hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r + 4));
    // Row 0's first lane is the DC term.
    __m128i lo = r ? rows[r].lo : _mm_and_si128(rows[r].lo, _mm_set_epi32(-1, -1, -1, 0));
    any_ac = _mm_or_si128(any_ac, _mm_or_si128(lo, rows[r].hi));
    l1 = _mm_add_epi32(l1, _mm_add_epi32(magnitude7(rows[r].lo), magnitude7(rows[r].hi)));
  }
  // DC only: every sample is the DC term's, as in the scalar shortcuts.
  any_ac = _mm_or_si128(any_ac, _mm_srli_si128(any_ac, 8));
  any_ac = _mm_or_si128(any_ac, _mm_srli_si128(any_ac, 4));
  if (_mm_cvtsi128_si32(any_ac) == 0) {
    __m128i v = range_limit(_mm_set1_epi16(int16_t(std::clamp(block[0] >> 13, -32768, 32767))));
    v = _mm_packus_epi16(v, v);
    for (int r = 0; r < 8; ++r) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + int64_t{r} * stride), v);
    return true;
  }
  l1 = _mm_add_epi32(l1, _mm_srli_si128(l1, 8));
  l1 = _mm_add_epi32(l1, _mm_srli_si128(l1, 4));
  if (_mm_cvtsi128_si32(l1) >= kL1Limit) return false;

  // Columns: lane c of row r is coefficient (r, c).
  Lanes work[8];
  aan_lanes<Lanes, SseMul>(rows, work);
  // Rows: lane r of in[c] is work entry (r, c).
  Lanes in[8];
  for (int h = 0; h < 2; ++h) {
    __m128i a[4], b[4];
    for (int i = 0; i < 4; ++i) {
      a[i] = h ? work[4 + i].lo : work[i].lo;
      b[i] = h ? work[4 + i].hi : work[i].hi;
    }
    transpose4(a[0], a[1], a[2], a[3]);
    transpose4(b[0], b[1], b[2], b[3]);
    for (int i = 0; i < 4; ++i) {
      (h ? in[i].hi : in[i].lo) = a[i];
      (h ? in[4 + i].hi : in[4 + i].lo) = b[i];
    }
  }
  Lanes res[8];
  aan_lanes<Lanes, SseMul>(in, res);
  // res[x] holds column x of the output, lane y its row y.
  __m128i cols[8], outs[8];
  for (int x = 0; x < 8; ++x)
    cols[x] = range_limit(_mm_packs_epi32(_mm_srai_epi32(res[x].lo, 13), _mm_srai_epi32(res[x].hi, 13)));
  rst_jpeg_simd::transpose8x16(cols, outs);
  for (int y = 0; y < 8; y += 2) {
    __m128i two = _mm_packus_epi16(outs[y], outs[y + 1]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + int64_t{y} * stride), two);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + int64_t{y + 1} * stride), _mm_srli_si128(two, 8));
  }
  return true;
}

// The same with AVX2 on the rows of a dequantised block: one register a row,
// and 32-bit multiplies.
__attribute__((target("avx2"), always_inline)) inline bool idct_avx2_rows(const Wide8* rows, uint8_t* out,
                                                                          int32_t stride) {
  Wide8 any_ac = {};
  UWide8 l1 = {};
  for (int r = 0; r < 8; ++r) {
    any_ac |= r ? rows[r] : rows[r] & Wide8{0, -1, -1, -1, -1, -1, -1, -1};
    l1 += UWide8(rows[r] ^ (rows[r] >> 31)) >> 7;
  }
  if (_mm256_testz_si256(__m256i(any_ac), __m256i(any_ac))) {
    __m128i v = range_limit(_mm_set1_epi16(int16_t(std::clamp(rows[0][0] >> 13, -32768, 32767))));
    v = _mm_packus_epi16(v, v);
    for (int r = 0; r < 8; ++r) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + int64_t{r} * stride), v);
    return true;
  }
  uint32_t sum = 0;
  for (int i = 0; i < 8; ++i) sum += l1[i];
  if (sum >= uint32_t(kL1Limit)) return false;

  Wide8 work[8];
  aan_lanes<Wide8, Avx2Mul>(rows, work);
  // Transposed: in[c] lane r is work entry (r, c).
  __m256i t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = _mm256_unpacklo_epi32(__m256i(work[i]), __m256i(work[i + 1]));
    t[i + 1] = _mm256_unpackhi_epi32(__m256i(work[i]), __m256i(work[i + 1]));
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
    u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
    u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  Wide8 in[8], res[8];
  for (int c = 0; c < 4; ++c) {
    in[c] = Wide8(_mm256_permute2x128_si256(u[c], u[4 + c], 0x20));
    in[4 + c] = Wide8(_mm256_permute2x128_si256(u[c], u[4 + c], 0x31));
  }
  aan_lanes<Wide8, Avx2Mul>(in, res);
  __m128i cols[8], outs[8];
  for (int x = 0; x < 8; ++x) {
    __m256i v = __m256i(res[x] >> 13);
    cols[x] = range_limit(_mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
  }
  rst_jpeg_simd::transpose8x16(cols, outs);
  for (int y = 0; y < 8; y += 2) {
    __m128i two = _mm_packus_epi16(outs[y], outs[y + 1]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + int64_t{y} * stride), two);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + int64_t{y + 1} * stride), _mm_srli_si128(two, 8));
  }
  return true;
}

__attribute__((target("avx2"))) bool idct_avx2(const int32_t* block, uint8_t* out, int32_t stride) {
  Wide8 rows[8];
  for (int r = 0; r < 8; ++r) rows[r] = *reinterpret_cast<const Wide8Unaligned*>(block + 8 * r);
  return idct_avx2_rows(rows, out, stride);
}

// A stored block of 16-bit coefficients dequantised in 32-bit lanes, exact
// while no magnitude passes limit; false (nothing written) past it or where
// the transform needs the scalar path.
__attribute__((target("avx2"))) bool idct16_avx2(const int16_t* block, const int32_t* m, int32_t limit, uint8_t* out,
                                                 int32_t stride) {
  const __m256i* quads = reinterpret_cast<const __m256i*>(block);
  __m256i largest = _mm256_max_epu16(
      _mm256_max_epu16(_mm256_abs_epi16(_mm256_loadu_si256(quads)), _mm256_abs_epi16(_mm256_loadu_si256(quads + 1))),
      _mm256_max_epu16(_mm256_abs_epi16(_mm256_loadu_si256(quads + 2)),
                       _mm256_abs_epi16(_mm256_loadu_si256(quads + 3))));
  __m256i bound = _mm256_set1_epi16(int16_t(limit));
  // Unsigned: the magnitude of -32768 is 32768.
  __m256i within = _mm256_cmpeq_epi16(_mm256_max_epu16(largest, bound), bound);
  if (_mm256_movemask_epi8(within) != -1) return false;
  Wide8 rows[8];
  for (int r = 0; r < 8; ++r) {
    __m256i wide = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r)));
    __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + 8 * r));
    rows[r] = Wide8(_mm256_mullo_epi32(wide, k));
  }
  return idct_avx2_rows(rows, out, stride);
}

bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

inline bool idct_vector(const int32_t* block, uint8_t* out, int32_t stride) {
  return has_avx2() ? idct_avx2(block, out, stride) : idct_sse2(block, out, stride);
}

}  // namespace

void rst_jpeg_idct_fast(const int32_t* block, const int32_t*, const int32_t* range, uint8_t* out, int32_t stride) {
  if (!idct_vector(block, out, stride)) idct_aan<false>(block, nullptr, range, out, stride);
}

void rst_jpeg_idct_fast_sse2(const int32_t* block, const int32_t*, const int32_t* range, uint8_t* out, int32_t stride) {
  if (!idct_sse2(block, out, stride)) idct_aan<false>(block, nullptr, range, out, stride);
}

void rst_jpeg_idct_fast_dequant(const int32_t* block, const int32_t* m, const int32_t* range, uint8_t* out,
                                int32_t stride) {
  // Dequantised here in 64 bits; a product past 2^30 leaves the block to the
  // scalar transform.
  alignas(16) int32_t scaled[64];
  bool large = false;
  for (int k = 0; k < 64; ++k) {
    int64_t p = int64_t{block[k]} * m[k];
    large |= p > (int64_t{1} << 30) || p < -(int64_t{1} << 30);
    scaled[k] = int32_t(p);
  }
  if (large || !idct_vector(scaled, out, stride)) idct_aan<true>(block, m, range, out, stride);
}

void rst_jpeg_idct_fast_dequant16(const int16_t* block, const int32_t* m, int32_t limit, const int32_t* range,
                                  uint8_t* out, int32_t stride) {
  if (has_avx2() && idct16_avx2(block, m, limit, out, stride)) return;
  alignas(16) int32_t wide[64];
  for (int k = 0; k < 64; ++k) wide[k] = block[k];
  rst_jpeg_idct_fast_dequant(wide, m, range, out, stride);
}
#else
void rst_jpeg_idct_fast(const int32_t* block, const int32_t* m, const int32_t* range, uint8_t* out, int32_t stride) {
  rst_jpeg_idct_fast_scalar(block, m, range, out, stride);
}

void rst_jpeg_idct_fast_sse2(const int32_t* block, const int32_t* m, const int32_t* range, uint8_t* out,
                             int32_t stride) {
  rst_jpeg_idct_fast_scalar(block, m, range, out, stride);
}

void rst_jpeg_idct_fast_dequant(const int32_t* block, const int32_t* m, const int32_t* range, uint8_t* out,
                                int32_t stride) {
  rst_jpeg_idct_fast_dequant_scalar(block, m, range, out, stride);
}

void rst_jpeg_idct_fast_dequant16(const int16_t* block, const int32_t* m, int32_t, const int32_t* range, uint8_t* out,
                                  int32_t stride) {
  int32_t wide[64];
  for (int k = 0; k < 64; ++k) wide[k] = block[k];
  rst_jpeg_idct_fast_dequant_scalar(wide, m, range, out, stride);
}
#endif

int32_t rst_jpeg_dequant16_limit(const int32_t* m) {
  int64_t largest = 0;
  for (int k = 0; k < 64; ++k) largest = std::max(largest, m[k] < 0 ? -int64_t{m[k]} : int64_t{m[k]});
  int64_t limit = largest ? (int64_t{1} << 30) / largest : 32768;
  return int32_t(std::min<int64_t>(limit, 32768));
}

void rst_jpeg_idct_4x4(const int32_t* block, const int32_t* m, const int32_t* range, uint8_t* out, int32_t stride) {
  int64_t ws[32];
  for (int col = 0; col < 8; ++col) {
    if (col == 4) continue;  // the second pass never looks at it
    if (!block[8 + col] && !block[16 + col] && !block[24 + col] && !block[40 + col] && !block[48 + col] &&
        !block[56 + col]) {
      int64_t dc = coef(block, m, col) * (1 << kPass1Bits);
      for (int r = 0; r < 4; ++r) ws[r * 8 + col] = dc;
      continue;
    }
    int64_t tmp0 = coef(block, m, col) * (1 << (kConstBits + 1));
    int64_t tmp2 = coef(block, m, 16 + col) * 15137 - coef(block, m, 48 + col) * 6270;
    int64_t tmp10 = tmp0 + tmp2, tmp12 = tmp0 - tmp2;
    int64_t z1 = coef(block, m, 56 + col), z2 = coef(block, m, 40 + col), z3 = coef(block, m, 24 + col),
            z4 = coef(block, m, 8 + col);
    tmp0 = -1730 * z1 + 11893 * z2 - 17799 * z3 + 8697 * z4;
    tmp2 = -4176 * z1 - 4926 * z2 + 7373 * z3 + 20995 * z4;
    const int n = kConstBits - kPass1Bits + 1;
    ws[col] = descale(tmp10 + tmp2, n);
    ws[24 + col] = descale(tmp10 - tmp2, n);
    ws[8 + col] = descale(tmp12 + tmp0, n);
    ws[16 + col] = descale(tmp12 - tmp0, n);
  }
  for (int row = 0; row < 4; ++row) {
    const int64_t* w = ws + row * 8;
    uint8_t* o = out + int64_t{row} * stride;
    if (!w[1] && !w[2] && !w[3] && !w[5] && !w[6] && !w[7]) {
      uint8_t v = sample(range, w[0] >> (kPass1Bits + 3));  // truncated
      for (int i = 0; i < 4; ++i) o[i] = v;
      continue;
    }
    int64_t tmp0 = w[0] * (1 << (kConstBits + 1));
    int64_t tmp2 = w[2] * 15137 - w[6] * 6270;
    int64_t tmp10 = tmp0 + tmp2, tmp12 = tmp0 - tmp2;
    tmp0 = -1730 * w[7] + 11893 * w[5] - 17799 * w[3] + 8697 * w[1];
    tmp2 = -4176 * w[7] - 4926 * w[5] + 7373 * w[3] + 20995 * w[1];
    const int n = kConstBits + kPass1Bits + 3 + 1;
    o[0] = sample(range, descale(tmp10 + tmp2, n));
    o[3] = sample(range, descale(tmp10 - tmp2, n));
    o[1] = sample(range, descale(tmp12 + tmp0, n));
    o[2] = sample(range, descale(tmp12 - tmp0, n));
  }
}

void rst_jpeg_idct_2x2(const int32_t* block, const int32_t* m, const int32_t* range, uint8_t* out, int32_t stride) {
  int64_t ws[16];
  for (int col = 0; col < 8; ++col) {
    if (col == 2 || col == 4 || col == 6) continue;
    if (!block[8 + col] && !block[24 + col] && !block[40 + col] && !block[56 + col]) {
      int64_t dc = coef(block, m, col) * (1 << kPass1Bits);
      ws[col] = ws[8 + col] = dc;
      continue;
    }
    int64_t tmp10 = coef(block, m, col) * (1 << (kConstBits + 2));
    int64_t tmp0 = -5906 * coef(block, m, 56 + col) + 6967 * coef(block, m, 40 + col) -
                   10426 * coef(block, m, 24 + col) + 29692 * coef(block, m, 8 + col);
    const int n = kConstBits - kPass1Bits + 2;
    ws[col] = descale(tmp10 + tmp0, n);
    ws[8 + col] = descale(tmp10 - tmp0, n);
  }
  for (int row = 0; row < 2; ++row) {
    const int64_t* w = ws + row * 8;
    uint8_t* o = out + int64_t{row} * stride;
    if (!w[1] && !w[3] && !w[5] && !w[7]) {
      o[0] = o[1] = sample(range, w[0] >> (kPass1Bits + 3));  // truncated
      continue;
    }
    int64_t tmp10 = w[0] * (1 << (kConstBits + 2));
    int64_t tmp0 = -5906 * w[7] + 6967 * w[5] - 10426 * w[3] + 29692 * w[1];
    const int n = kConstBits + kPass1Bits + 3 + 2;
    o[0] = sample(range, descale(tmp10 + tmp0, n));
    o[1] = sample(range, descale(tmp10 - tmp0, n));
  }
}

void rst_jpeg_idct_1x1(const int32_t* block, const int32_t* m, const int32_t* range, uint8_t* out, int32_t) {
  out[0] = sample(range, coef(block, m, 0) >> 3);  // truncated
}

int32_t rst_jpeg_select_idct(JpegCodecContext* c) {
  int32_t s = c->scale;
  if (s != 1 && s != 2 && s != 4 && s != 8) return -2;
  bool sub = rst_jpeg_is_420(c) || rst_jpeg_is_422(c);
  bool s411 = rst_jpeg_is_411(c);
  for (int32_t i = 0; i < c->components && i < 4; ++i) {
    int32_t reduce = s;
    if (i > 0 && c->components > 1) {
      // Sub-sampled chroma needs less reduction to meet the luminance.
      if (sub) reduce = s / 2 > 0 ? s / 2 : 1;
      if (s411) reduce = s / 4 > 0 ? s / 4 : 1;
    }
    JpegComponent& comp = c->comp[i];
    comp.out_scale = reduce;
    comp.idct = reduce == 1   ? rst_jpeg_idct_fast
                : reduce == 2 ? rst_jpeg_idct_4x4
                : reduce == 4 ? rst_jpeg_idct_2x2
                              : rst_jpeg_idct_1x1;
  }
  for (int32_t i = 0; i < 3; ++i) {
    c->scale_divisors[i] = c->scale_divisors[3 + i] = 1;
    if (s == 1 || i == 0) continue;
    if (rst_jpeg_is_422(c)) c->scale_divisors[3 + i] = 2;
    if (s411) {
      if (s == 2) c->scale_divisors[i] = c->scale_divisors[3 + i] = 2;
      else c->scale_divisors[3 + i] = 4;
    }
  }
  return 1;
}
