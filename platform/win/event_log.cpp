// Warnings of the machine's event log (see event_log.h).
#include "platform/win/event_log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/win/win_seams.h"

namespace {

std::mutex gMutex;
// Kept in order of first logging, without duplicates; gMutex guards it.
std::vector<std::string> gLogged;
const pk::seams::ResetHook gReset(&PkClearLoggedWarnings);

}  // namespace

void PkLogWarning(const std::string& text) {
  // Held from search to print, so two threads bringing the same text print it once.
  std::lock_guard<std::mutex> lock(gMutex);
  if (std::find(gLogged.begin(), gLogged.end(), text) != gLogged.end()) return;
  gLogged.push_back(text);
  std::fprintf(stderr, "warning: %s\n", text.c_str());
  std::fflush(stderr);
}

std::vector<std::string> PkLoggedWarnings() {
  std::lock_guard<std::mutex> lock(gMutex);
  // Copied under the lock, so later warnings leave the caller's list alone.
  return gLogged;
}

void PkClearLoggedWarnings() {
  std::lock_guard<std::mutex> lock(gMutex);
  // A text forgotten here is printed again when next logged.
  gLogged.clear();
}
