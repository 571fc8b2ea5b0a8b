// Band replay: the clip of each item is cut to the band and the item's own
// extent; an item wholly inside gets a trivial clip, others one or more
// rectangles. Target rectangles keep their full extent, moved by the origin.
#include "host/band_replay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pkhost {

namespace {

// Sends recorded page items to a printer driver's entry points for one band and prepares text
// items by measuring their glyphs. ReplayBand walks the journal in order, cuts each item's clip,
// picks an entry point through RouteOf and passes the item to SendItem, which moves the
// coordinates by the band origin and builds the engine objects for the call. Brushes and fonts
// come from PdevObjects, which keeps them from band to band, while paths, strings, clips and
// source bitmaps last for one call. LayoutText has to fill a text item before it is replayed,
// because culling and clipping rely on its bounds.
RECTL Offset(RECTL r, POINTL o) { return RECTL{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y}; }
// Rectangles that do not overlap give an inverted result, which IsEmpty recognises: spans 0 to 10
// and 20 to 30 meet as left 20, right 10.
RECTL Meet(const RECTL& a, const RECTL& b) {
  return RECTL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
}
bool IsEmpty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }
// An empty operand is ignored, so an accumulator that starts as {0, 0, 0, 0} does not pull the
// result towards the page corner.
RECTL Join(const RECTL& a, const RECTL& b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return RECTL{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

// The dots four points reach: from the floor of the least to the ceiling of
// the most.
RECTL Around(const double (&points)[4][2]) {
  // Starts inside out, so the first point sets all four sides. Points from x 10.2 to 20.7 give
  // left 10 and right 21.
  RECTL r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const auto& p : points) {
    r.left = std::min<LONG>(r.left, static_cast<LONG>(std::floor(p[0])));
    r.top = std::min<LONG>(r.top, static_cast<LONG>(std::floor(p[1])));
    r.right = std::max<LONG>(r.right, static_cast<LONG>(std::ceil(p[0])));
    r.bottom = std::max<LONG>(r.bottom, static_cast<LONG>(std::ceil(p[1])));
  }
  return r;
}

// The position is in page coordinates, not moved by the band origin, so an item reads the same in
// the log whichever band reports it.
std::string Where(const JournalItem& item) {
  const RECTL& b = item.bounds;
  return " at (" + std::to_string(b.left) + ", " + std::to_string(b.top) + ", " + std::to_string(b.right) + ", " +
         std::to_string(b.bottom) + ")";
}

// The entry point an item goes to, and the hook it needs.
struct Route {
  ULONG index;
  FLONG hook;
};

// Reads item.image, so it may be asked only of items that carry an image.
bool SameSize(const JournalItem& item) {
  return item.dest.right - item.dest.left == item.image->width &&
         item.dest.bottom - item.dest.top == item.image->height;
}

// ReplayBand checks the hook and the table entry for this result, and SendItem takes the index as
// the function type to call, so a new route needs a matching call there.
Route RouteOf(const JournalItem& item) {
  switch (item.kind) {
    case JournalItem::FillRect:
    case JournalItem::FillRegion: return {INDEX_DrvBitBlt, HOOK_BITBLT};
    case JournalItem::Stroke: return {INDEX_DrvStrokePath, HOOK_STROKEPATH};
    case JournalItem::Text: return {INDEX_DrvTextOut, HOOK_TEXTOUT};
    case JournalItem::Escape: return {INDEX_DrvEscape, 0};
    case JournalItem::Image:
      // Size is tested before the raster operation, because neither a copy nor a bit-block
      // transfer takes a separate source rectangle to scale from.
      if (!SameSize(item)) return {INDEX_DrvStretchBlt, HOOK_STRETCHBLT};
      if (item.rop4 == 0xCCCC) return {INDEX_DrvCopyBits, HOOK_COPYBITS};
      return {INDEX_DrvBitBlt, HOOK_BITBLT};
  }
  return {INDEX_DrvBitBlt, HOOK_BITBLT};
}

// A source bitmap of the engine holding the image, with the translation of its
// pixels to device colours.
struct Source {
  SURFOBJ* so = nullptr;
  XLATEOBJ* xlo = nullptr;
  // Frees whichever of the two objects exists, so MakeSource may return false halfway without
  // releasing anything itself.
  ~Source() {
    if (so) pkgdi::DeleteBitmap(so);
    if (xlo) pkgdi::DeleteXlate(xlo);
  }
};

// The caller's Source owns what is made here, even when the result is false. Depths other than 1
// and 8 are treated as 24 bits per pixel.
bool MakeSource(const Bitmap& image, Source& src) {
  ULONG format = image.bpp == 1 ? BMF_1BPP : image.bpp == 8 ? BMF_8BPP : BMF_24BPP;
  src.so = pkgdi::CreateBitmap(SIZEL{image.width, image.height}, format, true);
  if (!src.so) return false;
  size_t stride = image.stride();
  // Rows are placed by the surface's own lDelta, which may differ from the image's stride; one
  // copy of the whole buffer would shear the picture when they differ.
  for (LONG y = 0; y < image.height; ++y)
    std::memcpy(static_cast<uint8_t*>(src.so->pvScan0) + ptrdiff_t(y) * src.so->lDelta,
                image.bits.data() + size_t(y) * stride, stride);
  if (image.bpp == 1) {
    // A clear bit becomes white and a set bit black.
    const ULONG table[2] = {0xFFFFFF, 0x000000};
    src.xlo = pkgdi::CreateXlateTable(table, 2);
  } else if (image.bpp == 8) {
    ULONG table[256];
    // Grey levels repeat one byte in all three channels: 128 becomes 0x808080.
    for (ULONG i = 0; i < 256; ++i) table[i] = i * 0x010101;
    src.xlo = pkgdi::CreateXlateTable(table, 256);
  } else {
    src.xlo = pkgdi::CreateXlateTrivial();
  }
  return src.xlo != nullptr;
}

// Dash, dot and dash-dot in style units, as cosmetic pens step them.
void StyleOf(PenDesc::Style style, std::vector<FLOAT_LONG>& out) {
  auto set = [&](std::initializer_list<LONG> v) {
    for (LONG x : v) {
      FLOAT_LONG f;
      f.l = x;
      out.push_back(f);
    }
  };
  switch (style) {
    case PenDesc::Dash: set({6, 2}); break;
    case PenDesc::Dot: set({1, 1}); break;
    case PenDesc::DashDot: set({3, 1, 1, 1}); break;
    default: break;
  }
}

// Expects `index` from RouteOf and a table entry already known to be present. A helper object that
// cannot be made returns FALSE, which ReplayBand logs just like a refusal by the driver.
BOOL SendItem(const JournalItem& item, const BandTarget& band, const DriverTable& driver, PdevObjects& objects,
              CLIPOBJ* pco, ULONG index) {
  SURFOBJ* pso = band.pso;
  POINTL o = band.origin;
  switch (item.kind) {
    case JournalItem::FillRect:
    case JournalItem::FillRegion: {
      RECTL trg = Offset(item.bounds, o);
      // Moving the brush origin with the band keeps a pattern in step across bands. With the
      // origin at 0 and a band starting at row 100, org.y is -100, so band row 0 takes pattern row
      // 100 mod 8 = 4, as page row 100 should.
      POINTL org{item.brushOrigin.x - o.x, item.brushOrigin.y - o.y};
      BRUSHOBJ* pbo = objects.Brush(item.brush);
      return driver.get<PFN_DrvBitBlt>(index)(pso, nullptr, nullptr, pco, nullptr, &trg, nullptr, nullptr, pbo, &org,
                                              item.rop4);
    }
    case JournalItem::Stroke: {
      PATHOBJ* ppo = pkgdi::CreatePath();
      if (!ppo) return FALSE;
      for (const Subpath& sp : item.path) {
        for (size_t i = 0; i < sp.pts.size(); ++i) {
          // Path points are in sixteenths of a dot, so a band origin of 100 dots takes off 1600.
          POINTFIX p{sp.pts[i].x - o.x * 16, sp.pts[i].y - o.y * 16};
          if (i == 0) pkgdi::PathMoveTo(ppo, p);
          else pkgdi::PathLineTo(ppo, p);
        }
        if (sp.closed) pkgdi::PathCloseFigure(ppo);
      }
      // Must outlive the driver call, since la.pstyle points into this vector.
      std::vector<FLOAT_LONG> style;
      StyleOf(item.pen.style, style);
      LINEATTRS la{};
      la.fl = style.empty() ? 0 : LA_STYLED;
      // Without LA_GEOMETRIC in the flags the line is cosmetic, and its width is read as the
      // integer member, here one dot.
      la.elWidth.l = 1;
      la.cstyle = static_cast<ULONG>(style.size());
      la.pstyle = style.empty() ? nullptr : style.data();
      BrushDesc penBrush;
      penBrush.color = item.pen.color;
      BRUSHOBJ* pbo = objects.Brush(penBrush);
      POINTL org{-o.x, -o.y};
      XFORMOBJ* pxo = pkgdi::CreateXform(XFORML{1, 0, 0, 1, 0, 0});
      BOOL ok = driver.get<PFN_DrvStrokePath>(index)(pso, ppo, pco, pxo, pbo, &org, &la, 0x0D0D);
      if (pxo) pkgdi::DeleteXform(pxo);
      EngDeletePath(ppo);
      return ok;
    }
    case JournalItem::Text: {
      FONTOBJ* pfo = objects.Font(item.font);
      if (!pfo) return FALSE;
      // Works on a copy: the journal is const, and the same item may be sent again for another
      // band with a different origin.
      std::vector<pkgdi::StringGlyph> glyphs = item.glyphs;
      for (auto& g : glyphs) g.ptl = POINTL{g.ptl.x - o.x, g.ptl.y - o.y};
      FLONG accel = SO_FLAG_DEFAULT_PLACEMENT | (item.font.angle == 0 ? SO_HORIZONTAL : 0);
      // A fixed increment holds only while every glyph is the face's own.
      const bool ownGlyphs = std::none_of(glyphs.begin(), glyphs.end(),
                                          [](const pkgdi::StringGlyph& g) { return pkgdi::IsFallbackGlyph(g.hg); });
      // Zero tells the driver that the increment is not constant. Turned text gets it too, as its
      // glyphs step along both axes.
      ULONG charInc = item.font.angle == 0 && ownGlyphs ? pkgdi::FontFixedAdvance(pfo) : 0;
      STROBJ* pstro = pkgdi::CreateString(pfo, glyphs, item.text, accel, charInc, Offset(item.bounds, o), 0);
      if (!pstro) return FALSE;
      std::vector<RECTL> extras;
      for (const RECTL& r : item.extras) extras.push_back(Offset(r, o));
      // DrvTextOut finds the end of the extra rectangles by an empty one; a text without bars
      // passes a null pointer instead of a lone terminator.
      if (!extras.empty()) extras.push_back(RECTL{0, 0, 0, 0});
      RECTL opaque = Offset(item.opaqueRect, o);
      BrushDesc fore, back;
      fore.color = item.textColor;
      back.color = item.backColor;
      BRUSHOBJ* pboFore = objects.Brush(fore);
      // The opaque brush and the opaque rectangle are passed together or not at all, both
      // depending on item.opaque.
      BRUSHOBJ* pboOpaque = item.opaque ? objects.Brush(back) : nullptr;
      POINTL org{-o.x, -o.y};
      BOOL ok = driver.get<PFN_DrvTextOut>(index)(pso, pstro, pfo, pco, extras.empty() ? nullptr : extras.data(),
                                                  item.opaque ? &opaque : nullptr, pboFore, pboOpaque, &org, 0x0D0D);
      pkgdi::DeleteString(pstro);
      return ok;
    }
    case JournalItem::Escape: break;  // sent by ReplayBand
    case JournalItem::Image: {
      // Lives until this case returns, so the bitmap and colour translation stay valid throughout
      // the driver call.
      Source src;
      if (!MakeSource(*item.image, src)) return FALSE;
      RECTL dest = Offset(item.dest, o);
      POINTL at{0, 0};
      if (index == INDEX_DrvCopyBits) return driver.get<PFN_DrvCopyBits>(index)(pso, src.so, pco, src.xlo, &dest, &at);
      if (index == INDEX_DrvBitBlt)
        return driver.get<PFN_DrvBitBlt>(index)(pso, src.so, nullptr, pco, src.xlo, &dest, &at, nullptr, nullptr,
                                                nullptr, item.rop4);
      RECTL srcRect{0, 0, item.image->width, item.image->height};
      // The halftone origin moves with the band, so the halftone cells of a picture spanning two
      // bands line up at the seam.
      POINTL htOrg{-o.x, -o.y};
      return driver.get<PFN_DrvStretchBlt>(index)(pso, src.so, nullptr, pco, src.xlo, nullptr, &htOrg, &dest, &srcRect,
                                                  nullptr, HALFTONE);
    }
  }
  return FALSE;
}

}  // namespace

// Brushes go first, because pattern brushes were made from the bitmaps and colour tables released
// after them.
PdevObjects::~PdevObjects() {
  for (auto& [desc, pbo] : brushes_) pkgdi::DeleteBrush(pbo);
  for (auto& [desc, pso] : patterns_) pkgdi::DeleteBitmap(pso);
  for (auto& [desc, pxlo] : patternXlates_) pkgdi::DeleteXlate(pxlo);
  for (auto& [desc, pfo] : fonts_) pkgdi::DeleteFont(pfo);
}

// The returned brush belongs to this object and must not be deleted by the caller. Equal
// descriptions share one brush; a failed creation is not remembered, so the next call tries again.
BRUSHOBJ* PdevObjects::Brush(const BrushDesc& desc) {
  if (desc.kind == BrushDesc::Null) return nullptr;
  auto it = brushes_.find(desc);
  if (it != brushes_.end()) return it->second;
  BRUSHOBJ* pbo = nullptr;
  switch (desc.kind) {
    case BrushDesc::Solid: pbo = pkgdi::CreateSolidBrush(desc.color); break;
    case BrushDesc::Hatch: pbo = pkgdi::CreateHatchBrush(desc.hatch, desc.color, desc.background); break;
    case BrushDesc::Pattern: {
      // An 8 x 8 1-bpp pattern: bit set is ink (table entry 1).
      SURFOBJ* pattern = pkgdi::CreateBitmap(SIZEL{8, 8}, BMF_1BPP, true);
      if (!pattern) return nullptr;
      // One byte per row, placed by lDelta because a bitmap row may be wider than the single byte
      // the pattern fills.
      for (int y = 0; y < 8; ++y)
        static_cast<uint8_t*>(pattern->pvScan0)[ptrdiff_t(y) * pattern->lDelta] = desc.pattern[y];
      const ULONG table[2] = {desc.background, desc.color};
      XLATEOBJ* xlo = pkgdi::CreateXlateTable(table, 2);
      patterns_[desc] = pattern;
      if (xlo) patternXlates_[desc] = xlo;
      pbo = pkgdi::CreatePatternBrush(pattern, xlo);
      break;
    }
    default: break;
  }
  if (!pbo) return nullptr;
  // Done before the brush enters the map, so each brush found there already has its target
  // surface.
  pkgdi::SetBrushTarget(pbo, target_);
  brushes_[desc] = pbo;
  return pbo;
}

// Ownership is as for Brush: the font stays here until the destructor, and a face that fails to
// open is tried again on the next request.
FONTOBJ* PdevObjects::Font(const FontDesc& desc) {
  auto it = fonts_.find(desc);
  if (it != fonts_.end()) return it->second;
  pkgdi::FontRequest req;
  req.family = desc.family;
  req.bold = desc.bold;
  req.emDots = desc.emDots;
  req.angleDegrees = desc.angle;
  req.simulatedItalic = desc.italic;
  FONTOBJ* pfo = pkgdi::CreateTrueTypeFont(req);
  if (pfo) fonts_[desc] = pfo;
  return pfo;
}

// Needs item.text and item.font set. A pen walks the text glyph by glyph, and cell, bars and
// bounds are derived from where it stops. Returns false only for a null font, with the item left
// untouched.
bool LayoutText(JournalItem& item, POINTL at, FONTOBJ* font, std::vector<char32_t>* missing) {
  if (!font) return false;
  IFIMETRICS* ifi = FONTOBJ_pifi(font);
  // Turns font design units into dots: an em of 100 dots over 1000 units gives 0.1, so an ascender
  // of 900 becomes 90. Without metrics the ascent is the whole em, the descent is zero and no bars
  // are made.
  double scale = ifi && ifi->fwdUnitsPerEm > 0 ? double(item.font.emDots) / ifi->fwdUnitsPerEm : 1.0;
  double ascent = ifi ? (ifi->fwdWinAscender ? ifi->fwdWinAscender : ifi->fwdMacAscender) * scale : item.font.emDots;
  // The Mac descender is negated since it is negative below the baseline, whereas the Windows one
  // counts downwards as positive.
  double descent = ifi ? (ifi->fwdWinDescender ? ifi->fwdWinDescender : -ifi->fwdMacDescender) * scale : 0;
  double a = item.font.angle * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  // Baseline point of the first glyph: the top-left moved down by the ascent,
  // along the text's own vertical.
  double bx = at.x + s * ascent, by = at.y + c * ascent;
  double px = bx, py = by;
  RECTL ink{0, 0, 0, 0};
  item.glyphs.clear();
  for (size_t i = 0; i < item.text.size(); ++i) {
    char32_t ch = item.text[i];
    // Joins a surrogate pair into one character and skips its second half: 0xD83D 0xDE00 gives
    // 0x1F600. There can thus be fewer glyphs than text units, so the two must not be indexed
    // alike.
    if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < item.text.size()) {
      ch = 0x10000 + ((ch - 0xD800) << 10) + (item.text[i + 1] - 0xDC00);
      ++i;
    }
    HGLYPH hg = pkgdi::FontGlyphIndex(font, ch);
    // A control character (a tab, say) has no glyph either: it prints as
    // the face's box, which the user is told of like a missing character.
    if (hg == 0 && missing) missing->push_back(ch);
    // Only the placed point is rounded; the pen keeps its fraction so errors do not build up.
    // Advances of 10.4 from zero put the glyphs at 0, 10, 21 and 31.
    POINTL pt{static_cast<LONG>(std::lround(px)), static_cast<LONG>(std::lround(py))};
    item.glyphs.push_back(pkgdi::StringGlyph{hg, pt});
    PVOID pv = nullptr;
    if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, &pv) == 1 && pv) {
      auto* gd = static_cast<GLYPHDATA*>(pv);
      // A glyph without a bitmap adds no ink but still moves the pen below.
      if (GLYPHBITS* gb = gd->gdf.pgb) {
        // The bitmap's origin is relative to the glyph point: a point at (100, 200), an origin of
        // (2, -30) and a size of 20 x 30 give {102, 170, 122, 200}.
        RECTL r{pt.x + gb->ptlOrigin.x, pt.y + gb->ptlOrigin.y, pt.x + gb->ptlOrigin.x + gb->sizlBitmap.cx,
                pt.y + gb->ptlOrigin.y + gb->sizlBitmap.cy};
        ink = Join(ink, r);
      }
      px += gd->ptqD.x.QuadPart / 4294967296.0;
      py += gd->ptqD.y.QuadPart / 4294967296.0;
    }
  }
  // The text cell: from the start to the pen position, ascent above and
  // descent below the baseline (its four corners for turned text).
  double corners[4][2] = {{double(at.x), double(at.y)},
                          {double(at.x) + (px - bx), double(at.y) + (py - by)},
                          {bx + s * descent, by + c * descent},
                          {px + s * descent, py + c * descent}};
  RECTL cell = Around(corners);
  // Taken before the bars are added, so turned bars widen the item's bounds but not its opaque
  // background.
  item.opaqueRect = cell;
  // Cleared so that laying out the same item again does not add to the earlier bars and corners.
  item.extras.clear();
  item.turnedCell.clear();
  item.turnedBars.clear();
  const auto fix = [](double x, double y) {
    return POINTFIX{static_cast<FIX>(std::lround(x * 16)), static_cast<FIX>(std::lround(y * 16))};
  };
  const bool turned = item.font.angle != 0;
  if (turned) {
    // The corners are stored as top start, top end, bottom start, bottom end; the order 0, 1, 3, 2
    // walks round the outline, where 0, 1, 2, 3 would cross it.
    for (int k : {0, 1, 3, 2}) item.turnedCell.push_back(fix(corners[k][0], corners[k][1]));
  }
  // The bars lie along the baseline from the first glyph's point to the pen
  // position, from t0 to t1 below it (above it where negative).
  const auto bar = [&](double t0, double t1) {
    if (!turned) {
      const LONG base = static_cast<LONG>(std::lround(by));
      // The baseline and the offset are rounded separately, and the thickness is a whole number,
      // so a bar is equally thick wherever the text stands.
      const LONG top = base + static_cast<LONG>(std::lround(t0));
      item.extras.push_back(RECTL{at.x, top, static_cast<LONG>(std::lround(px)), top + static_cast<LONG>(t1 - t0)});
      return;
    }
    const double quad[4][2] = {
        {bx + s * t0, by + c * t0}, {px + s * t0, py + c * t0}, {px + s * t1, py + c * t1}, {bx + s * t1, by + c * t1}};
    std::vector<POINTFIX> points;
    for (const auto& p : quad) points.push_back(fix(p[0], p[1]));
    item.turnedBars.push_back(std::move(points));
    cell = Join(cell, Around(quad));
  };
  if (ifi) {
    // At least one dot, so a small font does not lose its bars to rounding.
    LONG thick = std::max<LONG>(1, std::lround((ifi->fwdUnderscoreSize ? ifi->fwdUnderscoreSize : 50) * scale));
    if (item.font.underline) {
      // The font measures upwards and t0 downwards, hence the sign change: a position of -100 at
      // scale 0.1 gives t0 = 10, below the baseline. A positive strikeout position ends up above
      // it.
      const double t0 = double(-std::lround(ifi->fwdUnderscorePosition * scale));
      bar(t0, t0 + thick);
    }
    if (item.font.strikeout) {
      double pos = ifi->fwdStrikeoutPosition ? ifi->fwdStrikeoutPosition * scale : ascent * 0.3;
      const double t0 = double(-std::lround(pos));
      bar(t0, t0 + thick);
    }
  }
  // Ink may hang over the cell, as slanted letters do, and the cell may exceed the ink, so both
  // count; ReplayBand cuts drawing to these bounds.
  item.bounds = Join(ink, cell);
  for (const RECTL& r : item.extras) item.bounds = Join(item.bounds, r);
  return true;
}

void ReplayBand(const Journal& journal, const BandTarget& band, const DriverTable& driver, PdevObjects& objects,
                RunLog& log, std::map<int, bool>& warned) {
  const POINTL o = band.origin;
  // Kept in page coordinates like the items; the move to band coordinates comes after all clipping
  // is done.
  const RECTL bandRect{o.x, o.y, o.x + band.size.cx, o.y + band.size.cy};
  const pkgdi::Region bandRegion = pkgdi::Region::FromRect(bandRect);
  // After an escape the driver may draw the items elsewhere than they say
  // (a stamp copy moved by its mark offset): GDI cannot know where, so they
  // go to every band with their own clip, and the driver cuts them to it.
  bool moved = false;
  // Journal order is kept, since later items paint over earlier ones and an escape affects those
  // after it.
  for (const JournalItem& item : journal) {
    if (item.kind == JournalItem::Escape) {
      // Set before the entry point is looked up, so the items that follow go to every band even
      // when the driver has no DrvEscape.
      moved = true;
      auto esc = driver.get<PFN_DrvEscape>(INDEX_DrvEscape);
      if (!esc) continue;
      const ULONG answer = esc(band.pso, item.escapeCode, static_cast<ULONG>(item.escapeIn.size()),
                               const_cast<uint8_t*>(item.escapeIn.data()), 0, nullptr);
      log.Trace("DrvEscape " + std::to_string(item.escapeCode),
                " answered " + std::to_string(static_cast<int>(answer)) + " in the band");
      continue;
    }
    // A cheap test that spares building regions for items outside the band.
    if (!moved && IsEmpty(Meet(item.bounds, bandRect))) continue;
    pkgdi::Region extent = pkgdi::Region::FromRect(item.bounds);
    // Before an escape the clip is cut to band and item; afterwards the band is left out, as the
    // item's stated place may not be where it lands.
    pkgdi::Region within = moved ? item.clip.Intersect(extent) : item.clip.Intersect(bandRegion).Intersect(extent);
    if (within.empty()) continue;
    Route route = RouteOf(item);
    // Both are required: the surface must declare the hook and the table must hold the function,
    // which SendItem calls without checking.
    if (!(band.hooks & route.hook) || !driver.at(route.index)) {
      // Warnings are counted per entry point, so fills and unscaled images that both go to
      // DrvBitBlt share one.
      if (!warned[int(route.index)]) log.Warning(EntryName(route.index) + " is not hooked: its drawing is skipped");
      warned[int(route.index)] = true;
      continue;
    }
    // Equality means that neither clip nor band cuts the item. Bounds {10, 90, 50, 110} in a band
    // of rows 100 to 200 leave {10, 100, 50, 110}, so a real clip is made and moved to {10, 0, 50,
    // 10}.
    CLIPOBJ* pco = within == extent
                       ? pkgdi::CreateTrivialClip(Offset(moved ? item.bounds : Meet(item.bounds, bandRect), o))
                       : pkgdi::CreateClip(within.Translate(-o.x, -o.y));
    if (!pco) {
      log.Failure("out of memory for a clip object" + Where(item));
      continue;
    }
    // A growing count of engine calls shows that the driver handed the work back. This is checked
    // apart from the return value, so one item can log both failures.
    size_t before = pkgdi::EngineCalls().size();
    std::string name = EntryName(route.index);
    log.Trace(name);
    BOOL ok = SendItem(item, band, driver, objects, pco, route.index);
    pkgdi::DeleteClip(pco);
    if (!ok) log.Failure(name + " failed" + Where(item));
    if (pkgdi::EngineCalls().size() > before) log.Failure(name + " fell back to the engine" + Where(item));
  }
}

}  // namespace pkhost
