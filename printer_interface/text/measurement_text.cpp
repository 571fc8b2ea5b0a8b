// Lengths, units and number texts (see measurement_text.h).
#include "printer_interface/text/measurement_text.h"

#include <cstdint>

#include "platform/win/text/win_format.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/text/resource_text.h"
#include "settings/access/setting_values.h"
#include "settings/conflict_actions/message_texts.h"
#include "settings/access/setting_names.h"

namespace {

// FormatSettingValue is passed no buffer size, so this has to hold the longest text of any type
// given to FormatNumberText.
constexpr int kNumberTextChars = 24;

// Zero counts as one digit, matching what %lu prints; both the buffer size and the zero padding in
// FormatFixedPoint depend on that.
int Digits(unsigned long value) {
  int n = 1;
  while (value >= 10) {
    value /= 10;
    ++n;
  }
  return n;
}

}  // namespace

// The added 5 rounds the last division: 100 (10.0 mm) gives 393, then 398 / 10 = 39, or 0.39 inch.
LONG TenthMmToHundredthInch(LONG value) { return static_cast<LONG>((int64_t(value) * 1000 / 254 + 5) / 10); }

// Not an exact inverse: 39 gives 990, then 995 / 10 = 99, where the length was 100 before it was
// shown. Converting back and forth can therefore change a stored length.
LONG HundredthInchToTenthMm(LONG value) { return static_cast<LONG>((int64_t(value) * 254 / 10 + 5) / 10); }

int ConvertSettingUnits(int direction, SettingId id, SettingValueType valueType, const void* value, DWORD* out) {
  if (out == nullptr) return 0;
  const DWORD v = ReadValueAsUInt32(valueType, value);
  const DWORD high = v & 0xFFFF0000u;
  // Only the low word is scaled, and its result is cut to 16 bits so that nothing spills into the
  // high word. Dividing treats it as signed: 0xFFEC (-20) becomes 0xFFFE (-2).
  const auto low = static_cast<uint16_t>(v & 0xFFFF);
  switch (id) {
    case setting_id::kBindingMarginFront:
    case setting_id::kBindingMarginBack:
    case setting_id::kLabelTextAngle:
    case setting_id::kGutter:
      *out = high | (direction == 1 ? uint16_t(low * 10) : uint16_t(int16_t(low) / 10));
      return 1;
    case setting_id::kTopMargin:
    case setting_id::kUnderMargin:
    case setting_id::kImageOffset1:
    case setting_id::kImageOffset2:
    case setting_id::kLongPaperLength: *out = high | (direction == 1 ? uint16_t(low * 10) : low); return 1;
    default: *out = v; return 0;
  }
}

// `decimals` is written only when 1 is returned. The first test is a range, so it relies on the
// margin and image offset ids being consecutive.
int DecimalsForUnit(SettingId id, int unit, int* decimals) {
  if (decimals == nullptr) return 0;
  if (id >= setting_id::kTopMargin && id <= setting_id::kImageOffset2) {
    *decimals = unit == kUnitInch ? 2 : 1;
    return 1;
  }
  if (id == setting_id::kLongPaperLength) {
    *decimals = unit == kUnitInch ? 1 : 0;
    return 1;
  }
  return 0;
}

int FormatFixedPoint(WCHAR** text, int decimals, BOOL isSigned, DWORD flags, LONG value) {
  if (text == nullptr) return 0;
  *text = nullptr;
  if (!(flags & kFixedPointText) || decimals < 0 || decimals > 9) return 0;
  const bool negative = isSigned && value < 0;
  // Negating in unsigned arithmetic avoids signed overflow for the smallest LONG: -2147483648
  // gives the magnitude 2147483648.
  const unsigned long magnitude = negative ? 0ul - static_cast<unsigned long>(static_cast<DWORD>(value))
                                           : static_cast<unsigned long>(static_cast<DWORD>(value));
  // Where unsigned long has 64 bits, the subtraction above also sets the upper half; the mask
  // brings the magnitude back to 32 bits.
  const unsigned long magnitude32 = magnitude & 0xFFFFFFFFul;
  // At most 9 decimals are let through, and 10^9 still fits in 32 bits.
  unsigned long scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const unsigned long whole = magnitude32 / scale;
  const unsigned long fraction = magnitude32 % scale;
  // Sign, whole digits, point, at least one fraction digit, terminator.
  const int room = (negative ? 1 : 0) + Digits(whole) + 1 + (decimals > 0 ? decimals : 1) + 1;
  auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, size_t(room) * sizeof(WCHAR)));
  if (out == nullptr) return 0;
  const WCHAR* sign = negative ? u"-" : u"";
  const DWORD wholeValue = static_cast<DWORD>(whole);
  int written = 0;
  if ((flags & kFixedPointDropZeroFraction) && fraction == 0) {
    written = wnsprintfW(out, room, u"%s%lu", sign, wholeValue);
  } else {
    WCHAR zeros[10] = {};
    // Restores the leading zeros the remainder lost: 1005 with 3 decimals splits into 1 and 5,
    // needs two zeros and prints 1.005. With 0 decimals the count is negative, nothing is padded,
    // and 7 prints as 7.0 unless the zero fraction is dropped.
    for (int i = 0, n = decimals - Digits(fraction); i < n; ++i) zeros[i] = u'0';
    written = wnsprintfW(out, room, u"%s%lu.%s%lu", sign, wholeValue, zeros, static_cast<DWORD>(fraction));
  }
  if (written < 0) {
    GlobalFree(out);
    return 0;
  }
  *text = out;
  return 1;
}

int FormatNumberText(WCHAR** text, int decimals, BOOL isSigned, SettingValueType valueType, const void* value) {
  if (text == nullptr) return 0;
  *text = nullptr;
  if (decimals != 0)
    return FormatFixedPoint(
        text, decimals, isSigned, kFixedPointText,
        isSigned ? ReadValueAsInt32(valueType, value) : static_cast<LONG>(ReadValueAsUInt32(valueType, value)));
  auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, kNumberTextChars * sizeof(WCHAR)));
  if (out == nullptr) return 0;
  if (FormatSettingValue(valueType, value, out) == nullptr) {
    GlobalFree(out);
    return 0;
  }
  *text = out;
  return 1;
}

int RangeText(HMODULE module, LONG low, LONG high, int decimals, int unit, WCHAR* out) {
  if (out == nullptr) return 0;
  out[0] = 0;
  WCHAR unitName[32] = {};
  if (LoadStringW(module, unit == kUnitInch ? kStringUnitInch : kStringUnitMm, unitName, 32) <= 0) return 0;
  WCHAR* lowText = nullptr;
  WCHAR* highText = nullptr;
  // Whole numbers print as unsigned 16-bit values, as the entry fields hold them.
  const SettingValueType type = decimals == 0 ? kSettingTypeUInt16 : kSettingTypeInt32;
  // These copies are named variables because the pointers below refer to them until both texts are
  // formatted.
  const uint16_t low16 = static_cast<uint16_t>(low), high16 = static_cast<uint16_t>(high);
  const void* lowValue = decimals == 0 ? static_cast<const void*>(&low16) : &low;
  const void* highValue = decimals == 0 ? static_cast<const void*>(&high16) : &high;
  int result = 0;
  if (FormatNumberText(&lowText, decimals, TRUE, type, lowValue) &&
      FormatNumberText(&highText, decimals, TRUE, type, highValue))
    result = WriteResourceMessage(module, out, kRangeTextChars, kStringRange, lowText, highText, unitName);
  // When a format call fails, one or both pointers are still null, which GlobalFree accepts.
  GlobalFree(lowText);
  GlobalFree(highText);
  return result;
}

// Only unit 1 converts; for any other unit a known setting keeps its value, gets its decimals and
// still returns 1. The same ratio serves both scales: tenths of a millimetre to hundredths of an
// inch, and whole millimetres to tenths of an inch.
int ApplyUnitConversion(WORD unit, WORD settingId, int mode, LONG* value, int* decimals) {
  if (!value || !decimals) return 0;
  const bool inches = unit == 1;
  const bool store = mode == kUnitStore;
  auto convert = [&] { *value = store ? HundredthInchToTenthMm(*value) : TenthMmToHundredthInch(*value); };
  if (settingId == setting_id::kBindingMarginFront || settingId == setting_id::kBindingMarginBack ||
      settingId == setting_id::kGutter) {
    *decimals = inches ? 1 : 0;
    if (inches) {
      convert();
      // 50 mm converts to 20 tenths of an inch; the shown value is held at 1.9.
      if (!store && *value > 19) *value = 19;
    }
    return 1;
  }
  if (settingId >= setting_id::kTopMargin && settingId <= setting_id::kImageOffset2) {
    *decimals = inches ? 2 : 1;
    if (inches) {
      convert();
      // Rounding can overshoot on the way back: 3937 (39.37 inch) converts to 10000 and is stored
      // as 9999.
      if (store && *value == 10000) *value = 9999;
    }
    return 1;
  }
  if (settingId == setting_id::kLongPaperLength) {
    *decimals = inches ? 1 : 0;
    if (inches) {
      convert();
      // The same overshoot for long paper: 5906 (590.6 inch) converts to 15001 and is stored as
      // 15000.
      if (store && *value == 15001) *value = 15000;
    }
    return 1;
  }
  if (settingId >= setting_id::kStoredMargin4 && settingId <= setting_id::kStoredMargin2) {
    *decimals = inches ? 2 : 1;
    if (inches) convert();
    return 1;
  }
  return 0;
}
