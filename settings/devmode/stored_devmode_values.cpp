// Mending the values of a stored DEVMODE that the driver would refuse.
#include "settings/devmode/stored_devmode_values.h"

#include "settings/access/setting_access.h"
#include "settings/defaults/feature_groups.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/devmode/devmode_conversion.h"
#include "settings/access/devmode_layout.h"

namespace {

// Puts the stand-in's value of one setting in place, or the model's default
// where the stand-in holds none the model accepts.
bool TakeStandInValue(DeviceModel* model, void* devMode, const void* standIn, void* settings, SettingId id) {
  if (standIn != nullptr &&
      ValidateSettingValue(model, id, const_cast<void*>(standIn), settings, kFeatureOpCheckStored)) {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t value = 0;
    if (GetSettingValue(id, standIn, nullptr, &type, &size, &value) == kSettingOk &&
        SetSettingValue(id, devMode, nullptr, type, size, &value) == kSettingOk)
      return true;
  }
  return ResetSettingToDefault(model, devMode, id, nullptr) != 0;
}

}  // namespace

int MendStoredDevModeValues(DeviceModel* model, void* devMode, LPCWSTR deviceName, std::vector<SettingId>* refused) {
  return MendDevModeValuesFrom(model, devMode, nullptr, nullptr, deviceName, refused);
}

int MendDevModeValuesFrom(DeviceModel* model, void* devMode, const void* standIn, void* settings, LPCWSTR deviceName,
                          std::vector<SettingId>* refused) {
  if (model == nullptr || devMode == nullptr) return -1;
  std::vector<BYTE> defaults(kDriverDevModeSize, 0);
  if (!BuildModelDefaultDevMode(model, defaults.data(), deviceName)) return -1;
  int mended = 0;
  for (DWORD group = 0; group < kFeatureGroupCount; ++group) {
    const FeatureRow* rows = nullptr;
    WORD count = 0;
    SettingBlock block = 0;
    if (!GetFeatureGroup(group, &rows, &count, &block) || block != kSettingBlockDevMode || rows == nullptr) continue;
    for (WORD k = 0; k < count; ++k) {
      const SettingId id = rows[k].id;
      // Numbers alone: a text is what the user typed, not one of the model's
      // choices. And only where the model accepts its own default: a check
      // that needs more than the DEVMODE cannot tell damage.
      SettingValueType type = 0;
      UINT size = 0;
      uint64_t value = 0;
      if (GetSettingValue(id, devMode, nullptr, &type, &size, &value) != kSettingOk || type == kSettingTypeText ||
          type == kSettingTypeFontRecord ||
          !ValidateSettingValue(model, id, defaults.data(), settings, kFeatureOpCheckStored) ||
          ValidateSettingValue(model, id, devMode, settings, kFeatureOpCheckStored))
        continue;
      if (!TakeStandInValue(model, devMode, standIn, settings, id)) return -1;
      if (refused != nullptr) refused->push_back(id);
      ++mended;
    }
  }
  return mended;
}

std::string RefusedSettingsText(const std::vector<SettingId>& refused) {
  std::string text = refused.size() == 1 ? "setting " : "settings ";
  for (size_t k = 0; k < refused.size(); ++k) text += (k ? ", " : "") + std::to_string(refused[k]);
  return text;
}
