// The allocation failure hook: the n-th allocation after arming fails once,
// whichever of the raster library's allocation paths asks for it, and every
// path is counted and its size noted once a test has touched the hook.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"

namespace {

struct Path {
  std::string name;
  std::function<bool(size_t)> allocate;  // true when the block was given
};

const std::vector<Path>& paths() {
  static const std::vector<Path> list = {
      {"rst_malloc",
       [](size_t size) {
         void* b = rst_malloc(size);
         rst_free(b);
         return b != nullptr;
       }},
      {"rst_calloc",
       [](size_t size) {
         void* b = rst_calloc(size);
         rst_free(b);
         return b != nullptr;
       }},
      {"rst_new",
       [](size_t) {
         int* b = rst_new<int>(7);
         delete b;
         return b != nullptr;
       }},
      {"next_fails", [](size_t) { return !RstAllocFault::next_fails(); }},
  };
  return list;
}

TEST(RstAllocFault, TheArmedAllocationFailsOnceOnEveryPath) {
  for (const Path& p : paths()) {
    for (int64_t n : {1, 2, 5}) {
      SCOPED_TRACE(p.name + ", allocation " + std::to_string(n));
      RstAllocFault::fail_nth(n);
      for (int64_t k = 1; k <= n + 2; ++k) EXPECT_EQ(p.allocate(16), k != n) << "call " << k;
      EXPECT_EQ(RstAllocFault::calls(), n + 2);
    }
  }
  RstAllocFault::clear();
}

TEST(RstAllocFault, ClearDisarmsAndCountsOnwards) {
  RstAllocFault::fail_nth(2);
  RstAllocFault::clear();
  for (const Path& p : paths()) EXPECT_TRUE(p.allocate(16)) << p.name;
  EXPECT_EQ(RstAllocFault::calls(), int64_t(paths().size()));
  RstAllocFault::fail_nth(0);  // nothing to fail: only counts
  EXPECT_TRUE(paths()[0].allocate(16));
  EXPECT_EQ(RstAllocFault::calls(), 1);
  RstAllocFault::clear();
}

TEST(RstAllocFault, SizesAreNotedFailedOrNot) {
  RstAllocFault::clear();
  EXPECT_TRUE(paths()[0].allocate(300));
  EXPECT_EQ(RstAllocFault::last_size(), 300u);
  RstAllocFault::fail_nth(1);
  EXPECT_FALSE(paths()[1].allocate(size_t(1) << 40));
  EXPECT_EQ(RstAllocFault::last_size(), size_t(1) << 40);
  RstAllocFault::clear();
}

// Two contexts naming hooks of their own, at work on two threads at once:
// each thread's allocations count in and fail for its own context only, and
// the process's hooks, in force outside both, see none of them.
TEST(RstAllocFault, EachContextArmsAndCountsItsOwnHooks) {
  RstAllocFault::fail_nth(1);
  struct Run {
    RstAllocHooks hooks;
    int64_t fail_at, count;
    size_t step;
    bool failed_as_armed = false;
    int64_t calls = 0;
    size_t largest = 0;
  } runs[] = {{{}, 3, 40, 16}, {{}, 25, 60, 1000}};
  std::atomic<int> armed{0};
  auto work = [&armed](Run& r) {
    RstContext c;
    c.alloc_hooks = &r.hooks;
    RstUseContext use(c);
    RstAllocFault::fail_nth(r.fail_at);
    ++armed;
    while (armed.load() < 2) std::this_thread::yield();
    r.failed_as_armed = true;
    for (int64_t i = 1; i <= r.count; ++i) {
      void* b = rst_malloc(r.step * size_t(i));
      if ((b == nullptr) != (i == r.fail_at)) r.failed_as_armed = false;
      rst_free(b);
    }
    r.calls = RstAllocFault::calls();
    r.largest = RstAllocFault::largest_size();
  };
  std::thread a(work, std::ref(runs[0])), b(work, std::ref(runs[1]));
  a.join();
  b.join();
  for (const Run& r : runs) {
    SCOPED_TRACE(r.step);
    EXPECT_TRUE(r.failed_as_armed);
    EXPECT_EQ(r.calls, r.count);
    EXPECT_EQ(r.largest, r.step * size_t(r.count));
    EXPECT_EQ(r.hooks.fail_at.load(), 0);
  }
  // The process's hook is still armed for its first allocation.
  EXPECT_EQ(RstAllocFault::calls(), 0);
  EXPECT_EQ(RstAllocFault::largest_size(), 0u);
  EXPECT_FALSE(paths()[0].allocate(16));
  RstAllocFault::clear();
}

}  // namespace
