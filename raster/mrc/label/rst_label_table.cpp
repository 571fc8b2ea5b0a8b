// The equivalence table's growth and its final numbering.
#include "raster/mrc/label/rst_label_table.h"

#include <cstring>

#include "raster/core/base/rst_alloc.h"

// Stores the parent links of provisional labels and turns them into consecutive final numbers.
// reset comes first, append adds one label at a time, and finalize comes last, since it overwrites
// the parents.
RstLabelTable::~RstLabelTable() { rst_free(entries_); }

bool RstLabelTable::reset() {
  size_ = 0;
  return append();
}

bool RstLabelTable::append() {
  // Labels are 32-bit; the largest value stays free as a search sentinel.
  if (size_ >= UINT32_MAX) return false;
  if (size_ == capacity_) {
    size_t grown = capacity_ < 1024 ? 1024 : capacity_ * 2;
    if (grown > UINT32_MAX) grown = UINT32_MAX;
    auto* bigger = static_cast<uint32_t*>(rst_malloc(grown * sizeof(uint32_t)));
    if (!bigger) return false;
    if (size_) std::memcpy(bigger, entries_, size_ * sizeof(uint32_t));
    rst_free(entries_);
    entries_ = bigger;
    capacity_ = grown;
  }
  entries_[size_] = static_cast<uint32_t>(size_);
  ++size_;
  return true;
}

uint32_t RstLabelTable::finalize() {
  if (size_ == 0) return 0;
  uint32_t n = static_cast<uint32_t>(size_);
  for (uint32_t i = n - 1; i >= 1; --i) entries_[i] = root(i);
  uint32_t count = 0, last_root = 0;
  // Each entry now holds its root. A root exceeds last_root and takes the next number; any other
  // entry finds its root already numbered: 0,1,1,3,3 becomes 0,1,1,2,2 with count 2.
  for (uint32_t i = 1; i < n; ++i) {
    if (entries_[i] > last_root) {
      last_root = i;
      entries_[i] = ++count;
    } else {
      entries_[i] = entries_[entries_[i]];
    }
  }
  entries_[0] = 0;
  return count;
}
