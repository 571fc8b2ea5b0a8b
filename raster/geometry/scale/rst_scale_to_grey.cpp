// Bilevel pages reduced to grey by the share of set dots (see rst_scale_to_grey.h).
#include "raster/geometry/scale/rst_scale_to_grey.h"

#include <bit>
#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_no_memory.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/base/rst_image_size.h"

// Counts the set bits that fall on each output column over a band of source rows and scales the
// count to 0 to 255. create admits plain bilevel sources and refuses any enlargement, so each
// output pixel covers at least one dot and the division in read has a divisor above zero. initiate
// must succeed before the first read, as it builds the column tables that read looks up for each
// byte. line_ and row_ carry the position between reads, and reset clears them together with the
// source's.
RstRead* RstScaleToGrey::create(RstRead* source, int32_t width, int32_t height) {
  const char* where = rst_where<kReport, "create()">;
  if (!source || width <= 0 || height <= 0) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstCreateGuard guard(source);
  RstHeader h(source);
  const bool bilevel = h.bits_per_sample == 1 && h.samples_per_pixel == 1 && h.data_form == RstDataForm::raw &&
                       h.sample_kind == RstSampleKind::unsigned_int && !h.colormap;
  if (!bilevel || width > h.width || height > h.height || source->line_size() < (h.width + 7) / 8) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  // Columns are sized from the source's width: within the context's limits.
  if (!rst_node_sizes_allowed(h.width, h.height, width, height, where)) return nullptr;
  return rst_create_end_node_or_drop(rst_new<RstScaleToGrey>(source, width, height), guard);
}

RstScaleToGrey::RstScaleToGrey(RstRead* source, int32_t width, int32_t height)
    : RstProcess(source), width_(width), height_(height) {}

RstScaleToGrey::~RstScaleToGrey() {
  rst_free(input_);
  rst_free(column_);
  rst_free(counts_);
  rst_free(widths_);
}

void RstScaleToGrey::header(RstHeader& h) {
  RstProcess::header(h);
  h.width = width_;
  h.height = height_;
  h.bits_per_sample = 8;
}

bool RstScaleToGrey::initiate() {
  RstHeader h(source());
  source_width_ = h.width;
  source_height_ = h.height;
  source_line_ = source()->line_size();
  const auto sw = size_t(source_width_), w = size_t(width_);
  // Eight columns past the width, so that the last byte's spare bits have a
  // column to look up.
  input_ = static_cast<uint8_t*>(rst_malloc(size_t(source_line_)));
  column_ = static_cast<uint32_t*>(rst_malloc((sw + 8) * sizeof(uint32_t)));
  counts_ = static_cast<uint32_t*>(rst_calloc(w * sizeof(uint32_t)));
  widths_ = static_cast<uint32_t*>(rst_calloc(w * sizeof(uint32_t)));
  if (!input_ || !column_ || !counts_ || !widths_) {
    rst_report_no_memory(rst_where<kReport, "initiate()">);
    return false;
  }
  for (uint32_t x = 0; x < uint32_t(width_); ++x) {
    // Neighbouring spans share their ends, so each source column belongs to exactly one output
    // column. For 10 columns to 4 the ends are 0, 2, 5, 7 and 10, giving widths of 2, 3, 2 and 3.
    const auto from = uint32_t(uint64_t(x) * sw / w), to = uint32_t(uint64_t(x + 1) * sw / w);
    for (uint32_t s = from; s < to; ++s) column_[s] = x;
    widths_[x] = to - from;
  }
  for (size_t s = sw; s < sw + 8; ++s) column_[s] = uint32_t(width_ - 1);
  return true;
}

void RstScaleToGrey::reset() {
  source()->reset();
  line_ = 0;
  row_ = 0;
}

int RstScaleToGrey::read(uint8_t* line) {
  if (line_ >= height_) return 0;
  const auto to = int32_t(int64_t(line_ + 1) * source_height_ / height_);
  const int32_t rows = to - row_;
  std::memset(counts_, 0, size_t(width_) * sizeof(uint32_t));
  const int32_t bytes = (source_width_ + 7) / 8;
  // The spare bits of the last byte are not dots of the page.
  const auto last_mask = uint8_t(0xFF00u >> (source_width_ - (bytes - 1) * 8));
  for (; row_ < to; ++row_) {
    if (source()->read(input_) != source_line_) return 0;
    input_[bytes - 1] &= last_mask;
    for (int32_t b = 0; b < bytes; ++b) {
      uint32_t v = input_[b];
      if (v == 0) continue;
      const uint32_t* col = column_ + size_t(b) * 8;
      // A byte inside one block adds its count at once.
      if (col[0] == col[7]) {
        counts_[col[0]] += uint32_t(std::popcount(v));
        continue;
      }
      // Each turn clears the lowest set bit. The high bit is the leftmost dot, hence 7 minus the
      // position: 0x90 counts for col[3], then col[0].
      for (; v != 0; v &= v - 1) counts_[col[7 - std::countr_zero(v)]] += 1;
    }
  }
  for (int32_t x = 0; x < width_; ++x) {
    const uint64_t area = uint64_t(widths_[x]) * uint64_t(rows);
    // Half the area rounds to nearest: 1 dot of 6 gives (255 + 3) / 6 = 43.
    line[x] = uint8_t((uint64_t(counts_[x]) * 255 + area / 2) / area);
  }
  ++line_;
  return width_;
}
