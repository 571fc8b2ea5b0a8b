// Document page 1 (paper source, output and finishing) and the sub-dialogs
// its buttons open: paper handling (page id 9), paper size details (13),
// paper feed (19) and media details (20).
#pragma once

#include "printer_interface/framework/page_framework.h"

// Hands the rows and procedures of page 1 and its four dialogs to the page tables.
void InstallDocumentPage1();

INT_PTR DocumentPage1Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR PaperHandlingDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR PaperSizeDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR PaperFeedDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR MediaDialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT kPage1Template = 521;
constexpr UINT kPaperHandlingTemplate = 509;
constexpr UINT kPaperSizeTemplate = 508;
constexpr UINT kPaperFeedTemplate = 532;
constexpr UINT kMediaTemplate = 534;
constexpr INT kPaperHandlingPageId = 9;
constexpr INT kPaperSizePageId = 13;
constexpr INT kPaperFeedPageId = 19;
constexpr INT kMediaPageId = 20;

// Option bits of the device model's option word these dialogs follow.
constexpr DWORD kModelFeedOptionA = 32;  // also picks the second set of feed hints
constexpr DWORD kModelFeedOptionB = 64;
constexpr DWORD kModelModeEntryA = 128;
constexpr DWORD kModelModeEntryB = 256;

// The settings the pictures and the layout follow, bound without a control
// on page 1 and its dialogs (the same as page 0's).
constexpr int kDocumentBoundCount = 26;
extern const RowItem kDocumentBoundItems[kDocumentBoundCount];

// ---- Page 1 ---------------------------------------------------------------------------------
LRESULT HiddenAutoOpenButtonHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* params);
LRESULT ModeEntryButtonHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                               const ControlRow* row, const void* params);

// ---- Dialogs 13, 19 and 20 --------------------------------------------------------------------
LRESULT EditRangeLabelHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const ControlRow* row, const void* params);
LRESULT FeedOptionRowHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* params);
LRESULT AllChoicesListHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const ControlRow* row, const void* params);
LRESULT FeedHintHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                        const void* params);
LRESULT MediaHintHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                         const void* params);
LRESULT UnitRadioHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                         const void* params);

// The string the feed hint shows for document paper d, orientation o,
// setting 328 m and the model's option word; -3 when none applies.
INT FeedHintString(int16_t paper, int16_t orientation, uint32_t feed, DWORD modelOptions);

// Rows of the five, for the tests.
const ControlRow* DocumentPage1Rows(UINT* count);
const ControlRow* PaperHandlingDialogRows(UINT* count);
const ControlRow* PaperSizeDialogRows(UINT* count);
const ControlRow* PaperFeedDialogRows(UINT* count);
const ControlRow* MediaDialogRows(UINT* count);
