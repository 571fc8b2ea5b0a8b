// Printer DCs over a back end: the DC keeps its state and the GDI objects it
// selects; escapes, page calls and drawing go to the back end. Handles are
// checked against the live set, so a stale or foreign handle fails the call.
#include "platform/gdi/printer_dc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <variant>

#include "platform/gdi/gdi_palette_icon.h"
#include "platform/gdi/screen_bitmaps.h"
#include "platform/gdi/screen_draw.h"
#include "platform/win/base/win_error.h"

namespace pkgdi {

PrinterDcBackEnd::~PrinterDcBackEnd() = default;

namespace {

// The selected objects are kept twice: by value inside state, which is what the back end draws
// with, and by handle here, which SelectObject returns and DeleteObject compares. The two must
// change together. The back end is a borrowed pointer and has to outlive the DC.
struct Dc {
  PrinterDcBackEnd* backEnd = nullptr;
  DcState state;
  HGDIOBJ font = nullptr, pen = nullptr, brush = nullptr;
  struct Saved {
    DcState state;
    HGDIOBJ font, pen, brush;
  };
  std::vector<Saved> saved;
};

using GdiObject = std::variant<LOGFONTW, LOGPEN, LOGBRUSH>;

// One mutex guards all three maps. Every key in stock is also a key in objects, which
// LiveGdiObjects relies on when it subtracts the sizes. Only the presence of a stock key counts;
// the bool is not read.
struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, Dc> dcs;
  std::unordered_map<uintptr_t, GdiObject> objects;
  std::unordered_map<uintptr_t, bool> stock;  // never deleted
};

Table& table() {
  static Table t;
  return t;
}

// The caller must hold the table's lock, and may use the pointer only while holding it, since
// DeletePrinterDc can erase the entry as soon as the lock is free.
Dc* DcOf(HDC hdc) {
  auto it = table().dcs.find(reinterpret_cast<uintptr_t>(hdc));
  return it == table().dcs.end() ? nullptr : &it->second;
}

// Takes the lock itself, and std::mutex is not recursive, so a caller that already holds the lock
// would deadlock.
HGDIOBJ AddObject(GdiObject obj) {
  std::lock_guard<std::mutex> g(table().lock);
  uintptr_t h = pk::gdi::NewObjectHandle();
  table().objects.emplace(h, std::move(obj));
  return reinterpret_cast<HGDIOBJ>(h);
}

LOGFONTW SystemFont() {
  LOGFONTW lf{};
  // In a LOGFONTW a negative height asks for a character height, not a cell height.
  lf.lfHeight = -40;
  lf.lfWeight = FW_NORMAL;
  const char16_t face[] = u"Sans";
  // sizeof(face) covers the terminating zero as well: five char16_t, 10 bytes.
  std::memcpy(lf.lfFaceName, face, sizeof(face));
  return lf;
}

// Stock objects are made once and shared by every DC.
HGDIOBJ Stock(int i) {
  // The order of this array is the order of the indices in the switch below, so an entry added in
  // the middle shifts the cases after it.
  static const HGDIOBJ objs[] = {
      AddObject(LOGBRUSH{BS_SOLID, 0xFFFFFF, 0}), AddObject(LOGBRUSH{BS_SOLID, 0x000000, 0}),
      AddObject(LOGBRUSH{BS_NULL, 0, 0}),         AddObject(LOGPEN{PS_SOLID, POINT{1, 0}, 0x000000}),
      AddObject(LOGPEN{PS_NULL, POINT{0, 0}, 0}), AddObject(SystemFont()),
  };
  // Marking is a second step because AddObject has released the lock by the time it returns. As a
  // static initializer it runs once, and other threads wait for it, so no caller gets a stock
  // handle that DeleteObject could still erase.
  static bool marked = [] {
    std::lock_guard<std::mutex> g(table().lock);
    for (HGDIOBJ h : objs) table().stock[reinterpret_cast<uintptr_t>(h)] = true;
    return true;
  }();
  (void)marked;
  switch (i) {
    case WHITE_BRUSH: return objs[0];
    case BLACK_BRUSH: return objs[1];
    case NULL_BRUSH: return objs[2];
    case BLACK_PEN: return objs[3];
    case NULL_PEN: return objs[4];
    case SYSTEM_FONT: return objs[5];
    default: return nullptr;
  }
}

// Applies a selected object to the state.
void Apply(DcState& s, const GdiObject& obj) {
  // A variant holds one alternative at a time, so exactly one of these three tests matches and the
  // other two selections stay as they were.
  if (auto* f = std::get_if<LOGFONTW>(&obj)) s.font = *f;
  if (auto* p = std::get_if<LOGPEN>(&obj)) s.pen = *p;
  if (auto* b = std::get_if<LOGBRUSH>(&obj)) s.brush = *b;
}

// MM_TEXT: the window origin goes to the viewport origin. Summed wide and
// clamped, so no pair of origins overflows a coordinate.
LONG Shift(LONG v, LONG windowOrg, LONG viewportOrg) {
  // With v 100, window origin 30 and viewport origin 500 the result is 570. The widest case, about
  // 6.4 billion, still fits 64 bits and is then clamped to 2147483647.
  const int64_t d = int64_t(v) - windowOrg + viewportOrg;
  return static_cast<LONG>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

POINT Device(const Dc& dc, int x, int y) {
  return POINT{Shift(x, dc.state.windowOrg.x, dc.state.viewportOrg.x),
               Shift(y, dc.state.windowOrg.y, dc.state.viewportOrg.y)};
}

}  // namespace

HDC CreatePrinterDc(PrinterDcBackEnd* backEnd) {
  if (!backEnd) return nullptr;
  // Fetched before the lock is taken, because the first call to Stock adds its objects through
  // AddObject, which locks.
  HGDIOBJ font = Stock(SYSTEM_FONT), pen = Stock(BLACK_PEN), brush = Stock(WHITE_BRUSH);
  std::lock_guard<std::mutex> g(table().lock);
  uintptr_t h = pk::gdi::NewObjectHandle();
  Dc& dc = table().dcs[h];
  dc.backEnd = backEnd;
  dc.font = font;
  dc.pen = pen;
  dc.brush = brush;
  // Copies the stock values into the state so that it agrees with the three handles from the
  // start. The lookups cannot miss, as stock objects are never erased.
  Apply(dc.state, table().objects.at(reinterpret_cast<uintptr_t>(font)));
  Apply(dc.state, table().objects.at(reinterpret_cast<uintptr_t>(pen)));
  Apply(dc.state, table().objects.at(reinterpret_cast<uintptr_t>(brush)));
  return reinterpret_cast<HDC>(h);
}

// Erasing an unknown handle does nothing. The back end and the objects that were selected are left
// to their owners.
void DeletePrinterDc(HDC hdc) {
  std::lock_guard<std::mutex> g(table().lock);
  table().dcs.erase(reinterpret_cast<uintptr_t>(hdc));
}

size_t LiveGdiObjects() {
  std::lock_guard<std::mutex> g(table().lock);
  return table().objects.size() - table().stock.size();
}

HBRUSH NewBrushObject(const LOGBRUSH& brush, bool stock) {
  HGDIOBJ h = AddObject(brush);
  if (stock) {
    std::lock_guard<std::mutex> g(table().lock);
    table().stock[reinterpret_cast<uintptr_t>(h)] = true;
  }
  return static_cast<HBRUSH>(h);
}

// Copies the brush out under the lock, so the caller holds no reference into the table. On false
// the output is left untouched.
bool BrushOf(HGDIOBJ h, LOGBRUSH* brush) {
  std::lock_guard<std::mutex> g(table().lock);
  auto it = table().objects.find(reinterpret_cast<uintptr_t>(h));
  if (it == table().objects.end() || !std::holds_alternative<LOGBRUSH>(it->second)) return false;
  *brush = std::get<LOGBRUSH>(it->second);
  return true;
}

bool FontOf(HGDIOBJ h, LOGFONTW* font) {
  std::lock_guard<std::mutex> g(table().lock);
  auto it = table().objects.find(reinterpret_cast<uintptr_t>(h));
  if (it == table().objects.end() || !std::holds_alternative<LOGFONTW>(it->second)) return false;
  *font = std::get<LOGFONTW>(it->second);
  return true;
}

bool GetDcState(HDC hdc, DcState* state, PrinterDcBackEnd** backEnd) {
  std::lock_guard<std::mutex> g(table().lock);
  Dc* dc = DcOf(hdc);
  if (!dc) return false;
  if (state) *state = dc->state;
  if (backEnd) *backEnd = dc->backEnd;
  return true;
}

}  // namespace pkgdi

using namespace pkgdi;

namespace {

// Runs f with the DC and its back end outside the table's lock: the back end
// may call into the DC again (events that draw).
template <typename R, typename F>
R WithDc(HDC hdc, R failed, F f) {
  // f gets a snapshot, saved states included: what it changes is lost, and a DC deleted or altered
  // during the call does not disturb it. The back end itself is not copied and must stay alive
  // until f returns.
  Dc copy;
  {
    std::lock_guard<std::mutex> g(table().lock);
    Dc* dc = DcOf(hdc);
    if (!dc) {
      SetLastError(ERROR_INVALID_HANDLE);
      return failed;
    }
    copy = *dc;
  }
  return f(copy);
}

// Runs f on the DC under the table's lock.
template <typename R, typename F>
R Change(HDC hdc, R failed, F f) {
  // f runs with the lock held, so it must not call anything that locks the table again. A bad
  // handle gives the failure value without setting the last error.
  std::lock_guard<std::mutex> g(table().lock);
  Dc* dc = DcOf(hdc);
  return dc ? f(*dc) : failed;
}

}  // namespace

extern "C" {

int ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  if (cjInput < 0 || cjOutput < 0 || (cjInput > 0 && !lpInData)) return -1;
  return WithDc(hdc, -1, [&](Dc& dc) {
    // Without an output buffer the size passed on is 0, so the back end is not told of room that
    // does not exist.
    return dc.backEnd->Escape(iEscape, cjInput, lpInData, lpOutData ? cjOutput : 0, lpOutData);
  });
}

int StartPage(HDC hdc) {
  return WithDc(hdc, -1, [&](Dc& dc) { return dc.backEnd->StartPage(); });
}

int EndPage(HDC hdc) {
  return WithDc(hdc, -1, [&](Dc& dc) { return dc.backEnd->EndPage(); });
}

int GetDeviceCaps(HDC hdc, int index) {
  // A capability may itself be 0; a bad handle also sets ERROR_INVALID_HANDLE.
  return WithDc(hdc, 0, [&](Dc& dc) { return dc.backEnd->DeviceCaps(index); });
}

int SaveDC(HDC hdc) {
  std::lock_guard<std::mutex> g(table().lock);
  Dc* dc = DcOf(hdc);
  // At most 64 states are kept per DC. The result is the new depth counted from 1, so 0 is free to
  // mean failure.
  if (!dc || dc->saved.size() >= 64) return 0;
  dc->saved.push_back(Dc::Saved{dc->state, dc->font, dc->pen, dc->brush});
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int nSavedDC) {
  std::lock_guard<std::mutex> g(table().lock);
  Dc* dc = DcOf(hdc);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // A negative number counts back from the latest save. With three saved, -1 gives level 3 and -3
  // gives level 1, while -4 gives 0 and is refused, as is a plain 0.
  int level = nSavedDC < 0 ? n + 1 + nSavedDC : nSavedDC;
  if (level < 1 || level > n) return FALSE;
  // Copied first, because the resize destroys this entry along with those above it. Restoring
  // level 2 of 3 leaves only level 1.
  Dc::Saved s = dc->saved[level - 1];
  dc->saved.resize(level - 1);
  dc->state = s.state;
  dc->font = s.font;
  dc->pen = s.pen;
  dc->brush = s.brush;
  return TRUE;
}

int SetMapMode(HDC hdc, int iMode) {
  // MM_TEXT is the one mode there is, so nothing is stored and the previous mode reported is
  // MM_TEXT too.
  return Change(hdc, 0, [&](Dc&) { return iMode == MM_TEXT ? MM_TEXT : 0; });
}

UINT SetTextAlign(HDC hdc, UINT align) {
  return Change(hdc, 0xFFFFFFFFu, [&](Dc& dc) { return std::exchange(dc.state.textAlign, align); });
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* lppt) {
  return Change(hdc, FALSE, [&](Dc& dc) {
    if (lppt) *lppt = dc.state.viewportOrg;
    dc.state.viewportOrg = POINT{x, y};
    return TRUE;
  });
}

int SetBkMode(HDC hdc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return Change(hdc, 0, [&](Dc& dc) { return std::exchange(dc.state.bkMode, mode); });
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
  // The mask drops the top byte, so a stored colour never equals the failure value 0xFFFFFFFF.
  return Change(hdc, 0xFFFFFFFFu, [&](Dc& dc) { return std::exchange(dc.state.bkColor, color & 0xFFFFFF); });
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  return Change(hdc, 0xFFFFFFFFu, [&](Dc& dc) { return std::exchange(dc.state.textColor, color & 0xFFFFFF); });
}

// Only the removal of the clip region is supported: printer DCs of the host
// draw within the printable area.
int SelectClipRgn(HDC hdc, HRGN hrgn) {
  return Change(hdc, 0, [&](Dc&) { return hrgn ? 0 : 1; });
}

int SetROP2(HDC hdc, int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  return Change(hdc, 0, [&](Dc& dc) { return std::exchange(dc.state.rop2, rop2); });
}

BOOL GetWindowOrgEx(HDC hdc, POINT* lppoint) {
  if (!lppoint) return FALSE;
  return Change(hdc, FALSE, [&](Dc& dc) {
    *lppoint = dc.state.windowOrg;
    return TRUE;
  });
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* lppt) {
  return Change(hdc, FALSE, [&](Dc& dc) {
    if (lppt) *lppt = dc.state.windowOrg;
    dc.state.windowOrg = POINT{x, y};
    return TRUE;
  });
}

HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
  if (!lplf) return nullptr;
  return static_cast<HFONT>(AddObject(*lplf));
}

HPEN CreatePenIndirect(const LOGPEN* plpen) {
  if (!plpen || plpen->lopnStyle > PS_NULL) return nullptr;
  return static_cast<HPEN>(AddObject(*plpen));
}

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
  // A negative style becomes a huge unsigned number, -1 turning into 4294967295, and so fails the
  // upper limit in CreatePenIndirect.
  LOGPEN lp{static_cast<UINT>(iStyle), POINT{cWidth, 0}, color};
  return CreatePenIndirect(&lp);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush) {
  // Pattern brushes are refused here and come in through NewBrushObject. The hatch is checked only
  // for hatched brushes, since other styles do not use it.
  if (!plbrush || plbrush->lbStyle > BS_HATCHED || (plbrush->lbStyle == BS_HATCHED && plbrush->lbHatch > HS_DIAGCROSS))
    return nullptr;
  return static_cast<HBRUSH>(AddObject(*plbrush));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  LOGBRUSH lb{BS_SOLID, color, 0};
  return CreateBrushIndirect(&lb);
}

HGDIOBJ GetStockObject(int i) { return Stock(i); }

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  // A unique_lock, so that it can be released before the call to SelectBitmap.
  std::unique_lock<std::mutex> g(table().lock);
  Dc* dc = DcOf(hdc);
  auto it = table().objects.find(reinterpret_cast<uintptr_t>(h));
  if (dc && it == table().objects.end()) {
    // Bitmaps are kept by the screen's bitmap table.
    g.unlock();
    return pk::gdi::SelectBitmap(hdc, h);
  }
  if (!dc || it == table().objects.end()) return nullptr;
  // The kind of the object picks the slot; what is neither font nor pen must be a brush.
  HGDIOBJ* slot = std::holds_alternative<LOGFONTW>(it->second) ? &dc->font
                  : std::holds_alternative<LOGPEN>(it->second) ? &dc->pen
                                                               : &dc->brush;
  // The caller gets the old handle back, and can select it again to free the new object for
  // deletion.
  HGDIOBJ old = *slot;
  *slot = h;
  Apply(dc->state, it->second);
  return old;
}

// An object still selected into a DC is not deleted.
BOOL DeleteObject(HGDIOBJ ho) {
  std::lock_guard<std::mutex> g(table().lock);
  uintptr_t h = reinterpret_cast<uintptr_t>(ho);
  // Deleting a stock object reports success and changes nothing.
  if (table().stock.count(h)) return TRUE;
  if (!table().objects.count(h)) {
    // Palettes and bitmaps live in tables of their own. Both calls run under this table's lock, so
    // neither may come back to a function that takes it.
    if (pk::gdi::DeletePalette(ho)) return TRUE;
    bool bitmap = false;
    if (pk::gdi::DeleteBitmap(ho, &bitmap)) return TRUE;
    if (!bitmap) SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  for (auto& [k, dc] : table().dcs)
    if (dc.font == ho || dc.pen == ho || dc.brush == ho) return FALSE;
  // A pattern brush carries its bitmap's handle in lbHatch, and the bitmap goes with the brush.
  // This has to precede the erase, since b points into the entry.
  if (auto* b = std::get_if<LOGBRUSH>(&table().objects.at(h)); b && b->lbStyle == BS_PATTERN)
    pk::gdi::DeleteInternalBitmap(reinterpret_cast<HBITMAP>(b->lbHatch));
  table().objects.erase(h);
  return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
  if (c < 0 || (c > 0 && !lpString)) return FALSE;
  return WithDc(hdc, FALSE, [&](Dc& dc) {
    // The length comes from c, so zeros inside the text are passed on. A null string gets here
    // only with c at 0, and the empty literal keeps a null pointer from the constructor.
    return dc.backEnd->TextOut(dc.state, Device(dc, x, y), std::u16string(lpString ? lpString : u"", size_t(c)))
               ? TRUE
               : FALSE;
  });
}

// One line of text: DT_CALCRECT gives its size from the rectangle's top-left;
// otherwise the text is drawn at that corner. The result is the text height.
int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, RECT* lprc, UINT format) {
  if (!lpchText || !lprc) return 0;
  size_t n = 0;
  // A negative count means the text ends at its first zero.
  if (cchText < 0) {
    while (lpchText[n]) ++n;
  } else {
    n = static_cast<size_t>(cchText);
  }
  std::u16string text(lpchText, n);
  // Screen DCs break lines and place them in the rectangle.
  if (pk::gdi::IsScreenDc(hdc)) return pk::gdi::ScreenDrawTextW(hdc, text, lprc, format);
  return WithDc(hdc, 0, [&](Dc& dc) {
    SIZE size{0, 0};
    if (!dc.backEnd->MeasureText(dc.state, text, &size)) return 0;
    if (format & DT_CALCRECT) {
      // Only the right and bottom edges move. From left 10 and top 20, a text of 300 by 48 gives
      // right 310 and bottom 68, and the result is 48.
      lprc->right = lprc->left + size.cx;
      lprc->bottom = lprc->top + size.cy;
      return static_cast<int>(size.cy);
    }
    // On this path only the top-left corner places the text; the right and bottom edges are not
    // read.
    return dc.backEnd->TextOut(dc.state, Device(dc, lprc->left, lprc->top), text) ? static_cast<int>(size.cy) : 0;
  });
}

BOOL Polygon(HDC hdc, const POINT* apt, int cpt) {
  // The upper limit bounds the copy of the points made below.
  if (!apt || cpt < 2 || cpt > 65536) return FALSE;
  return WithDc(hdc, FALSE, [&](Dc& dc) {
    std::vector<POINT> pts;
    for (int i = 0; i < cpt; ++i) pts.push_back(Device(dc, apt[i].x, apt[i].y));
    return dc.backEnd->Polygon(dc.state, pts) ? TRUE : FALSE;
  });
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return WithDc(hdc, FALSE, [&](Dc& dc) {
    // Each corner is shifted and clamped by itself, and the corners are passed on in the order
    // given, without sorting left and right or top and bottom.
    POINT a = Device(dc, left, top), b = Device(dc, right, bottom);
    return dc.backEnd->Ellipse(dc.state, RECT{a.x, a.y, b.x, b.y}) ? TRUE : FALSE;
  });
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return WithDc(hdc, FALSE, [&](Dc& dc) {
    POINT a = Device(dc, left, top), b = Device(dc, right, bottom);
    return dc.backEnd->Rectangle(dc.state, RECT{a.x, a.y, b.x, b.y}) ? TRUE : FALSE;
  });
}

}  // extern "C"
