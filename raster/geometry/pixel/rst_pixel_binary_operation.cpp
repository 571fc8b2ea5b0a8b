// The bases of the binary pixel operation nodes and the way in by command.
#include "raster/geometry/pixel/rst_pixel_binary_operation.h"

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/pixel/rst_pixel_binary_command.h"

namespace {

// B's span [offset, offset + b_size) meets A's [0, a_size).
bool overlaps(int32_t offset, int32_t a_size, int32_t b_size) {
  // A B of size 10 at -10 ends just before A and misses it, as 10 < 10 fails; at -9 one pixel is
  // left. Negating in 64 bits also holds for the lowest int32.
  if (offset < 0) return -int64_t(offset) < int64_t(uint32_t(b_size));
  return uint32_t(offset) < uint32_t(a_size);
}

}  // namespace

RstRead* RstPixelBinaryOperation::create(RstRead* a, RstRead* b, RstPixelBinaryOperationCommand& command, int32_t x,
                                         int32_t y) {
  RstCreateGuard guard(a, b);
  if (!a || !b) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  RstHeader ha(a), hb(b);
  // Tested before the command runs, so that no conversion nodes are made for a B that changes
  // nothing.
  if (!overlaps(x, ha.width, hb.width) || !overlaps(y, ha.height, hb.height)) {
    // Nothing of A changes.
    b->end();
    return rst_create_end(a, guard);
  }
  return rst_create_end(command.create(a, b, x, y), guard);
}

RstPixelBinaryOperation::RstPixelBinaryOperation(const std::vector<RstRead*>& inputs) : RstCompose(inputs) {
  if (RstRead* a = input(0)) line_size_ = a->line_size();
  if (RstRead* b = input(1)) b_line_size_ = b->line_size();
}

RstPixelBinaryOperation::~RstPixelBinaryOperation() { rst_free(b_line_); }

void RstPixelBinaryOperation::header(RstHeader& h) { input(0)->header(h); }

bool RstPixelBinaryOperation::initiate() {
  // At least one byte is asked for, so that null here means a failed allocation even when the line
  // size is 0.
  b_line_ = static_cast<uint8_t*>(rst_malloc(size_t(b_line_size_ > 0 ? b_line_size_ : 1)));
  if (!b_line_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

void RstPixelBinaryOperation::reset() {
  input(0)->reset();
  input(1)->reset();
}

RstPixelBinaryOperationDifferentSize::RstPixelBinaryOperationDifferentSize(const std::vector<RstRead*>& inputs,
                                                                           int32_t x, int32_t y)
    : RstPixelBinaryOperation(inputs), x_(x), y_(y) {
  RstHeader a(input(0)), b(input(1));
  end_row_ = int32_t(int64_t(y) + b.height);
  if (a.bits_per_sample == 8) {
    byte_offset_ = x * a.samples_per_pixel;
    byte_count_ = b.width * a.samples_per_pixel;
    return;
  }
  // With x = 13 and a B 20 wide, the pixels 13 to 32 lie in bytes 1 to 4: byte_offset_ 1,
  // byte_count_ 2, rest_bits_ 4, shift_ 5, complement_ 3, touched_ 4, b_bytes_ 3. touched_ can
  // thus be one more than b_bytes_.
  byte_offset_ = x / 8;
  byte_count_ = b.width / 8;
  rest_bits_ = b.width % 8;
  shift_ = x % 8;
  complement_ = shift_ ? 8 - shift_ : 0;
  touched_ = b.width > 0 ? (x + b.width - 1) / 8 - x / 8 + 1 : 0;
  b_bytes_ = (b.width + 7) / 8;
}

int RstPixelBinaryOperationDifferentSize::read(uint8_t* line) {
  if (input(0)->read(line) != line_size_) return 0;
  // B has no line to give outside [y_, end_row_), so it is read only there and its next line
  // always belongs to the current row.
  if (uint32_t(row_) >= uint32_t(y_) && uint32_t(row_) < uint32_t(end_row_)) {
    if (input(1)->read(b_line_) != b_line_size_) return 0;
    apply_line(line);
  }
  ++row_;
  return line_size_;
}

int RstPixelBinaryOperationDifferentSize::skip(int n) {
  if (n <= 0) return 0;
  int a = input(0)->skip(n);
  // B passes the rows of the range that it covers.
  int64_t from = y_ > row_ ? y_ : row_;
  // Counts with a, the rows A really passed, not n. From row 0 with y_ = 5 and a = 8, B passes
  // rows 5 to 7, which is 3 of its lines.
  int64_t to = int64_t(row_) + a < end_row_ ? int64_t(row_) + a : end_row_;
  if (to > from) input(1)->skip(int(to - from));
  row_ += a;
  return a;
}

void RstPixelBinaryOperationDifferentSize::reset() {
  // Goes back together with both inputs; an old count would lay B on the wrong rows.
  row_ = 0;
  RstPixelBinaryOperation::reset();
}

int RstPixelBinaryOperationSameSize::read(uint8_t* line) {
  if (input(0)->read(line) != line_size_ || input(1)->read(b_line_) != b_line_size_) return 0;
  apply_line(line);
  return line_size_;
}

int RstPixelBinaryOperationSameSize::skip(int n) {
  if (n <= 0) return 0;
  int a = input(0)->skip(n);
  // B passes as many rows as A did, so that the two stay on the same row.
  return input(1)->skip(a);
}
