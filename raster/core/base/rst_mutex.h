// RstMutex: one mutex guarding one process-wide singleton of the raster
// library. Re-entrant for the thread that owns it.
#pragma once

#include <mutex>

class RstMutex {
 public:
  RstMutex() = default;
  RstMutex(const RstMutex&) = delete;
  RstMutex& operator=(const RstMutex&) = delete;

  void lock() { mutex_.lock(); }      // waits without a time limit
  void unlock() { mutex_.unlock(); }  // releases one ownership

 private:
  std::recursive_mutex mutex_;
};
