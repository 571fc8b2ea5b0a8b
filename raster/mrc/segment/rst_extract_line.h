// Thin-stroke finding. RstSivraPatternMatch compares, at every pixel of an
// 8-bit gray image, the tone of a centre block with the four sides of a
// cross around it and paints 255 over the centre block where the centre
// stands out as a stroke does, or over a corner block where it stands out as
// a stroke's corner does. RstExtractLine runs it on a reduced copy of the
// image, spreads the hits and scales them back to the image's size.
#pragma once

#include <cstdint>

#include "raster/core/base/rst_where.h"
#include "raster/geometry/filter/rst_filter.h"
#include "raster/geometry/filter/rst_kernel.h"

// The limits of one stroke type: centre cells at the window minimum (mu),
// centre spread (t1), contrast (t2), side agreement (t3); type 1 or 2.
struct RstSivraMatchParams {
  uint8_t mu;
  uint8_t t1;
  uint8_t t2;
  uint8_t t3;
  uint8_t type;
};

class RstSivraPatternMatch : public RstFilter<1> {
 public:
  static constexpr RstName kReport{"RstSivraPatternMatch"};

  // Kernel cell codes.
  static constexpr int32_t kCentre = 255;  // 1 .. 4: inner sides above, below, left, right;
                                           // -1 .. -4: the outer cells beyond them; 0: unused

  // No source, no kernel or one without values, a kernel that is not square
  // and odd with its anchor at the centre, or lacks centre or inner side
  // cells, no border byte, no parameters or a type other than 1 and 2: -2;
  // not 8 bits, 1 sample, sample kind 0, raw and without colormap: -3; both
  // "RstSivraPatternMatch::create()". Outside the image the window sees the
  // border byte. grow (0 .. kMaxGrow, else -2) widens every painted block by
  // that many pixels each way within the image: the result a square
  // dilation of 2 grow + 1 pixels would make of the plain one.
  static constexpr int32_t kMaxGrow = 64;
  static RstSivraPatternMatch* create(RstRead* source, const RstKernel* kernel, const uint8_t* border,
                                      const RstSivraMatchParams* params, int32_t grow = 0);

  RstSivraPatternMatch(RstRead* source, const RstKernel& kernel, uint8_t border, const RstSivraMatchParams& params,
                       int32_t grow);
  ~RstSivraPatternMatch() override;
  // No memory for the band or the cell table: -1
  // "RstSivraPatternMatch::initiate()".
  bool initiate() override;
  // width bytes of 0 and 255; 0 past the last line or on a short source line.
  int read(uint8_t* line) override;
  int skip(int n) override;
  void reset() override;

  // Makes later initiated nodes match every pixel cell by cell (true) or
  // back by column sums, so that tests can hold one route against the other.
  static void match_by_cells(bool on);

 private:
  struct Cell {
    int32_t row;
    int32_t column;
    int32_t code;
  };
  // Emits line next_ into out (null drops it); false at the end.
  bool next_line(uint8_t* out);
  // One match pass: the window moves down a line and that line's pixels are
  // matched. False when the source line came short.
  bool match_pass();
  void match_pixel(int32_t x, int32_t y);
  // The group sums, centre extremes and window minimum of columns from ..
  // to - 1 of the line, a cell's row at a time.
  void column_sums(int32_t from, int32_t to);
  // match_pixel on those sums: the same decisions, no cell read per group.
  void match_summed(int32_t x, int32_t y);
  // From the window's minimum on: the tests and the paint both routes share.
  void decide(int32_t x, int32_t y, const int32_t* s_in, const int32_t* n_in, const int32_t* s_out,
              const int32_t* n_out, int32_t s_c, int32_t x_c, int32_t centre_min, int32_t v_min);
  // Paints band rows r0..r1 and columns c0..c1 around pixel (x, y).
  void paint(int32_t x, int32_t y, int32_t r0, int32_t r1, int32_t c0, int32_t c1);

  RstKernel kernel_;
  RstSivraMatchParams params_;
  int32_t t_ = 0;  // paint reach: 1 or 2
  int32_t n_ = 0;  // block reach, 2t + 1
  int32_t grow_ = 0;
  int32_t band_lines_ = 0;  // n + 2 grow
  int32_t band_width_ = 0;  // width + n - 1 + 2 grow
  uint8_t* band_ = nullptr;
  Cell* cells_ = nullptr;  // the cells with a code, by group
  // Per match pass: each cell's byte at x = 0, and the count of window
  // columns left of c whose least pixel is dark enough for a match.
  const uint8_t** cell_at_ = nullptr;
  int32_t* dark_before_ = nullptr;
  uint8_t* column_min_ = nullptr;
  int32_t group_[9] = {};  // cells per group: centre, inner 1..4, outer 1..4
  // The mean of the centre or an inner side's sum: a multiply by the
  // group's reciprocal (ceil(2^32 / count), exact for sums up to 255 x count
  // while the count stays at 4096 or below), else a division.
  int32_t group_mean(int32_t sum, int32_t g, int32_t count) const {
    if (reciprocal_[g] != 0 && count == group_[g]) return int32_t((uint64_t(uint32_t(sum)) * reciprocal_[g]) >> 32);
    return sum / count;
  }
  uint64_t reciprocal_[5] = {};  // 0: divide
  // Column sums, when the kernel's sums fit 16 bits: per group, then the
  // centre's largest and least and the window's least pixel.
  uint16_t* sums_ = nullptr;
  uint8_t* centre_max_ = nullptr;
  uint8_t* centre_min_ = nullptr;
  uint8_t* window_min_ = nullptr;
  // Whether the column sums' route skips, eight columns at a time, the
  // columns whose centre fails its tests (see initiate).
  bool centre_filter_ = false;
  int32_t cell_count_ = 0;
  int32_t next_ = 0;    // next output line
  int32_t passes_ = 0;  // match passes run: the next line to match
};

class RstExtractLine {
 public:
  static constexpr RstName kReport{"RstExtractLine"};

  // Kernel codes and limits of stroke types 1 and 2.
  static void kernel(uint8_t type, RstKernel& out);
  static RstSivraMatchParams parameters(uint8_t type);

  // No source, factor 0 or a type other than 1 and 2: -2; not 8 bits, 1
  // sample, sample kind 0, raw and without colormap: -3; both
  // "RstExtractLine::create()". A border flag other than 0 makes the
  // outside of the reduced image white (255), else black. The result has the
  // source's size; a failing step of the chain reports itself and leaves the
  // source to the caller. A source narrower or lower than the factor is
  // reduced by its smaller side instead.
  static RstRead* create(RstRead* source, uint32_t factor, uint8_t type, uint8_t border_flag);
};
