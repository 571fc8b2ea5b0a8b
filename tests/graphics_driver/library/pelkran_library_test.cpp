// Pelkran.so loaded as GDI loads it: exactly the driver's exported names, and
// the library entry, driver, PDEV, surface and document calls succeeding on
// the default printer of a fresh machine root.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/engine_host.h"
#include "platform/gdi/eng_services.h"
#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/module/win_module.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "tests/support/program_run.h"

namespace {

// Tests the built Pelkran.so from outside. One test reads its dynamic symbols with nm. The other
// loads it and walks one empty page through the driver, each step using what the step before
// returned: library, driver table, device, PDEV, surface, print job, page. Teardown runs backwards
// through the same chain. The library is looked for in the folder of the running test program, so
// both must be built into the same place.
std::string BuildOut() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

TEST(PelkranLibrary, ExportsExactlyTheDriverNames) {
  const std::string command = "nm -D --defined-only '" + BuildOut() + "/Pelkran.so'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(pk::test::Popen(command.c_str()), pk::test::Pclose);
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  std::array<char, 512> line;
  while (fgets(line.data(), int(line.size()), pipe.get())) {
    std::string s(line.data());
    // The name is what follows the last space of an nm line, so "0000 T DrvEscape\n" gives
    // "DrvEscape\n" and the next step cuts the line end.
    std::string name = s.substr(s.find_last_of(' ') + 1);
    name.erase(name.find_last_not_of("\n\r") + 1);
    // Other exported symbols are passed over, so the list is exact only for names that begin with
    // Drv.
    if (name.rfind("Drv", 0) == 0) names.insert(name);
  }
  const std::set<std::string> expected = {"DrvBitBlt",          "DrvCompletePDEV",
                                          "DrvCopyBits",        "DrvDisableDriver",
                                          "DrvDisablePDEV",     "DrvDisableSurface",
                                          "DrvEnableDriver",    "DrvEnablePDEV",
                                          "DrvEnableSurface",   "DrvEndDoc",
                                          "DrvEscape",          "DrvFillPath",
                                          "DrvGetGlyphMode",    "DrvQueryAdvanceWidths",
                                          "DrvQueryDriverInfo", "DrvQueryFont",
                                          "DrvQueryFontData",   "DrvQueryFontTree",
                                          "DrvRealizeBrush",    "DrvResetPDEV",
                                          "DrvSendPage",        "DrvStartDoc",
                                          "DrvStartPage",       "DrvStretchBlt",
                                          "DrvStretchBltROP",   "DrvStrokeAndFillPath",
                                          "DrvStrokePath",      "DrvTextOut"};
  // Comparing sets ignores nm's order, and fails on a missing name as well as on an extra one.
  EXPECT_EQ(names, expected);
}

// The cast checks nothing: F must match the export's real signature, and a missing name comes back
// as null for the caller to test.
template <typename F>
F Bind(HMODULE module, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

TEST(PelkranLibrary, DocumentOnTheDefaultPrinter) {
  pk::seams::UseTemporaryMachineRoot();
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &printer, nullptr));
  DWORD needed = 0;
  // The first call has no buffer and serves only to learn the size, so its result is ignored.
  // Whole 64-bit words keep the structure aligned, and needed / 8 + 1 rounds up: 20 bytes give 3
  // words.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<uint64_t> driver(needed / 8 + 1);
  ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 2, reinterpret_cast<LPBYTE>(driver.data()), needed, &needed));
  const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(driver.data());

  // Attach: the library's entry finds its resource module by its own strings.
  HMODULE module = LoadLibraryW(info->pDriverPath);
  ASSERT_NE(module, nullptr) << GetLastError();
  auto enableDriver = Bind<PFN_DrvEnableDriver>(module, "DrvEnableDriver");
  auto disableDriver = Bind<PFN_DrvDisableDriver>(module, "DrvDisableDriver");
  ASSERT_TRUE(enableDriver && disableDriver);
  EXPECT_EQ(GetProcAddress(module, "DrvStartBanding"), nullptr);
  DRVENABLEDATA ded{};
  ASSERT_TRUE(enableDriver(DDI_DRIVER_VERSION_NT4, sizeof ded, &ded));
  // The same count sizes the function table handed to CreateDevice, so a changed table must stop
  // the test here.
  ASSERT_EQ(ded.c, 24u);
  HDEV hdev = pkgdi::CreateDevice(ded.pdrvfn, ded.c, nullptr);
  // From here on the driver is called through the table it filled in, by index, and no longer
  // through its exports.
  auto fn = [&](ULONG index) { return pkgdi::DeviceFunction(hdev, index); };

  // The printer's own DEVMODE.
  std::vector<uint64_t> p2(1);
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  // The buffer must have its final size before pdm is taken, since pdm points into it and a later
  // resize could move it.
  p2.resize(needed / 8 + 1);
  ASSERT_TRUE(GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(p2.data()), needed, &needed));
  DEVMODEW* pdm = reinterpret_cast<PRINTER_INFO_2W*>(p2.data())->pDevMode;
  ASSERT_NE(pdm, nullptr);

  GDIINFO gdi{};
  DEVINFO dev{};
  DHPDEV pdev = reinterpret_cast<PFN_DrvEnablePDEV>(fn(INDEX_DrvEnablePDEV))(
      pdm, nullptr, 0, nullptr, sizeof gdi, reinterpret_cast<ULONG*>(&gdi), sizeof dev, &dev, hdev, nullptr, printer);
  ASSERT_NE(pdev, nullptr);
  // The device must know its PDEV before the driver is told that the PDEV is complete, and both
  // come before the surface is made.
  pkgdi::SetDevicePdev(hdev, pdev);
  reinterpret_cast<PFN_DrvCompletePDEV>(fn(INDEX_DrvCompletePDEV))(pdev, hdev);
  EXPECT_GT(gdi.ulHorzRes, 0u);
  HSURF surface = reinterpret_cast<PFN_DrvEnableSurface>(fn(INDEX_DrvEnableSurface))(pdev);
  ASSERT_NE(surface, nullptr);
  SURFOBJ* so = pkgdi::SurfaceObject(surface);
  // The RAW job GDI holds on the printer for the document.
  DOC_INFO_1W document{u"Test", nullptr, u"RAW"};
  // The job is opened first because DrvStartDoc takes its id, and it is closed only after
  // DrvEndDoc.
  const DWORD job = StartDocPrinterW(printer, 1, reinterpret_cast<const BYTE*>(&document));
  ASSERT_NE(job, 0u);
  EXPECT_TRUE(reinterpret_cast<PFN_DrvStartDoc>(fn(INDEX_DrvStartDoc))(so, const_cast<LPWSTR>(u"Test"), job));
  EXPECT_TRUE(reinterpret_cast<PFN_DrvStartPage>(fn(INDEX_DrvStartPage))(so));
  EXPECT_TRUE(reinterpret_cast<PFN_DrvSendPage>(fn(INDEX_DrvSendPage))(so));
  EXPECT_TRUE(reinterpret_cast<PFN_DrvEndDoc>(fn(INDEX_DrvEndDoc))(so, 0));
  EXPECT_TRUE(EndDocPrinter(printer));
  // Each object goes before the one it was made from. The module is freed after the last driver
  // call, because the code of those calls lies in it.
  reinterpret_cast<PFN_DrvDisableSurface>(fn(INDEX_DrvDisableSurface))(pdev);
  reinterpret_cast<PFN_DrvDisablePDEV>(fn(INDEX_DrvDisablePDEV))(pdev);
  pkgdi::DeleteDevice(hdev);
  disableDriver();
  EXPECT_TRUE(FreeLibrary(module));  // detach
  ClosePrinter(printer);
}

}  // namespace
