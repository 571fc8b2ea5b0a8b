// Growth of a 1-bit one-channel mask by one pixel to the right and one line
// down: an output pixel is set when the input pixel, its right, lower or
// lower-right neighbour is set; outside the image counts as clear. The same
// mask the 8-bit route (widen to 0 and 255, dilate over a 2 x 2 window
// anchored at its top-left, threshold) gives, a whole line in a few byte
// operations.
#pragma once

#include <cstdint>

#include "raster/core/rst_process.h"
#include "raster/core/base/rst_where.h"

class RstGrowMask2x2 : public RstProcess {
 public:
  static constexpr RstName kReport{"RstGrowMask2x2"};

  // No source: -2; not 1 bit, 1 sample, raw lines of (width + 7) / 8
  // bytes: -3; both "RstGrowMask2x2::create()". Null on failure, the
  // source left to the caller.
  static RstRead* create(RstRead* source);

  explicit RstGrowMask2x2(RstRead* source);
  ~RstGrowMask2x2() override;
  RstGrowMask2x2(const RstGrowMask2x2&) = delete;
  RstGrowMask2x2& operator=(const RstGrowMask2x2&) = delete;

  // No memory for the two lines: -1 "RstGrowMask2x2::initiate()".
  bool initiate() override;
  // The line's bytes, or 0 at the end or on a short source line.
  int read(uint8_t* line) override;
  void reset() override;
  int line_size() override { return bytes_; }

 private:
  // Reads the next source line into line with its padding bits cleared.
  bool pull(uint8_t* line);

  int32_t height_ = 0;
  int32_t bytes_ = 0;
  uint8_t last_mask_ = 0xff;  // the bits of the last byte inside the image
  uint8_t* upper_ = nullptr;  // the line to emit, one zero byte beyond
  uint8_t* lower_ = nullptr;  // the line below it
  int32_t emitted_ = 0;
};
