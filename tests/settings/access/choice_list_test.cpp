// Choice lists: lists described by feature handlers and by the model, the
// stamp names, user papers with their sizes, item accessors, and the icons
// of option pictures.
#include <string>
#include <vector>

#include "settings/access/setting_names.h"
#include "settings/choices/choices_fixture.h"
#include "settings/choices/icon_dib.h"
#include "settings/choices/setting_choice_list.h"
#include "settings/model/model_interface.h"
#include "settings/store/stamp_store.h"

namespace pk::test {
namespace {

// The fixture adds list helpers to ChoicesTest, whose current_, model_, module_, devMode() and
// settings() feed each build. Tests that check ownership read GlobalLiveBlocks before Build and
// again after FreeChoiceList, so values and texts of a list must be read before it is freed.
class ChoiceListTest : public ChoicesTest {
 protected:
  // Passes a count of 0 and no texts, which is enough when a handler or the model describes the
  // list. A setting whose caller supplies the items gets null from here and needs the direct call
  // with a count and texts.
  SettingChoiceList* Build(SettingId id) {
    return BuildSettingChoiceList(current_, model_, id, module_, 0, nullptr, devMode(), settings());
  }
  // Reads the value cell with the width of the list's own type. A missing item gives 0xDEAD, so a
  // wrong index shows up as a failed comparison and not as a crash.
  static uint32_t ItemValue(const SettingChoiceList* list, INT n) {
    const ChoiceItem* item = GetChoiceItem(list, n);
    return item ? ReadValueAsUInt32(list->valueType, &item->value) : 0xDEADu;
  }
  // For text lists the integer value is really the address of a text, so this suits only lists of
  // kSettingTypeText whose values are set. The marker for a missing item differs from the empty
  // text, which is a legitimate value.
  static std::u16string ItemTextValue(const SettingChoiceList* list, INT n) {
    const ChoiceItem* item = GetChoiceItem(list, n);
    return item ? Wide(reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(item->value))) : u"<no item>";
  }
};

TEST_F(ChoiceListTest, CopiesAreARangeFromTheHandler) {
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  SettingChoiceList* list = Build(setting_id::kDmCopies);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->id, 12);
  EXPECT_EQ(GetChoiceListKind(list), 4);
  // The range is held as three items and not as one item per number: item 0 carries the lower
  // bound 1 and item 1 the upper bound 999.
  ASSERT_EQ(GetChoiceListCount(list), 3);
  EXPECT_EQ(list->valueType, kSettingTypeInt16);
  EXPECT_EQ(ItemValue(list, 0), 1u);
  EXPECT_EQ(ItemValue(list, 1), 999u);  // the default model's maximum
  EXPECT_EQ(ItemValue(list, 2), 1u);
  EXPECT_EQ(FreeChoiceList(list), 1);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
}

TEST_F(ChoiceListTest, SettingWithoutListOperationTakesTheModelFeature) {
  // dmDuplex has a handler, but not for its list.
  WORD kind = 0, options = 0;
  const WCHAR* title = nullptr;
  ModelRecord* feature = nullptr;
  ModelInterfaceStatus status = 0;
  // The title points into the feature record, so its text is copied at once for the later
  // comparison by content, while the pointer itself is kept for the comparison by address.
  ASSERT_EQ(GetModelFeature(model_, setting_id::kDmDuplex, &kind, &options, &title, &feature, &status), 1);
  const std::u16string modelTitle = Wide(title);

  // The feature stays alive while the list is checked: a freed title's
  // address may come back for the list's own copy.
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  SettingChoiceList* list = Build(setting_id::kDmDuplex);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Wide(GetChoiceListTitle(list)), modelTitle);
  EXPECT_NE(GetChoiceListTitle(list), title);  // a copy of its own
  EXPECT_EQ(GetChoiceListKind(list), kind);
  ASSERT_EQ(GetChoiceListCount(list), 3);
  for (INT n = 0; n < 3; ++n) {
    // Items count from 0 and model options from 1, so item 0 is checked against option 1, and the
    // three values are 1, 2 and 3.
    EXPECT_EQ(ItemValue(list, n), static_cast<uint32_t>(n + 1));
    WCHAR* name = nullptr;
    BYTE* value = nullptr;
    WORD type = 0;
    // The call answers 0 on success and hands over two blocks, the name and the value. Both have
    // to be freed in this loop, or the block count at the end would be off by two for each option.
    ASSERT_EQ(LoadSettingOptionValue(model_->primary, model_->secondary, setting_id::kDmDuplex,
                                     static_cast<WORD>(n + 1), &name, &value, &type),
              0);
    EXPECT_EQ(Wide(GetChoiceItemText(list, n)), Wide(name));
    GlobalFree(name);
    GlobalFree(value);
  }
  FreeChoiceList(list);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
  // The record was obtained before the block count was taken, so it belongs to the baseline.
  // Releasing it any earlier would make the comparison fail.
  ReleaseModelRecord(feature);
}

TEST_F(ChoiceListTest, TheThirdItemOfAFreeValueListHasNoValue) {
  // Scaling: minimum, maximum, and a third option that only names the value.
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  SettingChoiceList* list = Build(setting_id::kDmScale);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetChoiceListKind(list), kChoiceKindFreeValue);
  ASSERT_EQ(GetChoiceListCount(list), 3);
  EXPECT_EQ(ItemValue(list, 0), 25u);
  EXPECT_EQ(ItemValue(list, 1), 400u);
  // The cell is compared directly, so the whole stored value must be 0 and not just the part a
  // typed read would see. The number 100 exists only as the item's text.
  EXPECT_EQ(GetChoiceItem(list, 2)->value, 0u);
  EXPECT_EQ(Wide(GetChoiceItemText(list, 2)), u"100");
  FreeChoiceList(list);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
}

TEST_F(ChoiceListTest, AFreeValueListOfTextsKeepsNoTextValues) {
  // The list would not free them, so it keeps none.
  ddd::ModelWriter w = SmallWriter();
  std::vector<uint16_t> options;
  // Each option has the same text as its name and as its value. The model therefore does offer
  // text values, and the zeros found below come from building the list.
  for (const char* text : {"from", "to", "named"})
    options.push_back(w.AddOption(14, ddd::Text::Plain(text), 0, 0, ddd::Value::Str(ddd::Text::Plain(text))));
  // The feature is filed under 7, the id of dmOrientation, which is why Build finds it by that
  // setting.
  w.AddFeature(4, 7, ddd::Text::Plain("Free text"), 6, 1, options);
  UseModel(u"Free texts", w);
  // Counted after UseModel, so that memory taken for the new model is not mistaken for a leak of
  // the list.
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  SettingChoiceList* list = Build(setting_id::kDmOrientation);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(GetChoiceListCount(list), 3);
  EXPECT_EQ(list->valueType, kSettingTypeText);
  for (INT n = 0; n < 3; ++n) EXPECT_EQ(GetChoiceItem(list, n)->value, 0u) << n;
  EXPECT_EQ(Wide(GetChoiceItemText(list, 1)), u"to");
  FreeChoiceList(list);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
}

TEST_F(ChoiceListTest, StampNamesFollowTheNoStampItem) {
  DWORD stamps = 0, size = 0;
  // The first call has no buffer and only learns the number of stamps and the bytes their names
  // need. The second call fills a buffer made from that size.
  ListStampNames(current_, nullptr, &stamps, &size, model_);
  // The size is in bytes and a WCHAR takes two, so 20 bytes become 10 characters plus one spare.
  // The spare one stays zero and keeps the buffer from being empty when the size is 0.
  std::vector<WCHAR> names(size / 2 + 1);
  ASSERT_EQ(ListStampNames(current_, names.data(), &stamps, &size, model_), kStampOk);
  // Without at least one stamp the loop below would compare nothing and the test would pass on the
  // first item alone.
  ASSERT_GT(stamps, 0u);

  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  SettingChoiceList* list = Build(setting_id::kStampName);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(GetChoiceListCount(list), static_cast<INT>(stamps + 1));
  EXPECT_EQ(list->valueType, kSettingTypeText);
  EXPECT_EQ(Wide(GetChoiceItemText(list, 0)), u"(None)");
  // Only this item shows one thing and stores another: the text is "(None)", the value an empty
  // name. For the stamps, text and value are both the name.
  EXPECT_EQ(ItemTextValue(list, 0), u"");
  const WCHAR* name = names.data();
  for (INT n = 1; n <= static_cast<INT>(stamps); ++n) {
    EXPECT_EQ(Wide(GetChoiceItemText(list, n)), Wide(name)) << n;
    EXPECT_EQ(ItemTextValue(list, n), Wide(name)) << n;
    // The names lie one behind the other, each with its terminator, so a name of 6 characters
    // moves the pointer by 7. The stamp count ends the loop, not an empty name.
    name += std::u16string(name).size() + 1;
  }
  FreeChoiceList(list);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
}

TEST_F(ChoiceListTest, OnlyTheFirstTenUserPapersGetTheirSize) {
  // Twelve options of user paper codes: all ten slots, then two of them again.
  const uint16_t codes[12] = {262, 263, 264, 265, 266, 287, 288, 289, 290, 291, 262, 263};
  ddd::ModelWriter w = SmallWriter();
  std::vector<uint16_t> options;
  for (uint16_t code : codes) {
    // The size is tested before the option is added, so papers are written for options 0 to 9
    // only. Options 10 and 11 repeat codes 262 and 263 and rely on the papers already there.
    if (options.size() < 10) AddWriterPaper(&w, code, "Paper " + std::to_string(code), 900, 1480);
    options.push_back(w.AddOption(14, ddd::Text::Plain("Option " + std::to_string(options.size())), 10, code,
                                  ddd::Value::I16(static_cast<int16_t>(code))));
  }
  w.AddFeature(4, 8, ddd::Text::Plain("Paper size"), 1, 1, options);
  UseModel(u"Twelve papers", w);
  // Slot ids are reached by adding the slot number to the first id, so the ten ids of widths,
  // lengths and names must each stay consecutive.
  for (int slot = 0; slot < 10; ++slot) {
    Set(static_cast<SettingId>(setting_id::kUserPaperWidth0 + slot), 2100 + slot * 10);
    Set(static_cast<SettingId>(setting_id::kUserPaperLength0 + slot), 2970 + slot);
    PutText(static_cast<SettingId>(setting_id::kUserPaperName0 + slot), u"Slot " + std::u16string(1, u'A' + slot));
  }

  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  SettingChoiceList* list = Build(setting_id::kDmPaperSize);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(GetChoiceListCount(list), 12);
  EXPECT_EQ(Wide(GetChoiceItemText(list, 0)), u"Slot A (210 x 297 mm)");
  EXPECT_EQ(Wide(GetChoiceItemText(list, 1)), u"Slot B (211 x 297 mm)");
  // Sizes are stored in tenths of a millimetre and cut, not rounded: slot 9 has 2190 by 2979,
  // which is shown as 219 x 297 although the length is 297.9.
  EXPECT_EQ(Wide(GetChoiceItemText(list, 9)), u"Slot J (219 x 297 mm)");
  // The limit goes by the position in the list and not by the code. Code 262 got its slot name as
  // item 0, but as item 10 it keeps the option name from the model, and its value is still 262.
  EXPECT_EQ(Wide(GetChoiceItemText(list, 10)), u"Option 10");
  EXPECT_EQ(Wide(GetChoiceItemText(list, 11)), u"Option 11");
  EXPECT_EQ(ItemValue(list, 10), 262u);
  FreeChoiceList(list);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
}

TEST_F(ChoiceListTest, ItemAccessorsGiveNoneOutsideTheItems) {
  SettingChoiceList* list = Build(setting_id::kDmCopies);
  ASSERT_NE(list, nullptr);
  EXPECT_NE(GetChoiceItem(list, 2), nullptr);
  EXPECT_EQ(GetChoiceItem(list, 3), nullptr);  // the count
  EXPECT_EQ(GetChoiceItem(list, -1), nullptr);
  EXPECT_EQ(GetChoiceItemText(list, -1), nullptr);
  EXPECT_EQ(GetChoiceItemIcon(list, 3), nullptr);
  EXPECT_EQ(GetChoiceItemPalette(list, 3), nullptr);
  EXPECT_EQ(GetChoiceItem(nullptr, 0), nullptr);
  EXPECT_EQ(GetChoiceItemText(nullptr, 0), nullptr);
  const INT count = list->count;
  list->count = -1;  // not set
  EXPECT_EQ(GetChoiceItem(list, 0), nullptr);
  // The count is put back before the list is freed, so that FreeChoiceList sees the list as it was
  // built.
  list->count = count;
  FreeChoiceList(list);
}

TEST_F(ChoiceListTest, NoListWithoutPrinterRowOrItems) {
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  EXPECT_EQ(BuildSettingChoiceList(nullptr, model_, setting_id::kDmCopies, module_, 0, nullptr, devMode(), settings()),
            nullptr);
  EXPECT_EQ(BuildSettingChoiceList(current_, model_, 9999, module_, 0, nullptr, devMode(), settings()), nullptr);
  // Setting 305 is described by its caller: no count, no list.
  EXPECT_EQ(Build(setting_id::kLabelFontFaceName), nullptr);
  const WCHAR* texts[] = {u"First", u"Second", nullptr};
  // The caller's count decides how many texts become items: 2 here, although the array has a
  // third, null entry.
  SettingChoiceList* list = BuildSettingChoiceList(current_, model_, setting_id::kLabelFontFaceName, module_, 2, texts,
                                                   devMode(), settings());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Wide(GetChoiceItemText(list, 1)), u"Second");
  FreeChoiceList(list);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
}

TEST_F(ChoiceListTest, FailedAllocationsLeaveNothingBehind) {
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  // Each round lets a later allocation fail, so the build is broken off at a different step every
  // time and must give back what it had taken so far.
  for (unsigned n = 1; n <= 12; ++n) {
    pk::seams::FailNthAllocation(n);
    SettingChoiceList* list = Build(setting_id::kStampName);
    // Switching the failure off comes first, because a round may end with the failure still
    // pending, and it would then hit a later allocation.
    pk::seams::FailNthAllocation(0);
    // The list may be null here. The test does not ask whether the build succeeded, only that
    // nothing stays allocated.
    FreeChoiceList(list);
    EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks) << n;
  }
}

}  // namespace
}  // namespace pk::test
