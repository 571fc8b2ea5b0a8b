/*
 * Streams a 1-bit mask through a two-line window, so each output line needs only one new source
 * line. The first read fills both lines; each later one reuses the line below as its upper line,
 * so reads must run in order from the start or from a reset.
 */
#include "raster/mrc/segment/rst_grow_mask.h"

#include <cstring>
#include <utility>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/core/rst_header.h"

namespace {

constexpr const char* kCreate = rst_where<RstGrowMask2x2::kReport, "create()">;

}  // namespace

RstRead* RstGrowMask2x2::create(RstRead* source) {
  if (!source) {
    rst_report(RstCode::bad_argument, kCreate);
    return nullptr;
  }
  RstCreateGuard guard(source);
  const RstHeader h(source);
  const bool form = h.bits_per_sample == 1 && h.samples_per_pixel == 1 && h.data_form == RstDataForm::raw &&
                    h.width >= 0 && h.height >= 0 && source->line_size() == int((int64_t(h.width) + 7) / 8);
  if (!form) {
    rst_report(RstCode::unsupported_form, kCreate);
    return nullptr;
  }
  return rst_create_end_node_or_drop(rst_new<RstGrowMask2x2>(source), guard);
}

RstGrowMask2x2::RstGrowMask2x2(RstRead* source) : RstProcess(source) {}

RstGrowMask2x2::~RstGrowMask2x2() {
  rst_free(upper_);
  rst_free(lower_);
}

bool RstGrowMask2x2::initiate() {
  const RstHeader h(source());
  height_ = h.height;
  bytes_ = int32_t((int64_t(h.width) + 7) / 8);
  // Pixels fill a byte from its top bit: width 10 leaves 2 in the last byte, and 0xff << 6 cut to
  // 8 bits is 0xc0.
  if (h.width % 8 != 0) last_mask_ = uint8_t(0xff << (8 - h.width % 8));
  // One zero byte past each line lets the last byte take its right
  // neighbour like the others.
  upper_ = static_cast<uint8_t*>(rst_calloc(size_t(bytes_) + 1));
  lower_ = static_cast<uint8_t*>(rst_calloc(size_t(bytes_) + 1));
  if (!upper_ || !lower_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

bool RstGrowMask2x2::pull(uint8_t* line) {
  if (source()->read(line) != bytes_) return false;
  // A set padding bit would otherwise be shifted left into the last real pixel.
  if (bytes_ > 0) line[bytes_ - 1] &= last_mask_;
  return true;
}

int RstGrowMask2x2::read(uint8_t* line) {
  if (emitted_ >= height_) return 0;
  if (emitted_ == 0 && !pull(upper_)) return 0;
  if (emitted_ + 1 < height_) {
    if (!pull(lower_)) return 0;
  } else {
    // Below the last line counts as clear.
    std::memset(lower_, 0, size_t(bytes_));
  }
  uint8_t* both = upper_;
  const uint8_t* below = lower_;
  // Overwriting upper_ is harmless: after the swap it is the buffer the next pull or memset
  // refills.
  for (int32_t b = 0; b < bytes_; ++b) both[b] |= below[b];
  // Bytes 0x00, 0x80 give 0x01 first: pixel 8 sets pixel 7 across the byte edge.
  for (int32_t b = 0; b < bytes_; ++b) line[b] = uint8_t(both[b] | both[b] << 1 | both[b + 1] >> 7);
  if (bytes_ > 0) line[bytes_ - 1] &= last_mask_;
  // The line below is the next one to emit.
  std::swap(upper_, lower_);
  ++emitted_;
  return bytes_;
}

void RstGrowMask2x2::reset() {
  source()->reset();
  // Zero makes the next read refill upper_, so its old content never shows.
  emitted_ = 0;
}
