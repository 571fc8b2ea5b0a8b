// The range check the settings model runs as the pages' constraint pass:
// bounds from the model's first two options, warnings with the bounds as the
// active page shows them, check-only and storing modes.
#include <string>

#include "page_harness.h"
#include "platform/win/module/win_module.h"
#include "platform/win/base/win_seams.h"
#include "printer_interface/entry/interface_exports.h"
#include "printer_interface/text/measurement_text.h"
#include "settings/conflict_actions/conflict_actions.h"
#include "settings/model/model_queries.h"
#include "settings/access/setting_names.h"

namespace pk::test {
namespace {

// Runs CheckSettingRange over live settings buffers and judges each call by four effects: its
// answer, the ids it lists, the value left in the buffers and the message boxes recorded. The
// bounds are read back from the open model, so the limits a test uses follow the model's own data.
// Most tests call the check directly; the last one goes through ApplySettingChange with the
// library attached. Tests that need known bounds switch to a written model first, and the inch
// test also opens a page, because the warning text depends on the active page.
class SettingRangeTest : public PageHarness {
 protected:
  // Holds the current model pointer, so it must be built after UseModel, which closes the old
  // model. The buffers are the fixture's own, which lets Read16 see what the check stored.
  SettingsContext Context() { return SettingsContext{model_, buffers_.devMode.data(), buffers_.settings.data()}; }
  // The bounds the model gives the setting, as its first two options.
  bool Bounds(WORD id, int64_t* low, int64_t* high) {
    int64_t b[2] = {};
    // Options are numbered from 1: the first is the lower bound, the second the upper.
    for (WORD n = 1; n <= 2; ++n) {
      BYTE* value = nullptr;
      WORD type = 0;
      if (LoadSettingOptionValue(model_->primary, model_->secondary, id, n, nullptr, &value, &type) != 0 || !value)
        return false;
      uint32_t v = 0;
      // Copies only the bytes a 16-bit value has; the rest of v stays zero from its initialiser.
      std::memcpy(&v, value, type == kSettingTypeInt16 || type == kSettingTypeUInt16 ? 2 : 4);
      // Sign extension applies to signed 16-bit values alone: the bytes FF FF give -1 as Int16 but
      // 65535 as UInt16.
      b[n - 1] = (type == kSettingTypeInt16) ? static_cast<int16_t>(v) : static_cast<int64_t>(v);
      // Each loaded value is a global block that the caller owns and frees before reading the
      // next.
      GlobalFree(value);
    }
    *low = b[0];
    *high = b[1];
    return true;
  }
  WORD room_[kIdListRoom] = {};
  WORD* ids_ = room_;
  WORD count_ = 0;
};

TEST_F(SettingRangeTest, ArgumentsAndSettingsWithoutARange) {
  const SettingsContext context = Context();
  const int16_t v = 1;
  const SettingValueRef ref{setting_id::kDmCopies, kSettingTypeInt16, &v};
  // A missing context or a missing reference is a failure, while a reference without a value is
  // refused and a setting without a range answers kRangeNone.
  EXPECT_EQ(CheckSettingRange(0, nullptr, nullptr, &ref, &ids_, &count_), kRangeFailed);
  EXPECT_EQ(CheckSettingRange(0, nullptr, &context, nullptr, &ids_, &count_), kRangeFailed);
  const SettingValueRef none{setting_id::kDmCopies, kSettingTypeInt16, nullptr};
  EXPECT_EQ(CheckSettingRange(0, nullptr, &context, &none, &ids_, &count_), kRangeRefused);
  const SettingValueRef other{setting_id::kDmOrientation, kSettingTypeInt16, &v};
  EXPECT_EQ(CheckSettingRange(0, nullptr, &context, &other, &ids_, &count_), kRangeNone);
}

TEST_F(SettingRangeTest, ScalePercentIsStoredUncheckedWhileScalingIsOff) {
  SettingsContext context = Context();
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t flag = 1;
  // Read first to learn the flag's type and size, which the write below passes back.
  ASSERT_EQ(GetSettingValue(setting_id::kScalingOn, context.devMode, context.settings, &type, &size, &flag), 0);
  flag = 0;
  ASSERT_EQ(SetSettingValue(setting_id::kScalingOn, context.devMode, context.settings, type, size, &flag), 0);
  const uint16_t value = 32000;
  const SettingValueRef ref{setting_id::kScalePercent, kSettingTypeUInt16, &value};
  // Mode 1 normally only checks, as the next test shows, yet here the value is written and its id
  // listed.
  EXPECT_EQ(CheckSettingRange(1, nullptr, &context, &ref, &ids_, &count_), kRangeStored);
  ASSERT_EQ(count_, 1);
  EXPECT_EQ(ids_[0], setting_id::kScalePercent);
  EXPECT_EQ(Read16(context.devMode, context.settings, setting_id::kScalePercent), 32000);
}

TEST_F(SettingRangeTest, ValuesInAndOutOfRangeByMode) {
  SettingsContext context = Context();
  int64_t low = 0, high = 0;
  ASSERT_TRUE(Bounds(setting_id::kDmCopies, &low, &high));
  const int16_t before = Read16(context.devMode, context.settings, setting_id::kDmCopies);
  // Picks a bound that differs from the current value, so that a store can be seen. With bounds 1
  // and 999 and a current value of 1 it takes 999; with a current value of 999 it takes 1.
  const int16_t inside = static_cast<int16_t>(before == high ? low : high);
  const SettingValueRef ref{setting_id::kDmCopies, kSettingTypeInt16, &inside};
  EXPECT_EQ(CheckSettingRange(1, nullptr, &context, &ref, &ids_, &count_), kRangeInRange);
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(Read16(context.devMode, context.settings, setting_id::kDmCopies), before);
  EXPECT_EQ(CheckSettingRange(0, nullptr, &context, &ref, &ids_, &count_), kRangeStored);
  EXPECT_EQ(count_, 1);
  EXPECT_EQ(Read16(context.devMode, context.settings, setting_id::kDmCopies), inside);

  // Boxes are counted from here, so only the refused call below can account for the extra one.
  const size_t boxes = pk::seams::MessageBoxCalls().size();
  const int16_t outside = static_cast<int16_t>(high + 1);
  const SettingValueRef bad{setting_id::kDmCopies, kSettingTypeInt16, &outside};
  EXPECT_EQ(CheckSettingRange(0, nullptr, &context, &bad, &ids_, &count_), kRangeRefused);
  // The refusal keeps the value stored by the earlier accepted call, not the one from the start of
  // the test.
  EXPECT_EQ(Read16(context.devMode, context.settings, setting_id::kDmCopies), inside);
  ASSERT_EQ(pk::seams::MessageBoxCalls().size(), boxes + 1);
  EXPECT_EQ(pk::seams::MessageBoxCalls().back().caption, u"Printer Settings");
}

// A model whose top margin and long paper length range from 0 to 1000.
ddd::ModelWriter LengthsWriter() {
  ddd::ModelWriter w;
  w.modelName = "Lengths";
  for (SettingId id : {setting_id::kTopMargin, setting_id::kLongPaperLength}) {
    const uint16_t low = w.AddOption(14, ddd::Text::Plain("Minimum"), 0, 0, ddd::Value::U32(0));
    const uint16_t high = w.AddOption(14, ddd::Text::Plain("Maximum"), 0, 0, ddd::Value::U32(1000));
    // The options must exist before the feature that lists them, and low must come before high
    // because the bounds are read by position.
    w.AddFeature(4, id, ddd::Text::Plain("Length"), 4, 1, {low, high});
  }
  return w;
}

TEST_F(SettingRangeTest, TheLargestUnsignedValueIsOutOfRange) {
  UseModel(LengthsWriter());
  SettingsContext context = Context();
  int64_t low = 0, high = 0;
  ASSERT_TRUE(Bounds(setting_id::kTopMargin, &low, &high));
  ASSERT_EQ(high, 1000);
  const uint32_t before =
      static_cast<uint32_t>(GetSettingInt(context.devMode, context.settings, setting_id::kTopMargin));
  // All 32 bits are set, which a signed 32-bit reading would take as -1. Neither reading lies
  // within 0 to 1000.
  const uint32_t huge = 4294967295u;
  const SettingValueRef ref{setting_id::kTopMargin, kSettingTypeUInt32, &huge};
  const size_t boxes = pk::seams::MessageBoxCalls().size();
  EXPECT_EQ(CheckSettingRange(0, nullptr, &context, &ref, &ids_, &count_), kRangeRefused);
  EXPECT_EQ(pk::seams::MessageBoxCalls().size(), boxes + 1);
  EXPECT_EQ(static_cast<uint32_t>(GetSettingInt(context.devMode, context.settings, setting_id::kTopMargin)), before);
  EXPECT_EQ(count_, 0);
}

// An active page whose edit row of the long paper length follows the length unit.
constexpr EditUnitRecord kWholeUnits{0, 0};
constexpr EditControlParams kLengthEdit{kEditLengthUnit | 1, 8, nullptr, &kWholeUnits, 0};
constexpr const EditControlParams* kLengthEditRef = &kLengthEdit;
constexpr RowItem kLength[] = {{setting_id::kLongPaperLength, 0}};
const ControlRow kLengthRows[] = {
    {1204, 1, kLength, kKindEdit, nullptr, &kLengthEditRef, kNoControl, kNoControl, nullptr}};
// OpenPage walks this list until it meets kNoControl, so even an empty list needs the terminator.
constexpr INT kNone[] = {kNoControl};
constexpr INT kNoHelp[] = {0, 0};
PageControlSet gLengthSet{kLengthRows, 1, 2000, kNoHelp, kNone, 0};
const PageEntry kLengthPages[] = {{14, &gLengthSet, nullptr}};

TEST_F(SettingRangeTest, BoundsOfALengthShownInInchesAreConverted) {
  UseModel(LengthsWriter());
  int64_t low = 0, high = 0;
  ASSERT_TRUE(Bounds(setting_id::kLongPaperLength, &low, &high));
  // The sheet must index the page table before OpenPage, which looks the page's rows up in the
  // sheet state to create their controls.
  MakeSheet(kLengthPages, 1);
  HWND dialog = OpenPage(14, kDialogModal);
  ASSERT_EQ(GetActivePageId(sheet_->state), 14);
  SetSheetUnit(sheet_->state, 1);
  // Uses the sheet's working buffers instead of the fixture's, since the open page belongs to that
  // sheet.
  SettingsContext context{model_, sheet_->working.devMode, sheet_->working.settings};
  const uint32_t huge = static_cast<uint32_t>(high) + 1;
  const SettingValueRef ref{setting_id::kLongPaperLength, kSettingTypeUInt32, &huge};
  EXPECT_EQ(CheckSettingRange(0, dialog, &context, &ref, &ids_, &count_), kRangeRefused);
  const std::u16string text = pk::seams::MessageBoxCalls().back().text;
  // Written as the box shows it in inches: with its one decimal.
  std::string upper = std::to_string(TenthMmToHundredthInch(static_cast<LONG>(high)));
  // Puts the point before the last digit, so 394 becomes 39.4.
  upper.insert(upper.size() - 1, ".");
  // Matching the word before and the full stop after pins the whole number; a longer one such as
  // 139.4 would not match.
  EXPECT_NE(text.find(u" and " + std::u16string(upper.begin(), upper.end()) + u"."), std::u16string::npos) << upper;
}

TEST_F(SettingRangeTest, TheSettingsModelReachesItAsThePagePass) {
  // Attaching the library registers the pass.
  SetPageConstraintPass(nullptr);
  // The pass was cleared just above, so the refusal below can only come from the one registered
  // here.
  ASSERT_TRUE(DllInitialize(own_, DLL_PROCESS_ATTACH, nullptr));
  int64_t low = 0, high = 0;
  ASSERT_TRUE(Bounds(setting_id::kDmCopies, &low, &high));
  const int16_t outside = static_cast<int16_t>(high + 1);
  ConstraintResult* result = AllocConstraintResult();
  WORD* list = nullptr;
  const size_t boxes = pk::seams::MessageBoxCalls().size();
  const WORD answer = ApplySettingChange(frame_, printer_, model_, buffers_.devMode.data(), buffers_.settings.data(),
                                         setting_id::kDmCopies, kSettingTypeInt16, &outside, &list, result);
  // The range refusal reaches the caller as a change that was not written.
  EXPECT_EQ(answer, kActionNotWritten);
  EXPECT_EQ(pk::seams::MessageBoxCalls().size(), boxes + 1);
  if (list) GlobalFree(list);
  FreeConstraintResult(result);
  // Detaching and clearing the pass keep it from acting in tests that run later in the same
  // process.
  DllInitialize(own_, DLL_PROCESS_DETACH, nullptr);
  SetPageConstraintPass(nullptr);
}

}  // namespace
}  // namespace pk::test
