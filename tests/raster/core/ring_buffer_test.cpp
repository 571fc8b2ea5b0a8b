// Ring buffers: the window of rows after each advance for both border
// policies, checked on small cases and as a property over random images,
// windows and anchors; refilling after lines-read is set back to 0; refused
// sources and windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "lines_test_nodes.h"
#include "raster/core/rst_node_handle.h"
#include "raster/core/rst_ring_buffer.h"
#include "rst_status_recorder.h"
#include "support/alloc_failure.h"

using namespace lines_test;

namespace {

// The tests compare the rows of a ring buffer's window with rows computed directly from the source
// lines. Each advance() moves the window down one image line, and the ring reads from the source
// whatever lines it needs for that. Rows and pixels outside the image come from the border policy,
// either copies of the nearest edge or a fixed fill pixel. The ring works on a source that the
// test holds in a handle declared before it, so the source outlives the ring, and a restart has to
// reset both.
class RingBuffer : public RstStatusTest {};

// Copies the whole row with its side borders, so the result does not depend on later advances.
Bytes row(const RstRingBuffer& ring, int r) { return Bytes(ring.line(r), ring.line(r) + ring.row_bytes()); }

// Source line k of width w with one sample: bytes 10k + x.
LineSource* ramp_source(int32_t width, int32_t height) {
  std::vector<Bytes> lines;
  for (int32_t k = 0; k < height; ++k) {
    Bytes l;
    // The tens give the line and the units give the pixel, so a wrong byte tells where it came
    // from.
    for (int32_t x = 0; x < width; ++x) l.push_back(static_cast<uint8_t>(10 * k + x));
    lines.push_back(l);
  }
  return new LineSource(raw_header(width, height), std::move(lines), nullptr);
}

// Line k of the ramp widened by `left` and `right` copies of its edge pixels.
Bytes widened(int k, int width, int left, int right) {
  Bytes b(static_cast<size_t>(left), static_cast<uint8_t>(10 * k));
  for (int x = 0; x < width; ++x) b.push_back(static_cast<uint8_t>(10 * k + x));
  b.insert(b.end(), static_cast<size_t>(right), static_cast<uint8_t>(10 * k + width - 1));
  return b;
}

}  // namespace

TEST_F(RingBuffer, OnePixelWindowHoldsOneLinePerAdvance) {
  RstNodeHandle<LineSource> source(ramp_source(3, 3));
  RstRingBufferOutlineCopy ring(source.get(), {1, 1, 0, 0});
  ASSERT_TRUE(ring.valid());
  EXPECT_EQ(ring.row_bytes(), 3);
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(ring.advance());
    // A window one row high needs no lines ahead, so each advance reads exactly one.
    EXPECT_EQ(ring.lines_read(), static_cast<uint32_t>(k + 1));
    EXPECT_EQ(row(ring, 0), widened(k, 3, 0, 0));
  }
}

TEST_F(RingBuffer, OutlineCopyRepeatsEdgeLinesAndPixels) {
  RstNodeHandle<LineSource> source(ramp_source(4, 3));
  // The window is given as width, height, anchor x and anchor y. With the anchor in the middle of
  // 5 by 5 there are two border pixels on each side and two rows above and below the current line.
  RstRingBufferOutlineCopy ring(source.get(), {5, 5, 2, 2});
  ASSERT_TRUE(ring.valid());
  ASSERT_TRUE(ring.advance());
  for (int r : {0, 1, 2}) EXPECT_EQ(row(ring, r), widened(0, 4, 2, 2)) << r;
  EXPECT_EQ(row(ring, 3), widened(1, 4, 2, 2));
  EXPECT_EQ(row(ring, 4), widened(2, 4, 2, 2));
  ASSERT_TRUE(ring.advance());
  ASSERT_TRUE(ring.advance());
  EXPECT_EQ(row(ring, 2), widened(2, 4, 2, 2));
  EXPECT_EQ(row(ring, 3), widened(2, 4, 2, 2));
  EXPECT_EQ(row(ring, 4), widened(2, 4, 2, 2));
}

TEST_F(RingBuffer, ConstantFillSurroundsTheImageWithTheFillPixel) {
  std::vector<Bytes> lines(2, Bytes{1, 2, 3, 4, 5, 6});
  RstNodeHandle<LineSource> source(new LineSource(raw_header(2, 2, 8, 3), lines, nullptr));
  const uint8_t white[3] = {255, 255, 255};
  RstRingBufferConstantFill ring(source.get(), {5, 5, 2, 2}, white);
  ASSERT_TRUE(ring.valid());
  ASSERT_TRUE(ring.advance());
  Bytes border(6, 255);
  // A row has 2 image pixels and 4 border pixels of 3 bytes, 18 in all. Rows 0 and 1 lie above the
  // image and are all fill.
  EXPECT_EQ(row(ring, 0), Bytes(18, 255));
  EXPECT_EQ(row(ring, 1), Bytes(18, 255));
  for (int r : {2, 3}) {
    Bytes expected = border;
    expected.insert(expected.end(), lines[0].begin(), lines[0].end());
    expected.insert(expected.end(), border.begin(), border.end());
    EXPECT_EQ(row(ring, r), expected) << r;
  }
  // The image has just two lines, in rows 2 and 3, so row 4 is already below it.
  EXPECT_EQ(row(ring, 4), Bytes(18, 255));
}

TEST_F(RingBuffer, WindowRowsMatchClampedOrFilledSourcePixels) {
  // The fixed seed lets a failing round, named by the trace, be repeated.
  std::mt19937 random(20261210);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int round = 0; round < 300; ++round) {
    int w = pick(1, 9), h = pick(1, 9), spp = std::vector<int>{1, 3, 4}[static_cast<size_t>(pick(0, 2))];
    RstWindow window{pick(1, 7), pick(1, 7), 0, 0};
    // The anchor is drawn from inside the window, since the ring refuses any other.
    window.anchor_x = pick(0, window.width - 1);
    window.anchor_y = pick(0, window.height - 1);
    bool fill = round % 2 == 1;
    SCOPED_TRACE(testing::Message() << "image " << w << "x" << h << "x" << spp << " window " << window.width << "x"
                                    << window.height << " anchor " << window.anchor_x << "," << window.anchor_y
                                    << (fill ? " fill" : " outline"));
    std::vector<Bytes> lines;
    for (int k = 0; k < h; ++k) {
      Bytes l;
      // Pixels stop at 254 so that the fill value 255 cannot be mistaken for image data.
      for (int i = 0; i < w * spp; ++i) l.push_back(static_cast<uint8_t>(pick(0, 254)));
      lines.push_back(l);
    }
    RstNodeHandle<LineSource> source(new LineSource(raw_header(w, h, 8, spp), lines, nullptr));
    const uint8_t fill_pixel[4] = {255, 255, 255, 255};
    std::unique_ptr<RstRingBuffer> ring;
    if (fill) ring = std::make_unique<RstRingBufferConstantFill>(source.get(), window, fill_pixel);
    else ring = std::make_unique<RstRingBufferOutlineCopy>(source.get(), window);
    ASSERT_TRUE(ring->valid());
    for (int pass = 0; pass < 2; ++pass) {
      for (int y = 0; y < h; ++y) {
        ASSERT_TRUE(ring->advance());
        for (int r = 0; r < window.height; ++r) {
          for (int x = 0; x < w; ++x) {
            for (int j = 0; j < window.width; ++j) {
              // With the anchor on pixel (x, y), window cell (j, r) looks at source pixel (sx,
              // sy). For x = 0, anchor_x = 2 and j = 0 that is sx = -2, outside the image: it is
              // clamped to 0 for the outline policy and expected as 255 for the fill.
              int sx = x - window.anchor_x + j, sy = y - window.anchor_y + r;
              bool outside = sx < 0 || sx >= w || sy < 0 || sy >= h;
              sx = std::clamp(sx, 0, w - 1);
              sy = std::clamp(sy, 0, h - 1);
              for (int s = 0; s < spp; ++s) {
                int expected =
                    fill && outside ? 255 : lines[static_cast<size_t>(sy)][static_cast<size_t>(sx) * spp + s];
                // Column 0 of a ring row stands for source pixel -anchor_x, so the window around
                // pixel x starts at column x without any subtraction.
                ASSERT_EQ(ring->line(r)[(x + j) * spp + s], expected)
                    << "pass " << pass << " y " << y << " row " << r << " x " << x << " column " << j;
              }
            }
          }
        }
      }
      // A filter that restarts resets its source and sets lines-read to 0:
      // the next advance fills the window again.
      source->reset();
      ring->set_lines_read(0);
    }
  }
}

TEST_F(RingBuffer, RefusesOtherDepthsAndWindowsWithoutTheirAnchor) {
  struct Case {
    RstHeader header;
    RstWindow window;
    RstReport report;
  };
  RstHeader coded = raw_header(4, 2);
  coded.data_form = 1;
  // The first three cases fail on the data, with 16-bit, 1-bit or coded samples. The others fail
  // on sizes: anchor 3 lies outside columns 0 to 2, an anchor of -1 lies above the window, and a
  // window or image width of 0 leaves nothing to hold.
  const Case cases[] = {
      {raw_header(4, 2, 16), {3, 3, 1, 1}, {-3, "RstRingBuffer::RstRingBuffer()"}},
      {raw_header(4, 2, 1), {3, 3, 1, 1}, {-3, "RstRingBuffer::RstRingBuffer()"}},
      {coded, {3, 3, 1, 1}, {-3, "RstRingBuffer::RstRingBuffer()"}},
      {raw_header(4, 2), {3, 3, 3, 1}, {-2, "RstRingBuffer::RstRingBuffer()"}},
      {raw_header(4, 2), {3, 3, 1, -1}, {-2, "RstRingBuffer::RstRingBuffer()"}},
      {raw_header(4, 2), {0, 3, 0, 1}, {-2, "RstRingBuffer::RstRingBuffer()"}},
      {raw_header(0, 2), {3, 3, 1, 1}, {-2, "RstRingBuffer::RstRingBuffer()"}},
  };
  for (const Case& c : cases) {
    status.clear();
    RstNodeHandle<LineSource> source(new LineSource(c.header, {}, nullptr));
    RstRingBufferOutlineCopy ring(source.get(), c.window);
    EXPECT_FALSE(ring.valid());
    // Advancing a refused ring returns false and adds no second report.
    EXPECT_FALSE(ring.advance());
    EXPECT_EQ(status.errors(), std::vector<RstReport>{c.report});
  }
  status.clear();
  RstNodeHandle<LineSource> source(ramp_source(4, 2));
  const uint8_t fill = 0;
  pk::test::AllocationFailure failure(3);  // the fill pixel's copy
  // The base part of the ring is already built when this copy fails, yet the ring as a whole must
  // come out invalid.
  RstRingBufferConstantFill ring(source.get(), {3, 3, 1, 1}, &fill);
  EXPECT_TRUE(failure.disarm());
  EXPECT_FALSE(ring.valid());
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-1, "RstRingBufferConstantFill::RstRingBufferConstantFill()"}}));
}

TEST_F(RingBuffer, AShortSourceLineStopsTheAdvance) {
  // The second line delivers 2 of its 4 bytes. A window two rows high with its anchor in row 0
  // needs that line at once.
  RstNodeHandle<LineSource> source(new LineSource(raw_header(4, 3), {Bytes(4, 1), Bytes(2, 2)}, nullptr));
  RstRingBufferOutlineCopy ring(source.get(), {1, 2, 0, 0});
  // The constructor judges the header and the window, so the short line stays unnoticed until the
  // first advance.
  ASSERT_TRUE(ring.valid());
  EXPECT_FALSE(ring.advance());
}
