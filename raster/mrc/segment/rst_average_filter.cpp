// Box means over running column sums.
#include "raster/mrc/segment/rst_average_filter.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

namespace {

// The border byte for every channel of a pixel; null stays null.
struct BorderPixel {
  uint8_t bytes[4];
  const uint8_t* p;
  explicit BorderPixel(const uint8_t* border) : bytes{}, p(border ? bytes : nullptr) {
    if (border) std::memset(bytes, *border, sizeof bytes);
  }
};

// sums[i] += row[i] (add) or -= row[i] for count samples, sixteen a step
// where SSE2 is there.
template <bool add>
void column_step(uint32_t* sums, const uint8_t* row, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= count; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
    const __m128i parts[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero), _mm_unpacklo_epi16(hi, zero),
                              _mm_unpackhi_epi16(hi, zero)};
    for (int q = 0; q < 4; ++q) {
      auto* at = reinterpret_cast<__m128i*>(sums + i + 4 * size_t(q));
      const __m128i s = _mm_loadu_si128(at);
      _mm_storeu_si128(at, add ? _mm_add_epi32(s, parts[q]) : _mm_sub_epi32(s, parts[q]));
    }
  }
#endif
  for (; i < count; ++i) {
    if (add) sums[i] += row[i];
    else sums[i] -= row[i];
  }
}

// The rounded means of narrow windows of small area, summed afresh at every
// sample: the window's columns are w sums N apart, so four neighbouring
// samples are four neighbouring lanes, without the running sum's chain. The
// quotient is ((sum + half) * m) >> 32 with m = ceil(2^32 / area), exact
// while (m area - 2^32) times the largest dividend stays below 2^32.
struct NarrowMean {
  static constexpr int32_t kMaxWidth = 8;
  NarrowMean(int32_t width, uint32_t area) {
    if (width < 1 || width > kMaxWidth || area < 2 || area > 4096) return;
    const uint64_t k = uint64_t(1) << 32;
    const uint64_t m = (k + area - 1) / area;
    const uint64_t largest = 255ull * area + area / 2;
    if ((m * area - k) * largest >= k) return;
    multiplier = uint32_t(m);
    usable = true;
  }
  bool usable = false;
  uint32_t multiplier = 0;
};

// Samples [0, end) of line, end a multiple of 16: the means of w columns
// step apart. The rest is the caller's.
#if defined(__SSE2__)
void narrow_means(const uint32_t* sums, uint8_t* line, size_t end, int32_t w, size_t step, uint32_t half,
                  uint32_t multiplier) {
  const __m128i h = _mm_set1_epi32(int32_t(half));
  const __m128i m = _mm_set1_epi32(int32_t(multiplier));
  const __m128i high = _mm_set_epi32(-1, 0, -1, 0);
  for (size_t i = 0; i < end; i += 16) {
    __m128i q[4];
    for (size_t v = 0; v < 4; ++v) {
      const uint32_t* at = sums + i + 4 * v;
      __m128i s = h;
      for (int32_t j = 0; j < w; ++j)
        s = _mm_add_epi32(s, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + size_t(j) * step)));
      const __m128i even = _mm_mul_epu32(s, m);
      const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(s, 32), m);
      q[v] = _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, high));
    }
    const __m128i words = _mm_packs_epi32(q[0], q[1]), words2 = _mm_packs_epi32(q[2], q[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + i), _mm_packus_epi16(words, words2));
  }
}
#endif

// The rounded mean (sum + half) / area of wide windows as a high multiply:
// (sum + half) x m >> (32 + s), m = ceil(2^(32 + s) / area) kept within 32
// bits, exact while (m area - 2^(32 + s)) times the largest dividend stays
// below 2^(32 + s); usable says one such s was found.
struct WideMean {
  explicit WideMean(uint32_t area) {
    if (area < 2 || area > (uint32_t(1) << 24)) return;
    const uint64_t largest = 255ull * area + area / 2;
    for (int s = 0; s < 31; ++s) {
      const uint64_t k = uint64_t(1) << (32 + s);
      const uint64_t m = (k + area - 1) / area;
      if (m > 0xffffffffull) return;
      if ((m * area - k) * largest < k) {
        multiplier = uint32_t(m);
        shift = s;
        usable = true;
        return;
      }
    }
  }
  bool usable = false;
  uint32_t multiplier = 0;
  int shift = 0;
};

// Set by tests to hold the sliding sum against the prefix sums.
bool plain_sums = false;

#if defined(__SSE2__)
// prefix[i]: the sum of sums[0 .. i - 1], modulo 2^32 (a window's sum
// itself fits), four a step: a window's sum is then one subtraction, with
// no chain running along the line.
void prefix_sums(const uint32_t* sums, uint32_t* prefix, size_t count) {
  __m128i carry = _mm_setzero_si128();
  prefix[0] = 0;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi32(v, carry);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + i + 1), v);
    carry = _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3));
  }
  for (; i < count; ++i) prefix[i + 1] = prefix[i] + sums[i];
}

// Samples [0, end) of a one-channel line, end a multiple of 16: the means of
// the windows of w columns from the prefix sums. The rest is the caller's.
void wide_means(const uint32_t* prefix, uint8_t* line, size_t end, size_t w, uint32_t half, const WideMean& mean) {
  const __m128i h = _mm_set1_epi32(int32_t(half));
  const __m128i m = _mm_set1_epi32(int32_t(mean.multiplier));
  const __m128i by = _mm_cvtsi32_si128(32 + mean.shift);
  for (size_t i = 0; i < end; i += 16) {
    __m128i q[4];
    for (size_t v = 0; v < 4; ++v) {
      const uint32_t* at = prefix + i + 4 * v;
      const __m128i s = _mm_add_epi32(_mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + w)),
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
                                      h);
      const __m128i even = _mm_srl_epi64(_mm_mul_epu32(s, m), by);
      const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(s, 32), m), by);
      q[v] = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    }
    const __m128i words = _mm_packs_epi32(q[0], q[1]), words2 = _mm_packs_epi32(q[2], q[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + i), _mm_packus_epi16(words, words2));
  }
}
#endif

}  // namespace

void RstAverageFilter::plain(bool on) { plain_sums = on; }

template <int N>
RstRead* RstAverageFilterN<N>::create(RstRead* source, const RstWindow& window, const uint8_t* border) {
  if (!source) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  RstCreateGuard guard(source);
  if (window.width == 1 && window.height == 1) return rst_create_end(source, guard);
  // A window sum of 255s plus the rounding must stay inside 32 bits; the ring
  // refuses windows without area or anchor.
  if (window.width > 0 && window.height > 0 && uint64_t(window.width) * uint64_t(window.height) > (uint64_t(1) << 24)) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  RstHeader h(source);
  if (h.colormap || h.data_form != RstDataForm::raw || h.bits_per_sample != 8 || h.samples_per_pixel != N) {
    rst_report(RstCode::unsupported_form, rst_where<kReport, "create()">);
    return nullptr;
  }
  return rst_create_end_node_or_drop(rst_new<RstAverageFilterN<N>>(source, window, border), guard);
}

template <int N>
RstAverageFilterN<N>::RstAverageFilterN(RstRead* source, const RstWindow& window, const uint8_t* border)
    : RstFilter<N>(source, window, BorderPixel(border).p), window_(window) {}

template <int N>
RstAverageFilterN<N>::~RstAverageFilterN() {
  rst_free(sums_);
}

template <int N>
bool RstAverageFilterN<N>::initiate() {
  if (!RstFilter<N>::initiate()) return false;
  samples_ = (this->width_ + window_.width - 1) * N;
  // The column sums, then (one channel) room for their prefix sums.
  const size_t room = N == 1 ? 2 * size_t(samples_) + 1 : size_t(samples_);
  sums_ = static_cast<uint32_t*>(rst_calloc(room * sizeof(uint32_t)));
  if (!sums_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

template <int N>
int RstAverageFilterN<N>::read(uint8_t* line) {
  if (this->lines_produced_ >= uint32_t(this->height_)) return 0;
  RstRingBuffer* ring = this->ring_;
  const size_t count = size_t(samples_);
  uint32_t* sums = sums_;
  if (this->lines_produced_ == 0) {
    if (!ring->advance()) return 0;
    std::memset(sums, 0, count * sizeof(uint32_t));
    for (int32_t r = 0; r < window_.height; ++r) column_step<true>(sums, ring->line(r), count);
  } else {
    column_step<false>(sums, ring->line(0), count);
    if (!ring->advance()) return 0;
    column_step<true>(sums, ring->line(window_.height - 1), count);
  }
  // The window's sum slides along the line: the column entering on the
  // right is added and the one leaving on the left taken away, which gives
  // the same sums as adding the window's columns afresh at every sample.
  const uint32_t area = uint32_t(window_.width) * uint32_t(window_.height);
  const uint32_t half = area / 2;
  const size_t out = size_t(this->width_) * N;
  const size_t span = size_t(window_.width) * N;
  // The rounded mean by a multiply with the reciprocal rounded up, in place
  // of a division a sample: the sums (below 256 x area + area / 2 < 2^32)
  // keep its error under 1 / area, so the quotient is exact. Windows of 2^24
  // pixels and more divide.
  const bool by_reciprocal = area >= 2 && area < (uint32_t(1) << 24);
  const uint64_t reciprocal = by_reciprocal ? UINT64_MAX / area + 1 : 0;
  auto mean = [&](uint32_t x) -> uint8_t {
    return uint8_t(by_reciprocal ? uint32_t((unsigned __int128)x * reciprocal >> 64) : x / area);
  };
  const NarrowMean narrow(window_.width, area);
  if (narrow.usable) {
    size_t i = 0;
#if defined(__SSE2__)
    i = out / 16 * 16;
    narrow_means(sums, line, i, window_.width, N, half, narrow.multiplier);
#endif
    for (; i < out; ++i) {
      uint32_t s = half;
      for (int32_t j = 0; j < window_.width; ++j) s += sums[i + size_t(j) * N];
      line[i] = mean(s);
    }
    ++this->lines_produced_;
    return int(out);
  }
#if defined(__SSE2__)
  const WideMean wide(area);
  if (N == 1 && wide.usable && !plain_sums && out > 0) {
    uint32_t* prefix = sums + count;
    prefix_sums(sums, prefix, count);
    const size_t w = size_t(window_.width);
    const size_t end = out / 16 * 16;
    wide_means(prefix, line, end, w, half, wide);
    for (size_t i = end; i < out; ++i) line[i] = mean(prefix[i + w] - prefix[i] + half);
    ++this->lines_produced_;
    return int(out);
  }
#endif
  for (int c = 0; c < N && out > 0; ++c) {
    uint32_t s = 0;
    for (size_t k = size_t(c); k < span; k += N) s += sums[k];
    for (size_t i = size_t(c);; i += N) {
      line[i] = mean(s + half);
      if (i + N >= out) break;
      s += sums[i + span] - sums[i];
    }
  }
  ++this->lines_produced_;
  return int(out);
}

template <int N>
int RstAverageFilterN<N>::skip(int n) {
  if (n <= 0) return 0;
  auto* scratch = static_cast<uint8_t*>(rst_malloc(size_t(this->width_) * N + 1));
  if (!scratch) {
    rst_report(RstCode::no_memory, rst_where<kReport, "skip()">);
    return 0;
  }
  int done = 0;
  while (done < n && read(scratch) > 0) ++done;
  rst_free(scratch);
  return done;
}

template class RstAverageFilterN<1>;
template class RstAverageFilterN<3>;
template class RstAverageFilterN<4>;

RstRead* RstAverageFilter::create(RstRead* source, const RstWindow& window, const uint8_t* border) {
  const char* where = rst_where<kReport, "create()">;
  if (!source) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  if (h.colormap || h.bits_per_sample != 8) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  switch (h.samples_per_pixel) {
    case 1: return RstAverageFilterN<1>::create(source, window, border);
    case 3: return RstAverageFilterN<3>::create(source, window, border);
    case 4: return RstAverageFilterN<4>::create(source, window, border);
    default: rst_report(RstCode::unsupported_option, where); return nullptr;
  }
}
