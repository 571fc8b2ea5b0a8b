// Every setting the default printer's model offers, tried one value at a
// time against the default job through the real driver: a value whose job
// is byte for byte the default job must be told in a note naming the
// setting, and the note that says a setting is not carried must not be given
// for a value that changes the job.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/printer_link.h"
#include "host_fixture.h"
#include "root_files.h"
#include "settings/access/devmode_layout.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_table.h"
#include "settings/choices/offered_numbers.h"
#include "settings/model/device_model.h"
#include "settings/store/printer_settings_data.h"
#include "support/program_run.h"

namespace hosttest {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// One page with text, a grey and a colour fill, a line and a colour
// picture: small enough to print in a blink, varied enough that a setting of
// the raster or of the colours shows.
constexpr char kDocument[] =
    "document \"Notes\"\n"
    "unit dot\n"
    "font sans 60\n"
    "text 100 100 \"Notes\"\n"
    "pen null\n"
    "brush solid #808080\n"
    "rect 100 300 400 500\n"
    "brush solid #FF0000\n"
    "rect 500 300 800 500\n"
    "pen 1 #000000 solid\n"
    "line 100 600 800 600\n"
    "image 100 700 256 64 \"ramp.ppm\"\n";

// A 64 x 16 colour ramp: red rising left to right, blue top to bottom.
std::string RampImage() {
  std::string ppm = "P6 64 16 255\n";
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) ppm += {char(x * 4), char(128), char(y * 16)};
  return ppm;
}

struct Case {
  int id;
  long long value;
  bool printer;  // a printer setting (stored), not a DEVMODE one
};

std::string ReadAll(const std::string& path) { return pk::test::ReadFileBytes<std::string>(path); }

// The values to try of one setting: each item of its list but the one in
// force; of a range its ends and its middle.
std::vector<long long> ValuesToTry(const OfferedNumbers& offered, long long current) {
  std::vector<long long> values;
  if (offered.range) {
    const long long lo = offered.values[0], hi = offered.values[1];
    values = {lo, lo + (hi - lo) / 2, hi};
  } else {
    values.assign(offered.values.begin(), offered.values.end());
  }
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  values.erase(std::remove(values.begin(), values.end(), current), values.end());
  return values;
}

class SettingNotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = UseSetUpMachineRoot();
    std::ofstream(root_ + "/notes.txt") << kDocument;
    std::ofstream(root_ + "/ramp.ppm", std::ios::binary) << RampImage();
  }

  pk::test::ProgramRun Gdihost(const std::string& root, const std::string& args) {
    return pk::test::RunGdihost(BuildOut(), root, args, true);
  }

  // Every value of every setting the model offers a choice list for, read
  // from the printer's model as the printer's panel would offer it.
  std::vector<Case> ModelCases() {
    std::vector<Case> cases;
    pkhost::OpenedPrinter printer;
    std::string error;
    if (!pkhost::OpenPrinterForHost(u"", &printer, &error)) {
      ADD_FAILURE() << error;
      return cases;
    }
    std::vector<uint8_t> work = pkhost::DriverDefaultDevMode(printer.handle);
    work.resize(std::max<size_t>(work.size(), 4700), 0);
    std::vector<uint8_t> block(kPrinterSettingsBlockSize, 0);
    DeviceModel* model = OpenDeviceModel(printer.handle);
    if (!model) {
      ADD_FAILURE() << "the default printer has no model";
      pkhost::ClosePrinterForHost(&printer);
      return cases;
    }
    LoadPrinterSettings(printer.handle, block.data(), model);
    for (const SettingDescriptor& d : kSettingDescriptorTable) {
      if (d.id == 0) continue;
      OfferedNumbers offered;
      if (!GetOfferedNumbers(printer.handle, model, d.id, work.data(), block.data(), &offered)) continue;
      const bool printerSetting = d.id >= 1024;
      long long current = 0;
      current = GetSettingInt(printerSetting ? nullptr : work.data(), printerSetting ? block.data() : nullptr, d.id);
      std::vector<long long> values = ValuesToTry(offered, current);
      // Under the sanitizers a run costs some ten times as much: each setting
      // is tried at its last value there.
      if (kSanitized && values.size() > 1) values.erase(values.begin(), values.end() - 1);
      for (long long v : values) cases.push_back(Case{d.id, v, printerSetting});
    }
    CloseDeviceModel(model);
    pkhost::ClosePrinterForHost(&printer);
    return cases;
  }

  // Puts the machine's store (the registry and the spooler's printers) of
  // `from` in place of that of `to` between runs on `to`: the database and
  // its log; the next run rebuilds the log's index.
  static void RestoreStore(const std::string& from, const std::string& to) {
    for (const char* name : {"/machine.db", "/machine.db-wal", "/machine.db-shm"}) {
      std::error_code ec;
      const bool index = std::string(name).ends_with("-shm");
      if (!index && fs::exists(from + name))
        fs::copy_file(from + name, to + name, fs::copy_options::overwrite_existing, ec);
      else fs::remove(to + name, ec);
      EXPECT_FALSE(ec) << "cannot put back " << to << name << ": " << ec.message();
    }
  }

  std::string root_;
};

// The values are tried in four shares, run side by side as cases of their
// own: each share prints every fourth value.
constexpr size_t kShares = 4;
class SettingNotesShare : public SettingNotesTest, public ::testing::WithParamInterface<size_t> {};

// What every share starts from: the root the default job was printed on
// (made once for the build by the first share that runs), that job, and the
// values to try.
struct SharedStart {
  std::string root;
  std::string defaultJob;
  std::vector<Case> cases;
};

TEST_P(SettingNotesShare, EverySettingThatLeavesTheJobAsItIsHasANote) {
  const size_t share = GetParam();
  static SharedStart start;
  if (start.root.empty()) {
    SharedStart made;
    std::string error;
    made.root = pk::test::BuildRoot(
        "notes-" + pk::test::TextHash(kDocument + RampImage()),
        [&](const std::string& root, std::string* why) {
          if (!pk::test::CopySetUpRoot(root, why)) return false;
          std::ofstream(root + "/notes.txt") << kDocument;
          std::ofstream(root + "/ramp.ppm", std::ios::binary) << RampImage();
          const pk::test::ProgramRun r = Gdihost(root, "-o default.prn notes.txt");
          if (r.exit != 0) *why = "the default job did not print: " + r.out;
          return r.exit == 0;
        },
        &error);
    ASSERT_FALSE(made.root.empty()) << error;
    made.defaultJob = ReadAll(made.root + "/default.prn");
    ASSERT_FALSE(made.defaultJob.empty());
    // The values offered on the printer as the default job left it, read on
    // a root of the case's own that is a copy of that one.
    root_ = pk::seams::UseTemporaryMachineRoot();
    ASSERT_TRUE(pk::test::CopyRootKeepingTimes(made.root, root_, &error)) << error;
    made.cases = ModelCases();
    // The model offers far more than a handful of settings.
    ASSERT_GT(made.cases.size(), 100u);
    start = made;
  }
  const std::string& defaultJob = start.defaultJob;
  const std::vector<Case>& cases = start.cases;

  // Two roots copied from the set-up one print the cases side by side.
  constexpr int kWorkers = 2;
  struct Result {
    int exit = -1;
    bool same = false;
    std::string out;
  };
  std::vector<Result> results(cases.size());
  // Copies that keep the files' times: each run on them tells the driver
  // files for the build's without reading them. All are made before a worker
  // starts, so that a copy that fails leaves no worker running.
  for (int w = 0; w < kWorkers; ++w) {
    std::string error;
    ASSERT_TRUE(pk::test::CopyRootKeepingTimes(start.root, root_ + "/worker" + std::to_string(w), &error)) << error;
  }
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    const std::string root = root_ + "/worker" + std::to_string(w);
    workers.emplace_back([&, w, root] {
      for (size_t n = share + size_t(w) * kShares; n < cases.size(); n += kWorkers * kShares) {
        const Case& c = cases[n];
        const std::string set = std::to_string(c.id) + "=" + std::to_string(c.value);
        const std::string args = c.printer ? "--printer-set " + set : "-s " + set;
        const std::string job = "case" + std::to_string(n) + ".prn";
        pk::test::ProgramRun r = pk::test::RunGdihost(BuildOut(), root, "-o " + job + " " + args + " notes.txt", true);
        results[n].exit = r.exit;
        results[n].out = r.out;
        results[n].same = ReadAll(root + "/" + job) == defaultJob;
        fs::remove(root + "/" + job);
        // A stored printer setting is put back with the machine's store as
        // the set-up root holds it.
        if (c.printer) RestoreStore(start.root, root);
      }
    });
  }
  for (auto& t : workers) t.join();

  int silent = 0;
  for (size_t n = share; n < cases.size(); n += kShares) {
    const Case& c = cases[n];
    const Result& r = results[n];
    const std::string set = std::to_string(c.id) + " = " + std::to_string(c.value);
    // A value refused before or by the driver is told as refused.
    if (r.exit != 0 && r.exit != 1) continue;
    const std::string named = "(" + set + ")";
    const bool noted = r.out.find("note: ") != std::string::npos && r.out.find(named) != std::string::npos;
    const bool replaced = r.out.find("setting " + std::to_string(c.id) + ": asked") != std::string::npos;
    if (r.same) {
      ++silent;
      EXPECT_TRUE(noted || replaced) << "setting " << set << " leaves the job as it is, and nothing says so:\n"
                                     << r.out;
    } else {
      EXPECT_EQ(r.out.find(named + " changes nothing in this job"), std::string::npos)
          << "setting " << set << " changes the job, yet is said not to be carried:\n"
          << r.out;
    }
  }
  std::printf("%zu of %zu values tried, %d leave the job as it is\n", (cases.size() + kShares - 1 - share) / kShares,
              cases.size(), silent);
}

INSTANTIATE_TEST_SUITE_P(Shares, SettingNotesShare, ::testing::Range(size_t(0), kShares));

}  // namespace
}  // namespace hosttest

namespace hosttest {
namespace {

// A ResetDC that asks for another page layout or resolution after the first
// page changes no page of the job: the job is the job without it, and a note
// says so; before the first page it is applied, with no note.
TEST_F(SettingNotesTest, JobWideSettingsOfAMidDocumentResetDcAreNoted) {
  const std::string pages = "unit mm\npage\nrect 20 20 60 60\n";
  const struct {
    const char* name;
    std::string resetAt;  // the document with its resetdc
    const char* note;     // empty: applied, no note
  } cases[] = {
      {"pages per sheet", pages + "resetdc set 295=2\n" + pages + pages,
       "gdihost: note: resetdc on line 4: pages per sheet (295 = 2) is not applied: the job keeps the 1 it started "
       "with"},
      {"resolution", pages + "resetdc set 14=400\n" + pages,
       "gdihost: note: resetdc on line 4: resolution (14 = 400) is not applied: the job keeps the 600 it started with"},
      {"before the first page", "resetdc set 295=2\n" + pages + pages, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(root_ + "/reset.txt") << c.resetAt;
    std::string without = c.resetAt;
    without.erase(without.find("resetdc"), without.find('\n', without.find("resetdc")) + 1 - without.find("resetdc"));
    std::ofstream(root_ + "/plain.txt") << without;
    const pk::test::ProgramRun reset = Gdihost(root_, "-o reset.prn reset.txt");
    ASSERT_EQ(Gdihost(root_, "-q -o plain.prn plain.txt").exit, 0);
    EXPECT_EQ(reset.exit, 0) << reset.out;
    const bool same = ReadAll(root_ + "/reset.prn") == ReadAll(root_ + "/plain.prn");
    if (*c.note) {
      EXPECT_TRUE(same);
      EXPECT_NE(reset.out.find(c.note), std::string::npos) << reset.out;
    } else {
      EXPECT_FALSE(same);
      EXPECT_EQ(reset.out.find("note: resetdc"), std::string::npos) << reset.out;
    }
  }
}

}  // namespace
}  // namespace hosttest
