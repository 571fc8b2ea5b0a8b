// The list kinds: combo boxes and list boxes that show the choices of the
// current item (mode 1) or one line per setting of the row (mode 2), their
// state bitmaps and check icons, owner drawing, keys, commands and page
// events.
#include <cstdio>
#include <cstring>

#include "platform/gdi/screen_draw.h"
#include "platform/ui/win_paint.h"
#include "platform/win/base/win_memory.h"
#include "printer_interface/controls/kind_support.h"
#include "settings/choices/setting_choice_list.h"
#include "settings/conflicts/conflict_engine.h"

using namespace controls;

namespace {

// Both list controls run through ListKindHandler, which differs between them only by a flag that
// picks the message table. Page events load the images and fill the list, and a refresh either
// refills it, moves its selection or replaces single lines. User input travels from a selected
// line to an item or choice, then through ChangeSlot, and the result 2 makes the callers fill the
// list again so that it shows the stored state. The item data set during a fill is the shared
// state: drawing reads the image from it, and selection and refresh read the item index. Filling
// therefore has to set the data for each setting line.
constexpr UINT kStringNoSettings = 391;
// Drawing writes a terminator at this index of a buffer of kPkMaxListLine characters, so this
// number must stay below that size.
constexpr int kDrawnChars = 128;

// The twin messages of the two controls.
struct ListMessages {
  // The order of these members has to match the order of the values in the two tables below, since
  // both are filled by position. All members have the same type, so a swapped pair would still
  // compile.
  UINT add, insert, remove, reset, setSelection, getSelection, getText, getTextLength, setData, getData, getCount,
      findExact;
  LRESULT error;
};
constexpr ListMessages kListBox{LB_ADDSTRING, LB_INSERTSTRING,    LB_DELETESTRING, LB_RESETCONTENT, LB_SETCURSEL,
                                LB_GETCURSEL, LB_GETTEXT,         LB_GETTEXTLEN,   LB_SETITEMDATA,  LB_GETITEMDATA,
                                LB_GETCOUNT,  LB_FINDSTRINGEXACT, LB_ERR};
constexpr ListMessages kComboBox{CB_ADDSTRING, CB_INSERTSTRING,    CB_DELETESTRING, CB_RESETCONTENT, CB_SETCURSEL,
                                 CB_GETCURSEL, CB_GETLBTEXT,       CB_GETLBTEXTLEN, CB_SETITEMDATA,  CB_GETITEMDATA,
                                 CB_GETCOUNT,  CB_FINDSTRINGEXACT, CB_ERR};

const ListMessages& MessagesOf(BOOL isCombo) { return isCombo ? kComboBox : kListBox; }

// The combo box codes CB_ERR and CB_ERRSPACE have the same numbers as the list box ones, -1 and
// -2, so one test serves both controls.
bool Failed(LRESULT r) { return r == LB_ERR || r == LB_ERRSPACE; }

// Mode-2 lines carry the row's item index above the image id.
LONG_PTR LineData(INT item, UINT image) { return (static_cast<LONG_PTR>(item + 1) << 16) | image; }
// Undoes LineData: item 4 with image 7 is stored as (5 << 16) | 7, and the high word 5 gives 4
// again. The offset of one makes data of 0, which a line has until it is set, read as item -1,
// meaning no item.
INT LineItem(LONG_PTR data) { return static_cast<INT>((data >> 16) & 0xFFFF) - 1; }
// The image id has only the low 16 bits; a larger id would run into the item index in LineData.
UINT LineImage(LONG_PTR data) { return static_cast<UINT>(data & 0xFFFF); }

// The text before the last line feed (the name of a choice); the whole text without one.
void ChoiceName(const WCHAR* text, WCHAR* out, size_t room) {
  out[0] = 0;
  if (!text || room == 0) return;
  // The largest size_t marks that no line feed was found, because 0 is a real position: a text
  // that starts with a line feed has an empty name.
  size_t n = 0, end = static_cast<size_t>(-1);
  // The scan goes on to the terminator, so a later line feed replaces an earlier one. "A\nB\nC"
  // ends at index 3 and gives "A\nB", while "Plain\nFor letters" gives "Plain".
  for (; text[n]; ++n)
    if (text[n] == u'\n') end = n;
  if (end == static_cast<size_t>(-1)) end = n;
  // A name that is too long is cut to leave room for the terminator. ChoiceOfLine calls this with
  // the same room as FillChoices does, so a cut name still matches its line.
  if (end >= room) end = room - 1;
  std::memcpy(out, text, end * sizeof(WCHAR));
  out[end] = 0;
}

// A status outside these two groups has no image, and DrawListItem then draws the text alone.
UINT StateImage(INT status) {
  if (status == 2 || status == 10 || status == 11) return kBitmapStateWarning;
  if (status == 3 || status == 5) return kBitmapStateNote;
  return 0;
}

UINT CheckImage(uint64_t value) { return value != 0 ? kIconValueSet : kIconValueZero; }

// The filter for what gets a line at all. FillChoices, ItemShown and StepChoice share it, so a
// double click can't step to a choice that the list leaves out.
bool IsShownStatus(INT status) { return status != kConflictStatusDisabled && status != kConflictStatusHidden; }

// A text setting keeps a pointer to its characters in the 64-bit value, so that pointer itself is
// handed on. For other types the engine gets the address of the value, which must stay valid
// during the call.
const void* EngineValue(SettingValueType type, const uint64_t* value) {
  if (type != kSettingTypeText) return value;
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(*value));
}

// The constraints of every choice of the current item, into each choice's result.
bool EvaluateChoices(HandlerContext* context, const ControlRow* row) {
  const ItemSlot* slot = GetCurrentItemSlot(context, row);
  const SettingChoiceList* list = GetCurrentChoiceList(context, row);
  ChoiceConstraintRecord* record = slot ? FindConstraintRecord(context->sheet, slot->settingId) : nullptr;
  if (!list || !record) return false;
  // Choice i and record entry i belong together by index. The smaller count bounds the loop, so a
  // record with fewer entries than the list leaves the last choices unchecked.
  for (INT i = 0; i < list->count && i < record->count; ++i) {
    // Each result is cleared before its check so that nothing from an earlier evaluation stays in
    // it. If a check fails, the loop stops: the entries before it are new, its own was reset and
    // those after it are untouched.
    ResetConstraintResult(record->choices[i]);
    if (CheckSettingConflicts(kConflictModeAvailable, context->window, context->model, context->devMode,
                              context->settings, nullptr, slot->settingId, list->valueType,
                              EngineValue(list->valueType, &list->items[i].value), record->choices[i],
                              nullptr) != kConflictCheckOk)
      return false;
  }
  return true;
}

// The line of a mode-2 item: title and value text joined.
void SettingLine(HandlerContext* context, const ControlRow* row, const ListControlParams* params, INT item, WCHAR* out,
                 size_t room) {
  out[0] = 0;
  const SettingChoiceList* list = GetItemChoiceList(context, row, item);
  const ItemSlot* slot = GetItemSlot(context, row, item);
  WCHAR value[256] = {};
  // The tab flag alone decides whether the value text appears; the name flag adds the title. Only
  // with both flags set does a tab stand between them, as in "Duplex", tab, "On".
  if (list && slot && (params->textFlags & kListTextTab)) {
    if (list->kind == kChoiceKindFreeValue && slot->valueType == kSettingTypeText) {
      // A free text keeps its line feeds out of the line.
      const auto* text = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(slot->value));
      size_t n = 0;
      for (; text && text[n] && n < 255; ++n) value[n] = text[n] == u'\n' ? u' ' : text[n];
      value[n] = 0;
    } else {
      // A choice text may carry a description after its last line feed; ChoiceName drops it so
      // that only the name is in the line.
      ChoiceName(GetChoiceItemText(list, slot->choiceIndex), value, 256);
    }
  }
  const WCHAR* title = (params->textFlags & kListTextName) && list && list->title ? list->title : u"";
  const bool tab = (params->textFlags & (kListTextName | kListTextTab)) == (kListTextName | kListTextTab);
  size_t n = 0;
  auto append = [&](const WCHAR* s) {
    // The test n + 1 < room keeps one place for the terminator, so a title that is too long crowds
    // out the value and does not overrun the buffer.
    for (; s && *s && n + 1 < room; ++s) out[n++] = *s;
  };
  append(title);
  if (tab) append(u"\t");
  append(value);
  out[n] = 0;
}

UINT SettingImage(HandlerContext* context, const ControlRow* row, const ListControlParams* params, INT item) {
  const ItemSlot* slot = GetItemSlot(context, row, item);
  if (!slot) return 0;
  // State bitmaps come before check icons when both flags are set. DrawListItem tests the same
  // flag to tell a bitmap from an icon, so the order here must agree with it.
  if (params->flags & kListStateBitmaps) return StateImage(GetConstraintStatus(context->sheet, slot->settingId));
  if (params->flags & kListCheckIcons) return CheckImage(slot->value);
  return 0;
}

// RefreshSettingsInPlace compares existing lines against this same test, so filling and refreshing
// have to use one rule for what is shown.
bool ItemShown(HandlerContext* context, const ControlRow* row, INT item) {
  const ItemSlot* slot = GetItemSlot(context, row, item);
  if (!slot || !slot->listHeld) return false;
  return IsShownStatus(GetConstraintStatus(context->sheet, slot->settingId));
}

// Fills or reselects a mode-1 list and returns 0 only when the control refuses a line or its data.
// Without a choice list or slot there is nothing to choose, so the control is disabled and the
// call counts as done.
int FillChoices(HandlerContext* context, const ControlRow* row, const ListControlParams* params, BOOL isCombo,
                HWND control, BOOL rebuild) {
  const ListMessages& m = MessagesOf(isCombo);
  const SettingChoiceList* list = GetCurrentChoiceList(context, row);
  const ItemSlot* slot = GetCurrentItemSlot(context, row);
  if (!list || !slot) {
    EnableWindow(control, FALSE);
    return 1;
  }
  if (GetContextPermission(context) == 1) ApplyRowControlState(context, row);
  const INT rowStatus = GetCurrentItemStatus(context, row);
  const bool rowShown = IsShownStatus(rowStatus);
  const INT current = slot->choiceIndex;
  WCHAR name[kPkMaxListLine] = {};
  // Finds the line of the stored choice by its name, since skipped choices make line numbers
  // differ from choice indexes. It gives -1 when the choice has no text, is not shown or has no
  // line, and setting the selection to -1 clears it.
  auto currentLine = [&]() -> LRESULT {
    const WCHAR* text = GetChoiceItemText(list, current);
    if (!text || !IsShownStatus(GetChoiceStatus(context->sheet, slot->settingId, current))) return -1;
    // A list box whose row is disabled or hidden shows no selection, while a combo box goes on
    // showing its current choice.
    if (!isCombo && !rowShown) return -1;
    ChoiceName(text, name, kPkMaxListLine);
    // A start index of -1 makes the search cover the whole list from the first line.
    const LRESULT line = SendMessageW(control, m.findExact, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
    return Failed(line) ? -1 : line;
  };
  // Without a rebuild only the selection moves. Lists with state bitmaps are refilled even then,
  // because the image of each line depends on a status that may have changed.
  if (!rebuild && !(params->flags & kListStateBitmaps)) {
    SendMessageW(control, m.setSelection, static_cast<WPARAM>(currentLine()), 0);
    return 1;
  }
  // Emptying a list box loses its scroll position, so the first visible line is noted here and set
  // again after the fill.
  const LRESULT top = isCombo ? 0 : SendMessageW(control, LB_GETTOPINDEX, 0, 0);
  SendMessageW(control, m.reset, 0, 0);
  for (INT i = 0; i < list->count; ++i) {
    const WCHAR* text = GetChoiceItemText(list, i);
    if (!text || !IsShownStatus(GetChoiceStatus(context->sheet, slot->settingId, i))) continue;
    ChoiceName(text, name, kPkMaxListLine);
    const LRESULT line = SendMessageW(control, m.add, 0, reinterpret_cast<LPARAM>(name));
    if (Failed(line)) return 0;
    UINT image = 0;
    // If the row itself is disabled or hidden, the choices keep their lines but get no image.
    if (rowShown) {
      if (params->flags & kListStateBitmaps) image = StateImage(GetChoiceStatus(context->sheet, slot->settingId, i));
      else if (params->flags & kListCheckIcons) image = CheckImage(list->items[i].value);
    }
    // The index that the add message returned is used, as a sorted control may put the line
    // elsewhere than at the end. Item -1 leaves the high word 0, so the data holds just the image.
    if (Failed(SendMessageW(control, m.setData, static_cast<WPARAM>(line), LineData(-1, image)))) return 0;
  }
  SendMessageW(control, m.setSelection, static_cast<WPARAM>(currentLine()), 0);
  if (!isCombo && !Failed(top)) SendMessageW(control, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
  return 1;
}

// Appends lines without emptying the control, which the caller must have done. Returns 0 as soon
// as the control refuses a line or its data, and the lines added so far remain.
int AddSettingLines(HandlerContext* context, const ControlRow* row, const ListControlParams* params, BOOL isCombo,
                    HWND control) {
  const ListMessages& m = MessagesOf(isCombo);
  if (!isCombo && (params->textFlags & (kListTextName | kListTextTab)) == (kListTextName | kListTextTab)) {
    INT stop = params->tabStop;
    // With a single tab stop given, the list box repeats that distance across the line, in dialog
    // units.
    SendMessageW(control, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
  }
  const INT currentItem = GetRowCurrentIndex(context, row);
  LRESULT selected = -1;
  INT lines = 0;
  WCHAR text[kPkMaxListLine] = {};
  for (INT i = 0; i < row->itemCount; ++i) {
    if (!ItemShown(context, row, i)) continue;
    SettingLine(context, row, params, i, text, kPkMaxListLine);
    const LRESULT line = SendMessageW(control, m.add, 0, reinterpret_cast<LPARAM>(text));
    if (Failed(line)) return 0;
    if (Failed(SendMessageW(control, m.setData, static_cast<WPARAM>(line),
                            LineData(i, SettingImage(context, row, params, i)))))
      return 0;
    // Item index and line number part as soon as a setting is skipped, so the line of the current
    // item is noted while adding. If that item is not shown, -1 remains and the selection is
    // cleared.
    if (i == currentItem) selected = line;
    ++lines;
  }
  // With no setting to show, one explanatory line is added without item data. Its data reads as
  // item -1, so TakeSelection and KeyToItem refuse it.
  if (lines == 0) {
    WCHAR none[256] = {};
    LoadStringW(GetPagesResourceModule(), kStringNoSettings, none, 256);
    if (Failed(SendMessageW(control, m.add, 0, reinterpret_cast<LPARAM>(none)))) return 0;
    return 1;
  }
  SendMessageW(control, m.setSelection, static_cast<WPARAM>(selected), 0);
  return 1;
}

// A full fill of a mode-2 list: emptied first, whatever flag 0x40 says, so
// that it holds exactly one line per shown setting in item order.
int FillSettings(HandlerContext* context, const ControlRow* row, const ListControlParams* params, BOOL isCombo,
                 HWND control) {
  const LRESULT top = isCombo ? 0 : SendMessageW(control, LB_GETTOPINDEX, 0, 0);
  SendMessageW(control, MessagesOf(isCombo).reset, 0, 0);
  const int done = AddSettingLines(context, row, params, isCombo, control);
  if (!isCombo && !Failed(top)) SendMessageW(control, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
  return done;
}

// The refresh in place of a mode-2 list with flag 0x40: the lines of the
// current item, of the settings related to it and of the changed ones are
// replaced where they stand. Lines are matched by the item each carries, so
// when the shown settings no longer match the lines, or nothing was
// replaced, the list is filled again from scratch.
int RefreshSettingsInPlace(HandlerContext* context, const ControlRow* row, const ListControlParams* params,
                           BOOL isCombo, HWND control, const WORD* changedIds) {
  const ListMessages& m = MessagesOf(isCombo);
  const LRESULT count = SendMessageW(control, m.getCount, 0, 0);
  if (Failed(count)) return 0;
  INT shown = 0;
  bool matches = true;
  for (INT i = 0; i < row->itemCount; ++i) {
    if (!ItemShown(context, row, i)) continue;
    // Line n must carry the nth shown item. If items 0, 2 and 3 are shown but the lines carry 0, 1
    // and 3, the second comparison fails and the list is filled again.
    if (shown >= count || LineItem(SendMessageW(control, m.getData, static_cast<WPARAM>(shown), 0)) != i)
      matches = false;
    ++shown;
  }
  // The count test catches surplus lines that the loop never reached. It also catches the
  // explanatory line of an empty list, where no setting is shown but one line exists.
  if (!matches || shown != count) return FillSettings(context, row, params, isCombo, control);

  const INT currentItem = GetRowCurrentIndex(context, row);
  const ItemSlot* currentSlot = GetCurrentItemSlot(context, row);
  const ConstraintResult* related = GetCurrentItemConstraintList(context, row);
  // Picks the items whose text or image may have changed. An item other than the current one that
  // has the same setting id as the current one is not taken on the strength of the changed list.
  auto wanted = [&](INT item) {
    if (item == currentItem) return true;
    const ItemSlot* slot = GetItemSlot(context, row, item);
    if (!slot) return false;
    for (WORD r = 0; related && related->relatedIds && r < related->relatedCount; ++r)
      if (related->relatedIds[r] == slot->settingId) return true;
    return IsSettingInChangedList(changedIds, slot->settingId) &&
           !(currentSlot && slot->settingId == currentSlot->settingId);
  };
  INT replaced = 0;
  LRESULT selected = -1;
  WCHAR text[kPkMaxListLine] = {};
  for (LRESULT line = 0; line < count; ++line) {
    const INT item = LineItem(SendMessageW(control, m.getData, static_cast<WPARAM>(line), 0));
    if (item == currentItem) selected = line;
    if (!wanted(item)) continue;
    SettingLine(context, row, params, item, text, kPkMaxListLine);
    // The controls have no message that changes a line's text, so the line is deleted and inserted
    // at the same index. Insertion does not sort, so the other lines keep their places and the
    // loop can go on by line number.
    if (Failed(SendMessageW(control, m.remove, static_cast<WPARAM>(line), 0))) return 0;
    const LRESULT at = SendMessageW(control, m.insert, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text));
    if (Failed(at)) return 0;
    // Deleting the line discarded its data, so the item index and a newly computed image are set
    // again. Without the index the next refresh would find a mismatch.
    SendMessageW(control, m.setData, static_cast<WPARAM>(at), LineData(item, SettingImage(context, row, params, item)));
    ++replaced;
  }
  if (replaced == 0) return FillSettings(context, row, params, isCombo, control);
  // Replacing the selected line loses the selection, so it is set again once the loop is through.
  SendMessageW(control, m.setSelection, static_cast<WPARAM>(selected), 0);
  return 1;
}

// The choice a line stands for, found by its text among the current item's choices.
INT ChoiceOfLine(HandlerContext* context, const ControlRow* row, BOOL isCombo, HWND control, LRESULT line) {
  const ListMessages& m = MessagesOf(isCombo);
  const SettingChoiceList* list = GetCurrentChoiceList(context, row);
  if (!list || line < 0) return -1;
  WCHAR text[kPkMaxListLine] = {};
  const LRESULT length = SendMessageW(control, m.getTextLength, static_cast<WPARAM>(line), 0);
  // The message that fetches the text takes no buffer size, so the length is asked for first and a
  // line that doesn't fit with its terminator is refused.
  if (Failed(length) || length >= kPkMaxListLine) return -1;
  SendMessageW(control, m.getText, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(text));
  WCHAR name[kPkMaxListLine] = {};
  for (INT i = 0; i < list->count; ++i) {
    ChoiceName(GetChoiceItemText(list, i), name, kPkMaxListLine);
    // The first choice with an equal name wins. A choice without text is left out explicitly,
    // because ChoiceName turns it into an empty name that would match an empty line.
    if (GetChoiceItemText(list, i) && std::u16string_view(name) == std::u16string_view(text)) return i;
  }
  return -1;
}

// The choice whose value is zero when the current value is not, and a
// non-zero one when it is.
INT ToggledChoice(const SettingChoiceList* list, const ItemSlot* slot) {
  // For a stored value of 0 and choices with the values 0 and 1, the second choice is returned;
  // for a stored 1 it is the first. With more than two choices the first one of the other kind is
  // taken.
  if (!list || !slot) return -1;
  const bool set = slot->value != 0;
  for (INT i = 0; i < list->count; ++i)
    if ((list->items[i].value != 0) != set) return i;
  return -1;
}

// Checks the index before it is used, so callers can pass on the -1 of a failed search. That gives
// -1 with nothing changed; otherwise the result is that of ChangeSlot.
INT ChangeToChoice(HandlerContext* context, const ControlRow* row, INT choice) {
  ItemSlot* slot = GetCurrentItemSlot(context, row);
  const SettingChoiceList* list = GetCurrentChoiceList(context, row);
  if (!slot || !list || choice < 0 || choice >= list->count) return -1;
  return ChangeSlot(context, row, slot, &list->items[choice].value);
}

// Selection change (and the selection a drop-down takes).
INT TakeSelection(HandlerContext* context, const ControlRow* row, const ListControlParams* params, BOOL isCombo,
                  HWND control) {
  const ListMessages& m = MessagesOf(isCombo);
  const LRESULT line = SendMessageW(control, m.getSelection, 0, 0);
  if (Failed(line)) return -1;
  if (params->mode == kListModeSettings) {
    const INT item = LineItem(SendMessageW(control, m.getData, static_cast<WPARAM>(line), 0));
    // The row's current index has to move before the change below, since the current slot and
    // choice list are looked up through it.
    if (item < 0 || !SetRowCurrentIndex(context, row, item)) return -1;
    // Without check icons, choosing a line only makes that setting current. With them, the same
    // click also toggles the setting's value.
    if (!(params->flags & kListCheckIcons)) {
      SetContextChange(context, 1, nullptr, row);
      return 1;
    }
    return ChangeToChoice(context, row,
                          ToggledChoice(GetCurrentChoiceList(context, row), GetCurrentItemSlot(context, row)));
  }
  return ChangeToChoice(context, row, ChoiceOfLine(context, row, isCombo, control, line));
}

// The commit of a combo box's edit part: the list takes any value meanwhile.
INT CommitEditPart(HandlerContext* context, const ControlRow* row, const ListControlParams* params, HWND control) {
  if (!(params->flags & kListEditPart) || !params->edit) return 0;
  SettingChoiceList* list = GetCurrentChoiceList(context, row);
  if (!list || list->kind == 0) return 0;
  const WORD kind = list->kind;
  // The kind is changed in the list itself, so it has to be put back after the commit. A return
  // added between the two assignments would leave the list as a free value one.
  list->kind = kChoiceKindFreeValue;
  const INT result = CommitEditValue(context, row, params->edit, control, TRUE);
  list->kind = kind;
  return result;
}

// Handles space, page, home, end and arrow keys (codes 32 to 40). The answer -1 leaves the key to
// the list box, while -2 says it has been dealt with and the list box must not move the selection
// itself.
LRESULT KeyToItem(HandlerContext* context, const ControlRow* row, const ListControlParams* params, HWND control,
                  WPARAM wParam) {
  const UINT key = LOWORD(wParam);
  if (key < 32 || key > 40) return -1;
  const ListMessages& m = kListBox;
  const LRESULT count = SendMessageW(control, m.getCount, 0, 0);
  const LRESULT line = SendMessageW(control, m.getSelection, 0, 0);
  LRESULT target = line;
  switch (key) {
    case 32: break;
    // Page up acts like home and page down like end: they go to the first and the last line, not
    // by a screenful.
    case 33:
    case 36: target = 0; break;
    case 34:
    case 35: target = count - 1; break;
    case 37:
    case 38: target = line - 1; break;
    default: target = line + 1; break;
  }
  if (Failed(count) || target < 0 || target >= count) return -2;
  const INT previous = GetRowCurrentIndex(context, row);
  INT result = -1;
  if (params->mode == kListModeSettings) {
    const INT item = LineItem(SendMessageW(control, m.getData, static_cast<WPARAM>(target), 0));
    if (item < 0 || !SetRowCurrentIndex(context, row, item)) return -2;
    // Keys other than space just move to the setting. Space acts on its value: it toggles the
    // value with check icons and otherwise submits the present choice again.
    if (key != 32) {
      SetContextChange(context, 1, nullptr, row);
      result = 1;
    } else {
      const SettingChoiceList* list = GetCurrentChoiceList(context, row);
      const ItemSlot* slot = GetCurrentItemSlot(context, row);
      result = ChangeToChoice(context, row,
                              (params->flags & kListCheckIcons) ? ToggledChoice(list, slot)
                              : slot                            ? slot->choiceIndex
                                                                : -1);
    }
  } else {
    INT choice = ChoiceOfLine(context, row, FALSE, control, target);
    if (key == 32 && (params->flags & kListCheckIcons))
      choice = ToggledChoice(GetCurrentChoiceList(context, row), GetCurrentItemSlot(context, row));
    result = ChangeToChoice(context, row, choice);
  }
  // The list box was told not to move, so the selection is set here after an accepted change.
  // After result 2 the earlier item becomes current again first, because the refill takes its
  // selection from it.
  if (result == 1 || result == 3) {
    SendMessageW(control, m.setSelection, static_cast<WPARAM>(target), 0);
  } else if (result == 2) {
    if (params->mode == kListModeSettings) SetRowCurrentIndex(context, row, previous);
    FillListControl(context, row, params, FALSE, TRUE);
  }
  return -2;
}

// A double click steps to the next choice that has a text and can be chosen.
LRESULT StepChoice(HandlerContext* context, const ControlRow* row, const ListControlParams* params, BOOL isCombo) {
  if (!(params->flags & kListStepOnDoubleClick)) return 1;
  const SettingChoiceList* list = GetCurrentChoiceList(context, row);
  const ItemSlot* slot = GetCurrentItemSlot(context, row);
  if (!list || !slot || list->kind == 0) return 1;
  if (list->kind == kChoiceKindFreeValue) return 0;
  INT next = -1;
  // Steps run from 1 to the number of choices and wrap: from choice 2 of 3, step 1 gives index 0.
  // The last step comes back to the current choice, which is skipped, so next stays -1 if no other
  // choice qualifies. An empty list never reaches the modulo.
  for (INT step = 1; step <= list->count && next < 0; ++step) {
    const INT i = (slot->choiceIndex + step) % list->count;
    if (i == slot->choiceIndex || !GetChoiceItemText(list, i)) continue;
    if (IsShownStatus(GetChoiceStatus(context->sheet, slot->settingId, i))) next = i;
  }
  if (next < 0) return 0;
  if (ChangeToChoice(context, row, next) == 2) FillListControl(context, row, params, isCombo, TRUE);
  return 0;
}

LRESULT ListKindHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                        const ListControlParams* params, BOOL isCombo) {
  HWND control = RowControl(context, row);
  if (!control || !params) return 1;
  const bool editPart = isCombo && (params->flags & kListEditPart) && params->edit;
  // EditKindHandler takes its row parameters as the address of a pointer to EditControlParams, so
  // a local pointer is kept here to pass its address.
  const EditControlParams* const editRef = params->edit;
  switch (message) {
    case static_cast<UINT>(PSN_SETACTIVE): {
      SendMessageW(control, MessagesOf(isCombo).reset, 0, 0);
      // The images are loaded before the fill because drawing a line looks them up through its
      // image id.
      LoadListImages(context);
      if (!isCombo && params->mode == kListModeChoices) EvaluateChoices(context, row);
      FillListControl(context, row, params, isCombo, TRUE);
      if (editPart) EditKindHandler(context, message, wParam, lParam, row, &editRef);
      return 0;
    }
    case static_cast<UINT>(PSN_KILLACTIVE):
    case static_cast<UINT>(PSN_RESET): {
      // The typed text is committed before the edit part is told about the event and before the
      // images go. A commit result of 2 is reported as 1 at the end, after this cleanup has run.
      const INT result = editPart && GetContextValue(context) != 2 ? CommitEditPart(context, row, params, control) : 0;
      if (editPart)
        EditKindHandler(context, message == static_cast<UINT>(PSN_RESET) ? message : PSN_APPLY, 0, 0, row, &editRef);
      ReleaseListImages(context);
      return result == 2 ? 1 : 0;
    }
    case static_cast<UINT>(PSN_APPLY):
      ReleaseListImages(context);
      if (editPart) EditKindHandler(context, message, 0, 0, row, &editRef);
      return 0;
    case kMsgValidate: return editPart && CommitEditPart(context, row, params, control) == 2 ? 1 : 0;
    case kMsgRefill: FillListControl(context, row, params, isCombo, FALSE); return 0;
    case kMsgRefresh: {
      // A mode-1 list box shows its choices permanently, so their constraints are checked on each
      // refresh. A combo box has this done when its list is dropped down.
      if (!isCombo && params->mode == kListModeChoices) EvaluateChoices(context, row);
      const bool otherRow = GetContextRow(context) != row;
      if (params->mode == kListModeSettings && (params->flags & kListKeepLines) &&
          !(params->flags & kListFillCallback)) {
        RefreshSettingsInPlace(context, row, params, isCombo, control, reinterpret_cast<const WORD*>(lParam));
      } else {
        // A change made in this same row needs only its selection moved. A change in another row
        // may alter which choices are available, so the lines are rebuilt, unless a list box has
        // the flag that limits it to the selection.
        const BOOL rebuild = isCombo ? otherRow : otherRow && !(params->flags & kListRefreshMovesSelection);
        FillListControl(context, row, params, isCombo, rebuild);
      }
      if (editPart) ShowEditValue(context, row, params->edit, control);
      return 0;
    }
    case WM_DRAWITEM:
      DrawListItem(context, row, params, isCombo, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return 0;
    case WM_VKEYTOITEM: return isCombo ? -2 : KeyToItem(context, row, params, control, wParam);
    case WM_COMMAND: break;
    default: return 0;
  }
  const UINT code = HIWORD(wParam);
  INT result = 0;
  if (code == LBN_DBLCLK) return StepChoice(context, row, params, isCombo);
  if ((!isCombo && code == LBN_SELCHANGE) || (isCombo && code == CBN_SELENDOK)) {
    result = TakeSelection(context, row, params, isCombo, control);
  } else if (isCombo && code == CBN_CLOSEUP) {
    // Puts the selection back on the stored choice, so a line that was highlighted but not
    // accepted does not stay displayed.
    FillListControl(context, row, params, isCombo, FALSE);
    return 0;
  } else if (code == CBN_KILLFOCUS) {  // LBN_SETFOCUS for a list box
    if (!editPart) return 0;
    return CommitEditPart(context, row, params, control) == 2 ? 1 : 0;
  } else if (isCombo && code == CBN_DROPDOWN) {
    // The constraints must be up to date before the fill, which leaves out choices by their
    // status. If the check fails, the existing lines stay and no selection is taken.
    if (!EvaluateChoices(context, row)) return 0;
    FillListControl(context, row, params, isCombo, TRUE);
    result = TakeSelection(context, row, params, isCombo, control);
  } else {
    return 1;
  }
  if (result == 2) FillListControl(context, row, params, isCombo, TRUE);
  return 0;
}

}  // namespace

// The row's own fill function has precedence over both modes. In mode 2 the rebuild argument has
// no effect, as the list is emptied and filled in any case. Returns 0 without a control,
// parameters or the needed callback.
int FillListControl(HandlerContext* context, const ControlRow* row, const ListControlParams* params, BOOL isCombo,
                    BOOL rebuild) {
  HWND control = RowControl(context, row);
  if (!control || !params) return 0;
  if (params->flags & kListFillCallback) return params->fill ? params->fill(context, row, params, control, rebuild) : 0;
  if (params->mode == kListModeSettings) return FillSettings(context, row, params, isCombo, control);
  return FillChoices(context, row, params, isCombo, control, rebuild);
}

int DrawListItem(HandlerContext* context, const ControlRow* row, const ListControlParams* params, BOOL isCombo,
                 const DRAWITEMSTRUCT* item) {
  if (!context || !row || !params || !item || !item->hDC || item->itemID == static_cast<UINT>(-1)) return 0;
  // A change of focus alone draws nothing.
  if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return 0;
  int background = COLOR_WINDOW, foreground = COLOR_WINDOWTEXT;
  // Disabled is tested before selected, so a selected line of a disabled control is drawn gray and
  // without the highlight.
  if (item->itemState & ODS_DISABLED) {
    background = isCombo ? COLOR_BTNFACE : COLOR_WINDOW;
    foreground = COLOR_GRAYTEXT;
  } else if (item->itemState & ODS_SELECTED) {
    background = COLOR_HIGHLIGHT;
    foreground = COLOR_HIGHLIGHTTEXT;
  }
  HDC dc = item->hDC;
  const RECT area = item->rcItem;
  FillRect(dc, &area, GetSysColorBrush(background));
  const ListMessages& m = MessagesOf(isCombo);
  WCHAR text[kPkMaxListLine] = {};
  const LRESULT length = SendMessageW(item->hwndItem, m.getTextLength, item->itemID, 0);
  if (!Failed(length) && length < kPkMaxListLine)
    SendMessageW(item->hwndItem, m.getText, item->itemID, reinterpret_cast<LPARAM>(text));
  text[kDrawnChars] = 0;
  UINT count = 0;
  while (text[count]) ++count;
  SetTextColor(dc, GetSysColor(foreground));
  SetBkColor(dc, GetSysColor(background));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(count), &extent);
  const int x = area.left + ((params->flags & (kListCheckIcons | kListStateBitmaps)) ? 19 : 3);
  // Centers the text in the line: with top 20, bottom 36 and a text height of 13, (16 - 13) / 2
  // gives 1 and y is 21.
  const int y = area.top + (area.bottom - area.top - extent.cy) / 2;
  ExtTextOutW(dc, x, y, ETO_CLIPPED, &area, text, count, nullptr);

  HGDIOBJ image = ListImage(context, LineImage(static_cast<LONG_PTR>(item->itemData)));
  // A line without an image still counts as drawn, since its background and text are already
  // there.
  if (!image) return 1;
  if (params->flags & kListStateBitmaps) {
    BITMAP info{};
    if (!GetObjectW(image, sizeof(info), &info)) return 1;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return 1;
    HGDIOBJ old = SelectObject(memory, image);
    BitBlt(dc, area.left, area.top + (area.bottom - area.top - info.bmHeight) / 2, info.bmWidth, info.bmHeight, memory,
           0, 0, SRCCOPY);
    // The old bitmap is selected back before the memory context is deleted, so that the image is
    // free to be selected or released later.
    SelectObject(memory, old);
    DeleteDC(memory);
  } else {
    DrawIcon(dc, area.left, area.top, static_cast<HICON>(image));
  }
  return 1;
}

LRESULT ComboBoxKindHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                            const void* params) {
  return ListKindHandler(context, message, wParam, lParam, row, static_cast<const ListControlParams*>(params), TRUE);
}

LRESULT ListBoxKindHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                           const void* params) {
  return ListKindHandler(context, message, wParam, lParam, row, static_cast<const ListControlParams*>(params), FALSE);
}
