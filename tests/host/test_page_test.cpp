// The built-in test page as printed on every paper and orientation: its
// frame lies whole inside the page, and nothing it draws runs off an edge.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host_fixture.h"
#include "pbm_page.h"
#include "tests/support/simple_command.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

int Shell(const std::string& command) {
  const int status = pk::test::System(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TestPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pk-testpage-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The test page printed on paper `paper` in orientation `orientation`,
  // read back as a bitmap.
  bool Print(int paper, int orientation, PbmPage* page) {
    const std::string job = dir_ + "/job.prn", pages = dir_ + "/pages";
    fs::remove_all(pages);
    fs::create_directories(pages);
    if (Shell("'" + BuildOut() + "/gdihost' -q --root '" + dir_ + "/root' --test-page -s 8=" + std::to_string(paper) +
              " -s 7=" + std::to_string(orientation) + " -o '" + job + "' 2> '" + dir_ + "/err.txt'") != 0)
      return false;
    if (Shell("'" + BuildOut() + "/jobcheck' --split '" + pages + "' '" + job + "' > /dev/null") != 0) return false;
    return ReadTiffPage(pages + "/unit1.tif", page);
  }
  std::string dir_;
};

// Ink in at least `share` of the dots of a row or column between two ends.
bool Line(const PbmPage& p, LONG at, LONG from, LONG to, bool row, double share) {
  LONG ink = 0;
  for (LONG i = from; i < to; ++i) ink += (row ? p.Ink(i, at) : p.Ink(at, i)) ? 1 : 0;
  return to > from && ink >= share * double(to - from);
}

// The frame is the outermost ink: its four sides are lines along the whole
// bounding box, which keeps off the page's edges.
TEST_F(TestPageTest, TheFrameLiesWholeOnEveryPaperAndOrientation) {
  struct Case {
    int paper;
    const char* name;
  };
  for (const Case c : {Case{9, "A4"}, Case{11, "A5"}, Case{1, "Letter"}})
    for (int orientation : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + (orientation == 2 ? " landscape" : " portrait"));
      PbmPage page;
      ASSERT_TRUE(Print(c.paper, orientation, &page));
      EXPECT_EQ(page.width > page.height, orientation == 2);
      // The box of all the page's ink (against a page of none), a byte at a
      // time; right and bottom made inclusive.
      const InkBox box = ExtraInk(page, PbmPage{}, 0, 0, page.width, page.height);
      ASSERT_GT(box.dots, 0u) << "a blank page";
      const LONG left = box.left, top = box.top, right = box.right - 1, bottom = box.bottom - 1;
      EXPECT_GT(left, 0);
      EXPECT_GT(top, 0);
      EXPECT_LT(right, page.width - 1);
      EXPECT_LT(bottom, page.height - 1);
      EXPECT_TRUE(Line(page, top, left, right, true, 0.95)) << "top side";
      EXPECT_TRUE(Line(page, bottom, left, right, true, 0.95)) << "bottom side";
      EXPECT_TRUE(Line(page, left, top, bottom, false, 0.95)) << "left side";
      EXPECT_TRUE(Line(page, right, top, bottom, false, 0.95)) << "right side";
    }
}

}  // namespace
}  // namespace hosttest
