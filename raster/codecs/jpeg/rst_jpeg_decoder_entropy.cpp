// Entropy decoding of the JPEG decoder.
#include "raster/codecs/jpeg/rst_jpeg_decoder_entropy.h"

#include <cstring>

#include "raster/codecs/jpeg/rst_jpeg_core_tables.h"
#include "raster/codecs/jpeg/rst_jpeg_decoder_markers.h"
#include "raster/core/base/rst_alloc.h"

namespace {

// Turns coded bytes into blocks of 64 coefficients. Bytes pass from rst_jpeg_buffered_byte through
// fill into a 64-bit buffer in the context; peek and consume take bits from it, and the symbol and
// block decoders are built on those two. rst_jpeg_init_decoder_entropy comes first, then
// rst_jpeg_reset_decoder_entropy at the start of a scan or interval, because it picks the block
// decoder and rebuilds stale lookahead tables. The baseline decoder works on a LocalBits copy of
// the bit state, while the others use the context directly. Corrupt codes come back as negative
// results, and running out of data is recorded in decode_status.
constexpr int32_t kCorrupt = -3;
constexpr int32_t kMaxPredictor = 32767;

// Tops the bit buffer up while data and room remain. A marker stops the
// filling for good: its 0xFF is no data.
void fill(JpegCodecContext* c) {
  // A byte is added only at 48 bits or fewer, so the buffer holds at most 56 and no unread bit is
  // shifted out of its 64.
  while (c->bit_count <= 48 && c->data_left > 0) {
    // Straight from the input buffer while the bytes are plain data.
    if (c->input) {
      const uint8_t* in = c->input;
      int32_t pos = c->input_pos, end = c->input_fill;
      while (c->bit_count <= 48 && pos < end && in[pos] != 0xFF) {
        c->bit_buffer = c->bit_buffer << 8 | in[pos++];
        c->bit_count += 8;
      }
      c->input_pos = pos;
      if (c->bit_count > 48) return;
    }
    int32_t b = rst_jpeg_buffered_byte(c);
    // The end of the bytes ends the data as a marker would.
    if (b < 0) {
      c->data_left = kJpegMarkerMet;
      return;
    }
    if (b == 0xFF) {
      // 0xFF needs its follower before it can be judged: zero means the 0xFF was data and is added
      // below, further 0xFF bytes are passed over, and any other value is a marker.
      int32_t next;
      do {
        next = rst_jpeg_buffered_byte(c);
      } while (next == 0xFF);
      if (next < 0) {
        c->data_left = kJpegMarkerMet;
        return;
      }
      if (next != 0) {
        // The marker's bytes are already used up, so its code is kept here for
        // rst_jpeg_read_marker to hand out later.
        c->pending_marker = next;
        c->data_left = kJpegMarkerMet;
        return;
      }
    }
    c->bit_buffer = c->bit_buffer << 8 | uint32_t(b);
    c->bit_count += 8;
  }
}

// Looks at the next n bits without taking them. The unread bits are the low bit_count bits of the
// buffer, oldest on top. With only 101 left and n = 8 the answer is 10100000, which is 160.
inline int32_t peek(JpegCodecContext* c, int32_t n) {
  if (c->bit_count < n) fill(c);
  if (c->bit_count >= n) return int32_t((c->bit_buffer >> (c->bit_count - n)) & ((1u << n) - 1));
  // Zero bits after the data.
  return int32_t((c->bit_buffer << (n - c->bit_count)) & ((1u << n) - 1));
}

// Drops n bits that peek has shown. With 3 bits left and n = 5, the 3 go and zero_bits grows by 2.
// A status that is already negative is kept.
inline void consume(JpegCodecContext* c, int32_t n) {
  if (n <= c->bit_count) {
    c->bit_count -= n;
    return;
  }
  // Bits past the data's end: the data ended early. The unit under way goes
  // on with zero bits (as libjpeg does), the decoder stops after it.
  c->zero_bits += n - c->bit_count;
  c->bit_count = 0;
  c->bit_buffer = 0;
  if (c->decode_status > 0) c->decode_status = kJpegMarkerMet;
}

// Maps s value bits to a signed number: a leading 1 bit means positive, a leading 0 negative. For
// s = 3, 5 stays 5 and 2 becomes 2 - 7 = -5.
inline int32_t extend(int32_t v, int32_t s) { return s && v < (1 << (s - 1)) ? v - ((1 << s) - 1) : v; }

inline int32_t received(JpegCodecContext* c, int32_t s) { return s ? extend(rst_jpeg_get_bits(c, s), s) : 0; }

// The result of a block that decoded without a bad code: 1, or the negative status that consume
// left when bits ran out.
int32_t finish(JpegCodecContext* c) { return c->decode_status < 1 ? c->decode_status : 1; }

}  // namespace

int32_t rst_jpeg_get_bits(JpegCodecContext* c, int32_t n) {
  if (n <= 0) return 0;
  int32_t v = peek(c, n);
  consume(c, n);
  return v;
}

namespace {

// The lookahead hit inline; longer codes and missing tables the slow way.
inline int32_t symbol(JpegCodecContext* c, const JpegHuffmanInfo* t) {
  if (t && t->lookahead) {
    int32_t look = peek(c, t->lookahead->bits);
    // A length of zero marks a code longer than the lookahead. Nothing has been consumed then, so
    // rst_jpeg_decode_symbol starts again from the same bits.
    int32_t length = t->lookahead->length[look];
    if (length) {
      consume(c, length);
      return t->lookahead->symbol[look];
    }
  }
  return rst_jpeg_decode_symbol(c, t);
}

}  // namespace

int32_t rst_jpeg_decode_symbol(JpegCodecContext* c, const JpegHuffmanInfo* t) {
  if (!t || !t->lookahead) return kCorrupt;
  int32_t bits = t->lookahead->bits;
  int32_t look = peek(c, bits);
  int32_t length = t->lookahead->length[look];
  if (length) {
    consume(c, length);
    return t->lookahead->symbol[look];
  }
  // The code is longer than the lookahead: it starts with that many bits and gains one at a time
  // until it is no greater than the largest code of its length, or 16 bits are reached.
  int32_t code = rst_jpeg_get_bits(c, bits);
  int32_t l = bits;
  while (l < 16 && code > t->maxcode[l - 1]) {
    code = code << 1 | rst_jpeg_get_bits(c, 1);
    ++l;
  }
  // The loop can also stop at 16 bits or on a length that has no such code, so both bounds are
  // tested before the code is used as an index.
  if (code > t->maxcode[l - 1] || code < t->mincode[l - 1]) return kCorrupt;
  int32_t total = 0;
  for (int32_t i = 0; i < 16; ++i) total += t->bits[i];
  // Codes of one length are consecutive, so the distance from the smallest one is the offset among
  // that length's symbols. With valptr 5 and a code 2 above mincode, the symbol is huffval[7].
  int32_t at = t->valptr[l - 1] + code - t->mincode[l - 1];
  if (at < 0 || at >= total) return kCorrupt;
  return t->huffval[at];
}

int32_t rst_jpeg_build_lookahead(JpegHuffmanInfo* t, int32_t bits) {
  if (t->lookahead) {
    rst_free(t->lookahead->length);
    rst_free(t->lookahead->symbol);
    rst_free(t->lookahead->fast);
    rst_free(t->lookahead);
    t->lookahead = nullptr;
  }
  auto* l = static_cast<JpegHuffmanLookahead*>(rst_calloc(sizeof(JpegHuffmanLookahead)));
  if (!l) return -1;
  l->bits = bits;
  l->length = static_cast<uint8_t*>(rst_calloc(size_t(1) << bits));
  l->symbol = static_cast<uint8_t*>(rst_calloc(size_t(1) << bits));
  l->fast = static_cast<int32_t*>(rst_calloc((size_t(1) << bits) * sizeof(int32_t)));
  // Attached before the arrays are checked, so that after a failed allocation the table still owns
  // the partial set and the next build frees it.
  t->lookahead = l;
  if (!l->length || !l->symbol || !l->fast) return -1;
  for (int32_t len = 1; len <= bits; ++len) {
    for (int32_t i = 0; i < t->bits[len - 1]; ++i) {
      int32_t code = t->mincode[len - 1] + i;
      // A short code owns every index that begins with it. With 8 lookahead bits, the 3-bit code
      // 101 fills 32 entries, 160 to 191. Entries no code reaches keep length 0.
      int32_t first = code << (bits - len);
      int32_t count = 1 << (bits - len);
      for (int32_t j = 0; j < count; ++j) {
        l->length[first + j] = uint8_t(len);
        l->symbol[first + j] = t->huffval[t->valptr[len - 1] + i];
      }
    }
  }
  for (int32_t look = 0; look < (1 << bits); ++look) {
    int32_t len = l->length[look], rs = l->symbol[look];
    int32_t s = rs & 15;
    // Only codes whose value bits also fit the lookahead get a fast entry. Symbols with size 0
    // (end of block, run of 16 zeros) are left out, so f == 0 always means "decode the general
    // way".
    if (!len || !s || len + s > bits) continue;
    int32_t v = extend((look >> (bits - len - s)) & ((1 << s) - 1), s);
    // Packs value, zero run and total bit count. A 3-bit code for symbol 0x12 followed by value
    // bits 10 gives value 2, run 1 and 5 bits: 0x20105.
    l->fast[look] = int32_t(uint32_t(v) << 16) | (rs >> 4) << 8 | (len + s);
  }
  return 1;
}

int32_t rst_jpeg_init_decoder_entropy(JpegCodecContext* c, int32_t lookahead_bits) {
  c->zigzag = rst_jpeg_zigzag();
  // A width outside 1 to 16 falls back to 8. The tables take 2^bits entries each, so a larger
  // width costs memory for every Huffman table.
  c->lookahead_bits = lookahead_bits < 1 || lookahead_bits > 16 ? 8 : lookahead_bits;
  // The size matches the most that refill in the marker reader asks for at once. Once this pointer
  // is set, rst_jpeg_buffered_byte reads through the buffer instead of calling getc on the stream.
  c->input = static_cast<uint8_t*>(rst_malloc(8192));
  if (!c->input) return -1;
  c->input_fill = c->input_pos = 0;
  c->tables_changed = true;
  return rst_jpeg_reset_decoder_entropy(c);
}

// Leftover bits of the previous interval are dropped, but the input buffer, its position and
// pending_marker stay, so reading goes on at the next unread byte.
int32_t rst_jpeg_reset_decoder_entropy(JpegCodecContext* c) {
  c->bit_buffer = 0;
  c->bit_count = 0;
  c->zero_bits = 0;
  c->eob_run = 0;
  c->data_left = 1;
  c->decode_status = 1;
  for (auto& comp : c->comp) comp.dc_pred = 0;
  c->block_decoder = rst_jpeg_decode_block;
  // Outside progressive frames the store is filled by the sequential decoder. In progressive ones,
  // ah == 0 means the first pass over a band and ss == 0 a DC scan.
  if (c->frame_type != 0xC2) c->coefficient_decoder = rst_jpeg_decode_stored_block;
  else if (c->ah == 0) c->coefficient_decoder = c->ss == 0 ? rst_jpeg_decode_dc_first : rst_jpeg_decode_ac_first;
  else c->coefficient_decoder = c->ss == 0 ? rst_jpeg_decode_dc_refine : rst_jpeg_decode_ac_refine;
  // Tables without slots get no lookahead, and rst_jpeg_decode_symbol answers -3 for them. The
  // flag is cleared only after every build succeeded, so a failed reset tries again next time.
  if (c->tables_changed) {
    for (int32_t i = 0; i < c->dc_count; ++i)
      if (c->dc_tables[i].slot_count && rst_jpeg_build_lookahead(&c->dc_tables[i], c->lookahead_bits) < 1) return -1;
    for (int32_t i = 0; i < c->ac_count; ++i)
      if (c->ac_tables[i].slot_count && rst_jpeg_build_lookahead(&c->ac_tables[i], c->lookahead_bits) < 1) return -1;
    c->tables_changed = false;
  }
  return 1;
}

void rst_jpeg_free_decoder_entropy(JpegCodecContext* c) {
  rst_free(c->input);
  // A null pointer also switches rst_jpeg_buffered_byte back to reading the stream directly.
  c->input = nullptr;
}

namespace {

// A product beyond 32 bits only comes from a hostile stream: held there.
inline int32_t dequantise(int32_t v, int32_t multiplier) {
  int64_t p = int64_t{v} * multiplier;
  return p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : int32_t(p);
}

// The block without lookahead tables, symbol by symbol.
int32_t block_slow(JpegCodecContext* c, int32_t* block, JpegComponent& comp, const int32_t* m,
                   const JpegHuffmanInfo* dc, const JpegHuffmanInfo* ac) {
  int32_t s = symbol(c, dc);
  if (s < 0) return s;
  comp.dc_pred += received(c, s);
  // The predictor sums differences over a whole interval, so it is bounded at every step;
  // otherwise a long row of large differences could overflow it.
  if (comp.dc_pred > kMaxPredictor || comp.dc_pred < -kMaxPredictor) return kCorrupt;
  block[0] = dequantise(comp.dc_pred, m[0]);
  for (int32_t k = 1; k < 64; ++k) {
    int32_t rs = symbol(c, ac);
    if (rs < 0) return rs;
    // The high four bits are the number of zeros to pass, the low four the size of the value. At k
    // = 1, symbol 0x23 moves k to 3 and reads 3 value bits.
    int32_t r = rs >> 4;
    s = rs & 15;
    if (s) {
      k += r;
      if (k > 63) return kCorrupt;
      int32_t at = c->zigzag[k];
      block[at] = dequantise(received(c, s), m[at]);
    } else {
      if (r != 15) break;
      // Symbol 0xF0 stands for 16 zeros: 15 here and one more from the loop's own step.
      k += 15;
      if (k > 63) return kCorrupt;
    }
  }
  return finish(c);
}

// The bit reader's state in locals through a block. Bits are made sure of
// where the general reader's peek would: fewer than needed fill the buffer,
// from plain bytes of the input inline and through fill() otherwise. When
// even that leaves too few (a marker or the data's end), the step goes
// through the general reader, so that zero bits past the data count as
// before.
class LocalBits {
 public:
  explicit LocalBits(JpegCodecContext* c) : c_(c) { load(); }

  void store() const {
    c_->bit_buffer = buffer_;
    c_->bit_count = count_;
    // The position goes back only when there is an input buffer; otherwise fill reads the stream
    // and the position means nothing.
    if (in_) c_->input_pos = pos_;
  }

  void load() {
    buffer_ = c_->bit_buffer;
    count_ = c_->bit_count;
    in_ = c_->input;
    pos_ = c_->input_pos;
    // Once the data ended, end_ equals pos_, so refill takes no more bytes. Without this it would
    // read what follows the marker as coded data.
    end_ = in_ && c_->data_left > 0 ? c_->input_fill : pos_;
  }

  [[gnu::always_inline]] bool have(int32_t n) { return count_ >= n || refill(n); }

  // With n bits at hand.
  int32_t peek(int32_t n) const { return int32_t((buffer_ >> (count_ - n)) & ((uint64_t{1} << n) - 1)); }
  // Valid only after have(n) answered true; unlike consume, it does not handle running short.
  void skip(int32_t n) { count_ -= n; }

  // A symbol of table t, whose lookahead is made.
  [[gnu::always_inline]] int32_t symbol(const JpegHuffmanInfo* t) {
    // On a miss nothing has been taken from count_, so long_symbol decodes the same bits from the
    // start.
    const JpegHuffmanLookahead* l = t->lookahead;
    if (have(l->bits)) {
      int32_t look = peek(l->bits);
      int32_t length = l->length[look];
      if (length) {
        count_ -= length;
        return l->symbol[look];
      }
    }
    return long_symbol(t);
  }

  // s value bits, extended.
  [[gnu::always_inline]] int32_t value(int32_t s) {
    if (!s) return 0;
    if (have(s)) {
      int32_t v = peek(s);
      count_ -= s;
      return extend(v, s);
    }
    return late_value(s);
  }

 private:
  [[gnu::noinline]] bool refill(int32_t n) {
    while (count_ <= 48 && pos_ < end_ && in_[pos_] != 0xFF) {
      buffer_ = buffer_ << 8 | in_[pos_++];
      count_ += 8;
    }
    // More than 48 bits cover any request, as symbols and values need at most 16. Otherwise the
    // loop met a 0xFF or the end of the buffer, which fill sorts out on the context; hence store
    // before it and load after it.
    if (count_ > 48) return true;
    store();
    fill(c_);
    load();
    return count_ >= n;
  }

  [[gnu::noinline]] int32_t long_symbol(const JpegHuffmanInfo* t) {
    store();
    int32_t s = rst_jpeg_decode_symbol(c_, t);
    load();
    return s;
  }

  [[gnu::noinline]] int32_t late_value(int32_t s) {
    store();
    int32_t v = received(c_, s);
    load();
    return v;
  }

  JpegCodecContext* c_;
  uint64_t buffer_ = 0;
  int32_t count_ = 0;
  const uint8_t* in_ = nullptr;
  int32_t pos_ = 0;
  int32_t end_ = 0;
};

}  // namespace

int32_t rst_jpeg_decode_block(JpegCodecContext* c, int32_t* block, int32_t ci) {
  // Only a corrupt status stops the block at once. After kJpegMarkerMet it still decodes, on zero
  // bits, and finish reports the status.
  if (c->decode_status == kCorrupt) return kCorrupt;
  JpegComponent& comp = c->comp[ci];
  // The full-size transform takes its coefficients AAN-scaled.
  const int32_t* m = comp.out_scale == 1 ? c->fast_multipliers[comp.tq] : c->multipliers[comp.tq];
  const JpegHuffmanInfo* dc = &c->dc_tables[comp.td];
  const JpegHuffmanInfo* ac = &c->ac_tables[comp.ta];
  std::memset(block, 0, 64 * sizeof(int32_t));
  // The block needs room for 65 values: 64 coefficients and this count word.
  block[64] = 64;
  if (!dc->lookahead || !ac->lookahead || !ac->lookahead->fast) return block_slow(c, block, comp, m, dc, ac);
  // From here to store() the context's bit state is out of date, so every way out of the function
  // has to store first.
  LocalBits bits(c);
  auto corrupt = [&] {
    bits.store();
    return kCorrupt;
  };
  int32_t s = bits.symbol(dc);
  if (s < 0) {
    bits.store();
    return s;
  }
  comp.dc_pred += bits.value(s);
  if (comp.dc_pred > kMaxPredictor || comp.dc_pred < -kMaxPredictor) return corrupt();
  block[0] = dequantise(comp.dc_pred, m[0]);
  const uint8_t* zigzag = c->zigzag;
  const JpegHuffmanLookahead* l = ac->lookahead;
  const int32_t* fast = l->fast;
  const int32_t look_bits = l->bits;
  for (int32_t k = 1; k < 64; ++k) {
    // A short code with its value bits in one look.
    if (bits.have(look_bits)) {
      int32_t f = fast[bits.peek(look_bits)];
      // For f = 0x20105 this takes 5 bits, passes 1 zero and writes the value 2. A zero entry has
      // taken nothing, and the general path below looks at the same bits.
      if (f) {
        bits.skip(f & 0xFF);
        k += (f >> 8) & 0xFF;
        if (k > 63) return corrupt();
        int32_t at = zigzag[k];
        block[at] = dequantise(f >> 16, m[at]);
        continue;
      }
    }
    int32_t rs = bits.symbol(ac);
    if (rs < 0) {
      bits.store();
      return rs;
    }
    int32_t r = rs >> 4;
    s = rs & 15;
    if (s) {
      k += r;
      if (k > 63) return corrupt();
      int32_t at = zigzag[k];
      block[at] = dequantise(bits.value(s), m[at]);
    } else {
      if (r != 15) {
        // End of block: the remaining coefficients are already zero from the memset.
        bits.store();
        return finish(c);
      }
      k += 15;
      if (k > 63) return corrupt();
    }
  }
  bits.store();
  return finish(c);
}

namespace {

// A stored coefficient: values past 16 bits come only from hostile data and
// are held at its ends.
inline int16_t held16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

}  // namespace

int32_t rst_jpeg_decode_dc_first(JpegCodecContext* c, int16_t* block, int32_t ci) {
  if (c->decode_status == kCorrupt) return kCorrupt;
  JpegComponent& comp = c->comp[ci];
  int32_t s = rst_jpeg_decode_symbol(c, &c->dc_tables[comp.td]);
  if (s < 0) return s;
  comp.dc_pred += received(c, s);
  if (comp.dc_pred > kMaxPredictor || comp.dc_pred < -kMaxPredictor) return kCorrupt;
  // The predictor stays unscaled and only the stored value is scaled, so the next difference adds
  // up correctly. A predictor of -3 with al = 1 is stored as -6. Multiplying avoids shifting a
  // negative number.
  block[0] = held16(comp.dc_pred * (1 << c->al));
  return finish(c);
}

// Like block_slow, but into the store and without dequantising. Only non-zero AC values are
// written, so the block has to be zero beforehand.
int32_t rst_jpeg_decode_stored_block(JpegCodecContext* c, int16_t* block, int32_t ci) {
  if (c->decode_status == kCorrupt) return kCorrupt;
  JpegComponent& comp = c->comp[ci];
  int32_t s = rst_jpeg_decode_symbol(c, &c->dc_tables[comp.td]);
  if (s < 0) return s;
  comp.dc_pred += received(c, s);
  if (comp.dc_pred > kMaxPredictor || comp.dc_pred < -kMaxPredictor) return kCorrupt;
  block[0] = held16(comp.dc_pred);
  const JpegHuffmanInfo* ac = &c->ac_tables[comp.ta];
  for (int32_t k = 1; k < 64; ++k) {
    int32_t rs = rst_jpeg_decode_symbol(c, ac);
    if (rs < 0) return rs;
    int32_t r = rs >> 4;
    s = rs & 15;
    if (s) {
      k += r;
      if (k > 63) return kCorrupt;
      block[c->zigzag[k]] = held16(received(c, s));
    } else {
      if (r != 15) break;
      k += 15;
      if (k > 63) return kCorrupt;
    }
  }
  return finish(c);
}

// One raw bit per block, with no Huffman code and no predictor. Setting it works for negative
// values too: -6 with al = 0 becomes -5.
int32_t rst_jpeg_decode_dc_refine(JpegCodecContext* c, int16_t* block, int32_t) {
  if (c->decode_status == kCorrupt) return kCorrupt;
  // The bit lies within 16 bits (al is at most 13), so the sum stays there.
  if (rst_jpeg_get_bits(c, 1)) block[0] = int16_t(block[0] | (1 << c->al));
  return finish(c);
}

int32_t rst_jpeg_decode_ac_first(JpegCodecContext* c, int16_t* block, int32_t ci) {
  if (c->decode_status == kCorrupt) return kCorrupt;
  // An earlier end-of-band run covers this block, so no bits are read for it.
  if (c->eob_run > 0) {
    --c->eob_run;
    return 1;
  }
  const JpegHuffmanInfo* ac = &c->ac_tables[c->comp[ci].ta];
  for (int32_t k = c->ss; k <= c->se; ++k) {
    int32_t rs = rst_jpeg_decode_symbol(c, ac);
    if (rs < 0) return rs;
    int32_t r = rs >> 4, s = rs & 15;
    if (s) {
      k += r;
      if (k > c->se) return kCorrupt;
      block[c->zigzag[k]] = held16(received(c, s) * (1 << c->al));
    } else if (r == 15) {
      k += 15;
    } else {
      // The run counts this block, hence the -1. With r = 3 and extra bits 101 it spans 8 + 5 = 13
      // blocks, leaving 12 after this one.
      c->eob_run = (1 << r) - 1 + rst_jpeg_get_bits(c, r);
      break;
    }
  }
  return finish(c);
}

int32_t rst_jpeg_decode_ac_refine(JpegCodecContext* c, int16_t* block, int32_t ci) {
  if (c->decode_status == kCorrupt) return kCorrupt;
  const JpegHuffmanInfo* ac = &c->ac_tables[c->comp[ci].ta];
  // A coefficient that first becomes non-zero in this pass can only be plus or minus this one bit.
  int32_t p1 = 1 << c->al, m1 = -p1;
  int32_t k = c->ss;
  // A correction bit for every coefficient already non-zero.
  auto correct = [&](int16_t& coefficient) {
    // The magnitude grows away from zero: with al = 0, 6 becomes 7 and -6 becomes -7. The test on
    // p1 keeps a bit that is already set from being added twice.
    if (rst_jpeg_get_bits(c, 1) && (coefficient & p1) == 0)
      coefficient = held16(coefficient + (coefficient >= 0 ? p1 : m1));
  };
  if (c->eob_run == 0) {
    for (; k <= c->se; ++k) {
      int32_t rs = rst_jpeg_decode_symbol(c, ac);
      if (rs < 0) return rs;
      int32_t r = rs >> 4, s = rs & 15;
      int32_t value = 0;
      if (s) {
        if (s != 1) return kCorrupt;
        // The sign bit comes before the correction bits in the stream, so it is read now and
        // written only after the walk below has found its place.
        value = rst_jpeg_get_bits(c, 1) ? p1 : m1;
      } else if (r != 15) {
        // Unlike in the first pass, the run still includes this block. The code after the loop
        // corrects the rest of the band and then counts the block off.
        c->eob_run = (1 << r) + rst_jpeg_get_bits(c, r);
        break;
      }
      // Passes over r zero coefficients, correcting the non-zero ones met.
      for (;;) {
        if (k > c->se) {
          if (s) return kCorrupt;
          break;
        }
        int16_t& coefficient = block[c->zigzag[k]];
        if (coefficient != 0) {
          correct(coefficient);
        } else {
          // With r used up, k stops on a zero coefficient, the place for the new value. For symbol
          // 0xF0 that is the sixteenth zero, which the outer loop steps past.
          if (r == 0) break;
          --r;
        }
        ++k;
      }
      if (s) block[c->zigzag[k]] = int16_t(value);
      if (c->decode_status == kCorrupt) return kCorrupt;
    }
  }
  // Blocks inside a run carry no symbols but still have a correction bit for each non-zero
  // coefficient, so they cannot be skipped as in rst_jpeg_decode_ac_first.
  if (c->eob_run > 0) {
    for (; k <= c->se; ++k) {
      int16_t& coefficient = block[c->zigzag[k]];
      if (coefficient != 0) correct(coefficient);
    }
    --c->eob_run;
  }
  return finish(c);
}
