// gdihost with the real driver and Movrane of a fresh machine root: a page of
// 50 % grey and a photograph printed 1-, 2-, 4- and 8-up and at 400 dpi keep
// the share of white inside their ink box that the 1-up page has, and a page
// of one-dot lines keeps each line whole (one piece of ink) at 2- and 4-up.
// The sheets are written as PNG beside the root when PK_SHEETS_PNG names a
// folder, to be looked at.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "host_fixture.h"
#include "pbm_page.h"
#include "support/program_run.h"

namespace hosttest {
namespace {

using Outcome = pk::test::ProgramRun;

Outcome Shell(const std::string& command) { return pk::test::RunCommand(command, {}, true); }

// A 480 x 360 photograph-like image: a sky ramp, a sun, striped fields and
// a dark foreground, in colour.
std::string Photograph() {
  std::string ppm = "P6\n480 360\n255\n";
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 480; ++x) {
      int r = 60 + y / 2, g = 110 + y / 3, b = 230 - y / 4;
      const int dx = x - 340, dy = y - 80;
      if (dx * dx + dy * dy < 45 * 45) r = 250, g = 220, b = 90;
      if (y > 200) {
        const int band = (x + (y - 200) * 2) / 24 % 2;
        r = band ? 70 : 150, g = band ? 140 : 180, b = band ? 40 : 70;
      }
      if (y > 300) r = g = b = 30 + (x % 60);
      ppm += char(r), ppm += char(g), ppm += char(b);
    }
  return ppm;
}

class PelkranNupTonesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = UseSetUpMachineRoot();
    WriteDocuments(root_);
  }
  // The documents (and the photograph) in `root`.
  static void WriteDocuments(const std::string& root) {
    std::ofstream(root + "/photo.ppm", std::ios::binary) << Photograph();
    std::ofstream(root + "/grey.txt") << "document \"Grey\"\nunit dot\npen null\nbrush solid #808080\n"
                                         "rect 400 400 4200 6200\n";
    std::ofstream(root + "/photo.txt") << "document \"Photo\"\nunit dot\nimage 300 300 4000 3000 \"photo.ppm\"\n";
    // A vertical and a horizontal line one dot wide, and a diagonal of
    // one-dot squares corner to corner.
    std::string lines =
        "document \"Lines\"\nunit dot\npen null\nbrush solid #000000\n"
        "rect 1200 500 1201 6000\nrect 500 3100 4200 3101\n";
    for (int k = 0; k < 1500; ++k)
      lines += "rect " + std::to_string(2000 + k) + " " + std::to_string(3500 + k) + " " + std::to_string(2001 + k) +
               " " + std::to_string(3501 + k) + "\n";
    std::ofstream(root + "/lines.txt") << lines;
  }
  // The document printed with the options; jobcheck's ink lines. With
  // `split`, the same jobcheck run leaves the job's files in that folder.
  std::vector<std::string> Sheets(const std::string& doc, const std::string& options, const std::string& split = {}) {
    return SheetsOn(root_, doc, options, split);
  }
  // The same on the machine root `root`.
  std::vector<std::string> SheetsOn(const std::string& root, const std::string& doc, const std::string& options,
                                    const std::string& split = {}) {
    const std::string job = root + "/" + doc + ".prn";
    std::filesystem::remove(job);
    const Outcome printed = pk::test::RunGdihost(
        BuildOut(), root, "-q --no-interface " + options + " -o '" + job + "' '" + root + "/" + doc + ".txt'", true);
    EXPECT_EQ(printed.exit, 0) << printed.out;
    if (!split.empty()) std::filesystem::remove_all(split);
    const std::string splitOption = split.empty() ? "" : "--split '" + split + "' ";
    const Outcome check = Shell("'" + BuildOut() + "/jobcheck' --ink " + splitOption + "'" + job + "'");
    EXPECT_EQ(check.exit, 0) << check.out;
    Keep(root, doc, options, job);
    std::vector<std::string> ink;
    for (const std::string& line : Lines(check.out))
      if (line.find(": ink ") != std::string::npos) ink.push_back(line);
    return ink;
  }
  // The first sheet of the job split into `split`, read by libtiff (set bit
  // is ink).
  static bool FirstSheet(const std::string& split, PbmPage* page) { return ReadTiffPage(split + "/unit1.tif", page); }
  // The sheets as PNG in $PK_SHEETS_PNG, for a person to look at.
  void Keep(const std::string& root, const std::string& doc, const std::string& options, const std::string& job) {
    const char* dir = std::getenv("PK_SHEETS_PNG");
    if (!dir || !*dir) return;
    std::string name = doc + options;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    Shell("'" + BuildOut() + "/jobcheck' --split '" + root + "/png' '" + job + "' && tifftopnm -quiet '" + root +
          "/png/unit1.tif' | pnmtopng > '" + dir + "/" + name + ".png'");
  }
  std::string root_;
};

double White(const std::string& inkLine) {
  const size_t at = inkLine.find(" white ");
  return at == std::string::npos ? -1 : std::atof(inkLine.c_str() + at + 7);
}

// Pieces of ink (8-connected) in the page: the runs of ink of each row,
// joined to the runs of the row above that touch them (diagonally too).
int InkPieces(const PbmPage& page) {
  struct Run {
    LONG from, to;  // to exclusive
    size_t id;
  };
  std::vector<size_t> parent;
  const auto find = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  const size_t stride = size_t((page.width + 7) / 8);
  std::vector<Run> above, row;
  for (LONG y = 0; y < page.height; ++y) {
    row.clear();
    const uint8_t* bits = page.bits.data() + size_t(y) * stride;
    for (LONG x = 0; x < page.width;) {
      if ((x & 7) == 0 && bits[x / 8] == 0) {
        x += 8;
        continue;
      }
      if (!page.Ink(x, y)) {
        ++x;
        continue;
      }
      const LONG from = x;
      while (x < page.width && page.Ink(x, y)) ++x;
      row.push_back(Run{from, x, parent.size()});
      parent.push_back(parent.size());
    }
    // Runs touch when they overlap once widened by a dot each side.
    size_t first = 0;
    for (const Run& r : row)
      for (size_t k = first; k < above.size() && above[k].from <= r.to; ++k) {
        if (above[k].to < r.from) {
          first = k + 1;
          continue;
        }
        parent[find(above[k].id)] = find(r.id);
      }
    above.swap(row);
  }
  int pieces = 0;
  for (size_t i = 0; i < parent.size(); ++i) pieces += find(i) == i;
  return pieces;
}

TEST_F(PelkranNupTonesTest, ReducedSheetsKeepThePagesShareOfWhite) {
  // Each document on a root of its own: the 400-dpi output stored by the
  // last run of the document before stays stored, and would print the other
  // one's page and sheets at 400 dpi too. The two are printed side by side.
  const std::string greyRoot = root_, photoRoot = root_ + "/photo-root";
  std::string error;
  ASSERT_TRUE(pk::test::CopySetUpRoot(photoRoot, &error)) << error;
  WriteDocuments(photoRoot);
  const auto reduce = [this](const char* doc, const std::string& root) {
    SCOPED_TRACE(doc);
    const std::vector<std::string> page = SheetsOn(root, doc, "");
    ASSERT_EQ(page.size(), 1u);
    const double white = White(page[0]);
    ASSERT_GT(white, 0.2) << page[0];
    for (const char* options : {"-s 295=2", "-s 295=4", "-s 295=8", "--printer-set 1043=1"}) {
      SCOPED_TRACE(options);
      const std::vector<std::string> sheet = SheetsOn(root, doc, options);
      ASSERT_EQ(sheet.size(), 1u);
      EXPECT_NEAR(White(sheet[0]), white, 0.05) << "1-up: " << page[0] << "\nreduced: " << sheet[0];
    }
  };
  std::thread photo(reduce, "photo", photoRoot);
  reduce("grey", greyRoot);
  photo.join();
}

TEST_F(PelkranNupTonesTest, OneDotLinesStayWhole) {
  const std::string split = root_ + "/split";
  PbmPage page;
  ASSERT_EQ(Sheets("lines", "", split).size(), 1u);
  ASSERT_TRUE(FirstSheet(split, &page));
  // The cross of lines is one piece and the diagonal another.
  ASSERT_EQ(InkPieces(page), 2);
  for (const char* options : {"-s 295=2", "-s 295=4", "--printer-set 1043=1"}) {
    SCOPED_TRACE(options);
    ASSERT_EQ(Sheets("lines", options, split).size(), 1u);
    ASSERT_TRUE(FirstSheet(split, &page));
    EXPECT_EQ(InkPieces(page), 2);
  }
}

}  // namespace
}  // namespace hosttest
