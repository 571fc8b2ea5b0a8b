// Scale to grey: a bilevel page reduced to 8-bit grey for the screen, each
// output pixel the share of set dots in the block of source dots it covers.
// A halftone keeps its tone and a one-dot line stays a visible grey, where a
// reduction that keeps the darkest dot (OR) turns halftones into solid ink
// and a reduction that samples drops thin lines. The blocks split the source
// at whole dots: output column x covers source columns x * W / w up to
// (x + 1) * W / w, rows alike. The value is the set dots times 255 over the
// block's dots, rounded; the colour type is the source's, so that a
// min-is-white page stays min-is-white.
#pragma once

#include <cstdint>

#include "raster/core/rst_process.h"
#include "raster/core/base/rst_where.h"

class RstScaleToGrey : public RstProcess {
 public:
  static constexpr RstName kReport{"RstScaleToGrey"};

  // No source, or a width or height of 0 or below: -2; not 1-bit unsigned
  // raw lines of one sample without colormap, or a size above the source's
  // (this only reduces): -3; both "RstScaleToGrey::create()". The size of
  // the source is still a grey image of 0 and 255.
  static RstRead* create(RstRead* source, int32_t width, int32_t height);

  RstScaleToGrey(RstRead* source, int32_t width, int32_t height);
  ~RstScaleToGrey() override;

  void header(RstHeader& h) override;
  // No memory for the tables: -1 "RstScaleToGrey::initiate()".
  bool initiate() override;
  // 0 at the end, or when the source delivers a short line.
  int read(uint8_t* line) override;
  void reset() override;
  int line_size() override { return width_; }

 private:
  int32_t width_, height_;
  int32_t source_width_ = 0, source_height_ = 0;
  int32_t source_line_ = 0;
  int32_t line_ = 0;  // output lines delivered
  int32_t row_ = 0;   // source rows read
  uint8_t* input_ = nullptr;
  uint32_t* column_ = nullptr;  // output column of each source column
  uint32_t* counts_ = nullptr;  // set dots of each output column in the current line's block
  uint32_t* widths_ = nullptr;  // source columns of each output column
};
