// The averaging fronts (RstScaleLI, RstScalePP, RstScaleIAR) and the linear
// scale command: refusals, the source itself at its own size, the order of
// the scalers, run lines refused by the first scaler, and the command's
// expansion of 1-bit and indexed pages.
#include "../average_support.h"
#include "../line_source.h"
#include "raster/color/rst_color_creators.h"
#include "raster/core/rst_process.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/scale/rst_scale.h"
#include "raster/geometry/scale/rst_scale_command.h"
#include "raster/geometry/scale/rst_scale_iar.h"
#include "raster/geometry/scale/rst_scale_li.h"
#include "raster/geometry/scale/rst_scale_pp.h"

namespace {

// Each test builds a chain over an in-memory LineSource, then inspects the returned node, the
// reports recorded on the way, or the lines pulled through the chain. Ownership runs through the
// checks: a null result leaves the page with the test, which reads it again or ends it, while a
// node that was built goes into Held together with the page under it. Refusals compare the first
// report, since its place tells which scaler turned the page down. The read counters of LineSource
// show that a refusal happens before a line is consumed.
class ScaleAverageFronts : public RstStatusTest {};

using Front = RstRead* (*)(RstRead*, int32_t, int32_t);
// Gives the integer reduction the signature of the other fronts, so one table can hold all three.
// Here x and y are reduction factors, not target sizes: 2 and 5 turn a 16 x 10 page into 8 x 2.
RstRead* iar_front(RstRead* source, int32_t x, int32_t y) {
  return RstScaleIAR::create(source, uint32_t(x), uint32_t(y));
}

// The seed is width * height, so pages of equal size and layout ask for the same random content.
// The caller must end the page unless a node has taken it over.
LineSource* page(int32_t width, int32_t height, int32_t bits = 8, int32_t samples = 1) {
  Image im = random_image(width, height, bits, samples, uint32_t(width * height));
  return new LineSource(image_header(width, height, bits, samples, RstColorType::s_gray()), im.lines);
}

TEST_F(ScaleAverageFronts, Refusals) {
  struct Case {
    const char* where;
    Front front;
  } fronts[] = {{"RstScaleLI::create()", RstScaleLI::create},
                {"RstScalePP::create()", RstScalePP::create},
                {"RstScaleIAR::create()", iar_front}};
  for (const Case& f : fronts) {
    for (auto [w, h] : {std::pair{0, 4}, {4, 0}}) {
      SCOPED_TRACE(std::string(f.where) + " " + std::to_string(w) + " x " + std::to_string(h));
      RstStatusRecorder local;
      LineSource* src = page(8, 4);
      EXPECT_EQ(f.front(src, w, h), nullptr);
      EXPECT_EQ(local.errors(), (std::vector<RstReport>{{-2, f.where}}));
      // The size is checked before a line is pulled. The page stays with the caller after the
      // refusal, hence the end() that follows.
      EXPECT_EQ(src->reads, 0);
      src->end();
    }
    RstStatusRecorder local;
    EXPECT_EQ(f.front(nullptr, 2, 2), nullptr);
    EXPECT_EQ(local.errors(), (std::vector<RstReport>{{-2, f.where}}));
  }
  // The integer reduction is left out because its factors are unsigned: -5 would arrive as
  // 4294967291, a huge factor and not a negative size.
  for (Front f : {RstScaleLI::create, RstScalePP::create}) {
    RstStatusRecorder local;
    LineSource* src = page(8, 4);
    EXPECT_EQ(f(src, 4, -5), nullptr) << "a negative height";
    ASSERT_EQ(local.errors().size(), 1u);
    EXPECT_EQ(local.errors().front().code, -2);
    src->end();
  }
  // A factor above the size, from the per-axis scaler.
  RstStatusRecorder local;
  // Factor 2 fits the width of 8, but 5 exceeds the height of 4, so the report comes from the
  // height scaler and not from the front.
  LineSource* src = page(8, 4);
  EXPECT_EQ(RstScaleIAR::create(src, 2, 5), nullptr);
  EXPECT_EQ(local.errors().front(), (RstReport{-2, "RstScaleHeightIAR::create()"}));
  src->end();
}

TEST_F(ScaleAverageFronts, OwnSizeReturnsTheSource) {
  // Also for layouts the scalers would refuse: nothing is to be done.
  for (auto [bits, samples] : {std::pair{8, 1}, {16, 1}, {8, 2}}) {
    SCOPED_TRACE(std::to_string(bits) + " bits x " + std::to_string(samples));
    LineSource* src = page(6, 5, bits, samples);
    EXPECT_EQ(RstScaleLI::create(src, 6, 5), src);
    EXPECT_EQ(RstScalePP::create(src, 6, 5), src);
    // This front takes factors, so 1 and 1 is its way of asking for the page's own size.
    EXPECT_EQ(RstScaleIAR::create(src, 1, 1), src);
    // One end() is enough: all three calls returned the page itself, with no node around it.
    src->end();
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ScaleAverageFronts, OrderRule) {
  struct Case {
    const char* name;
    Front front;
    int32_t width, height;
    // True when the height scaler sits directly on the page and the width scaler is outermost. On
    // the 16 x 10 page LI and PP do this only when the target height is below 10; at 10 or more
    // the width comes first.
    bool height_first;
  } cases[] = {
      {"LI shrinking height", RstScaleLI::create, 20, 5, true},
      {"LI equal height", RstScaleLI::create, 20, 10, false},
      {"LI taller", RstScaleLI::create, 7, 30, false},
      {"PP shrinking height", RstScalePP::create, 9, 7, true},
      {"PP taller", RstScalePP::create, 9, 13, false},
      {"IAR", iar_front, 2, 5, true},
      {"IAR width only", iar_front, 4, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Held<> node(c.front(page(16, 10), c.width, c.height));
    ASSERT_NE(node, nullptr);
    RstHeader h(node.get());
    bool iar = c.front == iar_front;
    // Factors divide the page size, 16 / 2 = 8 and 10 / 5 = 2, whereas the other fronts are given
    // the result size directly.
    EXPECT_EQ(h.width, iar ? 16 / c.width : c.width);
    EXPECT_EQ(h.height, iar ? 10 / c.height : c.height);
    auto* outer = dynamic_cast<RstProcess*>(node.get());
    ASSERT_NE(outer, nullptr);
    bool outer_is_width = dynamic_cast<RstScaleWidth*>(node.get()) != nullptr;
    bool inner_is_height = dynamic_cast<RstScaleHeight*>(outer->source()) != nullptr;
    // A factor of 1 leaves an axis with nothing to scale, so the width-only case has no order to
    // check. The LI case of equal height still passes through here: it expects false, as no height
    // scaler may lie under the width scaler.
    if (c.width != 1 && c.height != 1) {
      EXPECT_EQ(outer_is_width && inner_is_height, c.height_first);
    }
    EXPECT_EQ(pull(node.get()).size(), size_t(h.height));
  }
  // A colormapped page: the first scaler the order rule builds refuses.
  for (auto [h, where] : {std::pair{2, "RstScaleHeightLI::create()"}, {6, "RstScaleWidthLI::create()"}}) {
    RstStatusRecorder local;
    RstHeader mapped = image_header(8, 4, 8, 1, RstColorType::s_gray());
    mapped.colormap.reset(new RstColormap(8, 3, 2));
    // The page has no lines at all, which is enough because the refusal rests on the header.
    // Height 2 is below 4, so the height scaler is built first and refuses; height 6 makes it the
    // width scaler.
    auto* src = new LineSource(mapped, {});
    EXPECT_EQ(RstScaleLI::create(src, 5, h), nullptr);
    ASSERT_FALSE(local.errors().empty());
    EXPECT_EQ(local.errors().front(), (RstReport{-3, where}));
    src->end();
  }
}

TEST_F(ScaleAverageFronts, RunLinesRefusedByTheFirstScaler) {
  // The page is 8 x 4, and the place named shows which scaler was chosen first. For PP, 4 to 3
  // lines is a fractional reduction and goes to PPR, 4 to 2 is a whole factor and goes to IAR, and
  // an unchanged height with 8 to 12 columns goes straight to the enlarging PPE.
  struct Case {
    Front front;
    int32_t width, height;
    const char* where;
  } cases[] = {
      {RstScaleLI::create, 4, 2, "RstScaleHeightLI::create()"},
      {RstScaleLI::create, 4, 8, "RstScaleWidthLI::create()"},
      {RstScalePP::create, 3, 3, "RstScaleHeightPPR::create()"},
      {RstScalePP::create, 3, 2, "RstScaleHeightIAR::create()"},
      {RstScalePP::create, 12, 4, "RstScaleWidthPPE::create()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    RstStatusRecorder local;
    auto* src = new LineSource(image_header(8, 4, 1, 1, nullptr, RstDataForm::rle), {});
    EXPECT_EQ(c.front(src, c.width, c.height), nullptr);
    ASSERT_FALSE(local.errors().empty());
    EXPECT_EQ(local.errors().front(), (RstReport{-3, c.where}));
    src->end();
  }
}

TEST_F(ScaleAverageFronts, FailingSecondScalerLeavesTheSource) {
  // 2 channels: the height scalers take them, the width scalers do not.
  struct Case {
    // Every case shrinks the height of the 6 x 8 page, so the height scaler is already standing on
    // the page when the width scaler refuses.
    Front front;
    int32_t width, height;
    const char* where;
  } cases[] = {
      {RstScaleLI::create, 3, 4, "RstScaleWidthLI::create()"},
      {RstScalePP::create, 4, 4, "RstScaleWidthPPR::create()"},
      {RstScalePP::create, 4, 5, "RstScaleWidthPPR::create()"},
      {iar_front, 2, 2, "RstScaleWidthIAR::create()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    RstStatusRecorder local;
    LineSource* src = page(6, 8, 8, 2);
    Bytes first = first_line(src);
    // Taking the reference line has moved the page on, so it is rewound and its counter cleared;
    // otherwise the check for nothing read would count the test's own read.
    src->reset();
    src->reads = 0;
    EXPECT_EQ(c.front(src, c.width, c.height), nullptr);
    ASSERT_FALSE(local.errors().empty());
    EXPECT_EQ(local.errors().front(), (RstReport{-3, c.where}));
    EXPECT_EQ(src->reads + src->skips, 0) << "nothing read";
    // Taking down the half-built chain must neither end the caller's page nor move it.
    EXPECT_EQ(first_line(src), first) << "the caller's page reads from line 0";
    src->end();
  }
}

TEST_F(ScaleAverageFronts, AllocationFailures) {
  Image in = random_image(12, 10, 8, 3, 11);
  struct Case {
    const char* name;
    // The sizes make both axes work in each case: from 12 x 10, LI widens and shortens, PP narrows
    // and heightens, and factors 3 and 2 give 4 x 5.
    std::function<RstRead*(RstRead*)> make;
  } cases[] = {
      {"LI", [](RstRead* s) { return RstScaleLI::create(s, 17, 7); }},
      {"PP", [](RstRead* s) { return RstScalePP::create(s, 7, 13); }},
      {"IAR", [](RstRead* s) { return RstScaleIAR::create(s, 3, 2); }},
  };
  // One list serves all three fronts, so it holds places that a single case does not reach.
  const std::vector<std::string> wheres = {"RstScaleWidthLI::RstScaleWidthLI()",
                                           "RstScaleHeightLI::RstScaleHeightLI()",
                                           "RstScaleWidthLI::make_table()",
                                           "RstScaleWidthPP::RstScaleWidthPP()",
                                           "RstScaleWidthPPE::RstScaleWidthPPE()",
                                           "RstScaleWidthPPR::make_table()",
                                           "RstScaleHeightPP::RstScaleHeightPP()",
                                           "RstScaleWidthIAR::RstScaleWidthIAR()",
                                           "RstScaleHeightIAR::RstScaleHeightIAR()",
                                           "rst_create_end()",
                                           "RstRoot::add_source()"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> expected;
    {
      // The reference lines come from an undisturbed run, and the scope releases that chain before
      // the failing runs start.
      Held<> node(c.make(source_of(in)));
      expected = pull(node.get());
    }
    auto make = [&](RstRead* s) {
      RstRead* node = c.make(s);
      // A failed allocation must leave the page usable, as a refusal does, wherever in the
      // building of the chain it struck.
      if (!node) {
        EXPECT_EQ(first_line(s), in.lines[0]) << "the source still reads from line 0";
      }
      return node;
    };
    check_allocation_failures([&] { return source_of(in); }, make, expected, wheres);
  }
}

class LinearCommand : public RstStatusTest {
 protected:
  // Runs before each test, so the colour creators are registered before the command has a page to
  // expand.
  void SetUp() override { rst_register_color_creators(); }
};

TEST_F(LinearCommand, BilevelPageIsInterpolatedBetween0And255) {
  // 1 bit, 0 and 1: widened to 0 and 255, then 2 -> 4 linear.
  auto* src = new LineSource(image_header(2, 1, 1, 1, RstColorType::s_gray()), {{0x40}});
  RstScale::Linear linear;
  Held<> node(RstScale::create(src, 4, 1, linear));
  ASSERT_NE(node, nullptr);
  RstHeader h(node.get());
  EXPECT_EQ(h.bits_per_sample, 8);
  // Output centres fall at source positions -0.25, 0.25, 0.75 and 1.25. The outer two are clamped
  // to the end pixels; the inner two give 63.75 and 191.25, rounded to 64 and 191.
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{0, 64, 191, 255}}));
  // A clone scales alike.
  std::unique_ptr<RstScale::ScaleCommand> copy(linear.clone());
  ASSERT_NE(dynamic_cast<RstScale::Linear*>(copy.get()), nullptr);
  Held<> again(
      RstScale::create(new LineSource(image_header(2, 1, 1, 1, RstColorType::s_gray()), {{0x40}}), 4, 1, *copy));
  EXPECT_EQ(pull(again.get()), (std::vector<Bytes>{{0, 64, 191, 255}}));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(LinearCommand, IndexedPages) {
  // A 1-bit page with a colormap is refused by the widening.
  RstHeader bilevel = image_header(2, 1, 1, 1, RstColorType::s_gray());
  bilevel.colormap.reset(new RstColormap(8, 1, 2));
  auto* src = new LineSource(bilevel, {{0x40}});
  RstScale::Linear linear;
  EXPECT_EQ(RstScale::create(src, 4, 1, linear), nullptr);
  ASSERT_FALSE(status.errors().empty());
  EXPECT_EQ(status.errors().front(),
            (RstReport{-2, "RstConvertBits1To8::create() - colormap indices are widened only to 0 and 1"}));
  EXPECT_EQ(src->reads, 0);
  src->end();
  // Both halves of this test share the fixture's recorder, so the expected refusal is cleared
  // before the final check for no errors.
  status.clear();
  // An 8-bit palette page: expanded to its colours, then scaled.
  const uint8_t entries[] = {0, 0, 0, 255, 100, 0};
  RstHeader indexed = image_header(2, 2, 8, 1, RstColorType::s_rgb());
  indexed.colormap.reset(new RstColormap(8, 3, 2, entries));
  Held<> node(RstScale::create(new LineSource(indexed, {{0, 1}, {1, 0}}), 4, 2, linear));
  ASSERT_NE(node, nullptr);
  RstHeader h(node.get());
  EXPECT_EQ(h.samples_per_pixel, 3);
  EXPECT_FALSE(h.colormap);
  // Interpolation must work on colours, not on palette indices. A quarter of the way from index 0
  // to index 1 gives 63.75, 25 and 0, stored as 64, 25, 0. The height stays 2, so the second line
  // is simply the first mirrored, as its indices are.
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{0, 0, 0, 64, 25, 0, 191, 75, 0, 255, 100, 0},
                                                  {255, 100, 0, 191, 75, 0, 64, 25, 0, 0, 0, 0}}));
  EXPECT_TRUE(status.errors().empty());
}

}  // namespace
