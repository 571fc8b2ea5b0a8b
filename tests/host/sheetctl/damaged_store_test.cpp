// Printers whose stores were damaged, on fresh machine roots: the stored
// DEVMODEs, the printer id, the printer settings block and its size value,
// the user setting record, the favourites index, a stored stamp and the model
// file. Each opens the preferences, document and device sheets and prints the
// test page with one warning that names the damaged store (or fails with a
// message that names it); the favourites selector keeps the presets;
// upgrade-driver repairs the damage and leaves every whole store as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/text/name_text.h"
#include "platform/win/machine/win_registry.h"
#include "platform/win/base/win_seams.h"
#include "tests/host/sheetctl/sheetctl_run.h"
#include "tests/host/sheetctl/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using pk::test::ChildKey;
using pk::test::FindUserKey;
using pk::test::KeyLeaf;
using pk::test::Outcome;
using pk::test::ReadUserValue;
using pk::test::Shell;
using pk::test::UserKeyHolds;
using pk::test::UserSubkeys;
using pk::test::WriteUserValue;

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

// Writes `value` of every per-user key named `key` (any key when null) below
// `path` that holds it.
int WriteUserValues(const std::u16string& path, const char16_t* key, const char16_t* value,
                    const std::vector<BYTE>& bytes) {
  int written = 0;
  if (!path.empty() && (key == nullptr || KeyLeaf(path) == key) && UserKeyHolds(path, value)) {
    WriteUserValue(path, value, bytes);
    ++written;
  }
  for (const auto& child : UserSubkeys(path)) written += WriteUserValues(ChildKey(path, child), key, value, bytes);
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
  const char* beforeSheet = "preferences";
  // The settings name the stamp "Draft" and the stamp page seeded the
  // stamp store, before the damage.
  bool stampStore = false;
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
const char kUserRecordStore[] = "the user's setting info";
// The device sheet's OK stores the user setting record (the owner name).
const char kOwnerAlice[] = "select 1061 #1\ntype 1343 Alice\nok\n";

// The user setting record as stored, changed by `change`.
void DamageUserRecord(const std::function<void(std::vector<BYTE>*)>& change) {
  std::vector<BYTE> record;
  const std::u16string key =
      FindUserKey(u"", [](const std::u16string& path) { return UserKeyHolds(path, u"UserSettingInfo"); });
  ASSERT_FALSE(key.empty());
  ASSERT_TRUE(ReadUserValue(key, u"UserSettingInfo", &record));
  change(&record);
  ASSERT_EQ(WriteUserValues(u"", nullptr, u"UserSettingInfo", record), 1);
}
// The stored stamp "COPY" as stored, changed by `change`.
void DamageStamp(const std::function<void(std::vector<BYTE>*)>& change) {
  const std::u16string stamps = FindUserKey(
      u"", [](const std::u16string& path) { return KeyLeaf(path) == u"Stamps" && UserKeyHolds(path, u"COPY"); });
  ASSERT_FALSE(stamps.empty());
  std::vector<BYTE> stamp;
  ASSERT_TRUE(ReadUserValue(stamps, u"COPY", &stamp));
  ASSERT_EQ(stamp.size(), 308u);
  change(&stamp);
  WriteUserValue(stamps, u"COPY", stamp);
}
const char kStampStore[] = "the stored stamp \"COPY\"";
constexpr size_t kStampModeAt = 208, kStampFontHeightAt = 216;

// A favourite of the user's, added before the damage.
const char kAddMine[] = "page 0\nclick 1355\ntype 1698 Mine\nok\nok\n";
const char kOk[] = "page 0\nselect 1009 Landscape\nok\n";

// The user's own DEVMODE names the stored stamp "Draft" (setting 297, 33
// characters); the first opening of the stamp page then seeds the store.
void NameTheStampDraft() {
  constexpr size_t kStampNameAt = 900;
  StoreUsersDevMode(OwnDevModeWith([](std::vector<BYTE>* dm) {
    const char16_t name[] = u"Draft";
    std::memcpy(dm->data() + kStampNameAt, name, sizeof name);
  }));
}
const char kSeedStamps[] = "answer CANCEL\npage 16\ncancel\n";

template <class Param>
class OnFreshRoot : public pk::test::OnMachineRoot<::testing::TestWithParam<Param>> {
 protected:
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
};
class DamagedStore : public OnFreshRoot<Damage> {
 protected:
  // The stores as the row's first use leaves them, before the damage. The
  // stamp store is seeded once a program for each first use, and the root
  // it leaves copied by the rows that start from it.
  void Prepare(const Damage& d) {
    if (!d.stampStore) {
      ASSERT_NO_FATAL_FAILURE(StartAfter(d.beforeSheet, d.before));
      return;
    }
    static std::map<std::string, std::string> seeded;
    const std::string key = std::string(d.beforeSheet) + "\n" + d.before;
    std::string error;
    if (seeded.count(key)) {
      ASSERT_TRUE(pk::test::CopyRootKeepingTimes(seeded[key], root_, &error)) << error;
      return;
    }
    ASSERT_NO_FATAL_FAILURE(StartAfter(d.beforeSheet, d.before));
    NameTheStampDraft();
    ASSERT_EQ(Sheetctl("document", kSeedStamps).exit, 0);
    // Kept beside the program's scratch files (the case's root goes with
    // the case); the next run rebuilds the store log's index.
    const char* scratch = std::getenv("TEST_TMPDIR");
    std::string kept = std::string(scratch && *scratch ? scratch : "/tmp") + "/stamps-root-XXXXXX";
    ASSERT_NE(mkdtemp(kept.data()), nullptr);
    ASSERT_TRUE(pk::test::CopyRootKeepingTimes(root_, kept, &error)) << error;
    fs::remove(fs::path(kept) / "machine.db-shm");
    seeded[key] = kept;
  }
};
class DamagedInPlace : public OnFreshRoot<int> {};

TEST_P(DamagedStore, SheetsOpenAndTheTestPagePrints) {
  const Damage& d = GetParam();
  // The printer as a first use leaves it: its favourites installed.
  ASSERT_NO_FATAL_FAILURE(Prepare(d));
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

// Every store as bytes, by name: the printer's data values, the two stored
// DEVMODEs, the current user's registry values, and the files of the root by
// their digests (the root holds the driver libraries: a hundred megabytes).
using Stores = std::map<std::string, std::vector<BYTE>>;

void AddUserValues(const std::u16string& path, Stores* out) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256] = {};
    DWORD chars = 256, type = 0, size = 0;
    if (RegEnumValueW(h, i, name, &chars, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::vector<BYTE> bytes(size + 1, BYTE(type));
    DWORD got = size;
    RegQueryValueExW(h, name, nullptr, &type, bytes.data() + 1, &got);
    (*out)["user value " + pk::Utf16ToUtf8(path + u"\\" + name)] = bytes;
  }
  RegCloseKey(h);
  for (const auto& child : UserSubkeys(path)) AddUserValues(ChildKey(path, child), out);
}

Stores ReadStores(const fs::path& root) {
  Stores stores;
  std::vector<pk::spooler::PrinterDataRecord> values;
  EXPECT_TRUE(pk::spooler::ListPrinterData(PK_DEFAULT_PRINTER_NAME, &values));
  for (const auto& v : values) stores["printer data " + pk::Utf16ToUtf8(v.key + u"\\" + v.name)] = v.data;
  for (const bool perUser : {false, true}) {
    std::vector<BYTE> dm;
    if (pk::spooler::ReadRawDevMode(PK_DEFAULT_PRINTER_NAME, perUser, &dm))
      stores[perUser ? "user DEVMODE" : "printer DEVMODE"] = dm;
  }
  AddUserValues(u"", &stores);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(entry.path(), root).string();
    if (!entry.is_regular_file() || rel.rfind("machine.db", 0) == 0 || rel.rfind("run/", 0) == 0) continue;
    stores["file " + rel] = pk::test::FileDigest(entry.path());
  }
  return stores;
}

// The names of the stores of `before` that `now` lacks or holds otherwise,
// those `mayChange` allows aside.
std::vector<std::string> ChangedStores(const Stores& before, const Stores& now,
                                       const std::function<bool(const std::string&)>& mayChange) {
  std::vector<std::string> changed;
  for (const auto& [store, bytes] : before)
    if (!mayChange(store) && (!now.count(store) || now.at(store) != bytes)) changed.push_back(store);
  return changed;
}

// The stores a repair of the store the warning names may write.
bool RepairMayWrite(const std::string& store, const char* damaged) {
  const std::string d = damaged;
  if (d.find("DEVMODE") != std::string::npos)
    return store == (d.find("user's") != std::string::npos ? "user DEVMODE" : "printer DEVMODE");
  if (d.find("printer id") != std::string::npos) return store == "printer data \\PRNID";
  if (d.find("settings block") != std::string::npos) return store.rfind("printer data \\PrinterData", 0) == 0;
  if (d.find("setting info") != std::string::npos) return store.find("UserSettingInfo") != std::string::npos;
  if (d.find("stored stamp") != std::string::npos) {
    const size_t name = d.find('"') + 1;
    return store.ends_with("\\Stamps\\" + d.substr(name, d.find('"', name) - name));
  }
  return false;
}

// upgrade-driver stores the damaged store again and says so once; the next
// sheet and job find nothing to warn about, and every store that was whole
// is byte for byte as before.
// The spooler's and the printer's stores; the favourites are the user's, and
// a sheet rebuilds them.
class UpgradeRepairs : public DamagedStore {};

TEST_P(UpgradeRepairs, UpgradeDriverStoresItAgain) {
  const Damage& d = GetParam();
  ASSERT_NO_FATAL_FAILURE(Prepare(d));
  const Stores whole = ReadStores(root_);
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
  const Stores now = ReadStores(root_);
  const auto mayWrite = [&](const std::string& store) { return RepairMayWrite(store, d.store); };
  EXPECT_EQ(ChangedStores(whole, now, mayWrite), std::vector<std::string>{});
  for (const auto& [store, bytes] : now) EXPECT_TRUE(whole.count(store) || mayWrite(store)) << store << " added";

  const Outcome after = Sheetctl("preferences", "cancel\n");
  EXPECT_EQ(after.exit, 0);
  EXPECT_EQ(after.err.find("warning:"), std::string::npos) << after.err;
  const fs::path job = dir_ / "job.prn", printed = dir_ / "gdihost.txt";
  EXPECT_EQ(Shell(std::string(PK_GDIHOST_PATH) + " -q --root '" + root_ + "' --test-page -o '" + job.string() +
                  "' 2> '" + printed.string() + "'"),
            0);
  EXPECT_EQ(pk::test::Slurp(printed), "");
}

// On a root where nothing is damaged, upgrade-driver changes no store: the
// printer's and the user's stores, favourites and stamps included, are byte
// for byte as the sheets left them, and it names nothing.
TEST_F(DamagedInPlace, UpgradeOnAWholeRootLeavesEveryStoreAsItWas) {
  ASSERT_NO_FATAL_FAILURE(StartAfter("preferences", "cancel\n"));
  ASSERT_EQ(Sheetctl("device", "cancel\n").exit, 0);
  const Stores whole = ReadStores(root_);
  ASSERT_FALSE(whole.empty());
  const fs::path out = dir_ / "upgrade.txt", err = dir_ / "upgrade-err.txt";
  ASSERT_EQ(Shell(std::string(PK_SPOOLCTL_PATH) + " --root '" + root_ + "' upgrade-driver > '" + out.string() +
                  "' 2> '" + err.string() + "'"),
            0);
  EXPECT_EQ(pk::test::Slurp(out), "KZ TRD Printer\tupgraded\n");
  EXPECT_EQ(pk::test::Slurp(err).find("repaired"), std::string::npos) << pk::test::Slurp(err);
  const Stores now = ReadStores(root_);
  EXPECT_EQ(ChangedStores(whole, now, [](const std::string&) { return false; }), std::vector<std::string>{});
  for (const auto& [store, bytes] : now) EXPECT_TRUE(whole.count(store)) << store << " added";
}

// The model file damaged in place at its own size (every 997th byte
// flipped): each sheet and the job either go on or stop with a message that
// names the file; upgrade-driver installs the build's file again, names it,
// and leaves every other store as it was.
TEST_F(DamagedInPlace, NamedEverywhereAndInstalledAgainByUpgrade) {
  ASSERT_NO_FATAL_FAILURE(StartAfter("preferences", kOk));
  const Stores whole = ReadStores(root_);
  fs::path model;
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    if (entry.path().extension() == ".DDD") model = entry.path();
  ASSERT_FALSE(model.empty());
  {
    std::fstream f(model, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
    for (size_t at = 64; at < bytes.size(); at += 997) bytes[at] = char(~bytes[at]);
    f.seekp(0);
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  const std::string file = model.filename().string();
  for (const char* sheet : {"preferences", "document", "device"}) {
    const Outcome run = Sheetctl(sheet, "pages\ncancel\n");
    EXPECT_NE(run.err.find(file), std::string::npos) << sheet << ": " << run.err;
  }
  const fs::path job = dir_ / "job.prn", err = dir_ / "gdihost.txt";
  const std::string print = std::string(PK_GDIHOST_PATH) + " -q --root '" + root_ + "' --test-page -o '" +
                            job.string() + "' 2> '" + err.string() + "'";
  Shell(print);
  EXPECT_NE(pk::test::Slurp(err).find(file), std::string::npos) << pk::test::Slurp(err);

  const fs::path out = dir_ / "upgrade.txt";
  ASSERT_EQ(
      Shell(std::string(PK_SPOOLCTL_PATH) + " --root '" + root_ + "' upgrade-driver > '" + out.string() + "' 2>&1"), 0);
  EXPECT_NE(pk::test::Slurp(out).find(file), std::string::npos) << pk::test::Slurp(out);
  EXPECT_EQ(ChangedStores(whole, ReadStores(root_), [](const std::string&) { return false; }),
            std::vector<std::string>{});
  const Outcome after = Sheetctl("document", "pages\ncancel\n");
  EXPECT_EQ(after.exit, 0);
  EXPECT_EQ(after.err, "");
  ASSERT_EQ(Shell(print), 0);
  EXPECT_EQ(pk::test::Slurp(err), "");
  EXPECT_EQ(Shell(std::string(PK_JOBCHECK_PATH) + " --pages 1 --size 6816x4762 '" + job.string() + "' > /dev/null"), 0);
}

// A stored stamp whose text does not end, opened through the stamp page of
// the document sheet: the page compares the stamp the settings name with the
// stored one, the user takes the stored one (Cancel), and the damage is named
// once with the standard stamp ("URGENT") standing in, where the text was cut
// to its field and taken as stored.
TEST_F(DamagedInPlace, StoredStampWhoseTextDoesNotEndIsNamed) {
  ASSERT_NO_FATAL_FAILURE(StartAfter("preferences", kOk));
  NameTheStampDraft();
  // The first opening seeds the stamp store.
  ASSERT_EQ(Sheetctl("document", kSeedStamps).exit, 0);
  const std::u16string stamps = FindUserKey(
      u"", [](const std::u16string& path) { return path.ends_with(u"\\Stamps") && UserKeyHolds(path, u"Draft"); });
  ASSERT_FALSE(stamps.empty());
  std::vector<BYTE> draft;
  ASSERT_TRUE(ReadUserValue(stamps, u"Draft", &draft));
  ASSERT_EQ(draft.size(), 308u);
  std::fill(draft.begin() + 66, draft.begin() + 196, BYTE{0x41});  // the text and the bytes after it
  WriteUserValue(stamps, u"Draft", draft);

  const Outcome run = Sheetctl("document", "answer CANCEL\npage 16\ndump\ncancel\n");
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(Warnings(run.err, "the stored stamp \"Draft\""), 1);
  bool standard = false;
  for (const auto& line : run.lines) standard = standard || line.rfind("1548\tEdit\t\"URGENT\"", 0) == 0;
  EXPECT_TRUE(standard) << run.err;
}

// Deletes `value` of every per-user key below `path` that holds it: the
// number deleted.
int DeleteUserValues(const std::u16string& path, const char16_t* value) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return 0;
  int deleted = RegDeleteValueW(h, value) == ERROR_SUCCESS ? 1 : 0;
  RegCloseKey(h);
  for (const auto& child : UserSubkeys(path)) deleted += DeleteUserValues(ChildKey(path, child), value);
  return deleted;
}

// A per-user key written before keys recorded their printer's name is taken
// over when a sheet opens (Cancel too), not only at installation: the
// printer id damaged afterwards still finds the user's favourite.
TEST_F(DamagedInPlace, KeyOfAnEarlierVersionIsTakenOverWhenASheetOpens) {
  ASSERT_NO_FATAL_FAILURE(StartAfter("preferences", kAddMine));
  ASSERT_EQ(DeleteUserValues(u"", u"PrinterName"), 1);
  ASSERT_EQ(Sheetctl("document", "cancel\n").exit, 0);
  DamagePrinterId([](std::vector<BYTE>* id) { (*id)[3] ^= 0x04; });
  const Outcome run = Sheetctl("preferences", "page 0\ndump\ncancel\n");
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(Warnings(run.err, kPrinterIdStore), 1);
  bool kept = false;
  for (const auto& line : run.lines)
    kept = kept || (line.rfind("1013\tComboBox\t", 0) == 0 && line.find("\tlines=9\t") != std::string::npos);
  EXPECT_TRUE(kept) << "the favourite \"Mine\" was lost";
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
// A stored stamp the settings do not name: the store the first opening of
// the stamp page seeds with the built-in stamps.
const Damage kStampStores[] = {
    Damage{"StampByteFlipped", [] { DamageStamp([](std::vector<BYTE>* s) { (*s)[kStampModeAt] ^= 0xFF; }); },
           kStampStore, kOk, 8, "preferences", true},
    Damage{"StampCutShort", [] { DamageStamp([](std::vector<BYTE>* s) { s->resize(150); }); }, kStampStore, kOk, 8,
           "preferences", true},
    Damage{"StampRandom", [] { DamageStamp([](std::vector<BYTE>* s) { *s = Random(308, 23); }); }, kStampStore, kOk, 8,
           "preferences", true},
    // Whole but for a font height no job can draw.
    Damage{"StampFontHeightOutOfRange",
           [] {
             DamageStamp([](std::vector<BYTE>* s) {
               const LONG height = 5000;
               std::memcpy(s->data() + kStampFontHeightAt, &height, sizeof height);
             });
           },
           kStampStore, kOk, 8, "preferences", true},
};
// The user setting record of the device sheet's OK.
const Damage kUserRecordCut{"UserRecordCut",
                            [] { DamageUserRecord([](std::vector<BYTE>* r) { r->resize(10); }); },
                            kUserRecordStore,
                            kOwnerAlice,
                            8,
                            "device"};
// Damage whose warning names the store, with nothing to store again.
const Damage kReadAroundStores[] = {
    kUserRecordCut,
    Damage{"UserRecordEmptied", [] { DamageUserRecord([](std::vector<BYTE>* r) { r->clear(); }); }, kUserRecordStore,
           kOwnerAlice, 8, "device"},
    Damage{"UserRecordTextsDoNotEnd",
           [] { DamageUserRecord([](std::vector<BYTE>* r) { std::fill(r->begin(), r->end(), BYTE{0x41}); }); },
           kUserRecordStore, kOwnerAlice, 8, "device"},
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

// A stored DEVMODE (the user's own, or the printer's) of the right sizes and
// identity whose values the driver refuses reaches the job too: the spooler
// hands it out as the DEVMODE an application prints with. The job runs on
// the printer's values for them, and its output names them.
constexpr size_t kDefaultDeviceFontAt = 2590;  // setting 384, two bytes
struct RefusedValues {
  const char* name;
  std::function<void(std::vector<BYTE>*)> change;
  bool printers = false;  // the printer's DEVMODE, the user having none of their own
};
void PrintTo(const RefusedValues& r, std::ostream* os) { *os << r.name; }

class JobOnRefusedValues : public OnFreshRoot<RefusedValues> {};

TEST_P(JobOnRefusedValues, PrintsOnThePrintersValuesAndNamesThem) {
  ASSERT_NO_FATAL_FAILURE(StartAfter("preferences", kOk));
  const std::vector<BYTE> damaged = OwnDevModeWith(GetParam().change);
  if (GetParam().printers) {
    StorePrintersDevMode(&damaged);
    ASSERT_EQ(pk::spooler::StoreRawDevMode(PK_DEFAULT_PRINTER_NAME, nullptr, true), 0u);
  } else {
    StoreUsersDevMode(damaged);
  }
  const fs::path job = dir_ / "job.prn", err = dir_ / "gdihost.txt";
  EXPECT_EQ(Shell(std::string(PK_GDIHOST_PATH) + " --root '" + root_ + "' --test-page -o '" + job.string() + "' 2> '" +
                  err.string() + "'"),
            0);
  const std::string said = pk::test::Slurp(err);
  EXPECT_EQ(said.find("failed"), std::string::npos) << said;
  const size_t note = said.find("warning: the job's DEVMODE holds values the driver refuses (");
  ASSERT_NE(note, std::string::npos) << said;
  EXPECT_NE(said.find("384", note), std::string::npos) << said;
  // Landscape, chosen before the damage and in a field the driver accepts,
  // stays: the page lies on its side.
  EXPECT_EQ(Shell(std::string(PK_JOBCHECK_PATH) + " --pages 1 --size 6816x4762 '" + job.string() + "' > /dev/null"), 0);
}

const RefusedValues kRefusedValues[] = {
    {"ZeroTailed", [](std::vector<BYTE>* dm) { std::fill(dm->begin() + 1500, dm->end(), BYTE{0}); }},
    {"DefaultDeviceFontZero",
     [](std::vector<BYTE>* dm) { std::fill_n(dm->begin() + kDefaultDeviceFontAt, 2, BYTE{0}); }},
    {"PrintersDefaultDeviceFontZero",
     [](std::vector<BYTE>* dm) { std::fill_n(dm->begin() + kDefaultDeviceFontAt, 2, BYTE{0}); }, true},
};
INSTANTIATE_TEST_SUITE_P(StoredDevMode, JobOnRefusedValues, ::testing::ValuesIn(kRefusedValues),
                         [](const ::testing::TestParamInfo<RefusedValues>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(SpoolerAndPrinter, DamagedStore, ::testing::ValuesIn(kSpoolerAndPrinterStores), DamageName);
INSTANTIATE_TEST_SUITE_P(Favourites, DamagedStore, ::testing::ValuesIn(kFavoriteStores), DamageName);
INSTANTIATE_TEST_SUITE_P(ReadAround, DamagedStore, ::testing::ValuesIn(kReadAroundStores), DamageName);
INSTANTIATE_TEST_SUITE_P(SpoolerAndPrinter, UpgradeRepairs, ::testing::ValuesIn(kSpoolerAndPrinterStores), DamageName);
INSTANTIATE_TEST_SUITE_P(Stamps, DamagedStore, ::testing::ValuesIn(kStampStores), DamageName);
INSTANTIATE_TEST_SUITE_P(Stamps, UpgradeRepairs, ::testing::ValuesIn(kStampStores), DamageName);
INSTANTIATE_TEST_SUITE_P(UserRecord, UpgradeRepairs, ::testing::Values(kUserRecordCut), DamageName);

}  // namespace
