// The sheet's favourites: one FavoriteEntry per stored favourite in display
// order, and the FavoritesState the document sheet keeps beside its
// SheetState (the list, the buffers the save and management dialogs edit,
// the selection and whether the settings still equal it). Also the numbering
// rule every place that hands out favourite numbers follows.
#pragma once

#include "platform/win/base/win_owned.h"
#include "platform/win/base/win_types.h"
#include "printer_interface/framework/page_framework.h"
#include "printer_interface/text/keyed_list.h"
#include "settings/store/favorites_store.h"
#include "settings/access/setting_names.h"

constexpr int kFavoriteNameRoom = 36;      // characters of an entry's name field
constexpr int kFavoriteNameChars = 33;     // 32 and the terminator
constexpr int kFavoriteNameMaxBytes = 32;  // OEM bytes of a name
constexpr int kFavoriteCommentChars = 256;
constexpr int kFavoriteCommentMaxBytes = 255;
constexpr int kMaxFavorites = 28;
// Rewritten with the working DEVMODE whenever a sheet is applied, so never
// given to a favourite the user makes.
constexpr DWORD kLastUsedFavoriteNumber = 2;
// The option of the favourites feature whose icon user favourites show.
constexpr DWORD kUserFavoriteIconOption = 9;
constexpr DWORD kFavoriteUserFlag = 1;

// Controls and dialogs.
constexpr INT kFavoriteSelectorControl = 1013;
constexpr INT kSaveFavoriteButtonControl = 1355;
constexpr INT kEditFavoritesButtonControl = 1356;
constexpr INT kDefaultsButtonControl = 1090;
constexpr INT kSaveFavoritePageId = 29;
constexpr INT kEditFavoritesPageId = 30;
constexpr UINT kSaveFavoriteTemplate = 929;
constexpr INT kFavoriteNameBoxControl = 1698;
constexpr INT kFavoriteCommentBoxControl = 1700;
constexpr INT kSaveFavoriteOkControl = 1092;
constexpr INT kSaveFavoriteCancelControl = 1091;

// Resource strings.
constexpr UINT kTooManyFavoritesMessage = 482;
constexpr UINT kTextLimitMessage = 425;
constexpr INT kFavoriteNameLabelString = 4712;
// Why a favourite name was refused.
constexpr UINT kNameBlankString = 4721;
constexpr UINT kNamePresetString = 4722;
constexpr UINT kNameCharacterString = 4727;
constexpr UINT kNameTooLongString = 4728;
constexpr INT kFavoriteCommentLabelString = 4713;
constexpr UINT kFavoriteWordString = 4714;
// Asks before a user favourite of the name is replaced (the word, the name).
constexpr UINT kReplaceFavoriteMessage = 4731;
constexpr UINT kModifiedPrefixString = 4715;
constexpr UINT kUserFavoriteConflictsMessage = 4718;
constexpr UINT kPresetConflictsMessage = 4719;

// Settings of the sheet's own run (its fax temp file and where its settings
// are kept): a favourite neither brings nor compares them.
constexpr WORD kSheetRunSettings[] = {setting_id::kFaxSheetFile, setting_id::kBlobStoreKind};

// The actions of page 0's save button (dialog 929) and edit button (930).
extern const PushButtonParams kSaveFavoriteButton;
extern const PushButtonParams kEditFavoritesButton;

struct FavoriteEntry {
  WCHAR name[kFavoriteNameRoom];
  WCHAR* comment;  // owned; GlobalAlloc'd, its length and the terminator
  DWORD userFlag;  // 0 a preset of the device model, 1 the user's own
  DWORD number;    // 1-28
};

struct FavoritesState {
  void* details;  // 4700-byte DEVMODE while the management dialog is open
  // FavoriteEntry records keyed by number; an element's insertion index is
  // its display position. Null until page 0 loads the list.
  KeyedList* entries;
  WCHAR name[kFavoriteNameChars];
  WCHAR comment[kFavoriteCommentChars];
  DWORD selectedPosition;
  DWORD modified;  // 1 while the settings differ from the selected favourite
  HWND tooltip;
};

// Allocates the zeroed record and hangs it on the sheet state: 1, or 0 for
// a missing sheet state or no memory.
int AllocFavoritesState(SheetState* state);
// Frees every entry (comment, then record), the list and the record, and
// takes it off the sheet state. A missing state or record does nothing.
void FreeFavoritesState(SheetState* state);
// At the sheet's end: when applied, stores the working DEVMODE as favourite
// number 2 and, when the list was loaded, the selected position; then frees
// the record.
void StoreSheetFavorites(SheetState* state, const void* workingDevMode, INT applied);

// ---- The entry list ------------------------------------------------------------------------------
// A new zeroed entry with the name (cut to 32 characters), a copy of the
// comment (empty for none), the flag and the number; null when memory runs
// out. FreeFavoriteEntry frees the comment, then the record.
FavoriteEntry* CreateFavoriteEntry(LPCWSTR name, LPCWSTR comment, DWORD userFlag, DWORD number);
void FreeFavoriteEntry(FavoriteEntry* entry);
using FavoriteEntryPtr = pk::OwnedRecord<FavoriteEntry, FreeFavoriteEntry>;
// An empty list when the state has none: 1, or 0 when memory runs out.
int EnsureFavoriteList(FavoritesState* favorites);
// Frees every entry of a list and the list itself.
void FreeFavoriteList(KeyedList* entries);
using FavoriteListPtr = pk::OwnedRecord<KeyedList, FreeFavoriteList>;
// Frees every entry and the list itself (the pointer becomes null).
void FreeFavoriteEntries(FavoritesState* favorites);
// Entries in the list (0 without a list).
int FavoriteEntryCount(const FavoritesState* favorites);
// The entry at a display position, or null outside the list.
FavoriteEntry* FavoriteEntryAt(const FavoritesState* favorites, int position);
// Puts an entry at a display position (0 to count): 1, or 0 when the list
// is missing, the position is outside or memory runs out. The list owns the
// entry only on success.
int InsertFavoriteEntry(FavoritesState* favorites, int position, FavoriteEntry* entry);
int AppendFavoriteEntry(FavoritesState* favorites, FavoriteEntry* entry);
// Takes the entry at a display position out of the list and returns it
// (the caller frees it); null outside the list.
FavoriteEntry* RemoveFavoriteEntry(FavoritesState* favorites, int position);
// The display position of the first entry with exactly this name
// (case-sensitive), or -1.
int FindFavoriteEntry(const FavoritesState* favorites, LPCWSTR name);
// The selected position, or 0 when it lies outside the list.
DWORD ValidFavoritePosition(const FavoritesState* favorites);

// The sheet's list read from the per-user store (the model's presets
// installed first when there is no index): entries in index order, those that
// cannot be read left out, the stored position (0 when the list does not
// reach it) selected, not modified. 1, or 0 when the presets cannot be
// installed or memory runs out.
int LoadSheetFavorites(FavoritesState* favorites, HANDLE printer, DeviceModel* model, void* devMode, void* settings);

// ---- Numbering ---------------------------------------------------------------------------------
// The lowest favourite number 1-28 that is not among the count numbers given
// (a 0 ends them early) and is not number 2, or 0 when none is free.
DWORD LowestFreeFavoriteNumber(const WORD* numbers, int count);

// ---- Page 0's rows and the save dialog -----------------------------------------------------------
LRESULT HandleFavoriteSelector(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const ControlRow* row, const void* params);
LRESULT OpenFavoritesEditor(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                            const void* params);
LRESULT AddFavoriteButtonHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const ControlRow* row, const void* params);
// Draws one line of the selector (WM_DRAWITEM of control 1013).
void DrawFavoriteItem(HWND dialog, const DRAWITEMSTRUCT* item);
// The tooltip of the selector: created with the text and kept in the state.
HWND CreateFavoriteTooltip(HWND dialog, INT controlId, LPCWSTR text);
void UpdateFavoriteTooltip(HWND dialog, INT controlId, LPCWSTR text);

// The procedure of the management dialog, defined with it.
INT_PTR EditFavoritesDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Characters of a selector line that are drawn: 32, or 31 when the low byte
// of the 32nd is a lead byte of the ANSI code page.
int FavoriteDrawnLength(LPCWSTR text);

INT_PTR SaveFavoriteDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT HandleFavoriteNameBox(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const ControlRow* row, const void* params);
LRESULT HandleFavoriteCommentBox(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const ControlRow* row, const void* params);
LRESULT HandleSaveFavoriteOk(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* params);
// Gives page id 29 its rows; run once by InstallPageRows.
void InstallSaveFavoriteDialog();
const ControlRow* SaveFavoriteRows(UINT* count);
// Message 425 with (label text, 0, limit, limit, limit / 2), MB_ICONWARNING;
// the reason's text (when given) on the line after the label.
void ShowTextLimitMessage(HWND window, INT labelStringId, INT limit, UINT reasonStringId = 0);
