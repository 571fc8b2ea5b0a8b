// The choose-a-file action: the dialog built from its spec, the tests of
// the chosen name, folder and path, the settings that receive them, and the
// folder templates.
#include <cstring>

#include "controls_fixture.h"
#include "platform/win/files/win_file.h"
#include "platform/win/files/win_path.h"
#include "platform/win/base/win_memory.h"
#include "printer_interface/text/resource_text.h"

namespace pk::test {
namespace {

// The expected paths are built on what Windows reports, so the test holds wherever the system
// folder lies. The buffer starts zeroed, so a failed call gives an empty string, which the caller
// checks for.
std::u16string SystemDirectory() {
  WCHAR buffer[MAX_PATH] = {};
  GetSystemDirectoryW(buffer, MAX_PATH);
  return buffer;
}

TEST_F(ControlsTest, FolderTemplatesNameTheSystemFolders) {
  const std::u16string system = SystemDirectory();
  ASSERT_FALSE(system.empty());
  struct Case {
    const char16_t* folderTemplate;
    std::u16string expected;
    int result;
  };
  // Text before the name in percent signs is kept and text after it is dropped: D:%SYSTEM% keeps
  // its D:, while \sub vanishes. An unknown, empty or unclosed name fails. A template without a
  // percent sign is copied as it is, and an empty one succeeds with an empty result.
  for (const Case& c : {Case{u"%ICM%", system + u"\\Spool\\Drivers\\Color", 1},
                        Case{u"%ICM%\\sub", system + u"\\Spool\\Drivers\\Color", 1}, Case{u"%SYSTEM%", system, 1},
                        Case{u"%DRIVER%", system + u"\\Spool\\Drivers\\x64\\3", 1},
                        Case{u"D:%SYSTEM%", u"D:" + system, 1}, Case{u"%BOGUS%", u"", 0}, Case{u"%%", u"", 0},
                        Case{u"%ICM", u"", 0}, Case{u"C:\\Data", u"C:\\Data", 1}, Case{u"", u"", 1}}) {
    // The buffer starts with a letter, so an empty result proves that the function cleared it even
    // when it failed.
    WCHAR out[kFileNameChars] = {u'x'};
    EXPECT_EQ(ExpandFolderTemplate(c.folderTemplate, out, kFileNameChars), c.result)
        << std::string(c.folderTemplate, c.folderTemplate + 3);
    EXPECT_EQ(std::u16string(out), c.expected);
  }
  WCHAR small[8] = {};
  // The system path and its terminator do not fit into 8 characters. The result is then failure
  // and an empty string, never a path cut short that might name another folder.
  EXPECT_EQ(ExpandFolderTemplate(u"%SYSTEM%", small, 8), 0);
  EXPECT_EQ(small[0], 0);
}

TEST_F(ControlsTest, AFolderExistsWhenTheCurrentDirectoryCanMoveThereAndItComesBack) {
  // CreateDirectoryW fails for a folder that is already there, so the test needs a start without
  // C:\Data.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
  WCHAR before[MAX_PATH] = {}, after[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  EXPECT_EQ(FolderExists(u"C:\\Data"), 1);
  EXPECT_EQ(FolderExists(u"C:\\Missing"), 0);
  // An empty name counts as no folder, although it could be taken for the current one.
  EXPECT_EQ(FolderExists(u""), 0);
  // The current directory belongs to the whole process, so a check that did not move back would
  // change how every later relative path is read.
  GetCurrentDirectoryW(MAX_PATH, after);
  EXPECT_EQ(std::u16string(before), std::u16string(after));
}

// kText and kFolder serve both ways: they give the dialog its first name and folder, and they
// receive the chosen ones. The 8 limits the name without its extension, so chart.tiff passes. 460
// and 461 are string resources that the tests see as "mm" and "in", used for the filter, and 461
// also for the default extension.
constexpr FileDialogSpec kProfileSpec{460,
                                      461,
                                      1,
                                      8,
                                      64,
                                      80,
                                      static_cast<INT>(kFileLengthWarning),
                                      0,
                                      kText,
                                      kNoControl,
                                      kFolder,
                                      265,
                                      -1,
                                      461,
                                      nullptr,
                                      kFolder,
                                      kText,
                                      0,
                                      kFileTestNameLength | kFileTestFolderLength | kFileNameWithoutExtension,
                                      nullptr,
                                      nullptr};
constexpr ButtonAction kChooseProfile{kActionChooseFile, &kProfileSpec};

TEST_F(ControlsTest, TheFileDialogIsBuiltFromItsSpec) {
  // The button's row has no setting of its own, as the spec names the settings that the dialog
  // changes.
  static const ControlRow rows[] = {Row(6001, nullptr, kKindPushButton, &kChooseProfile, 0)};
  HWND page = OpenRows(rows, 1);
  HandlerContext context = Context(page);
  // The work area is filled with a pattern and not with zeros, so a field that BuildFileDialog
  // forgot to set would show up as rubbish.
  std::vector<BYTE> work(kFileDialogWorkBytes, 0xCC);
  ASSERT_EQ(BuildFileDialog(&context, &kProfileSpec, work.data()), 1);
  // The dialog structure lies at the start of the work area. The pointer therefore also sees the
  // result of the second build below, which writes to the same memory.
  const auto* dialog = reinterpret_cast<const OPENFILENAMEW*>(work.data());
  EXPECT_EQ(dialog->lStructSize, sizeof(OPENFILENAMEW));
  EXPECT_EQ(dialog->hwndOwner, page);
  EXPECT_EQ(dialog->Flags, kFileDefaultOfnFlags);
  EXPECT_EQ(dialog->nMaxFile, static_cast<DWORD>(kFileNameChars));
  EXPECT_EQ(dialog->nFilterIndex, 1u);
  EXPECT_EQ(std::u16string(dialog->lpstrFile), u"memo");
  EXPECT_EQ(std::u16string(dialog->lpstrTitle), u"Printer Settings");
  EXPECT_EQ(std::u16string(dialog->lpstrDefExt), u"in");
  // "name\0pattern\0\0"
  EXPECT_EQ(std::u16string(dialog->lpstrFilter, 7), std::u16string(u"mm\0in\0\0", 7));
  // The folder setting names no existing folder: its model default, expanded.
  EXPECT_EQ(std::u16string(dialog->lpstrInitialDir), SystemDirectory() + u"\\Spool\\Drivers\\Color");
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Data", nullptr));
  const WCHAR* folder = u"C:\\Data";
  // The page is open by now, so the folder goes into the sheet's working copy, from which the
  // dialog is built.
  ASSERT_EQ(SetSettingValue(kFolder, sheet_->working.devMode, sheet_->working.settings, kSettingTypeText, 130, &folder),
            0);
  ASSERT_EQ(BuildFileDialog(&context, &kProfileSpec, work.data()), 1);
  EXPECT_EQ(std::u16string(dialog->lpstrInitialDir), u"C:\\Data");
}

TEST_F(ControlsTest, AChosenNameTooLongWarnsAndOpensTheDialogAgainWithNothingStored) {
  static const ControlRow rows[] = {Row(6001, nullptr, kKindPushButton, &kChooseProfile, 0)};
  HWND page = OpenRows(rows, 1);
  HandlerContext context = Context(page);
  pk::ui::QueueFileChoice(u"C:\\Data\\averylongname.icm");
  // The empty choice stands for a cancelled dialog. It is needed because the refused name opens
  // the dialog a second time.
  pk::ui::QueueFileChoice(u"");
  // The answer is 2 for a cancelled dialog and 1 for a stored choice, and the context's extra
  // value repeats it.
  EXPECT_EQ(RunFileDialog(&context, &rows[0], &kProfileSpec), 2);
  EXPECT_EQ(GetContextAux(&context), 2u);
  EXPECT_EQ(Stored(kText), u"memo");
  // The recorded calls are copied before the second run, which warns again, so the count of one
  // covers the first run alone.
  const auto calls = pk::seams::MessageBoxCalls();
  ASSERT_EQ(calls.size(), 1u);
  WCHAR expected[256] = {};
  ASSERT_GT(FormatResourceString(expected, 256, kFileLengthWarning, 1, 64, 64, 32, 8), 0);
  EXPECT_EQ(calls[0].text, std::u16string(expected));
  EXPECT_EQ(calls[0].caption, u"Printer Settings");

  // Too long, then fitting: the second choice is stored.
  pk::ui::QueueFileChoice(u"C:\\Data\\averylongname.icm");
  pk::ui::QueueFileChoice(u"C:\\Data\\chart.tiff");
  EXPECT_EQ(RunFileDialog(&context, &rows[0], &kProfileSpec), 1);
  EXPECT_EQ(GetContextAux(&context), 1u);
  EXPECT_EQ(Stored(kText), u"chart");
  // The folder is stored with its closing backslash, so a name can be added to it directly.
  EXPECT_EQ(Stored(kFolder), u"C:\\Data\\");
  // One choice changes two settings, and both have to be in the list so that the rows showing
  // either can be brought up to date.
  EXPECT_TRUE(IsSettingInChangedList(context.changedIds, kText));
  EXPECT_TRUE(IsSettingInChangedList(context.changedIds, kFolder));
  EXPECT_EQ(context.changed, 1);
  // RunFileDialog was called directly here, so the test has to release the list of changed
  // settings itself.
  GlobalFree(context.changedIds);
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
}

TEST_F(ControlsTest, ANameIsStoredWithoutItsExtensionOnlyWhenItHasOne) {
  static const ControlRow rows[] = {Row(6001, nullptr, kKindPushButton, &kChooseProfile, 0)};
  HWND page = OpenRows(rows, 1);
  // Only the last dot of the name counts, so two.dots.x keeps its first one. A dot at the very
  // start does not begin an extension, and a dot in the folder is ignored. Both .profile and
  // two.dots are exactly eight characters long, the most the spec allows.
  for (auto [chosen, stored] : {std::pair{u"C:\\Data\\chart.tiff", u"chart"}, std::pair{u"C:\\Data\\chart", u"chart"},
                                std::pair{u"C:\\Data\\.profile", u".profile"}, std::pair{u"C:\\a.b\\name", u"name"},
                                std::pair{u"C:\\Data\\two.dots.x", u"two.dots"}}) {
    pk::ui::QueueFileChoice(chosen);
    // A real click takes the whole way through the page's handler, where the other tests call
    // RunFileDialog directly.
    pk::ui::ClickItem(page, 6001);
    EXPECT_EQ(Stored(kText), stored) << std::string(chosen, chosen + 10);
  }
  EXPECT_TRUE(pk::seams::MessageBoxCalls().empty());
  // The keyboard focus is back on the button once the dialog has closed.
  EXPECT_EQ(GetFocus(), GetDlgItem(page, 6001));
}

// The first pair lets through just the dot. It is needed because this spec keeps the extension, so
// the dot is part of the checked name.
constexpr BYTE kLetters[] = {'.', '.', 'a', 'z', 0};
constexpr CharacterRules kLetterNames{kLetters, nullptr, nullptr, nullptr, 447};
int gChecked = 0;
// A result other than zero accepts the file. The offsets count from the start of the path: in
// C:\Data\xray.txt the name starts at 8, where the x causes the refusal.
int RefuseFirst(HandlerContext*, LPCWSTR path, INT nameOffset, INT extensionOffset) {
  ++gChecked;
  return path[nameOffset] != u'x' && extensionOffset > nameOffset;
}
// Only the character test is switched on, so neither length is checked, and the name is stored
// with its extension. 461 is the message shown when the callback refuses.
constexpr FileDialogSpec kCheckedSpec{kNoControl,
                                      0,
                                      1,
                                      24,
                                      64,
                                      80,
                                      static_cast<INT>(kFileLengthWarning),
                                      461,
                                      0,
                                      kNoControl,
                                      0,
                                      kNoControl,
                                      0x800,
                                      kNoControl,
                                      &RefuseFirst,
                                      0,
                                      kText,
                                      0,
                                      kFileTestNameChars,
                                      nullptr,
                                      &kLetterNames};

TEST_F(ControlsTest, NameCharactersAndTheCheckCallbackRefuseWithTheirMessages) {
  static const ControlRow rows[] = {Row(6001, nullptr, kKindPushButton, nullptr, 0)};
  HWND page = OpenRows(rows, 1);
  HandlerContext context = Context(page);
  // The counter is global and would otherwise carry over when the test runs repeatedly in one
  // process.
  gChecked = 0;
  pk::ui::QueueFileChoice(u"C:\\Data\\Upper.txt");  // not in a-z
  pk::ui::QueueFileChoice(u"C:\\Data\\xray.txt");   // the callback refuses
  pk::ui::QueueFileChoice(u"C:\\Data\\fine.txt");
  EXPECT_EQ(RunFileDialog(&context, &rows[0], &kCheckedSpec), 1);
  // Three files were chosen but only two reached the callback: the character test comes first and
  // had already refused Upper.txt.
  EXPECT_EQ(gChecked, 2);
  EXPECT_EQ(Stored(kText), u"fine.txt");
  const auto calls = pk::seams::MessageBoxCalls();
  ASSERT_EQ(calls.size(), 2u);
  WCHAR letters[256] = {};
  LoadStringW(GetPagesResourceModule(), 447, letters, 256);
  // Each refusal has its own message: the first comes from the character rules, the second from
  // the spec.
  EXPECT_EQ(calls[0].text, std::u16string(letters));
  EXPECT_EQ(calls[1].text, u"in");
  GlobalFree(context.changedIds);
}

}  // namespace
}  // namespace pk::test
