// Whole-file contents shared read-only by the readers of one process. A file
// that is opened and read whole again and again (a printer's device
// description is, on almost every call of the driver) is read from the disk
// once; later readers of the unchanged file get the same bytes. A file is
// unchanged when its device, inode, size, modification and change times are
// those it had when it was read, and its change time lies two seconds or more
// before that read: a change within the same clock tick as the read may leave
// the times as they were, so such a file is read afresh each time.
#pragma once

#include <string>

#include "platform/win/base/win_types.h"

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

// A block derived from shared bytes (an index of them, say), made once for
// the bytes and each `tag` of the caller's choosing: the first ask allocates
// `blockSize` bytes and has `fill` write them (under the cache's lock, so
// `fill` calls nothing of this file); later asks get the same block while
// the bytes are kept, so a file opened again reuses it. The block is freed
// with the bytes: it must hold nothing that needs freeing. Null for bytes
// not held from PkShareFileBytes, for no memory, or when `fill` answers false
// (nothing is kept then).
PKAPI const void* PkFileBytesDerived(const BYTE* bytes, unsigned tag, size_t blockSize,
                                     bool (*fill)(void* block, void* context), void* context);

// One version of a file or folder: a later look at the same host path that
// finds the same device, inode, size, modification and change times finds
// the same contents (the same names, for a folder), provided the version was
// settled when its contents were read (PkFileVersionSettled).
struct PkFileVersion {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = 0;
  long long modified = 0;
  long long modifiedNs = 0;
  long long changed = 0;
  long long changedNs = 0;
  bool operator==(const PkFileVersion& o) const = default;
};
// The version of the file or folder at a Windows path now, and its host path
// for later looks; false when there is none.
PKAPI bool PkFileVersionAt(LPCWSTR path, std::string* hostPath, PkFileVersion* version);
// The version at a host path now; false when there is none.
PKAPI bool PkHostFileVersion(const std::string& hostPath, PkFileVersion* version);
// True when the version was last changed two seconds or more before `since`
// (seconds since 1970, as _time64 gives them): contents read at `since` or
// later belong to it, while a change within the clock tick of the read may
// leave the times as they were.
inline bool PkFileVersionSettled(const PkFileVersion& version, long long since) {
  return version.changed + 2 <= since && version.modified + 2 <= since;
}

// A digest of contents, to tell whether a file that changed too recently to
// be told by its version still holds the bytes that were read (FNV-1a).
inline unsigned long long PkBytesDigest(const BYTE* bytes, size_t size) {
  unsigned long long h = 0xcbf29ce484222325ull;
  for (size_t k = 0; k < size; ++k) h = (h ^ bytes[k]) * 0x100000001b3ull;
  return h;
}
// The digest of the file's contents at a host path now, or of a folder's
// names (sorted); false when it cannot be read.
PKAPI bool PkHostContentDigest(const std::string& hostPath, unsigned long long* digest);
