// The font queries over the PDEV's device fonts: the IFIMETRICS, the kerning
// pairs and glyph set, a glyph's metrics and the font's extents, and advance
// widths. Lengths in font units go through the FONTOBJ's transform;
// "rounded" means whole pixels in 28.4 ((x + 8) with the low 4 bits cleared).
#include <cmath>
#include <cstring>

#include "graphics_driver/core/fonts/device_fonts.h"
#include "graphics_driver/core/driver_entry.h"
#include "graphics_driver/core/fonts/glyph_set_cache.h"
#include "graphics_driver/core/pdev/page_geometry.h"
#include "graphics_driver/core/text_output.h"
#include "platform/gdi/eng_services.h"
#include "platform/win/base/win_error.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/win_muldiv.h"
#include "settings/services/module_state.h"

namespace {

// Each query turns the DHPDEV into a checked PDEV, takes the font's entry by its 1-based number
// through FontOf, and answers from the metrics, widths and kerning pairs kept in that entry. The
// IFIMETRICS, kerning pairs and glyph sets are handed out as pointers into driver-held memory,
// while glyph data, extents and widths are written to the caller's buffers. Queries that get a
// FONTOBJ scale font units through its transform, with GlyphWidth choosing the advance. Glyph sets
// come through a shared cache row, which is why that path runs under a lock.
constexpr int kGlyphSetResourceType = 260;

// Halves go up: 39 (2 7/16 pixels) gives 47 & ~15 = 32, two pixels, while 40 gives 48, three
// pixels.
LONG Rounded(LONG x) { return (x + 8) & ~LONG(15); }

PdevState* ValidPdev(DHPDEV dhpdev) {
  auto* pdev = reinterpret_cast<PdevState*>(dhpdev);
  if (IsValidPdev(pdev)) return pdev;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// Device font iFace (1-based), or null with ERROR_INVALID_PARAMETER.
DeviceFontEntry* FontOf(PdevState* pdev, ULONG iFace) {
  if (iFace == 0 || iFace > pdev->deviceFontCount || !pdev->deviceFonts[iFace - 1]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return pdev->deviceFonts[iFace - 1];
}

// The transformed point, or false.
bool Transform(XFORMOBJ* pxo, ULONG mode, LONG x, LONG y, POINTL* out) {
  POINTL in{x, y};
  return XFORMOBJ_bApplyXform(pxo, mode, 1, &in, out) != FALSE;
}
// A failed transform counts as length 0, so callers need no error path of their own.
LONG TransformedLength(XFORMOBJ* pxo, ULONG mode, LONG x, LONG y) {
  POINTL p{0, 0};
  if (!Transform(pxo, mode, x, y, &p)) return 0;
  return CeilHypot(p.x, p.y);
}

// The advance of a glyph in font units.
LONG GlyphWidth(DeviceFontEntry* entry, HGLYPH hg) {
  // The glyph handle serves as the character code here. A code the width record does not know (-1)
  // falls back to the average width.
  if (entry->hasWidthRecord) {
    const int32_t w = GetDeviceFontCharWidth(&entry->widthRecord, hg);
    if (w != -1) return w;
  }
  return DeviceFontMetrics(entry)->fwdAveCharWidth;
}

}  // namespace

FD_GLYPHSET* CopyGlyphSetResource(const BYTE* bytes, ULONG size) {
  if (!bytes || size < offsetof(FD_GLYPHSET, awcrun)) return nullptr;
  FD_GLYPHSET head;
  std::memcpy(&head, bytes, offsetof(FD_GLYPHSET, awcrun));
  // With 64-bit pointers the header before awcrun is as long as one WCRUN, 16 bytes, so the extra
  // run stands for it: 3 runs give a table of 64 bytes, and the handles start at byte 64.
  const uint64_t table = (uint64_t(head.cRuns) + 1) * sizeof(WCRUN);
  if (table > size) return nullptr;
  uint64_t glyphs = 0;
  // The counts are summed before anything is allocated, so the handles that the runs claim can be
  // checked against the resource size.
  for (ULONG r = 0; r < head.cRuns; ++r) {
    USHORT count;
    std::memcpy(&count, bytes + offsetof(FD_GLYPHSET, awcrun) + r * sizeof(WCRUN) + offsetof(WCRUN, cGlyphs), 2);
    glyphs += count;
  }
  if (table + glyphs * sizeof(HGLYPH) > size) return nullptr;
  auto* copy = static_cast<FD_GLYPHSET*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size));
  if (!copy) return nullptr;
  std::memcpy(copy, bytes, size);
  // The stored phg values are replaced by addresses inside the copy. Each run's handles start
  // where the earlier runs' end: with counts 10 and 5, the second run points at handle 10.
  auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(copy) + table);
  uint64_t before = 0;
  for (ULONG r = 0; r < copy->cRuns; ++r) {
    copy->awcrun[r].phg = handles + before;
    before += copy->awcrun[r].cGlyphs;
  }
  return copy;
}

// Must be called with the glyph set lock held, since it tests and fills the shared row. Fonts of
// charset 0x80 use the resource glyph set, the others the default one.
FD_GLYPHSET* GetFontGlyphSet(PdevState* pdev, ULONG iFace) {
  DeviceFontEntry* entry = FontOf(pdev, iFace);
  if (!entry) return nullptr;
  if (DeviceFontMetrics(entry)->jWinCharSet != 0x80) return GetDefaultGlyphSet();
  GlyphSetCacheRow* row = GetResourceGlyphSetRow();
  // Loaded at first use and kept in the row. A failed load leaves the row empty, so the next call
  // tries again.
  if (!row->glyphSet) {
    ULONG size = 0;
    const auto* bytes =
        static_cast<const BYTE*>(EngFindResource(GetResourceModule(), row->resourceName, kGlyphSetResourceType, &size));
    row->glyphSet = CopyGlyphSetResource(bytes, size);
  }
  return row->glyphSet;
}

IFIMETRICS* QueryDeviceFont(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG_PTR* pid) {
  if (pid) *pid = 0;
  PdevState* pdev = ValidPdev(dhpdev);
  if (!pdev || pdev->deviceFontCount == 0) return nullptr;
  DeviceFontEntry* entry = FontOf(pdev, iFace);
  return entry ? DeviceFontMetrics(entry) : nullptr;
}

PVOID QueryDeviceFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG iFace, ULONG iMode, ULONG_PTR* pid) {
  if (pid) *pid = 0;
  PdevState* pdev = ValidPdev(dhpdev);
  if (!pdev) return nullptr;
  switch (iMode) {
    case QFT_KERNPAIRS: {
      DeviceFontEntry* entry = FontOf(pdev, iFace);
      // The offset is 0 for a font without kerning pairs; otherwise it counts from the start of
      // the entry.
      if (!entry || !entry->kerningOffset) return nullptr;
      return reinterpret_cast<BYTE*>(entry) + entry->kerningOffset;
    }
    case QFT_GLYPHSET: {
      // The lock makes the test and the fill of the cache row one step; without it two threads
      // could each load a copy and one would be lost.
      EnterCriticalSection(GetGlyphSetLock());
      FD_GLYPHSET* set = GetFontGlyphSet(pdev, iFace);
      LeaveCriticalSection(GetGlyphSetLock());
      return set;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

LONG QueryDeviceFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd, PVOID pv, ULONG cjSize) {
  if (!pfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  PdevState* pdev = ValidPdev(dhpdev);
  if (!pdev) return LONG(FD_ERROR);
  if (pdev->deviceFontCount == 0) return LONG(FD_ERROR);
  DeviceFontEntry* entry = FontOf(pdev, pfo->iFace);
  if (!entry) return LONG(FD_ERROR);
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  if (!pxo) return LONG(FD_ERROR);
  const IFIMETRICS* ifi = DeviceFontMetrics(entry);

  switch (iMode) {
    case QFD_GLYPHANDBITMAP: {
      if (pgd) {
        const LONG w = GlyphWidth(entry, hg);
        const LONG bottom = ifi->rclFontBox.bottom, top = ifi->rclFontBox.top;
        // A length has no sign, so the sign of the font box edge is put back after rounding.
        const LONG inkBottom = Rounded(TransformedLength(pxo, XF_LTOFX, 0, bottom));
        const LONG inkTop = Rounded(TransformedLength(pxo, XF_LTOFX, 0, top));
        pgd->fxInkBottom = bottom < 0 ? -inkBottom : inkBottom;
        pgd->fxInkTop = top < 0 ? -inkTop : inkTop;
        POINTL v{0, 0};
        // Transforming 4096 units and scaling by w / 4096 keeps more precision than transforming
        // the small width itself. With v = (3413, 0) and w = 500 the advance is 416, which is 26
        // pixels. The 64-bit product cannot overflow.
        Transform(pxo, XF_LTOFX, 4096, 0, &v);
        const LONG d = Rounded(LONG(int64_t(CeilHypot(v.x, v.y)) * w / 4096));
        pgd->fxD = pgd->fxAB = d;
        pgd->fxA = 0;
        // HighPart takes the 28.4 value and LowPart the finer fraction, which is zero after
        // rounding to whole pixels.
        pgd->ptqD.x.HighPart = Rounded(LONG(int64_t(v.x) * w / 4096));
        pgd->ptqD.x.LowPart = 0;
        pgd->ptqD.y.HighPart = Rounded(LONG(int64_t(v.y) * w / 4096));
        pgd->ptqD.y.LowPart = 0;
        pgd->hg = hg;
      }
      return 0;
    }
    case QFD_MAXEXTENTS: {
      // Without a buffer the answer is the size the caller has to provide.
      if (!pv) return sizeof(FD_DEVICEMETRICS);
      // A short buffer is refused rather than overrun.
      if (cjSize < sizeof(FD_DEVICEMETRICS)) return LONG(FD_ERROR);
      auto* dm = static_cast<FD_DEVICEMETRICS*>(pv);
      const bool fixedPitch = (ifi->jWinPitchAndFamily & 0x0F) == FIXED_PITCH;
      const bool dbcsFixed = (ifi->flInfo & FM_INFO_DBCS_FIXED_PITCH) != 0;
      const LONG top = ifi->rclFontBox.top, bottom = ifi->rclFontBox.bottom;
      dm->flRealizedType = 0;
      POINTL base{0, 0}, side{0, 0};
      Transform(pxo, XF_LTOFX, 1000, 0, &base);
      Transform(pxo, XF_LTOFX, 0, -1000, &side);
      const double baseLength = std::hypot(double(base.x), double(base.y));
      const double sideLength = std::hypot(double(side.x), double(side.y));
      // Both directions become unit vectors; a zero length gives a zero vector instead of a
      // division by zero.
      dm->pteBase = baseLength > 0 ? POINTE{FLOATL(base.x / baseLength), FLOATL(base.y / baseLength)} : POINTE{};
      dm->pteSide = sideLength > 0 ? POINTE{FLOATL(side.x / sideLength), FLOATL(side.y / sideLength)} : POINTE{};
      // Dividing the 28.4 length by 16 gives the em in whole pixels. At 600 dpi, 83 pixels become
      // 10 points.
      const LONG em = CeilHypot(side.x, side.y) / 16;
      const int resolution = ReadPageGeometry(pdev).xDpi;  // the page's grid
      const LONG points = resolution ? MulDiv(em, 72, resolution) : 0;
      const BYTE familyKind = ifi->jWinPitchAndFamily & 0xF0;
      LONG leading;
      // The bit 0x10 is set in FF_ROMAN, FF_MODERN and FF_DECORATIVE, which get 2 points of
      // leading. Swiss fonts step with the size, and the rest take 19.6 percent of it.
      if (familyKind & 0x10) leading = 2;
      else if (familyKind == FF_SWISS) leading = points <= 12 ? 2 : points < 14 ? 3 : 4;
      else leading = points * 196 / 1000;
      // What the font box has beyond the 1000-unit em: top 880 and bottom -220 leave 100 units, 8
      // pixels at an em of 83.
      const LONG internal = std::max<LONG>(0, LONG(int64_t(top - bottom - 1000) * em / 1000));
      // Leading in pixels less the internal part, then in 28.4: 2 points at 600 dpi are 16 pixels,
      // so (16 - 8) * 16 = 128.
      LONG external = (leading * resolution / 72 - internal) * 16;
      if (external < 0 || fixedPitch) external = 0;
      dm->lNonLinearExtLeading = dbcsFixed ? 0 : external;
      dm->lNonLinearIntLeading = dbcsFixed || fixedPitch ? 0 : internal;
      dm->lD = (ifi->flInfo & FM_INFO_CONSTANT_WIDTH) ? TransformedLength(pxo, XF_LTOL, ifi->fwdMaxCharInc, 0) : 0;
      dm->fxMaxAscender = Rounded(TransformedLength(pxo, XF_LTOFX, 0, top));
      LONG descent = std::abs(bottom);
      // Makes ascent and descent add up to one em when bottom is negative: top 880 and bottom -220
      // give 120.
      if (fixedPitch && !dbcsFixed) descent = std::max<LONG>(0, std::abs(bottom) + 1000 - top + bottom);
      dm->fxMaxDescender = Rounded(TransformedLength(pxo, XF_LTOFX, 0, descent));
      Transform(pxo, XF_LTOL, 0, -ifi->fwdUnderscorePosition, &dm->ptlUnderline1);
      Transform(pxo, XF_LTOL, 0, -ifi->fwdStrikeoutPosition, &dm->ptlStrikeOut);
      Transform(pxo, XF_LTOL, 0, ifi->fwdUnderscoreSize, &dm->ptlULThickness);
      dm->ptlSOThickness = dm->ptlULThickness;
      dm->cxMax = ULONG(TransformedLength(pxo, XF_LTOL, ifi->fwdMaxCharInc, 0));
      return sizeof(FD_DEVICEMETRICS);
    }
    default: return LONG(FD_ERROR);
  }
}

BOOL QueryDeviceAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths, ULONG cGlyphs) {
  PdevState* pdev = reinterpret_cast<PdevState*>(dhpdev);
  if (!pfo || !phg || !pvWidths || !IsValidPdev(pdev) || (iMode != QAW_GETWIDTHS && iMode != QAW_GETEASYWIDTHS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (cGlyphs == 0) return TRUE;
  if (pdev->deviceFontCount == 0) return FALSE;
  DeviceFontEntry* entry = FontOf(pdev, pfo->iFace);
  if (!entry) return FALSE;
  XFORMOBJ* pxo = FONTOBJ_pxoGetXform(pfo);
  if (!pxo) return FALSE;
  // The scale is taken once for the whole array. The formula matches that of fxD in
  // QueryDeviceFontData, so both queries give a glyph the same advance.
  const LONG s = TransformedLength(pxo, XF_LTOFX, 4096, 0);
  auto* widths = static_cast<USHORT*>(pvWidths);
  const LONG average = DeviceFontMetrics(entry)->fwdAveCharWidth;
  for (ULONG i = 0; i < cGlyphs; ++i) {
    // The handle list is read only while the width record is there.
    const LONG w = entry->hasWidthRecord ? GlyphWidth(entry, phg[i]) : average;
    widths[i] = USHORT(Rounded(LONG(int64_t(s) * w / 4096)));
  }
  return TRUE;
}
