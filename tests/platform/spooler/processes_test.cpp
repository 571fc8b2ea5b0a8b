// The spooler's state is the machine's: another process on the same root sees
// printers and jobs at once, and a job whose process ends is incomplete.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/platform/spooler/spooler_test_support.h"
#include "tests/support/simple_command.h"
#include "tests/support/program_run.h"

namespace {

using pk::spooler::JobState;

// Each command runs as a separate spoolctl process, so it shares nothing with the test except the
// root directory that SpoolerTest created. Whatever one side sees of the other's work has gone
// through that root.
class SpoolerProcesses : public pk::test::SpoolerTest {
 protected:
  // Runs spoolctl on the test's root; its standard output.
  std::string Spoolctl(const std::string& args, int* status = nullptr) {
    // The shell parses args as written. Callers therefore quote names with spaces themselves, and
    // may add a redirection such as 2>/dev/null.
    std::string command = std::string(PK_SPOOLCTL_PATH) + " --root '" + root_ + "' " + args;
    FILE* p = pk::test::Popen(command.c_str());
    std::string out;
    // fgets takes at most 511 characters at a time, so a longer line arrives in pieces that are
    // joined again in out.
    std::array<char, 512> buffer;
    while (p && fgets(buffer.data(), buffer.size(), p)) out += buffer.data();
    // A pipe that did not open gives -1, so a check for status 0 fails too. Tests that need the
    // exact exit code apply WEXITSTATUS to this value; the others only compare it with zero.
    int rc = p ? pk::test::Pclose(p) : -1;
    if (status) *status = rc;
    return out;
  }
};

TEST_F(SpoolerProcesses, APrinterAddedByAnotherProcessIsListedAtOnce) {
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_GT(needed, 0u);
  int status = -1;
  Spoolctl("add-printer 'Office Copier' --data-file 'C:\\models\\COPIER.DDD'", &status);
  EXPECT_EQ(status, 0);
  // The size is asked for again because the added printer needs room too. This call has no buffer
  // and serves only to refresh needed.
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<BYTE> block(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, block.data(), needed, &needed, &count));
  // The root starts with its default printer, so the added one makes two and stands at index 1.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_4W*>(block.data())[1].pPrinterName), u"Office Copier");
  // A second printer of the same name is refused, even with another data file.
  Spoolctl("add-printer 'Office Copier' --data-file 'C:\\x.DDD'", &status);
  EXPECT_NE(status, 0);
}

TEST_F(SpoolerProcesses, AnotherProcessListsThePrintersJobsAndDataOfThisOne) {
  ASSERT_EQ(pk::spooler::AddPrinter(u"Back Office", u"C:\\models\\BACK.DDD"), 0u);
  HANDLE h = Open(u"Back Office");
  DOC_INFO_1W info{u"report", nullptr, u"RAW"};
  DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<const BYTE*>(&info));
  ASSERT_GT(id, 0u);
  DWORD written = 0;
  ASSERT_TRUE(StartPagePrinter(h));
  // Two writes on one page: the listing must give their sum, bytes=12, and still show each size in
  // order, writes=10,2.
  ASSERT_TRUE(WritePrinter(h, "0123456789", 10, &written));
  ASSERT_TRUE(WritePrinter(h, "ab", 2, &written));
  ASSERT_TRUE(EndPagePrinter(h));
  ASSERT_TRUE(EndDocPrinter(h));
  DWORD size = 2840;
  ASSERT_EQ(SetPrinterDataW(h, u"PrinterDataSize", REG_DWORD, reinterpret_cast<BYTE*>(&size), 4), 0u);

  std::string printers = Spoolctl("printers");
  EXPECT_NE(printers.find("KZ TRD Printer\tlocal,default\tport=KZJOB:"), std::string::npos) << printers;
  EXPECT_NE(printers.find("Back Office\tlocal\t"), std::string::npos) << printers;
  EXPECT_NE(printers.find("data-file=C:\\models\\BACK.DDD"), std::string::npos) << printers;
  std::string jobs = Spoolctl("jobs 'Back Office'");
  EXPECT_NE(jobs.find(std::to_string(id) + "\tBack Office\treport\tcomplete\tpages=1\tbytes=12\twrites=10,2"),
            std::string::npos)
      << jobs;
  // The only job belongs to Back Office, so filtering by the other printer prints nothing at all.
  EXPECT_EQ(Spoolctl("jobs 'KZ TRD Printer'"), "");
  EXPECT_EQ(Spoolctl("job-file " + std::to_string(id)), pk::spooler::JobHostPath(id) + "\n");
  EXPECT_NE(Spoolctl("data 'Back Office'").find("PrinterDataSize\tREG_DWORD\t4 bytes\t2840"), std::string::npos);
  std::string forms = Spoolctl("forms");
  // Sizes are in thousandths of a millimetre: 210000 x 297000 is 210 x 297 mm.
  EXPECT_NE(forms.find("9\tbuiltin\tA4\t210000 x 297000"), std::string::npos);
  int status = 0;
  Spoolctl("job-file 999", &status);
  EXPECT_NE(status, 0);
  Spoolctl("no-such-command", &status);
  EXPECT_NE(status, 0);
}

TEST_F(SpoolerProcesses, AJobWhoseProcessEndsIsIncompleteWithItsBytes) {
  // Open the root's database here first, so the child inherits a used one.
  HANDLE h = Open();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE job = nullptr;
    DOC_INFO_1W info{u"crashing", nullptr, u"RAW"};
    DWORD written = 0;
    // The chain stops at the first call that fails. The exit code carries the result, because a
    // failed expectation in the child would not reach the parent's test run.
    bool ok = OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &job, nullptr) &&
              StartDocPrinterW(job, 1, reinterpret_cast<const BYTE*>(&info)) > 0 &&
              WritePrinter(job, "partial", 7, &written);
    _exit(ok ? 0 : 1);  // ends without closing anything
  }
  int status = -1;
  // The wait must come before the listing: the job becomes incomplete only through the end of its
  // process.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto jobs = pk::spooler::ListJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, u"crashing");
  EXPECT_EQ(jobs[0].state, JobState::Incomplete);
  EXPECT_EQ(jobs[0].bytes, 7u);
  EXPECT_EQ(Spoolctl("jobs").find("\tincomplete\t") != std::string::npos, true);
  (void)h;
}

// spoolctl shows and sets the retention of printed jobs and deletes a job;
// a bad value or id is refused and changes nothing.
TEST_F(SpoolerProcesses, SpoolctlSetsTheRetentionAndDeletesAJob) {
  int status = -1;
  EXPECT_EQ(Spoolctl("retention", &status), "count=100\tdays=unlimited\n");
  EXPECT_EQ(status, 0);
  Spoolctl("retention count 5 days 30", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(pk::spooler::GetJobRetention(), (pk::spooler::JobRetention{5, 30}));
  // Setting one limit leaves the other alone: count stays 5 while days goes from 30 back to
  // unlimited.
  Spoolctl("retention days unlimited", &status);
  EXPECT_EQ(Spoolctl("retention"), "count=5\tdays=unlimited\n");
  // In turn: a missing value, a negative one, an unknown limit, and a number with trailing text.
  for (const char* bad : {"retention count", "retention count -1", "retention weeks 2", "retention count 1x"}) {
    Spoolctl(bad, &status);
    EXPECT_NE(status, 0) << bad;
  }
  EXPECT_EQ(Spoolctl("retention"), "count=5\tdays=unlimited\n");

  HANDLE h = Open();
  DOC_INFO_1W info{u"to delete", nullptr, u"RAW"};
  const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<const BYTE*>(&info));
  ASSERT_GT(id, 0u);
  // The path is taken while the job is still there, to check the file after the handle is closed.
  const std::string file = pk::spooler::JobHostPath(id);
  Spoolctl("delete-job " + std::to_string(id), &status);
  EXPECT_NE(status, 0);  // still being spooled
  // No EndDocPrinter came before this. Closing the handle ends the spooling and the file is gone,
  // yet the job stays listed until delete-job removes it.
  ASSERT_TRUE(Close(h));
  ASSERT_TRUE(std::filesystem::exists(file) == false);
  Spoolctl("delete-job " + std::to_string(id), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Spoolctl("jobs"), "");
  for (const char* bad : {"delete-job 1x", "delete-job 0", "delete-job 999"}) {
    Spoolctl(bad, &status);
    EXPECT_NE(status, 0) << bad;
  }
}

TEST_F(SpoolerProcesses, AFreshRootShowsItsDefaultPrinterToSpoolctl) {
  std::string printers = Spoolctl("printers");
  // rfind with position 0 matches only at the start, so the default printer must be the first
  // line.
  EXPECT_EQ(printers.rfind("KZ TRD Printer\tlocal,default\tport=KZJOB:\tdriver=KZ TRD Printer Driver", 0), 0u)
      << printers;
  EXPECT_EQ(Spoolctl("jobs"), "");
}

// --help lists the commands on standard output and succeeds; an unknown
// command lists them on standard error and fails.
TEST_F(SpoolerProcesses, HelpIsAnAnswerAndAnUnknownCommandAUsageError) {
  int status = -1;
  const std::string help = Spoolctl("--help", &status);
  EXPECT_EQ(help.rfind("usage: spoolctl [--root DIR] COMMAND\n", 0), 0u) << help;
  EXPECT_NE(help.find("  upgrade-driver [DRIVER]"), std::string::npos) << help;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Standard error is discarded, so the empty result shows that nothing went to standard output.
  EXPECT_EQ(Spoolctl("frobnicate 2>/dev/null", &status), "");
  EXPECT_EQ(WEXITSTATUS(status), 2);
  // An empty root (a script's unset variable) is none: it must not reach the
  // default machine, here one under a home of the test's own.
  const std::string home = root_ + "/home";
  // Run directly, since Spoolctl would pass the test's own root. The test never creates home, so
  // finding it afterwards would mean the command had fallen back to the default machine.
  status = pk::test::System(
      ("HOME='" + home + "' XDG_DATA_HOME='" + home + "' " + PK_SPOOLCTL_PATH + " --root '' printers > /dev/null 2>&1")
          .c_str());
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_FALSE(std::filesystem::exists(home));
}

}  // namespace
