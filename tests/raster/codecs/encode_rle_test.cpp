// The raw-to-run-line node and the labelled run line's growth.
#include "raster/codecs/rst_encode_rle.h"

#include "node_support.h"
#include "raster/codecs/rst_rle_line.h"
#include "raster/core/base/rst_alloc.h"
#include "run_line_support.h"
#include "support/alloc_failure.h"

namespace {

// Reads a raw bilevel source through the run-line node, then grows labelled run lines directly.
// The node pulls one packed row from its source per read and gives back the byte count of the
// line, with 0 as the end of the image. The refusals check both the null result and the reported
// code: -2 for no source, -3 for a header it cannot take, -1 for lack of memory.
TEST(EncodeRLE, ConvertsRowsAndEndsAtShortLine) {
  const int32_t width = 13;
  Runs r0{{0, 12}}, r1{{3, 4}, {9, 9}};
  // 13 pixels need two bytes, so the single byte of the third row is a short line.
  std::vector<std::vector<uint8_t>> rows{paint_row(r0, width), paint_row(r1, width), {0x00}};
  auto* src = new ChunkSource(make_header(width, 3, RstDataForm::raw), rows, 2);
  RstEncodeRLE* node = RstEncodeRLE::create(src);
  ASSERT_NE(node, nullptr);
  RstHeader h(node);
  EXPECT_EQ(h.data_form, RstDataForm::rle);
  EXPECT_EQ(h.width, width);
  EXPECT_EQ(node->line_size(), rst_rle_line_bound(width));
  std::vector<uint8_t> line(static_cast<size_t>(node->line_size()));
  int n = node->read(line.data());
  EXPECT_EQ(runs_of(line.data(), n), r0);
  n = node->read(line.data());
  EXPECT_EQ(runs_of(line.data(), n), r1);
  EXPECT_EQ(node->read(line.data()), 0) << "a short source line ends the image";
  node->reset();
  // The reset has to reach the source, or the next read would go on from where it stood.
  EXPECT_EQ(src->resets, 1);
  EXPECT_EQ(node->skip(0), 0);
  // A skip beyond the image answers with the rows there were: 3 of the 5 asked for.
  EXPECT_EQ(node->skip(5), 3);
  node->end();
}

TEST(EncodeRLE, RefusesMissingAndWrongSources) {
  ReportLog log;
  EXPECT_EQ(RstEncodeRLE::create(nullptr), nullptr);
  EXPECT_TRUE(log.has(-2, "RstEncodeRLE::create()"));
  const RstHeader wrong[] = {make_header(8, 1, RstDataForm::raw, 8), make_header(8, 1, RstDataForm::raw, 1, 3),
                             make_header(8, 1, RstDataForm::mh)};
  for (const RstHeader& h : wrong) {
    auto* src = new ChunkSource(h, {}, 8);
    // Cleared for each header, so that a report left from the one before cannot pass the check.
    log.reports.clear();
    EXPECT_EQ(RstEncodeRLE::create(src), nullptr);
    EXPECT_TRUE(log.has(-3, "RstEncodeRLE::create()"));
    src->end();
  }
}

TEST(EncodeRLE, RowBufferAllocationFailureFailsCreate) {
  ReportLog log;
  auto* src = new ChunkSource(make_header(8, 1, RstDataForm::raw), {}, 1);
  // The node itself, then its row buffer.
  EXPECT_TRUE(pk::test::fail_allocation(2, [&] { EXPECT_EQ(RstEncodeRLE::create(src), nullptr); }));
  EXPECT_TRUE(log.has(-1, "RstEncodeRLE::initiate()"));
  src->end();
}

// Follows one line through its capacities 0, 128 and 256, then a line over a fixed buffer. An
// entry beyond the last run holds -1 in both columns, and one entry is kept past the capacity for
// that end mark.
template <typename T>
void check_labelled_growth() {
  RstRLELineN<T> line;
  EXPECT_EQ(line.capacity, 0);
  ASSERT_TRUE(line.append(T(7), 1, 2));
  EXPECT_EQ(line.capacity, 128);
  // Together with the first run this makes 128, which fills the capacity exactly.
  for (int32_t i = 1; i < 128; ++i) ASSERT_TRUE(line.append(T(1), 4 * i, 4 * i + 1));
  ASSERT_TRUE(line.expand_buf());
  EXPECT_EQ(line.capacity, 256);
  EXPECT_EQ(line.items[0].label, T(7));
  EXPECT_EQ(line.items[0].first, 1);
  // Runs fill entries 0 to 127. The bound is inclusive because entry 256, one past the capacity,
  // must hold the end mark too.
  for (int32_t i = 128; i <= 256; ++i) {
    EXPECT_EQ(line.items[i].first, -1);
    EXPECT_EQ(line.items[i].last, -1);
  }
  {
    ReportLog log;
    RstLabelRun<T>* before = line.items;
    EXPECT_TRUE(pk::test::fail_allocation(1, [&] { EXPECT_FALSE(line.expand_buf()); }));
    EXPECT_TRUE(log.has(-1, "RstRLELineN::expand_buf()"));
    EXPECT_EQ(line.capacity, 256);
    // The old array must stay in place when the larger one cannot be had; otherwise the runs
    // already stored would be lost.
    EXPECT_EQ(line.items, before);
  }
  // Over a caller's buffer nothing grows and the run is dropped.
  RstLabelRun<T> buf[3];
  // 36 bytes are the three entries of buf. One is kept for the end mark, which leaves a capacity
  // of 2.
  RstRLELineN<T> fixed(buf, 36);
  EXPECT_EQ(fixed.capacity, 2);
  EXPECT_TRUE(fixed.append(T(1), 0, 0));
  EXPECT_TRUE(fixed.append(T(2), 2, 3));
  EXPECT_FALSE(fixed.expand_buf());
  EXPECT_FALSE(fixed.append(T(3), 5, 5));
  EXPECT_EQ(fixed.capacity, 2);
  // Two runs and the end mark, at 12 bytes an entry. The dropped third run must not have touched
  // the mark in buf[2].
  EXPECT_EQ(fixed.end_line(), 36);
  EXPECT_EQ(buf[2].first, -1);
}

TEST(RunLineN, GrowsBy128AndKeepsOldArrayOnFailure) {
  check_labelled_growth<uint8_t>();
  check_labelled_growth<uint16_t>();
  check_labelled_growth<uint32_t>();
}

}  // namespace
