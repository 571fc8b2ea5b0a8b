// Constraint results: status priorities, id lists that grow from their rooms
// onto the heap, and copies whose lists are independent of the source's.
#include <gtest/gtest.h>

#include "conflict_fixture.h"
#include "platform/win/base/win_seams.h"

namespace {

using pk::test::Ids;
using pk::test::Related;
using pk::test::Result;
using pk::test::TypeEight;
using pk::test::TypeSeven;

// Statuses are ranked by priority and not by number: 6 stands against 7, 8 replaces 4, and 3
// replaces 9. Pairs such as 9 and 3 or 10 and 11 are tried both ways round, which shows that the
// outcome does not depend on which conflict is found first.
TEST(ConstraintStatus, ReplacedOnlyByHigherPriority) {
  struct Row {
    WORD current, incoming, expected;
  } rows[] = {
      // A current status without priority (12) counts as 0.
      {7, 1, 7}, {4, 8, 8}, {1, 0, 1},    {1, 12, 1},   {0, 4, 4}, {0, 0, 0},  {0, 12, 0}, {6, 7, 6},
      {9, 3, 3}, {3, 9, 3}, {10, 11, 10}, {11, 10, 10}, {2, 5, 2}, {12, 4, 4}, {5, 1, 1},
  };
  for (const Row& row : rows) {
    WORD status = row.current;
    RaiseConstraintStatus(&status, row.incoming);
    EXPECT_EQ(status, row.expected) << row.current << " <- " << row.incoming;
  }
  EXPECT_EQ(ConstraintStatusPriority(6), 900);
  EXPECT_EQ(ConstraintStatusPriority(4), 200);
  EXPECT_EQ(ConstraintStatusPriority(12), 0);
  // The two loops together cover the statuses 0 to 11, so a status that changes sides is noticed.
  for (WORD s : {1, 6, 7, 8}) EXPECT_TRUE(IsExistingConflictStatus(s)) << s;
  for (WORD s : {0, 2, 3, 4, 5, 9, 10, 11}) EXPECT_FALSE(IsExistingConflictStatus(s)) << s;
}

// A list starts in the fixed room inside its result and moves to the heap when the room is full.
// Growth is by five: the ninth id takes the block from 8 to 13 entries, and the fourteenth from 13
// to 18.
TEST(ConstraintResultLists, NinthIdMovesToAHeapBlockOfThirteen) {
  // Counted before the result exists, so the comparison after the inner scope covers the result's
  // own block as well as its list.
  const SIZE_T before = pk::seams::GlobalLiveBlocks();
  {
    Result result;
    ASSERT_NE(result.r, nullptr);
    EXPECT_EQ(result->typeSevenKeys, result->typeSevenRoom);
    EXPECT_EQ(result->relatedIds, result->relatedRoom);
    for (WORD id = 1; id <= 8; ++id)
      ASSERT_EQ(AddSettingIdToList(id, kConstraintKeyRoom, &result->typeSevenKeys, &result->typeSevenCount), 0);
    EXPECT_EQ(result->typeSevenKeys, result->typeSevenRoom);
    // Present already: nothing changes.
    EXPECT_EQ(AddSettingIdToList(3, kConstraintKeyRoom, &result->typeSevenKeys, &result->typeSevenCount), 0);
    EXPECT_EQ(result->typeSevenCount, 8);
    // This count already includes the result itself, so the one block added next is the list's.
    const SIZE_T inRoom = pk::seams::GlobalLiveBlocks();
    EXPECT_EQ(AddSettingIdToList(9, kConstraintKeyRoom, &result->typeSevenKeys, &result->typeSevenCount), 0);
    EXPECT_NE(result->typeSevenKeys, result->typeSevenRoom);
    EXPECT_EQ(GlobalSize(result->typeSevenKeys), 13 * sizeof(WORD));
    EXPECT_EQ(pk::seams::GlobalLiveBlocks(), inRoom + 1);
    // Growing again replaces the heap block: still one block.
    for (WORD id = 10; id <= 14; ++id)
      ASSERT_EQ(AddSettingIdToList(id, kConstraintKeyRoom, &result->typeSevenKeys, &result->typeSevenCount), 0);
    EXPECT_EQ(GlobalSize(result->typeSevenKeys), 18 * sizeof(WORD));
    EXPECT_EQ(pk::seams::GlobalLiveBlocks(), inRoom + 1);
    EXPECT_EQ(TypeSeven(result.r), (std::vector<WORD>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  }
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
}

// A failed growth must keep both the pointer and the count, or the ids gathered so far would be
// lost to the caller. FailNthAllocation(1) makes the next allocation fail, and 0 turns the failure
// off again.
TEST(ConstraintResultLists, FailuresLeaveTheListAsItWas) {
  WORD room[5] = {};
  WORD* list = room;
  WORD count = 0;
  const WORD ids[] = {1, 2, 3, 4, 5, 6, 7};
  // Five ids fill the room exactly without allocating; the sixth is the first to need a block.
  EXPECT_EQ(AddSettingIdsToList(5, &list, &count, ids, 5), 0);
  pk::seams::FailNthAllocation(1);
  EXPECT_EQ(AddSettingIdToList(6, 5, &list, &count), kIdListNoMemory);
  pk::seams::FailNthAllocation(0);
  EXPECT_EQ(list, room);
  EXPECT_EQ(Ids(list, count), (std::vector<WORD>{1, 2, 3, 4, 5}));
  // A run stops at the first failure, keeping what it added before.
  WORD room2[2] = {};
  WORD* list2 = room2;
  WORD count2 = 0;
  pk::seams::FailNthAllocation(1);
  // The ids 1 and 2 fit the room, 3 needs the heap and fails, and 4 is not tried. A caller that
  // sees the error must still expect new entries.
  EXPECT_EQ(AddSettingIdsToList(2, &list2, &count2, ids, 4), kIdListNoMemory);
  pk::seams::FailNthAllocation(0);
  EXPECT_EQ(Ids(list2, count2), (std::vector<WORD>{1, 2}));
  EXPECT_EQ(AddSettingIdToList(1, 5, nullptr, &count), kIdListMissing);
  EXPECT_EQ(AddSettingIdToList(1, 5, &list, nullptr), kIdListMissing);
  EXPECT_EQ(AddSettingIdsToList(5, &list, &count, nullptr, 1), kIdListMissing);
  ReleaseSettingIdList(5, room, &list, &count);
}

// The three lists are given different sizes on purpose: twelve ids are past the room of eight,
// while one and three stay inside. A copy must point at its own room or its own block for each;
// taking over the source's pointers would tie it to memory that goes away with the source.
TEST(ConstraintResultLists, CopiesJudgeEachListByItsOwnCount) {
  const SIZE_T before = pk::seams::GlobalLiveBlocks();
  {
    Result source;
    source->status = 3;
    source->paperBits = 0x0A;
    for (WORD id = 100; id < 112; ++id)  // list 1 on the heap
      ASSERT_EQ(AddSettingIdToList(id, kConstraintKeyRoom, &source->typeSevenKeys, &source->typeSevenCount), 0);
    ASSERT_EQ(AddSettingIdToList(7, kConstraintKeyRoom, &source->typeEightKeys, &source->typeEightCount), 0);
    for (WORD id = 200; id < 203; ++id)  // list 3 in its room
      ASSERT_EQ(AddSettingIdToList(id, kRelatedIdRoom, &source->relatedIds, &source->relatedCount), 0);

    Result copy;
    ASSERT_EQ(CopyConstraintResult(copy.r, source.r), 0);
    EXPECT_EQ(copy->status, 3);
    EXPECT_EQ(copy->paperBits, 0x0A);
    EXPECT_NE(copy->typeSevenKeys, source->typeSevenKeys);
    EXPECT_NE(copy->typeSevenKeys, copy->typeSevenRoom);
    EXPECT_EQ(copy->typeEightKeys, copy->typeEightRoom);
    EXPECT_EQ(copy->relatedIds, copy->relatedRoom);
    EXPECT_EQ(TypeSeven(copy.r), TypeSeven(source.r));
    EXPECT_EQ(TypeEight(copy.r), (std::vector<WORD>{7}));
    EXPECT_EQ(Related(copy.r), (std::vector<WORD>{200, 201, 202}));

    // Freeing the source leaves the copy whole (the address sanitizer reads it).
    FreeConstraintResult(source.r);
    // Cleared so that the wrapper does not free the result a second time when it goes out of
    // scope.
    source.r = nullptr;
    EXPECT_EQ(copy->typeSevenCount, 12);
    // The twelfth id added was 100 + 11 = 111, so the list is read to its last entry after the
    // source is gone.
    EXPECT_EQ(copy->typeSevenKeys[11], 111);
    // The copy keeps growing on its own block.
    ASSERT_EQ(AddSettingIdToList(300, kConstraintKeyRoom, &copy->typeSevenKeys, &copy->typeSevenCount), 0);
    EXPECT_EQ(copy->typeSevenKeys[12], 300);

    // Copying over a result with heap lists frees them first.
    Result again;
    ASSERT_EQ(CopyConstraintResult(again.r, copy.r), 0);
    // The second copy lands on a result that already has a heap list. If that block were not
    // freed, the count at the end of the test would be too high.
    ASSERT_EQ(CopyConstraintResult(again.r, copy.r), 0);
    FreeConstraintResult(copy.r);
    copy.r = nullptr;
    EXPECT_EQ(again->typeSevenKeys[12], 300);
    // A reset result is back in its room with a count of 0 and can be filled again.
    ResetConstraintResult(again.r);
    EXPECT_EQ(again->typeSevenCount, 0);
    EXPECT_EQ(again->typeSevenKeys, again->typeSevenRoom);
  }
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
}

// Ten ids put two source lists on the heap, so a copy needs two blocks. With n = 1 the first
// fails; with n = 2 the second fails after the first was made, and that first block has to be
// given back.
TEST(ConstraintResultLists, CopyThatRunsOutOfMemoryLeavesAnEmptyResult) {
  const SIZE_T before = pk::seams::GlobalLiveBlocks();
  {
    Result source;
    for (WORD id = 1; id <= 10; ++id) {
      ASSERT_EQ(AddSettingIdToList(id, kConstraintKeyRoom, &source->typeSevenKeys, &source->typeSevenCount), 0);
      ASSERT_EQ(AddSettingIdToList(id, kConstraintKeyRoom, &source->typeEightKeys, &source->typeEightCount), 0);
    }
    for (unsigned n = 1; n <= 2; ++n) {
      Result copy;
      // Armed after the copy's result is built, because creating a result allocates too and would
      // use up the failure.
      pk::seams::FailNthAllocation(n);
      EXPECT_EQ(CopyConstraintResult(copy.r, source.r), kIdListNoMemory) << n;
      pk::seams::FailNthAllocation(0);
      EXPECT_EQ(copy->typeSevenCount, 0);
      EXPECT_EQ(copy->typeEightCount, 0);
      EXPECT_EQ(copy->typeSevenKeys, copy->typeSevenRoom);
    }
    EXPECT_EQ(CopyConstraintResult(nullptr, source.r), 1);
  }
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
  EXPECT_EQ(FreeConstraintResult(nullptr), 0);
  // Creating a result reports a failed allocation as null, so callers must check for it. The
  // failure is switched off afterwards so that it cannot reach a later test.
  pk::seams::FailNthAllocation(1);
  EXPECT_EQ(AllocConstraintResult(), nullptr);
  pk::seams::FailNthAllocation(0);
}

}  // namespace
