// The one-pixel growth of the stripe masks, against painted pixels and
// against the 8-bit route it stands for.
#include <gtest/gtest.h>

#include "../mask_support.h"
#include "raster/color/rst_convert_bits.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/convert/rst_convert_bits8_to1.h"
#include "raster/geometry/filter/rst_expansion_filter.h"
#include "raster/mrc/segment/rst_grow_mask.h"
#include "../stripe_mask_support.h"

namespace {

// The mask's packed rows with every padding bit set, as a careless writer
// leaves them.
RstRead* source1_dirty(const Mask& m) {
  std::vector<Bytes> rows = packed_rows(m);
  if (m.width % 8)
    for (Bytes& r : rows) r.back() |= uint8_t(0xff >> (m.width % 8));
  return new LineSource(image_header(m.width, m.height, 1, 1, RstColorType::s_gray_reverse()), rows);
}

// Widened, dilated over 2 x 2 and thresholded again.
RstRead* eight_bit_route(RstRead* mask) {
  RstRead* wide = RstConvertBits1To8::create(mask, 0, 255);
  const uint8_t border = 0;
  RstRead* spread = RstExpansionFilter::create(wide, RstWindow{2, 2, 0, 0}, &border, 255, 255);
  return RstConvertBits8To1Threshold::create(spread, 128);
}

TEST(GrowMask, MatchesPaintedPixelsAndTheEightBitRoute) {
  const struct {
    int32_t width, height;
    double density;
  } cases[] = {{1, 1, 0.5},    {1, 5, 0.3},  {7, 3, 0.2},    {8, 2, 0.2},     {9, 4, 0.1},
               {63, 17, 0.05}, {64, 9, 0.5}, {65, 12, 0.02}, {333, 40, 0.01}, {333, 40, 0.9}};
  uint32_t seed = 1;
  for (const auto& c : cases) {
    const Mask m = random_mask(c.width, c.height, c.density, seed++);
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.density);
    Held<> ours(RstGrowMask2x2::create(source1_dirty(m)));
    ASSERT_TRUE(ours);
    const std::vector<Bytes> got = pull(ours.get());
    EXPECT_EQ(got, packed_rows(grown(m)));
    Held<> route(eight_bit_route(source1(m)));
    ASSERT_TRUE(route);
    EXPECT_EQ(got, pull(route.get()));
    // A second pass after reset reads the same.
    ours->reset();
    EXPECT_EQ(pull(ours.get()), got);
  }
}

TEST(GrowMask, RefusesOtherFormsAndStopsOnShortLines) {
  RstStatusRecorder status;
  EXPECT_EQ(RstGrowMask2x2::create(nullptr), nullptr);
  ASSERT_FALSE(status.errors().empty());
  EXPECT_EQ(status.errors().back().code, -2);
  const Mask m = random_mask(20, 4, 0.3, 7);
  RstRead* gray = source8(m);
  EXPECT_EQ(RstGrowMask2x2::create(gray), nullptr);
  EXPECT_EQ(status.errors().back().code, -3);
  EXPECT_EQ(status.errors().back().where, "RstGrowMask2x2::create()");
  gray->end();

  // The second line comes short: the first line needs it, so nothing is read.
  std::vector<Bytes> rows = packed_rows(m);
  rows[1].pop_back();
  Held<> node(
      RstGrowMask2x2::create(new LineSource(image_header(20, 4, 1, 1, RstColorType::s_gray_reverse()), rows, 3)));
  ASSERT_TRUE(node);
  EXPECT_TRUE(pull(node.get()).empty());
}

TEST(GrowMask, AllocationFailuresAreReported) {
  const Mask m = random_mask(45, 6, 0.2, 11);
  check_allocation_failures([&] { return source1(m); }, [](RstRead* s) { return RstGrowMask2x2::create(s); },
                            packed_rows(grown(m)), {"RstGrowMask2x2::initiate()", "rst_create_end()"});
}

}  // namespace
