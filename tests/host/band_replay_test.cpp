// Replay of journaled drawing into two bands of the fake driver (surface
// 800 x 500, page 800 x 1000, bands at (0, 0) and (0, 500)): target
// rectangles, clips per band, path points in 28.4, brush realisation, hooks.
#include <algorithm>

#include "host_fixture.h"

namespace hosttest {
namespace {

using BandReplayTest = HostTest;

// The fill crosses the band edge at 500. Each band gets the whole rectangle as its target, moved
// by the band's origin, so 450 to 550 becomes -50 to 50 in the second band. Only the clip is cut
// to the band: rows 450 to 500 in the first and 0 to 50 in the second, which join without a gap or
// an overlap.
TEST_F(BandReplayTest, FillIsSplitByTheBandsAndItsClipsJoinToTheFill) {
  RunResult r = Run("unit dot\nrect 100 450 300 550\n");
  ASSERT_EQ(r.result, pkhost::PlayResult::Printed);
  EXPECT_EQ(
      Matching(r.driver, "DrvBitBlt"),
      (std::vector<std::string>{"DrvBitBlt rop=F0F0 trg=(100,450,300,550) clip=DC_RECT (100,450,300,500) brush=000000",
                                "DrvBitBlt rop=F0F0 trg=(100,-50,300,50) clip=DC_RECT (100,0,300,50) brush=000000"}));
  EXPECT_TRUE(r.failures.empty());
  EXPECT_TRUE(r.warnings.empty());
}

// With 628 rows the first band holds the fill down to 550, so nothing needs clipping there. The
// second band still starts at page row 500, as its target of -50 shows, and so draws rows 500 to
// 550 once more.
TEST_F(BandReplayTest, FillWhollyInsideATallerBandIsTrivial) {
  Configure("surface 800 628\n");
  RunResult r = Run("unit dot\nrect 100 450 300 550\n");
  auto blts = Matching(r.driver, "DrvBitBlt");
  ASSERT_EQ(blts.size(), 2u);
  EXPECT_EQ(blts[0], "DrvBitBlt rop=F0F0 trg=(100,450,300,550) clip=DC_TRIVIAL brush=000000");
  EXPECT_EQ(blts[1], "DrvBitBlt rop=F0F0 trg=(100,-50,300,50) clip=DC_RECT (100,0,300,50) brush=000000");
}

// Row 520 is row 20 of the second band, and in 28.4 each dot counts 16: 20 gives 320, 100 gives
// 1600 and 300 gives 4800. The first band gets no call at all for the line.
TEST_F(BandReplayTest, OneDotLineGoesOnlyToTheBandItCrosses) {
  RunResult r = Run("unit dot\nline 100 520 300 520\n");
  EXPECT_EQ(Matching(r.driver, "DrvStrokePath"),
            (std::vector<std::string>{"DrvStrokePath pts=(1600,320)(4800,320) bounds=(1600,320,4800,320) "
                                      "clip=DC_TRIVIAL brush=000000 mix=0D0D style=0"}));
  // Between the first DrvNextBand and the second sits the stroke.
  std::vector<std::string> names;
  for (const auto& l : r.driver) names.push_back(FirstWord(l));
  auto first = std::find(names.begin(), names.end(), "DrvNextBand");
  ASSERT_NE(first, names.end());
  EXPECT_EQ(*(first + 1), "DrvStrokePath");
}

// The shape is an L: 40 dots wide down to row 510, then 20 dots wide down to 520. The first band
// sees only rows 490 to 500, a plain rectangle. The second sees both widths, so its clip is
// complex with two rectangles, while the target stays the bounding box of the whole shape.
TEST_F(BandReplayTest, PolygonFillIsOneBlitClippedToItsShapePerBand) {
  RunResult r =
      Run("unit dot\npen null\n"
          "polygon 100 490 140 490 140 510 120 510 120 520 100 520\n");
  EXPECT_EQ(
      Matching(r.driver, "DrvBitBlt"),
      (std::vector<std::string>{
          "DrvBitBlt rop=F0F0 trg=(100,490,140,520) clip=DC_RECT (100,490,140,500) brush=000000",
          "DrvBitBlt rop=F0F0 trg=(100,-10,140,20) clip=DC_COMPLEX (100,0,140,10) (100,10,120,20) brush=000000"}));
}

// All three shapes cross row 500, so each is drawn in both bands, which makes six blits. They must
// share one realised brush; a count above one would mean that it was made again for a shape or a
// band.
TEST_F(BandReplayTest, HatchBrushIsRealisedOnceOverShapesAndBands) {
  RunResult r =
      Run("unit dot\npen null\nbrush hatch cross #000000\n"
          "rect 10 10 200 900\nellipse 300 300 500 700\npolygon 600 100 700 900 550 900\n");
  EXPECT_EQ(Matching(r.driver, "DrvRealizeBrush").size(), 1u);
  EXPECT_EQ(Matching(r.driver, "DrvBitBlt").size(), 6u);
  for (const auto& l : Matching(r.driver, "DrvBitBlt")) EXPECT_NE(l.find("brush=realized"), std::string::npos) << l;
}

// The dashed one-dot pen stays a stroke and hands its dash pattern to the driver, while the wide
// pen arrives as a fill and adds no second stroke.
TEST_F(BandReplayTest, StyledAndWidePens) {
  RunResult r =
      Run("unit dot\npen 1 #000000 dash\nline 10 10 200 10\n"
          "pen 9 #FF0000\nline 10 100 200 100\n");
  auto strokes = Matching(r.driver, "DrvStrokePath");
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_NE(strokes[0].find("style=2"), std::string::npos);
  // The wide pen fills its outline in the pen's colour.
  auto blts = Matching(r.driver, "DrvBitBlt");
  ASSERT_EQ(blts.size(), 1u);
  // The line runs from 10 to 200 at row 100. A pen of 9 makes the box 9 rows high, 95 to 104, and
  // carries it 4 dots past each end, to 6 and 204.
  EXPECT_NE(blts[0].find("trg=(6,95,204,104)"), std::string::npos) << blts[0];
  EXPECT_NE(blts[0].find("clip=DC_COMPLEX"), std::string::npos);
  EXPECT_NE(blts[0].find("brush=FF0000"), std::string::npos);
}

TEST_F(BandReplayTest, TextWithoutTextOutHookIsSkippedWithAWarning) {
  // In 0x423 the bit 0x8, HOOK_TEXTOUT, is clear, while 0x1, HOOK_BITBLT, is set, so the rectangle
  // after the text can still be drawn.
  Configure("hooks 0x423\n");
  RunResult r = Run("unit dot\nfont sans 40\ntext 10 10 \"Hello\"\nrect 0 0 10 10\n");
  EXPECT_EQ(r.result, pkhost::PlayResult::Printed);
  EXPECT_TRUE(Matching(r.driver, "DrvTextOut").empty());
  EXPECT_EQ(Matching(r.driver, "DrvBitBlt").size(), 1u);
  // The page still counts as printed, so this one warning is the only sign that the text was left
  // out.
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("DrvTextOut"), std::string::npos);
}

TEST_F(BandReplayTest, TextCarriesOpaqueBackgroundAndUnderline) {
  RunResult r =
      Run("unit dot\nfont serif 40 underline strikeout\nbackground #FFFF00\ntextcolor #0000FF\n"
          "text 100 100 \"Hi\"\n");
  auto texts = Matching(r.driver, "DrvTextOut");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("glyphs=2"), std::string::npos) << texts[0];
  // Underline and strikeout travel as two extra rectangles inside the text call, one for each bar.
  EXPECT_NE(texts[0].find("extra=2"), std::string::npos) << texts[0];
  // Only the presence of a background rectangle is checked, as its exact size depends on the font.
  EXPECT_EQ(texts[0].find("opaque=none"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("brush=0000FF"), std::string::npos) << texts[0];
}

// Turned text cannot take its background and bars as rectangles: the
// background is filled as the turned cell before the glyphs, and each bar
// as a turned strip after them, in the text's colour.
TEST_F(BandReplayTest, TurnedTextFillsItsBackgroundAndBarsAsShapes) {
  RunResult r =
      Run("unit dot\nfont serif 40 underline strikeout angle 90\nbackground #FFFF00\ntextcolor #0000FF\n"
          "text 100 300 \"Hello\"\n");
  std::vector<std::string> calls;
  // Both kinds of call go into one list in the order they were made, so that the indexes below
  // prove background, glyphs, then bars.
  for (const std::string& l : r.driver)
    if (l.rfind("DrvBitBlt", 0) == 0 || l.rfind("DrvTextOut", 0) == 0) calls.push_back(l);
  ASSERT_EQ(calls.size(), 4u);
  // Reads the target rectangle out of a logged call. The line must hold a "trg=(" field, so it is
  // used for the blits and not for the text call.
  const auto box = [](const std::string& line) {
    RECTL b{};
    EXPECT_EQ(std::sscanf(line.c_str() + line.find("trg=("), "trg=(%d,%d,%d,%d)", &b.left, &b.top, &b.right, &b.bottom),
              4)
        << line;
    return b;
  };
  // The cell: a line's height across, the text's length down.
  EXPECT_NE(calls[0].find("brush=FFFF00"), std::string::npos) << calls[0];
  const RECTL cell = box(calls[0]);
  // At 90 degrees the width of the box is the line height of the 40-dot font. The limits are loose
  // to allow for the font's own metrics.
  EXPECT_GT(cell.right - cell.left, 35);
  EXPECT_LT(cell.right - cell.left, 60);
  EXPECT_GT(cell.bottom - cell.top, 80);
  EXPECT_EQ(calls[1].rfind("DrvTextOut", 0), 0u);
  EXPECT_NE(calls[1].find("opaque=none"), std::string::npos) << calls[1];
  // The text call must carry neither background nor bars here, or they would be drawn a second
  // time, unturned.
  EXPECT_NE(calls[1].find("extra=0"), std::string::npos) << calls[1];
  // The bars: a few dots across, the text's length down, inside the cell.
  for (int i : {2, 3}) {
    EXPECT_NE(calls[i].find("brush=0000FF"), std::string::npos) << calls[i];
    const RECTL bar = box(calls[i]);
    EXPECT_LE(bar.right - bar.left, 6) << calls[i];
    EXPECT_EQ(bar.bottom - bar.top, cell.bottom - cell.top) << calls[i];
    EXPECT_GE(bar.left, cell.left);
    EXPECT_LE(bar.right, cell.right);
  }
}

// Each rop stays in force for the items after it until the next one replaces it, and a blit must
// show the value that stood when its rectangle was drawn.
TEST_F(BandReplayTest, RasterOperationsOfTheDocumentReachTheBlit) {
  RunResult r = Run("unit dot\nrop 0x0000\nrect 0 0 10 10\nrop 0xFFFF\nrect 0 0 10 10\nrop 0x5A5A\nrect 0 0 10 10\n");
  auto blts = Matching(r.driver, "DrvBitBlt");
  ASSERT_EQ(blts.size(), 3u);
  EXPECT_EQ(blts[0].rfind("DrvBitBlt rop=0000", 0), 0u);
  EXPECT_EQ(blts[1].rfind("DrvBitBlt rop=FFFF", 0), 0u);
  EXPECT_EQ(blts[2].rfind("DrvBitBlt rop=5A5A", 0), 0u);
}

// The clip cuts the fill's 100 to 300 down to 150 to 250 and leaves the target whole. After "clip
// none" the same rectangle is trivial again, so no clip may linger from the item before.
TEST_F(BandReplayTest, ClipLimitsWhereItemsDraw) {
  RunResult r = Run("unit dot\nclip 150 0 250 1000\nrect 100 100 300 200\nclip none\nrect 100 100 300 200\n");
  EXPECT_EQ(
      Matching(r.driver, "DrvBitBlt"),
      (std::vector<std::string>{"DrvBitBlt rop=F0F0 trg=(100,100,300,200) clip=DC_RECT (150,100,250,200) brush=000000",
                                "DrvBitBlt rop=F0F0 trg=(100,100,300,200) clip=DC_TRIVIAL brush=000000"}));
}

TEST_F(BandReplayTest, PathsFillTheirShapeAndStrokeTheirFlattenedOutline) {
  RunResult r =
      Run("unit dot\nbrush solid #00FF00\n"
          "path winding move 100 100 line 200 100 bezier 250 150 250 250 200 300 line 100 300 close strokefill\n");
  auto blts = Matching(r.driver, "DrvBitBlt");
  ASSERT_EQ(blts.size(), 1u);
  // The right edge comes from the curve, not from its control points at 250: halfway along, x is
  // (200 + 3*250 + 3*250 + 200) / 8 = 237.5, which gives 237.
  EXPECT_EQ(blts[0].rfind("DrvBitBlt rop=F0F0 trg=(100,100,237,300) clip=DC_COMPLEX", 0), 0u) << blts[0];
  auto strokes = Matching(r.driver, "DrvStrokePath");
  ASSERT_EQ(strokes.size(), 1u);
  // Starts at (100, 100) and ends closed back at the start; the curve is lines.
  EXPECT_EQ(strokes[0].rfind("DrvStrokePath pts=(1600,1600)(3200,1600)", 0), 0u) << strokes[0];
  // Each point and the bounds open one bracket. A curve passed on as its three points would give
  // eight at most, so more than ten shows that it was broken into lines.
  EXPECT_GT(std::count(strokes[0].begin(), strokes[0].end(), '('), 10);
}

TEST_F(BandReplayTest, HugeShapesAreBuiltWithinThePage) {
  // Kilometres of polygon and pen: the region covers the page and no more.
  RunResult r =
      Run("unit mm\npen null\npolygon -99999 -99999 99999 -99999 0 99999\n"
          "pen 99999 #000000\nline 0 0 10 10\n");
  auto blts = Matching(r.driver, "DrvBitBlt");
  // Two items in two bands. The polygon has no outline because of the null pen, and the wide line
  // is a fill like it.
  ASSERT_EQ(blts.size(), 4u);
  // The first two blits both belong to the first band, so all items are played for one band before
  // the next begins. The region reaches one dot beyond the 800 x 1000 page on every side.
  for (size_t i : {0u, 1u})
    EXPECT_EQ(blts[i], "DrvBitBlt rop=F0F0 trg=(-1,-1,801,1001) clip=DC_RECT (0,0,800,500) brush=000000");
  // This is the same region seen from the second band: 500 is taken off both rows, so -1 becomes
  // -501 and 1001 becomes 501.
  EXPECT_EQ(blts[3], "DrvBitBlt rop=F0F0 trg=(-1,-501,801,501) clip=DC_RECT (0,0,800,500) brush=000000");
}

TEST_F(BandReplayTest, EngineObjectsAreFreedWithTheDc) {
  WriteFile("g.pgm", "P2 2 1 255\n0 255\n");
  // Comparing with the count before the run leaves out objects that were already alive for other
  // reasons.
  size_t before = pkgdi::LiveEngineObjects();
  RunResult r =
      Run("unit dot\nbrush hatch cross #000000\nrect 0 0 50 900\nbrush pattern 8142241818244281 #FF0000\n"
          "ellipse 100 100 300 700\nfont serif 30 italic\ntext 10 480 \"Across the bands\"\n"
          "image 0 0 20 10 \"g.pgm\"\nline 0 0 700 900\n");
  EXPECT_EQ(r.result, pkhost::PlayResult::Printed);
  // The text starts at row 480 with a height of 30, so it crosses the band edge and is sent once
  // to each band.
  EXPECT_EQ(Matching(r.driver, "DrvTextOut").size(), 2u);
  EXPECT_EQ(pkgdi::LiveEngineObjects(), before);
}

}  // namespace
}  // namespace hosttest
