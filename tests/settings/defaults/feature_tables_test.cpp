// The feature group tables and the feature handlers: row counts and order,
// the lookup by id, and each handler's defaults, checks and choices.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <vector>

#include "defaults_fixture.h"
#include "settings/access/choice_list.h"
#include "settings/access/setting_names.h"
#include "settings/defaults/feature_groups.h"

namespace {

using pk::test::DefaultsTest;

// Collects the ids in table order, because the order test compares positions. The count starts at
// 0, so a lookup that writes nothing gives an empty list instead of a read through the null row
// pointer.
std::vector<SettingId> GroupIds(DWORD group) {
  const FeatureRow* rows = nullptr;
  WORD count = 0;
  EXPECT_EQ(GetFeatureGroup(group, &rows, &count, nullptr), 1);
  std::vector<SettingId> ids;
  for (WORD i = 0; i < count; ++i) ids.push_back(rows[i].id);
  return ids;
}

// The set of seen ids is shared by the ten groups, so an id listed in two groups fails just like
// one repeated inside a group. Adding or moving a row means changing the group's expected count,
// and the total too if the sum changes.
TEST(FeatureGroups, TablesHoldEveryListedSettingOnce) {
  // Both arrays are indexed by group number, not by position in kFeatureGroups. The counts add up
  // to the 505 checked below: 32 + 33 + 155 + 23 + 47 + 36 + 37 + 42 + 64 + 36.
  const size_t expected[10] = {32, 33, 155, 23, 47, 36, 37, 42, 64, 36};
  const SettingBlock blocks[10] = {2, 2, 2, 0, 0, 0, 0, 0, 0, 1};
  size_t total = 0;
  std::set<SettingId> seen;
  for (DWORD group = 0; group < 10; ++group) {
    // 9 is none of the expected blocks 0, 1 and 2, so a lookup that leaves the output untouched is
    // noticed.
    SettingBlock block = 9;
    EXPECT_EQ(GetFeatureGroup(group, nullptr, nullptr, &block), 1);
    EXPECT_EQ(block, blocks[group]) << group;
    std::vector<SettingId> ids = GroupIds(group);
    EXPECT_EQ(ids.size(), expected[group]) << group;
    total += ids.size();
    for (SettingId id : ids) {
      EXPECT_TRUE(seen.insert(id).second) << id;
      // The round trip from a listed id to its row must come back to the same id.
      EXPECT_EQ(FindFeatureRow(id)->id, id);
    }
  }
  EXPECT_EQ(total, 505u);
  // The table order is groups 4-9, 0-2, 3, then the end row.
  EXPECT_EQ(kFeatureGroups[0].group, 4u);
  EXPECT_EQ(kFeatureGroups[9].group, 3u);
  // The end row carries number 10, one past the last real group, and the lookup below has to
  // refuse that number although a row with it exists.
  EXPECT_EQ(kFeatureGroups[10].group, 10u);
  // The pointer and the count start with junk so that the checks after the refused lookup can see
  // both being cleared. The pointer is only compared, not followed.
  const FeatureRow* rows = reinterpret_cast<const FeatureRow*>(1);
  WORD count = 7;
  EXPECT_EQ(GetFeatureGroup(10, &rows, &count, nullptr), 0);
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(GetFeatureGroup(11, nullptr, nullptr, nullptr), 0);
}

TEST(FeatureGroups, PrinterGroupOrderAndUnlistedIds) {
  std::vector<SettingId> ids = GroupIds(2);
  // An assertion that ends the test, since fixed positions up to 94 are read below.
  ASSERT_EQ(ids.size(), 155u);
  const std::vector<SettingId> head = {setting_id::kFaxMode,
                                       setting_id::kPrinterBlockSize,
                                       setting_id::kPrinterDriverVersion,
                                       setting_id::kOutputFileName,
                                       1306,
                                       setting_id::kPrinterFormatVersion,
                                       setting_id::kFeatureLevel,
                                       setting_id::kPassedOn1309,
                                       setting_id::kPassedOn1310,
                                       setting_id::kPassedOn1341};
  // The first ten entries end with 1341 at position 9. From there the ids run on without a gap:
  // 1395 is at 9 + 54 = 63, the slots 1311 to 1340 fill 64 to 93, and 1396 to 1456 fill 94 to 154,
  // the last of the 155.
  EXPECT_EQ(std::vector<SettingId>(ids.begin(), ids.begin() + 10), head);
  EXPECT_EQ(ids[63], 1395);  // 1341-1395, then the user paper slots
  EXPECT_EQ(ids[64], 1311);
  EXPECT_EQ(ids[93], 1340);
  EXPECT_EQ(ids[94], 1396);
  EXPECT_EQ(ids.back(), 1456);

  // Ids without a row must give null and not a neighbouring row. 1457 is one past the last id of
  // the printer group, and 0 lies below the first id.
  for (SettingId id : std::initializer_list<SettingId>{
           setting_id::kXResolution, setting_id::kYResolution, setting_id::kLabelFont, setting_id::kLabelFontEscapement,
           setting_id::kPassedOn329, setting_id::kSecondFontEscapement, setting_id::kPassedOn1282,
           setting_id::kPassedOn1296, 1299, 442, 0, 26, 1457})
    EXPECT_EQ(FindFeatureRow(id), nullptr) << id;
  const FeatureRow* row = FindFeatureRow(1306);  // listed, but no descriptor
  ASSERT_NE(row, nullptr);
  // A row that is found can still have no operations, so a caller has to test the row and its ops
  // pointer separately.
  EXPECT_EQ(row->ops, nullptr);
}

TEST(FeatureGroups, OperationsOfTheRows) {
  struct Case {
    SettingId id;
    bool hasOps;
    DWORD flags;
    bool handler;
    bool fixed;
  };
  // Flags and handler vary independently: 24 has a handler with flags 0, while 257 has flags 31
  // and no handler. In these cases a row with operations has either a handler or a fixed default,
  // not both.
  const Case cases[] = {
      {1, true, 31, true, false},    {7, true, 18, true, false},    {13, true, 16, true, false},
      {24, true, 0, true, false},    {257, true, 31, false, true},  {513, true, 31, false, true},
      {1307, true, 31, false, true}, {1297, true, 31, false, true}, {439, true, 0, false, true},
      {1311, true, 31, true, false}, {1340, true, 31, true, false}, {8, false, 0, false, false},
      {345, false, 0, false, false},
  };
  for (const Case& c : cases) {
    const FeatureRow* row = FindFeatureRow(c.id);
    ASSERT_NE(row, nullptr) << c.id;
    // This has to hold before ops is followed. Rows expected to have no operations stop at the
    // next line, so their remaining columns are not looked at.
    ASSERT_EQ(row->ops != nullptr, c.hasOps) << c.id;
    if (!row->ops) continue;
    EXPECT_EQ(row->ops->flags, c.flags) << c.id;
    EXPECT_EQ(row->ops->handler != nullptr, c.handler) << c.id;
    EXPECT_EQ(row->ops->staticDefault != nullptr, c.fixed) << c.id;
  }
  EXPECT_EQ(FindFeatureRow(setting_id::kPrinterBlockSize)->ops->staticDefault->value, 2840u);
  EXPECT_EQ(FindFeatureRow(setting_id::kPrivateFormatVersion)->ops->staticDefault->value, 0x6930u);
}

class FeatureHandlerTest : public DefaultsTest {
 protected:
  // Asks through the row, which lets the test pass a printer name and see the status word.
  // GetSettingDefault takes neither. The size is not handed back.
  int Default(SettingId id, const WCHAR* printerName, uint64_t* value, SettingValueType* type, WORD* status) {
    INT size = 0;
    return GetFeatureDefault(model_, b_.settings.data(), printerName, FindFeatureRow(id), value, type, &size, status);
  }
};

TEST_F(FeatureHandlerTest, DeviceNameDefaultIsTheCutPrinterName) {
  const WCHAR* forty = u"0123456789012345678901234567890123456789";
  uint64_t value = 0;
  SettingValueType type = 0;
  // Starts at a value that neither outcome below gives, so the 0 must have been written by the
  // call.
  WORD status = 9;
  ASSERT_EQ(Default(setting_id::kDmDeviceName, forty, &value, &type, &status), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(type, kSettingTypeText);
  // The 40 characters are cut to 31, which with the terminator fills the 32 units of dmDeviceName.
  // The default comes back as the address of the text, and it is released through
  // FreeSettingDefault with the type that was returned.
  EXPECT_EQ(pk::test::TextAt(reinterpret_cast<const BYTE*>(value)), std::u16string(forty).substr(0, 31));
  EXPECT_EQ(FreeSettingDefault(setting_id::kDmDeviceName, value, type), 1);
  EXPECT_EQ(Default(setting_id::kDmDeviceName, nullptr, &value, &type, &status), 0);
  EXPECT_EQ(status, 1);
  // No printer name can be passed here, so the device name has no default and the answer is -1.
  // The size output may be null.
  EXPECT_EQ(GetSettingDefault(model_, setting_id::kDmDeviceName, &type, nullptr, &value), -1);
}

TEST_F(FeatureHandlerTest, StoredAndProposedChecks) {
  ASSERT_EQ(Build(), 1);
  struct Case {
    SettingId id;
    SettingValueType type;
    uint64_t value;
    int stored, proposed;
  };
  // The identity fields 2 to 5 can be valid when stored but are refused as proposals. For copies
  // the stored range ends at 999, while a proposed 1000 is still taken. 0xFFFF is -1 as a 16-bit
  // signed number and fails both ways.
  const Case cases[] = {
      {4, kSettingTypeUInt16, 220, 1, 0},
      {4, kSettingTypeUInt16, 2628, 1, 0},
      {4, kSettingTypeUInt16, 221, 0, 0},
      {2, kSettingTypeUInt16, 0x401, 1, 0},
      {2, kSettingTypeUInt16, 0x400, 0, 0},
      {5, kSettingTypeUInt16, 2408, 1, 0},
      {3, kSettingTypeUInt16, 0x3204, 1, 0},
      {12, kSettingTypeInt16, 0, 0, 0},
      {12, kSettingTypeInt16, 1, 1, 1},
      {12, kSettingTypeInt16, 999, 1, 1},
      {12, kSettingTypeInt16, 1000, 0, 1},
      {12, kSettingTypeInt16, 0xFFFF, 0, 0},
      {7, kSettingTypeInt16, 2, 1, 1},
      {7, kSettingTypeInt16, 3, 0, 0},
      {11, kSettingTypeInt16, 0, 0, 0},
      {11, kSettingTypeInt16, 50, 1, 1},
      {13, kSettingTypeInt16, 5, 0, 1},
      {16, kSettingTypeInt16, 3, 1, 1},
      {16, kSettingTypeInt16, 4, 0, 0},
      {17, kSettingTypeInt16, 4, 1, 1},
      {18, kSettingTypeInt16, 2, 0, 0},
      {15, kSettingTypeInt16, 1, 1, 1},
      {15, kSettingTypeInt16, 0, 0, 0},
      // Stored media types are the model's options; any proposed one is taken.
      {24, kSettingTypeUInt32, 2, 1, 1},
      {24, kSettingTypeUInt32, 7, 0, 1},
      // A setting without handler is checked against the model's options both ways.
      {271, kSettingTypeUInt16, 8, 1, 1},
      {271, kSettingTypeUInt16, 2, 0, 0},
      // Checks a handler does not make are not valid.
      {9, kSettingTypeInt16, 2970, 0, 0},
  };
  for (const Case& c : cases) {
    // Saved and put back so that a value set for one case, or changed by a check, does not reach
    // the next one.
    pk::test::SettingsBuffers saved = b_;
    Put(c.id, c.type, c.value, c.type == kSettingTypeUInt32 ? 4 : 2);
    EXPECT_EQ(Validate(c.id, 2), c.stored) << c.id << " = " << c.value;
    EXPECT_EQ(Validate(c.id, 16), c.proposed) << c.id << " = " << c.value;
    b_ = saved;
  }
  // no row
  EXPECT_EQ(ValidateSettingValue(model_, setting_id::kLabelFont, b_.devMode.data(), b_.settings.data(), 2), 0);
}

TEST_F(FeatureHandlerTest, IcmRuleFollowsThePlatform) {
  ASSERT_EQ(Build(), 1);
  Put(setting_id::kDmICMIntent, kSettingTypeUInt32, 5, 4);
  struct Case {
    DWORD major, minor, platform;
    int valid;
  };
  // Intent 5 is accepted only under version 4.0, on platform 2 as well as platform 1. Version 4.10
  // on platform 1 already refuses it, so the minor number counts too.
  const Case cases[] = {{6, 1, 2, 0}, {4, 0, 2, 1}, {4, 0, 1, 1}, {4, 10, 1, 0}, {5, 0, 2, 0}, {1, 0, 0, 0}};
  for (const Case& c : cases) {
    pk::seams::SetOsVersion(c.major, c.minor, c.platform);
    EXPECT_EQ(Validate(setting_id::kDmICMIntent, 2), c.valid) << c.major << "." << c.minor << "/" << c.platform;
    EXPECT_EQ(Validate(setting_id::kDmICMIntent, 16), c.valid);
  }
  // The last case left version 1.0 behind; the checks below need the fixture's 6.1 again, where
  // intent 4 is valid.
  pk::seams::SetOsVersion(6, 1);
  Put(setting_id::kDmICMIntent, kSettingTypeUInt32, 4, 4);
  EXPECT_EQ(Validate(setting_id::kDmICMIntent, 2), 1);
  Put(setting_id::kDmICMMethod, kSettingTypeUInt32, 9, 4);
  EXPECT_EQ(Validate(setting_id::kDmICMMethod, 16), 0);
  // The stored method is brought in line with the colour matching setting.
  Put(setting_id::kColourIcmMode, kSettingTypeUInt16, 3, 2);
  EXPECT_EQ(Validate(setting_id::kDmICMMethod, 2), 1);
  // Operation 2 writes as well as checks: the 9 put above has become 2 because the colour matching
  // setting is 3. The buffer must be writable, and a value read before the check may be out of
  // date.
  EXPECT_EQ(Value(setting_id::kDmICMMethod), 2u);
}

TEST_F(FeatureHandlerTest, ChoicesOfCopiesStampsAndFaces) {
  // Copies: minimum, maximum and step.
  SettingChoiceList list = {};
  FeatureListArgs describe = {nullptr, &list, 0, nullptr};
  ASSERT_EQ(HandleFeature(model_, 4, setting_id::kDmCopies, &describe), 1);
  EXPECT_EQ(list.kind, 4);
  EXPECT_EQ(list.count, 3);
  // The range is described as three entries instead of 999 choices, which is why the count is 3:
  // index 0 is the minimum, 1 the maximum and 2 the step.
  const uint16_t copies[3] = {1, 999, 1};
  for (INT n = 0; n < 3; ++n) {
    ChoiceAnswer answer = {};
    answer.index = n;
    ASSERT_EQ(HandleFeature(model_, 8, setting_id::kDmCopies, &answer), 1);
    EXPECT_EQ(answer.valueType, kSettingTypeInt16);
    EXPECT_EQ(*static_cast<const uint16_t*>(answer.value), copies[n]);
  }
  ChoiceAnswer beyond = {};
  beyond.index = 3;
  EXPECT_EQ(HandleFeature(model_, 8, setting_id::kDmCopies, &beyond), 0);

  // Stamps: "none" from the resource module, then the caller's names.
  pk::test::InstallInDriverFolder(PK_RESOURCE_MODULE_FILE, u"Tarquen.vbn");
  HMODULE module = LoadLibraryW((pk::test::DriverFolder() + u"Tarquen.vbn").c_str());
  ASSERT_NE(module, nullptr);
  // The two stamps plus the leading "none" entry make the count of 3 expected below.
  WORD stamps = 2;
  describe = {module, &list, 0, &stamps};
  ASSERT_EQ(HandleFeature(model_, 4, setting_id::kStampName, &describe), 1);
  EXPECT_EQ(list.kind, 2);
  EXPECT_EQ(list.count, 3);
  // The literal's own terminator follows the last \0 and so forms the empty string that ends the
  // list.
  const WCHAR names[] = u"Draft\0Copy\0";
  FeatureTextList textList = {0, names};
  const std::u16string texts[4] = {u"(None)", u"Draft", u"Copy", u""};
  const std::u16string values[4] = {u"", u"Draft", u"Copy", u""};
  // Index 3 is already past the count, yet it is answered with 1 and empty text, the end of the
  // name list. Copies refuse an index past their count. At index 0 the shown text and the stored
  // value differ: "(None)" stands for an empty name.
  for (INT n = 0; n < 4; ++n) {
    ChoiceAnswer answer = {};
    answer.module = module;
    answer.index = n;
    answer.textList = &textList;
    ASSERT_EQ(HandleFeature(model_, 8, setting_id::kStampName, &answer), 1) << n;
    EXPECT_EQ(answer.valueType, kSettingTypeText);
    EXPECT_EQ(pk::test::Wide(answer.text), texts[n]) << n;
    // For a text setting the value is the address of a text pointer, one step more than the number
    // read for copies.
    EXPECT_EQ(pk::test::Wide(*static_cast<const WCHAR* const*>(answer.value)), values[n]) << n;
  }
  FreeLibrary(module);

  // Face names: the caller's count and table.
  describe = {nullptr, &list, 0, nullptr};
  EXPECT_EQ(HandleFeature(model_, 4, setting_id::kLabelFontFaceName, &describe), 0);
  describe.count = 2;
  ASSERT_EQ(HandleFeature(model_, 4, setting_id::kSecondFontFaceName, &describe), 1);
  EXPECT_EQ(list.count, 2);
  const WCHAR* faces[] = {u"Orvalis Sans", u"Orvalis Mono", nullptr};
  ChoiceAnswer answer = {};
  answer.index = 1;
  EXPECT_EQ(HandleFeature(model_, 8, setting_id::kLabelFontFaceName, &answer), 0);  // no table
  answer.textTable = faces;
  ASSERT_EQ(HandleFeature(model_, 8, setting_id::kLabelFontFaceName, &answer), 1);
  EXPECT_EQ(pk::test::Wide(answer.text), u"Orvalis Mono");
  // Index 2 meets the null that closes the table, which must be refused and not returned as a
  // text.
  answer.index = 2;
  EXPECT_EQ(HandleFeature(model_, 8, setting_id::kSecondFontFaceName, &answer), 0);  // no entry

  // Operations a handler lacks answer 0.
  EXPECT_EQ(HandleFeature(model_, 8, setting_id::kDmOrientation, &answer), 0);
  EXPECT_EQ(HandleFeature(model_, 4, setting_id::kDmDeviceName, &describe), 0);
  EXPECT_EQ(HandleFeature(model_, 32, setting_id::kDmCopies, &describe), 0);
}

}  // namespace
