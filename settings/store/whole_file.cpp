// Reading and mapping whole files.
#include "settings/store/whole_file.h"

#include "platform/win/files/win_file.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/files/win_mapping.h"
#include "platform/win/base/win_memory.h"

namespace {

// Opens the file for reading with read sharing and takes its size; a file of
// 4 GiB or more is not read. Null on failure.
HANDLE OpenForReading(LPCWSTR path, DWORD* size) {
  // Read-only sharing makes the open fail while another handle has the file open for writing, and
  // keeps writers out until this one closes.
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  DWORD high = 0;
  *size = GetFileSize(file, &high);
  // INVALID_FILE_SIZE is 0xFFFFFFFF, so a file of exactly 4 GiB - 1 bytes is refused too.
  if (*size == INVALID_FILE_SIZE || high != 0) {
    CloseHandle(file);
    return nullptr;
  }
  return file;
}

}  // namespace

int ReadWholeFile(LPCWSTR path, void** data, DWORD* bytesRead) {
  if (path == nullptr || data == nullptr || bytesRead == nullptr) return 0;
  *data = nullptr;
  *bytesRead = 0;
  DWORD size = 0;
  HANDLE file = OpenForReading(path, &size);
  if (file == nullptr) return 0;
  int result = 0;
  // An empty file still gets a one-byte block, so success gives non-null data with a count of 0.
  // The caller releases it with GlobalFree.
  void* block = GlobalAlloc(GPTR, size != 0 ? size : 1);
  DWORD read = 0;
  // A short read counts as failure; the outputs then stay null and 0.
  if (block != nullptr && ReadFile(file, block, size, &read, nullptr) && read == size) {
    *data = block;
    *bytesRead = read;
    result = 1;
  } else {
    GlobalFree(block);
  }
  CloseHandle(file);
  return result;
}

int MapFileReadOnly(LPCWSTR path, void** holder, const void** view, DWORD* size) {
  if (path == nullptr || view == nullptr || size == nullptr) return 0;
  DWORD length = 0;
  HANDLE file = OpenForReading(path, &length);
  if (file == nullptr) return 0;
  int result = 0;
  // An empty file cannot be mapped, so it ends in 0 here, with the outputs untouched.
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping != nullptr) {
    void* mapped = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (mapped != nullptr) {
      *view = mapped;
      *size = length;
      if (holder != nullptr) *holder = mapped;
      result = 1;
    }
    // The view keeps the mapping alive after both handles close, until the caller passes its
    // address to UnmapViewOfFile.
    CloseHandle(mapping);
  }
  CloseHandle(file);
  return result;
}
