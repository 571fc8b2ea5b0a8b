// Binary pixel operations on run lines of the same size, without painting
// pixels: AND and OR of two bilevel run-line images, and a 32-bit label image
// in valued runs cut down to the set pixels of a bilevel run-line image. The
// input lines are not trusted: only what a read returned is walked, runs are
// clamped to the width, and the output never outgrows the caller's line.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/core/rst_compose.h"
#include "raster/core/base/rst_where.h"

class RstPixelBinaryOperationSameSizeRLECommon : public RstCompose {
 public:
  // Links inputs[0] (A) and inputs[1] (B).
  explicit RstPixelBinaryOperationSameSizeRLECommon(const std::vector<RstRead*>& inputs);
  ~RstPixelBinaryOperationSameSizeRLECommon() override;
  // A's header.
  void header(RstHeader& h) override;
  // The two run buffers; -1 "RstPixelBinaryOperation::initiate()".
  bool initiate() override;
  int skip(int n) override;
  void reset() override;
  int line_size() override { return line_size_; }

 protected:
  // Reads A and B into their buffers; false at the end of either.
  bool read_both();

  int line_size_ = 0;  // A's
  // The inputs, as initiate() found them.
  RstRead* a_input_ = nullptr;
  RstRead* b_input_ = nullptr;
  int32_t width_ = 0;
  // The lines as read, each on a 64-byte boundary inside its block
  // (a_block_, b_block_), after a guard pair.
  int32_t* a_runs_ = nullptr;
  int32_t* b_runs_ = nullptr;
  void* a_block_ = nullptr;
  void* b_block_ = nullptr;
  int a_size_ = 0, b_size_ = 0;    // bytes of the buffers
  int a_bytes_ = 0, b_bytes_ = 0;  // bytes the latest reads returned
};

class RstPixelBinaryOperationSameSizeRLE1 : public RstPixelBinaryOperationSameSizeRLECommon {
 public:
  using RstPixelBinaryOperationSameSizeRLECommon::RstPixelBinaryOperationSameSizeRLECommon;
  ~RstPixelBinaryOperationSameSizeRLE1() override;
  // The run buffers, and where the block kernels run, their work buffer;
  // -1 "RstPixelBinaryOperation::initiate()".
  bool initiate() override;
  // Bytes of the merged line (8 per run and the terminator), 0 at the end.
  int read(uint8_t* line) override;

 protected:
  virtual int merge_runs(uint8_t* line) = 0;
  // Copies n runs (as many as the line holds) and the terminator into line;
  // its byte count.
  int put_runs(uint8_t* line, const int32_t* runs, int32_t n) const;
  // Ends n runs already in line with the terminator; its byte count.
  static int end_runs(uint8_t* line, int32_t n);

  // Block kernels' work: the common part or the union; null where the
  // kernels do not run.
  int32_t* work_ = nullptr;
  int32_t* common_ = nullptr;
};

class RstPixelAndSameSizeRLE1 : public RstPixelBinaryOperationSameSizeRLE1 {
 public:
  static constexpr RstName kReport{"RstPixelAndSameSizeRLE1"};

  // Vector not of two present inputs: -2; not both 1-bit, 1-sample,
  // unsigned run lines of one size and colour type: -3;
  // "RstPixelAndSameSizeRLE1::create()".
  static RstRead* create(const std::vector<RstRead*>& inputs);
  using RstPixelBinaryOperationSameSizeRLE1::RstPixelBinaryOperationSameSizeRLE1;

 protected:
  int merge_runs(uint8_t* line) override;
};

class RstPixelOrSameSizeRLE1 : public RstPixelBinaryOperationSameSizeRLE1 {
 public:
  static constexpr RstName kReport{"RstPixelOrSameSizeRLE1"};

  // As the And; "RstPixelOrSameSizeRLE1::create()". Runs that touch join.
  static RstRead* create(const std::vector<RstRead*>& inputs);
  using RstPixelBinaryOperationSameSizeRLE1::RstPixelBinaryOperationSameSizeRLE1;

 protected:
  int merge_runs(uint8_t* line) override;
};

class RstPixelAndSameSizeRLEN32_RLE1 : public RstPixelBinaryOperationSameSizeRLECommon {
 public:
  static constexpr RstName kReport{"RstPixelAndSameSizeRLEN32_RLE1"};

  // {A 32-bit valued runs, B bilevel run lines} of one size, 1 sample,
  // unsigned. Vector: -2; other forms: -3;
  // "RstPixelAndSameSizeRLEN32_RLE1::create()".
  static RstRead* create(const std::vector<RstRead*>& inputs);
  using RstPixelBinaryOperationSameSizeRLECommon::RstPixelBinaryOperationSameSizeRLECommon;
  // A's valued runs kept where B is set: (value, first, last) triples and
  // the terminator (0, -1, -1); 12 bytes each. Triples beyond the line are
  // dropped.
  int read(uint8_t* line) override;
};
