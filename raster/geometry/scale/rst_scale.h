// The scaling fronts: a two-axis scaling split into one width and one height
// scaler of one method, the height scaler first when the height shrinks (so
// that fewer lines reach the width scaler), the width scaler first
// otherwise. Raw lines go to the raw scalers, run lines to the run-line
// scalers. A negative width mirrors; a height of 0 or below is refused.
#pragma once

#include <cstdint>

#include "raster/core/rst_read.h"
#include "raster/core/base/rst_where.h"

class RstScaleNN {
 public:
  static constexpr RstName kReport{"RstScaleNN"};

  // Nearest neighbour: RstScaleWidthNN and RstScaleHeight0D on raw lines,
  // RstScaleRLENN on run lines. No source, width 0 or height of 0 or below:
  // -2; other line forms: -3; "RstScaleNN::create()". The source itself
  // when nothing changes; null on any failure, the source left to the caller.
  static RstRead* create(RstRead* source, int32_t width, int32_t height);
};

class RstScaleLI {
 public:
  static constexpr RstName kReport{"RstScaleLI"};

  // Linear interpolation: RstScaleWidthLI and RstScaleHeightLI by the order
  // rule. No source, width 0 or height of 0 or below: -2
  // "RstScaleLI::create()"; the scalers test the layout.
  static RstRead* create(RstRead* source, int32_t width, int32_t height);
};

class RstScalePP {
 public:
  static constexpr RstName kReport{"RstScalePP"};

  // Area averaging: RstScaleWidthPP and RstScaleHeightPP by the order rule.
  // No source, width 0 or height of 0 or below: -2 "RstScalePP::create()";
  // the scalers test the layout.
  static RstRead* create(RstRead* source, int32_t width, int32_t height);
};

class RstScaleIAR {
 public:
  static constexpr RstName kReport{"RstScaleIAR"};

  // Block means of x_factor x y_factor pixels: RstScaleHeightIAR first, then
  // RstScaleWidthIAR. No source or a factor 0: -2 "RstScaleIAR::create()";
  // the source itself for factors 1 and 1.
  static RstRead* create(RstRead* source, uint32_t x_factor, uint32_t y_factor);
};

class RstScaleOR {
 public:
  static constexpr RstName kReport{"RstScaleOR"};

  // As RstScaleNN::create with RstScaleWidthOR and RstScaleHeightOR, run
  // lines to RstScaleRLEOR; "RstScaleOR::create()".
  static RstRead* create(RstRead* source, int32_t width, int32_t height);
};

class RstScaleAND {
 public:
  static constexpr RstName kReport{"RstScaleAND"};

  // As RstScaleOR::create with the AND scalers; "RstScaleAND::create()".
  static RstRead* create(RstRead* source, int32_t width, int32_t height);
};

class RstScaleRLENN {
 public:
  static constexpr RstName kReport{"RstScaleRLENN"};

  // The run-line nearest-neighbour pair. No source, width 0 or height of 0
  // or below: -2 "RstScaleRLENN::create()"; the scalers test the lines.
  static RstRead* create(RstRead* source, int32_t width, int32_t height);
};

class RstScaleRLEOR {
 public:
  static constexpr RstName kReport{"RstScaleRLEOR"};

  // As RstScaleRLENN::create with the OR pair; "RstScaleRLEOR::create()".
  static RstRead* create(RstRead* source, int32_t width, int32_t height);
};

class RstScaleRLEAND {
 public:
  static constexpr RstName kReport{"RstScaleRLEAND"};

  // As RstScaleRLENN::create with the AND pair; "RstScaleRLEAND::create()".
  static RstRead* create(RstRead* source, int32_t width, int32_t height);
};
