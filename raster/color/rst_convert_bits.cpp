// The 1-to-8 and 4-to-8 bit expansions.
#include "raster/color/rst_convert_bits.h"

#include <bit>
#include <climits>
#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

namespace {

// Samples of one line (= output bytes), in 64 bits; -1 when the header gives
// no line of at most 2^31 - 1 bytes.
int64_t output_line_bytes(const RstHeader& h) {
  // Tested before multiplying, since two negative fields would give a positive product.
  if (h.width < 0 || h.samples_per_pixel < 0) return -1;
  // 70000 pixels of 40000 samples make 2,800,000,000, which 64 bits hold and the limit then turns
  // into -1.
  int64_t n = int64_t(h.width) * h.samples_per_pixel;
  return n <= INT32_MAX ? n : -1;
}

// Uses the node's own header. Both expansions put out one byte per sample, so the sample count is
// the byte count; a line that cannot be expressed gives 0.
int line_size_of(RstRoot* node) {
  RstHeader h(node);
  int64_t n = output_line_bytes(h);
  return n < 0 ? 0 : int(n);
}

// A buffer for one source line, never shorter than the packed samples the
// expansion reads, whatever the source's line size says.
uint8_t* alloc_line(int32_t source_line_size, int64_t needed) {
  int64_t size = source_line_size > needed ? source_line_size : needed;
  return static_cast<uint8_t*>(rst_malloc(size_t(size > 0 ? size : 1)));
}

// Reports a refused source with the reason after the where-text, so that a
// page the expansion cannot take (one of 16 bits, say) says why.
void refuse(int32_t code, const char* where, const RstHeader& h, int32_t bits) {
  // The first condition that fails names the cause. The last text needs no test of its own: once
  // the others are ruled out, only the line length is left.
  if (h.bits_per_sample != bits)
    rst_report_cause(code, where, "%d bits per sample are not widened", int(h.bits_per_sample));
  else if (h.data_form != RstDataForm::raw) rst_report_cause(code, where, "coded lines are not widened");
  else if (h.sample_kind != RstSampleKind::unsigned_int)
    rst_report_cause(code, where, "samples other than unsigned integers are not widened");
  else if (h.colormap) rst_report_cause(code, where, "colormap indices are widened only to 0 and 1");
  else rst_report_cause(code, where, "a line of more than 2^31 - 1 bytes is not made");
}

}  // namespace

RstRead* RstConvertBits1To8::create(RstRead* source, uint8_t zero, uint8_t one) {
  const char* where = rst_where<kReport, "create()">;
  if (!source) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  // Samples that already have 8 bits pass through as they are, and zero and one are not applied to
  // them.
  if (h.bits_per_sample == 8) return source;
  // With a colormap the samples are indices, so an output value such as 255 would name another
  // entry. Only 0 and 1 are accepted.
  if (h.colormap && (zero > 1 || one > 1)) {
    refuse(RstCode::bad_argument, where, h, 1);
    return nullptr;
  }
  if (h.bits_per_sample != 1 || h.sample_kind != RstSampleKind::unsigned_int || h.data_form != RstDataForm::raw ||
      output_line_bytes(h) < 0) {
    refuse(RstCode::unsupported_form, where, h, 1);
    return nullptr;
  }
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstConvertBits1To8>(source, zero, one), guard);
}

RstConvertBits1To8::RstConvertBits1To8(RstRead* source, uint8_t zero, uint8_t one)
    : RstProcess(source), zero_(zero), one_(one) {}

RstConvertBits1To8::~RstConvertBits1To8() {
  rst_free(line_buffer_);
  rst_free(table_);
}

void RstConvertBits1To8::header(RstHeader& h) {
  RstProcess::header(h);
  // Only the depth changes here; width and samples per pixel stay, which is why
  // output_line_bytes() gives the same count for the source and for this node.
  h.bits_per_sample = 8;
}

int RstConvertBits1To8::line_size() { return line_size_of(this); }

bool RstConvertBits1To8::initiate() {
  const char* where = rst_where<kReport, "initiate()">;
  RstHeader h(source());
  // The cast relies on create() having refused headers for which the count is -1.
  samples_per_line_ = uint32_t(output_line_bytes(h));
  // 20 samples split into 2 whole input bytes and 4 remaining bits.
  whole_bytes_ = samples_per_line_ >> 3;
  remaining_bits_ = samples_per_line_ & 7;
  source_line_size_ = source()->line_size();
  line_buffer_ = alloc_line(source_line_size_, (int64_t(samples_per_line_) + 7) >> 3);
  if (!line_buffer_) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  // Eight ready output bytes for each value of an input byte. The row for 0xA0 is one, zero, one,
  // then five times zero.
  table_ = static_cast<uint8_t*>(rst_malloc(256 * 8));
  if (!table_) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  // The most significant bit of an input byte gives the first output byte.
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 8; ++k) table_[8 * v + k] = (v >> (7 - k)) & 1 ? one_ : zero_;
  return true;
}

int RstConvertBits1To8::read(uint8_t* line) {
  if (source()->read(line_buffer_) != source_line_size_) return 0;
  const uint8_t* in = line_buffer_;
  const uint8_t* table = table_;
  uint8_t* out = line;
  for (uint32_t i = 0; i < whole_bytes_; ++i, out += 8) std::memcpy(out, table + 8 * size_t(in[i]), 8);
  // Copies just the bytes still due, so the output is not overrun and the padding bits of the last
  // input byte have no effect. A line that ends on a byte boundary must not touch
  // in[whole_bytes_].
  if (remaining_bits_ > 0) std::memcpy(out, table + 8 * size_t(in[whole_bytes_]), remaining_bits_);
  return int(samples_per_line_);
}

RstRead* RstConvertBits4To8NoRangeConversion::create(RstRead* source) {
  const char* where = rst_where<kReport, "create()">;
  RstCreateGuard guard(source);
  if (!source) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  // A colormap is no obstacle here: the values are kept, so widened indices still name the same
  // entries. A source of 8 bits is refused rather than passed through.
  if (h.bits_per_sample != 4 || h.sample_kind != RstSampleKind::unsigned_int || h.data_form != RstDataForm::raw ||
      output_line_bytes(h) < 0) {
    refuse(RstCode::unsupported_form, where, h, 4);
    return nullptr;
  }
  return rst_create_end_node_or_drop(rst_new<RstConvertBits4To8NoRangeConversion>(source), guard);
}

RstConvertBits4To8NoRangeConversion::~RstConvertBits4To8NoRangeConversion() { rst_free(line_buffer_); }

void RstConvertBits4To8NoRangeConversion::header(RstHeader& h) {
  RstProcess::header(h);
  // The depth becomes 8 but the values are not scaled, so samples stay within 0 to 15.
  h.bits_per_sample = 8;
}

int RstConvertBits4To8NoRangeConversion::line_size() { return line_size_of(this); }

bool RstConvertBits4To8NoRangeConversion::initiate() {
  RstHeader h(source());
  samples_per_line_ = uint32_t(output_line_bytes(h));
  // 7 samples give 3 whole bytes and one odd sample; the buffer then needs (7 + 1) >> 1 = 4 bytes.
  whole_bytes_ = samples_per_line_ >> 1;
  odd_ = samples_per_line_ & 1;
  source_line_size_ = source()->line_size();
  line_buffer_ = alloc_line(source_line_size_, (int64_t(samples_per_line_) + 1) >> 1);
  if (!line_buffer_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

int RstConvertBits4To8NoRangeConversion::read(uint8_t* line) {
  if (source()->read(line_buffer_) != source_line_size_) return 0;
  const uint8_t* in = line_buffer_;
  uint8_t* out = line;
  uint32_t i = 0;
  // The high nibble is the first sample. Four input bytes at a time: each
  // byte is spread to a 16-bit lane, then its nibbles are split with shifts.
  if constexpr (std::endian::native == std::endian::little) {
    // Depends on byte order: the lowest lane must be the first byte in memory. Other machines do
    // the whole line in the plain loop below.
    for (; i + 4 <= whole_bytes_; i += 4, out += 8) {
      uint32_t x;
      std::memcpy(&x, in + i, 4);
      uint64_t t = x;
      // Input bytes 12 34 56 78 (hex) load as 0x78563412. This step gives 0x0000785600003412 and
      // the next 0x0078005600340012, one byte to a lane.
      t = (t | (t << 16)) & 0x0000FFFF0000FFFFu;
      t = (t | (t << 8)) & 0x00FF00FF00FF00FFu;
      // The high nibble goes to the lower byte of its lane, which is stored first. The example
      // becomes 0x0807060504030201, in memory the samples 1 to 8 in order.
      uint64_t pairs = ((t >> 4) & 0x000F000F000F000Fu) | ((t & 0x000F000F000F000Fu) << 8);
      std::memcpy(out, &pairs, 8);
    }
  }
  // Takes up where the fast loop stopped, with at most 3 bytes left after it.
  for (; i < whole_bytes_; ++i, out += 2) {
    uint8_t b = in[i];
    out[0] = uint8_t(b >> 4);
    out[1] = uint8_t(b & 0x0F);
  }
  // out already stands past all the pairs. Only the high nibble of the last byte is a sample; the
  // low one is padding.
  if (odd_) out[0] = uint8_t(in[whole_bytes_] >> 4);
  return int(samples_per_line_);
}
