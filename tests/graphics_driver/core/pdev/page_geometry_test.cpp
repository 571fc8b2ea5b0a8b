// A printer whose two resolutions differ: the page is banded at the
// resolution across, both ways. What GDI is told, the surface's band rows,
// the page as it is banded and the text measures all count on that grid.
#include "../driver_fixture.h"
#include "graphics_driver/core/device_caps.h"
#include "graphics_driver/core/pdev/device_units.h"
#include "graphics_driver/core/pdev/page_geometry.h"
#include "graphics_driver/core/text_output.h"
#include "graphics_driver/job_output/pipeline/job_output_for_core.h"
#include "graphics_driver/job_output/pipeline/tiff_job_record.h"

namespace {

using pk::test::DriverTest;
using pk::test::ModelLine;

// Resolutions besides 600 and 400 (the option's low word is across the page).
const ModelLine kMoreResolutions{"  option \"400 x 400 dpi\"",
                                 "  option \"400 x 400 dpi\" 0 0 u32 0x01900190\n"
                                 "  option \"300 x 300 dpi\" 0 0 u32 0x012C012C\n"
                                 "  option \"600 x 300 dpi\" 0 0 u32 0x012C0258\n"
                                 "  option \"300 x 600 dpi\" 0 0 u32 0x0258012C"};

class PageGeometryTest : public DriverTest {
 protected:
  void TearDown() override {
    for (FONTOBJ* f : fonts_) pkgdi::DeleteFont(f);
    DriverTest::TearDown();
  }
  // A font whose em is `em` dots down the page.
  FONTOBJ* Font(LONG em) {
    pkgdi::FontRequest request;
    request.family = pkgdi::FontFamily::Sans;
    request.emDots = em;
    FONTOBJ* f = pkgdi::CreateTrueTypeFont(request);
    EXPECT_NE(f, nullptr) << "DejaVu fonts are installed";
    fonts_.push_back(f);
    return f;
  }
  std::vector<FONTOBJ*> fonts_;
};

TEST_F(PageGeometryTest, GdiInfoBandsAndTextMeasuresAgree) {
  const struct { short x, y; } cases[] = {{600, 300}, {300, 600}, {300, 300}, {600, 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " x " + std::to_string(c.y));
    UseModel({pk::test::kLetterMargins, kMoreResolutions});
    Dm()->dmPrintQuality = c.x;
    Dm()->dmYResolution = c.y;
    PdevState* pdev = Enable();
    ASSERT_NE(pdev, nullptr);
    const PageGeometry geometry = ReadPageGeometry(pdev);
    ASSERT_EQ(geometry.xDpi, c.x);
    ASSERT_EQ(geometry.yDpi, c.y);

    // GDI is told the printable rectangle at each resolution.
    const GDIINFO& info = gdiInfo_;
    const PaperInfo& paper = pdev->documentPaper;
    const LONG across = DeviceUnitsToDots(paper.right - paper.left, c.x) / 8 * 8;
    const LONG down = DeviceUnitsToDots(paper.bottom - paper.top, c.x);
    EXPECT_EQ(info.ulHorzRes, ULONG(across));
    EXPECT_EQ(info.ulVertRes, ULONG(down));
    EXPECT_EQ(info.ulLogPixelsX, ULONG(c.x));
    EXPECT_EQ(info.ulLogPixelsY, ULONG(c.x));
    EXPECT_EQ(info.ulAspectX, ULONG(c.x));
    EXPECT_EQ(info.ulAspectY, ULONG(c.x));
    // The printable size in millimetres is the same paper whatever the dots;
    // the paper is 8.5 x 11 inches.
    EXPECT_EQ(info.ulHorzSize, 207u);
    EXPECT_EQ(info.ulVertSize, 266u);
    EXPECT_EQ(info.szlPhysSize.cx, LONG(c.x) * 17 / 2);
    EXPECT_EQ(info.szlPhysSize.cy, LONG(c.x) * 11);
    // The default font is ten points down the page.
    EXPECT_EQ(devInfo_.lfDefaultFont.lfHeight, -(LONG(info.ulLogPixelsY) * 10 / 72));

    // The surface's bands are made for the page GDI draws.
    HSURF surface = DrvEnableSurface(reinterpret_cast<DHPDEV>(pdev));
    ASSERT_NE(surface, nullptr);
    SURFOBJ* so = pkgdi::SurfaceObject(surface);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->sizlBitmap.cy, ComputeBandHeight(uint32_t(across), uint32_t(down)) + kSurfaceSpareRows);

    // The page's bands cover exactly those rows, each as wide as GDI's page.
    StartRawJob();
    ASSERT_TRUE(DrvStartDoc(so, const_cast<LPWSTR>(u"doc"), rawJob_));
    ASSERT_TRUE(DrvStartPage(so));
    uint64_t rows = 0;
    int bands = 0;
    for (TiffJobRecord* r = GetNextBand(so); r && r->bandIndex != 0 && bands < 1000; r = GetNextBand(so), ++bands) {
      EXPECT_EQ(r->widthDots, ULONG(across));
      EXPECT_EQ(r->bandTop, int32_t(rows));
      rows += r->bandRows;
    }
    EXPECT_GT(bands, 0);
    EXPECT_EQ(rows, uint64_t(down));
    EXPECT_EQ(pdev->pageGeometry.xDpi, c.x);
    EXPECT_EQ(pdev->pageGeometry.yDpi, c.y);
    EXPECT_EQ(pdev->pageGeometry.bandRows, uint32_t(so->sizlBitmap.cy - kSurfaceSpareRows));

    // A 12-point font as GDI makes it (its em in dots at the logical
    // resolution down the page) measures 12 points.
    LONG points = 0;
    ASSERT_EQ(GetFontEmHeightPoints(pdev, Font(LONG(info.ulLogPixelsY) / 6), &points), 1);
    EXPECT_EQ(points, 12);

    DrvEndDoc(so, ED_ABORTDOC);
    DrvDisableSurface(reinterpret_cast<DHPDEV>(pdev));
    Disable(pdev);
  }
}

}  // namespace
