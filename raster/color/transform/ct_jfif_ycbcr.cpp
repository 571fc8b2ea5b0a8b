// The dedicated 8-bit RGB <-> YCbCr transformer and its node.
#include "raster/color/transform/ct_jfif_ycbcr.h"

#include <algorithm>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "raster/color/transform/rst_transform_color_matrix.h"

// Runs a 3 x 3 fixed-point affine colour matrix over interleaved 8-bit pixels in plain 32-bit
// integers. The constructor copies the base transformer's coefficients and offsets into flat
// arrays, which each pixel loop then only reads. A call picks a path by processor; the vector
// loops do whole groups of pixels and report how many, and the scalar loop finishes the line from
// there. speed_up() puts this transformer into a node that holds the generic one, and inverse()
// rebuilds the base's inverse as this class.
CtJfifYCbCr8::CtJfifYCbCr8(const RstMatrix<CtFixed>& a) : Base(a) {
  const RstMatrix<CtFixed>& w = working_matrix();
  bool fits = Base::usable();
  fits16_ = true;
  for (int j = 0; j < 3; ++j) {
    // Clip then round to nearest in the generic node is the same as adding
    // one half, shifting and clamping to 0..255 here.
    t_[j] = fits ? offset(j).raw() + (CtFixed::one >> 1) : 0;
    for (int k = 0; k < 3; ++k) {
      q_[j * 3 + k] = fits ? w(uint32_t(j), uint32_t(k)).raw() : 0;
      // pmaddwd multiplies signed 16-bit values, so a raw coefficient of 32768 (8.0 with 12
      // fraction bits) already rules out the vector loops. Offsets need no such test, since they
      // are added in 32 bits.
      fits16_ = fits16_ && q_[j * 3 + k] >= INT16_MIN && q_[j * 3 + k] <= INT16_MAX;
    }
  }
}

ColorTransformerInverse CtJfifYCbCr8::inverse() const {
  ColorTransformerInverse made = Base::inverse();
  // The status goes through untouched: it tells a matrix with no usable inverse from memory that
  // ran out.
  if (!made.transformer) return made;
  // The inverse of a conversion is the other conversion: give it the same loop.
  auto* generic = static_cast<Base*>(made.transformer);
  // Built from the source matrix, whose offsets are still unscaled; the constructor applies the
  // factor 255 to them itself.
  ColorTransformer* fast = rst_new<CtJfifYCbCr8>(generic->source_matrix());
  if (!fast) return made;  // the generic loop gives the same output
  // Deleted only now, because the matrix passed above is a reference into this object; the new
  // transformer holds its own copy.
  delete made.transformer;
  made.transformer = fast;
  return made;
}

void CtJfifYCbCr8::transform_samples(in_run in, out_run out, unsigned pixels) {
  transform_by(best_path(), in, out, pixels);
}

int CtJfifYCbCr8::best_path() {
#if defined(__SSE2__)
  // SSE2 needs no run-time test, as this branch is compiled only where the target guarantees it.
  return has_avx2() ? 3 : has_ssse3() ? 2 : 1;
#else
  return 0;
#endif
}

void CtJfifYCbCr8::transform_by(int path, const uint8_t* in, uint8_t* out, unsigned pixels) {
  // A matrix of the wrong shape leaves the output untouched.
  if (!usable()) return;
  unsigned done = 0;
#if defined(__SSE2__)
  // path is an upper limit, tested again against the processor, so a caller may name a path the
  // machine lacks. With fits16_ false every pixel goes to the scalar loop, whose 32-bit products
  // take wider coefficients.
  if (fits16_ && path >= 3 && has_avx2()) {
    // For 120 pixels this does 96, the SSSE3 loop 16 of the remaining 24, and the scalar loop the
    // last 8. Processors with AVX2 also have SSSE3, so that call needs no test of its own.
    done = transform_avx2(in, out, pixels);
    // The last sixteen at a time, where a line leaves so many.
    done += transform_ssse3(in + 3 * size_t(done), out + 3 * size_t(done), pixels - done);
  } else if (fits16_ && path >= 2 && has_ssse3()) {
    done = transform_ssse3(in, out, pixels);
  } else if (fits16_ && path >= 1) {
    done = transform_sse2(in, out, pixels);
  }
  in += 3 * size_t(done);
  out += 3 * size_t(done);
#endif
  // Writes through a uint8_t pointer may alias the members; local copies spare the loop from
  // reloading them after each output byte.
  const int32_t q0 = q_[0], q1 = q_[1], q2 = q_[2], q3 = q_[3], q4 = q_[4], q5 = q_[5], q6 = q_[6], q7 = q_[7],
                q8 = q_[8];
  const int32_t t0 = t_[0], t1 = t_[1], t2 = t_[2];
  auto clamp8 = [](int32_t v) -> uint8_t {
    // The half is already in the offset, so a raw sum of 6144 (1.5) arrives as 8192 and gives 2.
    // The shift rounds down, so a small negative sum becomes -1 and then clamps to 0.
    v >>= CtFixed::fraction_bits;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
  };
  for (unsigned p = done; p < pixels; ++p, in += 3, out += 3) {
    int32_t x0 = in[0], x1 = in[1], x2 = in[2];
    int32_t y0 = t0 + q0 * x0 + q1 * x1 + q2 * x2;
    int32_t y1 = t1 + q3 * x0 + q4 * x1 + q5 * x2;
    int32_t y2 = t2 + q6 * x0 + q7 * x1 + q8 * x2;
    out[0] = clamp8(y0);
    out[1] = clamp8(y1);
    out[2] = clamp8(y2);
  }
}

#if defined(__SSE2__)
// Blocks of pixels split into 16-bit planes, eight pixels a step: each output
// is two pmaddwd over (x0, x1) and (x2, 0) pairs plus the offset, exact in
// 32 bits; the two saturating packs clamp to 0..255 as the scalar loop does.
unsigned CtJfifYCbCr8::transform_sse2(const uint8_t* in, uint8_t* out, unsigned pixels) const {
  // A multiple of eight, so each group of eight 16-bit samples starts on a 16-byte boundary, as
  // the aligned loads below require.
  constexpr unsigned kBlock = 256;
  alignas(16) int16_t plane[3][kBlock];
  alignas(16) uint8_t result[3][kBlock];
  __m128i pair01[3], pair2[3], offset[3];
  for (int j = 0; j < 3; ++j) {
    // Puts two coefficients in one 32-bit lane, lo in the low half. The mask keeps the sign bits
    // of a negative lo out of hi: (-1, 2) gives 0x0002FFFF.
    auto pack = [](int32_t lo, int32_t hi) { return int32_t((uint32_t(hi) << 16) | (uint32_t(lo) & 0xFFFFu)); };
    pair01[j] = _mm_set1_epi32(pack(q_[3 * j], q_[3 * j + 1]));
    pair2[j] = _mm_set1_epi32(pack(q_[3 * j + 2], 0));
    offset[j] = _mm_set1_epi32(t_[j]);
  }
  const __m128i zero = _mm_setzero_si128();
  unsigned done = 0;
  while (pixels - done >= 8) {
    // With 300 pixels the blocks are 256 and 40, and the caller's scalar loop gets the last 4.
    unsigned n = std::min(kBlock, (pixels - done) & ~7u);
    for (unsigned i = 0; i < n; ++i) {
      plane[0][i] = in[3 * i];
      plane[1][i] = in[3 * i + 1];
      plane[2][i] = in[3 * i + 2];
    }
    for (unsigned i = 0; i < n; i += 8) {
      __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(plane[0] + i));
      __m128i x1 = _mm_load_si128(reinterpret_cast<const __m128i*>(plane[1] + i));
      __m128i x2 = _mm_load_si128(reinterpret_cast<const __m128i*>(plane[2] + i));
      // Interleaving puts x0 and x1 of one pixel side by side to match the coefficient pairs; lo
      // holds pixels 0 to 3 of the eight, hi pixels 4 to 7.
      __m128i lo01 = _mm_unpacklo_epi16(x0, x1), hi01 = _mm_unpackhi_epi16(x0, x1);
      __m128i lo2 = _mm_unpacklo_epi16(x2, zero), hi2 = _mm_unpackhi_epi16(x2, zero);
      for (int j = 0; j < 3; ++j) {
        __m128i lo =
            _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(lo01, pair01[j]), _mm_madd_epi16(lo2, pair2[j])), offset[j]);
        __m128i hi =
            _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(hi01, pair01[j]), _mm_madd_epi16(hi2, pair2[j])), offset[j]);
        lo = _mm_srai_epi32(lo, CtFixed::fraction_bits);
        hi = _mm_srai_epi32(hi, CtFixed::fraction_bits);
        // Saturating in two stages loses nothing: 70000 becomes 32767 and then 255, and a negative
        // value stays negative until the unsigned pack makes it 0.
        __m128i words = _mm_packs_epi32(lo, hi);
        // Only the low eight bytes are stored, so packing words with itself just fills the unused
        // half.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(result[j] + i), _mm_packus_epi16(words, words));
      }
    }
    for (unsigned i = 0; i < n; ++i) {
      out[3 * i] = result[0][i];
      out[3 * i + 1] = result[1][i];
      out[3 * i + 2] = result[2][i];
    }
    in += 3 * size_t(n);
    out += 3 * size_t(n);
    done += n;
  }
  return done;
}

namespace {

// pshufb masks: plane[k][c] gathers channel k of the 16 pixels from chunk
// c of their 48 bytes; chunk[c][k] scatters plane k into output chunk c.
struct ShuffleMasks {
  // The alignment also holds for each 16-byte row, since a row's offset is a multiple of 16; the
  // aligned mask loads depend on it.
  alignas(16) int8_t plane[3][3][16];
  alignas(16) int8_t chunk[3][3][16];
};

constexpr ShuffleMasks make_masks() {
  ShuffleMasks m{};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 16; ++i) {
        // For channel 1, chunk 1, i = 5 this is 15 + 1 - 16 = 0: pixel 5's channel 1 is the first
        // byte of chunk 1. An index outside the chunk becomes -128, whose high bit makes pshufb
        // write zero.
        int from = 3 * i + k - 16 * c;
        m.plane[k][c][i] = int8_t(from >= 0 && from < 16 ? from : -128);
        int j = 16 * c + i;  // output byte
        // The reverse mapping: output byte 16 has 16 % 3 = 1 and 16 / 3 = 5, so it takes entry 5
        // of plane 1.
        m.chunk[c][k][i] = int8_t(j % 3 == k ? j / 3 : -128);
      }
  return m;
}

constexpr ShuffleMasks kMasks = make_masks();

}  // namespace

bool CtJfifYCbCr8::has_ssse3() {
  // The processor is asked once; later calls read the stored answer.
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

bool CtJfifYCbCr8::has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Sixteen pixels a step: byte shuffles split the 48 bytes into planes and
// put the results back, the arithmetic is the SSE2 loop's.
__attribute__((target("ssse3"))) unsigned CtJfifYCbCr8::transform_ssse3(const uint8_t* in, uint8_t* out,
                                                                        unsigned pixels) const {
  __m128i pair01[3], pair2[3], offset[3], plane_mask[3][3], chunk_mask[3][3];
  for (int j = 0; j < 3; ++j) {
    auto pack = [](int32_t lo, int32_t hi) { return int32_t((uint32_t(hi) << 16) | (uint32_t(lo) & 0xFFFFu)); };
    pair01[j] = _mm_set1_epi32(pack(q_[3 * j], q_[3 * j + 1]));
    pair2[j] = _mm_set1_epi32(pack(q_[3 * j + 2], 0));
    offset[j] = _mm_set1_epi32(t_[j]);
    for (int c = 0; c < 3; ++c) {
      plane_mask[j][c] = _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.plane[j][c]));
      // Here j is the output chunk and c the plane, the other way round from the line above.
      chunk_mask[j][c] = _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.chunk[j][c]));
    }
  }
  const __m128i zero = _mm_setzero_si128();
  // One output plane of eight pixels from their 16-bit inputs.
  auto eight = [&](__m128i x0, __m128i x1, __m128i x2, int j) {
    __m128i lo01 = _mm_unpacklo_epi16(x0, x1), hi01 = _mm_unpackhi_epi16(x0, x1);
    __m128i lo2 = _mm_unpacklo_epi16(x2, zero), hi2 = _mm_unpackhi_epi16(x2, zero);
    __m128i lo =
        _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(lo01, pair01[j]), _mm_madd_epi16(lo2, pair2[j])), offset[j]);
    __m128i hi =
        _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(hi01, pair01[j]), _mm_madd_epi16(hi2, pair2[j])), offset[j]);
    // The result stays in signed 16-bit words; the caller's unsigned pack does the final clamp to
    // 0..255.
    return _mm_packs_epi32(_mm_srai_epi32(lo, CtFixed::fraction_bits), _mm_srai_epi32(hi, CtFixed::fraction_bits));
  };
  unsigned done = 0;
  // A step runs only with 48 input bytes left, so the loads and stores stay within the line; done
  // never passes pixels, so the unsigned difference cannot wrap.
  for (; pixels - done >= 16; done += 16, in += 48, out += 48) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
    __m128i x[3];
    // Each position is filled from exactly one of the three chunks and is zero in the other two
    // shuffles, so OR merges them.
    for (int k = 0; k < 3; ++k)
      x[k] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, plane_mask[k][0]), _mm_shuffle_epi8(b, plane_mask[k][1])),
                          _mm_shuffle_epi8(c, plane_mask[k][2]));
    // Interleaving with zero widens bytes to 16 bits: the l half holds pixels 0 to 7, the h half 8
    // to 15. Packing the halves in that order restores pixel order.
    __m128i x0l = _mm_unpacklo_epi8(x[0], zero), x0h = _mm_unpackhi_epi8(x[0], zero);
    __m128i x1l = _mm_unpacklo_epi8(x[1], zero), x1h = _mm_unpackhi_epi8(x[1], zero);
    __m128i x2l = _mm_unpacklo_epi8(x[2], zero), x2h = _mm_unpackhi_epi8(x[2], zero);
    __m128i y[3];
    for (int j = 0; j < 3; ++j) y[j] = _mm_packus_epi16(eight(x0l, x1l, x2l, j), eight(x0h, x1h, x2h, j));
    for (int o = 0; o < 3; ++o) {
      __m128i chunk =
          _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(y[0], chunk_mask[o][0]), _mm_shuffle_epi8(y[1], chunk_mask[o][1])),
                       _mm_shuffle_epi8(y[2], chunk_mask[o][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * o), chunk);
    }
  }
  return done;
}

namespace {

// One output plane of eight pixels a lane from their 16-bit inputs.
__attribute__((target("avx2"))) inline __m256i avx2_eight(__m256i x0, __m256i x1, __m256i x2, __m256i pair01,
                                                          __m256i pair2, __m256i offset) {
  const __m256i zero = _mm256_setzero_si256();
  // Unpack and pack both work within a 128-bit lane, so the pack undoes the split into lo and hi
  // and no cross-lane permute is needed.
  __m256i lo01 = _mm256_unpacklo_epi16(x0, x1), hi01 = _mm256_unpackhi_epi16(x0, x1);
  __m256i lo2 = _mm256_unpacklo_epi16(x2, zero), hi2 = _mm256_unpackhi_epi16(x2, zero);
  __m256i lo =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(lo01, pair01), _mm256_madd_epi16(lo2, pair2)), offset);
  __m256i hi =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(hi01, pair01), _mm256_madd_epi16(hi2, pair2)), offset);
  return _mm256_packs_epi32(_mm256_srai_epi32(lo, CtFixed::fraction_bits),
                            _mm256_srai_epi32(hi, CtFixed::fraction_bits));
}

// Chunk c of 32 pixels' 96 bytes: pixels 0..15 in the low lane, 16..31 in
// the high one.
__attribute__((target("avx2"))) inline __m256i avx2_chunks(const uint8_t* in, int c) {
  // For c = 1 this joins bytes 16 to 31 with bytes 64 to 79, so both lanes hold the same part of
  // their own 48-byte group and one mask serves both.
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * c))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48 + 16 * c)), 1);
}

}  // namespace

// Thirty-two pixels a step: the SSSE3 loop's shuffles and arithmetic in
// both 128-bit lanes, sixteen pixels each, so every pixel gets the same
// integers.
__attribute__((target("avx2"))) unsigned CtJfifYCbCr8::transform_avx2(const uint8_t* in, uint8_t* out,
                                                                      unsigned pixels) const {
  __m256i pair01[3], pair2[3], offset[3], plane_mask[3][3], chunk_mask[3][3];
  for (int j = 0; j < 3; ++j) {
    auto pack = [](int32_t lo, int32_t hi) { return int32_t((uint32_t(hi) << 16) | (uint32_t(lo) & 0xFFFFu)); };
    pair01[j] = _mm256_set1_epi32(pack(q_[3 * j], q_[3 * j + 1]));
    pair2[j] = _mm256_set1_epi32(pack(q_[3 * j + 2], 0));
    offset[j] = _mm256_set1_epi32(t_[j]);
    for (int c = 0; c < 3; ++c) {
      // The 256-bit shuffle indexes within each lane, so both lanes get the same 16-byte mask.
      plane_mask[j][c] =
          _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.plane[j][c])));
      chunk_mask[j][c] =
          _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.chunk[j][c])));
    }
  }
  const __m256i zero = _mm256_setzero_si256();
  unsigned done = 0;
  for (; pixels - done >= 32; done += 32, in += 96, out += 96) {
    __m256i a = avx2_chunks(in, 0), b = avx2_chunks(in, 1), c = avx2_chunks(in, 2);
    __m256i x[3];
    for (int k = 0; k < 3; ++k)
      x[k] = _mm256_or_si256(
          _mm256_or_si256(_mm256_shuffle_epi8(a, plane_mask[k][0]), _mm256_shuffle_epi8(b, plane_mask[k][1])),
          _mm256_shuffle_epi8(c, plane_mask[k][2]));
    // x0l now holds pixels 0 to 7 and 16 to 23, x0h 8 to 15 and 24 to 31; the per-lane pack below
    // brings them back to 0 to 15 and 16 to 31.
    __m256i x0l = _mm256_unpacklo_epi8(x[0], zero), x0h = _mm256_unpackhi_epi8(x[0], zero);
    __m256i x1l = _mm256_unpacklo_epi8(x[1], zero), x1h = _mm256_unpackhi_epi8(x[1], zero);
    __m256i x2l = _mm256_unpacklo_epi8(x[2], zero), x2h = _mm256_unpackhi_epi8(x[2], zero);
    __m256i y[3];
    for (int j = 0; j < 3; ++j)
      y[j] = _mm256_packus_epi16(avx2_eight(x0l, x1l, x2l, pair01[j], pair2[j], offset[j]),
                                 avx2_eight(x0h, x1h, x2h, pair01[j], pair2[j], offset[j]));
    for (int o = 0; o < 3; ++o) {
      __m256i chunk = _mm256_or_si256(
          _mm256_or_si256(_mm256_shuffle_epi8(y[0], chunk_mask[o][0]), _mm256_shuffle_epi8(y[1], chunk_mask[o][1])),
          _mm256_shuffle_epi8(y[2], chunk_mask[o][2]));
      // Mirrors the load: the low lane belongs to the first 48 output bytes, the high lane to the
      // next 48.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * o), _mm256_castsi256_si128(chunk));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 + 16 * o), _mm256_extracti128_si256(chunk, 1));
    }
  }
  return done;
}
#endif

RstRead* CtJfifYCbCr8::speed_up(RstRead* node) {
  // A null node also fails this cast and is returned as it came.
  auto* matrix_node = dynamic_cast<RstTransformColorMatrix*>(node);
  if (!matrix_node) return node;
  auto* generic = dynamic_cast<Base*>(matrix_node->transformer());
  // This class derives from Base and would pass the cast above; excluding it makes a second call
  // on the same node do nothing.
  if (!generic || !generic->usable() || dynamic_cast<CtJfifYCbCr8*>(generic)) return node;
  // Same layout on both sides, so the node's buffers stay right.
  CtJfifYCbCr8* fast = rst_new<CtJfifYCbCr8>(generic->source_matrix());
  if (!fast) return node;
  if (!fast->usable()) {
    delete fast;
    return node;
  }
  // The node is switched over before the old transformer is deleted, so it never points at freed
  // memory. The new one holds its own copy of the matrix.
  matrix_node->set_transformer(fast);
  delete generic;
  return node;
}
