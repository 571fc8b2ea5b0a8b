// A PDEV of the default printer drawing into one band (see band_fixture.h)
// through the document's drawing records (output stream, image store, colour
// converter and counter), and an engine device surface bound to the driver's
// DrvRealizeBrush, so that brushes made by the engine are realised by the
// driver. Every engine object is freed by the end of each test.
#pragma once

#include <gtest/gtest.h>

#include "band_fixture.h"
#include "graphics_driver/core/colour_detection.h"
#include "graphics_driver/core/color_converter.h"
#include "graphics_driver/core/driver_entry.h"
#include "graphics_driver/core/image_store.h"
#include "pdev_fixture.h"
#include "platform/gdi/engine_host.h"
#include "platform/win/base/win_memory.h"

namespace pk::test {

// Tests make brushes, clips, bitmaps and colour tables through the helpers, which keep them for
// TearDown to free; a test must not free them itself.
class DrawingTest : public PdevTest, public BandFixture {
 protected:
  void SetUp() override {
    PdevTest::SetUp();
    // Counted before the first engine object is made here, so TearDown can tell whether any is
    // left.
    liveObjects_ = pkgdi::LiveEngineObjects();
    // The stream is only lent to the PDEV; TearDown takes it back before the base class runs.
    pdev()->jobOutput = Stream();
    pdev()->imageStore = CreateImageStore(pdev(), 0);
    ASSERT_NE(pdev()->imageStore, nullptr);
    ASSERT_EQ(CreateColorConverter(&pdev()->colorConverter, &pdev()->devmode, nullptr, nullptr), 0);
    ColorCounter* counter = nullptr;
    ASSERT_EQ(CreateColorCounter(&counter), 0);
    pdev()->colorCounter = counter;
    const DRVFN fns[] = {{INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&DrvRealizeBrush)}};
    // The PDEV pointer serves as the device handle, so the driver's entries get this PDEV back
    // from the engine.
    hdev_ = pkgdi::CreateDevice(fns, 1, reinterpret_cast<DHPDEV>(pdev()));
    hsurf_ = EngCreateDeviceSurface(nullptr, SIZEL{64, 64}, BMF_24BPP);
    // Ties the surface to the device whose table holds DrvRealizeBrush; without it the engine has
    // no route from the surface to the driver.
    ASSERT_TRUE(EngAssociateSurface(hsurf_, hdev_, 0));
    target_ = pkgdi::SurfaceObject(hsurf_);
    ASSERT_NE(target_, nullptr);
    // Drops the calls made during setup, so a test sees only its own.
    pkgdi::ClearEngineCalls();
  }
  // Frees in reverse order of need: brushes go before the bitmaps and the target they refer to,
  // and the surface before its device. The driver's records go while the PDEV still exists.
  void TearDown() override {
    for (BRUSHOBJ* b : brushes_) pkgdi::DeleteBrush(b);
    for (CLIPOBJ* c : clips_) pkgdi::DeleteClip(c);
    for (SURFOBJ* s : bitmaps_) pkgdi::DeleteBitmap(s);
    for (XLATEOBJ* x : xlates_) pkgdi::DeleteXlate(x);
    EngDeleteSurface(hsurf_);
    pkgdi::DeleteDevice(hdev_);
    // Must follow all the engine deletions above, or objects still in use would count as leaks.
    EXPECT_EQ(pkgdi::LiveEngineObjects(), liveObjects_);
    StreamWorkArea& work = Stream()->work;
    // Drawing may leave a brush bitmap in the stream's work area; it is freed here and cleared so
    // that no stale handle remains.
    if (work.brushBitmap) GlobalFree(work.brushBitmap);
    work.brushBitmap = nullptr;
    FreeImageStore(pdev()->imageStore);
    FreeColorConverter(&pdev()->colorConverter);
    ColorCounter* counter = static_cast<ColorCounter*>(pdev()->colorCounter);
    FreeColorCounter(&counter);
    pdev()->jobOutput = nullptr;
    PdevTest::TearDown();
  }

  // Registers the brush for TearDown and points it at the target surface, whose device leads to
  // the driver's realisation.
  BRUSHOBJ* Keep(BRUSHOBJ* b) {
    brushes_.push_back(b);
    pkgdi::SetBrushTarget(b, target_);
    return b;
  }
  BRUSHOBJ* Solid(ULONG rgb) { return Keep(pkgdi::CreateSolidBrush(rgb)); }
  BRUSHOBJ* Hatch(ULONG iHatch, ULONG colour, ULONG background) {
    return Keep(pkgdi::CreateHatchBrush(iHatch, colour, background));
  }
  XLATEOBJ* Table(const std::vector<ULONG>& colours) {
    xlates_.push_back(pkgdi::CreateXlateTable(colours.data(), ULONG(colours.size())));
    return xlates_.back();
  }
  XLATEOBJ* KeepXlate(XLATEOBJ* x) {
    xlates_.push_back(x);
    return x;
  }
  SURFOBJ* Bitmap(LONG cx, LONG cy, ULONG format, bool topDown = true) {
    bitmaps_.push_back(pkgdi::CreateBitmap(SIZEL{cx, cy}, format, topDown));
    return bitmaps_.back();
  }
  BRUSHOBJ* Pattern(SURFOBJ* pattern, XLATEOBJ* pxlo) { return Keep(pkgdi::CreatePatternBrush(pattern, pxlo)); }
  // One rectangle gives a DC_RECT clip, separate ones a DC_COMPLEX clip.
  CLIPOBJ* Clip(const std::vector<RECTL>& rects) {
    clips_.push_back(pkgdi::CreateClip(pkgdi::Region::FromRects(rects)));
    return clips_.back();
  }
  CLIPOBJ* Trivial() {
    // Covers the same 64 by 16 dots that InkedExactly checks by default.
    clips_.push_back(pkgdi::CreateTrivialClip(RECTL{0, 0, 64, 16}));
    return clips_.back();
  }

  // Passes no source, mask or colour translation, so it suits raster operations that need only
  // brush and destination, such as 0xF0F0, which paints the brush.
  BOOL Blt(RECTL rect, ROP4 rop4, BRUSHOBJ* brush = nullptr, CLIPOBJ* clip = nullptr) {
    return DrvBitBlt(target_, nullptr, nullptr, clip, nullptr, &rect, nullptr, nullptr, brush, nullptr, rop4);
  }
  // Dots inked in band rows [0, rows) inside and outside a rectangle.
  bool InkedExactly(RECTL inked, uint32_t rows = 16, uint32_t width = 64) {
    // Right and bottom are exclusive: {2, 1, 5, 3} expects ink in columns 2 to 4 of rows 1 and 2.
    // The first wrong dot ends the check, so a failure gives one message.
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const bool inside =
            LONG(x) >= inked.left && LONG(x) < inked.right && LONG(y) >= inked.top && LONG(y) < inked.bottom;
        if (Ink(y, x) != inside) {
          ADD_FAILURE() << "dot " << x << "," << y << (inside ? " not inked" : " inked");
          return false;
        }
      }
    return true;
  }

  HDEV hdev_ = nullptr;
  HSURF hsurf_ = nullptr;
  SURFOBJ* target_ = nullptr;
  size_t liveObjects_ = 0;
  std::vector<BRUSHOBJ*> brushes_;
  std::vector<CLIPOBJ*> clips_;
  std::vector<SURFOBJ*> bitmaps_;
  std::vector<XLATEOBJ*> xlates_;
};

}  // namespace pk::test
