// The copy and stretch calls (see bitmap_calls.h).
#include "graphics_driver/core/bitmap_calls.h"

#include <algorithm>

#include "graphics_driver/core/bit_block_transfer.h"
#include "graphics_driver/core/draw/clip_cache.h"
#include "graphics_driver/core/driver_entry.h"
#include "graphics_driver/core/pdev/pdev_settings.h"
#include "graphics_driver/core/draw/source_image_rows.h"
#include "platform/gdi/eng_services.h"
#include "platform/win/base/win_error.h"

namespace {

// Answers the copy and stretch calls by passing them to EngStretchBlt or, for a 1-bit bitmap, to
// RenderBlt. A copy from a source of any other depth becomes a halftone stretch at one-to-one
// size, while the 1-bit bitmap is drawn with this raster operation and neither mask nor brush. The
// stretch calls settle the mode and leave the drawing to the engine. A missing required pointer
// sets ERROR_INVALID_PARAMETER and returns FALSE.
constexpr ROP4 kSrcCopy = 0xCCCC;

BOOL InvalidParameter() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

COLORADJUSTMENT DriverColorAdjustment() {
  COLORADJUSTMENT ca{};
  ca.caSize = sizeof(COLORADJUSTMENT);
  // A gamma of 10000 means 1.0, so the tones are not bent; the fields not set here stay zero from
  // the braces.
  ca.caRedGamma = ca.caGreenGamma = ca.caBlueGamma = 10000;
  ca.caReferenceWhite = 10000;
  return ca;
}

BOOL CopyBitsToDevice(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                      POINTL* pptlSrc) {
  if (!psoDest || !psoSrc || !prclDest || !pptlSrc) return InvalidParameter();
  if (psoSrc->iBitmapFormat != BMF_1BPP) {
    // The source rectangle sized like the destination, cut to the bitmap;
    // the destination loses what the source lost.
    RECTL dest = *prclDest;
    RECTL src{pptlSrc->x, pptlSrc->y, LONG(int64_t(pptlSrc->x) + (dest.right - dest.left)),
              LONG(int64_t(pptlSrc->y) + (dest.bottom - dest.top))};
    // Both rectangles lose the same dots, which keeps the stretch one to one: 100 dots from x = 20
    // of a bitmap 90 wide end at 120, so 30 go and both are left 70 wide.
    if (src.right > psoSrc->sizlBitmap.cx) {
      dest.right -= src.right - psoSrc->sizlBitmap.cx;
      src.right = psoSrc->sizlBitmap.cx;
    }
    if (src.bottom > psoSrc->sizlBitmap.cy) {
      dest.bottom -= src.bottom - psoSrc->sizlBitmap.cy;
      src.bottom = psoSrc->sizlBitmap.cy;
    }
    COLORADJUSTMENT ca = DriverColorAdjustment();
    POINTL origin{0, 0};
    return EngStretchBlt(psoDest, psoSrc, nullptr, pco, pxlo, &ca, &origin, &dest, &src, nullptr, HALFTONE);
  }
  if (psoSrc->iType != STYPE_BITMAP) return EngEraseSurface(psoDest, prclDest, 0xFFFFFFFF);
  if (psoDest->iType != STYPE_DEVICE) return InvalidParameter();
  RECTL copy = *prclDest;
  const int drawn =
      RenderBlt(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, &copy, pptlSrc, nullptr, nullptr, nullptr, kSrcCopy);
  // Reached after a refused drawing too, because the result is held in drawn until the buffer is
  // freed.
  FreeClipPointBuffer(PdevOfSurface(psoDest));
  return drawn == 1 ? TRUE : FALSE;
}

BOOL StretchBltToDevice(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                        ULONG iMode) {
  if (!psoDest || !prclSrc) return InvalidParameter();
  // A setting of 0 forces HALFTONE whatever the caller asked for. Otherwise HALFTONE alone is
  // replaced, by COLORONCOLOR when the source is null or not 1-bit; other modes pass unchanged.
  if (GetSetting1057(PdevOfSurface(psoDest)) == 0) {
    iMode = HALFTONE;
  } else if (iMode == HALFTONE) {
    iMode = psoSrc && psoSrc->iBitmapFormat == BMF_1BPP ? BLACKONWHITE : COLORONCOLOR;
  }
  return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, iMode);
}

BOOL StretchBltRopToDevice(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                           COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask,
                           ULONG, BRUSHOBJ*, ROP4) {
  if (!psoDest || !prclSrc) return InvalidParameter();
  return EngStretchBlt(psoDest, psoSrc, psoMask, pco, pxlo, pca, pptlHTOrg, prclDest, prclSrc, pptlMask, HALFTONE);
}
