// Resource-string texts, message boxes, display scaling and unit names (see
// resource_text.h).
#include "printer_interface/text/resource_text.h"

#include <cstring>

#include "platform/gdi/printer_dc.h"
#include "platform/ui/win_window.h"
#include "platform/win/text/win_format.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/module/win_resource.h"
#include "settings/services/module_state.h"
#include "settings/services/os_version.h"

namespace {

// Turns string resources of the module given by GetResourceModule() into formatted text, message
// boxes and unit labels, and scales lengths for the display. A resource string that cannot be
// loaded makes the call fail with its own value: 0 for texts and labels, -1 for a message box.
// FormatResourceString only wraps its arguments for FormatResourceStringV, which does the work.
constexpr int kDefaultMaximum = 256;
constexpr int kCaptionChars = 128;
constexpr int kMessageChars = 256;
constexpr int kUnitChars = 32;

}  // namespace

int FormatResourceStringV(LPWSTR out, int maximum, UINT stringId, va_list args) {
  if (out == nullptr) return 0;
  if (maximum < 1) maximum = kDefaultMaximum;
  out[0] = 0;
  // Format and result get their own buffers, so `out` stays empty until the whole text is known to
  // fit.
  auto* format = static_cast<LPWSTR>(GlobalAlloc(GPTR, size_t(maximum) * sizeof(WCHAR)));
  auto* text = static_cast<LPWSTR>(GlobalAlloc(GPTR, size_t(maximum) * sizeof(WCHAR)));
  int written = 0;
  if (format && text && LoadStringW(GetResourceModule(), stringId, format, maximum) > 0) {
    // The formatter stops at the buffer's end: a long insert is refused, never
    // written past it.
    written = wvnsprintfW(text, maximum, format, args);
    // A negative count is the formatter's sign of truncation. With a maximum of 256, 254
    // characters pass and 255 are refused.
    if (written < 0 || written > maximum - 2) written = 0;
    if (written > 0) std::memcpy(out, text, (size_t(written) + 1) * sizeof(WCHAR));
  }
  // Reached on success and failure alike; GlobalFree accepts the null of a failed allocation.
  GlobalFree(format);
  GlobalFree(text);
  return written;
}

int FormatResourceString(LPWSTR out, int maximum, UINT stringId, ...) {
  va_list args;
  va_start(args, stringId);
  const int written = FormatResourceStringV(out, maximum, stringId, args);
  va_end(args);
  return written;
}

int ShowResourceMessageBox(HWND owner, int captionId, LPCWSTR caption, UINT type, int messageId, LPCWSTR message) {
  WCHAR captionText[kCaptionChars] = {};
  WCHAR messageText[kMessageChars] = {};
  if (captionId != kGivenText) {
    if (LoadStringW(GetResourceModule(), UINT(captionId), captionText, kCaptionChars) <= 0) return -1;
    caption = captionText;
  }
  if (messageId != kGivenText) {
    if (LoadStringW(GetResourceModule(), UINT(messageId), messageText, kMessageChars) <= 0) return -1;
    message = messageText;
  }
  // Only a null text given with kGivenText gets here; a null caption is passed on, and MessageBoxW
  // then shows its default title.
  if (message == nullptr) return -1;
  return MessageBoxW(owner, message, caption, type);
}

int ScaleForDpi(HDC dc, int value, int axis) {
  if (!IsWindowsVistaOrLater() || dc == nullptr) return value;
  const int dpi = GetDeviceCaps(dc, axis == LOGPIXELSX ? LOGPIXELSX : LOGPIXELSY);
  // The product is taken in 64 bits so that it cannot overflow, and the division truncates: 15 at
  // 120 dpi gives 1800 / 96 = 18.
  return static_cast<int>(static_cast<long long>(value) * dpi / 96);
}

int SetUnitLabels(HWND page, int unit, const int* labels) {
  WCHAR name[kUnitChars] = {};
  if (LoadStringW(GetResourceModule(), unit == kUnitInch ? kStringUnitInch : kStringUnitMm, name, kUnitChars) <= 0)
    return 0;
  // The name is loaded before any control is touched, so a failure changes no label; a null list
  // sets nothing and still gives 1.
  for (const int* id = labels; id && *id != 0; ++id) SetDlgItemTextW(page, *id, name);
  return 1;
}
