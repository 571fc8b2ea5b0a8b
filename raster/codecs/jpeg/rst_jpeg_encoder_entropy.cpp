// The JPEG encoder's entropy coding.
#include "raster/codecs/jpeg/rst_jpeg_encoder_entropy.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "raster/codecs/rst_brenvold_stream.h"
#include "raster/codecs/jpeg/rst_jpeg_core_tables.h"
#include "raster/core/base/rst_alloc.h"

namespace {

constexpr int32_t kWriteFailed = -11;

int32_t build(JpegHuffmanInfo* info, const JpegStandardHuffman& t, int32_t slots) {
  return rst_jpeg_build_huffman_info(info, t.bits, t.values, slots);
}

inline void emit(JpegCodecContext* c, uint8_t byte) {
  if (c->out_fill >= int32_t(sizeof c->out) - 1) rst_jpeg_drain_bits(c);
  c->out[c->out_fill++] = byte;
  if (byte == 0xFF) c->out[c->out_fill++] = 0x00;
}

// Eight bytes of word, most significant first: one store when none is 0xFF,
// else byte by byte with the stuffed 0x00s.
inline void emit_word(JpegCodecContext* c, uint64_t word) {
  if (c->out_fill > int32_t(sizeof c->out) - 16) rst_jpeg_drain_bits(c);
  uint64_t inverted = ~word;
  bool has_ff = ((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) != 0;
  if (!has_ff) {
    uint64_t big = __builtin_bswap64(word);
    std::memcpy(c->out + c->out_fill, &big, 8);
    c->out_fill += 8;
    return;
  }
  for (int shift = 56; shift >= 0; shift -= 8) {
    uint8_t byte = uint8_t(word >> shift);
    c->out[c->out_fill++] = byte;
    if (byte == 0xFF) c->out[c->out_fill++] = 0x00;
  }
}

// The low length bits of code (1 to 32; higher bits of code are zero) after
// the held ones. put_buffer keeps put_count bits (fewer than 64) at its low
// end, above them whatever earlier codes left: a full word goes out whole.
inline void put(JpegCodecContext* c, uint64_t code, int32_t length) {
  int32_t room = 64 - c->put_count;
  if (length < room) {
    c->put_buffer = (c->put_buffer << length) | code;
    c->put_count += length;
    return;
  }
  int32_t over = length - room;  // room is 32 or less here, and at least 1
  emit_word(c, (c->put_buffer << room) | (code >> over));
  c->put_buffer = code;
  c->put_count = over;
}

// The code of symbol, then the category's low bits of v (v - 1 when
// negative), as one put.
inline void put_value(JpegCodecContext* c, const JpegHuffmanInfo* table, int32_t symbol, int32_t v, int32_t bits) {
  const JpegHuffmanCode& code = table->codes[symbol];
  uint64_t extra = uint64_t(uint32_t(v < 0 ? v - 1 : v) & ((uint64_t{1} << bits) - 1));
  put(c, (uint64_t(code.code & ((1u << code.length) - 1)) << bits) | extra, code.length + bits);
}

inline int32_t bit_length(uint32_t m) { return m ? 32 - __builtin_clz(m) : 0; }

}  // namespace

// sign(x) x ((|x| + q / 2) / q), through the multipliers while every
// magnitude is small enough for them (always, for what the transform gives
// 8-bit samples), else by division.
void rst_jpeg_quantise_scalar(const int32_t* block, const int32_t* q, const uint32_t* multipliers, int32_t* out) {
  uint32_t largest = 0;
  for (int32_t i = 0; i < 64; ++i) largest |= uint32_t(block[i] < 0 ? -int64_t(block[i]) : block[i]);
  if (largest < 32768) {
    // (|x| + q / 2) x q < 2^16 x 2^8 here, well inside the multipliers' range.
    for (int32_t i = 0; i < 64; ++i) {
      int32_t x = block[i];
      uint32_t a = uint32_t(x < 0 ? -x : x) + uint32_t(q[i] >> 1);
      int32_t v = int32_t((uint64_t(a) * multipliers[i]) >> 31);
      out[i] = x < 0 ? -v : v;
    }
    return;
  }
  for (int32_t i = 0; i < 64; ++i) {
    int64_t x = block[i], h = q[i] / 2;
    out[i] = int32_t(x < 0 ? (x - h) / q[i] : (x + h) / q[i]);
  }
}

#if defined(__SSE2__)
void rst_jpeg_quantise(const int32_t* block, const int32_t* q, const uint32_t* multipliers, int32_t* out) {
  // Four lanes a step, the same products: (a m) >> 31 in 64 bits, two lanes
  // per multiply.
  __m128i largest = _mm_setzero_si128();
  for (int32_t i = 0; i < 64; i += 4) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    __m128i sign = _mm_srai_epi32(x, 31);
    __m128i mag = _mm_sub_epi32(_mm_xor_si128(x, sign), sign);
    largest = _mm_or_si128(largest, mag);
    __m128i a = _mm_add_epi32(mag, _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i)), 1));
    __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(multipliers + i));
    __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, m), 31);
    __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(m, 32)), 31);
    __m128i v = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi32(_mm_xor_si128(v, sign), sign));
  }
  // A magnitude of 2^15 or more (or -2^31, whose magnitude wraps) takes the
  // division.
  __m128i over = _mm_and_si128(largest, _mm_set1_epi32(int32_t(0xFFFF8000u)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(over, _mm_setzero_si128())) != 0xFFFF)
    rst_jpeg_quantise_scalar(block, q, multipliers, out);
}
#else
void rst_jpeg_quantise(const int32_t* block, const int32_t* q, const uint32_t* multipliers, int32_t* out) {
  rst_jpeg_quantise_scalar(block, q, multipliers, out);
}
#endif

int32_t rst_jpeg_init_encoder_entropy(JpegCodecContext* c) {
  c->put_buffer = 0;
  c->put_count = 0;
  c->put_status = 1;
  c->out_fill = 0;
  if (rst_jpeg_grow_huffman_tables(c, 2, 0) < 1 || rst_jpeg_grow_huffman_tables(c, 2, 1) < 1) return -1;
  if (build(&c->dc_tables[0], rst_jpeg_k3_dc_luminance(), 16) < 1 ||
      build(&c->dc_tables[1], rst_jpeg_k4_dc_chrominance(), 16) < 1 ||
      build(&c->ac_tables[0], rst_jpeg_k5_ac_luminance(), 256) < 1 ||
      build(&c->ac_tables[1], rst_jpeg_k6_ac_chrominance(), 256) < 1)
    return -1;
  for (int32_t i = 0; i < 4; ++i) {
    c->comp[i].td = c->comp[i].ta = i == 0 ? 0 : 1;
    c->comp[i].dc_pred = 0;
  }
  c->restart = rst_jpeg_flush_bits;
  return 1;
}

void rst_jpeg_free_encoder_entropy(JpegCodecContext* c) {
  for (int32_t i = 0; i < c->dc_count; ++i) rst_jpeg_free_huffman_info(&c->dc_tables[i]);
  for (int32_t i = 0; i < c->ac_count; ++i) rst_jpeg_free_huffman_info(&c->ac_tables[i]);
  rst_free(c->dc_tables);
  rst_free(c->ac_tables);
  c->dc_tables = c->ac_tables = nullptr;
  c->dc_count = c->ac_count = 0;
}

int32_t rst_jpeg_put_bits(JpegCodecContext* c, uint32_t code, int32_t length) {
  if (length > 0) put(c, code & ((uint64_t{1} << length) - 1), length);
  return c->put_status;
}

int32_t rst_jpeg_drain_bits(JpegCodecContext* c) {
  if (c->out_fill > 0) {
    if (c->put_status == 1 && c->stream->write(c->out, 1, c->out_fill) != c->out_fill) c->put_status = kWriteFailed;
    c->out_fill = 0;
  }
  return c->put_status;
}

int32_t rst_jpeg_flush_bits(JpegCodecContext* c) {
  while (c->put_count >= 8) {
    c->put_count -= 8;
    emit(c, uint8_t(c->put_buffer >> c->put_count));
  }
  if (c->put_count > 0) {
    uint32_t used = uint32_t(c->put_count);
    emit(c, uint8_t((c->put_buffer << (8 - used)) | (0xFFu >> used)));
  }
  c->put_buffer = 0;
  c->put_count = 0;
  for (auto& comp : c->comp) comp.dc_pred = 0;
  return rst_jpeg_drain_bits(c);
}

int32_t rst_jpeg_encode_block(JpegCodecContext* c, const int32_t* block, const JpegHuffmanInfo* dc,
                              const JpegHuffmanInfo* ac, int32_t qtable, int32_t component) {
  const uint8_t* zigzag = rst_jpeg_zigzag();
  JpegComponent& comp = c->comp[component];
  int32_t natural[64];
  rst_jpeg_quantise(block, c->qtables[qtable], c->quant_multipliers[qtable], natural);

  int32_t value = natural[0];
  int32_t diff = value - comp.dc_pred;
  comp.dc_pred = value;
  int32_t bits = bit_length(uint32_t(diff < 0 ? -diff : diff));
  put_value(c, dc, bits, diff, bits);

  // Zig-zag order, and a bit for every non-zero coefficient, so that runs of
  // zeros are skipped whole.
  alignas(16) int32_t ordered[64];
  ordered[0] = 0;
  for (int32_t k = 1; k < 64; ++k) ordered[k] = natural[zigzag[k]];
  uint64_t nonzero = 0;
#if defined(__SSE2__)
  // Packing saturates, so no non-zero value packs to zero.
  for (int32_t k = 0; k < 64; k += 16) {
    const __m128i* o = reinterpret_cast<const __m128i*>(ordered + k);
    __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(_mm_load_si128(o), _mm_load_si128(o + 1)),
                                    _mm_packs_epi32(_mm_load_si128(o + 2), _mm_load_si128(o + 3)));
    uint32_t zero = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
    nonzero |= uint64_t(~zero & 0xFFFFu) << k;
  }
#else
  for (int32_t k = 1; k < 64; ++k) nonzero |= uint64_t(ordered[k] != 0) << k;
#endif
  int32_t previous = 0;
  while (nonzero) {
    int32_t k = __builtin_ctzll(nonzero);
    nonzero &= nonzero - 1;
    int32_t run = k - previous - 1;
    for (; run >= 16; run -= 16) put_value(c, ac, 0xF0, 0, 0);
    int32_t v = ordered[k];
    bits = bit_length(uint32_t(v < 0 ? -v : v));
    put_value(c, ac, run * 16 + bits, v, bits);
    previous = k;
  }
  if (previous != 63) put_value(c, ac, 0x00, 0, 0);
  return c->put_status;
}

namespace {

// Per natural position its place in zig-zag order.
struct ZigzagPlaces {
  uint8_t at[64];
  ZigzagPlaces() {
    const uint8_t* zigzag = rst_jpeg_zigzag();
    for (int32_t k = 0; k < 64; ++k) at[zigzag[k]] = uint8_t(k);
  }
};

// The bit output's state in locals through a block: the same steps as put(),
// with the buffer and count out of reach of the byte stores.
class LocalPut {
 public:
  explicit LocalPut(JpegCodecContext* c) : c_(c), buffer_(c->put_buffer), count_(c->put_count) {}
  ~LocalPut() {
    c_->put_buffer = buffer_;
    c_->put_count = count_;
  }
  LocalPut(const LocalPut&) = delete;
  LocalPut& operator=(const LocalPut&) = delete;

  [[gnu::always_inline]] void put(uint64_t code, int32_t length) {
    int32_t room = 64 - count_;
    if (length < room) {
      buffer_ = (buffer_ << length) | code;
      count_ += length;
      return;
    }
    int32_t over = length - room;
    emit_word(c_, (buffer_ << room) | (code >> over));
    buffer_ = code;
    count_ = over;
  }

  [[gnu::always_inline]] void value(const JpegHuffmanInfo* table, int32_t symbol, int32_t v, int32_t bits) {
    const JpegHuffmanCode& code = table->codes[symbol];
    uint64_t extra = uint64_t(uint32_t(v < 0 ? v - 1 : v) & ((uint64_t{1} << bits) - 1));
    put((uint64_t(code.code & ((1u << code.length) - 1)) << bits) | extra, code.length + bits);
  }

 private:
  JpegCodecContext* c_;
  uint64_t buffer_;
  int32_t count_;
};

#if defined(__SSE2__)
// A bit per non-zero coefficient, natural order.
inline uint64_t nonzero_natural(const int16_t* natural) {
  uint64_t mask = 0;
  for (int32_t k = 0; k < 64; k += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(natural + k));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(natural + k + 8));
    // Packing saturates, so no non-zero value packs to zero.
    __m128i zero = _mm_cmpeq_epi8(_mm_packs_epi16(a, b), _mm_setzero_si128());
    mask |= uint64_t(~uint32_t(_mm_movemask_epi8(zero)) & 0xFFFFu) << k;
  }
  return mask;
}
#else
inline uint64_t nonzero_natural(const int16_t* natural) {
  uint64_t mask = 0;
  for (int32_t k = 0; k < 64; ++k) mask |= uint64_t(natural[k] != 0) << k;
  return mask;
}
#endif

}  // namespace

int32_t rst_jpeg_encode_quantised(JpegCodecContext* c, const int16_t* natural, const JpegHuffmanInfo* dc,
                                  const JpegHuffmanInfo* ac, int32_t component) {
  static const ZigzagPlaces places;
  JpegComponent& comp = c->comp[component];
  LocalPut out(c);
  int32_t value = natural[0];
  int32_t diff = value - comp.dc_pred;
  comp.dc_pred = value;
  int32_t bits = bit_length(uint32_t(diff < 0 ? -diff : diff));
  out.value(dc, bits, diff, bits);

  // The non-zero AC terms moved to their zig-zag places: runs of zeros are
  // skipped whole.
  uint64_t found = nonzero_natural(natural) & ~uint64_t{1};
  uint64_t nonzero = 0;
  while (found) {
    nonzero |= uint64_t{1} << places.at[__builtin_ctzll(found)];
    found &= found - 1;
  }
  const uint8_t* zigzag = rst_jpeg_zigzag();
  int32_t previous = 0;
  while (nonzero) {
    int32_t k = __builtin_ctzll(nonzero);
    nonzero &= nonzero - 1;
    int32_t run = k - previous - 1;
    for (; run >= 16; run -= 16) out.value(ac, 0xF0, 0, 0);
    int32_t v = natural[zigzag[k]];
    bits = bit_length(uint32_t(v < 0 ? -v : v));
    out.value(ac, run * 16 + bits, v, bits);
    previous = k;
  }
  if (previous != 63) out.value(ac, 0x00, 0, 0);
  return c->put_status;
}
