// The sub-dialogs of document page 1: paper handling (page id 9), paper size
// details with their own unit switch (13), paper feed with its hints by
// paper, orientation and feed direction (19) and media details with the media
// hint (20). Each is a modal dialog of the framework on a copy of the sheet.
#include <vector>

#include "platform/ui/win_controls.h"
#include "platform/ui/win_dialog.h"
#include "platform/ui/win_paint.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/controls/control_kinds.h"
#include "printer_interface/pages/document_page1.h"
#include "printer_interface/pages/preview_controls.h"
#include "printer_interface/text/measurement_text.h"
#include "printer_interface/text/resource_text.h"
#include "settings/choices/setting_choice_list.h"
#include "settings/services/module_state.h"
#include "settings/access/setting_names.h"

// The same 26 settings as page 0's row without a control.
const RowItem kDocumentBoundItems[kDocumentBoundCount] = {
    {8, 3},   {262, 3}, {265, 3}, {294, 3}, {7, 3},   {18, 3},  {388, 3}, {16, 3},  {270, 3},
    {481, 3}, {295, 3}, {264, 3}, {321, 3}, {296, 3}, {453, 3}, {297, 3}, {322, 3}, {458, 3},
    {320, 3}, {341, 3}, {342, 3}, {343, 3}, {327, 3}, {328, 3}, {437, 3}, {441, 3}};

namespace {

// Both evaluation flags together give 3, the same value the bound settings above spell out as a
// number. The assertion below catches a change to either flag that would make the two kinds of
// item differ.
constexpr WORD kEval = kItemEvaluateAll | kItemEvaluateCurrent;
static_assert(kEval == 3);

// Second control of the media hint. It belongs to no row, so MediaHintHandler shows and hides it
// together with the control of its own row.
constexpr INT kMediaHintCompanion = 1573;
constexpr INT kMillimetreRadio = 1757;
// Upper end of the range label while the sheet's unit is 1. It counts hundredths, so with two
// decimals it reads 0.19; it is fixed here and not converted from the list's maximum.
constexpr LONG kInchRangeMaximum = 19;

// Each array binds a row to one setting. They must stay arrays, because PK_ROW takes the item
// count from their size. Several are shared: the front margin's array serves its edit box, spin,
// unit label and range label, so all four work on the same setting.
constexpr RowItem kAddedSheetsItems[] = {{setting_id::kAddedSheets, kEval}};
constexpr RowItem kSheetStyleItems[] = {{setting_id::kSheetStyle, kEval}};
constexpr RowItem kPassedOn389Items[] = {{setting_id::kPassedOn389, kEval}};
constexpr RowItem kDocumentPaperItems[] = {{setting_id::kDocumentPaper, kEval}};
constexpr RowItem kReverseOrderItems[] = {{setting_id::kReverseOrder, kEval}};
constexpr RowItem kBindingMarginFrontItems[] = {{setting_id::kBindingMarginFront, kEval}};
constexpr RowItem kBindingMarginBackItems[] = {{setting_id::kBindingMarginBack, kEval}};
constexpr RowItem kItems9019[] = {{0x9019, kEval}};
constexpr RowItem kPassedOn342Items[] = {{setting_id::kPassedOn342, kEval}};
constexpr RowItem kPassedOn343Items[] = {{setting_id::kPassedOn343, kEval}};
constexpr RowItem kPassedOn491Items[] = {{setting_id::kPassedOn491, kEval}};
constexpr RowItem kDmPaperSizeItems[] = {{setting_id::kDmPaperSize, kEval}};
constexpr RowItem kDmOrientationItems[] = {{setting_id::kDmOrientation, kEval}};
constexpr RowItem kPassedOn327Items[] = {{setting_id::kPassedOn327, kEval}};
constexpr RowItem kFeedHintModeItems[] = {{setting_id::kFeedHintMode, kEval}};
constexpr RowItem kPjlPaperSizeModeItems[] = {{setting_id::kPjlPaperSizeMode, kEval}};
constexpr RowItem kPassedOn333Items[] = {{setting_id::kPassedOn333, kEval}};
constexpr RowItem kPjlMediaTypeItems[] = {{setting_id::kPjlMediaType, kEval}};

constexpr ListControlParams kChoiceList{kListModeChoices, 0, 0, kListStateBitmaps, nullptr, nullptr};
// Differs from kChoiceList in leaving out the state bitmaps. The paper list that uses it keeps its
// own mark in each line's data, see AllChoicesLine, so that data cannot stand for an image.
constexpr ListControlParams kPlainChoiceList{kListModeChoices, 0, 0, 0, nullptr, nullptr};
constexpr ValueTextParams kStateOnly{kValueTextState, kNoControl};
constexpr ValueTextParams kChoiceTextValue{kValueTextChoice, kNoControl};
constexpr ValueTextParams kHintText{kValueTextResource, kNoControl};
constexpr ChoiceTextParams kOwnChoiceText{kNoControl};
constexpr SpinParams kConvertingSpin{1};
// Whole numbers of the length-unit rules, converted for display.
constexpr EditUnitRecord kConvertedWhole{0, 1};
// Edit rules shared by both binding margins. EditRangeLabelHandler reads the same block: the unit
// record decides whether the limits are converted for display, and kEditLengthUnit lets them
// switch to hundredths of an inch.
constexpr EditControlParams kSizeEdit{kEditNumber | kEditRefusesSign | kEditLengthUnit, 3, nullptr, &kConvertedWhole,
                                      0xFF};
static_assert((kEditNumber | kEditRefusesSign | kEditLengthUnit) == 0x421);
// Edit rows carry a pointer to this pointer, not to the block itself. EditRangeLabelHandler
// dereferences the row's params twice, so a row given &kSizeEdit directly would have the first
// bytes of the block taken for an address.
constexpr const EditControlParams* kSizeEditBlock = &kSizeEdit;
// The position in this array is the unit: index 0 (1757) is checked for unit 0 and index 1 (1758)
// for unit 1. CheckRadioButton gets the first and last entry as a range of ids, so the ids must
// stay consecutive and ascending.
constexpr INT kUnitRadioButtons[] = {1757, 1758};
constexpr RadioControlParams kUnitRadios{2, kUnitRadioButtons};
constexpr int kUnitLabels[] = {1208, 1209, 0};
// A row's option is a pointer, so the flag needs an object that lives as long as the row tables.
constexpr BYTE kKeepOnReadOnly = kRowKeepOnReadOnly;

// The item count comes from sizeof, so `items` must be a real array; a null pointer or a pointer
// parameter would not give a count. Rows without settings use PK_BARE instead.
#define PK_ROW(control, items, kind, handler, params, label, string, option)                                           \
  ControlRow {                                                                                                         \
    control, static_cast<INT>(sizeof(items) / sizeof((items)[0])), items, kind, handler, params, label, string, option \
  }
#define PK_BARE(control, kind, handler, params, option) \
  ControlRow { control, 0, nullptr, kind, handler, params, kNoControl, kNoControl, option }
// Adds the shared document settings to a dialog without tying them to a control, so each of the
// four tables below holds them next to its own rows.
#define PK_BOUND() \
  PK_ROW(kNoControl, kDocumentBoundItems, kKindCustom, nullptr, nullptr, kNoControl, kNoControl, nullptr)

const ControlRow kHandlingRows[] = {
    PK_ROW(1211, kAddedSheetsItems, kKindCheckBox, nullptr, nullptr, 1211, 415, nullptr),
    PK_ROW(1213, kSheetStyleItems, kKindComboBox, nullptr, &kChoiceList, 1214, 402, nullptr),
    PK_ROW(1210, kPassedOn389Items, kKindComboBox, nullptr, &kChoiceList, 1209, 409, nullptr),
    PK_BARE(1212, kKindCustom, &PreviewControlHandler, nullptr, &kKeepOnReadOnly),
    PK_BOUND(),
};

// Each margin has four rows on one setting: the edit box, its spin, the unit word (1208, 1209) and
// the range label (1207, 1210). The range labels find their edit box with FindSiblingRow, so a
// margin's edit row and label row must remain in this table together. The radios are bound to
// 0x9019, but UnitRadioHandler takes the unit from the sheet's state.
const ControlRow kSizeRows[] = {
    PK_ROW(1006, kDocumentPaperItems, kKindComboBox, nullptr, &kChoiceList, 1198, 422, nullptr),
    PK_ROW(1201, kReverseOrderItems, kKindCheckBox, nullptr, nullptr, 1201, 408, nullptr),
    PK_ROW(1204, kBindingMarginFrontItems, kKindEdit, nullptr, &kSizeEditBlock, 1202, 407, nullptr),
    PK_ROW(1010, kBindingMarginBackItems, kKindEdit, nullptr, &kSizeEditBlock, 1203, 406, nullptr),
    PK_ROW(1029, kBindingMarginFrontItems, kKindSpin, nullptr, &kConvertingSpin, kNoControl, kNoControl, nullptr),
    PK_ROW(1206, kBindingMarginBackItems, kKindSpin, nullptr, &kConvertingSpin, kNoControl, kNoControl, nullptr),
    PK_ROW(1208, kBindingMarginFrontItems, kKindValueText, nullptr, &kStateOnly, kNoControl, kNoControl, nullptr),
    PK_ROW(1209, kBindingMarginBackItems, kKindValueText, nullptr, &kStateOnly, kNoControl, kNoControl, nullptr),
    PK_BARE(1199, kKindCustom, &PreviewControlHandler, nullptr, nullptr),
    PK_BARE(1205, kKindCustom, &PreviewControlHandler, nullptr, nullptr),
    PK_ROW(1207, kBindingMarginFrontItems, kKindValueText, &EditRangeLabelHandler, &kStateOnly, kNoControl, kNoControl,
           nullptr),
    PK_ROW(1210, kBindingMarginBackItems, kKindValueText, &EditRangeLabelHandler, &kStateOnly, kNoControl, kNoControl,
           nullptr),
    PK_BOUND(),
    PK_ROW(1756, kItems9019, kKindStateFollower, nullptr, nullptr, kNoControl, kNoControl, nullptr),
    PK_ROW(1757, kItems9019, kKindStateFollower, &UnitRadioHandler, &kUnitRadios, kNoControl, 413, nullptr),
    PK_ROW(1758, kItems9019, kKindStateFollower, &UnitRadioHandler, &kUnitRadios, kNoControl, 404, nullptr),
};

// The first three rows go through FeedOptionRowHandler and disappear unless the model has both
// feed options. The hint 1524 has no setting of its own; its handler works it out from the paper,
// the orientation and the feed mode chosen in rows 1529, 1007 and 1009.
const ControlRow kFeedRows[] = {
    PK_BARE(1532, kKindCustom, &FeedOptionRowHandler, nullptr, nullptr),
    PK_ROW(1521, kPassedOn342Items, kKindCheckBox, &FeedOptionRowHandler, nullptr, 1521, 403, nullptr),
    PK_ROW(1531, kPassedOn343Items, kKindCheckBox, &FeedOptionRowHandler, nullptr, 1531, 421, nullptr),
    PK_ROW(1520, kPassedOn491Items, kKindCheckBox, nullptr, nullptr, 1520, 411, nullptr),
    PK_ROW(1529, kDmPaperSizeItems, kKindComboBox, &AllChoicesListHandler, &kPlainChoiceList, 1528, 402, nullptr),
    PK_ROW(1007, kDmOrientationItems, kKindComboBox, nullptr, &kChoiceList, 1175, 407, nullptr),
    PK_ROW(1530, kPassedOn327Items, kKindValueText, nullptr, &kChoiceTextValue, 1176, kNoControl, nullptr),
    PK_ROW(1009, kFeedHintModeItems, kKindComboBox, nullptr, &kChoiceList, 1177, 413, nullptr),
    PK_BARE(1524, kKindValueText, &FeedHintHandler, &kHintText, nullptr),
    PK_BARE(1527, kKindCustom, &PreviewControlHandler, nullptr, nullptr),
    PK_BOUND(),
};

// The hint row 1572 shares the setting of combo 1558, but whether it is visible also depends on
// the settings of 1560 and 1562 and on the duplex setting, which has no row of its own here.
const ControlRow kMediaRows[] = {
    PK_ROW(1558, kPjlPaperSizeModeItems, kKindComboBox, nullptr, &kChoiceList, 1557, 421, nullptr),
    PK_ROW(1560, kPassedOn333Items, kKindComboBox, nullptr, &kChoiceList, 1559, 409, nullptr),
    PK_ROW(1562, kPjlMediaTypeItems, kKindComboBox, nullptr, &kChoiceList, 1561, 410, nullptr),
    PK_BARE(1556, kKindCustom, &PreviewControlHandler, nullptr, &kKeepOnReadOnly),
    PK_BOUND(),
    PK_ROW(1572, kPjlPaperSizeModeItems, kKindChoiceText, &MediaHintHandler, &kOwnChoiceText, kNoControl, kNoControl,
           nullptr),
};
#undef PK_ROW
#undef PK_BARE
#undef PK_BOUND

// Opening the page and refreshing it are treated alike by most handlers here: both are moments
// when text, visibility and marks derived from other settings must be worked out again.
bool IsActivation(UINT message) { return message == static_cast<UINT>(PSN_SETACTIVE) || message == kMsgRefresh; }

// Passes the message on to the standard behaviour of the row's kind, or gives 0 when the context
// has none. The handlers below wrap this call, and whether their own work comes before or after it
// matters in each.
LRESULT RunGeneric(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                   const void* params) {
  RowHandler generic = GetContextGenericHandler(context);
  return generic ? generic(context, message, wParam, lParam, row, params) : 0;
}

// Reads the 64-bit choice value in the width and sign of the list's type: the bits 0xFFFE give -2
// for a signed and 65534 for an unsigned 16-bit list, and other types use the low 32 bits. The
// index is not checked, so the caller must make sure the list is long enough.
LONG ChoiceNumber(const SettingChoiceList* list, INT index) {
  const uint64_t v = list->items[index].value;
  if (list->valueType == kSettingTypeInt16) return static_cast<int16_t>(v);
  if (list->valueType == kSettingTypeUInt16) return static_cast<LONG>(v & 0xFFFF);
  return static_cast<LONG>(static_cast<uint32_t>(v));
}

// Keeps the low 16 bits as a signed number. On a failed read `out` stays untouched, so callers
// must test the result before relying on it.
bool ReadSigned16(const HandlerContext* context, WORD id, int16_t* out) {
  uint64_t v = 0;
  if (!ReadPageSetting(context, id, &v)) return false;
  *out = static_cast<int16_t>(v);
  return true;
}

// The values have gaps: 4, 5, 10 and 11 get no hint. The comparison covers all 64 bits, so the
// caller cuts the setting to 16 bits first.
bool IsMediaWithHint(uint64_t media) {
  for (uint64_t m : {1, 2, 3, 6, 7, 8, 9, 12})
    if (media == m) return true;
  return false;
}

// Checks the radio of the sheet's unit and names the unit beside the boxes:
// 1 when the labels were set.
int ShowUnit(HandlerContext* context, const RadioControlParams* radios) {
  // A unit other than 1 counts as 0, which keeps the index into the two radio ids in range.
  const int unit = context->sheet->state->unit == 1 ? 1 : 0;
  if (radios && radios->count >= 2)
    CheckRadioButton(context->window, radios->controlIds[0], radios->controlIds[radios->count - 1],
                     radios->controlIds[unit == 1 ? 1 : 0]);
  return SetUnitLabels(context->window, unit, kUnitLabels);
}

// Lines of the paper list that shows every paper: the choice index and a
// mark for a paper that is not allowed.
LONG_PTR AllChoicesLine(INT choice, bool disabled) {
  // The choice is stored plus one and shifted left, with the mark in the lowest bit: choice 3, not
  // allowed, becomes (4 << 1) | 1 = 9, and LineChoice turns 9 back into 3. Because of the added
  // one, a line whose data is still 0 decodes to -1 and is not mistaken for choice 0.
  return (static_cast<LONG_PTR>(choice + 1) << 1) | (disabled ? 1 : 0);
}
// CB_ERR is -1, which has its lowest bit set. Without the tests here and in LineIsDisabled, a
// failed query would decode to choice -2 and count as a disabled line.
INT LineChoice(LONG_PTR data) { return data == CB_ERR ? -1 : static_cast<INT>(data >> 1) - 1; }
bool LineIsDisabled(LONG_PTR data) { return data != CB_ERR && (data & 1) != 0; }

// A choice with the resolve status may still be picked, so it is not greyed like the others.
bool IsAllowedStatus(INT status) { return status == kConflictStatusFree || status == kConflictStatusResolve; }

// Every paper that is not allowed gets the disabled status.
void MarkNotAllowed(HandlerContext* context, const ControlRow* row) {
  // Folds the various refusing statuses into the disabled one, so that ShowAllChoices has a single
  // status to look for. Running it again changes nothing for papers already disabled. The loop
  // ends at the first status that cannot be written and leaves the later ones as they were.
  const SettingChoiceList* list = GetCurrentChoiceList(context, row);
  const ItemSlot* slot = GetCurrentItemSlot(context, row);
  if (!list || !slot) return;
  for (INT i = 0; i < list->count; ++i) {
    if (IsAllowedStatus(GetChoiceStatus(context->sheet, slot->settingId, i))) continue;
    if (!SetChoiceStatus(context->sheet, slot->settingId, i, kConflictStatusDisabled)) break;
  }
}

// Searches by the choice stored in the line data, since line numbers and choice indexes drift
// apart when a choice has no text. If nothing matches, or there is no slot, -1 is sent and the
// combo shows no selection.
void SelectCurrentChoice(HandlerContext* context, const ControlRow* row, HWND combo) {
  const ItemSlot* slot = GetCurrentItemSlot(context, row);
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  LRESULT found = -1;
  for (LRESULT line = 0; slot && line < count && found < 0; ++line)
    if (LineChoice(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(line), 0)) == slot->choiceIndex)
      found = line;
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
}

// Fills the combo with every paper of the list in choice order: the generic
// fill with the disabled papers let through for the moment, then each line
// marked with its choice.
void ShowAllChoices(HandlerContext* context, const ControlRow* row, const ListControlParams* params) {
  MarkNotAllowed(context, row);
  const SettingChoiceList* list = GetCurrentChoiceList(context, row);
  const ItemSlot* slot = GetCurrentItemSlot(context, row);
  HWND combo = GetDlgItem(context->window, row->controlId);
  // Leaves before any status is lifted, so the temporary change below is not begun unless it can
  // also be undone.
  if (!list || !slot || !combo || !params) return;
  std::vector<bool> disabled(static_cast<size_t>(list->count));
  // Remembers which papers were disabled, because the loop overwrites that status with the free
  // one and the second loop needs it both to restore the status and to mark the line.
  for (INT i = 0; i < list->count; ++i) {
    disabled[i] = GetChoiceStatus(context->sheet, slot->settingId, i) == kConflictStatusDisabled;
    if (disabled[i]) SetChoiceStatus(context->sheet, slot->settingId, i, kConflictStatusFree);
  }
  FillListControl(context, row, params, TRUE, TRUE);
  LRESULT line = 0;
  for (INT i = 0; i < list->count; ++i) {
    // Must come before the text test: a disabled paper without text would otherwise skip the
    // restoring and stay free.
    if (disabled[i]) SetChoiceStatus(context->sheet, slot->settingId, i, kConflictStatusDisabled);
    if (!GetChoiceItemText(list, i)) continue;
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(line++), AllChoicesLine(i, disabled[i]));
  }
  // Comes last because the lookup needs the marks just written to the lines.
  SelectCurrentChoice(context, row, combo);
}

}  // namespace

// Picks the hint's string id, or kNoControl for no hint. Orientation and feed mode, each 1 or 2,
// form four cases; other values give none. Papers 8 and 12 differ from the base string in case 2
// alone, papers 9 and 13 in case 1 alone. For example, paper 9 with orientation 1 and feed 2 is
// case 1: 749 with option A, 442 without. Paper 8 in the same position gets 748 or 441.
INT FeedHintString(int16_t paper, int16_t orientation, uint32_t feed, DWORD modelOptions) {
  int hintCase = -1;
  if (orientation == 1 && feed == 1) hintCase = 0;
  else if (orientation == 1 && feed == 2) hintCase = 1;
  else if (orientation == 2 && feed == 1) hintCase = 2;
  else if (orientation == 2 && feed == 2) hintCase = 3;
  if (hintCase < 0) return kNoControl;
  const INT base = (modelOptions & kModelFeedOptionA) ? 748 : 441;
  if (paper == 8 || paper == 12) return hintCase == 2 ? base + 2 : base;
  if (paper == 9 || paper == 13) return hintCase == 1 ? base + 1 : base;
  return kNoControl;
}

// Writes the permitted range of a margin into its label. The work is repeated on each activation
// and refresh, so the label follows a change of the sheet's unit. The generic handler runs
// afterwards in any case, even when no range could be formed.
LRESULT EditRangeLabelHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const ControlRow* row, const void* params) {
  if (IsActivation(message) && context && context->sheet && row) {
    const SettingChoiceList* list = GetCurrentChoiceList(context, row);
    const ItemSlot* slot = GetCurrentItemSlot(context, row);
    const ControlRow* edit = FindSiblingRow(context, row, kKindEdit);
    const auto* const* editRef = edit ? static_cast<const EditControlParams* const*>(edit->params) : nullptr;
    const EditControlParams* editParams = editRef ? *editRef : nullptr;
    // In lists of these two kinds the first two entries are taken as the lower and upper limit, so
    // at least two must exist before they are read.
    if (list && slot && list->count >= 2 && (list->kind == 4 || list->kind == kChoiceKindFreeValue)) {
      // The unconverted minimum is kept apart, because the conversion below overwrites `low` and
      // the inch case has to start from the stored value again.
      const LONG listMinimum = ChoiceNumber(list, 0);
      LONG low = listMinimum, high = ChoiceNumber(list, 1);
      int decimals = 0;
      const int unit = context->sheet->state->unit;
      if (editParams && editParams->unit && editParams->unit->conversion) {
        DWORD shown = 0;
        uint64_t v = static_cast<uint32_t>(low);
        ConvertSettingUnits(kUnitShow, slot->settingId, slot->valueType, &v, &shown);
        low = static_cast<LONG>(shown);
        v = static_cast<uint32_t>(high);
        ConvertSettingUnits(kUnitShow, slot->settingId, slot->valueType, &v, &shown);
        high = static_cast<LONG>(shown);
      }
      // Replaces whatever the conversion above produced. The minimum goes from tenths of a
      // millimetre to hundredths of an inch, and the maximum is the fixed one.
      if (editParams && (editParams->flags & kEditLengthUnit) && unit == 1) {
        low = TenthMmToHundredthInch(listMinimum);
        high = kInchRangeMaximum;
        decimals = 2;  // hundredths of an inch
      }
      WCHAR range[kRangeTextChars] = {};
      // If no text can be formed, the label keeps what it showed before.
      if (RangeText(GetResourceModule(), low, high, decimals, unit, range))
        SetWindowTextW(GetDlgItem(context->window, row->controlId), range);
    }
  }
  return RunGeneric(context, message, wParam, lParam, row, params);
}

LRESULT FeedOptionRowHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* params) {
  // The generic handler runs first, so that the hiding below has the last word on the control's
  // state.
  const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
  if (!context || !row || !context->sheet || !IsActivation(message)) return result;
  SheetState* state = context->sheet->state;
  // Both options are required; a model with just one of them still loses the row.
  if (TestModelOption(state, kModelFeedOptionB) && TestModelOption(state, kModelFeedOptionA)) return result;
  if (HWND control = GetDlgItem(context->window, row->controlId)) {
    EnableWindow(control, FALSE);
    ShowWindow(control, SW_HIDE);
  }
  // Hiding the control is not enough where the row has a setting: its constraint status is set to
  // hidden as well. Row 1532 has no item, so for it only the control changes.
  if (const RowItem* item = GetRowItem(row, 0)) SetConstraintStatus(context->sheet, item->id, kConflictStatusHidden);
  return result;
}

// Keeps papers that are not allowed visible but greyed in the combo. The generic list handler
// still does the drawing, filling and choosing; this wrapper adjusts what it sees before the call
// and rebuilds the lines after it.
LRESULT AllChoicesListHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const ControlRow* row, const void* params) {
  if (!context || !context->sheet || !row) return RunGeneric(context, message, wParam, lParam, row, params);
  HWND combo = GetDlgItem(context->window, row->controlId);
  const auto* listParams = static_cast<const ListControlParams*>(params);
  if (message == WM_DRAWITEM && lParam) {
    // The generic drawing greys a disabled line; the line's data is ours, not an image.
    DRAWITEMSTRUCT item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    // The mark has to be read before the line data is cleared. All this happens on a copy, so the
    // structure the system passed stays unchanged, and the copy lives just long enough for the
    // generic call.
    if (LineIsDisabled(static_cast<LONG_PTR>(item.itemData))) item.itemState |= ODS_DISABLED;
    item.itemData = 0;
    return RunGeneric(context, message, wParam, reinterpret_cast<LPARAM>(&item), row, params);
  }
  if (message == WM_COMMAND) {
    const UINT code = HIWORD(wParam);
    if (code == CBN_SELCHANGE || code == CBN_SELENDOK) {
      // A paper that is not allowed cannot be chosen: the current one stays selected.
      const LRESULT line = SendMessageW(combo, CB_GETCURSEL, 0, 0);
      // Returning here keeps the generic handler from seeing the notification, so the setting does
      // not change; the combo is simply put back to the line of the current choice.
      if (line != CB_ERR && LineIsDisabled(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(line), 0))) {
        SelectCurrentChoice(context, row, combo);
        return 0;
      }
    }
    const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
    // The generic list rebuilds with the allowed papers only.
    if (code == CBN_DROPDOWN || code == CBN_SELENDOK || code == CBN_CLOSEUP) ShowAllChoices(context, row, listParams);
    return result;
  }
  if (!IsActivation(message)) return RunGeneric(context, message, wParam, lParam, row, params);
  // The marking is done before the generic handler so that it already meets the disabled statuses.
  // ShowAllChoices marks once more, which covers a status that changed in between.
  MarkNotAllowed(context, row);
  const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
  ShowAllChoices(context, row, listParams);
  return result;
}

LRESULT FeedHintHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                        const void* params) {
  if (!IsActivation(message) || !context || !context->sheet || !row || !params)
    return RunGeneric(context, message, wParam, lParam, row, params);
  int16_t paper = 0, orientation = 0;
  uint64_t feed = 0;
  INT id = kNoControl;
  // If any of the three settings cannot be read, the id remains kNoControl and the label is
  // cleared like for a combination without a hint.
  if (ReadSigned16(context, setting_id::kDmPaperSize, &paper) &&
      ReadSigned16(context, setting_id::kDmOrientation, &orientation) &&
      ReadPageSetting(context, setting_id::kFeedHintMode, &feed))
    id = FeedHintString(paper, orientation, static_cast<uint32_t>(feed & 0xFFFF), context->sheet->state->modelOptions);
  // The row's params are shared and constant, so the string for this moment goes into a local
  // copy. Its address is valid only during the generic call.
  ValueTextParams shown = *static_cast<const ValueTextParams*>(params);
  shown.mode = kValueTextResource;
  shown.stringId = id;
  if (id == kNoControl) {
    // A hint of an earlier paper must not stay behind.
    shown.mode = kValueTextState;
    SetWindowTextW(GetDlgItem(context->window, row->controlId), u"");
  }
  return RunGeneric(context, message, wParam, lParam, row, &shown);
}

LRESULT MediaHintHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                         const void* params) {
  const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
  if (!context || !row || !IsActivation(message)) return result;
  uint64_t sizeMode = 0, passedOn333 = 0, media = 0;
  int16_t duplex = 0;
  // A failed read leaves both hint controls as the generic handler left them, instead of deciding
  // on part of the settings.
  if (!ReadPageSetting(context, setting_id::kPjlPaperSizeMode, &sizeMode) ||
      !ReadPageSetting(context, setting_id::kPassedOn333, &passedOn333) ||
      !ReadSigned16(context, setting_id::kDmDuplex, &duplex) ||
      !ReadPageSetting(context, setting_id::kPjlMediaType, &media))
    return result;
  // All four conditions must hold. Size mode 1, setting 333 at 4, duplex 2 and media 6 show the
  // hint; media 5 or duplex 1 hides it.
  const bool show =
      (sizeMode & 0xFFFF) == 1 && (passedOn333 & 0xFFFF) == 4 && duplex != 1 && IsMediaWithHint(media & 0xFFFF);
  for (INT id : {row->controlId, kMediaHintCompanion})
    if (HWND control = GetDlgItem(context->window, id)) ShowWindow(control, show ? SW_SHOW : SW_HIDE);
  return result;
}

// Keeps the radios, the unit words and the unit in the sheet's state in step. On opening and
// activation the state drives the controls; on a click the radio drives the state.
LRESULT UnitRadioHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                         const void* params) {
  const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
  if (!context || !row || !context->sheet || !context->sheet->state) return result;
  const auto* radios = static_cast<const RadioControlParams*>(params);
  if (message == WM_INITDIALOG || message == static_cast<UINT>(PSN_SETACTIVE)) {
    // The unit words follow the sheet's unit from the start, not only
    // after the first click.
    ShowUnit(context, radios);
    return 1;
  }
  if (message == WM_COMMAND) {
    // The new unit is stored before the labels are set and the change is reported, so that
    // whatever reads the unit from then on, such as the range labels, finds the new one. Control
    // 1757 gives unit 0; another id gives 1.
    SetSheetUnit(context->sheet->state, LOWORD(wParam) == kMillimetreRadio ? 0 : 1);
    const int labelled = SetUnitLabels(context->window, context->sheet->state->unit, kUnitLabels);
    SetContextChange(context, 1, nullptr, row);
    return labelled ? 0 : result;
  }
  // Unlike activation, a refresh returns 0 when the labels were set and falls back to the generic
  // result when they were not.
  if (message == kMsgRefresh) return ShowUnit(context, radios) ? 0 : result;
  return result;
}

// The four procedures differ only in the page id they hand to the framework; behaviour specific to
// a dialog belongs in its row table and the row handlers.
INT_PTR PaperHandlingDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunPageProcedure(window, message, wParam, lParam, kPaperHandlingPageId, kDialogModal);
}
INT_PTR PaperSizeDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunPageProcedure(window, message, wParam, lParam, kPaperSizePageId, kDialogModal);
}
INT_PTR PaperFeedDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunPageProcedure(window, message, wParam, lParam, kPaperFeedPageId, kDialogModal);
}
INT_PTR MediaDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunPageProcedure(window, message, wParam, lParam, kMediaPageId, kDialogModal);
}

// The count is optional and follows the table's size, so a new row needs no change here. The
// returned table is static: callers must not free it, and it stays valid while the module is
// loaded. The three functions below work the same way.
const ControlRow* PaperHandlingDialogRows(UINT* count) {
  if (count) *count = sizeof kHandlingRows / sizeof kHandlingRows[0];
  return kHandlingRows;
}
const ControlRow* PaperSizeDialogRows(UINT* count) {
  if (count) *count = sizeof kSizeRows / sizeof kSizeRows[0];
  return kSizeRows;
}
const ControlRow* PaperFeedDialogRows(UINT* count) {
  if (count) *count = sizeof kFeedRows / sizeof kFeedRows[0];
  return kFeedRows;
}
const ControlRow* MediaDialogRows(UINT* count) {
  if (count) *count = sizeof kMediaRows / sizeof kMediaRows[0];
  return kMediaRows;
}
