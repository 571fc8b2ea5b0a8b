// Allocation helpers of the raster library and their failure hook.
#include "raster/core/base/rst_alloc.h"

#include <atomic>
#include <cstdlib>
#include <utility>

#include "raster/core/base/rst_context.h"
#include "raster/core/base/rst_no_memory.h"
#include "raster/core/base/rst_status_context.h"

namespace {
RstAllocHooks g_process_hooks;

// The largest block refused on this thread for the context's limit and not
// yet reported, so that the report names the limit rather than memory.
thread_local size_t t_refused_past_limit = 0;

bool too_large(size_t size) {
  if (size <= uint64_t(rst_context().max_allocation)) return false;
  if (size > t_refused_past_limit) t_refused_past_limit = size;
  return true;
}
}  // namespace

RstAllocHooks& rst_alloc_hooks() {
  RstAllocHooks* own = rst_context().alloc_hooks;
  return own ? *own : g_process_hooks;
}

void RstAllocFault::fail_nth(int64_t n) {
  RstAllocHooks& h = rst_alloc_hooks();
  h.calls = 0;
  h.largest_size = 0;
  h.fail_at = n > 0 ? n : 0;
  t_refused_past_limit = 0;
  on_ = true;
}

void RstAllocFault::clear() {
  RstAllocHooks& h = rst_alloc_hooks();
  h.calls = 0;
  h.largest_size = 0;
  h.fail_at = 0;
  t_refused_past_limit = 0;
  on_ = true;
}

int64_t RstAllocFault::calls() { return rst_alloc_hooks().calls; }

size_t RstAllocFault::last_size() { return rst_alloc_hooks().last_size; }

size_t RstAllocFault::largest_size() { return rst_alloc_hooks().largest_size; }

bool RstAllocFault::count_next(size_t size) {
  RstAllocHooks& h = rst_alloc_hooks();
  h.last_size.store(size, std::memory_order_relaxed);
  // Raised by exchange, so that two threads under one context keep the larger.
  size_t seen = h.largest_size.load(std::memory_order_relaxed);
  while (size > seen && !h.largest_size.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
  return count_next();
}

bool RstAllocFault::count_next() {
  RstAllocHooks& h = rst_alloc_hooks();
  int64_t n = ++h.calls;
  int64_t at = n;
  // Only the thread that takes the armed number away fails.
  return h.fail_at.load() == n && h.fail_at.compare_exchange_strong(at, 0);
}

void* rst_malloc(size_t size) {
  if (RstAllocFault::next_fails(size) || too_large(size)) return nullptr;
  return std::malloc(size ? size : 1);
}

void* rst_calloc(size_t size) {
  if (RstAllocFault::next_fails(size) || too_large(size)) return nullptr;
  return std::calloc(size ? size : 1, 1);
}

void rst_free(void* block) { std::free(block); }

bool rst_may_allocate(size_t size) { return !RstAllocFault::next_fails(size) && !too_large(size); }

void rst_report_no_memory(const char* where) {
  const size_t refused = std::exchange(t_refused_past_limit, 0);
  if (refused == 0 || rst_bytes_allowed(int64_t(refused), rst_context().max_allocation, "allocation", where))
    rst_report(RstCode::no_memory, where);
}
