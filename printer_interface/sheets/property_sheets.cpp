// The two sheet callbacks of the common property sheet UI and the reasons
// they share: INIT makes the sheet context and adds the group's pages,
// GET_INFO names the frame, SET_RESULT stores what the user chose (left to
// each callback) and DESTROY keeps the last used settings and frees the
// sheet.
#include <cstring>

#include "platform/spooler/winspool.h"
#include "platform/win/base/win_error.h"
#include "platform/win/files/win_file.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "printer_interface/entry/document_properties.h"
#include "printer_interface/entry/interface_exports.h"
#include "printer_interface/favourites/favorites_state.h"
#include "printer_interface/fax/fax_settings.h"
#include "printer_interface/fax/fax_temp_files.h"
#include "printer_interface/sheets/property_sheets.h"
#include "printer_interface/checks/sheet_warnings.h"
#include "settings/access/setting_access.h"
#include "settings/devmode/devmode_buffer.h"
#include "settings/access/devmode_layout.h"
#include "settings/devmode/setting_sync.h"
#include "settings/services/module_state.h"
#include "settings/services/spooler_records.h"
#include "settings/store/stamp_store.h"
#include "settings/access/setting_names.h"

namespace {

constexpr DWORD kFolderChars = 260;
// Setting 374 holds 128 characters and the terminator.
constexpr size_t kFaxTempPathRoom = 128;
constexpr WORD kFileStore = 1;

UINT AcceptEveryPageMessage(HWND, UINT, PROPSHEETPAGEW*) { return 1; }

// The printer name of either header: both keep it at the same place.
LPWSTR HeaderPrinterName(const void* header) {
  return static_cast<const DEVICEPROPERTYHEADER*>(header)->pszPrinterName;
}

SheetContext* ContextOf(const PROPSHEETUI_INFO* info) { return reinterpret_cast<SheetContext*>(info->UserData); }

void* Extension(SheetContext* context) { return static_cast<BYTE*>(context->working.devMode) + kDriverDevModeSize; }

const WCHAR* ReadFaxTempPath(SheetContext* context) {
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t address = 0;
  if (GetSettingValue(setting_id::kFaxSheetFile, context->working.devMode, context->working.settings, &type, &size,
                      &address) != kSettingOk)
    return nullptr;
  return reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(address));
}

bool WriteFaxTempPath(SheetContext* context, const WCHAR* path) {
  return SetSettingValue(setting_id::kFaxSheetFile, context->working.devMode, context->working.settings,
                         kSettingTypeText, static_cast<UINT>((kFaxTempPathRoom + 1) * sizeof(WCHAR)),
                         &path) == kSettingOk;
}

bool FileStillExists(const WCHAR* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// A new "KZF" temp file in the temp folder (or the first folder that can be
// named in its place): false when none can be made.
bool MakeFaxTempFile(WCHAR* path) {
  WCHAR folder[kFolderChars + 1] = {};
  if (!GetTempPathW(kFolderChars, folder) && !GetWindowsDirectoryW(folder, kFolderChars) &&
      !GetSystemDirectoryW(folder, kFolderChars) && !GetCurrentDirectoryW(kFolderChars, folder))
    return false;
  return GetTempFileNameW(folder, u"KZF", 0, path) != 0;
}

// The pages of the list as compstui pages, each added to the sheet in turn.
bool AddSheetPages(SheetContext* context, const PageEntry* const* list, INT count, LPFNPSPCALLBACKW pageCallback) {
  SheetState* state = context->state;
  INT pageCount = 0;
  const pk::GlobalPtr<PROPSHEETPAGEW> pages(BuildPropSheetPages(list, count, &pageCount));
  if (!pages || pageCount > kMaxSheetPages) return false;
  HMODULE resources = GetResourceModule();
  // Help opens the driver's help file: without one the pages offer no Help.
  bool help = false;
  if (state->helpFile) {
    HANDLE file = CreateFileW(state->helpFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    help = file != INVALID_HANDLE_VALUE;
    if (help) CloseHandle(file);
  }
  bool ok = true;
  for (INT i = 0; i < pageCount && ok; ++i) {
    PROPSHEETPAGEW& page = pages.get()[i];
    page.dwSize = kPageRecordSize;
    page.dwFlags |= PSP_USECALLBACK;
    if (!help) page.dwFlags &= ~static_cast<DWORD>(PSP_HASHELP);
    page.hInstance = resources;
    page.lParam = reinterpret_cast<LPARAM>(context);
    page.pfnCallback = pageCallback ? pageCallback : &AcceptEveryPageMessage;
    HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
    const LONG_PTR added = handle ? state->pfnComPropSheet(state->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                                           reinterpret_cast<LPARAM>(handle), 0)
                                  : 0;
    if (!added) {
      // A page compstui did not take is still the caller's.
      if (handle) DestroyPropertySheetPage(handle);
      ok = false;
    }
    state->pageHandles[i] = added;
  }
  return ok;
}

// The page control index over the entries of a page list.
bool IndexPageList(SheetState* state, const PageEntry* const* list, INT count) {
  const auto entries = pk::GlobalNew<PageEntry>(sizeof(PageEntry) * static_cast<SIZE_T>(count));
  if (!entries) return false;
  INT n = 0;
  for (INT i = 0; i < count; ++i)
    if (list[i]) entries.get()[n++] = *list[i];
  return n > 0 && BuildPageControlIndex(state, entries.get(), n) != 0;
}

// The warnings found in the settings the sheet opens with, kept in the state
// for the first page to show.
bool GatherSheetWarnings(SheetContext* context, INT group) {
  SheetState* state = context->state;
  SheetWarnings* built = nullptr;
  if (!BuildSheetWarnings(GetResourceModule(), state->printer, state->model, context->working.devMode,
                          context->working.settings, 1, kSheetWarningPassesAll,
                          group == kDocumentPageGroup ? TRUE : FALSE, kSheetWarningsString, &built))
    return false;
  if (const SheetWarningsPtr warnings{built}) {
    for (int i = 0; i < 2; ++i) {
      state->warnings[i] = warnings->texts[i];
      warnings->texts[i] = nullptr;
    }
  }
  return true;
}

LONG InitSheet(INT group, PPROPSHEETUI_INFO info, void* header, SheetContext* context, LPFNPSPCALLBACKW pageCallback) {
  SheetState* state = context->state;
  if (!state->model && !(state->model = OpenDeviceModel(state->printer))) {
    DestroySheetContext(context);
    return -1;
  }
  // A damaged stamp is named as the sheet opens, not first when a page
  // or a job reads it.
  NoteDamagedStamps(state->printer);
  state->pfnComPropSheet = info->pfnComPropSheet;
  state->hComPropSheet = info->hComPropSheet;
  if (group == kDocumentPageGroup) {
    const DWORD fMode = static_cast<const DOCUMENTPROPERTYHEADER*>(header)->fMode;
    state->permission = (fMode & DM_NOPERMISSION) ? 0 : 1;
    state->sheetMode = (fMode & DM_USER_DEFAULT) ? kSheetModePreferences : kSheetModeDocument;
  } else {
    state->sheetMode = kSheetModeDevice;
    state->permission = (static_cast<const DEVICEPROPERTYHEADER*>(header)->Flags & DPS_NOPERMISSION) ? 0 : 1;
  }
  state->modelOptions = ReadModelHeaderValue(state->model->primary, kModelOptionField, 4, 0);
  bool ok =
      group != kDocumentPageGroup || SyncPaperSourceToPrivate(context->working.devMode, context->working.settings) != 0;
  INT count = 0;
  const pk::GlobalPtr<const PageEntry*> list(ok ? AllocPageList(group, state, &count) : nullptr);
  ok = ok && list && BuildPageList(group, state, list.get());
  if (ok) ReadDriverHelpFile(state);  // a driver without a help file still opens
  ok = ok && AddSheetPages(context, list.get(), count, pageCallback);
  ok = ok && IndexPageList(state, list.get(), count);
  ok = ok && GatherSheetWarnings(context, group);
  if (!ok) {
    DestroySheetContext(context);
    return -1;
  }
  info->UserData = reinterpret_cast<ULONG_PTR>(context);
  info->Result = 0;
  return 1;
}

// The settings blob of a sheet the shell hosts, stored through the printer:
// its chunked data (kind 2) or the user's values (kind 3).
LONG StoreShellBlob(SheetContext* context, INT kind) {
  BYTE store = kind == kHostShellPreferences ? 1 : 0;
  SetSettingValue(setting_id::kBlobStoreKind, context->working.devMode, context->working.settings, kSettingTypeUInt8, 1,
                  &store);
  const pk::GlobalPtr<PRINTER_INFO_2W> info(static_cast<PRINTER_INFO_2W*>(GetPrinterInfo(context->state->printer, 2)));
  if (!info) return -1;
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  const BOOL opened = OpenPrinterW(info->pPrinterName, &printer, &access);
  const DWORD error = GetLastError();
  // A user who may not change the printer closes the sheet unsaved.
  if (!opened) return error == ERROR_ACCESS_DENIED ? 1 : -1;
  SaveSettingsWithFax(printer, nullptr, static_cast<WORD>(kind), nullptr, Extension(context));
  ClosePrinter(printer);
  return 0;
}

LONG DocumentSheetResult(PPROPSHEETUI_INFO info, LPARAM lParam, DOCUMENTPROPERTYHEADER* header) {
  SheetContext* context = ContextOf(info);
  const auto* result = reinterpret_cast<const SETRESULT_INFO*>(lParam);
  if (!context || !result) return -1;
  if (result->Result == CPSUI_OK && (header->fMode & (DM_UPDATE | DM_COPY))) {
    if (!header->pdmOut) return -1;
    CopyDevModeBuffer(header->pdmOut, context->working.devMode, 1);
    const INT kind = GetSheetHostKind(context->sheetWindow);
    if (kind == kHostApplication) {
      StoreApplicationFaxBlob(context, context->sheetWindow);
    } else {
      const LONG stored = StoreShellBlob(context, kind);
      if (stored != 0) return stored;
    }
    // The blob's place (374, 439) changed since the first copy.
    CopyDevModeBuffer(header->pdmOut, context->working.devMode, 1);
    // The user's printing preferences are kept as the user's own DEVMODE,
    // where the next sheet and the next job start.
    if (context->state->sheetMode == kSheetModePreferences) {
      PRINTER_INFO_9W own{header->pdmOut};
      SetPrinterW(context->state->printer, 9, reinterpret_cast<LPBYTE>(&own), 0);
    }
  }
  info->Result = static_cast<ULONG_PTR>(result->Result);
  return 1;
}

}  // namespace

int StoreApplicationFaxBlob(SheetContext* context, HWND window) {
  if (!context || !context->working.devMode) return 0;
  WCHAR path[MAX_PATH + 1] = {};
  // A path the DEVMODE names is reused only when the file is one of the
  // sheets' own: a DEVMODE may name any file, and the blob overwrites it and
  // a later clean-up deletes it.
  // A file of ours that a clean-up deleted since is made anew.
  const WCHAR* named = ReadFaxTempPath(context);
  const bool reuse =
      named && *named && (IsOwnFaxTempFile(named) || IsRecordedFaxTempFile(named)) && FileStillExists(named);
  bool made = false;
  if (reuse) {
    lstrcpynW(path, named, MAX_PATH);
  } else if (MakeFaxTempFile(path)) {
    made = true;
  }
  // A path 374 cannot hold would be lost after the blob was written.
  if (path[0] && static_cast<size_t>(lstrlenW(path)) > kFaxTempPathRoom) {
    if (made) DeleteFileW(path);
    path[0] = 0;
  }
  if (!path[0] || !WriteFaxTempPath(context, path)) {
    if (made && path[0]) DeleteFileW(path);
    WriteFaxTempPath(context, u"");
    return 0;
  }
  if (!SaveSettingsWithFax(nullptr, path, kFileStore, nullptr, Extension(context))) {
    // A file made now and left without its blob would never be cleaned up.
    if (made) {
      DeleteFileW(path);
      WriteFaxTempPath(context, u"");
    }
    return 0;
  }
  RegisterFaxTempFile(window, path);
  return 1;
}

LONG HandlePropSheetReason(INT group, PPROPSHEETUI_INFO info, LPARAM lParam, void* header,
                           LPFNPSPCALLBACKW pageCallback) {
  if (!info || !header) return -1;
  SheetContext* context = nullptr;
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    HANDLE printer = static_cast<DEVICEPROPERTYHEADER*>(header)->hPrinter;
    context = group == kDocumentPageGroup
                  ? CreateSheetContext(printer, static_cast<DOCUMENTPROPERTYHEADER*>(header)->pdmIn,
                                       static_cast<DOCUMENTPROPERTYHEADER*>(header)->fMode)
                  : CreateSheetContext(printer, nullptr, 0);
  } else {
    context = ContextOf(info);
  }
  if (!context) return -1;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_SET_RESULT: return 0;
    case PROPSHEETUI_REASON_DESTROY: {
      SheetState* state = context->state;
      StoreSheetFavorites(state, context->working.devMode, state->appliedFlag);
      DestroySheetContext(context);
      info->UserData = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* frame = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      if (!frame) return -1;
      frame->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      frame->hInst = GetResourceModule();
      frame->IconID = kSheetIconId;
      // The printers folder names no printer in the device header: the
      // sheet is titled by the printer it opened.
      frame->pTitle = HeaderPrinterName(header);
      if (!frame->pTitle || !frame->pTitle[0]) frame->pTitle = context->state->printerName;
      return 1;
    }
    case PROPSHEETUI_REASON_INIT: return InitSheet(group, info, header, context, pageCallback);
    default: return 1;
  }
}

LONG DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  try {
    if (!info) return lParam ? BuildOutputDevMode(reinterpret_cast<PDOCUMENTPROPERTYHEADER>(lParam)) : -1;
    auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
    if (!header) return -1;
    const LONG handled = HandlePropSheetReason(kDocumentPageGroup, info, lParam, header, &AcceptEveryPageMessage);
    if (handled != 0) return handled;
    return DocumentSheetResult(info, lParam, header);
  } catch (...) {
    return -1;
  }
}

LONG DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  try {
    if (!info || !info->lParamInit) return -1;
    auto* header = reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit);
    const LONG handled = HandlePropSheetReason(kDevicePageGroup, info, lParam, header, &AcceptEveryPageMessage);
    if (handled != 0) return handled;
    // Only OK stores: the sheet has no Apply, so a cancel keeps what the
    // printer held (the working pair may hold values the sheet filled in).
    SheetContext* context = ContextOf(info);
    const auto* result = reinterpret_cast<const SETRESULT_INFO*>(lParam);
    if (!context) return -1;
    if (result && result->Result == CPSUI_OK && !SaveDeviceSheet(context)) return -1;
    info->Result = result ? static_cast<ULONG_PTR>(result->Result) : 0;
    return 1;
  } catch (...) {
    return -1;
  }
}
