// Document properties: DrvDocumentProperties and
// DrvAdvancedDocumentProperties, the sheet through the common property sheet
// UI, and the path without a sheet that merges the caller's DEVMODE into the
// printer's (also taken by DrvDocumentPropertySheets without sheet
// information).
#include "printer_interface/entry/document_properties.h"

#include "platform/win/base/win_owned.h"
#include "platform/win/windows.h"
#include "printer_interface/entry/interface_exports.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/devmode/devmode_buffer.h"
#include "settings/access/devmode_layout.h"
#include "settings/devmode/devmode_merge.h"
#include "settings/devmode/printer_default_devmode.h"
#include "settings/store/printer_settings_data.h"
#include "settings/access/setting_names.h"

namespace {

using CommonPropertySheetUIProc = LONG (*)(HWND, PFNPROPSHEETUI, LPARAM, LPDWORD);

constexpr LONG kDevModeSize = static_cast<LONG>(kDriverDevModeSize);
constexpr DWORD kAdvancedMode = DM_COPY | DM_PROMPT | DM_ADVANCED;

// A caller's header must hold every field read from it.
bool HeaderIsWhole(const DOCUMENTPROPERTYHEADER* header) {
  return header != nullptr && header->cbSize >= sizeof(DOCUMENTPROPERTYHEADER);
}

// The printer's DEVMODE with the caller's merged in, into `buffer` (2628
// bytes): 1 to deliver, -1 failure.
LONG MergeIntoPrinterDevMode(const DOCUMENTPROPERTYHEADER* header, DeviceModel* model, void* buffer, void* settings) {
  // GetPrinterDefaultDevMode fills `buffer` with the printer's DEVMODE; the merge below then
  // changes that same buffer in place.
  LONG length = kDevModeSize;
  int converted = 0;
  PRINTER_INFO_2W* info = GetPrinterDefaultDevMode(header->hPrinter, model, buffer, &length, &converted);
  const bool haveDevMode = info != nullptr;
  // The returned record only tells that the call succeeded. It belongs to this function and is
  // freed at once, since the DEVMODE is already in `buffer`.
  if (info) GlobalFree(info);
  const bool haveSettings = LoadPrinterSettings(header->hPrinter, settings, model) != 0;
  // One source is enough: the merge goes on with the DEVMODE or the stored settings alone, and
  // fails only when both are missing.
  if (!haveDevMode && !haveSettings) return -1;
  // Printing preferences and foreign or damaged DEVMODEs leave the printer's.
  if (header->pdmIn == nullptr || (header->fMode & DM_USER_DEFAULT) ||
      !ValidateSettingValue(model, setting_id::kDmSize, header->pdmIn, settings, 2))
    return 1;
  return MergeDevModeFields(model, buffer, header->pdmIn, settings, header->hPrinter, 2) ? 1 : -1;
}

}  // namespace

LONG LoadCommonPropertySheetUI(HWND owner, PFNPROPSHEETUI callback, LPARAM lParamInit, LPDWORD result) {
  HMODULE compstui = LoadLibraryA("compstui.dll");
  if (compstui == nullptr) return -1;
  auto proc = reinterpret_cast<CommonPropertySheetUIProc>(GetProcAddress(compstui, "CommonPropertySheetUIW"));
  // The library may be unloaded only after this call returns, because the sheet runs inside it. A
  // missing entry point gives -1 but still reaches FreeLibrary.
  const LONG answer = proc != nullptr ? proc(owner, callback, lParamInit, result) : -1;
  FreeLibrary(compstui);
  return answer;
}

LONG RunDocumentProperties(HWND window, PDOCUMENTPROPERTYHEADER header) {
  if (!HeaderIsWhole(header)) return -1;
  if (!(header->fMode & DM_PROMPT)) return BuildOutputDevMode(header);
  // Starting at -1 makes a call that succeeds without writing a result count as failure, not as a
  // cancelled sheet.
  DWORD result = static_cast<DWORD>(-1);
  // The sheet callback gets the header as a bare pointer, so the caller's header must stay alive
  // until this call returns.
  if (LoadCommonPropertySheetUI(window, &DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(header), &result) < 0)
    return -1;
  return static_cast<LONG>(result);
}

LONG BuildOutputDevMode(PDOCUMENTPROPERTYHEADER header) {
  if (!HeaderIsWhole(header)) return -1;
  // Set before the size query returns, so the caller learns the 2628 bytes needed even when
  // nothing is written.
  header->cbOut = kDriverDevModeSize;
  if (header->fMode == 0 || header->pdmOut == nullptr) return kDevModeSize;
  // A mode that asks for no output is refused: DM_MODIFY alone, for example, gives -1.
  if (!(header->fMode & (DM_UPDATE | DM_COPY))) return -1;
  const pk::OwnedRecord<DeviceModel, CloseDeviceModel> model(OpenDeviceModel(header->hPrinter));
  const DevModeBufferPtr buffer(AllocDevModeBuffer(1));
  const auto settings = pk::GlobalNew<BYTE>(kPrinterSettingsBlockSize);
  LONG result = -1;
  if (buffer && settings) result = MergeIntoPrinterDevMode(header, model.get(), buffer.get(), settings.get());
  // The merge works in its own buffer and the output is written last, so a failure leaves the
  // caller's output as it was, and input and output may be the same DEVMODE.
  if (result == 1) CopyDevModeBuffer(header->pdmOut, buffer.get(), 1);
  return result;
}

LONG DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, DEVMODEW* output, DEVMODEW* input,
                           DWORD fMode) {
  // A size query is answered before any header is built, so a null output shows no sheet even with
  // DM_PROMPT.
  if (fMode == 0 || output == nullptr) return kDevModeSize;
  DOCUMENTPROPERTYHEADER header{
      sizeof(DOCUMENTPROPERTYHEADER), 0, printer, deviceName, input, output, kDriverDevModeSize, fMode};
  LONG result = -1;
  try {
    result = RunDocumentProperties(window, &header);
  } catch (...) {
    return -1;
  }
  // The inner result counts 1 as done and 0 as cancelled, while callers expect dialog codes: 1
  // stays IDOK (1), 0 becomes IDCANCEL (2), and negative failures pass through.
  if (result > 0) return IDOK;
  if (result == 0) return IDCANCEL;
  return result;
}

LONG DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR deviceName, DEVMODEW* output, DEVMODEW* input) {
  if (output == nullptr) return kDevModeSize;
  DOCUMENTPROPERTYHEADER header{
      sizeof(DOCUMENTPROPERTYHEADER), 0, printer, deviceName, input, output, kDriverDevModeSize, kAdvancedMode};
  try {
    // kAdvancedMode contains DM_PROMPT, so this always takes the sheet path. Cancel (0) and
    // failure (-1) both come back as 0.
    return RunDocumentProperties(window, &header) > 0 ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
