// The favourites management dialog: the buttons by the selection, moving,
// deleting, renaming and commenting the lines, and OK and Cancel against
// the store and the sheet's entries.
#include <gtest/gtest.h>

#include <cstring>

#include "edit_favorites_fixture.h"
#include "platform/win/text/name_text.h"
#include "printer_interface/text/resource_text.h"

namespace pk::test {
namespace {

using EditFavoritesDialogTest = EditFavoritesTest;

// States fills this by position, and so do the brace lists given to ExpectStates, so the order of
// the fields is part of every expectation: name box, comment box, up, down, delete, import,
// export. A field put in the middle would shift the meaning of the lists below without a compile
// error, as all of them are bool.
struct ButtonStates {
  bool name, comment, up, down, remove, import, exportButton;
};
// Asks the live controls, by their ids, whether they are enabled. The order of the initializers
// must match the fields of ButtonStates.
ButtonStates States(HWND d) {
  auto on = [&](int id) { return pk::ui::Enabled(GetDlgItem(d, id)); };
  return {on(kFavoriteNameBox),      on(kFavoriteCommentBox),   on(kMoveFavoriteUpButton), on(kMoveFavoriteDownButton),
          on(kDeleteFavoriteButton), on(kImportFavoriteButton), on(kExportFavoriteButton)};
}
// Compares field by field with EXPECT rather than ASSERT, so one call reports each control that
// differs; `what` tells which step of the test the call belongs to.
void ExpectStates(HWND d, ButtonStates want, const char* what) {
  const ButtonStates got = States(d);
  EXPECT_EQ(got.name, want.name) << what;
  EXPECT_EQ(got.comment, want.comment) << what;
  EXPECT_EQ(got.up, want.up) << what;
  EXPECT_EQ(got.down, want.down) << what;
  EXPECT_EQ(got.remove, want.remove) << what;
  EXPECT_EQ(got.import, want.import) << what;
  EXPECT_EQ(got.exportButton, want.exportButton) << what;
}

// The text of message 425 for a label's limits, as the dialog shows it.
std::u16string LimitsText(int minimum, int limit) {
  // The message takes four numbers: the minimum, the limit twice and half the limit, by integer
  // division. Limits 1 and 32 give 1, 32, 32, 16; limits 0 and 255 give 0, 255, 255, 127.
  WCHAR text[512] = {};
  FormatResourceString(text, 512, 425, minimum, limit, limit, limit / 2);
  return text;
}

TEST_F(EditFavoritesDialogTest, ButtonsFollowTheSelectedLine) {
  AddFour();
  Run([&](HWND d) {
    EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"Standard", u"Last used", u"Plan A", u"Draft"}));
    EXPECT_EQ(Selected(d), 0);
    EXPECT_EQ(Text(d, kFavoriteNameBox), u"Standard");
    EXPECT_EQ(Text(d, kFavoriteCommentBox), u"The printer's defaults");
    // A preset can be moved, nothing else.
    ExpectStates(d, {false, false, false, true, false, true, false}, "first preset");
    pk::ui::Select(Item(d, kFavoriteListControl), 2);
    EXPECT_EQ(Text(d, kFavoriteNameBox), u"Plan A");
    // Position 2 of four has a neighbour on both sides, so both move buttons are on; being a user
    // favourite, it can also be edited, deleted and exported.
    ExpectStates(d, {true, true, true, true, true, true, true}, "user favourite");
    pk::ui::Select(Item(d, kFavoriteListControl), 3);
    // At position 3 there is no line below, so of all the states just `down` changes.
    ExpectStates(d, {true, true, true, false, true, true, true}, "last line");
    // The tree stands in the placeholder's place.
    HWND tree = Item(d, kFavoriteTreeControl);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(pk::ui::ClassName(tree), u"SysTreeView32");
    EXPECT_TRUE(pk::ui::Visible(tree));
    EXPECT_FALSE(pk::ui::Visible(Item(d, kFavoriteTreePlaceholder)));
    // The style is a set of bits, so the test masks out the one it wants instead of comparing the
    // whole value.
    EXPECT_NE(pk::ui::Style(tree) & TVS_HASBUTTONS, 0u);
    pk::ui::ClickItem(d, kEditFavoritesCancelButton);
  });
}

// With two lines, one move takes a line from the bottom end to the top end, so both move buttons
// have to change over. The selection has to follow the moved line, from position 1 to position 0.
TEST_F(EditFavoritesDialogTest, MovingTheSecondOfTwoLinesUp) {
  AddFavorite(1, u"Standard", u"", 0);
  AddFavorite(3, u"Plan A", u"", 1);
  Run([&](HWND d) {
    pk::ui::Select(Item(d, kFavoriteListControl), 1);
    ExpectStates(d, {true, true, true, false, true, true, true}, "before");
    pk::ui::ClickItem(d, kMoveFavoriteUpButton);
    EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"Plan A", u"Standard"}));
    EXPECT_EQ(Selected(d), 0);
    EXPECT_FALSE(Enabled(d, kMoveFavoriteUpButton));
    EXPECT_TRUE(Enabled(d, kMoveFavoriteDownButton));
    // The line keeps its item.
    ASSERT_NE(LineItem(d, 0), nullptr);
    // Comparing the number shows that the data behind the line moved along with its text. A swap
    // of the texts alone would leave number 1 here, under the name of favourite 3.
    EXPECT_EQ(LineItem(d, 0)->number, 3);
    pk::ui::ClickItem(d, kEditFavoritesCancelButton);
  });
}

TEST_F(EditFavoritesDialogTest, SelectedPositionOutsideTheListSelectsTheFirstLine) {
  AddFavorite(1, u"Standard", u"", 0);
  AddFavorite(3, u"Plan A", u"", 1);
  AddFavorite(4, u"Draft", u"", 1);
  // Three lines have positions 0 to 2, so 40 points at none. It is set before the dialog opens,
  // because the opening selection is made from it.
  Favorites()->selectedPosition = 40;
  Run([&](HWND d) {
    EXPECT_EQ(Selected(d), 0);
    EXPECT_EQ(Text(d, kFavoriteNameBox), u"Standard");
    pk::ui::ClickItem(d, kEditFavoritesCancelButton);
  });
}

TEST_F(EditFavoritesDialogTest, LineCountDecidesImport) {
  struct Case {
    int lines;
    bool import;
  };
  // The cases stand at the edges: an empty list, the largest one that still has room for a line
  // (27), and the full one (28), where import must be off.
  for (const Case c : {Case{0, true}, Case{27, true}, Case{28, false}}) {
    SCOPED_TRACE(c.lines);
    // The rounds share one fixture, so the entries of the round before are freed and an empty list
    // is made before new ones are added.
    FreeFavoriteEntries(Favorites());
    EnsureFavoriteList(Favorites());
    for (int n = 1; n <= c.lines; ++n) {
      const std::u16string name = {u'F', static_cast<char16_t>(u'A' + (n - 1) % 26),
                                   static_cast<char16_t>(u'a' + (n - 1) / 26)};
      // Numbers 1 and 2 are added with a user flag of 0, as presets, and the rest with 1, as user
      // favourites.
      AddFavorite(n, name, u"", n > 2 ? 1 : 0);
    }
    Run([&](HWND d) {
      EXPECT_EQ(static_cast<int>(Names(d).size()), c.lines);
      EXPECT_EQ(Enabled(d, kImportFavoriteButton), c.import);
      if (c.lines == 0) {
        // A list box without a selection reports -1, and with nothing selected every control that
        // works on a line must be off; import needs no line and stays on.
        EXPECT_EQ(Selected(d), -1);
        ExpectStates(d, {false, false, false, false, false, true, false}, "no line");
      }
      pk::ui::ClickItem(d, kEditFavoritesCancelButton);
    });
  }
}

TEST_F(EditFavoritesDialogTest, DeletingAUserFavoriteSelectsFavoriteOne) {
  // Booklet stands in front of favourite 1 on purpose. After the deletion the selection must be at
  // position 1, so a dialog that simply went to the first line would fail here.
  AddFavorite(5, u"Booklet", u"", 1);
  AddFavorite(1, u"Standard", u"", 0);
  AddFavorite(3, u"Plan A", u"", 1);
  Run([&](HWND d) {
    pk::ui::Select(Item(d, kFavoriteListControl), 2);
    // Cancel in the question keeps the line.
    MarkBoxes();
    // The answer has to be queued before the click, because the question is asked and answered
    // while the click is being handled.
    pk::seams::QueueMessageBoxAnswer(IDCANCEL);
    pk::ui::ClickItem(d, kDeleteFavoriteButton);
    EXPECT_EQ(Names(d).size(), 3u);
    pk::seams::QueueMessageBoxAnswer(IDOK);
    pk::ui::ClickItem(d, kDeleteFavoriteButton);
    const auto boxes = NewBoxes();
    // Both clicks asked, the cancelled one and the confirmed one, so boxes[1] is the question that
    // led to the deletion.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].style, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION));
    EXPECT_EQ(boxes[1].caption, String(265));
    EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"Booklet", u"Standard"}));
    EXPECT_EQ(Selected(d), 1);
    EXPECT_EQ(Text(d, kFavoriteNameBox), u"Standard");
    // A preset cannot be deleted: its button is off, and a click does nothing.
    EXPECT_FALSE(Enabled(d, kDeleteFavoriteButton));
    MarkBoxes();
    // The command is sent straight to the dialog, past the disabled button, which would not send
    // it itself. So the handler must refuse a preset on its own and not rely on the button's
    // state.
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(kDeleteFavoriteButton, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Item(d, kDeleteFavoriteButton)));
    EXPECT_EQ(Names(d).size(), 2u);
    EXPECT_TRUE(NewBoxes().empty());
    pk::ui::ClickItem(d, kEditFavoritesCancelButton);
  });
}

TEST_F(EditFavoritesDialogTest, DeletingWithoutFavoriteOneSelectsTheFirstLineAndTheLastLeavesNone) {
  // Neither line has number 1, so after the first deletion there is no favourite 1 to go to and
  // the selection falls back to position 0.
  AddFavorite(5, u"Booklet", u"", 1);
  AddFavorite(3, u"Plan A", u"", 1);
  Run([&](HWND d) {
    pk::ui::Select(Item(d, kFavoriteListControl), 1);
    pk::seams::QueueMessageBoxAnswer(IDOK);
    pk::ui::ClickItem(d, kDeleteFavoriteButton);
    EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"Booklet"}));
    EXPECT_EQ(Selected(d), 0);
    EXPECT_EQ(Text(d, kFavoriteNameBox), u"Booklet");
    pk::seams::QueueMessageBoxAnswer(IDOK);
    pk::ui::ClickItem(d, kDeleteFavoriteButton);
    EXPECT_TRUE(Names(d).empty());
    // With the last line gone the box must be cleared too, or it would go on showing the name of a
    // deleted favourite.
    EXPECT_EQ(Text(d, kFavoriteNameBox), u"");
    ExpectStates(d, {false, false, false, false, false, true, false}, "no line left");
    pk::ui::ClickItem(d, kEditFavoritesOkButton);
  });
  // The list is stored empty.
  EXPECT_TRUE(StoredIndex().empty());
  // An empty list is a valid result of OK: the sheet's entries follow it down to zero, just as the
  // stored index does.
  EXPECT_EQ(FavoriteEntryCount(Favorites()), 0);
}

TEST_F(EditFavoritesDialogTest, BadNamesAreRefusedAtFocusLossAndTheOldNameComesBack) {
  AddFour();
  const std::u16string label = String(kStringFavoriteNameLabel);
  Run([&](HWND d) {
    pk::ui::Select(Item(d, kFavoriteListControl), 2);
    // Each refusal names the rule the name broke, or the line it repeats.
    // (The box reads at most 32 characters: a name too long for its bytes
    // needs double-byte code pages.)
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"", String(kNameBlankString)},
        {u"   ", String(kNameBlankString)},
        {u"Plan\nB", String(kNameCharacterString)},
        {u"Draft", u"Another " + String(kStringFavoriteWord) + u" is named \"Draft\" already."},
        {u"Tab\there", String(kNameCharacterString)},
    };
    // The cases can share one open dialog because each refusal puts "Plan A" back, so every round
    // starts from the same name.
    for (const auto& [name, reason] : cases) {
      const WCHAR* bad = name.c_str();
      SCOPED_TRACE(std::string(name.begin(), name.end()));
      // The name is checked when its box loses the focus, so the box must have the focus before
      // the text is changed; setting the text alone starts no check.
      pk::ui::Focus(Item(d, kFavoriteNameBox));
      SetWindowTextW(Item(d, kFavoriteNameBox), bad);
      MarkBoxes();
      pk::seams::QueueMessageBoxAnswer(IDOK);
      // This move of the focus sets off the check. The warning appears and is answered within the
      // call, which is why its answer is queued above.
      pk::ui::Focus(Item(d, kFavoriteCommentBox));
      const auto boxes = NewBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].text.find(LimitsText(1, 32)), std::u16string::npos);
      // rfind from position 0 can match at the very start and nowhere else, so the result 0 means
      // that the text begins with the label.
      EXPECT_EQ(boxes[0].text.rfind(label, 0), 0u);
      // The reason must follow the label directly, on a line of its own: its leading line break is
      // found at label.size(), the first position after the label.
      EXPECT_EQ(boxes[0].text.find(u"\n" + reason + u"\n"), label.size()) << pk::Utf16ToUtf8(boxes[0].text);
      EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONWARNING));
      EXPECT_EQ(Text(d, kFavoriteNameBox), u"Plan A");
      // The refused name must not have reached the list either, so both the box and the line are
      // checked.
      EXPECT_EQ(Names(d)[2], u"Plan A");
      // The focus is back in the refused box once the move has ended.
      EXPECT_EQ(GetFocus(), Item(d, kFavoriteNameBox));
    }
    pk::ui::ClickItem(d, kEditFavoritesCancelButton);
  });
}

TEST_F(EditFavoritesDialogTest, ANewNameIsStoredUnderTheOldNumberAtOk) {
  AddFour();
  Run([&](HWND d) {
    pk::ui::Select(Item(d, kFavoriteListControl), 2);
    pk::ui::Replace(Item(d, kFavoriteNameBox), u"Plan B");
    // Leaving the box is what takes the new name over, so the list shows it already here, before
    // OK.
    pk::ui::Focus(Item(d, kFavoriteCommentBox));
    EXPECT_EQ(Names(d)[2], u"Plan B");
    EXPECT_EQ(Selected(d), 2);
    pk::ui::ClickItem(d, kEditFavoritesOkButton);
  });
  // Renaming keeps the number and the place: the index is unchanged, and favourite 3 still has its
  // own settings with 3 copies.
  EXPECT_EQ(StoredIndex(), (std::vector<WORD>{1, 2, 3, 4}));
  EXPECT_EQ(StoredName(3), u"Plan B");
  EXPECT_EQ(Copies(StoredDevMode(3).data()), 3);
  EXPECT_EQ(std::u16string(FavoriteEntryAt(Favorites(), 2)->name), u"Plan B");
  // Positions count from 0 and are separate from the numbers, so position 2 holds favourite 3.
  EXPECT_EQ(FavoriteEntryAt(Favorites(), 2)->number, 3u);
}

TEST_F(EditFavoritesDialogTest, ATypedByteBeyondThirtyTwoIsUndone) {
  // Code page 932 encodes some characters in two bytes, which lets a text reach a limit in bytes
  // long before it has 32 characters.
  pk::seams::SetCodePages(932, 932);
  AddFour();
  Run([&](HWND d) {
    pk::ui::Select(Item(d, kFavoriteListControl), 2);
    const std::u16string sixteen(16, u'\u3042');  // two OEM bytes each
    pk::ui::Replace(Item(d, kFavoriteNameBox), sixteen);
    EXPECT_EQ(Text(d, kFavoriteNameBox), sixteen);
    // Sixteen characters fill the 32 bytes exactly. A seventeenth would make 34, so it is undone
    // although the box would hold just 17 characters.
    pk::ui::Type(Item(d, kFavoriteNameBox), u"\u3042");
    EXPECT_EQ(Text(d, kFavoriteNameBox), sixteen);
    // A one-byte character would make 33 bytes, the smallest possible excess, and is undone as
    // well.
    pk::ui::Type(Item(d, kFavoriteNameBox), u"x");
    EXPECT_EQ(Text(d, kFavoriteNameBox), sixteen);
    pk::ui::ClickItem(d, kEditFavoritesCancelButton);
  });
  // The code pages are set outside the dialog and do not end with it, so the test puts 1252 and
  // 437 back itself.
  pk::seams::SetCodePages(1252, 437);
}

TEST_F(EditFavoritesDialogTest, CommentsTakeLineBreaksButNotTabs) {
  AddFour();
  const std::u16string label = String(kStringFavoriteCommentLabel);
  Run([&](HWND d) {
    pk::ui::Select(Item(d, kFavoriteListControl), 2);
    pk::ui::Focus(Item(d, kFavoriteCommentBox));
    SetWindowTextW(Item(d, kFavoriteCommentBox), u"First line\r\nsecond line");
    pk::ui::Focus(Item(d, kFavoriteNameBox));
    ASSERT_NE(LineItem(d, 2), nullptr);
    // Leaving the box copies the comment into the line's item, line break included, whereas a line
    // break in a name is refused.
    EXPECT_EQ(std::u16string(LineItem(d, 2)->comment), u"First line\r\nsecond line");
    pk::ui::Focus(Item(d, kFavoriteCommentBox));
    SetWindowTextW(Item(d, kFavoriteCommentBox), u"a\tb");
    MarkBoxes();
    pk::seams::QueueMessageBoxAnswer(IDOK);
    pk::ui::Focus(Item(d, kFavoriteNameBox));
    const auto boxes = NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The minimum is 0 here, not 1 as for names: a comment may be empty.
    EXPECT_NE(boxes[0].text.find(LimitsText(0, 255)), std::u16string::npos);
    EXPECT_EQ(boxes[0].text.rfind(label, 0), 0u);
    // What comes back is the last accepted comment, the one with two lines, and not the text the
    // line had when the dialog opened.
    EXPECT_EQ(Text(d, kFavoriteCommentBox), u"First line\r\nsecond line");
    EXPECT_EQ(GetFocus(), Item(d, kFavoriteCommentBox));
    pk::ui::ClickItem(d, kEditFavoritesOkButton);
  });
  // Room for the limit of 255 characters and the terminating zero.
  WCHAR comment[256] = {};
  ASSERT_EQ(LoadFavorite(printer_, nullptr, nullptr, 3, nullptr, nullptr, 0, comment, 256, nullptr), 1);
  EXPECT_EQ(std::u16string(comment), u"First line\r\nsecond line");
}

TEST_F(EditFavoritesDialogTest, OkStoresTheLinesInOrderWithTheSelection) {
  AddFour();
  Run([&](HWND d) {
    pk::ui::Select(Item(d, kFavoriteListControl), 3);
    pk::ui::ClickItem(d, kMoveFavoriteUpButton);
    // Two moves take Draft from position 3 to position 1. Standard is still above it, so the up
    // button must stay on.
    pk::ui::ClickItem(d, kMoveFavoriteUpButton);
    EXPECT_EQ(Selected(d), 1);
    EXPECT_EQ(pk::ui::Enabled(Item(d, kMoveFavoriteUpButton)), true);
    pk::ui::ClickItem(d, kEditFavoritesOkButton);
  });
  // The index lists the favourites' numbers in the order of the lines. Draft keeps number 4 and
  // now stands second, which gives 1, 4, 2, 3.
  EXPECT_EQ(StoredIndex(), (std::vector<WORD>{1, 4, 2, 3}));
  // Starts at a value other than the expected 1, so a read that left the variable untouched would
  // be noticed.
  WORD position = 9;
  ASSERT_EQ(ReadFavoriteIndex(printer_, nullptr, &position), 1);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(Favorites()->selectedPosition, 1u);
  std::vector<std::u16string> entries;
  for (int i = 0; i < FavoriteEntryCount(Favorites()); ++i) entries.push_back(FavoriteEntryAt(Favorites(), i)->name);
  EXPECT_EQ(entries, (std::vector<std::u16string>{u"Standard", u"Draft", u"Last used", u"Plan A"}));
  EXPECT_EQ(FavoriteEntryAt(Favorites(), 1)->number, 4u);
  EXPECT_EQ(FavoriteEntryAt(Favorites(), 1)->userFlag, 1u);
}

TEST_F(EditFavoritesDialogTest, CancelStoresNothing) {
  AddFour();
  // Taken after the favourites are added and before the dialog opens, so the comparison at the end
  // covers all that the dialog did.
  const auto before = StoredValues();
  ASSERT_FALSE(before.empty());
  const std::u16string path = std::u16string(kFolder) + u"\\other.fav";
  ASSERT_TRUE(WriteWhole(path, FileOf(DevModeWithCopies(9), u"Imported", u"")));
  Run([&](HWND d) {
    pk::ui::Select(Item(d, kFavoriteListControl), 2);
    pk::ui::Replace(Item(d, kFavoriteNameBox), u"Renamed");
    pk::ui::Focus(Item(d, kFavoriteCommentBox));
    pk::ui::ClickItem(d, kMoveFavoriteUpButton);
    pk::seams::QueueMessageBoxAnswer(IDOK);
    pk::ui::Select(Item(d, kFavoriteListControl), 3);
    pk::ui::ClickItem(d, kDeleteFavoriteButton);
    pk::ui::QueueFileChoice(path);
    pk::ui::ClickItem(d, kImportFavoriteButton);
    // Four lines, less the deleted one, plus the imported one, make four again. By now the
    // dialog's list differs from the store by a rename, a move, a deletion and an import.
    EXPECT_EQ(Names(d).size(), 4u);
    pk::ui::ClickItem(d, kEditFavoritesCancelButton);
  });
  EXPECT_EQ(StoredValues(), before);
  EXPECT_EQ(FavoriteEntryCount(Favorites()), 4);
  // In the dialog this line was renamed and moved up; the sheet's own entry must show neither.
  EXPECT_EQ(std::u16string(FavoriteEntryAt(Favorites(), 2)->name), u"Plan A");
}

TEST_F(EditFavoritesDialogTest, WhenNumbersRunOutNothingIsStored) {
  AddFour();
  const auto before = StoredValues();
  // Numbers 1 and 3 to 28 are taken; number 2 is never given out.
  std::vector<FavoriteListItem*> items;
  // Leaving out number 2 gives 27 items: number 1 at index 0, and from index 1 on the number is
  // the index plus 2.
  for (int n = 1; n <= kMaxFavorites; ++n)
    if (n != 2) items.push_back(CreateFavoriteListItem(nullptr, u"Taken", u"", 1, n));
  // Number 0 marks a line that has no number yet. It is the 28th line, and no number is left for
  // it, so the whole store call must fail.
  items.push_back(CreateFavoriteListItem(DevModeWithCopies(5).data(), u"New", u"", 1, 0));
  EXPECT_EQ(StoreFavoriteList(printer_, items.data(), static_cast<INT>(items.size())), 0);
  EXPECT_EQ(StoredValues(), before);
  // One line fewer and the new one gets the number left free.
  FreeFavoriteListItem(items[26]);
  items.erase(items.begin() + 26);
  EXPECT_EQ(StoreFavoriteList(printer_, items.data(), static_cast<INT>(items.size())), 1);
  // The number given out is written into the item itself, and 28 is the one that has just become
  // free.
  EXPECT_EQ(items.back()->number, 28);
  EXPECT_EQ(StoredIndex().size(), 27u);
  // Storing does not take the items over; the caller still owns them and frees each one.
  for (FavoriteListItem* item : items) FreeFavoriteListItem(item);
}

TEST_F(EditFavoritesDialogTest, ClosingTheDialogOtherwiseFreesItsLines) {
  AddFour();
  // The close box answers IDCANCEL: the lines' copies go with the dialog
  // (the leak check of the sanitizer build sees any left).
  const auto before = StoredValues();
  Run([&](HWND d) { SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
  EXPECT_EQ(StoredValues(), before);
}

// A line with its own DEVMODE copy is made whole or not at all.
TEST(FavoriteListItems, AFailedPartLeavesNoLineAndNoBlock) {
  const std::vector<BYTE> devMode(kWorkingDevModeSize, 0x5A);
  const SIZE_T live = pk::seams::GlobalLiveBlocks();
  // Fails the first, second and third allocation in turn. Each must give no line at all, and the
  // live count must return to its start, which means that the parts made before the failure were
  // freed again.
  for (unsigned n = 1; n <= 3; ++n) {
    pk::seams::FailNthAllocation(n);
    FavoriteListItemPtr item(CreateFavoriteListItem(devMode.data(), u"Line", u"note", 1, 4));
    pk::seams::FailNthAllocation(0);
    EXPECT_EQ(item, nullptr) << n;
    EXPECT_EQ(pk::seams::GlobalLiveBlocks(), live) << n;
  }
  FavoriteListItemPtr item(CreateFavoriteListItem(devMode.data(), u"Line", u"note", 1, 4));
  ASSERT_NE(item, nullptr);
  // The line holds a copy of the settings, so the contents are compared over the full size.
  EXPECT_EQ(std::memcmp(item->devMode, devMode.data(), kWorkingDevModeSize), 0);
  EXPECT_EQ(std::u16string(item->comment), u"note");
  item.reset();
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), live);
}

// The sheet's entries made again from the lines: the old list goes only for
// a whole new one, and an allocation failing anywhere keeps the old list as
// it was and leaves no block behind.
TEST(RebuildFavoriteEntries, TheOldListGoesOnlyForAWholeNewOne) {
  // Counted before the first list is made, so the last check covers the old list, the new one and
  // the lines together.
  const SIZE_T start = pk::seams::GlobalLiveBlocks();
  FavoritesState favorites{};
  ASSERT_EQ(EnsureFavoriteList(&favorites), 1);
  FavoriteEntryPtr old(CreateFavoriteEntry(u"Old", u"kept", 1, 5));
  ASSERT_EQ(AppendFavoriteEntry(&favorites, old.get()), 1);
  // Ownership passes after the append has succeeded. Until then the smart pointer would free the
  // entry if the assertion above ended the test.
  static_cast<void>(old.release());  // the list owns it now
  std::vector<FavoriteListItemPtr> lines;
  std::vector<FavoriteListItem*> items;
  // `lines` owns the items and `items` holds the plain pointers the call takes, so `lines` must
  // outlive each use of `items`.
  for (const auto& [name, number] : {std::pair{u"First", 3}, std::pair{u"Second", 7}, std::pair{u"Third", 1}}) {
    lines.emplace_back(CreateFavoriteListItem(nullptr, name, u"note", 1, number));
    ASSERT_NE(lines.back(), nullptr);
    items.push_back(lines.back().get());
  }
  const SIZE_T live = pk::seams::GlobalLiveBlocks();
  int refused = 0;
  // The number of allocations need not be known: n grows until the rebuild succeeds, which happens
  // once n lies beyond the last allocation it makes. Each earlier n has then failed at a different
  // place.
  for (unsigned n = 1;; ++n) {
    // Ends the test if the rebuild keeps failing, as the loop has no other limit.
    ASSERT_LT(n, 100u);
    pk::seams::FailNthAllocation(n);
    const int rebuilt = RebuildFavoriteEntries(&favorites, items.data(), static_cast<INT>(items.size()));
    // Switched off before the checks, so that their own allocations cannot be the ones to fail.
    pk::seams::FailNthAllocation(0);
    if (rebuilt) break;
    ++refused;
    ASSERT_EQ(FavoriteEntryCount(&favorites), 1) << n;
    EXPECT_EQ(std::u16string(FavoriteEntryAt(&favorites, 0)->name), u"Old") << n;
    EXPECT_EQ(std::u16string(FavoriteEntryAt(&favorites, 0)->comment), u"kept") << n;
    EXPECT_EQ(pk::seams::GlobalLiveBlocks(), live) << n;
  }
  // Shows that the faults really struck: a rebuild that succeeded at once would have skipped all
  // the checks inside the loop.
  EXPECT_GT(refused, 2);
  ASSERT_EQ(FavoriteEntryCount(&favorites), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::u16string(FavoriteEntryAt(&favorites, i)->name), std::u16string(items[i]->name)) << i;
    EXPECT_EQ(FavoriteEntryAt(&favorites, i)->number, static_cast<DWORD>(items[i]->number)) << i;
  }
  // The old entry went with its list: freeing the new one and the lines
  // leaves what there was before.
  FreeFavoriteEntries(&favorites);
  lines.clear();
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), start);
}

}  // namespace
}  // namespace pk::test
