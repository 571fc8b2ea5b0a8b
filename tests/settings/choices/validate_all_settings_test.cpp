// The whole-settings conflict pass: a conflict reported in two passes is
// marked and skipped in the next, ranges and free values are not checked,
// and nothing is left allocated after any pass.
#include <vector>

#include "settings/access/setting_names.h"
#include "settings/choices/choices_fixture.h"
#include "settings/choices/validate_all_settings.h"

namespace pk::test {
namespace {

// Runs the validation pass repeatedly over one set of settings, the way its state is meant to
// build up: the mark table and the last reported id live in the fixture and carry over from one
// Pass to the next. That carried state is what tells a first report from a repeated one, so a test
// that needs a fresh start must reset both.
class ValidateAllTest : public ChoicesTest {
 protected:
  // Orientation (a list) whose current value conflicts with status 2 (refused),
  // and a range and a free value whose current values conflict too.
  void UseConflictingModel(bool orientationConflicts = true) {
    ddd::ModelWriter w = SmallWriter();
    // Each constraint names the feature and value of the very option it is attached to: 7 with 1,
    // 11 with 100, 17 with 1. An option thus conflicts as long as it is the current value.
    const uint16_t refusedPortrait = w.AddConstraint(7, {0, 1, 7, ddd::Value::I16(1)}, 2, ddd::Text::Plain("No"));
    const uint16_t refusedScale = w.AddConstraint(7, {0, 1, 11, ddd::Value::I16(100)}, 2, ddd::Text::Plain("No"));
    const uint16_t refusedFonts = w.AddConstraint(7, {0, 1, 17, ddd::Value::I16(1)}, 2, ddd::Text::Plain("No"));
    std::vector<uint16_t> portraitConstraints;
    // Without the constraint Orientation is clean, while the other two features keep theirs, so a
    // pass that checked them would have something to report.
    if (orientationConflicts) portraitConstraints.push_back(refusedPortrait);
    const uint16_t portrait =
        w.AddOption(14, ddd::Text::Plain("Portrait"), 0, 0, ddd::Value::I16(1), 0, portraitConstraints);
    const uint16_t landscape = w.AddOption(14, ddd::Text::Plain("Landscape"), 0, 0, ddd::Value::I16(2));
    w.AddFeature(4, 7, ddd::Text::Plain("Orientation"), 1, 1, {portrait, landscape});
    const uint16_t full = w.AddOption(14, ddd::Text::Plain("100"), 0, 0, ddd::Value::I16(100), 0, {refusedScale});
    const uint16_t small = w.AddOption(14, ddd::Text::Plain("25"), 0, 0, ddd::Value::I16(25));
    const uint16_t large = w.AddOption(14, ddd::Text::Plain("400"), 0, 0, ddd::Value::I16(400));
    w.AddFeature(4, 11, ddd::Text::Plain("Scale"), 6, 1, {full, small, large});
    const uint16_t graphics =
        w.AddOption(14, ddd::Text::Plain("Graphics"), 0, 0, ddd::Value::I16(1), 0, {refusedFonts});
    const uint16_t soft = w.AddOption(14, ddd::Text::Plain("Soft"), 0, 0, ddd::Value::I16(2));
    const uint16_t step = w.AddOption(14, ddd::Text::Plain("Step"), 0, 0, ddd::Value::I16(1));
    w.AddFeature(4, 17, ddd::Text::Plain("Fonts"), 4, 1, {graphics, soft, step});
    UseModel(orientationConflicts ? u"Conflicting" : u"Ranges only", w);
  }
  // Returns 2 when a conflict is reported, 1 when there is nothing to report and -1 on failure. A
  // list handed out through ids belongs to the caller, who releases it with GlobalFree.
  int Pass(WORD** ids = nullptr) {
    return ValidateAllSettings(module_, current_, model_, devMode(), settings(), ids, nullptr, marks_.data(), &lastId_);
  }

  std::vector<SettingMark> marks_ = std::vector<SettingMark>(kSettingMarkCount, SettingMark{0, 0});
  SettingId lastId_ = 0;
};

TEST_F(ValidateAllTest, AConflictReportedTwiceIsSkippedAfterwards) {
  UseConflictingModel();
  // The constraint applies only while Orientation is 1, so the default must be Portrait for the
  // rest to mean anything.
  ASSERT_EQ(Value(setting_id::kDmOrientation), 1u);
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  WORD* ids = nullptr;
  EXPECT_EQ(Pass(&ids), 2);
  EXPECT_EQ(lastId_, 7);
  EXPECT_EQ(marks_[0].id, 0);  // first report: not yet marked
  if (ids) GlobalFree(ids);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);

  EXPECT_EQ(Pass(&ids), 2);
  EXPECT_EQ(lastId_, 7);
  // The id matches the one kept from the first pass, so the conflict now enters the table's first
  // free entry.
  EXPECT_EQ(marks_[0].id, 7);
  EXPECT_EQ(marks_[0].mark, 1u);
  if (ids) GlobalFree(ids);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);

  EXPECT_EQ(Pass(&ids), 1) << lastId_;
  // The variable still holds what the second pass stored, so null here means that the pass cleared
  // it.
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(marks_[0].mark, 1u);  // met again, so flagged again
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
}

TEST_F(ValidateAllTest, RangesAndFreeValuesAreNotChecked) {
  UseConflictingModel(false);
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  EXPECT_EQ(Pass(), 1);
  // No conflict was reported, so the last id keeps its initial 0.
  EXPECT_EQ(lastId_, 0);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
}

TEST_F(ValidateAllTest, TheDefaultPrinterPassesWithoutLeaks) {
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  // A conflict takes two reports before it is skipped, hence several passes; the loop stops early
  // once one has nothing to report.
  for (int pass = 0; pass < 4; ++pass) {
    WORD* ids = nullptr;
    const int result = Pass(&ids);
    EXPECT_NE(result, -1);
    if (ids) GlobalFree(ids);
    if (result == 1) break;
  }
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
}

TEST_F(ValidateAllTest, FailuresReleaseEverything) {
  UseConflictingModel();
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  bool failed = false;
  for (unsigned n = 1; n <= 60; ++n) {
    lastId_ = 0;
    // Marks and last id are reset for each n, as otherwise the conflict would soon be skipped and
    // later rounds would take a different path.
    std::fill(marks_.begin(), marks_.end(), SettingMark{0, 0});
    WORD* ids = nullptr;
    pk::seams::FailNthAllocation(n);
    const int result = Pass(&ids);
    // Turned off before the checks, so that only allocations within the pass can fail. An n beyond
    // the pass's last allocation fails nothing.
    pk::seams::FailNthAllocation(0);
    failed = failed || result == -1;
    if (ids) GlobalFree(ids);
    EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks) << n;
  }
  // At least one round must have failed, or the loop would have proved nothing about cleanup.
  EXPECT_TRUE(failed);
  // The mark table full of other ids: the second report cannot be entered.
  for (size_t n = 0; n < kSettingMarkCount; ++n) marks_[n] = SettingMark{static_cast<SettingId>(2000 + n), 0};
  // Presenting 7 as already reported makes this pass the second report, which needs a table entry;
  // the ids from 2000 up leave none free.
  lastId_ = 7;
  EXPECT_EQ(Pass(), -1);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
  // A missing mark table is a failure too.
  EXPECT_EQ(ValidateAllSettings(module_, current_, model_, devMode(), settings(), nullptr, nullptr, nullptr, &lastId_),
            -1);
}

}  // namespace
}  // namespace pk::test
