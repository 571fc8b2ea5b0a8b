// Integer-factor average reduction.
#include "raster/geometry/scale/rst_scale_iar.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_no_memory.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/tiff/rst_tiff_types.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/scale/rst_scale_8bit.h"
#include "raster/geometry/base/rst_image_size.h"

namespace {

// Set by tests to hold the plain loops against the vector ones.
bool plain_loops = false;

#if defined(__SSE2__)
// Pairs of one-byte pixels, sixteen outputs a step: the rounded-up average
// of the even and the odd bytes is (a + b + 1) >> 1. The outputs done.
uint32_t pair_means_sse2(const uint8_t* in, uint8_t* out, uint32_t count) {
  const __m128i low = _mm_set1_epi16(0x00ff);
  uint32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * size_t(i)));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * size_t(i) + 16));
    const __m128i even = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
    const __m128i odd = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_avg_epu8(even, odd));
  }
  return i;
}
#endif

// The checks both axes make before the layout: false after a report at
// where, or with same set for n = 1.
bool factor_ok(RstRead* source, uint32_t n, bool width, const char* where, bool& same) {
  same = false;
  if (!source || n == 0) {
    rst_report(RstCode::bad_argument, where);
    return false;
  }
  if (n == 1) {
    same = true;
    return false;
  }
  RstHeader h(source);
  if ((width ? int64_t(h.width) : int64_t(h.height)) < int64_t(n)) {
    rst_report(RstCode::bad_argument, where);
    return false;
  }
  // Sums are sized from the source's lines: within the context's limits.
  return rst_size_allowed(h.width, h.height, where);
}

// (n / 2 + sum) / n, with shifts for powers of two and, up to n = 4096, a
// multiply by ceil(2^32 / n): its excess (below n) times the largest
// dividend (255 n + n / 2) stays under 2^32, so the quotient is exact.
// Sums are 64-bit: a factor from a file's size may exceed 2^32 / 255.
struct Rounded {
  explicit Rounded(uint32_t n)
      : n(n),
        half(n / 2),
        shift(n & (n - 1) ? -1 : __builtin_ctz(n)),
        reciprocal(n >= 2 && n <= 4096 ? ((uint64_t(1) << 32) + n - 1) / n : 0) {}
  uint8_t operator()(uint64_t sum) const {
    if (shift >= 0) return uint8_t((sum + half) >> shift);
    if (reciprocal) return uint8_t(((sum + half) * reciprocal) >> 32);
    return uint8_t((sum + half) / n);
  }
  uint32_t n, half;
  int shift;
  uint64_t reciprocal;  // 0: divide
};

}  // namespace

// --- width ---

RstRead* RstScaleWidthIAR::create(RstRead* source, uint32_t n) {
  const char* where = rst_where<kReport, "create()">;
  bool same = false;
  if (!factor_ok(source, n, true, where, same)) return same ? source : nullptr;
  switch (rst_scale_8bit_channels(RstHeader(source))) {
    case 1: return RstScaleWidthIAR8::create(source, n);
    case 3: return RstScaleWidthIAR24::create(source, n);
    case 4: return RstScaleWidthIAR32::create(source, n);
    default: rst_report(RstCode::unsupported_form, where); return nullptr;
  }
}

template <uint32_t C>
RstRead* RstScaleWidthIARN<C>::create(RstRead* source, uint32_t n) {
  const char* where = rst_where<kReport, "create()">;
  bool same = false;
  if (!factor_ok(source, n, true, where, same)) return same ? source : nullptr;
  bool (*layout)(const RstHeader&) = C == 1 ? rst_scale_8bit_gray : C == 3 ? rst_scale_8bit_rgb : rst_scale_8bit_4;
  if (!layout(RstHeader(source))) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstScaleWidthIARN>(source, n), guard);
}

RstScaleWidthIAR::RstScaleWidthIAR(RstRead* source, uint32_t n)
    : RstScaleWidth(source, RstRational{1, n}), factor_(n ? n : 1) {
  // Room for the whole source width even if the source's line size says
  // less. A failure is reported by initiate.
  RstHeader h(source);
  uint64_t needed = uint64_t(source_width_) * uint32_t(h.samples_per_pixel);
  uint64_t size = needed > source_line_size_ ? needed : source_line_size_;
  buffer_ = static_cast<uint8_t*>(rst_malloc(size_t(size ? size : 1)));
}

RstScaleWidthIAR::~RstScaleWidthIAR() { rst_free(buffer_); }

bool RstScaleWidthIAR::initiate() {
  if (buffer_) return true;
  rst_report_no_memory(rst_where_made<kReport>);
  return false;
}

template <uint32_t C>
int RstScaleWidthIARN<C>::read(uint8_t* line) {
  if (!read_source(buffer_)) return 0;
  const uint8_t* in = buffer_;
  const uint32_t n = factor_, count = output_width_ * C;
  if (n == 2) {
    // Pairs: (a + b + 1) >> 1.
    uint32_t i = 0;
#if defined(__SSE2__)
    if (C == 1 && !plain_loops) {
      i = pair_means_sse2(in, line, count);
      in += 2 * size_t(i);
    }
#endif
    for (; i < count; i += C, in += 2 * C) {
      for (uint32_t q = 0; q < C; ++q) line[i + q] = uint8_t((in[q] + in[q + C] + 1) >> 1);
    }
    return int(output_line_size_);
  }
  const Rounded mean(n);
  for (uint32_t i = 0; i < count; i += C, in += size_t(n) * C) {
    for (uint32_t q = 0; q < C; ++q) {
      uint64_t sum = 0;
      for (uint32_t j = 0; j < n; ++j) sum += in[size_t(j) * C + q];
      line[i + q] = mean(sum);
    }
  }
  return int(output_line_size_);
}

void RstScaleWidthIAR::plain(bool on) { plain_loops = on; }

template class RstScaleWidthIARN<1>;
template class RstScaleWidthIARN<3>;
template class RstScaleWidthIARN<4>;

// --- height ---

RstRead* RstScaleHeightIAR::create(RstRead* source, uint32_t n) {
  const char* where = rst_where<kReport, "create()">;
  bool same = false;
  if (!factor_ok(source, n, false, where, same)) return same ? source : nullptr;
  if (!rst_scale_8bit_lines(RstHeader(source))) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstScaleHeightIAR>(source, n), guard);
}

RstScaleHeightIAR::RstScaleHeightIAR(RstRead* source, uint32_t n)
    : RstScaleHeight(source, RstRational{1, n}), factor_(n ? n : 1) {
  sums_ = rst_malloc(size_t(line_size_ ? line_size_ : 1) * sizeof(uint64_t));
}

RstScaleHeightIAR::~RstScaleHeightIAR() { rst_free(sums_); }

bool RstScaleHeightIAR::initiate() {
  if (sums_) return true;
  rst_report_no_memory(rst_where_made<kReport>);
  return false;
}

template <class Sum>
int RstScaleHeightIAR::add_lines(uint8_t* line, Sum* sums) {
  const int size = int(line_size_);
  if (source()->read(line) != size) return 0;
  ++consumed_;
  for (int k = 0; k < size; ++k) sums[k] = line[k];
  for (uint32_t j = 1; j < factor_; ++j) {
    if (source()->read(line) != size) return 0;
    ++consumed_;
    for (int k = 0; k < size; ++k) sums[k] += line[k];
  }
  const Rounded mean(factor_);
  for (int k = 0; k < size; ++k) line[k] = mean(sums[k]);
  return size;
}

namespace {

// The rounded mean (n / 2 + sum) / n of 16-bit sums of n bytes (n up to
// 256) as a high multiply and a shift: ((sum + n / 2) * m) >> (16 + s).
// With m = ceil(2^(16 + s) / n) the quotient is exact while (m n - 2^(16 +
// s)) times the largest dividend stays below 2^(16 + s); `exact` says so.
struct Reciprocal16 {
  explicit Reciprocal16(uint32_t n) {
    if (n < 2 || n > 256) return;
    const uint32_t largest = 255 * n + n / 2;
    for (shift = 0; shift <= 15; ++shift) {
      const uint64_t k = uint64_t(1) << (16 + shift);
      const uint64_t m = (k + n - 1) / n;
      if (m > 0xffff) break;
      if ((m * n - k) * largest < k) {
        multiplier = uint16_t(m);
        exact = true;
        return;
      }
    }
  }
  bool exact = false;
  uint16_t multiplier = 0;
  int shift = 0;
};

}  // namespace

// 16-bit sums, eight bytes a vector where SSE2 is there; the vector means
// are the scalar ones, rounding included.
template <>
int RstScaleHeightIAR::add_lines(uint8_t* line, uint16_t* sums) {
  const int size = int(line_size_);
  int vector_end = 0;
#if defined(__SSE2__)
  vector_end = size / 16 * 16;
  const __m128i zero = _mm_setzero_si128();
#endif
  for (uint32_t j = 0; j < factor_; ++j) {
    if (source()->read(line) != size) return 0;
    ++consumed_;
    int k = 0;
#if defined(__SSE2__)
    for (; k < vector_end; k += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + k));
      __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
      if (j > 0) {
        lo = _mm_add_epi16(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + k)));
        hi = _mm_add_epi16(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + k + 8)));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k + 8), hi);
    }
#endif
    if (j == 0)
      for (; k < size; ++k) sums[k] = line[k];
    else
      for (; k < size; ++k) sums[k] = uint16_t(sums[k] + line[k]);
  }
  const Rounded mean(factor_);
  int k = 0;
#if defined(__SSE2__)
  const Reciprocal16 r(factor_);
  if (mean.shift >= 0 || r.exact) {
    const __m128i half = _mm_set1_epi16(int16_t(factor_ / 2));
    const __m128i m = _mm_set1_epi16(int16_t(r.multiplier));
    const __m128i by = _mm_cvtsi32_si128(mean.shift >= 0 ? mean.shift : r.shift);
    for (; k < vector_end; k += 16) {
      __m128i lo = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + k)), half);
      __m128i hi = _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + k + 8)), half);
      if (mean.shift < 0) {
        lo = _mm_mulhi_epu16(lo, m);
        hi = _mm_mulhi_epu16(hi, m);
      }
      lo = _mm_srl_epi16(lo, by);
      hi = _mm_srl_epi16(hi, by);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line + k), _mm_packus_epi16(lo, hi));
    }
  }
#endif
  for (; k < size; ++k) line[k] = mean(sums[k]);
  return size;
}

int RstScaleHeightIAR::read(uint8_t* line) {
  if (!count_line()) return 0;
  // 16-bit sums (vectorised) for n up to 256, 32-bit ones wherever 255 x n
  // fits, else 64-bit.
  if (factor_ <= 256) return add_lines(line, static_cast<uint16_t*>(sums_));
  if (factor_ <= (uint32_t(1) << 24)) return add_lines(line, static_cast<uint32_t*>(sums_));
  return add_lines(line, static_cast<uint64_t*>(sums_));
}
