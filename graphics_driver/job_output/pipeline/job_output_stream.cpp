// The job output stream and its sinks (see job_output_stream.h).
#include "graphics_driver/job_output/pipeline/job_output_stream.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "graphics_driver/core/driver_files.h"
#include "graphics_driver/core/pdev/pdev_settings.h"
#include "graphics_driver/job_output/band_sink.h"
#include "graphics_driver/job_output/pipeline/output_routes.h"
#include "graphics_driver/job_output/save_file_name.h"
#include "platform/spooler/winspool.h"
#include "platform/win/base/win_error.h"
#include "platform/win/files/win_file.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/module/win_resource.h"
#include "settings/services/form_matching.h"
#include "settings/services/module_state.h"
#include "settings/access/setting_names.h"

namespace {

// Gathers a job's bytes in the stream's buffer and sends them to the printer handle, a copy file
// or both, as sinkKind and copyFile decide at the moment of sending. A stream is created, given a
// sink, written to, closed and then destroyed; the write calls that take a PDEV also need its
// output-started flag. Because buffered bytes follow whatever kind is set when they leave, the
// kind changes here flush first. The same stream lends its TIFF band to the sheet marks, and the
// last functions answer pipeline flags and paper sizes.
constexpr UINT kCopyFolderText = 2;
constexpr UINT kSaveCaption = 5139;

bool SendsToPrinter(OutputSinkKind k) { return k == kSinkSpooler || k == kSinkPageSpool || k == kSinkSpoolerAndFile; }
// A page recorded while the copy file is open goes to the copy as well.
bool SendsToFile(const JobOutputStream* s) {
  // kSinkPageSpool alone does not tell whether a copy exists, so the handle is tested too; once
  // the copy is closed, the same kind sends to the printer alone.
  return s->sinkKind == kSinkFileOnly || s->sinkKind == kSinkSpoolerAndFile ||
         (s->sinkKind == kSinkPageSpool && s->copyFile != INVALID_HANDLE_VALUE);
}

// Sends bytes to the sink's printer and copy file: false when any write
// fails or comes out short.
bool Send(JobOutputStream* s, const void* bytes, uint32_t count) {
  bool ok = true;
  if (SendsToPrinter(s->sinkKind)) {
    DWORD written = 0;
    ok = WritePrinterBytes(s->printer, bytes, count, &written) && written == count;
  }
  if (SendsToFile(s)) {
    DWORD written = 0;
    // `ok` stands last so that the file write runs even after the printer write failed; put first,
    // it would cut the copy short as well.
    ok = WriteFileBytes(s->copyFile, bytes, count, &written) && written == count && ok;
  }
  return ok;
}

// The stream's sink becomes the spooler through `printer`, its buffer empty;
// without a handle the stream is closed.
int OpenSink(JobOutputStream* s, HANDLE printer) {
  s->printer = printer;
  // Bytes still buffered from an earlier sink are dropped here, not sent, so that sink has to be
  // closed or flushed beforehand.
  s->buffered = 0;
  s->sinkKind = printer ? kSinkSpooler : kSinkClosed;
  return printer ? 0 : -1;
}

bool OutputOpened(const PdevState* pdev) {
  return pdev && pdev->jobOutput && (pdev->pipeline.pipelineFlags & kPipelineJobOutputStarted);
}

// Closes the copy file; its own file takes the copy's name when kept, else
// it is removed (as is one that cannot take the name).
void FinishCopyFile(JobOutputStream* s, bool keep) {
  // The handle goes first, since Windows refuses to rename or delete a file that is open without
  // delete sharing.
  if (s->copyFile != INVALID_HANDLE_VALUE) CloseFileHandle(s->copyFile);
  s->copyFile = INVALID_HANDLE_VALUE;
  // An empty copyPart means no copy is pending, which makes a second call harmless:
  // DestroyJobOutputStream may follow EndCopyFile without removing the kept file.
  if (!s->copyPart[0]) return;
  if (!keep || !MoveFileExW(s->copyPart, s->copyPath, MOVEFILE_REPLACE_EXISTING)) DeleteFileW(s->copyPart);
  s->copyPart[0] = 0;
}

}  // namespace

JobOutputStream* CreateJobOutputStream(HMODULE resourceModule) {
  // GPTR zeroes the block, so the buffer count, the sheet marks, the band buffer pointer and
  // copyPart start out empty without being set below.
  auto* s = static_cast<JobOutputStream*>(GlobalAlloc(GPTR, sizeof(JobOutputStream)));
  if (!s) return nullptr;
  s->printer = nullptr;
  s->sinkKind = kSinkClosed;
  // Zero is not the "no file" value for this handle, so the zeroed memory is not enough.
  s->copyFile = INVALID_HANDLE_VALUE;
  s->module = resourceModule;
  ResetTempFile(&s->tempFile, 0, resourceModule);
  if (ResetOutputStream(s) != 0) {
    GlobalFree(s);
    return nullptr;
  }
  return s;
}

// Starts the page spool's records afresh, but frees nothing held in the work area: capturedImage
// is only forgotten, so an image still owned there must go through FreeStreamScratch first. The
// sink, the buffer and the copy file are left as they are.
int ResetOutputStream(JobOutputStream* s) {
  if (!s) return -1;
  s->firstSpooledPage = s->spooledPageCount = 0;
  s->work.spanMode = 0;
  s->work.capturedImage = nullptr;
  std::memset(s->work.reserved, 0, sizeof s->work.reserved);
  InitTable(&s->pageTable);
  InitTable(&s->extentTable);
  return ResetTempFile(&s->tempFile, 0, s->module);
}

int ReleaseOutputStreamTables(JobOutputStream* s) {
  if (!s) return -1;
  s->firstSpooledPage = s->spooledPageCount = 0;
  FreeTable(&s->pageTable);
  FreeTable(&s->extentTable);
  return ResetTempFile(&s->tempFile, 0, s->module);
}

// These accessors point into the stream itself, so their results end with DestroyJobOutputStream;
// the stream is not checked for null.
BandSurface* StreamBandSurface(JobOutputStream* stream) { return &stream->tiffJob.band; }
const BandSurface* StreamBandSurface(const JobOutputStream* stream) { return &stream->tiffJob.band; }
StreamWorkArea* StreamWork(JobOutputStream* stream) { return &stream->work; }
const StreamWorkArea* StreamWork(const JobOutputStream* stream) { return &stream->work; }
SheetMarks* StreamSheetMarks(JobOutputStream* stream) { return &stream->sheetMarks; }
const SheetMarks* StreamSheetMarks(const JobOutputStream* stream) { return &stream->sheetMarks; }
BandPageSize StreamPageSize(const JobOutputStream* stream) {
  return {stream->tiffJob.widthDots, stream->tiffJob.heightDots};
}

void FreeStreamScratch(JobOutputStream* s) {
  if (!s || !s->work.capturedImage) return;
  GlobalFree(s->work.capturedImage);
  s->work.capturedImage = nullptr;
}

// Redirects band drawing into the marks image by swapping the band fields of tiffJob and keeping
// the old ones in sheetMarks until PutBandBack. Without an image it changes nothing.
void DrawIntoSheetMarks(JobOutputStream* s) {
  SheetMarks& m = s->sheetMarks;
  // A second call while drawing would save the marks geometry over the real band's, and
  // PutBandBack could then no longer restore the band.
  if (!m.bits || m.drawing) return;
  TiffJobRecord& r = s->tiffJob;
  m.bandBuffer = r.bandBuffer;
  m.bandBufferSize = r.bandBufferSize;
  m.bytesPerRow = r.bytesPerRow;
  m.bandTop = r.bandTop;
  m.bandBottom = r.bandBottom;
  m.bandLeft = r.bandLeft;
  m.bandRight = r.bandRight;
  m.bandWidth = r.bandWidth;
  m.bandRows = r.bandRows;
  m.bandDirty = r.bandDirty;
  // The whole image is one band from the sheet's top, with its spare row.
  r.bandBuffer = m.bits;
  // The spare row is counted in: 50 rows of 100 bytes give 51 * 100 = 5100 bytes, while bandBottom
  // and bandRows stay at 50.
  r.bandBufferSize = m.rowBytes * (m.rows + 1);
  r.bytesPerRow = m.rowBytes;
  r.bandTop = 0;
  r.bandBottom = m.rows;
  r.bandLeft = 0;
  r.bandRight = m.width;
  r.bandWidth = m.width;
  r.bandRows = m.rows;
  // Cleared so that PutBandBack can tell whether anything was drawn into the marks; the band's own
  // flag waits in m.bandDirty.
  r.bandDirty = 0;
  m.drawing = 1;
}

void PutBandBack(JobOutputStream* s) {
  SheetMarks& m = s->sheetMarks;
  if (!m.drawing) return;
  TiffJobRecord& r = s->tiffJob;
  // Must be read before bandDirty is restored below. `inked` is only ever set here, so it adds up
  // over several drawing turns until ReleaseSheetMarks zeroes it.
  if (r.bandDirty) m.inked = 1;
  r.bandBuffer = m.bandBuffer;
  r.bandBufferSize = m.bandBufferSize;
  r.bytesPerRow = m.bytesPerRow;
  r.bandTop = m.bandTop;
  r.bandBottom = m.bandBottom;
  r.bandLeft = m.bandLeft;
  r.bandRight = m.bandRight;
  r.bandWidth = m.bandWidth;
  r.bandRows = m.bandRows;
  r.bandDirty = m.bandDirty;
  m.drawing = 0;
}

void ReleaseSheetMarks(JobOutputStream* s) {
  if (!s) return;
  // Without this, tiffJob.bandBuffer would still point at the marks image freed next, and
  // DestroyJobOutputStream would free that memory a second time while the real band buffer was
  // lost.
  PutBandBack(s);
  if (s->sheetMarks.bits) GlobalFree(s->sheetMarks.bits);
  std::memset(&s->sheetMarks, 0, sizeof s->sheetMarks);
}

// Frees what the stream owns but neither flushes the buffer nor closes the printer handle; a job
// whose bytes matter must have its sink closed before this.
void DestroyJobOutputStream(JobOutputStream* s) {
  if (!s) return;
  ReleaseSheetMarks(s);
  // A job stopped inside a band still holds the brush bitmap of its last fill.
  if (s->work.brushBitmap) GlobalFree(s->work.brushBitmap);
  s->work.brushBitmap = nullptr;
  // And one stopped between pages its band buffer, kept for the next page.
  if (s->tiffJob.bandBuffer) GlobalFree(s->tiffJob.bandBuffer);
  s->tiffJob.bandBuffer = nullptr;
  // So does a stored job given up before its end: its copy file, which is
  // no copy of a whole job.
  FinishCopyFile(s, false);
  ReleaseOutputStreamTables(s);
  FreeStreamScratch(s);
  GlobalFree(s);
}

int CreatePdevOutputStream(PdevState* pdev) {
  if (!pdev) return -1;
  JobOutputStream* s = CreateJobOutputStream(GetResourceModule());
  if (!s) return -1;
  // Stored before the reset, so the PDEV owns the stream even when this function answers -1, and
  // DestroyPdevOutputStream is what frees it.
  pdev->jobOutput = s;
  return ResetOutputStream(s);
}

void DestroyPdevOutputStream(PdevState* pdev) {
  if (!pdev) return;
  DestroyJobOutputStream(pdev->jobOutput);
  pdev->jobOutput = nullptr;
}

int OpenPassThroughSink(JobOutputStream* s, HANDLE printer) {
  if (!s) return -1;
  ResetTempFile(&s->tempFile, 1, s->module);
  return OpenSink(s, PassPrinterHandle(printer));
}

int OpenPassThroughSinkForPdev(PdevState* pdev, HANDLE printer) {
  if (!pdev) return -1;
  // A job that an earlier one dropped must not drop every later job, and a
  // preview job starts a preview job file of its own.
  SetOutputAbortState(0);
  if (IsPreviewMode(pdev) && IsPjlOutput(pdev)) RemoveLeftoverPreviewJob();
  return OpenPassThroughSink(pdev->jobOutput, printer);
}

int OpenSpoolJobSink(JobOutputStream* s, HANDLE printer, LPCWSTR documentName) {
  if (!s) return -1;
  return OpenSink(s, OpenSpoolJob(printer, documentName));
}

int OpenSpoolJobForPdev(PdevState* pdev, HANDLE printer, LPCWSTR documentName) {
  return pdev ? OpenSpoolJobSink(pdev->jobOutput, printer, documentName) : -1;
}

// Flushes while the handle is still in place. A failed flush still closes the sink and is reported
// through the result; a failed handle check leaves handle and kind untouched.
int ClosePassThroughSink(JobOutputStream* s, int) {
  if (!s) return -1;
  int flushed = FlushStream(s);
  if (!CheckSpoolHandle(s->printer)) return -1;
  s->printer = nullptr;
  s->sinkKind = kSinkClosed;
  return flushed;
}

// Differs from ClosePassThroughSink in ending the driver's own spool job through CloseSpoolJob, so
// it belongs with OpenSpoolJobSink.
int CloseSpoolJobSink(JobOutputStream* s, int) {
  if (!s) return -1;
  int flushed = FlushStream(s);
  if (!CloseSpoolJob(s->printer)) return -1;
  s->printer = nullptr;
  s->sinkKind = kSinkClosed;
  return flushed;
}

// Answers 0 even when the close fails or there is nothing to close, so a caller cannot learn here
// whether the last bytes went out.
int CloseJobOutput(PdevState* pdev, int success) {
  if (pdev && pdev->jobOutput && pdev->jobOutput->printer) ClosePassThroughSink(pdev->jobOutput, success);
  return 0;
}

int CloseJobOutputEither(PdevState* pdev, int success) {
  if (!pdev || !pdev->jobOutput) return -1;
  // A sink on the PDEV's own printer handle is the pass-through one; any other handle is taken as
  // a spool job of the driver's and closed as such.
  if (pdev->jobOutput->printer == pdev->printer) return ClosePassThroughSink(pdev->jobOutput, success);
  return CloseSpoolJobSink(pdev->jobOutput, success);
}

int SetSinkKind(JobOutputStream* s, OutputSinkKind kind) {
  // Kinds above kSinkPageSpool, those with a file, cannot be left this way; EnterPageSpoolKind and
  // EndCopyFile set the kind directly for that reason.
  if (!s || s->sinkKind > kSinkPageSpool) return -1;
  // Sent under the old kind, so bytes written before the change still reach the old destination.
  int flushed = FlushStream(s);
  s->sinkKind = kind;
  return flushed;
}

int FlushStream(JobOutputStream* s) {
  if (!s || s->sinkKind == kSinkClosed) return -1;
  bool ok = s->buffered == 0 || Send(s, s->buffer, s->buffered);
  // Emptied even after a failure: part of the bytes may already be out, and a later flush would
  // send those twice.
  s->buffered = 0;
  return ok ? 0 : -1;
}

// Answers the count taken, or -1. Success for buffered bytes says only that they were stored; a
// failure to send them shows up at a later flush.
int WriteStream(JobOutputStream* s, uint32_t count, const void* bytes) {
  if (!s || (count && !bytes)) return -1;
  if (count == 0) return 0;
  // Added in 64 bits so that a huge count cannot wrap round and pass. With 2000 bytes held, 48
  // more fill the buffer to exactly 2048 and stay there; 49 more go to the flush below.
  if (s->buffered + uint64_t(count) <= kStreamBufferBytes) {
    std::memcpy(s->buffer + s->buffered, bytes, count);
    s->buffered += count;
    return int(count);
  }
  // The held bytes must leave first to keep the job in order; the new ones then bypass the buffer,
  // so their size is not bound by it.
  bool ok = FlushStream(s) == 0;
  ok = Send(s, bytes, count) && ok;
  return ok ? int(count) : -1;
}

int WriteStreamBlock(JobOutputStream* s, uint32_t count, const void* bytes) {
  if (!s || s->sinkKind == kSinkClosed || (count && !bytes)) return -1;
  return int(count);
}

int WriteBytesToJob(PdevState* pdev, uint32_t count, const void* bytes) {
  if (!OutputOpened(pdev)) return -1;
  // Turns the byte count into 0 for success, unlike WriteStream.
  return WriteStream(pdev->jobOutput, count, bytes) < 0 ? -1 : 0;
}

int WriteTextToJob(PdevState* pdev, const char* text) {
  if (!text) return -1;
  return WriteBytesToJob(pdev, uint32_t(std::strlen(text)), text);
}

namespace {
BlockWriteObserver g_blockObserver = nullptr;
}  // namespace

void SetBlockWriteObserver(BlockWriteObserver observer) { g_blockObserver = observer; }

int WriteBlockToJob(PdevState* pdev, uint32_t count, const void* bytes) {
  if (!OutputOpened(pdev)) return -1;
  if (WriteStreamBlock(pdev->jobOutput, count, bytes) < 0) return -1;
  // Called only for blocks that passed the checks, and before the caller may reuse `bytes`.
  if (g_blockObserver) g_blockObserver(pdev, count, bytes);
  return 0;
}

int OpenCopyFileSink(JobOutputStream* s, LPCWSTR path) {
  if (!s || !path || s->sinkKind != kSinkSpooler) return -1;
  const std::u16string target(path);
  // The name needs room for its terminator, so 299 characters is the longest accepted.
  // MakeFileBeside also fails for a path without a backslash.
  if (target.size() >= std::size(s->copyPath) || !MakeFileBeside(path, u"KWV", s->copyPart)) {
    s->copyPart[0] = 0;
    return -1;
  }
  std::copy(target.begin(), target.end(), s->copyPath);
  s->copyPath[target.size()] = 0;
  s->copyFile = OpenFileHandle(s->copyPart, 1);
  if (s->copyFile == INVALID_HANDLE_VALUE) {
    // MakeFileBeside has already created the file on disk, so giving up has to remove it.
    DeleteFileW(s->copyPart);
    s->copyPart[0] = 0;
    return -1;
  }
  // The flush inside still runs under kSinkSpooler: bytes buffered before this call go to the
  // printer only, and the copy begins with what is written afterwards.
  return SetSinkKind(s, kSinkSpoolerAndFile);
}

int CloseCopyFileSink(JobOutputStream* s) {
  if (!s) return -1;
  int flushed = FlushStream(s);
  SetSinkKind(s, kSinkSpooler);  // refused while the copy is kept: the kind stays until the sink closes
  // A failed last flush leaves the copy incomplete, so it is removed rather than given the name.
  FinishCopyFile(s, flushed == 0);
  return flushed;
}

int CloseCopyFileForPdev(PdevState* pdev) {
  if (pdev) CloseCopyFileSink(pdev->jobOutput);
  return 0;
}

int HasCopyFile(const JobOutputStream* s) { return s && s->copyFile != INVALID_HANDLE_VALUE ? 1 : 0; }

int EnterPageSpoolKind(JobOutputStream* s) {
  if (!s || s->sinkKind != kSinkSpoolerAndFile) return SetSinkKind(s, kSinkPageSpool);
  // SetSinkKind would refuse to leave kSinkSpoolerAndFile, hence the flush and change by hand. The
  // copy file stays open, and SendsToFile goes on feeding it under the new kind.
  const int flushed = FlushStream(s);
  s->sinkKind = kSinkPageSpool;
  return flushed;
}

int LeavePageSpoolKind(JobOutputStream* s) {
  // Only an open copy file calls for the return to kSinkSpoolerAndFile; if the copy ended during
  // the page spool, the stream goes back to the plain spooler.
  if (!s || s->sinkKind != kSinkPageSpool || !HasCopyFile(s)) return SetSinkKind(s, kSinkSpooler);
  const int flushed = FlushStream(s);
  s->sinkKind = kSinkSpoolerAndFile;
  return flushed;
}

int EndCopyFile(JobOutputStream* s, bool keep) {
  if (!s) return -1;
  // FlushStream answers -1 on a closed sink, which would throw away a copy that is to be kept, so
  // a closed stream counts as flushed.
  const int flushed = s->sinkKind == kSinkClosed ? 0 : FlushStream(s);
  FinishCopyFile(s, keep && flushed == 0);
  // kSinkPageSpool is left alone, as a page may still be in recording; LeavePageSpoolKind brings
  // that stream back to the spooler later.
  if (s->sinkKind == kSinkFileOnly || s->sinkKind == kSinkSpoolerAndFile) s->sinkKind = kSinkSpooler;
  return flushed;
}

int OpenJobCopyFile(PdevState* pdev) {
  if (!pdev || !pdev->jobOutput) return -1;
  WCHAR folder[300] = {}, name[300] = {};
  const WCHAR* f = static_cast<const WCHAR*>(GetPdevSettingPointer(pdev, setting_id::kJobCopyFolder));
  const WCHAR* n = static_cast<const WCHAR*>(GetPdevSettingPointer(pdev, setting_id::kJobCopyName));
  size_t fl = 0, nl = 0;
  // At most 260 characters are taken from each setting, which the zeroed 300-element arrays hold
  // with a terminator.
  for (; f && f[fl] && fl < 260; ++fl) folder[fl] = f[fl];
  for (; n && n[nl] && nl < 260; ++nl) name[nl] = n[nl];
  // Only the last folder of the path is created; a missing parent makes this fail and brings up
  // the question below.
  if (!CreateDirectoryW(folder, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    WCHAR text[512] = {}, caption[256] = {};
    if (pdev->jobOutput->module) {
      LoadStringW(pdev->jobOutput->module, kCopyFolderText, text, 512);
      LoadStringW(pdev->jobOutput->module, kSaveCaption, caption, 256);
    }
    int answer = MessageBoxW(GetActiveWindow(), text, caption, MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND);
    // OK goes on with the job without a copy; Cancel answers -1 to the caller.
    return answer == IDOK ? 0 : -1;
  }
  // The longest result is 260 + 1 + 260 + 4 characters and the terminator, 526 in all.
  WCHAR path[600];
  size_t k = 0;
  for (size_t i = 0; i < fl; ++i) path[k++] = folder[i];
  if (fl == 0 || folder[fl - 1] != u'\\') path[k++] = u'\\';
  for (size_t i = 0; i < nl; ++i) path[k++] = name[i];
  for (const char16_t* e = u".kwv"; *e; ++e) path[k++] = *e;
  path[k] = 0;
  // The result is ignored on purpose of the flow here: a copy that cannot be opened does not stop
  // the print, and the function still answers 0.
  OpenCopyFileSink(pdev->jobOutput, path);
  return 0;
}

int IsJobOutputStarted(const PdevState* pdev) {
  if (!pdev) return 0;
  const uint32_t both = kPipelineDocumentOpen | kPipelineJobOutputStarted;
  return (pdev->pipeline.pipelineFlags & both) == both ? 1 : 0;
}

int MarkPdevReset(PdevState* newPdev, const PdevState* oldPdev) {
  if (!newPdev || !oldPdev) return -1;
  const uint32_t fresh = newPdev->pipeline.pipelineFlags, old = oldPdev->pipeline.pipelineFlags;
  // Nothing is changed when either PDEV is in error or the new one already has a logical page
  // open.
  if ((fresh & kPipelineJobInError) || (old & kPipelineJobInError) || (fresh & kPipelineLogicalPageOpen)) return -1;
  newPdev->pipeline.pipelineFlags |= kPipelineRefillPageRecord;
  return 0;
}

int CopyPlacementRecord(const int32_t* from, int32_t* to) {
  if (!from || !to) return -1;
  // Copies six 32-bit values, 24 bytes, so both arrays must hold at least six elements and must
  // not overlap.
  std::memcpy(to, from, 6 * sizeof(int32_t));
  return 0;
}

int ClearJobSetupArea(PdevJobArea* area) {
  if (!area) return -1;
  std::memset(area, 0, sizeof *area);
  return 0;
}

WORD GetMappedPaperSize(const PdevState* pdev) {
  WORD size = WORD(GetPdevSettingShort(pdev, setting_id::kDmPaperSize));
  if (!pdev->jobOutput || !pdev->jobOutput->printer) return size;
  WORD code = 0;
  // Anything but 1 from the lookup counts as no mapping, and the document's own size is answered
  // unchanged.
  return FormIndexToPaperCode(pdev->jobOutput->printer, size, &code) == 1 ? code : size;
}

int GetPaperSeries(const PdevState* pdev) { return GetPaperCodeSeries(GetMappedPaperSize(pdev)); }

int GetPaperKindPair(const PdevState* pdev) {
  bool document = IsLargePaperCode(GetMappedPaperSize(pdev));
  WORD output = GetOutputPaperSize(pdev);
  bool large = IsLargePaperCode(output);
  // Output codes 267 and 305 count as large only beside a large document: a large document with
  // output 305 gives 3, while for a smaller document the result rests on IsLargePaperCode alone.
  if (document && (large || output == 267 || output == 305)) return 3;
  if (document) return 1;
  return large ? 2 : 0;
}
