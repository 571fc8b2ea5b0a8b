// Global blocks and private heaps: zeroing, locking, handles, re-allocation,
// live counts, and the allocation-failure seams.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win/base/memory_probe.h"
#include "platform/win/windows.h"
#include "platform/win/base/win_seams.h"

namespace seams = pk::seams;

// Checks global blocks first, then private heaps, then the seams that make allocations fail on
// demand. A fixed block's handle is its address, while a movable block must be locked to get one,
// so tests that handle both kinds go through GlobalLock. Failures are read from the return value
// together with GetLastError. Global live counts are compared with a value taken at the start of
// the test, so blocks held elsewhere don't matter.
TEST(WinMemory, ZeroInitialisedBlocks) {
  for (UINT flags : {GMEM_FIXED | GMEM_ZEROINIT, GMEM_MOVEABLE | GMEM_ZEROINIT}) {
    HGLOBAL h = GlobalAlloc(flags, 300);
    ASSERT_NE(h, nullptr);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(GlobalSize(h), 300u);
    GlobalUnlock(h);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(h), nullptr);
  }
}

TEST(WinMemory, MovableBlockLocksTwiceAndKnowsItsHandle) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(h, nullptr);
  void* p1 = GlobalLock(h);
  void* p2 = GlobalLock(h);
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(p1, p2);
  // A movable block's handle is not its data address; GlobalHandle leads back from the address to
  // the handle.
  EXPECT_NE(p1, h);
  EXPECT_EQ(GlobalHandle(p1), h);
  EXPECT_TRUE(GlobalUnlock(h));   // still locked once
  // FALSE has two meanings here: the lock count has just reached zero, with NO_ERROR, or the block
  // wasn't locked at all, with ERROR_NOT_LOCKED. Only the last error tells them apart.
  EXPECT_FALSE(GlobalUnlock(h));  // now free
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(h));  // not locked
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

  HGLOBAL f = GlobalAlloc(GMEM_FIXED, 16);
  EXPECT_EQ(GlobalLock(f), f);
  EXPECT_EQ(GlobalHandle(f), f);
  GlobalFree(f);
  GlobalFree(h);
}

TEST(WinMemory, ReAllocKeepsContentsAndZeroesGrowth) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  memcpy(GlobalLock(h), "abcd", 4);
  GlobalUnlock(h);
  // A movable block keeps its handle when it grows, even if its data moves. GMEM_ZEROINIT clears
  // just the added part, bytes 4 to 9.
  ASSERT_EQ(GlobalReAlloc(h, 10, GMEM_ZEROINIT), h);
  auto* p = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(memcmp(p, "abcd\0\0\0\0\0\0", 10), 0);
  GlobalUnlock(h);
  GlobalFree(h);

  HGLOBAL f = GlobalAlloc(GMEM_FIXED, 4);
  EXPECT_EQ(GlobalReAlloc(f, 8, 0), nullptr);  // a fixed block may not move
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // GMEM_MOVEABLE permits the move, so the result may be a different handle; from here on g is the
  // one to use and free.
  HGLOBAL g = GlobalReAlloc(f, 8, GMEM_MOVEABLE);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(GlobalSize(g), 8u);
  GlobalFree(g);
}

// Thousands of fixed and movable blocks, some moved by re-allocation, freed
// in a scrambled order: every block still held is found with its size and
// contents after each wave of frees, and a freed one is not.
TEST(WinMemory, ManyBlocksFreedInAnyOrderStayFoundUntilFreed) {
  constexpr int kBlocks = 3000;
  const SIZE_T before = seams::GlobalLiveBlocks();
  std::vector<HGLOBAL> handles(kBlocks);
  std::vector<SIZE_T> sizes(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    // Sizes run from 4 to 16, so each block has room for the int written below.
    sizes[i] = 4 + static_cast<SIZE_T>(i % 13);
    handles[i] = GlobalAlloc(i % 3 == 0 ? GMEM_MOVEABLE : GMEM_FIXED, sizes[i]);
    ASSERT_NE(handles[i], nullptr);
    auto* p = static_cast<int*>(GlobalLock(handles[i]));
    *p = i;
    GlobalUnlock(handles[i]);
  }
  // Multiples of 6 are also multiples of 3, so these 500 blocks are movable. Block 6 grows from 10
  // to 50 bytes.
  for (int i = 0; i < kBlocks; i += 6) {  // movable ones, which move
    sizes[i] += 40;
    ASSERT_EQ(GlobalReAlloc(handles[i], sizes[i], GMEM_MOVEABLE), handles[i]);
  }
  EXPECT_EQ(seams::GlobalLiveBlocks(), before + kBlocks);
  std::vector<int> order(kBlocks);
  // 1237 shares no factor with 3000, so the products modulo 3000 visit each index exactly once: 0,
  // 1237, 2474, 711 and so on.
  for (int i = 0; i < kBlocks; ++i) order[i] = static_cast<int>((static_cast<long long>(i) * 1237) % kBlocks);
  std::vector<bool> freed(kBlocks, false);
  for (int n = 0; n < kBlocks; ++n) {
    const int i = order[n];
    // The address is taken while the block is alive, so that GlobalHandle can be asked about it
    // after the free.
    void* data = GlobalLock(handles[i]);
    ASSERT_NE(data, nullptr);
    GlobalUnlock(handles[i]);
    ASSERT_EQ(GlobalFree(handles[i]), nullptr);
    freed[i] = true;
    EXPECT_EQ(GlobalHandle(data), nullptr);
    // The full scan runs after each 500 frees, the first time at n = 499 with 3000 - 499 - 1 =
    // 2500 blocks left. Scanning after each single free would be quadratic.
    if (n % 500 != 499) continue;
    EXPECT_EQ(seams::GlobalLiveBlocks(), before + kBlocks - n - 1);
    for (int k = 0; k < kBlocks; ++k) {
      if (freed[k]) continue;
      ASSERT_EQ(GlobalSize(handles[k]), sizes[k]) << k;
      auto* p = static_cast<int*>(GlobalLock(handles[k]));
      ASSERT_NE(p, nullptr) << k;
      EXPECT_EQ(*p, k);
      EXPECT_EQ(GlobalHandle(p), handles[k]);
      GlobalUnlock(handles[k]);
    }
  }
  EXPECT_EQ(seams::GlobalLiveBlocks(), before);
}

TEST(WinMemory, ForeignHandlesFailWithInvalidHandle) {
  int local = 0;
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 4);
  GlobalFree(h);
  // Two kinds of bad handle: an address that was never a block, and a block already freed.
  for (HGLOBAL bad : {static_cast<HGLOBAL>(&local), h}) {
    SetLastError(0);
    EXPECT_EQ(GlobalFree(bad), bad);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalLock(bad), nullptr);
    EXPECT_EQ(GlobalSize(bad), 0u);
  }
  HANDLE heap = HeapCreate(0, 0, 0);
  EXPECT_FALSE(HeapFree(heap, 0, &local));
  // HeapSize reports failure as -1, since 0 is a valid size.
  EXPECT_EQ(HeapSize(heap, 0, &local), static_cast<SIZE_T>(-1));
  HeapDestroy(heap);
  EXPECT_EQ(HeapAlloc(heap, 0, 8), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The PDEV heap: three live blocks, then the heap goes with all of them (the
// leak checker of the sanitizer build sees that nothing stays behind).
TEST(WinMemory, HeapDestroyFreesEveryBlock) {
  SIZE_T heapsBefore = seams::LiveHeaps();
  HANDLE heap = HeapCreate(0, 8192, 0);
  ASSERT_NE(heap, nullptr);
  auto* a = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 6984));
  void* b = HeapAlloc(heap, 0, 100);
  void* c = HeapAlloc(heap, 0, 1);
  ASSERT_TRUE(a && b && c);
  for (int i = 0; i < 6984; ++i) ASSERT_EQ(a[i], 0);
  EXPECT_EQ(HeapSize(heap, 0, b), 100u);
  EXPECT_EQ(seams::HeapLiveBlocks(heap), 3u);
  // Re-allocation replaces b with b2 and the count stays at 3, which is why freeing c below leaves
  // 2. b must not be used any more.
  void* b2 = HeapReAlloc(heap, HEAP_ZERO_MEMORY, b, 200);
  ASSERT_NE(b2, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, b2), 200u);
  EXPECT_TRUE(HeapFree(heap, 0, c));
  EXPECT_EQ(seams::HeapLiveBlocks(heap), 2u);
  // The result is dropped on purpose: the block stays live so that HeapDestroy has three blocks to
  // free.
  HeapAlloc(heap, 0, 5);
  EXPECT_EQ(seams::HeapLiveBlocks(heap), 3u);
  EXPECT_TRUE(HeapDestroy(heap));
  EXPECT_EQ(seams::HeapLiveBlocks(heap), 0u);
  EXPECT_EQ(seams::LiveHeaps(), heapsBefore);
  EXPECT_FALSE(HeapDestroy(heap));
}

// Handles of freed blocks and destroyed heaps stay dead: a new block or heap
// never answers to them.
TEST(WinMemory, StaleHandlesNeverReachNewBlocks) {
  for (int round = 0; round < 50; ++round) {
    HGLOBAL old = GlobalAlloc(GMEM_MOVEABLE, 32);
    GlobalFree(old);
    // Same size and kind, asked for right after the free: the case in which an allocator would
    // most readily hand out the old address.
    HGLOBAL fresh = GlobalAlloc(GMEM_MOVEABLE, 32);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(GlobalLock(old), nullptr);
    GlobalFree(fresh);

    HANDLE oldHeap = HeapCreate(0, 0, 0);
    HeapDestroy(oldHeap);
    HANDLE freshHeap = HeapCreate(0, 0, 0);
    EXPECT_NE(freshHeap, oldHeap);
    EXPECT_EQ(HeapAlloc(oldHeap, 0, 8), nullptr);
    HeapDestroy(freshHeap);
  }
}

TEST(WinMemory, HeapMaximumCapsLiveBytes) {
  HANDLE heap = HeapCreate(0, 0, 1000);
  void* a = HeapAlloc(heap, 0, 600);
  ASSERT_NE(a, nullptr);
  // The cap counts bytes in use: 600 + 600 exceeds 1000, yet once the first block is freed another
  // 600 fits.
  EXPECT_EQ(HeapAlloc(heap, 0, 600), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  HeapFree(heap, 0, a);
  EXPECT_NE(HeapAlloc(heap, 0, 600), nullptr);
  HeapDestroy(heap);
}

TEST(WinMemory, FailTheThirdAllocation) {
  SIZE_T before = seams::GlobalLiveBlocks();
  // Counting starts with this call, so a and b succeed and c, the third, fails.
  seams::FailNthAllocation(3);
  HGLOBAL a = GlobalAlloc(GPTR, 8);
  HGLOBAL b = GlobalAlloc(GPTR, 8);
  // Clears the last error so that the code checked below must come from the failing call.
  SetLastError(0);
  HGLOBAL c = GlobalAlloc(GPTR, 8);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(seams::GlobalLiveBlocks(), before + 2);
  HGLOBAL d = GlobalAlloc(GPTR, 8);  // only the one fails
  EXPECT_NE(d, nullptr);
  for (HGLOBAL h : {a, b, d}) GlobalFree(h);
  EXPECT_EQ(seams::GlobalLiveBlocks(), before);

  // Heaps share the count.
  HANDLE heap = HeapCreate(0, 0, 0);
  // Setting the seam again starts a new count, here used up by HeapAlloc calls.
  seams::FailNthAllocation(2);
  EXPECT_NE(HeapAlloc(heap, 0, 4), nullptr);
  EXPECT_EQ(HeapAlloc(heap, 0, 4), nullptr);
  EXPECT_EQ(seams::HeapLiveBlocks(heap), 1u);
  HeapDestroy(heap);
}

TEST(WinMemory, FailFromSize) {
  // The limit is inclusive: a request of exactly this size fails, a smaller one succeeds, and 0
  // turns the limit off.
  seams::FailAllocationsFrom(76000000);
  EXPECT_EQ(GlobalAlloc(GPTR, 76000000), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  HGLOBAL ok = GlobalAlloc(GPTR, 1000000);
  EXPECT_NE(ok, nullptr);
  GlobalFree(ok);
  seams::FailAllocationsFrom(0);
  HGLOBAL big = GlobalAlloc(GPTR, 76000000);  // never fails on its own here
  EXPECT_NE(big, nullptr);
  GlobalFree(big);
}

// Asking whether a block could be had takes none, and the seams answer as
// they do for GlobalAlloc: from a size on, and on the nth allocation.
TEST(WinMemory, BlockAvailableTakesNoBlockAndFollowsTheSeams) {
  const SIZE_T before = seams::GlobalLiveBlocks();
  EXPECT_TRUE(PkGlobalBlockAvailable(76000000));
  EXPECT_EQ(seams::GlobalLiveBlocks(), before);
  seams::FailAllocationsFrom(5000000);
  SetLastError(0);
  EXPECT_FALSE(PkGlobalBlockAvailable(6000000));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_TRUE(PkGlobalBlockAvailable(4000000));
  seams::FailAllocationsFrom(0);
  seams::FailNthAllocation(2);
  // Each query uses up one step of the countdown, just as an allocation would: the second fails
  // and the third succeeds again.
  EXPECT_TRUE(PkGlobalBlockAvailable(8));
  EXPECT_FALSE(PkGlobalBlockAvailable(8));
  EXPECT_TRUE(PkGlobalBlockAvailable(8));
  EXPECT_EQ(seams::GlobalLiveBlocks(), before);
}
