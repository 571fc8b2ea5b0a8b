// The window table: creation and destruction, texts, window longs, state,
// geometry and focus (see win_window.h).
#include <algorithm>
#include <cstring>

#include "platform/ui/user.h"
#include "platform/ui/win_paint.h"
#include "platform/ui/win_controls.h"
#include "platform/ui/window_internal.h"
#include "platform/win/text/name_text.h"
#include "platform/win/module/win_resource.h"
#include "platform/win/base/win_seams.h"

namespace pk::ui {
namespace {

// The map owns the window records, and the rest of the layer passes handles and looks them up
// through Find. A message handler may destroy any window, so a record pointer taken before a send
// has to be looked up again after it. The map itself is allocated once and not freed.
std::map<HWND, std::unique_ptr<Window>>& Table() {
  static auto* table = new std::map<HWND, std::unique_ptr<Window>>;
  return *table;
}
// Reset leaves this counter alone, so a handle kept from before a reset finds no record instead of
// a newer window. Handles go up by 4: 0x10000, 0x10004, 0x10008.
uintptr_t gNextHandle = 0x10000;  // never reused
HWND gFocus = nullptr;
// Holds only overrides; an index without an entry falls back to DefaultMetric.
std::map<int, int>& Metrics() {
  static auto* m = new std::map<int, int>;
  return *m;
}
std::map<int, DWORD>& Colors() {
  static auto* m = new std::map<int, DWORD>;
  return *m;
}

// Frees the records directly: no window hears WM_DESTROY or WM_NCDESTROY, and no backing is
// released here.
void Reset() {
  Table().clear();
  gFocus = nullptr;
  Metrics().clear();
  Colors().clear();
}
const pk::seams::ResetHook gHook(&Reset);

int DefaultMetric(int index) {
  switch (index) {
    case SM_CXSCREEN: return 1920;
    case SM_CYSCREEN: return 1080;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

// Values are laid out as 0xBBGGRR, so the highlight 0xD77800 has blue 0xD7, green 0x78 and red 0.
// An index that is not listed is 0, which is black.
DWORD DefaultColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return 0xFFFFFF;
    case COLOR_BTNFACE: return 0xF0F0F0;
    case COLOR_GRAYTEXT: return 0x6D6D6D;
    case COLOR_HIGHLIGHT: return 0xD77800;
    case COLOR_HIGHLIGHTTEXT: return 0xFFFFFF;
    default: return 0;
  }
}

// Top-left of a window's client area in screen coordinates.
POINT Origin(HWND h) {
  POINT p{0, 0};
  // Adds up the offsets from the window to its topmost parent: a control at (10, 20) in a dialog
  // at (100, 50) gives (110, 70). A null or dead handle gives (0, 0), which lets callers use null
  // for the screen.
  for (Window* w = Find(h); w; w = Find(w->parent)) {
    p.x += w->rect.left;
    p.y += w->rect.top;
  }
  return p;
}

void Unlink(Window* w) {
  if (Window* p = Find(w->parent)) {
    auto& c = p->children;
    c.erase(std::remove(c.begin(), c.end(), w->handle), c.end());
  }
}

}  // namespace

// The pointer stays good while other windows come and go, because each record has its own
// allocation; it dies when DestroyWindow or Reset drops the record.
Window* Find(HWND h) {
  auto& t = Table();
  auto it = t.find(h);
  return it == t.end() ? nullptr : it->second.get();
}

std::u16string ListText(LPCWSTR text) {
  std::u16string s(pk::WideView(text));
  if (s.size() > static_cast<size_t>(kPkMaxListLine)) s.resize(kPkMaxListLine);
  return s;
}

// The id goes in the low word and the code in the high word: id 5 with code 2 gives 0x00020005.
// The send is immediate, so the parent's handler may have destroyed the control by the time this
// returns.
void Notify(HWND control, UINT code) {
  Window* w = Find(control);
  if (!w || !w->parent) return;
  SendMessageW(w->parent, WM_COMMAND, MAKEWPARAM(w->id, code), reinterpret_cast<LPARAM>(control));
}

void SetSystemMetric(int index, int value) { Metrics()[index] = value; }
void SetSystemColor(int index, DWORD color) { Colors()[index] = color; }

// Creates a record (no messages); used by CreateWindowExW and the dialogs.
HWND NewWindow(std::u16string_view className, std::u16string_view text, DWORD style, DWORD exStyle, RECT rect,
               HWND parent, int id, HINSTANCE instance) {
  auto w = std::make_unique<Window>();
  HWND h = reinterpret_cast<HWND>(gNextHandle);
  gNextHandle += 4;
  w->handle = h;
  w->className = className;
  w->kind = KindOfClass(className);
  // A dead parent is stored as null, so a new record never starts with a dangling link.
  w->parent = Find(parent) ? parent : nullptr;
  w->text = text;
  w->style = style;
  w->exStyle = exStyle;
  w->rect = rect;
  w->id = id;
  w->instance = instance;
  // Every record gets a procedure: the dialog one, the control's own, or the default below for
  // kinds without one. No message has been sent yet, so subclassing can only come later.
  w->proc = w->kind == kDialog ? &DialogWndProc : ClassProc(w->kind);
  if (!w->proc) w->proc = &DefWindowProcW;
  if (w->kind == kComboBox || w->kind == kListBox) w->text.clear();
  // Appending puts the new window at the bottom of the z-order. Windows without WS_CHILD are
  // listed as well, so they are destroyed along with their parent.
  if (Window* p = Find(w->parent)) p->children.push_back(h);
  Table()[h] = std::move(w);
  return h;
}

}  // namespace pk::ui

using pk::ui::Find;
using pk::ui::Window;

extern "C" {

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  // Classes are known by name only, so one given as an atom is refused.
  if (!lpClassName || IS_INTRESOURCE(lpClassName)) return nullptr;
  if ((dwStyle & WS_CHILD) && !Find(hWndParent)) return nullptr;
  RECT r{X, Y, X + nWidth, Y + nHeight};
  // For a child the menu argument carries the control id; for other windows it is ignored.
  int id = (dwStyle & WS_CHILD) ? static_cast<int>(reinterpret_cast<intptr_t>(hMenu)) : 0;
  HWND h = pk::ui::NewWindow(pk::WideView(lpClassName), lpWindowName ? pk::WideView(lpWindowName) : u"", dwStyle,
                             dwExStyle, r, hWndParent, id, hInstance);
  // lParam is the caller's parameter itself, not a pointer to a CREATESTRUCT. An answer of -1
  // refuses the window, which then goes through the full destruction below.
  if (SendMessageW(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(lpParam)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  return h;
}

BOOL DestroyWindow(HWND hWnd) {
  Window* w = Find(hWnd);
  if (!w || w->destroying) return FALSE;
  // Set before the first message, so a handler that calls DestroyWindow on the same window again
  // gets FALSE instead of recursing.
  w->destroying = true;
  // The focus is dropped silently, without WM_KILLFOCUS.
  if (pk::ui::gFocus == hWnd) pk::ui::gFocus = nullptr;
  SendMessageW(hWnd, WM_DESTROY, 0, 0);
  // Children go first, each told before it goes.
  w = Find(hWnd);
  // A copy, because each destroyed child unlinks itself from the parent's own list.
  std::vector<HWND> children = w ? w->children : std::vector<HWND>{};
  for (HWND c : children) DestroyWindow(c);
  SendMessageW(hWnd, WM_NCDESTROY, 0, 0);
  w = Find(hWnd);
  if (!w) return TRUE;
  // Unlinking and releasing wait until the last message is handled, so the handle still works
  // inside WM_NCDESTROY and a backing made by a handler is released too.
  pk::ui::Unlink(w);
  pk::ui::ReleaseBacking(hWnd);
  // Others holding the handle (a buddy, the focus) forget it.
  for (auto& [h, other] : pk::ui::Table())
    if (other->buddy == hWnd) other->buddy = nullptr;
  pk::ui::Table().erase(hWnd);
  return TRUE;
}

BOOL IsWindow(HWND hWnd) { return Find(hWnd) ? TRUE : FALSE; }

HWND GetParent(HWND hWnd) {
  Window* w = Find(hWnd);
  return w ? w->parent : nullptr;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
  Window* w = Find(hDlg);
  if (!w) return nullptr;
  // Only direct children are searched, top of the z-order first, so the topmost of several
  // controls sharing an id is the one found.
  for (HWND c : w->children)
    if (Window* cw = Find(c); cw && cw->id == nIDDlgItem) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
  Window* w = Find(hWnd);
  return w ? w->id : 0;
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  // Terminated up front, so a dead window leaves the caller an empty string.
  lpString[0] = 0;
  if (!Find(hWnd)) return 0;
  // Asking by message lets a control or subclass supply its own text. With the default procedure,
  // "Button" read into 5 units gives "Butt" and the answer 4.
  return static_cast<int>(
      SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLengthW(HWND hWnd) { return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  if (!Find(hWnd)) return FALSE;
  // Null becomes an empty text before the send, so the procedure gets a readable string either
  // way.
  return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : u"")) ? TRUE : FALSE;
}

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString) {
  return SetWindowTextW(GetDlgItem(hDlg, nIDDlgItem), lpString);
}

UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax) {
  return static_cast<UINT>(GetWindowTextW(GetDlgItem(hDlg, nIDDlgItem), lpString, cchMax));
}

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) {
  Window* w = Find(hWnd);
  if (!w) return 0;
  switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
  }
  // The DWLP_ slots exist for dialogs only; on any other window these indexes read as 0.
  if (w->kind == pk::ui::kDialog) {
    if (nIndex == DWLP_MSGRESULT) return w->dlgResult;
    if (nIndex == DWLP_DLGPROC) return w->dlgProc;
    if (nIndex == DWLP_USER) return w->dlgUser;
  }
  return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  Window* w = Find(hWnd);
  if (!w) return 0;
  // Read before anything changes, since each path answers with the old value. An index without a
  // case, such as GWLP_HWNDPARENT, changes nothing.
  LONG_PTR old = GetWindowLongPtrW(hWnd, nIndex);
  switch (nIndex) {
    case GWLP_WNDPROC:
      // A null procedure is ignored, so the window keeps the one it has. The old one returned is
      // what a subclass hands to CallWindowProcW.
      if (dwNewLong) w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
      return old;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(dwNewLong); return old;
    case GWLP_ID: w->id = static_cast<int>(dwNewLong); return old;
    // Styles are stored as given: no message goes out and nothing is repainted.
    case GWL_STYLE: w->style = static_cast<DWORD>(dwNewLong); return old;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(dwNewLong); return old;
    case GWLP_USERDATA: w->userData = dwNewLong; return old;
  }
  if (w->kind == pk::ui::kDialog) {
    if (nIndex == DWLP_MSGRESULT) w->dlgResult = dwNewLong;
    if (nIndex == DWLP_DLGPROC) w->dlgProc = dwNewLong;
    if (nIndex == DWLP_USER) w->dlgUser = dwNewLong;
  }
  return old;
}

// The value is cut to a LONG, which suits styles and ids; pointers need the Ptr form where they
// are wider.
LONG GetWindowLongW(HWND hWnd, int nIndex) { return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex)); }
LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
  return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, dwNewLong));
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  Window* w = Find(hWnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (bEnable) w->style &= ~static_cast<DWORD>(WS_DISABLED);
  else w->style |= WS_DISABLED;
  // True only when the state really changes: disabling an enabled window compares 0 with 1 and
  // sends, disabling it again compares 1 with 1 and stays quiet. The style is already updated, so
  // the handler sees the new state.
  if (wasDisabled != !bEnable) {
    if (!bEnable && pk::ui::gFocus == hWnd) pk::ui::gFocus = nullptr;
    SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
  Window* w = Find(hWnd);
  // Looks at the window's own bit only; a disabled parent does not count.
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  Window* w = Find(hWnd);
  if (!w) return FALSE;
  BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  bool show = nCmdShow != SW_HIDE;
  // Noted even when WS_VISIBLE does not change: a dialog template's control shows without that
  // style, so clearing the bit alone would not hide it.
  pk::ui::NoteShow(hWnd, show);
  if (show) w->style |= WS_VISIBLE;
  else w->style &= ~static_cast<DWORD>(WS_VISIBLE);
  if (was != (show ? TRUE : FALSE)) SendMessageW(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  return was;
}

// Visible when it and every parent carry WS_VISIBLE.
BOOL IsWindowVisible(HWND hWnd) {
  Window* w = Find(hWnd);
  if (!w) return FALSE;
  // Stricter than ShowsOnScreen, which also accepts template controls that lack the style.
  for (; w; w = Find(w->parent))
    if (!(w->style & WS_VISIBLE)) return FALSE;
  return TRUE;
}

// The old focus hears WM_KILLFOCUS (and its control tells the parent) before
// the new one is set and hears WM_SETFOCUS.
HWND SetFocus(HWND hWnd) {
  HWND old = pk::ui::gFocus;
  if (hWnd && !Find(hWnd)) return nullptr;
  if (old == hWnd) return old;
  if (Find(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  // Checked again because the WM_KILLFOCUS handler may have destroyed the window that was to get
  // the focus.
  if (hWnd && !Find(hWnd)) return nullptr;
  pk::ui::gFocus = hWnd;
  if (hWnd) SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  // The old window may have been destroyed by either handler, and a dead handle is not given back.
  return Find(old) ? old : nullptr;
}

HWND GetFocus(void) { return Find(pk::ui::gFocus) ? pk::ui::gFocus : nullptr; }

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
  Window* w = Find(hWnd);
  if (!w || !lpRect) return FALSE;
  // The parent's origin, because the window's rect already holds its own offset.
  POINT o = pk::ui::Origin(w->parent);
  *lpRect = {w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
  return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  Window* w = Find(hWnd);
  if (!w || !lpRect) return FALSE;
  *lpRect = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL ScreenToClient(HWND hWnd, POINT* lpPoint) {
  if (!Find(hWnd) || !lpPoint) return FALSE;
  POINT o = pk::ui::Origin(hWnd);
  lpPoint->x -= o.x;
  lpPoint->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND hWnd, POINT* lpPoint) {
  if (!Find(hWnd) || !lpPoint) return FALSE;
  POINT o = pk::ui::Origin(hWnd);
  lpPoint->x += o.x;
  lpPoint->y += o.y;
  return TRUE;
}

int MapWindowPoints(HWND hWndFrom, HWND hWndTo, POINT* lpPoints, UINT cPoints) {
  POINT from = pk::ui::Origin(hWndFrom), to = pk::ui::Origin(hWndTo);
  // From a control at (110, 70) to its dialog at (100, 50) the shift is (10, 20), so (3, 4)
  // becomes (13, 24). A null window stands for the screen.
  LONG dx = from.x - to.x, dy = from.y - to.y;
  for (UINT i = 0; lpPoints && i < cPoints; ++i) {
    lpPoints[i].x += dx;
    lpPoints[i].y += dy;
  }
  // The shift is returned even without points, x in the low word and y in the high: (10, 20) gives
  // 0x0014000A. Each half is cut to 16 bits, so -1 becomes 0xFFFF.
  return MAKELONG(static_cast<WORD>(static_cast<SHORT>(dx)), static_cast<WORD>(static_cast<SHORT>(dy)));
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL) {
  // SWP_NOZORDER is needed because the null handle equals HWND_TOP and would raise the window. The
  // repaint flag is unused.
  return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight, SWP_NOZORDER);
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  Window* w = Find(hWnd);
  if (!w) return FALSE;
  // Taken before the move, which overwrites left and top. Moving (10, 10, 60, 30) to (100, 5) with
  // SWP_NOSIZE keeps 50 by 20 and ends at (100, 5, 150, 25).
  LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  if (!(uFlags & SWP_NOMOVE)) {
    w->rect.left = X;
    w->rect.top = Y;
  }
  if (!(uFlags & SWP_NOSIZE)) {
    width = cx;
    height = cy;
  }
  w->rect.right = w->rect.left + width;
  w->rect.bottom = w->rect.top + height;
  if (!(uFlags & SWP_NOZORDER)) {
    if (Window* p = Find(w->parent)) {
      auto& c = p->children;
      // Removed before the search, so the position found is valid in the list it is inserted into.
      c.erase(std::remove(c.begin(), c.end(), hWnd), c.end());
      if (hWndInsertAfter == HWND_TOP) {
        c.insert(c.begin(), hWnd);
      } else if (hWndInsertAfter == HWND_BOTTOM) {
        c.push_back(hWnd);
      } else {
        auto at = std::find(c.begin(), c.end(), hWndInsertAfter);
        // Goes right below the named sibling: with A, B, C, placing C after A gives A, C, B. A
        // handle that is not a sibling puts the window at the bottom.
        c.insert(at == c.end() ? c.end() : at + 1, hWnd);
      }
    }
  }
  if (uFlags & SWP_SHOWWINDOW) ShowWindow(hWnd, SW_SHOW);
  // Runs last, so hiding wins when both flags are given.
  if (uFlags & SWP_HIDEWINDOW) ShowWindow(hWnd, SW_HIDE);
  return TRUE;
}

BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl) {
  Window* w = Find(hWnd);
  if (!w || !lpwndpl) return FALSE;
  lpwndpl->flags = 0;
  lpwndpl->showCmd = (w->style & WS_VISIBLE) ? SW_SHOWNORMAL : SW_HIDE;
  lpwndpl->ptMinPosition = {-1, -1};
  lpwndpl->ptMaxPosition = {-1, -1};
  lpwndpl->rcNormalPosition = w->rect;
  return TRUE;
}

// Paints at once: the window and its visible children hear WM_PAINT (owner-
// drawn lists then ask their owner to draw each line).
BOOL UpdateWindow(HWND hWnd) {
  Window* w = Find(hWnd);
  if (!w) return FALSE;
  // Copied before painting, since a WM_PAINT handler may add or destroy children.
  std::vector<HWND> children = w->children;
  // The whole client area is marked, so the window is painted in full even when nothing was
  // waiting.
  InvalidateRect(hWnd, nullptr, TRUE);
  SendMessageW(hWnd, WM_PAINT, 0, 0);
  for (HWND c : children)
    if (pk::ui::ShowsOnScreen(c)) UpdateWindow(c);
  return TRUE;
}

HWND ChildWindowFromPoint(HWND hWndParent, POINT Point) {
  Window* w = Find(hWndParent);
  if (!w) return nullptr;
  // Takes the topmost child containing the point, hidden and disabled ones included. Right and
  // bottom edges are outside: a child spanning 10 to 20 is missed at x = 20.
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (cw && Point.x >= cw->rect.left && Point.x < cw->rect.right && Point.y >= cw->rect.top &&
        Point.y < cw->rect.bottom)
      return c;
  }
  LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  return Point.x >= 0 && Point.y >= 0 && Point.x < width && Point.y < height ? hWndParent : nullptr;
}

BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  if (!Find(hDlg)) return FALSE;
  // Both ends are included and ids without a control are skipped. A chosen id outside the range
  // clears the whole group.
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
    if (HWND b = GetDlgItem(hDlg, id))
      SendMessageW(b, BM_SETCHECK, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND b = GetDlgItem(hDlg, nIDButton);
  if (!b) return FALSE;
  SendMessageW(b, BM_SETCHECK, uCheck, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  // A control that does not exist answers 0, the same as BST_UNCHECKED.
  return static_cast<UINT>(SendMessageW(GetDlgItem(hDlg, nIDButton), BM_GETCHECK, 0, 0));
}

int GetSystemMetrics(int nIndex) {
  auto it = pk::ui::Metrics().find(nIndex);
  // The lookup tests for an entry, not a nonzero value, so an override of 0 counts.
  return it != pk::ui::Metrics().end() ? it->second : pk::ui::DefaultMetric(nIndex);
}

DWORD GetSysColor(int nIndex) {
  auto it = pk::ui::Colors().find(nIndex);
  return it != pk::ui::Colors().end() ? it->second : pk::ui::DefaultColor(nIndex);
}

}  // extern "C"
