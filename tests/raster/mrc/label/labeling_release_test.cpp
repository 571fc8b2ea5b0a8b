// The labelling nodes label their whole source while they are made and then
// let it go: from then on the end of a graph above them that still stands
// (a fan-out with another reader) leaves them and their readers alone.
#include "../mask_support.h"
#include "raster/core/rst_divide.h"
#include "raster/core/rst_process.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/mrc/label/rst_label_rect.h"
#include "raster/mrc/label/rst_labeling_rle.h"

namespace {

class LabelingRelease : public RstStatusTest {};

}  // namespace

TEST_F(LabelingRelease, ALabellingThatLetItsSourceGoOutlivesTheGraphAboveIt) {
  struct Case {
    const char* name;
    RstRead* (*page)(const Mask&);
    RstRead* (*make)(RstRead*, uint32_t*, std::vector<RstLabelRect>*);
    bool runs;
  };
  const Case cases[] = {
      {"packed bits to runs", source1,
       [](RstRead* s, uint32_t* n, std::vector<RstLabelRect>*) -> RstRead* { return RstLabelingRLE::create(s, n); },
       true},
      {"rectangles of 8-bit pixels", [](const Mask& m) { return source8(m); },
       [](RstRead* s, uint32_t* n, std::vector<RstLabelRect>* r) -> RstRead* {
         return RstGetLabelRectInfo::create(s, 255, n, r);
       },
       false},
      {"rectangles of packed bits as runs", source1,
       [](RstRead* s, uint32_t* n, std::vector<RstLabelRect>* r) -> RstRead* {
         return RstGetLabelRectInfoRLE::create(s, n, r);
       },
       true},
  };
  Mask m = random_mask(19, 9, 0.45, 21);
  uint32_t want_count = 0;
  Labels want = flood_fill(m, &want_count);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RstDivide* fan = RstDivide::create(c.page(m), 0, 0);
    ASSERT_NE(fan, nullptr);
    ASSERT_NE(fan->create_reader(), nullptr);  // stands for another branch; goes with the fan-out
    uint32_t count = 0;
    std::vector<RstLabelRect> rects;
    RstRead* node = c.make(fan->create_reader(), &count, &rects);
    ASSERT_NE(node, nullptr);
    bool reader_gone = false;
    auto* reader = new DeletionProbe(node, &reader_gone);
    // The fan-out's owner ends it and the branches that still read it.
    fan->end();
    ASSERT_FALSE(reader_gone);
    EXPECT_EQ(count, want_count);
    EXPECT_EQ(c.runs ? read_run_labels(reader, m.width, m.height) : read_raw_labels(reader, m.width, m.height), want);
    reader->end();
    EXPECT_TRUE(reader_gone);
  }
  EXPECT_TRUE(status.errors().empty());
}
