// EDMICS run lists to run lines. The counts and columns come from the file,
// so every run is clipped and ordered before it enters the caller's line.
#include "raster/codecs/rst_decode_rlc_to_rle.h"

#include "raster/codecs/rst_rle_line.h"
#include "raster/codecs/rst_decoder_node.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"

// Turns run lists of 16-bit numbers into run lines, one list for each read(). take16() draws the
// numbers from code_, and read() clips, drops or merges runs so that those stored stay in order,
// apart and inside the width. Once the data ends, status_ stays negative until reset(), and later
// reads give empty lines without touching the code.
RstDecodeRLCToRLE* RstDecodeRLCToRLE::create(RstRead* source) {
  return rst_decoder_node(source, RstDataForm::rlc, RstDecoderFit::lines, rst_where<kReport, "create">,
                          [&](const RstHeader& h) { return rst_new<RstDecodeRLCToRLE>(source, h.width, h.height); });
}

RstDecodeRLCToRLE::RstDecodeRLCToRLE(RstRead* source, int32_t width, int32_t height)
    : RstProcess(source),
      line_size_(rst_rle_line_bound(width)),
      lines_left_(height),
      code_(source),
      width_(width),
      height_(height) {}

void RstDecodeRLCToRLE::header(RstHeader& h) {
  RstProcess::header(h);
  h.data_form = RstDataForm::rle;
}

void RstDecodeRLCToRLE::reset() {
  source()->reset();
  code_.clear();
  lines_left_ = height_;
  status_ = 1;
}

int32_t RstDecodeRLCToRLE::take16() {
  int32_t hi = code_.take_byte();
  if (hi < 0) return -1;
  int32_t lo = code_.take_byte();
  if (lo < 0) return -1;
  return hi * 256 + lo;
}

int RstDecodeRLCToRLE::read(uint8_t* buffer) {
  if (lines_left_ <= 0) return 0;
  --lines_left_;
  RstRLELine out(buffer, 0);
  // Separated runs need a white pixel between them, so a width of 5 holds at most 3, at columns 0,
  // 2 and 4.
  const int32_t max_runs = (width_ + 1) / 2;
  bool repaired = false;
  bool ended = status_ <= 0;
  int32_t n = ended ? 0 : take16();
  if (n < 0) ended = true;
  for (int32_t i = 0; !ended && i < n; ++i) {
    int32_t first = take16();
    int32_t end = first < 0 ? -1 : take16();
    if (end < 0) {
      ended = true;
      break;
    }
    int32_t last = end - 1;
    if (last > width_ - 1) {
      last = width_ - 1;
      repaired = true;
    }
    int32_t runs = out.byte_count / 8;
    // With no run stored yet, -2 keeps a first run at column 0 from passing the touching test
    // below, which would write before the first entry.
    int32_t prev_last = runs > 0 ? out.runs[2 * runs - 1] : -2;
    // An overlapping run is dropped whole, not trimmed: after columns 0 to 9, a run from 5 to 20
    // adds nothing.
    if (last < first || first <= prev_last) {
      // Empty, outside the line, or going back: dropped.
      repaired = true;
      continue;
    }
    // Touching runs become one: 0 to 3 followed by 4 to 7 is stored as 0 to 7.
    if (first == prev_last + 1) {
      out.runs[2 * runs - 1] = last;
      repaired = true;
      continue;
    }
    if (runs >= max_runs) {
      // Cannot happen with ordered, separated runs; kept as a bound.
      repaired = true;
      continue;
    }
    out.append(first, last);
  }
  out.end_line();
  if (ended) {
    // Runs stored before the data broke off stay in this line.
    status_ = -4;
    rst_report(RstCode::recoverable_decode, rst_where<kReport, "read()">);
  } else if (repaired) {
    rst_report(RstCode::recoverable_decode, rst_where<kReport, "read()">);
  }
  return out.byte_count;
}
