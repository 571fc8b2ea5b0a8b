// The PDEV's setting accessors on the default printer's settings: the value
// maps of the coded accessors, flag bits, texts and their bounds, paper series
// and the unit conversions.
#include "graphics_driver/core/pdev/device_units.h"
#include "graphics_driver/core/pdev/pdev_settings.h"
#include "../pdev_fixture.h"
#include "settings/access/setting_names.h"

namespace {

using pk::test::PdevTest;

// Checks how stored settings become the codes, flags, texts and dots that the driver works with.
// In the table-driven tests a case writes its settings into the PDEV and then calls one accessor
// through a function pointer, so adding a case takes one row. The text tests also write to the
// stored field and the job area directly, to reach contents that a normal write would not leave.
// The last tests need no PDEV: they check paper codes, unit conversions and ANSI text as plain
// functions.
struct MapCase {
  const char* name;
  int (*accessor)(const PdevState*);
  std::vector<std::pair<SettingId, int64_t>> settings;
  int expected;
};

TEST_F(PdevTest, CodedAccessorsMapTheirValues) {
  // Some rows show which setting decides. The order in 264 matters for four pages only: eight give
  // 4 either way. In 303 a high byte of 3 adds 1 and a low byte of 3 adds 2, so 0x303 gives 3. For
  // page handling 470 comes first, then 453, and 373 counts only when both are 0.
  const MapCase cases[] = {
      {"media source 7", GetPjlMediaSource, {{265, 7}}, 0},
      {"media source 1", GetPjlMediaSource, {{265, 1}}, 1},
      {"media source 3", GetPjlMediaSource, {{265, 3}}, 2},
      {"media source 2", GetPjlMediaSource, {{265, 2}}, 3},
      {"media source 257", GetPjlMediaSource, {{265, 257}}, 4},
      {"media source 4", GetPjlMediaSource, {{265, 4}}, 5},
      {"media type 31", GetPjlMediaType, {{388, 31}}, 1},
      {"media type 5", GetPjlMediaType, {{388, 5}}, 2},
      {"media type 6", GetPjlMediaType, {{388, 6}}, 3},
      {"media type 0", GetPjlMediaType, {{388, 0}}, 0},
      {"n-up 1", GetNupMode, {{295, 1}, {264, 3}}, 0},
      {"n-up 2", GetNupMode, {{295, 2}, {264, 3}}, 1},
      {"n-up 4 order 3", GetNupMode, {{295, 4}, {264, 3}}, 2},
      {"n-up 4 order 0", GetNupMode, {{295, 4}, {264, 0}}, 3},
      {"n-up 8 order 0", GetNupMode, {{295, 8}, {264, 0}}, 4},
      {"n-up 8 order 3", GetNupMode, {{295, 8}, {264, 3}}, 4},
      {"rotate 0", GetImageRotateMode, {{437, 0}}, 0},
      {"rotate 4", GetImageRotateMode, {{437, 4}}, -1},
      {"rotate 2", GetImageRotateMode, {{437, 2}}, 1},
      {"resolution 0", GetOutputResolutionDpi, {{1043, 0}}, 0},
      {"resolution 1", GetOutputResolutionDpi, {{1043, 1}}, 400},
      {"resolution 2", GetOutputResolutionDpi, {{1043, 2}}, 600},
      {"label corner 0x101", GetLabelCorner, {{303, 0x101}}, 0},
      {"label corner 0x301", GetLabelCorner, {{303, 0x301}}, 1},
      {"label corner 0x103", GetLabelCorner, {{303, 0x103}}, 2},
      {"label corner 0x303", GetLabelCorner, {{303, 0x303}}, 3},
      {"413 is 1", GetSetting413Code, {{413, 1}}, 3},
      {"413 is 3", GetSetting413Code, {{413, 3}}, 3},
      {"413 is 2", GetSetting413Code, {{413, 2}}, 2},
      {"413 is 0", GetSetting413Code, {{413, 0}}, 2},
      {"rotated PJL", IsImageRotated, {{1032, 1}, {437, 2}}, 1},
      {"rotated bare TIFF", IsImageRotated, {{1032, 0}, {437, 2}}, 0},
      {"rotate 4 is no rotation", IsImageRotated, {{1032, 1}, {437, 4}}, 0},
      {"page handling with 470", GetPageHandlingMode, {{470, 1}, {453, 0}, {373, 5}}, 2},
      {"page handling with 453", GetPageHandlingMode, {{470, 0}, {453, 1}, {373, 5}}, 1},
      {"page handling with 373 = 0", GetPageHandlingMode, {{470, 0}, {453, 0}, {373, 0}}, 1},
      {"page handling with 373 = 5", GetPageHandlingMode, {{470, 0}, {453, 0}, {373, 5}}, 0},
      {"owner source 0", GetOwnerNameSource, {{1031, 0}}, 0},
      {"owner source 1", GetOwnerNameSource, {{1031, 1}}, 1},
      {"owner source 7", GetOwnerNameSource, {{1031, 7}}, 2},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings stay written from one case to the next, so a row must list each setting its answer
    // depends on, even those it wants at 0.
    for (const auto& [id, value] : c.settings) Set(id, value);
    EXPECT_EQ(c.accessor(pdev()), c.expected);
  }
}

TEST_F(PdevTest, SettingsOf373AndMargins) {
  Set(setting_id::kLongPaperLength, 1234);
  Set(setting_id::kPosterOnly, 0);
  EXPECT_EQ(GetSetting373(pdev()), 1234);
  // The stored length stays 1234; the accessor answers 0 for it while kPosterOnly is on.
  Set(setting_id::kPosterOnly, 1);
  EXPECT_EQ(GetSetting373(pdev()), 0);
  Set(setting_id::kYResolution, 300);
  Set(setting_id::kTopMargin, 100);
  // The margin is in tenths of a millimetre: 100 is 10 mm, and 10 / 25.4 * 300 = 118.1 dots, cut
  // to 118. The negative margin below is cut towards zero as well, to -118 and not -119.
  EXPECT_EQ(GetTopMarginDots(pdev()), 118);
  Set(setting_id::kUnderMargin, -100);
  EXPECT_EQ(GetUnderMarginDots(pdev()), -118);
}

// Each flag accessor reads exactly its own bit of the flag word: id 449 + n is
// bit n.
TEST_F(PdevTest, FlagAccessorsReadTheirOwnBit) {
  const std::pair<SettingId, int (*)(const PdevState*)> flags[] = {
      {449, IsScalingOn},        {451, IsReverseOrder},  {467, IsLabelTextOn},    {468, IsLabelDateOn},
      {469, IsLabelTimeOn},      {470, IsFlag470},       {471, IsSaveToFileMode}, {475, IsPreviewMode},
      {477, IsTopUnderMarginOn}, {478, IsImageOffsetOn}, {479, IsFlag479},
  };
  for (const auto& [id, accessor] : flags) {
    SCOPED_TRACE(id);
    // First the other listed flags are on and this one is off, then the reverse. An accessor that
    // read a neighbour's bit would give 1 in the first round and 0 in the second.
    for (const auto& [other, unused] : flags) Set(other, other == id ? 0 : 1);
    EXPECT_EQ(accessor(pdev()), 0);
    for (const auto& [other, unused] : flags) Set(other, other == id ? 1 : 0);
    EXPECT_EQ(accessor(pdev()), 1);
  }
}

TEST_F(PdevTest, TextsAndFileNames) {
  WCHAR out[300];
  // A folder that already ends in a backslash is left as it is; otherwise one is added, so a file
  // name can follow directly.
  SetText(setting_id::kOutputFolder, u"C:\\");
  ASSERT_EQ(GetOutputFolderPath(pdev(), out), 1);
  EXPECT_EQ(std::u16string(out), u"C:\\");
  SetText(setting_id::kOutputFolder, u"C:\\out");
  ASSERT_EQ(GetOutputFolderPath(pdev(), out), 1);
  EXPECT_EQ(std::u16string(out), u"C:\\out\\");

  Set(setting_id::kKeepDocumentExtension, 0);
  const std::pair<std::u16string, std::u16string> names[] = {
      {u"a.b.doc", u"a.b"}, {u"Report", u"Report"}, {u".profile", u""}, {u"", u""}};
  for (const auto& [document, base] : names) {
    std::u16string padded = document;
    std::copy(padded.begin(), padded.end(), pdev()->jobArea.documentName);
    // The copy brings no terminator and the area is reused on each turn: without this zero, Report
    // written over a.b.doc would read Reportc.
    pdev()->jobArea.documentName[padded.size()] = 0;
    ASSERT_EQ(GetOutputFileBaseName(pdev(), out), 1);
    EXPECT_EQ(std::u16string(out), base);
  }
  Set(setting_id::kKeepDocumentExtension, 1);
  SetText(setting_id::kOutputFileName, u"Settings name");
  // The document name is empty since the last turn of the loop, so this answer can only come from
  // the settings.
  ASSERT_EQ(GetOutputFileBaseName(pdev(), out), 1);
  EXPECT_EQ(std::u16string(out), u"Settings name");
}

// A text as long as its field is copied terminated, never past the field.
TEST_F(PdevTest, TextCopiesStayWithinTheirFields) {
  for (SettingId id : {setting_id::kOwnerName1, setting_id::kLabelText, setting_id::kOutputFolder}) {
    SCOPED_TRACE(id);
    UINT maxSize = 0;
    ASSERT_EQ(LookupSettingField(id, nullptr, nullptr, nullptr, &maxSize, &pdev()->devmode, settings_.data(), nullptr,
                                 nullptr, nullptr),
              kSettingOk);
    // maxSize is in bytes, and a WCHAR takes two.
    size_t chars = maxSize / 2;
    // Fill the stored field with no terminator at all.
    const BYTE* field = static_cast<const BYTE*>(GetPdevSettingPointer(pdev(), id));
    ASSERT_NE(field, nullptr);
    // Each character becomes 0x7878, so the field is full and holds no zero at which a copy could
    // stop.
    std::fill(const_cast<BYTE*>(field), const_cast<BYTE*>(field) + maxSize, BYTE('x'));
    // The longest answer is the folder: chars characters with the backslash, then the terminator
    // at index chars. The unit after it has to keep its 0x7777, or the copy wrote too far.
    std::vector<WCHAR> out(chars + 2, 0x7777);
    int (*copy)(const PdevState*, WCHAR*) = id == 1025  ? CopyOwnerName1
                                            : id == 299 ? CopyLabelText
                                                        : GetOutputFolderPath;
    ASSERT_EQ(copy(pdev(), out.data()), 1);
    size_t n = std::u16string(out.data()).size();
    EXPECT_EQ(n, id == 1051 ? chars : chars - 1);  // the folder gets its backslash
    EXPECT_EQ(out[chars + 1], 0x7777);
  }
}

TEST(PaperSeries, EveryCodeAndTheLargePapers) {
  const std::pair<int, std::vector<int>> series[] = {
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
  int listed = 0;
  for (const auto& [s, codes] : series)
    for (int code : codes) {
      EXPECT_EQ(GetPaperCodeSeries(code), s) << code;
      ++listed;
    }
  // The loop above proves that the listed codes have their series; this count proves that no other
  // code from -5 to 999 has one.
  int found = 0;
  for (int code = -5; code < 1000; ++code) found += GetPaperCodeSeries(code) != 0;
  EXPECT_EQ(found, listed);
  EXPECT_EQ(GetPaperCodeSeries(999), 0);
  std::vector<int> large;
  for (int code = 0; code < 1000; ++code)
    if (IsLargePaperCode(code)) large.push_back(code);
  // The large papers are exactly the codes of series 11 to 17, written as runs in rising order
  // because the scan above collects them that way. A code added to one of those series needs a
  // place here too.
  std::vector<int> expected;
  for (int c = 274; c <= 286; ++c) expected.push_back(c);
  expected.push_back(292);
  for (int c = 300; c <= 304; ++c) expected.push_back(c);
  for (int c = 311; c <= 314; ++c) expected.push_back(c);
  expected.push_back(316);
  for (int c = 320; c <= 323; ++c) expected.push_back(c);
  EXPECT_EQ(large, expected);
}

TEST(DeviceUnits, ConversionsTruncateInSinglePrecision) {
  // 25400 microns make 18432 units, so 210000 gives 152390.5 and loses its fraction. Going back
  // yields 209999, which is why a size that has been through device units can be one tenth short.
  EXPECT_EQ(MicronsToDeviceUnits(210000), 152390);
  EXPECT_EQ(DeviceUnitsToMicrons(152390), 209999);
  EXPECT_EQ(DeviceUnitsToDots(152390, 300), 2480);
  EXPECT_EQ(DeviceUnitsToDots(18432, 600), 600);
  EXPECT_EQ(MicronsToDeviceUnits(-25400), -18432);
  EXPECT_EQ(DeviceUnitsToDots(0xFFFFFFFFu, 0x7FFFFFFF), INT32_MAX);  // saturates, never undefined
}

TEST(AnsiText, BothDirections) {
  char ansi[8];
  ASSERT_EQ(WideToAnsi(u"Caf\u00e9", ansi, 8), 1);
  EXPECT_STREQ(ansi, "Caf\xe9");
  WCHAR wide[8];
  // The output comes first here, while WideToAnsi takes the source first. In both the last
  // argument is the room in the output.
  ASSERT_EQ(AnsiToWide(wide, "Caf\xe9", 8), 1);
  EXPECT_EQ(std::u16string(wide), u"Caf\u00e9");
  EXPECT_EQ(WideToAnsi(nullptr, ansi, 8), 0);
  // With room for 0 characters not even the terminator fits, so the call fails.
  EXPECT_EQ(AnsiToWide(wide, "x", 0), 0);
}

}  // namespace
