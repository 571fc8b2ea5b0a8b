// Reading the spooler's default DEVMODE of a printer.
#include "settings/devmode/printer_default_devmode.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "settings/access/setting_names.h"
#include "settings/devmode/devmode_conversion.h"
#include "settings/access/devmode_layout.h"
#include "settings/devmode/stored_devmode_values.h"
#include "settings/access/setting_value_io.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/services/spooler_records.h"
#include "settings/services/store_warnings.h"

namespace {

// Takes a stored DEVMODE into `destination`: this driver's own byte for byte
// once its identity holds for the model, another converted. Sets
// `*converted` to 1 when it was taken; true when it is damaged (missing, cut
// short, oversized or will not convert; a destination too short to convert
// into is no damage). The user's own is stored by this driver's sheets alone,
// so `usersOwn` also takes as damage one of this driver's version with
// other sizes, and one that converts to nothing but the defaults. Values of
// this driver's own that the driver would refuse are listed in `mended` and
// make it damaged.
bool TakeStoredDevMode(const DEVMODEW* spooled, LPCWSTR printerName, DeviceModel* model, void* destination,
                       LONG* length, int* converted, bool usersOwn, std::vector<SettingId>* mended) {
  *converted = 0;
  uint64_t driverVersion = 0;
  if (spooled == nullptr || !ReadSettingInto(setting_id::kDmDriverVersion, spooled, nullptr, &driverVersion))
    return true;
  WORD size = spooled->dmSize;
  WORD extra = spooled->dmDriverExtra;
  if (driverVersion == kDriverVersion && size == kPublicDevModeSize && extra == kDevModePrivateSize) {
    // Never more than it holds; the defaults stand in when its identity
    // does not hold.
    UINT own = static_cast<UINT>(size) + extra;
    if (!CheckDevModeIdentity(model, const_cast<DEVMODEW*>(spooled), nullptr)) own = 0;
    UINT wanted = *length > 0 ? static_cast<UINT>(*length) : 0;
    std::memset(destination, 0, wanted);
    std::memcpy(destination, spooled, wanted < own ? wanted : own);
    // One value the driver refuses makes the whole of it suspect: what stands
    // in for a damaged store stands in for it.
    if (own != 0 && wanted >= own && MendStoredDevModeValues(model, destination, printerName, mended) != 0) own = 0;
    *converted = own != 0 ? 1 : 0;
    return own == 0;
  }
  if (usersOwn && driverVersion == kDriverVersion) return true;
  int result = ConvertDevModeWorker(printerName, spooled, destination, length, kConvertDevModeMode);
  if (usersOwn && result == kWorkerDefaults) return true;
  if (result == kWorkerConverted || result == kWorkerCopied || result == kWorkerDefaults) *converted = 1;
  return *converted != 1 && result != kWorkerTooSmall;
}

constexpr char kUserDevModeStore[] = "the user's own stored DEVMODE (spooler)";
constexpr char kPrinterDevModeStore[] = "the printer's stored DEVMODE (spooler)";

// The warning of a damaged stored DEVMODE, naming the values the driver
// refuses when those were the damage.
void WarnDamagedDevMode(LPCWSTR printerName, const char* store, const std::vector<SettingId>& refused,
                        const char* remedy) {
  std::string said = remedy;
  if (!refused.empty()) said = "it holds values the driver refuses (" + RefusedSettingsText(refused) + "); " + said;
  WarnDamagedStore(printerName, store, said.c_str());
}

// The user's own stored DEVMODE (level 9), or null when the user has none.
// The caller frees the record.
PRINTER_INFO_9W* UsersOwnDevMode(HANDLE printer) { return static_cast<PRINTER_INFO_9W*>(GetPrinterInfo(printer, 9)); }

}  // namespace

PRINTER_INFO_2W* GetPrinterDefaultDevMode(HANDLE printer, DeviceModel* model, void* destination, LONG* length,
                                          int* converted) {
  if (printer == nullptr || model == nullptr || destination == nullptr || length == nullptr || converted == nullptr) {
    return nullptr;
  }
  *converted = 0;
  pk::GlobalPtr<PRINTER_INFO_2W> info(static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(printer, 2)));
  if (info == nullptr) return nullptr;
  // The user's own DEVMODE first; a damaged one gives way to the printer's.
  // Level 2 hands out the user's own only when it is whole, so a damaged
  // one is seen at level 9 alone.
  bool damaged = false;
  std::vector<SettingId> refused;
  if (const pk::GlobalPtr<PRINTER_INFO_9W> own{UsersOwnDevMode(printer)}) {
    if (own->pDevMode != nullptr &&
        TakeStoredDevMode(own->pDevMode, info->pPrinterName, model, destination, length, converted, true, &refused)) {
      WarnDamagedDevMode(info->pPrinterName, kUserDevModeStore, refused,
                         "the printer's settings stand in (OK on the printing preferences stores them again)");
    }
  }
  if (*converted != 1) {
    const pk::GlobalPtr<PRINTER_INFO_8W> printers(static_cast<PRINTER_INFO_8W*>(GetPrinterInfo(printer, 8)));
    refused.clear();
    damaged = TakeStoredDevMode(printers != nullptr ? printers->pDevMode : nullptr, info->pPrinterName, model,
                                destination, length, converted, false, &refused);
  }
  if (*converted != 1 && damaged && *length > 0) {
    // The printer stays usable with the model's defaults.
    BYTE defaults[kDriverDevModeSize];
    if (BuildModelDefaultDevMode(model, defaults, info->pPrinterName)) {
      const UINT wanted = static_cast<UINT>(*length);
      std::memset(destination, 0, wanted);
      std::memcpy(destination, defaults, wanted < kDriverDevModeSize ? wanted : kDriverDevModeSize);
      *converted = 1;
      WarnDamagedDevMode(info->pPrinterName, kPrinterDevModeStore, refused,
                         "the model's defaults stand in (spoolctl upgrade-driver repairs it)");
    }
  }
  if (*converted != 1) return nullptr;
  info->pDevMode = static_cast<DEVMODEW*>(destination);
  return info.release();
}
