// The sheets as a person uses them, one sheetctl script a case on a fresh
// root: the lines a case expects appear in its answers in order, the lines
// it rules out never do, and `settings` after the sheet closed lists exactly
// the changes the case names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/base/win_error.h"
#include "platform/win/machine/win_registry.h"
#include "platform/win/base/win_seams.h"
#include "printer_interface/fax/fax_temp_files.h"
#include "tests/host/sheetctl/sheetctl_run.h"
#include "tests/host/sheetctl/store_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Script {
  const char* name;
  const char* sheet;                  // document, preferences or device
  const char* commands;               // ends with the command closing the sheet, then settings
  std::vector<std::string> expected;  // in this order among the answers
  std::vector<std::string> absent;
  std::vector<std::string> settings;  // what `settings` lists
};

std::ostream& operator<<(std::ostream& out, const Script& s) { return out << s.name; }

const Script kScripts[] = {
    // Tab switching with the focus in a number box: a valid value is kept
    // and the tab shows; an invalid one is refused with the reason.
    {"CopiesCommitOnATabClick",
     "document",
     "page 0\nfocus 1011\ntype 1011 3\npage 1\npages\nok\nsettings\n",
     {"1\t\"Paper Source\"\tshown"},
     {"error: page 1 cannot be shown now"},
     {"12 DmCopies = 3"}},
    {"BindingMarginCommitsOnATabClick",
     "document",
     "page 0\nfocus 1761\ntype 1761 5\npage 2\npages\nok\nsettings\n",
     {"2\t\"Quality\"\tshown"},
     {"error: page 2 cannot be shown now"},
     {"373 LongPaperLength = 5"}},
    {"ScalingCommitsOnATabClick",
     "document",
     "page 0\ncheck 1184 on\nfocus 1010\ntype 1010 150\npage 16\npages\nok\nsettings\n",
     {"16\t\"Stamp Text\"\tshown"},
     {"error: page 16 cannot be shown now"},
     {"260 FlagWord1 = 1", "263 ScalePercent = 150", "449 ScalingOn = 1"}},
    {"SharpnessCommitsOnATabClick",
     "document",
     "page 2\nfocus 5164\ntype 5164 3\npage 0\npages\nok\nsettings\n",
     {"0\t\"Paper\"\tshown"},
     {"error: page 0 cannot be shown now"},
     {"355 Sharpness = 3"}},
    {"InvalidCopiesSayWhy",
     "document",
     "page 0\nfocus 1011\ntype 1011 0\npage 1\ndump\nanswer OK\npage 0\ndump\nok\nsettings\n",
     {"message box\t\"Printer Settings\"", "65535\tStatic\t\"Copies must be between 1 and 999.\"\tenabled\tvisible",
      "1011\tEdit\t\"1\"\tenabled\tvisible"},
     {},
     {}},
    // A value refused at the tab click keeps the page, and the box its value.
    {"InvalidCopiesKeepThePage",
     "document",
     "page 0\nfocus 1011\ntype 1011 0\npage 1\nanswer OK\npages\ndump\nok\nsettings\n",
     {"0\t\"Paper\"\tshown", "1\t\"Paper Source\"", "sheet\t\"KZ TRD Printer\"\tpage 0\t\"Paper\"",
      "1011\tEdit\t\"1\"\tenabled\tvisible"},
     {"1\t\"Paper Source\"\tshown"},
     {}},
    {"CopiesSpinFollowsItsBox",
     "document",
     "page 0\nfocus 1011\ntype 1011 3\nfocus 1761\ndump\nspin 1029 4\nok\nsettings\n",
     {"1029\tmsctls_updown32\t\"\"\tpos=3\tenabled\tvisible"},
     {"error: control 1029 stops at 2"},
     {"12 DmCopies = 4"}},
    // Every button works or is not shown; the device sheet is titled and its
    // Cancel stores nothing.
    {"ColourButtonOfUndescribedDialogsIsNotShown",
     "document",
     "page 2\ndump\nclick 1575\ncancel\nsettings\n",
     {"1575\tButton\t\"Colour...\"\tdisabled\thidden", "error: control 1575 is hidden"},
     {},
     {}},
    {"HelpWithoutAHelpFileIsNotShown",
     "document",
     "page 0\nclick 9\npage 1\nclick 9\ncancel\nsettings\n",
     {"error: control 9 is hidden", "ok", "error: control 9 is hidden"},
     {},
     {}},
    {"DeviceSheetIsTitledByItsPrinter",
     "device",
     "dump\ncancel\nsettings\n",
     {"sheet\t\"KZ TRD Printer\"\tpage 4\t\"Device Settings\""},
     {},
     {}},
    {"DeviceCancelStoresNothing", "device", "select 1061 #1\ntype 1343 Alice\ncancel\nsettings\n", {}, {}, {}},
    {"DeviceOkStoresTheOwner",
     "device",
     "select 1061 #1\ntype 1343 Alice\nok\nsettings\n",
     {},
     {},
     {"1025 OwnerName1 = \"Alice\"", "1031 OwnerNameSource = 1", "1054 OwnerName2 = \"User\""}},
    // The trays take only the papers the model's ranges give them, whichever
    // is chosen first; the bypass takes the envelopes.
    {"TrayOneIsNotOfferedWithEnvelopeDL",
     "document",
     "page 0\nselect 1006 Envelope DL\npage 1\nselect 1016 Tray 1\nselect 1016 Bypass tray\nok\nsettings\n",
     {"error: no line \"Tray 1\" in control 1016"},
     {},
     {"8 DmPaperSize = 27", "9 DmPaperLength = 2200", "10 DmPaperWidth = 1100", "13 DmDefaultSource = 4",
      "19 DmFormName = \"Envelope DL\"", "265 PaperSource = 4"}},
    {"EnvelopeDLIsNotOfferedWithTrayOne",
     "document",
     "page 1\nselect 1016 Tray 1\npage 0\nselect 1006 Envelope DL\nok\nsettings\n",
     {"error: no line \"Envelope DL\" in control 1006"},
     {},
     {"13 DmDefaultSource = 1", "265 PaperSource = 1"}},
    {"TrayTwoTakesNoUserPaper",
     "document",
     "page 1\nselect 1016 Tray 2\npage 0\nselect 1006 #9\nselect 1006 A5\nok\nsettings\n",
     {"error: no line #9 in control 1006"},
     {},
     {"8 DmPaperSize = 11", "9 DmPaperLength = 2100", "10 DmPaperWidth = 1480", "13 DmDefaultSource = 3",
      "19 DmFormName = \"A5\"", "265 PaperSource = 3"}},
    // The copies' label names the setting, as the model calls it.
    {"CopiesLabelNamesTheSetting",
     "document",
     "page 0\ndump\ncancel\nsettings\n",
     {"1327\tStatic\t\"Copies(&U):\"\tenabled\tvisible"},
     {},
     {}},
    // A user paper still under its default name shows the model's name of it.
    {"UserPapersShowTheModelsNames",
     "document",
     "page 0\ndump\nselect 1006 User defined size 2 (210 x 297 mm)\nok\nsettings\n",
     {"\t9\t\"User defined size (210 x 297 mm)\"", "\t10\t\"User defined size 2 (210 x 297 mm)\""},
     {},
     // The form name keeps the stored default name, as peers read it.
     {"8 DmPaperSize = 120",
      "19 DmFormName = \"\xC6\x92\xE2\x80\xA0\xC2\x81[\xC6\x92"
      "U\xC2\x81[\xE2\x80\x99\xC3\xA8\xE2\x80\xB9`2\""}},
    // The favourite details tree scrolls by the wheel, its scroll bar and
    // the keys; a selection moved out of view is scrolled into it.
    {"FavouriteDetailsTreeScrolls",
     "document",
     "page 0\nclick 1356\nwheel 1712 2\ndump\nscroll 1712 pagedown\nscroll 1712 up\ndump\nkey 1712 end\ndump\n"
     "key 1712 home\ndump\ncancel\ncancel\nsettings\n",
     {"1712\tSysTreeView32\t\"\"\tsel=-1\tlines=111\ttop=6\tenabled\tvisible",
      "1712\tSysTreeView32\t\"\"\tsel=-1\tlines=111\ttop=26\tenabled\tvisible",
      "1712\tSysTreeView32\t\"\"\tsel=110\tlines=111\ttop=90\tenabled\tvisible",
      "1712\tSysTreeView32\t\"\"\tsel=0\tlines=111\ttop=0\tenabled\tvisible"},
     {},
     {}},
    // A favourite renamed to another's name is refused with that reason.
    {"FavouriteNameRefusalSaysWhy",
     "document",
     "page 0\nclick 1355\ntype 1698 Mine\nok\nclick 1356\nselect 1707 Mine\ntype 1705 Draft\nfocus 1702\ndump\n"
     "answer OK\ndump\ncancel\ncancel\nsettings\n",
     {"65535\tStatic\t\"Favourite name\\nAnother favourite is named \\\"Draft\\\" already.\\nEnter 1 to 32 characters "
      "(at most 32 single-byte or 16 double-byte characters).\"\tenabled\tvisible",
      "1705\tEdit\t\"Mine\"\tenabled\tvisible"},
     {},
     {}},
    // The stamp font's name, stored as code page 1252 characters of its
    // Shift-JIS bytes, reads as the name it is in the details tree.
    {"DetailsShowTheFontsName",
     "document",
     "page 0\nclick 1356\ndump\ncancel\ncancel\nsettings\n",
     {"\t    \"Font : \xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF\""},
     {"\t    \"Font : \xE2\x80\x9Al\xE2\x80\x9Ar \xC6\x92S\xC6\x92V\xC6\x92"
      "b\xC6\x92N\""},
     {}},
    // The continuous form length takes whole millimetres, a decimal rounded
    // to them, and refuses a length past its range with the range.
    {"FormLengthTakesDecimalsAndSaysItsRange",
     "document",
     "page 0\nfocus 1761\ntype 1761 1.5\nfocus 1011\ndump\nfocus 1761\ntype 1761 15001\nfocus 1011\ndump\nanswer OK\n"
     "ok\nsettings\n",
     {"1761\tEdit\t\"2\"\tenabled\tvisible", "message box\t\"Printer Settings\"",
      "65535\tStatic\t\"Continuous form length must be between 0 mm and 15000 mm.\"\tenabled\tvisible"},
     {},
     {"373 LongPaperLength = 2"}},
    // Export writes a file: it asks where in a Save dialog.
    {"ExportAsksWhereInASaveDialog",
     "document",
     "page 0\nclick 1355\ntype 1698 Mine\nok\nclick 1356\nselect 1707 Mine\nclick 1716\ndump\nfile cancel\ncancel\n"
     "cancel\nsettings\n",
     {"file dialog\t\"Export a Favourite\"", "1\tButton\t\"Save\"\tenabled\tvisible"},
     {"1\tButton\t\"Open\"\tenabled\tvisible"},
     {}},
};

// The favourites selector marks "(Changed)" only when a setting differs from
// the preset: as the sheet opens and after the preset is chosen again its
// field is drawn alike; a changed setting draws the mark.
TEST(FavouritesMark, ChangedOnlyWhenASettingDiffersFromThePreset) {
  const std::string root = pk::seams::UseTemporaryMachineRoot();
  const fs::path dir = fs::path(root) / "mark-run";
  fs::create_directories(dir);
  const std::string pictures[] = {"fresh", "chosen", "changed", "back"};
  std::string commands = "page 0\npng " + (dir / "fresh.png").string() + "\nselect 1013 Standard\npng " +
                         (dir / "chosen.png").string() + "\nselect 1014 #1\npng " + (dir / "changed.png").string() +
                         "\nselect 1014 #0\nselect 1013 Standard\npng " + (dir / "back.png").string() + "\ncancel\n";
  const pk::test::Outcome run = pk::test::RunSheetctl(root, dir, "document", commands, false);
  ASSERT_EQ(run.exit, 0) << run.err;
  // The selector's field (its place in the layout of page 0).
  std::vector<std::string> fields;
  for (const std::string& p : pictures) {
    const fs::path crop = dir / (p + ".ppm");
    ASSERT_EQ(pk::test::Shell("convert '" + (dir / (p + ".png")).string() + "' -crop 200x20+24+468 +repage '" +
                              crop.string() + "'"),
              0);
    fields.push_back(pk::test::Slurp(crop));
  }
  EXPECT_EQ(fields[0], fields[1]);
  EXPECT_NE(fields[0], fields[2]);
  EXPECT_EQ(fields[0], fields[3]);
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A favourite exported as a person saves it: the offered name takes the
// file extension, a folder that is not there is refused with its reason and
// the dialog stays open, an existing file is replaced only after Yes; the
// file then imports on another machine.
TEST(FavouriteFiles, ExportAsAPersonSavesAndImportElsewhere) {
  const std::string root = pk::seams::UseTemporaryMachineRoot();
  const fs::path dir = fs::path(root) / "favourite-run";
  fs::create_directories(dir);
  const fs::path saved = fs::path(root) / "c" / "Mine.fav";
  const std::string toExport = "click 1356\nselect 1707 Mine\nclick 1716\n";
  pk::test::Outcome run =
      pk::test::RunSheetctl(root, dir, "preferences",
                            "select 1009 Landscape\nclick 1355\ntype 1698 Mine\nok\n" + toExport +
                                "ok\nclick 1716\nfile C:\\Nowhere\\x.fav\ndump\nanswer OK\ndump\ncancel\nok\nok\n",
                            false);
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(Has(run.lines,
                  "65535\tStatic\t\"C:\\\\Nowhere\\\\x.fav\\nThe folder does not exist.\\nCheck the path and try "
                  "again.\"\tenabled\tvisible"));
  EXPECT_TRUE(Has(run.lines, "file dialog\t\"Export a Favourite\""));
  EXPECT_EQ(fs::file_size(saved), 5280u);

  // Replacing asks first; No keeps the file and the dialog.
  std::ofstream(saved, std::ios::trunc) << "older";
  run =
      pk::test::RunSheetctl(root, dir, "preferences", toExport + "ok\ndump\nanswer NO\ndump\ncancel\nok\nok\n", false);
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(Has(run.lines,
                  "65535\tStatic\t\"C:\\\\Mine.fav already exists.\\nDo you want to replace "
                  "it?\"\tenabled\tvisible"));
  EXPECT_TRUE(Has(run.lines, "file dialog\t\"Export a Favourite\""));
  EXPECT_EQ(pk::test::Slurp(saved), "older");
  run = pk::test::RunSheetctl(root, dir, "preferences", toExport + "ok\nanswer YES\nok\nok\n", false);
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(fs::file_size(saved), 5280u);

  // Another machine takes it in as a favourite of its own.
  const std::string other = (dir / "other").string();
  ASSERT_EQ(pk::test::RunSheetctl(other, dir, "preferences", "cancel\n", false).exit, 0);
  fs::copy_file(saved, fs::path(other) / "c" / "Mine.fav");
  run = pk::test::RunSheetctl(other, dir, "preferences", "click 1356\nclick 1715\nfile Mine\ndump\nok\nok\n", false);
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(Has(run.lines, "\t8\t\"Mine\"")) << run.err;
  run = pk::test::RunSheetctl(other, dir, "preferences", "select 1013 Mine\ndump\ncancel\n", false);
  EXPECT_TRUE(Has(run.lines, "1009\tComboBox\t\"Landscape\"\tsel=1\tlines=2\tenabled\tvisible"));
}

// A box whose text is wider than the widest box wraps and grows to show it
// all: the refusal of a file with a long name names the file and the reason.
TEST(FavouriteFiles, ALongMessageShowsWhole) {
  const std::string root = pk::seams::UseTemporaryMachineRoot();
  const fs::path dir = fs::path(root) / "long-box-run";
  fs::create_directories(dir);
  const std::string folder = "A_folder_whose_name_is_long_enough_to_need_a_second_line_in_the_box";
  fs::create_directories(fs::path(root) / "c" / folder);
  std::ofstream(fs::path(root) / "c" / folder / "not_a_favourite.fav") << "junk";
  const pk::test::Outcome run = pk::test::RunSheetctl(
      root, dir, "preferences",
      "click 1356\nclick 1715\nfile C:\\" + folder + "\\not_a_favourite.fav\nlayout\nanswer OK\nfile cancel\nok\nok\n",
      false);
  ASSERT_EQ(run.exit, 0) << run.err;
  const auto label = std::find_if(run.lines.begin(), run.lines.end(),
                                  [](const std::string& l) { return l.rfind("1\t65535\tStatic\t", 0) == 0; });
  ASSERT_NE(label, run.lines.end());
  EXPECT_EQ(label->find("\tcut"), std::string::npos) << *label;
}

// Every OK of an application's document sheet writes its settings to a temp
// file with a record of its owner; a later sheet removes what owners that
// ended left: twenty runs on one root leave the last run's file and record.
TEST(DocumentTempFiles, TwentyRunsLeaveOneFileAndOneRecord) {
  const std::string root = pk::seams::UseTemporaryMachineRoot();
  const fs::path dir = fs::path(root) / "temp-run";
  fs::create_directories(dir);
  for (int run = 0; run < 20; ++run) {
    const pk::test::Outcome out = pk::test::RunSheetctl(root, dir, "document", "select 1006 A3\nok\nsettings\n", false);
    ASSERT_EQ(out.exit, 0) << out.err;
    ASSERT_EQ(out.lines, (std::vector<std::string>{"ok", "ok", "8 DmPaperSize = 8", "9 DmPaperLength = 4200",
                                                   "10 DmPaperWidth = 2970", "19 DmFormName = \"A3\"", "ok"}))
        << run;
  }
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    if (name.rfind("KZF", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".TMP") ++files;
  }
  EXPECT_EQ(files, 1);
  int records = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, kFaxTempKey, &key), ERROR_SUCCESS);
  for (DWORD i = 0;; ++i) {
    WCHAR name[300];
    DWORD chars = 300;
    if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (std::u16string(name).rfind(kFaxTempValuePrefix, 0) == 0) ++records;
  }
  RegCloseKey(key);
  EXPECT_EQ(records, 1);
}

class SheetScriptTest : public ::testing::TestWithParam<Script> {
 protected:
  void SetUp() override {
    root_ = pk::seams::UseTemporaryMachineRoot();
    std::string error;
    ASSERT_TRUE(pk::test::CopySetUpRoot(root_, &error)) << error;
    dir_ = fs::path(root_) / "script-run";
    fs::create_directories(dir_);
  }
  std::string root_;
  fs::path dir_;
};

TEST_P(SheetScriptTest, AnswersAndSettings) {
  const Script& s = GetParam();
  const pk::test::Outcome run = pk::test::RunSheetctl(root_, dir_, s.sheet, s.commands, false);
  std::string all;
  for (const auto& l : run.lines) all += l + "\n";
  auto at = run.lines.begin();
  for (const std::string& line : s.expected) {
    at = std::find(at, run.lines.end(), line);
    ASSERT_NE(at, run.lines.end()) << "missing, or out of order: " << line << "\n" << all << run.err;
    ++at;
  }
  for (const std::string& line : s.absent)
    EXPECT_EQ(std::find(run.lines.begin(), run.lines.end(), line), run.lines.end()) << line << "\n" << all;
  // The settings listing closes the answers.
  std::vector<std::string> tail = s.settings;
  tail.push_back("ok");
  ASSERT_GE(run.lines.size(), tail.size() + 1) << all;
  EXPECT_EQ(std::vector<std::string>(run.lines.end() - static_cast<long>(tail.size()), run.lines.end()), tail) << all;
  EXPECT_EQ(*(run.lines.end() - static_cast<long>(tail.size()) - 1), "ok") << "the sheet did not close\n" << all;
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetScriptTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

}  // namespace
