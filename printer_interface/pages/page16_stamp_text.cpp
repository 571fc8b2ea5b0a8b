// Document page 16: its rows, its procedure, the stamp comparison when the
// page opens, the record of the nine stamp settings and the live sample.
#include "printer_interface/pages/page16_stamp_text.h"

#include <cstring>

#include "platform/win/text/win_format.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/win_time.h"
#include "printer_interface/controls/control_kinds.h"
#include "printer_interface/text/resource_text.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"

namespace {

// The settings a StampRecord mirrors, in record order: the order in which
// they are written, with the value type and size of each write. Settings 300
// and 302 are stored as a byte and taken as their 16-bit returned type.
struct StampField {
  // The table entry carries the type and size of each copy; in BuildStampRecord the type and size
  // that GetSettingValue reports are not consulted.
  WORD setting;
  SettingValueType type;
  // In bytes. For a text it counts one WCHAR more than the array in StampRecord, which holds the
  // terminator.
  UINT size;
  size_t offset;
};
// BuildStampRecord and ApplyStampRecord both walk this table, so an entry added, dropped or
// resized here changes reading and writing together.
constexpr StampField kStampFields[] = {
    {setting_id::kStampNameField, kSettingTypeText, sizeof(StampRecord::name) + 2, offsetof(StampRecord, name)},
    {setting_id::kLabelText, kSettingTypeText, sizeof(StampRecord::text) + 2, offsetof(StampRecord, text)},
    {setting_id::kLabelColour, kSettingTypeUInt32, 4, offsetof(StampRecord, color)},
    {setting_id::kLabelColourKey, kSettingTypeUInt16, 2, offsetof(StampRecord, style)},
    {setting_id::kPassedOn455, kSettingTypeInt32, 4, offsetof(StampRecord, frame)},
    {setting_id::kLabelFrame, kSettingTypeUInt16, 2, offsetof(StampRecord, mode)},
    {setting_id::kLabelCorner, kSettingTypeUInt16, 2, offsetof(StampRecord, position)},
    {setting_id::kStampPerSheet, kSettingTypeInt32, 4, offsetof(StampRecord, offset)},
    {setting_id::kLabelFont, kSettingTypeFontRecord, sizeof(LOGFONTW), offsetof(StampRecord, font)},
};
// The name array is 64 bytes and the text array 128, so they hold 32 and 64 characters with the
// terminator on top: 66 and 130 bytes. A change to either array stops the build here, because
// these sizes are also the lengths passed to SetSettingValue.
static_assert(sizeof(StampRecord::name) + 2 == 66 && sizeof(StampRecord::text) + 2 == 130);

// Items, parameters and rows.
constexpr WORD kItemFlags = kItemEvaluateAll | kItemEvaluateCurrent;
constexpr RowItem kPositionItem[] = {{setting_id::kLabelCorner, kItemFlags}};
constexpr RowItem kPrintTextItem[] = {{setting_id::kStampTextOn, kItemFlags}};
constexpr RowItem kTextItem[] = {{setting_id::kLabelText, kItemFlags}};
constexpr RowItem kPrintDateItem[] = {{setting_id::kLabelDateOn, kItemFlags}};
constexpr RowItem kPrintTimeItem[] = {{setting_id::kLabelTimeOn, kItemFlags}};

constexpr ListControlParams kPositionList{kListModeChoices, 0, 0, 0, nullptr, nullptr};

// The stamp text: every character but the double quote and the control
// characters, as the label prints it in Unicode ("Café" as well as "社外秘");
// a character the code page lacks stands as '?' in the check. Its length is
// counted in characters, the 64 the stamp record holds.
constexpr BYTE kTextSingleBytes[] = {0x20, 0x7E, 0x80, 0xFF, 0};
constexpr BYTE kTextDoubleBytes[] = {0x81, 0x40, 0xFC, 0xFC, 0};
constexpr BYTE kTextForbidden[] = {0x22, 0};
constexpr CharacterRules kTextRules{kTextSingleBytes, kTextDoubleBytes,       kTextForbidden,
                                    nullptr,          kStampTextCharsMessage, kStampTextLengthMessage};
constexpr EditControlParams kTextEdit{kEditText | kEditDropsDecimals, kStampSampleChars, &kTextRules, nullptr,
                                      kEditCheckAtKillActive | kEditCheckAtValidate};
// The edit row takes the address of this pointer, one level of indirection more than the combo box
// row, which takes its parameters directly. Row parameters travel as untyped pointers, so the
// compiler does not notice a mix-up.
constexpr const EditControlParams* kTextEditRef = &kTextEdit;

// The two check boxes for date and time, the one for the text, and the text box share
// StampSampleSourceHandler because their settings make up the sample. The position does not enter
// it and has no handler of its own. The sample row has no setting: its text comes from
// ShowStampTextSample alone.
const ControlRow kStampRows[] = {
    {kStampPositionControl, 1, kPositionItem, kKindComboBox, nullptr, &kPositionList, 1763, 402, nullptr},
    {kStampPrintTextControl, 1, kPrintTextItem, kKindCheckBox, StampSampleSourceHandler, nullptr,
     kStampPrintTextControl, 410, nullptr},
    {kStampTextControl, 1, kTextItem, kKindEdit, StampSampleSourceHandler, &kTextEditRef, 5160, 408, nullptr},
    {kStampPrintDateControl, 1, kPrintDateItem, kKindCheckBox, StampSampleSourceHandler, nullptr,
     kStampPrintDateControl, 440, nullptr},
    {kStampPrintTimeControl, 1, kPrintTimeItem, kKindCheckBox, StampSampleSourceHandler, nullptr,
     kStampPrintTimeControl, 413, nullptr},
    {kStampSampleControl, 0, nullptr, kKindEdit, StampTextSampleHandler, nullptr, kNoControl, kNoControl, nullptr},
};

// A window without sheet state gives a null printer, which ApplyStampRecord passes on to
// ReadStampRecord as it is.
HANDLE SheetPrinter(HWND window) {
  const SheetState* state = GetWindowSheetState(window);
  return state ? state->printer : nullptr;
}

// Copies a text of at most `chars` - 1 characters and its terminator.
void CopyFieldText(WCHAR* field, int chars, const WCHAR* text) {
  int n = 0;
  // The count is tested before the character is read, so a longer text is cut without reading past
  // the limit. With 33 for the name field, at most 32 characters are copied and the terminator
  // lands at index 32. A null text leaves an empty field.
  for (; text && n < chars - 1 && text[n]; ++n) field[n] = text[n];
  field[n] = 0;
}

bool ReadFlag(const HandlerContext* context, WORD id, INT* flag) {
  // On a failed read the caller's flag keeps its earlier value; on success it gets the low 32 bits
  // of the setting.
  uint64_t value = 0;
  if (!ReadPageSetting(context, id, &value)) return false;
  *flag = static_cast<INT>(value & 0xFFFFFFFF);
  return true;
}

}  // namespace

// ---- The stamp record ---------------------------------------------------------------------------

int BuildStampRecord(DeviceModel* model, const void* devMode, const void* settings, StampRecord* record) {
  (void)model;
  if (!devMode || !record) return 0;
  // This also clears padding and the space behind short texts, so the bytes of the record depend
  // on nothing but the settings.
  std::memset(record, 0, sizeof *record);
  auto* bytes = reinterpret_cast<BYTE*>(record);
  for (const StampField& field : kStampFields) {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t value = 0;
    // The first setting that cannot be read ends the build with the record partly filled, so the
    // record is usable only when 1 is returned.
    if (GetSettingValue(field.setting, devMode, settings, &type, &size, &value) != kSettingOk) return 0;
    // The 64-bit value is an address for texts and the font, and the number itself for the other
    // types. The table's type decides which reading applies; for a number this pointer is never
    // followed.
    const auto* address = reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(value));
    if (field.type == kSettingTypeText) {
      if (!address) return 0;
      CopyFieldText(reinterpret_cast<WCHAR*>(bytes + field.offset), static_cast<int>(field.size / sizeof(WCHAR)),
                    reinterpret_cast<const WCHAR*>(address));
    } else if (field.type == kSettingTypeFontRecord) {
      if (!address) return 0;
      std::memcpy(bytes + field.offset, address, field.size);
    } else {
      // Copies the low bytes of the value, which come first in memory on little-endian Windows: a
      // value of 3 with size 2 stores the bytes 03 00.
      std::memcpy(bytes + field.offset, &value, field.size);
    }
  }
  return 1;
}

INT ApplyStampRecord(LPCWSTR name, HWND window, INT mode, DeviceModel* model, void* devMode, void* settings) {
  // An empty name is treated like no name at all, so ReadStampRecord sees only null or a real
  // name.
  if (name && !name[0]) name = nullptr;
  StampRecord record{};
  // Nothing has been written yet at this point, so a failed read leaves the settings as they were.
  if (ReadStampRecord(SheetPrinter(window), name, &record, FALSE, model) != kStampOk) return kStampApplyNoRecord;
  // Only name and text are emptied; colour, frame, position, font and the rest still come from the
  // record just read.
  if (mode == kStampApplyEmptied) {
    std::memset(record.name, 0, sizeof record.name);
    std::memset(record.text, 0, sizeof record.text);
  }
  const auto* bytes = reinterpret_cast<const BYTE*>(&record);
  for (const StampField& field : kStampFields) {
    const BYTE* value = bytes + field.offset;
    SettingAccessResult written;
    if (field.type == kSettingTypeText || field.type == kSettingTypeFontRecord) {
      // Texts and the font are passed as the address of a pointer to the data, numbers as the
      // address of the data itself. Passing `value` here as in the other branch would make the
      // text's own characters be taken for an address.
      written = SetSettingValue(field.setting, devMode, settings, field.type, field.size, &value);
    } else {
      written = SetSettingValue(field.setting, devMode, settings, field.type, field.size, value);
    }
    // Fields written before the failure stay written: if the fourth fails, the first three already
    // hold the record's values.
    if (written != kSettingOk) return kStampApplyFailed;
  }
  return kStampApplyDone;
}

// ---- Opening the page ---------------------------------------------------------------------------

void CheckCurrentStamp(HandlerContext* context) {
  if (!context || !context->sheet || !context->sheet->state) return;
  HANDLE printer = context->sheet->state->printer;
  StampRecord record{};
  // Settings that name no stamp have nothing to compare, so the page opens without a message.
  if (!BuildStampRecord(context->model, context->devMode, context->settings, &record) || !record.name[0]) return;
  const UINT warning = MB_ICONWARNING;
  switch (IsStampRecordStored(printer, &record, context->model)) {
    case kStampOk: return;
    case kStampDiffers:
      // OK saves the stamp of the current settings to the store; Cancel goes the other way and
      // loads the record stored under the same name into the settings.
      if (ShowResourceMessageBox(context->window, kWarningCaptionString, nullptr, MB_OKCANCEL | warning,
                                 kStampDiffersMessage, nullptr) == IDOK) {
        SaveStampRecord(printer, &record, context->model);
      } else {
        ApplyStampRecord(record.name, context->window, kStampApplyWhole, context->model, context->devMode,
                         context->settings);
      }
      return;
    case kStampNotStored:
      // The user is only informed here, not asked: with room the stamp is added under its name.
      if (CanAddStamp(printer, record.name, context->model) == kStampOk) {
        ShowResourceMessageBox(context->window, kWarningCaptionString, nullptr, MB_OK | warning, kStampStoredMessage,
                               nullptr);
        SaveStampRecord(printer, &record, context->model);
      } else {
        ShowResourceMessageBox(context->window, kWarningCaptionString, nullptr, MB_OK | warning, kStampNoRoomMessage,
                               nullptr);
        // With no room, the record read without a name is applied with name and text emptied. Once
        // that is written, the next opening of the page stops at the empty name and does not
        // repeat the message.
        ApplyStampRecord(nullptr, context->window, kStampApplyEmptied, context->model, context->devMode,
                         context->settings);
      }
      return;
    // Any other answer, such as a failed comparison, changes neither the store nor the settings.
    default: return;
  }
}

LRESULT StampPageInitDialog(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam) {
  // The general initialisation runs first and its result is returned unchanged, since the answer
  // to WM_INITDIALOG decides whether Windows sets the default focus.
  const LRESULT result = TopPageInitDialog(context, message, wParam, lParam);
  CheckCurrentStamp(context);
  return result;
}

INT_PTR StampPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = GetPageMessageHandler(message, wParam, lParam, kDialogTopPage);
  if (!handler) return FALSE;
  // Only this message is redirected, and StampPageInitDialog still calls the general handler, so
  // the page adds a step rather than replacing one.
  if (message == WM_INITDIALOG) handler = StampPageInitDialog;
  return DispatchPageMessage(window, message, wParam, lParam, kStampPageId, kDialogTopPage, handler);
}

// ---- The sample -----------------------------------------------------------------------------------

void FormatStampTextSample(INT textFlag, LPCWSTR text, INT dateFlag, INT timeFlag, LPWSTR out) {
  // The buffer must hold kStampSampleChars + 1 characters, because the whole length is copied at
  // the end however short the sample is.
  if (!out) return;
  // The text alone may fill the sample; the date part then falls beyond it.
  WCHAR sample[kStampSampleChars + 32] = {};
  int n = 0;
  // A flag counts as on only when it is exactly 1. "Draft" with the time on at five past nine
  // gives "Draft(09:05)", with no space before the bracket.
  if (textFlag == 1)
    for (; text && text[n] && n < kStampSampleChars; ++n) sample[n] = text[n];
  if (dateFlag == 1 || timeFlag == 1) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    WCHAR part[32] = {};
    int k = wsprintfW(part, u"(");
    if (dateFlag == 1) k += wsprintfW(part + k, u"%02d/%02d/%02d", now.wYear % 100, now.wMonth, now.wDay);
    if (dateFlag == 1 && timeFlag == 1) k += wsprintfW(part + k, u" ");
    if (timeFlag == 1) k += wsprintfW(part + k, u"%02d:%02d", now.wHour, now.wMinute);
    wsprintfW(part + k, u")");
    // The longest part, "(YY/MM/DD HH:MM)", is 16 characters, so even after a text of 64 it fits
    // the 32 spare places of `sample`.
    for (const WCHAR* p = part; *p; ++p) sample[n++] = *p;
  }
  // Cuts the sample to its limit: a text of 60 characters with date and time makes 76, of which
  // the first 64 remain.
  sample[kStampSampleChars] = 0;
  std::memcpy(out, sample, (kStampSampleChars + 1) * sizeof(WCHAR));
}

int ShowStampTextSample(HandlerContext* context) {
  HWND control = context ? GetDlgItem(context->window, kStampSampleControl) : nullptr;
  if (!control) return 0;
  INT textFlag = 0, dateFlag = 0, timeFlag = 0;
  uint64_t text = 0;
  // If one of the four settings cannot be read, the control keeps its previous text instead of
  // showing a partial sample.
  if (!ReadFlag(context, setting_id::kStampTextOn, &textFlag) ||
      !ReadPageSetting(context, setting_id::kLabelText, &text) ||
      !ReadFlag(context, setting_id::kLabelDateOn, &dateFlag) ||
      !ReadFlag(context, setting_id::kLabelTimeOn, &timeFlag))
    return 0;
  WCHAR sample[kStampSampleChars + 1] = {};
  FormatStampTextSample(textFlag, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(text)), dateFlag, timeFlag, sample);
  SetWindowTextW(control, sample);
  return 1;
}

LRESULT StampTextSampleHandler(HandlerContext* context, UINT message, WPARAM, LPARAM, const ControlRow*, const void*) {
  // WM_COMMAND is left out on purpose of order: an edit control reports text set by
  // ShowStampTextSample as a change, and answering that here would set the text again.
  if (message == static_cast<UINT>(PSN_SETACTIVE) || message == kMsgRefresh) ShowStampTextSample(context);
  return 0;
}

LRESULT StampSampleSourceHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const ControlRow* row, const void* params) {
  RowHandler generic = GetContextGenericHandler(context);
  // The generic handler must run first: it handles the change to the setting, and
  // ShowStampTextSample reads the settings, not the controls. Called the other way round, the
  // sample would lag one change behind.
  const LRESULT result = generic ? generic(context, message, wParam, lParam, row, params) : 0;
  // A change without a conflict brings no page refresh: the sample follows
  // the setting here.
  if (message == WM_COMMAND) ShowStampTextSample(context);
  return result;
}

// Rows and procedure are registered under the same page id that StampPageProc passes to
// DispatchPageMessage; the three have to stay equal.
void InstallStampPage() {
  SetPageSetRows(kStampPageId, kStampRows, sizeof kStampRows / sizeof kStampRows[0]);
  SetPageProcedure(kStampPageId, reinterpret_cast<DLGPROC>(&StampPageProc));
}
