// The values of a stored DEVMODE of this driver's own that the driver would
// refuse: a DEVMODE of the right sizes and identity may still be cut short,
// zero-tailed or hold a flipped byte, and one refused value (a default device
// font of 0, say) stops every job. The stores take such a DEVMODE as damaged
// and name the values; what stands in for a damaged store stands in for it.
#pragma once

#include <string>
#include <vector>

#include "platform/win/base/win_types.h"
#include "settings/access/setting_ids.h"
#include "settings/model/device_model.h"

// Checks every number of the DEVMODE the model can judge as a stored value and puts
// the model's default in place of each refused one (a setting whose own
// default the model does not accept is not judged). The number of values
// mended, their ids in `refused` (may be null); -1 when the defaults cannot be
// built or a default cannot be written.
int MendStoredDevModeValues(DeviceModel* model, void* devMode, LPCWSTR deviceName, std::vector<SettingId>* refused);
// The same check with the values of `standIn` (a DEVMODE of the driver's own
// size, the printer's say) standing in for the refused ones; the model's
// default where the stand-in's value is refused too or `standIn` is null.
// Values are judged beside the printer settings block `settings` when one is
// given.
int MendDevModeValuesFrom(DeviceModel* model, void* devMode, const void* standIn, void* settings, LPCWSTR deviceName,
                          std::vector<SettingId>* refused);
// "settings 384, 91" for the warning that names them.
std::string RefusedSettingsText(const std::vector<SettingId>& refused);
