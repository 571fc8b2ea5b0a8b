// Rotations and mirrors on real data, byte for byte against netpbm's pamflip
// (90 = -cw, 270 = -ccw, 180 = -r180, mirrors -lr and -tb) and, for the ITU
// charts, Leptonica's pixRotateOrth: random PBM, PGM, PPM and 4-channel PAM
// through the plain, band and run-line routes, and the identities of four
// quarter turns and of two mirrors.
#include <string>

#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/turn/rst_mirror_x.h"
#include "raster/geometry/turn/rst_mirror_y.h"
#include "raster/geometry/turn/rst_rotate90.h"
#include "raster/geometry/turn/rst_rotate90_block.h"
#include "raster/geometry/turn/rst_rotate90_rle.h"
#include "../turn_support.h"
#include "tests/support/simple_command.h"

#ifdef PK_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif

namespace {

// Turns and mirrors packed images with the library's nodes and compares the outcome with pamflip's
// output, Leptonica's, or the input itself after turns that cancel out. An Image becomes a source,
// turn() builds a node over it by the chosen route and pulls the node's lines back into an Image;
// equality then covers size, format and bytes. The run-line route is used with 1-bit images alone.
// The pamflip tests also require an empty error record at the end, so right pixels with a reported
// error still fail.
enum class Route { plain, band, runs };

const char* route_name(Route r) { return r == Route::plain ? "plain" : r == Route::band ? "band" : "runs"; }

// The image turned through one route; 180 degrees and sources the band
// rotation does not take go plain through the front.
Image turn(const Image& im, int angle, Route route) {
  if (route == Route::runs) {
    RstRead* node = RstRotate90::create(rle_source_of(im), angle, false);
    EXPECT_NE(node, nullptr);
    // The cast proves that the front chose the run-line node; without it another node with the
    // right pixels would pass unnoticed.
    EXPECT_NE(dynamic_cast<RstRotate90RLE*>(node), nullptr);
    return node ? image_of_runs(node) : Image{};
  }
  Held<> node(RstRotate90::create(source_of(im), angle, route == Route::band));
  EXPECT_NE(node, nullptr);
  return node ? image_of(node.get()) : Image{};
}

class TurnPeer : public RstStatusTest {};

TEST_F(TurnPeer, RandomImagesMatchPamflip) {
  struct Kind {
    int32_t bits, samples;
  } kinds[] = {{1, 1}, {8, 1}, {8, 3}, {8, 4}};
  std::mt19937 rng(41);
  int n = 0;
  for (const Kind& k : kinds)
    for (int i = 0; i < 3; ++i) {
      int32_t w = 1 + int32_t(rng() % 70), h = 1 + int32_t(rng() % 70);
      // A width of 8 becomes 9 and leaves 7 spare bits in the second byte; an odd width is never a
      // multiple of 8.
      if (k.bits == 1) w |= 1;  // odd widths leave spare bits
      Image im = random_image(w, h, k.bits, k.samples, rng(), k.bits == 1);
      // The tag names pamflip's temporary files, which are removed before it returns, so the five
      // calls for one image can share it.
      std::string tag = std::to_string(n++);
      for (int angle : {90, 180, 270}) {
        Image peer = pamflip(im, pamflip_option(angle), tag);
        // A failed pamflip gives an image of width 0, while w and h are at least 1, so this stops
        // the test before an empty peer is compared.
        ASSERT_EQ(peer.width, angle == 180 ? w : h) << "pamflip failed";
        for (Route route : {Route::plain, Route::band, Route::runs}) {
          if (route == Route::runs && k.bits != 1) continue;
          SCOPED_TRACE(testing::Message() << k.bits << "x" << k.samples << " " << w << " x " << h << " by " << angle
                                          << ", " << route_name(route));
          EXPECT_EQ(turn(im, angle, route), peer);
        }
      }
      Image lr = pamflip(im, "-lr", tag), tb = pamflip(im, "-tb", tag);
      // Of the 1-bit images the first goes through RstMirrorX and the second through RstMirrorY as
      // run lines; the rest go in raw, so both mirrors meet both kinds of source.
      Held<> x(RstMirrorX::create(k.bits == 1 && i == 0 ? rle_source_of(im) : source_of(im)));
      ASSERT_NE(x, nullptr);
      EXPECT_EQ(k.bits == 1 && i == 0 ? image_of_runs(x.release()) : image_of(x.get()), lr);
      Held<> y(RstMirrorY::create(k.bits == 1 && i == 1 ? rle_source_of(im) : source_of(im)));
      ASSERT_NE(y, nullptr);
      EXPECT_EQ(k.bits == 1 && i == 1 ? image_of_runs(y.release()) : image_of(y.get()), tb);
    }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(TurnPeer, QuarterTurnsAndMirrorsGiveTheInputBack) {
  std::mt19937 rng(43);
  for (int32_t samples : {1, 3}) {
    for (int32_t bits : {1, 8}) {
      if (bits == 1 && samples != 1) continue;
      // The input itself is the expected result and equality is by whole bytes, so its spare bits
      // must be 0 from the start.
      Image im = random_image(1 + int32_t(rng() % 60), 1 + int32_t(rng() % 60), bits, samples, rng(), true);
      for (Route route : {Route::plain, Route::band, Route::runs}) {
        if (route == Route::runs && bits != 1) continue;
        SCOPED_TRACE(testing::Message() << bits << "x" << samples << ", " << route_name(route));
        Image t = im;
        for (int i = 0; i < 4; ++i) t = turn(t, 90, route);
        EXPECT_EQ(t, im);
        EXPECT_EQ(turn(turn(im, 270, route), 90, route), im);
        EXPECT_EQ(turn(turn(im, 180, route), 180, route), im);
      }
      // Here the outer mirror reads the inner node directly, with no Image between the two as in
      // the turns above.
      Held<> xx(RstMirrorX::create(RstMirrorX::create(source_of(im))));
      Held<> yy(RstMirrorY::create(RstMirrorY::create(source_of(im))));
      ASSERT_NE(xx, nullptr);
      ASSERT_NE(yy, nullptr);
      EXPECT_EQ(image_of(xx.get()), im);
      EXPECT_EQ(image_of(yy.get()), im);
    }
  }
}

#ifdef PK_HAVE_LEPTONICA
// Leptonica's quarter turns (clockwise) of a 1-bit image, its words filled
// and read back byte by byte.
Image leptonica_turn(const Image& im, int angle) {
  PIX* pix = pixCreate(im.width, im.height, 1);
  if (!pix) return {};
  l_int32 wpl = pixGetWpl(pix);
  for (int32_t y = 0; y < im.height; ++y) {
    l_uint32* line = pixGetData(pix) + size_t(y) * size_t(wpl);
    // The macro counts bytes from the most significant end of each 32-bit word on any host; a
    // plain copy would swap them on little-endian machines.
    for (size_t i = 0; i < im.line_bytes(); ++i) SET_DATA_BYTE(line, i, im.lines[size_t(y)][i]);
  }
  PIX* turned = pixRotateOrth(pix, angle / 90);
  pixDestroy(&pix);
  if (!turned) return {};
  Image out = blank_image(pixGetWidth(turned), pixGetHeight(turned), 1, 1);
  // The turned image has its own row length: 40 x 100 takes 2 words a line, 100 x 40 takes 4.
  wpl = pixGetWpl(turned);
  for (int32_t y = 0; y < out.height; ++y) {
    l_uint32* line = pixGetData(turned) + size_t(y) * size_t(wpl);
    for (size_t i = 0; i < out.line_bytes(); ++i) out.lines[size_t(y)][i] = uint8_t(GET_DATA_BYTE(line, i));
  }
  pixDestroy(&turned);
  return clean_pad(out);
}
#endif

class ChartTurn : public ::testing::TestWithParam<int> {};

TEST_P(ChartTurn, MatchesPamflipAndLeptonica) {
  RstStatusRecorder status;
  std::string n = std::to_string(GetParam());
  std::string pbm = ::testing::TempDir() + "turn_ccitt" + n + ".pbm";
  ASSERT_EQ(pk::test::System(("jbgtopbm /usr/share/jbigkit-testdata/ccitt" + n + ".jbg " + pbm).c_str()), 0);
  Image chart = read_netpbm(pbm);
  std::remove(pbm.c_str());
  // An unreadable file yields a default Image, whose 8 bits fail here.
  ASSERT_EQ(chart.bits, 1);
  ASSERT_GT(chart.height, 0);
  for (int angle : {90, 180, 270}) {
    SCOPED_TRACE(angle);
    Image peer = pamflip(chart, pamflip_option(angle), "ccitt" + n);
    ASSERT_GT(peer.height, 0);
#ifdef PK_HAVE_LEPTONICA
    EXPECT_TRUE(leptonica_turn(chart, angle) == peer) << "Leptonica and pamflip differ";
#endif
    for (Route route : {Route::plain, Route::band, Route::runs}) {
      SCOPED_TRACE(route_name(route));
      EXPECT_TRUE(turn(chart, angle, route) == peer);
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

// Range leaves out its end, so the charts are 1 to 8.
INSTANTIATE_TEST_SUITE_P(Charts, ChartTurn, ::testing::Range(1, 9));

}  // namespace
