// The conflict engine: comparisons of condition values, the walk over the
// chained conditions of a constraint, the constraints of a feature or option
// record, and the check of one setting's value with the built-in rules.
#include "settings/conflicts/conflict_engine.h"

#include <cstring>
#include <string>

#include "platform/win/windows.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/conflicts/conflict_resolution.h"
#include "settings/conflicts/conflict_values.h"
#include "settings/conflicts/paper_fit.h"
#include "settings/model/model_queries.h"

namespace {

bool IsTextType(SettingValueType type) { return type == kSettingTypeText; }

// Orders two texts by their 16-bit code units, not by language rules. The units are read with
// memcpy, so neither address has to be aligned. Both texts must end with a zero unit, because
// nothing else stops the loop before the first difference.
int CompareTexts(const void* first, const void* second) {
  const BYTE* a = static_cast<const BYTE*>(first);
  const BYTE* b = static_cast<const BYTE*>(second);
  for (;; a += 2, b += 2) {
    char16_t x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// Codes for which an equal value is just the first half of the test. CompareConditionValue treats
// them as equality, and EvaluateCondition then asks CheckPaperCondition as well.
bool IsPaperComparison(BYTE code) {
  return code == kComparePaperSource || code == kComparePaperOutput || code == kComparePaperSourceB ||
         code == kComparePaperRotated || code == kComparePaperEither;
}

// Compares listed value `k` of the condition with the setting's value.
WORD CompareListedValue(const ConditionItem* condition, WORD k, const ConflictValue& setting) {
  // Items lie back to back, itemSize bytes apart, so k must be below the condition's count. With
  // itemSize 2, item 3 starts at byte 6.
  const BYTE* item = condition->data + static_cast<size_t>(condition->itemSize) * k;
  if (IsTextType(condition->valueType)) {
    // The string supplies the terminating zero that CompareTexts relies on, so the comparison
    // stops inside this item instead of running into the next one.
    const std::u16string text = ConditionItemText(item, condition->itemSize);
    return CompareConditionValue(condition->comparison, condition->valueType, text.c_str(), setting.type,
                                 setting.value);
  }
  const UINT width = ConflictNumberWidth(condition->valueType);
  // An item narrower than its declared number type would make the read run past the item, so it
  // counts as missing. A type that is neither text nor number has width 0, passes this test and is
  // turned down by CompareConditionValue.
  if (width != 0 && condition->itemSize < width) return kCompareMissing;
  return CompareConditionValue(condition->comparison, condition->valueType, item, setting.type, setting.value);
}

// Guards the cast to ConstrainedRecord in EvaluateOptionConstraints: records of these four types
// are the ones read for constraint key lists.
bool IsFeatureOrOption(WORD type) {
  return type == kRecordFlagFeature || type == kRecordSettingFeature || type == kRecordFlagOption ||
         type == kRecordSettingOption;
}

// A chain group's ids: a room of five and its growth.
struct IdRoom {
  WORD room[kIdListRoom] = {};
  // Points at the object's own room until adding ids moves it to a larger block. Because it can
  // point into the object itself, an IdRoom must not be copied or moved.
  WORD* list = room;
  WORD count = 0;
  ~IdRoom() { ReleaseSettingIdList(kIdListRoom, room, &list, &count); }
  WORD Add(WORD id) { return AddSettingIdToList(id, kIdListRoom, &list, &count); }
  // Empties the list for the next group; EvaluateConstraintChain goes on adding to the same object
  // afterwards.
  void Clear() { ReleaseSettingIdList(kIdListRoom, room, &list, &count); }
};

// Result blocks of the engine's own that always go back.
struct OwnedResult {
  // The allocation can fail, so users test result for null before they pass it on.
  ConstraintResult* result = AllocConstraintResult();
  ~OwnedResult() { FreeConstraintResult(result); }
};

// Holds a loaded record until the end of the scope. The type must be set along with the record,
// because it decides which way the block is freed.
struct OwnedRecord {
  ModelRecord* record = nullptr;
  WORD type = 0;
  ~OwnedRecord() {
    if (record == nullptr) return;
    if (type == kRecordFileInfo) GlobalFree(record);  // a copy of the model name
    else FreeModelRecord(&record, -1);
  }
};

// The filter ends at its first 0, so id 0 cannot be found in it.
bool ListContains(const WORD* filter, WORD id) {
  for (const WORD* p = filter; *p != 0; ++p) {
    if (*p == id) return true;
  }
  return false;
}

// The setting ids that a paper kind adds to list 3.
struct PaperKindIds {
  WORD kind;
  WORD ids[4];
  WORD count;
};
// The table has two uses: CollectConstraintIds takes the ids from it, and IsRangePaperKind takes
// mere presence as the sign that CheckPaperRange must confirm a conflict. A new row therefore
// changes both. The count must match the ids written in the row, since the unused places are 0.
constexpr PaperKindIds kPaperKindIds[] = {
    {kPaperKindSource,
     {setting_id::kOutputPaperSize, setting_id::kDmPaperSize, setting_id::kPaperSource, setting_id::kDmDefaultSource},
     4},
    {kPaperKindPaperByPassedOn389,
     {setting_id::kOutputPaperSize, setting_id::kDmPaperSize, setting_id::kPassedOn389},
     3},
    {kPaperKindPaperByDuplexGateOption,
     {setting_id::kOutputPaperSize, setting_id::kDmPaperSize, setting_id::kDuplexGateOption},
     3},
    {kPaperKindPassedOn410FixedKey, {setting_id::kPassedOn410}, 1},
    {kPaperKindFinishMarginsFixedKey, {setting_id::kFinishMargins}, 1},
    {kPaperKindFinishMarginsByDuplexGateOption, {setting_id::kFinishMargins, setting_id::kDuplexGateOption}, 2},
    {kPaperKindPassedOn410ByDuplexGateOption, {setting_id::kPassedOn410, setting_id::kDuplexGateOption}, 2},
    {kPaperKindPaperByPassedOn333,
     {setting_id::kOutputPaperSize, setting_id::kDmPaperSize, setting_id::kPassedOn333},
     3},
};

bool IsRangePaperKind(WORD kind) {
  for (const PaperKindIds& entry : kPaperKindIds) {
    if (entry.kind == kind) return true;
  }
  return false;
}

}  // namespace

// The listed value is the left operand and the setting the right one: kCompareGreater with listed
// 10 and setting 5 holds, because 10 > 5. Besides holds and fails there are separate answers for a
// missing value, a type that cannot be compared, text against number, and a code that does not
// suit the types. Callers must not read those as a plain "no".
WORD CompareConditionValue(BYTE code, SettingValueType listedType, const void* listed, SettingValueType settingType,
                           const void* setting) {
  if (listed == nullptr || setting == nullptr) return kCompareMissing;
  const bool listedText = IsTextType(listedType);
  const bool settingText = IsTextType(settingType);
  const bool listedNumber = ConflictNumberWidth(listedType) != 0;
  const bool settingNumber = ConflictNumberWidth(settingType) != 0;
  if ((!listedText && !listedNumber) || (!settingText && !settingNumber)) return kCompareNotComparable;
  if (listedText != settingText) return kCompareTypesDiffer;
  // Flags and texts only know equality and difference.
  const bool equalityOnly = listedText || listedType == kSettingTypeInt32 || settingType == kSettingTypeInt32;
  // A point pair has no listed value to compare; EvaluateCondition deals with that code before it
  // gets here.
  if (code == kComparePointPair || code > kComparePaperEither) return kCompareCodeNotAllowed;
  // The range test needs the four ordering codes to be consecutive, with kCompareGreater the
  // lowest and kCompareLessEqual the highest.
  if (equalityOnly && code >= kCompareGreater && code <= kCompareLessEqual) return kCompareCodeNotAllowed;

  int order = 0;
  if (listedText) {
    order = CompareTexts(listed, setting);
  } else {
    // Both numbers are widened to 64 bits first, so types of different width compare by value.
    // Listed 3 against setting 5 gives order -1: less and less-or-equal hold, greater fails.
    int64_t l = 0, s = 0;
    ReadConflictNumber(listedType, listed, &l);
    ReadConflictNumber(settingType, setting, &s);
    order = l < s ? -1 : (l > s ? 1 : 0);
  }
  bool holds = false;
  switch (code) {
    case kCompareNotEqual: holds = order != 0; break;
    case kCompareGreater: holds = order > 0; break;
    case kCompareGreaterEqual: holds = order >= 0; break;
    case kCompareLess: holds = order < 0; break;
    case kCompareLessEqual: holds = order <= 0; break;
    default: holds = order == 0; break;  // 0, 1 and the paper codes compare for equality
  }
  return holds ? kCompareHolds : kCompareFails;
}

// Tells whether the referenced value equals the setting's current one. There are three answers:
// answers such as differing types or a missing value are folded into kCompareUnreadable, so a
// caller cannot mistake them for "different".
WORD CompareWithCurrent(const SettingsContext* context, const SettingValueRef* valueRef) {
  if (context == nullptr || valueRef == nullptr || valueRef->value == nullptr) return kCompareUnreadable;
  ConflictValue current{};
  if (ReadCurrentSettingValue(context, valueRef->id, &current) != kSettingOk) return kCompareUnreadable;
  ConflictValue given{};
  ReadReferencedValue(context, valueRef, valueRef->id, &given);
  const WORD compared = CompareConditionValue(kCompareEqual, given.type, given.value, current.type, current.value);
  return compared == kCompareHolds || compared == kCompareFails ? compared : kCompareUnreadable;
}

// Tests one condition against the current settings; valueRef matters just for the paper and point
// pair checks. False means the condition was evaluated and does not hold, failed means it could
// not be evaluated, and callers abandon the whole check on the latter. Bits are OR-ed into the
// caller's word when the condition holds and left alone otherwise.
WORD EvaluateCondition(const SettingsContext* context, const SettingValueRef* valueRef, ConditionItem* condition,
                       const ModelRecord* record, WORD* bits) {
  if (context == nullptr || context->model == nullptr || condition == nullptr) return kConditionFailed;
  if (condition->comparison == kComparePointPair) {
    // The condition's value (a table position too) names the record whose
    // point pair counts; a condition without a value names the feature.
    if (ResolveConditionValueTable(context->model->primary, condition) != 0) return kConditionFailed;
    WORD key = 0;
    if (GetConditionPointPairKey(context, valueRef, condition, record, &key) != 0) return kConditionFailed;
    WORD pointBits = 0;
    const WORD checked = CheckPaperAgainstPointPair(context, valueRef, key, &pointBits);
    if (checked == kCompareFails) return kConditionFalse;
    if (checked != kCompareHolds) return kConditionFailed;
    if (bits != nullptr) *bits |= pointBits;
    return kConditionHolds;
  }

  ConflictValue setting{};
  const WORD read = ReadCurrentSettingValue(context, condition->settingId, &setting);
  if (read == kSettingNoRange) return kConditionFalse;  // no such setting
  if (read != kSettingOk) return kConditionFailed;
  if (ResolveConditionValueTable(context->model->primary, condition) != 0) return kConditionFailed;
  // Apart from point pairs, a condition without listed values cannot be decided, so it is a
  // failure rather than false.
  if (condition->data == nullptr || condition->count == 0) return kConditionFailed;

  bool holds = false;
  // Not-equal must hold against the entire list, while the other codes need one match. With the
  // list 1, 2, 3 and the setting at 2, not-equal holds for 1, fails for 2 and ends false; equal
  // fails for 1, holds for 2 and ends true. Either walk stops at the deciding item, so an unusable
  // item behind it does not cause a failure.
  if (condition->comparison == kCompareNotEqual) {
    holds = true;
    for (WORD k = 0; k < condition->count && holds; ++k) {
      const WORD compared = CompareListedValue(condition, k, setting);
      if (compared != kCompareHolds && compared != kCompareFails) return kConditionFailed;
      holds = compared == kCompareHolds;
    }
  } else {
    for (WORD k = 0; k < condition->count && !holds; ++k) {
      const WORD compared = CompareListedValue(condition, k, setting);
      if (compared != kCompareHolds && compared != kCompareFails) return kConditionFailed;
      holds = compared == kCompareHolds;
    }
  }
  if (!holds) return kConditionFalse;
  // For paper codes the equal value alone is not enough: the paper check can still turn the answer
  // to false, and its bits are passed on when it agrees.
  if (IsPaperComparison(condition->comparison)) {
    WORD paperBits = 0;
    const WORD checked = CheckPaperCondition(context, valueRef, condition, &paperBits);
    if (checked == kCompareFails) return kConditionFalse;
    if (checked != kCompareHolds) return kConditionFailed;
    if (bits != nullptr) *bits |= paperBits;
  }
  return kConditionHolds;
}

// Tells whether one of the settings is already disabled by a conflict as it stands, with no new
// value given. An empty group answers kConditionFalse.
WORD GroupAlreadyInConflict(HANDLE owner, const SettingsContext* context, const WORD* ids, WORD n) {
  if (context == nullptr || (n > 0 && ids == nullptr)) return kConditionFailed;
  OwnedResult check;
  if (check.result == nullptr) return kConditionFailed;
  for (WORD k = 0; k < n; ++k) {
    // The nested check runs in kConflictModeCheck, not in change mode. EvaluateConstraintChain
    // calls this function in change mode alone, so the nested chains do not come back here and the
    // recursion ends.
    const WORD checked = CheckSettingConflicts(kConflictModeCheck, owner, context->model, context->devMode,
                                               context->settings, nullptr, ids[k], 0, nullptr, check.result, nullptr);
    if (checked != kConflictCheckOk) return kConditionFailed;
    if (check.result->status == kConflictStatusDisabled) return kConditionHolds;
    // CheckSettingConflicts takes the incoming result as the previous one, so what was found for
    // one id must be cleared before the next.
    ResetConstraintResult(check.result);
  }
  return kConditionFalse;
}

// Decides whether a constraint's conditions amount to a conflict. The chain is cut into groups by
// the end-group joins, and one completed group is enough. Without an id list the first such group
// ends the walk; with one the walk goes on, so that the ids and bits of later groups are gathered
// too.
WORD EvaluateConstraintChain(int mode, int listKind, HANDLE owner, const SettingsContext* context,
                             const SettingValueRef* valueRef, ConstraintRecord* constraint, const ModelRecord* record,
                             WORD** idList, WORD* idCount, WORD* bits) {
  if (constraint == nullptr) return kConstraintFailed;
  if (IsRuleHiddenInMode(mode, constraint->rule)) return kConstraintNotApplied;
  const bool listing = idList != nullptr && idCount != nullptr;

  if (listKind == kConstraintListTypeEight) {
    // A type-8 constraint asks for its head to hold in the current settings.
    WORD headBits = 0;
    const WORD held = EvaluateCondition(context, valueRef, &constraint->condition, record, &headBits);
    if (held == kConditionFailed) return kConstraintFailed;
    if (listing && AddSettingIdToList(constraint->condition.settingId, kIdListRoom, idList, idCount) != kIdListOk)
      return kConstraintFailed;
    // The sense is the reverse of a chained condition: the head failing to hold is the conflict,
    // and the head holding means there is nothing to report.
    return held == kConditionHolds ? kConstraintNotApplied : kConstraintInConflict;
  }

  // Positions are wider than the count so that stepping past the last item
  // of the longest list cannot wrap around.
  const size_t n = constraint->chainedCount;
  const ChainedConditionItem* items = constraint->chained;
  if (n > 0 && items == nullptr) return kConstraintFailed;
  auto endsGroup = [](BYTE join) { return join == kJoinEndGroup || join == kJoinEndGroupB; };

  IdRoom group;
  WORD groupBits = 0;
  bool conflict = false;
  size_t i = 0;
  while (i < n) {
    bool complete = false;
    size_t next = i + 1;
    WORD itemBits = 0;
    const WORD held = EvaluateCondition(context, valueRef, &constraint->chained[i].condition, record, &itemBits);
    // A condition that cannot be evaluated fails the chain as a whole, even if an earlier group
    // has already been found in conflict.
    if (held == kConditionFailed) return kConstraintFailed;
    const BYTE join = items[i].join;
    if (held == kConditionHolds) {
      groupBits |= itemBits;
      // Ids are collected for conditions that held. Alternatives that were false or skipped do not
      // appear in the group's list.
      if (group.Add(items[i].condition.settingId) != kIdListOk) return kConstraintFailed;
      if (endsGroup(join)) {
        complete = true;
      } else if (join == kJoinAlternative) {
        // The other alternatives need not be evaluated.
        size_t j = next;
        while (j < n && items[j].join == kJoinAlternative) ++j;
        // The run of alternatives reaches up to the item that closes the group, and that item is
        // the last alternative. With joins alternative, alternative, end and the first item true,
        // j stops at 2, the group is complete and next becomes 3.
        if (j < n && endsGroup(items[j].join)) {
          complete = true;
          next = j + 1;
        } else {
          next = j;
        }
      }
      // The end of the chain also ends its last group.
      if (!complete && next >= n) complete = true;
    } else if (join != kJoinAlternative) {
      // The group fails: drop it and go on after its end.
      size_t j = i;
      while (j < n && !endsGroup(items[j].join)) ++j;
      // Continues behind the end of the failed group. If item 0 of a group with its end at item 2
      // fails, next is 3. Without an end j stops at n and next is n + 1, which leaves the loop.
      next = j + 1;
      group.Clear();
      groupBits = 0;
    } else if (next >= n) {
      group.Clear();  // the last alternative of an unended group failed
      groupBits = 0;
    }

    if (complete) {
      bool counts = true;
      // In change mode a group does not count when one of its settings is itself disabled by a
      // conflict; the walk then goes on with the next group.
      if (mode == kConflictModeChange) {
        const WORD already = GroupAlreadyInConflict(owner, context, group.list, group.count);
        if (already == kConditionFailed) return kConstraintFailed;
        counts = already != kConditionHolds;
      }
      if (counts) {
        if (bits != nullptr) *bits |= groupBits;
        conflict = true;
        if (!listing) return kConstraintInConflict;
        // Taken over before the group is cleared, because group.list may point at memory that
        // Clear releases.
        if (AddSettingIdsToList(kIdListRoom, idList, idCount, group.list, group.count) != kIdListOk)
          return kConstraintFailed;
      }
      group.Clear();
      groupBits = 0;
    }
    i = next;
  }
  return conflict ? kConstraintInConflict : kConstraintNotApplied;
}

// Records which settings the constraint depends on. EvaluateSettingConstraints looks these ids up
// in the filter on a later check, so an id left out here could make that check skip a setting it
// should evaluate again.
WORD CollectConstraintIds(int listKind, const ConstraintRecord* constraint, ConstraintResult* result) {
  if (constraint == nullptr || result == nullptr) return kIdListMissing;
  WORD** list = &result->relatedIds;
  WORD* count = &result->relatedCount;
  if (listKind == kConstraintListTypeEight)
    return AddSettingIdToList(constraint->condition.settingId, kRelatedIdRoom, list, count);
  for (WORD k = 0; k < constraint->chainedCount && constraint->chained != nullptr; ++k) {
    const WORD added = AddSettingIdToList(constraint->chained[k].condition.settingId, kRelatedIdRoom, list, count);
    if (added != kIdListOk) return added;
  }
  const WORD kind = constraint->rule & kRulePaperKindMask;
  for (const PaperKindIds& entry : kPaperKindIds) {
    if (entry.kind == kind) return AddSettingIdsToList(kRelatedIdRoom, list, count, entry.ids, entry.count);
  }
  return kIdListOk;
}

WORD EvaluateConstraint(int mode, int collect, int listKind, HANDLE owner, const SettingsContext* context,
                        const SettingValueRef* valueRef, ConstraintRecord* constraint, ConstraintResult* result,
                        const ModelRecord* record, WORD** idList, WORD* idCount, WORD* bits) {
  if (context == nullptr || valueRef == nullptr || constraint == nullptr) return kConstraintFailed;
  // A constraint without chained conditions leaves before its ids are collected or its head is
  // compared; the caller treats this answer like a conflict.
  if (constraint->chainedCount == 0) return kConstraintUnconditional;
  // Collecting comes before the head is compared, so the dependencies are recorded even when the
  // constraint turns out not to apply.
  if (collect != 0) {
    if (result == nullptr || CollectConstraintIds(listKind, constraint, result) != kIdListOk) return kConstraintFailed;
  }
  const ConditionItem& head = constraint->condition;
  // A head with a value limits the constraint to that value of the referenced setting; a head
  // without one applies whatever the value. Just item 0 is compared, because the caller has
  // already narrowed the head to one instance.
  if (head.data != nullptr && head.count > 0) {
    if (head.settingId != valueRef->id) return kConstraintFailed;
    ConflictValue value{};
    if (ReadReferencedValue(context, valueRef, valueRef->id, &value) != kSettingOk) return kConstraintFailed;
    const WORD compared = CompareListedValue(&head, 0, value);
    if (compared == kCompareFails) return kConstraintNotApplied;
    if (compared != kCompareHolds) return kConstraintFailed;
  }
  return EvaluateConstraintChain(mode, listKind, owner, context, valueRef, constraint, record, idList, idCount, bits);
}

// Walks the type-seven or type-eight constraints of a feature or option record. With collect set,
// conflicts are recorded in the result; without it, each conflict's resolution is applied and the
// resolution list is required instead. The return value is 0 when the walk finished and 1 on
// failure, so a conflict shows in the result or the resolution list, not in the answer.
WORD EvaluateOptionConstraints(int mode, int collect, int listKind, HANDLE owner, const SettingsContext* context,
                               const SettingValueRef* valueRef, ConstraintResult* result, const ModelRecord* record,
                               WORD** resolutionIds, WORD* resolutionCount, WORD** idList, WORD* idCount) {
  if (context == nullptr || context->model == nullptr || valueRef == nullptr || record == nullptr ||
      idList == nullptr || idCount == nullptr)
    return 1;
  if (collect != 0 ? result == nullptr : (resolutionIds == nullptr || resolutionCount == nullptr)) return 1;
  if (!IsFeatureOrOption(record->type)) return 1;
  WORD localWord = 0;
  WORD* statusWord = result != nullptr ? &result->paperBits : &localWord;

  const auto* owned = static_cast<const ConstrainedRecord*>(record);
  const bool typeSeven = listKind == kConstraintListTypeSeven;
  const WORD keyCount = typeSeven ? owned->constraintACount : owned->constraintBCount;
  const KeyItem* keys = typeSeven ? owned->constraintAKeys : owned->constraintBKeys;
  if (keyCount > 0 && keys == nullptr) return 1;
  const WORD constraintType = typeSeven ? kRecordConstraintA : kRecordConstraintB;
  ModelFile* primary = context->model->primary;
  ModelFile* secondary = context->model->secondary;

  for (WORD k = 0; k < keyCount; ++k) {
    OwnedRecord loaded;
    loaded.type = constraintType;
    // Constraint keys are their positions in the index.
    if (LoadModelRecordByIndex(true, primary, secondary, constraintType, keys[k].key, &loaded.record) != 0) return 1;
    auto* constraint = static_cast<ConstraintRecord*>(loaded.record);
    ConditionItem& head = constraint->condition;
    // A head whose value table cannot be resolved drops this one constraint, whereas a record that
    // cannot be loaded ends the walk with a failure.
    if (ResolveConditionValueTable(primary, &head) != 0) continue;

    // Which instances of the head value to evaluate.
    WORD first = 0;
    // Used as the end position of the loop below, not as a count once a match has been found. A
    // head without values still gets one pass.
    WORD instances = head.count > 0 ? head.count : 1;
    // A list of 2-byte values compared for equality can be searched directly. With the values 4,
    // 7, 9 and the setting at 7, match is 1, first is 1 and instances is 2, so one pass runs.
    // Without a match first and instances are both 3 and the loop body does not run.
    if (head.count > 1 && head.itemSize == 2 && head.comparison == kCompareEqual) {
      ConflictValue value{};
      if (ReadReferencedValue(context, valueRef, valueRef->id, &value) != kSettingOk) return 1;
      WORD match = head.count;
      for (WORD v = 0; v < head.count && match == head.count; ++v) {
        if (CompareListedValue(&head, v, value) == kCompareHolds) match = v;
      }
      first = match;
      instances = match < head.count ? static_cast<WORD>(match + 1) : match;
    }

    bool inConflict = false;
    for (WORD v = first; v < instances && !inConflict; ++v) {
      // The head carries only this instance; the rest of the record is shared.
      ConstraintRecord instance = *constraint;
      if (head.data != nullptr && head.count > 0) {
        instance.condition.data = head.data + static_cast<size_t>(head.itemSize) * v;
        instance.condition.count = 1;
      }
      // Bits reach the result only with a conflict, so an instance or a
      // paper range without one leaves the bits of earlier conflicts alone.
      WORD instanceBits = 0;
      WORD answer = EvaluateConstraint(mode, collect, listKind, owner, context, valueRef, &instance, result, record,
                                       idList, idCount, &instanceBits);
      if (answer == kConstraintFailed) return 1;
      if (answer != kConstraintInConflict && answer != kConstraintUnconditional) continue;
      const WORD kind = constraint->rule & kRulePaperKindMask;
      // A paper kind adds a second test to the conflict. The answer 1 confirms it, 2 is a failure,
      // and anything else drops it and moves on to the next instance.
      if (IsRangePaperKind(kind)) {
        WORD rangeBits = 0;
        const WORD ranged = CheckPaperRange(mode, context, valueRef, constraint, &rangeBits);
        if (ranged == 2) return 1;
        if (ranged != 1) continue;
        instanceBits |= rangeBits;
      } else if (kind == kPaperKindInRecord) {
        const WORD inRecord = CheckPaperInRecord(mode, context, valueRef, constraint);
        if (inRecord == 2) return 1;
        if (inRecord != 1) continue;
      }
      *statusWord |= instanceBits;
      inConflict = true;
    }
    if (!inConflict) continue;

    // The constraint is recorded by its key, in the list of its type, and the status is raised
    // from the status part of its rule.
    if (collect != 0) {
      WORD** list = typeSeven ? &result->typeSevenKeys : &result->typeEightKeys;
      WORD* count = typeSeven ? &result->typeSevenCount : &result->typeEightCount;
      if (AddSettingIdToList(keys[k].key, kConstraintKeyRoom, list, count) != kIdListOk) return 1;
      RaiseConstraintStatus(&result->status, static_cast<WORD>(constraint->rule & kRuleStatusMask));
    } else {
      const WORD applied = ApplyResolution(context, constraint, resolutionIds, resolutionCount);
      // A conflict that has nothing to resolve is not an error; the walk goes on to the next
      // constraint.
      if (applied != kResolutionApplied && applied != kResolutionNothing) return 1;
    }
  }
  return 0;
}

// Finds the model record behind the setting's value and evaluates both of its constraint lists.
// kConflictNotApplicable means that the filter or the model had nothing for this setting, which
// the caller handles differently from 0, a finished evaluation.
WORD EvaluateSettingConstraints(int mode, HANDLE owner, const SettingsContext* context, const SettingValueRef* valueRef,
                                const WORD* filter, const ConstraintResult* previousResult, ConstraintResult* result,
                                WORD** idList, WORD* idCount) {
  if (context == nullptr || context->model == nullptr || valueRef == nullptr || result == nullptr) return 1;
  // A null or empty filter lets the setting through. Otherwise the setting counts if the filter
  // names it or names one of the ids that the previous result depended on.
  if (filter != nullptr && filter[0] != 0) {
    bool listed = ListContains(filter, valueRef->id);
    if (!listed && previousResult != nullptr) {
      for (WORD k = 0; k < previousResult->relatedCount && !listed; ++k)
        listed = ListContains(filter, previousResult->relatedIds[k]);
    }
    if (!listed) return kConflictNotApplicable;
  }

  // The model lookup reads a value in the width of the setting's type, which
  // may be wider than the caller's: give it a zero-extended copy.
  uint64_t widened = 0;
  const void* value = valueRef->value;
  // The width is that of the caller's type, so no more bytes are copied than the caller provided.
  // A 2-byte 9 becomes an 8-byte 9. Texts have no number width and keep their own address.
  const UINT width = ConflictNumberWidth(valueRef->valueType);
  if (value != nullptr && width != 0) {
    std::memcpy(&widened, value, width);
    value = &widened;
  }
  WORD type = 0, key = 0;
  MapSettingToModelKey(valueRef->id, value, &type, &key);
  if (key == 0) return kConflictNotApplicable;
  OwnedRecord found;
  const ModelStatus status = FindSettingModelRecord(true, context->model->primary, context->model->secondary,
                                                    valueRef->id, value, &found.type, &found.record);
  if (status == 2) return kConflictNotApplicable;
  if (status != 0) return 1;
  // Records of other types have no constraint lists to walk, so they count as evaluated without a
  // conflict.
  if (!IsFeatureOrOption(found.type)) return 0;
  WORD answer = EvaluateOptionConstraints(mode, 1, kConstraintListTypeSeven, owner, context, valueRef, result,
                                          found.record, nullptr, nullptr, idList, idCount);
  // Type eight follows only a successful type-seven walk; both add to the same result and id list.
  if (answer == 0)
    answer = EvaluateOptionConstraints(mode, 1, kConstraintListTypeEight, owner, context, valueRef, result,
                                       found.record, nullptr, nullptr, idList, idCount);
  return answer;
}

// Runs the built-in rules first and then the model's constraints. The result is input as well as
// output: its old contents feed the filter test and are put back when nothing applies. The answer
// tells whether the check worked, while the conflict itself is in the result's status.
WORD CheckSettingConflicts(int mode, HANDLE owner, DeviceModel* model, void* devMode, void* settings,
                           const WORD* filter, SettingId id, SettingValueType valueType, const void* value,
                           ConstraintResult* result, WORD** idList) {
  if (idList != nullptr) *idList = nullptr;
  if (devMode == nullptr || model == nullptr || settings == nullptr || result == nullptr) return kConflictCheckFailed;
  const SettingsContext context{model, devMode, settings};
  const SettingValueRef valueRef{id, valueType, value};

  // A setting that already conflicts is not blocked from changing.
  if (mode == kConflictModeChange && value != nullptr) {
    OwnedResult work;
    if (work.result == nullptr) return kConflictCheckNoMemory;
    if (CopyConstraintResult(work.result, result) != 0) return kConflictCheckNoMemory;
    // The nested call passes no value, so it does not enter this branch again. It works on a copy,
    // which leaves the caller's result intact for the normal check if no existing conflict is
    // found.
    const WORD current = CheckSettingConflicts(mode, owner, model, devMode, settings, filter, id, valueType, nullptr,
                                               work.result, nullptr);
    if (current == kConflictCheckOk && IsExistingConflictStatus(work.result->status)) {
      work.result->status = kConflictStatusFree;
      if (CopyConstraintResult(result, work.result) != 0) return kConflictCheckNoMemory;
      return kConflictCheckOk;
    }
  }

  OwnedResult previous;
  if (previous.result == nullptr) return kConflictCheckNoMemory;
  // The old contents must be copied before the reset, because both the built-in rules and the
  // filter test are given them.
  if (CopyConstraintResult(previous.result, result) != 0) return kConflictCheckNoMemory;
  ResetConstraintResult(result);
  if (owner == nullptr) return kConflictCheckFailed;

  IdRoom ids;
  const WORD special = CheckSpecialSettings(owner, &context, &valueRef, previous.result, result, &ids.list, &ids.count);
  // Zero and kNoBuiltInRule let the model have its say; other answers of the built-in rules are
  // final.
  if (special != 0 && special != kNoBuiltInRule) return special;

  WORD answer = EvaluateSettingConstraints(mode, owner, &context, &valueRef, filter, previous.result, result, &ids.list,
                                           &ids.count);
  if (answer == kConflictNotApplicable) {
    // Not applicable is a success for the caller. If a built-in rule did handle the setting, the
    // result it left is kept; otherwise the previous one returns, for instance when the filter
    // ruled the setting out.
    answer = kConflictCheckOk;
    // Neither the built-in rules nor the model know the setting.
    if (special == kNoBuiltInRule && CopyConstraintResult(result, previous.result) != 0) return kConflictCheckNoMemory;
  }

  // A failed check hands out no list: callers free it only after success.
  if (idList != nullptr && ids.count > 0 && answer == kConflictCheckOk) {
    // The checked setting joins the settings it conflicts with. The caller then receives a copy of
    // its own, since ids releases its list on return; with no ids found the pointer stays null.
    if (ids.Add(id) != kIdListOk) return kConflictCheckNoMemory;
    *idList = CopySettingIdList(ids.list, ids.count, 0);
    if (*idList == nullptr) return kConflictCheckNoMemory;
  }
  return answer;
}
