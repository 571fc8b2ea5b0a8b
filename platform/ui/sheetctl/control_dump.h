// What a person sees of a window, as text: one line per control of a page,
// dialog or box with its id, class, text, state and lines.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/win_window.h"

namespace sheetctl {

std::string Utf8(std::u16string_view text);
std::u16string Utf16(std::string_view text);
// Whether a control holds a check: check boxes and radio buttons do, push
// buttons and group boxes do not.
bool HoldsCheck(HWND control);
// A text in double quotes with \", \\, \n, \r and \t escaped.
std::string Quoted(std::u16string_view text);

// The controls of `window` in z-order, top first: "ID\tCLASS\t\"TEXT\"" and
// the fields that apply (check=, sel=, pos=, lines=), then "enabled" or
// "disabled" and "visible" or "hidden"; the lines of lists, combos, tab
// controls and trees follow their control, indented by a tab.
std::vector<std::string> DumpControls(HWND window);

// Where the shown windows inside `window` lie, each inside its parent's line:
// "DEPTH\tID\tCLASS\tLEFT TOP RIGHT BOTTOM" in `window`'s client pixels,
// depth 1 for its own children, "\tgroup" after a group box.
std::vector<std::string> LayoutLines(HWND window);

}  // namespace sheetctl
