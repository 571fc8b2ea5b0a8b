// A page printed through the driver (a 50 % grey fill, a photograph, 6-point
// text and a one-dot line, all halftoned to a bilevel 600 dpi page) and shown
// by the preview's bridge at about 1/8: the view is the picture
// vipsthumbnail makes of the same page, so the fill and the photograph show
// grey and a one-dot line stays darker than the paper around it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../preview_test_support.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;

class PrintedPageView : public PreviewTest {
 protected:
  // Prints the document through the default printer of a fresh root and
  // returns the job's page TIFF, empty when printing failed.
  std::string PrintedPage(const std::string& document) {
    {
      std::ofstream f(Path("page.txt"));
      f << document;
    }
    fs::create_directories(Path("root"));
    const pk::test::ProgramRun r = pk::test::RunGdihost(
        PK_BUILD_OUT, Path("root"), "-q --no-interface -o '" + Path("job.prn") + "' '" + Path("page.txt") + "'", true);
    EXPECT_EQ(r.exit, 0) << r.out;
    fs::create_directories(Path("split"));
    const pk::test::ProgramRun check = pk::test::RunCommand(
        "'" + std::string(PK_BUILD_OUT) + "/jobcheck' --split '" + Path("split") + "' '" + Path("job.prn") + "'", {},
        true);
    EXPECT_EQ(check.exit, 0) << check.out;
    for (const auto& e : fs::directory_iterator(Path("split")))
      if (e.path().extension() == ".tif") return e.path().string();
    return {};
  }
};

double Psnr(const RgbImage& a, const RgbImage& b) {
  double squares = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const double d = double(a.rgb[i]) - double(b.rgb[i]);
    squares += d * d;
  }
  const double mse = squares / double(a.rgb.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

double Mean(const RgbImage& im, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += im.at(x, y)[0];
  return sum / double((x1 - x0) * (y1 - y0));
}

TEST_F(PrintedPageView, FitViewOfAPrintedPageMatchesVipsthumbnail) {
  ASSERT_TRUE(
      Sh("/usr/bin/convert -size 600x450 -seed 5 plasma:fractal -blur 0x2 -fill 'rgb(30,40,60)' -draw "
         "'circle 300,225 300,330' -depth 8 -type TrueColor photo.ppm"));
  std::string document =
      "document \"preview\"\nunit mm\npen null\nbrush solid #808080\nrect 10 10 90 60\n"
      "image 100 10 80 60 \"" +
      Path("photo.ppm") + "\"\nbrush solid #3060C0\nrect 10 160 90 200\nunit pt\nfont sans 6\ntextcolor #000000\n";
  // Lines of 6-point text 8 points apart, from 75 mm down.
  for (int line = 0; line < 20; ++line)
    document += "text 28 " + std::to_string(213 + line * 8) +
                " \"600 x 600 dpi: the quick brown fox jumps over the lazy dog, 0123456789\"\n";
  // One-dot lines, a row and a column, far from everything else.
  document += "unit dot\npen 1 #000000\nline 2400 4000 4400 4000\nline 3000 4200 3000 6000\n";
  const std::string page = PrintedPage(document);
  ASSERT_FALSE(page.empty());

  CRstInterface bridge;
  ASSERT_TRUE(bridge.OpenPage(page.c_str(), 1));
  ASSERT_EQ(bridge.GetXResolution(), 600u);
  ASSERT_TRUE(bridge.RenderPage(page.c_str(), 12, 0, 0, 1));
  const RgbImage ours = BitmapImage(bridge);
  const int w = ours.width, h = ours.height;
  ASSERT_EQ(w, int((bridge.GetWidth() * 12 + 50) / 100));
  const RgbImage peer = Peer("vipsthumbnail '" + page + "' -s " + std::to_string(w) + "x" + std::to_string(h) +
                             "! -o '" + Path("peer.png") + "' && pngtopnm peer.png");
  ASSERT_EQ(peer.width, w);
  ASSERT_EQ(peer.height, h);
  const double psnr = Psnr(ours, peer);
  std::printf("printed page at 12 %%: %.2f dB against vipsthumbnail, mean %.1f against %.1f\n", psnr,
              Mean(ours, 0, 0, w, h), Mean(peer, 0, 0, w, h));
  EXPECT_GE(psnr, 25.0);
  EXPECT_NEAR(Mean(ours, 0, 0, w, h), Mean(peer, 0, 0, w, h), 10.0);
  // The 50 % fill (10 to 90 mm across, 10 to 60 down, 0.12 x 600 / 25.4
  // view pixels a millimetre) shows mid grey, not ink.
  const double px = 0.12 * 600 / 25.4;
  const double fill = Mean(ours, int(20 * px), int(20 * px), int(80 * px), int(50 * px));
  EXPECT_GT(fill, 80.0);
  EXPECT_LT(fill, 180.0);
  // The one-dot row (dot 4000 of the printable area) and column (3000): at
  // 1/8 each stays darker than the paper three view pixels away.
  int row = -1, column = -1;
  double darkest = 256;
  for (int y = 4000 * 12 / 100 - 3; y <= 4000 * 12 / 100 + 3; ++y)
    if (double m = Mean(ours, 300, y, 500, y + 1); m < darkest) darkest = m, row = y;
  EXPECT_LT(darkest, Mean(ours, 300, row + 3, 500, row + 4) - 10) << "row " << row;
  EXPECT_LT(darkest, Mean(ours, 300, row - 3, 500, row - 2) - 10) << "row " << row;
  darkest = 256;
  for (int x = 3000 * 12 / 100 - 3; x <= 3000 * 12 / 100 + 3; ++x)
    if (double m = Mean(ours, x, 520, x + 1, 700); m < darkest) darkest = m, column = x;
  EXPECT_LT(darkest, Mean(ours, column + 3, 520, column + 4, 700) - 10) << "column " << column;
  EXPECT_LT(darkest, Mean(ours, column - 3, 520, column - 2, 700) - 10) << "column " << column;
}

}  // namespace
