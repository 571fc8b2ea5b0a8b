// The numbers a setting's own choice list offers: the values of a list's
// items, or the lowest and highest value of a range. This judges one value
// alone, as a person picking from the list could; whether it goes with the
// other settings is the conflict engine's and the driver's concern.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/base/win_types.h"
#include "settings/access/setting_ids.h"
#include "settings/model/device_model.h"

struct OfferedNumbers {
  bool range = false;                 // values holds the minimum and the maximum
  std::vector<int64_t> values;        // the items' values, or minimum and maximum
  std::vector<std::u16string> texts;  // the items' texts (first line), beside the values of a list
  std::u16string title;               // the list's title; empty when it has none
};

// 1 with what the list offers; 0 when the setting has no choice list, or a
// list of texts, or the list cannot be built: nothing to judge a value by.
int GetOfferedNumbers(HANDLE printer, DeviceModel* model, SettingId id, void* devMode, void* settings,
                      OfferedNumbers* out);
// True when the value is an item of the list, or within the range.
bool IsNumberOffered(const OfferedNumbers& offered, int64_t value);
