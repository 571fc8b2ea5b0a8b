// The layout preview picture: reads the settings it follows, chooses one
// entry of a fixed sprite table per layer slot and composes the sprites in a
// fixed order into a picture list. Positions are the table's plus a base, the
// page shift for the pages and the picture offset for everything, less 13.
#include "printer_interface/pages/layout_preview.h"

#include <initializer_list>

#include "platform/win/base/win_memory.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/pages/page_order_sprites.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"

namespace {

// Turns the print settings into a list of positioned bitmaps. BuildLayoutPicture reads the
// settings into a record, derives lookup keys from it, has PlanLayoutPicture choose and order the
// sprites, then loads their bitmaps. The record is also shared working state: some layer builders
// write the page shift or picture offset into it, so layers must be selected before positions are
// worked out. Sprite tables are allocated per call and freed once the plan has copied what it
// needs. The finished list passes to the caller.
struct Row {
  BYTE key;
  DWORD sprite;
  BYTE x, y;
  DWORD second = 0;
  BYTE secondX = 0, secondY = 0;
};

// A table of the rows, ended by key 255 with sprite 0.
LayoutSprite* MakeTable(std::initializer_list<Row> rows) {
  // One entry more than the rows, in zeroed memory. The caller owns the table; PlanLayoutPicture
  // frees those chosen through SelectLayoutLayers.
  auto* table = static_cast<LayoutSprite*>(GlobalAlloc(GPTR, sizeof(LayoutSprite) * (rows.size() + 1)));
  if (!table) return nullptr;
  LayoutSprite* out = table;
  for (const Row& r : rows) {
    out->key = r.key;
    out->sprite = r.sprite;
    out->x = r.x;
    out->y = r.y;
    out->second = r.second;
    out->secondX = r.secondX;
    out->secondY = r.secondY;
    ++out;
  }
  // The end entry's sprite is still 0 from the allocation, and that 0 is what stops
  // FindLayoutSprite. A real row must therefore never have sprite 0.
  out->key = kLayoutTableEnd;
  return table;
}

// A two-entry table: portrait (key 0) and landscape (key 1), no second sprites.
LayoutSprite* Pair(DWORD portrait, BYTE px, BYTE py, DWORD landscape, BYTE lx, BYTE ly) {
  return MakeTable({{0, portrait, px, py}, {1, landscape, lx, ly}});
}

// Tests the orientation of the sheet, not of the document; the two differ with two or eight pages
// per sheet.
bool Portrait(const LayoutPreviewSettings* r) { return r->sheetOrientation == 1; }

// Replaces the shift and doesn't add to it, so the last builder to call it wins. It moves only the
// front sprites of the pages-per-sheet and page-order layers.
void SetShift(LayoutPreviewSettings* r, INT sx, INT sy) {
  r->pageShiftX = sx;
  r->pageShiftY = sy;
}
// Also replaces the old value, but moves every sprite of the picture.
void SetOffset(LayoutPreviewSettings* r, INT gx, INT gy) {
  r->offsetX = gx;
  r->offsetY = gy;
}

// The index selects a sprite column in the collation layer and a group of four tables in the
// page-order layer. -1 makes both fall back to their one-page sprites.
int GridIndex(WORD grid) {
  switch (grid) {
    case 514: return 0;
    case 771: return 1;
    case 1028: return 2;
    default: return -1;
  }
}

// The two paper groups use the same pair of sprites the other way round: for edge symbol A 10 this
// group has 927 for portrait and 928 for landscape, PaperB 928 and 927.
bool PaperA(SHORT paper) { return paper == 8 || paper == 12; }
bool PaperB(SHORT paper) { return paper == 9 || paper == 13; }

// The edge cases of the collation and sheet layers in layout mode 0: which of
// the table rows applies, from edge symbol A (or B when A is 0) and duplex.
enum EdgeCase {
  kEdgeNone,
  kEdgePlain,
  kEdgeA4D2,
  kEdgeA4D3,
  kEdgeBothLeft,
  kEdgeA6D2,
  kEdgeA6D3,
  kEdgeTop,
  kEdgeA8D13,
  kEdgeA8D2
};

// B counts only while A is 0: A 0 with B 3 gives the same case as A 5. Where duplex matters the
// case tells which orientation moves, so A 4 with duplex 2 moves the portrait sheet and with
// duplex 3 the landscape one. The builders of both symbols must shift the pages to agree with it.
EdgeCase EdgeCaseOf(const LayoutPreviewSettings* r) {
  const WORD a = r->edgeSymbolA, b = r->edgeSymbolB;
  const SHORT d = r->duplex;
  switch (a) {
    case 0:
      if (b <= 2 || b == 5) return kEdgePlain;
      if (b == 3) return kEdgeBothLeft;
      if (b == 4) return kEdgeTop;
      return kEdgeNone;
    case 1:
    case 2:
    case 3:
    case 9:
    case 10: return kEdgePlain;
    case 4: return d == 1 ? kEdgePlain : d == 2 ? kEdgeA4D2 : kEdgeA4D3;
    case 5: return kEdgeBothLeft;
    case 6: return d == 1 ? kEdgeBothLeft : d == 2 ? kEdgeA6D2 : kEdgeA6D3;
    case 7: return kEdgeTop;
    // Duplex 1 and 3 share a case.
    case 8: return d == 2 ? kEdgeA8D2 : kEdgeA8D13;
    default: return kEdgeNone;
  }
}

// The width must equal the size of the field the function returns, since Store writes through an
// untyped pointer.
struct SettingField {
  WORD id;
  int width;  // bytes; 0 a text
  void* (*field)(LayoutPreviewSettings*);
};

// Stores the value read into a field of its width.
void Store(const SettingField& f, LayoutPreviewSettings* r, uint64_t v) {
  void* p = f.field(r);
  switch (f.width) {
    case 1: *static_cast<BYTE*>(p) = static_cast<BYTE>(v); break;
    case 2: *static_cast<WORD*>(p) = static_cast<WORD>(v); break;
    case 4: *static_cast<INT*>(p) = static_cast<INT>(v); break;
    default: {
      // A text: copied up to its 32 characters; an absent one stays empty.
      auto* out = static_cast<WCHAR*>(p);
      const auto* text = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(v));
      int n = 0;
      if (text)
        for (; n < 32 && text[n]; ++n) out[n] = text[n];
      // After 32 copied characters the terminator lands at index 32, so the field needs room for
      // 33.
      out[n] = 0;
    }
  }
}

// The lambda captures nothing and so converts to the plain function pointer the table holds.
#define PK_FIELD(name) ([](LayoutPreviewSettings* r) -> void* { return &r->name; })
const SettingField kFields[] = {
    {setting_id::kOutputOrientation, 2, PK_FIELD(pageVariant)},
    {setting_id::kDmOrientation, 2, PK_FIELD(orientation)},
    {setting_id::kDmCollate, 4, PK_FIELD(collate)},
    {setting_id::kPaperSource, 2, PK_FIELD(paperSource)},
    {setting_id::kPjlMediaType, 2, PK_FIELD(mediaKind)},
    {setting_id::kDmDuplex, 2, PK_FIELD(duplex)},
    {setting_id::kAddedSheets, 4, PK_FIELD(addedSheets)},
    {setting_id::kPagesPerSheet, 2, PK_FIELD(pagesPerSheet)},
    {setting_id::kPagesPerSheetCode, 2, PK_FIELD(pageOrder)},
    {setting_id::kLayoutMode, 2, PK_FIELD(layoutMode)},
    {setting_id::kPosterTiles, 2, PK_FIELD(mode1Grid)},
    {setting_id::kPosterOnly, 4, PK_FIELD(mode1Variant)},
    {setting_id::kStampNameField, 0, PK_FIELD(symbolText)},
    {setting_id::kPositionSource1, 2, PK_FIELD(edgeSymbolA)},
    {setting_id::kPositionSource2, 2, PK_FIELD(edgeSymbolB)},
    {setting_id::kDmPaperSize, 2, PK_FIELD(paperSize)},
    {setting_id::kBookletVariant, 2, PK_FIELD(mode2Variant)},
    {setting_id::kBookletOnly, 4, PK_FIELD(mode2Flag)},
    {setting_id::kImageRotate, 1, PK_FIELD(rotationMode)},
    {setting_id::kSheetStyle, 1, PK_FIELD(sheetStyle)},
    {setting_id::kReverseOrder, 1, PK_FIELD(reverseOrder)},
};
#undef PK_FIELD

}  // namespace

// ---- Reading the settings -----------------------------------------------------------------------

int ReadPreviewSetting(const void* devMode, HWND page, WORD id, uint64_t* value) {
  // 0 with a value, 1 to keep the default, 4 for an error; `value` is written only with 0.
  if (!devMode || !value) return 4;
  SheetContext* sheet = GetWindowSheet(page);
  // A setting the page does not list, or one it hides or disables, keeps
  // its default.
  const INT status = sheet ? GetConstraintStatus(sheet, id) : -1;
  // A window without a sheet has status -1 and leaves here, so the sheet is not null when its
  // settings are read below.
  if (status == -1 || status == 1 || status == 6 || status == 7) return 1;
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t v = 0;
  if (GetSettingValue(id, devMode, sheet->working.settings, &type, &size, &v) != 0) return 4;
  *value = v;
  return 0;
}

// The record must come in holding its defaults, because skipped settings leave their fields
// untouched.
int ReadLayoutPreviewSettings(const void* devMode, HWND page, LayoutPreviewSettings* record) {
  if (!devMode || !record) return 4;
  for (const SettingField& f : kFields) {
    uint64_t v = 0;
    const int r = ReadPreviewSetting(devMode, page, f.id, &v);
    if (r == 1) continue;
    if (r != 0) return r;
    // For this setting only the value 1 counts as set: a 2 is stored as 0.
    if (f.id == 18) v = v == 1;
    Store(f, record, v);
  }
  SheetContext* sheet = GetWindowSheet(page);
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t colour = 0;
  // Read directly, past the constraint test, so it is taken even when the page hides it or the
  // window has no sheet.
  if (GetSettingValue(setting_id::kApplicabilitySwitch, devMode, sheet ? sheet->working.settings : nullptr, &type,
                      &size, &colour) != 0)
    return 4;
  record->colourMode = static_cast<WORD>(colour);

  // Two and eight pages per sheet turn the sheet across the document.
  const bool oneOrFour = record->pagesPerSheet == 1 || record->pagesPerSheet == 4;
  // Orientation 1 stays 1 with one or four pages and becomes 2 with two or eight; orientation 2
  // with eight pages becomes 1.
  record->sheetOrientation = (record->orientation != 1) == oneOrFour ? 2 : 1;
  // Media kind 3 holds only with paper source 4 or 260. With another source it falls back to 0,
  // and with it to the ordinary sheet sprites.
  if (record->mediaKind == 3 && record->paperSource != 4 && record->paperSource != 260) record->mediaKind = 0;
  return 0;
}

// Landscape with duplex 3, rotation 2 and page variant 1 gives sheet key 1, duplex key 1 + 4 = 5
// and order key 1 + 0x40 + 0x10 = 0x51. An orientation or duplex outside its known values returns
// 1 and leaves the keys unwritten.
int MakeLayoutKeys(const LayoutPreviewSettings* r, LayoutKeys* keys) {
  if (!r || !keys) return 1;
  BYTE l = 0;
  if (r->sheetOrientation == 1) l = 0;
  else if (r->sheetOrientation == 2) l = 1;
  else return 1;
  BYTE duplex = 0;
  switch (r->duplex) {
    case 1: duplex = 0; break;
    case 2: duplex = 2; break;
    case 3: duplex = 4; break;
    default: return 1;
  }
  BYTE order = l;
  if (r->rotationMode == 1) order += 8;
  else if (r->rotationMode == 2) order += 0x40;
  else if (r->rotationMode == 3) order += 0x80;
  // Layout mode 2 ignores the page variant, so there an unknown variant is no error either.
  if (r->layoutMode != 2) {
    if (r->pageVariant == 1) order += 0x10;
    else if (r->pageVariant == 2) order += 0x20;
    else if (r->pageVariant != 0) return 1;
  }
  keys->sheet = l;
  // Runs from 2 to 5 for the two duplex modes, the keys BuildDuplexLayer uses; duplex 1 leaves 0
  // or 1, which have no row there.
  keys->duplex = static_cast<BYTE>(l + duplex);
  keys->order = order;
  return 0;
}

// ---- The layer tables ---------------------------------------------------------------------------

LayoutSprite* BuildCollationLayer(LayoutPreviewSettings* r) {
  if (r->layoutMode == 1) {
    const int g = GridIndex(r->mode1Grid);
    if (g < 0) return Pair(308, 76, 53, 313, 62, 69);
    // First index the orientation, second the grid. Grid 771 with media kind 3 and no added sheets
    // takes column 1 of kMedia: 462 for portrait, 465 for landscape.
    static constexpr DWORD kStyled[2][3] = {{957, 955, 953}, {956, 954, 952}};
    static constexpr DWORD kAdded[2][3] = {{467, 468, 469}, {476, 477, 478}};
    static constexpr DWORD kMedia[2][3] = {{461, 462, 463}, {464, 465, 466}};
    static constexpr DWORD kPlain[2][3] = {{455, 456, 457}, {458, 459, 460}};
    if (r->mediaKind == 3 && r->addedSheets) {
      const auto& t = r->sheetStyle != 0 ? kStyled : kAdded;
      return Pair(t[0][g], 50, 39, t[1][g], 40, 49);
    }
    const auto& t = r->mediaKind == 3 ? kMedia : kPlain;
    return Pair(t[0][g], 43, 32, t[1][g], 33, 42);
  }
  if (r->layoutMode == 2) {
    // Moves the whole picture, not just this layer, and only when collation is on. The sprite
    // itself ends at 5 - 13 + 100 - 13 = 79 across and 5 - 13 + 144 - 13 = 123 down.
    SetOffset(r, -13, -13);
    return Pair(784, 100, 144, 784, 100, 144);
  }
  if (r->layoutMode != 0) return nullptr;
  // Media kind 3 is settled before the edge cases, which therefore don't move its collation
  // sprite.
  if (r->mediaKind == 3) {
    if (r->addedSheets) return Pair(r->sheetStyle != 0 ? 950 : 309, 81, 58, r->sheetStyle != 0 ? 951 : 310, 67, 74);
    return Pair(311, 76, 53, 312, 62, 69);
  }
  // The sprite has to follow the sheet to the side BuildSheetLayer puts it on. With A 4 and duplex
  // 2 the portrait one moves from x 76 to 5, while landscape stays at 62, 69.
  switch (EdgeCaseOf(r)) {
    case kEdgePlain: return Pair(308, 76, 53, 313, 62, 69);
    case kEdgeA4D2: return Pair(798, 5, 53, 313, 62, 69);
    case kEdgeA4D3: return Pair(308, 76, 53, 797, 0, 69);
    case kEdgeBothLeft: return Pair(798, 5, 53, 797, 0, 69);
    case kEdgeA6D2: return Pair(798, 5, 53, 795, 62, 0);
    case kEdgeA6D3: return Pair(796, 71, 0, 797, 0, 69);
    case kEdgeTop: return Pair(796, 71, 0, 795, 62, 0);
    case kEdgeA8D13: return Pair(796, 71, 0, 313, 62, 69);
    case kEdgeA8D2: return Pair(308, 76, 53, 795, 62, 0);
    default: return nullptr;
  }
}

LayoutSprite* BuildDuplexLayer(LayoutPreviewSettings* r) {
  // Keys 2 and 3 are duplex 2 in portrait and landscape, 4 and 5 the same for duplex 3. The edge
  // symbols decide which side the mark goes on: with A 4, key 2 uses 545 at x 88 where the plain
  // table has 314 at x 29.
  const WORD a = r->edgeSymbolA, b = r->edgeSymbolB;
  if ((a >= 1 && a <= 3) || (a == 0 && b <= 2))
    return MakeTable({{2, 314, 29, 32}, {3, 315, 33, 28}, {4, 317, 43, 14}, {5, 316, 15, 41}});
  if (a == 4) return MakeTable({{2, 545, 88, 32}, {3, 315, 33, 28}, {4, 317, 43, 14}, {5, 546, 89, 41}});
  if ((a >= 5 && a <= 7) || (a == 0 && (b == 3 || b == 4)))
    return MakeTable({{2, 545, 88, 32}, {3, 543, 33, 87}, {4, 542, 43, 90}, {5, 546, 89, 41}});
  if (a == 8) return MakeTable({{2, 314, 29, 32}, {3, 543, 33, 87}, {4, 542, 43, 90}, {5, 316, 15, 41}});
  // Reached with A above 8, or A 0 with B above 4; the picture then has no duplex mark.
  return nullptr;
}

LayoutSprite* BuildColourLayer(LayoutPreviewSettings* r) {
  // Layout mode 2 swaps the two sprites: 375 is its portrait one and 376 its landscape one.
  if (r->layoutMode == 2) return Pair(375, 33, 17, 376, 41, 31);
  return Pair(376, 48, 37, 375, 37, 47);
}

LayoutSprite* BuildAddedSheetLayer(LayoutPreviewSettings* r) {
  const DWORD p = r->sheetStyle != 0 ? 1007 : 350, l = r->sheetStyle != 0 ? 1006 : 351;
  if (r->layoutMode == 1) return Pair(p, 50, 39, l, 40, 49);
  // The second sprite is the same picture further up and left, for the sheet behind. It is drawn
  // in layout mode 0 only.
  return MakeTable({{0, p, 81, 58, p, 55, 44}, {1, l, 67, 74, l, 45, 54}});
}

LayoutSprite* BuildSheetLayer(LayoutPreviewSettings* r) {
  const bool media = r->mediaKind == 3;
  if (r->layoutMode == 1) return media ? Pair(348, 43, 32, 349, 33, 42) : Pair(350, 43, 32, 351, 33, 42);
  if (r->layoutMode == 2) return r->mode2Flag ? Pair(557, 56, 67, 555, 74, 47) : Pair(554, 56, 67, 553, 74, 47);
  if (r->layoutMode != 0) return nullptr;
  // With media kind 3 the sheet keeps its place whatever the edge symbols are.
  if (media) return MakeTable({{0, 348, 74, 51, 348, 48, 37}, {1, 349, 60, 67, 349, 38, 47}});
  if (r->edgeSymbolA > 10) return nullptr;
  struct Place {
    BYTE px, py, lx, ly;
  } at{74, 51, 60, 67};
  // Moves the front sheet alone; the one behind stays at 48, 37 or 38, 47. A 8 with duplex 2, for
  // example, keeps portrait at 74, 51 and lifts landscape from y 67 to 25.
  switch (EdgeCaseOf(r)) {
    case kEdgeA4D2: at = {17, 51, 60, 67}; break;
    case kEdgeA4D3: at = {74, 51, 12, 67}; break;
    case kEdgeBothLeft: at = {17, 51, 12, 67}; break;
    case kEdgeA6D2: at = {17, 51, 60, 25}; break;
    case kEdgeA6D3: at = {74, 25, 12, 67}; break;
    case kEdgeTop: at = {74, 25, 60, 25}; break;
    case kEdgeA8D13: at = {74, 25, 60, 67}; break;
    case kEdgeA8D2: at = {74, 51, 60, 25}; break;
    default: break;  // plain, and A 0 with B above 5
  }
  return MakeTable({{0, 350, at.px, at.py, 350, 48, 37}, {1, 351, at.lx, at.ly, 351, 38, 47}});
}

LayoutSprite* BuildPagesPerSheetLayer(LayoutPreviewSettings* r) {
  DWORD portrait = 0, landscape = 0;
  switch (r->pagesPerSheet) {
    case 2: portrait = 403, landscape = 404; break;
    case 4: portrait = 405, landscape = 406; break;
    case 8: portrait = 479, landscape = 480; break;
    default: return nullptr;
  }
  // Front and back use the same grid sprite, so only the spots differ; they are asked for with 0
  // for portrait and 1 for landscape.
  const page_order::Spots p = page_order::GridSpots(r->pagesPerSheet, 0),
                          l = page_order::GridSpots(r->pagesPerSheet, 1);
  return MakeTable({{0, portrait, p.front.x, p.front.y, portrait, p.back.x, p.back.y},
                    {1, landscape, l.front.x, l.front.y, landscape, l.back.x, l.back.y}});
}

namespace {

// These bits must stay the same as those MakeLayoutKeys adds, or the order key finds no entry.
constexpr BYTE kRotationBits[4] = {0, 8, 0x40, 0x80};
constexpr BYTE kVariantBits[3] = {0, 0x10, 0x20};

// A page-order table of a family: every rotation key of both orientations,
// with the page-variant keys for the families that have them.
LayoutSprite* PageOrderTable(uint32_t family, uint32_t table) {
  const bool variants = page_order::HasVariants(family);
  // Two orientations by four rotations make 8 entries, times three variants 24. In a table without
  // variants a key that carries a variant bit finds nothing.
  const int count = variants ? 24 : 8;
  auto* t = static_cast<LayoutSprite*>(GlobalAlloc(GPTR, sizeof(LayoutSprite) * (count + 1)));
  if (!t) return nullptr;
  LayoutSprite* e = t;
  for (uint32_t l = 0; l < 2; ++l)
    for (uint32_t rot = 0; rot < 4; ++rot)
      for (uint32_t v = 0; v < (variants ? 3u : 1u); ++v) {
        // Landscape with rotation 3 and variant 2 gives 1 + 0x80 + 0x20 = 0xA1. The bits don't
        // overlap, so no two entries share a key.
        e->key = static_cast<BYTE>(l + kRotationBits[rot] + kVariantBits[v]);
        e->sprite = page_order::Sprite(family, table, l, rot, v);
        const page_order::Spots at = page_order::OrderSpots(family, l, v);
        const BYTE x = at.front.x, y = at.front.y, sx = at.back.x, sy = at.back.y;
        e->x = x;
        e->y = y;
        // For the mode 1 family the second sprite stays 0 from the zeroed block, which means none.
        if (family != page_order::kMode1) {
          e->second = page_order::SecondSprite(family, l);
          e->secondX = sx;
          e->secondY = sy;
        }
        ++e;
      }
  e->key = kLayoutTableEnd;
  return t;
}

LayoutSprite* OnePageTable() {
  return MakeTable({{0, 347, 91, 72, 306, 57, 57},
                    {1, 346, 84, 78, 306, 57, 58},
                    {8, 346, 83, 72, 306, 57, 57},
                    {9, 346, 84, 78, 307, 57, 58},
                    {0x40, 347, 91, 72, 307, 57, 57},
                    {0x41, 347, 84, 78, 306, 57, 58},
                    {0x80, 346, 83, 72, 307, 57, 57},
                    {0x81, 347, 84, 78, 307, 57, 58}});
}

// Page orders 4, 5 and 6 choose tables 2-4 of the four- and eight-up families.
uint32_t OrderTable(WORD pageOrder) { return pageOrder >= 4 && pageOrder <= 6 ? pageOrder - 3u : 0u; }

}  // namespace

LayoutSprite* BuildPageOrderLayer(LayoutPreviewSettings* r) {
  switch (r->layoutMode) {
    case 1: {
      const int g = GridIndex(r->mode1Grid);
      if (g < 0) return OnePageTable();
      // Four tables per grid: 2 is added for media kind 3 and 1 for the variant. Grid 1028 with
      // both gives 2 * 4 + 2 + 1 = 11.
      const uint32_t table = static_cast<uint32_t>(g) * 4 + (r->mediaKind == 3 ? 2 : 0) + (r->mode1Variant ? 1 : 0);
      return PageOrderTable(page_order::kMode1, table);
    }
    case 2: return PageOrderTable(page_order::kMode2, r->mode2Variant != 0 ? 1 : 0);
    case 0:
      switch (r->pagesPerSheet) {
        case 2: return PageOrderTable(page_order::kTwoUp, r->pageOrder == 2 ? 1 : 0);
        // Order 5 gives table index 2; orders outside 4 to 6 give index 0.
        case 4: return PageOrderTable(page_order::kFourUp, OrderTable(r->pageOrder));
        case 8: return PageOrderTable(page_order::kEightUp, OrderTable(r->pageOrder));
        default: return OnePageTable();
      }
    default: return nullptr;
  }
}

LayoutSprite* BuildTextSymbolLayer(LayoutPreviewSettings* r) {
  if (r->layoutMode == 2) return Pair(424, 26, 46, 424, 36, 39);
  return Pair(424, 68, 39, 424, 78, 49);
}

// Besides the symbol's table, sets the shift and offset that make room for it. Both must match
// EdgeCaseOf, which places the sheet for the same symbol and duplex, or the pages would leave
// their sheet.
LayoutSprite* BuildEdgeSymbolALayer(LayoutPreviewSettings* r) {
  const bool portrait = Portrait(r);
  const SHORT d = r->duplex;
  switch (r->edgeSymbolA) {
    case 1: return Pair(537, 29, 44, 537, 19, 44);
    case 2: return Pair(540, 29, 33, 540, 19, 43);
    case 3: return Pair(539, 45, 18, 539, 46, 28);
    case 4:
      if (d == 2 && portrait) {
        // -57 is how far BuildSheetLayer moves the portrait sheet (74 to 17), and -48 below the
        // landscape one (60 to 12). The offset of 20 then brings the whole picture back to the
        // right, giving the symbol its room.
        SetShift(r, -57, 0);
        SetOffset(r, 20, 0);
      } else if (d == 3 && !portrait) {
        SetShift(r, -48, 0);
        SetOffset(r, 20, 0);
      }
      return Pair(541, 85, 33, 541, 94, 43);
    case 5:
      SetShift(r, portrait ? -57 : -48, 0);
      SetOffset(r, 20, 0);
      return Pair(538, 88, 46, 538, 98, 44);
    case 6:
      // Duplex 1 moves left in both orientations; duplex 2 and 3 do so in one and move up in the
      // other.
      if (d == 1 || (d == 2 && portrait) || (d == 3 && !portrait)) {
        SetShift(r, portrait ? -57 : -48, 0);
        SetOffset(r, 20, 0);
      } else if (d == 2) {
        // Only landscape is left here. The -42 is the landscape sheet's move from y 67 to 25.
        SetShift(r, 0, -42);
        SetOffset(r, 0, 20);
      } else {
        SetShift(r, -3, -27);
        SetOffset(r, 0, 20);
      }
      return Pair(536, 85, 84, 536, 94, 74);
    case 7:
      SetShift(r, portrait ? -3 : 0, portrait ? -27 : -42);
      SetOffset(r, 0, 20);
      return Pair(534, 45, 97, 534, 47, 87);
    case 8:
      // The combinations not named here, such as duplex 2 in portrait, keep the sheet and its
      // pages in place.
      if (d == 2 && !portrait) {
        SetShift(r, 0, -42);
        SetOffset(r, 0, 20);
      } else if ((d == 1 || d == 3) && portrait) {
        SetShift(r, -3, -27);
        SetOffset(r, 0, 20);
      }
      return Pair(535, 29, 83, 535, 19, 73);
    // The landscape symbol has x 1 and base 0, so without the offset it would start at 1 - 13 =
    // -12; with it, at 3.
    case 9: SetOffset(r, 15, 0); return Pair(786, 11, 33, 786, 1, 43);
    case 10:
      // Set before the paper is tested, so the picture moves even when the paper has no symbol.
      SetOffset(r, 15, 0);
      if (PaperA(r->paperSize)) return Pair(927, 19, 18, 928, 19, 44);
      if (PaperB(r->paperSize)) return Pair(928, 29, 44, 927, 20, 28);
      return nullptr;
    default: return nullptr;
  }
}

// Runs after the builder for A when both symbols are set, so a shift set here replaces A's, and
// one left alone keeps it.
LayoutSprite* BuildEdgeSymbolBLayer(LayoutPreviewSettings* r) {
  const bool portrait = Portrait(r);
  const SHORT d = r->duplex;
  const WORD a = r->edgeSymbolA;
  const bool plainPortrait = d == 1 && portrait && a != 0;
  switch (r->edgeSymbolB) {
    // In landscape the symbol stands at x 30 with duplex 2 and at 21 otherwise.
    case 1: return Pair(600, 30, 56, 600, (d == 2 || plainPortrait) ? 30 : 21, 56);
    case 2: {
      const bool near = d == 3 || plainPortrait;
      return Pair(601, 57, 20, 601, near ? 57 : 58, near ? 20 : 30);
    }
    case 3: {
      // With A 4 and duplex 1 EdgeCaseOf leaves the sheet in its plain place, so the pages must
      // not be shifted either.
      if (!(d == 1 && a == 4)) {
        SetShift(r, portrait ? -57 : -48, 0);
        SetOffset(r, 20, 0);
      }
      const bool near = d == 2 || plainPortrait;
      return Pair(602, 89, 57, 602, near ? 89 : 99, near ? 57 : 56);
    }
    case 4: {
      // A 6 with duplex 1 has already moved sheet and pages left, and that shift has to stand. In
      // landscape the upward move is made only where A is absent or is itself at that edge with
      // duplex 1; otherwise A's own shift remains.
      if (portrait && !(d == 1 && a == 6)) {
        SetShift(r, -3, -27);
        SetOffset(r, 0, 20);
      } else if (!portrait && (a == 0 || (a == 7 && d == 1))) {
        SetShift(r, 0, -42);
        SetOffset(r, 0, 20);
      }
      const bool near = d == 3 || plainPortrait;
      return Pair(603, 57, 98, 603, near ? 57 : 59, near ? 98 : 89);
    }
    case 5:
      SetOffset(r, 15, 0);
      if (PaperA(r->paperSize)) return Pair(610, 11, 20, 611, 1, 56);
      if (PaperB(r->paperSize)) return Pair(608, 11, 33, 609, 1, 30);
      return nullptr;
    default: return nullptr;
  }
}

// One sprite stands for both symbols when A is 9 or 10 and B is 5. SelectLayoutLayers then skips
// the two separate builders, so the offset has to be set here.
LayoutSprite* BuildCombinedEdgeLayer(LayoutPreviewSettings* r) {
  SetOffset(r, 15, 0);
  const bool nine = r->edgeSymbolA == 9;
  if (PaperA(r->paperSize)) return nine ? Pair(606, 11, 20, 607, 1, 30) : Pair(959, 20, 18, 958, 19, 44);
  if (PaperB(r->paperSize)) return nine ? Pair(604, 11, 33, 605, 1, 30) : Pair(958, 30, 45, 959, 20, 28);
  return nullptr;
}

// Stops at sprite 0, not at the end key. A missing table and a missing key both give null, which
// callers treat as an empty slot.
const LayoutSprite* FindLayoutSprite(const LayoutSprite* table, BYTE key) {
  if (!table) return nullptr;
  for (const LayoutSprite* e = table; e->sprite != 0; ++e)
    if (e->key == key) return e;
  return nullptr;
}

// ---- Selection and composition ------------------------------------------------------------------

int SelectLayoutLayers(LayoutPreviewSettings* r, const LayoutKeys* keys, const LayoutSprite* slots[kLayoutSlots],
                       LayoutSprite* tables[kLayoutSlots]) {
  // Cleared first, so slots that are not built stay null for the drawing loop and the clean-up.
  for (int i = 0; i < kLayoutSlots; ++i) {
    slots[i] = nullptr;
    tables[i] = nullptr;
  }
  const WORD mode = r->layoutMode, a = r->edgeSymbolA, b = r->edgeSymbolB;
  const bool combined = b == 5 && (a == 9 || a == 10);
  struct Choice {
    int slot;
    bool built;
    LayoutSprite* (*build)(LayoutPreviewSettings*);
    BYTE key;
  };
  // The order is a rule, because builders write to the shared record: B (slot 9) comes after A
  // (slot 8) and may replace its shift. Slot numbers are places in the arrays, not the drawing
  // order.
  const Choice choices[] = {
      {0, r->collate != 0, BuildCollationLayer, keys->sheet},
      {1, mode != 2 && r->duplex != 1, BuildDuplexLayer, keys->duplex},
      {2, mode != 1 && (r->colourMode == 0 || r->colourMode == 2 || r->colourMode == 3), BuildColourLayer, keys->sheet},
      {3, r->addedSheets != 0, BuildAddedSheetLayer, keys->sheet},
      {4, true, BuildSheetLayer, keys->sheet},
      {5, r->pagesPerSheet == 2 || r->pagesPerSheet == 4 || r->pagesPerSheet == 8, BuildPagesPerSheetLayer,
       keys->sheet},
      {6, true, BuildPageOrderLayer, keys->order},
      {7, mode != 1 && r->symbolText[0] != 0, BuildTextSymbolLayer, keys->sheet},
      {10, combined, BuildCombinedEdgeLayer, keys->sheet},
      {8, b != 5 && mode == 0 && a != 0, BuildEdgeSymbolALayer, keys->sheet},
      {9, a != 9 && a != 10 && mode == 0 && b != 0, BuildEdgeSymbolBLayer, keys->sheet},
  };
  int entries = 1;  // the terminator
  for (const Choice& c : choices) {
    if (!c.built) continue;
    // Kept even when the key has no entry, so that the table is still freed. A shift or offset its
    // builder set stays in force too.
    tables[c.slot] = c.build(r);
    slots[c.slot] = FindLayoutSprite(tables[c.slot], c.key);
    if (!slots[c.slot]) continue;
    ++entries;
    // Must agree with the tests on second sprites in PlanLayoutPicture, which stops after count -
    // 1 placements: an uncounted sprite would push the last ones out of the picture.
    const bool second = slots[c.slot]->second != 0 &&
                        (((c.slot == 3 || c.slot == 4) && mode == 0) || c.slot == 5 || (c.slot == 6 && mode != 1));
    if (second) ++entries;
  }
  return entries;
}

int LoadLayerSprite(HMODULE module, PictureEntry* entry, DWORD sprite, INT offsetX, INT offsetY, INT baseX, INT baseY,
                    BYTE x, BYTE y) {
  if (!entry) return 0;
  entry->bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(sprite));
  if (!entry->bitmap) return 0;
  // Base 5, offset 20 and table x 74 give 5 + 20 + 74 - 13 = 86.
  entry->x = baseX + offsetX + x - 13;
  entry->y = baseY + offsetY + y - 13;
  return 1;
}

// Loads nothing: returns the number of placements in drawing order, or -1 for bad arguments. The
// picture offset is not in the placements; it stays in the record, which this call may change, for
// LoadLayerSprite to add.
int PlanLayoutPicture(LayoutPreviewSettings* r, const LayoutKeys* keys, LayoutPlacement* out, int room) {
  if (!r || !keys || !out || room <= 0) return -1;
  const LayoutSprite* slots[kLayoutSlots];
  LayoutSprite* tables[kLayoutSlots];
  const int count = SelectLayoutLayers(r, keys, slots, tables);
  struct Step {
    int slot;
    bool second;
    INT baseX, baseY;
  };
  // Read only after the selection, when the builders have set the shift. A shift of -57 gives base
  // 5 - 57 = -52.
  const INT shiftX = 5 + r->pageShiftX, shiftY = 5 + r->pageShiftY;
  // The sheet behind (the second sprites, up and left) is drawn before the
  // sheet in front, which then covers it and keeps its numbered pages whole.
  const Step steps[] = {
      {0, false, 5, 5},
      {3, true, 0, 0},
      {4, true, 0, 0},
      {5, true, 0, 0},
      {6, true, 0, 0},
      {3, false, 5, 5},
      {4, false, 5, 5},
      {5, false, shiftX, shiftY},
      {6, false, shiftX, shiftY},
      {1, false, 0, 0},
      {2, false, 0, 0},
      {7, false, 0, 0},
      {10, false, 0, 0},
      {8, false, 0, 0},
      {9, false, 0, 0},
  };
  int n = 0;
  for (const Step& s : steps) {
    const LayoutSprite* e = slots[s.slot];
    if (!e) continue;
    if (s.second) {
      // Second sprites: of the added sheets and the sheet in layout mode 0
      // only, of the pages per sheet always, of the page order outside mode 1.
      if (e->second == 0) continue;
      if ((s.slot == 3 || s.slot == 4) && r->layoutMode != 0) continue;
      if (s.slot == 6 && r->layoutMode == 1) continue;
    }
    // Bounded by the caller's room and by the count, less one for the terminator it includes.
    if (n >= room || n >= count - 1) break;
    out[n++] = LayoutPlacement{s.second ? e->second : e->sprite, s.baseX, s.baseY, s.second ? e->secondX : e->x,
                               s.second ? e->secondY : e->y};
  }
  // Reverse order reaches the job with one page a sheet only (the printer
  // takes the pages last first); its mark lies under the front sheet.
  if (r->reverseOrder && r->pagesPerSheet == 1 && r->layoutMode == 0 && n < room) {
    const bool portrait = Portrait(r);
    // The selection did not count this mark, so only the room limits it. It is placed like the
    // front sheet with base 5, 5 and does not follow the page shift.
    out[n++] = LayoutPlacement{page_order::kReverseMark, 5, 5, static_cast<BYTE>(portrait ? 74 : 60),
                               static_cast<BYTE>(portrait ? 109 : 111)};
  }
  // The slots point into these tables, so they are freed only after the last placement has been
  // copied out.
  for (LayoutSprite* t : tables)
    if (t) GlobalFree(t);
  return n;
}

int BuildLayoutPicture(HMODULE module, HWND page, const void* devMode, PictureEntry** list) {
  if (!list) return kPictureBadArguments;
  *list = nullptr;
  if (!module || !devMode) return kPictureBadArguments;
  LayoutPreviewSettings r;
  if (ReadLayoutPreviewSettings(devMode, page, &r) != 0) return kPictureSettingUnreadable;
  LayoutKeys keys{};
  if (MakeLayoutKeys(&r, &keys) != 0) return kPictureBadArguments;
  LayoutPlacement plan[kLayoutSlots * 2];
  const int count = PlanLayoutPicture(&r, &keys, plan, kLayoutSlots * 2);
  if (count < 0) return kPictureOther;
  // The zeroed extra entry ends the list; with no placements the list is just that end.
  PictureListPtr out(static_cast<PictureEntry*>(GlobalAlloc(GPTR, sizeof(PictureEntry) * (count + 1))));
  if (!out) return kPictureNoMemory;
  PictureEntry* entries = out.get();
  for (int n = 0; n < count; ++n) {
    const LayoutPlacement& p = plan[n];
    // The offsets are taken from the record after planning, as the builders may have changed them.
    if (!LoadLayerSprite(module, &entries[n], p.sprite, r.offsetX, r.offsetY, p.baseX, p.baseY, p.x, p.y)) {
      // The list ends here, so that the bitmaps loaded so far go with it.
      entries[n] = PictureEntry{};
      return kPictureMissing;
    }
  }
  *list = out.release();
  // Ownership passes to the caller only with a complete list; on the earlier returns the output
  // stays null.
  return kPictureOk;
}
