// The JPEG encoder's forward DCT.
#include "raster/codecs/jpeg/rst_jpeg_fdct.h"
#include "raster/codecs/jpeg/rst_jpeg_simd.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// Rounds away the 10 fractional bits of a product.
inline int32_t r10(int32_t y) { return (y + 512) >> 10; }
// Rounds away the 11 fractional bits of an output.
inline int32_t r11(int32_t y) { return (y + 1024) >> 11; }

// One 8-point transform of in[0..7] (step apart); the k-th result goes to
// out[8 k] so that rows become columns.
inline void transform(const int32_t* in, int32_t* out) {
  // The inputs are folded into sums and differences of mirrored pairs. The sums give the even
  // results (out[0], 16, 32, 48), the differences the odd ones. The factors are fractions over
  // 1024, such as 724 / 1024 = 0.707.
  int32_t s07 = in[0] + in[7], s16 = in[1] + in[6], s25 = in[2] + in[5], s34 = in[3] + in[4];
  int32_t d07 = in[0] - in[7], d16 = in[1] - in[6], d25 = in[2] - in[5], d34 = in[3] - in[4];
  int32_t t0 = s07 + s34, t1 = s16 + s25;
  int32_t e0 = 554 * (s07 - s34), e1 = 1337 * (s16 - s25);
  int32_t a = 522 * d07, b = 2624 * d34, c = 615 * d16, d = 921 * d25;
  int32_t u = a + b, v = c + d;
  // A product is rounded back to an integer before it is multiplied again, which keeps the
  // fraction at 10 bits. These intermediate roundings shape the result, so the vector forms must
  // round at the same places to give the same integers.
  int32_t f = r10(c - d) * 1337;
  int32_t g = r10(a - b) * 554;
  int32_t h = r10(g - f) * 724;
  int32_t z = f + h + g;
  int32_t m = r10(u - v) * 724;
  int32_t n = r10(e0 - e1) * 724;
  // Dropping 11 bits instead of 10 also halves the result. One pass thus scales the sum of eight
  // inputs by about 0.354, and two passes scale the sum of 64 by about 1/8.
  out[0] = r11(724 * (t0 + t1));
  out[32] = r11(724 * (t0 - t1));
  out[16] = r11(e1 + n + e0);
  out[48] = r11(n);
  out[8] = r11(z + v + u);
  out[24] = r11(z + m);
  out[40] = r11(h + m);
  out[56] = r11(h);
}

}  // namespace

#if defined(__SSE2__)
namespace {

// The same transform on eight lanes of 16-bit inputs with 32-bit products
// and sums, so every result equals the scalar one: for level-shifted 8-bit
// samples every value packed back to 16 bits (inputs, the rounded terms,
// the first pass's outputs) stays below 2^13 in magnitude.
struct Wide {
  __m128i lo, hi;  // lanes 0-3 and 4-7
};

// The low and the signed high halves of the products are interleaved into full 32-bit products.
// For 1000 x 724 = 724000 the high half is 11 and the low half 3104, and 11 x 65536 + 3104 =
// 724000.
inline Wide times(__m128i x, int16_t k) {
  __m128i kk = _mm_set1_epi16(k);
  __m128i lo = _mm_mullo_epi16(x, kk), hi = _mm_mulhi_epi16(x, kk);
  return {_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi)};
}
inline Wide operator+(Wide a, Wide b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
inline Wide operator-(Wide a, Wide b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }
// The arithmetic shift rounds negative values as r10 and r11 do. The pack would saturate beyond 16
// bits, which the value bound stated above rules out, and it puts lanes 0-3 and 4-7 back in order.
template <int Bits>
inline __m128i round_narrow(Wide y) {
  const __m128i half = _mm_set1_epi32(1 << (Bits - 1));
  return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(y.lo, half), Bits),
                         _mm_srai_epi32(_mm_add_epi32(y.hi, half), Bits));
}

// Follows transform() step by step, but result k goes to out[k], not out[8 k]. The sums can stay
// in 16 bits: a block of -128 gives -362 per row in the first pass, and eight of those add up to
// -2896. A change to a factor or a rounding here has to be made in transform() and
// transform_lanes2() too.
inline void transform_lanes(const __m128i* in, __m128i* out) {
  __m128i s07 = _mm_add_epi16(in[0], in[7]), s16 = _mm_add_epi16(in[1], in[6]);
  __m128i s25 = _mm_add_epi16(in[2], in[5]), s34 = _mm_add_epi16(in[3], in[4]);
  __m128i d07 = _mm_sub_epi16(in[0], in[7]), d16 = _mm_sub_epi16(in[1], in[6]);
  __m128i d25 = _mm_sub_epi16(in[2], in[5]), d34 = _mm_sub_epi16(in[3], in[4]);
  __m128i t0 = _mm_add_epi16(s07, s34), t1 = _mm_add_epi16(s16, s25);
  Wide e0 = times(_mm_sub_epi16(s07, s34), 554), e1 = times(_mm_sub_epi16(s16, s25), 1337);
  Wide a = times(d07, 522), b = times(d34, 2624), c = times(d16, 615), d = times(d25, 921);
  Wide u = a + b, v = c + d;
  Wide f = times(round_narrow<10>(c - d), 1337);
  Wide g = times(round_narrow<10>(a - b), 554);
  Wide h = times(round_narrow<10>(g - f), 724);
  Wide z = f + h + g;
  Wide m = times(round_narrow<10>(u - v), 724);
  Wide n = times(round_narrow<10>(e0 - e1), 724);
  out[0] = round_narrow<11>(times(_mm_add_epi16(t0, t1), 724));
  out[4] = round_narrow<11>(times(_mm_sub_epi16(t0, t1), 724));
  out[2] = round_narrow<11>(e1 + n + e0);
  out[6] = round_narrow<11>(n);
  out[1] = round_narrow<11>(z + v + u);
  out[3] = round_narrow<11>(z + m);
  out[5] = round_narrow<11>(h + m);
  out[7] = round_narrow<11>(h);
}

}  // namespace

void rst_jpeg_fdct(int32_t* block) {
  // Lane r of the first pass is row r, so its inputs are the block's columns
  // and its k-th result the work block's row k; the second pass likewise over
  // the work block's columns gives the block's rows.
  __m128i rows[8], in[8], work[8], out[8];
  // The pack to 16 bits saturates, so the block must hold level-shifted samples or other values of
  // that size; rst_jpeg_fdct_scalar has no such narrowing.
  for (int r = 0; r < 8; ++r)
    rows[r] = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r + 4)));
  rst_jpeg_simd::transpose8x16(rows, in);
  transform_lanes(in, work);
  rst_jpeg_simd::transpose8x16(work, in);
  transform_lanes(in, out);
  for (int k = 0; k < 8; ++k) {
    // Interleaving each value with a word of its sign bits widens it to 32 bits with the sign
    // kept.
    __m128i sign = _mm_srai_epi16(out[k], 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * k), _mm_unpacklo_epi16(out[k], sign));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * k + 4), _mm_unpackhi_epi16(out[k], sign));
  }
}

namespace {

// The AVX2 form of the eight-lane transform: lane i of each 128-bit half is
// lane i of one block, so two blocks go through at once with the same
// integers.
struct Wide2 {
  // The 256-bit unpacks work within each 128-bit half, so lo has lanes 0-3 of both blocks and hi
  // lanes 4-7 of both.
  __m256i lo, hi;
};

// The attribute lets these functions use AVX2 while the rest of the file is built for the base
// instruction set. They may run only after has_avx2() has said yes; elsewhere the instructions
// would fault.
#define RST_AVX2 __attribute__((target("avx2"))) inline

RST_AVX2 Wide2 times2(__m256i x, int16_t k) {
  __m256i kk = _mm256_set1_epi16(k);
  __m256i lo = _mm256_mullo_epi16(x, kk), hi = _mm256_mulhi_epi16(x, kk);
  return {_mm256_unpacklo_epi16(lo, hi), _mm256_unpackhi_epi16(lo, hi)};
}
RST_AVX2 Wide2 add2(Wide2 a, Wide2 b) { return {_mm256_add_epi32(a.lo, b.lo), _mm256_add_epi32(a.hi, b.hi)}; }
RST_AVX2 Wide2 sub2(Wide2 a, Wide2 b) { return {_mm256_sub_epi32(a.lo, b.lo), _mm256_sub_epi32(a.hi, b.hi)}; }
template <int Bits>
RST_AVX2 __m256i round_narrow2(Wide2 y) {
  const __m256i half = _mm256_set1_epi32(1 << (Bits - 1));
  // This pack also works within each half, so it exactly undoes the split made by times2 and needs
  // no permute across the halves.
  return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(y.lo, half), Bits),
                            _mm256_srai_epi32(_mm256_add_epi32(y.hi, half), Bits));
}

// The steps and roundings of transform_lanes, one for one. Any difference would make the output
// depend on the machine.
RST_AVX2 void transform_lanes2(const __m256i* in, __m256i* out) {
  __m256i s07 = _mm256_add_epi16(in[0], in[7]), s16 = _mm256_add_epi16(in[1], in[6]);
  __m256i s25 = _mm256_add_epi16(in[2], in[5]), s34 = _mm256_add_epi16(in[3], in[4]);
  __m256i d07 = _mm256_sub_epi16(in[0], in[7]), d16 = _mm256_sub_epi16(in[1], in[6]);
  __m256i d25 = _mm256_sub_epi16(in[2], in[5]), d34 = _mm256_sub_epi16(in[3], in[4]);
  __m256i t0 = _mm256_add_epi16(s07, s34), t1 = _mm256_add_epi16(s16, s25);
  Wide2 e0 = times2(_mm256_sub_epi16(s07, s34), 554), e1 = times2(_mm256_sub_epi16(s16, s25), 1337);
  Wide2 a = times2(d07, 522), b = times2(d34, 2624), c = times2(d16, 615), d = times2(d25, 921);
  Wide2 u = add2(a, b), v = add2(c, d);
  Wide2 f = times2(round_narrow2<10>(sub2(c, d)), 1337);
  Wide2 g = times2(round_narrow2<10>(sub2(a, b)), 554);
  Wide2 h = times2(round_narrow2<10>(sub2(g, f)), 724);
  Wide2 z = add2(add2(f, h), g);
  Wide2 m = times2(round_narrow2<10>(sub2(u, v)), 724);
  Wide2 n = times2(round_narrow2<10>(sub2(e0, e1)), 724);
  out[0] = round_narrow2<11>(times2(_mm256_add_epi16(t0, t1), 724));
  out[4] = round_narrow2<11>(times2(_mm256_sub_epi16(t0, t1), 724));
  out[2] = round_narrow2<11>(add2(add2(e1, n), e0));
  out[6] = round_narrow2<11>(n);
  out[1] = round_narrow2<11>(add2(add2(z, v), u));
  out[3] = round_narrow2<11>(add2(z, m));
  out[5] = round_narrow2<11>(add2(h, m));
  out[7] = round_narrow2<11>(h);
}

// transpose8x16 in each half.
RST_AVX2 void transpose2(const __m256i* r, __m256i* c) {
  // Interleaves by 16, then 32, then 64 bits. a0 starts r0[0], r1[0], r0[1], r1[1]; b0 starts with
  // entry 0 of rows 0 to 3; c[0] then holds entry 0 of rows 0 to 7, which is column 0.
  __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a1 = _mm256_unpackhi_epi16(r[0], r[1]);
  __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]), a3 = _mm256_unpackhi_epi16(r[2], r[3]);
  __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]), a5 = _mm256_unpackhi_epi16(r[4], r[5]);
  __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]), a7 = _mm256_unpackhi_epi16(r[6], r[7]);
  __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
  __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
  __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
  __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
  c[0] = _mm256_unpacklo_epi64(b0, b4);
  c[1] = _mm256_unpackhi_epi64(b0, b4);
  c[2] = _mm256_unpacklo_epi64(b1, b5);
  c[3] = _mm256_unpackhi_epi64(b1, b5);
  c[4] = _mm256_unpacklo_epi64(b2, b6);
  c[5] = _mm256_unpackhi_epi64(b2, b6);
  c[6] = _mm256_unpacklo_epi64(b3, b7);
  c[7] = _mm256_unpackhi_epi64(b3, b7);
}

// Four ints of x go to the low half and four of y to the high half, with no alignment needed.
RST_AVX2 __m256i load_pair(const int32_t* x, const int32_t* y) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(y)), 1);
}

#undef RST_AVX2

// Blocks x and y (each in place) in the two halves.
__attribute__((target("avx2"))) void fdct_pair_avx2(int32_t* x, int32_t* y) {
  __m256i rows[8], in[8], work[8], out[8];
  // Because the pack stays within halves, the low half becomes the eight entries of x's row r and
  // the high half those of y's.
  for (int r = 0; r < 8; ++r)
    rows[r] = _mm256_packs_epi32(load_pair(x + 8 * r, y + 8 * r), load_pair(x + 8 * r + 4, y + 8 * r + 4));
  transpose2(rows, in);
  transform_lanes2(in, work);
  transpose2(work, in);
  transform_lanes2(in, out);
  for (int k = 0; k < 8; ++k) {
    __m256i sign = _mm256_srai_epi16(out[k], 15);
    __m256i lo = _mm256_unpacklo_epi16(out[k], sign), hi = _mm256_unpackhi_epi16(out[k], sign);
    // The low halves belong to block x and the high halves to block y; lo carries entries 0-3 of
    // the row and hi entries 4-7.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(x + 8 * k), _mm256_castsi256_si128(lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(x + 8 * k + 4), _mm256_castsi256_si128(hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 8 * k), _mm256_extracti128_si256(lo, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 8 * k + 4), _mm256_extracti128_si256(hi, 1));
  }
}

// Row r of each block, 8 samples, in one half each: level-shifted to 16 bits.
__attribute__((target("avx2"))) inline __m256i sample_rows(const uint8_t* x, const uint8_t* y) {
  // Loads exactly 8 bytes from each row, so nothing past the block is read at the edge of a plane.
  // After widening, x's samples fill the low half and y's the high half, from -128 to 127.
  __m128i both = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x)),
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)));
  return _mm256_sub_epi16(_mm256_cvtepu8_epi16(both), _mm256_set1_epi16(128));
}

__attribute__((target("avx2"))) inline __m256i table_pair(const uint16_t* x, const uint16_t* y) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(y)), 1);
}

// sign(x) x floor((|x| + q / 2) m / 2^31) on sixteen 16-bit lanes, m split
// into 16-bit halves: the floor equals floor((a mh + floor(a ml / 2^16)) /
// 2^15), whose terms fit 32 bits for a below 2^16, so it is the scalar
// quantisation's integer for every |x| below 2^15.
__attribute__((target("avx2"))) inline __m256i quantise16(__m256i x, __m256i half, __m256i high, __m256i low) {
  // Worked for x = -10, q = 3: m = 715827883 splits into mh = 10922 and ml = 43691, and a = 10 + 1
  // = 11. Then 11 x 10922 = 120142, the carry is 480601 / 65536 = 7, and 120149 / 2^15 gives 3,
  // which becomes -3 with the sign. The sum a can pass 2^15, so its products are taken unsigned.
  __m256i a = _mm256_add_epi16(_mm256_abs_epi16(x), half);
  __m256i lo = _mm256_mullo_epi16(a, high), hi = _mm256_mulhi_epu16(a, high);
  __m256i carry = _mm256_mulhi_epu16(a, low), zero = _mm256_setzero_si256();
  __m256i first = _mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), _mm256_unpacklo_epi16(carry, zero));
  __m256i second = _mm256_add_epi32(_mm256_unpackhi_epi16(lo, hi), _mm256_unpackhi_epi16(carry, zero));
  __m256i v = _mm256_packus_epi32(_mm256_srli_epi32(first, 15), _mm256_srli_epi32(second, 15));
  // Gives v the sign of x, and 0 where x is 0; there v is 0 already, as q / 2 is less than q.
  return _mm256_sign_epi16(v, x);
}

// The processor is asked once, on the first call, and the answer is kept.
bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace

// Callers must check this before rst_jpeg_fdct_quantise_pair, which does no check of its own.
bool rst_jpeg_fdct_quantise_vector() { return has_avx2(); }

// Takes two blocks from samples to quantised values in one go, without the 32-bit block buffer.
// Each block has its own stride and tables, so blocks of different components can be paired. The
// results are 16-bit values in natural order, the form rst_jpeg_encode_quantised takes.
__attribute__((target("avx2"))) void rst_jpeg_fdct_quantise_pair(const uint8_t* x, int32_t x_stride,
                                                                 const uint16_t (*x_table)[64], const uint8_t* y,
                                                                 int32_t y_stride, const uint16_t (*y_table)[64],
                                                                 int16_t* x_out, int16_t* y_out) {
  __m256i rows[8], in[8], work[8], out[8];
  // The row offset is computed in 64 bits, so a large stride can't overflow it.
  for (int r = 0; r < 8; ++r) rows[r] = sample_rows(x + int64_t{r} * x_stride, y + int64_t{r} * y_stride);
  transpose2(rows, in);
  transform_lanes2(in, work);
  transpose2(work, in);
  transform_lanes2(in, out);
  for (int k = 0; k < 8; ++k) {
    // Each table set has three rows of 64 in natural order: q / 2, then the high and the low 16
    // bits of the multiplier. The row order must match quantise16's parameters.
    __m256i v = quantise16(out[k], table_pair(x_table[0] + 8 * k, y_table[0] + 8 * k),
                           table_pair(x_table[1] + 8 * k, y_table[1] + 8 * k),
                           table_pair(x_table[2] + 8 * k, y_table[2] + 8 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(x_out + 8 * k), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y_out + 8 * k), _mm256_extracti128_si256(v, 1));
  }
}

// Blocks start step ints apart. With count 5 and pairs usable, blocks 0-1 and 2-3 go through
// together and block 4 alone. Both paths give the same integers, so pairs affects speed alone.
void rst_jpeg_fdct_blocks(int32_t* blocks, int32_t count, int32_t step, bool pairs) {
  int32_t i = 0;
  if (pairs && has_avx2())
    for (; count - i >= 2; i += 2) fdct_pair_avx2(blocks + int64_t{i} * step, blocks + int64_t{i + 1} * step);
  for (; i < count; ++i) rst_jpeg_fdct(blocks + int64_t{i} * step);
}
#else
bool rst_jpeg_fdct_quantise_vector() { return false; }
// Writes nothing to its outputs; rst_jpeg_fdct_quantise_vector() is false in this build, which
// tells callers to use the separate steps.
void rst_jpeg_fdct_quantise_pair(const uint8_t*, int32_t, const uint16_t (*)[64], const uint8_t*, int32_t,
                                 const uint16_t (*)[64], int16_t*, int16_t*) {}
void rst_jpeg_fdct(int32_t* block) { rst_jpeg_fdct_scalar(block); }
void rst_jpeg_fdct_blocks(int32_t* blocks, int32_t count, int32_t step, bool) {
  for (int32_t i = 0; i < count; ++i) rst_jpeg_fdct(blocks + int64_t{i} * step);
}
#endif

void rst_jpeg_fdct_scalar(int32_t* block) {
  // The second block is needed because transform() writes a column while later rows are still
  // unread. A flat block of 100 gives 283 per row in the first pass, then 800 at position 0 and
  // zeros elsewhere.
  int32_t work[64];
  // Row r's results land in column r of the work block, and back again.
  for (int32_t r = 0; r < 8; ++r) transform(block + 8 * r, work + r);
  for (int32_t r = 0; r < 8; ++r) transform(work + 8 * r, block + r);
}
