// Merging one device sheet's changes to the printer settings block into what
// another sheet stored meanwhile: changes of different settings (and of
// different bits of the flag word) are both kept; a setting both changed
// takes this sheet's value and is named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/access/devmode_layout.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/store/settings_block_merge.h"

namespace {

using Block = std::vector<BYTE>;

// Reads the setting first to learn its type and size, so a case needs only the id and a number.
// The setter then takes the low bytes of the 64-bit value, as many as the setting has.
void Put(Block* block, SettingId id, uint64_t value) {
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t old = 0;
  ASSERT_EQ(GetSettingValue(id, nullptr, block->data(), &type, &size, &old), kSettingOk) << id;
  ASSERT_EQ(SetSettingValue(id, nullptr, block->data(), type, size, &value), kSettingOk) << id;
}
void PutText(Block* block, SettingId id, const char16_t* text) {
  // The value passed is the address of the pointer, and the size is in bytes with the final zero:
  // "Alice" takes 12.
  ASSERT_EQ(SetSettingValue(id, nullptr, block->data(), kSettingTypeText,
                            static_cast<UINT>((std::char_traits<char16_t>::length(text) + 1) * 2), &text),
            kSettingOk);
}
uint64_t Get(const Block& block, SettingId id) {
  SettingValueType type = 0;
  UINT size = 0;
  // Must start as zero: the getter fills only the setting's own bytes, two for kOwnerSource, and
  // the rest has to stay clear for the comparison.
  uint64_t value = 0;
  EXPECT_EQ(GetSettingValue(id, nullptr, block.data(), &type, &size, &value), kSettingOk);
  return value;
}

std::u16string Text(const Block& block, SettingId id) {
  SettingValueType type = 0;
  UINT size = 0;
  // For a text the getter delivers an address, and 64 bits have room for a pointer of either
  // width. The returned string is a copy.
  uint64_t address = 0;
  EXPECT_EQ(GetSettingValue(id, nullptr, block.data(), &type, &size, &address), kSettingOk);
  return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(address));
}

constexpr SettingId kOwnerSource = setting_id::kOwnerNameSource;  // 1031, two bytes
constexpr SettingId kOwnerName = setting_id::kOwnerName1;         // 1025, a text
// Because they share a word, a merge that took whole words would lose one of the two changes.
constexpr SettingId kFirstFlag = 769, kSecondFlag = 770;          // bits of one word

// ours and theirs each change their own copy of the common base. expected lists values to find
// after the merge, and overridden the exact ids reported, in order.
struct Case {
  const char* name;
  void (*ours)(Block*);
  void (*theirs)(Block*);
  std::vector<std::pair<SettingId, uint64_t>> expected;
  std::vector<SettingId> overridden;
};

// With a base of 0, ours 1 and theirs 2 give 1 and name the setting. When both sheets choose 2
// nothing is lost, so nothing is named. When this sheet changes nothing, the stored 2 stays.
const Case kCases[] = {
    {"different settings",
     [](Block* b) { Put(b, kOwnerSource, 1); },
     [](Block* b) { PutText(b, kOwnerName, u"Alice"); },
     {{kOwnerSource, 1}},
     {}},
    {"one setting, other values",
     [](Block* b) { Put(b, kOwnerSource, 1); },
     [](Block* b) { Put(b, kOwnerSource, 2); },
     {{kOwnerSource, 1}},
     {kOwnerSource}},
    {"one setting, the same value",
     [](Block* b) { Put(b, kOwnerSource, 2); },
     [](Block* b) { Put(b, kOwnerSource, 2); },
     {{kOwnerSource, 2}},
     {}},
    {"two flags of one word",
     [](Block* b) { Put(b, kFirstFlag, 1); },
     [](Block* b) { Put(b, kSecondFlag, 1); },
     {{kFirstFlag, 1}, {kSecondFlag, 1}},
     {}},
    {"only the other sheet", [](Block*) {}, [](Block* b) { Put(b, kOwnerSource, 2); }, {{kOwnerSource, 2}}, {}},
};

TEST(SettingsBlockMerge, KeepsBothSheetsChangesAndNamesTheOverridden) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Block base(kPrinterSettingsBlockSize, 0);
    Put(&base, kOwnerSource, 0);
    // Both sheets start from the same block, so any difference from base is a change made by that
    // sheet.
    Block ours = base, stored = base;
    c.ours(&ours);
    c.theirs(&stored);
    // The merge writes its result into stored, so the other sheet's state has to be copied
    // beforehand for the text comparison.
    const Block theirs = stored;
    std::vector<SettingId> overridden;
    MergeSettingsBlockChanges(base.data(), ours.data(), stored.data(), &overridden);
    for (const auto& [id, value] : c.expected) EXPECT_EQ(Get(stored, id), value) << id;
    EXPECT_EQ(overridden, c.overridden);
    // The other sheet's text stays (this sheet never changes it).
    EXPECT_EQ(Text(stored, kOwnerName), Text(theirs, kOwnerName));
  }
}

}  // namespace
