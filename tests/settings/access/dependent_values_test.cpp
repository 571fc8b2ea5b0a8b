// The settings that follow another one: layout classes, the forward tables and
// the inverse lookups.
#include <gtest/gtest.h>

#include "settings/access/dependent_values.h"
#include "settings/access/setting_names.h"

namespace {

// Forward lookups read value and inverse ones read dependentValue, so the last argument matters
// only for the way back and is otherwise 0.
DependentValueRecord Record(WORD orientation, WORD pages, WORD value, WORD dependent = 0) {
  return {orientation, pages, value, dependent};
}

TEST(DependentValues, LayoutClasses) {
  // Portrait (1) with 1 or 4 pages and landscape (2) with 2 or 8 share class A, and the swapped
  // pairs form class B. Other page counts or orientations have no class.
  const struct {
    WORD orientation, pages;
    DependentLayoutClass expected;
  } cases[] = {
      {1, 1, DependentLayoutClass::kA},    {1, 4, DependentLayoutClass::kA},    {2, 2, DependentLayoutClass::kA},
      {2, 8, DependentLayoutClass::kA},    {1, 2, DependentLayoutClass::kB},    {1, 8, DependentLayoutClass::kB},
      {2, 1, DependentLayoutClass::kB},    {2, 4, DependentLayoutClass::kB},    {1, 16, DependentLayoutClass::kNone},
      {0, 1, DependentLayoutClass::kNone}, {3, 2, DependentLayoutClass::kNone}, {2, 0, DependentLayoutClass::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetDependentLayoutClass(c.orientation, c.pages), c.expected) << c.orientation << "/" << c.pages;
  }
}

TEST(DependentValues, ForwardLookups) {
  // Indexed by the value of 267. The table is not one-to-one: 5 and 6 both give 1, and 1 and 3
  // both give 3, so the way back needs the layout class as well.
  const WORD expectedDocumentPaper[] = {0, 3, 4, 3, 2, 1, 1, 4, 2};
  for (WORD v = 0; v < 9; ++v) {
    WORD result = 0xEEEE;
    ASSERT_EQ(MapSetting267To325(v, &result), 0);
    EXPECT_EQ(result, expectedDocumentPaper[v]);
  }
  // A value no valid result can equal shows that a failed lookup leaves the caller's variable
  // alone.
  WORD untouched = 0xEEEE;
  EXPECT_EQ(MapSetting267To325(9, &untouched), 1);
  EXPECT_EQ(untouched, 0xEEEE);

  const struct {
    SettingId id;
    // Most rows need a class: value 3 of 320 is 0x101 in class A, 0x303 in class B and fails with
    // 16 pages. Value 9 of 320 and value 5 of 341 give 0x606 in any layout, even an invalid one,
    // and value 0 of 320 gives 0 with orientation 7 and 3 pages.
    WORD orientation, pages, value;
    int answer;
    WORD result;
  } cases[] = {
      {320, 1, 1, 3, 0, 0x101}, {320, 1, 2, 3, 0, 0x303}, {320, 1, 16, 3, 1, 0},    {320, 1, 16, 9, 0, 0x606},
      {320, 0, 0, 9, 0, 0x606}, {320, 7, 3, 0, 0, 0},     {320, 2, 8, 8, 0, 0x203}, {320, 2, 4, 8, 0, 0x204},
      {320, 1, 1, 10, 1, 0},    {341, 1, 1, 6, 1, 0},     {341, 1, 4, 1, 0, 0x303}, {341, 2, 1, 1, 0, 0x202},
      {341, 5, 5, 5, 0, 0x606}, {341, 5, 5, 4, 1, 0},     {342, 1, 1, 1, 1, 0},
  };
  for (const auto& c : cases) {
    const DependentValueRecord r = Record(c.orientation, c.pages, c.value);
    WORD result = 0;
    EXPECT_EQ(LookupDependentPosition(c.id, &r, &result), c.answer)
        << c.id << " " << c.orientation << "/" << c.pages << " value " << c.value;
    if (c.answer == 0) {
      EXPECT_EQ(result, c.result) << c.id << " value " << c.value;
    }
  }
}

TEST(DependentValues, InverseLookupsUndoTheForwardOnes) {
  // Every value of 320 and 341 in both classes comes back from its position.
  const DependentValueRecord layouts[] = {Record(1, 1, 0), Record(2, 2, 0), Record(1, 8, 0), Record(2, 4, 0)};
  for (SettingId id : {SettingId{setting_id::kPositionSource1}, SettingId{setting_id::kPositionSource2}}) {
    // 320 takes the values 0 to 9 and 341 the values 0 to 5. The round trip works only while no
    // two values of a setting share a position within one class.
    const WORD count = id == setting_id::kPositionSource1 ? 10 : 6;
    for (DependentValueRecord r : layouts) {
      for (WORD v = 0; v < count; ++v) {
        r.value = v;
        WORD position = 0;
        ASSERT_EQ(LookupDependentPosition(id, &r, &position), 0);
        // The position goes back in the same record, so the inverse lookup works with the
        // orientation and pages that produced it.
        r.dependentValue = position;
        WORD back = 0xEEEE;
        ASSERT_EQ(LookupDependentValueById(id, &r, &back), 0) << id << " position " << position;
        EXPECT_EQ(back, v) << id << " position " << position;
      }
    }
  }
  WORD result = 0;
  // In class A no value of 320 leads to position 0x301, so there is nothing to return.
  DependentValueRecord r = Record(1, 1, 0, 0x301);
  EXPECT_EQ(LookupDependentValueById(setting_id::kPositionSource1, &r, &result), 1);
  // 0x606 is resolved without a class, to the last value of each setting: 9 for 320 and 5 for 341.
  r = Record(9, 9, 0, 0x606);
  ASSERT_EQ(LookupDependentValueById(setting_id::kPositionSource1, &r, &result), 0);
  EXPECT_EQ(result, 9);
  ASSERT_EQ(LookupDependentValueById(setting_id::kPositionSource2, &r, &result), 0);
  EXPECT_EQ(result, 5);
  r.dependentValue = 0x101;
  EXPECT_EQ(LookupDependentValueById(setting_id::kPositionSource1, &r, &result), 1);  // needs a class

  // 325 back to 267, per class.
  const struct {
    // The class settles which of two values is meant: 1 goes back to 6 in class A and to 5 in
    // class B. Without a class 0 still works but 1 does not, and 5 fails even with one.
    WORD orientation, pages, value;
    int answer;
    WORD result;
  } backDocumentPaper[] = {{1, 1, 1, 0, 6}, {1, 2, 1, 0, 5}, {2, 8, 2, 0, 8}, {2, 1, 4, 0, 7},
                           {9, 9, 0, 0, 0}, {9, 9, 1, 1, 0}, {1, 1, 5, 1, 0}, {2, 4, 3, 0, 3}};
  for (const auto& c : backDocumentPaper) {
    r = Record(c.orientation, c.pages, 0, c.value);
    result = 0;
    EXPECT_EQ(LookupDependentValue(&r, &result), c.answer) << c.value;
    if (c.answer == 0) {
      EXPECT_EQ(result, c.result) << c.value;
    }
  }
  // A missing record answers 1, the same code as a lookup without a match.
  EXPECT_EQ(LookupDependentValue(nullptr, &result), 1);
  EXPECT_EQ(LookupDependentPosition(setting_id::kPositionSource1, nullptr, &result), 1);
}

}  // namespace
