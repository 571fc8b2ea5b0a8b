// Paper margins over a writer-made model with two variable-size papers and
// the default printer's per-user margin store: the fit of a margin pair, the
// papers whose stored margins no longer fit, their reset, and the message
// lines that name them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/model_fixture.h"
#include "platform/win/base/win_seams.h"
#include "printer_interface/interface_fixture.h"
#include "printer_interface/text/measurement_text.h"
#include "printer_interface/text/paper_margins.h"
#include "printer_interface/text/resource_text.h"
#include "settings/access/setting_access.h"
#include "settings/model/device_model.h"
#include "settings/services/module_state.h"
#include "settings/services/user_paper.h"
#include "settings/settings_buffers.h"
#include "settings/store/paper_margin_store.h"
#include "settings/access/setting_names.h"

namespace pk::test {
namespace {

// Tests margin checks, resets and messages against a small model file built in memory and loaded
// from disk. The fixture writes orientation, paper sizes and names into the settings buffers, and
// a context passes those buffers and the model to the functions under test. Stored margins live
// apart from them, under the printer and this base path. The longest test follows the whole path:
// store margins, find the bad papers, build the message from their codes, reset them and search
// again.
const char16_t* const kMachineBase = u"Software\\Caldrix\\KZ TRD Printer Driver\\MarginTest\\";

// A4 (9) of fixed size; user papers 262 (slot 0) and 263 (slot 1) whose size
// the user sets.
ddd::ModelWriter MarginModel() {
  ddd::ModelWriter w = SmallWriter();
  // This must stay the same path as kMachineBase. The tests store margins under that constant,
  // while the search for bad margins receives only the model.
  w.SetTextField(31, {ddd::Text::Plain("Software\\Caldrix\\KZ TRD Printer Driver\\MarginTest\\")});
  w.AddPaper(9, ddd::Text::Plain("A4"), 0, {{2100, 2970}, {2100, 2970}}, {{0, 0}, {0, 0}}, {{2100, 2970}, {2100, 2970}},
             9, 0, 0);
  w.AddPaper(262, ddd::Text::Plain("User"), 0, {{900, 1480}, {32000, 32000}}, {{42, 42}, {42, 42}},
             {{900, 1400}, {32000, 32000}}, 262, 0, 2, ddd::Pair{{900, 1480}, {32000, 32000}});
  // The smallest size allowed here is 100 x 1480, which lets a test make a paper so narrow that
  // quite ordinary margins no longer fit.
  w.AddPaper(263, ddd::Text::Plain("User 2"), 0, {{100, 1480}, {2970, 4200}}, {{100, 1480}, {2970, 4200}},
             {{100, 1480}, {2970, 4200}}, 263, 0, 2, ddd::Pair{{100, 1480}, {2970, 4200}});
  return w;
}

class PaperMarginsTest : public InterfaceTest {
 protected:
  // The base set-up runs first, then the model is loaded, then the settings are written. Slot 0
  // becomes 210 x 297 mm and slot 1 becomes 10 x 148 mm, both given in tenths of a millimetre.
  void SetUp() override {
    InterfaceTest::SetUp();
    InstallInDriverFolder(PK_MODEL_TEST_STRINGS, u"ModelTest.vbn");
    std::vector<uint8_t> primary, secondary;
    MarginModel().Build(&primary, &secondary);
    WriteWindowsFile(u"C:\\models\\margins.ddd", primary);
    model_ = AllocDeviceModelHandle();
    ASSERT_EQ(LoadModelFiles(u"C:\\models\\margins.ddd", model_->primary, model_->secondary), 0);
    SetNumber(setting_id::kDmOrientation, kSettingTypeInt16, kOrientationPortrait);
    UserPaper(0, u"Wide", 2100, 2970);
    UserPaper(1, u"Narrow", 100, 1480);
  }
  // The model is closed before the base class takes down its environment.
  void TearDown() override {
    CloseDeviceModel(model_);
    InterfaceTest::TearDown();
  }
  // The context holds pointers into the fixture's buffers, so a later SetNumber is seen through a
  // context made earlier.
  SettingsContext Context() { return SettingsContext{model_, buffers_.devMode.data(), buffers_.settings.data()}; }
  // The byte count must match the type: 2 for the 16-bit types, 4 for the others. A failed
  // assertion in this helper only leaves the helper, and the test goes on with a recorded failure.
  void SetNumber(SettingId id, SettingValueType type, int value) {
    uint64_t v = static_cast<uint64_t>(value);
    ASSERT_EQ(SetSettingValue(id, buffers_.devMode.data(), buffers_.settings.data(), type,
                              type == kSettingTypeInt16 || type == kSettingTypeUInt16 ? 2 : 4, &v),
              0)
        << id;
  }
  // The setting ids of the user papers follow each other by slot, so the slot is simply added to
  // the id of slot 0. A text setting takes the address of a pointer to the text, and its size is
  // in bytes with the terminator: "Wide" gives 4 * 2 + 2 = 10.
  void UserPaper(int slot, const std::u16string& name, int width, int length) {
    SetNumber(static_cast<SettingId>(setting_id::kUserPaperWidth0 + slot), kSettingTypeUInt16, width);
    SetNumber(static_cast<SettingId>(setting_id::kUserPaperLength0 + slot), kSettingTypeUInt16, length);
    const WCHAR* address = name.c_str();
    ASSERT_EQ(
        SetSettingValue(static_cast<SettingId>(setting_id::kUserPaperName0 + slot), buffers_.devMode.data(),
                        buffers_.settings.data(), kSettingTypeText, static_cast<UINT>(name.size() * 2 + 2), &address),
        0);
  }
  // Gives all four sides the same margin, for portrait only, so a pair takes up twice the value.
  void Store(WORD code, int32_t side) {
    const int32_t caller[4] = {side, side, side, side};
    ASSERT_EQ(SetStoredPaperMargins(printer_, code, caller, kMachineBase, kOrientationPortrait), kMarginOk);
  }
  std::u16string String(UINT id) {
    WCHAR text[256] = {};
    EXPECT_GT(LoadStringW(GetResourceModule(), id, text, 256), 0) << id;
    return text;
  }

  DeviceModel* model_ = nullptr;
  SettingsBuffers buffers_;
};

// Index 4 addresses all four sides, and 0 to 3 address one side, taking only the argument in that
// position. The 9s passed with index 2 must therefore vanish, and reading index 3 must leave the
// other outputs alone. Index 5 is refused.
TEST(Margins, SetAndGetOneOrAll) {
  PaperMargins m{};
  ASSERT_EQ(SetMargins(&m, 4, 1, 2, 3, 4), 1);
  ASSERT_EQ(SetMargins(&m, 2, 9, 9, 30, 9), 1);
  EXPECT_EQ(m.m[0], 1);
  EXPECT_EQ(m.m[2], 30);
  int32_t a = 0, b = 0, c = 0, d = 0;
  ASSERT_EQ(GetMargins(&m, 3, &a, &b, &c, &d), 1);
  EXPECT_EQ(d, 4);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(SetMargins(&m, 5, 0, 0, 0, 0), 0);
}

// A pair must add up to less than the dimension. Even indexes test m0 + m2 and odd ones m1 + m3;
// in portrait the first lies across the width and the second along the length, and landscape swaps
// them. So 1050 + 1050 fails against 2100 in portrait but passes against 2970 in landscape. The
// answers are 1 for a fit, -1 for no fit and 0 for input that cannot be checked.
TEST_F(PaperMarginsTest, APairEqualToTheDimensionDoesNotFit) {
  const SettingsContext context = Context();
  // User paper 262 is 2100 x 2970: m0 + m2 lie across the width in portrait.
  const struct {
    int orientation, index;
    PaperMargins margins;
    int fit;
  } cases[] = {
      {1, 0, {{1050, 0, 1050, 0}}, -1}, {1, 2, {{1050, 0, 1049, 0}}, 1}, {1, 1, {{0, 1485, 0, 1485}}, -1},
      {1, 3, {{0, 1485, 0, 1484}}, 1},  {2, 0, {{1050, 0, 1050, 0}}, 1}, {2, 0, {{1485, 0, 1485, 0}}, -1},
      {2, 1, {{0, 1050, 0, 1050}}, -1}, {2, 3, {{0, 1050, 0, 1049}}, 1},
  };
  for (const auto& c : cases) {
    SetNumber(setting_id::kDmOrientation, kSettingTypeInt16, c.orientation);
    EXPECT_EQ(CheckMarginsFit(printer_, &context, 262, c.index, &c.margins, nullptr, FALSE), c.fit)
        << c.orientation << " " << c.index;
  }
  // Stored margins (46 on every side) against given dimensions.
  SetNumber(setting_id::kDmOrientation, kSettingTypeInt16, 1);
  const PaperDimensions tight{92, 93};
  // With no margins given, the stored ones are used: 46 + 46 = 92 equals the width of 92 and
  // fails, but stays below the length of 93.
  EXPECT_EQ(CheckMarginsFit(printer_, &context, 262, 0, nullptr, &tight, TRUE), -1);
  EXPECT_EQ(CheckMarginsFit(printer_, &context, 262, 1, nullptr, &tight, TRUE), 1);
  EXPECT_EQ(CheckMarginsFit(nullptr, &context, 262, 1, nullptr, &tight, TRUE), 0);
  EXPECT_EQ(CheckMarginsFit(printer_, &context, 262, 4, &cases[0].margins, nullptr, FALSE), 0);
  EXPECT_EQ(CheckMarginsFit(printer_, &context, 5, 0, &cases[0].margins, nullptr, FALSE), 0);  // no such paper
}

TEST_F(PaperMarginsTest, StoredMarginsTooWideFlagOnlyThatPaperAndResetFixesThem) {
  Store(263, 60);  // 120 across a 100-wide paper
  Store(262, 60);
  WORD codes[kMarginSlots];
  // The answer is -1 when a paper is flagged and 1 when none is. Paper 262 has the same margins
  // but is 2100 wide, so 120 fits. Flagged codes come first and the unused entries are 0.
  EXPECT_EQ(FindPapersWithBadMargins(printer_, buffers_.devMode.data(), buffers_.settings.data(), model_, codes), -1);
  EXPECT_EQ(std::vector<WORD>(codes, codes + kMarginSlots), (std::vector<WORD>{263, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  const SettingsContext context = Context();
  WCHAR* message = nullptr;
  ASSERT_EQ(MarginResetMessage(GetResourceModule(), &context, kGivenText, codes, &message, FALSE), 1);
  ASSERT_NE(message, nullptr);
  WCHAR line[512];
  // The expected line is built from the same resource strings, with the paper's text and the
  // default margin as inserts, so it does not depend on their wording.
  wsprintfW(line, String(706).c_str(),
            (u"Narrow (10" + String(734) + u"148" + String(460) + u") " + String(729)).c_str(),
            (u"4.6 " + String(460)).c_str());
  EXPECT_EQ(std::u16string(message), line);

  // The reset writes the default of 46 to each side; 92 then fits the 100-wide paper, and the
  // second search finds nothing.
  ASSERT_TRUE(ResetPaperMargins(printer_, &context, codes));
  int32_t back[4] = {};
  ASSERT_EQ(GetStoredPaperMargins(printer_, 263, back, kMachineBase, kOrientationPortrait), kMarginOk);
  EXPECT_EQ(std::vector<int32_t>(back, back + 4), (std::vector<int32_t>{46, 46, 46, 46}));
  EXPECT_EQ(FindPapersWithBadMargins(printer_, buffers_.devMode.data(), buffers_.settings.data(), model_, codes), 1);
  EXPECT_EQ(codes[0], 0);

  // Appending grows the message; a resource message takes the lines as its argument.
  const WORD both[kMarginSlots] = {262, 0, 0, 263};
  ASSERT_EQ(MarginResetMessage(GetResourceModule(), &context, kGivenText, both, &message, TRUE), 1);
  // The earlier message stays in front, and the new paper's name starts two characters after its
  // end.
  EXPECT_EQ(std::u16string(message).find(u"Wide (210"), std::u16string(line).size() + 2);
  GlobalFree(message);
  message = nullptr;
  ASSERT_EQ(MarginResetMessage(GetResourceModule(), &context, 711, both, &message, FALSE), 1);
  // A search backwards from position 0 can only match at the start, so this checks that the
  // message begins with the resource text.
  EXPECT_EQ(std::u16string(message).rfind(String(711).substr(0, 20), 0), 0u);
  EXPECT_NE(std::u16string(message).find(u"Narrow (10"), std::u16string::npos);
  GlobalFree(message);
  // Nothing flagged: nothing to do.
  const WORD none[kMarginSlots] = {};
  message = nullptr;
  EXPECT_EQ(MarginResetMessage(GetResourceModule(), &context, kGivenText, none, &message, FALSE), 1);
  EXPECT_EQ(message, nullptr);
  // A model paper has no user paper text: the message fails.
  const WORD modelPaper[kMarginSlots] = {9};
  EXPECT_EQ(MarginResetMessage(GetResourceModule(), &context, kGivenText, modelPaper, &message, FALSE), 0);
}

// Fills every slot with a 14-character name and a size of 3200 mm on both sides, so that the
// message grows to ten long lines. The last slot carries the letter J, and finding its name and
// size shows that the end was not cut off.
TEST_F(PaperMarginsTest, TenResetPapersMakeTenLines) {
  WORD codes[kMarginSlots];
  for (int slot = 0; slot < kMarginSlots; ++slot) {
    UserPaper(slot, std::u16string(14, char16_t(u'A' + slot)), 32000, 32000);
    codes[slot] = GetUserPaperCode(slot);
  }
  const SettingsContext context = Context();
  WCHAR* message = nullptr;
  ASSERT_EQ(MarginResetMessage(GetResourceModule(), &context, kGivenText, codes, &message, FALSE), 1);
  const std::u16string text = message;
  size_t lines = 0;
  for (size_t at = text.find(u'\n'); at != std::u16string::npos; at = text.find(u'\n', at + 1)) ++lines;
  EXPECT_EQ(lines, 10u);
  EXPECT_NE(text.find(std::u16string(14, u'J') + u" (3200"), std::u16string::npos);
  GlobalFree(message);
}

TEST_F(PaperMarginsTest, DefaultMarginAndUserPaperTexts) {
  WCHAR text[kPaperTextChars];
  ASSERT_EQ(DefaultMarginText(GetResourceModule(), text), 1);
  EXPECT_EQ(std::u16string(text), u"4.6 " + String(460));
  const SettingsContext context = Context();
  ASSERT_EQ(UserPaperText(GetResourceModule(), &context, 262, text), 1);
  EXPECT_EQ(std::u16string(text), u"Wide (210" + String(734) + u"297" + String(460) + u") " + String(729));
  // Paper 9 comes from the model and has no user paper text. The buffer still holds the text of
  // the call before, so the empty result shows that a failure clears it.
  EXPECT_EQ(UserPaperText(GetResourceModule(), &context, 9, text), 0);
  EXPECT_EQ(text[0], 0);
}

}  // namespace
}  // namespace pk::test
