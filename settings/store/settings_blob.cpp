// Writing and reading the settings blob in its three places.
#include "settings/store/settings_blob.h"

#include <cstring>

#include "platform/win/files/win_file.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/machine/win_registry.h"
#include "settings/store/le_bytes.h"
#include "settings/store/printer_data_chunks.h"
#include "settings/store/user_store.h"
#include "settings/store/whole_file.h"

namespace {

constexpr WCHAR kBlobStem[] = u"N_Dev";
constexpr WCHAR kBlobSizeValue[] = u"N_DevSize";
// Seven characters and the terminator fill the eight units, so the terminating zero is part of the
// 16 bytes written and compared.
constexpr WCHAR kBlobTag[8] = u"NDEV001";
constexpr WCHAR kFaxTag[8] = u"ORVA001";
constexpr DWORD kTagBytes = 16;

// A wide tag as its 16 little-endian bytes.
void TagBytes(const WCHAR (&tag)[8], BYTE* out) {
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<BYTE>(tag[i] & 0xFF);
    out[2 * i + 1] = static_cast<BYTE>(tag[i] >> 8);
  }
}
// Compares 16 bytes without knowing where the data ends, so callers check first that at least that
// many remain.
bool HasTag(const BYTE* at, const WCHAR (&tag)[8]) {
  BYTE expected[kTagBytes];
  TagBytes(tag, expected);
  return std::memcmp(at, expected, kTagBytes) == 0;
}

// The blob of the per-user values: "N_DevSize" then "N_Dev" of exactly that
// size, at most the largest blob.
bool ReadUserBlob(HANDLE printer, BYTE** blob, DWORD* size) {
  BYTE sizeBytes[4] = {};
  DWORD read = 0;
  // The size must be exactly four bytes. It is read before the blob because it decides how much to
  // allocate.
  if (ReadUserValueSized(printer, sizeBytes, sizeof sizeBytes, nullptr, kBlobSizeValue, &read) != kUserValueRead ||
      read != sizeof sizeBytes)
    return false;
  const DWORD stored = LoadLe32(sizeBytes);
  // The limit is applied before the allocation, so a damaged size value cannot ask for a huge
  // block.
  if (stored == 0 || stored > kSettingsBlobMaxSize) return false;
  auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, stored));
  if (block == nullptr) return false;
  // The blob must fill the block exactly; a size value and a blob from different writes are
  // refused when their lengths differ.
  if (ReadUserValueSized(printer, block, stored, nullptr, kBlobStem, &read) != kUserValueRead || read != stored) {
    GlobalFree(block);
    return false;
  }
  *blob = block;
  *size = stored;
  return true;
}

}  // namespace

// A path takes precedence over the printer and mode, which are then ignored. The blob is laid out
// as head, extension, then the optional fax block, the order that ReadSettingsBlob expects.
int WriteSettingsBlob(HANDLE printer, LPCWSTR path, WORD mode, const void* faxBlock, DWORD faxSize,
                      const void* extension) {
  if ((printer == nullptr && path == nullptr) || extension == nullptr) return 0;
  // Without a block the size means nothing, so it is cleared before the limit is checked.
  if (faxBlock == nullptr) faxSize = 0;
  if (faxSize > kFaxBlockMaxSize) return 0;
  BYTE head[kSettingsBlobHeadSize];
  // The head holds the tag in bytes 0-15, the version at 16 and the extension size at 20, both as
  // little-endian 32-bit numbers.
  TagBytes(kBlobTag, head);
  StoreLe32(head + 16, kSettingsBlobVersion);
  StoreLe32(head + 20, kSettingsBlobExtensionSize);
  if (path != nullptr)
    return WriteBlobFile(path, faxBlock, faxSize, head, sizeof head, extension, kSettingsBlobExtensionSize);
  return WriteBlobToPrinterData(printer, mode, faxBlock, faxSize, head, sizeof head, extension,
                                kSettingsBlobExtensionSize);
}

bool WriteBlobFile(LPCWSTR path, const void* tail, DWORD tailSize, const void* head, DWORD headSize, const void* body,
                   DWORD bodySize) {
  if (path == nullptr || head == nullptr || body == nullptr) return false;
  // Head and tail sizes are 16-bit numbers in this format: larger ones would
  // be cut short, so they are refused.
  if (headSize > 0xFFFF || (tail != nullptr && tailSize > kFaxBlockMaxSize)) return false;
  // TRUNCATE_EXISTING opens only a file that is already there, so the caller must have created it.
  // Its old content is gone from here on, even if a later write fails.
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  struct Part {
    const void* data;
    DWORD size;
  } parts[] = {{head, headSize}, {body, bodySize}, {tail, tail != nullptr ? tailSize : 0}};
  bool ok = true;
  for (const Part& part : parts) {
    // After a failed write the remaining parts are skipped, but the loop still runs out to the
    // CloseHandle below. An absent tail has size 0 and is passed over.
    if (!ok || part.data == nullptr || part.size == 0) continue;
    DWORD written = 0;
    ok = WriteFile(file, part.data, part.size, &written, nullptr) && written == part.size;
  }
  CloseHandle(file);
  return ok;
}

// Joins the three parts into one block, because both destinations store the blob as one continuous
// run of bytes. A mode that is neither of the two writes nothing and returns 0.
int WriteBlobToPrinterData(HANDLE printer, WORD mode, const void* tail, DWORD tailSize, const void* head,
                           DWORD headSize, const void* body, DWORD bodySize) {
  if (head == nullptr || body == nullptr) return 0;
  if (tail == nullptr) tailSize = 0;
  // Summed in 64 bits so that three large 32-bit sizes cannot wrap to a small total and a block
  // too short for the copies.
  const uint64_t total = uint64_t{headSize} + bodySize + tailSize;
  if (total > 0xFFFFFFFFu) return 0;
  auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, total != 0 ? total : 1));
  if (block == nullptr) return 0;
  std::memcpy(block, head, headSize);
  std::memcpy(block + headSize, body, bodySize);
  if (tailSize != 0) std::memcpy(block + headSize + bodySize, tail, tailSize);
  const DWORD size = static_cast<DWORD>(total);
  int result = 0;
  if (mode == kBlobInPrinterData) {
    result = WriteChunkedPrinterData(printer, block, size);
  } else if (mode == kBlobInUserValues) {
    BYTE sizeBytes[4];
    StoreLe32(sizeBytes, size);
    // The size is written first, and the blob only if that succeeded. ReadUserBlob needs both
    // values to agree.
    result = WriteUserValue(printer, sizeBytes, sizeof sizeBytes, REG_DWORD, nullptr, kBlobSizeValue) &&
             WriteUserValue(printer, block, size, REG_BINARY, nullptr, kBlobStem);
  }
  GlobalFree(block);
  return result;
}

// The chunk limits apply here as well: a size of 0 or above 76032 bytes is refused before anything
// is written.
int WriteChunkedPrinterData(HANDLE printer, const void* data, DWORD size) {
  return WritePrinterDataChunks(printer, kBlobStem, data, size);
}

int ReadChunkedPrinterData(HANDLE printer, void** data, DWORD* size) {
  if (data == nullptr || size == nullptr) return 0;
  *data = nullptr;
  return ReadPrinterDataChunksToNewBlock(printer, kBlobStem, data, size);
}

// Takes the blob from one place, checks its head, copies the extension out and then deals with the
// fax block. A 0 caused by the fax block comes after the copy, so `extension` may already be
// overwritten when the call fails.
int ReadSettingsBlob(HANDLE printer, LPCWSTR path, WORD mode, void** faxBlock, void* extension) {
  if ((printer == nullptr && path == nullptr) || extension == nullptr) return 0;
  if (faxBlock != nullptr) *faxBlock = nullptr;
  void* stored = nullptr;
  DWORD size = 0;
  bool got = false;
  if (path != nullptr) {
    got = ReadWholeFile(path, &stored, &size) != 0;
  } else if (mode == kBlobInPrinterData) {
    got = ReadChunkedPrinterData(printer, &stored, &size) != 0;
  } else if (mode == kBlobInUserValues) {
    // ReadUserBlob hands out a byte pointer, so it goes through a local before joining the common
    // path, where GlobalFree releases it.
    BYTE* blob = nullptr;
    got = ReadUserBlob(printer, &blob, &size);
    stored = blob;
  }
  if (!got) return 0;
  const BYTE* blob = static_cast<const BYTE*>(stored);
  // The head must be whole and name exactly the extension size this driver
  // writes, and the blob must hold that much: a stored size is never trusted
  // to fit the destination.
  const DWORD extensionSize = size >= kSettingsBlobHeadSize ? LoadLe32(blob + 20) : 0;
  // The length test stands first so that the tag and version are read only from a whole head, and
  // so that the subtraction at the end cannot wrap below zero.
  if (size < kSettingsBlobHeadSize || !HasTag(blob, kBlobTag) || LoadLe32(blob + 16) != kSettingsBlobVersion ||
      extensionSize != kSettingsBlobExtensionSize || size - kSettingsBlobHeadSize < extensionSize) {
    GlobalFree(stored);
    return 0;
  }
  std::memcpy(extension, blob + kSettingsBlobHeadSize, extensionSize);
  const DWORD tailAt = kSettingsBlobHeadSize + extensionSize;
  const DWORD tailSize = size - tailAt;
  int result = 0;
  // A caller that passes no place for a fax block accepts only a blob without one. A caller that
  // passes one gets 1 only when a valid block follows the extension; an empty tail gives 0.
  if (faxBlock == nullptr) {
    result = tailSize == 0;
  } else if (tailSize >= kFaxBlockHeadSize && HasTag(blob + tailAt, kFaxTag)) {
    // The entry count is a little-endian 16-bit number after the tag: bytes 03 00 mean 3 entries.
    const DWORD entries = blob[tailAt + 16] | blob[tailAt + 17] << 8;
    // The tail must be exactly the head plus its entries, so neither a missing entry nor extra
    // bytes pass. Later entry copies rely on this count.
    if (tailSize == kFaxBlockHeadSize + kFaxBlockEntrySize * entries) {
      // The caller gets its own copy, to be released with GlobalFree, since the fax block lies in
      // the middle of the stored blob, which is freed below.
      void* copy = GlobalAlloc(GPTR, tailSize);
      if (copy != nullptr) {
        std::memcpy(copy, blob + tailAt, tailSize);
        *faxBlock = copy;
        result = 1;
      }
    }
  }
  GlobalFree(stored);
  return result;
}

// Copies a fixed number of bytes without looking at the tag, so the source must be a whole fax
// block and the destination must have room for its head.
int CopyFaxBlockHeader(const void* faxBlock, void* destination) {
  if (faxBlock == nullptr || destination == nullptr) return 0;
  std::memcpy(destination, faxBlock, kFaxBlockHeadSize);
  return 1;
}

// Entries count from 0, and n is not compared with the block's entry count: the caller keeps it
// below that number.
int CopyFaxBlockEntry(const void* faxBlock, DWORD n, void* destination) {
  if (faxBlock == nullptr || destination == nullptr) return 0;
  // Entries follow the head without gaps, so entry 2 begins two entry sizes past the end of the
  // head.
  std::memcpy(destination, static_cast<const BYTE*>(faxBlock) + kFaxBlockHeadSize + kFaxBlockEntrySize * n,
              kFaxBlockEntrySize);
  return 1;
}
