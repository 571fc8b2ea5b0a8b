// The spooler's default DEVMODE of a printer in the driver's own form.
#pragma once

#include "platform/spooler/winspool.h"
#include "platform/win/base/win_types.h"
#include "settings/model/device_model.h"

// The printer's PRINTER_INFO_2 (the caller frees it) whose DEVMODE pointer
// now points at `destination`, which holds the spooler's default DEVMODE:
// copied as it is when it is this driver's own (`*length` bytes, of which
// at most its own size comes from the spooler, the rest zero), converted
// otherwise (`*length` must then hold 2628 bytes). A stored DEVMODE that is
// missing, cut short, oversized, of another identity in this driver's sizes
// or that converts to nothing, or that holds a value the driver refuses (named
// in the warning), gives the model's defaults (at most `*length`
// bytes of them) and one warning that names the store. `*converted` is 1 on
// success; null otherwise, with nothing left allocated.
PRINTER_INFO_2W* GetPrinterDefaultDevMode(HANDLE printer, DeviceModel* model, void* destination, LONG* length,
                                          int* converted);
