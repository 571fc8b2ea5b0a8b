// Whole-file contents shared read-only by the readers of one process. A file
// that is opened and read whole again and again (a printer's device
// description is, on almost every call of the driver) is read from the disk
// once; later readers of the unchanged file get the same bytes. A file is
// unchanged when its device, inode, size, modification and change times are
// those it had when it was read, and its change time lies two seconds or more
// before that read: a change within the same clock tick as the read may leave
// the times as they were, so such a file is read afresh each time.
#pragma once

#include <cstring>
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
// be told by its version still holds the bytes that were read: FNV-1a steps
// over 64-bit words in four lanes side by side, the lanes and then the bytes
// past the last whole 32 folded into one. A model of some megabytes is
// digested on almost every call, which a byte at a time made cost more than
// the call; one word changed changes its lane, and so the digest. Taken in
// parts (Add each in order, then Value) or of a block (PkBytesDigest).
class PkDigest {
 public:
  void Add(const BYTE* bytes, size_t size) {
    total_ += size;
    if (pending_ > 0) {
      const size_t take = size < sizeof(block_) - pending_ ? size : sizeof(block_) - pending_;
      std::memcpy(block_ + pending_, bytes, take);
      pending_ += take;
      bytes += take;
      size -= take;
      if (pending_ < sizeof(block_)) return;
      Step(block_);
      pending_ = 0;
    }
    for (; size >= sizeof(block_); bytes += sizeof(block_), size -= sizeof(block_)) Step(bytes);
    if (size > 0) std::memcpy(block_, bytes, size);
    pending_ = size;
  }
  unsigned long long Value() const {
    unsigned long long h = 0xcbf29ce484222325ull ^ total_;
    for (const unsigned long long l : lane_) h = (h ^ l ^ (l >> 32)) * kPrime;
    for (size_t k = 0; k < pending_; ++k) h = (h ^ block_[k]) * kPrime;
    return h;
  }

 private:
  static constexpr unsigned long long kPrime = 0x100000001b3ull;
  void Step(const BYTE* block) {
    for (size_t i = 0; i < 4; ++i) {
      unsigned long long word = 0;
      std::memcpy(&word, block + 8 * i, sizeof word);
      lane_[i] = (lane_[i] ^ word) * kPrime;
    }
  }
  unsigned long long lane_[4] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull, 0x9e3779b97f4a7c15ull,
                                 0xc2b2ae3d27d4eb4full};
  unsigned long long total_ = 0;
  BYTE block_[32] = {};
  size_t pending_ = 0;
};
inline unsigned long long PkBytesDigest(const BYTE* bytes, size_t size) {
  PkDigest digest;
  if (size > 0) digest.Add(bytes, size);
  return digest.Value();
}
// The digest of the file's contents at a host path now, or of a folder's
// names (sorted); false when it cannot be read.
PKAPI bool PkHostContentDigest(const std::string& hostPath, unsigned long long* digest);
