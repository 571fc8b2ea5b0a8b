// The favourites list fuzz entry (see favourites_fuzz_target.h), and its
// fixed-budget run in the test program.
#include "favourites_fuzz_target.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "printer_interface/favourites/favorites_state.h"
#include "printer_interface/fuzz_interface_setup.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/device_model.h"
#include "settings/services/module_state.h"
#include "settings/store/printer_id.h"
#include "settings/store/user_store.h"
#include "support/fuzz_mutate.h"
#include "support/fuzz_model_strings.h"

namespace {

// Turns a byte string into registry values under the user's favourites key, has the list loaded
// from them, and traps when the result breaks a bound or leaves global memory allocated. Setup has
// to come first: it opens the printer and model and fills the globals with the key path and
// default settings that a run reads. A run deletes the key before writing, so values of the
// previous input do not mix with the new ones. The libFuzzer entries and the gtest case drive the
// same run function.
constexpr const char16_t* kFavoriteValues[] = {u"User%2dSelName", u"User%2dSelComment", u"User%2dSelFlag",
                                               u"User%2dDEVMODE"};

HANDLE g_printer = nullptr;
HMODULE g_own = nullptr;
DeviceModel* g_model = nullptr;
std::vector<uint8_t> g_devMode, g_settings;
std::u16string g_favorites;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Creates the key on first use and reopens it afterwards. A second record for the same value name
// overwrites the first, which the later seeds rely on. If the key cannot be created, the value is
// skipped.
void Put(const WCHAR* name, DWORD type, const BYTE* bytes, DWORD size) {
  static const BYTE kNone = 0;
  HKEY key = nullptr;
  if (RegCreateKeyW(HKEY_CURRENT_USER, g_favorites.c_str(), &key) != ERROR_SUCCESS) return;
  RegSetValueExW(key, name, 0, type, bytes ? bytes : &kNone, size);
  RegCloseKey(key);
}

}  // namespace

bool favourites_fuzz_setup() {
  if (!pk::fuzz::InstallModelStrings()) return false;
  if (!pk::fuzz::CopyBuiltFile(PK_DEFAULT_MODEL_STRINGS, std::u16string(PK_DRIVER_FOLDER) + u"ORVPK100.vbn"))
    return false;
  if (!pk::fuzz::OpenInterfaceWithOwnStrings(u"FavouritesOwn.vbn", &g_own, &g_printer)) return false;
  g_model = OpenDeviceModel(g_printer);
  if (!g_model) return false;
  PrinterId id;
  if (!ReadPrinterId(g_printer, &id) && (!MakePrinterId(g_printer, &id) || !WritePrinterIdIfMissing(g_printer, &id)))
    return false;
  WCHAR stamps[kUserKeyPathChars] = {};
  if (!GetStampsKeyPath(g_printer, stamps, kUserKeyPathChars, kStampsKey)) return false;
  g_favorites = stamps;
  // The favourites key is a sibling of the stamps key, so only the last path part is swapped.
  g_favorites.resize(g_favorites.size() - 6);  // "Stamps"
  g_favorites += u"Favorite";
  g_devMode.assign(kWorkingDevModeSize, 0);
  g_settings.assign(kPrinterSettingsBlockSize, 0);
  return BuildDefaultSettings(g_model, g_devMode.data(), g_settings.data(), PK_DEFAULT_PRINTER_NAME) == 1;
}

// Closes the model before the printer it was opened from, and skips handles that setup did not get
// as far as opening.
void favourites_fuzz_teardown() {
  if (g_model) CloseDeviceModel(g_model);
  g_model = nullptr;
  if (g_printer) ClosePrinter(g_printer);
  g_printer = nullptr;
  ReleaseModule();
  if (g_own) FreeLibrary(g_own);
  g_own = nullptr;
  pk::fuzz::FreeModelStrings();
}

void favourites_fuzz_one(const uint8_t* data, size_t size) {
  DeleteRegistryTree(HKEY_CURRENT_USER, g_favorites.c_str());
  // Needs a whole four-byte header, so up to three stray bytes at the end are ignored. The bytes
  // 00 00 03 02 AA BB give target 0, number 1, type 3 and length 2, and move on by 6.
  for (size_t at = 0; at + 4 <= size;) {
    const int target = data[at] % 6;
    const int n = 1 + data[at + 1] % 30;
    const DWORD type = data[at + 2] % 12;
    // Cut to what is left of the input; the loop condition keeps the subtraction from wrapping. A
    // length byte of 200 with 5 bytes left gives 5 and ends the loop.
    const size_t length = std::min<size_t>(data[at + 3], size - at - 4);
    const BYTE* bytes = data + at + 4;
    at += 4 + length;
    if (target == 0) {
      Put(u"UserIndex", type, bytes, static_cast<DWORD>(length));
    } else if (target == 1) {
      Put(u"UserSelPosition", type, bytes, static_cast<DWORD>(length));
    } else {
      WCHAR name[32];
      // %2d pads with a blank, not a zero: target 4 with number 7 gives "User 7SelFlag", with
      // number 12 "User12SelFlag".
      wnsprintfW(name, 32, kFavoriteValues[target - 2], n);
      if (target == 5) {
        // The defaults with a patch, so that the model name usually matches.
        std::vector<uint8_t> dm = g_devMode;
        if (length >= 2) {
          // Low byte first: 66 00 patches from offset 102. Patch bytes that would fall past the
          // end are dropped, so the buffer keeps its size.
          size_t offset = bytes[0] | (size_t(bytes[1]) << 8);
          for (size_t i = 2; i < length && offset < dm.size(); ++i, ++offset) dm[offset] = bytes[i];
        }
        // Only REG_BINARY stores the whole structure; with another type just its first `length`
        // bytes go in.
        Put(name, type, dm.data(), type == REG_BINARY ? static_cast<DWORD>(dm.size()) : static_cast<DWORD>(length));
      } else {
        Put(name, type, bytes, static_cast<DWORD>(length));
      }
    }
  }

  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  FavoritesState favorites{};
  std::vector<uint8_t> devMode = g_devMode;
  const int loaded = LoadSheetFavorites(&favorites, g_printer, g_model, devMode.data(), g_settings.data());
  Check(loaded == 0 || loaded == 1);
  const int count = FavoriteEntryCount(&favorites);
  Check(count >= 0 && count <= kMaxFavorites);
  Check(count == 0 || favorites.selectedPosition < static_cast<DWORD>(count));
  for (int i = 0; i < count; ++i) {
    const FavoriteEntry* entry = FavoriteEntryAt(&favorites, i);
    Check(entry && entry->number >= 1 && entry->number <= kMaxFavorites);
    // The name has a fixed capacity, while a comment is a global block of its own, so its
    // terminator is looked for within that block's size.
    Check(pk::fuzz::TerminatedWithin(entry->name, kFavoriteNameChars) && entry->comment &&
          pk::fuzz::TerminatedWithin(entry->comment, GlobalSize(entry->comment) / sizeof(WCHAR)));
    Check(FavoriteDrawnLength(entry->name) <= 32);
    // Stored names may repeat, so the lookup may stop at an earlier entry; it must not land on a
    // later one.
    Check(FindFavoriteEntry(&favorites, entry->name) <= i);
  }
  WORD numbers[kMaxFavorites] = {};
  for (int i = 0; i < count; ++i) numbers[i] = static_cast<WORD>(FavoriteEntryAt(&favorites, i)->number);
  const DWORD free = LowestFreeFavoriteNumber(numbers, count);
  Check(free != kLastUsedFavoriteNumber && free <= kMaxFavorites);
  FreeFavoriteEntries(&favorites);
  Check(favorites.entries == nullptr);
  Check(pk::seams::GlobalLiveBlocks() == blocks);
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pk::seams::UseTemporaryMachineRoot();
  Check(favourites_fuzz_setup());
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  favourites_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <random>

namespace {

// Writes the layout favourites_fuzz_one parses. The number goes in less one because the parser
// adds it back: 3 is stored as 2. The size has to fit one byte, so a record carries at most 255
// bytes.
void Record(std::vector<uint8_t>* input, uint8_t target, uint8_t n, uint8_t type, const std::vector<uint8_t>& bytes) {
  input->insert(input->end(), {target, static_cast<uint8_t>(n - 1), type, static_cast<uint8_t>(bytes.size())});
  input->insert(input->end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> Text(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t c : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

TEST(FavouritesFuzz, FixedBudgetRunsClean) {
  pk::seams::UseTemporaryMachineRoot();
  ASSERT_TRUE(favourites_fuzz_setup());
  // Seeds: no index (the presets installed), a user favourite beside number
  // 1, numbers out of range and a position beyond the list, a long name
  // without its terminator, and a stored DEVMODE of another model.
  std::vector<std::vector<uint8_t> > seeds(5);
  Record(&seeds[1], 0, 1, REG_BINARY, {3, 0, 1, 0, 0, 0});
  Record(&seeds[1], 1, 1, REG_DWORD, {1, 0, 0, 0});
  for (uint8_t n : {1, 3}) {
    Record(&seeds[1], 5, n, REG_BINARY, {0, 0});
    Record(&seeds[1], 2, n, REG_SZ, Text(n == 1 ? u"Standard" : u"Mine"));
    Record(&seeds[1], 3, n, REG_SZ, Text(u"Comment"));
    Record(&seeds[1], 4, n, REG_DWORD, {static_cast<uint8_t>(n == 3), 0, 0, 0});
  }
  seeds[2] = seeds[1];
  // As 16-bit words: 29, 3, 65535, 1 and a second 3. This replaces the index copied from seeds[1],
  // because it is written later under the same value name.
  Record(&seeds[2], 0, 1, REG_BINARY, {29, 0, 3, 0, 0xFF, 0xFF, 1, 0, 3, 0});
  Record(&seeds[2], 1, 1, REG_DWORD, {40, 0, 0, 0});
  seeds[3] = seeds[1];
  std::vector<uint8_t> name;
  for (int i = 0; i < 60; ++i) name.insert(name.end(), {0xB1, 0x03});
  Record(&seeds[3], 2, 3, REG_SZ, name);
  seeds[4] = seeds[1];
  Record(&seeds[4], 5, 3, REG_BINARY, {0x66, 0x00, 'X', 0, 'Y', 0});
  for (const auto& seed : seeds) favourites_fuzz_one(seed.data(), seed.size());
  std::mt19937 rng(103);
  for (int iter = 0; iter < 120; ++iter) {
    // Seed 0 is left out: it is empty, and the modulo by input.size() below would divide by zero.
    std::vector<uint8_t> input = seeds[1 + static_cast<size_t>(iter) % (seeds.size() - 1)];
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % input.size();
      pk::fuzz::MutateByte(input, at, rng);
    }
    favourites_fuzz_one(input.data(), input.size());
  }
  favourites_fuzz_teardown();
}

}  // namespace
#endif
