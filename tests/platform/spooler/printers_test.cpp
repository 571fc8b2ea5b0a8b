// Printers and their driver records: the fresh root's default printer, the
// levels of GetPrinterW and EnumPrintersW, the driver record, and opening.
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include "platform/win/machine/machine_db.h"
#include "tests/platform/spooler/spooler_test_support.h"

namespace {

using pk::test::FetchBlock;
using pk::test::InBlock;
using pk::test::TextInBlock;
namespace fs = std::filesystem;

class SpoolerPrinters : public pk::test::SpoolerTest {};

TEST_F(SpoolerPrinters, LevelTwoCarriesTheDefaultDevModeInsideTheBlock) {
  HANDLE h = Open();
  std::vector<BYTE> block = FetchBlock([&](LPBYTE p, DWORD n, LPDWORD need) { return GetPrinterW(h, 2, p, n, need); });
  auto info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
  EXPECT_EQ(std::u16string(info->pPrinterName), PK_DEFAULT_PRINTER_NAME);
  EXPECT_EQ(std::u16string(info->pPortName), u"KZJOB:");
  EXPECT_EQ(std::u16string(info->pDriverName), u"KZ TRD Printer Driver");
  EXPECT_EQ(info->Attributes, static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DEFAULT));
  for (const WCHAR* t : {info->pPrinterName, info->pPortName, info->pDriverName, info->pDatatype})
    EXPECT_TRUE(TextInBlock(block, t));
  ASSERT_TRUE(InBlock(block, info->pDevMode, sizeof(DEVMODEW)));
  const DEVMODEW& dm = *info->pDevMode;
  EXPECT_EQ(dm.dmSize, 220);
  EXPECT_EQ(dm.dmDriverExtra, 0);
  EXPECT_EQ(dm.dmSpecVersion, 0x401);
  EXPECT_NE(dm.dmDriverVersion, 0x3204);
  EXPECT_EQ(std::u16string(dm.dmDeviceName), PK_DEFAULT_PRINTER_NAME);
  EXPECT_EQ(dm.dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(dm.dmCopies, 1);
  // Nothing follows the 220 bytes: a reader that trusts fixed offsets of a
  // larger layout reads past the block.
  EXPECT_EQ(reinterpret_cast<const BYTE*>(info->pDevMode) + 220, block.data() + block.size());
}

TEST_F(SpoolerPrinters, LevelsOneFourAndFiveNameThePrinterAndItsAttributes) {
  HANDLE h = Open();
  auto get = [&](DWORD level) {
    return FetchBlock([&](LPBYTE p, DWORD n, LPDWORD need) { return GetPrinterW(h, level, p, n, need); });
  };
  std::vector<BYTE> one = get(1), four = get(4), five = get(5);
  auto i1 = reinterpret_cast<PRINTER_INFO_1W*>(one.data());
  EXPECT_TRUE(TextInBlock(one, i1->pName));
  EXPECT_EQ(std::u16string(i1->pName), PK_DEFAULT_PRINTER_NAME);
  auto i4 = reinterpret_cast<PRINTER_INFO_4W*>(four.data());
  EXPECT_TRUE(TextInBlock(four, i4->pPrinterName));
  EXPECT_EQ(i4->Attributes & PRINTER_ATTRIBUTE_LOCAL, static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL));
  auto i5 = reinterpret_cast<PRINTER_INFO_5W*>(five.data());
  EXPECT_EQ(std::u16string(i5->pPortName), u"KZJOB:");
  EXPECT_EQ(i5->Attributes, i4->Attributes);
}

TEST_F(SpoolerPrinters, BadLevelsHandlesAndShortBuffersAreRefused) {
  HANDLE h = Open();
  DWORD needed = 0, count = 0;
  BYTE buffer[512];
  for (DWORD level : {0u, 3u, 6u}) {
    EXPECT_FALSE(GetPrinterW(h, level, buffer, sizeof buffer, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL)) << level;
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, buffer, sizeof buffer, &needed, &count));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL)) << level;
  }
  for (DWORD level : {1u, 4u}) EXPECT_FALSE(GetPrinterDriverW(h, nullptr, level, buffer, sizeof buffer, &needed));
  // One byte short writes nothing.
  ASSERT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
  std::vector<BYTE> block(needed, 0x5A);
  EXPECT_FALSE(GetPrinterW(h, 2, block.data(), needed - 1, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::count(block.begin(), block.end(), 0x5A), static_cast<long>(block.size()));

  HANDLE closed = Open();
  EXPECT_TRUE(Close(closed));
  HANDLE foreign = reinterpret_cast<HANDLE>(0x1234);
  for (HANDLE bad : {closed, foreign, static_cast<HANDLE>(nullptr)}) {
    EXPECT_FALSE(GetPrinterW(bad, 2, buffer, sizeof buffer, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(GetPrinterDriverW(bad, nullptr, 2, buffer, sizeof buffer, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ClosePrinter(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST_F(SpoolerPrinters, DriverRecordPointsIntoTheDriverFolder) {
  HANDLE h = Open();
  std::vector<BYTE> block =
      FetchBlock([&](LPBYTE p, DWORD n, LPDWORD need) { return GetPrinterDriverW(h, nullptr, 2, p, n, need); });
  ASSERT_EQ(block.size() >= sizeof(DRIVER_INFO_2W), true);
  auto d = reinterpret_cast<DRIVER_INFO_2W*>(block.data());
  EXPECT_EQ(d->cVersion, 3u);
  for (const WCHAR* t : {d->pName, d->pEnvironment, d->pDriverPath, d->pDataFile, d->pConfigFile})
    EXPECT_TRUE(TextInBlock(block, t));
  EXPECT_EQ(std::u16string(d->pName), u"KZ TRD Printer Driver");
  EXPECT_EQ(std::u16string(d->pEnvironment), u"Windows x64");
  EXPECT_EQ(std::u16string(d->pDriverPath), std::u16string(PK_DRIVER_FOLDER) + u"Pelkran.dll");
  EXPECT_EQ(std::u16string(d->pConfigFile), std::u16string(PK_DRIVER_FOLDER) + u"Sumbrel.dll");

  // Level 3 shares the first fields and adds the rest inside its own block.
  std::vector<BYTE> three =
      FetchBlock([&](LPBYTE p, DWORD n, LPDWORD need) { return GetPrinterDriverW(h, u"Windows x64", 3, p, n, need); });
  auto d3 = reinterpret_cast<DRIVER_INFO_3W*>(three.data());
  EXPECT_EQ(std::u16string(d3->pDataFile), std::u16string(d->pDataFile));
  for (const WCHAR* t : {d3->pHelpFile, d3->pDependentFiles, d3->pMonitorName, d3->pDefaultDataType})
    EXPECT_TRUE(TextInBlock(three, t));
  EXPECT_EQ(std::u16string(d3->pDefaultDataType), u"RAW");

  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(h, u"Windows NT x86", 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_UNKNOWN_PRINTER_DRIVER));
}

// The driver record is kept between calls; every change of the row shows in
// the next call: a write of this process, one rolled back, and a commit of
// another connection.
TEST_F(SpoolerPrinters, DriverRecordFollowsEveryChangeOfItsRow) {
  HANDLE h = Open();
  auto dataFile = [&] {
    std::vector<BYTE> block =
        FetchBlock([&](LPBYTE p, DWORD n, LPDWORD need) { return GetPrinterDriverW(h, nullptr, 2, p, n, need); });
    return std::u16string(reinterpret_cast<DRIVER_INFO_2W*>(block.data())->pDataFile);
  };
  auto update = [](sqlite3* db, const char16_t* file) {
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE spl_printers SET data_file = ?1", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_text16(st, 1, file, -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
  };
  const std::u16string first = dataFile();
  EXPECT_EQ(dataFile(), first);

  {
    PkMachineDbTransaction tx(true);
    ASSERT_TRUE(tx.ok());
    update(tx.db(), u"C:\\models\\OWN.DDD");
    // Inside the transaction its own write shows at once.
    EXPECT_EQ(dataFile(), u"C:\\models\\OWN.DDD");
    EXPECT_TRUE(tx.commit());
  }
  EXPECT_EQ(dataFile(), u"C:\\models\\OWN.DDD");

  {
    PkMachineDbTransaction tx(true);
    ASSERT_TRUE(tx.ok());
    update(tx.db(), u"C:\\models\\UNDONE.DDD");
    EXPECT_EQ(dataFile(), u"C:\\models\\UNDONE.DDD");
  }
  EXPECT_EQ(dataFile(), u"C:\\models\\OWN.DDD");

  // Another connection, as another process would write.
  for (const char16_t* file : {u"C:\\models\\OTHER.DDD", u"C:\\models\\AGAIN.DDD"}) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2((root_ + "/machine.db").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(other, 10000);
    update(other, file);
    sqlite3_close_v2(other);
    EXPECT_EQ(dataFile(), file);
    EXPECT_EQ(dataFile(), file);
  }
}

// The stamp of the rows beyond the registry stays the same over the registry
// writes of this process (committed or undone), so that what is kept of the
// spooler's rows outlives them; any other write, a registry write joined to
// a wider transaction, and any commit of another connection change it.
TEST_F(SpoolerPrinters, StampBeyondRegistryPassesOverOnlyThisProcesssRegistryWrites) {
  HANDLE h = Open();
  auto stamp = [] {
    PkMachineDbTransaction tx(false);
    PkMachineDbStamp s;
    EXPECT_TRUE(PkMachineDbStampBeyondRegistry(&s));
    return s;
  };
  auto setUserValue = [](DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Stamped", &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
    RegCloseKey(key);
  };
  auto otherConnection = [&](const char* sql) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2((root_ + "/machine.db").c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(other, 10000);
    EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);
  };
  setUserValue(0);
  struct {
    const char* what;
    std::function<void()> change;
    bool changes;
  } cases[] = {
      {"registry value written", [&] { setUserValue(1); }, false},
      {"registry key deleted", [] { EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Stamped"), 0); }, false},
      {"registry call undone", [] { EXPECT_NE(RegDeleteValueW(HKEY_CURRENT_USER, u"Missing"), 0); }, false},
      {"printer data written",
       [&] {
         const DWORD one = 1;
         EXPECT_EQ(SetPrinterDataW(h, u"Stamped", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), 0u);
       },
       true},
      {"registry write inside a wider transaction",
       [&] {
         PkMachineDbTransaction tx(true);
         setUserValue(2);
         EXPECT_TRUE(tx.commit());
       },
       true},
      {"wider transaction undone", [] { PkMachineDbTransaction tx(true); }, true},
      {"registry row of another connection",
       [&] {
         otherConnection("UPDATE reg_values SET data = zeroblob(4) WHERE rowid = (SELECT max(rowid) FROM reg_values)");
       },
       true},
  };
  for (const auto& c : cases) {
    const PkMachineDbStamp before = stamp();
    c.change();
    EXPECT_EQ(!(stamp() == before), c.changes) << c.what;
  }
}

// What a transaction read after its own write must not be kept once the
// write is undone, however the write joined it.
TEST_F(SpoolerPrinters, StampsInsideAnUndoneWriteAreNotTheStampsAfterIt) {
  HANDLE h = Open();
  auto setUserValue = [] {
    HKEY key = nullptr;
    const DWORD value = 7;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Undone", &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
    RegCloseKey(key);
  };
  auto setPrinterData = [&] {
    const DWORD one = 1;
    EXPECT_EQ(SetPrinterDataW(h, u"Undone", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), 0u);
  };
  struct {
    const char* what;
    bool write;
    PkMachineDbRows rows;
    std::function<void()> change;
  } cases[] = {
      {"registry write joining a read", false, PkMachineDbRows::kAny, setUserValue},
      {"printer data joining a read", false, PkMachineDbRows::kAny, setPrinterData},
      {"printer data joining a registry-only write", true, PkMachineDbRows::kRegistry, setPrinterData},
      {"registry and printer data joining a registry-only write", true, PkMachineDbRows::kRegistry,
       [&] {
         setUserValue();
         setPrinterData();
       }},
  };
  for (const auto& c : cases) {
    PkMachineDbStamp inside, insideBeyond, after, afterBeyond;
    {
      PkMachineDbTransaction tx(c.write, c.rows);
      ASSERT_TRUE(tx.ok());
      c.change();
      ASSERT_TRUE(PkMachineDbStampNow(&inside));
      ASSERT_TRUE(PkMachineDbStampBeyondRegistry(&insideBeyond));
    }
    {
      PkMachineDbTransaction tx(false);
      ASSERT_TRUE(PkMachineDbStampNow(&after));
      ASSERT_TRUE(PkMachineDbStampBeyondRegistry(&afterBeyond));
    }
    EXPECT_FALSE(inside == after) << c.what;
    EXPECT_FALSE(insideBeyond == afterBeyond) << c.what;
    DWORD type = 0, size = 0;
    EXPECT_EQ(GetPrinterDataW(h, u"Undone", &type, nullptr, 0, &size), static_cast<DWORD>(ERROR_FILE_NOT_FOUND))
        << c.what;
  }
}

TEST_F(SpoolerPrinters, EnumerationSizeQueryThenEveryLocalPrinter) {
  ASSERT_EQ(pk::spooler::AddPrinter(u"Second Printer", u"C:\\models\\SECOND.DDD"), 0u);
  EXPECT_EQ(pk::spooler::AddPrinter(u"second printer", u"C:\\x.DDD"), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(pk::spooler::AddPrinter(u"", u"C:\\x.DDD"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  for (DWORD level : {1u, 2u, 4u, 5u}) {
    DWORD count = 0;
    std::vector<BYTE> block = FetchBlock([&](LPBYTE p, DWORD n, LPDWORD need) {
      return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, level, p, n, need, &count);
    });
    ASSERT_EQ(count, 2u) << level;
    if (level == 4) {
      auto p = reinterpret_cast<PRINTER_INFO_4W*>(block.data());
      EXPECT_EQ(std::u16string(p[0].pPrinterName), PK_DEFAULT_PRINTER_NAME);
      EXPECT_EQ(std::u16string(p[1].pPrinterName), u"Second Printer");
      EXPECT_TRUE(TextInBlock(block, p[1].pPrinterName));
      EXPECT_EQ(p[0].Attributes, static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DEFAULT));
      EXPECT_EQ(p[1].Attributes, static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL));
    }
    if (level == 2) {
      auto p = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
      EXPECT_TRUE(InBlock(block, p[1].pDevMode, 220));
      EXPECT_EQ(std::u16string(p[1].pDevMode->dmDeviceName), u"Second Printer");
    }
  }
  // The new printer has the data file it was given.
  HANDLE h = Open(u"SECOND PRINTER");
  std::vector<BYTE> block =
      FetchBlock([&](LPBYTE p, DWORD n, LPDWORD need) { return GetPrinterDriverW(h, nullptr, 2, p, n, need); });
  EXPECT_EQ(std::u16string(reinterpret_cast<DRIVER_INFO_2W*>(block.data())->pDataFile), u"C:\\models\\SECOND.DDD");
}

TEST_F(SpoolerPrinters, OpeningChecksTheNameAndTheAccessAsked) {
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinterW(u"No Such Printer", &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(h, nullptr);
  EXPECT_FALSE(OpenPrinterW(nullptr, &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));

  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
  Open(PK_DEFAULT_PRINTER_NAME, &all);  // an administrator may
  pk::seams::SetUserIsAdministrator(false);
  EXPECT_FALSE(OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &h, &all));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  PRINTER_DEFAULTSW administer{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
  EXPECT_FALSE(OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &h, &administer));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  PRINTER_DEFAULTSW read{nullptr, nullptr, 0x00020000 | PRINTER_ACCESS_USE};
  Open(PK_DEFAULT_PRINTER_NAME, &read);
  Open(PK_DEFAULT_PRINTER_NAME, &use);
  Open(PK_DEFAULT_PRINTER_NAME, nullptr);
}

TEST_F(SpoolerPrinters, OpenFailsForTheOnePrinterTheSeamNames) {
  ASSERT_EQ(pk::spooler::AddPrinter(u"Gone", u"C:\\x.DDD"), 0u);
  pk::seams::FailOpenPrinter(u"gone", ERROR_INVALID_PRINTER_NAME);
  HANDLE h = nullptr;
  EXPECT_FALSE(OpenPrinterW(u"Gone", &h, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  Open();
  // Still listed: only opening it fails.
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<BYTE> block(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, block.data(), needed, &needed, &count));
  EXPECT_EQ(count, 2u);
}

std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A driver source folder with stand-ins of the deliverables.
class SpoolerFreshRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    pk::seams::ResetAll();
    source_ = fs::temp_directory_path() / ("pk-driver-src-" + std::to_string(getpid()));
    fs::create_directories(source_);
    for (const char* name : {"Pelkran.so", "Sumbrel.so", "Tarquen.vbn", "KZTRD.vbn", "Lindvar", "KZTRD.DDD",
                             "KZTRD2.DDD", "unrelated.txt"})
      std::ofstream(source_ / name) << name;
    pk::spooler::SetDriverSourceFolder(source_.string());
    root_ = pk::seams::UseTemporaryMachineRoot();
  }
  void TearDown() override {
    pk::spooler::SetDriverSourceFolder(std::string());
    pk::seams::ResetAll();
    fs::remove_all(source_);
  }
  // The root set up by a first printer call: its driver folder, empty when
  // the call failed.
  fs::path SetUpDriverFolder() const {
    HANDLE h = nullptr;
    if (!OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &h, nullptr)) return fs::path();
    ClosePrinter(h);
    return fs::path(root_) / "c/Windows/System32/spool/drivers/x64/3";
  }
  fs::path source_;
  std::string root_;
};

TEST_F(SpoolerFreshRoot, DriverFolderGetsTheListedFilesAndTheModelBecomesTheDataFile) {
  fs::path folder = fs::path(root_) / "c/Windows/System32/spool/drivers/x64/3";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &h, nullptr));
  // The model's own string module goes with it.
  for (const char* name :
       {"Pelkran.so", "Sumbrel.so", "Tarquen.vbn", "KZTRD.vbn", "Lindvar", "KZTRD.DDD", "KZTRD2.DDD"}) {
    std::ifstream in(folder / name);
    std::string text;
    in >> text;
    EXPECT_EQ(text, name);
  }
  EXPECT_FALSE(fs::exists(folder / "unrelated.txt"));
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> block(needed);
  ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 3, block.data(), needed, &needed));
  auto d = reinterpret_cast<DRIVER_INFO_3W*>(block.data());
  EXPECT_EQ(std::u16string(d->pDataFile), std::u16string(PK_DRIVER_FOLDER) + u"KZTRD.DDD");
  // The dependent files name every file placed, as a list ended by an empty name.
  std::vector<std::u16string> files;
  for (const WCHAR* p = d->pDependentFiles; *p; p += files.back().size() + 1) files.emplace_back(p);
  EXPECT_EQ(files.size(), 7u);
  EXPECT_EQ(files.front(), std::u16string(PK_DRIVER_FOLDER) + u"Pelkran.so");
  ClosePrinter(h);
}

// The copies keep the source's time, so every run of a tool tells them
// unchanged by size and time alone; a copy whose time differs is read, so that
// the same bytes at another time are not named and other bytes of the same
// size are. A copy damaged in place at its size and time is found by content.
TEST_F(SpoolerFreshRoot, StaleDriverFilesByTimeAtAGlanceAndByContentWhenAsked) {
  using pk::spooler::DriverFileCheck;
  using pk::spooler::StaleDriverFiles;
  const fs::path folder = SetUpDriverFolder();
  ASSERT_FALSE(folder.empty());
  const std::vector<std::string> none, model = {"KZTRD.DDD"};
  const fs::path copy = folder / "KZTRD.DDD", source = source_ / "KZTRD.DDD";
  EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(source));
  EXPECT_EQ(StaleDriverFiles(DriverFileCheck::kSizeAndTime), none);
  EXPECT_EQ(StaleDriverFiles(DriverFileCheck::kContent), none);
  const auto earlier = fs::last_write_time(source) - std::chrono::hours(1);
  const struct {
    const char* what;
    const char* bytes;  // of the copy, then of the source
    bool sourceTime;    // the copy keeps the source's time
    std::vector<std::string> atAGlance, byContent;
  } cases[] = {
      {"the same bytes at another time", "KZTRD.DDD", false, none, none},
      {"other bytes of the same size", "KZTRD.XYZ", false, model, model},
      {"other bytes of the same size at the source's time", "KZTRD.XYZ", true, none, model},
      {"another size at the source's time", "KZTRD.DDD.", true, model, model},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(copy, std::ios::trunc) << c.bytes;
    fs::last_write_time(copy, c.sourceTime ? fs::last_write_time(source) : earlier);
    EXPECT_EQ(StaleDriverFiles(DriverFileCheck::kSizeAndTime), c.atAGlance);
    EXPECT_EQ(StaleDriverFiles(DriverFileCheck::kContent), c.byContent);
  }
  // Installed again, the copies are the source's at a glance.
  pk::spooler::InstallDriverFiles();
  EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(source));
  EXPECT_EQ(StaleDriverFiles(DriverFileCheck::kSizeAndTime), none);
  EXPECT_EQ(StaleDriverFiles(DriverFileCheck::kContent), none);
}

// The programs and libraries are the source's own files where one file system
// holds the source and the root (a copy elsewhere); the models and modules
// are copies, so that a tool rewriting the root's model in place leaves the
// source's as it was. Either way each holds the source's bytes at its time.
TEST_F(SpoolerFreshRoot, ProgramsAndLibrariesAreLinkedAndTheRestCopied) {
  struct stat rootFolder {};
  ASSERT_EQ(stat(root_.c_str(), &rootFolder), 0);
  const struct {
    const char* what;
    fs::path source;
    bool linked;  // the programs and libraries are the source's files
  } cases[] = {
      {"a source beside the root", fs::path(root_).parent_path() / ("pk-driver-near-" + std::to_string(getpid())),
       true},
      {"a source on another file system", fs::path("/dev/shm") / ("pk-driver-shm-" + std::to_string(getpid())), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(c.source);
    std::error_code ec;
    fs::copy(source_, c.source, ec);
    struct stat sourceFolder {};
    if (ec || stat(c.source.c_str(), &sourceFolder) != 0 || (sourceFolder.st_dev != rootFolder.st_dev) == c.linked) {
      // No such file system here (the case proves nothing).
      fs::remove_all(c.source, ec);
      continue;
    }
    pk::spooler::SetDriverSourceFolder(c.source.string());
    const std::string root = pk::seams::UseTemporaryMachineRoot();
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &h, nullptr));
    ClosePrinter(h);
    const fs::path folder = fs::path(root) / "c/Windows/System32/spool/drivers/x64/3";
    for (const char* name : {"Pelkran.so", "Sumbrel.so", "Lindvar", "Tarquen.vbn", "KZTRD.vbn", "KZTRD.DDD"}) {
      const bool program = fs::path(name).extension() == ".so" || std::string(name) == "Lindvar";
      EXPECT_EQ(fs::equivalent(folder / name, c.source / name), program && c.linked) << name;
      EXPECT_EQ(Slurp(folder / name), name);
      EXPECT_EQ(fs::last_write_time(folder / name), fs::last_write_time(c.source / name)) << name;
    }
    using pk::spooler::DriverFileCheck;
    EXPECT_EQ(pk::spooler::StaleDriverFiles(DriverFileCheck::kSizeAndTime), std::vector<std::string>{});
    EXPECT_EQ(pk::spooler::StaleDriverFiles(DriverFileCheck::kContent), std::vector<std::string>{});
    // dddwrite rewrites a model in place.
    {
      std::fstream model(folder / "KZTRD.DDD", std::ios::in | std::ios::out | std::ios::binary);
      model.seekp(0);
      model << "rewritten";
    }
    EXPECT_EQ(Slurp(folder / "KZTRD.DDD"), "rewritten");
    EXPECT_EQ(Slurp(c.source / "KZTRD.DDD"), "KZTRD.DDD");
    pk::seams::ResetAll();
    fs::remove_all(c.source);
  }
}

// A rebuilt library is a new file at the source's name (the linker does not
// write into the old one): the root keeps the old one, which is found stale
// at a glance and by content until it is installed again.
TEST_F(SpoolerFreshRoot, ARebuiltLibraryIsStaleUntilInstalledAgain) {
  using pk::spooler::DriverFileCheck;
  using pk::spooler::StaleDriverFiles;
  const fs::path folder = SetUpDriverFolder();
  ASSERT_FALSE(folder.empty());
  const std::vector<std::string> none, library = {"Pelkran.so"};
  const struct {
    const char* what;
    const char* bytes;
  } cases[] = {
      {"other bytes of the same size", "Pelkran.sx"},
      {"another size", "Pelkran.so, rebuilt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = Slurp(folder / "Pelkran.so");
    fs::remove(source_ / "Pelkran.so");
    std::ofstream(source_ / "Pelkran.so") << c.bytes;
    EXPECT_EQ(Slurp(folder / "Pelkran.so"), before);
    EXPECT_EQ(StaleDriverFiles(DriverFileCheck::kSizeAndTime), library);
    EXPECT_EQ(StaleDriverFiles(DriverFileCheck::kContent), library);
    pk::spooler::InstallDriverFiles();
    EXPECT_EQ(Slurp(folder / "Pelkran.so"), c.bytes);
    EXPECT_TRUE(fs::equivalent(folder / "Pelkran.so", source_ / "Pelkran.so"));
    EXPECT_EQ(StaleDriverFiles(DriverFileCheck::kSizeAndTime), none);
    EXPECT_EQ(StaleDriverFiles(DriverFileCheck::kContent), none);
  }
}

TEST(SpoolerDriverFiles, TheBuildsDeliverablesReachTheDriverFolder) {
  pk::seams::ResetAll();
  std::string root = pk::seams::UseTemporaryMachineRoot();
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &h, nullptr));
  ClosePrinter(h);
  fs::path source = pk::spooler::DriverSourceFolder();
  fs::path folder = fs::path(root) / "c/Windows/System32/spool/drivers/x64/3";
  struct stat rootFolder {};
  struct stat sourceFolder {};
  const bool oneFileSystem = stat(root.c_str(), &rootFolder) == 0 && stat(source.c_str(), &sourceFolder) == 0 &&
                             rootFolder.st_dev == sourceFolder.st_dev;
  int present = 0;
  for (const std::string& name : pk::spooler::DriverFileList()) {
    if (name.find('*') != std::string::npos || !fs::exists(source / name)) continue;
    ++present;
    EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_EQ(fs::file_size(folder / name), fs::file_size(source / name)) << name;
    // The build's programs and libraries are linked where the roots lie on
    // the build's file system; its data files are copied.
    const bool program = name.size() > 3 && name.substr(name.size() - 3) == ".so";
    EXPECT_EQ(fs::equivalent(folder / name, source / name), (program || name == "Lindvar") && oneFileSystem) << name;
  }
  EXPECT_GT(present, 0) << "no deliverable in " << source;
  pk::seams::ResetAll();
}

}  // namespace
