// Document page 1: paper source and media type, collation and reverse order,
// the finisher settings, and the buttons to the paper handling, paper size,
// paper feed, media and mode entry dialogs. The paper feed button is never
// seen: it opens its dialog by itself when the page order becomes 9. The mode
// entry button is named after the entry modes the device model offers.
#include "printer_interface/pages/document_page1.h"

#include "platform/ui/win_controls.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/controls/control_kinds.h"
#include "printer_interface/pages/mode_entry_dialog.h"
#include "printer_interface/pages/preview_controls.h"
#include "settings/services/module_state.h"
#include "settings/access/setting_names.h"

namespace {

// Describes page 1 as a table of control rows and puts it, with the tables of four of the dialogs
// its buttons open, into the framework's page tables. A row ties a control to the settings it
// shows, its parameters, its label and, where needed, a handler. Both button handlers defined here
// let the generic handler finish first and then, on activation or refresh, adjust what it left:
// one hides its button and may open the dialog itself, the other picks a caption or hides the
// button. The rows hold addresses of the constants below, so these must live as long as the table.
constexpr WORD kPageOrder = 320;
// A value of setting 320, unrelated to page id 9, which is the paper handling dialog; the feed
// dialog this value opens has page id 19.
constexpr uint64_t kPageOrderOpensFeed = 9;
// A setting id. The reverse order check box also has number 1032, but as a control id, which is a
// separate range.
constexpr WORD kPjlOutput = 1032;
// No row of the table owns control 1762. ModeEntryButtonHandler enables and disables it, so it
// stops following setting 1032 if the mode entry row is removed.
constexpr INT kPjlPicture = 1762;
constexpr INT kModeEntryFirstString = 474;  // both modes; 475 the first only, 476 the second only
constexpr INT kModeEntryKeyString = 415;
constexpr INT kModeEntryTailString = 477;

constexpr WORD kEval = kItemEvaluateAll | kItemEvaluateCurrent;
constexpr RowItem kPaperSourceItems[] = {{setting_id::kPaperSource, kEval}};
constexpr RowItem kPjlMediaTypeItems[] = {{setting_id::kPjlMediaType, kEval}};
constexpr RowItem kPassedOn438Items[] = {{setting_id::kPassedOn438, kEval}};
constexpr RowItem kItems900A[] = {{0x900A, kEval}};
constexpr RowItem kItems900B[] = {{0x900B, kEval}};
constexpr RowItem kDuplexGateOptionItems[] = {{setting_id::kDuplexGateOption, kEval}};
constexpr RowItem kFinishProgramItems[] = {{setting_id::kFinishProgram, kEval}};
constexpr RowItem kDmCollateItems[] = {{setting_id::kDmCollate, kEval}};
constexpr RowItem kItems900E[] = {{0x900E, kEval}};
// The Staple and Punch lists choose the positions the job feeds by; 377 and
// 379 look alike in the model but are the fax's cover kind and one-job choice.
constexpr RowItem kStaplePositionItems[] = {{setting_id::kPositionSource1, kEval}};
constexpr RowItem kPunchPositionItems[] = {{setting_id::kPositionSource2, kEval}};
constexpr RowItem kItems9004[] = {{0x9004, kEval}};
constexpr RowItem kReverseOrderItems[] = {{setting_id::kReverseOrder, kEval}};
constexpr RowItem kCoverSheetOnlyItems[] = {{setting_id::kCoverSheetOnly, kEval}};
constexpr RowItem kFinishMarginsItems[] = {{setting_id::kFinishMargins, kEval}};
constexpr RowItem kFinishBinItems[] = {{setting_id::kFinishBin, kEval}};
constexpr RowItem kPassedOn488Items[] = {{setting_id::kPassedOn488, kEval}};
constexpr RowItem kPassedOn487Items[] = {{setting_id::kPassedOn487, kEval}};

// One block serves all the combo box rows of this page, so a change here reaches each of those
// lists.
constexpr ListControlParams kChoiceList{kListModeChoices, 0, 0, kListStateBitmaps, nullptr, nullptr};
// 1017 is the control id of the media type list in the table below; if that list is renumbered,
// this has to change with it.
constexpr RowPictureParams kPicture1761{1017};
// A row takes its option byte by address, so the flag needs an object of its own and cannot be
// written into the row as a plain value.
constexpr BYTE kKeepOnReadOnly = kRowKeepOnReadOnly;

// The sub-dialogs; where a spec names a setting, its constraints are
// checked before the dialog opens.
constexpr SubDialogEntry kMediaEntry[] = {{kMediaTemplate, &MediaDialogProcedure, kMediaPageId, kNoControl}};
constexpr SubDialogEntry kHandlingEntry[] = {
    {kPaperHandlingTemplate, &PaperHandlingDialogProcedure, kPaperHandlingPageId, kNoControl}};
constexpr SubDialogEntry kSizeEntry[] = {{kPaperSizeTemplate, &PaperSizeDialogProcedure, kPaperSizePageId, kNoControl}};
constexpr SubDialogEntry kFeedEntry[] = {{kPaperFeedTemplate, &PaperFeedDialogProcedure, kPaperFeedPageId, kNoControl}};
constexpr SubDialogEntry kModeEntry[] = {{kModeTemplate, &ModeDialogProc, kModePageId, kNoControl}};
// The media dialog names no setting and so opens without that check. The other four name 481, 267,
// 0x9004 and 0x7003.
constexpr SubDialogSpec kMediaSpec{kMediaEntry, 1, kNoControl, 0, 0};
constexpr SubDialogSpec kHandlingSpec{kHandlingEntry, 1, kNoControl, 1, 481};
constexpr SubDialogSpec kSizeSpec{kSizeEntry, 1, kNoControl, 1, 267};
// 0x9004 is also the item bound to the feed button's own row, 1003.
constexpr SubDialogSpec kFeedSpec{kFeedEntry, 1, kNoControl, 1, 0x9004};
// Unlike the other four dialogs, this one gets no rows from InstallDocumentPage1.
constexpr SubDialogSpec kModeSpec{kModeEntry, 1, kNoControl, 1, 0x7003};
// Shared by buttons 1004 and 1006: both open the same dialog and differ only in the item their
// rows are bound to, 0x900A or 0x900B.
constexpr ButtonAction kMediaButton{kActionSubDialog, &kMediaSpec};
constexpr ButtonAction kHandlingButton{kActionSubDialog, &kHandlingSpec};
constexpr ButtonAction kSizeButton{kActionSubDialog, &kSizeSpec};
constexpr ButtonAction kFeedButton{kActionSubDialog, &kFeedSpec};
constexpr ButtonAction kModeButton{kActionSubDialog, &kModeSpec};

// The item count comes from sizeof, so the items argument must be a true array whose size is known
// here; a pointer would give a wrong count. kDocumentBoundItems qualifies because its extern
// declaration states its size.
#define PK_ROW(control, items, kind, handler, params, label, string, option)                                           \
  ControlRow {                                                                                                         \
    control, static_cast<INT>(sizeof(items) / sizeof((items)[0])), items, kind, handler, params, label, string, option \
  }
// For controls bound to no setting: the item count is 0 and the item pointer null, so a handler on
// such a row must not expect a current item.
#define PK_BARE(control, kind, handler, params, option) \
  ControlRow { control, 0, nullptr, kind, handler, params, kNoControl, kNoControl, option }

// Control 1190 appears twice, as the state follower bound to 0x900E and as the label of list 1021,
// so renumbering it means changing both rows. A check box names itself as its label, as 1031 does.
const ControlRow kPage1Rows[] = {
    PK_ROW(1016, kPaperSourceItems, kKindComboBox, nullptr, &kChoiceList, 1182, 409, nullptr),
    PK_ROW(1017, kPjlMediaTypeItems, kKindComboBox, nullptr, &kChoiceList, 1183, 410, nullptr),
    PK_ROW(1020, kPassedOn438Items, kKindComboBox, nullptr, &kChoiceList, 1189, kNoControl, nullptr),
    PK_ROW(1004, kItems900A, kKindPushButton, nullptr, &kMediaButton, kNoControl, kNoControl, &kKeepOnReadOnly),
    PK_ROW(1006, kItems900B, kKindPushButton, nullptr, &kMediaButton, kNoControl, kNoControl, &kKeepOnReadOnly),
    PK_BARE(1001, kKindPushButton, nullptr, &kHandlingButton, &kKeepOnReadOnly),
    PK_ROW(1013, kDuplexGateOptionItems, kKindComboBox, nullptr, &kChoiceList, 1180, 407, nullptr),
    PK_ROW(1015, kFinishProgramItems, kKindComboBox, nullptr, &kChoiceList, 1181, 416, nullptr),
    PK_ROW(1031, kDmCollateItems, kKindCheckBox, nullptr, nullptr, 1031, 5051, nullptr),
    PK_ROW(1190, kItems900E, kKindStateFollower, nullptr, nullptr, kNoControl, kNoControl, nullptr),
    PK_BARE(1005, kKindPushButton, &ModeEntryButtonHandler, &kModeButton, &kKeepOnReadOnly),
    PK_BARE(1002, kKindPushButton, nullptr, &kSizeButton, &kKeepOnReadOnly),
    PK_ROW(1018, kStaplePositionItems, kKindComboBox, nullptr, &kChoiceList, 1184, 414, nullptr),
    PK_ROW(1019, kPunchPositionItems, kKindComboBox, nullptr, &kChoiceList, 1185, 412, nullptr),
    PK_ROW(1003, kItems9004, kKindPushButton, &HiddenAutoOpenButtonHandler, &kFeedButton, kNoControl, kNoControl,
           &kKeepOnReadOnly),
    PK_BARE(1187, kKindCustom, &PreviewControlHandler, nullptr, &kKeepOnReadOnly),
    PK_BARE(1186, kKindCustom, &PreviewControlHandler, nullptr, &kKeepOnReadOnly),
    PK_ROW(kNoControl, kDocumentBoundItems, kKindCustom, nullptr, nullptr, kNoControl, kNoControl, nullptr),
    PK_ROW(1032, kReverseOrderItems, kKindCheckBox, nullptr, nullptr, 1032, 406, nullptr),
    PK_ROW(1021, kCoverSheetOnlyItems, kKindComboBox, nullptr, &kChoiceList, 1190, 408, nullptr),
    PK_ROW(1022, kFinishMarginsItems, kKindComboBox, nullptr, &kChoiceList, 1191, 440, nullptr),
    PK_ROW(1023, kFinishBinItems, kKindComboBox, nullptr, &kChoiceList, 1192, 422, nullptr),
    PK_ROW(1033, kPassedOn488Items, kKindCheckBox, nullptr, nullptr, 1033, 421, nullptr),
    PK_ROW(1035, kPassedOn487Items, kKindCheckBox, nullptr, nullptr, 1035, 411, nullptr),
    PK_BARE(1761, kKindCustom, &PreviewControlHandler, &kPicture1761, nullptr),
};
// Stops the build when a row is added or dropped without this number being changed too.
static_assert(sizeof kPage1Rows / sizeof kPage1Rows[0] == 25);
#undef PK_ROW
#undef PK_BARE

// The property sheet's activation code is compared with the message itself, so handlers receive it
// directly and not wrapped in WM_NOTIFY.
bool IsActivation(UINT message) { return message == static_cast<UINT>(PSN_SETACTIVE) || message == kMsgRefresh; }

// Passes the message on unchanged to the handler the context supplies. Without one the result is
// 0, and the callers still go on to their own steps.
LRESULT RunGeneric(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                   const void* params) {
  RowHandler generic = GetContextGenericHandler(context);
  return generic ? generic(context, message, wParam, lParam, row, params) : 0;
}

// Disabling matters as much as hiding: the dialog manager can still act on the access key of a
// hidden button that is enabled. A null handle, as GetDlgItem gives for a control missing from the
// dialog, is ignored.
void HideControl(HWND control) {
  if (!control) return;
  EnableWindow(control, FALSE);
  ShowWindow(control, SW_HIDE);
}

}  // namespace

// Hides the button on each activation and refresh, and on a refresh may click it in code.
// Activation alone does not open the dialog, so a page shown with order 9 already set stays quiet
// until setting 320 is reported as changed.
LRESULT HiddenAutoOpenButtonHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* params) {
  // Runs before the hiding, so that whatever the generic handler does to the button's state, the
  // button ends up hidden and disabled.
  const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
  if (!context || !row || !IsActivation(message)) return result;
  HideControl(GetDlgItem(context->window, row->controlId));
  // lParam is a list of changed setting ids only for a refresh, so the message has to be tested
  // before the cast.
  if (message != kMsgRefresh || !IsSettingInChangedList(reinterpret_cast<const WORD*>(lParam), kPageOrder))
    return result;
  uint64_t order = 0;
  // Only the low 16 bits count: a stored 0x00010009 still compares as 9. The click goes straight
  // to the generic handler, which works although the window is disabled, and its result is dropped
  // in favour of the refresh's own.
  if (ReadPageSetting(context, kPageOrder, &order) && (order & 0xFFFF) == kPageOrderOpensFeed)
    RunGeneric(context, WM_COMMAND, MAKEWPARAM(row->controlId, BN_CLICKED), 0, row, params);
  return result;
}

// Does two jobs on activation and refresh: it names or hides the button from the model's option
// bits, then sets picture 1762 from setting 1032. The second job runs even if the button is hidden
// or absent.
LRESULT ModeEntryButtonHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const ControlRow* row, const void* params) {
  const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
  if (!context || !row || !context->sheet || !IsActivation(message)) return result;
  HWND button = GetDlgItem(context->window, row->controlId);
  const bool first = TestModelOption(context->sheet->state, kModelModeEntryA) != 0;
  const bool second = TestModelOption(context->sheet->state, kModelModeEntryB) != 0;
  if (!first && !second) {
    HideControl(button);
  } else if (button) {
    // With both modes the name is 474, with the first alone 475, with the second alone 474 + 2 =
    // 476. The three strings must therefore keep consecutive ids in this order.
    const INT name = first && second ? kModeEntryFirstString
                     : first         ? kModeEntryFirstString + 1
                                     : kModeEntryFirstString + 2;
    // The name is joined with strings 415 and 477. If joining fails, the button keeps the caption
    // it had.
    WCHAR text[kJoinedTextChars] = {};
    if (JoinResourceStrings(GetResourceModule(), text, name, kModeEntryKeyString, kModeEntryTailString))
      SetWindowTextW(button, text);
  }
  uint64_t pjl = 0;
  // A failed read leaves the picture as it was and returns 0 in place of the generic result.
  if (!ReadPageSetting(context, kPjlOutput, &pjl)) return 0;
  if (HWND picture = GetDlgItem(context->window, kPjlPicture)) EnableWindow(picture, pjl != 0);
  return result;
}

// The 1 is the page number under which InstallDocumentPage1 registers the rows, so the two must
// agree.
INT_PTR DocumentPage1Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunPageProcedure(window, message, wParam, lParam, 1, kDialogTopPage);
}

// The array is static: the caller may keep the pointer and must not free it. Pass null when the
// count is not wanted.
const ControlRow* DocumentPage1Rows(UINT* count) {
  if (count) *count = sizeof kPage1Rows / sizeof kPage1Rows[0];
  return kPage1Rows;
}

// Only page 1 gets its procedure registered here; the dialogs' procedures are reached through the
// sub-dialog entries their buttons point to.
void InstallDocumentPage1() {
  UINT count = 0;
  const ControlRow* rows = DocumentPage1Rows(&count);
  SetPageSetRows(1, rows, count);
  SetPageProcedure(1, &DocumentPage1Procedure);
  // rows and count are reused, so each table must be handed over before the next call overwrites
  // them.
  rows = PaperHandlingDialogRows(&count);
  SetPageSetRows(kPaperHandlingPageId, rows, count);
  rows = PaperSizeDialogRows(&count);
  SetPageSetRows(kPaperSizePageId, rows, count);
  rows = PaperFeedDialogRows(&count);
  SetPageSetRows(kPaperFeedPageId, rows, count);
  rows = MediaDialogRows(&count);
  SetPageSetRows(kMediaPageId, rows, count);
}
