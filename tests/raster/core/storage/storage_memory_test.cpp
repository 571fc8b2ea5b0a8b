// Memory, byte-array and consecutive storages: growth in blocks shared with
// the input made from them, the fixed array's limits, running out of memory,
// and reading parts one after another.
#include <gtest/gtest.h>

#include <memory>

#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/storage/consecutive_input_storage.h"
#include "raster/core/storage/memory_storage.h"
#include "../rst_status_recorder.h"
#include "../storage_test_support.h"
#include "support/alloc_failure.h"

namespace {

using storage_test::pattern;

// The base class supplies `status`, which the out-of-memory test reads at its end to show that no
// message was recorded.
class MemoryStorage : public RstStatusTest {};

TEST_F(MemoryStorage, ByteArrayOutputStopsAtTheArraysEnd) {
  uint8_t a[4] = {9, 9, 9, 9};
  ByteArrayOutputStorage out(a, 4);
  EXPECT_EQ(out.size(), 4);
  // The low byte is what gets stored and returned: 0x100 + 3 comes back as 3.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out.put(0x100 + i), i);
  EXPECT_EQ(out.put(7), -1);
  ASSERT_EQ(out.seek(2), 2);
  std::vector<uint8_t> ten = pattern(10, 0x50);
  // Two of the ten bytes fit between position 2 and the end, so the count is short instead of the
  // write failing.
  EXPECT_EQ(out.write(ten.data(), 10), 2);
  EXPECT_EQ(out.seek(1), 1);
  EXPECT_EQ(out.skip(10), 3);
  // Nine back from the end would lie before the start, so the seek stops at 0 and reports the
  // distance it really moved, -4.
  EXPECT_EQ(out.seek_from_end(-9), -4);
  // The writes went straight into the caller's array, and the skip from 1 to 4 left the bytes it
  // crossed as they were.
  EXPECT_EQ((std::vector<uint8_t>(a, a + 4)), (std::vector<uint8_t>{0, 1, 0x50, 0x51}));
  std::unique_ptr<InputStorage> in(out.to_input_storage());
  EXPECT_TRUE(out.is_closed());
  ASSERT_TRUE(in);
  EXPECT_EQ(in->size(), 4);
  EXPECT_EQ(in->get(), 0);
}

TEST_F(MemoryStorage, GrowsInBlocksAndOutlivesItsWriter) {
  std::vector<uint8_t> data = pattern(10000, 3);
  std::unique_ptr<InputStorage> in;
  {
    MemoryOutputStorage out(8192);
    ASSERT_FALSE(out.is_closed());
    EXPECT_EQ(out.write(data.data(), 10000), 10000);
    EXPECT_EQ(out.size(), 10000);
    // 10000 bytes fill one block of 8192 and put the other 1808 in a second.
    EXPECT_EQ(out.blocks()->block_count(), 2);
    // The writer is destroyed at the end of this scope, before the first read, so the input has to
    // keep the blocks alive by itself.
    in.reset(out.to_input_storage());
    EXPECT_TRUE(out.is_closed());
  }
  ASSERT_TRUE(in);
  std::vector<uint8_t> got(20000);
  EXPECT_EQ(in->read(got.data(), 20000), 10000);
  got.resize(10000);
  EXPECT_EQ(got, data);
  // 8191 is the last byte of the first block; the two reads that follow step across the block
  // boundary.
  EXPECT_EQ(in->seek(8191), 8191);
  EXPECT_EQ(in->get(), data[8191]);
  EXPECT_EQ(in->get(), data[8192]);
}

TEST_F(MemoryStorage, SkipAppendsZerosAndOverwritingKeepsTheSize) {
  MemoryOutputStorage out(16);
  std::vector<uint8_t> data = pattern(100, 1);
  ASSERT_EQ(out.write(data.data(), 100), 100);
  EXPECT_EQ(out.skip(5), 5);
  EXPECT_EQ(out.size(), 105);
  ASSERT_EQ(out.seek(10), 10);
  EXPECT_EQ(out.skip(20), 20);  // inside the data: bytes kept
  EXPECT_EQ(out.put(0xEE), 0xEE);
  EXPECT_EQ(out.size(), 105);
  // Position 103 of 105. The skip of 6 crosses bytes 103 and 104 and appends 105 to 108, which
  // gives the size of 109.
  EXPECT_EQ(out.seek_from_end(-2), -2);
  EXPECT_EQ(out.skip(6), 6);  // two existing bytes, four new zeros
  EXPECT_EQ(out.size(), 109);
  std::unique_ptr<InputStorage> in(out.to_input_storage());
  std::vector<uint8_t> got(109);
  ASSERT_EQ(in->read(got.data(), 109), 109);
  std::vector<uint8_t> want = data;
  // Seek 10 plus skip 20 put the overwritten byte at 30. The resize supplies the nine zeros at 100
  // to 108, five from the first skip and four from the last.
  want[30] = 0xEE;
  want.resize(109, 0);
  EXPECT_EQ(got, want);
}

TEST_F(MemoryStorage, RunningOutOfMemoryGivesShortCountsNeverAnException) {
  // The list itself: the storage behaves as closed.
  pk::test::AllocationFailure list_fails(1);
  MemoryOutputStorage none(8);
  // Disarmed right after the constructor, so the allocation that failed was one of the
  // constructor's.
  EXPECT_TRUE(list_fails.disarm());
  EXPECT_TRUE(none.is_closed());
  EXPECT_EQ(none.put(1), -1);
  EXPECT_EQ(none.write("abc", 3), 0);
  EXPECT_EQ(none.skip(3), 0);
  EXPECT_EQ(none.size(), 0);
  EXPECT_EQ(none.to_input_storage(), nullptr);
  // The list's count: the list is dropped rather than leaked.
  pk::test::AllocationFailure count_fails(2);
  MemoryOutputStorage uncounted(8);
  EXPECT_TRUE(count_fails.disarm());
  EXPECT_TRUE(uncounted.is_closed());

  // A block, then the growth of the block vector: writing stops short there
  // and goes on once memory is back.
  std::vector<uint8_t> data = pattern(20);
  // With blocks of 4, failing allocation 1 stores nothing, and failing allocation 4 leaves the
  // first block full, so 4 of the 8 bytes are taken. The second write resumes at `first`, and both
  // runs end with 20 bytes in 5 blocks, so the failure left no stray or half-made block behind.
  for (int64_t nth : {1, 4}) {
    SCOPED_TRACE(nth);
    MemoryOutputStorage out(4);
    int32_t first = 0;
    // 1: the first block; 4: the vector's growth for the second block.
    EXPECT_TRUE(pk::test::fail_allocation(nth, [&] { first = out.write(data.data(), 8); }));
    EXPECT_EQ(first, nth == 1 ? 0 : 4);
    EXPECT_EQ(out.size(), first);
    EXPECT_EQ(out.write(data.data() + first, 20 - first), 20 - first);
    EXPECT_EQ(out.size(), 20);
    EXPECT_EQ(out.blocks()->block_count(), 5);
  }
  MemoryOutputStorage out(4);
  // The block is now exactly full, so the next put has to allocate; when that fails the position
  // must stay at 4.
  ASSERT_EQ(out.write(data.data(), 4), 4);
  EXPECT_TRUE(pk::test::fail_allocation(1, [&] { EXPECT_EQ(out.put(5), -1); }));
  EXPECT_EQ(out.tell(), 4);
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(MemoryStorage, BlockListOverInitialBytes) {
  const uint8_t segment[] = {'E', 'x', 'i', 'f', 0};
  MemoryBlockListPtr list(MemoryBlockList::create(5, segment));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 5);
  MemoryInputStorage in(list);
  char got[8] = {};
  // The fifth byte is the terminating zero, which is why the string comparison below is valid.
  EXPECT_EQ(in.read(got, 8), 5);
  EXPECT_STREQ(got, "Exif");
  EXPECT_EQ(MemoryBlockList::create(0), nullptr);
  // The list, then its block.
  EXPECT_TRUE(pk::test::fail_allocation(2, [&] { EXPECT_EQ(MemoryBlockList::create(5, segment), nullptr); }));
  // A null list is accepted and gives a storage that behaves as closed and empty.
  MemoryInputStorage empty{MemoryBlockListPtr()};
  EXPECT_TRUE(empty.is_closed());
  EXPECT_EQ(empty.get(), -1);
  EXPECT_EQ(empty.size(), 0);
}

TEST_F(MemoryStorage, ByteArraySourceCopiesOrBorrows) {
  std::vector<uint8_t> bytes = pattern(6, 0x20);
  for (bool copy : {false, true}) {
    SCOPED_TRACE(copy);
    // The third member decides: a vector makes the storage copy the bytes, null makes it read the
    // caller's memory. Changing bytes[0] after creation tells the two apart.
    ByteArrayInputSource src{bytes.data(), 6, copy ? &bytes : nullptr};
    std::unique_ptr<InputStorage> in(src.create_input());
    ASSERT_TRUE(in);
    bytes[0] = 0x99;
    EXPECT_EQ(in->get(), copy ? 0x20 : 0x99);
    // Restored so that the second pass, which copies, starts from 0x20 again.
    bytes[0] = 0x20;
    EXPECT_EQ(in->size(), 6);
  }
  ByteArrayInputSource src{nullptr, 0, &bytes};
  for (int64_t nth : {1, 2}) {  // the storage, then its copy
    EXPECT_TRUE(pk::test::fail_allocation(nth, [&] { EXPECT_EQ(src.create_input(), nullptr); })) << nth;
  }
}

TEST_F(MemoryStorage, ConsecutivePartsReadAsOne) {
  ByteArrayInputStorage ab(reinterpret_cast<const uint8_t*>("AB"), 2);
  ByteArrayInputStorage cde(reinterpret_cast<const uint8_t*>("CDE"), 3);
  // The parts are passed by address and declared first, so they outlive the storage that reads
  // them.
  ConsecutiveInputStorage both({&ab, &cde});
  EXPECT_EQ(both.size(), 5);
  std::string got;
  for (int i = 0; i < 3; ++i) got += static_cast<char>(both.get());
  EXPECT_EQ(both.tell(), 3);
  // From 3 back to 1 crosses from the second part into the first. The 'B' read next is not added
  // to `got`, which therefore shows C twice.
  EXPECT_EQ(both.move(-2), -2);
  EXPECT_EQ(both.tell(), 1);
  EXPECT_EQ(both.get(), 'B');
  for (int i = 0; i < 3; ++i) got += static_cast<char>(both.get());
  EXPECT_EQ(got, "ABCCDE");
  EXPECT_EQ(both.get(), -1);
  EXPECT_EQ(both.get(), -1);
  EXPECT_TRUE(both.seek_end());
  EXPECT_EQ(both.move(-1), -1);
  EXPECT_EQ(both.get(), 'E');
  ASSERT_TRUE(both.rewind());
  char buf[8] = {};
  EXPECT_EQ(both.read(buf, 8), 5);
  EXPECT_STREQ(buf, "ABCDE");
  both.close();
  EXPECT_TRUE(both.is_closed());
  EXPECT_EQ(both.get(), -1);
}

}  // namespace
