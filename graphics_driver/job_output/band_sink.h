// What the driver's core calls in the job output: the band surface of the
// job's output stream and its scratch state, the page and band steps, the
// page pipeline, the job's output objects and the image compression. The
// core reaches the job output through this header alone; the job output's
// types appear here only by name.
#pragma once

#include <cstdint>

#include "graphics_driver/core/draw/band_scratch.h"
#include "graphics_driver/core/draw/band_surface.h"
#include "platform/gdi/ddi_types.h"

struct CompressionDllBinding;
struct JobOutputStream;
struct MemoryPool;
struct PageColorSet;
struct PdevState;
struct TempFile;

// The band surface and the drawing's scratch state:

// The surface of the stream's band: never null for a stream.
BandSurface* StreamBandSurface(JobOutputStream* stream);
const BandSurface* StreamBandSurface(const JobOutputStream* stream);

// The drawing's scratch area and the sheet marks image the stream carries:
// never null for a stream.
StreamWorkArea* StreamWork(JobOutputStream* stream);
const StreamWorkArea* StreamWork(const JobOutputStream* stream);
SheetMarks* StreamSheetMarks(JobOutputStream* stream);
const SheetMarks* StreamSheetMarks(const JobOutputStream* stream);

// The size of the page the stream's bands belong to, in dots (the width cut
// to whole bytes).
struct BandPageSize {
  uint32_t widthDots;
  uint32_t heightDots;
};
BandPageSize StreamPageSize(const JobOutputStream* stream);

// Frees the captured image of the work area.
void FreeStreamScratch(JobOutputStream* stream);

// The band engine draws into the sheet marks image (which must be there)
// from now on; the band's place is kept.
void DrawIntoSheetMarks(JobOutputStream* stream);

// The band back in its place, if the sheet marks hold it; what was drawn
// meanwhile makes the marks inked.
void PutBandBack(JobOutputStream* stream);

// The job output's state around a PDEV:

int IsJobOutputStarted(const PdevState* pdev);

// After a PDEV reset: the new PDEV must refill its page record, unless either
// PDEV carries a job error or the new one has a page open. 0 or -1.
int MarkPdevReset(PdevState* newPdev, const PdevState* oldPdev);

int CopyPlacementRecord(const int32_t* from, int32_t* to);

// The page's bands:

// Rows beyond the band height that the device surface holds.
constexpr int32_t kSurfaceSpareRows = 128;

// Rows of a band of a page `widthDots` (a multiple of 8) by `heightDots` at
// one bit per dot: at least 1; 0 when no block at all can be allocated.
int32_t ComputeBandHeight(uint32_t widthDots, uint32_t heightDots);

// The page's bands, as the drawing hands them on. BeginPage starts the page
// on the surface: TRUE with the first band's origin in `origin`, FALSE when
// there is no band to draw. PutBand sends the drawn band out and steps to the
// next: 1 with its origin, 0 when the page's last band went out (EndPage
// then), -1 when the job failed. EndPage makes and sends the page: 0 with
// origin (-1, -1), -1 when the job failed.
BOOL BeginPage(SURFOBJ* surface, POINTL* origin);
int PutBand(SURFOBJ* surface, POINTL* origin);
int EndPage(PdevState* pdev, POINTL* origin);

// BeginPage, and PutBand followed by EndPage at the page's end, as the
// engine's banding calls answer them.
BOOL StartBanding(SURFOBJ* surface, POINTL* origin);
BOOL NextBand(SURFOBJ* surface, POINTL* origin);

// kind 1 at a page end, 2 at the job end: 1, 0 when there is no output
// stream, -1 when a step failed (the job is then put in error and its files
// released).
int FinishTiffOutput(PdevState* pdev, int kind);

// The page pipeline (each step 0 or -1):

int BeginJobPipeline(PdevState* pdev, HANDLE printer);
int StartJobOutput(PdevState* pdev);
int StartLogicalPage(PdevState* pdev);
int SendPageStep(PdevState* pdev);

// Closes what is open, replays the spooled job and ends the output: -1 when
// the job was in error or any closing step failed.
int FinishJob(PdevState* pdev);

// Clears the pipeline, closes an open spool and frees the output stream and
// the page output objects: 0.
int EndJobPipeline(PdevState* pdev);

int SetupLayoutOverride(PdevState* pdev);
int SetMarkBracketState(PdevState* pdev, int on, int label);

// 0 when a logical page is open, nonzero when none could be started.
int EnsureLogicalPageStarted(PdevState* pdev);

// The page spool's collection of a page's colours:

// 1 unless a page is being recorded.
int IsPageCollectIdle(const PdevState* pdev);

// Marks the recorded page as holding colour (spoolMode 2): 0, or -1 while no
// page is recorded.
int SetPageCollectMode2(PdevState* pdev);

// 1 when the open logical page will be flushed before its layout is known:
// document, job output, physical and logical page open, a page recorded
// without the keep bit, and a nonzero spoolMode. Else 0.
int PageCollectNeedsFlush(const PdevState* pdev);

// Adds the distinct colours of an image of 1, 4, 8 or 24 bits per pixel whose
// rows follow one another without padding. With paletteFlag an index selects
// a 3-byte palette entry (R, G, B) and 24-bit pixels are R, G, B; without it
// an index selects a grey byte of the palette and 24-bit rows hold one grey
// byte per pixel. Indexes at or past paletteCount (cut to 2^bits) count as
// black. -1 without a set or rows, for a set that is off, for another depth
// or an indexed image without palette; else 0.
int CollectDistinctColors(PageColorSet* set, const BYTE* rows, uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                          int paletteFlag, const BYTE* palette, uint32_t paletteCount);

// The job's output objects, features and abort state:

// At the document's end: a PJL save takes its save name when the job ended
// whole and was not aborted (1, or 0 when it cannot and the box says where
// the job is kept); otherwise the save's file is removed (1).
int EndSaveFile(bool whole);

// Makes the objects, names the job and opens the output sink on the printer
// handle the pipeline kept: 0, or -1 (no sink opened) when the job is in
// error or an object cannot be made. A fax printer reads the fax fields and
// keeps the fax block of the job's blob.
int OpenJobOutput(PdevState* pdev, const WCHAR* documentName, const WCHAR* outputName);

// The document start's step: nonzero without a PDEV, else InitJobUserRecord
// on the PDEV's record.
int InitJobUserInfo(PdevState* pdev, DWORD jobId);

// 1 while the stamp bracket is on and the job has a stamp of either kind.
int IsStampDrawingOn(const PdevState* pdev);

// 1 when setting 1308 is at least `level`, both taken as signed 32-bit
// numbers; 0 otherwise and when the setting cannot be read.
int HasFeatureLevel(const PdevState* pdev, uint32_t level);

// The process-wide output abort state that makes the write routes drop a
// job (-1 while a job is dropped).
void SetOutputAbortState(int32_t value);
int32_t GetOutputAbortState();

// The document's device memory pool:

// Statuses of the pool's operations.
constexpr DWORD kPoolOk = 0;
constexpr DWORD kPoolNoMemory = 2;
constexpr DWORD kPoolNoRoom = 4;  // also a request too large, or no pool

DWORD CreateMemoryPool(MemoryPool** pool, uint32_t size);
DWORD DestroyMemoryPool(MemoryPool* pool);

// With `take`, hands out a block of n bytes (rounded up to 64) tagged with the
// three tags; otherwise only says where it would go and sets *record to 0.
DWORD AllocFromPool(MemoryPool* pool, int16_t tagB, int16_t tagA, uint8_t tagC, uint64_t* offset, uint32_t* record,
                    uint32_t n, bool take);

// The spool file's temp file and the page images' compression:

// 0, or -1 on failure.
int ResetTempFile(TempFile* temp, int removeLeftovers, HMODULE module);
int DeleteTempFile(TempFile* temp);

// Colour kinds of an image.
constexpr BYTE kImageGrey = 3;
constexpr BYTE kImageRgb = 4;
constexpr BYTE kImageJpeg = 5;
constexpr BYTE kImagePaletteA = 10;
constexpr BYTE kImagePaletteB = 11;

// Answers of CompressOutputImage besides 0 (compressed) and 3 (not smaller).
constexpr int kCompressKept = 1;
constexpr int kCompressStopFlush = 0x1000;

struct CompressionRequest {
  uint32_t candidate;  // 1: the image may be compressed
  BYTE bitsPerPixel;   // 1, 8 or 24
  uint16_t width;
  uint16_t height;
  BYTE* coderUsed;  // receives the coder when compressed
  BYTE method;      // 4, 6, 7 or 8; anything else: none
  BYTE* colourKind;
  uint32_t* length;  // the image's bytes; the coded bytes on success
  TempFile* tempFile;
  BYTE ropKind;
  uint32_t ropCode;
  const BYTE* paletteMap;  // 256 grey values for kind 10 at 8 bits
  uint32_t reserved[3];    // kept by the image store, not read here
  CompressionDllBinding* binding;
};

// 0 compressed (or, by the outside library, left as it was), 1 left
// uncompressed, 0x1000 when the image flush must stop.
int CompressOutputImage(CompressionRequest* request, BYTE* image);
