// The matrix transformers: depth scaling, rounding and clipping in double,
// the 20.12 fixed-point arithmetic of 8 -> 8, inverses that change the depth
// back and give the first matrix again, clones, and the matrices the fixed
// point cannot hold.
#include "raster/color/transform/ct_matrix.h"

#include "raster/color/transform/ct_jfif_ycbcr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../clone_inverse_sweep.h"
#include "../color_attributes_stub.h"
#include "raster/color/transform/rst_transform_color_matrix.h"
#include "raster/core/rst_status_recorder.h"

namespace {

using M = RstMatrix<double>;
using U8 = UIntNBit<8>;
using U16 = UIntNBit<16>;
template <class O>
using DConv = CtMatrixConv<double, O>;
using FConv = CtMatrixConv<CtFixed, U8>;
using Owned = std::unique_ptr<ColorTransformer>;

// A wrong element count is reported, but EXPECT does not stop the test, so the vector is then cut
// or padded with zeros and the matrix still finds exactly r x c doubles, row after row, behind the
// pointer it is given.
M make(uint32_t r, uint32_t c, std::vector<double> e, bool affine = false) {
  EXPECT_EQ(e.size(), size_t(r) * c) << "a fixture of the wrong size";
  e.resize(size_t(r) * c);
  return M(r, c, e.data(), affine);
}

// Runs a transformer over pixels of In samples, giving Out samples.
template <class I, class O>
std::vector<uint32_t> run(ColorTransformer& t, const std::vector<uint32_t>& in) {
  std::vector<I> raw(in.begin(), in.end());
  size_t pixels = in.size() / size_t(t.input_channels());
  // One element more than the transformer should fill carries the mark 0xA5. If it changes, the
  // transformer wrote beyond pixels x channels; the mark is left out of the returned samples.
  std::vector<O> out(pixels * size_t(t.channels()) + 1, O(0xA5));
  t.transform(raw.data(), out.data(), unsigned(pixels));
  EXPECT_EQ(out.back(), O(0xA5)) << "written past the pixels";
  return std::vector<uint32_t>(out.begin(), out.end() - 1);
}
// These two serve transformers that keep the depth. Where the depth changes, run is called with
// both types spelled out and the call put in parentheses, because a macro would otherwise split
// its arguments at the comma between the types.
auto run8 = run<uint8_t, uint8_t>;
auto run16 = run<uint16_t, uint16_t>;

class MatrixTransformer : public RstStatusTest {};

TEST_F(MatrixTransformer, DoubleArithmeticRoundsHalfUpAndClips) {
  CtMatrixLinearMToN<U16, U16, 3, 1, double, DConv<U16>> mean(make(1, 3, {0.5, 0.25, 0.25}));
  // Both pixels land exactly on a half: 0.5 x 65535 is 32767.5, and so is 0.25 x 65535 taken
  // twice. Rounding half up gives 32768, where truncation would give 32767.
  EXPECT_EQ(run16(mean, {65535, 0, 0, 0, 65535, 65535}), (std::vector<uint32_t>{32768, 32768}));
  CtMatrixAffine<U16, U16, double, DConv<U16>> shift(make(2, 2, {1, 0.5, 0, 1}, true));
  EXPECT_EQ(shift.input_channels(), 1);
  EXPECT_EQ(shift.channels(), 1);
  // The offset column is a fraction of full scale, so 0.5 adds 32767.5. Then 0 gives 32768, 40000
  // gives 72767.5 and clips to 65535, and 100 gives 32867.5, which rounds to 32868.
  EXPECT_EQ(run16(shift, {0, 40000, 100}), (std::vector<uint32_t>{32768, 65535, 32868}));
  CtMatrixLinear<U16, U16, double, DConv<U16>> negative(make(1, 1, {-1}));
  EXPECT_EQ(run16(negative, {0, 1, 65535}), (std::vector<uint32_t>{0, 0, 0}));
  // The general loop and the fixed-size forms agree.
  M rgb = make(3, 3, {0.9, 0.2, -0.1, 0.05, 0.8, 0.3, -0.2, 0.1, 1.2});
  CtMatrixLinear<U16, U16, double, DConv<U16>> general(rgb);
  CtMatrixLinearMToN<U16, U16, 3, 3, double, DConv<U16>> sized(rgb);
  // The white pixel makes the clip part of the comparison: its second and third rows sum to 1.15
  // and 1.1 of full scale. The other pixels mix small and large samples, so that a swapped row or
  // column would show.
  std::vector<uint32_t> px{0, 0, 0, 65535, 65535, 65535, 1000, 30000, 65000, 40000, 2, 12345};
  EXPECT_EQ(run16(general, px), run16(sized, px));
  // An augmented matrix describes the same mapping with no offset, so both affine forms have to
  // reproduce the linear result exactly.
  CtMatrixAffine<U16, U16, double, DConv<U16>> general_affine(rgb.augmented());
  CtMatrixAffineMToN<U16, U16, 3, 3, double, DConv<U16>> sized_affine(rgb.augmented());
  EXPECT_EQ(run16(general_affine, px), run16(sized, px));
  EXPECT_EQ(run16(sized_affine, px), run16(sized, px));
  // A fixed-size form given a matrix of another shape does not run.
  CtMatrixLinearMToN<U16, U16, 3, 3, double, DConv<U16>> wrong(make(1, 3, {1, 1, 1}));
  EXPECT_FALSE(wrong.usable());
}

TEST_F(MatrixTransformer, SixteenToEightAndItsInverse) {
  Owned down(RstTransformColorMatrix::create_color_transformer<U8>(SampleLayout(16, 1), make(1, 1, {1})));
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->input_bits(), 16);
  EXPECT_EQ(down->bits(), 8);
  // Going from 16 to 8 bits divides by 257. 128 / 257 is 0.498 and rounds to 0, while 129 / 257 is
  // 0.502 and rounds to 1, so the pair pins down the rounding threshold.
  EXPECT_EQ((run<uint16_t, uint8_t>(*down, {65535, 128, 129, 0})), (std::vector<uint32_t>{255, 0, 1, 0}));
  ColorTransformerInverse up = down->inverse();
  ASSERT_EQ(up.status, 0);
  // inverse() hands back a raw pointer together with a status; the caller owns the transformer,
  // hence the unique_ptr around each result.
  Owned up_owned(up.transformer);
  ASSERT_NE(up_owned, nullptr);
  EXPECT_NE((dynamic_cast<CtMatrixLinear<U8, U16, double, DConv<U16>>*>(up_owned.get())), nullptr);
  // The way back multiplies by 257, the ratio of 65535 to 255: 1 becomes 257 and 128 becomes
  // 32896, and both ends of the range are met exactly.
  EXPECT_EQ((run<uint8_t, uint16_t>(*up_owned, {255, 1, 128, 0})), (std::vector<uint32_t>{65535, 257, 32896, 0}));
  // Inverse of the inverse: the first matrix, bit for bit.
  ColorTransformerInverse again = up_owned->inverse();
  Owned again_owned(again.transformer);
  auto* back = dynamic_cast<CtMatrixLinear<U16, U8, double, DConv<U8>>*>(again_owned.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->source_matrix()(0, 0), 1.0);
}

TEST_F(MatrixTransformer, InverseClassesAndTheirMatrices) {
  // Each diagonal element exceeds the sum of the others in its row, so the matrix is certainly
  // invertible. All elements are positive and the rows sum to 0.875, 0.9 and 0.9, so the forward
  // pass cannot clip and loses only the rounding.
  M a = make(3, 3, {0.5, 0.25, 0.125, 0.1, 0.6, 0.2, 0.05, 0.15, 0.7});
  CtReduceMatrixLinearMToN<U16, U16, 3, 3, double, DConv<U16>> reduce(a);
  ColorTransformerInverse inv = reduce.inverse();
  Owned inv_owned(inv.transformer);
  ASSERT_EQ(inv.status, 0);
  auto* linear = dynamic_cast<CtMatrixLinearMToN<U16, U16, 3, 3, double, DConv<U16>>*>(inv_owned.get());
  ASSERT_NE(linear, nullptr);
  // The inverse of the reducing form has to be the plain linear form. The cast above alone would
  // not show this if the reducing class derives from the linear one.
  EXPECT_EQ((dynamic_cast<CtReduceMatrixLinearMToN<U16, U16, 3, 3, double, DConv<U16>>*>(inv_owned.get())), nullptr);
  Owned twice(linear->inverse().transformer);
  auto* first = dynamic_cast<CtMatrixLinearMToN<U16, U16, 3, 3, double, DConv<U16>>*>(twice.get());
  ASSERT_NE(first, nullptr);
  // The comparison is exact on purpose. Inverting twice in double would in general leave
  // differences in the last bits, so equality shows that the first matrix is kept and handed back,
  // not computed again.
  EXPECT_TRUE(std::equal(a.elements(), a.elements() + 9, first->source_matrix().elements()));
  EXPECT_TRUE(std::equal(reduce.working_matrix().elements(), reduce.working_matrix().elements() + 9,
                         first->working_matrix().elements()));
  // Pixels go there and back within a level.
  std::vector<uint32_t> px{1000, 20000, 50000, 65535, 0, 30000};
  std::vector<uint32_t> back = run16(*linear, run16(reduce, px));
  for (size_t i = 0; i < px.size(); ++i) EXPECT_NEAR(double(back[i]), double(px[i]), 2.0) << i;

  // No inverse: singular, or not square.
  CtMatrixLinearMToN<U16, U16, 3, 3, double, DConv<U16>> singular(make(3, 3, {1, 2, 3, 2, 4, 6, 1, 1, 1}));
  CtMatrixLinearMToN<U16, U16, 3, 1, double, DConv<U16>> gray(make(1, 3, {0.3, 0.6, 0.1}));
  CtMatrixLinearMToN<U8, U8, 3, 1, CtFixed, FConv> gray8(rst_fixed_matrix(make(1, 3, {0.3, 0.6, 0.1})));
  for (ColorTransformer* t : std::initializer_list<ColorTransformer*>{&singular, &gray, &gray8}) {
    ColorTransformerInverse none = t->inverse();
    EXPECT_EQ(none.transformer, nullptr);
    EXPECT_EQ(none.status, CtInverseStatus::none);
  }
  // Affine 16 -> 8: the inverse is the affine 8 -> 16 of the same form.
  CtMatrixAffineMToN<U16, U8, 3, 3, double, DConv<U8>> affine(a.augmented());
  Owned affine_inv(affine.inverse().transformer);
  EXPECT_NE((dynamic_cast<CtMatrixAffineMToN<U8, U16, 3, 3, double, DConv<U16>>*>(affine_inv.get())), nullptr);
}

TEST_F(MatrixTransformer, CloneOutlivesItsOriginal) {
  M a = make(4, 4, {0.5, 0.1, 0.1, 0.1, 0.2, 0.6, 0.1, -0.05, 0.1, 0.1, 0.7, 0.02, 0, 0, 0, 1}, true);
  std::vector<uint32_t> px{10, 20, 30, 200, 100, 50, 255, 255, 255};
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed);
    // Here fixed chooses the form with its channel counts in the type, not the arithmetic: both
    // branches compute in CtFixed. The double arithmetic is covered after the loop.
    Owned original(fixed ? static_cast<ColorTransformer*>(
                               new CtMatrixAffineMToN<U8, U8, 3, 3, CtFixed, FConv>(rst_fixed_matrix(a)))
                         : new CtMatrixAffine<U8, U8, CtFixed, FConv>(rst_fixed_matrix(a)));
    std::vector<uint32_t> expected = run8(*original, px);
    Owned copy(original->clone());
    // The original is destroyed before the copy runs, so a clone that still pointed into its
    // matrix or offsets would read freed memory, which a memory checker reports even where the
    // pixels happen to agree.
    original.reset();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(run8(*copy, px), expected);
  }
  Owned d(new CtMatrixAffine<U16, U16, double, DConv<U16>>(a));
  std::vector<uint32_t> expected = run16(*d, {1000, 2000, 3000});
  Owned copy(d->clone());
  d.reset();
  EXPECT_EQ(run16(*copy, {1000, 2000, 3000}), expected);
}

TEST_F(MatrixTransformer, FixedPointSumsRoundAndClip) {
  M gray = make(1, 3, {0.299, 0.587, 0.114});
  CtMatrixLinearMToN<U8, U8, 3, 1, CtFixed, FConv> t(rst_fixed_matrix(gray));
  // Coefficients are truncated to 12 fraction bits, not rounded: 0.299 x 4096 is 1224.7 and gives
  // 1224, 0.587 gives 2404 and 0.114 gives 466. They sum to 4094, not 4096, yet white still comes
  // out as 255: 255 x 4094 + 2048 is 1046018, and dividing by 4096 leaves 255.
  EXPECT_EQ(t.working_matrix()(0, 0).raw(), 1224);
  EXPECT_EQ(t.working_matrix()(0, 1).raw(), 2404);
  EXPECT_EQ(t.working_matrix()(0, 2).raw(), 466);
  EXPECT_EQ(run8(t, {255, 255, 255, 1, 1, 1, 128, 128, 128, 255, 0, 0, 10, 20, 30}),
            (std::vector<uint32_t>{255, 1, 128, 76, 18}));
  CtMatrixLinear<U8, U8, CtFixed, FConv> general(rst_fixed_matrix(gray));
  EXPECT_EQ(run8(general, {10, 20, 30, 255, 0, 0}), (std::vector<uint32_t>{18, 76}));
  // The output conversion: + 0.5, drop the fraction; clip at 0 and 0xff000.
  FConv conv;
  // The raw value 0xff000 is 255 x 4096, the largest that needs no clip. INT32_MAX is among the
  // cases because adding the rounding 2048 to it in 32 bits would overflow, so a conversion in 32
  // bits has to clip before it adds.
  struct Case {
    int32_t y;
    uint8_t out;
  } cases[] = {{2048, 1}, {2047, 0}, {0xff000, 255}, {0xff001, 255}, {INT32_MAX, 255}, {-1, 0}, {INT32_MIN, 0}};
  for (const Case& c : cases) EXPECT_EQ(conv(CtFixed::from_raw(c.y)), c.out) << c.y;
  // Offsets from the truncated column: 0.5 is 2048 x 255.
  CtMatrixAffine<U8, U8, CtFixed, FConv> shift(rst_fixed_matrix(make(2, 2, {1, 0.5, 0, 1}, true)));
  EXPECT_EQ(shift.offset(0).raw(), 522240);
  // For sample 0 the sum is 522240 + 2048 = 524288, exactly 128 x 4096. Sample 127 gives 254.5,
  // which rounds to 255, and from 128 on the result clips.
  EXPECT_EQ(run8(shift, {0, 200, 127, 128}), (std::vector<uint32_t>{128, 255, 255, 255}));
  CtMatrixAffine<U8, U8, CtFixed, FConv> tenth(rst_fixed_matrix(make(2, 2, {1, 0.1, 0, 1}, true)));
  // The order of the steps matters: 0.1 is first truncated to raw 409 and only then multiplied by
  // 255, giving 104295. Scaling first and truncating last would give 104448.
  EXPECT_EQ(tenth.offset(0).raw(), 409 * 255);
  // A tiny negative coefficient truncates to 0 and acts as absent.
  CtMatrixLinearMToN<U8, U8, 3, 1, CtFixed, FConv> absent(rst_fixed_matrix(make(1, 3, {1, -0.0001, 0})));
  EXPECT_EQ(run8(absent, {100, 255, 0, 0, 255, 255}), (std::vector<uint32_t>{100, 0}));
  // The inverse of diag(2) is built from raw 2048.
  CtMatrixLinearMToN<U8, U8, 3, 3, CtFixed, FConv> twice(rst_fixed_matrix(make(3, 3, {2, 0, 0, 0, 2, 0, 0, 0, 2})));
  Owned half(twice.inverse().transformer);
  auto* h = dynamic_cast<CtMatrixLinearMToN<U8, U8, 3, 3, CtFixed, FConv>*>(half.get());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->working_matrix()(0, 0).raw(), 2048);
  EXPECT_EQ(run8(*h, {200, 200, 200}), (std::vector<uint32_t>{100, 100, 100}));
}

// Y Cb Cr of R G B, offsets in the last column.
M ycbcr() {
  // The Cb and Cr coefficients each sum to zero, so any gray gives just the offset 0.5, half of
  // full scale. The Y coefficients sum to 1, so white stays white.
  return make(4, 4,
              {0.298819, 0.586814, 0.114367, 0, -0.1687036278006804, -0.33129637219931957, 0.5, 0.5, 0.5,
               -0.4184468774824189, -0.08155312251758104, 0.5, 0, 0, 0, 1},
              true);
}

// The matrix applied in double to 8-bit samples, as the test reads it.
struct DoubleAffine {
  double q[3][4];
  explicit DoubleAffine(const M& a) {
    // Samples stay in 0..255 here while the offsets are fractions of full scale, so only the last
    // column is multiplied by 255: 0.5 becomes 127.5. The row 0 0 0 1 of the matrix is not needed.
    for (uint32_t j = 0; j < 3; ++j)
      for (uint32_t k = 0; k < 4; ++k) q[j][k] = a(j, k) * (k == 3 ? 255.0 : 1.0);
  }
  void apply(const uint8_t* in, double* out) const {
    for (int j = 0; j < 3; ++j) {
      double y = q[j][3] + q[j][0] * in[0] + q[j][1] * in[1] + q[j][2] * in[2];
      out[j] = std::floor(std::clamp(y, 0.0, 255.0) + 0.5);
    }
  }
};

TEST_F(MatrixTransformer, FixedPointYCbCrStaysWithinALevelOfDouble) {
  M a = ycbcr();
  std::unique_ptr<M> a_inv(a.inverse());
  ASSERT_NE(a_inv, nullptr);
  // b_ref comes from the matrix inverted in double, while backward comes from the transformer's
  // own inverse, so the second bound also covers the error that building the inverse adds.
  const DoubleAffine f_ref(a), b_ref(*a_inv);
  Owned forward(RstTransformColorMatrix::create_color_transformer(SampleLayout(8, 3), a));
  ASSERT_NE(forward, nullptr);
  ASSERT_NE((dynamic_cast<CtMatrixAffineMToN<U8, U8, 3, 3, CtFixed, FConv>*>(forward.get())), nullptr);
  ColorTransformerInverse inv = forward->inverse();
  ASSERT_EQ(inv.status, 0);
  Owned backward(inv.transformer);
  ASSERT_NE(backward, nullptr);
  // Every colour, one line of 65536 pixels per red value.
  std::vector<uint8_t> in(3 * 65536), out(3 * 65536), back(3 * 65536);
  int worst_forward = 0, worst_backward = 0;
  for (int r = 0; r < 256; ++r) {
    for (int i = 0; i < 65536; ++i) {
      in[3 * size_t(i)] = uint8_t(r);
      in[3 * size_t(i) + 1] = uint8_t(i >> 8);
      in[3 * size_t(i) + 2] = uint8_t(i);
    }
    forward->transform(in.data(), out.data(), 65536);
    // The inverse is fed the same triples as the forward direction, not its output. This way it
    // also meets Y Cb Cr values that no RGB colour produces, and those are the ones that need
    // clipping.
    backward->transform(in.data(), back.data(), 65536);
    for (size_t i = 0; i < 65536; ++i) {
      double f[3], b[3];
      f_ref.apply(&in[3 * i], f);
      b_ref.apply(&in[3 * i], b);
      for (int j = 0; j < 3; ++j) {
        worst_forward = std::max(worst_forward, int(std::fabs(f[j] - out[3 * i + size_t(j)])));
        worst_backward = std::max(worst_backward, int(std::fabs(b[j] - back[3 * i + size_t(j)])));
      }
    }
  }
  EXPECT_LE(worst_forward, 1);
  EXPECT_LE(worst_backward, 1);
}

// The dedicated JPEG colour loop gives the generic fixed-point output to the
// bit, both ways, for every colour and on each of its paths (scalar, SSE2,
// SSSE3, AVX2 where the machine has them); its inverse and clone keep the loop.
TEST_F(MatrixTransformer, JfifLoopMatchesTheGenericFixedPoint) {
  M a = ycbcr();
  Owned generic(RstTransformColorMatrix::create_color_transformer(SampleLayout(8, 3), a));
  ASSERT_NE(generic, nullptr);
  Owned generic_back(generic->inverse().transformer);
  ASSERT_NE(generic_back, nullptr);
  CtJfifYCbCr8 fast(rst_fixed_matrix(a));
  ASSERT_TRUE(fast.usable());
  ColorTransformerInverse inv = fast.inverse();
  ASSERT_EQ(inv.status, 0);
  Owned fast_back(inv.transformer);
  ASSERT_NE(dynamic_cast<CtJfifYCbCr8*>(fast_back.get()), nullptr);
  // The forward comparison below runs on this clone and the backward one on the inverse, so both
  // derived objects are tested by their pixels as well as by their type.
  Owned fast_clone(fast.clone());
  ASSERT_NE(dynamic_cast<CtJfifYCbCr8*>(fast_clone.get()), nullptr);
  struct Pair {
    const char* name;
    ColorTransformer* want;
    CtJfifYCbCr8* got;
  } pairs[] = {{"forward", generic.get(), static_cast<CtJfifYCbCr8*>(fast_clone.get())},
               {"backward", generic_back.get(), static_cast<CtJfifYCbCr8*>(fast_back.get())}};
  std::vector<uint8_t> in(3 * 65536), want(3 * 65536), got(3 * 65536);
  for (const Pair& p : pairs)
    for (int path = 0; path <= 3; ++path) {
      SCOPED_TRACE(std::string(p.name) + " path " + std::to_string(path));
      size_t differing = 0;
      for (int r = 0; r < 256; ++r) {
        for (int i = 0; i < 65536; ++i) {
          in[3 * size_t(i)] = uint8_t(r);
          in[3 * size_t(i) + 1] = uint8_t(i >> 8);
          in[3 * size_t(i) + 2] = uint8_t(i);
        }
        p.want->transform(in.data(), want.data(), 65536);
        // In two calls, so that the vector loops' last pixels go the scalar way.
        p.got->transform_by(path, in.data(), got.data(), 65531);
        p.got->transform_by(path, in.data() + 3 * 65531, got.data() + 3 * 65531, 5);
        // The comparison yields 0 or 1 for a whole line, so this counts the red values with at
        // least one wrong byte, 256 at most, and not the pixels.
        differing += want != got;
      }
      EXPECT_EQ(differing, 0u);
    }
}

TEST_F(MatrixTransformer, MatricesFixedPointCannotHoldAreRefused) {
  // The largest whole coefficient that three channels can share: 685 x 4096 x 255 x 3 is
  // 2146406400, just below INT32_MAX, and the rounding 2048 still fits on top.
  Owned big(RstTransformColorMatrix::create_color_transformer(SampleLayout(8, 3), make(1, 3, {685, 685, 685})));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(run8(*big, {1, 0, 0, 0, 0, 0}), (std::vector<uint32_t>{255, 0}));
  EXPECT_TRUE(status.errors().empty());
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // With 686 the same sum is 2149539840 and no longer fits in 32 bits; 1e6 is too large as a raw
  // value already. The offset 8422 x 4096 x 255 is 8796610560, whose low 32 bits are a
  // harmless-looking 206675968, so a bound tested after wrapping would miss it.
  struct Case {
    int bits;
    M m;
  } cases[] = {
      {8, make(1, 3, {686, 686, 686})},
      {8, make(1, 1, {1e6})},
      {16, make(1, 1, {nan})},
      {16, make(1, 1, {inf})},
      {8, make(1, 1, {-inf})},
      {8, make(2, 2, {1, 8422, 0, 1}, true)},
      {16, make(0, 0, {})},
      {16, make(1, 1, {1}, true)},
  };
  for (const Case& c : cases) {
    status.clear();
    EXPECT_EQ(RstTransformColorMatrix::create_color_transformer(SampleLayout(c.bits, int(c.m.cols())), c.m), nullptr);
    // The list is cleared before each case, so this demands exactly one report for each refusal,
    // not merely the right one among several.
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstTransformColorMatrix::create()"}}));
  }
  // 16-bit samples compute in double: large finite coefficients are fine.
  status.clear();
  Owned wide(RstTransformColorMatrix::create_color_transformer(SampleLayout(16, 1), make(1, 1, {1e6})));
  EXPECT_NE(wide, nullptr);
  // An inverse that leaves the fixed-point range is refused: raw 1 inverts
  // to 4096.0, whose sums wrap.
  Owned tiny(RstTransformColorMatrix::create_color_transformer(SampleLayout(8, 1), make(1, 1, {0.0003})));
  ASSERT_NE(tiny, nullptr);
  ColorTransformerInverse inv = tiny->inverse();
  EXPECT_EQ(inv.transformer, nullptr);
  EXPECT_EQ(inv.status, CtInverseStatus::none);
  // A missing inverse is an answer given through the status field and not an error, so nothing may
  // be reported for it.
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(MatrixTransformer, AllocationFailures) {
  M a = ycbcr();
  // With this matrix 8 bits selects the fixed-point transformer and 16 bits the double one, so
  // clone and inverse are swept for both kinds of arithmetic.
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    pk::test::sweep_clone_and_inverse(
        [&] { return RstTransformColorMatrix::create_color_transformer(SampleLayout(bits, 3), a); });
  }
  EXPECT_TRUE(status.errors().empty()) << "bare transformers report no memory failure";
}

}  // namespace
