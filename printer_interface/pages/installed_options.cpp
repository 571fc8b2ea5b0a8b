// The installed options dialog of the device page: the installable options
// the device model names, each on or off, kept in a working table of the
// dialog's own and written into printer settings 1398-1456 only at OK.
#include <cstring>

#include "platform/ui/win_controls.h"
#include "platform/ui/win_dialog.h"
#include "platform/win/text/win_format.h"
#include "printer_interface/pages/device_page.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_values.h"
#include "settings/model/model_interface.h"

// Shows a list of options with an on/off box beside it and keeps the user's choices apart from the
// settings until they are confirmed. At start a private copy of this constant table is stored
// under the dialog's window, filled with the current setting values and turned into list lines in
// the model's order. The handlers find that copy again through the window, change its values and
// rewrite lines to match. OK compares the copy with the settings and writes the differences, while
// Cancel just closes. The copy is freed by the list's handler at WM_DESTROY, so both ways out
// share one cleanup.
const InstalledOptionRow kInstalledOptionTable[kInstalledOptionRows + 1] = {
    {257, 1398, 0}, {270, 1399, 0}, {66, 1400, 0},  {8, 1401, 0},   {317, 1407, 0}, {318, 1408, 0}, {319, 1409, 0},
    {42, 1410, 0},  {295, 1411, 0}, {296, 1412, 0}, {297, 1413, 0}, {298, 1414, 0}, {299, 1415, 0}, {258, 1416, 0},
    {268, 1417, 0}, {315, 1418, 0}, {269, 1419, 0}, {271, 1421, 0}, {272, 1422, 0}, {294, 1423, 0}, {26, 1424, 0},
    {25, 1425, 0},  {24, 1426, 0},  {3, 1427, 0},   {1, 1428, 0},   {274, 1429, 0}, {275, 1430, 0}, {276, 1431, 0},
    {277, 1432, 0}, {320, 1437, 0}, {321, 1438, 0}, {322, 1439, 0}, {323, 1440, 0}, {282, 1441, 0}, {283, 1442, 0},
    {284, 1443, 0}, {285, 1444, 0}, {286, 1445, 0}, {300, 1446, 0}, {301, 1447, 0}, {316, 1448, 0}, {302, 1449, 0},
    {303, 1450, 0}, {304, 1451, 0}, {292, 1452, 0}, {311, 1453, 0}, {312, 1454, 0}, {313, 1455, 0}, {314, 1456, 0},
    {0, 0, 0},
};

namespace {

// The dialog's table lives in general store 1 of its sheet, under the list's
// control id and the dialog window: each open dialog has its own.
constexpr INT kTableStore = 1;

// Shared by the list and Cancel rows; the three rows that can alter or store a value have null in
// its place.
const BYTE kListKeep = kRowKeepOnReadOnly;
// The list's row also carries the dialog's cleanup, because OptionListHandler frees the working
// table at WM_DESTROY.
const ControlRow kOptionRows[] = {
    {kOptionList, 0, nullptr, kKindListBox, &OptionListHandler, nullptr, kNoControl, 410, &kListKeep},
    {kOptionState, 0, nullptr, kKindListBox, &OptionStateHandler, nullptr, kNoControl, 402, nullptr},
    {kOptionsOk, 0, nullptr, kKindPushButton, &OptionsOkHandler, nullptr, kNoControl, kNoControl, nullptr},
    {kOptionsCancel, 0, nullptr, kKindPushButton, &OptionsCancelHandler, nullptr, kNoControl, kNoControl, &kListKeep},
    {kOptionsDefaults, 0, nullptr, kKindPushButton, &OptionsDefaultsHandler, nullptr, kNoControl, kNoControl, nullptr},
};

// Walks the rows until key 0, so a null table or an unknown key gives null and key 0 itself can't
// be looked up. The result points into the table: writing to its value changes what OK will store.
InstalledOptionRow* FindTableRow(InstalledOptionRow* table, DWORD key) {
  for (InstalledOptionRow* row = table; row && row->key; ++row)
    if (row->key == key) return row;
  return nullptr;
}

// Any value but 0 reads as on. The text is emptied first, so a string that fails to load leaves an
// empty state and not stray characters.
void LoadStateText(INT value, WCHAR* out, int chars) {
  out[0] = 0;
  LoadStringW(GetPagesResourceModule(), value ? kOptionOnString : kOptionOffString, out, chars);
}

// Option n (from 1) of the installable options: its name (a new text) and its key.
bool ReadOption(DeviceModel* model, WORD n, WCHAR** name, DWORD* key) {
  // On success the caller owns the name and frees it with GlobalFree. On failure there is nothing
  // to free, provided the caller set its name pointer to null beforehand.
  ModelValue* option = nullptr;
  ModelInterfaceStatus status = kModelOk;
  if (!GetModelFeatureOption(model, kInstallableOptionsUiId, n, &option, &status) || !option) return false;
  BYTE* data = nullptr;
  WCHAR* text = nullptr;
  WORD type = 0;
  ValueBlob* picture = nullptr;
  ULONG_PTR value = 0;
  bool ok = UnpackModelValue(option, &data, &text, &type, &picture) && CopyValueByType(type, &value, data) == 1;
  if (ok) {
    // A missing text counts as length 0 and still yields a name, the empty string. The zeroed
    // block of length + 1 characters supplies the terminator, so the copy leaves it out.
    size_t length = 0;
    while (text && text[length]) ++length;
    *name = static_cast<WCHAR*>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
    ok = *name != nullptr;
    if (ok && length) std::memcpy(*name, text, length * sizeof(WCHAR));
    *key = static_cast<DWORD>(value & 0xFFFFFFFF);
  }
  // Released last and on failure too: the text and data come from unpacking this option, so both
  // are copied before it goes.
  FreeModelValue(option);
  return ok;
}

// Inserts line `line`: "name\tstate" with the key as item data.
bool InsertOptionLine(HWND list, INT line, const WCHAR* name, INT value, DWORD key) {
  WCHAR state[64];
  LoadStateText(value, state, 64);
  size_t length = 0;
  while (name[length]) ++length;
  // Room for the name, a tab, at most 63 characters of state and the terminator: length + 65,
  // within the length + 70 allocated.
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, (length + 70) * sizeof(WCHAR)));
  if (!text) return false;
  wsprintfW(text, u"%s\t%s", name, state);
  // LB_INSERTSTRING puts the line exactly where asked, even in a sorted list box. Line numbers
  // must follow the model's option order, since SetOptionLine turns a line back into an option
  // number.
  const LRESULT at = SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text));
  GlobalFree(text);
  // Both LB_ERR and LB_ERRSPACE are negative.
  if (at < 0) return false;
  // The key in the item data is the one link from a line to its table row; the visible name is not
  // used for lookups.
  SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(key));
  return true;
}

// Entry 0 of the box is on and entry 1 off, the order in which InstalledOptionsInit adds them.
// CB_SETCURSEL sends no CBN_SELCHANGE, so showing a state doesn't run OptionStateHandler.
void ShowLineState(HWND dialog, INT value) {
  SendMessageW(GetDlgItem(dialog, kOptionState), CB_SETCURSEL, value ? 0 : 1, 0);
}

// Without a selection LB_GETCURSEL gives -1, which is left in `line` while the result is null.
// Callers use `line` only after a row came back.
InstalledOptionRow* SelectedRow(HWND dialog, InstalledOptionRow* table, INT* line) {
  HWND list = GetDlgItem(dialog, kOptionList);
  *line = static_cast<INT>(SendMessageW(list, LB_GETCURSEL, 0, 0));
  if (*line < 0) return nullptr;
  return FindTableRow(table, static_cast<DWORD>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(*line), 0)));
}

// The context's own model comes first, then the one of the sheet's state; null when neither is
// there. The context itself must not be null.
DeviceModel* ContextModel(const HandlerContext* context) {
  return context->model ? context->model
                        : (context->sheet && context->sheet->state ? context->sheet->state->model : nullptr);
}

void FreeDialogTable(SheetContext* sheet, HWND dialog) {
  InstalledOptionRow* table = GetDialogOptionTable(sheet, dialog);
  if (!table) return;
  // Taken out of the store before the memory is freed, so no later lookup can return a dead
  // pointer. A second call finds nothing and does nothing.
  RemoveSheetStoreEntry(sheet, kTableStore, kOptionList, dialog);
  GlobalFree(table);
}

}  // namespace

// The table stays the property of the store entry; callers read and change it but don't free it.
InstalledOptionRow* GetDialogOptionTable(const SheetContext* sheet, HWND dialog) {
  return static_cast<InstalledOptionRow*>(FindSheetStoreEntry(sheet, kTableStore, kOptionList, dialog));
}

int FillOptionList(HWND dialog, DeviceModel* model, const InstalledOptionRow* table) {
  HWND list = GetDlgItem(dialog, kOptionList);
  if (!list || !model || !table) return 0;
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const INT stops[1] = {kOptionTabStop};
  SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops));
  WORD count = 0;
  ModelRecord* feature = nullptr;
  ModelInterfaceStatus status = kModelOk;
  // Asked for the number of options; the feature record that comes with it is not needed and is
  // released at once.
  if (GetModelFeature(model, kInstallableOptionsUiId, nullptr, &count, nullptr, &feature, &status) != 1) return 0;
  ReleaseModelRecord(feature);
  // The lookup takes a table it could change, but nothing is written through it here.
  auto* rows = const_cast<InstalledOptionRow*>(table);
  for (WORD n = 1; n <= count; ++n) {
    WCHAR* name = nullptr;
    DWORD key = 0;
    if (!ReadOption(model, n, &name, &key)) return 0;
    // An option the table does not know ends the list here.
    const InstalledOptionRow* row = FindTableRow(rows, key);
    const bool inserted = row && InsertOptionLine(list, n - 1, name, row->value, key);
    // The name is freed before the result is tested, so the early return doesn't leak it.
    GlobalFree(name);
    if (!inserted) return 0;
  }
  return 1;
}

int SetOptionLine(HWND dialog, DeviceModel* model, InstalledOptionRow* table, INT line, INT value) {
  HWND list = GetDlgItem(dialog, kOptionList);
  if (!list || !table || line < 0) return 0;
  // Key and name are both fetched before the deletion: the item data goes with the line, and a
  // failed read leaves the list as it was.
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(line), 0);
  if (data == LB_ERR) return 0;
  const DWORD key = static_cast<DWORD>(data);
  WCHAR* name = nullptr;
  DWORD optionKey = 0;
  if (!ReadOption(model, static_cast<WORD>(line + 1), &name, &optionKey)) return 0;
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(line), 0);
  const bool inserted = InsertOptionLine(list, line, name, value, key);
  GlobalFree(name);
  if (InstalledOptionRow* row = FindTableRow(table, key)) row->value = value;
  return inserted ? 1 : 0;
}

INT_PTR InstalledOptionsInit(HWND window, WPARAM wParam, LPARAM lParam) {
  auto* sheet = reinterpret_cast<SheetContext*>(lParam);
  SetWindowLongPtrW(window, DWLP_USER, lParam);
  if (!sheet || !sheet->state) return 0;
  // The dialog's own working copy of the table.
  auto* table = static_cast<InstalledOptionRow*>(GlobalAlloc(GPTR, sizeof kInstalledOptionTable));
  if (!table) return 0;
  std::memcpy(table, kInstalledOptionTable, sizeof kInstalledOptionTable);
  // Once stored, the table is released by the WM_DESTROY path, so the later early returns leave it
  // alone. Before that it must be freed here.
  if (AddSheetStoreEntry(sheet, kTableStore, kOptionList, window, table) != 1) {
    GlobalFree(table);
    return 0;
  }
  // Fills the whole table, including rows whose option the model doesn't list, because OK compares
  // every row with its setting.
  for (InstalledOptionRow* row = table; row->key; ++row) {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t value = 0;
    if (GetSettingValue(row->settingId, sheet->working.devMode, sheet->working.settings, &type, &size, &value) !=
        kSettingOk)
      return 0;
    // Keeps the low 32 bits as a signed number, so 0xFFFFFFFF becomes -1. OK narrows the same way,
    // and an untouched value therefore compares equal.
    row->value = static_cast<INT>(static_cast<int32_t>(value));
  }
  if (!FillOptionList(window, sheet->state->model, table)) return 0;
  HWND list = GetDlgItem(window, kOptionList);
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  HWND combo = GetDlgItem(window, kOptionState);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  WCHAR text[64];
  // On goes in before off, which gives them the indexes 0 and 1 that ShowLineState selects. The
  // item data holds the value itself for OptionStateHandler to read back.
  for (INT value : {1, 0}) {
    LoadStateText(value, text, 64);
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), value);
  }
  INT line = 0;
  if (const InstalledOptionRow* row = SelectedRow(window, table, &line)) ShowLineState(window, row->value);
  // The general page procedure gets the message last, when the table is stored and both controls
  // are filled.
  return RunPageProcedure(window, WM_INITDIALOG, wParam, lParam, kInstalledOptionsPageId, kDialogModal);
}

INT_PTR CALLBACK InstalledOptionsDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return InstalledOptionsInit(window, wParam, lParam);
  return RunPageProcedure(window, message, wParam, lParam, kInstalledOptionsPageId, kDialogModal);
}

LRESULT OptionListHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow*,
                          const void*) {
  if (!context || !context->sheet) return 0;
  HWND dialog = context->window;
  // Handled before the table lookup and the selection test, so the table is freed even when no
  // line is selected.
  if (message == WM_DESTROY) {
    FreeDialogTable(context->sheet, dialog);
    return 0;
  }
  InstalledOptionRow* table = GetDialogOptionTable(context->sheet, dialog);
  if (message != WM_COMMAND || !table) return 0;
  INT line = 0;
  InstalledOptionRow* row = SelectedRow(dialog, table, &line);
  if (!row) return 0;
  switch (HIWORD(wParam)) {
    case LBN_SELCHANGE: ShowLineState(dialog, row->value); return 0;
    case LBN_DBLCLK: {
      // A double click flips the state: 1, or any other value but 0, becomes 0, and 0 becomes 1.
      // Box, line and table row all follow.
      const INT value = row->value ? 0 : 1;
      ShowLineState(dialog, value);
      SetOptionLine(dialog, ContextModel(context), table, line, value);
      SendMessageW(GetDlgItem(dialog, kOptionList), LB_SETCURSEL, static_cast<WPARAM>(line), 0);
      return 0;
    }
    default: return 0;
  }
}

LRESULT OptionStateHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow*,
                           const void*) {
  if (!context || message != WM_COMMAND || HIWORD(wParam) != CBN_SELCHANGE) return 0;
  HWND dialog = context->window;
  InstalledOptionRow* table = GetDialogOptionTable(context->sheet, dialog);
  INT line = 0;
  if (!table || !SelectedRow(dialog, table, &line)) return 0;
  HWND combo = GetDlgItem(dialog, kOptionState);
  const LRESULT choice = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (choice < 0) return 0;
  // Takes the value from the item data and not from the index, which runs the other way: index 0
  // carries 1 and index 1 carries 0.
  const INT value = static_cast<INT>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(choice), 0));
  SetOptionLine(dialog, ContextModel(context), table, line, value);
  SendMessageW(GetDlgItem(dialog, kOptionList), LB_SETCURSEL, static_cast<WPARAM>(line), 0);
  return 0;
}

LRESULT OptionsDefaultsHandler(HandlerContext* context, UINT message, WPARAM, LPARAM, const ControlRow* row,
                               const void*) {
  if (!context || message != WM_COMMAND) return 0;
  HWND dialog = context->window;
  SetFocus(GetDlgItem(dialog, row->controlId));
  InstalledOptionRow* table = GetDialogOptionTable(context->sheet, dialog);
  DeviceModel* model = ContextModel(context);
  if (!table) return 0;
  // Puts the model's defaults into the working table alone; the settings stay as they are until
  // OK, and Cancel still discards the change.
  for (InstalledOptionRow* entry = table; entry->key; ++entry) {
    ULONG_PTR value = 0;
    WORD type = 0;
    ModelInterfaceStatus status = kModelOk;
    if (GetModelDefaultValue(model, entry->settingId, &value, &type, &status) != 1) return 0;
    entry->value = static_cast<INT>(static_cast<int32_t>(value));
    // The number is taken out first, since the value may own memory that its type tells
    // FreeModelValue to release.
    FreeModelValue(value, type);
  }
  HWND list = GetDlgItem(dialog, kOptionList);
  // The count can be read once, as rewriting a line removes one and puts one back at the same
  // index.
  const INT lines = static_cast<INT>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (INT line = 0; line < lines; ++line) {
    const InstalledOptionRow* entry =
        FindTableRow(table, static_cast<DWORD>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(line), 0)));
    if (entry) SetOptionLine(dialog, model, table, line, entry->value);
  }
  // Rewriting the lines lost the selection, so it starts again at the first line and the box is
  // set to match.
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  INT line = 0;
  if (const InstalledOptionRow* entry = SelectedRow(dialog, table, &line)) ShowLineState(dialog, entry->value);
  return 0;
}

LRESULT OptionsOkHandler(HandlerContext* context, UINT message, WPARAM, LPARAM, const ControlRow*, const void*) {
  if (!context || message != WM_COMMAND) return 0;
  HWND dialog = context->window;
  const InstalledOptionRow* table = GetDialogOptionTable(context->sheet, dialog);
  if (!table) return 0;
  // Only the settings whose value the dialog changed are written.
  for (const InstalledOptionRow* entry = table; entry->key; ++entry) {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t current = 0;
    if (GetSettingValue(entry->settingId, context->devMode, context->settings, &type, &size, &current) != kSettingOk)
      return 0;
    if (static_cast<INT>(static_cast<int32_t>(current)) == entry->value) continue;
    const INT value = entry->value;
    if (SetSettingValue(entry->settingId, context->devMode, context->settings, kSettingTypeInt32, sizeof value,
                        &value) != kSettingOk)
      return 0;
  }
  // Reached only after all rows were compared and the changed ones written; a setting that can't
  // be read or written leaves the dialog open.
  EndDialog(dialog, kOptionsOk);
  return 0;
}

// Writes nothing: the working table is dropped when the window is destroyed.
LRESULT OptionsCancelHandler(HandlerContext* context, UINT message, WPARAM, LPARAM, const ControlRow*, const void*) {
  if (!context || message != WM_COMMAND) return 0;
  EndDialog(context->window, kOptionsCancel);
  return 0;
}

void InstallInstalledOptionsRows() {
  SetPageSetRows(kInstalledOptionsPageId, kOptionRows, static_cast<UINT>(sizeof kOptionRows / sizeof kOptionRows[0]));
}
