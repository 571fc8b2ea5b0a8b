// Colormap expansion: every index and sample depth against a plain
// reference, the protocol, indices past the entries, refusals and
// allocation failures.
#include "raster/color/rst_apply_colormap.h"

#include <random>

#include "color_test_support.h"
#include "raster/color/rst_convert_bits.h"
#include "raster/core/rst_status_recorder.h"
#include "support/alloc_failure.h"

namespace {

// Feeds lines of colormap indices through the expansion node and compares the pixels, the new
// header and the reports with values worked out in the test. RstApplyColormap::create() looks at
// the depth of the indices and of the entries and picks an RstApplyColormapNBit instance, which
// some tests also call directly. A source that is refused stays with the caller and is ended by
// the test. A source that is accepted is not ended separately, as the node made from it stands for
// both.
class ApplyColormap : public RstStatusTest {};

RstRead* indexed_source(int32_t width, int32_t bits, RstColormap* map, std::vector<Bytes> lines) {
  // The height follows from the number of lines, so a call with no lines describes an image of
  // height 0.
  int32_t height = int32_t(lines.size());
  return new LineSource(indexed_header(width, height, bits, map), std::move(lines));
}

TEST_F(ApplyColormap, EveryDepthPairMatchesTheReference) {
  // A fixed seed gives the same samples and indices on every run.
  std::mt19937 rng(11);
  for (int in : {1, 8, 16}) {
    for (int out : {1, 8, 16}) {
      SCOPED_TRACE(std::to_string(in) + " -> " + std::to_string(out));
      // A 1-bit index can reach only two entries. The odd width of 13 leaves spare bits at the end
      // of 1-bit lines.
      const int channels = 3, entries = in == 1 ? 2 : 7, width = 13;
      std::vector<uint32_t> samples;
      // The mask keeps a sample within its depth, for example 0xFFFF for 16 bits and 1 for one
      // bit.
      for (int k = 0; k < channels * entries; ++k) samples.push_back(uint32_t(rng()) & ((1u << out) - 1));
      std::vector<uint32_t> indices, expected;
      for (int x = 0; x < width; ++x) {
        uint32_t i = uint32_t(rng()) % uint32_t(entries);
        indices.push_back(i);
        // Samples lie entry by entry: index 2 with 3 channels takes samples 6, 7 and 8.
        for (int c = 0; c < channels; ++c) expected.push_back(samples[i * channels + c]);
      }
      Held<> node(RstApplyColormap::create(
          indexed_source(width, in, colormap_of(out, channels, samples), {pack(in, indices)})));
      ASSERT_NE(node, nullptr);
      RstHeader h(node.get());
      EXPECT_EQ(h.bits_per_sample, out);
      EXPECT_EQ(h.samples_per_pixel, channels);
      EXPECT_FALSE(h.colormap);
      EXPECT_EQ(h.color_type, RstColorType::s_rgb());
      // 13 pixels of 3 one-bit channels are 39 bits, rounded up to 5 bytes.
      EXPECT_EQ(node->line_size(), (width * channels * out + 7) / 8);
      // The line starts as zeros because the spare bits are left as they were, and pack() is
      // expected to leave them zero as well.
      EXPECT_EQ(first_line(node.get(), 0), pack(out, expected));
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ApplyColormap, OneBitIndicesOverRGBEntries) {
  Held<> node(RstApplyColormap::create(
      indexed_source(3, 1, colormap_of(8, 3, {1, 2, 3, 250, 251, 252}), {pack(1, {1, 0, 1})})));
  ASSERT_NE(node, nullptr);
  // The choice of instance is part of the test: the first number is the index depth, the second
  // the depth of the entries.
  EXPECT_NE((dynamic_cast<RstApplyColormapNBit<1, 8>*>(node.get())), nullptr);
  EXPECT_EQ(first_line(node.get()), (Bytes{250, 251, 252, 1, 2, 3, 250, 251, 252}));
}

TEST_F(ApplyColormap, OneBitOutputKeepsTheSpareBitsOfTheCallersLine) {
  // Ten pixels of one 1-bit channel: the last output byte has 6 spare bits.
  Held<> node(RstApplyColormap::create(
      indexed_source(10, 8, colormap_of(1, 1, {0, 1}), {pack(8, {1, 0, 1, 0, 0, 0, 0, 1, 0, 1})})));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->line_size(), 2);
  // The pixels 1010 0001 make 0xA1. The last two, 01, fill the top of the second byte and the six
  // ones of the 0xFF filling stay below them: 0x7F.
  EXPECT_EQ(first_line(node.get(), 0xFF), (Bytes{0xA1, 0x7F}));
}

TEST_F(ApplyColormap, SixteenBitEntriesAreCopiedUnscaled) {
  Held<> node(RstApplyColormap::create(indexed_source(2, 8, colormap_of(16, 1, {0x1234, 0xFFFF}), {{1, 0}})));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(first_line(node.get()), pack(16, {0xFFFF, 0x1234}));
}

TEST_F(ApplyColormap, IndicesPastTheEntriesGiveZeros) {
  // Two entries of three channels: index 255 has no entry and gives three zeros instead of reading
  // behind the samples.
  Held<> eight(RstApplyColormap::create(indexed_source(3, 8, colormap_of(8, 3, {1, 2, 3, 4, 5, 6}), {{0, 1, 255}})));
  ASSERT_NE(eight, nullptr);
  EXPECT_EQ(first_line(eight.get()), (Bytes{1, 2, 3, 4, 5, 6, 0, 0, 0}));
  // Even a 1-bit index can be out of range when the map has a single entry.
  Held<> one(RstApplyColormap::create(indexed_source(2, 1, colormap_of(8, 1, {9}), {pack(1, {0, 1})})));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(first_line(one.get()), (Bytes{9, 0}));
  Held<> sixteen(RstApplyColormap::create(
      indexed_source(3, 16, colormap_of(8, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), {pack(16, {2, 40000, 65535})})));
  ASSERT_NE(sixteen, nullptr);
  EXPECT_EQ(first_line(sixteen.get()), (Bytes{7, 8, 9, 0, 0, 0, 0, 0, 0}));
  // An index past the entries counts as black data and not as an error, so nothing is reported.
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ApplyColormap, DirectColourIsReturnedAsItIs) {
  Held<> src(new LineSource(image_header(3, 1, 8, 3, RstColorType::s_rgb()), {{1, 2, 3, 4, 5, 6, 7, 8, 9}}));
  // The same pointer comes back, so only src holds it; a second holder would end the source twice.
  EXPECT_EQ(RstApplyColormap::create(src.get()), src.get());
  EXPECT_EQ((RstApplyColormapNBit<8, 8>::create(src.get())), src.get());
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(ApplyColormap, FourBitIndicesExpandAfterWidening) {
  RstRead* src = indexed_source(3, 4, colormap_of(8, 3, {10, 11, 12, 20, 21, 22, 30, 31, 32}), {pack(4, {2, 0, 1})});
  EXPECT_EQ(RstApplyColormap::create(src), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-50, "RstApplyColormap::create()"}}));
  src->end();
  status.clear();
  src = indexed_source(3, 4, colormap_of(8, 3, {10, 11, 12, 20, 21, 22, 30, 31, 32}), {pack(4, {2, 0, 1})});
  // The index must keep its value when it is widened. Scaling 4 bits to the 8-bit range would turn
  // 2 into 34, far past the three entries here.
  RstRead* wide = RstConvertBits4To8NoRangeConversion::create(src);
  ASSERT_NE(wide, nullptr);
  Held<> node(RstApplyColormap::create(wide));
  ASSERT_NE(node, nullptr);
  EXPECT_NE((dynamic_cast<RstApplyColormapNBit<8, 8>*>(node.get())), nullptr);
  EXPECT_EQ(first_line(node.get()), (Bytes{30, 31, 32, 10, 11, 12, 20, 21, 22}));
}

TEST_F(ApplyColormap, Refusals) {
  EXPECT_EQ(RstApplyColormap::create(nullptr), nullptr);
  EXPECT_EQ((RstApplyColormapNBit<8, 8>::create(nullptr)), nullptr);
  RstColormap* no_data = nullptr;
  // The colormap is built while an allocation is made to fail, which leaves the object without
  // sample data for the case of that name.
  EXPECT_TRUE(pk::test::fail_allocation(1, [&] { no_data = new RstColormap(8, 3, 2); }));
  struct Case {
    const char* name;
    RstHeader header;
    int32_t code;
  } cases[] = {
      {"two channels",
       [] {
         RstHeader h = indexed_header(2, 1, 8, colormap_of(8, 3, {1, 2, 3}));
         h.samples_per_pixel = 2;
         return h;
       }(),
       -3},
      {"fixed point",
       [] {
         RstHeader h = indexed_header(2, 1, 8, colormap_of(8, 3, {1, 2, 3}));
         h.sample_kind = 2;
         return h;
       }(),
       -3},
      {"run lines",
       [] {
         RstHeader h = indexed_header(2, 1, 1, colormap_of(8, 3, {1, 2, 3}));
         h.data_form = RstDataForm::rle;
         return h;
       }(),
       -3},
      {"no entries", indexed_header(2, 1, 8, new RstColormap(8, 3, 0)), -3},
      {"no channels", indexed_header(2, 1, 8, new RstColormap(8, 0, 4)), -3},
      {"no data", indexed_header(2, 1, 8, no_data), -3},
      {"line above 2^31 bytes", indexed_header(1 << 30, 1, 8, colormap_of(8, 3, {1, 2, 3})), -3},
      {"2-bit indices", indexed_header(2, 1, 2, colormap_of(8, 3, {1, 2, 3})), -50},
      {"4-bit entries", indexed_header(2, 1, 8, colormap_of(4, 1, {1, 2})), -50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status.clear();
    auto* src = new LineSource(c.header, {});
    EXPECT_EQ(RstApplyColormap::create(src), nullptr);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{c.code, "RstApplyColormap::create()"}}));
    // The instance checks these conditions itself and reports under its own name, so a direct call
    // is refused as well. The -50 cases concern the choice between instances and are left out.
    if (c.code == -3) {
      status.clear();
      EXPECT_EQ((RstApplyColormapNBit<8, 8>::create(src)), nullptr);
      EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstApplyColormapNBit::create()"}}));
    }
    src->end();
  }
  // An instance given another depth pair.
  status.clear();
  auto* src = indexed_source(2, 8, colormap_of(8, 3, {1, 2, 3}), {});
  // The source has 8-bit indices but the instance expects 1-bit ones; it answers -3 rather than
  // turning to the matching instance.
  EXPECT_EQ((RstApplyColormapNBit<1, 8>::create(src)), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstApplyColormapNBit::create()"}}));
  src->end();
}

TEST_F(ApplyColormap, ShortLineEndsTheImage) {
  // The second line has two bytes where the width of 3 needs three.
  auto* src = indexed_source(3, 8, colormap_of(8, 1, {5, 6}), {{0, 1, 0}, {1, 1}, {0, 0, 0}});
  Held<> node(RstApplyColormap::create(src));
  ASSERT_NE(node, nullptr);
  // Reading stops at the short line, so the complete third line is not delivered either.
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{5, 6, 5}}));
  EXPECT_TRUE(status.messages().empty());
  node->reset();
  EXPECT_EQ(static_cast<LineSource*>(src)->resets, 1);
  // Skipping the good first line after the reset puts the short one next, and pull() then returns
  // nothing.
  EXPECT_EQ(node->skip(1), 1);
  EXPECT_EQ(pull(node.get()), std::vector<Bytes>{}) << "the short second line";
}

TEST_F(ApplyColormap, AllocationFailures) {
  for (int in : {1, 8, 16}) {
    SCOPED_TRACE(in);
    std::vector<uint32_t> indices{1, 0, 1, 1};
    check_allocation_failures(
        [&] {
          // Entry 0 is 7, 8 and entry 1 is 9, 10, so the indices 1, 0, 1, 1 expand to 9, 10, 7, 8,
          // 9, 10, 9, 10.
          return indexed_source(4, in, colormap_of(8, 2, {7, 8, 9, 10}), {pack(in, indices), pack(in, {0, 0, 0, 1})});
        },
        [](RstRead* s) { return RstApplyColormap::create(s); },
        {{9, 10, 7, 8, 9, 10, 9, 10}, {7, 8, 7, 8, 7, 8, 9, 10}},
        {"RstApplyColormap::initiate()", "RstApplyColormapNBit::initiate ()", "rst_create_end()"});
  }
}

}  // namespace
