// The numbers a choice list offers (see offered_numbers.h).
#include "settings/choices/offered_numbers.h"

#include <algorithm>
#include <cstring>

#include "settings/choices/setting_choice_list.h"

namespace {

// Display kinds whose first two items are the minimum and the maximum.
constexpr WORD kKindRange = 4;

// An item's value in the list's number type; false for texts and model values.
bool ItemNumber(SettingValueType type, uint64_t raw, int64_t* out) {
  switch (type) {
    case kSettingTypeInt16: *out = static_cast<int16_t>(raw); return true;
    case kSettingTypeUInt16: *out = static_cast<uint16_t>(raw); return true;
    case kSettingTypeUInt8: *out = static_cast<uint8_t>(raw); return true;
    case kSettingTypeUInt32: *out = static_cast<uint32_t>(raw); return true;
    case kSettingTypeInt32:
    case kSettingTypeSInt32:
    case kSettingTypeFontField: *out = static_cast<int32_t>(raw); return true;
    default: return false;
  }
}

// The text up to its first line end: option texts may carry a comment below.
std::u16string FirstLine(const WCHAR* text) {
  std::u16string line;
  for (size_t k = 0; text && text[k] && text[k] != u'\n' && text[k] != u'\r'; ++k) line.push_back(text[k]);
  return line;
}

}  // namespace

int GetOfferedNumbers(HANDLE printer, DeviceModel* model, SettingId id, void* devMode, void* settings,
                      OfferedNumbers* out) {
  if (!out || !printer || !model) return 0;
  *out = OfferedNumbers{};
  const ChoiceListPtr held(BuildSettingChoiceList(printer, model, id, nullptr, 0, nullptr, devMode, settings));
  const SettingChoiceList* list = held.get();
  if (!list) return 0;
  const WORD kind = GetChoiceListKind(list);
  const INT count = GetChoiceListCount(list);
  // The list's type is that of its last item: a free value whose default is
  // a text is a text setting.
  const bool range = kind == kKindRange || kind == kChoiceKindFreeValue;
  bool numbers = kind != 0 && count > 0 && list->items && (!range || count >= 2);
  OfferedNumbers offered;
  offered.range = range;
  for (INT n = 0; numbers && n < (range ? 2 : count); ++n) {
    int64_t v = 0;
    numbers = ItemNumber(list->valueType, list->items[n].value, &v);
    offered.values.push_back(v);
    if (!range) offered.texts.push_back(FirstLine(list->items[n].text));
  }
  offered.title = FirstLine(GetChoiceListTitle(list));
  // A range whose ends are the wrong way round judges nothing.
  if (!numbers || (range && offered.values[0] > offered.values[1])) return 0;
  *out = std::move(offered);
  return 1;
}

bool IsNumberOffered(const OfferedNumbers& offered, int64_t value) {
  if (offered.range) return offered.values.size() == 2 && value >= offered.values[0] && value <= offered.values[1];
  return std::find(offered.values.begin(), offered.values.end(), value) != offered.values.end();
}
