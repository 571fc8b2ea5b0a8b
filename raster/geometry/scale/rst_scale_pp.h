// Area-averaging scaling of 8-bit raw images: every source pixel (or line)
// is a cell 4096 wide in 20.12 fixed point, every output pixel an interval
// of |step| = source size * 4096 / target size, and an output value is the
// mean of the cells its interval covers, weighted by each overlap.
// Enlargements (and a mirror to the same width) blend at most two cells
// (RstScaleWidthPPE, RstScaleHeightPPE); other reductions sum partial first
// and last cells and the whole cells between (RstScaleWidthPPR,
// RstScaleHeightPPR); whole factors go to the integer-factor reducers.
// Sums are 64-bit, so that no ratio overflows them.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/core/base/rst_where.h"
#include "raster/geometry/scale/rst_scale_check.h"
#include "raster/geometry/scale/rst_scale_height.h"
#include "raster/geometry/scale/rst_scale_width.h"

class RstScaleWidthPP : public RstScaleWidth {
 public:
  static constexpr RstName kReport{"RstScaleWidthPP"};

  // The source itself for its own width, whatever its layout. No source or
  // width 0: -2 "RstScaleWidthPP::create()"; |width| at least the source
  // width: RstScaleWidthPPE; a mirror or a ratio that is not whole:
  // RstScaleWidthPPR; a whole factor: RstScaleWidthIAR.
  static RstRead* create(RstRead* source, int32_t width);

  RstScaleWidthPP(RstRead* source, int32_t width);
  ~RstScaleWidthPP() override;

 protected:
  // False after a report when the line buffer is missing.
  bool buffer_made();

  int32_t step_ = 0;  // 20.12, negative for a mirror
  uint8_t* buffer_ = nullptr;
};

// The width scaler of one way and pixel size. D is enlarge (|width| at least
// the source width: an output pixel blends at most two cells) or reduce (a
// mirror or a ratio that is not whole). C is the bytes per pixel, 1, 3 or 4;
// C = 0 is the way's front, which only creates: it picks the pixel size from
// the source.
template <RstScaleDirection D, uint32_t C>
class RstScaleWidthPPN : public RstScaleWidthPP {
  static_assert(D != RstScaleDirection::any && (C == 0 || C == 1 || C == 3 || C == 4));
  static constexpr bool kEnlarge = D == RstScaleDirection::enlarge;

 public:
  // The way's name (the front's) and this size's name: RstScaleWidthPPE,
  // RstScaleWidthPPE8, RstScaleWidthPPE24, RstScaleWidthPPE32, and PPR alike.
  static constexpr auto kWayReport = [] {
    if constexpr (kEnlarge) return RstName("RstScaleWidthPPE");
    else return RstName("RstScaleWidthPPR");
  }();
  static constexpr auto kReport = [] {
    if constexpr (C == 0) return kWayReport;
    else if constexpr (kEnlarge && C == 1) return RstName("RstScaleWidthPPE8");
    else if constexpr (kEnlarge && C == 3) return RstName("RstScaleWidthPPE24");
    else if constexpr (kEnlarge) return RstName("RstScaleWidthPPE32");
    else if constexpr (C == 1) return RstName("RstScaleWidthPPR8");
    else if constexpr (C == 3) return RstName("RstScaleWidthPPR24");
    else return RstName("RstScaleWidthPPR32");
  }();

  // The source itself for its own width. No source or width 0, or |width|
  // on the other side of the source width than the way: -2; not 8-bit raw
  // pixels of 1, 3 or 4 samples (C samples for a size) without a colormap,
  // or for a size a size of 2^19 or more or beyond 4096:1: -3; all with
  // kReport "::create()".
  static RstRead* create(RstRead* source, int32_t width);

  // Resizes table to 2 * |width| entries: per output pixel the overlap of
  // its interval with its first cell and with its last (0 when it ends on a
  // cell boundary). Width 0: -2; a size of 2^19 or more, a source width of
  // 0 or a step of 0: -3; no memory: -1; all "RstScaleWidthPPR::make_table()"
  // and false.
  static bool make_table(uint32_t source_width, int32_t width,
                         std::vector<int32_t>& table) requires(D == RstScaleDirection::reduce && C == 0);

  RstScaleWidthPPN(RstRead* source, int32_t width);
  ~RstScaleWidthPPN() override;
  bool initiate() override;
  int read(uint8_t* line) override;

 private:
  int blend(uint8_t* line) requires(D == RstScaleDirection::enlarge);
  int average(uint8_t* line) requires(D == RstScaleDirection::reduce);

  // Enlarging.
  uint32_t* offsets_ = nullptr;  // byte offset of each output pixel's left cell
  int32_t* weights_ = nullptr;   // its share in 4096ths
  // Reducing.
  int32_t first_start_ = 0;  // interval of output pixel 0, 20.12
  int32_t first_end_ = 0;
  std::vector<int32_t> table_;
  int32_t requested_width_ = 0;
};

using RstScaleWidthPPE = RstScaleWidthPPN<RstScaleDirection::enlarge, 0>;
using RstScaleWidthPPE8 = RstScaleWidthPPN<RstScaleDirection::enlarge, 1>;
using RstScaleWidthPPE24 = RstScaleWidthPPN<RstScaleDirection::enlarge, 3>;
using RstScaleWidthPPE32 = RstScaleWidthPPN<RstScaleDirection::enlarge, 4>;
using RstScaleWidthPPR = RstScaleWidthPPN<RstScaleDirection::reduce, 0>;
using RstScaleWidthPPR8 = RstScaleWidthPPN<RstScaleDirection::reduce, 1>;
using RstScaleWidthPPR24 = RstScaleWidthPPN<RstScaleDirection::reduce, 3>;
using RstScaleWidthPPR32 = RstScaleWidthPPN<RstScaleDirection::reduce, 4>;

// The height scaler of one way, on lines of any layout of 8-bit samples. D
// is enlarge (taller: an output line blends at most two lines) or reduce
// (shorter by a ratio that is not whole); D = any is the front, which only
// creates.
template <RstScaleDirection D>
class RstScaleHeightPPN : public RstScaleHeight {
 public:
  static constexpr RstName kFrontReport{"RstScaleHeightPP"};
  static constexpr auto kReport = [] {
    if constexpr (D == RstScaleDirection::any) return kFrontReport;
    else if constexpr (D == RstScaleDirection::enlarge) return RstName("RstScaleHeightPPE");
    else return RstName("RstScaleHeightPPR");
  }();

  // The source itself for its own height. No source, a height of 0 or
  // below: -2. The front: taller goes to RstScaleHeightPPE, shorter by a
  // ratio that is not whole to RstScaleHeightPPR, by a whole factor to
  // RstScaleHeightIAR. A way: the other direction: -2; not 8-bit raw or a
  // colormap, a size of 2^19 or more, or beyond 4096:1: -3. All with kReport
  // "::create()".
  static RstRead* create(RstRead* source, int32_t height);

  RstScaleHeightPPN(RstRead* source, int32_t height);
  ~RstScaleHeightPPN() override;
  bool initiate() override;
  // step := source height * 4096 / output height; position := 0.
  void start() override;
  // Reducing: the accumulator is allocated by the first read and kept; no
  // memory: -1 "RstScaleHeightPPR::read()" and 0.
  int read(uint8_t* line) override;

 private:
  // Skips the source up to line `to` and reads it into the line buffer;
  // false on a short line.
  bool fetch_line(uint32_t to);

  uint8_t* buffer_ = nullptr;
  uint64_t* sums_ = nullptr;  // reducing
};

using RstScaleHeightPP = RstScaleHeightPPN<RstScaleDirection::any>;
using RstScaleHeightPPE = RstScaleHeightPPN<RstScaleDirection::enlarge>;
using RstScaleHeightPPR = RstScaleHeightPPN<RstScaleDirection::reduce>;
