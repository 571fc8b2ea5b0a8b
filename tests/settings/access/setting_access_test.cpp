// Reading and writing settings by id: the special fields (combined quality,
// packed colour words, flags, text angles, shared fields), the type and size
// checks, the texts and records, the dependent settings and the applicable
// values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "../settings_buffers.h"

namespace {

using pk::test::SettingsBuffers;
using pk::test::TextAt;

// A value at a block position: preset before a case, checked after it.
struct Bytes {
  SettingBlock block;
  size_t offset;
  size_t width;
  uint32_t value;
};

// The three operations stand for GetSettingValue, SetSettingValue and GetSettingInt.
enum class Op { kRead, kWrite, kInt };

// One row is a complete scenario: bytes placed in fresh buffers, a single call, its answer, and
// the bytes that must be there afterwards. Fields an operation does not use are 0 or null, and
// bytes that are not preset count as zero.
struct AccessCase {
  const char* what;
  std::vector<Bytes> before;
  Op op;
  SettingId id;
  // Types are written as numbers: 2 and 3 take two bytes, 8 takes one, 4, 5 and 10 take four, 6 is
  // a text and 9 a font record. A write may use a wider type than the field: 264 holds one byte
  // but takes type 3, so 0x1234 is stored as 0x34.
  SettingValueType type;  // write: the caller's type; read: the type expected back
  // For a text this is bytes with the terminator, so "AB" reads back as 6. On a write it limits
  // the text: 31 characters need 64 bytes and do not fit a size of 40. Flags accept size 2 as if
  // it were 4, but the two-byte setting 263 refuses size 4.
  UINT size;              // write: the caller's size; read: the size expected back
  // Packed bytes stay in place: from 0x00123456, 393 reads 0x3400, not 0x34, while 392 reads 0x56.
  // A write uses only the setting's own byte, so 394 := 0xFFAB00FF takes just 0xAB0000 and leaves
  // the rest of the word.
  uint64_t value;         // write: the caller's value; read: the value expected back
  const char16_t* text;   // a text to write instead of a number
  // In these rows 0 is success, 2 a wrong type, 4 a text or size too large, 8 a size that does not
  // match, and 16 a value that cannot be given or a dependent one that cannot be found. 16 does
  // not mean that nothing was written: 267 := 9 stores the 9 and only leaves 325 as it was.
  int expected;           // result code (for kInt: the integer)
  // Also covers neighbouring and dependent bytes. 320 := 3 must store 3 at 1200 and the position
  // 0x101 at 1208, found from the orientation at 76 and the pages at 896. The unchanged 0x77 at
  // 301 shows that writing 264 does not spill over.
  std::vector<Bytes> after;
};

constexpr SettingBlock DM = kSettingBlockDevMode;
constexpr SettingBlock PS = kSettingBlockPrinter;

// Ids are plain numbers here, so a renamed or renumbered constant does not change what is tested.
// Setting 14 packs the quality into the high half and the resolution into the low one: 600 * 65536
// + 300 = 39321900. A quality of -4 is the word 0xFFFC and gives 0xFFFC012C, so its sign must not
// reach the low half. Flag 452 is inverted: its bit 0x8 is set for 0 and cleared for 1.
const AccessCase kCases[] = {
    {"id 14 joins quality and resolution",
     {{DM, 90, 2, 600}, {DM, 96, 2, 300}},
     Op::kRead,
     14,
     5,
     4,
     39321900,
     nullptr,
     0,
     {}},
    {"id 14 written back splits them",
     {},
     Op::kWrite,
     14,
     5,
     4,
     39321900,
     nullptr,
     0,
     {{DM, 90, 2, 600}, {DM, 96, 2, 300}}},
    {"id 14 keeps a negative quality",
     {{DM, 90, 2, 0xFFFC}, {DM, 96, 2, 300}},
     Op::kRead,
     14,
     5,
     4,
     0xFFFC012Cu,
     nullptr,
     0,
     {}},
    {"392 is bits 0-7 as a number", {{DM, 356, 4, 0x00123456}}, Op::kRead, 392, 5, 4, 0x56, nullptr, 0, {}},
    {"393 is bits 8-15 in place", {{DM, 356, 4, 0x00123456}}, Op::kRead, 393, 5, 4, 0x3400, nullptr, 0, {}},
    {"394 is bits 16-23 in place", {{DM, 356, 4, 0x00123456}}, Op::kRead, 394, 5, 4, 0x120000, nullptr, 0, {}},
    {"403 reads the fourth word", {{DM, 368, 4, 0xFF654321}}, Op::kRead, 403, 5, 4, 0x650000, nullptr, 0, {}},
    {"393 := 0xAB00 replaces only its byte",
     {{DM, 356, 4, 0x00123456}},
     Op::kWrite,
     393,
     5,
     4,
     0xAB00,
     nullptr,
     0,
     {{DM, 356, 4, 0x0012AB56}}},
    {"the other bytes of the caller's value are ignored",
     {{DM, 356, 4, 0x00123456}},
     Op::kWrite,
     394,
     5,
     4,
     0xFFAB00FF,
     nullptr,
     0,
     {{DM, 356, 4, 0x00AB3456}}},
    {"452 reads 0 while its bit is set", {{DM, 288, 4, 0x8}}, Op::kRead, 452, 5, 4, 0, nullptr, 0, {}},
    {"452 reads 1 while its bit is clear", {}, Op::kRead, 452, 5, 4, 1, nullptr, 0, {}},
    {"452 := 1 clears the bit", {{DM, 288, 4, 0xF}}, Op::kWrite, 452, 1, 4, 1, nullptr, 0, {{DM, 288, 4, 0x7}}},
    {"452 := 0 sets the bit", {}, Op::kWrite, 452, 5, 4, 0, nullptr, 0, {{DM, 288, 4, 0x8}}},
    {"flag with size 2 is taken as 4", {}, Op::kWrite, 449, 1, 2, 1, nullptr, 0, {{DM, 288, 4, 1}}},
    {"flag 512 is bit 31 of the second word", {}, Op::kWrite, 512, 1, 4, 7, nullptr, 0, {{DM, 292, 4, 0x80000000u}}},
    {"printer flag with size 2", {}, Op::kWrite, 770, 1, 2, 1, nullptr, 0, {{PS, 8, 4, 2}}},
    {"printer flag cleared by 0",
     {{PS, 8, 4, 0xFFFFFFFF}},
     Op::kWrite,
     800,
     1,
     4,
     0,
     nullptr,
     0,
     {{PS, 8, 4, 0x7FFFFFFF}}},
    {"464 comes back as one byte", {{DM, 288, 4, 1u << 15}}, Op::kRead, 464, 8, 1, 1, nullptr, 0, {}},
    {"490 comes back as u16", {{DM, 292, 4, 1u << 9}}, Op::kRead, 490, 3, 2, 1, nullptr, 0, {}},
    {"u16 setting with size 4", {{DM, 298, 2, 0x1111}}, Op::kWrite, 263, 3, 4, 7, nullptr, 8, {{DM, 298, 2, 0x1111}}},
    {"wrong type", {}, Op::kWrite, 263, 5, 4, 7, nullptr, 2, {{DM, 298, 2, 0}}},
    {"u8 written as u16 stores one byte",
     {{DM, 301, 1, 0x77}},
     Op::kWrite,
     264,
     3,
     2,
     0x1234,
     nullptr,
     0,
     {{DM, 300, 1, 0x34}, {DM, 301, 1, 0x77}}},
    {"u8 read back widened", {{DM, 300, 1, 0xC8}, {DM, 301, 1, 0x77}}, Op::kRead, 264, 3, 2, 0xC8, nullptr, 0, {}},
    {"33 characters do not fit dmDeviceName",
     {},
     Op::kWrite,
     1,
     6,
     64,
     0,
     u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456",
     4,
     {{DM, 0, 2, 0}}},
    {"31 characters exceed a caller size of 40",
     {},
     Op::kWrite,
     1,
     6,
     40,
     0,
     u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234",
     4,
     {{DM, 0, 2, 0}}},
    {"caller size above the field", {}, Op::kWrite, 1, 6, 66, 0, u"A", 4, {{DM, 0, 2, 0}}},
    {"31 characters fit",
     {},
     Op::kWrite,
     1,
     6,
     64,
     0,
     u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234",
     0,
     {{DM, 0, 2, 'A'}, {DM, 60, 2, '4'}, {DM, 62, 2, 0}}},
    {"text size is its bytes with terminator",
     {{DM, 102, 2, 'A'}, {DM, 104, 2, 'B'}},
     Op::kRead,
     19,
     6,
     6,
     0,
     nullptr,
     0,
     {}},
    {"297 and 298 are one field",
     {},
     Op::kWrite,
     297,
     6,
     66,
     0,
     u"Stamp",
     0,
     {{DM, 900, 2, 'S'}, {DM, 908, 2, 'p'}, {DM, 910, 2, 0}}},
    {"311 unreadable while 309 != 310",
     {{DM, 1116, 4, 1}, {DM, 1120, 4, 2}},
     Op::kRead,
     311,
     10,
     4,
     0,
     nullptr,
     16,
     {}},
    {"311 readable while they agree",
     {{DM, 1116, 4, 900}, {DM, 1120, 4, 900}},
     Op::kRead,
     311,
     10,
     4,
     900,
     nullptr,
     0,
     {}},
    {"311 written sets both",
     {{DM, 1116, 4, 1}, {DM, 1120, 4, 2}},
     Op::kWrite,
     311,
     10,
     4,
     2700,
     nullptr,
     0,
     {{DM, 1116, 4, 2700}, {DM, 1120, 4, 2700}}},
    {"364 written sets both", {}, Op::kWrite, 364, 10, 4, 450, nullptr, 0, {{DM, 1660, 4, 450}, {DM, 1664, 4, 450}}},
    {"362 alone leaves 363", {}, Op::kWrite, 362, 10, 4, 450, nullptr, 0, {{DM, 1660, 4, 450}, {DM, 1664, 4, 0}}},
    {"260 reads the whole first flag word",
     {{DM, 288, 4, 0xDEADBEEF}},
     Op::kRead,
     260,
     5,
     4,
     0xDEADBEEF,
     nullptr,
     0,
     {}},
    {"261 reads the whole second flag word",
     {{DM, 292, 4, 0x80000001u}},
     Op::kRead,
     261,
     5,
     4,
     0x80000001u,
     nullptr,
     0,
     {}},
    {"260 writes the whole first flag word",
     {},
     Op::kWrite,
     260,
     5,
     4,
     0xFFFFFFF7u,
     nullptr,
     0,
     {{DM, 288, 4, 0xFFFFFFF7u}}},
    {"261 writes the whole second flag word",
     {},
     Op::kWrite,
     261,
     5,
     4,
     0x80000201u,
     nullptr,
     0,
     {{DM, 292, 4, 0x80000201u}}},
    {"267 := 5 sets 325 to 1", {}, Op::kWrite, 267, 3, 2, 5, nullptr, 0, {{DM, 308, 1, 5}, {DM, 1206, 1, 1}}},
    {"267 := 9 has no binding",
     {{DM, 1206, 1, 2}},
     Op::kWrite,
     267,
     3,
     2,
     9,
     nullptr,
     16,
     {{DM, 308, 1, 9}, {DM, 1206, 1, 2}}},
    {"320 := 3 portrait, 1 up",
     {{DM, 76, 2, 1}, {DM, 896, 1, 1}},
     Op::kWrite,
     320,
     3,
     2,
     3,
     nullptr,
     0,
     {{DM, 1200, 1, 3}, {DM, 1208, 2, 0x101}}},
    {"320 := 3 with 16 up has no binding",
     {{DM, 76, 2, 1}, {DM, 896, 1, 16}, {DM, 1208, 2, 0x0505}},
     Op::kWrite,
     320,
     3,
     2,
     3,
     nullptr,
     16,
     {{DM, 1200, 1, 3}, {DM, 1208, 2, 0x0505}}},
    {"341 := 2 landscape, 2 up",
     {{DM, 76, 2, 2}, {DM, 896, 1, 2}},
     Op::kWrite,
     341,
     8,
     1,
     2,
     nullptr,
     0,
     {{DM, 1566, 1, 2}, {DM, 1570, 2, 0x101}}},
    {"block-2 text", {}, Op::kWrite, 1331, 6, 30, 0, u"Custom", 0, {{PS, 1702, 2, 'C'}, {PS, 1712, 2, 'm'}}},
    {"block-2 plain 32-bit value", {{PS, 2784, 4, 0x01020304}}, Op::kRead, 1418, 1, 4, 0x01020304, nullptr, 0, {}},
    {"extension i32",
     {{kSettingBlockExtension, 2064, 4, 0xFFFFFFFF}},
     Op::kRead,
     548,
     4,
     4,
     0xFFFFFFFF,
     nullptr,
     0,
     {}},
    {"274 does not apply while 293 is 1", {{DM, 894, 1, 1}, {DM, 328, 2, 77}}, Op::kInt, 274, 0, 0, 0, nullptr, 0, {}},
    {"274 applies while 293 is 2", {{DM, 894, 1, 2}, {DM, 328, 2, 77}}, Op::kInt, 274, 0, 0, 0, nullptr, 77, {}},
    {"narrow values come back zero-extended", {{DM, 76, 2, 0xFFFF}}, Op::kInt, 7, 0, 0, 0, nullptr, 0xFFFF, {}},
    {"392 under 270 = 1 does not apply", {{DM, 316, 1, 1}, {DM, 356, 4, 0x56}}, Op::kInt, 392, 0, 0, 0, nullptr, 0, {}},
    {"476 applies only under 270 = 1",
     {{DM, 316, 1, 1}, {DM, 288, 4, 1u << 27}},
     Op::kInt,
     476,
     0,
     0,
     0,
     nullptr,
     1,
     {}},
    {"475 needs 271 = 8", {{DM, 318, 2, 7}, {DM, 288, 4, 1u << 26}}, Op::kInt, 475, 0, 0, 0, nullptr, 0, {}},
    {"id in no range", {}, Op::kInt, 26, 0, 0, 0, nullptr, -1, {}},
};

TEST(SettingAccess, ReadsWritesAndTheirSpecialRules) {
  for (const AccessCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // New buffers for every row keep the bytes of one case from deciding the next.
    SettingsBuffers b;
    // Put takes the value before the width, while Bytes keeps the width before the value, so the
    // members cannot be passed in their own order.
    for (const Bytes& p : c.before) b.Put(p.block, p.offset, p.value, p.width);
    switch (c.op) {
      case Op::kRead: {
        SettingValueType type = 0;
        UINT size = 0;
        // Starts at zero so that bytes a narrow read does not fill compare as zero: 464 returns a
        // single byte, yet the whole variable is compared.
        uint64_t value = 0;
        const int result = GetSettingValue(c.id, b.devMode.data(), b.settings.data(), &type, &size, &value);
        EXPECT_EQ(result, c.expected);
        // The outputs are looked at only on success. A row that expects a failure carries type and
        // size values that are not checked.
        if (result == 0) {
          EXPECT_EQ(type, c.type);
          EXPECT_EQ(size, c.size);
          // A text is returned as an address inside the buffers, which a fixed table cannot hold,
          // so only its type and size are compared.
          if (type != kSettingTypeText) {
            EXPECT_EQ(value, c.value);
          }
        }
        break;
      }
      case Op::kWrite: {
        const void* text = c.text;
        // The writer takes the address of the value. For a text the value is itself a pointer,
        // hence the address of the local pointer and not of the characters. A number is passed as
        // the address of its 64-bit field, whose low bytes come first.
        const void* value = c.text ? static_cast<const void*>(&text) : &c.value;
        EXPECT_EQ(SetSettingValue(c.id, b.devMode.data(), b.settings.data(), c.type, c.size, value), c.expected);
        break;
      }
      // The integer read tells two cases apart: a setting that does not apply gives 0, an id in no
      // range gives -1. So 274 gives 0 while 293 is 1, although 77 is stored, and gives 77 once
      // 293 is 2.
      case Op::kInt: EXPECT_EQ(GetSettingInt(b.devMode.data(), b.settings.data(), c.id), c.expected); break;
    }
    for (const Bytes& p : c.after) {
      // Runs after reads too, but those rows list no bytes, so only writes are checked here.
      EXPECT_EQ(b.Get(p.block, p.offset, p.width), p.value) << "byte " << p.offset;
    }
  }
}

TEST(SettingAccess, WrittenValuesReadBackUnchanged) {
  SettingsBuffers b;
  // Id 14 written and read returns the same value; the halves follow.
  uint32_t combined = (300u << 16) | 600u;
  // The printer settings are null throughout this test, which works because the settings used here
  // all lie in the DevMode block.
  ASSERT_EQ(SetSettingValue(setting_id::kPrintQualityAndYResolution, b.devMode.data(), nullptr, 5, 4, &combined), 0);
  EXPECT_EQ(GetSettingInt(b.devMode.data(), nullptr, setting_id::kPrintQualityAndYResolution), combined);
  // The high half of the combined value is the x resolution and the low half the y resolution, so
  // 300 and 600 must not come back swapped.
  EXPECT_EQ(GetSettingInt(b.devMode.data(), nullptr, setting_id::kXResolution), 300);
  EXPECT_EQ(GetSettingInt(b.devMode.data(), nullptr, setting_id::kYResolution), 600);
  // The 49-byte text at an odd offset takes 23 characters and reads back.
  const char16_t* text = u"ABCDEFGHIJKLMNOPQRSTUVW";
  // 23 characters and the terminator take 48 of the 49 bytes. The odd byte left over cannot hold
  // another character, so a text of 24, which needs 50 bytes, is refused below.
  ASSERT_EQ(SetSettingValue(setting_id::kPassedOn329, b.devMode.data(), nullptr, 6, 49, &text), 0);
  SettingValueType type;
  UINT size;
  const BYTE* address = nullptr;
  ASSERT_EQ(GetSettingValue(setting_id::kPassedOn329, b.devMode.data(), nullptr, &type, &size, &address), 0);
  // The read returns the place inside the caller's DevMode and makes no copy, so the text lives
  // only as long as the buffer and changes with it.
  EXPECT_EQ(address, b.devMode.data() + 1213);
  EXPECT_EQ(size, 48u);
  EXPECT_EQ(TextAt(address), text);
  const char16_t* tooLong = u"ABCDEFGHIJKLMNOPQRSTUVWX";
  EXPECT_EQ(SetSettingValue(setting_id::kPassedOn329, b.devMode.data(), nullptr, 6, 49, &tooLong), 4);
  // 297 written, 298 reads the same text.
  const char16_t* stamp = u"Urgent";
  ASSERT_EQ(SetSettingValue(setting_id::kStampName, b.devMode.data(), nullptr, 6, 66, &stamp), 0);
  // Both ids name the same bytes, so what is written under one must be readable under the other.
  ASSERT_EQ(GetSettingValue(setting_id::kStampNameField, b.devMode.data(), nullptr, &type, &size, &address), 0);
  EXPECT_EQ(TextAt(address), u"Urgent");
  // A font record goes in whole and comes back as its address.
  LOGFONTW font = GetDefaultSecondFontRecord();
  font.lfHeight = -12;
  const LOGFONTW* record = &font;
  // As with texts, the value is a pointer, so the call gets the address of the pointer to the
  // record.
  ASSERT_EQ(SetSettingValue(setting_id::kLabelFont, b.devMode.data(), nullptr, 9, sizeof font, &record), 0);
  ASSERT_EQ(GetSettingValue(setting_id::kLabelFont, b.devMode.data(), nullptr, &type, &size, &address), 0);
  EXPECT_EQ(type, 9);
  // Five 4-byte numbers, eight single bytes and a face name of 32 characters: 20 + 8 + 64 = 92.
  EXPECT_EQ(size, 92u);
  // With the record at 1108, lfEscapement and lfOrientation lie 8 and 12 bytes further, at 1116
  // and 1120. These are the two fields that 311 reads and writes together.
  EXPECT_EQ(address, b.devMode.data() + 1108);
  EXPECT_EQ(std::memcmp(address, &font, sizeof font), 0);
  // The height is read out of the record just written. Integers come back zero-extended, so -12
  // appears as 4294967284 and a caller has to restore the sign itself.
  EXPECT_EQ(GetSettingInt(b.devMode.data(), nullptr, setting_id::kLabelFontHeight), -12 & 0xFFFFFFFFll);
  EXPECT_EQ(GetSettingInt(b.devMode.data(), nullptr, setting_id::kLabelFontCharSet), 128);
}

TEST(SettingAccess, MissingArgumentsAndTheValueArgumentWriter) {
  SettingsBuffers b;
  SettingValueType type;
  UINT size;
  uint64_t value = 0;
  // Type, size and value are left out one at a time, so each missing output must be noticed on its
  // own.
  EXPECT_EQ(ReadSettingField(setting_id::kDmOrientation, b.devMode.data(), nullptr, nullptr, &size, &value, nullptr),
            16);
  EXPECT_EQ(ReadSettingField(setting_id::kDmOrientation, b.devMode.data(), nullptr, &type, nullptr, &value, nullptr),
            16);
  EXPECT_EQ(ReadSettingField(setting_id::kDmOrientation, b.devMode.data(), nullptr, &type, &size, nullptr, nullptr),
            16);
  EXPECT_EQ(WriteSettingField(setting_id::kDmOrientation, b.devMode.data(), nullptr, 2, 2, nullptr), 16);
  // A missing value is noticed before the unknown id: 26 gives 16 without a value and 1 with one.
  EXPECT_EQ(WriteSettingField(26, b.devMode.data(), nullptr, 2, 2, nullptr), 16);
  EXPECT_EQ(WriteSettingField(26, b.devMode.data(), nullptr, 2, 2, &value), 1);
  const char16_t* none = nullptr;
  // The argument is present, but the pointer it leads to is null. This second level has to be
  // checked too, for texts and for records.
  EXPECT_EQ(WriteSettingField(setting_id::kDmDeviceName, b.devMode.data(), nullptr, 6, 64, &none), 16);
  const LOGFONTW* noRecord = nullptr;
  EXPECT_EQ(WriteSettingField(setting_id::kSecondFont, b.devMode.data(), nullptr, 9, 92, &noRecord), 16);

  // A missing DevMode is the one case in this test where the writer reports a failure.
  EXPECT_EQ(SetSettingValueArgs(nullptr, b.settings.data(), setting_id::kDmOrientation, 2, 2), -1);
  // The value is the argument itself: 2 bytes for types 2 and 3, 1 for type 8.
  EXPECT_EQ(SetSettingValueArgs(b.devMode.data(), nullptr, setting_id::kDmOrientation, 2, 2), 0);
  EXPECT_EQ(SetSettingValueArgs(b.devMode.data(), nullptr, setting_id::kScalePercent, 3, 150), 0);
  EXPECT_EQ(SetSettingValueArgs(b.devMode.data(), nullptr, setting_id::kPagesPerSheet, 8, 4), 0);
  EXPECT_EQ(SetSettingValueArgs(b.devMode.data(), nullptr, setting_id::kOutputModeAuto, 1, 1), 0);
  EXPECT_EQ(b.Get(DM, 76, 2), 2u);
  EXPECT_EQ(b.Get(DM, 298, 2), 150u);
  EXPECT_EQ(b.Get(DM, 896, 1), 4u);
  // The whole word is compared, so the flag must set bit 21 and none of the other bits.
  EXPECT_EQ(b.Get(DM, 288, 4), 1u << 21);
  // A failed write (u8 setting given type 2) and an unknown type still answer 0.
  EXPECT_EQ(SetSettingValueArgs(b.devMode.data(), nullptr, setting_id::kPagesPerSheet, 2, 9), 0);
  EXPECT_EQ(SetSettingValueArgs(b.devMode.data(), nullptr, setting_id::kPagesPerSheet, 9, 9), 0);
  // Since both failed calls answered 0, the stored byte is the only proof that neither of them
  // changed the 4.
  EXPECT_EQ(b.Get(DM, 896, 1), 4u);

  // The checked read: the stored width must match the expected type.
  b.Put(DM, 86, 3, 2);
  // A two-byte setting answers to type 2. A refused read gives 0, which looks the same as a stored
  // 0, so the caller must know the right type beforehand.
  EXPECT_EQ(GetSettingValueChecked(b.devMode.data(), nullptr, setting_id::kDmCopies, 2), 3u);
  EXPECT_EQ(GetSettingValueChecked(b.devMode.data(), nullptr, setting_id::kDmCopies, 5), 0u);
  EXPECT_EQ(GetSettingValueChecked(b.devMode.data(), nullptr, setting_id::kDmCopies, 7), 0u);
  EXPECT_EQ(GetSettingValueChecked(nullptr, nullptr, setting_id::kDmCopies, 2), 0u);
  b.Put(DM, 288, 1u << 15, 4);
  // This flag is kept as a bit but read as one byte, so type 8 fits and the flag type 1 does not.
  EXPECT_EQ(GetSettingValueChecked(b.devMode.data(), nullptr, setting_id::kLabelUserName, 8), 1u);
  EXPECT_EQ(GetSettingValueChecked(b.devMode.data(), nullptr, setting_id::kLabelUserName, 1), 0u);
  // For a text the result is the address of the field at byte 102, carried in an integer.
  EXPECT_EQ(GetSettingValueChecked(b.devMode.data(), nullptr, setting_id::kDmFormName, 6),
            reinterpret_cast<uintptr_t>(b.devMode.data() + 102));
}

TEST(SettingAccess, ApplicableValueOfAProfileTextIsAnEmptyAddress) {
  SettingsBuffers b;
  b.PutText(DM, 376, u"profile.icc");
  // The byte at 894 holds 293, which decides whether the profile applies. With 1 it does not, and
  // with 4, set further down, it does.
  b.Put(DM, 894, 1, 1);
  SettingValueType type = 0;
  UINT size = 0;
  // Preset to a real address, so that the null found afterwards must have been written by the
  // call.
  const BYTE* address = b.devMode.data();
  // A text that does not apply is still a successful read: the answer is 0 and only the address is
  // null. Callers have to test the address as well as the result.
  EXPECT_EQ(GetApplicableSettingValue(setting_id::kSourceProfile, b.devMode.data(), nullptr, &type, &size, &address),
            0);
  EXPECT_EQ(address, nullptr);
  b.Put(DM, 894, 4, 1);
  EXPECT_EQ(GetApplicableSettingValue(setting_id::kSourceProfile, b.devMode.data(), nullptr, &type, &size, &address),
            0);
  EXPECT_EQ(address, b.devMode.data() + 376);
  EXPECT_EQ(GetSettingApplicability(setting_id::kSourceProfile, b.devMode.data(), nullptr), 1);
  // A missing output answers 3 here, unlike the 16 that ReadSettingField gives.
  EXPECT_EQ(GetApplicableSettingValue(setting_id::kSourceProfile, b.devMode.data(), nullptr, &type, &size, nullptr), 3);
  // A deciding setting that cannot be read.
  EXPECT_EQ(GetSettingApplicability(setting_id::kSourceProfile, nullptr, b.settings.data()), 3);
  // Settings without a rule apply without reading the deciders.
  EXPECT_EQ(GetSettingApplicability(setting_id::kPrinterBlockSize, nullptr, b.settings.data()), 1);
}

TEST(SettingAccess, UnterminatedTextsAreBoundedByTheirField) {
  SettingsBuffers b;
  // dmFormName filled to the last code unit: no terminator inside the field.
  for (size_t i = 0; i < 32; ++i) b.Put(DM, 102 + 2 * i, u'F', 2);
  SettingValueType type;
  UINT size;
  uint64_t value = 0;
  // Without a terminator inside its 64 bytes the text counts as unreadable. It is neither cut
  // short nor continued into the next field.
  EXPECT_EQ(GetSettingValue(setting_id::kDmFormName, b.devMode.data(), nullptr, &type, &size, &value), 16);
  EXPECT_EQ(GetSettingInt(b.devMode.data(), nullptr, setting_id::kDmFormName), -1);
  // 311 can be read only while these two fields agree. Checking this first makes sure that
  // dmFormName is the unreadable setting in the comparison that follows, not 311.
  ASSERT_EQ(b.Get(DM, 1116, 4), b.Get(DM, 1120, 4));
  // A setting that cannot be read must not count as a difference when a DevMode is compared with
  // itself.
  EXPECT_EQ(CompareDevModeSettings(b.devMode.data(), b.devMode.data(), nullptr), 0);
  // A DriverDevMode of exactly 2628 bytes with no zero byte at all: the last
  // text field (436, bytes 2606-2615) must not be scanned beyond its field.
  std::vector<BYTE> full(kDriverDevModeSize, 0x41);
  // The fill byte makes every character 0x4141, so none of these texts finds an end. The buffer
  // has exactly the size of the structure, so a scan past the last field could leave the
  // allocation.
  for (SettingId id :
       {setting_id::kDmDeviceName, setting_id::kDmFormName, setting_id::kModelName, setting_id::kModeDigitsText}) {
    EXPECT_EQ(GetSettingValue(id, full.data(), nullptr, &type, &size, &value), 16) << id;
  }
  // A caller's text is scanned no further than the field (plus its terminator).
  std::u16string huge(4096, u'x');
  const char16_t* text = huge.c_str();
  // The field has room for 31 characters and a terminator, so the length is known to be too large
  // long before the end of the 4096 characters.
  EXPECT_EQ(SetSettingValue(setting_id::kDmDeviceName, b.devMode.data(), nullptr, 6, 64, &text), 4);
}

TEST(SettingAccess, ARecordSmallerThanTheFieldIsRefused) {
  SettingsBuffers b;
  // A caller's record of 60 bytes in a buffer of exactly that size.
  std::vector<BYTE> small(60, 0xAB);
  const BYTE* record = small.data();
  // A record is accepted only at its full size. Copying the field's 92 bytes from this buffer
  // would read 32 bytes past its end, so the size has to be compared before anything is copied.
  EXPECT_EQ(SetSettingValue(setting_id::kSecondFont, b.devMode.data(), nullptr, 9, 60, &record), 8);
  // The second font record starts at this byte, and its first four bytes must still be zero after
  // the refusal.
  EXPECT_EQ(b.Get(DM, 1652, 4), 0u);
  // One byte too many gives 4, the code for a size above the field, while a size below it gives 8.
  EXPECT_EQ(SetSettingValue(setting_id::kSecondFont, b.devMode.data(), nullptr, 9, 93, &record), 4);
}

}  // namespace
