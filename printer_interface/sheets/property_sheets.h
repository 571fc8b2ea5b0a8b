// The document and device property sheets: the reasons compstui calls the
// two sheet callbacks with, the sheet context made at the first reason and
// freed at the last, the page lists of the two page groups, and what OK
// stores (the output DEVMODE and the fax temp file, the settings blob of the
// shell's sheets, the printer settings of the device sheet).
#pragma once

#include "platform/ui/property_sheet.h"
#include "platform/win/win_devmode.h"
#include "platform/win/base/win_types.h"
#include "printer_interface/framework/page_framework.h"
#include "printer_interface/framework/sheet_context.h"

// What PrinterProperties and the printers folder hand the device sheet
// callback. The printer name lies where the document header keeps it.
struct DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
};
using PDEVICEPROPERTYHEADER = DEVICEPROPERTYHEADER*;
static_assert(sizeof(DEVICEPROPERTYHEADER) == 24 && offsetof(DEVICEPROPERTYHEADER, pszPrinterName) == 16);
#define DPS_NOPERMISSION 0x0001

// Header flags of the sheets' frame: no Apply button, "Properties" titles.
#define PSUIHDRF_NOAPPLYNOW 0x0002
#define PSUIHDRF_PROPTITLE 0x0004

// Page groups.
constexpr INT kDevicePageGroup = 1;
constexpr INT kDocumentPageGroup = 2;

constexpr ULONG_PTR kSheetIconId = 0xFA52;
constexpr UINT kSheetWarningsString = 711;
// A part of the title of the shell's printing-preferences window.
constexpr UINT kShellPreferencesTitleString = 751;
// Model header value of the option word, and its bit of the untitled stamp page.
constexpr WORD kModelOptionField = 26;
constexpr DWORD kUntitledStampPageOption = 0x200;
// The fax page is tied to this entry id, which no page of the groups has.
constexpr INT kFaxPageAnchorId = 31;
constexpr INT kFaxPageId = 6;

// Hands every page's rows to its set (each page's source adds its own call);
// the sheets install it in the page framework before the first page list.
void InstallPageRows();

// Who hosts a document sheet: 1 an application (or no window), 2 the shell,
// 3 the shell's printing preferences (string 751 in the window below the top).
constexpr INT kHostApplication = 1;
constexpr INT kHostShell = 2;
constexpr INT kHostShellPreferences = 3;
INT GetSheetHostKind(HWND window);

// The common reason handler of both sheets: 1 handled, 0 for
// PROPSHEETUI_REASON_SET_RESULT (left to the callback), -1 failure. The
// header is the DOCUMENTPROPERTYHEADER or DEVICEPROPERTYHEADER of lParamInit.
LONG HandlePropSheetReason(INT group, PPROPSHEETUI_INFO info, LPARAM lParam, void* header,
                           LPFNPSPCALLBACKW pageCallback);

// The sheet context of a sheet opened on that printer: the printer's DEVMODE
// with the input merged in (an input that does not validate is ignored), the
// printer settings, the user papers from the spooler's forms, the settings
// blob, and the sheet state with its favourites. Null on failure.
SheetContext* CreateSheetContext(HANDLE printer, const DEVMODEW* input, DWORD fMode);
// Closes the sheet's device model and frees the favourites, the page index,
// the state and the context.
void DestroySheetContext(SheetContext* context);
// Stores the device sheet's printer settings, the user's part of them and
// the directory-service values. Always 1 with a context.
int SaveDeviceSheet(SheetContext* context);

// The fax temp file an application's document sheet writes its settings blob
// to at OK, named in setting 374 of the working DEVMODE: the file 374 names
// when it is one of the sheets' own, else a new one. 1 when the blob was
// written and the file registered; 0 when no file could be made or its path
// does not fit 374 (374 is empty then and nothing is written or registered).
int StoreApplicationFaxBlob(SheetContext* context, HWND window);

// The page records the sheets hand over: the layout up to the header subtitle.
constexpr DWORD kPageRecordSize = 88;
static_assert(offsetof(PROPSHEETPAGEW, hActCtx) == kPageRecordSize);

// ---- Page lists --------------------------------------------------------------------------------
// A page list is a GlobalAlloc'ed array of PageEntry pointers: each top page
// followed by its sub-dialog entries.
// The list's room for the group, zeroed, with its count; null on failure.
const PageEntry** AllocPageList(INT group, const SheetState* state, INT* count);
// Fills the list (of AllocPageList's count) with the group's pages. 1, 0 for
// an unknown group or a missing list.
int BuildPageList(INT group, const SheetState* state, const PageEntry** list);
// The entries and their sub-dialog entries, in order, into `out` when given;
// the count of them.
INT FlattenPageEntries(const PageEntry* const* entries, INT count, const PageEntry** out);
// The entry the sheet shows in place of this one: page 8 for a page 7 in fax
// mode, the untitled stamp page with model option 0x200, else the entry.
const PageEntry* SelectPageVariant(const PageEntry* entry, const SheetState* state);
// The fax page when it belongs before the entry of that id (31, the end of
// the document group, in fax mode), with its count of entries; else null.
const PageEntry* GetFaxPageEntries(INT entryId, const SheetState* state, INT* count, INT group);
// One page record per entry of the list with a PageInfo (the template, the
// title when it has one, the page procedure), GlobalAlloc'ed; null when
// memory runs out or there is no page.
PROPSHEETPAGEW* BuildPropSheetPages(const PageEntry* const* list, INT count, INT* pageCount);
