// The colour converter on the default printer's settings (colour mode, every
// colour setting 0 unless a case names it): the stages the settings switch
// on, the brightness/contrast pairs, the run flags of images, the colour
// library's parameter check, and the conversion of images and solid colours.
#include <cstring>
#include <fstream>
#include <vector>

#include "graphics_driver/core/color_converter.h"
#include "graphics_driver/core/colour_detection.h"
#include "graphics_driver/core/colour/icc_test_profiles.h"
#include "pdev_fixture.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/files/win_path.h"
#include "settings/access/setting_names.h"

namespace {

using pk::test::PdevTest;
using Settings = std::vector<std::pair<SettingId, int64_t>>;

// Tests change settings, build a converter from the device's devmode with Make and then run
// Prepare before converting images. The fixture owns converter_, so a test that builds one through
// Make need not free it.
class ColourTest : public PdevTest {
 protected:
  void SetUp() override {
    PdevTest::SetUp();
    ClearColourSettings();
  }
  // 482 chooses between one common adjustment (0) and one for each kind (1). 273 is a bit mask in
  // which 1, 2 and 4 stand for kinds 0, 1 and 2, and 274 to 285 hold the adjustment values.
  void ClearColourSettings() {
    Set(setting_id::kColourIcmMode, 2);  // colour: the colour settings apply
    for (SettingId id : {270, 482, 273, 286, 287, 288, 291, 471, 472, 473, 474, 476, 477, 479}) Set(id, 0);
    for (SettingId id = 274; id <= 285; ++id) Set(id, 0);
    SetText(setting_id::kSourceProfile, u"");
    SetText(setting_id::kSecondProfile, u"");
  }
  void TearDown() override {
    FreeColorConverter(&converter_);
    PdevTest::TearDown();
  }
  // Settings are laid over those already in force and are not cleared first, so successive calls
  // in one test accumulate. The previous converter is freed, and pointers taken from it are then
  // dead.
  ColorConverter* Make(const Settings& settings) {
    for (const auto& [id, value] : settings) Set(id, value);
    FreeColorConverter(&converter_);
    EXPECT_EQ(CreateColorConverter(&converter_, &pdev()->devmode, nullptr, nullptr), 0);
    return converter_;
  }
  // The defaults describe an image that a colour library accepts: 24 bits, type 2 and code 0xCC.
  // CheckLibraryParams answers 8 for the other depths, types and codes tried below.
  int Prepare(uint32_t bits = 24, uint32_t width = 100, uint32_t rows = 50, uint32_t type = 2) {
    return PrepareImageColor(converter_, &list_, &pdev()->devmode, pdev(), nullptr, width, rows, bits, type, 0xCC, 3);
  }
  ColorConverter* converter_ = nullptr;
  // Holds the parameters of the last image between Prepare calls, so the result of one call can
  // depend on the one before.
  PageImageList list_{};
};

// Each stage has its own bit. With 482 on, 273 at 3 and values for kinds 0 and 1, the matrices
// give 0x1 and 0x4. The pairs would add 0x2 and 0x8, but grey output (270) keeps them off, so the
// result is 0x5.
TEST_F(ColourTest, SetupFlagsFollowTheSettings) {
  const struct {
    const char* name;
    Settings settings;
    uint16_t flags;
  } cases[] = {
      {"none", {}, 0},
      {"kind-0 matrix", {{482, 1}, {273, 1}, {275, 10}}, 0x1},
      {"kind-0 matrix and pair", {{482, 1}, {273, 1}, {275, 10}, {474, 1}}, 0x3},
      {"kind-0 values all 0", {{482, 1}, {273, 1}, {474, 1}}, 0},
      {"kind-1 matrix and pair", {{482, 1}, {273, 2}, {280, 3}, {477, 1}}, 0xC},
      {"kind-2 matrix", {{482, 1}, {273, 4}, {277, 20}}, 0x10},
      {"bit of another kind", {{482, 1}, {273, 2}, {275, 10}}, 0},
      {"grey output keeps the pairs off", {{270, 1}, {482, 1}, {273, 3}, {275, 10}, {276, 4}, {474, 1}, {477, 1}}, 0x5},
      {"common matrix", {{482, 0}, {273, 4}, {274, 5}}, 0x20},
      {"common matrix and pair", {{482, 0}, {273, 1}, {282, 7}, {477, 1}}, 0x60},
      {"common values ignored with 482", {{482, 1}, {273, 7}, {274, 5}}, 0},
      {"white point and gamma", {{286, 1}, {287, 3}, {288, 2}}, 0x80},
      {"white point index 6", {{286, 1}, {287, 6}, {288, 2}}, 0},
      {"gamma index 10", {{286, 1}, {287, 0}, {288, 10}}, 0},
      {"colour library", {{291, 2}}, 0x400},
      {"monochrome mode", {{293, 1}, {482, 1}, {273, 1}, {275, 10}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset the settings of one case would leak into the next, because Make does not
    // clear them.
    ClearColourSettings();
    ASSERT_NE(Make(c.settings), nullptr);
    EXPECT_EQ(converter_->setupFlags, c.flags);
  }
}

// Writes a usable profile into the machine root.
void PlaceProfile(const std::u16string& windowsPath) {
  std::string host;
  // A failed ASSERT leaves just this function, so the calling test carries on and fails later, at
  // its flag check.
  ASSERT_EQ(PkResolveWindowsPath(windowsPath.c_str(), nullptr, &host), 0u);
  const auto bytes = pk::test::MonitorProfile(pk::test::GammaTag(2.2), 0.9505, 1, 1.089);
  std::ofstream(host, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(ColourTest, ProfileFlagsNeedTheirFiles) {
  PlaceProfile(u"C:\\p.icc");
  PlaceProfile(u"C:\\q.icc");
  SetText(setting_id::kSourceProfile, u"C:\\p.icc");
  ASSERT_NE(Make({{286, 2}, {471, 1}}), nullptr);
  EXPECT_EQ(converter_->setupFlags, 0x100);
  // 286 and 471 are still set from the call before, so 0x100 stays and 0x200 joins it. The second
  // path is still empty: with 473 on, the second stage takes the source profile's file.
  ASSERT_NE(Make({{472, 1}, {473, 1}}), nullptr);
  EXPECT_EQ(converter_->setupFlags, 0x300);
  ASSERT_NE(Make({{471, 0}, {473, 0}}), nullptr);
  EXPECT_EQ(converter_->setupFlags, 0);  // 290 names no file
  SetText(setting_id::kSecondProfile, u"C:\\q.icc");
  // No setting changes here; the converter is rebuilt so that it picks up the new second path.
  ASSERT_NE(Make({}), nullptr);
  EXPECT_EQ(converter_->setupFlags, 0x200);
  SetText(setting_id::kSourceProfile, u"");
  ASSERT_NE(Make({{471, 1}, {473, 1}}), nullptr);
  // The second path still names q.icc, but 473 points the second stage at the source profile,
  // which is now empty, so neither flag is set.
  EXPECT_EQ(converter_->setupFlags, 0);
}

// A profile that cannot be used is asked about; OK goes on without it, and
// without a printer no colour library is bound.
TEST_F(ColourTest, UnusableProfileAndNoLibraryWithoutPrinter) {
  SetText(setting_id::kSourceProfile, u"C:\\missing.icc");
  // The answer has to be queued before Make, because the question comes up while the converter is
  // being created.
  pk::seams::QueueMessageBoxAnswer(IDOK);
  ASSERT_NE(Make({{286, 2}, {471, 1}, {472, 1}, {473, 1}, {291, 2}}), nullptr);
  // The library flag follows setting 291 alone. It stays set although no library was bound, so
  // code that uses the library must look at the handle as well.
  EXPECT_EQ(converter_->setupFlags, 0x400);
  EXPECT_EQ(converter_->firstTransform, nullptr);
  EXPECT_EQ(converter_->sourceTransform, nullptr);
  EXPECT_EQ(converter_->secondTransform, nullptr);
  EXPECT_EQ(converter_->libraryHandle, 0u);
  EXPECT_EQ(converter_->library, nullptr);
  for (FARPROC entry : converter_->libraryEntries) EXPECT_EQ(entry, nullptr);
  // Both stages want the same missing file, yet the user is asked once.
  EXPECT_EQ(pk::seams::MessageBoxCalls().size(), 1u);
}

// Cancel at the question ends the converter: none is handed out, and the
// source profile loaded before a failing second one goes with it.
TEST_F(ColourTest, RefusedProfileLeavesNoConverterBehind) {
  PlaceProfile(u"C:\\p.icc");
  SetText(setting_id::kSecondProfile, u"C:\\missing.icc");
  struct Case {
    const char16_t* source;
    int result;
  };
  for (const Case& c : {Case{u"C:\\missing.icc", -3}, Case{u"C:\\p.icc", -4}}) {
    SCOPED_TRACE(c.result);
    SetText(setting_id::kSourceProfile, c.source);
    // The settings are applied directly because Make expects creation to succeed. 473 is 0 so that
    // the second stage uses its own path.
    for (const auto& [id, value] : Settings{{286, 2}, {471, 1}, {472, 1}, {473, 0}}) Set(id, value);
    // The count is taken before creation and compared afterwards. In the second case it proves
    // that the source profile, already loaded, was released too.
    const SIZE_T live = pk::seams::GlobalLiveBlocks();
    const size_t asked = pk::seams::MessageBoxCalls().size();
    pk::seams::QueueMessageBoxAnswer(IDCANCEL);
    // The pointer starts out non-null, so finding null afterwards shows that the failing call
    // cleared it.
    ColorConverter stale{};
    ColorConverter* refused = &stale;
    EXPECT_EQ(CreateColorConverter(&refused, &pdev()->devmode, nullptr, nullptr), c.result);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(pk::seams::MessageBoxCalls().size(), asked + 1);
    EXPECT_EQ(pk::seams::GlobalLiveBlocks(), live);
  }
}

TEST_F(ColourTest, MatricesAndPairsLandInTheirStorage) {
  ASSERT_NE(Make({{482, 0}, {273, 4}, {274, 5}, {474, 1}}), nullptr);
  EXPECT_EQ(converter_->setupFlags, 0x60);
  // The common adjustment is stored once, in slot 0, and all three kinds point to it. These
  // pointers lead into the converter itself, so a bytewise copy would still refer to the
  // original's storage.
  for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(converter_->matrix[kind], &converter_->matrixStorage[0]);
  EXPECT_EQ(converter_->pair[0], &converter_->pairStorage[0]);
  EXPECT_EQ(converter_->pair[1], &converter_->pairStorage[0]);
  ColorAdjustMatrix expected;
  ASSERT_EQ(BuildColorAdjustMatrix(&expected, 5, 0, 0), 0);
  EXPECT_EQ(std::memcmp(&expected, &converter_->matrixStorage[0], sizeof expected), 0);

  ASSERT_NE(Make({{482, 1}, {273, 7}, {274, 0}, {275, 1}, {276, 2}, {277, 3}, {477, 1}}), nullptr);
  // 474 is still on from the first Make, so both pairs appear although 477 is the one set here:
  // three matrices (0x15) and two pairs (0xA) make 0x1F.
  EXPECT_EQ(converter_->setupFlags, 0x1F);
  for (int kind = 0; kind < 3; ++kind) {
    EXPECT_EQ(converter_->matrix[kind], &converter_->matrixStorage[kind]);
    // Settings 275, 276 and 277 were given 1, 2 and 3, so a matrix stored under the wrong kind
    // would not compare equal.
    ASSERT_EQ(BuildColorAdjustMatrix(&expected, SHORT(kind + 1), 0, 0), 0);
    EXPECT_EQ(std::memcmp(&expected, converter_->matrix[kind], sizeof expected), 0) << kind;
  }
  EXPECT_EQ(converter_->pair[0], &converter_->pairStorage[0]);
  EXPECT_EQ(converter_->pair[1], &converter_->pairStorage[1]);
}

// Values are 16.16 fixed point. The gain is 1 + 0.3 * contrast / 100 and the offset is 255 * (1 -
// gain) + brightness / 2. For brightness 40 and contrast -50 the gain is 0.85, or 55705, and the
// offset is 38.25 + 20 = 58.25, or 3817472. In the saturation case the stage is switched on, but
// its pair changes nothing.
TEST_F(ColourTest, BrightnessContrastPairs) {
  const struct {
    int64_t brightness, contrast, saturation;
    int32_t gain, offset;
  } cases[] = {
      {40, -50, 0, 55705, 3817472},
      {-30, 150, 0, 85196, -5996544},  // contrast clamped to 100
      {0, 0, 5, 65536, 0},
      {-150, -100, 0, 45875, 1736704},  // brightness clamped to -100
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.brightness);
    ASSERT_NE(Make({{482, 1}, {273, 1}, {474, 1}, {275, c.brightness}, {283, c.contrast}, {279, c.saturation}}),
              nullptr);
    EXPECT_EQ(converter_->setupFlags, 0x3);
    ASSERT_NE(converter_->pair[0], nullptr);
    EXPECT_EQ(converter_->pair[0]->gain, c.gain);
    EXPECT_EQ(converter_->pair[0]->offset, c.offset);
  }
  EXPECT_EQ(BuildBrightnessContrastPair(nullptr, 0, 0), -1);
}

// 6 means the image's parameters were stored afresh, 7 that it fits the stored ones and 8 that it
// takes no part. The record lives through the whole test, so each answer depends on the calls
// before it.
TEST_F(ColourTest, CheckLibraryParamsKeepsTheLastImage) {
  ColorLibraryParams record{};
  auto check = [&](uint32_t width, uint32_t rows, uint32_t bits = 24, uint32_t type = 2, uint32_t code = 0xCC) {
    return CheckLibraryParams(&record, width, rows, bits, type, code, 3);
  };
  EXPECT_EQ(check(100, 50), 6);
  EXPECT_EQ(check(100, 50), 7);
  EXPECT_EQ(check(120, 50), 7);
  // When one dimension alone changes, it is set to 0 and no longer compared, while the other must
  // go on matching. That is why 120 by 60 then starts afresh: the rows left 50 while the width was
  // already open.
  EXPECT_EQ(record.width, 0u);
  EXPECT_EQ(record.rows, 50u);
  EXPECT_EQ(check(120, 50), 7);
  EXPECT_EQ(check(120, 60), 6);
  EXPECT_EQ(record.width, 120u);
  EXPECT_EQ(check(120, 70), 7);  // only the row count changed
  EXPECT_EQ(record.rows, 0u);
  EXPECT_EQ(check(120, 80), 7);  // only a width stored, the same
  // The row count is open by now, so the width is what counts, and 130 against the stored 120
  // starts a new record.
  EXPECT_EQ(check(130, 80), 6);
  EXPECT_EQ(check(140, 90), 6);  // both changed
  // The size is the same, but a different depth is enough to store the parameters afresh.
  EXPECT_EQ(check(140, 90, 32), 6);
  EXPECT_EQ(check(140, 90, 8), 8);
  // An image that takes no part also wipes the record, so the next suitable image gets 6 even if
  // it matches the one before.
  EXPECT_EQ(record.pass, 0u);
  EXPECT_EQ(record.width, 0u);
  EXPECT_EQ(check(100, 50), 6);
  EXPECT_EQ(check(100, 50, 24, 3), 8);
  EXPECT_EQ(check(100, 50), 6);
  EXPECT_EQ(check(100, 50, 24, 2, 0x66), 8);
}

TEST_F(ColourTest, PrepareImageColorSetsTheRunFlags) {
  ASSERT_NE(Make({{270, 1}}), nullptr);
  EXPECT_EQ(Prepare(), 0);
  EXPECT_EQ(converter_->runFlags, kRunGrey);
  EXPECT_EQ(ConverterMode(converter_), 3);

  ASSERT_NE(Make({{270, 0}, {482, 1}, {273, 4}, {277, 20}}), nullptr);
  // Stale bits are planted first. Prepare drops the grey and transform bits, which no longer
  // apply, but leaves the library bit alone because no library is configured here.
  converter_->runFlags = kRunColorLibrary | kRunGrey | kRunFirstTransform;
  EXPECT_EQ(Prepare(), 0);
  EXPECT_EQ(converter_->runFlags, kRunColorLibrary | kRunImageMatrix);
  EXPECT_EQ(ConverterMode(converter_), 4);
  EXPECT_EQ(ConverterMode(nullptr), -1);
}

// With a colour library, a change of parameters flushes the page images
// first; an image that takes no part switches the library off.
TEST_F(ColourTest, PrepareImageColorFollowsTheLibraryParameters) {
  ASSERT_NE(Make({{291, 2}}), nullptr);
  EXPECT_EQ(Prepare(), 0);
  EXPECT_EQ(converter_->libraryMode, 2);
  // The library mode comes from setting 291, but the run bit also needs a handle, and that is
  // still 0.
  EXPECT_EQ(converter_->runFlags & kRunColorLibrary, 0);  // no library handle

  // A non-zero handle is enough for Prepare to turn the library bit on; no library function is set
  // up here.
  converter_->libraryHandle = 5;
  pdev()->pageImages = &list_;
  EXPECT_EQ(Prepare(), 0);
  EXPECT_EQ(converter_->runFlags & kRunColorLibrary, kRunColorLibrary);
  EXPECT_EQ(list_.params.width, 100u);
  EXPECT_EQ(Prepare(), 0);
  EXPECT_EQ(converter_->runFlags & kRunColorLibrary, kRunColorLibrary);
  // 8 bits is a depth the library does not take, so the bit goes off and the stored parameters are
  // wiped.
  EXPECT_EQ(Prepare(8), 0);
  EXPECT_EQ(converter_->runFlags & kRunColorLibrary, 0);
  EXPECT_EQ(list_.params.width, 0u);
  // list_ is a member of the test object, so the device has to let go of it before the base
  // fixture tears the device down.
  pdev()->pageImages = nullptr;
}

// ---- Images -----------------------------------------------------------------

TEST_F(ColourTest, ConvertImageToGrey) {
  ASSERT_NE(Make({{270, 1}}), nullptr);
  ASSERT_EQ(Prepare(), 0);
  // Dots are blue, green, red, and the grey is inverted, with 0 for white. For 200, 150, 100: (28
  // * 200 + 151 * 150 + 77 * 100) >> 8 is 140, and 255 - 140 gives 115.
  const std::vector<BYTE> image = {200, 150, 100, 255, 0, 0, 128, 128, 128, 255, 255, 255};
  std::vector<BYTE> out(4, 0xAA);
  // The return value tells the caller the output layout: 2 for one grey byte a dot, 1 for three
  // colour bytes.
  EXPECT_EQ(ConvertImage(converter_, image.data(), out.data(), 2, 2, nullptr, nullptr, 0, kImageKindRgb, 24), 2);
  EXPECT_EQ(out, (std::vector<BYTE>{115, 228, 127, 0}));
}

TEST_F(ColourTest, ConvertImageArguments) {
  ASSERT_NE(Make({}), nullptr);
  ASSERT_EQ(Prepare(), 0);
  ASSERT_EQ(converter_->runFlags, 0);
  const std::vector<BYTE> image = {1, 2, 3, 4, 5, 6};
  std::vector<BYTE> out(6);
  EXPECT_EQ(ConvertImage(converter_, image.data(), out.data(), 2, 1, nullptr, nullptr, 0, kImageKindRgb, 12), -1);
  // Width and row count are each refused at 65536 with -5, apart from the -1 used for wrong kinds,
  // depths or missing pointers.
  EXPECT_EQ(ConvertImage(converter_, image.data(), out.data(), 65536, 1, nullptr, nullptr, 0, kImageKindRgb, 24), -5);
  EXPECT_EQ(ConvertImage(converter_, image.data(), out.data(), 1, 65536, nullptr, nullptr, 0, kImageKindRgb, 24), -5);
  EXPECT_EQ(ConvertImage(converter_, image.data(), out.data(), 2, 1, nullptr, nullptr, 0, 2, 24), -1);
  EXPECT_EQ(ConvertImage(nullptr, image.data(), out.data(), 2, 1, nullptr, nullptr, 0, kImageKindRgb, 24), -1);
  // An indexed image needs a palette to read from, and the next call shows that 24 bits is not an
  // indexed depth.
  EXPECT_EQ(ConvertImage(converter_, image.data(), out.data(), 2, 1, nullptr, out.data(), 2, kImageKindIndexed, 8), -1);
  EXPECT_EQ(
      ConvertImage(converter_, image.data(), out.data(), 2, 1, image.data(), out.data(), 2, kImageKindIndexed, 24), -1);
  // No stage: the bytes are copied.
  EXPECT_EQ(ConvertImage(converter_, image.data(), out.data(), 2, 1, nullptr, nullptr, 0, kImageKindRgb, 24), 1);
  EXPECT_EQ(out, image);
}

TEST_F(ColourTest, IndexedImagesConvertOnlyTheirPalette) {
  ASSERT_NE(Make({{270, 1}}), nullptr);
  ASSERT_EQ(Prepare(8), 0);
  const std::vector<BYTE> palette = {200, 150, 100, 255, 255, 255};
  std::vector<BYTE> pixels = {0, 1, 1, 0};
  std::vector<BYTE> out(4, 0xAA), paletteOut(6, 0xAA);
  // Indexed pixels stay valid once their palette is converted, so the pixel output is left
  // untouched. With grey output a palette entry shrinks to one byte, which is why the last four
  // bytes keep their filling.
  EXPECT_EQ(ConvertImage(converter_, pixels.data(), out.data(), 2, 2, palette.data(), paletteOut.data(), 2,
                         kImageKindIndexed, 8),
            2);
  EXPECT_EQ(paletteOut, (std::vector<BYTE>{115, 0, 0xAA, 0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(out, std::vector<BYTE>(4, 0xAA));
  EXPECT_EQ(pixels, (std::vector<BYTE>{0, 1, 1, 0}));

  // A palette count past 2^bits is cut: two entries at 1 bit, nothing read
  // past them.
  std::vector<BYTE> twoEntries = {10, 10, 10, 20, 20, 20};
  // The buffer holds exactly the two entries that 1 bit can address, although the call claims 256.
  std::vector<BYTE> greyOut(2);
  EXPECT_EQ(
      ConvertImage(converter_, nullptr, nullptr, 8, 1, twoEntries.data(), greyOut.data(), 256, kImageKindIndexed, 1),
      2);
  EXPECT_EQ(greyOut, (std::vector<BYTE>{245, 235}));
}

TEST_F(ColourTest, ImageMatrixMatchesTheColourAdjustment) {
  ASSERT_NE(Make({{482, 1}, {273, 4}, {277, 20}}), nullptr);
  ASSERT_EQ(Prepare(), 0);
  ASSERT_EQ(converter_->runFlags, kRunImageMatrix);
  std::vector<BYTE> image;
  for (int v = 0; v < 256; v += 15) image.insert(image.end(), {BYTE(v), BYTE(255 - v), BYTE(v / 2)});
  const uint32_t count = uint32_t(image.size() / 3);
  ColorAdjustMatrix matrix;
  ASSERT_EQ(BuildColorAdjustMatrix(&matrix, 20, 0, 0), 0);
  std::vector<BYTE> expected(image.size()), out(image.size());
  ApplyColorAdjustMatrix(&matrix, image.data(), expected.data(), count);
  // Guards the comparison below: if the matrix changed nothing, an image that skipped the stage
  // would pass as well.
  ASSERT_NE(expected, image);
  EXPECT_EQ(ConvertImage(converter_, image.data(), out.data(), count, 1, nullptr, nullptr, 0, kImageKindRgb, 24), 1);
  EXPECT_EQ(out, expected);
  std::vector<BYTE> paletteOut(image.size());
  // The same colours go through as a palette, with no pixels at all, and must come out exactly as
  // they did as an image.
  EXPECT_EQ(
      ConvertImage(converter_, nullptr, nullptr, 4, 4, image.data(), paletteOut.data(), count, kImageKindIndexed, 8),
      1);
  EXPECT_EQ(paletteOut, expected);

  // With grey output the matrix runs first.
  Set(setting_id::kApplicabilitySwitch, 1);
  // The converter is not rebuilt: Prepare reads the grey setting again and adds the stage to the
  // run flags.
  ASSERT_EQ(Prepare(), 0);
  ASSERT_EQ(converter_->runFlags, kRunImageMatrix | kRunGrey);
  std::vector<BYTE> grey(count), expectedGrey(count);
  for (uint32_t i = 0; i < count; ++i) {
    const BYTE* p = &expected[3 * i];
    // The grey is worked out from the matrix result and not from the source image, so running the
    // stages in the other order would fail here.
    expectedGrey[i] = BYTE(255 - ((28 * p[0] + 151 * p[1] + 77 * p[2]) >> 8));
  }
  EXPECT_EQ(ConvertImage(converter_, image.data(), grey.data(), count, 1, nullptr, nullptr, 0, kImageKindRgb, 24), 2);
  EXPECT_EQ(grey, expectedGrey);
  // Matrix and grey together need a working buffer, so a failed first allocation ends the
  // conversion with -1. The setting is put back to 0 afterwards so that later allocations succeed.
  pk::seams::FailNthAllocation(1);
  EXPECT_EQ(ConvertImage(converter_, image.data(), grey.data(), count, 1, nullptr, nullptr, 0, kImageKindRgb, 24), -1);
  pk::seams::FailNthAllocation(0);
}

// ---- Solid colours ----------------------------------------------------------

class SolidColourTest : public ColourTest {
 protected:
  // The width normally follows from the number of colours. A caller passes its own to test the
  // range check, which must refuse it before any colour is read, as the buffer is far shorter.
  int Convert(const std::vector<BYTE>& colours, uint32_t kind, uint32_t width = 0) {
    out_.assign(colours.size(), 0xAA);
    return ConvertSolidColors(converter_, &counter_, pdev(), &pdev()->devmode, colours.data(), out_.data(),
                              width ? width : uint32_t(colours.size() / 3), 1, 0, kind, 0);
  }
  ColorCounter counter_{};
  std::vector<BYTE> out_;
};

const std::vector<BYTE> kGreys = {10, 10, 10, 200, 200, 200};
const std::vector<BYTE> kColours = {10, 10, 10, 0, 0, 255};

// In the word, 0x1 marks grey colours to be kept grey, 0x2 the matrix, 0x4 the pair and 0x20 grey
// output. Grey dots with 474 on and a matrix set up give 0x1 and 0x4, so 0x5; a colour among them
// gives 0x2 instead.
TEST_F(SolidColourTest, ProcessingWords) {
  const struct {
    const char* name;
    Settings settings;
    const std::vector<BYTE>* colours;
    uint32_t kind;
    uint16_t word;
  } cases[] = {
      {"grey with 474", {{474, 1}}, &kGreys, 0, 0x1},
      {"grey with 474 and pair", {{474, 1}, {482, 1}, {273, 1}, {275, 10}}, &kGreys, 0, 0x5},
      {"colour with 474 and matrix", {{474, 1}, {482, 1}, {273, 1}, {275, 10}}, &kColours, 0, 0x2},
      {"grey without 474", {{482, 1}, {273, 1}, {275, 10}}, &kGreys, 0, 0x2},
      {"kind 1 grey with 477 and pair", {{477, 1}, {482, 1}, {273, 2}, {276, 10}}, &kGreys, 1, 0x5},
      {"kind 1 without its matrix", {{477, 1}, {482, 1}, {273, 1}, {275, 10}}, &kColours, 1, 0},
      {"grey output, 476 on", {{270, 1}, {476, 1}, {482, 1}, {273, 1}, {275, 10}}, &kColours, 0, 0x20},
      {"grey output, 476 off", {{270, 1}, {482, 1}, {273, 1}, {275, 10}}, &kGreys, 0, 0x2},
      {"grey output, 479 on", {{270, 1}, {479, 1}}, &kGreys, 1, 0x20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearColourSettings();
    ASSERT_NE(Make(c.settings), nullptr);
    EXPECT_EQ(Convert(*c.colours, c.kind), 1);
    EXPECT_EQ(converter_->solidWord[c.kind], c.word);
    // The bytes come through unchanged in each case, even when the word names stages. The word is
    // the result that counts here.
    EXPECT_EQ(out_, *c.colours);
  }
}

TEST_F(SolidColourTest, ArgumentsAndTheCounter) {
  ASSERT_NE(Make({{474, 1}}), nullptr);
  EXPECT_EQ(Convert(kGreys, 2), -1);
  EXPECT_EQ(Convert(kGreys, 0, 70000), -5);
  EXPECT_EQ(ConvertSolidColors(nullptr, &counter_, pdev(), &pdev()->devmode, kGreys.data(), out_.data(), 2, 1, 0, 0, 0),
            -1);
  // A counter that says all grey is believed without a scan.
  counter_.result = kColourAllGrey;
  EXPECT_EQ(Convert(kColours, 0), 1);
  // kColours contains a pure red, so a scan would have found colour and not given 0x1.
  EXPECT_EQ(converter_->solidWord[0], 0x1);
  EXPECT_EQ(out_, kColours);
}

// 1 means colour, 2 grey and -1 a refusal, here for an indexed image without a palette. With the
// last argument 1 a stored kColourFound is taken at its word; with 0 the dots are scanned again. A
// stored kColourAllGrey holds even with 0, as the red dot shows.
TEST(ColourCounter, CheckColourCounterAnswers) {
  ColorCounter counter{};
  const std::vector<BYTE>& grey = kGreys;
  const std::vector<BYTE>& colour = kColours;
  EXPECT_EQ(CheckColourCounter(&counter, grey.data(), 2, 1, kImageKindRgb, 24, 1), 2);
  EXPECT_EQ(CheckColourCounter(&counter, colour.data(), 2, 1, kImageKindRgb, 24, 1), 1);
  EXPECT_EQ(CheckColourCounter(&counter, grey.data(), 2, 1, kImageKindIndexed, 8, 1), -1);
  counter.result = kColourFound;
  EXPECT_EQ(CheckColourCounter(&counter, grey.data(), 2, 1, kImageKindRgb, 24, 1), 1);
  EXPECT_EQ(CheckColourCounter(&counter, grey.data(), 2, 1, kImageKindRgb, 24, 0), 2);
  counter.result = kColourAllGrey;
  EXPECT_EQ(CheckColourCounter(&counter, colour.data(), 2, 1, kImageKindRgb, 24, 0), 2);
  counter.result = kColourNearGrey;
  EXPECT_EQ(CheckColourCounter(&counter, colour.data(), 2, 1, kImageKindRgb, 24, 1), 1);

  ColorCounter* made = nullptr;
  EXPECT_EQ(CreateColorCounter(nullptr), -1);
  ASSERT_EQ(CreateColorCounter(&made), 0);
  EXPECT_EQ(made->result, 0u);
  // Freeing goes through the pointer's address so that the caller's pointer is nulled as well.
  EXPECT_EQ(FreeColorCounter(&made), 0);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(FreeColorCounter(nullptr), -1);
  pk::seams::FailNthAllocation(1);
  EXPECT_EQ(CreateColorCounter(&made), -2);
  pk::seams::FailNthAllocation(0);
}

}  // namespace
