// Width scaling of run lines.
#include "raster/geometry/scale/rst_scale_width_rle.h"

#include <cstring>

#include "raster/codecs/rst_rle_line.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_no_memory.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/turn/rst_mirror_x_rle.h"
#include "raster/geometry/scale/rst_scale_check.h"
#include "raster/geometry/runs/rst_run_blocks.h"
#include "raster/geometry/runs/rst_run_walk.h"

RstRead* RstScaleWidthRLE::create(RstRead* source, int32_t width, Mode mode, const char* where) {
  RstScaleVerdict verdict = rst_scale_check(source, width, RstScaleAxis::width, where, rst_scale_bilevel_runs);
  if (verdict != RstScaleVerdict::build) return verdict == RstScaleVerdict::same ? source : nullptr;
  int64_t target = width < 0 ? -int64_t(width) : int64_t(width);
  RstCreateGuard guard(source);
  RstRead* input = source;
  RstOwner<RstRead> mirror;
  if (width < 0) {
    input = RstMirrorXRLE::create(source);
    if (!input) return nullptr;
    mirror.attach(input);
  }
  RstScaleWidthRLE* node = nullptr;
  switch (mode) {
    case Mode::or_: node = rst_new<RstScaleWidthRLEOR>(input, int32_t(target)); break;
    case Mode::and_: node = rst_new<RstScaleWidthRLEAND>(input, int32_t(target)); break;
    case Mode::nn: node = rst_new<RstScaleWidthRLENN>(input, int32_t(target)); break;
  }
  // A node that was built holds the mirror and ends it with itself; without
  // one the owner ends it. Either way the pinned source stays the caller's.
  if (node) mirror.release();
  return rst_create_end_node_or_drop(node, guard);
}

RstRead* RstScaleWidthRLEOR::create(RstRead* source, int32_t width) {
  return RstScaleWidthRLE::create(source, width, Mode::or_, rst_where<kReport, "create()">);
}

RstRead* RstScaleWidthRLEAND::create(RstRead* source, int32_t width) {
  return RstScaleWidthRLE::create(source, width, Mode::and_, rst_where<kReport, "create()">);
}

RstRead* RstScaleWidthRLENN::create(RstRead* source, int32_t width) {
  return RstScaleWidthRLE::create(source, width, Mode::nn, rst_where<kReport, "create()">);
}

RstScaleWidthRLE::RstScaleWidthRLE(RstRead* source, int32_t target) : RstProcess(source), target_(target) {
  RstHeader h(source);
  source_width_ = h.width;
  k_ = h.width > 0 ? (int64_t(target) << 12) / h.width : 0;
  output_size_ = rst_rle_line_bound(target);
  int32_t size = source->line_size();
  input_size_ = size > 8 ? size : 8;
  // A failure is reported by initiate, once the node is whole and can be
  // ended by its create.
  // With the slack the block check reads and seals.
  input_ = static_cast<int32_t*>(rst_malloc(size_t(input_size_) + 8 * size_t(rst_run_block_slack + 2)));
}

RstScaleWidthRLE::~RstScaleWidthRLE() { rst_free(input_); }

void RstScaleWidthRLE::header(RstHeader& h) {
  RstProcess::header(h);
  h.width = target_;
}

bool RstScaleWidthRLE::initiate() {
  if (input_) return true;
  rst_report_no_memory(rst_where_made<kReport>);
  return false;
}

int RstScaleWidthRLE::read(uint8_t* line) {
  int n = source()->read(reinterpret_cast<uint8_t*>(input_));
  if (n <= 0) return 0;
  if (n > input_size_) n = input_size_;
  if (mode_ != Mode::nn && k_ <= 4096 && rst_run_blocks_available()) {
    // A clean line is reduced as it stands, without the walk's repairs.
    const int32_t runs = rst_run_blocks_count(input_, n);
    rst_run_blocks_seal(input_, runs);
    // Where the caller's line holds every run and the slack, the line is
    // checked as it is reduced into it, and kept for the walk if unclean.
    if (runs + rst_run_block_slack < output_size_ / 8 - 1) {
      const int32_t written = rst_run_blocks_reduce_width_checked(input_, runs, source_width_, int32_t(k_), target_ - 1,
                                                                  mode_ == Mode::or_, reinterpret_cast<int32_t*>(line));
      if (written >= 0) return end_reduced(written, line);
    } else if (rst_run_blocks_clean(input_, runs, source_width_)) {
      return reduce_clean(runs, line);
    }
    if (runs < n / 8) input_[2 * runs] = input_[2 * runs + 1] = -1;
  }
  RstRLELine out(line, 0);
  const int64_t k = k_;
  const int32_t room = output_size_ / 8 - 1, last_column = target_ - 1;
  // Maps source columns s to e; false once the output line is full.
  auto put = [&](int32_t s, int32_t e) {
    // The half-open output span [a, b) of source columns s to e.
    int64_t a, b;
    if (k > 4096) {  // NOLINT(bugprone-branch-clone): an enlargement rounds in every mode
      a = (s * k + 2048) >> 12;
      b = ((e + 1) * k + 2048) >> 12;
    } else if (mode_ == Mode::or_) {
      // Every column whose source columns include a set one.
      a = (s * k) >> 12;
      b = ((e * k) >> 12) + 1;
    } else if (mode_ == Mode::and_) {
      a = (s * k) >> 12;
      b = ((e + 1) * k) >> 12;
      if (b > 0 && (((e + 2) * k) >> 12) == b) --b;
    } else {
      a = (s * k + 2048) >> 12;
      b = ((e + 1) * k + 2048) >> 12;
    }
    if (b > last_column + 1) b = last_column + 1;
    if (b <= a) return true;
    // Joins a span touching the last one; a separate span needs room.
    bool joins = out.byte_count > 0 && a <= out.runs[out.byte_count / 4 - 1] + 1;
    if (!joins && out.byte_count / 8 >= room) return false;
    out.append_merged(int32_t(a), int32_t(b - 1));
    return true;
  };
  // A clean line is mapped as it stands; others through the walk's repairs.
  const int32_t runs = rst_run_blocks_count(input_, n);
  if (rst_run_line_clean(input_, runs, source_width_)) {
    for (int32_t i = 0; i < runs && put(input_[2 * i], input_[2 * i + 1]); ++i) {
    }
  } else {
    RstRunWalk walk(input_, n, source_width_);
    int32_t s = 0, e = 0;
    while (walk.next(s, e) && put(s, e)) {
    }
  }
  out.end_line();
  return out.byte_count;
}

int RstScaleWidthRLE::reduce_clean(int32_t runs, uint8_t* line) const {
  // Reduced in place, as the caller's line lacks the kernel's slack.
  const int32_t room = output_size_ / 8 - 1;
  int32_t written = rst_run_blocks_reduce_width(input_, runs, int32_t(k_), target_ - 1, mode_ == Mode::or_, nullptr);
  if (written > room) written = room;
  std::memcpy(line, input_, size_t(written) * 8);
  return end_reduced(written, line);
}

int RstScaleWidthRLE::end_reduced(int32_t written, uint8_t* line) {
  RstRLELine out(line, 8 * written);
  out.end_line();
  return out.byte_count;
}
