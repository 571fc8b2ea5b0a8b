// Transforms, DejaVu font realisations (metrics, transform, glyph bitmaps),
// fallback faces for the characters DejaVu lacks, and strings of glyphs in
// runs.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <cstring>

#include "platform/gdi/engine_host.h"

using namespace pkgdi;

namespace {

// Realises TrueType fonts and checks them through the calls a driver makes: the transform, the
// metrics, glyph data and enumerated strings. Sans creates the font, Glyph turns a character into
// a handle and then into its bitmap, and Apply runs one point through a transform. Glyph bitmaps
// belong to the font, so a test finishes with them before DeleteFont. Expected sizes follow from
// the em in dots, and fixed-point values are in 28.4, sixteen units to a dot. The font folder is
// shared state that one test changes and puts back.
FONTOBJ* Sans(LONG em = 100, double angle = 0, bool bold = false) {
  FontRequest r;
  r.family = FontFamily::Sans;
  r.emDots = em;
  r.angleDegrees = angle;
  r.bold = bold;
  return CreateTrueTypeFont(r);
}

// The odd start value of the output keeps a call that reports success without writing from looking
// like a plausible result.
POINTL Apply(XFORMOBJ* pxo, ULONG mode, POINTL in) {
  POINTL out{12345, 12345};
  EXPECT_TRUE(XFORMOBJ_bApplyXform(pxo, mode, 1, &in, &out));
  return out;
}

// Returns null when the font yields no glyph data for the handle. The result points at the font's
// own data, so callers can compare pointers to detect caching, but must not use it after the font
// is deleted.
GLYPHBITS* Glyph(FONTOBJ* pfo, char32_t ch) {
  HGLYPH hg = FontGlyphIndex(pfo, ch);
  void* pv = nullptr;
  if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &pv) != 1) return nullptr;
  return static_cast<GLYPHDATA*>(pv)->gdf.pgb;
}

}  // namespace

TEST(Xform, AppliesInAllFourModes) {
  XFORMOBJ* pxo = CreateXform(XFORML{2, 0, 0, 2, 0, 0});
  struct Case {
    ULONG mode;
    POINTL in, out;
  };
  // With a scale of 2, XF_LTOFX doubles 4096 to 8192 and multiplies by 16 for 28.4, giving 131072.
  // XF_INV_FXTOL goes back: 320 is 20 dots, and half of that is 10.
  for (Case c : {Case{XF_LTOFX, {4096, 0}, {131072, 0}}, Case{XF_LTOL, {3, -5}, {6, -10}},
                 Case{XF_INV_LTOL, {7, 8}, {4, 4}},  // 3.5 rounds to 4
                 Case{XF_INV_FXTOL, {320, -160}, {10, -5}}}) {
    POINTL got = Apply(pxo, c.mode, c.in);
    EXPECT_EQ(got.x, c.out.x) << c.mode;
    EXPECT_EQ(got.y, c.out.y) << c.mode;
  }
  POINTL p{1, 1};
  // 4 is not one of the four modes, so the call fails although the transform is valid.
  EXPECT_FALSE(XFORMOBJ_bApplyXform(pxo, 4, 1, &p, &p));
  DeleteXform(pxo);
  // A matrix of zeros has no inverse, so the inverse mode has to report failure instead of
  // dividing by a zero determinant.
  XFORMOBJ* singular = CreateXform(XFORML{0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(XFORMOBJ_bApplyXform(singular, XF_INV_LTOL, 1, &p, &p));
  DeleteXform(singular);
}

TEST(Font, TransformAndMetricsOfDejaVuSans) {
  // 12 pt at 600 dpi: an em of 100 dots.
  FONTOBJ* pfo = Sans(100);
  ASSERT_NE(pfo, nullptr) << "DejaVu fonts in " << FontFolder();
  EXPECT_EQ(pfo->flFontType & TRUETYPE_FONTTYPE, ULONG(TRUETYPE_FONTTYPE));
  EXPECT_EQ(pfo->iFace, 0u);
  EXPECT_GT(pfo->cxMax, 100u);
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  // 2048 font units are one em, here 100 dots or 1600 in 28.4. The sign is negative because font y
  // points up and device y points down.
  POINTL up = Apply(pxo, XF_LTOFX, {0, 2048});
  EXPECT_EQ(up.x, 0);
  EXPECT_EQ(up.y, -1600);
  POINTL along = Apply(pxo, XF_LTOL, {2048, 0});
  EXPECT_EQ(along.x, 100);
  EXPECT_EQ(along.y, 0);
  IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
  ASSERT_NE(ifi, nullptr);
  EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);
  EXPECT_EQ(ifi->usWinWeight, 400);
  EXPECT_GT(ifi->fwdWinAscender, 0);
  // dpwszFamilyName is a byte offset from the start of the structure, hence the cast to BYTE*
  // before adding it.
  const WCHAR* family = reinterpret_cast<const WCHAR*>(reinterpret_cast<BYTE*>(ifi) + ifi->dpwszFamilyName);
  EXPECT_EQ(std::u16string(family), u"DejaVu Sans");

  FONTOBJ* turned = Sans(100, 90);
  // A quarter turn sends the baseline straight up the page, so an advance of one em becomes y =
  // -100 with no x part.
  POINTL t = Apply(FONTOBJ_pxoGetXform(turned), XF_LTOL, {2048, 0});
  EXPECT_EQ(t.x, 0);
  EXPECT_EQ(t.y, -100);
  FONTOBJ* bold = Sans(100, 0, true);
  EXPECT_EQ(FONTOBJ_pifi(bold)->usWinWeight, 700);
  // Each realisation needs its own iUniq, since a driver may key its glyph cache on it.
  EXPECT_NE(bold->iUniq, pfo->iUniq);
  for (FONTOBJ* f : {pfo, turned, bold}) DeleteFont(f);
}

TEST(Font, GlyphBitmapsSitOnTheBaselineAndAreCached) {
  FONTOBJ* pfo = Sans(100);
  ASSERT_NE(pfo, nullptr);
  GLYPHBITS* h = Glyph(pfo, U'H');
  ASSERT_NE(h, nullptr);
  // ptlOrigin.y is the top row relative to the baseline and negative for H; adding the height
  // gives the bottom edge, which is 0 on the baseline.
  EXPECT_EQ(h->ptlOrigin.y + h->sizlBitmap.cy, 0);  // stands on the baseline
  EXPECT_GE(h->sizlBitmap.cy, 72);
  EXPECT_LE(h->sizlBitmap.cy, 74);
  // Ink in the rows: the crossbar row of H is mostly ink, rows are (cx + 7) / 8 bytes.
  LONG rowBytes = (h->sizlBitmap.cx + 7) / 8;
  const BYTE* mid = h->aj + rowBytes * (h->sizlBitmap.cy / 2);
  int ink = 0;
  // Pixels are packed with the leftmost in the high bit: x = 10 is read from byte 1, shifted down
  // by 5.
  for (LONG x = 0; x < h->sizlBitmap.cx; ++x) ink += (mid[x >> 3] >> (7 - (x & 7))) & 1;
  EXPECT_GT(ink, h->sizlBitmap.cx * 3 / 4);

  GLYPHBITS* g = Glyph(pfo, U'g');
  ASSERT_NE(g, nullptr);
  EXPECT_GT(g->ptlOrigin.y + g->sizlBitmap.cy, 10);  // descends below the baseline

  GLYPHBITS* space = Glyph(pfo, U' ');
  ASSERT_NE(space, nullptr);
  // A blank glyph still has a bitmap, one pixel without ink, so callers need no null case for a
  // space.
  EXPECT_EQ(space->sizlBitmap.cx, 1);
  EXPECT_EQ(space->sizlBitmap.cy, 1);
  EXPECT_EQ(space->aj[0], 0);

  EXPECT_EQ(Glyph(pfo, U'H'), h);  // cached for the font's life

  // The advance: along the baseline, in 28.4 and as the high part of ptqD.
  HGLYPH hH = FontGlyphIndex(pfo, U'H');
  void* data = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hH, &data), 1u);
  auto* gd = static_cast<GLYPHDATA*>(data);
  EXPECT_EQ(gd->hg, hH);
  EXPECT_EQ(gd->gdf.pgb, h);
  EXPECT_NEAR(gd->ptqD.x.HighPart, 73, 2);  // 1542 / 2048 of the em
  EXPECT_EQ(gd->ptqD.y.HighPart, 0);
  // fxD is in 28.4 while HighPart holds whole dots, so the latter is scaled by 16; the tolerance
  // of 16 allows for the fraction of a dot it drops.
  EXPECT_NEAR(gd->fxD, gd->ptqD.x.HighPart * 16, 16);

  // Bad handle, bad mode, device font: nothing.
  HGLYPH bad = 0x7FFFFFFF;
  void* pv = nullptr;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &bad, &pv), 0u);
  HGLYPH hg = FontGlyphIndex(pfo, U'H');
  // The handle is good here, so the refusal comes from the mode alone.
  EXPECT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_PATHOBJ, 1, &hg, &pv), 0u);
  IFIMETRICS dummy{};
  dummy.fwdUnitsPerEm = 1000;
  // The device font hands back the very IFIMETRICS pointer it was given, so dummy has to outlive
  // it. Its matrix scales by 0.1 and flips y, which takes 1000 units to -100.
  FONTOBJ* dev = CreateDeviceFont(3, XFORML{0.1f, 0, 0, -0.1f, 0, 0}, &dummy, 50);
  EXPECT_EQ(dev->iFace, 3u);
  EXPECT_EQ(dev->flFontType, ULONG(DEVICE_FONTTYPE));
  EXPECT_EQ(FONTOBJ_pifi(dev), &dummy);
  EXPECT_EQ(Apply(FONTOBJ_pxoGetXform(dev), XF_LTOL, {0, 1000}).y, -100);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(dev, FO_GLYPHBITS, 1, &hg, &pv), 0u);
  DeleteFont(dev);

  // A turned font's H lies on its side: wider than high.
  FONTOBJ* turned = Sans(100, 90);
  GLYPHBITS* th = Glyph(turned, U'H');
  ASSERT_NE(th, nullptr);
  EXPECT_GT(th->sizlBitmap.cx, th->sizlBitmap.cy);
  EXPECT_NEAR(th->sizlBitmap.cx, h->sizlBitmap.cy, 2);
  DeleteFont(turned);
  DeleteFont(pfo);
}

TEST(String, RunsOfAtMostTheBatchLimit) {
  FONTOBJ* pfo = Sans(50);
  ASSERT_NE(pfo, nullptr);
  std::vector<StringGlyph> glyphs;
  std::u16string text = u"HelloWorld";
  for (size_t i = 0; i < text.size(); ++i)
    glyphs.push_back(StringGlyph{FontGlyphIndex(pfo, text[i]), POINTL{LONG(30 * i), 100}});
  // Counted after the font exists, so that only the two strings can change the number.
  size_t before = LiveEngineObjects();

  // A limit of 0 means no batching: all ten glyphs are reachable directly through pgp, as well as
  // in one enumerated run.
  STROBJ* whole = CreateString(pfo, glyphs, text, SO_HORIZONTAL, 0, RECTL{0, 50, 300, 110}, 0);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->cGlyphs, 10u);
  ASSERT_NE(whole->pgp, nullptr);
  EXPECT_EQ(whole->pgp[9].ptl.x, 270);
  ASSERT_NE(whole->pgp[0].pgdf, nullptr);
  EXPECT_NE(whole->pgp[0].pgdf->pgb, nullptr);
  EXPECT_EQ(std::u16string(whole->pwszOrg, 10), text);
  ULONG c = 0;
  GLYPHPOS* gp = nullptr;
  STROBJ_vEnumStart(whole);
  // FALSE means that no run follows, not that this one is empty; c and gp still describe ten
  // glyphs.
  EXPECT_FALSE(STROBJ_bEnum(whole, &c, &gp));
  EXPECT_EQ(c, 10u);

  // With a limit of 4 there is no complete array, so pgp is null and the glyphs can be had only by
  // enumerating.
  STROBJ* batched = CreateString(pfo, glyphs, text, SO_HORIZONTAL, 0, RECTL{0, 50, 300, 110}, 4);
  EXPECT_EQ(batched->pgp, nullptr);
  // The second pass proves that STROBJ_vEnumStart rewinds to the first run.
  for (int pass = 0; pass < 2; ++pass) {
    STROBJ_vEnumStart(batched);
    std::vector<std::pair<ULONG, BOOL>> runs;
    BOOL more;
    do {
      more = STROBJ_bEnum(batched, &c, &gp);
      runs.emplace_back(c, more);
    } while (more);
    EXPECT_EQ(runs, (std::vector<std::pair<ULONG, BOOL>>{{4, TRUE}, {4, TRUE}, {2, FALSE}}));
    // gp is left on the last run, which holds glyphs 8 and 9; its second entry is glyph 9 at 30 *
    // 9 = 270.
    EXPECT_EQ(gp[1].ptl.x, 270);
  }
  // Without a restart, a call after the last run gives FALSE and a count of zero.
  EXPECT_FALSE(STROBJ_bEnum(batched, &c, &gp));
  EXPECT_EQ(c, 0u);
  DeleteString(whole);
  DeleteString(batched);
  EXPECT_EQ(LiveEngineObjects(), before);
  DeleteFont(pfo);
}

TEST(Font, FacesFolderAndSimulatedItalic) {
  struct Case {
    FontFamily family;
    bool bold;
    USHORT weight;
    bool fixed;
  };
  for (Case c : {Case{FontFamily::Sans, false, 400, false}, Case{FontFamily::Sans, true, 700, false},
                 Case{FontFamily::SansMono, false, 400, true}, Case{FontFamily::SansMono, true, 700, true},
                 Case{FontFamily::Serif, false, 400, false}, Case{FontFamily::Serif, true, 700, false}}) {
    FontRequest r;
    r.family = c.family;
    r.bold = c.bold;
    FONTOBJ* pfo = CreateTrueTypeFont(r);
    ASSERT_NE(pfo, nullptr);
    IFIMETRICS* ifi = FONTOBJ_pifi(pfo);
    EXPECT_EQ(ifi->usWinWeight, c.weight);
    EXPECT_EQ((ifi->flInfo & FM_INFO_CONSTANT_WIDTH) != 0, c.fixed);
    // The pitch sits in the low two bits of jWinPitchAndFamily and must agree with the
    // constant-width flag in flInfo.
    EXPECT_EQ((ifi->jWinPitchAndFamily & 3) == FIXED_PITCH, c.fixed);
    // A monospaced face's advance is every glyph's (1233 / 2048 of the em).
    EXPECT_EQ(FontFixedAdvance(pfo), c.fixed ? 60u : 0u);
    DeleteFont(pfo);
  }

  // Simulated italic slants the glyph: the same rows, wider.
  FontRequest upright;
  FontRequest italic;
  italic.simulatedItalic = true;
  FONTOBJ* a = CreateTrueTypeFont(upright);
  FONTOBJ* b = CreateTrueTypeFont(italic);
  EXPECT_EQ(b->flFontType & FO_SIM_ITALIC, ULONG(FO_SIM_ITALIC));
  GLYPHBITS* ga = Glyph(a, U'l');
  GLYPHBITS* gb = Glyph(b, U'l');
  ASSERT_TRUE(ga && gb);
  EXPECT_NEAR(gb->sizlBitmap.cy, ga->sizlBitmap.cy, 1);
  EXPECT_GT(gb->sizlBitmap.cx, ga->sizlBitmap.cx + 10);
  DeleteFont(a);
  DeleteFont(b);

  // The folder is configurable; a folder without the faces gives no font.
  std::string folder = FontFolder();
  SetFontFolder("/nonexistent");
  EXPECT_EQ(CreateTrueTypeFont(upright), nullptr);
  SetFontFolder(folder);
  FONTOBJ* again = CreateTrueTypeFont(upright);
  EXPECT_NE(again, nullptr);
  DeleteFont(again);
}

// Characters the DejaVu faces lack come, one by one, from an installed face
// that has them, at the same size: the kanji and kana of "日本語テスト" and
// "社外秘" are the IPA Gothic glyphs FreeType renders from its own file, bit
// for bit, with their own advances; the face's own characters keep their
// glyphs; a character no face has is glyph 0.
TEST(Font, MissingCharactersFallBackToAFaceThatHasThem) {
  const char* const kIpa = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  FT_Library lib = nullptr;
  FT_Face ipa = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  ASSERT_EQ(FT_New_Face(lib, kIpa, 0, &ipa), 0) << "fonts-ipafont-gothic (scripts/deps.sh)";
  // The size is in 26.6 points, and at 72 dpi a point is a pixel, so this is an em of 100 pixels,
  // matching the fonts under test.
  ASSERT_EQ(FT_Set_Char_Size(ipa, 0, 100 * 64, 72, 72), 0);
  FONTOBJ* sans = Sans(100);
  FONTOBJ* bold = Sans(100, 0, true);
  FontRequest monoRequest;
  monoRequest.family = FontFamily::SansMono;
  monoRequest.emDots = 100;
  FONTOBJ* mono = CreateTrueTypeFont(monoRequest);
  ASSERT_TRUE(sans && bold && mono);
  const struct {
    char32_t ch;
    bool fallback;
  } cases[] = {{U'A', false}, {U'é', false}, {U'Ж', false}, {U'日', true}, {U'本', true}, {U'語', true},
               {U'テ', true}, {U'ス', true}, {U'ト', true}, {U'社', true}, {U'外', true}, {U'秘', true}};
  for (FONTOBJ* pfo : {sans, mono}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(static_cast<unsigned>(c.ch));
      const HGLYPH hg = FontGlyphIndex(pfo, c.ch);
      // Glyph 0 stands for a missing character, and the later comparisons would mean nothing with
      // it.
      ASSERT_NE(hg, 0u);
      EXPECT_EQ(IsFallbackGlyph(hg), c.fallback);
      EXPECT_EQ(FontGlyphIndex(pfo, c.ch), hg);  // the same face every time
      if (!c.fallback) continue;
      GLYPHBITS* got = Glyph(pfo, c.ch);
      ASSERT_NE(got, nullptr);
      // The mono target renders one bit per pixel, as the font's own bitmaps have. Each load
      // replaces the contents of the face's single glyph slot, so bm is good only until the next
      // one.
      ASSERT_EQ(FT_Load_Char(ipa, c.ch, FT_LOAD_TARGET_MONO | FT_LOAD_RENDER), 0);
      const FT_Bitmap& bm = ipa->glyph->bitmap;
      ASSERT_EQ(got->sizlBitmap.cx, LONG(bm.width));
      ASSERT_EQ(got->sizlBitmap.cy, LONG(bm.rows));
      EXPECT_EQ(got->ptlOrigin.x, ipa->glyph->bitmap_left);
      // FreeType measures bitmap_top upwards from the baseline, while ptlOrigin.y grows downwards,
      // hence the minus sign.
      EXPECT_EQ(got->ptlOrigin.y, -ipa->glyph->bitmap_top);
      const size_t rowBytes = (bm.width + 7) / 8;
      // Rows are compared one at a time because the strides can differ: FreeType's rows are pitch
      // bytes apart, the font's are packed to whole bytes.
      for (unsigned r = 0; r < bm.rows; ++r)
        EXPECT_EQ(std::memcmp(got->aj + rowBytes * r, bm.buffer + ptrdiff_t(r) * bm.pitch, rowBytes), 0) << r;
      HGLYPH h = hg;
      void* pv = nullptr;
      ASSERT_EQ(FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &h, &pv), 1u);
      // FreeType's advance is in 26.6 and fxD in 28.4, so it is divided by 4: 100 dots are 6400 in
      // the one and 1600 in the other.
      EXPECT_EQ(static_cast<GLYPHDATA*>(pv)->fxD, FIX(ipa->glyph->advance.x / 4));
    }
  }
  // Bold asks for a bold face first, but a face that has the character wins.
  EXPECT_TRUE(IsFallbackGlyph(FontGlyphIndex(bold, U'日')));
  for (char32_t none : {char32_t(0xFFFFD), char32_t(0x10FFFD)}) EXPECT_EQ(FontGlyphIndex(sans, none), 0u);
  EXPECT_EQ(FontGlyphIndex(sans, U'\n'), 0u);
  for (FONTOBJ* f : {sans, bold, mono}) DeleteFont(f);
  // The face goes first, because closing the library also destroys the faces still open in it.
  FT_Done_Face(ipa);
  FT_Done_FreeType(lib);
}
