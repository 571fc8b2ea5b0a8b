// Brushes on a 64-dot band: mixes and raster operations, the realisation of
// pattern brushes, and solid, hatch, two-colour and colour pattern brushes
// filled through DrvBitBlt, anchored to the page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "drawing_fixture.h"
#include "graphics_driver/core/brushes.h"
#include "graphics_driver/core/draw/pattern_tables.h"
#include "graphics_driver/core/draw/raster_ops.h"
#include "platform/win/base/win_error.h"

namespace {

using pk::test::DrawingTest;

// The helpers build on DrawingTest: Bitmap, Pattern and Table make the GDI objects, Blt fills a
// band through the driver, and Ink and Row read the band back. Rop reads the job record, so a test
// can check the selected raster operation without drawing.
class BrushTest : public DrawingTest {
 protected:
  // A 1-bpp pattern with its rows (most significant bit leftmost) and table.
  BRUSHOBJ* OneBit(LONG width, const std::vector<BYTE>& rows, const std::vector<ULONG>& table, bool topDown = true) {
    // Each row is stored as a single byte, so widths up to 8 are covered. Stepping by lDelta from
    // pvScan0 puts rows[0] at the top of the picture for both orientations, since lDelta is
    // negative in a bottom-up surface.
    SURFOBJ* pattern = Bitmap(width, LONG(rows.size()), BMF_1BPP, topDown);
    for (size_t y = 0; y < rows.size(); ++y) static_cast<BYTE*>(pattern->pvScan0)[LONG(y) * pattern->lDelta] = rows[y];
    return Pattern(pattern, Table(table));
  }
  // Polarity 1 reads as 'n' and other values as 'i'. The operation indexes the string, so 1, 2, 3
  // and 4 read as 'o', 'a', 'e' and 'c'.
  std::pair<char, char> Rop() const {
    const TiffJobRecord& r = stream_->tiffJob;
    return {r.ropPolarity == 1 ? 'n' : 'i', "?oaec"[r.ropOperation]};
  }
};

// A grey cell is 24 by 24 dots at 3 bytes a row, and a set bit means white. Row 25, column 30
// wraps to row 1, column 6, which is byte 3, bit 1. Taking c % 8 without the wrap is fine because
// 24 is a multiple of 8.
bool GreyCellWhite(uint32_t index, uint32_t r, uint32_t c) {
  return (GreyCell(index)[(r % 24) * 3 + (c % 24) / 8] >> (7 - c % 8)) & 1;
}

// ---- Mixes and raster operations ---------------------------------------------

TEST_F(BrushTest, MixesAndRop4s) {
  // The low byte carries the foreground and the high byte the background: 0xF0 becomes mix 0x0D
  // (R2_COPYPEN) and 0xAA becomes 0x0B (R2_NOP).
  EXPECT_EQ(RopToMix(0xAAF0), 0x0B0Du);
  EXPECT_EQ(MixToRop4(0x0B0D), 0xAAF0u);
  EXPECT_EQ(MixToRop4(0x1010), 0xFFFFu);
  // 0xCC depends on the source and has no pen mix of its own, so it comes out as R2_COPYPEN in
  // both halves.
  EXPECT_EQ(RopToMix(0xCCCC), 0x0D0Du);
  for (uint32_t code = 1; code <= 16; ++code) {
    const ROP4 rop4 = MixToRop4(code | code << 8);
    EXPECT_EQ(RopToMix(rop4), (code | code << 8)) << code;
  }
}

// Type 1 takes the R2 mixes 1 to 16. Type 2 takes a ternary raster operation, either as the bare
// index byte or as the full code, so 0xCC and 0xCC0020 must give the same pair.
TEST_F(BrushTest, MapRasterOpTable) {
  const struct {
    uint32_t type, code;
    char polarity, operation;
  } cases[] = {
      {1, 3, 'i', 'o'},    {1, 4, 'i', 'c'},        {1, 7, 'i', 'e'},    {1, 9, 'n', 'o'},
      {1, 10, 'n', 'e'},   {1, 12, 'i', 'a'},       {1, 13, 'n', 'c'},   {1, 15, 'n', 'a'},
      {2, 0x22, 'i', 'o'}, {2, 0x220326, 'i', 'o'}, {2, 0x33, 'i', 'c'}, {2, 0x330008, 'i', 'c'},
      {2, 0x44, 'i', 'a'}, {2, 0x440328, 'i', 'a'}, {2, 0xBB, 'i', 'a'}, {2, 0xBB0226, 'i', 'a'},
      {2, 0x66, 'i', 'e'}, {2, 0x660046, 'i', 'e'}, {2, 0xE2, 'i', 'e'}, {2, 0xE20746, 'i', 'e'},
      {2, 0x6A, 'n', 'a'}, {2, 0x6A01E9, 'n', 'a'}, {2, 0x9A, 'n', 'a'}, {2, 0x9A0709, 'n', 'a'},
      {2, 0xA0, 'n', 'a'}, {2, 0xA000C9, 'n', 'a'}, {2, 0xEE, 'n', 'a'}, {2, 0xEE0086, 'n', 'a'},
      {2, 0x88, 'n', 'o'}, {2, 0x8800C6, 'n', 'o'}, {2, 0xB8, 'n', 'o'}, {2, 0xB8074A, 'n', 'o'},
      {2, 0xCC, 'n', 'c'}, {2, 0xCC0020, 'n', 'c'},
  };
  for (const auto& c : cases) {
    // Start from a state no entry sets.
    Record()->ropPolarity = 7;
    Record()->ropOperation = 7;
    ASSERT_EQ(MapRasterOp(Stream(), c.type, c.code), 0);
    EXPECT_EQ(Rop(), std::make_pair(c.polarity, c.operation)) << c.type << " " << std::hex << c.code;
  }
  // Mix 6 (R2_NOT) and 0x5A are accepted with 0 but select nothing, so the pair set here must
  // survive both calls. An unknown type is refused with -1 instead.
  SetRasterOp(Stream(), 'i', 'a');
  EXPECT_EQ(MapRasterOp(Stream(), 1, 6), 0);
  EXPECT_EQ(MapRasterOp(Stream(), 2, 0x5A), 0);
  EXPECT_EQ(Rop(), std::make_pair('i', 'a'));
  EXPECT_EQ(MapRasterOp(Stream(), 3, 0xCCCC), -1);
  EXPECT_EQ(SelectRasterOp(pdev()->imageStore, 3, 0xCC), -1);
  EXPECT_EQ(SelectRasterOp(pdev()->imageStore, 2, 0xCC), 0);
  EXPECT_EQ(Rop(), std::make_pair('n', 'c'));
}

// The rop4 is first turned into a mix and then looked up as type 1: 0x0A0A is mix 3, which the
// table above maps to 'i', 'o'.
TEST_F(BrushTest, SelectBrushSetsTheRasterOperationFromTheForegroundMix) {
  BRUSHOBJ* black = Solid(0x000000);
  const struct {
    ROP4 rop4;
    char polarity, operation;
  } cases[] = {{0xF0F0, 'n', 'c'}, {0x0A0A, 'i', 'o'}, {0xAFAF, 'i', 'a'}, {0xA5A5, 'n', 'e'}, {0x5A5A, 'i', 'e'}};
  for (const auto& c : cases) {
    ASSERT_EQ(SelectBrush(pdev(), kBrushRoleFill, nullptr, black, c.rop4), 1);
    EXPECT_EQ(Rop(), std::make_pair(c.polarity, c.operation)) << std::hex << c.rop4;
  }
  // DSTINVERT (R2_NOT) and no rop4 leave it as it was.
  ASSERT_EQ(SelectBrush(pdev(), kBrushRoleFill, nullptr, black, 0x5555), 1);
  ASSERT_EQ(SelectBrush(pdev(), kBrushRoleFill, nullptr, black, kNoRop4), 1);
  // The expected pair is what 0x5A5A, the last entry of the table, left behind, so reordering the
  // cases changes this check.
  EXPECT_EQ(Rop(), std::make_pair('i', 'e'));
  EXPECT_EQ(SelectBrush(pdev(), kBrushRoleFill, nullptr, nullptr, 0xF0F0), 0);
  // A solid brush sets the foreground grey.
  ASSERT_EQ(SelectBrush(pdev(), kBrushRoleFill, nullptr, Solid(0x6496C8), 0xF0F0), 1);
  // The high byte 0x64 counts as red and the low byte 0xC8 as blue: 0.30 * 100 + 0.59 * 150 + 0.11
  // * 200 is 140.5, cut to 140. With the bytes swapped the level would be about 159.
  EXPECT_EQ(Record()->penLevel, 140u);
}

// ---- Realisation ----------------------------------------------------------------

TEST_F(BrushTest, SixteenAndThirtyTwoBitPatternsBecomeTopDownRgbRows) {
  const struct {
    ULONG format;
    uint32_t pixelBytes, red;
    XLATEOBJ* xlate;
  } cases[] = {{BMF_16BPP, 2, 0x7C00, KeepXlate(pkgdi::CreateXlateBitfields(0x7C00, 0x03E0, 0x001F))},
               {BMF_32BPP, 4, 0xFF0000, KeepXlate(pkgdi::CreateXlateRgb(PAL_BGR))}};
  for (const auto& c : cases) {
    // The source is bottom-up on purpose, so the top-down flag checked below has to come from the
    // conversion and not from the pattern.
    SURFOBJ* pattern = Bitmap(2, 2, c.format, false);
    for (LONG y = 0; y < 2; ++y)
      for (LONG x = 0; x < 2; ++x)
        std::memcpy(static_cast<BYTE*>(pattern->pvScan0) + y * pattern->lDelta + c.pixelBytes * x, &c.red,
                    c.pixelBytes);
    BRUSHOBJ* brush = Pattern(pattern, c.xlate);
    // Asking for the realised brush is what makes the engine call DrvRealizeBrush when the brush
    // has none yet; a refusal comes back as null.
    const auto* realized = static_cast<const RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
    ASSERT_NE(realized, nullptr);
    EXPECT_EQ(realized->width, 2);
    EXPECT_EQ(realized->rows, 2);
    EXPECT_EQ(realized->format, ULONG(BMF_24BPP));
    EXPECT_EQ(realized->flags & BMF_TOPDOWN, ULONG(BMF_TOPDOWN));
    // Hatch styles run from 0 to 5, so 6 marks a brush that comes from a pattern bitmap.
    EXPECT_EQ(realized->iHatch, 6u);
    // The pixel data takes 16 bytes, two rows of 8, and the colour table starts 40 bytes after its
    // end.
    EXPECT_EQ(realized->paletteOffset, 16u + 40u);
    const BYTE* bits = RealizedBrushBits(realized);
    for (int row = 0; row < 2; ++row) {
      // Two dots of 3 bytes fill 6 bytes and the row is padded to 8. Red is the third byte of a
      // dot because the order is blue, green, red.
      const BYTE expected[8] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0};
      EXPECT_EQ(std::memcmp(bits + 8 * row, expected, 8), 0) << c.format << " row " << row;
    }
  }
}

TEST_F(BrushTest, RealisationKeepsSmallFormatsAndTheTable) {
  BRUSHOBJ* brush = OneBit(8, {0x81, 0x42}, {0x000000, 0xFFFFFF}, false);
  const auto* realized = static_cast<const RealizedBrush*>(BRUSHOBJ_pvGetRbrush(brush));
  ASSERT_NE(realized, nullptr);
  EXPECT_EQ(realized->format, ULONG(BMF_1BPP));
  EXPECT_EQ(realized->flags & BMF_TOPDOWN, 0u);
  EXPECT_EQ(realized->paletteCount, 2u);
  EXPECT_EQ(RealizedBrushColour(realized, 1), 0xFFFFFFu);
  // An index past the two-entry table reads as 0, which is black, and not as whatever follows the
  // table.
  EXPECT_EQ(RealizedBrushColour(realized, 2), 0u);
  // Bottom-up rows are kept in memory order: the last row first.
  EXPECT_EQ(RealizedBrushBits(realized)[0], 0x42);
  // Rows are padded to 4 bytes, so the second stored row starts at offset 4 although a row uses
  // one byte.
  EXPECT_EQ(RealizedBrushBits(realized)[4], 0x81);
}

TEST_F(BrushTest, RealisationRefusesMissingObjects) {
  SURFOBJ* pattern = Bitmap(2, 2, BMF_16BPP);
  BRUSHOBJ* brush = Pattern(pattern, nullptr);
  SetLastError(0);
  // A 16-bit pattern needs a translation to become RGB, so a null XLATEOBJ is refused. The second
  // call has a table but no pattern.
  EXPECT_FALSE(DrvRealizeBrush(brush, target_, pattern, nullptr, nullptr, 6));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // The error is cleared again so that the code left by the first refusal cannot satisfy the
  // second check.
  SetLastError(0);
  EXPECT_FALSE(DrvRealizeBrush(brush, target_, nullptr, nullptr, Table({0}), 6));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(brush->pvRbrush, nullptr);
}

// ---- Hatch brushes ----------------------------------------------------------------

TEST_F(BrushTest, HatchBrushDrawsItsLinesAndResetsThePattern) {
  UseBand(0, 24);
  // A black hatch: no background pass, only the lines.
  ASSERT_TRUE(Blt(RECTL{0, 0, 64, 24}, 0xF0F0, Hatch(0, 0x000000, 0xFFFFFF)));
  for (uint32_t y = 0; y < 24; ++y) EXPECT_EQ(Row(y)[0], y == 11 || y == 12 ? 0xFF : 0x00) << y;
  // The fill clears the pattern kind and level afterwards; left set, they would carry over into
  // the next drawing operation.
  EXPECT_EQ(Record()->imageKind, 0u);
  EXPECT_EQ(Record()->brushLevel, 0u);
  // A grey hatch colour is laid as the background grey, the lines over it.
  UseBand(0, 24);
  ASSERT_TRUE(Blt(RECTL{0, 0, 64, 24}, 0xF0F0, Hatch(1, 0x808080, 0xFFFFFF)));
  for (uint32_t y = 0; y < 24; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      // The background cell is 16 by 16 dots at 2 bytes a row, while the lines repeat every 24
      // dots. The two periods differ, so both are worked out from the page position.
      const bool halftone = (HalftoneCell(128)[(y % 16) * 2 + (x % 16) / 8] >> (7 - x % 8)) & 1;
      EXPECT_EQ(Ink(y, x), halftone || x % 24 == 11 || x % 24 == 12) << x << "," << y;
    }
}

// ---- Two-colour pattern brushes ----------------------------------------------------

TEST_F(BrushTest, BlackAndWhitePatternInksItsZeroBits) {
  // The rows are all different and some are not symmetrical, so a flipped, shifted or mirrored
  // tile shows up. In row 0, 0x81 leaves dots 0 and 7 white and inks 1 to 6.
  const std::vector<BYTE> rows = {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xAA, 0x55};
  for (bool topDown : {true, false}) {
    UseBand(0, 16);
    ASSERT_TRUE(Blt(RECTL{0, 0, 64, 16}, 0xF0F0, OneBit(8, rows, {0x000000, 0xFFFFFF}, topDown)));
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 64; ++x)
        EXPECT_EQ(Ink(y, x), !((rows[y % 8] >> (7 - x % 8)) & 1)) << x << "," << y << " top-down " << topDown;
  }
  EXPECT_TRUE(pkgdi::EngineCalls().empty());
}

TEST_F(BrushTest, TwoColourCellsComeFromTheGreyCells) {
  // (30, 30, 30): luminance 117, grey cell 2; (20, 20, 20): luminance 78,
  // which takes cell 0 (solid) rather than cell 1.
  const struct {
    ULONG fore;
    uint32_t cell;
  } cases[] = {{0x1E1E1E, 2}, {0x141414, 0}, {0x000000, 0}, {0xFFFFFF, 20}};
  for (const auto& c : cases) {
    UseBand(0, 16);
    // With every pattern bit 0, the whole band takes table entry 0, which leaves its grey cell as
    // the sole thing visible.
    ASSERT_TRUE(Blt(RECTL{0, 0, 64, 16}, 0xF0F0, OneBit(8, std::vector<BYTE>(8, 0x00), {c.fore, 0xFFFFFF})));
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 64; ++x)
        EXPECT_EQ(Ink(y, x), !GreyCellWhite(c.cell, y, x)) << std::hex << c.fore << std::dec << " " << x << "," << y;
  }
}

TEST_F(BrushTest, ShortPatternsRepeatTheirRows) {
  // Two rows: the 8-row tile repeats them instead of reading past them.
  ASSERT_TRUE(Blt(RECTL{0, 0, 64, 16}, 0xF0F0, OneBit(8, {0x00, 0xFF}, {0x000000, 0xFFFFFF})));
  for (uint32_t y = 0; y < 16; ++y) EXPECT_EQ(Row(y)[3], y % 2 == 0 ? 0xFF : 0x00) << y;
}

TEST_F(BrushTest, PatternSizesOutOfRangeFailTheSelection) {
  // The realised brush is laid out by hand, with 64 bytes of pixels, the gap and an 8-byte table,
  // so sizes can be set that do not match any real bitmap.
  std::vector<BYTE> block(kRealizedBrushBitsOffset + 64 + kRealizedBrushExtraBytes + 8, 0);
  auto* brush = reinterpret_cast<RealizedBrush*>(block.data());
  brush->format = BMF_1BPP;
  brush->flags = BMF_TOPDOWN;
  brush->iHatch = 6;
  brush->paletteOffset = 64 + kRealizedBrushExtraBytes;
  const struct { int32_t width, rows; } bad[] = {{0x8000, 1}, {1, 0x8000}, {-0x8000, 1}, {1, -1}, {0, 8}};
  for (const auto& b : bad) {
    brush->width = b.width;
    brush->rows = b.rows;
    // The format is set back on each round because the colour check below changes it to 8 bits.
    brush->format = BMF_1BPP;
    EXPECT_EQ(BuildTwoColourCell(pdev(), kBrushRoleFill, 0, 0xFFFFFF, nullptr, brush), 0) << b.width << "x" << b.rows;
    brush->format = BMF_8BPP;
    EXPECT_EQ(BuildColourPattern(pdev(), brush, kBrushRoleFill, nullptr), 0) << b.width << "x" << b.rows;
  }
  EXPECT_EQ(Stream()->work.brushBitmap, nullptr);
}

// ---- Colour pattern brushes -----------------------------------------------------------

TEST_F(BrushTest, ColourPatternInksByLuminance) {
  SURFOBJ* pattern = Bitmap(2, 1, BMF_24BPP);
  // The cut lies between these two neighbouring greys: 140 is inked and 141 stays white, which
  // gives alternating columns.
  const BYTE dots[6] = {140, 140, 140, 141, 141, 141};
  std::memcpy(pattern->pvScan0, dots, 6);
  ASSERT_TRUE(Blt(RECTL{0, 0, 64, 4}, 0xF0F0, Pattern(pattern, KeepXlate(pkgdi::CreateXlateTrivial()))));
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 64; ++x) EXPECT_EQ(Ink(y, x), x % 2 == 0) << x << "," << y;
  EXPECT_EQ(Record()->imageKind, 0u);
}

TEST_F(BrushTest, ColourPatternRowsContinueInTheirSpareBits) {
  // 9 x 9 dots of 4 bits: black where (r + c) mod 3 is 0, white elsewhere,
  // and index 5, past the table, in the last column of row 4.
  SURFOBJ* pattern = Bitmap(9, 9, BMF_4BPP);
  auto dot = [](uint32_t r, uint32_t c) { return r == 4 && c == 8 ? 5u : (r + c) % 3 == 0 ? 0u : 1u; };
  for (uint32_t r = 0; r < 9; ++r) {
    BYTE* row = static_cast<BYTE*>(pattern->pvScan0) + LONG(r) * pattern->lDelta;
    // Two dots share a byte, the left one in the high four bits. The OR relies on the bitmap
    // starting out zeroed.
    for (uint32_t c = 0; c < 9; ++c) row[c / 2] |= BYTE(dot(r, c) << (c % 2 == 0 ? 4 : 0));
  }
  BRUSHOBJ* brush = Pattern(pattern, Table({0x000000, 0xFFFFFF}));
  // Selecting without filling keeps the built bitmap and its kind readable; a fill resets the
  // kind.
  ASSERT_EQ(SelectBrush(pdev(), kBrushRoleFill, nullptr, brush, 0xF0F0), 1);
  const StreamWorkArea& work = Stream()->work;
  ASSERT_NE(work.brushBitmap, nullptr);
  EXPECT_EQ(work.brushBitmapWidthBits, 9u);
  EXPECT_EQ(work.brushBitmapRows, 9u);
  EXPECT_EQ(Record()->imageKind, ULONG(kPatternBrushBitmap));
  for (uint32_t r = 0; r < 9; ++r) {
    // Nine dots need 2 bytes a row, which leaves 7 spare bits.
    const BYTE* row = work.brushBitmap + 2 * r;
    for (uint32_t c = 0; c < 16; ++c) {
      const uint32_t source = c < 9 ? c : c - 9;  // the spare bits repeat the row's first dots
      // Index 5 lies past the two-entry table and reads as black, so it is inked just like index
      // 0.
      const bool ink = dot(r, source) != 1;
      EXPECT_EQ(bool((row[c / 8] >> (7 - c % 8)) & 1), ink) << r << "," << c;
    }
  }
  // Filled, the pattern tiles from the page's (0, 0) without seams.
  UseBand(0, 16);
  ASSERT_TRUE(Blt(RECTL{0, 0, 64, 16}, 0xF0F0, brush));
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 64; ++x) EXPECT_EQ(Ink(y, x), dot(y % 9, x % 9) != 1) << x << "," << y;
}

TEST_F(BrushTest, ToneCurve) {
  std::vector<int32_t> table(1001);
  MakeToneCurve(table.data(), 1001, 0);
  for (int32_t i = 0; i < 1001; ++i) ASSERT_EQ(table[i], i);
  MakeToneCurve(table.data(), 1001, 100);
  // At full strength entry 250 fits a square root curve: 1000 * sqrt(0.25) = 500. The two ends
  // stay fixed.
  EXPECT_EQ(table[250], 500);
  EXPECT_EQ(table[1000], 1000);
  EXPECT_EQ(table[0], 0);
  MakeToneCurve(table.data(), 1001, 50);
  // Strength 50 averages the curve with the identity: half of 500 plus half of 250 is 375.
  EXPECT_EQ(table[250], int32_t(std::trunc(500 * 0.5 + 0.5 * 250)));
}

}  // namespace
