// Whole-file contents shared read-only by the readers of one process. A file
// that is opened and read whole again and again (a printer's device
// description is, on almost every call of the driver) is read from the disk
// once; later readers of the unchanged file get the same bytes. A file is
// unchanged when its device, inode, size, modification and change times are
// those it had when it was read, and its change time lies two seconds or more
// before that read: a change within the same clock tick as the read may leave
// the times as they were, so such a file is read afresh each time.
#pragma once

#include "platform/win/win_types.h"

#ifndef ERROR_FILE_TOO_LARGE
#define ERROR_FILE_TOO_LARGE 223L
#endif

// The whole contents of the open file (a handle of CreateFileW with read
// access), read-only, and their size in *size. Reads from offset 0 without
// moving the file pointer. Null on failure with the Windows error in *error:
// the handle's, a read error, ERROR_NOT_ENOUGH_MEMORY, or ERROR_FILE_TOO_LARGE
// past 4 GiB - 1. An empty file gives a valid pointer and size 0. Every
// pointer returned is handed back once with PkReleaseFileBytes.
PKAPI const BYTE* PkShareFileBytes(HANDLE file, DWORD* size, DWORD* error);
// Hands back bytes of PkShareFileBytes; null is allowed.
PKAPI void PkReleaseFileBytes(const BYTE* bytes);
