// Allocation helpers of the raster library and their failure hook.
#include "raster/core/rst_alloc.h"

#include <atomic>
#include <cstdlib>

#include "raster/core/rst_context.h"

namespace {
// Puts malloc and calloc behind a test hook and a size limit, with null for a refused request. The
// hook is asked first, so once it is on, an oversized request is counted too. Arming or clearing
// restarts the count and the largest size but keeps the last size.
std::atomic<int64_t> g_fail_at{0};  // 0: disarmed
std::atomic<int64_t> g_calls{0};
std::atomic<size_t> g_last_size{0};
std::atomic<size_t> g_largest_size{0};

bool too_large(size_t size) { return size > uint64_t(rst_context().max_allocation); }
}  // namespace

void RstAllocFault::fail_nth(int64_t n) {
  g_calls = 0;
  g_largest_size = 0;
  g_fail_at = n > 0 ? n : 0;
  on_ = true;
}

void RstAllocFault::clear() {
  g_calls = 0;
  g_largest_size = 0;
  g_fail_at = 0;
  on_ = true;
}

int64_t RstAllocFault::calls() { return g_calls; }

size_t RstAllocFault::last_size() { return g_last_size; }

size_t RstAllocFault::largest_size() { return g_largest_size; }

bool RstAllocFault::count_next(size_t size) {
  g_last_size.store(size, std::memory_order_relaxed);
  if (size > g_largest_size.load(std::memory_order_relaxed)) g_largest_size.store(size, std::memory_order_relaxed);
  return count_next();
}

bool RstAllocFault::count_next() {
  int64_t n = ++g_calls;
  int64_t at = g_fail_at;
  if (at != 0 && n == at) {
    // Disarms on the hit so that one call fails: after fail_nth(3), calls 1 and 2 pass, 3 fails
    // and 4 passes.
    g_fail_at = 0;
    return true;
  }
  return false;
}

void* rst_malloc(size_t size) {
  if (RstAllocFault::next_fails(size) || too_large(size)) return nullptr;
  // malloc(0) may return null, which a caller would take for exhausted memory.
  return std::malloc(size ? size : 1);
}

void* rst_calloc(size_t size) {
  if (RstAllocFault::next_fails(size) || too_large(size)) return nullptr;
  return std::calloc(size ? size : 1, 1);
}

void rst_free(void* block) { std::free(block); }
