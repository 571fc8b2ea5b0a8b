// Error diffusion, fixed thresholds and two-level reduction of 8-bit lines.
#include "raster/geometry/convert/rst_convert_bits8_to1.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/core/storage/bit_reverse.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

namespace {

// One 8-bit gray channel of raw samples without colormap.
bool plain_8bit_gray(const RstHeader& h) {
  // The colour type is not looked at: one sample per pixel is what counts as gray here.
  return h.bits_per_sample == 8 && h.samples_per_pixel == 1 && h.data_form == RstDataForm::raw && !h.colormap;
}

// The share k/16 of e, its magnitude rounded half up, with e's sign.
inline int32_t share(int32_t k, int32_t e) { return e >= 0 ? (k * e + 8) >> 4 : -((k * -e + 8) >> 4); }

#if defined(__SSE2__)
// Sixteen samples compared above t, as all ones: a signed compare of the
// samples moved by 128.
inline __m128i above(const uint8_t* in, __m128i t_signed) {
  // SSE2 has no unsigned byte compare, hence the shift by 128: sample 200 becomes 72 and threshold
  // 127 becomes -1, and 72 > -1 holds as 200 > 127 does. The load is unaligned, so in may point
  // anywhere in a line.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  return _mm_cmpgt_epi8(_mm_xor_si128(v, _mm_set1_epi8(char(0x80))), t_signed);
}

#endif

}  // namespace

// --- error diffusion ---

RstConvertBits8To1ED::~RstConvertBits8To1ED() { rst_free(input_); }

void RstConvertBits8To1ED::header(RstHeader& h) {
  RstProcess::header(h);
  h.bits_per_sample = 1;
}

bool RstConvertBits8To1ED::initiate() {
  RstHeader h(source());
  width_ = h.width;
  height_ = h.height;
  // Room for the width's samples even if the source's lines are shorter.
  int size = source()->line_size();
  // read() indexes one sample for each pixel of the width, whatever line size the source states.
  if (size < width_) size = width_;
  input_ = static_cast<uint8_t*>(rst_malloc(size_t(size > 0 ? size : 1)));
  if (!input_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

void RstConvertBits8To1ED::reset() {
  source()->reset();
  // Without this a second pass would start with the count of the first and end early. The derived
  // class clears its error rows on top of it.
  line_count_ = 0;
}

RstRead* RstConvertBits8To1EDType1::create(RstRead* source) {
  const char* where = rst_where<kReport, "create()">;
  if (!source) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstCreateGuard guard(source);
  RstHeader h(source);
  // The result may thus be the source itself, with no new node around it.
  if (h.bits_per_sample == 1) return rst_create_end(source, guard);
  if (!plain_8bit_gray(h)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  return rst_create_end_node_or_drop(rst_new<RstConvertBits8To1EDType1>(source), guard);
}

RstConvertBits8To1EDType1::~RstConvertBits8To1EDType1() {
  rst_free(current_);
  rst_free(next_);
}

bool RstConvertBits8To1EDType1::initiate() {
  if (!RstConvertBits8To1ED::initiate()) return false;
  // A width of 10 gives 12 errors, 48 bytes a row. The rows start at zero because the first line
  // has no line above to inherit errors from.
  size_t bytes = (size_t(width_ > 0 ? width_ : 0) + 2) * sizeof(int32_t);
  current_ = static_cast<int32_t*>(rst_calloc(bytes));
  if (current_) next_ = static_cast<int32_t*>(rst_calloc(bytes));
  // next_ is requested only once current_ is there, so this one test covers both rows; a current_
  // left alone is freed by the destructor.
  if (!next_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

void RstConvertBits8To1EDType1::reset() {
  RstConvertBits8To1ED::reset();
  size_t bytes = (size_t(width_) + 2) * sizeof(int32_t);
  // Errors left from an abandoned pass would otherwise leak into the first line of the new one,
  // and the same image would give different bits.
  std::memset(current_, 0, bytes);
  std::memset(next_, 0, bytes);
}

// Each pixel is decided from its sample plus the error its neighbours left for it, and its own
// error is then spread to the right and to the line below. The rows carry state from line to line,
// so lines must be read in order from the top.
int RstConvertBits8To1EDType1::read(uint8_t* line) {
  if (++line_count_ > uint32_t(height_)) {
    // With a height of 3 the fourth call sets the count to 4, and further calls keep it there, so
    // it can't wrap round to a valid line.
    line_count_ = uint32_t(height_) + 1;  // stays past the end
    return 0;
  }
  int size = source()->line_size();
  if (source()->read(input_) != size) return 0;
  const int out_bytes = (width_ + 7) >> 3;
  // The loop only ORs in 1 bits, so 0 pixels and the padding after the last pixel rely on this
  // clearing.
  std::memset(line, 0, size_t(out_bytes));
  int32_t* cur = current_;
  int32_t* nxt = next_;
  for (int32_t x = 0; x < width_; ++x) {
    // The sum may lie below 0 or above 255. It is not clamped, so no error is lost in the middle
    // of a line.
    int32_t v = int32_t(input_[x]) + cur[x + 1];
    int32_t e = v;
    if (v >= 128) {
      // Pixel 10 sets 0x20 in byte 1.
      line[x >> 3] |= uint8_t(0x80u >> (x & 7));
      e = v - 255;
    }
    // A sample of 100 with no error stays 0 and leaves e = 100: 44 to the right, 19 below left, 31
    // below and the remaining 6 below right. If the next sample is also 100, it reaches 144, sets
    // its bit and passes on -111.
    int32_t s7 = share(7, e), s3 = share(3, e), s5 = share(5, e);
    cur[x + 2] += s7;
    nxt[x] += s3;
    nxt[x + 1] += s5;
    // Taking the remainder instead of a rounded 1/16 makes the four shares add up to exactly e.
    nxt[x + 2] += e - s7 - s3 - s5;
  }
  // The used row becomes the next line's nxt after the swap and is only added to there, so it must
  // be zero first, guards included. Swapping the pointers saves copying the row.
  std::memset(cur, 0, (size_t(width_) + 2) * sizeof(int32_t));
  std::swap(current_, next_);
  return out_bytes;
}

// --- fixed threshold to 1 bit ---

RstRead* RstConvertBits8To1Threshold::create(RstRead* source, uint8_t threshold) {
  const char* where = rst_where<kReport, "create()">;
  // No 8-bit sample lies above 255, so that threshold could not set a single bit.
  if (!source || threshold == 255) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstCreateGuard guard(source);
  RstHeader h(source);
  if (h.bits_per_sample == 1) return rst_create_end(source, guard);
  // The compare is an unsigned one, so samples of another kind are refused even at 8 bits.
  if (!plain_8bit_gray(h) || h.sample_kind != RstSampleKind::unsigned_int) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  return rst_create_end_node_or_drop(rst_new<RstConvertBits8To1Threshold>(source, threshold), guard);
}

RstConvertBits8To1Threshold::~RstConvertBits8To1Threshold() { rst_free(input_); }

void RstConvertBits8To1Threshold::header(RstHeader& h) {
  RstProcess::header(h);
  h.bits_per_sample = 1;
}

bool RstConvertBits8To1Threshold::initiate() {
  RstHeader h(source());
  // The sum is made in 64 bits so that adding 7 can't overflow at a very large width. A width of
  // 10 gives 2 output bytes.
  output_bytes_ = uint32_t((int64_t(h.samples_per_pixel) * h.width + 7) >> 3);
  source_size_ = source()->line_size();
  // The source line must fit in front of the zero tail.
  size_t bytes = size_t(output_bytes_) * 8;
  // The buffer holds 8 samples for each output byte: at width 10 it is 16 bytes, and a source line
  // longer than that is refused.
  if (source_size_ < 0 || size_t(source_size_) > bytes) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "initiate()">);
    return false;
  }
  input_ = static_cast<uint8_t*>(rst_malloc(bytes > 0 ? bytes : 1));
  if (!input_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  // Padding up to a whole byte takes at most 7 samples, so clearing the last 8 bytes once is
  // enough. With 10-byte lines, bytes 10 to 15 stay zero through all reads, as each read fills
  // just the front.
  if (bytes >= 8) std::memset(input_ + bytes - 8, 0, 8);
  return true;
}

// Both routes give the same bits. in must hold 8 x bytes readable samples, padding included,
// because no partial byte is handled here.
void RstConvertBits8To1Threshold::threshold_bits(const uint8_t* in, uint8_t* bits, uint32_t bytes, uint8_t threshold,
                                                 bool vectors) {
  const uint8_t t = threshold;
  uint32_t b = 0;
#if defined(__SSE2__)
  if (vectors) {
    const __m128i t_signed = _mm_set1_epi8(char(t ^ 0x80));
    // A step makes two output bytes from sixteen samples; when bytes is odd, the last one falls to
    // the loop below.
    for (; b + 2 <= bytes; b += 2) {
      const auto set = uint32_t(_mm_movemask_epi8(above(in + size_t(b) * 8, t_signed)));
      // The mask has the first sample in its lowest bit; pixel bits go most
      // significant first.
      bits[b] = kBitReverseTable[set & 0xffu];
      // The upper half of the mask belongs to samples 8 to 15, which form the second byte.
      bits[b + 1] = kBitReverseTable[set >> 8];
    }
  }
#else
  (void)vectors;
#endif
  // in moves past what the vector loop has done; where that loop did not run, b is still 0 and the
  // whole line is handled here.
  for (in += size_t(b) * 8; b < bytes; ++b, in += 8) {
    // Samples 200, 10, 200 and five zeros against a threshold of 127 give 0xA0.
    uint32_t v = uint32_t(in[0] > t) << 7 | uint32_t(in[1] > t) << 6 | uint32_t(in[2] > t) << 5 |
                 uint32_t(in[3] > t) << 4 | uint32_t(in[4] > t) << 3 | uint32_t(in[5] > t) << 2 |
                 uint32_t(in[6] > t) << 1 | uint32_t(in[7] > t);
    bits[b] = uint8_t(v);
  }
}

int RstConvertBits8To1Threshold::read(uint8_t* line) {
  // A line of any other length, the end included, returns 0 and leaves the caller's line
  // untouched.
  if (source()->read(input_) != source_size_) return 0;
  // Eight samples make one byte; the zero tail never passes the threshold.
  threshold_bits(input_, line, output_bytes_, threshold_);
  return int(output_bytes_);
}

// --- two levels, 8 bits ---

RstRead* RstReduceTone256To2Threshold::create(RstRead* source, uint8_t threshold, uint8_t low, uint8_t high) {
  const char* where = rst_where<kReport, "create()">;
  if (!source) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstCreateGuard guard(source);
  RstHeader h(source);
  // Lines are read straight into the caller's line: they must be its size.
  if (!plain_8bit_gray(h) || source->line_size() != h.width) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  return rst_create_end_node_or_drop(rst_new<RstReduceTone256To2Threshold>(source, threshold, low, high), guard);
}

RstReduceTone256To2Threshold::RstReduceTone256To2Threshold(RstRead* source, uint8_t threshold, uint8_t low,
                                                           uint8_t high)
    : RstProcess(source), threshold_(threshold), low_(low), high_(high) {}

bool RstReduceTone256To2Threshold::initiate() {
  RstHeader h(source());
  // create() admits one sample per pixel only, so this equals the width and the source's line
  // size, which lets read() work in the caller's buffer.
  line_bytes_ = uint32_t(int64_t(h.width) * h.samples_per_pixel);
  return true;
}

void RstReduceTone256To2Threshold::two_levels(uint8_t* line, uint32_t n, uint8_t threshold, uint8_t low, uint8_t high,
                                              bool vectors) {
  uint32_t i = 0;
#if defined(__SSE2__)
  if (vectors) {
    const __m128i t_signed = _mm_set1_epi8(char(threshold ^ 0x80));
    // XOR with flip turns low into high, and the mask selects where: for low 0x0A and high 0xF0,
    // flip is 0xFA and 0x0A ^ 0xFA = 0xF0. This needs no branch and holds for low above high as
    // well.
    const __m128i lows = _mm_set1_epi8(char(low)), flip = _mm_set1_epi8(char(low ^ high));
    for (; i + 16 <= n; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line + i),
                       _mm_xor_si128(lows, _mm_and_si128(above(line + i, t_signed), flip)));
  }
#else
  (void)vectors;
#endif
  // Takes the samples after the last full sixteen, 4 of them when n is 20, or all of them without
  // vectors.
  for (; i < n; ++i) line[i] = line[i] > threshold ? high : low;
}

int RstReduceTone256To2Threshold::read(uint8_t* line) {
  // The source writes straight into the caller's line, which is then changed in place. On a short
  // read 0 is returned, and the line may already hold source samples.
  if (source()->read(line) != int(line_bytes_)) return 0;
  two_levels(line, line_bytes_, threshold_, low_, high_);
  return int(line_bytes_);
}
