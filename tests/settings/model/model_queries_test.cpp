// Questions to the device model by setting id: the record of a setting, the
// option carrying a value, the default read straight from the file, the
// fields of records, and the answers of header fields.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "query_fixture.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"

namespace {

using ddd::Pair;
using ddd::Place;
using ddd::Text;
using ddd::Value;
using pk::test::ModelTest;
using pk::test::Wide;

// A value in an 8-byte slot, so that every comparison width reads inside it.
struct Slot {
  // Sixteen zeroed bytes, so a short value is followed by zeros when an option of a wider type is
  // compared with it.
  uint8_t bytes[16] = {};
  // Copies the raw bytes of the value to the front of the slot. T must be plain data of at most 16
  // bytes.
  template <typename T>
  static Slot Of(T v) {
    Slot s;
    memcpy(s.bytes, &v, sizeof v);
    return s;
  }
  // Copies the terminator too, so a text may have at most seven characters: (7 + 1) × 2 = 16
  // bytes.
  static Slot OfText(const char16_t* t) {
    Slot s;
    memcpy(s.bytes, t, (std::char_traits<char16_t>::length(t) + 1) * 2);
    return s;
  }
};

// A small model: features sharing keys, text options, a default that is
// missing, a flag feature, papers, a range, a font and a picture.
ddd::ModelWriter QueryWriter() {
  ddd::ModelWriter w = pk::test::SmallWriter();
  // Each point has its own numbers, so an accessor that returns a neighbouring point is caught.
  Pair size{{2100, 2970}, {2101, 2971}};
  Pair margins{{42, 43}, {44, 45}};
  Pair printable{{2016, 2886}, {2017, 2887}};
  // Added before the paper keyed 1, so position and key differ: the first paper is A4 with key 9,
  // the second Letter with key 1.
  w.AddPaper(9, Text::Plain("A4"), 0, size, margins, printable, 9, 0, 0);
  w.AddPaper(1, Text::Plain("Letter"), 0, Pair{{2159, 2794}, {2159, 2794}}, margins, printable, 1, 0, 0);
  w.AddRange(5, 5, Text::Plain("Range"), Pair{{1, 2}, {3, 4}}, 0, {8}, {}, 0);
  w.AddDeviceFont(1, Text::Plain("Face"), Text::Plain(""), {Text::Plain("Alias one"), Text::Plain("Alias two")}, {},
                  {1, 2, 3}, 0);
  w.AddBitmap(3, 1, 4, 2, ddd::MakeBitmapFile(4, 2, 0x102030));
  w.AddPicture(1, {}, 10, 20, 3);
  w.AddBlob(1, {7, 8, 9});

  uint16_t m1 = w.AddOption(14, Text::Plain("Narrow"), 0, 0, Value::U16(1));
  uint16_t m2 = w.AddOption(14, Text::Plain("Wide"), 0, 0, Value::U16(2));
  w.AddFeature(4, 274, Text::Plain("Margin"), 1, 1, {m1, m2});

  // The first text option carries blob 1 with the bytes 7, 8, 9, the second none. That difference
  // is what the packing test looks at.
  uint16_t t1 = w.AddOption(14, Text::Plain("a4"), 10, 9, Value::Str(Text::Plain("a4")), 0, {}, {}, 1);
  uint16_t t2 = w.AddOption(14, Text::Plain("b5"), 10, 1, Value::Str(Text::Plain("b5")));
  // Default number 2 selects "b5". The next feature shares the same two options but has default 0,
  // meaning none.
  w.AddFeature(4, 60, Text::Plain("Paper names"), 2, 2, {t1, t2});
  w.AddFeature(4, 61, Text::Plain("No default"), 1, 0, {t1, t2});

  uint16_t f1 = w.AddOption(13, Text::Plain("Off"), 0, 0, Value::Flag(false));
  uint16_t f2 = w.AddOption(13, Text::Plain("On"), 0, 0, Value::Flag(true));
  w.AddFeature(3, 775, Text::Plain("Unit"), 1, 2, {f1, f2});

  // One option of every comparable value type.
  float f = 1.5f;
  // Built by hand as type 7 with the four raw bytes of the float.
  Value floatValue{7, std::vector<uint8_t>(4)};
  memcpy(floatValue.data.data(), &f, 4);
  // The numbers are chosen so that the low bytes of one value do not match a narrower option.
  // 70000, for example, is 0x11170: its low 16 bits are 0x1170 and its low byte is 0x70, neither
  // of which is held by a 16-bit or one-byte option.
  std::vector<uint16_t> typed = {
      w.AddOption(14, Text::Plain("flag"), 0, 0, Value::Flag(true)),
      w.AddOption(14, Text::Plain("i16"), 0, 0, Value::I16(-2)),
      w.AddOption(14, Text::Plain("u16"), 0, 0, Value::U16(65535)),
      w.AddOption(14, Text::Plain("i32"), 0, 0, Value::I32(-5, 4)),
      w.AddOption(14, Text::Plain("u32"), 0, 0, Value::U32(70000)),
      w.AddOption(14, Text::Plain("u8"), 0, 0, Value::U8(200)),
      w.AddOption(14, Text::Plain("int"), 0, 0, Value::I32(123456)),
      w.AddOption(14, Text::Plain("text"), 0, 0, Value::Str(Text::Plain("Xy"))),
      w.AddOption(14, Text::Plain("float"), 0, 0, floatValue),
  };
  w.AddFeature(4, 70, Text::Plain("Typed"), 1, 1, typed);
  return w;
}

class QueryTest : public ModelTest {
 protected:
  // The base set-up has to come first, since Load relies on it. A failed load here is fatal and
  // keeps the test body from running.
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(Load(QueryWriter()), 0);
  }
  // Shortens the search by setting to the arguments that vary. `full` asks for the record with its
  // lists, such as a feature's option keys.
  ModelStatus Find(SettingId id, const void* value, WORD* type, ModelRecord** record, bool full = false) {
    return FindSettingModelRecord(full, primary(), secondary(), id, value, type, record);
  }
};

// Checks how an id becomes a record type and key. Ids from 274 on share one key in groups of four:
// 277 gives 274, 281 gives 278 and 285 gives 282. The ids 0x8001 to 0x8003 take their key from the
// value, read as a WORD, and get key 0 without one; an ordinary id such as 8 ignores the value.
TEST(MapSettingToModelKey, TableOfIds) {
  WORD nine = 9, five = 5;
  struct Row {
    SettingId id;
    const void* value;
    WORD type, key;
  } rows[] = {
      {1, nullptr, 1, 1},       {259, nullptr, 1, 259}, {274, nullptr, 4, 274}, {277, nullptr, 4, 274},
      {278, nullptr, 4, 278},   {281, nullptr, 4, 278}, {285, nullptr, 4, 282}, {286, nullptr, 4, 286},
      {273, nullptr, 4, 273},   {769, nullptr, 3, 769}, {800, nullptr, 3, 800}, {801, nullptr, 4, 801},
      {0x8001, nullptr, 10, 0}, {0x8001, &nine, 10, 9}, {0x8002, &five, 5, 5},  {0x8003, &five, 6, 5},
      {8, &nine, 4, 8},
  };
  for (const Row& r : rows) {
    // Cleared for each row, so a result left over from the row before cannot pass.
    WORD type = 0, key = 0;
    MapSettingToModelKey(r.id, r.value, &type, &key);
    EXPECT_EQ(type, r.type) << r.id;
    EXPECT_EQ(key, r.key) << r.id;
  }
}

TEST_F(QueryTest, FindsTheRecordOfASetting) {
  WORD type = 7;
  // Not a record at all: just a non-null start, so that the null after a failed search must come
  // from the call.
  ModelRecord* r = reinterpret_cast<ModelRecord*>(this);
  // A pseudo-id without a value has no key; with a key of 0 nothing is found.
  EXPECT_EQ(Find(0x8001, nullptr, &type, &r), 1);
  EXPECT_EQ(r, nullptr);
  // The type is cleared on failure as well; it started as 7.
  EXPECT_EQ(type, 0);
  WORD zero = 0, nine = 9, five = 5;
  EXPECT_EQ(Find(0x8001, &zero, &type, &r), 2);
  ASSERT_EQ(Find(0x8001, &nine, &type, &r), 0);
  EXPECT_EQ(type, 10);
  EXPECT_EQ(r->key, 9);
  ReleaseModelRecord(r);
  ASSERT_EQ(Find(0x8002, &five, &type, &r), 0);
  EXPECT_EQ(Wide(GetModelRecordText(r)), u"Range");
  ReleaseModelRecord(r);

  // Ids 274-277 share the feature keyed 274.
  ASSERT_EQ(Find(setting_id::kOptionGroup2, nullptr, &type, &r, true), 0);
  EXPECT_EQ(type, 4);
  // Without a value the search answers with the feature itself, under the shared key 274 and not
  // the id asked for.
  EXPECT_EQ(r->key, 274);
  EXPECT_EQ(static_cast<FeatureRecord*>(r)->optionCount, 2);
  ReleaseModelRecord(r);
  // With a value the same search goes one step further and returns the matching option, type 14,
  // instead of the feature.
  WORD wide = 2;
  ASSERT_EQ(Find(setting_id::kOptionGroup3, &wide, &type, &r), 0);
  EXPECT_EQ(type, 14);
  EXPECT_EQ(Wide(GetModelRecordText(r)), u"Wide");
  ReleaseModelRecord(r);

  // The model name stands in for the record of ids 1 and 259.
  for (SettingId id : {setting_id::kDmDeviceName, setting_id::kModelName}) {
    ASSERT_EQ(Find(id, nullptr, &type, &r), 0);
    EXPECT_EQ(type, 1);
    // The pointer is a plain text here in spite of its type. It must be freed with GlobalFree, as
    // ReleaseModelRecord expects a record.
    EXPECT_EQ(Wide(reinterpret_cast<WCHAR*>(r)), u"Small");
    GlobalFree(r);
  }
  // Status 2 covers both a setting without a feature and, below, a feature without the value.
  EXPECT_EQ(Find(99, nullptr, &type, &r), 2);
  WORD absent = 3;
  EXPECT_EQ(Find(setting_id::kOptionGroup3, &absent, &type, &r), 2);
  EXPECT_EQ(r, nullptr);
}

// A setting's value is as wide as its own type: an option stored wider (or as
// a text) is passed over instead of being compared past the caller's value.
TEST_F(ModelTest, OptionsOfAnotherWidthDoNotMatchASettingValue) {
  ddd::ModelWriter w = pk::test::SmallWriter();
  w.AddPaper(9, Text::Plain("A4"), 0, Pair{{2100, 2970}, {2100, 2970}}, {}, {}, 9, 0, 0);
  // The unsuitable options come first in the list, so comparing at the wrong width would return
  // one of them. The text "\t" is the character 9, whose two bytes equal the 16-bit value 9.
  uint16_t wide = w.AddOption(14, Text::Plain("Wide A4"), 10, 9, Value::I32(9));
  uint16_t text = w.AddOption(14, Text::Plain("Text A4"), 10, 9, Value::Str(Text::Plain("\t")));
  uint16_t narrow = w.AddOption(14, Text::Plain("A4"), 10, 9, Value::I16(9));
  w.AddFeature(4, 8, Text::Plain("Paper"), 1, 1, {wide, text, narrow});
  ASSERT_EQ(Load(w), 0);
  // The caller's code on the heap, exactly two bytes, so a wider read is seen.
  auto code = std::make_unique<int16_t>(9);
  WORD type = 0;
  ModelRecord* option = nullptr;
  ASSERT_EQ(FindSettingModelRecord(false, primary(), secondary(), setting_id::kDmPaperSize, code.get(), &type, &option),
            0);
  EXPECT_EQ(Wide(GetModelRecordText(option)), u"A4");
  ReleaseModelRecord(option);
  *code = 10;
  // With the value 10 the search passes over the whole list, the wider options included, before it
  // gives up.
  EXPECT_EQ(FindSettingModelRecord(false, primary(), secondary(), setting_id::kDmPaperSize, code.get(), &type, &option),
            2);
  EXPECT_EQ(option, nullptr);
}

// The paper search looks each option's own value up among the options: a
// one-byte option's value is compared with the 16-bit ones without reading
// past it, and matches none of them.
TEST_F(ModelTest, PaperSearchOverOptionsOfMixedWidths) {
  ddd::ModelWriter w = pk::test::SmallWriter();
  w.AddPaper(9, Text::Plain("A4"), 0, Pair{{2100, 2970}, {2100, 2970}}, {}, {}, 9, 0, 0);
  uint16_t narrow = w.AddOption(14, Text::Plain("A4"), 10, 9, Value::I16(9));
  uint16_t byte = w.AddOption(14, Text::Plain("Byte A4"), 10, 9, Value::U8(9));
  w.AddFeature(4, 8, Text::Plain("Paper"), 1, 1, {narrow, byte});
  ASSERT_EQ(Load(w), 0);
  PaperMatch query{9, 0, 0, nullptr, nullptr}, found{};
  ModelInterfaceStatus status = 0;
  // Both options lead to paper 9; the 16-bit one, listed first, supplies the match.
  ASSERT_EQ(FindPaperByKeySizeOrName(model_, setting_id::kDmPaperSize, kPaperByKey, &query, &found, &status), 1);
  EXPECT_EQ(Wide(found.name), u"A4");
  FreePaperMatch(&found);
  // No paper has key 10, so the search cannot stop early and also has to look up the value of the
  // one-byte option. Nothing is found, so there is nothing to free afterwards.
  query.key = 10;
  EXPECT_EQ(FindPaperByKeySizeOrName(model_, setting_id::kDmPaperSize, kPaperByKey, &query, &found, &status), 0);
}

TEST_F(QueryTest, MatchesOptionValuesByTheirType) {
  ModelRecord* feature = nullptr;
  // Read with its option list, which the search below walks through.
  ASSERT_EQ(LoadModelRecordByKey(true, primary(), secondary(), 4, 70, 0, &feature), 0);
  struct Row {
    Slot value;
    const char16_t* expected;  // null: no option matches
  } rows[] = {
      {Slot::Of<int32_t>(1), u"flag"},     {Slot::Of<int16_t>(-2), u"i16"},
      {Slot::Of<uint16_t>(65535), u"u16"}, {Slot::Of<int32_t>(-5), u"i32"},
      {Slot::Of<uint32_t>(70000), u"u32"}, {Slot::Of<uint8_t>(200), u"u8"},
      {Slot::Of<int32_t>(123456), u"int"}, {Slot::OfText(u"Xy"), u"text"},
      {Slot::Of<float>(1.5f), u"float"},   {Slot::OfText(u"XY"), nullptr},
      {Slot::OfText(u"Xyz"), nullptr},     {Slot::Of<float>(std::nanf("")), nullptr},
      {Slot::Of<int32_t>(124), nullptr},
  };
  for (const Row& row : rows) {
    WORD type = 0;
    ModelRecord* option = nullptr;
    // The option's own type decides how many bytes are compared and how, since no setting type is
    // passed. A NaN equals nothing, and "Xyz" must not match "Xy" by its beginning.
    ModelStatus s = FindOptionByValue(false, primary(), secondary(), feature, row.value.bytes, &type, &option);
    if (!row.expected) {
      EXPECT_EQ(s, 2);
      EXPECT_EQ(option, nullptr);
      continue;
    }
    // The failure message shows the first byte of the value, enough to tell most rows apart.
    ASSERT_EQ(s, 0) << row.value.bytes[0];
    EXPECT_EQ(type, 14);
    EXPECT_EQ(Wide(GetModelRecordText(option)), std::u16string(row.expected));
    ReleaseModelRecord(option);
  }
  ReleaseModelRecord(feature);

  // Texts compare exactly: "A4" is not the option "a4".
  ASSERT_EQ(LoadModelRecordByKey(true, primary(), secondary(), 4, 60, 0, &feature), 0);
  WORD type = 0;
  ModelRecord* option = nullptr;
  EXPECT_EQ(FindOptionByValue(false, primary(), secondary(), feature, u"A4", &type, &option), 2);
  EXPECT_EQ(FindOptionByValue(false, primary(), secondary(), feature, u"a4", &type, &option), 0);
  // The case-sensitive comparison accepts the exact spelling only.
  EXPECT_EQ(Wide(GetModelRecordText(option)), u"a4");
  ReleaseModelRecord(option);
  ReleaseModelRecord(feature);
  // A feature read without its option list has nothing to match.
  ASSERT_EQ(LoadModelRecordByKey(false, primary(), secondary(), 4, 60, 0, &feature), 0);
  EXPECT_EQ(FindOptionByValue(false, primary(), secondary(), feature, u"a4", &type, &option), 2);
  ReleaseModelRecord(feature);
}

// A search by setting reads the feature's option keys and the options'
// values where they lie: it finds what a search over the parsed feature
// finds, for the value of every option and for values no option holds.
TEST_F(QueryTest, SearchBySettingAgreesWithTheParsedFeature) {
  struct Feature {
    WORD type, key;
  } features[] = {{4, 70}, {4, 60}, {4, 61}, {4, 274}, {3, 775}};
  // For each feature, gathers the values its options hold plus a few fixed ones, runs both
  // searches on each value and compares status, type, key and text.
  for (const Feature& f : features) {
    ModelRecord* feature = nullptr;
    ASSERT_EQ(LoadModelRecordByKey(true, primary(), secondary(), f.type, f.key, 0, &feature), 0);
    SettingValueType valueType = 0, returnedType = 0;
    LookupSettingField(f.key, &valueType, &returnedType, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // A setting may be handed out in another type than it is stored in; the returned type counts
    // when there is one. The search over the parsed feature needs it to pass over the same options
    // as the search by setting.
    const SettingValueType settingType = returnedType != 0 ? returnedType : valueType;
    // Fixed values on top of the options' own. 0 is not a sure miss: the "Off" option of feature
    // 775 holds it.
    std::vector<Slot> values = {Slot::Of<int32_t>(124), Slot::OfText(u"XY"), Slot::Of<int32_t>(0)};
    const auto* parsed = static_cast<const FeatureRecord*>(feature);
    for (WORD n = 1; n <= parsed->optionCount; ++n) {
      ModelRecord* option = nullptr;
      WORD type = 0;
      ASSERT_EQ(LoadFeatureOptionRecord(false, false, primary(), secondary(), feature, n, &type, &option), 0);
      const auto* o = static_cast<const OptionRecord*>(option);
      Slot slot;
      // The copy stops at 14 of the 16 bytes, so a long text still ends in a zero character.
      if (o->value) memcpy(slot.bytes, o->value, std::min<size_t>(o->valueSize, sizeof slot.bytes - 2));
      values.push_back(slot);
      ReleaseModelRecord(option);
    }
    int found = 0;
    for (const Slot& v : values) {
      WORD wantType = 0, gotType = 0;
      ModelRecord* want = nullptr;
      ModelRecord* got = nullptr;
      const ModelStatus expected =
          FindOptionByValue(false, primary(), secondary(), feature, v.bytes, &wantType, &want, settingType);
      // Agreement is what counts here; the expected status may well be a miss.
      EXPECT_EQ(Find(f.key, v.bytes, &gotType, &got), expected) << f.key;
      EXPECT_EQ(gotType, wantType) << f.key;
      EXPECT_EQ(got ? got->key : 0, want ? want->key : 0) << f.key;
      if (got && want) {
        EXPECT_EQ(Wide(GetModelRecordText(got)), Wide(GetModelRecordText(want)));
      }
      // What is found holds the value, whichever way it was searched.
      if (const auto* o = static_cast<const OptionRecord*>(got)) {
        // Counts the hits, because two searches that both find nothing would agree as well.
        ++found;
        ASSERT_NE(o->value, nullptr);
        EXPECT_EQ(memcmp(o->value, v.bytes, std::min<size_t>(o->valueSize, sizeof v.bytes - 2)), 0) << f.key;
      }
      // Either pointer is null after a miss, so the release call is also made with null.
      ReleaseModelRecord(got);
      ReleaseModelRecord(want);
    }
    ReleaseModelRecord(feature);
    // Every feature has options its own setting finds by their values.
    EXPECT_GT(found, 0) << f.key;
  }
}

TEST_F(QueryTest, ReadsTheFeatureDefaultFromTheFile) {
  BYTE* value = nullptr;
  WORD type = 0;
  // Returns the value of default option 2 in a global block the caller frees.
  ASSERT_EQ(GetFeatureDefaultValue(primary(), secondary(), 60, &value, &type), 0);
  EXPECT_EQ(type, 6);
  EXPECT_EQ(Wide(reinterpret_cast<WCHAR*>(value)), u"b5");
  GlobalFree(value);
  // The type output may be null. The default "On" is stored as a flag of four bytes and read back
  // as 1.
  ASSERT_EQ(GetFeatureDefaultValue(primary(), secondary(), setting_id::kModelHeaderFlag, &value, nullptr), 0);
  EXPECT_EQ(*reinterpret_cast<int32_t*>(value), 1);
  GlobalFree(value);

  // Status 1 means there is no default to read: 61 has a feature with default 0, and 1, 259 and
  // 0x8001 do not lead to a feature. Ids 99 and 0 find no record and give 2.
  struct Row {
    SettingId id;
    ModelStatus status;
  } failures[] = {{61, 1}, {1, 1}, {259, 1}, {0x8001, 1}, {99, 2}, {0, 2}};
  SIZE_T before = pk::seams::GlobalLiveBlocks();
  for (const Row& row : failures) {
    // Set to a non-null pointer in each round, so the null below proves that a failure clears it.
    value = reinterpret_cast<BYTE*>(this);
    EXPECT_EQ(GetFeatureDefaultValue(primary(), secondary(), row.id, &value, &type), row.status) << row.id;
    EXPECT_EQ(value, nullptr);
  }
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
}

TEST_F(QueryTest, LoadsOptionsByNumber) {
  WORD type = 0;
  ModelRecord* r = nullptr;
  // Number 2 counts positions in the feature's option list, starting at 1.
  ASSERT_EQ(LoadSettingOptionRecord(false, primary(), secondary(), 60, 2, &type, &r), 0);
  EXPECT_EQ(type, 14);
  EXPECT_EQ(Wide(GetModelRecordText(r)), u"b5");
  ReleaseModelRecord(r);
  // For the paper pseudo-id the number counts the paper records themselves, in the order they were
  // added: the second is Letter, although its key is 1.
  ASSERT_EQ(LoadSettingOptionRecord(false, primary(), secondary(), 0x8001, 2, &type, &r), 0);
  EXPECT_EQ(type, 10);
  EXPECT_EQ(Wide(GetModelRecordText(r)), u"Letter");
  ReleaseModelRecord(r);
  // Past the end is "not found", status 2, while the number 0 is a bad argument, status 1.
  EXPECT_EQ(LoadSettingOptionRecord(false, primary(), secondary(), 60, 3, &type, &r), 2);
  EXPECT_EQ(LoadSettingOptionRecord(false, primary(), secondary(), 60, 0, &type, &r), 1);
  EXPECT_EQ(LoadSettingOptionRecord(false, primary(), secondary(), setting_id::kModelName, 1, &type, &r), 2);
  EXPECT_EQ(r, nullptr);

  WCHAR* name = nullptr;
  BYTE* value = nullptr;
  // The id is mapped to the feature keyed 274 first. Name and value arrive as two separate blocks,
  // each to be freed by the caller.
  ASSERT_EQ(LoadSettingOptionValue(primary(), secondary(), setting_id::kOptionGroup2, 2, &name, &value, &type), 0);
  EXPECT_EQ(Wide(name), u"Wide");
  EXPECT_EQ(type, 3);
  EXPECT_EQ(*reinterpret_cast<uint16_t*>(value), 2);
  GlobalFree(name);
  GlobalFree(value);
  // A paper record's value is its key.
  ASSERT_EQ(LoadSettingOptionValue(primary(), secondary(), 0x8001, 1, &name, &value, &type), 0);
  EXPECT_EQ(Wide(name), u"A4");
  EXPECT_EQ(*reinterpret_cast<uint16_t*>(value), 9);
  GlobalFree(name);
  GlobalFree(value);
}

TEST_F(QueryTest, PacksModelValuesWithTheirBlob) {
  SIZE_T before = pk::seams::GlobalLiveBlocks();
  ModelValue* v = nullptr;
  // Packs name, value, type and blob of option 1 into one ModelValue.
  ASSERT_EQ(LoadModelValue(primary(), secondary(), 60, 1, &v), 0);
  EXPECT_EQ(Wide(v->name), u"a4");
  EXPECT_EQ(v->type, 6);
  EXPECT_EQ(Wide(reinterpret_cast<WCHAR*>(v->data)), u"a4");
  ASSERT_NE(v->blob, nullptr);
  EXPECT_EQ(v->blob->size, 3);
  EXPECT_EQ(v->blob->data[2], 9);
  // One call releases the value with its name, data and blob, as the block count at the end
  // confirms.
  FreeModelValue(v);
  // The feature itself: a name, no value, no blob.
  ASSERT_EQ(LoadModelValue(primary(), secondary(), 60, 0, &v), 0);
  EXPECT_EQ(Wide(v->name), u"Paper names");
  EXPECT_EQ(v->data, nullptr);
  EXPECT_EQ(v->type, 0);
  EXPECT_EQ(v->blob, nullptr);
  FreeModelValue(v);
  // The model name has no feature to pack and gives 1; option 5 of a feature with two options
  // gives 2. The output is null afterwards.
  EXPECT_EQ(LoadModelValue(primary(), secondary(), setting_id::kModelName, 0, &v), 1);
  EXPECT_EQ(LoadModelValue(primary(), secondary(), 60, 5, &v), 2);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);

  WCHAR* text = nullptr;
  // The value picks the option and its name is returned as a copy, which the caller frees.
  ASSERT_EQ(GetSettingOptionText(primary(), secondary(), 60, u"b5", &text), 0);
  EXPECT_EQ(Wide(text), u"b5");
  GlobalFree(text);
  // The model name needs no value; the setting alone leads to the text.
  ASSERT_EQ(GetSettingOptionText(primary(), secondary(), setting_id::kModelName, nullptr, &text), 0);
  EXPECT_EQ(Wide(text), u"Small");
  GlobalFree(text);
  WORD nine = 9;
  ASSERT_EQ(GetSettingOptionText(primary(), secondary(), 0x8001, &nine, &text), 0);
  EXPECT_EQ(Wide(text), u"A4");
  GlobalFree(text);
  EXPECT_EQ(GetSettingOptionText(primary(), secondary(), 60, u"c6", &text), 2);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
}

// Option texts are kept while the model stays loaded, and follow where
// their strings come from: a module read by name for the one text, the
// model's own module until the model is loaded again, and the model's bytes.
TEST_F(ModelTest, OptionTextsFollowTheirStrings) {
  // The three options take their texts from different places: string 300 of the first listed
  // module, string 301 of the second, and a text in the model file itself. The parameter changes
  // only the last, so two loads can be told apart.
  auto writer = [](const char* plain) {
    ddd::ModelWriter w = pk::test::SmallWriter();
    w.SetTextField(36, {Text::Plain("ModelTest.vbn"), Text::Plain("Other.vbn")});
    const uint16_t own = w.AddOption(14, Text::Ref(1, 300), 0, 0, Value::U16(1));
    const uint16_t named = w.AddOption(14, Text::Ref(2, 301), 0, 0, Value::U16(2));
    const uint16_t stored = w.AddOption(14, Text::Plain(plain), 0, 0, Value::U16(3));
    w.AddFeature(4, 274, Text::Plain("Margin"), 1, 1, {own, named, stored});
    return w;
  };
  // Asks for the text of the option with this value and frees the copy. A failed query is reported
  // and yields an empty string, so the test can go on.
  auto text = [&](int value) {
    const Slot slot = Slot::Of(static_cast<uint16_t>(value));
    WCHAR* t = nullptr;
    EXPECT_EQ(GetSettingOptionText(primary(), secondary(), 274, slot.bytes, &t), 0) << value;
    std::u16string out = t ? Wide(t) : u"";
    GlobalFree(t);
    return out;
  };
  // The second module must be in place before its text is asked for.
  pk::test::InstallInDriverFolder(PK_MODEL_TEST_STRINGS, u"Other.vbn");
  ASSERT_EQ(Load(writer("First")), 0);
  const SIZE_T before = pk::seams::GlobalLiveBlocks();
  // The second round may be answered from kept texts and must give the same strings as the first.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(text(1), u"Stamp");
    EXPECT_EQ(text(2), u"Second module text");
    EXPECT_EQ(text(3), u"First");
  }
  WCHAR* none = nullptr;
  const Slot missing = Slot::Of(uint16_t{9});
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(GetSettingOptionText(primary(), secondary(), 274, missing.bytes, &none), 2);
  // The count was taken before the first query, so texts that are kept must not show up as live
  // global blocks.
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);

  // Other strings under both module names: the module read by name answers
  // at once, the model's loaded module once the model is loaded again.
  pk::test::InstallInDriverFolder(PK_DEFAULT_MODEL_STRINGS, u"Other.vbn");
  pk::test::InstallInDriverFolder(PK_DEFAULT_MODEL_STRINGS, u"ModelTest.vbn");
  EXPECT_NE(text(2), u"Second module text");
  // The file was replaced, but the model still answers from the module it loaded earlier.
  EXPECT_EQ(text(1), u"Stamp");
  ASSERT_EQ(Load(writer("Second")), 0);
  EXPECT_NE(text(1), u"Stamp");
  // Same setting and same value as before the reload: had the kept text "First" survived it, it
  // would be returned here.
  EXPECT_EQ(text(3), u"Second");
}

TEST_F(QueryTest, ReadsFieldsOfRecords) {
  WORD nine = 9, five = 5, type = 0;
  ModelRecord* paper = nullptr;
  ModelRecord* range = nullptr;
  ModelRecord* font = nullptr;
  ModelRecord* feature = nullptr;
  ASSERT_EQ(Find(0x8001, &nine, &type, &paper), 0);
  ASSERT_EQ(Find(0x8002, &five, &type, &range), 0);
  // Loaded in full, because the aliases and the data bytes are checked below.
  ASSERT_EQ(LoadModelRecordByKey(true, primary(), secondary(), 11, 1, 0, &font), 0);
  ASSERT_EQ(Find(60, nullptr, &type, &feature), 0);

  // Turns a null point into (-1, -1), so a missing point fails a comparison instead of crashing
  // the test.
  auto xy = [](const PointItem* p) { return p ? std::pair<int, int>(p->x, p->y) : std::pair<int, int>(-1, -1); };
  using P = std::pair<int, int>;
  // Points 1 and 2 are the size pair, points 5 and 6 the printable pair; the margins are read
  // together as pair 2.
  EXPECT_EQ(xy(GetPaperRecordPoint1(paper)), P(2100, 2970));
  EXPECT_EQ(xy(GetPaperRecordPoint2(paper)), P(2101, 2971));
  EXPECT_EQ(xy(GetPaperRecordPoint5(paper)), P(2016, 2886));
  EXPECT_EQ(xy(GetPaperRecordPoint6(paper)), P(2017, 2887));
  PointItem first{}, second{};
  ASSERT_EQ(GetPaperRecordPair2(paper, &first, &second), 0);
  EXPECT_EQ(xy(&first), P(42, 43));
  EXPECT_EQ(xy(&second), P(44, 45));
  EXPECT_EQ(xy(GetRangeRecordPoint1(range)), P(1, 2));
  EXPECT_EQ(xy(GetRangeRecordPoint2(range)), P(3, 4));
  // Accessors of another record type answer nothing.
  EXPECT_EQ(GetPaperRecordPoint1(range), nullptr);
  EXPECT_EQ(GetPaperRecordPoint6(feature), nullptr);
  // The pair accessor cannot answer null, so it reports a record of the wrong type with status 1.
  EXPECT_EQ(GetPaperRecordPair2(range, &first, &second), 1);
  EXPECT_EQ(GetRangeRecordPoint2(paper), nullptr);

  EXPECT_EQ(Wide(GetModelRecordText(font)), u"Face");
  EXPECT_EQ(Wide(GetModelRecordText(feature)), u"Paper names");
  const WCHAR* alias = nullptr;
  // Aliases are numbered from 1. Number 3 of two is not found, status 2; number 0 and a record
  // that is no font are bad calls, status 1. The alias is read before the font is released and not
  // freed.
  ASSERT_EQ(GetFontRecordAlias(font, 2, &alias), 0);
  EXPECT_EQ(Wide(alias), u"Alias two");
  EXPECT_EQ(GetFontRecordAlias(font, 3, &alias), 2);
  EXPECT_EQ(GetFontRecordAlias(font, 0, &alias), 1);
  EXPECT_EQ(GetFontRecordAlias(paper, 1, &alias), 1);
  ASSERT_NE(GetFontRecordData(font), nullptr);
  EXPECT_EQ(GetFontRecordData(font)[2], 3);
  EXPECT_EQ(GetFontRecordData(paper), nullptr);

  ModelRecord* blob = nullptr;
  ASSERT_EQ(LoadModelRecordByKey(true, primary(), secondary(), 18, 1, 0, &blob), 0);
  // A record type without a text answers null, not an empty string.
  EXPECT_EQ(GetModelRecordText(blob), nullptr);
  for (ModelRecord* r : {paper, range, font, feature, blob}) ReleaseModelRecord(r);
}

TEST_F(QueryTest, LoadsPicturesWithTheirBitmap) {
  ModelRecord* picture = nullptr;
  ASSERT_EQ(LoadModelRecordByKey(true, primary(), secondary(), 9, 1, 0, &picture), 0);
  WORD x = 0, y = 0;
  BYTE* bitmap = nullptr;
  DWORD size = 0;
  // x and y come from the picture record; the pixels come from the bitmap record it names by key
  // 3.
  ASSERT_EQ(LoadRecordPicture(primary(), secondary(), picture, &x, &y, &bitmap, &size), 0);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  ASSERT_NE(bitmap, nullptr);
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(bitmap);
  EXPECT_EQ(header->biWidth, 4);
  EXPECT_EQ(size, 40u + 12u * 2u);  // rows of 4 pixels take 12 bytes
  GlobalFree(bitmap);

  ModelRecord* paper = nullptr;
  WORD nine = 9, type = 0;
  ASSERT_EQ(Find(0x8001, &nine, &type, &paper), 0);
  x = y = 5;
  // A paper is no picture: the call fails with 1 and clears its outputs, which is why x and y
  // start at 5. The size argument can be left out.
  EXPECT_EQ(LoadRecordPicture(primary(), secondary(), paper, &x, &y, &bitmap), 1);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(LoadRecordPicture(primary(), nullptr, picture, &x, &y, &bitmap), 1);
  ReleaseModelRecord(paper);
  ReleaseModelRecord(picture);

  // This model has no device picture; a missing file gives no size either.
  WORD width = 1, height = 1;
  EXPECT_EQ(LoadDevicePicture(primary(), secondary(), &width, &height), nullptr);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(LoadDevicePicture(nullptr, secondary(), &width, &height), nullptr);
  EXPECT_EQ(height, 0);
}

TEST_F(ModelTest, PrinterFlagsFixedByTheModel) {
  // The flag ids 769 to 800 map to the bits of one DWORD by 1 << (id - 769): 775 gives 1 << 6 =
  // 0x40 and 800 gives bit 31. Ids on either side of the range have no bit and give 0.
  EXPECT_EQ(PrinterFlagBit(setting_id::kPassedOn769), 1u);
  EXPECT_EQ(PrinterFlagBit(setting_id::kModelHeaderFlag), 0x40u);
  EXPECT_EQ(PrinterFlagBit(setting_id::kPassedOn800), 0x80000000u);
  EXPECT_EQ(PrinterFlagBit(768), 0u);
  EXPECT_EQ(PrinterFlagBit(801), 0u);
  struct Row {
    uint32_t fixed;
    SettingId id;
    int free;
  } rows[] = {{0x40, 775, 0}, {0, 775, 1},           {0x40, 801, 1},
              {0x40, 774, 1}, {0x80000000u, 800, 0}, {0xFFFFFFFFu, 768, 1}};
  for (const Row& row : rows) {
    ddd::ModelWriter w = pk::test::SmallWriter();
    // Header field 12 is the mask of flags the model fixes; a set bit makes the flag of that id
    // not free.
    w.SetField(12, {row.fixed});
    ASSERT_EQ(Load(w), 0);
    // An id without a bit cannot be fixed: 768 stays free even with the whole mask set, and 774
    // has bit 0x20, which 0x40 does not cover.
    EXPECT_EQ(IsPrinterFlagFree(primary(), secondary(), row.id), row.free) << row.fixed << " " << row.id;
  }
}

TEST_F(ModelTest, ColourKindAndCapabilityFromTheHeader) {
  // 0 means no answer, 0xFFFF, and 2 stays 2; the other kinds tried here, 18 and 255 among them,
  // count as 1.
  struct Row {
    uint32_t kind;
    WORD answer;
  } rows[] = {{0, 0xFFFF}, {1, 1}, {2, 2}, {18, 1}, {255, 1}};
  for (const Row& row : rows) {
    ddd::ModelWriter w = pk::test::SmallWriter();
    w.SetField(5, {row.kind});
    w.SetField(7, {row.kind});
    // A multiple of the kind, so the copies cannot be mistaken for one of the other two fields:
    // 255 gives 765.
    w.SetField(4, {row.kind * 3});
    ASSERT_EQ(Load(w), 0);
    EXPECT_EQ(GetModelColorKind(model_), row.answer) << row.kind;
    EXPECT_EQ(ReadModelHeaderField5(model_), row.answer) << row.kind;
    // This query hands out the raw header number, without the folding of the two above.
    EXPECT_EQ(GetModelColorCapability(model_), static_cast<int>(row.kind));
    EXPECT_EQ(GetModelMaxCopies(model_), row.kind * 3);
  }
  // Without a model each query gives its own "unknown": 0xFFFF, -1 and 0.
  EXPECT_EQ(GetModelColorKind(nullptr), 0xFFFF);
  EXPECT_EQ(GetModelColorCapability(nullptr), -1);
  EXPECT_EQ(GetModelMaxCopies(nullptr), 0);
}

TEST_F(ModelTest, SupportedDevModeFieldsByOperatingSystemFamily) {
  ddd::ModelWriter w = pk::test::SmallWriter();
  w.SetField(7, {1});
  ASSERT_EQ(Load(w), 0);
  struct Row {
    // Platform 2 is the NT line and 1 the Windows 9x line. The mask uses the DEVMODE field bits:
    // 0x04 and 0x08 are paper length and width, 0x10 is scale, so 0x7F03 is 0x7F1F without 0x1C.
    DWORD major, minor, platform, requested;
    int result;
    DWORD mask;
  } rows[] = {
      {5, 1, 2, 2, 1, 0x7F1F},                            // family 3: every row
      {10, 0, 2, 1, 1, 0x7F03},                           // family 3 lacks sizes and scale for bit 1
      {4, 0, 2, 1, 1, 0x7F13},                            // family 2 lacks the paper sizes for bit 1
      {4, 0, 2, 2, 1, 0x7F1F},  {4, 0, 1, 2, 1, 0x7F1F},  // family 0
      {4, 10, 1, 1, 1, 0x7F1F},                           // family 1
      {5, 1, 2, 0, 1, 0},       {3, 51, 2, 2, 0, 0},      // no family
      {3, 10, 1, 2, 0, 0},      {5, 0, 0, 2, 0, 0},
  };
  for (const Row& row : rows) {
    // The model is loaded once while the version changes per row, so the family has to be worked
    // out on each call and not at load time.
    pk::seams::SetOsVersion(row.major, row.minor, row.platform);
    // An odd start value shows that the mask is written even when the call fails, then with 0.
    DWORD mask = 0xDEAD;
    EXPECT_EQ(GetSupportedFieldsMask(model_, &mask, row.requested), row.result) << row.major << "." << row.minor;
    EXPECT_EQ(mask, row.mask) << row.major << "." << row.minor << " requested " << row.requested;
  }
}

// Palettes of a bitmap's colour table: the count the header gives, trusted
// only as far as the table really goes.
TEST(CreateBitmapPalette, CountsOnlyTheColoursThatAreThere) {
  struct Row {
    WORD bits;
    // 0 stands for the full table of the bit depth, such as 256 at 8 bits. A larger number is
    // limited to that size, so 300 gives 256, and then to the entries present, so 12 used with 10
    // present gives 10.
    DWORD used;
    DWORD tableEntries;  // colour-table entries present in the data
    UINT expected;       // 0: no palette
  } rows[] = {
      {1, 0, 2, 2},  {4, 0, 16, 16}, {8, 0, 256, 256},   {4, 3, 16, 3},  {16, 0, 0, 0},   {16, 0, 4, 0},
      {32, 0, 0, 0}, {24, 0, 0, 0},  {8, 300, 300, 256}, {8, 0, 10, 10}, {8, 12, 10, 10}, {8, 0, 0, 0},
  };
  for (const Row& row : rows) {
    // The size handed over sets the limit: with 10 entries it is 40 + 40 + 2 = 82 bytes, and the
    // two left over must not count as an eleventh colour.
    std::vector<BYTE> data(40 + row.tableEntries * 4 + 2);  // two spare bytes: not a whole entry
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(data.data());
    header->biSize = 40;
    header->biWidth = 2;
    header->biHeight = 2;
    header->biPlanes = 1;
    header->biBitCount = row.bits;
    header->biClrUsed = row.used;
    for (DWORD k = 0; k < row.tableEntries; ++k) {
      BYTE* quad = data.data() + 40 + 4 * k;
      quad[0] = static_cast<BYTE>(k);      // blue
      quad[1] = static_cast<BYTE>(k + 1);  // green
      quad[2] = static_cast<BYTE>(k + 2);  // red
      // Not zero, so that copying this byte into peFlags would be noticed.
      quad[3] = 0x55;
    }
    SIZE_T before = pk::seams::LivePalettes();
    HPALETTE palette = CreateBitmapPalette(header, static_cast<DWORD>(data.size()));
    // Depths of 16 bits and more get no palette, even with four entries present, and neither does
    // an 8-bit bitmap without a table.
    if (row.expected == 0) {
      EXPECT_EQ(palette, nullptr) << row.bits << " bits, " << row.used << " used";
      continue;
    }
    ASSERT_NE(palette, nullptr) << row.bits << " bits, " << row.used << " used";
    EXPECT_EQ(pk::seams::LivePalettes(), before + 1);
    // With a null buffer GetPaletteEntries returns the number of entries.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), row.expected) << row.bits << " bits, " << row.used;
    PALETTEENTRY last{};
    ASSERT_EQ(GetPaletteEntries(palette, row.expected - 1, 1, &last), 1u);
    // The last entry has k = expected - 1, so red is k + 2 = expected + 1. The cast repeats the
    // wrap of the table: for 256 entries red is 257, stored as 1.
    EXPECT_EQ(last.peRed, static_cast<BYTE>(row.expected + 1));
    EXPECT_EQ(last.peGreen, static_cast<BYTE>(row.expected));
    EXPECT_EQ(last.peBlue, static_cast<BYTE>(row.expected - 1));
    EXPECT_EQ(last.peFlags, 0);
    EXPECT_TRUE(DeleteObject(palette));
    EXPECT_EQ(pk::seams::LivePalettes(), before);
  }
  EXPECT_EQ(CreateBitmapPalette(nullptr, 100), nullptr);
  BITMAPINFOHEADER header{40, 1, 1, 1, 8, 0, 0, 0, 0, 0, 0};
  // One byte less than the 40-byte header, so not even the header may be relied on.
  EXPECT_EQ(CreateBitmapPalette(&header, 39), nullptr);
}

// A feature held by the secondary file finds its options in that file's
// index, whose keys are positions there, even where the primary's index has
// options of the same keys.
TEST_F(ModelTest, SecondaryFeaturesFindTheirOwnOptions) {
  ddd::ModelWriter w = pk::test::SmallWriter();
  w.secondaryName = "second.ddd";
  uint16_t p1 = w.AddOption(14, Text::Plain("P1"), 0, 0, Value::U16(1));
  uint16_t p2 = w.AddOption(14, Text::Plain("P2"), 0, 0, Value::U16(2));
  w.AddFeature(4, 40, Text::Plain("Primary"), 1, 1, {p1, p2});
  // These raw options get the keys 1 and 2 in the secondary file, the same keys that P1 and P2
  // have in the primary. Only the values 11 and 12 tell them apart from 1 and 2.
  w.AddRawRecord(14, 1, pk::test::OptionBody("S1", 11), Place::kSecondary);
  w.AddRawRecord(14, 2, pk::test::OptionBody("S2", 12), Place::kSecondary);
  w.AddFeature(4, 41, Text::Plain("Secondary"), 1, 2, {1, 2}, 0, {}, {}, 0, Place::kSecondary);
  // An option the writer keys by its position among all options.
  uint16_t s3 = w.AddOption(14, Text::Plain("S3"), 0, 0, Value::U16(13), 0, {}, {}, 0, Place::kSecondary);
  w.AddFeature(4, 42, Text::Plain("Written"), 1, 1, {s3}, 0, {}, {}, 0, Place::kSecondary);
  ASSERT_EQ(Load(w), 0);

  WORD type = 0, twelve = 12, two = 2;
  ModelRecord* option = nullptr;
  // Feature 41 lists the keys 1 and 2. Looked up in the primary index they would lead to P1 and
  // P2, and 12 would not be found.
  ASSERT_EQ(FindSettingModelRecord(false, primary(), secondary(), 41, &twelve, &type, &option), 0);
  EXPECT_EQ(Wide(GetModelRecordText(option)), u"S2");
  EXPECT_EQ(option->file, kModelFileSecondary);
  ReleaseModelRecord(option);
  // The counter-check: 2 is the value of P2, so finding it here would mean the wrong index was
  // used.
  EXPECT_EQ(FindSettingModelRecord(false, primary(), secondary(), 41, &two, &type, &option), 2);
  ASSERT_EQ(FindSettingModelRecord(false, primary(), secondary(), 40, &two, &type, &option), 0);
  EXPECT_EQ(Wide(GetModelRecordText(option)), u"P2");
  ReleaseModelRecord(option);
  WORD thirteen = 13;
  ASSERT_EQ(FindSettingModelRecord(false, primary(), secondary(), 42, &thirteen, &type, &option), 0);
  EXPECT_EQ(Wide(GetModelRecordText(option)), u"S3");
  ReleaseModelRecord(option);

  BYTE* value = nullptr;
  // Default number 2 of feature 41 leads to key 2 of the secondary file and so to 12; through the
  // primary index it would be 2.
  ASSERT_EQ(GetFeatureDefaultValue(primary(), secondary(), 41, &value, &type), 0);
  EXPECT_EQ(*reinterpret_cast<uint16_t*>(value), 12);
  GlobalFree(value);
  ASSERT_EQ(GetFeatureDefaultValue(primary(), secondary(), 40, &value, &type), 0);
  EXPECT_EQ(*reinterpret_cast<uint16_t*>(value), 1);
  GlobalFree(value);
  ASSERT_EQ(GetFeatureDefaultValue(primary(), secondary(), 42, &value, &type), 0);
  EXPECT_EQ(*reinterpret_cast<uint16_t*>(value), 13);
  GlobalFree(value);

  // The default option of a secondary feature, as the defaults read it.
  ModelRecord* feature = nullptr;
  WORD featureType = 0, featureKey = 0;
  // Goes the long way round: map the id, load the feature in full, then ask it for an option.
  MapSettingToModelKey(41, nullptr, &featureType, &featureKey);
  ASSERT_EQ(LoadModelRecordByKey(true, primary(), secondary(), featureType, featureKey, 0, &feature), 0);
  // With the second flag set, the call returns the feature's default option and takes no number,
  // hence the 0.
  ASSERT_EQ(LoadFeatureOptionRecord(false, true, primary(), secondary(), feature, 0, &type, &option), 0);
  EXPECT_EQ(Wide(GetModelRecordText(option)), u"S2");
  EXPECT_EQ(option->file, kModelFileSecondary);
  ReleaseModelRecord(option);
  ReleaseModelRecord(feature);
}

// Loads a model of a newer and one of an older level, in both orders, and
// hands the record of `type` keyed 1 of each to `check`.
template <typename Check>
void WithRecordsOfBothLevels(ddd::ModelWriter (*writer)(uint32_t), uint32_t newerLevel, uint32_t olderLevel, WORD type,
                             Check check) {
  // The second pass swaps the load order, so an answer based on the level of the model loaded last
  // fails in one of the two.
  for (bool newerFirst : {true, false}) {
    DeviceModel* models[2] = {};
    for (int k = 0; k < 2; ++k) {
      // For newerFirst = false, k = 0 gives the older model. Slot 0 still always receives the
      // newer one, so only the loading order changes and not the argument order of `check`.
      bool newer = (k == 0) == newerFirst;
      models[newer ? 0 : 1] = pk::test::LoadExtraModel(writer(newer ? newerLevel : olderLevel),
                                                       newer ? u"C:\\models\\newer.ddd" : u"C:\\models\\older.ddd");
    }
    ModelRecord* records[2] = {};
    for (int k = 0; k < 2; ++k)
      ASSERT_EQ(LoadModelRecordByKey(true, models[k]->primary, models[k]->secondary, type, 1, 0, &records[k]), 0);
    SCOPED_TRACE(newerFirst ? "newer model loaded first" : "older model loaded first");
    // Both models are still open here, so the two records of different levels exist side by side.
    check(records[0], records[1]);
    for (int k = 0; k < 2; ++k) {
      // Each record is released before the model it was read from is closed.
      ReleaseModelRecord(records[k]);
      CloseDeviceModel(models[k]);
    }
  }
}

#if !PK_SETTINGS_GRAPHICS_DRIVER

// The three entries differ in id, and the last also in width, so position, size and type can be
// checked by reading entry 3.
ddd::ModelWriter ValueListWriter(uint32_t level) {
  ddd::ModelWriter w = pk::test::SmallWriter();
  w.level = level;
  w.AddValueList(1, Text::Plain("List"), {{8, Value::I16(9)}, {7, Value::I16(2)}, {18, Value::U32(5)}});
  return w;
}

// Value lists are answered by the level of the model they were read from,
// whichever model was loaded last.
TEST_F(ModelTest, ValueListsFollowTheLevelOfTheirOwnModel) {
  // The levels lie on either side of the limit: 0x300 has value lists, 0x2FF just misses it. The
  // record loads in both cases, and only the accessor refuses the older one.
  WithRecordsOfBothLevels(&ValueListWriter, 0x300, 0x2FF, 21, [](ModelRecord* newer, ModelRecord* older) {
    WORD count = 0;
    ASSERT_EQ(GetType21Count(newer, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(GetType21Count(older, &count), 1);
    WORD id = 0, size = 0, type = 0;
    const BYTE* value = nullptr;
    // Entries are numbered from 1. The value pointer is const and not freed; it is read while the
    // record is still held.
    ASSERT_EQ(GetType21Entry(newer, 3, &id, &size, &type, &value), 0);
    EXPECT_EQ(id, 18);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(value), 5u);
    // As with options, a number past the end gives 2 and the number 0 gives 1.
    EXPECT_EQ(GetType21Entry(newer, 4, &id, &size, &type, &value), 2);
    EXPECT_EQ(GetType21Entry(newer, 0, &id, &size, &type, &value), 1);
    EXPECT_EQ(GetType21Entry(older, 1, &id, &size, &type, &value), 1);
  });
  EXPECT_EQ(GetType21Count(nullptr, nullptr), 1);
}

#else

// Built in place of the value list test when PK_SETTINGS_GRAPHICS_DRIVER is set. The level is a
// parameter, so one writer serves both models.
ddd::ModelWriter NamedByteWriter(uint32_t level) {
  ddd::ModelWriter w = pk::test::SmallWriter();
  w.level = level;
  w.AddNamedByte(1, Text::Plain("Byte"), 0x5A);
  return w;
}

TEST_F(ModelTest, NamedBytesFollowTheLevelOfTheirOwnModel) {
  // Here the limit is 0x200, with 0x1FF just below it. The record of the older model loads too,
  // but its byte is refused with status 1.
  WithRecordsOfBothLevels(&NamedByteWriter, 0x200, 0x1FF, 19, [](ModelRecord* newer, ModelRecord* older) {
    BYTE flag = 0;
    ASSERT_EQ(GetNamedByteFlag(newer, &flag), 0);
    EXPECT_EQ(flag, 0x5A);
    EXPECT_EQ(GetNamedByteFlag(older, &flag), 1);
  });
  BYTE flag = 0;
  EXPECT_EQ(GetNamedByteFlag(nullptr, &flag), 1);
}

#endif

}  // namespace
