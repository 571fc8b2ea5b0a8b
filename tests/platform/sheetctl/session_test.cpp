// sheetctl's interpreter on a sheet of test pages: one answer per command, a
// window opened by a command takes the following ones until it closes
// (dialogs, message boxes, file dialogs, nested), queued answers, errors, the
// end of the commands, and the pictures.
#include "platform/ui/sheetctl/sheet_session.h"

#include <fstream>
#include <sstream>

#include "platform/ui/ui_test_support.h"
#include "session_fixture.h"

namespace {

using sheettest::gRecord;
using sheettest::PageRecord;
using sheettest::SheetCallback;

class SessionTest : public pk::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    record_.module = module_;
    gRecord = &record_;
  }
  void TearDown() override {
    gRecord = nullptr;
    UiTest::TearDown();
  }
  // Runs the commands on the test sheet; the sheet's result, then what was
  // printed.
  DWORD RunSheet(const std::string& commands, const std::string& pngDir = "", std::map<int, int> pageNumbers = {}) {
    std::istringstream in(commands);
    sheetctl::Session::Options options{pngDir, [this](const std::string& line) { out_.push_back(line); },
                                       std::move(pageNumbers), ""};
    sheetctl::Session session(&in, options, [](std::vector<std::string>* lines) -> std::string {
      lines->push_back("8 = 8");
      return std::string();
    });
    session.QueueSheet();
    DWORD result = 99;
    CommonPropertySheetUIW(nullptr, &SheetCallback, 0, &result);
    EXPECT_TRUE(session.SheetOpened());
    session.RunRest();
    failures_ = session.Failures();
    return result;
  }
  PageRecord record_;
  std::vector<std::string> out_;
  int failures_ = 0;
};

using Lines = std::vector<std::string>;

TEST_F(SessionTest, PagesControlsAndOk) {
  EXPECT_EQ(RunSheet("pages\n"
                     "# a comment, then a blank line\n"
                     "\n"
                     "page 1\n"
                     "check 311 on\n"
                     "answer NO\n"
                     "select 301 A3\n"
                     "page 0\n"
                     "select 301 #1\n"
                     "dump\n"
                     "ok\n"
                     "settings\n"),
            static_cast<DWORD>(CPSUI_OK));
  EXPECT_EQ(out_,
            (Lines{"0\t\"Paper\"\tshown", "1\t\"Finishing\"", "2\t\"About\"", "ok", "ok",
                   // The box opened by the check box takes the answer.
                   "ok", "ok",
                   // 301 is on page 0, not the shown page 1.
                   "error: no control 301 in the top window", "ok", "ok", "sheet\t\"Test Printer\"\tpage 0\t\"Paper\"",
                   "301\tComboBox\t\"A3\"\tsel=1\tlines=3\tenabled\tvisible", "\t0\t\"A4\"", "\t1\t\"A3\"",
                   "\t2\t\"Letter\"", "ok", "ok", "8 = 8", "ok"}));
  EXPECT_EQ(record_.boxAnswers, std::vector<int>{IDNO});
  EXPECT_EQ(failures_, 1);
}

// A script saved by a Windows editor: a byte order mark and CR LF line ends.
TEST_F(SessionTest, AScriptFromAWindowsEditorReadsAsAnyOther) {
  EXPECT_EQ(RunSheet("\xEF\xBB\xBFpages\r\nok\r\n"), static_cast<DWORD>(CPSUI_OK));
  EXPECT_EQ(out_, (Lines{"0\t\"Paper\"\tshown", "1\t\"Finishing\"", "2\t\"About\"", "ok", "ok"}));
  EXPECT_EQ(failures_, 0);
}

// A dialog opened by a command takes the next commands; its OK opens a file
// dialog that takes them in turn; each closes back to the window below.
TEST_F(SessionTest, NestedDialogAndFileDialog) {
  EXPECT_EQ(RunSheet("select 301 Letter\n"
                     "dump\n"
                     "ok\n"
                     "dump\n"
                     "type 1152 C:\\Out\\papers.txt\n"
                     "ok\n"
                     "pages\n"
                     "cancel\n"),
            static_cast<DWORD>(CPSUI_CANCEL));
  EXPECT_EQ(out_, (Lines{"ok",
                         "dialog\t\"Confirm\"",
                         "201\tStatic\t\"Replace the file?\"\tenabled\tvisible",
                         "1\tButton\t\"OK\"\tenabled\tvisible",
                         "2\tButton\t\"Cancel\"\tenabled\tvisible",
                         "ok",
                         "ok",
                         "file dialog\t\"Save As\"",
                         "65535\tStatic\t\"Look in: C:\\\\Out\"\tenabled\tvisible",
                         "65535\tStatic\t\"File name:\"\tenabled\tvisible",
                         "1152\tEdit\t\"list.txt\"\tenabled\tvisible",
                         "1\tButton\t\"Save\"\tenabled\tvisible",
                         "2\tButton\t\"Cancel\"\tenabled\tvisible",
                         "ok",
                         "ok",
                         "ok",
                         "0\t\"Paper\"\tshown",
                         "1\t\"Finishing\"",
                         "2\t\"About\"",
                         "ok",
                         "ok"}));
  EXPECT_EQ(record_.files, std::vector<std::u16string>{u"C:\\Out\\papers.txt"});
  EXPECT_EQ(record_.dialogResults, std::vector<INT_PTR>{IDOK});
  EXPECT_EQ(failures_, 0);
}

// Answers given before a box or file dialog opens are used in order; a box
// refuses an answer it does not offer.
TEST_F(SessionTest, QueuedAnswersAndBoxButtons) {
  RunSheet(
      "answer yes\n"
      "file C:\\Out\\a.txt\n"
      "page 1\n"
      "check 311 on\n"
      "check 311 off\n"
      "answer OK\n"
      "ok\n"
      "click 7\n"
      "page 0\n"
      "select 301 Letter\n"
      "cancel\n"
      "cancel\n");
  EXPECT_EQ(out_,
            (Lines{"ok", "ok", "ok", "ok", "ok", "error: the box has no OK button",
                   "error: the box has no OK button (answer names one of its buttons)", "ok", "ok", "ok", "ok", "ok"}));
  EXPECT_EQ(record_.boxAnswers, (std::vector<int>{IDYES, IDNO}));
  EXPECT_EQ(record_.dialogResults, std::vector<INT_PTR>{IDCANCEL});
  EXPECT_TRUE(record_.files.empty());
}

TEST_F(SessionTest, ErrorsAnswerOneLineAndChangeNothing) {
  EXPECT_EQ(RunSheet("frobnicate\n"
                     "page 7\n"
                     "page x\n"
                     "click 999\n"
                     "check 301 maybe\n"
                     "check 1 on\n"
                     "select 301 B5\n"
                     "spin 301 3\n"
                     "settings\n"
                     "answer MAYBE\n"
                     "file\n"
                     "cancel\n"
                     "dump\n"
                     "settings\n"),
            static_cast<DWORD>(CPSUI_CANCEL));
  EXPECT_EQ(out_, (Lines{"error: unknown command \"frobnicate\" (sheetctl --help lists them)",
                         "error: no page 7 (the sheet has 0, 1, 2)", "error: page takes a page number",
                         "error: no control 999 in the top window", "error: check takes on or off after the id",
                         "error: control 1 is no check box (click presses it)", "error: no line \"B5\" in control 301",
                         "error: control 301 is not an up-down",
                         "error: the sheet is still open: its settings are known once it closes",
                         "error: answer takes OK, CANCEL, YES, NO, ABORT, RETRY, IGNORE, TRY or CONTINUE",
                         "error: file takes a path or cancel", "ok", "error: no window is open", "8 = 8", "ok"}));
  EXPECT_EQ(failures_, 12);
}

// Commands that end with windows open cancel them from the top down: the box
// gets the answer that stops, the dialog and the sheet are cancelled.
TEST_F(SessionTest, EndOfCommandsCancelsWhatIsOpen) {
  EXPECT_EQ(RunSheet("select 301 Letter\n"
                     "ok\n"),
            static_cast<DWORD>(CPSUI_CANCEL));
  EXPECT_EQ(out_, (Lines{"ok", "ok"}));
  EXPECT_EQ(record_.files, std::vector<std::u16string>{u"(cancelled)"});
  EXPECT_EQ(record_.dialogResults, std::vector<INT_PTR>{IDOK});
  out_.clear();
  RunSheet("page 1\ncheck 311 on\n");
  EXPECT_EQ(record_.boxAnswers, std::vector<int>{IDNO});
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
}

// Pages known by a number of their own go by it; the others by their index.
TEST_F(SessionTest, PagesByTheirNumbers) {
  RunSheet("pages\npage 1\npage 16\ndump\npage 2\ncancel\n", "", {{310, 16}});
  EXPECT_EQ(out_,
            (Lines{"0\t\"Paper\"\tshown", "16\t\"Finishing\"", "2\t\"About\"", "ok",
                   "error: no page 1 (the sheet has 0, 16, 2)", "ok", "sheet\t\"Test Printer\"\tpage 16\t\"Finishing\"",
                   "311\tButton\t\"Staple\"\tcheck=0\tenabled\tvisible", "ok", "ok", "ok"}));
}

// The size of a PNG file from its header; 0 x 0 when it is none.
std::pair<int, int> PngSize(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  unsigned char h[24] = {};
  f.read(reinterpret_cast<char*>(h), sizeof h);
  if (!f || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
  auto be = [&](int at) { return h[at] << 24 | h[at + 1] << 16 | h[at + 2] << 8 | h[at + 3]; };
  return {be(16), be(20)};
}

TEST_F(SessionTest, PicturesOfTheTopWindow) {
  const std::string dir = std::filesystem::temp_directory_path().string() + "/sheetctl-png-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  RunSheet("png " + dir + "/sheet.png\n" + "page 1\n" + "check 311 on\n" + "png " + dir + "/box.png\n" + "answer NO\n" +
               "png /nonexistent-folder/x.png\n" + "cancel\n",
           dir);
  // The frame around its largest page (180 x 120 dialog units).
  const pk::ui::SheetGeometry frame = pk::ui::SheetGeometryFor(SIZE{360, 240});
  const std::pair<int, int> sheet{frame.width, frame.height};
  EXPECT_EQ(sheet, (std::pair<int, int>{384, 324}));
  EXPECT_EQ(PngSize(dir + "/sheet.png"), sheet);
  const auto box = PngSize(dir + "/box.png");
  EXPECT_GT(box.first, 0);
  EXPECT_LT(box.first, 480);
  // After every command the top window: the sheet, the box while it is open.
  EXPECT_EQ(PngSize(dir + "/001.png"), sheet);
  EXPECT_EQ(PngSize(dir + "/003.png"), box);
  EXPECT_EQ(PngSize(dir + "/004.png"), box);
  EXPECT_EQ(PngSize(dir + "/005.png"), sheet);
  EXPECT_FALSE(std::filesystem::exists(dir + "/007.png"));  // the sheet closed
  EXPECT_EQ(out_[5], "error: cannot write /nonexistent-folder/x.png");
  std::filesystem::remove_all(dir);
}

}  // namespace
