// The save dialog opened by page 0's save button: saving a new favourite and
// replacing a user favourite of the same name, the name and comment rules,
// the limit of 28 favourites, the numbers it hands out, and a store that
// fails part way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "favourites_fixture.h"

namespace pk::test {
namespace {

class SaveFavoriteTest : public FavouritesTest {
 protected:
  // A modal dialog that ended keeps its window until its script returns.
  static bool StillOpen(HWND dialog) {
    return IsWindow(dialog) && (GetWindowLongW(dialog, GWL_STYLE) & WS_VISIBLE) != 0;
  }
  // Opens the save dialog from the page and runs `script` in it; a dialog the
  // script leaves open is cancelled.
  void RunSaveDialog(HWND page, std::function<void(HWND)> script) {
    bool ran = false;
    pk::ui::QueueDialogScript(kSaveFavoriteTemplate, [&](HWND dialog) {
      ran = true;
      script(dialog);
      if (StillOpen(dialog)) pk::ui::Click(GetDlgItem(dialog, kSaveFavoriteCancelControl));
    });
    pk::ui::Click(GetDlgItem(page, kSaveFavoriteButtonControl));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(pk::ui::ScriptFailures().empty());
  }
  // Saves under the name with the comment; true when the dialog closed with OK.
  // `answer` answers the question before a user favourite of the name is
  // replaced (0: none is asked).
  bool Save(HWND page, const std::u16string& name, const std::u16string& comment, int answer = 0) {
    bool closed = false;
    if (answer) seams::QueueMessageBoxAnswer(answer);
    RunSaveDialog(page, [&](HWND dialog) {
      HWND nameBox = GetDlgItem(dialog, kFavoriteNameBoxControl);
      HWND commentBox = GetDlgItem(dialog, kFavoriteCommentBoxControl);
      pk::ui::Focus(nameBox);
      SetWindowTextW(nameBox, name.c_str());
      pk::ui::Focus(commentBox);
      SetWindowTextW(commentBox, comment.c_str());
      pk::ui::Click(GetDlgItem(dialog, kSaveFavoriteOkControl));
      closed = !StillOpen(dialog);
    });
    return closed;
  }
  std::vector<std::u16string> MessagesSince(size_t before) {
    std::vector<std::u16string> texts;
    const auto calls = seams::MessageBoxCalls();
    for (size_t i = before; i < calls.size(); ++i) texts.push_back(calls[i].text);
    return texts;
  }
};

// The limit message with the reason a name was refused on its second line.
std::u16string NameRefusedMessage(const std::u16string& reason) {
  return u"Favourite name\n" + reason +
         u"\nEnter 0 to 32 characters (at most 32 single-byte or 16 double-byte characters).";
}

TEST_F(SaveFavoriteTest, TheButtonFillsTheBuffersFromTheSelectionAndNeedsOne) {
  HWND page = OpenFavouritesPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(pk::ui::Select(GetDlgItem(page, kFavoriteSelectorControl), 3));
  std::u16string name, comment;
  RunSaveDialog(page, [&](HWND dialog) {
    name = pk::ui::Text(GetDlgItem(dialog, kFavoriteNameBoxControl));
    comment = pk::ui::Text(GetDlgItem(dialog, kFavoriteCommentBoxControl));
    EXPECT_TRUE(pk::ui::Lines(GetDlgItem(dialog, kFavoriteNameBoxControl)).empty());  // presets are not listed
    Snapshot(dialog, "save_favorite_dialog");
  });
  EXPECT_EQ(name, u"Draft");
  EXPECT_EQ(comment, u"Lower resolution in black and white.");

  // Without a selection the dialog does not open: the script waits for the
  // next opening.
  HWND box = GetDlgItem(page, kFavoriteSelectorControl);
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  bool opened = false;
  pk::ui::QueueDialogScript(kSaveFavoriteTemplate, [&](HWND dialog) {
    opened = true;
    pk::ui::Click(GetDlgItem(dialog, kSaveFavoriteCancelControl));
  });
  pk::ui::Click(GetDlgItem(page, kSaveFavoriteButtonControl));
  EXPECT_FALSE(opened);
  ASSERT_TRUE(pk::ui::Select(box, 0));
  pk::ui::Click(GetDlgItem(page, kSaveFavoriteButtonControl));
  EXPECT_TRUE(opened);
}

TEST_F(SaveFavoriteTest, SavingAddsAUserFavouriteFirstAndSavingItsNameAgainReplacesIt) {
  HWND page = OpenFavouritesPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(pk::ui::Select(GetDlgItem(page, kFavoriteSelectorControl), 6));  // "Four pages per sheet"
  ASSERT_TRUE(Save(page, u"Handouts", u"Four up"));
  std::vector<std::u16string> names = Names(page);
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(names.front(), u"Handouts");
  EXPECT_EQ(pk::ui::Selection(GetDlgItem(page, kFavoriteSelectorControl)), 0);
  WORD position = 99;
  std::vector<WORD> index = StoredIndex(&position);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(index, (std::vector<WORD>{9, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(StoredName(9), u"Handouts");
  EXPECT_EQ(Read(StoredDevMode(9).data(), setting_id::kPagesPerSheet), 4u);
  EXPECT_EQ(std::u16string(FavoriteEntryAt(Favorites(), 0)->comment), u"Four up");
  EXPECT_EQ(Favorites()->modified, 0u);

  // Saved again under the same name after a change: the old entry goes, the
  // new one is first and selected, under a number of its own.
  ASSERT_TRUE(pk::ui::Select(GetDlgItem(page, kFavoriteSelectorControl), 8));  // "Landscape"
  // Answered No, the question leaves the favourite and the dialog open.
  const size_t before = seams::MessageBoxCalls().size();
  EXPECT_FALSE(Save(page, u"Handouts", u"Turned", IDNO));
  EXPECT_EQ(
      MessagesSince(before),
      std::vector<std::u16string>{u"A favourite named \"Handouts\" is already kept. Replace it with these settings?"});
  EXPECT_EQ(StoredIndex(), (std::vector<WORD>{9, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Read(StoredDevMode(9).data(), setting_id::kPagesPerSheet), 4u);
  ASSERT_TRUE(Save(page, u"Handouts", u"Turned", IDYES));
  names = Names(page);
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(names.front(), u"Handouts");
  EXPECT_EQ(std::count(names.begin(), names.end(), u"Handouts"), 1);
  index = StoredIndex(&position);
  EXPECT_EQ(index, (std::vector<WORD>{10, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(Read(StoredDevMode(10).data(), setting_id::kDmOrientation), 2u);
  EXPECT_EQ(FavoriteEntryAt(Favorites(), 0)->number, 10u);
  EXPECT_EQ(pk::ui::Selection(GetDlgItem(page, kFavoriteSelectorControl)), 0);
  // The user's favourites are offered in the name box.
  std::vector<std::u16string> offered;
  RunSaveDialog(page, [&](HWND dialog) {
    for (const pk::ui::Line& line : pk::ui::Lines(GetDlgItem(dialog, kFavoriteNameBoxControl)))
      offered.push_back(line.text);
  });
  EXPECT_EQ(offered, (std::vector<std::u16string>{u"Handouts"}));
}

TEST_F(SaveFavoriteTest, NamesAreCheckedWhenLeftAndAtOk) {
  HWND page = OpenFavouritesPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Save(page, u"Mine", u""));  // the dialog now opens on a user favourite
  struct Case {
    std::u16string name;
    bool saved;
    int messages;
    std::u16string shownAfterLeaving;
    std::u16string reason;  // why the name was refused
  };
  const Case cases[] = {
      // blanks pass when the box is left, not at OK
      {u"   ", false, 1, u"   ", u"The name is blank."},
      {u"", false, 1, u"", u"The name is blank."},  // empty likewise
      // no line breaks in a name: the old name comes back
      // (and replacing "Mine" is asked)
      {u"Two\r\nlines", true, 2, u"Mine", u"The name holds a character that is not allowed."},
      {u"Booklet A4", true, 0, u"Booklet A4", u""},
  };
  for (const Case& c : cases) {
    const std::string label(c.name.begin(), c.name.end());
    const size_t before = seams::MessageBoxCalls().size();
    if (c.shownAfterLeaving == u"Mine") {
      seams::QueueMessageBoxAnswer(IDOK);
      seams::QueueMessageBoxAnswer(IDYES);
    }
    bool closed = false;
    std::u16string shown;
    bool focusBack = false;
    RunSaveDialog(page, [&](HWND dialog) {
      HWND name = GetDlgItem(dialog, kFavoriteNameBoxControl);
      pk::ui::Focus(name);
      SetWindowTextW(name, c.name.c_str());
      pk::ui::Focus(GetDlgItem(dialog, kFavoriteCommentBoxControl));
      shown = pk::ui::Text(name);
      focusBack = GetFocus() == name;
      pk::ui::Click(GetDlgItem(dialog, kSaveFavoriteOkControl));
      closed = !StillOpen(dialog);
    });
    const auto messages = MessagesSince(before);
    EXPECT_EQ(closed, c.saved) << label;
    EXPECT_EQ(shown, c.shownAfterLeaving) << label;
    // A name refused when left takes the focus back.
    EXPECT_EQ(focusBack, shown != c.name) << label;
    ASSERT_EQ(static_cast<int>(messages.size()), c.messages) << label;
    if (c.messages) {
      EXPECT_EQ(messages.front(), NameRefusedMessage(c.reason)) << label;
    }
  }
  EXPECT_EQ(Names(page).front(), u"Booklet A4");

  // A preset's name, confirmed with Enter in the box: refused, and the
  // message says why.
  const size_t before = seams::MessageBoxCalls().size();
  bool closed = true;
  RunSaveDialog(page, [&](HWND dialog) {
    HWND name = GetDlgItem(dialog, kFavoriteNameBoxControl);
    pk::ui::Replace(name, u"Standard");
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kSaveFavoriteOkControl, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, kSaveFavoriteOkControl)));
    closed = !StillOpen(dialog);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kFavoriteCommentBoxControl));
  });
  EXPECT_FALSE(closed);
  EXPECT_EQ(MessagesSince(before),
            std::vector<std::u16string>{NameRefusedMessage(u"The name is a preset favourite's name.")});
}

// A name set whole (not typed) past the limit in bytes is refused as too
// long when the box is left.
TEST_F(SaveFavoriteTest, ANameLongerThanTheLimitSaysSo) {
  seams::SetCodePages(932, 932);
  HWND page = OpenFavouritesPage();
  ASSERT_NE(page, nullptr);
  const size_t before = seams::MessageBoxCalls().size();
  RunSaveDialog(page, [&](HWND dialog) {
    HWND name = GetDlgItem(dialog, kFavoriteNameBoxControl);
    pk::ui::Focus(name);
    SetWindowTextW(name, std::u16string(17, u'\u3042').c_str());
    pk::ui::Focus(GetDlgItem(dialog, kFavoriteCommentBoxControl));
    pk::ui::Click(GetDlgItem(dialog, kSaveFavoriteCancelControl));
  });
  const auto messages = MessagesSince(before);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), NameRefusedMessage(u"The name is too long."));
}

// A comment may hold line breaks.
TEST_F(SaveFavoriteTest, CommentsMayHoldLineBreaks) {
  HWND page = OpenFavouritesPage();
  ASSERT_NE(page, nullptr);
  const size_t before = seams::MessageBoxCalls().size();
  ASSERT_TRUE(Save(page, u"Notes", u"First line\r\nsecond line"));
  EXPECT_TRUE(MessagesSince(before).empty());
  EXPECT_EQ(std::u16string(FavoriteEntryAt(Favorites(), 0)->comment), u"First line\r\nsecond line");
}

TEST_F(SaveFavoriteTest, ATyped17thDoubleByteCharacterIsCutAndCommentsKeepTheirLimit) {
  seams::SetCodePages(932, 932);
  HWND page = OpenFavouritesPage();
  ASSERT_NE(page, nullptr);
  const std::u16string sixteen(16, u'\u3042');
  std::u16string typed, commentShown;
  const std::u16string longComment(300, u'x');
  RunSaveDialog(page, [&](HWND dialog) {
    HWND name = GetDlgItem(dialog, kFavoriteNameBoxControl);
    pk::ui::Replace(name, sixteen + u'\u3044');
    typed = pk::ui::Text(name);
    HWND comment = GetDlgItem(dialog, kFavoriteCommentBoxControl);
    pk::ui::Replace(comment, longComment);
    commentShown = pk::ui::Text(comment);
  });
  EXPECT_EQ(typed, sixteen);
  EXPECT_EQ(commentShown.size(), 255u);
}

TEST_F(SaveFavoriteTest, TwentyEightFavouritesRefuseEvenAMatchingName) {
  FavouritesSheet();
  std::vector<WORD> index = InstallPresets();
  for (WORD n = 9; n <= 28; ++n) {
    StoreUserFavorite(n, u"User " + std::u16string(1, static_cast<char16_t>(u'A' + n - 9)), u"");
    index.push_back(n);
  }
  WriteIndex(index, 8);
  HWND page = OpenPage0();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(Names(page).size(), 28u);
  const size_t before = seams::MessageBoxCalls().size();
  EXPECT_FALSE(Save(page, u"User A", u"again"));
  const auto messages = MessagesSince(before);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], u"The favourite list is full: at most 28 can be kept. Delete one before saving a new one.");
  EXPECT_EQ(StoredIndex(), index);
}

// Favourite 2 is rewritten by every applied sheet, so the save dialog never
// hands it out, even when the model has fewer presets.
TEST_F(SaveFavoriteTest, OnAModelWithOnePresetTheFirstUserFavouriteGetsNumberThreeAndSurvives) {
  UseDescribedModel(u"One preset", DefaultModelWithPresets(1));
  HWND page = OpenFavouritesPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Names(page), (std::vector<std::u16string>{u"Standard"}));
  SetNumber(setting_id::kDmOrientation, 2);
  ASSERT_TRUE(Save(page, u"Turned", u""));
  EXPECT_EQ(StoredIndex(), (std::vector<WORD>{3, 1}));
  SetNumber(setting_id::kDmOrientation, 1);
  ClosePages();
  StoreSheetFavorites(sheet_->state, Working(), 1);
  EXPECT_EQ(StoredName(3), u"Turned");
  EXPECT_EQ(Read(StoredDevMode(3).data(), setting_id::kDmOrientation), 2u);
  EXPECT_EQ(Read(StoredDevMode(2).data(), setting_id::kDmOrientation), 1u);
  EXPECT_EQ(LowestFreeFavoriteNumber(nullptr, 0), 1u);
  const WORD one[] = {1};
  EXPECT_EQ(LowestFreeFavoriteNumber(one, 1), 3u);
}

// A store that fails part way leaves the old favourite, the index and the
// list as they were.
TEST_F(SaveFavoriteTest, AFailedStoreLeavesTheOldFavouriteIndexAndList) {
  FavouritesSheet();
  std::vector<WORD> index = InstallPresets();
  StoreUserFavorite(9, u"Mine", u"old comment", [](void* dm) { Write(dm, setting_id::kDmOrientation, 2); });
  index.insert(index.begin(), 9);
  WriteIndex(index, 0);
  HWND page = OpenPage0();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(Names(page).front(), u"Mine");
  // DEVMODE, name, then the comment: the third write fails.
  bool closed = true;
  RunSaveDialog(page, [&](HWND dialog) {
    pk::ui::Replace(GetDlgItem(dialog, kFavoriteNameBoxControl), u"Mine");
    pk::ui::Replace(GetDlgItem(dialog, kFavoriteCommentBoxControl), u"new comment");
    pk::ui::Focus(GetDlgItem(dialog, kFavoriteNameBoxControl));
    seams::FailRegistryWrites(3);
    seams::QueueMessageBoxAnswer(IDYES);
    pk::ui::Click(GetDlgItem(dialog, kSaveFavoriteOkControl));
    seams::FailRegistryWrites(0);
    closed = !StillOpen(dialog);
  });
  EXPECT_FALSE(closed);
  EXPECT_EQ(StoredIndex(), index);
  EXPECT_EQ(StoredName(9), u"Mine");
  EXPECT_EQ(Read(StoredDevMode(9).data(), setting_id::kDmOrientation), 2u);
  WCHAR comment[kFavoriteCommentChars] = {};
  ASSERT_EQ(LoadFavorite(printer_, Working(), WorkingSettings(), 9, nullptr, nullptr, 0, comment, kFavoriteCommentChars,
                         nullptr),
            1);
  EXPECT_EQ(std::u16string(comment), u"old comment");
  ASSERT_EQ(FavoriteEntryCount(Favorites()), 9);
  EXPECT_EQ(FavoriteEntryAt(Favorites(), 0)->number, 9u);
  // Tried again without the fault, the favourite is replaced.
  ASSERT_TRUE(Save(page, u"Mine", u"new comment", IDYES));
  EXPECT_EQ(StoredIndex().front(), 10);
  EXPECT_EQ(Names(page).size(), 9u);
}

}  // namespace
}  // namespace pk::test
