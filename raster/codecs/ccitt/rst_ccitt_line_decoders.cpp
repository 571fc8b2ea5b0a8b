// One- and two-dimensional CCITT line decoding. Every run written is checked
// against the line width and against the run before it, so that a line never
// exceeds the run-line bound whatever the data says.
#include "raster/codecs/ccitt/rst_ccitt_line_decoders.h"

#include "raster/codecs/ccitt/rst_ccitt_codes.h"
#include "raster/core/base/rst_status_context.h"

namespace {

constexpr int32_t kNoCode = -9999;
constexpr int32_t kModeEnd = -9998;

// The bit reader's lookup where fewer than four code bytes are buffered
// (and at the end of the data): out of line, the fast path stays small.
[[gnu::noinline]] int32_t lookup_slow(RstBitsGettableCodeBuffer& bits, RstHuffmanCursor& cursor) {
  return cursor.lookup(bits);
}

}  // namespace

RstDecodeCCITT1DLine::RstDecodeCCITT1DLine(int32_t w)
    : black(&RstDecodeCCITTBWTables::black_huffman_table, -1, -1),
      white(&RstDecodeCCITTBWTables::white_huffman_table, -1, -1),
      width(w) {}

RstCCITTLineResult RstDecodeCCITT1DLine::decode_line(RstBitsGettableCodeBuffer& bits, RstRLELine& out) {
  int32_t a0 = 0;
  RstHuffmanCursor* failed = nullptr;
  int32_t failed_value = 0;
  if (width <= 0) {
    out.end_line();
    return {1, 0};
  }
  for (;;) {
    int32_t r = rst_ccitt_decode_run(bits, white, width);
    if (r < 0) {
      if (r == RST_CCITT_RUN_TOO_LONG) {
        out.end_line();
        return {-4, a0};
      }
      failed = &white;
      failed_value = r;
      break;
    }
    int32_t b = a0 + r;
    if (b == width) break;
    if (b > width) {
      out.end_line();
      return {-4, a0};
    }
    r = rst_ccitt_decode_run(bits, black, width);
    if (r < 0) {
      if (r == RST_CCITT_RUN_TOO_LONG) {
        out.end_line();
        return {-4, a0};
      }
      failed = &black;
      failed_value = r;
      break;
    }
    int32_t e = b + r;
    if (e > width) {
      out.end_line();
      return {-4, a0};
    }
    // A white run of 0 makes this run touch the one before: extend it.
    if (r > 0) out.append_merged(b, e - 1);
    a0 = e;
    if (a0 >= width) break;
  }
  out.end_line();
  if (!failed) return {1, 0};
  saved_code = failed->looked_at;
  saved_code_length = failed->code_length;
  eol_taken = failed_value == RST_CCITT_EOL_VALUE;
  if (failed->at_end && !eol_taken) return {-11, 0};
  if (failed->looked_at == 1 || failed->looked_at == 0) return {-201, 0};
  return {-4, 0};
}

int32_t RstDecodeCCITT1DLine::find_eol(RstBitsGettableCodeBuffer& bits) {
  // The failing code was the EOL itself and has been consumed already.
  if (eol_taken) {
    clear_saved();
    return 1;
  }
  int32_t zeros = 0;
  for (;;) {
    int32_t b = bits.take_bit();
    if (b < 0) return zeros > 0 ? -4 : -11;
    if (b == 0) {
      ++zeros;
    } else {
      if (zeros >= 11) {
        clear_saved();
        return 1;
      }
      zeros = 0;
    }
  }
}

int32_t RstDecodeCCITT1DLineMR::find_eol(RstBitsGettableCodeBuffer& bits) {
  for (;;) {
    int32_t s = RstDecodeCCITT1DLine::find_eol(bits);
    if (s != 1) return -11;
    if (!bits.fill(1)) return -11;
    if (bits.peek(1) == 1) return 1;
  }
}

RstCCITTLineResult RstDecodeCCITT1DLine::get_eol(RstBitsGettableCodeBuffer& bits) {
  // The end of the data before a line is left to the caller to report.
  if (!bits.fill(12)) return {-11, width};
  uint32_t pattern = bits.peek(12);
  if (pattern == 1) {
    bits.drop(12);
    return {1, 0};
  }
  if (pattern != 0)
    rst_report(RstCode::recoverable_decode, rst_where<kReport, "get_eol() - can't find eol, but try to search eol.">);
  clear_saved();
  // The plain search: fill bits before the EOL of a two-dimensional line
  // must not make the search pass over that line to the next tag bit 1.
  int32_t s = RstDecodeCCITT1DLine::find_eol(bits);
  if (s != 1) return {s, width};
  return pattern == 0 ? RstCCITTLineResult{1, 0} : RstCCITTLineResult{4, width};
}

RstDecodeCCITT2DLine::RstDecodeCCITT2DLine(int32_t w)
    : width(w),
      mode(&RstDecodeCCITTBWTables::mode_huffman_table, kModeEnd, kNoCode),
      black(&RstDecodeCCITTBWTables::black_huffman_table, -1, -1),
      white(&RstDecodeCCITTBWTables::white_huffman_table, -1, -1) {}

namespace {

// One two-dimensional line being decoded. Its state lives in members of a
// local object whose stages are all force-inlined, so that it stays in
// registers: stores into the run buffer could alias any member of the line
// decoder and would force it to be reloaded on every step.
struct Line2D {
  // Stage results besides a failure status: go on, or the line is complete.
  static constexpr int32_t kGoOn = 1;
  static constexpr int32_t kComplete = 0;

  Line2D(RstBitsGettableCodeBuffer& b, RstRLELine& out, RstCPList& reference, int32_t width)
      : bits(b), w(width), ref(reference.runs), rp(ref), op(out.runs + out.byte_count / 4) {
    // The last column written; -2 before the first run, so that none merges.
    last_written = out.byte_count >= 8 ? op[-1] : -2;
    load();
  }

  // Takes the reader's bits into the locals: the bits not yet taken, first
  // bit at the top, so that a code's window is one constant shift away (the
  // reader keeps them at the bottom).
  __attribute__((always_inline)) void load() {
    count = bits.count;
    top = count > 0 ? bits.accumulator << (64 - count) : 0;
    first_byte = p = bits.buffer.next();
    end = p + bits.buffer.available();
  }

  // Gives the locals back to the reader (before a slow lookup, at the end).
  __attribute__((always_inline)) void store() {
    int32_t k = static_cast<int32_t>(p - first_byte);
    bits.buffer.advance(k);
    bits.bytes_in += k;
    bits.accumulator = count > 0 ? top >> (64 - count) : 0;
    bits.count = count;
  }

  // Four more code bytes below the bits held, while the buffer has them.
  __attribute__((always_inline)) bool take_four() {
    if (end - p < 4) return false;
    top |= uint64_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) << (32 - count);
    p += 4;
    count += 32;
    return true;
  }

  // RstHuffmanCursor::lookup with the table's window as a constant: four
  // bytes are taken at a time while the buffer holds them; near its end the
  // cursor's own byte-wise fill runs.
  template <int32_t kBits>
  __attribute__((always_inline)) int32_t lookup(RstHuffmanCursor& cursor) {
    if (count < kBits && !take_four()) {
      store();
      int32_t v = lookup_slow(bits, cursor);
      load();
      index = cursor.looked_at;
      length = cursor.code_length;
      at_end = cursor.at_end;
      return v;
    }
    at_end = false;
    index = static_cast<uint32_t>(top >> (64 - kBits));
    const RstDecodeHuffmanLUT::Slot s = cursor.slots[index];
    length = s.length;
    top <<= s.length;
    count -= s.length;
    return s.value;
  }

  // RstRLELine::append_merged: runs stay maximal and separated.
  __attribute__((always_inline)) void emit(int32_t first, int32_t last) {
    if (first <= last_written + 1) {
      if (last > last_written) op[-1] = last_written = last;
      return;
    }
    op[0] = first;
    op[1] = last_written = last;
    op += 2;
  }

  // rst_ccitt_decode_run over the local bits.
  __attribute__((always_inline)) int32_t run(int32_t c, RstHuffmanCursor& white, RstHuffmanCursor& black) {
    int32_t sum = 0;
    for (;;) {
      int32_t v =
          c == RST_WHITE ? lookup<RST_CCITT_WHITE_LOOKUP_BITS>(white) : lookup<RST_CCITT_BLACK_LOOKUP_BITS>(black);
      if (v < 0) return v;
      sum += v;
      // Make-up codes may repeat: stop before the sum can overflow.
      if (sum > w) return RST_CCITT_RUN_TOO_LONG;
      if (v <= 63) return sum;
    }
  }

  // RstCPList::seek on a terminated line: the first reference run that
  // qualifies for a0 and the colour, or the terminator. A white a0 needs a
  // run starting after it; a black one (never negative) a run ending at or
  // after it. The unsigned compares stop at the terminator's -1.
  __attribute__((always_inline)) void seek(int32_t a, int32_t c) {
    if (c == RST_WHITE) {
      while (rp > ref && rp[-2] > a) rp -= 2;
      uint32_t beyond = a < 0 ? 0u : uint32_t(a) + 1u;
      while (uint32_t(rp[0]) < beyond) rp += 2;
    } else {
      while (rp > ref && rp[-1] >= a) rp -= 2;
      while (uint32_t(rp[1]) < uint32_t(a)) rp += 2;
    }
  }

  // Two V0 codes (bits 11) from a white a0 copy the reference run b1
  // starts: the common case of text, taken without lookups while it
  // repeats. Leaves the reference sought for a0 when it stops.
  __attribute__((always_inline)) void copy_v0_pairs() {
    seek(a0, RST_WHITE);
    for (;;) {
      if (count < 2 && !take_four()) return;
      if ((top >> 62) != 3 || rp[0] <= a0 || rp[1] < rp[0] || rp[1] >= w) return;
      emit(rp[0], rp[1]);
      a0 = rp[1] + 1;
      top <<= 2;
      count -= 2;
      // The rest of the seek for the new a0 (the run just copied lies
      // before it): none on a line of separated runs.
      rp += 2;
      while (uint32_t(rp[0]) < uint32_t(a0) + 1u) rp += 2;
    }
  }

  // Vertical mode: a1 is b1 moved by v. A white a0 was sought before.
  __attribute__((always_inline)) int32_t vertical(int32_t v) {
    if (color == RST_BLACK) seek(a0, RST_BLACK);
    int32_t b1 = rp[0] < 0 ? w : (color == RST_WHITE ? rp[0] : rp[1] + 1);
    int32_t a1 = b1 + v;
    // a1 lies after a0 (at or after column 0 at the line start) and not
    // beyond the line: no coder makes a run of no pixels there, so damaged
    // code is caught on this line. b1 lies after a0, so only a negative v
    // can break the first.
    int32_t lowest = a0 >= 0 ? a0 + 1 : 0;
    if (uint32_t(a1 - lowest) > uint32_t(w - lowest)) return -4;
    if (color == RST_BLACK) {
      if (a1 - 1 >= start) emit(start, a1 - 1);
    } else {
      start = a1;
    }
    color ^= 1;
    a0 = a1;
    return kGoOn;
  }

  // Pass mode: a0 moves to b2, the colour stays. A coder passes only a b2
  // left of a1, so one at or past the line's end is damaged code.
  __attribute__((always_inline)) int32_t pass() {
    if (color == RST_BLACK) seek(a0, RST_BLACK);
    int32_t b2;
    if (rp[0] < 0) b2 = w;
    else if (color == RST_WHITE) b2 = rp[1] + 1;
    else b2 = rp[2] < 0 ? w : rp[2];
    if (b2 >= w) return -4;
    a0 = b2;
    return kGoOn;
  }

  // Horizontal mode: two runs, of a0's colour and then the other.
  __attribute__((always_inline)) int32_t horizontal(RstHuffmanCursor& white, RstHuffmanCursor& black, bool& eol_taken) {
    const bool line_start = a0 < 0;
    if (a0 < 0) a0 = 0;
    int32_t r1 = run(color, white, black);
    int32_t r2 = r1 < 0 ? r1 : run(color ^ 1, white, black);
    if (r1 < 0 || r2 < 0) {
      eol_taken = (r1 < 0 ? r1 : r2) == RST_CCITT_EOL_VALUE;
      return at_end && !eol_taken ? -11 : -4;
    }
    // The runs end at changing elements: only the line's first run may be
    // empty, the second only where the first reaches the line's end, and
    // neither passes it.
    if ((r1 == 0 && !line_start) || (r2 == 0 && a0 + r1 < w) || a0 + r1 + r2 > w) return -4;
    if (color == RST_BLACK) {
      if (a0 + r1 + r2 > w) return -4;
      if (a0 + r1 - 1 >= start) emit(start, a0 + r1 - 1);
      a0 += r1 + r2;
      start = a0;
    } else {
      if (a0 + r1 >= w) return kComplete;
      if (a0 + r1 + r2 > w) return -4;
      if (r2 > 0) emit(a0 + r1, a0 + r1 + r2 - 1);
      a0 += r1 + r2;
    }
    return kGoOn;
  }

  // A mode code that is none of the modes: the data ended, fill bits or an
  // EOL stood where a code was due, or a bad code.
  __attribute__((always_inline)) int32_t no_mode() const {
    if (at_end) return -11;
    return index == 0 ? -201 : -4;
  }

  // Ends the run line and gives the bits and the reference position back.
  __attribute__((always_inline)) void finish(int32_t status, RstRLELine& out, RstCPList& reference) {
    store();
    // A black run still open when the line ends reaches its last pixel.
    if (status == 1 && color == RST_BLACK && start <= w - 1) emit(start, w - 1);
    op[0] = -1;
    op[1] = -1;
    op += 2;
    out.byte_count = int32_t(op - out.runs) * 4;
    reference.run_index = int32_t(rp - ref) / 2;
  }

  RstBitsGettableCodeBuffer& bits;
  const int32_t w;
  const int32_t* const ref;
  const int32_t* rp;  // the reference run searched from
  int32_t* op;
  int32_t last_written;
  int32_t count = 0;
  uint64_t top = 0;
  const uint8_t* first_byte = nullptr;
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;
  // The last code looked at: its window, its length and whether the data
  // ended in it, for the report of a failed line.
  uint32_t index = 0;
  int32_t length = 0;
  bool at_end = false;
  int32_t a0 = -1;
  int32_t color = RST_WHITE;
  int32_t start = 0;
};

}  // namespace

RstCCITTLineResult RstDecodeCCITT2DLine::decode_line(RstBitsGettableCodeBuffer& bits, RstRLELine& out,
                                                     RstCPList& reference) {
  reference.restart();
  eol_taken = false;
  Line2D line(bits, out, reference, width);
  int32_t status = 1;
  while (line.a0 < line.w) {
    if (line.color == RST_WHITE) {
      line.copy_v0_pairs();
      if (line.a0 >= line.w) break;
    }
    int32_t v = line.lookup<RST_CCITT_MODE_LOOKUP_BITS>(mode);
    int32_t step;
    if (uint32_t(v + 3) <= 6u) step = line.vertical(v);
    else if (v == 5) {
      step = line.pass();
    } else if (v == 4) {
      step = line.horizontal(white, black, eol_taken);
    } else {
      step = line.no_mode();
    }
    if (step != Line2D::kGoOn) {
      if (step != Line2D::kComplete) status = step;
      break;
    }
  }
  line.finish(status, out, reference);
  if (status != 1) {
    saved_code = line.index;
    saved_code_length = line.length;
  }
  return {status, line.a0 < 0 ? 0 : line.a0};
}

bool rst_ccitt_check_eols(RstBitsGettableCodeBuffer& bits, int32_t groups) {
  for (int32_t i = 0; i < groups; ++i) {
    if (!bits.fill(12) || bits.peek(12) != 1) return false;
    bits.drop(12);
  }
  return true;
}

bool rst_ccitt_check_eols_tagged(RstBitsGettableCodeBuffer& bits, int32_t groups) {
  for (int32_t i = 0; i < groups; ++i) {
    if (!bits.fill(13) || bits.peek(13) != 3) return false;
    bits.drop(13);
  }
  return true;
}
