// Dialogs from compiled templates, modal dialogs run by scripts (nesting,
// message boxes, a dialog left open) and the compiler's checks of dialog
// sources.
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/ui/ui_test_support.h"
#include "tests/support/program_run.h"

namespace {

using pk::test::UiTest;

// Checks template 100 control by control, then follows focus and activation while a second dialog
// opens and both close. The first dialog stays open until the end, because the activation checks
// need a window to fall back to.
TEST_F(UiTest, TemplateMakesItsControls) {
  // TRUE to WM_INITDIALOG lets the dialog manager focus the first tab stop.
  log_.answer = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; };
  HWND dlg = Open(100, 0x5151);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(pk::ui::ClassName(dlg), u"#32770");
  EXPECT_EQ(pk::ui::Text(dlg), u"Test Settings");
  EXPECT_EQ(log_.initParam, 0x5151);
  ASSERT_FALSE(log_.messages.empty());
  EXPECT_EQ(log_.messages.front(), static_cast<UINT>(WM_INITDIALOG));
  struct Case {
    int id;
    const char16_t* className;
    const char16_t* text;
    // Compared for equality, so a bit too many fails a case just as a missing one does.
    DWORD style;
  } cases[] = {
      {101, u"Edit", u"Name", WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL},
      {102, u"ComboBox", u"", WS_CHILD | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL},
      {104, u"ListBox", u"", WS_CHILD | WS_TABSTOP | LBS_NOTIFY | LBS_USETABSTOPS | LBS_WANTKEYBOARDINPUT},
      {106, u"msctls_updown32", u"", WS_CHILD | UDS_SETBUDDYINT | UDS_ALIGNRIGHT},
      {108, u"Button", u"Portrait", WS_CHILD | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON},
      {-1, u"Static", u"Copies:", WS_CHILD},
      {1, u"Button", u"OK", WS_CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON},
  };
  for (const auto& c : cases) {
    // If the template holds several controls with id -1, the one this lookup answers has to be the
    // label "Copies:".
    HWND h = GetDlgItem(dlg, c.id);
    ASSERT_NE(h, nullptr) << c.id;
    EXPECT_EQ(GetDlgCtrlID(h), c.id);
    EXPECT_EQ(GetParent(h), dlg);
    EXPECT_EQ(pk::ui::ClassName(h), c.className) << c.id;
    EXPECT_EQ(pk::ui::Text(h), c.text) << c.id;
    EXPECT_EQ(pk::ui::Style(h), static_cast<DWORD>(c.style)) << c.id;
  }
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 101));  // the first tab stop
  // Clears the focus that control 101 holds. Otherwise the null check after the next Open could
  // not tell whether the second dialog left the focus alone.
  SetFocus(nullptr);
  log_.answer = nullptr;
  HWND second = Open(200);
  EXPECT_EQ(GetFocus(), nullptr);  // FALSE: the procedure keeps the focus to itself
  DestroyWindow(second);
  // Closing the second dialog hands activation back to the first; closing the last one leaves no
  // active window.
  EXPECT_EQ(GetActiveWindow(), dlg);
  DestroyWindow(dlg);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(CreateDialogParamW(module_, MAKEINTRESOURCEW(999), nullptr, &pk::test::LoggingDialogProc, 0), nullptr);
}

// The result travels from the script's click on OK through WM_COMMAND to the answer below, whose
// EndDialog value DialogBoxParamW returns. It is 42 rather than IDOK, so the button's id cannot
// pass for the result.
TEST_F(UiTest, ModalDialogAnswersWhatItsScriptEnds) {
  HWND owner = Open(100);
  log_.answer = [](HWND h, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
    // The owner uses the same logging procedure and has an OK button too. Asking for control 201,
    // which the dialog of template 200 has, keeps this answer from ending the owner.
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK && GetDlgItem(h, 201)) {
      EndDialog(h, 42);
      return TRUE;
    }
    return FALSE;
  };
  HWND seen = nullptr;
  // Queued before DialogBoxParamW, which returns only once the dialog has ended. The script runs
  // inside that call, so it may capture the test's locals by reference.
  pk::ui::QueueDialogScript(200, [&](HWND dlg) {
    seen = dlg;
    EXPECT_EQ(GetActiveWindow(), dlg);
    EXPECT_FALSE(IsWindowEnabled(owner));  // modal: the owner waits
    EXPECT_EQ(pk::ui::Text(GetDlgItem(dlg, 201)), u"Replace the file?");
    // The answer has to be waiting before MessageBoxW is called, since nobody is there to press a
    // button.
    pk::seams::QueueMessageBoxAnswer(IDYES);
    EXPECT_EQ(MessageBoxW(GetActiveWindow(), u"Sure?", u"Confirm", MB_YESNO), IDYES);
    pk::ui::ClickItem(dlg, IDOK);
  });
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(200), owner, &pk::test::LoggingDialogProc, 0), 42);
  EXPECT_FALSE(IsWindow(seen));
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  auto boxes = pk::seams::MessageBoxCalls();
  ASSERT_EQ(boxes.size(), 1u);
  // The window is already destroyed here; only the handle value is compared. It matches because
  // the script passed the active window, the dialog itself, as the box's owner.
  EXPECT_EQ(boxes[0].owner, seen);
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
}

// The inner DialogBoxParamW runs to its end inside the outer script, so the order is 1 (outer
// starts), 2 (inner runs), 3 (outer goes on).
TEST_F(UiTest, ModalScriptsNest) {
  std::vector<int> order;
  pk::ui::QueueDialogScript(100, [&](HWND outer) {
    order.push_back(1);
    // Queued from within the outer script, before the nested call that will use it.
    pk::ui::QueueDialogScript(200, [&](HWND inner) {
      order.push_back(2);
      EXPECT_EQ(GetActiveWindow(), inner);
      EndDialog(inner, 7);
    });
    EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(200), outer, &pk::test::LoggingDialogProc, 0), 7);
    order.push_back(3);
    EXPECT_EQ(GetActiveWindow(), outer);
    EndDialog(outer, IDOK);
  });
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(100), nullptr, &pk::test::LoggingDialogProc, 0), IDOK);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Each call takes its turn of the template's scripts, so a dialog that never
// waits for its script cannot hand it to a later dialog of that template.
TEST_F(UiTest, DialogThatNeverWaitsDropsItsScript) {
  // Each script adds a different amount, so the total names the ones that ran: 1 means only the
  // second, while 101 would mean the first ran as well.
  int runs = 0;
  pk::ui::QueueDialogScript(200, [&](HWND) { runs += 100; });
  pk::ui::QueueDialogScript(200, [&](HWND dlg) {
    ++runs;
    EndDialog(dlg, 9);
  });
  // Ending the dialog during WM_INITDIALOG means it is over before it waits, so its script gets no
  // chance to run.
  log_.answer = [](HWND h, UINT msg, WPARAM, LPARAM) -> INT_PTR {
    if (msg != WM_INITDIALOG) return FALSE;
    EndDialog(h, 5);
    return TRUE;
  };
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(200), nullptr, &pk::test::LoggingDialogProc, 0), 5);
  // Must be cleared before template 200 opens again, or that dialog would also end with 5 during
  // its initialisation and its script would not run.
  log_.answer = nullptr;
  // A template the module lacks: no dialog, and the script's turn is gone.
  pk::ui::QueueDialogScript(999, [&](HWND) { runs += 1000; });
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(999), nullptr, &pk::test::LoggingDialogProc, 0), -1);
  // The first script for 200 went with the dialog that answered 5, so this one gets the second
  // script and its 9.
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(200), nullptr, &pk::test::LoggingDialogProc, 0), 9);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
}

// The handler that fills the vector is a lambda without captures and reaches it through this
// pointer, which must be set while that handler can be called.
std::vector<std::string>* gFailures = nullptr;

TEST_F(UiTest, DialogLeftOpenEndsWithCancelAndFails) {
  std::vector<std::string> failures;
  gFailures = &failures;
  pk::ui::SetScriptFailureHandler([](const std::string& text) { gFailures->push_back(text); });
  // The script changes a text but never calls EndDialog, so the dialog is still open when the
  // script returns. The call then reports a failure and answers IDCANCEL instead of waiting
  // forever.
  pk::ui::QueueDialogScript(200, [](HWND dlg) { SetDlgItemTextW(dlg, 201, u"still open"); });
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(200), nullptr, &pk::test::LoggingDialogProc, 0), IDCANCEL);
  // No script at all: the same.
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(200), nullptr, &pk::test::LoggingDialogProc, 0), IDCANCEL);
  // The vector is local to this test, so the pointer is dropped before it goes away.
  gFailures = nullptr;
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[0].find("left open"), std::string::npos);
  EXPECT_NE(failures[1].find("no script"), std::string::npos);
  // Failures are also kept in this list, whether or not a handler receives them.
  EXPECT_EQ(pk::ui::ScriptFailures().size(), 2u);
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

// A tool's handler takes the dialogs that have no script; a queued script
// still goes first, and the handler sees the dialog's children in order.
TEST_F(UiTest, ModalHandlerTakesDialogsWithoutScript) {
  std::vector<int> handled;
  std::vector<int> childIds;
  // Captures locals by reference, so it has to be removed before the test returns; the null
  // handler set further down does that.
  pk::ui::SetModalDialogHandler([&](HWND dlg, int templateId) {
    handled.push_back(templateId);
    for (HWND c : pk::ui::Children(dlg)) childIds.push_back(GetDlgCtrlID(c));
    pk::ui::ClickItem(dlg, IDOK);
  });
  pk::ui::QueueDialogScript(200, [](HWND dlg) { EndDialog(dlg, 7); });
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(200), nullptr, &pk::test::LoggingDialogProc, 0), 7);
  // The handler only clicks OK. This answer turns the click into EndDialog; without it the dialog
  // would stay open.
  log_.answer = [](HWND h, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) EndDialog(h, IDOK);
    return FALSE;
  };
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(200), nullptr, &pk::test::LoggingDialogProc, 0), IDOK);
  // A single entry shows that the first dialog, which had a script, did not reach the handler.
  EXPECT_EQ(handled, std::vector<int>{200});
  EXPECT_EQ(childIds, (std::vector<int>{201, IDOK, IDCANCEL}));
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
  // Without the handler a dialog without script fails again.
  pk::ui::SetModalDialogHandler(nullptr);
  // The next failure is expected, so a handler that does nothing takes its text.
  pk::ui::SetScriptFailureHandler([](const std::string&) {});
  EXPECT_EQ(DialogBoxParamW(module_, MAKEINTRESOURCEW(200), nullptr, &pk::test::LoggingDialogProc, 0), IDCANCEL);
  EXPECT_EQ(pk::ui::ScriptFailures().size(), 1u);
}

// Compiles one dialog source in a directory of its own and returns what the compiler printed. The
// status is the exit code, or -1 when the compiler could not be started, did not exit normally, or
// reported success without writing a module.
std::string RunCompiler(const std::string& source, int* status) {
  std::string dir = std::filesystem::temp_directory_path().string() + "/pkrc-dlg-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::string src = dir + "/page.dlg";
  // The temporary stream closes at the end of this statement, so the source is complete on disk
  // before the compiler reads it.
  std::ofstream(src) << source;
  std::string cmd = pk::test::BuildOut() + "/pkrc --module " + dir + "/out.vbn " + src + " 2>&1";
  std::string out;
  FILE* p = pk::test::Popen(cmd.c_str());
  char buf[256];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  // When the pipe could not be opened, -1 does not count as a normal exit, so the status becomes
  // -1 as well.
  int st = p ? pk::test::Pclose(p) : -1;
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (*status == 0 && !std::filesystem::exists(dir + "/out.vbn")) *status = -1;
  // Removing the directory also keeps one case's out.vbn from satisfying the existence check of
  // the next.
  std::filesystem::remove_all(dir);
  return out;
}

TEST(DialogCompilerTest, RefusesBadSourcesWithFileAndLine) {
  const std::string head = "dialog 300 100 50 \"Page\"\n";
  struct Case {
    std::string source;
    const char* message;  // null: accepted
  } cases[] = {
      {head + "button 1 \"OK\" 10 10 40 14 WS_TABSTOP|0x1\nstatic -1 \"a\" 0 0 5 5\nstatic -1 \"b\" 0 8 5 5\n",
       nullptr},
      {head + "edit 5 \"\" 0 0 20 10\n\nbutton 5 \"x\" 0 20 20 10\n",
       "page.dlg:4: duplicate control id 5 (first at line 2)"},
      {head + "gadget 6 \"\" 0 0 10 10\n", "page.dlg:2: unknown control class 'gadget'"},
      {head + "edit 7 \"\" 90 0 20 10\n", "page.dlg:2: control 7 lies outside its dialog"},
      {head + "edit 8 \"\" 0 0 20 10 WS_SPARKLE\n", "page.dlg:2: unknown style 'WS_SPARKLE'"},
      {"button 1 \"OK\" 0 0 5 5\n", "page.dlg:1: a control before any dialog line"},
      {head + head, "page.dlg:2: duplicate dialog 300"},
      {"dialog 301 10 \"x\"\n", "page.dlg:1: expected: dialog"},
  };
  for (const auto& c : cases) {
    int status = 0;
    std::string out = RunCompiler(c.source, &status);
    if (!c.message) {
      EXPECT_EQ(status, 0) << out;
    } else {
      // A status of -1 would pass here too; the message check below is what proves the source
      // itself was refused.
      EXPECT_NE(status, 0) << c.message;
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
  }
}

TEST(DialogTemplateTest, DamagedTemplatesAreRefused) {
  pk::resources::DialogTemplate t;
  t.cx = 10;
  t.cy = 10;
  t.caption = u"Cap";
  t.controls.push_back({3, u"Edit", u"abc", 1, 2, 3, 4, 0x10});
  auto bytes = pk::resources::WriteDialogTemplate(t);
  pk::resources::DialogTemplate back;
  // The undamaged bytes must read back first, so that the refusals below can only come from the
  // damage.
  ASSERT_TRUE(pk::resources::ReadDialogTemplate(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.controls.at(0).text, u"abc");
  // Tries each shorter length, from 0 to one byte less than the whole, so the reader may not run
  // past the size it is given at any field.
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(pk::resources::ReadDialogTemplate(bytes.data(), n, &back)) << n;
  bytes[12] = 0xFF;  // caption count far past the end
  EXPECT_FALSE(pk::resources::ReadDialogTemplate(bytes.data(), bytes.size(), &back));
}

}  // namespace
