// The job output stream: the buffer and the writes the spooler sees, the
// sinks and their kinds, the job copy file, the growable tables and the PDEV
// output flags.
#include "graphics_driver/job_output/pipeline/job_output_stream.h"

#include <cstddef>
#include <string>
#include <vector>

#include "graphics_driver/core/pdev/pdev_settings.h"
#include "graphics_driver/job_output/save_file_name.h"
#include "settings/services/form_matching.h"
#include "../job_fixture.h"
#include "platform/spooler/spooler_seams.h"
#include "platform/win/files/win_file.h"
#include "platform/win/files/win_find.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/win_msgbox.h"
#include "settings/access/setting_names.h"

namespace {

using pk::test::JobTest;

// Gives each test a fresh output stream on the fixture's PDEV. No sink is open after SetUp, so a
// test must open one before its writes can succeed. `s_` points at the stream the PDEV itself
// holds, so calls through `s_` and through `pdev()` act on the same buffer and sink.
class StreamTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    ASSERT_EQ(CreatePdevOutputStream(pdev()), 0);
    s_ = pdev()->jobOutput;
  }
  void TearDown() override {
    // The stream goes first, while the PDEV that holds it still exists.
    DestroyPdevOutputStream(pdev());
    JobTest::TearDown();
  }
  // The write sizes of the only job of the default printer.
  std::vector<DWORD> Writes() {
    auto jobs = pk::spooler::ListJobs(PK_DEFAULT_PRINTER_NAME);
    // The last job listed is taken, so a test that opens several sinks in turn sees the newest
    // job's writes. With no job at all the list is empty.
    return jobs.empty() ? std::vector<DWORD>{} : jobs.back().writeSizes;
  }
  JobOutputStream* s_ = nullptr;
};

// 1500 + 548 = 2048 bytes are held back without a write. The next 3000 do not fit: the 2048 go out
// first, to keep the byte order, and the 3000 follow as a write of their own.
TEST_F(StreamTest, WritesAreGatheredThenSent) {
  ASSERT_EQ(OpenSpoolJobSink(s_, printer_, u"Stream"), 0);
  std::vector<BYTE> data(3000, 'x');
  EXPECT_EQ(WriteStream(s_, 1500, data.data()), 1500);
  EXPECT_EQ(WriteStream(s_, 548, data.data()), 548);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(WriteStream(s_, 3000, data.data()), 3000);
  EXPECT_EQ(Writes(), (std::vector<DWORD>{2048, 3000}));
  // A null pointer is accepted for zero bytes and refused for any other count.
  EXPECT_EQ(WriteStream(s_, 0, nullptr), 0);
  EXPECT_EQ(WriteStream(s_, 5, nullptr), -1);
  EXPECT_EQ(WriteStream(s_, 2049, data.data()), 2049);  // an empty buffer: one call
  EXPECT_EQ(Writes(), (std::vector<DWORD>{2048, 3000, 2049}));
  // A short write in a flush fails it and empties the buffer.
  EXPECT_EQ(WriteStream(s_, 100, data.data()), 100);
  pk::seams::ShortWritePrinter(1, 10);
  EXPECT_EQ(FlushStream(s_), -1);
  // The unsent bytes are dropped, not kept for another try, so the close below has nothing left to
  // send and succeeds.
  EXPECT_EQ(s_->buffered, 0u);
  EXPECT_EQ(CloseSpoolJobSink(s_, 1), 0);
  EXPECT_EQ(s_->sinkKind, kSinkClosed);
  EXPECT_EQ(WriteStream(s_, 3000, data.data()), -1);  // closed
  EXPECT_EQ(WriteStreamBlock(s_, 10, data.data()), -1);
}

TEST_F(StreamTest, SinkKindsAndClosing) {
  ASSERT_EQ(OpenPassThroughSink(s_, printer_), 0);
  EXPECT_EQ(WriteStreamBlock(s_, 10, "0123456789"), 10);
  // The kind is set by hand, with no copy file open. SetSinkKind must refuse to turn it back into
  // a plain spooler sink and must leave the kind as it was.
  s_->sinkKind = kSinkSpoolerAndFile;
  EXPECT_EQ(SetSinkKind(s_, kSinkSpooler), -1);
  EXPECT_EQ(s_->sinkKind, kSinkSpoolerAndFile);
  s_->sinkKind = kSinkSpooler;
  // Without a printer handle the close fails and the kind stays. Opening with a null printer fails
  // too, but leaves the sink closed.
  s_->printer = nullptr;
  EXPECT_EQ(ClosePassThroughSink(s_, 1), -1);
  EXPECT_EQ(s_->sinkKind, kSinkSpooler);
  EXPECT_EQ(OpenPassThroughSink(s_, nullptr), -1);
  EXPECT_EQ(s_->sinkKind, kSinkClosed);

  ASSERT_EQ(OpenSpoolJobSink(s_, printer_, u"Refused end"), 0);
  // Nothing was written to this job, so the -1 from the close can come only from the refused
  // EndDoc.
  pk::seams::FailSpoolCall(pk::seams::SpoolCall::EndDoc, 1);
  EXPECT_EQ(CloseSpoolJobSink(s_, 1), -1);
}

// A job dropped by an earlier one's abort state is not dropped again: the
// next pass-through sink starts the job afresh.
TEST_F(StreamTest, AbortStateIsClearedForTheNextJob) {
  SetOutputAbortState(-1);
  ASSERT_EQ(OpenPassThroughSinkForPdev(pdev(), printer_), 0);
  EXPECT_EQ(GetOutputAbortState(), 0);
}

TEST_F(StreamTest, JobCopyFile) {
  // Both spellings of the folder must lead to C:\Copies\job1.kwv; the traced length, 9 or 10,
  // tells which one failed. The second round meets the first round's file and must replace it:
  // 3000 bytes, not 6000.
  for (const char16_t* folder : {u"C:\\Copies", u"C:\\Copies\\"}) {
    SCOPED_TRACE(std::char_traits<char16_t>::length(folder));
    ASSERT_EQ(OpenSpoolJobSink(s_, printer_, u"Copied"), 0);
    SetText(setting_id::kJobCopyFolder, folder);
    SetText(setting_id::kJobCopyName, u"job1");
    // The sink must be open and the folder and name set before this call, which turns the spooler
    // sink into one that feeds the file as well.
    ASSERT_EQ(OpenJobCopyFile(pdev()), 0);
    EXPECT_EQ(s_->sinkKind, kSinkSpoolerAndFile);
    std::vector<BYTE> data(3000, 'c');
    EXPECT_EQ(WriteStream(s_, 3000, data.data()), 3000);
    EXPECT_EQ(CloseCopyFileForPdev(pdev()), 0);
    EXPECT_EQ(s_->copyFile, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CloseSpoolJobSink(s_, 1), 0);
    // The copy does not change what the spooler sees: still one write of 3000 bytes.
    EXPECT_EQ(Writes(), std::vector<DWORD>{3000});
    HANDLE f = CreateFileW(u"C:\\Copies\\job1.kwv", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(f, nullptr), 3000u);
    CloseHandle(f);
  }
  // A copy given up (the job aborted or failed) is removed: the copy of the
  // job before stays as it was, alone in the folder.
  ASSERT_EQ(OpenSpoolJobSink(s_, printer_, u"Given up"), 0);
  // Folder and name are still those of the loop's last round, so this copy aims at the file
  // already kept there.
  ASSERT_EQ(OpenJobCopyFile(pdev()), 0);
  std::vector<BYTE> cut(100, 'x');
  EXPECT_EQ(WriteStream(s_, 100, cut.data()), 100);
  EXPECT_EQ(EndCopyFile(s_, false), 0);
  EXPECT_EQ(CloseSpoolJobSink(s_, 0), 0);
  HANDLE before =
      CreateFileW(u"C:\\Copies\\job1.kwv", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(before, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(before, nullptr), 3000u);
  CloseHandle(before);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(u"C:\\Copies\\*", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  int files = 0;
  // Names that begin with a dot are not counted, which leaves out the folder's own "." and ".."
  // entries.
  do files += found.cFileName[0] != u'.';
  while (FindNextFileW(find, &found));
  FindClose(find);
  EXPECT_EQ(files, 1);

  // A folder that cannot be made: OK goes on without a copy, Cancel stops.
  HANDLE blocker = CreateFileW(u"C:\\blocker", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // The closed file stays on the disk. As C:\blocker is a file, no folder can be made below it.
  CloseHandle(blocker);
  ASSERT_EQ(OpenSpoolJobSink(s_, printer_, u"No copy"), 0);
  SetText(setting_id::kJobCopyFolder, u"C:\\blocker\\sub");
  // Both rounds use the same open sink: a copy that could not be opened leaves it a plain spooler
  // sink, whatever the answer. The answer has to be queued before the call that asks.
  for (int answer : {IDOK, IDCANCEL}) {
    pk::seams::QueueMessageBoxAnswer(answer);
    EXPECT_EQ(OpenJobCopyFile(pdev()), answer == IDOK ? 0 : -1);
    EXPECT_EQ(s_->sinkKind, kSinkSpooler);
    auto call = pk::seams::MessageBoxCalls().back();
    EXPECT_EQ(call.style, 0x10031u);
    EXPECT_NE(call.text.find(u"job copy"), std::u16string::npos);
  }
  CloseSpoolJobSink(s_, 1);
}

TEST_F(StreamTest, PdevOutputFlags) {
  EXPECT_EQ(WriteBytesToJob(pdev(), 3, "abc"), -1);  // output not opened
  // An open document alone does not count as started output; the started flag is added below, once
  // a sink is open.
  pdev()->pipeline.pipelineFlags = kPipelineDocumentOpen;
  EXPECT_EQ(IsJobOutputStarted(pdev()), 0);
  ASSERT_EQ(OpenPassThroughSink(s_, printer_), 0);
  pdev()->pipeline.pipelineFlags |= kPipelineJobOutputStarted;
  EXPECT_EQ(IsJobOutputStarted(pdev()), 1);
  // These calls answer 0 for success, not the byte count that WriteStream returns.
  EXPECT_EQ(WriteTextToJob(pdev(), "@PJL"), 0);
  EXPECT_EQ(WriteBlockToJob(pdev(), 3, "abc"), 0);

  PdevState fresh{}, old{};
  struct Case {
    uint32_t freshFlags, oldFlags;
    int answer;
  } cases[] = {
      {0, 0, 0}, {kPipelineJobInError, 0, -1}, {0, kPipelineJobInError, -1}, {kPipelineLogicalPageOpen, 0, -1}};
  // A reset is refused if either PDEV is in error or the fresh one has a logical page open. Only
  // an accepted reset marks the fresh PDEV to refill its page record.
  for (const Case& c : cases) {
    fresh.pipeline.pipelineFlags = c.freshFlags;
    old.pipeline.pipelineFlags = c.oldFlags;
    EXPECT_EQ(MarkPdevReset(&fresh, &old), c.answer);
    EXPECT_EQ((fresh.pipeline.pipelineFlags & kPipelineRefillPageRecord) != 0, c.answer == 0);
  }
  int32_t from[6] = {1, 2, 3, 4, 5, 6}, to[6] = {};
  ASSERT_EQ(CopyPlacementRecord(from, to), 0);
  EXPECT_EQ(to[5], 6);
  EXPECT_EQ(CopyPlacementRecord(nullptr, to), -1);
  pdev()->jobArea.documentName[0] = u'x';
  ASSERT_EQ(ClearJobSetupArea(&pdev()->jobArea), 0);
  EXPECT_EQ(pdev()->jobArea.documentName[0], 0);
}

// A realised brush may copy 192 bytes into the brush cell: they stay inside it.
TEST_F(StreamTest, BrushCellHoldsARealisedBrush) {
  static_assert(sizeof(StreamWorkArea::brushCell) >= 192);
  // A marker address that is never read through: it shows whether the copy ran over into this
  // field. It must be null again before TearDown, because the stream frees whatever bitmap it
  // still holds.
  s_->work.brushBitmap = reinterpret_cast<BYTE*>(0x1234);
  std::vector<BYTE> brush(192, 0xAB);
  std::memcpy(s_->work.brushCell, brush.data(), brush.size());
  EXPECT_EQ(s_->work.brushBitmap, reinterpret_cast<BYTE*>(0x1234));
  s_->work.brushBitmap = nullptr;
}

// A job that ends inside a band leaves the brush bitmap of its last fill in
// the stream: the stream frees it when it goes.
TEST_F(StreamTest, StreamFreesABrushBitmapLeftByAnEndedJob) {
  // Counted before the stream is made, so the final comparison covers the stream's own blocks as
  // well as the bitmap.
  SIZE_T before = pk::seams::GlobalLiveBlocks();
  JobOutputStream* s = CreateJobOutputStream(nullptr);
  ASSERT_NE(s, nullptr);
  s->work.brushBitmap = static_cast<BYTE*>(GlobalAlloc(GPTR, 64));
  ASSERT_NE(s->work.brushBitmap, nullptr);
  DestroyJobOutputStream(s);
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), before);
}

// Growing doubles the capacity and keeps the entries: 80 becomes 160, entry 79 reads back
// unchanged, and 159 is then the last valid index. An entry size of 0 is refused.
TEST(GrowableTable, IndexesStayBelowTheCapacity) {
  GrowableTable table;
  InitTable(&table);
  EXPECT_EQ(CreateTable(&table, 0, 80), -1);
  ASSERT_EQ(CreateTable(&table, 116, 80), 0);
  EXPECT_EQ(GetTableCapacity(&table), 80);
  std::vector<BYTE> entry(116);
  for (size_t i = 0; i < entry.size(); ++i) entry[i] = BYTE(i);
  for (uint32_t i = 0; i < 80; ++i) ASSERT_EQ(PutTableEntry(&table, i, entry.data()), 0);
  ASSERT_EQ(GrowTable(&table), 0);
  EXPECT_EQ(GetTableCapacity(&table), 160);
  std::vector<BYTE> back(116);
  ASSERT_EQ(GetTableEntry(&table, 79, back.data()), 0);
  EXPECT_EQ(back, entry);
  EXPECT_EQ(PutTableEntry(&table, 160, entry.data()), -1);
  EXPECT_EQ(GetTableEntry(&table, 160, back.data()), -1);
  EXPECT_EQ(FillTableEntry(&table, 160, 0xFF), -1);
  EXPECT_EQ(FillTableEntry(&table, 159, 0xFF), 0);
  FreeTable(&table);
  // Growth past 65,535 entries is refused.
  ASSERT_EQ(CreateTable(&table, 1, 40000), 0);
  // Doubling 40,000 would give 80,000. The refusal leaves the table at its old capacity, still to
  // be freed.
  EXPECT_EQ(GrowTable(&table), -1);
  EXPECT_EQ(GetTableCapacity(&table), 40000);
  FreeTable(&table);
}

}  // namespace

namespace {

TEST_F(StreamTest, MappedPaperAndPaperKinds) {
  Set(setting_id::kDmPaperSize, 9);
  // Without an open printer the paper setting comes back unmapped; with one it goes through the
  // printer's form list.
  EXPECT_EQ(GetMappedPaperSize(pdev()), 9);  // no sink yet
  ASSERT_EQ(OpenPassThroughSink(s_, printer_), 0);
  WORD code = 0;
  ASSERT_EQ(FormIndexToPaperCode(printer_, 9, &code), 1);
  EXPECT_EQ(GetMappedPaperSize(pdev()), code);
  EXPECT_EQ(GetPaperSeries(pdev()), GetPaperCodeSeries(code));
  ClosePassThroughSink(s_, 1);
  struct Case {
    int document, output, kind;
  } cases[] = {{274, 267, 3}, {274, 9, 1}, {9, 274, 2}, {9, 267, 0}};
  // The kind depends on the pair, not on each size alone: output 267 gives 3 with document 274 but
  // 0 with document 9.
  for (const Case& c : cases) {
    Set(setting_id::kDmPaperSize, c.document);
    Set(setting_id::kOutputPaperSize, c.output);
    EXPECT_EQ(GetPaperKindPair(pdev()), c.kind) << c.document << " " << c.output;
  }
}

}  // namespace
