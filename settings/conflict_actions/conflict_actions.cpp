// The actions on a changed setting (see conflict_actions.h).
#include "settings/conflict_actions/conflict_actions.h"

#include <cstring>

#include "platform/win/text/win_format.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/module/win_resource.h"
#include "settings/access/dependent_values.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/access/setting_values.h"
#include "settings/conflict_actions/conflict_messages.h"
#include "settings/conflict_actions/message_texts.h"
#include "settings/conflict_actions/setting_texts.h"
#include "settings/conflicts/conflict_engine.h"
#include "settings/conflicts/conflict_resolution.h"
#include "settings/model/model_format.h"
#include "settings/services/module_state.h"
#include "settings/store/stamp_store.h"

namespace {

// Set through SetPageConstraintPass and shared by all calls. While it is null, each setting whose
// change goes through RunPageConstraintPass answers kActionFailed.
PageConstraintPass g_pageConstraintPass = nullptr;

// Compared with the masked status bits of a constraint's own rule, not with the status of a
// ConstraintResult.
constexpr WORD kResolutionStatusInform = 9;
// Has static storage, so the value references built in PrepareClearPrompt may still point at it
// after that function has returned.
constexpr WCHAR kEmptyText[] = u"";

// A null value pointer means the caller brings no new value, so the setting is judged as it
// stands.
bool HasValue(const SettingValueRef* valueRef) { return valueRef->value != nullptr; }

// Takes the list by address because adding may replace the pointer; callers go on with *ids and
// keep no copy of it. Any answer but kIdListOk becomes kActionFailed.
WORD AddId(SettingId id, WORD** ids, WORD* count) {
  return AddSettingIdToList(id, kIdListRoom, ids, count) == kIdListOk ? kActionWritten : kActionFailed;
}

// Writes the value and lists its id: 4, 3 without a value, 1 on failure.
WORD WriteAndList(const SettingsContext* context, const SettingValueRef* valueRef, WORD** ids, WORD* count) {
  // The id is listed only after the store succeeded, so the list names no setting whose own write
  // failed.
  if (!HasValue(valueRef)) return kActionNotWritten;
  if (StoreSettingValue(context, valueRef) != 0) return kActionFailed;
  return AddId(valueRef->id, ids, count);
}

// Folds the answer into two: kResolutionApplied becomes kActionWritten, everything else
// kActionFailed. The owner window travels in the HANDLE parameter.
WORD ApplyWithResolutions(HWND owner, const SettingsContext* context, const SettingValueRef* valueRef, WORD n,
                          const SettingValueRef* values, WORD** ids, WORD* count, const ConstraintResult* result) {
  return ApplyChangeWithResolutions(reinterpret_cast<HANDLE>(owner), context, valueRef, n, values, ids, count,
                                    result) == kResolutionApplied
             ? kActionWritten
             : kActionFailed;
}

// Shows a built message in a box; false when there was none to show.
bool ShowBuilt(HWND owner, HMODULE module, int built, WCHAR* text, UINT style, int* answer) {
  // On this exit *answer keeps what the caller put there, which is why callers start it at 0.
  if (!built || text == nullptr) return false;
  *answer = ShowSettingsMessage(owner, module, text, style);
  // The message is consumed here: after a box was shown the caller must neither use nor free the
  // text.
  GlobalFree(text);
  return true;
}

// The first resolution setting of the first listed type-7 constraint whose
// rule reports status 9; 0 when there is none.
SettingId FirstInformedSetting(const SettingsContext* context, const ConstraintResult* result) {
  // Walks the listed keys in order and stops at the first that yields a setting. A record that
  // cannot be loaded is skipped, so one bad key does not hide the later ones.
  for (WORD k = 0; k < result->typeSevenCount; ++k) {
    ModelRecord* record = nullptr;
    if (LoadModelRecordByKey(false, context->model->primary, context->model->secondary, kRecordConstraintA,
                             result->typeSevenKeys[k], 0, &record) != 0) {
      continue;
    }
    const auto* constraint = static_cast<const ConstraintRecord*>(record);
    SettingId id = 0;
    // The record type is tested first, because the fields of ConstraintRecord may only be read
    // when the loaded record really is one. A constraint without conditions yields no id, and the
    // search goes on.
    if (record->type == kRecordConstraintA && (constraint->rule & kRuleStatusMask) == kResolutionStatusInform &&
        constraint->conditionCount > 0 && constraint->conditions != nullptr) {
      id = constraint->conditions[0].settingId;
    }
    // The id was copied out before this release; constraint and its conditions must not be touched
    // afterwards.
    ReleaseModelRecord(record);
    if (id != 0) return id;
  }
  return 0;
}

// The question box of statuses 3, 5 and 8: OK writes the change with the
// resolutions; cancel, or no message, answers `refused`.
WORD AskThenApply(HWND owner, HMODULE module, int built, WCHAR* text, WORD refused, const SettingsContext* context,
                  const SettingValueRef* valueRef, WORD n, const SettingValueRef* values, WORD** ids, WORD* count,
                  const ConstraintResult* result) {
  // Zero differs from IDOK, and a message that could not be built also counts as a refusal.
  // Nothing is therefore written unless the user was asked and pressed OK.
  int answer = 0;
  if (!ShowBuilt(owner, module, built, text, kQuestionBox, &answer) || answer != IDOK) return refused;
  return ApplyWithResolutions(owner, context, valueRef, n, values, ids, count, result);
}

// A value read into a variable of its own, kept to be written back.
struct KeptValue {
  // For a text the reference carries the slot's text pointer, for any other type the address of
  // the slot's bytes. It points into this object, so the KeptValue must outlive each reference
  // taken from it.
  SettingValueSlot slot;
  SettingValueRef Ref(SettingId id) const {
    return SettingValueRef{id, slot.type, slot.type == kSettingTypeText ? slot.value : &slot.bytes};
  }
};

WORD RunPageConstraintPass(HWND owner, const SettingsContext* context, const SettingValueRef* valueRef, WORD** ids,
                           WORD* count, ConstraintResult* result) {
  if (g_pageConstraintPass == nullptr) return kActionFailed;
  return g_pageConstraintPass(0, owner, context, valueRef, ids, count, result);
}

// Setting DocumentPaper from orientation, pages per sheet and setting DocumentPaperFollower, and
// settings PositionSource1 and PositionSource2 from settings PositionCode1 and PositionCode2, each written and listed
// when its lookup has a binding.
WORD UpdateLayoutSettings(const SettingsContext* context, WORD** ids, WORD* count) {
  // The first two are read once and serve all three lookups; the follower slot is filled again for
  // each row of the table.
  SettingValueSlot orientation, pages, follower;
  if (!ReadSettingValueSlot(context, setting_id::kDmOrientation, &orientation) ||
      !ReadSettingValueSlot(context, setting_id::kPagesPerSheet, &pages)) {
    return kActionFailed;
  }
  DependentValueRecord record{};
  record.orientation = static_cast<WORD>(orientation.bytes);
  record.pagesPerSheet = static_cast<WORD>(pages.bytes);
  struct Dependent {
    SettingId id;
    SettingId follower;
  };
  // Each row pairs the setting to be written with the follower read for its lookup: for 320 the
  // value of 326 goes into the record, together with orientation and pages per sheet.
  static constexpr Dependent kDependents[] = {{267, 325}, {320, 326}, {341, 344}};
  for (const Dependent& d : kDependents) {
    if (!ReadSettingValueSlot(context, d.follower, &follower)) return kActionFailed;
    record.dependentValue = static_cast<WORD>(follower.bytes);
    WORD value = 0;
    // The document paper has a lookup of its own; the other rows pass their id so that the lookup
    // can tell them apart.
    const int found = d.id == setting_id::kDocumentPaper ? LookupDependentValue(&record, &value)
                                                         : LookupDependentValueById(d.id, &record, &value);
    // Without a binding the setting keeps its value and stays off the list, and the loop goes on.
    // A failed read or write, by contrast, ends the whole update.
    if (found != 0) continue;
    const SettingValueRef ref{d.id, kSettingTypeUInt16, &value};
    if (StoreSettingValue(context, &ref) != 0 || AddId(d.id, ids, count) != kActionWritten) return kActionFailed;
  }
  return kActionWritten;
}

// The settings the page's own range check handles; the first group is
// checked again against the model after it wrote the value.
bool IsRecheckedAfterPass(SettingId id) {
  return id == setting_id::kDmScale || id == setting_id::kDmCopies || id == setting_id::kBindingMarginFront ||
         (id >= setting_id::kTopMargin && id <= setting_id::kSharpness) || id == setting_id::kLongPaperLength ||
         id == setting_id::kPassedOn521 || id == setting_id::kPassedOn522 || id == setting_id::kPassedOn532 ||
         id == setting_id::kPassedOn534;
}
// For these settings the page pass has the last word: its answer is returned as it is, with no
// model check afterwards and no value written back.
bool IsPassOnly(SettingId id) {
  return id == setting_id::kBindingMarginBack ||
         (id >= setting_id::kOptionGroup0 && id <= setting_id::kOptionGroup11) ||
         id == setting_id::kBookletSheetsPerSubset || id == setting_id::kGutter;
}
// These are written by CheckValueRangeAndPrompt itself, without looking at the conflict result. An
// id added here needs a row in kDriverRanges or a case in that function's switch, else the change
// ends in kActionNoRangeRule.
bool IsRangeChecked(SettingId id) {
  return id == setting_id::kLabelFontHeight ||
         (id >= setting_id::kLabelFontEscapement && id <= setting_id::kLabelTextAngle) ||
         id == setting_id::kSecondFontHeight || id == setting_id::kPassedOn385 || id == setting_id::kUserCode ||
         id == kStampAddId;
}

// A pass, then the model's check of the value it wrote; a refusal writes
// the kept value back.
WORD PassThenRecheck(HWND owner, const SettingsContext* context, const SettingValueRef* valueRef, WORD** ids,
                     WORD* count, ConstraintResult* result) {
  // Must be read before the pass runs, since the pass overwrites the setting and the old value
  // could not be restored.
  KeptValue kept;
  if (!ReadSettingValueSlot(context, valueRef->id, &kept.slot)) return kActionFailed;
  WORD answer = RunPageConstraintPass(owner, context, valueRef, ids, count, result);
  if (answer != kActionWritten) return answer;
  // The engine can leave an earlier result in place for a setting it does not know, so the result
  // is cleared before the check; otherwise an old conflict would be acted on here.
  ResetConstraintResult(result);
  // Type 0 with a null value asks about the value now stored, the one the pass has just written.
  if (CheckSettingConflicts(kConflictModeCheck, reinterpret_cast<HANDLE>(owner), context->model, context->devMode,
                            context->settings, nullptr, valueRef->id, 0, nullptr, result,
                            nullptr) != kConflictCheckOk) {
    answer = kActionFailed;
  } else {
    // Carries no value, so a free status answers kActionWritten in ActOnConflict without storing
    // or listing anything.
    const SettingValueRef current{valueRef->id, valueRef->valueType, nullptr};
    answer = ActOnConflict(owner, context, &current, nullptr, nullptr, 0, nullptr, ids, count, result);
  }
  // A value the model refuses does not stay written, whether the refusal
  // came silently (3), with a message (10) or from a failure.
  if (answer != kActionWritten) {
    const SettingValueRef back = kept.Ref(valueRef->id);
    // The result of the write-back is not looked at: the answer already reports the refusal and is
    // returned either way.
    StoreSettingValue(context, &back);
  }
  return answer;
}

// Picks the route for a setting; the first matching test wins, so the order of the tests decides
// for an id that fits two of them. Routes through ActOnConflict use the status in result, whereas
// the others start with the page pass or the range check.
WORD ApplyByRow(HWND owner, HANDLE printer, const SettingsContext* context, const SettingValueRef* ref, WORD** ids,
                WORD* count, ConstraintResult* result) {
  const SettingId id = ref->id;
  SettingValueSlot current;
  if (id == setting_id::kDmOrientation || id == setting_id::kPagesPerSheet) {
    if (!HasValue(ref)) return kActionNotWritten;
    WORD answer = ActOnConflict(owner, context, ref, nullptr, nullptr, 0, nullptr, ids, count, result);
    // The dependent settings are looked up from the stored orientation and pages per sheet, so
    // this must follow the write. Its answer replaces the first one: a failure here makes the
    // whole change fail.
    if (answer == kActionWritten) answer = UpdateLayoutSettings(context, ids, count);
    return answer;
  }
  if (id == setting_id::kDmPaperSize || id == setting_id::kOutputPaperSize) {
    if (!ReadSettingValueSlot(context, id, &current)) return kActionFailed;
    WORD answer = ActOnConflict(owner, context, ref, nullptr, nullptr, 0, nullptr, ids, count, result);
    // The fit is looked at only once the new paper is written, and its answer becomes the answer
    // of the change.
    if (answer == kActionWritten) answer = ReportScaledPaperFit(1, owner, context, ref);
    return answer;
  }
  if (id == setting_id::kScalePercent) {
    if (!ReadSettingValueSlot(context, id, &current)) return kActionFailed;
    // The scale takes the page pass instead of ActOnConflict, then shares the paper-fit step with
    // the paper sizes.
    WORD answer = RunPageConstraintPass(owner, context, ref, ids, count, result);
    if (answer == kActionWritten) answer = ReportScaledPaperFit(1, owner, context, ref);
    return answer;
  }
  if (IsRecheckedAfterPass(id)) return PassThenRecheck(owner, context, ref, ids, count, result);
  if (IsPassOnly(id)) return RunPageConstraintPass(owner, context, ref, ids, count, result);
  // Poster tiles come here only without a value; a change that brings one falls through to the
  // later tests. The layout mode comes here either way.
  if ((id == setting_id::kPosterTiles && !HasValue(ref)) || id == setting_id::kLayoutMode) {
    WCHAR *first = nullptr, *second = nullptr;
    WORD n = 0;
    SettingValueRef* values = nullptr;
    // With FALSE this step writes nothing; it only prepares the prompt texts and the extra values.
    // The write is left to ActOnConflict, which can ask the user first.
    WORD answer =
        CheckValueRangeAndPrompt(FALSE, owner, printer, context, ref, &first, &second, &n, &values, ids, count);
    // Only a failure stops here. kActionNotWritten is what PrepareClearPrompt answers when the
    // prompt is ready, so it must not be taken for a refusal.
    if (answer != kActionFailed) {
      answer = ActOnConflict(owner, context, ref, first, second, n, values, ids, count, result);
    }
    // Runs on both paths, and only after ActOnConflict, which reads the texts and values being
    // freed.
    FreeClearPrompt(&first, &second, &n, &values);
    if (answer == kActionWritten && id == setting_id::kLayoutMode)
      answer = ReportScaledPaperFit(1, owner, context, ref);
    return answer;
  }
  if (IsRangeChecked(id)) {
    // The null prompt pointers mean that no clear prompt can be prepared on this route; an
    // accepted value is written and listed at once.
    return CheckValueRangeAndPrompt(TRUE, owner, printer, context, ref, nullptr, nullptr, nullptr, nullptr, ids, count);
  }
  // The route for all other settings: the status already in result decides alone.
  return ActOnConflict(owner, context, ref, nullptr, nullptr, 0, nullptr, ids, count, result);
}

// The range of a setting the driver itself keeps.
struct DriverRange {
  // The limits are inclusive and in the units of the stored value. The divisor and the name string
  // serve only the warning; they take no part in the comparison.
  SettingId id;
  LONG lowest, highest, divisor;
  UINT nameString;
};
// For example, setting 385 accepts 50 and 240 and refuses 49 and 241, and setting 309 accepts -900
// but refuses -901.
constexpr DriverRange kDriverRanges[] = {
    {306, 7, 600, 1, kStringFontSize},      {359, 5, 24, 1, kStringFontSize},
    {385, 50, 240, 10, kStringFontSize},    {309, -900, 900, 10, kStringTextAngle},
    {310, -900, 900, 10, kStringTextAngle}, {311, -900, 900, 10, kStringTextAngle},
};

// The accepted value: written and listed with `apply`, else only accepted.
WORD Accept(BOOL apply, const SettingsContext* context, const SettingValueRef* valueRef, WORD** ids, WORD* count) {
  // Without apply, kActionWritten means only that the value is acceptable; nothing has been
  // stored, and the id list may be null.
  if (!apply) return kActionWritten;
  if (ids == nullptr || count == nullptr) return kActionFailed;
  return WriteAndList(context, valueRef, ids, count);
}

WORD CheckDriverRange(BOOL apply, HWND owner, const SettingsContext* context, const SettingValueRef* valueRef,
                      const DriverRange& range, WORD** ids, WORD* count) {
  if (!HasValue(valueRef)) return kActionNotWritten;
  // Read as signed, so that negative angles compare correctly with the negative lower limits.
  const LONG value = ReadValueAsInt32(valueRef->valueType, valueRef->value);
  if (value < range.lowest || value > range.highest) {
    WCHAR name[kResourceStringChars];
    // A name that cannot be loaded becomes an empty text, and the warning is still shown.
    if (LoadStringW(GetResourceModule(), range.nameString, name, kResourceStringChars) <= 0) name[0] = 0;
    ShowConflictWarning(owner, context, range.divisor, 0, valueRef->id, name, kSettingTypeSInt32, range.lowest,
                        range.highest);
    return kActionNotWritten;
  }
  return Accept(apply, context, valueRef, ids, count);
}

// Settings PosterTiles and LayoutMode (value 1): a stamp named in setting StampNameField is cleared
// together with the change, after the user agreed.
WORD CheckStampPrompt(BOOL apply, const SettingsContext* context, const SettingValueRef* valueRef, WCHAR** firstText,
                      WCHAR** secondText, WORD* n, SettingValueRef** values, WORD** ids, WORD* count) {
  SettingValueSlot stamp;
  if (!ReadSettingValueSlot(context, setting_id::kStampNameField, &stamp)) return kActionFailed;
  const auto* name = static_cast<const WCHAR*>(stamp.value);
  // The prompt needs a stamp name and all four places to put its parts. If one is missing, the
  // change is accepted like any other and the stamp stays.
  if (name != nullptr && name[0] != 0 && firstText != nullptr && secondText != nullptr && n != nullptr &&
      values != nullptr) {
    return PrepareClearPrompt(GetResourceModule(), name, firstText, secondText, n, values);
  }
  return Accept(apply, context, valueRef, ids, count);
}

// Setting UserCode: an empty text also empties setting UserCodePassword and turns setting
// 334 off when it uses the text.
WORD CheckTextSetting(BOOL apply, const SettingsContext* context, const SettingValueRef* valueRef, WORD** ids,
                      WORD* count) {
  const auto* text = static_cast<const WCHAR*>(valueRef->value);
  // The companions are emptied only when the change is really applied; a mere check touches
  // nothing. A null text is not an empty one and skips this block.
  if (apply && text != nullptr && text[0] == 0) {
    if (ids == nullptr || count == nullptr) return kActionFailed;
    const SettingValueRef part{setting_id::kUserCodePassword, kSettingTypeText, kEmptyText};
    if (StoreSettingValue(context, &part) != 0 || AddId(setting_id::kUserCodePassword, ids, count) != kActionWritten) {
      return kActionFailed;
    }
    SettingValueSlot use;
    if (!ReadSettingValueSlot(context, setting_id::kPrintMode, &use)) return kActionFailed;
    // Only modes 1 and 2 are switched to 0 and listed; any other mode is left as it is.
    if (use.bytes == 1 || use.bytes == 2) {
      const WORD off = 0;
      const SettingValueRef useOff{setting_id::kPrintMode, kSettingTypeUInt16, &off};
      if (StoreSettingValue(context, &useOff) != 0 || AddId(setting_id::kPrintMode, ids, count) != kActionWritten) {
        return kActionFailed;
      }
    }
  }
  // The user code itself is written last, so a failure on a companion setting returns before the
  // code is changed.
  return Accept(apply, context, valueRef, ids, count);
}

// Adding a stamp: the store keeps at most 32.
WORD CheckStampStore(HWND owner, HANDLE printer, const SettingsContext* context) {
  if (printer == nullptr) return kActionFailed;
  DWORD stored = 0;
  if (CountStoredStamps(printer, &stored, context->model) != kStampOk) return kActionFailed;
  // Here kActionNotWritten means there is room: with 31 stamps stored the caller may go on, with
  // 32 the message below is shown. This function adds no stamp itself.
  if (stored < kStampStoreLimit) return kActionNotWritten;
  HMODULE module = GetResourceModule();
  WCHAR text[kResourceStringChars];
  if (LoadStringW(module, kStringStampStoreFull, text, kResourceStringChars) > 0) {
    ShowSettingsMessage(owner, module, text, kWarningBox);
  }
  // The refusal stands even if the message text could not be loaded and no box appeared.
  return kActionRefusedWithMessage;
}

}  // namespace

// Must be called before page-checked settings are changed; passing null puts them back to
// answering kActionFailed.
void SetPageConstraintPass(PageConstraintPass pass) { g_pageConstraintPass = pass; }

// Turns the status in result into an action: write, write with resolutions, ask first, or refuse
// with a box. It does not check for conflicts, so result must already describe this setting. The
// optional texts go only into the question of the two ask statuses, while n and values go along
// with every write that applies resolutions.
WORD ActOnConflict(HWND owner, const SettingsContext* context, const SettingValueRef* valueRef, const WCHAR* firstText,
                   const WCHAR* secondText, WORD n, const SettingValueRef* values, WORD** ids, WORD* count,
                   const ConstraintResult* result) {
  if (context == nullptr || valueRef == nullptr || ids == nullptr || count == nullptr || result == nullptr) {
    return kActionFailed;
  }
  HMODULE module = GetResourceModule();
  WCHAR* text = nullptr;
  int answer = 0;
  switch (result->status) {
    case kConflictStatusFree:
      // With no new value there is nothing to store, and a setting free of conflicts counts as
      // done.
      if (!HasValue(valueRef)) return kActionWritten;
      return WriteAndList(context, valueRef, ids, count);
    case kConflictStatusResolve: return ApplyWithResolutions(owner, context, valueRef, n, values, ids, count, result);
    case kConflictStatusRefuse: {
      const int built = BuildConflictMessage(FALSE, module, context, valueRef, nullptr, nullptr, result, &text);
      ShowBuilt(owner, module, built, text, kWarningBox, &answer);
      // The change is refused whether or not the message could be built; the box only explains it.
      return kActionNotWritten;
    }
    case kConflictStatusAsk:
    case kConflictStatusAskOrRefuse: {
      const int built = BuildConflictMessage(TRUE, module, context, valueRef, firstText, secondText, result, &text);
      // Both statuses ask the same question; they differ only in what a cancel, or a missing
      // message, answers.
      const WORD refused = result->status == kConflictStatusAsk ? kActionNotWritten : kActionRefusedWithMessage;
      return AskThenApply(owner, module, built, text, refused, context, valueRef, n, values, ids, count, result);
    }
    case kConflictStatusAskLayout: {
      const int built = BuildLayoutConflictMessage(module, context, valueRef, result, &text);
      return AskThenApply(owner, module, built, text, kActionNotWritten, context, valueRef, n, values, ids, count,
                          result);
    }
    case kConflictStatusForbidden: {
      const int built = BuildForbiddenMessage(module, context, valueRef, result, &text);
      ShowBuilt(owner, module, built, text, kWarningBox, &answer);
      return kActionRefusedWithMessage;
    }
    case kConflictStatusResolveInform: {
      // Written before the user is told, because this status informs and does not ask. If the
      // write fails, no box appears.
      const WORD written = ApplyWithResolutions(owner, context, valueRef, n, values, ids, count, result);
      if (written != kActionWritten) return written;
      const SettingId informed = FirstInformedSetting(context, result);
      if (informed != 0) {
        // Formatted after the resolutions were applied, from the same context they were written
        // to.
        const int built = FormatSettingNameAndValue(&text, module, context, informed);
        ShowBuilt(owner, module, built, text, kInformationBox, &answer);
      }
      return kActionWritten;
    }
    case kConflictStatusGroupValue:
    case kConflictStatusGroup: {
      const int built = BuildGroupWarning(module, context, valueRef, result->status, &text);
      ShowBuilt(owner, module, built, text, kWarningBox, &answer);
      return kActionNotWritten;
    }
    // An unknown status writes nothing and counts as a failure.
    default: return kActionFailed;
  }
}

// Entry point for one changed setting: it drops a change to the value already held, lets
// ApplyByRow do the work, and hands back a list of the written ids. The caller supplies the
// conflict result, as most routes act on its status without checking again. Null may be passed as
// the value, but not for the owner window, model or settings blocks.
WORD ApplySettingChange(HWND owner, HANDLE printer, DeviceModel* model, void* devMode, void* settings, SettingId id,
                        SettingValueType valueType, const void* value, WORD** idList, ConstraintResult* result) {
  // The list is cleared before the other arguments are tested, so the caller finds null after
  // every answer but kActionWritten.
  if (idList == nullptr) return kActionFailed;
  *idList = nullptr;
  if (model == nullptr || devMode == nullptr || settings == nullptr || result == nullptr || owner == nullptr) {
    return kActionFailed;
  }
  const SettingsContext context{model, devMode, settings};
  const SettingValueRef ref{id, valueType, value};
  // A value equal to the current one ends here as not written, without a list. The scale
  // percentage is exempt, so its page pass and paper-fit step run even when the number is
  // unchanged.
  if (value != nullptr && id != setting_id::kScalePercent) {
    const WORD same = CompareWithCurrent(&context, &ref);
    if (same == kCompareHolds) return kActionNotWritten;
    // The comparison has a third outcome besides equal and different: it could not be made, which
    // is a failure.
    if (same != kCompareFails) return kActionFailed;
  }
  // The list starts in this stack array, but ids may come to point elsewhere while it grows; the
  // release below therefore gets both the array and the pointer.
  WORD room[kIdListRoom] = {};
  WORD* ids = room;
  WORD count = 0;
  WORD answer = ApplyByRow(owner, printer, &context, &ref, &ids, &count, result);
  // The caller gets a copy, since the array on the stack ends with this call. Without the copy the
  // written ids could not be reported, so the answer becomes a failure.
  if (answer == kActionWritten) {
    *idList = CopySettingIdList(ids, count, 0);
    if (*idList == nullptr) answer = kActionFailed;
  }
  // Runs for every answer, and only after the copy was made from the list.
  ReleaseSettingIdList(kIdListRoom, room, &ids, &count);
  return answer;
}

// Looks for a driver range first, then for a rule by id. With apply an accepted value is written
// and listed; without it the value is only judged. The printer matters only for adding a stamp,
// and the text and value pointers only for the stamp prompt.
WORD CheckValueRangeAndPrompt(BOOL apply, HWND owner, HANDLE printer, const SettingsContext* context,
                              const SettingValueRef* valueRef, WCHAR** firstText, WCHAR** secondText, WORD* n,
                              SettingValueRef** values, WORD** ids, WORD* count) {
  if (context == nullptr || valueRef == nullptr) return kActionFailed;
  const SettingId id = valueRef->id;
  for (const DriverRange& range : kDriverRanges) {
    if (range.id == id) return CheckDriverRange(apply, owner, context, valueRef, range, ids, count);
  }
  switch (id) {
    case 296: return CheckStampPrompt(apply, context, valueRef, firstText, secondText, n, values, ids, count);
    case setting_id::kLayoutMode:
      // Only layout mode 1 touches the stamp. Any other mode, or no value, is accepted without a
      // prompt.
      if (HasValue(valueRef) && ReadValueAsUInt32(valueRef->valueType, valueRef->value) == 1) {
        return CheckStampPrompt(apply, context, valueRef, firstText, secondText, n, values, ids, count);
      }
      return Accept(apply, context, valueRef, ids, count);
    case 272: return Accept(apply, context, valueRef, ids, count);
    case setting_id::kUserCode: return CheckTextSetting(apply, context, valueRef, ids, count);
    case kStampAddId: return CheckStampStore(owner, printer, context);
    // A separate answer, so that a caller can tell a setting without a rule from one that was
    // refused; nothing is written.
    default: return kActionNoRangeRule;
  }
}

// Builds what the question needs to offer clearing the stamp: a line for the current state, a line
// for the state afterwards, and the two values to write on OK. The caller releases them with
// FreeClearPrompt.
WORD PrepareClearPrompt(HMODULE module, const WCHAR* stampName, WCHAR** firstText, WCHAR** secondText, WORD* n,
                        SettingValueRef** values) {
  if (firstText == nullptr || secondText == nullptr || n == nullptr || values == nullptr) return kActionFailed;
  *firstText = *secondText = nullptr;
  *n = 0;
  *values = nullptr;
  WCHAR stamp[kResourceStringChars], none[kResourceStringChars];
  if (LoadStringW(module, kStringStamp, stamp, kResourceStringChars) <= 0) stamp[0] = 0;
  if (LoadStringW(module, kStringNone, none, kResourceStringChars) <= 0) none[0] = 0;
  auto* first = static_cast<WCHAR*>(GlobalAlloc(GPTR, kMessageChars * sizeof(WCHAR)));
  auto* second = static_cast<WCHAR*>(GlobalAlloc(GPTR, kMessageChars * sizeof(WCHAR)));
  auto* list = static_cast<SettingValueRef*>(GlobalAlloc(GPTR, 2 * sizeof(SettingValueRef)));
  if (first == nullptr || second == nullptr || list == nullptr) {
    // Each block is freed on its own, as any of the three may be the one that failed. The outputs
    // are still null, so the caller has nothing to free.
    if (first != nullptr) GlobalFree(first);
    if (second != nullptr) GlobalFree(second);
    if (list != nullptr) GlobalFree(list);
    return kActionFailed;
  }
  // With the labels Stamp and None and a stamp named Draft, the lines read "Stamp : Draft" and
  // "Stamp : None", each after a line break and a tab. The bounded format cuts a long name to the
  // buffer.
  wnsprintfW(first, kMessageChars, u"\n\t%s : %s", stamp, stampName);
  wnsprintfW(second, kMessageChars, u"\n\t%s : %s", stamp, none);
  // Both settings are emptied together. The entries point at the static empty text, so only the
  // array itself is ever freed.
  list[0] = SettingValueRef{setting_id::kStampNameField, kSettingTypeText, kEmptyText};
  list[1] = SettingValueRef{setting_id::kLabelText, kSettingTypeText, kEmptyText};
  *firstText = first;
  *secondText = second;
  *n = 2;
  *values = list;
  // Not a refusal: nothing has been written yet, and the caller goes on to ask with the parts just
  // built.
  return kActionNotWritten;
}

// Accepts null pointers and parts that were never made, so it can follow any outcome of the range
// check. All outputs are reset, so a second call frees nothing.
void FreeClearPrompt(WCHAR** firstText, WCHAR** secondText, WORD* n, SettingValueRef** values) {
  if (firstText != nullptr && *firstText != nullptr) GlobalFree(*firstText);
  if (secondText != nullptr && *secondText != nullptr) GlobalFree(*secondText);
  if (values != nullptr && *values != nullptr) GlobalFree(*values);
  if (firstText != nullptr) *firstText = nullptr;
  if (secondText != nullptr) *secondText = nullptr;
  if (n != nullptr) *n = 0;
  if (values != nullptr) *values = nullptr;
}
