// Labelling into valued runs: the labelled runs of every row in one block,
// given their final labels as rows are read.
#include "raster/mrc/label/rst_labeling_rle.h"

#include <climits>
#include <cstring>
#include <new>

#include "raster/mrc/label/rst_labeling.h"
#include "raster/mrc/label/rst_labeling_create.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/mrc/label/rst_run_labeler.h"

namespace {

// Labels a bilevel image and serves each row as 12-byte records of label, first and last column,
// closed by an end record. initiate fixes the line size, labels the whole source through
// RstRunLabeler into rows_, then finalizes table_, in that order. read looks the labels up in
// table_ row by row, so the stored runs stay as they are and reset can replay them after the
// sources are gone.
void output_header(const RstHeader& in, RstHeader& out) {
  out = in;
  out.bits_per_sample = 32;
  out.sample_kind = RstSampleKind::unsigned_int;
  out.data_form = RstDataForm::rle_n;
  out.colormap = RstCountedPtr<RstColormap>();
  out.color_type = RstColorType::none();
}

}  // namespace

RstLabelingRLE* RstLabelingRLE::create(RstRead* source, uint32_t* count_out) {
  const char* where = rst_where<kReport, "create()">;
  if (!source) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  if (h.bits_per_sample != 1 || h.samples_per_pixel != 1 || h.sample_kind != RstSampleKind::unsigned_int ||
      (h.data_form != RstDataForm::raw && h.data_form != RstDataForm::rle) || h.width < 0 || h.height < 0) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  // Raw input gets a run-line encoder in front, since labeling reads run lines only.
  return rst_create_labeling_node<RstLabelingRLE>(source, h.data_form == RstDataForm::raw, count_out);
}

RstLabelingRLE::RstLabelingRLE(RstRead* source, uint32_t* count_out) : RstProcess(source), count_out_(count_out) {
  RstHeader in(source);
  output_header(in, header_);
}

RstLabelingRLE::~RstLabelingRLE() = default;

bool RstLabelingRLE::initiate() {
  RstHeader in(source());
  output_header(in, header_);
  // One record per column plus the end record: width 100 gives 1212 bytes. The 64-bit sum keeps a
  // large width from overflowing before the INT_MAX test.
  int64_t size = int64_t(header_.width < 0 ? 0 : header_.width) * 12 + 12;
  int32_t h = header_.height < 0 ? 0 : header_.height;
  if (size > INT_MAX || !rows_.prepare(h)) {
    rst_report(RstCode::no_memory, rst_where<RstLabeling::kReport, "initiate()">);
    return false;
  }
  line_size_ = static_cast<int32_t>(size);
  row_count_ = h;
  if (!labeling()) return false;
  // Final numbers can be given only now, since any row may have merged labels used in the rows
  // above it.
  count_ = table_.finalize();
  next_row_ = 0;
  // The caller may pass no count_out, and a failed initiate leaves the value untouched.
  if (count_out_) *count_out_ = count_;
  return true;
}

bool RstLabelingRLE::labeling() {
  if (!table_.reset()) {
    rst_report(RstCode::no_memory, rst_where<RstLabeling::kReport, "labeling1()">);
    return false;
  }
  int32_t w = header_.width;
  RstRead* src = static_cast<RstRead*>(source());
  size_t size = rst_run_line_buffer_bytes(src, w);
  auto* line = static_cast<int32_t*>(rst_malloc(size));
  struct Free {
    int32_t* p;
    ~Free() { rst_free(p); }
  } free_line{line};
  RstRunLabeler labeler(table_);
  if (!line || !labeler.prepare(w)) {
    rst_report(RstCode::no_memory, rst_where<RstLabeling::kReport, "labeling1()">);
    return false;
  }
  for (int32_t y = 0; y < row_count_; ++y) {
    int n = src->read(reinterpret_cast<uint8_t*>(line));
    if (n <= 0) return false;
    // Caps the length at the buffer size, so label_row is not sent past its end.
    if (size_t(n) > size) n = int(size);
    if (!labeler.label_row(line, n) || !rows_.keep(y, labeler)) {
      rst_report(RstCode::no_memory, rst_where<RstLabeling::kReport, "labeling1()">);
      return false;
    }
  }
  return true;
}

int RstLabelingRLE::read(uint8_t* line) {
  if (next_row_ >= row_count_) return 0;
  size_t count = 0;
  const RstLabeledRun* runs = rows_.row(next_row_++, count);
  // Leaves space for the end record: a line size of 1212 gives 101 - 1 = 100 runs.
  size_t room = size_t(line_size_ / 12 - 1);
  if (count > room) count = room;
  for (size_t k = 0; k < count; ++k) {
    RstLabelRun<uint32_t> r{table_[runs[k].label], runs[k].first, runs[k].last};
    std::memcpy(line + k * 12, &r, 12);
  }
  RstLabelRun<uint32_t> end{0, -1, -1};
  std::memcpy(line + count * 12, &end, 12);
  // Two runs give 36 bytes. A row without runs still gives 12, so 0 is left to mean the end of the
  // image.
  return int(count + 1) * 12;
}

int RstLabelingRLE::skip(int n) {
  if (n <= 0) return 0;
  int left = row_count_ - next_row_;
  if (n > left) n = left;
  next_row_ += n;
  return n;
}
