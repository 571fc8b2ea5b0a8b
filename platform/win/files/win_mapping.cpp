// Read-only file mappings (see win_mapping.h). The mapping object keeps its
// own descriptor; mmap keeps the pages after both handles are closed.
#include "platform/win/files/win_mapping.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/win/base/win_error.h"
#include "platform/win/files/win_file.h"
#include "platform/win/files/win_file_object.h"
#include "platform/win/base/win_handle_table.h"

namespace {

// Maps files for reading in two steps. CreateFileMappingW checks the file handle and the size,
// then stores a duplicate descriptor in a MappingObject; MapViewOfFile maps a range of it and
// notes address and length in gViews. UnmapViewOfFile needs that note, since its caller passes
// only the address while munmap also wants the length.
class MappingObject : public pk::win::KernelObject {
 public:
  MappingObject(int fd, uint64_t size) : fd(fd), size(size) {}
  ~MappingObject() override {
    if (fd >= 0) close(fd);
  }
  int fd;
  uint64_t size;
};

// Guards gViews, which the map and unmap calls of different threads share.
std::mutex gViewsMutex;
std::map<const void*, size_t> gViews;  // view address -> mapped length

}  // namespace

extern "C" {

HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD dwMaximumSizeHigh,
                          DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  // Only the low byte holds the protection, so higher flag bits are ignored. Named mappings are
  // refused. Failure in this call is null, not INVALID_HANDLE_VALUE.
  if (lpName || (flProtect & 0xFF) != PAGE_READONLY) {
    SetLastError(lpName ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto file = pk::LookupFile(hFile);
  if (!file) return nullptr;
  if (!(file->access() & GENERIC_READ)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  struct stat st;
  if (fstat(file->fd(), &st) != 0) {
    SetLastError(pk::ErrnoToError(errno));
    return nullptr;
  }
  uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  // Size 0 means the whole file as it is now. An empty file leaves 0 and is refused below, as
  // there is nothing to map.
  if (size == 0) size = static_cast<uint64_t>(st.st_size);
  if (size == 0) {
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  if (size > static_cast<uint64_t>(st.st_size)) {  // a read-only mapping cannot grow the file
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The duplicate keeps the mapping usable after the file handle is closed. It shares the open
  // file description, so the file's share locks last until the duplicate is closed too.
  int fd = fcntl(file->fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(pk::ErrnoToError(errno));
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return pk::win::RegisterHandle(std::make_shared<MappingObject>(fd, size));
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh, DWORD dwFileOffsetLow,
                     SIZE_T dwNumberOfBytesToMap) {
  auto map = pk::win::LookupHandle<MappingObject>(hFileMappingObject);
  if (!map) return nullptr;
  if (dwDesiredAccess & FILE_MAP_WRITE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  if (offset % 65536 != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  // The offset is tested first so that the subtraction cannot wrap below zero. In a mapping of
  // 100000 bytes, a view at 65536 may cover at most 34464; a length of 0 takes exactly those.
  if (offset >= map->size || dwNumberOfBytesToMap > map->size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  size_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : static_cast<size_t>(map->size - offset);
  void* p = mmap(nullptr, length, PROT_READ, MAP_SHARED, map->fd, static_cast<off_t>(offset));
  if (p == MAP_FAILED) {
    SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(gViewsMutex);
  gViews[p] = length;
  return p;
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
  size_t length = 0;
  {
    std::lock_guard<std::mutex> lock(gViewsMutex);
    auto it = gViews.find(lpBaseAddress);
    if (it == gViews.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    length = it->second;
    // The entry goes before munmap runs. In the other order, another thread could be given the
    // freed address for a new view, and this call would erase that view's entry.
    gViews.erase(it);
  }
  munmap(const_cast<void*>(lpBaseAddress), length);
  return TRUE;
}

}  // extern "C"
