// Warnings of the machine's event log (see event_log.h).
#include "platform/win/machine/event_log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/win/base/win_seams.h"

namespace {

// Guards the logged texts, the held ones and the holding flag. tCapture is per thread and needs no
// lock.
std::mutex gMutex;
std::vector<std::string> gLogged;
thread_local std::vector<std::string>* tCapture = nullptr;
bool gHolding = false;
std::vector<std::pair<std::string, std::string>> gHeld;  // key, text

void ClearAll() {
  // Called before the lock is taken, because it locks the same non-recursive mutex.
  PkClearLoggedWarnings();
  std::lock_guard<std::mutex> lock(gMutex);
  gHolding = false;
  gHeld.clear();
}
const pk::seams::ResetHook gReset(&ClearAll);

}  // namespace

// The caller keeps the vector alive until it passes null.
void PkCaptureWarnings(std::vector<std::string>* into) { tCapture = into; }

void PkLogWarning(const std::string& text) {
  // A captured text is not recorded as logged, so logging it later still prints it.
  if (tCapture) {
    tCapture->push_back(text);
    return;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  // The lock is held through the print, so output follows the order of the list.
  if (std::find(gLogged.begin(), gLogged.end(), text) != gLogged.end()) return;
  gLogged.push_back(text);
  std::fprintf(stderr, "warning: %s\n", text.c_str());
  std::fflush(stderr);
}

std::vector<std::string> PkLoggedWarnings() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gLogged;
}

void PkClearLoggedWarnings() {
  std::lock_guard<std::mutex> lock(gMutex);
  gLogged.clear();
}

void PkHoldStandInWarnings() {
  std::lock_guard<std::mutex> lock(gMutex);
  gHolding = true;
}

void PkLogStandInWarning(const std::string& key, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gHolding) {
      gHeld.emplace_back(key, text);
      return;
    }
  }
  // Reached with the lock released, since PkLogWarning takes it again.
  PkLogWarning(text);
}

void PkDropStandInWarning(const std::string& key) {
  std::lock_guard<std::mutex> lock(gMutex);
  std::erase_if(gHeld, [&](const auto& held) { return held.first == key; });
}

void PkReleaseStandInWarnings() {
  std::vector<std::pair<std::string, std::string>> held;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Swapping the list out lets the texts be logged without the lock; repeated ones print once.
    held.swap(gHeld);
    gHolding = false;
  }
  for (const auto& [key, text] : held) PkLogWarning(text);
}
