// Critical sections over std::recursive_mutex, placed inside the caller's
// record; mutex objects as handle-table objects with an owner thread and a
// recursion count.
#include "platform/win/base/win_sync.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "platform/win/base/win_error.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/base/win_handle_table.h"

namespace {

// The lock is built inside the caller's opaque bytes, so a library whose recursive_mutex outgrows
// them or needs stricter alignment must stop the build here, not overwrite what follows the
// record.
static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(std::recursive_mutex) <= 8);

// Valid only between InitializeCriticalSection and DeleteCriticalSection. The launder is needed
// because the array is declared as bytes while a mutex object lives in it.
std::recursive_mutex* LockOf(LPCRITICAL_SECTION cs) {
  return std::launder(reinterpret_cast<std::recursive_mutex*>(cs->opaque));
}

// A count_ of 0 means free. mutex_ guards owner_ and count_ and is held only inside a call, so
// ownership lasts between calls through those two fields alone.
class MutexObject : public pk::win::KernelObject {
 public:
  explicit MutexObject(bool owned) {
    if (owned) {
      owner_ = std::this_thread::get_id();
      count_ = 1;
    }
  }

  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto self = std::this_thread::get_id();
    // The owner gets in at once, whatever the timeout: a second wait takes count_ from 1 to 2, and
    // two releases bring it back to 0.
    if (owner_ == self) {
      ++count_;
      return WAIT_OBJECT_0;
    }
    // Checked again after every wake-up, so a spurious one cannot grant ownership. With a timeout
    // of 0 a held mutex gives WAIT_TIMEOUT at once.
    auto free = [this] { return count_ == 0; };
    if (milliseconds == INFINITE) {
      free_.wait(lock, free);
    } else if (!free_.wait_for(lock, std::chrono::milliseconds(milliseconds), free)) {
      return WAIT_TIMEOUT;
    }
    owner_ = self;
    count_ = 1;
    return WAIT_OBJECT_0;
  }

  BOOL Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0 || owner_ != std::this_thread::get_id()) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--count_ == 0) {
      owner_ = std::thread::id();
      // Waking one waiter is enough, since only one can take the mutex.
      free_.notify_one();
    }
    return TRUE;
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  std::thread::id owner_;
  unsigned count_ = 0;
};

HANDLE CreateUnnamedMutex(BOOL initialOwner, bool named) {
  if (named) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  HANDLE h = pk::win::RegisterHandle(std::make_shared<MutexObject>(initialOwner != FALSE));
  SetLastError(ERROR_SUCCESS);
  return h;
}

}  // namespace

extern "C" {

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  new (lpCriticalSection->opaque) std::recursive_mutex;
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { LockOf(lpCriticalSection)->lock(); }

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { LockOf(lpCriticalSection)->unlock(); }

// Ends the lock's lifetime but leaves the record's memory to the caller; no thread may still hold
// the lock.
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { LockOf(lpCriticalSection)->~recursive_mutex(); }

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
  // Only the pointer counts: an empty string is a name too and fails.
  return CreateUnnamedMutex(bInitialOwner, lpName != nullptr);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  return CreateUnnamedMutex(bInitialOwner, lpName != nullptr);
}

BOOL ReleaseMutex(HANDLE hMutex) {
  auto mutex = pk::win::LookupHandle<MutexObject>(hMutex);
  if (!mutex) return FALSE;
  return mutex->Release();
}

}  // extern "C"
