// What the interface library's fuzz entries set up alike: the library's own
// string module copied into the machine root's driver folder under a name of
// the entry's own, loaded and made the module's resources, and the default
// printer opened, and the driver's defaults for it; and the check that a text
// ends within its room.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/files/win_path.h"
#include "platform/win/windows.h"
#include "printer_interface/entry/interface_exports.h"
#include "settings/access/devmode_layout.h"
#include "settings/services/module_state.h"

namespace pk::fuzz {

// Copies a built file to a path of the machine root. What stands there is
// removed first, so a hard link into the build is never written through.
inline bool CopyBuiltFile(const char* built, const std::u16string& windowsPath) {
  std::string host;
  if (PkResolveWindowsPath(windowsPath.c_str(), nullptr, &host) != 0) return false;
  std::error_code error;
  std::filesystem::remove(host, error);
  std::filesystem::copy_file(built, host, std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

// Only for entries built with the own string module (PK_OWN_STRINGS).
#ifdef PK_OWN_STRINGS
inline bool OpenInterfaceWithOwnStrings(const char16_t* fileName, HMODULE* own, HANDLE* printer) {
  const std::u16string ownPath = std::u16string(PK_DRIVER_FOLDER) + fileName;
  if (!CopyBuiltFile(PK_OWN_STRINGS, ownPath)) return false;
  *own = LoadLibraryW(ownPath.c_str());
  if (!*own) return false;
  InitModule(*own, ownPath.c_str());
  return OpenPrinterW(PK_DEFAULT_PRINTER_NAME, printer, nullptr) != FALSE;
}
#endif

// The driver's default DEVMODE of the default printer.
inline bool DefaultDriverDevMode(std::vector<uint8_t>* devMode) {
  devMode->assign(kDriverDevModeSize, 0);
  LONG size = kDriverDevModeSize;
  return DrvConvertDevMode(const_cast<LPWSTR>(PK_DEFAULT_PRINTER_NAME), nullptr,
                           reinterpret_cast<DEVMODEW*>(devMode->data()), &size, CDM_DRIVER_DEFAULT) != FALSE;
}

inline bool TerminatedWithin(const WCHAR* text, size_t chars) {
  for (size_t i = 0; i < chars; ++i)
    if (text[i] == 0) return true;
  return false;
}

}  // namespace pk::fuzz
