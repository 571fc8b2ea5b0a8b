// Fax jobs (see fax_jobs.h).
#include "graphics_driver/job_output/pipeline/fax_jobs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graphics_driver/core/pdev/driver_helpers.h"
#include "graphics_driver/core/image_store.h"
#include "graphics_driver/core/pdev/pdev_settings.h"
#include "graphics_driver/core/pdev/paper_selection.h"
#include "graphics_driver/job_output/pipeline/fax_cover_blocks.h"
#include "graphics_driver/job_output/pipeline/job_output_objects.h"
#include "graphics_driver/job_output/pipeline/job_output_stream.h"
#include "graphics_driver/job_output/pipeline/page_pipeline.h"
#include "graphics_driver/job_output/page_records.h"
#include "graphics_driver/job_output/pipeline/page_spool.h"
#include "graphics_driver/job_output/page_trays.h"
#include "graphics_driver/job_output/pipeline/pipeline_trace.h"
#include "graphics_driver/job_output/pipeline/pjl_job_stream.h"
#include "graphics_driver/job_output/temp_file.h"
#include "platform/win/files/win_file.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_owned.h"
#include "platform/win/machine/win_registry.h"
#include "platform/win/text/win_text.h"
#include "settings/model/model_records.h"
#include "settings/access/setting_names.h"

namespace {

// Sends a fax as one spooler job per recipient, each with its own head, cover page and a replay of
// the same page bytes. GetFaxJobSettings fills the fax state that the rest reads. StartFaxJobCopy
// then opens a temp file, KeepFaxJobBytes appends to it, and RunFaxRecipientJobs plays it back
// through SendFaxJobCopy for the second and later recipients. The first recipient uses the job
// already open. Separate helpers recognise and delete the fax temp file the settings name.
constexpr WORD kFaxPaperKey = 9;
constexpr const WCHAR* kFaxTempFileKey = u"Software\\Caldrix\\KZ TRD Printer Driver\\Orvanta\\TempFile";
// Nine characters, the count the name comparison in IsRegisteredFaxTempFile passes; change both
// together.
constexpr const WCHAR* kFaxTempFileValue = u"OrvaInfo_";
constexpr size_t kFaxTempRecordPathChars = 264;
constexpr uint32_t kCopyPieceBytes = 1024;

void Trace(PdevState* pdev, const WCHAR* text) { LogPipelineEvent(pdev, text, kTraceElapsed); }

// The block of the model's paper 9: its size, and its printable area inside
// the paper's own margins.
int FillFaxPaperBlock(PdevState* pdev, PaperBlock* block) {
  ModelRecord* record = nullptr;
  // Fails before the block is touched, so the caller's block keeps its earlier contents when
  // neither model file has the paper.
  if (FindPaperRecordById(pdev->primaryModelFile, pdev->secondaryModelFile, kFaxPaperKey, &record) != 0 || !record)
    return -1;
  const auto* p = static_cast<const PaperRecord*>(record);
  *block = PaperBlock{};
  block->paperId = int16_t(kFaxPaperKey);
  block->width = int16_t(p->pair1[0].x);
  block->height = int16_t(p->pair1[0].y);
  // Subtracts the margins of both sides: a width of 2100 with margins 50 and 60 leaves 1990.
  block->printableWidth = int16_t(p->pair1[0].x - p->pair2[0].x - p->pair2[1].x);
  block->printableHeight = int16_t(p->pair1[0].y - p->pair2[0].y - p->pair2[1].y);
  block->marginX = int16_t(p->pair2[0].x);
  block->marginY = int16_t(p->pair2[0].y);
  block->sizeFlag = 1;
  // The record is released last because p points into it.
  ReleaseModelRecord(record);
  return 0;
}

// Case-insensitive equality of two paths, either separator.
bool SamePath(const WCHAR* a, const WCHAR* b) {
  // Folds ASCII letters only, so accented letters must match exactly.
  auto fold = [](WCHAR c) -> WCHAR {
    if (c == u'/') return u'\\';
    return c >= u'a' && c <= u'z' ? WCHAR(c - u'a' + u'A') : c;
  };
  for (; *a && *b; ++a, ++b)
    if (fold(*a) != fold(*b)) return false;
  // The loop ends at the shorter path; both must end there, so a path that is just a prefix of the
  // other is not equal.
  return *a == *b;
}

// The interface library keeps one record per fax temp file it made.
bool IsRegisteredFaxTempFile(const WCHAR* path) {
  HKEY key = nullptr;
  if (RegOpenKeyW(HKEY_CURRENT_USER, kFaxTempFileKey, &key) != ERROR_SUCCESS) return false;
  bool found = false;
  for (DWORD i = 0; !found; ++i) {
    WCHAR name[64];
    // The enumeration overwrites both sizes with what it returned, so they are set again for each
    // value.
    DWORD nameChars = 64, type = 0, size = 0;
    BYTE data[1100] = {};
    size = sizeof data;
    const LSTATUS s = RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &size);
    if (s == ERROR_NO_MORE_ITEMS) break;
    // A value whose name or data does not fit the buffers reports an error too; it is passed over
    // and the search goes on.
    if (s != ERROR_SUCCESS) continue;
    if (type != REG_BINARY || _wcsnicmp(name, kFaxTempFileValue, 9) != 0 || size < 2) continue;
    WCHAR recorded[kFaxTempRecordPathChars + 1] = {};
    // The clamp leaves the last element of the zeroed array as terminator: 1100 bytes are 550
    // characters, of which 264 are copied.
    const size_t chars = std::min<size_t>(size / 2, kFaxTempRecordPathChars);
    std::memcpy(recorded, data, chars * 2);
    found = recorded[0] && SamePath(recorded, path);
  }
  RegCloseKey(key);
  return found;
}

bool IsTempFolderFaxName(const WCHAR* path) {
  WCHAR drive[4] = {}, dir[261] = {}, name[261] = {}, ext[261] = {};
  WCHAR whole[261];
  CopyWideBounded(whole, path, 261);
  _wsplitpath(whole, drive, dir, name, ext);
  WCHAR temp[262] = {};
  const DWORD n = GetTempPathW(261, temp);
  // Zero means failure, and a result above 260 is the length the buffer would have needed, with no
  // usable path in it.
  if (n == 0 || n > 260) return false;
  const std::u16string folder = std::u16string(drive) + dir;
  // The split directory keeps its trailing backslash and GetTempPathW returns one as well, so the
  // two compare directly: C:\Temp\KZF12.tmp gives C:\Temp\.
  return SamePath(folder.c_str(), temp) && _wcsnicmp(name, u"KZF", 3) == 0 && lstrcmpiW(ext, u".tmp") == 0;
}

}  // namespace

void GetFaxJobSettings(PdevState* pdev) {
  PdevFax& f = pdev->faxState;
  f.faxPagesOff = GetPdevSettingLong(pdev, setting_id::kCoverSheetOnly) == 1 ? 1 : 0;
  f.coverSheet = GetPdevSettingLong(pdev, setting_id::kFinishProgram) == 1 ? 1 : 0;
  // 0 is no cover, 1 sends the cover-sheet file and 2 the attachment name.
  f.coverKind = f.coverSheet ? (GetPdevSettingLong(pdev, setting_id::kFaxCoverKind) != 0 ? 2 : 1) : 0;
  f.recipientCount = uint16_t(GetPdevSettingLong(pdev, setting_id::kFaxRecipientCount));
  // Several jobs need all four: not one job, at least two recipients, a cover sheet, and pages not
  // off. Three recipients with a cover and pages give 1; a single recipient gives 0.
  f.multiRecipient = GetPdevSettingLong(pdev, setting_id::kFaxAsOneJob) != 0 || f.recipientCount < 2 ||
                             f.coverSheet == 0 || f.faxPagesOff == 1
                         ? 0
                         : 1;
  f.copyingJobBytes = f.jobCopyFailed = 0;
}

int EmitFaxCoverPageSteps(PdevState* pdev, const BYTE* entry) {
  if (!pdev || !entry) return -1;
  PdevFax& f = pdev->faxState;
  uint32_t& flags = pdev->pipeline.pipelineFlags;

  // 1. The cover's own page record: paper 9 at 600 dpi, one page a sheet.
  PageLayoutRecord cover = pdev->currentPage;
  // r gathers failures: once it is nonzero the output steps are skipped, but the flags and the
  // job's page record are still put back at the end.
  int r = FillFaxPaperBlock(pdev, &cover.logical);
  cover.turned = 0;
  cover.duplexBinding = cover.bindingEdge = cover.fixedScale = cover.cellOrder = 0;
  cover.pagesPerSheet = 1;
  cover.resolutionX = cover.resolutionY = 600;
  flags |= kPipelinePhysicalPageOpen;

  // 2. The sheet it goes on.
  if (f.multiRecipient) cover.sheet = f.faxPageBlock;
  else if (f.faxPagesOff) r |= FillFaxPaperBlock(pdev, &cover.sheet);
  else r |= FillSheetBlock(pdev, &cover.sheet);

  // 3. Sheet start.
  char letter = 0;
  float width = 0, height = 0;
  if (r == 0 && GetPaperAnnouncement(pdev, &cover.sheet, &letter, &width, &height) != 0) r = -1;
  if (r == 0) r |= RecordSheetStart(pdev, 1, 0, letter, width, height);
  flags |= kPipelineLogicalPageOpen;
  Trace(pdev, u"StartPage");

  // 4. The attachment name.
  if (r == 0 && f.coverKind == 2) r |= WriteFaxNameBlock(pdev);

  // 5. The cover under its own record; a text block that cannot be made
  // leaves the cover without text.
  const PageLayoutRecord saved = pdev->currentPage;
  if (r == 0) {
    // SetPageStartTransform takes no page argument, so the cover's record stands in as the current
    // page while its content is written.
    pdev->currentPage = cover;
    r |= SetPageStartTransform(pdev);
    if (r == 0 && f.coverKind == 1) r |= WriteCoverSheetFile(pdev);
    // The cover file goes out at 600 dpi, the text at the job's own resolution, so the transform
    // is set a second time after the change.
    pdev->currentPage.resolutionX = saved.resolutionX;
    pdev->currentPage.resolutionY = saved.resolutionY;
    r |= SetPageStartTransform(pdev);
    if (r == 0) WriteFaxInformationBlock(pdev, entry);
  }

  // 6. The page ends.
  Trace(pdev, u"EndPage of Logical");
  flags &= ~(kPipelineLogicalPageOpen | kPipelineRefillPageRecord);
  if (r == 0) r |= RecordContentEnd(pdev);
  if (r == 0) r |= RecordSheetEnd(pdev);
  Trace(pdev, u"EndPage of Physical");

  // 7. The job's own record again.
  pdev->currentPage = saved;
  flags &= ~kPipelinePhysicalPageOpen;
  return r == 0 ? 0 : -1;
}

int EmitFaxCoverPage(PdevState* pdev, const BYTE* entry) {
  if (EmitFaxCoverPageSteps(pdev, entry) == 0) return 0;
  AbortJobPipeline(pdev);
  return -1;
}

int StartFaxJobCopy(PdevState* pdev) {
  if (!pdev || !pdev->jobOutput) return -1;
  PdevFax& f = pdev->faxState;
  // An earlier copy is deleted first, which also turns copying off; it comes on again only once
  // the new file exists.
  FreeFaxJobCopy(pdev);
  auto copy = pk::GlobalNew<TempFile>();
  if (!copy) return -1;
  ResetTempFile(copy.get(), 0, pdev->jobOutput->module);
  if (CreateTempFile(copy.get()) != 0) return -1;
  // From here the fax state owns the file, until FreeFaxJobCopy.
  f.jobCopy = copy.release();
  f.copyingJobBytes = 1;
  f.jobCopyFailed = 0;
  return 0;
}

void KeepFaxJobBytes(PdevState* pdev, uint32_t count, const void* bytes) {
  if (!pdev || !pdev->faxState.copyingJobBytes || count == 0) return;
  PdevFax& f = pdev->faxState;
  // One short write marks the copy failed for good and later bytes are not added. Nothing is
  // returned here; SendFaxJobCopy refuses such a copy.
  if (!f.jobCopy || f.jobCopyFailed || WriteTempFile(f.jobCopy, bytes, count) != int(count)) f.jobCopyFailed = 1;
}

int SendFaxJobCopy(PdevState* pdev) {
  PdevFax& f = pdev->faxState;
  if (!f.jobCopy || f.jobCopyFailed) return -1;
  const int size = GetTempFileSize(f.jobCopy);
  if (size < 0 || SeekTempFile(f.jobCopy, 0) != 0) return -1;
  BYTE piece[kCopyPieceBytes];
  // Sends whole pieces, then the rest: 2500 bytes go as 1024, 1024 and 452. An empty copy sends
  // nothing and succeeds.
  for (uint32_t left = uint32_t(size); left > 0;) {
    const uint32_t n = left < kCopyPieceBytes ? left : kCopyPieceBytes;
    if (ReadTempFile(f.jobCopy, piece, n) != int(n)) return -1;
    if (WriteStream(pdev->jobOutput, n, piece) < 0) return -1;
    left -= n;
  }
  // Back to the end, the position appending needs; the next recipient's send rewinds by itself.
  return SeekTempFileEnd(f.jobCopy) < 0 ? -1 : 0;
}

void FreeFaxJobCopy(PdevState* pdev) {
  if (!pdev) return;
  PdevFax& f = pdev->faxState;
  f.copyingJobBytes = 0;
  if (!f.jobCopy) return;
  DeleteTempFile(f.jobCopy);
  GlobalFree(f.jobCopy);
  f.jobCopy = nullptr;
}

int RunFaxRecipientJobs(PdevState* pdev) {
  if (!pdev || !pdev->jobOutput) return -1;
  PdevFax& f = pdev->faxState;
  // What follows (covers, later heads) is no longer job bytes to keep.
  f.copyingJobBytes = 0;
  auto* entry = static_cast<BYTE*>(GlobalAlloc(GPTR, kFaxEntryBytes));
  if (!entry) return -1;
  // -1 marks that there is no image store, so no mode is restored at the end.
  const int previous = pdev->imageStore ? SetStateCacheMode(pdev->imageStore, 0) : -1;
  // Only the recipients the fax block holds are sent; a larger count fails
  // the job after they went out.
  uint32_t recipients = f.recipientCount;
  int r = 0;
  // Entries are needed only for covers, so without a cover the count stands. With five recipients
  // named and three held, three are sent and the result is -1.
  if (f.coverSheet) {
    const uint32_t held = GetFaxBlockEntryCount(f.faxDataLink);
    if (held < recipients) {
      recipients = held;
      r = -1;
    }
  }
  const bool pjl = IsPjlOutput(pdev) != 0;
  for (uint32_t i = 0; i < recipients; ++i) {
    int rr = 0;
    // The first recipient's job is already open with its head and page bytes written, so opening,
    // head and replay of the kept bytes are for later ones.
    if (i > 0) {
      // Without the pages kept, a later recipient would get a job with none.
      if (f.jobCopyFailed || !f.jobCopy) {
        r = -1;
        break;
      }
      rr |= OpenSpoolJobForPdev(pdev, pdev->pipeline.sinkPrinter, pdev->jobArea.documentName);
    }
    if (rr == 0 && f.coverSheet && CopyFaxEntry(f.faxDataLink, i, entry) != 1) rr = -1;
    if (rr == 0 && i > 0) rr |= WriteJobHeader(pdev);
    if (rr == 0 && f.coverSheet) rr |= EmitFaxCoverPageSteps(pdev, entry);
    if (rr == 0 && i > 0) rr |= SendFaxJobCopy(pdev);
    if (rr == 0) rr |= ReplaySpooledJob(pdev);
    if (rr == 0 && pjl) WritePjlEoj(pdev);
    // Runs after a failed step too, closing the job as unsuccessful so that the next recipient can
    // open its own.
    if (pdev->jobOutput->printer && CloseJobOutputEither(pdev, rr == 0 ? 1 : 0) != 0) rr = -1;
    if (ReleaseJobUser(pdev) != 0) rr = -1;
    // rr starts at 0 for each recipient, while r remembers a failure to the end.
    r |= rr;
  }
  if (previous >= 0) SetStateCacheMode(pdev->imageStore, uint32_t(previous));
  GlobalFree(entry);
  return r == 0 ? 0 : -1;
}

int IsInterfaceFaxTempFile(const WCHAR* path) {
  if (!path || !path[0]) return 0;
  return IsRegisteredFaxTempFile(path) || IsTempFolderFaxName(path) ? 1 : 0;
}

int DeleteFaxTempFile(PdevState* pdev) {
  if (!pdev) return -1;
  const auto* file = static_cast<const WCHAR*>(GetPdevSettingPointer(pdev, setting_id::kFaxFileName));
  if (!file || !file[0]) file = static_cast<const WCHAR*>(GetPdevSettingPointer(pdev, setting_id::kFaxSheetFile));
  // No file named, or one that is not the interface's, counts as success with nothing deleted.
  if (!file || !file[0] || !IsInterfaceFaxTempFile(file)) return 0;
  return DeleteFileW(file) ? 0 : -1;
}
