// The look of the standard controls: faces in COLOR_BTNFACE, fields in
// COLOR_WINDOW with a grey frame, text in the 8-point dialog font, selections
// in COLOR_HIGHLIGHT, and a disabled control's text in COLOR_GRAYTEXT. Lines
// of lists and trees are 16 pixels high. Everything is drawn through the
// screen GDI calls, so the pixels are what those calls give.
#include "platform/ui/control_paint.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/screen_draw.h"
#include "platform/ui/win_common_controls.h"
#include "platform/ui/win_controls.h"
#include "platform/ui/win_paint.h"
#include "platform/ui/window_internal.h"
#include "platform/win/win_muldiv.h"

namespace pk::ui {
namespace {

// PaintList and PaintCombo lay out rows by this height; trees use kTreeLine instead.
constexpr int kLine = 16;  // list and tree lines
constexpr int kBox = 13;   // check and radio boxes
constexpr COLORREF kFrame = RGB(128, 128, 128);

// Keeps the low 24 bits, the red, green and blue bytes of a COLORREF.
COLORREF Sys(int index) { return GetSysColor(index) & 0xFFFFFF; }

// An empty or inverted rectangle draws nothing, so callers may pass computed bounds that have
// shrunk to zero. The brush lives for this call alone.
void Solid(HDC dc, const RECT& r, COLORREF c) {
  if (r.left >= r.right || r.top >= r.bottom) return;
  HBRUSH b = CreateSolidBrush(c);
  pk::gdi::FillWithBrush(dc, r, b);
  DeleteObject(b);
}

// Draws four one-pixel strips inside the rectangle. Right and bottom are exclusive, so for {0, 0,
// 10, 5} the last column is x = 9 and the last row y = 4.
void Frame(HDC dc, const RECT& r, COLORREF c) {
  Solid(dc, RECT{r.left, r.top, r.right, r.top + 1}, c);
  Solid(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
  Solid(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, c);
  Solid(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, c);
}

// Points of one colour (marks and arrows).
void Points(HDC dc, const std::vector<POINT>& points, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  HGDIOBJ old = SelectObject(dc, b);
  for (const POINT& p : points) PatBlt(dc, p.x, p.y, 1, 1, PATCOPY);
  // The earlier brush goes back first, because a brush must not be deleted while a DC has it
  // selected.
  SelectObject(dc, old);
  DeleteObject(b);
}

// A triangle pointing down (or up) with its top-left corner at (x, y).
void Arrow(HDC dc, LONG x, LONG y, bool up, COLORREF c) {
  // Builds rows of 7, 5, 3 and 1 pixels, so the mark is 7 wide and 4 high; callers centre it with
  // those numbers. For an upward arrow, row 0, the widest, lands at y + 3 and the tip at y.
  std::vector<POINT> pts;
  for (int row = 0; row < 4; ++row)
    for (int i = row; i < 7 - row; ++i) pts.push_back(POINT{x + i, y + (up ? 3 - row : row)});
  Points(dc, pts, c);
}

// A triangle pointing left (or right) with its top-left corner at (x, y).
void SideArrow(HDC dc, LONG x, LONG y, bool left, COLORREF c) {
  // The same shape as Arrow turned on its side: columns of 7, 5, 3 and 1 pixels, 4 wide and 7
  // high. Pointing right, the tip is at (x + 3, y + 3); pointing left, at (x, y + 3).
  std::vector<POINT> pts;
  for (int column = 0; column < 4; ++column)
    for (int i = column; i < 7 - column; ++i) pts.push_back(POINT{x + (left ? 3 - column : column), y + i});
  Points(dc, pts, c);
}

// The dialog font, selected for the painter's life.
class DialogFont {
 public:
  explicit DialogFont(HDC dc) : dc_(dc) {
    LOGFONTW lf{};
    // A negative height asks for the character height rather than the cell height. At 96 dots per
    // inch, 8 points give MulDiv(8, 96, 72) = 11, so lfHeight is -11.
    lf.lfHeight = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
    lf.lfWeight = FW_NORMAL;
    const char16_t face[] = u"MS Shell Dlg";
    // The array size counts the closing zero, so 13 units are copied for 12 letters and the face
    // name ends properly.
    std::copy(face, face + sizeof(face) / 2, lf.lfFaceName);
    font_ = CreateFontIndirectW(&lf);
    // If no font could be made, old_ stays null, the DC keeps the font it had, and the destructor
    // has nothing to put back.
    old_ = font_ ? SelectObject(dc, font_) : nullptr;
    // Text must not paint its own background, since it is drawn over fills such as a selection bar
    // or a tab.
    SetBkMode(dc, TRANSPARENT);
  }
  ~DialogFont() {
    // The font has to leave the DC before it is deleted, so the DC must still be valid when this
    // object ends.
    if (old_) SelectObject(dc_, old_);
    if (font_) DeleteObject(font_);
  }
  // A copy would restore and delete the same font a second time.
  DialogFont(const DialogFont&) = delete;
  DialogFont& operator=(const DialogFont&) = delete;

 private:
  HDC dc_;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// The rectangle is taken by value because DrawTextW wants one it may write to; the caller's bounds
// stay as they were.
void Text(HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF colour) {
  SetTextColor(dc, colour);
  DrawTextW(dc, text.c_str(), int(text.size()), &r, format);
}

COLORREF TextColour(const Window* w) { return (w->style & WS_DISABLED) ? Sys(COLOR_GRAYTEXT) : Sys(COLOR_BTNTEXT); }

int FieldHeight(HDC dc) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  return tm.tmHeight + 6;
}

// Sends WM_DRAWITEM to the owner with a DC on the control's bitmap.
void OwnerDraw(HWND h, HDC dc, UINT type, int item, UINT state, const RECT& r, ULONG_PTR data) {
  Window* w = Find(h);
  if (!w || !w->parent) return;
  DRAWITEMSTRUCT d{type, UINT(w->id), UINT(item), ODA_DRAWENTIRE, state, h, dc, r, data};
  if (w->style & WS_DISABLED) d.itemState |= ODS_DISABLED;
  // The owner may change the font, colours or clipping of this DC. Saving and restoring the state
  // keeps those changes out of what the painter draws next.
  const int saved = SaveDC(dc);
  // This runs the owner's handler before returning, and that handler may change or destroy the
  // control. A caller that goes on painting must look its Window up again, as PaintList and
  // PaintCombo do.
  SendMessageW(w->parent, WM_DRAWITEM, WPARAM(w->id), reinterpret_cast<LPARAM>(&d));
  RestoreDC(dc, saved);
}

void PaintButton(Window* w, HDC dc, const RECT& c) {
  const DWORD type = w->style & BS_TYPEMASK;
  if (type == BS_OWNERDRAW) {
    // For an owner-drawn button a nonzero check value is passed to the owner as the selected
    // state.
    OwnerDraw(w->handle, dc, ODT_BUTTON, 0, w->check ? ODS_SELECTED : 0, c, 0);
    return;
  }
  const COLORREF ink = TextColour(w);
  if (type == BS_GROUPBOX) {
    // A frame from the middle of the text line; the inside stays as it is.
    const int half = FieldHeight(dc) / 2 - 3;
    // With a text line of 13 pixels FieldHeight is 19, so half is 19 / 2 - 3 = 6 and the top edge
    // runs through the middle of the caption.
    Frame(dc, RECT{c.left, c.top + half, c.right, c.bottom}, kFrame);
    SIZE size{};
    GetTextExtentPoint32W(dc, w->text.c_str(), int(w->text.size()), &size);
    if (!w->text.empty()) {
      // Clears the frame behind the caption. The text starts at x = 10 and the cleared strip runs
      // from 8 to 12 + size.cx, which leaves two pixels free on either side unless the control's
      // right edge cuts it.
      RECT label{8, 0, std::min<LONG>(8 + size.cx + 4, c.right), 2 * half + 2};
      Solid(dc, label, Sys(COLOR_BTNFACE));
      Text(dc, w->text, RECT{10, 0, c.right, label.bottom}, DT_LEFT | DT_SINGLELINE, ink);
    }
    return;
  }
  Solid(dc, c, Sys(COLOR_BTNFACE));
  const bool check = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
  const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  // Any type that is neither a check nor a radio style is drawn as a push button, with a black
  // frame for the default one.
  if (!check && !radio) {
    Frame(dc, c, type == BS_DEFPUSHBUTTON ? RGB(0, 0, 0) : kFrame);
    Text(dc, w->text, c, DT_CENTER | DT_VCENTER | DT_SINGLELINE, ink);
    return;
  }
  // Centres the box in the height: a control 20 pixels high puts it at (20 - 13) / 2 = 3.
  const LONG top = (c.bottom - kBox) / 2;
  const RECT box{0, top, kBox, top + kBox};
  const COLORREF mark = (w->style & WS_DISABLED) ? Sys(COLOR_GRAYTEXT) : Sys(COLOR_WINDOWTEXT);
  if (check) {
    Solid(dc, box, (w->style & WS_DISABLED) ? Sys(COLOR_BTNFACE) : Sys(COLOR_WINDOW));
    Frame(dc, box, kFrame);
    if (w->check == BST_CHECKED) {
      // A tick two pixels thick.
      std::vector<POINT> tick;
      // Offsets within the box: down from (3, 6) to (5, 8), then up to (9, 4). Each point is drawn
      // again one pixel lower for the thickness.
      const POINT path[] = {{3, 6}, {4, 7}, {5, 8}, {6, 7}, {7, 6}, {8, 5}, {9, 4}};
      for (const POINT& p : path) {
        tick.push_back(POINT{p.x, top + p.y});
        tick.push_back(POINT{p.x, top + p.y + 1});
      }
      Points(dc, tick, mark);
    } else if (w->check == BST_INDETERMINATE) {
      // The undecided state fills a square of 7 by 7 pixels, three in from each side of the box.
      Solid(dc, RECT{3, top + 3, kBox - 3, top + kBox - 3}, Sys(COLOR_GRAYTEXT));
    }
  } else {
    // A round box: rows of the circle's span.
    const int spans[kBox][2] = {{4, 9},  {2, 11}, {1, 12}, {1, 12}, {0, 13}, {0, 13}, {0, 13},
                                {0, 13}, {0, 13}, {1, 12}, {1, 12}, {2, 11}, {4, 9}};
    // Each row is first filled in the frame colour, then refilled one pixel shorter at both ends
    // in the window colour, which leaves the outline. The first and last rows skip the second fill
    // and so close the circle.
    for (int y = 0; y < kBox; ++y) {
      Solid(dc, RECT{spans[y][0], top + y, spans[y][1], top + y + 1}, kFrame);
      if (y > 0 && y < kBox - 1)
        Solid(dc, RECT{spans[y][0] + 1, top + y, spans[y][1] - 1, top + y + 1}, Sys(COLOR_WINDOW));
    }
    // The radio dot is 5 by 5 pixels, four in from each side of the 13-pixel box.
    if (w->check == BST_CHECKED) Solid(dc, RECT{4, top + 4, 9, top + 9}, mark);
  }
  Text(dc, w->text, RECT{kBox + 4, c.top, c.right, c.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE, ink);
}

// A static control's text with its tabs expanded to stops every eight
// characters, as a static control (and a message box) shows them.
std::u16string ExpandTabs(const std::u16string& text) {
  std::u16string out;
  size_t column = 0;
  for (char16_t ch : text) {
    if (ch == u'\t') {
      // Always moves on by at least one column. A tab at column 3 goes to 8 and adds five spaces;
      // one at column 8 goes to 16 and adds eight.
      const size_t next = (column / 8 + 1) * 8;
      out.append(next - column, u' ');
      column = next;
    } else {
      out += ch;
      // Columns count characters since the last line feed, not pixels, so in a proportional font
      // the stops need not line up.
      column = ch == u'\n' ? 0 : column + 1;
    }
  }
  return out;
}

void PaintStatic(Window* w, HDC dc, const RECT& c) {
  // The low five bits of a static's style hold its type; the other bits are flags.
  const DWORD type = w->style & 0x1F;
  if (type == SS_OWNERDRAW) {
    OwnerDraw(w->handle, dc, ODT_STATIC, 0, 0, c, 0);
    return;
  }
  Solid(dc, c, Sys(COLOR_BTNFACE));
  if (type == SS_ICON) {
    // Without an icon the control shows just its background.
    if (w->icon) DrawIcon(dc, 0, 0, w->icon);
    return;
  }
  const UINT align = type == 1 ? DT_CENTER : type == 2 ? DT_RIGHT : DT_LEFT;
  // StaticTextSize measures with the same tab expansion, font and word breaking. A change here has
  // to be made there too, or TextFits and FitStaticText will judge a different layout from the one
  // drawn.
  Text(dc, ExpandTabs(w->text), c, align | DT_WORDBREAK, TextColour(w));
}

void PaintEdit(Window* w, HDC dc, const RECT& c) {
  // Read-only and disabled fields share the grey background, but only a disabled one also gets
  // grey text.
  const bool grey = (w->style & WS_DISABLED) || (w->style & ES_READONLY);
  Solid(dc, c, grey ? Sys(COLOR_BTNFACE) : Sys(COLOR_WINDOW));
  Frame(dc, c, kFrame);
  std::u16string shown = w->text;
  // Works on the local copy, so the record keeps the real text. One star stands for each UTF-16
  // unit.
  if (w->style & ES_PASSWORD) shown.assign(w->text.size(), u'*');
  const RECT inside{c.left + 3, c.top + 2, c.right - 3, c.bottom - 2};
  const UINT format =
      (w->style & ES_MULTILINE) ? (DT_WORDBREAK | DT_NOPREFIX) : (DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  Text(dc, shown, inside, format, (w->style & WS_DISABLED) ? Sys(COLOR_GRAYTEXT) : Sys(COLOR_WINDOWTEXT));
}

bool ComboOwnerDrawn(const Window* w) { return (w->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
bool ListOwnerDrawn(const Window* w) { return (w->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }

// One line of a list: tab stops in dialog units (every 32 by default).
void PaintLine(Window* w, HDC dc, const std::u16string& text, const RECT& r, bool selected, bool tabs) {
  // An unselected line gets no fill of its own and relies on the caller having painted the
  // background.
  if (selected) Solid(dc, r, Sys(COLOR_HIGHLIGHT));
  const COLORREF ink = selected                   ? Sys(COLOR_HIGHLIGHTTEXT)
                       : (w->style & WS_DISABLED) ? Sys(COLOR_GRAYTEXT)
                                                  : Sys(COLOR_WINDOWTEXT);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // At least 1, so that tab stops always advance. With an average width of 6, the default stop of
  // 32 units lies 32 * 6 / 4 = 48 pixels in.
  const int unit = std::max<LONG>(1, tm.tmAveCharWidth);  // pixels per 4 dialog units
  size_t from = 0;
  int stop = 0;
  LONG x = r.left + 2;
  // Each pass draws the text up to the next tab, then moves x to a stop beyond it. Without tabs
  // the first pass draws the whole text and ends the loop.
  while (true) {
    const size_t tab = tabs ? text.find(u'\t', from) : std::u16string::npos;
    const std::u16string part = text.substr(from, tab == std::u16string::npos ? std::u16string::npos : tab - from);
    Text(dc, part, RECT{x, r.top, r.right, r.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, ink);
    if (tab == std::u16string::npos) break;
    SIZE size{};
    GetTextExtentPoint32W(dc, part.c_str(), int(part.size()), &size);
    const LONG end = x + size.cx;
    // The next stop past the text.
    do {
      // The control's own stops come first; after them the defaults carry on by index, so behind
      // two own stops the third is (2 + 1) * 32 = 96 units. With 48-pixel steps, text ending 60
      // pixels in skips the stop at 48 and continues at 96.
      const int units = stop < int(w->tabStops.size()) ? w->tabStops[stop] : (stop + 1) * 32;
      x = r.left + 2 + units * unit / 4;
      // The index is kept from one part to the next, so a later tab goes on from the stops already
      // passed. The limit of 1000 bounds the search when stops do not get past the text.
      ++stop;
    } while (x <= end && stop < 1000);
    from = tab + 1;
  }
}

// A vertical scroll bar at the right of a box whose `total` lines do not
// fit: arrows and a thumb for the `shown` lines from `first`. Answers the
// width left for the lines.
LONG ListScrollBar(Window* w, HDC dc, const RECT& c, int first, int shown, int total) {
  // When all lines fit, nothing is drawn and the rows may use the full width.
  if (total <= shown || shown <= 0) return c.right;
  const LONG width = std::min<LONG>(c.right / 2, GetSystemMetrics(SM_CXVSCROLL));
  const RECT bar{c.right - width, 0, c.right, c.bottom};
  Solid(dc, bar, Sys(COLOR_BTNFACE));
  Frame(dc, bar, kFrame);
  // Each arrow takes at most a third of the height, so a low box still has a track between them.
  const LONG end = std::min<LONG>(width, c.bottom / 3);
  Arrow(dc, bar.left + (width - 7) / 2, (end - 4) / 2, true, TextColour(w));
  Arrow(dc, bar.left + (width - 7) / 2, c.bottom - end + (end - 4) / 2, false, TextColour(w));
  const LONG track = c.bottom - 2 * end;
  // The thumb's share of the track is the share of lines shown, but at least 6 pixels. A track of
  // 126 with 10 of 40 lines shown gives 126 * 10 / 40 = 31.
  const LONG thumb = std::max<LONG>(6, track * shown / total);
  // Maps first from 0..total - shown onto the track left over by the thumb. With end 17, track
  // 126, thumb 31, 40 lines and 10 shown, first = 15 gives 17 + 95 * 15 / 30 = 64, and first = 30
  // gives 112, where the thumb just meets the lower arrow.
  const LONG at = end + (total > shown ? (track - thumb) * std::clamp(first, 0, total - shown) / (total - shown) : 0);
  Solid(dc, RECT{bar.left + 2, at, c.right - 2, at + thumb}, kFrame);
  return bar.left;
}

void PaintList(Window* w, HDC dc, const RECT& c) {
  const HWND h = w->handle;
  Solid(dc, c, Sys(COLOR_WINDOW));
  const bool owner = ListOwnerDrawn(w);
  // Only whole rows count as shown here, while the loop below also paints a last row that is cut
  // off at the bottom.
  const LONG right = ListScrollBar(w, dc, c, w->topIndex, int(c.bottom / kLine), int(w->lines.size()));
  for (int i = std::max(0, w->topIndex); i < int(w->lines.size()); ++i) {
    // Drawing the previous row may have run the owner's code, so the record is fetched again and
    // the line count checked again before a line is read.
    if (!(w = Find(h))) return;
    if (i >= int(w->lines.size())) break;
    const LONG top = (i - w->topIndex) * kLine;
    if (top >= c.bottom) break;
    const RECT r{0, top, right, top + kLine};
    if (owner) OwnerDraw(h, dc, ODT_LISTBOX, i, i == w->selection ? ODS_SELECTED : 0, r, ULONG_PTR(w->lines[i].data));
    else PaintLine(w, dc, w->lines[i].text, r, i == w->selection, (w->style & LBS_USETABSTOPS) != 0);
  }
  // The frame comes last because the rows start at x = 0 and would otherwise cover it.
  if ((w = Find(h))) Frame(dc, c, kFrame);
}

void PaintCombo(Window* w, HDC dc, const RECT& c) {
  const HWND h = w->handle;
  const LONG field = std::min<LONG>(c.bottom, FieldHeight(dc));
  const LONG arrow = std::min<LONG>(c.right, GetSystemMetrics(SM_CXVSCROLL));
  Solid(dc, RECT{0, 0, c.right, field}, (w->style & WS_DISABLED) ? Sys(COLOR_BTNFACE) : Sys(COLOR_WINDOW));
  const RECT edit{1, 1, c.right - arrow, field - 1};
  const bool owner = ComboOwnerDrawn(w);
  const int sel = w->selection;
  if (owner) {
    // With no valid selection the owner still gets a call for the field, with data 0 and the
    // selection index as it stands.
    const ULONG_PTR data = sel >= 0 && sel < int(w->lines.size()) ? ULONG_PTR(w->lines[sel].data) : 0;
    OwnerDraw(h, dc, ODT_COMBOBOX, sel, ODS_COMBOBOXEDIT, edit, data);
  } else {
    // A drop-down list shows the selected line; the other combo styles, or a list with no valid
    // selection, show the window's own text.
    const std::u16string shown =
        (w->style & 3) == CBS_DROPDOWNLIST && sel >= 0 && sel < int(w->lines.size()) ? w->lines[sel].text : w->text;
    Text(dc, shown, RECT{edit.left + 2, edit.top, edit.right, edit.bottom},
         DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, TextColour(w));
  }
  // The owner may have destroyed the control while drawing the field.
  if (!(w = Find(h))) return;
  Frame(dc, RECT{0, 0, c.right, field}, kFrame);
  const RECT button{c.right - arrow, 1, c.right - 1, field - 1};
  Solid(dc, button, Sys(COLOR_BTNFACE));
  Arrow(dc, button.left + (button.right - button.left - 7) / 2, (field - 4) / 2, false, TextColour(w));
  if (!w->dropped) return;
  // The open list below the field.
  const RECT list{0, field, c.right, c.bottom};
  Solid(dc, list, Sys(COLOR_WINDOW));
  for (int i = 0; i < int(w->lines.size()); ++i) {
    if (!(w = Find(h))) return;
    if (i >= int(w->lines.size())) break;
    const LONG top = field + i * kLine;
    if (top >= c.bottom) break;
    const RECT r{1, top, c.right - 1, top + kLine};
    if (owner) OwnerDraw(h, dc, ODT_COMBOBOX, i, i == w->selection ? ODS_SELECTED : 0, r, ULONG_PTR(w->lines[i].data));
    else PaintLine(w, dc, w->lines[i].text, r, i == w->selection, false);
  }
  if ((w = Find(h))) Frame(dc, list, kFrame);
}

// The thumb's offset along a track of `length` pixels.
LONG ThumbAt(int minimum, int maximum, int position, LONG length) {
  // An empty range or a track too short for the thumb puts it at the start, which also avoids
  // dividing by zero.
  if (maximum <= minimum || length <= 0) return 0;
  // Computed in 64 bits because maximum - minimum can exceed an int. Position 25 in 0..100 on a
  // 200-pixel track gives 50.
  const int64_t p = std::clamp(position, minimum, maximum) - int64_t(minimum);
  return LONG(p * length / (int64_t(maximum) - minimum));
}

void PaintTrackBar(Window* w, HDC dc, const RECT& c) {
  Solid(dc, c, Sys(COLOR_BTNFACE));
  const bool vertical = (w->style & TBS_VERT) != 0;
  const LONG along = vertical ? c.bottom : c.right, across = vertical ? c.right : c.bottom;
  const LONG margin = 8, thumb = 10;
  const LONG mid = across / 2;
  // The thumb is centred on the position. In a bar 116 pixels long the track is 100, so position
  // 50 of 0..100 gives 8 + 50 - 5 = 53 and the thumb covers 53 to 63 around the middle.
  const LONG at = margin + ThumbAt(w->minimum, w->maximum, w->position, along - 2 * margin) - thumb / 2;
  if (vertical) {
    Solid(dc, RECT{mid - 2, margin, mid + 2, c.bottom - margin}, kFrame);
    Solid(dc, RECT{mid - 8, at, mid + 8, at + thumb}, Sys(COLOR_HIGHLIGHT));
  } else {
    Solid(dc, RECT{margin, mid - 2, c.right - margin, mid + 2}, kFrame);
    Solid(dc, RECT{at, mid - 8, at + thumb, mid + 8}, Sys(COLOR_HIGHLIGHT));
  }
}

void PaintScrollBar(Window* w, HDC dc, const RECT& c) {
  Solid(dc, c, Sys(COLOR_BTNFACE));
  Frame(dc, c, kFrame);
  const bool vertical = (w->style & 1) != 0;  // SBS_VERT
  const LONG along = vertical ? c.bottom : c.right, across = vertical ? c.right : c.bottom;
  const LONG end = std::min<LONG>(across, along / 3);
  const LONG thumb = std::max<LONG>(6, end);
  // The thumb's own length is taken off the travel so that it stops at the far arrow. With 200
  // pixels along and 17 across, the travel is 200 - 34 - 17 = 149; at the maximum the thumb runs
  // from 166 to 183, where the arrow begins.
  const LONG at = end + ThumbAt(w->minimum, w->maximum, w->position, along - 2 * end - thumb);
  if (vertical) {
    Arrow(dc, (across - 7) / 2, (end - 4) / 2, true, TextColour(w));
    Arrow(dc, (across - 7) / 2, along - end + (end - 4) / 2, false, TextColour(w));
    Solid(dc, RECT{1, at, across - 1, at + thumb}, kFrame);
  } else {
    SideArrow(dc, (end - 4) / 2, (across - 7) / 2, true, TextColour(w));
    SideArrow(dc, along - end + (end - 4) / 2, (across - 7) / 2, false, TextColour(w));
    Solid(dc, RECT{at, 1, at + thumb, across - 1}, kFrame);
  }
}

void PaintUpDown(Window* w, HDC dc, const RECT& c) {
  Solid(dc, c, Sys(COLOR_BTNFACE));
  // An odd height gives the extra pixel to the lower half: 21 splits into 10 and 11.
  const LONG half = c.bottom / 2;
  Frame(dc, RECT{0, 0, c.right, half}, kFrame);
  Frame(dc, RECT{0, half, c.right, c.bottom}, kFrame);
  Arrow(dc, (c.right - 7) / 2, (half - 4) / 2, true, TextColour(w));
  Arrow(dc, (c.right - 7) / 2, half + (c.bottom - half - 4) / 2, false, TextColour(w));
}

void PaintTree(Window* w, HDC dc, const RECT& c) {
  Solid(dc, c, Sys(COLOR_WINDOW));
  const int total = int(w->treeItems.size());
  const LONG right = ListScrollBar(w, dc, c, w->topIndex, TreeRows(w), total);
  // The index i starts at the scrolled position while row counts from the top of the box. Painting
  // a tree sends nothing to an owner, so the record needs no second lookup here.
  for (int i = std::max(0, w->topIndex), row = 0; i < total; ++i, ++row) {
    const auto& [id, item] = w->treeItems[size_t(i)];
    int depth = 0;
    // Depth is the number of steps up to an item without a parent. An unknown parent ends the
    // walk, and the limit of 64 also bounds the indentation.
    for (uintptr_t p = item.parent; p && depth < 64; ++depth) {
      auto it = std::find_if(w->treeItems.begin(), w->treeItems.end(), [&](const auto& t) { return t.first == p; });
      p = it == w->treeItems.end() ? 0 : it->second.parent;
    }
    const LONG top = 2 + row * kTreeLine;
    if (top >= c.bottom) break;
    const bool selected = id == w->treeCaret;
    const LONG left = 4 + depth * kTreeLine;
    if (selected) {
      SIZE size{};
      GetTextExtentPoint32W(dc, item.text.c_str(), int(item.text.size()), &size);
      // The highlight covers the text with two pixels to each side, not the whole row, and stops
      // at the scroll bar.
      Solid(dc, RECT{left - 2, top, std::min<LONG>(right, left + size.cx + 2), top + kTreeLine}, Sys(COLOR_HIGHLIGHT));
    }
    Text(dc, item.text, RECT{left, top, right, top + kTreeLine}, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
         selected ? Sys(COLOR_HIGHLIGHTTEXT) : TextColour(w));
  }
  Frame(dc, c, kFrame);
}

void PaintTabs(Window* w, HDC dc, const RECT& c) {
  Solid(dc, c, Sys(COLOR_BTNFACE));
  const LONG height = FieldHeight(dc);
  // The page's top edge lies on the last pixel row of the tabs, so the active tab can open it
  // below.
  Frame(dc, RECT{0, height - 1, c.right, c.bottom}, kFrame);
  LONG x = 2;
  for (int i = 0; i < int(w->lines.size()); ++i) {
    SIZE size{};
    const std::u16string& t = w->lines[i].text;
    GetTextExtentPoint32W(dc, t.c_str(), int(t.size()), &size);
    const bool active = i == w->selection;
    // The active tab starts two pixels higher than the others; 12 extra pixels leave 6 on each
    // side of the text.
    const RECT tab{x, active ? 0 : 2, x + size.cx + 12, height};
    Solid(dc, tab, active ? Sys(COLOR_WINDOW) : Sys(COLOR_BTNFACE));
    Frame(dc, RECT{tab.left, tab.top, tab.right, tab.bottom + (active ? 0 : 1)}, kFrame);
    // Wipes the edge under the active tab between its side lines, so that the tab and its page
    // look joined.
    if (active) Solid(dc, RECT{tab.left + 1, height - 1, tab.right - 1, height}, Sys(COLOR_WINDOW));
    Text(dc, t, tab, DT_CENTER | DT_VCENTER | DT_SINGLELINE, TextColour(w));
    x = tab.right;
  }
}

}  // namespace

void PaintControl(HWND h, HDC dc) {
  Window* w = Find(h);
  if (!w) return;
  RECT c;
  GetClientRect(h, &c);
  // Made before any painter runs, since they measure as well as draw with it; it is taken out of
  // the DC when this function returns.
  DialogFont font(dc);
  switch (w->kind) {
    case kButton: PaintButton(w, dc, c); break;
    case kStatic: PaintStatic(w, dc, c); break;
    case kEdit: PaintEdit(w, dc, c); break;
    case kComboBox: PaintCombo(w, dc, c); break;
    case kListBox: PaintList(w, dc, c); break;
    case kUpDown: PaintUpDown(w, dc, c); break;
    case kTrackBar: PaintTrackBar(w, dc, c); break;
    case kScrollBar: PaintScrollBar(w, dc, c); break;
    case kTreeView: PaintTree(w, dc, c); break;
    case kTabControl: PaintTabs(w, dc, c); break;
    default: break;  // dialogs and plain windows show their background
  }
}

RECT VisiblePart(HWND h) {
  Window* w = Find(h);
  if (!w) return RECT{0, 0, 0, 0};
  RECT c;
  GetClientRect(h, &c);
  // A tooltip counts as showing nothing on its parent.
  if (w->kind == kToolTip) return RECT{0, 0, 0, 0};
  if (w->kind == kComboBox && !w->dropped) {
    HDC dc = GetDC(h);
    if (dc) {
      {
        // The inner scope ends the font before ReleaseDC, as its destructor still uses the DC.
        DialogFont font(dc);
        c.bottom = std::min<LONG>(c.bottom, FieldHeight(dc));
      }
      ReleaseDC(h, dc);
    }
  }
  return c;
}

namespace {

// The size a text static's text takes wrapped at its width, in the
// painter's font; false for windows that show no such text.
bool StaticTextSize(HWND h, RECT* need) {
  Window* w = Find(h);
  if (!w || w->kind != kStatic) return false;
  const DWORD type = w->style & 0x1F;
  // Types 0, 1 and 2 are left, centred and right text; empty text needs no measuring either.
  if (type > 2 || w->text.empty()) return false;  // pictures, frames, owner drawing
  RECT c;
  GetClientRect(h, &c);
  HDC dc = GetDC(h);
  if (!dc) return false;
  *need = c;
  {
    DialogFont font(dc);
    const std::u16string text = ExpandTabs(w->text);
    // DT_CALCRECT draws nothing and writes the size into need. The height follows the wrapped
    // lines, and the width grows past the client's only when a single word is wider than it.
    DrawTextW(dc, text.c_str(), int(text.size()), need, DT_LEFT | DT_WORDBREAK | DT_CALCRECT);
  }
  ReleaseDC(h, dc);
  return true;
}

bool IsGroupBox(const Window* w) { return w->kind == kButton && (w->style & BS_TYPEMASK) == BS_GROUPBOX; }

}  // namespace

bool TextFits(HWND h) {
  RECT need{};
  // A control that cannot be measured counts as fitting.
  if (!StaticTextSize(h, &need)) return true;
  RECT c;
  GetClientRect(h, &c);
  return need.right - need.left <= c.right && need.bottom - need.top <= c.bottom;
}

void FitStaticText(HWND h) {
  RECT need{};
  Window* w = Find(h);
  if (!w || !StaticTextSize(h, &need)) return;
  const RECT& r = w->rect;
  RECT c;
  GetClientRect(h, &c);
  // Growing down cannot help a word that is too wide, and text that already fits needs no change.
  if (need.right - need.left > c.right || need.bottom - need.top <= c.bottom) return;
  // Converts a client height to a window height. For a window 24 high with a client area of 20,
  // text needing 39 gives 39 + 4 = 43.
  const LONG height = need.bottom - need.top + (r.bottom - r.top - c.bottom);  // with its border
  Window* parent = Find(w->parent);
  if (!parent || (w->style & WS_CHILD) == 0) return;
  const RECT grown{r.left, r.top, r.right, r.top + height};
  RECT room;
  GetClientRect(w->parent, &room);
  // It grows fully or not at all: if the whole height would pass the parent's bottom edge, the
  // control keeps its size.
  if (grown.bottom > room.bottom) return;
  // Only into room no other control takes (a group box frames, it takes none).
  for (HWND s : parent->children) {
    const Window* o = Find(s);
    if (!o || o == w || IsGroupBox(o)) continue;
    const RECT shown = VisiblePart(s);  // a closed combo box without its list
    const RECT q{o->rect.left, o->rect.top, o->rect.left + shown.right, o->rect.top + shown.bottom};
    // An empty visible part blocks nothing, and edges that merely touch do not overlap, because
    // right and bottom are exclusive.
    if (q.left < q.right && q.top < q.bottom && grown.left < q.right && q.left < grown.right && grown.top < q.bottom &&
        q.top < grown.bottom)
      return;
  }
  MoveWindow(h, grown.left, grown.top, grown.right - grown.left, grown.bottom - grown.top, TRUE);
}

void FitStaticTexts(HWND parent) {
  Window* p = Find(parent);
  if (!p) return;
  // Walks a copy, so the loop does not depend on the parent's own list staying unchanged while
  // windows are moved.
  const std::vector<HWND> children = p->children;
  for (HWND c : children) FitStaticText(c);
}

// Answers a system colour index, not a COLORREF; the caller still has to look the colour up. An
// unknown window gets the dialog face.
int BackgroundColour(HWND h) {
  Window* w = Find(h);
  if (!w) return COLOR_BTNFACE;
  switch (w->kind) {
    case kEdit:
    case kListBox:
    case kTreeView:
    case kComboBox: return COLOR_WINDOW;
    default: return COLOR_BTNFACE;
  }
}

}  // namespace pk::ui
