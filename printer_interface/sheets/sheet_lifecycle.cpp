// The sheet context of an open sheet, made at the sheet's first reason from
// the printer (its DEVMODE, settings, forms and stored settings blob) and the
// application's DEVMODE, and freed at its last; and what the device sheet
// stores when it closes.
#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler/winspool.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "printer_interface/favourites/favorites_state.h"
#include "printer_interface/fax/fax_settings.h"
#include "printer_interface/sheets/property_sheets.h"
#include "printer_interface/spooler/printer_events.h"
#include "settings/access/setting_access.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/devmode/devmode_buffer.h"
#include "settings/access/devmode_layout.h"
#include "settings/devmode/devmode_merge.h"
#include "settings/devmode/printer_default_devmode.h"
#include "settings/services/module_state.h"
#include "settings/services/spooler_records.h"
#include "settings/services/user_paper.h"
#include "platform/win/machine/event_log.h"
#include "platform/win/text/name_text.h"
#include "settings/devmode/stored_devmode_values.h"
#include "settings/store/printer_settings_data.h"
#include "settings/store/settings_block_merge.h"
#include "settings/store/user_setting_info.h"
#include "settings/store/user_store.h"
#include "settings/access/setting_names.h"

namespace {

constexpr WORD kBlobMissing = 9;
constexpr int16_t kDeletedFormWidth = 2100;
constexpr int16_t kDeletedFormLength = 2970;
constexpr WORD kStampsKeyField = 31;

WCHAR* CopyText(LPCWSTR text) {
  if (!text) return nullptr;
  const SIZE_T bytes = (static_cast<SIZE_T>(lstrlenW(text)) + 1) * sizeof(WCHAR);
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, bytes));
  if (copy) std::memcpy(copy, text, bytes);
  return copy;
}

void WriteSize(void* devMode, void* settings, SettingId id, int16_t value) {
  // Kept as 16 bits; the descriptors give the user paper sizes as unsigned.
  const auto stored = static_cast<uint16_t>(value);
  SetSettingValue(id, devMode, settings, kSettingTypeUInt16, 2, &stored);
}

// The size of each user paper's spooler form in 0.1 mm; a form that was
// deleted starts as A4.
void ReadUserPaperForms(HANDLE printer, void* devMode, void* settings) {
  for (WORD n = 0; n < kUserPaperSlotCount; ++n) {
    WCHAR name[kUserPaperNameBytes / sizeof(WCHAR)] = {};
    int16_t width = kDeletedFormWidth;
    int16_t length = kDeletedFormLength;
    DWORD needed = 0;
    if (FormatUserPaperName(n, name) && !GetFormW(printer, name, 1, nullptr, 0, &needed) && needed > 0) {
      auto* form = static_cast<FORM_INFO_1W*>(GlobalAlloc(GPTR, needed));
      if (form && GetFormW(printer, name, 1, reinterpret_cast<LPBYTE>(form), needed, &needed)) {
        width = static_cast<int16_t>(form->Size.cx / 100);
        length = static_cast<int16_t>(form->Size.cy / 100);
      }
      if (form) GlobalFree(form);
    }
    WriteSize(devMode, settings, static_cast<SettingId>(setting_id::kUserPaperWidth0 + n), width);
    WriteSize(devMode, settings, static_cast<SettingId>(setting_id::kUserPaperLength0 + n), length);
  }
}

// The fax page belongs to the sheet only when the library offers fax and the
// model turns it on by default.
INT ReadFaxMode(DeviceModel* model) {
  if (!IsFaxAvailable()) return 0;
  SettingValueType type = 0;
  INT size = 0;
  uint64_t value = 0;
  if (GetSettingDefault(model, setting_id::kFaxMode, &type, &size, &value) != 1) return 0;
  const INT mode = type == kSettingTypeInt32 && value != 0 ? 1 : 0;
  FreeSettingDefault(setting_id::kFaxMode, value, type);
  return mode;
}

// The settings blob into the working extension: from the fax temp file an
// earlier sheet named in 374, else from the store 439 names.
void LoadSheetBlob(HANDLE printer, void* working, void* settings) {
  void* extension = static_cast<BYTE*>(working) + kDriverDevModeSize;
  const WORD store = GetSettingInt(working, settings, setting_id::kBlobStoreKind) == 1 ? 3 : 2;
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t address = 0;
  const WCHAR* path = nullptr;
  if (GetSettingValue(setting_id::kFaxSheetFile, working, settings, &type, &size, &address) == kSettingOk)
    path = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(address));
  if (LoadSettingsWithFax(printer, path && *path ? path : nullptr, store, nullptr, extension)) return;
  const WCHAR* empty = u"";
  SetSettingValue(setting_id::kFaxSheetFile, working, settings, kSettingTypeText, 2, &empty);
  if (LoadSettingsWithFax(printer, nullptr, store, nullptr, extension)) return;
  WORD missing = kBlobMissing;
  SetSettingValue(setting_id::kFaxPaper, working, settings, kSettingTypeUInt16, 2, &missing);
}

}  // namespace

SheetContext* CreateSheetContext(HANDLE printer, const DEVMODEW* input, DWORD fMode) {
  (void)fMode;  // the mode decides the sheet's permission and kind at INIT
  DeviceModel* model = OpenDeviceModel(printer);
  if (!model) return nullptr;
  const DevModeBufferPtr heldWorking(AllocDevModeBuffer(0));
  const pk::GlobalPtr<void> heldSettings(GlobalAlloc(GPTR, kPrinterSettingsBlockSize));
  void* working = heldWorking.get();
  void* settings = heldSettings.get();
  pk::GlobalPtr<WCHAR> printerName;
  pk::GlobalPtr<WCHAR> stampsKey;
  pk::GlobalPtr<void> stored;
  SheetContext* context = nullptr;
  bool ok = working && settings;
  if (ok) {
    LONG length = kDriverDevModeSize;
    int converted = 0;
    const pk::GlobalPtr<PRINTER_INFO_2W> info(GetPrinterDefaultDevMode(printer, model, working, &length, &converted));
    ok = info != nullptr;
    if (info) {
      printerName.reset(CopyText(info->pPrinterName));
      ok = printerName != nullptr;
    }
    // Without stored settings the model's defaults stand in.
    if (ok && LoadPrinterSettings(printer, settings, model)) {
      stored.reset(GlobalAlloc(GMEM_FIXED, kPrinterSettingsBlockSize));
      if (stored) std::memcpy(stored.get(), settings, kPrinterSettingsBlockSize);
    }
  }
  // An input of another driver (or a damaged one) does not validate and is
  // ignored: the sheet starts from the printer's DEVMODE.
  if (ok && input && ValidateSettingValue(model, setting_id::kDmSize, const_cast<DEVMODEW*>(input), settings, 2))
    ok = MergeDevModeFields(model, working, input, settings, printer, 2) != 0;
  if (ok) {
    AddModelForms(printer, model);
    ReadUserPaperForms(printer, working, settings);
    // Keys written before they recorded their printer (or before it was
    // renamed) are taken over here, not only at installation.
    RecordPrinterNameInUserKey(printer);
  }
  const INT faxMode = ok ? ReadFaxMode(model) : 0;
  if (ok) stampsKey.reset(GetModelHeaderText(model->primary, kStampsKeyField, 0));
  CloseDeviceModel(model);  // the sheet opens its own at INIT
  if (ok) {
    LoadSheetBlob(printer, working, settings);
    context = CreateSheetContext(printer, nullptr, working, settings, 0, 0);
  }
  if (context) {
    SheetState* state = context->state;
    state->printerName = printerName.release();
    state->faxMode = faxMode;
    state->stampsKey = stampsKey.release();
    state->storedSettings = stored.release();
    if (!AllocFavoritesState(state)) {
      DestroySheetContext(context);
      context = nullptr;
    }
  }
  return context;
}

void DestroySheetContext(SheetContext* context) {
  if (!context) return;
  if (SheetState* state = context->state) {
    if (state->model) CloseDeviceModel(state->model);
    state->model = nullptr;
    FreeFavoritesState(state);
    FreePageControlIndex(state);
  }
  FreeSheetContext(context);
}

int SaveDeviceSheet(SheetContext* context) {
  if (!context || !context->state) return 0;
  SheetState* state = context->state;
  HANDLE own = state->printer;
  HANDLE printer = nullptr;
  if (auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(own, 2))) {
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(info->pPrinterName, &printer, &access)) printer = nullptr;
    GlobalFree(info);
  }
  HANDLE target = printer ? printer : own;
  void* settings = context->working.settings;
  // Another device sheet may have stored its changes since this one opened:
  // this sheet's own changes go over what is stored now, and a setting both
  // changed is named.
  std::vector<BYTE> merged;
  if (state->storedSettings && state->model && settings) {
    merged.assign(kPrinterSettingsBlockSize, 0);
    if (LoadPrinterSettings(target, merged.data(), state->model)) {
      std::vector<SettingId> overridden;
      MergeSettingsBlockChanges(static_cast<const BYTE*>(state->storedSettings), static_cast<const BYTE*>(settings),
                                merged.data(), &overridden);
      settings = merged.data();
      if (!overridden.empty())
        PkLogWarning("printer \"" + pk::Utf16ToUtf8(state->printerName ? state->printerName : u"") +
                     "\": this sheet's OK overrides what another sheet stored since it opened (" +
                     RefusedSettingsText(overridden) + ")");
    }
  }
  UserSettingInfo record{};
  if (BuildUserSettingInfo(target, settings, &record)) SaveUserSettingInfo(target, &record);
  SavePrinterSettings(target, settings, state->permission);
  if (printer) ClosePrinter(printer);
  PublishDsCapabilities(own, settings);
  return 1;
}
