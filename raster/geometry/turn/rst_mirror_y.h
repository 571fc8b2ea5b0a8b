// RstMirrorY: top-bottom mirroring. The node reads its whole source when it
// is initiated, ends it, and hands the lines out last first. Run lines go to
// RstMirrorYRLE, which keeps each line at the byte count it came with.
#pragma once

#include <cstdint>

#include "raster/core/rst_header.h"
#include "raster/core/rst_process.h"
#include "raster/core/base/rst_where.h"

// The mirror of one line form: raw lines (F = raw), all of the source's line
// size, or 1-bit 1-sample run lines (F = rle), each kept at its own length.
template <int32_t F>
class RstMirrorYN : public RstProcess {
  static_assert(F == RstDataForm::raw || F == RstDataForm::rle);

 public:
  static constexpr auto kReport = [] {
    if constexpr (F == RstDataForm::raw) return RstName("RstMirrorY");
    else return RstName("RstMirrorYRLE");
  }();

  // Raw: no source: -2; sample kind not 0, or neither raw lines nor 1-bit
  // 1-sample run lines (which go to RstMirrorYRLE): -3; "RstMirrorY::create()".
  // Run lines: no source: -2; not 1 bit, 1 sample, run lines: -3;
  // "RstMirrorYRLE::create()".
  static RstRead* create(RstRead* source);

  explicit RstMirrorYN(RstRead* source);
  ~RstMirrorYN() override;

  void header(RstHeader& h) override { h = header_; }
  // Raw: no memory (or a size beyond any buffer): -1; a source line of
  // another length than line_size: -3. Run lines: no memory: -1; a source
  // line of 0 bytes, of a count that is not a whole number of pairs, or
  // longer than line_size (a source ending early included): -3. Both
  // kReport "::initiate()".
  bool initiate() override;
  int read(uint8_t* line) override;
  int skip(int n) override;
  void reset() override { next_line_ = 0; }
  int line_size() override { return line_bytes_; }

 private:
  RstHeader header_;
  int32_t line_bytes_ = 0;
  int32_t next_line_ = 0;
  uint8_t* image_ = nullptr;  // the lines one after another, last first when raw
  // Run lines only.
  int32_t* lengths_ = nullptr;   // byte count of each line
  uint64_t* offsets_ = nullptr;  // where each line starts in image_
};

using RstMirrorY = RstMirrorYN<RstDataForm::raw>;
using RstMirrorYRLE = RstMirrorYN<RstDataForm::rle>;
