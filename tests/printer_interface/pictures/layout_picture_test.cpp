// The layout picture: the settings it reads through the page's constraint
// records, the keys, the layer tables and the composition order with the page
// shift and picture offset, the page-order tables of our own sprites, and
// the results of a whole build.
#include <cstring>
#include <set>
#include <tuple>

#include "picture_fixture.h"
#include "printer_interface/pages/page_order_sprites.h"
#include "settings/access/setting_names.h"

namespace pk::test {
namespace {

// One sprite of a plan at its final place in the control. Equality is defaulted so that whole
// plans can be compared as vectors, which makes the order of the sprites part of each expectation:
// it is the drawing order, and a later sprite covers an earlier one.
struct Placed {
  DWORD sprite;
  int x, y;
  bool operator==(const Placed&) const = default;
};
// Lets a failed expectation print 350@(35,24) instead of raw bytes. It has to stay in the
// namespace of Placed to be found there.
std::ostream& operator<<(std::ostream& os, const Placed& p) {
  return os << p.sprite << "@(" << p.x << "," << p.y << ")";
}

// The sheet orientation and media rules of ReadLayoutPreviewSettings.
LayoutPreviewSettings Settled(LayoutPreviewSettings r) {
  // With one or four pages a sheet the sheet keeps the document's orientation; with another count
  // it is turned. Orientation 1 with one page compares false with true and gives 1; orientation 1
  // with two pages compares false with false and gives 2; orientation 2 with two pages gives 1
  // again.
  const bool oneOrFour = r.pagesPerSheet == 1 || r.pagesPerSheet == 4;
  r.sheetOrientation = (r.orientation != 1) == oneOrFour ? 2 : 1;
  return r;
}

// The composition of a record, at its final positions; empty when the keys
// are refused.
std::vector<Placed> Plan(LayoutPreviewSettings r, LayoutPreviewSettings* after = nullptr) {
  // r is a copy, so the caller's record never carries the shifts of an earlier plan. The sheet
  // orientation has to be settled before the keys are made, because the order key takes its lowest
  // bit from it.
  r = Settled(r);
  LayoutKeys keys{};
  // A refusal returns before *after is written, so a caller that wants the shifts must know that
  // the plan was accepted.
  if (MakeLayoutKeys(&r, &keys) != 0) return {};
  LayoutPlacement out[32];
  const int n = PlanLayoutPicture(&r, &keys, out, 32);
  // The offsets in r are filled in by the calls above, so positions can only be worked out now.
  // The front mark 347 of the default picture has base 5, offset 0 and x 91: 5 + 0 + 91 - 13 = 83.
  // The offset is added to every entry, whereas the page shift is already part of the base of the
  // front sheet's entries.
  std::vector<Placed> placed;
  for (int i = 0; i < n; ++i)
    placed.push_back(
        {out[i].sprite, out[i].baseX + r.offsetX + out[i].x - 13, out[i].baseY + r.offsetY + out[i].y - 13});
  if (after) *after = r;
  return placed;
}

// Looks for the sprite at any position, for tests that care only whether a layer is there.
bool HasSprite(const std::vector<Placed>& plan, DWORD sprite) {
  for (const Placed& p : plan)
    if (p.sprite == sprite) return true;
  return false;
}

// Starts from the record's defaults: one upright page a sheet and duplex 1, the values the
// settings test below finds for a page with nothing listed. Only colourMode is changed, so that a
// case shows just the layers it adds to the four default sprites.
LayoutPreviewSettings Base() {
  LayoutPreviewSettings r;
  r.colourMode = 1;  // no colour layer
  return r;
}

TEST(LayoutPlanTest, PortraitOnePageIsTheSheetAndItsPageOrder) {
  // The list runs from back to front: the rear sheet 350, its mark 306, the front sheet 350 placed
  // 31 to the right and 19 down, and its page mark 347. The cases of the next test are best read
  // as differences from these four entries.
  EXPECT_EQ(Plan(Base()), (std::vector<Placed>{{350, 35, 24}, {306, 44, 44}, {350, 66, 43}, {347, 83, 64}}));
}

TEST(LayoutPlanTest, LayersFollowTheirSettings) {
  struct Case {
    const char* what;
    void (*change)(LayoutPreviewSettings*);
    std::vector<Placed> expected;
  };
  // Where a layer stands in the list matters as much as its position: collation comes before the
  // sheets and ends up behind them, while duplex, edge, text and colour sprites come last and are
  // drawn over them. The changes are plain function pointers, so these lambdas must not capture
  // anything.
  const Case cases[] = {
      {"colour mode 0 adds the colour layer on top",
       [](LayoutPreviewSettings* r) { r->colourMode = 0; },
       {{350, 35, 24}, {306, 44, 44}, {350, 66, 43}, {347, 83, 64}, {376, 35, 24}}},
      {"collation first, never its second sprite",
       [](LayoutPreviewSettings* r) { r->collate = 1; },
       {{308, 68, 45}, {350, 35, 24}, {306, 44, 44}, {350, 66, 43}, {347, 83, 64}}},
      {"duplex 2 portrait",
       [](LayoutPreviewSettings* r) { r->duplex = 2; },
       {{350, 35, 24}, {306, 44, 44}, {350, 66, 43}, {347, 83, 64}, {314, 16, 19}}},
      {"duplex 3 with edge A 8: sheet up, pages shifted",
       [](LayoutPreviewSettings* r) {
         // The expected numbers amount to 20 down for the whole picture and 26 up for the front
         // sheet: the rear sheet goes from 24 to 44, the front one from 43 to 43 + 20 - 26 = 37.
         // The front mark goes from 83, 64 to 80, 57, so it does not move by quite the same amount
         // as its sheet.
         r->duplex = 3;
         r->edgeSymbolA = 8;
       },
       {{350, 35, 44}, {306, 44, 64}, {350, 66, 37}, {347, 80, 57}, {542, 30, 97}, {535, 16, 90}}},
      {"four up landscape document: portrait sheet, grid and table 1",
       [](LayoutPreviewSettings* r) {
         // Four pages keep the document's orientation, so Settled gives sheet orientation 2 and
         // the sheet sprite is 351. Each sheet is followed by the grid 406 and then by a
         // page-order sprite at the same position, which puts the numbers over the grid.
         r->orientation = 2;
         r->pagesPerSheet = 4;
       },
       {{351, 25, 34},
        {406, 31, 39},
        {page_order::SecondSprite(page_order::kFourUp, 1), 31, 39},
        {351, 52, 59},
        {406, 57, 64},
        {page_order::Sprite(page_order::kFourUp, 0, 1, 0, 0), 57, 64}}},
      {"two up, page order 2: second table, landscape sheet",
       [](LayoutPreviewSettings* r) {
         // Two pages turn the upright document to sheet orientation 2. Page order 2 picks table 1
         // of the family, and pageVariant 2 is the last argument of Sprite. The order sprites have
         // positions of their own here: 34, 41 on the rear sheet, where the grid 404 is at 38, 39.
         r->pagesPerSheet = 2;
         r->pageOrder = 2;
         r->pageVariant = 2;
       },
       {{351, 25, 34},
        {404, 38, 39},
        {page_order::SecondSprite(page_order::kTwoUp, 1), 34, 41},
        {351, 52, 59},
        {404, 64, 64},
        {page_order::Sprite(page_order::kTwoUp, 1, 1, 0, 2), 64, 65}}},
      {"text symbol",
       [](LayoutPreviewSettings* r) { r->symbolText[0] = u'X'; },
       {{350, 35, 24}, {306, 44, 44}, {350, 66, 43}, {347, 83, 64}, {424, 55, 26}}},
      {"added sheets, styled",
       [](LayoutPreviewSettings* r) {
         // An added sheet is drawn just before the sheet it belongs to, 7 to the right and 7 down:
         // 35, 24 gives 42, 31 and 66, 43 gives 73, 50. Being earlier in the list, it shows only
         // where it sticks out. The style gives 1007; the media 3 case below, which leaves the
         // style alone, expects 350.
         r->addedSheets = 1;
         r->sheetStyle = 1;
       },
       {{1007, 42, 31}, {350, 35, 24}, {306, 44, 44}, {1007, 73, 50}, {350, 66, 43}, {347, 83, 64}}},
      {"edge A 9 with B 5 on A4: the combined layer and offset 15",
       [](LayoutPreviewSettings* r) {
         // The two symbols are expected as the single sprite 604 and not as one sprite each. The
         // offset is horizontal only: the rear sheet moves from 35 to 50 and the front mark from
         // 83 to 98, while y stays the same.
         r->edgeSymbolA = 9;
         r->edgeSymbolB = 5;
       },
       {{350, 50, 24}, {306, 59, 44}, {350, 81, 43}, {347, 98, 64}, {604, 13, 20}}},
      {"edge B 4 portrait: pages up, picture down",
       [](LayoutPreviewSettings* r) { r->edgeSymbolB = 4; },
       {{350, 35, 44}, {306, 44, 64}, {350, 66, 37}, {347, 80, 57}, {603, 44, 105}}},
      {"media 3 with added sheets and collation",
       [](LayoutPreviewSettings* r) {
         // Both sheets become 348, and 350 now serves as the added sheet behind each. Collation is
         // expected as 309 at 73, 50 rather than 308 at 68, 45, so its sprite and place depend on
         // the settings it is combined with. The page marks stay as they were.
         r->mediaKind = 3;
         r->addedSheets = 1;
         r->collate = 1;
       },
       {{309, 73, 50}, {350, 42, 31}, {348, 35, 24}, {306, 44, 44}, {350, 73, 50}, {348, 66, 43}, {347, 83, 64}}},
      {"layout mode 1, grid 771, media 3, variant: collation, sheet, mode-1 table 7",
       [](LayoutPreviewSettings* r) {
         // Table 7 is put together from three settings: grid 771 counts 4 (771 = 514 + 257), media
         // 3 counts 2 and the variant counts 1. PageOrderTablesMapEveryKey splits a table number
         // back into the same settings. This mode shows one sheet, with the table's sprite at the
         // sheet's own position.
         r->layoutMode = 1;
         r->mode1Grid = 771;
         r->mediaKind = 3;
         r->mode1Variant = 1;
         r->collate = 1;
         r->duplex = 2;
       },
       {{462, 35, 24}, {348, 35, 24}, {page_order::Sprite(page_order::kMode1, 7, 0, 0, 0), 35, 24}, {314, 16, 19}}},
      {"layout mode 2 with the mode-2 flag and variant",
       [](LayoutPreviewSettings* r) {
         // The second sprite comes first, at the back, followed by 557 and the front sprite; the
         // sheets 350 and 351 do not occur. Mode-2 variant 3 selects table 1. Colour mode 2 ends
         // the list with 375, where the first case, with colour mode 0, has 376.
         r->layoutMode = 2;
         r->mode2Flag = 1;
         r->mode2Variant = 3;
         r->colourMode = 2;
       },
       {{page_order::SecondSprite(page_order::kMode2, 0), 20, 31},
        {557, 48, 59},
        {page_order::Sprite(page_order::kMode2, 1, 0, 0, 0), 52, 59},
        {375, 20, 4}}},
  };
  for (const Case& c : cases) {
    // A new record for each case; a setting left over from the case before would add its layer to
    // this one.
    LayoutPreviewSettings r = Base();
    c.change(&r);
    EXPECT_EQ(Plan(r), c.expected) << c.what;
  }
}

TEST(LayoutPlanTest, TwoAndEightUpTurnTheSheet) {
  for (WORD pages : {1, 2, 4, 8})
    for (SHORT orientation : {1, 2}) {
      LayoutPreviewSettings r = Base();
      r.orientation = orientation;
      r.pagesPerSheet = pages;
      const bool across = pages == 2 || pages == 8;
      // States the rule of Settled a second way, by whether the page count turns the sheet.
      // Orientation 1 with eight pages: true does not differ from true, so 2. Orientation 2 with
      // eight pages: false differs from true, so 1.
      EXPECT_EQ(Settled(r).sheetOrientation, (orientation == 1) != across ? 1 : 2) << pages << " " << orientation;
    }
}

TEST(LayoutPlanTest, LayoutModeTwoHasNoDuplexAndIgnoresThePageVariant) {
  LayoutPreviewSettings r = Base();
  r.layoutMode = 2;
  r.duplex = 2;
  r.pageVariant = 7;  // outside 0-2: refused in the other modes
  const std::vector<Placed> plan = Plan(r);
  ASSERT_FALSE(plan.empty());
  // Duplex 2 is set, and in layout mode 0 it puts 314 at the end of the list, so the absence of
  // these sprites is due to the layout mode.
  for (DWORD duplex : {314, 315, 316, 317, 542, 543, 545, 546}) EXPECT_FALSE(HasSprite(plan, duplex));
  EXPECT_TRUE(HasSprite(plan, page_order::Sprite(page_order::kMode2, 0, 0, 0, 0)));
  // Only the layout mode changes between the two plans, so the refusal comes from the page variant
  // that mode 2 ignored.
  r.layoutMode = 0;
  EXPECT_TRUE(Plan(r).empty());
}

TEST(LayoutPlanTest, CollationInLayoutModeTwoMovesTheWholePicture) {
  LayoutPreviewSettings r = Base();
  r.layoutMode = 2;
  const std::vector<Placed> plain = Plan(r);
  r.collate = 1;
  LayoutPreviewSettings after;
  std::vector<Placed> collated = Plan(r, &after);
  // The offset pulls the whole picture 13 left and 13 up. The collation sprite is subject to it as
  // well: its own x 100 and the base 5, less 13 for the offset and 13 taken off by Plan, make 79.
  EXPECT_EQ(after.offsetX, -13);
  EXPECT_EQ(after.offsetY, -13);
  ASSERT_EQ(collated.size(), plain.size() + 1);
  EXPECT_EQ(collated[0], (Placed{784, 100 + 5 - 13 - 13, 144 + 5 - 13 - 13}));
  // The collation sprite takes index 0, so each plain sprite is compared with the entry one place
  // further on.
  for (size_t i = 0; i < plain.size(); ++i)
    EXPECT_EQ(collated[i + 1], (Placed{plain[i].sprite, plain[i].x - 13, plain[i].y - 13}));
}

TEST(LayoutPlanTest, EdgeSymbolFourWithDuplexTwoShiftsThePagesLeft) {
  LayoutPreviewSettings r = Base();
  r.edgeSymbolA = 4;
  r.duplex = 2;
  LayoutPreviewSettings after;
  const std::vector<Placed> plan = Plan(r, &after);
  // The offset moves everything 20 to the right, and the page shift moves only the front sheet and
  // its mark 57 to the left. The rear sheet goes from 35 to 55 and the front one from 66 to 66 +
  // 20 - 57 = 29, which brings it to the other side of the rear sheet.
  EXPECT_EQ(std::make_tuple(after.pageShiftX, after.pageShiftY, after.offsetX, after.offsetY),
            std::make_tuple(-57, 0, 20, 0));
  EXPECT_EQ(plan, (std::vector<Placed>{{350, 55, 24},
                                       {306, 64, 44},
                                       {350, 29, 43},
                                       {347, 5 - 57 + 20 + 91 - 13, 64},
                                       {545, 95, 19},
                                       {541, 92, 20}}));
  // Landscape sheet with duplex 2: nothing moves.
  r.orientation = 2;
  // r still has no shifts, because the first Plan worked on its own copy, so the zeros expected
  // next belong to this plan alone.
  Plan(r, &after);
  EXPECT_EQ(std::make_tuple(after.pageShiftX, after.offsetX), std::make_tuple(0, 0));
}

TEST(LayoutPlanTest, ThePageOrderOfOnePagePerSheet) {
  // sprite is the mark on the front sheet and second the one on the rear sheet. A 0 stands for a
  // key that the one-page table lacks.
  struct Case {
    SHORT orientation;
    BYTE rotation;
    WORD variant;
    DWORD sprite, second;
  };
  const Case cases[] = {{1, 0, 0, 347, 306}, {2, 0, 0, 346, 306}, {1, 1, 0, 346, 306}, {2, 1, 0, 346, 307},
                        {1, 2, 0, 347, 307}, {2, 2, 0, 347, 306}, {1, 3, 0, 346, 307}, {2, 3, 0, 347, 307},
                        {1, 0, 1, 0, 0},     {2, 2, 2, 0, 0}};
  for (const Case& c : cases) {
    LayoutPreviewSettings r = Base();
    r.orientation = c.orientation;
    r.rotationMode = c.rotation;
    r.pageVariant = c.variant;
    const std::vector<Placed> plan = Plan(r);
    ASSERT_FALSE(plan.empty());
    if (c.sprite == 0) {
      // No such key in the one-page table: the slot stays empty.
      EXPECT_EQ(plan.size(), 2u) << c.orientation << " " << int(c.rotation);
      for (DWORD id : {346, 347, 306, 307}) EXPECT_FALSE(HasSprite(plan, id));
      continue;
    }
    // With both marks present the list has the four default entries: index 1 is the rear mark and
    // index 3 the front one.
    ASSERT_EQ(plan.size(), 4u);
    EXPECT_EQ(plan[3].sprite, c.sprite) << c.orientation << " " << int(c.rotation);
    EXPECT_EQ(plan[1].sprite, c.second) << c.orientation << " " << int(c.rotation);
  }
}

TEST(LayoutPlanTest, KeysRefuseValuesOutsideTheirRanges) {
  LayoutKeys keys{};
  LayoutPreviewSettings r = Base();
  // The accepted values are 1 to 3, so these lie just below, just above and at a negative number.
  for (SHORT duplex : {0, 4, -1}) {
    r.duplex = duplex;
    EXPECT_EQ(MakeLayoutKeys(&r, &keys), 1) << duplex;
  }
  r = Base();
  r.sheetOrientation = 3;
  EXPECT_EQ(MakeLayoutKeys(&r, &keys), 1);
  r = Base();
  r.duplex = 3;
  r.sheetOrientation = 2;
  r.rotationMode = 2;
  r.pageVariant = 2;
  ASSERT_EQ(MakeLayoutKeys(&r, &keys), 0);
  // The order key is a sum of bits: sheet orientation 2 gives 1, rotation mode 2 gives 0x40 and
  // page variant 2 gives 0x20, together 0x61. The layer tables are searched by this value, so a
  // change to the packing needs the same change in their keys.
  EXPECT_EQ(std::tie(keys.sheet, keys.duplex, keys.order), std::make_tuple(BYTE{1}, BYTE{5}, BYTE{0x61}));
}

// Every key of every page-order table has a sprite of Tarquen, at the
// family's positions; a page variant has no key in the 9-entry tables.
TEST(LayoutPlanTest, PageOrderTablesMapEveryKey) {
  struct Family {
    WORD layoutMode, pagesPerSheet;
    uint32_t family, tables;
  };
  const Family families[] = {{0, 2, page_order::kTwoUp, 2},
                             {0, 4, page_order::kFourUp, 4},
                             {0, 8, page_order::kEightUp, 4},
                             {1, 1, page_order::kMode1, 12},
                             {2, 1, page_order::kMode2, 2}};
  std::set<DWORD> sprites;
  for (const Family& f : families)
    for (uint32_t t = 0; t < f.tables; ++t) {
      LayoutPreviewSettings r = Base();
      r.layoutMode = f.layoutMode;
      r.pagesPerSheet = f.pagesPerSheet;
      if (f.family == page_order::kMode1) {
        // Turns the table number into the settings that select it: t / 4 gives grid 514, 771 or
        // 1028, bit 1 the media and bit 0 the variant. For t = 10 that is grid 1028, media 3 and
        // variant 0.
        r.mode1Grid = WORD(514 + 257 * (t / 4));
        r.mediaKind = (t & 2) ? 3 : 0;
        r.mode1Variant = t & 1;
      } else if (f.family == page_order::kMode2) {
        r.mode2Variant = WORD(t);
      } else if (f.family == page_order::kTwoUp) {
        r.pageOrder = t == 1 ? 2 : 0;
      } else {
        // Tables 0 to 3 belong to page orders 0, 4, 5 and 6, so table 0 needs a case of its own.
        r.pageOrder = t == 0 ? 0 : WORD(t + 3);
      }
      LayoutSprite* table = BuildPageOrderLayer(&r);
      ASSERT_NE(table, nullptr);
      int entries = 0;
      // The table ends with an entry whose sprite is 0 and can be walked without a count. The
      // block belongs to the caller, which frees it with GlobalFree below.
      for (const LayoutSprite* e = table; e->sprite; ++e) {
        ++entries;
        sprites.insert(e->sprite);
        if (e->second) sprites.insert(e->second);
        // Mode 1 has no sprite for a rear sheet, so its entries carry no second one; in the other
        // families every entry must have it.
        EXPECT_EQ(e->second != 0, f.family != page_order::kMode1);
        const bool landscape = e->key & 1;
        if (f.family == page_order::kFourUp) {
          EXPECT_EQ(std::tie(e->x, e->y),
                    landscape ? std::make_tuple(BYTE{65}, BYTE{72}) : std::make_tuple(BYTE{79}, BYTE{56}));
        }
        if (f.family == page_order::kMode1) {
          EXPECT_EQ(std::tie(e->x, e->y),
                    landscape ? std::make_tuple(BYTE{33}, BYTE{42}) : std::make_tuple(BYTE{43}, BYTE{32}));
        }
      }
      const bool variants = page_order::HasVariants(f.family);
      // Two orientations times four rotations make 8 keys, and three page variants make 24. The
      // count also catches surplus entries, which the lookups below would not notice.
      EXPECT_EQ(entries, variants ? 24 : 8);
      // The key is rotation bits plus the orientation bit, and 0x10 or 0x20 is added for page
      // variant 1 or 2. A family without variants must return null for those keys and not fall
      // back to the plain entry.
      for (BYTE rot : {0, 8, 0x40, 0x80})
        for (BYTE l : {0, 1}) {
          EXPECT_NE(FindLayoutSprite(table, BYTE(rot + l)), nullptr);
          EXPECT_EQ(FindLayoutSprite(table, BYTE(rot + l + 0x10)) != nullptr, variants);
          EXPECT_EQ(FindLayoutSprite(table, BYTE(rot + l + 0x20)) != nullptr, variants);
        }
      GlobalFree(table);
    }
  // The set counts a sprite once however many entries use it, so a sprite of the range that no
  // table uses would leave the count short.
  EXPECT_EQ(sprites.size(), size_t(page_order::kLast - page_order::kBase + 1));
  // Eight-up: the landscape second sprite moves with the second variant.
  LayoutPreviewSettings r = Base();
  r.pagesPerSheet = 8;
  LayoutSprite* table = BuildPageOrderLayer(&r);
  EXPECT_EQ(FindLayoutSprite(table, 0x21)->secondX, 39);
  EXPECT_EQ(FindLayoutSprite(table, 0x11)->secondX, 38);
  GlobalFree(table);
}

// ---- On a page --------------------------------------------------------------------------------------

using LayoutPictureTest = PictureTest;

TEST_F(LayoutPictureTest, EverySpriteOfTheTablesIsInTarquen) {
  HMODULE module = GetPagesResourceModule();
  std::vector<DWORD> ids = {306, 307, 308, 309, 310, 311,  312,  313,  314,  315,  316,  317, 346, 347, 348, 349, 350,
                            351, 375, 376, 403, 404, 405,  406,  424,  479,  480,  534,  535, 536, 537, 538, 539, 540,
                            541, 542, 543, 545, 546, 553,  554,  555,  557,  600,  601,  602, 603, 604, 605, 606, 607,
                            608, 609, 610, 611, 784, 786,  795,  796,  797,  798,  927,  928, 950, 951, 952, 953, 954,
                            955, 956, 957, 958, 959, 1006, 1007, 1012, 1013, 1016, 1017, 373, 374};
  for (DWORD id = 455; id <= 469; ++id) ids.push_back(id);
  for (DWORD id = 476; id <= 478; ++id) ids.push_back(id);
  for (DWORD id = page_order::kBase; id <= page_order::kLast; ++id) ids.push_back(id);
  for (DWORD id : ids) {
    HBITMAP b = LoadBitmapW(module, MAKEINTRESOURCEW(id));
    EXPECT_NE(b, nullptr) << id;
    if (b) DeleteObject(b);
  }
  // LoadIconW returns shared icons, which must not be destroyed, unlike the bitmaps above.
  for (DWORD id : {358, 359, 360, 361, 362, 363, 364, 365, 366, 367, 368, 369, 370, 371, 372, 996, 997, 998, 999, 1000})
    EXPECT_NE(LoadIconW(module, MAKEINTRESOURCEW(id)), nullptr) << id;
}

TEST_F(LayoutPictureTest, TheDefaultPictureIsExactlyItsFourSprites) {
  HWND page = OpenPicturePage();
  // Without this the page has no constraint records for the layout settings, and the build would
  // see defaults instead of the values set below.
  ListLayoutSettings();
  for (auto [id, v] : std::initializer_list<std::pair<WORD, uint64_t>>{{setting_id::kDmOrientation, 1},
                                                                       {setting_id::kPagesPerSheet, 1},
                                                                       {setting_id::kDmDuplex, 1},
                                                                       {setting_id::kDmCollate, 0},
                                                                       {setting_id::kApplicabilitySwitch, 1},
                                                                       {setting_id::kLayoutMode, 0},
                                                                       {setting_id::kPositionSource1, 0},
                                                                       {setting_id::kPositionSource2, 0},
                                                                       {setting_id::kOutputOrientation, 0},
                                                                       {setting_id::kImageRotate, 0}})
    Set(id, v);
  PictureEntry* list = nullptr;
  HMODULE module = GetPagesResourceModule();
  ASSERT_EQ(BuildLayoutPicture(module, page, sheet_->working.devMode, &list), 0);
  const Placed expected[] = {{350, 35, 24}, {306, 44, 44}, {350, 66, 43}, {347, 83, 64}};
  // The positions are the ones PortraitOnePageIsTheSheetAndItsPageOrder expects, so this ties the
  // arithmetic in Plan to what the real build returns. Equal pixels show that the bitmaps come out
  // of the module unchanged.
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_NE(list[i].bitmap, nullptr);
    EXPECT_EQ(std::tie(list[i].x, list[i].y), std::tie(expected[i].x, expected[i].y)) << i;
    HBITMAP sprite = LoadBitmapW(module, MAKEINTRESOURCEW(expected[i].sprite));
    EXPECT_EQ(PixelsOf(list[i].bitmap).colour, PixelsOf(sprite).colour) << i;
    DeleteObject(sprite);
  }
  // A null bitmap ends the list, so exactly four entries were built.
  EXPECT_EQ(list[4].bitmap, nullptr);
  FreePictureList(list);

  Set(setting_id::kDmDuplex, 3);
  ASSERT_EQ(BuildLayoutPicture(module, page, sheet_->working.devMode, &list), 0);
  // The duplex sprite follows the four default ones; 43 - 13 = 30 and 14 - 13 = 1.
  EXPECT_EQ(std::tie(list[4].x, list[4].y), std::make_tuple(30, 1));  // 317 at (43, 14)
  FreePictureList(list);
}

TEST_F(LayoutPictureTest, SettingsComeThroughThePagesConstraintRecords) {
  HWND page = OpenPicturePage();
  Set(setting_id::kDmOrientation, 2);
  Set(setting_id::kPagesPerSheet, 2);
  Set(setting_id::kDmDuplex, 2);
  LayoutPreviewSettings r;
  // Not listed: every default stays.
  ASSERT_EQ(ReadLayoutPreviewSettings(sheet_->working.devMode, page, &r), 0);
  EXPECT_EQ(std::tie(r.orientation, r.pagesPerSheet, r.duplex, r.sheetOrientation),
            std::make_tuple(SHORT{1}, WORD{1}, SHORT{1}, WORD{1}));
  ListLayoutSettings();
  // The record is replaced by a fresh one inside the argument, so nothing can be left over from
  // the previous read. Orientation 2 with two pages gives sheet orientation 1, the turned case.
  ASSERT_EQ(ReadLayoutPreviewSettings(sheet_->working.devMode, page, &(r = LayoutPreviewSettings{})), 0);
  EXPECT_EQ(std::tie(r.orientation, r.pagesPerSheet, r.duplex, r.sheetOrientation),
            std::make_tuple(SHORT{2}, WORD{2}, SHORT{2}, WORD{1}));
  // Hidden or disabled settings keep their defaults; the applicability switch is read directly.
  for (WORD state : {1, 6, 7}) {
    // The loop value does two jobs: it is the constraint status of duplex and the value of the
    // applicability switch. Duplex 2 is still set, so reading 1 shows that the default was kept,
    // while colourMode repeats the switch value.
    SetConstraintStatus(sheet_, setting_id::kDmDuplex, state);
    Set(setting_id::kApplicabilitySwitch, state);
    ASSERT_EQ(ReadLayoutPreviewSettings(sheet_->working.devMode, page, &(r = LayoutPreviewSettings{})), 0);
    EXPECT_EQ(r.duplex, 1) << state;
    EXPECT_EQ(r.colourMode, state);
  }
  SetConstraintStatus(sheet_, setting_id::kDmDuplex, 2);
  // Media 3 is plain media unless the paper comes from source 4 or 260.
  Set(setting_id::kPjlMediaType, 3);
  for (auto [source, media] : {std::pair<uint64_t, WORD>{7, 0}, {4, 3}, {260, 3}, {1, 0}}) {
    Set(setting_id::kPaperSource, source);
    ASSERT_EQ(ReadLayoutPreviewSettings(sheet_->working.devMode, page, &(r = LayoutPreviewSettings{})), 0);
    EXPECT_EQ(r.mediaKind, media) << source;
  }
}

TEST_F(LayoutPictureTest, BuildResults) {
  HWND page = OpenPicturePage();
  ListLayoutSettings();
  HMODULE module = GetPagesResourceModule();
  // Starts as a pointer that is not null, so that the null found after the refused call shows that
  // the output was cleared.
  PictureEntry* list = reinterpret_cast<PictureEntry*>(1);
  EXPECT_EQ(BuildLayoutPicture(nullptr, page, sheet_->working.devMode, &list), kPictureBadArguments);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(BuildLayoutPicture(module, page, nullptr, &list), kPictureBadArguments);
  // Duplex 4 is outside the picture's range.
  Set(setting_id::kDmDuplex, 3);
  SettingValueType type = 0;
  UINT ts = 0, ms = 0;
  const BYTE* address = nullptr;
  // Finds where duplex lies in the DEVMODE so that 4 can be written straight into the field. The
  // Get after the write confirms that it reached the setting the build reads.
  ASSERT_EQ(LookupSettingField(setting_id::kDmDuplex, &type, nullptr, &ts, &ms, sheet_->working.devMode, nullptr,
                               &address, nullptr, nullptr),
            0);
  const SHORT four = 4;
  std::memcpy(const_cast<BYTE*>(address), &four, 2);
  ASSERT_EQ(Get(setting_id::kDmDuplex), 4u);
  EXPECT_EQ(BuildLayoutPicture(module, page, sheet_->working.devMode, &list), kPictureBadArguments);
  // Duplex has to be valid again, or the next build would stop at its range and never get to the
  // missing sprite.
  Set(setting_id::kDmDuplex, 1);

  // A module that lacks a sprite: result 5 and nothing kept.
  HMODULE partial = MakeModule("PartialSprites", {{350, Bmp24(Solid(4, 4, RGB(1, 2, 3)))}});
  // Taken once the module exists, so that anything the module itself holds is not counted.
  // Whatever the build acquires before it meets a missing sprite must be released again.
  const SIZE_T bitmaps = pk::seams::LiveBitmaps(), blocks = pk::seams::GlobalLiveBlocks();
  EXPECT_EQ(BuildLayoutPicture(partial, page, sheet_->working.devMode, &list), kPictureMissing);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(pk::seams::LiveBitmaps(), bitmaps);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
}

// ---- The composed picture ------------------------------------------------------------------------

bool IsSheetSprite(DWORD id) { return id == 350 || id == 351 || id == 348 || id == 349 || id == 1006 || id == 1007; }
// Grids, page marks and page-order sprites, which have to lie within a sheet. Collation, duplex,
// edge and colour sprites are left out because they are not bound to one.
bool IsCellSprite(DWORD id) {
  return (id >= 403 && id <= 406) || id == 479 || id == 480 || id == 306 || id == 307 || id == 346 || id == 347 ||
         (id >= page_order::kBase && id <= page_order::kLast);
}
constexpr COLORREF kTransparent = RGB(255, 0, 255);

// The picture of a plan on a magenta ground, as the control composes it.
pk::gdi::Pixels Compose(HMODULE module, const std::vector<Placed>& plan) {
  pk::gdi::Pixels out = Solid(kControlWidth, kControlHeight, kTransparent);
  for (const Placed& p : plan) {
    HBITMAP b = LoadBitmapW(module, MAKEINTRESOURCEW(p.sprite));
    const pk::gdi::Pixels s = PixelsOf(b);
    DeleteObject(b);
    // Magenta is skipped and pixels outside the control are cut off before the write. out.colour
    // is one flat array of rows, so a negative x would otherwise land in the row above.
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        if (At(s, x, y) != kTransparent && p.x + x >= 0 && p.y + y >= 0 && p.x + x < out.width && p.y + y < out.height)
          out.colour[size_t(p.y + y) * out.width + p.x + x] = At(s, x, y);
  }
  return out;
}

// Every drawn pixel of the cells a sheet carries lies on that sheet: for one
// to eight pages a sheet, document upright and turned, every page order and
// variant, with duplex and collation marks beside them.
TEST_F(LayoutPictureTest, TheCellsOfASheetStayOnTheSheet) {
  HMODULE module = GetPagesResourceModule();
  for (WORD pages : {1, 2, 4, 8})
    for (SHORT orientation : {1, 2})
      for (WORD order : {0, 1, 2, 4, 5, 6})
        for (WORD variant : {0, 1, 2}) {
          LayoutPreviewSettings r = Base();
          r.pagesPerSheet = pages;
          r.orientation = orientation;
          r.pageOrder = order;
          r.pageVariant = variant;
          const std::vector<Placed> plan = Plan(r);
          ASSERT_FALSE(plan.empty());
          // Remembers the sheet seen last. This works because a plan lists a sheet before the
          // cells it carries; a cell that came before any sheet stops the test.
          const Placed* sheet = nullptr;
          int sheets = 0, cells = 0;
          for (const Placed& p : plan) {
            HBITMAP b = LoadBitmapW(module, MAKEINTRESOURCEW(p.sprite));
            const pk::gdi::Pixels s = PixelsOf(b);
            DeleteObject(b);
            if (IsSheetSprite(p.sprite)) {
              sheet = &p;
              ++sheets;
              continue;
            }
            if (!IsCellSprite(p.sprite)) continue;
            ASSERT_NE(sheet, nullptr) << p;
            ++cells;
            HBITMAP sb = LoadBitmapW(module, MAKEINTRESOURCEW(sheet->sprite));
            const pk::gdi::Pixels paper = PixelsOf(sb);
            DeleteObject(sb);
            int outside = 0;
            for (int y = 0; y < s.height; ++y)
              for (int x = 0; x < s.width; ++x) {
                if (At(s, x, y) == kTransparent) continue;
                // Turns a pixel of the cell into coordinates on the sheet sprite. Beyond that
                // bitmap and on its magenta parts there is no paper, so both count as outside; the
                // bounds are tested first to keep At within the bitmap.
                const int sx = p.x + x - sheet->x, sy = p.y + y - sheet->y;
                if (sx < 0 || sy < 0 || sx >= paper.width || sy >= paper.height || At(paper, sx, sy) == kTransparent)
                  ++outside;
              }
            EXPECT_EQ(outside, 0) << "sprite " << p << " on sheet " << *sheet << ": " << pages
                                  << " a sheet, orientation " << orientation << ", order " << order << ", variant "
                                  << variant;
          }
          // Base has no added sheets, so only the rear and the front sheet are there.
          EXPECT_EQ(sheets, 2);
          // One page a sheet has no page variants: its order marks are left out.
          EXPECT_GE(cells, pages == 1 && variant != 0 ? 0 : 2);
        }
}

// The sheet in front covers the sheet behind: every drawn pixel of its
// numbered pages shows in the picture, for one to eight pages a sheet,
// upright and turned, every page order and variant.
TEST_F(LayoutPictureTest, TheNumberedPagesOfTheFrontSheetStayWhole) {
  HMODULE module = GetPagesResourceModule();
  for (WORD pages : {1, 2, 4, 8})
    for (SHORT orientation : {1, 2})
      for (WORD order : {0, 1, 2, 4, 5, 6})
        for (WORD variant : {0, 1, 2}) {
          LayoutPreviewSettings r = Base();
          r.pagesPerSheet = pages;
          r.orientation = orientation;
          r.pageOrder = order;
          r.pageVariant = variant;
          const std::vector<Placed> plan = Plan(r);
          ASSERT_FALSE(plan.empty());
          // The whole plan is composed before the check, because a sprite drawn after the numbers
          // is what could cover them.
          const pk::gdi::Pixels shown = Compose(module, plan);
          int numbered = 0;
          for (const Placed& p : plan) {
            // Only the marks of the front sheet: 346 and 347 for one page, otherwise the ids below
            // kSecondBase. The second sprites lie on the rear sheet, where being covered is
            // normal.
            const bool front = p.sprite == 346 || p.sprite == 347 ||
                               (p.sprite >= page_order::kBase && p.sprite < page_order::kSecondBase);
            if (!front) continue;
            ++numbered;
            HBITMAP b = LoadBitmapW(module, MAKEINTRESOURCEW(p.sprite));
            const pk::gdi::Pixels s = PixelsOf(b);
            DeleteObject(b);
            int covered = 0;
            for (int y = 0; y < s.height; ++y)
              for (int x = 0; x < s.width; ++x)
                if (At(s, x, y) != kTransparent && p.x + x >= 0 && p.y + y >= 0 && p.x + x < shown.width &&
                    p.y + y < shown.height && At(shown, p.x + x, p.y + y) != At(s, x, y))
                  ++covered;
            EXPECT_EQ(covered, 0) << "sprite " << p << ": " << pages << " a sheet, orientation " << orientation
                                  << ", order " << order << ", variant " << variant;
          }
          // One sprite holds all the numbers of the front sheet. None is right for one page a
          // sheet with variant 1 or 2, whose key has no entry.
          EXPECT_LE(numbered, 1) << pages << " " << variant;
        }
}

// What the job carries shows: collation and reverse order (one page a sheet,
// where the printer takes it) change the picture; right to left, which the
// pages do not follow, leaves the picture of left to right.
TEST_F(LayoutPictureTest, ThePictureShowsWhatThePrintShows) {
  HMODULE module = GetPagesResourceModule();
  for (SHORT orientation : {1, 2}) {
    LayoutPreviewSettings plain = Base();
    plain.orientation = orientation;
    const pk::gdi::Pixels shown = Compose(module, Plan(plain));
    LayoutPreviewSettings r = plain;
    r.collate = 1;
    EXPECT_NE(Compose(module, Plan(r)).colour, shown.colour) << "collate, orientation " << orientation;
    r = plain;
    r.reverseOrder = 1;
    EXPECT_NE(Compose(module, Plan(r)).colour, shown.colour) << "reverse order, orientation " << orientation;
    // r still asks for reverse order; with two pages a sheet its picture must equal that of a
    // record that does not.
    r.pagesPerSheet = 2;
    LayoutPreviewSettings two = plain;
    two.pagesPerSheet = 2;
    EXPECT_EQ(Compose(module, Plan(r)).colour, Compose(module, Plan(two)).colour) << "reverse order, two a sheet";
    // Set only now, because two was the plain reference in the comparison just above.
    two.pageOrder = 1;
    LayoutPreviewSettings leftToRight = two;
    leftToRight.pageOrder = 0;
    EXPECT_EQ(Compose(module, Plan(two)).colour, Compose(module, Plan(leftToRight)).colour) << "right to left";
  }
}

}  // namespace
}  // namespace pk::test
