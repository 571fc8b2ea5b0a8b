// Writing resolutions and value lists into the settings, the related ids of
// a change, and the rules of the few settings the driver itself knows.
#include "settings/conflicts/conflict_resolution.h"

#include <cstring>

#include "platform/win/windows.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/access/setting_values.h"
#include "settings/conflicts/conflict_values.h"
#include "settings/model/model_queries.h"
#include "settings/services/os_version.h"
#include "settings/store/stamp_store.h"

namespace {

// The range runs from first to last, both ends included. count tells how many places of ids are in
// use; the unused places are zero and must not be read as ids.
struct RelatedIds {
  SettingId first;
  SettingId last;
  WORD ids[4];
  WORD count;
};
// The ranges must not overlap, because the lookup stops at the first entry that contains the id.
// Setting 275, for example, falls into 274 to 277 and yields 271, 270 and 293. An entry holds at
// most four ids.
constexpr RelatedIds kRelatedIds[] = {
    {272, 272, {271, 270, 293, 482}, 4},
    {274, 277, {271, 270, 293}, 3},
    {282, 285, {271, 270, 293}, 3},
    {482, 482, {271, 270, 293}, 3},
    {278, 281, {293, 270}, 2},
    {296, 296, {297}, 1},
    {301, 301, {300}, 1},
    {303, 303, {456}, 1},
    {454, 454, {296, 297}, 2},
    {36865, 36867, {296, 297}, 2},
    {457, 457, {270}, 1},
    {1025, 1025, {1031}, 1},
};

// The current value of a setting as a number, and the current text of 297.
struct StampSettings {
  // Stays 0 when the caller did not ask for it, so a rule may test it only after ReadStampSettings
  // was called with withPoster set.
  int64_t poster = 0;  // setting LayoutMode
  bool hasStampName = false;
  const WCHAR* stampName = nullptr;  // setting StampNameField, inside the DEVMODE
};

// Fills the struct from the current settings, not from the value being checked. A failed read or a
// value that is no text answers false, and the calling rule turns that into failure 1. An empty or
// null text is no failure: it only leaves hasStampName false.
bool ReadStampSettings(const SettingsContext* context, bool withPoster, StampSettings* out) {
  if (withPoster && ReadSettingNumber(context, nullptr, setting_id::kLayoutMode, &out->poster) != kSettingOk)
    return false;
  ConflictValue name{};
  if (ReadCurrentSettingValue(context, setting_id::kStampNameField, &name) != kSettingOk ||
      name.type != kSettingTypeText)
    return false;
  out->stampName = static_cast<const WCHAR*>(name.value);
  WCHAR first = 0;
  // The first character is copied out bytewise, so the text's address need not be aligned. A zero
  // there means an empty name.
  if (out->stampName != nullptr) std::memcpy(&first, out->stampName, sizeof first);
  out->hasStampName = first != 0;
  return true;
}

// Looks only at the value handed in and does not fall back to the current setting, unlike
// ReadSettingNumber. On false the number is left as the caller set it.
bool ReadGivenNumber(const SettingValueRef* valueRef, int64_t* number) {
  return valueRef->value != nullptr && ReadConflictNumber(valueRef->valueType, valueRef->value, number);
}

// Callers that do not want the written ids pass null, which counts as success. The room must match
// the one the list was started in, since the list functions tell inline from heap storage by it.
WORD AddIds(WORD** ids, WORD* count, const WORD* list, WORD n) {
  if (ids == nullptr || count == nullptr) return kIdListOk;
  return AddSettingIdsToList(kIdListRoom, ids, count, list, n);
}

bool IsOldPlatform(DWORD code) {
  return code == kPlatform9xOld || code == kPlatform9x40 || code == kPlatformNtOld || code == kPlatformNt4;
}

}  // namespace

// Every write in this file goes through here, so the choice of size and the special form of texts
// stay in one place.
WORD StoreSettingValue(const SettingsContext* context, const SettingValueRef* valueRef) {
  if (context == nullptr || valueRef == nullptr || valueRef->value == nullptr) return 1;
  // Font records are not written this way; texts go by their address.
  if (valueRef->valueType == kSettingTypeFontRecord) return 1;
  // A size of 0 means that the type has no writable form, so the write is refused before the
  // settings are touched.
  const UINT size = static_cast<UINT>(GetValueByteSize(valueRef->value, valueRef->valueType, -1));
  if (size == 0) return 1;
  const WCHAR* text = static_cast<const WCHAR*>(valueRef->value);
  // For a text the setter gets the address of the local pointer, not of the characters, while size
  // still counts the bytes of the text. Numbers are passed by the address of their bytes.
  const void* value = valueRef->valueType == kSettingTypeText ? static_cast<const void*>(&text) : valueRef->value;
  return SetSettingValue(valueRef->id, context->devMode, context->settings, valueRef->valueType, size, value) ==
                 kSettingOk
             ? 0
             : 1;
}

// Only the first matching entry is used. A setting without an entry leaves the list unchanged and
// still answers 0. Ids already in the list are not added twice.
WORD AddRelatedSettingIds(SettingId id, ConstraintResult* result) {
  if (result == nullptr) return 1;
  for (const RelatedIds& entry : kRelatedIds) {
    if (id < entry.first || id > entry.last) continue;
    return AddSettingIdsToList(kRelatedIdRoom, &result->relatedIds, &result->relatedCount, entry.ids, entry.count) ==
                   kIdListOk
               ? 0
               : 2;
  }
  return 0;
}

// Conditions are read here as assignments: each one's data is written to its setting. A failure in
// the middle leaves the earlier conditions written and their ids collected.
WORD ApplyResolution(const SettingsContext* context, const ConstraintRecord* constraint, WORD** ids, WORD* count) {
  if (context == nullptr || constraint == nullptr) return kResolutionFailed;
  if (constraint->conditionCount == 0 || constraint->conditions == nullptr) return kResolutionNothing;
  for (WORD k = 0; k < constraint->conditionCount; ++k) {
    const ConditionItem& c = constraint->conditions[k];
    // A value shorter than its type's width cannot be written.
    const UINT width = ConflictNumberWidth(c.valueType);
    // Texts have width 0 and so skip the size test. A 4-byte number in a 2-byte item is refused,
    // as the write would otherwise read past the item.
    if (c.data == nullptr || (width != 0 && c.itemSize < width)) return kResolutionFailed;
    const SettingValueRef value{c.settingId, c.valueType, c.data};
    if (StoreSettingValue(context, &value) != 0) return kResolutionFailed;
    // The id is added after the write succeeded, so the list names only settings that were really
    // written.
    if (ids != nullptr && count != nullptr && AddSettingIdToList(c.settingId, kIdListRoom, ids, count) != kIdListOk)
      return kResolutionListFailed;
  }
  return kResolutionApplied;
}

// Each record is loaded, applied and released before the next one, in the order of the keys. When
// two constraints write the same setting, the later key wins.
WORD ApplyConstraintResolutions(BOOL typeSeven, const SettingsContext* context, WORD** ids, WORD* count,
                                const WORD* keys, WORD n) {
  if (context == nullptr || context->model == nullptr || (n > 0 && keys == nullptr)) return kResolutionFailed;
  const WORD type = typeSeven ? kRecordConstraintA : kRecordConstraintB;
  bool applied = false;
  for (WORD k = 0; k < n; ++k) {
    ModelRecord* record = nullptr;
    if (LoadModelRecordByKey(false, context->model->primary, context->model->secondary, type, keys[k], 0, &record) != 0)
      return kResolutionFailed;
    const WORD answer = ApplyResolution(context, static_cast<const ConstraintRecord*>(record), ids, count);
    // Released before the answer is judged, so the failure return below does not leak the record.
    FreeModelRecord(&record, -1);
    if (answer == kResolutionApplied) applied = true;
    else if (answer != kResolutionNothing) return kResolutionFailed;
  }
  return applied ? kResolutionApplied : kResolutionNothing;
}

// An empty list is answered before the pointers are checked, so n = 0 may come with null values.
WORD ApplyValueList(const SettingsContext* context, WORD** ids, WORD* count, WORD n, const SettingValueRef* values) {
  if (n == 0) return kResolutionNothing;
  if (context == nullptr || values == nullptr) return kResolutionFailed;
  for (WORD k = 0; k < n; ++k) {
    if (StoreSettingValue(context, &values[k]) != 0) return kResolutionFailed;
    if (ids != nullptr && count != nullptr && AddSettingIdToList(values[k].id, kIdListRoom, ids, count) != kIdListOk)
      return kResolutionFailed;
  }
  return kResolutionApplied;
}

// The order decides who wins when a setting is written more than once: the resolutions overwrite
// the new value, and the extra values overwrite both. A null value in valueRef skips the first
// step.
WORD ApplyChangeWithResolutions(HANDLE owner, const SettingsContext* context, const SettingValueRef* valueRef, WORD n,
                                const SettingValueRef* values, WORD** ids, WORD* count,
                                const ConstraintResult* result) {
  (void)owner;  // nothing is shown while writing
  if (context == nullptr || valueRef == nullptr || result == nullptr) return kResolutionFailed;
  if (valueRef->value != nullptr) {
    if (StoreSettingValue(context, valueRef) != 0) return kResolutionFailed;
    if (ids != nullptr && count != nullptr && AddSettingIdToList(valueRef->id, kIdListRoom, ids, count) != kIdListOk)
      return kResolutionFailed;
  }
  // The calls are joined by ||, so the first failure keeps the later lists from being written.
  // "Nothing to write" (3) is no failure, so the function answers 4 even if all lists were empty.
  if (ApplyConstraintResolutions(TRUE, context, ids, count, result->typeSevenKeys, result->typeSevenCount) ==
          kResolutionFailed ||
      ApplyConstraintResolutions(FALSE, context, ids, count, result->typeEightKeys, result->typeEightCount) ==
          kResolutionFailed ||
      ApplyValueList(context, ids, count, n, values) == kResolutionFailed)
    return kResolutionFailed;
  return kResolutionApplied;
}

// A rule either leaves the switch with break, after which its status and ids are stored, or
// returns early and leaves the result and the id list untouched. A null value asks about the
// setting itself, a given one about that choice, and several rules differ between the two.
WORD CheckSpecialSettings(HANDLE owner, const SettingsContext* context, const SettingValueRef* valueRef,
                          const ConstraintResult* previousResult, ConstraintResult* result, WORD** ids, WORD* count) {
  (void)previousResult;
  if (context == nullptr || valueRef == nullptr || result == nullptr) return 1;
  const SettingId id = valueRef->id;
  const bool given = valueRef->value != nullptr;
  WORD status = 0;
  WORD added[2] = {};
  WORD addedCount = 0;
  StampSettings stamp;

  switch (id) {
    case 293: {
      int64_t value = 0;
      // Only the low word is compared, so 0x00010003 counts as 3 as well. Without a value, or with
      // another one, the status stays 0 and the platform is not asked.
      if (given && ReadGivenNumber(valueRef, &value) && (value & 0xFFFF) == 3) {
        DWORD platform = 0;
        if (GetOsPlatformCode(&platform) != 1) return 1;
        status = IsOldPlatform(platform) ? kConflictStatusDisabled : kConflictStatusFree;
      }
      break;
    }
    case 321: {
      if (!ReadStampSettings(context, false, &stamp)) return 1;
      int64_t value = 0;
      // Choosing 1 while a stamp name is set asks first; any other value, or an empty name, is
      // free. Id 297 is reported in both cases because the answer depends on it.
      const bool one = given && ReadGivenNumber(valueRef, &value) && value == 1;
      status = one && stamp.hasStampName ? kConflictStatusAsk : kConflictStatusFree;
      added[addedCount++] = 297;
      break;
    }
    case 1026:
    // These two have a rule that sets status 0 and adds no ids. Moving them to the default would
    // answer 6 instead of 0.
    case 1042: break;
    case 454:
    case kStampEditId: {
      if (!ReadStampSettings(context, true, &stamp)) return 1;
      // Only the check without a value can disable these settings; a given value is free whatever
      // the layout or the name.
      status = !given && (stamp.poster == 1 || !stamp.hasStampName) ? kConflictStatusDisabled : kConflictStatusFree;
      added[addedCount++] = 296;
      added[addedCount++] = 297;
      break;
    }
    case 452: status = kConflictStatusHidden; break;
    case 1035:
      // With a value, or before Windows Vista, the setting counts as one without a built-in rule.
      if (given || !IsWindowsVistaOrLater()) return kNoBuiltInRule;
      status = kConflictStatusHidden;
      break;
    case kStampAddId: {
      DWORD stored = 0;
      if (CountStoredStamps(owner, &stored, context->model) != kStampOk) return 1;
      if (!ReadStampSettings(context, true, &stamp)) return 1;
      // The layout is tested before the number of stamps, so a full store does not matter while
      // the setting is disabled. With 31 stored stamps adding is free; with 32 the status becomes
      // kConflictStatusAskOrRefuse.
      if (!given && stamp.poster == 1) {
        status = kConflictStatusDisabled;
        added[addedCount++] = 296;
      } else if (stored < kStampStoreLimit) {
        status = kConflictStatusFree;
      } else {
        status = kConflictStatusAskOrRefuse;
        added[addedCount++] = 297;
      }
      break;
    }
    case kStampDeleteId: {
      if (!ReadStampSettings(context, true, &stamp)) return 1;
      bool disabled = !given && (stamp.poster == 1 || !stamp.hasStampName);
      // The store is searched only when the name is not empty and the layout has not already
      // disabled the setting.
      if (!given && !disabled) {
        // The built-in stamps are seeded into every store.
        const int stored = IsStampNameStored(owner, stamp.stampName, context->model);
        disabled = stored != kStampOk && stored != kStampBuiltInName;
      }
      status = disabled ? kConflictStatusDisabled : kConflictStatusFree;
      added[addedCount++] = 296;
      added[addedCount++] = 297;
      break;
    }
    case 298:
    case 301:
    case 303:
    case 1025: {
      // Their checks read these settings; a failed read is a failure.
      int64_t ignored = 0;
      ConflictValue text{};
      if (id == setting_id::kStampName) {
        if (!ReadStampSettings(context, true, &stamp)) return 1;
      } else if (id == setting_id::kLabelColour) {
        if (ReadSettingNumber(context, nullptr, setting_id::kLabelColourKey, &ignored) != kSettingOk) return 1;
      } else if (id == setting_id::kLabelCorner) {
        if (ReadSettingNumber(context, nullptr, setting_id::kStampPerSheet, &ignored) != kSettingOk) return 1;
      } else if (ReadCurrentSettingValue(context, setting_id::kOwnerNameSource, &text) != kSettingOk) {
        return 1;
      }
      // After a successful read these settings are reported as having no built-in rule, and result
      // is left as it was.
      return kNoBuiltInRule;
    }
    default: return kNoBuiltInRule;
  }

  result->status = status;  // the rule's status stands as it is, not merged by priority
  // The status is already set when a list fails to grow, so after an answer of 2 the result is
  // only partly filled.
  if (AddIds(ids, count, added, addedCount) != kIdListOk) return 2;
  return AddRelatedSettingIds(id, result);
}
