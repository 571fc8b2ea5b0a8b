// The print engine's face lookup (see face_lookup.h).
#include "platform/gdi/face_lookup.h"

#include <algorithm>
#include <iterator>

#include "platform/gdi/display_dc.h"

namespace pkgdi {
namespace {

// Maps a face name to one of the engine's three families and says whether the name itself can be
// drawn. LookUpFace folds the name to lower case once, and the later steps compare against that
// folded copy. An exact hit in the substitute table settles both answers; otherwise words in the
// name choose the family and an enumeration of the desktop's fonts decides drawability. Folding
// touches only A to Z, so accented letters must match exactly.
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

bool Has(const std::u16string& lower, const char16_t* part) { return lower.find(part) != std::u16string::npos; }

// Faces applications commonly name that the engine draws in one of its own
// families. A name the table lacks takes its family from its words.
struct Substitute {
  const char16_t* face;  // lower case
  FontFamily family;
};
// Matched against the whole folded name, so an entry with a capital letter would never be found.
constexpr Substitute kSubstitutes[] = {
    {u"sans", FontFamily::Sans},
    {u"sans-serif", FontFamily::Sans},
    {u"arial", FontFamily::Sans},
    {u"helvetica", FontFamily::Sans},
    {u"verdana", FontFamily::Sans},
    {u"tahoma", FontFamily::Sans},
    {u"segoe ui", FontFamily::Sans},
    {u"ms sans serif", FontFamily::Sans},
    {u"microsoft sans serif", FontFamily::Sans},
    {u"ms gothic", FontFamily::Sans},
    {u"ms pgothic", FontFamily::Sans},
    {u"ms ui gothic", FontFamily::Sans},
    {u"meiryo", FontFamily::Sans},
    {u"serif", FontFamily::Serif},
    {u"times", FontFamily::Serif},
    {u"times new roman", FontFamily::Serif},
    {u"georgia", FontFamily::Serif},
    {u"century", FontFamily::Serif},
    {u"ms mincho", FontFamily::Serif},
    {u"ms pmincho", FontFamily::Serif},
    {u"monospace", FontFamily::SansMono},
    {u"courier", FontFamily::SansMono},
    {u"courier new", FontFamily::SansMono},
    {u"consolas", FontFamily::SansMono},
    {u"lucida console", FontFamily::SansMono},
};

FontFamily FamilyByWords(const std::u16string& lower) {
  // Tested first, so that "dejavu sans mono" becomes SansMono rather than falling through to Sans.
  if (Has(lower, u"mono") || Has(lower, u"courier")) return FontFamily::SansMono;
  // "sans" vetoes "serif": "foo sans serif" is Sans, "foo serif" is Serif.
  if ((Has(lower, u"serif") && !Has(lower, u"sans")) || Has(lower, u"times")) return FontFamily::Serif;
  return FontFamily::Sans;
}

int CALLBACK MatchFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM wanted) {
  // 0 ends the enumeration: found.
  return Lower(font->lfFaceName) == *reinterpret_cast<const std::u16string*>(wanted) ? 0 : 1;
}

bool Installed(const std::u16string& lower) {
  HWND desktop = GetDesktopWindow();
  HDC hdc = GetDC(desktop);
  if (hdc == nullptr) return false;
  // The enumeration returns the callback's last value, so 0 means that MatchFace stopped it on a
  // match.
  const bool found = EnumFontFamiliesW(hdc, nullptr, &MatchFace, reinterpret_cast<LPARAM>(&lower)) == 0;
  ReleaseDC(desktop, hdc);
  return found;
}

}  // namespace

FaceLookup LookUpFace(const std::u16string& face) {
  const std::u16string lower = Lower(face);
  if (lower.empty()) return {};
  const auto* known = std::find_if(std::begin(kSubstitutes), std::end(kSubstitutes),
                                   [&](const Substitute& s) { return lower == s.face; });
  // A substituted name counts as drawable without asking whether it is installed.
  if (known != std::end(kSubstitutes)) return {known->family, true};
  return {FamilyByWords(lower), Installed(lower)};
}

}  // namespace pkgdi
