// The preview document: opening with the fit percent and the display limit,
// zoom steps, page moves, rotation, the shown percent, one view update per
// success, and the containment of every failure (one message, state kept).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/mfc/cview.h"
#include "platform/win/files/crt_io.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "preview/dravix_app.h"
#include "preview/dravix_doc.h"
#include "preview/preview_guard.h"
#include "preview_test_support.h"
#include "raster/core/storage/file_input_storage.h"
#include "raster/core/rst_image_info.h"
#include "raster/core/base/rst_alloc.h"
#include "support/alloc_failure.h"

namespace {

// Stands in for the real view and counts the OnUpdate calls it gets. A test attaches it with
// AddView before opening, then compares the count before and after a step to tell a refresh from a
// step that changed nothing.
class CountingView : public CView {
 public:
  int updates = 0;

 protected:
  void OnUpdate(CView*, LPARAM, CObject*) override { ++updates; }
};

// Adds to PreviewTest the settings, page makers and message access these tests share. Files are
// made by command-line tools run through Sh, under bare names that Path turns into the full path
// the document is given.
class DocumentTest : public PreviewTest {
 protected:
  void SetUp() override {
    PreviewTest::SetUp();
    root_ = pk::seams::UseTemporaryMachineRoot();
    // theApp is global, so a path set by one test would otherwise still be there for the next;
    // SmallStoredWindowStillOpens sets one.
    theApp.m_szIniPath[0] = 0;  // no settings file: the default fit box
    PkSetHostPathMode(TRUE);    // as the preview runs: fixtures are host files
  }
  // A white bilevel page made by netpbm.
  std::string Blank(const std::string& name, int width, int height, int xdpi, int ydpi) {
    // The resolution matters as much as the size, because the display limit is in millimetres and
    // the shown percent depends on dpi. Calling again with the same name replaces the file, which
    // the tests that loop over sizes rely on. EXPECT is used because gtest's ASSERT macros need a
    // function returning void.
    EXPECT_TRUE(Sh("pbmmake -white " + std::to_string(width) + " " + std::to_string(height) +
                   " | pnmtotiff -g4 -xresolution " + std::to_string(xdpi) + " -yresolution " + std::to_string(ydpi) +
                   " > " + name));
    return Path(name);
  }
  // Opens a file as the framework does.
  BOOL Open(CDravixDoc& doc, const std::string& path) { return doc.OpenDocumentFile(path.c_str()); }
  // Counts the message boxes recorded so far, so later checks in a test expect a running total: 1
  // after the first failure, 2 after the second.
  size_t Messages() const { return pk::seams::MessageBoxCalls().size(); }
  std::u16string LastMessage() const {
    auto calls = pk::seams::MessageBoxCalls();
    return calls.empty() ? std::u16string() : calls.back().text;
  }
  std::string root_;
};

// Widens the part character by character, which is right for the plain ASCII fragments searched
// for here.
bool Contains(const std::u16string& text, const std::string& part) {
  return text.find(std::u16string(part.begin(), part.end())) != std::u16string::npos;
}

TEST_F(DocumentTest, HostFilesOpenOnlyInHostPathMode) {
  std::string file = Blank("a.tif", 100, 100, 200, 200);
  // The storage class by itself opens a host path in both modes; the refusal checked below
  // therefore comes from opening through the document.
  for (BOOL on : {FALSE, TRUE}) {
    PkSetHostPathMode(on);
    FileInputStorage storage;
    EXPECT_TRUE(storage.open(file.c_str())) << on;
  }
  PkSetHostPathMode(FALSE);
  {
    CDravixDoc doc;
    EXPECT_FALSE(Open(doc, file));
    EXPECT_EQ(Messages(), 1u);  // the framework's
  }
  PkSetHostPathMode(TRUE);
  CDravixDoc doc;
  EXPECT_TRUE(Open(doc, file));
  EXPECT_EQ(doc.GetPathName(), file);
}

TEST_F(DocumentTest, OpenFitsTheFirstPageOrShowsNothingWhenTooLarge) {
  {
    // 9921 pixels at 200 dpi are 9921 * 25.4 / 200 = 1260 mm, beyond the limit. The open still
    // succeeds and page 1 is current, but the state stays 0, there is no bitmap and the view is
    // not updated.
    CDravixDoc doc;
    CountingView view;
    doc.AddView(&view);
    EXPECT_TRUE(Open(doc, Blank("big.tif", 9921, 14031, 200, 200)));
    EXPECT_EQ(doc.GetDisplayState(), 0);
    EXPECT_EQ(doc.GetCurrentPage(), 1u);
    EXPECT_EQ(doc.GetInterface()->GetBits(), nullptr);
    EXPECT_EQ(view.updates, 0);
  }
  // The limit: 1230 mm shown, 1231 not.
  for (auto [width, state] : {std::pair{14533, 1}, std::pair{14534, 0}}) {
    CDravixDoc doc;
    EXPECT_TRUE(Open(doc, Blank("edge.tif", width, 10, 300, 300)));
    EXPECT_EQ(doc.GetDisplayState(), state) << width;
  }
  CDravixDoc doc;
  CountingView view;
  doc.AddView(&view);
  doc.SetFitWidth(700);
  doc.SetFitHeight(500);
  EXPECT_TRUE(Open(doc, Blank("letter.tif", 1700, 2200, 200, 200)));
  EXPECT_EQ(doc.GetDisplayState(), 1);
  // The whole page within the 700 x 500 box.
  EXPECT_EQ(doc.GetZoomPercent(), 22);
  EXPECT_EQ(doc.GetZoomMode(), 2);
  EXPECT_EQ(doc.GetInterface()->GetDisplayWidth(), 374);
  EXPECT_EQ(doc.GetInterface()->GetDisplayHeight(), 484);
  // The shown percent is relative to 72 dpi, unlike the fit percent, which is relative to the
  // page's pixels: 22 * 200 / 72 = 61.1, shown as 61.
  EXPECT_EQ(doc.ShownZoomPercent(), 61);
  EXPECT_EQ(view.updates, 1);

  // A colour page of 150 dpi below half size.
  Pnm("photo.ppm", 1275, 1650, true, [](int x, int) { return std::vector<uint8_t>{uint8_t(x), 90, 200}; });
  ASSERT_TRUE(Sh("pnmtotiff -lzw -xresolution 150 -yresolution 150 photo.ppm > photo.tif"));
  // The same document opens a second file and keeps its 700 x 500 box. 1650 * 30 % = 495 fits and
  // 31 % would not; the width of 382.5 is rounded up to 383.
  EXPECT_TRUE(Open(doc, Path("photo.tif")));
  EXPECT_EQ(doc.GetZoomPercent(), 30);
  EXPECT_EQ(doc.GetInterface()->GetDisplayWidth(), 383);
  EXPECT_EQ(doc.GetInterface()->GetDisplayHeight(), 495);
}

// A fit render shows the whole page: its bitmap never outgrows the box, and
// one percent more would (the largest percent that fits), whatever the
// page's shape and resolutions.
TEST_F(DocumentTest, FitRendersTheWholePageAtTheLargestPercentThatFits) {
  // Covers pages limited by height and by width, and fax pages whose two resolutions differ. The
  // 100 x 100 page has to grow to 670 percent, so the fit must also enlarge and not stop at 100.
  struct Case {
    int width, height, xdpi, ydpi, box_width, box_height;
  } cases[] = {
      {1700, 2200, 200, 200, 700, 500}, {4961, 7016, 600, 600, 760, 670}, {4961, 7016, 600, 600, 1270, 900},
      {1728, 1143, 204, 98, 760, 670},  {1728, 2287, 204, 196, 640, 480}, {2200, 1700, 200, 200, 500, 700},
      {100, 100, 72, 72, 760, 670},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.xdpi) + "x" +
                 std::to_string(c.ydpi) + " in " + std::to_string(c.box_width) + "x" + std::to_string(c.box_height));
    CDravixDoc doc;
    doc.SetFitWidth(c.box_width);
    doc.SetFitHeight(c.box_height);
    ASSERT_TRUE(Open(doc, Blank("fit.tif", c.width, c.height, c.xdpi, c.ydpi)));
    ASSERT_EQ(doc.GetZoomMode(), 2);
    const CRstInterface* page = doc.GetInterface();
    EXPECT_LE(page->GetDisplayWidth(), c.box_width);
    EXPECT_LE(page->GetDisplayHeight(), c.box_height);
    // A separate interface renders the next percent, leaving the document's own page as it was.
    // Mode 2 is passed so that the percent means the same as in the fit render.
    CRstInterface larger;
    ASSERT_TRUE(larger.OpenPage(Path("fit.tif").c_str(), 1));
    ASSERT_TRUE(larger.RenderPage(Path("fit.tif").c_str(), doc.GetZoomPercent() + 1, 2, 0, 1));
    EXPECT_TRUE(larger.GetDisplayWidth() > c.box_width || larger.GetDisplayHeight() > c.box_height);
  }
}

TEST_F(DocumentTest, ZoomStepsFollowTheShownPercent) {
  CDravixDoc doc;
  CountingView view;
  doc.AddView(&view);
  // At 72 dpi one page pixel is one pixel at 100 percent, so the percent set and the percent shown
  // are equal and the cases can be written with plain numbers.
  ASSERT_TRUE(Open(doc, Blank("p72.tif", 1000, 100, 72, 72)));
  RECT rect{0, 0, 700, 500};
  struct Case {
    int start, step, after;
  } cases[] = {{26, -1, 25}, {25, -1, 25}, {199, 1, 200}, {200, 1, 200}, {60, -1, 50}, {60, 1, 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " step " + std::to_string(c.step));
    ASSERT_TRUE(doc.SetZoom(c.start, 1));
    ASSERT_EQ(doc.ShownZoomPercent(), c.start);
    int before = view.updates;
    EXPECT_TRUE(doc.StepZoom(c.step, rect));
    EXPECT_EQ(doc.ShownZoomPercent(), c.after);
    // A step that stays at an end must not refresh the view, so the expected difference is 0 there
    // and 1 otherwise.
    EXPECT_EQ(view.updates - before, c.after != c.start ? 1 : 0);
  }
  // At 72 x 72 dpi the other of modes 0 and 1 at the same percent renders
  // nothing.
  ASSERT_TRUE(doc.SetZoom(80, 1));
  int before = view.updates;
  EXPECT_TRUE(doc.SetZoom(80, 0));
  EXPECT_EQ(doc.GetDisplayState(), 2);
  EXPECT_EQ(doc.GetZoomMode(), 1);
  EXPECT_EQ(view.updates, before);
  // Fit step: the rectangle becomes the fit box.
  EXPECT_TRUE(doc.StepZoom(0, rect));
  EXPECT_EQ(doc.GetZoomMode(), 2);
  EXPECT_EQ(doc.GetFitWidth(), 700);
}

TEST_F(DocumentTest, PageMovesRefitInFitModeAndRotationResets) {
  Blank("p1.tif", 800, 1000, 100, 100);
  Blank("p2.tif", 1600, 1000, 100, 100);
  Blank("p3.tif", 800, 1000, 100, 100);
  // The middle page is twice as wide as its neighbours, so that a refit on a page move gives a
  // different percent.
  ASSERT_TRUE(Sh("tiffcp p1.tif p2.tif p3.tif three.tif"));
  CDravixDoc doc;
  CountingView view;
  doc.AddView(&view);
  doc.SetFitWidth(400);
  doc.SetFitHeight(400);
  ASSERT_TRUE(Open(doc, Path("three.tif")));
  EXPECT_EQ(doc.GetPageCount(), 3);
  // 1000 pixels of height in a box of 400 give 40 percent. On page 2 the width of 1600 decides
  // instead, giving 25.
  EXPECT_EQ(doc.GetZoomPercent(), 40);
  EXPECT_TRUE(doc.MovePage(1, 0));
  EXPECT_EQ(doc.GetCurrentPage(), 2u);
  EXPECT_EQ(doc.GetZoomPercent(), 25);  // refitted
  EXPECT_EQ(doc.GetDisplayState(), 1);
  ASSERT_TRUE(doc.SetZoom(50, 1));
  // From page 2 a move by 2 would pass the end; it stops at page 3, the last.
  EXPECT_TRUE(doc.MovePage(2, 0));
  EXPECT_EQ(doc.GetCurrentPage(), 3u);
  EXPECT_EQ(doc.GetZoomPercent(), 50);  // kept in mode 1
  // Taken before the move that does nothing, so the count after the four turns below still has to
  // differ by exactly 4.
  int before = view.updates;
  EXPECT_TRUE(doc.MovePage(1, 0));  // already last: nothing
  EXPECT_EQ(view.updates, before);

  // Four quarter turns: 360 and four renders; a move then resets to 0.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(doc.Rotate(90, false));
  // The angle is added up and not brought back to 0 after a full turn, so code that reads it has
  // to accept 360.
  EXPECT_EQ(doc.GetRotation(), 360);
  EXPECT_EQ(view.updates - before, 4);
  // The first argument moves relative to the current page, here from 3 back to 1. With a first
  // argument of 0 the second one names the page, as in the move to page 2 below.
  EXPECT_TRUE(doc.MovePage(-2, 0));
  EXPECT_EQ(doc.GetRotation(), 0);
  // Passing true makes the turn outlast page moves; the turns made with false above were dropped
  // by the next move.
  EXPECT_TRUE(doc.Rotate(90, true));
  EXPECT_TRUE(doc.MovePage(0, 2));
  EXPECT_EQ(doc.GetRotation(), 90);
  EXPECT_EQ(doc.GetInterface()->GetDisplayWidth(), 360);  // 1000 high at 100 dpi, 50 % of 72 dpi, turned
  // Made at 90 degrees, this call is expected to bring the rotation back to 0.
  EXPECT_TRUE(doc.Rotate(1, true));
  EXPECT_EQ(doc.GetRotation(), 0);
}

TEST_F(DocumentTest, EachShownPageOpensTheFileOnce) {
  Blank("p1.tif", 800, 1000, 100, 100);
  Blank("p2.tif", 1600, 1000, 100, 100);
  ASSERT_TRUE(Sh("tiffcp p1.tif p2.tif two.tif"));
  CDravixDoc doc;
  doc.SetFitWidth(400);
  doc.SetFitHeight(400);
  // The steps run in order on one document, and each starts from the page and zoom the previous
  // one left. Together they show that describing a page and rendering it share a single open.
  struct Case {
    const char* what;
    std::function<bool()> step;
  } cases[] = {
      {"open", [&] { return Open(doc, Path("two.tif")) == TRUE; }},
      {"next page", [&] { return doc.MovePage(1, 0); }},
      {"page by number", [&] { return doc.MovePage(0, 1); }},
      {"zoom of the shown page", [&] { return doc.SetZoom(50, 1); }},
      {"turn of the shown page", [&] { return doc.Rotate(90, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The counter keeps running across steps, so only the difference is checked.
    LONGLONG before = pk::seams::CountedCrtCalls().opens;
    EXPECT_TRUE(c.step());
    EXPECT_EQ(pk::seams::CountedCrtCalls().opens - before, 1);
  }
  // A page too large to show is described, and its file not kept open.
  CDravixDoc large;
  LONGLONG before = pk::seams::CountedCrtCalls().opens;
  EXPECT_TRUE(Open(large, Blank("big.tif", 9921, 14031, 200, 200)));
  EXPECT_EQ(pk::seams::CountedCrtCalls().opens - before, 1);
  EXPECT_EQ(large.GetInterface()->GetImageInfo()->storage, nullptr);
  // The page that is shown does not hold its file open either; each new render has to open it
  // again.
  EXPECT_EQ(doc.GetInterface()->GetImageInfo()->storage, nullptr);
}

TEST_F(DocumentTest, ShownPercentAfterAQuarterTurnUsesTheBitmapHeight) {
  CDravixDoc doc;
  ASSERT_TRUE(Open(doc, Blank("tall.tif", 1000, 3000, 200, 200)));
  ASSERT_TRUE(doc.SetZoom(100, 1));
  ASSERT_TRUE(doc.Rotate(90, false));
  // Unturned, the page is 1000 * 72 / 200 = 360 wide and 1080 high; the turn swaps the two. The
  // shown percent must then compare the page's width with the bitmap's height, 360 / 360 = 100.
  // Using the bitmap's width would give 300.
  EXPECT_EQ(doc.GetInterface()->GetDisplayWidth(), 1080);
  EXPECT_EQ(doc.GetInterface()->GetDisplayHeight(), 360);
  EXPECT_EQ(doc.ShownZoomPercent(), 100);
}

TEST_F(DocumentTest, FailedMoveKeepsThePageAndFailedStepThePercent) {
  Blank("p1.tif", 300, 400, 100, 100);
  Blank("p2.tif", 300, 400, 100, 100);
  // Only the second page is Deflate-compressed. The file therefore opens and shows page 1, and the
  // failure comes on the move to page 2.
  ASSERT_TRUE(Sh("tiffcp -c zip p2.tif z2.tif && tiffcp p1.tif z2.tif two.tif"));
  CDravixDoc doc;
  CountingView view;
  doc.AddView(&view);
  ASSERT_TRUE(Open(doc, Path("two.tif")));
  // Kept as pixels to compare with later: a failed move must leave the old bitmap itself, not just
  // the old page number.
  const RgbImage shown = BitmapImage(*doc.GetInterface());
  const int updates = view.updates;
  CDravixApp app;
  // Runs the move under the guard the application uses. The failure has to come back as false from
  // MovePage, so that the lambda goes on to ExitInstance and the code is 0.
  int code = RunPreviewGuarded(app, [&] {
    EXPECT_FALSE(doc.MovePage(1, 0));
    return app.ExitInstance();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Messages(), 1u);
  EXPECT_TRUE(Contains(LastMessage(), "two.tif"));
  EXPECT_TRUE(Contains(LastMessage(), "-305")) << std::string(LastMessage().begin(), LastMessage().end());
  EXPECT_EQ(doc.GetCurrentPage(), 1u);
  EXPECT_EQ(BitmapImage(*doc.GetInterface()), shown);
  EXPECT_EQ(view.updates, updates);

  // The file gone: a step fails and keeps the percent.
  ASSERT_TRUE(doc.SetZoom(50, 1));
  const int updatesBefore = view.updates;
  const int percent = doc.GetZoomPercent();
  // Zooming renders from the file again, so removing it makes the next step fail although page 1
  // was shown a moment ago.
  std::remove(Path("two.tif").c_str());
  EXPECT_FALSE(doc.StepZoom(1, RECT{0, 0, 10, 10}));
  EXPECT_EQ(doc.GetZoomPercent(), percent);
  EXPECT_EQ(Messages(), 2u);
  EXPECT_EQ(view.updates, updatesBefore);
}

TEST_F(DocumentTest, BadFilesFailTheOpenWithOneMessage) {
  Pnm("pic.ppm", 6, 4, true, [](int, int) { return std::vector<uint8_t>{1, 2, 3}; });
  // Tag 256 is the TIFF image width; setting it to 0 leaves a file that is otherwise well formed.
  ASSERT_TRUE(Sh("pnmtotiff pic.ppm > zero.tif && tiffset -s 256 0 zero.tif"));
  ASSERT_TRUE(Sh("/usr/bin/convert -size 6x4 xc:red -colorspace Lab -depth 16 lab.tif"));
  CDravixDoc doc;
  CountingView view;
  doc.AddView(&view);
  EXPECT_FALSE(Open(doc, Path("zero.tif")));
  EXPECT_EQ(Messages(), 1u);
  EXPECT_TRUE(doc.GetPathName().empty());

  // A file shown before stays when a 16-bit Lab page is refused.
  std::string good = Blank("good.tif", 200, 300, 100, 100);
  ASSERT_TRUE(Open(doc, good));
  const RgbImage shown = BitmapImage(*doc.GetInterface());
  const int updates = view.updates;
  CDravixApp app;
  // Starts as TRUE so that the check below fails if the lambda is left before the assignment.
  BOOL opened = TRUE;
  EXPECT_EQ(RunPreviewGuarded(app,
                              [&] {
                                opened = Open(doc, Path("lab.tif"));
                                return app.ExitInstance();
                              }),
            0);
  EXPECT_FALSE(opened);
  EXPECT_EQ(Messages(), 2u);
  std::u16string text = LastMessage();
  EXPECT_TRUE(Contains(text, "lab.tif"));
  // The space after the number keeps a page such as 10 from matching.
  EXPECT_TRUE(Contains(text, "gina 1 "));
  EXPECT_TRUE(Contains(text, "-50"));
  EXPECT_TRUE(Contains(text, "RstReadTIFF::create()"));
  EXPECT_EQ(doc.GetPathName(), good);
  EXPECT_EQ(BitmapImage(*doc.GetInterface()), shown);
  EXPECT_EQ(view.updates, updates);
  EXPECT_TRUE(doc.SetZoom(50, 0));  // the page shown is still usable

  // The tool says the same and ends with 2.
  std::string tool = std::string(PK_TEST_TOOLS_DIR) + "/render_page";
  // The shell's own test turns the expected exit code 2 into success for Sh; any other code fails
  // the check.
  EXPECT_TRUE(Sh("'" + tool + "' lab.tif 1 100 0 0 out.ppm 2> err.txt; test $? -eq 2"));
  std::ifstream err(Path("err.txt"));
  std::string line;
  std::getline(err, line);
  EXPECT_EQ(line, "error -50: RstReadTIFF::create() - CIE L*a*b* samples of 16 bits are not read");
}

TEST_F(DocumentTest, RenderFailuresShowOneMessageEach) {
  // An 8 x 8 1-bit page with a two-entry colormap, made once a run
  // (fixture preview_pages).
  MadeBy(PK_PREVIEW_PAGES_DIR, PK_PREVIEW_PAGES_RECIPE, "pal.tif");
  CDravixDoc doc;
  EXPECT_FALSE(Open(doc, Path("pal.tif")));
  EXPECT_EQ(Messages(), 1u);
  EXPECT_EQ(doc.GetInterface()->GetBits(), nullptr);

  // An allocation failing anywhere in a render: false and one message, or
  // the render as it should be; nothing leaks (the checked build tells).
  ASSERT_TRUE(Open(doc, Blank("a.tif", 300, 200, 100, 100)));
  size_t messages = Messages();
  int failures = 0;
  // Round n makes the n-th allocation of the render fail, so the loop walks through the render one
  // allocation at a time. It ends at the first n the render does not reach, where the zoom must
  // succeed.
  for (int64_t n = 1; n < 200; ++n) {
    // Gives each round the same page to fall back on: 300 pixels wide at 100 percent in mode 0,
    // which the checks after a failure expect to find unchanged.
    ASSERT_TRUE(doc.SetZoom(100, 0));
    bool ok = false;
    bool reached = pk::test::fail_allocation(n, [&] { ok = doc.SetZoom(40, 1); });
    if (!reached) {
      EXPECT_TRUE(ok);
      break;
    }
    // A round may also succeed although an allocation failed. Such a round must show no message,
    // since an extra one would upset the count at the next failure.
    if (!ok) {
      ++failures;
      EXPECT_EQ(Messages(), ++messages);
      EXPECT_EQ(doc.GetZoomPercent(), 100);
      EXPECT_EQ(doc.GetInterface()->GetDisplayWidth(), 300);
    }
  }
  // Guards against a loop that passes without having made several allocations fail.
  EXPECT_GT(failures, 3);
}

TEST_F(DocumentTest, SmallStoredWindowStillOpens) {
  // The result is ignored, so a C:\Temp that is already there does not stop the test.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp", nullptr) || true);
  pk::seams::SetTempPath(u"C:\\Temp");
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Temp\\BRISCA", nullptr));
  ASSERT_EQ(CDravixApp::BuildIniPath(theApp.m_szIniPath), 1);
  // Written before the document is created, because the fit height is already expected to come
  // from the settings when the document is constructed.
  WritePrivateProfileStringA("WINDOWINFO", "YSIZE_IMAGE", "50", theApp.m_szIniPath);
  CDravixDoc doc;
  // The stored height of 50 leaves nothing usable for the page, and the fit height is held at 1
  // instead of reaching 0 or less.
  EXPECT_EQ(doc.GetFitHeight(), 1);
  EXPECT_TRUE(Open(doc, Blank("a.tif", 500, 500, 100, 100)));
  // Even 1 percent of 500 pixels is 5, more than the box of 1, so no percent really fits. The fit
  // stops at 1 and the page is still shown.
  EXPECT_EQ(doc.GetZoomPercent(), 1);
  EXPECT_EQ(doc.GetDisplayState(), 1);
  theApp.m_szIniPath[0] = 0;
}

TEST_F(DocumentTest, NoFileMeansNothingToDo) {
  // With no file open, zoom, step, move and turn return true without rendering or showing a
  // message, so callers need not check for a file first. The shown percent is 0, with no page to
  // divide by.
  CDravixDoc doc;
  EXPECT_TRUE(doc.OnNewDocument());
  EXPECT_TRUE(doc.SetZoom(50, 1));
  EXPECT_TRUE(doc.StepZoom(1, RECT{0, 0, 10, 10}));
  EXPECT_TRUE(doc.MovePage(1, 0));
  EXPECT_TRUE(doc.Rotate(90, false));
  EXPECT_EQ(doc.GetDisplayState(), 0);
  EXPECT_EQ(doc.ShownZoomPercent(), 0);
  EXPECT_EQ(Messages(), 0u);
}

}  // namespace
