// Bilevel OR and AND reduction of raw 1-bit lines: an output pixel of the
// OR scalers is set when any source pixel of its block is set, so thin
// strokes survive; one of the AND scalers only when all are. Blocks are
// i * step rounded to the nearest whole pixel (halves upward), on both axes.
// Enlargements have nothing to combine and go to nearest neighbour
// (RstScaleWidthNN, RstScaleHeight0D). A negative width mirrors the line.
#pragma once

#include <cstdint>

#include "raster/core/base/rst_where.h"
#include "raster/geometry/scale/rst_scale_height.h"
#include "raster/geometry/scale/rst_scale_width.h"

// The width reducers take blocks of one to eight pixels 64 source pixels a
// step with PEXT where the machine has a fast one, with the same bytes as
// block by block. Tests turn the picks off (true) to reach the block-by-block
// route; a reducer takes them only when they were on when it was made and
// still are.
void rst_scale_width_turn_off_picks(bool off);

// The width reducers' shared table and scan.
class RstScaleWidthBlocks : public RstScaleWidth {
 public:
  ~RstScaleWidthBlocks() override;
  int read(uint8_t* line) override;

 protected:
  // any: OR (a set bit sets the output bit), else AND.
  RstScaleWidthBlocks(RstRead* source, int32_t width, bool any);
  // The checks and the build; where is the create where-text.
  template <class T>
  static RstRead* create_reducer(RstRead* source, int32_t width, const char* where);
  bool allocated() const { return boundaries_ && buffer_; }

 private:
  // Builds the picks when the blocks allow them and they are on.
  void make_picks();

  uint32_t* boundaries_ = nullptr;  // output width + 1 bit indices
  uint8_t* buffer_ = nullptr;       // the source line and 16 zero bytes
  int32_t requested_width_;
  uint32_t factor_ = 0;  // 2 or 4 when every block is that many pixels, else 0
  bool any_;
  // Blocks of 1 to 8 pixels from the left edge are read 64 source pixels a
  // step: for each such word of the line, the first pixels of its blocks of
  // each length (picks_, longest_ masks a word) and of all its blocks
  // (starts_, counts_ of them); null otherwise.
  uint64_t* picks_ = nullptr;
  uint64_t* starts_ = nullptr;
  uint8_t* counts_ = nullptr;
  uint32_t longest_ = 0;
  uint32_t words_ = 0;
};

class RstScaleWidthOR : public RstScaleWidthBlocks {
 public:
  static constexpr RstName kReport{"RstScaleWidthOR"};

  // The source itself for its own width. No source or width 0: -2; not 1-bit,
  // 1-sample raw lines, a source width of 0, a size of 2^19 or more, or
  // beyond 4096:1: -3; "RstScaleWidthOR::create()". A wider target goes to
  // RstScaleWidthNN::create.
  static RstRead* create(RstRead* source, int32_t width);
  RstScaleWidthOR(RstRead* source, int32_t width) : RstScaleWidthBlocks(source, width, true) {}
  // False (after the constructor's report) when the table or buffer is missing.
  bool initiate() override;
};

class RstScaleWidthAND : public RstScaleWidthBlocks {
 public:
  static constexpr RstName kReport{"RstScaleWidthAND"};

  // As RstScaleWidthOR::create; "RstScaleWidthAND::create()".
  static RstRead* create(RstRead* source, int32_t width);
  RstScaleWidthAND(RstRead* source, int32_t width) : RstScaleWidthBlocks(source, width, false) {}
  bool initiate() override;
};

// The height reducers' shared line combination.
class RstScaleHeightLines : public RstScaleHeight {
 public:
  ~RstScaleHeightLines() override;
  int read(uint8_t* line) override;
  // step = (source height << 12) / output height, position 0.
  void start() override;

 protected:
  RstScaleHeightLines(RstRead* source, int32_t height, bool any);
  template <class T>
  static RstRead* create_reducer(RstRead* source, int32_t height, const char* where);

  uint8_t* buffer_ = nullptr;
  bool any_;
};

class RstScaleHeightOR : public RstScaleHeightLines {
 public:
  static constexpr RstName kReport{"RstScaleHeightOR"};

  // The source itself for its own height. No source, a height of 0 or
  // below: -2; not 1-bit, 1-sample raw lines, a size of 2^19 or more, or
  // beyond 4096:1: -3; "RstScaleHeightOR::create()". A taller target goes to
  // RstScaleHeight0D::create(source, height, 0).
  static RstRead* create(RstRead* source, int32_t height);
  RstScaleHeightOR(RstRead* source, int32_t height) : RstScaleHeightLines(source, height, true) {}
  // False (after the constructor's report) when the line buffer is missing.
  bool initiate() override;
};

class RstScaleHeightAND : public RstScaleHeightLines {
 public:
  static constexpr RstName kReport{"RstScaleHeightAND"};

  // As RstScaleHeightOR::create; "RstScaleHeightAND::create()".
  static RstRead* create(RstRead* source, int32_t height);
  RstScaleHeightAND(RstRead* source, int32_t height) : RstScaleHeightLines(source, height, false) {}
  bool initiate() override;
};
