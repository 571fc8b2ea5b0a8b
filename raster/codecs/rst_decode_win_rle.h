// Windows bitmap run-length decoding (BI_RLE8 and BI_RLE4) of one code stream
// into rows of 8-bit or packed 4-bit indices, bottom row first as stored.
// Every write is clipped to the row, and a row ends at its end-of-line code
// (pixels coded past the width are dropped); rows the codes skip or never
// reach are zero (index 0).
#pragma once

#include <cstdint>

#include "raster/codecs/rst_code_buffer.h"
#include "raster/core/rst_process.h"
#include "raster/core/base/rst_where.h"

class RstDecodeWinRLE : public RstProcess {
 public:
  RstDecodeWinRLE(RstRead* source, int32_t bits, const char* where);

  // The source's header as raw data.
  void header(RstHeader& h) override;
  bool initiate() override;
  int read(uint8_t* line) override;
  void reset() override;
  int line_size() override { return line_size_; }
  // True once every row still to come is zero: the codes reached their end
  // of bitmap, or ended early (then each such row is reported as it is read).
  bool rest_blank() const { return status_ <= 0 || y_ > t_; }
  bool code_lost() const { return status_ <= 0; }

 private:
  // Writes n pixels of value v (4 bits: alternating nibbles) from pixel X.
  void run(uint8_t* line, int32_t n, int32_t v);
  // Copies an absolute run of n pixels; false when the code ends inside it.
  bool absolute(uint8_t* line, int32_t n);
  void put(uint8_t* line, int32_t x, int32_t v);
  // Marks the code ended before its end of bitmap: warning 4 for this row
  // unless it was complete, and for every later row.
  int lost();

  int32_t bits_;
  const char* where_;
  int32_t width_ = 0;
  int32_t line_size_ = 0;
  int32_t rows_left_ = 0;
  int64_t y_ = 0;  // row being delivered
  int64_t t_ = 0;  // row the codes stand at
  int64_t x_ = 0;  // pixel the codes stand at
  int32_t status_ = 1;
  RstCodeBuffer code_;
};

class RstDecodeWinRLE8 {
 public:
  static constexpr RstName kReport{"RstDecodeWinRLE8"};

  // Null source: -2 "RstDecodeWinRLE8::create()"; no code buffer: -1, null.
  static RstRead* create(RstRead* source);
};

class RstDecodeWinRLE4 {
 public:
  static constexpr RstName kReport{"RstDecodeWinRLE4"};

  // Null source: -2 "RstDecodeWinRLE4::create()"; no code buffer: -1, null.
  static RstRead* create(RstRead* source);
};

// The decoder of the fronts above, reporting under their names.
template <int Bits>
class RstWinRLEDecoder : public RstDecodeWinRLE {
 public:
  explicit RstWinRLEDecoder(RstRead* source)
      : RstDecodeWinRLE(source, Bits,
                        Bits == 8 ? rst_where<RstDecodeWinRLE8::kReport, "read()">
                                  : rst_where<RstDecodeWinRLE4::kReport, "read()">) {}
};
