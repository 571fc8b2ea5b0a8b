// The favourites management dialog (template 930, page id 30), opened by the
// edit button of document page 0: the favourites as lines of an owner-drawn
// list, each holding a FavoriteListItem copy, with moving, deleting,
// renaming, commenting, the settings of the selected line in a tree, and
// the exchange files. Nothing is stored before OK, except exported files.
#pragma once

#include "printer_interface/favourites/favorite_files.h"
#include "printer_interface/favourites/favorites_state.h"
#include "printer_interface/framework/page_framework.h"
#include "settings/access/setting_names.h"

constexpr UINT kEditFavoritesTemplate = 930;

// Controls of the dialog.
constexpr INT kFavoriteListControl = 1707;
constexpr INT kMoveFavoriteUpButton = 1710;
constexpr INT kMoveFavoriteDownButton = 1709;
constexpr INT kDeleteFavoriteButton = 1708;
constexpr INT kFavoriteNameBox = 1705;
constexpr INT kFavoriteCommentBox = 1702;
constexpr INT kImportFavoriteButton = 1715;
constexpr INT kExportFavoriteButton = 1716;
constexpr INT kEditFavoritesOkButton = 1092;
constexpr INT kEditFavoritesCancelButton = 1091;
constexpr INT kFavoriteTreePlaceholder = 1759;
constexpr INT kFavoriteTreeControl = 1712;

// The file name and then the chosen path travel in this text setting while
// a file action runs.
constexpr UINT kFavoriteFileNameBytes = 66;

// Resource strings of the dialog.
constexpr INT kStringFavoriteWord = 4714;  // inserted in the messages
constexpr INT kStringFavoriteNameLabel = 4712;
constexpr INT kStringFavoriteCommentLabel = 4713;
constexpr INT kMsgTextLimits = 425;
constexpr INT kMsgDeleteFavorite = 484;
constexpr INT kStringFavoriteFilterName = 4707;
constexpr INT kStringFavoriteFilterPattern = 4708;
constexpr INT kStringImportTitle = 4709;
constexpr INT kStringExportTitle = 4710;
constexpr INT kStringFavoriteExtension = 4711;
constexpr INT kMsgFavoriteFileRefused = 4716;
constexpr INT kMsgFavoriteNameTaken = 4717;
constexpr INT kMsgFavoriteNameRepeated = 4729;  // a renamed line takes another line's name
constexpr INT kMsgFavoriteFileConflicts = 4720;
constexpr INT kMsgFavoriteNotExported = 4730;  // the export wrote no whole file

// The line data of the list: a copy of one favourite. Allocated zeroed.
struct FavoriteListItem {
  void* devMode;  // 4700 bytes, owned; only imported lines have one
  WCHAR name[kFavoriteNameRoom];
  WCHAR* comment;  // owned
  INT userFlag;    // 0 preset, 1 user favourite
  INT number;      // 1-28, or 0 for an imported line without a number yet
};

INT_PTR EditFavoritesDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// WM_INITDIALOG: keeps the sheet's data, makes the details tree in the place
// of control 1759, then runs the framework's initialisation.
INT_PTR InitEditFavoritesDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam, INT pageId);
// Gives page id 30 its rows; run once by InstallPageRows.
void InstallEditFavoritesDialog();
const ControlRow* EditFavoritesRows(UINT* count);

// ---- The list's lines ----------------------------------------------------------------------------
// A new item with copies of the DEVMODE (when given), the name (at most 32
// characters) and the comment; null when memory runs out.
FavoriteListItem* CreateFavoriteListItem(const void* devMode, LPCWSTR name, LPCWSTR comment, INT userFlag, INT number);
// Line `index` (-1: the selection): its text (kFavoriteNameRoom characters)
// and item, each when asked for. 1, or 0 when there is no such line or it
// holds no item.
int GetFavoriteListItem(HWND window, LPWSTR text, FavoriteListItem** item, INT index);
// Inserts a line with the text and item at the index (-1 appends): its
// index, or -1 on failure (the caller keeps the item then).
INT PutFavoriteListItem(HWND window, LPCWSTR text, FavoriteListItem* item, INT index);
// Frees the DEVMODE, the comment and the item.
void FreeFavoriteListItem(FavoriteListItem* item);
using FavoriteListItemPtr = pk::OwnedRecord<FavoriteListItem, FreeFavoriteListItem>;
// Frees the item of every line and leaves the lines without one.
void FreeFavoriteListItems(HWND window);

// A line per entry of the sheet's list, and the sheet's selected position
// selected (the first line for a position outside the list): 1, 0 on failure.
int FillFavoriteList(HandlerContext* context);
// The texts, buttons and details of the selected line, or the state of no
// selection.
void ShowFavoriteLine(HandlerContext* context);
// The selection rule of the buttons and boxes (selection -1: none).
void UpdateFavoriteButtons(HWND window, INT userFlag, INT count, INT selection);
// WM_DRAWITEM of the list: 1 drawn, 0 nothing to draw.
int DrawFavoriteListItem(HWND window, const DRAWITEMSTRUCT* item);
// Moves the selected line by the step: 1 moved, 0 not.
int MoveFavoriteEntry(HandlerContext* context, INT step);

// Gives every item without a number the lowest free one (never 2), stores
// every item under its number and writes "UserIndex" in line order: 1, or 0
// when numbers run out or a store fails. With `known` (the numbers the
// dialog opened with), the numbers another sheet added to the stored index
// since then are kept after the items, and no new item takes one of them;
// all of it in one transaction.
int StoreFavoriteList(HANDLE printer, FavoriteListItem* const* items, INT count, const WORD* known = nullptr,
                      INT knownCount = 0);
// The sheet's entries made again from the items, in line order: 1, 0 on failure.
int RebuildFavoriteEntries(FavoritesState* favorites, FavoriteListItem* const* items, INT count);

// Writes the selected line as a favourite file: its own DEVMODE (the
// imported copy, else the stored one), its name and comment. 1, or 0 when
// nothing was written.
int ExportFavoriteFile(HWND window, LPCWSTR path);
// The after-choice step of the import button: reads and checks the file,
// resolves its conflicts with the model and appends it as a new line. 1
// added, 0 refused (after message 4716 or 4720) or failed.
int ImportFavoriteFile(HandlerContext* context, LPCWSTR path, INT nameOffset, INT extensionOffset);

// Row handlers of page id 30.
LRESULT HandleFavoriteList(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                           const void* params);
LRESULT HandleMoveFavoriteUp(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* params);
LRESULT HandleMoveFavoriteDown(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const ControlRow* row, const void* params);
LRESULT HandleDeleteFavorite(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* params);
LRESULT HandleFavoriteRename(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* params);
LRESULT HandleFavoriteCommentEdit(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void* params);
LRESULT HandleImportFavorite(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* params);
LRESULT HandleExportFavorite(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* params);
LRESULT HandleEditFavoritesOk(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const ControlRow* row, const void* params);
LRESULT HandleEditFavoritesCancel(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void* params);
