// The per-user stamp store (see stamp_store.h).
#include "settings/store/stamp_store.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/display_dc.h"
#include "platform/gdi/face_lookup.h"
#include "platform/spooler/spooler_admin.h"
#include "platform/win/machine/event_log.h"
#include "platform/win/base/win_error.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/module/win_resource.h"
#include "platform/win/text/win_text.h"
#include "settings/model/device_model.h"
#include "settings/services/module_state.h"
#include "settings/store/printer_id.h"
#include "platform/win/text/name_text.h"
#include "settings/services/store_warnings.h"
#include "settings/store/user_store.h"

// Kept apart from kBuiltInStamps, so FindBuiltIn cannot return it and InitStampStore does not seed
// it. It is the fallback for an unknown name, a damaged record or a face that is not installed.
const BuiltInStamp kDefaultStamp = {1767, 1767, 255, 51, 0, 1, 1,   0, 514, 0, 72, 0,
                                    0,    0,    700, 0,  0, 0, 128, 0, 0,   2, 0,  436};
// The order here is the order in which ListBuiltInStampNames reports the names and InitStampStore
// writes the values.
const BuiltInStamp kBuiltInStamps[kBuiltInStampCount] = {
    {1760, 1761, 255, 51, 0, 1, 1, 2, 514, 0, 200, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 2, 0, 1769},
    {1762, 1762, 255, 51, 0, 1, 0, 1, 769, 0, 54, 0, 0, 0, 700, 0, 0, 0, 128, 0, 0, 2, 0, 1768},
    {1763, 1763, 255, 51, 0, 1, 0, 1, 769, 0, 54, 0, 0, 0, 700, 0, 0, 0, 128, 0, 0, 2, 0, 1768},
    {1764, 1764, 255, 51, 0, 1, 0, 1, 769, 0, 54, 0, -450, -450, 700, 0, 0, 0, 128, 0, 0, 2, 0, 1768},
    {1765, 1765, 255, 51, 0, 1, 1, 0, 514, 0, 114, 0, 450, 450, 0, 0, 0, 0, 128, 0, 0, 2, 0, 1768},
    {1766, 1766, 255, 51, 0, 1, 1, 0, 514, 0, 88, 0, 450, 450, 0, 0, 0, 0, 128, 0, 0, 2, 0, 1768},
};

namespace {

// What stands in for a damaged stored stamp.
constexpr char kDamagedStampRemedy[] = "the standard stamp stands in";

constexpr const char16_t* kStampVersionValue = u"Stamp Version";
// Must stay an array: InitStampStore passes its sizeof, 4 characters of 2 bytes = 8, as the
// value's length, which a pointer would not give.
constexpr const char16_t kStampVersion[4] = {u'0', u'.', u'0', u'1'};  // stored without NUL

// Characters of a text within a field of `chars` characters.
size_t BoundedLength(const WCHAR* text, size_t chars) {
  // Without a terminator in the field the result is chars itself, and nothing past the field is
  // read. Callers that append a terminator therefore pass one less than their buffer holds.
  size_t n = 0;
  while (n < chars && text[n] != 0) ++n;
  return n;
}

// Bytes behind the terminator do not count, so two fields with different leftovers after the same
// text are equal. Case does count.
bool SameBoundedText(const WCHAR* a, const WCHAR* b, size_t chars) {
  const size_t n = BoundedLength(a, chars);
  return n == BoundedLength(b, chars) && std::memcmp(a, b, n * sizeof(WCHAR)) == 0;
}

// Whether the text at `offset` of the record ends within `chars` characters.
// The name and the text may use the two bytes after their fields, as the
// sheet's settings do; a text that runs on is damage, not one to cut short.
bool TextEndsWithin(const StampRecord* record, size_t offset, size_t chars) {
  // Reading single bytes lets the scan start at whatever alignment the offset has, and run one
  // character past a field when the caller asks for chars + 1.
  const auto* bytes = reinterpret_cast<const BYTE*>(record) + offset;
  for (size_t k = 0; k < chars; ++k)
    if (bytes[2 * k] == 0 && bytes[2 * k + 1] == 0) return true;
  return false;
}

// Leaves an empty text when there is no resource module or the string is missing, so callers can
// use the buffer unconditionally. The size must be at least 1, because the first and last
// characters are written regardless.
void LoadText(UINT id, WCHAR* buffer, int chars) {
  buffer[0] = 0;
  if (HMODULE module = GetResourceModule()) {
    if (LoadStringW(module, id, buffer, chars) <= 0) buffer[0] = 0;
  }
  buffer[chars - 1] = 0;
}

// The built-in stamp of this name, or null.
const BuiltInStamp* FindBuiltIn(LPCWSTR name) {
  if (name == nullptr) return nullptr;
  // The names live in string resources, so each candidate has to be loaded before it can be
  // compared. lstrcmpW respects case, unlike the store's own name check in SurveyStore.
  for (const BuiltInStamp& stamp : kBuiltInStamps) {
    WCHAR builtIn[kStampNameChars];
    LoadText(stamp.nameId, builtIn, kStampNameChars);
    if (lstrcmpW(builtIn, name) == 0) return &stamp;
  }
  return nullptr;
}

// The per-user key path of the store; a printer without id gets one now,
// since the store is about to make its keys.
bool StampsPath(HANDLE printer, int which, WCHAR* path) {
  if (GetStampsKeyPath(printer, path, kUserKeyPathChars, which)) return true;
  PrinterId id;
  // With a readable id the path failed for some other reason, and making a new id would not help.
  // Only a printer without one goes on to get an id, after which the path is tried once more.
  if (ReadPrinterId(printer, &id)) return false;
  if (!MakePrinterId(printer, &id) || !WritePrinterIdIfMissing(printer, &id)) return false;
  return GetStampsKeyPath(printer, path, kUserKeyPathChars, which) != 0;
}

// The REG_BINARY value names of the store in enumeration order. A name too
// long for a stamp is not one, nor is the key's unnamed value: an empty name
// would end a name list early. False when the enumeration fails.
bool ListStoredNames(HKEY key, std::vector<std::u16string>* names) {
  for (DWORD index = 0;; ++index) {
    WCHAR name[kStampValueNameChars + 1];
    // Set afresh in each round, because RegEnumValueW takes the buffer size including the
    // terminator here and overwrites it with the name's length without it.
    DWORD chars = kStampValueNameChars + 1;
    DWORD type = 0;
    const LSTATUS rc = RegEnumValueW(key, index, name, &chars, nullptr, &type, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) return true;
    // The name is longer than kStampValueNameChars. The loop still advances the index, so skipping
    // it cannot stall the enumeration.
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) return false;
    if (type == REG_BINARY && chars > 0) names->emplace_back(name, chars);
  }
}

// Reads the stored stamp of the name: 1; 6 when no value of that name is
// stored; 9 when it cannot be read or is no 308-byte REG_BINARY value. The
// record is zeroed on failure.
int ReadStoredStamp(HKEY key, LPCWSTR name, StampRecord* record) {
  std::memset(record, 0, sizeof *record);
  DWORD type = 0;
  DWORD size = 0;
  // The first query fetches just type and size, so a value of the wrong kind is refused before any
  // of its data is read.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return kStampNotStored;
  if (type != REG_BINARY || size != sizeof(StampRecord)) return kStampReadFailed;
  // The data goes into a local record first. If the second query fails, or the value changed size
  // in between, the caller's record keeps its zeroes instead of a partial stamp.
  StampRecord stored{};
  size = sizeof stored;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&stored), &size) != ERROR_SUCCESS ||
      size != sizeof stored)
    return kStampReadFailed;
  *record = stored;
  return kStampOk;
}

// The record's name terminated within its field.
void RecordName(const StampRecord* record, WCHAR name[kStampNameChars]) {
  // One character is held back for the terminator, so a name that fills its whole field loses its
  // last character. The result serves as the registry value name.
  const size_t n = BoundedLength(record->name, kStampNameChars - 1);
  std::memcpy(name, record->name, n * sizeof(WCHAR));
  name[n] = 0;
}

// Whether a stamp of the name is stored and how many stamps there are.
int SurveyStore(HKEY key, LPCWSTR name, bool* exists, size_t* count) {
  // The outputs are set only when the listing succeeds, so callers initialise them. Values that
  // ListStoredNames leaves out, such as those that are not REG_BINARY, do not count towards the
  // limit.
  std::vector<std::u16string> names;
  if (!ListStoredNames(key, &names)) return kStampReadFailed;
  *exists = false;
  // Registry value names ignore case, so the comparison does too: with "Draft" stored, "DRAFT"
  // exists already, and writing it would replace that value rather than add one.
  for (const std::u16string& stored : names) *exists = *exists || lstrcmpiW(stored.c_str(), name) == 0;
  *count = names.size();
  return kStampOk;
}

// A stored stamp whose face is not installed is named, and the default
// stamp's face stands in: printed as it stands, the text would take another
// face without a word.
void NameUnusableFace(HANDLE printer, LPCWSTR name, StampRecord* record) {
  constexpr size_t kFaceAt = offsetof(StampRecord, font) + offsetof(LOGFONTW, lfFaceName);
  WCHAR face[LF_FACESIZE];
  // The face is copied by byte offset, so the copy does not depend on how the font is aligned
  // within the record.
  std::memcpy(face, reinterpret_cast<const BYTE*>(record) + kFaceAt, sizeof face);
  if (StampFaceIsUsable(face)) return;
  StampRecord standard;
  LoadBuiltInStamp(&standard, &kDefaultStamp);
  WCHAR stand[LF_FACESIZE];
  std::memcpy(stand, reinterpret_cast<const BYTE*>(&standard) + kFaceAt, sizeof stand);
  std::u16string printerName;
  pk::spooler::PrinterNameOfHandle(printer, &printerName);
  PkLogWarning("printer \"" + pk::Utf16ToUtf8(printerName) + "\": the stored stamp \"" + pk::Utf16ToUtf8(name) +
               "\" names the face \"" + pk::Utf16ToUtf8(std::u16string(face, BoundedLength(face, LF_FACESIZE))) +
               "\", which is not installed; \"" +
               pk::Utf16ToUtf8(std::u16string(stand, BoundedLength(stand, LF_FACESIZE - 1))) + "\" stands in");
  // Just the face bytes are replaced; height, weight and the other font fields remain as stored.
  // The change is made in the caller's record, not in the registry, so the warning comes again on
  // the next read until the face is installed or the stamp is saved anew.
  std::memcpy(reinterpret_cast<BYTE*>(record) + kFaceAt, stand, sizeof stand);
}

// The store a damaged stamp's warnings name, alike where it stands in and
// where it is repaired.
std::string DamagedStampStore(LPCWSTR name) {
  return "the stored stamp \"" + pk::Utf16ToUtf8(name) + "\" (the user's \"Stamps\" store)";
}

// The user's "Stamps" key as it stands (a store not made yet is not made
// here), with `access`; null when there is none.
HKEY OpenExistingStampKey(HANDLE printer, REGSAM access) {
  // Uses GetStampsKeyPath directly and not StampsPath, which would give a printer without an id a
  // new one. The caller closes the returned key.
  WCHAR path[kUserKeyPathChars];
  if (!GetStampsKeyPath(printer, path, kUserKeyPathChars, kStampsKey)) return nullptr;
  HKEY key = nullptr;
  return RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, &key) == ERROR_SUCCESS ? key : nullptr;
}

// The names of the stored stamps that cannot be drawn as they stand: of the
// wrong size or not sound.
std::vector<std::u16string> DamagedStampNames(HKEY key) {
  // The names are collected completely before the caller acts on them, so RepairStoredStamps does
  // not write values while an enumeration by index is running. If the listing breaks off, the
  // names found up to then are still examined.
  std::vector<std::u16string> names, damaged;
  ListStoredNames(key, &names);
  for (const std::u16string& name : names) {
    StampRecord record;
    if (ReadStoredStamp(key, name.c_str(), &record) != kStampOk || !StampRecordIsSound(&record))
      damaged.push_back(name);
  }
  return damaged;
}

}  // namespace

// Looks without changing anything: the key is opened for reading, and a missing store is left
// missing. RepairStoredStamps is the counterpart that writes.
void NoteDamagedStamps(HANDLE printer) {
  HKEY key = OpenExistingStampKey(printer, KEY_READ);
  if (key == nullptr) return;
  const std::vector<std::u16string> damaged = DamagedStampNames(key);
  RegCloseKey(key);
  for (const std::u16string& name : damaged)
    WarnDamagedStoreOf(printer, DamagedStampStore(name.c_str()).c_str(), kDamagedStampRemedy);
}

// Returns 1 when there is no store, nothing is damaged or each damaged stamp was rewritten, and 0
// when a write failed. One failed write does not stop the remaining repairs.
int RepairStoredStamps(HANDLE printer) {
  HKEY key = OpenExistingStampKey(printer, KEY_ALL_ACCESS);
  if (key == nullptr) return 1;
  int result = 1;
  for (const std::u16string& name : DamagedStampNames(key)) {
    // A built-in name takes its built-in stamp again; any other keeps the
    // standard stamp that stood in for it, under its name.
    const BuiltInStamp* known = FindBuiltIn(name.c_str());
    StampRecord record;
    LoadBuiltInStamp(&record, known != nullptr ? known : &kDefaultStamp);
    // The record takes the name it is stored under, cut to leave room for the terminator. Clearing
    // the field first removes the tail of the longer name LoadBuiltInStamp may have put there.
    const size_t n = BoundedLength(name.c_str(), kStampNameChars - 1);
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, name.c_str(), n * sizeof(WCHAR));
    // Writing under the same value name replaces the damaged value outright, so a wrong type or
    // length is corrected along with the contents.
    if (RegSetValueExW(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record), sizeof record) !=
        ERROR_SUCCESS) {
      result = 0;
      continue;
    }
    WarnDamagedStoreOf(printer, DamagedStampStore(name.c_str()).c_str(),
                       known != nullptr ? "repaired: stored again as the built-in stamp"
                                        : "repaired: stored again as the standard stamp");
  }
  RegCloseKey(key);
  return result;
}

// On success the caller owns the returned path and releases it with GlobalFree. On failure the
// path is null, and running out of memory is reported as kStampBadArgument as well.
int GetStampMachinePath(int selector, DeviceModel* model, WCHAR** path) {
  if (path == nullptr) return kStampBadArgument;
  *path = nullptr;
  if (model == nullptr || (selector != kStampMachineStamps && selector != kStampMachineOthers))
    return kStampBadArgument;
  WCHAR* base = nullptr;
  if (GetModelRegistryBase(model->primary, kRegistryBaseMachineStamps, &base) != 0 || base == nullptr)
    return kStampBadArgument;
  const std::u16string sub = selector == kStampMachineStamps ? u"Stamps" : u"Stamps\\Others";
  const size_t baseChars = static_cast<size_t>(lstrlenW(base));
  // The parts are joined without adding a backslash between them. For a base of 10 characters and
  // "Stamps" this takes (10 + 6 + 1) * 2 = 34 bytes, the extra character being the terminator
  // copied along with the second part.
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, (baseChars + sub.size() + 1) * sizeof(WCHAR)));
  if (text != nullptr) {
    std::memcpy(text, base, baseChars * sizeof(WCHAR));
    std::memcpy(text + baseChars, sub.c_str(), (sub.size() + 1) * sizeof(WCHAR));
  }
  GlobalFree(base);
  *path = text;
  return text != nullptr ? kStampOk : kStampBadArgument;
}

// A null stamp yields an all-zero record, which StampRecordIsSound refuses because its font height
// is 0. Clearing the whole record first also matters for saving, since callers write its bytes to
// the registry as they are, including those no field below sets.
void LoadBuiltInStamp(StampRecord* record, const BuiltInStamp* stamp) {
  if (record == nullptr) return;
  std::memset(record, 0, sizeof *record);
  if (stamp == nullptr) return;
  LoadText(stamp->nameId, record->name, kStampNameChars);
  LoadText(stamp->textId, record->text, kStampTextChars);
  LoadText(stamp->faceId, record->font.lfFaceName, LF_FACESIZE);
  record->color = RGB(stamp->red, stamp->green, stamp->blue);
  record->style = stamp->style;
  record->frame = stamp->frame;
  record->mode = stamp->mode;
  record->position = stamp->position;
  record->offset = stamp->offset;
  LOGFONTW& f = record->font;
  f.lfHeight = stamp->height;
  f.lfWidth = stamp->width;
  f.lfEscapement = stamp->escapement;
  f.lfOrientation = stamp->orientation;
  f.lfWeight = stamp->weight;
  f.lfItalic = stamp->italic;
  f.lfUnderline = stamp->underline;
  f.lfStrikeOut = stamp->strikeOut;
  f.lfCharSet = stamp->charSet;
  f.lfOutPrecision = stamp->outPrecision;
  f.lfClipPrecision = stamp->clipPrecision;
  f.lfQuality = stamp->quality;
  f.lfPitchAndFamily = stamp->pitchAndFamily;
}

int IsBuiltInStampName(LPCWSTR name) { return FindBuiltIn(name) != nullptr; }

// Produces a list of terminated names closed by an empty one. Names with 40 characters in total
// need 40 + 6 terminators + 1 closing null = 47 characters, or 94 bytes.
int ListBuiltInStampNames(WCHAR* destination, DWORD* count, DWORD* size) {
  if (size == nullptr) return kStampBadArgument;
  std::u16string names;
  for (const BuiltInStamp& stamp : kBuiltInStamps) {
    WCHAR name[kStampNameChars];
    LoadText(stamp.nameId, name, kStampNameChars);
    names.append(name);
    names.push_back(0);
  }
  names.push_back(0);
  const DWORD needed = static_cast<DWORD>(names.size() * sizeof(WCHAR));
  // The caller's buffer size must be read before the needed size overwrites it. The needed size is
  // reported on the buffer-too-small paths too, so the caller can allocate and call again.
  const DWORD given = *size;
  *size = needed;
  // A null destination is a size query. It succeeds only when no count is asked for; with a count
  // pointer it is reported as a buffer that is too small, and the count is not set.
  if (destination == nullptr) return count == nullptr ? kStampOk : kStampBufferTooSmall;
  if (given < needed) return kStampBufferTooSmall;
  // The list ends in the empty name that names carries already.
  std::copy(names.begin(), names.end(), destination);
  if (count) *count = kBuiltInStampCount;
  return kStampOk;
}

int InitStampStore(HKEY* key, HANDLE printer) {
  if (key == nullptr) return kStampBadArgument;
  *key = nullptr;
  WCHAR stampsPath[kUserKeyPathChars];
  WCHAR othersPath[kUserKeyPathChars];
  // Both paths are settled before any key is created, so a failure here leaves nothing to take
  // back.
  if (!StampsPath(printer, kStampsKey, stampsPath) || !StampsPath(printer, kStampsOthersKey, othersPath))
    return kStampBadArgument;
  HKEY stamps = nullptr;
  HKEY others = nullptr;
  // Start at 0, which is neither of the dispositions RegCreateKeyExW reports. If the chain below
  // stops early, a key that was not reached cannot be mistaken for one created here and deleted.
  DWORD stampsMade = 0;
  DWORD othersMade = 0;
  bool ok = RegCreateKeyExW(HKEY_CURRENT_USER, stampsPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &stamps, &stampsMade) == ERROR_SUCCESS &&
            RegCreateKeyExW(HKEY_CURRENT_USER, othersPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &others, &othersMade) == ERROR_SUCCESS;
  ok = ok && RegSetValueExW(others, kStampVersionValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(kStampVersion),
                            sizeof kStampVersion) == ERROR_SUCCESS;
  for (const BuiltInStamp& stamp : kBuiltInStamps) {
    if (!ok) break;
    StampRecord record;
    LoadBuiltInStamp(&record, &stamp);
    // The loaded name doubles as the value name, so the record and its registry value agree from
    // the start.
    ok = RegSetValueExW(stamps, record.name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record), sizeof record) ==
         ERROR_SUCCESS;
  }
  if (others != nullptr) RegCloseKey(others);
  if (ok) {
    *key = stamps;
    return kStampOk;
  }
  // A half-made store would pass for a seeded one later: take back what
  // was made here.
  if (stamps != nullptr) RegCloseKey(stamps);
  // Keys that existed before this call are left in place with their other values; only the ones
  // this call created are removed.
  if (othersMade == REG_CREATED_NEW_KEY) DeleteRegistryTree(HKEY_CURRENT_USER, othersPath);
  if (stampsMade == REG_CREATED_NEW_KEY) DeleteRegistryTree(HKEY_CURRENT_USER, stampsPath);
  return kStampWriteFailed;
}

// Tries the user's own key, then a copy of the machine-wide stamps, then the built-in ones through
// InitStampStore. Callers that merely read or count can therefore create the store as a side
// effect. On kStampOk the caller must close the key; otherwise it is null.
int OpenStampKey(HKEY* key, HANDLE printer, DeviceModel* model) {
  if (key == nullptr) return kStampBadArgument;
  *key = nullptr;
  WCHAR path[kUserKeyPathChars];
  if (!StampsPath(printer, kStampsKey, path)) return kStampNoStore;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &opened) == ERROR_SUCCESS) {
    *key = opened;
    return kStampOk;
  }
  // A new store starts from the machine-wide stamps when there are any.
  WCHAR* machinePath = nullptr;
  HKEY machine = nullptr;
  if (GetStampMachinePath(kStampMachineStamps, model, &machinePath) == kStampOk &&
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, machinePath, 0, KEY_READ, &machine) == ERROR_SUCCESS) {
    GlobalFree(machinePath);
    // Once a machine-wide store has been opened, a failed copy ends in kStampNoStore and does not
    // fall back to the built-in stamps. The next call tries the copy again.
    int result = kStampNoStore;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &opened,
                        nullptr) == ERROR_SUCCESS) {
      if (CopyRegistryTree(opened, machine)) {
        *key = opened;
        result = kStampOk;
      } else {
        // A partial copy must not stand for the user's store.
        RegCloseKey(opened);
        DeleteRegistryTree(HKEY_CURRENT_USER, path);
      }
    }
    RegCloseKey(machine);
    return result;
  }
  // Reached with a null path when GetStampMachinePath failed, or with a path whose key did not
  // open. The branch above releases its own path and returns, so the block is freed once either
  // way.
  GlobalFree(machinePath);
  return InitStampStore(key, printer) == kStampOk ? kStampOk : kStampNoStore;
}

int CountStoredStamps(HANDLE printer, DWORD* count, DeviceModel* model) {
  if (count == nullptr) return kStampBadArgument;
  *count = 0;
  HKEY key = nullptr;
  const int opened = OpenStampKey(&key, printer, model);
  if (opened != kStampOk) return opened;
  std::vector<std::u16string> names;
  const bool listed = ListStoredNames(key, &names);
  RegCloseKey(key);
  if (!listed) return kStampReadFailed;
  *count = static_cast<DWORD>(names.size());
  return kStampOk;
}

// A null name or the builtIn flag is answered from the tables without touching the store.
// Otherwise the stored record wins even for a built-in name, since the user may have saved a
// changed stamp under it.
int ReadStampRecord(HANDLE printer, LPCWSTR name, StampRecord* record, BOOL builtIn, DeviceModel* model) {
  if (record == nullptr) return kStampBadArgument;
  std::memset(record, 0, sizeof *record);
  const BuiltInStamp* known = FindBuiltIn(name);
  if (name == nullptr || builtIn) {
    LoadBuiltInStamp(record, known != nullptr ? known : &kDefaultStamp);
    return kStampOk;
  }
  HKEY key = nullptr;
  // Without a store a built-in name can still be served from the table; other names have nothing
  // to fall back on.
  if (OpenStampKey(&key, printer, model) != kStampOk) {
    if (known == nullptr) return kStampNoStore;
    LoadBuiltInStamp(record, known);
    return kStampOk;
  }
  const int read = ReadStoredStamp(key, name, record);
  RegCloseKey(key);
  if (read == kStampNotStored) return kStampReadFailed;
  if (read != kStampOk || !StampRecordIsSound(record)) {
    // A damaged stamp never reaches a job: the default one stands in.
    WarnDamagedStoreOf(printer, DamagedStampStore(name).c_str(), kDamagedStampRemedy);
    LoadBuiltInStamp(record, &kDefaultStamp);
    const size_t n = BoundedLength(name, kStampNameChars - 1);
    std::memset(record->name, 0, sizeof record->name);
    std::memcpy(record->name, name, n * sizeof(WCHAR));
  } else {
    NameUnusableFace(printer, name, record);
  }
  return kStampOk;
}

bool StampFaceIsUsable(const WCHAR* face) {
  if (face == nullptr) return true;
  // The print engine's own lookup: a face it draws or substitutes by name.
  return pkgdi::LookUpFace(std::u16string(face, BoundedLength(face, LF_FACESIZE))).drawable;
}

bool StampRecordIsSound(const StampRecord* record) {
  if (record == nullptr) return false;
  WORD position = 0;
  WORD mode = 0;
  INT frame = 0;
  LOGFONTW font{};
  // The fields are copied out before they are tested, so the checks work at whatever alignment the
  // record gives them.
  std::memcpy(&position, &record->position, sizeof position);
  std::memcpy(&mode, &record->mode, sizeof mode);
  std::memcpy(&frame, &record->frame, sizeof frame);
  std::memcpy(&font, &record->font, sizeof font);
  // The layout is the one ComputeStampPlacement reads from its choice. 769 is 0x0301, across 3 and
  // down 1, the top right; 514 is 0x0202, the centre. 0x0212 fails because of the stray bit under
  // 0xF0F0, and 0x0200 because down is 0. A plain 0 stands for tiling and passes.
  const unsigned across = (position >> 8) & 0xF;
  const unsigned down = position & 0xF;
  const bool placed =
      position == 0 || ((position & 0xF0F0) == 0 && across >= 1 && across <= 3 && down >= 1 && down <= 3);
  // Compares against both limits instead of taking an absolute value, which would overflow for the
  // smallest LONG.
  const auto within = [](LONG v, LONG most) { return v >= -most && v <= most; };
  // Name and text are allowed one character beyond their fields, whereas the face name must end
  // inside its LF_FACESIZE characters.
  const bool ended = TextEndsWithin(record, offsetof(StampRecord, name), kStampNameChars + 1) &&
                     TextEndsWithin(record, offsetof(StampRecord, text), kStampTextChars + 1) &&
                     TextEndsWithin(record, offsetof(StampRecord, font) + offsetof(LOGFONTW, lfFaceName), LF_FACESIZE);
  // Escapement and orientation are in tenths of a degree, so 3600 is a full turn either way and
  // -450 means 45 degrees. A height of 0 would leave the text size to the font mapper's default
  // and is refused.
  return ended && placed && frame >= 0 && frame <= 2 && mode <= 2 && font.lfHeight != 0 &&
         within(font.lfHeight, 1000) && within(font.lfWidth, 1000) && within(font.lfEscapement, 3600) &&
         within(font.lfOrientation, 3600) && font.lfWeight >= 0 && font.lfWeight <= 1000;
}

int ListStampNames(HANDLE printer, WCHAR* destination, DWORD* count, DWORD* size, DeviceModel* model) {
  if (size == nullptr) return kStampBadArgument;
  HKEY key = nullptr;
  // Without a store the built-in names are listed, under that function's own rules for a null
  // destination.
  if (OpenStampKey(&key, printer, model) != kStampOk) return ListBuiltInStampNames(destination, count, size);
  std::vector<std::u16string> names;
  const bool listed = ListStoredNames(key, &names);
  RegCloseKey(key);
  if (names.size() > static_cast<size_t>(kMaxStoredStamps)) names.resize(kMaxStoredStamps);
  // A null destination counts as 0 bytes, so the loop measures without copying and the call ends
  // in kStampBufferTooSmall with the needed size set.
  const DWORD given = destination != nullptr ? *size : 0;
  DWORD total = 0;
  bool copying = true;
  for (const std::u16string& name : names) {
    const DWORD bytes = static_cast<DWORD>((name.size() + 1) * sizeof(WCHAR));
    // Once one name does not fit, copying stays off, so a shorter later name cannot slip in out of
    // order, while the total keeps growing. With 20 bytes given and names taking 6, 18 and 4, the
    // first is copied, the total reaches 28 and the reported size is 30.
    copying = copying && total + bytes <= given;
    if (copying) std::memcpy(reinterpret_cast<BYTE*>(destination) + total, name.c_str(), bytes);
    total += bytes;
  }
  const DWORD needed = total + sizeof(WCHAR);
  // The closing null needs 2 more bytes than the names. An empty store thus needs 2 bytes and
  // yields a single null.
  const bool ended = copying && needed <= given;
  if (ended) destination[total / sizeof(WCHAR)] = 0;
  if (count) *count = static_cast<DWORD>(names.size());
  *size = needed;
  // A short buffer takes precedence over a failed listing, so the caller may learn of the failure
  // only on the retry with enough room.
  if (!ended) return kStampBufferTooSmall;
  return listed ? kStampOk : kStampReadFailed;
}

int IsStampNameStored(HANDLE printer, LPCWSTR name, DeviceModel* model) {
  if (name == nullptr) return kStampBadArgument;
  // Answered before the store is opened, so a built-in name gives this result whether or not a
  // value of that name is stored.
  if (IsBuiltInStampName(name)) return kStampBuiltInName;
  HKEY key = nullptr;
  if (OpenStampKey(&key, printer, model) != kStampOk) return kStampNoStore;
  DWORD type = 0;
  DWORD size = 0;
  // Existence alone is tested: a value of another type or size counts as stored here, though
  // ReadStoredStamp would refuse it.
  const bool stored = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return stored ? kStampOk : kStampReadFailed;
}

int CanAddStamp(HANDLE printer, LPCWSTR name, DeviceModel* model) {
  // A null name is accepted without opening the store, so neither duplicates nor the limit are
  // checked for it.
  if (name == nullptr) return kStampOk;
  if (IsBuiltInStampName(name)) return kStampExists;
  HKEY key = nullptr;
  const int opened = OpenStampKey(&key, printer, model);
  if (opened != kStampOk) return opened;
  bool exists = false;
  size_t count = 0;
  const int surveyed = SurveyStore(key, name, &exists, &count);
  RegCloseKey(key);
  if (surveyed != kStampOk) return surveyed;
  // A duplicate is reported ahead of a full store, so the caller hears about the name even when
  // both apply.
  if (exists) return kStampExists;
  return count < static_cast<size_t>(kMaxStoredStamps) ? kStampOk : kStampStoreFull;
}

int SaveStampRecord(HANDLE printer, const StampRecord* record, DeviceModel* model) {
  if (record == nullptr) return kStampBadArgument;
  WCHAR name[kStampNameChars];
  RecordName(record, name);
  HKEY key = nullptr;
  const int opened = OpenStampKey(&key, printer, model);
  if (opened != kStampOk) return opened;
  bool exists = false;
  size_t count = 0;
  int result = SurveyStore(key, name, &exists, &count);
  if (result == kStampOk) {
    // The limit applies to new names only; an existing stamp can still be replaced when the store
    // is full.
    if (!exists && count >= static_cast<size_t>(kMaxStoredStamps)) {
      result = kStampStoreFull;
    } else if (RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(record), sizeof *record) !=
               ERROR_SUCCESS) {
      result = kStampWriteFailed;
    }
  }
  RegCloseKey(key);
  return result;
}

// Compares field by field instead of the raw bytes, because leftovers behind the terminators may
// differ between records that hold the same stamp.
int IsStampRecordStored(HANDLE printer, const StampRecord* record, DeviceModel* model) {
  if (record == nullptr) return kStampBadArgument;
  WCHAR name[kStampNameChars];
  RecordName(record, name);
  HKEY key = nullptr;
  const int opened = OpenStampKey(&key, printer, model);
  if (opened != kStampOk) return opened;
  StampRecord stored;
  const int read = ReadStoredStamp(key, name, &stored);
  RegCloseKey(key);
  // A value of the wrong type or size is also reported as not stored, so kStampDiffers means that
  // a readable record was found.
  if (read != kStampOk) return kStampNotStored;
  const LOGFONTW& a = record->font;
  const LOGFONTW& b = stored.font;
  // The registry lookup ignores case but this comparison does not: a record named "Draft" finds
  // the value "DRAFT", and if the stored record spells its name that way too, the result is
  // kStampDiffers.
  const bool same = SameBoundedText(record->name, stored.name, kStampNameChars) &&
                    SameBoundedText(record->text, stored.text, kStampTextChars) &&
                    SameBoundedText(a.lfFaceName, b.lfFaceName, LF_FACESIZE) && record->color == stored.color &&
                    record->style == stored.style && record->frame == stored.frame && record->mode == stored.mode &&
                    record->position == stored.position && record->offset == stored.offset &&
                    a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
                    a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
                    a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
                    a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
                    a.lfPitchAndFamily == b.lfPitchAndFamily;
  return same ? kStampOk : kStampDiffers;
}

int IsOptionalSwitchOn() { return 0; }
