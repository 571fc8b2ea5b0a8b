// The Halvex segmentation: inverted lightness, the Sivra candidate masks and
// their stripes, the merge of stripe masks, the page mask's form and stripe
// counts, and every refusal, among them a page without lines and a Sivra
// stage that comes back short.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "../gray_support.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/mrc/segment/rst_halvex.h"
#include "support/alloc_failure.h"

namespace {

// The base class supplies the status recorder that the tests read; tests that count reports over
// several cases clear it before each one, so a report cannot leak into the next case.
class Halvex : public RstStatusTest {};

// The caller owns the source until a create call returns a node, which then takes it over; when
// create returns null, the caller still has to end it.
RstRead* lab_source(int32_t w, int32_t h, const std::vector<Bytes>& lines,
                    RstColorType* type = RstColorType::itu_lab()) {
  return new LineSource(image_header(w, h, 8, 3, type), lines);
}

// A paper-white Lab page (L 255) with dark strokes: a bar every 16 lines and
// a column every 24, 2 pixels wide.
std::vector<Bytes> stroked_page(int32_t w, int32_t h) {
  std::vector<Bytes> lines;
  for (int32_t y = 0; y < h; ++y) {
    Bytes l(size_t(w) * 3);
    for (int32_t x = 0; x < w; ++x) {
      const bool ink = (y % 16 < 2 && x > 3 && x < w - 4) || (x % 24 < 2 && y % 40 > 5);
      l[size_t(x) * 3] = ink ? 20 : 255;
      l[size_t(x) * 3 + 1] = 128;
      l[size_t(x) * 3 + 2] = 128;
    }
    lines.push_back(l);
  }
  return lines;
}

// Ends its nodes when the scope closes, also when a failed ASSERT leaves the test early. Entries
// must not be null, and a copy would end the same nodes twice.
struct Nodes {
  std::vector<RstRead*> v;
  ~Nodes() {
    for (RstRead* n : v) n->end();
  }
};

TEST_F(Halvex, LabToiLabInvertsTheLightnessOnly) {
  // Two pixels a line, so the lightness sits at bytes 0 and 3. The extremes 0 and 255 also appear
  // among the a and b values, where an inversion of the wrong byte would show.
  const std::vector<Bytes> in = {{0, 128, 96, 255, 10, 20}, {1, 2, 3, 254, 0, 255}};
  Held<> node(RstConvertLabToiLab::create(lab_source(2, 2, in)));
  ASSERT_TRUE(node);
  EXPECT_EQ(RstHeader(node.get()).color_type, RstColorType::itu_lab());
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{255, 128, 96, 0, 10, 20}, {254, 2, 3, 1, 0, 255}}));
  node->reset();
  EXPECT_EQ(first_line(node.get()), (Bytes{255, 128, 96, 0, 10, 20}));
}

// Lines of every width across the eight-pixel steps and their tails.
TEST_F(Halvex, LabToiLabInvertsTheLightnessOfWideLines) {
  // The fixed seed gives the same bytes on every run, so a failing width can be reproduced.
  std::mt19937 rng(127);
  for (int32_t w = 1; w <= 41; ++w) {
    Bytes line(size_t(w) * 3);
    for (uint8_t& b : line) b = uint8_t(rng());
    // Starting from a copy makes the a and b bytes part of the check: they must come through
    // unchanged.
    Bytes expected = line;
    for (size_t i = 0; i < expected.size(); i += 3) expected[i] = uint8_t(255 - expected[i]);
    Held<> node(RstConvertLabToiLab::create(lab_source(w, 1, {line})));
    ASSERT_TRUE(node);
    EXPECT_EQ(first_line(node.get()), expected) << w << " pixels";
  }
}

// The header calls for 2 pixels of 3 bytes, 6 in all, but the line holds 3. Creation still
// succeeds, since the shortage only shows on reading, and then no line is delivered.
TEST_F(Halvex, LabToiLabRefusesAShortLine) {
  Held<> node(
      RstConvertLabToiLab::create(new LineSource(image_header(2, 1, 8, 3, RstColorType::icc_lab()), {{1, 2, 3}}, 6)));
  ASSERT_TRUE(node);
  EXPECT_TRUE(pull(node.get()).empty());
}

TEST_F(Halvex, SivraMasksOneStripeEach) {
  struct Case {
    int32_t height, rows;
    std::vector<int32_t> lines;
  };
  // A stripe takes the given number of rows and the last one keeps the remainder: 1000 lines at
  // 300 give three stripes of 300 and one of 100. Rows of 0, or more rows than the page has, give
  // a single stripe.
  const Case cases[] = {
      {1000, 300, {300, 300, 300, 100}},
      {5001, 5000, {5000, 1}},
      {120, 0, {120}},
      {120, 121, {120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.height << " lines, rows " << c.rows);
    Gray g{16, c.height, std::vector<uint8_t>(size_t(16) * size_t(c.height), 0)};
    // The masks go into their owner before the count is checked, so a wrong count still releases
    // them.
    Nodes masks{RstSivraForHalvex::create(gray_source(g), c.rows, 0)};
    ASSERT_EQ(masks.v.size(), c.lines.size());
    for (size_t i = 0; i < masks.v.size(); ++i) {
      RstHeader h(masks.v[i]);
      EXPECT_EQ(h.height, c.lines[i]);
      EXPECT_EQ(h.width, 16);
      EXPECT_EQ(h.bits_per_sample, 1);
      EXPECT_EQ(pull(masks.v[i]).size(), size_t(c.lines[i]));
    }
    EXPECT_TRUE(status.errors().empty());
  }
}

TEST_F(Halvex, SivraFindsStrokesThatStandOutByPolarity) {
  // Polarity 0: strokes high on a low paper (inverted lightness); polarity
  // 1: strokes low on a high paper. The page is wider than the mean's window,
  // whose outside counts as 0.
  struct Case {
    int32_t polarity;
    uint8_t paper, stroke;
  };
  for (const Case& c : {Case{0, 10, 230}, Case{1, 245, 25}}) {
    SCOPED_TRACE(::testing::Message() << "polarity " << c.polarity);
    const int32_t w = 160, h = 160;
    Gray g{w, h, std::vector<uint8_t>(size_t(w) * size_t(h), c.paper)};
    // A stroke 3 pixels wide and 24 lines high near the middle of the page, far from the borders
    // where the window reaches outside.
    for (int32_t y = 68; y < 92; ++y)
      for (int32_t x = 78; x < 81; ++x) g.px[size_t(y) * w + size_t(x)] = c.stroke;
    Nodes masks{RstSivraForHalvex::create(gray_source(g), 0, c.polarity)};
    ASSERT_EQ(masks.v.size(), 1u);
    std::vector<Bytes> lines = pull(masks.v[0]);
    ASSERT_EQ(lines.size(), size_t(h));
    int set_on = 0, set_off = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // The leftmost pixel is the highest bit of its byte: x = 78 lies in byte 9, and 78 % 8 = 6
        // gives a shift of 1.
        const bool bit = (lines[size_t(y)][size_t(x / 8)] >> (7 - x % 8)) & 1;
        const bool stroke = y >= 68 && y < 92 && x >= 78 && x < 81;
        (stroke ? set_on : set_off) += bit;
      }
    // The stage may miss part of the stroke, but it may not mark a single paper pixel, those along
    // the page borders included.
    EXPECT_GT(set_on, 0);
    EXPECT_EQ(set_off, 0);
  }
}

TEST_F(Halvex, MergePastesStripsAtTheirLineOffsets) {
  // Four strips of 300, 300, 300 and 100 lines, strip i all bytes i + 1.
  const int32_t rows[] = {300, 300, 300, 100};
  std::vector<RstRead*> strips;
  for (int i = 0; i < 4; ++i)
    strips.push_back(gray_source(Gray{3, rows[i], std::vector<uint8_t>(size_t(3 * rows[i]), uint8_t(i + 1))}));
  // The fill differs from the strips' bytes 1 to 4, so a line that no strip covers would stand
  // out.
  const uint8_t fill = 0;
  Held<> page(RstMergeStrip::create(strips, image_header(3, 1000, 8, 1, RstColorType::s_gray()), 300, &fill));
  ASSERT_TRUE(page);
  std::vector<Bytes> lines = pull(page.get());
  ASSERT_EQ(lines.size(), 1000u);
  // The first and last line of each strip, where an offset wrong by one shows: 899 / 300 + 1 is 3
  // and 900 / 300 + 1 is 4.
  for (int32_t y : {0, 299, 300, 599, 600, 899, 900, 999})
    EXPECT_EQ(lines[size_t(y)], Bytes(3, uint8_t(y / 300 + 1))) << "line " << y;
}

TEST_F(Halvex, MaskIsTheFormAndSizeOfThePageAndReadsAgain) {
  struct Case {
    int32_t width, height, rows;
  };
  // Rows of 0 and of 500 both leave the 130 lines in one stripe; 50 splits them into 50, 50 and
  // 30, and 40 splits 97 lines into 40, 40 and 17. A width of 33 also ends each line in a partly
  // used byte.
  for (const Case& c : {Case{40, 130, 0}, Case{40, 130, 500}, Case{40, 130, 50}, Case{33, 97, 40}}) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", rows " << c.rows);
    RstMRCParam param(c.rows, 0, 0);
    Held<> mask(RstHalvex::create(lab_source(c.width, c.height, stroked_page(c.width, c.height)), &param, 0));
    ASSERT_TRUE(mask);
    RstHeader h(mask.get());
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
    EXPECT_EQ(h.bits_per_sample, 1);
    EXPECT_EQ(h.samples_per_pixel, 1);
    EXPECT_EQ(h.data_form, RstDataForm::raw);
    EXPECT_EQ(h.color_type, RstColorType::default_gray_reverse());
    std::vector<Bytes> first = pull(mask.get());
    ASSERT_EQ(first.size(), size_t(c.height));
    size_t set = 0;
    for (const Bytes& l : first)
      for (uint8_t b : l) set += size_t(__builtin_popcount(b));
    EXPECT_GT(set, 0u) << "the strokes are in the mask";
    // The second reading has to match byte for byte, so reset must bring all stripes back to their
    // start, not just the last one read.
    mask->reset();
    EXPECT_EQ(pull(mask.get()), first);
    EXPECT_TRUE(status.errors().empty());
  }
}

// A wrong form is reported as -3 throughout. A missing input is -2, except at the Sivra stage,
// which reports a missing source as -1 and signals refusal by an empty list instead of null.
TEST_F(Halvex, Refusals) {
  const RstMRCParam param(0, 0, 0);
  const uint8_t fill = 0;
  struct Case {
    const char* what;
    std::function<bool()> run;  // true when no node came back
    RstReport report;
  };
  const Case cases[] = {
      {"no page", [&] { return !RstHalvex::create(nullptr, &param, 0); }, {-2, "RstHalvex::create()"}},
      {"a gray page",
       [&] {
         RstRead* src = gray_source(Gray{4, 4, std::vector<uint8_t>(16, 0)});
         bool none = !RstHalvex::create(src, &param, 0);
         src->end();
         return none;
       },
       {-3, "RstHalvex::create()"}},
      {"an RGB page",
       [&] {
         // Same depth and channel count as a Lab page, so only the colour type can cause the
         // refusal.
         RstRead* src = lab_source(4, 1, {Bytes(12, 0)}, RstColorType::s_rgb());
         bool none = !RstHalvex::create(src, &param, 0);
         src->end();
         return none;
       },
       {-3, "RstHalvex::create()"}},
      {"a page of no lines",
       [&] {
         RstRead* src = lab_source(4, 0, {});
         bool none = !RstHalvex::create(src, &param, 0);
         src->end();
         return none;
       },
       {-3, "RstHalvex::create()"}},
      {"no lab source", [&] { return !RstConvertLabToiLab::create(nullptr); }, {-2, "RstConvertLabToiLab::create()"}},
      {"a gray source to the lab inversion",
       [&] {
         RstRead* src = gray_source(Gray{4, 4, std::vector<uint8_t>(16, 0)});
         bool none = !RstConvertLabToiLab::create(src);
         src->end();
         return none;
       },
       {-3, "RstConvertLabToiLab::create()"}},
      {"no source to the Sivra stage",
       [&] { return RstSivraForHalvex::create(nullptr, 0, 0).empty(); },
       {-1, "RstSivraForHalvex::create()"}},
      {"a Lab source to the Sivra stage",
       [&] {
         RstRead* src = lab_source(4, 1, {Bytes(12, 0)});
         bool none = RstSivraForHalvex::create(src, 0, 0).empty();
         src->end();
         return none;
       },
       {-3, "RstSivraForHalvex::create()"}},
      {"no strips to merge",
       [&] { return !RstMergeStrip::create({}, image_header(4, 4, 1, 1, RstColorType::s_gray()), 4, &fill); },
       {-2, "RstMergeStrip::create()"}},
      {"no fill colour",
       [&] {
         // The strip matches the header in size and form, which leaves the missing fill as the
         // sole reason to refuse.
         RstRead* src = gray_source(Gray{4, 4, std::vector<uint8_t>(16, 0)});
         bool none = !RstMergeStrip::create({src}, image_header(4, 4, 8, 1, RstColorType::s_gray()), 4, nullptr);
         src->end();
         return none;
       },
       {-2, "RstMergeStrip::create()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    status.clear();
    EXPECT_TRUE(c.run());
    // Comparing the whole list also demands that a refusal be reported exactly once, with nothing
    // added by an inner stage.
    EXPECT_EQ(status.errors(), std::vector<RstReport>{c.report});
  }
  status.clear();
  // The page itself is acceptable here; only the missing parameters are refused, and the page
  // stays with the caller.
  RstRead* src = lab_source(4, 1, {Bytes(12, 0)});
  EXPECT_FALSE(RstHalvex::create(src, nullptr, 0));
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstHalvex::create()"}}));
  src->end();
}

// Every allocation failing in turn: a fan-out that cannot be made is -1 at
// the segmentation; a Sivra stage that comes back without its masks gives
// -3 there and no stripe chain is built; the page is always the caller's.
TEST_F(Halvex, AllocationFailuresNeverBuildChainsOverMissingMasks) {
  const int32_t w = 24, h = 40;
  const std::vector<Bytes> page = stroked_page(w, h);
  // Twenty rows over 40 lines make two stripes, so the failures also reach the work done for a
  // second stripe.
  RstMRCParam param(20, 0, 0);
  bool fan_out_failed = false, sivra_short = false, finished = false;
  // Each round fails a later allocation. The loop ends once a mask is made without the failure
  // being reached, meaning n has passed the last allocation; the bound of 2000 keeps a run that
  // never gets there finite.
  for (int64_t n = 1; n < 2000 && !finished; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    status.clear();
    RstRead* src = lab_source(w, h, page);
    RstRead* mask = nullptr;
    // Failures are confined to the create call, so the page built before it is whole in every
    // round.
    const bool reached = pk::test::fail_allocation(n, [&] { mask = RstHalvex::create(src, &param, 0); });
    if (mask) {
      // The finished mask owns the page, so ending the mask is enough. A mask may also come back
      // although the failure was reached, and then the search goes on.
      mask->end();
      finished = !reached;
      continue;
    }
    src->end();
    const auto& e = status.errors();
    ASSERT_FALSE(e.empty());
    // Inner stages report before the segmentation does, so their reports are searched for anywhere
    // in the list, while the segmentation's own verdict is expected last.
    const bool in_sivra =
        std::any_of(e.begin(), e.end(), [](const RstReport& r) { return r.where == "RstSivraForHalvex::create()"; });
    // A report from either of these would reveal that work on a stripe chain had begun despite the
    // missing masks.
    const bool strip_built = std::any_of(e.begin(), e.end(), [](const RstReport& r) {
      return r.where == "RstHalvexStrip::create()" || r.where == "RstGetLabelRectInfo::create()";
    });
    if (e.back() == RstReport{-1, "RstHalvex::create()"}) fan_out_failed = true;
    if (in_sivra) {
      sivra_short = true;
      EXPECT_EQ(e.back(), (RstReport{-3, "RstHalvex::create()"}));
      EXPECT_FALSE(strip_built);
    }
  }
  // Without these checks the test could pass with the conditional expectations above never having
  // run.
  EXPECT_TRUE(fan_out_failed);
  EXPECT_TRUE(sivra_short);
  EXPECT_TRUE(finished);
}

// The lightness pick against its definition, plain and inverted, for every
// count across the sixteen-pixel steps and their tails and from unaligned
// sources, never writing past the n pixels.
TEST_F(Halvex, FirstOfThreePicksTheFirstSampleOfEveryPixel) {
  std::mt19937 rng(3);
  // Room for 80 pixels of 3 bytes from the largest offset, 2.
  Bytes in(3 * 80 + 2);
  for (uint8_t& b : in) b = uint8_t(rng());
  for (bool inverted : {false, true}) {
    for (size_t offset : {0, 1, 2}) {
      for (int32_t n = 0; n <= 80; ++n) {
        // The extra byte is a guard: it must still be 0xA5 afterwards, and for n = 0 it is the
        // whole buffer.
        Bytes out(size_t(n) + 1, 0xA5), expected(size_t(n) + 1, 0xA5);
        for (size_t i = 0; i < size_t(n); ++i)
          expected[i] = uint8_t(inverted ? 255 - in[offset + 3 * i] : in[offset + 3 * i]);
        rst_first_of_three(in.data() + offset, out.data(), n, inverted);
        EXPECT_EQ(out, expected) << n << " pixels from byte " << offset << (inverted ? ", inverted" : "");
      }
    }
  }
}

}  // namespace
