// The choose-a-file action: the file-open dialog built from a FileDialogSpec,
// the checks of the chosen name, folder and path, the settings that receive
// them, and the folder templates.
#include <cstddef>
#include <cstring>

#include "platform/win/files/win_file.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/files/win_path.h"
#include "printer_interface/controls/kind_support.h"
#include "printer_interface/text/oem_text.h"
#include "printer_interface/text/resource_text.h"
#include "settings/access/setting_access.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/services/code_pages.h"

using namespace controls;

namespace {

// WCHAR counts that include the terminator, so a resource string of up to 127 characters is kept
// whole.
constexpr int kTextChars = 128;  // title, extension (127 and the terminator)
// Name and pattern share this room with three terminators, which leaves them 127 characters
// together.
constexpr int kFilterChars = 130;
constexpr DWORD kCheckTextFlags = 0x102;

// The work area of one dialog: the OPENFILENAMEW first, then its texts.
struct FileDialogWork {
  OPENFILENAMEW dialog;
  WCHAR file[kFileNameChars];
  WCHAR folder[kFileNameChars];
  WCHAR title[kTextChars];
  WCHAR extension[kTextChars];
  WCHAR filter[kFilterChars];
};
// RunFileDialog allocates kFileDialogWorkBytes and reads the start of that block as an
// OPENFILENAMEW, so the structure must stay the first member and the constant must follow any
// change of a buffer size.
static_assert(sizeof(FileDialogWork) == kFileDialogWorkBytes && offsetof(FileDialogWork, dialog) == 0);

// A null text counts as empty, so callers can measure a text that may be absent without a test of
// their own.
size_t Length(const WCHAR* text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

// Copies at most room - 1 characters: false when the text did not fit.
bool CopyInto(WCHAR* out, size_t room, const WCHAR* text, size_t n) {
  if (room == 0) return false;
  // A text of exactly room characters does not fit, because the terminator needs a place: with
  // room 128 and n 128, 127 characters are copied and the result is false.
  const bool fits = n < room;
  if (!fits) n = room - 1;
  // With n 0 the source is not touched, so it may be null.
  if (n) std::memcpy(out, text, n * sizeof(WCHAR));
  out[n] = 0;
  return fits;
}

// Gives the pointer held in the setting's value, not a copy; null stands for id 0, a failed read
// or a setting that is not text. The callers copy the text at once and do not free it.
const WCHAR* SettingText(const HandlerContext* context, WORD id) {
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  if (!id || GetSettingValue(id, context->devMode, context->settings, &type, &size, &value) != kSettingOk ||
      type != kSettingTypeText)
    return nullptr;
  return reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(value));
}

// Converts the text just to learn its length in the OEM code page, which can differ from its count
// of wide characters. The converted copy is freed here; -1 means the conversion failed.
int OemLength(const WCHAR* text) {
  LPSTR oem = nullptr;
  int length = 0;
  if (!WideToOemAlloc(text, &oem, &length)) return -1;
  GlobalFree(oem);
  return length;
}

// Null rules accept every text. A false result therefore proves that rules is not null, and
// StoreChosenFile relies on this when it reads messageId after a failure.
bool FollowsRules(const WCHAR* text, const CharacterRules* rules) {
  return !rules || ValidateText(text, rules->singleRanges, rules->doubleRanges, rules->forbiddenBytes,
                                rules->forbiddenPairs, kCheckTextFlags, 0) != 0;
}

// The text is a piece of a longer string and has no terminator at n, so the lengths are compared
// first and then exactly n characters, with case.
bool Equals(const WCHAR* text, size_t n, const char16_t* name) {
  return Length(name) == n && std::memcmp(text, name, n * sizeof(WCHAR)) == 0;
}

}  // namespace

// Joins the text before the first %NAME%, the system directory and the tail chosen by the name.
// With the system directory C:\Windows\System32, "%ICM%" gives
// C:\Windows\System32\Spool\Drivers\Color. What follows the closing percent sign is not copied.
// Each failure after the argument check returns 0 and leaves out empty.
int ExpandFolderTemplate(LPCWSTR folderTemplate, LPWSTR out, int outChars) {
  if (!out || outChars <= 0) return 0;
  out[0] = 0;
  if (!folderTemplate) return 0;
  const WCHAR* open = folderTemplate;
  while (*open && *open != u'%') ++open;
  const size_t prefix = static_cast<size_t>(open - folderTemplate);
  // A template without a percent sign is a plain folder. If it does not fit, the cut copy is
  // wiped, since a shortened path would name another folder.
  if (!*open) return CopyInto(out, static_cast<size_t>(outChars), folderTemplate, prefix) ? 1 : (out[0] = 0, 0);
  const WCHAR* name = open + 1;
  const WCHAR* close = name;
  while (*close && *close != u'%') ++close;
  const size_t nameLength = static_cast<size_t>(close - name);
  // An unclosed name ("%ICM") and an empty one ("%%") are both refused.
  if (!*close || nameLength == 0) return 0;
  const char16_t* tail = nullptr;
  if (Equals(name, nameLength, u"SYSTEM")) tail = u"";
  else if (Equals(name, nameLength, u"ICM")) tail = u"\\Spool\\Drivers\\Color";
  else if (Equals(name, nameLength, u"DRIVER")) tail = u"\\Spool\\Drivers\\x64\\3";
  else return 0;
  WCHAR system[MAX_PATH] = {};
  const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
  // GetSystemDirectoryW returns 0 on failure and the needed size when the buffer is too small, so
  // a value of MAX_PATH or more means that system holds no usable path.
  if (systemLength == 0 || systemLength >= MAX_PATH) return 0;
  const size_t tailLength = Length(tail);
  // Tested before anything is written, so that out stays empty on failure. The >= keeps a place
  // for the terminator: with outChars 260 a total of 259 fits and 260 does not.
  if (prefix + systemLength + tailLength >= static_cast<size_t>(outChars)) return 0;
  std::memcpy(out, folderTemplate, prefix * sizeof(WCHAR));
  std::memcpy(out + prefix, system, systemLength * sizeof(WCHAR));
  std::memcpy(out + prefix + systemLength, tail, tailLength * sizeof(WCHAR));
  out[prefix + systemLength + tailLength] = 0;
  return 1;
}

// Tests the folder by trying to enter it, so a folder that exists but cannot be made current also
// gives 0.
int FolderExists(LPCWSTR folder) {
  if (!folder || !folder[0]) return 0;
  WCHAR current[MAX_PATH] = {};
  const DWORD kept = GetCurrentDirectoryW(MAX_PATH, current);
  const int exists = SetCurrentDirectoryW(folder) ? 1 : 0;
  // The current directory belongs to the whole process and must be put back. A count of 0 or of
  // MAX_PATH and more means that current was not filled, and then there is nothing to restore.
  if (kept && kept < MAX_PATH) SetCurrentDirectoryW(current);
  return exists;
}

int ShowFileDialogWarning(HandlerContext* context, const FileDialogSpec* spec, HWND owner, INT messageId) {
  (void)context;
  // Both kNoControl and 0 mean that the spec has no message for this failure; the choice is then
  // refused without a box.
  if (!spec || messageId == kNoControl || messageId == 0) return 0;
  WCHAR text[512] = {};
  // This message has places for the limits of the spec, so it is formatted; the others are loaded
  // as they stand.
  if (messageId == static_cast<INT>(kFileLengthWarning))
    FormatResourceString(text, 512, kFileLengthWarning, 1, spec->maxFolder, spec->maxFolder, spec->maxFolder / 2,
                         spec->maxName);
  else LoadStringW(GetPagesResourceModule(), static_cast<UINT>(messageId), text, 512);
  if (!text[0]) return 0;
  return ShowResourceMessageBox(owner, kWarningCaptionString, nullptr, MB_ICONWARNING, kGivenText, text);
}

// Fills the work area from the stored settings and the spec. The pointers set in the OPENFILENAMEW
// lead into the same block or to the module, so the block must stay in place until the dialog has
// closed and its result has been read.
int BuildFileDialog(HandlerContext* context, const FileDialogSpec* spec, BYTE* workArea) {
  if (!context || !spec || !workArea) return 0;
  // Later steps count on the zeros: unset members of the structure stay null, and the filter gets
  // its terminators from them.
  std::memset(workArea, 0, kFileDialogWorkBytes);
  auto* work = reinterpret_cast<FileDialogWork*>(workArea);
  HMODULE module = GetPagesResourceModule();
  if (const WCHAR* name = SettingText(context, spec->nameSetting))
    CopyInto(work->file, kFileNameChars, name, Length(name));

  // The folder stored last wins as long as it can still be entered; otherwise the start folder
  // comes from a template.
  const WCHAR* folder = SettingText(context, spec->storeFolder);
  if (folder && FolderExists(folder)) {
    CopyInto(work->folder, kFileNameChars, folder, Length(folder));
  } else {
    WCHAR folderTemplate[kFileNameChars] = {};
    bool given = false;
    // A template from the resources takes precedence; the default of folderDefaultSetting is read
    // just when the spec names no template.
    if (spec->folderTemplateId != kNoControl) {
      given = LoadStringW(module, static_cast<UINT>(spec->folderTemplateId), folderTemplate, kFileNameChars) > 0;
    } else if (spec->folderDefaultSetting) {
      SettingValueType type = 0;
      INT size = 0;
      uint64_t value = 0;
      if (GetSettingDefault(context->model, spec->folderDefaultSetting, &type, &size, &value) == 1) {
        if (type == kSettingTypeText) {
          const auto* text = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(value));
          // The default's text is copied because FreeSettingDefault releases it below. A text too
          // long for the buffer counts as not given.
          given = CopyInto(folderTemplate, kFileNameChars, text, Length(text));
        }
        FreeSettingDefault(spec->folderDefaultSetting, value, type);
      }
    }
    // The result can be ignored: a failed expansion leaves work->folder empty, and lpstrInitialDir
    // then stays null.
    if (given) ExpandFolderTemplate(folderTemplate, work->folder, kFileNameChars);
  }

  OPENFILENAMEW& dialog = work->dialog;
  dialog.lStructSize = sizeof(OPENFILENAMEW);
  dialog.hwndOwner = context->window;
  dialog.hInstance = module;
  if (spec->titleId != kNoControl && LoadStringW(module, static_cast<UINT>(spec->titleId), work->title, kTextChars) > 0)
    dialog.lpstrTitle = work->title;
  if (spec->defaultExtensionId != kNoControl &&
      LoadStringW(module, static_cast<UINT>(spec->defaultExtensionId), work->extension, kTextChars) > 0)
    dialog.lpstrDefExt = work->extension;
  if (spec->filterNameId != kNoControl) {
    // "name\0pattern\0\0"
    WCHAR name[kTextChars] = {}, pattern[kTextChars] = {};
    LoadStringW(module, static_cast<UINT>(spec->filterNameId), name, kTextChars);
    LoadStringW(module, static_cast<UINT>(spec->filterPatternId), pattern, kTextChars);
    const size_t n = Length(name), p = Length(pattern);
    // The three extra characters end the name, the pattern and the whole list. "All files" with
    // "*.*" needs 9 + 3 + 3 = 15.
    if (n + p + 3 > static_cast<size_t>(kFilterChars)) return 0;
    std::memcpy(work->filter, name, n * sizeof(WCHAR));
    // Position n keeps the zero from the memset, which separates the name from the pattern.
    std::memcpy(work->filter + n + 1, pattern, p * sizeof(WCHAR));
    dialog.lpstrFilter = work->filter;
  }
  if (work->folder[0]) dialog.lpstrInitialDir = work->folder;
  // One buffer serves both ways: it holds the suggested name when the dialog opens and the full
  // chosen path when it closes.
  dialog.lpstrFile = work->file;
  dialog.nMaxFile = kFileNameChars;
  dialog.nFilterIndex = static_cast<DWORD>(spec->filterIndex);
  // kFileDefaultDialogFlags is a marker for the standard set, not a set of flags to pass on.
  dialog.Flags =
      spec->dialogFlags == kFileDefaultDialogFlags ? kFileDefaultOfnFlags : static_cast<DWORD>(spec->dialogFlags);
  return 1;
}

// Splits the path into folder and name, runs the checks the spec asks for and then stores the
// parts. No setting is written before every check has passed. A 0 makes RunFileDialog show the
// dialog again.
int StoreChosenFile(HandlerContext* context, const FileDialogSpec* spec, const OPENFILENAMEW* dialog) {
  if (!context || !spec || !dialog || !dialog->lpstrFile) return 0;
  const WCHAR* path = dialog->lpstrFile;
  const size_t pathLength = Length(path);
  // An offset past the end is pulled back to the end, so that the subtraction below cannot wrap
  // round.
  const size_t nameOffset = dialog->nFileOffset <= pathLength ? dialog->nFileOffset : pathLength;
  const size_t extensionOffset = dialog->nFileExtension;
  // For C:\jobs\a.prn the name starts at 8 and the extension at 10, so cutting the extension
  // leaves 10 - 1 - 8 = 1 character, "a". For C:\jobs\.prn the extension starts at 9, which is not
  // above 8 + 1, and the name stays whole.
  size_t nameLength = pathLength - nameOffset;
  // The extension goes only when there is one: a point that follows at
  // least one character of the name.
  if ((spec->flags & kFileNameWithoutExtension) && extensionOffset > nameOffset + 1 && extensionOffset <= pathLength &&
      path[extensionOffset - 1] == u'.')
    nameLength = extensionOffset - 1 - nameOffset;
  WCHAR name[kFileNameChars] = {};
  WCHAR folder[kFileNameChars] = {};
  CopyInto(name, kFileNameChars, path + nameOffset, nameLength);
  // The folder keeps its closing backslash, which therefore counts towards maxFolder.
  CopyInto(folder, kFileNameChars, path, nameOffset);

  INT message = 0;
  bool failed = false;
  // Does nothing once a check has failed, so the user sees the message of the first failure. A
  // text that cannot be converted is refused like one that is too long.
  auto tooLong = [&](BYTE flag, const WCHAR* text, INT maximum) {
    if (failed || !(spec->flags & flag)) return;
    const int length = OemLength(text);
    if (length < 0 || length > maximum) {
      failed = true;
      message = spec->lengthMessageId;
    }
  };
  tooLong(kFileTestNameLength, name, spec->maxName);
  tooLong(kFileTestFolderLength, folder, spec->maxFolder);
  tooLong(kFileTestPathLength, path, spec->maxPath);
  if (!failed && (spec->flags & kFileTestNameChars) && !FollowsRules(name, spec->nameRules)) {
    failed = true;
    message = spec->nameRules->messageId;
  }
  if (!failed && (spec->flags & kFileTestFolderChars) && !FollowsRules(folder, spec->folderRules)) {
    failed = true;
    message = spec->folderRules->messageId;
  }
  // The spec's own check runs last and gets the whole path with both offsets, not the cut name.
  if (!failed && spec->check &&
      !spec->check(context, path, static_cast<INT>(nameOffset), static_cast<INT>(extensionOffset))) {
    failed = true;
    message = spec->checkMessageId;
  }
  if (failed) {
    ShowFileDialogWarning(context, spec, context->window, message);
    return 0;
  }
  struct Target {
    WORD id;
    INT maximum;
    const WCHAR* text;
  };
  for (const Target& target :
       {Target{spec->storeName, spec->maxName, name}, Target{spec->storeFolder, spec->maxFolder, folder},
        Target{spec->storePath, spec->maxPath, path}}) {
    // A spec leaves a part unstored by giving it id 0 or no length.
    if (target.id == 0 || target.maximum <= 0) continue;
    const WCHAR* text = target.text;
    // The size is in bytes, for maximum wide characters and the terminator: a maximum of 259 gives
    // 520.
    if (SetSettingValue(target.id, context->devMode, context->settings, kSettingTypeText,
                        static_cast<UINT>(2 * target.maximum + 2), &text) != kSettingOk)
      return 0;
  }
  return 1;
}

// Returns 1 when a file was stored, 2 when the user cancelled and -1 on an error. The work area is
// released on return.
INT RunFileDialog(HandlerContext* context, const ControlRow* row, const FileDialogSpec* spec) {
  if (!context || !spec) return -1;
  INT result = -1;
  const auto work = pk::GlobalNew<BYTE>(kFileDialogWorkBytes);
  // Repeats until a choice is stored, the user cancels or a step fails. Each round rebuilds the
  // work area, so a refused name is replaced by the stored one. A failed allocation skips the loop
  // and leaves -1.
  while (work) {
    if (!BuildFileDialog(context, spec, work.get())) break;
    auto* dialog = reinterpret_cast<OPENFILENAMEW*>(work.get());
    // A dialog that asks before overwriting writes a file: the Save dialog.
    const BOOL chosen = (dialog->Flags & OFN_OVERWRITEPROMPT) ? GetSaveFileNameW(dialog) : GetOpenFileNameW(dialog);
    if (!chosen) {
      // Both dialog functions return FALSE for a cancel and for an error; an extended error of 0
      // identifies the cancel.
      result = CommDlgExtendedError() == 0 ? 2 : -1;
      break;
    }
    if (StoreChosenFile(context, spec, dialog)) {
      result = 1;
      break;
    }
  }
  // Recorded for each outcome, cancel and error included, while the change below is reported just
  // for a stored file.
  SetContextAux(context, static_cast<UINT>(result));
  if (result == 1) {
    WORD ids[2] = {};
    INT n = 0;
    if (spec->storeFolder) ids[n++] = spec->storeFolder;
    if (spec->storeName) ids[n++] = spec->storeName;
    // The ids must be appended first, because the next call passes on the list that
    // GetChangedIdList gives at that moment.
    AppendChangedIds(context, ids, n);
    SetContextChange(context, 1, GetChangedIdList(context), row);
  }
  return result;
}
