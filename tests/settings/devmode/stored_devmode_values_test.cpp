// Stored DEVMODEs of this driver's own sizes and identity that hold values the
// driver refuses: each refused value is named and the model's default stands
// in for it alone; the values the user chose stay.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/machine/event_log.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/devmode/devmode_conversion.h"
#include "settings/access/devmode_layout.h"
#include "settings/devmode/printer_default_devmode.h"
#include "settings/devmode/stored_devmode_values.h"
#include "settings/model/device_model.h"
#include "../store/stored_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

class StoredDevModeValuesTest : public pk::test::StoredSettingsTest {
 protected:
  void SetUp() override {
    StoredSettingsTest::SetUp();
    model_ = OpenDeviceModel(printer_);
    ASSERT_NE(model_, nullptr);
    defaults_.assign(kDriverDevModeSize, 0);
    ASSERT_EQ(BuildModelDefaultDevMode(model_, defaults_.data(), PK_DEFAULT_PRINTER_NAME), 1);
  }
  void TearDown() override {
    CloseDeviceModel(model_);
    StoredSettingsTest::TearDown();
  }
  // A number, or a text's characters as numbers.
  static std::u16string Value(const Bytes& dm, SettingId id) {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t value = 0;
    EXPECT_EQ(GetSettingValue(id, dm.data(), nullptr, &type, &size, &value), kSettingOk) << id;
    if (type == kSettingTypeText) return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(value));
    return std::u16string(reinterpret_cast<const char16_t*>(&value), 4);
  }
  static uint64_t Number(const Bytes& dm, SettingId id) {
    uint64_t n = 0;
    std::memcpy(&n, Value(dm, id).data(), sizeof n);
    return n;
  }
  static void Put(Bytes* dm, SettingId id, uint64_t value) {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t old = 0;
    ASSERT_EQ(GetSettingValue(id, dm->data(), nullptr, &type, &size, &old), kSettingOk) << id;
    ASSERT_EQ(SetSettingValue(id, dm->data(), nullptr, type, size, &value), kSettingOk) << id;
  }
  DeviceModel* model_ = nullptr;
  Bytes defaults_;
};

TEST_F(StoredDevModeValuesTest, RefusedValuesAloneAreMended) {
  // The model's own defaults and a user's valid choice pass untouched.
  Bytes chosen = defaults_;
  Put(&chosen, setting_id::kDmOrientation, 2);
  Bytes copy = chosen;
  std::vector<SettingId> refused;
  EXPECT_EQ(MendStoredDevModeValues(model_, copy.data(), PK_DEFAULT_PRINTER_NAME, &refused), 0);
  EXPECT_EQ(copy, chosen);

  struct Case {
    const char* damage;
    void (*apply)(Bytes* dm);
    SettingId named;  // a setting the mend must name, or 0
  };
  const Case cases[] = {
      {"default device font 0", [](Bytes* dm) { Put(dm, setting_id::kDefaultDeviceFont, 0); },
       setting_id::kDefaultDeviceFont},
      {"private part zero-tailed",
       [](Bytes* dm) { std::memset(dm->data() + kPublicDevModeSize + 600, 0, dm->size() - kPublicDevModeSize - 600); },
       0},
      {"every eighth private byte flipped",
       [](Bytes* dm) {
         for (size_t at = kPublicDevModeSize + 40; at < dm->size(); at += 8) (*dm)[at] ^= 0xFF;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    Bytes dm = chosen;
    c.apply(&dm);
    refused.clear();
    const int mended = MendStoredDevModeValues(model_, dm.data(), PK_DEFAULT_PRINTER_NAME, &refused);
    ASSERT_GT(mended, 0);
    EXPECT_EQ(static_cast<size_t>(mended), refused.size());
    if (c.named != 0) {
      EXPECT_NE(std::find(refused.begin(), refused.end(), c.named), refused.end());
      EXPECT_EQ(Value(dm, c.named), Value(defaults_, c.named));
    }
    for (SettingId id : refused) EXPECT_EQ(Value(dm, id), Value(defaults_, id)) << id;
    // The user's orientation was not refused and stays.
    EXPECT_EQ(Number(dm, setting_id::kDmOrientation), 2u);
    // Mended once, nothing is left to mend.
    EXPECT_EQ(MendStoredDevModeValues(model_, dm.data(), PK_DEFAULT_PRINTER_NAME, nullptr), 0);
  }
  EXPECT_EQ(MendStoredDevModeValues(nullptr, chosen.data(), nullptr, nullptr), -1);
  EXPECT_EQ(MendStoredDevModeValues(model_, nullptr, nullptr, nullptr), -1);
}

// The user's own DEVMODE with a refused value is damaged: the printer's
// settings stand in, and one warning names the store and the setting.
TEST_F(StoredDevModeValuesTest, SpoolersDevModeWithARefusedValueIsNamedAndThePrintersStandsIn) {
  Bytes own = defaults_;
  Put(&own, setting_id::kDmOrientation, 2);
  Put(&own, setting_id::kDefaultDeviceFont, 0);
  own.resize(kPublicDevModeSize + kDevModePrivateSize);
  ASSERT_EQ(pk::spooler::StoreRawDevMode(PK_DEFAULT_PRINTER_NAME, &own, true), 0u);
  PkClearLoggedWarnings();
  for (int pass = 0; pass < 2; ++pass) {
    Bytes taken(kDriverDevModeSize, 0);
    LONG length = kDriverDevModeSize;
    int converted = 0;
    PRINTER_INFO_2W* info = GetPrinterDefaultDevMode(printer_, model_, taken.data(), &length, &converted);
    ASSERT_NE(info, nullptr);
    GlobalFree(info);
    EXPECT_EQ(converted, 1);
    EXPECT_EQ(Number(taken, setting_id::kDmOrientation), Number(defaults_, setting_id::kDmOrientation));
    EXPECT_EQ(Value(taken, setting_id::kDefaultDeviceFont), Value(defaults_, setting_id::kDefaultDeviceFont));
  }
  const std::vector<std::string> said = PkLoggedWarnings();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("the user's own stored DEVMODE"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("384"), std::string::npos) << said[0];
}

}  // namespace
