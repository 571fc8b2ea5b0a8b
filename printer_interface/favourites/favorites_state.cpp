// The sheet's favourites record, its entry list and the store at the sheet's
// end.
#include "printer_interface/favourites/favorites_state.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/win_window.h"
#include "platform/win/base/win_memory.h"

namespace {

// A null text counts as empty, so CreateFavoriteEntry needs no null checks of its own for the name
// or comment.
size_t TextLength(LPCWSTR text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

}  // namespace

int AllocFavoritesState(SheetState* state) {
  if (!state) return 0;
  auto* record = static_cast<FavoritesState*>(GlobalAlloc(GPTR, sizeof(FavoritesState)));
  // Nothing has been freed yet, so a failed allocation leaves the sheet with the record it had.
  if (!record) return 0;
  // A record made again replaces the old one, which is not left behind.
  FreeFavoritesState(state);
  if (!SetSheetFavoritesState(state, record)) {
    // The sheet state did not take the record, so it is still owned here. The former record is
    // already gone by now.
    GlobalFree(record);
    return 0;
  }
  return 1;
}

void FreeFavoritesState(SheetState* state) {
  FavoritesState* favorites = GetSheetFavoritesState(state);
  if (!favorites) return;
  // Entries and details go first, because their pointers are held in the record freed below.
  FreeFavoriteEntries(favorites);
  if (favorites->details) GlobalFree(favorites->details);
  // A sheet may end before its pages are destroyed; the tooltip goes with
  // the record that names it.
  if (favorites->tooltip && IsWindow(favorites->tooltip)) DestroyWindow(favorites->tooltip);
  GlobalFree(favorites);
  state->favorites = nullptr;
}

void StoreSheetFavorites(SheetState* state, const void* workingDevMode, INT applied) {
  FavoritesState* favorites = GetSheetFavoritesState(state);
  if (state && applied && workingDevMode) {
    // This happens even when the list was never loaded; only the position below depends on it.
    SaveFavorite(state->printer, static_cast<int>(kLastUsedFavoriteNumber), workingDevMode, nullptr, nullptr, nullptr);
    if (favorites && favorites->entries) {
      // A position the list no longer holds is stored as 0, so the next sheet
      // does not open on an empty selector.
      const WORD position = static_cast<WORD>(ValidFavoritePosition(favorites));
      WriteFavoriteIndex(state->printer, nullptr, &position);
    }
  }
  // Runs whether or not the sheet was applied, and only after the position is checked, since that
  // check counts the entries freed here.
  FreeFavoritesState(state);
}

FavoriteEntry* CreateFavoriteEntry(LPCWSTR name, LPCWSTR comment, DWORD userFlag, DWORD number) {
  // The holder frees the half-built entry if the comment allocation fails; release() at the end
  // passes it to the caller.
  FavoriteEntryPtr entry(pk::GlobalNew<FavoriteEntry>().release());
  if (!entry) return nullptr;
  // A 40-character name is cut to 32. The terminator is not copied but comes from the zeroed
  // field.
  const size_t nameLength = std::min<size_t>(TextLength(name), kFavoriteNameChars - 1);
  if (nameLength) std::memcpy(entry->name, name, nameLength * sizeof(WCHAR));
  const size_t commentLength = TextLength(comment);
  // A null comment still gets a one-character buffer, so a returned entry has a terminated
  // comment.
  entry->comment = static_cast<WCHAR*>(GlobalAlloc(GPTR, (commentLength + 1) * sizeof(WCHAR)));
  if (!entry->comment) return nullptr;
  if (commentLength) std::memcpy(entry->comment, comment, commentLength * sizeof(WCHAR));
  entry->userFlag = userFlag;
  entry->number = number;
  return entry.release();
}

void FreeFavoriteEntry(FavoriteEntry* entry) {
  if (!entry) return;
  if (entry->comment) GlobalFree(entry->comment);
  GlobalFree(entry);
}

int EnsureFavoriteList(FavoritesState* favorites) {
  if (!favorites) return 0;
  if (!favorites->entries) favorites->entries = CreateKeyedList();
  return favorites->entries ? 1 : 0;
}

void FreeFavoriteList(KeyedList* entries) {
  if (!entries) return;
  KeyedListNode* next = nullptr;
  for (void* data = KeyedListFirst(entries, &next); data; data = KeyedListNext(next, &next))
    FreeFavoriteEntry(static_cast<FavoriteEntry*>(data));
  // This receives the address of the local parameter, so a caller that keeps its own pointer must
  // clear it, as FreeFavoriteEntries does.
  FreeKeyedList(&entries);
}

void FreeFavoriteEntries(FavoritesState* favorites) {
  if (!favorites) return;
  FreeFavoriteList(favorites->entries);
  favorites->entries = nullptr;
}

int FavoriteEntryCount(const FavoritesState* favorites) {
  return favorites && favorites->entries ? favorites->entries->count : 0;
}

FavoriteEntry* FavoriteEntryAt(const FavoritesState* favorites, int position) {
  // A missing record or list counts 0 entries, so this test also guards the dereference below.
  // FindFavoriteEntry's -1 may be passed straight in and gives null.
  if (position < 0 || position >= FavoriteEntryCount(favorites)) return nullptr;
  return static_cast<FavoriteEntry*>(KeyedListAt(favorites->entries, position));
}

int InsertFavoriteEntry(FavoritesState* favorites, int position, FavoriteEntry* entry) {
  // Null entries are refused because the walk in FreeFavoriteList stops at the first null data.
  if (!favorites || !favorites->entries || !entry) return 0;
  const int count = favorites->entries->count;
  if (position < 0 || position > count) return 0;
  // With 3 entries, position 3 appends. A lower position moves later entries up one, which is why
  // StoreNewFavorite removes the replaced favourite at replaced + 1.
  if (position == count) return KeyedListPush(favorites->entries, entry->number, 0, entry);
  return KeyedListInsertAt(favorites->entries, position, entry->number, 0, entry);
}

int AppendFavoriteEntry(FavoritesState* favorites, FavoriteEntry* entry) {
  return InsertFavoriteEntry(favorites, FavoriteEntryCount(favorites), entry);
}

FavoriteEntry* RemoveFavoriteEntry(FavoritesState* favorites, int position) {
  FavoriteEntry* entry = FavoriteEntryAt(favorites, position);
  if (!entry || !KeyedListRemoveAt(favorites->entries, position)) return nullptr;
  return entry;
}

int FindFavoriteEntry(const FavoritesState* favorites, LPCWSTR name) {
  if (!name) return -1;
  const int count = FavoriteEntryCount(favorites);
  for (int i = 0; i < count; ++i) {
    const FavoriteEntry* entry = FavoriteEntryAt(favorites, i);
    const WCHAR* a = entry->name;
    const WCHAR* b = name;
    while (*a && *a == *b) ++a, ++b;
    // Equal only when both stopped at their terminators: "Fax" against "Fax 2" ends on 0 and a
    // space, so it does not match.
    if (*a == *b) return i;
  }
  return -1;
}

DWORD ValidFavoritePosition(const FavoritesState* favorites) {
  if (!favorites) return 0;
  const DWORD count = static_cast<DWORD>(FavoriteEntryCount(favorites));
  // In a list of 5, position 4 stands and 5 gives 0. The stored selection itself is not changed.
  return favorites->selectedPosition < count ? favorites->selectedPosition : 0;
}

DWORD LowestFreeFavoriteNumber(const WORD* numbers, int count) {
  // Indexed by the number itself, so slot 0 stays unused.
  bool used[kMaxFavorites + 1] = {};
  for (int i = 0; numbers && i < count && numbers[i]; ++i)
    if (numbers[i] <= kMaxFavorites) used[numbers[i]] = true;
  // Given 1, 3, 4, the search passes over 2 as reserved and returns 5. With 2 held back, 27
  // numbers can be handed out.
  for (DWORD n = 1; n <= kMaxFavorites; ++n)
    if (n != kLastUsedFavoriteNumber && !used[n]) return n;
  return 0;
}
