// Rotation by multiples of 90 degrees: the front, the depth fronts and the
// plain rotations, which turn the whole source held in memory.
#include "raster/geometry/turn/rst_rotate90.h"

#include <cstring>

#include "raster/core/storage/bit_reverse.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_whole_source_node.h"
#include "raster/geometry/base/rst_image_size.h"
#include "raster/geometry/turn/rst_rotate90_block.h"
#include "raster/geometry/turn/rst_rotate90_rle.h"

namespace {

// All three properties must match exactly. The angle classes, the depth fronts and the 1-bit
// choice in RstRotate90::create() share this test.
bool is_family(const RstHeader& h, int32_t bits, int32_t samples) {
  return h.data_form == RstDataForm::raw && h.bits_per_sample == bits && h.samples_per_pixel == samples;
}

// An angle class's create: no source -2 at where_bare ("X::create"), a header
// outside the family -3 at where ("X::create()").
template <class T>
T* create_angle_class(RstRead* source, int32_t bits, int32_t samples, const char* where_bare, const char* where) {
  if (!source) {
    rst_report(RstCode::bad_argument, where_bare);
    return nullptr;
  }
  if (!is_family(RstHeader(source), bits, samples)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  return rst_create_whole_source_node<T>(source);
}

// A depth front: checks, then the angle class of the normalised angle.
template <class T90, class T180, class T270>
RstRead* create_depth(RstRead* source, int angle, int32_t bits, int32_t samples, const char* where) {
  // Normalising first lets negative and large angles through: -90 becomes 270 and 450 becomes 90,
  // while 45 fails the test for a multiple of 90.
  int32_t a = rst_normalize_angle(angle);
  if (!source || a % 90 != 0) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  // Angle 0 is answered before the header is looked at, so a source of another depth comes back as
  // it is, with no node around it.
  if (a == 0) return source;
  if (!is_family(RstHeader(source), bits, samples)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  if (a == 90) return T90::create(source);
  if (a == 180) return T180::create(source);
  // The angle is a multiple of 90 within 0..359 and the other three values are gone, so only 270
  // is left.
  return T270::create(source);
}

// Output line y of a quarter or half turn of pixels of P bytes. S is the
// source line size, W and H the source width and height.
template <int P>
void turn_90(uint8_t* out, const uint8_t* image, size_t S, uint32_t H, uint32_t y) {
  const uint8_t* src = image + size_t(H - 1) * S + size_t(y) * P;
  for (uint32_t k = 0; k < H; ++k, src -= S, out += P) std::memcpy(out, src, P);
}

template <int P>
void turn_270(uint8_t* out, const uint8_t* image, size_t S, uint32_t W, uint32_t H, uint32_t y) {
  const uint8_t* src = image + size_t(W - 1 - y) * P;
  for (uint32_t k = 0; k < H; ++k, src += S, out += P) std::memcpy(out, src, P);
}

template <int P>
void turn_180(uint8_t* out, const uint8_t* row, uint32_t W) {
  // The pointer starts one past the last pixel and steps back before each copy. Whole pixels of P
  // bytes are moved, so the samples inside a pixel keep their order.
  const uint8_t* src = row + size_t(W) * P;
  for (uint32_t k = 0; k < W; ++k, out += P) {
    src -= P;
    std::memcpy(out, src, P);
  }
}

// 1-bit quarter turns: the bit under mask in byte column of the rows from
// first on, step apart, gathered eight at a time into output bytes.
void gather_bits(uint8_t* out, const uint8_t* first, ptrdiff_t step, uint32_t count, uint8_t mask) {
  uint32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    uint8_t b = 0;
    // Each new bit enters at the low end, so the first row sampled ends up as the most significant
    // bit, the leftmost pixel.
    for (int i = 0; i < 8; ++i, first += step) b = uint8_t((b << 1) | ((*first & mask) ? 1 : 0));
    *out++ = b;
  }
  // A count that is not a multiple of 8 leaves a partial byte, moved up so that its spare low bits
  // are 0. With count 11, one full byte is written, rest is 3, and gathered bits 101 become
  // 10100000.
  if (k < count) {
    uint8_t b = 0;
    uint32_t rest = count - k;
    for (uint32_t i = 0; i < rest; ++i, first += step) b = uint8_t((b << 1) | ((*first & mask) ? 1 : 0));
    *out = uint8_t(b << (8 - rest));
  }
}

}  // namespace

RstRead* RstRotate90::create(RstRead* source, int angle, bool block) {
  int32_t a = rst_normalize_angle(angle);
  if (!source || a % 90 != 0) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  // The caller gets its own source back here, so the result is not necessarily a new node.
  if (a == 0) return source;
  RstHeader h(source);
  // Run lines leave before the depth tests, which means block has no effect on them.
  if (h.data_form == RstDataForm::rle) return RstRotate90RLE::create(source, a);
  // The check accepts only 90 and 270 degrees and 1 or 3 samples at 8 bits, so half turns and
  // four-sample images fall through to the plain rotations. The bands tested, 32 and 200, are the
  // ones the two-argument block create() picks itself. Where that create() falls back to this
  // front it passes block as false, so the two can't call each other endlessly.
  if (block) {
    if (h.bits_per_sample == 1 && rst_rotate90_block_check(h, a, 32)) return RstRotate90Block::create(source, a);
    if (h.bits_per_sample == 8 && rst_rotate90_block_check(h, a, 200)) return RstRotate90Block::create(source, a);
  }
  if (is_family(h, 1, 1)) return RstRotate90_1::create(source, a);
  // The data form is not tested here; the depth front does that and reports a mismatch under its
  // own name.
  if (h.bits_per_sample == 8) {
    if (h.samples_per_pixel == 1) return RstRotate90_8::create(source, a);
    if (h.samples_per_pixel == 3) return RstRotate90_24::create(source, a);
    if (h.samples_per_pixel == 4) return RstRotate90_32::create(source, a);
  }
  rst_report(RstCode::unsupported_option, rst_where<kReport, "create()">);
  return nullptr;
}

RstRotate90::RstRotate90(RstRead* source, int32_t angle) : RstProcess(source), header_(source), angle_(angle) {
  // Kept apart from header_ because initiate() swaps width and height there for quarter turns,
  // while the reads still need the number of source rows.
  source_height_ = header_.height;
  if (header_.width < 0 ||
      !rst_packed_line_bytes(header_.width, header_.bits_per_sample, header_.samples_per_pixel, source_line_bytes_))
    source_line_bytes_ = -1;  // refused by initiate as a size beyond any buffer
}

// A failed initiate() leaves the buffer in place, so it is released here in every case.
RstRotate90::~RstRotate90() { rst_free(image_); }

bool RstRotate90::allocate_image(size_t bytes, const char* where) {
  image_ = static_cast<uint8_t*>(rst_malloc(bytes));
  if (!image_) rst_report(RstCode::no_memory, where);
  return image_ != nullptr;
}

// Loads the source top to bottom into one block with no gaps between rows; the turning itself is
// left to the read() of each angle class. Errors carry this class's kReport, not that of the
// derived class, since the constant is looked up statically.
bool RstRotate90::initiate() {
  const char* where = rst_where<kReport, "initiate()">;
  // The whole source is held: its sides and its bytes within the context's
  // limits, named when they are not, before the block is asked for.
  if (!rst_node_sizes_allowed(header_.width, source_height_, header_.height, header_.width, where)) return false;
  size_t bytes = 0;
  if (!rst_image_bytes(source_height_, source_line_bytes_, bytes)) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  if (!rst_block_allowed(bytes, where) || !allocate_image(bytes, where)) return false;
  // From here on header_ describes the output. Code that needs the source width of a quarter turn
  // must take it from header_.height; a half turn keeps both sides.
  if (angle_ != 180) std::swap(header_.width, header_.height);
  // Must follow the swap, because line_size() works from header_. A source 10 wide and 3 high with
  // 3-byte pixels has lines of 30 bytes, but its quarter turn has lines of 9.
  line_bytes_ = line_size();
  const size_t S = size_t(source_line_bytes_);
  for (int32_t i = 0; i < source_height_; ++i) {
    if (source()->read(image_ + size_t(i) * S) != source_line_bytes_) {
      // A zero makes take_line() return -1, so the reads give 0 and the partly loaded image is not
      // handed out.
      line_bytes_ = 0;
      rst_report(RstCode::unsupported_form, where);
      return false;
    }
  }
  return true;
}

// Computed from header_ on each call, so for a quarter turn the answer changes once initiate() has
// swapped the sides.
int RstRotate90::line_size() {
  int32_t bytes = 0;
  rst_packed_line_bytes(header_.width, header_.bits_per_sample, header_.samples_per_pixel, bytes);
  return bytes;
}

// Only the cursor moves, since each read() finds its pixels from the line number alone. A negative
// height counts as 0 and n is cut to the lines left: with height 10 and 8 lines taken, skip(5)
// returns 2.
int RstRotate90::skip(int n) {
  if (n <= 0) return 0;
  uint32_t height = header_.height > 0 ? uint32_t(header_.height) : 0;
  uint32_t left = height > next_line_ ? height - next_line_ : 0;
  if (uint32_t(n) > left) n = int(left);
  next_line_ += uint32_t(n);
  return n;
}

// The shared start of the read() methods: it hands out the current number and advances, so a
// caller must use the returned y and not next_line_. A -1 makes them return 0 without touching the
// line buffer.
int32_t RstRotate90::take_line() {
  if (line_bytes_ == 0 || header_.height <= 0 || next_line_ >= uint32_t(header_.height)) return -1;
  return int32_t(next_line_++);
}

RstRead* RstRotate90_1::create(RstRead* source, int angle) {
  return create_depth<RstRotate90_1_90, RstRotate90_1_180, RstRotate90_1_270>(source, angle, 1, 1,
                                                                              rst_where<kReport, "create()">);
}
RstRead* RstRotate90_8::create(RstRead* source, int angle) {
  return create_depth<RstRotate90_8_90, RstRotate90_8_180, RstRotate90_8_270>(source, angle, 8, 1,
                                                                              rst_where<kReport, "create()">);
}
// The 24 in the name is bits per pixel, so the family asked for is 8 bits by 3 samples; likewise
// the 32 front asks for 8 by 4.
RstRead* RstRotate90_24::create(RstRead* source, int angle) {
  return create_depth<RstRotate90_24_90, RstRotate90_24_180, RstRotate90_24_270>(source, angle, 8, 3,
                                                                                 rst_where<kReport, "create()">);
}
RstRead* RstRotate90_32::create(RstRead* source, int angle) {
  return create_depth<RstRotate90_32_90, RstRotate90_32_180, RstRotate90_32_270>(source, angle, 8, 4,
                                                                                 rst_where<kReport, "create()">);
}

// The 1-bit classes.

RstRotate90_1_90* RstRotate90_1_90::create(RstRead* source) {
  return create_angle_class<RstRotate90_1_90>(source, 1, 1, rst_where<kReport, "create">,
                                              rst_where<kReport, "create()">);
}

int RstRotate90_1_90::read(uint8_t* line) {
  int32_t y = take_line();
  if (y < 0) return 0;
  const size_t S = size_t(source_line_bytes_);
  const uint32_t H = uint32_t(source_height_);
  gather_bits(line, image_ + size_t(H - 1) * S + size_t(y >> 3), -ptrdiff_t(S), H, uint8_t(0x80 >> (y & 7)));
  return line_bytes_;
}

RstRotate90_1_270* RstRotate90_1_270::create(RstRead* source) {
  return create_angle_class<RstRotate90_1_270>(source, 1, 1, rst_where<kReport, "create">,
                                               rst_where<kReport, "create()">);
}

int RstRotate90_1_270::read(uint8_t* line) {
  int32_t y = take_line();
  if (y < 0) return 0;
  // header_ is turned: its height is the source width.
  int32_t x = header_.height - 1 - y;
  gather_bits(line, image_ + size_t(x >> 3), ptrdiff_t(source_line_bytes_), uint32_t(source_height_),
              uint8_t(0x80 >> (x & 7)));
  return line_bytes_;
}

RstRotate90_1_180* RstRotate90_1_180::create(RstRead* source) {
  return create_angle_class<RstRotate90_1_180>(source, 1, 1, rst_where<kReport, "create">,
                                               rst_where<kReport, "create()">);
}

// Only the table is freed here; the base destructor releases the image.
RstRotate90_1_180::~RstRotate90_1_180() { rst_free(reverse_table_); }

bool RstRotate90_1_180::initiate() {
  // The base loads the image first, and if that fails no table is allocated.
  if (!RstRotate90::initiate()) return false;
  reverse_table_ = static_cast<uint8_t*>(rst_malloc(256));
  if (!reverse_table_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  std::memcpy(reverse_table_, kBitReverseTable, 256);
  return true;
}

int RstRotate90_1_180::read(uint8_t* line) {
  int32_t y = take_line();
  if (y < 0) return 0;
  const int32_t S = source_line_bytes_;
  if (S == 0) return line_bytes_;
  const uint8_t* row = image_ + size_t(source_height_ - 1 - y) * size_t(S);
  const uint8_t* rev = reverse_table_;
  const int32_t a = header_.width & 7;
  // With a width that is a multiple of 8 there are no spare bits, so reversing the byte order and
  // the bits in each byte is enough.
  if (a == 0) {
    for (int32_t j = 0; j < S; ++j) line[j] = rev[row[S - 1 - j]];
  } else {
    // The spare bits of the source's last byte would lead the line: each
    // output byte joins two reversed source bytes, shifted past them.
    const int32_t s = 8 - a;
    // For width 10, a is 2, s is 6 and S is 2. The reversed last byte holds pixels 9 and 8 in its
    // low bits; shifted left by 6 they lead, and the reversed first byte shifted right by 2 adds
    // pixels 7 to 2.
    for (int32_t j = 0; j < S - 1; ++j) line[j] = uint8_t((rev[row[S - 1 - j]] << s) | (rev[row[S - 2 - j]] >> a));
    // The final byte has no further source byte to join. In the same example it gets pixels 1 and
    // 0 followed by six zero bits.
    line[S - 1] = uint8_t(rev[row[0]] << s);
  }
  return line_bytes_;
}

// The byte classes.

#define RST_ROTATE90_BYTES(Depth, Bits, Samples, P)                                                                   \
  RstRotate90_##Depth##_90* RstRotate90_##Depth##_90::create(RstRead* source) {                                       \
    return create_angle_class<RstRotate90_##Depth##_90>(source, Bits, Samples, rst_where<kReport, "create">,          \
                                                        rst_where<kReport, "create()">);                              \
  }                                                                                                                   \
  int RstRotate90_##Depth##_90::read(uint8_t* line) {                                                                 \
    int32_t y = take_line();                                                                                          \
    if (y < 0) return 0;                                                                                              \
    turn_90<P>(line, image_, size_t(source_line_bytes_), uint32_t(source_height_), uint32_t(y));                      \
    return line_bytes_;                                                                                               \
  }                                                                                                                   \
  RstRotate90_##Depth##_180* RstRotate90_##Depth##_180::create(RstRead* source) {                                     \
    return create_angle_class<RstRotate90_##Depth##_180>(source, Bits, Samples, rst_where<kReport, "create">,         \
                                                         rst_where<kReport, "create()">);                             \
  }                                                                                                                   \
  int RstRotate90_##Depth##_180::read(uint8_t* line) {                                                                \
    int32_t y = take_line();                                                                                          \
    if (y < 0) return 0;                                                                                              \
    turn_180<P>(line, image_ + size_t(source_height_ - 1 - y) * size_t(source_line_bytes_), uint32_t(header_.width)); \
    return line_bytes_;                                                                                               \
  }                                                                                                                   \
  RstRotate90_##Depth##_270* RstRotate90_##Depth##_270::create(RstRead* source) {                                     \
    return create_angle_class<RstRotate90_##Depth##_270>(source, Bits, Samples, rst_where<kReport, "create">,         \
                                                         rst_where<kReport, "create()">);                             \
  }                                                                                                                   \
  int RstRotate90_##Depth##_270::read(uint8_t* line) {                                                                \
    int32_t y = take_line();                                                                                          \
    if (y < 0) return 0;                                                                                              \
    turn_270<P>(line, image_, size_t(source_line_bytes_), uint32_t(header_.height), uint32_t(source_height_),         \
                uint32_t(y));                                                                                         \
    return line_bytes_;                                                                                               \
  }

// Each use defines create() and read() for the three angles of one depth, and P must equal Bits
// times Samples over 8. The 270 read passes header_.height as the source width because initiate()
// has swapped the sides, while the 180 read uses header_.width, which was left alone.
RST_ROTATE90_BYTES(8, 8, 1, 1)
RST_ROTATE90_BYTES(24, 8, 3, 3)
RST_ROTATE90_BYTES(32, 8, 4, 4)
#undef RST_ROTATE90_BYTES
