// Constant-colour sources: the line of every depth and layout, colormap
// bounds, skip/read/reset, the choice by data form, run lines, and refused
// headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lines_test_nodes.h"
#include "raster/core/rst_colormap.h"
#include "raster/core/rst_generate_constant_color_raster.h"
#include "raster/core/rst_node_handle.h"
#include "rst_status_recorder.h"
#include "support/alloc_failure.h"

using namespace lines_test;

namespace {
// The fixture's status recorder collects what the library reports; the tests over refused input
// clear it first, so a case is judged by its own reports.
class ConstantSource : public RstStatusTest {};
}  // namespace

// Each case builds a source two lines high, pulls it to the end and compares both lines with bytes
// worked out by hand.
TEST_F(ConstantSource, LinesOfEveryDepth) {
  struct Case {
    const char* name;
    int32_t width, bits, samples;
    // One byte per sample, also at depths below 8 bits; the source does the packing.
    Bytes pixel;
    Bytes line;
  };
  // Samples are packed from the high bit down with no gap between pixels. Two pixels of {1, 2, 3}
  // at 2 bits give 01 10 11 01 10 11, which is 0x6D 0xB0 once the last four bits are zero. A set
  // 1-bit line is 0xFF to the end of its last byte, padding included, and any non-zero value
  // counts as set.
  const Case cases[] = {
      {"1-bit set", 10, 1, 1, {1}, {0xFF, 0xFF}},
      {"1-bit any non-zero", 3, 1, 1, {7}, {0xFF}},
      {"1-bit clear", 10, 1, 1, {0}, {0x00, 0x00}},
      {"8-bit RGB", 4, 8, 3, {10, 20, 30}, {10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30}},
      {"8-bit gray", 3, 8, 1, {9}, {9, 9, 9}},
      {"4-bit gray", 3, 4, 1, {5}, {0x55, 0x50}},
      {"2-bit gray", 5, 2, 1, {3}, {0xFF, 0xC0}},
      {"2-bit three samples", 2, 2, 3, {1, 2, 3}, {0x6D, 0xB0}},
      {"4-bit two samples", 1, 4, 2, {0xA, 0x3}, {0xA3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RstHeader h = raw_header(c.width, 2, c.bits, c.samples);
    RstNodeHandle<RstRead> source(RstGenerateConstantColorRaster::create(h, c.pixel.data()));
    ASSERT_TRUE(source);
    // The size is in whole bytes, rounded up: 10 pixels of 1 bit need 2.
    EXPECT_EQ(source->line_size(), static_cast<int>(c.line.size()));
    EXPECT_EQ(pull(source.get()), (std::vector<Bytes>{c.line, c.line}));
  }
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(ConstantSource, EightBitLinesRepeatThePixelAtEveryWidth) {
  // Widths around the powers of two the line is filled by, for every
  // sample count; the first read may follow a skip.
  const uint8_t pixel[4] = {11, 22, 33, 44};
  for (int32_t samples = 1; samples <= 4; ++samples)
    for (int32_t width : {1, 2, 3, 5, 7, 8, 9, 1000, 1001, 4097}) {
      SCOPED_TRACE(std::to_string(samples) + " samples, width " + std::to_string(width));
      Bytes want;
      // The expected line is built pixel by pixel, the plain way, so it shares no doubling logic
      // with the code under test. Three samples at width 2 give 11 22 33 11 22 33.
      for (int32_t x = 0; x < width; ++x) want.insert(want.end(), pixel, pixel + samples);
      RstNodeHandle<RstRead> source(RstGenerateConstantColorRaster::create(raw_header(width, 3, 8, samples), pixel));
      ASSERT_TRUE(source);
      EXPECT_EQ(source->skip(1), 1);
      EXPECT_EQ(pull(source.get()), (std::vector<Bytes>{want, want}));
    }
  EXPECT_TRUE(status.messages().empty());
}

// Follows one source of five lines through its positions: 2 read, 3 skipped, end, back to the
// start.
TEST_F(ConstantSource, SkipReadAndReset) {
  const uint8_t pixel = 1;
  RstNodeHandle<RstRead> source(RstGenerateConstantColorRasterRaw::create(raw_header(8, 5), &pixel));
  ASSERT_TRUE(source);
  EXPECT_EQ(pull(source.get(), 2).size(), 2u);
  // A skip past the end stops there and returns the lines really passed: 5 - 2 = 3, not 10.
  EXPECT_EQ(source->skip(10), 3);
  Bytes line(8);
  // At the end a read returns 0 instead of a byte count.
  EXPECT_EQ(source->read(line.data()), 0);
  source->reset();
  EXPECT_EQ(source->read(line.data()), 8);
  EXPECT_EQ(line, Bytes(8, 1));
  EXPECT_EQ(source->skip(0), 0);
}

TEST_F(ConstantSource, IndexedPixelMustNameAnEntry) {
  RstHeader h = raw_header(4, 1, 8, 1);
  // The map has 16 entries, so 15 is the highest index a pixel may hold and 16 is the first one
  // refused.
  h.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 16));
  const uint8_t last = 15, beyond = 16;
  RstNodeHandle<RstRead> ok(RstGenerateConstantColorRasterRaw::create(h, &last));
  EXPECT_TRUE(ok);
  EXPECT_EQ(RstGenerateConstantColorRasterRaw::create(h, &beyond), nullptr);
  // Exactly one report proves that the create with index 15 left none.
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstGenerateConstantColorRasterRaw::create()"}}));
}

TEST_F(ConstantSource, RunLinesForBilevelHeaders) {
  struct Case {
    uint8_t pixel;
    // Pairs of first and last set pixel, closed by a pair of -1. A set line of 10 pixels is the
    // run 0 to 9; a clear line has just the closing pair.
    std::vector<int32_t> runs;
  };
  for (const Case& c : {Case{1, {0, 9, -1, -1}}, Case{0, {-1, -1}}}) {
    RstHeader h = raw_header(10, 3, 1);
    // This value makes the factory choose run lines; the node's own header must still carry it.
    h.data_form = 15;
    RstNodeHandle<RstRead> source(RstGenerateConstantColorRaster::create(h, &c.pixel));
    ASSERT_TRUE(source);
    RstHeader got(source.get());
    EXPECT_EQ(got.data_form, 15);
    std::vector<Bytes> lines = pull(source.get());
    ASSERT_EQ(lines.size(), 3u);
    for (const Bytes& l : lines) {
      // The line arrives as bytes but holds 32-bit values; copying them out avoids reading
      // integers through a byte buffer that may not be aligned for them.
      std::vector<int32_t> runs(l.size() / 4);
      std::memcpy(runs.data(), l.data(), l.size());
      EXPECT_EQ(runs, c.runs);
    }
  }

  // Out of memory anywhere on the way: no node, never raw lines in place of
  // run lines.
  RstHeader h = raw_header(10, 3, 1);
  h.data_form = 15;
  const uint8_t set = 1;
  pk::test::for_each_allocation_failure([&](pk::test::AllocationStep& step) {
    status.clear();
    RstRead* source = nullptr;
    step.run([&] { source = RstGenerateConstantColorRaster::create(h, &set); });
    if (source) {
      EXPECT_FALSE(step.failed());
      // No handle holds this node, so the test has to end it itself.
      source->end();
      return;
    }
    ASSERT_FALSE(status.errors().empty());
    // The last report is the one checked, since a failure may be reported at more than one level
    // on its way out.
    EXPECT_EQ(status.errors().back().code, -1);
  });
}

TEST_F(ConstantSource, RefusedHeaders) {
  // The value 1 is valid at each depth used below, so a case that keeps this pixel is refused for
  // its header alone.
  const uint8_t pixel[3] = {1, 1, 1};
  struct Case {
    const char* name;
    RstHeader header;
    const uint8_t* pixel;
    std::vector<RstReport> reports;  // empty: refused without a report
  };
  // Takes the header by value, so a change made for one case cannot reach another.
  auto with = [](RstHeader h, auto change) {
    change(h);
    return h;
  };
  const char* raw = "RstGenerateConstantColorRasterRaw::create()";
  // The place named in a report tells which level refused: the common constructor, the run-line
  // factory or the raw factory. Depths that are not supported give -50, other bad arguments -2.
  // The last two pixel values are one above what their depth can hold, 15 for 4 bits and 3 for 2
  // bits.
  const Case cases[] = {
      {"MMR data", with(raw_header(8, 2, 1), [](RstHeader& h) { h.data_form = 3; }), pixel, {}},
      {"run lines of 8 bits",
       with(raw_header(8, 2, 8), [](RstHeader& h) { h.data_form = 15; }),
       pixel,
       {{-2, "RstGenerateConstantColorRaster::RstGenerateConstantColorRaster()"}}},
      {"run lines with a colormap",
       with(raw_header(8, 2, 1),
            [](RstHeader& h) {
              h.data_form = 15;
              // Two entries make the pixel value 1 a valid index, so it is the presence of a
              // colormap that is refused here.
              h.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2));
            }),
       pixel,
       {{-2, "RstGenerateConstantColorRasterRLE::create()"}}},
      {"16 bits", raw_header(8, 2, 16), pixel, {{-50, raw}}},
      {"3 bits", raw_header(8, 2, 3), pixel, {{-50, raw}}},
      {"no pixel", raw_header(8, 2), nullptr, {{-2, raw}}},
      {"float samples", with(raw_header(8, 2), [](RstHeader& h) { h.sample_kind = 3; }), pixel, {{-2, raw}}},
      {"no colour type", with(raw_header(8, 2), [](RstHeader& h) { h.color_type = nullptr; }), pixel, {{-2, raw}}},
      {"4-bit value 16", raw_header(8, 2, 4), reinterpret_cast<const uint8_t*>("\x10"), {{-2, raw}}},
      {"2-bit value 4", raw_header(8, 2, 2), reinterpret_cast<const uint8_t*>("\x04"), {{-2, raw}}},
      {"negative width", raw_header(-8, 2), pixel, {{-2, raw}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status.clear();
    EXPECT_EQ(RstGenerateConstantColorRaster::create(c.header, c.pixel), nullptr);
    EXPECT_EQ(status.errors(), c.reports);
  }
}
