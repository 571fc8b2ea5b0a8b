// What the fuzz entries over the device model set up once per process: the
// model reader looks for the model's string modules in the folder of the
// binary that holds it, and a program that links the reader itself is its
// own binary (System32 under the machine root), not a library in the driver
// folder the root was set up with. Without the modules there every text the
// model names fails after a search of that folder, and the texts go unread.
// The driver folder's modules are copied beside the program and held loaded,
// so that every text resolves and resolving one does not read its module again.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/win/text/name_text.h"
#include "platform/win/files/win_path.h"
#include "platform/win/windows.h"
#include "settings/model/device_model.h"

namespace pk::fuzz {

// The modules held; FreeModelStrings lets them go.
inline std::vector<HMODULE>& HeldModelStrings() {
  static std::vector<HMODULE> held;
  return held;
}

inline bool InstallModelStrings() {
  WCHAR folder[520];
  std::string driverHost, ownHost;
  if (!GetModelDriverFolder(folder, 520) || PkResolveWindowsPath(PK_DRIVER_FOLDER, nullptr, &driverHost) != 0 ||
      PkResolveWindowsPath(folder, nullptr, &ownHost) != 0)
    return false;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(driverHost, error)) {
    if (entry.path().extension() != ".vbn") continue;
    const std::u16string path = std::u16string(folder) + pk::Utf8ToUtf16(entry.path().filename().string());
    std::string host;
    if (PkResolveWindowsPath(path.c_str(), nullptr, &host) != 0) return false;
    std::error_code same;
    if (!std::filesystem::equivalent(entry.path(), host, same)) {
      std::error_code copy;
      std::filesystem::remove(host, copy);
      if (!std::filesystem::copy_file(entry.path(), host, copy)) return false;
    }
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!module) return false;
    HeldModelStrings().push_back(module);
  }
  return !error;
}

inline void FreeModelStrings() {
  for (HMODULE module : HeldModelStrings()) FreeLibrary(module);
  HeldModelStrings().clear();
}

}  // namespace pk::fuzz
