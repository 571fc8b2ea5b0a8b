// Chunked values by index, the font substitution text and the loading and
// saving of the printer settings block.
#include "settings/store/printer_settings_data.h"

#include <cstring>

#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "platform/win/text/win_text.h"
#include "settings/access/setting_names.h"
#include "settings/devmode/devmode_buffer.h"
#include "settings/devmode/devmode_conversion.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/model_records.h"
#include "settings/store/printer_data_chunks.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_table.h"
#include "settings/defaults/feature_groups.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/setting_value_io.h"
#include "settings/services/settings_build.h"
#include "settings/services/store_warnings.h"
#include "settings/store/user_setting_info.h"
#include "settings/store/user_store.h"

namespace {

constexpr const WCHAR* kChunkedValueStems[] = {u"FontSubTable", u"SysTTFontList", u"PrinterData"};

// The text starts at this many bytes and grows in steps of the next.
constexpr size_t kFontTextStartBytes = 1279;
constexpr size_t kFontTextGrowBytes = 1280;

// The settings block's check value: most of the block has no stored-value
// check of its own, so a chunk overwritten with other bytes is told by it. A
// block stored before the value existed has none and is taken as it is.
constexpr const WCHAR* kPrinterDataCheckValue = u"PrinterDataCheck";

DWORD BlockCheck(const void* data, DWORD size) {
  DWORD hash = 2166136261u;  // FNV-1a
  const BYTE* bytes = static_cast<const BYTE*>(data);
  for (DWORD i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

bool HasPrinterDataValue(HANDLE printer, const WCHAR* name) {
  DWORD type = 0;
  DWORD needed = 0;
  const DWORD rc = GetPrinterDataW(printer, name, &type, nullptr, 0, &needed);
  return rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA;
}

// False when the block's stored check value is there and does not match.
bool BlockMatchesItsCheck(HANDLE printer, const void* data, DWORD size) {
  BYTE stored[4] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printer, kPrinterDataCheckValue, &type, stored, sizeof stored, &needed) != ERROR_SUCCESS ||
      type != REG_DWORD || needed != sizeof stored)
    return true;
  const DWORD check = BlockCheck(data, size);
  return std::memcmp(stored, &check, sizeof stored) == 0;
}

const WCHAR* StemOf(int index) {
  return index >= 0 && index < static_cast<int>(std::size(kChunkedValueStems)) ? kChunkedValueStems[index] : nullptr;
}

// Code units of a pair list up to and including its final zero, scanning no
// further than `units` (0 when it does not end inside them or holds no pair).
size_t PairListUnits(const WCHAR* text, size_t units) {
  size_t at = 0;
  size_t pairs = 0;
  while (at < units && text[at] != 0) {
    for (int part = 0; part < 2; ++part) {
      while (at < units && text[at] != 0) ++at;
      if (at == units) return 0;
      ++at;  // the text's terminator
    }
    ++pairs;
  }
  return at < units && pairs != 0 ? at + 1 : 0;
}

// Appends a pair to the growing text; false when memory runs out.
bool AppendPair(BYTE** text, size_t* capacity, size_t* used, const WCHAR* alias, const WCHAR* face) {
  const size_t aliasBytes = (static_cast<size_t>(lstrlenW(alias)) + 1) * sizeof(WCHAR);
  const size_t faceBytes = (static_cast<size_t>(lstrlenW(face)) + 1) * sizeof(WCHAR);
  // Grow until the pair and the final zero fit, however long the pair is.
  size_t needed = *capacity;
  while (*used + aliasBytes + faceBytes + sizeof(WCHAR) > needed) needed += kFontTextGrowBytes;
  if (needed != *capacity) {
    auto* grown = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
    if (grown == nullptr) return false;
    std::memcpy(grown, *text, *used);
    GlobalFree(*text);
    *text = grown;
    *capacity = needed;
  }
  std::memcpy(*text + *used, alias, aliasBytes);
  std::memcpy(*text + *used + aliasBytes, face, faceBytes);
  *used += aliasBytes + faceBytes;
  return true;
}

// Applies the user's fields to a stored block. Blocks of the older generation
// carry the user's fields themselves: a stored record is applied when there
// is one, else the block's own fields become the record (neither stops the
// load). Newer blocks take the stored record or the defaults.
bool ApplyUserFields(HANDLE printer, WORD formatVersion, void* block) {
  UserSettingInfo record{};
  if (formatVersion < kOldGenerationFormatLimit) {
    if (HasUserSettingInfo(printer)) {
      if (ReadUserSettingInfo(printer, &record)) ApplyUserSettingInfo(block, &record);
    } else if (BuildUserSettingInfo(printer, block, &record)) {
      SaveUserSettingInfo(printer, &record);
    }
    return true;
  }
  bool damaged = false;
  if (!ReadUserSettingInfoNoting(printer, &record, &damaged)) return false;
  // A damaged record, or one with a text that does not end: the block keeps
  // the fields it was stored with.
  if (!damaged && !ApplyUserSettingInfo(block, &record))
    WarnDamagedStoreOf(printer, kUserSettingInfoStore, "the printer settings block's own user fields stand in");
  return true;
}

// The first setting of the printer settings block whose stored value the
// model does not accept, or 0 when each one passes. The settings checked are
// those with a check of their stored value of their own (a value out of the
// range the driver can work with); a setting the model's own default does
// not pass has no check.

SettingId FirstRejectedPrinterSetting(DeviceModel* model, void* block) {
  const DevModeBufferPtr heldDevMode(AllocDevModeBuffer(0));
  const pk::GlobalPtr<void> heldDefaults(GlobalAlloc(GPTR, kPrinterSettingsBlockSize));
  void* devMode = heldDevMode.get();
  void* defaults = heldDefaults.get();
  SettingId rejected = 0;
  if (devMode != nullptr && defaults != nullptr &&
      BuildDefaultSettings(model, devMode, defaults, PK_DEFAULT_SETTINGS_PRINTER_NAME) == 1) {
    for (const SettingIdRange* range = kSettingIdRanges; range->descriptors != nullptr && rejected == 0; ++range) {
      if (range->block != kSettingBlockPrinter) continue;
      for (const SettingDescriptor* d = range->descriptors; d->id != 0 && rejected == 0; ++d) {
        const FeatureRow* row = FindFeatureRow(d->id);
        if (row == nullptr || row->ops == nullptr || row->ops->handler == nullptr ||
            !(row->ops->flags & kFeatureChecksStored) ||
            !ValidateSettingValue(model, d->id, devMode, defaults, kFeatureOpCheckStored))
          continue;
        if (!ValidateSettingValue(model, d->id, devMode, block, kFeatureOpCheckStored)) rejected = d->id;
      }
    }
  }
  // The colour counting word: its tracking (bits 12-15) and white (bits 8-11)
  // fields are 0 or 1, and a job refuses any other.
  WORD colour = 0;
  if (rejected == 0 && ReadSettingWord(setting_id::kColourTrackingWord, nullptr, block, &colour) &&
      (((colour >> 12) & 0xF) > 1 || ((colour >> 8) & 0xF) > 1))
    rejected = setting_id::kColourTrackingWord;
  return rejected;
}

// The stored block with the user's fields, taken or converted: 1; 0 when
// none is stored or the user has no record of the fields; -1 when the stored
// block is damaged: cut short, of a size or identity that converts to
// nothing, or with a value the model does not accept.
int LoadStoredSettings(HANDLE printer, void* work, void* destination, DeviceModel* model) {
  DWORD stored = 0;
  const WCHAR* stem = kChunkedValueStems[kPrinterDataValue];
  if (!ReadPrinterDataChunkSize(printer, stem, &stored)) {
    // No size value and no chunk: none stored. A damaged size value beside
    // chunks is no reason to drop the block: read at the block's own size, it
    // is taken when its check value vouches for it.
    if (!HasPrinterDataValue(printer, u"PrinterData1") && !HasPrinterDataValue(printer, u"PrinterDataSize")) return 0;
    if (!HasPrinterDataValue(printer, kPrinterDataCheckValue) ||
        !ReadPrinterDataChunks(printer, stem, work, kPrinterSettingsBlockSize) ||
        !BlockMatchesItsCheck(printer, work, kPrinterSettingsBlockSize))
      return -1;
    WarnDamagedStoreOf(printer, "the size of the printer settings block (printer data \"PrinterDataSize\")",
                       "the block is read at its own size and vouched for by its check value (spoolctl "
                       "upgrade-driver repairs it)");
  } else {
    DWORD size = kPrinterSettingsBlockSize;
    void* holder = work;
    // Only a whole block is taken: a shorter one would be completed with zeros.
    if (!ReadChunkedValue(printer, &size, kPrinterDataValue, &holder, true) || size != kPrinterSettingsBlockSize ||
        !BlockMatchesItsCheck(printer, work, size))
      return -1;
  }
  WORD formatVersion = 0;
  WORD driverVersion = 0;
  if (!ReadSettingWord(setting_id::kPrinterFormatVersion, nullptr, work, &formatVersion) ||
      !ReadSettingWord(setting_id::kPrinterDriverVersion, nullptr, work, &driverVersion))
    return -1;
  if (driverVersion == kDriverVersion && FirstRejectedPrinterSetting(model, work) != 0) return -1;
  if (!ApplyUserFields(printer, formatVersion, work) ||
      !ReadSettingWord(setting_id::kPrinterDriverVersion, nullptr, work, &driverVersion))
    return 0;
  if (driverVersion == kDriverVersion) {
    std::memcpy(destination, work, kPrinterSettingsBlockSize);
    return 1;
  }
  const int converted = ConvertIncomingSettingsBlock(work, destination, model);
  return converted == kConversionFailed || converted == kReplacedByDefaults ? -1 : 1;
}

}  // namespace

int WriteChunkedValue(HANDLE printer, const void* data, DWORD size, int index) {
  const WCHAR* stem = StemOf(index);
  if (stem == nullptr || printer == nullptr) return 0;
  if (!WritePrinterDataChunks(printer, stem, data, size)) return 0;
  if (index != kPrinterDataValue) return 1;
  const DWORD check = BlockCheck(data, size);
  return SetPrinterDataW(printer, kPrinterDataCheckValue, REG_DWORD, reinterpret_cast<const BYTE*>(&check),
                         sizeof check) == ERROR_SUCCESS
             ? 1
             : 0;
}

int ReadChunkedValue(HANDLE printer, DWORD* size, int index, void** holder, bool useHolderBuffer) {
  const WCHAR* stem = StemOf(index);
  if (stem == nullptr || printer == nullptr || size == nullptr || holder == nullptr) return 0;
  if (!useHolderBuffer) return ReadPrinterDataChunksToNewBlock(printer, stem, holder, size);
  DWORD stored = 0;
  if (*holder == nullptr || !ReadPrinterDataChunkSize(printer, stem, &stored) || stored > *size ||
      !ReadPrinterDataChunks(printer, stem, *holder, stored))
    return 0;
  *size = stored;
  return 1;
}

WCHAR* ReadFontSubTable(HANDLE printer) {
  DWORD size = 0;
  void* stored = nullptr;
  if (ReadChunkedValue(printer, &size, kFontSubTableValue, &stored, false)) {
    // Stored data is handed on only as a whole pair list.
    if (size % sizeof(WCHAR) == 0 &&
        PairListUnits(static_cast<WCHAR*>(stored), size / sizeof(WCHAR)) == size / sizeof(WCHAR))
      return static_cast<WCHAR*>(stored);
    GlobalFree(stored);
  }
  if (!kSettingsGraphicsDriverBuild) return nullptr;
  DeviceModel* model = OpenDeviceModel(printer);
  if (model == nullptr) return nullptr;
  WCHAR* text = BuildFontSubstitutionText(model);
  CloseDeviceModel(model);
  return text;
}

int WriteFontSubTable(HANDLE printer, void*, const WCHAR* text) {
  if (text == nullptr) return 0;
  // The text's length up to its empty alias, the final zero included.
  size_t units = 0;
  while (text[units] != 0) {
    units += static_cast<size_t>(lstrlenW(text + units)) + 1;
    units += static_cast<size_t>(lstrlenW(text + units)) + 1;
  }
  return WriteChunkedValue(printer, text, static_cast<DWORD>((units + 1) * sizeof(WCHAR)), kFontSubTableValue);
}

WCHAR* BuildFontSubstitutionText(DeviceModel* model) {
  if (model == nullptr || model->primary == nullptr) return nullptr;
  size_t capacity = kFontTextStartBytes;
  size_t used = 0;
  auto* text = static_cast<BYTE*>(GlobalAlloc(GPTR, capacity));
  if (text == nullptr) return nullptr;
  bool ok = true;
  const WORD count = CountModelRecords(model->primary, kRecordDeviceFont);
  for (WORD position = 1; ok && position <= count; ++position) {
    ModelRecord* record = nullptr;
    if (LoadModelRecordByIndex(false, model->primary, model->secondary, kRecordDeviceFont, position, &record) != 0) {
      ok = false;
      break;
    }
    const auto* font = static_cast<const DeviceFontModelRecord*>(record);
    const WCHAR* face = font->face != nullptr ? font->face : u"";
    for (WORD a = 0; ok && a < font->aliasCount; ++a) {
      // An empty alias would end the list early; it names nothing anyway.
      if (font->aliases[a] == nullptr || font->aliases[a][0] == 0) continue;
      ok = AppendPair(&text, &capacity, &used, font->aliases[a], face);
    }
    ReleaseModelRecord(record);
  }
  if (!ok) {
    GlobalFree(text);
    return nullptr;
  }
  // The block is zeroed: the final zero is already there.
  return reinterpret_cast<WCHAR*>(text);
}

int EnsureFontSubTable(HANDLE printer, void* reserved, DeviceModel* model) {
  if (printer == nullptr || model == nullptr) return 0;
  DWORD size = 0;
  if (ReadPrinterDataChunkSize(printer, kChunkedValueStems[kFontSubTableValue], &size)) return 1;
  const pk::GlobalPtr<WCHAR> text(BuildFontSubstitutionText(model));
  if (text == nullptr) return 0;
  return WriteFontSubTable(printer, reserved, text.get());
}

int StoredSettingsAreCurrent(HANDLE printer, DeviceModel* model) {
  if (printer == nullptr || model == nullptr) return 0;
  const pk::GlobalPtr<void> work(GlobalAlloc(GPTR, kPrinterSettingsBlockSize));
  if (work == nullptr) return 0;
  DWORD size = kPrinterSettingsBlockSize;
  void* holder = work.get();
  WORD driverVersion = 0;
  return ReadPrinterDataChunkSize(printer, kChunkedValueStems[kPrinterDataValue], &size) &&
         ReadChunkedValue(printer, &size, kPrinterDataValue, &holder, true) && size == kPrinterSettingsBlockSize &&
         BlockMatchesItsCheck(printer, work.get(), size) &&
         ReadSettingWord(setting_id::kPrinterDriverVersion, nullptr, work.get(), &driverVersion) &&
         driverVersion == kDriverVersion && FirstRejectedPrinterSetting(model, work.get()) == 0;
}

int SavePrinterSettings(HANDLE printer, const void* settings, BOOL enabled) {
  if (printer == nullptr || settings == nullptr || !enabled) return 0;
  return WriteChunkedValue(printer, settings, kPrinterSettingsBlockSize, kPrinterDataValue);
}

int LoadPrinterSettings(HANDLE printer, void* destination, DeviceModel* model) {
  return LoadPrinterSettingsNoting(printer, destination, model, nullptr);
}

int LoadPrinterSettingsNoting(HANDLE printer, void* destination, DeviceModel* model, bool* damaged) {
  if (damaged != nullptr) *damaged = false;
  if (printer == nullptr || destination == nullptr || model == nullptr) return 0;
  const pk::GlobalPtr<void> work(GlobalAlloc(GPTR, kPrinterSettingsBlockSize));
  if (work == nullptr) return 0;
  const int result = LoadStoredSettings(printer, work.get(), destination, model);
  if (result == 1) return 1;
  // A damaged block is said once; the defaults stand in.
  if (result < 0 && damaged != nullptr) *damaged = true;
  if (result < 0)
    WarnDamagedStoreOf(printer, "the printer settings block (printer data \"PrinterData\")",
                       "the model's defaults stand in (spoolctl upgrade-driver repairs it)");
  // Defaults, whatever went wrong with the stored block.
  const DevModeBufferPtr devMode(AllocDevModeBuffer(0));
  if (devMode == nullptr) return 0;
  return BuildDefaultSettings(model, devMode.get(), destination, PK_DEFAULT_SETTINGS_PRINTER_NAME) == 1;
}
