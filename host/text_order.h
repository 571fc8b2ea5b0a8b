// The order in which a text's characters stand on a printed line, as GDI's
// text output lays out right-to-left and joining scripts before the glyphs
// reach the driver.
#pragma once

#include <string>

namespace pkhost {

// The characters of `text` from left to right as a line shows them: the
// Unicode bidirectional algorithm on a left-to-right paragraph, Arabic
// letters in their joined forms (lam with alef as one ligature), mirrored
// brackets in right-to-left runs, and the invisible direction marks left
// out. A text without right-to-left characters comes back as it is.
std::u16string DisplayOrder(const std::u16string& text);

}  // namespace pkhost
