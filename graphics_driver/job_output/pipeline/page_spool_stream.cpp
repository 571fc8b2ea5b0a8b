// The page spool's side of the job output stream (see page_spool_stream.h).
#include "graphics_driver/job_output/pipeline/page_spool_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/win/base/win_owned.h"

namespace {

// Keeps the recorded pages in one temporary file, each page a stretch of raw bytes and linked
// records, with two tables holding its page record and its extent. Pages are written strictly one
// after another: BeginStreamPage turns the stream's output to the spool, WriteSpoolRecord links
// records, and EndStreamPage fixes the extent. Only then can OpenSpoolReader set up the page for
// the read functions. Writing and reading share one cursor, so a page cannot be replayed while
// another is being recorded. Both tables use the same index, and a page must lie inside both to be
// found.
bool InTables(const JobOutputStream* s, uint16_t page) {
  const uint32_t index = uint16_t(page - s->firstSpooledPage);
  return s->pageTable.block && s->extentTable.block && page >= s->firstSpooledPage &&
         index < uint32_t(GetTableCapacity(&s->pageTable)) && index < uint32_t(GetTableCapacity(&s->extentTable));
}

// Distance from the first page in 16 bits: with first page 5, page 7 has index 2, while page 4
// wraps to 65535.
uint32_t IndexOf(const JobOutputStream* s, uint16_t page) { return uint16_t(page - s->firstSpooledPage); }

int PutExtent(JobOutputStream* s, uint16_t page, const SpooledPageExtent& e) {
  return PutTableEntry(&s->extentTable, IndexOf(s, page), &e);
}

// The file end, with the write position there.
int SeekEnd(JobOutputStream* s) { return SeekTempFileEnd(&s->tempFile); }

}  // namespace

int OpenStreamSpool(JobOutputStream* s, uint16_t firstPage, uint16_t growth) {
  if (!s || growth == 0) return -1;
  s->firstSpooledPage = firstPage;
  s->spooledPageCount = 0;
  s->spoolCursor = PageSpoolCursor{0, 0, 0, -1, 0};
  // Until the spool is whole, a failure takes back the tables made.
  pk::OwnedRecord<GrowableTable, FreeTable> pages(&s->pageTable), extents(&s->extentTable);
  // The temporary file comes last, so whenever any of the three fails the guards still own both
  // tables and free them.
  if (CreateTable(&s->pageTable, kPageEntryBytes, growth) != 0 ||
      CreateTable(&s->extentTable, kPageExtentBytes, growth) != 0 || CreateTempFile(&s->tempFile) != 0)
    return -1;
  // The tables are the stream's now.
  static_cast<void>(pages.release());
  static_cast<void>(extents.release());
  return 0;
}

int CloseStreamSpool(JobOutputStream* s) {
  if (!s) return -1;
  s->firstSpooledPage = s->spooledPageCount = 0;
  FreeTable(&s->pageTable);
  FreeTable(&s->extentTable);
  s->spoolCursor = PageSpoolCursor{0, 0, 0, -1, 0};
  // The tables are gone by now whatever happens to the file; the answer tells only whether the
  // deletion worked.
  return DeleteTempFile(&s->tempFile);
}

int StreamSpoolHasData(const JobOutputStream* s) { return s && HasTempFileData(&s->tempFile) == 1 ? 1 : 0; }

int PutSpooledPage(JobOutputStream* s, uint16_t page, const SpooledPageRecord* record) {
  if (!s || !record || !InTables(s, page)) return -1;
  return PutTableEntry(&s->pageTable, IndexOf(s, page), record);
}

int GetSpooledPage(const JobOutputStream* s, uint16_t page, SpooledPageRecord* record) {
  if (!s || !record || !InTables(s, page)) return -1;
  return GetTableEntry(&s->pageTable, IndexOf(s, page), record);
}

int GetSpooledExtent(const JobOutputStream* s, uint16_t page, SpooledPageExtent* extent) {
  if (!s || !extent || !InTables(s, page)) return -1;
  return GetTableEntry(&s->extentTable, IndexOf(s, page), extent);
}

// Seeks each time because linking a record or reading a page moves the file position. A short
// write counts as a failure.
int AppendSpoolBytes(JobOutputStream* s, const void* bytes, uint32_t count) {
  if (!s || SeekEnd(s) < 0) return -1;
  return WriteTempFile(&s->tempFile, bytes, count) == int(count) ? 0 : -1;
}

// Accepts only the next page in sequence: with first page 5 and 2 pages spooled, that is page 7.
int BeginStreamPage(JobOutputStream* s, uint16_t page) {
  if (!s || page != uint16_t(s->firstSpooledPage + s->spooledPageCount)) return -1;
  // Page numbers wrap at 65,536: a page the tables cannot tell from the
  // first one is refused.
  if (uint32_t(s->spooledPageCount) >= 0xFFFF) return -1;
  // Bytes still buffered belong to the output before this page, so they must leave before the
  // page's start is taken and the sink changes.
  if (FlushStream(s) != 0) return -1;
  while (IndexOf(s, page) >= uint32_t(GetTableCapacity(&s->pageTable)))
    if (GrowTable(&s->pageTable) != 0) return -1;
  while (IndexOf(s, page) >= uint32_t(GetTableCapacity(&s->extentTable)))
    if (GrowTable(&s->extentTable) != 0) return -1;
  // The zeroed entry is the base that the page's header, colours and mode are later merged into.
  if (FillTableEntry(&s->pageTable, IndexOf(s, page), 0) != 0) return -1;
  const int end = SeekEnd(s);
  if (end < 0) return -1;
  // An empty page starts and ends at the file end, with -1 for no record yet: at a file size of
  // 1000 the extent is 1000, 1000, -1.
  if (PutExtent(s, page, SpooledPageExtent{uint32_t(end), uint32_t(end), -1}) != 0) return -1;
  s->spoolCursor = PageSpoolCursor{page, uint32_t(end), 0, -1, 0};
  return EnterPageSpoolKind(s);
}

int EndStreamPage(JobOutputStream* s, uint16_t page) {
  if (!s || !InTables(s, page)) return -1;
  // Flushing first puts the last buffered bytes into the file, so that the size read below covers
  // the whole page.
  if (FlushStream(s) != 0 || s->sinkKind != kSinkPageSpool) return -1;
  SpooledPageExtent e{};
  // Read back rather than rebuilt, since WriteSpoolRecord may have stored the first record's
  // position in it.
  GetSpooledExtent(s, page, &e);
  const int end = GetTempFileSize(&s->tempFile);
  if (end < 0) return -1;
  e.end = uint32_t(end);
  if (PutExtent(s, page, e) != 0) return -1;
  s->spoolCursor = PageSpoolCursor{0, 0, 0, -1, 0};
  if (LeavePageSpoolKind(s) != 0) return -1;
  // Counted last, so a page that failed to end does not shift the number expected next.
  ++s->spooledPageCount;
  return 0;
}

// Appends the header and payload, then links the record into the page's chain. The flush keeps the
// file order right: page bytes written before the record also lie before it. The new record's link
// is 0, which marks the end of the chain until another follows.
int WriteSpoolRecord(JobOutputStream* s, uint16_t kind, const void* payload, uint16_t length) {
  if (!s || (length && !payload)) return -1;
  if (FlushStream(s) != 0 || HasTempFileData(&s->tempFile) != 1) return -1;
  const uint16_t page = uint16_t(s->spoolCursor.page);
  SpooledPageExtent e{};
  if (GetSpooledExtent(s, page, &e) != 0) return -1;
  const int at = SeekEnd(s);
  if (at < 0) return -1;
  const SpoolRecordHeader header{kind, length, 0};
  if (WriteTempFile(&s->tempFile, &header, sizeof header) != int(sizeof header)) return -1;
  if (length && WriteTempFile(&s->tempFile, payload, length) != length) return -1;
  const int32_t previous = s->spoolCursor.lastRecord;
  if (previous >= 0) {
    // Links are distances, not positions. With the previous record at 1000 and this one at 1020,
    // the value 20 is written at 1004, over the link field 4 bytes into the old header.
    const int32_t next = at - previous;
    if (SeekTempFile(&s->tempFile, previous + 4) < 0 || WriteTempFile(&s->tempFile, &next, 4) != 4) return -1;
  } else {
    e.firstRecord = at;
    if (PutExtent(s, page, e) != 0) return -1;
  }
  s->spoolCursor.lastRecord = at;
  // The file ends with the record just written.
  const int end = SeekEnd(s);
  return end >= 0 && uint32_t(end) == uint32_t(at) + sizeof header + length ? 0 : -1;
}

// Checks the extent against the real file size and the first record against the extent before
// anything is read. A page that was never ended still has its end at its start, so one with
// records is refused.
int OpenSpoolReader(JobOutputStream* s, uint16_t page) {
  SpooledPageExtent e{};
  if (!s || GetSpooledExtent(s, page, &e) != 0) return -1;
  const int size = GetTempFileSize(&s->tempFile);
  if (size < 0 || e.start > e.end || e.end > uint32_t(size)) return -1;
  if (e.firstRecord >= 0 && (uint32_t(e.firstRecord) < e.start || uint32_t(e.firstRecord) >= e.end)) return -1;
  s->spoolCursor.page = page;
  s->spoolCursor.offset = e.start;
  // Despite its name, this holds the file position of the page's end, not a byte count; the read
  // functions compare positions with it.
  s->spoolCursor.remaining = e.end;
  s->spoolCursor.nextRecord = e.firstRecord >= 0 ? uint32_t(e.firstRecord) : e.end;
  return SeekTempFile(&s->tempFile, int32_t(e.start)) < 0 ? -1 : 0;
}

// Delivers bytes up to the next record, then 0. With 2500 bytes ahead of it and a capacity of
// 1024, the calls give 1024, 1024, 452 and 0. Seeking from the cursor each time makes it
// independent of where the file position was left.
int ReadSpoolRawBytes(JobOutputStream* s, void* buffer, uint32_t capacity) {
  if (!s || !buffer) return -1;
  PageSpoolCursor& c = s->spoolCursor;
  if (c.offset > c.nextRecord) return -1;
  const uint32_t n = std::min(capacity, c.nextRecord - c.offset);
  if (n == 0) return 0;
  if (SeekTempFile(&s->tempFile, int32_t(c.offset)) < 0 || ReadTempFile(&s->tempFile, buffer, n) != int(n)) return -1;
  c.offset += n;
  return int(n);
}

// Answers 1 for a header, 0 at the end of the chain and -1 for a broken one. The sums are made in
// 64 bits so that a large stored value cannot wrap round and pass the limits.
int ReadSpoolRecordHeader(JobOutputStream* s, SpoolRecordHeader* header) {
  if (!s || !header) return -1;
  PageSpoolCursor& c = s->spoolCursor;
  if (c.nextRecord >= c.remaining) return 0;
  if (c.nextRecord < c.offset || uint64_t(c.nextRecord) + sizeof *header > c.remaining) return -1;
  if (SeekTempFile(&s->tempFile, int32_t(c.nextRecord)) < 0 ||
      ReadTempFile(&s->tempFile, header, sizeof *header) != int(sizeof *header))
    return -1;
  const uint32_t at = c.nextRecord;
  c.offset = at + sizeof *header;
  if (uint64_t(c.offset) + header->length > c.remaining) return -1;
  // Records chain forward inside the page only; the last one ends it.
  if (header->next == 0) {
    c.nextRecord = c.remaining;
  } else {
    // A link must clear its own header and payload, which rules out negative and overlapping
    // links. Each record thus lies further on than the last, and a replay loop has to end.
    if (header->next < int32_t(sizeof *header + header->length) || uint64_t(at) + uint32_t(header->next) > c.remaining)
      return -1;
    c.nextRecord = at + uint32_t(header->next);
  }
  return 1;
}

int ReadSpoolPayload(JobOutputStream* s, void* payload, uint16_t length) {
  if (!s || (length && !payload)) return -1;
  PageSpoolCursor& c = s->spoolCursor;
  // The limit is the end of the page, not the length in the record header, so the caller has to
  // compare that length first.
  if (uint64_t(c.offset) + length > c.remaining) return -1;
  if (length &&
      (SeekTempFile(&s->tempFile, int32_t(c.offset)) < 0 || ReadTempFile(&s->tempFile, payload, length) != length))
    return -1;
  c.offset += length;
  return 0;
}
