// The picture controls: the row handler that subclasses the statics, the
// subclass procedure that paints a fresh picture list at every WM_PAINT, the
// offscreen composition with magenta cut out of every sprite, and the picture
// sources (row bitmaps, model pictures with their conditions, the device
// picture and the colour sample).
#include "printer_interface/pages/preview_controls.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/printer_dc.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/module/win_resource.h"
#include "platform/ui/win_controls.h"
#include "printer_interface/pages/layout_preview.h"
#include "settings/access/setting_access.h"
#include "settings/model/color_adjust.h"
#include "settings/model/model_queries.h"
#include "settings/model/stamp_colors.h"
#include "settings/services/os_version.h"
#include "settings/access/setting_names.h"

namespace {

// Null until SetAboutTextsPainter installs a painter. The subclass procedure calls it straight
// after the device picture is painted, so what it draws lies over the picture.
AboutTextsPainter gAboutPainter = nullptr;

constexpr WORD kRecordPicture = 9;
// Places, not pictures: one of the ten is taken by the terminator.
constexpr DWORD kListStart = 10;
constexpr DWORD kListGrowth = 5;
constexpr DWORD kMaxPaletteColours = 256;

// The state icon controls are absent on purpose: they receive their image through STM_SETICON and
// need no painting of ours.
bool IsSubclassedControl(INT id) {
  switch (id) {
    case kRowPictureControl:
    case kLayoutControl:
    case kModelPictureControl:
    case kSubDialogLayoutControl:
    case kDevicePictureControl:
    case kColourSampleControl:
    case kPlainStaticControl:
    case kModeLayoutControl:
    case kRowPictureControl1:
    case kRowPictureControl2:
    case kRowPictureControl3: return true;
    default: return false;
  }
}

// The same test decides two things for a control: its picture comes from the bitmap id in its own
// row, and its background is a snapshot.
bool IsRowPicture(INT id) {
  return id == kRowPictureControl || id == kRowPictureControl1 || id == kRowPictureControl2 ||
         id == kRowPictureControl3;
}
bool IsLayoutPicture(INT id) {
  return id == kLayoutControl || id == kSubDialogLayoutControl || id == kModeLayoutControl;
}
// Controls whose background is what lay under them.
bool HasSnapshot(INT id) { return IsRowPicture(id) || id == kModelPictureControl; }
bool IsStateIcon(INT id) { return id == kStateIconControlA || id == kStateIconControlB; }

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  // A null or unreadable bitmap measures 0 by 0, which DrawPictureEntry reports as a failure
  // instead of drawing nothing silently.
  if (!bitmap || GetObjectW(bitmap, sizeof info, &info) == 0) return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight};
}

// A new empty list with room for `room` entries (the terminator included).
PictureEntry* NewPictureList(DWORD room) {
  // GPTR clears the memory, so a new list has a null bitmap in front and already counts as
  // terminated before anything is appended.
  return static_cast<PictureEntry*>(GlobalAlloc(GPTR, sizeof(PictureEntry) * room));
}

// A list of the one bitmap at 0, 0; the bitmap is deleted when the list
// cannot be made.
int SingleBitmapList(HBITMAP bitmap, PictureEntry** list) {
  PictureEntry* out = NewPictureList(2);
  if (!out) {
    // The caller hands the bitmap over for good, whatever the outcome, and must not delete it
    // after a failure.
    DeleteObject(bitmap);
    return kPictureNoMemory;
  }
  // The second entry stays zeroed from the allocation and ends the list.
  out[0] = PictureEntry{bitmap, 0, 0};
  *list = out;
  return kPictureOk;
}

// Appends, growing the list by 5 whenever fewer than two free entries remain
// so the terminator always fits: 1, 0 when memory runs out.
int AppendPictureEntry(PictureListPtr* list, DWORD* used, DWORD* room, HBITMAP bitmap, INT x, INT y) {
  // With 10 places and 8 used, the picture goes to index 8 and the terminator to index 9. With 9
  // used a single place is left, so the list first grows to 15. The unsigned subtraction cannot
  // wrap as long as used stays below room, which the terminator's place ensures.
  if (*room - *used < 2) {
    pk::GlobalPtr<PictureEntry> grown(NewPictureList(*room + kListGrowth));
    // The list is still untouched here and the bitmap still belongs to the caller, which has to
    // delete it.
    if (!grown) return 0;
    std::memcpy(grown.get(), list->get(), sizeof(PictureEntry) * *used);
    // The bitmaps move to the grown array: the old one goes without them.
    const pk::GlobalPtr<PictureEntry> old(list->release());
    list->reset(grown.release());
    *room += kListGrowth;
  }
  PictureEntry* entries = list->get();
  entries[*used] = PictureEntry{bitmap, x, y};
  ++*used;
  // The terminator is rewritten after each append, so the list can be walked or freed at any
  // moment between two appends.
  entries[*used] = PictureEntry{nullptr, 0, 0};
  return 1;
}

// The header, colour table and bits of a packed DIB lie within its bytes.
bool CheckPackedDib(const BITMAPINFOHEADER* header, DWORD bytes, pk::gdi::DibLayout* layout) {
  if (!header || bytes < sizeof(BITMAPINFOHEADER)) return false;
  if (!pk::gdi::ParseDib(header, bytes, DIB_RGB_COLORS, nullptr, layout)) return false;
  // The header size is compared first so that the subtraction cannot wrap: with 100 bytes and a
  // header part of 104, the unsigned difference would come out huge and let the picture through.
  return layout->headerBytes <= bytes && layout->ImageBytes() <= bytes - layout->headerBytes;
}

// The colours of a header's table: biClrUsed, or 2^bits up to 8 bits.
DWORD TableColours(const BITMAPINFOHEADER* header) {
  if (header->biClrUsed) return header->biClrUsed;
  // For example, 4 bits with biClrUsed 0 means 16 colours, while 24 bits with biClrUsed 0 means no
  // table at all.
  return header->biBitCount <= 8 ? (1u << header->biBitCount) : 0;
}

// A packed 24-bit DIB of the picture `scale` times as wide and high, each
// pixel repeated; empty when the picture cannot be read.
std::vector<BYTE> ScaledPackedDib(const BITMAPINFOHEADER* header, DWORD bytes, int scale) {
  pk::gdi::DibLayout in;
  if (!CheckPackedDib(header, bytes, &in) || scale < 1 || in.width <= 0 || in.height <= 0) return {};
  // The products are formed in 64 bits so that the size limit below tests the true values: 1500
  // pixels at scale 3 give 4500, and the result is empty.
  const int64_t width = int64_t(in.width) * scale, height = int64_t(in.height) * scale;
  if (width > 4096 || height > 4096) return {};
  // DIB rows are padded to four bytes: 10 pixels take 30 bytes, and the row becomes 32.
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  std::vector<BYTE> out(sizeof(BITMAPINFOHEADER) + stride * size_t(height), 0);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  // The positive height set below makes the result a bottom-up DIB, which is why the copy loop
  // writes its rows in reverse.
  h.biWidth = LONG(width);
  h.biHeight = LONG(height);
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  std::memcpy(out.data(), &h, sizeof h);
  const BYTE* pixels = reinterpret_cast<const BYTE*>(header) + in.headerBytes;
  for (int64_t y = 0; y < height; ++y) {  // from the top
    // Each source row serves scale output rows. With 3 source rows at scale 2, y = 5 reads picture
    // row 2 from the top, which is stored row 0 in a bottom-up source, and writes it to stored row
    // 0 of the result.
    const int64_t from = y / scale;
    const BYTE* row = pixels + size_t(in.topDown ? from : in.height - 1 - from) * in.stride;
    BYTE* to = out.data() + sizeof h + size_t(height - 1 - y) * stride;
    for (int64_t x = 0; x < width; ++x) {
      const COLORREF c = pk::gdi::DibPixel(in, row, int(x / scale));
      // A 24-bit DIB stores blue, green, red in that order.
      to[3 * x] = GetBValue(c);
      to[3 * x + 1] = GetGValue(c);
      to[3 * x + 2] = GetRValue(c);
    }
  }
  return out;
}

// Pictures that pass this test are converted through a logical palette; the others go through the
// plain GDI or resource loading calls.
bool UsesPalette(const BITMAPINFOHEADER* header) { return header->biBitCount == 8 || header->biClrUsed == 256; }

SheetContext* PageSheet(HWND page) { return GetWindowSheet(page); }

// A setting of the working pair as a number (zero-extended): 0, or 3.
int ReadNumber(const void* devMode, const void* settings, WORD id, uint64_t* value) {
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t v = 0;
  // On failure the caller's value is left as it was; callers test for any nonzero result.
  if (GetSettingValue(id, devMode, settings, &type, &size, &v) != 0) return kPictureSettingUnreadable;
  *value = v;
  return kPictureOk;
}

}  // namespace

void SetAboutTextsPainter(AboutTextsPainter painter) { gAboutPainter = painter; }

void FreePictureList(PictureEntry* list) {
  if (!list) return;
  // The walk relies on the null bitmap at the end, and the list owns its bitmaps, so none of them
  // may still be selected into a device context here.
  for (PictureEntry* e = list; e->bitmap; ++e) DeleteObject(e->bitmap);
  GlobalFree(list);
}

// ---- The row handler --------------------------------------------------------------------------------

LRESULT PreviewControlHandler(HandlerContext* context, UINT message, WPARAM, LPARAM, const ControlRow* row,
                              const void*) {
  // Without a sheet there is neither state nor a settings pair to work from, so the row is left
  // alone.
  if (!context || !row || !context->sheet) return 0;
  HWND page = context->window;
  const INT id = row->controlId;
  HWND control = GetDlgItem(page, id);
  SheetState* state = context->sheet->state;
  HMODULE module = GetPagesResourceModule();
  switch (message) {
    case WM_INITDIALOG:
      if (!IsSubclassedControl(id) || !control || !state) break;
      // The class's own procedure is saved from the first control only, so
      // a control subclassed again never becomes its own saved procedure.
      if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC)) == &PreviewControlWndProc) break;
      // One saved procedure serves all the subclassed controls of the sheet, which requires them
      // to share the same window class.
      if (!state->staticProcedure)
        state->staticProcedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC));
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PreviewControlWndProc));
      break;
    case kMsgRefresh:
      if (id == kLayoutControl || id == kModelPictureControl || id == kSubDialogLayoutControl ||
          id == kColourSampleControl || id == kPlainStaticControl || id == kModeLayoutControl) {
        // FALSE asks for no erasing. An erase would make the subclass procedure drop the model
        // picture's snapshot and take a new one from a control that already shows its pictures.
        if (control) InvalidateRect(control, nullptr, FALSE);
      } else if (IsStateIcon(id)) {
        SetStateIcon(module, page, context->devMode, id);
      }
      break;
    case PSN_SETACTIVE:
      // The sample has to be in place before the colour control paints, since
      // LoadColourSamplePicture does not load it itself and reports a missing picture without it.
      if (id == kColourSampleControl && state && !GetColourSampleData(state)) LoadColourSampleData(module, state);
      if (IsStateIcon(id)) SetStateIcon(module, page, context->devMode, id);
      // Settings may have changed while another page was active, and these two pictures depend on
      // them, so they are built again.
      if ((id == kLayoutControl || id == kModelPictureControl) && control) InvalidateRect(control, nullptr, FALSE);
      break;
    case PSN_KILLACTIVE:
    case PSN_APPLY:
    case PSN_RESET:
      // Freeing is tied to the colour sample's own row, as loading is, so the rows of other
      // controls leave the data alone.
      if (id == kColourSampleControl && state) FreeColourSampleData(state);
      break;
    default: break;
  }
  return 0;
}

LRESULT PreviewControlWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND page = GetParent(window);
  HMODULE module = GetPagesResourceModule();
  const INT id = GetDlgCtrlID(window);
  SheetState* state = page ? GetWindowSheetState(page) : nullptr;
  if (!page || !module || !id || !state) return 0;
  // Messages we do not handle go to this procedure, and WM_PAINT goes there too once our own
  // painting is finished.
  WNDPROC saved = state->staticProcedure;
  if (message == WM_ERASEBKGND) {
    if (HasSnapshot(id)) {
      // CaptureControlBackground keeps a snapshot that already exists, so the old one must be
      // removed first or the control would go on showing an outdated background.
      RemoveControlResource(state, id);
      CaptureControlBackground(window);
    }
    // Nonzero tells Windows the background is dealt with. The paint fills it in together with the
    // pictures.
    return 1;
  }
  // The plain static paints itself: no paint of ours validates it first.
  if (message != WM_PAINT || id == kPlainStaticControl)
    return saved ? CallWindowProcW(saved, window, message, wParam, lParam) : 0;

  PAINTSTRUCT ps{};
  // BeginPaint validates the window. When the saved procedure receives WM_PAINT at the end, it
  // finds nothing left to repaint and does not draw over our picture.
  BeginPaint(window, &ps);
  SheetContext* sheet = PageSheet(page);
  void* devMode = sheet ? sheet->working.devMode : nullptr;
  void* settings = sheet ? sheet->working.settings : nullptr;
  PictureEntry* list = nullptr;
  HPALETTE palette = nullptr;
  // Not a success code, so a control that matches none of the branches below gets no painting.
  int built = -1;
  BOOL transparent = TRUE;
  INT background = kBackgroundFace;
  if (IsRowPicture(id)) {
    built = LoadRowPicture(module, page, id, &list);
    background = kBackgroundSnapshot;
  } else if (IsLayoutPicture(id)) {
    built = BuildLayoutPicture(module, page, devMode, &list);
    // Layout pictures lie on the tiled pattern bitmap rather than on what the dialog shows beneath
    // them.
    background = kBackgroundPattern;
  } else if (id == kModelPictureControl) {
    built = BuildModelPictureList(window, page, id, devMode, settings, &list);
    background = kBackgroundSnapshot;
  } else if (id == kDevicePictureControl) {
    built = LoadDevicePictureList(module, page, window, state, &list);
  } else if (id == kColourSampleControl) {
    built = LoadColourSamplePicture(module, window, page, devMode, &list, &palette);
    // The sample is copied opaque and straight to the window. No background is filled in that
    // case, so the mode set next is not looked at.
    transparent = FALSE;
    background = 0;
  }
  // The list lives for one paint. The holder gives it up on return, which matters because a
  // transparent draw alters the bitmaps in it.
  const PictureListPtr heldList(list);
  if (built == kPictureOk && list) {
    PaintPictureControl(module, window, list, palette, transparent, background);
    if (id == kDevicePictureControl && gAboutPainter) {
      // The window is painted by now, and a fresh device context keeps the texts independent of
      // whatever the picture drawing selected.
      HDC dc = GetDC(window);
      if (dc) {
        gAboutPainter(dc, page, state);
        ReleaseDC(window, dc);
      }
    }
  }
  // The palette was selected out of the window's device context by DrawPictureList, so it can be
  // deleted here.
  if (palette) DeleteObject(palette);
  EndPaint(window, &ps);
  return saved ? CallWindowProcW(saved, window, WM_PAINT, wParam, lParam) : 0;
}

// ---- Painting ---------------------------------------------------------------------------------------

int PaintPictureControl(HMODULE module, HWND window, const PictureEntry* list, HPALETTE palette, BOOL transparent,
                        INT backgroundMode) {
  if (!window || !list) return kPictureBadArguments;
  // A context from GetDC is not clipped to the update region, so the whole client area is redrawn
  // even when a small part of it was invalid.
  HDC dc = GetDC(window);
  if (!dc) return kPictureGdiFailed;
  RECT client{};
  GetClientRect(window, &client);
  // The transparent flag is passed twice: pictures with cut-out parts need both the offscreen
  // image and a filled background, while an opaque picture needs neither.
  const int r = DrawPictureList(module, window, dc, &client, list, palette, transparent, transparent, backgroundMode);
  ReleaseDC(window, dc);
  return r == kPictureOk ? kPictureOk : kPictureGdiFailed;
}

// In offscreen mode the background and sprites are put together in a memory image that reaches the
// screen in a single copy. If any step fails, that copy is skipped and the window keeps what it
// showed.
int DrawPictureList(HMODULE module, HWND window, HDC dc, const RECT* rect, const PictureEntry* list, HPALETTE palette,
                    BOOL offscreen, BOOL fill, INT backgroundMode) {
  if (!dc || !rect || !list) return kPictureBadArguments;
  const int width = rect->right - rect->left, height = rect->bottom - rect->top;
  // An empty area counts as success: there is nothing to show, and no bitmap could be made for it.
  if (width <= 0 || height <= 0) return kPictureOk;
  HPALETTE oldPalette = nullptr;
  if (palette) {
    oldPalette = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
  }
  HDC target = dc;
  HDC memory = nullptr;
  HBITMAP image = nullptr;
  HGDIOBJ oldImage = nullptr;
  int result = kPictureOk;
  RECT area = *rect;
  if (offscreen) {
    memory = CreateCompatibleDC(dc);
    // The bitmap is made compatible with dc and not with the new memory context, because a fresh
    // memory context holds a monochrome bitmap and would yield a monochrome image.
    image = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (!image) result = kPictureGdiFailed;
    else {
      oldImage = SelectObject(memory, image);
      if (palette) {
        SelectPalette(memory, palette, FALSE);
        RealizePalette(memory);
      }
      target = memory;
      // Inside the image the origin is 0, 0; the rectangle's own offset comes back in the final
      // copy.
      area = RECT{0, 0, width, height};
    }
  }
  if (result == kPictureOk && fill && FillPictureBackground(module, window, target, &area, backgroundMode, palette))
    result = kPictureGdiFailed;
  for (const PictureEntry* e = list; result == kPictureOk && e->bitmap; ++e) {
    PictureEntry at = *e;
    // Entry positions are relative to the rectangle. With left = 20 and x = 5, direct drawing must
    // go to 25, whereas offscreen drawing stays at 5 and the final copy adds the 20.
    if (!offscreen) {
      at.x += rect->left;
      at.y += rect->top;
    }
    // The offscreen flag doubles as the transparency flag, so magenta is cut out in the memory
    // image and copied as it is when drawing directly.
    if (DrawPictureEntry(module, target, &at, palette, offscreen)) result = kPictureGdiFailed;
  }
  if (offscreen && result == kPictureOk && !BitBlt(dc, rect->left, rect->top, width, height, memory, 0, 0, SRCCOPY))
    result = kPictureGdiFailed;
  if (memory) {
    // GDI does not delete a bitmap while it is selected, so the image is taken out of its context
    // before both are deleted.
    if (oldImage) SelectObject(memory, oldImage);
    DeleteDC(memory);
  }
  if (image) DeleteObject(image);
  // The caller owns the palette and deletes it after painting, so it must not stay selected here.
  if (palette) SelectPalette(dc, oldPalette, FALSE);
  return result;
}

// Fills the area with a tiled pattern, the control's snapshot or the dialog face colour. The face
// colour also serves as the fallback when no snapshot was stored, for example when
// CaptureControlBackground declined to take one.
int FillPictureBackground(HMODULE module, HWND window, HDC dc, const RECT* rect, INT mode, HPALETTE palette) {
  if (!dc || !rect) return kPictureBadArguments;
  if (mode == kBackgroundPattern) {
    HPALETTE own = palette;
    HBITMAP pattern = LoadPaletteBitmap(module, window, kPatternBitmap, &own);
    // The loader makes a palette if the caller had none. That one belongs to this function, while
    // the caller's own palette must survive.
    if (own != palette) DeleteObject(own);
    if (!pattern) return kPictureMissing;
    HBRUSH brush = CreatePatternBrush(pattern);
    // A pattern brush keeps its own copy of the bitmap, so the bitmap can go at once.
    DeleteObject(pattern);
    if (!brush) return kPictureGdiFailed;
    FillRect(dc, rect, brush);
    DeleteObject(brush);
    return kPictureOk;
  }
  if (mode == kBackgroundSnapshot && window) {
    const ControlResource* snapshot = FindControlResource(GetWindowSheetState(GetParent(window)), GetDlgCtrlID(window));
    if (snapshot && snapshot->objects[0]) {
      HDC source = CreateCompatibleDC(dc);
      if (!source) return kPictureGdiFailed;
      HGDIOBJ old = SelectObject(source, snapshot->objects[0]);
      const SIZE size = BitmapSize(static_cast<HBITMAP>(snapshot->objects[0]));
      // The copy is limited to the smaller of the snapshot and the area, so nothing is read from
      // beyond the bitmap. A control grown since the capture is covered only up to the old size.
      const BOOL ok = BitBlt(dc, rect->left, rect->top, std::min<LONG>(size.cx, rect->right - rect->left),
                             std::min<LONG>(size.cy, rect->bottom - rect->top), source, 0, 0, SRCCOPY);
      SelectObject(source, old);
      DeleteDC(source);
      return ok ? kPictureOk : kPictureGdiFailed;
    }
  }
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  if (!face) return kPictureGdiFailed;
  FillRect(dc, rect, face);
  DeleteObject(face);
  return kPictureOk;
}

// A transparent draw overwrites the magenta parts of the entry's bitmap with black, so a list is
// good for one such draw and must be built anew for the next.
int DrawPictureEntry(HMODULE, HDC dc, const PictureEntry* entry, HPALETTE palette, BOOL transparent) {
  if (!dc || !entry || !entry->bitmap) return kPictureBadArguments;
  const SIZE size = BitmapSize(entry->bitmap);
  if (size.cx <= 0 || size.cy <= 0) return kPictureGdiFailed;
  HDC picture = CreateCompatibleDC(dc);
  if (!picture) return kPictureGdiFailed;
  HGDIOBJ oldPicture = SelectObject(picture, entry->bitmap);
  if (palette) SelectPalette(picture, palette, FALSE);
  int result = kPictureOk;
  if (!transparent) {
    if (!BitBlt(dc, entry->x, entry->y, size.cx, size.cy, picture, 0, 0, SRCCOPY)) result = kPictureGdiFailed;
  } else {
    HDC maskDc = CreateCompatibleDC(dc);
    // The context passed for a transparent draw has the composition image selected, so the mask
    // takes on that image's colour format.
    HBITMAP mask = maskDc ? CreateCompatibleBitmap(dc, size.cx, size.cy) : nullptr;
    if (!mask) {
      result = kPictureGdiFailed;
    } else {
      HGDIOBJ oldMask = SelectObject(maskDc, mask);
      // The picture is read by the mask before it is cut.
      SelectObject(picture, oldPicture);
      result = BuildTransparencyMask(maskDc, entry->bitmap, size);
      // A bitmap can be selected into one device context at a time. The mask builder has let go of
      // it, so it can return here to be cut.
      SelectObject(picture, entry->bitmap);
      if (result == kPictureOk) {
        // The mask is white on magenta and black elsewhere. The first AND keeps the background
        // under magenta and blackens the sprite's shape. The mask is then inverted, and the second
        // AND turns the picture's magenta black. The final OR joins the two, since each is black
        // where the other has colour. A failing step stops those after it.
        const bool ok = BitBlt(dc, entry->x, entry->y, size.cx, size.cy, maskDc, 0, 0, SRCAND) &&
                        PatBlt(maskDc, 0, 0, size.cx, size.cy, DSTINVERT) &&
                        BitBlt(picture, 0, 0, size.cx, size.cy, maskDc, 0, 0, SRCAND) &&
                        BitBlt(dc, entry->x, entry->y, size.cx, size.cy, picture, 0, 0, SRCPAINT);
        if (!ok) result = kPictureGdiFailed;
      }
      SelectObject(maskDc, oldMask);
    }
    if (maskDc) DeleteDC(maskDc);
    if (mask) DeleteObject(mask);
  }
  SelectObject(picture, oldPicture);
  DeleteDC(picture);
  return result;
}

// Leaves a mask in dc that is white where the bitmap is magenta and black elsewhere. The mask
// bitmap must already be selected into dc, and the picture must not be selected anywhere, because
// it is selected into a context of this function's own.
int BuildTransparencyMask(HDC dc, HBITMAP bitmap, SIZE size) {
  if (!dc || !bitmap || size.cx <= 0 || size.cy <= 0) return kPictureBadArguments;
  HDC work = CreateCompatibleDC(dc);
  HDC source = CreateCompatibleDC(dc);
  // Made from dc, whose selected mask bitmap has a colour format; a new memory context alone would
  // give a monochrome bitmap and lose the colours to compare.
  HBITMAP workBitmap = (work && source) ? CreateCompatibleBitmap(dc, size.cx, size.cy) : nullptr;
  HBRUSH magenta = CreateSolidBrush(kTransparentColour);
  int result = workBitmap && magenta ? kPictureOk : kPictureGdiFailed;
  HGDIOBJ oldWork = nullptr, oldSource = nullptr;
  if (result == kPictureOk) {
    oldWork = SelectObject(work, workBitmap);
    oldSource = SelectObject(source, bitmap);
    // Magenta inverted is green; XORed with the picture, magenta becomes white.
    const RECT all{0, 0, size.cx, size.cy};
    FillRect(work, &all, magenta);
    // A red pixel 255, 0, 0 XORed with green 0, 255, 0 gives 255, 255, 0. That is not white, so
    // the later steps turn it black.
    const bool ok = PatBlt(work, 0, 0, size.cx, size.cy, DSTINVERT) &&
                    BitBlt(work, 0, 0, size.cx, size.cy, source, 0, 0, SRCINVERT);
    // The picture is released at once because the caller selects it again right after this
    // function.
    SelectObject(source, oldSource);
    if (!ok) result = kPictureGdiFailed;
  }
  BITMAPINFOHEADER format{};
  format.biSize = sizeof format;
  if (result == kPictureOk) {
    // GetDIBits and SetDIBits need a bitmap that is not selected into a device context.
    SelectObject(work, oldWork);
    // With no buffer and a bit count of 0, GetDIBits reports the bitmap's format, and its depth
    // picks one of the two ways below.
    if (!GetDIBits(work, workBitmap, 0, static_cast<UINT>(size.cy), nullptr, reinterpret_cast<BITMAPINFO*>(&format),
                   DIB_RGB_COLORS))
      result = kPictureGdiFailed;
  }
  if (result == kPictureOk && (format.biBitCount == 16 || format.biBitCount == 32)) {
    // Read as 8 bits: every index that is not white becomes black.
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = size.cx;
    info.header.biHeight = size.cy;
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biCompression = BI_RGB;
    // Rows of an 8-bit DIB are padded to four bytes: a width of 10 gives a stride of 12.
    const size_t stride = (static_cast<size_t>(size.cx) + 3) & ~size_t{3};
    const auto heldBits = pk::GlobalNew<BYTE>(stride * static_cast<size_t>(size.cy));
    BYTE* bits = heldBits.get();
    if (!bits || GetDIBits(work, workBitmap, 0, static_cast<UINT>(size.cy), bits, reinterpret_cast<BITMAPINFO*>(&info),
                           DIB_RGB_COLORS) == 0) {
      result = kPictureGdiFailed;
    } else {
      // A used count of 0 stands for the full table of 256.
      const DWORD colours = info.header.biClrUsed ? std::min<DWORD>(info.header.biClrUsed, 256) : 256;
      // -1 means not found. If white stays at -1, no index equals it, the whole mask turns black
      // and the picture is drawn opaque throughout.
      int white = -1, black = -1;
      for (DWORD k = 0; k < colours; ++k) {
        const RGBQUAD& q = info.colours[k];
        if (white < 0 && q.rgbRed == 255 && q.rgbGreen == 255 && q.rgbBlue == 255) white = static_cast<int>(k);
        if (black < 0 && q.rgbRed == 0 && q.rgbGreen == 0 && q.rgbBlue == 0) black = static_cast<int>(k);
      }
      // A picture without pure green has no black in its table, one without
      // magenta no white: the table is made to hold both rather than the
      // picture being dropped.
      if (black < 0) {
        // Picks index 0, or index 1 when white sits at 0.
        for (DWORD k = 0; k < colours && black < 0; ++k)
          if (static_cast<int>(k) != white) black = static_cast<int>(k);
        // Replacing this colour costs nothing: each pixel that is not white receives this very
        // index in the loop below.
        if (black >= 0) info.colours[black] = RGBQUAD{0, 0, 0, 0};
      }
      for (int y = 0; y < size.cy; ++y) {
        BYTE* row = bits + stride * static_cast<size_t>(y);
        for (int x = 0; x < size.cx; ++x)
          if (row[x] != white) row[x] = static_cast<BYTE>(black);
      }
      if (SetDIBits(work, workBitmap, 0, static_cast<UINT>(size.cy), bits, reinterpret_cast<BITMAPINFO*>(&info),
                    DIB_RGB_COLORS) == 0)
        result = kPictureGdiFailed;
      // Selected again only after SetDIBits has written the new bits.
      SelectObject(work, workBitmap);
      if (result == kPictureOk && !BitBlt(dc, 0, 0, size.cx, size.cy, work, 0, 0, SRCCOPY)) result = kPictureGdiFailed;
    }
  } else if (result == kPictureOk) {
    // Through a monochrome bitmap: white stays white, all else becomes black.
    HDC monoDc = CreateCompatibleDC(dc);
    HBITMAP mono = monoDc ? CreateBitmap(size.cx, size.cy, 1, 1, nullptr) : nullptr;
    if (!mono) {
      result = kPictureGdiFailed;
    } else {
      HGDIOBJ oldMono = SelectObject(monoDc, mono);
      SelectObject(work, workBitmap);
      // When a colour bitmap is copied to a monochrome one, pixels equal to the source context's
      // background colour become white and the others black. The copy back uses the default black
      // text and white background colours of the mask context.
      SetBkColor(work, RGB(255, 255, 255));
      const bool ok = BitBlt(monoDc, 0, 0, size.cx, size.cy, work, 0, 0, SRCCOPY) &&
                      BitBlt(dc, 0, 0, size.cx, size.cy, monoDc, 0, 0, SRCCOPY);
      if (!ok) result = kPictureGdiFailed;
      SelectObject(monoDc, oldMono);
    }
    if (monoDc) DeleteDC(monoDc);
    if (mono) DeleteObject(mono);
  }
  if (work) {
    // The work bitmap has to leave its context before it can be deleted; putting back an object
    // that is already selected does no harm.
    if (oldWork) SelectObject(work, oldWork);
    DeleteDC(work);
  }
  if (source) DeleteDC(source);
  if (workBitmap) DeleteObject(workBitmap);
  if (magenta) DeleteObject(magenta);
  return result;
}

// Copies what the window area shows at the time of the erase message, before our own paint puts
// pictures there. Taken later, the snapshot would contain the sprites themselves.
int CaptureControlBackground(HWND window) {
  SheetState* state = GetWindowSheetState(GetParent(window));
  const INT id = GetDlgCtrlID(window);
  if (!state || !id) return kPictureBadArguments;
  // An existing snapshot is kept, so whoever wants a new one must remove the old one first.
  if (FindControlResource(state, id)) return kPictureOk;
  // Before version 5.1 the background falls back to the face colour.
  if (!IsWindowsXpOrLater()) return kPictureOk;
  RECT client{};
  GetClientRect(window, &client);
  // An empty control has nothing to copy and is not treated as an error.
  if (client.right <= 0 || client.bottom <= 0) return kPictureOk;
  HDC dc = GetDC(window);
  if (!dc) return kPictureGdiFailed;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP snapshot = memory ? CreateCompatibleBitmap(dc, client.right, client.bottom) : nullptr;
  int result = kPictureGdiFailed;
  if (snapshot) {
    HGDIOBJ old = SelectObject(memory, snapshot);
    const BOOL ok = BitBlt(memory, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    // The snapshot keeps its bitmap alone (not selected anywhere), so
    // removing it deletes it.
    if (ok && AddControlResource(state, id, snapshot, nullptr)) {
      // The sheet state owns the bitmap from here on; clearing the variable keeps the cleanup
      // below from deleting it.
      snapshot = nullptr;
      result = kPictureOk;
    }
  }
  if (snapshot) DeleteObject(snapshot);
  if (memory) DeleteDC(memory);
  ReleaseDC(window, dc);
  return result;
}

// ---- Picture sources ----------------------------------------------------------------------------------

int LoadRowPicture(HMODULE module, HWND page, INT controlId, PictureEntry** list) {
  if (!list) return kPictureBadArguments;
  *list = nullptr;
  SheetState* state = GetWindowSheetState(page);
  if (!module || !state) return kPictureBadArguments;
  const ControlRow* rows = nullptr;
  INT count = 0;
  // The rows searched are those of the active page, so a control of another page is found only if
  // its id also occurs there.
  if (!GetPageControlRows(state, GetActivePageId(state), &rows, &count)) return kPictureBadArguments;
  const ControlRow* row = FindRowByControlId(rows, count, controlId);
  // The row's params are taken to be RowPictureParams without a check, so a row with one of these
  // control ids must carry that type.
  const auto* params = row ? static_cast<const RowPictureParams*>(row->params) : nullptr;
  if (!params || params->bitmapId == 0) return kPictureMissing;
  HBITMAP bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(params->bitmapId));
  if (!bitmap) return kPictureMissing;
  return SingleBitmapList(bitmap, list);
}

namespace {

// One condition against the working pair: 1 matches, 0 not, -1 the setting
// cannot be read.
int TestPictureCondition(const ConditionItem& c, const void* devMode, const void* settings) {
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  if (GetSettingValue(c.settingId, devMode, settings, &type, &size, &value) != 0) return -1;
  // The expected value, read no further than its stored bytes.
  const BYTE* data = c.count ? c.data : nullptr;
  // An item without data has no bytes to read and compares as unequal, whatever the type.
  const size_t bytes = data ? c.itemSize : 0;
  bool equal = false;
  auto expected = [&](size_t width) {
    uint64_t v = 0;
    // Missing bytes stay zero: on little-endian Windows a stored single byte 5 compared at width 4
    // reads as 5.
    std::memcpy(&v, data, std::min(width, bytes));
    return v;
  };
  switch (type) {
    case 1:
    case 4:
    case 5: equal = data && static_cast<uint32_t>(value) == static_cast<uint32_t>(expected(4)); break;
    case 2:
    case 3: equal = data && static_cast<uint16_t>(value) == static_cast<uint16_t>(expected(2)); break;
    case 8: equal = data && static_cast<uint8_t>(value) == static_cast<uint8_t>(expected(1)); break;
    case 6: {
      // For this type the value carries the address of a text instead of a number.
      const auto* text = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(value));
      if (!data || !text) break;
      const size_t chars = bytes / sizeof(WCHAR);
      size_t k = 0;
      equal = true;
      for (; k < chars; ++k) {
        WCHAR want = 0;
        // Copied bytewise because the stored data need not be aligned for WCHAR.
        std::memcpy(&want, data + k * sizeof(WCHAR), sizeof want);
        if (text[k] != want) {
          equal = false;
          break;
        }
        if (want == 0) break;
      }
      // The stored text may lack a terminator. If it holds two characters that both match, the
      // setting's text must end there too, so a third character makes it unequal.
      if (equal && k == chars && text[k] != 0) equal = false;
      break;
    }
    default: break;
  }
  // Comparison 2 asks for inequality. It also turns the unequal result for missing data or an
  // unknown type into a match.
  if (c.comparison == 2) equal = !equal;
  return equal ? 1 : 0;
}

// 1 shown, 0 not, -1 a setting cannot be read.
int EvaluatePictureConditions(const PictureRecord* picture, const void* devMode, const void* settings) {
  // The conditions form groups: join 2 links alternatives, 3 or 4 closes a group, and other values
  // require the next condition as well. The picture is shown as soon as one group holds; a picture
  // without conditions is shown too.
  const int count = picture->chained ? picture->chainedCount : 0;
  if (count == 0) return 1;
  auto join = [&](int i) { return picture->chained[i].join; };
  auto ends = [&](int i) { return join(i) == 3 || join(i) == 4; };
  bool last = false;
  int i = 0;
  while (i < count) {
    const int m = TestPictureCondition(picture->chained[i].condition, devMode, settings);
    if (m < 0) return -1;
    last = m == 1;
    if (last) {
      if (ends(i)) return 1;
      if (join(i) == 2) {
        // One true alternative settles its run, so the rest is skipped. With joins 2, 2, 3 and the
        // first condition true, j stops at index 2, which closes the group, and the picture is
        // shown.
        int j = i + 1;
        while (j < count && join(j) == 2) ++j;
        if (j < count && ends(j)) return 1;
        i = j + 1;
        continue;
      }
      ++i;
      continue;
    }
    // A failed alternative leaves the decision to the next one.
    if (join(i) == 2) {
      ++i;
      continue;
    }
    // A failed required condition ruins the rest of its group. With joins 1, 3, 3 and the first
    // condition false, k stops at 1 and testing goes on with index 2.
    int k = i;
    while (k < count && !ends(k)) ++k;
    i = k < count ? k + 1 : i + 1;
  }
  // Reached when no closing join settled the matter; the last condition tested then decides.
  return last ? 1 : 0;
}

}  // namespace

// Walks the model's picture records and collects those whose conditions hold for the current
// settings. If none is shown the result is still success with an empty list, and the control
// paints its background alone.
int BuildModelPictureList(HWND window, HWND page, INT, const void* devMode, const void* settings, PictureEntry** list) {
  if (!list) return kPictureBadArguments;
  *list = nullptr;
  SheetState* state = GetWindowSheetState(page);
  DeviceModel* model = state ? state->model : nullptr;
  if (!window || !devMode || !model) return kPictureBadArguments;
  DWORD used = 0, room = kListStart;
  PictureListPtr out(NewPictureList(room));
  if (!out) return kPictureNoMemory;
  HDC dc = GetDC(window);
  int result = kPictureOk;
  // Record numbers start at 1, and status 2 marks the end of the records.
  for (DWORD n = 1;; ++n) {
    ModelRecord* record = nullptr;
    const ModelStatus s = LoadModelRecordByIndex(true, model->primary, model->secondary, kRecordPicture, n, &record);
    if (s == 2) break;
    // Held from here so that the record is released on each way out of this pass, the breaks
    // included.
    const pk::OwnedRecord<ModelRecord, ReleaseModelRecord> heldRecord(record);
    if (s != 0 || !record) {
      result = kPictureModelReadFailed;
      break;
    }
    const int shown = EvaluatePictureConditions(static_cast<const PictureRecord*>(record), devMode, settings);
    // An unreadable setting fails the whole list, so no picture is shown on a guess.
    if (shown < 0) {
      result = kPictureSettingUnreadable;
      break;
    }
    if (shown == 1) {
      WORD x = 0, y = 0;
      BYTE* data = nullptr;
      DWORD bytes = 0;
      const ModelStatus p = LoadRecordPicture(model->primary, model->secondary, record, &x, &y, &data, &bytes);
      const pk::GlobalPtr<BYTE> heldData(data);
      if (p != 0) {
        result = kPictureModelReadFailed;
        break;
      }
      // A picture that cannot be made (a header, table or bits beyond its
      // record, another depth) is left out.
      const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(data);
      pk::gdi::DibLayout layout;
      HBITMAP bitmap = nullptr;
      // Both the context and the DIB check come before CreateDIBitmap, which reads the table and
      // bits without knowing how many bytes there are.
      if (dc && CheckPackedDib(header, bytes, &layout) &&
          (layout.bitsPerPixel == 1 || layout.bitsPerPixel == 4 || layout.bitsPerPixel == 8 ||
           layout.bitsPerPixel == 24 || header->biClrUsed != 0))
        bitmap = CreateDIBitmap(dc, header, CBM_INIT, data + layout.headerBytes,
                                reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
      if (bitmap && !AppendPictureEntry(&out, &used, &room, bitmap, x, y)) {
        // The bitmap did not get into the list, so nothing else would delete it.
        DeleteObject(bitmap);
        result = kPictureNoMemory;
        break;
      }
    }
  }
  if (dc) ReleaseDC(window, dc);
  if (result != kPictureOk) return result;
  *list = out.release();
  return kPictureOk;
}

int LoadDevicePictureList(HMODULE, HWND page, HWND window, SheetState* state, PictureEntry** list) {
  if (!list) return kPictureBadArguments;
  *list = nullptr;
  if (!state) state = GetWindowSheetState(page);
  if (!state || !state->model || !window) return kPictureBadArguments;
  WORD width = 0, height = 0;
  DWORD bytes = 0;
  const pk::GlobalPtr<BYTE> held(
      LoadDevicePicture(state->model->primary, state->model->secondary, &width, &height, &bytes));
  const BYTE* data = held.get();
  if (!data) return kPictureModelReadFailed;
  // A picture smaller than the control the about dialog gave it is drawn
  // the whole times larger that fit, as the dialog was laid out for it.
  RECT client{};
  GetClientRect(window, &client);
  // A picture of 120 by 90 in a client area of 300 by 200 gives 300 / 120 = 2 and 200 / 90 = 2, so
  // it is drawn twice as large. A picture larger than the control gives 0, which is raised to 1.
  const int scale = width && height ? std::max<int>(1, std::min(client.right / width, client.bottom / height)) : 1;
  HPALETTE palette = nullptr;
  HBITMAP bitmap = nullptr;
  if (scale > 1) {
    std::vector<BYTE> scaled = ScaledPackedDib(reinterpret_cast<const BITMAPINFOHEADER*>(data), bytes, scale);
    if (!scaled.empty())
      bitmap = CreateBitmapFromPackedDib(window, reinterpret_cast<const BITMAPINFOHEADER*>(scaled.data()),
                                         static_cast<DWORD>(scaled.size()), &palette);
  }
  // Also the way out when the enlarged copy could not be made: the picture then appears at its own
  // size.
  if (!bitmap)
    bitmap = CreateBitmapFromPackedDib(window, reinterpret_cast<const BITMAPINFOHEADER*>(data), bytes, &palette);
  // The palette was needed just for converting the pixels to the device format, and the list has
  // no place to pass it on.
  if (palette) DeleteObject(palette);
  if (!bitmap) return kPictureGdiFailed;
  return SingleBitmapList(bitmap, list);
}

// ---- The colour sample --------------------------------------------------------------------------------

namespace {

// The sheet keeps the sample under this key while the colour page is active.
constexpr char kColourSampleKey = 0;

// Frees the block that LoadColourSampleData built. The header pointer inside it points into the
// resource and is not freed on its own.
void ReleaseColourSample(void* block) {
  auto* data = static_cast<ColourSampleData*>(block);
  ReleaseBitmapResource(data->resource);
  if (data->copy) GlobalFree(data->copy);
  GlobalFree(data);
}

}  // namespace

ColourSampleData* GetColourSampleData(const SheetState* state) {
  // The address of the key identifies the data, not its value.
  return static_cast<ColourSampleData*>(GetSheetPageData(state, &kColourSampleKey));
}

int LoadColourSampleData(HMODULE module, SheetState* state) {
  if (!module || !state) return kPictureBadArguments;
  // A second call keeps the loaded sample, so its block is neither replaced nor leaked.
  if (GetColourSampleData(state)) return kPictureOk;
  const BITMAPINFOHEADER* header = nullptr;
  DWORD bytes = 0;
  HGLOBAL resource = LockBitmapResource(module, kColourSampleBitmap, &header, &bytes);
  if (!resource) return kPictureMissing;
  pk::gdi::DibLayout layout;
  // The sample is recoloured through its colour table alone, so depths above 8 bits are refused.
  if (!CheckPackedDib(header, bytes, &layout) || header->biBitCount > 8) {
    ReleaseBitmapResource(resource);
    return kPictureMissing;
  }
  const DWORD colours = static_cast<DWORD>(layout.colours.size());
  auto data = pk::GlobalNew<ColourSampleData>();
  auto copy = pk::GlobalNew<BITMAPINFOHEADER>(sizeof(BITMAPINFOHEADER) + 4 * colours);
  if (!data || !copy) {
    ReleaseBitmapResource(resource);
    return kPictureNoMemory;
  }
  std::memcpy(copy.get(), header, sizeof(BITMAPINFOHEADER));
  // The source header may be longer than the plain one. The copy is cut to the plain size because
  // its table follows directly, and GDI finds the table through biSize.
  copy->biSize = sizeof(BITMAPINFOHEADER);
  copy->biClrUsed = colours;
  std::memcpy(copy.get() + 1, reinterpret_cast<const BYTE*>(header) + header->biSize, 4 * colours);
  *data = ColourSampleData{resource, copy.release(), header, colours, bytes};
  if (!SetSheetPageData(state, &kColourSampleKey, data.get(), &ReleaseColourSample)) {
    // The sheet did not take the block, so the same release function frees everything gathered so
    // far.
    ReleaseColourSample(data.release());
    return kPictureNoMemory;
  }
  static_cast<void>(data.release());  // the sheet holds it now
  return kPictureOk;
}

void FreeColourSampleData(SheetState* state) { ReleaseSheetPageData(state, &kColourSampleKey); }

namespace {

// Colour table indexes from first to last, both included; group selects the row of kGroupSettings
// that adjusts them.
struct ColourRange {
  WORD group;
  WORD first;
  WORD last;
};
// A last of 0 ends the list; group cannot serve for that, since 0 is a valid group. The three
// ranges join without gaps and cover 2 to 127, the same span as the single range.
constexpr ColourRange kThreeRanges[] = {{2, 2, 97}, {0, 98, 113}, {1, 114, 127}, {0, 0, 0}};
constexpr ColourRange kOneRange[] = {{3, 2, 127}, {0, 0, 0}};
// One row per group; the columns follow the order in which BuildColorAdjustMatrix takes its three
// adjustments.
constexpr WORD kGroupSettings[4][3] = {
    {setting_id::kOptionGroup1, setting_id::kOptionGroup5, setting_id::kOptionGroup9},
    {setting_id::kOptionGroup2, setting_id::kOptionGroup6, setting_id::kOptionGroup10},
    {setting_id::kOptionGroup3, setting_id::kOptionGroup7, setting_id::kOptionGroup11},
    {setting_id::kOptionGroup0, setting_id::kOptionGroup4, setting_id::kOptionGroup8}};

}  // namespace

// Shows the settings' effect by rewriting colours in the table copy and leaving the pixels alone.
// On success the caller owns both the list and the palette, which may be null, and must keep the
// palette until the drawing is done.
int LoadColourSamplePicture(HMODULE module, HWND window, HWND page, const void* devMode, PictureEntry** list,
                            HPALETTE* palette) {
  if (!list || !palette) return kPictureBadArguments;
  *list = nullptr;
  *palette = nullptr;
  SheetState* state = GetWindowSheetState(page);
  SheetContext* sheet = PageSheet(page);
  if (!module || !window || !devMode || !state) return kPictureBadArguments;
  ColourSampleData* data = GetColourSampleData(state);
  if (!data) return kPictureMissing;
  const void* settings = sheet ? sheet->working.settings : nullptr;
  uint64_t split = 0, grey = 0, unused = 0;
  if (ReadNumber(devMode, settings, setting_id::kOptionGroupMode, &split) ||
      ReadNumber(devMode, settings, setting_id::kApplicabilitySwitch, &grey) ||
      ReadNumber(devMode, settings, setting_id::kPreviewApplicability, &unused))
    return kPictureSettingUnreadable;
  const ColourRange* ranges = split == 1 ? kThreeRanges : kOneRange;
  auto* table = reinterpret_cast<RGBQUAD*>(data->copy + 1);
  // Colours are read from the untouched resource at each call and written to the copy, so
  // adjustments do not pile up from one paint to the next.
  const auto* original =
      reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(data->header) + data->header->biSize);
  for (const ColourRange* r = ranges; r->last != 0; ++r) {
    uint64_t adjust[3] = {};
    for (int k = 0; k < 3; ++k)
      if (ReadNumber(devMode, settings, kGroupSettings[r->group][k], &adjust[k])) return kPictureSettingUnreadable;
    // The ranges stay within the sample's own colour table.
    if (r->first >= data->colours) continue;
    // With a table of 100 colours, the range 98 to 113 is cut to 98 to 99, giving n = 2, and the
    // range from 114 on is skipped.
    const DWORD last = std::min<DWORD>(r->last, data->colours - 1);
    const DWORD n = last - r->first + 1;
    // The longest range, 2 to 127, has 126 colours and fits the buffers of 128. A longer range in
    // the tables above needs larger buffers.
    BYTE in[3 * 128], out[3 * 128], greys[128];
    for (DWORD k = 0; k < n; ++k) {
      const RGBQUAD& q = original[r->first + k];
      in[3 * k] = q.rgbBlue;
      in[3 * k + 1] = q.rgbGreen;
      in[3 * k + 2] = q.rgbRed;
    }
    // The settings arrive zero-extended, so a negative adjustment must be narrowed to get its sign
    // back: 65526 becomes -10.
    const auto b = static_cast<SHORT>(adjust[0]), s = static_cast<SHORT>(adjust[1]), c = static_cast<SHORT>(adjust[2]);
    if (b || s || c) {
      ColorAdjustMatrix matrix{};
      BuildColorAdjustMatrix(&matrix, b, s, c);
      ApplyColorAdjustMatrix(&matrix, in, out, n);
    } else {
      std::memcpy(out, in, 3 * n);
    }
    // Grey comes after the adjustment, so the grey levels reflect the adjusted colours.
    if (grey == 1) {
      ConvertRowToGrey(out, greys, static_cast<int>(n), 1);
      for (DWORD k = 0; k < n; ++k) out[3 * k] = out[3 * k + 1] = out[3 * k + 2] = greys[k];
    }
    for (DWORD k = 0; k < n; ++k) table[r->first + k] = RGBQUAD{out[3 * k], out[3 * k + 1], out[3 * k + 2], 0};
  }
  // Made after the loop, so that the palette holds the adjusted colours.
  HPALETTE own = CreateDibPalette(data->copy, sizeof(BITMAPINFOHEADER) + 4 * data->colours);
  pk::gdi::DibLayout layout;
  // The same header and size passed this check when the sample was loaded; it runs again to find
  // where the pixels start.
  CheckPackedDib(data->header, data->resourceBytes, &layout);
  // The table comes from the copy and the pixel indexes from the resource, which is how the new
  // colours reach the old pixels.
  HBITMAP bitmap =
      CreatePaletteBitmap(window, data->copy, reinterpret_cast<const BYTE*>(data->header) + layout.headerBytes, own);
  if (!bitmap) {
    if (own) DeleteObject(own);
    return kPictureGdiFailed;
  }
  const int made = SingleBitmapList(bitmap, list);
  if (made != kPictureOk) {
    // SingleBitmapList has already deleted the bitmap, so the palette is all that is left to free.
    if (own) DeleteObject(own);
    return made;
  }
  *palette = own;
  return kPictureOk;
}

// ---- Bitmap helpers -----------------------------------------------------------------------------------

HGLOBAL LockBitmapResource(HMODULE module, UINT id, const BITMAPINFOHEADER** header, DWORD* bytes) {
  // The outputs are cleared first, so they are null and 0 on each failing return.
  if (header) *header = nullptr;
  if (bytes) *bytes = 0;
  if (!module) return nullptr;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return nullptr;
  // The header points straight into the module's resource data: it must not be written to or
  // freed, and it lasts as long as the module stays loaded.
  if (header) *header = static_cast<const BITMAPINFOHEADER*>(data);
  if (bytes) *bytes = SizeofResource(module, found);
  return loaded;
}

// Module resources stay mapped with their module; nothing to give back.
void ReleaseBitmapResource(HGLOBAL) {}

HPALETTE CreateDibPalette(const BITMAPINFOHEADER* header, DWORD bytes) {
  if (!header || bytes < sizeof(BITMAPINFOHEADER)) return nullptr;
  if (header->biBitCount == 24 && header->biClrUsed == 0) return nullptr;
  // Also returns null for 16 or 32 bits without a table, where the colour count is 0. Callers go
  // on without a palette then.
  if (std::min(TableColours(header), kMaxPaletteColours) == 0) return nullptr;
  return CreateBitmapPalette(header, bytes);
}

HBITMAP CreatePaletteBitmap(HWND window, const BITMAPINFOHEADER* header, const void* bits, HPALETTE palette) {
  if (!header || !bits) return nullptr;
  HDC dc = GetDC(window);
  if (!dc) return nullptr;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = nullptr;
  if (memory) {
    HPALETTE old = palette ? SelectPalette(memory, palette, FALSE) : nullptr;
    // The palette is realised before SetDIBits, so the conversion to device pixels can use its
    // colours.
    if (palette) RealizePalette(memory);
    // A negative height marks a top-down DIB. The bitmap needs the plain row count, while
    // SetDIBits reads the direction from the header itself.
    const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    bitmap = CreateCompatibleBitmap(dc, header->biWidth, height);
    if (bitmap && SetDIBits(memory, bitmap, 0, static_cast<UINT>(height), bits,
                            reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS) == 0) {
      DeleteObject(bitmap);
      bitmap = nullptr;
    }
    // Taken out before the context goes, so the caller is free to delete the palette.
    if (palette) SelectPalette(memory, old, FALSE);
    DeleteDC(memory);
  }
  ReleaseDC(window, dc);
  return bitmap;
}

HBITMAP LoadPaletteBitmap(HMODULE module, HWND window, UINT id, HPALETTE* palette) {
  const BITMAPINFOHEADER* header = nullptr;
  DWORD bytes = 0;
  HGLOBAL resource = LockBitmapResource(module, id, &header, &bytes);
  if (!resource) return nullptr;
  HBITMAP bitmap = nullptr;
  pk::gdi::DibLayout layout;
  if (UsesPalette(header)) {
    if (CheckPackedDib(header, bytes, &layout)) {
      HPALETTE made = nullptr;
      // A palette passed in is used as it is. If the caller passes a null one, it receives the new
      // palette and has to delete it.
      if (palette && !*palette) *palette = made = CreateDibPalette(header, bytes);
      bitmap = CreatePaletteBitmap(window, header, reinterpret_cast<const BYTE*>(header) + layout.headerBytes,
                                   palette ? *palette : made);
    }
  } else {
    bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(id));
  }
  ReleaseBitmapResource(resource);
  return bitmap;
}

HBITMAP CreateBitmapFromPackedDib(HWND window, const BITMAPINFOHEADER* header, DWORD bytes, HPALETTE* palette) {
  pk::gdi::DibLayout layout;
  if (!CheckPackedDib(header, bytes, &layout)) return nullptr;
  const int bits = layout.bitsPerPixel;
  const BYTE* pixels = reinterpret_cast<const BYTE*>(header) + layout.headerBytes;
  if (UsesPalette(header)) {
    if (palette && !*palette) *palette = CreateDibPalette(header, bytes);
    return CreatePaletteBitmap(window, header, pixels, palette ? *palette : nullptr);
  }
  // What remains has no table of 256, so depths such as 16 or 32 bits are turned down here.
  if (bits != 1 && bits != 4 && bits != 24) return nullptr;
  HDC dc = GetDC(window);
  if (!dc) return nullptr;
  HBITMAP bitmap =
      CreateDIBitmap(dc, header, CBM_INIT, pixels, reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
  ReleaseDC(window, dc);
  return bitmap;
}

// ---- Icons --------------------------------------------------------------------------------------------

int SetStateIcon(HMODULE module, HWND page, const void* devMode, INT controlId) {
  if (!module || !devMode || !IsStateIcon(controlId)) return kPictureBadArguments;
  SheetContext* sheet = PageSheet(page);
  const void* settings = sheet ? sheet->working.settings : nullptr;
  uint64_t value = 0, variant = 0;
  // Both settings must be readable; otherwise the control keeps the icon it has.
  if (ReadNumber(devMode, settings, setting_id::kDocumentPaper, &value) ||
      ReadNumber(devMode, settings, setting_id::kImageRotate, &variant))
    return kPictureSettingUnreadable;
  // Keeps the value within the nine entries of kLine.
  if (value > 8) return kPictureBadArguments;
  static constexpr int kLine[9] = {0, 1, 2, 1, 2, 3, 4, 4, 3};
  static constexpr WORD kIcons[5][4] = {
      {358, 1000, 363, 368}, {359, 999, 364, 369}, {360, 997, 365, 370}, {361, 996, 366, 372}, {362, 998, 367, 371}};
  const int line = kLine[value];
  const bool first = controlId == kStateIconControlA;
  const bool alternative = first ? (variant == 2 || variant == 3) : (variant == 1 || variant == 3);
  const WORD icon = kIcons[line][(first ? 0 : 2) + (alternative ? 1 : 0)];
  HICON handle = LoadIconW(module, MAKEINTRESOURCEW(icon));
  if (!handle) return kPictureMissing;
  SendDlgItemMessageW(page, controlId, STM_SETICON, reinterpret_cast<WPARAM>(handle), 0);
  DestroyIcon(handle);
  return kPictureOk;
}

LRESULT SetRowIcon(HandlerContext* context, UINT message, WPARAM, LPARAM, const ControlRow* row,
                   RowIconCallback callback) {
  if (!context || !row || !callback) return 0;
  // The icon is set when the page becomes active and on each refresh; other messages pass without
  // effect.
  if (message != PSN_SETACTIVE && message != kMsgRefresh) return 0;
  // The index is the row's distance from the start of the page's rows, so row must be an element
  // of that very array; -1 tells the callback that there is none.
  const INT index = context->rows ? static_cast<INT>(row - context->rows) : -1;
  INT icon = 0;
  // A nonzero result from the callback leaves the current icon in place.
  if (callback(context, index, row->controlId, &icon) != 0) return 0;
  HICON handle = LoadIconW(GetPagesResourceModule(), MAKEINTRESOURCEW(icon));
  if (!handle) return 0;
  SendDlgItemMessageW(context->window, row->controlId, STM_SETICON, reinterpret_cast<WPARAM>(handle), 0);
  DestroyIcon(handle);
  return 0;
}
