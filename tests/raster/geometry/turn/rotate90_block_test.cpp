// Band rotation: the checks and the band rounding, the routes to the plain
// rotation, the padded layout (first line, stride, first slot), every line
// equal to the plain rotation's, short sources, sizes that do not fit, and
// failed allocations.
#include "raster/geometry/turn/rst_rotate90_block.h"

#include "raster/core/base/rst_context.h"
#include "raster/core/rst_status_recorder.h"
#include "../turn_support.h"
#include "support/alloc_failure.h"

namespace {

// Compares a rotation that works in bands, on an output padded to whole bands, with the plain
// rotation. The general front picks the band node when depth, angle and band suit it and falls
// back to the plain rotation otherwise; the tests tell the two apart with dynamic_cast. The depth
// fronts and angle classes do not fall back but refuse with a report. The source is read during
// creation, so a short source or a failed allocation shows as null from create, and the caller
// still has to end the source.
class Rotate90Block : public RstStatusTest {};

TEST_F(Rotate90Block, Checks) {
  // The last three fields are the answers expected from the 1-bit, 8-bit and 24-bit checks. The
  // band limits are inclusive: 8 to 32 for 1 bit, and up to 4096 for 8 bits. Angles count modulo
  // 360, so 450 passes as 90 and -90 as 270, while 180 degrees, 4 samples and coded data fail all
  // three checks.
  struct Case {
    RstHeader header;
    int angle;
    unsigned band;
    bool one, eight, rgb;
  } cases[] = {
      {image_header(9, 9, 1, 1), 90, 8, true, false, false},
      {image_header(9, 9, 1, 1), -90, 32, true, false, false},
      {image_header(9, 9, 1, 1), 90, 33, false, false, false},
      {image_header(9, 9, 1, 1), 90, 7, false, false, false},
      {image_header(9, 9, 1, 1), 180, 16, false, false, false},
      {image_header(9, 9, 8, 1), 270, 4096, false, true, false},
      {image_header(9, 9, 8, 1), 90, 4097, false, false, false},
      {image_header(9, 9, 8, 3), 450, 13, false, false, true},
      {image_header(9, 9, 8, 4), 90, 200, false, false, false},
      {image_header(9, 9, 8, 1, nullptr, RstDataForm::jpeg), 90, 200, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rst_rotate90_block_check1(c.header, c.angle, c.band), c.one);
    EXPECT_EQ(rst_rotate90_block_check8(c.header, c.angle, c.band), c.eight);
    EXPECT_EQ(rst_rotate90_block_check24(c.header, c.angle, c.band), c.rgb);
    // The general check has to agree with the three depth checks, so that a source it accepts has
    // a depth class to go to.
    EXPECT_EQ(rst_rotate90_block_check(c.header, c.angle, c.band), c.one || c.eight || c.rgb);
  }
}

TEST_F(Rotate90Block, RoutesToThePlainRotation) {
  Image bits = random_image(20, 9, 1, 1, 1), rgba = random_image(6, 5, 8, 4, 2), gray = random_image(6, 5, 8, 1, 3);
  struct Case {
    const char* name;
    const Image* im;
    int angle;
    // The lambdas below capture nothing, which is what lets them convert to this plain function
    // pointer.
    RstRead* (*make)(RstRead*, int);
    // True when the band node is expected. A band of 200 is past the 1-bit limit of 32, and 7 is
    // below the lower limit, so both go to the plain rotation, without a report.
    bool band;
  } cases[] = {
      {"flag, 180", &bits, 180, [](RstRead* s, int a) { return RstRotate90::create(s, a, true); }, false},
      {"flag, 4 samples", &rgba, 90, [](RstRead* s, int a) { return RstRotate90::create(s, a, true); }, false},
      {"flag, 1 bit", &bits, 90, [](RstRead* s, int a) { return RstRotate90::create(s, a, true); }, true},
      {"flag, gray 270", &gray, 270, [](RstRead* s, int a) { return RstRotate90::create(s, a, true); }, true},
      {"no flag", &gray, 90, [](RstRead* s, int a) { return RstRotate90::create(s, a, false); }, false},
      {"1 bit, band 200", &bits, 90, [](RstRead* s, int a) { return RstRotate90Block::create(s, a, 200); }, false},
      {"gray, band 7", &gray, 90, [](RstRead* s, int a) { return RstRotate90Block::create(s, a, 7); }, false},
      {"gray, default band", &gray, 90, [](RstRead* s, int a) { return RstRotate90Block::create(s, a); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Held<> node(c.make(source_of(*c.im), c.angle));
    ASSERT_NE(node, nullptr);
    // Both routes must give the same pixels, so the type of the node is what shows the route
    // taken.
    EXPECT_EQ(dynamic_cast<RstRotate90Block*>(node.get()) != nullptr, c.band);
    EXPECT_EQ(image_of(node.get()), reference_turn(*c.im, c.angle));
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Rotate90Block, BandsAreRoundedOrRefused) {
  Image bits = random_image(40, 30, 1, 1, 4);
  // A 1-bit band becomes 8, 16 or 32, whichever is nearest, and a tie goes up: 11 gives 8, 12
  // gives 16, 23 gives 16 and 24 gives 32.
  struct Case {
    unsigned band, used;
  } cases[] = {{8, 8}, {9, 8}, {11, 8}, {12, 16}, {20, 16}, {23, 16}, {24, 32}, {31, 32}, {32, 32}};
  for (const Case& c : cases) {
    Held<> node(RstRotate90Block_1::create(source_of(bits), 90, c.band));
    ASSERT_NE(node, nullptr);
    auto* block = dynamic_cast<RstRotate90Block*>(node.get());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->band(), c.used) << c.band;
  }
  // Rounding a band is silent; the reports start with the refusals below.
  EXPECT_TRUE(status.errors().empty());
  // The depth fronts and angle classes have no way back to the plain rotation: band 7, which the
  // general front passes on, gives null and -2 here. The place in the report names the function
  // that was called. For a missing source the angle class writes it without brackets after create.
  struct Refusal {
    const char* name;
    RstRead* (*make)(RstRead*);
    RstHeader header;  // width 0: no source
    RstReport report;
  } refusals[] = {
      {"band 40",
       [](RstRead* s) { return RstRotate90Block_1::create(s, 90, 40); },
       image_header(8, 8, 1, 1),
       {-2, "RstRotate90Block_1::create()"}},
      {"band 7",
       [](RstRead* s) { return RstRotate90Block_1::create(s, 90, 7); },
       image_header(8, 8, 1, 1),
       {-2, "RstRotate90Block_1::create()"}},
      {"1 bit at 180",
       [](RstRead* s) { return RstRotate90Block_1::create(s, 180, 16); },
       image_header(8, 8, 1, 1),
       {-2, "RstRotate90Block_1::create()"}},
      {"1 bit, no source",
       [](RstRead* s) { return RstRotate90Block_1::create(s, 90, 16); },
       RstHeader(),
       {-2, "RstRotate90Block_1::create()"}},
      {"8 bit, 3 samples",
       [](RstRead* s) { return RstRotate90Block_8::create(s, 90, 16); },
       image_header(8, 8, 8, 3),
       {-2, "RstRotate90Block_8::create()"}},
      {"24, no source",
       [](RstRead* s) { return RstRotate90Block_24::create(s, 90, 16); },
       RstHeader(),
       {-2, "RstRotate90Block_24::create()"}},
      {"front, no source",
       [](RstRead* s) { return RstRotate90Block::create(s, 90, 16); },
       RstHeader(),
       {-2, "RstRotate90Block::create()"}},
      {"two-argument front, no source",
       [](RstRead* s) { return RstRotate90Block::create(s, 90); },
       RstHeader(),
       {-2, "RstRotate90Block::create()"}},
      {"class, no source",
       [](RstRead* s) -> RstRead* { return RstRotate90Block_8_270::create(s, 16); },
       RstHeader(),
       {-2, "RstRotate90Block_8_270::create"}},
      {"class, failed check",
       [](RstRead* s) -> RstRead* { return RstRotate90Block_24_90::create(s, 16); },
       image_header(8, 8, 8, 1),
       {-2, "RstRotate90Block_24_90::create()"}},
      {"1-bit class, band 40",
       [](RstRead* s) -> RstRead* { return RstRotate90Block_1_90::create(s, 40); },
       image_header(8, 8, 1, 1),
       {-2, "RstRotate90Block_1_90::create()"}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    // Cleared for each case, so that the comparison at the end asks for exactly one report.
    status.clear();
    LineSource* src = r.header.width ? new LineSource(r.header, {}) : nullptr;
    EXPECT_EQ(r.make(src), nullptr);
    // The refused source still belongs to the test, which has to end it.
    if (src) src->end();
    EXPECT_EQ(status.errors(), std::vector<RstReport>{r.report});
  }
}

TEST_F(Rotate90Block, PaddedLayout) {
  Image gray = random_image(5, 3, 8, 1, 5);
  for (int angle : {90, 270}) {
    SCOPED_TRACE(angle);
    Held<> node(RstRotate90Block::create(source_of(gray), angle, 200));
    ASSERT_NE(node, nullptr);
    auto* block = dynamic_cast<RstRotate90Block*>(node.get());
    ASSERT_NE(block, nullptr);
    RstHeader h(node.get());
    EXPECT_EQ(h.width, 3);
    EXPECT_EQ(h.height, 5);
    EXPECT_EQ(block->padded_width(), 200u);
    EXPECT_EQ(block->padded_height(), 200u);
    EXPECT_EQ(block->stride(), 200u) << "200 x 200 bytes in all";
    EXPECT_EQ(block->first_line() - block->output(), angle == 90 ? 197 : 195 * 200);
    EXPECT_EQ(image_of(node.get()), reference_turn(gray, angle));
  }

  Image bits = random_image(100, 50, 1, 1, 6);
  LineSource* src = source_of(bits);
  Held<> node(RstRotate90Block::create(src, 90, 32));
  ASSERT_NE(node, nullptr);
  auto* block = dynamic_cast<RstRotate90Block*>(node.get());
  ASSERT_NE(block, nullptr);
  // The padded sides follow the source, not the output: 100 pixels round up to 4 bands of 32,
  // which is 128, and 50 lines round up to 2 bands, which is 64. The stride comes from the 64 and
  // is 8 bytes, while the 50 pixels of an output line need 7.
  EXPECT_EQ(block->padded_width(), 128u);
  EXPECT_EQ(block->padded_height(), 64u);
  // The padding is 64 - 50 = 14 slots and is counted at the front. The first band therefore takes
  // 18 source lines and the second 32, which makes 50.
  EXPECT_EQ(block->first_slot(), 14u) << "the first band fills slots 14 to 31";
  EXPECT_EQ(node->line_size(), 7);
  EXPECT_EQ(block->stride(), 8u);
  // Fourteen pixels are not a whole number of bytes, so for 1 bit the padding is dealt with
  // through the first slot and the start of the line does not move.
  EXPECT_EQ(block->first_line(), block->output());
  EXPECT_EQ(image_of(node.get()), reference_turn(bits, 90));
  // The band rotation keeps its source until it is ended.
  EXPECT_EQ(node->sources().size(), 1u);
  // src can still be looked at because the node holds on to it. The count of 50 means one read for
  // each source line.
  EXPECT_EQ(src->reads, 50);
  node->reset();
  EXPECT_EQ(node->skip(98), 98);
  EXPECT_EQ(node->skip(5), 2);
  EXPECT_TRUE(status.errors().empty());
}

// Every line equal to the plain rotation's, spare bits included, for random
// sizes and for sizes around the band in each direction.
TEST_F(Rotate90Block, EqualsThePlainRotation) {
  struct Kind {
    int32_t bits, samples;
    std::vector<unsigned> bands;
  } kinds[] = {{1, 1, {8, 11, 16, 20, 32}}, {8, 1, {8, 13, 200}}, {8, 3, {8, 13, 200}}};
  // The fixed seed gives the same sizes and image seeds in every run, so a failure can be
  // repeated.
  std::mt19937 rng(31);
  int compared = 0;
  for (const Kind& k : kinds)
    for (unsigned band : k.bands) {
      // Repeats the 1-bit rounding, so that the sizes below lie around the band really used. Band
      // 20 becomes 16, for example, and sides of 15, 16 and 17 are tried.
      unsigned tile = k.bits == 1 ? (band < 12 ? 8 : band < 24 ? 16 : 32) : band;
      // Images with no columns or no lines are included: both routes must still give a node, and
      // the two must agree.
      std::vector<std::pair<int32_t, int32_t>> sizes{{0, 5}, {5, 0}, {1, 1}};
      for (int i = 0; i < 4; ++i) sizes.push_back({1 + int32_t(rng() % 70), 1 + int32_t(rng() % 70)});
      for (int32_t d : {-1, 0, 1}) {
        int32_t n = int32_t(tile) + d;
        sizes.push_back({n, 3});
        sizes.push_back({5, n});
        sizes.push_back({n, n});
      }
      for (auto [w, h] : sizes) {
        Image im = random_image(w, h, k.bits, k.samples, rng());
        for (int angle : {90, 270}) {
          SCOPED_TRACE(testing::Message()
                       << k.bits << "x" << k.samples << " band " << band << ", " << w << " x " << h << " by " << angle);
          Held<> block(RstRotate90Block::create(source_of(im), angle, band));
          Held<> plain(RstRotate90::create(source_of(im), angle, false));
          ASSERT_NE(block, nullptr);
          ASSERT_NE(plain, nullptr);
          ASSERT_NE(dynamic_cast<RstRotate90Block*>(block.get()), nullptr);
          EXPECT_EQ(pull(block.get()), pull(plain.get()));
          ++compared;
        }
      }
    }
  // Guards against loops that compare next to nothing. With 11 pairs of kind and band, 16 sizes
  // and 2 angles the count is 352.
  EXPECT_GT(compared, 200);
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Rotate90Block, ShortSourceFailsLikeThePlainRotation) {
  // 300 lines promised, 150 delivered.
  Image gray = random_image(40, 150, 8, 1, 7);
  RstHeader h = header_of(gray);
  h.height = 300;
  for (bool block : {true, false}) {
    status.clear();
    LineSource* src = new LineSource(h, gray.lines);
    EXPECT_EQ(RstRotate90::create(src, 90, block), nullptr);
    // The place in the report also proves which route ran, since the flag alone decides between
    // the two here.
    EXPECT_EQ(status.errors(),
              (std::vector<RstReport>{{-3, block ? "RstRotate90Block::initiate()" : "RstRotate90::initiate()"}}));
    src->end();
  }
  // A wrong line length fails the same way, for 1 bit as well.
  status.clear();
  Image bits = random_image(20, 12, 1, 1, 8);
  bits.lines[5].push_back(0);
  LineSource* src = source_of(bits);
  EXPECT_EQ(RstRotate90Block::create(src, 270, 16), nullptr);
  src->end();
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstRotate90Block::initiate()"}}));
}

TEST_F(Rotate90Block, HugeHeaderIsRefusedBeforeAnyRead) {
  // A page that fits the size counts asks for its output (the third
  // allocation: the node, the band buffer, then the output), which fails
  // here; a padded side past 2^31 - 1 is refused before any buffer.
  // Raised past the defaults: the 64-bit sizes are what is shown here.
  RstContext raised;
  // The limits are lifted so that they do not refuse the page before its sizes are worked out.
  raised.max_width = raised.max_height = raised.max_pixels = raised.max_allocation = INT64_MAX;
  RstUseContext use(raised);
  struct Case {
    RstHeader header;
    unsigned band;
    // Tells whether creation gets as far as the third allocation. Sides of 65,536 and 65,537 round
    // up to 65,600 and fit. A side of 2,147,483,647 becomes 2,147,483,800 with band 200 and
    // 2,147,483,648 with band 32, and both are past the limit.
    bool asks_for_output;
  } cases[] = {{image_header(65536, 65537, 8, 1), 200, true},
               {image_header(INT32_MAX, 3, 8, 3), 200, false},
               {image_header(3, INT32_MAX, 1, 1), 32, false}};
  for (const Case& c : cases) {
    status.clear();
    // Made outside the counted call, so that its own allocations do not shift the number of the
    // third one.
    LineSource* src = new LineSource(c.header, {});
    // fail_allocation() returns whether the numbered allocation was reached, so false means that
    // the refusal came earlier.
    EXPECT_EQ(pk::test::fail_allocation(3, [&] { EXPECT_EQ(RstRotate90Block::create(src, 90, c.band), nullptr); }),
              c.asks_for_output);
    EXPECT_EQ(src->reads, 0);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-1, "RstRotate90Block::initiate()"}}));
    src->end();
  }
}

TEST_F(Rotate90Block, AllocationFailures) {
  Image bits = random_image(37, 21, 1, 1, 9);
  for (int angle : {90, 270}) {
    check_allocation_failures([&] { return source_of(bits); },
                              [angle](RstRead* s) { return RstRotate90Block::create(s, angle, 16); },
                              reference_turn(bits, angle).lines, {"RstRotate90Block::initiate()", "rst_create_end()"});
  }
  Image rgb = random_image(9, 14, 8, 3, 10);
  // Goes in through the plain front with the band flag set; the places expected in the reports are
  // those of the band node.
  check_allocation_failures([&] { return source_of(rgb); }, [](RstRead* s) { return RstRotate90::create(s, 90, true); },
                            reference_turn(rgb, 90).lines, {"RstRotate90Block::initiate()", "rst_create_end()"});
}

}  // namespace
