// The system's own icons that LoadIconW gives for a null module: the error,
// question, warning and information marks message boxes show beside their
// text. Drawn once each, 32 x 32, a coloured sign with a white or black mark.
#include "platform/ui/system_icons.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/gdi/gdi_palette_icon.h"

namespace {

constexpr int kSize = 32;

// The marks, 5 x 7 cells each drawn as 3 x 3 pixels.
using Mark = std::array<const char*, 7>;
constexpr Mark kExclamation = {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."};
constexpr Mark kLetterI = {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."};
constexpr Mark kQuestion = {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."};
constexpr Mark kCross = {".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "....."};

struct Look {
  bool triangle;
  COLORREF sign;
  COLORREF mark;
  const Mark* glyph;
};

bool PickLook(WORD id, Look* look) {
  switch (id) {
    case kSystemIconError: *look = {false, RGB(200, 30, 30), RGB(255, 255, 255), &kCross}; return true;
    case kSystemIconQuestion: *look = {false, RGB(30, 90, 200), RGB(255, 255, 255), &kQuestion}; return true;
    case kSystemIconWarning: *look = {true, RGB(245, 190, 20), RGB(0, 0, 0), &kExclamation}; return true;
    case kSystemIconInformation: *look = {false, RGB(30, 90, 200), RGB(255, 255, 255), &kLetterI}; return true;
    default: return false;
  }
}

// Whether pixel (x, y) lies on the sign: a triangle standing on its base,
// or a circle filling the square.
bool OnSign(bool triangle, int x, int y) {
  const double cx = x + 0.5 - kSize / 2.0, cy = y + 0.5;
  if (!triangle) return cx * cx + (cy - kSize / 2.0) * (cy - kSize / 2.0) <= 15.0 * 15.0;
  return cy >= 2 && cy <= kSize - 2 && std::abs(cx) <= (cy - 2) * 0.58;
}

HICON Draw(const Look& look) {
  constexpr size_t kAndRow = ((kSize + 15) / 16) * 2;
  std::vector<BYTE> andBits(kAndRow * kSize, 0), xorBits(size_t(kSize) * kSize * 4, 0);
  // The mark sits in the middle of a circle, low in a triangle's wider part.
  const int left = (kSize - 15) / 2, top = look.triangle ? 9 : (kSize - 21) / 2;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      BYTE* px = &xorBits[(size_t(y) * kSize + x) * 4];
      if (!OnSign(look.triangle, x, y)) {
        andBits[size_t(y) * kAndRow + x / 8] |= BYTE(0x80 >> (x % 8));
        continue;
      }
      const int mx = (x - left) / 3, my = (y - top) / 3;
      const bool mark = x >= left && y >= top && mx < 5 && my < 7 && (*look.glyph)[my][mx] == '#';
      const COLORREF c = mark ? look.mark : look.sign;
      px[0] = GetBValue(c);
      px[1] = GetGValue(c);
      px[2] = GetRValue(c);
      px[3] = 0xFF;
    }
  return CreateIcon(nullptr, kSize, kSize, 1, 32, andBits.data(), xorBits.data());
}

}  // namespace

HICON LoadSystemIcon(WORD id) {
  Look look{};
  if (!PickLook(id, &look)) return nullptr;
  // Shared for the process's life, as the system's icons are.
  static auto* drawn = new std::map<WORD, HICON>;
  auto it = drawn->find(id);
  if (it != drawn->end()) return it->second;
  HICON icon = Draw(look);
  if (icon) {
    pk::gdi::MarkIconShared(icon);
    (*drawn)[id] = icon;
  }
  return icon;
}
