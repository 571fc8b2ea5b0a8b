// Export and import of favourites through the dialog: files chosen in a
// folder of the machine root through the scripted file dialog, boxes
// answered by scripts.
#include <gtest/gtest.h>

#include "edit_favorites_fixture.h"
#include "printer_interface/checks/sheet_warnings.h"
#include "printer_interface/text/resource_text.h"

namespace pk::test {
namespace {

// The setting that carries the file name into and out of the file dialogs.
std::u16string FileNameSetting(const void* devMode) {
  // A return value of 0 means success. A text setting comes back as an address held in a 64-bit
  // integer, so it is turned into a pointer and then copied into the returned string.
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  if (GetSettingValue(setting_id::kFaxFileName, devMode, nullptr, &type, &size, &value) != 0) return u"(unreadable)";
  return reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(value));
}

// Builds the expected box text from the same resource message the dialog uses, so the tests do not
// repeat its wording.
std::u16string Formatted(UINT id, const std::u16string& a) {
  WCHAR text[1024] = {};
  FormatResourceString(text, 1024, id, a.c_str());
  return text;
}

class FavoriteExchangeTest : public EditFavoritesTest {
 protected:
  // Imports the file at path, which is refused with one warning; the file
  // dialog opens again and is left. `names` favourites are listed after.
  void ExpectImportRefused(HWND d, const std::u16string& path, size_t names) {
    // Marks the place first, so that NewBoxes returns just the boxes of this import, also when a
    // test calls this more than once.
    MarkBoxes();
    pk::seams::QueueMessageBoxAnswer(IDOK);
    pk::ui::QueueFileChoice(path);
    // After the refusal the file dialog opens a second time. The empty choice leaves it, and so
    // ends the import.
    pk::ui::QueueFileChoice(u"");
    pk::ui::ClickItem(d, kImportFavoriteButton);
    const auto boxes = NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Formatted(kMsgFavoriteFileRefused, path));
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONWARNING));
    // A refused file must not leave a line behind.
    EXPECT_EQ(Names(d).size(), names);
  }
};

TEST_F(FavoriteExchangeTest, ExportWritesTheSelectedLineUnderItsNameWithoutReservedCharacters) {
  AddFavorite(1, u"Standard", u"", 0);
  // The colon cannot stand in a file name, so the dialog must offer "Plan A", while the name
  // inside the file keeps the colon.
  AddFavorite(3, u"Plan: A", u"Two-sided", 1);
  const std::u16string path = std::u16string(kFolder) + u"\\Plan A.fav";
  // An older, longer file at that path is replaced.
  ASSERT_TRUE(WriteWhole(path, std::vector<uint8_t>(7000, 0x5A)));
  Run([&](HWND d) {
    pk::ui::Select(Item(d, kFavoriteListControl), 1);
    pk::ui::QueueFileChoice(path);
    pk::ui::ClickItem(d, kExportFavoriteButton);
    const auto calls = pk::ui::FileDialogCalls();
    ASSERT_FALSE(calls.empty());
    // The file name setting carried the name into the dialog and is empty again.
    EXPECT_EQ(calls.back().initialName, u"Plan A");
    EXPECT_EQ(calls.back().title, String(kStringExportTitle));
    // The file name travels in the sheet's working settings, so it must be cleared after the
    // dialog or it would stay there as a setting.
    EXPECT_EQ(FileNameSetting(GetWindowSheet(d)->working.devMode), u"");
    pk::ui::ClickItem(d, kEditFavoritesCancelButton);
  });
  const std::vector<uint8_t> bytes = ReadWhole(path);
  ASSERT_EQ(bytes.size(), 5280u);
  // Compares the whole file with one built from the stored settings, so the name, the comment and
  // each setting are covered at once.
  EXPECT_EQ(bytes, FileOf(StoredDevMode(3), u"Plan: A", u"Two-sided"));
  // The file stays: Cancel drops only what is in the dialog.
  EXPECT_EQ(StoredIndex(), (std::vector<WORD>{1, 3}));
}

TEST_F(FavoriteExchangeTest, ExportTakesTheSelectedLinesOwnDevMode) {
  AddFour();
  const std::u16string path = std::u16string(kFolder) + u"\\own.fav";
  Run([&](HWND d) {
    // Line 4's settings are shown last; line 3 is then selected without a showing.
    pk::ui::Select(Item(d, kFavoriteListControl), 3);
    SendMessageW(Item(d, kFavoriteListControl), LB_SETCURSEL, 2, 0);
    pk::ui::QueueFileChoice(path);
    pk::ui::ClickItem(d, kExportFavoriteButton);
    pk::ui::ClickItem(d, kEditFavoritesCancelButton);
  });
  const std::vector<uint8_t> bytes = ReadWhole(path);
  ASSERT_EQ(bytes.size(), 5280u);
  // Three copies belong to favourite 3. An export that took the settings shown last would write
  // those of favourite 4.
  EXPECT_EQ(Copies(bytes.data()), 3);
  EXPECT_EQ(bytes, FileOf(StoredDevMode(3), u"Plan A", u"Two-sided"));
}

// An export that writes no whole file says so: the line's stored settings
// cannot be read, or the disk takes only part of the file (no part is left).
TEST_F(FavoriteExchangeTest, AnExportThatWritesNoWholeFileSaysSoAndLeavesNone) {
  AddFour();
  // The stored DEVMODE of favourite 3 is gone (a value of another size reads as none).
  const BYTE stub[4] = {};
  // Replaces the stored settings with four bytes, a size that does not count as a DEVMODE, while
  // favourite 3 stays in the list with its name.
  ASSERT_EQ(WriteUserValue(printer_, stub, sizeof stub, REG_BINARY, u"Favorite", u"User 3DEVMODE"), 1);
  const std::u16string unread = std::u16string(kFolder) + u"\\none.fav", cut = std::u16string(kFolder) + u"\\cut.fav";
  WCHAR word[64] = {};
  LoadStringW(GetPagesResourceModule(), kStringFavoriteWord, word, 64);
  struct Case {
    int line;
    std::u16string path;
  };
  // Position 2 is favourite 3, whose settings cannot be read. Position 3 is favourite 4, whose
  // settings are intact but whose file is cut short while being written.
  for (const Case& c : {Case{2, unread}, Case{3, cut}}) {
    MarkBoxes();
    // The fault is set in both rounds but names the file of the second, so the first round fails
    // for its missing settings alone.
    pk::seams::FailWritesAfter(u"\\cut.fav", 100, true);
    Run([&](HWND d) {
      pk::ui::Select(Item(d, kFavoriteListControl), 3);
      // The showing above is always that of position 3; the line to export is then chosen without
      // a notice to the dialog.
      SendMessageW(Item(d, kFavoriteListControl), LB_SETCURSEL, c.line, 0);
      pk::ui::QueueFileChoice(c.path);
      pk::ui::ClickItem(d, kExportFavoriteButton);
      pk::ui::ClickItem(d, kEditFavoritesCancelButton);
    });
    pk::seams::ClearWriteFaults();
    const auto boxes = NewBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.line;
    WCHAR text[1024] = {};
    // Both kinds of failure give the same message, with the word for a favourite and the full path
    // filled in.
    FormatResourceString(text, 1024, kMsgFavoriteNotExported, word, c.path.c_str());
    EXPECT_EQ(boxes[0].text, std::u16string(text));
    EXPECT_NE(boxes[0].text.find(c.path), std::u16string::npos);
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONWARNING));
    // OPEN_EXISTING does not create a file, so a failed open here shows that no part of the export
    // was left at the path.
    HANDLE file = CreateFileW(c.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE) << c.line;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
}

TEST_F(FavoriteExchangeTest, ExportedFileImportsAgainAndGetsTheLowestFreeNumberOtherThanTwoAtOk) {
  AddFavorite(1, u"Standard", u"", 0);
  AddFavorite(3, u"Plan A", u"Imported", 1);
  const std::u16string path = std::u16string(kFolder) + u"\\Plan A.fav";
  Run([&](HWND d) {
    pk::ui::Select(Item(d, kFavoriteListControl), 1);
    pk::ui::QueueFileChoice(path);
    pk::ui::ClickItem(d, kExportFavoriteButton);
    // The original takes another name; its file comes back as a new line.
    pk::ui::Replace(Item(d, kFavoriteNameBox), u"Plan A (old)");
    pk::ui::Focus(Item(d, kFavoriteCommentBox));
    MarkBoxes();
    pk::ui::QueueFileChoice(path);
    pk::ui::ClickItem(d, kImportFavoriteButton);
    EXPECT_TRUE(NewBoxes().empty());
    EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"Standard", u"Plan A (old)", u"Plan A"}));
    ASSERT_NE(LineItem(d, 2), nullptr);
    // An imported line has number 0 until OK gives it a real one.
    EXPECT_EQ(LineItem(d, 2)->number, 0);
    EXPECT_EQ(LineItem(d, 2)->userFlag, 1);
    EXPECT_EQ(std::u16string(LineItem(d, 2)->comment), u"Imported");
    EXPECT_EQ(FileNameSetting(GetWindowSheet(d)->working.devMode), u"");
    pk::ui::ClickItem(d, kEditFavoritesOkButton);
  });
  // Numbers 1 and 3 are taken and 2 is not given out, so the new line gets 4.
  EXPECT_EQ(StoredIndex(), (std::vector<WORD>{1, 3, 4}));
  EXPECT_EQ(StoredName(3), u"Plan A (old)");
  EXPECT_EQ(StoredName(4), u"Plan A");
  // The settings went out to a file and came back, and must still equal those of the favourite
  // they came from.
  EXPECT_EQ(StoredDevMode(4), StoredDevMode(3));
  EXPECT_EQ(FavoriteEntryAt(Favorites(), 2)->number, 4u);
}

TEST_F(FavoriteExchangeTest, ImportedNameOfAnExistingLineIsRefusedAtOkUntilRenamed) {
  AddFour();
  const std::u16string path = std::u16string(kFolder) + u"\\again.fav";
  ASSERT_TRUE(WriteWhole(path, FileOf(DevModeWithCopies(8), u"Draft", u"")));
  Run([&](HWND d) {
    MarkBoxes();
    pk::seams::QueueMessageBoxAnswer(IDOK);
    pk::ui::QueueFileChoice(path);
    pk::ui::ClickItem(d, kImportFavoriteButton);
    const auto boxes = NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(u"Draft"), std::u16string::npos);
    // The import is accepted despite the repeated name: the new line comes last, at position 4,
    // and is selected with the focus in its name box, ready for another name.
    EXPECT_EQ(Selected(d), 4);
    EXPECT_EQ(GetFocus(), Item(d, kFavoriteNameBox));
    EXPECT_TRUE(Enabled(d, kFavoriteNameBox));
    // OK is refused while two lines share the name, whichever line is selected.
    pk::ui::Select(Item(d, kFavoriteListControl), 1);
    pk::ui::ClickItem(d, kEditFavoritesOkButton);
    EXPECT_TRUE(IsWindow(d));
    // Of the two lines named "Draft", at positions 3 and 4, OK goes to the imported one.
    EXPECT_EQ(Selected(d), 4);
    pk::ui::Replace(Item(d, kFavoriteNameBox), u"Draft 2");
    pk::ui::Focus(Item(d, kFavoriteCommentBox));
    pk::ui::ClickItem(d, kEditFavoritesOkButton);
  });
  // The four favourites hold 1 to 4, so 5 is the lowest free number.
  EXPECT_EQ(StoredIndex(), (std::vector<WORD>{1, 2, 3, 4, 5}));
  EXPECT_EQ(StoredName(5), u"Draft 2");
}

TEST_F(FavoriteExchangeTest, ImportedNamesAgainstTheRulesAreRefusedAtOkUntilRenamed) {
  for (const char16_t* name : {u"", u"Line\nbreak"}) {
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
    // Each name starts with a list of its own that holds one preset, so the expected positions and
    // numbers are the same in both rounds.
    FreeFavoriteEntries(Favorites());
    EnsureFavoriteList(Favorites());
    AddFavorite(1, u"Standard", u"", 0);
    const std::u16string path = std::u16string(kFolder) + u"\\bad name.fav";
    ASSERT_TRUE(WriteWhole(path, FileOf(DevModeWithCopies(8), name, u"")));
    Run([&](HWND d) {
      pk::ui::QueueFileChoice(path);
      pk::ui::ClickItem(d, kImportFavoriteButton);
      ASSERT_EQ(Names(d).size(), 2u);
      // Unlike a repeated name, a name against the rules does not move the selection at import. It
      // is OK that finds the line, selects it and puts the focus in its name box.
      EXPECT_EQ(Selected(d), 0);
      pk::ui::ClickItem(d, kEditFavoritesOkButton);
      EXPECT_EQ(Selected(d), 1);
      EXPECT_EQ(GetFocus(), Item(d, kFavoriteNameBox));
      pk::ui::Replace(Item(d, kFavoriteNameBox), u"Renamed");
      pk::ui::Focus(Item(d, kFavoriteCommentBox));
      pk::ui::ClickItem(d, kEditFavoritesOkButton);
    });
    // Number 1 is taken and 2 is passed over, so the new line is stored as 3.
    EXPECT_EQ(StoredIndex(), (std::vector<WORD>{1, 3}));
    EXPECT_EQ(StoredName(3), u"Renamed");
  }
}

TEST_F(FavoriteExchangeTest, FilesOfAnotherModelOrIdentityAreRefusedWithThePath) {
  AddFour();
  std::vector<BYTE> other = DevModeWithCopies(5);
  const WCHAR* otherName = u"Orvalis PK100 Mono";
  // A text setting is passed as the address of a pointer to the text. The size of 64 is in bytes,
  // which makes 32 UTF-16 units.
  ASSERT_EQ(SetSettingValue(setting_id::kModelName, other.data(), nullptr, kSettingTypeText, 64, &otherName), 0);
  std::vector<BYTE> oldVersion = DevModeWithCopies(5);
  const uint16_t version = 0x3203;
  // Everything but the driver version stays as in a good file, so the refusal can come from that
  // field alone.
  ASSERT_EQ(SetSettingValue(setting_id::kDmDriverVersion, oldVersion.data(), nullptr, kSettingTypeUInt16, 2, &version),
            0);
  std::vector<uint8_t> unterminated = FileOf(DevModeWithCopies(5), u"Long", u"");
  {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t at = 0;
    ASSERT_EQ(GetSettingValue(setting_id::kModelName, unterminated.data(), nullptr, &type, &size, &at), 0);
    auto* field = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(at));
    // Fills all 32 units of the model name with the letter O, low byte first, and so leaves no
    // terminating zero in the field. A reader must stop at the field's end by itself.
    for (int i = 0; i < 32; ++i) field[2 * i] = 'O', field[2 * i + 1] = 0;
  }
  std::vector<uint8_t> shortFile = FileOf(DevModeWithCopies(5), u"Short", u"");
  // One byte short of a full file, 5279 instead of 5280, the smallest cut there is.
  shortFile.pop_back();
  struct Case {
    const char16_t* file;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {{u"\\other model.fav", FileOf(other, u"Mono", u"")},
                                   {u"\\old version.fav", FileOf(oldVersion, u"Old", u"")},
                                   {u"\\unterminated.fav", unterminated},
                                   {u"\\short.fav", shortFile}};
  for (const Case& c : cases) {
    const std::u16string path = std::u16string(kFolder) + c.file;
    ASSERT_TRUE(WriteWhole(path, c.bytes));
    Run([&](HWND d) {
      // Nothing is imported and Cancel stores nothing, so each file meets the same four lines.
      ExpectImportRefused(d, path, 4);
      pk::ui::ClickItem(d, kEditFavoritesCancelButton);
    });
  }
}

TEST_F(FavoriteExchangeTest, ImportIntoAnotherPrinterModelIsRefused) {
  AddFour();
  const std::u16string path = std::u16string(kFolder) + u"\\from PK100.fav";
  ASSERT_TRUE(WriteWhole(path, FileOf(DevModeWithCopies(3), u"Plan A", u"")));
  // A sheet of a writer-made model.
  FreeFavoritesState(sheet_->state);
  FreeSheetContext(sheet_);
  // The pointer is cleared so that nothing uses or frees the old context again before UseModel
  // sets up the other model.
  sheet_ = nullptr;
  UseModel(SmallWriter());
  Run([&](HWND d) {
    // The favourites were added for the first model; the new sheet starts without lines and must
    // still have none.
    ExpectImportRefused(d, path, 0);
    pk::ui::ClickItem(d, kEditFavoritesCancelButton);
  });
}

TEST_F(FavoriteExchangeTest, ImportWithConflictsShowsTheFirstAndKeepsTheResolvedSettings) {
  AddFavorite(1, u"Standard", u"", 0);
  // Two-sided printing without the duplex unit breaks a constraint of the model.
  std::vector<BYTE> dm = DevModeWithCopies(6);
  const int16_t duplex = 2;
  ASSERT_EQ(SetSettingValue(setting_id::kDmDuplex, dm.data(), nullptr, kSettingTypeInt16, 2, &duplex), 0);
  const std::u16string path = std::u16string(kFolder) + u"\\duplex.fav";
  ASSERT_TRUE(WriteWhole(path, FileOf(dm, u"Duplex", u"")));
  // The first conflict text the opening checks give for these settings.
  std::u16string conflict;
  {
    // The checks get copies, so whatever they change reaches neither the sheet's working settings
    // nor `dm`.
    std::vector<BYTE> copy = dm;
    std::vector<BYTE> settings(static_cast<const BYTE*>(Sheet()->working.settings),
                               static_cast<const BYTE*>(Sheet()->working.settings) + kPrinterSettingsBlockSize);
    SheetWarnings* warnings = nullptr;
    ASSERT_EQ(BuildSheetWarnings(GetResourceModule(), printer_, model_, copy.data(), settings.data(), 1,
                                 kSheetWarningPassSettings, TRUE, kGivenText, &warnings),
              1);
    int status = 1;
    const WCHAR* first = GetSheetWarning(warnings, 0, &status);
    ASSERT_NE(first, nullptr);
    // The text is copied out before the warnings are freed, because the pointer leads into memory
    // they own.
    conflict = first;
    FreeSheetWarnings(&warnings);
  }
  Run([&](HWND d) {
    MarkBoxes();
    pk::seams::QueueMessageBoxAnswer(IDOK);
    pk::ui::QueueFileChoice(path);
    pk::ui::ClickItem(d, kImportFavoriteButton);
    const auto boxes = NewBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The box must name both the favourite, in quotes, and the first conflict.
    EXPECT_NE(boxes[0].text.find(u"\"Duplex\""), std::u16string::npos);
    EXPECT_NE(boxes[0].text.find(conflict), std::u16string::npos);
    EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONWARNING));
    ASSERT_EQ(Names(d).size(), 2u);
    ASSERT_NE(LineItem(d, 1), nullptr);
    // The conflict is resolved when the line is made: duplex goes from 2 to 1, one-sided, before
    // OK is pressed.
    EXPECT_EQ(Read16(LineItem(d, 1)->devMode, nullptr, setting_id::kDmDuplex), 1);
    pk::ui::ClickItem(d, kEditFavoritesOkButton);
  });
  EXPECT_EQ(StoredIndex(), (std::vector<WORD>{1, 3}));
  const std::vector<BYTE> stored = StoredDevMode(3);
  EXPECT_EQ(Read16(stored.data(), nullptr, setting_id::kDmDuplex), 1);
  // Just the setting in conflict gives way. The 6 copies from the file are stored as they were.
  EXPECT_EQ(Copies(stored.data()), 6);
}

}  // namespace
}  // namespace pk::test
