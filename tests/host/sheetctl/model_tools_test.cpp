// The tools that set up what the sheets show: dddwrite refuses a constraint
// resolving a setting the model does not define, by its line; spoolctl
// refuses printer names the spooler would not take and warns about a model
// file that is not there, and a printer it added opens its sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/base/win_seams.h"
#include "tests/host/sheetctl/sheetctl_run.h"

namespace {

namespace fs = std::filesystem;

class ModelToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = pk::seams::UseTemporaryMachineRoot();
    dir_ = fs::path(root_) / "tools-run";
    fs::create_directories(dir_);
  }
  // Runs a program of the build; its exit status and standard error.
  int Run(const std::string& command, std::string* err) {
    const fs::path errFile = dir_ / "err.txt";
    const int exit = pk::test::Shell(command + " > /dev/null 2> '" + errFile.string() + "'");
    *err = pk::test::Slurp(errFile);
    return exit;
  }
  std::string root_;
  fs::path dir_;
};

// The default model's description with one line replaced.
std::string DescriptionWith(const std::string& from, const std::string& to) {
  std::string text = pk::test::Slurp(PK_DEFAULT_MODEL_TEXT);
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

int LineOf(const std::string& text, const std::string& part) {
  const size_t at = text.find(part);
  return at == std::string::npos ? -1 : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

TEST_F(ModelToolsTest, DddwriteRefusesAResolutionOfAnUndefinedSetting) {
  struct Case {
    const char* from;
    const char* to;
    const char* fault;  // empty: written
  };
  const Case cases[] = {
      {"  resolve 262 1 u16 267", "  resolve 9262 1 u16 267",
       "constraint scaling resolves setting 9262, which no feature of the model defines"},
      {"  resolve 449 1 flag 0", "  resolve 4490 1 flag 0",
       "constraint outputpaper resolves setting 4490, which no feature of the model defines"},
      {"  resolve 16 1 i16 1", "  resolve 16 1 i16 1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    const std::string text = DescriptionWith(c.from, c.to);
    const fs::path description = dir_ / "model.txt";
    std::ofstream(description) << text;
    std::string err;
    const int exit = Run(std::string(PK_DDDWRITE_PATH) + " '" + description.string() + "' '" +
                             (dir_ / "M.DDD").string() + "' '" + (dir_ / "M.sec").string() + "'",
                         &err);
    if (!*c.fault) {
      EXPECT_EQ(exit, 0) << err;
      continue;
    }
    EXPECT_EQ(exit, 1);
    EXPECT_EQ(err, description.string() + ":" + std::to_string(LineOf(text, c.to)) + ": " + c.fault + "\n");
  }
}

// A folder opens as a file and reads as nothing: each tool that reads a file
// says it cannot, where it wrote an empty model, ran no commands or ended by
// an uncaught exception.
TEST_F(ModelToolsTest, ToolsRefuseAFolderWhereTheyReadAFile) {
  const std::string folder = dir_.string();
  const struct {
    std::string command;
    int exit;
    std::string err;
  } cases[] = {
      {std::string(PK_DDDWRITE_PATH) + " '" + folder + "' '" + (dir_ / "M.DDD").string() + "'", 1,
       "dddwrite: cannot read " + folder + "\n"},
      {std::string(PK_SHEETCTL_PATH) + " --root '" + root_ + "' document --script '" + folder + "'", 2,
       "sheetctl: cannot read " + folder + "\n"},
      {std::string(PK_JOBCHECK_PATH) + " '" + folder + "'", 2, "jobcheck: cannot read " + folder + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::string err;
    EXPECT_EQ(Run(c.command, &err), c.exit);
    EXPECT_EQ(err, c.err);
  }
  EXPECT_FALSE(fs::exists(dir_ / "M.DDD"));
}

// A machine root that is a file, or that cannot be made, is named as such
// before anything else, where the tools said there was no default printer.
TEST_F(ModelToolsTest, ToolsNameAMachineRootTheyCannotUse) {
  const std::string file = (dir_ / "root.txt").string();
  std::ofstream(file) << "no folder";
  const std::string under = file + "/root";
  const struct {
    std::string root;
    std::string problem;
  } roots[] = {{file, "the machine root " + file + " is a file, not a folder"},
               {under, "the machine root " + under + " cannot be made: Not a directory"}};
  for (const auto& r : roots) {
    SCOPED_TRACE(r.root);
    const std::string root = " --root '" + r.root + "' ";
    std::string err;
    EXPECT_EQ(Run(std::string(PK_GDIHOST_PATH) + root + "-o '" + (dir_ / "job.prn").string() + "'", &err), 4);
    EXPECT_EQ(err, "gdihost: " + r.problem + "\n");
    EXPECT_EQ(Run(std::string(PK_SPOOLCTL_PATH) + root + "printers", &err), 1);
    EXPECT_EQ(err, "spoolctl: " + r.problem + "\n");
    EXPECT_EQ(Run(std::string(PK_SHEETCTL_PATH) + root + "document < /dev/null", &err), 1);
    EXPECT_EQ(err, "sheetctl: " + r.problem + "\n");
  }
  EXPECT_FALSE(fs::exists(dir_ / "job.prn"));

  // A root deeper than the machine database can open is named with its
  // length, never set up half (no database, no printer).
  std::string deep = dir_.string();
  while (deep.size() < 520) deep += "/abcdefghijklmnopqrstuvwxyz0123456789";
  const std::string problem =
      "the machine root " + deep + " lies too deep: its path takes " + std::to_string(deep.size()) + " bytes";
  std::string err;
  EXPECT_EQ(Run(std::string(PK_GDIHOST_PATH) + " --root '" + deep + "' -o /dev/null", &err), 4);
  EXPECT_EQ(err.rfind("gdihost: " + problem, 0), 0u) << err;
  EXPECT_EQ(Run(std::string(PK_SPOOLCTL_PATH) + " --root '" + deep + "' printers", &err), 1);
  EXPECT_EQ(err.rfind("spoolctl: " + problem, 0), 0u) << err;
  EXPECT_EQ(Run(std::string(PK_SHEETCTL_PATH) + " --root '" + deep + "' document < /dev/null", &err), 1);
  EXPECT_EQ(err.rfind("sheetctl: " + problem, 0), 0u) << err;
  EXPECT_FALSE(fs::exists(fs::path(deep) / ".setup.done"));
}

TEST_F(ModelToolsTest, SpoolctlRefusesBadPrinterNamesAndWarnsAboutAMissingModel) {
  const std::string spoolctl = std::string(PK_SPOOLCTL_PATH) + " --root '" + root_ + "' add-printer ";
  struct Case {
    std::string name;
    const char* model;
    int exit;
    std::string err;  // a part of standard error
  };
  const std::string longest(220, 'y'), tooLong(221, 'x');
  const char* model = "'C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ORVPK100.DDD'";
  const Case cases[] = {
      {"Office\\Left", model, 1, "cannot add printer \"Office\\Left\": it holds \"\\\" (error 1801)"},
      {"Office,Left", model, 1, "cannot add printer \"Office,Left\": it holds \",\" (error 1801)"},
      {tooLong, model, 1, "it is longer than 220 characters (error 1801)"},
      {longest, model, 0, ""},
      // A bare name is no path the driver finds.
      {"Missing Model", "ORVPK100.DDD", 0,
       "spoolctl: warning: the model file \"ORVPK100.DDD\" of printer \"Missing Model\" does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    EXPECT_EQ(Run(spoolctl + "'" + c.name + "' --data-file " + c.model, &err), c.exit) << err;
    if (c.err.empty()) EXPECT_EQ(err, "");
    else EXPECT_NE(err.find(c.err), std::string::npos) << err;
  }
  // The printer of the longest name opens its sheet, which hands its settings back.
  const pk::test::Outcome run =
      pk::test::RunSheetctl(root_, dir_, "document", "select 1006 A3\nok\nsettings\n", false, " --printer " + longest);
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.lines, (std::vector<std::string>{"ok", "ok", "8 DmPaperSize = 8", "9 DmPaperLength = 4200",
                                                 "10 DmPaperWidth = 2970", "19 DmFormName = \"A3\"", "ok"}));
}

// The tools name why a printer cannot be used: a name in use or unknown, a
// driver no printer uses, a model file that is not there or is no model, and
// a machine left without printers. Deleting the default printer makes the
// first printer left the default, on which gdihost then prints.
TEST_F(ModelToolsTest, ToolsSayWhyAPrinterCannotBeUsed) {
  const std::string root = " --root '" + root_ + "' ";
  const std::string spoolctl = std::string(PK_SPOOLCTL_PATH) + root;
  const std::string gdihost = std::string(PK_GDIHOST_PATH) + root + "-o '" + (dir_ / "job.prn").string() + "' ";
  const std::string sheetctl = "echo pages | " + std::string(PK_SHEETCTL_PATH) + root;
  const std::string model = " --data-file 'C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ORVPK100.DDD'";
  std::string err;
  ASSERT_EQ(Run(spoolctl + "add-printer Office" + model, &err), 0) << err;
  ASSERT_EQ(Run(spoolctl + "add-printer 'Missing Model' --data-file 'C:\\Gone\\ORVPK100.DDD'", &err), 0) << err;
  // A model file that is no model: text where the model's header belongs.
  std::ofstream(fs::path(root_) / "c" / "Bad.DDD") << std::string(4000, 'x');
  ASSERT_EQ(Run(spoolctl + "add-printer 'Bad Model' --data-file 'C:\\Bad.DDD'", &err), 0) << err;
  struct Case {
    std::string command;
    int exit;
    std::string err;  // how standard error starts: all of it, where it ends in a new line
  };
  const std::string missing = "the printer's model file \"C:\\Gone\\ORVPK100.DDD\" does not exist\n";
  const std::string damaged = "the printer's model file \"C:\\Bad.DDD\" is damaged or no printer model\n";
  const Case cases[] = {
      {spoolctl + "add-printer Office" + model, 1,
       "spoolctl: cannot add printer \"Office\": the name is in use (error 183)\n"},
      {spoolctl + "delete-printer Nobody", 1,
       "spoolctl: cannot delete printer \"Nobody\": no printer has that name (error 1801)\n"},
      {spoolctl + "upgrade-driver Nothing", 1,
       "spoolctl: cannot upgrade driver \"Nothing\": no printer uses that driver (error 1797)\n"},
      {spoolctl + "jobs Nobody", 1, "spoolctl: no printer \"Nobody\"\n"},
      {spoolctl + "jobs Office", 0, ""},
      {gdihost + "-p Nobody", 4, "gdihost: printer \"Nobody\" is not set up: no printer has that name (error 1801)\n"},
      {gdihost + "-p 'Missing Model'", 4, "gdihost: DrvEnablePDEV failed: " + missing},
      {sheetctl + "--printer 'Missing Model' document", 1,
       "sheetctl: the document sheet did not open (answer -1): " + missing},
      {gdihost + "-p 'Bad Model'", 4, "gdihost: DrvEnablePDEV failed: " + damaged},
      {sheetctl + "--printer 'Bad Model' document", 1,
       "sheetctl: the document sheet did not open (answer -1): " + damaged},
      {spoolctl + "delete-printer 'KZ TRD Printer'", 0, ""},
      {gdihost, 0, "gdihost: printed 1 page of \"Test page\" on Office: "},
      {spoolctl + "delete-printer Office", 0, ""},
      {spoolctl + "delete-printer 'Missing Model'", 0, ""},
      {spoolctl + "delete-printer 'Bad Model'", 0, ""},
      {gdihost + "-q", 4,
       "gdihost: there is no default printer: name one with -p, or add one with spoolctl add-printer\n"},
      {sheetctl + "document", 1,
       "sheetctl: there is no default printer: name one with --printer, or add one with spoolctl add-printer\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(Run(c.command, &err), c.exit) << err;
    EXPECT_EQ(err.substr(0, c.err.empty() || c.err.back() == '\n' ? std::string::npos : c.err.size()), c.err);
  }
}

// A root set up by an older build keeps that build's driver files: gdihost
// and sheetctl name those that differ from this build's, and spoolctl
// upgrade-driver installs them before it upgrades the printers.
TEST_F(ModelToolsTest, AnOlderBuildsDriverFilesAreNamedUntilUpgradeInstallsThem) {
  const std::string root = " --root '" + root_ + "' ";
  const std::string spoolctl = std::string(PK_SPOOLCTL_PATH) + root;
  const std::string gdihost = std::string(PK_GDIHOST_PATH) + root + "-q -o '" + (dir_ / "job.prn").string() + "'";
  const std::string sheetctl = "echo cancel | " + std::string(PK_SHEETCTL_PATH) + root + "document";
  std::string err;
  ASSERT_EQ(Run(gdihost, &err), 0) << err;
  EXPECT_EQ(err, "");
  // The older build's file: a copy of another size in place of the link.
  const fs::path movrane = fs::path(root_) / "c/Windows/System32/spool/drivers/x64/3/Movrane.so";
  const std::string bytes = pk::test::Slurp(movrane);
  fs::remove(movrane);
  std::ofstream(movrane, std::ios::binary) << bytes << "older";
  const std::string warning = "warning: the driver file Movrane.so of the machine root " + root_ +
                              " is not this build's: spoolctl --root '" + root_ + "' upgrade-driver installs it\n";
  EXPECT_EQ(Run(gdihost, &err), 0);
  EXPECT_EQ(err, "gdihost: " + warning);
  EXPECT_EQ(Run(sheetctl, &err), 0);
  EXPECT_EQ(err, "sheetctl: " + warning);
  EXPECT_EQ(Run(spoolctl + "upgrade-driver", &err), 0);
  EXPECT_EQ(err, "spoolctl: installed the build's driver files that changed: Movrane.so\n");
  EXPECT_EQ(pk::test::Slurp(movrane), bytes);
  EXPECT_EQ(Run(gdihost, &err), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(Run(spoolctl + "upgrade-driver", &err), 0);
  EXPECT_EQ(err, "");
}

}  // namespace
