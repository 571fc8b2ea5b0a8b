// Job records from a job's end on: jobs that do not complete leave no spool
// file (ended, or at the next start for a writer that died), a job can be
// deleted, and a run's queries read as many rows on a long history as on a
// fresh root.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/win/machine/machine_root.h"
#include "tests/platform/spooler/spooler_test_support.h"

namespace {
// A forked child that ends by exit() drops the database connection it
// inherited (its parent's to close): the leak check at its end is off.
bool gForkedChildExits = false;
}  // namespace

// Asked by the leak checker of the sanitizer build at the program's end.
extern "C" __attribute__((visibility("default"), used)) int
__lsan_is_turned_off() {  // NOLINT(bugprone-reserved-identifier)
  return gForkedChildExits ? 1 : 0;
}

namespace {

namespace fs = std::filesystem;
using pk::seams::SpoolCall;
using pk::spooler::JobRecord;
using pk::spooler::JobState;

class JobRecords : public pk::test::SpoolerTest {
 protected:
  // A job of `pages` pages of `writes` writes each, ended by EndDocPrinter.
  DWORD Print(HANDLE h, int pages, int writes, const WCHAR* document = u"doc") {
    DOC_INFO_1W info{document, nullptr, u"RAW"};
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<const BYTE*>(&info));
    EXPECT_GT(id, 0u);
    for (int p = 0; p < pages; ++p) {
      EXPECT_TRUE(StartPagePrinter(h));
      for (int w = 0; w < writes; ++w) {
        DWORD written = 0;
        EXPECT_TRUE(WritePrinter(h, "0123456789", 10, &written));
      }
      EXPECT_TRUE(EndPagePrinter(h));
    }
    EXPECT_TRUE(EndDocPrinter(h));
    return id;
  }
  std::string SpoolFolder() const { return root_ + "/c/Windows/System32/spool/PRINTERS"; }
  size_t SpoolFiles() const {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(SpoolFolder(), ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  }
  // Runs `body` in a child process, which then ends as `body` leaves it.
  static void InChild(const std::function<void()>& body) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      body();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
  }
};

// Every way a job can fail to complete leaves its record (incomplete, with
// the bytes it had) and no spool file.
TEST_F(JobRecords, JobsThatDoNotCompleteLeaveNoSpoolFile) {
  struct Case {
    const char* name;
    std::function<void(HANDLE)> end;  // ends the job begun on the handle some other way than EndDocPrinter
  };
  const Case cases[] = {
      {"closed with the job open (an aborted job)", [](HANDLE h) { ClosePrinter(h); }},
      {"a write refused for a full disk, then closed",
       [](HANDLE h) {
         pk::seams::FailSpoolCall(SpoolCall::Write, 1, false, ERROR_DISK_FULL);
         DWORD written = 0;
         EXPECT_FALSE(WritePrinter(h, "more", 4, &written));
         ClosePrinter(h);
       }},
      {"the end refused, then closed",
       [](HANDLE h) {
         pk::seams::FailSpoolCall(SpoolCall::EndDoc, 1);
         EXPECT_FALSE(EndDocPrinter(h));
         ClosePrinter(h);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &h, nullptr));
    DOC_INFO_1W info{u"doc", nullptr, u"RAW"};
    const DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<const BYTE*>(&info));
    ASSERT_GT(id, 0u);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, "12345", 5, &written));
    const std::string file = pk::spooler::JobHostPath(id);
    ASSERT_TRUE(fs::exists(file));
    c.end(h);
    JobRecord job;
    ASSERT_TRUE(pk::spooler::GetJob(id, &job));
    EXPECT_EQ(job.state, JobState::Incomplete);
    EXPECT_EQ(job.bytes, 5u);
    EXPECT_EQ(job.writeSizes, std::vector<DWORD>{5});
    EXPECT_GT(job.ended, 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(pk::spooler::JobHostPath(id).empty());
  }
  EXPECT_EQ(SpoolFiles(), 0u);
}

// A killed writer cannot remove its file: the next job's start does, and
// any listing marks the job incomplete. The job the start makes is untouched.
TEST_F(JobRecords, AKilledWritersFileGoesAtTheNextStart) {
  HANDLE h = Open();
  InChild([] {
    HANDLE job = nullptr;
    DOC_INFO_1W info{u"killed", nullptr, u"RAW"};
    DWORD written = 0;
    if (OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &job, nullptr) &&
        StartDocPrinterW(job, 1, reinterpret_cast<const BYTE*>(&info)) > 0)
      WritePrinter(job, "partial", 7, &written);
    raise(SIGKILL);
  });
  ASSERT_EQ(SpoolFiles(), 1u);
  DOC_INFO_1W info{u"next", nullptr, u"RAW"};
  const DWORD next = StartDocPrinterW(h, 1, reinterpret_cast<const BYTE*>(&info));
  ASSERT_GT(next, 0u);
  EXPECT_EQ(SpoolFiles(), 1u);  // the new job's own
  EXPECT_TRUE(fs::exists(pk::spooler::JobHostPath(next)));
  const auto jobs = pk::spooler::ListJobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].document, u"killed");
  EXPECT_EQ(jobs[0].state, JobState::Incomplete);
  EXPECT_EQ(jobs[0].bytes, 7u);
  EXPECT_TRUE(jobs[0].file.empty());
  EXPECT_EQ(jobs[1].state, JobState::Spooling);
}

// A program that exits with a job open ends it incomplete, without its file.
// One whose root was removed before it exits leaves nothing behind: its exit
// makes no new root in the temp folder.
TEST_F(JobRecords, AProgramExitingWithAJobOpenEndsItAndMakesNoNewRoot) {
  std::string temp = ::testing::TempDir() + "exit-XXXXXX";
  ASSERT_NE(mkdtemp(temp.data()), nullptr);
  const struct {
    const char* name;
    bool removeRoot;  // the job is spooled in a root of its own, removed before the exit
  } cases[] = {{"in the root it spooled in", false}, {"after its root was removed", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string own;
      if (c.removeRoot) {
        setenv("TMPDIR", temp.c_str(), 1);
        own = PkCreateTemporaryMachineRoot();
      }
      HANDLE h = nullptr;
      DOC_INFO_1W info{u"left open", nullptr, u"RAW"};
      DWORD written = 0;
      if (!OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &h, nullptr) ||
          StartDocPrinterW(h, 1, reinterpret_cast<const BYTE*>(&info)) == 0 || !WritePrinter(h, "open", 4, &written))
        _exit(3);
      if (c.removeRoot) PkRemoveMachineRoot(own);
      gForkedChildExits = true;
      std::exit(0);  // static destructors run, as at a program's own end
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const auto jobs = pk::spooler::ListJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].document, u"left open");
  EXPECT_EQ(jobs[0].state, JobState::Incomplete);
  EXPECT_EQ(SpoolFiles(), 0u);
  EXPECT_TRUE(fs::is_empty(temp));
  fs::remove_all(temp);
}

// A job goes with its spool file on request; one a running program still
// spools is refused, as is an id that names no job.
TEST_F(JobRecords, DeleteJobTakesTheRecordAndTheFile) {
  HANDLE h = Open();
  ASSERT_TRUE(pk::spooler::SetKeepPrintedJobs(PK_DEFAULT_PRINTER_NAME, true));
  const DWORD kept = Print(h, 1, 2);
  const std::string file = pk::spooler::JobHostPath(kept);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(pk::spooler::DeleteJob(kept), 0u);
  EXPECT_FALSE(fs::exists(file));
  JobRecord job;
  EXPECT_FALSE(pk::spooler::GetJob(kept, &job));
  EXPECT_EQ(pk::spooler::DeleteJob(kept), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(pk::spooler::DeleteJob(0), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  DOC_INFO_1W info{u"open", nullptr, u"RAW"};
  const DWORD open = StartDocPrinterW(h, 1, reinterpret_cast<const BYTE*>(&info));
  ASSERT_GT(open, 0u);
  EXPECT_EQ(pk::spooler::DeleteJob(open), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE));
  EXPECT_TRUE(pk::spooler::GetJob(open, &job));
  // The deleted job's id is never given again.
  EXPECT_GT(open, kept);
  EXPECT_EQ(pk::spooler::LastJobId(), open);
}

// What one run of a program asks of the spooler (note the last job, spool
// one, find it among the jobs after, read its file, remove it as printed)
// costs the same after 300 ten-page jobs as on a fresh root: every query
// finds its rows by index, none scans the job tables.
TEST_F(JobRecords, ARunReadsAsManyRowsAfterThreeHundredJobsAsOnAFreshRoot) {
  HANDLE h = Open();
  // Retention left out: it is the indexes that keep the cost flat.
  ASSERT_TRUE(pk::spooler::SetJobRetention({pk::spooler::kNoRetentionLimit, pk::spooler::kNoRetentionLimit}));
  auto run = [&] {
    const auto before = pk::seams::SpoolerQueryWorkSoFar();
    const DWORD last = pk::spooler::LastJobId();
    const DWORD id = Print(h, 1, 3);
    const auto jobs = pk::spooler::ListJobsAfter(last);
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs.empty() ? 0 : jobs[0].id, id);
    EXPECT_FALSE(pk::spooler::JobHostPath(id).empty());
    EXPECT_TRUE(pk::spooler::RemovePrintedJobFile(id));
    auto after = pk::seams::SpoolerQueryWorkSoFar();
    after.steps -= before.steps;
    after.fullScanSteps -= before.fullScanSteps;
    after.sorts -= before.sorts;
    after.autoIndexes -= before.autoIndexes;
    return after;
  };
  auto history = [&](int jobs) {
    for (int i = 0; i < jobs; ++i) pk::spooler::RemovePrintedJobFile(Print(h, 10, 2));
  };
  const auto fresh = run();
  history(150);
  const auto mid = run();
  history(150);
  ASSERT_EQ(pk::spooler::ListJobs().size(), 302u);
  const auto later = run();
  // The first job's queries meet empty tables; from then on the count is fixed.
  EXPECT_LE(later.steps, fresh.steps + fresh.steps / 20) << fresh.steps;
  EXPECT_EQ(later.steps, mid.steps);
  EXPECT_EQ(later.fullScanSteps, fresh.fullScanSteps);
  EXPECT_EQ(later.sorts, 0u);
  EXPECT_EQ(later.autoIndexes, 0u);
  // The write rows of the ended jobs are gone; their sizes are in the rows.
  JobRecord job;
  ASSERT_TRUE(pk::spooler::GetJob(2, &job));
  EXPECT_EQ(job.writeSizes, std::vector<DWORD>(20, 10));
}

}  // namespace
