// Binarization: Floyd-Steinberg diffusion (checkerboards, no carried error at
// the extremes, tails, reset, skip running the diffusion, a reference and
// the ramp's block densities), fixed thresholds to 1 bit (also bit for bit
// against Leptonica) and to two 8-bit levels, refusals and memory failures.
#include "raster/geometry/convert/rst_convert_bits8_to1.h"

#include <algorithm>
#include <random>
#include <string>

#include "../line_source.h"
#include "../pnm_files.h"
#include "raster/core/rst_status_recorder.h"

#ifdef PK_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif

namespace {

// Checks the nodes that reduce 8-bit gray to two tones: error diffusion to 1 bit, a fixed
// threshold to 1 bit, and a fixed threshold that stays at 8 bits. Expected lines come from
// literals, from plain sample-by-sample code in the tests, and from Leptonica where it is built
// in. Diffusion carries error from line to line, so its output depends on all lines since the
// start or the last reset; the skip and reset tests guard that state. The threshold kernels are
// also called directly, so that both of their routes can be compared.
class Binarize : public RstStatusTest {};

RstHeader gray(int32_t w, int32_t h) { return image_header(w, h, 8, 1, RstColorType::s_gray()); }

std::vector<Bytes> constant_lines(int32_t w, int32_t h, uint8_t v) {
  return std::vector<Bytes>(size_t(h), Bytes(size_t(w), v));
}

// Takes one byte per sample and one channel, so line y starts at y * width with no padding between
// lines.
std::vector<Bytes> image_lines(const PnmImage& img) {
  std::vector<Bytes> l;
  for (int32_t y = 0; y < img.height; ++y)
    l.emplace_back(img.pixels.begin() + y * img.width, img.pixels.begin() + (y + 1) * img.width);
  return l;
}

// Floyd-Steinberg as written out, one pixel at a time, with full-size error
// arrays instead of guards.
std::vector<Bytes> reference_diffusion(const std::vector<Bytes>& in, int32_t w) {
  std::vector<Bytes> out;
  // Pixel x has its error at index x + 1. The extra entry at each end keeps the neighbour indices
  // x and x + 2 inside the arrays for the first and last pixel.
  std::vector<int64_t> cur(size_t(w) + 2, 0), next(size_t(w) + 2, 0);
  // Rounds k/16 of the error to the nearest integer, halves away from zero. Negative errors are
  // negated first so that both signs round alike: k = 7, e = -127 gives (889 + 8) / 16 = 56, hence
  // -56.
  auto share = [](int64_t k, int64_t e) { return e >= 0 ? (k * e + 8) / 16 : -((k * -e + 8) / 16); };
  for (const Bytes& line : in) {
    Bytes o(size_t((w + 7) / 8), 0);
    for (int32_t x = 0; x < w; ++x) {
      int64_t v = line[size_t(x)] + cur[size_t(x) + 1];
      int64_t e = v;
      // With a constant 128 the first pixel is set and leaves e = -127, which passes -56 to the
      // right. The next sees 72, stays 0 and passes +32, so the third sees 160 and is set again:
      // the 1010 pattern of 0xAA.
      if (v >= 128) {
        o[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        e = v - 255;
      }
      int64_t s7 = share(7, e), s3 = share(3, e), s5 = share(5, e);
      // Shares that would fall outside the line are dropped, not moved to another neighbour.
      if (x + 1 < w) cur[size_t(x) + 2] += s7;
      if (x > 0) next[size_t(x)] += s3;
      next[size_t(x) + 1] += s5;
      // The fourth share is what the three rounded ones leave, so that inside the line they add up
      // to e exactly. For e = -127 the shares are -56, -24, -40 and -7.
      if (x + 1 < w) next[size_t(x) + 2] += e - s7 - s3 - s5;
    }
    out.push_back(o);
    // The error gathered for the line below becomes the current one, and the array has to be
    // cleared because the shares are added to it.
    cur = next;
    std::fill(next.begin(), next.end(), 0);
  }
  return out;
}

std::vector<Bytes> diffuse(const RstHeader& h, std::vector<Bytes> lines) {
  Held<> node(RstConvertBits8To1EDType1::create(new LineSource(h, std::move(lines))));
  EXPECT_NE(node, nullptr);
  // A null node gives an empty list, so the caller's comparison fails without reading through a
  // null pointer.
  return node ? pull(node.get()) : std::vector<Bytes>{};
}

TEST_F(Binarize, DiffusionOfConstantImages) {
  const struct {
    uint8_t value;
    int32_t width;
    std::vector<Bytes> out;
  } cases[] = {
      {128, 16, {{0xAA, 0xAA}, {0x55, 0x55}, {0xAA, 0xAA}, {0x55, 0x55}}},
      {127, 16, {{0x55, 0x55}, {0xAA, 0xAA}, {0x55, 0x55}, {0xAA, 0xAA}}},
      {0, 12, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      // The four spare bits of the last byte stay 0.
      {255, 12, {{0xFF, 0xF0}, {0xFF, 0xF0}, {0xFF, 0xF0}, {0xFF, 0xF0}}},
      {128, 12, {{0xAA, 0xA0}, {0x55, 0x50}, {0xAA, 0xA0}, {0x55, 0x50}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.value));
    // A constant 0 or 255 is hit exactly by its output level, so no error arises. 127 and 128 fall
    // on either side of the cut at 128 and therefore start with opposite bits.
    EXPECT_EQ(diffuse(gray(c.width, 4), constant_lines(c.width, 4, c.value)), c.out);
  }
  // After 255 and 0 lines no error is left: a 128 line diffuses as the first.
  std::vector<Bytes> mixed = constant_lines(8, 3, 255);
  mixed[1].assign(8, 0);
  mixed[2].assign(8, 128);
  EXPECT_EQ(diffuse(gray(8, 3), mixed), (std::vector<Bytes>{{0xFF}, {0x00}, {0xAA}}));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Binarize, DiffusionMatchesTheReferenceAcrossSkipAndReset) {
  // 37 columns fill four bytes and leave five pixels in the last one, so the tail of the line is
  // covered as well.
  PnmImage img = random_pnm(37, 12, 1, 11);
  std::vector<Bytes> lines = image_lines(img);
  std::vector<Bytes> expected = reference_diffusion(lines, 37);
  auto* src = new LineSource(gray(37, 12), lines);
  Held<> node(RstConvertBits8To1EDType1::create(src));
  ASSERT_NE(node, nullptr);
  RstHeader h(node.get());
  EXPECT_EQ(h.bits_per_sample, 1);
  EXPECT_EQ(h.color_type, RstColorType::s_gray());
  EXPECT_EQ(node->line_size(), 5);
  EXPECT_EQ(pull(node.get()), expected);
  // Skipping runs the diffusion over the skipped lines.
  for (int n : {1, 5, 11}) {
    node->reset();
    EXPECT_EQ(node->skip(n), n);
    // Had skip only moved the source forward, line n would start without the error of the lines
    // above it and differ from the full run. Skipping 11 of 12 lines leaves just the last.
    EXPECT_EQ(first_line(node.get()), expected[size_t(n)]) << n;
  }
  node->reset();
  // The read before this reset left error behind; the first line matches again only if reset
  // clears it.
  EXPECT_EQ(first_line(node.get()), expected[0]);
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Binarize, RampBlocksKeepTheirMeanGray) {
  const int32_t w = 512, h = 256;
  // Each gray value covers two columns, so the 512 columns run from 0 to 255 and all lines are
  // equal.
  std::vector<Bytes> lines(size_t(h), Bytes(size_t(w), 0));
  for (Bytes& l : lines)
    for (int32_t x = 0; x < w; ++x) l[size_t(x)] = uint8_t(x / 2);
  std::vector<Bytes> out = diffuse(gray(w, h), lines);
  ASSERT_EQ(out.size(), size_t(h));
  for (int32_t by = 0; by < h; by += 64)
    for (int32_t bx = 0; bx < w; bx += 64) {
      int64_t set = 0, sum = 0;
      for (int32_t y = by; y < by + 64; ++y)
        for (int32_t x = bx; x < bx + 64; ++x) {
          // Pixel x sits at bit 7 - x % 8, the leftmost pixel in the top bit.
          set += (out[size_t(y)][size_t(x / 8)] >> (7 - x % 8)) & 1;
          sum += lines[size_t(y)][size_t(x)];
        }
      double share = double(set) / 4096, mean = double(sum) / 4096 / 255;
      // The tolerance is 64 of a block's 4096 pixels. The leftmost blocks hold grays 0 to 31 with
      // mean 15.5, so about 249 set pixels are expected.
      EXPECT_NEAR(share, mean, 1.0 / 64) << "block " << bx << "," << by;
    }
}

TEST_F(Binarize, ThresholdsToOneBit) {
  Bytes ramp(256);
  for (int v = 0; v < 256; ++v) ramp[size_t(v)] = uint8_t(v);
  // The outer thresholds: at 0 just the value 0 stays clear, and at 254 just 255 sets a bit. 255
  // itself is refused by create, as a later test shows.
  for (int t : {0, 1, 127, 254}) {
    SCOPED_TRACE(t);
    Held<> node(RstConvertBits8To1Threshold::create(new LineSource(gray(256, 1), {ramp}), uint8_t(t)));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RstHeader(node.get()).bits_per_sample, 1);
    Bytes line = first_line(node.get());
    ASSERT_EQ(line.size(), 32u);
    // The comparison is strict: a sample equal to the threshold gives 0.
    for (int v = 0; v < 256; ++v) EXPECT_EQ((line[size_t(v / 8)] >> (7 - v % 8)) & 1, v > t ? 1 : 0) << v;
  }
  // The unused bits after a line of 11 samples stay 0.
  Held<> node(RstConvertBits8To1Threshold::create(new LineSource(gray(11, 2), constant_lines(11, 2, 200)), 100));
  // Eleven samples above the threshold fill one byte and the top three bits of the next: 0xFF,
  // 0xE0.
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{0xFF, 0xE0}, {0xFF, 0xE0}}));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Binarize, TwoLevelsKeepEightBits) {
  for (bool inverted : {false, true}) {
    // low replaces samples up to and including the threshold, high those above it. Swapping the
    // two gives the inverted image, so the node may not assume low < high.
    uint8_t low = inverted ? 255 : 0, high = inverted ? 0 : 255;
    Held<> node(RstReduceTone256To2Threshold::create(new LineSource(gray(4, 1), {{0, 127, 128, 255}}), 127, low, high));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RstHeader(node.get()).bits_per_sample, 8);
    EXPECT_EQ(first_line(node.get()), (Bytes{low, low, high, high}));
  }
  EXPECT_TRUE(status.errors().empty());
}

// The line kernels of both threshold nodes, on their vector and their
// sample-by-sample routes, against the definitions: random wide lines with
// every value near the threshold, lengths that leave tails of every size.
TEST_F(Binarize, ThresholdKernelsMatchTheDefinitionOnBothRoutes) {
  std::mt19937 rng(127);
  // 255 is included here because the kernels take it, though create refuses it for the 1-bit node:
  // no sample is greater, so the results are all low level or all 0 bits.
  for (int t : {0, 1, 99, 127, 128, 200, 254, 255}) {
    for (uint32_t n : {0u, 7u, 16u, 33u, 1013u}) {
      SCOPED_TRACE("threshold " + std::to_string(t) + ", " + std::to_string(n) + " samples");
      Bytes in(n);
      // One sample in three lies within 2 of the threshold, limited to 0..255, where a wrong
      // comparison (>= for >, or signed for unsigned bytes) would show; the others are random.
      for (uint32_t i = 0; i < n; ++i)
        in[i] = i % 3 == 0 ? uint8_t(std::clamp(t + int(rng() % 5) - 2, 0, 255)) : uint8_t(rng());
      Bytes levels(n);
      // The level above the threshold, 9, is smaller than the one below it, 250, so exchanged
      // arguments are noticed.
      for (uint32_t i = 0; i < n; ++i) levels[i] = in[i] > t ? 9 : 250;
      // Bits: whole bytes of samples only.
      const uint32_t bytes = n / 8;
      // For 1013 samples this is 126 bytes; the last five samples are outside this kernel's work.
      Bytes bits(bytes, 0);
      for (uint32_t i = 0; i < bytes * 8; ++i)
        if (in[i] > t) bits[i / 8] = uint8_t(bits[i / 8] | (0x80u >> (i % 8)));
      for (bool vectors : {true, false}) {
        SCOPED_TRACE(vectors ? "vectors" : "samples");
        // two_levels() overwrites its buffer, so each route gets its own copy of the input.
        Bytes two = in;
        RstReduceTone256To2Threshold::two_levels(two.data(), n, uint8_t(t), 250, 9, vectors);
        EXPECT_EQ(two, levels);
        // Filled with 0x5A so that a byte the kernel leaves out, or merges into instead of
        // storing, spoils the comparison.
        Bytes got(bytes, 0x5A);
        RstConvertBits8To1Threshold::threshold_bits(in.data(), got.data(), bytes, uint8_t(t), vectors);
        EXPECT_EQ(got, bits);
      }
    }
  }
}

TEST_F(Binarize, SkipThenReadGivesTheNextLineInOrder) {
  PnmImage img = random_pnm(21, 9, 1, 3);
  std::vector<Bytes> lines = image_lines(img);
  // The same skip contract is put to all three nodes: after skip(n) the next read gives line n of
  // a full pass, whether or not the node carries state between lines.
  const std::function<RstRead*(RstRead*)> makers[] = {
      [](RstRead* s) { return RstConvertBits8To1EDType1::create(s); },
      [](RstRead* s) { return RstConvertBits8To1Threshold::create(s, 90); },
      [](RstRead* s) { return RstReduceTone256To2Threshold::create(s, 90, 3, 7); },
  };
  for (const auto& make : makers) {
    Held<> node(make(new LineSource(gray(21, 9), lines)));
    ASSERT_NE(node, nullptr);
    std::vector<Bytes> all = pull(node.get());
    ASSERT_EQ(all.size(), 9u);
    for (int n : {1, 4, 8}) {
      node->reset();
      EXPECT_EQ(node->skip(n), n);
      EXPECT_EQ(first_line(node.get()), all[size_t(n)]) << n;
    }
    node->reset();
    // A skip of 0 returns 0 and must use up no line.
    EXPECT_EQ(node->skip(0), 0);
    EXPECT_EQ(first_line(node.get()), all[0]);
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Binarize, OneBitSourcesComeBackAndOthersAreRefused) {
  auto* bilevel = new LineSource(image_header(8, 1, 1, 1, RstColorType::s_gray()), {{0x5A}});
  // A 1-bit gray source is already what these two nodes produce, so it is returned as it is and
  // released once. The two-level node works on 8 bits and refuses 1-bit input, as the table below
  // shows.
  EXPECT_EQ(RstConvertBits8To1EDType1::create(bilevel), bilevel);
  EXPECT_EQ(RstConvertBits8To1Threshold::create(bilevel, 0), bilevel);
  bilevel->end();
  EXPECT_TRUE(status.errors().empty());

  // With a colormap the samples are indices, so comparing them with a gray threshold would mean
  // nothing.
  RstHeader mapped = gray(4, 1);
  mapped.colormap.reset(new RstColormap(8, 3, 4));
  RstHeader fixed = gray(4, 1);
  fixed.sample_kind = RstSampleKind::fixed_point;
  const struct {
    RstHeader header;
    int node;  // 0 diffusion, 1 threshold, 2 two levels
    RstReport report;
  } cases[] = {
      {image_header(4, 1, 8, 3, RstColorType::s_rgb()), 0, {-3, "RstConvertBits8To1EDType1::create()"}},
      {image_header(4, 1, 16, 1, RstColorType::s_gray()), 0, {-3, "RstConvertBits8To1EDType1::create()"}},
      {mapped, 0, {-3, "RstConvertBits8To1EDType1::create()"}},
      {image_header(4, 1, 8, 1, nullptr, RstDataForm::jpeg), 0, {-3, "RstConvertBits8To1EDType1::create()"}},
      {mapped, 1, {-3, "RstConvertBits8To1Threshold::create()"}},
      {fixed, 1, {-3, "RstConvertBits8To1Threshold::create()"}},
      {image_header(4, 1, 8, 2, RstColorType::s_gray()), 1, {-3, "RstConvertBits8To1Threshold::create()"}},
      {image_header(4, 1, 1, 1, RstColorType::s_gray()), 2, {-3, "RstReduceTone256To2Threshold::create()"}},
      {mapped, 2, {-3, "RstReduceTone256To2Threshold::create()"}},
      {gray(4, 1), 1, {-2, "RstConvertBits8To1Threshold::create()"}},  // threshold 255
  };
  for (const auto& c : cases) {
    status.clear();
    auto* src = new LineSource(c.header, {{1, 2, 3, 4}});
    // The table has no threshold field: the one threshold case that expects -2 gets 255, the
    // others a valid 9 so that the header alone causes the refusal.
    RstRead* made = c.node == 0   ? RstConvertBits8To1EDType1::create(src)
                    : c.node == 1 ? RstConvertBits8To1Threshold::create(src, c.report.code == -2 ? 255 : 9)
                                  : RstReduceTone256To2Threshold::create(src, 9, 0, 1);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(status.errors(), std::vector<RstReport>{c.report});
    // A refused source still belongs to the caller.
    src->end();
  }
  status.clear();
  EXPECT_EQ(RstConvertBits8To1EDType1::create(nullptr), nullptr);
  EXPECT_EQ(RstConvertBits8To1Threshold::create(nullptr, 3), nullptr);
  EXPECT_EQ(RstReduceTone256To2Threshold::create(nullptr, 3, 0, 1), nullptr);
  // Each null source adds one report under the name of the create function that was called, in
  // call order.
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstConvertBits8To1EDType1::create()"},
                                                     {-2, "RstConvertBits8To1Threshold::create()"},
                                                     {-2, "RstReduceTone256To2Threshold::create()"}}));
}

TEST_F(Binarize, ShortSourceLineEndsTheOutput) {
  std::vector<Bytes> lines = constant_lines(8, 3, 128);
  // The second line is one byte short. Output stops after the first line, the intact third is not
  // reached, and no error is reported.
  lines[1].pop_back();
  EXPECT_EQ(diffuse(gray(8, 3), lines).size(), 1u);
  Held<> t(RstConvertBits8To1Threshold::create(new LineSource(gray(8, 3), lines), 5));
  EXPECT_EQ(pull(t.get()).size(), 1u);
  Held<> two(RstReduceTone256To2Threshold::create(new LineSource(gray(8, 3), lines), 5, 0, 1));
  EXPECT_EQ(pull(two.get()).size(), 1u);
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Binarize, MemoryFailures) {
  PnmImage img = random_pnm(19, 4, 1, 5);
  std::vector<Bytes> lines = image_lines(img);
  // Builds a new source from the same lines at each call, so an attempt does not depend on what an
  // earlier one read.
  auto source = [&] { return static_cast<RstRead*>(new LineSource(gray(19, 4), lines)); };
  check_allocation_failures(
      source, [](RstRead* s) { return RstConvertBits8To1EDType1::create(s); }, reference_diffusion(lines, 19),
      {"RstConvertBits8To1ED::initiate()", "RstConvertBits8To1EDType1::initiate()", "rst_create_end()"});
  std::vector<Bytes> thresholded;
  for (const Bytes& l : lines) {
    // 19 pixels need three bytes; the last holds three pixels and five 0 bits.
    Bytes o(3, 0);
    for (int32_t x = 0; x < 19; ++x)
      if (l[size_t(x)] > 128) o[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    thresholded.push_back(o);
  }
  check_allocation_failures(source, [](RstRead* s) { return RstConvertBits8To1Threshold::create(s, 128); }, thresholded,
                            {"RstConvertBits8To1Threshold::initiate()", "rst_create_end()"});
}

#ifdef PK_HAVE_LEPTONICA
TEST_F(Binarize, ThresholdMatchesLeptonicaInverted) {
  const int32_t w = 2480, h = 3508;  // A4 at 300 dpi
  PnmImage img = random_pnm(w, h, 1, 2026);
  PIX* pix = pixCreate(w, h, 8);
  l_uint32* data = pixGetData(pix);
  // Counts 32-bit words per line. SET_DATA_BYTE and GET_DATA_BYTE address bytes in pixel order
  // within those words on either byte order, which plain byte indexing would not.
  int32_t wpl = pixGetWpl(pix);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) SET_DATA_BYTE(data + size_t(y) * wpl, x, img.pixels[size_t(y) * w + size_t(x)]);
  for (int t : {0, 1, 127, 200, 254}) {
    SCOPED_TRACE(t);
    // Leptonica sets a bit for values below its threshold, so t + 1 marks v <= t. That is the
    // exact complement of this node's v > t.
    PIX* bin = pixThresholdToBinary(pix, t + 1);
    ASSERT_NE(bin, nullptr);
    l_uint32* bits = pixGetData(bin);
    int32_t bwpl = pixGetWpl(bin);
    Held<> node(RstConvertBits8To1Threshold::create(pnm_source(img), uint8_t(t)));
    ASSERT_NE(node, nullptr);
    Bytes line(size_t(node->line_size()));
    size_t differing = 0;
    for (int32_t y = 0; y < h; ++y) {
      ASSERT_EQ(node->read(line.data()), int((w + 7) / 8));
      for (int32_t i = 0; i < (w + 7) / 8; ++i) {
        // Inverted to bring both results to the same meaning of a set bit.
        uint8_t theirs = uint8_t(~GET_DATA_BYTE(bits + size_t(y) * bwpl, i));
        // Inversion turns the spare bits of a partly filled last byte into ones, while the node
        // leaves them 0. For w % 8 = 3 the mask is 0xE0 and keeps the three real pixels.
        if (i == w / 8) theirs &= uint8_t(0xFF00 >> (w % 8));
        // Differences are counted and checked once per threshold, since a check per byte would run
        // over a million times.
        differing += theirs != line[size_t(i)];
      }
    }
    EXPECT_EQ(differing, 0u);
    pixDestroy(&bin);
  }
  pixDestroy(&pix);
}
#endif

}  // namespace
