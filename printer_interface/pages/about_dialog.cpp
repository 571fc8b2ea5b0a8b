// The about dialog: its rows and procedure, the layout that sizes it to the
// device picture, the identification block, and the version lines drawn over
// the picture. The two fonts of the version lines belong to one open dialog:
// a sheet may hold several about dialogs on their own threads, so a font made
// for one is never deleted under another.
#include "printer_interface/pages/about_dialog.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/gdi/printer_dc.h"
#include "platform/win/text/win_format.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "platform/win/files/win_path.h"
#include "platform/win/win_muldiv.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/pages/preview_controls.h"
#include "settings/model/device_model.h"
#include "settings/model/model_queries.h"
#include "settings/services/module_state.h"

namespace {

// The version-line fonts of one dialog, kept in a sheet store under the
// dialog's window.
constexpr INT kFontStore = 1;
constexpr uint64_t kFontKey = 0x41424F5554ull;  // one entry per dialog window
// Created by DialogFonts at the first paint and freed by AboutDialogDestroy. Either handle may be
// null when its font could not be made.
struct AboutFonts {
  HFONT first;
  HFONT second;
};

constexpr WCHAR kBaseFace[] = u"Arial";
constexpr int kBasePoints = 9;
constexpr int kSuffixChars = 128;  // 127 and the terminator
constexpr int kVersionChars = 128;

constexpr RowItem kDocumentItem[] = {{0x900D, 0}};
constexpr WORD kHeaderDocumentText = 30;
constexpr RowItem kFirstLineItem[] = {{0x901C, 0}};
constexpr RowItem kSecondLineItem[] = {{0x901D, 0}};
constexpr INT kHeaderTextDocument = kNoControl;  // header text 30 names the document
constexpr ButtonAction kDocumentAction{kActionDocument, &kHeaderTextDocument};

// The OK button, the frame and the identification block have no row here; the layout and
// ShowAboutText reach them directly by control id.
const ControlRow kAboutRows[] = {
    {kAboutDocumentButton, 1, kDocumentItem, kKindPushButton, nullptr, &kDocumentAction, kNoControl, kNoControl,
     nullptr},
    {kAboutPictureControl, 0, nullptr, kKindCustomOther, PreviewControlHandler, nullptr, kNoControl, kNoControl,
     nullptr},
    {kAboutFirstLineControl, 1, kFirstLineItem, kKindValueText, nullptr, nullptr, kAboutFirstLineControl, kNoControl,
     nullptr},
    {kAboutSecondLineControl, 1, kSecondLineItem, kKindValueText, nullptr, nullptr, kAboutSecondLineControl, kNoControl,
     nullptr},
};

// The room includes the terminator, so 128 yields at most 127 characters. It must be at least 1,
// because LoadStringW given a size of 0 stores a pointer in the buffer instead of text. A missing
// string gives an empty result.
std::u16string ResourceText(UINT id, int room) {
  std::u16string text(static_cast<size_t>(room), u'\0');
  const int n = LoadStringW(GetResourceModule(), id, text.data(), room);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

// A header text of the model; an empty one counts as missing.
std::u16string HeaderText(DeviceModel* model, WORD field, bool* found) {
  // The returned block belongs to this function, so the text is copied into a string and the block
  // freed before returning. Without a model the result is empty and found is false.
  WCHAR* text = model ? GetModelHeaderText(model->primary, field, 0) : nullptr;
  *found = text != nullptr && text[0] != 0;
  std::u16string copy = text ? text : u"";
  if (text) GlobalFree(text);
  return copy;
}

// The zeroed allocation supplies the terminator, so only the characters are copied: a text of 2
// characters takes 3 units, 6 bytes. The caller frees the block with GlobalFree; null means memory
// ran out.
WCHAR* GlobalText(const std::u16string& text) {
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(WCHAR)));
  if (copy) std::copy(text.begin(), text.end(), copy);
  return copy;
}

AboutFonts* FindFonts(const SheetContext* sheet, HWND dialog) {
  return sheet ? static_cast<AboutFonts*>(FindSheetStoreEntry(sheet, kFontStore, kFontKey, dialog)) : nullptr;
}

HFONT MakeFont(HWND dialog, UINT faceId, UINT pointsId, int pixelsPerInch) {
  LOGFONTW font{};
  font.lfHeight = 12;
  font.lfWeight = 400;
  std::copy(std::begin(kBaseFace), std::end(kBaseFace), font.lfFaceName);
  // A negative height asks for the character height without internal leading. 9 points at 96
  // pixels per inch give 9 * 96 / 72 = 12, so -12. This is the default that LoadFontFromStrings
  // may replace.
  font.lfHeight = -MulDiv(kBasePoints, pixelsPerInch, 72);
  LoadFontFromStrings(dialog, &font, faceId, pointsId, pixelsPerInch);
  return CreateFontIndirectW(&font);
}

// The fonts of the dialog, made when either is missing.
AboutFonts* DialogFonts(HDC dc, HWND dialog) {
  SheetContext* sheet = GetWindowSheet(dialog);
  if (!sheet) return nullptr;
  AboutFonts* fonts = FindFonts(sheet, dialog);
  if (!fonts) {
    fonts = static_cast<AboutFonts*>(GlobalAlloc(GPTR, sizeof(AboutFonts)));
    if (!fonts) return nullptr;
    // The record goes into the store before any font is made, so AboutDialogDestroy can find
    // whatever is created later. When the store refuses it, nothing else holds the record and it
    // is freed here.
    if (AddSheetStoreEntry(sheet, kFontStore, kFontKey, dialog, fonts) != 1) {
      GlobalFree(fonts);
      return nullptr;
    }
  }
  // Each font is tested by itself, so one that failed is tried again at the next paint without
  // making the other a second time and losing its handle.
  if (!fonts->first || !fonts->second) {
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    if (!fonts->first) fonts->first = MakeFont(dialog, kFirstFontFaceString, kFirstFontPointsString, dpi);
    if (!fonts->second) fonts->second = MakeFont(dialog, kSecondFontFaceString, kSecondFontPointsString, dpi);
  }
  return fonts;
}

void DrawLine(HWND dialog, INT controlId, const WCHAR* text, HFONT font, UINT format) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control || !text) return;
  // The text is drawn on the control's own device context, so the rectangle is in the control's
  // client coordinates and the output is clipped to the control.
  HDC dc = GetDC(control);
  if (!dc) return;
  RECT client{};
  GetClientRect(control, &client);
  const int mode = SetBkMode(dc, TRANSPARENT);
  // Dark ink: the device pictures are drawn on a light ground.
  const COLORREF colour = SetTextColor(dc, RGB(0, 0, 0));
  // Without a font the line is drawn in the one the context already has. The old font is selected
  // back below, which keeps the dialog's font free to be deleted later.
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  DrawTextW(dc, text, -1, &client, format);
  if (old) SelectObject(dc, old);
  SetTextColor(dc, colour);
  SetBkMode(dc, mode);
  ReleaseDC(control, dc);
}

// Parses a whole number of points; 0 when the text is none.
int ParsePoints(const std::u16string& text) {
  int value = 0;
  for (char16_t c : text) {
    // The limit is tested before the multiplication, so the value never passes 1000 * 10 + 9 =
    // 10009 and cannot overflow. A single character that is not a digit makes the whole text
    // invalid: "10" gives 10, "10pt" gives 0, and so does an empty text.
    if (c < u'0' || c > u'9' || value > 1000) return 0;
    value = value * 10 + (c - u'0');
  }
  return value;
}

}  // namespace

const SubDialogEntry kAboutDialogEntry{kAboutTemplate, &AboutDialogProc, kAboutPageId, 0};
const SubDialogSpec kAboutDialogSpec{&kAboutDialogEntry, 1, kNoControl, 0, 0};

// ---- Procedure --------------------------------------------------------------------------------

INT_PTR AboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = GetPageMessageHandler(message, wParam, lParam, kDialogModal);
  if (!handler) return FALSE;
  // The replacement takes effect only when the framework has a handler for the message, since a
  // null one has already returned above. AboutDialogInit calls the general modal initialisation
  // itself.
  if (message == WM_INITDIALOG) handler = AboutDialogInit;
  if (message == WM_DESTROY) {
    // WM_DESTROY is dispatched twice. The fonts go first, because AboutDialogDestroy finds them
    // through the window's sheet; the general handler then gets the same message.
    DispatchPageMessage(window, message, wParam, lParam, kAboutPageId, kDialogModal, AboutDialogDestroy);
  }
  return DispatchPageMessage(window, message, wParam, lParam, kAboutPageId, kDialogModal, handler);
}

LRESULT AboutDialogInit(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam) {
  // The general initialisation runs first and its result is what the dialog returns. Layout and
  // texts may each give up without failing the dialog, which then keeps what the template shows.
  const LRESULT result = ModalDialogInitDialog(context, message, wParam, lParam);
  LayoutAboutDialog(context->window, context->model);
  ShowAboutText(context->window, context);
  // The manual button opens the document the model names; where the model
  // names none, or no such file is installed (a name without its drive names
  // none), there is no manual to open and the button is not shown.
  WCHAR* manual = context->model ? GetModelHeaderText(context->model->primary, kHeaderDocumentText, 0) : nullptr;
  std::string host;
  std::error_code error;
  // The order of the tests matters: the pointer is checked before its first character, and the
  // host path is filled before it is looked up. The overload with an error code reports a failed
  // lookup as false instead of throwing.
  const bool installed = manual && manual[0] && PkResolveWindowsPath(manual, nullptr, &host) == 0 &&
                         std::filesystem::is_regular_file(host, error);
  if (!installed)
    if (HWND button = GetDlgItem(context->window, kAboutDocumentButton)) ShowWindow(button, SW_HIDE);
  if (manual) GlobalFree(manual);
  return result;
}

LRESULT AboutDialogDestroy(HandlerContext* context, UINT, WPARAM, LPARAM) {
  HWND dialog = context ? context->window : nullptr;
  SheetContext* sheet = GetWindowSheet(dialog);
  // A dialog that was never painted has no record, and FindFonts also accepts a null sheet, so
  // both cases pass through without work.
  if (AboutFonts* fonts = FindFonts(sheet, dialog)) {
    if (fonts->first) DeleteObject(fonts->first);
    if (fonts->second) DeleteObject(fonts->second);
    // The entry leaves the store before the record is freed, so the store never points at released
    // memory.
    RemoveSheetStoreEntry(sheet, kFontStore, kFontKey, dialog);
    GlobalFree(fonts);
  }
  return 1;
}

// ---- Layout -----------------------------------------------------------------------------------

int LayoutAboutDialog(HWND dialog, DeviceModel* model) {
  if (!dialog || !model) return 0;
  WORD width = 0, height = 0;
  // Only the dimensions are needed here, so the picture itself is freed at once.
  BYTE* picture = LoadDevicePicture(model->primary, model->secondary, &width, &height);
  if (!picture) return 0;
  GlobalFree(picture);
  RECT area{}, frame{};
  if (!GetControlRect(dialog, kAboutPictureControl, &area) || !GetControlRect(dialog, kAboutFrameControl, &frame))
    return 0;
  // The texts scale with the picture; an empty picture control gives no scale.
  const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
  // These sizes are divisors in the lines below, so a zero must not get past this point.
  if (areaWidth <= 0 || areaHeight <= 0 || width == 0 || height == 0) return 0;
  // A picture smaller than the template's area is shown the whole times
  // larger that cover it (the picture control draws it so): a dialog sized
  // to a small picture would cut its texts and buttons.
  const int times = std::max({1, (areaWidth + width - 1) / width, (areaHeight + height - 1) / height});
  // With an area of 300 x 200 and a picture of 120 x 90, the rounded-up quotients are 3 and 3, so
  // the size becomes 360 x 270. The cap of 4096 keeps the product within a WORD.
  width = static_cast<WORD>(std::min(width * times, 4096));
  height = static_cast<WORD>(std::min(height * times, 4096));
  // The smaller ratio is used so that the texts stay inside the picture in both directions. For
  // 360 x 270 over 300 x 200 the ratios are 1.2 and 1.35, and 1.2 is taken.
  const double scale = std::min(static_cast<double>(height) / areaHeight, static_cast<double>(width) / areaWidth);

  RECT client{}, outer{};
  GetClientRect(dialog, &client);
  GetWindowRect(dialog, &outer);
  // The client area becomes as wide as the picture, while the height grows by what brings the
  // frame's bottom edge to the picture's bottom. With a client width of 320, a frame bottom of 210
  // and a picture of 360 x 270, dx is 40 and dy is 60. Either may be negative, which shrinks the
  // dialog.
  const int dx = width - (client.right - client.left);
  const int dy = height - frame.bottom;
  MoveWindow(dialog, outer.left, outer.top, outer.right - outer.left + dx, outer.bottom - outer.top + dy, TRUE);
  if (HWND picture = GetDlgItem(dialog, kAboutPictureControl))
    MoveWindow(picture, area.left, area.top, areaWidth + dx, areaHeight + dy, FALSE);
  // Only the positions are scaled, not the sizes of the controls. They are read from the live
  // windows, so a second call would start from positions already scaled.
  for (INT id : {kAboutFirstLineControl, kAboutSecondLineControl}) {
    RECT r{};
    if (GetControlRect(dialog, id, &r))
      MoveControlTo(dialog, id, static_cast<int>(r.left * scale), static_cast<int>(r.top * scale));
  }
  // The identification block moves with the buttons: the grown picture would cover it.
  for (INT id : {kAboutFrameControl, kAboutDocumentButton, kAboutOkButton}) OffsetControl(dialog, id, dx, dy);
  OffsetControl(dialog, kAboutIdentityControl, 0, dy);
  // The frame only serves as a measuring mark for the height and is not meant to be seen.
  if (HWND line = GetDlgItem(dialog, kAboutFrameControl)) ShowWindow(line, SW_HIDE);
  return 1;
}

int GetControlRect(HWND dialog, INT controlId, RECT* rect) {
  HWND control = dialog ? GetDlgItem(dialog, controlId) : nullptr;
  if (!control || !rect || !GetWindowRect(control, rect)) return 0;
  // GetWindowRect answers in screen coordinates, but MoveWindow places a child in its parent's
  // client coordinates. The rectangle is therefore mapped as two points, and the move functions
  // below rely on that.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(rect), 2);
  return 1;
}

// Shifts the control from where it stands now and keeps its size, so repeated calls add up. It
// does not repaint; MoveControlTo differs only in taking an absolute position.
int OffsetControl(HWND dialog, INT controlId, int dx, int dy) {
  RECT r{};
  if (!GetControlRect(dialog, controlId, &r)) return 0;
  return MoveWindow(GetDlgItem(dialog, controlId), r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top, FALSE)
             ? 1
             : 0;
}

int MoveControlTo(HWND dialog, INT controlId, int x, int y) {
  RECT r{};
  if (!GetControlRect(dialog, controlId, &r)) return 0;
  return MoveWindow(GetDlgItem(dialog, controlId), x, y, r.right - r.left, r.bottom - r.top, FALSE) ? 1 : 0;
}

// ---- Texts ------------------------------------------------------------------------------------

int BuildVersionLines(HWND dialog, DeviceModel* model, WCHAR** first, WCHAR** second) {
  (void)dialog;
  if (!first || !second) return 0;
  *first = *second = nullptr;
  bool hasName = false, hasVersion = false;
  const std::u16string name = HeaderText(model, 32, &hasName);
  const std::u16string modelVersion = HeaderText(model, 33, &hasVersion);
  // Both header texts are required. On this and every later failure the two outputs are null, so
  // the caller has nothing to free.
  if (!hasName || !hasVersion) return 0;
  const std::u16string format = ResourceText(kVersionFormatString, kVersionChars);
  WCHAR version[kVersionChars] = {};
  // The format comes from a resource, so its conversions must match the four version parts in
  // number and type. The output is cut to the buffer; with no format the version stays empty.
  if (!format.empty())
    wnsprintfW(version, kVersionChars, format.c_str(), kDriverVersionParts[0], kDriverVersionParts[1],
               kDriverVersionParts[2], kDriverVersionParts[3]);
  // This text holds a line break between the name and the version, which is why PaintAboutTexts
  // draws it with word breaking and the second text as a single line.
  pk::GlobalPtr<WCHAR> one(
      GlobalText(name + u"\n" + version + u" " + ResourceText(kVersionSuffixString, kSuffixChars)));
  pk::GlobalPtr<WCHAR> two(GlobalText(modelVersion));
  // Both blocks stay with their holders until both exist, so when one allocation fails the other
  // is freed. On success the caller owns the two texts.
  if (!one || !two) return 0;
  *first = one.release();
  *second = two.release();
  return 1;
}

int ShowAboutText(HWND dialog, HandlerContext* context) {
  if (!dialog || !context) return 0;
  bool hasMaker = false;
  const std::u16string maker = HeaderText(context->model, 29, &hasMaker);
  if (!hasMaker) return 0;
  WCHAR* first = nullptr;
  WCHAR* second = nullptr;
  if (!BuildVersionLines(dialog, context->model, &first, &second)) return 0;
  // The holders take over the raw blocks before the strings are joined, so they are freed on every
  // way out.
  const pk::GlobalPtr<WCHAR> heldFirst(first), heldSecond(second);
  // The first text already contains a line break, so the block has five lines: company, maker,
  // name, version with its suffix, and the model's version.
  const pk::GlobalPtr<WCHAR> block(
      GlobalText(std::u16string(kCompanyName) + u"\n" + maker + u"\n" + first + u"\n" + second));
  if (!block) return 0;
  SetDlgItemTextW(dialog, kAboutIdentityControl, block.get());
  return 1;
}

void LoadFontFromStrings(HWND dialog, LOGFONTW* font, UINT faceId, UINT pointsId, int pixelsPerInch) {
  (void)dialog;
  if (!font) return;
  // The name is limited to 31 characters plus the terminator, the size of the face field. An empty
  // resource leaves the caller's face as it was.
  const std::u16string face = ResourceText(faceId, LF_FACESIZE);
  if (!face.empty()) {
    std::fill(std::begin(font->lfFaceName), std::end(font->lfFaceName), u'\0');
    std::copy(face.begin(), face.end(), font->lfFaceName);
  }
  // Only a positive size replaces the caller's height; a missing or malformed string parses to 0
  // and changes nothing. For "10" at 96 pixels per inch, 13.33 rounds to 13 and the height becomes
  // -13.
  if (const int points = ParsePoints(ResourceText(pointsId, 16)); points > 0)
    font->lfHeight = -MulDiv(points, pixelsPerInch, 72);
}

int PaintAboutTexts(HDC dc, HWND dialog, SheetState* state) {
  if (!dc || !dialog || !state) return 0;
  // The passed device context only supplies the resolution for new fonts; the drawing itself goes
  // to the contexts of the two line controls.
  AboutFonts* fonts = DialogFonts(dc, dialog);
  if (!fonts) return 0;
  WCHAR* first = nullptr;
  WCHAR* second = nullptr;
  // Missing header texts are not treated as a failure of painting: nothing is drawn and the answer
  // is still 1.
  if (!BuildVersionLines(dialog, state->model, &first, &second)) return 1;
  const pk::GlobalPtr<WCHAR> heldFirst(first), heldSecond(second);
  DrawLine(dialog, kAboutFirstLineControl, first, fonts->first, DT_WORDBREAK);
  DrawLine(dialog, kAboutSecondLineControl, second, fonts->second, DT_SINGLELINE);
  return 1;
}

// Has to run before the dialog is first opened, because the procedure dispatches by page id and
// the version lines are painted through the registered function.
void InstallAboutDialog() {
  SetPageSetRows(kAboutPageId, kAboutRows, sizeof kAboutRows / sizeof kAboutRows[0]);
  SetAboutTextsPainter(&PaintAboutTexts);
}
