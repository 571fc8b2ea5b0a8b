// The favourites combo box of document page 0: the list loaded from the
// per-user store (the model's presets installed the first time), the line of
// the selected favourite with a mark while the settings differ from it,
// choosing a favourite with its conflicts resolved, the owner-drawn lines
// with the presets' icons, the comment as the box's tooltip, and the two
// buttons to the save and management dialogs.
#include <cstring>

#include "platform/gdi/gdi_palette_icon.h"
#include "platform/gdi/screen_draw.h"
#include "platform/ui/win_common_controls.h"
#include "platform/ui/win_controls.h"
#include "platform/ui/win_paint.h"
#include "platform/win/text/win_codepage.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/controls/control_kinds.h"
#include "printer_interface/favourites/favorites_state.h"
#include "printer_interface/checks/sheet_warnings.h"
#include "printer_interface/text/resource_text.h"
#include "settings/access/setting_access.h"
#include "settings/choices/setting_choice_list.h"
#include "settings/devmode/devmode_buffer.h"
#include "settings/model/model_interface.h"
#include "settings/model/model_records.h"
#include "settings/services/store_warnings.h"
#include "settings/access/setting_names.h"

namespace {

// The selector works on one FavoritesState held by the sheet, shared by the combo box and the two
// buttons. WM_INITDIALOG fills its entry list from the store and creates the tooltip; page
// activation and refreshes then put the list into the box and decide whether the working settings
// still match the selected favourite. Choosing a line loads that favourite over the working
// DEVMODE, reports conflicts and has the page evaluated again. The combo lines carry the addresses
// of list entries, so the box has to be refilled after the list is reloaded. The button handlers
// prepare the shared record before the generic handler runs.
constexpr DWORD kTooltipAlwaysTip = 0x01;
// Pixels after which the tip wraps; setting a maximum width is also what lets a tooltip show more
// than one line.
constexpr LPARAM kTooltipWidth = 256;
// This limit covers the whole drawn line, so the modified mark uses up part of it: a mark of 12
// characters leaves at most 20 for the name.
constexpr int kDrawnChars = 32;
// The text starts this far from the left edge of the box's device context, leaving the space
// before it to the icon drawn at the item's corner.
constexpr int kTextX = 20;
// Room for a short resource string with its terminator; LoadStringW cuts a longer one to 63
// characters.
constexpr int kPrefixChars = 64;
constexpr int kMessageRoom = 1024;  // characters of a message beyond its conflict text
constexpr UINT kEditFavoritesDialogTemplate = 930;

constexpr SubDialogEntry kSaveFavoriteEntry[] = {
    {kSaveFavoriteTemplate, &SaveFavoriteDialogProc, kSaveFavoritePageId, kNoControl}};
constexpr SubDialogSpec kSaveFavoriteSpec{kSaveFavoriteEntry, 1, kNoControl, 0, 0};
constexpr SubDialogEntry kEditFavoritesEntry[] = {
    {kEditFavoritesDialogTemplate, &EditFavoritesDialogProc, kEditFavoritesPageId, kNoControl}};
constexpr SubDialogSpec kEditFavoritesSpec{kEditFavoritesEntry, 1, kNoControl, 0, 0};

// Null when the context or its sheet is missing, so each handler tests the result before using the
// record.
FavoritesState* ContextFavorites(const HandlerContext* context) {
  return context && context->sheet ? GetSheetFavoritesState(context->sheet->state) : nullptr;
}

HANDLE ContextPrinter(const HandlerContext* context) {
  return context && context->sheet && context->sheet->state ? context->sheet->state->printer : nullptr;
}

// Passes a message on with its arguments unchanged; a context without a generic handler answers 0,
// as if nothing was done.
LRESULT RunGeneric(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                   const void* params) {
  RowHandler generic = GetContextGenericHandler(context);
  return generic ? generic(context, message, wParam, lParam, row, params) : 0;
}

// `room` counts the terminator and must be at least 1: with room 33 at most 32 characters are
// copied. A null source gives an empty text.
void CopyText(WCHAR* destination, int room, LPCWSTR source) {
  int n = 0;
  for (; source && source[n] && n < room - 1; ++n) destination[n] = source[n];
  destination[n] = 0;
}

// Copies one setting from one DEVMODE into another; a setting that cannot be
// read or written is left as it was.
void CopySetting(WORD id, const void* from, void* to, void* settings) {
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  // For a text, `value` receives the address of the characters and not the characters themselves,
  // so `from` must stay alive and unchanged until the write below is done.
  if (GetSettingValue(id, from, settings, &type, &size, &value) != 0) return;
  if (type == kSettingTypeText) {
    // A text is written by its own length; the read gives its field's room.
    const auto* text = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(value));
    // Stops one unit short of the field's end, so a field without a terminator is not read past. A
    // 64-byte field holding "A4" gives 2 characters and a size of 6 bytes; a full one gives 31
    // characters and 64 bytes.
    UINT chars = 0;
    while (text && (chars + 1) * sizeof(WCHAR) < size && text[chars]) ++chars;
    size = (chars + 1) * static_cast<UINT>(sizeof(WCHAR));
  }
  SetSettingValue(id, to, settings, type, size, &value);
}

// The settings that describe the sheet's own run (the fax temp file and
// where the settings are kept) stay with the sheet whatever favourite its
// settings come from.
void KeepSheetRunSettings(const void* from, void* to, void* settings) {
  for (WORD id : kSheetRunSettings) CopySetting(id, from, to, settings);
}

// Looks for the favourite by its number and not by its place, as the order of the list comes from
// the index. Without a favourite 1 the selection, the flag and the comment stay as they were.
void SelectNumberOne(HWND window, FavoritesState* favorites) {
  const int count = FavoriteEntryCount(favorites);
  for (int i = 0; i < count; ++i) {
    const FavoriteEntry* entry = FavoriteEntryAt(favorites, i);
    if (entry->number != 1) continue;
    favorites->selectedPosition = static_cast<DWORD>(i);
    favorites->modified = 0;
    CopyText(favorites->comment, kFavoriteCommentChars, entry->comment);
    SendDlgItemMessageW(window, kFavoriteSelectorControl, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    UpdateFavoriteTooltip(window, kFavoriteSelectorControl, favorites->comment);
    return;
  }
}

// B.3: whether the working settings still equal the selected favourite's.
// 1 compared (the flag set when they differ), 0 when the favourite cannot be
// read.
int CompareWithSelected(HandlerContext* context, FavoritesState* favorites) {
  // The stored position is a place in the entry list; one outside it yields no entry, and the
  // caller then shows no lines.
  const FavoriteEntry* entry = FavoriteEntryAt(favorites, static_cast<int>(favorites->selectedPosition));
  if (!entry) return 0;
  void* loaded = AllocDevModeBuffer(0);
  if (!loaded) return 0;
  int result = 0;
  // The favourite is loaded against the working pair into a scratch buffer, so the comparison
  // never touches the sheet's own settings. Name, comment and flag are not wanted here, hence the
  // nulls.
  if (LoadFavorite(ContextPrinter(context), context->devMode, context->settings, static_cast<int>(entry->number),
                   loaded, nullptr, 0, nullptr, 0, nullptr)) {
    // Settings that should not count as a difference are copied from the working DEVMODE into the
    // loaded one, which makes them equal before the comparison. This must come before
    // CompareDevModeSettings, or such a setting alone could mark the favourite as changed.
    CopySetting(setting_id::kDmFields, context->devMode, loaded, context->settings);
    // Neither the extension's format version nor the status of loading the
    // stored blob is a setting of the person's: a sheet nobody touched shows
    // the preset unchanged.
    for (WORD own : {setting_id::kExtensionFormatVersion, setting_id::kFaxPaper})
      CopySetting(own, context->devMode, loaded, context->settings);
    KeepSheetRunSettings(context->devMode, loaded, context->settings);
    // The flag is only set here and never cleared; clearing it is left to loading the list,
    // choosing a favourite and going back to number 1.
    if (!CompareDevModeSettings(context->devMode, loaded, context->settings)) favorites->modified = 1;
    result = 1;
  }
  FreeDevModeBuffer(loaded);
  return result;
}

// B: the lines shown anew.
void ShowFavorites(HandlerContext* context, UINT message, const ControlRow* row, FavoritesState* favorites) {
  HWND window = context->window;
  HWND box = GetDlgItem(window, row->controlId);
  if (!box) return;
  // The box is emptied before anything can fail, so each early return below leaves it with no
  // lines or only some of them.
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  const ControlRow* caller = GetContextRow(context);
  const bool fromDefaults = caller && caller->controlId == kDefaultsButtonControl;
  // A refresh whose context row is another control means a setting was changed elsewhere, so the
  // favourite counts as modified without a comparison. The defaults button is the exception: it
  // selects favourite 1 again and clears the flag. A refresh with the selector's own row as caller
  // does not set the flag here.
  if (message == kMsgRefresh && caller && caller != row) {
    if (fromDefaults) SelectNumberOne(window, favorites);
    else favorites->modified = 1;
  } else if (fromDefaults) {
    SelectNumberOne(window, favorites);
  }
  // Once the flag is set, the comparison and its load from the store are skipped. Otherwise the
  // comparison may still set the flag, or fail when the favourite cannot be read.
  if (!favorites->modified && !CompareWithSelected(context, favorites)) return;
  const int count = FavoriteEntryCount(favorites);
  for (int i = 0; i < count; ++i) {
    FavoriteEntry* entry = FavoriteEntryAt(favorites, i);
    const LRESULT line = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry->name));
    // CB_ERR and CB_ERRSPACE are both negative.
    if (line < 0) return;
    // The entry's address goes with the line, and DrawFavoriteItem draws the line only when this
    // address equals the entry at the same place in the list. The lines must therefore stand in
    // list order.
    SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(entry));
  }
  // Set after the lines are added, because CB_RESETCONTENT dropped the selection and a position
  // can only be selected once its line exists.
  SendMessageW(box, CB_SETCURSEL, favorites->selectedPosition, 0);
  if (const FavoriteEntry* selected = FavoriteEntryAt(favorites, static_cast<int>(favorites->selectedPosition)))
    CopyText(favorites->comment, kFavoriteCommentChars, selected->comment);
  UpdateFavoriteTooltip(window, row->controlId, favorites->comment);
  InvalidateRect(box, nullptr, TRUE);  // the "(Changed)" mark is drawn anew
}

// C.3: the message of a chosen favourite whose settings were changed to
// suit the model. 1 when the handler goes on, 0 when it ends here.
int ReportChosenConflicts(HandlerContext* context, FavoritesState* favorites, const FavoriteEntry* entry, LPCWSTR name,
                          LPCWSTR conflicts) {
  WCHAR word[kPrefixChars] = {};
  if (LoadStringW(GetPagesResourceModule(), kFavoriteWordString, word, kPrefixChars) <= 0) return 0;
  size_t length = 0;
  while (conflicts[length]) ++length;
  // The buffer grows with the conflict text, which has no fixed length: 200 characters of
  // conflicts give room for 1224, the rest being for the message, the word and the names.
  const int room = static_cast<int>(length) + kMessageRoom;
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, static_cast<size_t>(room) * sizeof(WCHAR)));
  if (!text) return 0;
  int result = 0;
  // A user's favourite can be overwritten, so the user has a choice: OK stores the adapted
  // settings under its number, Cancel leaves the stored favourite alone and marks the working
  // settings as modified. Both let the handler go on; another answer, such as a box that could not
  // be shown, ends it.
  if (entry->userFlag) {
    if (FormatResourceString(text, room, kUserFavoriteConflictsMessage, word, name, conflicts, name) > 0) {
      const int answer = ShowResourceMessageBox(context->window, kWarningCaptionString, nullptr,
                                                MB_OKCANCEL | MB_ICONINFORMATION, kGivenText, text);
      if (answer == IDOK) {
        SaveFavorite(ContextPrinter(context), static_cast<int>(entry->number), context->devMode, nullptr, nullptr,
                     nullptr);
        result = 1;
      } else if (answer == IDCANCEL) {
        favorites->modified = 1;
        result = 1;
      }
    }
  } else if (FormatResourceString(text, room, kPresetConflictsMessage, word, name, conflicts) > 0) {
    // This branch never writes to the store: the adapted settings stay in the sheet only, so the
    // favourite is marked as modified once the message is confirmed.
    if (ShowResourceMessageBox(context->window, kWarningCaptionString, nullptr, MB_ICONWARNING, kGivenText, text) ==
        IDOK) {
      favorites->modified = 1;
      result = 1;
    }
  }
  GlobalFree(text);
  return result;
}

// C: the chosen favourite's settings replace the working ones.
LRESULT ChooseFavorite(HandlerContext* context, const ControlRow* row, FavoritesState* favorites) {
  HWND box = GetDlgItem(context->window, row->controlId);
  // Cleared before the outcome is known: the new line starts as unmodified, and
  // ReportChosenConflicts may set the flag again further down.
  favorites->modified = 0;
  const LRESULT selection = box ? SendMessageW(box, CB_GETCURSEL, 0, 0) : CB_ERR;
  const FavoriteEntry* entry = selection >= 0 ? FavoriteEntryAt(favorites, static_cast<int>(selection)) : nullptr;
  if (!entry) return 0;
  favorites->selectedPosition = static_cast<DWORD>(selection);
  HANDLE printer = ContextPrinter(context);
  // Both buffers are released by their holders on every return path, including those after a
  // failed load or a conflict message.
  const DevModeBufferPtr heldLoaded(AllocDevModeBuffer(0));
  const DevModeBufferPtr heldKept(AllocDevModeBuffer(0));
  void* loaded = heldLoaded.get();
  void* kept = heldKept.get();
  WCHAR name[kFavoriteNameChars] = {};
  WCHAR comment[kFavoriteCommentChars] = {};
  DWORD flag = 0;
  const bool ok = loaded && kept &&
                  LoadFavorite(printer, context->devMode, context->settings, static_cast<int>(entry->number), loaded,
                               name, kFavoriteNameChars, comment, kFavoriteCommentChars, &flag);
  if (ok) {
    // The order matters: the working settings are set aside first, then replaced by the
    // favourite's, and last the sheet's run settings are put back from the copy. Without the copy
    // they would already be overwritten when they are needed.
    CopyDevModeBuffer(kept, context->devMode, 0);
    CopyDevModeBuffer(context->devMode, loaded, 0);
    KeepSheetRunSettings(kept, context->devMode, context->settings);
  }
  if (!ok) return 0;

  SheetWarnings* built = nullptr;
  // Runs on the working DEVMODE after the favourite has been copied into it, so the conflicts
  // found are those of the new settings with this model. `built` stays null when there is nothing
  // to report, and the message step is then skipped.
  BuildSheetWarnings(GetPagesResourceModule(), printer, context->model, context->devMode, context->settings, 1,
                     kSheetWarningPassSettings, TRUE, kGivenText, &built);
  if (const SheetWarningsPtr warnings{built}) {
    int status = 0;
    // The conflict text is used while `warnings` is still in scope; it must not be kept beyond
    // this block.
    const WCHAR* conflicts = GetSheetWarning(warnings.get(), 0, &status);
    if (!conflicts || !ReportChosenConflicts(context, favorites, entry, name, conflicts)) return 0;
  }
  // The shared comment changes only once the choice has gone through; until then the local copy
  // holds it.
  CopyText(favorites->comment, kFavoriteCommentChars, comment);
  UpdateFavoriteTooltip(context->window, row->controlId, favorites->comment);
  // The change is recorded with this row before the page is evaluated, and the context's changed
  // flag is set to 0 only afterwards.
  SetContextChange(context, 1, nullptr, row);
  ReevaluatePage(context, nullptr);
  SetContextChangedFlag(context, 0);
  return 1;
}

// The window may already have gone with the dialog that owns it, hence the IsWindow test. Clearing
// the handle makes a second call harmless and turns UpdateFavoriteTooltip into a no-op.
void DestroyFavoriteTooltip(FavoritesState* favorites) {
  if (favorites->tooltip && IsWindow(favorites->tooltip)) DestroyWindow(favorites->tooltip);
  favorites->tooltip = nullptr;
}

// The icon of option `option` of the favourites feature, drawn at the corner.
void DrawFavoriteIcon(HDC dc, DeviceModel* model, DWORD option, const RECT& area) {
  ModelValue* value = nullptr;
  ModelInterfaceStatus status{};
  if (!model || !GetModelFeatureOption(model, kFavoritesFeatureId, static_cast<WORD>(option), &value, &status) ||
      !value)
    return;
  // Takes over the value at once so that it is released on every path, and keeps it until the
  // drawing is done.
  const ModelValuePtr held(value);
  ValueBlob* picture = nullptr;
  HICON icon = nullptr;
  HPALETTE palette = nullptr;
  if (UnpackModelValue(value, nullptr, nullptr, nullptr, &picture) && picture && picture->data && picture->size &&
      CreateIconFromDib(GetPagesResourceModule(), picture->data, picture->size, &icon, &palette)) {
    DrawIcon(dc, area.left, area.top, icon);
  }
  // Both handles are released whether or not the icon was made, as each starts as null and is
  // tested on its own.
  if (icon) DestroyIcon(icon);
  if (palette) DeleteObject(palette);
}

}  // namespace

// Returns 1 with the list filled, or 0 when there is no usable index or memory runs out.
// Favourites that cannot be read are left out without making the load fail. Running it again
// replaces the entries, so addresses kept as combo item data from an earlier load no longer count.
int LoadSheetFavorites(FavoritesState* favorites, HANDLE printer, DeviceModel* model, void* devMode, void* settings) {
  if (!favorites) return 0;
  WORD index[kFavoriteIndexEntries] = {};
  WORD position = 0;
  const bool read = ReadFavoriteIndex(printer, index, &position) != 0;
  // An index that is not whole, or names no favourite that can be read,
  // would empty the selector for good: it is built again from the presets
  // and the user's favourites still readable.
  if (!read || CountReadableFavorites(printer, devMode, settings, index) == 0) {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t name = 0;
    if (GetSettingValue(setting_id::kDmDeviceName, devMode, settings, &type, &size, &name) != 0) return 0;
    const auto* deviceName = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(name));
    // Asked before the rebuild, so that it tells what was there beforehand. A first run, with no
    // index stored, installs the presets without a warning; an index that was there but unusable
    // is reported.
    const bool stored = read || FavoriteIndexStored(printer);
    if (!RebuildFavoriteIndex(printer, model, deviceName, devMode, settings, index, &position)) return 0;
    if (stored)
      WarnDamagedStoreOf(printer, "the favourites index (the user's value \"UserIndex\")",
                         "rebuilt from the presets and the favourites still readable");
  } else {
    // Not written, the index mended is still the one listed.
    MendFavoriteIndex(printer, devMode, settings, index, WORD(kLastUsedFavoriteNumber));
  }
  favorites->modified = 0;
  favorites->selectedPosition = position;
  FreeFavoriteEntries(favorites);
  if (!EnsureFavoriteList(favorites)) return 0;
  const DevModeBufferPtr heldScratch(AllocDevModeBuffer(0));
  void* scratch = heldScratch.get();
  if (!scratch) return 0;
  int result = 1;
  // The index ends at its first 0 or at its last slot: 1, 2, 5, 0 lists three favourites and
  // ignores whatever follows the 0.
  for (int slot = 0; slot < kFavoriteIndexEntries && index[slot]; ++slot) {
    const WORD number = index[slot];
    // The index is stored text of the user's; a number no favourite can
    // have names no values.
    if (number > kMaxFavorites) continue;
    WCHAR name[kFavoriteNameChars] = {};
    WCHAR comment[kFavoriteCommentChars] = {};
    DWORD flag = 0;
    // One scratch buffer serves all the favourites, because only the name, comment and flag are
    // kept; the settings are loaded again when a favourite is chosen.
    if (!LoadFavorite(printer, devMode, settings, number, scratch, name, kFavoriteNameChars, comment,
                      kFavoriteCommentChars, &flag))
      continue;
    FavoriteEntryPtr entry(CreateFavoriteEntry(name, comment, flag, number));
    // The holder still owns the entry when the append fails, so it is freed. Entries appended
    // before stay in the list, and the position is still checked below.
    if (!entry || !AppendFavoriteEntry(favorites, entry.get())) {
      result = 0;
      break;
    }
    static_cast<void>(entry.release());  // the list holds it now
  }
  // A stored position the list does not reach would leave the box empty at
  // every showing: the first line is selected instead.
  favorites->selectedPosition = ValidFavoritePosition(favorites);
  return result;
}

// The specs are passed by address, which holds for the whole run because they are constants at
// namespace scope.
const PushButtonParams kSaveFavoriteButton{kActionSubDialog, &kSaveFavoriteSpec};
const PushButtonParams kEditFavoritesButton{kActionSubDialog, &kEditFavoritesSpec};

// Counts up to the terminator; a null text gives 0. Shorter texts keep their length and longer
// ones are cut for drawing only, so the entry's name stays whole.
int FavoriteDrawnLength(LPCWSTR text) {
  int length = 0;
  while (text && text[length]) ++length;
  if (length < kDrawnChars) return length;
  return IsDBCSLeadByte(static_cast<BYTE>(text[kDrawnChars - 1] & 0xFF)) ? kDrawnChars - 1 : kDrawnChars;
}

void DrawFavoriteItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  // An item id of -1 is how Windows asks for an empty combo box to be drawn; there is no entry for
  // it.
  if (!item || !item->hDC || item->itemID == static_cast<UINT>(-1)) return;
  // Changes of the focus alone draw nothing.
  if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
  SheetState* state = GetWindowSheetState(dialog);
  FavoritesState* favorites = GetSheetFavoritesState(state);
  const FavoriteEntry* entry = FavoriteEntryAt(favorites, static_cast<int>(item->itemID));
  // Compares addresses without following the stored one, so a line left from an earlier list is
  // skipped and its freed entry is never read.
  if (!entry || reinterpret_cast<const FavoriteEntry*>(item->itemData) != entry) return;

  int background = COLOR_WINDOW, foreground = COLOR_WINDOWTEXT;
  if (item->itemState & ODS_SELECTED) {
    background = COLOR_HIGHLIGHT;
    foreground = COLOR_HIGHLIGHTTEXT;
  }
  // Comes after the selection colours on purpose: a line both selected and disabled keeps the
  // highlight background with grey text.
  if (item->itemState & ODS_DISABLED) foreground = COLOR_GRAYTEXT;
  // Large enough for the longest mark (63 characters), a full name and the terminator, so the
  // appending loop needs no check of its own.
  WCHAR text[kPrefixChars + kFavoriteNameRoom + 1] = {};
  int n = 0;
  // Only the closed box's own field carries the mark; the same favourite in the dropped list is
  // drawn without it.
  if ((item->itemState & ODS_COMBOBOXEDIT) && favorites->modified)
    n = LoadStringW(GetPagesResourceModule(), kModifiedPrefixString, text, kPrefixChars);
  if (n < 0) n = 0;
  for (int i = 0; i < kFavoriteNameRoom && entry->name[i]; ++i) text[n++] = entry->name[i];
  text[n] = 0;
  const int drawn = FavoriteDrawnLength(text);

  HDC dc = item->hDC;
  const COLORREF oldText = SetTextColor(dc, GetSysColor(foreground));
  const COLORREF oldBack = SetBkColor(dc, GetSysColor(background));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // Centres the text in the line and moves it one pixel down: a line from 0 to 16 with text 13
  // high gives 3 / 2 + 1 = 2.
  const int y = (item->rcItem.top + item->rcItem.bottom - metrics.tmHeight) / 2 + 1;
  // ETO_OPAQUE fills the whole item rectangle with the background colour, so the icon has to be
  // drawn after the text or it would be painted over.
  ExtTextOutW(dc, kTextX, y, ETO_OPAQUE | ETO_CLIPPED, &item->rcItem, text, static_cast<UINT>(drawn), nullptr);
  // A preset's number doubles as the option whose icon is shown, while all the user's favourites
  // share one icon.
  DrawFavoriteIcon(dc, GetSheetModel(state), entry->userFlag ? kUserFavoriteIconOption : entry->number, item->rcItem);
  // The device context belongs to the sender of WM_DRAWITEM, so the colours it came with are put
  // back.
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
}

HWND CreateFavoriteTooltip(HWND dialog, INT controlId, LPCWSTR text) {
  FavoritesState* favorites = GetWindowFavoritesState(dialog);
  HWND box = GetDlgItem(dialog, controlId);
  if (!favorites || !box) return nullptr;
  // The record holds one tooltip handle, so an earlier window is destroyed before its handle is
  // overwritten.
  DestroyFavoriteTooltip(favorites);
  HWND tip =
      CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, kTooltipAlwaysTip, 0, 0, 0, 0, dialog, nullptr, nullptr, nullptr);
  if (!tip) return nullptr;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // TTF_IDISHWND makes `uId` the combo box's window handle, so the tool covers that whole window.
  // TTF_SUBCLASS lets the tooltip watch the mouse messages itself, and the dialog need not relay
  // them.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = dialog;
  tool.uId = reinterpret_cast<UINT_PTR>(box);
  tool.lpszText = const_cast<LPWSTR>(text ? text : u"");
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, kTooltipWidth);
  favorites->tooltip = tip;
  return tip;
}

void UpdateFavoriteTooltip(HWND dialog, INT controlId, LPCWSTR text) {
  FavoritesState* favorites = GetWindowFavoritesState(dialog);
  HWND box = GetDlgItem(dialog, controlId);
  if (!favorites || !favorites->tooltip || !box) return;
  // The tool is found by `hwnd` and `uId` together, so both must be given as in
  // CreateFavoriteTooltip, or the text of no tool is changed.
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = dialog;
  tool.uId = reinterpret_cast<UINT_PTR>(box);
  tool.lpszText = const_cast<LPWSTR>(text ? text : u"");
  SendMessageW(favorites->tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// A 0 is returned for everything but a completed choice, including messages that were handled. The
// list must be loaded by WM_INITDIALOG before the activation and refresh messages can show it.
LRESULT HandleFavoriteSelector(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const ControlRow* row, const void*) {
  FavoritesState* favorites = ContextFavorites(context);
  if (!favorites || !row) return 0;
  switch (message) {
    case WM_INITDIALOG:
      // When the load fails no tooltip is made, and later tooltip updates do nothing.
      if (!LoadSheetFavorites(favorites, ContextPrinter(context), context->model, context->devMode, context->settings))
        return 0;
      CreateFavoriteTooltip(context->window, row->controlId, favorites->comment);
      return 0;
    case WM_DRAWITEM: DrawFavoriteItem(context->window, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return 0;
    case WM_COMMAND:
      // The other notifications of the box, such as opening its list or taking the focus, change
      // no settings.
      if (HIWORD(wParam) == CBN_SELCHANGE) return ChooseFavorite(context, row, favorites);
      return 0;
    case WM_DESTROY: DestroyFavoriteTooltip(favorites); return 0;
    default: break;
  }
  if (message == static_cast<UINT>(PSN_SETACTIVE) || message == kMsgRefresh) {
    // Without entries the box is left alone and not emptied.
    if (favorites->entries) ShowFavorites(context, message, row, favorites);
  }
  return 0;
}

// Copies the selected line's name and comment into the shared record before the generic handler
// acts on the click. With no line selected the click ends here and the generic handler is not
// called.
LRESULT AddFavoriteButtonHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const ControlRow* row, const void* params) {
  if (message != WM_COMMAND) return RunGeneric(context, message, wParam, lParam, row, params);
  FavoritesState* favorites = ContextFavorites(context);
  if (!favorites) return 0;
  const LRESULT selection = SendDlgItemMessageW(context->window, kFavoriteSelectorControl, CB_GETCURSEL, 0, 0);
  const FavoriteEntry* entry = selection >= 0 ? FavoriteEntryAt(favorites, static_cast<int>(selection)) : nullptr;
  if (!entry) return 0;
  CopyText(favorites->name, kFavoriteNameChars, entry->name);
  CopyText(favorites->comment, kFavoriteCommentChars, entry->comment);
  return RunGeneric(context, message, wParam, lParam, row, params);
}

// Owns the details buffer around the generic handler's call: it is allocated before and freed
// after, so the record holds one only while the call runs. When the allocation fails the click
// does nothing.
LRESULT OpenFavoritesEditor(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                            const void* params) {
  FavoritesState* favorites = ContextFavorites(context);
  if (message != WM_COMMAND || !favorites) return RunGeneric(context, message, wParam, lParam, row, params);
  // The management dialog shows the settings of its lines in this buffer.
  if (favorites->details) FreeDevModeBuffer(favorites->details);
  favorites->details = AllocDevModeBuffer(0);
  if (!favorites->details) return 0;
  const LRESULT selection = SendDlgItemMessageW(context->window, kFavoriteSelectorControl, CB_GETCURSEL, 0, 0);
  // With modified settings the position goes to the first line, otherwise to the line shown in the
  // box. Without a selection the stored position is kept.
  if (selection >= 0) favorites->selectedPosition = favorites->modified ? 0 : static_cast<DWORD>(selection);
  const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
  // The dialog may have ended the sheet's favourites record with it.
  if ((favorites = ContextFavorites(context)) && favorites->details) {
    FreeDevModeBuffer(favorites->details);
    favorites->details = nullptr;
  }
  return result;
}
