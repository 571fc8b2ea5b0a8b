// The lists behind the paper, resolution and bin capabilities: the model's
// options, each checked with the conflict engine against the current
// settings so that only the choices they allow are listed.
#include <cstring>
#include <string>

#include "platform/win/text/win_format.h"
#include "platform/win/base/win_owned.h"
#include "platform/win/windows.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/capabilities/device_capabilities.h"
#include "settings/conflicts/conflict_engine.h"
#include "settings/conflicts/constraint_result.h"
#include "settings/model/model_queries.h"
#include "settings/services/module_state.h"
#include "settings/services/spooler_records.h"
#include "settings/services/user_paper.h"

namespace {

// Walks the options of a model feature by number, starting at 1, and turns them into arrays for
// the caller. Papers and bins are tried one at a time in the conflict engine and dropped when it
// reports them disabled or hidden; resolutions and source options are listed unchecked. The paper
// list takes two calls, one without a buffer to count and one to fill it. The bin list is built
// from two source option lists, matched by value, and is handed over as a new block. This number
// is the engine's mode argument, raised by one for bins that are also sources.
constexpr int kCheckMode = 2;

// The feature of a setting (type 4, keyed by the id), or null.
ModelRecord* LoadFeature(DeviceModel* model, SettingId id) {
  if (!model) return nullptr;
  ModelRecord* feature = nullptr;
  // A nonzero status means failure. On success the caller owns the record and must release it.
  if (LoadModelRecordByKey(true, model->primary, model->secondary, kRecordSettingFeature, id, 0, &feature))
    return nullptr;
  return feature;
}

// A feature that cannot be loaded also gives 0, so callers can't tell it from one without options.
WORD OptionCount(DeviceModel* model, SettingId id) {
  ModelRecord* feature = LoadFeature(model, id);
  if (!feature) return 0;
  // The count is copied out first because the record must not be read after its release.
  WORD count = static_cast<const FeatureRecord*>(feature)->optionCount;
  ReleaseModelRecord(feature);
  return count;
}

// Option n of the feature and the paper record it points to.
struct PaperOption {
  ModelRecord* option = nullptr;
  ModelRecord* paper = nullptr;
  // Runs after a failed Load too, so an option whose paper was not found is still released.
  ~PaperOption() {
    if (paper) ReleaseModelRecord(paper);
    if (option) ReleaseModelRecord(option);
  }
  bool Load(DeviceModel* model, const ModelRecord* feature, WORD n) {
    WORD type = 0;
    if (LoadFeatureOptionRecord(false, false, model->primary, model->secondary, feature, n, &type, &option))
      return false;
    WORD targetType = 0;
    // An option may point to another kind of record; only a paper record is accepted, since
    // callers read its key as a paper code.
    return LoadOptionTarget(true, model->primary, model->secondary, option, &targetType, &paper) == 0 &&
           targetType == kRecordPaper;
  }
};

// True when the engine answers that the paper cannot be chosen now. The paper
// record stands for the value: its key, the paper code, is its first field.
bool PaperUnavailable(HANDLE printer, DeviceModel* model, void* devMode, void* settings, const ModelRecord* paper,
                      ConstraintResult* result) {
  WORD answer = CheckSettingConflicts(kCheckMode, printer, model, devMode, settings, nullptr, setting_id::kDmPaperSize,
                                      kSettingTypeInt16, paper, result, nullptr);
  // When the check itself fails the paper counts as available, so an engine error never removes it
  // from the list.
  return answer == kConflictCheckOk &&
         (result->status == kConflictStatusDisabled || result->status == kConflictStatusHidden);
}

// The 1-based number of the form of that name, 0 when none has it.
DWORD FormNumber(const FORM_INFO_1W* forms, DWORD count, const WCHAR* name) {
  if (!name) return 0;
  // The comparison is exact, including case, and the first match wins. A match at index 1 returns
  // 2, which leaves 0 free for "not found".
  for (DWORD n = 0; n < count; ++n) {
    const WCHAR* formName = forms[n].pName;
    if (formName && std::u16string_view(formName) == std::u16string_view(name)) return n + 1;
  }
  return 0;
}

// Longer names are cut so that the terminator still fits in the field.
void CopyName(WCHAR* field, const std::u16string& text) {
  size_t chars = std::min<size_t>(text.size(), kPaperNameChars - 1);
  memcpy(field, text.data(), chars * sizeof(WCHAR));
  field[chars] = 0;
}

// Fills the entry of an available paper: false when a setting cannot be read.
bool FillPaperEntry(void* devMode, void* settings, const FORM_INFO_1W* forms, DWORD formCount,
                    const ModelRecord* option, const ModelRecord* paper, PaperListEntry* entry) {
  const WCHAR* paperName = GetModelRecordText(paper);
  DWORD form = FormNumber(forms, formCount, paperName);
  if (IsUserPaperCode(paper->key)) {
    // A user paper: named after its slot, sized by its spooler form.
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t value = 0;
    // The name ids of the user papers are consecutive, so the slot index is added to the first
    // one.
    SettingId nameId = static_cast<SettingId>(setting_id::kUserPaperName0 + GetUserPaperIndex(paper->key));
    if (GetSettingValue(nameId, devMode, settings, &type, &size, &value) != kSettingOk) return false;
    const auto* slotName = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(value));
    std::u16string name;
    // The slot's size bounds the loop, so a name that fills it without a terminator is not read
    // past its end.
    for (size_t k = 0; slotName && k < kUserPaperNameBytes / sizeof(WCHAR) && slotName[k]; ++k)
      name.push_back(slotName[k]);
    // Without a matching form the entry keeps the code and size it came in with, and the name
    // below is built from those.
    if (form) {
      entry->code = static_cast<WORD>(form);
      // Form sizes are in thousandths of a millimetre and entries in tenths: a width of 210000
      // becomes 2100, shown as 210 in the name.
      entry->width = forms[form - 1].Size.cx / 100;
      entry->length = forms[form - 1].Size.cy / 100;
    }
    WCHAR width[16] = {};
    WCHAR length[16] = {};
    // Whole millimetres only, the rest is cut: 2159 is shown as 215.
    wsprintfW(width, u"%d", static_cast<int>(entry->width / 10));
    wsprintfW(length, u"%d", static_cast<int>(entry->length / 10));
    name += u" (";
    name += width;
    name += u"x";
    name += length;
    name += u"mm)";
    CopyName(entry->name, name);
    return true;
  }
  const PointItem* sizePoint = GetPaperRecordPoint1(paper);
  if (!sizePoint) return false;
  // The code is the form's number, or 0 when the spooler has no form of this name.
  entry->code = static_cast<WORD>(form);
  entry->width = sizePoint->x;
  entry->length = sizePoint->y;
  const WCHAR* optionName = GetModelRecordText(option);
  CopyName(entry->name, optionName ? std::u16string(optionName) : std::u16string());
  return true;
}

}  // namespace

WORD GetPaperOptionCount(DeviceModel* model) { return OptionCount(model, setting_id::kDmPaperSize); }

// Without entries the result is a count; with them it is the number filled, kPaperListNoForms, or
// 0 after any other failure. The buffer needs room for the available papers, so both calls should
// see the same settings.
int BuildPaperList(HANDLE printer, void* devMode, void* settings, DeviceModel* model, PaperListEntry* entries) {
  ModelRecord* feature = LoadFeature(model, setting_id::kDmPaperSize);
  if (!feature) return 0;
  const WORD options = static_cast<const FeatureRecord*>(feature)->optionCount;
  int available = options;
  if (!entries) {
    // Counting: options or papers that cannot be loaded still count.
    ConstraintResult* result = AllocConstraintResult();
    for (WORD n = 1; result && n <= options; ++n) {
      PaperOption paper;
      if (paper.Load(model, feature, n) && PaperUnavailable(printer, model, devMode, settings, paper.paper, result))
        --available;
    }
    if (!result) available = 0;
    FreeConstraintResult(result);
    ReleaseModelRecord(feature);
    return available;
  }
  FORM_INFO_1W* forms = nullptr;
  DWORD formCount = 0;
  if (EnumPrinterForms(printer, &forms, nullptr, &formCount) != kFormOk) {
    // The caller sized its buffer by a count taken with the forms; without
    // them no list can be given that agrees with it.
    ReleaseModelRecord(feature);
    return kPaperListNoForms;
  }
  int filled = 0;
  bool ok = GetResourceModule() != nullptr;
  for (WORD n = 1; ok && n <= options; ++n) {
    PaperOption paper;
    ConstraintResult* result = paper.Load(model, feature, n) ? AllocConstraintResult() : nullptr;
    // Stricter than counting: one paper that cannot be loaded ends the loop and makes the result
    // 0.
    ok = result != nullptr;
    if (ok && PaperUnavailable(printer, model, devMode, settings, paper.paper, result)) {
      --available;
    } else if (ok) {
      // The index moves only for available papers, so the entries have no gaps: of five options
      // with the second unavailable, entries 0 to 3 are filled and 4 is returned.
      ok = FillPaperEntry(devMode, settings, forms, formCount, paper.option, paper.paper, &entries[filled++]);
    }
    FreeConstraintResult(result);
  }
  GlobalFree(forms);
  ReleaseModelRecord(feature);
  return ok ? available : 0;
}

// Null items just returns the count, which is the number of elements the array needs. A value that
// cannot be loaded makes the result 0, even if earlier items were already written.
int BuildResolutionList(DeviceModel* model, ResolutionEntry* items) {
  WORD count = OptionCount(model, setting_id::kPrintQualityAndYResolution);
  for (WORD n = 1; items && n <= count; ++n) {
    BYTE* value = nullptr;
    WORD type = 0;
    if (LoadSettingOptionValue(model->primary, model->secondary, setting_id::kPrintQualityAndYResolution, n, nullptr,
                               &value, &type) ||
        !value)
      return 0;
    DWORD number = 0;
    memcpy(&number, value, sizeof number);  // the copy holds at least four bytes
    GlobalFree(value);
    // Both resolutions are packed in one number, x in the low word: 0x04B00258 gives x 600 and y
    // 1200.
    items[n - 1].x = static_cast<LONG>(number & 0xFFFF);
    items[n - 1].y = static_cast<LONG>(number >> 16);
  }
  return count;
}

// On success the caller owns the list and frees it with FreeOptionEntryList and the same count.
// Ids other than the two source settings are refused.
int BuildSourceOptionList(DeviceModel* model, SettingId id, WORD* count, OptionEntry** list) {
  if (!count || !list) return 0;
  *count = 0;
  *list = nullptr;
  if ((id != setting_id::kDmDefaultSource && id != setting_id::kPaperSource) || !model) return 0;
  WORD options = OptionCount(model, id);
  // No options is a success with a null list.
  if (options == 0) return 1;
  // GPTR zeroes the block, so flags start empty and an option without a value keeps 0.
  auto* entries = static_cast<OptionEntry*>(GlobalAlloc(GPTR, sizeof(OptionEntry) * options));
  if (!entries) return 0;
  WORD found = 0;
  for (WORD n = 1; n <= options; ++n) {
    WCHAR* name = nullptr;
    BYTE* value = nullptr;
    WORD type = 0;
    ModelStatus s = LoadSettingOptionValue(model->primary, model->secondary, id, n, &name, &value, &type);
    // Status 2 ends the list early but keeps the entries found so far; any other nonzero status
    // discards them all.
    if (s == 2) break;
    if (s) {
      FreeOptionEntryList(entries, found);
      return 0;
    }
    // The name is not copied: its block now belongs to the list, while the value's block is freed
    // here.
    entries[found].name = name;
    if (value) memcpy(&entries[found].value, value, sizeof(WORD));
    if (value) GlobalFree(value);
    ++found;
  }
  *count = found;
  *list = entries;
  return 1;
}

void FreeOptionEntryList(OptionEntry* list, WORD count) {
  if (!list) return;
  // The names go first, as their addresses are stored in the list itself.
  for (WORD n = 0; n < count; ++n)
    if (list[n].name) GlobalFree(list[n].name);
  GlobalFree(list);
}

int BuildBinList(HANDLE printer, DeviceModel* model, void* devMode, void* settings, WORD* count,
                 BinAnswerEntry** list) {
  if (!count || !list) return 0;
  *count = 0;
  *list = nullptr;
  WORD binCount = 0, sourceCount = 0;
  OptionEntry* bins = nullptr;
  OptionEntry* sources = nullptr;
  if (!BuildSourceOptionList(model, setting_id::kDmDefaultSource, &binCount, &bins)) return 0;
  // The owner carries the count its deleter needs, so each return below frees the list with its
  // names.
  const OptionEntryListPtr heldBins(bins, OptionEntryListFree{binCount});
  if (!BuildSourceOptionList(model, setting_id::kPaperSource, &sourceCount, &sources)) return 0;
  const OptionEntryListPtr heldSources(sources, OptionEntryListFree{sourceCount});
  // A bin whose value also occurs among the paper sources is marked, which decides how it is
  // checked below.
  for (WORD b = 0; b < binCount; ++b)
    for (WORD s = 0; s < sourceCount; ++s)
      if (bins[b].value == sources[s].value) bins[b].flags |= kBinAlsoSource;
  bool ok = true;
  WORD available = 0;
  const pk::OwnedRecord<ConstraintResult, FreeConstraintResult> result(AllocConstraintResult());
  ok = result != nullptr;
  for (WORD b = 0; ok && b < binCount; ++b) {
    const bool asSource = bins[b].flags & kBinAlsoSource;
    WORD value = bins[b].value;
    // A marked bin is checked as a paper source, in mode 3 with an unsigned value; the others as
    // the default source, in mode 2 with a signed one.
    WORD answer =
        CheckSettingConflicts(kCheckMode + (asSource ? 1 : 0), printer, model, devMode, settings, nullptr,
                              asSource ? setting_id::kPaperSource : setting_id::kDmDefaultSource,
                              asSource ? kSettingTypeUInt16 : kSettingTypeInt16, &value, result.get(), nullptr);
    // Unlike for papers, a failed check gives up the whole list.
    ok = answer == kConflictCheckOk;
    if (ok && result->status != kConflictStatusDisabled && result->status != kConflictStatusHidden) {
      bins[b].flags |= kBinAvailable;
      ++available;
    }
  }
  pk::GlobalPtr<BinAnswerEntry> answers;
  // With no bin available nothing is allocated, and the call succeeds with count 0 and a null
  // list.
  if (ok && available) {
    answers = pk::GlobalNew<BinAnswerEntry>(sizeof(BinAnswerEntry) * available);
    ok = answers != nullptr;
  }
  WORD n = 0;
  for (WORD b = 0; ok && b < binCount; ++b) {
    // The same flag was counted above, so the answers written match the number allocated.
    if (!(bins[b].flags & kBinAvailable)) continue;
    BinAnswerEntry& answer = answers.get()[n];
    answer.value = bins[b].value;
    // A name of kBinNameChars or more characters fills the field and leaves no terminator.
    for (int k = 0; bins[b].name && k < kBinNameChars && bins[b].name[k]; ++k) answer.name[k] = bins[b].name[k];
    ++n;
  }
  // The outputs are still 0 and null here, and the owners free what was built.
  if (!ok) return 0;
  *count = n;
  *list = answers.release();
  return 1;
}
