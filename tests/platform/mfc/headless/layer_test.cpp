// The framework layer on the headless back end: routing and update rules,
// keys, the document template, data exchange, paints and containment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/mfc/cwinapp.h"
#include "platform/mfc/ddx.h"
#include "platform/mfc/headless/headless_backend.h"
#include "platform/win/text/name_text.h"
#include "platform/win/base/win_seams.h"

namespace {

// Drives the framework's application, frame, view, document and dialog classes through a headless
// back end instead of real windows. A typical test makes a TestApp, lets InitInstance build the
// document, frame and view through the template, then sends commands, keys, drops or paints
// through backend_. Command handlers write their names to g_log, which shows who answered and in
// what order, while error texts are read from the recorded message boxes. InitInstance must
// succeed before View() is used, because the frame and its view come from it. SetUp renews the
// log, the resources and the temporary drive.
constexpr UINT kViewCmd = 40001, kFrameCmd = 40002, kAppCmd = 40003, kShared = 40004, kNobody = 40005, kOff = 40006,
               kThrows = 40007;

std::vector<std::string> g_log;

class TestDoc : public CDocument {
 public:
  BOOL OnOpenDocument(LPCSTR path) override {
    if (!CDocument::OnOpenDocument(path)) return FALSE;
    // Refuses only after the base class has opened the file, so "bad.tif" exists on disk and still
    // fails. The whole path is searched, not just the file name.
    return std::string(path).find("bad") == std::string::npos;
  }
};

class TestView : public CScrollView {
 public:
  TestView() {
    MapCommand(kViewCmd, [] { g_log.push_back("view"); });
    MapCommand(kShared, [] { g_log.push_back("view-shared"); });
    MapCommand(kOff, [] { g_log.push_back("off"); });
    // The handler exists but its rule disables it, which separates running a command directly from
    // reaching it by key.
    MapUpdate(kOff, [](CCmdUI* ui) { ui->Enable(FALSE); });
    MapCommand(kThrows, [] { throw std::runtime_error("falhou"); });
  }
  void OnDraw(CDC*) override {
    ++draws;
    if (messageInPaint) AfxMessageBox("no meio da pintura");
    if (postInPaint) AfxRunAfterPaint([this] { ++afterPaint; });
  }
  void OnDropFiles(HDROP drop) override {
    char buffer[16];
    // The buffer holds 15 characters and the terminator. The count returned leaves out the
    // terminator, so it can serve as the string length.
    UINT n = DragQueryFileA(drop, 0, buffer, sizeof buffer);
    dropped = std::string(buffer, n);
    // A null buffer asks for the full length of the path, whatever the size of the buffer above.
    dropLength = DragQueryFileA(drop, 0, nullptr, 0);
    // Index 0xFFFFFFFF asks for the number of dropped files instead of a name.
    dropCount = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
  }
  int draws = 0;
  int afterPaint = 0;
  bool messageInPaint = false;
  bool postInPaint = false;
  std::string dropped;
  UINT dropLength = 0, dropCount = 0;
};

class TestFrame : public CFrameWnd {
 public:
  TestFrame() {
    MapCommand(kFrameCmd, [] { g_log.push_back("frame"); });
    MapCommand(kShared, [] { g_log.push_back("frame-shared"); });
  }
};

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("Teste") {
    MapCommand(kAppCmd, [] { g_log.push_back("app"); });
    MapCommand(kShared, [] { g_log.push_back("app-shared"); });
  }
  BOOL InitInstance() override {
    AddDocTemplate(
        new CSingleDocTemplate(1, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(TestFrame), RUNTIME_CLASS(TestView)));
    CCommandLineInfo info;
    ParseCommandLine(info);
    // The template must be registered by now, since this call uses it to create the main window.
    // On failure m_pMainWnd is null, so the return must come before ShowWindow.
    if (!ProcessShellCommand(info)) return FALSE;
    m_pMainWnd->ShowWindow(SW_SHOW);
    return TRUE;
  }
};

const AfxAccel kAccels[] = {{FVIRTKEY | FCONTROL, 'V', kViewCmd}, {FVIRTKEY, VK_NEXT, kOff}};
// The table's id 1 matches the id TestApp gives its template, and the 2 must equal the number of
// entries in kAccels.
const AfxResourceTable::Accel kAccelTables[] = {{1, {kAccels, 2}}};

// WS_GROUP on control 10 opens the radio group and the next one, on the edit field, ends it.
// Controls 10, 11 and 12 thus form one choice with indexes 0 to 2.
const AfxDialogControl kControls[] = {
    {AfxControlKind::kRadio, 10, "a", 0, 0, 10, 10, WS_GROUP},
    {AfxControlKind::kRadio, 11, "b", 0, 0, 10, 10, 0},
    {AfxControlKind::kRadio, 12, "c", 0, 0, 10, 10, 0},
    {AfxControlKind::kEdit, 20, "", 0, 0, 10, 10, WS_GROUP},
    {AfxControlKind::kStatic, 21, "", 0, 0, 10, 10, 0},
    {AfxControlKind::kDefButton, IDOK, "OK", 0, 0, 10, 10, WS_GROUP},
    {AfxControlKind::kButton, IDCANCEL, "Cancelar", 0, 0, 10, 10, 0},
};
// The first 7 is the id that TestDialog hands to CDialog; the last is the number of entries in
// kControls and must change with it.
const AfxDialogTemplate kDialog{7, "Diálogo", "DejaVu Sans", 9, 100, 100, kControls, 7};
const AfxDialogTemplate* const kDialogs[] = {&kDialog};
const AfxResourceTable kResources{nullptr, 0, kAccelTables, 1, nullptr, 0, kDialogs, 1};

class TestDialog : public CDialog {
 public:
  TestDialog() : CDialog(7) {}
  // Runs in both directions: members fill the controls when the dialog opens, and controls fill
  // the members on OK. Each check directly follows the exchange of its own field, because a failed
  // check puts the focus on the field exchanged last.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Radio(pDX, 10, choice);
    DDX_Text(pDX, 20, value);
    DDV_MinMaxUInt(pDX, value, 10, 200);
    DDX_Text(pDX, 21, label);
    // On loading, the limit also shortens the text shown. It counts characters and not bytes:
    // "rótu" is 4 characters although its UTF-8 form takes 5 bytes.
    DDV_MaxChars(pDX, label, 4);
  }
  // A zero-based index into the radio group, so 1 means control 11.
  int choice = 1;
  UINT value = 50;
  std::string label = "rótulo longo";
};

class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(pk::seams::UseTemporaryMachineRoot()) / "c";
    std::filesystem::create_directories(dir_);
    AfxSetResources(&kResources);
    g_log.clear();
  }
  void TearDown() override { AfxSetResources(nullptr); }
  // A file at C:\<name>; the answer is its Windows path.
  std::string MakeFile(const std::string& name) {
    std::ofstream(dir_ / name) << "x";
    return "C:\\" + name;
  }
  // The texts of the message boxes shown so far.
  static std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& call : pk::seams::MessageBoxCalls()) texts.push_back(pk::Utf16ToUtf8(call.text));
    return texts;
  }
  TestView* View() { return static_cast<TestView*>(backend_.frame()->GetActiveView()); }

  // As a fixture member it exists before any TestApp in a test body and outlives it.
  pk::mfc::HeadlessBackend backend_;
  std::filesystem::path dir_;
};

TEST_F(LayerTest, RoutingAskesViewThenFrameThenAppAndRulesFollowHandlers) {
  TestApp app;
  ASSERT_TRUE(app.InitInstance());
  // Four commands give four log entries: kShared has a handler in all three classes, but routing
  // stops at the view.
  for (UINT id : {kViewCmd, kFrameCmd, kAppCmd, kShared}) backend_.command(id);
  EXPECT_EQ(g_log, (std::vector<std::string>{"view", "frame", "app", "view-shared"}));
  // A handler without a rule is enabled, no handler at all disabled, a rule decides.
  EXPECT_TRUE(backend_.enabled(kAppCmd));
  EXPECT_FALSE(backend_.enabled(kNobody));
  EXPECT_FALSE(backend_.enabled(kOff));
  // A posted command runs whatever its rule says; a key of a disabled item does not.
  g_log.clear();
  // The key counts as consumed although its command is disabled, so the answer tells that an
  // accelerator matched, not that a handler ran.
  EXPECT_TRUE(backend_.key(VK_NEXT));
  EXPECT_TRUE(g_log.empty());
  // The accelerator demands Control, so a plain V matches nothing.
  EXPECT_FALSE(backend_.key('V'));
  EXPECT_TRUE(backend_.key('V', FCONTROL));
  EXPECT_EQ(g_log, (std::vector<std::string>{"view"}));
}

TEST_F(LayerTest, HandlerExceptionGivesOneMessageWithWhereAndTheWindowStays) {
  TestApp app;
  ASSERT_TRUE(app.InitInstance());
  backend_.command(kThrows);
  auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("falhou"), std::string::npos);
  EXPECT_NE(messages[0].find("CFrameWnd::OnCommand"), std::string::npos);
  EXPECT_TRUE(backend_.running());
  // A further command proves that the exception left the dispatching intact.
  backend_.command(kViewCmd);
  EXPECT_EQ(g_log.back(), "view");
}

TEST_F(LayerTest, TemplateOpenFailureFirstEndsStartLaterKeepsDocument) {
  {
    TestApp app;
    app.SetCommandLine({MakeFile("bad.tif")});
    // With no earlier document to fall back on, a failed first open ends the start and leaves no
    // main window.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.m_pMainWnd, nullptr);
  }
  TestApp app;
  std::string good = MakeFile("good.tif");
  app.SetCommandLine({good});
  ASSERT_TRUE(app.InitInstance());
  CDocument* doc = app.GetDocTemplate()->GetDocument();
  EXPECT_EQ(doc->GetPathName(), good);
  // This file opens and is then refused by TestDoc, while the next one does not exist. Both give
  // null, and both must leave the current document and its path as they were.
  EXPECT_EQ(app.OpenDocumentFile(MakeFile("bad2.tif").c_str()), nullptr);
  EXPECT_EQ(app.OpenDocumentFile("C:\\missing.tif"), nullptr);
  EXPECT_EQ(app.GetDocTemplate()->GetDocument(), doc);
  EXPECT_EQ(doc->GetPathName(), good);
  EXPECT_TRUE(backend_.running());
}

TEST_F(LayerTest, CommandLineTakesHostPathsAsFilesAndShortSlashWordsAsOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  // "/tmp/x.tif" begins with a slash yet counts as a file, while "/p" is skipped as an option and
  // the argument after it becomes the file. Without a file the shell command must not be FileOpen.
  const Case cases[] = {{{"/tmp/x.tif"}, "/tmp/x.tif"}, {{"/p", "C:\\a.tif"}, "C:\\a.tif"}, {{"-x"}, ""}, {{}, ""}};
  for (const Case& c : cases) {
    TestApp app;
    app.SetCommandLine(c.args);
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_strFileName, c.file);
    EXPECT_EQ(info.m_nShellCommand == CCommandLineInfo::FileOpen, !c.file.empty());
  }
}

TEST_F(LayerTest, DataExchangeChecksKeepTheDialogOpenWithFocusOnTheField) {
  TestDialog dialog;
  bool openAfterBadValue = false;
  int focus = 0;
  // The callback runs inside DoModal and writes to locals by reference, so they must live until
  // DoModal returns.
  backend_.answerDialog([&](pk::mfc::DialogDriver& d) {
    EXPECT_TRUE(d.checked(11));
    EXPECT_EQ(d.text(20), "50");
    EXPECT_EQ(d.text(21), "rótu");  // the loaded text takes the limit
    d.type(20, "5");
    // A click answers whether the dialog closed. 5 is below the minimum of 10, so OK leaves it
    // open.
    openAfterBadValue = !d.click(IDOK);
    focus = d.focused();
    // Rejected as text that is no whole number, not for its range: a lenient parse would give 12,
    // which is allowed. Hence the second, different message.
    d.type(20, "12a");
    EXPECT_FALSE(d.click(IDOK));
    d.click(12);
    // Blanks around the number are accepted, and 150 lies between 10 and 200.
    d.type(20, " 150 ");
    EXPECT_TRUE(d.click(IDOK));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(openAfterBadValue);
  EXPECT_EQ(focus, 20);
  EXPECT_EQ(dialog.choice, 2);
  EXPECT_EQ(dialog.value, 150u);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Digite um número inteiro entre 10 e 200.",
                                                  "Digite um número inteiro positivo."}));
  // No answer: the dialog is cancelled and the members stay.
  TestDialog other;
  // The answer given above was used up by the first dialog.
  EXPECT_EQ(other.DoModal(), IDCANCEL);
  EXPECT_EQ(other.value, 50u);
}

TEST_F(LayerTest, PaintRunsMessagesAndActionsAfterItOnce) {
  TestApp app;
  ASSERT_TRUE(app.InitInstance());
  // Lets the first paint finish, so that the count taken next rises only through the Invalidate
  // below.
  backend_.pump();
  TestView* view = View();
  int before = view->draws;
  view->messageInPaint = true;
  view->postInPaint = true;
  view->Invalidate();
  backend_.pump();
  // Both flags stay set, so an extra paint, for instance one caused by the message box, would show
  // up as a second draw, message or action.
  EXPECT_EQ(view->draws, before + 1);
  EXPECT_EQ(view->afterPaint, 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"no meio da pintura"}));
}

TEST_F(LayerTest, DropsHandTheWholePathAndCutCopiesToTheBuffer) {
  TestApp app;
  ASSERT_TRUE(app.InitInstance());
  View()->DragAcceptFiles();
  std::string longPath(300, 'a');
  backend_.drop({longPath, "second"});
  EXPECT_EQ(View()->dropLength, 300u);
  EXPECT_EQ(View()->dropCount, 2u);
  // The 300 characters are cut to the 15 that fit in the view's 16-byte buffer.
  EXPECT_EQ(View()->dropped, std::string(15, 'a'));
}

TEST_F(LayerTest, ClosingEndsTheLoopAndPlacementFollowsTheWindow) {
  TestApp app;
  ASSERT_TRUE(app.InitInstance());
  WINDOWPLACEMENT wp{};
  ASSERT_TRUE(app.m_pMainWnd->GetWindowPlacement(&wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  backend_.maximise();
  ASSERT_TRUE(app.m_pMainWnd->GetWindowPlacement(&wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  // With the placement unknown the call must report failure, so callers have to check its result
  // before using the structure.
  backend_.setPlacementUnknown(true);
  EXPECT_FALSE(app.m_pMainWnd->GetWindowPlacement(&wp));
  backend_.command(ID_APP_EXIT);
  EXPECT_FALSE(backend_.running());
}

TEST_F(LayerTest, NewAndOpenCommandsReuseTheOneDocument) {
  TestApp app;
  std::string good = MakeFile("good.tif");
  app.SetCommandLine({good});
  ASSERT_TRUE(app.InitInstance());
  CDocument* doc = app.GetDocTemplate()->GetDocument();
  // The open command asks the back end's file dialog; cancelled, nothing changes.
  backend_.command(ID_FILE_OPEN);
  EXPECT_EQ(doc->GetPathName(), good);
  std::string other = MakeFile("other.tif");
  backend_.setOpenFileAnswer(other);
  backend_.command(ID_FILE_OPEN);
  EXPECT_EQ(app.GetDocTemplate()->GetDocument(), doc);
  EXPECT_EQ(doc->GetPathName(), other);
  // New empties the path but keeps the document object, so pointers to it stay valid.
  backend_.command(ID_FILE_NEW);
  EXPECT_EQ(app.GetDocTemplate()->GetDocument(), doc);
  EXPECT_EQ(doc->GetPathName(), "");
  EXPECT_TRUE(backend_.running());
}

}  // namespace
