// A sheet of the window layer's test pages for sheetctl's interpreter: page
// 300 lists papers and confirms "Letter" in dialog 200, whose OK asks for a
// file to save to; page 310's check box asks about stapling in a box; page
// 320 shows a label.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/property_sheet.h"
#include "platform/ui/win_commdlg.h"
#include "platform/ui/win_dialog.h"
#include "platform/win/windows.h"

namespace sheettest {

// What the test pages did with what they heard.
struct PageRecord {
  HMODULE module = nullptr;
  std::vector<int> boxAnswers;
  std::vector<INT_PTR> dialogResults;
  std::vector<std::u16string> files;
};
inline PageRecord* gRecord = nullptr;

// Dialog 200: OK asks for a file to save to first, then ends.
inline INT_PTR ConfirmProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
  if (msg != WM_COMMAND) return msg == WM_INITDIALOG;
  if (LOWORD(wp) == IDOK) {
    WCHAR file[MAX_PATH] = u"list.txt";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = h;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = u"C:\\Out";
    gRecord->files.push_back(GetSaveFileNameW(&ofn) ? std::u16string(file) : u"(cancelled)");
    EndDialog(h, IDOK);
  }
  if (LOWORD(wp) == IDCANCEL) EndDialog(h, IDCANCEL);
  return TRUE;
}

// Page 300 lists papers and confirms "Letter" in dialog 200; page 310 asks
// about stapling in a box.
inline INT_PTR PageProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    if (HWND combo = GetDlgItem(h, 301))
      for (const char16_t* paper : {u"A4", u"A3", u"Letter"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(paper));
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  if (LOWORD(wp) == 301 && HIWORD(wp) == CBN_SELCHANGE && SendDlgItemMessageW(h, 301, CB_GETCURSEL, 0, 0) == 2)
    gRecord->dialogResults.push_back(DialogBoxParamW(gRecord->module, MAKEINTRESOURCEW(200), h, &ConfirmProc, 0));
  if (LOWORD(wp) == 311 && HIWORD(wp) == BN_CLICKED)
    gRecord->boxAnswers.push_back(MessageBoxW(h, u"Staple every copy?\nTwo staples.", u"Finishing", MB_YESNO));
  return TRUE;
}

inline LONG SheetCallback(PPROPSHEETUI_INFO info, LPARAM lp) {
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    for (int id : {300, 310, 320}) {
      PROPSHEETPAGEW page{};
      page.dwSize = sizeof page;
      page.hInstance = gRecord->module;
      page.pszTemplate = MAKEINTRESOURCEW(id);
      page.pfnDlgProc = &PageProc;
      HPROPSHEETPAGE h = CreatePropertySheetPageW(&page);
      if (!h || !info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(h), 0))
        return -1;
    }
  }
  if (info->Reason == PROPSHEETUI_REASON_GET_INFO_HEADER)
    reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lp)->pTitle = const_cast<LPWSTR>(u"Test Printer");
  return 1;
}

}  // namespace sheettest
