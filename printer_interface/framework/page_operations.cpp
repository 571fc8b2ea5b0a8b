// The operations every page shares: calling the rows, refreshing the row
// caches from the working settings, choosing each row's current item,
// evaluating the constraints of the choices, keeping labels and states in
// step, activation, read-only pages, and the change of one setting through
// the conflict engine and the conflict actions.
#include <cstdio>
#include <cstring>

#include "platform/win/base/win_memory.h"
#include "printer_interface/framework/page_framework.h"
#include "printer_interface/text/resource_text.h"
#include "settings/access/setting_access.h"
#include "settings/conflict_actions/conflict_actions.h"
#include "settings/conflicts/conflict_engine.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/defaults/icm_method_sync.h"
#include "settings/devmode/setting_sync.h"
#include "settings/services/form_matching.h"
#include "settings/access/setting_names.h"

namespace {

// Ids from kFirstUiId upward belong to the interface and have no stored value, so refreshing and
// resetting skip them.
bool IsSettingId(WORD id) { return id != 0 && id < kFirstUiId; }

// A row's own handler replaces the generic one of its kind; it can still reach that one through
// context->generic.
RowHandler HandlerOfRow(const ControlRow* row) { return row->handler ? row->handler : GetGenericRowHandler(row->kind); }

// Kinds 4 and 6 keep a minimum and a maximum in their first two items, as GetRowValueRange reads
// them, so their items are not choices to check one by one.
bool IsListKind(WORD kind) { return kind != 0 && kind != 4 && kind != 6; }

// Slots and choices hold a text as its address; the engine takes the text
// itself.
const void* EngineValue(SettingValueType type, const void* value) {
  if (type != kSettingTypeText || !value) return value;
  return *static_cast<const WCHAR* const*>(value);
}

// One item's constraints: the current value into the overall result, then
// every choice (mask 1) or the current one (mask 2) of a list. False ends
// the page's evaluation.
bool EvaluateChoiceConstraints(HandlerContext* context, ItemSlot* slot, const SettingChoiceList* list, WORD mask) {
  if (list->kind == 0) return false;
  ChoiceConstraintRecord* record = FindConstraintRecord(context->sheet, slot->settingId);
  if (!record) return false;
  ResetConstraintResult(record->overall);
  // Slots keep numbers and text addresses in the same 64-bit field, so the engine gets either the
  // field's address or the text it points to.
  const void* current = EngineValue(slot->valueType, &slot->value);
  if (CheckSettingConflicts(kConflictModeAvailable, context->window, context->model, context->devMode,
                            context->settings, nullptr, slot->settingId, slot->valueType, current, record->overall,
                            nullptr) == kConflictCheckFailed)
    return false;
  if (!IsListKind(list->kind)) return true;
  // Bounded by both counts, because the record was sized when the list was built and is indexed in
  // parallel with it.
  for (INT i = 0; i < list->count && i < record->count; ++i) {
    // The skipped choices keep the results of their last evaluation. A negative choiceIndex,
    // meaning the value is not in the list, matches no i, so only the overall result is renewed.
    if (mask == kItemEvaluateCurrent && i != slot->choiceIndex) continue;
    ResetConstraintResult(record->choices[i]);
    if (CheckSettingConflicts(kConflictModeAvailable, context->window, context->model, context->devMode,
                              context->settings, nullptr, slot->settingId, list->valueType,
                              EngineValue(list->valueType, &list->items[i].value), record->choices[i],
                              nullptr) == kConflictCheckFailed)
      return false;
  }
  return true;
}

// Any status other than hidden or disabled shows and enables the window, including the -1 that
// UpdateRowLabels passes for a row without a current item. Disabled also shows the window, so
// applying it to a hidden control brings that control back.
void ApplyStatus(HWND window, INT status) {
  if (!window) return;
  ShowWindow(window, status == kConflictStatusHidden ? SW_HIDE : SW_SHOW);
  EnableWindow(window, status == kConflictStatusHidden || status == kConflictStatusDisabled ? FALSE : TRUE);
}

}  // namespace

// Runs the rows in table order. A handler that returns defaultResult counts as not having
// answered; among the others the last answer wins, except for kMsgValidate, where the first answer
// ends the loop and later rows are not asked.
LRESULT CallRowHandlers(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, LRESULT defaultResult) {
  if (!context || !context->rows) return defaultResult;
  LRESULT result = defaultResult;
  for (INT i = 0; i < context->rowCount; ++i) {
    const ControlRow* row = &context->rows[i];
    RowHandler handler = HandlerOfRow(row);
    if (!handler) continue;
    // Set again for each row, because ReevaluatePage writes kMsgRefresh into the same field if a
    // handler runs it.
    context->message = message;
    // The context's row stays the one that made the change: a refresh tells
    // the other rows by it that the change came from elsewhere.
    context->generic = GetGenericRowHandler(row->kind);
    const LRESULT r = handler(context, message, wParam, lParam, row, row->params);
    context->generic = nullptr;
    if (r == defaultResult) continue;
    result = r;
    if (message == kMsgValidate) return r;
  }
  return result;
}

int RefreshItemValues(HandlerContext* context) {
  if (!context || !context->rows) return 0;
  for (INT r = 0; r < context->rowCount; ++r) {
    const ControlRow* row = &context->rows[r];
    RowValueCache* cache = FindRowCache(context, row);
    if (!cache) continue;
    for (INT i = 0; i < cache->itemCount; ++i) {
      ItemSlot* slot = &cache->slots[i];
      if (!IsSettingId(slot->settingId)) continue;
      SettingValueType type = 0;
      UINT size = 0;
      uint64_t value = 0;
      // A setting that can't be read keeps the type, size and value its slot already had, and the
      // loop goes on with the next item.
      if (GetSettingValue(slot->settingId, context->devMode, context->settings, &type, &size, &value) != kSettingOk)
        continue;
      slot->valueType = type;
      slot->size = static_cast<INT>(size);
      slot->value = value;
    }
  }
  return 1;
}

// Decides which item of each row is current and where each slot's value sits in its choice list.
// It reads the constraint statuses, while the evaluation reads the choiceIndex set here, so
// callers run it both before and after EvaluatePageConstraints.
void SelectCurrentItems(HandlerContext* context) {
  if (!context || !context->rows) return;
  for (INT r = 0; r < context->rowCount; ++r) {
    const ControlRow* row = &context->rows[r];
    RowValueCache* cache = FindRowCache(context, row);
    if (!cache) continue;
    // A current item is kept only while it has a list and its status is 0; otherwise the loop
    // below looks for a replacement.
    if (cache->current >= 0 && cache->current < cache->itemCount) {
      const ItemSlot* slot = &cache->slots[cache->current];
      const SettingChoiceList* list = slot->listHeld ? FindPageChoiceList(context->sheet, slot->settingId) : nullptr;
      if (!list || GetConstraintStatus(context->sheet, slot->settingId) != 0) cache->current = kNoCurrentItem;
    }
    for (INT j = 0; j < cache->itemCount; ++j) {
      ItemSlot* slot = &cache->slots[j];
      const SettingChoiceList* list = slot->listHeld ? FindPageChoiceList(context->sheet, slot->settingId) : nullptr;
      if (!list) continue;
      // The first item in table order with status 0 becomes current. With statuses 1, 0, 0 and no
      // current item, that is index 1.
      if (cache->current == kNoCurrentItem && GetConstraintStatus(context->sheet, slot->settingId) == 0)
        cache->current = j;
      // Done for every item with such a list, not just the current one, because the evaluation
      // looks at each flagged item's choiceIndex.
      if (list->kind == 1 || list->kind == 2) slot->choiceIndex = FindChoiceIndex(list, &slot->value);
    }
    // A row with a single item keeps it as current even when it is constrained, so the row still
    // has an item whose status can be shown. A row with several constrained items is left with
    // none.
    if (cache->current == kNoCurrentItem && cache->itemCount == 1) cache->current = 0;
  }
}

// The changed ids do not narrow the evaluation: a change can alter what any
// other setting of the page allows, so every item flagged for the mask is
// evaluated again, whether its own setting was written or not.
int EvaluatePageConstraints(HandlerContext* context, WORD mask, [[maybe_unused]] const WORD* changedIds) {
  // Returning 0 means the pass stopped midway: items before the failing one hold new results,
  // those after it their earlier ones.
  if (!context || !context->rows) return 0;
  for (INT r = 0; r < context->rowCount; ++r) {
    const ControlRow* row = &context->rows[r];
    RowValueCache* cache = FindRowCache(context, row);
    if (!cache) continue;
    // Slots and row items are parallel arrays, so the index must stay within both counts.
    for (INT i = 0; i < cache->itemCount && i < row->itemCount; ++i) {
      ItemSlot* slot = &cache->slots[i];
      const SettingChoiceList* list = slot->listHeld ? FindPageChoiceList(context->sheet, slot->settingId) : nullptr;
      if (!list || !(row->items[i].flags & mask)) continue;
      if (!EvaluateChoiceConstraints(context, slot, list, mask)) return 0;
    }
  }
  return 1;
}

// Writes label texts from the current item's list title, then sets each label's visibility and
// enabled state. With onlyChanged, texts are limited to rows the change may affect, but the states
// are set again for all labelled rows that the option rules below let through.
void UpdateRowLabels(HandlerContext* context, BOOL onlyChanged) {
  if (!context || !context->rows) return;
  HMODULE module = GetPagesResourceModule();
  for (INT r = 0; r < context->rowCount; ++r) {
    const ControlRow* row = &context->rows[r];
    if (row->labelId == kNoControl) continue;
    HWND label = GetDlgItem(context->window, row->labelId);
    if (!label) continue;
    const SettingChoiceList* list = GetCurrentChoiceList(context, row);
    const RowItem* item = GetCurrentRowItem(context, row);
    const INT status = item ? GetConstraintStatus(context->sheet, item->id) : -1;
    if (list) {
      // A row with several items is always rewritten, since the change may have made another item
      // current and the title comes with the item.
      const bool wanted =
          !onlyChanged || row->itemCount > 1 || (item && IsSettingInChangedList(context->changedIds, item->id));
      if (wanted && !(onlyChanged && status == kConflictStatusHidden)) {
        WCHAR part[16] = {};
        WCHAR suffix[5] = {};
        if (row->stringId != kNoControl) LoadStringW(module, static_cast<UINT>(row->stringId), part, 16);
        if (row->kind != kKindCheckBox) LoadStringW(module, kLabelSuffixString, suffix, 5);
        const WCHAR* title = list->title ? list->title : u"";
        // A model title of any length: the label keeps its text when the
        // joined text does not fit.
        size_t titleLength = 0;
        while (title[titleLength]) ++titleLength;
        size_t partLength = 0;
        while (part[partLength]) ++partLength;
        size_t suffixLength = 0;
        while (suffix[suffixLength]) ++suffixLength;
        // The strict comparison leaves room for the closing zero. A 250-character title with a
        // 5-character part makes 255 and is not written, whatever the suffix.
        if (titleLength + partLength <= 254 && titleLength + partLength + suffixLength < kLabelChars) {
          WCHAR text[kLabelChars] = {};
          std::memcpy(text, title, titleLength * sizeof(WCHAR));
          std::memcpy(text + titleLength, part, partLength * sizeof(WCHAR));
          std::memcpy(text + titleLength + partLength, suffix, suffixLength * sizeof(WCHAR));
          SetWindowTextW(label, text);
        }
      }
    } else if (item && item->id == kEmptyLabelUiId) {
      SetWindowTextW(label, u"");
    }
    // With permission the label simply follows the item's status; without it, the row's option
    // byte decides.
    if (context->permission) {
      ApplyStatus(label, status);
      continue;
    }
    const BYTE option = row->option ? *row->option : 0;
    // Rows without an option byte, and those kept usable on a read-only page, leave the label's
    // state as it is.
    if (!row->option || (option & kRowKeepOnReadOnly)) continue;
    // The control is asked after the row handlers have run, so the label copies the state they
    // left. DisablePageControls doesn't change it later, as it passes over rows with an option
    // byte unless they are marked kRowKeepOnReadOnly.
    if (option & kRowLabelFollowsControl) {
      ShowWindow(label, status == kConflictStatusHidden ? SW_HIDE : SW_SHOW);
      HWND control = GetDlgItem(context->window, row->controlId);
      EnableWindow(label, control && IsWindowEnabled(control));
    } else {
      ShowWindow(label, status == kConflictStatusHidden ? SW_HIDE : SW_SHOW);
      EnableWindow(label, FALSE);
    }
  }
}

// Brings the page in step after a change. Values are read first, then choice indexes are found,
// constraints are checked against them, and current items are chosen again by the new statuses;
// only then do handlers and labels draw on the caches. The caller still owns changedIds.
void ReevaluatePage(HandlerContext* context, WORD* changedIds) {
  if (!context) return;
  context->message = kMsgRefresh;
  // Tells the property sheet that the page has unsaved changes, which enables its Apply button.
  SendMessageW(GetParent(context->window), PSM_CHANGED, reinterpret_cast<WPARAM>(context->window), 0);
  RefreshItemValues(context);
  SelectCurrentItems(context);
  // Only the current choices are checked here; ActivatePage checks the whole lists.
  EvaluatePageConstraints(context, kItemEvaluateCurrent, changedIds);
  SelectCurrentItems(context);
  CallRowHandlers(context, kMsgRefresh, 0, reinterpret_cast<LPARAM>(changedIds), 0);
  // UpdateRowLabels looks for changed settings in the context, so this change's list is lent to it
  // and the context's own list is put back afterwards. Without the restore, that list would be
  // lost and the context would point at memory the caller owns.
  WORD* kept = context->changedIds;
  context->changedIds = changedIds;
  UpdateRowLabels(context, TRUE);
  context->changedIds = kept;
}

// Returns FALSE on every path, so the result does not tell whether the page was set up.
LRESULT ActivatePage(HandlerContext* context, UINT message) {
  SheetContext* sheet = context ? context->sheet : nullptr;
  if (!sheet || !sheet->state) return FALSE;
  SheetState* state = sheet->state;
  state->activePageId = context->pageId;
  uint64_t unit = 0;
  // The unit is 1 only when the setting reads as exactly 1; a failed read or another value gives
  // 0. This happens before the row check, so pages without rows set it as well.
  SetSheetUnit(state, ReadPageSetting(context, setting_id::kSheetUnit, &unit) && unit == 1 ? 1 : 0);
  PageControlSet* set = GetPageControlSet(state, context->pageId);
  if (context->pageId == kNoPageRows || !set) return FALSE;
  // First activation only. The flag is cleared after InitRowCaches succeeds, so a failed attempt
  // is made again the next time.
  if (set->needsInit) {
    if (!InitRowCaches(context)) return FALSE;
    set->needsInit = 0;
    uint64_t paper = 0;
    // The form index in setting 8 is turned into a paper code and stored as the paper size, ahead
    // of RefreshItemValues so that the caches see it. The value is taken as signed 16-bit: 0xFFFF
    // becomes -1 and is skipped, like 0.
    WORD code = 0;
    if (ReadPageSetting(context, 8, &paper) && static_cast<int16_t>(paper) > 0 &&
        FormIndexToPaperCode(state->printer, static_cast<DWORD>(static_cast<int16_t>(paper)), &code) == kFormOk) {
      int16_t value = static_cast<int16_t>(code);
      SetSettingValue(setting_id::kDmPaperSize, context->devMode, context->settings, kSettingTypeInt16, 2, &value);
    }
  }
  state->applyDone = 0;
  RefreshItemValues(context);
  SelectCurrentItems(context);
  EvaluatePageConstraints(context, kItemEvaluateAll, nullptr);
  SelectCurrentItems(context);
  CallRowHandlers(context, message, 0, 0, 0);
  UpdateRowLabels(context, FALSE);
  // Comes last, because row handlers and labels may have enabled windows that a read-only page
  // must not leave usable.
  if (!context->permission) DisablePageControls(context);
  return FALSE;
}

void DisablePageControls(HandlerContext* context) {
  if (!context) return;
  // Three cases: a row marked kRowKeepOnReadOnly is enabled outright, a row with any other option
  // byte is left alone, and a row without one is disabled or hidden.
  auto disable = [context](const ControlRow* row) {
    if (row->controlId == kNoControl) return;
    HWND control = GetDlgItem(context->window, row->controlId);
    if (!control) return;
    if (row->option && (*row->option & kRowKeepOnReadOnly)) {
      EnableWindow(control, TRUE);
      return;
    }
    if (row->option) return;
    // A control that ApplyStatus hid is also disabled, so it stops here. Going on with the
    // disabled status would show it again.
    if (!IsWindowEnabled(control)) return;
    ApplyStatus(control, GetCurrentItemStatus(context, row) == kConflictStatusHidden ? kConflictStatusHidden
                                                                                     : kConflictStatusDisabled);
  };
  for (INT i = 0; context->rows && i < context->rowCount; ++i) disable(&context->rows[i]);
  // A page's own row of a common button's control id decides for it.
  for (const ControlRow& row : kCommonPushButtons)
    if (!FindRowByControlId(context->rows, context->rowCount, row.controlId)) disable(&row);
  const PageControlSet* set = GetPageControlSet(context->sheet ? context->sheet->state : nullptr, context->pageId);
  // The list ends at kNoControl, and these ids have no row, so there is no item status to ask for.
  for (const INT* id = set ? set->furtherControls : nullptr; id && *id != kNoControl; ++id) {
    HWND control = GetDlgItem(context->window, *id);
    if (control && IsWindowEnabled(control)) ApplyStatus(control, kConflictStatusDisabled);
  }
}

// The value's type is not passed on, so the caller must narrow the 64 bits itself, as ActivatePage
// does with its int16_t cast.
int ReadPageSetting(const HandlerContext* context, WORD id, uint64_t* value) {
  if (!context || !value || !context->devMode) return 0;
  SettingValueType type = 0;
  UINT size = 0;
  return GetSettingValue(id, context->devMode, context->settings, &type, &size, value) == kSettingOk ? 1 : 0;
}

void SetControlState(HWND window, INT status) { ApplyStatus(window, status); }

int SyncPublicFields(SheetState* state, void* devMode, void* settings) {
  if (!state) return 0;
  // The steps run in this order and the first failure skips the rest, while what earlier steps
  // wrote stays.
  return UpdateFormNameFromPaper(state->model, state->printer, devMode, settings, kSettingTypeInt16) &&
         SyncTrueTypeOption(devMode, settings, setting_id::kTrueTypeOption) &&
         UpdateOptionGroupMask(devMode, settings) && SyncPaperSourceToPublic(devMode, settings) &&
         SyncIcmMethod(devMode, settings) && SyncColorMode(devMode, settings);
}

// Returns -1 when the change is refused or fails, 1 when it was written and other settings changed
// with it, 2 when the caller may go on without a page refresh, and 3 when the value is already
// set. Only with 1 is *changedIds filled, and the caller must then GlobalFree it.
INT TryChangeSetting(HandlerContext* context, const ControlRow* row, ItemSlot* slot, const void* value,
                     WORD** changedIds) {
  if (!context || !context->sheet || !context->sheet->state || !row || !slot || !value) return -1;
  SheetState* state = context->sheet->state;
  // A change started from inside another (a message box, a sent message)
  // goes through as free: the outer one decides.
  if (state->changeBusy) return 2;
  if (CompareSettingValues(slot->valueType, &slot->value, value) == 0) return 3;
  const SettingChoiceList* list = slot->listHeld ? FindPageChoiceList(context->sheet, slot->settingId) : nullptr;
  if (!list || !FindConstraintRecord(context->sheet, slot->settingId)) return -1;
  // For real choice lists the value must be one of the choices. Kinds 4 and 6 skip this, and their
  // minimum and maximum are not compared here.
  if (IsListKind(list->kind) && FindChoiceIndex(list, value) < 0) return -1;
  // From here to the reset below there is no return. One added in between would leave the flag
  // set, and every later change on the sheet would answer 2 without being written.
  state->changeBusy = 1;
  INT answer = -1;
  ConstraintResult* result = AllocConstraintResult();
  if (result) {
    WORD* ids = nullptr;
    const WORD check = CheckSettingConflicts(kConflictModeChange, context->window, context->model, context->devMode,
                                             context->settings, nullptr, slot->settingId, slot->valueType,
                                             EngineValue(slot->valueType, value), result, nullptr);
    // The result filled by the check goes on to ApplySettingChange, so the two calls must use the
    // same setting, type and value.
    if (check != kConflictCheckFailed && check != kConflictCheckNoMemory) {
      const WORD action =
          ApplySettingChange(context->window, state->printer, context->model, context->devMode, context->settings,
                             slot->settingId, slot->valueType, EngineValue(slot->valueType, value), &ids, result);
      if (action == kActionWritten) {
        bool others = false;
        // The returned ids can include the setting itself, which doesn't count as another. For
        // setting 8, a list of just 8 gives answer 2, while 8 and 306 give 1.
        for (const WORD* id = ids; id && *id; ++id)
          if (*id != slot->settingId) others = true;
        if (others && changedIds) {
          *changedIds = ids;
          // Ownership has moved to the caller; clearing the pointer keeps the GlobalFree below
          // from releasing the list.
          ids = nullptr;
          answer = 1;
        } else {
          answer = 2;
        }
      } else if (action == kActionNotWritten || action == kActionRefusedWithMessage || action == kActionFailed) {
        answer = -1;
      } else {
        answer = 2;
      }
    }
    if (ids) GlobalFree(ids);
    FreeConstraintResult(result);
  }
  state->changeBusy = 0;
  return answer;
}

// Writes to the devMode and settings passed in, which need not be the context's own. On success
// the caller owns *ids, even when *count is 0.
int ResetPageToDefaults(HandlerContext* context, void* devMode, void* settings, INT* count, WORD** ids) {
  if (!context || !context->rows || !count || !ids) return 0;
  // One slot per item plus one for the closing zero: rows with 3 and 2 items give room for 6 ids.
  // A setting used by two rows is listed twice and still fits.
  INT room = 1;
  for (INT r = 0; r < context->rowCount; ++r) room += context->rows[r].itemCount > 0 ? context->rows[r].itemCount : 0;
  auto* list = static_cast<WORD*>(GlobalAlloc(GPTR, sizeof(WORD) * static_cast<size_t>(room)));
  if (!list) return 0;
  INT n = 0;
  for (INT r = 0; r < context->rowCount; ++r) {
    const ControlRow* row = &context->rows[r];
    if (row->controlId == kNoControl || (row->option && (*row->option & kRowNoReset)) || row->itemCount <= 0) continue;
    for (INT i = 0; i < row->itemCount; ++i) {
      const WORD id = row->items[i].id;
      if (!IsSettingId(id)) continue;
      // Only settings that were really reset are listed; a failure does not stop the others.
      if (ResetSettingToDefault(context->model, devMode, id, settings)) list[n++] = id;
    }
  }
  *count = n;
  *ids = list;
  return 1;
}

// Makes row show the same setting as the row that owns controlId. The two may order their items
// differently, so the match is made by setting id and not by index.
int SyncRowToControl(HWND window, HandlerContext* context, const ControlRow* row, INT pageId, INT controlId) {
  (void)window;
  (void)pageId;
  if (!context || !row) return 0;
  const ControlRow* source = FindRowByControlId(context->rows, context->rowCount, controlId);
  const RowItem* item = GetCurrentRowItem(context, source);
  if (!item) return 0;
  const INT index = FindRowItemBySetting(row, item->id);
  return index >= 0 ? SetRowCurrentIndex(context, row, index) : 0;
}

// A size other than expectedSize still returns 1 but leaves *out untouched, so the caller should
// set it beforehand. Only a size above 22 or a null out returns 0.
int SelectTextBySize(const WCHAR* text, UINT size, const WCHAR** out, UINT expectedSize) {
  if (size > 22 || !out) return 0;
  if (size == expectedSize) *out = text;
  return 1;
}

int GetRowValueRange(const HandlerContext* context, const ControlRow* row, LONG* minimum, LONG* maximum) {
  if (!context || !row || !minimum || !maximum) return 0;
  const RowItem* item = GetCurrentRowItem(context, row);
  if (row->kind == 1 && item) {
    struct Fixed {
      WORD id;
      LONG low, high;
    };
    // These fixed limits come before the choice list, so for a kind 1 row they hold even when the
    // setting has no list.
    for (const Fixed& f : {Fixed{306, 7, 600}, Fixed{359, 5, 24}, Fixed{385, 50, 240}})
      if (item->id == f.id) {
        *minimum = f.low;
        *maximum = f.high;
        return 1;
      }
  }
  const SettingChoiceList* list = GetCurrentChoiceList(context, row);
  if (!list || !list->items) return 0;
  // The range of a kind 2 list is the 1-based position of a choice, not its value: five choices
  // give 1 to 5.
  if (list->kind == 2) {
    *minimum = 1;
    *maximum = list->count;
    return 1;
  }
  if ((list->kind == 4 || list->kind == 6) && list->count >= 2) {
    // Narrowing to the list's type before widening restores the sign: the low 16 bits 0xFFFF
    // become -1 as Int16 but 65535 as UInt16.
    auto asLong = [list](uint64_t v) {
      switch (list->valueType) {
        case kSettingTypeInt16: return static_cast<LONG>(static_cast<int16_t>(v));
        case kSettingTypeUInt16: return static_cast<LONG>(static_cast<uint16_t>(v));
        case kSettingTypeUInt8: return static_cast<LONG>(static_cast<uint8_t>(v));
        default: return static_cast<LONG>(static_cast<int32_t>(v));
      }
    };
    *minimum = asLong(list->items[0].value);
    *maximum = asLong(list->items[1].value);
    return 1;
  }
  return 0;
}
