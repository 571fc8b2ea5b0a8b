// Labelling into a raw 32-bit label image: the 8-bit pixel pass, the run
// pass, and the lazy conversion of rows on read.
#include "raster/mrc/label/rst_labeling.h"

#include <climits>
#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/mrc/label/rst_run_labeler.h"

// Turns an image into a label image in two stages. initiate reads the whole source, passes each
// row as runs to RstRunLabeler, which works on table_, and stores the labelled row in rows_; 8-bit
// input is cut into runs here, while 1-bit input arrives as run lines. After the last row table_
// is finalized, and read then paints one stored row per call without touching the source. read,
// skip and reset share next_row_ and need a successful initiate before them.
RstLabeling::RstLabeling(RstRead* source, uint8_t target, uint32_t* count_out)
    : RstProcess(source), target_(target), count_out_(count_out) {
  RstHeader in(source);
  output_header(in);
}

void RstLabeling::output_header(const RstHeader& in) {
  header_ = in;
  header_.samples_per_pixel = 1;
  header_.bits_per_sample = 32;
  header_.color_type = RstColorType::none();
  header_.colormap = RstCountedPtr<RstColormap>();
  header_.data_form = RstDataForm::raw;
  header_.sample_kind = RstSampleKind::unsigned_int;
}

RstLabeling::~RstLabeling() = default;

bool RstLabeling::initiate() {
  RstHeader in(source());
  int64_t bits = int64_t(in.samples_per_pixel) * int64_t(in.width) * int64_t(in.bits_per_sample);
  input_line_bytes_ = static_cast<int32_t>((bits + 7) >> 3);
  input_bits_ = in.bits_per_sample;
  output_header(in);

  // The label image's line size must stay an int.
  int32_t w = header_.width < 0 ? 0 : header_.width;
  if (int64_t(w) * 4 > INT_MAX || !rows_.prepare(header_.height)) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  if (!table_.reset()) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  bool ok = input_bits_ == 8 ? labeling() : labeling1();
  if (!ok) return false;
  // Has to wait for the last row, because a later row can still join two labels. The stored runs
  // keep their provisional labels and are looked up in table_ on read.
  count_ = table_.finalize();
  next_row_ = 0;
  if (count_out_) *count_out_ = count_;
  return true;
}

bool RstLabeling::labeling() {
  // The pass needs a fresh table holding just the background entry, as reset leaves it.
  if (table_.size() != 1) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "labeling8()">);
    return false;
  }
  int32_t w = header_.width, h = header_.height;
  if (w <= 0 || h <= 0) return true;
  // The larger of the two sizes is taken, so the buffer holds input_line_bytes_ even if the source
  // reports a shorter line.
  size_t size = size_t(source()->line_size());
  if (size < size_t(input_line_bytes_)) size = size_t(input_line_bytes_);
  uint8_t* line = static_cast<uint8_t*>(rst_malloc(size));
  // The target pixels of a line as a run line: (w + 1) / 2 runs at most.
  auto* pairs = static_cast<int32_t*>(rst_malloc((size_t(w) / 2 + 2) * 8));
  struct Free {
    void* p;
    ~Free() { rst_free(p); }
  } free_line{line}, free_pairs{pairs};
  RstRunLabeler labeler(table_);
  if (!line || !pairs || !labeler.prepare(w)) {
    rst_report(RstCode::no_memory, rst_where<kReport, "labeling()">);
    return false;
  }
  RstRead* src = static_cast<RstRead*>(source());
  const uint8_t target = target_;
  for (int32_t y = 0; y < h; ++y) {
    if (src->read(line) != input_line_bytes_) {
      rst_report(RstCode::unsupported_form, rst_where<kReport, "labeling()">);
      return false;
    }
    int32_t n = 0;
    // With target 7, the row 7 7 0 7 gives the pairs 0,1 and 3,3, so n is 2 and label_row gets 24
    // bytes, terminator included.
    for (int32_t x = 0; x < w;) {
      while (x < w && line[x] != target) ++x;
      if (x == w) break;
      pairs[2 * n] = x;
      while (x < w && line[x] == target) ++x;
      pairs[2 * n + 1] = x - 1;
      ++n;
    }
    // Width 5 has at most 3 runs, and the buffer's 5 / 2 + 2 = 4 pairs leave one for this
    // terminator.
    pairs[2 * n] = pairs[2 * n + 1] = -1;
    if (!labeler.label_row(pairs, 8 * n + 8) || !rows_.keep(y, labeler)) {
      rst_report(RstCode::no_memory, rst_where<kReport, "labeling()">);
      return false;
    }
  }
  return true;
}

bool RstLabeling::labeling1() {
  int32_t w = header_.width, h = header_.height;
  RstRead* src = static_cast<RstRead*>(source());
  size_t size = rst_run_line_buffer_bytes(src, w);
  auto* line = static_cast<int32_t*>(rst_malloc(size));
  struct Free {
    int32_t* p;
    ~Free() { rst_free(p); }
  } free_line{line};
  RstRunLabeler labeler(table_);
  if (!line || !labeler.prepare(w)) {
    rst_report(RstCode::no_memory, rst_where<kReport, "labeling1()">);
    return false;
  }
  for (int32_t y = 0; y < h; ++y) {
    int n = src->read(reinterpret_cast<uint8_t*>(line));
    if (n <= 0) return false;
    // label_row must not be told of more bytes than the buffer holds.
    if (size_t(n) > size) n = int(size);
    if (!labeler.label_row(line, n) || !rows_.keep(y, labeler)) {
      rst_report(RstCode::no_memory, rst_where<kReport, "labeling1()">);
      return false;
    }
  }
  return true;
}

int RstLabeling::read(uint8_t* line) {
  if (next_row_ >= header_.height || header_.width <= 0) return 0;
  auto* out = reinterpret_cast<uint32_t*>(line);
  // Pixels outside the runs keep this 0, the background label.
  std::memset(out, 0, size_t(header_.width) * 4);
  size_t n = 0;
  const RstLabeledRun* runs = row_runs(next_row_, n);
  for (size_t k = 0; k < n; ++k) {
    uint32_t label = table_[runs[k].label];
    for (int32_t x = runs[k].first; x <= runs[k].last; ++x) out[x] = label;
  }
  ++next_row_;
  return header_.width * 4;
}

int RstLabeling::skip(int n) {
  if (n <= 0) return 0;
  // With 2 rows left, skip(5) moves by 2 and returns 2.
  int left = header_.height - next_row_;
  if (n > left) n = left;
  next_row_ += n;
  return n;
}
