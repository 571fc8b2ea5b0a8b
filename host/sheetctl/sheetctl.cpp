// sheetctl: opens a printer's property sheet on a machine root as an
// application, the shell or the printers folder would, and acts on it as a
// person: one command a line from a script or standard input, one answer line
// each. See Usage() for the commands.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/sheetctl/control_dump.h"
#include "host/sheetctl/setting_listing.h"
#include "platform/ui/sheetctl/sheet_session.h"
#include "platform/win/error_text.h"
#include "platform/win/machine/machine_root.h"
#include "platform/win/module/win_module.h"
#include "platform/win/module/win_resource.h"
#include "settings/services/store_warnings.h"

namespace {

using sheetctl::Utf16;
using sheetctl::Utf8;

// The header an application or the shell hands the document sheet.
struct DocumentPropertyHeader {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  DEVMODEW* pdmIn;
  DEVMODEW* pdmOut;
  DWORD cbOut;
  DWORD fMode;
};
static_assert(sizeof(DocumentPropertyHeader) == 48);

using DocumentPropertiesProc = LONG (*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*, DWORD);
using PropertySheetsProc = LONG (*)(PPROPSHEETUI_INFO, LPARAM);
using PrinterPropertiesProc = BOOL (*)(HWND, HANDLE);
using CommonPropertySheetProc = LONG (*)(HWND, PFNPROPSHEETUI, LPARAM, LPDWORD);

constexpr size_t kDevModeSize = 2628;
// The library's page numbers by their templates: the document sheet's pages
// 0, 1, 2 and 16, the device sheet's page 4.
const std::map<int, int> kPageNumbers = {{520, 0}, {521, 1}, {505, 2}, {524, 16}, {501, 4}};
constexpr int kResourceTitleString = 751;  // the part of the preferences window title the library looks for

const char kUsage[] =
    "usage: sheetctl --root DIR [--printer NAME] document|preferences|device [--script FILE] [--png-dir DIR]\n"
    "  document     the document sheet as an application opens it (DrvDocumentProperties)\n"
    "  preferences  the printing preferences as the shell opens them (a window of module SHELL32)\n"
    "  device       the printer's properties (PrinterProperties)\n"
    "Commands, one a line (from the script, else standard input); each answers ok or error: ...\n"
    "  pages               the sheet's pages (number, title; the shown one marked)\n"
    "  page N              shows page N (document sheet 0, 1, 2, 16; device sheet 4)\n"
    "  dump                every control of the top window: id, class, text, check, selection, lines,\n"
    "                      enabled, visible; a tree's selected line and first line shown (sel=, top=)\n"
    "  layout              where every shown window inside the top window lies: depth, id, class,\n"
    "                      left top right bottom (pixels of the top window), group after group boxes,\n"
    "                      cut after a static whose text does not fit\n"
    "  click ID            clicks a control\n"
    "  check ID on|off     sets a check box\n"
    "  select ID TEXT|#N   selects a line of a list, combo or tab control by text or index\n"
    "  type ID TEXT        replaces the text of an edit box\n"
    "  focus ID            moves the focus to a control\n"
    "  spin ID POS         presses an up-down's arrows until it stands at POS\n"
    "  wheel ID N          turns the mouse wheel over a list or tree N notches (positive: towards you)\n"
    "  scroll ID WHERE     clicks a list's or tree's scroll bar: up, down, pageup, pagedown, top,\n"
    "                      bottom, or a line number to drop the thumb at\n"
    "  key ID KEY          presses up, down, home, end, pageup or pagedown in a list or tree\n"
    "  answer OK|CANCEL|YES|NO|...   answers the open message box, else the next one\n"
    "  file PATH|cancel    answers the open file dialog, else the next one: a Windows path of the\n"
    "                      root (C:\\...) or a name in the dialog's folder, taken as the system's\n"
    "                      dialog takes it (its extension added, a missing folder refused, Yes\n"
    "                      asked before a file is replaced)\n"
    "  png FILE            draws the top window into a PNG file\n"
    "  ok, cancel          presses OK or Cancel of the top window\n"
    "  settings            ID NAME = VALUE of each setting the closed sheet changed, e.g.\n"
    "                      \"8 DmPaperSize = 8\" (ID = VALUE for an unnamed id; not the field\n"
    "                      mask 6, nor the sheet's own notes 374 and 439)\n"
    "A command that opens a dialog, message box or file dialog makes the following commands act on it\n"
    "until it closes. Lines starting with # are comments. --png-dir writes DIR/NNN.png after every command.\n";

int Usage(FILE* to, int code) {
  std::fputs(kUsage, to);
  return code;
}

template <class Call>
std::vector<BYTE> FetchBlock(Call call) {
  DWORD needed = 0;
  call(nullptr, 0, &needed);
  std::vector<BYTE> block(needed ? needed : 1);
  if (!call(block.data(), needed, &needed)) block.clear();
  return block;
}

std::u16string DefaultPrinter() {
  DWORD count = 0;
  std::vector<BYTE> block = FetchBlock([&](LPBYTE p, DWORD n, LPDWORD need) {
    return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, p, n, need, &count);
  });
  auto printers = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
  for (DWORD i = 0; !block.empty() && i < count; ++i)
    if ((printers[i].Attributes & PRINTER_ATTRIBUTE_DEFAULT) && printers[i].pPrinterName)
      return std::u16string(printers[i].pPrinterName);
  return std::u16string();
}

struct Printer {
  HANDLE handle = nullptr;
  std::u16string name;
  std::u16string interfacePath;
  HMODULE library = nullptr;
};

bool OpenSheetPrinter(const std::u16string& name, Printer* printer, std::string* error) {
  printer->name = name;
  if (name.empty()) {
    *error = "there is no default printer: name one with --printer, or add one with spoolctl add-printer";
    return false;
  }
  if (!OpenPrinterW(name.c_str(), &printer->handle, nullptr)) {
    *error = "no printer \"" + Utf8(name) + "\": " + PkErrorText(GetLastError());
    return false;
  }
  std::vector<BYTE> driver = FetchBlock(
      [&](LPBYTE b, DWORD n, LPDWORD need) { return GetPrinterDriverW(printer->handle, nullptr, 2, b, n, need); });
  if (!driver.empty() && reinterpret_cast<DRIVER_INFO_2W*>(driver.data())->pConfigFile)
    printer->interfacePath = reinterpret_cast<DRIVER_INFO_2W*>(driver.data())->pConfigFile;
  if (printer->interfacePath.empty()) {
    *error = "the printer's driver names no interface library";
    return false;
  }
  printer->library = LoadLibraryW(printer->interfacePath.c_str());
  if (!printer->library) {
    *error = "cannot load " + Utf8(printer->interfacePath) + ": " + PkErrorText(GetLastError());
    return false;
  }
  return true;
}

// The DEVMODE the library gives without a sheet: where a document sheet starts.
std::vector<uint8_t> DevModeWithoutSheet(const Printer& printer, DWORD fMode) {
  auto sheets = reinterpret_cast<PropertySheetsProc>(GetProcAddress(printer.library, "DrvDocumentPropertySheets"));
  std::vector<uint8_t> out(kDevModeSize, 0);
  std::u16string name = printer.name;
  DocumentPropertyHeader header{sizeof header, 0,       printer.handle,
                                name.data(),   nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                kDevModeSize,  fMode};
  if (!sheets || sheets(nullptr, reinterpret_cast<LPARAM>(&header)) != 1) return {};
  return out;
}

// The title the shell gives its printing-preferences window: the printer's
// name and the library's own part of it.
std::u16string PreferencesTitle(const Printer& printer) {
  std::u16string folder = printer.interfacePath.substr(0, printer.interfacePath.find_last_of(u"\\/") + 1);
  std::u16string title = printer.name;
  if (HMODULE resources = LoadLibraryW((folder + u"Tarquen.vbn").c_str())) {
    WCHAR text[260] = {};
    if (LoadStringW(resources, kResourceTitleString, text, 260) > 0) title += u" " + std::u16string(text);
    FreeLibrary(resources);
  }
  return title;
}

// The shell's module: a window of it makes the library a shell's guest.
HMODULE ShellModule() {
  static const PkModuleExport kNone[] = {{"DllGetVersion", nullptr}};
  PkRegisterModuleProvider(u"SHELL32.dll", kNone, 0);
  return LoadLibraryW(u"SHELL32.dll");
}

// The document sheet as an application opens it: its main window is `top`,
// the sheet its modal child. The sheet's answer; `output` holds the DEVMODE
// it hands back.
LONG ShowDocumentSheet(Printer& printer, std::vector<uint8_t>& output, HWND* top) {
  *top = CreateWindowExW(0, u"SheetctlApplication", u"sheetctl", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 0, 0, 640,
                         480, nullptr, nullptr, nullptr, nullptr);
  auto properties = reinterpret_cast<DocumentPropertiesProc>(GetProcAddress(printer.library, "DrvDocumentProperties"));
  if (!properties) return -1;
  return properties(*top, printer.handle, printer.name.data(), reinterpret_cast<DEVMODEW*>(output.data()), nullptr,
                    DM_COPY | DM_PROMPT);
}

// The printers folder (`top`) and, inside it, the preferences window of the
// printer. The sheet's answer; `kept` when OK handed back the DEVMODE in
// `output` for the shell to store as the user's own, `lost` when it could not
// be stored (the next sheet and job may start from the old preferences, or
// from part of the new ones).
LONG ShowPreferencesSheet(Printer& printer, std::vector<uint8_t>& output, HWND* top, bool* kept, bool* lost) {
  HMODULE shell = ShellModule();
  *top = CreateWindowExW(0, u"CabinetWClass", u"Printers", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 0, 0, 800, 600,
                         nullptr, nullptr, shell, nullptr);
  const std::u16string title = PreferencesTitle(printer);
  HWND owner = CreateWindowExW(0, u"ShellPreferencesHost", title.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, 480, 560, *top,
                               nullptr, shell, nullptr);
  DocumentPropertyHeader header{sizeof header,  0,
                                printer.handle, printer.name.data(),
                                nullptr,        reinterpret_cast<DEVMODEW*>(output.data()),
                                kDevModeSize,   DM_USER_DEFAULT | DM_COPY | DM_PROMPT};
  HMODULE compstui = LoadLibraryW(u"compstui.dll");
  auto common = compstui ? reinterpret_cast<CommonPropertySheetProc>(GetProcAddress(compstui, "CommonPropertySheetUIW"))
                         : nullptr;
  auto sheets = reinterpret_cast<PFNPROPSHEETUI>(GetProcAddress(printer.library, "DrvDocumentPropertySheets"));
  LONG answer = -1;
  DWORD result = CPSUI_CANCEL;
  if (common && sheets) answer = common(owner, sheets, reinterpret_cast<LPARAM>(&header), &result);
  if (compstui) FreeLibrary(compstui);
  // The shell keeps what OK hands back as the user's own DEVMODE.
  *kept = answer > 0 && result == CPSUI_OK;
  *lost = false;
  if (*kept) {
    PRINTER_INFO_9W own{reinterpret_cast<DEVMODEW*>(output.data())};
    if (!SetPrinterW(printer.handle, 9, reinterpret_cast<LPBYTE>(&own), 0)) {
      std::fprintf(stderr, "sheetctl: the preferences were not stored (error %u)\n",
                   static_cast<unsigned>(GetLastError()));
      *lost = true;
    }
  }
  if (shell) FreeLibrary(shell);
  return answer;
}

// The printers folder (`top`) opens the printer's properties. The sheet's
// answer.
LONG ShowDeviceSheet(Printer& printer, HWND* top) {
  HMODULE shell = ShellModule();
  *top = CreateWindowExW(0, u"CabinetWClass", u"Printers", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 0, 0, 800, 600,
                         nullptr, nullptr, shell, nullptr);
  auto properties = reinterpret_cast<PrinterPropertiesProc>(GetProcAddress(printer.library, "PrinterProperties"));
  LONG answer = properties ? properties(*top, printer.handle) : -1;
  if (shell) FreeLibrary(shell);
  return answer;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root, printerName, mode, script, pngDir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An empty value (a script's unset variable, say) is no value: an empty
    // root or printer would open the default one's sheets.
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) return false;
      *into = argv[++i];
      return !into->empty();
    };
    if (a == "--help" || a == "-h") return Usage(stdout, 0);
    if (a == "--root"                                                              ? !value(&root)
        : a == "--printer"                                                         ? !value(&printerName)
        : a == "--script"                                                          ? !value(&script)
        : a == "--png-dir"                                                         ? !value(&pngDir)
        : (a == "document" || a == "preferences" || a == "device") && mode.empty() ? (mode = a, false)
                                                                                   : true)
      return Usage(stderr, 2);
  }
  if (mode.empty()) return Usage(stderr, 2);
  if (!root.empty()) PkSetMachineRoot(root.c_str());
  if (const std::string problem = PkMachineRootProblem(); !problem.empty()) {
    std::fprintf(stderr, "sheetctl: %s\n", problem.c_str());
    return 1;
  }

  std::ifstream scriptFile;
  std::istream* commands = &std::cin;
  if (!script.empty()) {
    // A folder opens as a file here, and reads as no commands.
    std::error_code ec;
    if (!std::filesystem::is_directory(script, ec)) scriptFile.open(script);
    if (!scriptFile.is_open()) {
      std::fprintf(stderr, "sheetctl: cannot read %s\n", script.c_str());
      return 2;
    }
    commands = &scriptFile;
  }

  Printer printer;
  std::string error;
  if (!OpenSheetPrinter(printerName.empty() ? DefaultPrinter() : Utf16(printerName), &printer, &error)) {
    std::fprintf(stderr, "sheetctl: %s\n", error.c_str());
    if (printer.handle) ClosePrinter(printer.handle);
    return 1;
  }

  // A root set up by an older build still holds that build's sheets.
  if (const std::string stale = pk::spooler::StaleDriverFilesWarning(); !stale.empty())
    std::fprintf(stderr, "sheetctl: warning: %s\n", stale.c_str());

  // What `settings` compares: the values where the sheet starts and where it ended.
  const DWORD startMode = DM_COPY | (mode == "preferences" ? DM_USER_DEFAULT : 0);
  const std::vector<uint8_t> startDevMode = DevModeWithoutSheet(printer, startMode);
  std::vector<sheetctl::SettingValue> before = mode == "device"
                                                   ? sheetctl::ReadPrinterSettings(printer.handle, startDevMode)
                                                   : sheetctl::ReadDevModeSettings(startDevMode);
  std::optional<std::vector<sheetctl::SettingValue>> after;
  // A person at a terminal sees a prompt.
  const bool terminal = script.empty() && isatty(STDIN_FILENO);
  sheetctl::Session session(commands, {pngDir, nullptr, kPageNumbers, terminal ? "> " : ""},
                            [&](std::vector<std::string>* lines) -> std::string {
                              if (!after) return "the sheet has not closed";
                              *lines = sheetctl::ChangedSettings(before, *after);
                              return std::string();
                            });

  session.QueueSheet();
  std::vector<uint8_t> output(kDevModeSize, 0);
  HWND top = nullptr;
  LONG answer = -1;
  bool preferencesLost = false;
  if (mode == "document") {
    answer = ShowDocumentSheet(printer, output, &top);
    after = sheetctl::ReadDevModeSettings(answer == IDOK ? output : startDevMode);
  } else if (mode == "preferences") {
    bool kept = false;
    answer = ShowPreferencesSheet(printer, output, &top, &kept, &preferencesLost);
    after = sheetctl::ReadDevModeSettings(kept ? output : startDevMode);
  } else {
    answer = ShowDeviceSheet(printer, &top);
    after = sheetctl::ReadPrinterSettings(printer.handle, startDevMode);
  }

  int code = 0;
  if (!session.SheetOpened()) {
    // A missing or damaged model file is the usual cause, and the library
    // says nothing.
    const std::string fault = ModelFileFault(printer.handle);
    const std::string cause = fault.empty() ? std::string() : ": " + fault;
    std::fprintf(stderr, "sheetctl: the %s sheet did not open (answer %d)%s\n", mode.c_str(), static_cast<int>(answer),
                 cause.c_str());
    code = 1;
  } else {
    session.RunRest();
    if (session.Failures() || preferencesLost) code = 1;
  }
  if (top) DestroyWindow(top);
  FreeLibrary(printer.library);
  ClosePrinter(printer.handle);
  return code;
}
