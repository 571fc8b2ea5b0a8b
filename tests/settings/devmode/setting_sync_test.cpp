// The synchronisation rules: twin settings, the option group mask, the user
// paper slots and the paper resolution against the spooler's forms.
#include "settings/access/setting_names.h"
#include "settings/devmode/setting_sync.h"

#include "settings/services/user_paper.h"
#include "sync_fixture.h"

namespace {

using pk::test::GetId;
using pk::test::GetText;
using pk::test::SetId;
using pk::test::SetText;

using SyncRules = pk::test::DefaultPrinterTest;

// The two directions treat values differently. Going to dmDefaultSource, setting
// kPaperSourceSyncOff must be nonzero and the private source must not be 0x102. Going back, 15 is
// the value that stays out.
TEST_F(SyncRules, PaperSourceIsCopiedOnlyWhileAllowedAndNotExcluded) {
  struct Row {
    int allowed;      // setting PaperSourceSyncOff
    int paperSource;  // private paper source
    int before13;     // dmDefaultSource before
    int after13;      // dmDefaultSource after
  } rows[] = {
      {0, 2, 7, 7},      // synchronisation off: nothing happens
      {1, 0x102, 7, 7},  // the excluded value is never copied
      {1, 2, 7, 2},
  };
  for (const Row& row : rows) {
    SetId(setting_id::kPaperSourceSyncOff, dm(), st(), row.allowed);
    SetId(setting_id::kPaperSource, dm(), st(), row.paperSource);
    SetId(setting_id::kDmDefaultSource, dm(), st(), row.before13);
    // The result is 1 in the two rows that copy nothing as well, so it cannot be used to tell
    // whether dmDefaultSource changed.
    EXPECT_EQ(SyncPaperSourceToPublic(dm(), st()), 1);
    EXPECT_EQ(GetId(setting_id::kDmDefaultSource, dm()), row.after13) << row.allowed << " " << row.paperSource;
  }

  // The other way round: DMBIN_FORMSOURCE stays out of the private setting.
  SetId(setting_id::kPaperSourceSyncOff, dm(), st(), 1);
  // 258 is 0x102, the value excluded from the other direction. Here it is the target: 15 leaves it
  // standing, while 4 replaces it, so holding the excluded value does not protect the private
  // setting.
  SetId(setting_id::kPaperSource, dm(), st(), 258);
  SetId(setting_id::kDmDefaultSource, dm(), st(), 15);
  EXPECT_EQ(SyncPaperSourceToPrivate(dm(), st()), 1);
  EXPECT_EQ(GetId(setting_id::kPaperSource, dm()), 258);
  SetId(setting_id::kDmDefaultSource, dm(), st(), 4);
  EXPECT_EQ(SyncPaperSourceToPrivate(dm(), st()), 1);
  EXPECT_EQ(GetId(setting_id::kPaperSource, dm()), 4);
}

// The changed id names the side that is read, and the twin is rewritten from it. The mapping is
// not symmetric: from 292, both 2 and 0 give dmTTOption 3, while from dmTTOption 2 the result
// depends on what 292 held before.
TEST_F(SyncRules, TrueTypeOptionFollowsInBothDirections) {
  struct Row {
    SettingId changed;
    int ttOption;
    int trueTypeOption;
    int expectTtOption;
    int expectTrueTypeOption;
  } rows[] = {
      {17, 2, 1, 2, 2},                      // dmTTOption changed: 292 becomes 2 when it was set
      {17, 2, 0, 2, 0},                      // ... and stays 0 when it was 0
      {17, 1, 0, 1, 1},  {292, 3, 1, 1, 1},  // 292 changed: dmTTOption follows it
      {292, 1, 2, 3, 2}, {292, 1, 0, 3, 0},
  };
  for (const Row& row : rows) {
    SetId(setting_id::kDmTTOption, dm(), st(), row.ttOption);
    SetId(setting_id::kTrueTypeOption, dm(), st(), row.trueTypeOption);
    EXPECT_EQ(SyncTrueTypeOption(dm(), st(), row.changed), 1);
    EXPECT_EQ(GetId(setting_id::kDmTTOption, dm()), row.expectTtOption)
        << row.changed << " " << row.ttOption << " " << row.trueTypeOption;
    EXPECT_EQ(GetId(setting_id::kTrueTypeOption, dm()), row.expectTrueTypeOption)
        << row.changed << " " << row.ttOption << " " << row.trueTypeOption;
  }
}

TEST_F(SyncRules, IcmMethodAndColourFollowTheirPrivateSettings) {
  struct Row {
    // Of the modes tried, 3 alone gives dmICMMethod 2; 1, 2 and 4 all give 1.
    int colourIcmMode, icmMethod;
  } icm[] = {{3, 2}, {1, 1}, {2, 1}, {4, 1}};
  for (const Row& row : icm) {
    SetId(setting_id::kColourIcmMode, dm(), st(), row.colourIcmMode);
    EXPECT_EQ(SyncIcmMethod(dm(), st()), 1);
    EXPECT_EQ(GetId(setting_id::kDmICMMethod, dm()), row.icmMethod) << row.colourIcmMode;
  }
  struct ColourRow {
    // Colour mode 0 counts as colour: it gives dmColor 2, just as mode 2 does, and 1 alone gives
    // 1.
    int colourMode, color;
  } colour[] = {{1, 1}, {2, 2}, {0, 2}};
  for (const ColourRow& row : colour) {
    SetId(setting_id::kColourMode, dm(), st(), row.colourMode);
    EXPECT_EQ(SyncColorMode(dm(), st()), 1);
    EXPECT_EQ(GetId(setting_id::kDmColor, dm()), row.color) << row.colourMode;
  }
}

// Ids 274 to 285 act as three groups of four columns, the column being (id - 274) % 4. With the
// mode set, columns 1, 2 and 3 give bits 1, 2 and 4 and column 0 gives nothing: 284 is 10 % 4 = 2,
// so mask 2. With the mode clear, column 0 gives 7 and the others nothing.
TEST_F(SyncRules, OptionGroupMaskSummarisesTheGroups) {
  struct Row {
    int optionGroupMode;
    SettingId nonzero;  // the one group value set to 1 (0: none)
    DWORD mask;
  } rows[] = {
      {0, 0, 0},   {0, 274, 7}, {0, 278, 7}, {0, 282, 7}, {0, 275, 0}, {0, 285, 0}, {1, 274, 0},
      {1, 275, 1}, {1, 279, 1}, {1, 284, 2}, {1, 276, 2}, {1, 277, 4}, {1, 285, 4},
  };
  for (const Row& row : rows) {
    // All twelve values are cleared first, because a value left by the previous row would add its
    // own bits to this row's mask.
    for (SettingId id = 274; id <= 285; ++id) SetId(id, dm(), st(), 0);
    SetId(setting_id::kOptionGroupMode, dm(), st(), row.optionGroupMode);
    if (row.nonzero) SetId(row.nonzero, dm(), st(), 1);
    EXPECT_EQ(UpdateOptionGroupMask(dm(), st()), 1);
    EXPECT_EQ(static_cast<DWORD>(GetId(setting_id::kOptionGroupMask, dm())), row.mask)
        << row.optionGroupMode << " " << row.nonzero;
  }
  // Without flag 482 a value in the first column sets all three bits whatever the others hold.
  SetId(setting_id::kOptionGroupMode, dm(), st(), 0);
  // The last row leaves 285 at 1, and these values add to it. 5 and -2 show that the size and sign
  // of a value do not reach the mask, which stays 7.
  SetId(setting_id::kOptionGroup1, dm(), st(), 5);
  SetId(setting_id::kOptionGroup9, dm(), st(), -2);
  SetId(setting_id::kOptionGroup4, dm(), st(), 1);
  EXPECT_EQ(UpdateOptionGroupMask(dm(), st()), 1);
  EXPECT_EQ(GetId(setting_id::kOptionGroupMask, dm()), 7);
}

// The width id is 1311 plus the zero-based slot. Code 262 is slot 0 and gives 1311; code 291 is
// slot 9 and gives 1320, with length and name ids 10 and 20 higher. The default name counts from
// one, so slot 9 ends in "10".
TEST_F(SyncRules, UserPaperSlotIdsAndValues) {
  SettingId width = 0, length = 0, name = 0;
  WCHAR buffer[15] = {};
  SHORT code = 291;
  ASSERT_EQ(GetUserPaperSettingIds(&code, kSettingTypeInt16, &width, &length, &name, buffer), 1);
  EXPECT_EQ(width, 1320);
  EXPECT_EQ(length, 1330);
  EXPECT_EQ(name, 1340);
  std::u16string text(buffer);
  // Without this stop, a text shorter than two characters would make size() - 2 wrap around and
  // substr throw.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), u"10");

  code = 262;
  // The name buffer is optional: with nullptr the ids are still delivered.
  ASSERT_EQ(GetUserPaperSettingIds(&code, kSettingTypeInt16, &width, &length, &name, nullptr), 1);
  EXPECT_EQ(width, 1311);
  // 267 and 286 lie in the gap between the user codes 262 and 287, and 292 directly follows the
  // last one, 291. The codes are therefore not one continuous range.
  for (SHORT other : {9, 267, 286, 292, 0}) {
    EXPECT_EQ(GetUserPaperSettingIds(&other, kSettingTypeInt16, &width, &length, &name, buffer), 0) << other;
  }
  // A byte holds no user paper code, not even the low byte of one (262 & 0xFF).
  BYTE lowByte = 6;
  EXPECT_EQ(GetUserPaperSettingIds(&lowByte, kSettingTypeUInt8, &width, &length, &name, buffer), 0);

  // The values of slot 5 (paper code 287) come from the settings block.
  SetId(setting_id::kUserPaperWidth5, dm(), st(), 1234);
  SetId(setting_id::kUserPaperLength5, dm(), st(), 2345);
  SetText(setting_id::kUserPaperName5, dm(), st(), u"Mine");
  UserPaperValues values{};
  // The code is passed as a WORD here and as a SHORT above; the type argument has to match the
  // variable behind the pointer.
  WORD paper = 287;
  ASSERT_EQ(GetUserPaperValues(dm(), st(), &paper, kSettingTypeUInt16, &values, buffer), 1);
  EXPECT_EQ(values.width, 1234);
  EXPECT_EQ(values.length, 2345);
  EXPECT_EQ(pk::test::TextAt(reinterpret_cast<const BYTE*>(values.name)), u"Mine");
  paper = 9;
  EXPECT_EQ(GetUserPaperValues(dm(), st(), &paper, kSettingTypeUInt16, &values, buffer), 0);
}

TEST_F(SyncRules, CustomPaperSizeKeepsItsSizeAndLosesOnlyTheFormNameBit) {
  SetId(setting_id::kDmPaperSize, dm(), st(), DMPAPER_USER);
  SetId(setting_id::kDmPaperLength, dm(), st(), 1500);
  SetId(setting_id::kDmPaperWidth, dm(), st(), 1000);
  SetText(setting_id::kDmFormName, dm(), st(), u"Custom");
  // Orientation and copies have nothing to do with paper; they are set so that the final
  // comparison shows their bits surviving.
  DWORD fields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME | DM_COPIES;
  SetId(setting_id::kDmFields, dm(), st(), fields);
  EXPECT_EQ(ResolvePaper(model_, dm(), st(), printer_, DM_PAPERSIZE | DM_FORMNAME), 1);
  EXPECT_EQ(GetId(setting_id::kDmPaperSize, dm()), DMPAPER_USER);
  EXPECT_EQ(GetId(setting_id::kDmPaperLength, dm()), 1500);
  EXPECT_EQ(GetId(setting_id::kDmPaperWidth, dm()), 1000);
  EXPECT_EQ(GetText(setting_id::kDmFormName, dm()), u"Custom");
  // Only the flag goes: the text "Custom" is still in dmFormName, but dmFields no longer declares
  // it valid.
  EXPECT_EQ(static_cast<DWORD>(GetId(setting_id::kDmFields, dm())), fields & ~static_cast<DWORD>(DM_FORMNAME));

  // Without a paper bit in `fields` nothing is read or written.
  SetId(setting_id::kDmFields, dm(), st(), fields);
  // The form name bit was just set again. A call that did process the paper would clear it as
  // above, so unchanged fields prove the early return.
  EXPECT_EQ(ResolvePaper(model_, dm(), st(), printer_, DM_COPIES), 1);
  EXPECT_EQ(static_cast<DWORD>(GetId(setting_id::kDmFields, dm())), fields);
}

TEST_F(SyncRules, BuiltInFormGivesNameAndSize) {
  SetId(setting_id::kDmPaperSize, dm(), st(), 9);
  // Name and size start out empty, so whatever is found afterwards must have come from the form
  // with code 9.
  SetText(setting_id::kDmFormName, dm(), st(), u"");
  SetId(setting_id::kDmPaperLength, dm(), st(), 0);
  SetId(setting_id::kDmPaperWidth, dm(), st(), 0);
  SetId(setting_id::kDmFields, dm(), st(), DM_PAPERSIZE);
  EXPECT_EQ(UpdateFormNameFromPaper(model_, printer_, dm(), st(), kSettingTypeInt16), 1);
  EXPECT_EQ(GetText(setting_id::kDmFormName, dm()), u"A4");
  EXPECT_EQ(GetId(setting_id::kDmPaperWidth, dm()), 2100);
  EXPECT_EQ(GetId(setting_id::kDmPaperLength, dm()), 2970);
  EXPECT_EQ(GetId(setting_id::kDmPaperSize, dm()), 9);
  // The size bits are added to dmFields, but DM_FORMNAME is not, although the name was written.
  EXPECT_EQ(static_cast<DWORD>(GetId(setting_id::kDmFields, dm())),
            static_cast<DWORD>(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH));

  // A size alone finds the form of that size.
  SetId(setting_id::kDmPaperSize, dm(), st(), 0);
  SetText(setting_id::kDmFormName, dm(), st(), u"");
  // Sizes are in tenths of a millimetre: 8.5 by 11 inches is 8.5 * 254 = 2159 by 11 * 254 = 2794.
  // Code and name are blank, so only the size can lead to Letter.
  SetId(setting_id::kDmPaperWidth, dm(), st(), 2159);
  SetId(setting_id::kDmPaperLength, dm(), st(), 2794);
  // The width bit alone is enough to start the search, which still has to use the length too.
  EXPECT_EQ(ResolvePaper(model_, dm(), st(), printer_, DM_PAPERWIDTH), 1);
  EXPECT_EQ(GetText(setting_id::kDmFormName, dm()), u"Letter");
  EXPECT_EQ(GetId(setting_id::kDmPaperSize, dm()), 1);
}

TEST_F(SyncRules, UserPaperWithoutSpoolerFormFallsBackToThePrinterDefault) {
  // The printer's default DEVMODE asks for Legal.
  DEVMODEW spooled{};
  // The terminator is not copied; the zeroed structure supplies it, provided the name is shorter
  // than CCHDEVICENAME.
  std::memcpy(spooled.dmDeviceName, kPrinter, std::char_traits<char16_t>::length(kPrinter) * 2);
  spooled.dmSpecVersion = DM_SPECVERSION;
  // dmDriverExtra stays 0, so the stored default has a public part only.
  spooled.dmSize = sizeof(DEVMODEW);
  spooled.dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME;
  spooled.dmPaperSize = DMPAPER_LEGAL;
  spooled.dmPaperLength = 3556;
  spooled.dmPaperWidth = 2159;
  // Twelve bytes are the five characters of "Legal" and the terminator, two bytes each.
  std::memcpy(spooled.dmFormName, u"Legal", 12);
  const BYTE* p = reinterpret_cast<const BYTE*>(&spooled);
  pk::test::SetSpoolerDevMode(kPrinter, std::vector<BYTE>(p, p + sizeof spooled));

  SetId(setting_id::kDmPaperSize, dm(), st(), 262);  // user slot 0: its default name is no spooler form
  // 1000 by 1000 differs from Legal's size, so the check below shows that the fallback replaces
  // the size along with the code.
  SetId(setting_id::kDmPaperLength, dm(), st(), 1000);
  SetId(setting_id::kDmPaperWidth, dm(), st(), 1000);
  EXPECT_EQ(UpdateFormNameFromPaper(model_, printer_, dm(), st(), kSettingTypeInt16), 1);
  EXPECT_EQ(GetId(setting_id::kDmPaperSize, dm()), DMPAPER_LEGAL);
  EXPECT_EQ(GetId(setting_id::kDmPaperLength, dm()), 3556);
  EXPECT_EQ(GetId(setting_id::kDmPaperWidth, dm()), 2159);
  EXPECT_EQ(GetText(setting_id::kDmFormName, dm()), u"Legal");

  // A code that is neither a spooler form, a user slot nor a model paper fails.
  SetId(setting_id::kDmPaperSize, dm(), st(), 200);
  EXPECT_EQ(UpdateFormNameFromPaper(model_, printer_, dm(), st(), kSettingTypeInt16), 0);
  EXPECT_EQ(UpdateFormNameFromPaper(nullptr, printer_, dm(), st(), kSettingTypeInt16), 0);
}

TEST_F(SyncRules, CopyPaperFromPrinterDefaultNeedsADefaultDevMode) {
  pk::test::SetSpoolerDevMode(kPrinter, {});
  // The count is taken after the store was changed, so it covers the call alone. A failing call
  // must release every global block it allocated on the way.
  SIZE_T before = pk::seams::GlobalLiveBlocks();
  EXPECT_EQ(CopyPaperFromPrinterDefault(model_, dm(), st(), printer_), 0);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
}

}  // namespace
