// The device page: its rows and the handlers that switch the editors below
// the list by the setting selected in it. A user without permission to
// change the printer still edits what is the user's own: the owner name,
// the user code and its password, and the save-to-file folder.
#include "printer_interface/pages/device_page.h"

#include <cstring>
#include <string>

#include "platform/ui/win_controls.h"
#include "platform/win/text/win_format.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/win_msgbox.h"
#include "printer_interface/text/resource_text.h"
#include "settings/access/setting_access.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/model/model_interface.h"
#include "settings/access/setting_names.h"

namespace {

// Each row's last field is the address of one of these two bytes, so they have to be named objects
// that live as long as the table does.
constexpr BYTE kKeep = kRowKeepOnReadOnly;
constexpr BYTE kFollow = kRowLabelFollowsControl;
constexpr WORD kEval = kItemEvaluateAll | kItemEvaluateCurrent;

// Zero is what the lookups below give for no setting, and ids from kFirstUiId up stand for texts
// of the page with no stored value. Handlers ask this before they let the generic code read or
// store something.
bool IsRealSetting(WORD id) { return id != 0 && id < kFirstUiId; }

// ---- Items ---------------------------------------------------------------------------------------

constexpr RowItem kListItems[] = {{setting_id::kOwnerNameSource, kEval},
                                  {setting_id::kPjlOutput, kEval},
                                  {setting_id::kMonochromeBlackOption, kEval},
                                  {setting_id::kSheetUnit, kEval},
                                  {setting_id::kOutputDpiCode, kEval},
                                  {setting_id::kPassedOn1035, kEval},
                                  {setting_id::kTakeOverDmScale, kEval},
                                  {setting_id::kStretchNoHalftone, kEval},
                                  {setting_id::kPassedOn1026, kEval},
                                  {setting_id::kPassedOn1027, kEval},
                                  {setting_id::kUserCode, kEval},
                                  {setting_id::kBypassTrayFeed, kEval},
                                  {setting_id::kLayoutUsesFeatureLevel, kEval},
                                  {setting_id::kFeatureLevelKey, kEval},
                                  {setting_id::kColourTrackingWord, kEval},
                                  {setting_id::kStaplingOn, kEval},
                                  {setting_id::kSaveToFileOn, kEval},
                                  {setting_id::kPaperSourceSyncOff, kEval}};
// The combo box edits the user code's switch (1053) where the list shows the code itself.
constexpr RowItem kComboItems[] = {
    {setting_id::kOwnerNameSource, kEval},        {setting_id::kPjlOutput, kEval},
    {setting_id::kMonochromeBlackOption, kEval},  {setting_id::kSheetUnit, kEval},
    {setting_id::kOutputDpiCode, kEval},          {setting_id::kPassedOn1035, kEval},
    {setting_id::kTakeOverDmScale, kEval},        {setting_id::kStretchNoHalftone, kEval},
    {setting_id::kPassedOn1026, kEval},           {setting_id::kPassedOn1027, kEval},
    {setting_id::kPassedOn1053, kEval},           {setting_id::kBypassTrayFeed, kEval},
    {setting_id::kLayoutUsesFeatureLevel, kEval}, {setting_id::kFeatureLevelKey, kEval},
    {setting_id::kColourTrackingWord, kEval},     {setting_id::kStaplingOn, kEval},
    {setting_id::kSaveToFileOn, kEval},           {setting_id::kPaperSourceSyncOff, kEval}};
// This count serves kComboItems as well, which has no count of its own. Both arrays hold 18 items
// in the same order and differ at index 10 alone, so a setting added to one needs its partner at
// the same place in the other.
constexpr INT kListCount = static_cast<INT>(sizeof kListItems / sizeof kListItems[0]);
constexpr RowItem kUserCodeItems[] = {{setting_id::kUserCode, kEval}};
// The folder (1051) is one of the box's items, or what is typed while saving
// to a file is selected would have no slot to go to.
constexpr RowItem kTextItems[] = {{kLogonNameUiId, 0},
                                  {setting_id::kOwnerName1, 0},
                                  {setting_id::kOwnerName2, 0},
                                  {setting_id::kUserCodePassword, 0},
                                  {setting_id::kOutputFolder, 0},
                                  {kEmptyLabelUiId, 0}};
constexpr RowItem kIconItems[] = {{setting_id::kBypassTrayFeed, kEval}};
// The second item is a parking place: OwnerNameEditHandler makes it current while the list is on
// another setting, so that commands and apply find no real setting to write to.
constexpr RowItem kOwnerNumberItems[] = {{setting_id::kOwnerCode, 0}, {kEmptyLabelUiId, 0}};

// ---- Parameter blocks ------------------------------------------------------------------------------

constexpr ListControlParams kListParams{
    kListModeSettings, kListTextName | kListTextTab, 150, kListStepOnDoubleClick | kListKeepLines, nullptr, nullptr};
constexpr ListControlParams kComboParams{kListModeChoices, 0, 0, 0, nullptr, nullptr};
constexpr ValueTextParams kValueTextParams{kValueTextState, kNoControl};
constexpr ChoiceTextParams kChoiceTextParams{kDeviceList};
constexpr IconParams kIconParams{1, 1, 0};

// Character ranges of the text boxes in their OEM form.
constexpr BYTE kNameSingle[] = {0x20, 0x7E, 0xA1, 0xDF, 0};
constexpr BYTE kNameDouble[] = {0x81, 0x40, 0xFC, 0xFC, 0};
constexpr BYTE kDigits[] = {'0', '9', 0};
constexpr BYTE kFolderSingle[] = {0x21, 0x7E, 0};
constexpr BYTE kNoDoubleFolder[] = {0xFF, 0xFF, 0x00, 0x00, 0};
constexpr BYTE kNoDoubleCode[] = {0xFC, 0xFC, 0x81, 0x40, 0};

constexpr CharacterRules kOwnerNameRules{kNameSingle, kNameDouble, nullptr, nullptr, 425};
constexpr CharacterRules kPasswordRules{kDigits, nullptr, nullptr, nullptr, kNoControl};
constexpr CharacterRules kFolderRules{kFolderSingle, kNoDoubleFolder, nullptr, nullptr, 736};
constexpr CharacterRules kLongCodeRules{kNameSingle, kNameDouble, nullptr, nullptr, 445};
constexpr CharacterRules kShortCodeRules{kNameSingle, kNoDoubleCode, nullptr, nullptr, 445};
constexpr CharacterRules kOwnerNumberRules{kDigits, nullptr, nullptr, nullptr, 743};

constexpr EditControlParams kOwnerNameEdit{0x102, 31, &kOwnerNameRules, nullptr, 0xFF};
// The second number of these blocks, here 4, is repeated as an EM_LIMITTEXT value in the code: 4
// and 128 in ChooseTextEdit, 24 and 8 in UserCodeEditHandler. Change both places together.
constexpr EditControlParams kPasswordEdit{0x202, 4, &kPasswordRules, nullptr, 0xFF};
constexpr EditControlParams kFolderEdit{0x302, 128, &kFolderRules, nullptr, 0xFF};
constexpr EditControlParams kLongCodeEdit{0x302, 24, &kLongCodeRules, nullptr, 0xFF};
constexpr EditControlParams kShortCodeEdit{0x302, 8, &kShortCodeRules, nullptr, 0xFF};
constexpr EditControlParams kOwnerNumberEdit{0x202, 12, &kOwnerNumberRules, nullptr, 0xFF};
// Edit rows point to a pointer to their block.
const EditControlParams* const kOwnerNameRef = &kOwnerNameEdit;
// Rows take a const void pointer, and an edit row's must be the address of one of these pointers,
// not of the block itself. Passing &kPasswordEdit where &kPasswordRef is expected compiles just as
// well but hands over the wrong level.
const EditControlParams* const kPasswordRef = &kPasswordEdit;
const EditControlParams* const kFolderRef = &kFolderEdit;
const EditControlParams* const kLongCodeRef = &kLongCodeEdit;
const EditControlParams* const kShortCodeRef = &kShortCodeEdit;
const EditControlParams* const kOwnerNumberRef = &kOwnerNumberEdit;

const SubDialogEntry kOptionsDialog[] = {
    {kInstalledOptionsTemplate, &InstalledOptionsDialogProc, static_cast<UINT>(kNoPageRows), kNoControl}};
const SubDialogEntry kFolderDialog[] = {
    {kOutputFolderTemplate, &OutputFolderDialogProc, static_cast<UINT>(kNoPageRows), kNoControl}};
const SubDialogSpec kOptionsSpec{kOptionsDialog, 1, kNoControl, 0, 0};
const SubDialogSpec kFolderSpec{kFolderDialog, 1, kNoControl, 0, 0};
const ButtonAction kOptionsAction{kActionSubDialog, &kOptionsSpec};
const ButtonAction kFolderAction{kActionSubDialog, &kFolderSpec};
const ButtonAction kResetAction{kActionDefaults, nullptr};

// The list's current item steers the other rows: their handlers look it up through
// GetDeviceListSetting and show, hide or retarget their control. The parameter blocks named for
// kUserCodeBox and kDeviceTextBox are placeholders, since those two handlers ignore the argument
// and choose a block for each message.
const ControlRow kDeviceRows[] = {
    {kDeviceList, kListCount, kListItems, kKindListBox, &DeviceListHandler, &kListParams, kNoControl, kNoControl,
     &kKeep},
    {kUserCodeBox, 1, kUserCodeItems, kKindEdit, &UserCodeEditHandler, &kShortCodeRef, kNoControl, kNoControl,
     &kFollow},
    {kDeviceValueCombo, kListCount, kComboItems, kKindComboBox, &DeviceValueHandler, &kComboParams, kNoControl,
     kNoControl, &kFollow},
    {kDeviceValueText, kListCount, kListItems, kKindValueText, &DeviceValueHandler, &kValueTextParams, kDeviceValueText,
     408, &kFollow},
    {kDeviceTextBox, 6, kTextItems, kKindEdit, &DeviceTextEditHandler, &kOwnerNameRef, kDeviceTextLabel, 405, &kFollow},
    {kOptionsButton, 0, nullptr, kKindPushButton, &DeviceSubDialogButtonHandler, &kOptionsAction, kNoControl,
     kNoControl, &kKeep},
    {kOutputFolderButton, 0, nullptr, kKindPushButton, &DeviceSubDialogButtonHandler, &kFolderAction, kNoControl,
     kNoControl, &kKeep},
    {kDeviceChoiceText, kListCount, kListItems, kKindChoiceText, nullptr, &kChoiceTextParams, kNoControl, kNoControl,
     &kKeep},
    {kDeviceIcon, 1, kIconItems, kKindIcon, &DeviceIconHandler, &kIconParams, kNoControl, kNoControl, &kKeep},
    {kOwnerNumberBox, 2, kOwnerNumberItems, kKindEdit, &OwnerNameEditHandler, &kOwnerNumberRef, kNoControl, 404,
     &kFollow},
    {kDeviceResetButton, 0, nullptr, kKindPushButton, &DeviceResetButtonHandler, &kResetAction, kNoControl, kNoControl,
     &kKeep},
};

// ---- Helpers ---------------------------------------------------------------------------------------

HWND Control(const HandlerContext* context, INT id) { return GetDlgItem(context->window, id); }

// The handlers below wrap this call: they do their own work before or after it and may pass other
// parameters than the row's. A handler carried by the context goes before the one registered for
// the row's kind, and with neither the message is answered with 0.
LRESULT RunGeneric(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                   const void* params) {
  RowHandler generic = GetContextGenericHandler(context);
  if (!generic) generic = GetGenericRowHandler(row->kind);
  return generic ? generic(context, message, wParam, lParam, row, params) : 0;
}

// The low 32 bits are read as signed, so a stored 0xFFFFFFFF comes back as -1. A failed read gives
// the fallback, and callers therefore pass a number that their comparison cannot mistake for a
// real match.
INT ReadSettingInt(const HandlerContext* context, WORD id, INT fallback) {
  uint64_t value = 0;
  return ReadPageSetting(context, id, &value) ? static_cast<INT>(static_cast<int32_t>(value)) : fallback;
}

// The stored value of a setting as text, to see whether a command changed it.
std::u16string ValueSnapshot(const HandlerContext* context, WORD id) {
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  // An empty string means that nothing could be read. Two failed reads compare equal, so a command
  // on a row without a real setting never counts as a change.
  if (!context || !IsRealSetting(id) ||
      GetSettingValue(id, context->devMode, context->settings, &type, &size, &value) != kSettingOk)
    return std::u16string();
  // The leading t keeps the kinds apart: the text 5 becomes t5 while the number 5 becomes 5, and
  // an empty or null text becomes t, which still differs from a failed read.
  if (type == kSettingTypeText) {
    const auto* text = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(value));
    return text ? std::u16string(u"t") + text : std::u16string(u"t");
  }
  const std::string number = std::to_string(value);
  return std::u16string(number.begin(), number.end());
}

// A value changed by an editor without a conflict leaves the other rows as
// they were; the list shows that value too, so the page is refreshed.
void RefreshAfterCommand(HandlerContext* context, const ControlRow* row, WORD id, const std::u16string& before) {
  // The snapshot has to be taken before the generic handler runs and this called after it. When
  // the context already carries a change it is left alone, so that a list of changed ids set by
  // the generic handler is not replaced by the null list given here.
  if (!context->changed && ValueSnapshot(context, id) != before) SetContextChange(context, 1, nullptr, row);
}

// Hiding alone would leave the window enabled, and IsEmptyFolderBox counts an enabled box without
// text as an empty folder.
void HideAndDisable(HWND window) {
  if (!window) return;
  ShowWindow(window, SW_HIDE);
  EnableWindow(window, FALSE);
}

void DisableWithLabel(HWND control, HWND label) {
  if (control) EnableWindow(control, FALSE);
  if (label) EnableWindow(label, FALSE);
}

// The box is shared by the owner names, the password and the folder, and this does not look at
// which one it holds. Callers first make sure that the list is on kSaveToFileOn. A disabled box
// never counts as empty, so a user is not held back by a box that takes no input.
bool IsEmptyFolderBox(const HandlerContext* context) {
  HWND box = Control(context, kDeviceTextBox);
  return box && IsWindowEnabled(box) && GetWindowTextLengthW(box) == 0;
}

// The setting shown on line `line` of the list: the list holds a line for
// every item that is neither disabled nor hidden, in item order.
WORD ListLineSetting(const HandlerContext* context, const ControlRow* row, INT line) {
  // LB_GETCURSEL answers LB_ERR, which is -1, when no line is selected; that ends here as no
  // setting.
  if (line < 0) return 0;
  INT n = 0;
  for (INT i = 0; i < row->itemCount; ++i) {
    const INT status = GetConstraintStatus(context->sheet, row->items[i].id);
    if (status == 1 || status == 6) continue;
    if (n++ == line) return row->items[i].id;
  }
  return 0;
}

// What the text box 1343 edits for the list's setting.
struct TextEditChoice {
  WORD target;
  // The address of one of the Ref pointers, as edit rows need it.
  const void* params;
  VisibilityRule rule;
  int style;  // 0 leave the box, 1 text, 2 four masked digits
  int limit;
};

// Maps the list's setting to the item the shared box edits, the block for its characters, the rule
// that shows it and its style. It changes nothing itself; DeviceTextEditHandler applies the result
// on activation and refresh.
TextEditChoice ChooseTextEdit(const HandlerContext* context, WORD selected) {
  // The starting choice stands for settings that need no text. Its rule has setting id 0, which
  // ApplyVisibilityRule treats as never matching, so the box and its label are hidden, and style 0
  // leaves the box's style as it was.
  TextEditChoice choice{kEmptyLabelUiId, &kOwnerNameRef, {kDeviceList, 0, 0, 0, kDeviceTextLabel}, 0, 0};
  if (selected == setting_id::kOwnerNameSource) {
    const INT source = ReadSettingInt(context, setting_id::kOwnerNameSource, -1);
    // Source 5 edits the second name, 0 shows the logon name, and any other value, including the
    // -1 of a failed read, falls to the first name.
    choice.target = source == 5 ? setting_id::kOwnerName2 : source == 0 ? kLogonNameUiId : setting_id::kOwnerName1;
    // The rule compares the source with itself for 5 and 0 and with 1 otherwise, so the box shows
    // for 0, 1 and 5. With source 3 the target is the first name, but the rule wants 1, finds 3
    // and hides the box.
    choice.rule = {kDeviceList, setting_id::kOwnerNameSource, 1, source == 5 || source == 0 ? source : 1,
                   kDeviceTextLabel};
    choice.style = 1;
    choice.limit = kOwnerNameBytes;
  } else if (selected == setting_id::kUserCode) {
    choice.target = setting_id::kUserCodePassword;
    choice.params = &kPasswordRef;
    // Compare 0 asks only that the list is on the user code; its value does not matter. The
    // folder's rule below uses compare 1 with value 1, so that box appears only while saving to a
    // file is switched on.
    choice.rule = {kDeviceList, setting_id::kUserCode, 0, 0, kDeviceTextLabel};
    choice.style = 2;
    choice.limit = 4;
  } else if (selected == setting_id::kSaveToFileOn) {
    choice.target = setting_id::kOutputFolder;
    choice.params = &kFolderRef;
    choice.rule = {kDeviceList, setting_id::kSaveToFileOn, 1, 1, kDeviceTextLabel};
    choice.style = 1;
    choice.limit = 128;
  }
  return choice;
}

// Gives the block for messages that arrive between refreshes, when only the row's current item is
// known. It has to agree with the params ChooseTextEdit sets, or text would be loaded under one
// set of character rules and checked under another.
const void* TextParamsFor(WORD id) {
  if (id == setting_id::kUserCodePassword) return &kPasswordRef;
  if (id == setting_id::kOutputFolder) return &kFolderRef;
  return &kOwnerNameRef;
}

void SetBoxStyle(HWND box, int style, int limit) {
  if (!box || !style) return;
  LONG_PTR bits = GetWindowLongPtrW(box, GWL_STYLE);
  // ES_NUMBER can be switched on a living edit control through its style bits. Masking cannot,
  // which is why it goes through EM_SETPASSWORDCHAR, where a zero character shows plain text
  // again. Both must be undone when the box moves from the password to a name or folder.
  bits = style == 2 ? (bits | ES_NUMBER) : (bits & ~static_cast<LONG_PTR>(ES_NUMBER));
  SetWindowLongPtrW(box, GWL_STYLE, bits);
  SendMessageW(box, EM_SETPASSWORDCHAR, style == 2 ? u'*' : 0, 0);
  // The limit holds back typing only; text already in the box or set by the program is not cut to
  // it.
  SendMessageW(box, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
}

// The label of the logon name: the model's name of the UI id, the row's
// string and the label suffix; left alone when it would not fit.
void SetLogonNameLabel(const HandlerContext* context, const ControlRow* row) {
  HWND label = Control(context, kDeviceTextLabel);
  if (!label) return;
  const WCHAR* name = nullptr;
  ModelRecord* record = nullptr;
  ModelInterfaceStatus status = kModelOk;
  // A record may be handed out even when the call fails or gives no name, so it is released on
  // this way out as well as at the end.
  if (GetModelFeature(context->model, kLogonNameUiId, nullptr, nullptr, &name, &record, &status) != 1 || !name) {
    if (record) ReleaseModelRecord(record);
    return;
  }
  HMODULE module = GetPagesResourceModule();
  WCHAR part[15] = {};
  WCHAR suffix[4] = {};
  if (row->stringId != kNoControl) LoadStringW(module, static_cast<UINT>(row->stringId), part, 15);
  LoadStringW(module, kLabelSuffixString, suffix, 4);
  size_t nameLength = 0;
  while (name[nameLength]) ++nameLength;
  size_t partLength = 0;
  while (part[partLength]) ++partLength;
  // The suffix is left out of the test because the buffer has room for it: the name and part take
  // at most kLabelChars - 1, the suffix at most 3, and the terminator 1, which makes kLabelChars +
  // 3 of the kLabelChars + 4 available.
  if (nameLength + partLength < static_cast<size_t>(kLabelChars)) {
    WCHAR text[kLabelChars + 4] = {};
    wsprintfW(text, u"%s%s%s", name, part, suffix);
    SetWindowTextW(label, text);
  }
  // Released only after the label is set, so the name obtained together with the record is no
  // longer needed.
  ReleaseModelRecord(record);
}

// Edit rows whose current item is a UI id have nothing to commit: only the
// kept record goes (the edit kind releases it on apply).
LRESULT ReleaseEditRecord(HandlerContext* context, const ControlRow* row, const void* params) {
  // PSN_APPLY is sent whatever message the caller is handling, because that is the one on which
  // the edit kind lets go of its record. The result is dropped so that a release can never hold up
  // leaving or closing the page.
  RunGeneric(context, static_cast<UINT>(PSN_APPLY), 0, 0, row, params);
  return 0;
}

}  // namespace

// ---- Rules and selection ------------------------------------------------------------------------

WORD GetDeviceListSetting(const HandlerContext* context) {
  if (!context || !context->rows) return 0;
  const RowItem* item = GetCurrentRowItem(context, FindRowByControlId(context->rows, context->rowCount, kDeviceList));
  return item ? item->id : 0;
}

// Shows a control only while the leader row's current item is the rule's setting and, with compare
// 1, while that setting has the rule's value. Handlers call it after the generic handler, so that
// its decision on visibility is the last one. The return value tells them whether the control was
// shown.
int ApplyVisibilityRule(HandlerContext* context, INT controlId, const VisibilityRule* rule) {
  if (!context || !rule) return 0;
  HWND control = Control(context, controlId);
  HWND extra = rule->extraControlId != kNoControl ? Control(context, rule->extraControlId) : nullptr;
  const RowItem* leader =
      GetCurrentRowItem(context, FindRowByControlId(context->rows, context->rowCount, rule->leaderControlId));
  bool shown = leader && rule->settingId != 0 && leader->id == rule->settingId;
  // The fallback is one more than the wanted value, so a setting that cannot be read never
  // matches: for value 1 it reads as 2 and the control is hidden.
  if (shown && rule->compare == 1) shown = ReadSettingInt(context, rule->settingId, rule->value + 1) == rule->value;
  if (!shown) {
    HideAndDisable(control);
    HideAndDisable(extra);
    return 0;
  }
  // Shown as the control's own setting allows.
  const ControlRow* row = FindRowByControlId(context->rows, context->rowCount, controlId);
  // The status belongs to the control's current item, so a row that serves several settings must
  // have its index set before the rule is applied. The extra control, usually a label, gets the
  // same status to look alike.
  const INT status = row ? GetCurrentItemStatus(context, row) : -1;
  if (control) SetControlState(control, status);
  if (extra) SetControlState(extra, status);
  return 1;
}

// Gives -1 when there is no sheet or the text cannot be built, and otherwise the message box's
// answer. The callers ignore it: they refuse the action whether or not the warning could be shown.
int ShowEmptyFolderWarning(HandlerContext* context) {
  if (!context || !context->sheet) return -1;
  // The titles come from the sheet's choice lists, so the warning names the settings as the page
  // does; one without a title becomes an empty text rather than a null argument to the formatter.
  auto title = [context](WORD id) -> const WCHAR* {
    const SettingChoiceList* list = FindPageChoiceList(context->sheet, id);
    return list && list->title ? list->title : u"";
  };
  HMODULE module = GetPagesResourceModule();
  WCHAR join[128] = {};
  WCHAR tail[128] = {};
  LoadStringW(module, kEmptyFolderJoin, join, 128);
  LoadStringW(module, kEmptyFolderTail, tail, 128);
  WCHAR text[512] = {};
  if (!FormatResourceString(text, 512, kEmptyFolderMessage, title(setting_id::kSaveToFileOn), join,
                            title(setting_id::kOutputFolder), tail))
    return -1;
  return ShowResourceMessageBox(context->window, kWarningCaptionString, nullptr, MB_ICONWARNING, kGivenText, text);
}

// ---- Row handlers ---------------------------------------------------------------------------------

LRESULT DeviceListHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                          const void* params) {
  if (!context || !row) return 0;
  if (message == WM_COMMAND) {
    const UINT code = HIWORD(wParam);
    // The row's block asks for a step to the next choice on a double click, which would change a
    // setting, so the click is dropped before the generic handler sees it.
    if (code == LBN_DBLCLK && !context->permission) return 0;
    // When LBN_SELCHANGE arrives the list box already has the new line, but the row's current item
    // is still the old one because the generic handler has not run yet. That gap lets the code see
    // which setting is being left and which one is entered.
    if (code == LBN_SELCHANGE && GetDeviceListSetting(context) == setting_id::kSaveToFileOn) {
      const INT line = static_cast<INT>(SendMessageW(Control(context, kDeviceList), LB_GETCURSEL, 0, 0));
      if (ListLineSetting(context, row, line) != setting_id::kSaveToFileOn && IsEmptyFolderBox(context)) {
        ShowEmptyFolderWarning(context);
        SetFocus(Control(context, kDeviceTextBox));
        // Refused: the page refreshes and the list shows the folder's line again.
        SetContextChange(context, 1, nullptr, row);
        // Returning without the generic handler is what keeps the row on kSaveToFileOn; had it
        // run, the row would have followed the new line and the refresh would confirm the move.
        return 1;
      }
    }
  }
  return RunGeneric(context, message, wParam, lParam, row, params);
}

LRESULT UserCodeEditHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                            const void*) {
  if (!context || !row) return 0;
  // Without a sheet state to ask, the long form is assumed. It takes 24 characters where the short
  // one takes 8.
  const bool longCode = !context->sheet || !context->sheet->state || TestModelOption(context->sheet->state, 0x2);
  const void* chosen = longCode ? &kLongCodeRef : &kShortCodeRef;
  HWND box = Control(context, row->controlId);
  if (message == static_cast<UINT>(PSN_SETACTIVE)) {
    // Activation uses the long block in both cases. The limit is sent after the generic handler so
    // that it has the last word, and typing stops at 8 characters when the short form applies.
    const LRESULT result = RunGeneric(context, message, wParam, lParam, row, &kLongCodeRef);
    SendMessageW(box, EM_LIMITTEXT, longCode ? 24 : 8, 0);
    const VisibilityRule rule{kDeviceList, setting_id::kUserCode, 0, 0, kNoControl};
    ApplyVisibilityRule(context, row->controlId, &rule);
    return result;
  }
  // A stored code longer than the box takes is put back as it was by the
  // text check, which sends EN_CHANGE again: that one has nothing to check.
  static thread_local bool checking = false;
  // The repeated EN_CHANGE comes in while the RunGeneric call below is still running, on the same
  // thread, so a flag per thread is enough to recognise it. The flag must be cleared once that
  // call returns, or later typing would go unchecked.
  const bool textChange = message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE;
  if (textChange && checking) return 0;
  if (textChange) checking = true;
  const std::u16string before =
      message == WM_COMMAND ? ValueSnapshot(context, setting_id::kUserCode) : std::u16string();
  const LRESULT result = RunGeneric(context, message, wParam, lParam, row, chosen);
  if (message == WM_COMMAND) RefreshAfterCommand(context, row, setting_id::kUserCode, before);
  if (textChange) checking = false;
  if (message == kMsgRefresh) {
    const VisibilityRule rule{kDeviceList, setting_id::kUserCode, 0, 0, kNoControl};
    ApplyVisibilityRule(context, row->controlId, &rule);
  }
  return result;
}

// Serves both the combo box and the value text. Commands go to the generic handler and are
// followed by a refresh if the value changed; activation and refresh first bring the row to the
// list's setting, then correct what the generic handler showed, depending on the permission.
LRESULT DeviceValueHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                           const void* params) {
  if (!context || !row) return 0;
  if (message == WM_COMMAND) {
    // The id is fetched before the command runs, so that both snapshots are of the same setting
    // even if handling the command moves the row.
    const RowItem* item = GetCurrentRowItem(context, row);
    const WORD id = item ? item->id : 0;
    const std::u16string before = ValueSnapshot(context, id);
    const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
    RefreshAfterCommand(context, row, id, before);
    return result;
  }
  if (message != static_cast<UINT>(PSN_SETACTIVE) && message != kMsgRefresh)
    return RunGeneric(context, message, wParam, lParam, row, params);
  const WORD selected = GetDeviceListSetting(context);
  // This must precede the generic handler, which works on the row's current item and would
  // otherwise fill the control for the setting selected before.
  SyncRowToControl(context->window, context, row, context->pageId, kDeviceList);
  const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
  HWND control = Control(context, row->controlId);
  if (!control) return result;
  // The two rows can differ here: with the list on kUserCode the value text finds its item, while
  // the combo box has kPassedOn1053 in that place and counts as not listed.
  const bool listed = FindRowItemBySetting(row, selected) >= 0;
  const bool combo = row->kind == kKindComboBox;
  if (context->permission) {
    if (listed) return result;
    HWND codeBox = Control(context, kUserCodeBox);
    // The combo box gives way to the user code's box. The test looks at the window itself, so it
    // relies on UserCodeEditHandler having dealt with its row first; that row stands earlier in
    // kDeviceRows.
    if (combo && codeBox && IsWindowVisible(codeBox)) {
      ShowWindow(control, SW_HIDE);
      return result;
    }
    if (combo) SendMessageW(control, CB_RESETCONTENT, 0, 0);
    ShowWindow(control, SW_SHOW);
    EnableWindow(control, FALSE);
    // The value text says there is nothing to choose.
    if (HWND text = Control(context, kDeviceValueText)) {
      WCHAR none[256] = {};
      LoadStringW(GetPagesResourceModule(), kNoValueString, none, 256);
      SetWindowTextW(text, none);
      EnableWindow(text, FALSE);
    }
    return result;
  }
  if (!listed) {
    ShowWindow(control, SW_HIDE);
    return result;
  }
  ShowWindow(control, SW_SHOW);
  // Without permission the value stays editable for the user's own two settings. The combo box
  // gets here only with kSaveToFileOn, as kUserCode is not among its items and was hidden above.
  EnableWindow(control, selected == setting_id::kUserCode || selected == setting_id::kSaveToFileOn);
  return result;
}

// One box edits five different texts. Activation and refresh choose the text from the list and
// record it as the row's current item; the other messages read that item back, so typing and apply
// reach the setting the box was last filled for.
LRESULT DeviceTextEditHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const ControlRow* row, const void*) {
  if (!context || !row) return 0;
  HWND box = Control(context, row->controlId);
  const WORD selected = GetDeviceListSetting(context);
  if (message == static_cast<UINT>(PSN_SETACTIVE) || message == kMsgRefresh) {
    const TextEditChoice choice = ChooseTextEdit(context, selected);
    const INT index = FindRowItemBySetting(row, choice.target);
    if (index >= 0) SetRowCurrentIndex(context, row, index);
    // A refresh that the box's own setting caused leaves the box as the
    // user is typing in it.
    const bool fromItself =
        message == kMsgRefresh && IsSettingInChangedList(reinterpret_cast<const WORD*>(lParam), choice.target);
    if (choice.target != kEmptyLabelUiId && !fromItself) SetBoxStyle(box, choice.style, choice.limit);
    LRESULT result = 0;
    // A refresh has nothing to load for a UI id, so the generic handler is left out then. On
    // activation it runs in either case, which gives the row its first setup.
    if (IsRealSetting(choice.target) || message == static_cast<UINT>(PSN_SETACTIVE))
      result = RunGeneric(context, message, wParam, lParam, row, choice.params);
    if (choice.target == kLogonNameUiId) {
      WCHAR name[kOwnerNameBytes + 1] = {};
      // The logon name is not a setting, so the box is filled here and made read-only instead of
      // being loaded by the generic handler.
      FormatLogonOwnerName(name, kOwnerNameBytes, kNameSingle, kNameDouble);
      SetWindowTextW(box, name);
      SendMessageW(box, EM_SETREADONLY, TRUE, 0);
      SetLogonNameLabel(context, row);
    } else {
      // Needed on each pass, because the same box may have been left read-only by the logon name.
      SendMessageW(box, EM_SETREADONLY, FALSE, 0);
    }
    const int shown = ApplyVisibilityRule(context, row->controlId, &choice.rule);
    // Without permission the password, the folder and the second owner name stay editable. For the
    // owner name that means source 5; with source 0 or 1 the box is shown but disabled together
    // with its label.
    if (!context->permission && shown) {
      HWND label = Control(context, kDeviceTextLabel);
      if ((selected != setting_id::kOwnerNameSource && selected != setting_id::kUserCode &&
           selected != setting_id::kSaveToFileOn) ||
          (selected == setting_id::kOwnerNameSource && choice.target != setting_id::kOwnerName2))
        DisableWithLabel(box, label);
    }
    return result;
  }
  const RowItem* current = GetCurrentRowItem(context, row);
  const bool real = current && IsRealSetting(current->id);
  const void* params = real ? TextParamsFor(current->id) : &kOwnerNameRef;
  // Leaving the page is refused with 1 while the folder is wanted but empty. This has to come
  // before the generic handler, which would otherwise take the empty text as the new folder.
  if (message == static_cast<UINT>(PSN_KILLACTIVE) && selected == setting_id::kSaveToFileOn &&
      IsEmptyFolderBox(context)) {
    ShowEmptyFolderWarning(context);
    ReleaseEditRecord(context, row, params);
    SetFocus(box);
    return 1;
  }
  if (real) return RunGeneric(context, message, wParam, lParam, row, params);
  if (message == static_cast<UINT>(PSN_KILLACTIVE) || message == static_cast<UINT>(PSN_APPLY) ||
      message == static_cast<UINT>(PSN_RESET))
    return ReleaseEditRecord(context, row, params);
  return 0;
}

LRESULT DeviceSubDialogButtonHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const ControlRow* row, const void* params) {
  if (!context || !row) return 0;
  // The check covers both sub-dialog buttons, since they share this handler. The command stops
  // here, so no dialog opens until the box has text, and the focus shows the user where to type.
  if (message == WM_COMMAND && GetDeviceListSetting(context) == setting_id::kSaveToFileOn &&
      IsEmptyFolderBox(context)) {
    ShowEmptyFolderWarning(context);
    SetFocus(Control(context, kDeviceTextBox));
    return 0;
  }
  return RunGeneric(context, message, wParam, lParam, row, params);
}

LRESULT DeviceIconHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                          const void* params) {
  if (!context || !row) return 0;
  const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
  if (message == static_cast<UINT>(PSN_SETACTIVE) || message == kMsgRefresh) {
    // The rule looks only at the list's selection: the icon appears while kBypassTrayFeed is
    // selected, whatever its value, and is hidden otherwise.
    const VisibilityRule rule{kDeviceList, setting_id::kBypassTrayFeed, 0, 0, kNoControl};
    ApplyVisibilityRule(context, row->controlId, &rule);
  }
  return result;
}

// Works like DeviceTextEditHandler for a box with one real setting, kOwnerCode. It is current
// while the list is on kOwnerNameSource; otherwise the empty label item takes its place and there
// is nothing to commit.
LRESULT OwnerNameEditHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* params) {
  if (!context || !row) return 0;
  const WORD selected = GetDeviceListSetting(context);
  if (message == static_cast<UINT>(PSN_SETACTIVE) || message == kMsgRefresh) {
    const WORD target = selected == setting_id::kOwnerNameSource ? setting_id::kOwnerCode : kEmptyLabelUiId;
    const INT index = FindRowItemBySetting(row, target);
    if (index >= 0) SetRowCurrentIndex(context, row, index);
    LRESULT result = 0;
    if (IsRealSetting(target) || message == static_cast<UINT>(PSN_SETACTIVE))
      result = RunGeneric(context, message, wParam, lParam, row, params);
    const INT source = ReadSettingInt(context, setting_id::kOwnerNameSource, -1);
    // The same mapping as in ChooseTextEdit, so this box and the name box appear for the same
    // sources: 0, 1 and 5.
    const VisibilityRule rule{kDeviceList, setting_id::kOwnerNameSource, 1, source == 5 || source == 0 ? source : 1,
                              kOwnerNumberLabel};
    const int shown = ApplyVisibilityRule(context, row->controlId, &rule);
    if (!context->permission && shown && source != 5) {
      DisableWithLabel(Control(context, row->controlId), Control(context, kOwnerNumberLabel));
      // Disabling the windows does not touch the setting's status, so it is marked on the sheet
      // too. This happens for sources 0 and 1, as source 5 leaves the number to the user.
      SetConstraintStatus(context->sheet, setting_id::kOwnerCode, 1);
    }
    return result;
  }
  const RowItem* current = GetCurrentRowItem(context, row);
  if (current && IsRealSetting(current->id)) return RunGeneric(context, message, wParam, lParam, row, params);
  if (message == static_cast<UINT>(PSN_KILLACTIVE) || message == static_cast<UINT>(PSN_APPLY) ||
      message == static_cast<UINT>(PSN_RESET))
    return ReleaseEditRecord(context, row, params);
  return 0;
}

LRESULT DeviceResetButtonHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const ControlRow* row, const void* params) {
  if (!context || !row) return 0;
  // With permission the generic button carries out the row's kActionDefaults. Other messages go
  // there as well, so only the click itself differs for a user without permission.
  if (context->permission || message != WM_COMMAND) return RunGeneric(context, message, wParam, lParam, row, params);
  // Without permission only the user's own entries go back to their defaults.
  constexpr WORD kOwn[] = {setting_id::kOwnerName2,       setting_id::kOwnerCode,    setting_id::kUserCode,
                           setting_id::kUserCodePassword, setting_id::kSaveToFileOn, setting_id::kOutputFolder};
  // The first failure ends the command with 1 before a change is reported; settings handled before
  // it keep their defaults.
  for (WORD id : kOwn)
    if (!ResetSettingToDefault(context->model, context->devMode, id, context->settings)) return 1;
  // The page refreshes; naming the ids brings their lines of the list up to date too.
  auto* ids = static_cast<WORD*>(GlobalAlloc(GPTR, sizeof kOwn + sizeof(WORD)));
  // Without memory the pointer stays null, and the page is still refreshed, just without named
  // ids.
  if (ids) std::memcpy(ids, kOwn, sizeof kOwn);
  SetContextChange(context, 1, ids, row);
  SetFocus(Control(context, row->controlId));
  return 0;
}

INT_PTR CALLBACK DevicePageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunPageProcedure(window, message, wParam, lParam, kDevicePageId, kDialogTopPage);
}

void InstallDevicePageRows() {
  // The table is registered with its length taken from the array, so a new row needs no count
  // changed here. The rows of the two dialogs that the page's buttons open are installed along
  // with it.
  SetPageSetRows(kDevicePageId, kDeviceRows, static_cast<UINT>(sizeof kDeviceRows / sizeof kDeviceRows[0]));
  SetPageProcedure(kDevicePageId, &DevicePageProc);
  InstallInstalledOptionsRows();
  InstallOutputFolderRows();
}
