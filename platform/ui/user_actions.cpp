// The user's actions and readers (see user.h).
#include <algorithm>

#include "platform/ui/control_paint.h"
#include "platform/ui/user.h"
#include "platform/ui/win_common_controls.h"
#include "platform/ui/win_paint.h"
#include "platform/ui/window_internal.h"

namespace pk::ui {
namespace {

// A disabled control, or a handle without a window record, takes no action from a person. The
// action functions test this first and return without sending anything.
bool Usable(HWND h) { return IsWindowEnabled(h) && Find(h); }

// A person's selection of a line; notifications as the control sends them.
void Choose(HWND h, int index) {
  // The record is used without a null test, so the caller must have looked the control up just
  // before. Select does so after moving the focus.
  Window* w = Find(h);
  if (w->kind == kTabControl) {
    // The parent may keep the selected tab; a click on it changes nothing.
    if (index == w->selection) return;
    // One header on the stack serves both notifications and only its code changes between them.
    // The parent can read it during the call but must not keep the pointer.
    NMHDR n{h, static_cast<UINT_PTR>(w->id), TCN_SELCHANGING};
    if (SendMessageW(w->parent, WM_NOTIFY, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&n))) return;
    // The parent's handler may have destroyed the control, so the handle is looked up again
    // instead of trusting the old record pointer.
    if (!Find(h)) return;
    // The tab moves between the two notifications: a handler of TCN_SELCHANGING still sees the old
    // selection, one of TCN_SELCHANGE the new one.
    SendMessageW(h, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    n.code = TCN_SELCHANGE;
    if ((w = Find(h))) SendMessageW(w->parent, WM_NOTIFY, static_cast<WPARAM>(w->id), reinterpret_cast<LPARAM>(&n));
    return;
  }
  if (w->kind == kComboBox) {
    bool wasDropped = w->dropped;
    // A closed list is opened first, as a person would have to; a list already open is not asked
    // to open again.
    if (!wasDropped) SendMessageW(h, CB_SHOWDROPDOWN, TRUE, 0);
    if (!Find(h)) return;
    // The selection is set before the notifications, so a parent that asks for it while handling
    // CBN_SELCHANGE gets the new line.
    SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Notify(h, CBN_SELCHANGE);
    Notify(h, CBN_SELENDOK);
    SendMessageW(h, CB_SHOWDROPDOWN, FALSE, 0);
  } else {
    SendMessageW(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // A list box without LBS_NOTIFY changes its selection silently. The lookup is repeated because
    // the message before may have run code that destroyed the list.
    if ((w = Find(h)) && (w->style & LBS_NOTIFY)) Notify(h, LBN_SELCHANGE);
  }
}

}  // namespace

void Click(HWND control) {
  if (!Usable(control)) return;
  Window* w = Find(control);
  // Only a button with WS_TABSTOP takes the focus; other controls are clicked with the focus left
  // where it was.
  if (w->kind == kButton && (w->style & WS_TABSTOP)) SetFocus(control);
  SendMessageW(control, BM_CLICK, 0, 0);
  // Handlers may post messages instead of acting at once. Draining the queue lets the caller see
  // those effects too when the action returns.
  PumpMessages();
}

void ClickItem(HWND dialog, int id) { Click(GetDlgItem(dialog, id)); }

void Focus(HWND control) {
  if (!Usable(control)) return;
  SetFocus(control);
  PumpMessages();
}

void Type(HWND control, std::u16string_view text) {
  if (!Usable(control)) return;
  SetFocus(control);
  // Moving the focus runs handlers that may destroy the control, so the record is fetched after
  // it, not before.
  Window* w = Find(control);
  if (!w) return;
  // An empty selection at the end puts the caret behind the present text: for "ab" both ends
  // become 2, and the typed characters follow it.
  w->selStart = w->selEnd = static_cast<int>(w->text.size());
  // One message goes out per UTF-16 unit, so a character outside the basic plane arrives as two.
  for (char16_t c : text) SendMessageW(control, WM_CHAR, c, 1);
  PumpMessages();
}

void Replace(HWND control, std::u16string_view text) {
  if (!Usable(control)) return;
  SetFocus(control);
  Window* w = Find(control);
  if (!w) return;
  w->selStart = 0;
  w->selEnd = static_cast<int>(w->text.size());
  // Empty text has no first character to overwrite the selection, so a single backspace removes
  // it. A control already empty gets no key at all.
  if (text.empty() && w->selEnd > 0) SendMessageW(control, WM_CHAR, VK_BACK, 1);
  for (char16_t c : text) SendMessageW(control, WM_CHAR, c, 1);
  PumpMessages();
}

bool Select(HWND control, int index) {
  Window* w = Find(control);
  // With three lines the indexes 0 to 2 pass. False means the choice was not tried; true does not
  // promise a change, since a tab's parent may refuse it.
  if (!w || !Usable(control) || index < 0 || index >= static_cast<int>(w->lines.size())) return false;
  SetFocus(control);
  if (!Find(control)) return false;
  Choose(control, index);
  PumpMessages();
  return true;
}

bool SelectText(HWND control, std::u16string_view text) {
  Window* w = Find(control);
  if (!w) return false;
  // The match is exact and the first one wins, so a later line with the same text can be reached
  // only by index through Select.
  for (size_t i = 0; i < w->lines.size(); ++i)
    if (w->lines[i].text == text) return Select(control, static_cast<int>(i));
  return false;
}

// Sends just the double-click notification and leaves the selection alone, so a parent that reads
// the selection needs a Select before it.
void DoubleClick(HWND control) {
  Window* w = Find(control);
  if (!w || !Usable(control)) return;
  if (w->kind == kComboBox) Notify(control, CBN_DBLCLK);
  if (w->kind == kListBox && (w->style & LBS_NOTIFY)) Notify(control, LBN_DBLCLK);
  if (w->kind == kButton) Notify(control, BN_DOUBLECLICKED);
  PumpMessages();
}

void DropDown(HWND combo) {
  if (!Usable(combo)) return;
  SetFocus(combo);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  PumpMessages();
}

// Unlike DropDown there is no test for a disabled combo, so a list whose combo was disabled while
// open still gets the message to close.
void CloseUp(HWND combo) {
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  PumpMessages();
}

// Each press moves by one within the range (staying at an end) and tells
// the parent the position it now holds.
void Spin(HWND updown, int steps) {
  for (int i = 0; i < std::abs(steps); ++i) {
    if (!Find(updown) || !Usable(updown)) return;
    SendMessageW(updown, UDM_GETPOS, 0, 0);  // an arrow press starts from the buddy's number
    Window* w = Find(updown);
    if (!w) return;
    // The range may run backwards, with the minimum above the maximum, while std::clamp needs its
    // bounds in order.
    int lo = std::min(w->minimum, w->maximum), hi = std::max(w->minimum, w->maximum);
    // Positive steps go towards the maximum. With minimum 10 and maximum 0, one step up from 5
    // takes direction -1 and gives 4; one step down gives 6.
    int direction = (steps > 0) == (w->maximum >= w->minimum) ? 1 : -1;
    SendMessageW(updown, UDM_SETPOS, 0, MAKELPARAM(std::clamp(w->position + direction, lo, hi), 0));
    // The parent is told the position read back from the record after the control has handled the
    // message, not the one asked for.
    if (!(w = Find(updown))) return;
    UINT scroll = (w->style & 0x0040) ? WM_HSCROLL : WM_VSCROLL;  // UDS_HORZ
    SendMessageW(w->parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, w->position), reinterpret_cast<LPARAM>(updown));
    if ((w = Find(updown)))
      SendMessageW(w->parent, scroll, MAKEWPARAM(SB_ENDSCROLL, w->position), reinterpret_cast<LPARAM>(updown));
  }
  PumpMessages();
}

void PressKey(HWND list, UINT virtualKey) {
  if (!Usable(list)) return;
  SetFocus(list);
  SendMessageW(list, WM_KEYDOWN, virtualKey, 1);
  PumpMessages();
}

void Wheel(HWND control, int notches) {
  if (!Usable(control)) return;
  // The sign is turned so that positive notches scroll down. One notch gives -120, stored as 65416
  // in the high word; the receiver gets the sign back by reading it as a signed 16-bit number.
  SendMessageW(control, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-notches * WHEEL_DELTA)), 0);
  PumpMessages();
}

void ScrollBarClick(HWND control, UINT code, int position) {
  if (!Usable(control)) return;
  SendMessageW(control, WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)), 0);
  // A scroll ends with SB_ENDSCROLL, as when the mouse button is let go, unless handling the first
  // message destroyed the control.
  if (Find(control)) SendMessageW(control, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
  PumpMessages();
}

int TopLine(HWND control) {
  Window* w = Find(control);
  return w ? w->topIndex : 0;
}

int TreeSelection(HWND tree) {
  Window* w = Find(tree);
  if (!w) return -1;
  // No caret ends the loop before it starts and gives -1. The result is an index into the stored
  // items, whatever their depth in the tree.
  for (size_t i = 0; w->treeCaret && i < w->treeItems.size(); ++i)
    if (w->treeItems[i].first == w->treeCaret) return static_cast<int>(i);
  return -1;
}

std::u16string Text(HWND window) {
  Window* w = Find(window);
  return w ? w->text : u"";
}
// This asks the control by message instead of reading its record. A destroyed button answers 0,
// the same as BST_UNCHECKED.
int CheckState(HWND button) { return static_cast<int>(SendMessageW(button, BM_GETCHECK, 0, 0)); }
int Selection(HWND control) {
  Window* w = Find(control);
  return w ? w->selection : -1;
}
std::vector<Line> Lines(HWND control) {
  std::vector<Line> out;
  // Lines keep their stored order, so a position in the result is the index that Select takes.
  if (Window* w = Find(control))
    for (const auto& l : w->lines) out.push_back({l.text, l.data});
  return out;
}
bool Enabled(HWND window) { return IsWindowEnabled(window) != FALSE; }
bool Visible(HWND window) { return IsWindowVisible(window) != FALSE; }
// Stricter than Visible in one way and wider in another: ShowsOnScreen looks at the parents too,
// and counts a dialog's control as showing until it is hidden.
bool Shown(HWND window) { return Find(window) && ShowsOnScreen(window); }
RECT ShownPart(HWND window) { return VisiblePart(window); }
bool TextShowsWhole(HWND window) { return TextFits(window); }
std::u16string ClassName(HWND window) {
  Window* w = Find(window);
  return w ? w->className : u"";
}
DWORD Style(HWND window) {
  Window* w = Find(window);
  return w ? w->style : 0;
}
std::vector<HWND> Children(HWND window) {
  Window* w = Find(window);
  // The caller gets a copy of the list, so it can act on the children while windows are created or
  // destroyed; a handle in it may then be out of date.
  return w ? w->children : std::vector<HWND>();
}

}  // namespace pk::ui
