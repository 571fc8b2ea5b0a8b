// The favourite exchange file (see favorite_files.h).
#include "printer_interface/favourites/favorite_files.h"

#include <cstring>

#include "platform/win/files/win_file.h"
#include "platform/win/base/win_handle.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_ids.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/setting_names.h"

namespace {

// Copies a text up to its terminator, at most `chars` characters, and ends it.
void CopyBounded(WCHAR* out, const WCHAR* text, int chars) {
  int n = 0;
  for (; text && n < chars; ++n) {
    WCHAR c;
    std::memcpy(&c, text + n, sizeof c);
    if (c == 0) break;
    out[n] = c;
  }
  out[n] = 0;
}

// The model name field of a DEVMODE (not necessarily terminated), or null.
const BYTE* ModelNameField(const void* devMode, const void* settings) {
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  if (!devMode || GetSettingValue(setting_id::kModelName, devMode, settings, &type, &size, &value) != kSettingOk ||
      type != kSettingTypeText || value == 0)
    return nullptr;
  return reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(value));
}

// Equal names within the field: the same characters up to the first
// terminator, or all 32 the same.
bool SameModelName(const BYTE* a, const BYTE* b) {
  for (int i = 0; i < kModelNameFieldChars; ++i) {
    WCHAR x, y;
    std::memcpy(&x, a + i * sizeof(WCHAR), sizeof x);
    std::memcpy(&y, b + i * sizeof(WCHAR), sizeof y);
    if (x != y) return false;
    if (x == 0) return true;
  }
  return true;
}

}  // namespace

int BuildFavoriteFileImage(FavoriteFile* image, const void* devMode, LPCWSTR name, LPCWSTR comment) {
  if (!image || !devMode) return 0;
  std::memset(image, 0, sizeof *image);
  std::memcpy(image->devMode, devMode, kWorkingDevModeSize);
  CopyBounded(image->name, name, kFavoriteFileNameChars);
  CopyBounded(image->comment, comment, kFavoriteFileCommentChars);
  return 1;
}

int WriteFavoriteFile(LPCWSTR path, const FavoriteFile* image) {
  if (!path || !image) return 0;
  // CREATE_ALWAYS truncates a longer file that is there.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, image, kFavoriteFileSize, &written, nullptr);
  const BOOL closed = CloseHandle(file);
  if (ok && closed && written == kFavoriteFileSize) return 1;
  // A cut file (a full disk) is no favourite file: it is not left to be
  // imported later.
  DeleteFileW(path);
  return 0;
}

int ReadFavoriteFile(LPCWSTR path, FavoriteFile* image) {
  if (!path || !image) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  DWORD read = 0;
  const bool ok = size == kFavoriteFileSize && high == 0 && ReadFile(file, image, kFavoriteFileSize, &read, nullptr) &&
                  read == kFavoriteFileSize;
  CloseHandle(file);
  return ok ? 1 : 0;
}

int CheckFavoriteFileImage(const FavoriteFile* image, const void* currentDevMode, const void* settings) {
  if (!image || !currentDevMode) return 0;
  // The identity check reads the DEVMODE only; it is given a copy so that
  // the image stays as read.
  BYTE copy[kWorkingDevModeSize];
  std::memcpy(copy, image->devMode, sizeof copy);
  if (!CheckCoreSettings(copy)) return 0;
  const BYTE* theirs = ModelNameField(image->devMode, nullptr);
  const BYTE* ours = ModelNameField(currentDevMode, settings);
  return theirs && ours && SameModelName(theirs, ours) ? 1 : 0;
}

void ReadFavoriteFileTexts(const FavoriteFile* image, WCHAR* name, WCHAR* comment) {
  if (name) CopyBounded(name, image ? image->name : nullptr, kFavoriteFileNameChars);
  if (comment) CopyBounded(comment, image ? image->comment : nullptr, kFavoriteFileCommentChars);
}

int ParseFavoriteFile(const void* bytes, size_t size, const void* currentDevMode, const void* settings,
                      FavoriteFile* image) {
  if (!bytes || !image || size != kFavoriteFileSize) return 0;
  std::memcpy(image, bytes, kFavoriteFileSize);
  return CheckFavoriteFileImage(image, currentDevMode, settings);
}
