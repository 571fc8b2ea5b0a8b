// The layer generators, makers and splits with every allocation of their
// creates failing in turn: each failure is reported, the inputs go back to
// the caller whole, and every node or layer that is made reads right.
#include <gmock/gmock.h>

#include "../layer_support.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/mrc/canvas/rst_generate_back_from_mask.h"
#include "raster/mrc/canvas/rst_generate_fore_from_mask.h"
#include "raster/mrc/canvas/rst_make_layers.h"
#include "raster/mrc/canvas/rst_make_mrc_layers.h"
#include "support/alloc_failure.h"

namespace {

using namespace layer_test;

// Compares what is made under failing allocations with results prepared beforehand, from
// references or from a clean run, so that no injected failure can touch the expected side. The
// single mask nodes go through check_allocation_failures(); the makers and splits go through
// sweep(), which can deal with several inputs and several layers. Both get factories instead of
// nodes, because each round uses up its source and needs a fresh one.
class LayerAlloc : public RstStatusTest {};

// These have the form of the place in an RstReport and name constructors, helpers and initiate()
// steps beneath the creates. The list is passed along with each mask node case.
const std::vector<std::string> kWheres = {
    "RstFilter::RstFilter()",
    "RstRingBuffer::RstRingBuffer()",
    "RstRingBufferConstantFill::RstRingBufferConstantFill()",
    "rst_create_end()",
    "RstMoveMid::initiate()",
    "RstExpandMask::initiate()",
    "RstConvertBits24To8::initiate()",
};

TEST_F(LayerAlloc, MaskNodesFailCleanly) {
  const Img mask = random_mask(13, 9, 0.4, 3);
  Img page = random_page(13, 9, 4);
  struct Case {
    const char* what;
    std::function<RstRead*()> source;
    std::function<RstRead*(RstRead*)> make;
    Img want;
  } cases[] = {
      {"shrink", [&] { return mask8_source(mask); }, RstShrinkMask::create, shrink_ref(mask)},
      {"middles", [&] { return mask8_source(mask); }, RstMoveMid::create, move_mid_ref(mask)},
      {"expansion", [&] { return mask8_source(mask); }, RstExpandMask::create, expand_ref(mask)},
      {"dark neutral", [&] { return lab_source(page); },
       [](RstRead* s) { return RstConvertBits24To8::create(s, 200, 60, 0, 255); }, Img()},
  };
  // The dark-neutral selection by its rule.
  Img& dark = cases[3].want;
  // Index 3 is the dark neutral row, so a case added above it would have to move this reference
  // along.
  dark = Img(13, 9, 1);
  for (int32_t i = 0; i < 13 * 9; ++i) {
    const int32_t l = page.px[size_t(i) * 3], a = page.px[size_t(i) * 3 + 1] - 128, b = page.px[size_t(i) * 3 + 2] - 96;
    // The rule mirrors the arguments 200, 60, 0 and 255: lightness strictly below 200 and a
    // distance from neutral strictly below 60, squared to 3600. Offsets of 36 and 48 give exactly
    // 3600 and are not selected.
    dark.px[size_t(i)] = l < 200 && a * a + b * b < 3600 ? 255 : 0;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    check_allocation_failures(c.source, c.make, rows_of(c.want), kWheres);
  }
}

// Runs make with the n-th allocation failing for n = 1, 2, ... until make no
// longer reaches it. A failure must be reported and leave every input whole
// to the caller; a result must equal the one made without failures.
template <class Result>
void sweep(const std::function<std::vector<RstRead*>()>& inputs,
           const std::function<Result(const std::vector<RstRead*>&)>& make, const std::function<bool(Result&)>& made,
           const std::function<void(Result&)>& check) {
  for (int64_t n = 1; n < 5000; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    // A recorder of its own for each round keeps the reports of earlier failures from satisfying
    // the check below.
    RstStatusRecorder status;
    // Made before the failure is armed, so the count of n starts inside make and the inputs
    // themselves can't fail.
    std::vector<RstRead*> in = inputs();
    std::vector<std::vector<Bytes>> whole;
    Result r{};
    const bool reached = pk::test::fail_allocation(n, [&] { r = make(in); });
    if (!made(r)) {
      // Nothing made although the n-th allocation was not reached means that make failed on its
      // own.
      EXPECT_TRUE(reached);
      ASSERT_FALSE(status.errors().empty());
      for (RstRead* i : in) {
        if (!i) continue;
        // A create may have read some lines before it failed, so the input is rewound first; it
        // must then still deliver lines and accept being ended by the caller.
        i->reset();
        EXPECT_FALSE(pull(i).empty());
        i->end();
      }
      continue;
    }
    // A result can also appear although an allocation failed, and it must then be just as right.
    // The sweep goes on until make finishes without reaching the n-th allocation.
    check(r);
    if (!reached) return;
  }
  // The bound of 5000 turns a create that allocates without end into a failure instead of a hang.
  ADD_FAILURE() << "the create never stopped allocating";
}

TEST_F(LayerAlloc, MakersFailCleanly) {
  const Img page = random_page(21, 19, 8), mask = random_mask(21, 19, 0.2, 9);
  const Img thin = shrink_ref(mask), middle = move_mid_ref(mask);
  const uint8_t white[3] = {255, 128, 96};
  struct Case {
    const char* what;
    int32_t back_mode;  // -1: the foreground
    Img want;
  } cases[] = {
      {"foreground", -1, fore_ref(page, thin, middle, 16, 16, white)},
      {"pixel background", 0, back_ref(page, expand_ref(mask), mask)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sweep<RstRead*>(
        [&] {
          return std::vector<RstRead*>{lab_source(page), mask1_source(mask)};
        },
        [&](const std::vector<RstRead*>& in) {
          // Mode 4 gives the foreground blocks of 16, which is why the reference above is built
          // with 16 x 16.
          return c.back_mode < 0 ? RstMakeFore::create(in[0], in[1], 4)
                                 : RstMakeBack::create(in[0], in[1], c.back_mode);
        },
        [](RstRead*& node) { return node != nullptr; },
        [&](RstRead*& node) {
          Held<> held(node);
          EXPECT_EQ(pull_img(node, 21, 3), c.want);
        });
  }
  // The block background over the dilated mask: compared with its own
  // result made without failures.
  Held<> clean(RstMakeBack::create(lab_source(page), mask1_source(mask), 1));
  ASSERT_TRUE(clean);
  const Img block = pull_img(clean.get(), 21, 3);
  sweep<RstRead*>(
      [&] {
        return std::vector<RstRead*>{lab_source(page), mask1_source(mask)};
      },
      [](const std::vector<RstRead*>& in) { return RstMakeBack::create(in[0], in[1], 1); },
      [](RstRead*& node) { return node != nullptr; },
      [&](RstRead*& node) {
        Held<> held(node);
        EXPECT_EQ(pull_img(node, 21, 3), block);
      });
}

TEST_F(LayerAlloc, SplitsFailCleanly) {
  // Dark strokes on a light page, so that every split has a mask to work on.
  Img page(24, 18, 3);
  for (int32_t y = 0; y < 18; ++y)
    for (int32_t x = 0; x < 24; ++x) {
      // Strokes two pixels wide repeat every 7 columns from row 3 down, and row 9 is inked across
      // the whole width, so the mask gets short runs as well as one full line.
      const bool ink = (x % 7 < 2 && y > 2) || y == 9;
      page.at(x, y, 0) = ink ? 20 : 235;
      page.at(x, y, 1) = 128;
      page.at(x, y, 2) = ink ? 96 : 104;
    }
  using Layers = std::vector<RstRead*>;
  const std::function<Layers(RstRead*)> splits[] = {
      [](RstRead* s) { return RstMakeMRC3Layers::create_white_bg(s, 8); },
      [](RstRead* s) { return RstMakeMRC2LayersFore::create(s); },
      [](RstRead* s) { return RstMakeMRC2LayersBack::create(s); },
  };
  for (size_t k = 0; k < std::size(splits); ++k) {
    SCOPED_TRACE(::testing::Message() << "split " << k);
    Layers clean = splits[k](lab_source(page));
    ASSERT_FALSE(clean.empty());
    std::vector<std::vector<Bytes>> want;
    // Every layer is read before the first one is ended, since the layers of a split come from one
    // source.
    for (RstRead* l : clean) want.push_back(pull(l));
    for (RstRead* l : clean) l->end();
    sweep<Layers>([&] { return Layers{lab_source(page)}; }, [&](const Layers& in) { return splits[k](in[0]); },
                  [](Layers& l) { return !l.empty(); },
                  [&](Layers& layers) {
                    ASSERT_EQ(layers.size(), want.size());
                    for (size_t i = 0; i < layers.size(); ++i) EXPECT_EQ(pull(layers[i]), want[i]) << "layer " << i;
                    for (RstRead* l : layers) l->end();
                  });
  }
}

}  // namespace
