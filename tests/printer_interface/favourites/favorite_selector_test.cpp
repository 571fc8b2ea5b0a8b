// The favourites selector of page 0 on the default printer: the presets
// installed at the first opening, the mark of changed settings, the defaults
// button, choosing a favourite (with conflicts kept or stored), the drawn
// lines and their cut, the tooltip, the store at the sheet's end and nothing
// left behind.
#include <gtest/gtest.h>

#include "favourites_fixture.h"
#include "platform/win/machine/event_log.h"
#include "settings/store/user_store.h"
#include "printer_interface/checks/sheet_warnings.h"

namespace pk::test {
namespace {

using FavoriteSelectorTest = FavouritesTest;

const std::vector<std::u16string> kPresetNames = {
    u"Standard", u"Last used settings", u"Two pages per sheet",  u"Draft",
    u"Booklet",  u"Black and white",    u"Four pages per sheet", u"Landscape"};

TEST_F(FavoriteSelectorTest, TheFirstOpeningInstallsThePresetsAndSelectsTheFirst) {
  WORD unused[kFavoriteIndexEntries];
  ASSERT_EQ(ReadFavoriteIndex(printer_, unused, nullptr), 0);  // no "Favorite" yet
  HWND page = OpenFavouritesPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Names(page), kPresetNames);
  EXPECT_EQ(pk::ui::Selection(GetDlgItem(page, kFavoriteSelectorControl)), 0);
  EXPECT_EQ(StoredIndex(), (std::vector<WORD>{1, 2, 3, 4, 5, 6, 7, 8}));
  FavoritesState* favorites = Favorites();
  ASSERT_NE(favorites, nullptr);
  EXPECT_EQ(favorites->modified, 0u);
  EXPECT_EQ(std::u16string(favorites->comment), u"The printer's default settings.");
  EXPECT_EQ(pk::ui::TooltipText(favorites->tooltip, GetDlgItem(page, kFavoriteSelectorControl)),
            u"The printer's default settings.");
  // Each line is drawn with its preset's own icon and the text at x = 20.
  for (int i = 0; i < 8; ++i) {
    const auto drawn = DrawnLine(page, i, 0);
    EXPECT_EQ(drawn.colour, ExpectedLine(kPresetNames[i], static_cast<WORD>(i + 1), 0).colour) << i;
  }
  EXPECT_NE(DrawnLine(page, 0, 0).colour, DrawnLine(page, 1, 0).colour);
  Snapshot(page, "favourites_page0");
}

TEST_F(FavoriteSelectorTest, ChangesElsewhereMarkTheLineAndTheDefaultsButtonSelectsFavouriteOne) {
  HWND page = OpenFavouritesPage();
  ASSERT_NE(page, nullptr);
  HWND box = GetDlgItem(page, kFavoriteSelectorControl);
  const UINT edit = ODS_COMBOBOXEDIT;
  EXPECT_EQ(DrawnLine(page, 0, edit).colour, ExpectedLine(u"Standard", 1, edit).colour);

  // A change on another page: the page compares when it is shown again.
  SetNumber(setting_id::kDmOrientation, 2);
  Notify(page, PSN_SETACTIVE);
  EXPECT_EQ(Favorites()->modified, 1u);
  EXPECT_EQ(DrawnLine(page, 0, edit).colour, ExpectedLine(u"(Changed) Standard", 1, edit).colour);
  // The lines of the open list carry no mark.
  EXPECT_EQ(DrawnLine(page, 0, 0).colour, ExpectedLine(u"Standard", 1, 0).colour);

  // A favourite chosen, then its setting reset as a defaults button of
  // another page resets it: the refresh from control 1090 selects number 1.
  SetNumber(setting_id::kDmOrientation, 1);
  ASSERT_TRUE(pk::ui::Select(box, 5));  // "Black and white"
  EXPECT_EQ(Favorites()->modified, 0u);
  EXPECT_EQ(Favorites()->selectedPosition, 5u);
  EXPECT_EQ(Number(setting_id::kDmColor), 1);
  SetNumber(setting_id::kDmColor, 2);
  HandlerContext context = ContextOf(page, 0);
  context.row = &kCommonPushButtons[3];
  ASSERT_EQ(context.row->controlId, kDefaultsButtonControl);
  CallRowHandlers(&context, kMsgRefresh, 0, 0, 0);
  EXPECT_EQ(pk::ui::Selection(box), 0);
  EXPECT_EQ(Favorites()->selectedPosition, 0u);
  EXPECT_EQ(Favorites()->modified, 0u);
  EXPECT_EQ(DrawnLine(page, 0, edit).colour, ExpectedLine(u"Standard", 1, edit).colour);

  // A refresh from any other row marks the line.
  context.row = FindRowByControlId(context.rows, context.rowCount, 1184);
  CallRowHandlers(&context, kMsgRefresh, 0, 0, 0);
  EXPECT_EQ(Favorites()->modified, 1u);
}

TEST_F(FavoriteSelectorTest, ChoosingAFavouriteTakesItsSettingsAndFollowsWithTheTooltip) {
  HWND page = OpenFavouritesPage();
  ASSERT_NE(page, nullptr);
  HWND box = GetDlgItem(page, kFavoriteSelectorControl);
  ASSERT_TRUE(pk::ui::Select(box, 7));  // "Landscape"
  EXPECT_EQ(Number(setting_id::kDmOrientation), 2);
  EXPECT_EQ(Text(page, 1009).empty(), false);
  EXPECT_EQ(std::u16string(Favorites()->comment), u"Pages turned on their side.");
  EXPECT_EQ(pk::ui::TooltipText(Favorites()->tooltip, box), u"Pages turned on their side.");
  EXPECT_EQ(Favorites()->modified, 0u);
  // Shown again, the settings still equal the favourite.
  Notify(page, PSN_SETACTIVE);
  EXPECT_EQ(pk::ui::Selection(box), 7);
  EXPECT_EQ(Favorites()->modified, 0u);
}

// The sheet's own run settings (its fax temp file and where its settings are
// kept) neither travel with a favourite nor count in the comparison.
TEST_F(FavoriteSelectorTest, TheSheetsTempFileStaysWithTheSheetAndDoesNotMarkTheLine) {
  FavouritesSheet();
  const std::u16string temp = u"C:\\Temp\\pk12.tmp";
  const WCHAR* text = temp.c_str();
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t current = 0;
  ASSERT_EQ(GetSettingValue(setting_id::kFaxSheetFile, Working(), WorkingSettings(), &type, &size, &current), 0);
  ASSERT_EQ(type, kSettingTypeText);
  ASSERT_EQ(SetSettingValue(setting_id::kFaxSheetFile, Working(), WorkingSettings(), type,
                            static_cast<UINT>(temp.size() * 2 + 2), &text),
            0);
  SetNumber(setting_id::kBlobStoreKind, 1);
  HWND page = OpenPage0();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Favorites()->modified, 0u);
  ASSERT_TRUE(pk::ui::Select(GetDlgItem(page, kFavoriteSelectorControl), 2));
  uint64_t kept = 0;
  ASSERT_EQ(GetSettingValue(setting_id::kFaxSheetFile, Working(), WorkingSettings(), &type, &size, &kept), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(kept))), temp);
  EXPECT_EQ(Number(setting_id::kBlobStoreKind), 1);
  Notify(page, PSN_SETACTIVE);
  EXPECT_EQ(Favorites()->modified, 0u);
}

// A user favourite with two-sided printing on a printer without its duplex
// unit: the opening pass switches it off and the user decides where the
// corrected settings go.
TEST_F(FavoriteSelectorTest, AConflictingUserFavouriteIsStoredResolvedOrKeptOnlyInTheSheet) {
  FavouritesSheet();
  std::vector<WORD> index = InstallPresets();
  StoreUserFavorite(9, u"Both sides", u"Two-sided", [](void* dm) { Write(dm, setting_id::kDmDuplex, 2); });
  index.insert(index.begin(), 9);
  WriteIndex(index, 1);
  HWND page = OpenPage0();
  ASSERT_NE(page, nullptr);
  HWND box = GetDlgItem(page, kFavoriteSelectorControl);
  ASSERT_EQ(Names(page).front(), u"Both sides");
  EXPECT_EQ(Read(StoredDevMode(9).data(), setting_id::kDmDuplex), 2u);

  for (int answer : {IDCANCEL, IDOK}) {
    ASSERT_TRUE(pk::ui::Select(box, 1));
    const size_t before = seams::MessageBoxCalls().size();
    seams::QueueMessageBoxAnswer(answer);
    ASSERT_TRUE(pk::ui::Select(box, 0));
    const auto calls = seams::MessageBoxCalls();
    ASSERT_EQ(calls.size(), before + 1) << answer;
    EXPECT_EQ(calls.back().style, static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION));
    EXPECT_NE(calls.back().text.find(u"favourite \"Both sides\""), std::u16string::npos) << answer;
    EXPECT_EQ(Number(setting_id::kDmDuplex), 1) << answer;
    if (answer == IDCANCEL) {
      EXPECT_EQ(Favorites()->modified, 1u);
      EXPECT_EQ(Read(StoredDevMode(9).data(), setting_id::kDmDuplex), 2u);
    } else {
      EXPECT_EQ(Favorites()->modified, 0u);
      EXPECT_EQ(Read(StoredDevMode(9).data(), setting_id::kDmDuplex), 1u);
    }
  }
}

TEST_F(FavoriteSelectorTest, AConflictingPresetWarnsAndMarksTheLine) {
  FavouritesSheet();
  InstallPresets();
  // Preset 4 stored with two-sided printing, as an older model left it.
  Bytes dm = StoredDevMode(4);
  Write(dm.data(), setting_id::kDmDuplex, 2);
  ASSERT_EQ(SaveFavorite(printer_, 4, dm.data(), nullptr, nullptr, nullptr), 1);
  HWND page = OpenPage0();
  ASSERT_NE(page, nullptr);
  seams::QueueMessageBoxAnswer(IDOK);
  const size_t before = seams::MessageBoxCalls().size();
  ASSERT_TRUE(pk::ui::Select(GetDlgItem(page, kFavoriteSelectorControl), 3));
  const auto calls = seams::MessageBoxCalls();
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back().style, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(Number(setting_id::kDmDuplex), 1);
  EXPECT_EQ(Favorites()->modified, 1u);
  EXPECT_EQ(Read(StoredDevMode(4).data(), setting_id::kDmDuplex), 2u);  // a preset is never rewritten here
}

// A name of 32 double-byte characters is cut to 31 when the low byte of the
// 32nd is a lead byte of the ANSI code page.
TEST_F(FavoriteSelectorTest, LongDoubleByteNamesAreCutByTheLeadByteRule) {
  struct Case {
    UINT codePage;
    char16_t last;
    int drawn;
  };
  // Greek letters are double-byte characters of 932 (and DejaVu draws them):
  // capital alpha (U+0391) ends in 0x91, a lead byte of 932 but not of 1252;
  // small beta (U+03B2) ends in 0xB2, a katakana byte of 932.
  for (const Case& c : {Case{932, u'\u0391', 31}, Case{932, u'\u03B2', 32}, Case{1252, u'\u0391', 32}}) {
    seams::SetCodePages(c.codePage, c.codePage == 932 ? 932 : 437);
    std::u16string name(31, u'\u03B1');
    name += c.last;
    EXPECT_EQ(FavoriteDrawnLength(name.c_str()), c.drawn) << c.codePage;
  }
  EXPECT_EQ(FavoriteDrawnLength(u"Standard"), 8);
  EXPECT_EQ(FavoriteDrawnLength(u""), 0);

  seams::SetCodePages(932, 932);
  FavouritesSheet();
  std::vector<WORD> index = InstallPresets();
  const std::u16string cut(31, u'\u03B1');
  StoreUserFavorite(10, cut + u'\u0391', u"");
  StoreUserFavorite(11, cut + u'\u03B2', u"");
  index.insert(index.begin(), {10, 11});
  WriteIndex(index, 0);
  HWND page = OpenPage0();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(Names(page).size(), 10u);
  EXPECT_EQ(DrawnLine(page, 0, 0).colour, ExpectedLine(cut, kUserFavoriteIconOption, 0).colour);
  EXPECT_EQ(DrawnLine(page, 1, 0).colour, ExpectedLine(cut + u'\u03B2', kUserFavoriteIconOption, 0).colour);
  EXPECT_NE(DrawnLine(page, 0, 0).colour, DrawnLine(page, 1, 0).colour);
}

TEST_F(FavoriteSelectorTest, UserFavouritesAreDrawnWithTheUserIconAndSelectedInHighlight) {
  FavouritesSheet();
  std::vector<WORD> index = InstallPresets();
  StoreUserFavorite(12, u"Mine", u"My own");
  index.insert(index.begin() + 2, 12);
  WriteIndex(index, 2);
  HWND page = OpenPage0();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(pk::ui::Selection(GetDlgItem(page, kFavoriteSelectorControl)), 2);
  EXPECT_EQ(pk::ui::TooltipText(Favorites()->tooltip, GetDlgItem(page, kFavoriteSelectorControl)), u"My own");
  EXPECT_EQ(DrawnLine(page, 2, 0).colour, ExpectedLine(u"Mine", kUserFavoriteIconOption, 0).colour);
  EXPECT_EQ(DrawnLine(page, 2, ODS_SELECTED).colour,
            ExpectedLine(u"Mine", kUserFavoriteIconOption, ODS_SELECTED).colour);
  EXPECT_EQ(DrawnLine(page, 3, ODS_SELECTED).colour, ExpectedLine(u"Two pages per sheet", 3, ODS_SELECTED).colour);
}

// A stored position beyond the list would leave the box empty at every
// showing: it becomes 0, and 0 is what the sheet's end stores.
TEST_F(FavoriteSelectorTest, AStoredPositionBeyondTheListSelectsTheFirst) {
  FavouritesSheet();
  WriteIndex(InstallPresets(), 40);
  HWND page = OpenPage0();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(pk::ui::Selection(GetDlgItem(page, kFavoriteSelectorControl)), 0);
  EXPECT_EQ(Favorites()->selectedPosition, 0u);
  ClosePages();
  StoreSheetFavorites(sheet_->state, Working(), 1);
  WORD position = 99;
  StoredIndex(&position);
  EXPECT_EQ(position, 0);
}

// An index that is not whole or names no favourite that can be read is
// built again: the presets, then the user's favourites still readable with
// their numbers (one of them over a preset's number, which stays the user's);
// a warning names the index.
TEST_F(FavoriteSelectorTest, ADamagedIndexIsRebuiltKeepingTheUsersFavourites) {
  const std::vector<BYTE> cases[] = {
      std::vector<BYTE>(kFavoriteIndexSize, 0), {1, 0}, {0x1F, 0x7A, 0xC3, 0x09, 0xEE, 0x51, 0x00, 0x80}};
  for (const auto& damaged : cases) {
    SCOPED_TRACE(damaged.size());
    ClosePages();
    FavouritesSheet();
    InstallPresets();
    StoreUserFavorite(9, u"Mine", u"");
    StoreUserFavorite(3, u"Over a preset", u"");
    ASSERT_EQ(WriteUserValue(printer_, damaged.data(), static_cast<DWORD>(damaged.size()), REG_BINARY, u"Favorite",
                             u"UserIndex"),
              1);
    PkClearLoggedWarnings();
    HWND page = OpenPage0();
    ASSERT_NE(page, nullptr);
    std::vector<std::u16string> expected = kPresetNames;
    expected.erase(expected.begin() + 2);
    expected.push_back(u"Over a preset");
    expected.push_back(u"Mine");
    EXPECT_EQ(Names(page), expected);
    EXPECT_EQ(StoredIndex(), (std::vector<WORD>{1, 2, 4, 5, 6, 7, 8, 3, 9}));
    const std::vector<std::string> warnings = PkLoggedWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("favourites index"), std::string::npos) << warnings[0];
  }
}

TEST_F(FavoriteSelectorTest, AnAppliedSheetRewritesFavouriteTwoAndAnotherWritesNothing) {
  for (int applied : {0, 1}) {
    FavouritesSheet();
    HWND page = OpenPage0();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(pk::ui::Select(GetDlgItem(page, kFavoriteSelectorControl), 3));  // "Draft"
    const Bytes before = StoredDevMode(2);
    ClosePages();
    StoreSheetFavorites(sheet_->state, Working(), applied);
    EXPECT_EQ(GetSheetFavoritesState(sheet_->state), nullptr);
    WORD position = 99;
    StoredIndex(&position);
    const Bytes after = StoredDevMode(2);
    if (applied) {
      EXPECT_EQ(std::memcmp(after.data(), Working(), kWorkingDevModeSize), 0);
      EXPECT_EQ(position, 3);
    } else {
      EXPECT_EQ(after, before);
      EXPECT_EQ(position, 0);
    }
    FreeSheetContext(sheet_);
    sheet_ = nullptr;
  }
}

// The edit button hands the management dialog a details buffer for as long
// as it is open, and the position it starts on: the selection, or the first
// line while the settings differ from it.
TEST_F(FavoriteSelectorTest, TheEditButtonOpensTheManagementDialogWithItsBuffer) {
  HWND page = OpenFavouritesPage();
  ASSERT_NE(page, nullptr);
  HWND box = GetDlgItem(page, kFavoriteSelectorControl);
  for (bool changed : {false, true}) {
    ASSERT_TRUE(pk::ui::Select(box, 5));
    if (changed) {
      SetNumber(setting_id::kDmOrientation, 2);
      Notify(page, PSN_SETACTIVE);
      ASSERT_EQ(Favorites()->modified, 1u);
    }
    bool buffer = false;
    DWORD position = 99;
    pk::ui::QueueDialogScript(930, [&](HWND dialog) {
      buffer = Favorites()->details != nullptr;
      position = Favorites()->selectedPosition;
      pk::ui::Click(GetDlgItem(dialog, 1091));
    });
    pk::ui::Click(GetDlgItem(page, kEditFavoritesButtonControl));
    EXPECT_TRUE(buffer) << changed;
    EXPECT_EQ(position, changed ? 0u : 5u);
    EXPECT_EQ(Favorites()->details, nullptr);
    EXPECT_TRUE(pk::ui::ScriptFailures().empty());
  }
}

// Page 0 itself keeps a few blocks and bitmaps past its destroy; what the
// favourites add (entries, tooltip, icons, drawing) must all be gone.
TEST_F(FavoriteSelectorTest, NothingIsLeftAfterThePageAndTheRecordAreGone) {
  InstallPresets();
  auto run = [&](bool favourites) {
    const Live before;
    Sheet();
    if (favourites) EXPECT_EQ(AllocFavoritesState(sheet_->state), 1);
    else FreeFavoritesState(sheet_->state);
    HWND page = OpenPage0();
    EXPECT_NE(page, nullptr);
    if (favourites) {
      EXPECT_TRUE(pk::ui::Select(GetDlgItem(page, kFavoriteSelectorControl), 4));
      for (int i = 0; i < 8; ++i) DrawnLine(page, i, i == 4 ? ODS_SELECTED : 0);
      Notify(page, PSN_SETACTIVE);
    }
    ClosePages();
    FreeFavoritesState(sheet_->state);
    FreeSheetContext(sheet_);
    sheet_ = nullptr;
    const Live after;
    return std::vector<SIZE_T>{after.blocks - before.blocks, after.icons - before.icons,
                               after.palettes - before.palettes, after.bitmaps - before.bitmaps,
                               after.dcs - before.dcs};
  };
  const std::vector<SIZE_T> plain = run(false);
  const std::vector<SIZE_T> withFavourites = run(true);
  EXPECT_EQ(withFavourites, plain);
  EXPECT_EQ(withFavourites[1], 0u);  // icons
  EXPECT_EQ(withFavourites[2], 0u);  // palettes
}

}  // namespace
}  // namespace pk::test
