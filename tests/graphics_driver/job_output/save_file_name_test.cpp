// The save file's name: forbidden characters, free numbers, the existing-file
// questions, drive roots and names that do not fit.
#include "graphics_driver/job_output/save_file_name.h"

#include <string>

#include "job_fixture.h"
#include "platform/win/files/win_file.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/win_msgbox.h"
#include "settings/access/setting_names.h"

namespace {

using pk::test::JobTest;

void Touch(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
}

bool Exists(const std::u16string& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  return true;
}

class SaveNameTest : public JobTest {
 protected:
  void Document(const std::u16string& name) {
    name.copy(pdev()->jobArea.documentName, name.size());
    pdev()->jobArea.documentName[name.size()] = 0;
  }
  std::u16string Last() {
    WCHAR name[260];
    CopyLastSaveFileName(name);
    return name;
  }
};

TEST_F(SaveNameTest, ForbiddenCharactersDropTheJob) {
  Set(setting_id::kKeepDocumentExtension, 0);
  Document(u"Report 3/4.doc");
  SetOutputAbortState(0);
  ASSERT_EQ(BuildSaveFileName(pdev()), 1);
  EXPECT_EQ(GetOutputAbortState(), -1);
  EXPECT_EQ(Last(), u"");
  auto calls = pk::seams::MessageBoxCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].caption, u"Save to File");
  EXPECT_EQ(calls[0].style, 0x30u);
  EXPECT_NE(calls[0].text.find(u"cannot hold"), std::u16string::npos);
}

TEST_F(SaveNameTest, NumbersAfterTheHighestInUse) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\out", nullptr));
  SetText(setting_id::kOutputFolder, u"C:\\out");
  Set(setting_id::kKeepDocumentExtension, 0);
  Set(setting_id::kExistingFileAction, 2);
  Set(setting_id::kSaveAsPjl, 0);
  Document(u"a.doc");
  for (const char16_t* f : {u"C:\\out\\a.tif", u"C:\\out\\a-001.tif", u"C:\\out\\a-005.tif"}) Touch(f);
  ASSERT_EQ(BuildSaveFileName(pdev()), 1);
  EXPECT_EQ(Last(), u"C:\\out\\a-006.tif");
  EXPECT_EQ(GetOutputAbortState(), 1);
  Touch(u"C:\\out\\a-999.tif");
  ASSERT_EQ(BuildSaveFileName(pdev()), 1);
  EXPECT_EQ(GetOutputAbortState(), -1);
  EXPECT_NE(pk::seams::MessageBoxCalls().back().text.find(u"999"), std::u16string::npos);
}

// Jobs printing at the same time choose their numbers before either writes:
// a job whose name another took meanwhile moves to the next free number and
// leaves the other's file as it is. Without numbers the name stands.
TEST_F(SaveNameTest, ANameTakenMeanwhileMovesToTheNextNumber) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\out", nullptr));
  SetText(setting_id::kOutputFolder, u"C:\\out");
  Set(setting_id::kKeepDocumentExtension, 0);
  Set(setting_id::kSaveAsPjl, 0);
  Document(u"a.doc");
  Set(setting_id::kExistingFileAction, 2);
  ASSERT_EQ(BuildSaveFileName(pdev()), 1);
  EXPECT_EQ(Last(), u"C:\\out\\a.tif");
  Touch(u"C:\\out\\a.tif");  // the other job's
  Touch(u"C:\\out\\a-001.tif");
  ASSERT_EQ(ClaimSaveFile(), 1);
  EXPECT_EQ(Last(), u"C:\\out\\a-002.tif");
  EXPECT_TRUE(Exists(u"C:\\out\\a-002.tif"));
  // Claimed once: the job's own file does not move it on.
  ASSERT_EQ(ClaimSaveFile(), 1);
  EXPECT_EQ(Last(), u"C:\\out\\a-002.tif");

  // Replace it: the name built is the name written.
  Set(setting_id::kExistingFileAction, 1);
  ASSERT_EQ(BuildSaveFileName(pdev()), 1);
  ASSERT_EQ(ClaimSaveFile(), 1);
  EXPECT_EQ(Last(), u"C:\\out\\a.tif");
}

TEST_F(SaveNameTest, AskBeforeReplacing) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\out", nullptr));
  SetText(setting_id::kOutputFolder, u"C:\\out");
  Set(setting_id::kKeepDocumentExtension, 0);
  Set(setting_id::kExistingFileAction, 0);
  Set(setting_id::kSaveAsPjl, 1);
  Document(u"a.doc");
  // Either answer leaves the file as it is: the job replaces it only when
  // it ends whole.
  struct Case {
    int answer;
    int preview;
    int pjl;
    int32_t abort;
  } cases[] = {{IDOK, 0, 1, 1}, {IDCANCEL, 0, 1, -1}, {IDOK, 1, 1, 1}, {IDOK, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const char16_t* file = c.pjl ? u"C:\\out\\a.pjl" : u"C:\\out\\a.tif";
    Touch(file);
    Set(setting_id::kPreviewMode, c.preview);
    Set(setting_id::kSaveAsPjl, c.pjl);
    pk::seams::QueueMessageBoxAnswer(c.answer);
    ASSERT_EQ(BuildSaveFileName(pdev()), 1);
    EXPECT_EQ(GetOutputAbortState(), c.abort);
    EXPECT_TRUE(Exists(file));
    EXPECT_EQ(pk::seams::MessageBoxCalls().back().style, UINT(MB_ICONWARNING | MB_OKCANCEL));
  }
}

TEST_F(SaveNameTest, RootFoldersAndNamesThatDoNotFit) {
  SetText(setting_id::kOutputFolder, u"C:\\");
  Set(setting_id::kKeepDocumentExtension, 0);
  Set(setting_id::kExistingFileAction, 1);
  Set(setting_id::kSaveAsPjl, 0);
  Document(u"a.doc");
  ASSERT_EQ(BuildSaveFileName(pdev()), 1);
  EXPECT_EQ(Last(), u"C:\\a.tif");
  SetText(setting_id::kOutputFolder, u"C:\\" + std::u16string(124, u'f'));
  Document(std::u16string(200, u'd') + u".doc");
  EXPECT_EQ(BuildSaveFileName(pdev()), 0);
  EXPECT_EQ(Last(), u"");
}

}  // namespace
