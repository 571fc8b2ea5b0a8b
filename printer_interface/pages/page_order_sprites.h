// The sprite ids of the page-order layer of the layout picture other than the
// one-page table: one sprite per table, sheet orientation, rotation mode and
// page variant, and one second sprite (the sheet behind) per family and
// orientation. The resource generator draws them from the same numbering.
#pragma once

#include <cstdint>

namespace page_order {

enum Family : uint32_t { kMode1 = 0, kMode2 = 1, kTwoUp = 2, kFourUp = 3, kEightUp = 4 };

constexpr uint32_t kBase = 1100;
constexpr uint32_t kTables[] = {12, 2, 2, 4, 4};
// Families of 25-entry tables have the page-variant keys too.
constexpr bool HasVariants(uint32_t family) { return family >= kTwoUp; }
constexpr uint32_t SpritesOf(uint32_t family) { return kTables[family] * 2 * 4 * (HasVariants(family) ? 3 : 1); }
constexpr uint32_t FirstOf(uint32_t family) {
  uint32_t id = kBase;
  for (uint32_t f = 0; f < family; ++f) id += SpritesOf(f);
  return id;
}
constexpr uint32_t kSecondBase = FirstOf(kEightUp) + SpritesOf(kEightUp);

// landscape 0 or 1, rotation mode 0-3, variant 0-2.
constexpr uint32_t Sprite(uint32_t family, uint32_t table, uint32_t landscape, uint32_t rotation, uint32_t variant) {
  const uint32_t index = (table * 2 + landscape) * 4 + rotation;
  return FirstOf(family) + (HasVariants(family) ? index * 3 + variant : index);
}
// Families with second sprites: mode 2, two-, four- and eight-up.
constexpr uint32_t SecondSprite(uint32_t family, uint32_t landscape) {
  return kSecondBase + (family - kMode2) * 2 + landscape;
}
constexpr uint32_t kLast = SecondSprite(kEightUp, 1);
// The mark of reverse order under the sheet (one page a sheet).
constexpr uint32_t kReverseMark = kLast + 1;
static_assert(kReverseMark < 1536, "the block stays below the ids of other resources");

// Where a sprite's top-left lies in the picture's table coordinates.
struct Spot {
  uint8_t x, y;
};
struct Spots {
  Spot front, back;  // on the sheet in front, on the sheet behind
};

// The plain sheets of one page layout (sprites 350 and 351), by landscape:
// where they lie and their size. The page layers lie on them.
constexpr Spots kSheetSpots[2] = {{{74, 51}, {48, 37}}, {{60, 67}, {38, 47}}};
constexpr uint8_t kSheetWidth[2] = {40, 54}, kSheetHeight[2] = {54, 40};

// The page-order sprite and its second sprite of a family by landscape and
// variant.
constexpr Spots OrderSpots(uint32_t family, uint32_t landscape, uint32_t variant) {
  switch (family) {
    case kMode1: return landscape ? Spots{{33, 42}, {0, 0}} : Spots{{43, 32}, {0, 0}};
    case kMode2: return landscape ? Spots{{74, 51}, {43, 37}} : Spots{{60, 67}, {33, 44}};
    case kTwoUp:
      if (!landscape) return variant == 1 ? Spots{{81, 59}, {53, 49}} : Spots{{82, 64}, {56, 45}};
      return variant == 2 ? Spots{{72, 73}, {47, 54}} : Spots{{69, 78}, {51, 52}};
    case kFourUp: return landscape ? Spots{{65, 72}, {44, 52}} : Spots{{79, 56}, {53, 43}};
    default: return landscape ? Spots{{60, 67}, {uint8_t(variant == 2 ? 39 : 38), 47}} : Spots{{73, 51}, {48, 37}};
  }
}

// The lines of two, four and eight pages a sheet (sprites 403-406, 479, 480).
constexpr Spots GridSpots(uint32_t pages, uint32_t landscape) {
  switch (pages) {
    case 2: return landscape ? Spots{{72, 72}, {51, 52}} : Spots{{81, 59}, {55, 45}};
    case 4: return landscape ? Spots{{65, 72}, {44, 52}} : Spots{{79, 57}, {53, 43}};
    default: return landscape ? Spots{{59, 67}, {38, 47}} : Spots{{73, 52}, {47, 38}};
  }
}

// The pages per sheet of a family's sprites (mode 1 shows a grid of pages,
// mode 2 a booklet spread).
constexpr uint32_t PagesOf(uint32_t family, uint32_t table) {
  constexpr uint32_t kGridPages[] = {4, 9, 16};  // grids 514, 771, 1028
  switch (family) {
    case kMode1: return kGridPages[table / 4];
    case kMode2:
    case kTwoUp: return 2;
    case kFourUp: return 4;
    default: return 8;
  }
}

}  // namespace page_order
