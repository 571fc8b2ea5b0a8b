// The sheet opening fuzz entry, and the fixed-budget run of it in the test
// program: random patches of an application's DEVMODE through INIT, OK and
// DESTROY of the document sheet, with compstui's side recording the pages.
#include "sheet_open_fuzz_target.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/files/win_file.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "printer_interface/entry/document_properties.h"
#include "printer_interface/entry/interface_exports.h"
#include "printer_interface/fax/fax_temp_files.h"
#include "printer_interface/sheets/property_sheets.h"
#include "settings/access/setting_access.h"
#include "settings/access/devmode_layout.h"
#include "settings/access/setting_names.h"
#include "printer_interface/fuzz_interface_setup.h"
#include "support/fuzz_model_strings.h"

namespace {

// Each input becomes a patched copy of one default DEVMODE and goes through INIT, SET_RESULT and
// DESTROY of DrvDocumentPropertySheets, with a trap where an expectation fails. Setup fills the
// printer handle and the base DEVMODE; a run copies the base, so its patches do not reach the next
// run. TakePage collects the page handles in g_pages during INIT, and the run destroys them and
// empties the list before it compares the block and handle counts. Setup must succeed before the
// first run, and teardown comes after the last.
HANDLE g_printer = nullptr;
std::vector<uint8_t> g_devMode;
std::vector<HPROPSHEETPAGE> g_pages;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr DWORD kModes[] = {DM_COPY | DM_PROMPT, DM_UPDATE | DM_PROMPT, DM_COPY | DM_PROMPT | DM_USER_DEFAULT,
                            DM_COPY | DM_PROMPT | DM_NOPERMISSION, DM_PROMPT};

LONG_PTR TakePage(HANDLE, UINT function, LPARAM page, LPARAM) {
  if (function != CPSFUNC_ADD_HPROPSHEETPAGE) return 0;
  g_pages.push_back(reinterpret_cast<HPROPSHEETPAGE>(page));
  return static_cast<LONG_PTR>(g_pages.size());
}

// The temp file the output names, removed so that runs do not fill the
// folder; it must be one of the sheets' own.
void RemoveOutputTempFile(std::vector<uint8_t>& output) {
  // Done only once the sheet has closed, because growing the vector may move the buffer that the
  // header gave the sheet as its output.
  output.resize(kWorkingDevModeSize, 0);
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t address = 0;
  if (GetSettingValue(setting_id::kFaxSheetFile, output.data(), nullptr, &type, &size, &address) != kSettingOk) return;
  const auto* path = reinterpret_cast<const WCHAR*>(static_cast<uintptr_t>(address));
  if (!path || !*path) return;
  // The check must stand before the delete: a patched DEVMODE can carry any path, and a foreign
  // one must trap with its file still there.
  Check(IsOwnFaxTempFile(path));
  DeleteFileW(path);
}

}  // namespace

bool sheet_open_fuzz_setup() {
  if (!pk::fuzz::InstallModelStrings()) return false;
  if (!OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &g_printer, nullptr)) return false;
  return pk::fuzz::DefaultDriverDevMode(&g_devMode);
}

void sheet_open_fuzz_teardown() {
  if (g_printer) ClosePrinter(g_printer);
  g_printer = nullptr;
  pk::fuzz::FreeModelStrings();
}

void sheet_open_fuzz_one(const uint8_t* data, size_t size) {
  if (size < 1) return;
  // The whole byte enters the modulo, the OK bit included: 0x80 is 128, and 128 % 5 picks entry 3,
  // the DM_NOPERMISSION mode, while 0x00 picks entry 0.
  const DWORD mode = kModes[data[0] % std::size(kModes)];
  const bool ok = (data[0] & 0x80) != 0;
  std::vector<uint8_t> devMode = g_devMode;
  // A record needs its three header bytes, so a tail of one or two bytes is dropped. The offset
  // has its low byte first: 0x0E, 0x07 means 0x070E.
  for (size_t at = 1; at + 3 <= size;) {
    size_t offset = data[at] | (size_t(data[at + 1]) << 8);
    size_t length = std::min<size_t>(data[at + 2], size - at - 3);
    at += 3;
    // Bytes past the DEVMODE's end are dropped, yet the position still moves over the record's
    // full length, so the next record is read from its own start.
    for (size_t i = 0; i < length && offset < devMode.size(); ++i) devMode[offset++] = data[at + i];
    at += length;
  }
  DEVMODEW head;
  std::memcpy(&head, devMode.data(), sizeof head);
  // Both sizes are 16-bit, so the sum is at most 131070. The lower bound keeps a whole public
  // DEVMODEW in the buffer even when the patched sizes are zero.
  devMode.resize(std::max<size_t>(size_t(head.dmSize) + head.dmDriverExtra, sizeof(DEVMODEW)), 0);
  // Spare capacity would let a read past the declared sizes stay inside the allocation, where a
  // memory checker could miss it.
  devMode.shrink_to_fit();

  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  const SIZE_T handles = pk::seams::LiveHandles();
  std::vector<uint8_t> output(kDriverDevModeSize, 0);
  DOCUMENTPROPERTYHEADER header{sizeof(DOCUMENTPROPERTYHEADER),
                                0,
                                g_printer,
                                const_cast<LPWSTR>(PK_DEFAULT_PRINTER_NAME),
                                reinterpret_cast<DEVMODEW*>(devMode.data()),
                                reinterpret_cast<DEVMODEW*>(output.data()),
                                kDriverDevModeSize,
                                mode};
  // One info block serves all three reasons, with only Reason rewritten, because the sheet's
  // context travels between the calls in it.
  PROPSHEETUI_INFO info{sizeof(PROPSHEETUI_INFO),
                        PROPSHEETUI_INFO_VERSION,
                        0,
                        PROPSHEETUI_REASON_INIT,
                        nullptr,
                        &TakePage,
                        reinterpret_cast<LPARAM>(&header),
                        0,
                        0};
  const LONG init = DrvDocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&header));
  Check(init == 1 || init == -1);
  // An answer of -1 is an accepted refusal. Such a sheet gets no result and no DESTROY, but its
  // pages and the live counts are still checked.
  if (init == 1) {
    SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, nullptr, ok ? CPSUI_OK : CPSUI_CANCEL};
    info.Reason = PROPSHEETUI_REASON_SET_RESULT;
    const LONG closed = DrvDocumentPropertySheets(&info, reinterpret_cast<LPARAM>(&result));
    // Without DM_UPDATE or DM_COPY nothing is written, and that is no failure.
    Check(closed == 1);
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    Check(DrvDocumentPropertySheets(&info, ok ? 1 : 0) == 1);
    RemoveOutputTempFile(output);
  }
  // This runs after a failed INIT too, since pages taken before the failure are still in the list.
  for (HPROPSHEETPAGE page : g_pages) Check(DestroyPropertySheetPage(page) != FALSE);
  g_pages.clear();

  Check(pk::seams::GlobalLiveBlocks() == blocks);
  Check(pk::seams::LiveHandles() == handles);
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pk::seams::UseTemporaryMachineRoot();
  Check(sheet_open_fuzz_setup());
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sheet_open_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <random>

namespace {

TEST(SheetOpenFuzz, FixedBudgetRunsClean) {
  pk::seams::UseTemporaryMachineRoot();
  ASSERT_TRUE(sheet_open_fuzz_setup());
  // Seeds: OK with 3 copies; OK with a foreign path in FaxSheetFile; cancel of a
  // public-only DEVMODE.
  const uint8_t copies[] = {0x80, offsetof(DEVMODEW, dmCopies), 0, 2, 3, 0};
  // The eight bytes are the four UTF-16 units of C:\x with no terminator, so what follows them
  // comes from the printer's own DEVMODE.
  const uint8_t path[] = {0x80, 0x0E, 0x07, 8, 'C', 0, ':', 0, '\\', 0, 'x', 0};
  const uint8_t publicOnly[] = {0x01, offsetof(DEVMODEW, dmDriverExtra), 0, 2, 0, 0};
  std::vector<std::vector<uint8_t> > seeds = {{std::begin(copies), std::end(copies)},
                                              {std::begin(path), std::end(path)},
                                              {std::begin(publicOnly), std::end(publicOnly)}};
  for (const auto& seed : seeds) sheet_open_fuzz_one(seed.data(), seed.size());

  std::mt19937 rng(1021);
  for (int iter = 0; iter < 24; ++iter) {
    std::vector<uint8_t> input = seeds[static_cast<size_t>(iter) % seeds.size()];
    // The limit is drawn anew at each test: the first patch always comes, as the limit is at least
    // 1, and a fifth cannot, as it is at most 4.
    for (int e = 0; e < 1 + static_cast<int>(rng() % 4); ++e) {
      const uint16_t offset = static_cast<uint16_t>(rng() % kDriverDevModeSize);
      // The record is appended behind the seed's own, so it is applied later and wins where the
      // two overlap.
      input.insert(input.end(), {uint8_t(offset), uint8_t(offset >> 8), 2, uint8_t(rng()), uint8_t(rng())});
    }
    sheet_open_fuzz_one(input.data(), input.size());
  }
  sheet_open_fuzz_teardown();
}

}  // namespace
#endif
