// The dedicated 8-bit RGB <-> YCbCr transformer and its node.
#include "raster/color/ct_jfif_ycbcr.h"

#include <algorithm>

#include "raster/color/rst_transform_color_matrix.h"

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
      fits16_ = fits16_ && q_[j * 3 + k] >= INT16_MIN && q_[j * 3 + k] <= INT16_MAX;
    }
  }
}

ColorTransformerInverse CtJfifYCbCr8::inverse() const {
  ColorTransformerInverse made = Base::inverse();
  if (!made.transformer) return made;
  // The inverse of a conversion is the other conversion: give it the same loop.
  auto* generic = static_cast<Base*>(made.transformer);
  ColorTransformer* fast = rst_new<CtJfifYCbCr8>(generic->source_matrix());
  if (!fast) return made;  // the generic loop gives the same output
  delete made.transformer;
  made.transformer = fast;
  return made;
}

void CtJfifYCbCr8::transform_samples(in_run in, out_run out, unsigned pixels) {
  if (!usable()) return;
  unsigned done = 0;
#if defined(__SSE2__)
  if (fits16_) done = transform_sse2(in, out, pixels);
  in += 3 * size_t(done);
  out += 3 * size_t(done);
#endif
  const int32_t q0 = q_[0], q1 = q_[1], q2 = q_[2], q3 = q_[3], q4 = q_[4], q5 = q_[5], q6 = q_[6], q7 = q_[7],
                q8 = q_[8];
  const int32_t t0 = t_[0], t1 = t_[1], t2 = t_[2];
  auto clamp8 = [](int32_t v) -> uint8_t {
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
  constexpr unsigned kBlock = 256;
  alignas(16) int16_t plane[3][kBlock];
  alignas(16) uint8_t result[3][kBlock];
  __m128i pair01[3], pair2[3], offset[3];
  for (int j = 0; j < 3; ++j) {
    auto pack = [](int32_t lo, int32_t hi) { return int32_t((uint32_t(hi) << 16) | (uint32_t(lo) & 0xFFFFu)); };
    pair01[j] = _mm_set1_epi32(pack(q_[3 * j], q_[3 * j + 1]));
    pair2[j] = _mm_set1_epi32(pack(q_[3 * j + 2], 0));
    offset[j] = _mm_set1_epi32(t_[j]);
  }
  const __m128i zero = _mm_setzero_si128();
  unsigned done = 0;
  while (pixels - done >= 8) {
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
      __m128i lo01 = _mm_unpacklo_epi16(x0, x1), hi01 = _mm_unpackhi_epi16(x0, x1);
      __m128i lo2 = _mm_unpacklo_epi16(x2, zero), hi2 = _mm_unpackhi_epi16(x2, zero);
      for (int j = 0; j < 3; ++j) {
        __m128i lo =
            _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(lo01, pair01[j]), _mm_madd_epi16(lo2, pair2[j])), offset[j]);
        __m128i hi =
            _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(hi01, pair01[j]), _mm_madd_epi16(hi2, pair2[j])), offset[j]);
        lo = _mm_srai_epi32(lo, CtFixed::fraction_bits);
        hi = _mm_srai_epi32(hi, CtFixed::fraction_bits);
        __m128i words = _mm_packs_epi32(lo, hi);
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
#endif

RstRead* CtJfifYCbCr8::speed_up(RstRead* node) {
  auto* matrix_node = dynamic_cast<RstTransformColorMatrix*>(node);
  if (!matrix_node) return node;
  auto* generic = dynamic_cast<Base*>(matrix_node->transformer());
  if (!generic || !generic->usable() || dynamic_cast<CtJfifYCbCr8*>(generic)) return node;
  // Same layout on both sides, so the node's buffers stay right.
  CtJfifYCbCr8* fast = rst_new<CtJfifYCbCr8>(generic->source_matrix());
  if (!fast) return node;
  if (!fast->usable()) {
    delete fast;
    return node;
  }
  matrix_node->set_transformer(fast);
  delete generic;
  return node;
}
