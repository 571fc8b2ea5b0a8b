// The page spool (see page_spool.h).
#include "graphics_driver/job_output/pipeline/page_spool.h"

#include <cstring>

#include "graphics_driver/core/image_store.h"
#include "graphics_driver/job_output/feature_level.h"
#include "graphics_driver/job_output/pipeline/job_output_stream.h"
#include "graphics_driver/job_output/page_collect_state.h"
#include "graphics_driver/job_output/page_color_set.h"
#include "graphics_driver/job_output/pipeline/page_spool_stream.h"
#include "graphics_driver/job_output/page_trays.h"

namespace {

// Records sheets into the job's spool and plays them back, with spoolState deciding whether a step
// is stored or carried out at once. A page is opened by one of the sheet openers, filled by the
// Record functions, finished by EndSpoolPage and read by ReplayPage, until CloseSpool drops the
// spool. The state is 0 when closed, kSpoolOpen between pages, and kSpoolRecording plus the page's
// content bits during a page. A step whose bit is missing goes straight to its sheet hook or to
// the image store. The pipeline's first page and page count mirror those of the job output stream,
// so both must move together.
SheetHookObserver g_observer = nullptr;

int PlacementHook(uint32_t colourKind, const SheetStart* sheet) {
  if (g_observer) g_observer(0, colourKind, sheet);
  return 0;
}
int ContentEndHook() {
  if (g_observer) g_observer(1, 0, nullptr);
  return 0;
}
int SheetEndHook() {
  if (g_observer) g_observer(2, 0, nullptr);
  return 0;
}

bool OutputStarted(const PdevState* pdev) { return pdev && pdev->jobOutput && IsJobOutputStarted(pdev); }

bool Recording(const PdevState* pdev) { return IsPageRecorded(pdev) != 0; }

// Every bit of `bits` set in the spool state.
bool StateHas(const PdevState* pdev, uint32_t bits) { return (pdev->pipeline.spoolState & bits) == bits; }

// Copies raw bytes, so PageTransform has to keep the same element order and type as the start of
// the matrix array.
PageTransform ToTransform(const PlacementMatrix& m) {
  PageTransform t;
  std::memcpy(&t, m.m, sizeof t);
  return t;
}

// The sheet's spool page at pageCount with the job's colour parameters,
// then its page header.
int BeginSheetPage(PdevState* pdev, uint32_t bits) {
  const JobSetup& job = pdev->jobSetup;
  const uint16_t page = pdev->pipeline.pageCount;
  // Opening the page creates the table entry that WritePageHeader then reads back and fills, so
  // the order matters. Results are 0 or -1, so or-ing them gives -1 if either step fails.
  int r = BeginSpoolPage(pdev, page, pdev->pipeline.spoolMode, bits, job.colorTracking, job.colorLimit,
                         job.colorCountsWhite);
  r |= WritePageHeader(pdev, &pdev->currentPage, pdev->currentPage.turned, page);
  return r;
}

// A spool that is already open is accepted only for a whole-job spool, which collects many pages.
// Otherwise each sheet gets its own spool, with tables that grow by 1 instead of 80, and one still
// open means the last sheet was not closed.
int OpenSheetSpool(PdevState* pdev) {
  if (IsSpoolOpen(pdev)) return pdev->jobSetup.spoolWholeJob ? 0 : -1;
  return StartSpool(pdev, pdev->pipeline.pageCount, pdev->jobSetup.spoolWholeJob ? 80 : 1);
}

// Restores the image store's state cache mode on every way out of a replay.
struct CacheModeScope {
  ImageStore* store;
  int previous;
  // A null store leaves previous at -1, and the destructor then restores nothing; the same holds
  // if the store answers with a negative mode.
  explicit CacheModeScope(ImageStore* s) : store(s), previous(s ? SetStateCacheMode(s, 0) : -1) {}
  ~CacheModeScope() {
    if (store && previous >= 0) SetStateCacheMode(store, uint32_t(previous));
  }
};

// Plays one page in two passes: first the raw bytes ahead of its first record go to the job, then
// its records are walked in order. modeBits selects which records take effect; the others are
// still read and checked, so a damaged page fails whatever the mode.
int ReplaySpooledPage(PdevState* pdev, uint16_t page, uint32_t modeBits, uint32_t colourKind,
                      const PlacementMatrix& matrix) {
  JobOutputStream* s = pdev->jobOutput;
  if (!StreamSpoolHasData(s) || OpenSpoolReader(s, page) != 0) return -1;
  CacheModeScope cache(pdev->imageStore);
  BYTE raw[1024];
  for (;;) {
    const int n = ReadSpoolRawBytes(s, raw, sizeof raw);
    if (n < 0) return -1;
    if (n == 0) break;
    if (WriteBlockToJob(pdev, uint32_t(n), raw) != 0) return -1;
  }
  for (;;) {
    SpoolRecordHeader h{};
    const int got = ReadSpoolRecordHeader(s, &h);
    if (got == 0) return 0;
    if (got < 0) return -1;
    switch (h.kind) {
      case kRecordSheetStart: {
        SheetStart sheet{};
        // The stored length must match the structure exactly before the payload is read into it,
        // because ReadSpoolPayload itself checks only against the end of the page.
        if (h.length != kSheetStartBytes || ReadSpoolPayload(s, &sheet, sizeof sheet) != 0) return -1;
        if ((modeBits & kReplaySheetStart) && PlacementHook(colourKind, &sheet) != 0) return -1;
        break;
      }
      case kRecordContentEnd:
        if (h.length != 0) return -1;
        if ((modeBits & kReplayContentEnd) && ContentEndHook() != 0) return -1;
        break;
      case kRecordSheetEnd:
        if (h.length != 0) return -1;
        if ((modeBits & kReplaySheetEnd) && SheetEndHook() != 0) return -1;
        break;
      case kRecordPageTransform: {
        PlacementMatrix recorded{};
        if (h.length != kTransformBytes || ReadSpoolPayload(s, recorded.m, sizeof recorded.m) != 0) return -1;
        if (modeBits & kReplayTransform) {
          // The placement enters here and not at recording time, so the same recorded page can be
          // replayed at another position with another matrix.
          const PageTransform t = ToTransform(CombineTransform(recorded, matrix));
          if (SetPageTransform(pdev->imageStore, &t) != 0) return -1;
        }
        break;
      }
      default: return -1;
    }
  }
}

}  // namespace

void SetSheetHookObserver(SheetHookObserver observer) { g_observer = observer; }

int IsSpoolOpen(const PdevState* pdev) { return pdev && (pdev->pipeline.spoolState & kSpoolOpen) ? 1 : 0; }

// Refuses to start over an open or recording spool, as the state must be 0. The state changes only
// after the stream has its tables and file, so a failed start leaves the pipeline closed.
int StartSpool(PdevState* pdev, uint16_t firstPage, uint16_t growth) {
  if (!OutputStarted(pdev) || pdev->pipeline.spoolState != 0) return -1;
  if (OpenStreamSpool(pdev->jobOutput, firstPage, growth) != 0) return -1;
  pdev->pipeline.spoolState = kSpoolOpen;
  pdev->pipeline.firstSpooledPage = firstPage;
  pdev->pipeline.spooledPageCount = 0;
  return 0;
}

// For jobs spooled as a whole only; numbering begins at the current pageCount, which becomes the
// first spooled page.
int StartJobSpool(PdevState* pdev) {
  if (!pdev || !pdev->jobSetup.spoolWholeJob || Recording(pdev)) return -1;
  return StartSpool(pdev, pdev->pipeline.pageCount, 80);
}

// Needs an open spool with no page being recorded, and at least one bit from kSpoolPageBits; a
// page cannot be opened inside another. It resets the page's colour set and then lets the stream
// take the page.
int BeginSpoolPage(PdevState* pdev, uint16_t page, uint32_t mode, uint32_t bits, uint32_t colorTracking,
                   int16_t colorLimit, uint32_t colorCountsWhite) {
  if (!pdev || !pdev->jobOutput || pdev->pipeline.spoolState != kSpoolOpen) return -1;
  if (bits == 0 || (bits & ~kSpoolPageBits) != 0) return -1;
  PdevPipeline& p = pdev->pipeline;
  p.spoolState = bits | kSpoolRecording;
  int r = 0;
  if (mode <= 2) p.spoolMode = mode;
  else r = -1;
  // The sign is tested before the cast, since a limit of -1 would otherwise turn into 65535.
  if (colorLimit < 0 || InitPageColorSet(&p.pageColorSet, colorTracking, uint16_t(colorLimit), colorCountsWhite) != 0)
    return -1;
  if (BeginStreamPage(pdev->jobOutput, page) != 0) return -1;
  return r;
}

// Reads the entry, changes the layout and the turned flag, and puts it back, so the other fields
// survive. The page must have been begun, or the tables have no entry for it.
int WritePageHeader(PdevState* pdev, const PageLayoutRecord* record, uint32_t turned, uint16_t page) {
  if (!pdev || !pdev->jobOutput || !record) return -1;
  SpooledPageRecord entry{};
  if (GetSpooledPage(pdev->jobOutput, page, &entry) != 0) return -1;
  std::memcpy(entry.logical, &record->logical, sizeof entry.logical);
  entry.turned = turned;
  return PutSpooledPage(pdev->jobOutput, page, &entry);
}

// Without a page being recorded this is a harmless no-op that answers 0. The colours and mode are
// stored only now because they are complete only at the end of the page; GetSheetColorKind reads
// them from the entry later.
int EndSpoolPage(PdevState* pdev, uint16_t page) {
  if (!pdev || !Recording(pdev)) return 0;
  PdevPipeline& p = pdev->pipeline;
  SpooledPageRecord entry{};
  if (GetSpooledPage(pdev->jobOutput, page, &entry) != 0) return -1;
  entry.colours = p.pageColorSet;
  entry.spoolMode = p.spoolMode;
  if (PutSpooledPage(pdev->jobOutput, page, &entry) != 0) return -1;
  if (EndStreamPage(pdev->jobOutput, page) != 0) return -1;
  const uint32_t old = p.spoolState;
  p.spoolState = kSpoolOpen;
  ++p.spooledPageCount;
  // The highest state a recorded page can have is 0x8001 | 0x3E = 0x803F, which gives the upper
  // bound.
  return old >= 0x8000 && old <= 0x803F ? 0 : -1;
}

// Closing a closed spool answers 0, but a page still being recorded must be ended first. The
// pipeline's state is cleared even when the stream reports a failure, and that failure is then the
// answer.
int CloseSpool(PdevState* pdev) {
  if (!pdev || !IsSpoolOpen(pdev)) return 0;
  if (pdev->pipeline.spoolState != kSpoolOpen) return -1;
  const int r = pdev->jobOutput ? CloseStreamSpool(pdev->jobOutput) : -1;
  pdev->pipeline.firstSpooledPage = pdev->pipeline.spooledPageCount = 0;
  pdev->pipeline.spoolState = 0;
  return r;
}

// Only the sheet start is recorded (0x04), because its colour kind depends on the finished page.
// Content end, sheet end and transforms take effect at once. A whole-job spool adds the keep bit,
// giving 0x06.
int BeginPlainSheet(PdevState* pdev) {
  if (!pdev || Recording(pdev)) return -1;
  if (OpenSheetSpool(pdev) != 0) return -1;
  return BeginSheetPage(pdev, pdev->jobSetup.spoolWholeJob ? 0x06 : 0x04);
}

// 0x26 is keep, sheet start and transform (0x02 + 0x04 + 0x20), so the placement stays open until
// the replay while content end and sheet end are passed on directly.
int BeginPosterSheet(PdevState* pdev) {
  const JobSetup& job = pdev->jobSetup;
  if (!job.posterMode || job.bookletMode || job.pagesPerSheet != 1 || Recording(pdev)) return -1;
  if (OpenSheetSpool(pdev) != 0) return -1;
  return BeginSheetPage(pdev, 0x26);
}

// Records every kind of step (0x3E). Unlike the plain and poster openers it does not open a spool,
// so one must be open already. The page must be the next in sequence: with first page 1 and 4
// pages spooled, pageCount has to be 5.
int BeginBookletSheet(PdevState* pdev) {
  const JobSetup& job = pdev->jobSetup;
  const PdevPipeline& p = pdev->pipeline;
  if (!job.bookletMode || job.posterMode || job.pagesPerSheet != 1 ||
      uint16_t(p.firstSpooledPage + p.spooledPageCount) != p.pageCount)
    return -1;
  return BeginSheetPage(pdev, 0x3E);
}

// Opens the whole-job spool at the first sheet if needed. With the keep bit alone, page bytes are
// spooled but sheet steps and transforms still take effect immediately; BeginSpoolPage refuses a
// page with no bits at all.
int BeginKeptSheet(PdevState* pdev) {
  const JobSetup& job = pdev->jobSetup;
  if (job.bookletMode || job.posterMode) return -1;
  if (!IsSpoolOpen(pdev) && StartJobSpool(pdev) != 0) return -1;
  const PdevPipeline& p = pdev->pipeline;
  if (uint16_t(p.firstSpooledPage + p.spooledPageCount) != p.pageCount) return -1;
  return BeginSheetPage(pdev, kSpoolBitKeep);
}

int RecordSheetStart(PdevState* pdev, uint8_t placementKind, uint8_t trayCode, char paperLetter, float widthMm,
                     float heightMm) {
  if (!OutputStarted(pdev)) return -1;
  const SheetStart sheet{placementKind, trayCode, paperLetter, 0, widthMm, heightMm};
  // 0x8005 is the recording state 0x8001 plus the sheet start bit. A start that is not recorded
  // reaches the hook with colour kind 0, as only a replay works out the kind.
  if (StateHas(pdev, 0x8005)) return WriteSpoolRecord(pdev->jobOutput, kRecordSheetStart, &sheet, sizeof sheet);
  return PlacementHook(0, &sheet);
}

int RecordContentEnd(PdevState* pdev) {
  if (!OutputStarted(pdev)) return -1;
  if (StateHas(pdev, 0x8009)) return WriteSpoolRecord(pdev->jobOutput, kRecordContentEnd, nullptr, 0);
  return ContentEndHook();
}

int RecordSheetEnd(PdevState* pdev) {
  if (!OutputStarted(pdev)) return -1;
  if (StateHas(pdev, 0x8011)) return WriteSpoolRecord(pdev->jobOutput, kRecordSheetEnd, nullptr, 0);
  return SheetEndHook();
}

int RecordPageTransform(PdevState* pdev, const PlacementMatrix& matrix) {
  if (!OutputStarted(pdev)) return -1;
  const uint32_t open = kPipelineDocumentOpen | kPipelineJobOutputStarted | kPipelinePhysicalPageOpen;
  // Outside an open physical page the transform is dropped and the answer is still 0, so callers
  // need not check the page state first.
  if ((pdev->pipeline.pipelineFlags & open) != open) return 0;
  const PageTransform t = ToTransform(matrix);
  if (StateHas(pdev, 0x8021)) {
    if (WriteSpoolRecord(pdev->jobOutput, kRecordPageTransform, matrix.m, sizeof matrix.m) != 0) return -1;
    // The store keeps the transform without handing it on: the replay sets it.
    return pdev->imageStore ? UpdatePageTransform(pdev->imageStore, &t) : 0;
  }
  return SetPageTransform(pdev->imageStore, &t);
}

// Must see the spool state of the page about to be drawn, so the page is opened first. Applying
// the cell matrix while transforms are spooled would place the page twice, once here and once at
// replay.
int SetPageStartTransform(PdevState* pdev) {
  if (!pdev) return -1;
  PlacementMatrix m{};
  // With the transforms spooled the placement is applied at replay.
  if (pdev->pipeline.spoolState & kSpoolBitTransform) SetIdentity(&m);
  else if (CurrentCellMatrix(pdev, &m) != 0) return -1;
  return RecordPageTransform(pdev, m);
}

namespace {

// The paper comes from the current page, but the tray is a parameter because a white face may name
// another tray than the current one. If the paper cannot be described, nothing is announced.
int SheetStartFor(PdevState* pdev, uint8_t placementKind, int16_t tray) {
  char letter = 0;
  float width = 0, height = 0;
  if (GetPaperAnnouncement(pdev, &pdev->currentPage.sheet, &letter, &width, &height) != 0) return -1;
  // A tray without a device code is announced as tray 0xFF.
  const int code = GetTrayDeviceCode(pdev, tray);
  return RecordSheetStart(pdev, placementKind, code < 0 ? 0xFF : uint8_t(code), letter, width, height);
}

}  // namespace

int AnnounceSheetStart(PdevState* pdev) {
  if (!OutputStarted(pdev)) return -1;
  const uint32_t pageMode = pdev->jobSetup.pageMode;
  uint8_t kind;
  // A page mode names the kind (3 for any past 2); without one the spool mode does.
  if (pageMode == 1 || pageMode == 2) kind = static_cast<uint8_t>(pageMode);
  else if (pageMode != 0) kind = 3;
  else if (pdev->pipeline.spoolMode <= 1) kind = 1;
  else if (pdev->pipeline.spoolMode == 2) kind = 2;
  else return -1;
  return SheetStartFor(pdev, kind, pdev->currentPage.currentTray);
}

// Sends a complete empty face: start, identity transform, content end where the feature level
// calls for it, and sheet end. Every step runs even after one fails, and any failure makes the
// answer -1. With no output started there is nothing to emit, which counts as success.
int EmitWhiteFace(PdevState* pdev, int16_t tray) {
  if (!OutputStarted(pdev)) return 0;
  int r = SheetStartFor(pdev, pdev->jobSetup.pageMode != 0 ? 3 : 1, tray);
  PlacementMatrix identity{};
  SetIdentity(&identity);
  // RecordPageTransform ignores transforms outside a physical page, so the flag is raised for that
  // one call and then put back to its former value.
  const uint32_t hadPhysical = pdev->pipeline.pipelineFlags & kPipelinePhysicalPageOpen;
  pdev->pipeline.pipelineFlags |= kPipelinePhysicalPageOpen;
  r |= RecordPageTransform(pdev, identity);
  pdev->pipeline.pipelineFlags &= ~kPipelinePhysicalPageOpen;
  pdev->pipeline.pipelineFlags |= hadPhysical;
  if (!HasFeatureLevel(pdev, 0x01020000)) r |= RecordContentEnd(pdev);
  r |= RecordSheetEnd(pdev);
  return r;
}

// Either page may be negative, meaning absent. Both absent gives 3 under a page mode and 1
// otherwise, without touching the spool.
int GetSheetColorKind(PdevState* pdev, int32_t page, int32_t other, uint32_t pageMode, uint32_t* kind) {
  if (!pdev || !kind) return -1;
  SpooledPageRecord first{}, second{};
  const bool hasFirst = page >= 0, hasOther = other >= 0;
  if (hasFirst && GetSpooledPage(pdev->jobOutput, uint16_t(page), &first) != 0) return -1;
  if (hasOther && GetSpooledPage(pdev->jobOutput, uint16_t(other), &second) != 0) return -1;
  PageColorSet set{};
  uint32_t mode = 0;
  if (hasFirst && hasOther) {
    set = first.colours;
    if (MergePageColorSet(&set, &second.colours) != 0) return -1;
    // One page of mode 2 is enough to make the whole sheet mode 2, and the merged set covers the
    // colours of both pages.
    mode = first.spoolMode == 2 || second.spoolMode == 2 ? 2 : 1;
  } else if (hasFirst || hasOther) {
    const SpooledPageRecord& only = hasFirst ? first : second;
    set = only.colours;
    mode = only.spoolMode;
  } else {
    *kind = pageMode != 0 ? 3 : 1;
    return 0;
  }
  // The count sits above the low four bits: mode 2 with the set on and 3 colours gives 2 + 16 * 3
  // = 50. A page mode overrides this with 3.
  if (pageMode != 0) *kind = 3;
  else if (mode <= 1) *kind = 1;
  else if (mode == 2) *kind = set.on ? 2 + 16 * uint32_t(set.count) : 2;
  else return -1;
  return 0;
}

// Plays only `page`; `other` just contributes to the colour kind, so a two-page sheet needs one
// call for each page. A closed spool or no page at all answers 0, while a second page without a
// first, or the same page twice, is refused.
int ReplayPage(PdevState* pdev, int32_t page, uint32_t modeBits, const PlacementMatrix* matrix, int32_t other,
               uint32_t pageMode) {
  if (!OutputStarted(pdev)) return -1;
  if (!IsSpoolOpen(pdev)) return 0;
  if (page >= 0 && page == other) return -1;
  if (page < 0) return other < 0 ? 0 : -1;
  uint32_t kind = 0;
  if (GetSheetColorKind(pdev, page, other, pageMode, &kind) != 0) return -1;
  PlacementMatrix placement{};
  if (matrix) placement = *matrix;
  else SetIdentity(&placement);
  return ReplaySpooledPage(pdev, uint16_t(page), modeBits, kind, placement);
}

// Works only while the first page of the spool is the current one. The page must be ended before
// the replay, which needs its final extent and colours, and the spool closed last, as that deletes
// the file. Later steps then go directly to the hooks.
int FlushSpooledSheet(PdevState* pdev) {
  if (!pdev || pdev->pipeline.spooledPageCount != 0) return -1;
  const uint16_t page = pdev->pipeline.firstSpooledPage;
  int r = EndSpoolPage(pdev, page);
  r |= ReplayPage(pdev, page, kReplaySheetStart, nullptr, kNoPage, 0);
  r |= CloseSpool(pdev);
  return r;
}

int FlushSheetEarly(PdevState* pdev) {
  if (!pdev) return -1;
  // With the colour set on, the kind carries the colour count, which is final only at the end of
  // the page, so the sheet is held back until then.
  if (PageCollectNeedsFlush(pdev) && pdev->pipeline.pageColorSet.on == 0) return FlushSpooledSheet(pdev);
  return 0;
}
