// The favourites management dialog (see edit_favorites_dialog.h). The lines
// of list 1707 own their FavoriteListItem copies from WM_INITDIALOG until OK,
// Cancel or the dialog's end; only OK writes them back to the store and to
// the sheet's entries.
#include "printer_interface/favourites/edit_favorites_dialog.h"

#include <cstring>

#include "platform/gdi/gdi_palette_icon.h"
#include "platform/gdi/screen_draw.h"
#include "platform/ui/win_common_controls.h"
#include "platform/ui/win_controls.h"
#include "platform/ui/win_dialog.h"
#include "platform/ui/win_paint.h"
#include "platform/win/machine/machine_db.h"
#include "platform/win/text/win_format.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/controls/control_kinds.h"
#include "printer_interface/favourites/favorite_details.h"
#include "printer_interface/checks/sheet_warnings.h"
#include "printer_interface/text/oem_text.h"
#include "printer_interface/text/resource_text.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_ids.h"
#include "settings/choices/setting_choice_list.h"
#include "settings/model/model_interface.h"
#include "settings/model/model_records.h"
#include "settings/services/code_pages.h"
#include "settings/store/favorites_store.h"

namespace {

// Counted by OemBytes in the OEM code page, not in characters. ShowTextLimits shows half of it as
// its last number, so for a name the user reads 32 and 16.
constexpr int kNameMaxBytes = 32;
constexpr int kCommentMaxBytes = 255;
constexpr int kWordChars = 64;
constexpr int kMessageChars = 1024;
// The part of a conflict text that goes into message 4720.
constexpr int kConflictChars = 640;
// Setting FaxFileName holds 129 characters with the terminator.
constexpr int kPathChars = 129;
// Restore passes this as the size of the setting: 2 * 129 = 258 bytes.
constexpr UINT kPathBytes = 2 * kPathChars;

// Single-byte and double-byte characters of a name, and the single bytes a
// comment adds (line feed and carriage return).
constexpr BYTE kNameSingle[] = {0x20, 0x7E, 0xA1, 0xDF, 0};
constexpr BYTE kCommentSingle[] = {0x0A, 0x0A, 0x0D, 0x0D, 0x20, 0x7E, 0xA1, 0xDF, 0};
constexpr BYTE kTextDouble[] = {0x81, 0x40, 0xFC, 0xFC, 0};
// Characters a file name cannot carry.
constexpr WCHAR kReservedFileChars[] = u"\\/:,;*?\"<>|";

// The spec carries ImportFavoriteFile as its callback, so the chosen file is read in the course of
// the button's action. HandleImportFavorite only looks at the outcome afterwards.
constexpr FileDialogSpec kImportSpec{kStringFavoriteFilterName,
                                     kStringFavoriteFilterPattern,
                                     1,
                                     128,
                                     128,
                                     128,
                                     static_cast<INT>(kFileLengthWarning),
                                     0,
                                     setting_id::kFaxFileName,
                                     kNoControl,
                                     0x9016,
                                     kStringImportTitle,
                                     kFileDefaultDialogFlags,
                                     kStringFavoriteExtension,
                                     &ImportFavoriteFile,
                                     0,
                                     0,
                                     setting_id::kFaxFileName,
                                     kFileTestPathLength,
                                     nullptr,
                                     nullptr};
// No callback here, unlike the import: HandleExportFavorite reads the chosen path back from
// FaxFileName and writes the file itself once the button's action has returned.
constexpr FileDialogSpec kExportSpec{
    kStringFavoriteFilterName, kStringFavoriteFilterPattern, 1, 128, 128, 128, static_cast<INT>(kFileLengthWarning), 0,
    setting_id::kFaxFileName, kNoControl, 0x9016, kStringExportTitle,
    // Export writes a file: a Save dialog that asks before overwriting.
    static_cast<INT>(kFileDefaultOfnFlags | OFN_OVERWRITEPROMPT), kStringFavoriteExtension, nullptr, 0, 0,
    setting_id::kFaxFileName, kFileTestPathLength, nullptr, nullptr};
// The four actions reach ButtonKindHandler as the params of their rows. A handler that wraps its
// button does its own work before or after that call.
constexpr ButtonAction kImportAction{kActionChooseFile, &kImportSpec};
constexpr ButtonAction kExportAction{kActionChooseFile, &kExportSpec};
constexpr ButtonAction kOkAction{kActionOk, nullptr};
constexpr ButtonAction kCancelAction{kActionCancel, nullptr};

// Fills the nine fields of a ControlRow from the four that differ here, so a field added to
// ControlRow has to be added in this macro too.
#define PK_ROW(control, kind, handler, params) \
  ControlRow { control, 0, nullptr, kind, handler, params, kNoControl, kNoControl, nullptr }
// Binds each control to its handler. Move and delete have no params because their handlers do the
// whole work and never call ButtonKindHandler. Import, export, OK and Cancel wrap it and need
// their action.
const ControlRow kEditFavoritesRows[] = {
    PK_ROW(kFavoriteListControl, kKindListBox, &HandleFavoriteList, nullptr),
    PK_ROW(kMoveFavoriteUpButton, kKindPushButton, &HandleMoveFavoriteUp, nullptr),
    PK_ROW(kMoveFavoriteDownButton, kKindPushButton, &HandleMoveFavoriteDown, nullptr),
    PK_ROW(kDeleteFavoriteButton, kKindPushButton, &HandleDeleteFavorite, nullptr),
    PK_ROW(kFavoriteNameBox, kKindEdit, &HandleFavoriteRename, nullptr),
    PK_ROW(kFavoriteCommentBox, kKindEdit, &HandleFavoriteCommentEdit, nullptr),
    PK_ROW(kImportFavoriteButton, kKindPushButton, &HandleImportFavorite, &kImportAction),
    PK_ROW(kExportFavoriteButton, kKindPushButton, &HandleExportFavorite, &kExportAction),
    PK_ROW(kEditFavoritesOkButton, kKindPushButton, &HandleEditFavoritesOk, &kOkAction),
    PK_ROW(kEditFavoritesCancelButton, kKindPushButton, &HandleEditFavoritesCancel, &kCancelAction),
};
#undef PK_ROW
// Stops the build when a row is added or lost without this number being changed as well.
static_assert(sizeof kEditFavoritesRows / sizeof kEditFavoritesRows[0] == 10);

// A null pointer counts as an empty text, which lets CopyText and CreateFavoriteListItem take null
// names and comments.
size_t Length(const WCHAR* text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

// Compares code unit by code unit, so "Draft" and "draft" are two different names. Neither pointer
// may be null.
bool SameText(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// The zeroed block is one character longer than the text, so the terminator is already there. Null
// gives an empty copy, and a null result means only that the allocation failed. The caller frees
// the copy with GlobalFree.
WCHAR* CopyText(const WCHAR* text) {
  const size_t n = Length(text);
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (n + 1) * sizeof(WCHAR)));
  if (copy && n) std::memcpy(copy, text, n * sizeof(WCHAR));
  return copy;
}

LRESULT SendList(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessageW(window, kFavoriteListControl, message, wParam, lParam);
}

// LB_ERR is negative and becomes 0, so loops over the lines simply do not run when the list box
// cannot answer.
INT LineCount(HWND window) {
  const LRESULT count = SendList(window, LB_GETCOUNT);
  return count > 0 ? static_cast<INT>(count) : 0;
}

// Folds LB_ERR, the answer when nothing is selected, into -1. GetFavoriteListItem takes -1 as "the
// current selection" and fails when there is none.
INT Selection(HWND window) {
  const LRESULT selection = SendList(window, LB_GETCURSEL);
  return selection >= 0 ? static_cast<INT>(selection) : -1;
}

// The converted text is thrown away, as only its length matters. A failed conversion gives -1,
// which is never above a limit, so UndoPastLimit leaves the box alone in that case.
int OemBytes(const WCHAR* text) {
  LPSTR oem = nullptr;
  int length = 0;
  if (!WideToOemAlloc(text, &oem, &length)) return -1;
  GlobalFree(oem);
  return length;
}

// Clicking Cancel takes the focus from a text box first. The box handlers ask this so that the
// user can leave with an unacceptable text without meeting a refusal.
bool IsCancelFocused(HWND window) {
  HWND cancel = GetDlgItem(window, kEditFavoritesCancelButton);
  return cancel && GetFocus() == cancel;
}

// The PSN_ codes are negative numbers, hence the cast before the comparison with an unsigned
// message.
bool IsKillActiveOfCancel(const HandlerContext* context, UINT message) {
  return message == static_cast<UINT>(PSN_KILLACTIVE) && GetContextValue(context) == kActionCancel;
}

// Returns 0 for anything but WM_COMMAND. Neither EN_CHANGE nor EN_KILLFOCUS is 0, so other
// messages cannot pass for a notification of the box.
UINT Notification(UINT message, WPARAM wParam) { return message == WM_COMMAND ? HIWORD(wParam) : 0; }

// A refused box takes the focus back once the focus change under way has
// ended (a focus set inside its focus loss is overridden by the move): a
// message to the box's row, posted through the dialog.
void ReturnFocus(HWND window, INT boxId) {
  SetFocus(GetDlgItem(window, boxId));
  // HandleLineTextBox answers this message by setting the focus once more, after the pending focus
  // change is over.
  PostMessageW(window, kMsgRowPrivate1, static_cast<WPARAM>(boxId), 0);
}

// The label string, the reason when one is given, then the limits: the
// limits text has numbers only, as the edit boxes of the pages format it.
void ShowTextLimits(HWND window, INT labelId, INT minimum, INT limit, const WCHAR* reason = nullptr) {
  WCHAR label[kWordChars] = {};
  WCHAR limits[kMessageChars] = {};
  // Large enough for the longest parts together: 63 characters of label, 1023 of reason, 1023 of
  // limits and two line feeds make 2111 of the 3072.
  WCHAR text[3 * kMessageChars] = {};
  LoadStringW(GetPagesResourceModule(), static_cast<UINT>(labelId), label, kWordChars);
  // The numbers go in as minimum, limit, limit and half the limit: 1, 32, 32, 16 for a name and 0,
  // 255, 255, 127 for a comment.
  if (!FormatResourceString(limits, kMessageChars, kMsgTextLimits, minimum, limit, limit, limit / 2)) return;
  const WCHAR* why = reason ? reason : u"";
  // A line feed goes in only after a part that has text, so a missing label or reason leaves no
  // empty line in the message.
  if (wnsprintfW(text, 3 * kMessageChars, u"%s%s%s%s%s", label, label[0] ? u"\n" : u"", why, why[0] ? u"\n" : u"",
                 limits) < 0)
    return;
  ShowResourceMessageBox(window, kWarningCaptionString, nullptr, MB_ICONWARNING, kGivenText, text);
}

// Undoes the last edit of a box whose text ran past its bytes.
void UndoPastLimit(HWND box, int maximumBytes) {
  if (!box) return;
  const int chars = GetWindowTextLengthW(box);
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, (size_t(chars) + 1) * sizeof(WCHAR)));
  if (!text) return;
  GetWindowTextW(box, text, chars + 1);
  // The edit control's own limit counts characters and cannot catch this: 20 double-byte
  // characters are within a limit of 32 characters but take 40 bytes. The last edit is undone only
  // if the control still holds one.
  if (OemBytes(text) > maximumBytes && SendMessageW(box, EM_CANUNDO, 0, 0)) SendMessageW(box, EM_UNDO, 0, 0);
  GlobalFree(text);
  // Every change is its own undo step, so an undo takes back only the last.
  SendMessageW(box, EM_EMPTYUNDOBUFFER, 0, 0);
}

// Two separate tests: the characters against the tables, with a blank text refused, then the
// length in bytes. Seventeen double-byte characters take at least 34 bytes and fail the second
// test although each may pass the first.
bool IsValidName(const WCHAR* text) {
  return ValidateText(text, kNameSingle, kTextDouble, nullptr, nullptr, kTextRefusesBlank, 0) &&
         OemBytes(text) <= kNameMaxBytes;
}

// Why a name breaks the rules, as the string that says it: blank, too long
// or a character outside the allowed ones; 0 for a name within them.
UINT NameRuleRefusal(const WCHAR* text) {
  // Starts as true, so a null or empty text counts as blank. 0x3000 is the ideographic space, and
  // the loop ends at the first character that is not a space or tab.
  bool blank = true;
  for (const WCHAR* p = text; p && *p && blank; ++p) blank = *p == u' ' || *p == u'\t' || *p == 0x3000;
  if (blank) return kNameBlankString;
  if (OemBytes(text) > kNameMaxBytes) return kNameTooLongString;
  // Blank and too long are ruled out by now, so what IsValidName still refuses is put down to the
  // characters. The order of the tests therefore decides which reason the user reads.
  return IsValidName(text) ? 0 : kNameCharacterString;
}

// Unlike a name, a comment may be empty and may hold line breaks. The limit is odd, so 127
// double-byte characters (254 bytes) are the most that can fit, and 128 of them are refused.
bool IsValidComment(const WCHAR* text) {
  return ValidateText(text, kCommentSingle, kTextDouble, nullptr, nullptr, kTextEmptyValid, 0) &&
         OemBytes(text) <= kCommentMaxBytes;
}

// The first line that carries the name, other than `except`; -1 when none.
INT FindLineByName(HWND window, const WCHAR* name, INT except) {
  // `except` is a line index, the line whose own name is being checked, so that it does not count
  // as its own double. A line that cannot be read is passed over.
  const INT count = LineCount(window);
  for (INT i = 0; i < count; ++i) {
    WCHAR text[kFavoriteNameRoom] = {};
    if (i != except && GetFavoriteListItem(window, text, nullptr, i) && SameText(text, name)) return i;
  }
  return -1;
}

// The first user line whose name breaks the rules (an imported file's name
// is outside input) or repeats an earlier line's; -1 when none.
INT FindBadLine(HWND window) {
  const INT count = LineCount(window);
  for (INT i = 0; i < count; ++i) {
    WCHAR text[kFavoriteNameRoom] = {};
    FavoriteListItem* item = nullptr;
    if (!GetFavoriteListItem(window, text, &item, i)) continue;
    // Names of presets, whose userFlag is 0, are not held to the character and length rules, since
    // the user could not correct them here. The test for repeats below covers them as well.
    if (item->userFlag != 0 && !IsValidName(text)) return i;
    const INT other = FindLineByName(window, text, i);
    if (other >= 0 && other < i) return i;
  }
  return -1;
}

// LB_SETCURSEL sends no LBN_SELCHANGE to the dialog, so the boxes, buttons and details have to be
// refreshed by hand. An index of -1 clears the selection and empties them.
void SelectLine(HandlerContext* context, INT index) {
  SendList(context->window, LB_SETCURSEL, static_cast<WPARAM>(index));
  ShowFavoriteLine(context);
}

// A text setting kept across a file action: setting FaxFileName also names the fax
// data file of a fax job, so the action gives back what it found.
struct KeptText {
  // One character more than Take ever copies, and zeroed, so the text stays terminated even when
  // all 129 characters of the setting are in use.
  WCHAR text[kPathChars + 1] = {};
  bool taken = false;
  void Take(const HandlerContext* context, WORD id) {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t value = 0;
    if (GetSettingValue(id, context->devMode, context->settings, &type, &size, &value) != kSettingOk ||
        type != kSettingTypeText || value == 0)
      return;
    // For a text setting the value is the address of the characters. They are copied through bytes
    // because the text may lie at an odd address inside the settings.
    const auto* stored = reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(value));
    for (int i = 0; i < kPathChars; ++i) {
      WCHAR c;
      std::memcpy(&c, stored + i * sizeof(WCHAR), sizeof c);
      if (c == 0) break;
      text[i] = c;
    }
    // Set for an empty text as well: it says that the setting was read, not that it holds
    // something.
    taken = true;
  }
  // Writes back whatever `text` holds, which is an empty text when Take read nothing.
  // SetSettingValue gets the address of the pointer to the text, not the text itself.
  bool Restore(HandlerContext* context, WORD id, UINT bytes) const {
    const WCHAR* value = text;
    return SetSettingValue(id, context->devMode, context->settings, kSettingTypeText, bytes, &value) == kSettingOk;
  }
};

// The icon of option n of the model's favourites feature, or null.
HICON FavoriteIcon(DeviceModel* model, WORD option, HPALETTE* palette) {
  ModelValue* value = nullptr;
  ModelInterfaceStatus status = kModelOk;
  // Each failure on the way leaves the result null, and the caller then draws the line without a
  // picture.
  if (!model || !GetModelFeatureOption(model, kFavoritesFeatureId, option, &value, &status) || !value) return nullptr;
  BYTE* data = nullptr;
  WCHAR* name = nullptr;
  WORD type = 0;
  ValueBlob* picture = nullptr;
  HICON icon = nullptr;
  // Frees the model value on return, so the picture has to be turned into an icon before that. The
  // icon and the palette pass to the caller, who destroys both.
  const ModelValuePtr held(value);
  if (UnpackModelValue(value, &data, &name, &type, &picture) && picture && picture->data && picture->size)
    CreateIconFromDib(GetPagesResourceModule(), picture->data, picture->size, &icon, palette);
  return icon;
}

// The DEVMODE of a line: its imported copy, else the stored favourite read
// against the working settings, into `out` (4700 bytes).
bool LineDevMode(HWND window, const FavoriteListItem* item, void* out) {
  if (item->devMode) {
    std::memcpy(out, item->devMode, kWorkingDevModeSize);
    return true;
  }
  // Without a DEVMODE of its own the line must name a stored favourite. An item with number 0 has
  // nothing to load and gives false.
  SheetContext* sheet = GetWindowSheet(window);
  if (!sheet || !sheet->state || item->number <= 0) return false;
  // Only the DEVMODE is wanted, so the name, comment and flag outputs are left out.
  return LoadFavorite(sheet->state->printer, sheet->working.devMode, sheet->working.settings, item->number, out,
                      nullptr, 0, nullptr, 0, nullptr) == 1;
}

// What the line's name and comment boxes share: the character limit set as
// the page shows, the focus put back after a refusal (posted to the row),
// Cancel keeping the focus when the page is left by it, and the byte limit
// while typing. True when the message ends here; otherwise *code is the box's
// notification, if any.
bool HandleLineTextBox(HandlerContext* context, UINT message, WPARAM wParam, HWND box, int limitChars, int maximumBytes,
                       UINT* code) {
  // Sets the control's limit in characters. The limit in bytes is kept separately, at each
  // EN_CHANGE below, because the control cannot count bytes.
  if (message == static_cast<UINT>(PSN_SETACTIVE)) {
    SendMessageW(box, EM_LIMITTEXT, static_cast<WPARAM>(limitChars), 0);
    return true;
  }
  if (message == kMsgRowPrivate1) {
    SetFocus(box);
    return true;
  }
  // Without this, leaving the page through Cancel could move the focus away from the button and
  // set off the box's focus-loss check.
  if (IsKillActiveOfCancel(context, message)) {
    SetFocus(GetDlgItem(context->window, kEditFavoritesCancelButton));
    return true;
  }
  *code = Notification(message, wParam);
  if (*code == EN_CHANGE) {
    // The edit is dealt with here, so the caller sees EN_CHANGE as finished and checks the whole
    // text only when the focus leaves the box.
    UndoPastLimit(box, maximumBytes);
    return true;
  }
  return false;
}

}  // namespace

// ---- The list's lines --------------------------------------------------------------------------

FavoriteListItem* CreateFavoriteListItem(const void* devMode, LPCWSTR name, LPCWSTR comment, INT userFlag, INT number) {
  // Makes an item that owns its copies of the DEVMODE and the comment. A null `devMode` marks a
  // favourite whose values are in the store under `number`. The smart pointer frees a half-made
  // item on every early return, and release() at the end hands it to the caller.
  FavoriteListItemPtr item(pk::GlobalNew<FavoriteListItem>().release());
  if (!item) return nullptr;
  if (devMode) {
    item->devMode = GlobalAlloc(GPTR, kWorkingDevModeSize);
    if (!item->devMode) return nullptr;
    std::memcpy(item->devMode, devMode, kWorkingDevModeSize);
  }
  size_t n = Length(name);
  // A longer name is cut so that the last place of the array stays free for the terminator.
  if (n > kFavoriteNameChars - 1) n = kFavoriteNameChars - 1;
  if (n) std::memcpy(item->name, name, n * sizeof(WCHAR));
  // Null becomes an empty text, so a finished item has a comment block and null here means lack of
  // memory.
  item->comment = CopyText(comment);
  if (!item->comment) return nullptr;
  item->userFlag = userFlag;
  item->number = number;
  return item.release();
}

// Reads the text, the item or both from a line, with -1 for the selected one. The buffer must hold
// kFavoriteNameRoom characters. The item still belongs to the line, and the caller must not free
// it while the line points to it.
int GetFavoriteListItem(HWND window, LPWSTR text, FavoriteListItem** item, INT index) {
  if (index == -1) index = Selection(window);
  if (index < 0) return 0;
  if (text) {
    const LRESULT length = SendList(window, LB_GETTEXTLEN, static_cast<WPARAM>(index));
    // LB_GETTEXT takes no buffer size, so the length is checked first. It excludes the terminator,
    // hence a length equal to the room is already too long.
    if (length < 0 || length >= kFavoriteNameRoom) return 0;
    text[0] = 0;
    if (SendList(window, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)) < 0) return 0;
  }
  const LRESULT data = SendList(window, LB_GETITEMDATA, static_cast<WPARAM>(index));
  // A line with no item counts as a failure, even when its text was copied. FreeFavoriteListItems
  // relies on this to pass over lines it has already emptied.
  if (data == LB_ERR || data == 0) return 0;
  if (item) *item = reinterpret_cast<FavoriteListItem*>(data);
  return 1;
}

// Inserts at `index`, or at the end for -1, and returns the real position. LB_INSERTSTRING does
// not sort, so the order the user chose is kept. On success the line owns the item; on -1 it still
// belongs to the caller.
INT PutFavoriteListItem(HWND window, LPCWSTR text, FavoriteListItem* item, INT index) {
  const LRESULT at = SendList(window, LB_INSERTSTRING, static_cast<WPARAM>(index),
                              reinterpret_cast<LPARAM>(text   ? text
                                                       : item ? item->name
                                                              : u""));
  if (at < 0) return -1;
  if (item && SendList(window, LB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(item)) == LB_ERR) {
    // A line without its item must not stay behind: the caller is about to free or reuse the item,
    // and the handlers could do nothing with the line.
    SendList(window, LB_DELETESTRING, static_cast<WPARAM>(at));
    return -1;
  }
  return static_cast<INT>(at);
}

// Frees the two blocks before the item that points to them. The line must already be gone or
// emptied, because its item data would otherwise point to freed memory.
void FreeFavoriteListItem(FavoriteListItem* item) {
  if (!item) return;
  if (item->devMode) GlobalFree(item->devMode);
  if (item->comment) GlobalFree(item->comment);
  GlobalFree(item);
}

void FreeFavoriteListItems(HWND window) {
  const INT count = LineCount(window);
  for (INT i = 0; i < count; ++i) {
    FavoriteListItem* item = nullptr;
    if (!GetFavoriteListItem(window, nullptr, &item, i)) continue;
    // The pointer is cleared before the item goes. OK and Cancel free the lines and WM_DESTROY
    // does so again; the second pass then finds 0 and frees nothing twice.
    SendList(window, LB_SETITEMDATA, static_cast<WPARAM>(i), 0);
    FreeFavoriteListItem(item);
  }
}

int FillFavoriteList(HandlerContext* context) {
  HWND window = context->window;
  // Must come before LB_RESETCONTENT, which drops the lines together with the only pointers to
  // their items.
  FreeFavoriteListItems(window);
  SendList(window, LB_RESETCONTENT);
  FavoritesState* favorites = GetWindowFavoritesState(window);
  const int count = FavoriteEntryCount(favorites);
  for (int i = 0; i < count; ++i) {
    const FavoriteEntry* entry = FavoriteEntryAt(favorites, i);
    // No DEVMODE is copied for a stored favourite. Its number is enough to load the values when
    // the details are shown or the favourite is exported.
    FavoriteListItemPtr item(entry ? CreateFavoriteListItem(nullptr, entry->name, entry->comment,
                                                            static_cast<INT>(entry->userFlag),
                                                            static_cast<INT>(entry->number))
                                   : nullptr);
    // A missing entry leaves `item` null, so `entry` is not touched in that case. When the line
    // cannot be made, the smart pointer still owns the item and frees it.
    if (!item || PutFavoriteListItem(window, entry->name, item.get(), -1) < 0) return 0;
    static_cast<void>(item.release());  // the list box holds it now
  }
  // A position outside the list selects the first line.
  if (count > 0) SendList(window, LB_SETCURSEL, ValidFavoritePosition(favorites));
  return 1;
}

void ShowFavoriteLine(HandlerContext* context) {
  HWND window = context->window;
  const INT count = LineCount(window);
  const INT selection = Selection(window);
  FavoriteListItem* item = nullptr;
  // An empty list, no selection and an unreadable line are treated alike: -1 makes
  // UpdateFavoriteButtons empty the boxes and the tree and switch the line's controls off.
  if (count == 0 || selection < 0 || !GetFavoriteListItem(window, nullptr, &item, selection)) {
    UpdateFavoriteButtons(window, 0, count, -1);
    return;
  }
  SetDlgItemTextW(window, kFavoriteNameBox, item->name);
  SetDlgItemTextW(window, kFavoriteCommentBox, item->comment ? item->comment : u"");
  UpdateFavoriteButtons(window, item->userFlag, count, selection);
  // An imported line shows its own DEVMODE. For a stored one that pointer is null, and the number
  // says which favourite to show.
  ShowFavoriteDetails(context, window, GetContextModel(context), item->devMode, item->number, kFavoriteTreeControl);
}

void UpdateFavoriteButtons(HWND window, INT userFlag, INT count, INT selection) {
  HWND name = GetDlgItem(window, kFavoriteNameBox);
  HWND comment = GetDlgItem(window, kFavoriteCommentBox);
  HWND up = GetDlgItem(window, kMoveFavoriteUpButton);
  HWND down = GetDlgItem(window, kMoveFavoriteDownButton);
  HWND remove = GetDlgItem(window, kDeleteFavoriteButton);
  HWND import = GetDlgItem(window, kImportFavoriteButton);
  HWND exportButton = GetDlgItem(window, kExportFavoriteButton);
  // Either every control is there or nothing is changed, so the dialog is never left half updated.
  if (!name || !comment || !up || !down || !remove || !import || !exportButton) return;
  // Import does not depend on the selection, so it is set before the branch for an empty selection
  // and works in an empty list too.
  EnableWindow(import, count < kMaxFavorites);
  if (selection < 0) {
    SetWindowTextW(name, u"");
    SetWindowTextW(comment, u"");
    for (HWND control : {name, comment, up, down, remove, exportButton}) EnableWindow(control, FALSE);
    SendDlgItemMessageW(window, kFavoriteTreeControl, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    return;
  }
  const BOOL user = userFlag != 0;
  // A preset, with userFlag 0, can be neither renamed, commented, deleted nor exported. It can
  // still be moved, as the two arrows below go by position alone.
  for (HWND control : {name, comment, remove, exportButton}) EnableWindow(control, user);
  EnableWindow(up, selection != 0);
  EnableWindow(down, selection != count - 1);
}

int DrawFavoriteListItem(HWND window, const DRAWITEMSTRUCT* item) {
  // An item of -1 is how an owner-drawn list box asks for its focus mark while it is empty. There
  // is no line to read then.
  if (!item || !item->hDC || item->itemID == static_cast<UINT>(-1)) return 0;
  // A change of focus alone is not drawn; only a full redraw and a change of selection are.
  if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return 0;
  WCHAR text[kFavoriteNameRoom] = {};
  FavoriteListItem* data = nullptr;
  if (!GetFavoriteListItem(window, text, &data, static_cast<INT>(item->itemID))) return 0;
  int background = COLOR_WINDOW, foreground = COLOR_WINDOWTEXT;
  if (item->itemState & ODS_SELECTED) {
    background = COLOR_HIGHLIGHT;
    foreground = COLOR_HIGHLIGHTTEXT;
  }
  // Comes after the selection colours, so a disabled line has grey text even while it is selected.
  if (item->itemState & ODS_DISABLED) foreground = COLOR_GRAYTEXT;
  HDC dc = item->hDC;
  const RECT area = item->rcItem;
  const COLORREF oldText = SetTextColor(dc, GetSysColor(foreground));
  const COLORREF oldBack = SetBkColor(dc, GetSysColor(background));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // ETO_OPAQUE fills the whole row with the background colour, so no separate erase is needed, and
  // the icon has to be drawn afterwards. The text starts 20 pixels in, clear of the icon. In a row
  // from 0 to 20 with 16-pixel text it begins at (20 - 16) / 2 + 1 = 3.
  ExtTextOutW(dc, area.left + 20, (area.top + area.bottom - metrics.tmHeight) / 2 + 1, ETO_OPAQUE | ETO_CLIPPED, &area,
              text, static_cast<UINT>(Length(text)), nullptr);
  SheetState* state = GetWindowSheetState(window);
  HPALETTE palette = nullptr;
  // The user's favourites share one picture, while a preset's number is at the same time the
  // option that holds its own.
  const WORD option = static_cast<WORD>(data->userFlag ? kUserFavoriteIconOption : data->number);
  if (HICON icon = FavoriteIcon(state ? state->model : nullptr, option, &palette)) {
    DrawIcon(dc, area.left, area.top, icon);
    DestroyIcon(icon);
  }
  // Stands outside the icon's branch because a palette may have been made although no icon came of
  // it. It goes only after the drawing is done.
  if (palette) DeleteObject(palette);
  // The device context belongs to the list box and goes on being used, so its colours are put back
  // as they were found.
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBack);
  return 1;
}

// Moves the selected line by `step`, -1 for up and 1 for down, by taking it out and inserting it
// again with the same item. Only the list changes here; OK writes the new order to the store.
int MoveFavoriteEntry(HandlerContext* context, INT step) {
  HWND window = context->window;
  const INT selection = Selection(window);
  const INT count = LineCount(window);
  if (selection < 0) return 0;
  const INT target = selection + step;
  if (target < 0 || target >= count) return 0;
  WCHAR text[kFavoriteNameRoom] = {};
  FavoriteListItem* item = nullptr;
  if (!GetFavoriteListItem(window, text, &item, selection)) return 0;
  // Removes the line but not its item, which `item` alone holds until the next insertion succeeds.
  SendList(window, LB_DELETESTRING, static_cast<WPARAM>(selection));
  if (PutFavoriteListItem(window, text, item, target) < 0) {
    // The line goes back where it was; the item is not lost either way.
    if (PutFavoriteListItem(window, text, item, selection) < 0) FreeFavoriteListItem(item);
    return 0;
  }
  SendList(window, LB_SETCURSEL, static_cast<WPARAM>(target));
  // One line went and one came, so the count taken at the start still holds. The boxes and details
  // show the same favourite and need no refresh.
  UpdateFavoriteButtons(window, item->userFlag, count, target);
  return 1;
}

// Writes the lines to the store in list order, within one transaction. It finds numbers added from
// elsewhere, gives new items their numbers, saves each item, deletes what the user removed, then
// writes the index. `known` holds the numbers from the dialog's opening; null leaves out both the
// merge and the deletion.
int StoreFavoriteList(HANDLE printer, FavoriteListItem* const* items, INT count, const WORD* known, INT knownCount) {
  if (!items || count < 0 || count > kMaxFavorites) return 0;
  PkMachineDbTransaction tx(true);
  // Numbers another sheet added since the dialog opened: in the stored index
  // now, neither known then nor among the items.
  WORD added[kFavoriteIndexEntries] = {};
  int addedCount = 0;
  WORD stored[kFavoriteIndexEntries] = {};
  if (known != nullptr && ReadFavoriteIndex(printer, stored, nullptr)) {
    auto among = [](const WORD* numbers, int n, WORD number) {
      for (int k = 0; k < n; ++k)
        if (numbers[k] == number) return true;
      return false;
    };
    for (int k = 0; k < kFavoriteIndexEntries && stored[k] != 0; ++k) {
      // With known 1, 2, 3 and a stored index of 1, 2, 3, 7, only 7 counts as added. A number
      // stored twice is taken once, because `added` is searched too.
      bool listed = among(known, knownCount, stored[k]) || among(added, addedCount, stored[k]);
      for (INT i = 0; i < count && !listed; ++i) listed = items[i]->number == stored[k];
      if (!listed) added[addedCount++] = stored[k];
    }
  }
  WORD used[kMaxFavorites + kFavoriteIndexEntries] = {};
  int usedCount = 0;
  // Numbers from elsewhere count as taken, so an imported favourite cannot overwrite one that
  // another sheet has just stored.
  for (int k = 0; k < addedCount; ++k) used[usedCount++] = added[k];
  for (INT i = 0; i < count; ++i)
    if (items[i]->number > 0) used[usedCount++] = static_cast<WORD>(items[i]->number);
  for (INT i = 0; i < count; ++i) {
    // The existing numbers were gathered in a pass of their own before this one. Otherwise a new
    // item near the top could be given the number of an item further down.
    if (items[i]->number > 0) continue;
    const DWORD number = LowestFreeFavoriteNumber(used, usedCount);
    // Stops when no number is free, and before `used` would take more than the items and the added
    // numbers can account for.
    if (number == 0 || usedCount >= kMaxFavorites + addedCount) return 0;
    // Written into the item itself, so the saving below, the test for deleted favourites and
    // RebuildFavoriteEntries all see the new number.
    items[i]->number = static_cast<INT>(number);
    used[usedCount++] = static_cast<WORD>(number);
  }
  WORD index[kFavoriteIndexEntries] = {};
  for (INT i = 0; i < count; ++i) {
    const FavoriteListItem* item = items[i];
    const DWORD flag = static_cast<DWORD>(item->userFlag);
    // An imported line passes its DEVMODE. A stored line passes null there along with its current
    // name, comment and flag.
    if (!SaveFavorite(printer, item->number, item->devMode, item->name, item->comment ? item->comment : u"", &flag))
      return 0;
    index[i] = static_cast<WORD>(item->number);
  }
  // The terminating 0 keeps its place; what does not fit stays stored, out
  // of the index, and is put back by the index repair.
  for (int k = 0; k < addedCount && count + k + 1 < kFavoriteIndexEntries; ++k) index[count + k] = added[k];
  // A favourite the user deleted goes with its values: one found outside the
  // index later was lost, and is put back.
  for (INT k = 0; known != nullptr && k < knownCount; ++k) {
    bool kept = false;
    for (INT i = 0; i < count && !kept; ++i) kept = items[i]->number == known[k];
    if (!kept && !DeleteFavorite(printer, known[k])) return 0;
  }
  // The index is written last, and the commit is reached only when it and everything before it
  // succeeded.
  return WriteFavoriteIndex(printer, index, nullptr) && tx.commit();
}

int RebuildFavoriteEntries(FavoritesState* favorites, FavoriteListItem* const* items, INT count) {
  if (!favorites || (!items && count > 0)) return 0;
  // The new list is made whole before the old one goes; until it takes the
  // old list's place, it goes on a failure.
  FavoriteListPtr freshList(CreateKeyedList());
  if (!freshList) return 0;
  // A temporary record around the new list, because AppendFavoriteEntry works on a record. It does
  // not own the list; `freshList` does.
  FavoritesState fresh{};
  fresh.entries = freshList.get();
  for (INT i = 0; i < count; ++i) {
    const FavoriteListItem* item = items[i];
    FavoriteEntryPtr entry(CreateFavoriteEntry(item->name, item->comment, static_cast<DWORD>(item->userFlag),
                                               static_cast<DWORD>(item->number)));
    // On a failure the entry frees itself and `freshList` frees those already appended. The
    // sheet's old entries have not been touched at that point.
    if (!entry || !AppendFavoriteEntry(&fresh, entry.get())) return 0;
    static_cast<void>(entry.release());  // the new list holds it now
  }
  // The record takes the new list; the old one goes with its holder.
  const FavoriteListPtr old(favorites->entries);
  // `old` frees the previous list when the function returns, so pointers to entries taken earlier
  // must not be used after this call.
  favorites->entries = freshList.release();
  return 1;
}

// Exports the selected line to `path`. The file is opened for writing only after the DEVMODE has
// been found and the whole image built, so a failure in those steps leaves the disk alone.
int ExportFavoriteFile(HWND window, LPCWSTR path) {
  WCHAR name[kFavoriteNameRoom] = {};
  FavoriteListItem* item = nullptr;
  if (!path || !GetFavoriteListItem(window, name, &item, -1)) return 0;
  const auto image = pk::GlobalNew<FavoriteFile>();
  const auto devMode = pk::GlobalNew<BYTE>(kWorkingDevModeSize);
  if (image && devMode && LineDevMode(window, item, devMode.get()) &&
      BuildFavoriteFileImage(image.get(), devMode.get(), name, item->comment))
    return WriteFavoriteFile(path, image.get());
  return 0;
}

int ImportFavoriteFile(HandlerContext* context, LPCWSTR path, INT, INT) {
  // The checks below need the sheet's printer, so an import without a sheet and its state ends
  // here.
  if (!context || !path || !context->sheet || !context->sheet->state) return 0;
  HWND window = context->window;
  HMODULE module = GetPagesResourceModule();
  const auto image = pk::GlobalNew<FavoriteFile>();
  if (!image) return 0;
  // Shows the refusal with the file's path and returns 0, which lets each failed check leave by
  // `return refuse()`.
  auto refuse = [&]() {
    WCHAR text[kMessageChars] = {};
    if (FormatResourceString(text, kMessageChars, kMsgFavoriteFileRefused, path))
      ShowResourceMessageBox(window, kWarningCaptionString, nullptr, MB_ICONWARNING, kGivenText, text);
    return 0;
  };
  // The contents come from outside, so the image is checked against the current settings before
  // its texts or its DEVMODE are used.
  if (!ReadFavoriteFile(path, image.get()) || !CheckFavoriteFileImage(image.get(), context->devMode, context->settings))
    return refuse();

  WCHAR name[kFavoriteFileNameUnits] = {};
  const auto comment = pk::GlobalNew<WCHAR>(kFavoriteFileCommentUnits * sizeof(WCHAR));
  if (!comment) return 0;
  ReadFavoriteFileTexts(image.get(), name, comment.get());

  // The opening checks change what conflicts; the dialog's own printer
  // settings are not theirs to change, so they work on a copy.
  pk::GlobalPtr<void> settings;
  if (context->settings) {
    settings.reset(GlobalAlloc(GPTR, kPrinterSettingsBlockSize));
    if (settings) std::memcpy(settings.get(), context->settings, kPrinterSettingsBlockSize);
  }
  SheetWarnings* built = nullptr;
  // If settings exist but could not be copied, the import is refused rather than run on the
  // originals. Having no settings at all is allowed, and null is passed on.
  bool accepted = (settings || !context->settings) &&
                  BuildSheetWarnings(module, context->sheet->state->printer, context->model, image->devMode,
                                     settings.get(), 1, kSheetWarningPassSettings, TRUE, kGivenText, &built) == 1;
  const SheetWarningsPtr warnings(built);
  // The copy has served its purpose and is freed before any message box can keep the function
  // waiting.
  settings.reset();
  if (!accepted) return refuse();
  int status = 1;
  const WCHAR* conflict = GetSheetWarning(warnings.get(), 0, &status);
  // A conflict does not refuse the file. The box has only an OK button, so the import goes on once
  // the warning has been shown and ends only if the text cannot be made or the box fails.
  if (conflict && status == 0) {
    WCHAR word[kWordChars] = {};
    WCHAR first[kConflictChars] = {};
    WCHAR text[kMessageChars] = {};
    LoadStringW(module, kStringFavoriteWord, word, kWordChars);
    size_t n = Length(conflict);
    // Cuts the conflict text to 639 characters, so that the message's own words, the name and the
    // text share the 1024 of the message.
    if (n > kConflictChars - 1) n = kConflictChars - 1;
    std::memcpy(first, conflict, n * sizeof(WCHAR));
    accepted = FormatResourceString(text, kMessageChars, kMsgFavoriteFileConflicts, word, name, first) > 0 &&
               ShowResourceMessageBox(window, kWarningCaptionString, nullptr, MB_ICONWARNING, kGivenText, text) == IDOK;
  }
  // Number 0 means not stored yet; StoreFavoriteList assigns one at OK. The DEVMODE travels with
  // the item, since the store has nothing for it until then.
  FavoriteListItemPtr item(accepted ? CreateFavoriteListItem(image->devMode, name, comment.get(), kFavoriteUserFlag, 0)
                                    : nullptr);
  // The line goes to the end of the list, and HandleImportFavorite counts on that to find it.
  if (!item || PutFavoriteListItem(window, item->name, item.get(), -1) < 0) return 0;
  static_cast<void>(item.release());  // the list box holds it now
  return 1;
}

// ---- The dialog ------------------------------------------------------------------------------------

INT_PTR EditFavoritesDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only WM_INITDIALOG takes another way, to make the tree first. It reaches the same page
  // procedure from there.
  if (message == WM_INITDIALOG) return InitEditFavoritesDialog(window, message, wParam, lParam, kEditFavoritesPageId);
  return RunPageProcedure(window, message, wParam, lParam, kEditFavoritesPageId, kDialogModal);
}

INT_PTR InitEditFavoritesDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam, INT pageId) {
  // Kept with the window before the page procedure runs for the first time.
  SetWindowLongPtrW(window, DWLP_USER, lParam);
  // The tree takes the placeholder's place and follows it in z-order; the
  // dialog works without it when it cannot be made.
  if (HWND placeholder = GetDlgItem(window, kFavoriteTreePlaceholder)) {
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement needs its length field set beforehand. For a child window the rectangle
    // it gives is relative to the parent, which is what CreateWindowExW expects below.
    placement.length = sizeof placement;
    const BOOL placed = GetWindowPlacement(placeholder, &placement);
    ShowWindow(placeholder, SW_HIDE);
    if (placed) {
      const RECT& area = placement.rcNormalPosition;
      HWND tree = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, u"",
                                  WS_CHILD | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                                  area.left, area.top, area.right - area.left, area.bottom - area.top, window,
                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(kFavoriteTreeControl)),
                                  GetPagesResourceModule(), nullptr);
      if (tree) {
        ShowWindow(tree, SW_SHOW);
        UpdateWindow(tree);
        // A dialog's Tab order is its z-order. A new child would otherwise stand elsewhere in that
        // order than the control it replaces.
        SetWindowPos(tree, placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      }
    }
  }
  // Runs after the tree has been made, so the row handlers find it when they first show a
  // favourite.
  return RunPageProcedure(window, message, wParam, lParam, pageId, kDialogModal);
}

const ControlRow* EditFavoritesRows(UINT* count) {
  if (count) *count = sizeof kEditFavoritesRows / sizeof kEditFavoritesRows[0];
  return kEditFavoritesRows;
}

// Registers the rows under the page id that the dialog procedure passes on. The table is static,
// so the pointer handed over stays valid.
void InstallEditFavoritesDialog() {
  UINT count = 0;
  const ControlRow* rows = EditFavoritesRows(&count);
  SetPageSetRows(kEditFavoritesPageId, rows, count);
}

// ---- Row handlers ------------------------------------------------------------------------------------

LRESULT HandleFavoriteList(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow*,
                           const void*) {
  if (!context) return 0;
  // The list is filled at WM_INITDIALOG, but the selected line is shown only when the page becomes
  // active. After that each change of selection refreshes the boxes.
  switch (message) {
    case WM_INITDIALOG: FillFavoriteList(context); break;
    case static_cast<UINT>(PSN_SETACTIVE): ShowFavoriteLine(context); break;
    case WM_COMMAND:
      if (HIWORD(wParam) == LBN_SELCHANGE) ShowFavoriteLine(context);
      break;
    case WM_DRAWITEM: DrawFavoriteListItem(context->window, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); break;
    // A dialog closed without OK or Cancel (the close box) still frees its lines.
    case WM_DESTROY: FreeFavoriteListItems(context->window); break;
    default: break;
  }
  return 0;
}

LRESULT HandleMoveFavoriteUp(HandlerContext* context, UINT message, WPARAM, LPARAM, const ControlRow*, const void*) {
  if (context && message == WM_COMMAND) MoveFavoriteEntry(context, -1);
  return 0;
}

LRESULT HandleMoveFavoriteDown(HandlerContext* context, UINT message, WPARAM, LPARAM, const ControlRow*, const void*) {
  if (context && message == WM_COMMAND) MoveFavoriteEntry(context, 1);
  return 0;
}

LRESULT HandleDeleteFavorite(HandlerContext* context, UINT message, WPARAM, LPARAM, const ControlRow*, const void*) {
  if (!context || message != WM_COMMAND) return 0;
  HWND window = context->window;
  const INT selection = Selection(window);
  FavoriteListItem* item = nullptr;
  if (!GetFavoriteListItem(window, nullptr, &item, selection)) return 0;
  // A preset cannot be deleted. Should the button be enabled all the same, it is switched off and
  // nothing is removed.
  if (item->userFlag == 0) {
    EnableWindow(GetDlgItem(window, kDeleteFavoriteButton), FALSE);
    return 1;
  }
  WCHAR word[kWordChars] = {};
  WCHAR text[kMessageChars] = {};
  LoadStringW(GetPagesResourceModule(), kStringFavoriteWord, word, kWordChars);
  if (!FormatResourceString(text, kMessageChars, kMsgDeleteFavorite, word) ||
      ShowResourceMessageBox(window, kWarningCaptionString, nullptr, MB_OKCANCEL | MB_ICONINFORMATION, kGivenText,
                             text) != IDOK)
    return 0;
  // The line goes before its item, so that no line ever points to freed memory. The stored
  // favourite remains until OK, when StoreFavoriteList misses its number among the items.
  SendList(window, LB_DELETESTRING, static_cast<WPARAM>(selection));
  FreeFavoriteListItem(item);
  // Favourite 1 is the first preset; without it the first line is taken.
  const INT count = LineCount(window);
  // An empty list gives -1, and SelectLine then clears the boxes and switches their controls off.
  INT next = count > 0 ? 0 : -1;
  for (INT i = 0; i < count; ++i) {
    FavoriteListItem* other = nullptr;
    if (GetFavoriteListItem(window, nullptr, &other, i) && other->number == 1) {
      next = i;
      break;
    }
  }
  SelectLine(context, next);
  return 0;
}

// Runs on two occasions: when the name box loses the focus, and on kMsgValidate, which the OK
// handler sends to the rows. A nonzero result from the second keeps OK from storing anything.
LRESULT HandleFavoriteRename(HandlerContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow*,
                             const void*) {
  if (!context) return 0;
  HWND window = context->window;
  HWND box = GetDlgItem(window, kFavoriteNameBox);
  UINT code = 0;
  if (HandleLineTextBox(context, message, wParam, box, kFavoriteNameChars - 1, kNameMaxBytes, &code)) return 0;
  const bool validating = message == kMsgValidate;
  if (!validating && code != EN_KILLFOCUS) return 0;
  // The user is on the way to Cancel, so the text is neither checked nor taken over.
  if (IsCancelFocused(window)) return 0;
  const INT selection = Selection(window);
  WCHAR current[kFavoriteNameRoom] = {};
  FavoriteListItem* item = nullptr;
  if (!GetFavoriteListItem(window, current, &item, selection)) return 0;
  // A preset's name cannot be edited: only the user's lines are checked.
  if (item->userFlag != 0) {
    // As large as the item's name array, so GetWindowTextW cuts the text to what the item can
    // hold.
    WCHAR text[kFavoriteNameChars] = {};
    GetWindowTextW(box, text, kFavoriteNameChars);
    // The selected line is left out of the search, as an unchanged name would otherwise collide
    // with itself.
    if (!IsValidName(text) || FindLineByName(window, text, selection) >= 0) {
      if (validating) {
        // On OK there is no message and the text stays in the box; the result of 1 below is what
        // stops OK.
        SetFocus(GetDlgItem(window, kFavoriteCommentBox));
      } else {
        // The message says which rule the name broke, or whose name it repeats.
        WCHAR reason[kMessageChars] = {};
        // A rule of 0 means that the name itself is acceptable, so the refusal can only come from
        // another line with the same name.
        if (const UINT rule = NameRuleRefusal(text)) {
          LoadStringW(GetPagesResourceModule(), rule, reason, kMessageChars);
        } else {
          WCHAR word[kWordChars] = {};
          LoadStringW(GetPagesResourceModule(), kStringFavoriteWord, word, kWordChars);
          FormatResourceString(reason, kMessageChars, kMsgFavoriteNameRepeated, word, text);
        }
        ShowTextLimits(window, kStringFavoriteNameLabel, 1, kNameMaxBytes, reason);
        // The name of the line comes back, so the box and the list agree again before the focus
        // returns.
        SetWindowTextW(box, current);
        ReturnFocus(window, kFavoriteNameBox);
      }
      return 1;
    }
    if (!SameText(text, current)) {
      // A list box cannot change the text of a line, so the line is taken out and inserted again
      // under the new name with the same item.
      SendList(window, LB_DELETESTRING, static_cast<WPARAM>(selection));
      // Cleared first because only the characters are copied, without a terminator. Going from
      // "Brochure" to "Draft" would otherwise leave "Drafture".
      std::memset(item->name, 0, sizeof item->name);
      std::memcpy(item->name, text, Length(text) * sizeof(WCHAR));
      if (PutFavoriteListItem(window, item->name, item, selection) < 0) {
        // No line holds the item any more, so it would be lost if it were not freed here.
        FreeFavoriteListItem(item);
        return 1;
      }
      // Deleting the line cleared the selection. The boxes already show the right texts, so
      // setting the selection is enough.
      SendList(window, LB_SETCURSEL, static_cast<WPARAM>(selection));
    }
  }
  // Two lines of one name, or a name against the rules, cannot be stored:
  // that line is shown for a new name.
  if (validating) {
    // The selected line has just been checked, but others may hold names that never passed through
    // the box, such as one imported from a file.
    const INT bad = FindBadLine(window);
    if (bad >= 0) {
      SelectLine(context, bad);
      SetFocus(box);
      return 1;
    }
  }
  return 0;
}

LRESULT HandleFavoriteCommentEdit(HandlerContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow*,
                                  const void*) {
  if (!context) return 0;
  HWND window = context->window;
  HWND box = GetDlgItem(window, kFavoriteCommentBox);
  UINT code = 0;
  if (HandleLineTextBox(context, message, wParam, box, kCommentMaxBytes, kCommentMaxBytes, &code)) return 0;
  // Comments have no check of their own at OK: a text is tested and taken over when the box loses
  // the focus.
  if (code != EN_KILLFOCUS || IsCancelFocused(window)) return 0;
  FavoriteListItem* item = nullptr;
  if (!GetFavoriteListItem(window, nullptr, &item, -1) || item->userFlag == 0) return 0;
  WCHAR text[kFavoriteCommentChars] = {};
  GetWindowTextW(box, text, kFavoriteCommentChars);
  if (!IsValidComment(text)) {
    ShowTextLimits(window, kStringFavoriteCommentLabel, 0, kCommentMaxBytes);
    // Puts back the last accepted comment, so the refused text is gone by the time the focus
    // returns.
    SetWindowTextW(box, item->comment ? item->comment : u"");
    ReturnFocus(window, kFavoriteCommentBox);
    return 1;
  }
  // The new copy is made before the old comment is freed, so a lack of memory leaves the item as
  // it was.
  WCHAR* copy = CopyText(text);
  if (!copy) return 1;
  if (item->comment) GlobalFree(item->comment);
  item->comment = copy;
  return 0;
}

LRESULT HandleImportFavorite(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* params) {
  if (!context || message != WM_COMMAND) return ButtonKindHandler(context, message, wParam, lParam, row, params);
  KeptText kept;
  kept.Take(context, setting_id::kFaxFileName);
  // Cleared so that a 1 found afterwards comes from this run of the button and not from an earlier
  // one.
  SetContextAux(context, 0);
  const LRESULT result = ButtonKindHandler(context, message, wParam, lParam, row, params);
  // Done before the outcome is looked at, so the setting is given back after a cancelled or failed
  // import too.
  kept.Restore(context, setting_id::kFaxFileName, kPathBytes);
  if (GetContextAux(context) != 1) return result;
  HWND window = context->window;
  // ImportFavoriteFile appends, so after a successful import the new line is the last one.
  const INT last = LineCount(window) - 1;
  WCHAR name[kFavoriteNameRoom] = {};
  if (last < 0 || !GetFavoriteListItem(window, name, nullptr, last)) return result;
  // A repeated name does not undo the import. The line stays and is selected with the focus in the
  // name box; until it has a name of its own, FindBadLine makes OK refuse.
  const INT same = FindLineByName(window, name, last);
  if (same < 0) {
    // The line count changed: the import button follows it.
    ShowFavoriteLine(context);
    return result;
  }
  WCHAR word[kWordChars] = {};
  WCHAR text[kMessageChars] = {};
  LoadStringW(GetPagesResourceModule(), kStringFavoriteWord, word, kWordChars);
  if (FormatResourceString(text, kMessageChars, kMsgFavoriteNameTaken, word, name))
    ShowResourceMessageBox(window, kWarningCaptionString, nullptr, MB_ICONWARNING, kGivenText, text);
  SelectLine(context, last);
  SetFocus(GetDlgItem(window, kFavoriteNameBox));
  return result;
}

LRESULT HandleExportFavorite(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* params) {
  if (!context || message != WM_COMMAND) return ButtonKindHandler(context, message, wParam, lParam, row, params);
  HWND window = context->window;
  WCHAR name[kFavoriteNameRoom] = {};
  FavoriteListItem* item = nullptr;
  // Presets are not exported.
  if (!GetFavoriteListItem(window, name, &item, -1) || item->userFlag == 0) return 0;
  KeptText kept;
  kept.Take(context, setting_id::kFaxFileName);
  // Works on the local copy, so the favourite keeps its name and only the proposed file name
  // changes.
  StripCharacters(name, kReservedFileChars);
  const WCHAR* initial = name;
  // The spec names the same setting, which is how the favourite's name gets into the file dialog
  // as the first proposal.
  if (SetSettingValue(setting_id::kFaxFileName, context->devMode, context->settings, kSettingTypeText,
                      kFavoriteFileNameBytes, &initial) != kSettingOk)
    return 0;
  SetContextAux(context, 0);
  LRESULT result = ButtonKindHandler(context, message, wParam, lParam, row, params);
  if (GetContextAux(context) == 1) {
    KeptText chosen;
    // A second reading of the setting, which now holds the path the user chose. It has to happen
    // before `kept` is restored over it.
    chosen.Take(context, setting_id::kFaxFileName);
    // An export that wrote no file is told, never left for the user to find.
    if (chosen.taken && !ExportFavoriteFile(window, chosen.text)) {
      WCHAR word[kWordChars] = {};
      WCHAR text[kMessageChars] = {};
      LoadStringW(GetPagesResourceModule(), kStringFavoriteWord, word, kWordChars);
      if (FormatResourceString(text, kMessageChars, kMsgFavoriteNotExported, word, chosen.text) > 0)
        ShowResourceMessageBox(window, kWarningCaptionString, nullptr, MB_ICONWARNING, kGivenText, text);
    }
  }
  if (!kept.Restore(context, setting_id::kFaxFileName, kPathBytes)) result = 0;
  return result;
}

LRESULT HandleEditFavoritesOk(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const ControlRow* row, const void* params) {
  if (!context || message != WM_COMMAND) return ButtonKindHandler(context, message, wParam, lParam, row, params);
  // Gives the rows the chance to object before anything is written. The first unsaved name change
  // is also taken over into its line here.
  const LRESULT refused = CallRowHandlers(context, kMsgValidate, 0, 0, 0);
  // The context is set back from kMsgValidate to the button's own message, for the
  // ButtonKindHandler call at the end.
  SetContextMessage(context, message);
  if (refused != 0) return refused;
  HWND window = context->window;
  SheetState* state = context->sheet ? context->sheet->state : nullptr;
  FavoritesState* favorites = GetWindowFavoritesState(window);
  if (!state || !favorites) return 0;
  const INT selection = Selection(window);
  const WORD position = static_cast<WORD>(selection >= 0 ? selection : 0);
  // The selected position is written by a call of its own, with a null index. StoreFavoriteList
  // later does the reverse and writes the index with a null position.
  if (!WriteFavoriteIndex(state->printer, nullptr, &position)) return 0;
  favorites->selectedPosition = position;
  const INT count = LineCount(window);
  // A table of item pointers, ended by a null one.
  auto* items = static_cast<FavoriteListItem**>(GlobalAlloc(GPTR, sizeof(void*) * (size_t(count) + 1)));
  if (!items) return 0;
  bool ok = true;
  // Stops at the first line without an item, and nothing is stored then: a table with a gap would
  // make that favourite look deleted.
  for (INT i = 0; i < count && ok; ++i) ok = GetFavoriteListItem(window, nullptr, &items[i], i) == 1;
  // The numbers the sheet's list held when the dialog opened.
  WORD known[kMaxFavorites] = {};
  // Taken from the sheet's entries, which this dialog does not change before
  // RebuildFavoriteEntries. They therefore still describe the list as it was at the start,
  // including favourites deleted since.
  INT knownCount = 0;
  for (int k = 0; k < FavoriteEntryCount(favorites) && knownCount < kMaxFavorites; ++k)
    if (const FavoriteEntry* entry = FavoriteEntryAt(favorites, k)) known[knownCount++] = WORD(entry->number);
  // The store comes first: the sheet's entries are rebuilt only from what was committed, with the
  // numbers assigned on the way.
  ok = ok && StoreFavoriteList(state->printer, items, count, known, knownCount) &&
       RebuildFavoriteEntries(favorites, items, count);
  // Frees the table alone. The items still belong to their lines.
  GlobalFree(items);
  // The button's own action has not run yet, so on a failure the lines keep their items.
  if (!ok) return 0;
  const LRESULT result = ButtonKindHandler(context, message, wParam, lParam, row, params);
  FreeFavoriteListItems(window);
  return result;
}

LRESULT HandleEditFavoritesCancel(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void* params) {
  // The items are freed before the button's action, while the list box can still be asked for
  // them. Nothing is written, so the store and the sheet's entries stay as they were.
  if (context && message == WM_COMMAND) FreeFavoriteListItems(context->window);
  return ButtonKindHandler(context, message, wParam, lParam, row, params);
}
