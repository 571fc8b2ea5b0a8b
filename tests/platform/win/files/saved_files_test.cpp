// The record of the files a process's jobs saved: each name once, in the
// order saved, empty names ignored, and nothing after a clear.
#include "platform/win/files/saved_files.h"

#include <gtest/gtest.h>

namespace {

TEST(SavedFiles, EachNameOnceInOrderUntilCleared) {
  PkClearSavedFiles();
  PkNoteSavedFile(u"C:\\Out\\a.pjl");
  PkNoteSavedFile(nullptr);
  PkNoteSavedFile(u"");
  PkNoteSavedFile(u"C:\\Out\\b.tif");
  PkNoteSavedFile(u"C:\\Out\\a.pjl");
  const std::vector<std::u16string> saved = PkSavedFiles();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0], u"C:\\Out\\a.pjl");
  EXPECT_EQ(saved[1], u"C:\\Out\\b.tif");
  PkClearSavedFiles();
  EXPECT_TRUE(PkSavedFiles().empty());
}

}  // namespace
