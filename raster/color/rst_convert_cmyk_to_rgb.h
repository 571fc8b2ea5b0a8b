// CMYK to RGB as the inks print on paper: a colour is the multilinear blend
// of the sixteen colours that empty and full inks give (white, the three
// process inks, their overprints, black over each). PDF viewers show
// DeviceCMYK images so when no profile is at hand, where the plain
// complement (R = 1 - C - K) shows full cyan far too saturated and dark
// tones too dark.
#pragma once

#include "raster/color/transform/color_transformer.h"
#include "raster/core/rst_read.h"
#include "raster/core/base/rst_where.h"

class CtCMYKToRGB : public CtColorTransformerMToN<UIntNBit<8>, UIntNBit<8>> {
 public:
  CtCMYKToRGB() : CtColorTransformerMToN<UIntNBit<8>, UIntNBit<8>>(4, 3) {}
  ColorTransformer* clone() const override;
  // The blend folds many inks onto one colour: there is no inverse.
  ColorTransformerInverse inverse() const override { return {nullptr, CtInverseStatus::none}; }
  bool usable() const override { return true; }
  void transform_samples(in_run in, out_run out, unsigned pixels) override;
};

class RstConvertCMYKToRGB {
 public:
  static constexpr RstName kReport{"RstConvertCMYKToRGB"};

  // An 8-bit CMYK source as s_rgb lines. No source: -2; a source of another
  // layout: -3; both "RstConvertCMYKToRGB::create()".
  static RstRead* create(RstRead* source);
};
