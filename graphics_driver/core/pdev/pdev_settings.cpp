// PDEV setting accessors (see pdev_settings.h).
#include "graphics_driver/core/pdev/pdev_settings.h"

#include <cstring>

#include "graphics_driver/core/pdev/page_geometry.h"
#include "platform/win/text/win_codepage.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/services/label_settings.h"

namespace {

// The raw value of a setting, zero-extended to 64 bits; 0 when it cannot be read.
uint64_t Raw(const PdevState* pdev, SettingId id) {
  uint64_t v = 0;
  SettingValueType type = 0;
  UINT size = 0;
  // A failed read returns the same 0 as a stored zero, so no accessor built on this can tell the
  // two apart. The type and size are asked for but not used.
  if (GetSettingValue(id, &pdev->devmode, pdev->printerSettings, &type, &size, &v) != kSettingOk) return 0;
  return v;
}

// Byte and Word keep just the low bits, while Flag tests all 64: a raw 256 gives Byte 0 but Flag
// 1.
BYTE Byte(const PdevState* pdev, SettingId id) { return static_cast<BYTE>(Raw(pdev, id)); }
WORD Word(const PdevState* pdev, SettingId id) { return static_cast<WORD>(Raw(pdev, id)); }
int Flag(const PdevState* pdev, SettingId id) { return Raw(pdev, id) != 0 ? 1 : 0; }

// Copies a text setting into `out`: at most its field's characters, always
// terminated. Answers the characters copied, -1 when the text cannot be read.
int CopyText(const PdevState* pdev, SettingId id, WCHAR* out) {
  UINT maxSize = 0;
  const BYTE* text = nullptr;
  // The lookup yields a pointer to the field itself and its size in bytes. On failure `out` is
  // left untouched, without even a terminator, so callers must check the result before using the
  // buffer.
  if (LookupSettingField(id, nullptr, nullptr, nullptr, &maxSize, &pdev->devmode, pdev->printerSettings, &text, nullptr,
                         nullptr) != kSettingOk ||
      !text || maxSize < sizeof(WCHAR))
    return -1;
  size_t capacity = maxSize / sizeof(WCHAR);
  size_t n = 0;
  // One place is held back for the terminator: a 64-byte field has capacity 32 and gives at most
  // 31 characters. With capacity 1 the loop never runs and the text is empty, which still counts
  // as success.
  for (; n + 1 < capacity; ++n) {
    WCHAR c;
    // Copying the bytes avoids relying on the field being aligned for WCHAR.
    std::memcpy(&c, text + 2 * n, sizeof c);
    if (c == 0) break;
    out[n] = c;
  }
  out[n] = 0;
  return static_cast<int>(n);
}

LONG DotsOf(const PdevState* pdev, SettingId id) {
  int64_t resolution = ReadPageGeometry(pdev).yDpi;
  // The stored word is taken as signed, so a length may be negative: 0xFFCE is -50.
  int64_t tenths = static_cast<SHORT>(Word(pdev, id));
  // An inch is 254 tenths of a millimetre. At 600 dpi, 100 tenths give 60000 / 254 = 236 dots and
  // -50 give -118, as the division cuts toward zero. The product is formed in 64 bits so that it
  // cannot overflow.
  return static_cast<LONG>(resolution * tenths / 254);
}

}  // namespace

LONG GetPdevSettingLong(const PdevState* pdev, SettingId id) { return static_cast<LONG>(Raw(pdev, id)); }
SHORT GetPdevSettingShort(const PdevState* pdev, SettingId id) { return static_cast<SHORT>(Raw(pdev, id)); }
void* GetPdevSettingPointer(const PdevState* pdev, SettingId id) {
  // Meant for settings whose raw value is an address, as with texts; a failed read gives null.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(Raw(pdev, id)));
}

BYTE IsPjlOutput(const PdevState* pdev) { return Byte(pdev, setting_id::kPjlOutput); }
BYTE GetOutputOption1042(const PdevState* pdev) { return Byte(pdev, setting_id::kMonochromeBlackOption); }
BYTE GetSetting1057(const PdevState* pdev) { return Byte(pdev, setting_id::kStretchNoHalftone); }

int GetOutputResolutionDpi(const PdevState* pdev) {
  // An unreadable setting also ends up as 0, so a caller must handle 0 before dividing by the
  // result.
  switch (Byte(pdev, setting_id::kOutputDpiCode)) {
    case 0: return 0;
    case 1: return 400;
    default: return 600;
  }
}

int GetOwnerNameSource(const PdevState* pdev) {
  BYTE v = Byte(pdev, setting_id::kOwnerNameSource);
  return v == 0 ? 0 : v == 1 ? 1 : 2;
}

int CopyOwnerName1(const PdevState* pdev, WCHAR* out) {
  // An empty name counts as copied, since CopyText then answers 0; just -1 is reported as failure.
  return CopyText(pdev, setting_id::kOwnerName1, out) >= 0 ? 1 : 0;
}
int CopyOwnerName2(const PdevState* pdev, WCHAR* out) {
  return CopyText(pdev, setting_id::kOwnerName2, out) >= 0 ? 1 : 0;
}

int GetOutputFolderPath(const PdevState* pdev, WCHAR* out) {
  int n = CopyText(pdev, setting_id::kOutputFolder, out);
  if (n < 0) return 0;
  // A drive root such as "C:\" has 3 characters and already ends in a backslash, so it stays as it
  // is. "C:\Out" has 6: the backslash goes to index 6 and the terminator to 7, which is why `out`
  // needs one character more than the field.
  if (n > 3) {
    out[n] = u'\\';
    out[n + 1] = 0;
  }
  return 1;
}

WORD UsesSettingsFileName(const PdevState* pdev) { return Word(pdev, setting_id::kKeepDocumentExtension); }

int GetOutputFileBaseName(const PdevState* pdev, WCHAR* out) {
  // The name from the setting is used whole; the cut at the last dot applies to the document name
  // alone.
  if (UsesSettingsFileName(pdev) != 0) return CopyText(pdev, setting_id::kOutputFileName, out) >= 0 ? 1 : 0;
  constexpr size_t kChars = sizeof pdev->jobArea.documentName / sizeof(WCHAR);
  // kChars stands for "no dot found": n stops at kChars - 1 at the latest, so the test after the
  // loop then picks n.
  size_t n = 0, lastDot = kChars;
  for (; n + 1 < kChars && pdev->jobArea.documentName[n] != 0; ++n) {
    out[n] = pdev->jobArea.documentName[n];
    if (out[n] == u'.') lastDot = n;
  }
  // For "a.b.doc" n is 7 and lastDot 3, leaving "a.b". A name whose sole dot comes first, such as
  // ".doc", becomes empty and still answers 1.
  out[lastDot < n ? lastDot : n] = 0;
  return 1;
}

WORD GetExistingFileAction(const PdevState* pdev) { return Word(pdev, setting_id::kExistingFileAction); }
WORD IsSaveAsPjl(const PdevState* pdev) { return Word(pdev, setting_id::kSaveAsPjl); }
WORD GetOutputPaperSize(const PdevState* pdev) { return Word(pdev, setting_id::kOutputPaperSize); }
int GetOutputPaperSeries(const PdevState* pdev) { return GetPaperCodeSeries(GetOutputPaperSize(pdev)); }

// 0 one page per sheet, 1 two, 2 and 3 four (by the page order), 4 eight:
// eight pages print as the eight cells the layout preview draws.
int GetNupMode(const PdevState* pdev) {
  WORD pages = Word(pdev, setting_id::kPagesPerSheet);
  if (pages < 2) return 0;
  if (pages == 2) return 1;
  // Counts above 8 are treated as eight; what reaches the last line is 3 to 7, where the page
  // order code decides.
  if (pages >= 8) return 4;
  return Word(pdev, setting_id::kPagesPerSheetCode) == 3 ? 2 : 3;
}

int GetImageRotateMode(const PdevState* pdev) {
  WORD v = Word(pdev, setting_id::kImageRotate);
  return v == 0 ? 0 : v == 4 ? -1 : 1;
}

WORD GetScalePercent(const PdevState* pdev) { return Word(pdev, setting_id::kScalePercent); }
int IsScalingOn(const PdevState* pdev) { return Flag(pdev, setting_id::kScalingOn); }
int IsFlag470(const PdevState* pdev) { return Flag(pdev, setting_id::kOutputModeAuto); }
WORD GetSetting333(const PdevState* pdev) { return Word(pdev, setting_id::kPassedOn333); }
BYTE GetSetting332(const PdevState* pdev) { return Byte(pdev, setting_id::kPjlPaperSizeMode); }
SHORT GetCopies(const PdevState* pdev) { return static_cast<SHORT>(Word(pdev, setting_id::kDmCopies)); }
LONG GetSetting373(const PdevState* pdev) {
  // The poster flag hides the stored length, so callers see 0 even when one is set.
  return Flag(pdev, setting_id::kPosterOnly) ? 0 : GetPdevSettingLong(pdev, setting_id::kLongPaperLength);
}
int IsPreviewMode(const PdevState* pdev) { return Flag(pdev, setting_id::kPreviewMode); }
int IsSaveToFileMode(const PdevState* pdev) { return Flag(pdev, setting_id::kSaveToFileMode); }

int IsImageRotated(const PdevState* pdev) {
  WORD rotate = Word(pdev, setting_id::kImageRotate);
  // With PJL output on, this is 1 exactly when GetImageRotateMode gives 1; values 0 and 4 count as
  // not rotated here too.
  return IsPjlOutput(pdev) != 0 && rotate != 0 && rotate != 4 ? 1 : 0;
}

int IsTopUnderMarginOn(const PdevState* pdev) { return Flag(pdev, setting_id::kTopUnderMarginOn); }
int IsImageOffsetOn(const PdevState* pdev) { return Flag(pdev, setting_id::kImageOffsetOn); }

int IsSetting413TwoOrThree(const PdevState* pdev) {
  // Together with GetSetting413Code this splits the values 0 to 3 into two independent choices: 0
  // gives (0, 2), 1 gives (0, 3), 2 gives (1, 2) and 3 gives (1, 3).
  WORD v = Word(pdev, setting_id::kImageOffsetSelect);
  return v == 2 || v == 3 ? 1 : 0;
}

int GetSetting413Code(const PdevState* pdev) {
  WORD v = Word(pdev, setting_id::kImageOffsetSelect);
  return v == 1 || v == 3 ? 3 : 2;
}

int IsCollateOn(const PdevState* pdev) { return Word(pdev, setting_id::kDmCollate) != 0 ? 1 : 0; }
int IsReverseOrder(const PdevState* pdev) { return Flag(pdev, setting_id::kReverseOrder); }

int GetPjlMediaSource(const PdevState* pdev) {
  // The numbering is not in the setting's order: 3 maps to 2 and 2 maps to 3. Unknown sources, and
  // a failed read, give 5.
  switch (Word(pdev, setting_id::kPaperSource)) {
    case 7: return 0;
    case 1: return 1;
    case 3: return 2;
    case 2: return 3;
    case 257: return 4;
    default: return 5;
  }
}

int GetPjlMediaType(const PdevState* pdev) {
  switch (Word(pdev, setting_id::kPjlMediaType)) {
    case 31: return 1;
    case 5: return 2;
    case 6: return 3;
    default: return 0;
  }
}

BYTE GetFinishProgram(const PdevState* pdev) { return Byte(pdev, setting_id::kFinishProgram); }
BYTE GetFinishMargins(const PdevState* pdev) { return Byte(pdev, setting_id::kFinishMargins); }
BYTE GetFinishBin(const PdevState* pdev) { return Byte(pdev, setting_id::kFinishBin); }
int IsFlag479(const PdevState* pdev) { return Flag(pdev, setting_id::kMonochromeMode); }
SHORT GetSetting285(const PdevState* pdev) { return static_cast<SHORT>(Word(pdev, setting_id::kOptionGroup11)); }
WORD GetSetting356(const PdevState* pdev) { return Word(pdev, setting_id::kForegroundGreyMode); }
WORD GetSetting355(const PdevState* pdev) { return Word(pdev, setting_id::kSharpness); }

int GetLabelCorner(const PdevState* pdev) {
  // The cases match the result of LabelCornerCode, not the stored word; whatever differs from the
  // three codes falls to 3.
  switch (LabelCornerCode(Word(pdev, setting_id::kLabelCorner))) {
    case 0x101: return 0;
    case 0x301: return 1;
    case 0x103: return 2;
    default: return 3;
  }
}

int CopyLabelText(const PdevState* pdev, WCHAR* out) {
  return CopyText(pdev, setting_id::kLabelText, out) >= 0 ? 1 : 0;
}
int IsLabelTextOn(const PdevState* pdev) { return Flag(pdev, setting_id::kLabelTextOn); }
int IsLabelDateOn(const PdevState* pdev) { return Flag(pdev, setting_id::kLabelDateOn); }
int IsLabelTimeOn(const PdevState* pdev) { return Flag(pdev, setting_id::kLabelTimeOn); }

int GetPageHandlingMode(const PdevState* pdev) {
  // The auto flag wins over the poster flag and the length. After it, the answer is 1 exactly when
  // GetSetting373 would be 0.
  if (Flag(pdev, setting_id::kOutputModeAuto)) return 2;
  return Flag(pdev, setting_id::kPosterOnly) || GetPdevSettingLong(pdev, setting_id::kLongPaperLength) == 0 ? 1 : 0;
}

// These four scale by the vertical resolution, read anew on each call, and keep the sign of the
// setting.
LONG GetTopMarginDots(const PdevState* pdev) { return DotsOf(pdev, setting_id::kTopMargin); }
LONG GetUnderMarginDots(const PdevState* pdev) { return DotsOf(pdev, setting_id::kUnderMargin); }
LONG GetImageOffset1Dots(const PdevState* pdev) { return DotsOf(pdev, setting_id::kImageOffset1); }
LONG GetImageOffset2Dots(const PdevState* pdev) { return DotsOf(pdev, setting_id::kImageOffset2); }

int GetPaperCodeSeries(int code) {
  struct Series {
    int series;
    int codes[8];
  };
  // Rows shorter than eight codes are filled with zeros. No code stands in two rows; if one did,
  // the earlier row would win.
  static const Series kSeries[] = {
      {1, {257, 270, 66, 8, 9}},
      {2, {259, 260, 261, 12}},
      {3, {317, 318, 319, 42}},
      {4, {295, 296, 297, 298, 299, 258, 268}},
      {5, {315}},
      {6, {269, 293, 271, 272, 294}},
      {7, {26, 25, 24, 3, 1}},
      {11, {274, 275, 276, 277}},
      {12, {278, 279, 280, 281}},
      {13, {320, 321, 322, 323}},
      {14, {282, 283, 284, 285, 286, 300, 301}},
      {15, {316}},
      {16, {302, 303, 304, 292}},
      {17, {311, 312, 313, 314}},
  };
  // Without this test, code 0 would match the zero filling of the first row and be reported as
  // series 1.
  if (code <= 0) return 0;
  for (const Series& s : kSeries)
    for (int c : s.codes)
      if (c == code) return s.series;
  return 0;
}

bool IsLargePaperCode(int code) {
  // These ranges cover exactly the codes of series 11 to 17 in GetPaperCodeSeries, so a change to
  // those rows must be repeated here.
  return (code >= 274 && code <= 286) || code == 292 || (code >= 300 && code <= 304) || (code >= 311 && code <= 314) ||
         code == 316 || (code >= 320 && code <= 323);
}

int WideToAnsi(const WCHAR* wide, char* out, int n) {
  // A size of 0 must be turned away: the Windows call would then just return the size needed, and
  // that positive number would pass for success.
  if (!wide || !out || n <= 0) return 0;
  // Length -1 converts the terminator too. When `out` is too small the call returns 0, and the
  // buffer must not be read as a finished text. A character may need more than one byte, so n is
  // not a character count.
  return WideCharToMultiByte(CP_ACP, 0, wide, -1, out, n, nullptr, nullptr) > 0 ? 1 : 0;
}

int AnsiToWide(WCHAR* out, const char* ansi, int n) {
  // The output comes first here, unlike in WideToAnsi, and n counts wide characters, not bytes.
  if (!ansi || !out || n <= 0) return 0;
  return MultiByteToWideChar(CP_ACP, 0, ansi, -1, out, n) > 0 ? 1 : 0;
}
