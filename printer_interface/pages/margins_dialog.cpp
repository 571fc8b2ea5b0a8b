// The margins and image offsets dialog (page id 14) of document page 0: top
// and bottom margins and two image offsets in tenths of a millimetre, shown
// in the sheet's length unit, with layout icons that follow the offset
// direction, the PJL output and the image rotation.
#include "printer_interface/controls/control_kinds.h"
#include "printer_interface/pages/document_pages.h"
#include "printer_interface/pages/preview_controls.h"
#include "printer_interface/text/resource_text.h"
#include "platform/win/module/win_resource.h"
#include "settings/services/module_state.h"
#include "settings/access/setting_names.h"

namespace {

constexpr WORD kPjlOutput = 1032;
constexpr WORD kImageRotation = 437;
// A format string that takes the unit name; the result is the extra text of the margin and offset
// labels.
constexpr UINT kUnitExtraString = 5199;

constexpr WORD kEval = kItemEvaluateAll | kItemEvaluateCurrent;
constexpr RowItem kTopUnderMarginOnItems[] = {{setting_id::kTopUnderMarginOn, kEval}};
constexpr RowItem kImageOffsetOnItems[] = {{setting_id::kImageOffsetOn, kEval}};
constexpr RowItem kImageOffsetSelectItems[] = {{setting_id::kImageOffsetSelect, kEval}};
constexpr RowItem kTopMarginItems[] = {{setting_id::kTopMargin, kEval}};
constexpr RowItem kUnderMarginItems[] = {{setting_id::kUnderMargin, kEval}};
constexpr RowItem kImageOffset1Items[] = {{setting_id::kImageOffset1, kEval}};
constexpr RowItem kImageOffset2Items[] = {{setting_id::kImageOffset2, kEval}};

// One decimal, no sign, the length-unit rules.
constexpr EditUnitRecord kOneDecimal{1, 0};
constexpr EditControlParams kLengthEdit{kEditNumber | kEditRefusesSign | kEditDecimals | kEditLengthUnit, 5, nullptr,
                                        &kOneDecimal, 0xFF};
static_assert((kEditNumber | kEditRefusesSign | kEditDecimals | kEditLengthUnit) == 0x461);
// An edit row's params point to a pointer to the block, not to the block itself, so the rows below
// pass the address of this variable. Passing &kLengthEdit would make the block's own first bytes
// be read as a pointer.
constexpr const EditControlParams* kLengthEditBlock = &kLengthEdit;
constexpr ListControlParams kChoiceList{kListModeChoices, 0, 0, kListStateBitmaps, nullptr, nullptr};
constexpr ValueTextParams kStateOnly{kValueTextState, kNoControl};
constexpr SpinParams kPlainSpin{0};

// The item count comes from sizeof, so `items` must be an array; a pointer would give a wrong
// count.
#define PK_ROW(control, items, kind, handler, params, label, string)                                            \
  ControlRow {                                                                                                  \
    control, static_cast<INT>(sizeof(items) / sizeof((items)[0])), items, kind, handler, params, label, string, \
        nullptr                                                                                                 \
  }
// These icon rows carry no item: LayoutIconId reads the settings it needs by their ids and tells
// the icons apart by control id.
#define PK_ICON(control) \
  ControlRow { control, 0, nullptr, kKindCustom, &LayoutIconHandler, nullptr, kNoControl, kNoControl, nullptr }

// Each length has four rows bound to the same setting: edit box, label, spin and unit text, such
// as 5170, 5169, 5171 and 5172 for the top margin. A length added here needs all four, and its
// setting must also be known to MarginLabelHandler, which builds labels for the four listed
// settings only.
const ControlRow kMarginsRows[] = {
    PK_ROW(5168, kTopUnderMarginOnItems, kKindCheckBox, nullptr, nullptr, 5168, 415),
    PK_ICON(5198),
    PK_ICON(5197),
    PK_ROW(5170, kTopMarginItems, kKindEdit, nullptr, &kLengthEditBlock, kNoControl, kNoControl),
    PK_ROW(5175, kUnderMarginItems, kKindEdit, nullptr, &kLengthEditBlock, kNoControl, kNoControl),
    PK_ROW(5169, kTopMarginItems, kKindValueText, &MarginLabelHandler, &kStateOnly, kNoControl, 410),
    PK_ROW(5174, kUnderMarginItems, kKindValueText, &MarginLabelHandler, &kStateOnly, kNoControl, 412),
    PK_ROW(5171, kTopMarginItems, kKindSpin, nullptr, &kPlainSpin, kNoControl, kNoControl),
    PK_ROW(5176, kUnderMarginItems, kKindSpin, nullptr, &kPlainSpin, kNoControl, kNoControl),
    PK_ROW(5172, kTopMarginItems, kKindValueText, &UnitLabelHandler, &kStateOnly, kNoControl, kNoControl),
    PK_ROW(5178, kUnderMarginItems, kKindValueText, &UnitLabelHandler, &kStateOnly, kNoControl, kNoControl),
    PK_ROW(5179, kImageOffsetOnItems, kKindCheckBox, nullptr, nullptr, 5179, 402),
    PK_ROW(5181, kImageOffsetSelectItems, kKindComboBox, nullptr, &kChoiceList, 5180, 406),
    PK_ROW(5196, kImageOffsetSelectItems, kKindCustom, &LayoutIconHandler, nullptr, kNoControl, kNoControl),
    PK_ROW(5183, kImageOffset1Items, kKindEdit, nullptr, &kLengthEditBlock, kNoControl, kNoControl),
    PK_ROW(5188, kImageOffset2Items, kKindEdit, nullptr, &kLengthEditBlock, kNoControl, kNoControl),
    PK_ROW(5182, kImageOffset1Items, kKindValueText, &MarginLabelHandler, &kStateOnly, kNoControl, 407),
    PK_ROW(5187, kImageOffset2Items, kKindValueText, &MarginLabelHandler, &kStateOnly, kNoControl, 420),
    PK_ROW(5184, kImageOffset1Items, kKindSpin, nullptr, &kPlainSpin, kNoControl, kNoControl),
    PK_ROW(5189, kImageOffset2Items, kKindSpin, nullptr, &kPlainSpin, kNoControl, kNoControl),
    PK_ROW(5185, kImageOffset1Items, kKindValueText, &UnitLabelHandler, &kStateOnly, kNoControl, kNoControl),
    PK_ROW(5190, kImageOffset2Items, kKindValueText, &UnitLabelHandler, &kStateOnly, kNoControl, kNoControl),
};
#undef PK_ROW
#undef PK_ICON

// Labels are rebuilt both when the page becomes active and on a refresh, so they follow a changed
// offset direction while the dialog stays open.
bool IsActivation(UINT message) { return message == static_cast<UINT>(PSN_SETACTIVE) || message == kMsgRefresh; }

// Hands the message on to the context's generic handler for the row; without one the message
// counts as unhandled and gives 0.
LRESULT RunGeneric(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                   const void* params) {
  RowHandler generic = GetContextGenericHandler(context);
  return generic ? generic(context, message, wParam, lParam, row, params) : 0;
}

// Adapts LayoutIconId to the callback form SetRowIcon takes; the unused INT is dropped.
int IconForRow(HandlerContext* context, INT, INT controlId, INT* iconId) {
  return LayoutIconId(context, controlId, iconId);
}

}  // namespace

// Answers 0 with the icon id, 1 for a null argument, an unknown control or a direction outside its
// choices, and 3 when a setting cannot be read. On failure *iconId is left as it was.
int LayoutIconId(HandlerContext* context, INT controlId, INT* iconId) {
  if (!context || !iconId) return 1;
  uint64_t rotation = 0;
  // Read before the control is looked at, so an unreadable rotation gives 3 even for 5196, whose
  // icon does not depend on it.
  if (!ReadPageSetting(context, kImageRotation, &rotation)) return 3;
  if (controlId == 5196) {
    uint64_t direction = 0;
    if (!ReadPageSetting(context, setting_id::kImageOffsetSelect, &direction)) return 3;
    const SettingChoiceList* list = FindPageChoiceList(context->sheet, setting_id::kImageOffsetSelect);
    const uint64_t v = direction & 0xFFFF;
    // The direction must be at most 3 and also lie within the choices the page offers: with three
    // choices, 2 gives icon 5212 while 3 is refused.
    if (v > 3 || !list || static_cast<INT>(v) >= list->count) return 1;
    *iconId = 5210 + static_cast<INT>(v);
    return 0;
  }
  if (controlId != 5197 && controlId != 5198) return 1;
  uint64_t pjl = 0;
  if (!ReadPageSetting(context, kPjlOutput, &pjl)) return 3;
  // The two controls use interleaved ids, so the steps of 2 and 4 keep them apart: 5198 shows
  // 5204, 5206 or 5208, and 5197 shows 5205, 5207 or 5209.
  const INT base = controlId == 5198 ? 5204 : 5205;
  // No PJL output outranks the rotation: the +4 icon is shown even when the rotation is 3.
  if (pjl == 0) *iconId = base + 4;
  else if ((rotation & 0xFF) == 3) *iconId = base + 2;
  else *iconId = base;
  return 0;
}

LRESULT LayoutIconHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                          const void*) {
  return SetRowIcon(context, message, wParam, lParam, row, &IconForRow);
}

// Sets the label text on activation or refresh, then passes every message to the generic handler,
// whether or not a label was built.
LRESULT MarginLabelHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                           const void* params) {
  if (IsActivation(message) && context && context->sheet && row) {
    const ItemSlot* slot = GetCurrentItemSlot(context, row);
    HMODULE module = GetResourceModule();
    WCHAR unit[32] = {};
    WCHAR extra[kLabelChars] = {};
    WCHAR label[kLabelChars] = {};
    // The unit name is loaded first because the extra text is formatted from it, and both kinds of
    // label below take that extra text.
    LoadStringW(module, context->sheet->state->unit == 1 ? 461 : 460, unit, 32);
    FormatResourceString(extra, kLabelChars, kUnitExtraString, unit);
    bool built = false;
    // The margins take their label from the setting itself; the image offsets need a name that
    // depends on the direction, so they are built by hand.
    if (slot && (slot->settingId == setting_id::kTopMargin || slot->settingId == setting_id::kUnderMargin)) {
      built = BuildFeatureLabel(context, slot->settingId, extra, row->stringId, label) != 0;
    } else if (slot && (slot->settingId == setting_id::kImageOffset1 || slot->settingId == setting_id::kImageOffset2)) {
      uint64_t direction = 0;
      if (ReadPageSetting(context, setting_id::kImageOffsetSelect, &direction)) {
        const uint64_t v = direction & 0xFFFF;
        UINT nameId = 0;
        // The direction acts as two independent choices, one per offset. Values 0 to 3 give the
        // name pairs 5200 and 5202, 5200 and 5203, 5201 and 5202, 5201 and 5203; a value above 3
        // is named like 3.
        if (slot->settingId == setting_id::kImageOffset1) nameId = v != 0 && v != 1 ? 5201 : 5200;
        else nameId = v != 0 && v != 2 ? 5203 : 5202;
        WCHAR name[kLabelChars] = {};
        built = LoadStringW(module, nameId, name, kLabelChars) > 0 &&
                BuildLabelText(module, name, extra, row->stringId, label);
      }
    }
    // When a setting or string cannot be read, the control keeps the text it had.
    if (built) SetWindowTextW(GetDlgItem(context->window, row->controlId), label);
  }
  return RunGeneric(context, message, wParam, lParam, row, params);
}

INT_PTR MarginsDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunPageProcedure(window, message, wParam, lParam, kMarginsPageId, kDialogModal);
}

// The table is static and must not be freed; `count` may be null when only the rows are wanted.
const ControlRow* MarginsDialogRows(UINT* count) {
  if (count) *count = sizeof kMarginsRows / sizeof kMarginsRows[0];
  return kMarginsRows;
}
