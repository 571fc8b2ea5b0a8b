// The kinds that show one value in a single control: check box, radio
// buttons, spin, scroll bar, trackbar, value text, choice text and the state
// follower.
#include <algorithm>

#include "platform/ui/win_common_controls.h"
#include "platform/win/base/win_memory.h"
#include "printer_interface/controls/kind_support.h"
#include "printer_interface/text/measurement_text.h"
#include "settings/access/setting_access.h"
#include "settings/choices/setting_choice_list.h"
#include "settings/conflicts/conflict_engine.h"

using namespace controls;

namespace {

// Each handler connects one control to the current slot of its row. Activation and refresh carry
// the stored value to the control, converted to display units where the row asks for it; clicks
// and scrolling carry it back through ChangeToNumber or ChangeToChoice into ChangeSlot. When a
// change is not taken as asked, the handlers show the slot again so that control and setting
// agree. The spin also works with the edit row beside it, and the two text kinds and the state
// follower only display.
bool IsActivation(UINT message) { return message == static_cast<UINT>(PSN_SETACTIVE) || message == kMsgRefresh; }

// For types other than text the result points into the slot, so the slot has to outlive its use.
const void* EngineValue(const ItemSlot* slot) {
  if (slot->valueType != kSettingTypeText) return &slot->value;
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(slot->value));
}

// A value of the row converted for display (mode 2) or for storage (mode 1)
// when the row asks for it.
LONG Converted(int mode, const ItemSlot* slot, LONG value, INT conversion) {
  if (!conversion || !slot) return value;
  DWORD out = 0;
  const uint64_t typed = NumberForType(slot->valueType, value);
  ConvertSettingUnits(mode, slot->settingId, slot->valueType, &typed, &out);
  ItemSlot converted = *slot;
  converted.value = out;
  return SlotNumber(&converted);
}

INT ChangeToNumber(HandlerContext* context, const ControlRow* row, ItemSlot* slot, LONG value) {
  const uint64_t typed = NumberForType(slot->valueType, value);
  return ChangeSlot(context, row, slot, &typed);
}

INT ChangeToChoice(HandlerContext* context, const ControlRow* row, ItemSlot* slot, INT choice) {
  const SettingChoiceList* list = GetCurrentChoiceList(context, row);
  // An index outside the list gives -1 and changes nothing, which the check box treats like a
  // refused change.
  if (!list || choice < 0 || choice >= list->count) return -1;
  return ChangeSlot(context, row, slot, &list->items[choice].value);
}

}  // namespace

// ---- Check box ---------------------------------------------------------------------------------

LRESULT CheckKindHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow* row,
                         const void*) {
  HWND box = RowControl(context, row);
  if (!box) return 1;
  auto show = [&] {
    // Choice 0 is the checked state and choice 1 the unchecked one, the reverse of the BST values.
    // With another index the check mark stays as it is and only the enabled state is updated.
    const INT choice = GetCurrentChoiceIndex(context, row);
    if (choice == 0) SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    else if (choice == 1) SendMessageW(box, BM_SETCHECK, BST_UNCHECKED, 0);
    ApplyRowControlState(context, row);
  };
  if (IsActivation(message)) {
    show();
    return 0;
  }
  if (message != WM_COMMAND) return 0;
  if (HIWORD(wParam) != BN_CLICKED) return 1;
  ItemSlot* slot = GetCurrentItemSlot(context, row);
  if (!slot) return 1;
  // The state is read after the click, so the box has to toggle itself before it notifies.
  const bool checked = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
  const INT result = ChangeToChoice(context, row, slot, checked ? 0 : 1);
  // The box has already changed on screen, so after a refused or impossible change the stored
  // choice is shown again.
  if (result == 2 || result == -1) show();
  return 0;
}

// ---- Radio buttons -------------------------------------------------------------------------------

LRESULT RadioKindHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow* row,
                         const void* params) {
  const auto* radio = static_cast<const RadioControlParams*>(params);
  if (!context || !row || !radio || !radio->controlIds || radio->count <= 0) return 1;
  INT position = -1;
  // The place of a button in the id array is also the index of the choice it stands for: the
  // button at place 2 selects choice 2. A row whose control is not in the array keeps -1, and its
  // clicks are ignored.
  for (INT i = 0; i < radio->count; ++i)
    if (radio->controlIds[i] == row->controlId) position = i;
  const RowItem* item = GetCurrentRowItem(context, row);
  // Applies only the disabled and hidden states of single choices. It runs after
  // ApplyRowControlState so that a choice that is not available stays so even when the row as a
  // whole is enabled.
  auto stateButtons = [&] {
    for (INT i = 0; item && i < radio->count; ++i) {
      const INT status = GetChoiceStatus(context->sheet, item->id, i);
      if (status == kConflictStatusDisabled || status == kConflictStatusHidden)
        SetControlState(GetDlgItem(context->window, radio->controlIds[i]), status);
    }
  };
  auto setAll = [&] {
    const INT choice = GetCurrentChoiceIndex(context, row);
    for (INT i = 0; i < radio->count; ++i)
      CheckDlgButton(context->window, radio->controlIds[i], i == choice ? BST_CHECKED : BST_UNCHECKED);
  };
  // On activation and refresh a row sets the check mark of its own button only; after a click the
  // whole group is set.
  if (IsActivation(message)) {
    if (position >= 0)
      CheckDlgButton(context->window, row->controlId,
                     position == GetCurrentChoiceIndex(context, row) ? BST_CHECKED : BST_UNCHECKED);
    ApplyRowControlState(context, row);
    stateButtons();
    return 0;
  }
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return message == WM_COMMAND ? 1 : 0;
  if (position < 0 || IsDlgButtonChecked(context->window, row->controlId) != BST_CHECKED) return 0;
  ItemSlot* slot = GetCurrentItemSlot(context, row);
  if (!slot) return 1;
  ChangeToChoice(context, row, slot, position);
  // The result of the change is not needed, because the group is set from the choice that is
  // current now. If the change was refused, the mark goes back to the earlier button.
  setAll();
  stateButtons();
  return 0;
}

// ---- Spin ------------------------------------------------------------------------------------------

LRESULT SpinKindHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow* row,
                        const void* params) {
  const auto* spin = static_cast<const SpinParams*>(params);
  HWND control = RowControl(context, row);
  if (!control || !spin) return 1;
  ItemSlot* slot = GetCurrentItemSlot(context, row);
  if (!slot) return 1;
  auto position = [&] {
    // The position is sent in the low word, so the converted value has to fit in 16 signed bits.
    SendMessageW(control, UDM_SETPOS, 0, MAKELPARAM(Converted(kUnitShow, slot, SlotNumber(slot), spin->conversion), 0));
    ApplyRowControlState(context, row);
  };
  if (message == static_cast<UINT>(PSN_SETACTIVE)) {
    LONG low = 0, high = 0;
    if (!GetRowValueRange(context, row, &low, &high)) return 0;
    low = Converted(kUnitShow, slot, low, spin->conversion);
    high = Converted(kUnitShow, slot, high, spin->conversion);
    // This message wants the upper limit in the low word and the lower limit in the high word, the
    // opposite of the trackbar's range message. Both limits are converted to display units first,
    // like the position.
    SendMessageW(control, UDM_SETRANGE, 0, MAKELPARAM(high, low));
    position();
    return 0;
  }
  if (message == kMsgRefresh) {
    position();
    return 0;
  }
  if (message != WM_VSCROLL) return 0;

  // The edit row beside the spin shows and types the same value.
  const ControlRow* buddyRow = FindSiblingRow(context, row, kKindEdit);
  const auto* const* buddyRef = buddyRow ? static_cast<const EditControlParams* const*>(buddyRow->params) : nullptr;
  const EditControlParams* buddy = buddyRef ? *buddyRef : nullptr;
  HWND buddyBox = RowControl(context, buddyRow);
  EditRecord* record = buddyRow ? FindEditRecord(context, buddyRow->controlId) : nullptr;
  // Marks the edit record for as long as the spin reads and rewrites the edit box. The mark is
  // cleared at the end, so a return added in between would leave it set.
  if (record) record->spinning = 1;

  // The value now: what the buddy shows when it reads, else the stored one.
  LONG stored = SlotNumber(slot);
  const WORD unit = context->sheet && context->sheet->state ? context->sheet->state->unit : 0;
  const bool inches = buddy && (buddy->flags & kEditLengthUnit) && unit == 1;
  if (buddy && buddyBox) {
    // Text in the edit box may not be stored yet, so the number there takes the place of the
    // stored one if it is valid. It is brought back to stored units, first from the length unit
    // and then by the edit's own conversion.
    EditValue typed{};
    if (ReadEditValue(context, buddyRow, buddy, buddyBox, FALSE, &typed) && typed.valid &&
        (buddy->flags & kEditNumber)) {
      LONG value = static_cast<LONG>(typed.number);
      int decimals = 0;
      if (buddy->flags & kEditLengthUnit) ApplyUnitConversion(unit, slot->settingId, kUnitStore, &value, &decimals);
      stored = Converted(kUnitStore, slot, value, buddy->unit ? static_cast<INT>(buddy->unit->conversion) : 0);
    }
    // Called whether or not the read succeeded, so that whatever the value holds is released on
    // both paths.
    FreeEditValue(&typed);
  }
  const LONG now = Converted(kUnitShow, slot, stored, spin->conversion);
  // The notification carries the new position as a signed 16-bit number; the cast keeps 0xFFFF as
  // -1 and not 65535. With 10 shown and position 11, the difference is 1; with position 9 it is
  // -1.
  const LONG difference = static_cast<LONG>(static_cast<int16_t>(HIWORD(wParam))) - now;
  if (difference != 0) {
    LONG next = 0;
    // In inches the step is added to the value as displayed and the sum is converted back. Adding
    // it to the stored number would make one step a different distance from what the edit box
    // shows.
    if (inches) {
      LONG shown = stored;
      int decimals = 0;
      ApplyUnitConversion(unit, slot->settingId, kUnitShow, &shown, &decimals);
      shown += difference;
      ApplyUnitConversion(unit, slot->settingId, kUnitStore, &shown, &decimals);
      next = shown;
    } else {
      next = Converted(kUnitStore, slot, now + difference, spin->conversion);
    }
    LONG low = 0, high = 0;
    // std::clamp needs its lower limit first, so the two are ordered here in case the range comes
    // the other way round. Without a range the value is passed on unclamped.
    if (GetRowValueRange(context, row, &low, &high)) next = std::clamp(next, std::min(low, high), std::max(low, high));
    // The spin's own position follows the stored value.
    if (ChangeToNumber(context, row, slot, next) != 1) position();
  }
  if (buddy && buddyBox) {
    // The edit row has a slot of its own, which is reloaded before the box is rewritten. Otherwise
    // the box would show the value from before the step.
    if (ItemSlot* buddySlot = GetCurrentItemSlot(context, buddyRow)) ReloadSlot(context, buddySlot);
    ShowEditValue(context, buddyRow, buddy, buddyBox);
  }
  if (record) record->spinning = 0;
  return 0;
}

// ---- Scroll bar --------------------------------------------------------------------------------------

LRESULT ScrollBarKindHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow* row,
                             const void* params) {
  const auto* scroll = static_cast<const ScrollBarParams*>(params);
  HWND bar = RowControl(context, row);
  if (!bar || !scroll) return 1;
  ItemSlot* slot = GetCurrentItemSlot(context, row);
  LONG low = 0, high = 0;
  if (!slot || !GetRowValueRange(context, row, &low, &high)) return 1;
  // For a range of -50 to 50 the shift is -50: the bar runs from 0 to 100, the value 0 stands at
  // 50, and a thumb at 30 means 30 + -50, or -20. A range from 10 to 20 has no shift and keeps its
  // limits.
  const LONG shift = low < 0 ? low : 0;  // a negative range starts at 0
  auto position = [&] {
    const INT status = GetCurrentItemStatus(context, row);
    // The thumb of a disabled or hidden row stays where it is.
    if (status == kConflictStatusDisabled || status == kConflictStatusHidden) return;
    SetScrollPos(bar, SB_CTL, SlotNumber(slot) - shift, TRUE);
  };
  if (message == static_cast<UINT>(PSN_SETACTIVE)) {
    SetScrollRange(bar, SB_CTL, low - shift, high - shift, FALSE);
    position();
    return 0;
  }
  if (message == kMsgRefresh) {
    position();
    return 0;
  }
  if (message != WM_HSCROLL && message != WM_VSCROLL) return 0;
  const LONG value = SlotNumber(slot);
  // The direction decides which end is the top. With direction 0, an up arrow takes 5 to 6 and
  // SB_TOP goes to the upper limit; otherwise the arrow gives 4 and SB_TOP the lower limit.
  const bool topIsMaximum = scroll->direction == 0;
  const LONG up = topIsMaximum ? 1 : -1;
  LONG next = value;
  switch (LOWORD(wParam)) {
    case SB_TOP: next = topIsMaximum ? high : low; break;
    case SB_BOTTOM: next = topIsMaximum ? low : high; break;
    case SB_LINEUP: next = value + up; break;
    case SB_LINEDOWN: next = value - up; break;
    case SB_PAGEUP: next = value + up * scroll->pageStep; break;
    case SB_PAGEDOWN: next = value - up * scroll->pageStep; break;
    case SB_THUMBPOSITION:
    // The position arrives as 16 signed bits in the bar's own scale, so the shift is added to get
    // back to the setting's scale.
    case SB_THUMBTRACK: next = static_cast<LONG>(static_cast<int16_t>(HIWORD(wParam))) + shift; break;
    default: return 0;
  }
  // Line and page steps can pass the ends of the range, so the result is limited before it is
  // stored.
  next = std::clamp(next, low, high);
  if (slot->settingId == 0xFFFF) return 0;
  if (ChangeToNumber(context, row, slot, next) == 2) position();
  return 0;
}

// ---- Trackbar --------------------------------------------------------------------------------------

LRESULT TrackBarKindHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow* row,
                            const void* params) {
  const auto* track = static_cast<const TrackBarParams*>(params);
  HWND bar = RowControl(context, row);
  if (!bar || !track) return 1;
  ItemSlot* slot = GetCurrentItemSlot(context, row);
  if (!slot) return 1;
  auto position = [&] {
    const INT status = GetCurrentItemStatus(context, row);
    if (status == kConflictStatusDisabled || status == kConflictStatusHidden) return;
    SendMessageW(bar, TBM_SETPOS, TRUE, Converted(kUnitShow, slot, SlotNumber(slot), track->conversion));
  };
  if (message == static_cast<UINT>(PSN_SETACTIVE)) {
    LONG low = 0, high = 0;
    if (GetRowValueRange(context, row, &low, &high)) {
      low = Converted(kUnitShow, slot, low, track->conversion);
      high = Converted(kUnitShow, slot, high, track->conversion);
      // Here the lower limit goes into the low word and the upper one into the high word, each
      // with 16 bits. If the row has no range, the control keeps the one it has, and page size and
      // position are still set.
      SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(low, high));
    }
    SendMessageW(bar, TBM_SETPAGESIZE, 0, track->pageSize);
    // A frequency of 0 means none was given, and the control's own setting stays.
    if (track->tickFrequency) SendMessageW(bar, TBM_SETTICFREQ, track->tickFrequency, 0);
    position();
    return 0;
  }
  if (message == kMsgRefresh) {
    position();
    return 0;
  }
  if (message != WM_HSCROLL && message != WM_VSCROLL) return 0;
  const UINT code = LOWORD(wParam);
  // Paging codes are not taken here and are answered with 1; the end of tracking that follows
  // reads the position reached.
  if (code != TB_LINEUP && code != TB_LINEDOWN && code != TB_THUMBTRACK && code != TB_ENDTRACK) return 1;
  // The position is asked from the control because the high word of the message carries it only
  // for the thumb codes.
  const LONG value = static_cast<LONG>(SendMessageW(bar, TBM_GETPOS, 0, 0));
  if (ChangeToNumber(context, row, slot, Converted(kUnitStore, slot, value, track->conversion)) == 2) position();
  return 0;
}

// ---- Value text and choice text ----------------------------------------------------------------------

LRESULT ValueTextKindHandler(HandlerContext* context, UINT message, WPARAM, LPARAM, const ControlRow* row,
                             const void* params) {
  const auto* text = static_cast<const ValueTextParams*>(params);
  HWND control = RowControl(context, row);
  if (!control || !text || !IsActivation(message)) return 0;
  if (text->mode == kValueTextChoice) {
    // The whole choice text is shown here, including a description after a line feed. Without a
    // current choice the control is emptied, so no earlier text remains.
    const WCHAR* choice = GetChoiceItemText(GetCurrentChoiceList(context, row), GetCurrentChoiceIndex(context, row));
    SetWindowTextW(control, choice ? choice : u"");
  } else if (text->mode == kValueTextResource) {
    // Without a positive string id the text already in the control stays, and only its state is
    // updated below.
    if (text->stringId > 0) {
      WCHAR buffer[256] = {};
      LoadStringW(GetPagesResourceModule(), static_cast<UINT>(text->stringId), buffer, 256);
      SetWindowTextW(control, buffer);
    }
  } else if (text->mode != kValueTextState) {
    // An unknown mode leaves before the state is applied, while kValueTextState changes the state
    // and no text.
    return 0;
  }
  ApplyRowControlState(context, row);
  return 0;
}

LRESULT ChoiceTextKindHandler(HandlerContext* context, UINT message, WPARAM, LPARAM, const ControlRow* row,
                              const void* params) {
  const auto* choice = static_cast<const ChoiceTextParams*>(params);
  HWND control = RowControl(context, row);
  if (!control || !choice || !IsActivation(message)) return 0;
  if (choice->leaderControlId != kNoControl) {
    const ControlRow* leader = FindRowByControlId(context->rows, context->rowCount, choice->leaderControlId);
    if (const RowItem* item = GetCurrentRowItem(context, leader)) {
      // Makes this row show the same setting as the leader row, by looking for the leader's
      // current setting among its own items. If it has no such item, its current index stays. This
      // comes before the choice list is fetched, as that depends on the index.
      const INT index = FindRowItemBySetting(row, item->id);
      if (index >= 0) SetRowCurrentIndex(context, row, index);
    }
  }
  const SettingChoiceList* list = GetCurrentChoiceList(context, row);
  const WCHAR* text = nullptr;
  if (list)
    text = GetChoiceItemText(list, list->kind == kChoiceKindFreeValue ? 0 : GetCurrentChoiceIndex(context, row));
  const WCHAR* description = u"";
  for (const WCHAR* p = text; p && *p; ++p)
    if (*p == u'\n') description = p + 1;
  SetWindowTextW(control, description);
  ApplyRowControlState(context, row);
  return 0;
}

// ---- State follower -----------------------------------------------------------------------------------

LRESULT StateFollowerKindHandler(HandlerContext* context, UINT message, WPARAM, LPARAM, const ControlRow* row,
                                 const void*) {
  HWND control = RowControl(context, row);
  if (!control || !IsActivation(message)) return 0;
  const ItemSlot* slot = GetCurrentItemSlot(context, row);
  if (!slot) return 0;
  ConstraintResult* result = AllocConstraintResult();
  if (!result) return 0;
  // Checks the stored value itself against the constraints and turns the resulting status into the
  // control's state. If the check does not succeed, the control keeps the state it has.
  if (CheckSettingConflicts(kConflictModeCheck, context->window, context->model, context->devMode, context->settings,
                            nullptr, slot->settingId, slot->valueType, EngineValue(slot), result,
                            nullptr) == kConflictCheckOk)
    SetControlState(control, PermittedStatus(context, result->status));
  // Reached whether or not the check succeeded, so the allocated result is released once on each
  // path.
  FreeConstraintResult(result);
  return 0;
}
