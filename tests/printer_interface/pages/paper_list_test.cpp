// The paper lists of page 0 are built anew whenever the page becomes active,
// so they show the papers the current settings allow.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "document_pages_fixture.h"
#include "models/model_fixture.h"

namespace pk::test {
namespace {

using PaperListTest = DocumentPagesTest;

// A3 cannot be the document paper while the output paper is A4.
ddd::ModelWriter OutputLimitsWriter() {
  using ddd::Text;
  using ddd::Value;
  ddd::ModelWriter w = SmallWriter();
  w.modelName = "Paper limits";
  // Document paper 8 (A3) is ruled out while the output paper is 9 (A4). With output value 267,
  // "Same as document", the chained condition does not hold and A3 stays allowed.
  const uint16_t noA3 =
      w.AddConstraint(7, ddd::Condition{0, 1, setting_id::kDmPaperSize, Value::I16(8)}, 6,
                      Text::Plain("A3 needs another output paper."),
                      {ddd::Chained{ddd::Condition{0, 1, setting_id::kOutputPaperSize, Value::U16(9)}, 3}});
  auto feature = [&](uint16_t id, const char* name, std::vector<std::tuple<const char*, Value, bool>> options) {
    std::vector<uint16_t> keys;
    // Only an option marked as limited carries the constraint. The returned keys are collected in
    // order because AddFeature ties the options to their feature through them.
    for (auto& [text, value, limited] : options)
      keys.push_back(w.AddOption(14, Text::Plain(text), 0, 0, value, 0,
                                 limited ? std::vector<uint16_t>{noA3} : std::vector<uint16_t>{}));
    w.AddFeature(4, id, Text::Plain(name), 1, 1, keys);
  };
  feature(setting_id::kDmPaperSize, "Paper size",
          {{"A4", Value::I16(9), false}, {"A3", Value::I16(8), true}, {"A5", Value::I16(11), false}});
  // The two settings use different value types, I16 for the document paper and U16 for the output
  // paper, and the constraint's conditions use the same types as these options.
  feature(setting_id::kOutputPaperSize, "Output paper size",
          {{"Same as document", Value::U16(267), false}, {"A4", Value::U16(9), false}});
  return w;
}

std::vector<std::u16string> LineTexts(HWND control) {
  std::vector<std::u16string> texts;
  for (const pk::ui::Line& line : pk::ui::Lines(control)) texts.push_back(line.text);
  return texts;
}

TEST_F(PaperListTest, APaperTheOutputPaperRulesOutLeavesTheListAtTheNextActivation) {
  UseModel(OutputLimitsWriter());
  HWND page = OpenPage0();
  ASSERT_NE(page, nullptr);
  HWND document = GetDlgItem(page, 1006);
  EXPECT_EQ(LineTexts(document), (std::vector<std::u16string>{u"A4", u"A3", u"A5"}));
  ASSERT_TRUE(pk::ui::SelectText(GetDlgItem(page, 1008), u"A4"));
  ASSERT_EQ(Number(setting_id::kOutputPaperSize), 9);
  // Leaving and entering the page stands in for a switch of tabs. The new output paper is already
  // stored at this point, so the list is built from it.
  Notify(page, PSN_KILLACTIVE);
  Notify(page, PSN_SETACTIVE);
  EXPECT_EQ(LineTexts(document), (std::vector<std::u16string>{u"A4", u"A5"}));
  // The list and its constraint record stay one each per use.
  EXPECT_EQ(FindChoiceListUses(sheet_, setting_id::kDmPaperSize), 2);
  ASSERT_NE(FindConstraintRecord(sheet_, setting_id::kDmPaperSize), nullptr);
  // The record must have as many entries as the list it describes. A record left from the
  // three-line list would not match the two lines shown now.
  EXPECT_EQ(FindConstraintRecord(sheet_, setting_id::kDmPaperSize)->count,
            FindPageChoiceList(sheet_, setting_id::kDmPaperSize)->count);
  ASSERT_TRUE(pk::ui::SelectText(GetDlgItem(page, 1008), u"Same as document"));
  // PSN_SETACTIVE alone brings A3 back in its old place between A4 and A5, so the list is built
  // from the model and not from the lines it last showed.
  Notify(page, PSN_SETACTIVE);
  EXPECT_EQ(LineTexts(document), (std::vector<std::u16string>{u"A4", u"A3", u"A5"}));
}

}  // namespace
}  // namespace pk::test
