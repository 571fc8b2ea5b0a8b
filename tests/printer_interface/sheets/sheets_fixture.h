// The document and device sheets opened through the layer's property-sheet
// host (as compstui would) on a fresh root: scripts that drive them, the
// callbacks' answers at each reason, the working settings the sheet closed
// with, and shell windows made with a module named as the shell's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/property_sheet.h"
#include "platform/ui/win_window.h"
#include "platform/win/module/win_module.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/entry/document_properties.h"
#include "printer_interface/fax/fax_temp_files.h"
#include "printer_interface/framework/page_framework.h"
#include "printer_interface/interface_fixture.h"
#include "printer_interface/sheets/property_sheets.h"
#include "settings/conflict_actions/conflict_actions.h"
#include "settings/store/settings_blob.h"

namespace pk::test {

// What one sheet's callback answered and the working pair it closed with.
struct SheetRecord {
  std::vector<LONG> setResultAnswers;
  std::vector<ULONG_PTR> setResults;  // the info's Result after each SET_RESULT
  std::vector<uint8_t> working;       // the working DEVMODE at the last SET_RESULT
  std::vector<uint8_t> settings;
  LONG initAnswer = 0;
};

inline SheetRecord* gRecord = nullptr;

template <PFNPROPSHEETUI Callback>
LONG RecordingCallback(PPROPSHEETUI_INFO info, LPARAM lParam) {
  const WORD reason = info ? info->Reason : 0xFFFF;
  const LONG answer = Callback(info, lParam);
  if (gRecord && info) {
    if (reason == PROPSHEETUI_REASON_INIT) gRecord->initAnswer = answer;
    if (reason == PROPSHEETUI_REASON_SET_RESULT) {
      gRecord->setResultAnswers.push_back(answer);
      gRecord->setResults.push_back(info->Result);
      if (auto* context = reinterpret_cast<SheetContext*>(info->UserData)) {
        const auto* dm = static_cast<const uint8_t*>(context->working.devMode);
        const auto* ps = static_cast<const uint8_t*>(context->working.settings);
        gRecord->working.assign(dm, dm + kWorkingDevModeSize);
        if (ps) gRecord->settings.assign(ps, ps + kPrinterSettingsBlockSize);
      }
    }
  }
  return answer;
}

class SheetsTest : public InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    InstallInDriverFolder(PK_DEFAULT_MODEL_STRINGS, u"ORVPK100.vbn");
    // The page pass the library registers when it is attached.
    SetPageConstraintPass(&RunSheetRangePass);
    gRecord = &record_;
    output_.assign(kDriverDevModeSize, 0xAB);
  }
  void TearDown() override {
    gRecord = nullptr;
    SetPageConstraintPass(nullptr);
    for (HWND w : windows_)
      if (IsWindow(w)) DestroyWindow(w);
    for (HMODULE m : modules_) FreeLibrary(m);
    InterfaceTest::TearDown();
  }

  DOCUMENTPROPERTYHEADER DocumentHeader(DEVMODEW* input, DWORD fMode) {
    return DOCUMENTPROPERTYHEADER{sizeof(DOCUMENTPROPERTYHEADER),
                                  0,
                                  printer_,
                                  const_cast<LPWSTR>(PK_DEFAULT_PRINTER_NAME),
                                  input,
                                  reinterpret_cast<DEVMODEW*>(output_.data()),
                                  kDriverDevModeSize,
                                  fMode};
  }

  // Runs the document sheet as an application's document properties would,
  // its script given; the result compstui wrote back.
  LONG RunDocumentSheet(HWND owner, DEVMODEW* input, DWORD fMode, std::function<void(pk::ui::PropertySheet&)> script) {
    DOCUMENTPROPERTYHEADER header = DocumentHeader(input, fMode);
    pk::ui::QueueSheetScript(std::move(script));
    DWORD result = 0xDEAD;
    const LONG answer = LoadCommonPropertySheetUI(owner, &RecordingCallback<&DrvDocumentPropertySheets>,
                                                  reinterpret_cast<LPARAM>(&header), &result);
    return answer < 0 ? answer : static_cast<LONG>(result);
  }
  LONG RunDeviceSheet(WORD flags, std::function<void(pk::ui::PropertySheet&)> script) {
    DEVICEPROPERTYHEADER header{sizeof(DEVICEPROPERTYHEADER), flags, printer_,
                                const_cast<LPWSTR>(PK_DEFAULT_PRINTER_NAME)};
    pk::ui::QueueSheetScript(std::move(script));
    DWORD result = 0xDEAD;
    const LONG answer = LoadCommonPropertySheetUI(nullptr, &RecordingCallback<&DrvDevicePropertySheets>,
                                                  reinterpret_cast<LPARAM>(&header), &result);
    return answer < 0 ? answer : static_cast<LONG>(result);
  }

  // The machine's keys a printer's first sheet makes (the paper margins),
  // as an administrator's sheet leaves them, so that users who may not
  // write them find them.
  void MakeMachineKeysOnce() {
    DOCUMENTPROPERTYHEADER header = DocumentHeader(nullptr, DM_COPY | DM_PROMPT);
    pk::ui::QueueSheetScript([](pk::ui::PropertySheet& sheet) { sheet.PressCancel(); });
    DWORD result = 0;
    EXPECT_EQ(
        LoadCommonPropertySheetUI(nullptr, &DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header), &result),
        CPSUI_CANCEL);
  }

  // A top-level window of the module of that name (loaded as an in-process
  // module, so GetModuleFileNameW names it so).
  HWND WindowOfModule(const char16_t* moduleName, const char16_t* text = u"window") {
    PkRegisterModuleProvider(moduleName, nullptr, 0);
    HMODULE module = LoadLibraryW(moduleName);
    EXPECT_NE(module, nullptr);
    modules_.push_back(module);
    return Window(nullptr, text, module);
  }
  HWND Window(HWND parent, const char16_t* text, HINSTANCE instance = nullptr) {
    HWND w = CreateWindowExW(0, u"Static", text, parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400,
                             300, parent, nullptr, instance, nullptr);
    EXPECT_NE(w, nullptr);
    windows_.push_back(w);
    return w;
  }

  static std::u16string Text(const std::vector<uint8_t>& devMode, SettingId id) {
    std::vector<uint8_t> work(devMode);
    work.resize(kWorkingDevModeSize, 0);
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t address = 0;
    if (GetSettingValue(id, work.data(), nullptr, &type, &size, &address) != kSettingOk) return u"<unreadable>";
    return std::u16string(reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(address)));
  }
  static long long Number(const std::vector<uint8_t>& devMode, const std::vector<uint8_t>& settings, SettingId id) {
    std::vector<uint8_t> work(devMode);
    work.resize(kWorkingDevModeSize, 0);
    return GetSettingInt(work.data(), settings.empty() ? nullptr : settings.data(), id);
  }
  // Writes a text setting into a DEVMODE of 2628 bytes.
  static void SetText(std::vector<uint8_t>& devMode, SettingId id, const std::u16string& text) {
    std::vector<uint8_t> work(devMode);
    work.resize(kWorkingDevModeSize, 0);
    const WCHAR* value = text.c_str();
    ASSERT_EQ(SetSettingValue(id, work.data(), nullptr, kSettingTypeText, 258, &value), kSettingOk);
    std::memcpy(devMode.data(), work.data(), devMode.size());
  }

  // The "OrvaInfo_" records: their paths.
  static std::vector<std::u16string> FaxRecords() {
    std::vector<std::u16string> paths;
    HKEY key = nullptr;
    if (RegOpenKeyW(HKEY_CURRENT_USER, kFaxTempKey, &key) != ERROR_SUCCESS) return paths;
    for (DWORD i = 0;; ++i) {
      WCHAR name[300];
      DWORD chars = 300;
      if (RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      FaxTempFileOwnedRecord record{};
      DWORD size = sizeof record;
      if (IsFaxTempValueName(name) &&
          RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&record), &size) == ERROR_SUCCESS)
        paths.emplace_back(record.record.path);
    }
    RegCloseKey(key);
    return paths;
  }

  static std::u16string TempFolder() {
    WCHAR folder[300] = {};
    GetTempPathW(300, folder);
    return folder;
  }

  std::vector<uint8_t> output_;
  SheetRecord record_;
  std::vector<HWND> windows_;
  std::vector<HMODULE> modules_;
};

}  // namespace pk::test
