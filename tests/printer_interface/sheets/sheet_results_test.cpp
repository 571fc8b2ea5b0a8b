// What closing a sheet stores: the output DEVMODE and the fax temp file of
// an application's document sheet (and the files it must not touch), the
// settings blob of the shell's sheets, the device sheet's printer settings,
// PrinterProperties, and the host kind that decides between them.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/spooler/driver_events.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/win/files/win_file.h"
#include "platform/win/base/win_seams.h"
#include "settings/access/setting_names.h"
#include "settings/services/module_state.h"
#include "settings/store/printer_settings_data.h"
#include "settings/store/user_setting_info.h"
#include "sheets_fixture.h"

namespace pk::test {
namespace {

constexpr DWORD kPrompt = DM_COPY | DM_PROMPT;

void PressOk(pk::ui::PropertySheet& sheet) { EXPECT_TRUE(sheet.PressOk()); }
void PressCancel(pk::ui::PropertySheet& sheet) { EXPECT_TRUE(sheet.PressCancel()); }

bool FileExists(const std::u16string& path) {
  std::error_code ec;
  return std::filesystem::exists(HostPath(path), ec);
}

class SheetResultsTest : public SheetsTest {
 protected:
  std::vector<uint8_t> Output() const { return output_; }
  std::vector<uint8_t> WorkingExtension() const {
    return std::vector<uint8_t>(record_.working.begin() + kDriverDevModeSize, record_.working.end());
  }
  // The extension of the blob in the file or the printer's store; empty when
  // none reads.
  std::vector<uint8_t> StoredPrinterSettings() {
    DWORD size = 0;
    void* block = nullptr;
    if (!ReadChunkedValue(printer_, &size, kPrinterDataValue, &block, false)) return {};
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
    GlobalFree(block);
    return bytes;
  }
  std::vector<uint8_t> Blob(HANDLE printer, const std::u16string& path, WORD store) {
    std::vector<uint8_t> extension(kSettingsBlobExtensionSize, 0);
    if (!ReadSettingsBlob(printer, path.empty() ? nullptr : path.c_str(), store, nullptr, extension.data())) return {};
    return extension;
  }
};

TEST_F(SheetResultsTest, OkFromAnApplicationWritesTheOutputAndItsFaxTempFile) {
  const HWND application = Window(nullptr, u"Document - Editor");
  ASSERT_EQ(RunDocumentSheet(application, nullptr, kPrompt, &PressOk), CPSUI_OK);
  ASSERT_EQ(record_.setResultAnswers, (std::vector<LONG>{1}));
  EXPECT_EQ(record_.setResults, (std::vector<ULONG_PTR>{CPSUI_OK}));
  // The output is the working DEVMODE, FaxSheetFile naming a new temp file.
  EXPECT_EQ(std::memcmp(output_.data(), record_.working.data(), kDriverDevModeSize), 0);
  const std::u16string path = Text(output_, setting_id::kFaxSheetFile);
  const std::u16string folder = TempFolder();
  ASSERT_EQ(path.rfind(folder + u"KZF", 0), 0u) << std::string(path.begin(), path.end());
  EXPECT_EQ(path.substr(path.size() - 4), u".tmp");
  EXPECT_EQ(Blob(nullptr, path, 1), WorkingExtension());
  EXPECT_EQ(FaxRecords(), (std::vector<std::u16string>{path}));

  // The same document's second sheet reuses its file.
  std::vector<uint8_t> again = output_;
  record_ = SheetRecord{};
  ASSERT_EQ(RunDocumentSheet(application, reinterpret_cast<DEVMODEW*>(again.data()), kPrompt | DM_IN_BUFFER, &PressOk),
            CPSUI_OK);
  EXPECT_EQ(Text(output_, setting_id::kFaxSheetFile), path);
  EXPECT_EQ(Blob(nullptr, path, 1), WorkingExtension());
  EXPECT_EQ(FaxRecords(), (std::vector<std::u16string>{path}));
}

// A DEVMODE may name any file in FaxSheetFile; the sheet neither overwrites nor
// registers it, and makes its own.
TEST_F(SheetResultsTest, AFileTheDevModeNamesIsNeverOverwritten) {
  const std::u16string report = u"C:\\Users\\kato\\report.doc";
  const std::vector<uint8_t> content = {'r', 'e', 'p', 'o', 'r', 't'};
  WriteWindowsFile(report, content);
  std::vector<uint8_t> input = devMode_;
  SetText(input, setting_id::kFaxSheetFile, report);
  const HWND application = Window(nullptr, u"report.doc - Writer");
  ASSERT_EQ(RunDocumentSheet(application, reinterpret_cast<DEVMODEW*>(input.data()), kPrompt | DM_IN_BUFFER, &PressOk),
            CPSUI_OK);
  EXPECT_EQ(ReadHostFile(HostPath(report)), content);
  const std::u16string path = Text(output_, setting_id::kFaxSheetFile);
  EXPECT_EQ(path.rfind(TempFolder() + u"KZF", 0), 0u);
  EXPECT_EQ(Blob(nullptr, path, 1), WorkingExtension());
  EXPECT_EQ(FaxRecords(), (std::vector<std::u16string>{path}));
}

// No temp file can be made, or its path does not fit FaxSheetFile: no blob, no
// record, FaxSheetFile empty, and the sheet's result as ever. The fixed path of old
// is never written.
TEST_F(SheetResultsTest, NoBlobWhenNoTempFileFitsTheFaxSheetFile) {
  WriteWindowsFile(u"C:\\blocked", {'x'});
  const std::u16string longFolder = u"C:\\" + std::u16string(137, u'a');
  ASSERT_EQ(longFolder.size(), 140u);
  for (const std::u16string& folder : {std::u16string(u"C:\\blocked\\temp"), longFolder}) {
    SCOPED_TRACE(folder.size());
    pk::seams::SetTempPath(folder.c_str());
    record_ = SheetRecord{};
    output_.assign(kDriverDevModeSize, 0xAB);
    ASSERT_EQ(RunDocumentSheet(Window(nullptr, u"Editor"), nullptr, kPrompt, &PressOk), CPSUI_OK);
    EXPECT_EQ(record_.setResultAnswers, (std::vector<LONG>{1}));
    EXPECT_EQ(record_.setResults, (std::vector<ULONG_PTR>{CPSUI_OK}));
    EXPECT_EQ(Text(output_, setting_id::kFaxSheetFile), u"");
    EXPECT_TRUE(FaxRecords().empty());
    EXPECT_FALSE(FileExists(u"C:\\kzmsd.tmp"));
    std::error_code ec;
    const std::string host = HostPath(folder);
    if (std::filesystem::is_directory(host, ec)) {
      EXPECT_TRUE(std::filesystem::is_empty(host, ec)) << "a temp file was left behind";
    }
  }
}

// A new temp file the blob cannot be written to is removed again: nothing
// would ever clean it up.
TEST_F(SheetResultsTest, ANewTempFileWhoseBlobFailsIsRemoved) {
  pk::seams::FailWritesFrom(u"KZF", 1, true);
  ASSERT_EQ(RunDocumentSheet(Window(nullptr, u"Editor"), nullptr, kPrompt, &PressOk), CPSUI_OK);
  pk::seams::ClearWriteFaults();
  EXPECT_EQ(record_.setResults, (std::vector<ULONG_PTR>{CPSUI_OK}));
  EXPECT_EQ(Text(output_, setting_id::kFaxSheetFile), u"");
  EXPECT_TRUE(FaxRecords().empty());
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(HostPath(TempFolder()), ec))
    EXPECT_NE(entry.path().filename().string().rfind("KZF", 0), 0u) << entry.path();
}

TEST_F(SheetResultsTest, CancelWritesNothingAndAnswersTheCancelResult) {
  const std::vector<uint8_t> untouched = output_;
  ASSERT_EQ(RunDocumentSheet(Window(nullptr, u"Editor"), nullptr, kPrompt, &PressCancel), CPSUI_CANCEL);
  EXPECT_EQ(record_.setResultAnswers, (std::vector<LONG>{1}));
  EXPECT_EQ(record_.setResults, (std::vector<ULONG_PTR>{CPSUI_CANCEL}));
  EXPECT_EQ(output_, untouched);
  EXPECT_TRUE(FaxRecords().empty());

  // DrvDocumentProperties tells a cancelled sheet by IDCANCEL.
  pk::ui::QueueSheetScript(&PressCancel);
  EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, const_cast<LPWSTR>(PK_DEFAULT_PRINTER_NAME),
                                  reinterpret_cast<DEVMODEW*>(output_.data()), nullptr, kPrompt),
            IDCANCEL);
  EXPECT_EQ(output_, untouched);
  pk::ui::QueueSheetScript(&PressOk);
  EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, const_cast<LPWSTR>(PK_DEFAULT_PRINTER_NAME),
                                  reinterpret_cast<DEVMODEW*>(output_.data()), nullptr, kPrompt),
            IDOK);
  EXPECT_NE(output_, untouched);
}

// The shell's sheets keep the blob through the printer: the printer's data
// for the printers folder, the user's values for the printing preferences.
TEST_F(SheetResultsTest, TheShellsSheetsStoreTheBlobThroughThePrinter) {
  struct Case {
    bool preferencesTitle;
    WORD store;
    long long blobStoreKind;
  };
  for (const Case& c : {Case{false, kBlobInPrinterData, 0}, Case{true, kBlobInUserValues, 1}}) {
    SCOPED_TRACE(c.store);
    const HWND top = WindowOfModule(u"SHELL32.dll", u"Printers");
    HWND owner = top;
    if (c.preferencesTitle) {
      WCHAR title[128] = {};
      ASSERT_GT(LoadStringW(GetResourceModule(), 751, title, 128), 0);
      owner = Window(top, (std::u16string(PK_DEFAULT_PRINTER_NAME) + u" " + title).c_str());
    }
    record_ = SheetRecord{};
    ASSERT_EQ(RunDocumentSheet(owner, nullptr, kPrompt | DM_USER_DEFAULT, &PressOk), CPSUI_OK);
    EXPECT_EQ(record_.setResultAnswers, (std::vector<LONG>{1}));
    EXPECT_EQ(Number(output_, {}, setting_id::kBlobStoreKind), c.blobStoreKind);
    EXPECT_EQ(std::memcmp(output_.data(), record_.working.data(), kDriverDevModeSize), 0);
    EXPECT_EQ(Blob(printer_, u"", c.store), WorkingExtension());
    EXPECT_EQ(Text(output_, setting_id::kFaxSheetFile), u"");
    EXPECT_TRUE(FaxRecords().empty());
    for (HMODULE m : modules_) FreeLibrary(m);
    modules_.clear();
  }
}

TEST_F(SheetResultsTest, AShellSheetOfAUserWhoMayNotChangeThePrinterStoresNothing) {
  const HWND top = WindowOfModule(u"SHELL32.dll", u"Printers");
  MakeMachineKeysOnce();
  pk::seams::SetUserIsAdministrator(false);
  ASSERT_EQ(RunDocumentSheet(top, nullptr, kPrompt | DM_USER_DEFAULT, &PressOk), CPSUI_OK);
  EXPECT_EQ(record_.setResultAnswers, (std::vector<LONG>{1}));
  EXPECT_TRUE(Blob(printer_, u"", kBlobInPrinterData).empty());
  EXPECT_TRUE(Blob(printer_, u"", kBlobInUserValues).empty());
}

TEST_F(SheetResultsTest, AUserWhoMayNotWriteTheMachineKeysOpensTheSheetBeforeAnyAdministrator) {
  // The printer as its installation leaves it; no administrator's sheet has
  // made the paper margins' keys yet.
  std::u16string name = PK_DEFAULT_PRINTER_NAME;
  ASSERT_TRUE(DrvPrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0));
  pk::seams::SetUserIsAdministrator(false);
  const HWND application = Window(nullptr, u"Document - Editor");
  bool shown = false;
  ASSERT_EQ(RunDocumentSheet(application, nullptr, kPrompt,
                             [&](pk::ui::PropertySheet& sheet) {
                               shown = true;
                               EXPECT_TRUE(sheet.PressOk());
                             }),
            CPSUI_OK);
  EXPECT_TRUE(shown);
  EXPECT_EQ(record_.setResults, (std::vector<ULONG_PTR>{CPSUI_OK}));
  EXPECT_EQ(std::memcmp(output_.data(), record_.working.data(), kDriverDevModeSize), 0);
}

TEST_F(SheetResultsTest, HostKindsOfWindows) {
  EXPECT_EQ(GetSheetHostKind(nullptr), kHostApplication);
  EXPECT_EQ(GetSheetHostKind(Window(nullptr, u"Editor")), kHostApplication);
  WCHAR title[128] = {};
  ASSERT_GT(LoadStringW(GetResourceModule(), 751, title, 128), 0);
  {
    const HWND lower = WindowOfModule(u"shell32.dll");
    EXPECT_EQ(GetSheetHostKind(lower), kHostApplication);  // the name is compared case included
    EXPECT_EQ(GetSheetHostKind(Window(lower, title)), kHostApplication);
    for (HMODULE m : modules_) FreeLibrary(m);
    modules_.clear();
  }
  const HWND top = WindowOfModule(u"SHELL32.dll", title);
  EXPECT_EQ(GetSheetHostKind(top), kHostShell);  // the top-level window's own text does not count
  const HWND preferences = Window(top, (std::u16string(u"Printer ") + title).c_str());
  EXPECT_EQ(GetSheetHostKind(preferences), kHostShellPreferences);
  EXPECT_EQ(GetSheetHostKind(Window(preferences, u"frame")), kHostShellPreferences);
  EXPECT_EQ(GetSheetHostKind(Window(top, u"Printers")), kHostShell);
  // Deeper down only the window just below the top counts.
  EXPECT_EQ(GetSheetHostKind(Window(Window(top, u"Printers"), title)), kHostShell);
}

// Only OK stores the printer settings: a cancelled sheet leaves the printer
// as it was (nothing stored on a fresh printer).
TEST_F(SheetResultsTest, DeviceSheetStoresThePrinterSettingsOnlyAtOk) {
  EXPECT_TRUE(StoredPrinterSettings().empty());
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    record_ = SheetRecord{};
    // A change the user made on the page: kept by OK, undone by Cancel.
    std::vector<uint8_t> initial;
    ASSERT_EQ(RunDeviceSheet(0,
                             [&](pk::ui::PropertySheet& sheet) {
                               SheetContext* context = GetWindowSheet(sheet.Page(0));
                               ASSERT_NE(context, nullptr);
                               const auto* start = static_cast<const uint8_t*>(context->initial.settings);
                               initial.assign(start, start + kPrinterSettingsBlockSize);
                               const uint16_t changed =
                                   GetSettingInt(nullptr, context->working.settings, setting_id::kStaplingOn) ? 0 : 1;
                               ASSERT_EQ(SetSettingValue(setting_id::kStaplingOn, nullptr, context->working.settings,
                                                         kSettingTypeUInt16, 2, &changed),
                                         kSettingOk);
                               ok ? PressOk(sheet) : PressCancel(sheet);
                             }),
              ok ? CPSUI_OK : CPSUI_CANCEL);
    EXPECT_EQ(record_.setResultAnswers, (std::vector<LONG>{1}));
    ASSERT_EQ(initial.size(), kPrinterSettingsBlockSize);
    EXPECT_EQ(record_.settings == initial, !ok);
    EXPECT_EQ(record_.setResults, (std::vector<ULONG_PTR>{ok ? ULONG_PTR{CPSUI_OK} : ULONG_PTR{CPSUI_CANCEL}}));
    ASSERT_EQ(record_.settings.size(), kPrinterSettingsBlockSize);
    if (!ok) {
      EXPECT_TRUE(StoredPrinterSettings().empty());
      continue;
    }
    EXPECT_EQ(StoredPrinterSettings(), record_.settings);
    UserSettingInfo info{};
    EXPECT_EQ(ReadUserSettingInfo(printer_, &info), 1);
    for (const char16_t* name : {u"printDuplexSupported", u"printStaplingSupported"}) {
      DWORD type = 0, needed = 0;
      BYTE value = 0xFF;
      EXPECT_EQ(GetPrinterDataExW(printer_, u"DsDriver", name, &type, &value, 1, &needed), ERROR_SUCCESS);
      EXPECT_EQ(needed, 1u);
    }
  }
}

TEST_F(SheetResultsTest, PrinterPropertiesIsReadOnlyForUsersWhoMayNotWrite) {
  for (bool writer : {false, true}) {
    SCOPED_TRACE(writer);
    pk::seams::SetUserIsAdministrator(writer);
    BOOL listEnabled = FALSE;
    pk::ui::QueueSheetScript([&](pk::ui::PropertySheet& sheet) {
      ASSERT_EQ(sheet.PageCount(), 1);
      ASSERT_TRUE(sheet.ShowPage(0));
      listEnabled = IsWindowEnabled(GetDlgItem(sheet.Page(0), 1057));
      sheet.PressOk();
    });
    EXPECT_TRUE(PrinterProperties(nullptr, printer_));
    EXPECT_EQ(listEnabled, writer ? TRUE : FALSE);
    EXPECT_EQ(StoredPrinterSettings().empty(), !writer);
  }
  // A sheet that cannot open answers FALSE.
  pk::seams::SetUserIsAdministrator(true);
  EXPECT_FALSE(PrinterProperties(nullptr, nullptr));
}

}  // namespace
}  // namespace pk::test

namespace pk::test {
namespace {

// The library as the spooler and applications load it: its own exports
// open the sheets through the same host.
TEST_F(SheetResultsTest, TheLoadedLibrarysExportsOpenTheSheets) {
  HMODULE library = LoadLibraryW((std::u16string(PK_DRIVER_FOLDER) + u"Sumbrel.dll").c_str());
  ASSERT_NE(library, nullptr);
  auto properties = reinterpret_cast<BOOL (*)(HWND, HANDLE)>(GetProcAddress(library, "PrinterProperties"));
  auto document = reinterpret_cast<LONG (*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*, DWORD)>(
      GetProcAddress(library, "DrvDocumentProperties"));
  ASSERT_NE(properties, nullptr);
  ASSERT_NE(document, nullptr);
  std::vector<int> pages;
  auto count = [&](pk::ui::PropertySheet& sheet) {
    pages.push_back(sheet.PageCount());
    PressOk(sheet);
  };
  pk::ui::QueueSheetScript(count);
  EXPECT_TRUE(properties(nullptr, printer_));
  pk::ui::QueueSheetScript(count);
  EXPECT_EQ(document(Window(nullptr, u"Editor"), printer_, const_cast<LPWSTR>(PK_DEFAULT_PRINTER_NAME),
                     reinterpret_cast<DEVMODEW*>(output_.data()), nullptr, kPrompt),
            IDOK);
  EXPECT_EQ(pages, (std::vector<int>{1, 4}));
  EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(output_.data())->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(FaxRecords().size(), 1u);
  EXPECT_TRUE(FreeLibrary(library));
}

}  // namespace
}  // namespace pk::test
