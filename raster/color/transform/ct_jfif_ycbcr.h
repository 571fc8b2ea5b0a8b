// CtJfifYCbCr8: the 8-bit RGB <-> YCbCr conversion of JPEG pages. It is the
// fixed-point affine 3 x 3 matrix transformer with the same coefficients,
// offsets and rounding, so its output is the generic node's to the bit, but
// its pixel loop runs in 32-bit integers, 32, 16 or 8 pixels a step with
// AVX2, SSSE3 or SSE2 (chosen at run time): with 12 fraction bits and 8-bit samples no
// sum can leave 32 bits (the factories refuse matrices where one could). The
// scalar loop gives the same bytes and serves other machines and the last
// pixels of a line.
#pragma once

#include "raster/color/transform/ct_matrix.h"
#include "raster/color/transform/rst_matrix.h"
#include "raster/core/rst_read.h"

class CtJfifYCbCr8
    : public CtMatrixAffineMToN<UIntNBit<8>, UIntNBit<8>, 3, 3, CtFixed, CtMatrixConv<CtFixed, UIntNBit<8>>> {
 public:
  using Base = CtMatrixAffineMToN<UIntNBit<8>, UIntNBit<8>, 3, 3, CtFixed, CtMatrixConv<CtFixed, UIntNBit<8>>>;

  // a: the augmented 4 x 4 matrix in fixed point.
  explicit CtJfifYCbCr8(const RstMatrix<CtFixed>& a);
  ColorTransformer* clone() const override { return rst_new<CtJfifYCbCr8>(*this); }
  ColorTransformerInverse inverse() const override;
  void transform_samples(in_run in, out_run out, unsigned pixels) override;
  // The loop of a path: 0 scalar, 1 SSE2, 2 SSSE3, 3 AVX2 (each falling back to the
  // one below where the machine lacks it); all give the same bytes.
  void transform_by(int path, const uint8_t* in, uint8_t* out, unsigned pixels);
  // The fastest path this machine runs.
  static int best_path();

  // Gives node, when it is a matrix node running the generic 8-bit 3 x 3
  // affine transformer, this loop in its place; any other node, or no
  // memory for the swap, is left as it is. Nothing is reported.
  static RstRead* speed_up(RstRead* node);

 private:
#if defined(__SSE2__)
  // The pixels done, a multiple of eight; the scalar loop does the rest.
  unsigned transform_sse2(const uint8_t* in, uint8_t* out, unsigned pixels) const;
  // The same with SSSE3 byte shuffles, sixteen pixels a step, where the
  // processor has them (a multiple of sixteen done).
  unsigned transform_ssse3(const uint8_t* in, uint8_t* out, unsigned pixels) const;
  static bool has_ssse3();
  // Thirty-two pixels a step with AVX2 (a multiple of 32 done).
  unsigned transform_avx2(const uint8_t* in, uint8_t* out, unsigned pixels) const;
  static bool has_avx2();
#endif
  int32_t q_[9];         // raw coefficients, row by row
  int32_t t_[3];         // raw offsets plus one half for the rounding
  bool fits16_ = false;  // every coefficient a 16-bit integer: the vector loop
};
