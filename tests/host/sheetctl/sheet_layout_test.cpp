// Every page and sub-dialog of the document, preferences and device sheets
// as a person sees them: each shown control lies inside its parent, no two
// shown controls of one parent overlap (group boxes aside), every label
// shows its whole text, and nothing covers the sheet's Help, OK and Cancel.
// Each view is drawn in the size of its reference picture in
// tests/data/sheetctl/layout (PK_UPDATE_REFERENCES=1 writes them anew).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/base/win_seams.h"
#include "tests/host/sheetctl/sheetctl_run.h"
#include "tests/host/sheetctl/store_fixture.h"

namespace {

namespace fs = std::filesystem;

struct View {
  const char* name;   // of its reference picture
  const char* sheet;  // document, preferences or device
  const char* open;   // the commands that show it
};

// The sheets' pages, then the dialogs their buttons open.
const View kViews[] = {
    {"document_page0", "document", "page 0\n"},
    {"document_page1", "document", "page 1\n"},
    {"document_page2", "document", "page 2\n"},
    {"document_page16", "document", "page 16\n"},
    {"preferences_page0", "preferences", "page 0\n"},
    {"preferences_page1", "preferences", "page 1\n"},
    {"device_page4", "device", "page 4\n"},
    {"margins", "document", "page 0\nclick 5167\n"},
    {"add_favourite", "document", "page 0\nclick 1355\n"},
    {"edit_favourites", "document", "page 0\nclick 1356\n"},
    {"about", "document", "page 0\nclick 1000\n"},
    {"paper_handling", "document", "page 1\nclick 1001\n"},
    {"media", "document", "page 1\nclick 1004\n"},
    {"media_details", "document", "page 1\nclick 1006\n"},
    {"paper_size", "document", "page 1\nclick 1002\n"},
    {"mode_entry", "document", "page 1\nclick 1005\n"},
    {"installed_options", "device", "click 1064\n"},
    {"output_folder", "device", "click 1065\n"},
};

// The sheet frame's own buttons.
constexpr int kSheetButtons[] = {1, 2, 9};

struct Box {
  int depth = 0;
  int id = 0;
  std::string cls;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool group = false;
  bool cut = false;  // a static whose text does not fit it
  int parent = -1;   // index of the enclosing box, -1 for the window
};

bool Overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Name(const Box& b) {
  return std::to_string(b.id) + " " + b.cls + " [" + std::to_string(b.left) + " " + std::to_string(b.top) + " " +
         std::to_string(b.right) + " " + std::to_string(b.bottom) + "]";
}

// The `layout` listing of a run: the window's size and its boxes.
bool ParseLayout(const std::vector<std::string>& lines, Box* window, std::vector<Box>* boxes) {
  auto head =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("window\t", 0) == 0; });
  if (head == lines.end()) return false;
  std::istringstream size(head->substr(head->rfind('\t') + 1));
  size >> window->right >> window->bottom;
  std::vector<int> open;  // the enclosing box at each depth
  for (auto it = head + 1; it != lines.end() && *it != "ok"; ++it) {
    std::istringstream in(*it);
    Box b;
    std::string field;
    std::getline(in, field, '\t');
    b.depth = std::stoi(field);
    std::getline(in, field, '\t');
    b.id = std::stoi(field);
    std::getline(in, b.cls, '\t');
    std::getline(in, field, '\t');
    std::istringstream rect(field);
    rect >> b.left >> b.top >> b.right >> b.bottom;
    while (std::getline(in, field, '\t')) {
      b.group = b.group || field == "group";
      b.cut = b.cut || field == "cut";
    }
    open.resize(b.depth);
    b.parent = b.depth > 1 ? open[b.depth - 2] : -1;
    open[b.depth - 1] = static_cast<int>(boxes->size());
    boxes->push_back(b);
  }
  return true;
}

// The width and height of a PNG file's bytes as its header chunk gives them
// ("W H"), empty when they do not start as a PNG file does.
std::string PngSize(const std::string& bytes) {
  const std::string head = bytes.substr(0, 24);
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (head.size() < 24 || head.compare(0, 8, kSignature) != 0 || head.compare(12, 4, "IHDR") != 0) return {};
  const auto word = [&](size_t at) {
    unsigned long v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(head[at + i]);
    return v;
  };
  return std::to_string(word(16)) + " " + std::to_string(word(20));
}

// One sheetctl run of a view answers both its cases: its layout listing,
// its picture and its dump, kept for the process (the picture's bytes: the
// case's root goes with the case).
struct ViewRun {
  int exit = -1;
  std::string err;
  std::vector<std::string> layout;  // up to the layout's answer
  std::vector<std::string> dump;    // the dump and what follows it
  std::string png;                  // the picture's bytes
};

class SheetLayoutTest : public ::testing::TestWithParam<View> {
 protected:
  // The view's run, made on a set-up root of the case's own by the first
  // case of the process that asks for it.
  static const ViewRun& Run(const View& view) {
    static std::map<std::string, ViewRun> runs;
    const auto known = runs.find(view.name);
    if (known != runs.end()) return known->second;
    ViewRun made;
    const std::string root = pk::seams::UseTemporaryMachineRoot();
    std::string error;
    EXPECT_TRUE(pk::test::CopySetUpRoot(root, &error)) << error;
    const fs::path dir = fs::path(root) / "layout-run", png = dir / (std::string(view.name) + ".png");
    fs::create_directories(dir);
    const bool dialog = std::string(view.open).find("click") != std::string::npos;
    const pk::test::Outcome run = pk::test::RunSheetctl(
        root, dir, view.sheet,
        std::string(view.open) + "layout\npng " + png.string() + "\ndump\n" + (dialog ? "cancel\n" : "") + "cancel\n",
        false);
    made.exit = run.exit;
    made.err = run.err;
    // The layout's listing ends at its answer, the picture's answer follows.
    auto head = std::find_if(run.lines.begin(), run.lines.end(),
                             [](const std::string& l) { return l.rfind("window\t", 0) == 0; });
    auto answer = std::find(head, run.lines.end(), std::string("ok"));
    made.layout.assign(run.lines.begin(), answer);
    if (answer != run.lines.end()) ++answer;  // the layout's
    if (answer != run.lines.end()) ++answer;  // the picture's
    made.dump.assign(answer, run.lines.end());
    made.png = pk::test::Slurp(png);
    return runs[view.name] = made;
  }
};

TEST_P(SheetLayoutTest, ControlsLieInsideTheirParentsWithoutOverlapping) {
  const View& view = GetParam();
  const bool dialog = std::string(view.open).find("click") != std::string::npos;
  const ViewRun& run = Run(view);
  ASSERT_EQ(run.exit, 0) << run.err;
  Box window;
  std::vector<Box> boxes;
  ASSERT_TRUE(ParseLayout(run.layout, &window, &boxes)) << view.name;
  ASSERT_FALSE(boxes.empty());

  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    if (b.right <= b.left || b.bottom <= b.top) continue;  // nothing drawn
    EXPECT_FALSE(b.cut) << view.name << ": the text of " << Name(b) << " does not fit it";
    const Box& p = b.parent < 0 ? window : boxes[b.parent];
    EXPECT_TRUE(b.left >= p.left && b.top >= p.top && b.right <= p.right && b.bottom <= p.bottom)
        << view.name << ": " << Name(b) << " leaves its parent " << Name(p);
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const Box& o = boxes[j];
      if (o.parent != b.parent || b.group || o.group || !Overlap(b, o)) continue;
      // A sheet's page lies on its tab control.
      auto tabAndPage = [](const Box& x, const Box& y) { return x.cls == "SysTabControl32" && y.cls == "#32770"; };
      if (tabAndPage(b, o) || tabAndPage(o, b)) continue;
      // The about dialog's version lines are drawn over the device picture.
      auto overPicture = [](const Box& x, const Box& y) { return (x.id == 5150 || x.id == 1792) && y.id == 1217; };
      if (std::string(view.name) == "about" && (overPicture(b, o) || overPicture(o, b))) continue;
      ADD_FAILURE() << view.name << ": " << Name(b) << " overlaps " << Name(o);
    }
  }
  // Nothing on the sheet's buttons; a page lies inside the tab control.
  if (!dialog) {
    for (int id : kSheetButtons) {
      auto button = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.depth == 1 && b.id == id; });
      if (id == 9 && button == boxes.end()) continue;  // Help is not shown on every sheet
      ASSERT_NE(button, boxes.end()) << view.name << ": no sheet button " << id;
      for (const Box& b : boxes)
        if (&b != &*button && b.depth >= 2 && Overlap(b, *button))
          ADD_FAILURE() << view.name << ": " << Name(b) << " covers the sheet button " << id;
    }
  }

  // The reference picture has the view's size.
  const std::string name = std::string(view.name) + ".png";
  const fs::path reference = fs::path(PK_TEST_DATA_DIR) / "sheetctl" / "layout" / name;
  ASSERT_FALSE(run.png.empty()) << view.name << ": no picture drawn";
  // PK_UPDATE_REFERENCES=1 keeps the drawn pictures as the new references.
  if (std::getenv("PK_UPDATE_REFERENCES")) std::ofstream(reference, std::ios::binary) << run.png;
  if (!fs::exists(reference)) {
    const fs::path drawn = fs::path(::testing::TempDir()) / name;
    std::ofstream(drawn, std::ios::binary) << run.png;
    ADD_FAILURE() << "no reference picture " << reference << " (the drawn one is " << drawn << ")";
    return;
  }
  const std::string drawn = PngSize(run.png), kept = PngSize(pk::test::Slurp(reference));
  ASSERT_FALSE(drawn.empty()) << view.name << ": the picture is not a PNG file";
  ASSERT_FALSE(kept.empty()) << reference << " is not a PNG file";
  EXPECT_EQ(drawn, kept) << view.name << " differs in size from its reference picture";
  EXPECT_EQ(drawn, std::to_string(window.right) + " " + std::to_string(window.bottom));
}

// Each shown control's access key (the letter after "&") is its own in the
// view: a key that two controls share reaches only the first.
TEST_P(SheetLayoutTest, AccessKeysAreTheirOwn) {
  const View& view = GetParam();
  const ViewRun& run = Run(view);
  ASSERT_EQ(run.exit, 0) << run.err;
  ASSERT_FALSE(run.dump.empty()) << view.name << ": no dump";
  std::map<char, std::string> owners;
  for (const std::string& line : run.dump) {
    // Control lines: id, class, quoted text, states; list lines start with a tab.
    if (line.empty() || line[0] == '\t' || line.find("\tvisible") == std::string::npos) continue;
    const size_t open = line.find('"'), close = line.rfind('"');
    if (open == std::string::npos || close <= open) continue;
    const std::string text = line.substr(open + 1, close - open - 1);
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '&') continue;
      if (text[i + 1] == '&') {
        ++i;
        continue;
      }
      const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
      const auto [at, fresh] = owners.emplace(key, text);
      EXPECT_TRUE(fresh) << view.name << ": \"" << text << "\" and \"" << at->second << "\" share the key " << key;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryView, SheetLayoutTest, ::testing::ValuesIn(kViews),
                         [](const ::testing::TestParamInfo<View>& info) { return std::string(info.param.name); });

}  // namespace
