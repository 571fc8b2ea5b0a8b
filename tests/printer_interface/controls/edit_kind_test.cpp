// The edit kind: numbers with decimals and the length-unit rules, typed
// texts checked in the OEM code page, the range warning and commits.
#include "controls_fixture.h"
#include "printer_interface/text/measurement_text.h"
#include "platform/win/base/win_memory.h"
#include "printer_interface/text/resource_text.h"
#include "settings/access/setting_names.h"

namespace pk::test {
namespace {

using pk::ui::Replace;
std::u16string Shown(HWND control) { return pk::ui::Text(control); }

// The first number is the count of decimal places for a box without the length-unit rule. With
// that rule the places come from the unit and the setting instead: kLengthEdit carries this record
// and still shows 1.00 in inches.
constexpr EditUnitRecord kWhole{0, 0};
constexpr EditUnitRecord kOneDecimal{1, 0};
constexpr BYTE kAllChecks = kEditCheckAtKillActive | kEditCheckAtFocusLoss | kEditCheckAtValidate;
constexpr EditControlParams kLengthEdit{kEditNumber | kEditLengthUnit | kEditDecimals, 10, nullptr, &kWhole,
                                        kAllChecks};
// A row hands the edit kind the address of a pointer to its parameters, so each parameter set
// needs a named pointer that lives as long as the row. CommitEditValue takes the parameters
// themselves.
constexpr const EditControlParams* kLengthEditRef = &kLengthEdit;

constexpr RowItem kWideItem[] = {{kWideRange, kItemEvaluateAll | kItemEvaluateCurrent}};
constexpr RowItem kLengthItem[] = {{kLength, kItemEvaluateAll | kItemEvaluateCurrent}};
constexpr RowItem kLongItem[] = {{kLong, kItemEvaluateAll | kItemEvaluateCurrent}};

// CommitEditValue answers 3 when the typed text gives the value already stored, 2 when it stored a
// new one and -1 when it refused the text. Unit 1 stands for inches and unit 0 for millimetres.
TEST_F(ControlsTest, LengthsInInchesAreShownInHundredthsAndStoredInTenthsOfAMillimetre) {
  static const ControlRow rows[] = {Row(4001, kWideItem, kKindEdit, &kLengthEditRef),
                                    Row(4002, kLongItem, kKindEdit, &kLengthEditRef)};
  SetNumber(kUnit, 1);
  // The settings are written before the page opens, because opening it fills the boxes from them.
  // 254 tenths of a millimetre are 25.4 mm, exactly one inch.
  SetNumber(kWideRange, 254);
  HWND page = OpenRows(rows, 2);
  HWND edit = GetDlgItem(page, 4001), longEdit = GetDlgItem(page, 4002);
  EXPECT_EQ(Shown(edit), u"1.00");
  // Both rows share kLengthEdit, so the different number of places comes from the setting: two for
  // kWideRange and one for kLong.
  EXPECT_EQ(Shown(longEdit), u"0.0");
  HandlerContext context = Context(page);
  Replace(edit, u"1.00");
  EXPECT_EQ(CommitEditValue(&context, &rows[0], &kLengthEdit, edit, TRUE), 3);
  EXPECT_EQ(Number(kWideRange), 254);
  Replace(edit, u"2.50");
  // 2.50 is read as 250 hundredths, and 250 * 2.54 gives 635.
  EXPECT_EQ(CommitEditValue(&context, &rows[0], &kLengthEdit, edit, TRUE), 2);
  EXPECT_EQ(Number(kWideRange), 635);
  // 1000 is shown as 3.94, which goes back as 1001 and stays there.
  SetNumber(kWideRange, 1000);
  // SetNumber changes the setting behind the box. The page refills its boxes when it becomes
  // active, and without this notification the box would still hold 2.50.
  Notify(page, PSN_SETACTIVE);
  EXPECT_EQ(Shown(edit), u"3.94");
  // Nothing was typed here, yet the commit changes the setting: 3.94 is 394 hundredths, 394 * 2.54
  // is 1000.76, and that rounds to 1001.
  EXPECT_EQ(CommitEditValue(&context, &rows[0], &kLengthEdit, edit, TRUE), 2);
  EXPECT_EQ(Number(kWideRange), 1001);
  EXPECT_EQ(Shown(edit), u"3.94");
  // 1001 is shown as 3.94 again and so converts to itself, which is why the second commit finds
  // nothing to change.
  EXPECT_EQ(CommitEditValue(&context, &rows[0], &kLengthEdit, edit, TRUE), 3);
  // kLong in inches: 590.6 converts to 15001, which is stored as 15000.
  Replace(longEdit, u"590.6");
  EXPECT_EQ(CommitEditValue(&context, &rows[1], &kLengthEdit, longEdit, TRUE), 2);
  EXPECT_EQ(Number(kLong), 15000);
  // Millimetres show kWideRange with one decimal and kLong without.
  SetNumber(kUnit, 0);
  Notify(page, PSN_SETACTIVE);
  EXPECT_EQ(Shown(edit), u"100.1");
  EXPECT_EQ(Shown(longEdit), u"15000");
}

// What the box shows for a stored value and what typing it back stores.
uint32_t RoundTrip(uint32_t stored) {
  LONG shown = static_cast<LONG>(stored);
  int decimals = 0;
  // The conversion also sets the number of places. The formatter and the parser below must both
  // use that same number, or the point would shift the value by a power of ten.
  EXPECT_EQ(ApplyUnitConversion(1, kWideRange, kUnitShow, &shown, &decimals), 1);
  WCHAR* text = nullptr;
  EXPECT_EQ(FormatFixedPoint(&text, decimals, FALSE, 0x40, shown), 1);
  std::string narrow;
  // The text holds plain digits and a point, so cutting each character to one byte loses nothing.
  // The test of p keeps the loop from reading a null pointer if formatting failed.
  for (const WCHAR* p = text; p && *p; ++p) narrow += static_cast<char>(*p);
  // FormatFixedPoint allocates the text and leaves it to the caller to release.
  GlobalFree(text);
  DWORD typed = 0;
  EXPECT_EQ(ParseDecimalText(narrow.c_str(), decimals, kEditNumber, &typed), 1) << narrow;
  LONG back = static_cast<LONG>(typed);
  EXPECT_EQ(ApplyUnitConversion(1, kWideRange, kUnitStore, &back, &decimals), 1);
  return static_cast<uint32_t>(back);
}

// The first trip may move a value, as 1000 becomes 1001. The second may not: neighbouring
// hundredths are 2.54 units apart and rounding moves a value by at most 0.5, so it still shows as
// the same hundredth.
TEST_F(ControlsTest, ASecondRoundTripInInchesChangesNoLength) {
  for (uint32_t value = 0; value <= 3000; ++value) {
    const uint32_t once = RoundTrip(value);
    // The assertion stops at the first value that drifts, so a broken rule gives one message and
    // not thousands.
    ASSERT_EQ(RoundTrip(once), once) << value;
  }
}

TEST_F(ControlsTest, TheLengthRulesByUnitAndSetting) {
  struct Case {
    // The last two members are what the conversion should leave in the decimals argument and what
    // it should return: 1 when the setting has a length rule, 0 when it has none.
    WORD unit, id;
    int mode;
    LONG in, out;
    int decimals, known;
  };
  // The directions are not plain inverses: the front binding margin stores 100 as 254 but shows
  // 254 as 19. For the second image offset 39.37 inches make 9999.98, expected as 9999 and not as
  // 10000. The long paper length ends at 15000, although 590.6 inches make 15001. The last case
  // has no rule, so its value stays as it was.
  for (const Case& c : {Case{1, setting_id::kBindingMarginFront, kUnitShow, 254, 19, 1, 1},
                        Case{1, setting_id::kBindingMarginFront, kUnitStore, 100, 254, 1, 1},
                        Case{0, setting_id::kBindingMarginBack, kUnitShow, 254, 254, 0, 1},
                        Case{1, setting_id::kImageOffset2, kUnitStore, 3937, 9999, 2, 1},
                        Case{0, setting_id::kImageOffset1, kUnitStore, 1234, 1234, 1, 1},
                        Case{1, setting_id::kLongPaperLength, kUnitStore, 5906, 15000, 1, 1},
                        Case{0, setting_id::kLongPaperLength, kUnitShow, 42, 42, 0, 1},
                        Case{1, setting_id::kStoredMargin3, kUnitShow, 254, 100, 2, 1},
                        Case{0, setting_id::kStoredMargin2, kUnitStore, 7, 7, 1, 1},
                        Case{1, setting_id::kPackedColour3Byte2, kUnitShow, 254, 254, -1, 0}}) {
    LONG value = c.in;
    // No rule gives -1 places, so finding it afterwards proves that a setting without a rule
    // leaves the argument alone.
    int decimals = -1;
    EXPECT_EQ(ApplyUnitConversion(c.unit, c.id, c.mode, &value, &decimals), c.known) << c.id;
    EXPECT_EQ(value, c.out) << c.id << " " << c.mode;
    EXPECT_EQ(decimals, c.decimals) << c.id;
  }
}

// A text is read as a whole number scaled by its places: 1.5 with two places is 150, and 7 is 700.
TEST_F(ControlsTest, DecimalTextsReadWithTheirPlacesDroppedDigitsAndHalfSteps) {
  struct Case {
    const char* text;
    int decimals;
    WORD flags;
    int valid;
    DWORD value;
  };
  // Half steps lower the last digit to 0 or 5, so 12.3 gives 120 and 12.7 gives 125. A digit too
  // many is refused unless the flag drops it, which cuts and does not round: 12.35 gives 123. At
  // least one digit is needed. The limit applies after scaling: 429496729.6 becomes 4294967296,
  // one more than 32 bits hold. A negative number needs the signed flag and comes back as its
  // 32-bit pattern.
  for (const Case& c :
       {Case{"12.3", 1, kEditHalfSteps, 1, 120}, Case{"12.7", 1, kEditHalfSteps, 1, 125},
        Case{"12.5", 1, kEditHalfSteps, 1, 125}, Case{"12.3", 1, 0, 1, 123}, Case{"1.5", 2, 0, 1, 150},
        Case{"7", 2, 0, 1, 700}, Case{".25", 2, 0, 1, 25}, Case{"12.35", 1, 0, 0, 0},
        Case{"12.35", 1, kEditDropsDecimals, 1, 123}, Case{"", 1, 0, 0, 0}, Case{".", 1, 0, 0, 0},
        Case{"1.2.3", 2, 0, 0, 0}, Case{"12x", 0, 0, 0, 0}, Case{"-5", 0, kEditSigned, 1, static_cast<DWORD>(-5)},
        Case{"-5", 0, 0, 0, 0}, Case{"429496729.6", 1, 0, 0, 0}, Case{"4294967295", 0, 0, 1, 4294967295u},
        Case{"4294967296", 0, 0, 0, 0}}) {
    DWORD value = 0;
    const int valid = ParseDecimalText(c.text, c.decimals, c.flags, &value);
    EXPECT_EQ(valid, c.valid) << c.text;
    // The value is compared for readable texts alone, so these cases settle nothing about what a
    // refused text leaves in it.
    if (c.valid) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// There is no length-unit flag here, so the places come from kOneDecimal, and a stored 120 reads
// 12.0 although a length box in millimetres would show kLong whole.
constexpr EditControlParams kHalfSteps{kEditNumber | kEditDecimals | kEditHalfSteps, 8, nullptr, &kOneDecimal,
                                       kAllChecks};
constexpr const EditControlParams* kHalfStepsRef = &kHalfSteps;

TEST_F(ControlsTest, AHalfStepBoxStoresTheFirstDecimalAsZeroOrFive) {
  static const ControlRow rows[] = {Row(4101, kLongItem, kKindEdit, &kHalfStepsRef)};
  HWND page = OpenRows(rows, 1);
  HWND edit = GetDlgItem(page, 4101);
  HandlerContext context = Context(page);
  for (auto [typed, stored, shown] : {std::tuple{u"12.3", 120, u"12.0"}, std::tuple{u"12.7", 125, u"12.5"}}) {
    Replace(edit, typed);
    CommitEditValue(&context, &rows[0], &kHalfSteps, edit, TRUE);
    EXPECT_EQ(Number(kLong), stored);
    // The commit rewrites the box from the stored value, so the user sees at once that 12.3 was
    // taken as 12.0.
    EXPECT_EQ(Shown(edit), shown);
  }
}

// The largest 32-bit value, 4294967295, has ten digits, which is just what the 10 here has to let
// through.
constexpr EditControlParams kWideEdit{kEditNumber, 10, nullptr, &kWhole, kAllChecks};
constexpr const EditControlParams* kWideEditRef = &kWideEdit;

// An unreadable text can't be turned into one more than the maximum for kWideRange, since
// 4294967295 + 1 wraps to 0 in 32 bits. The commit therefore has to refuse it because the parser
// failed, and not rely on a range check.
TEST_F(ControlsTest, AnUnreadableNumberIsRefusedEvenWhereTheRangeEndsAtTheLargestValue) {
  static const ControlRow rows[] = {Row(4201, kWideItem, kKindEdit, &kWideEditRef),
                                    Row(4202, kLengthItem, kKindEdit, &kWideEditRef)};
  // Distinct starting values make it visible that a refused text leaves each setting as it was and
  // did not store a zero or a limit.
  SetNumber(kWideRange, 77);
  SetNumber(kLength, 88);
  HWND page = OpenRows(rows, 2);
  HandlerContext context = Context(page);
  HWND wide = GetDlgItem(page, 4201), length = GetDlgItem(page, 4202);
  Replace(wide, u"12x");
  EXPECT_EQ(CommitEditValue(&context, &rows[0], &kWideEdit, wide, TRUE), -1);
  EXPECT_EQ(Number(kWideRange), 77);
  EXPECT_EQ(Shown(wide), u"77");
  // A refused direct commit puts the stored number back silently.
  EXPECT_TRUE(pk::seams::MessageBoxCalls().empty());
  // Where one past the maximum exists, the settings model refuses it.
  Replace(length, u"12x");
  EXPECT_EQ(CommitEditValue(&context, &rows[1], &kWideEdit, length, TRUE), -1);
  EXPECT_EQ(Number(kLength), 88);
  // A readable number goes through.
  Replace(wide, u"4294967295");
  EXPECT_EQ(CommitEditValue(&context, &rows[0], &kWideEdit, wide, TRUE), 2);
  EXPECT_EQ(Number(kWideRange), 4294967295);
}

// A length box takes decimals as typed: rounded half up to the places its
// unit shows (none for kLong in millimetres, one in inches), stored through
// the unit's rules; a text that is no number is refused and the stored value
// shown again.
TEST_F(ControlsTest, LengthsTypedWithDecimalsAreRoundedToTheShownPlaces) {
  // With neither a decimals flag nor a unit record, the places can come only from the unit's rule.
  // The parameters are static because the row refers to them through the pointer below.
  static const EditControlParams shiftEdit{kEditNumber | kEditLengthUnit, 5, nullptr, nullptr, kAllChecks};
  static const EditControlParams* const shiftRef = &shiftEdit;
  static const ControlRow rows[] = {Row(4301, kLongItem, kKindEdit, &shiftRef)};
  struct Case {
    WORD unit;
    const char16_t* typed;
    INT result;
    uint32_t stored;
    const char16_t* shown;
  };
  // kLong counts whole millimetres. In inches 1.55 first rounds to 1.6, then 16 * 2.54 = 40.64 is
  // stored as 41, which is shown as 1.6 again. 590.6 gives 15001 and is held at the maximum of
  // 15000, which still shows as 590.6. 0.49 rounds to the 0 already stored, hence the result 3. A
  // comma is not taken as a decimal point.
  const Case cases[] = {
      {0, u"1.5", 2, 2, u"2"},  {0, u"1.4", 2, 1, u"1"},           {0, u"12.", 2, 12, u"12"},
      {0, u"0.49", 3, 0, u"0"}, {0, u"15000", 2, 15000, u"15000"}, {0, u"1.2.3", -1, 0, u"0"},
      {0, u".", -1, 0, u"0"},   {0, u"1,5", -1, 0, u"0"},          {1, u"1.5", 2, 38, u"1.5"},
      {1, u"1", 2, 25, u"1.0"}, {1, u"1.55", 2, 41, u"1.6"},       {1, u"590.6", 2, 15000, u"590.6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
    SetNumber(kUnit, c.unit);
    // Each case starts from 0, so result 2 means that the value moved away from 0, and a refused
    // text has to bring 0 back into the box.
    SetNumber(kLong, 0);
    // A new page for each case makes the box take up the unit that was just set.
    HWND page = OpenRows(rows, 1);
    HandlerContext context = Context(page);
    HWND box = GetDlgItem(page, 4301);
    // An answer is kept ready so that a warning, should one come up, can't hold up the test.
    pk::seams::QueueMessageBoxAnswer(IDOK);
    Replace(box, c.typed);
    EXPECT_EQ(CommitEditValue(&context, &rows[0], &shiftEdit, box, TRUE), c.result);
    EXPECT_EQ(Number(kLong), c.stored);
    EXPECT_EQ(Shown(box), c.shown);
    DestroyWindow(page);
  }
}

constexpr BYTE kPrintable[] = {0x20, 0x7E, 0};
constexpr BYTE kDoubleBytes[] = {0x81, 0x40, 0xFC, 0xFC, 0};
// Allowed characters are given as pairs of first and last byte, with a zero ending the list. The
// pair here lets a to z through, so the digit in ab1 is refused.
constexpr BYTE kLowerCase[] = {'a', 'z', 0};
constexpr CharacterRules kMemoRules{kPrintable, kDoubleBytes, nullptr, nullptr, 425};
// The last member is the resource number of the warning for a refused text. The invalid-text test
// below formats the same resource to know what to expect.
constexpr CharacterRules kLowerCaseRules{kLowerCase, nullptr, nullptr, nullptr, 425};
// The 8 is a maximum in bytes of the code page and not in characters, so eight Latin letters fit
// but only four double-byte ones.
constexpr EditControlParams kMemoEdit{kEditText, 8, &kMemoRules, nullptr, kAllChecks};
constexpr const EditControlParams* kMemoEditRef = &kMemoEdit;
constexpr EditControlParams kLowerCaseEdit{kEditText, 8, &kLowerCaseRules, nullptr, kEditCheckAtKillActive};
constexpr const EditControlParams* kLowerCaseEditRef = &kLowerCaseEdit;
constexpr RowItem kTextItem[] = {{kText, kItemEvaluateAll | kItemEvaluateCurrent}};

TEST_F(ControlsTest, ATextBoxRefusesATypedByteBeyondItsMaximumByPuttingTheKeptTextBack) {
  // Code page 932 has to be set before anything is typed, because it is what makes the Japanese
  // letter below count as two bytes.
  pk::seams::SetCodePages(932, 932);
  static const ControlRow rows[] = {Row(4301, kTextItem, kKindEdit, &kMemoEditRef)};
  HWND page = OpenRows(rows, 1);
  HWND edit = GetDlgItem(page, 4301);
  EXPECT_EQ(Shown(edit), u"memo");
  Replace(edit, u"");
  pk::ui::Type(edit, u"abcdefg");
  // A text box stores while the user types, so no commit is needed before the setting is read.
  EXPECT_EQ(Stored(kText), u"abcdefg");
  // A double-byte character counts two: the ninth byte is refused.
  pk::ui::Type(edit, u"\u3042");
  EXPECT_EQ(Shown(edit), u"abcdefg");
  EXPECT_EQ(Stored(kText), u"abcdefg");
  // Six single bytes and one double-byte character make exactly eight, which is still allowed.
  Replace(edit, u"abcdef\u3042");
  EXPECT_EQ(Stored(kText), u"abcdef\u3042");
}

// A stored text longer than the box takes is kept as the text to come back
// to; putting it back must not start the check again without end.
TEST_F(ControlsTest, AStoredTextLongerThanTheBoxIsShownWithoutLooping) {
  const std::u16string longText = u"abcdefghij";
  const char16_t* address = longText.c_str();
  // The text goes straight into the setting, since typing could not get ten characters past the
  // maximum of eight. The size is in bytes with the terminator, here 10 * 2 + 2 = 22, and the
  // value is passed as the address of a pointer.
  ASSERT_EQ(SetSettingValue(kText, buffers_.devMode.data(), buffers_.settings.data(), kSettingTypeText,
                            static_cast<UINT>(longText.size() * 2 + 2), &address),
            kSettingOk);
  static const ControlRow rows[] = {Row(4302, kTextItem, kKindEdit, &kMemoEditRef)};
  HWND page = OpenRows(rows, 1);
  HWND edit = GetDlgItem(page, 4302);
  // The maximum limits what is typed and not what is shown, so the stored text appears uncut.
  EXPECT_EQ(Shown(edit), longText);
  // A typed character makes it longer still: the kept text comes back once.
  pk::ui::Type(edit, u"k");
  EXPECT_EQ(Shown(edit), longText);
  EXPECT_EQ(Stored(kText), longText);
}

TEST_F(ControlsTest, AnInvalidTextShowsTheRangeWarningOnceAndKeepsTheUserInTheBox) {
  static const ControlRow rows[] = {Row(4401, kTextItem, kKindEdit, &kLowerCaseEditRef)};
  HWND page = OpenRows(rows, 1);
  HWND edit = GetDlgItem(page, 4401);
  Replace(edit, u"ab1");
  // A focus change while the box is up asks for the same warning again.
  struct Nested {
    HWND page, edit;
    int depth = 0;
  } nested{page, edit};
  pk::seams::SetMessageBoxHandler(
      [](const pk::seams::MessageBoxCall&, void* data) {
        auto* n = static_cast<Nested*>(data);
        // Only the first message box sends the nested notification. If the control did open a
        // second box, the counter would keep this handler from calling itself without end.
        if (n->depth++ == 0)
          SendMessageW(n->page, WM_COMMAND, MAKEWPARAM(4401, EN_KILLFOCUS), reinterpret_cast<LPARAM>(n->edit));
        return IDOK;
      },
      &nested);
  // The answer 1 tells the property sheet to stay on this page.
  EXPECT_EQ(Notify(page, PSN_KILLACTIVE), 1);
  // The handler holds a pointer to a local variable, so it is taken out before that variable goes
  // away.
  pk::seams::SetMessageBoxHandler(nullptr, nullptr);
  const auto calls = pk::seams::MessageBoxCalls();
  // One recorded call proves that the nested focus change opened no second box while the first was
  // up.
  ASSERT_EQ(calls.size(), 1u);
  WCHAR expected[256] = {};
  // The expected text is built from the same resource with the box's maximum of 8 and its half, 4,
  // so the test does not depend on the wording.
  ASSERT_GT(FormatResourceString(expected, 256, 425, 0, 8, 8, 4), 0);
  EXPECT_EQ(calls[0].text, std::u16string(expected));
  EXPECT_EQ(calls[0].caption, u"Printer Settings");
  // The mask picks the icon bits out of the style, so the choice of buttons is left open.
  EXPECT_EQ(calls[0].style & 0xF0, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(GetFocus(), edit);
  // The box shows the stored text again.
  EXPECT_EQ(Shown(edit), Stored(kText));
}

}  // namespace
}  // namespace pk::test
