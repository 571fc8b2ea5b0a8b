// The file and folder dialogs answer the queued choices, cut into the
// caller's buffers, and take a user's names as the system's dialogs do; help
// and launches are recorded.
#include "platform/ui/ui_test_support.h"
#include "platform/ui/win_commdlg.h"
#include "platform/win/text/name_text.h"

namespace {

using pk::test::UiTest;

TEST_F(UiTest, FileDialogGivesThePathAndItsOffsets) {
  WCHAR file[MAX_PATH] = {};
  WCHAR title[8] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = 8;
  pk::ui::QueueFileChoice(u"C:\\Data\\report.tif");
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"C:\\Data\\report.tif");
  EXPECT_EQ(ofn.nFileOffset, 8);
  EXPECT_EQ(ofn.nFileExtension, 15);
  EXPECT_EQ(std::u16string(title), u"report.");  // cut to its buffer
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  pk::ui::QueueFileChoice(u"");  // the user cancels
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  WCHAR small[10];
  ofn.lpstrFile = small;
  ofn.nMaxFile = 10;
  pk::ui::QueueFileChoice(u"C:\\Data\\report.tif");
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(small[0], 19);  // the size it needs
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
}

// With nothing queued a tool's handler answers, seeing what the caller asks;
// queued choices still come first.
TEST_F(UiTest, FileDialogHandlerAnswersWhenNothingIsQueued) {
  std::vector<pk::ui::FileDialogRequest> calls;
  std::u16string answer = u"C:\\Out\\b.fav";
  pk::ui::SetFileDialogHandler([&](const pk::ui::FileDialogRequest& call) {
    calls.push_back(call);
    return answer;
  });
  WCHAR file[MAX_PATH] = u"a.fav";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrTitle = u"Export";
  ofn.lpstrInitialDir = u"C:\\Out";
  ofn.lpstrDefExt = u"fav";
  ofn.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
  pk::ui::QueueFileChoice(u"C:\\Queued.fav");
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), u"C:\\Queued.fav");
  EXPECT_TRUE(calls.empty());
  std::copy_n(u"a.fav", 6, file);
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::u16string(file), answer);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, "save");
  EXPECT_EQ(calls[0].title, u"Export");
  EXPECT_EQ(calls[0].folder, u"C:\\Out");
  EXPECT_EQ(calls[0].file, u"a.fav");
  EXPECT_EQ(calls[0].flags, ofn.Flags);
  EXPECT_EQ(calls[0].defaultExtension, u"fav");
  answer.clear();  // the user cancels
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  BROWSEINFOW bi{};
  bi.lpszTitle = u"Output folder";
  EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].kind, "open");
  EXPECT_EQ(calls[2].kind, "folder");
  EXPECT_EQ(calls[2].title, u"Output folder");
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
}

// A name given to the dialog becomes the full path the system's dialog
// answers, or the box it shows instead, or the question it asks first, as
// the caller's flags say.
TEST_F(UiTest, NamesGivenToTheDialogAreTakenAsTheSystemTakesThem) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Out", nullptr));
  HANDLE file =
      CreateFileW(u"C:\\Out\\kept.fav", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  constexpr DWORD kFlags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  struct Case {
    const char* kind;
    DWORD flags;
    const char16_t* folder;
    const char16_t* name;
    const char16_t* path;      // empty: refused
    const char16_t* refusal;   // the end of the box's text
    const char16_t* question;  // empty: none
  };
  const Case cases[] = {
      // Taken in the dialog's folder, the default extension added.
      {"save", kFlags, u"C:\\Out", u"Mine", u"C:\\Out\\Mine.fav", u"", u""},
      {"save", kFlags, u"C:\\Out", u"Mine.txt", u"C:\\Out\\Mine.txt", u"", u""},
      {"save", kFlags, u"", u"C:\\Out\\b", u"C:\\Out\\b.fav", u"", u""},
      // Without a folder of the caller's, in the current directory.
      {"save", kFlags, u"", u"Mine", u"C:\\Mine.fav", u"", u""},
      // A folder that is not there.
      {"save", kFlags, u"", u"C:\\Nowhere\\b.fav", u"", u"\nThe folder does not exist.\nCheck the path and try again.",
       u""},
      {"save", 0, u"", u"C:\\Nowhere\\b.fav", u"C:\\Nowhere\\b.fav", u"", u""},
      // A file that is there, in any spelling: asked about where the caller
      // wants it.
      {"save", kFlags | OFN_OVERWRITEPROMPT, u"C:\\Out", u"KEPT", u"C:\\Out\\KEPT.fav", u"",
       u"C:\\Out\\KEPT.fav already exists.\nDo you want to replace it?"},
      {"save", kFlags, u"C:\\Out", u"kept", u"C:\\Out\\kept.fav", u"", u""},
      // A file that is not there, refused only where the caller asks.
      {"open", kFlags | OFN_FILEMUSTEXIST, u"C:\\Out", u"gone", u"",
       u"\nThe file does not exist.\nCheck the file name and try again.", u""},
      {"open", kFlags, u"C:\\Out", u"gone", u"C:\\Out\\gone.fav", u"", u""},
      {"open", kFlags | OFN_FILEMUSTEXIST, u"C:\\Out", u"kept", u"C:\\Out\\kept.fav", u"", u""},
      // A folder is no file, and no path is no name.
      {"open", kFlags, u"", u"C:\\Out\\", u"", u"\nThis is a folder: give the name of a file in it.", u""},
      {"save", kFlags, u"", u"\\\\server\\share\\x", u"", u"\nThe name is not a valid path.", u""},
      // The folder dialog takes only a folder that is there.
      {"folder", 0, u"", u"C:\\Out", u"C:\\Out", u"", u""},
      {"folder", 0, u"", u"C:\\Out\\Sub", u"", u"\nThe folder does not exist.", u""},
  };
  for (const Case& c : cases) {
    pk::ui::FileDialogRequest request{c.kind, nullptr, u"Export", c.folder, u"", c.flags, u"fav"};
    const pk::ui::FileChoice choice = pk::ui::ResolveFileChoice(request, c.name);
    const std::string name = pk::Utf16ToUtf8(c.name);
    EXPECT_EQ(choice.path, c.path) << name;
    const std::u16string refusal(c.refusal);
    if (refusal.empty()) {
      EXPECT_TRUE(choice.refusal.empty()) << name;
    } else {
      EXPECT_TRUE(choice.refusal.size() > refusal.size() &&
                  choice.refusal.compare(choice.refusal.size() - refusal.size(), refusal.size(), refusal) == 0)
          << name;
    }
    EXPECT_EQ(choice.question, c.question) << name;
  }
}

TEST_F(UiTest, FolderBrowserAndShellCalls) {
  WCHAR name[MAX_PATH];
  BROWSEINFOW bi{};
  bi.pszDisplayName = name;
  pk::ui::QueueFolderChoice(u"D:\\Scans\\Out");
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  ASSERT_NE(pidl, nullptr);
  EXPECT_EQ(std::u16string(name), u"Out");
  WCHAR path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(pidl, path));
  EXPECT_EQ(std::u16string(path), u"D:\\Scans\\Out");
  IMalloc* malloc = nullptr;
  ASSERT_EQ(SHGetMalloc(&malloc), 0);
  malloc->Free(pidl);
  malloc->Release();
  pk::ui::QueueFolderChoice(u"");
  EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);

  EXPECT_TRUE(WinHelpW(nullptr, u"C:\\Driver\\Help.hlp", HELP_CONTEXT, 512));
  EXPECT_GT(reinterpret_cast<uintptr_t>(ShellExecuteW(nullptr, u"open", u"C:\\Out\\page.tif", nullptr, nullptr, 1)),
            32u);
  auto calls = pk::ui::ShellCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].call, "WinHelpW");
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(calls[0].data, 512u);
  EXPECT_EQ(calls[1].file, u"C:\\Out\\page.tif");
  EXPECT_EQ(calls[1].operation, u"open");
}

}  // namespace
