// The mode entry dialog (page id 21): its rows, the title and mode caption
// chosen by the model's option word, the entry fields each mode shows, the
// character rules of the document name by mode, and the checks of the number
// of copies (1 to 500) and of the code (empty or all of its digits).
#include "printer_interface/pages/mode_entry_dialog.h"

#include "platform/win/base/win_memory.h"
#include "platform/win/win_msgbox.h"
#include "printer_interface/text/oem_text.h"
#include "printer_interface/text/resource_text.h"
#include "settings/services/code_pages.h"

namespace {

constexpr WORD kEval = kItemEvaluateAll | kItemEvaluateCurrent;
constexpr RowItem kModeItems[] = {{setting_id::kPrintMode, kEval}};
constexpr RowItem kCaptionItems[] = {{kModeCaptionUiId, kEval}};
constexpr RowItem kUserCodeItems[] = {{setting_id::kUserCode, kItemEvaluateAll}};
constexpr RowItem kPasswordItems[] = {{setting_id::kUserCodePassword, kEval}};
constexpr RowItem kCountItems[] = {{setting_id::kModeNumberText, kEval}};
constexpr RowItem kCodeItems[] = {{setting_id::kModeDigitsText, kEval}};
constexpr RowItem kFolderItems[] = {{setting_id::kPassedOn335, kEval}};
constexpr RowItem kNameItems[] = {{setting_id::kModeText, kEval}};

constexpr ListControlParams kComboParams{kListModeChoices, 0, 0, 0, nullptr, nullptr};
constexpr ChoiceTextParams kDescriptionParams{kNoControl};

constexpr BYTE kDigits[] = {0x30, 0x39, 0};
constexpr BYTE kNoDoubleBytes[] = {0};
constexpr BYTE kNameSingle[] = {0x20, 0x7E, 0xA1, 0xDF, 0};
constexpr BYTE kNameDouble[] = {0x81, 0x40, 0xFC, 0xFC, 0};

constexpr UINT kCountWarning = 4726;
constexpr UINT kCodeWarning = 735;
constexpr UINT kStoredNameWarning = 4723;
constexpr UINT kNameWarning = 445;

// Text flags: 0x102 neither empty nor blank, 0x202 may be empty, 0x302 may be
// empty but not blank.
constexpr WORD kTextNotEmpty = kEditText | kEditRefusesBlank;
constexpr WORD kTextMayBeEmpty = kEditText | kEditDropsDecimals;
constexpr WORD kTextNotBlank = kEditText | kEditRefusesBlank | kEditDropsDecimals;
static_assert(kTextNotEmpty == 0x102 && kTextMayBeEmpty == 0x202 && kTextNotBlank == 0x302);

constexpr EditControlParams kUserCodeEdit{kEditText, 24, nullptr, nullptr, 0};
constexpr EditControlParams kPasswordEdit{kEditText, 4, nullptr, nullptr, 0};
constexpr CharacterRules kCountRules{kDigits, kNoDoubleBytes, nullptr, nullptr, kCountWarning};
constexpr EditControlParams kCountEdit{kTextNotEmpty, 3, &kCountRules, nullptr, 0x35};
constexpr CharacterRules kCodeRules{kDigits, kNoDoubleBytes, nullptr, nullptr, kCodeWarning};
constexpr EditControlParams kCodeEdit{kTextNotBlank, 4, &kCodeRules, nullptr, 0x35};

// The document name: double-byte characters and 24 characters when the model
// takes wide names (or in the stored mode), else 12 single-byte characters.
constexpr CharacterRules kStoredNameRules{kNameSingle, kNameDouble, nullptr, nullptr, kStoredNameWarning};
constexpr CharacterRules kWideNameRules{kNameSingle, kNameDouble, nullptr, nullptr, kNameWarning};
constexpr CharacterRules kNarrowNameRules{kNameSingle, kNoDoubleBytes, nullptr, nullptr, kNameWarning};
constexpr EditControlParams kStoredNameEdit{kTextNotEmpty, 24, &kStoredNameRules, nullptr, 0x11};
constexpr EditControlParams kWideNameEdit{kTextMayBeEmpty, 24, &kWideNameRules, nullptr, 0xFF};
constexpr EditControlParams kNarrowNameEdit{kTextMayBeEmpty, 12, &kNarrowNameRules, nullptr, 0xFF};

const EditControlParams* const kUserCodeRef = &kUserCodeEdit;
const EditControlParams* const kPasswordRef = &kPasswordEdit;
const EditControlParams* const kCountRef = &kCountEdit;
const EditControlParams* const kCodeRef = &kCodeEdit;
// The name row's own block: the handler puts the block of the mode in its place.
const EditControlParams* const kNameRef = &kWideNameEdit;

#define PK_ROW(control, items, kind, handler, params, label, string)                                            \
  ControlRow {                                                                                                  \
    control, static_cast<INT>(sizeof(items) / sizeof((items)[0])), items, kind, handler, params, label, string, \
        nullptr                                                                                                 \
  }
const ControlRow kModeRows[] = {
    PK_ROW(kModeCombo, kModeItems, kKindComboBox, &ModeComboHandler, &kComboParams, kModeComboLabel, 410),
    PK_ROW(kModeCaption, kCaptionItems, kKindStateFollower, &ShowModeCaption, nullptr, kNoControl, kNoControl),
    PK_ROW(kModeUserCodeBox, kUserCodeItems, kKindEdit, &ShowModeFields, &kUserCodeRef, kNoControl, kNoControl),
    PK_ROW(kModePasswordBox, kPasswordItems, kKindEdit, &ShowModeFields, &kPasswordRef, kNoControl, kNoControl),
    PK_ROW(kModeCountBox, kCountItems, kKindEdit, &CheckNumberEntryHandler, &kCountRef, kModeCountLabel, 5050),
    PK_ROW(kModeCountState, kCountItems, kKindStateFollower, nullptr, nullptr, kNoControl, kNoControl),
    PK_ROW(kModeCodeBox, kCodeItems, kKindEdit, &CheckFullLengthEntryHandler, &kCodeRef, kModeCodeLabel, 404),
    PK_ROW(kModeCodeState, kCodeItems, kKindStateFollower, nullptr, nullptr, kNoControl, kNoControl),
    PK_ROW(kModeFolderCombo, kFolderItems, kKindComboBox, nullptr, &kComboParams, kModeFolderLabel, 418),
    PK_ROW(kModeNameBox, kNameItems, kKindEdit, &ModeTextEntryHandler, &kNameRef, kModeNameLabel, 409),
    PK_ROW(kModeDescription, kModeItems, kKindChoiceText, nullptr, &kDescriptionParams, kNoControl, kNoControl),
};
#undef PK_ROW

// Which entry fields each mode shows: the user code, then its password.
constexpr bool kFieldsShown[4][2] = {{false, false}, {true, true}, {true, false}, {false, false}};

// A warning of a box is on screen: a focus change while it is up brings no
// second one (a key per control of the dialog in the sheet's store 1).
constexpr INT kGuardStore = 1;
constexpr uint64_t kGuardKey = 0x4D4F44450000ull;
const BYTE kGuardMark = 1;

// The focus goes back to the box once the focus change that is under way
// has ended: a message to the row, posted through the dialog.
void ReturnFocus(const HandlerContext* context, const ControlRow* row, HWND box) {
  SetFocus(box);
  PostMessageW(context->window, kMsgRowPrivate1, static_cast<WPARAM>(row->controlId), 0);
}

bool IsFocusReturn(UINT message, const ControlRow* row, WPARAM wParam) {
  return message == kMsgRowPrivate1 && row && static_cast<INT>(wParam) == row->controlId;
}

bool IsActivation(UINT message) { return message == static_cast<UINT>(PSN_SETACTIVE) || message == kMsgRefresh; }

LRESULT RunGeneric(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                   const void* params) {
  RowHandler generic = GetContextGenericHandler(context);
  return generic ? generic(context, message, wParam, lParam, row, params) : 0;
}

DWORD ModelOptions(const HandlerContext* context) {
  return context && context->sheet && context->sheet->state ? context->sheet->state->modelOptions : 0;
}

const EditControlParams* RowEditParams(const ControlRow* row) {
  const auto* const* indirect = row ? static_cast<const EditControlParams* const*>(row->params) : nullptr;
  return indirect ? *indirect : nullptr;
}

bool WarningShown(const HandlerContext* context, const ControlRow* row) {
  return FindSheetStoreEntry(context->sheet, kGuardStore, kGuardKey | static_cast<uint32_t>(row->controlId),
                             context->window) != nullptr;
}

// Shows the formatted warning once at a time for the box: the box's answer,
// or -1 when another is up or it cannot be shown.
int ShowGuardedWarning(HandlerContext* context, const ControlRow* row, HWND box, const WCHAR* text) {
  const uint64_t key = kGuardKey | static_cast<uint32_t>(row->controlId);
  if (AddSheetStoreEntry(context->sheet, kGuardStore, key, context->window, const_cast<BYTE*>(&kGuardMark)) != 1)
    return -1;
  const int answer = ShowResourceMessageBox(box, kWarningCaptionString, nullptr, MB_ICONWARNING, kGivenText, text);
  RemoveSheetStoreEntry(context->sheet, kGuardStore, key, context->window);
  return answer;
}

const WCHAR* RowTitle(const HandlerContext* context, const ControlRow* row) {
  const INT current = GetRowCurrentIndex(context, row);
  const WCHAR* title = GetItemChoiceTitle(context, row, current >= 0 ? current : 0);
  return title ? title : u"";
}

// The box's text in the OEM code page, at most `chars` characters read: 1,
// 0 when it cannot be read or converted.
int ReadBoxText(HWND box, int chars, LPSTR* oem, int* length) {
  *oem = nullptr;
  *length = 0;
  WCHAR text[130] = {};
  if (chars > 129) chars = 129;
  GetWindowTextW(box, text, chars + 1);
  return WideToOemAlloc(text, oem, length);
}

}  // namespace

const SubDialogEntry kModeDialogEntry{kModeTemplate, &ModeDialogProc, kModePageId, 0};

UINT ModeDialogTitleId(DWORD options) {
  const bool first = options & kModeOptionFirst, second = options & kModeOptionSecond,
             third = options & kModeOptionThird;
  if (first && second) return third ? 4725 : 474;
  if (third) return 0;
  if (first) return 475;
  if (second) return 476;
  return 0;
}

void SetModeDialogTitle(HWND dialog) {
  SheetState* state = GetWindowSheetState(dialog);
  if (!state) return;
  const UINT id = ModeDialogTitleId(state->modelOptions);
  if (id == 0) return;
  WCHAR title[kJoinedTextChars] = {};
  if (JoinResourceStrings(GetPagesResourceModule(), title, static_cast<INT>(id), kNoControl, kNoControl) && title[0])
    SetWindowTextW(dialog, title);
}

INT_PTR ModeDialogInit(HWND window, WPARAM wParam, LPARAM lParam) {
  const INT_PTR result = RunPageProcedure(window, WM_INITDIALOG, wParam, lParam, kModePageId, kDialogModal);
  SetModeDialogTitle(window);
  return result;
}

INT_PTR CALLBACK ModeDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return ModeDialogInit(window, wParam, lParam);
  return RunPageProcedure(window, message, wParam, lParam, kModePageId, kDialogModal);
}

const EditControlParams* ModeTextParams(uint64_t mode, BOOL hasState, DWORD options) {
  if (mode == 3) return &kStoredNameEdit;
  if (!hasState || (options & kModeOptionWideName)) return &kWideNameEdit;
  return &kNarrowNameEdit;
}

LRESULT ModeComboHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                         const void* params) {
  uint64_t before = 0;
  const bool known = context && ReadPageSetting(context, setting_id::kPrintMode, &before);
  const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
  // A mode written without touching another setting re-evaluates nothing by
  // itself, yet the caption, the fields, the description and the name's
  // limit all follow the mode: report it so the page is brought up to date.
  uint64_t after = 0;
  if (!known || context->changed || !ReadPageSetting(context, setting_id::kPrintMode, &after) || after == before)
    return result;
  auto* ids = static_cast<WORD*>(GlobalAlloc(GPTR, 2 * sizeof(WORD)));
  if (ids) ids[0] = setting_id::kPrintMode;
  SetContextChange(context, 1, ids, row);
  return result;
}

LRESULT ShowModeCaption(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                        const void* params) {
  uint64_t mode = 0;
  if (IsActivation(message) && context && row && ReadPageSetting(context, setting_id::kPrintMode, &mode)) {
    const DWORD options = ModelOptions(context);
    UINT id = 0;
    if (mode == 1 && (options & kModeOptionFirst)) id = kModeCaptionFirst;
    else if (mode == 2 && (options & kModeOptionSecond)) id = kModeCaptionSecond;
    else if (mode == 3 && (options & kModeOptionThird)) id = kModeCaptionThird;
    WCHAR text[kJoinedTextChars] = {};
    if (id && JoinResourceStrings(GetPagesResourceModule(), text, static_cast<INT>(id), kNoControl, kNoControl))
      SetWindowTextW(GetDlgItem(context->window, row->controlId), text);
  }
  return RunGeneric(context, message, wParam, lParam, row, params);
}

LRESULT ShowModeFields(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                       const void* params) {
  const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
  uint64_t mode = 0;
  if (!IsActivation(message) || !context || !row || !ReadPageSetting(context, setting_id::kPrintMode, &mode))
    return result;
  const bool user = row->controlId == kModeUserCodeBox;
  const INT label = user ? kModeUserCodeLabel : kModePasswordLabel;
  const bool shown = mode < 4 && kFieldsShown[mode][user ? 0 : 1];
  for (INT id : {row->controlId, label}) {
    HWND control = GetDlgItem(context->window, id);
    if (!control) continue;
    EnableWindow(control, shown ? TRUE : FALSE);
    ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
  }
  return result;
}

LRESULT ModeTextEntryHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* params) {
  uint64_t mode = 0;
  if (context) ReadPageSetting(context, setting_id::kPrintMode, &mode);
  const BOOL hasState = context && context->sheet && context->sheet->state;
  const EditControlParams* chosen = ModeTextParams(mode, hasState, ModelOptions(context));
  if (IsActivation(message) && context && row)
    SendMessageW(GetDlgItem(context->window, row->controlId), EM_LIMITTEXT, chosen->maxLength, 0);
  (void)params;
  return RunGeneric(context, message, wParam, lParam, row, &chosen);
}

int CheckNumberEntry(HandlerContext* context, const ControlRow* row, HWND box) {
  if (!context || !row || !box) return 0;
  LPSTR oem = nullptr;
  int length = 0;
  const EditControlParams* edit = RowEditParams(row);
  // Read past the box's limit, so that a longer text is not cut into a number.
  if (!ReadBoxText(box, 32, &oem, &length)) return 0;
  DWORD number = 0;
  const bool empty = length == 0;
  const bool isNumber = !empty && ParseDecimalInt(oem, &number);
  GlobalFree(oem);
  if (empty) return 1;
  if (!isNumber) return 0;
  const LONG value = static_cast<LONG>(number);
  if (value >= kModeCountLow && value <= kModeCountHigh) return 1;
  if (IsWindowEnabled(box) && !WarningShown(context, row)) {
    WCHAR text[512] = {};
    if (FormatResourceString(text, 512, kModeCountRangeString, RowTitle(context, row), kModeCountLow, kModeCountHigh) >
        0)
      ShowGuardedWarning(context, row, box, text);
    ShowEditValue(context, row, edit, box);
    ReturnFocus(context, row, box);
  }
  return 0;
}

// The copies and the code take their text once it passes its check, not at
// every keystroke as other text boxes do: a refused text never reaches the
// setting.
static bool IsTextChange(UINT message, WPARAM wParam) { return message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE; }

LRESULT CheckNumberEntryHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const ControlRow* row, const void* params) {
  if (IsTextChange(message, wParam)) return 0;
  if (context && IsFocusReturn(message, row, wParam)) {
    SetFocus(GetDlgItem(context->window, row->controlId));
    return 0;
  }
  const bool checked = message == kMsgValidate || (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS);
  if (checked && context && row && !CheckNumberEntry(context, row, GetDlgItem(context->window, row->controlId)))
    return 1;
  return RunGeneric(context, message, wParam, lParam, row, params);
}

int CheckFullLengthEntry(HandlerContext* context, const ControlRow* row, HWND box) {
  if (!context || !row || !box) return 1;
  if (!IsWindowEnabled(box)) return 3;
  const EditControlParams* edit = RowEditParams(row);
  const int full = edit ? static_cast<int>(edit->maxLength) : 4;
  WCHAR text[129] = {};
  GetWindowTextW(box, text, 129);
  int length = 0;
  while (text[length]) ++length;
  if (length == 0 || length == full) return 1;
  // A focus change while the warning is up refuses the text again, without a
  // second warning, so the refused text is never taken behind it.
  if (WarningShown(context, row)) return 2;
  LONG low = 0, high = 0;
  GetRowValueRange(context, row, &low, &high);
  WCHAR message[512] = {};
  if (FormatResourceString(message, 512, kCodeWarning, RowTitle(context, row), high) > 0)
    ShowGuardedWarning(context, row, box, message);
  return 2;
}

LRESULT CheckFullLengthEntryHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* params) {
  if (IsTextChange(message, wParam)) return 0;
  if (context && IsFocusReturn(message, row, wParam)) {
    SetFocus(GetDlgItem(context->window, row->controlId));
    return 0;
  }
  const bool focusLoss = message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS;
  // OK checks the code too: a short code must not leave the dialog through
  // a click that comes without a focus change.
  if ((focusLoss || message == kMsgValidate) && context && row) {
    HWND box = GetDlgItem(context->window, row->controlId);
    if (CheckFullLengthEntry(context, row, box) == 2) {
      ReturnFocus(context, row, box);
      return focusLoss ? 0 : 1;
    }
  }
  return RunGeneric(context, message, wParam, lParam, row, params);
}

void InstallModeEntryDialog() {
  SetPageSetRows(kModePageId, kModeRows, static_cast<UINT>(sizeof kModeRows / sizeof kModeRows[0]));
}

const ControlRow* ModeDialogRows(UINT* count) {
  if (count) *count = static_cast<UINT>(sizeof kModeRows / sizeof kModeRows[0]);
  return kModeRows;
}
