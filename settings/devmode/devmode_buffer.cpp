// Allocation, copy and clearing of DEVMODE buffers of either form.
#include "settings/devmode/devmode_buffer.h"

#include <cstring>

#include "platform/win/base/win_memory.h"
#include "settings/access/devmode_layout.h"

// Sizes the allocation, copy and clearing of DEVMODE buffers from one mode word, so a buffer must
// keep the mode it was allocated with: a mode 2 copy from a mode 1 block would read 4700 bytes out
// of 2628.
UINT GetDevModeBufferSize(DWORD mode) { return (mode & 0xFFFF) == 1 ? kDriverDevModeSize : kWorkingDevModeSize; }

void* AllocDevModeBuffer(DWORD mode) { return GlobalAlloc(GPTR, GetDevModeBufferSize(mode)); }

HGLOBAL FreeDevModeBuffer(void* buffer) { return GlobalFree(buffer); }

void CopyDevModeBuffer(void* destination, const void* source, DWORD mode) {
  if (destination == nullptr || source == nullptr) return;
  std::memmove(destination, source, GetDevModeBufferSize(mode));
}

void ClearDevModeBuffer(void* buffer, DWORD mode) {
  if (buffer == nullptr) return;
  std::memset(buffer, 0, GetDevModeBufferSize(mode));
}
