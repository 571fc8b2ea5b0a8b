// RGB and HSL: the listed cases at 8 and 16 bits, every 8-bit colour
// against real-valued HSL and back, the nodes, and the refused layouts.
#include "raster/color/transform/rst_transform_color_hsl.h"

#include <array>
#include <cmath>
#include <memory>

#include "../color_attributes_stub.h"
#include "../color_test_support.h"
#include "raster/core/rst_status_recorder.h"

namespace {

using U8 = UIntNBit<8>;
using U16 = UIntNBit<16>;
using Px = std::array<uint32_t, 3>;

// Checks the RGB and HSL transformers at three levels: single pixels through apply, every 8-bit
// colour against a floating-point reference, and whole nodes reading from a LineSource. Hue is
// stored in 256 steps a turn at 8 bits and 65536 at 16, while saturation and lightness scale to
// the largest sample value. The last tests cover refused sample layouts and failed allocations,
// where the source stays with the caller.
template <class C, class V>
Px apply(Px in) {
  C t;
  V raw[3] = {V(in[0]), V(in[1]), V(in[2])}, out[3];
  t.transform(raw, out, 1);
  return {out[0], out[1], out[2]};
}

class HSL : public RstStatusTest {};

TEST_F(HSL, ListedCases) {
  struct Case {
    Px in, out;
  };
  // For {200, 100, 200} the lightness is (200 + 100) / 2 = 150 and the saturation 100 / (510 -
  // 300) x 255 = 121. Red is tested first as the maximum, so the hue is (-1 + 6) / 6 x 256 = 213.
  // For {255, 0, 1} the hue rounds up to 256, which wraps to 0.
  Case to_hsl[] = {
      {{0, 0, 0}, {0, 0, 0}},        {{255, 255, 255}, {0, 0, 255}},
      {{10, 10, 10}, {0, 0, 10}},    {{255, 0, 0}, {0, 255, 128}},
      {{0, 255, 0}, {85, 255, 128}}, {{0, 0, 255}, {171, 255, 128}},
      {{255, 0, 1}, {0, 255, 128}},  {{1, 0, 0}, {0, 255, 1}},
      {{0, 1, 1}, {128, 255, 1}},    {{200, 100, 200}, {213, 121, 150}},
  };
  for (const Case& c : to_hsl)
    EXPECT_EQ((apply<CtRGBToHSL<U8, U8>, uint8_t>(c.in)), c.out) << c.in[0] << "," << c.in[1] << "," << c.in[2];
  // Full red does not come back exactly: its lightness 127.5 was stored as 128, so the smallest
  // channel becomes 2 x 128 - 255 = 1. With saturation 0 the hue is ignored, as {200, 0, 3} shows.
  Case to_rgb[] = {
      {{0, 0, 77}, {77, 77, 77}},      {{200, 0, 3}, {3, 3, 3}},           {{0, 255, 128}, {255, 1, 1}},
      {{85, 255, 128}, {3, 255, 1}},   {{171, 255, 128}, {3, 1, 255}},     {{43, 255, 128}, {253, 255, 1}},
      {{42, 255, 128}, {255, 251, 1}}, {{100, 255, 255}, {255, 255, 255}}, {{100, 255, 0}, {0, 0, 0}},
  };
  for (const Case& c : to_rgb)
    EXPECT_EQ((apply<CtHSLToRGB<U8, U8>, uint8_t>(c.in)), c.out) << c.in[0] << "," << c.in[1] << "," << c.in[2];
  EXPECT_EQ((apply<CtRGBToHSL<U16, U16>, uint16_t>({65535, 65535, 65535})), (Px{0, 0, 65535}));
  EXPECT_EQ((apply<CtRGBToHSL<U16, U16>, uint16_t>({65535, 0, 0})), (Px{0, 65535, 32768}));
  // A third of a turn is 65536 / 3, rounded to 21845.
  EXPECT_EQ((apply<CtRGBToHSL<U16, U16>, uint16_t>({0, 65535, 0})), (Px{21845, 65535, 32768}));
  EXPECT_EQ((apply<CtRGBToHSL<U16, U16>, uint16_t>({65535, 0, 1})), (Px{0, 65535, 32768})) << "the hue wraps";
  EXPECT_EQ((apply<CtHSLToRGB<U16, U16>, uint16_t>({0, 0, 1234})), (Px{1234, 1234, 1234}));
  EXPECT_EQ((apply<CtHSLToRGB<U16, U16>, uint16_t>({0, 65535, 32768})), (Px{65535, 1, 1}));
  EXPECT_EQ((apply<CtHSLToRGB<U16, U16>, uint16_t>({21845, 65535, 32768})), (Px{3, 65535, 1}));
}

// Real-valued HSL of an 8-bit colour: hue as a fraction of a turn.
void real_hsl(double r, double g, double b, double& h, double& s, double& l) {
  double hi = std::max({r, g, b}), lo = std::min({r, g, b}), d = hi - lo;
  l = (hi + lo) / 2;
  // Grays leave here because the hue formulas below divide by d.
  if (d == 0) {
    h = s = 0;
    return;
  }
  // The second divisor is 0 only for white, which has already returned as a gray.
  s = l <= 0.5 ? d / (hi + lo) : d / (2 - hi - lo);
  // Adding 6 before fmod keeps the hue positive when blue exceeds green. Where two channels tie
  // for the maximum, the branches agree: yellow gives 1 / 6 through red and (-1 + 2) / 6 through
  // green.
  if (hi == r) h = std::fmod((g - b) / d + 6, 6) / 6;
  else if (hi == g) h = ((b - r) / d + 2) / 6;
  else h = ((r - g) / d + 4) / 6;
}

TEST_F(HSL, EveryEightBitColourAndBack) {
  CtRGBToHSL<U8, U8> forward;
  CtHSLToRGB<U8, U8> backward;
  // The buffers hold one red value with all 65536 pairs of green and blue, and are reused for each
  // of the 256 red values.
  std::vector<uint8_t> in(3 * 65536), hsl(3 * 65536), rgb(3 * 65536);
  double worst_h = 0, worst_s = 0, worst_l = 0;
  int worst_back = 0;
  for (int r = 0; r < 256; ++r) {
    for (size_t i = 0; i < 65536; ++i) {
      in[3 * i] = uint8_t(r);
      // The high byte of i is green and the low byte blue, so i = 0x1234 gives 0x12 and 0x34.
      in[3 * i + 1] = uint8_t(i >> 8);
      in[3 * i + 2] = uint8_t(i);
    }
    forward.transform(in.data(), hsl.data(), 65536);
    backward.transform(hsl.data(), rgb.data(), 65536);
    for (size_t i = 0; i < 65536; ++i) {
      double h, s, l;
      real_hsl(in[3 * i] / 255.0, in[3 * i + 1] / 255.0, in[3 * i + 2] / 255.0, h, s, l);
      double dh = std::fabs(h * 256 - hsl[3 * i]);
      // Hue is a circle, so the shorter way round counts: 255.9 stored as 0 is off by 0.1, not
      // 255.9. Grays are skipped because their hue has no meaning.
      if (s != 0) worst_h = std::max(worst_h, std::min(dh, 256 - dh));
      worst_s = std::max(worst_s, std::fabs(s * 255 - hsl[3 * i + 1]));
      worst_l = std::max(worst_l, std::fabs(l * 255 - hsl[3 * i + 2]));
      for (int j = 0; j < 3; ++j)
        worst_back = std::max(worst_back, std::abs(int(rgb[3 * i + size_t(j)]) - int(in[3 * i + size_t(j)])));
    }
  }
  // Half a step is the most that correct rounding can be off, and the small extra absorbs
  // floating-point error.
  EXPECT_LE(worst_h, 0.5 + 1e-9);
  EXPECT_LE(worst_s, 0.5 + 1e-9);
  EXPECT_LE(worst_l, 0.5 + 1e-9);
  // The way back starts from rounded HSL, so some loss is expected: green {0, 255, 0} becomes {85,
  // 255, 128} and returns as {3, 255, 1}.
  EXPECT_LE(worst_back, 4);
}

TEST_F(HSL, NodesAndInverses) {
  auto* src = new LineSource(image_header(2, 1, 8, 3, RstColorType::s_rgb()), {{255, 0, 0, 200, 100, 200}});
  Held<> to_hsl(RstTransformColorRGBToHSL::create(src, RstColorType::hsl()));
  ASSERT_NE(to_hsl, nullptr);
  EXPECT_EQ(RstHeader(to_hsl.get()).color_type, RstColorType::hsl());
  // release hands the first node to the second, so only back holds the pair from here on.
  Held<> back(RstTransformColorHSLToRGB::create(to_hsl.release(), RstColorType::s_rgb()));
  ASSERT_NE(back, nullptr);
  // {213, 121, 150} is the HSL of the second source pixel, so the node pair has to agree with the
  // bare transformer on it.
  Px second = apply<CtHSLToRGB<U8, U8>, uint8_t>({213, 121, 150});
  EXPECT_EQ(first_line(back.get()), (Bytes{255, 1, 1, uint8_t(second[0]), uint8_t(second[1]), uint8_t(second[2])}));
  std::unique_ptr<ColorTransformer> t(RstTransformColorRGBToHSL::create_color_transformer(SampleLayout(16, 3)));
  ASSERT_NE(t, nullptr);
  std::unique_ptr<ColorTransformer> inv(t->inverse().transformer);
  EXPECT_NE((dynamic_cast<CtHSLToRGB<U16, U16>*>(inv.get())), nullptr);
  std::unique_ptr<ColorTransformer> inv2(inv->inverse().transformer);
  EXPECT_NE((dynamic_cast<CtRGBToHSL<U16, U16>*>(inv2.get())), nullptr);
  std::unique_ptr<ColorTransformer> copy(inv->clone());
  EXPECT_NE((dynamic_cast<CtHSLToRGB<U16, U16>*>(copy.get())), nullptr);
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(HSL, OnlyThreeEightOrSixteenBitSamples) {
  struct Case {
    int32_t bits, spp, kind;
  } cases[] = {{8, 4, 0}, {8, 1, 0}, {16, 4, 0}, {4, 3, 0}, {32, 3, 3}};
  for (const Case& c : cases) {
    for (bool to_hsl : {true, false}) {
      status.clear();
      RstHeader h = image_header(1, 1, c.bits, c.spp, RstColorType::s_rgb());
      h.sample_kind = c.kind;
      // The extra byte covers layouts that do not fill whole bytes: 3 samples of 4 bits are 12
      // bits, where 12 / 8 alone would give one byte.
      RstRead* src = new LineSource(h, {Bytes(size_t(c.spp * c.bits / 8 + 1), 7)});
      const char* where = to_hsl ? "RstTransformColorRGBToHSL::create_color_transformer()"
                                 : "RstTransformColorHSLToRGB::create_color_transformer()";
      RstRead* node = to_hsl ? static_cast<RstRead*>(RstTransformColorRGBToHSL::create(src, nullptr))
                             : static_cast<RstRead*>(RstTransformColorHSLToRGB::create(src, nullptr));
      EXPECT_EQ(node, nullptr);
      // Two reports are expected in this order: the factory refuses the layout with -50, then the
      // node's set-up fails with -1 for want of a transformer.
      EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-50, where}, {-1, "RstTransformColor::initiate()"}}));
      src->end();
    }
  }
}

TEST_F(HSL, AllocationFailures) {
  // The source comes from a function, so a fresh one can be made for each attempt. The expected
  // line is full red in HSL.
  check_allocation_failures(
      [] {
        return new LineSource(image_header(1, 1, 8, 3, RstColorType::s_rgb()), {{255, 0, 0}});
      },
      [](RstRead* s) { return static_cast<RstRead*>(RstTransformColorRGBToHSL::create(s, nullptr)); }, {{0, 255, 128}},
      {"RstTransformColor::initiate()", "rst_create_end()"});
}

}  // namespace
