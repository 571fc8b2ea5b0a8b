// Line layout of right-to-left and joining scripts through FriBidi.
#include "host/text_order.h"

#include <fribidi.h>

#include <vector>

namespace pkhost {
namespace {

// Joins each surrogate pair into one code point, so 0xD83D 0xDE00 becomes 0x1F600. A surrogate
// without its partner passes through as it stands.
std::vector<FriBidiChar> CodePoints(const std::u16string& text) {
  std::vector<FriBidiChar> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t ch = text[i];
    if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ch = 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(ch);
  }
  return out;
}

// Characters that direct the layout and show nothing: the direction marks,
// embeddings, overrides and isolates, and the filler a ligature leaves in
// place of its second letter.
bool Invisible(FriBidiChar ch) {
  // FriBidi's filler is U+FEFF, so a U+FEFF already in the text is dropped with it.
  return ch == 0x200E || ch == 0x200F || ch == 0x061C || (ch >= 0x202A && ch <= 0x202E) ||
         (ch >= 0x2066 && ch <= 0x2069) || ch == FRIBIDI_CHAR_FILL;
}

}  // namespace

std::u16string DisplayOrder(const std::u16string& text) {
  std::vector<FriBidiChar> chars = CodePoints(text);
  bool right_to_left = false;
  // The marks count too: a lone U+200F is of right-to-left type and starts the full layout, while
  // U+200E in plain Latin text comes back untouched.
  for (FriBidiChar ch : chars) right_to_left |= FRIBIDI_IS_RTL(fribidi_get_bidi_type(ch)) != 0;
  if (!right_to_left) return text;
  const auto n = static_cast<FriBidiStrIndex>(chars.size());
  std::vector<FriBidiCharType> types(chars.size());
  std::vector<FriBidiBracketType> brackets(chars.size());
  std::vector<FriBidiLevel> levels(chars.size());
  std::vector<FriBidiArabicProp> joining(chars.size());
  fribidi_get_bidi_types(chars.data(), n, types.data());
  fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
  // A fixed left-to-right base keeps Latin, Hebrew, Latin runs in that order; only the Hebrew run
  // is reversed within itself.
  FriBidiParType paragraph = FRIBIDI_PAR_LTR;
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &paragraph, levels.data())) return text;
  fribidi_get_joining_types(chars.data(), n, joining.data());
  // Joining looks at neighbours in reading order, so it and the shaping must come before the
  // reordering.
  fribidi_join_arabic(types.data(), n, levels.data(), joining.data());
  const FriBidiFlags flags = FRIBIDI_FLAG_SHAPE_MIRRORING | FRIBIDI_FLAG_REORDER_NSM | FRIBIDI_FLAG_SHAPE_ARAB_PRES |
                             FRIBIDI_FLAG_SHAPE_ARAB_LIGA;
  // Shapes `chars` in place. A ligature keeps its second slot as filler, so the count stays `n`
  // and the levels still match their characters.
  fribidi_shape(flags, levels.data(), n, joining.data(), chars.data());
  // Reorders `chars` in place; on failure the untouched `text` is returned, not the half-processed
  // copy.
  if (!fribidi_reorder_line(flags, types.data(), n, 0, paragraph, levels.data(), chars.data(), nullptr)) return text;
  std::u16string out;
  out.reserve(text.size());
  for (FriBidiChar ch : chars) {
    if (Invisible(ch)) continue;
    if (ch >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(ch));
    }
  }
  return out;
}

}  // namespace pkhost
