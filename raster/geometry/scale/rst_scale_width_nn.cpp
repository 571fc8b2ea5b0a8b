// Nearest-neighbour width scaling.
#include "raster/geometry/scale/rst_scale_width_nn.h"

#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_no_memory.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/scale/rst_scale_check.h"

namespace {
// Neither a colormap nor the sample kind is tested. The scalers copy whole pixels and never mix
// values, so palette indices come through unchanged.
bool raw_8bit(const RstHeader& h, int32_t samples) {
  return h.data_form == RstDataForm::raw && h.bits_per_sample == 8 && h.samples_per_pixel == samples;
}
bool layout_nn8(const RstHeader& h) { return raw_8bit(h, 1); }
bool layout_nn24(const RstHeader& h) { return raw_8bit(h, 3); }
bool layout_nn32(const RstHeader& h) { return raw_8bit(h, 4); }
}  // namespace

RstRead* RstScaleWidthNN::create(RstRead* source, int32_t width) {
  const char* where = rst_where<kReport, "create()">;
  if (!source || width == 0) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  // Nothing to do needs no layout.
  if (width == h.width) return source;
  if (rst_scale_bilevel_raw(h)) return RstScaleWidthNN1::create(source, width);
  if (layout_nn8(h)) return RstScaleWidthNN8::create(source, width);
  if (layout_nn24(h)) return RstScaleWidthNN24::create(source, width);
  if (layout_nn32(h)) return RstScaleWidthNN32::create(source, width);
  rst_scale_refuse_layout(where, h);
  return nullptr;
}

// The variants differ in their class, report name and layout test; the size check and the building
// of the node are shared here.
template <class T>
RstRead* RstScaleWidthNN::create_variant(RstRead* source, int32_t width, const char* where,
                                         bool (*layout)(const RstHeader&)) {
  RstScaleVerdict verdict = rst_scale_check(source, width, RstScaleAxis::width, where, layout);
  if (verdict != RstScaleVerdict::build) return verdict == RstScaleVerdict::same ? source : nullptr;
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<T>(source, width), guard);
}

RstRead* RstScaleWidthNN1::create(RstRead* source, int32_t width) {
  return create_variant<RstScaleWidthNN1>(source, width, rst_where<kReport, "create()">, rst_scale_bilevel_raw);
}
RstRead* RstScaleWidthNN8::create(RstRead* source, int32_t width) {
  return create_variant<RstScaleWidthNN8>(source, width, rst_where<kReport, "create()">, layout_nn8);
}
RstRead* RstScaleWidthNN24::create(RstRead* source, int32_t width) {
  return create_variant<RstScaleWidthNN24>(source, width, rst_where<kReport, "create()">, layout_nn24);
}
RstRead* RstScaleWidthNN32::create(RstRead* source, int32_t width) {
  return create_variant<RstScaleWidthNN32>(source, width, rst_where<kReport, "create()">, layout_nn32);
}

// A bytes_per_pixel of 0 stands for one bit per pixel. columns_ then holds pixel indices;
// otherwise it holds byte offsets, already multiplied by the pixel size so that read can use them
// directly.
RstScaleWidthNN::RstScaleWidthNN(RstRead* source, int32_t width, uint32_t bytes_per_pixel)
    : RstScaleWidth(source, width) {
  // Failures are reported by initiate, once the node is whole and can be
  // ended by its create.
  columns_ = static_cast<uint32_t*>(rst_malloc(size_t(output_width_ ? output_width_ : 1) * sizeof(uint32_t)));
  // Room for the whole source width even if the source's line size says less.
  uint64_t needed = (uint64_t(source_width_) * (bytes_per_pixel ? 8 * bytes_per_pixel : 1) + 7) >> 3;
  uint64_t size = needed > source_line_size_ ? needed : source_line_size_;
  buffer_ = static_cast<uint8_t*>(rst_malloc(size_t(size ? size : 1)));
  if (!columns_ || !source_width_) return;
  // 20.12 fixed point: the centre of each output pixel's span; entries stay
  // inside the line even where rounding would reach one past its end.
  int64_t w = width, big_w = int64_t(source_width_) << 12;
  int64_t step = big_w / w;
  // Half a step moves from the edge of the first span to its centre, and a mirror starts from the
  // right edge with a negative step. For 4 pixels to 2 the step is 8192, and positions 4096 and
  // 12288 pick pixels 1 and 3; a width of -2 picks 3, then 1.
  int64_t position = step / 2 + (w < 0 ? big_w : 0);
  int64_t last = int64_t(source_width_) - 1;
  uint32_t scale = bytes_per_pixel ? bytes_per_pixel : 1;
  for (uint32_t i = 0; i < output_width_; ++i, position += step) {
    int64_t s = position >> 12;
    // Halving a step of -1 gives 0, so a mirror of 1 pixel to 4096 would start at position 4096,
    // which is pixel 1, and is brought back to pixel 0.
    if (s > last) s = last;
    if (s < 0) s = 0;
    columns_[i] = uint32_t(s) * scale;
  }
}

RstScaleWidthNN::~RstScaleWidthNN() {
  rst_free(columns_);
  rst_free(buffer_);
}

bool RstScaleWidthNN::initiate() {
  // The constructor leaves a failed allocation as null, and read uses both arrays without testing
  // them.
  if (columns_ && buffer_) return true;
  rst_report_no_memory(rst_where_made<kReport>);
  return false;
}

int RstScaleWidthNN1::read(uint8_t* line) {
  if (!read_source(buffer_)) return 0;
  const uint8_t* in = buffer_;
  const uint32_t* c = columns_;
  uint32_t n = output_width_, whole = n / 8;
  // The high bit of a byte is its leftmost pixel: pixel 10 is in byte 1, shifted down by 5.
  auto bit = [in](uint32_t k) { return uint32_t(in[k >> 3] >> (7 - (k & 7))) & 1u; };
  // Each turn gathers eight source bits into one whole output byte, with the first pixel in the
  // high bit.
  for (uint32_t m = 0; m < whole; ++m, c += 8) {
    line[m] = uint8_t(bit(c[0]) << 7 | bit(c[1]) << 6 | bit(c[2]) << 5 | bit(c[3]) << 4 | bit(c[4]) << 3 |
                      bit(c[5]) << 2 | bit(c[6]) << 1 | bit(c[7]));
  }
  // The remaining pixels fill the last byte from the top and its spare bits stay 0. With 10
  // pixels, one whole byte is written above and bits 7 and 6 of line[1] here.
  if (uint32_t r = n & 7) {
    uint32_t v = 0;
    for (uint32_t j = 0; j < r; ++j) v |= bit(c[j]) << (7 - j);
    line[whole] = uint8_t(v);
  }
  return int(output_line_size_);
}

int RstScaleWidthNN8::read(uint8_t* line) {
  if (!read_source(buffer_)) return 0;
  const uint8_t* in = buffer_;
  const uint32_t* c = columns_;
  uint32_t n = output_width_, i = 0;
  // The test on i + 8 keeps each group of eight inside the line; the loop after it copies the 0 to
  // 7 pixels left over.
  for (; i + 8 <= n; i += 8) {
    line[i] = in[c[i]];
    line[i + 1] = in[c[i + 1]];
    line[i + 2] = in[c[i + 2]];
    line[i + 3] = in[c[i + 3]];
    line[i + 4] = in[c[i + 4]];
    line[i + 5] = in[c[i + 5]];
    line[i + 6] = in[c[i + 6]];
    line[i + 7] = in[c[i + 7]];
  }
  for (; i < n; ++i) line[i] = in[c[i]];
  return int(output_line_size_);
}

int RstScaleWidthNN24::read(uint8_t* line) {
  if (!read_source(buffer_)) return 0;
  // columns_ already counts in bytes, so just the output index is multiplied by 3, in size_t so
  // that the offset is not limited to 32 bits.
  for (uint32_t i = 0; i < output_width_; ++i) std::memcpy(line + 3 * size_t(i), buffer_ + columns_[i], 3);
  return int(output_line_size_);
}

int RstScaleWidthNN32::read(uint8_t* line) {
  if (!read_source(buffer_)) return 0;
  // memcpy moves the four bytes without asking for any alignment of either line.
  for (uint32_t i = 0; i < output_width_; ++i) std::memcpy(line + 4 * size_t(i), buffer_ + columns_[i], 4);
  return int(output_line_size_);
}
