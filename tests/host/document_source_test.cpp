// A document checked in full and read again from its file as it is played:
// the same statements as a document held whole, none held in between, and a
// file changed after the check stops the play.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/document.h"

namespace {

namespace fs = std::filesystem;

class DocumentSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/document-source-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Kind, line and text of every statement `ForEachStatement` hands out.
  static std::vector<std::string> Played(const pkhost::Document& d, std::string* error = nullptr) {
    std::vector<std::string> out;
    pkhost::ForEachStatement(
        d,
        [&](const pkhost::Statement& st) {
          out.push_back(std::to_string(st.kind) + "@" + std::to_string(st.line) + ":" +
                        std::string(st.text.begin(), st.text.end()) + "/" + std::to_string(st.nums.size()));
          return true;
        },
        error);
    return out;
  }
  std::string dir_;
};

TEST_F(DocumentSourceTest, StatementsReadAgainAreThoseOfTheWholeDocument) {
  std::string text =
      "\xEF\xBB\xBF"
      "document \"Long\"\r\nunit mm\nfont mono 10\n";
  for (int p = 0; p < 50; ++p) {
    text += "page\n\n# page " + std::to_string(p) + "\n";
    for (int l = 0; l < 20; ++l) text += "text 10 " + std::to_string(10 + l) + " \"line " + std::to_string(l) + "\"\n";
    text += "rect 1 2 3 4\nresetdc set 387=1\n";
  }
  text += "line 0 0 10 10";  // no end at the last line
  const std::string path = Write("long.txt", text);
  pkhost::Document held, scanned;
  std::string error;
  ASSERT_TRUE(pkhost::ParseDocument(text, "long.txt", dir_, &held, &error)) << error;
  ASSERT_TRUE(pkhost::ScanDocumentFile(path, size_t(16) << 20, "long.txt", dir_, &scanned, &error)) << error;
  EXPECT_TRUE(scanned.statements.empty());
  EXPECT_EQ(scanned.name, u"Long");
  const auto want = Played(held);
  EXPECT_EQ(want.size(), 2 + 50 * 23u);
  EXPECT_EQ(Played(scanned), want);
  EXPECT_EQ(Played(scanned), want);  // as often as asked

  // A fault is found at the check, with its line, before anything is played.
  pkhost::Document bad;
  ASSERT_FALSE(
      pkhost::ScanDocumentFile(Write("bad.txt", text + "\nbogus\n"), size_t(16) << 20, "bad.txt", dir_, &bad, &error));
  EXPECT_EQ(error, "bad.txt:1255:1: unknown statement");
  pkhost::Document large;
  ASSERT_FALSE(pkhost::ScanDocumentFile(path, 1000, "long.txt", dir_, &large, &error));
  EXPECT_EQ(error, "gdihost: long.txt: too large");
}

TEST_F(DocumentSourceTest, AFileChangedAfterTheCheckStopsThePlay) {
  const std::string path = Write("doc.txt", "page\ntext 1 2 \"one\"\ntext 1 3 \"two\"\n");
  const std::string changes[] = {"page\ntext 1 2 \"one\"\ntext 1 3 \"TWO\"\n", "page\ntext 1 2 \"one\"\n",
                                 "page\ntext 1 2 \"one\"\ntext 1 3 \"two\"\ntext 1 4 \"three\"\n",
                                 "page\ntext 1 2 \"one\"\nbogus\n"};
  for (const std::string& changed : changes) {
    pkhost::Document d;
    std::string error;
    ASSERT_TRUE(pkhost::ScanDocumentFile(path, 1 << 20, "doc.txt", dir_, &d, &error)) << error;
    Write("doc.txt", changed);
    Played(d, &error);
    EXPECT_EQ(error, "doc.txt changed while it was printed; the job was stopped") << changed;
    Write("doc.txt", "page\ntext 1 2 \"one\"\ntext 1 3 \"two\"\n");
  }
}

}  // namespace
