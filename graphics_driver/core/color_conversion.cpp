// The colour stages of images and the processing words of solid colours (see
// color_converter.h).
#include "graphics_driver/core/color_converter.h"

#include <cstring>

#include "graphics_driver/core/colour_detection.h"
#include "graphics_driver/core/pdev/driver_helpers.h"
#include "platform/win/base/win_memory.h"
#include "settings/access/setting_names.h"

namespace {

// Sends image pixels or palette entries through the colour stages, and settles for solid colours
// which stages apply. The image path obeys the converter's runFlags, so PrepareImageColor has to
// set them beforehand. The solid path leaves those flags alone and records its decision in
// solidWord.
constexpr uint32_t kMaxSide = 0xFFFF;

// The colour stages in their order (first transform, second transform,
// image matrix) from in to out, 3 bytes a pixel; out may be in.
void RunColourStages(const ColorConverter* c, const BYTE* in, BYTE* out, size_t count) {
  const uint16_t run = c->runFlags;
  const BYTE* source = in;
  if ((run & kRunFirstTransform) && c->firstTransform) {
    ApplyTransform(c->firstTransform, source, out, count);
    // From here the later stages work in place on out, so each one builds on the result before it.
    source = out;
  }
  if ((run & kRunSecondTransform) && c->secondTransform) {
    ApplyTransform(c->secondTransform, source, out, count);
    source = out;
  }
  // The count fits a DWORD even at the largest size: 65535 x 65535 is 4294836225. Without a
  // matrix, a copy is needed only if no transform has already filled out.
  if ((run & kRunImageMatrix) && c->matrix[2]) ApplyColorAdjustMatrix(c->matrix[2], source, out, DWORD(count));
  else if (source != out) std::memmove(out, source, count * 3);
}

// Repeats the conditions of RunColourStages and must stay in step with them: a stage missing here
// would be skipped for grey output when it is the only one on.
bool AnyColourStage(const ColorConverter* c) {
  const uint16_t run = c->runFlags;
  return ((run & kRunFirstTransform) && c->firstTransform) || ((run & kRunSecondTransform) && c->secondTransform) ||
         ((run & kRunImageMatrix) && c->matrix[2]);
}

// Runs width x rows 3-byte pixels (or palette entries) through the run
// flags' stages into out: 3 bytes each, or one grey byte each after the grey
// stage.
int RunStages(const ColorConverter* c, const BYTE* in, BYTE* out, uint32_t width, uint32_t rows) {
  const size_t count = size_t(width) * rows;
  if (!(c->runFlags & kRunGrey)) {
    RunColourStages(c, in, out, count);
    return 1;
  }
  const BYTE* source = in;
  BYTE* scratch = nullptr;
  if (AnyColourStage(c)) {
    // Out may have room for just one byte a pixel here, so the colour result needs its own buffer:
    // 100 x 10 pixels take 3000 bytes in colour but 1000 in grey.
    scratch = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, count > 0 ? count * 3 : 1));
    if (!scratch) return -1;
    RunColourStages(c, in, scratch, count);
    source = scratch;
  }
  BgrToInvertedGray(source, out, static_cast<int>(width), static_cast<int>(rows));
  if (scratch) GlobalFree(scratch);
  return 2;
}

}  // namespace

int ConvertImage(ColorConverter* converter, const BYTE* image, BYTE* out, uint32_t width, uint32_t rows,
                 const BYTE* paletteIn, BYTE* paletteOut, uint32_t paletteCount, uint32_t kind, uint32_t bits) {
  if (!converter) return -1;
  if (width > kMaxSide || rows > kMaxSide) return -5;
  if (kind == kImageKindRgb && bits == 24) {
    if (!image || !out) return -1;
    return RunStages(converter, image, out, width, rows);
  }
  if (kind == kImageKindIndexed && (bits == 1 || bits == 4 || bits == 8)) {
    if (!paletteIn || !paletteOut) return -1;
    // A 4-bit image can address 16 entries, so a count of 300 is cut to 16. The palette then runs
    // as an image one row high.
    if (paletteCount > (1u << bits)) paletteCount = 1u << bits;
    return RunStages(converter, paletteIn, paletteOut, paletteCount, 1);
  }
  return -1;
}

int ConvertSolidColors(ColorConverter* converter, ColorCounter* counter, PdevState* pdev,
                       const WorkingDevMode* settings, const BYTE* colours, BYTE* out, uint32_t width, uint32_t rows,
                       uint32_t ignored, uint32_t kind, int recheck) {
  (void)pdev;
  (void)ignored;
  // Kind indexes pair and solidWord, which have two entries each, so 2 is refused here.
  if (!converter || !settings || !colours || !out || kind > 1) return -1;
  if (width > kMaxSide || rows > kMaxSide) return -5;
  int32_t applicabilitySwitch = 0, greyOn = 0, greyOutput = 0;
  // All settings are read before anything is written: a failure leaves solidWord and out as they
  // were.
  if (ReadColourSetting(settings, setting_id::kApplicabilitySwitch, &applicabilitySwitch) != 0 ||
      ReadColourSetting(settings, kind ? setting_id::kKind1GreyOn : setting_id::kKind0GreyOn, &greyOn) != 0 ||
      ReadColourSetting(settings, kind ? setting_id::kKind1GreyOutput : setting_id::kKind0GreyOutput, &greyOutput) !=
          0) {
    return -1;
  }
  uint16_t word = 0;
  const bool allGrey =
      greyOn == 1 && CheckColourCounter(counter, colours, width, rows, kImageKindRgb, 24, recheck) == 2;
  if (allGrey) {
    // Grey colours take the brightness and contrast pair instead of the matrix and transforms.
    // With a pair and grey output on, the word ends as 1 + 4 + 0x20 = 0x25.
    word = 1;
    if (converter->pair[kind]) word |= 4;
  } else if (applicabilitySwitch != 1 || greyOutput == 0) {
    if (converter->matrix[kind]) word |= 2;
    if (converter->firstTransform) word |= 8;
    if (converter->sourceTransform) word |= 0x10;
  }
  if (greyOutput == 1) word |= 0x20;
  converter->solidWord[kind] = word;
  std::memmove(out, colours, size_t(width) * rows * 3);
  return 1;
}
