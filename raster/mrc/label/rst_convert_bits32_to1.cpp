// 32-bit thresholds: packed bits from raw values, run pairs from valued runs.
#include "raster/mrc/label/rst_convert_bits32_to1.h"

#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

// Turns lines of 32-bit values into bilevel lines by an unsigned, strictly greater comparison with
// a threshold. The common base checks the source and adapts the header, while one derived class
// packs raw values into bits and the other filters run records into pairs. In both, create()
// validates before building the node, initiate() sizes the work buffer from the source, and each
// read() pulls one source line into that buffer and converts it. So initiate() must succeed before
// the first read().
RstConvertBits32To1ThresholdCommon::RstConvertBits32To1ThresholdCommon(RstRead* source, uint32_t threshold,
                                                                       RstColorType* color_type)
    : RstProcess(source), threshold_(threshold), color_type_(color_type) {}

bool RstConvertBits32To1ThresholdCommon::accepts(RstRead* source, int32_t data_form, const char* where) {
  if (!source) {
    rst_report(RstCode::bad_argument, where);
    return false;
  }
  RstHeader h(source);
  // Negative sizes are refused here because both initiate() methods compute buffer and line sizes
  // from the width without testing it again.
  if (h.bits_per_sample != 32 || h.samples_per_pixel != 1 || h.sample_kind != RstSampleKind::unsigned_int ||
      h.colormap || h.data_form != data_form || h.width < 0 || h.height < 0) {
    rst_report(RstCode::unsupported_form, where);
    return false;
  }
  return true;
}

// The base fills in the source's header first and the changed fields are then overwritten; the
// other order would lose them.
void RstConvertBits32To1ThresholdCommon::header(RstHeader& h) {
  RstProcess::header(h);
  h.bits_per_sample = 1;
  h.color_type = color_type_;
}

// --- raw ---

RstConvertBits32To1Threshold* RstConvertBits32To1Threshold::create(RstRead* source, uint32_t threshold,
                                                                   RstColorType* color_type) {
  if (!accepts(source, RstDataForm::raw, rst_where<kReport, "create()">)) return nullptr;
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstConvertBits32To1Threshold>(source, threshold, color_type), guard);
}

RstConvertBits32To1Threshold::~RstConvertBits32To1Threshold() { rst_free(values_); }

void RstConvertBits32To1Threshold::header(RstHeader& h) {
  RstConvertBits32To1ThresholdCommon::header(h);
  h.data_form = RstDataForm::raw;
}

bool RstConvertBits32To1Threshold::initiate() {
  RstHeader h(source());
  width_ = h.width;
  line_size_ = (width_ + 7) / 8;
  source_line_size_ = source()->line_size();
  // The last group of 8 is cleared so that positions past the width read 0;
  // the buffer also holds a whole source line when the source states more.
  size_t padded = (size_t(width_) + 7) / 8 * 8;
  // For a width of 10 the line is 2 bytes, padded is 16 values and bytes is 64, although the
  // pixels themselves take only 40 bytes.
  size_t bytes = padded * 4;
  if (size_t(source_line_size_ > 0 ? source_line_size_ : 0) > bytes) bytes = size_t(source_line_size_);
  // Rounds up to whole 32-bit values and adds one more, so the request is not zero even for a
  // width of 0.
  values_ = static_cast<uint32_t*>(rst_malloc((bytes + 3) / 4 * 4 + 4));
  if (!values_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  // For a width of 10 this clears values 8 to 15, of which 10 to 15 lie past the width. The test
  // keeps the pointer from going below the buffer when the width is 0.
  if (padded >= 8) std::memset(values_ + padded - 8, 0, 8 * sizeof(uint32_t));
  return true;
}

int RstConvertBits32To1Threshold::read(uint8_t* line) {
  int n = source()->read(reinterpret_cast<uint8_t*>(values_));
  // A line counts only if it has the stated length and covers the width at 4 bytes a pixel;
  // otherwise the caller's line stays untouched.
  if (n != source_line_size_ || n < width_ * 4) return 0;
  const uint32_t* v = values_;
  const uint32_t t = threshold_;
  // Each output byte takes 8 values, the first going to the top bit. A value equal to the
  // threshold gives 0. For a width of 10 the last byte is then masked with the low byte of 0xFF00
  // >> 2, which is 0xC0, and keeps its two leading pixels.
  for (int32_t i = 0; i < line_size_; ++i, v += 8) {
    line[i] = uint8_t((v[0] > t) << 7 | (v[1] > t) << 6 | (v[2] > t) << 5 | (v[3] > t) << 4 | (v[4] > t) << 3 |
                      (v[5] > t) << 2 | (v[6] > t) << 1 | (v[7] > t));
  }
  // A last partial group keeps the values of the previous line past the width.
  if (width_ % 8) line[line_size_ - 1] &= uint8_t(0xFF00 >> (width_ % 8));
  return line_size_;
}

// --- run lines ---

RstConvertBits32To1ThresholdRLE* RstConvertBits32To1ThresholdRLE::create(RstRead* source, uint32_t threshold,
                                                                         RstColorType* color_type) {
  if (!accepts(source, RstDataForm::rle_n, rst_where<kReport, "create()">)) return nullptr;
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstConvertBits32To1ThresholdRLE>(source, threshold, color_type), guard);
}

RstConvertBits32To1ThresholdRLE::~RstConvertBits32To1ThresholdRLE() { rst_free(records_); }

void RstConvertBits32To1ThresholdRLE::header(RstHeader& h) {
  RstConvertBits32To1ThresholdCommon::header(h);
  h.data_form = RstDataForm::rle;
}

bool RstConvertBits32To1ThresholdRLE::initiate() {
  RstHeader h(source());
  max_runs_ = (h.width + 1) / 2;
  // Each run takes 8 bytes, and 8 more are kept for the closing pair: a width of 5 gives 3 runs
  // and 32 bytes.
  line_size_ = max_runs_ * 8 + 8;
  source_line_size_ = source()->line_size();
  records_ = static_cast<uint8_t*>(rst_malloc(size_t(source_line_size_ > 12 ? source_line_size_ : 12)));
  if (!records_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

int RstConvertBits32To1ThresholdRLE::read(uint8_t* line) {
  int n = source()->read(records_);
  // Run lines vary in length, so any positive count is accepted and not compared with the source's
  // line size.
  if (n <= 0) return 0;
  int32_t pairs = 0;
  int32_t count = n / 12;
  for (int32_t k = 0; k < count; ++k) {
    int32_t r[3];
    // Copied out with memcpy because the records sit in a byte buffer; each is a value followed by
    // the two numbers of its run.
    std::memcpy(r, records_ + size_t(k) * 12, 12);
    // Tested before the value, so that the closing record is never taken for a run.
    if (r[1] == -1) break;
    // The cast makes the comparison unsigned: a stored -1 counts as 0xFFFFFFFF and passes any
    // lower threshold.
    if (uint32_t(r[0]) <= threshold_) continue;
    // A width's worth of runs fills the line: more can only come from a
    // malformed source line, and would not fit the caller's buffer.
    if (pairs == max_runs_) break;
    int32_t pair[2] = {r[1], r[2]};
    std::memcpy(line + size_t(pairs) * 8, pair, 8);
    ++pairs;
  }
  const int32_t end[2] = {-1, -1};
  std::memcpy(line + size_t(pairs) * 8, end, 8);
  // The closing pair is counted, so a line with no passing run returns 8 and stays distinct from
  // the 0 of a failed read. Two runs give 24.
  return 8 * (pairs + 1);
}
