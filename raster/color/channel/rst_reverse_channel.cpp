// Channel order reversal: the transformers, the node that picks one, and the
// in-place byte swap of 3 x 8-bit pixels.
#include "raster/color/channel/rst_reverse_channel.h"

#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
// Reverses the order of the samples within each pixel by one of two routes.
// RstReverseChannel::create() passes one-sample sources through, gives three unsigned 8-bit
// samples to a node that swaps bytes in the caller's line, and runs a reversal transformer for the
// remaining layouts it supports. The in-place node works in falling step sizes, sixteen, eight and
// then single pixels, each loop taking over where the last one stopped. A process-wide switch can
// disable the sixteen-pixel step.
#define PK_REVERSE_SSSE3 1
#endif

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

template <class T>
ColorTransformer* CtReverseChannel<T>::clone() const {
  return rst_new<CtReverseChannel<T>>(*this);
}

template <class T>
void CtReverseChannel<T>::transform_samples(in_run in, out_run out, unsigned pixels) {
  // Input and output must not be the same memory: with four samples, out[0] takes in[3] first, and
  // in place the later out[3] = in[0] would read that new value back.
  int m = this->channels();
  for (unsigned p = 0; p < pixels; ++p, in += m, out += m)
    for (int j = 0; j < m; ++j) out[j] = in[m - 1 - j];
}

template <class T, int N>
ColorTransformer* CtReverseChannelN<T, N>::clone() const {
  // The base's inverse() returns clone(), so this override keeps the unrolled loop in the inverse
  // as well as in copies.
  return rst_new<CtReverseChannelN<T, N>>(*this);
}

template <class T, int N>
void CtReverseChannelN<T, N>::transform_samples(in_run in, out_run out, unsigned pixels) {
  for (unsigned p = 0; p < pixels; ++p, in += N, out += N) {
    if constexpr (N == 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    } else {
      // This branch moves exactly four samples, so N has to be 3 or 4, as in the instances below.
      out[0] = in[3];
      out[1] = in[2];
      out[2] = in[1];
      out[3] = in[0];
    }
  }
}

template class CtReverseChannel<UIntNBit<8>>;
template class CtReverseChannel<UIntNBit<16>>;
template class CtReverseChannel<float>;
template class CtReverseChannel<double>;
template class CtReverseChannelN<UIntNBit<8>, 3>;
template class CtReverseChannelN<UIntNBit<8>, 4>;
template class CtReverseChannelN<UIntNBit<16>, 3>;
template class CtReverseChannelN<UIntNBit<16>, 4>;
template class CtReverseChannelN<float, 3>;
template class CtReverseChannelN<float, 4>;
template class CtReverseChannelN<double, 3>;
template class CtReverseChannelN<double, 4>;

namespace {
template <class T>
ColorTransformer* make_reversal(int channels) {
  // Counts other than 3 and 4 take the generic loop, which reads its channel count at run time.
  if (channels == 3) return rst_new<CtReverseChannelN<T, 3>>();
  if (channels == 4) return rst_new<CtReverseChannelN<T, 4>>();
  return rst_new<CtReverseChannel<T>>(channels);
}
}  // namespace

ColorTransformer* RstReverseChannel::create_color_transformer(const ColorOutputAttributes& attributes) {
  int kind = attributes.sample_kind(), bits = attributes.bits(), channels = attributes.channels();
  // Floating-point samples are those of kind 3, the kind the float and
  // double transformers announce.
  if (channels > 0) {
    if (kind == RstSampleKind::unsigned_int && bits == 8) return make_reversal<UIntNBit<8>>(channels);
    if (kind == RstSampleKind::unsigned_int && bits == 16) return make_reversal<UIntNBit<16>>(channels);
    if (kind == RstSampleKind::floating_point && bits == 32) return make_reversal<float>(channels);
    if (kind == RstSampleKind::floating_point && bits == 64) return make_reversal<double>(channels);
  }
  rst_report(RstCode::unsupported_option, rst_where<kReport, "create()">);
  return nullptr;
}

RstReverseChannel::RstReverseChannel(RstRead* source, RstColorType* color_type)
    : RstTransformColor(source, create_color_transformer(RstColorAttributes(source)), color_type) {}

RstRead* RstReverseChannel::create(RstRead* source, RstColorType* color_type) {
  RstCreateGuard guard(source);
  if (!source) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  RstHeader h(source);
  // One sample reversed is itself, so no node is needed, whatever the sample type.
  if (h.samples_per_pixel == 1) return rst_create_end(source, guard);
  if (h.samples_per_pixel == 3 && h.bits_per_sample == 8 && h.sample_kind == RstSampleKind::unsigned_int)
    return rst_create_end(static_cast<RstRead*>(RstReverseChannel3UInt8::create(source)), guard);
  return rst_create_end_node_or_drop(rst_new<RstReverseChannel>(source, color_type), guard);
}

RstReverseChannel3UInt8* RstReverseChannel3UInt8::create(RstRead* source) {
  RstCreateGuard guard(source);
  RstHeader h(source);
  if (!source || h.samples_per_pixel != 3 || h.bits_per_sample != 8 || h.sample_kind != RstSampleKind::unsigned_int) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  return rst_create_end(rst_new<RstReverseChannel3UInt8>(source), guard);
}

namespace {

// Eight pixels (24 bytes, three little-endian words) at a time: within each
// word bytes move by two places, and three bytes cross into the next or
// previous word.
void swap_eight_pixels(uint8_t* p) {
  uint64_t w0, w1, w2;
  // All three words are loaded before the first store because bytes cross words: 6 and 8 trade
  // places over the first boundary, 15 and 17 over the second. memcpy also lets p have any
  // alignment.
  std::memcpy(&w0, p, 8);
  std::memcpy(&w1, p + 8, 8);
  std::memcpy(&w2, p + 16, 8);
  // The first mask keeps the middle samples, bytes 1, 4 and 7. The right shift brings bytes 2 and
  // 5 down to 0 and 3, the left shift takes 0 and 3 up to 2 and 5, and byte 8, the lowest of w1,
  // lands at 6.
  uint64_t o0 = (w0 & 0xFF0000FF0000FF00u) | ((w0 >> 16) & 0x00000000FF0000FFu) | ((w0 << 16) & 0x0000FF0000FF0000u) |
                ((w1 << 48) & 0x00FF000000000000u);
  uint64_t o1 = ((w0 >> 48) & 0xFFu) | ((w1 >> 16) & 0x000000FF0000FF00u) | (w1 & 0x0000FF0000FF0000u) |
                ((w1 << 16) & 0x00FF0000FF000000u) | ((w2 << 48) & 0xFF00000000000000u);
  uint64_t o2 = (w2 & 0x00FF0000FF0000FFu) | ((w1 >> 48) & 0xFF00u) | ((w2 >> 16) & 0x0000FF0000FF0000u) |
                ((w2 << 16) & 0xFF0000FF00000000u);
  std::memcpy(p, &o0, 8);
  std::memcpy(p + 8, &o1, 8);
  std::memcpy(p + 16, &o2, 8);
}

// Relaxed order is enough, since the flag guards no other data and both routes write the same
// bytes.
std::atomic<bool> shuffles_turned_off{false};

#if PK_REVERSE_SSSE3

bool shuffles_on() {
  // The processor is asked once, at the first call; the switch is read afresh on each call.
  static const bool has = __builtin_cpu_supports("ssse3");
  return has && !shuffles_turned_off.load(std::memory_order_relaxed);
}

// Sixteen pixels (48 bytes, three registers) at a time while whole ones
// remain before end: each output register gathers its bytes by shuffles of
// the input registers it draws on; the pixels at bytes 15-17 and 30-32
// cross from one register into the next. Returns where it stopped.
__attribute__((target("ssse3"))) uint8_t* swap_sixteen_pixels(uint8_t* p, uint8_t* end) {
  // Entry i names the input byte that goes to output byte i, and -1 gives zero, so the parts can
  // be joined by OR. Here output byte 15 is left to b_to_0, which fetches byte 1 of the second
  // register, byte 17 of the block.
  const __m128i a_to_0 = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, -1);
  const __m128i b_to_0 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1);
  const __m128i a_to_1 = _mm_setr_epi8(-1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i b_to_1 = _mm_setr_epi8(0, -1, 4, 3, 2, 7, 6, 5, 10, 9, 8, 13, 12, 11, -1, 15);
  const __m128i c_to_1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1);
  const __m128i b_to_2 = _mm_setr_epi8(14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i c_to_2 = _mm_setr_epi8(-1, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13);
  // A step needs 48 whole bytes, so no load or store passes end; all three registers are read
  // before any is overwritten.
  for (; end - p >= 48; p += 48) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i out0 = _mm_or_si128(_mm_shuffle_epi8(a, a_to_0), _mm_shuffle_epi8(b, b_to_0));
    const __m128i out1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, a_to_1), _mm_shuffle_epi8(b, b_to_1)),
                                      _mm_shuffle_epi8(c, c_to_1));
    const __m128i out2 = _mm_or_si128(_mm_shuffle_epi8(b, b_to_2), _mm_shuffle_epi8(c, c_to_2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), out1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), out2);
  }
  return p;
}

#else

bool shuffles_on() { return false; }
// Returning p unchanged reports no progress, which leaves the whole line to the smaller steps.
uint8_t* swap_sixteen_pixels(uint8_t* p, uint8_t*) { return p; }

#endif

}  // namespace

void rst_reverse_channel_turn_off_shuffles(bool off) { shuffles_turned_off.store(off, std::memory_order_relaxed); }

int RstReverseChannel3UInt8::read(uint8_t* line) {
  int n = source()->read(line);
  // A negative result from the source is also returned as 0.
  if (n <= 0) return 0;
  // Bytes beyond the last whole pixel are neither swapped nor counted: n = 10 gives 3 pixels and a
  // return value of 9.
  int pixels = n / 3;
  uint8_t* p = line;
  uint8_t* end = line + 3 * size_t(pixels);
  // For 27 pixels (81 bytes) this step takes 48 bytes, the word step 24, and the final loop the
  // last three pixels. The check must come first, as the function uses SSSE3 instructions.
  if (shuffles_on()) p = swap_sixteen_pixels(p, end);
  // The masks assume the lowest address in the lowest byte of a word; on other machines the
  // single-pixel loop does this work.
  if constexpr (std::endian::native == std::endian::little)
    for (; end - p >= 24; p += 24) swap_eight_pixels(p);
  // Every step is a multiple of 3 bytes and so is the line's length, so p meets end exactly.
  for (; p != end; p += 3) {
    uint8_t t = p[0];
    p[0] = p[2];
    p[2] = t;
  }
  return pixels * 3;
}
