// The record of saved files (see saved_files.h): process-wide, as the driver
// loaded into a host shares the host's copy of the platform.
#include "platform/win/files/saved_files.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex gMutex;
std::vector<std::u16string>& Saved() {
  static auto* saved = new std::vector<std::u16string>;
  return *saved;
}

}  // namespace

void PkNoteSavedFile(const WCHAR* path) {
  if (!path || !path[0]) return;
  std::lock_guard<std::mutex> lock(gMutex);
  std::vector<std::u16string>& saved = Saved();
  const std::u16string name(path);
  if (std::find(saved.begin(), saved.end(), name) == saved.end()) saved.push_back(name);
}

std::vector<std::u16string> PkSavedFiles() {
  std::lock_guard<std::mutex> lock(gMutex);
  return Saved();
}

void PkClearSavedFiles() {
  std::lock_guard<std::mutex> lock(gMutex);
  Saved().clear();
}
