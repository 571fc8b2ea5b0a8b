// Small operations the handlers of several pages share: growing the list of
// changed settings a handler reports, building one setting's choice list and
// constraint record anew, joining three resource strings, and the sheet's
// favourites state.
#include <cstring>

#include "platform/win/base/win_memory.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/framework/page_framework.h"

// The list ends at its first zero id, so it is counted by walking it. The old list is freed only
// after the copy, which leaves it intact when the allocation fails. With two ids held and three
// added, six WORDs are allocated and the sixth stays zero from GPTR.
int AppendChangedIds(HandlerContext* context, const WORD* ids, INT n) {
  if (!context || n < 0 || (n > 0 && !ids)) return 0;
  INT old = 0;
  while (context->changedIds && context->changedIds[old]) ++old;
  auto* list = static_cast<WORD*>(GlobalAlloc(GPTR, sizeof(WORD) * static_cast<size_t>(old + n + 1)));
  if (!list) return 0;
  if (old) std::memcpy(list, context->changedIds, sizeof(WORD) * static_cast<size_t>(old));
  if (n) std::memcpy(list + old, ids, sizeof(WORD) * static_cast<size_t>(n));
  if (context->changedIds) GlobalFree(context->changedIds);
  context->changedIds = list;
  return 1;
}

int RebuildChoiceList(HWND dialog, INT pageId, WORD id) {
  SheetContext* sheet = GetWindowSheet(dialog);
  SheetState* state = sheet ? sheet->state : nullptr;
  if (!state || !GetPageRows(state, pageId) || !GetPagesResourceModule() || !state->model || !state->choiceLists)
    return 0;
  // The constraint record is sized by the list's count, so the two are dropped and built again
  // together.
  if (!ReleaseChoiceList(sheet, id) || !DropConstraintRecord(sheet, id)) return 0;
  SettingChoiceList* list = AcquireChoiceList(sheet, id);
  if (!list) return 0;
  // A count of -1 is refused before it can size a record, and the list just acquired is released
  // again.
  if (list->count == -1 || !CreateConstraintRecord(sheet, id, list->count)) {
    ReleaseChoiceList(sheet, id);
    return 0;
  }
  return 1;
}

// Takes no buffer size: out must hold 270 characters, since the parts are cut at 127, 15 and 127
// and a zero follows. A string that doesn't load adds nothing.
int JoinResourceStrings(HMODULE module, WCHAR* out, INT id1, INT id2, INT id3) {
  if (!out) return 0;
  WCHAR first[128] = {};
  WCHAR second[16] = {};
  WCHAR third[128] = {};
  LoadStringW(module, static_cast<UINT>(id1), first, 128);
  if (id2 != kNoControl) LoadStringW(module, static_cast<UINT>(id2), second, 16);
  if (id3 != kNoControl) LoadStringW(module, static_cast<UINT>(id3), third, 128);
  WCHAR* p = out;
  for (const WCHAR* part : {first, second, third})
    for (const WCHAR* c = part; *c; ++c) *p++ = *c;
  *p = 0;
  return 1;
}

int SetSheetFavoritesState(SheetState* state, FavoritesState* record) {
  if (!state || !record) return 0;
  // Keeps the pointer itself, so the record must outlive its use through the state.
  state->favorites = record;
  return 1;
}

FavoritesState* GetSheetFavoritesState(const SheetState* state) { return state ? state->favorites : nullptr; }

FavoritesState* GetWindowFavoritesState(HWND dialog) { return GetSheetFavoritesState(GetWindowSheetState(dialog)); }
