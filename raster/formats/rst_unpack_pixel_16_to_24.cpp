// 16-bit pixels to three 8-bit samples.
#include "raster/formats/rst_unpack_pixel_16_to_24.h"

#include <climits>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"

// Widens packed 16-bit pixels to three bytes each. The factory vets the masks and the source
// layout, and the constructor turns each mask into a right and a left shift. initiate() sizes the
// one-row buffer, which read() fills from the source and unpacks into the caller's line, so
// initiate() must succeed before the first read().
RstRead* RstUnpackPixel16To24::create(RstRead* source, uint32_t red_mask, uint32_t green_mask, uint32_t blue_mask) {
  const char* where = rst_where<kReport, "create">;
  RstCreateGuard guard(source);
  // The masks are cut to 16 bits before the check, so 0x10000 counts as zero. One or two zero
  // masks are accepted, and their channels come out as 0.
  uint16_t masks[3] = {uint16_t(red_mask), uint16_t(green_mask), uint16_t(blue_mask)};
  if (!source || (masks[0] & masks[1] & masks[2]) != 0 || (masks[0] | masks[1] | masks[2]) == 0) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  // The product is taken in 64 bits because three bytes a pixel must fit an int line size: a width
  // of 715827882 passes, 715827883 does not.
  if (h.data_form != RstDataForm::raw || h.samples_per_pixel != 3 || h.width < 0 || int64_t{h.width} * 3 > INT_MAX) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  return rst_create_end(rst_new<RstUnpackPixel16To24>(source, masks), guard);
}

RstUnpackPixel16To24::RstUnpackPixel16To24(RstRead* source, const uint16_t masks[3]) : RstProcess(source) {
  // Finds the lowest and highest set bit of each mask. For 0xF800 they are 11 and 15: shift right
  // by 11, then left by 3, since the channel is 5 bits wide.
  for (int c = 0; c < 3; ++c) {
    masks_[c] = masks[c];
    int32_t low = 0, high = 15;
    if (masks[c] != 0) {
      while (low < 15 && !(masks[c] >> low & 1)) ++low;
      while (high > low && !(masks[c] >> high & 1)) --high;
    } else {
      // An empty mask gets harmless shifts within range; the masked pixel is 0 anyway.
      high = low;
    }
    right_[c] = low;
    int32_t width = high - low + 1;
    left_[c] = width < 8 ? 8 - width : 0;
  }
}

RstUnpackPixel16To24::~RstUnpackPixel16To24() { rst_free(buffer_); }

void RstUnpackPixel16To24::header(RstHeader& h) {
  RstProcess::header(h);
  h.bits_per_sample = 8;
}

bool RstUnpackPixel16To24::initiate() {
  RstHeader h(source());
  pixels_ = h.width;
  line_size_ = 3 * pixels_;
  // At least one pixel is requested, so a zero width is not mistaken for a failed allocation.
  buffer_ = static_cast<uint16_t*>(rst_malloc(size_t(pixels_ > 0 ? pixels_ : 1) * 2));
  if (!buffer_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

int RstUnpackPixel16To24::read(uint8_t* line) {
  // A short source row is dropped whole and reported as 0.
  if (source()->read(reinterpret_cast<uint8_t*>(buffer_)) != source()->line_size()) return 0;
  // The fields in locals: a page of tens of thousands of pixels a line.
  const uint16_t* in = buffer_;
  // Writes through a uint8_t pointer may alias the members, so without these copies the compiler
  // might reload them for every pixel.
  const uint32_t m0 = masks_[0], m1 = masks_[1], m2 = masks_[2];
  const int32_t r0 = right_[0], r1 = right_[1], r2 = right_[2];
  const int32_t l0 = left_[0], l1 = left_[1], l2 = left_[2];
  for (int32_t i = 0, n = pixels_; i < n; ++i, line += 3) {
    uint32_t pixel = in[i];
    // With masks 0xF800, 0x07E0 and 0x001F, pixel 0x8410 gives 16, 32 and 16, which move up to
    // 128, 128 and 128.
    line[0] = uint8_t(((pixel & m0) >> r0) << l0);
    line[1] = uint8_t(((pixel & m1) >> r1) << l1);
    line[2] = uint8_t(((pixel & m2) >> r2) << l2);
  }
  return line_size_;
}

int RstUnpackPixel16To24::skip(int n) { return source()->skip(n); }

void RstUnpackPixel16To24::reset() { source()->reset(); }
