// Building the default DEVMODE, extension and printer settings block over
// the default printer's model and its variants; single defaults, resets and
// the identity checks of a DEVMODE.
#include <gtest/gtest.h>

#include "defaults_fixture.h"
#include "platform/win/text/win_codepage.h"
#include "platform/win/files/win_file.h"
#include "settings/access/setting_names.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/model_interface.h"
#include "settings/services/user_paper.h"
#include "support/seam_fixture.h"

namespace {

using pk::test::DefaultsTest;

TEST_F(DefaultsTest, DefaultPrinterModelBuildsCompletely) {
  b_.devMode.assign(b_.devMode.size(), 0xAB);  // everything is cleared first
  b_.settings.assign(b_.settings.size(), 0xCD);
  ASSERT_EQ(BuildLeavingNoBlocks(), 1);

  EXPECT_EQ(TextOf(setting_id::kDmDeviceName), u"Office");
  EXPECT_EQ(Value(setting_id::kDmSpecVersion), 0x401u);
  for (SettingId id :
       {setting_id::kDmDriverVersion, setting_id::kPrivateDriverVersion, setting_id::kPrinterDriverVersion})
    EXPECT_EQ(Value(id), 0x3204u) << id;
  EXPECT_EQ(Value(setting_id::kDmSize), 220u);
  EXPECT_EQ(Value(setting_id::kDmDriverExtra), 2408u);
  for (SettingId id :
       {setting_id::kPrivateFormatVersion, setting_id::kExtensionFormatVersion, setting_id::kPrinterFormatVersion})
    EXPECT_EQ(Value(id), 0x6930u) << id;
  EXPECT_EQ(Value(setting_id::kPrinterBlockSize), 2840u);
  DWORD fields = 0;
  ASSERT_EQ(GetSupportedFieldsMask(model_, &fields, 1), 1);
  EXPECT_EQ(Value(setting_id::kDmFields), fields);
  EXPECT_EQ(Value(setting_id::kDmCopies), 1u);
  EXPECT_EQ(Value(setting_id::kDmICMMethod), 1u);
  EXPECT_EQ(Value(setting_id::kDmPaperSize), 9u);  // the model's default paper
  EXPECT_EQ(Value(setting_id::kDmPaperWidth), 2100u);
  EXPECT_EQ(Value(setting_id::kDmPaperLength), 2970u);
  EXPECT_EQ(TextOf(setting_id::kDmFormName), u"A4");
  EXPECT_EQ(TextOf(setting_id::kModelName), u"Orvalis PK100 Colour");
  EXPECT_EQ(std::memcmp(Address(setting_id::kSecondFont), &GetDefaultSecondFontRecord(), kFontRecordSize), 0);
  EXPECT_EQ(TextOf(setting_id::kSecondFontFaceName), std::u16string(GetDefaultSecondFontRecord().lfFaceName));
  EXPECT_EQ(TextOf(setting_id::kStampName), u"");
  for (SettingId n = 0; n < 10; ++n) {
    EXPECT_EQ(Value(setting_id::kUserPaperWidth0 + n), 2100u) << n;
    EXPECT_EQ(Value(setting_id::kUserPaperLength0 + n), 2970u) << n;
    WCHAR name[15];
    FormatUserPaperName(n, name);
    EXPECT_EQ(TextOf(setting_id::kUserPaperName0 + n), std::u16string(name)) << n;
  }
  EXPECT_TRUE(TextOf(setting_id::kUserPaperName9).ends_with(u"10"));
  // The model's colour mode default is 2 (monochrome), and 267's default 0.
  EXPECT_EQ(Value(setting_id::kColourMode), 2u);
  EXPECT_EQ(Value(setting_id::kDmColor), 2u);
  EXPECT_EQ(Value(setting_id::kDocumentPaperFollower), 0u);
  EXPECT_EQ(Value(setting_id::kDmOrientation), 1u);
  EXPECT_EQ(Value(setting_id::kDmDuplex), 1u);
  EXPECT_EQ(Value(setting_id::kPreviewApplicability), 1u);
  // Settings the model knows nothing of stay zero.
  EXPECT_EQ(Value(setting_id::kColourCorrection), 0u);
  EXPECT_EQ(CheckDevModeIdentity(model_, b_.devMode.data(), b_.settings.data()), 1);
}

TEST_F(DefaultsTest, VariantDefaultsFollowTheModel) {
  LoadVariant("ColourVariant");
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(Value(setting_id::kColourMode), 1u);
  EXPECT_EQ(Value(setting_id::kDmColor), 1u);  // dmColor follows the colour mode's default
  EXPECT_EQ(Value(setting_id::kDocumentPaper), 2u);
  // written with the document paper, kept since the model has no default of its own
  EXPECT_EQ(Value(setting_id::kDocumentPaperFollower), 4u);
}

TEST_F(DefaultsTest, DevModeWithoutSettingsBlock) {
  ASSERT_EQ(Build(u"Office", false), 1);
  EXPECT_EQ(b_.Get(kSettingBlockDevMode, 68, 2), 220u);                     // dmSize
  EXPECT_EQ(b_.Get(kSettingBlockDevMode, 220, 2), 0x6930u);                 // 257
  EXPECT_EQ(b_.Get(kSettingBlockExtension, 0, 2), 0x6930u);                 // 513
  EXPECT_EQ(BuildDefaultSettings(model_, nullptr, nullptr, u"Office"), 0);  // nothing to build
  // Only the settings block.
  pk::test::SettingsBuffers only;
  ASSERT_EQ(BuildDefaultSettings(model_, nullptr, only.settings.data(), nullptr), 1);
  EXPECT_EQ(only.Get(kSettingBlockPrinter, 0, 2), 2840u);
}

TEST_F(DefaultsTest, MissingModelDefaultFailsTheBuildButFillsTheOtherGroups) {
  LoadVariant("NoOrientationDefault");
  EXPECT_EQ(BuildLeavingNoBlocks(), 0);
  // The public fields stop at dmOrientation; the later groups are built.
  EXPECT_EQ(TextOf(setting_id::kDmDeviceName), u"Office");
  EXPECT_EQ(Value(setting_id::kDmSize), 220u);
  EXPECT_EQ(Value(setting_id::kDmOrientation), 0u);
  EXPECT_EQ(Value(setting_id::kDmPaperWidth), 0u);
  EXPECT_EQ(Value(setting_id::kDmCopies), 0u);
  EXPECT_EQ(Value(setting_id::kPrivateFormatVersion), 0x6930u);
  EXPECT_EQ(Value(setting_id::kExtensionFormatVersion), 0x6930u);
  EXPECT_EQ(Value(setting_id::kPrinterBlockSize), 2840u);
  EXPECT_EQ(TextOf(setting_id::kModelName), u"Orvalis PK100 Colour");
}

TEST_F(DefaultsTest, FailedAllocationFailsTheBuild) {
  pk::seams::FailNthAllocation(1);
  EXPECT_EQ(BuildLeavingNoBlocks(), 0);
  EXPECT_EQ(Build(), 1);
}

TEST_F(DefaultsTest, FailedWriteStopsItsGroupOnly) {
  // The model name does not fit its 64-byte field: the private part stops
  // there, the other groups are built.
  LoadVariant("LongModelName");
  EXPECT_EQ(BuildLeavingNoBlocks(), 0);
  EXPECT_EQ(Value(setting_id::kPrivateFormatVersion), 0x6930u);
  EXPECT_EQ(Value(setting_id::kPrivateDriverVersion), 0x3204u);
  EXPECT_EQ(TextOf(setting_id::kModelName), u"");
  EXPECT_EQ(Value(setting_id::kPreviewApplicability), 0u);  // the model's default is 1
  EXPECT_EQ(Value(setting_id::kColourMode), 2u);            // the next group
  EXPECT_EQ(Value(setting_id::kExtensionFormatVersion), 0x6930u);
  EXPECT_EQ(Value(setting_id::kDmSize), 220u);
}

// A build is kept while nothing it was built from changes, and made afresh
// after any change. A kept build allocates nothing, so an allocation that
// fails tells a build from a kept one.
TEST_F(DefaultsTest, KeptDefaultsFollowEveryInputTheyWereBuiltFrom) {
  // A clock a minute ahead: the files written now count as settled, so a
  // build is kept from the first one on.
  pk::test::SetClockAhead(60);
  auto builtAfresh = [&](const WCHAR* printerName = u"Office") {
    pk::seams::FailNthAllocation(1);
    const int result = Build(printerName);
    pk::seams::FailNthAllocation(0);
    return result == 0;
  };
  auto modelName = [&] {
    ModelInterfaceStatus status = 0;
    WCHAR* name = GetModelNameText(model_, &status);
    std::u16string text = pk::test::Wide(name);
    if (name) GlobalFree(name);
    return text;
  };
  const std::u16string modelPath = u"C:\\drivers\\ORVPK100.DDD";
  const std::u16string modulePath = pk::test::DriverFolder() + u"ORVPK100.vbn";

  ASSERT_EQ(Build(), 1);
  const std::vector<BYTE> first = b_.devMode;
  const std::vector<BYTE> firstSettings = b_.settings;
  EXPECT_FALSE(builtAfresh());
  EXPECT_EQ(b_.devMode, first);
  EXPECT_EQ(b_.settings, firstSettings);
  // Only the DEVMODE: kept apart from the build of both blocks.
  EXPECT_EQ(Build(u"Office", false), 1);
  EXPECT_EQ(std::memcmp(b_.devMode.data(), first.data(), kWorkingDevModeSize), 0);

  // The printer name.
  EXPECT_TRUE(builtAfresh(u"Other"));
  ASSERT_EQ(Build(u"Other"), 1);
  EXPECT_EQ(TextOf(setting_id::kDmDeviceName), u"Other");
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(TextOf(setting_id::kDmDeviceName), u"Office");

  // The model.
  LoadVariant("ColourVariant");
  EXPECT_TRUE(builtAfresh());
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(Value(setting_id::kColourMode), 1u);
  ASSERT_EQ(LoadPath(modelPath), 0);
  EXPECT_TRUE(builtAfresh());
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(Value(setting_id::kColourMode), 2u);
  EXPECT_EQ(b_.devMode, first);

  // The system version the supported fields depend on.
  pk::seams::SetOsVersion(4, 0);
  EXPECT_TRUE(builtAfresh());
  ASSERT_EQ(Build(), 1);
  DWORD fields = 0;
  ASSERT_EQ(GetSupportedFieldsMask(model_, &fields, 1), 1);
  EXPECT_EQ(Value(setting_id::kDmFields), fields);
  pk::seams::SetOsVersion(6, 1);
  EXPECT_TRUE(builtAfresh());
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(b_.devMode, first);

  // The code page the model's texts are converted with.
  const UINT ansi = GetACP(), oem = GetOEMCP();
  pk::seams::SetCodePages(932, 932);
  EXPECT_TRUE(builtAfresh());
  ASSERT_EQ(Build(), 1);
  pk::seams::SetCodePages(ansi, oem);
  EXPECT_TRUE(builtAfresh());
  ASSERT_EQ(Build(), 1);

  // The model's string modules: rewritten, removed, and back again.
  pk::test::WriteWindowsFile(modulePath, pk::test::ReadHostFile(PK_DEFAULT_MODEL_STRINGS));
  EXPECT_TRUE(builtAfresh());
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(b_.devMode, first);
  ASSERT_TRUE(DeleteFileW(modulePath.c_str()));
  ASSERT_EQ(LoadPath(modelPath), 0);
  EXPECT_TRUE(builtAfresh());
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(TextOf(setting_id::kModelName), modelName());
  EXPECT_FALSE(builtAfresh());
  pk::test::WriteWindowsFile(modulePath, pk::test::ReadHostFile(PK_DEFAULT_MODEL_STRINGS));
  ASSERT_EQ(LoadPath(modelPath), 0);
  EXPECT_TRUE(builtAfresh());
  ASSERT_EQ(Build(), 1);
  EXPECT_EQ(TextOf(setting_id::kModelName), u"Orvalis PK100 Colour");
  EXPECT_EQ(b_.devMode, first);
}

TEST_F(DefaultsTest, SingleDefaultsAndResets) {
  SettingValueType type = 0;
  INT size = 0;
  uint64_t value = 0;
  EXPECT_EQ(GetSettingDefault(model_, setting_id::kDmCopies, &type, &size, &value), 1);
  EXPECT_EQ(type, kSettingTypeInt16);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(GetSettingDefault(model_, setting_id::kColourCorrection, &type, &size, &value), 2);  // the model has none
  EXPECT_EQ(GetSettingDefault(model_, 1306, &type, &size, &value), 2);
  EXPECT_EQ(GetSettingDefault(model_, setting_id::kLabelFont, &type, &size, &value), -1);  // no row
  ASSERT_EQ(GetSettingDefault(model_, setting_id::kDmFormName, &type, &size, &value), 1);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(FreeSettingDefault(setting_id::kDmFormName, value, type), 1);
  ASSERT_EQ(GetSettingDefault(model_, setting_id::kDmPaperSize, &type, &size, &value), 1);  // from the model
  EXPECT_EQ(value, 9u);
  EXPECT_EQ(FreeSettingDefault(setting_id::kDmPaperSize, value, type), 1);
  EXPECT_EQ(FreeSettingDefault(setting_id::kLabelFont, value, type), 0);

  ASSERT_EQ(Build(), 1);
  Put(setting_id::kColourCorrection, kSettingTypeUInt16, 3, 2);
  Put(setting_id::kDmCopies, kSettingTypeInt16, 7, 2);
  pk::test::SettingsBuffers before = b_;
  EXPECT_EQ(ResetSettingToDefault(model_, b_.devMode.data(), setting_id::kColourCorrection, b_.settings.data()), 1);
  EXPECT_EQ(b_.devMode, before.devMode);  // nothing written
  EXPECT_EQ(ResetSettingToDefault(model_, b_.devMode.data(), setting_id::kDmCopies, b_.settings.data()), 1);
  EXPECT_EQ(Value(setting_id::kDmCopies), 1u);
  EXPECT_EQ(ResetSettingToDefault(model_, b_.devMode.data(), setting_id::kModelName, b_.settings.data()), 1);
  // no printer name here
  EXPECT_EQ(ResetSettingToDefault(model_, b_.devMode.data(), setting_id::kDmDeviceName, b_.settings.data()), 0);

  uint64_t none = 0;
  EXPECT_EQ(
      WriteDefaultValue(setting_id::kDmCopies, b_.devMode.data(), b_.settings.data(), 2, kSettingTypeInt16, nullptr),
      0);
  EXPECT_EQ(
      WriteDefaultValue(setting_id::kDmCopies, b_.devMode.data(), b_.settings.data(), 4, kSettingTypeInt16, &none), 0);
  const WCHAR* text = u"Letter";
  uint64_t address = reinterpret_cast<uintptr_t>(text);
  EXPECT_EQ(
      WriteDefaultValue(setting_id::kDmFormName, b_.devMode.data(), b_.settings.data(), -1, kSettingTypeText, &address),
      1);
  EXPECT_EQ(TextOf(setting_id::kDmFormName), u"Letter");
}

TEST_F(DefaultsTest, CoreAndIdentityChecks) {
  ASSERT_EQ(Build(), 1);
  void* dm = b_.devMode.data();
  EXPECT_EQ(CheckCoreSettings(dm), 1);
  EXPECT_EQ(CheckCoreSettings(nullptr), 0);
  EXPECT_EQ(CheckDevModeIdentity(model_, nullptr, nullptr), 0);
  struct Case {
    SettingId id;
    uint64_t value;
    int valid;
  };
  const Case cases[] = {{3, 0x3205, 0}, {4, 2628, 1}, {4, 221, 0}, {2, 0x400, 0}, {5, 2407, 0}, {258, 0x3203, 0}};
  for (const Case& c : cases) {
    pk::test::SettingsBuffers saved = b_;
    Put(c.id, kSettingTypeUInt16, c.value, 2);
    EXPECT_EQ(CheckCoreSettings(b_.devMode.data()), c.valid) << c.id;
    EXPECT_EQ(CheckDevModeIdentity(model_, b_.devMode.data(), b_.settings.data()), c.valid) << c.id;
    b_ = saved;
  }
  // The model name only counts against a model.
  const WCHAR* other = u"Another model";
  uint64_t address = reinterpret_cast<uintptr_t>(other);
  ASSERT_EQ(
      WriteDefaultValue(setting_id::kModelName, b_.devMode.data(), b_.settings.data(), -1, kSettingTypeText, &address),
      1);
  EXPECT_EQ(CheckCoreSettings(b_.devMode.data()), 1);
  EXPECT_EQ(CheckDevModeIdentity(model_, b_.devMode.data(), b_.settings.data()), 0);
  EXPECT_EQ(CheckDevModeIdentity(nullptr, b_.devMode.data(), b_.settings.data()), 0);
}

}  // namespace
