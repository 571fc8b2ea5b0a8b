// Masked scaling against a test-side model of the fixed-point rules (taps
// from clamped source indices, no row window), plain interpolation against
// ImageMagick and a double-precision cubic convolution, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "../line_source.h"
#include "raster/color/rst_color_creators.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/scale/rst_scale_mask_ref.h"
#include "../turn_support.h"
#include "support/alloc_failure.h"
#include "support/peer_tool.h"
#include "tests/support/simple_command.h"

namespace {

// Two integer models, li_model and cc_model, work out the expected bytes from an image and a
// reference of the same size, and the tests hold the scalers' output against them. source8()
// builds sources on the heap; a create() call that succeeds takes them over, and take() pulls the
// resulting node to its end and lets it go. After a refusal the test still holds both sources and
// ends them itself. The two filters read the reference in opposite senses: linear uses pixels at
// 255, cubic those at 0. SetUp registers the colour creators before a test builds its headers.
class ScaleMaskRef : public RstStatusTest {
 protected:
  void SetUp() override { rst_register_color_creators(); }
};

// Multiplies two numbers in 4096ths and drops the rest. The shift rounds towards minus infinity,
// so negative products go down: m12(-1, 1) is -1. Where products are cut decides the low bits, and
// the byte-for-byte tests depend on those.
int64_t m12(int64_t u, int64_t v) { return (u * v) >> 12; }

// Cubic kernel for a distance d of zero or more, by nested multiplication: 1 - (2 - d) * d * d up
// to one pixel, 4 - (8 - (5 - d) * d) * d up to two. At d = 6144, or 1.5 pixels, the inner
// products are 21504 and 16896, which gives 16384 - 16896 = -512, or -1/8. Another order of
// evaluation could truncate differently and change the expected bytes.
int64_t keys(int64_t d) {
  if (d <= 4096) return 4096 - m12(m12(8192 - d, d), d);
  if (d < 8192) return 16384 - m12(32768 - m12(20480 - d, d), d);
  return 0;
}

// Repeats the edge pixel for taps outside the image. The size must be at least 1, because
// std::clamp needs a lower bound that is not above the upper one.
int32_t clamp_to(int64_t v, int32_t size) { return int32_t(std::clamp<int64_t>(v, 0, size - 1)); }

// 20.12 position of output index i, with the bordered offset.
int64_t position(int32_t from, int32_t to, int64_t i, int64_t offset) {
  // The step is cut to a whole 4096th before it is multiplied by i, so the error grows along the
  // line: 20 to 47 gives 1742 instead of 1742.98, about 45/4096 of a pixel short at the last
  // output. Half a step moves the position to the centre of the output pixel.
  int64_t step = (int64_t(from) << 12) / to;
  return step / 2 + offset + i * step;
}

// Linear, usable where the reference is 255.
Image li_model(const Image& in, const Image& ref, int32_t w, int32_t h) {
  Image out = blank_image(w, h, 8, in.samples);
  for (int32_t i = 0; i < h; ++i) {
    // With an offset of half a pixel, r is the lower of the two rows around the output centre and
    // the low 12 bits are its weight. For 2 rows to 4, output row 1 lies at 1024 + 2048 + 2048 =
    // 5120: row 1 has weight 1024 and row 0 has 3072.
    int64_t py = position(in.height, h, i, 2048), r = py >> 12;
    int64_t a = py & 0xFFF, upper = r - 1, lower = r;  // source rows
    // Beyond the centres of the first and last rows just one source row counts. Giving it the
    // whole weight avoids a split over two equal rows, where m12 would cut each part separately.
    // Columns have no such rule and are simply clamped.
    if (r == 0 || r >= in.height) upper = lower = std::min<int64_t>(r, in.height - 1), a = 4096;
    for (int32_t j = 0; j < w; ++j) {
      int64_t px = position(in.width, w, j, 2048), c = px >> 12, fx = px & 0xFFF;
      int32_t ys[4] = {clamp_to(upper, in.height), clamp_to(upper, in.height), clamp_to(lower, in.height),
                       clamp_to(lower, in.height)};
      int32_t xs[4] = {clamp_to(c - 1, in.width), clamp_to(c, in.width), clamp_to(c - 1, in.width),
                       clamp_to(c, in.width)};
      int64_t wt[4] = {m12(4096 - a, 4096 - fx), m12(4096 - a, fx), m12(a, 4096 - fx), m12(a, fx)};
      bool ok[4];
      int n = 0, k = -1;
      for (int t = 0; t < 4; ++t) {
        ok[t] = ref.px(xs[t], ys[t])[0] == 255;
        n += ok[t];
        // k ends as the usable tap with the least weight, not the nearest one. The strict
        // comparison keeps the first of equal weights, in the order upper left, upper right, lower
        // left, lower right.
        if (ok[t] && (k < 0 || wt[t] < wt[k])) k = t;
      }
      for (int32_t q = 0; q < in.samples; ++q) {
        int64_t sum = 0;
        for (int t = 0; t < 4; ++t) {
          // An excluded tap keeps its own weight and borrows the value of tap k, so the weights
          // need no rescaling. With no usable tap, or with four, this is plain bilinear.
          int tap = (n == 0 || n == 4 || ok[t]) ? t : k;
          sum += m12(wt[t], int64_t(in.px(xs[tap], ys[tap])[q]) * 4096);
        }
        // Adding 2048 rounds to the nearest level. The weights are cut downwards and sum to 4096
        // at most, so the result cannot pass 255 and needs no clamp.
        out.px(j, i)[q] = uint8_t((sum + 2048) >> 12);
      }
    }
  }
  return out;
}

// Cubic, usable where the reference is 0.
Image cc_model(const Image& in, const Image& ref, int32_t w, int32_t h) {
  Image out = blank_image(w, h, 8, in.samples);
  for (int32_t i = 0; i < h; ++i) {
    int64_t py = position(in.height, h, i, 6144), r = py >> 12, f = py & 0xFFF;
    // Distances from the position to the four tap rows, one pixel apart: f = 1024 gives 5120,
    // 1024, 3072 and 7168. They stay within 0 to 8192, where keys() is defined without taking an
    // absolute value.
    int64_t rd[4] = {4096 + f, f, 4096 - f, 8192 - f};
    for (int32_t j = 0; j < w; ++j) {
      int64_t px = position(in.width, w, j, 6144), c = px >> 12, t = px & 0xFFF;
      int64_t cd[4] = {4096 + t, t, 4096 - t, 8192 - t};
      int32_t ys[4], xs[4];
      for (int k = 0; k < 4; ++k) {
        // The taps run from r - 3 to r; the larger offset of 6144 is taken back here. For 2 rows
        // to 4, output row 0 lies at 1024 + 6144 = 7168, so r is 1 and rows -2 to 1 are clamped to
        // 0, 0, 0, 1.
        ys[k] = clamp_to(r - 1 + k - 2, in.height);
        xs[k] = clamp_to(c - 1 + k - 2, in.width);
      }
      int n = 0, best = -1;
      int64_t best_d = 0;
      for (int tap = 0; tap < 16; ++tap) {
        bool ok = ref.px(xs[tap % 4], ys[tap / 4])[0] == 0;
        n += ok;
        int64_t d = m12(rd[tap / 4], cd[tap % 4]);
        // Nearness is the product of row and column distance, not a Euclidean distance, and the
        // first tap in row order wins a tie. When f is 0 the second tap row has distance 0, so its
        // taps tie at 0 whatever their column.
        if (ok && (best < 0 || d < best_d)) best = tap, best_d = d;
      }
      for (int32_t q = 0; q < in.samples; ++q) {
        int64_t total = 0;
        for (int y = 0; y < 4; ++y) {
          int64_t s = 0;
          for (int x = 0; x < 4; ++x) {
            int tap = y * 4 + x;
            bool ok = ref.px(xs[x], ys[y])[0] == 0;
            // This redirects the value alone; the kernel weights still come from x and y. Usable
            // taps were counted after clamping, so an edge pixel that is repeated counts more than
            // once towards 16.
            if (!(n == 0 || n == 16 || ok)) tap = best;
            s += m12(keys(cd[x]), int64_t(in.px(xs[tap % 4], ys[tap / 4])[q]) * 4096);
          }
          // Each row sum is cut to 4096ths before its vertical weight is applied. Convolving
          // columns first could give other low bits.
          total += m12(keys(rd[y]), s);
        }
        int64_t v = (total + 2048) >> 12;
        // The kernel is negative between one and two pixels, so next to a sharp edge the sum can
        // drop below 0 or pass 255, and the cast would wrap without the clamp.
        out.px(j, i)[q] = uint8_t(std::clamp<int64_t>(v, 0, 255));
      }
    }
  }
  return out;
}

// Random 0 and 255, with a share of 255 of one in `one_in`.
Image random_mask(int32_t w, int32_t h, uint32_t seed, int one_in) {
  // A one_in of 1 fills the mask with 255, since any number modulo 1 is 0; SubstitutionRules uses
  // this to exclude every cubic tap.
  Image m = blank_image(w, h, 8, 1);
  std::mt19937 rng(seed);
  for (Bytes& l : m.lines)
    for (uint8_t& b : l) b = rng() % uint32_t(one_in) == 0 ? 255 : 0;
  return m;
}

// Any sample count other than 1 and 3 is labelled CMYK, so callers must pass 1, 3 or 4.
RstHeader header_8bit(const Image& im) {
  RstColorType* type = im.samples == 1   ? RstColorType::s_gray()
                       : im.samples == 3 ? RstColorType::s_rgb()
                                         : RstColorType::s_cmyk();
  return image_header(im.width, im.height, 8, im.samples, type);
}
LineSource* source8(const Image& im) { return new LineSource(header_8bit(im), im.lines); }

// The node is gone when this returns, so comparing two runs takes two nodes, each with new
// sources.
Image take(RstRead* node) {
  Held<> held(node);
  return image_of(node);
}

// The sizes include an exact doubling, ratios whose step is truncated, a 1 x 1 image where
// clamping sends every tap to the same pixel, and a width kept while the height grows. One mask
// serves both filters, since what is usable for one is excluded for the other.
TEST_F(ScaleMaskRef, LinearAndCubicEqualTheModelWithMaskedTaps) {
  struct Size {
    int32_t w, h, tw, th;
  };
  for (Size z : {Size{7, 5, 14, 10}, Size{9, 4, 23, 13}, Size{1, 1, 5, 3}, Size{12, 9, 13, 30}, Size{6, 6, 6, 11}})
    for (int32_t samples : {1, 3, 4})
      for (int one_in : {2, 5}) {
        SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h) + " to " + std::to_string(z.tw) + "x" +
                     std::to_string(z.th) + ", " + std::to_string(samples) + " samples, 1 in " +
                     std::to_string(one_in));
        Image in = random_image(z.w, z.h, 8, samples, uint32_t(z.w * 7 + samples));
        Image ref = random_mask(z.w, z.h, uint32_t(z.h * 11 + one_in), one_in);
        EXPECT_EQ(take(RstScaleMaskRefLI::create(source8(in), source8(ref), z.tw, z.th)),
                  li_model(in, ref, z.tw, z.th));
        EXPECT_EQ(take(RstScaleMaskRefCC::create(source8(in), source8(ref), z.tw, z.th)),
                  cc_model(in, ref, z.tw, z.th));
      }
  EXPECT_TRUE(status.errors().empty());
}

// Regions of usable and excluded pixels wide enough that eight output
// pixels can see only usable taps, only excluded ones or both, with
// references other than 0 and 255 between them.
Image block_mask(int32_t w, int32_t h, uint32_t seed) {
  Image m = blank_image(w, h, 8, 1);
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w;) {
      const int32_t run = 1 + int32_t(rng() % 9);
      const uint32_t kind = rng() % 4;
      // The inner loop also advances x and stops at the end of the line if the run is longer. Kind
      // 0 draws a new value from 1 to 254 for each pixel, which neither filter may use. Kinds 2
      // and 3 both give 0.
      for (int32_t k = 0; k < run && x < w; ++k, ++x)
        m.lines[size_t(y)][size_t(x)] = kind == 0 ? uint8_t(1 + rng() % 254) : kind == 1 ? 255 : 0;
    }
  return m;
}

// Pixels at the extremes of their range, so that the convolution's
// overshoots are cut at 0 and 255.
Image stark_image(int32_t w, int32_t h, int32_t samples, uint32_t seed) {
  Image im = blank_image(w, h, 8, samples);
  std::mt19937 rng(seed);
  // About a third of the bytes come from the full range; the others are 0 or 255 with equal
  // chance.
  for (Bytes& l : im.lines)
    for (uint8_t& b : l) b = rng() % 3 == 0 ? uint8_t(rng() % 256) : rng() % 2 ? 255 : 0;
  return im;
}

TEST_F(ScaleMaskRef, VectorsGiveThePixelByPixelBytes) {
  struct Size {
    int32_t w, h, tw, th;
  };
  // Enlargements, a width kept, and reductions whose eights of output
  // columns have taps close together (61 to 29) or far apart (90 to 13).
  for (Size z : {Size{29, 4, 61, 7}, Size{40, 3, 80, 6}, Size{17, 5, 17, 9}, Size{33, 2, 130, 3}, Size{61, 3, 29, 5},
                 Size{90, 3, 13, 4}})
    for (int32_t samples : {1, 3, 4})
      for (uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(z.w) + " to " + std::to_string(z.tw) + ", " + std::to_string(samples) +
                     " samples, seed " + std::to_string(seed));
        // Seed 1 pairs hard contrasts with long mask runs, seed 2 plain noise with scattered 255s.
        // The seed test appears on both lines and has to stay the same on each.
        Image in = seed == 1 ? stark_image(z.w, z.h, samples, seed) : random_image(z.w, z.h, 8, samples, seed);
        Image ref = seed == 1 ? block_mask(z.w, z.h, seed) : random_mask(z.w, z.h, seed, 3);
        const Image linear = li_model(in, ref, z.tw, z.th), cubic = cc_model(in, ref, z.tw, z.th);
        for (bool off : {true, false}) {
          // The switch is set before the nodes are created. The list ends with false, so vectors
          // are on again for later tests.
          rst_scale_mask_ref_turn_off_vectors(off);
          EXPECT_EQ(take(RstScaleMaskRefLI::create(source8(in), source8(ref), z.tw, z.th)), linear);
          EXPECT_EQ(take(RstScaleMaskRefCC::create(source8(in), source8(ref), z.tw, z.th)), cubic);
        }
      }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ScaleMaskRef, SubstitutionRules) {
  // 2 x 2 image to 4 x 4: inner outputs sit between all four pixels.
  Image in = blank_image(2, 2, 8, 1);
  // Output pixel (1, 1) lies at 5120 on both axes, so its weights are 2304, 768, 768 and 256 for
  // 10, 60, 110 and 200. Output (2, 2) mirrors them.
  in.lines = {{10, 60}, {110, 200}};
  Image one = blank_image(2, 2, 8, 1);
  // The lower right pixel alone is usable, so the other three taps borrow its 200. The weights add
  // up to exactly 4096 and the result is exactly 200.
  one.lines = {{0, 0}, {0, 255}};
  Image li = take(RstScaleMaskRefLI::create(source8(in), source8(one), 4, 4));
  // One usable tap: its value whatever the weights.
  EXPECT_EQ(li.lines[1][1], 200);
  EXPECT_EQ(li.lines[2][2], 200);
  // No usable tap: plain bilinear of the four values.
  Image none = blank_image(2, 2, 8, 1);
  li = take(RstScaleMaskRefLI::create(source8(in), source8(none), 4, 4));
  // The products add up to 204800, which is 50 * 4096, so the expected value is 50.
  EXPECT_EQ(li.lines[1][1], (10 * 2304 + 60 * 768 + 110 * 768 + 200 * 256 + 2048) >> 12);
  // Cubic with every tap usable or none: the same plain convolution.
  Image all_usable = blank_image(2, 2, 8, 1);
  Image cc_all = take(RstScaleMaskRefCC::create(source8(in), source8(all_usable), 4, 4));
  // A mask of 255 throughout leaves the cubic no usable tap, the opposite of the zero mask above.
  Image cc_none = take(RstScaleMaskRefCC::create(source8(in), source8(random_mask(2, 2, 1, 1)), 4, 4));
  EXPECT_EQ(cc_all, cc_none);
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ScaleMaskRef, FrontReducesTheMaskAndScales) {
  for (int32_t samples : {1, 3}) {
    Image in = random_image(8, 6, 8, samples, 5);
    Image mask = random_mask(16, 12, 9, 7);
    // Mode 0: the mask reduced with itself as reference, 255 wherever a
    // reduced pixel's 2 x 2 footprint touches a 255.
    Image reduced = blank_image(8, 6, 8, 1);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 8; ++x)
        reduced.px(x, y)[0] = (mask.px(2 * x, 2 * y)[0] | mask.px(2 * x + 1, 2 * y)[0] | mask.px(2 * x, 2 * y + 1)[0] |
                               mask.px(2 * x + 1, 2 * y + 1)[0]);
    // At 2 to 1 the positions are 6144 + 8192 * x, so the taps are pixels 2x and 2x + 1 and the
    // four weights are 1024. If one tap is 255 the others borrow it and the result is 255; if none
    // is, four zeros are averaged. This gives the OR computed above.
    EXPECT_EQ(take(RstScaleMaskRefLI::create(source8(mask), source8(mask), 8, 6)), reduced);
    EXPECT_EQ(take(RstScaleMaskRef::create(source8(in), source8(mask), 0)), li_model(in, reduced, 16, 12));
    // Mode 1: the mask reduced by nearest neighbour (the pixel right of and
    // below each centre), cubic where it is 0.
    Image nearest = blank_image(8, 6, 8, 1);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 8; ++x) nearest.px(x, y)[0] = mask.px(2 * x + 1, 2 * y + 1)[0];
    Image mode1 = take(RstScaleMaskRef::create(source8(in), source8(mask), 1));
    EXPECT_EQ(mode1, cc_model(in, nearest, 16, 12));
    // A 1-bit mask is used as 0 and 255.
    Image bits = blank_image(16, 12, 1, 1);
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 16; ++x) bits.set_bit(x, y, mask.px(x, y)[0] == 255);
    // Each create() needs a new bit source, because the previous one went to the node that take()
    // has used up.
    LineSource* bit_mask = new LineSource(image_header(16, 12, 1, 1, RstColorType::s_gray()), bits.lines);
    EXPECT_EQ(take(RstScaleMaskRef::create(source8(in), bit_mask, 0)), li_model(in, reduced, 16, 12));
    bit_mask = new LineSource(image_header(16, 12, 1, 1, RstColorType::s_gray()), bits.lines);
    EXPECT_EQ(take(RstScaleMaskRef::create(source8(in), bit_mask, 1)), mode1);
  }
  // The image's own size: the image node.
  Image in = random_image(5, 4, 8, 1, 3);
  LineSource* image = source8(in);
  RstRead* node = RstScaleMaskRef::create(image, source8(random_mask(5, 4, 2, 2)), 0);
  // The caller gets its own pointer back and ends it once. The test keeps no pointer to the mask,
  // which is left to create().
  EXPECT_EQ(node, image);
  node->end();
  image = source8(in);
  node = RstScaleMaskRef::create(image, source8(random_mask(5, 4, 2, 2)), 1);
  EXPECT_EQ(node, image);
  node->end();
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ScaleMaskRef, Refusals) {
  Image in = random_image(6, 4, 8, 3, 3);
  struct Case {
    const char* name;
    RstHeader image, mask;
    int mode;
    RstReport report;
  };
  const char* front = "RstScaleMaskRef::create()";
  RstHeader rgb = header_8bit(in);
  RstHeader mask = image_header(12, 8, 8, 1, RstColorType::s_gray());
  // The wide headers carry widths of 600000 and more, which in 4096ths exceed the range of
  // int32_t. wide_mask is one pixel wider than wide_image, so that case is neither a narrower mask
  // nor an equal size.
  RstHeader wide = image_header(600000, 8, 8, 1, RstColorType::s_gray());
  RstHeader wide_image = image_header(600000, 4, 8, 3, RstColorType::s_rgb());
  RstHeader wide_mask = image_header(600001, 8, 8, 1, RstColorType::s_gray());
  RstHeader two_bytes = image_header(6, 4, 16, 3, RstColorType::s_rgb());
  const Case cases[] = {
      {"mode 2", rgb, mask, 2, {-2, front}},
      {"mask narrower", rgb, image_header(5, 8, 8, 1, RstColorType::s_gray()), 0, {-3, front}},
      {"mask lower", rgb, image_header(12, 3, 8, 1, RstColorType::s_gray()), 1, {-3, front}},
      {"16-bit image", two_bytes, mask, 0, {-3, front}},
      {"RGB mask", rgb, image_header(12, 8, 8, 3, RstColorType::s_rgb()), 0, {-3, front}},
      {"600,000-pixel target", rgb, wide, 0, {-3, front}},
      {"600,000-pixel layer", wide_image, wide_mask, 1, {-3, front}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status.clear();
    // The sources have headers but no lines: the refusal has to come from the headers.
    LineSource* image = new LineSource(c.image, {});
    LineSource* m = new LineSource(c.mask, {});
    EXPECT_EQ(RstScaleMaskRef::create(image, m, c.mode), nullptr);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{c.report}));
    image->end();
    m->end();
  }
  status.clear();
  EXPECT_EQ(RstScaleMaskRef::create(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, front}}));

  // A reference one line shorter than the image is refused: it would be read
  // past its end.
  Image ref = random_mask(6, 3, 4, 2);
  for (bool cubic : {false, true}) {
    status.clear();
    LineSource* image = source8(in);
    LineSource* r = source8(ref);
    RstRead* node = cubic ? RstScaleMaskRefCC::create(image, r, 12, 8) : RstScaleMaskRefLI::create(image, r, 12, 8);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(status.errors(),
              (std::vector<RstReport>{{-3, cubic ? "RstScaleMaskRefCC::create()" : "RstScaleMaskRefLI::create()"}}));
    EXPECT_EQ(r->reads, 0);
    image->end();
    r->end();
  }
  // The variants check again.
  status.clear();
  LineSource* image = source8(in);
  LineSource* r = source8(random_mask(6, 4, 4, 2));
  // The same two sources go into both calls, which works because a refused create() leaves them
  // with the caller. The three-sample image draws -3 from the first call, and the target width of
  // 0 draws -2 from the second.
  EXPECT_EQ(RstScaleMaskRefLI8::create(image, r, 12, 8), nullptr);
  EXPECT_EQ(RstScaleMaskRefCC32::create(image, r, 0, 8), nullptr);
  EXPECT_EQ(status.errors(),
            (std::vector<RstReport>{{-3, "RstScaleMaskRefLI8::create()"}, {-2, "RstScaleMaskRefCC32::create()"}}));
  image->end();
  r->end();
}

TEST_F(ScaleMaskRef, ShortInputEndsTheOutputAndResetStartsAgain) {
  Image in = random_image(5, 4, 8, 1, 8);
  Image ref = random_mask(5, 4, 3, 2);
  std::vector<Bytes> short_lines = in.lines;
  short_lines[2].pop_back();
  Held<> node(RstScaleMaskRefCC::create(new LineSource(header_8bit(in), short_lines), source8(ref), 10, 8));
  ASSERT_NE(node, nullptr);
  auto lines = pull(node.get());
  EXPECT_LT(lines.size(), 8u);
  EXPECT_EQ(node->read(std::vector<uint8_t>(10).data()), 0);

  Held<> whole(RstScaleMaskRefLI::create(source8(in), source8(ref), 11, 9));
  Image first = image_of(whole.get());
  whole->reset();
  EXPECT_EQ(image_of(whole.get()), first);
  EXPECT_EQ(first, li_model(in, ref, 11, 9));
}

TEST_F(ScaleMaskRef, FailedAllocationsLeaveTheInputsUsable) {
  for (int mode : {0, 1}) {
    Image in = random_image(6, 5, 8, 3, 8);
    Image mask = blank_image(13, 11, 1, 1);
    mask.lines = random_image(13, 11, 1, 1, 9, true).lines;
    auto mask_source = [&] { return new LineSource(image_header(13, 11, 1, 1, RstColorType::s_gray()), mask.lines); };
    Image expected = take(RstScaleMaskRef::create(source8(in), mask_source(), mode));
    bool done = false;
    // Each round fails one later allocation, until creation finishes without reaching the n-th.
    // The limit of 200 just stops a runaway loop, and the check on done after it shows that the
    // end was reached.
    for (int64_t n = 1; n < 200 && !done; ++n) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", allocation " + std::to_string(n) + " fails");
      status.clear();
      LineSource* image = source8(in);
      LineSource* m = mask_source();
      RstRead* node = nullptr;
      done = !pk::test::fail_allocation(n, [&] { node = RstScaleMaskRef::create(image, m, mode); });
      // A node may still come back when the failed allocation was one that creation can do
      // without; its output must then be complete. The node owns both sources, so this path does
      // not end them.
      if (node) {
        EXPECT_EQ(take(node), expected);
        continue;
      }
      ASSERT_FALSE(status.errors().empty());
      EXPECT_EQ(status.errors().front().code, -1);
      // Creation may have moved the sources on, so both are reset before their full contents are
      // compared.
      image->reset();
      m->reset();
      EXPECT_EQ(image_of(image), in);
      EXPECT_EQ(pull(m), mask.lines);
      image->end();
      m->end();
    }
    EXPECT_TRUE(done);
  }
}

int max_level_difference(const Image& a, const Image& b) {
  // 1000 is more than two bytes can differ by, so images of different shape fail at any tolerance
  // used here.
  if (a.width != b.width || a.height != b.height || a.samples != b.samples) return 1000;
  int worst = 0;
  for (size_t y = 0; y < a.lines.size(); ++y)
    for (size_t k = 0; k < a.lines[y].size(); ++k) worst = std::max(worst, std::abs(a.lines[y][k] - b.lines[y][k]));
  return worst;
}

TEST_F(ScaleMaskRef, PlainLinearMatchesImageMagickBilinear) {
  PK_NEED_PEER_TOOLS("convert");
  struct Case {
    int32_t w, h, tw, th;
    int tolerance;
  };
  // Exact ratios on noise, byte for byte. Other ratios on smooth images:
  // positions are kept in 4096ths of a pixel, and on noise that rounding
  // alone moves a value by up to 3 levels.
  for (Case c : {Case{31, 17, 62, 34, 0}, Case{13, 9, 52, 36, 0}, Case{20, 11, 47, 29, 1}, Case{9, 13, 27, 14, 1}})
    for (int32_t samples : {1, 3}) {
      SCOPED_TRACE(std::to_string(c.tw) + "x" + std::to_string(c.th) + ", " + std::to_string(samples));
      Image in = random_image(c.w, c.h, 8, samples, uint32_t(c.w + samples));
      if (c.tolerance)
        for (int32_t y = 0; y < c.h; ++y)
          for (int32_t x = 0; x < c.w; ++x)
            for (int32_t q = 0; q < samples; ++q) in.px(x, y)[q] = uint8_t(128 + 100 * std::sin(0.3 * x + 0.2 * y + q));
      // This replaces the noise with values from 28 to 228 that change by at most about 30 levels
      // a pixel. A position error near 0.011 pixel, as in 20 to 47, then shifts a value by about a
      // third of a level, within the tolerance of 1.
      std::string ext = samples == 1 ? ".pgm" : ".ppm";
      std::string src = ::testing::TempDir() + "maskref_in" + ext, out = ::testing::TempDir() + "maskref_out" + ext;
      write_netpbm(in, src);
      // The exclamation mark makes convert use the exact size instead of keeping the aspect ratio.
      std::string cmd = "/usr/bin/convert " + src + " -interpolate bilinear -interpolative-resize " +
                        std::to_string(c.tw) + "x" + std::to_string(c.th) + "! " + out + " >/dev/null 2>&1";
      ASSERT_EQ(pk::test::System(cmd.c_str()), 0);
      Image peer = read_netpbm(out);
      std::remove(src.c_str());
      std::remove(out.c_str());
      // Every tap usable: a mask of 255.
      Image mask = blank_image(c.tw, c.th, 8, 1);
      for (Bytes& l : mask.lines) std::fill(l.begin(), l.end(), 255);
      Image ours = take(RstScaleMaskRef::create(source8(in), source8(mask), 0));
      EXPECT_LE(max_level_difference(ours, peer), c.tolerance);
    }
}

// Keys' cubic convolution (a = -1) in double precision at the scaler's own
// positions, clamped to 0..255.
Image keys_double(const Image& in, int32_t w, int32_t h) {
  auto kernel = [](double d) {
    d = std::fabs(d);
    if (d <= 1) return 1 - 2 * d * d + d * d * d;
    if (d < 2) return 4 - 8 * d + 5 * d * d - d * d * d;
    return 0.0;
  };
  Image out = blank_image(w, h, 8, in.samples);
  for (int32_t i = 0; i < h; ++i) {
    // Dividing by 4096 and subtracting 2 gives coordinates in which pixel k has its centre at k.
    // For 14 rows to 28, output row 0 is at 7168 / 4096 - 2 = -0.25, so its taps are rows -2 to 1
    // before clamping.
    double v = double(position(in.height, h, i, 6144)) / 4096 - 2;
    for (int32_t j = 0; j < w; ++j) {
      double u = double(position(in.width, w, j, 6144)) / 4096 - 2;
      for (int32_t q = 0; q < in.samples; ++q) {
        double sum = 0;
        for (int y = -1; y <= 2; ++y)
          for (int x = -1; x <= 2; ++x) {
            double ty = std::floor(v) + y, tx = std::floor(u) + x;
            sum += kernel(v - ty) * kernel(u - tx) *
                   in.px(clamp_to(int64_t(tx), in.width), clamp_to(int64_t(ty), in.height))[q];
          }
        out.px(j, i)[q] = uint8_t(std::clamp(std::lround(sum), 0L, 255L));
      }
    }
  }
  return out;
}

TEST_F(ScaleMaskRef, PlainCubicIsNearDoublePrecisionKeys) {
  for (int32_t samples : {1, 3, 4}) {
    Image in = random_image(19, 14, 8, samples, uint32_t(samples * 3));
    Image zero = blank_image(19, 14, 8, 1);
    for (auto [w, h] : {std::pair{38, 28}, {45, 31}, {20, 15}}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      Image ours = take(RstScaleMaskRefCC::create(source8(in), source8(zero), w, h));
      // Both sides use the same truncated positions, so the one level allowed covers just the
      // kernel's fixed-point cuts and the final rounding.
      EXPECT_LE(max_level_difference(ours, keys_double(in, w, h)), 1);
    }
  }
}

}  // namespace
