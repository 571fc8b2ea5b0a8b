// The turn, mirror, clip and scale nodes under the context in force: a
// source, or the image made of it, past the context's sides, or a page held
// whole past its largest block, is refused at the node's create naming the
// limit and the value, before any line is read and before anything is sized
// from it; the same sources turn, mirror, clip and scale under the defaults.
#include <functional>
#include <string>

#include "raster/core/base/rst_context.h"
#include "raster/geometry/clip/rst_clip.h"
#include "raster/geometry/turn/rst_mirror_x.h"
#include "raster/geometry/turn/rst_mirror_y.h"
#include "raster/geometry/turn/rst_rotate90.h"
#include "raster/geometry/scale/rst_scale.h"
#include "raster/geometry/scale/rst_scale_lightness.h"
#include "raster/geometry/scale/rst_scale_to_grey.h"
#include "turn_support.h"

namespace {

class NodeLimits : public RstStatusTest {
 protected:
  // Makes a node of `src` under `narrow`, its blocks counted in `hooks`, and
  // expects it refused with -1 naming `named`.
  void ExpectRefused(const std::function<RstRead*(RstRead*)>& make, RstRead* src, RstContext narrow,
                     RstAllocHooks& hooks, const std::string& named) {
    narrow.alloc_hooks = &hooks;
    {
      RstUseContext use(narrow);
      RstAllocFault::clear();
      EXPECT_EQ(make(src), nullptr);
    }
    ASSERT_FALSE(status.errors().empty());
    EXPECT_EQ(status.errors().front().code, -1);
    EXPECT_NE(status.errors().front().where.find(named), std::string::npos) << status.errors().front().where;
  }
};

// The narrow context's limits: sides of 1,000 pixels, blocks of 64 KiB.
constexpr int32_t kSide = 1000;
constexpr int64_t kBlock = 64 << 10;
const std::string kWidth = "width 4000 is past the limit width=1000";
const std::string kHeight = "height 4000 is past the limit height=1000";
const std::string kBlockNamed = "is past the limit allocation=65536";

struct Case {
  const char* name;
  int32_t width, height, bits, samples;
  bool runs;  // run lines rather than packed ones
  std::function<RstRead*(RstRead*)> make;
  const std::string& named;
};

RstRead* source_for(const Case& c) {
  if (c.runs) return rle_source(c.width, std::vector<Bytes>(size_t(c.height), run_line({{1, 40}})));
  return source_of(random_image(c.width, c.height, c.bits, c.samples, 7));
}

const Case kCases[] = {
    {"plain quarter turn, gray", 4000, 16, 8, 1, false, [](RstRead* s) { return RstRotate90::create(s, 90, false); },
     kWidth},
    {"plain half turn, bilevel", 4000, 16, 1, 1, false, [](RstRead* s) { return RstRotate90::create(s, 180, false); },
     kWidth},
    {"band quarter turn, bilevel", 4000, 16, 1, 1, false, [](RstRead* s) { return RstRotate90::create(s, 270, true); },
     kWidth},
    {"run-line quarter turn", 4000, 16, 1, 1, true, [](RstRead* s) { return RstRotate90::create(s, 90, false); },
     kWidth},
    {"plain turn held past the largest block", 1000, 100, 8, 1, false,
     [](RstRead* s) { return RstRotate90::create(s, 90, false); }, kBlockNamed},
    {"band turn held past the largest block", 1000, 100, 8, 1, false,
     [](RstRead* s) { return RstRotate90::create(s, 90, true); }, kBlockNamed},
    {"vertical mirror", 4000, 16, 8, 1, false, [](RstRead* s) { return RstMirrorY::create(s); }, kWidth},
    {"vertical mirror held past the largest block", 1000, 100, 8, 1, false,
     [](RstRead* s) { return RstMirrorY::create(s); }, kBlockNamed},
    {"horizontal mirror", 4000, 16, 8, 3, false, [](RstRead* s) { return RstMirrorX::create(s); }, kWidth},
    {"clip", 4000, 16, 8, 1, false, [](RstRead* s) { return RstClip::create(s, 0, 0, 900, 8); }, kWidth},
    {"nearest reduction", 4000, 16, 8, 1, false, [](RstRead* s) { return RstScaleNN::create(s, 900, 16); }, kWidth},
    {"nearest enlargement past the width", 800, 16, 8, 1, false,
     [](RstRead* s) { return RstScaleNN::create(s, 4000, 16); }, kWidth},
    {"nearest enlargement past the height", 800, 16, 8, 1, false,
     [](RstRead* s) { return RstScaleNN::create(s, 800, 4000); }, kHeight},
    {"linear interpolation, three samples", 4000, 16, 8, 3, false,
     [](RstRead* s) { return RstScaleLI::create(s, 900, 16); }, kWidth},
    {"pixel area", 4000, 16, 8, 1, false, [](RstRead* s) { return RstScalePP::create(s, 900, 12); }, kWidth},
    {"pixel area enlargement past the width", 800, 16, 8, 4, false,
     [](RstRead* s) { return RstScalePP::create(s, 4000, 16); }, kWidth},
    {"integer ratio", 4000, 16, 8, 1, false, [](RstRead* s) { return RstScaleIAR::create(s, 4, 2); }, kWidth},
    {"OR reduction", 4000, 16, 1, 1, false, [](RstRead* s) { return RstScaleOR::create(s, 900, 8); }, kWidth},
    {"AND enlargement past the height", 800, 16, 1, 1, false,
     [](RstRead* s) { return RstScaleAND::create(s, 800, 4000); }, kHeight},
    {"run-line nearest", 4000, 16, 1, 1, true, [](RstRead* s) { return RstScaleRLENN::create(s, 900, 8); }, kWidth},
    {"run-line OR enlargement past the width", 800, 16, 1, 1, true,
     [](RstRead* s) { return RstScaleRLEOR::create(s, 4000, 16); }, kWidth},
    {"to grey", 4000, 16, 1, 1, false, [](RstRead* s) { return RstScaleToGrey::create(s, 900, 8); }, kWidth},
    {"lightness", 4000, 16, 1, 1, false, [](RstRead* s) { return RstScaleLightness::create(s, 900, 8, true); }, kWidth},
};

TEST_F(NodeLimits, PastTheContextIsRefusedByNameBeforeAnythingIsSizedFromIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    status.clear();
    // The source is made under the defaults; only the node is made under
    // the narrow context.
    RstRead* src = source_for(c);
    ASSERT_NE(src, nullptr);
    RstAllocHooks hooks;
    RstContext narrow;
    narrow.max_width = kSide;
    narrow.max_height = kSide;
    narrow.max_allocation = kBlock;
    ExpectRefused(c.make, src, narrow, hooks, c.named);
    // Nothing was sized from the sides or the page past the limits.
    EXPECT_LE(hooks.largest_size.load(), size_t(kSide));
    auto* lines = dynamic_cast<LineSource*>(src);
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->reads, 0);
    src->end();
  }
}

TEST_F(NodeLimits, TheSameSourcesAreMadeUnderTheDefaults) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    status.clear();
    Held<> node(c.make(source_for(c)));
    ASSERT_NE(node, nullptr);
    RstHeader made(node.get());
    EXPECT_EQ(pull(node.get()).size(), size_t(made.height));
    EXPECT_TRUE(status.errors().empty());
  }
}

// Sources within the sides, whose scalers' own tables and line sums (a few
// bytes an output pixel) are past a small largest block: the refusal names
// the limit as a page past it is named, not as memory run out.
struct TableCase {
  const char* name;
  int32_t bits, samples;
  std::function<RstRead*(RstRead*)> make;
};

const TableCase kTableCases[] = {
    {"OR reduction's block edges", 1, 1, [](RstRead* s) { return RstScaleOR::create(s, 900, 8); }},
    {"AND reduction's block edges", 1, 1, [](RstRead* s) { return RstScaleAND::create(s, 900, 8); }},
    {"nearest reduction's columns", 8, 1, [](RstRead* s) { return RstScaleNN::create(s, 900, 16); }},
    {"linear interpolation's lines", 8, 3, [](RstRead* s) { return RstScaleLI::create(s, 900, 16); }},
    {"to grey's counts", 1, 1, [](RstRead* s) { return RstScaleToGrey::create(s, 900, 8); }},
    {"lightness's columns", 1, 1, [](RstRead* s) { return RstScaleLightness::create(s, 900, 8, true); }},
};

TEST_F(NodeLimits, AScalersTablePastTheLargestBlockIsNamed) {
  constexpr int64_t kSmallBlock = 1024;
  for (const TableCase& c : kTableCases) {
    SCOPED_TRACE(c.name);
    status.clear();
    RstRead* src = source_of(random_image(1000, 16, c.bits, c.samples, 7));
    ASSERT_NE(src, nullptr);
    RstAllocHooks hooks;
    RstContext narrow;
    narrow.max_allocation = kSmallBlock;
    ExpectRefused(c.make, src, narrow, hooks, "is past the limit allocation=1024");
    src->end();
  }
}

TEST_F(NodeLimits, MemoryRunOutIsStillNamedAsSuch) {
  // A block the hook refuses within the limit is not blamed on the limit,
  // even after a block was refused for the limit on the same thread.
  for (int64_t nth : {1, 2, 3}) {
    SCOPED_TRACE(nth);
    status.clear();
    RstRead* src = source_of(random_image(1000, 16, 1, 1, 7));
    RstAllocFault::fail_nth(nth + 1);
    RstContext narrow;
    narrow.max_allocation = 1024;
    {
      RstUseContext use(narrow);
      EXPECT_EQ(rst_malloc(2048), nullptr);  // refused for the limit, never reported
    }
    EXPECT_EQ(RstScaleOR::create(src, 900, 8), nullptr);
    RstAllocFault::clear();
    ASSERT_FALSE(status.errors().empty());
    EXPECT_EQ(status.errors().front().code, -1);
    EXPECT_EQ(status.errors().front().where.find("past the limit"), std::string::npos) << status.errors().front().where;
    src->end();
  }
}

}  // namespace
