// The numbers a setting's choice list offers, which a value is judged by
// alone: the items of a list, the ends of a range, nothing for a setting
// without a list of numbers.
#include "settings/access/setting_names.h"
#include "settings/choices/choices_fixture.h"
#include "settings/choices/offered_numbers.h"

namespace pk::test {
namespace {

class OfferedNumbersTest : public ChoicesTest {};

TEST_F(OfferedNumbersTest, ListsRangesAndSettingsWithoutANumberList) {
  struct Case {
    SettingId id;
    int listed;  // 1 a list or range of numbers, 0 nothing to judge by
    bool range;
    std::vector<int64_t> values;
    std::vector<int64_t> offered, refused;
  };
  const Case cases[] = {
      {295, 1, false, {1, 2, 4, 8}, {1, 8}, {0, 3, 16}},         // pages per sheet
      {471, 1, false, {1, 0}, {0, 1}, {2, -1}},                  // a flag feature
      {11, 1, true, {25, 400}, {25, 100, 400}, {0, 24, 401}},    // scaling: a free value
      {12, 1, true, {1, 999}, {1, 999}, {0, 1000}},              // copies: the handler's range
      {277, 1, true, {-100, 100}, {-100, 0, 100}, {-101, 101}},  // shares the brightness feature
      {321, 0, false, {}, {}, {}},                               // no feature in the model
      {435, 0, false, {}, {}, {}},                               // a free text
  };
  for (const Case& c : cases) {
    OfferedNumbers offered;
    offered.values = {42};
    ASSERT_EQ(GetOfferedNumbers(current_, model_, c.id, devMode(), settings(), &offered), c.listed) << c.id;
    if (!c.listed) {
      EXPECT_TRUE(offered.values.empty()) << c.id;
      continue;
    }
    EXPECT_EQ(offered.range, c.range) << c.id;
    EXPECT_EQ(offered.values, c.values) << c.id;
    EXPECT_EQ(offered.texts.size(), c.range ? 0u : c.values.size()) << c.id;
    for (int64_t v : c.offered) EXPECT_TRUE(IsNumberOffered(offered, v)) << c.id << " = " << v;
    for (int64_t v : c.refused) EXPECT_FALSE(IsNumberOffered(offered, v)) << c.id << " = " << v;
  }
}

TEST_F(OfferedNumbersTest, ItemTextsAreTheirFirstLineAndTheTitleIsTheLists) {
  OfferedNumbers offered;
  ASSERT_EQ(GetOfferedNumbers(current_, model_, setting_id::kPrintMode, devMode(), settings(), &offered), 1);
  EXPECT_EQ(offered.title, u"Print mode");
  ASSERT_EQ(offered.texts.size(), 4u);
  EXPECT_EQ(offered.texts[0], u"Normal");
  EXPECT_EQ(offered.texts[3], u"Document box");
  // No printer or model: nothing to judge by.
  EXPECT_EQ(GetOfferedNumbers(nullptr, model_, setting_id::kPagesPerSheet, devMode(), settings(), &offered), 0);
  EXPECT_EQ(GetOfferedNumbers(current_, nullptr, setting_id::kPagesPerSheet, devMode(), settings(), &offered), 0);
}

}  // namespace
}  // namespace pk::test
