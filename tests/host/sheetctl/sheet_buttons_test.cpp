// Every push button of every page of the sheets, and of every dialog such a
// button opens, does something a person sees: clicked on a fresh root, it
// opens a window, changes a control, or closes its window. A button that
// would do nothing is not shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/host/sheetctl/sheetctl_run.h"
#include "tests/host/sheetctl/store_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Place {
  const char* sheet;
  int page;
};
std::ostream& operator<<(std::ostream& out, const Place& p) { return out << p.sheet << " page " << p.page; }

class SheetButtonsTest : public ::testing::TestWithParam<Place> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sheet_buttons_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The answers of a run on a fresh root (a copy of one set up once):
  // `path` leads to the window, then `dump` and `layout` of it.
  std::vector<std::string> Look(const std::string& path, int run) {
    const fs::path root = dir_ / ("root" + std::to_string(run));
    std::string error;
    const std::string setUp = pk::test::SetUpRoot(&error);
    EXPECT_FALSE(setUp.empty()) << error;
    EXPECT_TRUE(setUp.empty() || pk::test::CopyRootKeepingTimes(setUp, root, &error)) << error;
    const pk::test::Outcome o =
        pk::test::RunSheetctl(root.string(), dir_, GetParam().sheet, path + "dump\nlayout\ncancel\n", false);
    return o.lines;
  }

  // The push buttons shown in a window's dump and layout: buttons without a
  // check state that are not group boxes.
  static std::vector<std::string> Buttons(const std::vector<std::string>& answers) {
    std::set<std::string> groups;
    for (const std::string& line : answers)
      if (line.size() > 6 && line.compare(line.size() - 6, 6, "\tgroup") == 0) {
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        groups.insert(line.substr(a + 1, b - a - 1));
      }
    std::vector<std::string> ids;
    for (const std::string& line : answers) {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos || line.compare(tab, 8, "\tButton\t") != 0) continue;
      if (line.find("check=") != std::string::npos || line.find("\tvisible") == std::string::npos ||
          line.find("\tenabled") == std::string::npos)
        continue;
      const std::string id = line.substr(0, tab);
      if (id != "-1" && !groups.count(id)) ids.push_back(id);
    }
    return ids;
  }

  fs::path dir_;
};

// The window a script leads to, before and after one more click, differs.
TEST_P(SheetButtonsTest, EveryButtonOpensChangesOrClosesSomething) {
  const std::string page = "page " + std::to_string(GetParam().page) + "\n";
  int run = 0;
  const std::vector<std::string> before = Look(page, run++);
  const std::vector<std::string> buttons = Buttons(before);
  // (the stamp text page has check boxes only)
  for (const std::string& id : buttons) {
    if (id == "1" || id == "2") continue;  // OK and Cancel of the sheet close it
    const std::string click = page + "click " + id + "\n";
    const std::vector<std::string> after = Look(click, run++);
    EXPECT_NE(after, before) << "button " << id << " does nothing";
    // A dialog it opens: each of its buttons in turn.
    if (std::none_of(after.begin(), after.end(), [](const std::string& l) { return l.rfind("dialog\t", 0) == 0; }))
      continue;
    for (const std::string& inner : Buttons(after)) {
      const std::vector<std::string> then = Look(click + "click " + inner + "\n", run++);
      EXPECT_NE(then, after) << "button " << inner << " of the dialog of button " << id << " does nothing";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, SheetButtonsTest,
                         ::testing::Values(Place{"document", 0}, Place{"document", 1}, Place{"document", 2},
                                           Place{"document", 16}, Place{"device", 4}),
                         [](const ::testing::TestParamInfo<Place>& info) {
                           return std::string(info.param.sheet) + std::to_string(info.param.page);
                         });

}  // namespace
