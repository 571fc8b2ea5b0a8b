// Reading the spooler's default DEVMODE of a printer.
#include "settings/devmode/printer_default_devmode.h"

#include <cstring>

#include "platform/win/win_memory.h"
#include "settings/devmode/devmode_conversion.h"
#include "settings/devmode/devmode_layout.h"
#include "settings/access/setting_value_io.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/services/spooler_records.h"
#include "settings/services/store_warnings.h"

PRINTER_INFO_2W* GetPrinterDefaultDevMode(HANDLE printer, DeviceModel* model, void* destination, LONG* length,
                                          int* converted) {
  if (printer == nullptr || model == nullptr || destination == nullptr || length == nullptr || converted == nullptr) {
    return nullptr;
  }
  *converted = 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(printer, 2));
  if (info == nullptr) return nullptr;
  const DEVMODEW* spooled = info->pDevMode;
  uint64_t driverVersion = 0;
  // A stored DEVMODE that is missing, cut short, oversized or will not
  // convert is damaged; a destination too short to convert into is not.
  bool damaged = true;
  if (spooled != nullptr && ReadSettingInto(3, spooled, nullptr, &driverVersion)) {
    WORD size = spooled->dmSize;
    WORD extra = spooled->dmDriverExtra;
    if (driverVersion == kDriverVersion && size == kPublicDevModeSize && extra == kDevModePrivateSize) {
      // This driver's own DEVMODE: taken byte for byte, never more than it
      // holds, once its identity holds for the model; else the defaults stand in.
      UINT own = static_cast<UINT>(size) + extra;
      if (!CheckDevModeIdentity(model, const_cast<DEVMODEW*>(spooled), nullptr)) own = 0;
      UINT wanted = *length > 0 ? static_cast<UINT>(*length) : 0;
      std::memset(destination, 0, wanted);
      std::memcpy(destination, spooled, wanted < own ? wanted : own);
      *converted = own != 0 ? 1 : 0;
      damaged = own == 0;
    } else {
      int result = ConvertDevModeWorker(info->pPrinterName, spooled, destination, length, kConvertDevModeMode);
      if (result == kWorkerConverted || result == kWorkerCopied || result == kWorkerDefaults) *converted = 1;
      damaged = *converted != 1 && result != kWorkerTooSmall;
    }
  }
  if (*converted != 1 && damaged && *length > 0) {
    // The printer stays usable with the model's defaults.
    BYTE defaults[kDriverDevModeSize];
    if (BuildModelDefaultDevMode(model, defaults, info->pPrinterName)) {
      const UINT wanted = static_cast<UINT>(*length);
      std::memset(destination, 0, wanted);
      std::memcpy(destination, defaults, wanted < kDriverDevModeSize ? wanted : kDriverDevModeSize);
      *converted = 1;
      WarnDamagedStore(info->pPrinterName, "the printer's stored DEVMODE (spooler)",
                       "the model's defaults stand in (spoolctl upgrade-driver repairs it)");
    }
  }
  if (*converted != 1) {
    GlobalFree(info);
    return nullptr;
  }
  info->pDevMode = static_cast<DEVMODEW*>(destination);
  return info;
}
