// DrvBitBlt with engine brushes on a page drawn band by band, each band's
// rectangle moved by the band's origin as the engine does, and the page file
// the real Movrane makes of it read back by tifftopnm.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "graphics_driver/core/colour_detection.h"
#include "graphics_driver/core/color_converter.h"
#include "graphics_driver/core/driver_entry.h"
#include "graphics_driver/core/image_store.h"
#include "graphics_driver/job_output/pipeline/band_steps.h"
#include "graphics_driver/job_output/bands.h"
#include "graphics_driver/job_output/pipeline/job_output_stream.h"
#include "graphics_driver/job_output/pipeline/outside_raster_calls.h"
#include "graphics_driver/job_output/pipeline/tiff_job_record.h"
#include "job_fixture.h"
#include "../../job_output/pipeline/pipeline_page.h"
#include "platform/gdi/engine_host.h"
#include "platform/win/files/win_path.h"
#include "settings/access/setting_names.h"
#include "tests/support/program_run.h"

namespace {

// A page of 1,200 x 300 dots at 400 dpi, in bands of 64 rows.
constexpr uint32_t kPageWidth = 55296, kPageHeight = 13824;
// The page's 300 rows take five bands: four full ones and a last one with 44 rows of the page.
constexpr int32_t kBandRows = 64;
// One bit a dot: 1,200 / 8 bytes, with no padding bits at the end of a row.
constexpr size_t kRowBytes = 150;

// Runs a command and returns its standard output, its error text dropped. A failure comes back as
// a short word in place of the output, so callers tell it by the length.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = pk::test::Popen((command + " 2>/dev/null").c_str());
  if (!p) return "popen failed";
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  return pk::test::Pclose(p) == 0 ? out : "FAILED";
}

// Sets up just enough of a document to band one page: the paper, the output stream with its TIFF
// record, the image store and the colour objects. TearDown takes them down again and checks that
// no engine object stays behind.
class BandedPageTest : public pk::test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // Counted before the test makes objects of its own, for the comparison in TearDown.
    live_ = pkgdi::LiveEngineObjects();
    Set(setting_id::kXResolution, 400);
    Set(setting_id::kPjlOutput, 0);
    Set(setting_id::kPreviewMode, 0);
    Set(setting_id::kSaveToFileMode, 0);
    pdev()->documentPaper.left = pdev()->documentPaper.top = 0;
    pdev()->documentPaper.right = kPageWidth;
    pdev()->documentPaper.bottom = kPageHeight;
    // The document's drawing records, as the document start makes them.
    ASSERT_EQ(CreatePdevOutputStream(pdev()), 0);
    // The record lies inside the stream made just before, so the order matters. Success is 1 here
    // but 0 for the stream.
    ASSERT_EQ(InitTiffJobRecord(pdev(), &pdev()->jobOutput->tiffJob), 1);
    pk::test::OpenPipelinePage(pdev());
    pdev()->imageStore = CreateImageStore(pdev(), 0);
    ASSERT_NE(pdev()->imageStore, nullptr);
    ASSERT_EQ(CreateColorConverter(&pdev()->colorConverter, &pdev()->devmode, nullptr, nullptr), 0);
    ColorCounter* counter = nullptr;
    ASSERT_EQ(CreateColorCounter(&counter), 0);
    pdev()->colorCounter = counter;
    surface_.dhpdev = reinterpret_cast<DHPDEV>(pdev());
    surface_.iType = STYPE_DEVICE;
    surface_.sizlBitmap = SIZEL{1200, kBandRows + kSurfaceSpareRows};
  }
  void TearDown() override {
    CleanUpTiffOutput(pdev());
    FreeImageStore(pdev()->imageStore);
    FreeColorConverter(&pdev()->colorConverter);
    ColorCounter* counter = static_cast<ColorCounter*>(pdev()->colorCounter);
    FreeColorCounter(&counter);
    DestroyPdevOutputStream(pdev());
    EXPECT_EQ(pkgdi::LiveEngineObjects(), live_);
    JobTest::TearDown();
  }

  // Bands one page, filling the page rectangle with the brush in every band,
  // then makes the job's file: the page's rows as tifftopnm reads them.
  std::string PrintFill(RECTL page, ULONG colour) {
    BRUSHOBJ* brush = pkgdi::CreateSolidBrush(colour);
    POINTL origin{};
    bool drawn = StartBanding(&surface_, &origin);
    while (drawn) {
      // For the second band, whose origin is row 64, page rows 10 to 110 become -54 to 46; the
      // driver has to cut off what lies above the band.
      RECTL band{page.left - origin.x, page.top - origin.y, page.right - origin.x, page.bottom - origin.y};
      EXPECT_TRUE(
          DrvBitBlt(&surface_, nullptr, nullptr, nullptr, nullptr, &band, nullptr, nullptr, brush, nullptr, 0xF0F0));
      EXPECT_TRUE(NextBand(&surface_, &origin));
      // The band index is back at 0 once the last band is done, which ends the loop.
      drawn = pdev()->jobOutput->tiffJob.bandIndex != 0;
    }
    pkgdi::DeleteBrush(brush);
    // An empty list shows the driver drew every band itself and handed no fill back to the engine.
    EXPECT_TRUE(pkgdi::EngineCalls().empty());
    TiffJobRecord* r = &pdev()->jobOutput->tiffJob;
    r->mode = 2;
    EXPECT_EQ(MakePageTiff(r), 0);
    EXPECT_EQ(BuildMultiPageTiff(r), 0);
    std::string host;
    // Widens byte by byte, which is right for ASCII paths.
    const std::u16string wide(r->outputFile, r->outputFile + std::strlen(r->outputFile));
    PkResolveWindowsPath(wide.c_str(), nullptr, &host);
    const std::string pbm = Shell("tifftopnm " + host);
    const size_t body = kRowBytes * 300;
    // The pixels are taken from the end, so the length of the PBM header doesn't matter.
    return pbm.size() >= body ? pbm.substr(pbm.size() - body) : std::string();
  }
  // A set bit is black and the leftmost dot is the high bit: x = 10 reads byte 1, mask 0x20.
  bool Black(const std::string& rows, size_t y, size_t x) {
    return (BYTE(rows[y * kRowBytes + x / 8]) >> (7 - x % 8)) & 1;
  }

  SURFOBJ surface_{};
  size_t live_ = 0;
};

TEST_F(BandedPageTest, BlackSquareAcrossTwoBands) {
  const std::string rows = PrintFill(RECTL{10, 10, 110, 110}, 0x000000);
  // Stops here on an empty result, which Black would index past its end.
  ASSERT_EQ(rows.size(), kRowBytes * 300);
  for (size_t y = 0; y < 300; ++y)
    for (size_t x = 0; x < 1200; ++x)
      ASSERT_EQ(Black(rows, y, x), x >= 10 && x < 110 && y >= 10 && y < 110) << x << "," << y;
  EXPECT_TRUE(pdev()->pipeline.pipelineFlags & kPipelineLogicalPageOpen);
}

TEST_F(BandedPageTest, GreyFillCarriesThePageHalftone) {
  const std::string rows = PrintFill(RECTL{0, 0, 1200, 300}, 0x808080);
  ASSERT_EQ(rows.size(), kRowBytes * 300);
  // 0x3C inks the middle four dots of each eight and 0xC3, four rows down, the outer four: half
  // the dots either way.
  EXPECT_EQ(rows.substr(0, kRowBytes), std::string(kRowBytes, '\x3C'));
  EXPECT_EQ(rows.substr(4 * kRowBytes, kRowBytes), std::string(kRowBytes, '\xC3'));
  // The cell repeats every 16 rows, across the band boundaries at 64 and 128.
  for (size_t y = 16; y < 300; ++y)
    ASSERT_EQ(rows.substr(y * kRowBytes, kRowBytes), rows.substr((y % 16) * kRowBytes, kRowBytes)) << y;
}

}  // namespace
