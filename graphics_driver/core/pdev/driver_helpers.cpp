// Global blocks, texts, setting writes and device model reads of the graphics
// driver (see driver_helpers.h).
#include "graphics_driver/core/pdev/driver_helpers.h"

#include <cstring>
#include <string>

#include "platform/win/machine/event_log.h"
#include "platform/win/base/win_memory.h"
#include "settings/access/setting_access.h"
#include "settings/model/model_format.h"
#include "settings/services/code_pages.h"
#include "settings/services/spooler_records.h"

namespace {

// Records read from files of a format level below this carry no flag byte
// and no size range.
constexpr DWORD kLevelWithRanges = 512;

// Null counts as no range. The list accessors below test this before they cast to RangeRecord,
// which both record types share.
bool IsRange(const ModelRecord* r) { return r && (r->type == kRecordRangeA || r->type == kRecordRangeB); }

}  // namespace

int DiscardGlobalBlock(void* block) {
  GlobalFree(block);
  return 1;
}

// With no old block this is a plain zeroed allocation. Growing from 16 to 24 bytes copies 16 and
// leaves the last 8 zero; shrinking drops the tail. Since null leaves the old block alive, a
// caller must test the result before overwriting its only pointer to it.
void* ReallocGlobalBlock(void* old, DWORD oldBytes, DWORD newBytes) {
  void* block = GlobalAlloc(GPTR, newBytes);
  if (!block) return nullptr;
  if (old) {
    std::memcpy(block, old, oldBytes < newBytes ? oldBytes : newBytes);
    GlobalFree(old);
  }
  return block;
}

void CopyWideBounded(WCHAR* dst, const WCHAR* src, size_t n) {
  if (!dst || n == 0) return;
  size_t i = 0;
  // The limit is tested before src[i] is read, so src needs no terminator within the first n - 1
  // characters. With n = 4, "ABCDE" becomes "ABC"; with n = 1, or a null src, only the terminator
  // is written.
  for (; src && i + 1 < n && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
}

int AddOemLine(const char* text, int length, WCHAR** lines, int* count) {
  if (!text || !lines || !count || length < 0) return 0;
  char line[128];
  // One of the 128 bytes is kept for the terminator, so a text of 200 bytes is cut to 127. The
  // source itself needs no terminator, because only `length` bounds the copy.
  int n = length < 127 ? length : 127;
  std::memcpy(line, text, size_t(n));
  line[n] = 0;
  WCHAR* wide = nullptr;
  int chars = 0;
  if (!OemToWideAlloc(line, &wide, &chars)) return 0;
  // Reached only after a successful conversion, so a failure changes neither the array nor the
  // count. The array's capacity is not known here: the caller must have room at index *count.
  lines[*count] = wide;
  ++*count;
  return 1;
}

// The handle is neither used nor freed; the answer is 1 for any value.
int ReleaseJobUserHandle(void*) { return 1; }

void BgrToInvertedGray(const BYTE* source, BYTE* target, int width, int rows) {
  if (!source || !target || width <= 0 || rows <= 0) return;
  // Widened before the multiplication, so that a large image does not overflow int.
  size_t pixels = size_t(width) * size_t(rows);
  for (size_t i = 0; i < pixels; ++i) {
    const BYTE* p = source + 3 * i;
    // The weights add up to 256, so the shift brings the sum back to 0-255 without a clamp. White
    // gives 255 and is stored as 0, black is stored as 255; pure blue gives 28 * 255 >> 8 = 27 and
    // is stored as 228.
    target[i] = BYTE(255 - ((28 * p[0] + 151 * p[1] + 77 * p[2]) >> 8));
  }
}

SettingAccessResult SetSettingValueVa(void* devmode, void* printerSettings, SettingId id, SettingValueType type,
                                      uint64_t value) {
  UINT size = 0;
  if (type >= 1 && type <= 3) size = 2;
  else if (type >= 4 && type <= 6) size = 4;
  else if (type == 8) size = 1;
  // The address is that of the whole 64-bit value, and the size says how much of it counts. This
  // relies on little-endian order: for 0x12345 with type 2, the two bytes covered are 45 23, the
  // low half.
  return SetSettingValue(id, devmode, printerSettings, type, size, &value);
}

DeviceModel* MakeDeviceModelHandle(const ModelFile* primary, const ModelFile* secondary) {
  // Both readers are checked before anything is allocated, so a refusal leaves no handle to
  // release.
  if (!primary || !secondary) return nullptr;
  DeviceModel* model = AllocDeviceModelHandle();
  if (!model) return nullptr;
  *model->primary = *primary;
  *model->secondary = *secondary;
  return model;
}

int IsFaxModel(ModelFile* primary, ModelFile*) {
  switch (ReadModelHeaderValue(primary, 23, 1, 0)) {
    case 0: return 1;
    case 1: return 2;
    default: return 0;
  }
}

ModelStatus ReadModelFileName(ModelFile* primary, int kind, WCHAR** name) {
  if (!name) return 1;
  *name = nullptr;
  // *name is already null here, so a refused kind cannot leave a stale pointer with the caller.
  if (kind < 0 || kind > 5) return 1;
  return ReadModelHeaderText(primary, WORD(17 + kind), 0, name);
}

WCHAR* GetDriverFolder(HANDLE printer) {
  auto* info = static_cast<DRIVER_INFO_2W*>(GetPrinterDriverInfo(printer, 2));
  if (!info) return nullptr;
  WCHAR* folder = nullptr;
  const WCHAR* path = info->pDriverPath;
  size_t n = 0;
  while (path && path[n]) ++n;
  // Ends just past the last backslash: for "C:\drv\a.dll" n is 12 and cut is 7, which keeps
  // "C:\drv\". A path without a backslash, or a null one, ends at 0 and yields null.
  size_t cut = n;
  while (cut > 0 && path[cut - 1] != u'\\') --cut;
  if (cut > 0) {
    // The extra character stays zero from GPTR and terminates the text.
    folder = static_cast<WCHAR*>(GlobalAlloc(GPTR, (cut + 1) * sizeof(WCHAR)));
    if (folder) std::memcpy(folder, path, cut * sizeof(WCHAR));
  }
  // Freed only now, because the path text lies inside this block.
  GlobalFree(info);
  return folder;
}

WCHAR* GetModelFilePath(HANDLE printer, int kind) {
  if (kind < 0 || kind > 5) return nullptr;
  WCHAR* folder = GetDriverFolder(printer);
  if (!folder) return nullptr;
  DeviceModel* model = OpenDeviceModel(printer);
  WCHAR* name = nullptr;
  // The status is not looked at; a name that is still null stands for the failure, and the
  // function then returns null after freeing the folder.
  if (model) ReadModelFileName(model->primary, kind, &name);
  if (model) CloseDeviceModel(model);
  WCHAR* path = nullptr;
  if (name) {
    size_t a = 0, b = 0;
    while (folder[a]) ++a;
    while (name[b]) ++b;
    path = static_cast<WCHAR*>(GlobalAlloc(GPTR, (a + b + 1) * sizeof(WCHAR)));
    if (path) {
      // The folder already ends in a backslash, so the name follows it directly; the zeroed block
      // supplies the terminator.
      std::memcpy(path, folder, a * sizeof(WCHAR));
      std::memcpy(path + a, name, b * sizeof(WCHAR));
    }
    GlobalFree(name);
  }
  GlobalFree(folder);
  return path;
}

// n counts from 1. A wrong record, a null argument or n = 0 answers 1, while an n past the end
// answers 2, so the two cases can be told apart. The entry points into the record's own list and
// is valid only as long as that is.
ModelStatus GetModelListEntry(const ModelRecord* record, WORD n, const KeyItem** entry) {
  if (!entry || !IsRange(record) || n == 0) return 1;
  const auto* r = static_cast<const RangeRecord*>(record);
  if (n > r->settingCount || !r->settingIds) return 2;
  *entry = &r->settingIds[n - 1];
  return 0;
}

// Numbered from 1 with the same status codes as GetModelListEntry, but it reads the record's
// second list and copies the key out.
ModelStatus GetModelListEntryCode(const ModelRecord* record, WORD n, WORD* code) {
  if (!code || !IsRange(record) || n == 0) return 1;
  const auto* r = static_cast<const RangeRecord*>(record);
  if (n > r->secondCount || !r->secondKeys) return 2;
  *code = r->secondKeys[n - 1].key;
  return 0;
}

ModelStatus GetListRecordWord(const ModelRecord* record, WORD* value) {
  // Stricter than the other list accessors: a record of type kRecordRangeB is refused here.
  if (!value || !record || record->type != kRecordRangeA) return 1;
  *value = static_cast<const RangeRecord*>(record)->word;
  return 0;
}

ModelStatus GetListRecordFlagByte(const ModelRecord* record, BYTE* value) {
  if (!value || !IsRange(record) || record->level < kLevelWithRanges) return 1;
  *value = static_cast<const RangeRecord*>(record)->byte;
  return 0;
}

// Zero is the answer for a null record or one of another type, so a stored code of zero cannot be
// told from these.
WORD GetPaperRecordCode(const ModelRecord* record) {
  if (!record || record->type != kRecordPaper) return 0;
  return static_cast<const PaperRecord*>(record)->paperCode;
}

ModelStatus GetPaperRecordSizeRange(const ModelRecord* record, BYTE* kind, PointItem* minimum, PointItem* maximum) {
  if (!record || record->type != kRecordPaper || record->level < kLevelWithRanges) return 1;
  const auto* p = static_cast<const PaperRecord*>(record);
  // Each output is optional; a caller passes null for what it does not need.
  if (kind) *kind = p->sizeKind;
  if (minimum) *minimum = p->pair4[0];
  if (maximum) *maximum = p->pair4[1];
  return 0;
}

DWORD GetFontRecordDataSize(const ModelRecord* record) {
  if (!record || record->type != kRecordDeviceFont) return 0;
  return static_cast<const DeviceFontModelRecord*>(record)->fontDataSize;
}

int RefuseSetting(SettingId id, int64_t value, const char* rule) {
  PkLogWarning("the driver cannot print setting " + std::to_string(id) + " = " + std::to_string(value) + ": " + rule);
  return -1;
}
