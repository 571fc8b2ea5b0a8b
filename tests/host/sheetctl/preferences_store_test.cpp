// Printing preferences that stick, on fresh machine roots: what OK of the
// shell's preferences hands back is what the next preferences and document
// sheets show and what the next gdihost job prints (checked by jobcheck and
// tiffinfo); a sheet cancelled in between changes none of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/win/base/win_seams.h"
#include "tests/host/sheetctl/sheetctl_run.h"
#include "tests/host/sheetctl/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using pk::test::Outcome;
using pk::test::Shell;
using pk::test::Slurp;

// A5, landscape and 2-up on page 0, tray 1, film and no collation on page 1,
// 400 dpi on page 2, a printed stamp text on page 16.
const char kChoose[] =
    "page 0\nselect 1006 A5\nselect 1009 Landscape\nselect 1351 2\n"
    "page 1\nselect 1016 Tray 1\nselect 1017 Film\ncheck 1031 off\n"
    "page 2\nselect 1081 400 x 400 dpi\n"
    "page 16\ncheck 1547 on\ntype 1548 KEEP ME\n";
// Other choices everywhere, then Cancel.
const char kChangeThenCancel[] =
    "page 0\nselect 1006 A3\nselect 1009 Portrait\nselect 1351 4\n"
    "page 1\nselect 1016 Tray 2\nselect 1017 Thick paper\ncheck 1031 on\n"
    "page 2\nselect 1081 600 x 600 dpi\n"
    "page 16\ncheck 1547 off\ntype 1548 GONE\ncancel\n";
const char kShowAll[] = "page 0\ndump\npage 1\ndump\npage 2\ndump\npage 16\ndump\ncancel\n";

// The controls' lines that show the choices.
const std::vector<std::string> kChosen = {"1006\tComboBox\t\"A5\"\tsel=4",
                                          "1009\tComboBox\t\"Landscape\"\tsel=1",
                                          "1351\tComboBox\t\"2\"\tsel=1",
                                          "1016\tComboBox\t\"Tray 1\"\tsel=1",
                                          "1017\tComboBox\t\"Film\"\tsel=5",
                                          "1031\tButton\t\"Collate(&C)\"\tcheck=0",
                                          "1081\tComboBox\t\"400 x 400 dpi\"\tsel=1",
                                          "1547\tButton\t\"Print the stamp text(&R)\"\tcheck=1",
                                          "1548\tEdit\t\"KEEP ME\""};
const std::vector<std::string> kFresh = {"1006\tComboBox\t\"A4\"\tsel=0",
                                         "1009\tComboBox\t\"Portrait\"\tsel=0",
                                         "1351\tComboBox\t\"1\"\tsel=0",
                                         "1016\tComboBox\t\"Automatically select\"\tsel=0",
                                         "1017\tComboBox\t\"Plain paper\"\tsel=0",
                                         "1031\tButton\t\"Collate(&C)\"\tcheck=1",
                                         "1081\tComboBox\t\"600 x 600 dpi\"\tsel=0",
                                         "1547\tButton\t\"Print the stamp text(&R)\"\tcheck=0",
                                         "1548\tEdit\t\"COPY\""};

struct Step {
  const char* sheet;
  std::string commands;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  bool chosen;  // the choices stand, else the fresh root's settings
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PreferencesStore : public pk::test::OnMachineRoot<::testing::TestWithParam<Case>> {
 protected:
  // Each expected control line starts one line of the sheet's dump.
  void ExpectShown(const char* sheet, const std::vector<std::string>& expected) {
    const Outcome shown = Sheetctl(sheet, kShowAll);
    ASSERT_EQ(shown.exit, 0) << shown.err;
    for (const auto& want : expected) {
      bool found = false;
      for (const auto& line : shown.lines) found = found || line.rfind(want + "\t", 0) == 0;
      EXPECT_TRUE(found) << sheet << " shows no line " << want;
    }
  }
};

TEST_P(PreferencesStore, NextSheetsAndJobStartFromWhatOkKept) {
  const Case& c = GetParam();
  // The first sheet on a fresh root: the root it leaves is made once for the
  // build (the run must succeed) and copied.
  ASSERT_NO_FATAL_FAILURE(StartAfter(c.steps.front().sheet, c.steps.front().commands));
  for (size_t i = 1; i < c.steps.size(); ++i) {
    const Outcome run = Sheetctl(c.steps[i].sheet, c.steps[i].commands);
    ASSERT_EQ(run.exit, 0) << c.steps[i].sheet << ": " << run.err;
  }
  ExpectShown("preferences", c.chosen ? kChosen : kFresh);
  ExpectShown("document", c.chosen ? kChosen : kFresh);

  // The next job: the test page, one sheet.
  const fs::path job = dir_ / "job.prn", split = dir_ / "split", info = dir_ / "tiffinfo.txt";
  ASSERT_EQ(Shell(std::string(PK_GDIHOST_PATH) + " -q --root '" + root_ + "' --test-page -o '" + job.string() + "'"),
            0);
  fs::create_directories(split);
  const std::string dpi = c.chosen ? "400" : "600";
  ASSERT_EQ(Shell(std::string(PK_JOBCHECK_PATH) + " --split '" + split.string() + "' --pages 1 --dpi " + dpi + " '" +
                  job.string() + "' > /dev/null"),
            0);
  // The stamp text is printed.
  const std::string header = Slurp(split / "header.txt");
  EXPECT_EQ(header.find("LABELSTRING = \"KEEP ME\"") != std::string::npos, c.chosen) << header;
  // The paper source, the media the sheet names and the collation the box
  // shows reach the job.
  EXPECT_EQ(header.find("COLLATIONENABLE = ON") == std::string::npos, c.chosen) << header;
  EXPECT_NE(header.find(c.chosen ? "MEDIASOURCE = TRAY1" : "MEDIASOURCE = AUTO"), std::string::npos) << header;
  EXPECT_EQ(header.find("MEDIATYPE = FILM") != std::string::npos, c.chosen) << header;
  if (!c.chosen) {
    EXPECT_EQ(header.find("MEDIATYPE"), std::string::npos) << header;
  }
  ASSERT_EQ(Shell("tiffinfo '" + (split / "unit1.tif").string() + "' > '" + info.string() + "' 2>&1"), 0);
  const std::string text = Slurp(info);
  std::smatch size, resolution;
  ASSERT_TRUE(std::regex_search(text, size, std::regex("Image Width: (\\d+) Image Length: (\\d+)"))) << text;
  ASSERT_TRUE(std::regex_search(text, resolution, std::regex("Resolution: (\\d+), (\\d+)"))) << text;
  EXPECT_EQ(resolution[1].str(), dpi);
  EXPECT_EQ(resolution[2].str(), dpi);
  // The printable page in millimetres: A5 landscape is at most 210 x 148,
  // A4 portrait at most 210 x 297 and longer than 148.
  const double width = std::stod(size[1].str()) * 25.4 / std::stod(dpi);
  const double length = std::stod(size[2].str()) * 25.4 / std::stod(dpi);
  if (c.chosen) {
    EXPECT_GT(width, length);
    EXPECT_LE(width, 210.0);
    EXPECT_LE(length, 148.0);
    EXPECT_GT(width, 190.0);
  } else {
    EXPECT_GT(length, width);
    EXPECT_LE(width, 210.0);
    EXPECT_GT(length, 210.0);
  }

  // A document of two pages takes one sheet 2-up.
  const fs::path two = dir_ / "two.txt", twoJob = dir_ / "two.prn";
  std::ofstream(two) << "document \"Two\"\nunit dot\npen null\nbrush solid #000000\nrect 0 0 400 400\npage\n"
                        "rect 0 0 400 400\n";
  ASSERT_EQ(Shell(std::string(PK_GDIHOST_PATH) + " -q --root '" + root_ + "' -o '" + twoJob.string() + "' '" +
                  two.string() + "'"),
            0);
  EXPECT_EQ(Shell(std::string(PK_JOBCHECK_PATH) + " --pages " + (c.chosen ? "1" : "2") + " '" + twoJob.string() +
                  "' > /dev/null"),
            0);
}

INSTANTIATE_TEST_SUITE_P(
    FreshRoots, PreferencesStore,
    ::testing::Values(Case{"Ok", {{"preferences", std::string(kChoose) + "ok\n"}}, true},
                      Case{"OkThenPreferencesCancelled",
                           {{"preferences", std::string(kChoose) + "ok\n"}, {"preferences", kChangeThenCancel}},
                           true},
                      Case{"OkThenDocumentCancelled",
                           {{"preferences", std::string(kChoose) + "ok\n"}, {"document", kChangeThenCancel}},
                           true},
                      Case{"CancelOnly", {{"preferences", std::string(kChoose) + "cancel\n"}}, false},
                      // An application's document sheet hands its choices to the application
                      // only: the printer's preferences stay.
                      Case{"DocumentOk", {{"document", std::string(kChoose) + "ok\n"}}, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

// OK whose settings cannot be stored (here the printer is deleted while its
// preferences are open) is a failed run: a script that goes by the exit code
// must not take the lost choices for the user's preferences.
TEST(PreferencesNotStored, TheRunFails) {
  const std::string root = pk::seams::UseTemporaryMachineRoot();
  const fs::path dir = fs::path(root) / "run";
  fs::create_directories(dir);
  ASSERT_EQ(pk::test::RunSheetctl(root, dir, "preferences", "cancel\n", false).exit, 0);
  // The commands come through a pipe, so that the printer goes only once the
  // sheet has taken the first one.
  const fs::path script = dir / "delete_meanwhile.sh";
  std::ofstream(script) << "cd '" << dir.string() << "' && mkfifo in || exit 9\n"
                        << "{ '" << PK_SHEETCTL_PATH << "' --root '" << root
                        << "' preferences < in > out.txt 2> err.txt; echo $? > exit.txt; } &\n"
                        << "exec 3> in\n"
                        << "echo 'select 1006 A5' >&3\n"
                        << "i=0; until grep -q '^ok' out.txt 2> /dev/null; do\n"
                        << "  i=$((i + 1)); [ $i -gt 600 ] && exit 8; sleep 0.1\n"
                        << "done\n"
                        << "'" << PK_SPOOLCTL_PATH << "' --root '" << root
                        << "' delete-printer 'KZ TRD Printer' > /dev/null || exit 7\n"
                        << "printf 'ok\\nsettings\\n' >&3\n"
                        << "exec 3>&-\n"
                        << "wait\n";
  ASSERT_EQ(Shell("sh '" + script.string() + "'"), 0) << Slurp(dir / "err.txt");
  EXPECT_EQ(Slurp(dir / "exit.txt"), "1\n");
  EXPECT_NE(Slurp(dir / "err.txt").find("sheetctl: the preferences were not stored"), std::string::npos)
      << Slurp(dir / "err.txt");
  // One answer a command; `settings` tells what the sheet handed back.
  EXPECT_EQ(pk::test::SplitLines(Slurp(dir / "out.txt")),
            (std::vector<std::string>{"ok", "ok", "8 DmPaperSize = 11", "9 DmPaperLength = 2100",
                                      "10 DmPaperWidth = 1480", "19 DmFormName = \"A5\"", "ok"}));
  pk::seams::ResetAll();
}
