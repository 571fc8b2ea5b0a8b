// The temp, Windows and system folders and temp file names (see win_file.h).
// The temp folder is a seam: a test or the host may stand in any folder of the
// root ("d:\temp\"); by default it is a per-user folder on drive C.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/win/machine/machine_root.h"
#include "platform/win/text/name_text.h"
#include "platform/win/base/win_error.h"
#include "platform/win/files/win_file.h"
#include "platform/win/files/win_file_object.h"
#include "platform/win/files/win_path.h"
#include "platform/win/base/win_seams.h"

namespace {

// Neither folder ends in a backslash, unlike the temp folder. CreateSystemFolders makes the same
// two folders under the root's "c" folder.
const char16_t kWindowsFolder[] = u"C:\\Windows";
const char16_t kSystemFolder[] = u"C:\\Windows\\System32";

std::mutex gMutex;
std::u16string gTempOverride;  // empty: the default

void ResetTempPath() {
  std::lock_guard<std::mutex> lock(gMutex);
  gTempOverride.clear();
}
const pk::seams::ResetHook gHook(&ResetTempPath);

bool CreateSystemFolders(const std::string& root) {
  std::error_code ec;
  std::filesystem::create_directories(root + "/c/Windows/System32", ec);
  // create_directories also returns false when the folders already exist, so the error code
  // decides, not the result.
  return !ec;
}

// The constructor runs during static initialisation and registers the step without a call from
// elsewhere.
struct Registration {
  Registration() { PkAddRootSetupStep("folders", CreateSystemFolders); }
} gRegistration;

UINT CopyFolder(const std::u16string& text, UINT size, LPWSTR buffer) {
  // The terminator needs a place too. "C:\Windows" has 10 characters: a size of 10 copies nothing
  // and returns 11, the size needed; a size of 11 copies the text and returns 10.
  if (!buffer || size <= text.size()) return static_cast<UINT>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<UINT>(text.size());
}

// The temp folder's full Windows path ending in a backslash, created when missing.
std::u16string TempFolder() {
  std::u16string folder;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Copied under the lock, so that the path and folder work below runs without holding it.
    folder = gTempOverride;
  }
  if (folder.empty()) folder = u"C:\\Users\\" + pk::CurrentUserName() + u"\\AppData\\Local\\Temp";
  std::u16string win;
  std::string host;
  if (PkResolveWindowsPath(folder.c_str(), &win, &host) != 0) return std::u16string();
  std::error_code ec;
  // The error code is not looked at: the path is returned even if the folder could not be made.
  std::filesystem::create_directories(host, ec);
  // A drive root such as "D:\" already ends in a backslash; a mapped folder below it comes back
  // without one.
  if (win.back() != u'\\') win += u'\\';
  return win;
}

// Shared by all threads, so that each call draws its own numbers; 0 means not yet seeded.
std::atomic<unsigned> gNextUnique{0};

}  // namespace

namespace pk::seams {
// Null or an empty text brings back the default. The folder is neither checked nor created until
// the temp path is next asked for.
void SetTempPath(const WCHAR* folder) {
  std::lock_guard<std::mutex> lock(gMutex);
  gTempOverride = folder ? std::u16string(pk::WideView(folder)) : std::u16string();
}
}  // namespace pk::seams

extern "C" {

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::u16string folder = TempFolder();
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  return CopyFolder(folder, nBufferLength, lpBuffer);
}

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
  std::u16string folder = TempFolder();
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // Converted before the size check, because the buffer is counted in bytes and the ANSI text may
  // differ in length from the wide one.
  std::string text = pk::WideToAnsi(folder);
  if (!lpBuffer || nBufferLength <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::copy(text.begin(), text.end(), lpBuffer);
  lpBuffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) { return CopyFolder(kWindowsFolder, uSize, lpBuffer); }

UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) { return CopyFolder(kSystemFolder, uSize, lpBuffer); }

UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The result is built on the caller's own spelling of the folder, so a relative folder gives a
  // relative name. The resolved host path only serves to check that the folder exists.
  std::u16string folder(pk::WideView(lpPathName));
  std::string hostFolder;
  DWORD e = PkResolveWindowsPath(lpPathName, nullptr, &hostFolder);
  struct stat st;
  if (e || stat(hostFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(e ? e : ERROR_DIRECTORY);
    return 0;
  }
  if (folder.empty() || (folder.back() != u'\\' && folder.back() != u'/')) folder += u'\\';
  std::u16string prefix(pk::WideView(lpPrefixString).substr(0, 3));
  auto nameFor = [&](unsigned n) {
    char hex[8];
    // The mask leaves at most four hex digits, which fit the buffer with their terminator: 0x1A2B3
    // gives "A2B3".
    snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
    return folder + prefix + pk::Utf8ToUtf16(hex) + u".tmp";
  };
  auto store = [&](const std::u16string& name) {
    // MAX_PATH counts the terminator, so a name may have at most MAX_PATH - 1 characters.
    if (name.size() >= MAX_PATH) return false;
    std::copy(name.begin(), name.end(), lpTempFileName);
    lpTempFileName[name.size()] = 0;
    return true;
  };
  // With a number from the caller the name is only put together: no file is created, and none is
  // looked for.
  if (uUnique) {
    if (!store(nameFor(uUnique))) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    return uUnique & 0xFFFF;
  }
  if (gNextUnique == 0) gNextUnique = static_cast<unsigned>(getpid() * 7919u + time(nullptr));
  for (unsigned tries = 0; tries < 0xFFFF; ++tries) {
    unsigned n = gNextUnique++ & 0xFFFF;
    // 0 is the failure result of this function, so it cannot serve as a number.
    if (n == 0) continue;
    std::u16string name = nameFor(n);
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    std::string host;
    if ((e = PkResolveWindowsPath(name.c_str(), nullptr, &host)) != 0) break;
    // CREATE_NEW refuses a name that is already taken. The new file is closed at once and left in
    // place, which keeps the name reserved for the caller.
    int fd = pk::OpenHostFile(host, GENERIC_WRITE, 0, CREATE_NEW, &e, nullptr);
    if (fd >= 0) {
      close(fd);
      store(name);
      return n;
    }
    // A taken or refused name moves on to the next number; any other error would meet the next
    // name as well, so the search ends.
    if (e != ERROR_FILE_EXISTS && e != ERROR_ACCESS_DENIED) break;
  }
  SetLastError(e ? e : ERROR_FILE_EXISTS);
  return 0;
}

}  // extern "C"
