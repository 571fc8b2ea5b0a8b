// Lengths between tenths of a millimetre and hundredths of an inch, the unit
// conversions of the length settings, fixed-point number texts and the range
// text beside an entry field.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/base/win_seams.h"
#include "printer_interface/interface_fixture.h"
#include "printer_interface/text/measurement_text.h"
#include "settings/services/module_state.h"
#include "settings/access/setting_names.h"

namespace pk::test {
namespace {

// Checks the number helpers behind the entry fields with fixed inputs and expected results, from
// unit conversion to the finished range text. The first tests need no set-up, while the range test
// runs on a fixture because its expected text comes from the resource module. The formatters hand
// back a global memory block that the test frees after comparing. The last test makes an
// allocation fail and compares the count of live blocks before and after.
TEST(Lengths, ConvertBetweenTenthsOfAMillimetreAndHundredthsOfAnInch) {
  EXPECT_EQ(TenthMmToHundredthInch(254), 100);
  EXPECT_EQ(HundredthInchToTenthMm(100), 254);
  EXPECT_EQ(TenthMmToHundredthInch(2970), 1169);
  EXPECT_EQ(TenthMmToHundredthInch(-254), -99);  // truncation toward zero before the rounding step
  // Far lengths neither overflow nor wrap.
  EXPECT_EQ(TenthMmToHundredthInch(2000000000), 787401575);
  EXPECT_EQ(HundredthInchToTenthMm(800000000), 2032000000);
}

// Direction 1 multiplies the low 16 bits by ten and direction 2 divides them, while the high half
// stays: 0x00010019 holds 25 and becomes 0x000100FA, which holds 250. The long paper length
// reports success but keeps its value, and the copies setting answers 0 with its value copied
// through.
TEST(ConvertSettingUnits, ScalesTheLowHalfOfLengthSettings) {
  const struct {
    int direction;
    SettingId id;
    DWORD value, out;
    int result;
  } cases[] = {
      {1, setting_id::kBindingMarginFront, 0x00010019, 0x000100FA, 1},
      {2, setting_id::kBindingMarginFront, 0x000100FA, 0x00010019, 1},
      {2, setting_id::kGutter, 0x0000FFF6, 0x0000FFFF, 1},  // -10 / 10 as a signed 16-bit number
      {1, setting_id::kTopMargin, 0x00000007, 0x00000046, 1},
      {2, setting_id::kLongPaperLength, 0x00000046, 0x00000046, 1},
      {1, setting_id::kDmCopies, 0x00010019, 0x00010019, 0},
  };
  for (const auto& c : cases) {
    // Starting from 0 proves that the value is also written when the answer is 0, as for the
    // copies setting.
    DWORD out = 0;
    EXPECT_EQ(ConvertSettingUnits(c.direction, c.id, kSettingTypeUInt32, &c.value, &out), c.result) << c.id;
    EXPECT_EQ(out, c.out) << c.id << " direction " << c.direction;
  }
  int decimals = -1;
  // Unit 1 asks for one decimal more than unit 0, since hundredths of an inch need two places
  // where tenths of a millimetre need one. The long paper length has one place fewer in both
  // units.
  EXPECT_EQ(DecimalsForUnit(setting_id::kUnderMargin, 1, &decimals), 1);
  EXPECT_EQ(decimals, 2);
  EXPECT_EQ(DecimalsForUnit(setting_id::kUnderMargin, 0, &decimals), 1);
  EXPECT_EQ(decimals, 1);
  EXPECT_EQ(DecimalsForUnit(setting_id::kLongPaperLength, 1, &decimals), 1);
  EXPECT_EQ(decimals, 1);
  EXPECT_EQ(DecimalsForUnit(setting_id::kLongPaperLength, 0, &decimals), 1);
  EXPECT_EQ(decimals, 0);
  EXPECT_EQ(DecimalsForUnit(setting_id::kBindingMarginFront, 0, &decimals), 0);
}

// Flag 0x100 drops zero decimals, so 200 with two places gives "2", while 0x40 alone keeps them.
// With no decimals, 0x40 still writes ".0". An unsigned -1 is read as 4294967295, and INT32_MIN
// must work although its positive counterpart does not fit a LONG.
TEST(FormatFixedPoint, PlacesThePointAndTheSign) {
  const struct {
    LONG value;
    int decimals;
    BOOL isSigned;
    DWORD flags;
    const char16_t* text;
  } cases[] = {
      {7, 3, FALSE, 0x40, u"0.007"},
      {1234, 2, FALSE, 0x40, u"12.34"},
      {-5, 1, TRUE, 0x40, u"-0.5"},
      {200, 2, FALSE, 0x140, u"2"},
      {5, 2, FALSE, 0x40, u"0.05"},
      {100, 1, FALSE, 0x140, u"10"},
      {100, 1, FALSE, 0x40, u"10.0"},
      {-25, 1, TRUE, 0x40, u"-2.5"},
      {7, 0, FALSE, 0x40, u"7.0"},
      {-1, 1, FALSE, 0x40, u"429496729.5"},
      {INT32_MIN, 2, TRUE, 0x40, u"-21474836.48"},
  };
  for (const auto& c : cases) {
    WCHAR* text = nullptr;
    ASSERT_EQ(FormatFixedPoint(&text, c.decimals, c.isSigned, c.flags, c.value), 1) << c.value;
    EXPECT_EQ(std::u16string(text), c.text);
    GlobalFree(text);
  }
  WCHAR* text = nullptr;
  EXPECT_EQ(FormatFixedPoint(&text, 1, FALSE, 0x100, 5), 0);  // needs 0x40
  EXPECT_EQ(text, nullptr);
  const int16_t value = -12;
  ASSERT_EQ(FormatNumberText(&text, 0, TRUE, kSettingTypeInt16, &value), 1);
  EXPECT_EQ(std::u16string(text), u"-12");
  GlobalFree(text);
  ASSERT_EQ(FormatNumberText(&text, 1, TRUE, kSettingTypeInt16, &value), 1);
  EXPECT_EQ(std::u16string(text), u"-1.2");
  GlobalFree(text);
}

class MeasurementTextTest : public InterfaceTest {};

TEST_F(MeasurementTextTest, RangeTextFillsStringSevenThirty) {
  WCHAR unitName[32], format[256], expected[256];
  ASSERT_GT(LoadStringW(GetResourceModule(), 460, unitName, 32), 0);
  ASSERT_GT(LoadStringW(GetResourceModule(), 730, format, 256), 0);
  wsprintfW(expected, format, u"25", u"400", unitName);
  WCHAR out[kRangeTextChars];
  // The last two numbers are the decimals and the unit: 0 and 0 give whole millimetres, and 2 and
  // 1 below turn 98 into "0.98" with the inch label.
  ASSERT_EQ(RangeText(GetResourceModule(), 25, 400, 0, 0, out), 1);
  EXPECT_EQ(std::u16string(out), expected);
  ASSERT_EQ(RangeText(GetResourceModule(), 98, 1575, 2, 1, out), 1);
  EXPECT_EQ(std::u16string(out), u"(0.98 to 15.75 in)");
}

}  // namespace
}  // namespace pk::test

namespace pk::test {
namespace {

TEST(FormatFixedPoint, NoMemoryGivesNoText) {
  const SIZE_T before = pk::seams::GlobalLiveBlocks();
  pk::seams::FailNthAllocation(1);
  // A non-null start value shows that the failing call itself clears the pointer.
  WCHAR* text = reinterpret_cast<WCHAR*>(1);
  EXPECT_EQ(FormatFixedPoint(&text, 2, FALSE, 0x40, 5), 0);
  EXPECT_EQ(text, nullptr);
  pk::seams::FailNthAllocation(0);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
}

}  // namespace
}  // namespace pk::test
