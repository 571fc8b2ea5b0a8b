// The bilevel coding options, the entry-by-entry code table, and the
// allocation failures of the decoders' buffers.
#include "raster/codecs/rst_coding_option.h"

#include <memory>

#include "ccitt_support.h"
#include "raster/codecs/rst_huffman_table.h"
#include "raster/core/base/rst_alloc.h"
#include "support/alloc_failure.h"

namespace {

// Builds options, code tables and a decoder node, then compares their fields and answers, and
// repeats the steps that allocate with one chosen allocation made to fail. A failed step must show
// twice: in its own result, which is null, false or a table that is not ok(), and as a report with
// code -1 under the name of the place that failed. The log therefore has to exist before the
// failure is provoked.
TEST(CodingOption, FieldsEncodeTypesAndClones) {
  RstMHOption mh(1, 1, 0, 1, 1);
  RstMROption mr(1, 0, 1, 1, 4);
  RstMMROption mmr(0, 1);
  EXPECT_EQ(mh.encode_type(), 1);
  EXPECT_EQ(mr.encode_type(), 2);
  EXPECT_EQ(mmr.encode_type(), 3);
  EXPECT_EQ(mr.eol, 1) << "two-dimensional coding always has EOLs";
  EXPECT_EQ(mr.reserved, 1);
  EXPECT_EQ(mr.byte_align, 1);
  EXPECT_EQ(mr.k, 4);

  std::unique_ptr<RstCodingOption> c1(mh.clone()), c2(mr.clone()), c3(mmr.clone());
  auto* mh2 = dynamic_cast<RstMHOption*>(c1.get());
  auto* mr2 = dynamic_cast<RstMROption*>(c2.get());
  auto* mmr2 = dynamic_cast<RstMMROption*>(c3.get());
  ASSERT_TRUE(mh2 && mr2 && mmr2);
  EXPECT_EQ(dynamic_cast<RstMROption*>(c1.get()), nullptr) << "an MH clone is not an MR option";
  EXPECT_EQ(std::tie(mh2->end_code, mh2->uncompressed_mode, mh2->eol, mh2->reserved, mh2->byte_align),
            std::tie(mh.end_code, mh.uncompressed_mode, mh.eol, mh.reserved, mh.byte_align));
  EXPECT_EQ(std::tie(mr2->end_code, mr2->eol, mr2->byte_align, mr2->k),
            std::tie(mr.end_code, mr.eol, mr.byte_align, mr.k));
  EXPECT_EQ(std::tie(mmr2->end_code, mmr2->uncompressed_mode), std::tie(mmr.end_code, mmr.uncompressed_mode));

  ReportLog log;
  struct Case {
    const RstCodingOption* option;
    const char* where;
  };
  const Case cases[] = {{&mh, "RstMHOption::clone()"}, {&mr, "RstMROption::clone()"}, {&mmr, "RstMMROption::clone()"}};
  for (const Case& c : cases) {
    // The three cases share one log that is not cleared. That works because the names differ, so a
    // report from one class cannot satisfy the check for another.
    EXPECT_TRUE(pk::test::fail_allocation(1, [&] { EXPECT_EQ(c.option->clone(), nullptr); })) << c.where;
    EXPECT_TRUE(log.has(-1, c.where));
  }
}

TEST(HuffmanTable, AddIndexesValuesAndCopiesShareEntries) {
  RstHuffmanTable t;
  EXPECT_TRUE(t.add(5, 0b101, 3));
  EXPECT_TRUE(t.add(-7, 0b0, 1));
  EXPECT_TRUE(t.add(2, 0b11, 2));
  EXPECT_EQ(t.entry_count(), 3);
  // The index runs from 0 to the largest value added, so 5 gives six slots. The -7 takes none.
  EXPECT_EQ(t.value_index_size(), 6);
  EXPECT_EQ(t.position_of(5), 0);
  // Positions follow the order of adding: 5 is at 0, -7 at 1 and 2 at 2.
  EXPECT_EQ(t.position_of(2), 2);
  EXPECT_EQ(t.position_of(-7), 1) << "negative values are found by search";
  // 3 lies inside the index range but was not added, so its slot must answer -1 and not a
  // position.
  EXPECT_EQ(t.position_of(3), -1);
  EXPECT_TRUE(t.bits().empty());
  RstHuffmanTable copy(t);
  EXPECT_EQ(&copy.entries(), &t.entries());

  ReportLog log;
  // A constructor has no return value to carry the failure, so it is armed around the declaration
  // and ok() is asked afterwards.
  pk::test::AllocationFailure failure(1);
  RstHuffmanTable broken;
  EXPECT_TRUE(failure.disarm());
  EXPECT_FALSE(broken.ok());
  EXPECT_TRUE(log.has(-1, "RstHuffmanTable::RstHuffmanTable()"));
  RstHuffmanTable grows;
  EXPECT_TRUE(pk::test::fail_allocation(1, [&] { EXPECT_FALSE(grows.add(1, 1, 1)); }));
  EXPECT_TRUE(log.has(-1, "RstHuffmanTable::add()"));
}

// The decoder node, its code buffer and its reference line are allocated in
// turn; a failure of either buffer reports and no node is made.
TEST(CCITTDecode, BufferAllocationFailuresFailCreate) {
  // Whatever these three calls allocate is allocated here, before counting starts, so it cannot
  // shift which allocation of create() is the nth.
  RstDecodeCCITTBWTables::mode_huffman_table(-9999);
  RstDecodeCCITTBWTables::black_huffman_table(-9999);
  RstDecodeCCITTBWTables::white_huffman_table(-9999);
  struct Case {
    int nth;
    const char* where;
  };
  const Case cases[] = {
      {1, "rst_create_end()"}, {2, "RstCodeBuffer::RstCodeBuffer()"}, {3, "RstDecodeCCITT2D::initiate()"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ReportLog log;
    // The source is made outside the counted call, so the count starts with the node itself.
    auto* src = new ChunkSource(make_header(16, 2, RstDataForm::mmr), {}, 64);
    EXPECT_TRUE(pk::test::fail_allocation(c.nth, [&] { EXPECT_EQ(RstDecodeMMR::create(src, nullptr), nullptr); }));
    EXPECT_TRUE(log.has(-1, c.where));
    // The refused create did not take the source over, so the test ends it.
    src->end();
  }
}

}  // namespace
