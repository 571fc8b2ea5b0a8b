// dmICMMethod follows setting ColourIcmMode (see icm_method_sync.h).
#include "settings/defaults/icm_method_sync.h"

#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/access/setting_value_io.h"
#include "settings/access/setting_values.h"

// Reads the colour ICM mode from the blocks and writes the matching 4-byte method: mode 3 gives 2,
// any other gives 1. When the mode cannot be read, it returns 0 and writes nothing.
int SyncIcmMethod(void* devMode, void* settings) {
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  if (GetSettingValue(setting_id::kColourIcmMode, devMode, settings, &type, &size, &value) != kSettingOk) return 0;
  uint64_t method = ReadValueAsUInt32(type, &value) == 3 ? 2 : 1;
  return WriteDefaultValue(setting_id::kDmICMMethod, devMode, settings, 4, kSettingTypeUInt32, &method);
}
