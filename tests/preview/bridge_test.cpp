// The page rendering bridge against peer tools: pages at 100 % equal libtiff's
// pixels, orientations equal ImageMagick's, sizes follow the three zoom
// modes, reduced bilevel pages show the share of ink of each block and
// indexed, grey and colour pages are averaged as vipsthumbnail does, large sizes never wrap, and every failure is a
// false result with the bitmap kept.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include <string>
#include <iterator>
#include <fstream>
#include <thread>

#include "preview_test_support.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"
#include "support/alloc_failure.h"

namespace {

class BridgeTest : public PreviewTest {
 protected:
  // A copy of one of the costlier pages made once a run (fixture
  // preview_pages); its path.
  std::string Made(const std::string& name) const {
    return MadeBy(PK_PREVIEW_PAGES_DIR, PK_PREVIEW_PAGES_RECIPE, name);
  }
  // Opens and renders page `page` of a fixture; the result of the render.
  bool Render(CRstInterface& bridge, const std::string& file, int zoom, int mode, int angle = 0, uint32_t page = 1) {
    if (!bridge.OpenPage(Path(file).c_str(), page)) return false;
    return bridge.RenderPage(Path(file).c_str(), zoom, mode, angle, page);
  }

  // A 1200 x 1600 made file's fit view at 20 % and the picture vipsthumbnail
  // makes of it (made with the file), both 240 x 320.
  void FitViewAndPeer(const std::string& file, RgbImage& ours, RgbImage& peer) {
    CRstInterface bridge;
    ASSERT_TRUE(Render(bridge, file, 20, 0));
    ours = BitmapImage(bridge);
    ASSERT_EQ(ours.width, 240);
    ASSERT_EQ(ours.height, 320);
    peer = Peer("pngtopnm '" + Made(file + ".thumb.png") + "'");
    ASSERT_EQ(peer.width, ours.width);
    ASSERT_EQ(peer.height, ours.height);
  }
  // A small colour picture whose every pixel differs.
  std::string Picture(const std::string& name, int width, int height) {
    return Pnm(name, width, height, true, [](int x, int y) {
      return std::vector<uint8_t>{uint8_t(x * 30), uint8_t(y * 40), uint8_t(200 - x * y)};
    });
  }
};

TEST_F(BridgeTest, BitmapHeaderAndStrides) {
  for (auto [width, stride] : {std::pair{1, 4}, std::pair{5, 16}}) {
    Pnm("w.ppm", width, 3, true, [](int, int) { return std::vector<uint8_t>{10, 20, 30}; });
    ASSERT_TRUE(Sh("pnmtotiff w.ppm > w.tif"));
    CRstInterface bridge;
    ASSERT_TRUE(Render(bridge, "w.tif", 100, 0));
    EXPECT_EQ(bridge.GetRowStride(), stride);
    std::unique_ptr<BITMAPINFOHEADER> info(bridge.MakeBitmapInfo());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->biSize, 40u);
    EXPECT_EQ(info->biWidth, width);
    EXPECT_EQ(info->biHeight, 3);
    EXPECT_EQ(info->biPlanes, 1);
    EXPECT_EQ(info->biBitCount, 24);
    EXPECT_EQ(info->biCompression, 0u);
    EXPECT_EQ(info->biSizeImage, 0u);
    EXPECT_EQ(info->biXPelsPerMeter, 3780);
    EXPECT_EQ(info->biYPelsPerMeter, 3780);
    EXPECT_EQ(info->biClrUsed, 0u);
    EXPECT_EQ(info->biClrImportant, 0u);
    // Blue, green, red in memory.
    EXPECT_EQ(bridge.GetBits()[0], 30);
    EXPECT_EQ(bridge.GetBits()[2], 10);
  }
}

TEST_F(BridgeTest, PagesAtFullSizeEqualLibtiff) {
  // The ITU charts 1 to 3 as one G4 file at 200 dpi.
  Made("charts.tif");
  CRstInterface bridge;
  ASSERT_TRUE(bridge.OpenPage(Path("charts.tif").c_str(), 1));
  EXPECT_EQ(bridge.GetPageCount(), 3);
  EXPECT_EQ(bridge.GetXResolution(), 200u);
  for (uint32_t page = 1; page <= 3; ++page) {
    SCOPED_TRACE("chart page " + std::to_string(page));
    ASSERT_TRUE(Render(bridge, "charts.tif", 100, 0, 0, page));
    EXPECT_EQ(BitmapImage(bridge),
              Peer("tiffcp charts.tif,'" + std::to_string(page - 1) + "' one.tif && tifftopnm one.tif"));
  }

  Picture("rgb.ppm", 37, 23);
  ASSERT_TRUE(Sh("pnmtotiff -lzw rgb.ppm > rgb.tif"));
  Pnm("gray.pgm", 41, 17, false, [](int x, int y) { return std::vector<uint8_t>{uint8_t(x * 6 + y)}; });
  ASSERT_TRUE(Sh("pnmtotiff -packbits gray.pgm > gray.tif"));
  Pnm("few.ppm", 19, 11, true, [](int x, int y) {
    return (x + y) % 3 == 0 ? std::vector<uint8_t>{255, 0, 0}
                            : std::vector<uint8_t>{uint8_t(x % 2 ? 0 : 40), 80, uint8_t(y % 2 ? 120 : 200)};
  });
  ASSERT_TRUE(Sh("pnmtotiff few.ppm > palette.tif && tiffinfo palette.tif | grep -q palette"));
  for (const char* file : {"rgb.tif", "gray.tif", "palette.tif"}) {
    SCOPED_TRACE(file);
    CRstInterface one;
    ASSERT_TRUE(Render(one, file, 100, 0));
    EXPECT_EQ(BitmapImage(one), Peer(std::string("tifftopnm ") + file));
  }
}

TEST_F(BridgeTest, OrientationsEqualImageMagick) {
  Picture("pic.ppm", 7, 5);
  ASSERT_TRUE(Sh("pnmtotiff pic.ppm > pic.tif"));
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    std::string file = "o" + std::to_string(orientation) + ".tif";
    ASSERT_TRUE(Sh("cp pic.tif " + file + " && tiffset -s 274 " + std::to_string(orientation) + " " + file));
    CRstInterface bridge;
    ASSERT_TRUE(Render(bridge, file, 100, 0));
    EXPECT_EQ(bridge.GetOrientation(), orientation);
    EXPECT_EQ(BitmapImage(bridge), Peer("/usr/bin/convert " + file + " -auto-orient ppm:- | pamtopnm"));
  }
  // The user's quarter turn adds to the file's.
  CRstInterface six, eight;
  ASSERT_TRUE(Render(six, "o6.tif", 100, 0, 90));
  EXPECT_EQ(BitmapImage(six), Peer("pamflip -r180 pic.ppm"));
  ASSERT_TRUE(Render(eight, "o8.tif", 100, 0, 90));
  EXPECT_EQ(BitmapImage(eight), Peer("cat pic.ppm"));
}

TEST_F(BridgeTest, ZoomModesGiveTheirSizes) {
  ASSERT_TRUE(Sh("pbmmake -white 1700 2200 | pnmtotiff -g4 -xresolution 200 -yresolution 200 > a.tif"));
  ASSERT_TRUE(Sh("pbmmake -white 1700 1100 | pnmtotiff -g4 -xresolution 200 -yresolution 100 > b.tif"));
  struct Case {
    const char* file;
    int zoom, mode, width, height;
  } cases[] = {
      {"a.tif", 100, 1, 612, 792},
      {"b.tif", 50, 2, 850, 1100},
      {"b.tif", 50, 0, 850, 550},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.mode));
    CRstInterface bridge;
    ASSERT_TRUE(Render(bridge, c.file, c.zoom, c.mode));
    EXPECT_EQ(bridge.GetDisplayWidth(), c.width);
    EXPECT_EQ(bridge.GetDisplayHeight(), c.height);
  }
  // Any other mode keeps the size of the last render, also across a turn.
  CRstInterface bridge;
  ASSERT_TRUE(Render(bridge, "b.tif", 10, 0, 90));
  EXPECT_EQ(bridge.GetDisplayWidth(), 110);
  ASSERT_TRUE(bridge.RenderPage(Path("b.tif").c_str(), 77, 5, 90, 1));
  EXPECT_EQ(bridge.GetDisplayWidth(), 110);
  EXPECT_EQ(bridge.GetDisplayHeight(), 170);
}

// Reduced bilevel pages show the share of ink of each block (a printed
// halftone must look grey, not black), so a one-dot line stays visible at any
// reduction instead of being dropped or kept as solid ink; indexed pages are
// averaged in their colours.
TEST_F(BridgeTest, ReducedPagesShowTheShareOfInk) {
  // Min-is-white, only column 0 black.
  Pbm("col0.pbm", 100, 100, [](int x, int) { return x == 0; });
  ASSERT_TRUE(Sh("pnmtotiff col0.pbm > col0.tif"));
  for (int zoom : {50, 49}) {
    SCOPED_TRACE(zoom);
    CRstInterface bridge;
    ASSERT_TRUE(Render(bridge, "col0.tif", zoom, 0));
    RgbImage v = BitmapImage(bridge);
    ASSERT_EQ(v.width, zoom);
    ASSERT_EQ(v.height, zoom);
    // Column 0 is half of the first block of two columns.
    for (int y = 0; y < zoom; ++y) {
      EXPECT_NEAR(v.at(0, y)[0], 127.5, 1.0) << y;
      EXPECT_EQ(v.at(1, y)[0], 255) << y;
    }
  }

  // Min-is-black, only column 48 black: a third of the block of columns 48
  // to 50, where keeping the lightest or a sampled dot would whiten it.
  Pbm("col48.pbm", 100, 100, [](int x, int) { return x == 48; });
  ASSERT_TRUE(Sh("pnmtotiff -minisblack col48.pbm > col48.tif && tiffinfo col48.tif | grep -q min-is-black"));
  CRstInterface black;
  ASSERT_TRUE(Render(black, "col48.tif", 49, 0));
  RgbImage k = BitmapImage(black);
  for (int y = 0; y < 49; ++y) {
    EXPECT_NEAR(k.at(24, y)[0], 170, 1.0) << y;
    EXPECT_EQ(k.at(23, y)[0], 255) << y;
  }

  // An indexed colour page is averaged in its colours: a red row in white
  // at 10 % is a tenth of the top row's blocks.
  Pnm("row.ppm", 1000, 1000, true, [](int, int y) {
    return y == 7 ? std::vector<uint8_t>{255, 0, 0} : std::vector<uint8_t>{255, 255, 255};
  });
  ASSERT_TRUE(Sh("pnmtotiff -lzw row.ppm > row.tif && tiffinfo row.tif | grep -q palette"));
  CRstInterface red;
  ASSERT_TRUE(Render(red, "row.tif", 10, 0));
  RgbImage all = BitmapImage(red);
  ASSERT_EQ(all.width, 100);
  ASSERT_EQ(all.height, 100);
  for (int x = 0; x < 100; ++x) {
    EXPECT_EQ(all.at(x, 0)[0], 255);
    EXPECT_NEAR(all.at(x, 0)[1], 229.5, 1.0);
    EXPECT_NEAR(all.at(x, 0)[2], 229.5, 1.0);
  }
  std::vector<uint8_t> rest(all.rgb.begin() + 300, all.rgb.end());
  EXPECT_EQ(rest, std::vector<uint8_t>(99 * 100 * 3, 255));
}

// A fit view of a noisy colour scan keeps the paper's tone and the page's
// mean as vipsthumbnail shows them; a darkest-pixel rule would pick the noise's low samples and tint the paper.
TEST_F(BridgeTest, ReducedColourScansKeepTheirTones) {
  // Paper, a blue square and Gaussian noise, 1200 x 1600 at 300 dpi.
  Made("scan.tif");
  RgbImage ours, peer;
  ASSERT_NO_FATAL_FAILURE(FitViewAndPeer("scan.tif", ours, peer));
  // The mean of a block of the paper and of the whole page, per channel.
  auto mean = [](const RgbImage& im, int x0, int y0, int x1, int y1, int c) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) sum += im.at(x, y)[c];
    return sum / double((x1 - x0) * (y1 - y0));
  };
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(mean(ours, 10, 10, 50, 50, c), mean(peer, 10, 10, 50, 50, c), 3.0) << "paper, channel " << c;
    EXPECT_NEAR(mean(ours, 0, 0, 240, 320, c), mean(peer, 0, 0, 240, 320, c), 2.0) << "page, channel " << c;
  }
}

// Palette pages (a scan kept as an indexed TIFF or a GIF) reduce in their
// colours as vipsthumbnail shows them: the paper keeps its tone instead of
// taking the darkest entry of each block.
TEST_F(BridgeTest, ReducedPalettePagesKeepThePaper) {
  // The scan's scene in 200 colours as an LZW palette TIFF and as a GIF.
  Made("palette.tif");
  Made("palette.gif");
  ASSERT_TRUE(Sh("tiffinfo palette.tif | grep -q palette"));
  for (const char* file : {"palette.tif", "palette.gif"}) {
    SCOPED_TRACE(file);
    RgbImage ours, peer;
    ASSERT_NO_FATAL_FAILURE(FitViewAndPeer(file, ours, peer));
    auto mean = [](const RgbImage& im, int x0, int y0, int x1, int y1, int c) {
      double sum = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += im.at(x, y)[c];
      return sum / double((x1 - x0) * (y1 - y0));
    };
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(mean(ours, 10, 10, 50, 50, c), mean(peer, 10, 10, 50, 50, c), 3.0) << "paper, channel " << c;
      EXPECT_NEAR(mean(ours, 0, 0, 240, 320, c), mean(peer, 0, 0, 240, 320, c), 3.0) << "page, channel " << c;
    }
    std::printf("%s paper: %.1f/%.1f/%.1f against %.1f/%.1f/%.1f\n", file, mean(ours, 10, 10, 50, 50, 0),
                mean(ours, 10, 10, 50, 50, 1), mean(ours, 10, 10, 50, 50, 2), mean(peer, 10, 10, 50, 50, 0),
                mean(peer, 10, 10, 50, 50, 1), mean(peer, 10, 10, 50, 50, 2));
  }
}

// A JPEG cut short and a TIFF with a damaged LZW strip render with the rows
// read before the damage as they are, the unread rows as paper (not the
// green or black a decoder leaves): the rest of the JPEG, the damaged strip
// of the TIFF, whose later strips show again. The bridge names the page
// incomplete; a whole page does not.
TEST_F(BridgeTest, DamagedPagesShowTheirUnreadRowsAsPaper) {
  ASSERT_TRUE(
      Sh("/usr/bin/convert -size 600x800 gradient:'#8080ff-#ffff80' -quality 90 full.jpg && "
         "head -c $(( $(stat -c %s full.jpg) * 2 / 3 )) full.jpg > cut.jpg && "
         "/usr/bin/convert -size 600x800 gradient:red-blue -depth 8 -compress lzw -define tiff:rows-per-strip=50 "
         "lzw.tif && cp lzw.tif bad.tif && "
         "printf '%300s' '' | tr ' ' '\\377' | dd of=bad.tif bs=1 seek=$(( $(stat -c %s lzw.tif) / 2 )) "
         "conv=notrunc"));
  for (const char* file : {"cut.jpg", "bad.tif"}) {
    SCOPED_TRACE(file);
    CRstInterface bridge;
    ASSERT_TRUE(Render(bridge, file, 50, 0));
    EXPECT_TRUE(bridge.IsIncomplete());
    EXPECT_FALSE(bridge.GetIncompleteWhere().empty());
    const RgbImage v = BitmapImage(bridge);
    ASSERT_EQ(v.width, 300);
    ASSERT_EQ(v.height, 400);
    // The top rows are the picture, not paper; the last rows are paper where
    // the page was cut, the picture below a damaged strip.
    EXPECT_NE(std::vector<uint8_t>(v.at(0, 0), v.at(0, 0) + 3), std::vector<uint8_t>(3, 255));
    if (std::string(file) == "cut.jpg") {
      EXPECT_EQ(std::vector<uint8_t>(v.at(0, 399), v.at(300, 399)), std::vector<uint8_t>(900, 255));
    } else {
      EXPECT_NE(std::vector<uint8_t>(v.at(0, 399), v.at(0, 399) + 3), std::vector<uint8_t>(3, 255));
    }
    // No row is left with a decoder's filling: every row is the picture's
    // colour or paper.
    int paper = 0;
    for (int y = 0; y < 400; ++y) paper += v.at(150, y)[0] == 255 && v.at(150, y)[1] == 255 ? 1 : 0;
    // A third of the JPEG; at least half of the TIFF's damaged strip of 25.
    EXPECT_GT(paper, std::string(file) == "cut.jpg" ? 50 : 12);
    // Turned, the page shows the same rows as paper: turned back, each view
    // is the upright one, pixel for pixel (a turn once showed the unread rows
    // as whatever the decoder left).
    for (int angle : {90, 180, 270}) {
      SCOPED_TRACE(angle);
      CRstInterface turned;
      ASSERT_TRUE(Render(turned, file, 50, 0, angle));
      EXPECT_TRUE(turned.IsIncomplete());
      const RgbImage t = BitmapImage(turned);
      ASSERT_EQ(t.width, angle == 180 ? 300 : 400);
      ASSERT_EQ(t.height, angle == 180 ? 400 : 300);
      int differ = 0;
      for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 300; ++x) {
          const uint8_t* q = angle == 90 ? t.at(399 - y, x) : angle == 180 ? t.at(299 - x, 399 - y) : t.at(y, 299 - x);
          differ += std::memcmp(q, v.at(x, y), 3) != 0;
        }
      EXPECT_EQ(differ, 0);
    }
  }
  CRstInterface whole;
  ASSERT_TRUE(Render(whole, "lzw.tif", 50, 0));
  EXPECT_FALSE(whole.IsIncomplete());
}

// A three-strip page whose middle strip is damaged (LZW colour, G4 bilevel):
// at 100 % the first and last strips are the page as written, pixel for
// pixel as tifftopnm reads the undamaged file, the rows of the middle strip
// are as written or paper (its lost rows), and the page is named incomplete.
TEST_F(BridgeTest, OnlyTheRowsOfADamagedStripAreLost) {
  Pnm("colour.ppm", 64, 48, true, [](int x, int y) {
    return std::vector<uint8_t>{uint8_t(x * 4), uint8_t(y * 5), uint8_t((x / 8 + y / 8) % 2 ? 200 : 30)};
  });
  Pbm("bilevel.pbm", 64, 48, [](int x, int y) { return (x / 4 + y / 3) % 3 == 0; });
  struct Case {
    const char* name;
    const char* make;
    uint8_t fill;   // what the middle strip's code is overwritten with
    uint32_t keep;  // its first bytes left as written
  } cases[] = {
      {"lzw", "pnmtotiff -lzw -rowsperstrip 16 colour.ppm > lzw.tif", 0xFF, 40},
      {"g4", "pnmtotiff -g4 -rowsperstrip 16 bilevel.pbm > g4.tif", 0x55, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string good = Path(std::string(c.name) + ".tif"), bad = Path(std::string(c.name) + "-bad.tif");
    ASSERT_TRUE(Sh(c.make));
    ASSERT_TRUE(Sh("tifftopnm " + good + " > good.pnm"));
    PnmImage written;
    ASSERT_TRUE(read_pnm(Path("good.pnm"), written));
    const RgbImage expected = PnmAsRgb(written);
    // The middle strip's code, as libtiff places it, damaged.
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    TIFF* t = TIFFOpen(good.c_str(), "r");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(TIFFNumberOfStrips(t), 3u);
    ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets) && TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts));
    const uint64_t from = offsets[1] + c.keep, to = offsets[1] + counts[1];
    TIFFClose(t);
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (uint64_t i = from; i < to; ++i) bytes[i] = char(c.fill);
    std::ofstream(bad, std::ios::binary) << bytes;

    CRstInterface bridge;
    ASSERT_TRUE(Render(bridge, std::string(c.name) + "-bad.tif", 100, 0));
    EXPECT_TRUE(bridge.IsIncomplete());
    const RgbImage v = BitmapImage(bridge);
    ASSERT_EQ(v.width, 64);
    ASSERT_EQ(v.height, 48);
    int paper = 0, other = 0;
    for (int y = 0; y < 48; ++y) {
      const std::vector<uint8_t> row(v.at(0, y), v.at(0, y) + 64 * 3),
          want(expected.at(0, y), expected.at(0, y) + 64 * 3);
      if (y < 16 || y >= 32) {
        EXPECT_EQ(row, want) << "row " << y;
      } else if (row == std::vector<uint8_t>(64 * 3, 255)) {
        ++paper;
      } else if (row != want) {
        ++other;
      }
    }
    EXPECT_GT(paper, 8);
    // The G4 decoder finds a bad code one row after the row it spoils.
    EXPECT_LE(other, 1);
  }
}

// A photograph's fit view at 20 % is the picture vipsthumbnail makes of it:
// an average of each block, so soft gradients, edges and grain all reduce as
// the eye sees them.
TEST_F(BridgeTest, PhotoFitViewsMatchVipsthumbnail) {
  // Plasma, a dark disc and noise, 1200 x 1600 at 300 dpi.
  Made("photo.tif");
  RgbImage ours, peer;
  ASSERT_NO_FATAL_FAILURE(FitViewAndPeer("photo.tif", ours, peer));
  double squares = 0;
  for (size_t i = 0; i < ours.rgb.size(); ++i) {
    const double d = double(ours.rgb[i]) - double(peer.rgb[i]);
    squares += d * d;
  }
  const double mse = squares / double(ours.rgb.size());
  const double psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
  EXPECT_GE(psnr, 35.0);
  std::printf("photo fit view at 20 %%: %.2f dB against vipsthumbnail\n", psnr);
}

TEST_F(BridgeTest, SizesNeverWrapAndStayAtLeastOne) {
  // 10000 x 1 at 600 x 1200 dpi, fit mode at 400 %: 80000 wide (8417 when
  // the product wraps in 32 bits).
  ASSERT_TRUE(Sh("pbmmake -white 10000 1 | pnmtotiff -g4 -xresolution 600 -yresolution 1200 > wide.tif"));
  CRstInterface wide;
  ASSERT_TRUE(Render(wide, "wide.tif", 400, 2));
  EXPECT_EQ(wide.GetDisplayWidth(), 80000);
  EXPECT_EQ(wide.GetDisplayHeight(), 4);

  // 40000 x 40000 x 3 bytes is refused before anything is built.
  Made("huge.tif");
  CRstInterface huge;
  ASSERT_TRUE(huge.OpenPage(Path("huge.tif").c_str(), 1));
  RstAllocFault::clear();
  EXPECT_FALSE(huge.RenderPage(Path("huge.tif").c_str(), 400, 0, 0, 1));
  EXPECT_EQ(RstAllocFault::calls(), 0);
  EXPECT_EQ(huge.GetBits(), nullptr);

  // A half of 1 is 1 and a target never 0.
  Pbm("thin.pbm", 1, 1000, [](int, int y) { return y % 2 == 0; });
  ASSERT_TRUE(Sh("pnmtotiff thin.pbm > thin.tif"));
  CRstInterface thin;
  ASSERT_TRUE(Render(thin, "thin.tif", 10, 0));
  EXPECT_EQ(thin.GetDisplayWidth(), 1);
  EXPECT_EQ(thin.GetDisplayHeight(), 100);
  EXPECT_EQ(thin.GetRowStride(), 4);
}

TEST_F(BridgeTest, FourBitLevelsSpreadOverTheByte) {
  { std::ofstream(Path("levels.pgm")) << "P2\n4 1\n15\n0 5 10 15\n"; }
  ASSERT_TRUE(Sh("pnmtotiff levels.pgm > levels.tif && tiffinfo levels.tif | grep -q 'Bits/Sample: 4'"));
  CRstInterface bridge;
  ASSERT_TRUE(Render(bridge, "levels.tif", 100, 0));
  const uint8_t* row = bridge.GetBits();
  for (int x = 0; x < 4; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(row[x * 3 + c], x * 85) << x;
}

TEST_F(BridgeTest, EachOpenSetsOrientationAndSoftwareAfresh) {
  Picture("pic.ppm", 6, 4);
  ASSERT_TRUE(Sh("pnmtotiff pic.ppm > six.tif && tiffset -s 274 6 six.tif && tiffset -s 305 'Maker 1.0' six.tif"));
  ASSERT_TRUE(Sh("/usr/bin/convert pic.ppm -quality 100 pic.jpg"));
  CRstInterface bridge;
  ASSERT_TRUE(Render(bridge, "six.tif", 100, 0));
  EXPECT_EQ(bridge.GetSoftwareText(), "Maker 1.0");
  EXPECT_EQ(bridge.GetDisplayWidth(), 4);
  ASSERT_TRUE(Render(bridge, "pic.jpg", 100, 0));
  EXPECT_EQ(bridge.GetSoftwareText(), "");
  EXPECT_EQ(bridge.GetOrientation(), 1);
  EXPECT_EQ(bridge.GetDisplayWidth(), 6);
  EXPECT_EQ(bridge.GetDisplayHeight(), 4);
}

TEST_F(BridgeTest, FailuresAnswerFalseAndKeepWhatWasThere) {
  Picture("pic.ppm", 6, 4);
  ASSERT_TRUE(Sh("pnmtotiff pic.ppm > pic.tif"));
  // An 8 x 8 1-bit page with a two-entry colormap.
  Made("pal.tif");
  ASSERT_TRUE(Sh("tiffinfo pal.tif | grep -q 'Bits/Sample: 1'"));
  ASSERT_TRUE(Sh("/usr/bin/convert -size 6x4 xc:red -colorspace Lab -depth 16 lab.tif"));
  CRstInterface bridge;
  ASSERT_TRUE(Render(bridge, "pic.tif", 100, 0));
  const RgbImage before = BitmapImage(bridge);

  // A 1-bit page with a colormap: refused by the bit expansion.
  CRstInterface fresh;
  EXPECT_FALSE(Render(fresh, "pal.tif", 100, 0));
  EXPECT_EQ(fresh.GetBits(), nullptr);
  EXPECT_TRUE(fresh.GetLastFailure().reported);
  EXPECT_EQ(fresh.GetLastFailure().code, -2);
  EXPECT_EQ(fresh.GetLastFailure().where,
            "RstConvertBits1To8::create() - colormap indices are widened only to 0 and 1");

  // 16-bit Lab stays refused; the bitmap shown before stays.
  ASSERT_TRUE(bridge.OpenPage(Path("lab.tif").c_str(), 1));
  EXPECT_FALSE(bridge.RenderPage(Path("lab.tif").c_str(), 100, 0, 0, 1));
  EXPECT_EQ(bridge.GetLastFailure().code, -50);
  EXPECT_EQ(bridge.GetLastFailure().where, "RstReadTIFF::create() - CIE L*a*b* samples of 16 bits are not read");
  EXPECT_EQ(BitmapImage(bridge), before);

  // Depths the bit expansion does not take are named.
  ASSERT_TRUE(
      Sh("/usr/bin/convert pic.ppm -colorspace Gray -depth 16 -compress None g16.tif && "
         "/usr/bin/convert pic.ppm -colorspace Gray -depth 2 -compress None g2.tif"));
  // At 100 % the bit expansion refuses them, enlarged and reduced the scaling.
  const struct {
    const char* file;
    int zoom;
    const char* where;
  } depths[] = {
      {"g16.tif", 100, "RstConvertBits1To8::create() - 16 bits per sample are not widened"},
      {"g2.tif", 100, "RstConvertBits1To8::create() - 2 bits per sample are not widened"},
      {"g16.tif", 200, "RstScaleWidthNN::create() - 16-bit samples, 1 a pixel, are not scaled"},
      {"g2.tif", 20, "RstScaleLightness::create() - 2-bit samples, 1 a pixel, are not scaled"},
  };
  for (const auto& d : depths) {
    SCOPED_TRACE(std::string(d.file) + " at " + std::to_string(d.zoom));
    CRstInterface deep;
    EXPECT_FALSE(Render(deep, d.file, d.zoom, 0));
    EXPECT_EQ(deep.GetLastFailure().code, -3);
    EXPECT_EQ(deep.GetLastFailure().where, d.where);
  }

  // A missing file: the description of the last open stays.
  EXPECT_FALSE(bridge.OpenPage(Path("none.tif").c_str(), 1));
  EXPECT_EQ(bridge.GetWidth(), 6u);
  EXPECT_FALSE(bridge.RenderPage(Path("none.tif").c_str(), 100, 0, 0, 1));
  EXPECT_EQ(BitmapImage(bridge), before);

  // A page of width 0 cannot be described.
  ASSERT_TRUE(Sh("cp pic.tif zero.tif && tiffset -s 256 0 zero.tif"));
  EXPECT_FALSE(bridge.OpenPage(Path("zero.tif").c_str(), 1));
  EXPECT_EQ(bridge.GetWidth(), 6u);
}

// A bridge reads under its own context, taken from the program's when it is
// made, on whatever thread it is called: a context the caller has in force
// changes nothing, and a limit of its own refuses the page, naming the limit.
TEST_F(BridgeTest, EachBridgeReadsUnderItsOwnContext) {
  Picture("pic.ppm", 6, 4);
  ASSERT_TRUE(Sh("pnmtotiff pic.ppm > pic.tif"));
  RstContext tight;
  tight.max_width = 5;
  {
    RstUseContext use(tight);
    CRstInterface bridge;
    EXPECT_TRUE(Render(bridge, "pic.tif", 100, 0));
  }
  CRstInterface own;
  own.SetReadingContext(tight);
  bool shown = true;
  std::thread([&] { shown = Render(own, "pic.tif", 100, 0); }).join();
  EXPECT_FALSE(shown);
  EXPECT_TRUE(own.GetLastFailure().reported);
  EXPECT_NE(own.GetLastFailure().where.find("width 6 is past the limit width=5"), std::string::npos)
      << own.GetLastFailure().where;

  // The program's limits reach the bridges made after they are set.
  CRstInterface before;
  const RstContext program = CRstInterface::ProgramContext();
  ASSERT_TRUE(CRstInterface::ProgramContext().set("width=5"));
  CRstInterface after;
  CRstInterface::ProgramContext() = program;
  EXPECT_TRUE(Render(before, "pic.tif", 100, 0));
  EXPECT_FALSE(Render(after, "pic.tif", 100, 0));
  EXPECT_EQ(after.ReadingContext().max_width, 5);
}

// A CMYK page with an alpha channel shows as the same page without it.
TEST_F(BridgeTest, CmykWithAlphaShowsAsCmyk) {
  Picture("pic.ppm", 6, 4);
  ASSERT_TRUE(
      Sh("/usr/bin/convert pic.ppm -colorspace CMYK -alpha set -compress None cmyka.tif && "
         "/usr/bin/convert pic.ppm -colorspace CMYK -compress None cmyk.tif"));
  CRstInterface with_alpha, without;
  ASSERT_TRUE(Render(with_alpha, "cmyka.tif", 100, 0));
  ASSERT_TRUE(Render(without, "cmyk.tif", 100, 0));
  EXPECT_EQ(BitmapImage(with_alpha), BitmapImage(without));
}

TEST_F(BridgeTest, AllocationFailuresEndCleanly) {
  Picture("pic.ppm", 40, 30);
  ASSERT_TRUE(Sh("pnmtotiff -lzw pic.ppm > pic.tif"));
  CRstInterface reference;
  ASSERT_TRUE(Render(reference, "pic.tif", 30, 0, 90));
  const RgbImage expected = BitmapImage(reference);
  int failures = 0;
  for (int64_t n = 1; n < 400; ++n) {
    CRstInterface bridge;
    ASSERT_TRUE(bridge.OpenPage(Path("pic.tif").c_str(), 1));
    bool ok = false;
    bool reached = pk::test::fail_allocation(n, [&] { ok = bridge.RenderPage(Path("pic.tif").c_str(), 30, 0, 90, 1); });
    if (!reached) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(BitmapImage(bridge), expected);
      break;
    }
    if (!ok) {
      ++failures;
      EXPECT_EQ(bridge.GetBits(), nullptr);
    } else {
      EXPECT_EQ(BitmapImage(bridge), expected) << "allocation " << n;
    }
  }
  EXPECT_GT(failures, 5);
}

}  // namespace
