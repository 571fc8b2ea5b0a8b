// Raw jobs: the bytes in the spool file in order, the record of every write,
// pages and states, the refusals, and the faults the seams inject.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/platform/spooler/spooler_test_support.h"

namespace {

using pk::seams::SpoolCall;
using pk::spooler::JobRecord;
using pk::spooler::JobState;

// Runs raw print jobs through printer handles and checks each from three sides: the call's result
// and last error, the bytes in the spool file on the host, and the record read back with GetJob or
// ListJobs. Bytes makes the input, FileBytes reads the file back, and the fixture's Start and Job
// wrap starting a document and fetching its record. Faults are set through the seams just before
// the calls they are to hit, so the order of calls inside a test matters.
std::vector<BYTE> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Consecutive values from seed, wrapping past 255: Bytes(7, 101) gives 101 to 107.
std::vector<BYTE> Bytes(size_t n, BYTE seed) {
  std::vector<BYTE> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>(seed + i);
  return v;
}

class SpoolerJobs : public pk::test::SpoolerTest {
 protected:
  // Returns the job id, or 0 when the start was refused. RAW is named outright, so the handle's
  // default datatype plays no part.
  DWORD Start(HANDLE h, const WCHAR* document = u"doc") {
    DOC_INFO_1W info{document, nullptr, u"RAW"};
    return StartDocPrinterW(h, 1, reinterpret_cast<const BYTE*>(&info));
  }
  // A missing job is recorded as a failure but does not stop the test; the caller then goes on
  // with a default-made record.
  JobRecord Job(DWORD id) {
    JobRecord job;
    EXPECT_TRUE(pk::spooler::GetJob(id, &job)) << id;
    return job;
  }
};

TEST_F(SpoolerJobs, PageOfThreeWritesLandsInOrderAndCompletes) {
  HANDLE h = Open();
  DWORD id = Start(h);
  ASSERT_GT(id, 0u);
  ASSERT_TRUE(StartPagePrinter(h));
  std::vector<BYTE> all;
  DWORD sizes[] = {100, 1, 7};
  for (DWORD n : sizes) {
    // The seed is the count of bytes already sent (0, 100, 101), so the parts join into one run
    // from 0 to 107 and a lost, repeated or swapped part shows in the final comparison.
    std::vector<BYTE> part = Bytes(n, static_cast<BYTE>(all.size()));
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, part.data(), n, &written));
    EXPECT_EQ(written, n);
    all.insert(all.end(), part.begin(), part.end());
    // The reported bytes are in the file already.
    EXPECT_EQ(FileBytes(pk::spooler::JobHostPath(id)).size(), all.size());
  }
  EXPECT_EQ(Job(id).state, JobState::Spooling);
  ASSERT_TRUE(EndPagePrinter(h));
  ASSERT_TRUE(EndDocPrinter(h));

  JobRecord job = Job(id);
  EXPECT_EQ(job.state, JobState::Complete);
  EXPECT_EQ(job.pages, 1u);
  EXPECT_EQ(job.bytes, 108u);
  // One entry for each write, in call order; the sizes add up to the 108 bytes above.
  EXPECT_EQ(job.writeSizes, std::vector<DWORD>({100, 1, 7}));
  EXPECT_EQ(job.printer, PK_DEFAULT_PRINTER_NAME);
  EXPECT_EQ(job.document, u"doc");
  char name[32];
  // The id is padded to five digits: job 1 is 00001.prn.
  std::snprintf(name, sizeof name, "%05u.prn", id);
  // The name is plain ASCII, so widening it char by char gives correct UTF-16.
  EXPECT_EQ(job.file, std::u16string(PK_SPOOL_FOLDER) + std::u16string(name, name + std::strlen(name)));
  std::string host = pk::spooler::JobHostPath(id);
  EXPECT_EQ(host, root_ + "/c/Windows/System32/spool/PRINTERS/" + name);
  EXPECT_EQ(FileBytes(host), all);
  // The handle may start the next job.
  DWORD next = Start(h);
  EXPECT_GT(next, id);
}

TEST_F(SpoolerJobs, EachHandleSpoolsItsOwnJobAndFile) {
  HANDLE a = Open(), b = Open();
  DWORD ja = Start(a, u"first"), jb = Start(b, u"second");
  ASSERT_GT(ja, 0u);
  ASSERT_GT(jb, 0u);
  EXPECT_NE(ja, jb);
  DWORD written = 0;
  // The writes of the two handles are interleaved, so bytes would mix if the jobs shared a file or
  // a position.
  ASSERT_TRUE(WritePrinter(a, "AAAA", 4, &written));
  ASSERT_TRUE(WritePrinter(b, "BB", 2, &written));
  ASSERT_TRUE(WritePrinter(a, "A", 1, &written));
  ASSERT_TRUE(EndDocPrinter(a));
  ASSERT_TRUE(EndDocPrinter(b));
  EXPECT_NE(pk::spooler::JobHostPath(ja), pk::spooler::JobHostPath(jb));
  EXPECT_EQ(FileBytes(pk::spooler::JobHostPath(ja)), std::vector<BYTE>({'A', 'A', 'A', 'A', 'A'}));
  EXPECT_EQ(FileBytes(pk::spooler::JobHostPath(jb)), std::vector<BYTE>({'B', 'B'}));
  EXPECT_EQ(Job(ja).document, u"first");
  // Pages are counted from the page calls, not from the data: this job took two bytes without
  // StartPagePrinter.
  EXPECT_EQ(Job(jb).pages, 0u);
  auto jobs = pk::spooler::ListJobs(PK_DEFAULT_PRINTER_NAME);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].id, ja);
  EXPECT_TRUE(pk::spooler::ListJobs(u"No Such Printer").empty());
}

// The job is never printed: its spool file goes, its record stays.
TEST_F(SpoolerJobs, ClosingWithAJobOpenLeavesItIncompleteWithoutItsFile) {
  HANDLE h = Open();
  DWORD id = Start(h);
  ASSERT_TRUE(StartPagePrinter(h));
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, "12345", 5, &written));
  // Another handle sees one job spooling on the printer.
  HANDLE other = Open();
  DWORD needed = 0;
  // With no buffer this call only reports the size needed, so its result is ignored.
  GetPrinterW(other, 2, nullptr, 0, &needed);
  std::vector<BYTE> block(needed);
  ASSERT_TRUE(GetPrinterW(other, 2, block.data(), needed, &needed));
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(block.data())->cJobs, 1u);

  // The path has to be taken while the job is open, because JobHostPath gives an empty string for
  // it after the close.
  const std::string file = pk::spooler::JobHostPath(id);
  EXPECT_EQ(FileBytes(file).size(), 5u);
  EXPECT_TRUE(Close(h));
  JobRecord job = Job(id);
  EXPECT_EQ(job.state, JobState::Incomplete);
  EXPECT_EQ(job.bytes, 5u);
  // The page is in the count although EndPagePrinter was never called.
  EXPECT_EQ(job.pages, 1u);
  EXPECT_TRUE(pk::spooler::JobHostPath(id).empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SpoolerJobs, ShortAndFailedWritesReportWhatReachedTheFile) {
  HANDLE h = Open();
  DWORD id = Start(h);
  std::vector<BYTE> data = Bytes(100, 0);
  // The next write takes 40 of its 100 bytes and still returns TRUE, so a caller learns of the
  // shortfall from the written count alone.
  pk::seams::ShortWritePrinter(1, 40);
  DWORD written = 0;
  EXPECT_TRUE(WritePrinter(h, data.data(), 100, &written));
  EXPECT_EQ(written, 40u);
  EXPECT_EQ(FileBytes(pk::spooler::JobHostPath(id)), std::vector<BYTE>(data.begin(), data.begin() + 40));

  pk::seams::FailSpoolCall(SpoolCall::Write, 1);
  // Preset to a wrong value, so that the 0 below must have been stored by the failing call; the
  // last error is cleared for the same reason.
  written = 99;
  SetLastError(0);
  EXPECT_FALSE(WritePrinter(h, data.data(), 100, &written));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(FileBytes(pk::spooler::JobHostPath(id)).size(), 40u);
  // The fault was once: the next write goes through whole.
  EXPECT_TRUE(WritePrinter(h, data.data(), 100, &written));
  EXPECT_EQ(written, 100u);
  JobRecord job = Job(id);
  // 40 from the short write, nothing from the failed one, 100 from the last. The failed write
  // leaves no entry in writeSizes either.
  EXPECT_EQ(job.bytes, 140u);
  EXPECT_EQ(job.writeSizes, std::vector<DWORD>({40, 100}));
  // A write of nothing succeeds and writes nothing.
  EXPECT_TRUE(WritePrinter(h, nullptr, 0, &written));
  EXPECT_EQ(written, 0u);
}

TEST_F(SpoolerJobs, DocumentsThatCannotBeSpooledAreRefused) {
  HANDLE h = Open();
  // Each row has one thing wrong: a datatype other than RAW, an output file, or a level other than
  // 1.
  struct Case {
    DOC_INFO_1W info;
    DWORD level;
    DWORD error;
  } cases[] = {
      {{u"doc", nullptr, u"EMF"}, 1, ERROR_INVALID_DATATYPE},
      {{u"doc", nullptr, u"TEXT"}, 1, ERROR_INVALID_DATATYPE},
      {{u"doc", u"C:\\out.prn", u"RAW"}, 1, ERROR_NOT_SUPPORTED},
      {{u"doc", nullptr, u"RAW"}, 2, ERROR_INVALID_LEVEL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartDocPrinterW(h, c.level, reinterpret_cast<const BYTE*>(&c.info)), 0u);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A refused start must not leave a job record behind.
  EXPECT_TRUE(pk::spooler::ListJobs().empty());
  // Without a job nothing but StartDocPrinterW is accepted.
  DWORD written = 0;
  EXPECT_FALSE(WritePrinter(h, "x", 1, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  EXPECT_FALSE(StartPagePrinter(h));
  EXPECT_FALSE(EndPagePrinter(h));
  EXPECT_FALSE(EndDocPrinter(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SPL_NO_STARTDOC));
  // A missing datatype is the handle's default, "RAW" unless it was opened
  // with another one; one job per handle.
  DOC_INFO_1W plain{u"doc", nullptr, nullptr};
  DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<const BYTE*>(&plain));
  EXPECT_GT(id, 0u);
  // The job just started is still open on this handle, which is what refuses the second start.
  EXPECT_EQ(StartDocPrinterW(h, 1, reinterpret_cast<const BYTE*>(&plain)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_STATE));
  PRINTER_DEFAULTSW emf{u"NT EMF 1.008", nullptr, PRINTER_ACCESS_USE};
  // Opening with an EMF default succeeds; the refusal comes only when a document without a
  // datatype takes that default.
  HANDLE e = Open(PK_DEFAULT_PRINTER_NAME, &emf);
  EXPECT_EQ(StartDocPrinterW(e, 1, reinterpret_cast<const BYTE*>(&plain)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
  EXPECT_EQ(StartDocPrinterW(nullptr, 1, reinterpret_cast<const BYTE*>(&plain)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SpoolerJobs, EveryJobCallCanBeMadeToFailOnceOrFromTheNthCall) {
  // Only calls that take nothing but the handle fit this signature.
  struct Step {
    SpoolCall call;
    BOOL (*run)(HANDLE);
  };
  const Step steps[] = {
      {SpoolCall::StartPage, StartPagePrinter},
      {SpoolCall::EndPage, EndPagePrinter},
      {SpoolCall::EndDoc, EndDocPrinter},
  };
  for (const Step& s : steps) {
    HANDLE h = Open();
    ASSERT_GT(Start(h), 0u);
    // EndPagePrinter needs an open page. EndDocPrinter is run with the page still open too, and
    // accepts that.
    if (s.call != SpoolCall::StartPage) {
      ASSERT_TRUE(StartPagePrinter(h));
    }
    // Set after the preparing calls, so that the call under test is the first one counted.
    pk::seams::FailSpoolCall(s.call, 1, false, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(s.run(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    // The failed call left the job as it was, so repeating the same call succeeds.
    EXPECT_TRUE(s.run(h));  // once only
    pk::seams::FailSpoolCall(s.call, 0);
  }
  // From the second StartDocPrinterW on.
  pk::seams::FailSpoolCall(SpoolCall::StartDoc, 2, true);
  // The table above has already started three jobs, so the success of the first start here shows
  // that counting begins when the fault is set.
  HANDLE a = Open(), b = Open(), c = Open();
  EXPECT_GT(Start(a), 0u);
  EXPECT_EQ(Start(b), 0u);
  EXPECT_EQ(Start(c), 0u);
  EXPECT_NE(GetLastError(), 0u);
  size_t jobs = pk::spooler::ListJobs().size();
  EXPECT_EQ(jobs, 4u);  // three from the table, one here
}

TEST_F(SpoolerJobs, AFailedCloseStillClosesAndLeavesTheJobIncomplete) {
  HANDLE h = Open();
  DWORD id = Start(h);
  DWORD written = 0;
  ASSERT_TRUE(WritePrinter(h, "abc", 3, &written));
  pk::seams::FailSpoolCall(SpoolCall::Close, 1);
  // The close reports failure, yet the handle is gone: the write below gets ERROR_INVALID_HANDLE.
  // Callers must not retry with it.
  EXPECT_FALSE(Close(h));
  EXPECT_EQ(Job(id).state, JobState::Incomplete);
  EXPECT_EQ(Job(id).bytes, 3u);
  EXPECT_FALSE(WritePrinter(h, "abc", 3, &written));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
