// How the print engine draws text in a face a LOGFONT names: which of its
// own families it takes, and whether the name is one it can draw - a face
// its fonts hold (an installed face, or one it takes characters from) or a
// face it substitutes by name - rather than one its standard face merely
// stands in for. The host's text output and the checks of stored fonts ask
// this one lookup, so that what a check accepts is what a job draws.
#pragma once

#include <string>

#include "platform/gdi/engine_host.h"

namespace pkgdi {

struct FaceLookup {
  FontFamily family = FontFamily::Sans;
  bool drawable = true;  // false: the standard face stands in for it
};

// The face is compared without regard to case; an empty name is the
// standard face.
PKAPI FaceLookup LookUpFace(const std::u16string& face);

}  // namespace pkgdi
