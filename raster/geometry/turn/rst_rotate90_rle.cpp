// Rotation of run lines by multiples of 90 degrees.
#include "raster/geometry/turn/rst_rotate90_rle.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "raster/codecs/rst_rle_line.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_image_size.h"
#include "raster/geometry/turn/rst_rotate90.h"
#include "raster/geometry/base/rst_whole_source_node.h"
#include "raster/geometry/runs/rst_run_line_source.h"

// Collects, for every output line, the first and last columns of its runs, then hands out the
// finished lists line by line. initiate() picks the builder for the angle, and the builder lets
// walk_source() read the source top to bottom and pass on its runs in order. The quarter turns
// grow one open run per source column, the half turn stores runs in the mirrored line, and turn()
// mirrors the lists where the angle needs it. Output sizes and lists are set by initiate(), so it
// must succeed before header(), line_size() or read() are of use.
EdgeVector::~EdgeVector() { rst_free(items); }

bool EdgeVector::push(int32_t first, int32_t end) {
  if (count + 2 > capacity) {
    // Geometric growth, at least 128 ints: a dithered page with a run in
    // every other pixel does not copy its lists over and over.
    uint64_t grown = uint64_t(capacity) + std::max<uint64_t>(128, capacity);
    // The sum is 64 bits wide so that growth past UINT32_MAX ends as a failure and does not wrap
    // to a small block. Capacity goes 0, 128, 256, 512.
    int32_t* bigger =
        grown <= UINT32_MAX ? static_cast<int32_t*>(rst_malloc(size_t(grown) * sizeof(int32_t))) : nullptr;
    if (!bigger) {
      rst_report(RstCode::no_memory, rst_where<kReport, "push()">);
      return false;
    }
    if (count) std::memcpy(bigger, items, size_t(count) * sizeof(int32_t));
    rst_free(items);
    items = bigger;
    capacity = uint32_t(grown);
  }
  items[count] = first;
  items[count + 1] = end;
  count += 2;
  return true;
}

// Works from both ends inward, swapping and mirroring two runs per step. With b = 9, (0, 2) and
// (5, 6) become (3, 4) and (7, 9), so the list stays ascending. A middle run meets itself (i == j)
// and gets the same pair written twice.
void EdgeVector::turn(int32_t b) {
  uint32_t n = count / 2;
  for (uint32_t i = 0, j = n - 1; n > 0 && i <= j; ++i, --j) {
    int32_t s1 = items[2 * i], e1 = items[2 * i + 1];
    int32_t s2 = items[2 * j], e2 = items[2 * j + 1];
    items[2 * i] = b - e2;
    items[2 * i + 1] = b - s2;
    items[2 * j] = b - e1;
    items[2 * j + 1] = b - s1;
    // j is unsigned: for a single run, --j would wrap to the maximum and the loop would go on past
    // the list.
    if (j == 0) break;
  }
}

RstEdgeList::RstEdgeList(uint32_t count) {
  if (count == 0) return;
  if (!RstAllocFault::next_fails(size_t(count) * sizeof(EdgeVector))) vectors_ = new (std::nothrow) EdgeVector[count];
  if (!vectors_) {
    failed_ = true;
    rst_report(RstCode::no_memory, rst_where_made<RstEdgeList::kReport>);
    return;
  }
  count_ = count;
}

RstEdgeList::~RstEdgeList() { delete[] vectors_; }

RstRead* RstRotate90RLE::create(RstRead* source, int angle) {
  const char* where = rst_where<kReport, "create()">;
  int32_t a = rst_normalize_angle(angle);
  if (a == 0) return source;
  if (!source || a % 90 != 0) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  if (!rst_check_run_line_source(source, where)) return nullptr;
  if (RstHeader(source).height < 0) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  return rst_create_whole_source_node<RstRotate90RLE>(source, a);
}

RstRotate90RLE::RstRotate90RLE(RstRead* source, int32_t angle) : RstProcess(source), header_(source), angle_(angle) {}

RstRotate90RLE::~RstRotate90RLE() { delete edges_; }

void RstRotate90RLE::header(RstHeader& h) {
  h = header_;
  h.width = out_width_;
  h.height = out_height_;
}

int RstRotate90RLE::line_size() { return rst_rle_line_bound(out_width_); }

bool RstRotate90RLE::initiate() {
  const int32_t W = header_.width, H = header_.height;
  out_width_ = angle_ == 180 ? W : H;
  out_height_ = angle_ == 180 ? H : W;
  const char* where = rst_where<kReport, "initiate()">;
  // One edge list per output line is held: the sides and the lists' block
  // within the context's limits, named when they are not.
  if (!rst_node_sizes_allowed(W, H, out_width_, out_height_, where) ||
      !rst_block_allowed(size_t(std::max(out_height_, 0)) * sizeof(EdgeVector), where)) {
    next_line_ = out_height_;
    return false;
  }
  edges_ = rst_new<RstEdgeList>(uint32_t(out_height_));
  if (!edges_) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  // ok() is asked first because a list whose array could not be had has null data, which the
  // builders index unchecked.
  bool done = edges_->ok() && (angle_ == 90 ? rotate90() : angle_ == 180 ? rotate180() : rotate270());
  if (!done) {
    next_line_ = out_height_;
    return false;
  }
  return true;
}

template <class Take>
bool RstRotate90RLE::walk_source(const char* where, Take take) {
  int32_t size = std::max(source()->line_size(), 8);
  RstOwner<int32_t> line(static_cast<int32_t*>(rst_malloc(size_t(size))));
  if (!line) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  const int32_t last_x = header_.width - 1;
  for (int32_t r = 0; r < header_.height; ++r) {
    int n = source()->read(reinterpret_cast<uint8_t*>(line.get()));
    if (n <= 0) return false;
    // Only whole pairs, up to the ending pair; each run clamped to the
    // width, and merged into the previous one when it starts inside it or
    // right after it.
    const int32_t pairs = std::min(n, size) / 8;
    const int32_t* p = line.get();
    int32_t next = 0;  // first column not covered yet
    for (int32_t k = 0; k < pairs; ++k, p += 2) {
      int32_t first = p[0], last = p[1];
      if (first == -1) break;
      // With width 10, the runs (2, 4), (3, 6), (7, 12) are passed on as (2, 4), (5, 6), (7, 9),
      // the last two flagged as touching. A run that is already covered, reversed or beyond the
      // width ends up with first > last and is dropped, leaving next as it was.
      if (first < next) first = next;
      if (last > last_x) last = last_x;
      if (first > last) continue;
      if (!take(r, first, last, first == next && next > 0)) return false;
      next = last + 1;
    }
  }
  return true;
}

// Column x becomes output line x. Rows arrive ascending, but source row 0 lands in the last output
// column, so the lists are mirrored at the end: with height 3, a column set in rows 0 and 1 gives
// (0, 1), then (1, 2).
bool RstRotate90RLE::rotate90() {
  EdgeVector* v = edges_->data();
  bool ok = walk_source(rst_where<kReport, "rotate90()">, [v](int32_t r, int32_t first, int32_t last, bool) {
    for (int32_t x = first; x <= last; ++x)
      if (!v[x].extend(r)) return false;
    return true;
  });
  if (!ok) return false;
  for (int32_t y = 0; y < out_height_; ++y) {
    // The last run of a column is still open here and must be pushed before turn(), which sees
    // only stored pairs.
    if (!v[y].close()) return false;
    v[y].turn(out_width_ - 1);
  }
  return true;
}

// Row r keeps its position r in the output line, so the lists are already ascending and need no
// turn().
bool RstRotate90RLE::rotate270() {
  EdgeVector* v = edges_->data();
  const int32_t last_x = out_height_ - 1;
  bool ok = walk_source(rst_where<kReport, "rotate270()">, [v, last_x](int32_t r, int32_t first, int32_t last, bool) {
    for (int32_t x = first; x <= last; ++x)
      if (!v[last_x - x].extend(r)) return false;
    return true;
  });
  if (!ok) return false;
  for (int32_t y = 0; y < out_height_; ++y)
    if (!v[y].close()) return false;
  return true;
}

bool RstRotate90RLE::rotate180() {
  EdgeVector* v = edges_->data();
  const int32_t H = out_height_;
  bool ok =
      walk_source(rst_where<kReport, "rotate180()">, [v, H](int32_t r, int32_t first, int32_t last, bool touches) {
        EdgeVector& e = v[H - 1 - r];
        if (touches) {
          // The flag is set only after an earlier run of this line was taken, so a stored pair is
          // there to lengthen.
          e.items[e.count - 1] = last;
          return true;
        }
        return e.push(first, last);
      });
  if (!ok) return false;
  for (int32_t y = 0; y < H; ++y) v[y].turn(out_width_ - 1);
  return true;
}

// Returns bytes: two runs are 4 ints plus the ending pair, 24 bytes, and a blank line is the
// ending pair alone, 8 bytes.
int RstRotate90RLE::read(uint8_t* line) {
  if (next_line_ >= out_height_) return 0;
  const EdgeVector& v = (*edges_)[uint32_t(next_line_++)];
  const int32_t end[2] = {-1, -1};
  if (v.count) std::memcpy(line, v.items, size_t(v.count) * sizeof(int32_t));
  std::memcpy(line + size_t(v.count) * sizeof(int32_t), end, sizeof(end));
  return int(v.count + 2) * 4;
}

int RstRotate90RLE::skip(int n) {
  if (n <= 0) return 0;
  int32_t left = out_height_ > next_line_ ? out_height_ - next_line_ : 0;
  if (n > left) n = left;
  next_line_ += n;
  return n;
}
