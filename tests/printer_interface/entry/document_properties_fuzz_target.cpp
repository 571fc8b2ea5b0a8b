// The document properties fuzz entry, and the fixed-budget run of it in the
// test program: random patches of an application's DEVMODE.
#include "document_properties_fuzz_target.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "printer_interface/entry/document_properties.h"
#include "printer_interface/entry/interface_exports.h"
#include "settings/access/devmode_layout.h"
#include "printer_interface/fuzz_interface_setup.h"
#include "support/fuzz_model_strings.h"

namespace {

HANDLE g_printer = nullptr;
// The unpatched DEVMODE. Each run patches its own copy, so no input affects the next.
std::vector<uint8_t> g_devMode;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// No mode here contains DM_PROMPT, so no run asks for a sheet. DM_IN_BUFFER alone asks for neither
// a copy nor an update and covers the failing answer.
constexpr DWORD kModes[] = {DM_COPY, DM_UPDATE, DM_COPY | DM_USER_DEFAULT, DM_IN_BUFFER, DM_COPY | DM_IN_BUFFER};

}  // namespace

// Must run after the machine root is chosen. The strings installed and the printer opened here are
// given back by the teardown.
bool document_properties_fuzz_setup() {
  if (!pk::fuzz::InstallModelStrings()) return false;
  if (!OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &g_printer, nullptr)) return false;
  return pk::fuzz::DefaultDriverDevMode(&g_devMode);
}

void document_properties_fuzz_teardown() {
  if (g_printer) ClosePrinter(g_printer);
  g_printer = nullptr;
  pk::fuzz::FreeModelStrings();
}

void document_properties_fuzz_one(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const DWORD mode = kModes[data[0] % std::size(kModes)];
  // Sizes from 0 to 63 fall on both sides of the 48-byte record, so short and whole headers both
  // occur.
  const WORD headerSize = data[1] % 64;
  std::vector<uint8_t> devMode = g_devMode;
  // Goes on only while a record's three leading bytes are present. The seed bytes for dmCopies, 0,
  // 2, 3, 0 mean offset of dmCopies, length 2, value 3.
  for (size_t at = 2; at + 3 <= size;) {
    size_t offset = data[at] | (size_t(data[at + 1]) << 8);
    // A length beyond the input is cut to the bytes left, so a broken last record still patches
    // what it has.
    size_t length = std::min<size_t>(data[at + 2], size - at - 3);
    at += 3;
    // Bytes that would fall past the DEVMODE are dropped, but the position still moves over the
    // whole record, so the next one starts in the right place.
    for (size_t i = 0; i < length && offset < devMode.size(); ++i) devMode[offset++] = data[at + i];
    at += length;
  }
  // The buffer ends exactly where the sizes the application declares say.
  DEVMODEW head;
  std::memcpy(&head, devMode.data(), sizeof head);
  // Patches may have changed both sizes, so the buffer follows the patched values and new bytes
  // are zero. It never gets smaller than a DEVMODEW, however little is declared.
  devMode.resize(std::max<size_t>(size_t(head.dmSize) + head.dmDriverExtra, sizeof(DEVMODEW)), 0);
  // Shrinking the size alone keeps the old capacity, where a read past the declared end would
  // still hit memory the vector owns and could go unnoticed.
  devMode.shrink_to_fit();

  // Counted just before the two calls and compared after both, so whatever either of them leaves
  // behind shows up.
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  const SIZE_T handles = pk::seams::LiveHandles();
  std::vector<uint8_t> output(kDriverDevModeSize, 0);
  const LONG answer = DrvDocumentProperties(nullptr, g_printer, const_cast<LPWSTR>(PK_DEFAULT_PRINTER_NAME),
                                            reinterpret_cast<DEVMODEW*>(output.data()),
                                            reinterpret_cast<DEVMODEW*>(devMode.data()), mode);
  Check(answer == IDOK || answer == IDCANCEL || answer == -1);

  // A header of the caller's size: only a whole one is read.
  const size_t bytes = std::max<size_t>(headerSize, 2);
  std::unique_ptr<uint8_t[]> header(new uint8_t[bytes]());
  DOCUMENTPROPERTYHEADER whole{sizeof(DOCUMENTPROPERTYHEADER),
                               0,
                               g_printer,
                               nullptr,
                               reinterpret_cast<DEVMODEW*>(devMode.data()),
                               reinterpret_cast<DEVMODEW*>(output.data()),
                               0,
                               mode};
  // The record is built whole and then given the drawn size; the copy below takes only the part
  // that fits into the allocated bytes.
  whole.cbSize = headerSize;
  std::memcpy(header.get(), &whole, std::min(bytes, sizeof whole));
  const LONG sheet = DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(header.get()));
  Check(sheet == 1 || sheet == -1);
  // A short header must be refused with -1, while a whole one may succeed or fail depending on the
  // mode and the patched DEVMODE.
  Check(headerSize >= sizeof(DOCUMENTPROPERTYHEADER) || sheet == -1);

  Check(pk::seams::GlobalLiveBlocks() == blocks);
  Check(pk::seams::LiveHandles() == handles);
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pk::seams::UseTemporaryMachineRoot();
  Check(document_properties_fuzz_setup());
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  document_properties_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <random>

namespace {

TEST(DocumentPropertiesFuzz, FixedBudgetRunsClean) {
  pk::seams::UseTemporaryMachineRoot();
  ASSERT_TRUE(document_properties_fuzz_setup());
  // Seeds: the driver's DEVMODE with 3 copies, a whole header; a public-only
  // DEVMODE (no private part) with a short header.
  const uint8_t copies[] = {2, 48, offsetof(DEVMODEW, dmCopies), 0, 2, 3, 0};
  const uint8_t publicOnly[] = {0, 24, offsetof(DEVMODEW, dmDriverExtra), 0, 2, 0, 0};
  std::vector<std::vector<uint8_t> > seeds = {{std::begin(copies), std::end(copies)},
                                              {std::begin(publicOnly), std::end(publicOnly)}};
  for (const auto& seed : seeds) document_properties_fuzz_one(seed.data(), seed.size());

  // A fixed seed makes each run of the test use the same inputs, so a trap can be repeated.
  std::mt19937 rng(7911);
  for (int iter = 0; iter < 40; ++iter) {
    std::vector<uint8_t> input;
    // Every fifth input is 2 to 121 random bytes; the others start from a seed, even rounds from
    // the first and odd ones from the second.
    if (iter % 5 == 0) {
      input.resize(2 + rng() % 120);
      for (auto& v : input) v = static_cast<uint8_t>(rng());
    } else {
      input = seeds[static_cast<size_t>(iter) % seeds.size()];
      // Patches of random places of the DEVMODE.
      for (int e = 0; e < 1 + static_cast<int>(rng() % 4); ++e) {
        const uint16_t offset = static_cast<uint16_t>(rng() % kDriverDevModeSize);
        // Appended after the seed's own record, so it is applied later and may overwrite it. At
        // the last offset of the DEVMODE only the first of its two bytes lands.
        input.insert(input.end(), {uint8_t(offset), uint8_t(offset >> 8), 2, uint8_t(rng()), uint8_t(rng())});
      }
    }
    document_properties_fuzz_one(input.data(), input.size());
  }
  document_properties_fuzz_teardown();
}

}  // namespace
#endif
