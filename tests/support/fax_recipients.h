// The interface library's fax temp file of a set-up machine root's default
// printer: its default settings and a fax block of recipients.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/machine/machine_root.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/device_model.h"
#include "settings/store/printer_settings_data.h"
#include "settings/store/settings_blob.h"

namespace pk::test {

// Writes C:\faxdata\KZF1A.tmp of the current machine root: the default
// printer's default extension and `count` recipients, each addressed to
// "Kato". Returns what failed, or an empty text.
inline std::string WriteFaxRecipients(int count) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &printer, nullptr)) return "the default printer does not open";
  DeviceModel* model = OpenDeviceModel(printer);
  auto devmode = std::make_unique<WorkingDevMode>();
  std::vector<BYTE> settings(kPrinterSettingsBlockSize, 0);
  if (model) {
    BuildDefaultSettings(model, devmode.get(), settings.data(), PK_DEFAULT_PRINTER_NAME);
    CloseDeviceModel(model);
  }
  ClosePrinter(printer);
  if (!model) return "the default printer's model does not open";
  std::vector<BYTE> fax(1442 + 742 * size_t(count), 0);
  std::memcpy(fax.data(), u"ORVA001", 16);
  fax[16] = BYTE(count);
  for (int i = 0; i < count; ++i) std::memcpy(&fax[1442 + 742 * size_t(i) + 262], u"Kato", 10);
  const std::string folder = std::string(PkMachineRoot()) + "/c/faxdata";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/KZF1A.tmp").flush();
  if (WriteSettingsBlob(nullptr, u"C:\\faxdata\\KZF1A.tmp", 3, fax.data(), DWORD(fax.size()), &devmode->extension) != 1)
    return "the fax temp file cannot be written";
  return std::string();
}

}  // namespace pk::test
