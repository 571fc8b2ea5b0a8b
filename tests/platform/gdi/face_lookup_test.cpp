// The print engine's face lookup: the faces its fonts hold, the faces it
// substitutes by name and the faces its standard face stands in for, each
// with the family the job draws it in.
#include "platform/gdi/face_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win/text/name_text.h"

namespace {

using pkgdi::FontFamily;

TEST(FaceLookup, InstalledSubstitutedAndUnknownFaces) {
  const struct {
    const char16_t* face;
    bool drawable;
    FontFamily family;
  } cases[] = {
      // The engine's own faces, in any case of letters.
      {u"DejaVu Sans", true, FontFamily::Sans},
      {u"dejavu serif", true, FontFamily::Serif},
      {u"DejaVu Sans Mono", true, FontFamily::SansMono},
      {u"", true, FontFamily::Sans},
      // Faces it substitutes by name.
      {u"Arial", true, FontFamily::Sans},
      {u"Courier New", true, FontFamily::SansMono},
      {u"times new roman", true, FontFamily::Serif},
      {u"MS Mincho", true, FontFamily::Serif},
      {u"Consolas", true, FontFamily::SansMono},
      // Faces it lacks: the standard face stands in, in the family the
      // name's words tell.
      {u"Wingdings", false, FontFamily::Sans},
      {u"Nowhere Mono", false, FontFamily::SansMono},
      {u"Nowhere Serif", false, FontFamily::Serif},
      {u"DejaVu Sans Bold Italic Oblique X", false, FontFamily::Sans},
      {u"Arial Nowhere", false, FontFamily::Sans},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(pk::Utf16ToUtf8(c.face));
    const pkgdi::FaceLookup found = pkgdi::LookUpFace(c.face);
    EXPECT_EQ(found.drawable, c.drawable);
    EXPECT_EQ(found.family, c.family);
  }
}

}  // namespace
