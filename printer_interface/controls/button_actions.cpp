// The push-button kind and its actions: closing a sub-dialog with OK or
// Cancel, restoring the page's defaults (with the conflicts the defaults make
// resolved and confirmed), opening a sub-dialog on a copy of the settings,
// help and opening a document with the shell.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ui/win_commdlg.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/controls/kind_support.h"
#include "settings/access/setting_access.h"
#include "settings/choices/validate_all_settings.h"
#include "settings/conflict_actions/conflict_actions.h"
#include "settings/conflict_actions/conflict_messages.h"
#include "settings/conflicts/conflict_engine.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/devmode_layout.h"
#include "settings/access/setting_names.h"

using namespace controls;

namespace {

constexpr UINT kHeaderDocumentText = 30;
// Characters without the terminator. The buffer in OpenButtonDocument has one more, 260 in all.
constexpr int kDocumentChars = 259;
// Passes of the conflict resolution before it counts as a failure; the
// validation marks a conflict met twice, so real models end far sooner.
constexpr int kMaxResolutionPasses = 1000;

// Gives the conflict checks the address they expect: for a text the characters themselves, for
// other types the number inside the slot. That second address points into the slot, so the slot
// must outlive the call that uses it.
const void* EngineValue(const ItemSlot* slot) {
  if (slot->valueType != kSettingTypeText) return &slot->value;
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(slot->value));
}

// A copy of one pair's blocks; absent blocks stay absent.
struct PairBackup {
  // Both blocks belong to the backup and are freed with it. Take is meant to run once per object,
  // since a second call would overwrite the pointers of the first.
  void* devMode = nullptr;
  void* settings = nullptr;
  bool Take(const void* dm, const void* ps) {
    // Both blocks are allocated before anything is copied. When the second allocation fails, the
    // first block is still released by the destructor.
    if (dm && !(devMode = GlobalAlloc(GPTR, kWorkingDevModeSize))) return false;
    if (ps && !(settings = GlobalAlloc(GPTR, kPrinterSettingsBlockSize))) return false;
    if (dm) std::memcpy(devMode, dm, kWorkingDevModeSize);
    if (ps) std::memcpy(settings, ps, kPrinterSettingsBlockSize);
    return true;
  }
  // A block is written back only when it exists on both sides, so a block that was absent at Take
  // time leaves its target untouched.
  void RestoreInto(void* dm, void* ps) const {
    if (dm && devMode) std::memcpy(dm, devMode, kWorkingDevModeSize);
    if (ps && settings) std::memcpy(ps, settings, kPrinterSettingsBlockSize);
  }
  ~PairBackup() {
    if (devMode) GlobalFree(devMode);
    if (settings) GlobalFree(settings);
  }
};

bool ReadRaw(WORD id, const void* devMode, const void* settings, SettingValueType* type, uint64_t* value) {
  UINT size = 0;
  *value = 0;
  return GetSettingValue(id, devMode, settings, type, &size, value) == kSettingOk;
}

// 1 when the setting reads differently from the two pairs (0 when the same or unreadable).
bool ValuesDiffer(WORD id, const void* dm1, const void* ps1, const void* dm2, const void* ps2) {
  SettingValueType t1 = 0, t2 = 0;
  uint64_t v1 = 0, v2 = 0;
  // A setting that cannot be read from one of the pairs, or whose type differs between them,
  // counts as unchanged.
  if (!ReadRaw(id, dm1, ps1, &t1, &v1) || !ReadRaw(id, dm2, ps2, &t2, &v2) || t1 != t2) return false;
  // A text setting's value is the address of its characters. The comparison takes the address of
  // the value, so a text goes in as a pointer to the string pointer and a number as a pointer to
  // the number.
  if (t1 == kSettingTypeText) {
    const auto* a = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(v1));
    const auto* b = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(v2));
    return CompareSettingValues(t1, &a, &b) != 0;
  }
  return CompareSettingValues(t1, &v1, &v2) != 0;
}

WORD* IdListOf(const std::vector<WORD>& ids) {
  // GPTR zeroes the block, so the extra WORD is the 0 that ends the list: three ids take four
  // WORDs. The result is null when the allocation fails, and otherwise a GlobalAlloc block.
  auto* list = static_cast<WORD*>(GlobalAlloc(GPTR, sizeof(WORD) * (ids.size() + 1)));
  if (list && !ids.empty()) std::memcpy(list, ids.data(), sizeof(WORD) * ids.size());
  return list;
}

}  // namespace

// Compacts ids in place, keeping their order, and returns the new count. An id the reset did not
// touch stays; one it did touch stays only if its value has moved since the reset. With ids 8, 12,
// 16 and reset ids 8, 12, where only 8 has moved since, the array starts with 8, 16 and the result
// is 2.
INT FilterChangedIds(const DeviceModel*, WORD* ids, INT count, const WORD* resetIds, INT resetCount,
                     const void* devMode, const void* settings, const void* resetDevMode, const void* resetSettings) {
  if (!ids || count <= 0) return 0;
  INT kept = 0;
  for (INT i = 0; i < count; ++i) {
    bool listed = false;
    for (INT r = 0; resetIds && r < resetCount && !listed; ++r) listed = resetIds[r] == ids[i];
    if (!listed || ValuesDiffer(ids[i], devMode, settings, resetDevMode, resetSettings)) ids[kept++] = ids[i];
  }
  return kept;
}

// Resets the page, resolves the conflicts this causes, then asks about the further settings that
// had to change. Returns -1 on failure and 1 otherwise, also when the user declines; in that case
// the old settings are back and no id list is reported.
INT RestorePageDefaults(HandlerContext* context, const ControlRow* row) {
  if (!context || !context->sheet || !context->sheet->state) return -1;
  SheetState* state = context->sheet->state;
  void* devMode = context->devMode;
  void* settings = context->settings;
  uint64_t unit = 0;
  // Unit 1 is used only when the setting reads as 1; an unreadable setting gives unit 0.
  SetSheetUnit(state, ReadPageSetting(context, setting_id::kSheetUnit, &unit) && unit == 1 ? 1 : 0);

  // The state at entry, which a failure or a declined question brings back.
  PairBackup backup;
  if (!backup.Take(devMode, settings)) return -1;
  INT resetCount = 0;
  WORD* resetIds = nullptr;
  if (!ResetPageToDefaults(context, devMode, settings, &resetCount, &resetIds)) {
    backup.RestoreInto(devMode, settings);
    SetContextChange(context, 1, nullptr, row);
    return -1;
  }
  // The state right after the reset is the baseline that later separates changes made by the
  // conflict resolution from those made by the reset itself.
  PairBackup afterReset;
  bool ok = afterReset.Take(devMode, settings);

  // Each pass of the validation names a conflict; the defaults of the
  // settings in it are written until no conflict is left.
  std::vector<std::vector<WORD>> passes;
  bool confirmed = true;
  std::vector<WORD> remaining;
  // The marks and lastId live across all passes, because the validation uses them to recognise a
  // conflict it has already met. Allocating them anew in each pass would lose that.
  SettingMark* marks = ok ? AllocSettingMarkList() : nullptr;
  ok = marks != nullptr;
  SettingId lastId = 0;
  for (int pass = 0; ok; ++pass) {
    if (pass == kMaxResolutionPasses) {
      ok = false;
      break;
    }
    WORD* conflictIds = nullptr;
    const int answer = ValidateAllSettings(GetPagesResourceModule(), state->printer, context->model, devMode, settings,
                                           &conflictIds, context->window, marks, &lastId);
    if (answer == kValidationConflict) {
      std::vector<WORD> changed;
      // Without an id list from the validation, the setting it stopped at is the only one reset.
      // Both lists end with 0.
      const WORD single[] = {lastId, 0};
      for (const WORD* id = conflictIds ? conflictIds : single; *id; ++id) {
        // A fresh copy for each id, so that the comparison below sees the effect of this one reset
        // and only settings that really moved are recorded.
        PairBackup before;
        if (!before.Take(devMode, settings)) {
          ok = false;
          // This leaves only the id loop. The conflict list is still freed below, and the cleared
          // ok then ends the passes.
          break;
        }
        ResetSettingToDefault(context->model, devMode, *id, settings);
        if (ValuesDiffer(*id, before.devMode, before.settings, devMode, settings)) changed.push_back(*id);
      }
      if (conflictIds) GlobalFree(conflictIds);
      passes.push_back(std::move(changed));
      // Validation runs again because a default just written can conflict with another setting.
      continue;
    }
    if (conflictIds) GlobalFree(conflictIds);
    if (answer != kValidationClean) {
      ok = false;
      break;
    }
    // Newest pass first, each id once: passes of 8, 16 and then 16, 12 give 16, 12, 8.
    for (auto pass = passes.rbegin(); pass != passes.rend(); ++pass)
      for (WORD id : *pass)
        if (std::find(remaining.begin(), remaining.end(), id) == remaining.end()) remaining.push_back(id);
    // Ids that ended up back at their reset value are dropped, so the user is not asked about
    // them.
    const INT kept = FilterChangedIds(context->model, remaining.data(), static_cast<INT>(remaining.size()), resetIds,
                                      resetCount, devMode, settings, afterReset.devMode, afterReset.settings);
    remaining.resize(static_cast<size_t>(kept));
    // An answer of 8 declines the changes. With nothing remaining the question is not asked and
    // the defaults stand.
    if (!remaining.empty() && EvaluateConstraintNode(context->window, context->model, devMode, settings,
                                                     remaining.data(), static_cast<int>(remaining.size())) == 8) {
      confirmed = false;
      // ok stays true here: declining is a normal end, so the function still returns 1.
      backup.RestoreInto(devMode, settings);
    }
    break;
  }
  if (marks) GlobalFree(marks);
  if (!ok) {
    backup.RestoreInto(devMode, settings);
    confirmed = false;
  }
  WORD* list = nullptr;
  if (confirmed && resetCount > 0) {
    // The reset ids come first, then the ones the resolution changed. An id that was reset and
    // then moved again appears twice.
    std::vector<WORD> all(resetIds, resetIds + resetCount);
    all.insert(all.end(), remaining.begin(), remaining.end());
    list = IdListOf(all);
  }
  if (resetIds) GlobalFree(resetIds);
  SetContextChange(context, 1, list, row);
  return ok ? 1 : -1;
}

// Returns 1 when the dialog was closed, 0 when a row's validation kept it open, and -1 without a
// context. The pending input is taken and applied before EndDialog.
INT CloseSubDialogOk(HandlerContext* context) {
  if (!context) return -1;
  if (CallRowHandlers(context, kMsgValidate, 0, 0, 0) == 0) {
    KillActiveHandler(context, WM_NOTIFY, 0, 0);
    ApplyHandler(context, WM_NOTIFY, 0, 0);
    EndDialog(context->window, 1);
    return 1;
  }
  // The dialog stays open: the page is evaluated again for the ids the validation left, and the
  // list is freed only after ReevaluatePage has used it.
  SetContextChangedFlag(context, 0);
  WORD* ids = GetChangedIdList(context);
  ReevaluatePage(context, ids);
  if (ids) GlobalFree(ids);
  SetChangedIdList(context, nullptr);
  return 0;
}

INT CloseSubDialogCancel(HandlerContext* context) {
  if (!context) return -1;
  // The rows are refilled before they are told the page is going, so the kill-active handlers meet
  // the refilled fields and not what was typed.
  CallRowHandlers(context, kMsgRefill, 0, 0, 0);
  CallRowHandlers(context, PSN_KILLACTIVE, 0, 0, 0);
  ResetHandler(context, WM_NOTIFY, 0, 0);
  EndDialog(context->window, 2);
  return 1;
}

// Runs the dialog on a copy of the sheet and takes the copy's settings back afterwards. Returns -1
// on failure; 1 covers a finished dialog, a refusal already shown to the user and a page that
// would not give up its input.
INT OpenSubDialog(HandlerContext* context, const ControlRow* row, const SubDialogSpec* spec) {
  (void)row;
  if (!context || !context->sheet || !spec || !spec->entries || spec->entryCount == 0) return -1;
  // Every entry must name a template, although only the first one is opened.
  for (WORD i = 0; i < spec->entryCount; ++i)
    if (spec->entries[i].templateId == 0) return -1;
  if (!context->rows) return -1;
  SheetContext* sheet = context->sheet;
  if (spec->checkFlag == 1) {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t value = 0;
    // An id of the interface (outside every setting range) holds no value:
    // its constraints are checked as they stand.
    const SettingAccessResult read =
        GetSettingValue(spec->settingId, context->devMode, context->settings, &type, &size, &value);
    if (read != kSettingOk && read != kSettingNoRange) return -1;
    ItemSlot current{};
    current.valueType = type;
    current.value = value;
    const void* checked = read == kSettingOk ? EngineValue(&current) : nullptr;
    ConstraintResult* result = AllocConstraintResult();
    if (!result) return -1;
    INT answer = 0;
    // The setting is checked as it stands, so that a conflict it is already
    // in keeps the dialog closed rather than being let through as a change.
    if (CheckSettingConflicts(kConflictModeCheck, context->window, context->model, context->devMode, context->settings,
                              nullptr, spec->settingId, type, checked, result, nullptr) != kConflictCheckOk) {
      answer = -1;
    } else {
      WORD* ids = nullptr;
      // Without a value the settings model checks the current one.
      const WORD r = ApplySettingChange(context->window, sheet->state->printer, context->model, context->devMode,
                                        context->settings, spec->settingId, type, nullptr, &ids, result);
      if (ids) GlobalFree(ids);
      // Any result other than these two lets the dialog open.
      if (r == kActionRefusedWithMessage) answer = 1;
      else if (r == kActionFailed) answer = -1;
    }
    FreeConstraintResult(result);
    if (answer != 0) return answer;
  }
  // The page gives up what is typed before the copy is taken, so that a
  // value committed now is in the copy the dialog hands back.
  if (KillActiveHandler(context, WM_NOTIFY, 0, 0) != 0) return 1;
  SheetContext* copy = CopySheetContext(sheet);
  if (!copy) return -1;
  const SubDialogEntry& entry = spec->entries[0];
  const INT_PTR answer = DialogBoxParamW(GetPagesResourceModule(), MAKEINTRESOURCEW(entry.templateId), context->window,
                                         entry.procedure, reinterpret_cast<LPARAM>(copy));
  SetApplyDoneFlag(sheet->state, 0);
  // Only -1 counts as failure. OK's 1 and Cancel's 2 are treated alike, so the page receives
  // whatever the copy holds when the dialog ends.
  bool ok = answer != -1;
  if (ok) {
    // The page gets a printer settings block when the dialog made one.
    if (copy->working.settings && !sheet->working.settings) {
      // The page's block must exist before the pair is copied. If it cannot be allocated nothing
      // is copied and the result is -1, but the page is still set up again below.
      sheet->working.settings = GlobalAlloc(GPTR, kPrinterSettingsBlockSize);
      ok = sheet->working.settings != nullptr;
    }
    if (ok) CopySettingsPair(&sheet->working, &copy->working);
  }
  FreeSheetContextCopy(copy);
  // The working pair may have new contents or a new settings block, so the context is filled again
  // from its own window, owner, page and message before the page is activated.
  InitHandlerContext(context, context->window, context->owner, context->pageId, context->message);
  ActivatePage(context, PSN_SETACTIVE);
  return ok ? 1 : -1;
}

INT ShowButtonHelp(HandlerContext* context) {
  if (!context) return -1;
  // Imitates the notification a property sheet sends for its Help button, so the push button and
  // the sheet share one help path.
  NMHDR header{};
  header.hwndFrom = context->window;
  header.code = static_cast<UINT>(PSN_HELP);
  HelpMessageHandler(context, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  return 1;
}

// kNoControl takes the file name from the model's header, any other id from the string table.
// Returns 1 once the name is handed to the shell, whatever the shell answers.
INT OpenButtonDocument(HandlerContext* context, INT stringId) {
  WCHAR file[kDocumentChars + 1] = {};
  if (stringId == kNoControl) {
    DeviceModel* model = GetContextModel(context);
    WCHAR* text = model ? GetModelHeaderText(model->primary, kHeaderDocumentText, 0) : nullptr;
    if (!text) return -1;
    size_t n = 0;
    // Longer texts are cut at 259 characters; the zeroed buffer supplies the terminator.
    for (; text[n] && n < kDocumentChars; ++n) file[n] = text[n];
    GlobalFree(text);
  } else if (LoadStringW(GetPagesResourceModule(), static_cast<UINT>(stringId), file, kDocumentChars + 1) <= 0) {
    return -1;
  }
  if (!file[0]) return -1;
  ShellExecuteW(nullptr, u"open", file, u"", u"", SW_SHOW);
  return 1;
}

// Returns 1 without a row and 0 otherwise. The results of the actions are not passed on.
LRESULT RunButtonAction(HandlerContext* context, UINT, WPARAM, const NMHDR*, const ControlRow* row) {
  if (!row) return 1;
  const auto* action = static_cast<const ButtonAction*>(row->params);
  if (!action || !context) return 0;
  // The context carries the action's number while it runs and -1 again afterwards.
  SetContextValue(context, action->action);
  switch (action->action) {
    case kActionOk: CloseSubDialogOk(context); break;
    case kActionCancel: CloseSubDialogCancel(context); break;
    case kActionDefaults: RestorePageDefaults(context, row); break;
    case kActionSubDialog: OpenSubDialog(context, row, static_cast<const SubDialogSpec*>(action->parameters)); break;
    case kActionHelp: ShowButtonHelp(context); break;
    case kActionChooseFile: RunFileDialog(context, row, static_cast<const FileDialogSpec*>(action->parameters)); break;
    case kActionDocument:
      if (action->parameters) OpenButtonDocument(context, *static_cast<const INT*>(action->parameters));
      break;
    default: break;
  }
  // These three actions leave the page open after showing other windows, so the focus returns to
  // the button. After OK or Cancel the dialog may already be ending.
  if (action->action == kActionDefaults || action->action == kActionSubDialog || action->action == kActionChooseFile)
    if (HWND button = RowControl(context, row)) SetFocus(button);
  SetContextValue(context, -1);
  return 0;
}

// Sets the button's state from the constraints on its setting's current value. Returns 1 for a
// message it does not handle.
LRESULT UpdateButtonState(HandlerContext* context, UINT message, const NMHDR*, const ControlRow* row) {
  if (message != static_cast<UINT>(PSN_SETACTIVE) && message != kMsgRefresh) return 1;
  const ItemSlot* slot = GetCurrentItemSlot(context, row);
  HWND button = RowControl(context, row);
  // Id 0 and the interface's own ids have no constraints to check, so the button keeps its state.
  if (!slot || !button || slot->settingId == 0 || slot->settingId >= kFirstUiId) return 0;
  ConstraintResult* result = AllocConstraintResult();
  if (!result) return 0;
  // When the check itself fails, the control is left as it was.
  if (CheckSettingConflicts(kConflictModeCheck, context->window, context->model, context->devMode, context->settings,
                            nullptr, slot->settingId, slot->valueType, EngineValue(slot), result,
                            nullptr) == kConflictCheckOk)
    SetControlState(button, PermittedStatus(context, result->status));
  FreeConstraintResult(result);
  return 0;
}

LRESULT ButtonKindHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                          const void*) {
  if (message == WM_COMMAND)
    return RunButtonAction(context, message, wParam, reinterpret_cast<const NMHDR*>(lParam), row);
  if (message == static_cast<UINT>(PSN_SETACTIVE) || message == kMsgRefresh)
    UpdateButtonState(context, message, nullptr, row);
  return 0;
}
