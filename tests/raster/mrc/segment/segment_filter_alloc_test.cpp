// The segmentation filters with every allocation of their creates failing in
// turn: each failure is reported as -1 and leaves the inputs to the caller,
// every node that is made reads the same lines, and reading allocates
// nothing.
#include <gmock/gmock.h>

#include "../mask_support.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/mrc/segment/rst_average_filter.h"
#include "raster/mrc/label/rst_convert_bits32_to1.h"
#include "raster/mrc/segment/rst_extract_line.h"
#include "raster/mrc/label/rst_labeling_rle.h"
#include "raster/mrc/segment/rst_remove_dependency.h"
#include "raster/mrc/segment/rst_sobel_filter.h"
#include "raster/mrc/segment/rst_tone_threshold_by_hist.h"
#include "support/alloc_failure.h"

namespace {

class SegmentFilterAlloc : public RstStatusTest {};

// Where-texts of the -1 reports the chains can make.
const std::vector<std::string> kWheres = {
    "RstFilter::RstFilter()",
    "RstRingBuffer::RstRingBuffer()",
    "RstRingBufferConstantFill::RstRingBufferConstantFill()",
    "rst_create_end()",
    "RstConvertBits1To8::initiate()",
    "RstConvertBits32To1Threshold::initiate()",
    "RstConvertBits32To1ThresholdRLE::initiate()",
    "RstAverageFilterN::initiate()",
    "RstHistogram::initiate()",
    "RstHistogramData",
    "RstReduceTone256To2Threshold::initiate()",
    "RstSivraPatternMatch::initiate()",
    "RstKernel::set()",
    "RstScaleHeightIAR::RstScaleHeightIAR()",
    "RstScaleWidthIAR::RstScaleWidthIAR()",
    "RstScaleWidthNN::RstScaleWidthNN()",
    "RstScaleHeight0DE::initiate()",
};

// Ten pixels wide, six rows: a ring with a hole, a plus and two dashes, none larger than 3 x 3.
// The dependency test below counts on the six rows.
Mask sample_mask() {
  return draw({"..........", ".###...#..", ".#.#..###.", ".###...#..", "..........", "##......##"});
}

// A gray page with dark strokes on light paper.
RstRead* sample_gray() { return source8(sample_mask(), 20, 230); }

// Takes over the node: it is read once and ended on return, so each call needs a freshly built
// chain.
std::vector<Bytes> reference(RstRead* node) {
  Held<> held(node);
  return pull(node);
}

TEST_F(SegmentFilterAlloc, NodesFailCleanly) {
  // The box mean gets this border value by address through a by-reference capture, so it has to
  // outlive the loop over the cases.
  const uint8_t zero = 0;
  struct Case {
    const char* name;
    std::function<RstRead*()> source;
    std::function<RstRead*(RstRead*)> make;
  } cases[] = {
      {"sobel", [] { return source1(sample_mask()); }, [](RstRead* s) { return RstSobelFilter3x3::create(s, 1); }},
      {"box mean", sample_gray,
       [&](RstRead* s) {
         return RstAverageFilter::create(s, RstWindow{3, 3, 1, 1}, &zero);
       }},
      {"box mean repeating", sample_gray,
       [](RstRead* s) {
         return RstAverageFilter::create(s, RstWindow{5, 3, 2, 1}, nullptr);
       }},
      {"tone threshold", sample_gray, [](RstRead* s) { return RstReduceTone256To2ThresholdByHist::create(s); }},
      {"line extraction", sample_gray, [](RstRead* s) { return RstExtractLine::create(s, 2, 2, 1); }},
      {"run threshold",
       [] {
         uint32_t count = 0;
         return static_cast<RstRead*>(RstLabelingRLE::create(source1(sample_mask()), &count));
       },
       [](RstRead* s) { return RstConvertBits32To1ThresholdRLE::create(s, 0, RstColorType::s_gray_reverse()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> expected = reference(c.make(c.source()));
    // Without any line in the reference, the comparisons would pass for a node that reads nothing.
    ASSERT_FALSE(expected.empty());
    check_allocation_failures(c.source, c.make, expected, kWheres, 200);
  }
}

// The create takes two inputs while the table's cases build on one source, so the failure loop is
// written out here.
TEST_F(SegmentFilterAlloc, DependencyRemovalFailsCleanly) {
  // Resolution 4 exceeds the sides of all components in the sample, and small size 0 keeps even
  // the 2 x 1 dashes from going as specks.
  const int32_t record[RstRemoveDependency::kRecordWords] = {0, 0, 0, 4, 0, 30, 10, 0, 0, 0, 0};
  Mask m = sample_mask();
  for (bool params : {false, true}) {
    uint8_t result = 0;
    auto make = [&](RstRead* image, RstRead* mask) {
      return RstRemoveDependency::create(image, mask, params, params ? record : nullptr, params ? &result : nullptr);
    };
    std::vector<Bytes> expected = reference(make(sample_gray(), source1(m)));
    ASSERT_EQ(expected.size(), 6u);
    bool finished = false;
    // The loop stops at the first n beyond the allocations made by the create: with 3 of them, n =
    // 1 to 3 each hit one and n = 4 runs through. 400 is only a cap.
    for (int64_t n = 1; n < 400 && !finished; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
      RstStatusRecorder status;
      // Both inputs are built before the failure is armed, so n counts allocations of the create
      // alone.
      RstRead* image = sample_gray();
      RstRead* mask = source1(m);
      RstRead* node = nullptr;
      finished = !pk::test::fail_allocation(n, [&] { node = make(image, mask); });
      if (!node) {
        ASSERT_FALSE(status.errors().empty());
        // Only the first report is checked, as outer creates may add their own after it.
        EXPECT_EQ(status.errors().front().code, -1);
        image->end();
        mask->end();
        continue;
      }
      // A node can come back although an allocation failed. It now holds both inputs, so they are
      // not ended separately here.
      Held<> held(node);
      EXPECT_EQ(pull(node), expected);
    }
    // Fails if the cap was reached while allocations were still being hit.
    EXPECT_TRUE(finished);
  }
}

}  // namespace
