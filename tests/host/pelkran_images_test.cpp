// Images printed by gdihost through the real graphics driver on a fresh
// machine root: a bitmap made by ImageMagick at its own size comes out bit
// for bit at its place in the page TIFF; a grey map stretched to twice its
// size and a pixmap at its own size ink their place and nothing else. The
// page TIFF is read once by libtiff and its dots counted in place.
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "host_fixture.h"
#include "pbm_page.h"
#include "support/program_run.h"

namespace hosttest {
namespace {

using Outcome = pk::test::ProgramRun;

// A command's exit code and all it wrote.
Outcome Shell(const std::string& command) { return pk::test::RunCommand(command, {}, true); }

// The inked dots of the page within the rectangle (right and bottom
// exclusive).
size_t Ink(const PbmPage& page, LONG left, LONG top, LONG width, LONG height) {
  return ExtraInk(page, PbmPage{}, left, top, left + width, top + height).dots;
}
size_t Ink(const PbmPage& page) { return Ink(page, 0, 0, page.width, page.height); }

class PelkranImagesTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = UseSetUpMachineRoot(); }
  // Prints the document and splits the job: its page as libtiff reads the
  // page TIFF.
  PbmPage Print(const std::string& document) {
    std::ofstream(root_ + "/doc.txt") << document;
    const std::string job = root_ + "/doc.prn";
    const Outcome r =
        pk::test::RunGdihost(BuildOut(), root_, "-q --no-interface -o '" + job + "' '" + root_ + "/doc.txt'", true);
    EXPECT_EQ(r.exit, 0) << r.out;
    std::filesystem::create_directories(root_ + "/split");
    const Outcome check =
        Shell("'" + BuildOut() + "/jobcheck' --pages 1 --dpi 600 --split '" + root_ + "/split' '" + job + "'");
    EXPECT_EQ(check.exit, 0) << check.out;
    PbmPage page;
    EXPECT_TRUE(ReadTiffPage(root_ + "/split/unit1.tif", &page));
    return page;
  }
  std::string root_;
};

TEST_F(PelkranImagesTest, BitmapAtItsOwnSizeLandsBitForBit) {
  // A dithered ramp: every kind of bit neighbourhood.
  ASSERT_EQ(Shell("cd '" + root_ + "' && convert -size 45x29 gradient:black-white -rotate 90 -monochrome img.pbm").exit,
            0);
  const PbmPage page = Print("document \"Bitmap\"\nunit dot\nimage 123 77 29 45 \"img.pbm\"\n");
  // The bitmap as netpbm writes it plainly, one character a dot.
  const Outcome plain = Shell("pnmtopnm -plain '" + root_ + "/img.pbm'");
  ASSERT_EQ(plain.exit, 0);
  std::istringstream in(plain.out);
  std::string magic;
  LONG width = 0, height = 0;
  in >> magic >> width >> height;
  ASSERT_EQ(magic, "P1");
  ASSERT_EQ(width, 29);
  ASSERT_EQ(height, 45);
  int differ = 0;
  for (LONG y = 0; y < height; ++y)
    for (LONG x = 0; x < width; ++x) {
      char dot = 0;
      ASSERT_TRUE(in >> dot) << "the plain bitmap ends at " << x << "," << y;
      differ += (dot == '1') != page.Ink(123 + x, 77 + y);
    }
  EXPECT_EQ(differ, 0) << "dots of the bitmap differ on the page";
  // Nothing is inked around it.
  const size_t inside = Ink(page, 123, 77, 29, 45);
  EXPECT_GT(inside, 0u);
  EXPECT_EQ(Ink(page), inside);
}

TEST_F(PelkranImagesTest, GreyStretchedAndColourAtSizeInkTheirPlaces) {
  ASSERT_EQ(Shell("cd '" + root_ +
                  "' && convert -size 30x20 gradient:black-white -depth 8 grey.pgm && "
                  "convert -size 20x16 xc:'#204080' -depth 8 colour.ppm")
                .exit,
            0);
  const PbmPage page =
      Print("document \"Images\"\nunit dot\nimage 100 100 60 40 \"grey.pgm\"\nimage 300 200 20 16 \"colour.ppm\"\n");
  // All ink lies in the two images' rectangles, and each holds some.
  const size_t whole = Ink(page);
  const size_t grey = Ink(page, 100, 100, 60, 40);
  const size_t colour = Ink(page, 300, 200, 20, 16);
  EXPECT_GT(grey, 0u);
  EXPECT_GT(colour, 0u);
  EXPECT_LT(colour, 20u * 16u);  // a mid colour is halftoned, not solid
  EXPECT_EQ(whole, grey + colour);
}

}  // namespace
}  // namespace hosttest
