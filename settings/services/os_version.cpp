// Operating-system tests (see os_version.h).
#include "settings/services/os_version.h"

#include "platform/win/base/win_seams.h"
#include "platform/win/win_version.h"

namespace {

// The flag is kept apart from the value because FALSE is itself a valid answer that must not be
// asked for again.
struct CachedTest {
  bool computed = false;
  BOOL value = FALSE;
};
CachedTest gXpOrLater;
CachedTest gVistaOrLater;

// Tests start each case with nothing computed.
void ResetVersionCaches() {
  gXpOrLater = CachedTest();
  gVistaOrLater = CachedTest();
}
const pk::seams::ResetHook gResetHook(&ResetVersionCaches);

// Asks the system on the first call for a cache and answers from it afterwards. The cache does not
// record the version asked about, so each one must be used with a single fixed pair of numbers.
BOOL Cached(CachedTest& cache, DWORD major, DWORD minor) {
  if (!cache.computed) {
    cache.value = IsOsVersionAtLeast(major, minor);
    cache.computed = true;
  }
  return cache.value;
}

}  // namespace

int GetOsPlatformCode(DWORD* code) {
  if (code == nullptr) return -1;
  OSVERSIONINFOW info = {};
  // GetVersionExW fails unless the structure's size is set beforehand.
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return -1;
  DWORD major = info.dwMajorVersion;
  switch (info.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
      if (major < 4) *code = kPlatform9xOld;
      else if (major == 4 && info.dwMinorVersion == 0) *code = kPlatform9x40;
      else *code = kPlatform9xNewer;
      break;
    // The minor version plays no part on NT: 4.x gives 0x201, while 5.1 and 6.0 both give 0x202.
    case VER_PLATFORM_WIN32_NT:
      *code = major < 4 ? kPlatformNtOld : major == 4 ? kPlatformNt4 : kPlatformNtNewer;
      break;
    default: *code = 0; break;
  }
  return 1;
}

int IsNewerPlatform(DWORD* code) {
  DWORD platform = 0;
  if (GetOsPlatformCode(&platform) != 1) return -1;
  switch (platform) {
    case kPlatform9xOld:
    case kPlatform9x40:
    case kPlatformNtOld:
    case kPlatformNt4: return 0;
    default:
      // The output is optional and stays untouched when the answer is 0 or -1.
      if (code) *code = 512;
      return 1;
  }
}

BOOL IsOsVersionAtLeast(DWORD major, DWORD minor) {
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  ULONGLONG conditions = 0;
  // The minor version decides only when the major versions are equal: asked for 5.1, a 6.0 system
  // passes.
  VER_SET_CONDITION(conditions, VER_MAJORVERSION, VER_GREATER_EQUAL);
  VER_SET_CONDITION(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION, conditions);
}

BOOL IsWindowsXpOrLater() { return Cached(gXpOrLater, 5, 1); }

BOOL IsWindowsVistaOrLater() { return Cached(gVistaOrLater, 6, 0); }
