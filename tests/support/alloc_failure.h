// Driving the raster library's "out of memory" branches from tests: one
// failing allocation at a chosen place, or every place of an operation in
// turn. The hook is always disarmed when the scope ends, so a fatal assertion
// cannot leave it armed for the code that follows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "raster/core/base/rst_alloc.h"

namespace pk::test {

// While alive, the n-th allocation from its making fails (once).
class AllocationFailure {
 public:
  explicit AllocationFailure(int64_t n) : n_(n) { RstAllocFault::fail_nth(n); }
  ~AllocationFailure() { disarm(); }
  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;

  // Disarms the hook; true when the n-th allocation was asked for, that is,
  // when the failure happened.
  bool disarm() {
    if (armed_) {
      reached_ = RstAllocFault::calls() >= n_;
      RstAllocFault::clear();
      armed_ = false;
    }
    return reached_;
  }

 private:
  int64_t n_;
  bool armed_ = true;
  bool reached_ = false;
};

// Runs op with its n-th allocation failing; true when op reached it. A test
// of one chosen failure expects true: a failure never reached tests nothing.
template <class Op>
bool fail_allocation(int64_t n, Op&& op) {
  AllocationFailure failure(n);
  std::forward<Op>(op)();
  return failure.disarm();
}

// The allocations op asks for when none fails.
template <class Op>
int64_t count_allocations(Op&& op) {
  AllocationFailure none(INT64_MAX);
  std::forward<Op>(op)();
  int64_t calls = RstAllocFault::calls();
  none.disarm();
  return calls;
}

// One step of a sweep: the operation run under test with its n-th allocation
// failing, and whether that failure happened.
class AllocationStep {
 public:
  explicit AllocationStep(int64_t n) : n_(n) {}
  int64_t n() const { return n_; }
  // Runs op, the code under test, with its n-th allocation failing. Set-up
  // before and checks after are not counted.
  template <class Op>
  void run(Op&& op) {
    ran_ = true;
    failed_ = fail_allocation(n_, std::forward<Op>(op));
  }
  // True when the n-th allocation failed in run(); false in the last step,
  // where the operation ran with every allocation given.
  bool failed() const { return failed_; }
  bool ran() const { return ran_; }

 private:
  int64_t n_;
  bool ran_ = false;
  bool failed_ = false;
};

// Runs step for n = 1, 2, ...: step sets up, calls run() around the code under
// test, and checks the outcome as failed() says. The sweep ends after the
// first step in which nothing failed, so every allocation of the operation has
// failed once and the operation then succeeded whole; leaks of the failing
// steps show in the sanitizer build. Returns the number of failing steps.
inline int64_t for_each_allocation_failure(const std::function<void(AllocationStep&)>& step, int64_t limit = 100000) {
  for (int64_t n = 1; n <= limit; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    AllocationStep s(n);
    step(s);
    if (!s.ran()) {
      ADD_FAILURE() << "the step did not run the operation";
      return n - 1;
    }
    if (::testing::Test::HasFatalFailure()) return n;
    if (!s.failed()) return n - 1;
  }
  ADD_FAILURE() << "the operation never stopped allocating";
  return limit;
}

}  // namespace pk::test
