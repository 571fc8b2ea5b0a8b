// Making, copying and freeing the context of one open sheet, and the small
// accessors of its state.
#include "printer_interface/framework/sheet_context.h"

#include <cstring>

#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "printer_interface/framework/page_framework.h"
#include "settings/access/devmode_layout.h"

namespace {

// Keeps the settings of one open sheet as pairs of memory blocks and moves them between pairs:
// creation fills working and initial, a commit copies working into applied, and a restore copies
// applied or initial back into working. A context made for a sub-dialog has pairs and stores of
// its own but borrows the sheet's state, so it has a separate free function and must not outlive
// the sheet. Pages hang private data on that shared state in a few keyed slots, each with the
// function that releases it.
void* CopyBlock(const void* source, UINT size) {
  if (!source) return nullptr;
  void* block = GlobalAlloc(GPTR, size);
  if (block) std::memcpy(block, source, size);
  return block;
}

// Clearing the pair afterwards makes a second call harmless, as both pointers are then null.
void FreePair(SettingsPair* pair) {
  if (pair->devMode) GlobalFree(pair->devMode);
  if (pair->settings) GlobalFree(pair->settings);
  *pair = SettingsPair{};
}

// A pair of copies; false when a block present in the source cannot be made.
bool DuplicatePair(SettingsPair* destination, const void* devMode, const void* settings) {
  // Both sources are read for their full fixed size, so a shorter block must not be passed. When
  // one copy fails the other stays in the pair, and the caller's holder frees it.
  destination->devMode = CopyBlock(devMode, kWorkingDevModeSize);
  destination->settings = CopyBlock(settings, kPrinterSettingsBlockSize);
  return (!devMode || destination->devMode) && (!settings || destination->settings);
}

// Also runs on a context whose stores were only partly created, because a failed CreateStores ends
// here through the holder. The records are released while the lists are still in place.
void FreeStores(SheetContext* context) {
  FreeSheetRecords(context);
  for (KeyedList*& store : context->stores) FreeKeyedList(&store);
  FreeKeyedList(&context->rowCaches);
  FreeKeyedList(&context->constraintRecords);
}

// Stops at the first list that cannot be made and leaves the earlier ones in the context for
// FreeStores.
bool CreateStores(SheetContext* context) {
  for (KeyedList*& store : context->stores)
    if (!(store = CreateKeyedList())) return false;
  context->rowCaches = CreateKeyedList();
  context->constraintRecords = CreateKeyedList();
  return context->rowCaches && context->constraintRecords;
}

}  // namespace

SheetContext* CreateSheetContext(HANDLE printer, DeviceModel* model, const void* devMode, const void* settings,
                                 INT permission, WORD sheetMode) {
  if (!devMode) return nullptr;
  // Whatever part was made goes with the holder when a later part fails.
  pk::OwnedRecord<SheetContext, FreeSheetContext> context(pk::GlobalNew<SheetContext>().release());
  if (!context) return nullptr;
  context->state = pk::GlobalNew<SheetState>().release();
  // The state is tested first because everything below writes through it. Working and initial
  // start as separate copies of the same source, so edits to one never reach the other.
  if (!context->state || !DuplicatePair(&context->working, devMode, settings) ||
      !DuplicatePair(&context->initial, devMode, settings) || !CreateStores(context.get()))
    return nullptr;
  SheetState* state = context->state;
  state->printer = printer;
  state->model = model;
  state->permission = permission;
  state->sheetMode = sheetMode;
  // Page ids start at 0, so a zero here would name a real page; -1 stands for no active page.
  state->activePageId = -1;
  if (model && model->primary) state->modelOptions = ReadModelHeaderValue(model->primary, 26, 4, 0);
  CreatePageControlIndex(state);
  state->controlResources = CreateKeyedList();
  // The choice lists are not assigned in this function, so this test is also how a failure of
  // CreatePageControlIndex is noticed.
  if (!state->choiceLists || !state->controlResources) return nullptr;
  return context.release();
}

void FreeSheetContext(SheetContext* context) {
  if (!context) return;
  FreePair(&context->working);
  FreePair(&context->initial);
  FreePair(&context->applied);
  FreeStores(context);
  if (SheetState* state = context->state) {
    // A sheet closed on a page that still keeps data (one that never became
    // inactive) frees it through the page's own release.
    for (SheetPageData& slot : state->pageData)
      if (slot.data && slot.release) slot.release(slot.data);
    // The state owns these texts: each must be null or a block of its own from the global
    // allocator, since it is handed to GlobalFree here.
    for (WCHAR* text : {state->printerName, state->warnings[0], state->warnings[1], state->stampsKey, state->helpFile})
      if (text) GlobalFree(text);
    if (state->storedSettings) GlobalFree(state->storedSettings);
    FreeKeyedList(&state->choiceLists);
    FreeKeyedList(&state->controlResources);
    GlobalFree(state);
  }
  GlobalFree(context);
}

SheetContext* CopySheetContext(SheetContext* sheet) {
  if (!sheet) return nullptr;
  pk::OwnedRecord<SheetContext, FreeSheetContextCopy> copy(pk::GlobalNew<SheetContext>().release());
  if (!copy) return nullptr;
  copy->state = sheet->state;
  copy->owner = sheet;
  copy->sheetWindow = sheet->sheetWindow;
  // The initial pair comes from the sheet's working pair, not from its initial one. If the sheet
  // opened with 1 copy and the user set 3 before opening the sub-dialog, a restore to initial
  // inside the sub-dialog gives 3.
  if (!DuplicatePair(&copy->working, sheet->working.devMode, sheet->working.settings) ||
      !DuplicatePair(&copy->initial, sheet->working.devMode, sheet->working.settings) || !CreateStores(copy.get()))
    return nullptr;
  return copy.release();
}

// Frees everything FreeSheetContext does except the state, which the sheet still uses. Passing a
// copy to FreeSheetContext instead would free that state under the open sheet.
void FreeSheetContextCopy(SheetContext* copy) {
  if (!copy) return;
  FreePair(&copy->working);
  FreePair(&copy->initial);
  FreePair(&copy->applied);
  FreeStores(copy);
  GlobalFree(copy);
}

int CopySettingsPair(SettingsPair* destination, const SettingsPair* source) {
  if (!destination || !source) return 0;
  // A block absent on either side (a sheet opened without printer settings)
  // is left alone rather than read or written through a null pointer.
  if (destination->devMode && source->devMode) std::memcpy(destination->devMode, source->devMode, kWorkingDevModeSize);
  if (destination->settings && source->settings)
    std::memcpy(destination->settings, source->settings, kPrinterSettingsBlockSize);
  return 1;
}

int CommitWorkingPair(SheetContext* context) {
  if (!context) return 0;
  // The applied blocks are made at the first commit and reused by later ones.
  if (context->working.devMode && !context->applied.devMode &&
      !(context->applied.devMode = GlobalAlloc(GPTR, kWorkingDevModeSize)))
    return 0;
  if (context->working.settings && !context->applied.settings &&
      !(context->applied.settings = GlobalAlloc(GPTR, kPrinterSettingsBlockSize)))
    return 0;
  return CopySettingsPair(&context->applied, &context->working);
}

int RestoreWorkingPair(SheetContext* context, BOOL initial) {
  if (!context) return 0;
  const bool hasApplied = context->applied.devMode || context->applied.settings;
  // Before the first commit there is no applied pair, so the initial pair is used even when the
  // caller did not ask for it.
  return CopySettingsPair(&context->working, initial || !hasApplied ? &context->initial : &context->applied);
}

void* GetSheetPageData(const SheetState* state, const void* key) {
  if (!state || !key) return nullptr;
  for (const SheetPageData& slot : state->pageData)
    if (slot.key == key) return slot.data;
  return nullptr;
}

int SetSheetPageData(SheetState* state, const void* key, void* data, SheetDataRelease release) {
  if (!state || !key) return 0;
  SheetPageData* free = nullptr;
  for (SheetPageData& slot : state->pageData) {
    if (slot.key == key) {
      slot = data ? SheetPageData{key, data, release} : SheetPageData{};
      return 1;
    }
    // The first free slot is only remembered here: the search must go on to the end, because the
    // key may sit in a later slot and would otherwise be held twice.
    if (!slot.key && !free) free = &slot;
  }
  // Clearing a key that holds nothing counts as success, even when all slots are taken.
  if (!data) return 1;
  if (!free) return 0;
  *free = SheetPageData{key, data, release};
  return 1;
}

void ReleaseSheetPageData(SheetState* state, const void* key) {
  if (!state || !key) return;
  for (SheetPageData& slot : state->pageData) {
    if (slot.key != key) continue;
    // The slot is copied and emptied before the release function runs, so a lookup made from
    // inside that function no longer finds the data being freed.
    const SheetPageData taken = slot;
    slot = SheetPageData{};
    if (taken.data && taken.release) taken.release(taken.data);
    return;
  }
}

int TestModelOption(const SheetState* state, DWORD mask) { return state && (state->modelOptions & mask) ? 1 : 0; }

void SetSheetUnit(SheetState* state, WORD unit) {
  if (state) state->unit = unit == 1 ? 1 : 0;
}
