// The built-in values that stand in for the defaults a job needs when a model
// file damaged in place lost them or reads them outside what the driver
// accepts: a whole model's own defaults are never replaced, and a damaged
// model keeps every default that still reads as a value the driver takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "defaults_fixture.h"
#include "settings/access/setting_names.h"
#include "settings/defaults/builtin_defaults.h"

namespace {

using pk::test::DefaultsTest;
using Bytes = std::vector<uint8_t>;

// One setting and its value: as the default printer's model gives it (which
// its built-in value matches), and as the variant with defaults of its own.
struct Expected {
  SettingId id;
  uint32_t builtin;
  uint32_t own;
};

const Expected kJobSettings[] = {
    {setting_id::kDmOrientation, 1, 2},
    {setting_id::kDmPaperSize, 9, 1},  // A4; the variant's Letter
    {setting_id::kDmPaperWidth, 2100, 2159},
    {setting_id::kDmPaperLength, 2970, 2794},
    {setting_id::kDmCopies, 1, 1},
    {setting_id::kDmDefaultSource, 7, 7},
    {setting_id::kPrintQualityAndYResolution, 0x02580258, 0x01900190},
    {setting_id::kXResolution, 600, 400},
    {setting_id::kYResolution, 600, 400},
    {setting_id::kDmDuplex, 1, 1},
    {setting_id::kOutputPaperSize, 267, 267},
    {setting_id::kScalePercent, 100, 100},
    {setting_id::kPaperSource, 7, 7},
    {setting_id::kPagesPerSheet, 1, 1},
    {setting_id::kColourMode, 2, 1},
    {setting_id::kDefaultDeviceFont, 1, 1},
};

struct Damage {
  const char* name;
  std::function<void(Bytes*)> apply;
};

const Damage kDamages[] = {
    {"CutInHalf", [](Bytes* b) { b->resize(b->size() / 2); }},
    {"TailZeroed", [](Bytes* b) { std::fill(b->begin() + std::ptrdiff_t(b->size() / 3), b->end(), 0); }},
};

class BuiltinDefaultsTest : public DefaultsTest {
 protected:
  // Loads the model file damaged in place by `apply`.
  void LoadDamaged(const std::string& file, const std::function<void(Bytes*)>& apply) {
    Bytes bytes = pk::test::ReadHostFile(file);
    ASSERT_GT(bytes.size(), 1000u);
    apply(&bytes);
    pk::test::WriteWindowsFile(u"C:\\drivers\\DAMAGED.DDD", bytes);
    ASSERT_EQ(LoadPath(u"C:\\drivers\\DAMAGED.DDD"), 0);
  }
  void ExpectSettings(bool own, const std::string& form, uint32_t scale) {
    for (const Expected& e : kJobSettings) EXPECT_EQ(Value(e.id), own ? e.own : e.builtin) << e.id;
    EXPECT_EQ(TextOf(setting_id::kDmFormName), std::u16string(form.begin(), form.end()));
    EXPECT_EQ(Value(setting_id::kDmScale), scale);
  }
};

TEST_F(BuiltinDefaultsTest, AWholeModelKeepsItsOwnDefaults) {
  ASSERT_EQ(BuildLeavingNoBlocks(), 1);
  ExpectSettings(false, "A4", 100);
  // A whole model's own scale of 0 is not replaced: built-in values stand in
  // only for what damage took.
  LoadVariant("OwnJobDefaults");
  ASSERT_EQ(BuildLeavingNoBlocks(), 1);
  ExpectSettings(true, "Letter", 0);
}

// The default records lost with the file's later part: every setting a job
// needs takes its built-in value, the model's first paper (A4) its size and
// name.
TEST_F(BuiltinDefaultsTest, LostDefaultsTakeTheBuiltInValues) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    LoadDamaged(PK_DEFAULT_MODEL_FILE, damage.apply);
    ASSERT_EQ(BuildLeavingNoBlocks(), 1);
    ExpectSettings(false, "A4", 100);
    // The model's defaults of the variant are lost as well: the built-in
    // values, not what the variant said.
    LoadDamaged(std::string(PK_MODEL_VARIANT_FOLDER) + "/OwnJobDefaults.DDD", damage.apply);
    ASSERT_EQ(BuildLeavingNoBlocks(), 1);
    ExpectSettings(false, "A4", 100);
  }
}

// A file that lost only its last bytes still reads its defaults: they stand,
// but a scale that reads 0 is no scale the driver takes, and the built-in
// one stands in for it.
TEST_F(BuiltinDefaultsTest, ReadableDefaultsOfADamagedModelStandUnlessTheDriverRefusesThem) {
  LoadDamaged(std::string(PK_MODEL_VARIANT_FOLDER) + "/OwnJobDefaults.DDD",
              [](Bytes* b) { b->resize(b->size() - 16); });
  ASSERT_EQ(BuildLeavingNoBlocks(), 1);
  ExpectSettings(true, "Letter", 100);
}

TEST(BuiltinDefaultTable, EveryBuiltInValueIsOneTheDriverAccepts) {
  for (const Expected& e : kJobSettings) {
    const BuiltinDefault* row = FindBuiltinDefault(e.id);
    if (row == nullptr) continue;  // written with another (the resolution pair)
    EXPECT_TRUE(IsAcceptedDefault(*row, row->type, row->value)) << e.id;
    EXPECT_FALSE(IsAcceptedDefault(*row, row->type, 0)) << e.id << ": 0 taken";
  }
  ASSERT_NE(FindBuiltinDefault(setting_id::kDmScale), nullptr);
  EXPECT_EQ(FindBuiltinDefault(setting_id::kDmFields), nullptr);
}

}  // namespace
