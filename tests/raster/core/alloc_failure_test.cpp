// The allocation-failure helpers of the tests: a sweep fails when the
// operation mishandles one failure, never stops allocating, or is not run.
#include "support/alloc_failure.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <vector>

#include "raster/core/base/rst_alloc.h"

namespace {

using pk::test::AllocationStep;

// Asks for three blocks; gives up at the first missing one, unless it is the
// one to ignore, which it treats as given.
bool make_three(int ignored = 0) {
  std::vector<void*> blocks;
  bool ok = true;
  for (int i = 1; i <= 3 && ok; ++i) {
    void* b = rst_malloc(16);
    if (b) blocks.push_back(b);
    else ok = i == ignored;
  }
  for (void* b : blocks) rst_free(b);
  return ok;
}

// The step every operation is checked with: success exactly when nothing
// failed.
int64_t sweep(const std::function<bool()>& op) {
  return pk::test::for_each_allocation_failure([&](AllocationStep& step) {
    bool ok = false;
    step.run([&] { ok = op(); });
    EXPECT_EQ(ok, !step.failed());
  });
}

TEST(AllocationFailureSweep, FailsEachAllocationOnceThenRunsWhole) {
  std::vector<int64_t> seen;
  int64_t failing = pk::test::for_each_allocation_failure([&](AllocationStep& step) {
    seen.push_back(step.n());
    bool ok = false;
    step.run([&] { ok = make_three(); });
    EXPECT_EQ(ok, !step.failed());
  });
  EXPECT_EQ(failing, 3);
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(pk::test::count_allocations([] { make_three(); }), 3);
}

TEST(AllocationFailureSweep, CatchesAMishandledFailure) {
  struct Case {
    const char* name;
    std::function<bool()> op;
    const char* message;
  };
  const Case cases[] = {
      {"second failure ignored", [] { return make_three(2); }, "allocation 2 fails"},
      {"last failure ignored", [] { return make_three(3); }, "allocation 3 fails"},
      // Retries until it gets its block: the sweep never meets a whole run.
      {"retries forever",
       [] {
         void* b = nullptr;
         while (!b) b = rst_malloc(8);
         rst_free(b);
         return true;
       },
       "allocation 1 fails"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NONFATAL_FAILURE(sweep(c.op), c.message);
  }
}

TEST(AllocationFailureSweep, CatchesAnOperationThatNeverStops) {
  // Asks for one block more at each run, and handles every failure: the limit
  // ends the sweep.
  int64_t runs = 0;
  auto growing = [&] {
    ++runs;
    for (int64_t i = 0; i < runs; ++i) {
      void* b = rst_malloc(8);
      if (!b) return false;
      rst_free(b);
    }
    return true;
  };
  EXPECT_NONFATAL_FAILURE(pk::test::for_each_allocation_failure(
                              [&](AllocationStep& step) {
                                bool ok = false;
                                step.run([&] { ok = growing(); });
                                EXPECT_EQ(ok, !step.failed());
                              },
                              20),
                          "never stopped allocating");
}

TEST(AllocationFailureSweep, CatchesAStepThatDoesNotRunTheOperation) {
  EXPECT_NONFATAL_FAILURE(pk::test::for_each_allocation_failure([](AllocationStep&) {}), "did not run the operation");
}

TEST(AllocationFailure, OneChosenFailureAndItsScope) {
  EXPECT_TRUE(pk::test::fail_allocation(2, [] { EXPECT_FALSE(make_three()); }));
  EXPECT_FALSE(pk::test::fail_allocation(4, [] { EXPECT_TRUE(make_three()); })) << "three allocations only";
  { pk::test::AllocationFailure failure(1); }
  EXPECT_TRUE(make_three()) << "the hook is disarmed with its scope";
  pk::test::AllocationFailure failure(1);
  EXPECT_EQ(rst_malloc(8), nullptr);
  EXPECT_TRUE(failure.disarm());
  EXPECT_TRUE(failure.disarm()) << "a second disarm keeps the answer";
  EXPECT_TRUE(make_three());
}

}  // namespace
