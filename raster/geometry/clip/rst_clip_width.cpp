// Column clips of raw lines.
#include "raster/geometry/clip/rst_clip_width.h"

#include <cstring>

#include "raster/codecs/rst_rle_line.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/runs/rst_run_blocks.h"

namespace {

// Cuts a range of columns out of raw lines, run lines and valued runs. The creates share
// check_clip, which refuses bad ranges, gives back the source for a whole line and lowers the
// width to what the image has; the line form and the bit position of x then pick the node. Each
// node reads a source line into input_, allocated in initiate(), and writes the kept columns to
// the caller's line, moved to start at column 0. Raw lines are copied or bit-shifted, while runs
// are trimmed and renumbered.
enum class Variant { any, bs, is };

// The checks shared by the creates; null after a report, or the source itself
// (whole line) with `whole` set.
bool check_clip(RstRead* source, int32_t x, uint32_t& w, const char* where, bool& whole) {
  whole = false;
  if (!source || w == 0 || x < 0) {
    rst_report(RstCode::bad_argument, where);
    return false;
  }
  RstHeader h(source);
  int32_t width = h.width < 0 ? 0 : h.width;
  // A width beyond the image counts as whole too, and w is then left as the caller gave it.
  if (x == 0 && w >= uint32_t(width)) {
    whole = true;
    return true;
  }
  if (x >= width) {
    rst_report(RstCode::bad_argument, where);
    return false;
  }
  // Lowered without forming x + w, which could wrap.
  if (w > uint32_t(width - x)) w = uint32_t(width - x);
  return true;
}

RstRead* create_raw(RstRead* source, int32_t x, uint32_t w, const char* where, Variant v) {
  bool whole = false;
  if (!check_clip(source, x, w, where, whole)) return nullptr;
  if (whole) return source;
  RstHeader h(source);
  // Only the general create redirects run lines; the BS and IS creates refuse them below as an
  // unsupported form.
  if (v == Variant::any && h.data_form == RstDataForm::rle) return RstClipWidthRLE::create(source, x, w);
  if (h.data_form != RstDataForm::raw) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  bool bilevel = h.bits_per_sample == 1 && h.samples_per_pixel == 1;
  bool bytes = h.bits_per_sample == 8 || h.bits_per_sample == 16 || h.bits_per_sample == 24 || h.bits_per_sample == 32;
  // A bilevel clip at x = 13 starts inside byte 1 and must shift its bits; at x = 16 it starts on
  // a byte and can be copied.
  bool shifted = bilevel && (x & 7) != 0;
  if (v == Variant::any && !bilevel && !bytes) {
    rst_report(RstCode::unsupported_option, where);
    return nullptr;
  }
  // BS takes whole-byte depths and bilevel clips that start on a byte; IS takes only the bilevel
  // clips that do not.
  if ((v == Variant::bs && !(bytes || (bilevel && !shifted))) || (v == Variant::is && !shifted)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  // The guard has to stand before the node is made: when the create fails, the node is ended over
  // a pinned source, which goes back to the caller.
  RstCreateGuard guard(source);
  if (shifted) return rst_create_end_node_or_drop(rst_new<RstClipWidthIS>(source, uint32_t(x), w), guard);
  return rst_create_end_node_or_drop(rst_new<RstClipWidthBS>(source, uint32_t(x), w), guard);
}

}  // namespace

RstRead* RstClipWidth::create(RstRead* source, int32_t x, uint32_t w) {
  return create_raw(source, x, w, rst_where<kReport, "create()">, Variant::any);
}

RstRead* RstClipWidthBS::create(RstRead* source, int32_t x, uint32_t w) {
  return create_raw(source, x, w, rst_where<kReport, "create()">, Variant::bs);
}

RstRead* RstClipWidthIS::create(RstRead* source, int32_t x, uint32_t w) {
  return create_raw(source, x, w, rst_where<kReport, "create()">, Variant::is);
}

RstClipWidth::RstClipWidth(RstRead* source, uint32_t x, uint32_t w) : RstProcess(source), w_(w) {
  RstHeader h(source);
  uint64_t bits = uint64_t(h.bits_per_sample) * uint64_t(h.samples_per_pixel);
  // For x = 13 and w = 10 the clip starts at byte 1, fills 2 bytes, and the mask 0xC0 keeps the 2
  // columns used in the last one.
  if (bits == 1) {
    byte_offset_ = x >> 3;
    byte_count_ = (w + 7) >> 3;
    if (w & 7) mask_ = uint8_t(0xFF << (8 - (w & 7)));
  } else {
    // Taken in 64 bits, as bits * x can pass 32. Three 8-bit samples at x = 10, w = 5 give offset
    // 30 and 15 bytes.
    byte_offset_ = uint32_t((bits * x) >> 3);
    byte_count_ = uint32_t((bits * w) >> 3);
  }
  input_size_ = source->line_size();
}

RstClipWidth::~RstClipWidth() { rst_free(input_); }

void RstClipWidth::header(RstHeader& h) {
  RstProcess::header(h);
  h.width = int32_t(w_);
}

bool RstClipWidth::initiate() {
  // At least one byte is asked for, so a null result means a failed allocation and not an empty
  // line.
  input_ = static_cast<uint8_t*>(rst_malloc(size_t(input_size_ > 0 ? input_size_ : 1)));
  if (!input_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

bool RstClipWidth::read_input() {
  int n = source()->read(input_);
  // A line of another length than line_size() is refused, and the range test keeps the readers'
  // copies inside input_. n > 0 comes first, so input_size_ is positive when it is cast.
  return n > 0 && n == input_size_ && byte_offset_ + byte_count_ <= uint32_t(input_size_);
}

int RstClipWidthBS::read(uint8_t* line) {
  if (!read_input() || !byte_count_) return 0;
  std::memcpy(line, input_ + byte_offset_, byte_count_);
  // Clears the padding bits after the last kept column, which still hold the source's next
  // columns.
  line[byte_count_ - 1] &= mask_;
  return int(byte_count_);
}

int RstClipWidthIS::read(uint8_t* line) {
  if (!read_input() || !byte_count_) return 0;
  const uint8_t* p = input_ + byte_offset_;
  uint32_t c = byte_count_, s = shift_;
  // With a shift of 5, an output byte is the low 3 bits of p[i] followed by the high 5 bits of p[i
  // + 1].
  for (uint32_t i = 0; i + 1 < c; ++i) line[i] = uint8_t((p[i] << s) | (p[i + 1] >> (8 - s)));
  uint8_t last = uint8_t(p[c - 1] << s);
  // The last output byte may need bits from one byte past the range read_input() checked. When the
  // source line ends there, the low bits stay 0 instead of being read from beyond the buffer.
  if (byte_offset_ + c < uint32_t(input_size_)) last = uint8_t(last | (p[c] >> (8 - s)));
  line[c - 1] = uint8_t(last & mask_);
  return int(c);
}

RstRead* RstClipWidthRLE::create(RstRead* source, int32_t x, uint32_t w) {
  const char* where = rst_where<kReport, "create()">;
  bool whole = false;
  if (!check_clip(source, x, w, where, whole)) return nullptr;
  if (whole) return source;
  RstHeader h(source);
  if (h.bits_per_sample != 1 || h.samples_per_pixel != 1 || h.data_form != RstDataForm::rle) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstClipWidthRLE>(source, uint32_t(x), w), guard);
}

RstClipWidthRLECommon::~RstClipWidthRLECommon() { rst_free(input_); }

void RstClipWidthRLECommon::header(RstHeader& h) {
  RstProcess::header(h);
  // last_ is the last kept column itself, not one past it, hence the + 1.
  h.width = last_ - x_ + 1;
}

bool RstClipWidthRLECommon::initiate() {
  RstHeader h(source());
  // Must come before output_line_size(), which sizes the output from last_.
  if (last_ > h.width - 1) last_ = h.width - 1;
  output_size_ = output_line_size();
  input_size_ = source()->line_size();
  // Room for at least one pair of 32-bit values, the size of a run.
  if (input_size_ < 8) input_size_ = 8;
  input_ = static_cast<uint8_t*>(rst_malloc(size_t(input_size_)));
  if (!input_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

// Merged runs have a gap between them, so at most every other column starts one. Columns 10 to 14
// hold up to 3 runs: 24 bytes, and 8 more for the end pair.
int32_t RstClipWidthRLE::output_line_size() { return ((last_ - x_ + 2) >> 1) * 8 + 8; }

bool RstClipWidthRLE::initiate() {
  if (!RstClipWidthRLECommon::initiate()) return false;
  source_width_ = RstHeader(source()).width;
  blocks_ = rst_run_blocks_available();
  return true;
}

int RstClipWidthRLE::read(uint8_t* line) {
  int n = source()->read(input_);
  if (n <= 0) return 0;
  const int32_t bytes = n < input_size_ ? n : input_size_;
  const int32_t* p = reinterpret_cast<const int32_t*>(input_);
  if (blocks_) {
    // A clean line keeps the runs that meet the columns, moved as they
    // stand; the clean runs of the columns always fit the line.
    const int32_t kept = rst_run_blocks_clip_checked(p, rst_run_blocks_count(p, bytes), source_width_, x_, last_,
                                                     reinterpret_cast<int32_t*>(line));
    // On a negative count the loop below does the line again from input_, starting the output from
    // 0 bytes.
    if (kept >= 0) {
      RstRLELine out(line, 8 * kept);
      out.end_line();
      return out.byte_count;
    }
  }
  int32_t pairs = bytes / 8;
  RstRLELine out(line, 0);
  int32_t next = x_;  // first kept column not covered yet
  for (int32_t k = 0; k < pairs; ++k, p += 2) {
    int32_t first = p[0], last = p[1];
    if (first == -1) break;
    // Trimming to next drops columns already covered, so overlapping runs cannot outgrow the line.
    // With columns 10 to 20 kept, runs 5-12, 11-15 and 18-30 are appended as 0-2, 3-5 and 8-10.
    if (first < next) first = next;
    if (last > last_) last = last_;
    if (first > last) continue;
    // Runs are merged once moved to the kept columns.
    out.append_merged(first - x_, last - x_);
    next = last + 1;
  }
  out.end_line();
  return out.byte_count;
}

// The depth is not part of the form check here; the caller picks T to match it, as RstClip::create
// does.
template <typename T>
RstRead* RstClipWidthRLEN<T>::create(RstRead* source, int32_t x, uint32_t w) {
  const char* where = rst_where<kReport, "create()">;
  bool whole = false;
  if (!check_clip(source, x, w, where, whole)) return nullptr;
  if (whole) return source;
  RstHeader h(source);
  if (h.samples_per_pixel != 1 || h.data_form != RstDataForm::rle_n) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstClipWidthRLEN<T>>(source, uint32_t(x), w), guard);
}

template <typename T>
int RstClipWidthRLEN<T>::read(uint8_t* line) {
  int n = source()->read(input_);
  if (n <= 0) return 0;
  // An entry is 12 bytes: a 4-byte value slot, then the first and last column. A partial entry at
  // the end is dropped by the division.
  int32_t entries = (n < input_size_ ? n : input_size_) / 12;
  int32_t written = 0;
  int32_t next = x_;  // first kept column not covered yet
  for (int32_t k = 0; k < entries; ++k) {
    const uint8_t* e = input_ + 12 * k;
    T value;
    int32_t first, last;
    std::memcpy(&value, e, sizeof value);
    std::memcpy(&first, e + 4, 4);
    std::memcpy(&last, e + 8, 4);
    if (first == -1) break;
    if (first < next) first = next;
    if (last > last_) last = last_;
    if (first > last) continue;
    // The value alone in its slot, the spare bytes cleared.
    uint32_t slot = 0;
    std::memcpy(&slot, &value, sizeof value);
    // Neighbouring entries are not joined, even when trimming makes them touch, so each keeps its
    // own value.
    const int32_t entry[3] = {int32_t(slot), first - x_, last - x_};
    std::memcpy(line + 12 * written++, entry, 12);
    next = last + 1;
  }
  // The end entry is written even when no run meets the columns, so an empty line returns 12 and
  // not the 0 that stands for no line.
  const int32_t end[3] = {0, -1, -1};
  std::memcpy(line + 12 * written, end, 12);
  return 12 * (written + 1);
}

// The member bodies are in this source file, so the depths other files can link to are the ones
// instantiated here.
template class RstClipWidthRLEN<uint8_t>;
template class RstClipWidthRLEN<uint16_t>;
template class RstClipWidthRLEN<uint32_t>;
