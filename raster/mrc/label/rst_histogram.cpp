// Counting the channels of an 8-bit image, then passing it through.
#include "raster/mrc/label/rst_histogram.h"

#include <cstring>
#include <new>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

// Reads a whole 8-bit image once to count its values per channel, then serves the same image to
// the next reader. create() checks the input, initiate() reads each source line into line_ and has
// count_line() add it to the caller's vector, which is borrowed, not owned. That pass leaves the
// source at its end, so the first read() or skip() resets it before forwarding.
RstHistogramCore::RstHistogramCore(RstRead* source, std::vector<RstHistogramData>* out)
    : RstProcess(source), out_(out) {}

RstHistogramCore::~RstHistogramCore() { rst_free(line_); }

bool RstHistogramCore::initiate() {
  RstHeader h(source());
  RstRead* src = static_cast<RstRead*>(source());
  samples_ = h.samples_per_pixel;
  bits_ = h.bits_per_sample;
  width_ = h.width;
  source_line_size_ = src->line_size();
  // The buffer holds a whole row of samples even when the source states a
  // shorter line; such a source fails at its first line below.
  size_t size = size_t(source_line_size_ > 0 ? source_line_size_ : 0);
  // Width 100 with 3 samples gives a row of 300 bytes; the extra byte below keeps the allocation
  // above zero for an empty image.
  size_t row = size_t(width_ > 0 ? width_ : 0) * size_t(samples_ > 0 ? samples_ : 0);
  line_ = static_cast<uint8_t*>(rst_calloc((size > row ? size : row) + 1));
  if (!line_) {
    rst_report(RstCode::no_memory, rst_where<RstHistogram::kReport, "initiate()">);
    return false;
  }
  try {
    out_->clear();
    out_->reserve(size_t(samples_));
    for (int32_t c = 0; c < samples_; ++c) out_->emplace_back(bits_);
  } catch (const std::bad_alloc&) {
  }
  // A failed emplace_back leaves fewer histograms than channels, so the size shows whether the
  // block above finished.
  if (out_->size() != size_t(samples_) || samples_ <= 0) {
    out_->clear();
    rst_report(RstCode::no_memory, rst_where<RstHistogram::kReport, "initiate()">);
    return false;
  }
  for (int32_t y = 0; y < h.height; ++y) {
    // A short or failed line clears the vector, so the caller is not left with counts from part of
    // the image.
    if (src->read(line_) != source_line_size_ || size_t(source_line_size_) < row) {
      out_->clear();
      rst_report(RstCode::unsupported_form, rst_where<RstHistogram::kReport, "initiate()">);
      return false;
    }
    count_line();
  }
  return true;
}

// The flag drops before the reset, so later calls carry on from the current line.
void RstHistogramCore::rewind_once() {
  if (!must_rewind_) return;
  must_rewind_ = false;
  static_cast<RstRead*>(source())->reset();
}

int RstHistogramCore::read(uint8_t* line) {
  rewind_once();
  int n = static_cast<RstRead*>(source())->read(line);
  // A partial line is turned into 0: the caller gets a full line or nothing.
  return n == source_line_size_ ? n : 0;
}

int RstHistogramCore::skip(int n) {
  rewind_once();
  return static_cast<RstRead*>(source())->skip(n);
}

void RstHistogram::count_line() {
  RstHistogramData* hist = out_->data();
  // Four tables take turns, so that a run of one value (a page's paper)
  // does not wait on its own last count; they go into the histogram once
  // a line.
  uint32_t counts[4][256];
  const size_t step = size_t(samples_);
  for (int32_t c = 0; c < samples_; ++c) {
    std::memset(counts, 0, sizeof counts);
    // Samples are interleaved: with 3 channels, channel 1 reads bytes 1, 4, 7 and so on.
    const uint8_t* p = line_ + c;
    int32_t x = 0;
    // With width 10 this loop takes columns 0 to 7 and the one after it takes 8 and 9.
    for (; x + 4 <= width_; x += 4, p += 4 * step) {
      ++counts[0][p[0]];
      ++counts[1][p[step]];
      ++counts[2][p[2 * step]];
      ++counts[3][p[3 * step]];
    }
    for (; x < width_; ++x, p += step) ++counts[0][*p];
    RstHistogramData& h = hist[c];
    for (uint32_t v = 0; v < 256; ++v) {
      const uint32_t n = counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
      if (n != 0) h.add(v, n);
    }
  }
}

RstHistogram* RstHistogram::create(RstRead* source, std::vector<RstHistogramData>* out) {
  const char* where = rst_where<kReport, "create()">;
  if (!source || !out) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  // Eight unsigned bits let count_line() use each byte directly as an index into 256 entries.
  if (h.bits_per_sample != 8 || h.data_form != RstDataForm::raw || h.sample_kind != RstSampleKind::unsigned_int ||
      h.samples_per_pixel <= 0 || h.width < 0 || h.height < 0) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstHistogram>(source, out), guard);
}
