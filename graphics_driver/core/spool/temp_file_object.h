// A temp file object of the job output, as the spool-file state holds it: its
// name, the highest position written and the position (the operations are
// the job output's, see temp_file.h).
#pragma once

#include <cstdint>

#include "platform/win/base/win_types.h"

struct TempFile {
  HMODULE module;  // the driver's resource module, for the box's texts
  HANDLE file;     // INVALID_HANDLE_VALUE when none is open
  WCHAR name[260];
  uint32_t size;      // the highest position a write reached
  uint32_t position;  // the file position as the object tracks it
  int32_t open;       // 1 while the file may be used
};
