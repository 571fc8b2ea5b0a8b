// How long printed jobs' records stay: the newest so many and none older than
// so many days, their spool files going with them; jobs that did not
// complete, and those of a program still running, stay.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/platform/spooler/spooler_test_support.h"

namespace {

namespace fs = std::filesystem;
using pk::spooler::JobRetention;
using pk::spooler::JobState;
using pk::spooler::kNoRetentionLimit;

constexpr DWORD kDay = 24 * 60 * 60 * 1000;

class JobRetentionTest : public pk::test::SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 2;
    t.wHour = 12;
    pk::seams::SetClock(t, 0);
    Open();  // the root is set up before the children share it
  }
  // A job printed (or, `complete` false, left open) by a program that then
  // ends, one day after the one before.
  DWORD PrintInChild(const WCHAR* document, bool complete = true) {
    pk::seams::AdvanceClock(kDay);
    int pipeEnds[2];
    EXPECT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
      HANDLE h = nullptr;
      DOC_INFO_1W info{document, nullptr, u"RAW"};
      DWORD id = 0, written = 0;
      if (OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &h, nullptr)) {
        id = StartDocPrinterW(h, 1, reinterpret_cast<const BYTE*>(&info));
        WritePrinter(h, "bytes", 5, &written);
        if (complete) EndDocPrinter(h);
        ClosePrinter(h);
      }
      (void)!write(pipeEnds[1], &id, sizeof id);
      _exit(0);
    }
    DWORD id = 0;
    EXPECT_EQ(read(pipeEnds[0], &id, sizeof id), static_cast<ssize_t>(sizeof id));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    int status = 0;
    waitpid(child, &status, 0);
    return id;
  }
  std::vector<DWORD> Ids(JobState state) {
    std::vector<DWORD> ids;
    for (const auto& j : pk::spooler::ListJobs())
      if (j.state == state) ids.push_back(j.id);
    return ids;
  }
};

TEST_F(JobRetentionTest, PrintedJobsAreKeptByCountAndByAgeWithTheirFiles) {
  EXPECT_EQ(pk::spooler::GetJobRetention(), (JobRetention{100, kNoRetentionLimit}));
  ASSERT_TRUE(pk::spooler::SetKeepPrintedJobs(PK_DEFAULT_PRINTER_NAME, true));
  ASSERT_TRUE(pk::spooler::SetJobRetention({3, kNoRetentionLimit}));
  EXPECT_EQ(pk::spooler::GetJobRetention(), (JobRetention{3, kNoRetentionLimit}));
  const DWORD failed = PrintInChild(u"failed", false);
  std::vector<DWORD> printed;
  std::vector<std::string> files;
  for (int i = 0; i < 5; ++i) {
    printed.push_back(PrintInChild(u"printed"));
    files.push_back(pk::spooler::JobHostPath(printed.back()));
  }
  // Each completion dropped what the count keeps no more, files and all.
  EXPECT_EQ(Ids(JobState::Complete), std::vector<DWORD>(printed.begin() + 2, printed.end()));
  EXPECT_EQ(Ids(JobState::Incomplete), std::vector<DWORD>{failed});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fs::exists(files[i]), i >= 2) << i;

  // One day: of the printed jobs that ended today, one and two days ago, the
  // one of two days ago goes at once.
  ASSERT_TRUE(pk::spooler::SetJobRetention({kNoRetentionLimit, 1}));
  EXPECT_EQ(Ids(JobState::Complete), std::vector<DWORD>(printed.begin() + 3, printed.end()));
  EXPECT_FALSE(fs::exists(files[2]));
  EXPECT_EQ(Ids(JobState::Incomplete), std::vector<DWORD>{failed});
}

// A program that prints several jobs reads them back after the last one:
// none of its jobs goes while it runs, whatever the retention.
TEST_F(JobRetentionTest, ARunningProgramsJobsStay) {
  const DWORD other = PrintInChild(u"other");
  HANDLE h = Open();
  std::vector<DWORD> mine;
  for (int i = 0; i < 3; ++i) {
    DOC_INFO_1W info{u"mine", nullptr, u"RAW"};
    mine.push_back(StartDocPrinterW(h, 1, reinterpret_cast<const BYTE*>(&info)));
    ASSERT_TRUE(EndDocPrinter(h));
  }
  ASSERT_TRUE(pk::spooler::SetJobRetention({0, kNoRetentionLimit}));
  EXPECT_EQ(Ids(JobState::Complete), mine);
  pk::spooler::JobRecord job;
  EXPECT_FALSE(pk::spooler::GetJob(other, &job));
}

}  // namespace
