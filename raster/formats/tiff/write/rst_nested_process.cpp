// Line and code windows over a page's source.
#include "raster/formats/tiff/write/rst_nested_process.h"

#include <algorithm>
#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"

// Shows a source to its reader one window at a time, counted in lines or in code bytes. set_window
// opens a window where the source now stands, read counts it down and gives 0 at its end, and
// reset restarts the source and passes over everything before window_start_. The source is shared
// by successive windows, so the counts of what was taken from it must stay exact. When the first
// of two sinks lets go, end also ends the second.
void RstNestedProcess::end(RstRoot* user) {
  if (sinks().size() == 2 && sinks()[0] == user && user != this) {
    // Fetched before any end call, since ending a user may change the list of sinks.
    RstRoot* chain = sinks()[1];
    chain->end();
  }
  RstProcess::end(user);
}

int RstNestedProcess::line_size() { return source() ? static_cast<RstRead*>(source())->line_size() : 0; }

RstNestedProcessRaw* RstNestedProcessRaw::create(RstRead* source, uint32_t lines) {
  if (!source || lines == 0) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  RstCreateGuard guard(source);
  return rst_create_end(rst_new<RstNestedProcessRaw>(source, lines), guard);
}

// Leaves lines_left at 0, so read gives nothing until set_window is called, while header can
// already tell the window's height. A negative source height counts as 0 lines.
RstNestedProcessRaw::RstNestedProcessRaw(RstRead* source, uint32_t lines) : RstNestedProcess(source) {
  RstHeader h(source);
  source_lines_left = uint32_t(std::max(h.height, 0));
  window_lines = std::min(lines, source_lines_left);
}

void RstNestedProcessRaw::header(RstHeader& h) {
  RstProcess::header(h);
  h.height = int32_t(window_lines);
}

bool RstNestedProcessRaw::set_window(uint32_t n) {
  if (source_lines_left == 0) return false;
  RstHeader h(source());
  window_start_ = uint32_t(std::max(h.height, 0)) - source_lines_left;
  window_lines = lines_left = std::min(n, source_lines_left);
  return true;
}

int RstNestedProcessRaw::read(uint8_t* line) {
  if (lines_left == 0) return 0;
  // Both counters drop before the read, so a line that fails is used up as well.
  --lines_left;
  --source_lines_left;
  int n = static_cast<RstRead*>(source())->read(line);
  // A source that stops before its height has failed (it reported why).
  if (n <= 0) source_failed = true;
  return n;
}

int RstNestedProcessRaw::skip(int n) {
  if (n <= 0) return 0;
  uint32_t m = std::min(uint32_t(n), lines_left);
  if (m == 0) return 0;
  int done = static_cast<RstRead*>(source())->skip(int(m));
  // Keeps a negative or too large result from wrapping the unsigned counters below.
  done = std::clamp(done, 0, int(m));
  lines_left -= uint32_t(done);
  source_lines_left -= uint32_t(done);
  return done;
}

void RstNestedProcessRaw::reset() {
  RstRead* src = static_cast<RstRead*>(source());
  src->reset();
  if (window_start_) src->skip(int(window_start_));
  // Gives back the lines already taken from this window: with 30 lines and 12 left, 18 return to
  // the source's count.
  source_lines_left += window_lines - lines_left;
  lines_left = window_lines;
}

RstNestedProcessCode* RstNestedProcessCode::create(RstRead* source, uint32_t bytes) {
  if (!source) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  RstCreateGuard guard(source);
  return rst_create_end(rst_new<RstNestedProcessCode>(source, bytes), guard);
}

RstNestedProcessCode::RstNestedProcessCode(RstRead* source, uint32_t bytes)
    : RstNestedProcess(source), window_bytes(bytes), bytes_left(bytes), code(source) {}

// Succeeds even at the source's end; the end then shows as a read of 0 bytes.
bool RstNestedProcessCode::set_window(uint32_t n) {
  window_bytes = bytes_left = n;
  window_start_ = delivered_;
  return true;
}

uint32_t RstNestedProcessCode::take(uint8_t* out, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    // An empty buffer is refilled through take_byte, which hands over one byte itself; the rest is
    // then copied as a block. The count falls short of n only when take_byte goes negative.
    if (code.position >= code.fill) {
      int32_t first = code.take_byte();
      if (first < 0) break;
      if (out) out[done] = uint8_t(first);
      ++done;
      continue;
    }
    uint32_t k = std::min(n - done, uint32_t(code.fill - code.position));
    if (out) std::memcpy(out + done, code.buffer + code.position, k);
    code.position += int32_t(k);
    done += k;
  }
  return done;
}

int RstNestedProcessCode::read(uint8_t* out) {
  uint32_t limit = uint32_t(std::max(line_size(), 0));
  // A window of 1000 bytes with a line size of 400 gives reads of 400, 400, 200 and then 0.
  if (window_bytes != 0) limit = std::min(limit, bytes_left);
  uint32_t n = take(out, limit);
  if (window_bytes != 0) bytes_left -= n;
  delivered_ += n;
  return int(n);
}

void RstNestedProcessCode::reset() {
  static_cast<RstRead*>(source())->reset();
  code.clear();
  delivered_ = 0;
  // The bytes before the window are passed over again.
  while (delivered_ < window_start_) {
    // The distance is 64 bits wide but take counts in 32, so long distances are passed in steps of
    // at most 1 << 30 bytes. A step of 0 means the source ended early and stops the loop.
    uint32_t n = take(nullptr, uint32_t(std::min<uint64_t>(window_start_ - delivered_, 1u << 30)));
    if (n == 0) break;
    delivered_ += n;
  }
  bytes_left = window_bytes;
}
