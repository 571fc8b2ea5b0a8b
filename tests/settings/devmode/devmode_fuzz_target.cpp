// The incoming DEVMODE fuzz entry, and the fixed-budget run of it in the test
// programs: random bytes and mutations of the model's own DEVMODE, of a bare
// public DEVMODE and of a printer settings block.
#include "devmode_fuzz_target.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/machine/machine_db.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/devmode/devmode_conversion.h"
#include "settings/access/devmode_layout.h"
#include "settings/devmode/devmode_merge.h"
#include "settings/devmode/printer_default_devmode.h"
#include "settings/model/device_model.h"
#include "support/fuzz_model_strings.h"
#include "support/fuzz_mutate.h"

namespace {

constexpr const char16_t* kPrinter = PK_DEFAULT_PRINTER_NAME;

// One State serves the whole run. Setup fills devMode and settings with the model's defaults, and
// devmode_fuzz_one works on copies of them, so one input's merges don't change the defaults the
// next one starts from.
struct State {
  HANDLE printer = nullptr;
  DeviceModel* model = nullptr;
  std::vector<BYTE> devMode = std::vector<BYTE>(kWorkingDevModeSize);
  std::vector<BYTE> settings = std::vector<BYTE>(kPrinterSettingsBlockSize);
};
State* g_state = nullptr;

// Traps instead of reporting through a test framework, so it stops the process the same way in
// both builds.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Gives 0 when the two bytes don't both lie inside the buffer. Copying them avoids an unaligned
// read.
WORD Word(const std::vector<BYTE>& b, size_t at) {
  WORD v = 0;
  if (at + 2 <= b.size()) std::memcpy(&v, b.data() + at, 2);
  return v;
}

// The spooler's stored DEVMODE of the printer, as the spooler keeps it.
bool StoreSpoolerDevMode(const uint8_t* data, size_t size) {
  PkMachineDbTransaction tx(true);
  if (!tx.ok()) return false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(tx.db(), "UPDATE spl_printers SET devmode = ?1 WHERE name = ?2", -1, &st, nullptr) !=
      SQLITE_OK)
    return false;
  // SQLite binds NULL for a null blob pointer, so an empty input passes a non-null one and is
  // stored as a blob of length zero.
  sqlite3_bind_blob(st, 1, size ? data : reinterpret_cast<const uint8_t*>(""), static_cast<int>(size),
                    SQLITE_TRANSIENT);
  // The length is in bytes, hence two for each UTF-16 unit.
  sqlite3_bind_text16(st, 2, kPrinter, static_cast<int>(std::char_traits<char16_t>::length(kPrinter) * 2),
                      SQLITE_TRANSIENT);
  bool ok = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_finalize(st);
  return ok && tx.commit();
}

}  // namespace

bool devmode_fuzz_setup() {
  // Set before the steps that can fail, so that teardown can release whatever a failed setup had
  // already opened.
  g_state = new State;
  if (!pk::fuzz::InstallModelStrings()) return false;
  if (!OpenPrinterW(kPrinter, &g_state->printer, nullptr)) return false;
  g_state->model = OpenDeviceModel(g_state->printer);
  return g_state->model &&
         BuildDefaultSettings(g_state->model, g_state->devMode.data(), g_state->settings.data(), kPrinter) == 1;
}

void devmode_fuzz_teardown() {
  if (!g_state) return;
  // The model was opened from the printer handle, so it is closed first.
  if (g_state->model) CloseDeviceModel(g_state->model);
  if (g_state->printer) ClosePrinter(g_state->printer);
  delete g_state;
  pk::fuzz::FreeModelStrings();
  g_state = nullptr;
}

void devmode_fuzz_one(const uint8_t* data, size_t size) {
  State& s = *g_state;
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();

  // An application's DEVMODE holds the bytes its sizes claim, whatever they
  // are: the input fills them and zeros the rest.
  std::vector<BYTE> head(offsetof(DEVMODEW, dmFields));
  if (size) std::memcpy(head.data(), data, std::min(size, head.size()));
  // The two sizes are WORDs, so the sum is at most 131070. A dmSize of 220 with a dmDriverExtra of
  // 0 gives a source of 220 bytes; a sum of 10 is raised to the 72 bytes before dmFields, so the
  // size fields themselves can be read.
  size_t claimed = size_t(Word(head, offsetof(DEVMODEW, dmSize))) + Word(head, offsetof(DEVMODEW, dmDriverExtra));
  std::vector<BYTE> source(std::max<size_t>(claimed, head.size()));
  if (size) std::memcpy(source.data(), data, std::min(size, source.size()));

  // Both operations share this copy: 16 merges into what 2 left behind.
  std::vector<BYTE> target = s.devMode, settings = s.settings;
  for (int operation : {2, 16}) {
    int merged = MergeDevModeFields(s.model, target.data(), source.data(), settings.data(), s.printer, operation);
    Check(merged == 0 || merged == 1);
  }
  std::vector<BYTE> converted(kWorkingDevModeSize);
  int c = ConvertIncomingDevMode(source.data(), converted.data(), kPrinter, s.model);
  Check(c >= -1 && c <= 2);

  // The same bytes as a printer settings block.
  std::vector<BYTE> block(kPrinterSettingsBlockSize);
  if (size) std::memcpy(block.data(), data, std::min<size_t>(size, block.size()));
  std::vector<BYTE> blockOut(kPrinterSettingsBlockSize);
  ConvertIncomingSettingsBlock(block.data(), blockOut.data(), s.model);

  // The raw bytes as the spooler's stored DEVMODE, through the default road.
  if (StoreSpoolerDevMode(data, size)) {
    for (LONG length : {LONG(kDriverDevModeSize), LONG(kWorkingDevModeSize), LONG(300)}) {
      std::vector<BYTE> destination(static_cast<size_t>(length));
      // The call gets the length by address, so each round hands it a fresh variable.
      LONG l = length;
      int ok = 0;
      PRINTER_INFO_2W* info = GetPrinterDefaultDevMode(s.printer, s.model, destination.data(), &l, &ok);
      Check((info != nullptr) == (ok == 1));
      // The returned block belongs to the caller; keeping it would trip the block count below.
      if (info) GlobalFree(info);
    }
  }
  Check(pk::seams::GlobalLiveBlocks() == blocks);
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pk::seams::UseTemporaryMachineRoot();
  Check(devmode_fuzz_setup());
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  devmode_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <random>

namespace {

TEST(DevModeFuzz, FixedBudgetRunsClean) {
  pk::seams::UseTemporaryMachineRoot();
  ASSERT_TRUE(devmode_fuzz_setup());
  std::vector<std::vector<uint8_t> > seeds;
  seeds.emplace_back(g_state->devMode.begin(), g_state->devMode.begin() + kDriverDevModeSize);
  seeds.emplace_back(g_state->devMode.begin(), g_state->devMode.begin() + kPublicDevModeSize);
  // The slice still carries the full DEVMODE's dmDriverExtra. Both bytes of the WORD are cleared
  // so that the seed claims no private part.
  seeds.back()[offsetof(DEVMODEW, dmDriverExtra)] = 0;
  seeds.back()[offsetof(DEVMODEW, dmDriverExtra) + 1] = 0;
  seeds.emplace_back(g_state->settings.begin(), g_state->settings.end());
  // The fixed seed makes each run produce the same inputs, so a failure can be repeated.
  std::mt19937 rng(2107);
  for (int iter = 0; iter < 150; ++iter) {
    std::vector<uint8_t> input;
    // Every fifth round, 30 of 150, uses plain random bytes, 0 to 299 of them. The others take the
    // seeds in turn: round 1 uses seed 1, round 2 seed 2, round 3 seed 0.
    if (iter % 5 == 0) {
      input.resize(rng() % 300);
      for (auto& v : input) v = static_cast<uint8_t>(rng());
    } else {
      input = seeds[static_cast<size_t>(iter) % seeds.size()];
      int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits; ++e) {
        // The sizes, the identity and the fields near them matter most.
        size_t at = rng() % 2 ? rng() % std::min<size_t>(input.size(), 260) : rng() % input.size();
        pk::fuzz::MutateByte(input, at, rng);
      }
    }
    devmode_fuzz_one(input.data(), input.size());
  }
  devmode_fuzz_teardown();
}

}  // namespace
#endif
