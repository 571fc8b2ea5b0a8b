// Bitmap rows of the band engine (see band_engine.h): a 1-bit source row is
// masked with the current grey (and, for image rows, the density
// adjustment), then combined with the band. The row is composed byte by byte
// as it is written, so the caller's source is never changed and a row
// starting left of the band is cut by its exact overhang.
#include <algorithm>
#include <cstring>

#include "graphics_driver/core/draw/band_engine.h"
#include "graphics_driver/core/draw/band_pattern_rows.h"
#include "graphics_driver/core/draw/pattern_tables.h"
#include "graphics_driver/job_output/band_sink.h"

namespace {

// A bitmap row as it is combined with the band: source bits from a bit
// offset, masked as the mode asks. Byte j holds the bits for the columns
// origin + 8j .. origin + 8j + 7.
struct MaskedRow {
  const BYTE* source;
  int64_t sourceBytes;
  int64_t sourceBit;  // the source bit at the row's origin column
  int mode;
  uint32_t polarity;
  uint32_t grey;
  BYTE halftone[2];
  int density;  // < 0 lighten (AND), > 0 darken (OR)
  BYTE densityRow[2];

  BYTE SourceByte(int64_t i) const { return i >= 0 && i < sourceBytes ? source[i] : BYTE(0); }

  // Eight source bits from a bit offset (bits outside the source are 0).
  BYTE SourceBits(int64_t bit) const {
    const int64_t q = bit >= 0 ? bit / 8 : -((-bit + 7) / 8);
    const uint32_t shift = uint32_t(bit - q * 8);
    if (shift == 0) return SourceByte(q);
    return BYTE((SourceByte(q) << shift) | (SourceByte(q + 1) >> (8 - shift)));
  }

  BYTE Byte(int64_t j) const {
    BYTE s = SourceBits(sourceBit + 8 * j);
    const BYTE h = halftone[j & 1];
    if (mode == 1) {
      if (polarity == 2) s = BYTE(~s);
      if (grey > 0) s &= h;
      if (density < 0) s &= densityRow[j & 1];
      if (density > 0) s |= densityRow[j & 1];
    } else {
      if (grey > 0) s &= h;
      if (polarity == 2) s = BYTE(~s);
    }
    return s;
  }

  // Eight composed bits from bit offset `bit` of the row (may be negative).
  BYTE Bits(int64_t bit) const {
    const int64_t q = bit >= 0 ? bit / 8 : -((-bit + 7) / 8);
    const uint32_t shift = uint32_t(bit - q * 8);
    if (shift == 0) return Byte(q);
    return BYTE((Byte(q) << shift) | (Byte(q + 1) >> (8 - shift)));
  }
};

// Cell row of the halftone table at (x, page row), as two bytes.
void HalftoneRow(uint32_t cell, uint32_t polarity, uint32_t x, uint32_t pageRow, BYTE out[2]) {
  PatternRow row;
  GetPatternRow(HalftoneCell(cell), kHalftoneRowBytes, kHalftoneRows, polarity, x, pageRow, &row);
  out[0] = row.bytes[0];
  out[1] = row.bytes[1];
}

// Floor of bit / 8 and the bit's place in its byte, for negative bits too.
int64_t ByteOf(int64_t bit) { return bit >= 0 ? bit / 8 : -((-bit + 7) / 8); }

// Eight bits from `shift` (0..7) of the bytes a and b.
BYTE Across(BYTE a, BYTE b, uint32_t shift) { return shift ? BYTE((a << shift) | (b >> (8 - shift))) : a; }

// The band bytes [k, last] of a line combined with the values next() gives
// in turn; the first and last bytes keep the bits outside [x0, x1).
template <typename Next>
void CombineBytes(BYTE* line, uint32_t operation, int64_t left, int64_t k, int64_t last, int64_t x0, int64_t x1,
                  Next next) {
  auto edge = [&](int64_t i) {
    const int64_t start = left + 8 * i;
    BYTE mask = 0xFF;
    if (start < x0) mask &= BYTE(0xFF >> (x0 - start));
    if (start + 8 > x1) mask &= BYTE(0xFF << (start + 8 - x1));
    return mask;
  };
  auto run = [&](auto op) {
    for (int64_t i = k; i <= last; ++i) {
      const BYTE mask = i == k || i == last ? edge(i) : BYTE(0xFF);
      op(line[i], BYTE(next() & mask), mask);
    }
  };
  switch (operation) {
    case 1: run([](BYTE& b, BYTE v, BYTE) { b = BYTE(b | v); }); break;                        // OrBitmapRow
    case 2: run([](BYTE& b, BYTE v, BYTE mask) { b = BYTE(b & (v | BYTE(~mask))); }); break;   // AndBitmapRow
    case 3: run([](BYTE& b, BYTE v, BYTE) { b = BYTE(b ^ v); }); break;                        // XorBitmapRow
    default: run([](BYTE& b, BYTE v, BYTE mask) { b = BYTE((b & BYTE(~mask)) | v); }); break;  // CopyBitmapRow
  }
}

// Combines the row's bits for the columns [x0, x1) with band row y; the row's
// bit 0 lies at column origin. Bits outside the columns keep their value.
// Each band byte takes one step of two running byte streams (source bytes,
// then composed ones) at fixed shifts, so no byte is composed twice. Kept
// inline in the row drawing: a text page calls it for every glyph row.
[[gnu::always_inline]] inline void CombineRow(BandSurface* r, uint32_t operation, int32_t y, int64_t x0, int64_t x1,
                                              int64_t origin, const MaskedRow& row) {
  BYTE* line = r->bandBuffer + size_t(y) * r->bytesPerRow;
  const int64_t left = r->bandLeft;
  const int64_t k = (x0 - left) / 8, last = (x1 - 1 - left) / 8;
  const int64_t bit = left + 8 * k - origin;  // the row bit at the first band byte
  if (row.grey == 0 && row.density == 0) {
    // Unmasked: a composed byte is its source bits, inverted under polarity
    // 2 either way, so the band takes the source at one shift.
    const BYTE flip = row.polarity == 2 ? 0xFF : 0x00;
    const int64_t first = row.sourceBit + bit;
    const int64_t q0 = ByteOf(first);
    const uint32_t shift = uint32_t(first - 8 * q0);
    // Inside the edge bytes, eight band bytes a step wherever their source
    // bytes and the one after them lie in the source.
    const int64_t wordsFrom = std::max<int64_t>(k + 1, k - q0);
    const int64_t sourceEnd = k - q0 + row.sourceBytes - 9;  // last band byte whose 9 source bytes are readable
    const int64_t words = std::max<int64_t>(0, (std::min<int64_t>(last - 1, sourceEnd + 7) - wordsFrom + 1) / 8);
    // The band bytes [from, to] from source byte q on.
    auto bytes = [&](int64_t from, int64_t to) {
      int64_t q = q0 + (from - k);
      BYTE current = row.SourceByte(q);
      CombineBytes(line, operation, left, from, to, x0, x1, [&] {
        const BYTE following = row.SourceByte(++q);
        const BYTE v = BYTE(Across(current, following, shift) ^ flip);
        current = following;
        return v;
      });
    };
    if (words == 0) {
      // Rows of a few bytes (glyphs): one pass, on its own so that it stays
      // inlined here.
      int64_t q = q0;
      BYTE current = row.SourceByte(q);
      CombineBytes(line, operation, left, k, last, x0, x1, [&] {
        const BYTE following = row.SourceByte(++q);
        const BYTE v = BYTE(Across(current, following, shift) ^ flip);
        current = following;
        return v;
      });
      return;
    }
    bytes(k, wordsFrom - 1);
    const uint64_t flipWord = flip ? ~uint64_t(0) : 0;
    const BYTE* src = row.source + (q0 + (wordsFrom - k));
    BYTE* band = line + wordsFrom;
    for (int64_t n = 0; n < words; ++n, src += 8, band += 8) {
      uint64_t s;
      std::memcpy(&s, src, 8);
      s = __builtin_bswap64(s) << shift;
      if (shift) s |= uint64_t(src[8]) >> (8 - shift);
      s = __builtin_bswap64(s ^ flipWord);
      uint64_t b;
      std::memcpy(&b, band, 8);
      switch (operation) {
        case 1: b |= s; break;
        case 2: b &= s; break;
        case 3: b ^= s; break;
        default: b = s; break;
      }
      std::memcpy(band, &b, 8);
    }
    bytes(wordsFrom + 8 * words, last);
    return;
  }
  int64_t j = ByteOf(bit);
  const uint32_t shift = uint32_t(bit - 8 * j);
  BYTE current = row.Byte(j);
  CombineBytes(line, operation, left, k, last, x0, x1, [&] {
    const BYTE following = row.Byte(++j);
    const BYTE v = Across(current, following, shift);
    current = following;
    return v;
  });
}

// What every row of one bitmap shares: its columns, the drawing state and
// the masks, all but the rows' halftone phases.
struct RowsSetup {
  int64_t origin = 0, x0 = 0, x1 = 0;
  uint32_t operation = 0;
  int64_t densityCell = 0;
  MaskedRow row{};
};

// False when no row of the bitmap can be drawn.
bool SetUpRows(BandSurface* r, int32_t x, int32_t width, int mode, bool clipped, int32_t clipLeft, int32_t clipRight,
               RowsSetup& s) {
  if (!r->bandBuffer || r->bytesPerRow == 0) return false;
  const int64_t right = std::min<int64_t>(r->bandRight, int64_t(r->bandLeft) + int64_t(r->bytesPerRow) * 8);
  // The row's origin after the cut to the band; the columns drawn.
  s.origin = std::max<int64_t>(x, r->bandLeft);
  s.x0 = s.origin;
  s.x1 = std::min<int64_t>(int64_t(x) + width, right);
  if (clipped) {
    s.x0 = std::max<int64_t>(s.x0, clipLeft);
    s.x1 = std::min<int64_t>(s.x1, clipRight);
  }
  if (s.x1 <= s.x0) return false;
  const DrawState state = GetDrawState(r);
  if (state.operation > 4) return false;
  s.operation = state.operation;
  MaskedRow& row = s.row;
  row.sourceBytes = (int64_t(width) + 7) / 8;
  row.sourceBit = s.origin - x;
  row.mode = mode;
  row.polarity = state.polarity;
  row.grey = MonochromeGrey(r, state.foreGrey);
  if (mode == 1 && r->setting285 != 0) {
    // Density: negative values take dots away, positive ones add them; the
    // cell is clamped to the table.
    const int64_t v = r->setting285;
    s.densityCell = std::clamp<int64_t>(v < 0 ? 200 + 2 * v : 2 * v, 0, 256);
    row.density = v < 0 ? -1 : 1;
  }
  return true;
}

// One row of the bitmap at band row y, `rows` rows checked against the band.
int DrawSetUpRow(BandSurface* r, RowsSetup& s, int32_t y, int32_t rows, const BYTE* source) {
  const int64_t pageRow = int64_t(y) + r->bandTop;
  const int64_t bottom = r->bandBottom;
  if (y < 0 || pageRow > bottom || pageRow + rows < r->bandTop || pageRow + rows > bottom) return 0;
  if (uint64_t(y + 1) * r->bytesPerRow > r->bandBufferSize) return 0;
  MaskedRow& row = s.row;
  row.source = source;
  // Only a grey masks the row with the halftone.
  if (row.grey > 0)
    HalftoneRow(row.grey >= 255 ? 256 : row.grey, row.mode == 1 ? 1 : row.polarity, uint32_t(s.origin),
                uint32_t(pageRow), row.halftone);
  if (row.density != 0) HalftoneRow(uint32_t(s.densityCell), 2, uint32_t(s.origin), uint32_t(pageRow), row.densityRow);
  CombineRow(r, s.operation, y, s.x0, s.x1, s.origin, row);
  r->bandDirty = 1;
  return 1;
}

int DrawRow(JobOutputStream* stream, int32_t x, int32_t y, int32_t width, int32_t rows, const BYTE* source, int mode,
            bool clipped, int32_t clipLeft, int32_t clipRight) {
  if (!source) return 1;
  if (!stream || width <= 0) return 0;
  BandSurface* r = StreamBandSurface(stream);
  RowsSetup s;
  if (!SetUpRows(r, x, width, mode, clipped, clipLeft, clipRight, s)) return 0;
  return DrawSetUpRow(r, s, y, rows, source);
}

// Rows y .. y + count - 1 of a bitmap, set up once.
void DrawRows(JobOutputStream* stream, int32_t x, int32_t y, int32_t count, int32_t width, const BYTE* source,
              size_t sourceRowBytes, int mode, bool clipped, int32_t clipLeft, int32_t clipRight) {
  if (!source || !stream || width <= 0 || count <= 0) return;
  BandSurface* r = StreamBandSurface(stream);
  RowsSetup s;
  if (!SetUpRows(r, x, width, mode, clipped, clipLeft, clipRight, s)) return;
  for (int32_t i = 0; i < count; ++i) DrawSetUpRow(r, s, y + i, 1, source + size_t(i) * sourceRowBytes);
}

}  // namespace

int DrawBitmapRow(JobOutputStream* stream, int32_t x, int32_t y, int32_t width, int32_t rows, const BYTE* source,
                  uint32_t, int mode) {
  return DrawRow(stream, x, y, width, rows, source, mode, false, 0, 0);
}

int DrawBitmapRowClipped(JobOutputStream* stream, int32_t x, int32_t y, int32_t width, int32_t rows, const BYTE* source,
                         uint32_t, int32_t clipLeft, int32_t clipRight, int mode) {
  return DrawRow(stream, x, y, width, rows, source, mode, true, clipLeft, clipRight);
}

void DrawBitmapRows(JobOutputStream* stream, int32_t x, int32_t y, int32_t count, int32_t width, const BYTE* source,
                    uint32_t sourceRowBytes, int mode) {
  DrawRows(stream, x, y, count, width, source, sourceRowBytes, mode, false, 0, 0);
}

void DrawBitmapRowsClipped(JobOutputStream* stream, int32_t x, int32_t y, int32_t count, int32_t width,
                           const BYTE* source, uint32_t sourceRowBytes, int32_t clipLeft, int32_t clipRight, int mode) {
  DrawRows(stream, x, y, count, width, source, sourceRowBytes, mode, true, clipLeft, clipRight);
}
