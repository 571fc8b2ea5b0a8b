// Names and value texts of settings (see setting_texts.h).
#include "settings/conflict_actions/setting_texts.h"

#include <cstring>

#include "platform/win/base/win_memory.h"
#include "platform/win/module/win_resource.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/access/setting_values.h"
#include "settings/model/model_queries.h"
#include "settings/services/user_paper.h"

namespace {

// The type a caller of the access layer sees for the setting; 0 for an id
// without a descriptor.
SettingValueType OwnTypeOf(SettingId id) {
  // Both types start at 0, so an id that yields neither type returns 0, and ToOwnType then falls
  // back to the caller's type.
  SettingValueType valueType = 0, returnedType = 0;
  LookupSettingField(id, &valueType, &returnedType, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The returned type wins over the stored one because it is the width in which callers hand
  // values in.
  return returnedType != 0 ? returnedType : valueType;
}

// Decides in ToOwnType whether a value is widened with zeros or with its sign.
bool IsUnsignedType(SettingValueType type) {
  return type == kSettingTypeUInt16 || type == kSettingTypeUInt32 || type == kSettingTypeUInt8;
}

// For a number this points into the slot itself, so the pointer is good only as long as the slot
// lives and is not moved. Texts and font records are reached through the pointer the slot carries.
const void* SlotValue(const SettingValueSlot& slot) {
  return slot.type == kSettingTypeText || slot.type == kSettingTypeFontRecord ? slot.value : &slot.bytes;
}

// The value moved into the setting's own type, so that the model's options
// compare it in the width they expect; a negative value keeps its sign.
void ToOwnType(SettingId id, SettingValueType valueType, const void* value, SettingValueSlot* slot) {
  // Each type stands in for the other when it is missing: a setting without a type of its own
  // keeps the caller's, and a caller passing 0 means the value is already in the setting's type.
  SettingValueType own = OwnTypeOf(id);
  if (own == 0) own = valueType;
  if (valueType == 0) valueType = own;
  slot->type = own;
  slot->bytes = 0;
  slot->value = value;
  // These values are not converted; the slot only carries the caller's pointer, which must stay
  // valid while the slot is used.
  if (own == kSettingTypeText || own == kSettingTypeFontRecord || valueType == kSettingTypeText) return;
  // Widening to 64 bits first lets a later read in any narrower type find the right low bytes. A
  // 16-bit -5 becomes 0xFFFFFFFFFFFFFFFB and still reads as -5 in 32 bits, while an unsigned 65531
  // becomes 0xFFFB and stays positive.
  const int64_t v = IsUnsignedType(valueType) ? int64_t{ReadValueAsUInt32(valueType, value)}
                                              : int64_t{ReadValueAsInt32(valueType, value)};
  slot->bytes = static_cast<uint64_t>(v);
}

// A text cut at its first line feed (what follows describes the choice) and
// to the buffer.
void CopyCut(const WCHAR* text, WCHAR* out) {
  // The buffer behind `out` must hold kSettingTextChars characters. The text is bounded first, so
  // the search for the line feed runs on a terminated copy and the source stays untouched.
  BoundedText b;
  InitBoundedText(&b, out, kSettingTextChars);
  AppendBoundedText(&b, text);
  CutAtLineFeed(out);
}

// Needs a terminated text in `out`, since its length is where the new part begins. When the string
// cannot be loaded, the text stays as it was.
void AppendString(HMODULE module, UINT stringId, WCHAR* out) {
  WCHAR part[kResourceStringChars];
  if (LoadStringW(module, stringId, part, kResourceStringChars) <= 0) return;
  // The fields are filled in directly because InitBoundedText would write a terminator at the
  // start and lose the text already there.
  BoundedText b{out, kSettingTextChars, static_cast<int>(std::char_traits<WCHAR>::length(out))};
  AppendBoundedText(&b, part);
}

// Only the primary model is required; the secondary is handed on as it is, null included.
bool HasModel(const SettingsContext* context) {
  return context->model != nullptr && context->model->primary != nullptr;
}

// The name of the model record that describes the setting (its feature
// without a value, the option of the value with one).
int WriteModelText(const SettingsContext* context, SettingId id, const void* value, WCHAR* out) {
  if (!HasModel(context)) return 0;
  WCHAR* text = nullptr;
  // A result of 0 is success here, unlike in this file's own functions, which return 1. The text
  // then belongs to this function and is freed once copied.
  if (GetSettingOptionText(context->model->primary, context->model->secondary, id, value, &text) != 0) return 0;
  CopyCut(text, out);
  GlobalFree(text);
  return 1;
}

// The option text of the value; a value the model has no option for is shown
// as its number (or text), so that a message naming it can still be made.
int WriteOptionText(const SettingsContext* context, SettingId id, const SettingValueSlot& slot, WCHAR* out) {
  if (WriteModelText(context, id, SlotValue(slot), out)) return 1;
  // With divisor 1 the number is printed undivided. Types without a number text, such as a flag
  // bit, still give 0, so the caller gets no text.
  return FormatNumber(TRUE, 1, slot.type, SlotValue(slot), out, kSettingTextChars);
}

// Unlike a value, a name has no fallback: without a model, or without a feature for the setting,
// there is no name and the message that needs it fails.
int WriteSettingName(HMODULE module, const SettingsContext* context, SettingId id, WCHAR* out) {
  if (!WriteModelText(context, id, nullptr, out)) return 0;
  CutAtLineFeed(out);
  // Added after the cut, so that a line feed in the name cannot take this string away with it. A
  // string that does not load leaves the plain name, which still counts as success.
  if (id == setting_id::kPassedOn327 || id == setting_id::kFeedHintMode) AppendString(module, kStringNotSet, out);
  return 1;
}

// Whole millimetres of a length in tenths.
void WriteMillimetres(LONG tenths, WCHAR* out) {
  // Whole mode drops the last digit without rounding: 2970 gives "297" and 2159 gives "215". The
  // buffer must hold kNumberChars characters.
  FormatNumber(TRUE, 10, kSettingTypeSInt32, &tenths, out, kNumberChars);
}

// A user paper: its name, then its size (string 703).
int WriteUserPaperText(HMODULE module, const SettingsContext* context, WORD slotIndex, WCHAR* out) {
  SettingValueType type;
  UINT size;
  uint64_t name = 0, width = 0, length = 0;
  const auto n = static_cast<SettingId>(slotIndex);
  // Name, width and length of a user paper are three settings at the same offset from their first
  // ids, so the ids of each group must stay consecutive. If one read fails, nothing is written.
  if (GetSettingValue(setting_id::kUserPaperName0 + n, context->devMode, context->settings, &type, &size, &name) !=
          kSettingOk ||
      GetSettingValue(setting_id::kUserPaperWidth0 + n, context->devMode, context->settings, &type, &size, &width) !=
          kSettingOk ||
      GetSettingValue(setting_id::kUserPaperLength0 + n, context->devMode, context->settings, &type, &size, &length) !=
          kSettingOk) {
    return 0;
  }
  const WCHAR* nameText = nullptr;
  // The name arrives as a pointer stored in the 64-bit value, so its bytes are copied into a real
  // pointer. A null name is passed over by AppendBoundedText, leaving the blank and the size.
  std::memcpy(&nameText, &name, sizeof nameText);
  WCHAR w[kNumberChars], l[kNumberChars], dimensions[kSettingTextChars];
  WriteMillimetres(static_cast<LONG>(width), w);
  WriteMillimetres(static_cast<LONG>(length), l);
  if (!WriteResourceMessage(module, dimensions, kSettingTextChars, kStringUserPaperSize, w, l)) return 0;
  BoundedText b;
  InitBoundedText(&b, out, kSettingTextChars);
  // The name goes in first, so when the buffer runs out it is the size that is cut.
  AppendBoundedText(&b, nameText);
  AppendBoundedText(&b, u" ");
  AppendBoundedText(&b, dimensions);
  return 1;
}

// The sizes of the range record of the type keyed by the value (string 704),
// appended; nothing when the model has no such record.
void AppendRangeSize(HMODULE module, const SettingsContext* context, WORD rangeType, WORD key, WCHAR* out) {
  ModelRecord* record = nullptr;
  // Once loaded, the record has to be released on each way out of this function.
  if (LoadModelRecordByKey(false, context->model->primary, context->model->secondary, rangeType, key, 0, &record) !=
      0) {
    return;
  }
  // The cast below is valid only for a record of the requested range type, so any other type is
  // released and ignored.
  if (record->type != rangeType) {
    ReleaseModelRecord(record);
    return;
  }
  const auto* range = static_cast<const RangeRecord*>(record);
  WCHAR minW[kNumberChars], maxW[kNumberChars], minL[kNumberChars], maxL[kNumberChars];
  // The first point holds the lower bounds and the second the upper ones. All four texts are made
  // before the record is released, because `range` points into it.
  WriteMillimetres(range->point1.x, minW);
  WriteMillimetres(range->point2.x, maxW);
  WriteMillimetres(range->point1.y, minL);
  WriteMillimetres(range->point2.y, maxL);
  ReleaseModelRecord(record);
  WCHAR sizes[kSettingTextChars];
  if (!WriteResourceMessage(module, sizes, kSettingTextChars, kStringRangeSize, minW, maxW, minL, maxL)) return;
  BoundedText b{out, kSettingTextChars, static_cast<int>(std::char_traits<WCHAR>::length(out))};
  AppendBoundedText(&b, sizes);
}

// Loads straight into the caller's buffer of kSettingTextChars characters, which cuts a longer
// string.
int WriteResourceText(HMODULE module, UINT stringId, WCHAR* out) {
  return LoadStringW(module, stringId, out, kSettingTextChars) > 0 ? 1 : 0;
}

// Settings ImageOffset1 and ImageOffset2: which image offset the value of setting ImageOffsetSelect selects.
int WriteImageOffsetText(HMODULE module, const SettingsContext* context, SettingId id, WCHAR* out) {
  // The text depends on the current selection, not on the offset's own value. Selection 0 gives
  // strings 5200 and 5202, 1 gives 5200 and 5203, 2 gives 5201 and 5202, and any other value gives
  // 5201 and 5203.
  SettingValueSlot mode;
  if (!ReadSettingValueSlot(context, setting_id::kImageOffsetSelect, &mode)) return 0;
  const UINT m = ReadValueAsUInt32(mode.type, SlotValue(mode));
  if (id == setting_id::kImageOffset1)
    return WriteResourceText(module, m == 0 || m == 1 ? kStringImageOffset1 : kStringImageOffset1Reversed, out);
  return WriteResourceText(module, m == 0 || m == 2 ? kStringImageOffset2 : kStringImageOffset2Reversed, out);
}

int WriteValueText(BOOL withDimensions, HMODULE module, const SettingsContext* context, SettingId id,
                   const SettingValueSlot& slot, WCHAR* out) {
  const void* value = SlotValue(slot);
  // A text has no number, so 0 is used instead of reading its characters as one.
  const UINT number = slot.type == kSettingTypeText ? 0 : ReadValueAsUInt32(slot.type, value);
  switch (id) {
    case setting_id::kDmPaperSize:
    case setting_id::kOutputPaperSize:
      // User papers are described by their own settings instead of a model option, so their codes
      // are sorted out before the option lookup.
      if (IsUserPaperCode(number)) return WriteUserPaperText(module, context, GetUserPaperIndex(number), out);
      return WriteOptionText(context, id, slot, out);
    case setting_id::kDmCopies:
    case setting_id::kScalePercent: return FormatNumber(TRUE, 1, slot.type, value, out, kSettingTextChars);
    case setting_id::kBindingMarginFront:
    // These margins are in tenths and keep one decimal: 125 is shown as "12.5".
    case setting_id::kBindingMarginBack: return FormatScaledNumber(FALSE, 10, slot.type, value, out, kSettingTextChars);
    case setting_id::kDmDefaultSource:
    case setting_id::kPaperSource:
    case setting_id::kPassedOn389:
    case setting_id::kDuplexGateOption: {
      if (!WriteOptionText(context, id, slot, out)) return 0;
      // These two source values are shown without a size range even when dimensions are asked for.
      const bool without =
          (id == setting_id::kDmDefaultSource && number == 15) || (id == setting_id::kPaperSource && number == 258);
      // The model has to be checked again: WriteOptionText also succeeds without one by printing
      // the number, but AppendRangeSize reads the model's fields unchecked.
      if (withDimensions && !without && HasModel(context)) {
        AppendRangeSize(module, context, id == setting_id::kDuplexGateOption ? kRecordRangeB : kRecordRangeA,
                        static_cast<WORD>(number), out);
      }
      return 1;
    }
    case setting_id::kUserCode: {
      const auto* text = static_cast<const WCHAR*>(value);
      // A missing or empty code shows string 306, so the message does not end in a blank value.
      if (text != nullptr && text[0] != 0) {
        CopyCut(text, out);
        return 1;
      }
      return WriteResourceText(module, kStringNoText, out);
    }
    case setting_id::kImageOffset1:
    case setting_id::kImageOffset2: return WriteImageOffsetText(module, context, id, out);
    default:
      // The option group settings are printed as plain numbers, without asking the model for an
      // option text.
      if (id >= setting_id::kOptionGroup0 && id <= setting_id::kOptionGroup11)
        return FormatNumber(TRUE, 1, slot.type, value, out, kSettingTextChars);
      return WriteOptionText(context, id, slot, out);
  }
}

}  // namespace

// Reads the current value into a slot that SlotValue can be used on. For a text or font record the
// 64-bit value is a pointer; only the pointer is kept, not the characters.
int ReadSettingValueSlot(const SettingsContext* context, SettingId id, SettingValueSlot* slot) {
  if (context == nullptr || slot == nullptr) return 0;
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  if (GetSettingValue(id, context->devMode, context->settings, &type, &size, &value) != kSettingOk) return 0;
  slot->type = type;
  slot->bytes = value;
  slot->value = nullptr;
  if (type == kSettingTypeText || type == kSettingTypeFontRecord) std::memcpy(&slot->value, &value, sizeof slot->value);
  return 1;
}

// A null value asks for the setting's name, in which case the value type is ignored. `out` must
// hold kSettingTextChars characters and is an empty text whenever the result is 0.
int WriteSettingValueText(BOOL withDimensions, HMODULE module, const SettingsContext* context, SettingId id,
                          SettingValueType valueType, const void* value, WCHAR* out) {
  if (out == nullptr) return 0;
  out[0] = 0;
  if (context == nullptr) return 0;
  if (value == nullptr) return WriteSettingName(module, context, id, out);
  SettingValueSlot slot;
  ToOwnType(id, valueType, value, &slot);
  if (!WriteValueText(withDimensions, module, context, id, slot, out)) {
    // A builder may have written part of its text before failing, so the buffer is emptied again.
    out[0] = 0;
    return 0;
  }
  // This cut also covers texts that did not go through CopyCut, such as a user paper's name or a
  // loaded string.
  CutAtLineFeed(out);
  return 1;
}

int FormatSettingValueText(BOOL withDimensions, HMODULE module, const SettingsContext* context, WCHAR** out,
                           SettingId id, SettingValueType valueType, const void* value) {
  if (out == nullptr) return 0;
  *out = nullptr;
  WCHAR text[kSettingTextChars];
  // The text is built on the stack first, so a failure leaves no block to free.
  if (!WriteSettingValueText(withDimensions, module, context, id, valueType, value, text)) return 0;
  *out = CopyTextToBlock(text, kSettingTextChars);
  return *out != nullptr ? 1 : 0;
}

int FormatSettingNameAndValue(WCHAR** out, HMODULE module, const SettingsContext* context, SettingId id) {
  if (out == nullptr) return 0;
  *out = nullptr;
  SettingValueSlot current;
  WCHAR name[kSettingTextChars], value[kSettingTextChars];
  // The order matters: the value text is made from `current`, which is filled only when the read
  // before it succeeds.
  if (!ReadSettingValueSlot(context, id, &current) ||
      !WriteSettingValueText(FALSE, module, context, id, 0, nullptr, name) ||
      !WriteSettingValueText(FALSE, module, context, id, current.type, SlotValue(current), value)) {
    return 0;
  }
  return FormatResourceMessage(module, out, kMessageChars, kStringNameAndValue, name, value);
}

// FormatSettingListText skips these settings; AppendSettingLine itself does not check for them.
bool IsSettingLeftOutOfLists(SettingId id) {
  return id == setting_id::kPassedOn346 || id == setting_id::kPassedOn348 || id == setting_id::kFeatureLevel;
}

int AppendSettingLine(HMODULE module, const SettingsContext* context, SettingId id, SettingValueType valueType,
                      const void* value, BoundedText* text) {
  // Declared outside the branch because `value` may point into it until the value text has been
  // written.
  SettingValueSlot current;
  if (value == nullptr) {
    if (!ReadSettingValueSlot(context, id, &current)) return 0;
    valueType = current.type;
    value = SlotValue(current);
  }
  WCHAR name[kSettingTextChars], valueText[kSettingTextChars];
  if (!WriteSettingValueText(TRUE, module, context, id, 0, nullptr, name) ||
      !WriteSettingValueText(TRUE, module, context, id, valueType, value, valueText)) {
    return 0;
  }
  // Large enough that no line is cut here: name, value and line format have at most 127 characters
  // each, 381 together, and the buffer holds 384.
  WCHAR line[2 * kSettingTextChars + kResourceStringChars];
  if (!WriteResourceMessage(module, line, static_cast<int>(std::size(line)), kStringListLine, name, valueText)) {
    return 0;
  }
  // What no longer fits in the list is cut, yet the line still counts as made.
  AppendBoundedText(text, line);
  return 1;
}

int FormatSettingListText(WCHAR** out, HMODULE module, const SettingsContext* context, const WORD* ids, int n,
                          int stringId) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (context == nullptr || ids == nullptr) return 0;
  WCHAR lines[kMessageChars];
  BoundedText text;
  InitBoundedText(&text, lines, kMessageChars);
  int made = 0;
  // A positive n counts the entries; with 0 or less the list must end in a zero id. A zero inside
  // a counted list is skipped, not taken as its end.
  for (int i = 0; n > 0 ? i < n : ids[i] != 0; ++i) {
    const SettingId id = ids[i];
    if (id == 0 || IsSettingLeftOutOfLists(id)) continue;
    bool repeat = false;
    // Only the first mention of a setting makes a line, so the ids 5, 7, 5 give two lines.
    for (int j = 0; j < i && !repeat; ++j) repeat = ids[j] == id;
    if (repeat) continue;
    // A setting whose name or value cannot be written is left out without failing the rest of the
    // list.
    made += AppendSettingLine(module, context, id, 0, nullptr, &text);
  }
  // With no line at all there is no message, rather than one with an empty list.
  if (made == 0) return 0;
  // Tested before the cast below, which would turn the negative marker into a large string id.
  if (stringId == kPlainListText) {
    *out = CopyTextToBlock(lines, kMessageChars);
    return *out != nullptr ? 1 : 0;
  }
  // The lines and the text around them share one block of kMessageChars characters, so with a very
  // long list the end of the message is cut.
  return FormatResourceMessage(module, out, kMessageChars, static_cast<UINT>(stringId), lines);
}
