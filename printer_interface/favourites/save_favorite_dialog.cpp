// The save dialog of page 0 (template 929, page id 29): the name of a new
// user favourite, or of a user favourite it replaces, and its comment, kept
// in the buffers of the sheet's FavoritesState; OK stores the sheet's
// settings under the lowest free number and puts the favourite first.
#include <cstring>

#include "platform/ui/win_controls.h"
#include "platform/win/machine/machine_db.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/controls/control_kinds.h"
#include "printer_interface/favourites/favorites_state.h"
#include "printer_interface/text/oem_text.h"
#include "printer_interface/text/resource_text.h"
#include "settings/services/code_pages.h"

namespace {

constexpr int kLabelTextChars = 128;
constexpr int kMessageChars = 512;
constexpr WORD kNoPosition = 0;

// Character rules in the OEM code page.
constexpr BYTE kNameSingle[] = {0x20, 0x7E, 0xA1, 0xDF, 0};
constexpr BYTE kCommentSingle[] = {0x0A, 0x0A, 0x0D, 0x0D, 0x20, 0x7E, 0xA1, 0xDF, 0};
constexpr BYTE kTypedDouble[] = {0x81, 0x40, 0xFC, 0xFC, 0};
constexpr BYTE kAnyDouble[] = {0x01, 0x01, 0xFF, 0xFF, 0};

const PushButtonParams kOkAction{kActionOk, nullptr};

// Set while the validation pass moves the focus out of the name box, so the
// kill focus that follows does not warn about the refused name.
bool gQuietFocusMove = false;

// A box that loses the focus is checked once the focus has arrived (a posted
// row message), so that a move to the Cancel button is known and left alone.
void CheckWhenFocusArrives(HWND window, const ControlRow* row) {
  PostMessageW(window, kMsgRowPrivate1, static_cast<WPARAM>(row->controlId), 0);
}

// The text's length in OEM bytes, -1 when it cannot be converted.
int OemLength(LPCWSTR text) {
  LPSTR oem = nullptr;
  int length = 0;
  if (!WideToOemAlloc(text, &oem, &length)) return -1;
  GlobalFree(oem);
  return length;
}

bool NameWhileTyping(LPCWSTR name) {
  const int length = OemLength(name);
  return length >= 0 && length <= kFavoriteNameMaxBytes &&
         ValidateText(name, kNameSingle, kTypedDouble, nullptr, nullptr, kTextEmptyValid, 0);
}

bool NameAtOk(LPCWSTR name) {
  const int length = OemLength(name);
  return length > 0 && length <= kFavoriteNameMaxBytes &&
         ValidateText(name, nullptr, kAnyDouble, nullptr, nullptr, kTextRefusesBlank, 0);
}

bool ValidComment(LPCWSTR comment) {
  const int length = OemLength(comment);
  return length >= 0 && length <= kFavoriteCommentMaxBytes &&
         ValidateText(comment, kCommentSingle, kTypedDouble, nullptr, nullptr, kTextEmptyValid, 0);
}

bool SameText(LPCWSTR a, LPCWSTR b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

bool IsPresetName(const FavoritesState* favorites, LPCWSTR name) {
  const int count = FavoriteEntryCount(favorites);
  for (int i = 0; i < count; ++i) {
    const FavoriteEntry* entry = FavoriteEntryAt(favorites, i);
    if (!entry->userFlag && SameText(entry->name, name)) return true;
  }
  return false;
}

bool IsBlankName(LPCWSTR name) {
  for (; *name; ++name)
    if (*name != u' ' && *name != u'\t' && *name != 0x3000) return false;
  return true;
}

// Why a name is refused, as the string that says it; 0 when it is taken.
// Blanks are refused only at OK (a box being typed into may be empty).
UINT NameRefusal(const FavoritesState* favorites, LPCWSTR name, bool atOk) {
  if (atOk ? NameAtOk(name) : NameWhileTyping(name)) return IsPresetName(favorites, name) ? kNamePresetString : 0;
  if (atOk && IsBlankName(name)) return kNameBlankString;
  return OemLength(name) > kFavoriteNameMaxBytes ? kNameTooLongString : kNameCharacterString;
}

void CopyText(WCHAR* destination, int room, LPCWSTR source) {
  int n = 0;
  for (; source && source[n] && n < room - 1; ++n) destination[n] = source[n];
  destination[n] = 0;
}

FavoritesState* ContextFavorites(const HandlerContext* context) {
  return context && context->sheet ? GetSheetFavoritesState(context->sheet->state) : nullptr;
}

bool FocusOnCancel(HWND window) {
  HWND focus = GetFocus();
  return focus && focus == GetDlgItem(window, kSaveFavoriteCancelControl);
}

bool CancelRunning(const HandlerContext* context) { return GetContextValue(context) == kActionCancel; }

void FocusControl(HWND window, INT id) {
  if (HWND control = GetDlgItem(window, id)) SetFocus(control);
}

// The typed name cut after its 32nd OEM byte, never inside a double-byte
// character: 1 when it had to be cut.
int CutNameToLimit(HWND box) {
  WCHAR typed[kFavoriteNameRoom * 2] = {};
  GetWindowTextW(box, typed, kFavoriteNameRoom * 2);
  LPSTR oem = nullptr;
  int length = 0;
  if (!WideToOemAlloc(typed, &oem, &length)) return 0;
  int kept = 0;
  if (length > kFavoriteNameMaxBytes) {
    for (int i = 0; i < length;) {
      const int step = IsDBCSLeadByte(static_cast<BYTE>(oem[i])) && oem[i + 1] ? 2 : 1;
      if (i + step > kFavoriteNameMaxBytes) break;
      i += step;
      kept = i;
    }
    oem[kept] = 0;
  }
  LPWSTR cut = nullptr;
  int count = 0;
  const bool changed = length > kFavoriteNameMaxBytes && OemToWideAlloc(oem, &cut, &count);
  GlobalFree(oem);
  if (!changed) return 0;
  SetWindowTextW(box, cut);
  GlobalFree(cut);
  return 1;
}

// The name box's check (kill focus and the validation pass): 0 valid.
LRESULT CheckTypedName(HandlerContext* context, const ControlRow* row, FavoritesState* favorites, bool validation) {
  HWND window = context->window;
  if (FocusOnCancel(window)) return 0;
  HWND box = GetDlgItem(window, row->controlId);
  WCHAR name[kFavoriteNameChars] = {};
  if (box) GetWindowTextW(box, name, kFavoriteNameChars);
  const UINT refusal = NameRefusal(favorites, name, false);
  if (refusal == 0) {
    CopyText(favorites->name, kFavoriteNameChars, name);
    return 0;
  }
  if (validation) {
    gQuietFocusMove = true;
    FocusControl(window, kFavoriteCommentBoxControl);
    gQuietFocusMove = false;
    ShowTextLimitMessage(window, kFavoriteNameLabelString, kFavoriteNameMaxBytes, refusal);
  } else {
    ShowTextLimitMessage(window, kFavoriteNameLabelString, kFavoriteNameMaxBytes, refusal);
    if (box) {
      SetWindowTextW(box, favorites->name);
      SetFocus(box);
    }
  }
  return 1;
}

// Steps 4 to 8 of OK: the favourite stored, the index written, the list
// changed, in that order, so that a failed store changes nothing the user
// relies on. 1 saved, 0 not.
int StoreNewFavorite(HandlerContext* context, FavoritesState* favorites) {
  HANDLE printer = context->sheet->state->printer;
  if (!EnsureFavoriteList(favorites)) return 0;
  // The number is taken and the index written in one transaction: two sheets
  // pressing OK at once never take the same number.
  PkMachineDbTransaction tx(true);
  WORD index[kFavoriteIndexEntries] = {};
  if (!ReadFavoriteIndex(printer, index, nullptr)) return 0;
  const int replaced = FindFavoriteEntry(favorites, favorites->name);
  const FavoriteEntry* old = FavoriteEntryAt(favorites, replaced);
  if (old && !old->userFlag) return 0;

  WORD kept[kFavoriteIndexEntries] = {};
  int keptCount = 0;
  for (int i = 0; i < kFavoriteIndexEntries && index[i]; ++i)
    if (!old || index[i] != old->number) kept[keptCount++] = index[i];
  // A new number keeps the old favourite's values whole until the new ones
  // are stored; the old number is taken again only when no other is free.
  DWORD number = LowestFreeFavoriteNumber(index, kFavoriteIndexEntries);
  if (!number) number = LowestFreeFavoriteNumber(kept, keptCount);
  if (!number) return 0;
  WORD written[kFavoriteIndexEntries] = {};
  written[0] = static_cast<WORD>(number);
  for (int i = 0; i + 1 < kFavoriteIndexEntries && i < keptCount; ++i) written[i + 1] = kept[i];

  FavoriteEntryPtr entry(CreateFavoriteEntry(favorites->name, favorites->comment, kFavoriteUserFlag, number));
  if (!entry) return 0;
  const DWORD flag = kFavoriteUserFlag;
  const WORD position = kNoPosition;
  if (!SaveFavorite(printer, static_cast<int>(number), context->devMode, favorites->name, favorites->comment, &flag) ||
      !WriteFavoriteIndex(printer, nullptr, &position) || !WriteFavoriteIndex(printer, written, nullptr) ||
      (old && old->number != number && !DeleteFavorite(printer, static_cast<int>(old->number))) || !tx.commit() ||
      !InsertFavoriteEntry(favorites, 0, entry.get()))
    return 0;
  static_cast<void>(entry.release());  // the list holds it now
  // The replaced favourite leaves the list; its holder frees it.
  if (old) FavoriteEntryPtr{RemoveFavoriteEntry(favorites, replaced + 1)}.reset();
  favorites->selectedPosition = 0;
  favorites->modified = 0;
  return 1;
}

const ControlRow kSaveFavoriteRows[] = {
    {kFavoriteNameBoxControl, 0, nullptr, kKindComboBox, &HandleFavoriteNameBox, nullptr, kNoControl, kNoControl,
     nullptr},
    {kFavoriteCommentBoxControl, 0, nullptr, kKindEdit, &HandleFavoriteCommentBox, nullptr, kNoControl, kNoControl,
     nullptr},
    {kSaveFavoriteOkControl, 0, nullptr, kKindPushButton, &HandleSaveFavoriteOk, &kOkAction, kNoControl, kNoControl,
     nullptr},
};

}  // namespace

void ShowTextLimitMessage(HWND window, INT labelStringId, INT limit, UINT reasonStringId) {
  WCHAR label[kLabelTextChars] = {};
  LoadStringW(GetPagesResourceModule(), static_cast<UINT>(labelStringId), label, kLabelTextChars);
  WCHAR reason[kLabelTextChars] = {};
  if (reasonStringId) LoadStringW(GetPagesResourceModule(), reasonStringId, reason, kLabelTextChars);
  // Message 425 takes the limits alone (the edit boxes share it), so the
  // label's text goes on the line before them.
  WCHAR limits[kMessageChars] = {};
  if (FormatResourceString(limits, kMessageChars, kTextLimitMessage, 0, limit, limit, limit / 2) <= 0) return;
  WCHAR text[kMessageChars + 2 * kLabelTextChars + 3] = {};
  int n = 0;
  for (const WCHAR* p = label; *p; ++p) text[n++] = *p;
  if (n) text[n++] = u'\n';
  if (reason[0]) {
    for (const WCHAR* p = reason; *p; ++p) text[n++] = *p;
    text[n++] = u'\n';
  }
  for (const WCHAR* p = limits; *p; ++p) text[n++] = *p;
  ShowResourceMessageBox(window, kWarningCaptionString, nullptr, MB_ICONWARNING, kGivenText, text);
}

INT_PTR SaveFavoriteDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunPageProcedure(window, message, wParam, lParam, kSaveFavoritePageId, kDialogModal);
}

const ControlRow* SaveFavoriteRows(UINT* count) {
  if (count) *count = sizeof kSaveFavoriteRows / sizeof kSaveFavoriteRows[0];
  return kSaveFavoriteRows;
}

void InstallSaveFavoriteDialog() {
  UINT count = 0;
  const ControlRow* rows = SaveFavoriteRows(&count);
  SetPageSetRows(kSaveFavoritePageId, rows, count);
}

LRESULT HandleFavoriteNameBox(HandlerContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow* row,
                              const void*) {
  FavoritesState* favorites = ContextFavorites(context);
  if (!favorites || !row) return 0;
  HWND window = context->window;
  HWND box = GetDlgItem(window, row->controlId);
  if (!box) return 0;
  if (message == WM_INITDIALOG) {
    const int count = FavoriteEntryCount(favorites);
    for (int i = 0; i < count; ++i) {
      const FavoriteEntry* entry = FavoriteEntryAt(favorites, i);
      if (entry->userFlag) SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry->name));
    }
    SetWindowTextW(box, favorites->name);
  } else if (message == static_cast<UINT>(PSN_SETACTIVE)) {
    SendMessageW(box, CB_LIMITTEXT, kFavoriteNameChars - 1, 0);
  } else if (message == static_cast<UINT>(PSN_KILLACTIVE)) {
    if (CancelRunning(context)) FocusControl(window, kSaveFavoriteCancelControl);
  } else if (message == kMsgValidate) {
    return CheckTypedName(context, row, favorites, true);
  } else if (message == kMsgRowPrivate1) {
    return CheckTypedName(context, row, favorites, false);
  } else if (message == WM_COMMAND) {
    if (HIWORD(wParam) == CBN_KILLFOCUS && !gQuietFocusMove) CheckWhenFocusArrives(window, row);
    if (HIWORD(wParam) == CBN_EDITCHANGE) CutNameToLimit(box);
  }
  return 0;
}

LRESULT HandleFavoriteCommentBox(HandlerContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow* row,
                                 const void*) {
  FavoritesState* favorites = ContextFavorites(context);
  if (!favorites || !row) return 0;
  HWND window = context->window;
  HWND box = GetDlgItem(window, row->controlId);
  if (!box) return 0;
  if (message == WM_INITDIALOG) {
    SetWindowTextW(box, favorites->comment);
  } else if (message == static_cast<UINT>(PSN_SETACTIVE)) {
    SendMessageW(box, EM_LIMITTEXT, kFavoriteCommentMaxBytes, 0);
  } else if (message == static_cast<UINT>(PSN_KILLACTIVE)) {
    if (CancelRunning(context)) FocusControl(window, kSaveFavoriteCancelControl);
  } else if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
    CheckWhenFocusArrives(window, row);
  } else if (message == kMsgValidate) {
    // OK may come before the check of a box just left: the comment it stores
    // is the one in the box.
    if (FocusOnCancel(window)) return 0;
    WCHAR comment[kFavoriteCommentChars] = {};
    GetWindowTextW(box, comment, kFavoriteCommentChars);
    if (!ValidComment(comment)) return 1;
    CopyText(favorites->comment, kFavoriteCommentChars, comment);
  } else if (message == kMsgRowPrivate1) {
    if (FocusOnCancel(window)) return 1;
    WCHAR comment[kFavoriteCommentChars] = {};
    GetWindowTextW(box, comment, kFavoriteCommentChars);
    if (ValidComment(comment)) {
      CopyText(favorites->comment, kFavoriteCommentChars, comment);
    } else {
      ShowTextLimitMessage(window, kFavoriteCommentLabelString, kFavoriteCommentMaxBytes);
      SetWindowTextW(box, favorites->comment);
      SetFocus(box);
    }
    return 1;
  } else if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
    const int length = GetWindowTextLengthW(box);
    auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, (static_cast<size_t>(length) + 1) * sizeof(WCHAR)));
    if (!text) return 0;
    GetWindowTextW(box, text, length + 1);
    if (OemLength(text) > kFavoriteCommentMaxBytes) {
      if (SendMessageW(box, EM_CANUNDO, 0, 0)) SendMessageW(box, EM_UNDO, 0, 0);
      SendMessageW(box, EM_EMPTYUNDOBUFFER, 0, 0);
    }
    GlobalFree(text);
  }
  return 0;
}

LRESULT HandleSaveFavoriteOk(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* params) {
  RowHandler generic = GetContextGenericHandler(context);
  if (message != WM_COMMAND) return generic ? generic(context, message, wParam, lParam, row, params) : 0;
  FavoritesState* favorites = ContextFavorites(context);
  if (!favorites || !context->sheet->state) return 0;
  HWND window = context->window;
  if (CallRowHandlers(context, kMsgValidate, 0, 0, 0) != 0) return 0;
  const int count = FavoriteEntryCount(favorites);
  if (const UINT refusal = NameRefusal(favorites, favorites->name, true)) {
    ShowTextLimitMessage(window, kFavoriteNameLabelString, kFavoriteNameMaxBytes, refusal);
    FocusControl(window, kFavoriteNameBoxControl);
    return 1;
  }
  if (count >= kMaxFavorites) {
    WCHAR word[kLabelTextChars] = {};
    WCHAR text[kMessageChars] = {};
    LoadStringW(GetPagesResourceModule(), kFavoriteWordString, word, kLabelTextChars);
    if (FormatResourceString(text, kMessageChars, kTooManyFavoritesMessage, word, kMaxFavorites) > 0)
      ShowResourceMessageBox(window, kWarningCaptionString, nullptr, MB_ICONWARNING, kGivenText, text);
    FocusControl(window, kFavoriteNameBoxControl);
    return 1;
  }
  // A user favourite of the name is replaced only when the person says so, as
  // import and rename ask before they take a name in use.
  if (const FavoriteEntry* same = FavoriteEntryAt(favorites, FindFavoriteEntry(favorites, favorites->name));
      same && same->userFlag) {
    WCHAR word[kLabelTextChars] = {};
    WCHAR text[kMessageChars] = {};
    LoadStringW(GetPagesResourceModule(), kFavoriteWordString, word, kLabelTextChars);
    if (FormatResourceString(text, kMessageChars, kReplaceFavoriteMessage, word, favorites->name) <= 0 ||
        ShowResourceMessageBox(window, kWarningCaptionString, nullptr, MB_ICONQUESTION | MB_YESNO, kGivenText, text) !=
            IDYES) {
      FocusControl(window, kFavoriteNameBoxControl);
      return 1;
    }
  }
  if (!StoreNewFavorite(context, favorites)) return 0;
  return generic ? generic(context, message, wParam, lParam, row, params) : 0;
}
