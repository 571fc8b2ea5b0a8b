// Integer-factor average reduction of 8-bit raw images: every n pixels (or
// lines) become one holding their rounded mean, (n / 2 + sum) / n. Pixels or
// lines left over after the last whole group are dropped. The width scaler
// has one variant per pixel size (1, 3 or 4 bytes); the height scaler works
// byte by byte on lines of any layout of 8-bit samples.
#pragma once

#include <cstdint>

#include "raster/core/base/rst_where.h"
#include "raster/geometry/scale/rst_scale_height.h"
#include "raster/geometry/scale/rst_scale_width.h"

class RstScaleWidthIAR : public RstScaleWidth {
 public:
  static constexpr RstName kReport{"RstScaleWidthIAR"};

  // The source itself for n = 1. No source, n = 0 or n above the source
  // width: -2; 8-bit raw pixels of 1, 3 or 4 samples without a colormap go
  // to their variant; anything else: -3; "RstScaleWidthIAR::create()".
  static RstRead* create(RstRead* source, uint32_t n);

  // Makes reads take the plain loops (true) or the vector ones where there
  // are (false, the default), so that tests can hold one against the other.
  static void plain(bool on);

  // The output width is floor(source width / n).
  RstScaleWidthIAR(RstRead* source, uint32_t n);
  ~RstScaleWidthIAR() override;
  bool initiate() override;

 protected:
  uint32_t factor_ = 1;
  uint8_t* buffer_ = nullptr;
};

// The width reducer of C-byte pixels (1, 3 or 4).
template <uint32_t C>
class RstScaleWidthIARN : public RstScaleWidthIAR {
  static_assert(C == 1 || C == 3 || C == 4);

 public:
  static constexpr auto kReport = [] {
    if constexpr (C == 1) return RstName("RstScaleWidthIAR8");
    else if constexpr (C == 3) return RstName("RstScaleWidthIAR24");
    else return RstName("RstScaleWidthIAR32");
  }();

  // As the front for C-byte pixels; kReport "::create()".
  static RstRead* create(RstRead* source, uint32_t n);
  RstScaleWidthIARN(RstRead* source, uint32_t n) : RstScaleWidthIAR(source, n) {}
  int read(uint8_t* line) override;
};

using RstScaleWidthIAR8 = RstScaleWidthIARN<1>;
using RstScaleWidthIAR24 = RstScaleWidthIARN<3>;
using RstScaleWidthIAR32 = RstScaleWidthIARN<4>;

class RstScaleHeightIAR : public RstScaleHeight {
 public:
  static constexpr RstName kReport{"RstScaleHeightIAR"};

  // The source itself for n = 1. No source, n = 0 or n above the source
  // height: -2; not 8-bit raw, or a colormap: -3;
  // "RstScaleHeightIAR::create()".
  static RstRead* create(RstRead* source, uint32_t n);

  // The output height is floor(source height / n).
  RstScaleHeightIAR(RstRead* source, uint32_t n);
  ~RstScaleHeightIAR() override;
  bool initiate() override;
  // Output line r is the mean of source lines r * n to r * n + n - 1, read
  // through the output line.
  int read(uint8_t* line) override;
  // Groups follow one another; there is no position to set.
  void start() override {}

 private:
  // Reads the n lines of the next group through line, summing in sums.
  template <class Sum>
  int add_lines(uint8_t* line, Sum* sums);

  void* sums_ = nullptr;  // 32-bit or 64-bit sums, one per byte of a line
  uint32_t factor_ = 1;
};
