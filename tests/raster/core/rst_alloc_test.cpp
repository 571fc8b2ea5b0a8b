// The allocation failure hook: the n-th allocation after arming fails once,
// whichever of the raster library's allocation paths asks for it, and every
// path is counted and its size noted once a test has touched the hook.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "raster/core/rst_alloc.h"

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

}  // namespace
