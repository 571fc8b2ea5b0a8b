// The details tree of the favourites management dialog: the settings of one
// favourite as group headings and one line per setting ("*" when the value
// differs from the model's default, the label, " : ", the value), walked
// from a static table, with lines of their own for the file choices, the
// colour components and the stored margins of every paper.
#pragma once

#include <cstdint>

#include "platform/ui/win_common_controls.h"
#include "printer_interface/framework/page_framework.h"

// A row of the table: a heading (label, no setting id), a setting (with its
// own label or 0 for the feature name) or a special row. Label -3 ends a list.
struct FavoriteDetailRow {
  INT label;
  WORD settingId;
  const FavoriteDetailRow* children;
};

constexpr INT kFavoriteDetailsTree = 1712;
// Characters of one line with its terminator; longer lines are cut.
constexpr int kFavoriteDetailLineChars = 256;

// The root list of the table (five headings).
const FavoriteDetailRow* GetFavoriteDetailRows();

// Fills the details buffer of the dialog's favourites record with a copy of
// the DEVMODE (4700 bytes), or without one by loading favourite `number`
// against the context's working pair, and rebuilds the tree from it: 1, or
// 0 with the tree unchanged when there is no buffer or the favourite cannot
// be loaded.
int ShowFavoriteDetails(HandlerContext* context, HWND dialog, DeviceModel* model, const void* devMode, INT number,
                        INT treeId);

// Walks a row list under the parent item: 1, or 0 when a row's setting
// cannot be read (the rest of that list is skipped).
int InsertFavoriteDetailRows(HandlerContext* context, HWND dialog, DeviceModel* model, const void* devMode,
                             const FavoriteDetailRow* rows, HTREEITEM parent, INT treeId);

// The common line of a setting with its value (a text or record by address):
// 1 with the line in `text` (kFavoriteDetailLineChars), 0 for no line.
int FormatFavoriteSettingLine(HWND dialog, DeviceModel* model, const FavoriteDetailRow* row, SettingValueType valueType,
                              uint64_t value, WCHAR* text);
// The lines of the two file choices (settings 289 and 290), read from the
// DEVMODE: 1 with the line, 0 for no line.
int FormatFileChoiceLineA(HWND dialog, DeviceModel* model, const void* devMode, WCHAR* text);
int FormatFileChoiceLineB(HWND dialog, DeviceModel* model, const void* devMode, WCHAR* text);

// The R and G lines of a packed colour go under the parent; the B line is
// left in `text` for the walk to insert: 1, 0 when nothing could be made.
int InsertColorComponentItems(HWND dialog, DeviceModel* model, WORD settingId, uint64_t value, HTREEITEM parent,
                              INT treeId, WCHAR* text);
// The margins heading and, under it, every paper of the model with its four
// stored margins, when setting 387 differs from its default: 1, 0 on failure.
int InsertPaperMarginItems(HandlerContext* context, HWND dialog, DeviceModel* model, const void* devMode,
                           HTREEITEM parent, INT treeId);
// One margin line (settings 545 to 548, tenths of a millimetre shown with one
// decimal) under the paper's item: the new item, or null.
HTREEITEM InsertMarginValueItem(HWND dialog, DeviceModel* model, WORD settingId, int32_t margin, HTREEITEM parent,
                                INT treeId);
