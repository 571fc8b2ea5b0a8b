// The library's exports: the file in the driver folder and its export table,
// loading and unloading it, DrvConvertDevMode, DevQueryPrintEx, the failure
// answers of the exports built later, and the message formatter.
#include <cstdio>
#include <set>

#include "printer_interface/interface_fixture.h"
#include "platform/win/base/win_error.h"
#include "printer_interface/entry/format_message_text.h"
#include "settings/services/module_state.h"
#include "tests/support/program_run.h"

namespace pk::test {
namespace {

// Used twice: as the exact set the symbol table must show, and as the names to look up once the
// library is loaded.
const std::set<std::string> kExports = {"DllInitialize",
                                        "DrvDocumentPropertySheets",
                                        "DrvDevicePropertySheets",
                                        "DrvDocumentProperties",
                                        "DrvAdvancedDocumentProperties",
                                        "PrinterProperties",
                                        "DrvConvertDevMode",
                                        "DrvDeviceCapabilities",
                                        "DrvQueryColorProfile",
                                        "DrvDocumentEvent",
                                        "DrvPrinterEvent",
                                        "DrvUpgradePrinter",
                                        "DevQueryPrintEx"};

// Collects the command's standard output. If the command cannot be started the result is empty,
// which leaves the symbol set empty and fails the comparison.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = pk::test::Popen(command.c_str());
  if (!p) return out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  pk::test::Pclose(p);
  return out;
}

using EntryPointsTest = InterfaceTest;

// The functions the library makes visible: the thirteen exports, and besides
// them only the resource table every module of the layer carries.
TEST_F(EntryPointsTest, DriverFolderHoldsTheLibraryWithItsThirteenExports) {
  const std::string inRoot = HostPath(std::u16string(PK_DRIVER_FOLDER) + u"Sumbrel.so");
  // Checked first, so a missing file is reported as such and not as a list of missing exports.
  ASSERT_FALSE(ReadHostFile(inRoot).empty());
  std::set<std::string> functions;
  std::string listing = Shell("nm -D --defined-only '" + inRoot + "'");
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    // A last line without a line break ends at the end of the text; start then passes the size and
    // the loop stops.
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    start = end + 1;
    char kind = 0;
    char name[256] = {};
    // An nm line is address, kind, name. The address is skipped, 'T' keeps only global functions,
    // and the width of 255 leaves room in name for the terminator.
    if (std::sscanf(line.c_str(), "%*s %c %255s", &kind, name) == 2 && kind == 'T') functions.insert(name);
  }
  functions.erase("PkModuleResources");
  EXPECT_EQ(functions, kExports) << listing;
}

TEST_F(EntryPointsTest, LoadingRunsTheEntryAndUnloadingReleasesIt) {
  // Taken before the load, so the comparison at the end covers everything the library allocates
  // from its entry to its release.
  const SIZE_T blocks = seams::GlobalLiveBlocks();
  HMODULE library = LoadLibraryW((std::u16string(PK_DRIVER_FOLDER) + u"Sumbrel.dll").c_str());
  ASSERT_NE(library, nullptr);
  for (const std::string& name : kExports) EXPECT_NE(GetProcAddress(library, name.c_str()), nullptr) << name;
  // The loaded library answers from its own module state.
  auto query = reinterpret_cast<BOOL (*)(PDEVQUERYPRINT_INFO)>(GetProcAddress(library, "DevQueryPrintEx"));
  ASSERT_NE(query, nullptr);
  WCHAR text[64] = {};
  // A driver version that is refused makes the query produce its error text, which brings the
  // library's resources into use.
  dm()->dmDriverVersion = 0x3203;
  DEVQUERYPRINT_INFO info{sizeof(DEVQUERYPRINT_INFO), 1, printer_, dm(), text, 64, 0};
  EXPECT_FALSE(query(&info));
  EXPECT_EQ(std::u16string(text), u"Invalid DEVMODE structure.");
  // That first use opened the resource module beside the library: loading it
  // again finds the same module, which stays loaded after this reference.
  WCHAR path[300] = {};
  // A second reference, held only to learn the module's handle. It is dropped at once, so what
  // keeps the module loaded afterwards is the library's own reference.
  HMODULE resources = LoadLibraryW((std::u16string(PK_DRIVER_FOLDER) + u"Tarquen.vbn").c_str());
  ASSERT_NE(resources, nullptr);
  EXPECT_TRUE(FreeLibrary(resources));
  EXPECT_GT(GetModuleFileNameW(resources, path, 300), 0u);
  // The last FreeLibrary detaches the library, which releases it.
  EXPECT_TRUE(FreeLibrary(library));
  // The handle names no module any more, so a length of 0 shows that the library let go of its
  // resources when it was detached.
  EXPECT_EQ(GetModuleFileNameW(resources, path, 300), 0u);
  EXPECT_EQ(seams::GlobalLiveBlocks(), blocks);
}

TEST_F(EntryPointsTest, ConvertDevMode) {
  std::vector<uint8_t> out(kDriverDevModeSize + 16, 0);
  auto* output = reinterpret_cast<DEVMODEW*>(out.data());
  LPWSTR name = const_cast<LPWSTR>(PK_DEFAULT_PRINTER_NAME);
  LONG size = kDriverDevModeSize;
  // A missing printer name and a missing size pointer are each refused, even though the other
  // arguments are the ones that succeed below.
  EXPECT_FALSE(DrvConvertDevMode(nullptr, dm(), output, &size, CDM_CONVERT));
  EXPECT_FALSE(DrvConvertDevMode(name, dm(), output, nullptr, CDM_CONVERT));
  EXPECT_TRUE(DrvConvertDevMode(name, dm(), output, &size, CDM_CONVERT));
  // Compares the first 64 bytes only, which are the device name field of 32 characters.
  EXPECT_EQ(std::memcmp(out.data(), devMode_.data(), 64), 0);
  // Too small for the driver's DEVMODE: the call fails, but replaces the 100 with the size needed
  // so that the caller can try again.
  size = 100;
  // Cleared so that the error found afterwards can only come from this call.
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(name, dm(), output, &size, CDM_CONVERT));
  EXPECT_EQ(size, static_cast<LONG>(kDriverDevModeSize));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // With enough room again, the refusal that follows is due to the mode and not to the size.
  size = kDriverDevModeSize;
  EXPECT_FALSE(DrvConvertDevMode(name, dm(), output, &size, CDM_CONVERT351));
}

TEST_F(EntryPointsTest, DevQueryPrint) {
  EXPECT_FALSE(DevQueryPrintEx(nullptr));
  // No DEVMODE and no error buffer: there is nothing to object to, so the query answers TRUE.
  DEVQUERYPRINT_INFO info{sizeof(DEVQUERYPRINT_INFO), 1, printer_, nullptr, nullptr, 0, 0};
  EXPECT_TRUE(DevQueryPrintEx(&info));
  info.pDevMode = dm();
  EXPECT_TRUE(DevQueryPrintEx(&info));

  dm()->dmDriverVersion = 0x3203;
  WCHAR text[64];
  // The '#' filler shows which characters a call has written and which it left alone.
  std::fill(std::begin(text), std::end(text), u'#');
  info.pszErrorStr = text;
  info.cchErrorStr = 64;
  EXPECT_FALSE(DevQueryPrintEx(&info));
  EXPECT_EQ(std::u16string(text), u"Invalid DEVMODE structure.");
  // The text has 26 characters and the count needed includes the terminator, hence 27.
  EXPECT_EQ(info.cchNeeded, 27u);

  std::fill(std::begin(text), std::end(text), u'#');
  // Room for 8 gives 7 characters and the terminator, so "Invalid" is kept and the '#' at index 8
  // must survive.
  info.cchErrorStr = 8;
  // Reset before each call, so that the 27 cannot be left over from the one before.
  info.cchNeeded = 0;
  EXPECT_FALSE(DevQueryPrintEx(&info));
  EXPECT_EQ(std::u16string(text), u"Invalid");
  EXPECT_EQ(text[8], u'#');
  EXPECT_EQ(info.cchNeeded, 27u);

  // No room: nothing is written, the count needed is still given.
  std::fill(std::begin(text), std::end(text), u'#');
  info.cchErrorStr = 0;
  info.cchNeeded = 0;
  EXPECT_FALSE(DevQueryPrintEx(&info));
  EXPECT_EQ(text[0], u'#');
  EXPECT_EQ(info.cchNeeded, 27u);
  // A missing buffer is treated like one without room, whatever capacity is stated: no text, but
  // still the count.
  info.pszErrorStr = nullptr;
  info.cchErrorStr = 64;
  EXPECT_FALSE(DevQueryPrintEx(&info));
  EXPECT_EQ(info.cchNeeded, 27u);

  // Only the public part: refused without reading past it.
  std::vector<uint8_t> shortDevMode(devMode_.begin(), devMode_.begin() + kPublicDevModeSize);
  reinterpret_cast<DEVMODEW*>(shortDevMode.data())->dmDriverExtra = 0;
  info.pDevMode = reinterpret_cast<DEVMODEW*>(shortDevMode.data());
  info.pszErrorStr = text;
  EXPECT_FALSE(DevQueryPrintEx(&info));
}

// The failure value depends on the export: -1 for the sheets and the capabilities, FALSE for most
// others. DrvPrinterEvent is the exception and answers TRUE.
TEST_F(EntryPointsTest, ExportsGivenNothingToWorkOnAnswerTheirFailureValues) {
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, 0), -1);
  EXPECT_EQ(DrvDevicePropertySheets(nullptr, 0), -1);
  EXPECT_FALSE(PrinterProperties(nullptr, nullptr));  // no sheet without a printer
  EXPECT_EQ(DrvDeviceCapabilities(printer_, nullptr, 33, nullptr, nullptr), static_cast<DWORD>(-1));  // DC_NUP
  EXPECT_FALSE(DrvQueryColorProfile(printer_, nullptr, 0, nullptr, nullptr, nullptr));
  EXPECT_TRUE(DrvPrinterEvent(nullptr, 1, 0, 0));
  EXPECT_FALSE(DrvUpgradePrinter(1, nullptr));
}

TEST_F(EntryPointsTest, FormatMessageText) {
  WCHAR out[64];
  DWORD needed = 0;
  // The result counts the characters without the terminator and needed counts it too:
  // "255-ff-FF-255" is 13 characters, so 13 and 14.
  EXPECT_EQ(FormatMessageText(nullptr, out, 64, &needed, u"%d-%x-%X-%u", 255, 255, 255, 255), 13);
  EXPECT_EQ(std::u16string(out), u"255-ff-FF-255");
  EXPECT_EQ(needed, 14u);
  // A null string is printed as a single space instead of being read.
  FormatMessageText(nullptr, out, 64, &needed, u"[%s]", static_cast<const WCHAR*>(nullptr));
  EXPECT_EQ(std::u16string(out), u"[ ]");
  FormatMessageText(nullptr, out, 64, &needed, u"%s/%c", u"ab", static_cast<int>(u'z'));
  EXPECT_EQ(std::u16string(out), u"ab/z");
  // "%!" takes a string id and puts in that string from the module given as the first argument,
  // which is why this call does not pass null.
  FormatMessageText(GetResourceModule(), out, 64, &needed, u"%!", 265u);
  EXPECT_EQ(std::u16string(out), u"Printer Settings");
  // An unknown letter after the percent sign is printed as it stands and "%%" gives one percent
  // sign; neither takes an argument.
  FormatMessageText(nullptr, out, 64, &needed, u"%q%%");
  EXPECT_EQ(std::u16string(out), u"q%");
  FormatMessageText(nullptr, out, 64, &needed, u"%d", -5);
  EXPECT_EQ(std::u16string(out), u"-5");
  // Cut at the capacity, always terminated.
  EXPECT_EQ(FormatMessageText(nullptr, out, 3, &needed, u"%u", 123456u), 2);
  EXPECT_EQ(std::u16string(out), u"12");
  EXPECT_EQ(needed, 7u);
}

}  // namespace
}  // namespace pk::test
