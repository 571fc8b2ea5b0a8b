// Writing a value by setting id in its own size (see setting_value_io.h).
#include "settings/access/setting_value_io.h"

#include "settings/access/setting_values.h"

int WriteDefaultValue(SettingId id, void* devMode, void* settings, INT size, SettingValueType type,
                      const uint64_t* value) {
  if (value == nullptr) return 0;
  if (size == -1) {
    const void* of = value;
    if (type == kSettingTypeText) of = reinterpret_cast<const void*>(static_cast<uintptr_t>(*value));
    size = GetValueByteSize(of, type, -1);
  }
  if (size < 0) return 0;
  return SetSettingValue(id, devMode, settings, type, static_cast<UINT>(size), value) == kSettingOk ? 1 : 0;
}
