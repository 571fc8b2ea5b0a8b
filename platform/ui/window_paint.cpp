// Backing bitmaps, update rectangles and the paint cycle of the headless
// windows (see win_paint.h). A backing bitmap is made when a window is first
// drawn on, holding what lies beneath it on its parent, and made again when
// the window's size changes.
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/ui/control_paint.h"
#include "platform/ui/win_common_controls.h"
#include "platform/ui/win_controls.h"
#include "platform/ui/win_paint.h"
#include "platform/ui/window_internal.h"
#include "platform/win/base/win_seams.h"

namespace pk::ui {
namespace {

struct PaintState {
  HBITMAP backing = nullptr;
  RECT update{};
  bool invalid = true;  // a window waits to be painted from its creation
  bool erase = true;
  bool painting = false;
  bool templateControl = false;  // shows unless hidden, as dialog controls do
  bool hidden = false;
};

std::map<HWND, PaintState>& States() {
  static auto* m = new std::map<HWND, PaintState>;
  return *m;
}

// Pixel buffers of released backings, taken by the next backing that fits:
// the windows of a dialog that opens again get memory that needs no clearing
// pixel by pixel. A taken buffer is overwritten whole. Bounded in bytes.
constexpr size_t kSpareBytes = size_t(16) << 20;

std::vector<std::vector<COLORREF>>& Spares() {
  static std::vector<std::vector<COLORREF>> spares;
  return spares;
}

void RetireBacking(HBITMAP b) {
  std::vector<COLORREF> colour;
  pk::gdi::EditBitmapPixels(b, [&](pk::gdi::Pixels& p) {
    colour.swap(p.colour);
    return true;
  });
  pk::gdi::DeleteInternalBitmap(b);
  const size_t bytes = colour.capacity() * sizeof(COLORREF);
  if (bytes == 0 || bytes > kSpareBytes / 4) return;
  auto& spares = Spares();
  size_t kept = bytes;
  for (const auto& spare : spares) kept += spare.capacity() * sizeof(COLORREF);
  // The oldest go first.
  size_t drop = 0;
  while (kept > kSpareBytes && drop < spares.size()) kept -= spares[drop++].capacity() * sizeof(COLORREF);
  spares.erase(spares.begin(), spares.begin() + ptrdiff_t(drop));
  try {
    spares.push_back(std::move(colour));
  } catch (...) {
  }
}

// A spare buffer cut to `count` pixels of stale contents, the smallest that
// holds them without wasting more than as much again; empty when none.
std::vector<COLORREF> TakeSpare(size_t count) {
  auto& spares = Spares();
  auto best = spares.end();
  for (auto it = spares.begin(); it != spares.end(); ++it)
    if (it->size() >= count && it->size() / 2 <= count && (best == spares.end() || it->size() < best->size()))
      best = it;
  if (best == spares.end()) return {};
  std::vector<COLORREF> colour = std::move(*best);
  spares.erase(best);
  colour.resize(count);
  return colour;
}

void Reset() {
  for (auto& [h, s] : States())
    if (s.backing) pk::gdi::DeleteInternalBitmap(s.backing);
  States().clear();
  Spares().clear();
}
const pk::seams::ResetHook gHook(&Reset);

constexpr LONG kMaxSide = 4096;

// Whether a window shows on its parent.
bool Shown(const Window* w) {
  if (w->style & WS_VISIBLE) return true;
  auto it = States().find(w->handle);
  return it != States().end() && it->second.templateControl && !it->second.hidden;
}

// Whether the window and every parent show.
bool ShownChain(HWND h) {
  for (Window* w = Find(h); w; w = Find(w->parent))
    if (!Shown(w)) return false;
  return Find(h) != nullptr;
}

// The part of the client area a backing bitmap keeps: at most 4096 pixels a
// side, and no larger than the parent's (a child shows nothing beyond it).
RECT ClientOf(const Window* w) {
  LONG most[2] = {kMaxSide, kMaxSide};
  if (const Window* p = Find(w->parent); p && (w->style & WS_CHILD)) {
    const RECT pc = ClientOf(p);
    most[0] = pc.right;
    most[1] = pc.bottom;
  }
  return RECT{0, 0, LONG(std::clamp<int64_t>(int64_t(w->rect.right) - w->rect.left, 1, most[0])),
              LONG(std::clamp<int64_t>(int64_t(w->rect.bottom) - w->rect.top, 1, most[1]))};
}

RECT Union(const RECT& a, const RECT& b) {
  if (a.left >= a.right || a.top >= a.bottom) return b;
  if (b.left >= b.right || b.top >= b.bottom) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

RECT Intersection(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// Writes `colour` into `count` pixels: one, then copies of what is written
// doubling each time, where a pixel at a time took most of the making of a
// sheet's backings.
void FillColour(COLORREF* pixels, size_t count, COLORREF colour) {
  if (count == 0) return;
  pixels[0] = colour;
  for (size_t done = 1; done < count; done *= 2)
    std::memcpy(pixels + done, pixels, std::min(done, count - done) * sizeof(COLORREF));
}

HBITMAP BackingOf(HWND h) {
  Window* w = Find(h);
  if (!w) return nullptr;
  PaintState& s = States()[h];
  const RECT client = ClientOf(w);
  pk::gdi::Pixels p;
  if (s.backing && pk::gdi::ReadBitmapShape(s.backing, &p) && p.width == client.right && p.height == client.bottom)
    return s.backing;
  if (s.backing) RetireBacking(s.backing);
  s.backing = nullptr;
  // A new bitmap shows what lies beneath the window.
  p.width = client.right;
  p.height = client.bottom;
  p.bitsPerPixel = 32;
  // The face colour is written once: new memory is not cleared first.
  const size_t count = size_t(p.width) * size_t(p.height);
  const COLORREF face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
  p.colour = TakeSpare(count);
  if (p.colour.empty()) p.colour.assign(count, face);
  else FillColour(p.colour.data(), count, face);
  auto parent = States().find(w->parent);
  if (parent != States().end() && parent->second.backing) {
    // Only the part of the parent beneath the window is taken, its rows
    // copied straight from the parent's pixels (under the bitmaps' lock):
    // every window of a dialog that opens makes its backing here.
    const int64_t left = w->rect.left, top = w->rect.top;
    pk::gdi::EditBitmapPixels(parent->second.backing, [&](pk::gdi::Pixels& under) {
      const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
      const int64_t x1 = std::min<int64_t>(left + p.width, under.width);
      const int64_t y1 = std::min<int64_t>(top + p.height, under.height);
      if (x0 >= x1 || under.colour.size() != size_t(under.width) * size_t(under.height)) return true;
      for (int64_t y = y0; y < y1; ++y) {
        const COLORREF* row = under.colour.data() + size_t(y) * size_t(under.width);
        std::memcpy(p.colour.data() + size_t(y - top) * size_t(p.width) + size_t(x0 - left), row + x0,
                    size_t(x1 - x0) * sizeof(COLORREF));
      }
      return true;
    });
  }
  // The pixels move into the bitmap: a backing can be large.
  s.backing = pk::gdi::NewInternalBitmap(std::move(p));
  s.invalid = true;
  s.erase = true;
  s.update = client;
  return s.backing;
}

// Composes the visible children of `w`, whose backing lies at (x, y) of
// `out`, over `out` within `clip`: bottom first, each with its own children,
// each cut to its visible part. Their pixels are copied straight from their
// backings: a sheet has many windows, and a copy of each would be wasted.
void ComposeChildren(pk::gdi::Pixels& out, const Window* w, int64_t x, int64_t y, const RECT& clip) {
  // Children bottom first; group boxes lie under their group's controls.
  std::vector<HWND> order(w->children.rbegin(), w->children.rend());
  std::stable_partition(order.begin(), order.end(), [](HWND c) {
    Window* cw = Find(c);
    return cw && cw->kind == kButton && (cw->style & BS_TYPEMASK) == BS_GROUPBOX;
  });
  for (HWND c : order) {
    Window* cw = Find(c);
    if (!cw || !Shown(cw)) continue;
    HBITMAP b = BackingOf(c);
    pk::gdi::Pixels shape;
    if (!b || !pk::gdi::ReadBitmapShape(b, &shape)) continue;
    const RECT part = Intersection(VisiblePart(c), RECT{0, 0, shape.width, shape.height});
    if (!(cw = Find(c))) continue;
    const int64_t cx = x + cw->rect.left, cy = y + cw->rect.top;
    // Where the child shows on `out`, in out's pixels.
    const int64_t left = std::max<int64_t>(clip.left, cx + part.left);
    const int64_t top = std::max<int64_t>(clip.top, cy + part.top);
    const int64_t right = std::min<int64_t>(clip.right, cx + part.right);
    const int64_t bottom = std::min<int64_t>(clip.bottom, cy + part.bottom);
    if (left >= right || top >= bottom) continue;
    pk::gdi::EditBitmapPixels(b, [&](pk::gdi::Pixels& from) {
      if (from.width != shape.width || from.height != shape.height ||
          from.colour.size() != size_t(from.width) * size_t(from.height))
        return true;
      for (int64_t ty = top; ty < bottom; ++ty)
        std::memcpy(out.colour.data() + size_t(ty) * size_t(out.width) + size_t(left),
                    from.colour.data() + size_t(ty - cy) * size_t(from.width) + size_t(left - cx),
                    size_t(right - left) * sizeof(COLORREF));
      return true;
    });
    ComposeChildren(out, cw, cx, cy, RECT{LONG(left), LONG(top), LONG(right), LONG(bottom)});
  }
}

bool ScreenOf(HWND h, pk::gdi::Pixels* out) {
  Window* w = Find(h);
  HBITMAP b = BackingOf(h);
  if (!w || !b || !pk::gdi::ReadBitmapPixels(b, out)) return false;
  if (out->colour.size() != size_t(out->width) * size_t(out->height)) return true;
  ComposeChildren(*out, w, 0, 0, RECT{0, 0, out->width, out->height});
  return true;
}

const bool gRegistered = [] {
  pk::gdi::SetWindowSurfaces(pk::gdi::WindowSurfaces{&BackingOf, &ScreenOf});
  return true;
}();

// Whether a window waits to be painted: asked to be, or its backing was made
// for another size (the window, or its parent, resized since its last paint:
// the next paint makes a new backing and paints it whole).
bool WaitsForPaint(const Window* w, const PaintState& s) {
  if (s.invalid) return true;
  if (!s.backing) return false;
  pk::gdi::Pixels shape;
  const RECT client = ClientOf(w);
  return !pk::gdi::ReadBitmapShape(s.backing, &shape) || shape.width != client.right || shape.height != client.bottom;
}

// Paints what waits in the window and its visible children, parents first.
void PaintTree(HWND h, bool root) {
  Window* w = Find(h);
  if (!w || (!root && !Shown(w))) return;
  auto it = States().find(h);
  if (it == States().end() || WaitsForPaint(w, it->second)) SendMessageW(h, WM_PAINT, 0, 0);
  if (!(w = Find(h))) return;
  const std::vector<HWND> children = w->children;
  for (HWND c : children) PaintTree(c, false);
}

}  // namespace

bool ScreenPixels(HWND window, pk::gdi::Pixels* out) { return out && ScreenOf(window, out); }

LRESULT DefaultPaint(HWND h) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return 0;
  if (ps.rcPaint.left < ps.rcPaint.right && ps.rcPaint.top < ps.rcPaint.bottom) PaintControl(h, dc);
  EndPaint(h, &ps);
  return 0;
}

LRESULT DefaultErase(HWND h, HDC dc) {
  Window* w = Find(h);
  if (!w || !dc) return 0;
  RECT client = ClientOf(w);
  FillRect(dc, &client, GetSysColorBrush(BackgroundColour(h)));
  return 1;
}

void StateChanged(HWND h, UINT msg) {
  // The messages that change what a control shows.
  switch (msg) {
    case WM_SETTEXT:
    case WM_ENABLE:
    case WM_CHAR:
    case WM_KEYDOWN:
    case BM_SETCHECK:
    case BM_CLICK:
    case BM_SETSTATE:
    case BM_SETSTYLE:
    case STM_SETICON:
    case EM_SETPASSWORDCHAR:
    case EM_SETREADONLY:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_DELETESTRING:
    case LB_RESETCONTENT:
    case LB_SETSEL:
    case LB_SETCURSEL:
    case LB_SETTOPINDEX:
    case LB_SETTABSTOPS:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_DELETESTRING:
    case CB_RESETCONTENT:
    case CB_SETCURSEL:
    case CB_SHOWDROPDOWN:
    case UDM_SETRANGE:
    case UDM_SETPOS:
    case TBM_SETPOS:
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
    case TVM_INSERTITEMW:
    case TVM_DELETEITEM:
    case TCM_SETCURSEL:
    case TCM_SETITEMW:
    case TCM_INSERTITEMW: break;
    default: return;
  }
  auto it = States().find(h);
  // Only windows painted before paint again: others wait for UpdateWindow.
  if (it == States().end() || !it->second.backing || it->second.painting || !ShownChain(h)) return;
  InvalidateRect(h, nullptr, TRUE);
  SendMessageW(h, WM_PAINT, 0, 0);
}

void PaintPending() {
  std::vector<HWND> waiting;
  for (auto& [h, s] : States())
    if (const Window* w = Find(h); w && s.backing && !s.painting && WaitsForPaint(w, s)) waiting.push_back(h);
  for (HWND h : waiting)
    if (ShownChain(h)) SendMessageW(h, WM_PAINT, 0, 0);
}

bool ShowsOnScreen(HWND h) { return ShownChain(h); }

void NoteTemplateControl(HWND h) { States()[h].templateControl = true; }

void NoteShow(HWND h, bool show) {
  if (Find(h)) States()[h].hidden = !show;
}

void ReleaseBacking(HWND h) {
  auto it = States().find(h);
  if (it == States().end()) return;
  if (it->second.backing) RetireBacking(it->second.backing);
  States().erase(it);
}

bool RenderToPngFile(const pk::gdi::Pixels& pixels, const std::string& path);

bool RenderToPng(HWND window, const std::string& path) {
  if (!Find(window)) return false;
  PaintTree(window, true);
  pk::gdi::Pixels p;
  return ScreenOf(window, &p) && RenderToPngFile(p, path);
}

}  // namespace pk::ui

using pk::ui::Find;

extern "C" {

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint) {
  pk::ui::Window* w = Find(hWnd);
  if (!w || !lpPaint) return nullptr;
  if (!pk::ui::BackingOf(hWnd)) return nullptr;
  HDC dc = GetDC(hWnd);
  if (!dc) return nullptr;
  pk::ui::PaintState& s = pk::ui::States()[hWnd];
  const bool erase = s.erase;
  const RECT update = s.invalid ? s.update : RECT{0, 0, 0, 0};
  s.invalid = false;
  s.erase = false;
  s.update = RECT{0, 0, 0, 0};
  s.painting = true;
  *lpPaint = PAINTSTRUCT{};
  lpPaint->hdc = dc;
  lpPaint->rcPaint = update;
  lpPaint->fErase = erase ? (SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE) : FALSE;
  return dc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  if (!lpPaint) return FALSE;
  auto it = pk::ui::States().find(hWnd);
  if (it != pk::ui::States().end()) it->second.painting = false;
  ReleaseDC(hWnd, lpPaint->hdc);
  return TRUE;
}

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  pk::ui::Window* w = Find(hWnd);
  if (!w) return FALSE;
  pk::ui::PaintState& s = pk::ui::States()[hWnd];
  const RECT client = pk::ui::ClientOf(w);
  s.update = pk::ui::Union(s.invalid ? s.update : RECT{0, 0, 0, 0}, lpRect ? *lpRect : client);
  s.invalid = true;
  if (bErase) s.erase = true;
  return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT*) {
  auto it = pk::ui::States().find(hWnd);
  if (!Find(hWnd)) return FALSE;
  if (it != pk::ui::States().end()) {
    it->second.invalid = false;
    it->second.erase = false;
    it->second.update = RECT{0, 0, 0, 0};
  }
  return TRUE;
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
  if (!lprc || !hbr) return 0;
  const uintptr_t value = reinterpret_cast<uintptr_t>(hbr);
  // COLOR_x + 1 names a system colour.
  if (value > 0 && value <= 31) hbr = GetSysColorBrush(int(value - 1));
  return pk::gdi::FillWithBrush(hDC, *lprc, hbr) ? 1 : 0;
}

HBRUSH GetSysColorBrush(int nIndex) {
  if (nIndex < 0 || nIndex > 30) return nullptr;
  // One brush per colour a system colour has had; they live with the process.
  static auto* brushes = new std::map<std::pair<int, COLORREF>, HBRUSH>;
  const COLORREF c = GetSysColor(nIndex) & 0xFFFFFF;
  HBRUSH& b = (*brushes)[{nIndex, c}];
  if (!b) b = pkgdi::NewBrushObject(LOGBRUSH{BS_SOLID, c, 0}, true);
  return b;
}

}  // extern "C"
