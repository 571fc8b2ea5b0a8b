// The mode entry dialog (page id 21, template 533), opened from document
// page 1: the print mode (setting 334) decides which entry fields show and
// which characters the document name takes; the model's option word decides
// the dialog's title and the caption of each mode.
#pragma once

#include "printer_interface/controls/control_kinds.h"
#include "printer_interface/framework/page_framework.h"
#include "settings/access/setting_names.h"

constexpr INT kModePageId = 21;
constexpr UINT kModeTemplate = 533;

// UI ids of the dialog.
constexpr WORD kModeCaptionUiId = 0x9013;

// Controls of template 533.
constexpr INT kModeCombo = 1699;
constexpr INT kModeComboLabel = 1698;
constexpr INT kModeCaption = 1544;
constexpr INT kModeUserCodeBox = 1549;
constexpr INT kModeUserCodeLabel = 1545;
constexpr INT kModePasswordBox = 1550;
constexpr INT kModePasswordLabel = 1546;
constexpr INT kModeCountBox = 1557;
constexpr INT kModeCountLabel = 1551;
constexpr INT kModeCountState = 1559;
constexpr INT kModeCodeBox = 1558;
constexpr INT kModeCodeLabel = 1556;
constexpr INT kModeCodeState = 1560;
constexpr INT kModeFolderCombo = 1553;
constexpr INT kModeFolderLabel = 1547;
constexpr INT kModeNameBox = 1552;
constexpr INT kModeNameLabel = 1548;
constexpr INT kModeDescription = 1555;

// Model option bits the dialog reads.
constexpr DWORD kModeOptionWideName = 0x2;
constexpr DWORD kModeOptionFirst = 0x80;
constexpr DWORD kModeOptionSecond = 0x100;
constexpr DWORD kModeOptionThird = 0x8000;

// Strings of the resource module.
constexpr UINT kModeCaptionFirst = 479;
constexpr UINT kModeCaptionSecond = 480;
constexpr UINT kModeCaptionThird = 4724;
constexpr UINT kModeCountRangeString = 446;
constexpr INT kModeCountLow = 1;
constexpr INT kModeCountHigh = 500;

// The entry that opens the dialog from a push button (action 4).
extern const SubDialogEntry kModeDialogEntry;

INT_PTR ModeDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR ModeDialogInit(HWND window, WPARAM wParam, LPARAM lParam);
// The title string of the option word (0 when the table gives none).
UINT ModeDialogTitleId(DWORD options);
void SetModeDialogTitle(HWND dialog);
// The edit parameters of the document name for a mode and option word.
const EditControlParams* ModeTextParams(uint64_t mode, BOOL hasState, DWORD options);

// The combo's generic handler; a mode it writes gets the page re-evaluated.
LRESULT ModeComboHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                         const void* params);
LRESULT ShowModeCaption(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                        const void* params);
LRESULT ShowModeFields(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                       const void* params);
LRESULT ModeTextEntryHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* params);
LRESULT CheckNumberEntryHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const ControlRow* row, const void* params);
LRESULT CheckFullLengthEntryHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* params);
// 1 when the box's text passes (empty, or 1 to 500), 0 when it is refused.
int CheckNumberEntry(HandlerContext* context, const ControlRow* row, HWND box);
// 1 empty or full-length text, 2 refused, 3 disabled box.
int CheckFullLengthEntry(HandlerContext* context, const ControlRow* row, HWND box);

// Hands the rows to the page tables.
void InstallModeEntryDialog();
const ControlRow* ModeDialogRows(UINT* count);
