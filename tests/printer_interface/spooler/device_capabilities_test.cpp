// DrvDeviceCapabilities: the indexes it answers, the preparation of the
// model, the working DEVMODE and the settings block, and a printer whose
// model cannot be read.
#include <string>
#include <vector>

#include "printer_interface/interface_fixture.h"
#include "printer_interface/spooler/device_capabilities.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"

namespace pk::test {
namespace {

using DeviceCapabilitiesTest = InterfaceTest;

// The answer is cast to LONG so that a refused index compares as -1 instead of as a large unsigned
// number.
LONG Ask(HANDLE printer, WORD index, void* output = nullptr, DEVMODEW* devMode = nullptr) {
  return static_cast<LONG>(DrvDeviceCapabilities(printer, nullptr, index, output, devMode));
}

// What a recording handler saw of the prepared request.
struct Seen {
  int calls = 0;
  WORD flags = 0;
  WORD index = 0;
  bool devMode = false;
  bool settings = false;
  bool model = false;
  // Stays 0 unless a DEVMODE arrives and its copies setting can be read.
  uint32_t copies = 0;
};
// The handler signature has no context pointer, so Record reports through this global. Calls
// accumulate, so a test resets it before each request it inspects.
Seen g_seen;

LONG Record(HANDLE, WORD index, void*, WORD flags, void* devMode, void* settings, DeviceModel* model) {
  ++g_seen.calls;
  g_seen.flags = flags;
  g_seen.index = index;
  g_seen.devMode = devMode != nullptr;
  g_seen.settings = settings != nullptr;
  g_seen.model = model != nullptr;
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  // The null check comes first because a request whose preparation failed can arrive without a
  // DEVMODE.
  if (devMode && GetSettingValue(setting_id::kDmCopies, devMode, settings, &type, &size, &value) == kSettingOk)
    g_seen.copies = static_cast<uint32_t>(value & 0xFFFF);
  // An arbitrary number that the tests look for, to show that the handler's result is passed back
  // unchanged.
  return 77;
}

TEST_F(DeviceCapabilitiesTest, TheDefaultPrinterReachesTheHandlersWithEverythingReady) {
  g_seen = Seen();
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  EXPECT_EQ(AnswerDeviceCapability(printer_, 2, nullptr, nullptr, &Record), 77);
  EXPECT_EQ(g_seen.calls, 1);
  // 7 is three flag bits, matching the three pointers checked below; the model alone gives 1.
  EXPECT_EQ(g_seen.flags, 7);
  EXPECT_EQ(g_seen.index, 2);
  EXPECT_TRUE(g_seen.devMode && g_seen.settings && g_seen.model);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);

  // The application's DEVMODE is merged into the working one.
  Set(devMode_, setting_id::kDmCopies, 7);
  g_seen = Seen();
  EXPECT_EQ(AnswerDeviceCapability(printer_, 18, nullptr, dm(), &Record), 77);
  EXPECT_EQ(g_seen.flags, 7);
  EXPECT_EQ(g_seen.copies, 7u);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
}

TEST_F(DeviceCapabilitiesTest, AllocationFailuresLeaveOnlyTheModelFlag) {
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  bool sawModelOnly = false;
  // Each pass fails a different allocation, the n-th. Once n exceeds the allocations a request
  // makes, nothing fails and the flags are 7 again.
  for (unsigned n = 1; n <= 40; ++n) {
    g_seen = Seen();
    pk::seams::FailNthAllocation(n);
    AnswerDeviceCapability(printer_, 2, nullptr, nullptr, &Record);
    // Disarmed before the checks so that a failure still pending cannot hit later code.
    pk::seams::FailNthAllocation(0);
    // The handler runs exactly once even when the preparation fails; only the flags tell it what
    // is missing.
    EXPECT_EQ(g_seen.calls, 1) << n;
    EXPECT_TRUE(g_seen.flags == 7 || g_seen.flags == 1 || g_seen.flags == 0) << n << " " << g_seen.flags;
    sawModelOnly = sawModelOnly || g_seen.flags == 1;
    EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks) << n;
  }
  // Without this the loop would also pass if no failure ever fell after the model was opened.
  EXPECT_TRUE(sawModelOnly);
}

TEST_F(DeviceCapabilitiesTest, AnswersOfTheDefaultPrinter) {
  EXPECT_EQ(Ask(printer_, 33), -1);  // DC_NUP has no row
  EXPECT_EQ(Ask(printer_, DC_TRUETYPE), 6);
  EXPECT_EQ(Ask(printer_, DC_COPIES), 999);
  EXPECT_EQ(Ask(printer_, DC_COLORDEVICE), 1);
  EXPECT_EQ(Ask(printer_, DC_PRINTRATE), 36);
  EXPECT_EQ(Ask(printer_, DC_SIZE), 220);
  EXPECT_EQ(Ask(printer_, DC_EXTRA), 2408);
  const LONG papers = Ask(printer_, DC_PAPERS);
  ASSERT_GT(papers, 0);
  // One entry more than the count, filled with a marker, shows whether the answer writes past the
  // entries it announced.
  std::vector<WORD> codes(static_cast<size_t>(papers) + 1, 0xABCD);
  EXPECT_EQ(Ask(printer_, DC_PAPERS, codes.data()), papers);
  EXPECT_EQ(codes[0], 9);  // A4, the first built-in form of its name
  EXPECT_EQ(codes[static_cast<size_t>(papers)], 0xABCD);
  // The application's DEVMODE counts.
  Set(devMode_, setting_id::kDmCopies, 5);
  // The same 999 as without a DEVMODE: the 5 copies set there do not change this answer.
  EXPECT_EQ(Ask(printer_, DC_COPIES, nullptr, dm()), 999);
}

TEST_F(DeviceCapabilitiesTest, APrinterWithoutReadableModelAnswersWhatNeedsNothing) {
  WriteWindowsFile(u"C:\\models\\broken.ddd", std::vector<uint8_t>(64, 0x5A));
  // Adding the printer succeeds although the file is no model; the failure only shows when a
  // capability needs the model.
  ASSERT_EQ(pk::spooler::AddPrinter(u"Broken", u"C:\\models\\broken.ddd"), 0u);
  HANDLE broken = Open(u"Broken");
  ASSERT_NE(broken, nullptr);
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  EXPECT_EQ(Ask(broken, DC_TRUETYPE), 6);
  EXPECT_EQ(Ask(broken, DC_COPIES), 999);
  EXPECT_EQ(Ask(broken, DC_PAPERS), -1);
  EXPECT_EQ(Ask(broken, DC_FIELDS), 0x1FF03);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
  g_seen = Seen();
  AnswerDeviceCapability(broken, 2, nullptr, nullptr, &Record);
  // Without a model neither the DEVMODE nor the settings block is flagged, unlike a failed
  // allocation, which can leave the model flag.
  EXPECT_EQ(g_seen.flags, 0);
}

}  // namespace
}  // namespace pk::test
