// The opening checks of a sheet and the warning texts they leave (see
// sheet_warnings.h).
#include "printer_interface/checks/sheet_warnings.h"

#include <cstring>

#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "platform/win/text/win_text.h"
#include "printer_interface/text/paper_margins.h"
#include "settings/access/dependent_values.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_value_io.h"
#include "settings/access/setting_values.h"
#include "settings/conflict_actions/conflict_messages.h"
#include "settings/conflict_actions/setting_texts.h"
#include "settings/conflicts/conflict_engine.h"
#include "settings/conflicts/paper_fit.h"
#include "settings/model/device_model.h"
#include "settings/model/model_format.h"
#include "settings/model/model_queries.h"
#include "settings/model/model_records.h"
#include "settings/services/spooler_records.h"
#include "settings/access/setting_names.h"

namespace {

constexpr WORD kOrientationPortrait = 1;
constexpr WORD kOrientationLandscape = 2;

// The settings whose constraints are resolved when a sheet opens, in order:
// first and last id of each range.
struct IdRange {
  SettingId first;
  SettingId last;
};
constexpr IdRange kOpeningTable[] = {
    {769, 800},    // printer flag bits
    {1025, 1057},  // printer settings
    {8, 8},        // dmPaperSize
    {16, 16},      // dmDuplex
    {13, 13},      // dmDefaultSource
    {7, 7},        // dmOrientation
    {12, 12},      // dmCopies
    {262, 262},    // output paper
    {265, 265},    // paper source
};

// A model record released when it goes out of scope.
struct HeldRecord {
  ModelRecord* record = nullptr;
  WORD type = 0;
  HeldRecord() = default;
  HeldRecord(const HeldRecord&) = delete;
  HeldRecord& operator=(const HeldRecord&) = delete;
  ~HeldRecord() { Release(); }
  void Release() {
    if (record == nullptr) return;
    if (type == kRecordFileInfo) GlobalFree(record);  // a copy of the model name
    else FreeModelRecord(&record, -1);
    record = nullptr;
    type = 0;
  }
};

// A changed-id list in its inline room, freed when it grew past it.
struct ChangedIds {
  WORD room[kIdListRoom] = {};
  WORD* list = room;
  WORD count = 0;
  ChangedIds() = default;
  ChangedIds(const ChangedIds&) = delete;
  ChangedIds& operator=(const ChangedIds&) = delete;
  ~ChangedIds() { ReleaseSettingIdList(kIdListRoom, room, &list, &count); }
};

// Writes a number in the setting's own type and width: 0, or non-zero when
// the setting cannot be read or written.
SettingAccessResult WriteNumber(const SettingsContext* context, SettingId id, uint64_t number) {
  uint64_t current = 0;
  SettingValueType type = 0;
  UINT size = 0;
  if (!ReadSettingInto(id, context->devMode, context->settings, &current, &type, &size)) return kSettingNoRange;
  return SetSettingValue(id, context->devMode, context->settings, type, size, &number);
}

// Brings one chooser setting in line with its dependent value, listing it
// when it changes: 0, or 1 on a read or write failure.
WORD AlignDependentSetting(const SettingsContext* context, SettingId chooser, SettingId dependent, WORD** list,
                           WORD* count) {
  DependentValueRecord record{};
  WORD current = 0;
  if (!ReadSettingWord(setting_id::kDmOrientation, context->devMode, context->settings, &record.orientation) ||
      !ReadSettingWord(setting_id::kPagesPerSheet, context->devMode, context->settings, &record.pagesPerSheet) ||
      !ReadSettingWord(dependent, context->devMode, context->settings, &record.dependentValue) ||
      !ReadSettingWord(chooser, context->devMode, context->settings, &current))
    return 1;
  record.value = current;
  WORD wanted = 0;
  // Without a binding the chooser keeps its value.
  const int found =
      chooser == 267 ? LookupDependentValue(&record, &wanted) : LookupDependentValueById(chooser, &record, &wanted);
  if (found != 0 || wanted == current) return 0;
  if (WriteNumber(context, chooser, wanted) != kSettingOk) return 1;
  return AddSettingIdToList(chooser, kIdListRoom, list, count) == kIdListOk ? 0 : 1;
}

// Only features and their options carry constraint lists.
bool HasConstraintLists(WORD type) {
  return type == kRecordFlagFeature || type == kRecordSettingFeature || type == kRecordFlagOption ||
         type == kRecordSettingOption;
}

// The constraints of one setting of the opening table: 0 to go on, 1 to end
// the walk.
WORD ResolveOpeningSetting(HANDLE printer, const SettingsContext* context, SettingId id, WORD** list, WORD* count) {
  uint64_t value = 0;
  SettingValueType type = 0;
  UINT size = 0;
  if (!ReadSettingInto(id, context->devMode, context->settings, &value, &type, &size)) return 0;

  // The orientation's constraints are checked with the other orientation in
  // the settings, and the value put back afterwards.
  const bool flip = id == setting_id::kDmOrientation;
  if (flip) {
    uint64_t other = static_cast<WORD>(value) == kOrientationLandscape ? kOrientationPortrait : kOrientationLandscape;
    if (SetSettingValue(id, context->devMode, context->settings, type, size, &other) != kSettingOk) return 1;
  }
  WORD answer = 0;
  // Texts are given by the address of their characters.
  const void* given = type == kSettingTypeText ? reinterpret_cast<const void*>(static_cast<uintptr_t>(value)) : &value;
  HeldRecord found;
  const ModelStatus status =
      FindSettingModelRecord(true, context->model->primary, context->model->secondary, id,
                             id == setting_id::kDmCopies ? nullptr : given, &found.type, &found.record);
  if (status == 1) {
    answer = 1;
  } else if (status == 0 && HasConstraintLists(found.type)) {
    const SettingValueRef valueRef{id, type, given};
    // The engine hands back the conditions it read; they are of no use here.
    ChangedIds read;
    for (int listKind : {kConstraintListTypeSeven, kConstraintListTypeEight}) {
      if (EvaluateOptionConstraints(2, 0, listKind, printer, context, &valueRef, nullptr, found.record, list, count,
                                    &read.list, &read.count) != 0) {
        answer = 1;
        break;
      }
    }
  }
  if (flip && SetSettingValue(id, context->devMode, context->settings, type, size, &value) != kSettingOk) answer = 1;
  return answer;
}

// A new block with a copy of the text, at least minimumChars characters.
WCHAR* NewTextBlock(const WCHAR* text, size_t minimumChars) {
  const size_t length = static_cast<size_t>(lstrlenW(text));
  const size_t chars = length + 1 > minimumChars ? length + 1 : minimumChars;
  auto* block = static_cast<WCHAR*>(GlobalAlloc(GPTR, chars * sizeof(WCHAR)));
  if (block != nullptr) std::memcpy(block, text, (length + 1) * sizeof(WCHAR));
  return block;
}

}  // namespace

WORD CheckOpeningPaper(int mode, HANDLE printer, const SettingsContext* context, WORD** list, WORD* count) {
  if (context == nullptr || context->model == nullptr || list == nullptr || count == nullptr) return 1;
  WORD paper = 0;
  if (!ReadSettingWord(setting_id::kDmPaperSize, context->devMode, context->settings, &paper)) return 1;
  ModelFile* primary = context->model->primary;
  ModelFile* secondary = context->model->secondary;

  bool known = false;
  DWORD flags = 0;
  // A number beyond the spooler's forms names no form; the model alone
  // decides whether it knows that paper.
  const FormStatus form = GetFormFlagsAt(printer, paper, &flags);
  if (form == kFormOk && flags != FORM_BUILTIN && mode != 0) {
    const pk::GlobalPtr<WCHAR> name(GetFormName(printer, paper));
    if (name == nullptr) return 1;
    WORD answer = 2;  // the options ended without the name
    for (WORD n = 1; answer == 2; ++n) {
      HeldRecord option;
      const ModelStatus s =
          LoadSettingOptionRecord(false, primary, secondary, setting_id::kDmPaperSize, n, &option.type, &option.record);
      if (s == 2) break;
      if (s != 0) {
        answer = 1;
        break;
      }
      HeldRecord target;
      if (LoadOptionTarget(false, primary, secondary, option.record, &target.type, &target.record) != 0) {
        answer = 1;
        break;
      }
      const WCHAR* targetName = GetModelRecordText(target.record);
      if (targetName == nullptr || lstrcmpW(targetName, name.get()) != 0) continue;
      const auto* matched = static_cast<const OptionRecord*>(option.record);
      const WORD code = static_cast<WORD>(ReadValueAsUInt32(matched->valueType, matched->value));
      // The form and the model's paper are the same paper: no warning.
      answer = WriteNumber(context, setting_id::kDmPaperSize, code) == kSettingOk ? 0 : 1;
    }
    if (answer != 2) return answer;
  } else if (form != kFormOk && form != kFormBeyondList) {
    return 1;
  } else {
    // The lookup reads the value in the setting's own width.
    const uint64_t value = paper;
    HeldRecord record;
    const ModelStatus s = FindSettingModelRecord(true, primary, secondary, setting_id::kDmPaperSize, &value,
                                                 &record.type, &record.record);
    if (s == 1) return 1;
    known = s == 0;
  }
  if (known) return 0;

  // A paper foreign to the model becomes its default paper.
  BYTE* defaultValue = nullptr;
  WORD defaultType = 0;
  const ModelStatus got =
      GetFeatureDefaultValue(primary, secondary, setting_id::kDmPaperSize, &defaultValue, &defaultType);
  const pk::GlobalPtr<BYTE> heldDefault(defaultValue);
  if (got != 0) return 1;
  const WORD code = static_cast<WORD>(ReadValueAsUInt32(defaultType, defaultValue));
  if (WriteNumber(context, setting_id::kDmPaperSize, code) != kSettingOk) return 1;
  return AddSettingIdToList(setting_id::kDmPaperSize, kIdListRoom, list, count) == kIdListOk ? 0 : 1;
}

WORD CheckOpeningConstraints(HANDLE printer, const SettingsContext* context, WORD** list, WORD* count) {
  if (context == nullptr || context->model == nullptr || list == nullptr || count == nullptr) return 1;
  WORD answer = 0;
  for (const IdRange& range : kOpeningTable) {
    for (SettingId id = range.first; id <= range.last && answer == 0; ++id)
      answer = ResolveOpeningSetting(printer, context, id, list, count);
    if (answer != 0) break;
  }
  // The dependent values follow whatever the walk left, also after it ended
  // early.
  if (AlignDependentSetting(context, setting_id::kDocumentPaper, setting_id::kDocumentPaperFollower, list, count) !=
          0 ||
      AlignDependentSetting(context, setting_id::kPositionSource1, setting_id::kPositionCode1, list, count) != 0 ||
      AlignDependentSetting(context, setting_id::kPositionSource2, setting_id::kPositionCode2, list, count) != 0)
    return 1;
  return answer;
}

WORD CheckOpeningSettings(int mode, HMODULE module, HANDLE printer, DeviceModel* model, void* devMode, void* settings,
                          int messageId, WCHAR** text) {
  if (text != nullptr) *text = nullptr;
  if (model == nullptr || devMode == nullptr || settings == nullptr || text == nullptr) return kOpeningFailed;
  const SettingsContext context{model, devMode, settings};
  ChangedIds changed;
  if (CheckOpeningPaper(mode, printer, &context, &changed.list, &changed.count) == 1 ||
      CheckOpeningConstraints(printer, &context, &changed.list, &changed.count) == 1)
    return kOpeningFailed;

  // An output folder asked for without a folder text cannot be used.
  uint64_t folder = 0;
  WORD use = 0;
  if (!ReadSettingInto(setting_id::kUserCode, devMode, settings, &folder) ||
      !ReadSettingWord(setting_id::kPrintMode, devMode, settings, &use))
    return kOpeningFailed;
  const auto* folderText = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(folder));
  if ((folderText == nullptr || folderText[0] == 0) && (use == 1 || use == 2)) {
    if (WriteNumber(&context, setting_id::kPrintMode, 0) != kSettingOk ||
        AddSettingIdToList(setting_id::kPrintMode, kIdListRoom, &changed.list, &changed.count) != kIdListOk)
      return kOpeningFailed;
  }

  if (changed.count == 0) return kOpeningUnchanged;
  return FormatSettingListText(text, module, &context, changed.list, changed.count, messageId) && *text != nullptr
             ? kOpeningChanged
             : kOpeningFailed;
}

WORD CheckScaledPaperFitText(HMODULE module, HANDLE, DeviceModel* model, void* devMode, void* settings, WCHAR** text) {
  if (text != nullptr) *text = nullptr;
  if (model == nullptr || devMode == nullptr || settings == nullptr || text == nullptr) return kScaledFitFailed;
  const SettingsContext context{model, devMode, settings};
  WORD* ids = nullptr;
  const WORD fit = CheckScaledPaperFit(&context, nullptr, &ids);
  const pk::GlobalPtr<WORD> heldIds(ids);
  WORD answer = kScaledFitFailed;
  if (fit == kScaledPaperFits) {
    answer = kScaledFitFits;
  } else if (fit == kScaledPaperTooLarge || fit == kScaledPaperTooSmall) {
    const int kind = fit == kScaledPaperTooLarge ? kConflictTextScaledTooLarge : kConflictTextScaledTooSmall;
    WCHAR* message = nullptr;
    const int formatted = FormatConflictText(&message, kind, module, &context, nullptr, ids);
    const pk::GlobalPtr<WCHAR> heldMessage(message);
    if (formatted && message != nullptr) {
      // The warning's block holds at least kScaledFitTextChars characters and
      // always the whole message.
      *text = NewTextBlock(message, kScaledFitTextChars);
      answer = *text != nullptr ? kScaledFitWarning : kScaledFitFailed;
    }
  }
  return answer;
}

int BuildSheetWarnings(HMODULE module, HANDLE printer, DeviceModel* model, void* devMode, void* settings,
                       int passArgument, DWORD passes, BOOL checkPapers, int marginMessageId,
                       SheetWarnings** warnings) {
  if (warnings == nullptr) return 0;
  *warnings = nullptr;
  if (model == nullptr || devMode == nullptr || settings == nullptr) return 0;
  SheetWarningsPtr built(static_cast<SheetWarnings*>(GlobalAlloc(GPTR, sizeof(SheetWarnings))));
  if (built == nullptr) return 0;

  if (passes & kSheetWarningPassSettings) {
    WCHAR* message = nullptr;
    const WORD opening =
        CheckOpeningSettings(passArgument, module, printer, model, devMode, settings, marginMessageId, &message);
    pk::GlobalPtr<WCHAR> held(message);
    if (opening == kOpeningChanged) built->texts[0] = held.release();
  }

  if (checkPapers) {
    WORD codes[kMarginSlots] = {};
    const int found = FindPapersWithBadMargins(printer, devMode, settings, model, codes);
    const SettingsContext context{model, devMode, settings};
    if (found == 0 || (found == -1 && (!ResetPaperMargins(printer, &context, codes) ||
                                       !MarginResetMessage(module, &context, marginMessageId, codes, &built->texts[0],
                                                           built->texts[0] != nullptr))))
      return 0;
  }

  if (passes & kSheetWarningPassScaledFit) {
    WCHAR* message = nullptr;
    const WORD fit = CheckScaledPaperFitText(module, printer, model, devMode, settings, &message);
    pk::GlobalPtr<WCHAR> held(message);
    if (fit == kScaledFitWarning) built->texts[built->texts[0] == nullptr ? 0 : 1] = held.release();
  }

  if (built->texts[0] == nullptr) built.reset();
  *warnings = built.release();
  return 1;
}

const WCHAR* GetSheetWarning(const SheetWarnings* warnings, int index, int* status) {
  if (warnings == nullptr || index < 0 || index >= 2) {
    if (status != nullptr) *status = 1;
    return nullptr;
  }
  if (status != nullptr) *status = 0;
  return warnings->texts[index];
}

void FreeSheetWarnings(SheetWarnings** warnings) {
  if (warnings == nullptr || *warnings == nullptr) return;
  for (WCHAR*& text : (*warnings)->texts) {
    if (text != nullptr) GlobalFree(text);
    text = nullptr;
  }
  GlobalFree(*warnings);
  *warnings = nullptr;
}
