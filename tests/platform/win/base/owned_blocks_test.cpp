// The owning holders of global and heap blocks: every way out frees the
// block once, release() hands it on, and a failed allocation gives an empty
// holder.
#include <gtest/gtest.h>

#include "platform/win/base/win_owned.h"
#include "platform/win/base/win_seams.h"

namespace seams = pk::seams;

namespace {

struct Record {
  int* freed;
};
void FreeRecord(Record* record) {
  ++*record->freed;
  GlobalFree(record);
}

}  // namespace

TEST(OwnedBlocks, HoldersFreeTheirBlockOnceOnEveryPathOut) {
  const SIZE_T globals = seams::GlobalLiveBlocks();
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  {
    auto zeroed = pk::GlobalNew<DWORD>(64);
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(zeroed.get()[i], 0u) << i;
    pk::HeapPtr<BYTE> fromHeap = pk::HeapNew<BYTE>(heap, 32);
    ASSERT_NE(fromHeap, nullptr);
    EXPECT_EQ(seams::HeapLiveBlocks(heap), 1u);
    EXPECT_EQ(seams::GlobalLiveBlocks(), globals + 1);
    // A holder moved on keeps one owner.
    pk::GlobalPtr<DWORD> moved = std::move(zeroed);
    EXPECT_EQ(zeroed, nullptr);
  }
  EXPECT_EQ(seams::GlobalLiveBlocks(), globals);
  EXPECT_EQ(seams::HeapLiveBlocks(heap), 0u);

  // release() hands the block on; the holder frees nothing then.
  void* kept = nullptr;
  {
    auto block = pk::GlobalNew<BYTE>(8);
    kept = block.release();
  }
  EXPECT_EQ(seams::GlobalLiveBlocks(), globals + 1);
  GlobalFree(kept);

  int freed = 0;
  {
    pk::OwnedRecord<Record, FreeRecord> record(pk::GlobalNew<Record>().release());
    ASSERT_NE(record, nullptr);
    record->freed = &freed;
    pk::OwnedRecord<Record, FreeRecord> none;
  }
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(seams::GlobalLiveBlocks(), globals);
  HeapDestroy(heap);
}

TEST(OwnedBlocks, AFailedAllocationGivesAnEmptyHolder) {
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  const SIZE_T globals = seams::GlobalLiveBlocks();
  seams::FailNthAllocation(1);
  EXPECT_EQ(pk::GlobalNew<BYTE>(16), nullptr);
  seams::FailNthAllocation(1);
  EXPECT_EQ(pk::HeapNew<BYTE>(heap, 16), nullptr);
  seams::FailNthAllocation(0);
  EXPECT_EQ(seams::GlobalLiveBlocks(), globals);
  HeapDestroy(heap);
}
