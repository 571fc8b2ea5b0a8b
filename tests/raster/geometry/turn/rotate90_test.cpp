// Rotation by multiples of 90 degrees, plain route: angle handling, the
// refusals of the front, the depth fronts and the angle classes, 1-bit line
// layout, the reading protocol, short sources, sizes that do not fit, and
// failed allocations.
#include "raster/geometry/turn/rst_rotate90.h"

#include "raster/core/base/rst_context.h"
#include "raster/core/rst_status_recorder.h"
#include "../turn_support.h"
#include "support/alloc_failure.h"

namespace {

// Turns whole images and compares them with a reference turn. Three levels are tested: a general
// front that chooses by depth, depth fronts that choose by angle, and classes with both fixed.
// Creation reads the source to its end, stores the turned image and ends the source; lines, skips
// and resets then work on the stored image. When creation fails the source stays with the caller,
// so those tests end it themselves. The place in a report tells which level refused.
class Rotate90 : public RstStatusTest {};

TEST_F(Rotate90, AnglesAreNormalised) {
  Image im = random_image(7, 5, 8, 1, 1);
  // Whole turns give back the caller's own source, unread, whatever the band flag says.
  for (int angle : {0, 360, -360, 720}) {
    LineSource* src = source_of(im);
    EXPECT_EQ(RstRotate90::create(src, angle, false), src) << angle;
    EXPECT_EQ(RstRotate90::create(src, angle, true), src) << angle;
    EXPECT_EQ(src->reads, 0);
    src->end();
  }
  // Angles are brought into 0 to 359 by whole turns: -90 + 360 = 270, and 630 - 360 = 270.
  struct Case {
    int angle, as;
  } cases[] = {{-90, 270}, {450, 90}, {-270, 90}, {-180, 180}, {630, 270}};
  for (const Case& c : cases) {
    Held<> node(RstRotate90::create(source_of(im), c.angle, false));
    ASSERT_NE(node, nullptr) << c.angle;
    EXPECT_EQ(image_of(node.get()), reference_turn(im, c.as)) << c.angle;
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Rotate90, Refusals) {
  Image im = random_image(4, 3, 8, 1, 2);
  // An unusable angle or a missing source gives -2, and a depth without a rotation gives -50.
  // Coded 8-bit data gets past the front's choice of depth and is refused one level down, so its
  // report names RstRotate90_8; coded 1-bit data is already refused at the front.
  struct Case {
    const char* name;
    RstHeader header;  // width 0: no source
    int angle;
    RstReport report;
  } cases[] = {
      {"45 degrees", header_of(im), 45, {-2, "RstRotate90::create()"}},
      {"100 degrees", header_of(im), 100, {-2, "RstRotate90::create()"}},
      {"no source, angle 0", RstHeader(), 0, {-2, "RstRotate90::create()"}},
      {"no source", RstHeader(), 90, {-2, "RstRotate90::create()"}},
      {"8-bit 2 samples", image_header(4, 3, 8, 2), 90, {-50, "RstRotate90::create()"}},
      {"16-bit", image_header(4, 3, 16, 1), 90, {-50, "RstRotate90::create()"}},
      {"1-bit 3 samples", image_header(4, 3, 1, 3), 90, {-50, "RstRotate90::create()"}},
      {"1-bit coded", image_header(4, 3, 1, 1, nullptr, RstDataForm::mmr), 180, {-50, "RstRotate90::create()"}},
      {"8-bit coded", image_header(4, 3, 8, 1, nullptr, RstDataForm::jpeg), 90, {-3, "RstRotate90_8::create()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status.clear();
    for (bool block : {false, true}) {
      // The same image lines are passed whatever the header says, since a refusal has to come
      // before any read.
      LineSource* src = c.header.width ? new LineSource(c.header, im.lines) : nullptr;
      EXPECT_EQ(RstRotate90::create(src, c.angle, block), nullptr);
      if (src) {
        EXPECT_EQ(src->reads, 0);
        EXPECT_EQ(src->mode(), RstRoot::mode_free) << "the source stays the caller's";
        src->end();
      }
    }
    // There is one report for each value of the band flag, and both are the same: the flag must
    // not change how a source is refused.
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{c.report, c.report}));
  }
}

TEST_F(Rotate90, DepthFrontsAndAngleClasses) {
  Image gray = random_image(3, 2, 8, 1, 3);
  using Front = RstRead* (*)(RstRead*, int);
  struct FrontCase {
    const char* name;
    Front front;
    // A header of a depth that belongs to another front.
    RstHeader wrong;
  } fronts[] = {
      {"RstRotate90_1", &RstRotate90_1::create, image_header(3, 2, 8, 1)},
      {"RstRotate90_8", &RstRotate90_8::create, image_header(3, 2, 8, 3)},
      {"RstRotate90_24", &RstRotate90_24::create, image_header(3, 2, 8, 1)},
      {"RstRotate90_32", &RstRotate90_32::create, image_header(3, 2, 1, 1)},
  };
  for (const FrontCase& f : fronts) {
    SCOPED_TRACE(f.name);
    status.clear();
    std::string where = std::string(f.name) + "::create()";
    LineSource* src = new LineSource(f.wrong, gray.lines);
    // The angle is settled before the header is looked at, so at 0 degrees even a source of the
    // wrong depth comes back, without a report.
    EXPECT_EQ(f.front(src, 0), src);
    EXPECT_EQ(f.front(nullptr, 90), nullptr);
    EXPECT_EQ(f.front(src, 30), nullptr);
    EXPECT_EQ(f.front(src, 90), nullptr);
    src->end();
    // In the order of the calls: missing source, 30 degrees, wrong depth.
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, where}, {-2, where}, {-3, where}}));
  }
  using Make = RstRead* (*)(RstRead*);
  // The angle is fixed by the class, so what is left to refuse is the source. RstRotate90_1_180
  // gets one of the right depth, which is refused for its run-line form.
  struct ClassCase {
    const char* name;
    Make make;
    RstHeader wrong;
  } classes[] = {
      {"RstRotate90_1_90", [](RstRead* s) -> RstRead* { return RstRotate90_1_90::create(s); },
       image_header(3, 2, 8, 1)},
      {"RstRotate90_1_180", [](RstRead* s) -> RstRead* { return RstRotate90_1_180::create(s); },
       image_header(3, 2, 1, 1, nullptr, RstDataForm::rle)},
      {"RstRotate90_8_270", [](RstRead* s) -> RstRead* { return RstRotate90_8_270::create(s); },
       image_header(3, 2, 8, 4)},
      {"RstRotate90_24_90", [](RstRead* s) -> RstRead* { return RstRotate90_24_90::create(s); },
       image_header(3, 2, 8, 1)},
      {"RstRotate90_32_180", [](RstRead* s) -> RstRead* { return RstRotate90_32_180::create(s); },
       image_header(3, 2, 8, 3)},
  };
  for (const ClassCase& c : classes) {
    SCOPED_TRACE(c.name);
    status.clear();
    LineSource* src = new LineSource(c.wrong, gray.lines);
    EXPECT_EQ(c.make(nullptr), nullptr);
    EXPECT_EQ(c.make(src), nullptr);
    src->end();
    // The place reported for a missing source has no brackets after create, while the one for an
    // unfit source has them.
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, std::string(c.name) + "::create"},
                                                       {-3, std::string(c.name) + "::create()"}}));
  }
}

TEST_F(Rotate90, OneBitLineLayout) {
  // 10 x 3, pixels 0, 1 and 9 set on line 0, pixel 4 on line 2; spare bits
  // set in the source to show they are never taken.
  Image im = blank_image(10, 3, 1, 1);
  // 0xC0 sets pixels 0 and 1. In 0x7F the top bit is pixel 8, clear, the next is pixel 9, set, and
  // the low six bits are spare. 0x08 is pixel 4.
  im.lines = {{0xC0, 0x7F}, {0x00, 0x3F}, {0x08, 0x3F}};
  Held<> q(RstRotate90::create(source_of(im), 90, false));
  ASSERT_NE(q, nullptr);
  RstHeader h(q.get());
  EXPECT_EQ(h.width, 3);
  EXPECT_EQ(h.height, 10);
  EXPECT_EQ(q->line_size(), 1);
  // Output line x holds column x from the bottom line up, in bits 7 to 5.
  std::vector<Bytes> lines = pull(q.get());
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], Bytes{0x20});
  EXPECT_EQ(lines[1], Bytes{0x20});
  EXPECT_EQ(lines[4], Bytes{0x80});
  EXPECT_EQ(lines[9], Bytes{0x20});
  // Three pixels take the top three bits, and the other five have to be zero.
  for (const Bytes& l : lines) EXPECT_EQ(l[0] & 0x1F, 0);

  Held<> half(RstRotate90::create(source_of(im), 180, false));
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->line_size(), 2);
  EXPECT_EQ(pull(half.get()), (std::vector<Bytes>{{0x04, 0x00}, {0x00, 0x00}, {0x80, 0xC0}}));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Rotate90, PixelsKeepTheirBytesAndSizesSwap) {
  for (int32_t samples : {1, 3, 4}) {
    // The sides differ, so that a missing swap of width and height would show.
    Image im = random_image(5, 3, 8, samples, uint32_t(samples));
    for (int angle : {90, 180, 270}) {
      SCOPED_TRACE(testing::Message() << samples << " samples, " << angle);
      Held<> node(RstRotate90::create(source_of(im), angle, false));
      ASSERT_NE(node, nullptr);
      RstHeader h(node.get());
      EXPECT_EQ(h.width, angle == 180 ? 5 : 3);
      EXPECT_EQ(h.height, angle == 180 ? 3 : 5);
      EXPECT_EQ(h.samples_per_pixel, samples);
      EXPECT_EQ(h.color_type, color_type_of(im));
      EXPECT_EQ(image_of(node.get()), reference_turn(im, angle));
    }
  }
  // (r, g, b) = (1, 2, 3) at the top left goes to the top right at 90.
  Image rgb = blank_image(2, 2, 8, 3);
  rgb.lines[0] = {1, 2, 3, 0, 0, 0};
  Held<> node(RstRotate90::create(source_of(rgb), 90, false));
  ASSERT_NE(node, nullptr);
  // A pixel moves as a unit: its bytes stay 1, 2, 3 and are not reversed along with the line.
  EXPECT_EQ(first_line(node.get()), (Bytes{0, 0, 0, 1, 2, 3}));
}

TEST_F(Rotate90, EveryDepthAndAngleMatchesTheReference) {
  struct Kind {
    int32_t bits, samples;
  } kinds[] = {{1, 1}, {8, 1}, {8, 3}, {8, 4}};
  // The fixed seed makes the sizes and image seeds the same in every run.
  std::mt19937 rng(7);
  for (const Kind& k : kinds)
    for (int i = 0; i < 12; ++i) {
      // Sides run from 1 to 40, so 1-bit lines of partly filled bytes occur in both directions.
      // Four kinds, 12 sizes and 3 angles make 144 turns.
      int32_t w = 1 + int32_t(rng() % 40), h = 1 + int32_t(rng() % 40);
      Image im = random_image(w, h, k.bits, k.samples, rng());
      for (int angle : {90, 180, 270}) {
        SCOPED_TRACE(testing::Message() << k.bits << "x" << k.samples << " " << w << " x " << h << " by " << angle);
        Held<> node(RstRotate90::create(source_of(im), angle, false));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(image_of(node.get()), reference_turn(im, angle));
      }
    }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Rotate90, ReadingProtocol) {
  Image im = random_image(4, 6, 8, 1, 9);
  // src must not be touched once creation has succeeded, because the source is ended inside it.
  // The band rotation differs here and keeps its source.
  LineSource* src = source_of(im);
  Held<> node(RstRotate90::create(src, 90, false));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->sources().size(), 0u) << "the source is ended once read";
  Image expected = reference_turn(im, 90);
  EXPECT_EQ(node->skip(0), 0);
  EXPECT_EQ(node->skip(1), 1);
  EXPECT_EQ(first_line(node.get()), expected.lines[1]);
  // The 6 source lines of 4 pixels become 4 output lines. One was skipped and one read, which
  // leaves 2.
  EXPECT_EQ(node->skip(10), 2) << "only the lines left";
  // The buffer gets a known filling, so that a write by a read past the end would show.
  Bytes line(16, 0x5A);
  EXPECT_EQ(node->read(line.data()), 0);
  EXPECT_EQ(line, Bytes(16, 0x5A)) << "nothing written past the end";
  EXPECT_EQ(node->skip(1), 0);
  node->reset();
  EXPECT_EQ(pull(node.get()), expected.lines);
  // The second pass shows that reading to the end does not use up the stored image.
  node->reset();
  EXPECT_EQ(pull(node.get()), expected.lines);
}

TEST_F(Rotate90, ShortSourceFails) {
  Image im = random_image(9, 5, 1, 1, 4);
  for (int angle : {90, 180, 270}) {
    // One source gives nothing at all, the other stops after 3 of its 5 lines.
    for (size_t keep : {size_t(0), size_t(3)}) {
      SCOPED_TRACE(testing::Message() << angle << ", " << keep << " lines");
      status.clear();
      std::vector<Bytes> lines(im.lines.begin(), im.lines.begin() + ptrdiff_t(keep));
      LineSource* src = new LineSource(header_of(im), lines);
      EXPECT_EQ(RstRotate90::create(src, angle, false), nullptr);
      EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstRotate90::initiate()"}}));
      // Creation may have read some lines already, so the source is set back first. Its first line
      // then gives the 2 bytes that 9 pixels take, or 0 when there are no lines.
      src->reset();
      Bytes line(8);
      EXPECT_EQ(src->read(line.data()), keep ? 2 : 0) << "the caller's source is usable";
      src->end();
    }
  }
  // A line of the wrong length fails the same way.
  status.clear();
  std::vector<Bytes> lines = im.lines;
  lines[2].pop_back();
  LineSource* src = new LineSource(header_of(im), lines);
  EXPECT_EQ(RstRotate90::create(src, 90, false), nullptr);
  src->end();
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstRotate90::initiate()"}}));
}

TEST_F(Rotate90, HugeHeaderAsksForItsFullSize) {
  // 65,536 x 65,537 gray: 4,295,032,832 bytes, which a 32-bit product
  // would wrap to 65,536. The allocation is made to fail; nothing is read.
  // Raised past the defaults: the 64-bit sizes are what is shown here.
  RstContext raised;
  // The limits are lifted so that the request gets as far as the allocation and is not refused by
  // them first.
  raised.max_width = raised.max_height = raised.max_pixels = raised.max_allocation = INT64_MAX;
  RstUseContext use(raised);
  for (int angle : {90, 180}) {
    status.clear();
    // Made before the counted call, so that its allocations do not count towards the second one.
    LineSource* src = new LineSource(image_header(65536, 65537, 8, 1), {});
    // The node, then its image.
    EXPECT_TRUE(pk::test::fail_allocation(2, [&] {
      EXPECT_EQ(RstRotate90::create(src, angle, false), nullptr);
      // Both angles ask for the same total: swapping the sides leaves the product unchanged, and
      // gray lines carry no padding.
      EXPECT_EQ(RstAllocFault::last_size(), size_t(4295032832u));
    }));
    EXPECT_EQ(src->reads, 0);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-1, "RstRotate90::initiate()"}}));
    src->end();
  }
  // A line that would not fit a read's count is refused before any read.
  status.clear();
  // At 4 bytes a pixel the source line takes 8,589,934,588 bytes, past the int32 range. The output
  // line at 270 degrees would be just 2 pixels, so it is the source line that does not fit.
  LineSource* src = new LineSource(image_header(INT32_MAX, 2, 8, 4), {});
  EXPECT_EQ(RstRotate90::create(src, 270, false), nullptr);
  EXPECT_EQ(src->reads, 0);
  src->end();
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-1, "RstRotate90::initiate()"}}));
}

TEST_F(Rotate90, AllocationFailures) {
  Image bits = random_image(11, 6, 1, 1, 5);
  for (int angle : {90, 180, 270}) {
    SCOPED_TRACE(angle);
    // The list of places is shared by the three angles, although one entry names the class for 180
    // degrees: that class has an initiate() step which can fail on its own.
    check_allocation_failures([&] { return source_of(bits); },
                              [angle](RstRead* s) { return RstRotate90::create(s, angle, false); },
                              reference_turn(bits, angle).lines,
                              {"RstRotate90::initiate()", "RstRotate90_1_180::initiate()", "rst_create_end()"});
  }
  Image rgb = random_image(5, 4, 8, 3, 6);
  // For 24-bit pixels at 270 degrees the list holds no place from an angle class, just the common
  // initiate() and the end of creation.
  check_allocation_failures([&] { return source_of(rgb); },
                            [](RstRead* s) { return RstRotate90::create(s, 270, false); },
                            reference_turn(rgb, 270).lines, {"RstRotate90::initiate()", "rst_create_end()"});
}

}  // namespace
