// Paper fit checks: user papers against the ranges of paper sources and
// output options, against point pairs and against their own paper records,
// and the fit of a document scaled over several output sheets.
#include "settings/conflicts/paper_fit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win/windows.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/conflicts/conflict_engine.h"
#include "settings/conflicts/conflict_values.h"
#include "settings/model/model_queries.h"
#include "settings/services/user_paper.h"

namespace {

constexpr WORD kFieldModelFlags = 26;
constexpr DWORD kModelFlagSourceOwnRange = 0x10;  // source 258 keeps its own range
// Values of setting 262 that name no paper of their own. ReadOutputPaper and CheckScaledPaperFit
// both replace them with dmPaperSize before any size is looked up.
constexpr DWORD kPaperSameAsDocument = 267;
constexpr DWORD kPaperSameAsDocumentB = 305;
constexpr DWORD kSourceFromBin = 258;

// The members stand in the order of GetRangeLimits' output arguments. Both ends belong to the
// range.
struct Limits {
  LONG minimumWidth, minimumLength, maximumWidth, maximumLength;
};

// A paper exactly at a limit is within. Limits whose minimum exceeds their maximum admit no paper.
bool Within(LONG width, LONG length, const Limits& l) {
  return l.minimumWidth <= width && width <= l.maximumWidth && l.minimumLength <= length && length <= l.maximumLength;
}
// Turns the paper, not the limits. With widths 1000 to 2160 and lengths 1480 to 3560, a paper of
// 3000 x 2000 fails Within but passes here as 2000 x 3000.
bool WithinRotated(LONG width, LONG length, const Limits& l) { return Within(length, width, l); }

// The key is cut to its low 16 bits, the width of a record key. The limits are written only with
// kRangeFound, so callers must test the answer before they use them.
WORD RangeOf(DeviceModel* model, WORD type, DWORD key, Limits* l) {
  return GetRangeLimits(model, type, static_cast<WORD>(key), &l->minimumWidth, &l->minimumLength, &l->maximumWidth,
                        &l->maximumLength);
}

// Releases the record on every way out of a function, so the loaders' callers can return early. It
// must not be copied: both destructors would release the same record.
struct OwnedModelRecord {
  ModelRecord* record = nullptr;
  ~OwnedModelRecord() {
    if (record != nullptr) FreeModelRecord(&record, -1);
  }
};

// Keeps the low 32 bits of the setting's number, so -1 becomes 0xFFFFFFFF and a later cast to LONG
// restores the sign. On failure *out is left as it was.
bool ReadNumber(const SettingsContext* context, const SettingValueRef* valueRef, SettingId id, DWORD* out) {
  int64_t n = 0;
  if (ReadSettingNumber(context, valueRef, id, &n) != kSettingOk) return false;
  *out = static_cast<DWORD>(n);
  return true;
}

// The paper of setting OutputPaperSize, where 267 and 305 stand for dmPaperSize.
bool ReadOutputPaper(const SettingsContext* context, const SettingValueRef* valueRef, DWORD* paper, bool* fromDevMode) {
  if (!ReadNumber(context, valueRef, setting_id::kOutputPaperSize, paper)) return false;
  *fromDevMode = *paper == kPaperSameAsDocument || *paper == kPaperSameAsDocumentB;
  // dmPaperSize is read only when it stands in. A value being checked for setting 8 therefore
  // changes the result only while setting 262 is 267 or 305.
  return !*fromDevMode || ReadNumber(context, valueRef, setting_id::kDmPaperSize, paper);
}

// One row of the paper kinds a constraint's rule word names.
struct RangeKind {
  WORD kind;
  // Which member of PaperContext supplies the paper code whose size is measured.
  enum Subject { kPaper, kPassedOn410Paper, kFinishMargins } subject;
  WORD rangeType;
  // Where the key of the range record comes from: a member of PaperContext, or the constant 4 or
  // 264.
  enum Key { kSource, kByPassedOn389, kByDuplexGateOption, kByPassedOn333, kFixed4, kFixed264 } key;
  // Selects, from the bits ReadPaperContext reports, those of the settings that took part in this
  // comparison. 0x13, for example, is both paper bits (0x3) plus the bit of setting 389 (0x10).
  WORD bitsMask;
};
// kPaperKindInRecord has no row because it compares against a paper record instead of a range;
// CheckPaperInRecord handles it. A new range kind needs a row here, and a case in CheckPaperRange
// if it uses a new key source.
constexpr RangeKind kRangeKinds[] = {
    {kPaperKindSource, RangeKind::kPaper, 5, RangeKind::kSource, 0x0F},
    {kPaperKindPaperByPassedOn389, RangeKind::kPaper, 5, RangeKind::kByPassedOn389, 0x13},
    {kPaperKindPaperByDuplexGateOption, RangeKind::kPaper, 6, RangeKind::kByDuplexGateOption, 0x23},
    {kPaperKindPassedOn410FixedKey, RangeKind::kPassedOn410Paper, 5, RangeKind::kFixed4, 0x40},
    {kPaperKindFinishMarginsFixedKey, RangeKind::kFinishMargins, 5, RangeKind::kFixed264, 0x80},
    {kPaperKindFinishMarginsByDuplexGateOption, RangeKind::kFinishMargins, 6, RangeKind::kByDuplexGateOption, 0xA0},
    {kPaperKindPassedOn410ByDuplexGateOption, RangeKind::kPassedOn410Paper, 6, RangeKind::kByDuplexGateOption, 0x60},
    {kPaperKindPaperByPassedOn333, RangeKind::kPaper, 5, RangeKind::kByPassedOn333, 0x803},
};

}  // namespace

// The bits tell which settings were consulted, not which ones conflict. A successful read reports
// at least 0x8FA, plus 0x1 and 0x4 when a DEVMODE field stood in, so callers must mask the result
// down to what they compared. A failure may leave the context partly filled, but *bits is
// untouched.
WORD ReadPaperContext(const SettingsContext* context, const SettingValueRef* valueRef, PaperContext* paper,
                      WORD* bits) {
  if (context == nullptr || context->model == nullptr || paper == nullptr) return 1;
  *paper = PaperContext{};
  WORD found = 0;
  bool fromDevMode = false;
  if (!ReadOutputPaper(context, valueRef, &paper->paper, &fromDevMode)) return 1;
  found |= kPaperBitPaper | (fromDevMode ? kPaperBitDevModePaper : 0);

  if (!ReadNumber(context, valueRef, setting_id::kPaperSource, &paper->source)) return 1;
  found |= kPaperBitSource;
  if (paper->source == kSourceFromBin) {
    DWORD flags = 0;
    // A header item that cannot be read counts as a clear flag, so source 258 is then replaced by
    // dmDefaultSource.
    if (ReadModelHeaderItem(context->model->primary, kFieldModelFlags, 4, 0, &flags) != 0) flags = 0;
    if ((flags & kModelFlagSourceOwnRange) == 0) {
      if (!ReadNumber(context, valueRef, setting_id::kDmDefaultSource, &paper->source)) return 1;
      found |= kPaperBitDevModeSource;
    }
  }
  // A bit of 0 marks a setting that is read for its value but never reported as a cause.
  struct Field {
    SettingId id;
    DWORD* out;
    WORD bit;
  };
  const Field fields[] = {
      {setting_id::kPassedOn389, &paper->passedOn389, kPaperBitPassedOn389},
      {setting_id::kAddedSheets, &paper->addedSheets, 0},
      {setting_id::kPassedOn333, &paper->passedOn333, kPaperBitPassedOn333},
      {setting_id::kPjlPaperSizeMode, &paper->pjlPaperSizeMode, 0},
      {setting_id::kDuplexGateOption, &paper->duplexGateOption, kPaperBitDuplexGateOption},
      {setting_id::kPassedOn410, &paper->passedOn410, kPaperBitPassedOn410},
      {setting_id::kFinishMargins, &paper->finishMargins, kPaperBitFinishMargins},
  };
  for (const Field& f : fields) {
    if (!ReadNumber(context, valueRef, f.id, f.out)) return 1;
    found |= f.bit;
  }
  // ORed in, so the caller's word has to start at zero if it is to hold this call's bits alone.
  if (bits != nullptr) *bits |= found;
  return 0;
}

// The size is read without a SettingValueRef, so it comes from the current settings whatever value
// is being checked. Width and length are written only after both reads have succeeded.
int GetUserPaperSize(const SettingsContext* context, DWORD paperCode, LONG* width, LONG* length) {
  if (context == nullptr || width == nullptr || length == nullptr || !IsUserPaperCode(paperCode)) return 0;
  // Slot 2, for example, reads settings 1313 and 1323. The two blocks of ids lie ten apart, so a
  // slot of 10 or more would take a length for a width.
  const WORD slot = GetUserPaperIndex(paperCode);
  DWORD w = 0, l = 0;
  if (!ReadNumber(context, nullptr, static_cast<SettingId>(1311 + slot), &w) ||
      !ReadNumber(context, nullptr, static_cast<SettingId>(1321 + slot), &l))
    return 0;
  *width = static_cast<LONG>(w);
  *length = static_cast<LONG>(l);
  return 1;
}

int GetPaperDimensions(const SettingsContext* context, DWORD paperCode, LONG* width, LONG* length) {
  if (context == nullptr || context->model == nullptr || width == nullptr || length == nullptr) return 0;
  if (IsUserPaperCode(paperCode)) return GetUserPaperSize(context, paperCode, width, length);
  // Record keys are 16 bits wide. Without this test the cast below would turn 0x10009 into 9 and
  // return the size of a different paper.
  if (paperCode == 0 || paperCode > 0xFFFF) return 0;
  OwnedModelRecord paper;
  if (LoadModelRecordByKey(false, context->model->primary, context->model->secondary, kRecordPaper,
                           static_cast<WORD>(paperCode), 0, &paper.record) != 0)
    return 0;
  // The numbers are copied out while the record is still held; the guard releases it on return.
  const PointItem* size = GetPaperRecordPoint1(paper.record);
  if (size == nullptr) return 0;
  *width = size->x;
  *length = size->y;
  return 1;
}

// Success is 0 here, the reverse of GetPaperDimensions and GetUserPaperSize, so the answers of
// these functions cannot be tested alike.
WORD GetPrintablePaperSize(const SettingsContext* context, DWORD paperCode, LONG* width, LONG* length) {
  if (context == nullptr || context->model == nullptr || width == nullptr || length == nullptr) return 1;
  if (paperCode == 0 || paperCode > 0xFFFF) return 1;
  OwnedModelRecord paper;
  // The record is needed for user papers too, since it holds their margins and limits. A user
  // paper without one fails here, although GetPaperDimensions can still size it.
  if (LoadModelRecordByKey(false, context->model->primary, context->model->secondary, kRecordPaper,
                           static_cast<WORD>(paperCode), 0, &paper.record) != 0)
    return 1;
  const PointItem* low = GetPaperRecordPoint5(paper.record);
  const PointItem* high = GetPaperRecordPoint6(paper.record);
  if (low == nullptr || high == nullptr) return 1;
  if (!IsUserPaperCode(paperCode)) {
    *width = low->x;
    *length = low->y;
    return 0;
  }
  LONG w = 0, l = 0;
  if (!GetUserPaperSize(context, paperCode, &w, &l)) return 1;
  PointItem first{}, second{};
  // A first point of kind 0 counts as missing margins and fails the call, rather than passing as a
  // margin of zero.
  if (GetPaperRecordPair2(paper.record, &first, &second) != 0 || first.kind == 0) return 1;
  // Each direction loses the margins of both edges and is then clamped. A width of 2100 with
  // margins of 50 and 50 gives 2000; a high.x of 1900 would cut that to 1900, and a low.x of 2050
  // would raise it to 2050. The lower limit is applied last, so it wins if the two contradict each
  // other.
  w -= first.x + second.x;
  l -= first.y + second.y;
  *width = std::max<LONG>(std::min<LONG>(w, high->x), low->x);
  *length = std::max<LONG>(std::min<LONG>(l, high->y), low->y);
  return 0;
}

WORD GetRangeLimits(DeviceModel* model, WORD rangeType, WORD key, LONG* minimumWidth, LONG* minimumLength,
                    LONG* maximumWidth, LONG* maximumLength) {
  if (model == nullptr || minimumWidth == nullptr || minimumLength == nullptr || maximumWidth == nullptr ||
      maximumLength == nullptr)
    return kRangeFailed;
  // The cast to RangeRecord below relies on this test, since the loader would be asked for
  // whatever record type is passed in.
  if (rangeType != kRecordRangeA && rangeType != kRecordRangeB) return kRangeFailed;
  OwnedModelRecord loaded;
  if (LoadModelRecordByKey(true, model->primary, model->secondary, rangeType, key, 0, &loaded.record) != 0)
    return kRangeFailed;
  const auto* range = static_cast<const RangeRecord*>(loaded.record);
  bool listsPaper = false;
  for (WORD k = 0; k < range->settingCount && range->settingIds != nullptr; ++k)
    listsPaper = listsPaper || range->settingIds[k].key == 262;
  // Tested before the points, so a range that does not concern the paper answers
  // kRangeWithoutPaper even when its points are empty. Callers treat that answer differently from
  // a failure.
  if (!listsPaper) return kRangeWithoutPaper;
  if (range->point1.kind == 0 && range->point2.kind == 0) return kRangeFailed;
  // Limits that are all zero count as unset. Taken literally they would shut out every paper of a
  // real size.
  if (range->point1.x == 0 && range->point1.y == 0 && range->point2.x == 0 && range->point2.y == 0) return kRangeFailed;
  *minimumWidth = range->point1.x;
  *minimumLength = range->point1.y;
  *maximumWidth = range->point2.x;
  *maximumLength = range->point2.y;
  return kRangeFound;
}

WORD CheckPaperCondition(const SettingsContext* context, const SettingValueRef* valueRef,
                         const ConditionItem* condition, WORD* bits) {
  if (context == nullptr || condition == nullptr) return 1;
  PaperContext paper{};
  WORD found = 0;
  if (ReadPaperContext(context, valueRef, &paper, &found) != 0) return 1;
  // Keeps the bits of the paper, the source and setting 389; no comparison below uses the other
  // settings. The branches then remove the side they did not compare.
  found &= 0x1F;
  // Model papers never meet these conditions; only user-defined sizes are measured.
  if (!IsUserPaperCode(paper.paper)) return kCompareFails;
  LONG width = 0, length = 0;
  if (!GetUserPaperSize(context, paper.paper, &width, &length)) return 1;

  Limits limits{};
  switch (condition->comparison) {
    case kComparePaperSource:
    case kComparePaperSourceB:
    case kComparePaperRotated:
    case kComparePaperEither: {
      const WORD ranged = RangeOf(context->model, kRecordRangeA, paper.source, &limits);
      if (ranged == kRangeFailed) return 1;
      bool fits = false;
      if (ranged == kRangeFound) {
        // Both orientations are computed, and the comparison code picks one or accepts either. The
        // two paper source codes take the straight one.
        const bool straight = Within(width, length, limits);
        const bool turned = WithinRotated(width, length, limits);
        fits = condition->comparison == kComparePaperRotated  ? turned
               : condition->comparison == kComparePaperEither ? straight || turned
                                                              : straight;
      }
      // A fit leaves no bits, which the test after the switch reads as the condition failing.
      // Otherwise the bit of setting 389 goes, as the source's range was compared: with paper and
      // source both set directly, 0x1A becomes 0x0A.
      found = fits ? 0 : static_cast<WORD>(found & ~kPaperBitPassedOn389);
      break;
    }
    case kComparePaperOutput: {
      // This range is chosen by setting 389, so the source cannot be a cause: 0x1A becomes 0x12.
      found &= static_cast<WORD>(~(kPaperBitDevModeSource | kPaperBitSource));
      const WORD ranged = RangeOf(context->model, kRecordRangeA, paper.passedOn389, &limits);
      if (ranged == kRangeFailed) return 1;
      if (ranged == kRangeFound && Within(width, length, limits)) found = 0;
      break;
    }
    default: return 1;
  }
  if (found == 0) return kCompareFails;
  if (bits != nullptr) *bits |= found;
  return kCompareHolds;
}

WORD GetConditionPointPairKey(const SettingsContext* context, const SettingValueRef* valueRef,
                              const ConditionItem* condition, const ModelRecord* record, WORD* key) {
  if (context == nullptr || context->model == nullptr || condition == nullptr || key == nullptr) return 1;
  *key = 0;
  const bool hasValue = condition->data != nullptr && condition->count > 0;
  // The record being evaluated answers for itself when the condition names it.
  if (record != nullptr && valueRef != nullptr && condition->settingId == valueRef->id) {
    // A record answers only at its own level: a feature when the condition gives no value, an
    // option when the condition's value equals its own. If neither matches, the model is searched
    // below.
    const bool feature = record->type == kRecordFlagFeature || record->type == kRecordSettingFeature;
    const bool option = record->type == kRecordFlagOption || record->type == kRecordSettingOption;
    if (feature && !hasValue) {
      *key = static_cast<const ConstrainedRecord*>(record)->auxiliary.key;
      return 0;
    }
    const UINT conditionWidth = ConflictNumberWidth(condition->valueType);
    // Only numbers of their full width compare; other values name no record here.
    if (option && hasValue && conditionWidth != 0 && condition->itemSize >= conditionWidth) {
      // The option's value must have the full width of its type before it is handed to the
      // comparison, so that a short value is not read past its end.
      const auto* o = static_cast<const OptionRecord*>(record);
      if (o->value != nullptr && o->valueSize >= ConflictNumberWidth(o->valueType) &&
          CompareConditionValue(kCompareEqual, condition->valueType, condition->data, o->valueType, o->value) ==
              kCompareHolds) {
        *key = o->auxiliary.key;
        return 0;
      }
    }
  }
  // Zeroed first, so a value of 1, 2 or 4 bytes is handed on as a full 64-bit number with clear
  // upper bytes. This variable and the text are declared outside the branch because value points
  // into them until the lookup is done.
  uint64_t widened = 0;
  std::u16string text;
  const void* value = nullptr;
  if (hasValue) {
    const UINT width = ConflictNumberWidth(condition->valueType);
    if (width != 0) {
      // A value shorter than its type cannot be looked up and is a failure here, whereas the
      // comparison with the evaluated record above merely skips it.
      if (condition->itemSize < width) return 1;
      std::memcpy(&widened, condition->data, width);
      value = &widened;
    } else {
      text = ConditionItemText(condition->data, condition->itemSize);
      value = text.c_str();
    }
  }
  WORD type = 0, mappedKey = 0;
  MapSettingToModelKey(condition->settingId, value, &type, &mappedKey);
  // The setting and value map to no model key, so the condition has no point pair: success with
  // key 0.
  if (mappedKey == 0) return 0;
  ModelRecord* found = nullptr;
  WORD foundType = 0;
  const ModelStatus status = FindSettingModelRecord(true, context->model->primary, context->model->secondary,
                                                    condition->settingId, value, &foundType, &found);
  // Status 2 means that the model has no such record, which is an ordinary answer with key 0.
  // Other nonzero statuses are real failures.
  if (status == 2) return 0;
  if (status != 0) return 1;
  // This type is released as a plain global block, not through FreeModelRecord. That is why found
  // is freed by hand instead of by OwnedModelRecord.
  if (foundType == kRecordFileInfo) {
    GlobalFree(found);
    return 0;
  }
  // Only these four types are read as ConstrainedRecord. Another type keeps key 0 and is still
  // released below.
  if (foundType == kRecordFlagFeature || foundType == kRecordSettingFeature || foundType == kRecordFlagOption ||
      foundType == kRecordSettingOption)
    *key = static_cast<const ConstrainedRecord*>(found)->auxiliary.key;
  FreeModelRecord(&found, -1);
  return 0;
}

WORD CheckPaperAgainstPointPair(const SettingsContext* context, const SettingValueRef* valueRef, WORD key, WORD* bits) {
  if (context == nullptr || context->model == nullptr) return 1;
  if (key == 0) return kCompareFails;
  DWORD paper = 0;
  bool fromDevMode = false;
  if (!ReadOutputPaper(context, valueRef, &paper, &fromDevMode)) return 1;
  if (!IsUserPaperCode(paper)) return kCompareFails;
  LONG width = 0, length = 0;
  if (!GetUserPaperSize(context, paper, &width, &length)) return 1;
  OwnedModelRecord pair;
  // A nonzero key promises a record, so one that cannot be loaded is a failure and not a missing
  // limit.
  if (LoadModelRecordByKey(false, context->model->primary, context->model->secondary, kRecordPointPair, key, 0,
                           &pair.record) != 0)
    return 1;
  const auto* points = static_cast<const PointPairRecord*>(pair.record);
  const bool inside = points->point1.x <= width && width <= points->point2.x && points->point1.y <= length &&
                      length <= points->point2.y;
  if (inside) return kCompareFails;
  if (bits != nullptr) *bits |= kPaperBitPaper;
  return kCompareHolds;
}

// A no-conflict answer clears *bits, a conflict adds to it, and a failure leaves it alone. A
// caller gathering bits over several constraints therefore needs a separate word for each call, or
// a later clean check wipes the earlier ones.
WORD CheckPaperRange(int mode, const SettingsContext* context, const SettingValueRef* valueRef,
                     const ConstraintRecord* constraint, WORD* bits) {
  if (context == nullptr || constraint == nullptr || bits == nullptr) return 2;
  const WORD kind = constraint->rule & kRulePaperKindMask;
  const RangeKind* row = nullptr;
  for (const RangeKind& r : kRangeKinds) {
    if (r.kind == kind) row = &r;
  }
  // Rule words whose kind is not in the table, 0x1000 among them, end here as no conflict.
  if (row == nullptr || IsRuleHiddenInMode(mode, constraint->rule)) {
    *bits = 0;
    return 0;
  }
  PaperContext paper{};
  WORD found = 0;
  if (ReadPaperContext(context, valueRef, &paper, &found) != 0) return 2;

  // Two kinds depend on another setting: the range of setting 389 counts only with added sheets,
  // that of setting 333 only with a nonzero pjlPaperSizeMode. While these are 0 the range is not
  // even loaded, so a missing record cannot cause a failure.
  bool checked = true;
  if (kind == kPaperKindPaperByPassedOn389) checked = paper.addedSheets != 0;
  if (kind == kPaperKindPaperByPassedOn333) checked = paper.pjlPaperSizeMode != 0;
  if (!checked) {
    *bits = 0;
    return 0;
  }
  const DWORD subject = row->subject == RangeKind::kPaper              ? paper.paper
                        : row->subject == RangeKind::kPassedOn410Paper ? paper.passedOn410
                                                                       : paper.finishMargins;
  DWORD key = 0;
  switch (row->key) {
    case RangeKind::kSource: key = paper.source; break;
    case RangeKind::kByPassedOn389: key = paper.passedOn389; break;
    case RangeKind::kByDuplexGateOption: key = paper.duplexGateOption; break;
    case RangeKind::kByPassedOn333: key = paper.passedOn333; break;
    case RangeKind::kFixed4: key = 4; break;
    case RangeKind::kFixed264: key = 264; break;
  }
  LONG width = 0, length = 0;
  // Unlike the paper conditions, this measures model papers as well as user papers. A paper code
  // of 0 has no size and ends as a failure.
  if (!GetPaperDimensions(context, subject, &width, &length)) return 2;
  Limits limits{};
  const WORD ranged = RangeOf(context->model, row->rangeType, key, &limits);
  if (ranged == kRangeFailed) return 2;
  // A range that does not take setting OutputPaperSize was not tested, as in the paper
  // condition: no conflict.
  if (ranged == kRangeWithoutPaper || Within(width, length, limits)) {
    *bits = 0;
    return 0;
  }
  // For kind 0x400 a paper and source set directly give 0x0A; when both come from the DEVMODE the
  // result is 0x0F.
  WORD conflictBits = found & row->bitsMask;
  // The range key is a constant here, so no setting has been named for it yet. Settings 407, 408
  // and 409 are added as causes where their value equals the key: for finishing margins with
  // setting 408 at 264, 0x80 becomes 0x280.
  if (kind == kPaperKindPassedOn410FixedKey || kind == kPaperKindFinishMarginsFixedKey) {
    const SettingId outputs[] = {setting_id::kPassedOn407, setting_id::kPassedOn408, setting_id::kPassedOn409};
    const WORD outputBits[] = {kPaperBitPassedOn407, kPaperBitPassedOn408, kPaperBitPassedOn409};
    for (int k = 0; k < 3; ++k) {
      DWORD value = 0;
      if (!ReadNumber(context, valueRef, outputs[k], &value)) return 2;
      if (value == key) conflictBits |= outputBits[k];
    }
  }
  *bits |= conflictBits;
  return 1;
}

WORD CheckPaperInRecord(int mode, const SettingsContext* context, const SettingValueRef* valueRef,
                        const ConstraintRecord* constraint) {
  if (context == nullptr || constraint == nullptr) return 2;
  if (IsRuleHiddenInMode(mode, constraint->rule)) return 0;
  PaperContext paper{};
  WORD found = 0;
  if (ReadPaperContext(context, valueRef, &paper, &found) != 0) return 2;
  // Only user papers can leave their record's bounds; a model paper is no conflict.
  if (!IsUserPaperCode(paper.paper)) return 0;
  LONG width = 0, length = 0;
  if (!GetPaperDimensions(context, paper.paper, &width, &length)) return 2;
  OwnedModelRecord record;
  const ModelStatus loaded = LoadModelRecordByKey(false, context->model->primary, context->model->secondary,
                                                  kRecordPaper, static_cast<WORD>(paper.paper), 0, &record.record);
  if (loaded == 2) return 0;  // no record: the paper's own size is its limit
  // The 2 returned here is this function's failure code, unlike the loader's status 2 tested
  // above.
  if (loaded != 0) return 2;
  PointItem lower{}, upper{};
  if (GetPaperRecordPair2(record.record, &lower, &upper) != 0) return 2;
  const bool inside = lower.x <= width && width <= upper.x && lower.y <= length && length <= upper.y;
  return inside ? 0 : 1;
}

WORD CheckScaledPaperFit(const SettingsContext* context, const SettingValueRef* valueRef, WORD** ids) {
  // Cleared before anything can fail, so the caller finds either null or a list it owns, whatever
  // the answer.
  if (ids != nullptr) *ids = nullptr;
  if (context == nullptr || context->model == nullptr) return kScaledPaperFailed;
  DWORD sheets = 0, poster = 0, flag = 0;
  if (!ReadNumber(context, valueRef, setting_id::kPosterTiles, &sheets) ||
      !ReadNumber(context, valueRef, setting_id::kLayoutMode, &poster))
    return kScaledPaperFailed;
  // The sheets matter only in layout mode 1 with scaling on. In other cases the document counts as
  // fitting and no paper is looked up.
  if (poster != 1) return kScaledPaperFits;
  if (!ReadNumber(context, valueRef, setting_id::kScalingOn, &flag)) return kScaledPaperFailed;
  if (flag == 0) return kScaledPaperFits;
  DWORD document = 0, output = 0, scaling = 0;
  if (!ReadNumber(context, valueRef, setting_id::kDmPaperSize, &document) ||
      !ReadNumber(context, valueRef, setting_id::kOutputPaperSize, &output) ||
      !ReadNumber(context, valueRef, setting_id::kScalePercent, &scaling))
    return kScaledPaperFailed;
  // Paper codes are 16 bits wide. The mask removes upper bits left by widening, which
  // GetPrintablePaperSize would reject, and it comes first so that an output paper standing for
  // the document gets the same code.
  document &= 0xFFFF;
  if (output == kPaperSameAsDocument || output == kPaperSameAsDocumentB) output = document;

  LONG w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  if (GetPrintablePaperSize(context, document, &w1, &h1) != 0) return kScaledPaperFailed;
  // The same paper has the same size, so its record is not loaded a second time.
  if (output == document) {
    w2 = w1;
    h2 = h1;
  } else if (GetPrintablePaperSize(context, output, &w2, &h2) != 0) {
    return kScaledPaperFailed;
  }
  // A value of 0x0203 means 2 sheets across and 3 down.
  const int64_t across = (sheets >> 8) & 0xFF;
  const int64_t down = sheets & 0xFF;
  // Sizes, sheet counts and a scaling from an application's DEVMODE overflow
  // 32 bits together; 64 bits hold every combination.
  const int64_t l = static_cast<int64_t>(w2) * across * 100 - static_cast<int64_t>(w1) * scaling;
  // l and m are the room left over in each direction, times 100 because scaling is a percentage.
  // With 2000 wide paper on both sides and 2 sheets across, 200 percent leaves 0 and fits, 201
  // leaves -2000 and is too large, and 100 leaves 200000, one whole sheet.
  const int64_t m = static_cast<int64_t>(h2) * down * 100 - static_cast<int64_t>(h1) * scaling;
  WORD answer = kScaledPaperFits;
  // Too small needs a whole sheet to spare in both directions; a spare sheet in one direction
  // alone still fits. Too large needs only one direction to overflow.
  if (l >= 100 * static_cast<int64_t>(w2) && m >= 100 * static_cast<int64_t>(h2)) answer = kScaledPaperTooSmall;
  else if (l < 0 || m < 0) answer = kScaledPaperTooLarge;
  if (answer == kScaledPaperFits || ids == nullptr) return answer;

  const SettingId involved[] = {setting_id::kDmPaperSize, setting_id::kOutputPaperSize, setting_id::kPosterTiles,
                                setting_id::kScalingOn, setting_id::kScalePercent};
  // GPTR zeroes the block, and it has one entry more than there are settings, so the list is
  // terminated without writing the final zero. The caller releases it with GlobalFree.
  auto* list = static_cast<WORD*>(GlobalAlloc(GPTR, (std::size(involved) + 1) * sizeof(WORD)));
  // Running out of memory replaces the answer already found, so 13 or 14 never comes without a
  // list when one was asked for.
  if (list == nullptr) return kScaledPaperFailed;
  size_t n = 0;
  for (SettingId id : involved) {
    // The setting being checked is left out, so a check of setting 263 lists 8, 262, 296 and 449.
    if (valueRef == nullptr || id != valueRef->id) list[n++] = id;
  }
  *ids = list;
  return answer;
}
