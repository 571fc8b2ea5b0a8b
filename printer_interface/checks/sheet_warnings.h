// The checks a sheet runs over the settings it opens with, and the warning
// texts they leave for its first page: a paper the model does not know,
// settings that break the model's constraints, stale dependent values, user
// papers whose stored margins no longer fit, and a scaled document paper
// that does not fit the output sheets. The checks correct the settings
// themselves; the texts only tell the user what was changed.
#pragma once

#include <memory>

#include "platform/win/base/win_types.h"
#include "settings/conflicts/constraint_result.h"

struct DeviceModel;

// The two warning texts of an opening sheet, each a GlobalAlloc block or
// null. Readers take text 0, then text 1, and stop at the first null one.
struct SheetWarnings {
  WCHAR* texts[2];
};

// Passes of BuildSheetWarnings.
constexpr DWORD kSheetWarningPassSettings = 0x1;  // paper, constraints, dependent values
constexpr DWORD kSheetWarningPassScaledFit = 0x2;
constexpr DWORD kSheetWarningPassesAll = 0x3;
// The sheet's message of the settings changed when it opened.
constexpr int kStringOpeningChanges = 711;

// Results of CheckOpeningSettings.
constexpr WORD kOpeningFailed = 1;
constexpr WORD kOpeningUnchanged = 3;
constexpr WORD kOpeningChanged = 4;  // settings changed and a warning text built
// Results of CheckScaledPaperFitText.
constexpr WORD kScaledFitFailed = 1;
constexpr WORD kScaledFitWarning = 11;
constexpr WORD kScaledFitFits = 12;
// Characters of the scaled-fit warning buffer.
constexpr int kScaledFitTextChars = 1024;

// Runs the passes over the settings (which it may change) and gathers their
// texts. Pass 1 (kSheetWarningPassSettings): CheckOpeningSettings with the
// pass argument as its mode and the message id; its message becomes text 0.
// With checkPapers the user papers whose stored margins do not fit are reset
// and named (the margin reset message with the message id, kGivenText giving
// the plain lines), appended to text 0 or becoming it. Pass 2
// (kSheetWarningPassScaledFit): the scaled-fit warning takes the first free
// text. *warnings is null when no text came out. 1, or 0 on failure (no
// warnings then).
int BuildSheetWarnings(HMODULE module, HANDLE printer, DeviceModel* model, void* devMode, void* settings,
                       int passArgument, DWORD passes, BOOL checkPapers, int marginMessageId, SheetWarnings** warnings);
// Text 0 or 1 (owned by the warnings; null when absent) with status 0; an
// index of 2 or more, or no warnings, gives null with status 1.
const WCHAR* GetSheetWarning(const SheetWarnings* warnings, int index, int* status);
// Frees both texts and the pair and clears the pointer. A caller that keeps a
// text clears its slot first.
void FreeSheetWarnings(SheetWarnings** warnings);
// Holds the warnings BuildSheetWarnings made until the holder goes.
struct SheetWarningsFree {
  void operator()(SheetWarnings* warnings) const { FreeSheetWarnings(&warnings); }
};
using SheetWarningsPtr = std::unique_ptr<SheetWarnings, SheetWarningsFree>;

// The opening pass: the paper, the model's constraints and the dependent
// values brought in line, then setting 334 cleared when it asks for the text
// of setting 1033 and that text is empty. With changes, *text is the message
// of the changed settings (messageId formatted with their lines; kGivenText:
// the lines alone), a GlobalAlloc block. kOpening*.
WORD CheckOpeningSettings(int mode, HMODULE module, HANDLE printer, DeviceModel* model, void* devMode, void* settings,
                          int messageId, WCHAR** text);
// Setting 8 against the model: with mode set, a paper of a spooler form that
// is not built in takes the code of the model paper of the same name. A paper
// the model does not know becomes its default paper (8 listed). 0 when the
// paper is known or matched by name; otherwise the write's result (0 success)
// or 1.
WORD CheckOpeningPaper(int mode, HANDLE printer, const SettingsContext* context, WORD** list, WORD* count);
// Resolves the model's constraints of the settings of the opening table,
// listing what it writes, then brings settings 267, 320 and 341 in line with
// their dependent values. 1 on failure or when a constraint evaluation ended
// the walk; 0 otherwise.
WORD CheckOpeningConstraints(HANDLE printer, const SettingsContext* context, WORD** list, WORD* count);
// The warning of a scaled document paper that does not fit its output
// sheets, in a new block of kScaledFitTextChars characters: kScaledFit*.
WORD CheckScaledPaperFitText(HMODULE module, HANDLE printer, DeviceModel* model, void* devMode, void* settings,
                             WCHAR** text);
