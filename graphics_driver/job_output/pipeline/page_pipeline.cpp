// The page pipeline (see page_pipeline.h).
#include "graphics_driver/job_output/pipeline/page_pipeline.h"

#include "graphics_driver/core/fonts/font_alias_table.h"
#include "graphics_driver/core/image_store.h"
#include "graphics_driver/core/pdev/pdev_settings.h"
#include "graphics_driver/job_output/pipeline/band_steps.h"
#include "graphics_driver/job_output/pipeline/fax_cover_blocks.h"
#include "graphics_driver/job_output/pipeline/fax_jobs.h"
#include "graphics_driver/job_output/feature_level.h"
#include "graphics_driver/job_output/pipeline/imposition.h"
#include "graphics_driver/job_output/pipeline/job_output_objects.h"
#include "graphics_driver/job_output/pipeline/job_output_stream.h"
#include "graphics_driver/job_output/page_collect_state.h"
#include "graphics_driver/job_output/page_records.h"
#include "graphics_driver/job_output/pipeline/page_spool.h"
#include "graphics_driver/job_output/pipeline/page_spool_stream.h"
#include "graphics_driver/job_output/page_trays.h"
#include "graphics_driver/job_output/pipeline/pipeline_trace.h"
#include "graphics_driver/job_output/pipeline/pjl_job_stream.h"
#include "graphics_driver/job_output/save_file_name.h"
#include "graphics_driver/job_output/pipeline/tiff_job_record.h"
#include "platform/win/base/win_memory.h"
#include "settings/access/setting_names.h"

namespace {

// These two bits go off together, in FinishJob and in AbortJobPipeline, after which the job entry
// points that test the document bit answer -1. BeginJobPipeline leaves both clear, so the document
// bit must be set before StartJobOutput or StartLogicalPage will do anything; the second bit is
// set by StartJobOutput itself.
constexpr uint32_t kOpenFlags = kPipelineDocumentOpen | kPipelineJobOutputStarted;

uint32_t& Flags(PdevState* pdev) { return pdev->pipeline.pipelineFlags; }
bool InError(const PdevState* pdev) { return pdev->pipeline.pipelineFlags & kPipelineJobInError; }
bool DocumentOpen(const PdevState* pdev) { return pdev->pipeline.pipelineFlags & kPipelineDocumentOpen; }

void Trace(PdevState* pdev, const WCHAR* text) { LogPipelineEvent(pdev, text, kTraceElapsed); }

// A step failed: the job goes in error (once).
int Fail(PdevState* pdev) {
  // Nested failures may each come through here: AbortJobPipeline returns at once when the error
  // bit is already set, so the clean-up runs once and the answer is still -1.
  AbortJobPipeline(pdev);
  return -1;
}

// The counters that start again with every job output.
void ClearPageCounters(PdevPipeline& p) {
  p.sheetCount = p.pageCount = p.logicalPageCount = 0;
  p.cellIndex = p.faceIndex = 0;
  p.firstSpooledPage = p.spooledPageCount = 0;
  p.stampBracket = p.labelBracket = 0;
  p.feedRotation = 0;
}

// A face is finished: the next one starts a new cell, and after the last
// face of a sheet a new sheet.
void AdvanceFace(PdevState* pdev) {
  // With two sides per sheet the first call moves faceIndex from 0 to 1; the second reaches 2, so
  // sheetCount goes up and faceIndex returns to 0. pageCount counts faces, skipped backs included,
  // and doubles as the spool page number, so it must not move while a spool page is still open.
  PdevPipeline& p = pdev->pipeline;
  ++p.faceIndex;
  ++p.pageCount;
  p.cellIndex = 0;
  if (p.faceIndex >= pdev->jobSetup.sidesPerSheet) {
    ++p.sheetCount;
    p.faceIndex = 0;
  }
}

// The override goes into the devmode before ReadJobSetup, so that the job setup is read with it in
// place. A failure in either ends the step before the page record is touched. The later steps are
// gathered in r, and a tray that cannot be chosen is no failure: it becomes the automatic tray.
int ReadOutputJobSetup(PdevState* pdev) {
  int r = ApplyLayoutOverride(&pdev->devmode, pdev->printerSettings, &pdev->pipeline.layoutOverride);
  r |= ReadJobSetup(pdev);
  if (r != 0) return -1;
  PageLayoutRecord& page = pdev->currentPage;
  r |= FillLogicalBlock(pdev, &page);
  r |= FillSheetBlock(pdev, &page.sheet);
  const int tray = SelectPageTray(pdev);
  page.currentTray = int16_t(tray < 0 ? kAutomaticTray : tray);
  r |= ReadPageLayoutFields(&page, &pdev->jobSetup, pdev);
  ClearPageCounters(pdev->pipeline);
  return r;
}

// The stored job's end. Its own file has been open beside the spooler since
// the job head (a replay gives no job bytes, so a file opened only now would
// keep no page): the end of job goes to both, then the file is closed.
int WriteStoredJobFile(PdevState* pdev) {
  // The spool page still open is ended before the replay reads it. EndCopyFile comes last because
  // it takes the outcome of both steps as its success flag.
  PdevPipeline& p = pdev->pipeline;
  int r = EndSpoolPage(pdev, p.pageCount);
  r |= ReplayPage(pdev, p.firstSpooledPage, kReplaySheetStart, nullptr, kNoPage, pdev->jobSetup.pageMode);
  if (IsPjlOutput(pdev)) WritePjlEoj(pdev);
  if (HasCopyFile(pdev->jobOutput)) r |= EndCopyFile(pdev->jobOutput, r == 0);
  return r;
}

// The cover of a fax sent as one job: the block's first entry, or an empty
// one when the job has no fax block.
int EmitFirstFaxCover(PdevState* pdev) {
  auto* entry = static_cast<BYTE*>(GlobalAlloc(GPTR, kFaxEntryBytes));
  if (!entry) return -1;
  CopyFaxEntry(pdev->faxState.faxDataLink, 0, entry);
  const int r = EmitFaxCoverPage(pdev, entry);
  GlobalFree(entry);
  return r;
}

bool FaxPagesOff(const PdevState* pdev) { return pdev->faxState.faxJob && pdev->faxState.faxPagesOff; }

// Closes the output sink: the flush result when a sink is open.
int CloseSink(PdevState* pdev, int success) {
  // Having no sink counts as success, so a job that never opened one does not fail at its end.
  if (!pdev->jobOutput || !pdev->jobOutput->printer) return 0;
  return CloseJobOutputEither(pdev, success);
}

}  // namespace

// Earlier read failures are kept in r while the stream is still made, so the output objects exist
// even when -1 is answered. Only a failed stream creation returns at once, because the TIFF record
// set up afterwards lives inside jobOutput.
int BeginJobPipeline(PdevState* pdev, HANDLE printer) {
  if (!pdev) return -1;
  pdev->jobSetup = JobSetup{};
  int r = ClearJobSetupArea(&pdev->jobArea);
  r |= ClearPageRecordArea(&pdev->currentPage);
  r |= ReadJobSetup(pdev);
  PdevPipeline& p = pdev->pipeline;
  p.pipelineFlags = 0;
  p.spoolState = 0;
  ClearPageCounters(p);
  p.sinkPrinter = printer;
  // The answer is 0 only for a model that lacks capability 0x800 and has 0x1000; the other three
  // combinations give 1.
  SelectJapaneseFontAliasTable(HasModelCapability(pdev, 0x800) || !HasModelCapability(pdev, 0x1000) ? 1 : 0);
  if (pdev->faxState.faxJob) pdev->faxState.faxDataLink = nullptr;
  // A stream left from an earlier job is destroyed first, since the creation below sets up the one
  // for this job.
  if (pdev->jobOutput) DestroyPdevOutputStream(pdev);
  if (CreatePdevOutputStream(pdev) != 0) return -1;
  if (InitTiffJobRecord(pdev, &pdev->jobOutput->tiffJob) != 1) r = -1;
  return r;
}

int ResetPageState(PdevState* pdev, int force) {
  ImageStore* store = pdev->imageStore;
  if (!store) return -1;
  const JobSetup& job = pdev->jobSetup;
  // StartJobOutput forces the full reset; StartPhysicalPage passes 0, so between sheets the
  // pending state is cleared only when the job asks for it. The store itself is reset either way.
  if (force || job.resetStatePerSheet) {
    ClearPendingState(store);
    SetStoreModes(store, 1, job.posterMode || job.bookletMode || job.reverseOrder ? 1 : 0);
  }
  return ResetImageStore(store);
}

int StartJobOutput(PdevState* pdev) {
  if (!pdev || InError(pdev) || !DocumentOpen(pdev) || IsPageRecorded(pdev)) return -1;
  // The bit is set before any output is written, so a page started while this runs does not start
  // the output a second time.
  Flags(pdev) |= kPipelineJobOutputStarted;
  int r = ReadOutputJobSetup(pdev);
  if (r == 0) r |= ResetPageState(pdev, 1);
  if (r == 0) {
    PdevFax& fax = pdev->faxState;
    const bool recipients = fax.faxJob && fax.multiRecipient && !pdev->jobSetup.storedJob;
    if (pdev->jobSetup.storedJob) {
      // Whole-job spooling is forced so that the pages stay recorded until FinishJob, where
      // WriteStoredJobFile replays them.
      pdev->jobSetup.spoolWholeJob = 1;
      // The stored job's own file takes every job byte from the head on.
      if (OpenJobCopyFile(pdev) != 0) r = -1;
    } else if (IsSaveToFileMode(pdev) && BuildSaveFileName(pdev) != 1) {
      r = -1;
    }
    // A stored job starts its spooler stream with the head like any job. So
    // does a fax to several recipients, whose job bytes after the head are
    // kept for the later recipients' jobs.
    if (r == 0) r |= WriteJobHeader(pdev);
    if (r == 0 && recipients) {
      // The sheet block is filled for the fax's own use, and whole-job spooling keeps the pages
      // for RunFaxRecipientJobs, which FinishJob calls while the spool is still open.
      r |= FillSheetBlock(pdev, &fax.faxPageBlock);
      pdev->jobSetup.spoolWholeJob = 1;
      if (r == 0) r |= StartFaxJobCopy(pdev);
    } else if (r == 0 && fax.faxJob && fax.coverSheet && !pdev->jobSetup.storedJob) {
      r |= EmitFirstFaxCover(pdev);
      if (InError(pdev)) return -1;
      // A fax that sends only its cover has no logical pages of its own. Counting the cover as one
      // keeps FinishJob out of its empty-job branch, which would write no end of job and leave the
      // fax temp file.
      if (r == 0 && fax.faxPagesOff) ++pdev->pipeline.logicalPageCount;
    }
  }
  return r == 0 ? 0 : Fail(pdev);
}

int StartPhysicalPage(PdevState* pdev) {
  if (Flags(pdev) & (kPipelinePhysicalPageOpen | kPipelineLogicalPageOpen)) return -1;
  Flags(pdev) |= kPipelinePhysicalPageOpen;
  PdevPipeline& p = pdev->pipeline;
  const JobSetup& job = pdev->jobSetup;
  // The layout override's collect mode wins over the job's page mode when it is in control.
  // SkipBackFace uses the value again for its blank spool page.
  p.spoolMode = p.layoutOverride.collectControl ? uint32_t(p.layoutOverride.collectMode) : job.pageMode;
  int r = ResetPageState(pdev, 0);
  // A change of tray or paper must not land on the back of a sheet already begun, so SkipBackFace
  // moves on to the next front. On a front face it does nothing.
  if (p.cellIndex == 0) {
    const int changed = CheckTrayAndPaperChange(pdev);
    if (changed < 0) r = -1;
    else if (changed == 1) r |= SkipBackFace(pdev, NeedsBlankBackFace(pdev, 0));
  }
  if (r != 0) return -1;
  // The order decides between modes that are set together: poster before booklet, booklet before
  // page mode 0, and that before a kept job. A nonzero page mode without whole-job spooling begins
  // no sheet here.
  if (job.posterMode) {
    r |= BeginPosterSheet(pdev);
  } else if (job.bookletMode) {
    // The first booklet sheet opens the spool and later ones find it open. A booklet takes one
    // page per sheet at this level; other values are refused.
    if (!IsSpoolOpen(pdev)) {
      if (job.pagesPerSheet != 1 || StartSpool(pdev, p.pageCount, 80) != 0) return -1;
      pdev->jobSetup.bookletOuterFirst = HasModelCapability(pdev, 0x400) ? 0 : 1;
    }
    r |= BeginBookletSheet(pdev);
  } else if (job.pageMode == 0) {
    r |= BeginPlainSheet(pdev);
  } else if (job.spoolWholeJob) {
    r |= BeginKeptSheet(pdev);
  }
  if (r != 0) return -1;
  return AnnounceSheetStart(pdev);
}

int StartLogicalPage(PdevState* pdev) {
  if (!pdev || InError(pdev) || !DocumentOpen(pdev) || (Flags(pdev) & kPipelineLogicalPageOpen)) return -1;
  if (!(Flags(pdev) & kPipelineJobOutputStarted)) {
    StartJobOutput(pdev);
    // StartJobOutput's result is not used; the error bit tells whether the start failed and the
    // job was aborted.
    if (InError(pdev)) return -1;
  }
  // A fax whose pages are not sent opens no page.
  if (FaxPagesOff(pdev)) return 0;
  int r = 0;
  if (Flags(pdev) & kPipelineRefillPageRecord) {
    r |= FillLogicalBlock(pdev, &pdev->currentPage);
    if (pdev->pipeline.paperIsCustom && pdev->jobSetup.samePaperOut)
      r |= FillSheetBlock(pdev, &pdev->currentPage.sheet);
  }
  // With four pages per sheet only the first page opens the physical page; the next three find it
  // open and share it.
  if (r == 0 && !(Flags(pdev) & kPipelinePhysicalPageOpen)) r |= StartPhysicalPage(pdev);
  if (r == 0) {
    Flags(pdev) |= kPipelineLogicalPageOpen;
    Trace(pdev, u"StartPage");
    r |= SetPageStartTransform(pdev);
    ComputeFeedRotation(pdev);
  }
  return r == 0 ? 0 : Fail(pdev);
}

int EnsureLogicalPageStarted(PdevState* pdev) {
  if (!pdev) return -1;
  // The stamp is drawn on the page already open.
  if (IsStampDrawingOn(pdev)) return 0;
  // An open page is not started again, but FlushSheetEarly gets its turn on each such call, and
  // its failure aborts the job.
  if (Flags(pdev) & kPipelineLogicalPageOpen) {
    if (FlushSheetEarly(pdev) != 0) return Fail(pdev);
    return 0;
  }
  return StartLogicalPage(pdev);
}

int EndLogicalPage(PdevState* pdev) {
  // A page on which nothing was started is started now, so an empty page still takes its cell and
  // its count.
  if (!(Flags(pdev) & kPipelineLogicalPageOpen) && EnsureLogicalPageStarted(pdev) != 0) return -1;
  // The second test is needed because EnsureLogicalPageStarted also answers 0 without opening a
  // page, while a stamp is drawn or when the fax sends no pages.
  if (!(Flags(pdev) & kPipelineLogicalPageOpen)) return -1;
  Trace(pdev, u"EndPage of Logical");
  // The page bit must go before EndPhysicalPage is called, which refuses to run while a logical
  // page is open. The refill request goes with it, so it serves one page.
  Flags(pdev) &= ~(kPipelineLogicalPageOpen | kPipelineRefillPageRecord);
  PdevPipeline& p = pdev->pipeline;
  ++p.cellIndex;
  ++p.logicalPageCount;
  if (p.cellIndex >= pdev->jobSetup.pagesPerSheet) return EndPhysicalPage(pdev);
  return 0;
}

int EndPhysicalPage(PdevState* pdev) {
  if (Flags(pdev) & kPipelineLogicalPageOpen) return -1;
  const JobSetup& job = pdev->jobSetup;
  PdevPipeline& p = pdev->pipeline;
  int r = 0;
  // The marks are added before the content end is recorded, so they belong to the sheet's content.
  if (job.posterMode && job.posterMarks) r |= AddPosterMarks(pdev);
  if (!job.storedJob) r |= RecordContentEnd(pdev);
  r |= RecordSheetEnd(pdev);
  Trace(pdev, u"EndPage of Physical");
  if (IsPageRecorded(pdev)) {
    // Whole-job spooling is tested first: such a sheet is only ended here, and its replay, poster
    // tiles included, waits for ReplaySpooledJob. Without it a poster is replayed at once and its
    // spool closed, so the next sheet starts with none.
    if (job.spoolWholeJob) {
      r |= EndSpoolPage(pdev, p.pageCount);
    } else if (job.bookletMode) {
      r |= EndBookletSheet(pdev);
    } else if (job.posterMode) {
      r |= EndSpoolPage(pdev, p.pageCount);
      r |= ReplayPosterTiles(pdev, p.pageCount);
      r |= CloseSpool(pdev);
    } else {
      r |= FlushSpooledSheet(pdev);
    }
  }
  // The spool steps above name the sheet by pageCount, so the counters may advance only after
  // them.
  AdvanceFace(pdev);
  Flags(pdev) &= ~kPipelinePhysicalPageOpen;
  return r == 0 ? 0 : -1;
}

int SendPageStep(PdevState* pdev) {
  if (!pdev || InError(pdev)) return -1;
  // A fax whose pages are not sent only starts its output, once: a second
  // start would write a second head into the job.
  if (FaxPagesOff(pdev)) {
    if (pdev->pipeline.logicalPageCount == 0 && !(Flags(pdev) & kPipelineJobOutputStarted)) StartJobOutput(pdev);
    return 0;
  }
  // EndLogicalPage answers -1 for its own failures without aborting; this call turns them into a
  // job in error.
  return EndLogicalPage(pdev) == 0 ? 0 : Fail(pdev);
}

int NeedsBlankBackFace(PdevState* pdev, int kind) {
  const JobSetup& job = pdev->jobSetup;
  // Only a two-sided sheet whose front is done and whose back is next can need a blank. After
  // three pages of a duplex job faceIndex is 1, after four it is 0.
  if (job.sidesPerSheet != 2 || pdev->pipeline.faceIndex != 1 || job.bookletMode) return 0;
  if (IsDuplexAllowed(pdev, &pdev->currentPage.sheet, pdev->currentPage.currentTray) != 1) return 0;
  // Reverse order needs the blank in both cases. Collated copies need it only at the job's end
  // (kind 1) and below level 0x01010903: 0x01010902 gives 1, 0x01010903 gives 0.
  return job.reverseOrder || (kind == 1 && job.collateCopies && job.featureLevel < 0x01010903) ? 1 : 0;
}

int SkipBackFace(PdevState* pdev, int force) {
  PdevPipeline& p = pdev->pipeline;
  if (p.faceIndex == 0) return 0;
  const JobSetup& job = pdev->jobSetup;
  int r = 0;
  // In a kept job the skipped back gets a spool page of its own, even when nothing is drawn on it,
  // so that spool page numbers stay in step with the face count.
  if (job.spoolWholeJob) {
    if (!IsSpoolOpen(pdev)) return -1;
    r |= BeginSpoolPage(pdev, p.pageCount, p.spoolMode, kSpoolBitKeep, job.colorTracking, job.colorLimit,
                        job.colorCountsWhite);
  }
  if (job.reverseOrder || force) r |= EmitWhiteFace(pdev, pdev->currentPage.currentTray);
  Trace(pdev, u"skip backface of duplex");
  if (job.spoolWholeJob) r |= EndSpoolPage(pdev, p.pageCount);
  AdvanceFace(pdev);
  return r == 0 ? 0 : -1;
}

int ReplaySpooledJob(PdevState* pdev) {
  if (!IsSpoolOpen(pdev)) return -1;
  const JobSetup& job = pdev->jobSetup;
  const PdevPipeline& p = pdev->pipeline;
  // Collated copies are made by replaying the whole job once per copy; otherwise one pass is
  // enough.
  const int copies = job.collateCopies ? job.copies : 1;
  // The state cache is put in mode 0 for the replay and given its former mode afterwards; -1 marks
  // that there is no store to restore.
  const int previous = pdev->imageStore ? SetStateCacheMode(pdev->imageStore, 0) : -1;
  int r = 0;
  for (int copy = 0; copy < copies && r == 0; ++copy) {
    if (job.bookletMode) {
      r |= ReplayBooklet(pdev);
      continue;
    }
    for (uint32_t i = 0; i < p.spooledPageCount && r == 0; ++i) {
      // With four pages from number 10, reverse order replays 13, 12, 11, 10 and normal order 10
      // to 13.
      const uint32_t step = job.reverseOrder ? p.spooledPageCount - 1 - i : i;
      const uint16_t page = uint16_t(p.firstSpooledPage + step);
      if (job.posterMode) r |= ReplayPosterTiles(pdev, page);
      else r |= ReplayPage(pdev, page, kReplaySheetStart, nullptr, kNoPage, job.pageMode);
    }
  }
  if (previous >= 0) SetStateCacheMode(pdev->imageStore, uint32_t(previous));
  return r;
}

int FinishJob(PdevState* pdev) {
  if (!pdev || InError(pdev) || !DocumentOpen(pdev)) return -1;
  int r = 0;
  if (Flags(pdev) & kPipelineLogicalPageOpen) {
    Trace(pdev, u"EndJob without EndPage");
    r |= EndLogicalPage(pdev);
    if (Flags(pdev) & kPipelineLogicalPageOpen) r = -1;
  }
  // A sheet with free cells is still open here. With four pages per sheet and five pages, the
  // fifth leaves cellIndex at 1, and this ends the second sheet.
  if (Flags(pdev) & kPipelinePhysicalPageOpen) {
    r |= EndPhysicalPage(pdev);
    Trace(pdev, u"EndJob with left Nup");
    if (Flags(pdev) & kPipelinePhysicalPageOpen) r = -1;
  }
  // This waits until the last sheet is ended, because only then does faceIndex tell whether a back
  // is left over.
  if (NeedsBlankBackFace(pdev, 1)) r |= SkipBackFace(pdev, 1);
  const JobSetup& job = pdev->jobSetup;
  // A job without pages gets no end of job; its sink is just closed as successful.
  if (pdev->pipeline.logicalPageCount > 0) {
    if (IsSpoolOpen(pdev)) {
      // Stored jobs and faxes to several recipients also have spoolWholeJob set, so they must be
      // tested before it or they would be replayed as ordinary kept jobs.
      if (job.storedJob) {
        r |= WriteStoredJobFile(pdev);
      } else if (pdev->faxState.faxJob && pdev->faxState.multiRecipient) {
        r |= RunFaxRecipientJobs(pdev);
      } else if (job.spoolWholeJob) {
        r |= ReplaySpooledJob(pdev);
        if (IsPjlOutput(pdev)) WritePjlEoj(pdev);
      } else if (job.bookletMode) {
        r |= ReplayBooklet(pdev);
        if (IsPjlOutput(pdev)) WritePjlEoj(pdev);
      } else {
        // A spool still open in a job of none of these kinds holds pages that nothing would
        // replay, so the job fails.
        r = -1;
      }
      // A page still being recorded is ended before its spool is closed; the result does not
      // count.
      if (IsPageRecorded(pdev)) EndSpoolPage(pdev, pdev->pipeline.pageCount);
      r |= CloseSpool(pdev);
    } else if (IsPjlOutput(pdev)) {
      WritePjlEoj(pdev);
    }
    if (pdev->faxState.faxJob) r |= DeleteFaxTempFile(pdev);
    r |= CloseSink(pdev, r == 0 ? 1 : 0);
    if (r == 0) ReleaseJobUser(pdev);
  } else {
    r |= CloseSink(pdev, 1);
  }
  r |= FreePageOutputObjects(pdev);
  RestoreLayoutSettings(&pdev->devmode, pdev->printerSettings, &pdev->pipeline.layoutOverride);
  Flags(pdev) &= ~kOpenFlags;
  return r == 0 ? 0 : -1;
}

int AbortJobPipeline(PdevState* pdev) {
  if (!pdev || InError(pdev) || !DocumentOpen(pdev)) return -1;
  // The bit is set before the clean-up, so a step of it that fails and comes back here returns at
  // once. It stays set until EndJobPipeline or the next BeginJobPipeline clears the flags.
  Flags(pdev) |= kPipelineJobInError;
  // The failure's reason (a full disk, say) outlives the clean-up for the caller.
  const DWORD failure = GetLastError();
  // The 0 tells the output that the job did not succeed.
  CloseJobOutput(pdev, 0);
  FreePageOutputObjects(pdev);
  CleanUpTiffOutput(pdev);
  Flags(pdev) &= ~kOpenFlags;
  SetLastError(failure);
  return 0;
}

int EndJobPipeline(PdevState* pdev) {
  if (!pdev) return -1;
  PdevPipeline& p = pdev->pipeline;
  // An open spool is closed here, so that its file goes with the job.
  if (IsSpoolOpen(pdev) && pdev->jobOutput) {
    CloseStreamSpool(pdev->jobOutput);
    p.firstSpooledPage = p.spooledPageCount = 0;
  }
  p.sinkPrinter = nullptr;
  p.pipelineFlags = 0;
  p.spoolState = 0;
  // The TIFF record is a member of jobOutput, so its files are cleaned up before the stream is
  // destroyed; the spool above is closed first for the same reason.
  CleanUpTiffOutput(pdev);
  DestroyPdevOutputStream(pdev);
  FreePageOutputObjects(pdev);
  return 0;
}

int SetupLayoutOverride(PdevState* pdev) {
  if (!pdev) return -1;
  const DWORD field5 = ReadModelHeaderValue(pdev->primaryModelFile, 5, 1, 0);
  // The value 255 is refused before the override record is touched.
  if (field5 == 255) return -1;
  // The model's own feature level counts only when the setting is on; otherwise the fixed level
  // 0x01010501 is used.
  const uint32_t level =
      GetPdevSettingLong(pdev, setting_id::kLayoutUsesFeatureLevel) != 0 ? GetFeatureLevel(pdev) : 0x01010501;
  return InitLayoutOverride(&pdev->pipeline.layoutOverride, level,
                            GetPdevSettingLong(pdev, setting_id::kModelHeaderFlag) != 0 ? 1 : 0, field5 == 2 ? 1 : 0);
}

int SetMarkBracketState(PdevState* pdev, int on, int label) {
  if (!pdev) return -1;
  // A bracket can be set only within a sheet: the document, the job output and the physical page
  // must all be open.
  const uint32_t open = kOpenFlags | kPipelinePhysicalPageOpen;
  if ((Flags(pdev) & open) != open) return -1;
  PdevPipeline& p = pdev->pipeline;
  int r = 0;
  if (on) {
    // Switching on raises the state only from 0, so a bracket already past its first state keeps
    // it. When the job stamps neither per sheet nor per page the answer is -1, but the bracket and
    // the label state are set all the same.
    if (p.stampBracket == 0) p.stampBracket = 1;
    if (!pdev->jobSetup.stampPerSheet && !pdev->jobSetup.stampPerPage) r = -1;
  } else {
    p.stampBracket = 0;
  }
  p.labelBracket = label ? 1 : 0;
  return r;
}
