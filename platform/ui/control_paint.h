// The plain fixed look of the standard controls (control_paint.cpp).
#pragma once

#include "platform/ui/win_window.h"

namespace pk::ui {

// Paints the control's look on `dc` (a DC on its backing bitmap); owner-drawn
// parts go to the owner as WM_DRAWITEM.
void PaintControl(HWND h, HDC dc);
// The part of a window's client area that shows on its parent (a closed
// combo box shows only its field).
RECT VisiblePart(HWND h);
// Whether a text static's whole text shows in its client area as the
// painter draws it (false for a line cut at the bottom or a word cut at
// the right); true for every other control.
bool TextFits(HWND h);
// A text static whose wrapped text is taller than it grows down to show it
// all, where that room lies in its parent and no other control (group boxes
// aside) takes it; otherwise it keeps its size. FitStaticTexts does so for
// every child of a window.
void FitStaticText(HWND h);
void FitStaticTexts(HWND parent);
// The system colour a window's background is erased with.
int BackgroundColour(HWND h);

}  // namespace pk::ui
