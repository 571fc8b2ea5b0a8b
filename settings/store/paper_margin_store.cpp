// The per-user paper margin store (see paper_margin_store.h).
#include "settings/store/paper_margin_store.h"

#include <cstring>

#include "platform/win/machine/machine_db.h"
#include "platform/win/base/win_error.h"
#include "platform/win/text/win_format.h"
#include "platform/win/base/win_memory.h"
#include "settings/store/printer_id.h"
#include "settings/store/user_store.h"

namespace {

// Keeps each paper's four margins as one registry value in a per-user key of the printer. Reading
// and writing both go through OpenPaperMarginKey, which finds the key's path, creates the key when
// missing and seeds it from the machine-wide one. The Get and Set functions add the conversion
// between the caller's order and the stored order, after reading and before writing. Whoever opens
// the key closes it again before returning.
constexpr const char16_t* kPaperMarginSubkey = u"Paper Margin";

// Counts characters without the terminator, so callers that allocate add 1. The text must not be
// null.
size_t TextLength(LPCWSTR text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// The per-user key path; a printer without id gets one now, since the store
// is about to make its key.
bool PaperMarginPath(HANDLE printer, WCHAR* path) {
  if (GetPaperMarginKeyPath(printer, path, kUserKeyPathChars)) return true;
  PrinterId id;
  // If the printer does have an id, the path failed for another reason and a new id would not
  // help.
  if (ReadPrinterId(printer, &id)) return false;
  if (!MakePrinterId(printer, &id) || !WritePrinterIdIfMissing(printer, &id)) return false;
  // Asked again now that an id is stored, since the first attempt filled in no usable path.
  return GetPaperMarginKeyPath(printer, path, kUserKeyPathChars) != 0;
}

// Code 262 gives "262"; the largest code, 65535, needs 6 characters with its terminator.
void ValueName(WORD paperCode, WCHAR name[16]) { wnsprintfW(name, 16, u"%u", static_cast<unsigned>(paperCode)); }

}  // namespace

int CanWriteMachineKey(void*) {
  // The write and its deletion are one change: nothing of the check is ever
  // seen by another reader.
  PkMachineDbTransaction tx(true, PkMachineDbRows::kRegistry);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return kMarginWriteFailed;
  const DWORD one = 1;
  const bool written =
      RegSetValueExW(key, u"WriteCheck", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4) == ERROR_SUCCESS;
  // Deletion is tried only after a successful write, and a value that cannot be removed again
  // counts as not writable.
  const bool deleted = written && RegDeleteValueW(key, u"WriteCheck") == ERROR_SUCCESS;
  RegCloseKey(key);
  return deleted && tx.commit() ? kMarginOk : kMarginWriteFailed;
}

int MakePaperMarginMachinePath(LPCWSTR machineBase, WCHAR** path) {
  if (path == nullptr) return kMarginNoMemory;
  *path = nullptr;
  // A null base counts as empty, which leaves "Paper Margin" alone as the path.
  const size_t baseChars = machineBase ? TextLength(machineBase) : 0;
  const size_t subChars = TextLength(kPaperMarginSubkey);
  // GPTR memory is zeroed, so the terminator is already there. A base of 2 characters needs 2 + 12
  // + 1 = 15 characters, 30 bytes. The caller releases the text with GlobalFree.
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, (baseChars + subChars + 1) * sizeof(WCHAR)));
  if (text == nullptr) return kMarginNoMemory;
  if (baseChars) std::memcpy(text, machineBase, baseChars * sizeof(WCHAR));
  // No separator is inserted, so a base that names a parent key has to end in a backslash.
  std::memcpy(text + baseChars, kPaperMarginSubkey, subChars * sizeof(WCHAR));
  *path = text;
  return kMarginOk;
}

int OpenPaperMarginKey(HANDLE printer, LPCWSTR machineBase, HKEY* key, WCHAR** pathCopy) {
  if (key == nullptr) return kMarginNoKeyPath;
  *key = nullptr;
  // Both outputs are cleared first, so a failing call leaves no stale handle or pointer behind.
  if (pathCopy) *pathCopy = nullptr;
  WCHAR path[kUserKeyPathChars];
  if (!PaperMarginPath(printer, path)) return kMarginNoKeyPath;
  HKEY opened = nullptr;
  // Opening is tried before creating because only a new key is seeded; an existing one, even an
  // empty one, keeps what it has.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS)
      return kMarginKeyNotCreated;
    // A new key starts from the machine-wide margins, when there are any.
    WCHAR* machinePath = nullptr;
    if (MakePaperMarginMachinePath(machineBase, &machinePath) != kMarginOk) {
      RegCloseKey(opened);
      return kMarginNoKeyPath;
    }
    HKEY machine = nullptr;
    // A missing machine key is no error: the new key then stays empty and readings fall back to
    // the defaults.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, machinePath, 0, KEY_READ, &machine) == ERROR_SUCCESS) {
      CopyRegistryTree(opened, machine);
      RegCloseKey(machine);
    }
    GlobalFree(machinePath);
  }
  if (pathCopy) {
    const size_t chars = TextLength(path) + 1;
    auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, chars * sizeof(WCHAR)));
    if (copy == nullptr) {
      // The key is not handed out on this path, so it has to be closed here.
      RegCloseKey(opened);
      return kMarginNoMemory;
    }
    std::memcpy(copy, path, chars * sizeof(WCHAR));
    *pathCopy = copy;
  }
  *key = opened;
  return kMarginOk;
}

int WritePaperMarginValue(HKEY key, const PaperMarginValue* value) {
  if (key == nullptr || value == nullptr) return kMarginWriteFailed;
  WCHAR name[16];
  ValueName(value->paperCode, name);
  // The whole packed record is the data, 4 + 16 = 20 bytes, so the paper code stands both in the
  // name and in the value.
  return RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(value), kPaperMarginValueSize) ==
                 ERROR_SUCCESS
             ? kMarginOk
             : kMarginWriteFailed;
}

int ReadPaperMarginValue(HANDLE printer, LPCWSTR machineBase, WORD paperCode, int32_t stored[4]) {
  HKEY key = nullptr;
  // Even a reading can create and seed the key, as the same opening is used for both.
  const int opened = OpenPaperMarginKey(printer, machineBase, &key, nullptr);
  if (opened != kMarginOk) return opened;
  WCHAR name[16];
  ValueName(paperCode, name);
  // Only a value of exactly the record's size is a stored margin set; any
  // other counts as none.
  PaperMarginValue value{};
  DWORD type = 0;
  // Holds the buffer's size going in and the value's size coming out. A longer value fails the
  // query, and a shorter one fails the comparison below.
  DWORD size = kPaperMarginValueSize;
  const bool found =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
      size == kPaperMarginValueSize;
  int result = kMarginOk;
  if (found) {
    std::memcpy(stored, value.margins, sizeof value.margins);
  } else {
    PaperMarginValue defaults{
        paperCode, 0, {kDefaultPaperMargin, kDefaultPaperMargin, kDefaultPaperMargin, kDefaultPaperMargin}};
    // The defaults are stored only where the machine's key may be written.
    const bool writable = CanWriteMachineKey(nullptr) == kMarginOk;
    // Without write access the defaults are still returned with status 1, just not stored. A write
    // that is allowed but fails gives -4 and leaves the caller's array unset.
    if (writable && WritePaperMarginValue(key, &defaults) != kMarginOk) {
      result = kMarginWriteFailed;
    } else {
      std::memcpy(stored, defaults.margins, sizeof defaults.margins);
    }
  }
  RegCloseKey(key);
  return result;
}

int WritePaperMargins(HANDLE printer, LPCWSTR machineBase, WORD paperCode, const int32_t stored[4]) {
  HKEY key = nullptr;
  const int opened = OpenPaperMarginKey(printer, machineBase, &key, nullptr);
  if (opened != kMarginOk) return opened;
  PaperMarginValue value{paperCode, 0, {stored[0], stored[1], stored[2], stored[3]}};
  const int result = WritePaperMarginValue(key, &value);
  RegCloseKey(key);
  return result;
}

int ClearStoredPaperMargins(HANDLE printer, LPCWSTR machineBase) {
  HKEY key = nullptr;
  WCHAR* path = nullptr;
  // The key is opened mainly to get its path, which also gives a printer without an id one.
  const int opened = OpenPaperMarginKey(printer, machineBase, &key, &path);
  if (opened != kMarginOk) return opened;
  // Closed before the deletion, so that no handle of this function's own is open on the key being
  // removed.
  RegCloseKey(key);
  key = nullptr;
  int result = kMarginOk;
  if (!DeleteRegistryTree(HKEY_CURRENT_USER, path)) {
    // The empty key matters: with it in place the next opening does not seed the machine-wide
    // margins again, and papers read as the defaults.
    result = kMarginWriteFailed;
  } else if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                             &key, nullptr) != ERROR_SUCCESS) {
    result = kMarginKeyNotCreated;
  }
  if (key) RegCloseKey(key);
  GlobalFree(path);
  return result;
}

// With caller margins 10, 20, 30, 40 the stored order is 10, 20, 40, 30 in portrait and 30, 40,
// 10, 20 in landscape. The other direction uses the same table with the two sides exchanged.
int RotateMargins(int direction, int orientation, int32_t stored[4], int32_t caller[4]) {
  // Position i of the stored order holds the caller's margin kFrom[i].
  static constexpr int kPortrait[4] = {0, 1, 3, 2};
  static constexpr int kLandscape[4] = {2, 3, 0, 1};
  // Both arguments are checked before the loop, so on -7 neither array has changed.
  if (orientation != kOrientationPortrait && orientation != kOrientationLandscape) return kMarginBadOrientation;
  if (direction != kMarginsToStored && direction != kMarginsToCaller) return kMarginBadOrientation;
  const int* from = orientation == kOrientationPortrait ? kPortrait : kLandscape;
  for (int i = 0; i < 4; ++i) {
    if (direction == kMarginsToStored) stored[i] = caller[from[i]];
    else caller[from[i]] = stored[i];
  }
  return kMarginOk;
}

// The orientation is left unnamed because four equal margins are the same in either order.
int SetDefaultPaperMargins(int32_t caller[4], int) {
  for (int i = 0; i < 4; ++i) caller[i] = kDefaultPaperMargin;
  return kMarginOk;
}

// The orientation is checked only after the reading, so a wrong one gives -7 although the key may
// have been created. On failure the caller's array is unchanged.
int GetStoredPaperMargins(HANDLE printer, WORD paperCode, int32_t caller[4], LPCWSTR machineBase, int orientation) {
  int32_t stored[4];
  const int read = ReadPaperMarginValue(printer, machineBase, paperCode, stored);
  if (read != kMarginOk) return read;
  return RotateMargins(kMarginsToCaller, orientation, stored, caller);
}

int SetStoredPaperMargins(HANDLE printer, WORD paperCode, const int32_t caller[4], LPCWSTR machineBase,
                          int orientation) {
  int32_t stored[4];
  // A copy, because RotateMargins takes both arrays as writable and the caller's is const.
  int32_t given[4] = {caller[0], caller[1], caller[2], caller[3]};
  // Converted before the key is opened, so a wrong orientation leaves the registry untouched.
  const int rotated = RotateMargins(kMarginsToStored, orientation, stored, given);
  if (rotated != kMarginOk) return rotated;
  return WritePaperMargins(printer, machineBase, paperCode, stored);
}
