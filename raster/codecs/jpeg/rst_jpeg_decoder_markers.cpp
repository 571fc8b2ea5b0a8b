// The marker structure of a JPEG stream as the decoder reads it. Every
// segment length is checked against what its reader takes, so no length
// makes the reader move backwards or read another segment's bytes.
#include "raster/codecs/jpeg/rst_jpeg_decoder_markers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "raster/codecs/rst_brenvold_stream.h"
#include "raster/codecs/jpeg/rst_jpeg_core_tables.h"
#include "raster/core/base/rst_alloc.h"

namespace {

// Reads the segments of a JPEG stream into the codec context. rst_jpeg_read_header goes from the
// start marker to the first scan header and hands each segment to its reader; rst_jpeg_next_scan
// and rst_jpeg_read_scan_end serve the markers met after coded data. Bytes come through
// rst_jpeg_buffered_byte, straight from the stream until the entropy decoder has set up its input
// buffer and from that buffer afterwards. A marker the bit reader ran into waits in pending_marker
// and is handed out first. Readers answer 1 for success, 100 for success without a usable
// resolution, and a value below 1 for failure.
constexpr int32_t kCorrupt = -3;
constexpr int32_t kStream = -11;
constexpr int32_t kNotJpeg = -12;
constexpr int32_t kUnsupported = -14;

// -14, with what is not decoded written for the where-text of the failure.
template <class... Values>
int32_t refuse(JpegCodecContext* c, const char* format, Values... values) {
  // A text longer than the array is cut to fit and still ends in a zero.
  std::snprintf(c->refusal, sizeof c->refusal, format, values...);
  return kUnsupported;
}

int32_t refill(JpegCodecContext* c) {
  // Never asks for more than the 8192 bytes the input buffer holds, nor for more than remains of
  // the coded data, so bytes after the JPEG data stay in the stream.
  int64_t want = c->coded_left < 8192 ? c->coded_left : 8192;
  if (want <= 0) return 0;
  int32_t got = c->stream->read_available(c->input, int32_t(want));
  if (got <= 0) return 0;
  c->coded_left -= got;
  if (c->coded_left < 0) c->coded_left = 0;
  c->input_fill = got;
  c->input_pos = 0;
  return got;
}

// Reads n bytes into out; false when they did not all come.
bool read_bytes(JpegCodecContext* c, uint8_t* out, int32_t n) {
  // On failure the bytes read so far are gone from the input and sit in out; nothing is put back.
  for (int32_t i = 0; i < n; ++i) {
    int32_t b = rst_jpeg_buffered_byte(c);
    if (b < 0) return false;
    out[i] = uint8_t(b);
  }
  return true;
}

// The segment length; kStream when it could not be read, and kCorrupt when
// it is below what the reader takes. 0xFFFF is a length like any other:
// writers split ICC profiles into segments of exactly that size.
int32_t segment_length(JpegCodecContext* c, int32_t least) {
  // The length counts its own two bytes, and so does least: a reader that takes 6 bytes of content
  // passes 8.
  int32_t length = rst_jpeg_read_u16(c);
  if (length < 0) return kStream;
  if (length < least) return kCorrupt;
  return length;
}

int32_t stream_position(JpegCodecContext* c) {
  int32_t at = c->stream->tell();
  // The stream is ahead by whatever is buffered but unread. With the stream at 8192, 8192 bytes
  // filled and 100 used, the position is 8192 - 8092 = 100.
  if (c->input) at -= c->input_fill - c->input_pos;
  return at;
}

}  // namespace

// Answers 0 to 255, or -1 at the end in buffered mode. The buffer is refilled only when another
// byte is asked for.
int32_t rst_jpeg_buffered_byte(JpegCodecContext* c) {
  if (!c->input) return c->stream->getc();
  if (c->input_pos >= c->input_fill && refill(c) <= 0) return -1;
  return c->input[c->input_pos++];
}

// May refill the buffer to find out, but takes no byte. Without a buffer it cannot tell and
// answers false.
bool rst_jpeg_bytes_ended(JpegCodecContext* c) {
  if (!c->input) return false;
  return c->input_pos >= c->input_fill && refill(c) <= 0;
}

int32_t rst_jpeg_read_u16(JpegCodecContext* c) {
  int32_t hi = rst_jpeg_buffered_byte(c);
  if (hi < 0) return -1;
  int32_t lo = rst_jpeg_buffered_byte(c);
  if (lo < 0) return -1;
  return hi << 8 | lo;
}

// Callers pass what is left of a segment, so zero or less counts as success.
int32_t rst_jpeg_skip_bytes(JpegCodecContext* c, int32_t n) {
  if (n <= 0) return 1;
  if (!c->input) return c->stream->seek(n, 1) == 0 ? 1 : kStream;
  // Buffered: whatever part of the rest is there is passed over; the next
  // marker search deals with the remainder.
  for (int32_t i = 0; i < n; ++i)
    if (rst_jpeg_buffered_byte(c) < 0) break;
  return 1;
}

// Works on ids that rst_jpeg_read_sof has checked to be unique, so the first match is the only
// one.
int32_t rst_jpeg_component_index(const JpegCodecContext* c, int32_t id) {
  for (int32_t i = 0; i < c->components; ++i)
    if (c->comp[i].id == id) return i;
  return kCorrupt;
}

int32_t rst_jpeg_read_marker(JpegCodecContext* c) {
  // The bit reader has already taken this marker's bytes from the input, so it must be handed out
  // before anything new is read.
  if (c->pending_marker) {
    int32_t m = c->pending_marker;
    c->pending_marker = 0;
    c->last_marker = m;
    return m;
  }
  int32_t b = rst_jpeg_buffered_byte(c);
  if (b < 0) return kStream;
  // Strict: the marker has to stand right here. The byte that failed the test is used up, and a
  // caller that wants to search on calls rst_jpeg_find_marker.
  if (b != 0xFF) return kCorrupt;
  do {
    b = rst_jpeg_buffered_byte(c);
  } while (b == 0xFF);
  if (b < 0) return kStream;
  if (b == 0) return kCorrupt;
  c->last_marker = b;
  return b;
}

// The forgiving counterpart of rst_jpeg_read_marker: passes over any bytes, coded data included,
// until a 0xFF is followed by something other than zero or another 0xFF.
int32_t rst_jpeg_find_marker(JpegCodecContext* c) {
  if (c->pending_marker) return rst_jpeg_read_marker(c);
  for (;;) {
    int32_t b = rst_jpeg_buffered_byte(c);
    if (b < 0) return kStream;
    if (b != 0xFF) continue;
    do {
      b = rst_jpeg_buffered_byte(c);
    } while (b == 0xFF);
    if (b < 0) return kStream;
    if (b == 0) continue;  // a stuffed zero
    c->last_marker = b;
    return b;
  }
}

int32_t rst_jpeg_read_dnl(JpegCodecContext* c) {
  int32_t length = segment_length(c, 4);
  if (length < 0) return length;
  // The segment holds exactly its length and a 16-bit line count.
  if (length != 4) return kCorrupt;
  int32_t lines = rst_jpeg_read_u16(c);
  if (lines < 0) return kStream;
  if (lines == 0) return kCorrupt;
  c->frame_height = lines;
  return 1;
}

int32_t rst_jpeg_find_dnl(JpegCodecContext* c) {
  // The search runs ahead through the stream and seeks back, which would leave an input buffer out
  // of step with the stream.
  if (c->input) return kStream;
  int32_t at = c->stream->tell();
  int32_t status = kCorrupt;
  for (;;) {
    int32_t m = rst_jpeg_find_marker(c);
    if (m < 0 || m == 0xD9) break;  // no DNL: the height stays unknown
    if (m == 0xDC) {
      status = rst_jpeg_read_dnl(c);
      break;
    }
  }
  // Back to just behind the frame header, so that the segments passed over in the search are read
  // in their turn.
  if (c->stream->seek(at, 0) != 0) return kStream;
  return status;
}

int32_t rst_jpeg_read_sof(JpegCodecContext* c) {
  int32_t length = segment_length(c, 8);
  if (length < 0) return length;
  uint8_t head[6];
  if (!read_bytes(c, head, 6)) return kStream;
  // Checked before any field is changed, so the first frame's components stay as they were.
  if (c->frame_read) return kCorrupt;  // a second frame
  if (head[0] != 8) return kCorrupt;
  int32_t height = head[1] << 8 | head[2];
  int32_t width = head[3] << 8 | head[4];
  int32_t n = head[5];
  if (n == 0) return kCorrupt;
  if (n != 1 && n != 3 && !(n == 4 && c->four_components)) return refuse(c, "a frame of %d components", n);
  // Eight bytes of fixed fields and three per component: 17 for three components.
  if (length != 8 + 3 * n) return kCorrupt;
  if (width == 0) return kCorrupt;
  uint8_t bytes[12];
  if (!read_bytes(c, bytes, 3 * n)) return kStream;
  c->hmax = c->vmax = 1;
  for (int32_t i = 0; i < n; ++i) {
    JpegComponent& comp = c->comp[i];
    // Starts each component from its defaults, so nothing from earlier use of the context carries
    // over.
    comp = JpegComponent();
    comp.id = bytes[3 * i];
    comp.h = bytes[3 * i + 1] >> 4;
    comp.v = bytes[3 * i + 1] & 15;
    comp.tq = bytes[3 * i + 2];
    if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4 || comp.tq > 3) return kCorrupt;
    for (int32_t j = 0; j < i; ++j)
      if (c->comp[j].id == comp.id) return kCorrupt;
    // One component is coded block by block whatever its factors say.
    if (n == 1) comp.h = comp.v = 1;
    if (comp.h > c->hmax) c->hmax = comp.h;
    if (comp.v > c->vmax) c->vmax = comp.v;
  }
  for (int32_t i = 0; i < n; ++i) {
    const JpegComponent& comp = c->comp[i];
    // How many times coarser the component is than the finest one. With Y at 2x2 and Cb at 1x1, Y
    // gets 1 and 1, Cb 2 and 2. Uneven ratios such as 3 to 2, and a ratio of 3, are refused.
    int32_t dh = c->hmax / comp.h, dv = c->vmax / comp.v;
    if (c->hmax % comp.h || c->vmax % comp.v || dh == 3 || dv == 3)
      return refuse(c, "a component sampled %dx%d in a frame of %dx%d", int(comp.h), int(comp.v), int(c->hmax),
                    int(c->vmax));
    // The divisors serve the three-channel paths; a fourth component is
    // resampled by its own factors.
    if (i > 2) continue;
    // Entries 0 to 2 are the horizontal divisors, 3 to 5 the vertical ones.
    c->divisors[i] = uint8_t(dh);
    c->divisors[3 + i] = uint8_t(dv);
  }
  // A gray frame gives all three channels the divisors of its single component.
  if (n == 1) {
    c->divisors[1] = c->divisors[2] = c->divisors[0];
    c->divisors[4] = c->divisors[5] = c->divisors[3];
  }
  c->components = n;
  c->bytes_per_pixel = n;
  c->frame_width = width;
  c->frame_height = height;
  // A height of zero means the line count follows in a DNL segment after the first scan.
  // rst_jpeg_find_dnl stores it over the zero set above.
  if (height == 0) {
    int32_t status = rst_jpeg_find_dnl(c);
    if (status < 1) return status == kStream && !c->input ? kCorrupt : status;
  }
  // Set last, because rst_jpeg_read_sos accepts a scan only after a complete frame header.
  c->frame_read = true;
  return 1;
}

int32_t rst_jpeg_read_dht(JpegCodecContext* c) {
  int32_t length = segment_length(c, 2);
  if (length < 0) return length;
  int32_t left = length - 2;
  // One segment may carry several tables, each with a byte for class and id, 16 counts and then
  // the symbols.
  while (left > 0) {
    if (left < 17) return kCorrupt;
    uint8_t head[17];
    if (!read_bytes(c, head, 17)) return kStream;
    int32_t cls = head[0] >> 4, id = head[0] & 15;
    if (cls > 1) return kCorrupt;
    int32_t slots = cls ? 256 : 16;
    int32_t total = 0;
    for (int32_t i = 1; i <= 16; ++i) total += head[i];
    // Bounds the symbols by the table's slots, which also keeps them within values[256], and by
    // what remains of the segment.
    if (total > slots || 17 + total > left) return kCorrupt;
    uint8_t values[256];
    if (!read_bytes(c, values, total)) return kStream;
    // A DC symbol is the bit size of a difference, so it has to stay below 16; the bit reader
    // takes at most 16 bits at a time.
    if (!cls)
      for (int32_t i = 0; i < total; ++i)
        if (values[i] >= 16) return kCorrupt;
    int32_t& count = cls ? c->ac_count : c->dc_count;
    // The tables may be borrowed from a holder, so the context gets its own copy before anything
    // is written.
    if (rst_jpeg_own_huffman_tables(c) < 1) return -1;
    if (id >= count && rst_jpeg_grow_huffman_tables(c, id + 1 - count, cls) < 1) return -1;
    // The pointer is taken only after the two calls above, which may replace the array. Growing
    // covers gaps: with one table present, id 2 adds two.
    JpegHuffmanInfo* table = &(cls ? c->ac_tables : c->dc_tables)[id];
    int32_t status = rst_jpeg_build_huffman_info(table, head + 1, values, slots);
    if (status == -1) return -1;
    if (status < 1) return kCorrupt;
    left -= 17 + total;
  }
  // Makes the next rst_jpeg_reset_decoder_entropy rebuild the lookaheads; until then the decoder
  // must not use the new tables.
  c->tables_changed = true;
  return 1;
}

int32_t rst_jpeg_read_dqt(JpegCodecContext* c) {
  int32_t length = segment_length(c, 2 + 65);
  if (length < 0) return length;
  const uint8_t* zz = rst_jpeg_zigzag();
  // Each table is one byte for precision and id plus 64 values, so a length of 132 holds two
  // tables.
  for (int32_t t = 0; t < (length - 2) / 65; ++t) {
    uint8_t entry[65];
    if (!read_bytes(c, entry, 65)) return kStream;
    if (entry[0] >> 4) return kCorrupt;  // 16-bit values
    int32_t id = entry[0] & 15;
    if (rst_jpeg_own_qtables(c) < 1) return -1;
    if (id >= c->qtable_count && rst_jpeg_grow_qtables(c, id + 1 - c->qtable_count) < 1) return -1;
    // The values arrive in zigzag order and are stored in the order of the block, the same index
    // the zigzag table gives the coefficients.
    for (int32_t k = 0; k < 64; ++k) c->qtables[id][zz[k]] = entry[1 + k];
    // Marks the table as loaded. Growing can leave empty tables below id, and rst_jpeg_read_sos
    // tells them apart by this entry.
    c->qtables[id][64] = 1;
  }
  return 1;
}

int32_t rst_jpeg_read_dri(JpegCodecContext* c) {
  int32_t length = segment_length(c, 4);
  if (length < 0) return length;
  if (length != 4) return kCorrupt;
  int32_t interval = rst_jpeg_read_u16(c);
  if (interval < 0 || interval == 0xFFFF) return kStream;
  c->restart_interval = interval;
  c->restart_count = 0;
  return 1;
}

int32_t rst_jpeg_read_sos(JpegCodecContext* c) {
  int32_t length = segment_length(c, 3);
  if (length < 0) return length;
  int32_t ns = rst_jpeg_buffered_byte(c);
  if (ns < 0) return kStream;
  // The length is 2 for itself, 1 for the count, 2 per component and 3 for the band and bit
  // positions: 12 for three components.
  if (ns < 1 || ns > 4 || length != 6 + 2 * ns || !c->frame_read || ns > c->components) return kCorrupt;
  uint8_t bytes[11];
  if (!read_bytes(c, bytes, 2 * ns + 3)) return kStream;
  // All flags are cleared first, so that a flag already set in the loop below means the scan names
  // a component twice.
  for (int32_t i = 0; i < c->components; ++i) c->comp[i].in_scan = 0;
  for (int32_t i = 0; i < ns; ++i) {
    int32_t index = rst_jpeg_component_index(c, bytes[2 * i]);
    if (index < 0 || c->comp[index].in_scan) return kCorrupt;
    JpegComponent& comp = c->comp[index];
    comp.in_scan = 1;
    comp.td = bytes[2 * i + 1] >> 4;
    comp.ta = bytes[2 * i + 1] & 15;
    if (comp.td > 3 || comp.ta > 3) return kCorrupt;
    // Keeps the scan's own order, which may differ from the frame's.
    c->scan_index[i] = index;
  }
  int32_t ss = bytes[2 * ns], se = bytes[2 * ns + 1], ah = bytes[2 * ns + 2] >> 4, al = bytes[2 * ns + 2] & 15;
  if (ss > se || se > 63 || ah > 13 || al > 13) return kCorrupt;
  bool progressive = c->frame_type == 0xC2;
  // A sequential frame may come in several scans, each of some components.
  if (progressive && ((ss == 0 && se != 0) || (ss > 0 && ns != 1))) return kCorrupt;
  c->scan_components = ns;
  c->ss = ss;
  c->se = se;
  c->ah = ah;
  c->al = al;
  if (c->table_check) {
    // Only the tables this scan really uses are demanded. A DC refinement reads raw bits and needs
    // none, a progressive AC scan needs only its AC table.
    bool dc = !progressive || (ss == 0 && ah == 0);
    bool ac = !progressive || ss > 0;
    for (int32_t i = 0; i < ns; ++i) {
      const JpegComponent& comp = c->comp[c->scan_index[i]];
      if (dc && (comp.td >= c->dc_count || !c->dc_tables[comp.td].slot_count)) return kCorrupt;
      if (ac && (comp.ta >= c->ac_count || !c->ac_tables[comp.ta].slot_count)) return kCorrupt;
    }
    // Quantisation tables are checked once, at the first scan, for every component of the frame
    // and not just those of this scan.
    if (c->scans == 0)
      for (int32_t i = 0; i < c->components; ++i)
        if (c->comp[i].tq >= c->qtable_count || !c->qtables[c->comp[i].tq][64]) return kCorrupt;
  }
  // Caps the work a single stream can ask for, since each progressive scan goes over the stored
  // coefficients again.
  if (++c->scans > kJpegMaxScans) return kCorrupt;
  return 1;
}

int32_t rst_jpeg_read_com(JpegCodecContext* c) {
  int32_t length = segment_length(c, 2);
  if (length < 0) return length;
  int32_t n = length - 2;
  // Several comments are joined by a line break: "ab" and then "cd" become "ab", CR LF, "cd", in a
  // buffer of 2 + 2 + 2 + 1 bytes.
  size_t old = c->comment ? std::strlen(c->comment) : 0;
  size_t sep = c->comment ? 2 : 0;
  char* text = static_cast<char*>(rst_malloc(old + sep + size_t(n) + 1));
  if (!text) return -1;
  if (old) std::memcpy(text, c->comment, old);
  if (sep) std::memcpy(text + old, "\r\n", 2);
  if (!read_bytes(c, reinterpret_cast<uint8_t*>(text + old + sep), n)) {
    rst_free(text);
    return kStream;
  }
  text[old + sep + size_t(n)] = 0;
  // The old text is freed only now, so a failed read leaves the earlier comment in place.
  rst_free(c->comment);
  c->comment = text;
  return 1;
}

namespace {

int32_t read_jfif(JpegCodecContext* c, int32_t length) {
  // Version, units, two densities and the thumbnail size follow the name.
  if (length < 16) return kCorrupt;
  uint8_t b[9];
  if (!read_bytes(c, b, 1)) return kStream;
  // Another major version is passed over and leaves the header kind alone. Eight bytes are used by
  // now: the length, the five-byte name and this one.
  if (b[0] != 1) return rst_jpeg_skip_bytes(c, length - 8);
  if (!read_bytes(c, b + 1, 8)) return kStream;
  int32_t units = b[2];
  int32_t xd = b[3] << 8 | b[4], yd = b[5] << 8 | b[6];
  int32_t status = 1;
  if (units == 1) {
    c->x_resolution = xd;
    c->y_resolution = yd;
  } else if (units == 2) {
    // Densities per centimetre become dots per inch: 72 gives 182.88, rounded to 183.
    c->x_resolution = int32_t(std::lround(xd * 2.54));
    c->y_resolution = int32_t(std::lround(yd * 2.54));
  } else if (units == 0) {
    // Without units the densities are only a ratio, so the resolution stays unset and 100 reports
    // that.
    status = 100;
  } else {
    rst_jpeg_skip_bytes(c, length - 16);
    return kCorrupt;
  }
  if (b[7]) {
    c->thumbnail = JpegThumbnailInfo();
    c->thumbnail.width = b[7];
    c->thumbnail.height = b[8];
    c->thumbnail.format = 0x180008;
    c->thumbnail.component_order = 0x10200;
    // All 16 fixed bytes have been read here, so the thumbnail's pixels start at this position.
    c->thumbnail.data_position = stream_position(c);
  }
  c->header_kind = 1;
  int32_t skipped = rst_jpeg_skip_bytes(c, length - 16);
  return skipped < 1 ? skipped : status;
}

int32_t read_jfxx(JpegCodecContext* c, int32_t length) {
  if (length < 8) return kCorrupt;
  int32_t code = rst_jpeg_buffered_byte(c);
  if (code < 0) return kStream;
  // What follows the length, the five-byte name and the code byte.
  int32_t rest = length - 8;
  JpegThumbnailInfo t;
  int32_t consumed = 0;
  if (code == 0x10) {
    t.format = 0x180028;
    t.palette = 32;
    // A thumbnail's own header is read once, never its thumbnails in turn;
    // its size is taken only from a header that parsed.
    if (!c->nested && !c->input) {
      // Describes the embedded stream from the current position and puts the stream back there, so
      // nothing counts as consumed and the final skip covers the whole thumbnail.
      JpegStreamDescription* d = rst_jpeg_describe_stream(c->stream, true);
      if (!d) return -1;
      if (d->status == 1 || d->status == 100) {
        t.width = d->width & 0xFF;
        t.height = d->height & 0xFF;
      }
      rst_jpeg_free_description(d);
    }
  } else if (code == 0x11 || code == 0x13) {
    // Two size bytes, and for 0x11 a palette of 768 bytes behind them.
    consumed = code == 0x11 ? 770 : 2;
    if (rest < consumed) return kCorrupt;
    uint8_t size[2];
    if (!read_bytes(c, size, 2)) return kStream;
    t.width = size[0];
    t.height = size[1];
    if (code == 0x11) {
      t.format = 0x80008;
      t.palette_position = stream_position(c);
      if (rst_jpeg_skip_bytes(c, 768) < 1) return kStream;
    } else {
      t.format = 0x180008;
      t.component_order = 0x10200;
    }
  } else {
    return kNotJpeg;
  }
  // The position is taken behind the size and palette, where the pixels begin. A thumbnail without
  // a width leaves an earlier one untouched.
  if (t.width) {
    t.data_position = stream_position(c);
    c->thumbnail = t;
  }
  c->header_kind = 1;
  return rst_jpeg_skip_bytes(c, rest - consumed);
}

}  // namespace

int32_t rst_jpeg_read_app0(JpegCodecContext* c) {
  int32_t length = segment_length(c, 7);
  if (length < 0) return length;
  uint8_t name[5];
  // The name takes five bytes with its closing zero, though only four letters are compared.
  if (!read_bytes(c, name, 5)) return kStream;
  if (std::memcmp(name, "JFIF", 4) == 0) return read_jfif(c, length);
  if (std::memcmp(name, "JFXX", 4) == 0) return read_jfxx(c, length);
  return rst_jpeg_skip_bytes(c, length - 7);
}

// Adobe's segment: its last byte says whether a four-component frame holds
// CMYK (0) or YCCK (2).
int32_t rst_jpeg_read_app14(JpegCodecContext* c) {
  int32_t length = segment_length(c, 2);
  if (length < 0) return length;
  // Shorter than the 14 bytes that reach the transform byte, so it cannot be Adobe's segment; it
  // is skipped and not treated as an error.
  if (length < 14) return rst_jpeg_skip_bytes(c, length - 2);
  uint8_t b[12];
  if (!read_bytes(c, b, 12)) return kStream;
  if (std::memcmp(b, "Adobe", 5) == 0) c->adobe_transform = b[11];
  return rst_jpeg_skip_bytes(c, length - 14);
}

int32_t rst_jpeg_read_app1(JpegCodecContext* c) {
  int32_t length = segment_length(c, 8);
  if (length < 0) return length;
  uint8_t name[6];
  if (!read_bytes(c, name, 6)) return kStream;
  // Each early exit skips the length less what has been read so far: 8 after the name, 10 after
  // the version, 12 after the resolution.
  if (std::memcmp(name, "G3FAX", 5) != 0 || length < 10) return rst_jpeg_skip_bytes(c, length - 8);
  int32_t version = rst_jpeg_read_u16(c);
  if (version < 0) return kStream;
  if (version != 1994 || length < 12) return rst_jpeg_skip_bytes(c, length - 10);
  int32_t resolution = rst_jpeg_read_u16(c);
  if (resolution < 0) return kStream;
  // The segment carries one resolution, used in both directions.
  c->x_resolution = c->y_resolution = resolution;
  c->header_kind = 4;
  return rst_jpeg_skip_bytes(c, length - 12);
}

int32_t rst_jpeg_skip_segment(JpegCodecContext* c) {
  int32_t length = segment_length(c, 2);
  if (length < 0) return length;
  return rst_jpeg_skip_bytes(c, length - 2);
}

int32_t rst_jpeg_read_header(JpegCodecContext* c) {
  c->restart_count = 0;
  c->restart_interval = 0;
  c->x_resolution = c->y_resolution = 0;
  c->format = 0;
  int32_t m = rst_jpeg_read_marker(c);
  if (m < 0 && m != kCorrupt) return m;
  // Data that does not open with the start marker is reported as not being JPEG, while a stream
  // that ended keeps its own code.
  if (m != 0xD8) return kNotJpeg;
  int32_t result = 1;
  for (;;) {
    m = rst_jpeg_read_marker(c);
    // Stray bytes between segments are tolerated: when no marker stands here, the next one is
    // searched for.
    if (m < 0) m = rst_jpeg_find_marker(c);
    if (m < 0) return m;
    int32_t status;
    switch (m) {
      case 0xC0:
      case 0xC2:
        // Set before the frame header is read; later rst_jpeg_read_sos and the choice of block
        // decoder depend on it.
        c->frame_type = m;
        status = rst_jpeg_read_sof(c);
        break;
      case 0xC4: status = rst_jpeg_read_dht(c); break;
      // The image ended before any scan. This is no failure here, so a caller that needs pixels
      // has to check that a frame and a scan were read.
      case 0xD9: return result;
      case 0xDA: status = rst_jpeg_read_sos(c); break;
      case 0xDB: status = rst_jpeg_read_dqt(c); break;
      case 0xDD: status = rst_jpeg_read_dri(c); break;
      case 0xE0: status = rst_jpeg_read_app0(c); break;
      case 0xE1: status = rst_jpeg_read_app1(c); break;
      case 0xEE: status = rst_jpeg_read_app14(c); break;
      case 0xFE: status = rst_jpeg_read_com(c); break;
      default:
        if (m >= 0xE2 && m <= 0xEF) {
          status = rst_jpeg_skip_segment(c);
          break;
        }
        // Frames other than baseline and progressive are named as frames.
        if (m > 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return refuse(c, "frame SOF%d", m - 0xC0);
        return refuse(c, "marker 0x%02X", m);
    }
    // Remembers a 100 from the JFIF segment while reading goes on; a status of zero or below ends
    // the header at once.
    if (status != 1) result = status;
    if (status <= 0) return status;
    // The input now stands at the first byte of coded data.
    if (m == 0xDA) break;
  }
  if ((c->format & 0xFFFF) == 0) {
    bool one = c->components == 1;
    if (c->header_kind == 4) c->format = one ? 0x80047 : 0x180027;
    else if (c->header_kind == 1) c->format = one ? 0x80048 : 0x180028;
    else if (c->components == 3 && c->comp[0].id == 'R' && c->comp[1].id == 'G' && c->comp[2].id == 'B')
      c->format = 0x180008;  // components named R, G and B hold RGB, not YCbCr
    else c->format = uint32_t(c->components * 8) << 16 | 0xFFFF;
  }
  // One missing density makes the other useless, so both are cleared.
  if (c->x_resolution == 0 || c->y_resolution == 0) {
    c->x_resolution = c->y_resolution = 0;
    return 100;
  }
  return result;
}

// Used between scans. New Huffman tables and restart intervals are taken over, other markers are
// passed by searching on, and the end marker is an error because the caller expected another scan.
int32_t rst_jpeg_next_scan(JpegCodecContext* c) {
  for (;;) {
    int32_t m = rst_jpeg_find_marker(c);
    if (m < 0) return m;
    if (m == 0xD9) return kCorrupt;
    if (m == 0xC4 || m == 0xDD) {
      // Encoders may change the restart interval from one scan to the next.
      int32_t status = m == 0xC4 ? rst_jpeg_read_dht(c) : rst_jpeg_read_dri(c);
      if (status < 1) return status;
    } else if (m == 0xDA) {
      return rst_jpeg_read_sos(c);
    }
  }
}

// Expects the marker right at the current position or pending: a restart, the end of the image, or
// a DNL segment, which sets the frame height.
int32_t rst_jpeg_read_scan_end(JpegCodecContext* c) {
  int32_t m = rst_jpeg_read_marker(c);
  if (m < 0) return m == kStream ? kCorrupt : m;
  if ((m >= 0xD0 && m <= 0xD7) || m == 0xD9) return 1;
  if (m == 0xDC) return rst_jpeg_read_dnl(c);
  return kCorrupt;
}

// Passes over the coded data of n intervals by their restart markers. The numbers in the markers
// are not compared with the expected sequence.
int32_t rst_jpeg_skip_restarts(JpegCodecContext* c, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    int32_t m = rst_jpeg_find_marker(c);
    if (m < 0) return m;
    if (m < 0xD0 || m > 0xD7) return kCorrupt;
  }
  return 1;
}

// Reads the header with a context of its own and returns to the starting position. The caller
// frees the list with rst_jpeg_free_description. Null means no memory for the description; other
// failures are in its status.
JpegStreamDescription* rst_jpeg_describe_stream(BrenvoldStream* stream, bool nested) {
  int32_t at = stream->tell();
  JpegStreamDescription* d = rst_new<JpegStreamDescription>();
  if (!d) return nullptr;
  JpegCodecContext* c = rst_jpeg_context_new();
  if (!c) {
    d->status = -1;
    return d;
  }
  c->stream = stream;
  c->nested = nested;
  d->status = rst_jpeg_read_header(c);
  d->width = c->frame_width;
  d->height = c->frame_height;
  d->format = c->format;
  // Replaces the open low half of the format: 0x18FFFF for three components becomes 0x180028,
  // 0x8FFFF for one becomes 0x80048.
  if ((d->format & 0xFFFF) == 0xFFFF) d->format = (d->format & 0xFFFF0000u) | ((d->format >> 16) >= 24 ? 0x28 : 0x48);
  d->x_resolution = c->x_resolution;
  d->y_resolution = c->y_resolution;
  if (c->thumbnail.width && c->frame_width && c->frame_height) {
    JpegStreamDescription* t = rst_new<JpegStreamDescription>();
    if (t) {
      t->kind = 2;
      t->width = c->thumbnail.width;
      t->height = c->thumbnail.height;
      t->format = c->thumbnail.format;
      // Scales the resolution so that the thumbnail covers the same printed size: 160 pixels for a
      // frame of 1600 at 300 give 30. The product is formed in 64 bits because it can exceed 32.
      t->x_resolution = int32_t(int64_t{t->width} * c->x_resolution / c->frame_width);
      t->y_resolution = int32_t(int64_t{t->height} * c->y_resolution / c->frame_height);
      t->coding = c->thumbnail.palette == 32 ? 32 : 0;
      d->next = t;
    }
  }
  rst_jpeg_context_free(c);
  stream->seek(at, 0);
  return d;
}

void rst_jpeg_free_description(JpegStreamDescription* list) {
  while (list) {
    // The link is saved first, since it is gone once the entry is deleted.
    JpegStreamDescription* next = list->next;
    delete list;
    list = next;
  }
}
