// Faults of the routes, shown end to end through gdihost: an aborted job
// leaves nothing that stops the next; a preview job file left by a process
// that ended is neither appended to nor printed, and goes; preview jobs and
// numbered saves of several processes at once each keep their own pages; a save into a folder that cannot be written
// shows one box and keeps the job's TIFF in the temporary folder; a job whose spooler writes fail ends with DrvEndDoc
// FALSE and exit 5.
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "host/host_cli.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/win/machine/event_log.h"

namespace e2e {
namespace {

const char kDoc[] = "docs/three_pages.txt";

TEST_F(E2eTest, JobAfterAnAbortedOnePrints) {
  std::ofstream(root_ + "/docs/aborted.txt") << "unit dot\npage\nrect 100 100 200 200\npage\nrect 1 1 9 9\nabort\n";
  HostRun aborted = Gdihost("-o aborted.prn docs/aborted.txt");
  EXPECT_EQ(aborted.exit, 0) << aborted.err;
  EXPECT_FALSE(fs::exists(root_ + "/aborted.prn"));
  EXPECT_EQ(Lines(aborted, "DrvEndDoc abort").size(), 1u);
  ExpectClean();
  HostRun next = Gdihost(std::string("-o job.prn ") + kDoc);
  ASSERT_EQ(next.exit, 0) << next.err;
  ASSERT_EQ(JobCheck("--pages 3 job.prn"), 0);
}

// Preview job files left by processes that ended (no process has such an
// id): the preview job writes its own file from the start, the printed job
// is that file alone, and the leftovers go. A file of another name stays.
TEST_F(E2eTest, PreviewJobIgnoresALeftOverPreviewFile) {
  ASSERT_EQ(Gdihost(std::string("-o first.prn ") + kDoc).exit, 0);
  std::string out;
  Shell("find '" + root_ + "/c' -name Lindvar -type f -delete", &out);
  fs::create_directories(Brisca());
  const std::string stale = "\x1b%-12345X@PJL\n@PJL STALE JOB\n";
  for (const char* name : {"PRV-2147483646.pjl", "PRV-2147483647.pjl", "PRV-notes.pjl"})
    std::ofstream(Brisca() + "/" + name, std::ios::binary) << stale;
  HostRun r = Gdihost(std::string("-o job.prn -s 475=1 ") + kDoc);
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(ReadAll(root_ + "/job.prn").find("STALE"), std::string::npos);
  ASSERT_EQ(JobCheck("--pages 3 job.prn"), 0);
  EXPECT_EQ(BriscaFiles(), std::vector<std::string>{"PRV-notes.pjl"});
  fs::remove(Brisca() + "/PRV-notes.pjl");
}

// Several applications print with the preview at once (here the preview
// cannot show, so each job goes to the printer from its preview job file):
// every job holds its own document's pages, where they shared one file and
// came out mixed, cut or empty.
TEST_F(E2eTest, PreviewJobsOfSeveralProcessesAtOnceKeepTheirOwnPages) {
  ASSERT_EQ(Gdihost(std::string("-o first.prn ") + kDoc).exit, 0);
  std::string out;
  Shell("find '" + root_ + "/c' -name Lindvar -type f -delete", &out);
  std::ofstream(root_ + "/one.txt") << "unit dot\nrect 0 0 50 50\n";
  std::string script = "cd '" + root_ + "'\n";
  for (int i = 0; i < 6; ++i)
    script += GdihostCommand("-o p" + std::to_string(i) + ".prn -s 475=1 " + (i % 2 ? std::string(kDoc) : "one.txt"),
                             root_ + "/t" + std::to_string(i) + ".txt") +
              " > /dev/null 2>&1 &\n";
  std::ofstream(root_ + "/together.sh") << script << "wait\n";
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(Shell("sh '" + root_ + "/together.sh'", &out), 0) << out;
    Overlapped(6, [&](size_t i) {
      EXPECT_EQ(JobCheck(std::string("--pages ") + (i % 2 ? "3" : "1") + " p" + std::to_string(i) + ".prn"), 0)
          << "round " << round << ", job " << i;
    });
  }
}

// Several applications save one document name at once with "Add a number":
// each job gets a file of its own, as one after another would, where all
// took the same name and one file was left of them.
TEST_F(E2eTest, SavesOfSeveralProcessesAtOnceEachGetAFile) {
  ASSERT_EQ(Gdihost(std::string("-o first.prn ") + kDoc).exit, 0);
  fs::create_directories(root_ + "/c/Out");
  for (const char* format : {"0", "1"}) {
    SCOPED_TRACE(format);
    std::string script = "cd '" + root_ + "'\n";
    for (int i = 0; i < 6; ++i)
      script += GdihostCommand(std::string("-o /dev/null -s 471=1 --printer-set '1051=C:\\Out' --printer-set 1039=2 "
                                           "--printer-set 1040=") +
                                   format + " " + kDoc,
                               root_ + "/t" + std::to_string(i) + ".txt") +
                " > /dev/null 2>&1 &\n";
    std::ofstream(root_ + "/together.sh") << script << "wait\n";
    std::string out;
    ASSERT_EQ(Shell("sh '" + root_ + "/together.sh'", &out), 0) << out;
    std::vector<std::string> saved;
    for (const auto& e : fs::directory_iterator(root_ + "/c/Out")) saved.push_back(e.path().string());
    EXPECT_EQ(saved.size(), 6u);
    Overlapped(saved.size(), [&](size_t i) { EXPECT_EQ(JobCheck("--pages 3 '" + saved[i] + "'"), 0); });
    for (const std::string& file : saved) fs::remove(file);
  }
}

// A save folder that does not exist: one warning box, nothing saved, the
// spooler job empty, and the job's TIFF kept in the temporary folder for the
// save as TIFF (the only copy of a job the user asked to keep).
TEST_F(E2eTest, UnwritableSaveFolderShowsOneBox) {
  struct Row {
    const char* name;
    const char* options;
    bool keepsJob;
  };
  // Both keep the job whole in the temporary folder: the TIFF it made, or
  // the PJL job it wrote there when the folder took no file.
  const Row rows[] = {{"as PJL", "--printer-set 1040=1", true}, {"as TIFF", "--printer-set 1040=0", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string& f : BriscaFiles()) fs::remove(Brisca() + "/" + f);
    HostRun r = Gdihost(std::string("-o job.prn --answer OK -s 471=1 --printer-set '1051=C:\\Missing\\Folder' ") +
                        row.options + " " + kDoc);
    EXPECT_EQ(Lines(r, "MessageBox").size(), 1u) << r.err;
    EXPECT_EQ(fs::file_size(root_ + "/job.prn"), 0u);
    const std::vector<std::string> left = BriscaFiles();
    if (row.keepsJob) {
      ASSERT_EQ(left.size(), 1u);
      ASSERT_EQ(JobCheck("--pages 3 '" + Brisca() + "/" + left[0] + "'"), 0);
    } else {
      EXPECT_TRUE(left.empty());
    }
    EXPECT_TRUE(RegisteredTempFiles().empty());
    // The next job prints.
    HostRun next = Gdihost(std::string("-o next.prn ") + kDoc);
    ASSERT_EQ(next.exit, 0) << next.err;
    ASSERT_EQ(JobCheck("--pages 3 next.prn"), 0);
  }
  expectClean_ = false;
}

// Spooler writes that fail: DrvEndDoc answers FALSE and the host exits with 5
// without a job file (in-process, for the spooler's write fault). The label's
// font, which is not installed, is a warning of the pages, not the failure's
// cause.
TEST_F(E2eTest, FailingSpoolerWritesEndTheJobWithExitFive) {
  ASSERT_EQ(Gdihost(std::string("-o first.prn ") + kDoc).exit, 0);
  // Without PJL output the job's one TIFF goes out at the job end.
  pk::seams::FailSpoolCall(pk::seams::SpoolCall::Write, 1, true);
  std::ostringstream out, err;
  const std::vector<std::string> args = {"-q",
                                         "--root",
                                         root_,
                                         "--trace",
                                         root_ + "/failed.txt",
                                         "-o",
                                         root_ + "/failed.prn",
                                         "--printer-set",
                                         "1032=0",
                                         "-s",
                                         "299=DRAFT",
                                         "-s",
                                         "467=1",
                                         root_ + "/" + kDoc};
  EXPECT_EQ(pkhost::RunHost(args, out, err, false), pkhost::kExitJobFailed) << err.str();
  EXPECT_FALSE(fs::exists(root_ + "/failed.prn"));
  EXPECT_NE(err.str().find("DrvEndDoc failed"), std::string::npos) << err.str();
  const std::vector<std::string> logged = PkLoggedWarnings();
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged.back().find("the labels' font names the face"), std::string::npos) << logged.back();
  EXPECT_EQ(err.str().find("failed: the labels' font"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace e2e
