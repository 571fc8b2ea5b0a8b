// The settings a sheet changed: values by id read through the settings model
// from the DEVMODE (document sheets) or the printer settings block (device
// sheet) before and after the sheet, and the ids whose values differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/base/win_types.h"

namespace sheetctl {

struct SettingValue {
  int id;
  std::string value;  // a number, or a text in double quotes
};

// Every DEVMODE setting (ids of the 2628 bytes) of `devMode`.
std::vector<SettingValue> ReadDevModeSettings(const std::vector<uint8_t>& devMode);
// Every setting of the printer's stored settings block; empty when the
// printer's model or block cannot be read.
std::vector<SettingValue> ReadPrinterSettings(HANDLE printer, const std::vector<uint8_t>& devMode);
// "ID NAME = VALUE" ("ID = VALUE" for an unnamed id) for each id whose value
// differs, in id order; the DEVMODE's
// field mask and what the sheet notes for itself at OK (its fax temp file,
// where its blob went) are left out.
std::vector<std::string> ChangedSettings(const std::vector<SettingValue>& before,
                                         const std::vector<SettingValue>& after);

}  // namespace sheetctl
