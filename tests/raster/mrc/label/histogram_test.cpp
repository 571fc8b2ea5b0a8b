// Histograms, the per-label histogram set, the counting node, rectangle
// ranges and the row and column profiles of bilevel images.
#include <string>

#include "../mask_support.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/mrc/label/rst_histogram.h"
#include "raster/mrc/label/rst_histogram_data.h"
#include "raster/mrc/segment/rst_projection.h"
#include "raster/mrc/label/rst_rectangle_range.h"

namespace {

// Checks counting by comparing results with figures small enough to work out by hand or with plain
// loops over the same pixels. The node tests share one pattern: a source is handed to create(),
// which reads the whole image to fill the caller's histograms or profiles, and the node returned
// then delivers the same lines again from the top. The fixture's status recorder gathers error
// reports across a test, so it is cleared before a step that expects an exact list. A source that
// create() refuses is still the test's to end.
class Histograms : public RstStatusTest {};

TEST_F(Histograms, BinsMomentsAndBadBins) {
  RstHistogramData h(8);
  EXPECT_EQ(h.bin_count(), 256u);
  h.add(10);
  h.add(20, 3);
  EXPECT_EQ(h.count(10), 1u);
  EXPECT_EQ(h.count(20), 3u);
  EXPECT_EQ(h.total(), 4u);
  // One 10 and three 20s give 10 + 60 = 70 for the first moment and 100 + 3 * 400 = 1300 for the
  // second. The mean is 70 / 4 = 17.5 and the variance 325 - 306.25 = 18.75.
  EXPECT_DOUBLE_EQ(h.first_moment(), 70.0);
  EXPECT_DOUBLE_EQ(h.second_moment(), 1300.0);
  EXPECT_DOUBLE_EQ(h.mean(), 17.5);
  EXPECT_DOUBLE_EQ(h.variance(), 1300.0 / 4 - 17.5 * 17.5);
  // A bin outside the histogram changes nothing.
  h.add(256);
  h.add(0xFFFFFFFFu, 5);
  EXPECT_EQ(h.total(), 4u);
  EXPECT_EQ(h.count(256), 0u);

  // Products above 32 bits stay exact.
  RstHistogramData big(8);
  // 255 * 255 * 70000 is 4551750000, above the 32-bit limit of 4294967295, so a 32-bit sum would
  // wrap. With all samples in one bin the variance has to come out as exactly 0.
  big.add(255, 70000);
  EXPECT_DOUBLE_EQ(big.second_moment(), 4551750000.0);
  EXPECT_DOUBLE_EQ(big.variance(), 0.0);
  EXPECT_DOUBLE_EQ(big.mean(), 255.0);
  EXPECT_TRUE(status.errors().empty());

  RstHistogramData copy = h;
  EXPECT_EQ(copy.count(20), 3u);
  EXPECT_EQ(copy.total(), 4u);

  // Bits 0, or more than a histogram can sensibly hold: an empty histogram.
  for (int32_t bits : {0, -1, 17, 32, 64}) {
    // 17 is the first size above the limit, since 16 bits are accepted below with 65536 bins.
    // Adding to the empty histogram must leave the total and both moments at 0.
    SCOPED_TRACE(bits);
    status.clear();
    RstHistogramData bad(bits);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstHistogramData"}}));
    EXPECT_EQ(bad.bin_count(), 0u);
    bad.add(0);
    EXPECT_EQ(bad.total(), 0u);
    EXPECT_EQ(bad.first_moment(), 0.0);
    EXPECT_EQ(bad.second_moment(), 0.0);
  }
  // The last refused size left its report in the recorder, which would fail the check for no
  // errors at the end.
  status.clear();
  RstHistogramData one(1);
  EXPECT_EQ(one.bin_count(), 2u);
  RstHistogramData sixteen(16);
  EXPECT_EQ(sixteen.bin_count(), 65536u);
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Histograms, LabelSet) {
  // Three labels, numbered from 1 to 3, each with a histogram of 256 bins.
  RstLabelHistogramSet set(3, 8);
  set.add(2, 7);
  set.add(2, 7);
  EXPECT_EQ(set.total(2), 2u);
  EXPECT_DOUBLE_EQ(set.mean(2), 7.0);
  EXPECT_EQ(set.total(1), 0u);
  EXPECT_EQ(set.item(2).count(7), 2u);
  // Label 0, labels past the count and bins past the bits change nothing.
  set.add(0, 1);
  set.add(4, 1);
  set.add(0xFFFFFFFFu, 1);
  // Label 3 exists here, but bin 256 is one past the last bin of 8 bits, so its total stays 0.
  set.add(3, 256);
  for (uint32_t l = 1; l <= 3; ++l) EXPECT_EQ(set.total(l), l == 2 ? 2u : 0u);
  EXPECT_EQ(set.total(0), 0u);
  EXPECT_EQ(set.total(4), 0u);
  RstLabelHistogramSet copy = set;
  EXPECT_EQ(copy.total(2), 2u);
  EXPECT_TRUE(set.set());
  EXPECT_EQ(set.total(2), 2u);  // histograms that stay keep their counts
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Histograms, CountingNode) {
  // Two pixels of three channels: (10, 20, 30), (10, 40, 30).
  std::vector<Bytes> rows = {{10, 20, 30, 10, 40, 30}};
  auto* src = new LineSource(image_header(2, 1, 8, 3), rows);
  std::vector<RstHistogramData> out;
  // The vector starts with one 4-bit histogram; ending with exactly three shows that the node
  // replaces the contents instead of appending to them.
  out.emplace_back(4);  // dropped by the node
  Held<> node(RstHistogram::create(src, &out));
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].count(10), 2u);
  EXPECT_EQ(out[1].count(20), 1u);
  EXPECT_EQ(out[1].count(40), 1u);
  EXPECT_EQ(out[2].count(30), 2u);
  for (const auto& h : out) EXPECT_EQ(h.total(), 2u);
  // Read from line 0 on, unchanged.
  EXPECT_EQ(pull(node.get()), rows);
  // Pulling has used up the single line, so the node is rewound first. Skipping one line then
  // reaches the end, and the next read returns 0.
  node->reset();
  EXPECT_EQ(node->skip(1), 1);
  Bytes line(8);
  EXPECT_EQ(node->read(line.data()), 0);

  // A larger image: every value counted once per channel.
  std::vector<Bytes> grey;
  for (int y = 0; y < 16; ++y) {
    Bytes r;
    // The values y * 16 + x run from 0 to 255 without a repeat, so each bin must hold 1 and the
    // mean is 255 / 2 = 127.5.
    for (int x = 0; x < 16; ++x) r.push_back(uint8_t(y * 16 + x));
    grey.push_back(r);
  }
  std::vector<RstHistogramData> one;
  Held<> g(RstHistogram::create(new LineSource(image_header(16, 16, 8, 1), grey), &one));
  ASSERT_EQ(one.size(), 1u);
  for (uint32_t v = 0; v < 256; ++v) EXPECT_EQ(one[0].count(v), 1u);
  EXPECT_DOUBLE_EQ(one[0].mean(), 127.5);
  EXPECT_EQ(pull(g.get()), grey);
  EXPECT_TRUE(status.errors().empty());
}

// The counting node against plain counts: wide random lines of one and of
// three channels, widths that leave every tail, and lines of one value.
TEST_F(Histograms, CountingNodeMatchesPlainCounts) {
  const struct {
    int32_t width, height, samples;
    bool uniform;
  } cases[] = {
      {1001, 5, 1, false}, {1003, 4, 3, false}, {6, 3, 1, false}, {4099, 3, 1, true}, {2, 2, 3, true},
  };
  uint32_t seed = 7;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.samples));
    std::vector<Bytes> rows;
    std::vector<std::vector<uint32_t>> want(size_t(c.samples), std::vector<uint32_t>(256, 0));
    for (int32_t y = 0; y < c.height; ++y) {
      Bytes r;
      for (int32_t i = 0; i < c.width * c.samples; ++i) {
        // The generator relies on unsigned 32-bit wraparound, and the sample is taken from its top
        // byte because the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        const auto v = uint8_t(c.uniform ? 0 : seed >> 24);
        r.push_back(v);
        // Samples are interleaved, so the index modulo the channel count picks the channel: with
        // three channels, sample 4 belongs to channel 1 of the second pixel.
        ++want[size_t(i % c.samples)][v];
      }
      rows.push_back(r);
    }
    std::vector<RstHistogramData> out;
    Held<> node(RstHistogram::create(new LineSource(image_header(c.width, c.height, 8, c.samples), rows), &out));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(out.size(), size_t(c.samples));
    for (size_t ch = 0; ch < out.size(); ++ch) {
      std::vector<uint32_t> got(256);
      for (uint32_t v = 0; v < 256; ++v) got[v] = out[ch].count(v);
      EXPECT_EQ(got, want[ch]) << "channel " << ch;
      // Totals count pixels per channel, not bytes: the 1003 x 4 case gives 4012 in each of its
      // three channels.
      EXPECT_EQ(out[ch].total(), uint32_t(c.width * c.height));
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Histograms, CountingNodeRefusals) {
  std::vector<RstHistogramData> out;
  EXPECT_EQ(RstHistogram::create(nullptr, &out), nullptr);
  auto* ok = new LineSource(image_header(2, 1, 8, 1), {Bytes(2)});
  EXPECT_EQ(RstHistogram::create(ok, nullptr), nullptr);
  ok->end();
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstHistogram::create()"}, {-2, "RstHistogram::create()"}}));
  // One bit, 16 bits and run-coded lines are each refused from the header alone, so the report
  // names create() and not the counting pass in initiate().
  const RstHeader bad[] = {image_header(2, 1, 1, 1), image_header(2, 1, 16, 1),
                           image_header(2, 1, 8, 1, nullptr, RstDataForm::rle)};
  for (const RstHeader& h : bad) {
    status.clear();
    auto* src = new LineSource(h, {Bytes(4)});
    EXPECT_EQ(RstHistogram::create(src, &out), nullptr);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstHistogram::create()"}}));
    src->end();
  }
  // A short line while counting: the vector is left empty.
  status.clear();
  // A leftover histogram is put in first, so an empty vector afterwards shows that the failure
  // cleared it.
  out.emplace_back(8);
  auto* src = new LineSource(image_header(3, 2, 8, 1), {Bytes(3, 1), Bytes(2, 1)});
  EXPECT_EQ(RstHistogram::create(src, &out), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstHistogram::initiate()"}}));
  EXPECT_TRUE(out.empty());
  src->end();
  // A source whose line is shorter than its pixels is refused at its first line.
  status.clear();
  src = new LineSource(image_header(3, 1, 8, 1), {Bytes(2, 1)}, 2);
  EXPECT_EQ(RstHistogram::create(src, &out), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstHistogram::initiate()"}}));
  src->end();
}

TEST_F(Histograms, RectangleRange) {
  // Each row has its own first and last column, both inclusive, so a new 100 x 50 range covers
  // columns 0 to 99 in rows 0 to 49.
  RstRectangleRange r(100, 50);
  EXPECT_EQ(r.first_y, 0);
  EXPECT_EQ(r.last_y, 49);
  ASSERT_EQ(r.first_x.size(), 50u);
  ASSERT_EQ(r.last_x.size(), 50u);
  for (int32_t y = 0; y < 50; ++y) {
    EXPECT_EQ(r.first_x[size_t(y)], 0);
    EXPECT_EQ(r.last_x[size_t(y)], 99);
  }
  r.first_x[3] = 7;
  RstRectangleRange copy = r;
  EXPECT_EQ(copy.first_x[3], 7);
  EXPECT_EQ(copy.width, 100);
  EXPECT_EQ(copy.height, 50);
}

TEST_F(Histograms, Projections) {
  // Runs (0, 2) on row 0 and (1, 1) on row 1 of a 3 x 2 image.
  Mask m = draw({"###", ".#."});
  // The same mask is supplied once as packed bits and once as run lines, and both must give
  // identical profiles.
  std::function<RstRead*()> sources[] = {[&] { return source1(m); }, [&] { return source_runs(m); }};
  for (auto& make : sources) {
    RstProjectionData data;
    RstRead* src = make();
    std::vector<Bytes> lines = pull(src);
    // Collecting the expected lines has read the source to its end, so it is rewound before the
    // node counts from it.
    src->reset();
    Held<> node(RstProjectionDistribution::create(src, &data));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(data.width, 3);
    EXPECT_EQ(data.height, 2);
    EXPECT_EQ(data.columns, (std::vector<uint32_t>{1, 2, 1}));
    EXPECT_EQ(data.rows, (std::vector<uint32_t>{3, 1}));
    // From line 0; run lines come with the source's line size, the runs first.
    auto got = pull(node.get());
    ASSERT_EQ(got.size(), lines.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // Only the leading bytes are compared, because the node may deliver a longer line than the
      // source supplied.
      ASSERT_GE(got[i].size(), lines[i].size());
      EXPECT_EQ(Bytes(got[i].begin(), got[i].begin() + std::ptrdiff_t(lines[i].size())), lines[i]);
    }
    // Clearing zeroes the counts but keeps the profiles at three columns and two rows.
    data.clear();
    EXPECT_EQ(data.columns, (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(data.rows, (std::vector<uint32_t>{0, 0}));
  }
  // All clear, and a random mask against a count of its pixels.
  Mask masks[] = {draw({"....", "....", "...."}), random_mask(37, 23, 0.4, 9)};
  for (const Mask& mask : masks)
    for (int k = 0; k < 2; ++k) {
      RstProjectionData data;
      // The data starts with a size that fits neither mask, so the node has to resize the profiles
      // as well as zero them.
      data.set_dimension(2, 2);
      data.columns = {5, 5};  // stale counts do not add up
      Held<> node(RstProjectionDistribution::create(k ? source_runs(mask) : source1(mask), &data));
      ASSERT_NE(node, nullptr);
      std::vector<uint32_t> cols(size_t(mask.width)), rows(size_t(mask.height));
      for (int32_t y = 0; y < mask.height; ++y)
        for (int32_t x = 0; x < mask.width; ++x)
          if (mask.at(x, y)) ++cols[size_t(x)], ++rows[size_t(y)];
      EXPECT_EQ(data.columns, cols);
      EXPECT_EQ(data.rows, rows);
    }
  // Run lines from outside stay inside the profiles.
  RstProjectionData data;
  // Runs are given as first and last column. In row 0, (-3, 1) is cut to columns 0 to 1 and (2, 9)
  // to columns 2 to 3, which makes 4 pixels. In row 1 only (3, 3) counts and the (0, 1) after it
  // adds nothing, so column 3 reaches 2 and the others stay at 1.
  Held<> bad(RstProjectionDistribution::create(
      rle_source(4, {run_line({{-3, 1}, {2, 9}}), run_line({{3, 3}, {0, 1}}, false)}), &data));
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(data.columns, (std::vector<uint32_t>{1, 1, 1, 2}));
  EXPECT_EQ(data.rows, (std::vector<uint32_t>{4, 1}));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Histograms, ProjectionFailures) {
  RstProjectionData data;
  EXPECT_EQ(RstProjectionDistribution::create(nullptr, &data), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstProjectionDistribution::create()"}}));
  status.clear();
  auto* grey = new LineSource(image_header(3, 1, 8, 1), {Bytes(3)});
  EXPECT_EQ(RstProjectionDistribution::create(grey, &data), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstProjectionDistribution::create()"}}));
  grey->end();
  // A short raw line, a run source that runs dry: the data is cleared.
  RstRead* shorts[] = {new LineSource(image_header(9, 2, 1, 1), {Bytes{0xFF, 0x80}, Bytes{0xFF}}),
                       rle_source(9, {run_line({{0, 8}})})};
  for (RstRead* src : shorts) {
    status.clear();
    RstRead* dry = src;
    if (src == shorts[1]) {
      // The header promises two rows but only one run line is supplied, so the source ends early.
      // It takes the place of the array's second entry, which is ended unused.
      dry = new LineSource(image_header(9, 2, 1, 1, nullptr, RstDataForm::rle), {run_line({{0, 8}})}, 48);
      src->end();
    }
    EXPECT_EQ(RstProjectionDistribution::create(dry, &data), nullptr);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstProjectionDistribution::initiate()"}}));
    for (uint32_t c : data.columns) EXPECT_EQ(c, 0u);
    for (uint32_t r : data.rows) EXPECT_EQ(r, 0u);
    dry->end();
  }
}

}  // namespace
