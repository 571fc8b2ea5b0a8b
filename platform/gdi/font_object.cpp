// Fonts: a FONTOBJ is one realisation of a DejaVu face (em height in dots,
// baseline angle, simulated italic) rendered through FreeType into 1-bit glyph
// bitmaps, with the face's metrics as an IFIMETRICS and the transform from font
// units (y up) to dots (y down). A character the face lacks is taken, one by
// one, from an installed face that has it (found through fontconfig), realised
// at the same size and transform; its HGLYPH names that face in its high byte.
// A faceless device font carries only what the driver's font queries read.
#include <fontconfig/fontconfig.h>
#if defined(__SANITIZE_ADDRESS__)
// Opens a DejaVu file for each font created, sets its size and transform once, and then serves
// glyph handles, glyph bitmaps and metrics from that realisation. A caller turns a character into
// an HGLYPH with FontGlyphIndex and passes it to FONTOBJ_cGetGlyphs, which renders it on first use
// and keeps the result in the font. Each font has its own FreeType library and a lock for its
// faces and caches; separate global locks cover the font folder with the id counter, and
// fontconfig. Fonts are registered as live objects once fully built, and the entry points that
// take a FONTOBJ check that registration before they use it.
#define PK_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PK_LEAK_CHECKED 1
#endif
#endif
#ifdef PK_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/gdi/engine_objects.h"
#include "platform/win/base/win_seams.h"

namespace pkgdi {
namespace detail {
namespace {

constexpr double kItalicSlant = 0.2;  // shear of simulated italic (x += 0.2 * y)

// Owns its library, faces, transform and cached glyphs, which FreeFont releases. AsFont casts a
// FONTOBJ pointer straight to this type, so fo must stay the first member.
struct Font {
  FONTOBJ fo{};
  uint32_t magic = kFontMagic;
  std::mutex lock;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  std::vector<uint64_t> ifiBlock;  // IFIMETRICS and its names, 8-byte aligned
  // Points into ifiBlock for a TrueType font, but at the caller's block for a device font, so it
  // is never freed through this pointer.
  IFIMETRICS* ifi = nullptr;
  XFORMOBJ* xform = nullptr;
  // Callers receive pointers into these blocks. Entries are never erased and a map does not move
  // its nodes on insertion, so the pointers hold until the font is deleted.
  std::map<HGLYPH, std::vector<uint64_t>> glyphs;  // GLYPHDATA then GLYPHBITS
  // What a fallback face is realised with: the primary face's request and
  // transform.
  FontRequest request;
  FT_Matrix matrix{};
  std::vector<FT_Face> fallbacks;             // face n + 1 of a fallback HGLYPH
  std::vector<std::string> fallbackFiles;     // "file#index" of each
  std::map<char32_t, HGLYPH> fallbackGlyphs;  // characters looked up, 0: no face has it
};

Font* AsFont(FONTOBJ* pfo) {
  auto* f = reinterpret_cast<Font*>(pfo);
  // The live check comes first: magic may be read only once the pointer is known to be a live
  // object.
  return IsLiveObject(f) && f->magic == kFontMagic ? f : nullptr;
}

constexpr char kDefaultFolder[] = "/usr/share/fonts/truetype/dejavu";
// Guards g_folder and also g_fontUniq, which both font constructors advance.
std::mutex g_folderLock;
std::string g_folder = kDefaultFolder;
ULONG g_fontUniq = 1;

// Tests start with the default font folder.
void ResetFolder() {
  std::lock_guard<std::mutex> g(g_folderLock);
  g_folder = kDefaultFolder;
}
const pk::seams::ResetHook g_resetHook(&ResetFolder);

const char* FileOf(FontFamily family, bool bold) {
  switch (family) {
    case FontFamily::Sans: return bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    case FontFamily::SansMono: return bold ? "DejaVuSansMono-Bold.ttf" : "DejaVuSansMono.ttf";
    case FontFamily::Serif: return bold ? "DejaVuSerif-Bold.ttf" : "DejaVuSerif.ttf";
  }
  return "DejaVuSans.ttf";
}

// Clamps to the signed 16-bit range of the metrics fields, so 40000 becomes 32767 instead of
// wrapping to a negative number. The unsigned OS/2 window ascent and descent can exceed that
// range.
FWORD Fw(long v) { return static_cast<FWORD>(std::clamp<long>(v, -32768, 32767)); }

// The face's metrics, followed by its family, face, style and unique names.
void BuildIfiMetrics(Font* f, FontFamily family) {
  FT_Face face = f->face;
  std::u16string familyName, styleName;
  // The cast through uint8_t keeps a high byte from being sign-extended: 0xE9 becomes 0x00E9, not
  // 0xFFE9.
  for (const char* c = face->family_name ? face->family_name : ""; *c; ++c) familyName += char16_t(uint8_t(*c));
  for (const char* c = face->style_name ? face->style_name : ""; *c; ++c) styleName += char16_t(uint8_t(*c));
  std::u16string faceName = familyName;
  // The plain styles add nothing to the face name: "DejaVu Sans" with "Book" stays "DejaVu Sans",
  // while "Bold" gives "DejaVu Sans Bold".
  if (!styleName.empty() && styleName != u"Book" && styleName != u"Regular") faceName += u" " + styleName;
  std::u16string names[4] = {familyName, faceName, styleName, faceName};
  size_t bytes = sizeof(IFIMETRICS);
  // Each name takes two bytes per character plus a two-byte terminator; "Bold" takes 10. The copy
  // loop below must advance by the same amount, or the names would overrun the block.
  for (auto& n : names) bytes += 2 * (n.size() + 1);
  // Rounds up to whole 8-byte units (101 bytes take 13 units) and zeroes them, so metrics that are
  // not set below read as 0.
  f->ifiBlock.assign((bytes + 7) / 8, 0);
  auto* base = reinterpret_cast<BYTE*>(f->ifiBlock.data());
  IFIMETRICS* m = reinterpret_cast<IFIMETRICS*>(base);
  LONG offsets[4];
  size_t at = sizeof(IFIMETRICS);
  for (int i = 0; i < 4; ++i) {
    // Names are located by byte offsets from the start of the metrics, not by pointers.
    offsets[i] = static_cast<LONG>(at);
    std::memcpy(base + at, names[i].c_str(), 2 * (names[i].size() + 1));
    at += 2 * (names[i].size() + 1);
  }
  m->cjThis = static_cast<ULONG>(bytes);
  m->dpwszFamilyName = offsets[0];
  m->dpwszFaceName = offsets[1];
  m->dpwszStyleName = offsets[2];
  m->dpwszUniqueName = offsets[3];

  bool fixed = FT_IS_FIXED_WIDTH(face);
  m->jWinCharSet = 0;
  m->jWinPitchAndFamily = static_cast<BYTE>(
      fixed ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | (family == FontFamily::Serif ? FF_ROMAN : FF_SWISS)));
  m->flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP | FM_INFO_RETURNS_BITMAPS |
              FM_INFO_RIGHT_HANDED | FM_INFO_NOT_CONTIGUOUS | (fixed ? FM_INFO_CONSTANT_WIDTH : 0);
  m->fwdUnitsPerEm = Fw(face->units_per_EM);
  m->fwdMacAscender = Fw(face->ascender);
  m->fwdMacDescender = Fw(face->descender);
  // FreeType's descender is negative below the baseline, so adding it subtracts its depth: height
  // 2400, ascender 1900 and descender -480 leave a gap of 20.
  m->fwdMacLineGap = Fw(face->height - face->ascender + face->descender);
  m->fwdMaxCharInc = Fw(face->max_advance_width);
  m->fwdUnderscoreSize = Fw(face->underline_thickness);
  m->fwdUnderscorePosition = Fw(face->underline_position);
  // Font units run y up, so the top of the box is yMax and the bottom yMin.
  m->rclFontBox = RECTL{static_cast<LONG>(face->bbox.xMin), static_cast<LONG>(face->bbox.yMax),
                        static_cast<LONG>(face->bbox.xMax), static_cast<LONG>(face->bbox.yMin)};
  // A guess from the style flags, replaced below by the exact weight when the face has an OS/2
  // table.
  m->usWinWeight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  m->fsSelection = static_cast<USHORT>(((face->style_flags & FT_STYLE_FLAG_BOLD) ? FM_SEL_BOLD : 0) |
                                       ((face->style_flags & FT_STYLE_FLAG_ITALIC) ? FM_SEL_ITALIC : 0));
  if (!m->fsSelection) m->fsSelection = FM_SEL_REGULAR;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    m->usWinWeight = os2->usWeightClass;
    m->fsType = os2->fsType;
    m->fwdWinAscender = Fw(os2->usWinAscent);
    m->fwdWinDescender = Fw(os2->usWinDescent);
    m->fwdTypoAscender = Fw(os2->sTypoAscender);
    m->fwdTypoDescender = Fw(os2->sTypoDescender);
    m->fwdTypoLineGap = Fw(os2->sTypoLineGap);
    m->fwdAveCharWidth = Fw(os2->xAvgCharWidth);
    // The cap height and x-height fields exist only from version 2 of the table; for older ones
    // they stay 0.
    if (os2->version >= 2) {
      m->fwdCapHeight = Fw(os2->sCapHeight);
      m->fwdXHeight = Fw(os2->sxHeight);
    }
    m->fwdSubscriptXSize = Fw(os2->ySubscriptXSize);
    m->fwdSubscriptYSize = Fw(os2->ySubscriptYSize);
    m->fwdSubscriptXOffset = Fw(os2->ySubscriptXOffset);
    m->fwdSubscriptYOffset = Fw(os2->ySubscriptYOffset);
    m->fwdSuperscriptXSize = Fw(os2->ySuperscriptXSize);
    m->fwdSuperscriptYSize = Fw(os2->ySuperscriptYSize);
    m->fwdSuperscriptXOffset = Fw(os2->ySuperscriptXOffset);
    m->fwdSuperscriptYOffset = Fw(os2->ySuperscriptYOffset);
    m->fwdStrikeoutSize = Fw(os2->yStrikeoutSize);
    m->fwdStrikeoutPosition = Fw(os2->yStrikeoutPosition);
    std::memcpy(m->achVendId, os2->achVendID, 4);
    std::memcpy(&m->panose, os2->panose, sizeof(PANOSE));
  }
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
    m->lItalicAngle = static_cast<LONG>(std::lround(post->italicAngle / 65536.0 * 10));
  m->chFirstChar = 0x20;
  m->chLastChar = 0xFF;
  m->chBreakChar = 0x20;
  m->chDefaultChar = 0x1F;
  FT_UInt index = 0;
  FT_ULong first = FT_Get_First_Char(face, &index), last = first;
  // Characters come in ascending order and index turns 0 after the last one. The walk stops past
  // 0xFFFF because wcLastChar holds only 16 bits.
  for (FT_ULong c = first; index != 0 && c <= 0xFFFF; c = FT_Get_Next_Char(face, c, &index)) last = c;
  m->wcFirstChar = static_cast<WCHAR>(first);
  m->wcLastChar = static_cast<WCHAR>(last);
  m->wcBreakChar = u' ';
  m->wcDefaultChar = FT_Get_Char_Index(face, 0xFFFD) ? WCHAR(0xFFFD) : WCHAR(u' ');
  m->ptlBaseline = POINTL{1, 0};
  m->ptlAspect = POINTL{1, 1};
  m->ptlCaret = m->lItalicAngle ? POINTL{1, 3} : POINTL{0, 1};
  f->ifi = m;
}

// The face an HGLYPH belongs to: the primary one, or a fallback by its high
// byte; null for a face that was never loaded.
FT_Face FaceOf(Font* f, HGLYPH hg) {
  const HGLYPH slot = hg >> kFallbackFaceShift;
  if (slot == 0) return f->face;
  // Slots count from 1, so slot 2 is fallbacks[1]; a slot beyond the loaded faces gives null.
  return slot <= f->fallbacks.size() ? f->fallbacks[slot - 1] : nullptr;
}

const char* GenericFamily(FontFamily family) {
  switch (family) {
    case FontFamily::SansMono: return "monospace";
    case FontFamily::Serif: return "serif";
    default: return "sans-serif";
  }
}

// fontconfig is not safe to call from several threads at once.
std::mutex g_fontconfigLock;

// The file and face index of the installed scalable face closest to the
// family and weight that has `ch`; false when no face has it.
bool FindFaceWithChar(FontFamily family, bool bold, char32_t ch, std::string* file, int* index) {
  std::lock_guard<std::mutex> g(g_fontconfigLock);
#ifdef PK_LEAK_CHECKED
  // fontconfig loses a few blocks of its own while it parses the system's
  // configuration once a process; the leak checker is not to count them.
  __lsan_disable();
  const FcBool ready = FcInit();
  __lsan_enable();
#else
  const FcBool ready = FcInit();
#endif
  if (!ready) return false;
  FcPattern* pattern = FcPatternCreate();
  FcCharSet* wanted = FcCharSetCreate();
  bool found = false;
  if (pattern && wanted && FcCharSetAddChar(wanted, ch)) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(GenericFamily(family)));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    // The configuration's substitutions and the defaults must be applied to the pattern before it
    // is sorted against the installed fonts.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The sort only ranks fonts by closeness and does not guarantee the character, so the loop
    // checks each font's own character set and takes the first that holds it. FcFalse keeps fonts
    // that add no new characters from being trimmed.
    FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    for (int i = 0; set && i < set->nfont && !found; ++i) {
      FcPattern* font = set->fonts[i];
      FcCharSet* has = nullptr;
      FcChar8* path = nullptr;
      FcBool scalable = FcFalse;
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, ch) ||
          FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch ||
          (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable))
        continue;
      // A font without an index entry is taken as the first face of its file.
      int at = 0;
      if (FcPatternGetInteger(font, FC_INDEX, 0, &at) != FcResultMatch) at = 0;
      *file = reinterpret_cast<const char*>(path);
      *index = at;
      found = true;
    }
    // The path read from a font belongs to this set. It has been copied into the caller's string
    // by now, so the set can go.
    if (set) FcFontSetDestroy(set);
  }
  if (wanted) FcCharSetDestroy(wanted);
  if (pattern) FcPatternDestroy(pattern);
  return found;
}

// A fallback face realised as the primary one; null when it cannot be.
FT_Face OpenFallback(Font* f, const std::string& file, int index) {
  FT_Face face = nullptr;
  if (FT_New_Face(f->lib, file.c_str(), index, &face) != 0) return nullptr;
  // Must match the size the primary face gets in CreateTrueTypeFont, or fallback characters would
  // differ in size from their neighbours.
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(f->request.emDots) * 64, 72, 72) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  FT_Set_Transform(face, &f->matrix, nullptr);
  return face;
}

// The HGLYPH of `ch` in a fallback face, 0 when no installed face has it.
HGLYPH FallbackGlyph(Font* f, char32_t ch) {
  // Misses are remembered too, as 0, so a character no face has costs one fontconfig search per
  // font. The caller holds the font's lock, which guards this cache and the fallback lists.
  const auto known = f->fallbackGlyphs.find(ch);
  if (known != f->fallbackGlyphs.end()) return known->second;
  HGLYPH hg = 0;
  std::string file;
  int index = 0;
  if (FindFaceWithChar(f->request.family, f->request.bold, ch, &file, &index)) {
    const std::string key = file + "#" + std::to_string(index);
    // One face often serves many characters, so it is looked up by file and index before being
    // opened again. When the key is not found, slot equals the list's size, which is where a new
    // face would land.
    size_t slot = std::find(f->fallbackFiles.begin(), f->fallbackFiles.end(), key) - f->fallbackFiles.begin();
    if (slot == f->fallbackFiles.size() && slot < kMaxFallbackFaces) {
      if (FT_Face face = OpenFallback(f, file, index)) {
        f->fallbacks.push_back(face);
        f->fallbackFiles.push_back(key);
      }
    }
    // False when the face could not be opened or the limit was reached, since slot then still
    // equals the count. Faces already loaded go on serving new characters after the limit.
    if (slot < f->fallbacks.size()) {
      const FT_UInt gi = FT_Get_Char_Index(f->fallbacks[slot], ch);
      // The slot is stored plus one because 0 in the high byte means the primary face: glyph 40 of
      // the first fallback becomes 1 in the high byte with 40 below it.
      if (gi != 0 && gi <= kGlyphIndexMask) hg = (HGLYPH(slot + 1) << kFallbackFaceShift) | gi;
    }
  }
  f->fallbackGlyphs.emplace(ch, hg);
  return hg;
}

// Renders glyph hg into a GLYPHDATA followed by its GLYPHBITS; false when the
// face has no such glyph or FreeType fails.
bool RenderGlyph(Font* f, HGLYPH hg, std::vector<uint64_t>& block) {
  // The caller holds the font's lock, since loading a glyph overwrites the face's single glyph
  // slot, read throughout below.
  FT_Face face = FaceOf(f, hg);
  const FT_UInt gi = static_cast<FT_UInt>(hg & kGlyphIndexMask);
  if (!face || gi >= static_cast<FT_UInt>(face->num_glyphs)) return false;
  if (FT_Load_Glyph(face, gi, FT_LOAD_TARGET_MONO) != 0) return false;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  // A space has no bitmap. It gets a 1 by 1 cleared one, so that callers still find a valid
  // GLYPHBITS, while its advance is kept and its ink box is empty.
  bool blank = bm.width == 0 || bm.rows == 0 || !bm.buffer;
  LONG cx = blank ? 1 : static_cast<LONG>(bm.width), cy = blank ? 1 : static_cast<LONG>(bm.rows);
  // Rows are packed to whole bytes: a width of 9 takes 2 bytes, and 12 such rows take 24.
  size_t rowBytes = (static_cast<size_t>(cx) + 7) / 8;
  // Rounded up to 8 so that the GLYPHBITS after the GLYPHDATA starts aligned.
  size_t bitsAt = (sizeof(GLYPHDATA) + 7) & ~size_t(7);
  size_t bytes = bitsAt + offsetof(GLYPHBITS, aj) + rowBytes * cy;
  block.assign((bytes + 7) / 8, 0);
  auto* base = reinterpret_cast<BYTE*>(block.data());
  auto* gd = reinterpret_cast<GLYPHDATA*>(base);
  auto* gb = reinterpret_cast<GLYPHBITS*>(base + bitsAt);
  gb->sizlBitmap = SIZEL{cx, cy};
  // bitmap_top counts upwards from the baseline while dots run down, hence the sign: a top of 10
  // puts the origin at y = -10.
  gb->ptlOrigin = blank ? POINTL{0, 0} : POINTL{slot->bitmap_left, -slot->bitmap_top};
  if (!blank) {
    for (LONG r = 0; r < cy; ++r) {
      const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      if (bm.pitch < 0) src = bm.buffer + static_cast<ptrdiff_t>(cy - 1 - r) * -bm.pitch;
      std::memcpy(gb->aj + rowBytes * r, src, rowBytes);
    }
  }
  // Points into the same block, so the block may be moved but not copied.
  gd->gdf.pgb = gb;
  gd->hg = hg;
  double ax = slot->advance.x / 64.0, ay = -slot->advance.y / 64.0;  // dots, y down
  // The length of the advance along the baseline whatever its angle, in 28.4 fixed point: 672 in
  // FreeType's 26.6 units is 10.5 dots, stored as 168.
  gd->fxD = static_cast<FIX>(std::lround(std::hypot(ax, ay) * 16));
  gd->fxA = 0;
  gd->fxAB = gd->fxD;
  gd->fxInkTop = blank ? 0 : slot->bitmap_top * 16;
  // Measured upwards from the baseline, unlike rclInk: top 10 with 12 rows ends 2 dots below it,
  // giving -32 here and a bottom of 2 in rclInk.
  gd->fxInkBottom = blank ? 0 : (slot->bitmap_top - cy) * 16;
  gd->rclInk =
      blank ? RECTL{0, 0, 0, 0} : RECTL{gb->ptlOrigin.x, gb->ptlOrigin.y, gb->ptlOrigin.x + cx, gb->ptlOrigin.y + cy};
  // The advance as a vector in 32.32 fixed point, so that text at an angle keeps its fractions
  // from glyph to glyph.
  gd->ptqD.x.QuadPart = static_cast<LONGLONG>(std::llround(ax * 4294967296.0));
  gd->ptqD.y.QuadPart = static_cast<LONGLONG>(std::llround(ay * 4294967296.0));
  return true;
}

void FreeFont(Font* f) {
  // Faces go before their library, because FT_Done_FreeType destroys the faces still open in it.
  for (FT_Face face : f->fallbacks) FT_Done_Face(face);
  if (f->face) FT_Done_Face(f->face);
  if (f->lib) FT_Done_FreeType(f->lib);
  DeleteXform(f->xform);
  delete f;
}

}  // namespace
}  // namespace detail

using namespace detail;

// Affects fonts created afterwards; existing ones keep the files they opened. An empty name
// restores the default folder.
void SetFontFolder(const std::string& folder) {
  std::lock_guard<std::mutex> g(g_folderLock);
  g_folder = folder.empty() ? kDefaultFolder : folder;
}

std::string FontFolder() {
  std::lock_guard<std::mutex> g(g_folderLock);
  return g_folder;
}

bool FindFallbackFace(FontFamily family, bool bold, char32_t ch, std::string* file, int* index) {
  return file && index && detail::FindFaceWithChar(family, bold, ch, file, index);
}

FONTOBJ* CreateTrueTypeFont(const FontRequest& request) {
  if (request.emDots <= 0 || request.emDots > 32767) return nullptr;
  Font* f = nullptr;
  try {
    f = new Font();
    std::string path = FontFolder() + "/" + FileOf(request.family, request.bold);
    // At 72 dots per inch a point is one dot, so the em in 26.6 points is emDots * 64: 50 dots are
    // passed as 3200.
    if (FT_Init_FreeType(&f->lib) != 0 || FT_New_Face(f->lib, path.c_str(), 0, &f->face) != 0 ||
        FT_Set_Char_Size(f->face, 0, static_cast<FT_F26Dot6>(request.emDots) * 64, 72, 72) != 0) {
      FreeFont(f);
      return nullptr;
    }
    double a = request.angleDegrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    // FreeType works y up: rotation after the italic shear.
    double sh = request.simulatedItalic ? kItalicSlant : 0.0;
    FT_Matrix mx;
    mx.xx = static_cast<FT_Fixed>(std::lround(c * 65536));
    // The product of the rotation and the shear. Upright simulated italic gives xx = yy = 65536,
    // yx = 0 and xy = 13107, which is 0.2 in 16.16.
    mx.xy = static_cast<FT_Fixed>(std::lround((c * sh - s) * 65536));
    mx.yx = static_cast<FT_Fixed>(std::lround(s * 65536));
    mx.yy = static_cast<FT_Fixed>(std::lround((s * sh + c) * 65536));
    FT_Set_Transform(f->face, &mx, nullptr);
    f->request = request;
    f->matrix = mx;
    BuildIfiMetrics(f, request.family);
    double scale = double(request.emDots) / f->face->units_per_EM;
    // Maps font units to dots with y flipped: at angle 0, eM11 is scale and eM22 is -scale. The
    // italic shear is left out, so it shows in the glyphs but not in this transform.
    XFORML m{};
    m.eM11 = static_cast<FLOATL>(scale * c);
    m.eM12 = static_cast<FLOATL>(-scale * s);
    m.eM21 = static_cast<FLOATL>(-scale * s);
    m.eM22 = static_cast<FLOATL>(-scale * c);
    f->xform = CreateXform(m);
    if (!f->xform) {
      FreeFont(f);
      return nullptr;
    }
    // FontFolder takes this same lock, which is not recursive, so it must not be called from here
    // on.
    std::lock_guard<std::mutex> g(g_folderLock);
    f->fo.iUniq = g_fontUniq++;
    f->fo.iTTUniq = f->fo.iUniq;
    f->fo.iFace = 0;
    f->fo.flFontType = TRUETYPE_FONTTYPE | (request.simulatedItalic ? FO_SIM_ITALIC : 0);
    f->fo.cxMax = static_cast<ULONG>(std::ceil((f->face->bbox.xMax - f->face->bbox.xMin) * scale));
    // Comes last, so that the font is complete before AsFont accepts it.
    TrackObject(f);
    return &f->fo;
  } catch (...) {
    if (f) FreeFont(f);
    return nullptr;
  }
}

// The face stays null, so glyph requests on such a font return 0. pifi is kept as a pointer and
// not copied, so it must stay valid as long as the font is used.
FONTOBJ* CreateDeviceFont(ULONG iFace, const XFORML& xform, IFIMETRICS* pifi, ULONG cxMax) {
  Font* f = nullptr;
  try {
    f = new Font();
    f->xform = CreateXform(xform);
    if (!f->xform) {
      FreeFont(f);
      return nullptr;
    }
    f->ifi = pifi;
    std::lock_guard<std::mutex> g(g_folderLock);
    f->fo.iUniq = g_fontUniq++;
    f->fo.iFace = iFace;
    f->fo.flFontType = DEVICE_FONTTYPE;
    f->fo.cxMax = cxMax;
    TrackObject(f);
    return &f->fo;
  } catch (...) {
    if (f) FreeFont(f);
    return nullptr;
  }
}

HGLYPH FontGlyphIndex(FONTOBJ* pfo, char32_t ch) {
  Font* f = AsFont(pfo);
  if (!f || !f->face) return 0;
  std::lock_guard<std::mutex> g(f->lock);
  const FT_UInt gi = FT_Get_Char_Index(f->face, ch);
  // A primary glyph's handle is its bare index, leaving the high byte 0. An index too large for
  // the mask would be read as a fallback handle, so the search goes on instead.
  if (gi != 0 && gi <= kGlyphIndexMask) return gi;
  // Control characters are no glyphs in any face.
  if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return 0;
  try {
    return FallbackGlyph(f, ch);
  } catch (...) {
    return 0;
  }
}

ULONG FontFixedAdvance(FONTOBJ* pfo) {
  Font* f = AsFont(pfo);
  if (!f || !f->face || !FT_IS_FIXED_WIDTH(f->face)) return 0;
  std::lock_guard<std::mutex> g(f->lock);
  // Scales the design advance to dots without regard to rotation: 1233 units of 2048 at 100 dots
  // give 60. Proportional fonts have already returned 0.
  return static_cast<ULONG>(
      std::lround(double(f->face->max_advance_width) * f->face->size->metrics.x_ppem / f->face->units_per_EM));
}

void DeleteFont(FONTOBJ* pfo) {
  Font* f = AsFont(pfo);
  // Only the call that removes the font from the live objects frees it.
  if (f && UntrackObject(f)) FreeFont(f);
}

}  // namespace pkgdi

using namespace pkgdi;
using namespace pkgdi::detail;

extern "C" {

// Serves one glyph per call: only phg[0] is read, and 1 is returned even for a larger cGlyph. The
// block stays the font's property.
ULONG FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph) {
  Font* f = AsFont(pfo);
  if (!f || !f->face || iMode != FO_GLYPHBITS || cGlyph < 1 || !phg || !ppvGlyph) return 0;
  try {
    std::lock_guard<std::mutex> g(f->lock);
    HGLYPH hg = phg[0];
    auto it = f->glyphs.find(hg);
    if (it == f->glyphs.end()) {
      std::vector<uint64_t> block;
      if (!RenderGlyph(f, hg, block)) return 0;
      // Moving the vector keeps its buffer in place, so the bitmap pointer RenderGlyph stored
      // inside the block stays valid.
      it = f->glyphs.emplace(hg, std::move(block)).first;
    }
    *ppvGlyph = it->second.data();
    return 1;
  } catch (...) {
    return 0;
  }
}

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* pfo) {
  Font* f = AsFont(pfo);
  return f ? f->ifi : nullptr;
}

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
  Font* f = AsFont(pfo);
  return f ? f->xform : nullptr;
}

}  // extern "C"
