// Fan-out of one source node to several readers, with its five buffer
// policies.
#include "raster/core/rst_divide.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_create.h"
#include "raster/core/base/rst_status_context.h"

// --- BlockBuffer ---

BlockBuffer* BlockBuffer::create(int32_t size, const char* record_where) {
  BlockBuffer* block = rst_new<BlockBuffer>();
  if (!block) {
    rst_report(RstCode::no_memory, record_where);
    return nullptr;
  }
  // At least one byte is asked for, so that a null result means failure even for a line size of 0.
  block->data = static_cast<uint8_t*>(rst_malloc(static_cast<size_t>(std::max(size, 1))));
  if (!block->data) {
    delete block;
    rst_report(RstCode::no_memory, rst_where_made<kReport>);
    return nullptr;
  }
  return block;
}

BlockBuffer::~BlockBuffer() { rst_free(data); }

// --- RstDivide ---

RstDivide::RstDivide(RstRead* source) : line_size_(source->line_size()) { add_source(source); }

// The source is pinned here and again by the variant's own create. If the variant fails, this
// guard is still armed and leaves the source to the caller; the closing rst_create_end disarms it
// so that the outer pin goes as well.
RstDivide* RstDivide::create(RstRead* source, int mode, int n) {
  RstCreateGuard guard(source);
  // Callers ask for readers next, so anything but a divide would be misused.
  if (!source || mode < 0 || mode > 4) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  RstDivide* node = nullptr;
  switch (mode) {
    case 0: node = RstDivideNoBuffer::create(source); break;
    case 1: node = RstDivideOneBuffer::create(source); break;
    // A negative n reaches RstDivideNBuffer::create, which reports it.
    case 2:
      if (n == 0) node = RstDivideNoBuffer::create(source);
      else if (n == 1) node = RstDivideOneBuffer::create(source);
      else node = RstDivideNBuffer::create(source, n);
      break;
    case 3: node = RstDivideFullBuffer::create(source); break;
    default: node = RstDividePageBuffer::create(source); break;
  }
  if (!node) return nullptr;  // the variant has reported
  return rst_create_end(node, guard);
}

RstRead* RstDivide::source_node() const {
  return sources().empty() ? nullptr : static_cast<RstRead*>(sources().front());
}

void RstDivide::header(RstHeader& h) {
  if (RstRead* src = source_node()) src->header(h);
}

RstDivideReader* RstDivide::create_reader() { return RstDivideReader::create(this); }

// Only the reader's number changes. The shared source is rewound later, and only if a read has to
// go back to an earlier line.
void RstDivide::reset(RstDivideReader* reader) { reader->line_ = 0; }

// The variants go through set_line and line_of because the reader's line_ is open to RstDivide
// alone, and friendship is not inherited.
void RstDivide::set_line(RstDivideReader* reader, int32_t line) { reader->line_ = line; }

int32_t RstDivide::line_of(RstDivideReader* reader) { return reader->line_; }

bool RstDivide::position_source(int32_t line) {
  RstRead* src = source_node();
  if (!src) return false;
  if (source_position_ == line) return true;
  if (line < source_position_) {
    src->reset();
    source_position_ = 0;
  }
  source_position_ += src->skip(line - source_position_);
  return source_position_ == line;
}

// The source moves only when the target lies beyond it. With the source at 10 and the reader at 3,
// skipping 4 just sets the reader to 7. Skipping 20 asks the source for 13 more lines; if it has
// 5, both stand at 15 and the result is 12.
int RstDivide::skip(int n, RstDivideReader* reader) {
  if (n <= 0) return 0;
  RstRead* src = source_node();
  int32_t from = reader->line_;
  int64_t target = int64_t{from} + n;
  if (src && source_position_ < target) {
    int64_t ahead = target - source_position_;
    source_position_ += src->skip(static_cast<int>(std::min<int64_t>(ahead, std::numeric_limits<int>::max())));
    reader->line_ = source_position_;
    // Another reader may have rewound the source behind this one, so a source that stops short
    // could otherwise give a negative count.
    return std::max(0, source_position_ - from);
  }
  reader->line_ = static_cast<int32_t>(std::min<int64_t>(target, std::numeric_limits<int32_t>::max()));
  return reader->line_ - from;
}

// True also when the source has already gone, so a repeated call does no harm. Until then
// source_node() gives the source, afterwards null.
bool RstDivide::release_source() {
  RstRead* src = source_node();
  if (!src) return true;
  if (src->mode() == RstRoot::mode_pinned || src->mode() == RstRoot::mode_ended_pinned) return false;
  end_sources_and_stop_reading();
  return true;
}

// --- RstDivideReader ---

RstDivideReader::RstDivideReader(RstDivide* divide) { add_source(divide); }

RstDivideReader* RstDivideReader::create(RstDivide* divide) {
  RstCreateGuard guard(divide);
  if (!divide) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  return rst_create_end(rst_new<RstDivideReader>(divide), guard);
}

RstDivide* RstDivideReader::divide() const { return static_cast<RstDivide*>(source()); }

void RstDivideReader::header(RstHeader& h) { divide()->header(h); }

// Every reader of a page that is split or buffered passes here, row by row:
// the work over the page may stop between two rows.
int RstDivideReader::read(uint8_t* line) {
  rst_stop_point();
  return divide()->read(line, this);
}

int RstDivideReader::skip(int n) {
  rst_stop_point();
  return divide()->skip(n, this);
}

void RstDivideReader::reset() { divide()->reset(this); }

int RstDivideReader::line_size() { return divide()->line_size(); }

// --- RstDivideNoBuffer ---

RstDivideNoBuffer* RstDivideNoBuffer::create(RstRead* source) {
  RstCreateGuard guard(source);
  if (!source) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  return rst_create_end(rst_new<RstDivideNoBuffer>(source), guard);
}

// Readers at different lines make the source go back and forth. With one reader at 5 and another
// at 0, the second one's read resets the source, and the first one's next read has to skip 4 lines
// to return.
int RstDivideNoBuffer::read(uint8_t* line, RstDivideReader* reader) {
  if (!position_source(line_of(reader))) return 0;
  int n = source_node()->read(line);
  // At the end of the source neither position moves.
  if (n) {
    ++source_position_;
    set_line(reader, source_position_);
  }
  return n;
}

// --- RstDivideOneBuffer ---

RstDivideOneBuffer* RstDivideOneBuffer::create(RstRead* source) {
  RstCreateGuard guard(source);
  if (!source) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  return rst_create_end(rst_new<RstDivideOneBuffer>(source), guard);
}

RstDivideOneBuffer::~RstDivideOneBuffer() { delete cache_; }

// The cache line is made here because a constructor could not return the failure. read() uses
// cache_ without a test, relying on create not to return a divide whose initiate failed.
bool RstDivideOneBuffer::initiate() {
  cache_ = BlockBuffer::create(line_size_, rst_where<kReport, "initiate()">);
  return cache_ != nullptr;
}

int RstDivideOneBuffer::read(uint8_t* line, RstDivideReader* reader) {
  int32_t wanted = line_of(reader);
  // A hit leaves the source where it is, so readers that advance together fetch each line from it
  // once.
  if (cache_->line == wanted) {
    std::memcpy(line, cache_->data, static_cast<size_t>(cache_->count));
    set_line(reader, wanted + 1);
    return cache_->count;
  }
  if (!position_source(wanted)) return 0;
  int n = source_node()->read(cache_->data);
  cache_->count = n;
  // The read was given the cache's own bytes, so after an empty result the cache no longer claims
  // its old line.
  if (n == 0) {
    cache_->line = -1;
    return 0;
  }
  std::memcpy(line, cache_->data, static_cast<size_t>(n));
  cache_->line = wanted;
  ++source_position_;
  set_line(reader, wanted + 1);
  return n;
}

// --- RstDivideNBuffer ---

RstDivideNBuffer* RstDivideNBuffer::create(RstRead* source, int n) {
  RstCreateGuard guard(source);
  // At least one line is needed: with a capacity of 0, read() would take the front of an empty
  // cache.
  if (!source || n <= 0) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  return rst_create_end(rst_new<RstDivideNBuffer>(source, n), guard);
}

RstDivideNBuffer::~RstDivideNBuffer() {
  for (BlockBuffer* block : cache_) delete block;
}

int RstDivideNBuffer::read(uint8_t* line, RstDivideReader* reader) {
  int32_t wanted = line_of(reader);
  for (BlockBuffer* block : cache_) {
    if (block->line == wanted) {
      std::memcpy(line, block->data, static_cast<size_t>(block->count));
      set_line(reader, wanted + 1);
      return block->count;
    }
  }
  if (!position_source(wanted)) return 0;
  RstRead* src = source_node();
  if (static_cast<int>(cache_.size()) < capacity_) {
    // Held until cached: a read that throws (a report, a stop) drops it.
    std::unique_ptr<BlockBuffer> held(BlockBuffer::create(line_size_, rst_where<kReport, "read()">));
    if (!held) return 0;
    int n = src->read(held->data);
    if (n == 0) return 0;
    BlockBuffer* block = held.get();
    try {
      cache_.push_back(block);
    } catch (const std::bad_alloc&) {
      rst_report(RstCode::no_memory, rst_where<kReport, "read()">);
      return 0;
    }
    (void)held.release();
    block->line = wanted;
    block->count = n;
  } else {
    BlockBuffer* oldest = cache_.front();
    // Its bytes are about to be touched, also by a read that throws: it
    // holds no line until the read is done.
    oldest->line = -1;
    int n = src->read(oldest->data);
    if (n == 0) return 0;
    oldest->line = wanted;
    oldest->count = n;
    // Rotated only after a successful read. After an empty one the block stays in front, holding
    // no line, and is the next to be filled.
    std::rotate(cache_.begin(), cache_.begin() + 1, cache_.end());
  }
  // Both branches leave the new line at the back of the cache, so the copy below serves either.
  ++source_position_;
  BlockBuffer* newest = cache_.back();
  std::memcpy(line, newest->data, static_cast<size_t>(newest->count));
  set_line(reader, wanted + 1);
  return newest->count;
}

// --- RstDivideFullBuffer ---

RstDivideFullBuffer::RstDivideFullBuffer(RstRead* source)
    : RstDivide(source), header_(source), raw_(header_.data_form == 0) {}

RstDivideFullBuffer* RstDivideFullBuffer::create(RstRead* source) {
  RstCreateGuard guard(source);
  if (!source) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  return rst_create_end(rst_new<RstDivideFullBuffer>(source), guard);
}

RstDivideFullBuffer::~RstDivideFullBuffer() {
  for (BlockBuffer* block : lines_) delete block;
}

// This variant never resets or repositions the source: it takes lines in order and serves every
// earlier one from lines_.
bool RstDivideFullBuffer::cache_next(const char* where) {
  // Held until kept: a read that throws (a report, a stop) drops it.
  std::unique_ptr<BlockBuffer> held(BlockBuffer::create(line_size_, where));
  if (!held) return false;
  BlockBuffer* block = held.get();
  int n = source_node()->read(block->data);
  if (n == 0) {
    // The source has no more lines: the upstream nodes can go.
    source_open_ = false;
    // A source that is still pinned stays open, and a later read or skip tries to end it again.
    if (!release_source()) source_open_ = true;
    return false;
  }
  try {
    lines_.push_back(block);
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  (void)held.release();
  block->line = static_cast<int32_t>(lines_.size()) - 1;
  block->count = n;
  ++source_position_;
  return true;
}

// Only a raw image can be complete by its height: with height 3 the source is ended after the
// third line, without a fourth read. Other data forms end only at an empty read.
void RstDivideFullBuffer::end_source_when_complete() {
  if (source_open_ && raw_ && cached_lines() == header_.height && release_source()) source_open_ = false;
}

int RstDivideFullBuffer::read(uint8_t* line, RstDivideReader* reader) {
  int32_t wanted = line_of(reader);
  // A raw image's lines beyond its height are never asked of the source.
  while (wanted >= cached_lines() && source_open_ && !(raw_ && cached_lines() >= header_.height)) {
    if (!cache_next(rst_where<kReport, "read()">)) break;
  }
  end_source_when_complete();
  if (wanted >= cached_lines()) return 0;
  BlockBuffer* block = lines_[static_cast<size_t>(wanted)];
  std::memcpy(line, block->data, static_cast<size_t>(block->count));
  set_line(reader, wanted + 1);
  return block->count;
}

int RstDivideFullBuffer::skip(int n, RstDivideReader* reader) {
  if (n <= 0) return 0;
  int32_t from = line_of(reader);
  int64_t target = int64_t{from} + n;
  if (target < cached_lines()) {
    set_line(reader, static_cast<int32_t>(target));
    return n;
  }
  while (cached_lines() < target && source_open_ && !(raw_ && cached_lines() >= header_.height)) {
    if (!cache_next(rst_where<kReport, "skip()">)) break;
  }
  end_source_when_complete();
  int32_t to = static_cast<int32_t>(std::min<int64_t>(target, cached_lines()));
  set_line(reader, std::max(from, to));
  return line_of(reader) - from;
}

// --- RstDividePageBuffer ---

RstDividePageBuffer::RstDividePageBuffer(RstRead* source) : RstDivide(source), header_(source) {}

RstDividePageBuffer* RstDividePageBuffer::create(RstRead* source) {
  RstCreateGuard guard(source);
  const char* where = rst_where<kReport, "create()">;
  if (!source) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  // Checked before the node is built because initiate keeps line offsets in 32 bits: 3000 lines of
  // 1000000 bytes would be 3000000000 and are refused. Negative values count as 0 in the product.
  int64_t page = int64_t{std::max(h.height, 0)} * std::max(source->line_size(), 0);
  if (h.data_form != 0 || h.height < 0 || page > std::numeric_limits<int32_t>::max()) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  return rst_create_end(rst_new<RstDividePageBuffer>(source), guard);
}

RstDividePageBuffer::~RstDividePageBuffer() {
  rst_free(block_);
  rst_free(table_);
}

bool RstDividePageBuffer::initiate() {
  int32_t height = header_.height;
  size_t page = static_cast<size_t>(height) * static_cast<size_t>(line_size_);
  // A page without lines or bytes still gets non-null blocks, so the test below sees only real
  // failures.
  block_ = static_cast<uint8_t*>(rst_malloc(std::max<size_t>(page, 1)));
  table_ = static_cast<LineEntry*>(rst_malloc(sizeof(LineEntry) * std::max<size_t>(height, 1)));
  if (!block_ || !table_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  RstRead* src = source_node();
  int32_t start = 0;
  for (int32_t y = 0; y < height; ++y) {
    int n = src->read(block_ + start);
    if (n != line_size_) return false;  // a short page: no page at all
    table_[y] = {start, n};
    start += n;
  }
  page_read_ = true;
  release_when_read();
  return true;
}

// Called at the end of initiate and again by create_reader, read and skip. During create the
// factory's guard still pins the source, so the first call leaves it open, and a later one ends it
// once the pin is gone.
void RstDividePageBuffer::release_when_read() {
  if (page_read_ && source_open_ && release_source()) source_open_ = false;
}

RstDivideReader* RstDividePageBuffer::create_reader() {
  release_when_read();
  return RstDivide::create_reader();
}

// Lines come from block_ through table_ alone, so it makes no difference to the reader whether the
// source is still held.
int RstDividePageBuffer::read(uint8_t* line, RstDivideReader* reader) {
  release_when_read();
  int32_t wanted = line_of(reader);
  if (wanted < 0 || wanted >= header_.height) return 0;
  const LineEntry& entry = table_[wanted];
  std::memcpy(line, block_ + entry.start, static_cast<size_t>(entry.count));
  set_line(reader, wanted + 1);
  return entry.count;
}

int RstDividePageBuffer::skip(int n, RstDivideReader* reader) {
  release_when_read();
  if (n <= 0) return 0;
  int32_t from = line_of(reader);
  int32_t to = static_cast<int32_t>(std::min<int64_t>(int64_t{from} + n, header_.height));
  set_line(reader, std::max(from, to));
  return line_of(reader) - from;
}
