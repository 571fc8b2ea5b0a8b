// Drawing on memory DCs: raster operations per pixel, the monochrome and
// colour conversions of blits, pattern brushes anchored at the DC origin,
// 8-bit reads with colour tables, the magenta transparency recipe of the
// picture controls at two display depths, clipping, and text.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gdi/engine_host.h"
#include "platform/gdi/screen_draw.h"
#include "platform/win/win_muldiv.h"
#include "platform/win/base/win_seams.h"

namespace {

// The two colours that the pixels of a monochrome bitmap read back as.
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

// A memory DC holding a new bitmap of the given pixels (top row first).
struct MemBitmap {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  // The bitmap the DC held at first; the destructor needs it to get the test's bitmap out of the
  // DC.
  HGDIOBJ old = nullptr;
  // A non-empty pixel list must hold w * h colours. An empty one leaves the new bitmap's own
  // contents in place.
  MemBitmap(int w, int h, const std::vector<COLORREF>& pixels, bool mono = false) {
    dc = CreateCompatibleDC(nullptr);
    // The colour bitmap is made from the screen's DC because the new memory DC is still
    // monochrome. It takes the display depth of this moment, so a test has to set the depth before
    // constructing one.
    bitmap = mono ? CreateBitmap(w, h, 1, 1, nullptr) : CreateCompatibleBitmap(GetDC(nullptr), w, h);
    pk::gdi::Pixels p;
    // Reading first fills in the size and format, so that just the colours need replacing before
    // the write.
    pk::gdi::ReadBitmapPixels(bitmap, &p);
    if (!pixels.empty()) p.colour = pixels;
    pk::gdi::WriteBitmapPixels(bitmap, p);
    old = SelectObject(dc, bitmap);
  }
  // The order matters: a bitmap that is still selected cannot be deleted, so the old one goes back
  // first.
  ~MemBitmap() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // Reads the bitmap while it stays selected, so tests can look at the result between drawing
  // calls.
  std::vector<COLORREF> pixels() const {
    pk::gdi::Pixels p;
    pk::gdi::ReadBitmapPixels(bitmap, &p);
    return p.colour;
  }
};

class ScreenDraw : public ::testing::Test {
 protected:
  // Objects made in a test's body, such as each MemBitmap, are destroyed before TearDown runs, so
  // whatever exceeds these counts was left behind by the test.
  void SetUp() override {
    bitmaps_ = pk::seams::LiveBitmaps();
    objects_ = pkgdi::LiveGdiObjects();
  }
  void TearDown() override {
    EXPECT_EQ(pk::seams::LiveBitmaps(), bitmaps_);
    EXPECT_EQ(pkgdi::LiveGdiObjects(), objects_);
    // Memory DCs are compared with zero and not with a starting count, so one left over from
    // earlier would fail here too.
    EXPECT_EQ(pk::seams::LiveMemoryDcs(), 0u);
  }
  SIZE_T bitmaps_ = 0;
  size_t objects_ = 0;
};

TEST_F(ScreenDraw, RasterOperationsGiveTheBitsOfTheirDefinitions) {
  // The last source and target values are bitwise complements: SRCINVERT and SRCPAINT both give
  // 0xFFFFFF there and SRCAND gives 0, while the other pixels tell the first two apart.
  const std::vector<COLORREF> S = {0x123456, 0xFF00FF, 0x000000, 0xA5A5A5};
  const std::vector<COLORREF> D = {0x0F0F0F, 0x00FF00, 0xFFFFFF, 0x5A5A5A};
  const COLORREF P = 0x336699;
  struct Case {
    const char* name;
    DWORD rop;
    // The expected result for one pixel from pattern, source and target. The lambdas capture
    // nothing, so they convert to plain function pointers.
    COLORREF (*f)(COLORREF p, COLORREF s, COLORREF d);
  };
  const Case cases[] = {
      {"SRCCOPY", SRCCOPY, [](COLORREF, COLORREF s, COLORREF) { return s; }},
      {"SRCAND", SRCAND, [](COLORREF, COLORREF s, COLORREF d) { return s & d; }},
      {"SRCPAINT", SRCPAINT, [](COLORREF, COLORREF s, COLORREF d) { return s | d; }},
      {"SRCINVERT", SRCINVERT, [](COLORREF, COLORREF s, COLORREF d) { return s ^ d; }},
      {"DSTINVERT", DSTINVERT, [](COLORREF, COLORREF, COLORREF d) { return ~d & 0xFFFFFF; }},
      {"PATCOPY", PATCOPY, [](COLORREF p, COLORREF, COLORREF) { return p; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both bitmaps are made anew for each operation, since the blit overwrites the target that the
    // next case would start from.
    MemBitmap src(2, 2, S), dst(2, 2, D);
    HBRUSH brush = CreateSolidBrush(P);
    // The pattern of a blit comes from the brush in the target DC, so that is where it is
    // selected.
    HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop));
    std::vector<COLORREF> want;
    // For SRCAND the first pixel is 0x123456 & 0x0F0F0F = 0x020406.
    for (int i = 0; i < 4; ++i) want.push_back(c.f(P, S[i], D[i]));
    EXPECT_EQ(dst.pixels(), want);
    SelectObject(dst.dc, oldBrush);
    DeleteObject(brush);
  }
}

TEST_F(ScreenDraw, ColourToMonochromeAndBackFollowTheDcColours) {
  const COLORREF blue = RGB(0, 0, 255);
  // White is among the pixels on purpose: it must turn black, because the match is with the
  // background colour and not with brightness.
  MemBitmap colour(2, 2, {blue, RGB(1, 2, 3), kWhite, blue});
  MemBitmap mono(2, 2, {}, true);
  // Pixels of the source DC's background colour become white, others black.
  SetBkColor(colour.dc, blue);
  ASSERT_TRUE(BitBlt(mono.dc, 0, 0, 2, 2, colour.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(mono.pixels(), (std::vector<COLORREF>{kWhite, kBlack, kBlack, kWhite}));
  // Monochrome onto colour: black takes the text colour, white the background colour.
  MemBitmap target(2, 2, {kBlack, kBlack, kBlack, kBlack});
  // The colours are taken from the target DC this time. The mask is white, black, black, white, so
  // the result is background, text, text, background.
  SetTextColor(target.dc, RGB(10, 20, 30));
  SetBkColor(target.dc, RGB(200, 100, 50));
  ASSERT_TRUE(BitBlt(target.dc, 0, 0, 2, 2, mono.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(target.pixels(),
            (std::vector<COLORREF>{RGB(200, 100, 50), RGB(10, 20, 30), RGB(10, 20, 30), RGB(200, 100, 50)}));
}

TEST_F(ScreenDraw, APatternBrushRepeatsFromTheDcOrigin) {
  std::vector<COLORREF> tile(64);
  // Each row shifts the red stripes: they lie at x = 0, 3, 6 in row 0 and at 1, 4, 7 in row 1. A
  // pattern placed wrongly in either direction by one pixel therefore shows.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) tile[y * 8 + x] = (x + 2 * y) % 3 == 0 ? RGB(255, 0, 0) : RGB(0, 0, 255);
  HBITMAP pattern = CreateCompatibleBitmap(GetDC(nullptr), 8, 8);
  pk::gdi::Pixels p;
  pk::gdi::ReadBitmapPixels(pattern, &p);
  p.colour = tile;
  pk::gdi::WriteBitmapPixels(pattern, p);
  HBRUSH brush = CreatePatternBrush(pattern);
  ASSERT_NE(brush, nullptr);
  EXPECT_TRUE(DeleteObject(pattern));  // the brush keeps its own copy
  MemBitmap dst(24, 24, std::vector<COLORREF>(24 * 24, kWhite));
  HGDIOBJ old = SelectObject(dst.dc, brush);
  // The corner (3, 2) is no multiple of the 8-pixel tile. Anchored at the DC origin it takes tile
  // pixel (3, 2), where (3 + 4) % 3 = 1 gives blue; anchored at the rectangle it would take pixel
  // (0, 0), which is red.
  ASSERT_TRUE(PatBlt(dst.dc, 3, 2, 20, 20, PATCOPY));
  const std::vector<COLORREF> px = dst.pixels();
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      // The right and bottom edges are exclusive: 3 + 20 = 23 and 2 + 20 = 22.
      const bool inside = x >= 3 && x < 23 && y >= 2 && y < 22;
      ASSERT_EQ(px[y * 24 + x], inside ? tile[(y % 8) * 8 + x % 8] : kWhite) << x << "," << y;
    }
  SelectObject(dst.dc, old);
  EXPECT_TRUE(DeleteObject(brush));
}

TEST_F(ScreenDraw, EightBitReadsHoldWhiteAndBlackAndMapBack) {
  // RGB(255, 254, 255) sits one step from white and must keep an entry of its own, not be merged
  // into white.
  const std::vector<COLORREF> px = {kWhite, RGB(9, 8, 7), kBlack, kWhite, RGB(255, 254, 255), RGB(9, 8, 7)};
  MemBitmap bm(3, 2, px);
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  ASSERT_TRUE(GetDIBits(bm.dc, bm.bitmap, 0, 2, nullptr, bi, DIB_RGB_COLORS));
  EXPECT_EQ(bi->bmiHeader.biBitCount, 32);
  // The query reported the bitmap's own 32 bits; changing the header asks for a conversion to
  // indices, and the buffer already has room for a table of 256 entries.
  bi->bmiHeader.biBitCount = 8;
  bi->bmiHeader.biCompression = BI_RGB;
  std::vector<BYTE> rows(2 * 4);
  // This call fills both the rows and the colour table behind the header, which the lookups below
  // depend on.
  ASSERT_EQ(GetDIBits(bm.dc, bm.bitmap, 0, 2, rows.data(), bi, DIB_RGB_COLORS), 2);
  auto entry = [&](int i) {
    const RGBQUAD& q = bi->bmiColors[i];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  };
  int white = -1, black = -1;
  for (int i = 0; i < 256; ++i) {
    // The first match is kept, so repeated entries further on make no difference.
    if (white < 0 && entry(i) == kWhite) white = i;
    if (black < 0 && entry(i) == kBlack) black = i;
  }
  EXPECT_GE(white, 0);
  EXPECT_GE(black, 0);
  // The rows come bottom first and are padded from 3 to 4 bytes, so the top row, y = 0, is found
  // at byte 4.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(entry(rows[(1 - y) * 4 + x]), px[y * 3 + x]) << x << "," << y;
}

// The picture controls' transparency: a mask white where the picture is
// magenta, then SRCAND, DSTINVERT, SRCAND, SRCPAINT.
void BuildTransparencyMask(HDC maskDc, HDC pictureDc, int w, int h) {
  HDC screen = GetDC(nullptr);
  HDC workDc = CreateCompatibleDC(screen);
  HBITMAP work = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ oldWork = SelectObject(workDc, work);
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  HGDIOBJ oldBrush = SelectObject(workDc, magenta);
  PatBlt(workDc, 0, 0, w, h, PATCOPY);
  // The work bitmap now holds the complement of magenta, 0x00FF00. XORed with the picture, exact
  // magenta 0xFF00FF gives 0xFFFFFF; a colour differing in a single bit falls short of white, as
  // RGB(254, 0, 255) does with RGB(254, 255, 255).
  PatBlt(workDc, 0, 0, w, h, DSTINVERT);
  BitBlt(workDc, 0, 0, w, h, pictureDc, 0, 0, SRCINVERT);
  // The brush must be out of the DC before it can be deleted.
  SelectObject(workDc, oldBrush);
  DeleteObject(magenta);
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // GetDIBits and SetDIBits require that the bitmap is not selected into a DC, so it is taken out
  // here and selected again before the next blit.
  SelectObject(workDc, oldWork);
  GetDIBits(workDc, work, 0, h, nullptr, bi, DIB_RGB_COLORS);
  // The depth reported for the work bitmap chooses the way to black and white: 16 and 32 bits go
  // through an 8-bit index image, others through a monochrome bitmap.
  if (bi->bmiHeader.biBitCount == 16 || bi->bmiHeader.biBitCount == 32) {
    bi->bmiHeader.biBitCount = 8;
    bi->bmiHeader.biCompression = BI_RGB;
    // Rows of one byte per pixel are padded to four bytes: a width of 3 gives (3 + 3) / 4 * 4 = 4.
    const int stride = (w + 3) / 4 * 4;
    std::vector<BYTE> rows(size_t(stride) * h);
    ASSERT_EQ(GetDIBits(workDc, work, 0, h, rows.data(), bi, DIB_RGB_COLORS), h);
    int white = -1, black = -1;
    for (int i = 0; i < 256; ++i) {
      const RGBQUAD& q = bi->bmiColors[i];
      if (white < 0 && q.rgbRed == 255 && q.rgbGreen == 255 && q.rgbBlue == 255) white = i;
      if (black < 0 && q.rgbRed == 0 && q.rgbGreen == 0 && q.rgbBlue == 0) black = i;
    }
    ASSERT_TRUE(white >= 0 && black >= 0);
    // Every index other than that of white becomes black, padding bytes included, which do no
    // harm. Writing the rows back with the same table leaves a bitmap of pure black and white.
    for (BYTE& b : rows)
      if (b != white) b = BYTE(black);
    ASSERT_EQ(SetDIBits(workDc, work, 0, h, rows.data(), bi, DIB_RGB_COLORS), h);
    oldWork = SelectObject(workDc, work);
    BitBlt(maskDc, 0, 0, w, h, workDc, 0, 0, SRCCOPY);
  } else {
    oldWork = SelectObject(workDc, work);
    HDC monoDc = CreateCompatibleDC(screen);
    HBITMAP mono = CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ oldMono = SelectObject(monoDc, mono);
    // The work DC's background colour is still the default white, so white pixels stay white and
    // the rest turn black.
    BitBlt(monoDc, 0, 0, w, h, workDc, 0, 0, SRCCOPY);
    // Going back to colour uses the mask DC's default colours: black text and white background
    // keep the mask as it is.
    BitBlt(maskDc, 0, 0, w, h, monoDc, 0, 0, SRCCOPY);
    SelectObject(monoDc, oldMono);
    DeleteObject(mono);
    DeleteDC(monoDc);
  }
  SelectObject(workDc, oldWork);
  DeleteObject(work);
  DeleteDC(workDc);
}

TEST_F(ScreenDraw, MagentaIsTransparentAtEveryDisplayDepth) {
  for (int depth : {32, 8}) {
    SCOPED_TRACE(depth);
    // The depth has to be set before the bitmaps are made, because they take their format from the
    // display when created.
    pk::seams::SetDisplayDepth(depth);
    const COLORREF ground = RGB(10, 200, 30), nearMagenta = RGB(254, 0, 255), other = RGB(1, 2, 3);
    MemBitmap target(3, 1, {ground, ground, ground});
    MemBitmap picture(3, 1, {RGB(255, 0, 255), nearMagenta, other});
    MemBitmap mask(3, 1, {});
    BuildTransparencyMask(mask.dc, picture.dc, 3, 1);
    EXPECT_EQ(mask.pixels(), (std::vector<COLORREF>{kWhite, kBlack, kBlack}));
    // White keeps the ground and black clears it, leaving ground, black, black in the target.
    BitBlt(target.dc, 0, 0, 3, 1, mask.dc, 0, 0, SRCAND);
    // The inverted mask is black at the transparent pixel, so the next step blackens the magenta
    // and leaves the other two colours alone.
    PatBlt(mask.dc, 0, 0, 3, 1, DSTINVERT);
    BitBlt(picture.dc, 0, 0, 3, 1, mask.dc, 0, 0, SRCAND);
    // At each pixel one side is now black, so OR simply joins them: the ground from the target,
    // the other two from the picture.
    BitBlt(target.dc, 0, 0, 3, 1, picture.dc, 0, 0, SRCPAINT);
    EXPECT_EQ(target.pixels(), (std::vector<COLORREF>{ground, nearMagenta, other}));
  }
}

// Solid fills are set row by row; they must give what the operation gives per
// pixel, only inside the clipped rectangle, and the nearer of black and white
// on a monochrome target.
TEST_F(ScreenDraw, SolidBrushFillsSetTheirClippedRectangleOnly) {
  const COLORREF P = RGB(200, 30, 90), D = RGB(10, 120, 250);
  struct Case {
    const char* name;
    DWORD rop;
    bool mono;
    int x, y, w, h;  // may run past the bitmap
    COLORREF (*f)(COLORREF p, COLORREF d);
  };
  // In the case past the edges, x = -2 with width 20 covers columns 0 to 5, and y = 3 leaves rows
  // 3 to 5. The brush colour is the darker kind, so a monochrome target gets black.
  const Case cases[] = {
      {"PATCOPY", PATCOPY, false, 1, 2, 3, 4, [](COLORREF p, COLORREF) { return p; }},
      {"PATCOPY past the edges", PATCOPY, false, -2, 3, 20, 20, [](COLORREF p, COLORREF) { return p; }},
      {"BLACKNESS", BLACKNESS, false, 0, 0, 2, 5, [](COLORREF, COLORREF) { return kBlack; }},
      {"WHITENESS", WHITENESS, false, 4, 1, 2, 2, [](COLORREF, COLORREF) { return kWhite; }},
      {"PATINVERT reads the target", 0x005A0049, false, 1, 1, 4, 4, [](COLORREF p, COLORREF d) { return p ^ d; }},
      {"PATCOPY on monochrome", PATCOPY, true, 2, 0, 3, 6, [](COLORREF, COLORREF) { return kBlack; }},
      {"WHITENESS on monochrome", WHITENESS, true, 0, 4, 6, 9, [](COLORREF, COLORREF) { return kWhite; }},
      {"empty", PATCOPY, false, 3, 3, 0, 2, [](COLORREF p, COLORREF) { return p; }},
  };
  constexpr int kSide = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Monochrome targets start out white, so that the black fill can be told from untouched
    // pixels.
    MemBitmap dst(kSide, kSide, std::vector<COLORREF>(kSide * kSide, c.mono ? kWhite : D), c.mono);
    // The pixels before the fill are needed twice: as input of the operation that reads the
    // target, and as the expected value outside the rectangle.
    const std::vector<COLORREF> old = dst.pixels();
    HBRUSH brush = CreateSolidBrush(P);
    HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
    // A rectangle of zero width still counts as success; no pixel then meets the test for inside,
    // so the whole bitmap must be unchanged.
    ASSERT_TRUE(PatBlt(dst.dc, c.x, c.y, c.w, c.h, c.rop));
    const std::vector<COLORREF> px = dst.pixels();
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
        const COLORREF d = old[y * kSide + x];
        ASSERT_EQ(px[y * kSide + x], inside ? c.f(c.mono ? kBlack : P, d) : d) << x << "," << y;
      }
    SelectObject(dst.dc, oldBrush);
    DeleteObject(brush);
  }
}

TEST_F(ScreenDraw, BlitsAreClippedToBothBitmaps) {
  MemBitmap src(4, 4, std::vector<COLORREF>(16, RGB(1, 1, 1)));
  MemBitmap dst(6, 6, std::vector<COLORREF>(36, kWhite));
  // The source rectangle runs past the source's right and bottom; the target's
  // past its left.
  ASSERT_TRUE(BitBlt(dst.dc, -1, 1, 10, 10, src.dc, 2, 2, SRCCOPY));
  const std::vector<COLORREF> px = dst.pixels();
  int copied = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      // From (2, 2) the source has 2 x 2 pixels left. They would land on columns -1 and 0 and rows
      // 1 and 2; column -1 is cut off, so two pixels at x = 0 remain.
      const bool in = x == 0 && y >= 1 && y < 3;
      EXPECT_EQ(px[y * 6 + x], in ? RGB(1, 1, 1) : kWhite) << x << "," << y;
      copied += in;
    }
  EXPECT_EQ(copied, 2);
  // A source rectangle wholly outside its bitmap copies nothing, but the call still succeeds.
  EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 3, 3, src.dc, 100000, -100000, SRCCOPY));
  // The right edge, INT32_MAX - 2 + 5, does not fit in 32 bits. The clipping must cope with that
  // and leave the target untouched.
  EXPECT_TRUE(BitBlt(dst.dc, INT32_MAX - 2, INT32_MIN + 2, 5, 5, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.pixels(), px);
  // SRCCOPY needs a source, so a null source DC is an error and not an empty copy.
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
}

LOGFONTW NinePoints(bool bold = false) {
  LOGFONTW lf{};
  // A negative height asks for the em size and not the cell height. At 96 dots per inch it is 9 *
  // 96 / 72 = 12, and it follows the resolution in force when called.
  lf.lfHeight = -MulDiv(9, GetDeviceCaps(GetDC(nullptr), LOGPIXELSY), 72);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  const char16_t face[] = u"Arial";
  // Copies the five letters and the terminating zero.
  std::copy(face, face + 6, lf.lfFaceName);
  return lf;
}

TEST_F(ScreenDraw, CalculatedTextHeightIsTheFontHeight) {
  MemBitmap bm(40, 40, {});
  for (bool bold : {false, true}) {
    LOGFONTW lf = NinePoints(bold);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(bm.dc, font);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(bm.dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmHeight, 12);
    // The rectangle starts empty and away from the origin, so the checks compare its grown width
    // and height and not its edges.
    RECT r{5, 5, 5, 5};
    EXPECT_EQ(DrawTextW(bm.dc, u"Ag", -1, &r, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    EXPECT_EQ(r.bottom - r.top, tm.tmHeight);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(bm.dc, u"Ag", 2, &size));
    EXPECT_EQ(r.right - r.left, size.cx);
    EXPECT_EQ(size.cy, tm.tmHeight);
    // Word breaks make two lines of a text wider than the rectangle.
    RECT narrow{0, 0, size.cx + 2, 0};
    EXPECT_EQ(DrawTextW(bm.dc, u"Ag Ag", -1, &narrow, DT_CALCRECT | DT_WORDBREAK), 2 * tm.tmHeight);
    SelectObject(bm.dc, old);
    DeleteObject(font);
  }
}

TEST_F(ScreenDraw, OpaqueClippedTextStaysInItsRectangle) {
  const COLORREF ground = RGB(0, 128, 0), back = RGB(255, 255, 0), ink = RGB(0, 0, 255);
  MemBitmap bm(60, 30, std::vector<COLORREF>(60 * 30, ground));
  LOGFONTW lf = NinePoints();
  // An em of 20 is taller than the 10-pixel rectangle, so the glyphs have to be clipped.
  lf.lfHeight = -20;
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(bm.dc, font);
  SetBkColor(bm.dc, back);
  SetTextColor(bm.dc, ink);
  const RECT r{10, 5, 30, 15};
  // The text starts at (8, 0), left of and above the rectangle, so both the opaque fill and the
  // ink would spill over if either ignored the clipping.
  ASSERT_TRUE(ExtTextOutW(bm.dc, 8, 0, ETO_OPAQUE | ETO_CLIPPED, &r, u"WWW", 3, nullptr));
  const std::vector<COLORREF> px = bm.pixels();
  int inkInside = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      const COLORREF c = px[y * 60 + x];
      const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      if (inside) {
        // Text is drawn without blended edge pixels: each pixel inside is either exactly the
        // background or exactly the ink.
        EXPECT_TRUE(c == back || c == ink) << x << "," << y;
        inkInside += c == ink;
      } else {
        EXPECT_EQ(c, ground) << x << "," << y;
      }
    }
  // Without this check a filled rectangle with no text at all would pass.
  EXPECT_GT(inkInside, 10);
  SelectObject(bm.dc, old);
  DeleteObject(font);
}

// The box around the pixels of one colour.
RECT InkBox(const std::vector<COLORREF>& px, int w, COLORREF ink) {
  // The box starts inside out, so the first matching pixel sets all four edges. If the colour does
  // not occur it stays that way, and loops from top to bottom run zero times.
  RECT box{w, int(px.size()) / w, -1, -1};
  for (size_t i = 0; i < px.size(); ++i)
    if (px[i] == ink) {
      const LONG x = LONG(i % w), y = LONG(i / w);
      // The right and bottom edges are exclusive: a single pixel at (3, 2) gives the box 3, 2, 4,
      // 3.
      box = RECT{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    }
  return box;
}

TEST_F(ScreenDraw, DrawTextPlacesAndClipsItsLines) {
  const COLORREF ground = kWhite, ink = RGB(200, 0, 0);
  LOGFONTW lf = NinePoints();
  HFONT font = CreateFontIndirectW(&lf);
  struct Case {
    const char* name;
    UINT format;
  };
  const Case cases[] = {{"left top", DT_SINGLELINE}, {"centred", DT_SINGLELINE | DT_CENTER | DT_VCENTER}};
  RECT boxes[2];
  for (int k = 0; k < 2; ++k) {
    // Each format gets a blank bitmap, so the box measures the ink of one drawing alone.
    MemBitmap bm(80, 40, std::vector<COLORREF>(80 * 40, ground));
    HGDIOBJ old = SelectObject(bm.dc, font);
    SetTextColor(bm.dc, ink);
    // The background mode does not change the ink box, but it keeps the ground around the glyphs
    // as it was.
    SetBkMode(bm.dc, TRANSPARENT);
    RECT r{0, 0, 80, 40};
    EXPECT_GT(DrawTextW(bm.dc, u"Ag", -1, &r, cases[k].format), 0) << cases[k].name;
    boxes[k] = InkBox(bm.pixels(), 80, ink);
    SelectObject(bm.dc, old);
  }
  EXPECT_LT(boxes[0].left, 3);
  EXPECT_LT(boxes[0].top, 8);
  // Centred: the ink's middle lies near the rectangle's middle.
  EXPECT_NEAR((boxes[1].left + boxes[1].right) / 2.0, 40, 3);
  // The limits are loose because letters do not fill their cell evenly: the ink's middle may be
  // off although the text line itself is centred.
  EXPECT_NEAR((boxes[1].top + boxes[1].bottom) / 2.0, 20, 4);
  // A line longer than a small rectangle stays inside it, unless DT_NOCLIP.
  for (UINT noclip : {0u, UINT(DT_NOCLIP)}) {
    MemBitmap bm(80, 40, std::vector<COLORREF>(80 * 40, ground));
    HGDIOBJ old = SelectObject(bm.dc, font);
    SetTextColor(bm.dc, ink);
    SetBkMode(bm.dc, TRANSPARENT);
    RECT r{2, 2, 12, 30};
    DrawTextW(bm.dc, u"WWWWWW", -1, &r, DT_SINGLELINE | noclip);
    const RECT box = InkBox(bm.pixels(), 80, ink);
    // Six wide letters cannot fit into 10 pixels. The box's right edge is exclusive, so at most 12
    // means that the ink stayed inside; with DT_NOCLIP it has to go beyond.
    EXPECT_EQ(box.right <= 12, noclip == 0);
    SelectObject(bm.dc, old);
  }
  // The font is shared by all the bitmaps above, so it is deleted after the last DC has let go of
  // it.
  DeleteObject(font);
}

TEST_F(ScreenDraw, BoldAndItalicChooseTheirFaces) {
  // Returns the number of black pixels and stores their box. No text colour is set, so the ink
  // comes in the DC's default black.
  auto inkOf = [](LONG weight, BYTE italic, RECT* box) {
    MemBitmap bm(60, 30, std::vector<COLORREF>(60 * 30, kWhite));
    LOGFONTW lf = NinePoints();
    lf.lfHeight = -16;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(bm.dc, font);
    // The letters are plain upright strokes, so their weight shows directly in the pixel count and
    // a slant directly in the width.
    TextOutW(bm.dc, 2, 2, u"lll", 3);
    SelectObject(bm.dc, old);
    DeleteObject(font);
    const std::vector<COLORREF> px = bm.pixels();
    *box = InkBox(px, 60, kBlack);
    return std::count(px.begin(), px.end(), kBlack);
  };
  RECT regular, bold, italic;
  const auto plain = inkOf(FW_NORMAL, 0, &regular);
  // The bold text must have more than one and a half times the ink: with 60 regular pixels it
  // would need at least 91.
  EXPECT_GT(inkOf(FW_BOLD, 0, &bold), plain * 3 / 2);
  // Just the box is of interest here, so the count is dropped.
  inkOf(FW_NORMAL, 1, &italic);
  // Slanted strokes reach further right than upright ones.
  EXPECT_GT(italic.right - italic.left, regular.right - regular.left);
}

TEST_F(ScreenDraw, LowDepthReadsCarryTheirColourTables) {
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
  MemBitmap bm(3, 1, {red, blue, red});
  for (int bpp : {1, 4}) {
    SCOPED_TRACE(bpp);
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD));
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    // The header is written out in full rather than queried first: 3 wide, 1 high, bottom-up, one
    // plane at the depth under test.
    bi->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, 1, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
    // One padded row is enough for both depths: three pixels take 3 bits or 12 bits.
    BYTE row[4] = {};
    ASSERT_EQ(GetDIBits(bm.dc, bm.bitmap, 0, 1, row, bi, DIB_RGB_COLORS), 1);
    auto at = [&](int x) {
      // The leftmost pixel is in the high bits. At 1 bit x = 0 is bit 7; at 4 bits x = 1 is the
      // low half of byte 0 and x = 2 the high half of byte 1.
      const int index = bpp == 1 ? (row[0] >> (7 - x)) & 1 : (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
      const RGBQUAD& q = bi->bmiColors[index];
      return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    };
    // The colours are compared through the table and not by index, so the order of the table's
    // entries is left open.
    EXPECT_EQ(at(0), red);
    EXPECT_EQ(at(1), blue);
    EXPECT_EQ(at(2), red);
  }
}

// Japanese texts of the sheets (a favourite's name, a stamp text, the label
// font's face name) are drawn with the glyphs the print engine prints them
// with, the IPA gothic fallback face at the same em, bit for bit: not the
// DejaVu face's missing-glyph box.
TEST_F(ScreenDraw, JapaneseTextsDrawThePrintEnginesFallbackGlyphs) {
  constexpr int kEm = 16;
  pkgdi::FontRequest request;
  request.emDots = kEm;
  // This font belongs to the test and is released with DeleteFont at the end, apart from the GDI
  // font next to it.
  FONTOBJ* printed = pkgdi::CreateTrueTypeFont(request);
  ASSERT_NE(printed, nullptr);
  LOGFONTW lf = NinePoints();
  // The negative height gives the screen font the same em of 16 as the print font; at different
  // sizes the bitmaps could not match bit for bit.
  lf.lfHeight = -kEm;
  HFONT font = CreateFontIndirectW(&lf);
  // The screen's ink of one character, cut to its ink box; DejaVu's box for
  // a character it lacks, to tell the two apart.
  const auto screenInk = [&](char16_t ch) {
    // Starting at (8, 8) on a 40 x 40 bitmap leaves a margin around a 16-dot glyph, so its ink is
    // not cut off at an edge.
    MemBitmap bm(40, 40, std::vector<COLORREF>(40 * 40, kWhite));
    HGDIOBJ old = SelectObject(bm.dc, font);
    SetTextColor(bm.dc, kBlack);
    TextOutW(bm.dc, 8, 8, &ch, 1);
    SelectObject(bm.dc, old);
    const std::vector<COLORREF> px = bm.pixels();
    // Cutting to the ink box removes the position, so the shapes can be compared although the two
    // sides place their glyphs differently.
    const RECT box = InkBox(px, 40, kBlack);
    std::vector<std::vector<bool>> ink;
    // If nothing was drawn the box is inside out and the result has no rows, which the check for
    // empty ink below catches.
    for (LONG y = box.top; y < box.bottom; ++y) {
      ink.emplace_back();
      for (LONG x = box.left; x < box.right; ++x) ink.back().push_back(px[size_t(y) * 40 + x] == kBlack);
    }
    return ink;
  };
  const auto printedInk = [&](char16_t ch) {
    HGLYPH hg = pkgdi::FontGlyphIndex(printed, ch);
    EXPECT_TRUE(pkgdi::IsFallbackGlyph(hg)) << int(ch);
    void* pv = nullptr;
    std::vector<std::vector<bool>> ink;
    // A glyph that cannot be fetched gives an empty result, which then differs from the non-empty
    // screen ink and fails the comparison.
    if (FONTOBJ_cGetGlyphs(printed, FO_GLYPHBITS, 1, &hg, &pv) != 1) return ink;
    const GLYPHBITS* gb = static_cast<GLYPHDATA*>(pv)->gdf.pgb;
    // Rows of these glyph bits are padded to whole bytes, not to four as in a DIB: 17 dots take
    // (17 + 7) / 8 = 3 bytes.
    const LONG rowBytes = (gb->sizlBitmap.cx + 7) / 8;
    LONG top = gb->sizlBitmap.cy, bottom = 0, left = gb->sizlBitmap.cx, right = 0;
    // The high bit is the leftmost dot: x = 10 is bit 5 of the row's second byte.
    const auto on = [&](LONG x, LONG y) { return (gb->aj[y * rowBytes + x / 8] >> (7 - x % 8)) & 1; };
    for (LONG y = 0; y < gb->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < gb->sizlBitmap.cx; ++x)
        if (on(x, y)) {
          top = std::min(top, y), bottom = std::max(bottom, y + 1);
          left = std::min(left, x), right = std::max(right, x + 1);
        }
    // Cuts the glyph to its ink in the same way as the screen side, with the same rows of flags,
    // so the two can be compared directly.
    for (LONG y = top; y < bottom; ++y) {
      ink.emplace_back();
      for (LONG x = left; x < right; ++x) ink.back().push_back(on(x, y));
    }
    return ink;
  };
  // U+FFFF is a noncharacter that stands for no text, so drawing it shows what a missing glyph
  // looks like.
  const auto missingBox = screenInk(u'\uFFFF');
  for (const char16_t* text :
       {u"\u30C6\u30B9\u30C8\u540D\u524D", u"\u793E\u5916\u79D8", u"\uFF29\uFF30\uFF21\u30B4\u30B7\u30C3\u30AF"})
    for (const char16_t* c = text; *c; ++c) {
      SCOPED_TRACE(int(*c));
      const auto shown = screenInk(*c);
      // Tested first, because an empty drawing would differ from the box and would also equal an
      // empty result from the print side.
      ASSERT_FALSE(shown.empty());
      EXPECT_NE(shown, missingBox);
      EXPECT_EQ(shown, printedInk(*c));
    }
  DeleteObject(font);
  pkgdi::DeleteFont(printed);
}

}  // namespace
