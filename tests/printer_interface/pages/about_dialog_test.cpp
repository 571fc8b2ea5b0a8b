// The about dialog: the identification block and version lines of the model,
// the layout that sizes the dialog to the device picture, the dark version
// lines over the picture and the fonts that belong to each open dialog.
#include "page16_fixture.h"

#include <filesystem>
#include <fstream>

#include "platform/win/files/win_path.h"

namespace pk::test {
namespace {

using ddd::Text;

// Opens the about dialog on small models built in the test and checks its texts, layout, drawing
// and fonts. After a change of model the sheet context is freed and sheet_ cleared before the next
// OpenAbout, so that the dialog starts from the new model. The layout tests measure a dialog with
// a 200 by 150 picture, destroy it and compare a second one with those numbers. Drawn text is
// found by counting black pixels, and fonts by comparing the number of live GDI objects with a
// count taken before opening. The last test reaches the dialog through a page's button.
class AboutTest : public Page16Test {
 protected:
  // A model with a device picture of the size and the header texts given (an
  // empty text leaves the field out).
  void UsePictureModel(uint16_t width, uint16_t height, const char* maker = "Maker", const char* name = "Model",
                       const char* version = "2.5", const char* manual = "manual.pdf") {
    ddd::ModelWriter w = SmallWriter();
    // The fill 0x203040 is not black, so the picture's ground stays out of what DarkInk counts.
    w.AddBitmap(1, 1, width, height, ddd::MakeBitmapFile(width, height, 0x203040));
    w.SetField(1, {1});
    // This field is written even for an empty text, which gives the manual test a model whose
    // manual has no name.
    w.SetTextField(30, {Text::Plain(manual)});
    if (*maker) w.SetTextField(29, {Text::Plain(maker)});
    if (*name) w.SetTextField(32, {Text::Plain(name)});
    if (*version) w.SetTextField(33, {Text::Plain(version)});
    UseModel(w);
  }

  static RECT Rect(HWND dialog, INT id) {
    RECT r{};
    // The check makes a missing control fail here; its rectangle of zeros could otherwise pass for
    // a position.
    EXPECT_EQ(GetControlRect(dialog, id, &r), 1) << id;
    return r;
  }
  // Measures the whole window, frame included. Taking differences of the edges makes the result
  // independent of where the dialog stands on the screen.
  static SIZE Size(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }

  // Black pixels of the dialog's screen inside a control's rectangle.
  static int DarkInk(HWND dialog, INT id) {
    // Paints what is still pending, or the pixels read next could lack the text.
    UpdateWindow(dialog);
    pk::gdi::Pixels pixels;
    // Where ink is expected, -1 fails the test just as 0 does, but tells that the screen could not
    // be read.
    if (!pk::ui::ScreenPixels(dialog, &pixels)) return -1;
    const RECT r = Rect(dialog, id);
    int dark = 0;
    // The rectangle is cut to the pixels at hand, as a control reaching past them would give an
    // index outside the array.
    for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, pixels.height); ++y)
      for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, pixels.width); ++x)
        if ((pixels.colour[size_t(y) * pixels.width + x] & 0xFFFFFF) == 0) ++dark;
    return dark;
  }
  static void Repaint(HWND dialog) {
    // Painting the picture control is what draws the version lines, and with them makes the fonts,
    // so only this control is marked for painting.
    InvalidateRect(GetDlgItem(dialog, kAboutPictureControl), nullptr, FALSE);
    UpdateWindow(dialog);
  }
  static std::u16string Block(HWND dialog) { return pk::ui::Text(GetDlgItem(dialog, kAboutIdentityControl)); }
};

TEST_F(AboutTest, TheDefaultPrinterShowsItsIdentificationAndNoManualItLacks) {
  HWND dialog = OpenAbout();
  ASSERT_NE(dialog, nullptr);
  // The suffix comes from the resources, so the expected text is put together in the same way and
  // holds in whatever language they are.
  const std::u16string version = u"Version 3.2.4.91 " + ResourceString(kVersionSuffixString);
  EXPECT_EQ(ResourceString(kVersionFormatString), u"Version %d.%d.%d.%d");
  EXPECT_EQ(Block(dialog), u"Ornavel Caldrix\nOrvalis\nOrvalis PK100 Colour\n" + version + u"\n1.0");
  WCHAR* first = nullptr;
  WCHAR* second = nullptr;
  // The two texts belong to the caller, who frees them with GlobalFree. The first holds the
  // model's name and the program's version on two lines, the second the model's own version.
  ASSERT_EQ(BuildVersionLines(dialog, model_, &first, &second), 1);
  EXPECT_EQ(std::u16string(first), u"Orvalis PK100 Colour\n" + version);
  EXPECT_EQ(std::u16string(second), u"1.0");
  GlobalFree(first);
  GlobalFree(second);
  // The version lines are drawn in black over the picture's light ground.
  EXPECT_GT(DarkInk(dialog, kAboutFirstLineControl), 0);
  EXPECT_GT(DarkInk(dialog, kAboutSecondLineControl), 0);

  // The model names its manual "PK100", which is no installed file: the
  // button that would open it is not shown.
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, kAboutDocumentButton)));
}

TEST_F(AboutTest, AModelWithoutItsHeaderTextsShowsNoIdentificationAndNoVersionLines) {
  struct Case {
    const char *maker, *name, *version;
    bool lines;
  } cases[] = {
      {"", "", "", false}, {"", "Model", "2.5", true}, {"Maker", "", "2.5", false}, {"Maker", "Model", "", false}};
  // The identification block needs all three texts, the version lines only name and version:
  // without a maker the block is empty but the lines are drawn, without a name or a version both
  // are missing.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.maker) + "/" + c.name + "/" + c.version);
    UsePictureModel(200, 150, c.maker, c.name, c.version);
    FreeSheetContext(sheet_);
    // The pointer must not keep the freed context, or the next opening would work on it.
    sheet_ = nullptr;
    HWND dialog = OpenAbout();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Block(dialog), u"");
    EXPECT_EQ(DarkInk(dialog, kAboutFirstLineControl) > 0, c.lines);
    DestroyWindow(dialog);
  }
  // The same model with all its texts shows the full block, so the empty blocks above come from
  // the missing texts.
  UsePictureModel(200, 150);
  FreeSheetContext(sheet_);
  sheet_ = nullptr;
  HWND dialog = OpenAbout();
  EXPECT_EQ(Block(dialog),
            u"Ornavel Caldrix\nMaker\nModel\nVersion 3.2.4.91 " + ResourceString(kVersionSuffixString) + u"\n2.5");
}

// The manual button shows where the model's manual is installed, and opens it.
TEST_F(AboutTest, TheManualButtonOpensAnInstalledManualOnly) {
  std::string host;
  // Turns the Windows path into the host's path, so the file is put where the dialog will look for
  // it.
  ASSERT_EQ(PkResolveWindowsPath(u"C:\\Docs\\manual.pdf", nullptr, &host), 0u);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before a dialog opens.
  std::ofstream(host) << "%PDF-1.4\n";
  for (const char* manual : {"C:\\Docs\\manual.pdf", "C:\\Docs\\missing.pdf", ""}) {
    SCOPED_TRACE(manual);
    UsePictureModel(200, 150, "Maker", "Model", "2.5", manual);
    FreeSheetContext(sheet_);
    sheet_ = nullptr;
    HWND dialog = OpenAbout();
    ASSERT_NE(dialog, nullptr);
    HWND button = GetDlgItem(dialog, kAboutDocumentButton);
    // An empty name does not contain "missing" either, so it needs the second half of the test to
    // count as not installed.
    const bool installed = std::string(manual).find("missing") == std::string::npos && *manual;
    EXPECT_EQ(IsWindowVisible(button) != FALSE, installed);
    if (installed) {
      pk::ui::Click(button);
      const auto calls = pk::ui::ShellCalls();
      // The installed manual comes first and only once in the list, so exactly one call is on
      // record here.
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].operation, u"open");
      // The shell gets the Windows path from the model, not the host path it resolves to.
      EXPECT_EQ(calls[0].file, u"C:\\Docs\\manual.pdf");
    }
    DestroyWindow(dialog);
  }
}

TEST_F(AboutTest, APictureTwiceAsWideButAsHighKeepsTheTextsWhereTheyAre) {
  UsePictureModel(200, 150);
  HWND same = OpenAbout();
  ASSERT_NE(same, nullptr);
  const RECT first = Rect(same, kAboutFirstLineControl), second = Rect(same, kAboutSecondLineControl);
  const RECT picture = Rect(same, kAboutPictureControl);
  // A picture of 200 by 150 is shown at its own size, which makes this dialog the measure for the
  // wider one.
  EXPECT_EQ(picture.right - picture.left, 200);
  EXPECT_EQ(picture.bottom - picture.top, 150);
  DestroyWindow(same);

  // Only the width doubles. The version lines keep their places, unlike in the next test, where
  // both sides double and they move.
  UsePictureModel(400, 150);
  FreeSheetContext(sheet_);
  sheet_ = nullptr;
  HWND wide = OpenAbout();
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(Rect(wide, kAboutFirstLineControl).left, first.left);
  EXPECT_EQ(Rect(wide, kAboutFirstLineControl).top, first.top);
  EXPECT_EQ(Rect(wide, kAboutSecondLineControl).left, second.left);
  EXPECT_EQ(Rect(wide, kAboutSecondLineControl).top, second.top);
  EXPECT_EQ(Rect(wide, kAboutPictureControl).right, 400);
}

TEST_F(AboutTest, APictureOfTwiceTheControlsSizeMovesTheTextsAndGrowsTheDialog) {
  UsePictureModel(200, 150);
  HWND plain = OpenAbout();
  ASSERT_NE(plain, nullptr);
  // The order matters, since the checks below go by index: 0 and 1 are the version lines, 2 the
  // frame, 3 the manual button, 4 OK and 5 the identification block.
  std::vector<RECT> before;
  for (INT id : {kAboutFirstLineControl, kAboutSecondLineControl, kAboutFrameControl, kAboutDocumentButton,
                 kAboutOkButton, kAboutIdentityControl})
    before.push_back(Rect(plain, id));
  const SIZE plainSize = Size(plain);
  RECT client{};
  GetClientRect(plain, &client);
  // The growth is taken from the client width and the frame's lower edge of the plain dialog: 400
  // - 200 gives 200 and 300 - 150 gives 150.
  const LONG dx = 400 - client.right, dy = 300 - before[2].bottom;
  DestroyWindow(plain);

  UsePictureModel(400, 300);
  FreeSheetContext(sheet_);
  sheet_ = nullptr;
  HWND big = OpenAbout();
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(dx, 200);
  EXPECT_EQ(dy, 150);
  EXPECT_EQ(Size(big).cx, plainSize.cx + dx);
  EXPECT_EQ(Size(big).cy, plainSize.cy + dy);
  const RECT picture = Rect(big, kAboutPictureControl);
  EXPECT_EQ(picture.left, 0);
  EXPECT_EQ(picture.right, 400);
  EXPECT_EQ(picture.bottom, 300);
  for (int i : {0, 1}) {
    const RECT r = Rect(big, i == 0 ? kAboutFirstLineControl : kAboutSecondLineControl);
    // The version lines lie on the picture, so their left and top scale with it, here by 400 / 200
    // = 2, while their width stays.
    EXPECT_EQ(r.left, before[size_t(i)].left * 2) << i;
    EXPECT_EQ(r.top, before[size_t(i)].top * 2) << i;
    EXPECT_EQ(r.right - r.left, before[size_t(i)].right - before[size_t(i)].left) << i;
  }
  for (int i : {2, 3, 4}) {
    const RECT r = Rect(big, i == 2 ? kAboutFrameControl : i == 3 ? kAboutDocumentButton : kAboutOkButton);
    // Frame and buttons are moved by the growth and not scaled: a left edge of 100 would become
    // 300, not 200.
    EXPECT_EQ(r.left, before[size_t(i)].left + dx) << i;
    EXPECT_EQ(r.top, before[size_t(i)].top + dy) << i;
  }
  // The frame is moved with the others though it is hidden while a picture is shown.
  EXPECT_FALSE(pk::ui::Visible(GetDlgItem(big, kAboutFrameControl)));
  EXPECT_TRUE(pk::ui::Visible(GetDlgItem(big, kAboutOkButton)));
  // The identification block moves down below the grown picture.
  EXPECT_EQ(Rect(big, kAboutIdentityControl).left, before[5].left);
  EXPECT_EQ(Rect(big, kAboutIdentityControl).top, before[5].top + dy);
  EXPECT_GT(DarkInk(big, kAboutFirstLineControl), 0);
}

// A picture smaller than the template's area is shown three times larger
// (the first whole times that cover it): the dialog never shrinks under its
// texts and buttons, and the picture control draws it at that size.
TEST_F(AboutTest, ASmallPictureIsShownLargerThanTheTemplatesArea) {
  UsePictureModel(200, 150);
  HWND plain = OpenAbout();
  ASSERT_NE(plain, nullptr);
  const SIZE plainSize = Size(plain);
  DestroyWindow(plain);

  UsePictureModel(96, 64);
  FreeSheetContext(sheet_);
  sheet_ = nullptr;
  HWND small = OpenAbout();
  ASSERT_NE(small, nullptr);
  const RECT picture = Rect(small, kAboutPictureControl);
  // Twice the size would be 192 by 128, short of the 200 by 150 area both ways; three times gives
  // 288 by 192 and covers it.
  EXPECT_EQ(picture.right - picture.left, 288);
  EXPECT_EQ(picture.bottom - picture.top, 192);
  EXPECT_GE(Size(small).cx, plainSize.cx);
  EXPECT_GE(Size(small).cy, plainSize.cy);
  RECT client{};
  GetClientRect(small, &client);
  for (INT id :
       {kAboutFirstLineControl, kAboutSecondLineControl, kAboutIdentityControl, kAboutDocumentButton, kAboutOkButton}) {
    const RECT r = Rect(small, id);
    // No control may hang over the edge of the client area, where it could not be read or clicked.
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom) << id;
  }
  EXPECT_GE(Rect(small, kAboutIdentityControl).top, picture.bottom);
  DestroyWindow(small);
}

TEST_F(AboutTest, AnEmptyPictureControlLeavesTheLayoutAlone) {
  HMODULE module = nullptr;
  {
    // The module is copied from the build into the driver folder first, because LoadLibraryW takes
    // a Windows path.
    const std::u16string path = DriverFolder() + u"Page16Test.vbn";
    WriteWindowsFile(path, ReadHostFile(PK_PAGE16_TEST_MODULE));
    module = LoadLibraryW(path.c_str());
  }
  ASSERT_NE(module, nullptr);
  UsePictureModel(400, 300);
  HWND dialog = OpenAbout(module, 9510);
  ASSERT_NE(dialog, nullptr);
  const RECT first = Rect(dialog, kAboutFirstLineControl);
  // These are the places given by the template. The model's picture of 400 by 300 would have moved
  // them if the layout had run.
  EXPECT_EQ(first.left, 16);
  EXPECT_EQ(first.top, 80);
  EXPECT_EQ(Rect(dialog, kAboutOkButton).left, 156);
  EXPECT_EQ(Size(dialog).cx, 200);
  EXPECT_TRUE(pk::ui::Visible(GetDlgItem(dialog, kAboutFrameControl)));
  // The layout answers 0 when it leaves the dialog as it is.
  EXPECT_EQ(LayoutAboutDialog(dialog, model_), 0);
  // The texts are still written.
  EXPECT_EQ(Block(dialog).substr(0, 21), u"Ornavel Caldrix\nMaker");
  // The dialog goes before the module whose template it was made from.
  DestroyWindow(dialog);
  FreeLibrary(module);
}

TEST_F(AboutTest, EachDialogMakesItsFontsAtItsFirstPaintAndDeletesThemWhenItCloses) {
  // The count takes in objects that other code holds, so only the difference from this number says
  // anything about the dialog.
  const size_t baseline = pkgdi::LiveGdiObjects();
  HWND dialog = OpenAbout();
  ASSERT_NE(dialog, nullptr);
  // Opening makes no font yet; they come with the first paint, two of them for the two version
  // lines.
  EXPECT_EQ(pkgdi::LiveGdiObjects(), baseline);
  Repaint(dialog);
  EXPECT_EQ(pkgdi::LiveGdiObjects(), baseline + 2);
  Repaint(dialog);
  // The second paint uses the fonts already made; a count that rose here would mean a leak with
  // every paint.
  EXPECT_EQ(pkgdi::LiveGdiObjects(), baseline + 2);
  DestroyWindow(dialog);
  EXPECT_EQ(pkgdi::LiveGdiObjects(), baseline);
  // A second opening makes both again.
  HWND again = OpenAbout();
  Repaint(again);
  EXPECT_EQ(pkgdi::LiveGdiObjects(), baseline + 2);
  EXPECT_GT(DarkInk(again, kAboutFirstLineControl), 0);
  DestroyWindow(again);
  EXPECT_EQ(pkgdi::LiveGdiObjects(), baseline);
}

TEST_F(AboutTest, ClosingOneOfTwoOpenDialogsLeavesTheOthersFonts) {
  const size_t baseline = pkgdi::LiveGdiObjects();
  HWND first = OpenAbout();
  HWND second = OpenAbout();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  Repaint(first);
  Repaint(second);
  // Two fonts for each dialog: they are not shared, which is what lets one dialog delete its own
  // without harm to the other.
  EXPECT_EQ(pkgdi::LiveGdiObjects(), baseline + 4);
  DestroyWindow(first);
  // Only the first dialog's fonts went; the second paints with its own.
  EXPECT_EQ(pkgdi::LiveGdiObjects(), baseline + 2);
  Repaint(second);
  // The second dialog still has its fonts and so makes no new ones; had they been deleted with the
  // first dialog, this paint would show it.
  EXPECT_EQ(pkgdi::LiveGdiObjects(), baseline + 2);
  EXPECT_GT(DarkInk(second, kAboutFirstLineControl), 0);
  DestroyWindow(second);
  EXPECT_EQ(pkgdi::LiveGdiObjects(), baseline);
}

TEST_F(AboutTest, FontsTakeTheirFaceAndPointsFromTheResourceStrings) {
  HWND dialog = OpenAbout();
  LOGFONTW font{};
  // A positive height to begin with, so the negative one from the strings cannot be mistaken for
  // it.
  font.lfHeight = 12;
  // Six characters are five letters and the closing zero.
  std::copy_n(u"Arial", 6, font.lfFaceName);
  LoadFontFromStrings(dialog, &font, kFirstFontFaceString, kFirstFontPointsString, 96);
  EXPECT_EQ(std::u16string(font.lfFaceName), ResourceString(kFirstFontFaceString));
  // 9 points at 96 dots per inch are 9 * 96 / 72 = 12 pixels; a negative height asks for the size
  // of the characters and not of the cell.
  EXPECT_EQ(font.lfHeight, -MulDiv(9, 96, 72));
  LoadFontFromStrings(dialog, &font, kSecondFontFaceString, kSecondFontPointsString, 120);
  // 8 * 120 / 72 is 13.33, which MulDiv rounds to 13, so the height is -13.
  EXPECT_EQ(font.lfHeight, -MulDiv(8, 120, 72));
  // Missing strings leave the font as it was.
  LoadFontFromStrings(dialog, &font, 65000, 65001, 96);
  EXPECT_EQ(font.lfHeight, -MulDiv(8, 120, 72));
  EXPECT_EQ(std::u16string(font.lfFaceName), ResourceString(kSecondFontFaceString));
}

TEST_F(AboutTest, APushButtonOfThePageOpensTheDialogAsASubDialog) {
  Sheet();
  // A page of one button that opens the about dialog, as page 0's button does.
  static const ButtonAction open{kActionSubDialog, &kAboutDialogSpec};
  static const ControlRow rows[] = {
      {1000, 0, nullptr, kKindPushButton, nullptr, &open, kNoControl, kNoControl, nullptr}};
  PageControlSet* set = GetPageControlSet(sheet_->state, 0);
  ASSERT_NE(set, nullptr);
  const ControlRow* saved = set->rows;
  const UINT savedCount = set->rowCount;
  // The rows are swapped before OpenPage so that the page is set up with the single button. The
  // saved ones go back at the end, as the control set belongs to the sheet's state.
  set->rows = rows;
  set->rowCount = 1;
  HWND page = OpenPage(0, kDialogTopPage);
  Notify(page, PSN_SETACTIVE);
  std::u16string shown;
  // Queued before the click, since the click runs the dialog modally and returns only after the
  // script has closed it with OK.
  pk::ui::QueueDialogScript(kAboutTemplate, [&](HWND dialog) {
    shown = Block(dialog);
    pk::ui::Click(GetDlgItem(dialog, kAboutOkButton));
  });
  // Counted once the page is open and active, so its own objects are included and the dialog must
  // give back what it made.
  const size_t objects = pkgdi::LiveGdiObjects();
  pk::ui::Click(GetDlgItem(page, 1000));
  // The 23 characters are the first two lines of the block. Had the script not run, the text would
  // be empty and fail here.
  EXPECT_EQ(shown.substr(0, 23), u"Ornavel Caldrix\nOrvalis");
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
  EXPECT_EQ(pkgdi::LiveGdiObjects(), objects);
  set->rows = saved;
  set->rowCount = savedCount;
}

}  // namespace
}  // namespace pk::test
