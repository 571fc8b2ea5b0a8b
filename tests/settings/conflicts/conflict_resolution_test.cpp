// Resolutions written into the settings, value lists, related ids, and the
// built-in rules of single settings, the stamp rules over the default
// printer's stamp store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "conflict_fixture.h"
#include "platform/win/base/win_seams.h"
#include "settings/access/setting_names.h"
#include "settings/model/device_model.h"
#include "settings/model/model_queries.h"
#include "settings/settings_buffers.h"
#include "settings/store/stamp_store.h"
#include "settings/store/stored_fixture.h"

namespace {

using ddd::Text;
using ddd::Value;
using pk::test::Chain;
using pk::test::Cond;
using pk::test::ConflictTest;
using pk::test::kOwner;
using pk::test::Related;
using pk::test::Result;
using pk::test::SmallWriter;
using pk::test::TakeList;

// The ids, value types and answers show what the store accepts. Types 1, 2, 3, 5 and 8 are written
// and read back as numbers. Types 7 and 9, a null value and the unknown id 9999 give 1. The value
// behind a ref must have the width its type calls for, so the poster flag is a uint8_t under type
// 8 and scaling a uint16_t under type 3.
TEST_F(ConflictTest, StoreSettingValueWritesEachTypeInItsSize) {
  ASSERT_EQ(Load(SmallWriter()), 0);
  const SettingsContext context = Context();
  const int32_t flag = 1;
  const int16_t orientation = 2;
  const uint16_t scaling = 250;
  const uint8_t poster = 1;
  const uint32_t media = 3;
  struct Row {
    SettingValueRef ref;
    WORD answer;
    int64_t stored;
  } rows[] = {
      {{771, 1, &flag}, 0, 1},   {{7, 2, &orientation}, 0, 2}, {{263, 3, &scaling}, 0, 250},
      {{321, 8, &poster}, 0, 1}, {{24, 5, &media}, 0, 3},      {{16, 7, &flag}, 1, 0},
      {{16, 9, &flag}, 1, 0},    {{16, 2, nullptr}, 1, 0},     {{9999, 2, &orientation}, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.ref.id);
    EXPECT_EQ(StoreSettingValue(&context, &row.ref), row.answer);
    // The stored column of a refused row is filler and is not compared, since Get on an id such as
    // 9999 would have nothing to return.
    if (row.answer == 0) {
      EXPECT_EQ(Get(row.ref.id), row.stored);
    }
  }
  // For type 6 the ref's pointer is the text itself. SetSettingValue differs: SetStampName below
  // has to hand it the address of a pointer to the text.
  const SettingValueRef text{297, 6, u"Draft"};
  ASSERT_EQ(StoreSettingValue(&context, &text), 0);
  EXPECT_EQ(buffers_.GetText(kSettingBlockDevMode, 900, 33), u"Draft");
  EXPECT_EQ(StoreSettingValue(nullptr, &text), 1);
}

// The related ids are compared as vectors, so their order counts as well. kOptionGroup4 and
// kOptionGroup7 name the colour mode before the switch, while the other option group rows name the
// switch first. Ids without related settings still answer 0 and leave the list empty.
TEST(RelatedSettingIds, TableAndRepeats) {
  struct Row {
    SettingId id;
    std::vector<WORD> related;
  } rows[] = {
      {setting_id::kAdjustmentSelect,
       {setting_id::kPreviewApplicability, setting_id::kApplicabilitySwitch, setting_id::kColourIcmMode,
        setting_id::kOptionGroupMode}},
      {setting_id::kOptionGroup0,
       {setting_id::kPreviewApplicability, setting_id::kApplicabilitySwitch, setting_id::kColourIcmMode}},
      {setting_id::kOptionGroup11,
       {setting_id::kPreviewApplicability, setting_id::kApplicabilitySwitch, setting_id::kColourIcmMode}},
      {setting_id::kOptionGroupMode,
       {setting_id::kPreviewApplicability, setting_id::kApplicabilitySwitch, setting_id::kColourIcmMode}},
      {setting_id::kOptionGroup4, {setting_id::kColourIcmMode, setting_id::kApplicabilitySwitch}},
      {setting_id::kOptionGroup7, {setting_id::kColourIcmMode, setting_id::kApplicabilitySwitch}},
      {setting_id::kPosterTiles, {setting_id::kStampNameField}},
      {setting_id::kLabelColour, {setting_id::kLabelColourKey}},
      {setting_id::kLabelCorner, {setting_id::kStampPerSheet}},
      {setting_id::kWithStampOnly, {setting_id::kPosterTiles, setting_id::kStampNameField}},
      {kStampEditId, {setting_id::kPosterTiles, setting_id::kStampNameField}},
      {setting_id::kPageModeVariant, {setting_id::kApplicabilitySwitch}},
      {setting_id::kOwnerName1, {setting_id::kOwnerNameSource}},
      {setting_id::kOptionGroupMask, {}},
      {setting_id::kColourCorrection, {}},
      {setting_id::kDmOrientation, {}},
  };
  for (const Row& row : rows) {
    // A fresh result per row, because the call adds to the related ids already held; a shared one
    // would carry ids from row to row.
    Result result;
    EXPECT_EQ(AddRelatedSettingIds(row.id, result.r), 0);
    EXPECT_EQ(Related(result.r), row.related) << row.id;
  }
  // The same id asked twice on one result leaves a single entry, so callers may ask again without
  // checking first.
  Result result;
  ASSERT_EQ(AddRelatedSettingIds(setting_id::kPosterTiles, result.r), 0);
  ASSERT_EQ(AddRelatedSettingIds(setting_id::kPosterTiles, result.r), 0);
  EXPECT_EQ(Related(result.r), std::vector<WORD>{setting_id::kStampNameField});
  EXPECT_EQ(AddRelatedSettingIds(setting_id::kPosterTiles, nullptr), 1);
}

// Duplex (16): option 2 lists constraint 1 (resolution: orientation 2 and
// scaling 90, in that order), option 3 lists constraint 2 without a
// resolution; a type-8 constraint 1 resolves colour to 2.
ddd::ModelWriter ResolutionModel() {
  // Both type-7 constraints and the type-8 one chain to setting 15 with the value 1. That is why
  // the tests store colour 1 before they turn duplex to 2; the conflict needs both sides.
  ddd::ModelWriter w = SmallWriter();
  const uint16_t first =
      w.AddConstraint(7, Cond(16, 1, Value::I16(2)), 4, Text::Plain("First"), {Chain(15, 1, Value::I16(1), 3)},
                      {Cond(7, 1, Value::I16(2)), Cond(263, 1, Value::U16(90))});
  // This constraint gets key 2 and has no resolutions. The list-order test uses that key to show
  // that nothing is written for it.
  const uint16_t second =
      w.AddConstraint(7, Cond(16, 1, Value::I16(3)), 4, Text::Plain("Second"), {Chain(15, 1, Value::I16(1), 3)});
  // Keys are counted separately by type: this constraint is 1 among type 8 just as "First" is 1
  // among type 7. A key therefore means nothing without its type, and the two lists must not be
  // mixed.
  const uint16_t eight = w.AddConstraint(8, Cond(16, 1, Value::I16(2)), 3, Text::Plain("Eight"),
                                         {Chain(15, 1, Value::I16(1), 3)}, {Cond(15, 1, Value::I16(2))});
  const uint16_t off = w.AddOption(14, Text::Plain("Off"), 0, 0, Value::I16(1));
  // The last two arguments are the option's type-7 list and its type-8 list. Choosing "On" can
  // thus raise both kinds of conflict at once, while "Short" can raise just the type-7 one.
  const uint16_t on = w.AddOption(14, Text::Plain("On"), 0, 0, Value::I16(2), 0, {first}, {eight});
  const uint16_t other = w.AddOption(14, Text::Plain("Short"), 0, 0, Value::I16(3), 0, {second});
  w.AddFeature(4, 16, Text::Plain("Duplex"), 1, 1, {off, on, other});
  return w;
}

// The check fills the result with constraint keys, and ApplyChangeWithResolutions then reads those
// keys to find what to write. The check therefore has to come first and the result has to stay
// alive until the change is applied. Starting values differ from the resolved ones (colour 1,
// orientation 1), so a resolution that was not written would show.
TEST_F(ConflictTest, ResolutionsAreWrittenInListOrder) {
  ASSERT_EQ(Load(ResolutionModel()), 0);
  Set<int16_t>(setting_id::kDmColor, 2, 1);
  Set<int16_t>(setting_id::kDmDuplex, 2, 1);
  Set<int16_t>(setting_id::kDmOrientation, 2, 1);
  Result result;
  const int16_t two = 2;
  ASSERT_EQ(Check(kConflictModeChange, setting_id::kDmDuplex, 2, &two, result.r), 0);
  EXPECT_EQ(result->status, 3);  // the type-8 constraint's 3 outranks 4
  EXPECT_EQ(pk::test::TypeSeven(result.r), std::vector<WORD>{1});
  EXPECT_EQ(pk::test::TypeEight(result.r), std::vector<WORD>{1});

  const SettingsContext context = Context();
  const SettingValueRef change{16, 2, &two};
  const uint16_t pages = 4;
  const SettingValueRef extra[] = {{295, 3, &pages}};
  WORD room[kIdListRoom] = {};
  WORD* ids = room;
  WORD count = 0;
  // The answer 4 is the code for a completed change and not a count, as five ids are reported.
  // ApplyConstraintResolutions below answers 3 when it completes.
  ASSERT_EQ(ApplyChangeWithResolutions(kOwner, &context, &change, 1, extra, &ids, &count, result.r), 4);
  // The change itself comes first (16), then the type-7 resolutions in model order (7, 263), then
  // the type-8 one (15), and the extra value last (295).
  EXPECT_EQ(pk::test::Ids(ids, count), (std::vector<WORD>{16, 7, 263, 15, 295}));
  // The list may have moved from the room to the heap, so it is released together with the room it
  // began in. Afterwards ids and count are ready for the next calls, which start from an empty
  // list.
  ReleaseSettingIdList(kIdListRoom, room, &ids, &count);
  EXPECT_EQ(Get(setting_id::kDmDuplex), 2);
  EXPECT_EQ(Get(setting_id::kDmOrientation), 2);
  EXPECT_EQ(Get(setting_id::kScalePercent), 90);
  EXPECT_EQ(Get(setting_id::kDmColor), 2);
  EXPECT_EQ(Get(setting_id::kPagesPerSheet), 4);

  // A failed allocation (a record load, the id list) fails the change cleanly.
  EXPECT_GT(pk::test::FailEachAllocation(40,
                                         [&] {
                                           // Every run has its own room and releases its list
                                           // before it returns, so a run cut short by a failed
                                           // allocation hands nothing on to the next. The result
                                           // is the one from the check above and is used again as
                                           // it stands.
                                           WORD r[kIdListRoom] = {};
                                           WORD* list = r;
                                           WORD n = 0;
                                           const WORD answer = ApplyChangeWithResolutions(kOwner, &context, &change, 1,
                                                                                          extra, &list, &n, result.r);
                                           ReleaseSettingIdList(kIdListRoom, r, &list, &n);
                                           return answer == 4;
                                         }),
            0);

  // The constraint without a condition list writes nothing.
  const std::vector<BYTE> devMode = buffers_.devMode, settings = buffers_.settings;
  const WORD keys[] = {2};
  EXPECT_EQ(ApplyConstraintResolutions(TRUE, &context, &ids, &count, keys, 1), 3);
  EXPECT_EQ(count, 0);
  // Whole blocks are compared with snapshots, so a write to a setting that no id reports would be
  // noticed too.
  EXPECT_EQ(buffers_.devMode, devMode);
  EXPECT_EQ(buffers_.settings, settings);
  // An empty key list is a success like a constraint without resolutions, whereas a key that the
  // model does not hold, such as 9, gives 1.
  EXPECT_EQ(ApplyConstraintResolutions(TRUE, &context, &ids, &count, nullptr, 0), 3);
  const WORD missing[] = {9};
  EXPECT_EQ(ApplyConstraintResolutions(TRUE, &context, &ids, &count, missing, 1), 1);
  EXPECT_EQ(ApplyValueList(&context, &ids, &count, 0, nullptr), 3);
  // The first entry is good and the second has type 7, which the store refuses. There is no
  // rollback: after an answer of 1 the id list tells which settings have already changed.
  const SettingValueRef bad[] = {{295, 3, &pages}, {16, 7, &pages}};
  EXPECT_EQ(ApplyValueList(&context, &ids, &count, 2, bad), 1);
  EXPECT_EQ(pk::test::Ids(ids, count), std::vector<WORD>{295});  // written before the failure
  ReleaseSettingIdList(kIdListRoom, room, &ids, &count);
}

// With 0 as the second argument and no result, the evaluation writes the resolutions straight into
// the settings and reports their ids. The change is not written here, so 16 is missing from the
// list, and 15 is missing because just the type-7 constraints were asked for.
TEST_F(ConflictTest, ResolutionsThroughTheEngineWhenNotCollecting) {
  ASSERT_EQ(Load(ResolutionModel()), 0);
  Set<int16_t>(setting_id::kDmColor, 2, 1);
  Set<int16_t>(setting_id::kDmOrientation, 2, 1);
  const SettingsContext context = Context();
  const int16_t two = 2;
  const SettingValueRef change{16, 2, &two};
  ModelRecord* option = nullptr;
  WORD type = 0;
  // The lookup by setting and value 2 returns the "On" option, the one that carries constraints.
  // The record belongs to the caller and is freed at the end of the test.
  ASSERT_EQ(
      FindSettingModelRecord(true, model_->primary, model_->secondary, setting_id::kDmDuplex, &two, &type, &option), 0);
  // Two lists with two rooms: one takes the ids written by resolutions, the other is the chain
  // list, which the evaluation requires as well.
  WORD room[kIdListRoom] = {}, chainRoom[kIdListRoom] = {};
  WORD *ids = room, *chainIds = chainRoom;
  WORD count = 0, chainCount = 0;
  EXPECT_EQ(EvaluateOptionConstraints(kConflictModeCheck, 0, kConstraintListTypeSeven, kOwner, &context, &change,
                                      nullptr, option, &ids, &count, &chainIds, &chainCount),
            0);
  EXPECT_EQ(pk::test::Ids(ids, count), (std::vector<WORD>{7, 263}));
  EXPECT_EQ(Get(setting_id::kScalePercent), 90);
  // Required arguments.
  EXPECT_EQ(EvaluateOptionConstraints(kConflictModeCheck, 0, kConstraintListTypeSeven, kOwner, &context, &change,
                                      nullptr, option, nullptr, nullptr, &chainIds, &chainCount),
            1);
  // With 1 as the second argument the constraints are to be collected into a result, so the null
  // that was accepted above is now refused.
  EXPECT_EQ(EvaluateOptionConstraints(kConflictModeCheck, 1, kConstraintListTypeSeven, kOwner, &context, &change,
                                      nullptr, option, &ids, &count, &chainIds, &chainCount),
            1);
  FreeModelRecord(&option, -1);
  ReleaseSettingIdList(kIdListRoom, room, &ids, &count);
  ReleaseSettingIdList(kIdListRoom, chainRoom, &chainIds, &chainCount);
}

// Each row gives the setting, its value, the system version, and then the expected answer, status
// and ids. Answer 6 means that no built-in rule judged the setting, and the status stays as it
// was. 293 shows the version rule: the value 3 gets status 1 on version 4 but 0 from version 5 on,
// and the value 2 is accepted even on 4.
TEST_F(ConflictTest, RulesThatNeedNoStore) {
  ASSERT_EQ(Load(SmallWriter()), 0);
  const uint16_t three = 3, two = 2, one = 1;
  const SettingsContext context = Context();
  struct Row {
    SettingId id;
    const void* value;
    DWORD major, minor;
    WORD answer, status;
    std::vector<WORD> ids;
  } rows[] = {
      {452, &one, 10, 0, 0, 6, {}},    {452, nullptr, 10, 0, 0, 6, {}}, {293, &three, 4, 0, 0, 1, {}},
      {293, &three, 5, 0, 0, 0, {}},   {293, &three, 6, 1, 0, 0, {}},   {293, &two, 4, 0, 0, 0, {}},
      {293, nullptr, 4, 0, 0, 0, {}},  {1026, &one, 10, 0, 0, 0, {}},   {1042, nullptr, 10, 0, 0, 0, {}},
      {321, &one, 10, 0, 0, 0, {297}}, {321, &two, 10, 0, 0, 0, {297}}, {298, nullptr, 10, 0, 6, 9, {}},
      {7, &one, 10, 0, 6, 9, {}},      {1035, &one, 10, 0, 6, 9, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.id << " on " << row.major << "." << row.minor);
    pk::seams::SetOsVersion(row.major, row.minor);
    Result result;
    // A status of 9 is planted so that a rule which sets 0 can be told from one that leaves the
    // status alone. The rows with answer 6 expect to find the 9 again.
    result->status = 9;
    WORD room[kIdListRoom] = {};
    WORD* ids = room;
    WORD count = 0;
    const SettingValueRef ref{row.id, 3, row.value};
    EXPECT_EQ(CheckSpecialSettings(kOwner, &context, &ref, nullptr, result.r, &ids, &count), row.answer);
    EXPECT_EQ(result->status, row.status);
    EXPECT_EQ(pk::test::Ids(ids, count), row.ids);
    ReleaseSettingIdList(kIdListRoom, room, &ids, &count);
  }
  // The checks below depend on version 10.0. Setting it here keeps them independent of which row
  // happens to come last.
  pk::seams::SetOsVersion(10, 0);
  // 321 given 1 while 297 holds a stamp name: asked.
  SetText(setting_id::kStampNameField, u"Draft");
  Result result;
  const SettingValueRef on{321, 3, &one};
  // The table gave status 0 for the same setting and value; the stamp name stored just before
  // makes the difference. The null id list and count show that this output is optional.
  EXPECT_EQ(CheckSpecialSettings(kOwner, &context, &on, nullptr, result.r, nullptr, nullptr), 0);
  EXPECT_EQ(result->status, 3);
  // 1035 without a value on a current system: hidden.
  const SettingValueRef current{1035, 3, nullptr};
  EXPECT_EQ(CheckSpecialSettings(kOwner, &context, &current, nullptr, result.r, nullptr, nullptr), 0);
  EXPECT_EQ(result->status, 6);
  // 454 and 36866 without a value, by 321 and 297.
  for (SettingId id : {setting_id::kWithStampOnly, kStampEditId}) {
    const SettingValueRef ref{id, 3, nullptr}, given{id, 3, &one};
    // Four cases per id. Setting 321 at 0 with a stamp name gives status 0; 321 at 1 gives 1
    // without a value but 0 with one; 321 at 0 with an empty name gives 1 again.
    Set<uint8_t>(setting_id::kLayoutMode, 8, 0);
    EXPECT_EQ(CheckSpecialSettings(kOwner, &context, &ref, nullptr, result.r, nullptr, nullptr), 0);
    EXPECT_EQ(result->status, 0) << id;
    // The result is shared by both ids and all their calls, so an exact list of two also shows
    // that repeated calls do not add the ids again.
    EXPECT_EQ(Related(result.r), (std::vector<WORD>{296, 297}));
    Set<uint8_t>(setting_id::kLayoutMode, 8, 1);
    EXPECT_EQ(CheckSpecialSettings(kOwner, &context, &ref, nullptr, result.r, nullptr, nullptr), 0);
    EXPECT_EQ(result->status, 1) << id;
    EXPECT_EQ(CheckSpecialSettings(kOwner, &context, &given, nullptr, result.r, nullptr, nullptr), 0);
    EXPECT_EQ(result->status, 0) << id;
    Set<uint8_t>(setting_id::kLayoutMode, 8, 0);
    SetText(setting_id::kStampNameField, u"");
    EXPECT_EQ(CheckSpecialSettings(kOwner, &context, &ref, nullptr, result.r, nullptr, nullptr), 0);
    EXPECT_EQ(result->status, 1) << id;
    // Puts the name back, because the second id starts with the case that needs one.
    SetText(setting_id::kStampNameField, u"Draft");
  }
  // A built-in status stands through the engine; the model does not know 452.
  const uint16_t value = 1;
  ASSERT_EQ(Check(kConflictModeCheck, setting_id::kPassedOn452, 3, &value, result.r), 0);
  EXPECT_EQ(result->status, 6);
  // Without a context there are no settings to read, and the call fails with 1 instead of
  // answering 6.
  EXPECT_EQ(CheckSpecialSettings(kOwner, nullptr, &on, nullptr, result.r, nullptr, nullptr), 1);
}

// The stamp rules read the per-user stamp store of the default printer.
class StampRuleTest : public pk::test::StoredSettingsTest {
 protected:
  // The base class comes first because it provides the printer_ that the model is opened on.
  void SetUp() override {
    StoredSettingsTest::SetUp();
    model_ = OpenDeviceModel(printer_);
    ASSERT_NE(model_, nullptr);
  }
  // The model is closed before the base takes its fixture down, in reverse order of SetUp.
  // GoogleTest runs TearDown even after a fatal failure in SetUp, so model_ can still be null
  // here.
  void TearDown() override {
    if (model_) CloseDeviceModel(model_);
    StoredSettingsTest::TearDown();
  }
  // The context borrows the model and both buffers and owns nothing. It must not outlive them or a
  // resize of either vector, so Rule builds a new one for each call.
  SettingsContext Context() { return SettingsContext{model_, buffers_.devMode.data(), buffers_.settings.data()}; }
  // An ASSERT in a void helper leaves just the helper. The test that called it is marked as failed
  // but goes on.
  void SetPoster(uint8_t value) {
    ASSERT_EQ(SetSettingValue(setting_id::kLayoutMode, buffers_.devMode.data(), buffers_.settings.data(), 8, 1, &value),
              0);
  }
  // The size is in bytes and includes the terminator: "Draft" gives 5 * 2 + 2 = 12, and the empty
  // name gives 2.
  void SetStampName(const std::u16string& name) {
    const WCHAR* address = name.c_str();
    ASSERT_EQ(SetSettingValue(setting_id::kStampNameField, buffers_.devMode.data(), buffers_.settings.data(), 6,
                              static_cast<UINT>(name.size() * 2 + 2), &address),
              0);
  }
  void SaveStamp(const std::u16string& name) {
    // Zeroing the record supplies the terminators, since the copies below leave them out: "Text"
    // is 4 characters in 8 bytes, "DejaVu Sans" 11 in 22. Names are cut at 31 characters for the
    // same reason.
    StampRecord r{};
    std::memcpy(r.name, name.c_str(), std::min<size_t>(name.size(), 31) * 2);
    std::memcpy(r.text, u"Text", 8);
    std::memcpy(r.font.lfFaceName, u"DejaVu Sans", 22);
    r.font.lfHeight = 60;
    ASSERT_EQ(SaveStampRecord(printer_, &r, model_), kStampOk);
  }
  // Runs one built-in rule with the printer as the owner, which is how the rule reaches the stamp
  // store. A null value asks about the setting as it stands, a non-null one about choosing that
  // value.
  WORD Rule(SettingId id, const void* value, ConstraintResult* result, std::vector<WORD>* ids) {
    const SettingsContext context = Context();
    const SettingValueRef ref{id, 3, value};
    WORD room[kIdListRoom] = {};
    WORD* list = room;
    WORD count = 0;
    const WORD answer = CheckSpecialSettings(printer_, &context, &ref, nullptr, result, &list, &count);
    *ids = pk::test::Ids(list, count);
    // The ids were copied into the caller's vector first, because releasing empties the list and
    // frees a block it may have grown into.
    ReleaseSettingIdList(kIdListRoom, room, &list, &count);
    return answer;
  }

  DeviceModel* model_ = nullptr;
  pk::test::SettingsBuffers buffers_;
};

TEST_F(StampRuleTest, AddingAStampToAFullStore) {
  Result result;
  std::vector<WORD> ids;
  const uint16_t one = 1;
  SetPoster(0);
  // The six built-in stamps only.
  ASSERT_EQ(Rule(kStampAddId, &one, result.r, &ids), 0);
  EXPECT_EQ(result->status, 0);
  EXPECT_TRUE(ids.empty());
  // Names from "Stamp A" to "Stamp Z" are distinct, so each save adds a record. With the six
  // built-in stamps that makes 32, and the store counts as full.
  for (int i = 0; i < 26; ++i) SaveStamp(u"Stamp " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
  ASSERT_EQ(Rule(kStampAddId, &one, result.r, &ids), 0);
  EXPECT_EQ(result->status, 8);
  EXPECT_EQ(ids, std::vector<WORD>{297});
  EXPECT_EQ(Related(result.r), (std::vector<WORD>{296, 297}));
  ASSERT_EQ(Rule(kStampAddId, nullptr, result.r, &ids), 0);
  EXPECT_EQ(result->status, 8);
  // Poster printing on, no value: not available.
  SetPoster(1);
  // The store is still full, yet the status is 1 and not 8: without a value, poster printing is
  // decided before the count. The reported id changes with the reason, from 297 to 296.
  ASSERT_EQ(Rule(kStampAddId, nullptr, result.r, &ids), 0);
  EXPECT_EQ(result->status, 1);
  EXPECT_EQ(ids, std::vector<WORD>{296});
  // Through the engine with the printer as the owner.
  SetPoster(0);
  ASSERT_EQ(CheckSettingConflicts(kConflictModeCheck, printer_, model_, buffers_.devMode.data(),
                                  buffers_.settings.data(), nullptr, kStampAddId, 3, &one, result.r, nullptr),
            0);
  EXPECT_EQ(result->status, 8);
}

TEST_F(StampRuleTest, StampsThatCanBeChosenByName) {
  Result result;
  std::vector<WORD> ids;
  SetPoster(0);
  SaveStamp(u"Office");
  SetStampName(u"Office");
  ASSERT_EQ(Rule(kStampDeleteId, nullptr, result.r, &ids), 0);
  EXPECT_EQ(result->status, 0);
  EXPECT_EQ(ids, (std::vector<WORD>{296, 297}));
  // The rule looks the name up in the store, so a stamp that this test did not save is found as
  // well.
  SetStampName(u"Draft");  // a built-in stamp, seeded into the store
  ASSERT_EQ(Rule(kStampDeleteId, nullptr, result.r, &ids), 0);
  EXPECT_EQ(result->status, 0);
  SetStampName(u"Nowhere");
  ASSERT_EQ(Rule(kStampDeleteId, nullptr, result.r, &ids), 0);
  EXPECT_EQ(result->status, 1);
  SetStampName(u"");
  ASSERT_EQ(Rule(kStampDeleteId, nullptr, result.r, &ids), 0);
  EXPECT_EQ(result->status, 1);
  // Goes back to a name that is known to be found, so that poster printing alone accounts for the
  // status 1 that follows.
  SetStampName(u"Office");
  SetPoster(1);
  ASSERT_EQ(Rule(kStampDeleteId, nullptr, result.r, &ids), 0);
  EXPECT_EQ(result->status, 1);
  const uint16_t one = 1;
  // Poster printing is still on, but a given value is not held back by it, as with 454 and 36866
  // above.
  ASSERT_EQ(Rule(kStampDeleteId, &one, result.r, &ids), 0);
  EXPECT_EQ(result->status, 0);
}

}  // namespace
