// Defaults and validation by setting id (see setting_defaults.h).
#include "settings/defaults/setting_defaults.h"

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/files/shared_file_bytes.h"
#include "platform/win/text/win_codepage.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/win_time.h"
#include "platform/win/win_version.h"
#include "settings/access/devmode_layout.h"
#include "settings/defaults/builtin_defaults.h"
#include "settings/model/model_check.h"
#include "settings/model/model_interface.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_values.h"

namespace {

constexpr WORD kDefaultStatusUnset = 1;

bool OwnsDefault(const FeatureRow* row) { return row->ops && (row->ops->flags & kFeatureOwnDefault); }

// A default held in a block of its own (a text or a record).
bool IsBlockValue(SettingValueType type) { return type == kSettingTypeText || type == kSettingTypeFontRecord; }

// Whether the model file is damaged in place, found once a build (-1 not yet).
bool ModelIsDamaged(DeviceModel* model, int* damaged) {
  if (*damaged < 0) *damaged = model != nullptr && !FindModelDamage(model->primary, model->secondary).empty() ? 1 : 0;
  return *damaged == 1;
}

// Builds one group into its block: 1 when every row was handled, 0 when the
// group stopped early.
int BuildGroup(DeviceModel* model, void* devMode, void* settings, const WCHAR* printerName, const FeatureRow* rows,
               WORD count, int* damaged) {
  for (WORD i = 0; i < count; ++i) {
    uint64_t value = 0;
    SettingValueType type = 0;
    INT size = 0;
    WORD status = kDefaultStatusUnset;
    // A setting no job runs without takes its built-in value where a model
    // file damaged in place lost its default or reads one the driver does
    // not accept (a zeroed record reads as 0); the damage is named where the
    // model is opened.
    const BuiltinDefault* needed = FindBuiltinDefault(rows[i].id);
    if (!GetFeatureDefault(model, settings, printerName, &rows[i], &value, &type, &size, &status)) {
      if (needed && ModelIsDamaged(model, damaged)) {
        if (!WriteBuiltinDefault(model, *needed, devMode, settings)) return 0;
        continue;
      }
      if (status == kModelNotFound) continue;  // the model has none: the setting stays zero
      // A record lost to a model file damaged in place: the setting stays
      // zero as well, so that what is whole still opens; the damage is named
      // where the model is opened. A whole model without a default fails.
      if (status == kModelFailed && ModelIsDamaged(model, damaged)) continue;
      return 0;
    }
    const bool standIn = needed && !IsAcceptedDefault(*needed, type, value) && ModelIsDamaged(model, damaged);
    int written = standIn ? 1 : WriteDefaultValue(rows[i].id, devMode, settings, size, type, &value);
    int released = FreeFeatureDefault(&rows[i], value, type);
    if (standIn && released) written = WriteBuiltinDefault(model, *needed, devMode, settings);
    // A record the damage left readable but of a type or size the setting
    // cannot hold is as lost as one that cannot be read.
    if (!written && released && needed && ModelIsDamaged(model, damaged))
      written = WriteBuiltinDefault(model, *needed, devMode, settings);
    else if (!written && released && ModelIsDamaged(model, damaged)) continue;
    if (!written || !released) return 0;
  }
  return 1;
}

int BuildDefaultsAfresh(DeviceModel* model, void* devMode, void* settings, const WCHAR* printerName) {
  if (devMode) std::memset(devMode, 0, kWorkingDevModeSize);
  if (settings) std::memset(settings, 0, kPrinterSettingsBlockSize);
  // Group number order: the printer settings, the public fields, the
  // private part and last the extension.
  bool built = false;
  bool complete = true;
  int damaged = -1;
  for (DWORD group = 0; group < kFeatureGroupCount; ++group) {
    const FeatureRow* rows = nullptr;
    WORD count = 0;
    SettingBlock block = 0;
    if (!GetFeatureGroup(group, &rows, &count, &block)) {
      complete = false;
      continue;
    }
    if ((block == kSettingBlockPrinter ? settings : devMode) == nullptr) continue;
    built = true;
    if (!BuildGroup(model, devMode, settings, printerName, rows, count, &damaged)) complete = false;
  }
  return built && complete ? 1 : 0;
}

// A string module of the model: its file's version, or that it is absent.
struct KeptModule {
  std::u16string path;
  bool present = false;
  std::string host;
  PkFileVersion version;
};

// Defaults are read from the device model row by row, which costs far more
// than the blocks they make, and the driver asks for them on nearly every
// call. The blocks built last for each choice of blocks are kept with what
// they were built from: the model's bytes, its string modules' file
// versions, the driver folder they are loaded from, the code page its texts
// are converted with, the system version the supported fields depend on,
// and the printer name.
struct KeptDefaults {
  bool valid = false;
  std::vector<BYTE> primary;
  std::vector<BYTE> secondary;
  std::u16string driverFolder;
  UINT codePage = 0;
  std::array<DWORD, 3> os{};
  std::u16string printerName;
  bool hasPrinterName = false;
  std::vector<KeptModule> modules;
  std::vector<BYTE> devMode;
  std::vector<BYTE> settings;
};

struct DefaultsCache {
  std::mutex lock;
  std::array<KeptDefaults, 3> kept;  // by blocks asked: DEVMODE, settings, both
};

DefaultsCache& Defaults() {
  static DefaultsCache cache;
  return cache;
}

constexpr DWORD kFolderChars = 520;
constexpr WORD kModuleNamesField = 36;

bool SameBytes(const std::vector<BYTE>& kept, const ModelFile* file) {
  const bool has = file != nullptr && file->data != nullptr;
  if (!has) return kept.empty();
  return kept.size() == file->size && (file->size == 0 || std::memcmp(kept.data(), file->data, file->size) == 0);
}

std::vector<BYTE> CopyBytes(const ModelFile* file) {
  if (file == nullptr || file->data == nullptr) return {};
  return {file->data, file->data + file->size};
}

bool DriverFolder(std::u16string* folder) {
  WCHAR buffer[kFolderChars] = {};
  if (!GetModelDriverFolder(buffer, kFolderChars)) return false;
  *folder = buffer;
  return true;
}

// The names of the model's string modules (stored as plain inverted texts),
// read through a copy of the primary's reader.
bool ModuleNames(const DeviceModel* model, std::vector<std::u16string>* names) {
  if (model->primary == nullptr || model->primary->data == nullptr) return false;
  ModelFile file = *model->primary;
  const ModelHeaderField* row = FindHeaderField(&file, kModuleNamesField);
  if (row == nullptr) return true;  // no modules named
  if (row->itemSize != kModelTextItem) return false;
  WORD count = row->count;
  if (row->storedCount && ReadModelU16(&file, &count)) return false;
  for (WORD k = 0; k < count; ++k) {
    WORD bytes = 0;
    if (ReadModelU16(&file, &bytes)) return false;
    std::vector<BYTE> stored(bytes);
    if (bytes && ReadModelBytes(&file, stored.data(), bytes)) return false;
    if (bytes == 0 || stored[bytes - 1] == 0) {
      names->emplace_back();
      continue;
    }
    WCHAR* text = nullptr;
    WORD textBytes = bytes;
    if (DecodeInvertedText(stored.data(), &text, &textBytes) || text == nullptr) return false;
    names->emplace_back(text);
    GlobalFree(text);
  }
  return true;
}

// The system's platform and version; zeros when it cannot be told.
std::array<DWORD, 3> SystemVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return {};
  return {info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}

bool ModulesUnchanged(const KeptDefaults& kept) {
  for (const KeptModule& module : kept.modules) {
    PkFileVersion now;
    if (module.present ? !PkHostFileVersion(module.host, &now) || !(now == module.version)
                       : PkFileVersionAt(module.path.c_str(), nullptr, &now))
      return false;
  }
  return true;
}

bool SameName(const KeptDefaults& kept, const WCHAR* printerName) {
  if (printerName == nullptr) return !kept.hasPrinterName;
  return kept.hasPrinterName && kept.printerName == printerName;
}

// Fills `kept` with what a build at `started` read; false when one of its
// inputs cannot be told again later (then nothing is kept).
bool NoteInputs(DeviceModel* model, const WCHAR* printerName, long long started, KeptDefaults* kept) {
  kept->primary = CopyBytes(model->primary);
  kept->secondary = CopyBytes(model->secondary);
  kept->codePage = GetACP();
  kept->os = SystemVersion();
  kept->hasPrinterName = printerName != nullptr;
  kept->printerName = printerName ? printerName : u"";
  kept->modules.clear();
  if (!DriverFolder(&kept->driverFolder)) return false;
  std::vector<std::u16string> names;
  if (!ModuleNames(model, &names)) return false;
  for (const std::u16string& name : names) {
    if (name.empty()) continue;
    KeptModule module;
    module.path = kept->driverFolder + name;
    module.present = PkFileVersionAt(module.path.c_str(), &module.host, &module.version);
    if (module.present && !PkFileVersionSettled(module.version, started)) return false;
    kept->modules.push_back(std::move(module));
  }
  return true;
}

}  // namespace

int BuildDefaultSettings(DeviceModel* model, void* devMode, void* settings, const WCHAR* printerName) {
  if (model == nullptr || model->primary == nullptr || (devMode == nullptr && settings == nullptr))
    return BuildDefaultsAfresh(model, devMode, settings, printerName);
  KeptDefaults& kept = Defaults().kept[(devMode ? 1u : 0u) + (settings ? 2u : 0u) - 1u];
  std::u16string folder;
  {
    std::lock_guard<std::mutex> guard(Defaults().lock);
    if (kept.valid && SameBytes(kept.primary, model->primary) && SameBytes(kept.secondary, model->secondary) &&
        kept.codePage == GetACP() && kept.os == SystemVersion() && SameName(kept, printerName) &&
        DriverFolder(&folder) && folder == kept.driverFolder && ModulesUnchanged(kept)) {
      if (devMode) std::memcpy(devMode, kept.devMode.data(), kWorkingDevModeSize);
      if (settings) std::memcpy(settings, kept.settings.data(), kPrinterSettingsBlockSize);
      return 1;
    }
  }
  const long long started = _time64(nullptr);
  const int built = BuildDefaultsAfresh(model, devMode, settings, printerName);
  if (built != 1) return built;
  KeptDefaults fresh;
  if (!NoteInputs(model, printerName, started, &fresh)) return built;
  if (devMode) fresh.devMode.assign(static_cast<BYTE*>(devMode), static_cast<BYTE*>(devMode) + kWorkingDevModeSize);
  if (settings)
    fresh.settings.assign(static_cast<BYTE*>(settings), static_cast<BYTE*>(settings) + kPrinterSettingsBlockSize);
  fresh.valid = true;
  std::lock_guard<std::mutex> guard(Defaults().lock);
  kept = std::move(fresh);
  return built;
}

int GetFeatureDefault(DeviceModel* model, const void* settings, const WCHAR* printerName, const FeatureRow* row,
                      uint64_t* value, SettingValueType* type, INT* size, WORD* status) {
  if (status) *status = kDefaultStatusUnset;
  if (row == nullptr || value == nullptr || type == nullptr || size == nullptr) return 0;
  *value = 0;
  *type = 0;
  *size = 0;
  if (!OwnsDefault(row)) {
    // The device model's default option.
    ULONG_PTR modelValue = 0;
    WORD modelType = 0;
    ModelInterfaceStatus modelStatus = kModelFailed;
    int result = GetModelDefaultValue(model, row->id, &modelValue, &modelType, &modelStatus);
    if (status) *status = modelStatus;
    if (result != 1) return result;
    *value = modelValue;
    *type = modelType;
    *size = modelType == kSettingTypeText ? GetValueByteSize(reinterpret_cast<const void*>(modelValue), modelType, -1)
                                          : GetValueByteSize(value, modelType, -1);
    return 1;
  }
  const StaticDefault* fixed = row->ops->staticDefault;
  if (fixed && (fixed->flags & 1)) {
    *type = fixed->valueType;
    *value = fixed->value;
    *size = fixed->length == -1 ? GetValueByteSize(value, fixed->valueType, -1) : fixed->length;
    if (status) *status = 0;
    return 1;
  }
  if (row->ops->handler == nullptr) return 0;
  FeatureDefaultArgs args = {settings, printerName, 0, 0, 0};
  int result = row->ops->handler(model, kFeatureOpDefault, row->id, &args);
  if (result) {
    *type = args.valueType;
    *value = args.value;
    *size = args.size;
    if (status) *status = 0;
  }
  return result;
}

int GetSettingDefault(DeviceModel* model, SettingId id, SettingValueType* type, INT* size, uint64_t* value) {
  const FeatureRow* row = FindFeatureRow(id);
  if (row == nullptr) return -1;
  WORD status = kDefaultStatusUnset;
  if (GetFeatureDefault(model, nullptr, nullptr, row, value, type, size, &status) == 1) return 1;
  return status == kModelNotFound ? 2 : -1;
}

int FreeSettingDefault(SettingId id, uint64_t value, SettingValueType type) {
  const FeatureRow* row = FindFeatureRow(id);
  return row ? FreeFeatureDefault(row, value, type) : 0;
}

int FreeFeatureDefault(const FeatureRow* row, uint64_t value, SettingValueType type) {
  if (row == nullptr) return 0;
  if (OwnsDefault(row)) {
    if (!IsBlockValue(type)) return 1;
    return value != 0 && GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(value))) == nullptr;
  }
  // The model takes a text back by its address, any other value by the
  // address of the value.
  ULONG_PTR handed = type == kSettingTypeText ? static_cast<ULONG_PTR>(value) : reinterpret_cast<ULONG_PTR>(&value);
  return FreeModelValue(handed, type) ? 1 : 0;
}

int ResetSettingToDefault(DeviceModel* model, void* devMode, SettingId id, void* settings) {
  SettingValueType type = 0;
  INT size = 0;
  uint64_t value = 0;
  int found = GetSettingDefault(model, id, &type, &size, &value);
  if (found == 2) return 1;
  if (found != 1) return 0;
  int written = WriteDefaultValue(id, devMode, settings, -1, type, &value);
  FreeSettingDefault(id, value, type);
  return written;
}

int ValidateSettingValue(DeviceModel* model, SettingId id, void* devMode, void* settings, int operation) {
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  if (GetSettingValue(id, devMode, settings, &type, &size, &value) != kSettingOk) return 0;
  const FeatureRow* row = FindFeatureRow(id);
  if (row == nullptr) return 0;
  const FeatureOps* ops = row->ops;
  if (ops == nullptr || (operation == kFeatureOpCheckStored && !(ops->flags & kFeatureChecksStored)) ||
      ops->handler == nullptr) {
    const void* known = &value;
    if (type == kSettingTypeText || type == kSettingTypeFontRecord)
      known = reinterpret_cast<const void*>(static_cast<uintptr_t>(value));
    return IsModelValueKnown(model, id, known) ? 1 : 0;
  }
  FeatureCheckArgs args = {&value, devMode, settings};
  return ops->handler(model, operation, id, &args) ? 1 : 0;
}

int CheckCoreSettings(void* devMode) {
  if (devMode == nullptr) return 0;
  for (SettingId id : {2, 3, 4, 5, 258})
    if (!ValidateSettingValue(nullptr, id, devMode, nullptr, kFeatureOpCheckStored)) return 0;
  return 1;
}

int CheckDevModeIdentity(DeviceModel* model, void* devMode, void* settings) {
  if (devMode == nullptr) return 0;
  for (SettingId id : {2, 3, 4, 5, 258, 259})
    if (!ValidateSettingValue(model, id, devMode, settings, kFeatureOpCheckStored)) return 0;
  return 1;
}
