// AND and OR of run lines, and valued runs cut down to a run-line mask.
#include "raster/geometry/pixel/rst_pixel_rle_binary.h"

#include <cstdint>
#include <cstring>

#include "raster/codecs/rst_rle_line.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/pixel/rst_pixel_binary_operation.h"
#include "raster/geometry/pixel/rst_pixel_pair.h"
#include "raster/geometry/runs/rst_run_blocks.h"
#include "raster/geometry/runs/rst_run_walk.h"

namespace {

// The checks of the bilevel merges, then the node.
template <class Node>
RstRead* create_merge(const std::vector<RstRead*>& inputs, const char* where) {
  RstCreateGuard guard(inputs);
  RstHeader a, b;
  if (!rst_check_pixel_vector(inputs, where, a, b)) return nullptr;
  bool forms = a.width == b.width && a.height == b.height && a.width >= 0 && a.samples_per_pixel == 1 &&
               b.samples_per_pixel == 1 && a.sample_kind == RstSampleKind::unsigned_int &&
               b.sample_kind == RstSampleKind::unsigned_int && a.bits_per_sample == 1 && b.bits_per_sample == 1 &&
               a.data_form == RstDataForm::rle && b.data_form == RstDataForm::rle && a.color_type == b.color_type;
  if (!forms) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  return rst_create_end_node_or_drop(rst_new<Node>(inputs), guard);
}

// The valued runs of a line as sorted runs inside the width: whole triples
// up to the first one starting at -1, clamped, empty ones dropped, a run
// starting inside covered columns trimmed. Runs of other values may touch.
class ValuedRunWalk {
 public:
  ValuedRunWalk(const int32_t* runs, int32_t bytes, int32_t width)
      : runs_(runs), triples_(bytes > 0 ? bytes / 12 : 0), last_column_(width - 1) {}

  bool next(uint32_t& value, int32_t& first, int32_t& last) {
    while (k_ < triples_) {
      const int32_t* t = runs_ + 3 * k_++;
      if (t[1] == -1) {
        triples_ = 0;
        break;
      }
      int32_t a = t[1] < covered_ ? covered_ : t[1];
      int32_t b = t[2] > last_column_ ? last_column_ : t[2];
      if (a > b) continue;
      value = uint32_t(t[0]);
      first = a;
      last = b;
      covered_ = b + 1;
      return true;
    }
    return false;
  }

 private:
  const int32_t* runs_;
  int32_t triples_;
  int32_t last_column_;
  int32_t k_ = 0;
  int32_t covered_ = 0;
};

// The merges of clean lines check each run as they use it (a run starts at
// least two columns past the previous one's end, ends at or after its start
// and inside the width): the merge is bound by the latency of its loads, so
// the checks come almost free, where a pass of their own before the merge
// cost about a quarter of its time. A line found unclean is merged again by
// the walks.

// The pairs of a line up to its final terminator, with the pair after them
// made a sentinel starting past every column (the buffers hold a pair beyond
// their size). The pair before the line is the guard (-2, -2).
int32_t* place_sentinel(int32_t* runs, int32_t bytes) {
  const int32_t pairs = bytes > 0 ? bytes / 8 : 0;
  int32_t n = pairs > 0 && runs[2 * pairs - 2] == -1 ? pairs - 1 : pairs;
  int32_t* end = runs + 2 * n;
  end[0] = end[1] = INT32_MAX;
  return end;
}

// Gives a line back the terminator its sentinel replaced, for the walks.
void restore_terminator(int32_t* runs, int32_t bytes, int32_t* sentinel) {
  if (sentinel < runs + 2 * (bytes / 8)) sentinel[0] = sentinel[1] = -1;
}

// Whether the run at r breaks the order of a clean line (r[-1] is the end of
// the run before it, or the guard).
inline bool unclean_run(const int32_t* r, uint32_t width) {
  return (int64_t(r[0]) < int64_t(r[-1]) + 2) | (r[1] < r[0]) | (uint32_t(r[1]) >= width);
}

}  // namespace

RstPixelBinaryOperationSameSizeRLECommon::RstPixelBinaryOperationSameSizeRLECommon(const std::vector<RstRead*>& inputs)
    : RstCompose(inputs) {
  if (RstRead* a = input(0)) {
    line_size_ = a->line_size();
    width_ = RstHeader(a).width;
  }
}

RstPixelBinaryOperationSameSizeRLECommon::~RstPixelBinaryOperationSameSizeRLECommon() {
  rst_free(a_block_);
  rst_free(b_block_);
}

void RstPixelBinaryOperationSameSizeRLECommon::header(RstHeader& h) { input(0)->header(h); }

bool RstPixelBinaryOperationSameSizeRLECommon::initiate() {
  a_input_ = input(0);
  b_input_ = input(1);
  a_size_ = line_size_ > 0 ? line_size_ : 0;
  b_size_ = b_input_->line_size();
  if (b_size_ < 0) b_size_ = 0;
  // A guard pair before each line and pairs to spare past it, for the
  // clean merges, the seals of the block kernels and the pairs their merges
  // read ahead. The line starts on a 64-byte boundary, so that the blocks
  // the kernels load never straddle a cache line.
  auto runs = [](int size, void*& block) -> int32_t* {
    block = rst_malloc(size_t(size) + 8 + 63 + 8 * (rst_run_block_reach + 2));
    if (!block) return nullptr;
    auto* p = reinterpret_cast<int32_t*>((reinterpret_cast<uintptr_t>(block) + 8 + 63) & ~uintptr_t(63));
    p[-2] = p[-1] = -2;
    return p;
  };
  a_runs_ = runs(a_size_, a_block_);
  b_runs_ = a_runs_ ? runs(b_size_, b_block_) : nullptr;
  if (!b_runs_) {
    rst_report(RstCode::no_memory, rst_where<RstPixelBinaryOperation::kReport, "initiate()">);
    return false;
  }
  return true;
}

bool RstPixelBinaryOperationSameSizeRLECommon::read_both() {
  a_bytes_ = a_input_->read(reinterpret_cast<uint8_t*>(a_runs_));
  if (a_bytes_ <= 0) return false;
  b_bytes_ = b_input_->read(reinterpret_cast<uint8_t*>(b_runs_));
  if (b_bytes_ <= 0) return false;
  // A source that claims more than its line holds is walked to its line.
  if (a_bytes_ > a_size_) a_bytes_ = a_size_;
  if (b_bytes_ > b_size_) b_bytes_ = b_size_;
  return true;
}

int RstPixelBinaryOperationSameSizeRLECommon::skip(int n) {
  if (n <= 0) return 0;
  int a = input(0)->skip(n);
  return input(1)->skip(a);
}

void RstPixelBinaryOperationSameSizeRLECommon::reset() {
  input(0)->reset();
  input(1)->reset();
}

RstPixelBinaryOperationSameSizeRLE1::~RstPixelBinaryOperationSameSizeRLE1() {
  if (work_) rst_free(work_);
}

bool RstPixelBinaryOperationSameSizeRLE1::initiate() {
  if (!RstPixelBinaryOperationSameSizeRLECommon::initiate()) return false;
  if (!rst_run_blocks_available()) return true;
  // The common part or union of lines read unchecked, when the caller's
  // line does not hold all the kernel may write; the union's kernel writes
  // a value more.
  const int32_t a_pairs = a_size_ / 8 + 1, b_pairs = b_size_ / 8 + 1;
  const size_t common = size_t(rst_run_blocks_checked_room(a_pairs, b_pairs)) + 2;
  work_ = static_cast<int32_t*>(rst_malloc(common * 8));
  if (!work_) {
    rst_report(RstCode::no_memory, rst_where<RstPixelBinaryOperation::kReport, "initiate()">);
    return false;
  }
  common_ = work_;
  return true;
}

int RstPixelBinaryOperationSameSizeRLE1::end_runs(uint8_t* line, int32_t n) {
  RstRLELine out(line, 8 * n);
  out.end_line();
  return out.byte_count;
}

int RstPixelBinaryOperationSameSizeRLE1::put_runs(uint8_t* line, const int32_t* runs, int32_t n) const {
  const int32_t room = line_size_ / 8 - 1;
  if (n > room) n = room;
  std::memcpy(line, runs, size_t(n) * 8);
  return end_runs(line, n);
}

int RstPixelBinaryOperationSameSizeRLE1::read(uint8_t* line) {
  if (line_size_ < 8 || !read_both()) return 0;
  return merge_runs(line);
}

RstRead* RstPixelAndSameSizeRLE1::create(const std::vector<RstRead*>& inputs) {
  return create_merge<RstPixelAndSameSizeRLE1>(inputs, rst_where<kReport, "create()">);
}

int RstPixelAndSameSizeRLE1::merge_runs(uint8_t* line) {
  if (work_) {
    int32_t na = rst_run_blocks_count(a_runs_, a_bytes_), nb = rst_run_blocks_count(b_runs_, b_bytes_);
    // A line without runs meets nothing, however the other is made.
    if (na == 0 || nb == 0) return end_runs(line, 0);
    // Both lines are checked whole, a pass each, before a merge without
    // checks; an unclean line, left as it was read, goes to the walks.
    // Straight into the caller's line where it holds all the kernel may
    // write.
    const bool direct = rst_run_blocks_checked_room(na, nb) < line_size_ / 8;
    int32_t* out = direct ? reinterpret_cast<int32_t*>(line) : common_;
    const int32_t n = rst_run_blocks_intersect_clean(a_runs_, na, b_runs_, nb, width_, out);
    if (n >= 0) return direct ? end_runs(line, n) : put_runs(line, common_, n);
  }
  if (!work_) {
    // The common part of the current runs, written always and kept when not
    // empty; the run ending first moves on (B's on a tie, whose successor
    // then starts past A's end). Only runs used are checked: the rest of a
    // line cannot change the result.
    int32_t* a_end = place_sentinel(a_runs_, a_bytes_);
    int32_t* b_end = place_sentinel(b_runs_, b_bytes_);
    const int32_t *a = a_runs_, *b = b_runs_;
    int32_t* out = reinterpret_cast<int32_t*>(line);
    const int32_t room = line_size_ / 8 - 1;
    const uint32_t width = uint32_t(width_);
    int32_t written = 0;
    bool unclean = false;
    while (a[0] != INT32_MAX && b[0] != INT32_MAX && written < room) {
      unclean |= unclean_run(a, width) | unclean_run(b, width);
      int32_t start = a[0] > b[0] ? a[0] : b[0], end = a[1] < b[1] ? a[1] : b[1];
      out[2 * written] = start;
      out[2 * written + 1] = end;
      written += start <= end;
      if (a[1] < b[1]) a += 2;
      else b += 2;
    }
    // A run starting at the sentinel's value before the sentinel ends the
    // merge early: unclean.
    unclean |= (a[0] == INT32_MAX && a != a_end) | (b[0] == INT32_MAX && b != b_end);
    if (!unclean) return end_runs(line, written);
    restore_terminator(a_runs_, a_bytes_, a_end);
    restore_terminator(b_runs_, b_bytes_, b_end);
  }
  RstRunWalk wa(a_runs_, a_bytes_, width_), wb(b_runs_, b_bytes_, width_);
  RstRLELine out(line, 0);
  int32_t room = line_size_ / 8 - 1, written = 0;
  int32_t af = 0, al = 0, bf = 0, bl = 0;
  bool ha = wa.next(af, al), hb = wb.next(bf, bl);
  while (ha && hb) {
    // The common part of the two current runs; the one ending first moves on.
    int32_t start = af > bf ? af : bf, end = al < bl ? al : bl;
    bool advance_a = al <= bl, advance_b = bl <= al;
    if (advance_a) ha = wa.next(af, al);
    if (advance_b) hb = wb.next(bf, bl);
    if (start > end) continue;
    if (written == room) break;
    out.append(start, end);
    ++written;
  }
  out.end_line();
  return out.byte_count;
}

RstRead* RstPixelOrSameSizeRLE1::create(const std::vector<RstRead*>& inputs) {
  return create_merge<RstPixelOrSameSizeRLE1>(inputs, rst_where<kReport, "create()">);
}

int RstPixelOrSameSizeRLE1::merge_runs(uint8_t* line) {
  if (work_) {
    const int32_t na = rst_run_blocks_count(a_runs_, a_bytes_), nb = rst_run_blocks_count(b_runs_, b_bytes_);
    // The union, read from the edges around the common gaps (a line without
    // runs leaves the other as it is), of lines checked whole first; an
    // unclean line, left as it was read, goes to the walks. The kernel seals
    // the lines its own way; the lines' guards are lent to it and given
    // back. Straight into the caller's line where it holds all the kernel
    // may write.
    const bool direct = rst_run_blocks_checked_room(na, nb) < line_size_ / 8;
    int32_t* out = direct ? reinterpret_cast<int32_t*>(line) : common_;
    const int32_t n = rst_run_blocks_union_checked(a_runs_, na, b_runs_, nb, width_, out);
    a_runs_[-1] = b_runs_[-1] = -2;
    if (n >= 0) return direct ? end_runs(line, n) : put_runs(line, common_, n);
  }
  if (!work_) {
    // The run starting first (A's on a tie) joins the current output run
    // when it overlaps or touches it, else opens the next; each run taken is
    // checked. The sentinels start past every column.
    int32_t* a_end = place_sentinel(a_runs_, a_bytes_);
    int32_t* b_end = place_sentinel(b_runs_, b_bytes_);
    const int32_t *a = a_runs_, *b = b_runs_;
    int32_t* out = reinterpret_cast<int32_t*>(line);
    const int32_t room = line_size_ / 8 - 1;
    const uint32_t width = uint32_t(width_);
    int32_t written = 0, first, last;
    bool unclean = false;
    auto take = [&] {
      bool from_a = a[0] <= b[0];
      const int32_t* r = from_a ? a : b;
      first = r[0];
      last = r[1];
      unclean |= unclean_run(r, width) & (first != INT32_MAX);
      a += from_a ? 2 : 0;
      b += from_a ? 0 : 2;
    };
    take();
    for (int32_t start = first, end = last; start != INT32_MAX;) {
      take();
      // A sentinel never joins, even a run of an unclean line ending at the
      // last int: no pointer goes past its sentinel.
      if (int64_t(first) <= int64_t(end) + 1 && first != INT32_MAX) {
        end = last > end ? last : end;
        continue;
      }
      if (written == room) break;
      out[2 * written] = start;
      out[2 * written + 1] = end;
      ++written;
      start = first, end = last;
    }
    // A clean merge ends taking A's sentinel with B at its own; a full
    // output line or a run starting at the sentinel's value ends it early,
    // and the walks decide.
    unclean |= a != a_end + 2 || b != b_end;
    if (!unclean) return end_runs(line, written);
    restore_terminator(a_runs_, a_bytes_, a_end);
    restore_terminator(b_runs_, b_bytes_, b_end);
  }
  RstRunWalk wa(a_runs_, a_bytes_, width_), wb(b_runs_, b_bytes_, width_);
  RstRLELine out(line, 0);
  int32_t room = line_size_ / 8 - 1, written = 0;
  int32_t af = 0, al = 0, bf = 0, bl = 0;
  bool ha = wa.next(af, al), hb = wb.next(bf, bl);
  while ((ha || hb) && written < room) {
    // The run starting first (A's on a tie) opens an output run ...
    int32_t start, end;
    if (ha && (!hb || af <= bf)) {
      start = af, end = al;
      ha = wa.next(af, al);
    } else {
      start = bf, end = bl;
      hb = wb.next(bf, bl);
    }
    // ... which takes every run of either list that overlaps or touches it.
    for (bool more = true; more;) {
      more = false;
      for (; ha && af <= end + 1; ha = wa.next(af, al), more = true)
        if (al > end) end = al;
      for (; hb && bf <= end + 1; hb = wb.next(bf, bl), more = true)
        if (bl > end) end = bl;
    }
    out.append(start, end);
    ++written;
  }
  out.end_line();
  return out.byte_count;
}

RstRead* RstPixelAndSameSizeRLEN32_RLE1::create(const std::vector<RstRead*>& inputs) {
  const char* where = rst_where<kReport, "create()">;
  RstCreateGuard guard(inputs);
  RstHeader a, b;
  if (!rst_check_pixel_vector(inputs, where, a, b)) return nullptr;
  bool forms = a.width == b.width && a.height == b.height && a.width >= 0 && a.samples_per_pixel == 1 &&
               b.samples_per_pixel == 1 && a.sample_kind == RstSampleKind::unsigned_int &&
               b.sample_kind == RstSampleKind::unsigned_int && a.bits_per_sample == 32 &&
               a.data_form == RstDataForm::rle_n && b.bits_per_sample == 1 && b.data_form == RstDataForm::rle;
  if (!forms) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  return rst_create_end_node_or_drop(rst_new<RstPixelAndSameSizeRLEN32_RLE1>(inputs), guard);
}

int RstPixelAndSameSizeRLEN32_RLE1::read(uint8_t* line) {
  if (line_size_ < 12 || !read_both()) return 0;
  ValuedRunWalk wa(a_runs_, a_bytes_, width_);
  RstRunWalk wb(b_runs_, b_bytes_, width_);
  RstRLELineN<uint32_t> out(line, line_size_);
  uint32_t value = 0;
  int32_t af = 0, al = 0, bf = 0, bl = 0;
  bool ha = wa.next(value, af, al), hb = wb.next(bf, bl);
  while (ha && hb) {
    int32_t start = af > bf ? af : bf, end = al < bl ? al : bl;
    uint32_t label = value;
    bool advance_a = al <= bl, advance_b = bl <= al;
    if (advance_a) ha = wa.next(value, af, al);
    if (advance_b) hb = wb.next(bf, bl);
    if (start <= end && !out.append(label, start, end)) break;
  }
  return out.end_line();
}
