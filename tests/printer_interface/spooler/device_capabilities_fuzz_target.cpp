// The DrvDeviceCapabilities fuzz entry, and the fixed-budget run of it in the
// test program: mutations of the printer's own DEVMODE.
#include "device_capabilities_fuzz_target.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "printer_interface/entry/interface_exports.h"
#include "printer_interface/fuzz_interface_setup.h"
#include "settings/capabilities/device_capabilities.h"
#include "settings/access/devmode_layout.h"
#include "settings/services/module_state.h"
#include "support/fuzz_model_strings.h"

namespace {

// Feeds damaged DEVMODEs to DrvDeviceCapabilities and traps when an answer is inconsistent or
// global memory blocks are left behind. Setup opens a printer and keeps its default DEVMODE; each
// input then picks a capability and patches a fresh copy of it, so inputs don't affect each other
// through the DEVMODE. The same entry is driven by libFuzzer or, in the test program, by a loop
// with a fixed seed.
HANDLE g_printer = nullptr;
HMODULE g_own = nullptr;
std::vector<uint8_t> g_devMode;

void Check(bool ok) {
  // A trap ends the process on the spot, which a fuzzer records as a crash, and it needs no test
  // framework.
  if (!ok) __builtin_trap();
}

// Bytes of one entry of the index's output; 0 for answers without one.
size_t EntryBytes(WORD index) {
  switch (index) {
    case DC_PAPERS:
    case DC_BINS: return 2;
    case DC_PAPERSIZE:
    case DC_ENUMRESOLUTIONS: return 8;
    case DC_PAPERNAMES:
    case DC_MEDIAREADY: return kPaperNameChars * 2;
    case DC_BINNAMES: return kBinNameChars * 2;
    case DC_FILEDEPENDENCIES: return 2;
    default: return 0;
  }
}

LONG Ask(WORD index, void* output, DEVMODEW* devMode) {
  // The signed cast turns an answer of 0xFFFFFFFF into -1, which the count > 0 test then rejects.
  return static_cast<LONG>(DrvDeviceCapabilities(g_printer, nullptr, index, output, devMode));
}

}  // namespace

bool device_capabilities_fuzz_setup() {
  if (!pk::fuzz::InstallModelStrings()) return false;
  if (!pk::fuzz::OpenInterfaceWithOwnStrings(u"CapabilitiesOwn.vbn", &g_own, &g_printer)) return false;
  return pk::fuzz::DefaultDriverDevMode(&g_devMode);
}

void device_capabilities_fuzz_teardown() {
  // Releases in the reverse order of setup: the printer before the module, the model strings last.
  // Clearing the handles keeps a second call from closing them twice.
  if (g_printer) ClosePrinter(g_printer);
  g_printer = nullptr;
  ReleaseModule();
  if (g_own) FreeLibrary(g_own);
  g_own = nullptr;
  pk::fuzz::FreeModelStrings();
}

void device_capabilities_fuzz_one(const uint8_t* data, size_t size) {
  if (size == 0) return;
  // The first byte picks an index from 0 to 35; the rest are patches. For example, 05 44 00 02 FF
  // FF asks for index 5 and writes two 0xFF bytes at offset 68, which makes dmSize 65535.
  const WORD index = static_cast<WORD>(data[0] % 36);
  std::vector<uint8_t> devMode = g_devMode;
  // Patches: a 16-bit offset, a length byte and that many bytes.
  for (size_t at = 1; at + 3 <= size;) {
    size_t offset = data[at] | (size_t(data[at + 1]) << 8);
    // A length beyond the end of the input is cut to the bytes that remain.
    size_t length = std::min<size_t>(data[at + 2], size - at - 3);
    at += 3;
    // Bytes that would fall past the DEVMODE are dropped, yet the position still moves on by the
    // full length, so the next patch is read from its proper start.
    for (size_t k = 0; k < length && offset < devMode.size(); ++k) devMode[offset++] = data[at + k];
    at += length;
  }
  // The buffer ends where the sizes the application vouches for end, never
  // before the public head.
  DEVMODEW head;
  std::memcpy(&head, devMode.data(), sizeof head);
  devMode.resize(std::max<size_t>(size_t(head.dmSize) + head.dmDriverExtra, sizeof(DEVMODEW)), 0);
  // Shrinking with resize alone keeps the old capacity; giving it back lets a memory checker
  // notice reads past the claimed end.
  devMode.shrink_to_fit();
  auto* dm = reinterpret_cast<DEVMODEW*>(devMode.data());

  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  const LONG count = Ask(index, nullptr, dm);
  const size_t entry = EntryBytes(index);
  if (entry != 0 && count > 0) {
    // The output has room for exactly the count just answered, so the second call must give the
    // same count and write no more than that.
    std::vector<uint8_t> output(static_cast<size_t>(count) * entry);
    Check(Ask(index, output.data(), dm) == count);
  }
  // The count of live global blocks must return to its value before the calls, whether they
  // succeeded or failed.
  Check(pk::seams::GlobalLiveBlocks() == blocks);
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pk::seams::UseTemporaryMachineRoot();
  Check(device_capabilities_fuzz_setup());
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  device_capabilities_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <random>

namespace {

TEST(DeviceCapabilitiesFuzz, FixedBudgetRunsClean) {
  pk::seams::UseTemporaryMachineRoot();
  ASSERT_TRUE(device_capabilities_fuzz_setup());
  // The lists are reachable: the printer's own DEVMODE lists its papers.
  std::vector<uint8_t> plain = g_devMode;
  ASSERT_GT(Ask(DC_PAPERS, nullptr, reinterpret_cast<DEVMODEW*>(plain.data())), 0);
  std::vector<WORD> papers(static_cast<size_t>(Ask(DC_PAPERS, nullptr, reinterpret_cast<DEVMODEW*>(plain.data()))));
  ASSERT_EQ(Ask(DC_PAPERS, papers.data(), reinterpret_cast<DEVMODEW*>(plain.data())), static_cast<LONG>(papers.size()));
  // The fixed seed repeats the same inputs on each run. With 150 rounds over 36 indices, each
  // index comes up at least four times.
  std::mt19937 rng(6220);
  for (int iter = 0; iter < 150; ++iter) {
    std::vector<uint8_t> input{static_cast<uint8_t>(iter % 36)};
    const int patches = static_cast<int>(rng() % 4);
    for (int p = 0; p < patches; ++p) {
      // Mostly the public fields and the private head, where sizes and papers live.
      const size_t offset = rng() % 2 ? rng() % 256 : rng() % kDriverDevModeSize;
      const size_t length = 1 + rng() % 6;
      input.push_back(static_cast<uint8_t>(offset));
      input.push_back(static_cast<uint8_t>(offset >> 8));
      input.push_back(static_cast<uint8_t>(length));
      // About a third of the bytes are forced to 0xFF, which pushes size and count fields towards
      // their limits.
      for (size_t k = 0; k < length; ++k) input.push_back(static_cast<uint8_t>(rng() % 3 ? rng() : 0xFF));
    }
    device_capabilities_fuzz_one(input.data(), input.size());
  }
  device_capabilities_fuzz_teardown();
}

}  // namespace
#endif
