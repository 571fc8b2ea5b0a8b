// Integer-factor reduction: groups, rounding, dropped remainders, lines
// never read, refusals and allocation failures.
#include "../average_support.h"
#include "../line_source.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/scale/rst_scale_iar.h"

namespace {

// Checks scalers that shrink an image by a whole factor, replacing each group of n pixels or n
// lines by its mean, sample by sample. Pixels or lines left over after the last full group are
// dropped. Hand-made groups fix the rounding, and block_means() supplies the expected image for
// random and all-255 input over many factors. The width and height scalers are separate nodes that
// can be chained, each taking over its source once create() succeeds. A refused source stays
// unread and with the caller.
class ScaleIAR : public RstStatusTest {};

// Means are rounded to the nearest value and exact halves go up, as (sum + n / 2) / n does in
// whole numbers. 20 and 31 give (51 + 1) / 2 = 26; by 3, a sum of 1 gives (1 + 1) / 3 = 0 and a
// sum of 2 gives (2 + 1) / 3 = 1.
TEST_F(ScaleIAR, WidthGroups) {
  struct Case {
    const char* name;
    int32_t from, samples;
    uint32_t n;
    Bytes in, out;
  } cases[] = {
      {"5 by 2, pixel 4 unused", 5, 1, 2, {0, 10, 20, 31, 255}, {5, 26}},
      {"(1, 2) and (1, 1)", 4, 1, 2, {1, 2, 1, 1}, {2, 1}},
      {"49 by 49", 49, 1, 49, Bytes(49, 200), {200}},
      {"by 3, half rounds down", 6, 1, 3, {0, 0, 1, 0, 1, 1}, {0, 1}},
      {"by 4", 8, 1, 4, {1, 1, 0, 0, 1, 1, 1, 0}, {1, 1}},
      {"RGB by 2", 4, 3, 2, {0, 10, 255, 1, 11, 254, 7, 7, 7, 9, 9, 9}, {1, 11, 255, 8, 8, 8}},
      {"4 bytes by 3", 3, 4, 3, {1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6}, {2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* src = new LineSource(image_header(c.from, 1, 8, c.samples), {c.in});
    Held<> node(RstScaleWidthIAR::create(src, c.n));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RstHeader(node.get()).width, c.from / int32_t(c.n));
    EXPECT_EQ(pull(node.get()), std::vector<Bytes>{c.out});
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ScaleIAR, HeightGroups) {
  std::vector<Bytes> lines;
  for (int i = 0; i < 7; ++i) lines.push_back({uint8_t(i * 10), uint8_t(255 - i)});
  auto* src = new LineSource(image_header(2, 7, 8, 1), lines);
  Held<> node(RstScaleHeightIAR::create(src, 3));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(RstHeader(node.get()).height, 2);
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{10, 254}, {40, 251}}));
  EXPECT_EQ(src->reads, 6) << "line 7 is never read";
  node->reset();
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{10, 254}, {40, 251}}));
  // Any number of 8-bit samples, byte by byte.
  Held<> two(RstScaleHeightIAR::create(new LineSource(image_header(1, 2, 8, 2), {{1, 2}, {2, 2}}), 2));
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(pull(two.get()), (std::vector<Bytes>{{2, 2}}));
  // A short line ends the image.
  Held<> short_line(RstScaleHeightIAR::create(new LineSource(image_header(2, 4, 8, 1), {{1, 2}, {3}}), 2));
  // The second line has one byte of the two needed, so its group cannot be completed, and no
  // partial mean may come out.
  EXPECT_EQ(pull(short_line.get()), std::vector<Bytes>{});
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ScaleIAR, AgreesWithBlockMeans) {
  for (auto [nx, ny, samples] : {std::tuple{2, 2, 1}, std::tuple{3, 5, 3}, std::tuple{7, 2, 4}, std::tuple{4, 4, 3}}) {
    SCOPED_TRACE(std::to_string(nx) + " x " + std::to_string(ny));
    // 29 columns and 23 lines leave a remainder for each of the factors used, so dropped pixels
    // and dropped lines are part of the comparison.
    Image in = random_image(29, 23, 8, samples, uint32_t(nx * 10 + ny));
    RstRead* tall = RstScaleHeightIAR::create(source_of(in), uint32_t(ny));
    ASSERT_NE(tall, nullptr);
    // The width scaler takes over the height scaler and through it the source, so holding the
    // outer node is enough to release the chain.
    Held<> node(RstScaleWidthIAR::create(tall, uint32_t(nx)));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(image_of(node.get()), block_means(in, nx, ny));
  }
}

TEST_F(ScaleIAR, Refusals) {
  auto* same = new LineSource(image_header(8, 4, 16, 2), {});
  // Factor 1 hands the source back before its layout is looked at, 16-bit samples included. The
  // three calls return the same object, which is why it is ended only once.
  EXPECT_EQ(RstScaleWidthIAR::create(same, 1), same) << "factor 1, any layout";
  EXPECT_EQ(RstScaleHeightIAR::create(same, 1), same);
  EXPECT_EQ(RstScaleWidthIAR24::create(same, 1), same);
  same->end();
  RstHeader mapped = image_header(8, 4, 8, 1, RstColorType::s_gray());
  // Colormapped samples are indices into a table. The mean of two indices is not the mean of their
  // colours, so such lines are refused.
  mapped.colormap.reset(new RstColormap(8, 3, 2));
  using Make = RstRead* (*)(RstRead*, uint32_t);
  struct Case {
    const char* name;
    Make make;
    RstHeader header;
    // A factor above the width or height would leave no full group, as 8 / 9 is 0 pixels, and is
    // reported as a bad argument with -2. Layouts that cannot be averaged give -3.
    uint32_t n;
    RstReport report;
  } cases[] = {
      {"factor 0", RstScaleWidthIAR::create, image_header(8, 4, 8, 1), 0, {-2, "RstScaleWidthIAR::create()"}},
      {"16-bit", RstScaleWidthIAR::create, image_header(8, 4, 16, 1), 2, {-3, "RstScaleWidthIAR::create()"}},
      {"2 channels", RstScaleWidthIAR::create, image_header(8, 4, 8, 2), 2, {-3, "RstScaleWidthIAR::create()"}},
      {"colormap", RstScaleWidthIAR::create, mapped, 2, {-3, "RstScaleWidthIAR::create()"}},
      {"factor above the width",
       RstScaleWidthIAR::create,
       image_header(8, 4, 8, 1),
       9,
       {-2, "RstScaleWidthIAR::create()"}},
      {"colormap IAR8", RstScaleWidthIAR8::create, mapped, 2, {-3, "RstScaleWidthIAR8::create()"}},
      {"gray into IAR32",
       RstScaleWidthIAR32::create,
       image_header(8, 4, 8, 1),
       2,
       {-3, "RstScaleWidthIAR32::create()"}},
      {"IAR24 factor above",
       RstScaleWidthIAR24::create,
       image_header(2, 4, 8, 3),
       3,
       {-2, "RstScaleWidthIAR24::create()"}},
      {"height factor 0", RstScaleHeightIAR::create, image_header(8, 4, 8, 1), 0, {-2, "RstScaleHeightIAR::create()"}},
      {"height factor above",
       RstScaleHeightIAR::create,
       image_header(8, 4, 8, 1),
       5,
       {-2, "RstScaleHeightIAR::create()"}},
      {"1-bit lines", RstScaleHeightIAR::create, image_header(8, 4, 1, 1), 2, {-3, "RstScaleHeightIAR::create()"}},
      {"colormap lines", RstScaleHeightIAR::create, mapped, 2, {-3, "RstScaleHeightIAR::create()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RstStatusRecorder local;
    auto* src = new LineSource(c.header, {Bytes(8, 7)});
    EXPECT_EQ(c.make(src, c.n), nullptr);
    ASSERT_FALSE(local.errors().empty());
    // Only the first report is compared, so a create() that passes its failure on may add further
    // ones.
    EXPECT_EQ(local.errors().front(), c.report);
    EXPECT_EQ(src->reads, 0);
    src->end();
  }
}

TEST_F(ScaleIAR, AllocationFailures) {
  Image in = random_image(12, 9, 8, 3, 4);
  // Runs the scaler once without forced failures to get the reference lines. The lambdas below
  // capture nothing, which lets them convert to this function pointer.
  auto expect = [&](RstRead* (*make)(RstRead*)) {
    Held<> node(make(source_of(in)));
    return pull(node.get());
  };
  auto width = [](RstRead* s) { return RstScaleWidthIAR::create(s, 3); };
  auto height = [](RstRead* s) { return RstScaleHeightIAR::create(s, 2); };
  check_allocation_failures([&] { return source_of(in); }, width, expect(width),
                            {"RstScaleWidthIAR::RstScaleWidthIAR()", "rst_create_end()"});
  check_allocation_failures([&] { return source_of(in); }, height, expect(height),
                            {"RstScaleHeightIAR::RstScaleHeightIAR()", "rst_create_end()"});
}

// The height means of every factor the vector sums serve (up to 256) and a
// few beyond, on lines with and without a vector tail, against the block
// means: random bytes, and the largest sums (all 255) where a 16-bit sum or
// its rounding would overflow first.
TEST_F(ScaleIAR, HeightMeansOfEveryFactorAreTheBlockMeans) {
  // All 255 is the largest sum: 256 * 255 + 128 = 65408 still fits 16 bits, while for 257 lines
  // the sum is 65535 and adding half the factor overflows. The list therefore has the factors on
  // both sides of that border.
  std::vector<uint32_t> factors;
  for (uint32_t n = 2; n <= 40; ++n) factors.push_back(n);
  for (uint32_t n : {63u, 64u, 100u, 127u, 128u, 129u, 200u, 250u, 255u, 256u, 257u, 300u}) factors.push_back(n);
  for (uint32_t n : factors) {
    for (auto [width, samples] : {std::pair{37, 1}, std::pair{16, 1}, std::pair{21, 3}}) {
      SCOPED_TRACE("factor " + std::to_string(n) + ", " + std::to_string(width) + " x " + std::to_string(samples));
      // Two full groups and one extra line, so each run also covers starting a new sum after the
      // first group and dropping the remainder.
      const int32_t height = int32_t(n) * 2 + 1;
      Image in = random_image(width, height, 8, samples, n * 7 + uint32_t(width));
      Image full = in;
      for (Bytes& l : full.lines) std::fill(l.begin(), l.end(), uint8_t(255));
      for (const Image* image : {&in, &full}) {
        Held<> node(RstScaleHeightIAR::create(source_of(*image), n));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(image_of(node.get()), block_means(*image, 1, int32_t(n)));
      }
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

// The width means of the same factors, pixels of 1, 3 and 4 bytes, random
// and all 255, against the block means.
TEST_F(ScaleIAR, WidthMeansOfEveryFactorAreTheBlockMeans) {
  // Takes each factor from 2 to 40 and then steps by 37 up to 299. From 262 on, a group of 255s
  // adds up to more than 65535.
  for (uint32_t n = 2; n <= 300; n += n < 40 ? 1 : 37) {
    for (int32_t samples : {1, 3, 4}) {
      SCOPED_TRACE("factor " + std::to_string(n) + ", " + std::to_string(samples) + " samples");
      // Three groups and one pixel that must be left out.
      const int32_t width = int32_t(n) * 3 + 1;
      Image in = random_image(width, 2, 8, samples, n * 5 + uint32_t(samples));
      Image full = in;
      for (Bytes& l : full.lines) std::fill(l.begin(), l.end(), uint8_t(255));
      for (const Image* image : {&in, &full}) {
        Held<> node(RstScaleWidthIAR::create(source_of(*image), n));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(image_of(node.get()), block_means(*image, int32_t(n), 1));
      }
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

// Pairs of one-byte pixels on wide lines, sixteen a step and the tail, on
// the vector and the plain loops alike: random bytes, all 255 and
// neighbours one apart, where the rounding up shows.
TEST_F(ScaleIAR, PairMeansOfWideLinesAreTheBlockMeansOnBothLoops) {
  // 32 pixels are sixteen pairs, exactly one step. 31 gives fifteen pairs and an unused pixel, 34
  // one step and a single pair as the tail, and 3307 gives 103 steps, five more pairs and an
  // unused pixel.
  for (int32_t width : {2, 31, 32, 33, 34, 63, 64, 65, 100, 3307}) {
    Image in = random_image(width, 3, 8, 1, uint32_t(width));
    Image full = in, odd = in;
    for (Bytes& l : full.lines) std::fill(l.begin(), l.end(), uint8_t(255));
    // The two pixels of a pair differ by 3 modulo 256: 0 and 3, 7 and 10, 14 and 17. Their sum is
    // always odd, so each mean lies on a half and must be rounded up, as 1.5 to 2.
    for (Bytes& l : odd.lines)
      for (size_t x = 0; x < l.size(); ++x) l[x] = uint8_t(x * 7 / 2 % 256);
    for (bool plain : {false, true}) {
      SCOPED_TRACE("width " + std::to_string(width) + (plain ? ", plain loops" : ", vector loops"));
      for (const Image* image : {&in, &full, &odd}) {
        // The switch belongs to the class and not to one node. It stays set from create() until
        // the last line is pulled, then goes back to false so that later scalers use the vector
        // loops again.
        RstScaleWidthIAR::plain(plain);
        Held<> node(RstScaleWidthIAR::create(source_of(*image), 2));
        ASSERT_NE(node, nullptr);
        const Image got = image_of(node.get());
        RstScaleWidthIAR::plain(false);
        EXPECT_EQ(got, block_means(*image, 2, 1));
      }
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

}  // namespace
