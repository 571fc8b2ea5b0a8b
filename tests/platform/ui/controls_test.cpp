// The standard controls as a user drives them: limits, undo, number-only
// edits, lists with tab stops and keys, combo selections, up-downs, check
// boxes and radio groups, and the notifications their parent hears.
#include <algorithm>
#include <functional>

#include "platform/ui/ui_test_support.h"
#include "platform/ui/win_common_controls.h"

namespace {

using pk::test::UiTest;

// Searches the whole log for the exact pair of control id and code. It ignores order and repeats,
// and an entry stays until the log is cleared, so a test that must tie a notification to one
// action clears the log first.
bool Heard(const pk::test::DialogLog& log, int id, int code) {
  return std::find(log.commands.begin(), log.commands.end(), std::make_pair(id, code)) != log.commands.end();
}

TEST_F(UiTest, TypingHonoursLimitsAndStyles) {
  HWND dlg = Open(100);
  HWND combo = GetDlgItem(dlg, 102);
  SendMessageW(combo, CB_LIMITTEXT, 32, 0);
  // The limit of 32 counts characters, so the last 8 of the 40 typed are dropped and the first 32
  // stay.
  pk::ui::Type(combo, std::u16string(40, u'x'));
  EXPECT_EQ(pk::ui::Text(combo).size(), 32u);
  EXPECT_TRUE(Heard(log_, 102, CBN_EDITCHANGE));

  HWND edit = GetDlgItem(dlg, 101);
  // The limit covers the text already present: "Name" uses 4 of the 6, so "AB" fits and "C" meets
  // the limit, which raises EN_MAXTEXT.
  SendMessageW(edit, EM_LIMITTEXT, 6, 0);
  pk::ui::Type(edit, u"ABCD");  // "Name" is there already
  EXPECT_EQ(pk::ui::Text(edit), u"NameAB");
  EXPECT_TRUE(Heard(log_, 101, EN_MAXTEXT));

  // Number-only set later through the style refuses letters.
  SendMessageW(edit, EM_LIMITTEXT, 0, 0);
  // The limit of 6 is lifted just before, so only the number style can refuse a letter in what
  // follows.
  pk::ui::Replace(edit, u"12");
  // The new bit is joined to the current style, because writing ES_NUMBER alone would clear the
  // other style bits of the edit.
  SetWindowLongPtrW(edit, GWL_STYLE, GetWindowLongPtrW(edit, GWL_STYLE) | ES_NUMBER);
  // Each character is judged on its own: "3" and "4" are added to "12" while the "a" between them
  // is dropped, without refusing the rest.
  pk::ui::Type(edit, u"3a4");
  EXPECT_EQ(pk::ui::Text(edit), u"1234");

  // Read-only refuses everything typed; the program may still set the text.
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  EXPECT_TRUE(pk::ui::Style(edit) & ES_READONLY);
  pk::ui::Type(edit, u"5");
  EXPECT_EQ(pk::ui::Text(edit), u"1234");
  // Read-only binds the keyboard path and not WM_SETTEXT, so the program's text replaces "1234"
  // although the style is still set.
  SetWindowTextW(edit, u"7");
  EXPECT_EQ(pk::ui::Text(edit), u"7");
}

TEST_F(UiTest, OneStepUndo) {
  HWND dlg = Open(100);
  HWND edit = GetDlgItem(dlg, 101);
  // Text set by the program leaves nothing to undo, so EM_CANUNDO must answer 0 until something is
  // typed.
  SetWindowTextW(edit, u"Draft");
  EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), 0);
  // Setting the text can itself notify the parent. With the log emptied here, the EN_CHANGE found
  // below must come from the typing.
  log_.commands.clear();
  pk::ui::Type(edit, u" two");
  EXPECT_EQ(pk::ui::Text(edit), u"Draft two");
  EXPECT_TRUE(Heard(log_, 101, EN_CHANGE));
  EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), 1);
  // One undo takes back the whole typed run " two", not just its last letter, and answers 1
  // because there was something to restore.
  EXPECT_EQ(SendMessageW(edit, EM_UNDO, 0, 0), 1);
  EXPECT_EQ(pk::ui::Text(edit), u"Draft");
  pk::ui::Replace(edit, u"Final");
  // Replace leaves an edit that could be undone. Emptying the buffer forgets that step but keeps
  // the text, so the undo that follows answers 0 and "Final" stays.
  SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
  EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), 0);
  EXPECT_EQ(SendMessageW(edit, EM_UNDO, 0, 0), 0);
  EXPECT_EQ(pk::ui::Text(edit), u"Final");
  SendMessageW(edit, EM_SETPASSWORDCHAR, u'*', 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), u'*');
}

TEST_F(UiTest, ListLinesTabStopsAndKeys) {
  HWND dlg = Open(100);
  HWND list = GetDlgItem(dlg, 104);
  INT stops[] = {40, 80};
  // The count in wParam must match the array, since the message carries only a bare pointer to the
  // stops.
  EXPECT_TRUE(SendMessageW(list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)));
  const char16_t* lines[] = {u"A4\t210 x 297", u"Letter\t8.5 x 11", u"Legal\t8.5 x 14"};
  for (int i = 0; i < 3; ++i) {
    // LB_ADDSTRING answers the index of the new line. It equals i only while the list started
    // empty and keeps the order of adding.
    EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lines[i])), i);
    // Values from 100 up cannot be mistaken for the line index when they are read back through
    // Lines.
    SendMessageW(list, LB_SETITEMDATA, i, 100 + i);
  }
  auto read = pk::ui::Lines(list);
  ASSERT_EQ(read.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read[i].text, lines[i]);
    EXPECT_EQ(read[i].data, 100 + i);
  }
  // A start of -1 searches from the first line. The match is by prefix and ignores case, so "le"
  // finds "Letter" at 1 before "Legal" at 2.
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"le")), 1);
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, 1, reinterpret_cast<LPARAM>(u"a4\t210 x 297")), 0);

  // The owner answers WM_VKEYTOITEM: -2 handled, -1 the list moves.
  ASSERT_TRUE(pk::ui::Select(list, 0));
  EXPECT_TRUE(Heard(log_, 104, LBN_SELCHANGE));
  // The handler below holds this variable by reference, so each later assignment changes the
  // owner's reply without installing a new handler.
  LRESULT answer = -2;
  log_.answer = [&](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_VKEYTOITEM ? answer : FALSE; };
  pk::ui::PressKey(list, VK_DOWN);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
  answer = -1;
  pk::ui::PressKey(list, VK_DOWN);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  answer = 2;
  pk::ui::PressKey(list, VK_HOME);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 2);

  // The 0 answered here means success, not an index; the new top line is read back separately.
  EXPECT_EQ(SendMessageW(list, LB_SETTOPINDEX, 1, 0), 0);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 1);
  EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 2, 0), 2);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), -1);
  // Index 5 is beyond the two remaining lines, so the error comes back with no text to copy and no
  // buffer is passed.
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 5, 0), LB_ERR);
}

TEST_F(UiTest, ComboSelectionNotifiesAndSorts) {
  HWND dlg = Open(100);
  HWND combo = GetDlgItem(dlg, 103);  // drop-down list, sorted
  for (const char16_t* s : {u"Letter", u"A4", u"legal", u"B5"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  std::vector<std::u16string> order;
  for (const auto& l : pk::ui::Lines(combo)) order.push_back(l.text);
  // Sorting ignores case: "legal" precedes "Letter" because g comes before t. An order by
  // character code would put the capital L first.
  EXPECT_EQ(order, (std::vector<std::u16string>{u"A4", u"B5", u"legal", u"Letter"}));
  // The index is the sorted position. "Letter" was added first but now stands at 3, and its data
  // must be set after the sort has placed it.
  SendMessageW(combo, CB_SETITEMDATA, 3, 0x1234);
  // Adding and reading lines may have left entries; the exact sequence compared below must hold
  // only what the selection causes.
  log_.commands.clear();
  ASSERT_TRUE(pk::ui::SelectText(combo, u"Letter"));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 3, 0), 0x1234);
  EXPECT_EQ(pk::ui::Text(combo), u"Letter");
  // The codes are kept in order and filtered by id, because moving the focus can make other
  // controls notify the same parent.
  std::vector<int> codes;
  for (auto [id, code] : log_.commands)
    if (id == 103) codes.push_back(code);
  // The whole sequence is compared, so a missing, repeated or reordered notification fails. The
  // change and its acceptance are both heard before the list closes.
  EXPECT_EQ(codes, (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
  // The program's own selection is silent; a missing line answers CB_ERR.
  log_.commands.clear();
  // The prefix "b" matches "B5" at 1 without regard to case, and the match becomes the selection.
  EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"b")), 1);
  // An index out of range does more than fail: it also clears the selection of "B5", which is why
  // CB_GETCURSEL then answers CB_ERR.
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_TRUE(log_.commands.empty());
  // The four lines have indices 0 to 3, so 4 is the first one that a user's selection must refuse.
  EXPECT_FALSE(pk::ui::Select(combo, 4));
  // CB_GETLBTEXT is given no buffer size, so the buffer has room for the longest line and its
  // final null. The length answered, 5 for "legal", leaves the null out.
  WCHAR text[kPkMaxListLine + 1];
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text)), 5);
  EXPECT_EQ(std::u16string(text), u"legal");
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
}

TEST_F(UiTest, OwnerDrawnComboKeepsItemData) {
  HWND dlg = Open(100);
  // Without CBS_HASSTRINGS an owner-drawn combo stores the lParam of CB_ADDSTRING as the item's
  // data. Treating 0x55 as a pointer to text would crash.
  HWND combo = CreateWindowExW(0, WC_COMBOBOXW, u"", WS_CHILD | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 0, 0, 50, 50,
                               dlg, reinterpret_cast<HMENU>(300), nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, 0x55), 0);
  EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, 0x66), 1);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 1, 0), 0x66);
  // For such a combo CB_GETLBTEXT writes the stored value in place of characters, so the receiver
  // must be as wide as a pointer.
  LONG_PTR data = 0;
  SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(&data));
  EXPECT_EQ(data, 0x55);
}

TEST_F(UiTest, OwnerDrawnListAsksItsOwnerToMeasureAndDraw) {
  HWND dlg = Open(100);
  // LBS_HASSTRINGS makes the list keep the text although its owner draws it, and the variable
  // style makes it ask for the height of each line separately.
  HWND list = CreateWindowExW(0, WC_LISTBOXW, u"", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS, 0, 0,
                              100, 40, dlg, reinterpret_cast<HMENU>(301), nullptr, nullptr);
  std::vector<UINT> measured;
  std::vector<std::pair<UINT, RECT>> drawn;
  // The handler records the requests but writes no height and answers FALSE, so the lines keep the
  // height the list proposed, which the drawing checks below show to be 16.
  log_.answer = [&](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
    if (msg == WM_MEASUREITEM) measured.push_back(reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemID);
    if (msg == WM_DRAWITEM) {
      auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
      EXPECT_EQ(d->CtlType, static_cast<UINT>(ODT_LISTBOX));
      EXPECT_EQ(d->hwndItem, list);
      drawn.push_back({d->itemID, d->rcItem});
    }
    return FALSE;
  };
  for (const char16_t* s : {u"Tray 1", u"Tray 2", u"Manual", u"Envelope"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // Measuring happens as each line is added, once and in index order, before the list has been
  // painted.
  EXPECT_EQ(measured, (std::vector<UINT>{0, 1, 2, 3}));
  EXPECT_EQ(pk::ui::Lines(list)[2].text, u"Manual");
  ShowWindow(dlg, SW_SHOW);
  // UpdateWindow paints at once. Without it the paint could still be pending when the drawn lines
  // are counted.
  UpdateWindow(dlg);
  // 40 / 16 is two and a half, so the third line is cut off at the bottom but still has to be
  // drawn; the fourth lies wholly outside.
  ASSERT_EQ(drawn.size(), 3u);  // a 40-pixel list shows three 16-pixel lines
  EXPECT_EQ(drawn[1].first, 1u);
  EXPECT_EQ(drawn[1].second.top, 16);
  // Four lines do not fit: the scroll bar takes the right of the box.
  EXPECT_EQ(drawn[1].second.right, 100 - GetSystemMetrics(SM_CXVSCROLL));
}

TEST_F(UiTest, UpDownStaysInItsRange) {
  HWND dlg = Open(100);
  HWND spin = GetDlgItem(dlg, 106), buddy = GetDlgItem(dlg, 105);
  SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
  SendMessageW(spin, UDM_SETRANGE, 0, MAKELPARAM(9, 1));  // maximum low, minimum high
  // The range comes back packed as it was set, with the maximum 9 in the low word and the minimum
  // 1 in the high word.
  EXPECT_EQ(SendMessageW(spin, UDM_GETRANGE, 0, 0), MAKELONG(9, 1));
  SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(8, 0));
  EXPECT_EQ(pk::ui::Text(buddy), u"8");
  log_.scrolls.clear();
  // From 8 the first step reaches 9 and the other two are held there. The parent still hears all
  // three, which gives the thumbs 9, 9, 9.
  pk::ui::Spin(spin, 3);
  EXPECT_EQ(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 9);
  EXPECT_EQ(pk::ui::Text(buddy), u"9");
  std::vector<WPARAM> thumbs;
  // The low word of wParam is the scroll code and the high word the position; other scroll
  // messages are left out.
  for (auto [msg, wp] : log_.scrolls)
    if (msg == WM_VSCROLL && LOWORD(wp) == SB_THUMBPOSITION) thumbs.push_back(HIWORD(wp));
  EXPECT_EQ(thumbs, (std::vector<WPARAM>{9, 9, 9}));
  // Twenty steps down from 9 would reach -11; the position stops at the minimum, 1.
  pk::ui::Spin(spin, -20);
  EXPECT_EQ(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 1);
  // The answer is the position before the call, 1, while the 50 asked for is cut to the maximum,
  // 9.
  EXPECT_EQ(SendMessageW(spin, UDM_SETPOS, 0, MAKELPARAM(50, 0)), 1);  // the previous position
  EXPECT_EQ(LOWORD(SendMessageW(spin, UDM_GETPOS, 0, 0)), 9);
}

TEST_F(UiTest, ButtonsAndStatics) {
  HWND dlg = Open(100);
  pk::ui::ClickItem(dlg, 107);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 107), static_cast<UINT>(BST_CHECKED));
  EXPECT_TRUE(Heard(log_, 107, BN_CLICKED));
  // A second click on the same box undoes the first, so the state must return to unchecked and not
  // merely stay set.
  pk::ui::ClickItem(dlg, 107);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 107), static_cast<UINT>(BST_UNCHECKED));
  // Radio buttons of one group exclude each other.
  pk::ui::ClickItem(dlg, 108);
  // Nothing clears 108 directly: checking 109 has to do it, as both belong to one group.
  pk::ui::ClickItem(dlg, 109);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 108), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 109), 1u);
  // The first two ids bound the range to clear and the last is the one to check, so 109 loses its
  // mark to 108.
  CheckRadioButton(dlg, 108, 109, 108);
  EXPECT_EQ(pk::ui::CheckState(GetDlgItem(dlg, 108)), 1);
  EXPECT_EQ(pk::ui::CheckState(GetDlgItem(dlg, 109)), 0);
  CheckDlgButton(dlg, 107, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 107), 1u);
  // A disabled button ignores a click.
  EnableWindow(GetDlgItem(dlg, 107), FALSE);
  EXPECT_FALSE(pk::ui::Enabled(GetDlgItem(dlg, 107)));
  pk::ui::ClickItem(dlg, 107);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 107), 1u);
  // STM_SETICON answers the previous icon.
  HWND icon = nullptr;
  // The loop runs at most once, since its step sets c to null. It takes the control with id -1,
  // the id of statics that were given none.
  for (HWND c = GetDlgItem(dlg, -1); c; c = nullptr) icon = c;
  ASSERT_NE(icon, nullptr);
  HICON a = reinterpret_cast<HICON>(0x1000), b = reinterpret_cast<HICON>(0x2000);
  // No icon was set before, so the first call answers 0; the second must hand back a, the one it
  // replaces.
  EXPECT_EQ(SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(a), 0), 0);
  EXPECT_EQ(SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(b), 0), reinterpret_cast<LRESULT>(a));
}

TEST_F(UiTest, TrackbarsAndScrollBars) {
  HWND dlg = Open(100);
  HWND track = CreateWindowExW(0, TRACKBAR_CLASSW, u"", WS_CHILD | TBS_AUTOTICKS, 0, 0, 100, 20, dlg,
                               reinterpret_cast<HMENU>(400), nullptr, nullptr);
  ASSERT_NE(track, nullptr);
  // The minimum goes in the low word here, the reverse of the up-down's range, where the maximum
  // comes first.
  SendMessageW(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  SendMessageW(track, TBM_SETTICFREQ, 10, 0);
  SendMessageW(track, TBM_SETPAGESIZE, 0, 25);
  SendMessageW(track, TBM_SETPOS, TRUE, 90);
  log_.scrolls.clear();
  // A page is 25, so 90 would become 115 and is held at 100. The parent hears the page code first
  // and then TB_ENDTRACK.
  pk::ui::Slide(track, TB_PAGEDOWN);
  EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 100);  // stays at the end
  ASSERT_EQ(log_.scrolls.size(), 2u);
  EXPECT_EQ(log_.scrolls[0], std::make_pair(static_cast<UINT>(WM_HSCROLL), static_cast<WPARAM>(TB_PAGEDOWN)));
  EXPECT_EQ(LOWORD(log_.scrolls[1].second), TB_ENDTRACK);
  pk::ui::Slide(track, TB_THUMBPOSITION, 40);
  EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 40);
  // The log was not cleared after the page down, whose two messages hold places 0 and 1. The thumb
  // message carries its position in the high word.
  EXPECT_EQ(log_.scrolls[2].second, MAKEWPARAM(TB_THUMBPOSITION, 40));

  HWND bar = CreateWindowExW(0, WC_SCROLLBARW, u"", WS_CHILD, 0, 0, 100, 20, dlg, reinterpret_cast<HMENU>(401), nullptr,
                             nullptr);
  EXPECT_TRUE(SetScrollRange(bar, SB_CTL, 0, 10, FALSE));
  // The answer is the old position, 0, and 20 is cut to the range's end, 10.
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 20, TRUE), 0);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 10);
  EXPECT_FALSE(SetScrollRange(dlg, SB_CTL, 0, 5, FALSE));  // not a scroll bar
  // SB_VERT means the dialog's own bar. Its position is kept apart from the horizontal one, which
  // stays 0.
  SetScrollRange(dlg, SB_VERT, 0, 50, FALSE);
  SetScrollPos(dlg, SB_VERT, 30, FALSE);
  EXPECT_EQ(GetScrollPos(dlg, SB_VERT), 30);
  EXPECT_EQ(GetScrollPos(dlg, SB_HORZ), 0);
}

TEST_F(UiTest, TooltipsAndTreeViews) {
  HWND dlg = Open(100);
  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, dlg, nullptr, nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  HWND edit = GetDlgItem(dlg, 101);
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  // TTF_IDISHWND makes uId a window handle rather than a number, and TTF_SUBCLASS lets the tooltip
  // watch that window's mouse messages itself.
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = dlg;
  ti.uId = reinterpret_cast<UINT_PTR>(edit);
  ti.lpszText = const_cast<LPWSTR>(u"The name of the job");
  EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  // The answer is the previous width; -1 says that none had been set.
  EXPECT_EQ(SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, 300), -1);
  EXPECT_EQ(pk::ui::TooltipText(tip, edit), u"The name of the job");
  ti.lpszText = const_cast<LPWSTR>(u"Changed");
  // The tool is found by hwnd and uId, which are unchanged in ti, so the text is replaced and the
  // count stays at 1.
  SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(pk::ui::TooltipText(tip, edit), u"Changed");
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);

  HWND tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD, 0, 0, 100, 100, dlg, reinterpret_cast<HMENU>(402),
                              nullptr, nullptr);
  // Appends an item as the last child of its parent and returns its handle, which later calls use
  // as a parent. The mask must name each field that is filled in, or the tree ignores it.
  auto insert = [&](HTREEITEM parent, const char16_t* text, LPARAM data) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.itemex.mask = TVIF_TEXT | TVIF_PARAM;
    ins.itemex.pszText = const_cast<LPWSTR>(text);
    ins.itemex.lParam = data;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  };
  HTREEITEM paper = insert(TVI_ROOT, u"Paper", 1);
  HTREEITEM finishing = insert(TVI_ROOT, u"Finishing", 2);
  insert(paper, u"Size: A4", 3);
  HTREEITEM staple = insert(finishing, u"Staple", 4);
  insert(staple, u"Top left", 5);
  // This child is added last but belongs under "Paper", so the walk below tells tree order from
  // the order of insertion.
  insert(paper, u"Source: Tray 1", 6);
  auto lines = pk::ui::TreeItems(tree);
  std::vector<std::pair<int, std::u16string>> walk;
  for (const auto& l : lines) walk.push_back({l.depth, l.text});
  // The walk is depth first: a branch with all its descendants comes before its next sibling, and
  // roots have depth 0.
  EXPECT_EQ(walk, (std::vector<std::pair<int, std::u16string>>{{0, u"Paper"},
                                                               {1, u"Size: A4"},
                                                               {1, u"Source: Tray 1"},
                                                               {0, u"Finishing"},
                                                               {1, u"Staple"},
                                                               {2, u"Top left"}}));
  // Deleting "Staple" also removes its child "Top left", so 4 of the 6 items remain.
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(staple)));
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 4);
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  EXPECT_TRUE(pk::ui::TreeItems(tree).empty());
}

// A tree taller than its box scrolls by the wheel, its scroll bar and the
// keys; a selection moved out of view brings its row back in. The box of 100
// pixels shows 6 rows of the 20.
TEST_F(UiTest, TreeViewsScroll) {
  HWND dlg = Open(100);
  HWND tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 120, 100, dlg,
                              reinterpret_cast<HMENU>(402), nullptr, nullptr);
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 20; ++i) {
    const std::u16string text = u"Line " + std::u16string(1, static_cast<char16_t>(u'a' + i));
    TVINSERTSTRUCTW ins{};
    // Each fifth item is a root and the next four are its children: for i = 7, 7 / 5 * 5 gives
    // item 5. As parents precede their children, an item's index is also its row.
    ins.hParent = i % 5 == 0 ? TVI_ROOT : items[static_cast<size_t>(i / 5) * 5];
    ins.hInsertAfter = TVI_LAST;
    ins.itemex.mask = TVIF_TEXT;
    ins.itemex.pszText = const_cast<LPWSTR>(text.c_str());
    items.push_back(
        reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins))));
  }
  EXPECT_EQ(SendMessageW(tree, TVM_GETVISIBLECOUNT, 0, 0), 6);
  // One action with the first visible row and the selected row expected after it; -1 stands for no
  // selection.
  struct Step {
    const char* what;
    std::function<void()> act;
    int top, selected;
  };
  // The steps share one tree, so each starts where the last one ended and their order matters. A
  // wheel notch moves 3 rows, so two notches go from 0 to 6. Twenty rows in a box of 6 allow a top
  // of 14 at most, where ten more notches stop. A click on the track moves 6 rows, from 10 to 4
  // and back.
  const Step steps[] = {
      {"wheel towards the person", [&] { pk::ui::Wheel(tree, 2); }, 6, -1},
      {"wheel past the end", [&] { pk::ui::Wheel(tree, 10); }, 14, -1},
      {"wheel away", [&] { pk::ui::Wheel(tree, -1); }, 11, -1},
      {"arrow up", [&] { pk::ui::ScrollBarClick(tree, SB_LINEUP); }, 10, -1},
      {"track above the thumb", [&] { pk::ui::ScrollBarClick(tree, SB_PAGEUP); }, 4, -1},
      {"track below the thumb", [&] { pk::ui::ScrollBarClick(tree, SB_PAGEDOWN); }, 10, -1},
      {"thumb dropped", [&] { pk::ui::ScrollBarClick(tree, SB_THUMBPOSITION, 3); }, 3, -1},
      {"top", [&] { pk::ui::ScrollBarClick(tree, SB_TOP); }, 0, -1},
      {"bottom", [&] { pk::ui::ScrollBarClick(tree, SB_BOTTOM); }, 14, -1},
      {"first key selects the first line and shows it", [&] { pk::ui::PressKey(tree, VK_DOWN); }, 0, 0},
      {"down within the box",
       [&] {
         // From row 0 five presses reach row 5, the last one in the box, so the top stays 0. The
         // sixth press selects row 6 and moves the top to 1. Page down then adds 5 rows, giving 11
         // with the top at 11 - 5 = 6.
         for (int i = 0; i < 5; ++i) pk::ui::PressKey(tree, VK_DOWN);
       },
       0, 5},
      {"down out of the box", [&] { pk::ui::PressKey(tree, VK_DOWN); }, 1, 6},
      {"page down", [&] { pk::ui::PressKey(tree, VK_NEXT); }, 6, 11},
      {"end", [&] { pk::ui::PressKey(tree, VK_END); }, 14, 19},
      {"home", [&] { pk::ui::PressKey(tree, VK_HOME); }, 0, 0},
      {"selected by the program",
       [&] { SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items[12])); }, 7, 12},
      {"made visible", [&] { SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(items[2])); }, 2, 12},
      {"a branch deleted", [&] { SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(items[10])); }, 2, -1},
      {"fewer lines pull the rows down",
       [&] {
         // Deleting item 10 took rows 10 to 14, the selected 12 among them. Item 5 now takes rows
         // 5 to 9, leaving 10 rows and a last top of 10 - 6 = 4, where the wheel stops.
         SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(items[5]));
         pk::ui::Wheel(tree, 5);
       },
       4, -1},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(pk::ui::TopLine(tree), step.top) << step.what;
    EXPECT_EQ(pk::ui::TreeSelection(tree), step.selected) << step.what;
  }
  // Items 0 to 4 outlived both deletions, so row 4 is still items[4]; the handles of the deleted
  // branches may no longer be used.
  EXPECT_EQ(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0), reinterpret_cast<LRESULT>(items[4]));
}

// A list box scrolls by the wheel and its scroll bar as well.
TEST_F(UiTest, ListBoxesScroll) {
  HWND dlg = Open(100);
  HWND list = GetDlgItem(dlg, 104);  // 40 dialog units: 5 lines of 16 pixels
  for (int i = 0; i < 12; ++i) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"line"));
  // The line height is checked before scrolling, because the number of rows in the box depends on
  // it.
  const int rows = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_EQ(rows, 16);
  pk::ui::Wheel(list, 1);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 3);
  pk::ui::Wheel(list, 5);
  // The last top line depends on how many lines the box shows, so it is only bounded here and then
  // serves as the base for the single step up.
  const LRESULT last = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  EXPECT_GT(last, 3);
  EXPECT_LT(last, 12);
  pk::ui::ScrollBarClick(list, SB_LINEUP);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), last - 1);
  pk::ui::ScrollBarClick(list, SB_TOP);
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
}

}  // namespace
