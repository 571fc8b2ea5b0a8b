// The run pass of labelling.
#include "raster/mrc/label/rst_run_labeler.h"

#include <cstdint>
#include <cstring>

#include "raster/core/base/rst_alloc.h"

// Turns rows of pixel runs into provisionally labelled runs and stores them for a whole image.
// RstRunLabeler cleans a row, walks it against the row above and records in the shared table which
// labels belong together. RstLabeledRows copies the labeler's current row, so keep() has to be
// called before the next label_row() replaces it. Both classes need a successful prepare() before
// rows arrive. Labels kept for earlier rows are not rewritten when sets merge; the table holds
// that link.
RstRunLabeler::~RstRunLabeler() {
  rst_free(previous_);
  rst_free(current_);
  rst_free(list_);
}

RstLabeledRows::~RstLabeledRows() {
  rst_free(runs_);
  rst_free(start_);
}

// The zeroed index makes every row empty until it is kept. An existing run block is retained and
// refilled from its start.
bool RstLabeledRows::prepare(int32_t height) {
  size_t h = height < 0 ? 0 : size_t(height);
  rst_free(start_);
  start_ = static_cast<size_t*>(rst_calloc((h + 1) * sizeof(size_t)));
  count_ = 0;
  return start_ != nullptr;
}

bool RstLabeledRows::keep(int32_t y, const RstRunLabeler& labeler) {
  size_t n = size_t(labeler.run_count());
  if (capacity_ - count_ < n) {
    size_t grown = capacity_ ? capacity_ * 2 : 1024;
    // Doubling may not be enough for one long row, so the need sets the minimum: 1000 runs held of
    // 1024 and 2000 arriving need 3000, more than 2048.
    if (grown < count_ + n) grown = count_ + n;
    auto* bigger = grown <= SIZE_MAX / sizeof(RstLabeledRun)
                       ? static_cast<RstLabeledRun*>(rst_malloc(grown * sizeof(RstLabeledRun)))
                       : nullptr;
    if (!bigger) return false;
    if (count_) std::memcpy(bigger, runs_, count_ * sizeof(RstLabeledRun));
    rst_free(runs_);
    runs_ = bigger;
    capacity_ = grown;
  }
  if (n) std::memcpy(runs_ + count_, labeler.runs(), n * sizeof(RstLabeledRun));
  count_ += n;
  // Closes row y and opens row y + 1 at the same index, which is why rows must come in order
  // without gaps.
  start_[y + 1] = count_;
  return true;
}

bool RstRunLabeler::prepare(int32_t width) {
  width_ = width < 0 ? 0 : width;
  // Maximal runs of a row are separated by a clear pixel.
  size_t runs = static_cast<size_t>(width_ / 2) + 1;
  previous_ = static_cast<RstLabeledRun*>(rst_malloc(runs * sizeof(RstLabeledRun)));
  current_ = static_cast<RstLabeledRun*>(rst_malloc(runs * sizeof(RstLabeledRun)));
  list_capacity_ = static_cast<size_t>(width_ + 1) / 2 + 1;
  list_ = static_cast<uint32_t*>(rst_malloc(list_capacity_ * sizeof(uint32_t)));
  previous_count_ = 0;
  current_count_ = 0;
  return previous_ && current_ && list_;
}

bool RstRunLabeler::collect(uint32_t entry) {
  if (list_size_ == list_capacity_) {
    size_t grown = list_capacity_ * 2;
    auto* bigger = static_cast<uint32_t*>(rst_malloc(grown * sizeof(uint32_t)));
    if (!bigger) return false;
    std::memcpy(bigger, list_, list_size_ * sizeof(uint32_t));
    rst_free(list_);
    list_ = bigger;
    list_capacity_ = grown;
  }
  list_[list_size_++] = entry;
  return true;
}

bool RstRunLabeler::label_row(const int32_t* pairs, int32_t byte_count) {
  // This row becomes the previous one; the new row is written over the old
  // previous row.
  RstLabeledRun* swap = previous_;
  previous_ = current_;
  previous_count_ = current_count_;
  current_ = swap;
  current_count_ = 0;

  // Clean the runs first: inside the width, ascending, maximal.
  int32_t pair_count = byte_count > 0 ? byte_count / 8 : 0;
  for (int32_t k = 0; k < pair_count; ++k) {
    int32_t f = pairs[2 * k], l = pairs[2 * k + 1];
    // Tested before clipping, since a first column of -1 is the terminator; clipped to 0 it would
    // pass for a run.
    if (f == -1) break;
    if (f < 0) f = 0;
    if (l > width_ - 1) l = width_ - 1;
    if (f > l) continue;
    if (current_count_ > 0) {
      RstLabeledRun& before = current_[current_count_ - 1];
      if (l <= before.last) continue;
      // Touching runs join as well: 3..6 followed by 7..9 becomes 3..9. This keeps the clear pixel
      // between runs on which the buffer size depends.
      if (f <= before.last + 1) {
        before.last = l;
        continue;
      }
    }
    current_[current_count_++] = {f, l, 0};
  }

  size_t p = 0;  // where the walk over the row above stopped
  for (int32_t k = 0; k < current_count_; ++k) {
    int32_t f = current_[k].first, l = current_[k].last;
    // Starts as the next unused label, above the existing ones, so the first root found below
    // replaces it and the smallest root wins.
    uint32_t v = table_.size();
    list_size_ = 0;
    while (p < static_cast<size_t>(previous_count_)) {
      const RstLabeledRun& above = previous_[p];
      if (above.first > l + 1) break;
      // The + 1 admits diagonal contact: a run above ending at column 4 touches one starting at 5,
      // but not one starting at 6.
      if (above.last + 1 >= f) {
        // Collect the parents along the chain up to its root.
        uint32_t u = above.label;
        for (;;) {
          bool seen = false;
          for (size_t i = 0; i < list_size_ && !seen; ++i) seen = list_[i] == u;
          // The parent is collected rather than u itself. With 5 pointing to root 3, entry 3 is
          // redirected to the merged label and 5 still reaches it through 3.
          if (!seen && !collect(table_[u])) return false;
          if (table_[u] == u) break;
          u = table_[u];
        }
        if (u < v) v = u;
        // p stays on this run above: 0..9 can touch both 1..2 and 5..6 below it.
        if (l < above.last) break;  // it may touch the next run of this row
      }
      ++p;
    }
    if (list_size_ == 0) {
      if (!table_.append()) return false;
    } else {
      for (size_t i = 0; i < list_size_; ++i) table_[list_[i]] = v;
    }
    current_[k].label = v;
  }
  return true;
}
