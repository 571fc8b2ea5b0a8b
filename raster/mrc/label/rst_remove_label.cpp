// Raw label filters: the renumbering table over a rectangle set, the size
// criteria and the square-core test.
#include "raster/mrc/label/rst_remove_label.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/base/rst_whole_source_node.h"

namespace {

// Filters raw 32-bit label images by mapping labels through a table derived from the caller's
// rectangle records. A filter first empties the records of labels it rejects, then make_table()
// turns the record counts into the table, and read() applies it through relabel(). RstRemoveArea
// judges records by their sizes and relabels the source's rows as they stream through.
// RstRemoveThinLine reads the whole image during initiate(), keeps it as runs, searches them for a
// solid core and later paints rows from those runs. Both change the caller's rectangle set during
// initiate(), so the set must stay alive until then.
uint32_t load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The checks both raw creates share.
bool inputs_fit(RstRead* source, const std::vector<RstLabelRect*>* rects, bool other_arguments, const char* where) {
  // Record 0 stands for the background, so a set needs a second record before there is a label to
  // filter. This check runs before construction because the base constructor dereferences rects.
  if (!source || !rects || rects->size() < 2 || !other_arguments) {
    rst_report(RstCode::bad_argument, where);
    return false;
  }
  if (!RstRemoveLabel::is_label_image(source)) {
    rst_report(RstCode::unsupported_form, where);
    return false;
  }
  return true;
}

}  // namespace

bool RstRemoveLabel::is_label_image(RstRead* source) {
  RstHeader h(source);
  return h.bits_per_sample == 32 && h.samples_per_pixel == 1 && h.sample_kind == RstSampleKind::unsigned_int &&
         h.data_form == RstDataForm::raw && h.color_type == RstColorType::none();
}

// The record count is fixed here and sizes the table, so relabel() can bound its lookups even
// after renumbering has shrunk the set.
RstRemoveLabel::RstRemoveLabel(RstRead* source, std::vector<RstLabelRect*>* rects, bool renumber)
    : RstProcess(source), records_(uint32_t(rects->size())), renumber_(renumber), rects_(rects) {}

RstRemoveLabel::~RstRemoveLabel() { rst_free(table_); }

bool RstRemoveLabel::initiate() {
  RstHeader h(this);
  width_ = h.width;
  height_ = h.height;
  line_size_ = static_cast<RstRead*>(source())->line_size();
  // Zeroed memory means that a label make_table() does not reach maps to 0 and is removed.
  table_ = static_cast<uint32_t*>(rst_calloc(size_t(records_) * sizeof(uint32_t)));
  if (!table_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

// Decides by count alone, so callers must empty rejected records first. With renumbering, counts
// 5, 0, 7 for labels 1 to 3 give the table 0, 1, 0, 2: record 3 is copied into record 2, record 3
// is deleted and the set ends with three entries.
bool RstRemoveLabel::make_table() {
  std::vector<RstLabelRect*>& set = *rects_;
  // The set is the caller's and may have become shorter since construction, so both sizes limit
  // the loop.
  uint32_t records = std::min<uint32_t>(records_, uint32_t(set.size()));
  // Record 0 is the background: label 0 stays 0 whatever it holds.
  table_[0] = 0;
  if (!renumber_) {
    for (uint32_t i = 1; i < records; ++i) table_[i] = set[i] && set[i]->count != 0 ? i : 0;
    return true;
  }
  uint32_t kept = 0;
  for (uint32_t i = 1; i < records; ++i) {
    if (!set[i] || set[i]->count == 0) {
      table_[i] = 0;
      continue;
    }
    table_[i] = ++kept;
    // kept never exceeds i, so the copy only overwrites a record that has already been examined.
    // The contents move while the pointers stay in their slots, which lets the loop below delete
    // the tail without freeing a kept record.
    if (kept != i) *set[kept] = *set[i];
  }
  // The tail records are destroyed with delete, so the set must hold objects made with new, and
  // pointers the caller kept to them become invalid.
  for (size_t i = size_t(kept) + 1; i < set.size(); ++i) delete set[i];
  set.resize(std::min(set.size(), size_t(kept) + 1));
  if (set.size() != size_t(kept) + 1) {
    rst_report(RstCode::no_memory, rst_where<kReport, "make_table_renumber()">);
    return false;
  }
  return true;
}

// Size criteria.

RstRemoveArea* RstRemoveArea::create(RstRead* source, std::vector<RstLabelRect*>* rects, const uint32_t* thresholds,
                                     bool renumber, const RstRectangleRange* range) {
  if (!inputs_fit(source, rects, thresholds != nullptr, rst_where<kReport, "create()">)) return nullptr;
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstRemoveArea>(source, rects, thresholds, renumber, range), guard);
}

RstRemoveArea* RstRemoveArea::create(RstRead* source, std::vector<RstLabelRect*>* rects, bool renumber,
                                     const RstRectangleRange* range) {
  if (!inputs_fit(source, rects, true, rst_where<kReport, "create()">)) return nullptr;
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstRemoveArea>(source, rects, nullptr, renumber, range), guard);
}

// The thresholds are copied, so their array may go after construction. The range is held only as a
// pointer and must live until initiate() has copied it.
RstRemoveArea::RstRemoveArea(RstRead* source, std::vector<RstLabelRect*>* rects, const uint32_t* thresholds,
                             bool renumber, const RstRectangleRange* range)
    : RstRemoveLabel(source, rects, renumber), criteria_(thresholds != nullptr), caller_range_(range) {
  if (thresholds) {
    min_count_ = thresholds[0];
    min_width_ = thresholds[1];
    min_height_ = thresholds[2];
  }
}

bool RstRemoveArea::initiate() {
  if (!RstRemoveLabel::initiate()) return false;
  if (criteria_) {
    std::vector<RstLabelRect*>& set = *rects_;
    uint32_t records = std::min<uint32_t>(records_, uint32_t(set.size()));
    for (uint32_t i = 0; i < records; ++i) {
      RstLabelRect* r = set[i];
      if (!r) continue;
      // Edges are inclusive, hence the + 1: left 10 and right 14 make a width of 5, which passes a
      // minimum of 5 and fails a minimum of 6. Failing one criterion is enough to empty the
      // record.
      if (r->count < min_count_ || r->right - r->left + 1 < min_width_ || r->bottom - r->top + 1 < min_height_)
        empty_record(r);
    }
  }
  // The table must follow the criteria, since it sees a rejected label only through its emptied
  // record.
  if (!make_table()) return false;
  RstRectangleRange* own =
      caller_range_ ? rst_new<RstRectangleRange>(*caller_range_) : rst_new<RstRectangleRange>(width_, height_);
  range_.reset(own);
  // The range constructor reports lack of memory by leaving its arrays empty, so their sizes are
  // compared with the height. A copied caller's range may be shorter; read() passes the rows it
  // lacks unchanged.
  if (!own || (!caller_range_ && (own->first_x.size() != size_t(height_) || own->last_x.size() != size_t(height_)))) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate">);
    return false;
  }
  return true;
}

int RstRemoveArea::read(uint8_t* line) {
  if (row_ >= height_) return 0;
  int n = static_cast<RstRead*>(source())->read(line);
  // A short row ends the reading before row_ advances, so row_ counts only rows delivered in full
  // or skipped.
  if (n != line_size_ || n <= 0) return 0;
  const RstRectangleRange& r = *range_;
  int32_t y = row_++;
  // Rows outside the range, and columns outside its span, pass unchanged.
  if (y < r.first_y || y > r.last_y || size_t(y) >= r.first_x.size() || size_t(y) >= r.last_x.size()) return n;
  int32_t columns = std::min(width_, n / 4);
  // The span is clipped to the columns present in the line. With 100 columns, a span of -5..200
  // becomes 0..99, and a span that ends before it starts relabels nothing.
  int32_t from = std::max(r.first_x[size_t(y)], 0), to = std::min(r.last_x[size_t(y)], columns - 1);
  for (int32_t x = from; x <= to; ++x) {
    uint8_t* p = line + size_t(x) * 4;
    store(p, relabel(load(p)));
  }
  return n;
}

int RstRemoveArea::skip(int n) {
  if (n <= 0) return 0;
  // Capped at the rows left: at row 8 of 10, skip(5) moves by 2.
  n = std::min(n, height_ - row_);
  if (n <= 0) return 0;
  row_ += n;
  return static_cast<RstRead*>(source())->skip(n);
}

// row_ selects the column span for the next line, so it has to return to 0 together with the
// source.
void RstRemoveArea::reset() {
  row_ = 0;
  static_cast<RstRead*>(source())->reset();
}

// Square cores.

RstRemoveThinLine* RstRemoveThinLine::create(RstRead* source, std::vector<RstLabelRect*>* rects, uint32_t size,
                                             bool renumber) {
  if (!inputs_fit(source, rects, size != 0, rst_where<kReport, "create()">)) return nullptr;
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstRemoveThinLine>(source, rects, size, renumber), guard);
}

// Halving makes sizes 6 and 7 equivalent: both give a half of 3. The header is copied now because
// header() must still answer after read() has released the source.
RstRemoveThinLine::RstRemoveThinLine(RstRead* source, std::vector<RstLabelRect*>* rects, uint32_t size, bool renumber)
    : RstRemoveLabel(source, rects, renumber), half_(size >> 1) {
  RstHeader h(source);
  header_ = h;
}

RstRemoveThinLine::~RstRemoveThinLine() {
  rst_free(runs_);
  rst_free(row_start_);
  for (Span* s : spans_) rst_free(s);
  rst_free(check_);
}

// Grows the block by doubling from 1024 runs. On failure the old block and its count stay intact,
// and the destructor frees them.
bool RstRemoveThinLine::keep(uint32_t label, int32_t first, int32_t last) {
  if (run_count_ == run_capacity_) {
    size_t grown = run_capacity_ ? run_capacity_ * 2 : 1024;
    auto* bigger = grown <= SIZE_MAX / sizeof(Run) ? static_cast<Run*>(rst_malloc(grown * sizeof(Run))) : nullptr;
    if (!bigger) return false;
    if (run_count_) std::memcpy(bigger, runs_, run_count_ * sizeof(Run));
    rst_free(runs_);
    runs_ = bigger;
    run_capacity_ = grown;
  }
  runs_[run_count_++] = Run{label, first, last};
  return true;
}

// Relies on the runs of a row being stored left to right without overlap, which makes their last
// columns ascend as the binary search needs. The result is ascending and disjoint too, as the
// intersection in has_core() requires.
size_t RstRemoveThinLine::window_spans(int32_t y, uint32_t label, int64_t lo, int64_t hi, Span* out) const {
  const int64_t h = half_;
  const Run* begin = runs_ + row_start_[y];
  const Run* end = runs_ + row_start_[y + 1];
  // The first run that can reach column lo - h.
  begin = std::lower_bound(begin, end, lo - h, [](const Run& r, int64_t c) { return r.last < c; });
  size_t n = 0;
  for (const Run* r = begin; r != end && r->first <= hi + h; ++r) {
    if (r->label != label) continue;
    // Columns x - h .. x + h - 1 inside first..last.
    int64_t from = std::max<int64_t>(int64_t(r->first) + h, lo), to = std::min<int64_t>(int64_t(r->last) - h + 1, hi);
    if (from <= to) out[n++] = Span{from, to};
  }
  return n;
}

bool RstRemoveThinLine::has_core(uint32_t label, const RstLabelRect& rect) {
  const int64_t h = half_, w = width_;
  // A record reaching beyond the image is searched within it.
  const int64_t l = rect.left, t = rect.top;
  const int64_t r = std::min<int64_t>(rect.right, w - 1), b = std::min<int64_t>(rect.bottom, int64_t(height_) - 1);
  if (!(t + h < b - h && l + h < r - h)) return false;
  if (h == 0) return true;  // a window of no columns
  // A window centred at (x, y) is whole when x lies in the spans of every
  // row y - h .. y + h; the spans are intersected row by row.
  Span *sets = spans_[0], *row = spans_[1], *both = spans_[2];
  for (int64_t y = t + h; y <= b - h;) {
    int64_t j = y - h, empty_row = -1;
    size_t n = window_spans(int32_t(j), label, l + h, r - h, sets);
    if (n == 0) empty_row = j;
    for (++j; n > 0 && j <= y + h; ++j) {
      size_t m = window_spans(int32_t(j), label, l + h, r - h, row), k = 0;
      if (m == 0) {
        empty_row = j;
        n = 0;
        break;
      }
      // Both lists ascend, so one pass suffices: after each comparison the span that ends first is
      // left behind, as it cannot meet a later span of the other list.
      for (size_t a = 0, c = 0; a < n && c < m;) {
        int64_t from = std::max(sets[a].from, row[c].from), to = std::min(sets[a].to, row[c].to);
        if (from <= to) both[k++] = Span{from, to};
        if (sets[a].to < row[c].to) ++a;
        else ++c;
      }
      // Only the local pointers rotate. spans_ keeps its three buffers in place, so the destructor
      // frees each one once.
      std::swap(sets, both);
      n = k;
    }
    if (n > 0) return true;
    // A row without spans ends every window holding it: the next window
    // tried starts below it.
    y = empty_row >= 0 ? empty_row + h + 1 : y + 1;
  }
  return false;
}

bool RstRemoveThinLine::initiate() {
  if (!RstRemoveLabel::initiate()) return false;
  const char* where = rst_where<kReport, "make_check()">;
  // Spans in one set are separated by at least one column, so a row of 5 columns holds at most 3;
  // 5 / 2 + 2 reserves 4.
  const size_t rows = size_t(height_ > 0 ? height_ : 0), spans = size_t(width_ > 0 ? width_ : 0) / 2 + 2;
  row_start_ = static_cast<size_t*>(rst_calloc((rows + 1) * sizeof(size_t)));
  check_ = static_cast<uint8_t*>(rst_calloc(records_));
  bool spans_ok = true;
  for (Span*& s : spans_) spans_ok = (s = static_cast<Span*>(rst_malloc(spans * sizeof(Span)))) && spans_ok;
  if (!row_start_ || !check_ || !spans_ok) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  uint8_t* line = static_cast<uint8_t*>(rst_malloc(size_t(std::max(line_size_, width_ * 4)) + 4));
  if (!line) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  RstRead* input = static_cast<RstRead*>(source());
  // A source line too short for the width, or a short read, makes initiate() fail without a report
  // of its own; only lack of memory is reported here.
  bool whole = line_size_ >= width_ * 4, memory = true;
  for (int32_t y = 0; y < height_ && whole && memory; ++y) {
    whole = input->read(line) == line_size_;
    for (int32_t x = 0; whole && memory && x < width_;) {
      uint32_t label = load(line + 4 * size_t(x));
      int32_t first = x;
      while (++x < width_ && load(line + 4 * size_t(x)) == label) {
      }
      // Background runs are not stored; read() clears the line first, so they need no painting.
      if (label) memory = keep(label, first, x - 1);
    }
    // Entry 0 stays 0 from the zeroed allocation, so row y owns the runs from row_start_[y] up to
    // row_start_[y + 1], and a blank row has two equal entries.
    row_start_[y + 1] = run_count_;
  }
  rst_free(line);
  if (!memory) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  if (!whole) return false;

  std::vector<RstLabelRect*>& set = *rects_;
  uint32_t records = std::min<uint32_t>(records_, uint32_t(set.size()));
  // The search needs the runs of the complete image, because a window spans rows above and below
  // its centre.
  for (uint32_t j = 1; j < records; ++j)
    if (set[j] && set[j]->count != 0 && has_core(j, *set[j])) check_[j] = 1;
  for (uint32_t j = 0; j < records; ++j)
    if (!check_[j]) empty_record(set[j]);
  return make_table();
}

int RstRemoveThinLine::read(uint8_t* line) {
  // The source has been read to its end: it goes at the first read, unless
  // a create still holds it.
  if (!source_released_) {
    source_released_ = true;
    rst_release_read_sources(this);
  }
  if (row_ >= height_) return 0;
  // Clearing first leaves the background, removed labels and bytes past the last column at 0.
  std::memset(line, 0, size_t(line_size_));
  auto* out = reinterpret_cast<uint32_t*>(line);
  for (size_t k = row_start_[row_]; k < row_start_[row_ + 1]; ++k) {
    uint32_t label = relabel(runs_[k].label);
    if (label)
      for (int32_t x = runs_[k].first; x <= runs_[k].last; ++x) std::memcpy(out + x, &label, 4);
  }
  ++row_;
  return line_size_;
}

// Rows are painted from the stored runs, so skipping only moves row_ and never touches the source.
int RstRemoveThinLine::skip(int n) {
  if (n <= 0) return 0;
  n = std::min(n, height_ - row_);
  if (n <= 0) return 0;
  row_ += n;
  return n;
}
