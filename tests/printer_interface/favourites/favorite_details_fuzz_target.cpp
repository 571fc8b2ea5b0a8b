// The favourite details fuzz entry (see favorite_details_fuzz_target.h), and
// its fixed-budget run in the test program.
#include "favorite_details_fuzz_target.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/ui/user.h"
#include "platform/ui/win_common_controls.h"
#include "platform/ui/win_dialog.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "printer_interface/favourites/favorite_details.h"
#include "printer_interface/favourites/favorites_state.h"
#include "printer_interface/fuzz_interface_setup.h"
#include "printer_interface/framework/sheet_context.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/device_model.h"
#include "settings/services/module_state.h"

namespace {

// Rewrites bytes of a default DEVMODE as the input directs, fills the tree from the result and
// traps when a check on the outcome fails. Setup opens the printer, model, sheet and dialog once
// into these globals, and the runs share them until teardown. Each run patches its own copy of
// g_devMode, so one input leaves the starting bytes of the next alone. The same run function
// serves two drivers: the libFuzzer entry points, and a gtest case that replays seeds and random
// edits of them.
HANDLE g_printer = nullptr;
HMODULE g_own = nullptr;
DeviceModel* g_model = nullptr;
SheetContext* g_sheet = nullptr;
HWND g_dialog = nullptr;
HWND g_tree = nullptr;
std::vector<uint8_t> g_devMode, g_settings;

// Traps instead of using a gtest assertion, because the libFuzzer build compiles this code without
// gtest. The process stops at the first failed check.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

// Each step needs the handles or buffers of the steps before it, so the first failure returns at
// once. Whatever was opened by then stays in the globals, where teardown finds it.
bool favorite_details_fuzz_setup() {
  if (!pk::fuzz::OpenInterfaceWithOwnStrings(u"FavoriteDetailsOwn.vbn", &g_own, &g_printer)) return false;
  g_model = OpenDeviceModel(g_printer);
  if (!g_model) return false;
  g_devMode.assign(kWorkingDevModeSize, 0);
  g_settings.assign(kPrinterSettingsBlockSize, 0);
  if (BuildDefaultSettings(g_model, g_devMode.data(), g_settings.data(), PK_DEFAULT_PRINTER_NAME) != 1) return false;
  g_sheet = CreateSheetContext(g_printer, g_model, g_devMode.data(), g_settings.data(), 1, kSheetModePreferences);
  if (!g_sheet || AllocFavoritesState(g_sheet->state) != 1) return false;
  GetSheetFavoritesState(g_sheet->state)->details = GlobalAlloc(GPTR, kWorkingDevModeSize);
  g_dialog = CreateWindowExW(0, WC_DIALOGW, u"favourites", 0, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  if (!g_dialog) return false;
  g_tree = CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_BORDER, 0, 0, 200, 200, g_dialog,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(kFavoriteDetailsTree)), nullptr, nullptr);
  return g_tree != nullptr && GetSheetFavoritesState(g_sheet->state)->details != nullptr;
}

// The tree goes with its parent dialog, the details buffer and the favourites record must go while
// the sheet still leads to them, and the printer is closed after the model that was opened on it.
// Clearing the globals keeps a second call from releasing the same handle twice.
void favorite_details_fuzz_teardown() {
  if (g_dialog) DestroyWindow(g_dialog);
  g_dialog = g_tree = nullptr;
  if (g_sheet && g_sheet->state) {
    if (FavoritesState* f = GetSheetFavoritesState(g_sheet->state)) {
      if (f->details) GlobalFree(f->details);
      f->details = nullptr;
    }
    FreeFavoritesState(g_sheet->state);
  }
  FreeSheetContext(g_sheet);
  g_sheet = nullptr;
  if (g_model) CloseDeviceModel(g_model);
  g_model = nullptr;
  if (g_printer) ClosePrinter(g_printer);
  g_printer = nullptr;
  ReleaseModule();
  if (g_own) FreeLibrary(g_own);
  g_own = nullptr;
}

void favorite_details_fuzz_one(const uint8_t* data, size_t size) {
  std::vector<uint8_t> devMode = g_devMode;
  // The offset comes low byte first: the input 10 01 02 AA BB puts AA at offset 0x0110 and BB at
  // 0x0111. One or two bytes left over at the end are ignored.
  while (size >= 3) {
    size_t offset = data[0] | (size_t(data[1]) << 8);
    // A length that runs past the input is cut to what is left, so size can't wrap below. Bytes
    // aimed past the end of the DEVMODE are dropped, but the record is still consumed whole.
    const size_t n = std::min<size_t>(data[2], size - 3);
    for (size_t i = 0; i < n && offset < devMode.size(); ++i) devMode[offset++] = data[3 + i];
    data += 3 + n, size -= 3 + n;
  }
  HandlerContext context{};
  context.window = g_dialog;
  context.sheet = g_sheet;
  context.model = g_model;
  // The context keeps the sheet's own working DEVMODE; the patched copy reaches the tree code only
  // as an argument of the call below.
  context.devMode = g_sheet->working.devMode;
  context.settings = g_sheet->working.settings;
  // Counted once the sheet and the details buffer exist, so a different count afterwards comes
  // from the showing itself.
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  Check(ShowFavoriteDetails(&context, g_dialog, g_model, devMode.data(), 0, kFavoriteDetailsTree) == 1);
  Check(pk::seams::GlobalLiveBlocks() == blocks);
  Check(std::memcmp(GetSheetFavoritesState(g_sheet->state)->details, devMode.data(), kWorkingDevModeSize) == 0);
  // Strictly less, since the line's buffer must also hold the terminator.
  for (const auto& line : pk::ui::TreeItems(g_tree)) Check(line.text.size() < size_t(kFavoriteDetailLineChars));
}

#ifdef PK_LIBFUZZER
// libFuzzer calls this once before the first input; a failed setup traps here, before an input can
// run on null globals.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pk::seams::UseTemporaryMachineRoot();
  Check(favorite_details_fuzz_setup());
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  favorite_details_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <random>

#include "support/fuzz_mutate.h"

namespace {

TEST(FavoriteDetailsFuzz, FixedBudgetRunsClean) {
  pk::seams::UseTemporaryMachineRoot();
  ASSERT_TRUE(favorite_details_fuzz_setup());
  // Seeds: the stamp text, the file names and the font names of the stamp
  // and the labels overwritten without terminators, and the own-margins and
  // colour settings set.
  std::vector<std::vector<uint8_t> > seeds;
  std::vector<uint8_t> texts, numbers;
  for (SettingId id : {setting_id::kLabelText, setting_id::kSourceProfile, setting_id::kSecondProfile,
                       setting_id::kLabelFontFaceName, setting_id::kSecondFontFaceName}) {
    const BYTE* field = nullptr;
    LookupSettingField(id, nullptr, nullptr, nullptr, nullptr, g_devMode.data(), g_settings.data(), &field, nullptr,
                       nullptr);
    const size_t offset = size_t(field - g_devMode.data());
    // The field lies inside g_devMode, so the pointer difference is the offset that the patch
    // format wants.
    texts.insert(texts.end(), {uint8_t(offset), uint8_t(offset >> 8), uint8_t(255)});
    texts.insert(texts.end(), 255, 0x41);
  }
  for (SettingId id : {setting_id::kHasPaperMarginRecord, setting_id::kLabelColour, setting_id::kScalingOn,
                       setting_id::kSaveToFileMode, setting_id::kSecondProfileOn}) {
    const BYTE* field = nullptr;
    LookupSettingField(id, nullptr, nullptr, nullptr, nullptr, g_devMode.data(), g_settings.data(), &field, nullptr,
                       nullptr);
    const size_t offset = size_t(field - g_devMode.data());
    // Read as a little-endian 32-bit number the four bytes are 0x7FFFFFFF; in a narrower field the
    // rest runs into the bytes after it.
    numbers.insert(numbers.end(), {uint8_t(offset), uint8_t(offset >> 8), uint8_t(4), 0xFF, 0xFF, 0xFF, 0x7F});
  }
  seeds.push_back(texts);
  seeds.push_back(numbers);
  // The empty input shows the default DEVMODE unpatched.
  seeds.push_back({});
  for (const auto& seed : seeds) favorite_details_fuzz_one(seed.data(), seed.size());
  // The constant seed repeats the same sequence in each run, so a failure can be reproduced.
  std::mt19937 rng(1631);
  for (int iter = 0; iter < 120; ++iter) {
    std::vector<uint8_t> input = seeds[static_cast<size_t>(iter) % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      // One of the seeds is empty, and the remainder by input.size() below would divide by zero.
      if (input.empty()) input.push_back(0);
      // Besides the shared byte edit, a new patch record of 8 bytes at an
      // offset of the first 4.8 KB, so that runs reach fields no seed names.
      if (rng() % 5 == 0) {
        // The high byte is at most 18, so the largest offset is 18 * 256 + 255 = 4863.
        input.insert(input.end(), {uint8_t(rng()), uint8_t(rng() % 19), uint8_t(8)});
      } else {
        pk::fuzz::MutateByte(input, rng() % input.size(), rng);
      }
    }
    favorite_details_fuzz_one(input.data(), input.size());
  }
  favorite_details_fuzz_teardown();
}

}  // namespace
#endif
