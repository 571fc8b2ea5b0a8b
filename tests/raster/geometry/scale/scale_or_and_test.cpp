// Bilevel OR and AND reduction: block boundaries, the bits kept, mirroring,
// line combination, the hand-over of enlargements, refusals and allocation
// failures.
#include <algorithm>
#include <random>

#include "../line_source.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/scale/rst_scale_height.h"
#include "raster/geometry/scale/rst_scale_or_and.h"
#include "raster/geometry/scale/rst_scale_width_nn.h"

namespace {

// Expected bits are written out by hand or counted pixel by pixel from block edges, and compared
// with what the OR and AND reducers deliver. An OR block is set if one of its pixels is, an AND
// block if they all are; a negative target width mirrors the line. bilevel() wraps packed lines,
// most significant bit first, in a source that a successful create() takes over and a refused one
// leaves with the test. Enlargements and unchanged sizes are checked by the type or pointer that
// create() returns.
class ScaleORAND : public RstStatusTest {};

// The height is read from the vector before it is moved into the source, so the two statements
// cannot be merged or swapped.
LineSource* bilevel(int32_t width, std::vector<Bytes> lines) {
  int32_t height = int32_t(lines.size());
  return new LineSource(image_header(width, height, 1, 1, RstColorType::s_gray_reverse()), std::move(lines));
}

TEST_F(ScaleORAND, WidthBlocks) {
  // The 12 to 5 case has step 49152 / 5 = 9830, and (2048 + i * 9830) >> 12 gives the edges 0, 2,
  // 5, 7, 10, 12. The bits 1111 1000 1011 fall into blocks 11, 111, 00, 010 and 11, so OR gives
  // 11011 (0xD8) and AND 11001 (0xC8). Mirrored, the AND reads 10011 (0x98).
  struct Case {
    const char* name;
    int32_t from, to;
    Bytes in, or_, and_;
  } cases[] = {
      // Boundaries 0, 2, 4, 6, 8.
      {"8 -> 4", 8, 4, {0x81}, {0x90}, {0x00}},
      {"8 -> 4, pairs", 8, 4, {0xCF}, {0xB0}, {0xB0}},
      // Boundaries 0, 2, 3.
      {"3 -> 2", 3, 2, {0x20}, {0x40}, {0x40}},
      {"3 -> 2, a lone first pixel", 3, 2, {0x80}, {0x80}, {0x00}},
      // Boundaries 8, 6, 4, 2, 0: output bit 0 covers source bits 6 and 7.
      {"8 -> -4", 8, -4, {0x01}, {0x80}, {0x00}},
      {"8 -> -4, last pair", 8, -4, {0x03}, {0x80}, {0x80}},
      // Boundaries 0, 2, 5, 7, 10, 12.
      {"12 -> 5", 12, 5, {0xF8, 0xB0}, {0xD8}, {0xC8}},
      {"12 -> -5", 12, -5, {0xF8, 0xB0}, {0xD8}, {0x98}},
      {"spare bits ignored", 12, 3, {0x00, 0x0F}, {0x00}, {0x00}},
      {"wide blocks across words", 200, 2, Bytes(25, 0xFF), {0xC0}, {0xC0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Held<> or_node(RstScaleWidthOR::create(bilevel(c.from, {c.in}), c.to));
    Held<> and_node(RstScaleWidthAND::create(bilevel(c.from, {c.in}), c.to));
    ASSERT_NE(or_node, nullptr);
    ASSERT_NE(and_node, nullptr);
    // The sign of the target asks for mirroring and must not reach the header, whose width stays
    // positive.
    EXPECT_EQ(RstHeader(or_node.get()).width, c.to < 0 ? -c.to : c.to);
    EXPECT_EQ(pull(or_node.get()), std::vector<Bytes>{c.or_}) << "OR";
    EXPECT_EQ(pull(and_node.get()), std::vector<Bytes>{c.and_}) << "AND";
  }
  // A wide range with one clear bit far inside: AND clears, OR sets.
  Bytes wide(25, 0xFF);
  // This clears pixel 13 * 8 + 4 = 108, far from both ends, so a reducer that checked just the
  // edges of the block would get the AND wrong.
  wide[13] = 0xF7;
  Held<> or_node(RstScaleWidthOR::create(bilevel(200, {wide}), 1));
  Held<> and_node(RstScaleWidthAND::create(bilevel(200, {wide}), 1));
  EXPECT_EQ(pull(or_node.get()), std::vector<Bytes>{{0x80}});
  EXPECT_EQ(pull(and_node.get()), std::vector<Bytes>{{0x00}});
  EXPECT_TRUE(status.errors().empty());
}

// Halves and quarters of lines of many widths (dense and sparse bits, junk in
// the spare bits) against the blocks counted one pixel at a time.
TEST_F(ScaleORAND, HalvesAndQuartersMatchTheBlocks) {
  // The fixed seed repeats the same lines in each run, so a failure named by the trace can be
  // reproduced.
  std::mt19937 rng(127);
  for (int32_t factor : {2, 4}) {
    for (int32_t out = 1; out <= 150; ++out) {
      int32_t from = out * factor;
      for (uint32_t density : {2u, 7u}) {
        SCOPED_TRACE(testing::Message() << from << " -> " << out << ", 1 in " << density);
        Bytes in(size_t(from + 7) / 8, 0);
        for (uint8_t& b : in)
          for (int k = 0; k < 8; ++k) b = uint8_t(b << 1 | (rng() % density != 0));
        Bytes want_or(size_t(out + 7) / 8, 0), want_and(want_or.size(), 0);
        for (int32_t i = 0; i < out; ++i) {
          int set = 0;
          // Counting the set pixels serves both results: any count above 0 sets the OR bit, and a
          // count equal to the factor sets the AND bit.
          for (int32_t k = i * factor; k < (i + 1) * factor; ++k) set += in[size_t(k) / 8] >> (7 - k % 8) & 1;
          if (set) want_or[size_t(i) / 8] |= uint8_t(0x80 >> (i % 8));
          if (set == factor) want_and[size_t(i) / 8] |= uint8_t(0x80 >> (i % 8));
        }
        Held<> or_node(RstScaleWidthOR::create(bilevel(from, {in}), out));
        Held<> and_node(RstScaleWidthAND::create(bilevel(from, {in}), out));
        ASSERT_NE(or_node, nullptr);
        ASSERT_NE(and_node, nullptr);
        EXPECT_EQ(pull(or_node.get()), std::vector<Bytes>{want_or}) << "OR";
        EXPECT_EQ(pull(and_node.get()), std::vector<Bytes>{want_and}) << "AND";
      }
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

// Reductions by any factor from 1 to 1/9 (blocks of one to nine pixels,
// lines across several 64-pixel words, some ending just past one), mirrored
// or not, against the blocks counted one pixel at a time: block i runs from
// i * step to (i + 1) * step, step = from / to in 1/4096ths, each edge
// rounded to the nearest pixel (from the right end when mirrored).
TEST_F(ScaleORAND, AnyFactorMatchesTheBlocks) {
  std::mt19937 rng(4096);
  const int32_t widths[] = {3, 63, 64, 65, 127, 129, 200, 640, 1000, 4760};
  for (int32_t from : widths) {
    for (int32_t out : {from * 9 / 10, from * 2 / 3, from / 2 + 1, from * 2 / 5, from / 3, from / 8, from / 9}) {
      // Narrow lines can give a target of 0, as 3 / 8 does, which create() refuses. Targets not
      // below the source width are not reductions and go to another scaler.
      if (out < 1 || out >= from) continue;
      for (int32_t sign : {1, -1}) {
        for (uint32_t density : {2u, 9u}) {
          SCOPED_TRACE(testing::Message() << from << " -> " << sign * out << ", 1 in " << density);
          Bytes in(size_t(from + 7) / 8, 0);
          for (uint8_t& b : in)
            for (int k = 0; k < 8; ++k) b = uint8_t(b << 1 | (rng() % density != 0));
          // The step is cut to a whole 4096th, and the lost fractions add up along the line. For
          // 4760 to 3173 the step is 6144 and 2048/4096 of a pixel is missing at the end: the last
          // mirrored edge is (2048 + 2048) >> 12 = 1, so source pixel 0 belongs to no block.
          // Expected values must be built from these edges and not from exact ratios.
          const int64_t big = int64_t(from) << 12, step = big / out;
          auto edge = [&](int32_t i) {
            return sign > 0 ? int32_t((2048 + i * step) >> 12) : int32_t((2048 + big - i * step) >> 12);
          };
          Bytes want_or(size_t(out + 7) / 8, 0), want_and(want_or.size(), 0);
          for (int32_t i = 0; i < out; ++i) {
            // Mirrored edges run downwards as i grows, so the two are sorted before the pixels
            // between them are counted.
            const int32_t lo = std::min(edge(i), edge(i + 1)), hi = std::max(edge(i), edge(i + 1));
            int32_t set = 0;
            for (int32_t k = lo; k < hi; ++k) set += in[size_t(k) / 8] >> (7 - k % 8) & 1;
            if (set) want_or[size_t(i) / 8] |= uint8_t(0x80 >> (i % 8));
            // An empty block would otherwise count as full, as 0 equals 0. Here the step is at
            // least 4096, so blocks hold one pixel or more.
            if (hi > lo && set == hi - lo) want_and[size_t(i) / 8] |= uint8_t(0x80 >> (i % 8));
          }
          // With the picks where the machine has them, and block by block.
          for (bool off : {false, true}) {
            rst_scale_width_turn_off_picks(off);
            // Two equal lines show that nothing left over from the first line changes the second.
            Held<> or_node(RstScaleWidthOR::create(bilevel(from, {in, in}), sign * out));
            Held<> and_node(RstScaleWidthAND::create(bilevel(from, {in, in}), sign * out));
            ASSERT_NE(or_node, nullptr);
            ASSERT_NE(and_node, nullptr);
            EXPECT_EQ(pull(or_node.get()), (std::vector<Bytes>{want_or, want_or})) << "OR, picks off " << off;
            EXPECT_EQ(pull(and_node.get()), (std::vector<Bytes>{want_and, want_and})) << "AND, picks off " << off;
          }
          // The loop above ends with the picks off, so they are switched on again for the next
          // round and for later tests.
          rst_scale_width_turn_off_picks(false);
        }
      }
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ScaleORAND, HeightCombinesLines) {
  // Line i has bit i set (of 8): OR shows which lines were combined; AND of
  // more than one line is empty, of one line the line.
  auto lines = [](int32_t n) {
    std::vector<Bytes> v;
    for (int32_t i = 0; i < n; ++i) v.push_back({uint8_t(0x80 >> i)});
    return v;
  };
  struct Case {
    int32_t from, to;
    std::vector<Bytes> or_;
  } cases[] = {
      {4, 2, {{0xC0}, {0x30}}},
      {7, 3, {{0xC0}, {0x38}, {0x06}}},
      {3, 2, {{0xC0}, {0x20}}},
      {8, 1, {{0xFF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    LineSource* src = bilevel(8, lines(c.from));
    Held<> node(RstScaleHeightOR::create(src, c.to));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RstHeader(node.get()).height, c.to);
    EXPECT_EQ(pull(node.get()), c.or_);
    Bytes line(1);
    EXPECT_EQ(node->read(line.data()), 0) << "past the output height";
    node->reset();
    EXPECT_EQ(pull(node.get()), c.or_) << "reset repeats";
  }
  // AND over 16-byte lines (two words): lines 0-1 and 2-3.
  Bytes full(16, 0xFF), half(16, 0x0F), some(16, 0x3C);
  // 0xFF & 0x0F leaves the second line and 0x3C & 0xFF the third, so each output equals one of its
  // inputs.
  Held<> node(RstScaleHeightAND::create(new LineSource(image_header(128, 4, 1, 1), {full, half, some, full}), 2));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{half, some}));
  // A height OR scaler skips by reading its own lines.
  LineSource* src = bilevel(8, lines(7));
  Held<> skipping(RstScaleHeightOR::create(src, 3));
  // One output line stands for several source lines, so the count cannot be passed on to the
  // source as it is. The source's own skip counter stays at 0, and the next line pulled is the
  // second block, 0x38.
  EXPECT_EQ(skipping->skip(1), 1);
  EXPECT_EQ(src->skips, 0);
  EXPECT_EQ(pull(skipping.get()), (std::vector<Bytes>{{0x38}, {0x06}}));
  // A short source line ends the image.
  Held<> short_line(RstScaleHeightOR::create(bilevel(8, {{0x80}, {}, {0x20}, {0x10}}), 2));
  EXPECT_EQ(pull(short_line.get()), std::vector<Bytes>{});
}

TEST_F(ScaleORAND, EnlargementsGoToNearestNeighbour) {
  Held<> wide(RstScaleWidthOR::create(bilevel(4, {{0x90}}), 8));
  ASSERT_NE(wide, nullptr);
  // The type is checked as well as the bits, since for enlargements create() must return the
  // nearest-neighbour scaler itself. Doubling 1001 gives 11000011, or 0xC3.
  EXPECT_NE(dynamic_cast<RstScaleWidthNN1*>(wide.get()), nullptr);
  EXPECT_EQ(pull(wide.get()), std::vector<Bytes>{{0xC3}});
  Held<> wide_and(RstScaleWidthAND::create(bilevel(4, {{0x90}}), -8));
  EXPECT_NE(dynamic_cast<RstScaleWidthNN1*>(wide_and.get()), nullptr);
  Held<> tall(RstScaleHeightOR::create(bilevel(8, {{0x80}, {0x01}}), 5));
  ASSERT_NE(tall, nullptr);
  EXPECT_NE(dynamic_cast<RstScaleHeight0D*>(tall.get()), nullptr);
  EXPECT_EQ(pull(tall.get()), (std::vector<Bytes>{{0x80}, {0x80}, {0x80}, {0x01}, {0x01}}));
  Held<> tall_and(RstScaleHeightAND::create(bilevel(8, {{0x80}, {0x01}}), 3));
  EXPECT_NE(dynamic_cast<RstScaleHeight0D*>(tall_and.get()), nullptr);
}

TEST_F(ScaleORAND, SameSizeAndRefusals) {
  auto* same = new LineSource(image_header(8, 4, 8, 1), {});
  // The source has 8 bits a sample and would be refused for a reduction, so the equal size has to
  // be noticed before the format is checked. Both calls return the same pointer, which is
  // therefore ended once.
  EXPECT_EQ(RstScaleWidthOR::create(same, 8), same);
  EXPECT_EQ(RstScaleHeightAND::create(same, 4), same);
  same->end();
  // Code -2 stands for a bad target size and -3 for a source that cannot be reduced. A size of
  // 2^19 is 2^31 in 4096ths, one more than int32_t holds. The last case has a width below that
  // limit, but 500000 to 100 is 5000 to 1.
  struct Case {
    const char* name;
    int which;  // 0 width OR, 1 width AND, 2 height OR, 3 height AND
    RstHeader header;
    int32_t size;
    RstReport report;
  } cases[] = {
      {"8-bit width", 0, image_header(8, 4, 8, 1), 4, {-3, "RstScaleWidthOR::create()"}},
      {"8-bit width AND", 1, image_header(8, 4, 8, 1), 4, {-3, "RstScaleWidthAND::create()"}},
      {"8-bit height", 2, image_header(8, 4, 8, 1), 2, {-3, "RstScaleHeightOR::create()"}},
      {"8-bit height AND", 3, image_header(8, 4, 8, 1), 2, {-3, "RstScaleHeightAND::create()"}},
      {"width 0", 0, image_header(8, 4, 1, 1), 0, {-2, "RstScaleWidthOR::create()"}},
      {"height 0", 2, image_header(8, 4, 1, 1), 0, {-2, "RstScaleHeightOR::create()"}},
      {"height -5", 3, image_header(8, 4, 1, 1), -5, {-2, "RstScaleHeightAND::create()"}},
      {"run lines", 1, image_header(8, 4, 1, 1, nullptr, RstDataForm::rle), 4, {-3, "RstScaleWidthAND::create()"}},
      {"source width 0", 0, image_header(0, 4, 1, 1), 4, {-3, "RstScaleWidthOR::create()"}},
      {"width of 2^19", 0, image_header(524288, 4, 1, 1), 4, {-3, "RstScaleWidthOR::create()"}},
      {"height of 2^19", 2, image_header(8, 524288, 1, 1), 4, {-3, "RstScaleHeightOR::create()"}},
      {"beyond 4096:1", 1, image_header(500000, 4, 1, 1), 100, {-3, "RstScaleWidthAND::create()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A recorder for each case keeps the reports apart, so errors() must hold exactly the one
    // expected.
    RstStatusRecorder local;
    auto* src = new LineSource(c.header, {{7}});
    RstRead* made = c.which == 0   ? RstScaleWidthOR::create(src, c.size)
                    : c.which == 1 ? RstScaleWidthAND::create(src, c.size)
                    : c.which == 2 ? RstScaleHeightOR::create(src, c.size)
                                   : RstScaleHeightAND::create(src, c.size);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(local.errors(), std::vector<RstReport>{c.report});
    Bytes line(8);
    // Refusing must not use up input: the source still delivers its first line, and the test
    // remains its owner and ends it.
    EXPECT_EQ(src->read(line.data()), 1) << "the caller's source reads from line 0";
    src->end();
  }
}

TEST_F(ScaleORAND, AllocationFailures) {
  // A factory and not a single source, so that every attempt can start with new lines.
  auto source = [] { return static_cast<RstRead*>(bilevel(8, {{0x81}, {0x18}, {0x00}, {0x42}})); };
  // Pairs of 0x81 are 10 00 00 01, giving 1001 or 0x90; 0x18 gives 0110 or 0x60, and 0x42 gives
  // 0x90 again.
  check_allocation_failures(source, [](RstRead* s) { return RstScaleWidthOR::create(s, 4); },
                            {{0x90}, {0x60}, {0x00}, {0x90}},
                            {"RstScaleWidthOR::RstScaleWidthOR()", "rst_create_end()"});
  // No aligned pair in the four lines has both bits set, so AND gives 0 throughout, mirrored or
  // not.
  check_allocation_failures(source, [](RstRead* s) { return RstScaleWidthAND::create(s, -4); },
                            {{0x00}, {0x00}, {0x00}, {0x00}},
                            {"RstScaleWidthAND::RstScaleWidthAND()", "rst_create_end()"});
  // Two lines make one: 0x81 | 0x18 = 0x99 and 0x00 | 0x42 = 0x42. The same pairs have no bit in
  // common, hence the zeros expected from AND below.
  check_allocation_failures(source, [](RstRead* s) { return RstScaleHeightOR::create(s, 2); }, {{0x99}, {0x42}},
                            {"RstScaleHeightOR::RstScaleHeightOR()", "rst_create_end()"});
  check_allocation_failures(source, [](RstRead* s) { return RstScaleHeightAND::create(s, 2); }, {{0x00}, {0x00}},
                            {"RstScaleHeightAND::RstScaleHeightAND()", "rst_create_end()"});
}

}  // namespace
