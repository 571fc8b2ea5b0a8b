// The raster library's one path for allocations whose failure it reports:
// nothing here throws, a failure yields null, and a test hook can make the
// N-th allocation fail so that every "out of memory" branch can be driven.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

// The state of the allocation hook: the allocation to fail and the record of
// requests. A context names its own (RstContext::alloc_hooks) so that work
// under it, on whatever thread, neither counts in nor fails for the work of
// another context.
struct RstAllocHooks {
  std::atomic<int64_t> fail_at{0};  // 0: disarmed
  std::atomic<int64_t> calls{0};
  std::atomic<size_t> last_size{0};
  std::atomic<size_t> largest_size{0};
};

// The hooks of the context in force on this thread; the process's own where
// the context names none.
RstAllocHooks& rst_alloc_hooks();

// Test hook: the N-th allocation counted from arming fails (once). Each call
// acts on the hooks of the context in force on the calling thread. Until a
// test first arms or clears a hook, the hook is off: an allocation then costs
// one relaxed load and counts nothing, so programs that never touch it pay
// nothing measurable for it.
class RstAllocFault {
 public:
  // Arms the hook: the n-th following allocation (n >= 1) fails.
  static void fail_nth(int64_t n);
  // Disarms the hook; from now on allocations are counted.
  static void clear();
  // Allocations asked for since the hook was last armed or cleared.
  static int64_t calls();
  // True when the next allocation is the one to fail; counts the call.
  static bool next_fails() { return on_.load(std::memory_order_relaxed) && count_next(); }
  // next_fails() for a block of `size` bytes, which last_size() then tells.
  static bool next_fails(size_t size) { return on_.load(std::memory_order_relaxed) && count_next(size); }
  // Bytes asked of rst_malloc or rst_calloc by the latest call, failed or
  // not, so that a test can see the size a huge header leads to.
  static size_t last_size();
  // The largest such request since the hook was last armed or cleared.
  static size_t largest_size();

 private:
  static bool count_next();
  static bool count_next(size_t size);
  static inline std::atomic<bool> on_{false};
};

// malloc-style block (uninitialised); null on failure, and for a request
// above the context's max_allocation. Freed with rst_free.
void* rst_malloc(size_t size);
// Zero-filled block; null on failure. Freed with rst_free.
void* rst_calloc(size_t size);
void rst_free(void* block);

// For a block the caller allocates itself (a container's storage): counted
// and failed by the hook as rst_malloc's are; false when the hook fails it
// or it is past the context's max_allocation, and then it must not be made.
bool rst_may_allocate(size_t size);

// Builds a T with new (deleted with delete); null when memory runs out or when
// the constructor runs out of memory itself. Other exceptions (a report's
// RstStatus) pass through.
template <class T, class... Args>
T* rst_new(Args&&... args) {
  if (RstAllocFault::next_fails()) return nullptr;
  try {
    return new (std::nothrow) T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
