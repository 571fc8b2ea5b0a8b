// The checks a sheet runs over its opening settings and the warning texts
// they leave: papers of spooler forms matched to the model's papers, foreign
// papers, constraints resolved with the orientation put back, dependent
// values, the output folder switch, margin resets and the scaled-fit
// warning, over the default printer's model and writer-made ones.
#include <algorithm>
#include <string>
#include <vector>

#include "page_harness.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/spooler/winspool.h"
#include "platform/win/base/win_memory.h"
#include "printer_interface/checks/sheet_warnings.h"
#include "printer_interface/text/paper_margins.h"
#include "printer_interface/text/resource_text.h"
#include "settings/access/setting_access.h"
#include "settings/conflict_actions/conflict_messages.h"
#include "settings/conflict_actions/setting_texts.h"
#include "settings/services/module_state.h"
#include "settings/services/user_paper.h"
#include "settings/store/paper_margin_store.h"
#include "settings/access/setting_names.h"

namespace pk::test {
namespace {

// Exercises the opening checks, alone and through BuildSheetWarnings, on the harness's printer,
// model and setting buffers. A test writes settings with SetNumber or SetText, runs Build or a
// single check, then reads the buffers back with Number and the messages with Text. The checks
// rewrite the buffers in place, so a test that needs a bad value twice must set it again.
// warnings_ holds the last build's result, while ids_ and count_ collect the changed settings when
// a check is called directly.
class SheetWarningsTest : public PageHarness {
 protected:
  // The warnings are released before the harness takes down what it set up.
  void TearDown() override {
    FreeSheetWarnings(&warnings_);
    PageHarness::TearDown();
  }
  // Holds pointers into the buffers, not copies, so a context made earlier still sees values
  // written later.
  SettingsContext Context() { return SettingsContext{model_, buffers_.devMode.data(), buffers_.settings.data()}; }
  void SetNumber(SettingId id, long long value) {
    SettingValueType type = 0;
    // The model-independent type is looked up first because the setter must be told both type and
    // size.
    ASSERT_EQ(LookupSettingField(id, &type, nullptr, nullptr, nullptr, buffers_.devMode.data(),
                                 buffers_.settings.data(), nullptr, nullptr, nullptr),
              kSettingOk)
        << id;
    UINT size = 0;
    GetValueTypeSize(id, type, &size);
    // The setter reads only the given size from this address; on little-endian Windows those are
    // the low bytes of the value.
    uint64_t v = static_cast<uint64_t>(value);
    ASSERT_EQ(SetSettingValue(id, buffers_.devMode.data(), buffers_.settings.data(), type, size, &v), kSettingOk) << id;
  }
  void SetText(SettingId id, const std::u16string& text) {
    // For a text the setter gets the address of the pointer, not of the characters.
    const WCHAR* address = text.c_str();
    // The size is in bytes and includes the terminator: a folder of six characters gives 14.
    ASSERT_EQ(SetSettingValue(id, buffers_.devMode.data(), buffers_.settings.data(), kSettingTypeText,
                              static_cast<UINT>(text.size() * 2 + 2), &address),
              kSettingOk);
  }
  long long Number(SettingId id) {
    // Starts at zero so that a value narrower than eight bytes leaves the upper ones clear.
    uint64_t v = 0;
    SettingValueType type = 0;
    UINT size = 0;
    EXPECT_EQ(GetSettingValue(id, buffers_.devMode.data(), buffers_.settings.data(), &type, &size, &v), kSettingOk)
        << id;
    // Two-byte values are read as signed, so 0xFFFF comes back as -1 and nothing above 32767 can
    // be compared directly.
    return size == 2 ? static_cast<long long>(static_cast<int16_t>(v)) : static_cast<long long>(v);
  }
  // The name a warning gives the setting.
  std::u16string Name(SettingId id) {
    // Tests search the messages for this name, taken from the same resources and model, so they do
    // not depend on the wording or language.
    const SettingsContext context = Context();
    WCHAR name[kSettingTextChars] = {};
    EXPECT_EQ(WriteSettingValueText(FALSE, GetResourceModule(), &context, id, 0, nullptr, name), 1) << id;
    return name;
  }
  // Adds a user form of the name (A4-sized) and answers its number.
  DWORD AddForm(const std::u16string& name) {
    std::u16string copy = name;
    FORM_INFO_1W form{};
    form.Flags = FORM_USER;
    form.pName = copy.data();
    form.Size = {210000, 297000};
    form.ImageableArea = {0, 0, 210000, 297000};
    EXPECT_TRUE(AddFormW(printer_, 1, reinterpret_cast<const BYTE*>(&form)));
    DWORD needed = 0, count = 0;
    // The call without a buffer only asks for the size, so its failure is expected and not
    // checked.
    EnumFormsW(printer_, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> bytes(needed);
    EXPECT_TRUE(EnumFormsW(printer_, 1, bytes.data(), needed, &needed, &count));
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(bytes.data());
    // A form's number is its position in the list counted from one, so index 118 answers 119.
    for (DWORD i = 0; i < count; ++i)
      if (forms[i].pName && std::u16string(forms[i].pName) == name) return i + 1;
    ADD_FAILURE() << "form not listed";
    return 0;
  }
  int Build(DWORD passes, BOOL checkPapers = FALSE, int messageId = kGivenText, int passArgument = 1) {
    // The earlier result goes first, since the build overwrites the pointer. Strings from Text are
    // copies and survive this.
    FreeSheetWarnings(&warnings_);
    return BuildSheetWarnings(GetResourceModule(), printer_, model_, buffers_.devMode.data(), buffers_.settings.data(),
                              passArgument, passes, checkPapers, messageId, &warnings_);
  }
  std::u16string Text(int index) {
    // Requires status 0, so it may be called only with existing warnings and index 0 or 1. An
    // absent text 1 comes back empty.
    int status = -1;
    const WCHAR* text = GetSheetWarning(warnings_, index, &status);
    EXPECT_EQ(status, 0);
    return text ? std::u16string(text) : std::u16string();
  }
  // The misfit of a scaled A4 document on two by two A4 sheets at 100 percent.
  void ScaledMisfit() {
    // One byte for each direction: 0x0202 is two by two.
    SetNumber(setting_id::kPosterTiles, 0x0202);
    SetNumber(setting_id::kLayoutMode, 1);
    SetNumber(setting_id::kScalingOn, 1);
    SetNumber(setting_id::kDmPaperSize, 9);
    SetNumber(setting_id::kOutputPaperSize, 267);
    SetNumber(setting_id::kScalePercent, 100);
  }

  SheetWarnings* warnings_ = nullptr;
  // The list starts in this fixed room. The checks get the address of ids_ and may point it
  // elsewhere, so ReleaseSettingIdList takes the room along with the pointer and count.
  WORD room_[kIdListRoom] = {};
  WORD* ids_ = room_;
  WORD count_ = 0;
};

TEST_F(SheetWarningsTest, DefaultSettingsOpenWithoutWarnings) {
  // A copy of the whole DEVMODE, so that a change to any byte shows, even one that causes no
  // warning.
  const std::vector<uint8_t> before = buffers_.devMode;
  ASSERT_EQ(Build(kSheetWarningPassesAll, TRUE, kStringOpeningChanges), 1);
  EXPECT_EQ(warnings_, nullptr);
  EXPECT_EQ(buffers_.devMode, before);
  // A non-null start value proves that the check itself writes null when it has no text.
  WCHAR* text = reinterpret_cast<WCHAR*>(1);
  EXPECT_EQ(CheckOpeningSettings(1, GetResourceModule(), printer_, model_, buffers_.devMode.data(),
                                 buffers_.settings.data(), kGivenText, &text),
            kOpeningUnchanged);
  EXPECT_EQ(text, nullptr);
}

TEST_F(SheetWarningsTest, FormNamedLikeAModelPaperTakesItsCodeWithoutWarning) {
  const DWORD form = AddForm(u"User defined size 3");
  // User forms must come after the numbers up to 118, or the form could be taken for a built-in
  // one.
  ASSERT_GT(form, 118u);
  SetNumber(setting_id::kDmPaperSize, form);
  ASSERT_EQ(Build(kSheetWarningPassSettings, FALSE, kGivenText), 1);
  EXPECT_EQ(warnings_, nullptr);
  // The form's number is swapped for 264, the model's code for the paper of that name. The paper
  // is still the one asked for, so no warning is due.
  EXPECT_EQ(Number(setting_id::kDmPaperSize), 264);

  // Without the mode the form's number is judged as a model paper code.
  SetNumber(setting_id::kDmPaperSize, form);
  const SettingsContext context = Context();
  // With pass argument 0 the name is not matched: the number is no paper of the model, so the
  // default paper 9 replaces it and the setting is listed as changed.
  EXPECT_EQ(CheckOpeningPaper(0, printer_, &context, &ids_, &count_), 0);
  EXPECT_EQ(Number(setting_id::kDmPaperSize), 9);
  EXPECT_EQ(std::vector<WORD>(ids_, ids_ + count_), std::vector<WORD>{setting_id::kDmPaperSize});
}

TEST_F(SheetWarningsTest, ForeignPapersBecomeTheDefaultPaperAndTheWarningNamesIt) {
  const DWORD poster = AddForm(u"Poster 60");
  // A form no model paper is named like, and a code the model lacks.
  for (long long paper : {static_cast<long long>(poster), 300LL}) {
    // Both cases end at paper 9 by different ways: the poster is a listed form whose name matches
    // nothing, while 300 is not in the model.
    SetNumber(setting_id::kDmPaperSize, paper);
    ASSERT_EQ(Build(kSheetWarningPassesAll, TRUE, kGivenText), 1) << paper;
    ASSERT_NE(warnings_, nullptr) << paper;
    EXPECT_EQ(Number(setting_id::kDmPaperSize), 9) << paper;
    EXPECT_NE(Text(0).find(Name(setting_id::kDmPaperSize)), std::u16string::npos) << paper;
    // The settings fit once the paper is A4, so the second pass adds no text.
    EXPECT_TRUE(Text(1).empty()) << paper;
  }
  // Built-in forms and papers the model has stay as they are.
  for (long long paper : {8LL, 262LL}) {
    SetNumber(setting_id::kDmPaperSize, paper);
    const SettingsContext context = Context();
    // The list is shared between rounds, so the count is reset to let the check below see only
    // this round's entries.
    count_ = 0;
    EXPECT_EQ(CheckOpeningPaper(1, printer_, &context, &ids_, &count_), 0) << paper;
    EXPECT_EQ(Number(setting_id::kDmPaperSize), paper);
    EXPECT_EQ(count_, 0);
  }
}

// User papers have codes beyond the spooler's forms: they name no form, the
// model knows them, and the other checks still run.
TEST_F(SheetWarningsTest, PaperCodesBeyondTheFormsAreJudgedByTheModel) {
  SetNumber(setting_id::kDmPaperSize, 263);
  // With kPrinterCollates at 0, duplex value 2 is not allowed. That forces one change unrelated to
  // the paper, which shows that the later check ran.
  SetNumber(setting_id::kPrinterCollates, 0);
  SetNumber(setting_id::kDmDuplex, 2);
  ASSERT_EQ(Build(kSheetWarningPassSettings), 1);
  EXPECT_EQ(Number(setting_id::kDmPaperSize), 263);
  EXPECT_EQ(Number(setting_id::kDmDuplex), 1);
  ASSERT_NE(warnings_, nullptr);
  EXPECT_EQ(Text(0).find(Name(setting_id::kDmPaperSize)), std::u16string::npos);
  EXPECT_NE(Text(0).find(Name(setting_id::kDmDuplex)), std::u16string::npos);
}

// A failing check only means no warning: the sheet still opens.
TEST_F(SheetWarningsTest, FormsThatCannotBeListedGiveNoFirstText) {
  SetNumber(setting_id::kDmPaperSize, 300);
  // The switch stays on until it is turned off. Only EXPECT checks stand in between, so a failed
  // one cannot skip the reset and disturb other tests.
  pk::seams::FailEnumForms(true);
  const SettingsContext context = Context();
  // Called directly, the check reports the failure as 1; the build below hides it and still
  // succeeds.
  EXPECT_EQ(CheckOpeningPaper(1, printer_, &context, &ids_, &count_), 1);
  EXPECT_EQ(Build(kSheetWarningPassSettings), 1);
  EXPECT_EQ(warnings_, nullptr);
  pk::seams::FailEnumForms(false);
  // The failed listing left paper 300 in the settings, so the same input now gives the warning
  // without being set again.
  EXPECT_EQ(Build(kSheetWarningPassSettings), 1);
  EXPECT_NE(Text(0).find(Name(setting_id::kDmPaperSize)), std::u16string::npos);
}

TEST_F(SheetWarningsTest, MessageIdFormatsTheListOfChangedSettings) {
  SetNumber(setting_id::kDmPaperSize, 300);
  ASSERT_EQ(Build(kSheetWarningPassSettings, FALSE, kStringOpeningChanges), 1);
  WCHAR format[256] = {};
  ASSERT_GT(LoadStringW(GetResourceModule(), kStringOpeningChanges, format, 256), 0);
  // The part before the placeholder is fixed, whatever list is filled in.
  const std::u16string head = std::u16string(format).substr(0, std::u16string(format).find(u"%s"));
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(Text(0).rfind(head, 0), 0u);
  EXPECT_NE(Text(0).find(Name(setting_id::kDmPaperSize)), std::u16string::npos);
}

TEST_F(SheetWarningsTest, ConstraintsResolvedAndOrientationPutBack) {
  // Two-sided printing without the duplex unit is switched off.
  SetNumber(setting_id::kPrinterCollates, 0);
  // Run for both orientations, because the check changes the orientation while it works and must
  // restore either value.
  for (long long orientation : {1LL, 2LL}) {
    SetNumber(setting_id::kDmDuplex, 2);
    SetNumber(setting_id::kDmOrientation, orientation);
    const SettingsContext context = Context();
    count_ = 0;
    EXPECT_EQ(CheckOpeningConstraints(printer_, &context, &ids_, &count_), 0);
    EXPECT_EQ(Number(setting_id::kDmDuplex), 1);
    EXPECT_EQ(Number(setting_id::kDmOrientation), orientation);
    // The resolved setting must also be listed, or the user would not be told that duplex went
    // from 2 to 1.
    EXPECT_NE(std::find(ids_, ids_ + count_, setting_id::kDmDuplex), ids_ + count_);
    // Empties the list before the next round, so that an old entry cannot satisfy the search.
    ReleaseSettingIdList(kIdListRoom, room_, &ids_, &count_);
  }
  // The pass tells it.
  SetNumber(setting_id::kDmDuplex, 2);
  ASSERT_EQ(Build(kSheetWarningPassSettings), 1);
  EXPECT_NE(Text(0).find(Name(setting_id::kDmDuplex)), std::u16string::npos);
  // With the unit fitted nothing changes.
  SetNumber(setting_id::kPrinterCollates, 1);
  SetNumber(setting_id::kDmDuplex, 2);
  ASSERT_EQ(Build(kSheetWarningPassSettings), 1);
  EXPECT_EQ(warnings_, nullptr);
  EXPECT_EQ(Number(setting_id::kDmDuplex), 2);
}

// A model of one paper that names the print mode.
ddd::ModelWriter PrintModeModel() {
  using ddd::Text;
  using ddd::Value;
  // Options are added before the feature that lists them, because AddFeature takes the numbers
  // AddOption returns.
  ddd::ModelWriter w = SmallWriter();
  // Paper sizes here are in tenths of a millimetre: 2100 by 2970 is A4.
  w.AddPaper(9, Text::Plain("A4"), 0, {{2100, 2970}, {2100, 2970}}, {{0, 0}, {0, 0}}, {{2100, 2970}, {2100, 2970}}, 9,
             0, 0);
  const uint16_t a4 = w.AddOption(14, Text::Plain("A4"), 10, 9, Value::I16(9));
  w.AddFeature(4, setting_id::kDmPaperSize, Text::Plain("Paper size"), 1, 1, {a4});
  std::vector<uint16_t> modes;
  // Values 0 to 3 cover each print mode the output folder test sets.
  for (uint16_t mode = 0; mode < 4; ++mode)
    modes.push_back(w.AddOption(14, Text::Plain("Mode " + std::to_string(mode)), 0, 0, Value::U16(mode)));
  w.AddFeature(4, setting_id::kPrintMode, Text::Plain("Print mode"), 1, 1, modes);
  return w;
}

// Portrait's constraint holds while the settings hold landscape: the
// orientation's constraints are read against the other orientation.
TEST_F(SheetWarningsTest, OrientationConstraintsSeeTheOtherOrientation) {
  using ddd::Text;
  using ddd::Value;
  ddd::ModelWriter w = PrintModeModel();
  // The rule must exist before the portrait option, which refers to it by number. It sets duplex
  // to 1.
  const uint16_t rule =
      w.AddConstraint(7, ddd::Condition{0, 1, setting_id::kDmOrientation, Value::I16(1)}, 1, Text::Plain("Turned"),
                      {ddd::Chained{ddd::Condition{0, 1, setting_id::kDmOrientation, Value::I16(2)}, 3}},
                      {ddd::Condition{0, 1, setting_id::kDmDuplex, Value::I16(1)}});
  const uint16_t portrait = w.AddOption(14, Text::Plain("Portrait"), 0, 0, Value::I16(1), 0, {rule});
  // Landscape carries no rule, so the two orientations give different results.
  const uint16_t landscape = w.AddOption(14, Text::Plain("Landscape"), 0, 0, Value::I16(2));
  w.AddFeature(4, setting_id::kDmOrientation, Text::Plain("Orientation"), 1, 1, {portrait, landscape});
  const uint16_t simplex = w.AddOption(14, Text::Plain("Off"), 0, 0, Value::I16(1));
  const uint16_t duplex = w.AddOption(14, Text::Plain("Long edge"), 0, 0, Value::I16(2));
  w.AddFeature(4, setting_id::kDmDuplex, Text::Plain("Two-sided"), 1, 1, {simplex, duplex});
  // A badly keyed constraint stops the test here instead of showing up later as a wrong check
  // result.
  ASSERT_EQ(w.ConstraintKeyFault(), "");
  UseModel(w);
  // Starting from duplex 2, portrait (1) has the rule and ends at 1; landscape (2) has none and
  // keeps 2.
  const struct { int orientation, duplexAfter; } cases[] = {{1, 1}, {2, 2}};
  for (const auto& c : cases) {
    SetNumber(setting_id::kDmOrientation, c.orientation);
    SetNumber(setting_id::kDmDuplex, 2);
    const SettingsContext context = Context();
    count_ = 0;
    EXPECT_EQ(CheckOpeningConstraints(printer_, &context, &ids_, &count_), 0) << c.orientation;
    EXPECT_EQ(Number(setting_id::kDmDuplex), c.duplexAfter) << c.orientation;
    EXPECT_EQ(Number(setting_id::kDmOrientation), c.orientation);
    // Duplex must be listed exactly when it was changed, so a needless entry fails as well as a
    // missing one.
    EXPECT_EQ(std::find(ids_, ids_ + count_, setting_id::kDmDuplex) != ids_ + count_, c.duplexAfter == 1)
        << c.orientation;
    ReleaseSettingIdList(kIdListRoom, room_, &ids_, &count_);
  }
}

TEST_F(SheetWarningsTest, DependentValuesFollowTheirLayoutSettings) {
  SetNumber(setting_id::kDmOrientation, 1);
  SetNumber(setting_id::kPagesPerSheet, 1);
  // DocumentPaper written last would bring DocumentPaperFollower in line itself.
  SetNumber(setting_id::kDocumentPaper, 6);
  SetNumber(setting_id::kDocumentPaperFollower, 3);
  const SettingsContext context = Context();
  EXPECT_EQ(CheckOpeningConstraints(printer_, &context, &ids_, &count_), 0);
  // With one page per sheet the document paper falls back from 6 to 1.
  EXPECT_EQ(Number(setting_id::kDocumentPaper), 1);
  EXPECT_NE(std::find(ids_, ids_ + count_, setting_id::kDocumentPaper), ids_ + count_);
  // Settled values are not listed again.
  ReleaseSettingIdList(kIdListRoom, room_, &ids_, &count_);
  // The second run starts from the corrected values, so a check that listed settings without
  // changing them would fail here.
  EXPECT_EQ(CheckOpeningConstraints(printer_, &context, &ids_, &count_), 0);
  EXPECT_EQ(std::find(ids_, ids_ + count_, setting_id::kDocumentPaper), ids_ + count_);
}

TEST_F(SheetWarningsTest, OutputFolderUseNeedsAFolderText) {
  // This model names the print mode, so the message can be searched for that name.
  UseModel(PrintModeModel());
  // Modes 1 and 2 need a folder: with an empty text each falls to 0 and counts as a change. Modes
  // 0 and 3 stay as they are even without one.
  const struct {
    const char16_t* folder;
    int use, after;
    WORD result;
  } cases[] = {
      {u"", 1, 0, kOpeningChanged},   {u"", 2, 0, kOpeningChanged},          {u"", 3, 3, kOpeningUnchanged},
      {u"", 0, 0, kOpeningUnchanged}, {u"C:\\out", 1, 1, kOpeningUnchanged}, {u"C:\\out", 2, 2, kOpeningUnchanged},
  };
  for (const auto& c : cases) {
    // Both values are written each round because the check may have reset the mode in the round
    // before.
    SetText(setting_id::kUserCode, c.folder);
    SetNumber(setting_id::kPrintMode, c.use);
    WCHAR* text = nullptr;
    EXPECT_EQ(CheckOpeningSettings(1, GetResourceModule(), printer_, model_, buffers_.devMode.data(),
                                   buffers_.settings.data(), kGivenText, &text),
              c.result)
        << c.use;
    EXPECT_EQ(Number(setting_id::kPrintMode), c.after) << c.use;
    // A text must come with a change and only then.
    EXPECT_EQ(text != nullptr, c.result == kOpeningChanged);
    if (text) {
      EXPECT_NE(std::u16string(text).find(Name(setting_id::kPrintMode)), std::u16string::npos);
      // The caller owns the text and releases it with GlobalFree.
      GlobalFree(text);
    }
  }
}

TEST_F(SheetWarningsTest, ScaledMisfitAloneIsTextZero) {
  ScaledMisfit();
  ASSERT_EQ(Build(kSheetWarningPassesAll, TRUE, kStringOpeningChanges), 1);
  ASSERT_NE(warnings_, nullptr);
  // The first pass finds nothing to change, so the misfit text moves up to index 0 instead of
  // leaving a gap.
  EXPECT_FALSE(Text(0).empty());
  int status = -1;
  // Index 1 is valid but empty, so it answers null with status 0; an index out of range would
  // answer status 1.
  EXPECT_EQ(GetSheetWarning(warnings_, 1, &status), nullptr);
  EXPECT_EQ(status, 0);
  // The text is the conflict text of the misfit.
  const SettingsContext context = Context();
  // The list of ids ends with a zero.
  const WORD ids[] = {setting_id::kDmPaperSize, setting_id::kOutputPaperSize, setting_id::kPosterTiles,
                      setting_id::kScalingOn,   setting_id::kScalePercent,    0};
  WCHAR* expected = nullptr;
  // The expected text comes from the same formatter, so the comparison holds whatever the
  // resources say.
  ASSERT_EQ(FormatConflictText(&expected, kConflictTextScaledTooSmall, GetResourceModule(), &context, nullptr, ids), 1);
  EXPECT_EQ(Text(0), std::u16string(expected));
  GlobalFree(expected);
  // Only the second pass asked for: the same.
  ASSERT_EQ(Build(kSheetWarningPassScaledFit), 1);
  EXPECT_FALSE(Text(0).empty());
  EXPECT_TRUE(Text(1).empty());
  // Without the first pass nothing reads the settings for changes.
  ASSERT_EQ(Build(0), 1);
  EXPECT_EQ(warnings_, nullptr);
}

TEST_F(SheetWarningsTest, BothPassesGiveTwoTexts) {
  ScaledMisfit();
  // Must follow ScaledMisfit, which writes paper 9 itself.
  SetNumber(setting_id::kDmPaperSize, 300);  // foreign: becomes A4, which still misfits
  ASSERT_EQ(Build(kSheetWarningPassesAll, FALSE, kGivenText), 1);
  // Text 0 comes from the settings pass and names the replaced paper; text 1 is the misfit found
  // afterwards with A4.
  EXPECT_NE(Text(0).find(Name(setting_id::kDmPaperSize)), std::u16string::npos);
  EXPECT_FALSE(Text(1).empty());
  EXPECT_NE(Text(0), Text(1));
}

TEST_F(SheetWarningsTest, MarginResetsJoinTheFirstText) {
  // User paper 262 narrower than its stored margins.
  SetNumber(setting_id::kUserPaperWidth0, 80);
  SetNumber(setting_id::kUserPaperLength0, 2970);
  ASSERT_EQ(Build(kSheetWarningPassesAll, TRUE, kGivenText), 1);
  ASSERT_NE(warnings_, nullptr);
  // Kept so that the same lines can be recognised inside the longer message below.
  const std::u16string alone = Text(0);
  EXPECT_NE(alone.find(u"4.6"), std::u16string::npos);
  // After a settings change the lines follow that message.
  SetNumber(setting_id::kDmPaperSize, 300);
  // The margins are reported again on this second build, now together with the paper change.
  ASSERT_EQ(Build(kSheetWarningPassesAll, TRUE, kGivenText), 1);
  // The list of changed settings comes first, each name on a new line after a tab; the margin
  // lines follow it.
  EXPECT_EQ(Text(0).rfind(u"\n\t" + Name(setting_id::kDmPaperSize), 0), 0u);
  EXPECT_NE(Text(0).find(alone), std::u16string::npos);
  // Without the paper check nothing is said about them.
  SetNumber(setting_id::kDmPaperSize, 300);
  ASSERT_EQ(Build(kSheetWarningPassesAll, FALSE, kGivenText), 1);
  EXPECT_EQ(Text(0).find(alone), std::u16string::npos);
}

TEST_F(SheetWarningsTest, AccessorsAndMissingArguments) {
  int status = -1;
  // A missing object answers like an index out of range: null with status 1.
  EXPECT_EQ(GetSheetWarning(nullptr, 0, &status), nullptr);
  EXPECT_EQ(status, 1);
  SetNumber(setting_id::kDmPaperSize, 300);
  ASSERT_EQ(Build(kSheetWarningPassSettings), 1);
  // Tries the first index past the end, one further and a negative one.
  for (int index : {2, 3, -1}) {
    // Reset each time, so that a call which leaves the status alone fails.
    status = -1;
    EXPECT_EQ(GetSheetWarning(warnings_, index, &status), nullptr);
    EXPECT_EQ(status, 1);
  }
  FreeSheetWarnings(&warnings_);
  EXPECT_EQ(warnings_, nullptr);
  // The first call cleared the pointer, so this one frees nothing; a null address is accepted too.
  FreeSheetWarnings(&warnings_);
  FreeSheetWarnings(nullptr);

  // Starts non-null to prove that a failed build clears the caller's pointer.
  SheetWarnings* none = reinterpret_cast<SheetWarnings*>(1);
  EXPECT_EQ(BuildSheetWarnings(GetResourceModule(), printer_, model_, nullptr, buffers_.settings.data(), 1, 3, TRUE,
                               kGivenText, &none),
            0);
  EXPECT_EQ(none, nullptr);
  // Both the settings and the place for the result are missing: the build must answer 0 without
  // writing through the null address.
  EXPECT_EQ(BuildSheetWarnings(GetResourceModule(), printer_, model_, buffers_.devMode.data(), nullptr, 1, 3, TRUE,
                               kGivenText, nullptr),
            0);
  WCHAR* text = nullptr;
  // A missing model is a failure, which differs from settings that need no change.
  EXPECT_EQ(CheckOpeningSettings(1, GetResourceModule(), printer_, nullptr, buffers_.devMode.data(),
                                 buffers_.settings.data(), kGivenText, &text),
            kOpeningFailed);
  EXPECT_EQ(CheckScaledPaperFitText(GetResourceModule(), printer_, model_, nullptr, buffers_.settings.data(), &text),
            kScaledFitFailed);
  const SettingsContext context = Context();
  // The single checks report missing arguments as 1, the same answer as for forms that cannot be
  // listed.
  EXPECT_EQ(CheckOpeningPaper(1, printer_, &context, nullptr, &count_), 1);
  EXPECT_EQ(CheckOpeningConstraints(printer_, nullptr, &ids_, &count_), 1);
}

TEST_F(SheetWarningsTest, ScaledFitAnswers) {
  WCHAR* text = nullptr;
  // The default settings are not scaled, so the check answers that they fit and leaves the text
  // null.
  EXPECT_EQ(CheckScaledPaperFitText(GetResourceModule(), printer_, model_, buffers_.devMode.data(),
                                    buffers_.settings.data(), &text),
            kScaledFitFits);
  EXPECT_EQ(text, nullptr);
  ScaledMisfit();
  // Replaces the 100 percent that ScaledMisfit wrote, so it has to come after it.
  SetNumber(setting_id::kScalePercent, 250);
  ASSERT_EQ(CheckScaledPaperFitText(GetResourceModule(), printer_, model_, buffers_.devMode.data(),
                                    buffers_.settings.data(), &text),
            kScaledFitWarning);
  WCHAR format[256] = {};
  ASSERT_GT(LoadStringW(GetResourceModule(), 715, format, 256), 0);
  // The first four characters are enough to recognise the message, and they come before anything
  // filled in.
  const std::u16string head = std::u16string(format).substr(0, 4);
  EXPECT_EQ(std::u16string(text).rfind(head, 0), 0u);
  // The block has a least size however short the text is. GlobalSize may round up, so only the
  // lower limit is tested.
  EXPECT_GE(GlobalSize(text), size_t(kScaledFitTextChars) * sizeof(WCHAR));
  GlobalFree(text);
}

// A model whose setting names fill their texts: the scaled-fit warning is
// longer than its least block and is kept whole.
TEST_F(SheetWarningsTest, LongScaledFitWarningIsKeptWhole) {
  using ddd::Text;
  using ddd::Value;
  ddd::ModelWriter w = SmallWriter();
  // Each long string has 127 characters, which makes 128 with the terminator.
  const auto longName = [](char c) { return Text::Plain(std::string(127, c)); };
  w.AddPaper(9, Text::Plain("A4"), 0, {{2100, 2970}, {2100, 2970}}, {{0, 0}, {0, 0}}, {{2100, 2970}, {2100, 2970}}, 9,
             0, 0);
  const uint16_t a4 = w.AddOption(14, Text::Plain("A4"), 10, 9, Value::I16(9));
  w.AddFeature(4, setting_id::kDmPaperSize, longName('P'), 1, 1, {a4});
  // Five features and three options get long strings, 8 times 127 or 1016 characters in all, so a
  // complete message must pass the 900 tested below.
  const uint16_t same = w.AddOption(14, longName('s'), 0, 0, Value::U16(267));
  w.AddFeature(4, setting_id::kOutputPaperSize, longName('O'), 1, 1, {same});
  const uint16_t sheets = w.AddOption(14, longName('t'), 0, 0, Value::U16(0x0202));
  w.AddFeature(4, setting_id::kPosterTiles, longName('S'), 1, 1, {sheets});
  const uint16_t on = w.AddOption(14, longName('y'), 0, 0, Value::Flag(true));
  w.AddFeature(4, setting_id::kScalingOn, longName('F'), 1, 1, {on});
  const uint16_t low = w.AddOption(14, Text::Plain("25"), 0, 0, Value::U16(25));
  const uint16_t high = w.AddOption(14, Text::Plain("400"), 0, 0, Value::U16(400));
  // The two options are the ends of a range, 25 and 400, and the 100 percent set by ScaledMisfit
  // lies between them.
  w.AddFeature(4, setting_id::kScalePercent, longName('C'), 6, 1, {low, high});
  UseModel(w);
  ScaledMisfit();
  WCHAR* text = nullptr;
  ASSERT_EQ(CheckScaledPaperFitText(GetResourceModule(), printer_, model_, buffers_.devMode.data(),
                                    buffers_.settings.data(), &text),
            kScaledFitWarning);
  const std::u16string kept = text;
  // This limit is in bytes and the next in characters: 900 characters already take 1800 bytes,
  // well over 1024.
  EXPECT_GT(kept.size() * sizeof(WCHAR), 1024u);
  EXPECT_GT(kept.size(), 900u);
  // The run of C comes from the scale percent name, the last setting in the conflict's list, so
  // finding it shows that the end was not cut off.
  EXPECT_NE(kept.find(std::u16string(50, u'C')), std::u16string::npos);
  GlobalFree(text);
}

}  // namespace
}  // namespace pk::test
