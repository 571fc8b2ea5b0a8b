// Scale to grey: bilevel pages reduced by the share of set dots, against a
// model that averages each block dot by dot; halftones keep their tone, a
// one-dot line stays visible at 1/8, and refusals, short sources and
// allocation failures end cleanly.
#include <random>

#include "../average_support.h"
#include "../line_source.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/scale/rst_scale_to_grey.h"
#include "support/alloc_failure.h"

namespace {

class ScaleToGrey : public RstStatusTest {};

using Dots = std::function<bool(int, int)>;

// A bilevel page of w x h dots, set where dot() says, packed MSB first with
// the spare bits of each line set (they are no dots of the page).
std::vector<Bytes> bilevel_lines(int w, int h, const Dots& dot) {
  std::vector<Bytes> lines;
  for (int y = 0; y < h; ++y) {
    Bytes line(size_t((w + 7) / 8), 0);
    for (int x = 0; x < (w + 7) / 8 * 8; ++x)
      if (x >= w || dot(x, y)) line[size_t(x / 8)] |= uint8_t(0x80u >> (x % 8));
    lines.push_back(line);
  }
  return lines;
}

LineSource* bilevel(int w, int h, const Dots& dot, RstColorType* type = RstColorType::s_gray_reverse()) {
  return new LineSource(image_header(w, h, 1, 1, type), bilevel_lines(w, h, dot));
}

// The model: each output pixel the rounded share of set dots in its block.
std::vector<Bytes> model(int w, int h, int tw, int th, const Dots& dot) {
  std::vector<Bytes> out;
  for (int oy = 0; oy < th; ++oy) {
    Bytes line(static_cast<size_t>(tw));
    const int y0 = int(int64_t(oy) * h / th), y1 = int(int64_t(oy + 1) * h / th);
    for (int ox = 0; ox < tw; ++ox) {
      const int x0 = int(int64_t(ox) * w / tw), x1 = int(int64_t(ox + 1) * w / tw);
      int64_t set = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) set += dot(x, y) ? 1 : 0;
      const int64_t area = int64_t(x1 - x0) * (y1 - y0);
      line[size_t(ox)] = uint8_t((set * 255 + area / 2) / area);
    }
    out.push_back(line);
  }
  return out;
}

TEST_F(ScaleToGrey, SharesOfSetDotsEqualTheModel) {
  std::mt19937 random(172);
  std::vector<uint8_t> noise(200 * 160);
  for (auto& n : noise) n = uint8_t(random() & 1);
  const Dots kNoise = [&](int x, int y) { return noise[size_t(y) * 200 + size_t(x)] != 0; };
  const Dots kChecker = [](int x, int y) { return ((x + y) & 1) != 0; };
  const Dots kColumn5 = [](int x, int) { return x == 5; };
  struct Case {
    const char* name;
    int w, h, tw, th;
    Dots dot;
  } cases[] = {
      {"noise 200x160 -> 25x20 (1/8)", 200, 160, 25, 20, kNoise},
      {"noise 200x160 -> 37x23 (blocks of unequal size)", 200, 160, 37, 23, kNoise},
      {"noise 13x9 -> 5x4 (bytes across blocks)", 13, 9, 5, 4, kNoise},
      {"noise 200x160 -> 200x160 (same size)", 200, 160, 200, 160, kNoise},
      {"noise 200x160 -> 1x1", 200, 160, 1, 1, kNoise},
      {"checker 64x64 -> 8x8 is mid grey", 64, 64, 8, 8, kChecker},
      {"column 5 of 77x30 -> 11x3", 77, 30, 11, 3, kColumn5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Held<> node(RstScaleToGrey::create(bilevel(c.w, c.h, c.dot), c.tw, c.th));
    ASSERT_NE(node, nullptr);
    const RstHeader h(node.get());
    EXPECT_EQ(h.width, c.tw);
    EXPECT_EQ(h.height, c.th);
    EXPECT_EQ(h.bits_per_sample, 8);
    EXPECT_EQ(h.color_type, RstColorType::s_gray_reverse()) << "the colour type stays the page's";
    const std::vector<Bytes> expected = model(c.w, c.h, c.tw, c.th, c.dot);
    EXPECT_EQ(pull(node.get()), expected);
    node->reset();
    EXPECT_EQ(pull(node.get()), expected) << "after a reset";
  }
  EXPECT_TRUE(status.errors().empty());
}

// A 50 % halftone is mid grey at 1/8, not solid ink; a one-dot line of ink
// stays darker than the paper on either kind of page.
TEST_F(ScaleToGrey, HalftonesStayGreyAndThinLinesStayVisible) {
  Held<> checker(RstScaleToGrey::create(bilevel(80, 80, [](int x, int y) { return ((x + y) & 1) != 0; }), 10, 10));
  for (const Bytes& line : pull(checker.get()))
    for (uint8_t v : line) EXPECT_EQ(v, 128);
  // Min-is-white: a set dot is ink, so the line is the only non-zero column.
  Held<> white(RstScaleToGrey::create(bilevel(80, 80, [](int x, int) { return x == 43; }), 10, 10));
  for (const Bytes& line : pull(white.get())) EXPECT_EQ(line, (Bytes{0, 0, 0, 0, 0, 32, 0, 0, 0, 0}));
  // Min-is-black: a clear dot is ink.
  Held<> black(RstScaleToGrey::create(bilevel(
                                          80, 80, [](int x, int) { return x != 43; }, RstColorType::s_gray()),
                                      10, 10));
  for (const Bytes& line : pull(black.get()))
    EXPECT_EQ(line, (Bytes{255, 255, 255, 255, 255, 223, 255, 255, 255, 255}));
  // A one-dot row likewise.
  Held<> row(RstScaleToGrey::create(bilevel(80, 80, [](int, int y) { return y == 77; }), 10, 10));
  const std::vector<Bytes> rows = pull(row.get());
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[9], Bytes(10, 32));
  EXPECT_EQ(rows[8], Bytes(10, 0));
}

TEST_F(ScaleToGrey, RefusalsAndShortSources) {
  struct Case {
    const char* name;
    RstHeader header;
    int tw, th;
    int32_t code;
  } cases[] = {
      {"width 0", image_header(16, 4, 1, 1), 0, 2, -2},
      {"height -1", image_header(16, 4, 1, 1), 2, -1, -2},
      {"8 bits", image_header(16, 4, 8, 1), 2, 2, -3},
      {"two samples", image_header(16, 4, 1, 2), 2, 2, -3},
      {"run lines", image_header(16, 4, 1, 1, nullptr, RstDataForm::rle), 2, 2, -3},
      {"wider than the source", image_header(16, 4, 1, 1), 17, 2, -3},
      {"taller than the source", image_header(16, 4, 1, 1), 2, 5, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status.clear();
    auto* src = new LineSource(c.header, {});
    RstRead* node = RstScaleToGrey::create(src, c.tw, c.th);
    EXPECT_EQ(node, nullptr);
    ASSERT_FALSE(status.errors().empty());
    EXPECT_EQ(status.errors().front().code, c.code);
    EXPECT_EQ(status.errors().front().where, "RstScaleToGrey::create()");
    src->end();
  }
  status.clear();
  // A colormap is refused: its values are indexes, not ink.
  RstHeader mapped = image_header(16, 4, 1, 1);
  mapped.colormap.reset(new RstColormap(8, 3, 2));
  auto* src = new LineSource(mapped, {});
  EXPECT_EQ(RstScaleToGrey::create(src, 2, 2), nullptr);
  src->end();
  EXPECT_EQ(RstScaleToGrey::create(nullptr, 2, 2), nullptr);
  status.clear();
  // A source that ends early ends the reduction at the line it cannot fill.
  std::vector<Bytes> lines = bilevel_lines(16, 8, [](int, int) { return true; });
  lines.resize(5);
  Held<> node(RstScaleToGrey::create(new LineSource(image_header(16, 8, 1, 1), lines), 4, 4));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{Bytes(4, 255), Bytes(4, 255)}));
}

TEST_F(ScaleToGrey, AllocationFailuresEndCleanly) {
  const Dots dot = [](int x, int y) { return (x * y) % 3 == 0; };
  check_allocation_failures([&] { return bilevel(40, 24, dot); },
                            [](RstRead* src) { return RstScaleToGrey::create(src, 7, 5); }, model(40, 24, 7, 5, dot),
                            {"RstScaleToGrey::initiate()", "rst_create_end()"});
}

}  // namespace
