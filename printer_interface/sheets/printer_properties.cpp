// PrinterProperties: the device sheet for the printers folder, read-only for
// a user who may not change the printer's data.
#include "platform/spooler/winspool.h"
#include "platform/win/machine/win_registry.h"
#include "printer_interface/entry/document_properties.h"
#include "printer_interface/entry/interface_exports.h"
#include "printer_interface/sheets/property_sheets.h"

BOOL PrinterProperties(HWND window, HANDLE printer) {
  try {
    DEVICEPROPERTYHEADER header{sizeof(DEVICEPROPERTYHEADER), 0, printer, nullptr};
    // Writing a value is the test of whether the user may change the printer.
    const DWORD one = 1;
    if (SetPrinterDataW(printer, u"Permission", REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one) !=
        ERROR_SUCCESS)
      header.Flags |= DPS_NOPERMISSION;
    DWORD result = 0;
    LoadCommonPropertySheetUI(window, &DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header), &result);
    // Any result but 0 (a failure too) counts as shown.
    return result != 0 ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}
