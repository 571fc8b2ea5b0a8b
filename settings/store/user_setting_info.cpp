// The "UserSettingInfo" record: the user's texts of the printer settings block
// and the versions of the block they came from.
#include "settings/store/user_setting_info.h"

#include <cstring>

#include "platform/win/base/win_memory.h"
#include "platform/win/machine/win_registry.h"
#include "platform/win/module/win_resource.h"
#include "platform/win/text/win_text.h"
#include "settings/access/setting_names.h"
#include "settings/model/device_model.h"
#include "settings/model/model_records.h"
#include "settings/services/module_state.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_value_io.h"
#include "settings/services/store_warnings.h"
#include "settings/store/user_store.h"

namespace {

// Moves the user's fields between a printer settings block and a fixed 484-byte record kept as one
// per-user registry value. Building copies block to record and applying copies record to block;
// one table of text slots drives both, so they handle the same texts. Reading takes a stored
// record only at its exact size and otherwise falls back to the defaults. No state is kept between
// calls, and a result of 0 means failure throughout.
struct TextSlot {
  SettingId id;
  size_t offset;
  // Size in bytes, not characters: ownerCode holds 13 WCHARs, so 26.
  UINT bytes;
};
// A text added here is built and applied without further code, but InitUserSettingInfo names its
// fields itself and needs its own line for it.
constexpr TextSlot kTextSlots[] = {
    {setting_id::kOwnerName2, offsetof(UserSettingInfo, ownerName2), sizeof(UserSettingInfo::ownerName2)},
    {setting_id::kOwnerCode, offsetof(UserSettingInfo, ownerCode), sizeof(UserSettingInfo::ownerCode)},
    {setting_id::kUserCode, offsetof(UserSettingInfo, outputFolderText), sizeof(UserSettingInfo::outputFolderText)},
    {setting_id::kUserCodePassword, offsetof(UserSettingInfo, userCodePassword),
     sizeof(UserSettingInfo::userCodePassword)},
};

// Copies a text of the settings block into a slot, cut to the slot.
bool ReadText(SettingId id, const void* settings, WCHAR* slot, UINT bytes) {
  const WCHAR* text = nullptr;
  // A text setting arrives as a pointer held in the 64-bit value, so a pointer must fit in it.
  static_assert(sizeof text <= sizeof(uint64_t));
  uint64_t value = 0;
  if (!ReadSettingInto(id, nullptr, settings, &value)) return false;
  std::memcpy(&text, &value, sizeof text);
  if (text == nullptr) return false;
  // The count includes the terminator: a 26-byte slot gives 13, so at most 12 characters are kept
  // and the slot always ends in a NUL.
  lstrcpynW(slot, text, static_cast<int>(bytes / sizeof(WCHAR)));
  return true;
}

bool HasTerminator(const WCHAR* slot, UINT bytes) {
  // The scan stops at the slot's end, so an unterminated text is never followed into the next
  // field. An empty text passes at once.
  for (UINT i = 0; i < bytes / sizeof(WCHAR); ++i)
    if (slot[i] == 0) return true;
  return false;
}

// The model name of the printer's primary file, as a new text.
WCHAR* CopyModelName(HANDLE printer) {
  DeviceModel* model = OpenDeviceModel(printer);
  if (model == nullptr) return nullptr;
  WCHAR* name = nullptr;
  ModelRecord* record = nullptr;
  if (ReadFileInfoRecord(model->primary, &record) == 0) {
    const WCHAR* modelName = static_cast<FileInfoRecord*>(record)->modelName;
    if (modelName != nullptr) {
      // One more character for the NUL: a name of 5 characters takes 12 bytes.
      const size_t bytes = (static_cast<size_t>(lstrlenW(modelName)) + 1) * sizeof(WCHAR);
      name = static_cast<WCHAR*>(GlobalAlloc(GPTR, bytes));
      if (name != nullptr) std::memcpy(name, modelName, bytes);
    }
  }
  // The copy made above outlives the record and the model; the caller frees it with GlobalFree.
  ReleaseModelRecord(record);
  CloseDeviceModel(model);
  return name;
}

}  // namespace

// Any missing setting, null text or unreadable model name gives 0 and leaves the record partly
// filled, so it is usable only after a 1.
int BuildUserSettingInfo(HANDLE printer, const void* settings, UserSettingInfo* record) {
  if (record == nullptr) return 0;
  // Keeps the reserved bytes zero, since the whole structure is what gets saved.
  std::memset(record, 0, sizeof *record);
  record->format = 1;
  if (!ReadSettingWord(setting_id::kPrinterDriverVersion, nullptr, settings, &record->driverVersion) ||
      !ReadSettingWord(setting_id::kPrinterFormatVersion, nullptr, settings, &record->formatVersion) ||
      !ReadSettingWord(setting_id::kSettingsBlockKey, nullptr, settings, &record->identityKey))
    return 0;
  auto* bytes = reinterpret_cast<BYTE*>(record);
  for (const TextSlot& slot : kTextSlots)
    if (!ReadText(slot.id, settings, reinterpret_cast<WCHAR*>(bytes + slot.offset), slot.bytes)) return 0;
  if (!ReadSettingWord(setting_id::kSaveToFileOn, nullptr, settings, &record->saveToFileOn)) return 0;
  WCHAR* name = CopyModelName(printer);
  if (name == nullptr) return 0;
  lstrcpynW(record->modelName, name, static_cast<int>(std::size(record->modelName)));
  GlobalFree(name);
  return 1;
}

int ApplyUserSettingInfo(void* settings, const UserSettingInfo* record) {
  if (settings == nullptr || record == nullptr) return 0;
  const auto* bytes = reinterpret_cast<const BYTE*>(record);
  // A stored record is untrusted: every slot must end inside itself before
  // anything is written.
  for (const TextSlot& slot : kTextSlots)
    if (!HasTerminator(reinterpret_cast<const WCHAR*>(bytes + slot.offset), slot.bytes)) return 0;
  // The first failed write ends the loop; texts written before it stay in the block.
  for (const TextSlot& slot : kTextSlots) {
    const BYTE* text = bytes + slot.offset;
    // The value passed is the address of the text pointer, not the text itself.
    if (SetSettingValue(slot.id, nullptr, settings, kSettingTypeText, slot.bytes, &text) != kSettingOk) return 0;
  }
  const WORD value = record->saveToFileOn;
  return SetSettingValue(setting_id::kSaveToFileOn, nullptr, settings, kSettingTypeUInt16, sizeof value, &value) ==
         kSettingOk;
}

int InitUserSettingInfo(UserSettingInfo* record) {
  if (record == nullptr) return 0;
  // Cleared first so that the name is an empty text when the module or its string cannot be
  // loaded.
  std::memset(record->ownerName2, 0, sizeof record->ownerName2);
  if (HMODULE module = GetResourceModule())
    LoadStringW(module, kDefaultUserNameString, record->ownerName2, static_cast<int>(std::size(record->ownerName2)));
  // Only the first character is cleared; older characters may remain behind the NUL.
  record->ownerCode[0] = 0;
  record->outputFolderText[0] = 0;
  record->userCodePassword[0] = 0;
  record->saveToFileOn = 0;
  return 1;
}

int ReadUserSettingInfo(HANDLE printer, UserSettingInfo* record) {
  return ReadUserSettingInfoNoting(printer, record, nullptr);
}

int ReadUserSettingInfoNoting(HANDLE printer, UserSettingInfo* record, bool* damaged) {
  if (damaged != nullptr) *damaged = false;
  if (record == nullptr) return 0;
  // The stored value is read into a zeroed record and taken only at the
  // record's full size; anything else counts as not stored.
  UserSettingInfo stored{};
  DWORD read = 0;
  // A value larger than the record comes back as absent, just like a missing one, which is why
  // HasUserSettingInfo is asked further down.
  const int result = ReadUserValueSized(printer, &stored, sizeof stored, nullptr, PK_USER_SETTING_INFO_VALUE, &read);
  if (result == kUserValueNoModel) return 0;
  // A shorter value reads successfully but fails here: 200 bytes is not 484. The caller's record
  // is untouched until this point.
  if (result == kUserValueRead && read == sizeof stored) {
    *record = stored;
    return 1;
  }
  // Stored, but cut, emptied or too long: the defaults stand in, named.
  if (result == kUserValueRead || HasUserSettingInfo(printer)) {
    if (damaged != nullptr) *damaged = true;
    WarnDamagedStoreOf(printer, kUserSettingInfoStore,
                       damaged != nullptr ? "the printer settings block's own user fields stand in"
                                          : "the default user fields stand in");
  }
  // Defaults also return 1, so only *damaged tells a damaged record apart. Fields the defaults do
  // not set, such as modelName, keep what the caller had in them.
  return InitUserSettingInfo(record);
}

int SaveUserSettingInfo(HANDLE printer, const UserSettingInfo* record) {
  if (record == nullptr) return 0;
  // The null subkey puts the value directly in the printer's own key, which WriteUserValue creates
  // when it is missing.
  return WriteUserValue(printer, record, sizeof *record, REG_BINARY, nullptr, PK_USER_SETTING_INFO_VALUE);
}
