// The picture controls on a headless page: subclassing, the composition
// over pattern, snapshot and face colour with magenta cut out at display
// depths 32 and 8, the plain static, GDI objects after many paints, the state
// icons and the colour sample.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <tuple>

#include "picture_fixture.h"
#include "platform/ui/win_controls.h"
#include "settings/access/setting_names.h"
#include "settings/model/color_adjust.h"
#include "settings/model/stamp_colors.h"
#include "tests/support/simple_command.h"

namespace pk::test {
namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);

// What a paint of the list over this background gives: the background, then
// every entry's non-magenta pixels in list order.
pk::gdi::Pixels Compose(pk::gdi::Pixels background, const PictureEntry* list) {
  // The list ends at the entry with a null bitmap. background is a copy that is painted over in
  // place, so later entries cover earlier ones.
  for (const PictureEntry* e = list; e->bitmap; ++e) {
    const pk::gdi::Pixels s = PixelsOf(e->bitmap);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const int tx = e->x + x, ty = e->y + y;
        // Clips before the index is formed; entries may begin outside the control, and a negative
        // tx would address the row above.
        if (tx < 0 || ty < 0 || tx >= background.width || ty >= background.height) continue;
        if (At(s, x, y) != kMagenta) background.colour[static_cast<size_t>(ty) * background.width + tx] = At(s, x, y);
      }
  }
  return background;
}

// Repeats the tile from the upper left corner: with a tile 8 wide, column 19 takes column 19 % 8 =
// 3.
pk::gdi::Pixels Tiled(const pk::gdi::Pixels& tile, int w, int h) {
  pk::gdi::Pixels p = Solid(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.colour[static_cast<size_t>(y) * w + x] = At(tile, x % tile.width, y % tile.height);
  return p;
}

// The member initialisers read the live counters, so each object is a snapshot of the moment it is
// made. Tests keep one and compare it with a new GdiCounts{} at the end; where the first is made
// decides what counts as left behind.
struct GdiCounts {
  SIZE_T bitmaps = pk::seams::LiveBitmaps(), dcs = pk::seams::LiveMemoryDcs(), windowDcs = pk::seams::LiveWindowDcs(),
         palettes = pk::seams::LivePalettes(), blocks = pk::seams::GlobalLiveBlocks();
  bool operator==(const GdiCounts&) const = default;
};

using PictureControlTest = PictureTest;

TEST_F(PictureControlTest, ServedControlsAreSubclassedOnceAndTheIconsAreNot) {
  HWND page = OpenPicturePage();
  // The procedure the statics had before the page took them over, kept once for the sheet. If
  // PreviewControlWndProc itself were stored here, nothing would lead back to the static's own
  // handling.
  const WNDPROC staticProc = sheet_->state->staticProcedure;
  ASSERT_NE(staticProc, nullptr);
  EXPECT_NE(staticProc, &PreviewControlWndProc);
  for (INT id : {kRowPictureControl, kLayoutControl, kModelPictureControl, kDevicePictureControl, kColourSampleControl,
                 kPlainStaticControl, kRowPictureControl1})
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(GetDlgItem(page, id), GWLP_WNDPROC)), &PreviewControlWndProc)
        << id;
  // These two show their icons through the static itself, which the icon tests below read back
  // with STM_GETICON.
  for (INT id : {kStateIconControlA, kStateIconControlB})
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(GetDlgItem(page, id), GWLP_WNDPROC)), staticProc) << id;
  // Another page of the sheet keeps the class's own procedure.
  HWND second = OpenPicturePage();
  EXPECT_EQ(sheet_->state->staticProcedure, staticProc);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(GetDlgItem(second, kLayoutControl), GWLP_WNDPROC)),
            &PreviewControlWndProc);
  // Other messages reach the static.
  SetWindowTextW(GetDlgItem(page, kPlainStaticControl), u"text");
  EXPECT_EQ(pk::ui::Text(GetDlgItem(page, kPlainStaticControl)), u"text");
}

TEST_F(PictureControlTest, LayoutControlIsThePatternThenTheSpritesWithMagentaCutOut) {
  HWND page = OpenPicturePage();
  ListLayoutSettings();
  // Four pages with collation give more than the four basic sprites. The check for at least 5
  // entries keeps the comparison from passing on an almost empty list.
  Set(setting_id::kPagesPerSheet, 4);
  Set(setting_id::kDmCollate, 1);
  HWND control = GetDlgItem(page, kLayoutControl);
  const pk::gdi::Pixels shown = Paint(control);

  PictureEntry* list = nullptr;
  ASSERT_EQ(BuildLayoutPicture(GetPagesResourceModule(), page, sheet_->working.devMode, &list), 0);
  HBITMAP pattern = LoadBitmapW(GetPagesResourceModule(), MAKEINTRESOURCEW(kPatternBitmap));
  ASSERT_NE(pattern, nullptr);
  // The expected image uses the list from the real build but this test's own compositing, so it
  // checks how the control paints and not which sprites were chosen.
  const pk::gdi::Pixels expected = Compose(Tiled(PixelsOf(pattern), kControlWidth, kControlHeight), list);
  DeleteObject(pattern);
  int entries = 0;
  for (const PictureEntry* e = list; e->bitmap; ++e) ++entries;
  EXPECT_GE(entries, 5);
  FreePictureList(list);
  ASSERT_EQ(shown.width, expected.width);
  int differing = 0;
  // Counts the differing pixels, so that a failure prints one number and not a list of colours.
  for (size_t k = 0; k < shown.colour.size(); ++k) differing += shown.colour[k] != expected.colour[k];
  EXPECT_EQ(differing, 0);
  // ImageMagick reads the control's PNG as the same pixels.
  const std::string png = ::testing::TempDir() + "layout_control.png", ppm = png + ".ppm";
  ASSERT_TRUE(pk::ui::RenderToPng(control, png));
  ASSERT_EQ(pk::test::System(("/usr/bin/convert '" + png + "' -depth 8 ppm:'" + ppm + "'").c_str()), 0);
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // One whitespace byte separates the header of a P6 file from its pixels. The formatted reads
  // leave it in the stream, and without this call every colour would be off by a byte.
  in.get();
  // The header is checked before w and h size the buffer; the loop below reads three bytes a pixel
  // and relies on the file having as many pixels as shown.
  ASSERT_EQ(std::make_tuple(magic, w, h, max), std::make_tuple(std::string("P6"), kControlWidth, kControlHeight, 255));
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  differing = 0;
  for (size_t k = 0; k < shown.colour.size(); ++k)
    differing += RGB(rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2]) != shown.colour[k];
  EXPECT_EQ(differing, 0);
  std::remove(png.c_str());
  std::remove(ppm.c_str());
}

TEST_F(PictureControlTest, HundredPaintsLeaveNoGdiObjectOrPalette) {
  HWND page = OpenPicturePage();
  ListLayoutSettings();
  Notify(page, PSN_SETACTIVE);
  // Painted once before the count, because a control may keep what its first paint creates, such
  // as the resource the snapshot test finds through FindControlResource. From here on only growth
  // from repeated painting is measured.
  for (INT id : {kLayoutControl, kColourSampleControl, kDevicePictureControl, kModelPictureControl, kRowPictureControl})
    Paint(GetDlgItem(page, id), true);
  const GdiCounts before;
  // Rounds 0, 10 and so on up to 90 pass true to Paint and the others false, so both ways of
  // painting are among the 600.
  for (int i = 0; i < 100; ++i)
    for (INT id : {kLayoutControl, kColourSampleControl, kDevicePictureControl, kModelPictureControl,
                   kRowPictureControl, kPlainStaticControl})
      Paint(GetDlgItem(page, id), i % 10 == 0);
  EXPECT_EQ(GdiCounts{}, before);
}

// Depth 32 and 8: magenta shows the background, near-magenta the sprite;
// a sprite without pure green or without magenta draws as well.
class TransparencyTest : public PictureTest, public ::testing::WithParamInterface<int> {};

TEST_P(TransparencyTest, MagentaShowsTheBackgroundNearMagentaTheSprite) {
  // Set before this test makes its DC and bitmaps, so that all of them are created at the depth
  // under test.
  pk::seams::SetDisplayDepth(GetParam());
  struct Case {
    std::vector<COLORREF> sprite;  // 4 x 1
    std::vector<COLORREF> shown;
  };
  constexpr COLORREF kBack = RGB(10, 20, 30);
  const Case cases[] = {
      {{kMagenta, RGB(254, 0, 255), RGB(0, 255, 0), RGB(255, 255, 255)},
       {kBack, RGB(254, 0, 255), RGB(0, 255, 0), RGB(255, 255, 255)}},
      {{RGB(200, 0, 0), kMagenta, kMagenta, RGB(0, 0, 0)}, {RGB(200, 0, 0), kBack, kBack, RGB(0, 0, 0)}},
      {{RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(255, 0, 254)},
       {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(255, 0, 254)}},
      {{kMagenta, kMagenta, kMagenta, kMagenta}, {kBack, kBack, kBack, kBack}},
  };
  for (const Case& c : cases) {
    pk::gdi::Pixels sprite = Solid(4, 1, 0);
    sprite.colour = c.sprite;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = pk::gdi::NewBitmap(Solid(6, 3, kBack));
    HGDIOBJ old = SelectObject(dc, target);
    // At 1, 1 on a target of 6 by 3 the sprite covers columns 1 to 4 of row 1 and leaves a border
    // of background all round.
    PictureEntry entry{pk::gdi::NewBitmap(sprite), 1, 1};
    ASSERT_EQ(DrawPictureEntry(nullptr, dc, &entry, nullptr, TRUE), 0);
    // The target has to leave the DC before it is read and deleted, since GDI does not delete a
    // bitmap that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    const pk::gdi::Pixels out = PixelsOf(target);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(out, 1 + x, 1), c.shown[x]) << GetParam() << " pixel " << x;
    EXPECT_EQ(At(out, 0, 0), kBack);
    // Column 5 is the first one to the right of the sprite, so a drawing one pixel too wide would
    // show here.
    EXPECT_EQ(At(out, 5, 1), kBack);
    DeleteObject(entry.bitmap);
    DeleteObject(target);
  }
}

INSTANTIATE_TEST_SUITE_P(DisplayDepths, TransparencyTest, ::testing::Values(32, 8));

// Paints the control's whole area in one colour, as its parent would.
void FillUnder(HWND control, COLORREF colour) {
  HDC dc = GetDC(control);
  HBRUSH brush = CreateSolidBrush(colour);
  RECT all{0, 0, kControlWidth, kControlHeight};
  // FillRect takes the brush without selecting it into the DC, so it can be deleted at once.
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  ReleaseDC(control, dc);
}

// What lay under the control stays under its sprites.
TEST_F(PictureControlTest, SnapshotControlsPaintOverWhatLayUnderThem) {
  HWND page = OpenPicturePage();
  HWND control = GetDlgItem(page, kRowPictureControl);
  // Laid down before the control is painted, in a colour that can be told from the face colour and
  // found again around the sprite.
  FillUnder(control, RGB(0, 128, 64));
  const pk::gdi::Pixels shown = Paint(control, true);
  EXPECT_EQ(At(shown, 0, 0), RGB(0, 128, 64));  // the sprite's magenta corner
  EXPECT_EQ(At(shown, 100, 100), RGB(0, 128, 64));
  EXPECT_NE(At(shown, 20, 15), RGB(0, 128, 64));  // the sprite itself (the printer's body)
  // Something is kept for this control in the sheet's state. In the test with system version 5.0,
  // where the face colour is the ground, nothing is kept.
  EXPECT_NE(FindControlResource(sheet_->state, kRowPictureControl), nullptr);
  // A refresh keeps the snapshot and the picture.
  Refresh(page);
  EXPECT_EQ(At(Paint(control), 100, 100), RGB(0, 128, 64));
}

class OldSystemPictureTest : public PictureTest {
 protected:
  void SetUp() override {
    // The version is set before the base class runs its set-up, so that everything created there
    // already sees 5.0.
    pk::seams::SetOsVersion(5, 0);
    PictureTest::SetUp();
  }
};

TEST_F(OldSystemPictureTest, SnapshotControlsPaintOnTheFaceColour) {
  HWND page = OpenPicturePage();
  HWND control = GetDlgItem(page, kRowPictureControl);
  // The same colour as in SnapshotControlsPaintOverWhatLayUnderThem, but here it must not show
  // through.
  FillUnder(control, RGB(0, 128, 64));
  const pk::gdi::Pixels shown = Paint(control, true);
  EXPECT_EQ(At(shown, 0, 0), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(At(shown, 100, 100), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(FindControlResource(sheet_->state, kRowPictureControl), nullptr);
}

TEST_F(PictureControlTest, ThePlainStaticControlShowsOnlyTheStatic) {
  HWND page = OpenPicturePage();
  // The reference: a static of the same size, text and parent, but without a control id.
  HWND plain = CreateWindowExW(0, u"Static", u"Plain", WS_CHILD | WS_VISIBLE, 0, 0, kControlWidth, kControlHeight, page,
                               nullptr, nullptr, nullptr);
  for (INT id : {kPlainStaticControl}) {
    HWND control = GetDlgItem(page, id);
    SetWindowTextW(control, u"Plain");
    const pk::gdi::Pixels shown = Paint(control, true);
    const pk::gdi::Pixels reference = Paint(plain, true);
    ASSERT_EQ(shown.colour.size(), reference.colour.size());
    // Finds the first pixel that differs; the length is tested first and keeps the index valid. If
    // all are equal, first is the size, but the message that uses it as an index is evaluated only
    // on failure, when it names a real pixel. Dividing by the width gives back column and row.
    size_t first = 0;
    while (first < shown.colour.size() && shown.colour[first] == reference.colour[first]) ++first;
    EXPECT_EQ(first, shown.colour.size()) << id << " " << first % kControlWidth << "," << first / kControlWidth << " "
                                          << std::hex << shown.colour[first] << " " << reference.colour[first];
  }
}

TEST_F(PictureControlTest, RowPicturesComeFromTheRowsParameterBlock) {
  HWND page = OpenPicturePage();
  PictureEntry* list = nullptr;
  // This control's row leads to sprite 1017 and a list of one entry. The second control ends as
  // missing with a null list, so there is nothing to free after it.
  ASSERT_EQ(LoadRowPicture(GetPagesResourceModule(), page, kRowPictureControl1, &list), 0);
  HBITMAP expected = LoadBitmapW(GetPagesResourceModule(), MAKEINTRESOURCEW(1017));
  EXPECT_EQ(PixelsOf(list[0].bitmap).colour, PixelsOf(expected).colour);
  EXPECT_EQ(list[1].bitmap, nullptr);
  DeleteObject(expected);
  FreePictureList(list);
  EXPECT_EQ(LoadRowPicture(GetPagesResourceModule(), page, kRowPictureControl2, &list), kPictureMissing);
  EXPECT_EQ(list, nullptr);
}

// ---- State icons ---------------------------------------------------------------------------------

TEST_F(PictureControlTest, StateIconsFollowTheDocumentPaperAndTheImageRotation) {
  HWND page = OpenPicturePage();
  HMODULE module = GetPagesResourceModule();
  // first is the icon of control A and second that of control B. In these cases A follows the
  // document paper: 5 gives 996 with rotation 2 and with 3. B follows both: paper 5 gives 366 with
  // rotation 2 and 372 with 3, and with rotation 0 the papers 0 and 7 give 363 and 367.
  struct Case {
    uint64_t value, variant;
    WORD first, second;
  };
  const Case cases[] = {{5, 2, 996, 366}, {5, 3, 996, 372}, {0, 0, 358, 363}, {3, 1, 359, 369},
                        {7, 0, 362, 367}, {8, 2, 996, 366}, {2, 3, 997, 370}, {6, 1, 362, 371}};
  for (const Case& c : cases) {
    Set(setting_id::kDocumentPaper, c.value);
    Set(setting_id::kImageRotate, c.variant);
    ASSERT_EQ(Get(setting_id::kDocumentPaper), c.value);
    Refresh(page);
    // LoadIconW returns the same shared handle for the same resource, so the handles themselves
    // can be compared and none has to be freed.
    EXPECT_EQ(reinterpret_cast<HICON>(SendDlgItemMessageW(page, kStateIconControlA, STM_GETICON, 0, 0)),
              LoadIconW(module, MAKEINTRESOURCEW(c.first)))
        << c.value << "/" << c.variant;
    EXPECT_EQ(reinterpret_cast<HICON>(SendDlgItemMessageW(page, kStateIconControlB, STM_GETICON, 0, 0)),
              LoadIconW(module, MAKEINTRESOURCEW(c.second)))
        << c.value << "/" << c.variant;
  }
  // A document paper outside 0-8 leaves both icons.
  const LRESULT first = SendDlgItemMessageW(page, kStateIconControlA, STM_GETICON, 0, 0);
  const LRESULT second = SendDlgItemMessageW(page, kStateIconControlB, STM_GETICON, 0, 0);
  for (BYTE outside : {9, 200}) {
    // The settings layer refuses such values; a DEVMODE may carry them (the
    // field is one byte at 308).
    static_cast<BYTE*>(sheet_->working.devMode)[308] = outside;
    ASSERT_EQ(Get(setting_id::kDocumentPaper), outside);
    // The direct call shows the refusal. Activation and refresh then go through the page, where no
    // result comes back and only unchanged icons can tell.
    EXPECT_EQ(SetStateIcon(module, page, sheet_->working.devMode, kStateIconControlA), kPictureBadArguments);
    Notify(page, PSN_SETACTIVE);
    Refresh(page);
    EXPECT_EQ(SendDlgItemMessageW(page, kStateIconControlA, STM_GETICON, 0, 0), first);
    EXPECT_EQ(SendDlgItemMessageW(page, kStateIconControlB, STM_GETICON, 0, 0), second);
  }
}

TEST_F(PictureControlTest, RowIconsComeFromTheCallback) {
  HWND page = OpenPicturePage();
  HandlerContext context = ContextOf(page, 0);
  const ControlRow* row = &kPictureRows[8];
  // The callback captures nothing, so seen has to be static for the lambda to write to it. The
  // start value -1 is no row index and shows whether the callback ran.
  static INT seen = -1;
  auto callback = [](HandlerContext*, INT index, INT, INT* icon) {
    seen = index;
    *icon = 998;
    return 0;
  };
  SetRowIcon(&context, WM_COMMAND, 0, 0, row, callback);
  EXPECT_EQ(seen, -1);
  SetRowIcon(&context, PSN_SETACTIVE, 0, 0, row, callback);
  // Only the address of the row was passed, so the 8 was worked out from its place in
  // kPictureRows.
  EXPECT_EQ(seen, 8);
  EXPECT_EQ(reinterpret_cast<HICON>(SendDlgItemMessageW(page, row->controlId, STM_GETICON, 0, 0)),
            LoadIconW(GetPagesResourceModule(), MAKEINTRESOURCEW(998)));
}

// ---- The colour sample -----------------------------------------------------------------------------

struct Rgb3 {
  BYTE b, g, r;
};

// The colour of each sample index as the adjustments should give it.
std::vector<COLORREF> Adjusted(const std::vector<COLORREF>& table, int first, int last, SHORT a, SHORT b, SHORT c,
                               bool grey, std::vector<COLORREF> out) {
  // Changes only the indices first to last and returns the rest of out as it was passed in. The
  // second bound keeps a range within a shorter table.
  for (int i = first; i <= last && i < static_cast<int>(table.size()); ++i) {
    // The three bytes are in the order blue, green, red, which is why res[2] goes back as red at
    // the end.
    BYTE in[3] = {GetBValue(table[i]), GetGValue(table[i]), GetRValue(table[i])}, res[3];
    // With three zeros the matrix is left out, so the colour must come through exactly.
    if (a || b || c) {
      ColorAdjustMatrix m{};
      BuildColorAdjustMatrix(&m, a, b, c);
      ApplyColorAdjustMatrix(&m, in, res, 1);
    } else {
      std::memcpy(res, in, 3);
    }
    // Grey is taken from the adjusted colour and not from the original, and the one value fills
    // all three channels.
    if (grey) {
      BYTE g = 0;
      ConvertRowToGrey(res, &g, 1, 1);
      res[0] = res[1] = res[2] = g;
    }
    out[i] = RGB(res[2], res[1], res[0]);
  }
  return out;
}

class ColourSampleTest : public PictureTest {
 protected:
  // The colour of index i in the sample bitmap (cells of 8 pixels, 16 a row).
  std::vector<COLORREF> SampleColours(HWND page, int colours) {
    PictureEntry* list = nullptr;
    HPALETTE palette = nullptr;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After a failed load the result is an empty vector.
    EXPECT_EQ(LoadColourSamplePicture(GetPagesResourceModule(), GetDlgItem(page, kColourSampleControl), page,
                                      sheet_->working.devMode, &list, &palette),
              0);
    std::vector<COLORREF> out;
    if (!list) return out;
    const pk::gdi::Pixels p = PixelsOf(list[0].bitmap);
    // Reads a pixel inside each cell, away from its edge. Index 98 is in column 98 % 16 = 2 and
    // row 98 / 16 = 6, so it is read at 19, 51.
    for (int i = 0; i < colours; ++i) out.push_back(At(p, (i % 16) * 8 + 3, (i / 16) * 8 + 3));
    FreePictureList(list);
    EXPECT_NE(palette, nullptr);
    DeleteObject(palette);
    return out;
  }
  void ZeroAdjustments() {
    // Counts through the ids, so the option groups 0 to 11 must keep consecutive ids in this
    // order.
    for (WORD id = setting_id::kOptionGroup0; id <= setting_id::kOptionGroup11; ++id) Set(id, 0);
  }
};

TEST_F(ColourSampleTest, RangesFollowTheirGroups) {
  HWND page = OpenPicturePage();
  ASSERT_NE(GetColourSampleData(sheet_->state), nullptr);
  ZeroAdjustments();
  // Switch 0 keeps the sample in colour; the grey part below sets it to 1. Mode 1 gives separate
  // ranges their own groups.
  Set(setting_id::kApplicabilitySwitch, 0);
  Set(setting_id::kOptionGroupMode, 1);
  const std::vector<COLORREF> original = SampleColours(page, 160);
  ASSERT_EQ(original.size(), 160u);
  EXPECT_EQ(original[1], RGB(255, 255, 255));
  // All adjustments 0: the colours of bitmap 373 itself.
  HBITMAP sample = LoadBitmapW(GetPagesResourceModule(), MAKEINTRESOURCEW(kColourSampleBitmap));
  const pk::gdi::Pixels own = PixelsOf(sample);
  DeleteObject(sample);
  for (int i = 0; i < 160; ++i) EXPECT_EQ(original[i], At(own, (i % 16) * 8 + 3, (i / 16) * 8 + 3)) << i;

  struct Case {
    uint64_t split;
    WORD settings[3];
    int first, last;  // the indices that follow
  };
  // In mode 1 the ranges 2 to 97, 98 to 113 and 114 to 127 join without a gap; in mode 0 the
  // groups 0, 4 and 8 cover the same 2 to 127 at once. Indices 0 and 1 and those from 128 on
  // belong to no range.
  const Case cases[] = {
      {1, {setting_id::kOptionGroup3, setting_id::kOptionGroup7, setting_id::kOptionGroup11}, 2, 97},
      {1, {setting_id::kOptionGroup1, setting_id::kOptionGroup5, setting_id::kOptionGroup9}, 98, 113},
      {1, {setting_id::kOptionGroup2, setting_id::kOptionGroup6, setting_id::kOptionGroup10}, 114, 127},
      {0, {setting_id::kOptionGroup0, setting_id::kOptionGroup4, setting_id::kOptionGroup8}, 2, 127}};
  for (const Case& c : cases) {
    ZeroAdjustments();
    Set(setting_id::kOptionGroupMode, c.split);
    Set(c.settings[0], 30);
    // A negative value goes in as its 16-bit pattern, 65536 - 40 = 65496. Widened straight to 64
    // bits it would have the upper bits set as well.
    Set(c.settings[1], static_cast<uint64_t>(static_cast<uint16_t>(-40)));
    Set(c.settings[2], 25);
    const std::vector<COLORREF> want = Adjusted(original, c.first, c.last, 30, -40, 25, false, original);
    EXPECT_EQ(SampleColours(page, 160), want) << c.settings[0];
    // Makes sure that the adjustment changes a colour at all; otherwise two unchanged tables could
    // agree.
    EXPECT_NE(want[c.first], original[c.first]);
  }
  // Grey: every index of the ranges, adjusted or not.
  ZeroAdjustments();
  Set(setting_id::kOptionGroupMode, 0);
  Set(setting_id::kApplicabilitySwitch, 1);
  const std::vector<COLORREF> grey = SampleColours(page, 160);
  EXPECT_EQ(grey, Adjusted(original, 2, 127, 0, 0, 0, true, original));
  for (int i = 2; i <= 127; ++i)
    EXPECT_TRUE(GetRValue(grey[i]) == GetGValue(grey[i]) && GetGValue(grey[i]) == GetBValue(grey[i]));
  // Index 140 lies past the last range and keeps its colour even when the sample is grey.
  EXPECT_EQ(grey[140], original[140]);

  // The sample lives while its page is active.
  Notify(page, PSN_KILLACTIVE);
  EXPECT_EQ(GetColourSampleData(sheet_->state), nullptr);
  PictureEntry* list = nullptr;
  HPALETTE palette = nullptr;
  // The module still has the bitmap, but the picture is made from the data held in the sheet's
  // state, so without that data the result is missing.
  EXPECT_EQ(LoadColourSamplePicture(GetPagesResourceModule(), GetDlgItem(page, kColourSampleControl), page,
                                    sheet_->working.devMode, &list, &palette),
            kPictureMissing);
  Notify(page, PSN_SETACTIVE);
  EXPECT_NE(GetColourSampleData(sheet_->state), nullptr);
  Notify(page, PSN_RESET);
  EXPECT_EQ(GetColourSampleData(sheet_->state), nullptr);
}

// A sample of 64 colours: the ranges stop at its table's end.
TEST_F(ColourSampleTest, RangesStayWithinASmallerColourTable) {
  std::vector<COLORREF> table;
  for (int i = 0; i < 64; ++i) table.push_back(RGB(i * 4, 255 - i * 4, 128));
  // 128 by 32 pixels in cells of 8 make 16 columns and 4 rows, one cell for each colour. Pixel 19,
  // 11 gets index 1 * 16 + 2 = 18.
  HMODULE module =
      MakeModule("Sample64", {{373, Bmp8(128, 32, table, [](int x, int y) { return (y / 8) * 16 + x / 8; })}});
  ASSERT_NE(module, nullptr);
  HWND page = OpenPicturePage();
  // The page already holds its own sample, which is freed before the smaller one takes its place
  // in the state.
  FreeColourSampleData(sheet_->state);
  ASSERT_EQ(LoadColourSampleData(module, sheet_->state), 0);
  EXPECT_EQ(GetColourSampleData(sheet_->state)->colours, 64u);
  ZeroAdjustments();
  Set(setting_id::kOptionGroupMode, 0);
  Set(setting_id::kApplicabilitySwitch, 0);
  Set(setting_id::kOptionGroup0, 50);
  PictureEntry* list = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_EQ(LoadColourSamplePicture(module, GetDlgItem(page, kColourSampleControl), page, sheet_->working.devMode,
                                    &list, &palette),
            0);
  const pk::gdi::Pixels p = PixelsOf(list[0].bitmap);
  std::vector<COLORREF> shown;
  for (int i = 0; i < 64; ++i) shown.push_back(At(p, (i % 16) * 8 + 3, (i / 16) * 8 + 3));
  // In mode 0 the range would run to 127; with 64 colours it ends at 63.
  EXPECT_EQ(shown, Adjusted(table, 2, 63, 50, 0, 0, false, table));
  FreePictureList(list);
  DeleteObject(palette);
  FreeColourSampleData(sheet_->state);
}

// A sheet closed while its page still shows the sample (no kill-active,
// apply or reset came) takes the sample with it.
TEST_F(ColourSampleTest, ASheetClosedOnItsPageFreesTheSample) {
  // Counted before the page opens, so whatever the page and its sample add must be gone at the
  // end.
  const GdiCounts before;
  HWND page = OpenPicturePage();
  ASSERT_NE(GetColourSampleData(sheet_->state), nullptr);
  DestroyWindow(page);
  FreeSheetContext(sheet_);
  // The context has been freed, so the fixture must not be left with a pointer to it.
  sheet_ = nullptr;
  EXPECT_EQ(GdiCounts{}, before);
}

TEST_F(ColourSampleTest, AMissingSampleIsReported) {
  // Holds 374 but not 373, the bitmap the sample is loaded from.
  HMODULE module = MakeModule("NoSample", {{374, Bmp24(Solid(8, 8, RGB(1, 2, 3)))}});
  OpenPicturePage();
  // The page's own sample goes first, so the null at the end shows that the failed load stored
  // nothing.
  FreeColourSampleData(sheet_->state);
  EXPECT_EQ(LoadColourSampleData(module, sheet_->state), kPictureMissing);
  EXPECT_EQ(GetColourSampleData(sheet_->state), nullptr);
}

}  // namespace
}  // namespace pk::test
