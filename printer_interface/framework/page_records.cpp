// The run-time records of the framework: per-row value caches keyed by
// (control, dialog window), the choice lists shared by setting id across the
// sheet, one constraint result per choice, the pages' general stores, the
// handler context and the accessors of the sheet state.
#include <cstring>

#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "printer_interface/framework/page_framework.h"
#include "platform/spooler/winspool.h"
#include "settings/access/setting_access.h"
#include "settings/choices/setting_choice_list.h"
#include "settings/services/module_state.h"

namespace {

// Rows without a control are keyed by their own address, so that two of
// them on one page keep separate caches.
uint64_t RowKey(const ControlRow* row) {
  // The cast through uint32_t keeps a negative control id from being sign-extended: -3 becomes
  // 0xFFFFFFFD, not a key with its upper 32 bits set as well.
  return row->controlId == kNoControl ? reinterpret_cast<uintptr_t>(row) : static_cast<uint32_t>(row->controlId);
}

uint64_t WindowKey(HWND window) { return reinterpret_cast<uintptr_t>(window); }

// Zero and the ids from kFirstUiId up are not settings. An item with such an id still gets a slot
// in the row cache, but no choice list and no constraint record.
bool IsSettingId(WORD id) { return id != 0 && id < kFirstUiId; }

}  // namespace

// ---- Row caches ---------------------------------------------------------------------------

RowValueCache* CreateRowCache(HandlerContext* context, const ControlRow* row) {
  // The context must already hold its sheet and window: the sheet owns the list of caches and the
  // window is half of the key, so one static row shown in two dialogs gets two caches.
  if (!context || !context->sheet || !row || row->itemCount < 0) return nullptr;
  // Asking again for the same row and window returns the cache already held, with its current item
  // and choice indexes untouched, so no second node goes in under that key.
  if (RowValueCache* existing = FindRowCache(context, row)) return existing;
  const INT slots = row->itemCount > 0 ? row->itemCount : 1;
  // RowValueCache already contains the first slot, so only the further ones are added to its size.
  // A row of 3 items adds 2 slots; a row of 0 or 1 items adds none.
  auto cache = pk::GlobalNew<RowValueCache>(sizeof(RowValueCache) + sizeof(ItemSlot) * static_cast<size_t>(slots - 1));
  if (!cache) return nullptr;
  cache->controlId = row->controlId;
  cache->current = kNoCurrentItem;
  cache->itemCount = row->itemCount;
  // No choice is known yet, hence -1. The setting id is copied into the slot because FreeRowCaches
  // later gives back lists and constraint records by the ids found here. The listHeld mark is set
  // by InitRowCaches, after it has really taken a list.
  for (INT i = 0; i < row->itemCount; ++i) {
    cache->slots[i].choiceIndex = -1;
    cache->slots[i].settingId = row->items[i].id;
  }
  // When the push fails, the owning pointer frees the block on return, so the caller gets null and
  // nothing is left behind.
  if (!KeyedListPush(context->sheet->rowCaches, RowKey(row), WindowKey(context->window), cache.get())) return nullptr;
  return cache.release();  // the sheet's list holds it now
}

// The result is borrowed from the sheet's list and is valid until RemoveRowCache or
// FreeSheetRecords frees it.
RowValueCache* FindRowCache(const HandlerContext* context, const ControlRow* row) {
  if (!context || !context->sheet || !row) return nullptr;
  return static_cast<RowValueCache*>(
      KeyedListFindData(context->sheet->rowCaches, RowKey(row), WindowKey(context->window)));
}

// Frees just the cache block. The choice lists and constraint records its slots hold must have
// been given back before, as FreeRowCaches does; afterwards the slots that name them are gone.
int RemoveRowCache(HandlerContext* context, const ControlRow* row) {
  RowValueCache* cache = FindRowCache(context, row);
  if (!cache) return 0;
  // The node goes first, so that the list does not lead to a freed block.
  KeyedListRemove(context->sheet->rowCaches, RowKey(row), WindowKey(context->window));
  GlobalFree(cache);
  return 1;
}

// A row with a single item is always on item 0, even before it has a cache. Other rows answer with
// the stored index, or -1 when there is no cache.
INT GetRowCurrentIndex(const HandlerContext* context, const ControlRow* row) {
  if (row && row->itemCount == 1) return 0;
  const RowValueCache* cache = FindRowCache(context, row);
  return cache ? cache->current : -1;
}

// Accepts kNoCurrentItem to clear the selection, or an index from 0 to itemCount - 1. Other values
// leave the old index in place and return 0. On a row with one item the stored index has no effect
// on GetRowCurrentIndex, which answers 0 regardless.
int SetRowCurrentIndex(HandlerContext* context, const ControlRow* row, INT index) {
  RowValueCache* cache = FindRowCache(context, row);
  if (!cache || (index != kNoCurrentItem && (index < 0 || index >= cache->itemCount))) return 0;
  cache->current = index;
  return 1;
}

// The range is checked against the item count, not the slots allocated: a row without items has
// room for one slot, but no index reaches it.
ItemSlot* GetItemSlot(const HandlerContext* context, const ControlRow* row, INT index) {
  RowValueCache* cache = FindRowCache(context, row);
  if (!cache || index < 0 || index >= cache->itemCount) return nullptr;
  return &cache->slots[index];
}

// A row with no current item needs no check of its own here, since GetItemSlot turns an index out
// of range into null.
ItemSlot* GetCurrentItemSlot(const HandlerContext* context, const ControlRow* row) {
  return GetItemSlot(context, row, GetRowCurrentIndex(context, row));
}

const RowItem* GetCurrentRowItem(const HandlerContext* context, const ControlRow* row) {
  return GetRowItem(row, GetRowCurrentIndex(context, row));
}

// The answer -1 covers both a missing slot and a slot whose choice has not been set yet.
INT GetItemChoiceIndex(const HandlerContext* context, const ControlRow* row, INT index) {
  const ItemSlot* slot = GetItemSlot(context, row, index);
  return slot ? slot->choiceIndex : -1;
}

INT GetCurrentChoiceIndex(const HandlerContext* context, const ControlRow* row) {
  return GetItemChoiceIndex(context, row, GetRowCurrentIndex(context, row));
}

int InitRowCaches(HandlerContext* context) {
  if (!context || !context->sheet) return 0;
  // Until every row has its cache, a failure takes back the caches made.
  pk::OwnedRecord<HandlerContext, FreeRowCaches> undo(context);
  // Rows that already have a cache are passed over, so a repeated call does not take a second use
  // of their choice lists.
  for (INT r = 0; r < context->rowCount; ++r) {
    const ControlRow* row = &context->rows[r];
    RowValueCache* cache = FindRowCache(context, row);
    if (cache) continue;
    if (!(cache = CreateRowCache(context, row))) return 0;
    for (INT i = 0; i < row->itemCount; ++i) {
      const WORD id = row->items[i].id;
      if (!IsSettingId(id)) continue;
      // Each slot takes its own use of the list. Two items with the same setting, in one row or on
      // two pages, share one list counted twice.
      SettingChoiceList* list = AcquireChoiceList(context->sheet, id);
      if (!list) continue;  // a setting without choices
      // The mark is set before the constraint record is made, so that if that step fails, the undo
      // still gives the list back.
      cache->slots[i].listHeld = 1;
      // The record is sized by the list's choice count, so choice index i of the list is also
      // index i of the constraint results. An empty list gets no record.
      if (list->count > 0 && !CreateConstraintRecord(context->sheet, id, list->count)) return 0;
    }
  }
  static_cast<void>(undo.release());  // the caches are the sheet's now
  return 1;
}

// Reverses InitRowCaches for the rows of this context and window. Rows without a cache are
// skipped, which lets it run as the undo of a set-up that stopped halfway.
void FreeRowCaches(HandlerContext* context) {
  if (!context || !context->sheet) return;
  for (INT r = 0; r < context->rowCount; ++r) {
    const ControlRow* row = &context->rows[r];
    RowValueCache* cache = FindRowCache(context, row);
    if (!cache) continue;
    for (INT i = 0; i < cache->itemCount; ++i) {
      if (!cache->slots[i].listHeld) continue;
      // A held list may have no constraint record, because its list was empty or the record could
      // not be made; DropConstraintRecord then finds nothing and returns 0.
      DropConstraintRecord(context->sheet, cache->slots[i].settingId);
      ReleaseChoiceList(context->sheet, cache->slots[i].settingId);
    }
    // Comes last, since the loop above still reads the slots of this cache.
    RemoveRowCache(context, row);
  }
}

// ---- Choice lists -------------------------------------------------------------------------

SettingChoiceList* AcquireChoiceList(SheetContext* sheet, WORD id) {
  // Returns null until CreatePageControlIndex has made the state's choiceLists. Each successful
  // call must be matched by one ReleaseChoiceList with the same id.
  if (!sheet || !sheet->state || !sheet->state->choiceLists || !IsSettingId(id)) return nullptr;
  SheetState* state = sheet->state;
  auto* use = static_cast<ChoiceListUse*>(KeyedListFindData(state->choiceLists, id, 0));
  if (!use) {
    // The list is built from the sheet's working buffers at the first request. Later callers get
    // that same list, not one rebuilt from the buffers as they are by then.
    ChoiceListPtr list(BuildSettingChoiceList(state->printer, state->model, id, GetResourceModule(), 0, nullptr,
                                              sheet->working.devMode, sheet->working.settings));
    if (!list) return nullptr;
    auto held = pk::GlobalNew<ChoiceListUse>();
    // The list is handed over only after the push has succeeded. If it fails, both owning pointers
    // still hold their blocks and free them on return.
    if (!held || !KeyedListPush(state->choiceLists, id, 0, held.get())) return nullptr;
    use = held.release();  // the sheet's list of choice lists holds it now
    use->list = list.release();
  }
  // Counted for a new list and a shared one alike. With two holders uses is 2, so the first
  // release leaves the list alive and the second frees it.
  ++use->uses;
  return use->list;
}

// Gives back one use. After a return of 1 the caller must not use its list pointer any more, as
// this may have been the last holder.
int ReleaseChoiceList(SheetContext* sheet, WORD id) {
  if (!sheet || !sheet->state) return 0;
  auto* use = static_cast<ChoiceListUse*>(KeyedListFindData(sheet->state->choiceLists, id, 0));
  if (!use) return 0;
  if (--use->uses <= 0) {
    // The node is removed, then the list is freed, and the use record goes last because it holds
    // the pointer to the list.
    KeyedListRemove(sheet->state->choiceLists, id, 0);
    FreeChoiceList(use->list);
    GlobalFree(use);
  }
  return 1;
}

// Looks the list up without taking a use, so the pointer lasts only as long as some holder,
// normally a row cache, keeps the list.
SettingChoiceList* FindPageChoiceList(const SheetContext* sheet, WORD id) {
  if (!sheet || !sheet->state) return nullptr;
  auto* use = static_cast<ChoiceListUse*>(KeyedListFindData(sheet->state->choiceLists, id, 0));
  return use ? use->list : nullptr;
}

INT FindChoiceListUses(const SheetContext* sheet, WORD id) {
  if (!sheet || !sheet->state) return 0;
  auto* use = static_cast<ChoiceListUse*>(KeyedListFindData(sheet->state->choiceLists, id, 0));
  return use ? use->uses : 0;
}

// The listHeld test comes first because another row may hold a list for the same id; a slot that
// took no use of its own gets null.
SettingChoiceList* GetItemChoiceList(const HandlerContext* context, const ControlRow* row, INT index) {
  const ItemSlot* slot = GetItemSlot(context, row, index);
  return slot && slot->listHeld ? FindPageChoiceList(context->sheet, slot->settingId) : nullptr;
}

SettingChoiceList* GetCurrentChoiceList(const HandlerContext* context, const ControlRow* row) {
  return GetItemChoiceList(context, row, GetRowCurrentIndex(context, row));
}

const WCHAR* GetItemChoiceTitle(const HandlerContext* context, const ControlRow* row, INT index) {
  return GetChoiceListTitle(GetItemChoiceList(context, row, index));
}

// Returns the first choice whose value compares equal under the list's valueType, so with
// duplicate values the lower index wins. The value must be laid out as that type expects.
INT FindChoiceIndex(const SettingChoiceList* list, const void* value) {
  if (!list || !list->items || !value) return -1;
  for (INT i = 0; i < list->count; ++i)
    if (CompareSettingValues(list->valueType, &list->items[i].value, value) == 0) return i;
  return -1;
}

// ---- Constraint records -------------------------------------------------------------------

ChoiceConstraintRecord* CreateConstraintRecord(SheetContext* sheet, WORD id, INT count) {
  if (!sheet || count < 0) return nullptr;
  // An existing record is shared and keeps its own size; the count passed in is then ignored. The
  // caller owes one DropConstraintRecord either way.
  if (ChoiceConstraintRecord* existing = FindConstraintRecord(sheet, id)) {
    ++existing->uses;
    return existing;
  }
  // The plain owner's block moves at once into one whose deleter is FreeConstraintRecord, so that
  // each early return below also frees the results already allocated.
  pk::OwnedRecord<ChoiceConstraintRecord, FreeConstraintRecord> record(
      pk::GlobalNew<ChoiceConstraintRecord>().release());
  if (!record) return nullptr;
  record->settingId = id;
  record->count = count;
  record->uses = 1;
  record->overall = AllocConstraintResult();
  // A table of result pointers, ended by a null one.
  record->choices = static_cast<ConstraintResult**>(GlobalAlloc(GPTR, sizeof(void*) * (count + 1)));
  bool ok = record->overall && record->choices;
  // Stops at the first failed allocation; the entries after it stay null, and FreeConstraintRecord
  // skips those.
  for (INT i = 0; ok && i < count; ++i) ok = (record->choices[i] = AllocConstraintResult()) != nullptr;
  if (!ok || !KeyedListPush(sheet->constraintRecords, id, 0, record.get())) return nullptr;
  return record.release();  // the sheet's list holds it now
}

ChoiceConstraintRecord* FindConstraintRecord(const SheetContext* sheet, WORD id) {
  if (!sheet) return nullptr;
  return static_cast<ChoiceConstraintRecord*>(KeyedListFindData(sheet->constraintRecords, id, 0));
}

// Copes with a record at any stage of its making: overall, the table and single entries may each
// be null. It does not touch the sheet's list, so a listed record needs its node removed as well.
void FreeConstraintRecord(ChoiceConstraintRecord* record) {
  if (!record) return;
  if (record->overall) FreeConstraintResult(record->overall);
  if (record->choices) {
    for (INT i = 0; i < record->count; ++i)
      if (record->choices[i]) FreeConstraintResult(record->choices[i]);
    GlobalFree(record->choices);
  }
  GlobalFree(record);
}

// Gives back one use and destroys the record with the last one. Result pointers obtained from
// GetChoiceConstraint or GetChoiceConstraintAt are dead after that.
int DropConstraintRecord(SheetContext* sheet, WORD id) {
  ChoiceConstraintRecord* record = FindConstraintRecord(sheet, id);
  if (!record) return 0;
  if (--record->uses <= 0) {
    KeyedListRemove(sheet->constraintRecords, id, 0);
    FreeConstraintRecord(record);
  }
  return 1;
}

// This is the result for the setting as a whole; GetChoiceConstraintAt gives the one for a single
// choice.
ConstraintResult* GetChoiceConstraint(const SheetContext* sheet, WORD id) {
  ChoiceConstraintRecord* record = FindConstraintRecord(sheet, id);
  return record ? record->overall : nullptr;
}

ConstraintResult* GetChoiceConstraintAt(const SheetContext* sheet, WORD id, INT index) {
  ChoiceConstraintRecord* record = FindConstraintRecord(sheet, id);
  // The index stops at count - 1, so the closing null entry of the table is not reached.
  return record && index >= 0 && index < record->count ? record->choices[index] : nullptr;
}

// A setting without a record gives -1, which is no status: the stored ones are set from a WORD and
// so are not negative.
INT GetConstraintStatus(const SheetContext* sheet, WORD id) {
  const ConstraintResult* result = GetChoiceConstraint(sheet, id);
  return result ? result->status : -1;
}

int SetConstraintStatus(SheetContext* sheet, WORD id, WORD status) {
  ConstraintResult* result = GetChoiceConstraint(sheet, id);
  if (!result) return 0;
  result->status = status;
  return 1;
}

INT GetChoiceStatus(const SheetContext* sheet, WORD id, INT index) {
  const ConstraintResult* result = GetChoiceConstraintAt(sheet, id, index);
  return result ? result->status : -1;
}

// Changes one choice only. The setting's overall status is separate and is not worked out again
// from its choices.
int SetChoiceStatus(SheetContext* sheet, WORD id, INT index, WORD status) {
  ConstraintResult* result = GetChoiceConstraintAt(sheet, id, index);
  if (!result) return 0;
  result->status = status;
  return 1;
}

// Goes by the id of the current row item, not by the cache slot, so a row with one item has an
// answer here even without a cache, provided the sheet has a record for that setting.
INT GetCurrentItemStatus(const HandlerContext* context, const ControlRow* row) {
  const RowItem* item = GetCurrentRowItem(context, row);
  return item && context ? GetConstraintStatus(context->sheet, item->id) : -1;
}

ConstraintResult* GetCurrentItemConstraintList(const HandlerContext* context, const ControlRow* row) {
  const RowItem* item = GetCurrentRowItem(context, row);
  return item && context ? GetChoiceConstraint(context->sheet, item->id) : nullptr;
}

// ---- Sheet stores -------------------------------------------------------------------------

KeyedList* GetSheetStore(const SheetContext* sheet, INT store) {
  return sheet && store >= 0 && store < 3 ? sheet->stores[store] : nullptr;
}

void* FindSheetStoreEntry(const SheetContext* sheet, INT store, uint64_t key, HWND window) {
  return KeyedListFindData(GetSheetStore(sheet, store), key, WindowKey(window));
}

// Returns 0 on failure and 2 when the key and window already have an entry. In both cases the data
// was not stored and stays with the caller; an existing entry is not replaced.
int AddSheetStoreEntry(SheetContext* sheet, INT store, uint64_t key, HWND window, void* data) {
  KeyedList* list = GetSheetStore(sheet, store);
  if (!list || !data) return 0;
  if (KeyedListFindNode(list, key, WindowKey(window), nullptr)) return 2;
  return KeyedListPush(list, key, WindowKey(window), data);
}

// Takes the key and window pair out of the store without handing back its data. A caller that
// still needs the pointer has to fetch it with FindSheetStoreEntry first.
int RemoveSheetStoreEntry(SheetContext* sheet, INT store, uint64_t key, HWND window) {
  return KeyedListRemove(GetSheetStore(sheet, store), key, WindowKey(window));
}

// ---- Handler context ----------------------------------------------------------------------

SheetContext* GetWindowSheet(HWND window) {
  // DWLP_USER is a slot of dialog windows and reads as zero until it is set, so a dialog asked too
  // early gives a null sheet.
  return window ? reinterpret_cast<SheetContext*>(GetWindowLongPtrW(window, DWLP_USER)) : nullptr;
}

SheetState* GetWindowSheetState(HWND window) {
  SheetContext* sheet = GetWindowSheet(window);
  return sheet ? sheet->state : nullptr;
}

// Fills in the call's data and borrows the sheet's working buffers. Other fields, such as rows,
// aux and changedIds, are left as they were, so the context must be cleared beforehand:
// SetContextChange frees whatever changedIds points to.
int InitHandlerContext(HandlerContext* context, HWND window, HWND owner, INT pageId, UINT message) {
  if (!context) return 0;
  context->window = window;
  context->owner = owner;
  context->pageId = pageId;
  context->message = message;
  context->value = -1;
  SheetContext* sheet = GetWindowSheet(window);
  context->sheet = sheet;
  if (sheet && sheet->state) {
    context->permission = sheet->state->permission;
    context->model = sheet->state->model;
    context->devMode = sheet->working.devMode;
    context->settings = sheet->working.settings;
  } else {
    // Without a sheet state the model and buffer pointers are not written, and the call still
    // returns 1. The caller has to check context->sheet itself.
    context->permission = 0;
  }
  return 1;
}

HWND GetContextWindow(const HandlerContext* context) { return context ? context->window : nullptr; }
UINT GetContextMessage(const HandlerContext* context) { return context ? context->message : 0; }
void SetContextMessage(HandlerContext* context, UINT message) {
  if (context) context->message = message;
}
UINT GetContextAux(const HandlerContext* context) { return context ? context->aux : 0; }
void SetContextAux(HandlerContext* context, UINT aux) {
  if (context) context->aux = aux;
}
HWND GetContextOwner(const HandlerContext* context) { return context ? context->owner : nullptr; }
INT GetContextPageId(const HandlerContext* context) { return context ? context->pageId : -1; }
INT GetContextPermission(const HandlerContext* context) { return context ? context->permission : 0; }
void SetContextChangedFlag(HandlerContext* context, INT changed) {
  if (context) context->changed = changed;
}
// Takes ownership of ids, which must come from GlobalAlloc because the next change frees it with
// GlobalFree.
void SetContextChange(HandlerContext* context, INT changed, WORD* ids, const ControlRow* row) {
  if (!context) return;
  context->changed = changed;
  // Passing the list already held is allowed; without the second test it would be freed and then
  // stored again.
  if (context->changedIds && context->changedIds != ids) GlobalFree(context->changedIds);
  context->changedIds = ids;
  context->row = row;
}
WORD* GetChangedIdList(const HandlerContext* context) { return context ? context->changedIds : nullptr; }
// Swaps the pointer without freeing the former list, unlike SetContextChange. Whoever calls this
// answers for the old block.
void SetChangedIdList(HandlerContext* context, WORD* ids) {
  if (context) context->changedIds = ids;
}
// The list ends at a zero id, and null counts as empty. In {12, 40, 0} the id 40 is found, 41 is
// not, and 0 can never be.
int IsSettingInChangedList(const WORD* ids, WORD id) {
  for (; ids && *ids; ++ids)
    if (*ids == id) return 1;
  return 0;
}
RowHandler GetContextGenericHandler(const HandlerContext* context) { return context ? context->generic : nullptr; }
const ControlRow* GetContextRow(const HandlerContext* context) { return context ? context->row : nullptr; }
INT GetContextValue(const HandlerContext* context) { return context ? context->value : -1; }
void SetContextValue(HandlerContext* context, INT value) {
  if (context) context->value = value;
}
DeviceModel* GetContextModel(const HandlerContext* context) { return context ? context->model : nullptr; }
int GetContextBuffers(const HandlerContext* context, void** devMode, void** settings) {
  if (!context || !devMode || !settings) return 0;
  *devMode = context->devMode;
  *settings = context->settings;
  return 1;
}
// Copies the pointers, not the data: both contexts then work on the same model, DEVMODE and
// settings. Sheet, window and permission of the target stay its own.
int CopyContextBuffers(const HandlerContext* from, HandlerContext* to) {
  if (!from || !to) return 0;
  to->model = from->model;
  to->devMode = from->devMode;
  to->settings = from->settings;
  return 1;
}

// ---- Sheet state --------------------------------------------------------------------------

DeviceModel* GetSheetModel(const SheetState* state) { return state ? state->model : nullptr; }
const WCHAR* GetHelpFilePath(const SheetState* state) { return state ? state->helpFile : nullptr; }
INT GetActivePageId(const SheetState* state) { return state ? state->activePageId : -1; }
INT GetApplyDoneFlag(const SheetState* state) { return state ? state->applyDone : 0; }
void SetApplyDoneFlag(SheetState* state, INT flag) {
  if (state) state->applyDone = flag;
}
HMODULE GetPagesResourceModule() { return GetResourceModule(); }

// ---- Control resources ----------------------------------------------------------------------

int AddControlResource(SheetState* state, INT controlId, HGDIOBJ first, HGDIOBJ second) {
  // On success the two GDI objects belong to the sheet state, which deletes them later. When 0 is
  // returned they are still the caller's to delete.
  if (!state || !state->controlResources) return 0;
  auto* resource = static_cast<ControlResource*>(GlobalAlloc(GPTR, sizeof(ControlResource)));
  if (!resource) return 0;
  resource->controlId = controlId;
  resource->objects[0] = first;
  resource->objects[1] = second;
  if (!KeyedListPush(state->controlResources, static_cast<uint32_t>(controlId), 0, resource)) {
    GlobalFree(resource);
    return 0;
  }
  return 1;
}

ControlResource* FindControlResource(const SheetState* state, INT controlId) {
  if (!state) return nullptr;
  return static_cast<ControlResource*>(KeyedListFindData(state->controlResources, static_cast<uint32_t>(controlId), 0));
}

int RemoveControlResource(SheetState* state, INT controlId) {
  ControlResource* resource = FindControlResource(state, controlId);
  if (!resource) return 0;
  // Either object may be null. DeleteObject fails for an object still selected into a device
  // context, so controls must have stopped drawing with them.
  for (HGDIOBJ object : resource->objects)
    if (object) DeleteObject(object);
  KeyedListRemove(state->controlResources, static_cast<uint32_t>(controlId), 0);
  GlobalFree(resource);
  return 1;
}

void FreeSheetRecords(SheetContext* sheet) {
  if (!sheet) return;
  KeyedListNode* next = nullptr;
  // The data is freed here and the nodes by FreeKeyedList below. Fetching next ahead of each step
  // lets the loop go on after the current data is gone.
  for (void* data = KeyedListFirst(sheet->rowCaches, &next); data; data = KeyedListNext(next, &next)) GlobalFree(data);
  for (void* data = KeyedListFirst(sheet->constraintRecords, &next); data; data = KeyedListNext(next, &next))
    FreeConstraintRecord(static_cast<ChoiceConstraintRecord*>(data));
  FreeKeyedList(&sheet->rowCaches);
  FreeKeyedList(&sheet->constraintRecords);
  // The state's lists belong to the sheet's own context, not to a copy.
  if (sheet->owner || !sheet->state) return;
  // Frees the shared choice lists; it needs sheet->state, so it stands after the test above.
  FreePageControlIndex(sheet->state);
  for (void* data = KeyedListFirst(sheet->state->controlResources, &next); data; data = KeyedListNext(next, &next)) {
    auto* resource = static_cast<ControlResource*>(data);
    for (HGDIOBJ object : resource->objects)
      if (object) DeleteObject(object);
    GlobalFree(resource);
  }
  FreeKeyedList(&sheet->state->controlResources);
}

// ---- Index, slots and help file ---------------------------------------------------------------

int CreatePageControlIndex(SheetState* state) {
  // Creates the container of choice lists that AcquireChoiceList needs; a second call keeps the
  // one there. The page table itself is filled by BuildPageControlIndex.
  if (!state) return 0;
  if (!state->choiceLists) state->choiceLists = CreateKeyedList();
  return state->choiceLists ? 1 : 0;
}

PageControlSet* const* GetPageControlTable(const SheetState* state) { return state ? state->pageIndex : nullptr; }

// Clears the pointers only, as the control sets are not owned by the state.
void FreePageIndexTable(SheetState* state) {
  if (!state) return;
  for (PageControlSet*& set : state->pageIndex) set = nullptr;
}

// Frees each choice list whatever its use count, so pointers given out by AcquireChoiceList are
// dead afterwards and the row caches must no longer be used to reach them.
void FreePageControlIndex(SheetState* state) {
  if (!state) return;
  KeyedListNode* next = nullptr;
  for (void* data = KeyedListFirst(state->choiceLists, &next); data; data = KeyedListNext(next, &next)) {
    auto* use = static_cast<ChoiceListUse*>(data);
    FreeChoiceList(use->list);
    GlobalFree(use);
  }
  FreeKeyedList(&state->choiceLists);
  FreePageIndexTable(state);
}

// Hands out a copy, so later changes to the slot do not show in it and writing to it does not
// alter the cache.
int ReadItemSlot(const HandlerContext* context, const ControlRow* row, INT index, ItemSlot* out) {
  const ItemSlot* slot = GetItemSlot(context, row, index);
  if (!slot || !out) return 0;
  *out = *slot;
  return 1;
}

INT GetItemSlotType(const ItemSlot* slot) { return slot ? slot->valueType : -1; }
uint64_t GetItemSlotValue(const ItemSlot* slot) { return slot ? slot->value : 0; }
INT GetItemSlotSettingId(const ItemSlot* slot) { return slot ? slot->settingId : -1; }

int ReadContextMessage(const HandlerContext* context, UINT* message, UINT* aux) {
  if (!context || !message || !aux) return 0;
  *message = context->message;
  *aux = context->aux;
  return 1;
}

WCHAR* GetDriverHelpFilePath(HANDLE printer) {
  if (!printer) return nullptr;
  DWORD needed = 0;
  // This call is expected to fail for want of a buffer; it is made for the size it reports. If it
  // fails for another reason, needed stays too small and the next test ends the search.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return nullptr;
  auto* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (!buffer) return nullptr;
  WCHAR* path = nullptr;
  if (GetPrinterDriverW(printer, nullptr, 3, buffer, needed, &needed)) {
    // pHelpFile points into the same buffer, behind the structure, so the text has to be copied
    // out before the buffer is freed.
    const WCHAR* help = reinterpret_cast<DRIVER_INFO_3W*>(buffer)->pHelpFile;
    size_t n = 0;
    while (help && help[n]) ++n;
    // Room for n + 1 characters in zeroed memory supplies the terminator: a path of 20 characters
    // takes 42 bytes, of which 40 are copied. An empty name gives null. The caller frees the
    // result with GlobalFree.
    if (help && n && (path = static_cast<WCHAR*>(GlobalAlloc(GPTR, (n + 1) * sizeof(WCHAR)))))
      std::memcpy(path, help, n * sizeof(WCHAR));
  }
  GlobalFree(buffer);
  return path;
}

int ReadDriverHelpFile(SheetState* state) {
  if (!state) return 0;
  // The new path is read before the old one is freed, so a failure keeps the old path. After a
  // success, pointers taken earlier from GetHelpFilePath are dead.
  WCHAR* path = GetDriverHelpFilePath(state->printer);
  if (!path) return 0;
  if (state->helpFile) GlobalFree(state->helpFile);
  state->helpFile = path;
  return 1;
}
