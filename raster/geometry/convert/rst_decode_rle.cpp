// Painting run lines into packed bilevel lines.
#include "raster/geometry/convert/rst_decode_rle.h"

#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/runs/rst_run_line_source.h"

RstDecodeRLE* RstDecodeRLE::create(RstRead* source) {
  if (!rst_check_run_line_source(source, rst_where<kReport, "create()">)) return nullptr;
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstDecodeRLE>(source), guard);
}

RstDecodeRLE::~RstDecodeRLE() { rst_free(runs_); }

void RstDecodeRLE::header(RstHeader& h) {
  RstProcess::header(h);
  h.data_form = RstDataForm::raw;
}

bool RstDecodeRLE::initiate() {
  RstHeader h(source());
  width_ = h.width;
  line_bytes_ = int32_t((int64_t(h.width) + 7) >> 3);
  int32_t size = source()->line_size();
  runs_size_ = size > 8 ? size : 8;
  runs_ = static_cast<int32_t*>(rst_malloc(size_t(runs_size_)));
  if (!runs_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

namespace {

// ORs a 64-bit word of pixels (pixel 0 in the top bit) into the line at byte
// offset at, of which only the bytes before `bytes` exist.
inline void or_word(uint8_t* line, int32_t at, int32_t bytes, uint64_t word) {
  if (word == 0) return;
  if (bytes - at >= 8) {
    uint64_t old;
    std::memcpy(&old, line + at, 8);
    word = __builtin_bswap64(word) | old;
    std::memcpy(line + at, &word, 8);
    return;
  }
  for (int32_t i = 0; at + i < bytes; ++i) line[at + i] |= static_cast<uint8_t>(word >> (56 - 8 * i));
}

}  // namespace

int RstDecodeRLE::read(uint8_t* line) {
  int n = source()->read(reinterpret_cast<uint8_t*>(runs_));
  if (n <= 0) return 0;
  std::memset(line, 0, size_t(line_bytes_));
  // Only the whole pairs delivered; a line without its ending pair stops
  // there instead of walking on through the buffer.
  int32_t pairs = (n < runs_size_ ? n : runs_size_) / 8;
  const int32_t* p = runs_;
  const int32_t last_pixel = width_ - 1;
  const int32_t bytes = line_bytes_;
  // Runs are gathered 64 pixels at a time in a word that is ORed into the
  // line when a run leaves it; runs out of order only cost an extra OR.
  uint64_t word = 0;
  int32_t word_index = 0;
  for (int32_t k = 0; k < pairs; ++k, p += 2) {
    int32_t first = p[0], last = p[1];
    if (first == -1) break;
    if (first < 0) first = 0;
    if (last > last_pixel) last = last_pixel;
    if (first > last) continue;  // empty once clamped
    int32_t fw = first >> 6, lw = last >> 6;
    if (fw != word_index) {
      or_word(line, word_index * 8, bytes, word);
      word = 0;
      word_index = fw;
    }
    uint64_t head = ~uint64_t(0) >> (first & 63);
    uint64_t tail = ~uint64_t(0) << (63 - (last & 63));
    if (fw == lw) {
      word |= head & tail;
      continue;
    }
    or_word(line, fw * 8, bytes, word | head);
    // The words between lie wholly inside the line.
    if (lw > fw + 1) std::memset(line + 8 * (fw + 1), 0xFF, 8 * static_cast<size_t>(lw - fw - 1));
    word = tail;
    word_index = lw;
  }
  or_word(line, word_index * 8, bytes, word);
  return line_bytes_;
}

int RstDecodeRLE::skip(int n) {
  if (n == 0) return 0;
  return source()->skip(n);
}
