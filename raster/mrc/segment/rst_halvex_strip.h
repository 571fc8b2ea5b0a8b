// RstHalvexStrip: the mask of one stripe of the Halvex segmentation. The
// stripe's candidate mask is cleared over every large dark region whose
// inside, away from edges and detail, is textured in colour (a picture); the
// mask then grows by one pixel to the right and down. RstHalvexEdgeMask
// gives the chain its edges of the lightness in one pass.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/core/rst_process.h"
#include "raster/core/rst_read.h"
#include "raster/core/base/rst_where.h"
#include "raster/mrc/label/rst_label_histogram.h"

class RstHalvexStrip {
 public:
  static constexpr RstName kReport{"RstHalvexStrip"};

  // Variance thresholds of the texture test, in channel order.
  static constexpr double kTextureThresholds[3] = {80.0, 100.0, 100.0};

  // ilab: 8 bits, 3 samples, raw, Lab, no colormap; l and tone: 8 bits, 1
  // sample, raw, no colormap; sivra: 1 bit, 1 sample, raw, no colormap; all
  // of ilab's size; sample kind 0. Sizes are for res dots per inch. A missing
  // input: -2; other inputs or a failed texture test: -3; both
  // "RstHalvexStrip::create()". Returns a 1-bit mask of the stripe; the
  // inputs are then the node's (ilab and l released), or left to the caller
  // on failure.
  static RstRead* create(RstRead* ilab, RstRead* l, RstRead* tone, RstRead* sivra, uint32_t res, uint8_t dilate);

  // flags[i] = 1 for every region i >= 1 of results whose smoothed channel
  // variance reaches its threshold in any channel (tested in order). flags
  // is sized to results; when it cannot be: -1
  // "RstHalvexStrip::judge_solid_clabel()", false.
  static bool judge_solid_clabel(const RstLabelHistogramList& results, std::vector<uint8_t>& flags,
                                 const double* thresholds);
};

// The edges of an 8-bit gray image as a 1-bit mask (reversed gray): a pixel
// is set where the 3 x 3 Sobel magnitude across horizontal or across
// vertical edges exceeds the threshold, the window repeating the image's
// outermost pixels. The same bits as the two RstSobelFilter3x3 directions,
// each thresholded by RstConvertBits8To1Threshold and joined by an OR, in one
// pass over three lines and sixteen pixels a step where SSE2 is there.
class RstHalvexEdgeMask : public RstProcess {
 public:
  static constexpr RstName kReport{"RstHalvexEdgeMask"};

  // No source: -2; not 8 bits, 1 sample, sample kind 0, raw and without
  // colormap: -3; both "RstHalvexEdgeMask::create()". Null after a report,
  // the source then left to the caller.
  static RstRead* create(RstRead* source, uint8_t threshold);

  RstHalvexEdgeMask(RstRead* source, uint8_t threshold);
  ~RstHalvexEdgeMask() override;
  RstHalvexEdgeMask(const RstHalvexEdgeMask&) = delete;
  RstHalvexEdgeMask& operator=(const RstHalvexEdgeMask&) = delete;

  void header(RstHeader& h) override;
  // No memory for the lines: -1 "RstHalvexEdgeMask::initiate()".
  bool initiate() override;
  // (width + 7) / 8 bytes; 0 at the end or on a short source line.
  int read(uint8_t* line) override;
  int skip(int n) override;
  void reset() override;
  int line_size() override { return (width_ + 7) / 8; }

  // The bits of one line from its window: top, middle and bottom hold width
  // + 2 pixels, the line's outer pixels repeated at both ends. vectors false
  // takes the pixel-by-pixel route, so that tests can hold one route
  // against the other.
  static void edge_bits(const uint8_t* top, const uint8_t* middle, const uint8_t* bottom, int32_t width,
                        uint8_t threshold, uint8_t* bits, bool vectors = true);

 private:
  // Reads the source's next line into row, its outer pixels repeated;
  // false when the line came short.
  bool load(uint8_t* row);

  uint8_t threshold_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t next_ = 0;            // the next line given
  uint8_t* rows_ = nullptr;     // three padded lines and one source line
  uint8_t* window_[3] = {};     // lines next - 1, next and next + 1, clamped
  uint8_t* skipped_ = nullptr;  // where skip puts the lines it makes
};
