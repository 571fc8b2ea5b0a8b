// Source image capture and replay (see source_image.h).
#include "graphics_driver/core/source_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics_driver/core/draw/band_engine.h"
#include "graphics_driver/core/brushes.h"
#include "graphics_driver/core/draw/clip_cache.h"
#include "graphics_driver/core/colour_detection.h"
#include "graphics_driver/core/color_converter.h"
#include "graphics_driver/core/image_store.h"
#include "graphics_driver/core/pdev/page_geometry.h"
#include "graphics_driver/core/draw/polygon_geometry.h"
#include "graphics_driver/core/spool/spool_file_state.h"
#include "graphics_driver/core/draw/band_surface.h"
#include "platform/gdi/eng_services.h"
#include "platform/win/base/win_memory.h"
#include "graphics_driver/job_output/band_sink.h"
#include "settings/access/setting_names.h"

namespace {

// ReadAndConvert sets these two kinds only when ConvertImage returns 2: kKindGrey for an RGB image
// reduced to one byte a pixel, kKindIndexedGrey for an indexed image whose palette became one byte
// an entry.
constexpr uint32_t kKindGrey = 3;
constexpr uint32_t kKindIndexedGrey = 10;
constexpr uint32_t kWhiteGrey = 255;

// Polarity and operation numbers of the band's raster operation.
constexpr uint32_t kPolarityNormal = 1;
constexpr uint32_t kPolarityInverted = 2;
constexpr uint32_t kOperationOr = 1;
constexpr uint32_t kOperationXor = 3;

// A null clip or any other complexity counts as no region, and DrawCapturedRows then draws the
// rows whole.
bool RegionClip(const CLIPOBJ* pco) { return pco && (pco->iDComplexity == DC_RECT || pco->iDComplexity == DC_COMPLEX); }

// Draws the captured rows at the header's place: through every batch of the
// clip's rectangles (the one that comes with the end of the enumeration
// too), or whole without a clip region; the rows of each part are set up
// once.
int DrawCapturedRows(JobOutputStream* stream, CLIPOBJ* pco, ULONG batch) {
  const StreamWorkArea& work = *StreamWork(stream);
  const BYTE* image = work.capturedImage;
  if (!image) return 0;
  BandSurface* r = StreamBandSurface(stream);
  if (r->penLevel == kWhiteGrey) r->penLevel = 0;  // solid black ink
  const CapturedImageHeader& h = work.capturedHeader;
  // Captured rows are addressed as one bit a pixel, padded to whole bytes: a width of 10 takes (10
  // + 7) / 8 = 2 bytes.
  const uint32_t bytesPerRow = (uint32_t(h.width) + 7) / 8;
  // Never more rows than the capture holds.
  const uint32_t rows = bytesPerRow ? std::min<uint32_t>(h.rows, work.capturedImageBytes / bytesPerRow) : 0;
  const int32_t left = h.left, top = int32_t(h.top), width = h.width;
  if (RegionClip(pco)) {
    const RECTL area{left, top, left + width, top + int32_t(rows)};
    ENUMRECTS300 rects;
    // The buffer size tells the engine how many rectangles it may deliver in one call. The storage
    // is the larger ENUMRECTS300 either way, so both sizes fit.
    const ULONG bytes = batch == kDirectClipBatch ? ULONG(sizeof(ENUMRECTS50)) : ULONG(sizeof(ENUMRECTS300));
    // The cap keeps the loop over rects.arcl inside its 300 entries, whatever batch the caller
    // passes.
    batch = std::min<ULONG>(batch, kReplayClipBatch);
    CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 0);
    for (;;) {
      // Cleared before each call, so that a call that writes nothing reads as an empty batch and
      // not as the previous one again.
      rects.c = 0;
      const BOOL more = CLIPOBJ_bEnum(pco, bytes, reinterpret_cast<ULONG*>(&rects));
      const ULONG count = std::min(rects.c, batch);
      for (ULONG i = 0; i < count; ++i) {
        const RECTL& c = rects.arcl[i];
        // The corners are put in order first, since the intersection and the row arithmetic below
        // rely on left <= right and top <= bottom.
        const RECTL clip{std::min(c.left, c.right), std::min(c.top, c.bottom), std::max(c.left, c.right),
                         std::max(c.top, c.bottom)};
        RectQuad cut{};
        int32_t kind = 0;
        if (IntersectRectangles(QuadOfRect(area), QuadOfRect(clip), &cut, &kind) == 0 || kind != kRectsOverlap)
          continue;
        const RECTL overlap = RectOfQuad(cut);
        const int32_t first = std::max(overlap.top, top);
        // The overlap picks whole rows, and its left and right edges cut the columns during
        // drawing. With top 100, 40 rows and an overlap from 120 to 130, first is 120, ten rows
        // are drawn and the image pointer skips 20 rows.
        const int32_t end = std::min(overlap.bottom, top + int32_t(rows));
        if (first < end)
          DrawBitmapRowsClipped(stream, left, first, end - first, width, image + size_t(first - top) * bytesPerRow,
                                bytesPerRow, overlap.left, overlap.right, 1);
      }
      // An engine that claims more but delivers nothing would never end.
      if (more != TRUE || count == 0) break;
    }
  } else {
    DrawBitmapRows(stream, left, top, int32_t(rows), width, image, bytesPerRow, 1);
  }
  // The pen level does not survive a replay: a caller that tests it for white must do so before
  // the first pass.
  r->penLevel = 0;
  return 1;
}

// The image as read and converted, before it is captured.
struct SourceImage {
  // Rows follow each other without padding beyond the last byte of a row. For an indexed image
  // these are palette indices, and they stay as read through the conversion.
  std::vector<BYTE> bytes;
  // Three bytes an entry, the low byte of the translated colour first, until a grey conversion
  // cuts it to one byte an entry. Empty for an RGB image.
  std::vector<BYTE> palette;
  uint32_t paletteCount = 0;
  uint32_t kind = 0;
  uint32_t bits = 0;  // sample bits
  uint32_t width = 0, rows = 0;
};

// Reads the rectangle and runs colour detection and conversion: 1, 0.
int ReadAndConvert(PdevState* pdev, SURFOBJ* psoSrc, SIZEL size, POINTL origin, XLATEOBJ* pxlo,
                   ImageScalerRecord* scaler, SourceImage* out) {
  const uint32_t p0 = BitsPerPixelOfFormat(psoSrc->iBitmapFormat);
  if (p0 == 0) return 0;
  const uint32_t packing = pdev->spoolFile ? pdev->spoolFile->pixelPacking : 1;
  // A 4-bit source is widened to a byte a pixel unless the packing is 1. Depths above 8 are all
  // read as 24 bits, so later steps see either palette indices or RGB.
  const uint32_t p = p0 == 4 && packing != 1 ? 8 : p0;
  out->bits = p <= 8 ? p : 24;
  out->kind = out->bits <= 8 ? kImageKindIndexed : kImageKindRgb;
  // Only sources of 16 bits and more are scaled, as blending neighbouring palette indices would
  // give meaningless colours. The record must also be switched on, which RenderSourceBlt does
  // after the scaler accepted its sizes.
  const bool scaling = scaler && scaler->on && scaler->scaler && p0 >= 16;
  out->width = scaling ? scaler->scaledWidth : uint32_t(size.cx);
  out->rows = scaling ? scaler->scaledHeight : uint32_t(size.cy);
  // The captured header keeps width and rows in 16 bits, so anything larger is refused here before
  // DrawSourceImage narrows them.
  if (out->width == 0 || out->rows == 0 || out->width > 0xFFFF || out->rows > 0xFFFF) return 0;
  // Each row is rounded up to whole bytes before it is multiplied by the rows: 1 bit, width 10 and
  // 3 rows give 2 * 3 = 6 bytes, 24 bits at the same size give 30 * 3 = 90.
  const size_t imageBytes = (size_t(out->bits) * out->width + 7) / 8 * out->rows;

  HGLOBAL handle = nullptr;
  BYTE* read = ReadSourceRect(psoSrc, size, origin, pxlo, out->bits, &handle, scaler, packing);
  if (!read) return 0;
  // The pixels are copied out because the buffer behind read goes away with its handle on the next
  // line.
  out->bytes.assign(read, read + imageBytes);
  FreeSourceRect(handle);

  if (out->kind == kImageKindIndexed) {
    const uint32_t most = 1u << out->bits;
    const bool table = pxlo && pxlo->pulXlate;
    // A translation table may be shorter than the sample depth allows, so the count is the smaller
    // of the two: 4-bit samples allow 16 entries, but a table of 2 gives 2. Without a table each
    // possible index is translated singly.
    out->paletteCount = table ? std::min(pxlo->cEntries, most) : most;
    out->palette.resize(size_t(out->paletteCount) * 3);
    for (uint32_t i = 0; i < out->paletteCount; ++i) {
      const ULONG c = table ? pxlo->pulXlate[i] : XLATEOBJ_iXlate(pxlo, i);
      out->palette[3 * i] = BYTE(c);
      out->palette[3 * i + 1] = BYTE(c >> 8);
      out->palette[3 * i + 2] = BYTE(c >> 16);
    }
    if (out->paletteCount == 0) return 0;
  }

  // Detection runs before the conversion, while the colours are still those of the source; after a
  // reduction to grey there would be no colour left to find. Any result but 0 stops the image.
  if (DetectColourContent(static_cast<ColorCounter*>(pdev->colorCounter), &pdev->pipeline.pageColorSet, pdev,
                          out->bytes.data(), out->width, out->rows, out->palette.data(), out->paletteCount, out->kind,
                          out->bits) != 0) {
    return 0;
  }
  if (out->kind == kImageKindRgb) {
    // Sized for the RGB result, the larger of the two outcomes. Result 1 keeps the layout, 2 means
    // grey, and anything else fails the image.
    std::vector<BYTE> converted(out->bytes.size());
    const int result = ConvertImage(pdev->colorConverter, out->bytes.data(), converted.data(), out->width, out->rows,
                                    nullptr, nullptr, 0, out->kind, out->bits);
    if (result == 2) {
      // One grey byte a pixel.
      converted.resize(size_t(out->width) * out->rows);
      out->kind = kKindGrey;
      out->bits = 8;
    } else if (result != 1) {
      return 0;
    }
    out->bytes.swap(converted);
  } else {
    // For an indexed image only the palette is converted: the pixel pointers are null and the
    // indices keep pointing at the same entries.
    std::vector<BYTE> converted(out->palette.size());
    const int result = ConvertImage(pdev->colorConverter, nullptr, nullptr, out->width, out->rows, out->palette.data(),
                                    converted.data(), out->paletteCount, out->kind, out->bits);
    if (result == 2) {
      converted.resize(out->paletteCount);  // a grey byte an entry
      out->kind = kKindIndexedGrey;
    } else if (result != 1) {
      return 0;
    }
    out->palette.swap(converted);
  }
  return 1;
}

// Clearing the pointer makes a second call harmless, and a record that never got a scaler passes
// through unchanged.
void FreeScalerRecord(ImageScalerRecord* record) {
  if (record->scaler) FreeScaler(record->scaler);
  record->scaler = nullptr;
  record->on = 0;
}

}  // namespace

int ReplayCapturedImage(PdevState* pdev, CLIPOBJ* pco, ULONG batch) {
  if (!pdev || !pdev->jobOutput) return 0;
  return DrawCapturedRows(pdev->jobOutput, pco, batch);
}

// Reads and converts into local buffers first, so a failure there leaves the stream's earlier
// capture untouched. Then the result replaces the stream's capture, which either waits for
// RenderSourceBlt in replay mode or is drawn and released here.
int DrawSourceImage(PdevState* pdev, SURFOBJ* psoSrc, SURFOBJ*, SIZEL size, POINTL srcOrigin, POINTL,
                    const RECTL* prclTrg, XLATEOBJ* pxlo, const float matrix[6], CLIPOBJ* pco,
                    ImageScalerRecord* scaler) {
  JobOutputStream* stream = pdev ? pdev->jobOutput : nullptr;
  if (!stream || !psoSrc || !prclTrg) return 0;
  SourceImage image;
  CapturedImageHeader h{};
  h.left = prclTrg->left;
  h.top = float(prclTrg->top);
  if (matrix) std::memcpy(h.matrix, matrix, sizeof h.matrix);
  try {
    // The rows go into the page's bands with the rest of its drawing, and
    // the page raster is never turned for the paper's feed, so the image is
    // kept as drawn whatever the feed check said: turned alone, it would
    // stand sideways on its page from the target's bottom edge down.
    if (!ReadAndConvert(pdev, psoSrc, size, srcOrigin, pxlo, scaler, &image)) return 0;
  } catch (...) {
    return 0;  // out of memory
  }
  h.width = uint16_t(image.width);
  h.rows = uint16_t(image.rows);
  h.maskFlag = 1;
  h.sourceFlag = 2;
  h.kind = uint8_t(image.kind);
  // RGB counts bits for each colour sample, not for the pixel: 24 bits a pixel are recorded as 8.
  // Other kinds have one sample a pixel, so their depth is used as it is.
  h.bitsPerSample = uint8_t(image.kind == kImageKindRgb ? 8 : image.bits);
  h.paletteCount = image.paletteCount;
  h.paletteBytes = uint32_t(image.palette.size());
  h.imageBytes = uint32_t(image.bytes.size());

  // The old scratch has to go before the new pointer is stored below; released afterwards, it
  // would take the new capture with it.
  FreeStreamScratch(stream);
  // GPTR memory is fixed, so the returned handle is itself the address. At least one byte is
  // requested, which keeps a null result meaning failure.
  auto* captured = static_cast<BYTE*>(GlobalAlloc(GPTR, image.bytes.empty() ? 1 : image.bytes.size()));
  if (!captured) return 0;
  std::memcpy(captured, image.bytes.data(), image.bytes.size());
  StreamWorkArea& work = *StreamWork(stream);
  work.capturedImage = captured;
  work.capturedHeader = h;
  work.capturedImageBytes = h.imageBytes;
  // The capture waits for the replay with the caller's raster operation.
  if (work.spanMode == kSpanCapture) return 1;

  // Only direct drawing inverts here. A waiting capture has already returned above with its bits
  // unchanged, and RenderSourceBlt decides on the inversion at replay.
  if (IsBlackWhitePalette(pxlo))
    for (uint32_t i = 0; i < work.capturedImageBytes; ++i) captured[i] = BYTE(~captured[i]);
  DrawCapturedRows(stream, pco, kDirectClipBatch);
  StreamBandSurface(stream)->penLevel = 0;
  FreeStreamScratch(stream);
  // The byte count is cleared along with the released capture, as loops over the captured bytes
  // are bounded by it.
  work.capturedImageBytes = 0;
  return 1;
}

int SetUpImageScaler(const PdevState* pdev, ImageScalerRecord* record, const SURFOBJ* source, SIZEL size, SIZEL target,
                     uint32_t type, uint32_t code) {
  // Scaling is limited to a plain copy, ROP3 code 0xCC.
  if (!pdev || !record || !source || type != 2 || code != 0xCC) return 0;
  const uint32_t p = BitsPerPixelOfFormat(source->iBitmapFormat);
  if (p != 16 && p != 24 && p != 32) return 0;
  const BYTE on = BYTE(GetPdevSettingLong(pdev, setting_id::kOutputModeAuto));
  const uint16_t targetDpi = uint16_t(GetPdevSettingShort(pdev, setting_id::kScalerTargetResolution));
  if (on == 0 || targetDpi == 0) return 0;
  record->scaler = CreateScaler();
  if (!record->scaler) return 0;
  const PageGeometry geometry = ReadPageGeometry(pdev);
  if (SetScalerResolution(record->scaler, kScalerKindArea, static_cast<uint16_t>(geometry.xDpi),
                          static_cast<uint16_t>(geometry.yDpi), targetDpi) != 1) {
    return 0;
  }
  uint32_t width = 0, height = 0;
  if (size.cx <= 0 || size.cy <= 0 || target.cx <= 0 || target.cy <= 0 ||
      GetScaledSize(record->scaler, uint32_t(size.cx), uint32_t(size.cy), uint32_t(target.cx), uint32_t(target.cy),
                    &width, &height) != 1) {
    return 0;
  }
  // Refused only when neither side gets smaller. A 400 by 300 source scaled to 200 by 300 still
  // goes on, as its width shrinks.
  if (width >= uint32_t(size.cx) && height >= uint32_t(size.cy)) return 0;
  record->scaledWidth = width;
  record->scaledHeight = height;
  return 1;
}

// Trims the source to its bitmap, selects raster operation, brush and clip, then branches on the
// span mode: in replay mode the waiting capture is drawn and the source is not read again,
// otherwise DrawSourceImage reads it anew.
int RenderSourceBlt(PdevState* pdev, CLIPOBJ* pco, SURFOBJ* psoSrc, SURFOBJ* psoMask, SIZEL size, POINTL* pptlSrc,
                    POINTL* pptlMask, RECTL* prclTrg, XLATEOBJ* pxlo, BRUSHOBJ* pbo, POINTL* pptlBrush, uint32_t type,
                    uint32_t code) {
  if (!pdev || !pdev->jobOutput || !pdev->imageStore || !prclTrg) return 0;
  JobOutputStream* stream = pdev->jobOutput;
  POINTL origin = pptlSrc ? *pptlSrc : POINTL{0, 0};
  if (psoSrc) {
    if (!pxlo && psoSrc->iBitmapFormat != BMF_24BPP) return 0;
    // A negative origin shrinks the image by the overhang; it is not moved.
    if (origin.x < 0) {
      // An origin of -5 with a width of 100 becomes origin 0 and width 95. This comes before the
      // cut at the far edge, which needs an origin that is not negative.
      size.cx += origin.x;
      origin.x = 0;
    }
    if (origin.y < 0) {
      size.cy += origin.y;
      origin.y = 0;
    }
    // The subtraction is done in 64 bits so that it cannot overflow. A bitmap 200 wide read from
    // 150 leaves at most 50 columns.
    size.cx = LONG(std::min<int64_t>(size.cx, int64_t(psoSrc->sizlBitmap.cx) - origin.x));
    size.cy = LONG(std::min<int64_t>(size.cy, int64_t(psoSrc->sizlBitmap.cy) - origin.y));
    // Nothing of the source is left: nothing to read or draw.
    if (size.cx <= 0 || size.cy <= 0) return 1;
  }
  const int bw = IsBlackWhiteSource(psoSrc, size, origin, pxlo, pbo, pptlBrush, type, code);
  if (SelectRasterOp(pdev->imageStore, type, code) != 0) return 0;
  POINTL brushOrigin = pptlBrush ? *pptlBrush : POINTL{0, 0};
  if (pbo && !SelectBrush(pdev, kBrushRoleFill, &brushOrigin, pbo, kNoRop4)) return 0;
  if (ConverterMode(pdev->colorConverter) != 4 && UpdateClipState(pdev, pco, nullptr, prclTrg, nullptr) != 1) return 0;

  const LONG targetWidth = prclTrg->right - prclTrg->left, targetHeight = prclTrg->bottom - prclTrg->top;
  ImageScalerRecord scaler{};
  SIZEL scaled = size;
  if (psoSrc && SetUpImageScaler(pdev, &scaler, psoSrc, size, SIZEL{targetWidth, targetHeight}, type, code) == 1) {
    // When the sizes are refused, on stays 0 and scaled stays the source size, so the image is
    // read unscaled and the matrix still matches it.
    if (SetScalerSizes(scaler.scaler, uint32_t(size.cx), uint32_t(size.cy), scaler.scaledWidth, scaler.scaledHeight) ==
        1) {
      scaler.on = 1;
      scaled = SIZEL{LONG(scaler.scaledWidth), LONG(scaler.scaledHeight)};
    }
  }
  float matrix[6] = {0, 0, 0, 0, 0, 0};
  // Source pixels for each target pixel: 300 scaled columns on a target 600 wide give 0.5. An
  // empty target side leaves its factor at 0 and avoids the division.
  if (targetWidth) matrix[0] = float(scaled.cx) / float(targetWidth);
  if (targetHeight) matrix[3] = float(scaled.cy) / float(targetHeight);

  int result;
  if (StreamWork(stream)->spanMode == kSpanReplay) {
    StreamWorkArea& work = *StreamWork(stream);
    // The capture is inverted in place and once, ahead of every pass, so the extra passes and the
    // final one below draw the same bits.
    if (IsInvertingXlate(pxlo) && work.capturedImage)
      for (uint32_t i = 0; i < work.capturedImageBytes; ++i) work.capturedImage[i] = BYTE(~work.capturedImage[i]);
    BandSurface* r = StreamBandSurface(stream);
    if (bw) {
      // White over a black-and-white source: the ink of the source is drawn
      // in an extra pass before the XOR.
      if (r->penLevel == kWhiteGrey && r->ropPolarity == kPolarityInverted && r->ropOperation == kOperationXor) {
        SetRasterOp(stream, 'i', 'o');
        ReplayCapturedImage(pdev, pco);
        SetRasterOp(stream, 'n', 'e');
      }
      if (r->penLevel == kWhiteGrey && r->ropPolarity == kPolarityNormal && r->ropOperation == kOperationOr) {
        SetRasterOp(stream, 'n', 'o');
        ReplayCapturedImage(pdev, pco);
        SetRasterOp(stream, 'n', 'e');
      }
    }
    result = ReplayCapturedImage(pdev, pco);
  } else {
    result = DrawSourceImage(pdev, psoSrc, psoMask, size, origin, pptlMask ? *pptlMask : POINTL{0, 0}, prclTrg, pxlo,
                             matrix, pco, &scaler);
  }
  // No return lies between the scaler's creation and this point, so one release covers both
  // branches, including a scaler that was made but never switched on.
  FreeScalerRecord(&scaler);
  return result == 0 ? 0 : 1;
}
