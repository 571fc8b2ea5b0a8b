// Bilevel OR and AND reduction.
#include "raster/geometry/scale/rst_scale_or_and.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define PK_SCALE_PICKS 1
#endif

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_no_memory.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/scale/rst_scale_check.h"
#include "raster/geometry/scale/rst_scale_width_nn.h"

namespace {

std::atomic<bool> picks_turned_off{false};

uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Whether any bit (any = true) or every bit of bits lo to hi - 1 is set,
// tested 57 to 64 bits a step; the line has 8 readable bytes past its end.
bool test_bits(const uint8_t* line, uint32_t lo, uint32_t hi, bool any) {
  if (lo >= hi) return false;
  while (lo < hi) {
    uint32_t offset = lo & 7, n = hi - lo;
    if (n > 64 - offset) n = 64 - offset;
    uint64_t mask = (~uint64_t(0) >> offset);
    if (offset + n < 64) mask &= ~(~uint64_t(0) >> (offset + n));
    uint64_t word = load_be64(line + (lo >> 3)) & mask;
    if (any && word) return true;
    if (!any && word != mask) return false;
    lo += n;
  }
  return !any;
}

void store_be(uint8_t* p, uint64_t v, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

// Every 2nd bit of x (bits 0, 2, .. 62) packed into the low 32 bits, in order.
uint64_t gather_pairs(uint64_t x) {
  x &= 0x5555555555555555u;
  x = (x | x >> 1) & 0x3333333333333333u;
  x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Fu;
  x = (x | x >> 4) & 0x00FF00FF00FF00FFu;
  x = (x | x >> 8) & 0x0000FFFF0000FFFFu;
  return (x | x >> 16) & 0xFFFFFFFFu;
}

// Every 4th bit of x (bits 0, 4, .. 60) packed into the low 16 bits, in order.
uint64_t gather_quads(uint64_t x) {
  x &= 0x1111111111111111u;
  x = (x | x >> 3) & 0x0303030303030303u;
  x = (x | x >> 6) & 0x000F000F000F000Fu;
  x = (x | x >> 12) & 0x000000FF000000FFu;
  return (x | x >> 24) & 0xFFFFu;
}

// Halves or quarters a line 64 source bits a step: the bits of each block
// are folded onto its first bit, and those bits are gathered. The source
// has 8 readable bytes past the blocks; bits past the blocks land only in
// the spare bits of the last output byte, which are cleared.
template <uint32_t F, bool Any>
void reduce_exact(const uint8_t* in, uint8_t* out, uint32_t out_bits) {
  constexpr uint32_t per_word = 8 / F;
  const uint32_t out_size = (out_bits + 7) >> 3;
  auto fold = [](uint64_t w) {
    w = Any ? w | w << 1 : w & w << 1;
    if constexpr (F == 2) return gather_pairs(w >> 1);
    w = Any ? w | w << 2 : w & w << 2;
    return gather_quads(w >> 3);
  };
  uint32_t o = 0, i = 0;
  for (; o + per_word <= out_size; o += per_word, i += 8) {
    uint64_t v = fold(load_be64(in + i));
    if constexpr (F == 2) {
      uint32_t be = __builtin_bswap32(uint32_t(v));
      std::memcpy(out + o, &be, 4);
    } else {
      uint16_t be = __builtin_bswap16(uint16_t(v));
      std::memcpy(out + o, &be, 2);
    }
  }
  if (o < out_size) store_be(out + o, fold(load_be64(in + i)) >> (8 * (per_word - (out_size - o))), out_size - o);
  if (out_bits & 7) out[out_size - 1] &= uint8_t(0xFF << (8 - (out_bits & 7)));
}

#if PK_SCALE_PICKS
// Whether the machine has PEXT, and a fast one: the AMD families before 19h
// run it as microcode, at up to hundreds of cycles an instruction, slower
// than the block-by-block route.
bool fast_pext() {
  static const bool has =
      __builtin_cpu_supports("bmi2") && !__builtin_cpu_is("amdfam15h") && !__builtin_cpu_is("amdfam17h");
  return has;
}

bool picks_on() { return fast_pext() && !picks_turned_off.load(std::memory_order_relaxed); }

// The picked reduction of RstScaleWidthBlocks: for each 64-pixel word of the
// line, each pixel folded with the k - 1 after it (the next word supplies
// them at its end) is kept where a block of k pixels starts, and the kept
// bits of the block starts are packed in order by PEXT. The source has 16
// readable bytes past the words.
template <bool Any>
__attribute__((target("bmi2"))) void reduce_picked(const uint8_t* in, uint8_t* out, uint32_t words, uint32_t longest,
                                                   const uint64_t* picks, const uint64_t* starts,
                                                   const uint8_t* counts) {
  unsigned __int128 pending = 0;
  uint32_t held = 0;
  uint64_t next = load_be64(in);
  for (uint32_t w = 0; w < words; ++w, picks += longest) {
    const uint64_t word = next;
    next = load_be64(in + 8 * (w + 1));
    const uint32_t count = counts[w];
    if (count == 0) continue;
    uint64_t folded = word, kept = word & picks[0];
    for (uint32_t k = 1; k < longest; ++k) {
      const uint64_t along = word << k | next >> (64 - k);
      folded = Any ? folded | along : folded & along;
      kept |= folded & picks[k];
    }
    pending = pending << count | _pext_u64(kept, starts[w]);
    held += count;
    if (held >= 64) {
      held -= 64;
      const uint64_t be = __builtin_bswap64(uint64_t(pending >> held));
      std::memcpy(out, &be, 8);
      out += 8;
    }
  }
  // The last bits, then zeros to the end of the last byte.
  const uint64_t rest = held ? uint64_t(pending) << (64 - held) : 0;
  for (uint32_t i = 0; 8 * i < held; ++i) out[i] = uint8_t(rest >> (56 - 8 * i));
}
#endif

}  // namespace

// --- width ---

void rst_scale_width_turn_off_picks(bool off) { picks_turned_off.store(off, std::memory_order_relaxed); }

template <class T>
RstRead* RstScaleWidthBlocks::create_reducer(RstRead* source, int32_t width, const char* where) {
  RstScaleVerdict verdict = rst_scale_check(source, width, RstScaleAxis::width, where, rst_scale_bilevel_raw);
  if (verdict != RstScaleVerdict::build) return verdict == RstScaleVerdict::same ? source : nullptr;
  int64_t target = width < 0 ? -int64_t(width) : int64_t(width);
  if (RstHeader(source).width < target) return RstScaleWidthNN::create(source, width);
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<T>(source, width), guard);
}

RstRead* RstScaleWidthOR::create(RstRead* source, int32_t width) {
  return create_reducer<RstScaleWidthOR>(source, width, rst_where<kReport, "create()">);
}

RstRead* RstScaleWidthAND::create(RstRead* source, int32_t width) {
  return create_reducer<RstScaleWidthAND>(source, width, rst_where<kReport, "create()">);
}

RstScaleWidthBlocks::RstScaleWidthBlocks(RstRead* source, int32_t width, bool any)
    : RstScaleWidth(source, width), requested_width_(width), any_(any) {
  // Failures are reported by initiate, once the node is whole and can be
  // ended by its create.
  boundaries_ = static_cast<uint32_t*>(rst_malloc((size_t(output_width_) + 1) * sizeof(uint32_t)));
  uint64_t needed = (uint64_t(source_width_) + 7) >> 3;
  uint64_t size = (needed > source_line_size_ ? needed : source_line_size_) + 16;
  buffer_ = static_cast<uint8_t*>(rst_calloc(size_t(size)));
  if (!boundaries_ || !output_width_) return;
  // Block edges i * step rounded to the nearest pixel; from the right end
  // down when mirroring. Kept inside 0 .. W.
  int64_t big_w = int64_t(source_width_) << 12, step = big_w / width;
  int64_t position = 2048 + (width < 0 ? big_w : 0);
  for (uint32_t i = 0; i <= output_width_; ++i, position += step) {
    int64_t e = position >> 12;
    if (e < 0) e = 0;
    if (e > int64_t(source_width_)) e = source_width_;
    boundaries_[i] = uint32_t(e);
  }
  // Blocks of exactly 2 or 4 pixels from the left edge take the word path.
  for (uint32_t f : {2u, 4u}) {
    if (width < 0) break;
    uint32_t i = 0;
    while (i <= output_width_ && boundaries_[i] == f * i) ++i;
    if (i > output_width_) factor_ = f;
  }
  if (!factor_ && width > 0) make_picks();
}

void RstScaleWidthBlocks::make_picks() {
#if PK_SCALE_PICKS
  if (!picks_on() || !buffer_) return;
  uint32_t longest = 0;
  for (uint32_t i = 0; i < output_width_; ++i) {
    const uint32_t length = boundaries_[i + 1] - boundaries_[i];
    if (boundaries_[i + 1] <= boundaries_[i] || length > 8) return;
    if (length > longest) longest = length;
  }
  const uint32_t words = (source_width_ + 63) / 64;
  picks_ = static_cast<uint64_t*>(rst_calloc(size_t(words) * longest * sizeof(uint64_t)));
  starts_ = static_cast<uint64_t*>(rst_calloc(size_t(words) * sizeof(uint64_t)));
  counts_ = static_cast<uint8_t*>(rst_calloc(words));
  if (!picks_ || !starts_ || !counts_) {
    // The per-bit scan needs none of them.
    rst_free(picks_);
    rst_free(starts_);
    rst_free(counts_);
    picks_ = starts_ = nullptr;
    counts_ = nullptr;
    return;
  }
  for (uint32_t i = 0; i < output_width_; ++i) {
    const uint32_t first = boundaries_[i], length = boundaries_[i + 1] - first;
    const uint64_t bit = uint64_t(1) << (63 - first % 64);
    picks_[size_t(first / 64) * longest + length - 1] |= bit;
    starts_[first / 64] |= bit;
    ++counts_[first / 64];
  }
  longest_ = longest;
  words_ = words;
#endif
}

RstScaleWidthBlocks::~RstScaleWidthBlocks() {
  rst_free(boundaries_);
  rst_free(buffer_);
  rst_free(picks_);
  rst_free(starts_);
  rst_free(counts_);
}

bool RstScaleWidthOR::initiate() {
  if (allocated()) return true;
  rst_report_no_memory(rst_where_made<kReport>);
  return false;
}

bool RstScaleWidthAND::initiate() {
  if (allocated()) return true;
  rst_report_no_memory(rst_where_made<kReport>);
  return false;
}

int RstScaleWidthBlocks::read(uint8_t* line) {
  if (!read_source(buffer_)) return 0;
  // The spare bits of the last byte are not the image's.
  if (source_width_ & 7) buffer_[source_width_ >> 3] &= uint8_t(0xFF << (8 - (source_width_ & 7)));
  if (factor_) {
    if (factor_ == 2)
      any_ ? reduce_exact<2, true>(buffer_, line, output_width_) : reduce_exact<2, false>(buffer_, line, output_width_);
    else
      any_ ? reduce_exact<4, true>(buffer_, line, output_width_) : reduce_exact<4, false>(buffer_, line, output_width_);
    return int(output_line_size_);
  }
#if PK_SCALE_PICKS
  if (picks_ && picks_on()) {
    any_ ? reduce_picked<true>(buffer_, line, words_, longest_, picks_, starts_, counts_)
         : reduce_picked<false>(buffer_, line, words_, longest_, picks_, starts_, counts_);
    return int(output_line_size_);
  }
#endif
  const bool mirrored = requested_width_ < 0;
  const uint32_t* e = boundaries_;
  const uint32_t n = output_width_;
  // Eight output bits at a time: when their blocks lie in one 64-bit window
  // of the line (blocks of up to 7 pixels), each bit is one shift of it.
  for (uint32_t first = 0, m = 0; first < n; first += 8, ++m) {
    uint32_t count = n - first < 8 ? n - first : 8;
    uint32_t lo = mirrored ? e[first + count] : e[first];
    uint32_t hi = mirrored ? e[first] : e[first + count];
    uint32_t base = lo & ~7u, v = 0;
    if (hi - base <= 64) {
      uint64_t window = load_be64(buffer_ + (base >> 3));
      for (uint32_t j = first; j < first + count; ++j) {
        uint32_t a = mirrored ? e[j + 1] : e[j], b = mirrored ? e[j] : e[j + 1];
        uint32_t bits = b > a ? b - a : 0;
        bool set = false;
        if (bits) {
          uint64_t block = (window << (a - base)) >> (64 - bits);
          set = any_ ? block != 0 : block == ~uint64_t(0) >> (64 - bits);
        }
        v = v << 1 | uint32_t(set);
      }
    } else {
      for (uint32_t j = first; j < first + count; ++j) {
        uint32_t a = mirrored ? e[j + 1] : e[j], b = mirrored ? e[j] : e[j + 1];
        v = v << 1 | uint32_t(test_bits(buffer_, a, b, any_));
      }
    }
    line[m] = uint8_t(v << (8 - count));
  }
  return int(output_line_size_);
}

// --- height ---

template <class T>
RstRead* RstScaleHeightLines::create_reducer(RstRead* source, int32_t height, const char* where) {
  RstScaleVerdict verdict = rst_scale_check(source, height, RstScaleAxis::height, where, rst_scale_bilevel_raw);
  if (verdict != RstScaleVerdict::build) return verdict == RstScaleVerdict::same ? source : nullptr;
  if (RstHeader(source).height < height) return RstScaleHeight0D::create(source, height, 0);
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<T>(source, height), guard);
}

RstRead* RstScaleHeightOR::create(RstRead* source, int32_t height) {
  return create_reducer<RstScaleHeightOR>(source, height, rst_where<kReport, "create()">);
}

RstRead* RstScaleHeightAND::create(RstRead* source, int32_t height) {
  return create_reducer<RstScaleHeightAND>(source, height, rst_where<kReport, "create()">);
}

RstScaleHeightLines::RstScaleHeightLines(RstRead* source, int32_t height, bool any)
    : RstScaleHeight(source, height), any_(any) {
  buffer_ = static_cast<uint8_t*>(rst_malloc(size_t(line_size_ ? line_size_ : 1)));
  RstScaleHeightLines::start();
}

RstScaleHeightLines::~RstScaleHeightLines() { rst_free(buffer_); }

void RstScaleHeightLines::start() {
  step_ = output_height_ ? int32_t((uint64_t(source_height_) << 12) / output_height_) : 0;
  position_ = 0;
}

bool RstScaleHeightOR::initiate() {
  if (buffer_) return true;
  rst_report_no_memory(rst_where_made<kReport>);
  return false;
}

bool RstScaleHeightAND::initiate() {
  if (buffer_) return true;
  rst_report_no_memory(rst_where_made<kReport>);
  return false;
}

int RstScaleHeightLines::read(uint8_t* line) {
  if (!count_line()) return 0;
  const int size = int(line_size_);
  if (source()->read(line) != size) return 0;
  ++consumed_;
  // Source lines up to the next block edge, rounded as the width's.
  uint32_t end = uint32_t(int64_t(position_) + step_ + 2048) >> 12;
  while (consumed_ < end) {
    if (source()->read(buffer_) != size) return 0;
    ++consumed_;
    size_t i = 0;
    for (; i + 8 <= size_t(size); i += 8) {
      uint64_t a, b;
      std::memcpy(&a, line + i, 8);
      std::memcpy(&b, buffer_ + i, 8);
      a = any_ ? a | b : a & b;
      std::memcpy(line + i, &a, 8);
    }
    for (; i < size_t(size); ++i) line[i] = any_ ? line[i] | buffer_[i] : line[i] & buffer_[i];
  }
  position_ += step_;
  return size;
}
