// Height scaling of run lines.
#include "raster/geometry/scale/rst_scale_height_rle.h"

#include <cstring>
#include <utility>

#include "raster/codecs/rst_rle_line.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_no_memory.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/runs/rst_rle_line_merge.h"
#include "raster/geometry/runs/rst_run_blocks.h"
#include "raster/geometry/scale/rst_scale_check.h"
#include "raster/geometry/runs/rst_run_walk.h"

RstRead* RstScaleHeightRLE::create(RstRead* source, int32_t height, Mode mode, const char* where) {
  RstScaleVerdict verdict = rst_scale_check(source, height, RstScaleAxis::height, where, rst_scale_bilevel_runs);
  if (verdict != RstScaleVerdict::build) return verdict == RstScaleVerdict::same ? source : nullptr;
  RstCreateGuard guard(source);
  RstRead* node = nullptr;
  switch (mode) {
    case Mode::or_: node = rst_create_end_node_or_drop(rst_new<RstScaleHeightRLEOR>(source, height), guard); break;
    case Mode::and_: node = rst_create_end_node_or_drop(rst_new<RstScaleHeightRLEAND>(source, height), guard); break;
    case Mode::nn: node = rst_create_end_node_or_drop(rst_new<RstScaleHeightRLENN>(source, height), guard); break;
  }
  return node;
}

RstScaleHeightRLE::RstScaleHeightRLE(RstRead* source, int32_t height) : RstProcess(source), height_(uint32_t(height)) {
  RstHeader h(source);
  width_ = h.width;
  step_ = height > 0 ? int32_t((uint64_t(uint32_t(h.height)) << 12) / uint32_t(height)) : 0;
  int32_t size = source->line_size(), bound = rst_rle_line_bound(h.width);
  line_size_ = size > bound ? size : bound;
}

RstScaleHeightRLE::~RstScaleHeightRLE() {
  rst_free(held_);
  rst_free(accumulator_);
  rst_free(blocks_);
}

void RstScaleHeightRLE::header(RstHeader& h) {
  RstProcess::header(h);
  h.height = int32_t(height_);
}

void RstScaleHeightRLE::reset() {
  source()->reset();
  consumed_ = 0;
  produced_ = 0;
  start();
}

int32_t RstScaleHeightRLE::read_source(uint8_t* line) {
  int n = source()->read(line);
  if (n <= 0) return 0;
  ++consumed_;
  auto* runs = reinterpret_cast<int32_t*>(line);
  if (blocks_ && n <= line_size_) {
    // Where the block kernels run, a clean line is only given its
    // terminator.
    const int32_t count = rst_run_blocks_count(runs, n);
    if (count < line_size_ / 8 && rst_run_blocks_clean_unsealed(runs, count, width_)) {
      runs[2 * count] = runs[2 * count + 1] = -1;
      return 8 * count + 8;
    }
  }
  return rst_clean_run_line(runs, n, line_size_, width_);
}

void RstScaleHeightRLE::catch_up(uint32_t to) {
  if (to > consumed_) consumed_ += uint32_t(source()->skip(int(to - consumed_)));
}

// --- OR and AND ---

RstRead* RstScaleHeightRLEOR::create(RstRead* source, int32_t height) {
  return RstScaleHeightRLE::create(source, height, Mode::or_, rst_where<kReport, "create()">);
}

RstRead* RstScaleHeightRLEAND::create(RstRead* source, int32_t height) {
  return RstScaleHeightRLE::create(source, height, Mode::and_, rst_where<kReport, "create()">);
}

RstScaleHeightRLEOR::RstScaleHeightRLEOR(RstRead* source, int32_t height) : RstScaleHeightRLE(source, height) {
  allocate_combined();
  start_combined();
}

RstScaleHeightRLEAND::RstScaleHeightRLEAND(RstRead* source, int32_t height) : RstScaleHeightRLE(source, height) {
  allocate_combined();
  start_combined();
}

bool RstScaleHeightRLEOR::initiate() {
  if (has_combined()) return true;
  rst_report_no_memory(rst_where_made<kReport>);
  return false;
}

bool RstScaleHeightRLEAND::initiate() {
  if (has_combined()) return true;
  rst_report_no_memory(rst_where_made<kReport>);
  return false;
}

void RstScaleHeightRLE::allocate_combined() {
  reducing_ = step_ > 4096;
  // Failures are reported by initiate, once the node is whole and can be
  // ended by its create.
  held_ = static_cast<int32_t*>(rst_malloc(size_t(line_size_)));
  if (reducing_) accumulator_ = static_cast<int32_t*>(rst_malloc(size_t(line_size_)));
  want_blocks_ = reducing_ && rst_run_blocks_available();
  if (!want_blocks_) return;
  // Four lines, each after a guard pair with the slack the kernels read and
  // write and the pairs their merges read ahead, each holding the union of
  // two lines and a run more. The output line so far and the result trade
  // places.
  const size_t pairs = size_t(line_size_ / 8) + 1, pad = size_t(rst_run_block_reach) + 4;
  const size_t line = 2 * (2 * pairs + 2 + pad) + 2;
  blocks_ = static_cast<int32_t*>(rst_malloc(4 * line * 4));
  if (!blocks_) return;
  block_a_ = blocks_ + 2;
  block_b_ = block_a_ + line;
  block_gaps_ = block_b_ + line;
  block_union_ = block_gaps_ + line;
}

int32_t RstScaleHeightRLE::combine_blocks(int32_t na, bool union_of_lines, uint8_t* line, bool& in_line) {
  // Source lines come clean (sorted, apart, inside the width) and end with
  // their terminator, so the kernels take them as they are.
  in_line = false;
  if (na == 0 && !union_of_lines) {
    // Nothing is left to meet the lines still to come: they are read, not
    // cleaned.
    if (source()->read(reinterpret_cast<uint8_t*>(block_b_)) <= 0) return -1;
    ++consumed_;
    return 0;
  }
  const int32_t held = read_source(reinterpret_cast<uint8_t*>(block_b_));
  if (!held) return -1;
  const int32_t nb = held / 8 - 1;
  // The last result goes straight into the caller's line where it holds the
  // result, the run more the union may write and the slack.
  in_line = line && na + nb + rst_run_block_slack + 3 < line_size_ / 8;
  int32_t* out = in_line ? reinterpret_cast<int32_t*>(line) : block_union_;
  int32_t n = 0;
  if (union_of_lines) {
    n = rst_run_blocks_union(block_a_, na, block_b_, nb, width_, out);
  } else {
    rst_run_blocks_seal(block_a_, na);
    rst_run_blocks_seal(block_b_, nb);
    n = rst_run_blocks_intersect(block_a_, na, block_b_, nb, out);
  }
  if (!in_line) std::swap(block_a_, block_union_);
  return n;
}

int32_t RstScaleHeightRLE::unite_in_pairs(int32_t na, uint32_t end, uint8_t* line, bool& in_line) {
  // The lines are united two at a time and each pair's union with those so
  // far, so each line is read by one kernel and the unions stay short; a
  // line left over is united by the caller. The union so far is kept in
  // block_gaps_.
  auto read_into = [&](int32_t* runs) {
    const int32_t bytes = read_source(reinterpret_cast<uint8_t*>(runs));
    return bytes ? bytes / 8 - 1 : -1;
  };
  in_line = false;
  const int32_t nb = read_into(block_b_);
  if (nb < 0) return -1;
  int32_t n = rst_run_blocks_union(block_a_, na, block_b_, nb, width_, block_gaps_);
  while (end - consumed_ >= 2) {
    const int32_t nx = read_into(block_a_);
    const int32_t ny = nx < 0 ? -1 : read_into(block_b_);
    if (ny < 0) return -1;
    const int32_t more = rst_run_blocks_union(block_a_, nx, block_b_, ny, width_, block_union_);
    // The last union of the output line goes straight into the caller's
    // line where it holds the union and the slack.
    in_line = consumed_ == end && n + more + rst_run_block_slack + 3 < line_size_ / 8;
    n = rst_run_blocks_union(block_gaps_, n, block_union_, more, width_,
                             in_line ? reinterpret_cast<int32_t*>(line) : block_a_);
    if (!in_line) std::swap(block_gaps_, block_a_);
  }
  if (!in_line) std::swap(block_gaps_, block_a_);
  return n;
}

int RstScaleHeightRLE::read_combined(uint8_t* line, bool union_of_lines) {
  if (!count_line()) return 0;
  int32_t bytes = 0;
  if (!reducing_) {
    // The nearest line; a line shown again is copied from the held line.
    uint32_t want = uint32_t(position_) >> 12;
    if (want < consumed_) {
      std::memcpy(line, held_, size_t(held_bytes_));
      bytes = held_bytes_;
    } else {
      catch_up(want);
      bytes = read_source(line);
      if (!bytes) return 0;
      if ((uint32_t(position_ + step_) >> 12) < consumed_) {
        std::memcpy(held_, line, size_t(bytes));
        held_bytes_ = bytes;
      }
    }
  } else {
    // Source lines R(p) to R(p + step) - 1, R rounding to the nearest line.
    uint32_t first = uint32_t(position_ + 2048) >> 12, end = uint32_t(position_ + step_ + 2048) >> 12;
    const int32_t room = line_size_ / 8 - 1;
    if (blocks_) {
      // The lines are combined in the kernels' own lines and copied out once.
      while (consumed_ <= first) {
        bytes = read_source(reinterpret_cast<uint8_t*>(block_a_));
        if (!bytes) return 0;
      }
      int32_t n = bytes / 8 - 1;
      bool in_line = false;
      if (union_of_lines && end - consumed_ >= 3) {
        n = unite_in_pairs(n, end, line, in_line);
        if (n < 0) return 0;
      }
      while (consumed_ < end) {
        n = combine_blocks(n, union_of_lines, consumed_ + 1 == end ? line : nullptr, in_line);
        if (n < 0) return 0;
      }
      if (n > room) n = room;
      if (!in_line) std::memcpy(line, block_a_, size_t(n) * 8);
      RstRLELine out(line, 8 * n);
      out.end_line();
      position_ += step_;
      return out.byte_count;
    }
    while (consumed_ <= first) {
      bytes = read_source(line);
      if (!bytes) return 0;
    }
    while (consumed_ < end) {
      int32_t held = read_source(reinterpret_cast<uint8_t*>(held_));
      if (!held) return 0;
      RstRLELine caller(line, bytes), acc(accumulator_, 0), next(held_, held);
      acc.assign(caller);
      if (union_of_lines) rst_rle_union(acc, next, caller, room);
      else rst_rle_intersection(acc, next, caller, room);
      bytes = caller.byte_count;
    }
  }
  position_ += step_;
  return bytes;
}

// --- nearest line ---

RstRead* RstScaleHeightRLENN::create(RstRead* source, int32_t height) {
  return RstScaleHeightRLE::create(source, height, Mode::nn, rst_where<kReport, "create()">);
}

RstScaleHeightRLENN::RstScaleHeightRLENN(RstRead* source, int32_t height) : RstScaleHeightRLE(source, height) {
  if (step_ < 4096) saved_ = static_cast<uint8_t*>(rst_malloc(size_t(line_size_)));
  RstScaleHeightRLENN::start();
}

RstScaleHeightRLENN::~RstScaleHeightRLENN() { rst_free(saved_); }

bool RstScaleHeightRLENN::initiate() {
  if (saved_ || step_ >= 4096) return true;
  rst_report_no_memory(rst_where_made<kReport>);
  return false;
}

void RstScaleHeightRLENN::start() { position_ = step_ / 2; }

int RstScaleHeightRLENN::read(uint8_t* line) {
  if (!count_line()) return 0;
  uint32_t want = uint32_t(position_) >> 12;
  int32_t bytes;
  if (saved_ && want < consumed_) {
    std::memcpy(line, saved_, size_t(saved_bytes_));
    bytes = saved_bytes_;
  } else {
    catch_up(want);
    bytes = read_source(line);
    if (!bytes) return 0;
    if (saved_ && (uint32_t(position_ + step_) >> 12) < consumed_) {
      std::memcpy(saved_, line, size_t(bytes));
      saved_bytes_ = bytes;
    }
  }
  position_ += step_;
  return bytes;
}
