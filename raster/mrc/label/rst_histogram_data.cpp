// Histogram bins, moments and the per-label set.
#include "raster/mrc/label/rst_histogram_data.h"

#include <new>

#include "raster/core/base/rst_status_context.h"

// Keeps value counts in 2^bits bins and derives moments from them, and holds one such histogram
// per label in a set. A rejected bit depth or a failed allocation leaves no bins, which callers
// can detect through bin_count(), and add() then ignores every value.
RstHistogramData::RstHistogramData(int32_t bits) {
  if (bits <= 0 || bits > 16) {
    rst_report(RstCode::bad_argument, kReport.text);
    return;
  }
  try {
    bins_.assign(size_t(1) << bits, 0);
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kReport.text);
  }
}

double RstHistogramData::first_moment() const {
  double sum = 0;
  for (size_t i = 0; i < bins_.size(); ++i) sum += double(i) * double(bins_[i]);
  return sum;
}

double RstHistogramData::second_moment() const {
  double sum = 0;
  for (size_t i = 0; i < bins_.size(); ++i) sum += double(i) * double(i) * double(bins_[i]);
  return sum;
}

double RstHistogramData::variance() const {
  double m = mean();
  // Mean of the squares less the square of the mean: values 2 and 4 give 20 / 2 - 3 * 3 = 1.
  return second_moment() / total_ - m * m;
}

RstLabelHistogramSet::RstLabelHistogramSet(uint32_t label_count, int32_t bits)
    : label_count_(label_count), bits_(bits) {
  set();
}

bool RstLabelHistogramSet::set() {
  try {
    // Erasing and appending replace resize(), which would need a default constructor that the
    // histogram lacks.
    if (histograms_.size() > label_count_) histograms_.erase(histograms_.begin() + label_count_, histograms_.end());
    histograms_.reserve(label_count_);
    while (histograms_.size() < label_count_) histograms_.emplace_back(bits_);
  } catch (const std::bad_alloc&) {
  }
  return histograms_.size() == label_count_;
}
