// From window messages to page operations: the message table, the handler
// tables of the three dialog kinds, the dispatch that builds a handler
// context per message, and the row dispatch that finds the row a message
// belongs to.
#include "platform/gdi/display_dc.h"
#include "platform/ui/win_commdlg.h"
#include "platform/gdi/printer_dc.h"
#include "platform/ui/win_controls.h"
#include "platform/ui/win_paint.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/win_msgbox.h"
#include "printer_interface/framework/page_framework.h"
#include "printer_interface/text/resource_text.h"

namespace {

// Carries a dialog message to the code that answers it. RunPageProcedure turns the message into an
// operation number through the table and the number into a handler, and DispatchPageMessage calls
// that handler with a context that lives for this one message. The handler then works on a single
// row, on the page's rows through CallRowHandlers, or on the sheet. What must outlast a message is
// kept in the SheetContext, which InitDialog ties to the window, and in its SheetState, whose
// applyDone lets the first page notified do the sheet-wide part of Apply or Cancel for the others.
struct MessageRow {
  UINT message;
  INT notifyCode;  // low 16 bits of a WM_NOTIFY code; 0 for other messages
  INT operation;
};

// The last column is the case number in HandlerOf, so the two must change together. The negative
// codes are PSN_SETACTIVE (-200), PSN_KILLACTIVE (-201), PSN_RESET (-203), PSN_APPLY (-202) and
// PSN_HELP (-205).
constexpr MessageRow kMessageTable[23] = {
    {WM_COMMAND, 0, 0},         {WM_INITDIALOG, 0, 1},    {WM_NOTIFY, -200, 2},      {WM_NOTIFY, -201, 3},
    {WM_NOTIFY, -203, 4},       {WM_NOTIFY, -202, 5},     {WM_NOTIFY, -205, 6},      {WM_VSCROLL, 0, 7},
    {WM_HSCROLL, 0, 8},         {WM_HELP, 0, 9},          {WM_CONTEXTMENU, 0, 10},   {WM_MEASUREITEM, 0, 11},
    {WM_DRAWITEM, 0, 12},       {WM_ERASEBKGND, 0, 13},   {WM_VKEYTOITEM, 0, 14},    {WM_QUERYNEWPALETTE, 0, 15},
    {WM_PALETTECHANGED, 0, 16}, {WM_PAINT, 0, 17},        {WM_DESTROY, 0, 18},       {kMsgPageIdQuery, 0, 19},
    {kMsgRowPrivate1, 0, 20},   {kMsgRowPrivate2, 0, 21}, {kMsgShowWarnings, 0, 22},
};

// Only operation 1 depends on the dialog kind, because WM_INITDIALOG brings the sheet in a
// different form to a property page than to the other dialogs.
PageHandler HandlerOf(INT operation, INT kind) {
  switch (operation) {
    case 0:
    case 7:
    case 8:
    case 12:
    case 14:
    case 20:
    case 21: return RowMessageHandler;
    case 1:
      return kind == kDialogTopPage ? TopPageInitDialog
             : kind == kDialogChild ? ChildDialogInitDialog
                                    : ModalDialogInitDialog;
    case 2: return SetActiveHandler;
    case 3: return KillActiveHandler;
    case 4: return ResetHandler;
    case 5: return ApplyHandler;
    case 6:
    case 9:
    case 10: return HelpMessageHandler;
    case 11: return MeasureItemHandler;
    case 13: return EraseBackgroundHandler;
    case 15:
    case 16:
    case 17:
    case 18: return BroadcastRowsHandler;
    case 19: return PageIdQueryHandler;
    case 22: return ShowWarningListHandler;
    default: return nullptr;
  }
}

const ControlRow* FindRowByWindow(const HandlerContext* context, HWND control) {
  // A dialog's own scroll bar sends a null window. Without this test it would match the first row
  // whose control does not exist, since GetDlgItem returns null for that one too.
  if (!control) return nullptr;
  for (INT i = 0; i < context->rowCount; ++i) {
    const ControlRow* row = &context->rows[i];
    if (row->controlId != kNoControl && GetDlgItem(context->window, row->controlId) == control) return row;
  }
  return nullptr;
}

}  // namespace

INT TranslatePageMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  INT code = 0;
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header) return -1;
    // The cut to 16 bits and the sign extension give the table's form: PSN_SETACTIVE arrives as
    // 0xFFFFFF38, its low half is 0xFF38, and that reads as -200.
    code = static_cast<int16_t>(header->code & 0xFFFF);
  }
  for (const MessageRow& row : kMessageTable)
    if (row.message == message && row.notifyCode == code) return row.operation;
  return -1;
}

PageHandler GetPageMessageHandler(UINT message, WPARAM wParam, LPARAM lParam, INT kind) {
  const INT operation = TranslatePageMessage(message, wParam, lParam);
  if (operation < 0 || (kind != kDialogTopPage && kind != kDialogChild && kind != kDialogModal)) return nullptr;
  return HandlerOf(operation, kind);
}

// A message sent while a handler runs gets a context of its own, so nested calls do not overwrite
// each other's row or change list.
LRESULT DispatchPageMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, INT pageId, INT kind,
                            PageHandler handler) {
  if (!handler) return FALSE;
  HWND owner = nullptr;
  // A property page's parent is the sheet window. Other dialogs take it from their sheet, which is
  // not yet known at WM_INITDIALOG; the owner then stays null until InitDialog fills it.
  if (kind == kDialogTopPage) {
    owner = GetParent(window);
  } else if (SheetContext* sheet = GetWindowSheet(window)) {
    owner = sheet->sheetWindow;
  }
  auto* context = static_cast<HandlerContext*>(GlobalAlloc(GPTR, sizeof(HandlerContext)));
  if (!context) return FALSE;
  InitHandlerContext(context, window, owner, pageId, message);
  context->kind = kind;
  if (pageId != kNoPageRows)
    GetPageControlRows(context->sheet ? context->sheet->state : nullptr, pageId, &context->rows, &context->rowCount);
  const LRESULT result = handler(context, message, wParam, lParam);
  // Frees a change list the handler left behind. RowMessageHandler nulls the pointer after freeing
  // its own, which keeps this from freeing it twice.
  if (context->changedIds) GlobalFree(context->changedIds);
  GlobalFree(context);
  return result;
}

INT_PTR RunPageProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, INT pageId, INT kind) {
  PageHandler handler = GetPageMessageHandler(message, wParam, lParam, kind);
  // FALSE leaves the message to the dialog manager's default handling.
  return handler ? DispatchPageMessage(window, message, wParam, lParam, pageId, kind, handler) : FALSE;
}

LRESULT RowMessageHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam) {
  const ControlRow* row = nullptr;
  if (message == WM_COMMAND || message == WM_DRAWITEM || message == kMsgRowPrivate1 || message == kMsgRowPrivate2) {
    // WM_COMMAND packs a notification code into the high word, so only the low word is the control
    // id; the other three messages carry the id alone.
    const INT id = message == WM_COMMAND ? LOWORD(wParam) : static_cast<INT>(wParam);
    row = FindRowByControlId(context->rows, context->rowCount, id);
    // The page's rows are searched first, so a row of the page wins over a common button with the
    // same id.
    if (!row) row = FindRowByControlId(kCommonPushButtons, 5, id);
  } else {
    row = FindRowByWindow(context, reinterpret_cast<HWND>(lParam));
  }
  if (!row) return 1;
  context->row = row;
  // Set even when the row has a handler of its own, which can then pass the message on to the
  // generic one through the context.
  context->generic = GetGenericRowHandler(row->kind);
  RowHandler handler = row->handler ? row->handler : context->generic;
  LRESULT result = 0;
  if (handler) result = handler(context, message, wParam, lParam, row, row->params);
  // The row handler only reports a change; the page is evaluated again here, after it has
  // returned. The ids must stay allocated until ReevaluatePage is done with them.
  if (context->changed == 1) {
    ReevaluatePage(context, context->changedIds);
    if (context->changedIds) GlobalFree(context->changedIds);
    context->changedIds = nullptr;
    context->changed = 0;
  }
  context->generic = nullptr;
  return result;
}

// ---- Initialisation -------------------------------------------------------------------------

namespace {

LRESULT InitDialog(HandlerContext* context, SheetContext* sheet, bool topPage) {
  HWND window = context->window;
  // Stored before anything else, so that later messages can find the sheet from the window.
  SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(sheet));
  if (!sheet) return FALSE;
  if (topPage && !sheet->sheetWindow) sheet->sheetWindow = GetParent(window);
  // The context was made before the sheet was known: fill it again.
  const UINT message = context->message;
  InitHandlerContext(context, window, context->owner ? context->owner : sheet->sheetWindow, context->pageId, message);
  if (context->pageId == kNoPageRows) return TRUE;
  if (!GetPageControlRows(sheet->state, context->pageId, &context->rows, &context->rowCount)) return TRUE;
  // The caches must exist before the rows see WM_INITDIALOG. The early returns above and here skip
  // the row calls and leave needsInit as it was.
  if (!InitRowCaches(context)) return TRUE;
  CallRowHandlers(context, WM_INITDIALOG, 0, 0, 0);
  if (PageControlSet* set = GetPageControlSet(sheet->state, context->pageId)) set->needsInit = 0;
  return TRUE;
}

}  // namespace

LRESULT TopPageInitDialog(HandlerContext* context, UINT, WPARAM, LPARAM lParam) {
  // A property page gets its PROPSHEETPAGEW in lParam, and the sheet is that structure's own
  // lParam; the other two kinds get the sheet directly.
  const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
  return InitDialog(context, page ? reinterpret_cast<SheetContext*>(page->lParam) : nullptr, true);
}

LRESULT ChildDialogInitDialog(HandlerContext* context, UINT, WPARAM, LPARAM lParam) {
  return InitDialog(context, reinterpret_cast<SheetContext*>(lParam), false);
}

LRESULT ModalDialogInitDialog(HandlerContext* context, UINT, WPARAM, LPARAM lParam) {
  const LRESULT result = InitDialog(context, reinterpret_cast<SheetContext*>(lParam), false);
  // A modal dialog is no property page and gets no PSN_SETACTIVE, so it is activated here.
  if (context->sheet && context->pageId != kNoPageRows) ActivatePage(context, PSN_SETACTIVE);
  return result;
}

// ---- Notifications ----------------------------------------------------------------------------

LRESULT SetActiveHandler(HandlerContext* context, UINT, WPARAM, LPARAM) { return ActivatePage(context, PSN_SETACTIVE); }

LRESULT KillActiveHandler(HandlerContext* context, UINT, WPARAM, LPARAM) {
  if (context->pageId == kNoPageRows) return FALSE;
  const LRESULT result = CallRowHandlers(context, PSN_KILLACTIVE, 0, 0, 0);
  if (result == 1) ActivatePage(context, PSN_SETACTIVE);
  // The dialog manager hands this value on only when the dialog procedure returns non-zero. The 1
  // therefore keeps the page active when the rows' result is non-zero and has no effect when it is
  // 0.
  SetWindowLongPtrW(context->window, DWLP_MSGRESULT, 1);
  return result;
}

LRESULT ApplyHandler(HandlerContext* context, UINT, WPARAM, LPARAM lParam) {
  SheetContext* sheet = context->sheet;
  if (!sheet || !sheet->state) return FALSE;
  SheetState* state = sheet->state;
  // PSN_APPLY goes to one page after another, but this part must run once for the sheet. A failed
  // commit returns before applyDone is set, so the next page notified tries again.
  if (!state->applyDone) {
    if (context->kind == kDialogTopPage) {
      void* dm = sheet->working.devMode;
      void* ps = sheet->working.settings;
      if (SyncPublicFields(state, dm, ps)) {
        state->appliedFlag = 1;
        if (state->pfnComPropSheet)
          state->pfnComPropSheet(state->hComPropSheet, CPSFUNC_SET_RESULT, state->pageHandles[0], CPSUI_OK);
      }
    } else if (context->owner) {
      // Marks the owner as a changed page in its property sheet, which enables the Apply button
      // there.
      SendMessageW(GetParent(context->owner), PSM_CHANGED, reinterpret_cast<WPARAM>(context->owner), 0);
    }
    const auto* notify = reinterpret_cast<const PSHNOTIFY*>(lParam);
    // PSHNOTIFY's lParam is 0 for the Apply button and non-zero for OK, so OK skips this commit. A
    // call without a notification commits as well.
    if (!notify || !notify->lParam) {
      if (!CommitWorkingPair(sheet)) return FALSE;
      state->appliedFlag = 1;
      // A sub-dialog's copy hands its confirmed values to the sheet, whose
      // applied pair a later Cancel restores.
      if (SheetContext* owner = sheet->owner) {
        CopySettingsPair(&owner->working, &sheet->working);
        if (!CommitWorkingPair(owner)) return FALSE;
      }
    }
    state->applyDone = 1;
  }
  if (context->pageId == kNoPageRows) return FALSE;
  const LRESULT result = CallRowHandlers(context, PSN_APPLY, 0, lParam, 0);
  // Freed only after the rows have handled PSN_APPLY; needsInit then records that the page has no
  // caches.
  FreeRowCaches(context);
  if (PageControlSet* set = GetPageControlSet(state, context->pageId)) set->needsInit = 1;
  // For PSN_APPLY the 1 is PSNRET_INVALID, which again counts only when the rows' result is
  // non-zero.
  SetWindowLongPtrW(context->window, DWLP_MSGRESULT, 1);
  return result;
}

LRESULT ResetHandler(HandlerContext* context, UINT, WPARAM, LPARAM lParam) {
  SheetContext* sheet = context->sheet;
  if (!sheet || !sheet->state) return TRUE;
  SheetState* state = sheet->state;
  if (!state->applyDone) {
    RestoreWorkingPair(sheet, FALSE);
    state->applyDone = 1;
    // Cancel after an earlier Apply still reports CPSUI_OK, because settings have already been
    // applied.
    if (context->kind == kDialogTopPage && state->appliedFlag && state->pfnComPropSheet)
      state->pfnComPropSheet(state->hComPropSheet, CPSFUNC_SET_RESULT, state->pageHandles[0], CPSUI_OK);
  }
  if (context->pageId != kNoPageRows) {
    // The working pair is restored by now, so the rows refill from the old values before they see
    // PSN_RESET; their caches go last.
    CallRowHandlers(context, kMsgRefill, 0, 0, 0);
    CallRowHandlers(context, PSN_RESET, 0, lParam, 0);
    FreeRowCaches(context);
  }
  return TRUE;
}

LRESULT BroadcastRowsHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallRowHandlers(context, message, wParam, lParam, 0);
}

// Windows can send WM_MEASUREITEM before WM_INITDIALOG, so this uses neither the sheet nor the
// rows.
LRESULT MeasureItemHandler(HandlerContext* context, UINT, WPARAM, LPARAM lParam) {
  auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
  if (!measure) return FALSE;
  HDC dc = GetDC(context->window);
  measure->itemHeight = static_cast<UINT>(ScaleForDpi(dc, 15, LOGPIXELSY));
  if (dc) ReleaseDC(context->window, dc);
  return FALSE;
}

LRESULT PageIdQueryHandler(HandlerContext* context, UINT, WPARAM, LPARAM lParam) {
  // The id goes back through the pointer; the result is FALSE either way, so a sender must look at
  // its variable.
  if (auto* out = reinterpret_cast<UINT*>(lParam)) *out = static_cast<UINT>(context->pageId);
  return FALSE;
}

LRESULT EraseBackgroundHandler(HandlerContext* context, UINT, WPARAM, LPARAM) {
  SheetState* state = context->sheet ? context->sheet->state : nullptr;
  // Posted rather than shown at once, so that the erase can finish before a message box opens. The
  // flag keeps further erases from posting again.
  if (state && !state->warningPosted && state->warnings[0]) {
    state->warningPosted = 1;
    PostMessageW(context->window, kMsgShowWarnings, 0, 0);
  }
  return FALSE;
}

LRESULT ShowWarningListHandler(HandlerContext* context, UINT, WPARAM, LPARAM) {
  SheetState* state = context->sheet ? context->sheet->state : nullptr;
  if (!state) return FALSE;
  WCHAR caption[128] = {};
  LoadStringW(GetPagesResourceModule(), kWarningCaptionString, caption, 128);
  // The flag is still 1 while the boxes are open, so erases they cause post nothing. The texts are
  // freed only after the last box.
  for (WCHAR*& text : state->warnings) {
    if (!text) break;
    MessageBoxW(context->window, text, caption, MB_ICONWARNING);
  }
  for (WCHAR*& text : state->warnings) {
    if (text) GlobalFree(text);
    text = nullptr;
  }
  // The list is gone, so the flag no longer guards anything.
  state->warningPosted = 0;
  return FALSE;
}

LRESULT HelpMessageHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam) {
  SheetState* state = context->sheet ? context->sheet->state : nullptr;
  const PageControlSet* set = GetPageControlSet(state, context->pageId);
  if (context->pageId == kNoPageRows || !set || !state || !state->helpFile) return TRUE;
  if (message == WM_NOTIFY) {
    WinHelpW(context->window, state->helpFile, HELP_CONTEXT, set->helpContext);
    return TRUE;
  }
  HWND target = nullptr;
  if (message == WM_HELP) {
    if (const auto* info = reinterpret_cast<const HELPINFO*>(lParam)) target = static_cast<HWND>(info->hItemHandle);
  } else {
    // Screen coordinates are signed: on a monitor left of the primary one, 0xFFF6 must read as -10
    // and not as 65526.
    POINT point{static_cast<LONG>(static_cast<int16_t>(LOWORD(lParam))),
                static_cast<LONG>(static_cast<int16_t>(HIWORD(lParam)))};
    ScreenToClient(context->window, &point);
    // Unlike WindowFromPoint, this finds disabled controls too, so they can still show their help.
    target = ChildWindowFromPoint(context->window, point);
  }
  // Only controls of the what's-this table have help of their own.
  bool listed = false;
  for (const INT* pair = set->whatsThis; target && pair && pair[0] != 0; pair += 2)
    if (GetDlgCtrlID(target) == pair[0]) listed = true;
  if (!listed) return TRUE;
  // WinHelpW gets the whole table of id and topic pairs and looks up the control's topic itself.
  const auto data = reinterpret_cast<ULONG_PTR>(set->whatsThis);
  if (message == WM_HELP) WinHelpW(target, state->helpFile, HELP_WM_HELP, data);
  else WinHelpW(reinterpret_cast<HWND>(wParam), state->helpFile, HELP_CONTEXTMENU, data);
  return TRUE;
}
