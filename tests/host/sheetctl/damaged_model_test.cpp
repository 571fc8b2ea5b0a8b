// A printer whose model file was damaged in place: a byte of an index or a
// record flipped, the file cut, its tail zeroed. Every sheet opens on what
// still reads, with the damage named once; only a file whose header is gone
// keeps the sheets shut, and they say why with the file and what is wrong.
// The test page prints on what reads, built-in values standing in for the
// defaults every job needs where the file lost them. upgrade-driver installs
// the build's copy again (or says that it could not, when the build's copy is
// no better).
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/spooler/spooler_admin.h"
#include "platform/win/base/win_seams.h"
#include "tests/host/sheetctl/sheetctl_run.h"
#include "tests/host/sheetctl/store_fixture.h"

namespace {

namespace fs = std::filesystem;
using pk::test::Outcome;
using pk::test::Shell;
using Bytes = std::vector<char>;

uint32_t U32(const Bytes& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Where entry `n` (0-based) of the index of the directory's `ordinal`-th
// record type starts: {u8 file, u16 key, u32 offset}.
size_t IndexEntry(const Bytes& b, int ordinal, int n) {
  const size_t directory = 228 + U32(b, 224);
  const size_t index = U32(b, directory + 6 + 7 * size_t(ordinal) + 3);
  return index + 6 + 7 * size_t(n);
}
constexpr int kFeatureOrdinal = 1;  // type 4
constexpr int kOptionOrdinal = 12;  // type 14

struct ModelDamage {
  const char* name;
  std::function<void(Bytes*)> apply;
  bool headerLost = false;     // nothing of the model reads: the sheets stay shut
  bool allSheetsOpen = false;  // of the flip sweep: no sheet may refuse
};
void PrintTo(const ModelDamage& d, std::ostream* os) { *os << d.name; }

const ModelDamage kModelDamages[] = {
    // The high byte of a feature's offset: the record lies past the end.
    {"FeatureIndexEntryFlipped", [](Bytes* b) { (*b)[IndexEntry(*b, kFeatureOrdinal, 13) + 6] ^= char(0xFF); }},
    // The key of an option record no longer that of its index entry.
    {"OptionRecordKeyFlipped",
     [](Bytes* b) { (*b)[U32(*b, IndexEntry(*b, kOptionOrdinal, 266) + 3) + 4] ^= char(0x5A); }},
    {"CutInHalf", [](Bytes* b) { b->resize(b->size() / 2); }},
    {"CutToItsHead", [](Bytes* b) { b->resize(200); }, true},
    {"TailZeroed", [](Bytes* b) { std::fill(b->begin() + std::ptrdiff_t(b->size() / 3), b->end(), 0); }},
    {"EveryThousandthFlipped",
     [](Bytes* b) {
       for (size_t at = 500; at < b->size(); at += 1000) (*b)[at] = char(~(*b)[at]);
     }},
};

class DamagedModel : public ::testing::TestWithParam<ModelDamage> {
 protected:
  void SetUp() override {
    root_ = pk::seams::UseTemporaryMachineRoot();
    dir_ = fs::path(root_) / "run";
    fs::create_directories(dir_);
    // The printer as a first use leaves it.
    std::string error;
    const std::string firstUse = pk::test::RootAfterSheetctl("preferences", "cancel\n", &error);
    ASSERT_FALSE(firstUse.empty()) << error;
    ASSERT_TRUE(pk::test::CopyRootKeepingTimes(firstUse, root_, &error)) << error;
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      if (entry.path().extension() == ".DDD") model_ = entry.path();
    ASSERT_FALSE(model_.empty());
    std::ifstream in(model_, std::ios::binary);
    whole_.assign(std::istreambuf_iterator<char>(in), {});
    Bytes damaged = whole_;
    GetParam().apply(&damaged);
    std::ofstream(model_, std::ios::binary | std::ios::trunc).write(damaged.data(), std::streamsize(damaged.size()));
  }
  void TearDown() override { pk::seams::ResetAll(); }
  Outcome Sheetctl(const std::string& sheet, const std::string& commands) {
    return pk::test::RunSheetctl(root_, dir_, sheet, commands, false);
  }
  std::string Upgrade(const std::string& environment, int* exit) {
    const fs::path err = dir_ / "upgrade.txt";
    *exit = Shell(environment + std::string(PK_SPOOLCTL_PATH) + " --root '" + root_ +
                  "' upgrade-driver > /dev/null 2> '" + err.string() + "'");
    return pk::test::Slurp(err);
  }
  std::string root_;
  fs::path dir_, model_;
  Bytes whole_;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_P(DamagedModel, SheetsOpenOnWhatReadsAndUpgradeInstallsTheModelAgain) {
  const std::string file = model_.filename().string();
  for (const char* sheet : {"preferences", "document", "device"}) {
    const Outcome run = Sheetctl(sheet, "pages\ncancel\n");
    ASSERT_GE(run.exit, 0) << sheet << " crashed: " << run.err;
    EXPECT_NE(run.err.find(file), std::string::npos) << sheet << " does not name " << file << ": " << run.err;
    if (!GetParam().headerLost) {
      EXPECT_EQ(run.exit, 0) << sheet << " did not open on what reads: " << run.err;
      EXPECT_FALSE(run.lines.empty()) << sheet << " lists no page";
      // Named once, with the record that is left out.
      EXPECT_EQ(Count(run.err, " is damaged ("), 1u) << sheet << ": " << run.err;
      EXPECT_NE(run.err.find(" (of "), std::string::npos) << sheet << ": " << run.err;
      continue;
    }
    // A sheet that does not open names the file and what is wrong with it.
    ASSERT_NE(run.exit, 0) << sheet;
    const size_t failed = run.err.find("sheet did not open");
    ASSERT_NE(failed, std::string::npos) << sheet << ": " << run.err;
    EXPECT_NE(run.err.find(": the printer's model file \"", failed), std::string::npos) << sheet << ": " << run.err;
    EXPECT_NE(run.err.find(file, failed), std::string::npos) << sheet << ": " << run.err;
    EXPECT_NE(run.err.find(" is damaged", failed), std::string::npos) << sheet << ": " << run.err;
  }

  // The test page prints on what reads, naming the damage once, with the
  // built-in values for the job's defaults the damage took (a file cut in
  // half or its tail zeroed); a model whose header is lost fails naming it.
  const fs::path job = dir_ / "job.prn", printErr = dir_ / "print.txt";
  const int printed = Shell(std::string(PK_GDIHOST_PATH) + " --root '" + root_ + "' --test-page -o '" + job.string() +
                            "' > /dev/null 2> '" + printErr.string() + "'");
  std::string print = pk::test::Slurp(printErr);
  // The root's own name may hold any digits: only what is said of the job counts.
  for (size_t at = print.find(root_); at != std::string::npos; at = print.find(root_, at))
    print.erase(at, root_.size());
  ASSERT_GE(printed, 0) << print;
  EXPECT_NE(print.find(file), std::string::npos) << print;
  EXPECT_NE(print.find(" is damaged"), std::string::npos) << print;
  EXPECT_EQ(print.find("-1"), std::string::npos) << print;
  if (!GetParam().headerLost) {
    EXPECT_EQ(printed, 0) << print;
    EXPECT_EQ(Count(print, " is damaged"), 1u) << print;
    ASSERT_TRUE(fs::exists(job)) << print;
    EXPECT_GT(fs::file_size(job), 0u);
    EXPECT_EQ(Shell(std::string(PK_JOBCHECK_PATH) + " --pages 1 '" + job.string() + "' > /dev/null"), 0);
  } else if (printed == 0) {
    EXPECT_GT(fs::file_size(job), 0u);
  }

  int exit = -1;
  const std::string said = Upgrade("", &exit);
  EXPECT_EQ(exit, 0) << said;
  EXPECT_NE(said.find("installed the build's driver files that changed: " + file), std::string::npos) << said;
  std::ifstream in(model_, std::ios::binary);
  EXPECT_TRUE(Bytes(std::istreambuf_iterator<char>(in), {}) == whole_);
  for (const char* sheet : {"preferences", "document", "device"}) {
    const Outcome after = Sheetctl(sheet, "pages\ncancel\n");
    EXPECT_EQ(after.exit, 0) << sheet << ": " << after.err;
    EXPECT_EQ(after.err, "") << sheet;
  }
}

INSTANTIATE_TEST_SUITE_P(InPlace, DamagedModel, ::testing::ValuesIn(kModelDamages),
                         [](const ::testing::TestParamInfo<ModelDamage>& info) { return info.param.name; });

// Every thousandth byte flipped, from each start offset 0, 50, ... 950: the
// flips land in indexes, record fields and value types alike. Each sheet opens
// on what reads or refuses naming the damage, never crashes or fails bare.
std::vector<ModelDamage> FlipSweep() {
  static std::vector<std::string> names;
  std::vector<ModelDamage> rows;
  for (size_t start = 0; start < 1000; start += 50)
    names.push_back("EveryThousandthFlippedFrom" + std::to_string(start));
  // From 400 the flips reach the header fields, and the sheets that need
  // them refuse. Every other start leaves the header whole and every sheet
  // opens on what reads: from 600, say, feature record 100 cannot be read,
  // and with it the size of a user paper, whose stored margins then go
  // unchecked.
  constexpr size_t kHeaderFlipped = 400;
  for (size_t start = 0, n = 0; start < 1000; start += 50, ++n)
    rows.push_back({names[n].c_str(),
                    [start](Bytes* b) {
                      for (size_t at = start; at < b->size(); at += 1000) (*b)[at] = char(~(*b)[at]);
                    },
                    false, start != kHeaderFlipped});
  return rows;
}

class FlippedModel : public DamagedModel {};

TEST_P(FlippedModel, EachSheetOpensOrRefusesNamingTheDamage) {
  const std::string file = model_.filename().string();
  int opened = 0;
  for (const char* sheet : {"preferences", "document", "device"}) {
    const Outcome run = Sheetctl(sheet, "pages\ncancel\n");
    ASSERT_GE(run.exit, 0) << sheet << " crashed: " << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << sheet << ": " << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << sheet << ": " << run.err;
    EXPECT_NE(run.err.find(file), std::string::npos) << sheet << " does not name " << file << ": " << run.err;
    EXPECT_EQ(Count(run.err, " is damaged ("), 1u) << sheet << ": " << run.err;
    if (run.exit == 0) {
      ++opened;
      EXPECT_FALSE(run.lines.empty()) << sheet << " lists no page";
      continue;
    }
    const size_t failed = run.err.find("sheet did not open");
    ASSERT_NE(failed, std::string::npos) << sheet << ": " << run.err;
    EXPECT_NE(run.err.find(file, failed), std::string::npos) << sheet << ": " << run.err;
    // Not a bare answer: the reason follows it.
    EXPECT_NE(run.err.find(": the printer's model file \"", failed), std::string::npos) << sheet << ": " << run.err;
    EXPECT_NE(run.err.find(" is damaged", failed), std::string::npos) << sheet << ": " << run.err;
  }
  if (GetParam().allSheetsOpen) {
    EXPECT_EQ(opened, 3);
  }
  std::cout << GetParam().name << ": " << opened << " of 3 sheets open\n";
}

INSTANTIATE_TEST_SUITE_P(Sweep, FlippedModel, ::testing::ValuesIn(FlipSweep()),
                         [](const ::testing::TestParamInfo<ModelDamage>& info) { return info.param.name; });

// The build's own copy is the damaged one: upgrade-driver has nothing whole
// to install, names the printer it could not upgrade and fails.
class DamagedBuildModel : public DamagedModel {};

TEST_P(DamagedBuildModel, UpgradeSaysItCouldNotAndFails) {
  const fs::path source = dir_ / "source";
  fs::create_directories(source);
  const fs::path build = pk::spooler::DriverSourceFolder();
  for (const auto& entry : fs::directory_iterator(build))
    for (const std::string& pattern : pk::spooler::DriverFileList())
      if (entry.is_regular_file() && fnmatch(pattern.c_str(), entry.path().filename().c_str(), 0) == 0) {
        // The programs and libraries are linked (nothing writes into them);
        // the models are copies, as the damaged one is written over one.
        const fs::path to = source / entry.path().filename();
        const bool program = (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
        std::error_code ec;
        if (program) fs::create_hard_link(entry.path(), to, ec);
        if (!program || ec) fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
        break;
      }
  fs::copy_file(model_, source / model_.filename(), fs::copy_options::overwrite_existing);
  int exit = -1;
  const std::string said = Upgrade(std::string(PK_DRIVER_SOURCE_ENV) + "='" + source.string() + "' ", &exit);
  EXPECT_EQ(exit, 1) << said;
  EXPECT_NE(said.find("cannot upgrade printer \"" + std::string("KZ TRD Printer") + "\": its model file is damaged"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find(model_.filename().string()), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(InPlace, DamagedBuildModel, ::testing::Values(kModelDamages[1], kModelDamages[4]),
                         [](const ::testing::TestParamInfo<ModelDamage>& info) { return info.param.name; });

}  // namespace
