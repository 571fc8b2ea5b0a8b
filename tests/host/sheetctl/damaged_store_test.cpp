// Printers whose stores were damaged, on fresh machine roots: the stored
// DEVMODE, the printer settings block and the favourites index. Each opens
// the preferences, document and device sheets and prints the test page with
// one warning that names the damaged store (or fails with a message that
// names it); the favourites selector keeps the presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/win_registry.h"
#include "platform/win/win_seams.h"
#include "tests/host/sheetctl/sheetctl_run.h"

namespace {

namespace fs = std::filesystem;
using pk::test::Outcome;
using pk::test::Shell;

constexpr WORD kDriverVersion = 0x3204;
constexpr size_t kDriverDevModeSize = 2628;

std::vector<BYTE> Random(size_t n, unsigned seed) {
  std::vector<BYTE> bytes(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<BYTE>(seed >> 16);
  }
  return bytes;
}

void PutWord(std::vector<BYTE>* bytes, size_t at, WORD value) { std::memcpy(bytes->data() + at, &value, 2); }

void StorePrintersDevMode(const std::vector<BYTE>* bytes) {
  ASSERT_EQ(pk::spooler::StoreRawDevMode(PK_DEFAULT_PRINTER_NAME, bytes, false), 0u);
}
void StoreUsersDevMode(const std::vector<BYTE>& bytes) {
  ASSERT_EQ(pk::spooler::StoreRawDevMode(PK_DEFAULT_PRINTER_NAME, &bytes, true), 0u);
}

// The spooler's DEVMODE followed by `extra` random bytes, its dmDriverExtra
// claiming `claimed`.
std::vector<BYTE> DevModeClaiming(size_t extra, WORD claimed, WORD driverVersion = 0) {
  std::vector<BYTE> head;
  EXPECT_TRUE(pk::spooler::ReadRawDevMode(PK_DEFAULT_PRINTER_NAME, false, &head));
  head.resize(sizeof(DEVMODEW));
  std::vector<BYTE> tail = Random(extra, 7);
  head.insert(head.end(), tail.begin(), tail.end());
  PutWord(&head, offsetof(DEVMODEW, dmDriverExtra), claimed);
  if (driverVersion) PutWord(&head, offsetof(DEVMODEW, dmDriverVersion), driverVersion);
  return head;
}

void WritePrinterValue(const char16_t* name, const std::vector<BYTE>& bytes) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &h, &all));
  EXPECT_EQ(SetPrinterDataW(h, name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())), 0u);
  ClosePrinter(h);
}

// Writes `value` of every per-user key named `key` below `path` that holds it.
int WriteUserValues(const std::u16string& path, const char16_t* key, const char16_t* value,
                    const std::vector<BYTE>& bytes) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return 0;
  int written = 0;
  const size_t slash = path.find_last_of(u'\\');
  const std::u16string leaf = slash == std::u16string::npos ? path : path.substr(slash + 1);
  if (leaf == key && RegQueryValueExW(h, value, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
    EXPECT_EQ(RegSetValueExW(h, value, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())), 0);
    ++written;
  }
  std::vector<std::u16string> children;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256] = {};
    DWORD chars = 256;
    if (RegEnumKeyExW(h, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.push_back(name);
  }
  RegCloseKey(h);
  for (const auto& child : children)
    written += WriteUserValues(path.empty() ? child : path + u"\\" + child, key, value, bytes);
  return written;
}

void WriteFavoriteIndex(const std::vector<BYTE>& bytes) {
  ASSERT_EQ(WriteUserValues(u"", u"Favorite", u"UserIndex", bytes), 1);
}

struct Damage {
  const char* name;
  std::function<void()> apply;
  const char* store;  // what the warning names
  // What the first sheet does before the damage, and the lines the
  // favourites selector shows after it.
  const char* before = "cancel\n";
  int favourites = 8;
};

// The printer id as stored, changed by `change`.
void DamagePrinterId(const std::function<void(std::vector<BYTE>*)>& change) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &h, &all));
  std::vector<BYTE> id(16);
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(h, u"PRNID", &type, id.data(), 16, &needed), 0u);
  ASSERT_EQ(needed, 16u);
  change(&id);
  EXPECT_EQ(SetPrinterDataW(h, u"PRNID", REG_BINARY, id.data(), static_cast<DWORD>(id.size())), 0u);
  ClosePrinter(h);
}

// The DEVMODE OK on the preferences stored, its private part changed by
// `change`.
std::vector<BYTE> OwnDevModeWith(const std::function<void(std::vector<BYTE>*)>& change) {
  std::vector<BYTE> dm;
  EXPECT_TRUE(pk::spooler::ReadRawDevMode(PK_DEFAULT_PRINTER_NAME, true, &dm));
  EXPECT_EQ(dm.size(), kDriverDevModeSize);
  change(&dm);
  return dm;
}
void FlipEveryEighth(std::vector<BYTE>* dm) {
  for (size_t at = 220 + 40; at < dm->size(); at += 8) (*dm)[at] ^= 0xFF;
}
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

const char kDevModeStore[] = "the printer's stored DEVMODE";
const char kUserDevModeStore[] = "the user's own stored DEVMODE";
const char kSettingsStore[] = "the printer settings block";
const char kFavoritesStore[] = "the favourites index";
const char kPrinterIdStore[] = "the printer id";
const char kSizeStore[] = "the size of the printer settings block";
// A favourite of the user's, added before the damage.
const char kAddMine[] = "page 0\nclick 1355\ntype 1698 Mine\nok\nok\n";
const char kOk[] = "page 0\nselect 1009 Landscape\nok\n";

class DamagedStore : public ::testing::TestWithParam<Damage> {
 protected:
  void SetUp() override {
    root_ = pk::seams::UseTemporaryMachineRoot();
    dir_ = fs::path(root_) / "run";
    fs::create_directories(dir_);
  }
  void TearDown() override { pk::seams::ResetAll(); }
  Outcome Sheetctl(const std::string& sheet, const std::string& commands) {
    return pk::test::RunSheetctl(root_, dir_, sheet, commands, false);
  }
  // At most one warning, and that one names the store.
  static int Warnings(const std::string& err, const char* store) {
    int count = 0;
    for (size_t at = err.find("warning: "); at != std::string::npos; at = err.find("warning: ", at + 1)) {
      EXPECT_NE(err.find(store, at), std::string::npos) << err;
      ++count;
    }
    EXPECT_LE(count, 1) << err;
    return count;
  }
  std::string root_;
  fs::path dir_;
};

TEST_P(DamagedStore, SheetsOpenAndTheTestPagePrints) {
  const Damage& d = GetParam();
  // The printer as a first use leaves it: its favourites installed.
  ASSERT_EQ(Sheetctl("preferences", d.before).exit, 0);
  d.apply();
  int warnings = 0;
  for (const char* sheet : {"preferences", "document"}) {
    const Outcome run = Sheetctl(sheet, "page 0\ndump\ncancel\n");
    ASSERT_EQ(run.exit, 0) << sheet << ": " << run.err;
    warnings += Warnings(run.err, d.store);
    // The favourites selector holds "Standard" and the seven presets.
    bool presets = false;
    for (const auto& line : run.lines) presets = presets || line.rfind("1013\tComboBox\t", 0) == 0;
    EXPECT_TRUE(presets) << sheet;
    for (const auto& line : run.lines) {
      if (line.rfind("1013\tComboBox\t", 0) == 0) {
        EXPECT_NE(line.find("\tlines=" + std::to_string(d.favourites) + "\t"), std::string::npos) << line;
      }
    }
  }
  const Outcome device = Sheetctl("device", "pages\ncancel\n");
  ASSERT_EQ(device.exit, 0) << device.err;
  warnings += Warnings(device.err, d.store);

  const fs::path job = dir_ / "job.prn", err = dir_ / "gdihost.txt";
  ASSERT_EQ(Shell(std::string(PK_GDIHOST_PATH) + " -q --root '" + root_ + "' --test-page -o '" + job.string() +
                  "' 2> '" + err.string() + "'"),
            0)
      << pk::test::Slurp(err);
  warnings += Warnings(pk::test::Slurp(err), d.store);
  EXPECT_EQ(Shell(std::string(PK_JOBCHECK_PATH) + " --pages 1 '" + job.string() + "' > /dev/null"), 0);
  EXPECT_GE(warnings, 1) << "no program named " << d.store;
}

// upgrade-driver stores the damaged store again and says so once; the next
// sheet and job find nothing to warn about.
// The spooler's and the printer's stores; the favourites are the user's, and
// a sheet rebuilds them.
class UpgradeRepairs : public DamagedStore {};

TEST_P(UpgradeRepairs, UpgradeDriverStoresItAgain) {
  const Damage& d = GetParam();
  ASSERT_EQ(Sheetctl("preferences", d.before).exit, 0);
  d.apply();
  const fs::path out = dir_ / "upgrade.txt", err = dir_ / "upgrade-err.txt";
  ASSERT_EQ(Shell(std::string(PK_SPOOLCTL_PATH) + " --root '" + root_ + "' upgrade-driver > '" + out.string() +
                  "' 2> '" + err.string() + "'"),
            0);
  EXPECT_EQ(pk::test::Slurp(out), "KZ TRD Printer\tupgraded\n");
  const std::string said = pk::test::Slurp(err);
  const size_t repaired = said.find("repaired");
  ASSERT_NE(repaired, std::string::npos) << said;
  EXPECT_NE(said.rfind(d.store, repaired), std::string::npos) << said;
  // The store it repairs is named once, by its repair: no line of the same
  // run sends the user to the command that is running.
  EXPECT_EQ(said.find("upgrade-driver repairs it"), std::string::npos) << said;
  EXPECT_EQ(said.find(d.store), said.rfind(d.store)) << said;

  const Outcome after = Sheetctl("preferences", "cancel\n");
  EXPECT_EQ(after.exit, 0);
  EXPECT_EQ(after.err.find("warning:"), std::string::npos) << after.err;
  const fs::path job = dir_ / "job.prn", printed = dir_ / "gdihost.txt";
  EXPECT_EQ(Shell(std::string(PK_GDIHOST_PATH) + " -q --root '" + root_ + "' --test-page -o '" + job.string() +
                  "' 2> '" + printed.string() + "'"),
            0);
  EXPECT_EQ(pk::test::Slurp(printed), "");
}

const Damage kSpoolerAndPrinterStores[] = {
    Damage{"DevModeNull", [] { StorePrintersDevMode(nullptr); }, kDevModeStore},
    Damage{"DevModeEmpty",
           [] {
             const std::vector<BYTE> none;
             StorePrintersDevMode(&none);
           },
           kDevModeStore},
    Damage{"DevModeHundredZeros",
           [] {
             const std::vector<BYTE> zeros(100, 0);
             StorePrintersDevMode(&zeros);
           },
           kDevModeStore},
    Damage{"DevModeRandomExtra65535",
           [] {
             const std::vector<BYTE> dm = DevModeClaiming(2408, 65535);
             StorePrintersDevMode(&dm);
           },
           kDevModeStore},
    Damage{"DevModeExtraLies",
           [] {
             const std::vector<BYTE> dm = DevModeClaiming(2408, 1000, kDriverVersion);
             StorePrintersDevMode(&dm);
           },
           kDevModeStore},
    Damage{"DevModeOwnSizesRandomPrivatePart",
           [] {
             const std::vector<BYTE> dm = DevModeClaiming(kDriverDevModeSize - 220, 2408, kDriverVersion);
             StorePrintersDevMode(&dm);
           },
           kDevModeStore},
    Damage{"SettingsBlockRandomChunk", [] { WritePrinterValue(u"PrinterData2", Random(768, 11)); }, kSettingsStore},
    // Chunks 3 and 4 hold settings without a stored-value check of their own.
    Damage{"SettingsBlockRandomChunk3", [] { WritePrinterValue(u"PrinterData3", Random(768, 13)); }, kSettingsStore},
    Damage{"SettingsBlockRandomChunk4", [] { WritePrinterValue(u"PrinterData4", Random(536, 17)); }, kSettingsStore},
    // The user's own DEVMODE (stored by OK on the printing preferences).
    Damage{"UserDevModeEmpty", [] { StoreUsersDevMode({}); }, kUserDevModeStore},
    Damage{"UserDevModeHundredZeros", [] { StoreUsersDevMode(std::vector<BYTE>(100, 0)); }, kUserDevModeStore},
    Damage{"UserDevModeExtraLies", [] { StoreUsersDevMode(DevModeClaiming(2408, 1000, kDriverVersion)); },
           kUserDevModeStore},
    Damage{"UserDevModeCutShort",
           [] {
             std::vector<BYTE> dm = DevModeClaiming(kDriverDevModeSize - sizeof(DEVMODEW), 0, kDriverVersion);
             PutWord(&dm, offsetof(DEVMODEW, dmDriverExtra), kDriverDevModeSize - sizeof(DEVMODEW));
             dm.resize(dm.size() / 2);
             StoreUsersDevMode(dm);
           },
           kUserDevModeStore},
    Damage{"UserDevModeOwnSizesRandomPrivatePart",
           [] { StoreUsersDevMode(DevModeClaiming(kDriverDevModeSize - 220, 2408, kDriverVersion)); },
           kUserDevModeStore},
    // Of this driver's sizes and identity, but with values the driver refuses.
    Damage{"UserDevModeEveryEighthPrivateByteFlipped", [] { StoreUsersDevMode(OwnDevModeWith(FlipEveryEighth)); },
           kUserDevModeStore, kOk},
    // The printer id: the user's key and favourites follow it.
    Damage{"PrinterIdByteFlipped", [] { DamagePrinterId([](std::vector<BYTE>* id) { (*id)[3] ^= 0x04; }); },
           kPrinterIdStore, kAddMine, 9},
    Damage{"PrinterIdZeroed", [] { DamagePrinterId([](std::vector<BYTE>* id) { id->assign(16, 0); }); },
           kPrinterIdStore, kAddMine, 9},
    Damage{"PrinterIdCut", [] { DamagePrinterId([](std::vector<BYTE>* id) { id->resize(8); }); }, kPrinterIdStore,
           kAddMine, 9},
    Damage{"PrinterIdEmptied", [] { DamagePrinterId([](std::vector<BYTE>* id) { id->clear(); }); }, kPrinterIdStore,
           kAddMine, 9},
    Damage{"PrinterIdRandom", [] { DamagePrinterId([](std::vector<BYTE>* id) { *id = Random(16, 5); }); },
           kPrinterIdStore, kAddMine, 9},
};
// Damage whose warning names the store, with nothing to store again.
const Damage kReadAroundStores[] = {
    Damage{"SettingsSizeValueCut",
           [] {
             WritePrinterValue(u"PrinterDataSize", {0x18, 0x0B});
           },
           kSizeStore},
    Damage{"SettingsSizeValueRandom", [] { WritePrinterValue(u"PrinterDataSize", Random(4, 19)); }, kSizeStore},
    // The index lost the user's favourite (the presets 1 to 7 left, "Mine"
    // is number 9), or lists a preset twice.
    Damage{"FavoritesIndexLostUsersEntry",
           [] {
             std::vector<BYTE> index(56, 0);
             for (BYTE n = 1; n <= 8; ++n) index[2 * (n - 1)] = n;
             WriteFavoriteIndex(index);
           },
           kFavoritesStore, kAddMine, 9},
    Damage{"FavoritesIndexListsOneTwice",
           [] {
             std::vector<BYTE> index(56, 0);
             for (BYTE n = 1; n <= 8; ++n) index[2 * (n - 1)] = n;
             index[16] = 3;
             WriteFavoriteIndex(index);
           },
           kFavoritesStore},
};
const Damage kFavoriteStores[] = {
    Damage{"FavoritesIndexZero", [] { WriteFavoriteIndex(std::vector<BYTE>(56, 0)); }, kFavoritesStore},
    Damage{"FavoritesIndexRandom", [] { WriteFavoriteIndex(Random(56, 3)); }, kFavoritesStore},
    Damage{"FavoritesIndexTwoBytes",
           [] {
             WriteFavoriteIndex({1, 0});
           },
           kFavoritesStore},
};

std::string DamageName(const ::testing::TestParamInfo<Damage>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(SpoolerAndPrinter, DamagedStore, ::testing::ValuesIn(kSpoolerAndPrinterStores), DamageName);
INSTANTIATE_TEST_SUITE_P(Favourites, DamagedStore, ::testing::ValuesIn(kFavoriteStores), DamageName);
INSTANTIATE_TEST_SUITE_P(ReadAround, DamagedStore, ::testing::ValuesIn(kReadAroundStores), DamageName);
INSTANTIATE_TEST_SUITE_P(SpoolerAndPrinter, UpgradeRepairs, ::testing::ValuesIn(kSpoolerAndPrinterStores), DamageName);

}  // namespace
