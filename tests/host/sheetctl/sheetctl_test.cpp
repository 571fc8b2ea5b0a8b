// sheetctl on a fresh machine root: a script changes page 0 and OK hands the
// settings back, the same commands from standard input answer the same, the
// about dialog and page 2 are dumped and drawn without changing a setting,
// the device sheet lists the printer settings, and the pictures are PNG
// files that pngcheck accepts in the size ImageMagick reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/base/win_seams.h"
#include "tests/host/sheetctl/sheetctl_run.h"

namespace {

namespace fs = std::filesystem;

// The sheet frame, sized to the largest page (252 x 272 dialog units).
constexpr int kFrameWidth = 528;
constexpr int kFrameHeight = 628;

using pk::test::Outcome;
using pk::test::Shell;
using pk::test::Slurp;
using pk::test::SplitLines;

// The lines from a listing's first line (starting with `head`) up to its
// answer.
std::vector<std::string> Listing(const std::vector<std::string>& lines, const std::string& head) {
  auto from = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
  auto to =
      std::find_if(from, lines.end(), [](const std::string& l) { return l == "ok" || l.rfind("error:", 0) == 0; });
  return std::vector<std::string>(from, to);
}

class SheetctlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = pk::seams::UseTemporaryMachineRoot();
    dir_ = fs::path(root_) / "sheetctl-run";
    fs::create_directories(dir_);
  }

  // Runs sheetctl on this test's root with the commands as a script file,
  // or piped to its standard input.
  Outcome Sheetctl(const std::string& sheet, const std::string& commands, bool fromStdin,
                   const std::string& extra = "") {
    return pk::test::RunSheetctl(root_, dir_, sheet, commands, fromStdin, extra);
  }

  // pngcheck accepts the file and ImageMagick reads it in the frame's size.
  void ExpectFramePng(const fs::path& png, int width = kFrameWidth, int height = kFrameHeight) {
    ASSERT_TRUE(fs::exists(png)) << png;
    EXPECT_EQ(Shell("pngcheck -q '" + png.string() + "' > /dev/null"), 0) << png;
    const fs::path size = dir_ / "size.txt";
    ASSERT_EQ(Shell("/usr/bin/identify -format '%w %h' '" + png.string() + "' > '" + size.string() + "'"), 0);
    EXPECT_EQ(Slurp(size), std::to_string(width) + " " + std::to_string(height)) << png;
  }

  std::string root_;
  fs::path dir_;
};

const char kChangeScript[] =
    "page 0\n"
    "select 1006 A3\n"
    "check 1184 on\n"
    "type 1010 150\n"
    "ok\n"
    "settings\n";

TEST_F(SheetctlTest, ScriptChangesPageZeroAndOkHandsTheSettingsBack) {
  const Outcome first =
      Sheetctl("document", "page 0\ndump\npng page0.png\n" + std::string(kChangeScript).substr(7), false);
  ASSERT_EQ(first.exit, 0) << first.err;
  // What page 0 shows on a fresh root.
  std::vector<std::string> dump = Listing(first.lines, "sheet\t");
  EXPECT_EQ(dump, SplitLines(Slurp(fs::path(PK_TEST_DATA_DIR) / "sheetctl" / "document_page0.txt")));
  ExpectFramePng(dir_ / "page0.png");
  for (const char* changed : {"8 DmPaperSize = 8", "449 ScalingOn = 1", "263 ScalePercent = 150"})
    EXPECT_NE(std::find(first.lines.begin(), first.lines.end(), changed), first.lines.end()) << changed;
  EXPECT_EQ(first.lines.back(), "ok");

  // The same commands from standard input, on the same start, answer the
  // same lines.
  pk::seams::ResetAll();
  SetUp();
  const Outcome script = Sheetctl("document", kChangeScript, false);
  pk::seams::ResetAll();
  SetUp();
  const Outcome piped = Sheetctl("document", kChangeScript, true);
  ASSERT_EQ(piped.exit, 0) << piped.err;
  EXPECT_EQ(piped.lines, script.lines);
  EXPECT_EQ(std::count(piped.lines.begin(), piped.lines.end(), "ok"), 6);
}

// What a person types: the about dialog takes the commands while it is open,
// then page 2; Cancel changes no setting.
TEST_F(SheetctlTest, AboutDialogAndPageTwoFromStandardInput) {
  const Outcome run = Sheetctl("document",
                               "page 0\n"
                               "click 1000\n"
                               "dump\n"
                               "png about.png\n"
                               "ok\n"
                               "page 2\n"
                               "png p2.png\n"
                               "cancel\n"
                               "settings\n",
                               true);
  EXPECT_EQ(run.exit, 0) << run.err;
  const std::vector<std::string> about = Listing(run.lines, "dialog\t");
  ASSERT_FALSE(about.empty());
  EXPECT_EQ(about[0], "dialog\t\"About\"");
  EXPECT_TRUE(std::any_of(about.begin(), about.end(), [](const std::string& l) { return l.rfind("5150\t", 0) == 0; }));
  // One answer per command, the dump's listing before its own; nothing changed.
  std::vector<std::string> answers;
  for (const auto& l : run.lines)
    if (l == "ok" || l.rfind("error:", 0) == 0) answers.push_back(l);
  EXPECT_EQ(answers, std::vector<std::string>(9, "ok"));
  EXPECT_EQ(run.lines.back(), "ok");
  EXPECT_EQ(run.lines[run.lines.size() - 2], "ok");  // settings listed nothing
  ASSERT_TRUE(fs::exists(dir_ / "about.png"));
  EXPECT_EQ(Shell("pngcheck -q '" + (dir_ / "about.png").string() + "' > /dev/null"), 0);
  ExpectFramePng(dir_ / "p2.png");
}

// The copies' up-down stops within its range; the copies reach the output.
TEST_F(SheetctlTest, SpinTheCopies) {
  const Outcome run = Sheetctl("document", "spin 1029 3\nspin 1029 5000\nfocus 1011\nok\nsettings\n", false);
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"ok", "error: position 5000 is outside 1 to 999", "ok", "ok",
                                                 "12 DmCopies = 3", "ok"}));
}

// The shell's printing preferences: the document group's pages, handed back
// at OK.
TEST_F(SheetctlTest, PreferencesOpenAsTheShellOpensThem) {
  const Outcome run = Sheetctl("preferences", "pages\nselect 1006 A3\nok\nsettings\n", true);
  EXPECT_EQ(run.exit, 0) << run.err;
  ASSERT_GE(run.lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(run.lines.begin(), run.lines.begin() + 5),
            (std::vector<std::string>{"0\t\"Paper\"\tshown", "1\t\"Paper Source\"", "2\t\"Quality\"",
                                      "16\t\"Stamp Text\"", "ok"}));
  EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "8 DmPaperSize = 8"), run.lines.end());
}

TEST_F(SheetctlTest, DeviceSheetListsThePrinterSettings) {
  const Outcome run = Sheetctl("device", "pages\npage 4\ndump\ncancel\n", false);
  EXPECT_EQ(run.exit, 0) << run.err;
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[0], "4\t\"Device Settings\"\tshown");
  auto list = std::find_if(run.lines.begin(), run.lines.end(),
                           [](const std::string& l) { return l.rfind("1032\tListBox\t", 0) == 0; });
  ASSERT_NE(list, run.lines.end());
  EXPECT_NE(list->find("\tlines=18\t"), std::string::npos) << *list;
  int lines = 0;
  for (auto it = list + 1; it != run.lines.end() && it->rfind('\t', 0) == 0; ++it) ++lines;
  EXPECT_EQ(lines, 18);
}

// --png-dir draws the top window after every command; --help lists the
// commands; a missing printer or a bad command line ends with an error.
TEST_F(SheetctlTest, PictureFolderHelpAndFailures) {
  const fs::path pictures = dir_ / "pictures";
  fs::create_directories(pictures);
  const Outcome run =
      Sheetctl("document", "page 2\nclick 99999\ncancel\n", false, " --png-dir '" + pictures.string() + "'");
  EXPECT_EQ(run.exit, 1);  // one command failed
  EXPECT_EQ(run.lines, (std::vector<std::string>{"ok", "error: no control 99999 in the top window", "ok"}));
  ExpectFramePng(pictures / "001.png");
  ExpectFramePng(pictures / "002.png");
  EXPECT_FALSE(fs::exists(pictures / "003.png"));  // the sheet had closed
  // Pictures that cannot be written fail the run, though every command did
  // what it was asked.
  const Outcome nowhere =
      Sheetctl("document", "page 2\ncancel\n", false, " --png-dir '" + (dir_ / "no" / "folder").string() + "'");
  EXPECT_EQ(nowhere.exit, 1);
  EXPECT_EQ(nowhere.lines, (std::vector<std::string>{"ok", "ok"}));
  EXPECT_NE(nowhere.err.find("sheetctl: cannot write "), std::string::npos) << nowhere.err;

  const fs::path help = dir_ / "help.txt";
  EXPECT_EQ(Shell(std::string(PK_SHEETCTL_PATH) + " --help > '" + help.string() + "'"), 0);
  const std::string text = Slurp(help);
  for (const char* command :
       {"pages", "page N", "dump", "click ID", "check ID on|off", "select ID TEXT|#N", "type ID TEXT", "focus ID",
        "spin ID POS", "answer OK|CANCEL", "file PATH|cancel", "png FILE", "ok, cancel", "settings"})
    EXPECT_NE(text.find(command), std::string::npos) << command;

  const Outcome missing = Sheetctl("document", "dump\n", false, " --printer 'No Such Printer'");
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.err.find("no printer \"No Such Printer\""), std::string::npos) << missing.err;
  EXPECT_EQ(Shell(std::string(PK_SHEETCTL_PATH) + " --root '" + root_ + "' sideways 2> /dev/null"), 2);
  // An empty root or printer (a script's unset variable) is none: it must
  // not open the default one's sheets (the default machine here under a
  // home of the test's own).
  const std::string home = (dir_ / "home").string();
  EXPECT_EQ(Shell("HOME='" + home + "' XDG_DATA_HOME='" + home + "' " + PK_SHEETCTL_PATH +
                  " --root '' document < /dev/null > /dev/null 2>&1"),
            2);
  EXPECT_FALSE(fs::exists(home));
  EXPECT_EQ(Shell(std::string(PK_SHEETCTL_PATH) + " --root '" + root_ +
                  "' --printer '' document < /dev/null > /dev/null 2>&1"),
            2);
}

}  // namespace

namespace {

// The command lines the tests start straight are read as a shell reads
// them; any other is left to the shell.
TEST(SimpleCommandLines, ReadAsAShellReadsThemOrLeftToIt) {
  const struct {
    const char* line;
    bool simple;
    std::vector<std::string> argv;
    const char *dir, *in, *out, *err;
    bool errToOut;
  } cases[] = {
      {"/bin/p --root '/a b' x", true, {"/bin/p", "--root", "/a b", "x"}, ".", "", "", "", false},
      {"cd '/d' && /bin/p '' a=b < 'i' > o 2> 'e'", true, {"/bin/p", "", "a=b"}, "/d", "i", "o", "e", false},
      {"/bin/p > '/o' 2>&1", true, {"/bin/p"}, ".", "", "/o", "", true},
      {"/bin/p 'it''s'", true, {"/bin/p", "its"}, ".", "", "", "", false},
      {"HOME='/h' /bin/p", false, {}, "", "", "", "", false},
      {"/bin/p | /bin/q", false, {}, "", "", "", "", false},
      {"/bin/p; /bin/q", false, {}, "", "", "", "", false},
      {"/bin/p & wait", false, {}, "", "", "", "", false},
      {"/bin/p 2>/dev/null <i >o", true, {"/bin/p"}, ".", "i", "o", "/dev/null", false},
      {"/bin/p 2>&1 > o", false, {}, "", "", "", "", false},
      {"/bin/p > o > p", false, {}, "", "", "", "", false},
      {"/bin/p 2> e 2>&1", false, {}, "", "", "", "", false},
      {"/bin/p '>'o", true, {"/bin/p", ">o"}, ".", "", "", "", false},
      {"/bin/p >> o", false, {}, "", "", "", "", false},
      {"/bin/p $HOME", false, {}, "", "", "", "", false},
      {"/bin/p *.txt", false, {}, "", "", "", "", false},
      {"/bin/p \"q\"", false, {}, "", "", "", "", false},
      {"/bin/p 'open", false, {}, "", "", "", "", false},
      {"/bin/p >", false, {}, "", "", "", "", false},
      {"p x", false, {}, "", "", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    pk::test::SimpleCommand parsed;
    ASSERT_EQ(pk::test::ParseSimpleCommand(c.line, &parsed), c.simple);
    if (!c.simple) continue;
    EXPECT_EQ(parsed.argv, c.argv);
    EXPECT_EQ(parsed.dir, c.dir);
    EXPECT_EQ(parsed.in, c.in);
    EXPECT_EQ(parsed.out, c.out);
    EXPECT_EQ(parsed.err, c.err);
    EXPECT_EQ(parsed.errToOut, c.errToOut);
  }
  // Started straight, a program's exit status, folder and files are the
  // shell's.
  fs::create_directories(fs::path(::testing::TempDir()) / "simple-command");
  const fs::path dir = fs::canonical(fs::path(::testing::TempDir()) / "simple-command");
  EXPECT_EQ(Shell("cd '" + dir.string() + "' && /bin/sh -c 'pwd; echo said >&2; exit 3' > out.txt 2>&1"), 3);
  EXPECT_EQ(Slurp(dir / "out.txt"), dir.string() + "\nsaid\n");
  EXPECT_EQ(Shell("/no/such/program"), -1);
  // A program named bare is looked up on PATH as the shell does; a name the
  // shell runs itself, or one PATH has not, is left to the shell.
  pk::test::SimpleCommand bare;
  EXPECT_TRUE(pk::test::ParseSimpleCommand("sh -c 'exit 4'", &bare, true));
  for (const char* own : {"echo x", "exit 3", "cd /", "printf x"}) {
    pk::test::SimpleCommand c;
    EXPECT_FALSE(pk::test::ParseSimpleCommand(own, &c, true)) << own;
  }
  const int status = pk::test::System("cd '" + dir.string() + "' && sh -c 'pwd; echo said >&2; exit 3' >bare.txt 2>&1");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  EXPECT_EQ(Slurp(dir / "bare.txt"), dir.string() + "\nsaid\n");
  const pk::test::ProgramRun merged = pk::test::RunCommand("sh -c 'echo out; echo err >&2'", dir.string(), true);
  EXPECT_EQ(merged.out, "out\nerr\n");
  // A program named by a relative path is found from the folder it runs in.
  std::ofstream(dir / "here.sh") << "#!/bin/sh\npwd\n";
  fs::permissions(dir / "here.sh", fs::perms::owner_all);
  EXPECT_EQ(pk::test::System("cd '" + dir.string() + "' && ./here.sh > here.txt"), 0);
  EXPECT_EQ(Slurp(dir / "here.txt"), dir.string() + "\n");
  EXPECT_EQ(pk::test::RunCommand("./here.sh", fs::relative(dir).string()).out, dir.string() + "\n");
  const pk::test::ProgramRun missing = pk::test::RunCommand("no-such-program-of-the-tests x");
  EXPECT_EQ(missing.exit, 127);
  EXPECT_NE(missing.err.find("no-such-program-of-the-tests"), std::string::npos) << missing.err;
  fs::remove_all(dir);
}

}  // namespace
