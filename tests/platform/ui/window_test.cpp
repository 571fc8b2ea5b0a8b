// Windows and messages: the procedure chain, the dialog procedure's result
// rule, posting and pumping, destruction, focus order and the cut of texts
// copied into callers' buffers.
#include <algorithm>
#include <set>

#include "platform/ui/ui_test_support.h"

namespace {

using pk::test::UiTest;

// Drives windows and controls through the Win32 calls on a dialog the fixture opens with
// Open(100). Tests steer that dialog through log_.answer, whose return value acts as the dialog
// procedure's answer, and read log_.messages or the pk::ui recorder to see what arrived. The
// subclass procedures are plain functions that can't capture anything, so the procedure they
// forward to and what they note live in namespace-level variables, which a test must set before
// messages reach them.
WNDPROC gOldProc = nullptr;
int gSubclassCalls = 0;
LRESULT CountingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ++gSubclassCalls;
  return CallWindowProcW(gOldProc, h, msg, wp, lp);
}

TEST_F(UiTest, SubclassingChainsToThePreviousProcedure) {
  HWND dlg = Open(100);
  HWND edit = GetDlgItem(dlg, 101);
  ASSERT_NE(edit, nullptr);
  WNDPROC own = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC));
  ASSERT_NE(own, nullptr);
  gSubclassCalls = 0;
  // The swap returns the procedure it replaces. CountingProc forwards through gOldProc, so no
  // message may reach the edit before this assignment is done.
  gOldProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
  EXPECT_EQ(gOldProc, own);
  EXPECT_TRUE(SetWindowTextW(edit, u"Letter"));
  EXPECT_EQ(pk::ui::Text(edit), u"Letter");  // the edit's own procedure was reached
  // The single count covers both calls above: setting the text sends one message through the
  // chain, and pk::ui::Text reads it back without adding another.
  EXPECT_EQ(gSubclassCalls, 1);
  EXPECT_EQ(GetWindowLongPtrW(edit, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&CountingProc));
}

TEST_F(UiTest, DialogProcedureResultRule) {
  HWND dlg = Open(100);
  NMHDR hdr{GetDlgItem(dlg, 101), 101, 0xFFFFFED8u};
  struct Case {
    INT_PTR answer;
    LONG_PTR msgResult;
    // A dialog procedure's return value only says whether it handled the message; the real result
    // is stored in DWLP_MSGRESULT. So {FALSE, 1} gives 0, as the stored 1 is ignored, and {TRUE,
    // 7} gives 7, which shows the stored value passes through unchanged and isn't reduced to a
    // truth value.
    LRESULT expected;
  } cases[] = {{TRUE, 1, 1}, {FALSE, 1, 0}, {TRUE, 0, 0}, {TRUE, 7, 7}};
  for (const auto& c : cases) {
    log_.answer = [&](HWND h, UINT msg, WPARAM, LPARAM) -> INT_PTR {
      if (msg != WM_NOTIFY) return FALSE;
      SetWindowLongPtrW(h, DWLP_MSGRESULT, c.msgResult);
      return c.answer;
    };
    EXPECT_EQ(SendMessageW(dlg, WM_NOTIFY, 101, reinterpret_cast<LPARAM>(&hdr)), c.expected)
        << c.answer << " " << c.msgResult;
  }
  // WM_VKEYTOITEM takes the procedure's answer itself.
  log_.answer = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_VKEYTOITEM ? -2 : FALSE; };
  // No DWLP_MSGRESULT is stored here, so -2 can only be the procedure's own return value.
  EXPECT_EQ(SendMessageW(dlg, WM_VKEYTOITEM, VK_DOWN, 0), -2);
  log_.answer = nullptr;
  // Without an answer the result is -1, which tells a list box to carry out the key's default
  // action; 0 would mean selecting item 0.
  EXPECT_EQ(SendMessageW(dlg, WM_VKEYTOITEM, VK_DOWN, 0), -1);
}

TEST_F(UiTest, PostedMessagesArriveAtThePump) {
  HWND dlg = Open(100);
  // Opening the dialog may already have logged messages, so the log starts empty for the
  // comparisons below.
  log_.messages.clear();
  EXPECT_TRUE(PostMessageW(dlg, WM_USER + 5, 1, 2));
  EXPECT_TRUE(PostMessageW(dlg, WM_USER + 6, 3, 4));
  // Posting only queues: the dialog procedure hasn't run until PumpMessages, which returns how
  // many messages it delivered.
  EXPECT_TRUE(log_.messages.empty());
  EXPECT_EQ(PumpMessages(), 2);
  EXPECT_EQ(log_.messages, (std::vector<UINT>{WM_USER + 5, WM_USER + 6}));
  EXPECT_EQ(PumpMessages(), 0);
  // A message posted to a window destroyed before the pump is dropped.
  EXPECT_TRUE(PostMessageW(dlg, WM_USER + 7, 0, 0));
  DestroyWindow(dlg);
  // Destruction sends messages of its own, so the log is cleared after DestroyWindow; what remains
  // could only come from the pump.
  log_.messages.clear();
  PumpMessages();
  EXPECT_TRUE(log_.messages.empty());
}

// The recorder keeps a copy of the data a message points at, since the
// sender's buffer is gone by the time a test reads the record.
void SendFromALocalBuffer(HWND edit) {
  WCHAR text[] = u"Legal";
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  // Overwrites the terminator too, so a recorder that kept just the pointer could not give back
  // "Legal".
  std::fill(std::begin(text), std::end(text), u'x');
}

TEST_F(UiTest, RecordedMessagesKeepTheDataTheyPointedAt) {
  HWND dlg = Open(100);
  HWND edit = GetDlgItem(dlg, 101);
  pk::ui::Record(edit);
  SendFromALocalBuffer(edit);
  // A null text pointer is a valid WM_SETTEXT; its record must hold no data and must not be
  // mistaken for an empty string.
  SendMessageW(edit, WM_SETTEXT, 0, 0);
  const auto recorded = pk::ui::Recorded(edit);
  std::vector<std::u16string> texts;
  for (const auto& m : recorded) {
    if (m.message != WM_SETTEXT) continue;
    const auto units = m.DataAs<WCHAR>();
    // Building the string from a bare pointer needs a terminator, so the recorded copy has to
    // include the closing zero.
    texts.push_back(units.empty() ? u"(none)" : std::u16string(units.data()));
  }
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"Legal", u"(none)"}));
}

TEST_F(UiTest, DestroyedWindowsStayInvalid) {
  HWND dlg = Open(100);
  HWND edit = GetDlgItem(dlg, 101);
  // Recording starts right before the destruction, so WM_DESTROY can be expected as the very first
  // entry.
  pk::ui::Record(dlg);
  pk::ui::Record(edit);
  EXPECT_TRUE(DestroyWindow(dlg));
  // The dialog hears WM_DESTROY before its children go.
  auto parent = pk::ui::Recorded(dlg), child = pk::ui::Recorded(edit);
  ASSERT_FALSE(parent.empty());
  EXPECT_EQ(parent.front().message, static_cast<UINT>(WM_DESTROY));
  EXPECT_TRUE(std::any_of(child.begin(), child.end(), [](const auto& m) { return m.message == WM_DESTROY; }));
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_FALSE(DestroyWindow(dlg));
  // Messages to a dead window return 0 and reach no procedure, while posting reports failure.
  EXPECT_EQ(SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_EQ(SendMessageW(dlg, WM_NOTIFY, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(dlg, WM_USER, 0, 0));
  EXPECT_EQ(GetDlgItem(dlg, 101), nullptr);
  // Handles are never handed out again.
  std::set<HWND> fresh;
  for (int i = 0; i < 50; ++i) {
    HWND h = CreateWindowExW(0, u"Static", u"x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Each window is destroyed before the next is created, which is when a reused slot would give
    // the same value again. A set size of 50 shows that the new handles also differ from each
    // other.
    fresh.insert(h);
    DestroyWindow(h);
  }
  EXPECT_EQ(fresh.count(dlg), 0u);
  EXPECT_EQ(fresh.count(edit), 0u);
  EXPECT_EQ(fresh.size(), 50u);
}

std::vector<std::string>* gOrder = nullptr;
WNDPROC gListProc = nullptr;
LRESULT OrderProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // A null gOrder switches the note off while the message is still passed on.
  if (msg == WM_SETFOCUS && gOrder) gOrder->push_back("list focused");
  return CallWindowProcW(gListProc, h, msg, wp, lp);
}

TEST_F(UiTest, FocusMoveTellsTheOldControlsParentFirst) {
  HWND dlg = Open(100);
  HWND edit = GetDlgItem(dlg, 101), list = GetDlgItem(dlg, 104);
  std::vector<std::string> order;
  gOrder = &order;
  gListProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OrderProc)));
  log_.answer = [&](HWND, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
    // WM_COMMAND packs the control's id in the low word and the notification code in the high
    // word.
    if (msg == WM_COMMAND && LOWORD(wp) == 101 && HIWORD(wp) == EN_KILLFOCUS) order.push_back("edit lost");
    return FALSE;
  };
  pk::ui::Focus(edit);
  EXPECT_EQ(GetFocus(), edit);
  pk::ui::Focus(list);
  // The list keeps OrderProc after this, so the pointer to the local vector is dropped before
  // later focus changes.
  gOrder = nullptr;
  EXPECT_EQ(GetFocus(), list);
  EXPECT_EQ(order, (std::vector<std::string>{"edit lost", "list focused"}));
  // A disabled control cannot take the focus from a user.
  EnableWindow(edit, FALSE);
  pk::ui::Focus(edit);
  EXPECT_EQ(GetFocus(), list);
}

TEST_F(UiTest, TextsAreCutToTheCallersBuffer) {
  HWND dlg = Open(100);
  HWND label = GetDlgItem(dlg, 109);
  std::u16string long300(300, u'a');
  // Index 127 is the first unit that doesn't fit: a buffer of 128 holds 127 units and the
  // terminator. The Z must therefore be missing, with 'a' at 126 and zero at 127.
  long300[127] = u'Z';
  ASSERT_TRUE(SetWindowTextW(label, long300.c_str()));
  EXPECT_EQ(GetWindowTextLengthW(label), 300);
  std::vector<WCHAR> buf(128, u'#');
  EXPECT_EQ(GetWindowTextW(label, buf.data(), 128), 127);
  EXPECT_EQ(buf[126], u'a');
  EXPECT_EQ(buf[127], 0);
  WCHAR small[4];
  EXPECT_EQ(GetDlgItemTextW(dlg, 109, small, 4), 3u);
  EXPECT_EQ(std::u16string(small), u"aaa");
  EXPECT_EQ(GetWindowTextW(label, small, 0), 0);
  // A count of 1 leaves room for the terminator alone, so the result is 0 and small[0] changes
  // from 'a' to zero.
  EXPECT_EQ(SendMessageW(label, WM_GETTEXT, 1, reinterpret_cast<LPARAM>(small)), 0);
  EXPECT_EQ(small[0], 0);
  // A line longer than any list keeps is kept as its first kPkMaxListLine units.
  HWND list = GetDlgItem(dlg, 104);
  std::u16string long2000(2000, u'b');
  // LB_ADDSTRING returns the new line's index, 0 in an empty list, even though the text is cut.
  ASSERT_EQ(SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(long2000.c_str())), 0);
  EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 0, 0), 1024);
  // LB_GETTEXT takes no buffer size, so the caller provides the length from LB_GETTEXTLEN plus
  // one: 1024 + 1.
  std::vector<WCHAR> line(1025, u'#');
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line.data())), 1024);
  EXPECT_EQ(line[1024], 0);
  HWND combo = GetDlgItem(dlg, 102);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(long2000.c_str()));
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 0, 0), 1024);
}

TEST_F(UiTest, GeometryAndZOrder) {
  HWND dlg = Open(100);
  SetWindowPos(dlg, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT r;
  ASSERT_TRUE(GetClientRect(dlg, &r));
  EXPECT_EQ(r.right, 400);   // 200 dialog units at 8 / 4
  EXPECT_EQ(r.bottom, 300);  // 150 at 16 / 8
  HWND edit = GetDlgItem(dlg, 101);
  ASSERT_TRUE(GetWindowRect(edit, &r));
  // The edit sits at (20, 20) in the dialog's client area, so on the screen it is at 100 + 20 and
  // 50 + 20.
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.top, 70);
  POINT p{r.left, r.top};
  ScreenToClient(dlg, &p);
  EXPECT_EQ(p.x, 20);
  EXPECT_EQ(p.y, 20);
  EXPECT_EQ(ChildWindowFromPoint(dlg, p), edit);
  // p is still in the dialog's client coordinates; moved into the edit's own space, 20 becomes 0.
  MapWindowPoints(dlg, edit, &p, 1);
  EXPECT_EQ(p.x, 0);
  // z-order: the edit goes to the bottom; its position stays.
  ASSERT_TRUE(SetWindowPos(edit, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  ASSERT_TRUE(GetWindowRect(edit, &r));
  EXPECT_EQ(r.left, 120);
  POINT q{25, 25};
  // The bottom of the z-order changes nothing for a point that no sibling covers.
  EXPECT_EQ(ChildWindowFromPoint(dlg, q), edit);
  WINDOWPLACEMENT wp{};
  // The caller must fill in the structure's length before the call.
  wp.length = sizeof wp;
  ASSERT_TRUE(GetWindowPlacement(dlg, &wp));
  EXPECT_EQ(wp.rcNormalPosition.left, 100);
  pk::ui::SetSystemMetric(SM_CXSCREEN, 800);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0xFFFFFFu);
}

}  // namespace
