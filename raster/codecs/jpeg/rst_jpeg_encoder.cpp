// The JPEG encoder core's line and MCU steps and the encoder stage.
#include "raster/codecs/jpeg/rst_jpeg_encoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <tmmintrin.h>
#endif

#include "raster/codecs/jpeg/rst_jpeg_decoder.h"
#include "raster/codecs/jpeg/rst_jpeg_encoder_entropy.h"
#include "raster/codecs/jpeg/rst_jpeg_encoder_markers.h"
#include "raster/codecs/jpeg/rst_jpeg_fdct.h"
#include "raster/codecs/jpeg/rst_jpeg_resample.h"
#include "raster/core/base/rst_alloc.h"

namespace {

// Turns pixel lines into a JPEG stream one MCU row at a time. The stage at the end takes
// parameters in info(), which checks them, builds the codec context and writes the headers; line()
// then spreads each line over the component planes, and a full MCU row of lines is resampled,
// transformed, quantised and entropy coded. The free functions share that context: the planes' row
// cursors and lines_buffered say how far the current row is filled, mcu_counter and
// restart_pending where the coder stands in a restart interval. Lines must be set up before the
// MCU geometry, and rows padded before the cursors are rewound.
constexpr int32_t kBadArgument = -2;
constexpr int32_t kBadLine = -3;
// T.81 B.2.3: no more blocks in one MCU of an interleaved scan.
constexpr int32_t kMaxBlocksPerMcu = 10;

// Reads exactly three entries. The divisors are three horizontal ones followed by three vertical
// ones, so callers pass the array itself or the array plus 3.
int32_t largest(const uint8_t* d) { return std::max({d[0], d[1], d[2]}); }
int32_t smallest(const uint8_t* d) { return std::min({d[0], d[1], d[2]}); }

// The line input routine for the pixel word and header kind; null for data
// the header cannot describe.
void (*line_routine(uint32_t format, int32_t kind))(JpegCodecContext*, const uint8_t*) {
  // The word's upper half is the bits per pixel: 0x80048 >> 16 is 8, one sample, and 0x180028 >>
  // 16 is 24, three samples. Those two formats pass with every header kind.
  bool one = (format >> 16) == 8;
  if (format == 0x80048) return rst_jpeg_put_line1;
  if (format == 0x180028) return rst_jpeg_put_line3;
  if (kind == JpegHeaderKind::none) return one ? rst_jpeg_put_line1 : rst_jpeg_put_line3;
  if (kind == JpegHeaderKind::g3fax) {
    if (format == 0x80047) return rst_jpeg_put_line1;
    return one ? nullptr : rst_jpeg_put_line3;
  }
  return nullptr;
}

// Read when the MCU geometry is set up, so a change affects contexts initialised afterwards and
// not one already coding.
std::atomic<bool> g_use_vectors{true};

// Repeats the last real sample up to the plane width, so that blocks crossing the right edge hold
// defined values. With no sample used there is nothing to repeat and the row stays as it is.
void fill_row_end(uint8_t* row, int32_t used, int32_t width) {
  if (used > 0 && used < width) std::memset(row + used, row[used - 1], size_t(width - used));
}

}  // namespace

int32_t rst_jpeg_alloc_lines(JpegCodecContext* c) {
  // The width is rounded up to whole MCUs: with horizontal divisors 1, 2, 2 an MCU is 16 pixels
  // wide, so 100 pixels become 7 * 16 = 112.
  int32_t step_h = 8 * largest(c->divisors);
  int32_t rows = 8 * largest(c->divisors + 3);
  int32_t width = (c->width + step_h - 1) / step_h * step_h;
  // Each component gets a full-size plane, even one with divisors above 1, because lines arrive at
  // full resolution and are reduced only once the MCU row is complete.
  int64_t total = int64_t{width} * rows * c->components;
  c->plane_memory = static_cast<uint8_t*>(rst_calloc(size_t(total)));
  if (!c->plane_memory) return -1;
  for (int32_t i = 0; i < c->components; ++i) {
    JpegPlane& p = c->planes[i];
    // start stays at the top of the plane, while row moves down one stride with each line put in.
    p.start = p.row = c->plane_memory + int64_t{i} * width * rows;
    p.stride = p.width = width;
    p.rows = rows;
  }
  return 1;
}

// The encoder's overload; with encoder zero it hands over to the one-argument function. Gives 1,
// -2 when no line routine fits the format and header kind, or -1 without memory.
int32_t rst_jpeg_init_lines(JpegCodecContext* c, int32_t encoder) {
  if (!encoder) return rst_jpeg_init_lines(c);
  int32_t kind = rst_jpeg_effective_header_kind(c->header_kind, c->format);
  c->line_in = line_routine(c->format, kind);
  if (!c->line_in) return kBadArgument;
  c->lines_buffered = 0;
  return rst_jpeg_alloc_lines(c);
}

// Needs the planes from rst_jpeg_init_lines, whose padded width gives the number of MCUs in a row.
int32_t rst_jpeg_init_mcu_geometry(JpegCodecContext* c, int32_t encoder) {
  if (!encoder) return rst_jpeg_init_mcu_geometry(c);
  int32_t dh = largest(c->divisors), dv = largest(c->divisors + 3);
  c->hmax = c->vmax = 1;
  c->blocks_per_mcu = 0;
  for (int32_t i = 0; i < c->components; ++i) {
    JpegComponent& comp = c->comp[i];
    comp.id = i;
    // Sampling factors are the inverse of the divisors: 1, 2, 2 has the largest divisor 2 and
    // gives factors 2, 1, 1. With the same vertical divisors an MCU has 4 + 1 + 1 = 6 blocks and
    // covers 16 lines.
    comp.h = dh / c->divisors[i];
    comp.v = dv / c->divisors[3 + i];
    c->hmax = std::max(c->hmax, comp.h);
    c->vmax = std::max(c->vmax, comp.v);
    c->blocks_per_mcu += comp.h * comp.v;
  }
  c->lines_per_mcu_row = 8 * c->vmax;
  // The divisor product is the MCU width in pixels, which divides the padded width exactly: 112 /
  // (8 * 2 * 1) = 7.
  c->mcus_per_row = c->planes[0].width / (8 * c->comp[0].h * c->divisors[0]);
  c->mcu_rows = (c->height + c->lines_per_mcu_row - 1) / c->lines_per_mcu_row;
  c->mcu_counter = 0;
  // Blocks lie 65 values apart, not 64; extraction, transform and coding all step by this
  // distance. One block more than the MCU needs is allocated.
  c->blocks = static_cast<int32_t*>(rst_calloc(size_t(c->blocks_per_mcu + 1) * 65 * sizeof(int32_t)));
  if (!c->blocks) return -1;
  c->extract = c->components == 1 ? rst_jpeg_extract_block_gray : rst_jpeg_extract_blocks;
  // Chooses the path in rst_jpeg_encode_mcu_row; when set, the block buffer and the extract
  // routine are not used for coding.
  c->fused_blocks = g_use_vectors && rst_jpeg_fdct_quantise_vector();
  return 1;
}

void rst_jpeg_encoder_use_vectors(bool use) { g_use_vectors = use; }

// Clearing the plane records as well leaves no cursor pointing into the freed memory.
void rst_jpeg_free_lines(JpegCodecContext* c) {
  rst_free(c->plane_memory);
  c->plane_memory = nullptr;
  for (auto& p : c->planes) p = JpegPlane();
}

void rst_jpeg_free_block_buffer(JpegCodecContext* c) {
  rst_free(c->blocks);
  c->blocks = nullptr;
}

// The cursor is not checked against the plane's end: the caller must rewind after
// lines_per_mcu_row lines, which is exactly the number of rows a plane holds.
void rst_jpeg_put_line1(JpegCodecContext* c, const uint8_t* line) {
  JpegPlane& p = c->planes[0];
  std::memcpy(p.row, line, size_t(c->width));
  fill_row_end(p.row, c->width, p.width);
  p.row += p.stride;
}

#if defined(__SSE2__)
namespace {

// pshufb masks: mask[k][c] gathers plane k's bytes of 16 pixels from chunk c
// of their 48 interleaved bytes.
struct SplitMasks {
  alignas(16) int8_t mask[3][3][16];
};

constexpr SplitMasks make_split_masks() {
  SplitMasks m{};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 16; ++i) {
        // Byte k of pixel i is at 3 * i + k of the 48; subtracting 16 * c makes it relative to its
        // chunk. For k = 1, i = 5 that is byte 16, so chunk 1 supplies it from index 0. The other
        // chunks get -128, whose high bit makes the shuffle write zero, so the three results can
        // be joined with OR.
        int from = 3 * i + k - 16 * c;
        m.mask[k][c][i] = int8_t(from >= 0 && from < 16 ? from : -128);
      }
  return m;
}

constexpr SplitMasks kSplit = make_split_masks();

// Sixteen pixels a step with SSSE3 byte shuffles; the pixels done.
__attribute__((target("ssse3"))) int32_t split_ssse3(const uint8_t* line, uint8_t* a, uint8_t* b, uint8_t* d,
                                                     int32_t width) {
  __m128i mask[3][3];
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) mask[k][c] = _mm_load_si128(reinterpret_cast<const __m128i*>(kSplit.mask[k][c]));
  uint8_t* out[3] = {a, b, d};
  int32_t x = 0;
  // Each step reads exactly 48 bytes, so stopping below 16 remaining pixels keeps the loads inside
  // the line. The caller finishes the rest.
  for (; width - x >= 16; x += 16) {
    const uint8_t* in = line + 3 * x;
    __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
    for (int k = 0; k < 3; ++k) {
      __m128i plane = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(p0, mask[k][0]), _mm_shuffle_epi8(p1, mask[k][1])),
                                   _mm_shuffle_epi8(p2, mask[k][2]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[k] + x), plane);
    }
  }
  return x;
}

// The split routine is compiled for SSSE3 whatever the build's baseline, so the processor has to
// be asked before it is called. The answer is kept after the first call.
bool has_ssse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

}  // namespace
#endif

void rst_jpeg_put_line3(JpegCodecContext* c, const uint8_t* line) {
  uint8_t* a = c->planes[0].row;
  uint8_t* b = c->planes[1].row;
  uint8_t* d = c->planes[2].row;
  int32_t x = 0;
#if defined(__SSE2__)
  if (has_ssse3()) x = split_ssse3(line, a, b, d, c->width);
#endif
  // Goes on from the pixel where the vector loop stopped, or does the whole line when that loop
  // did not run.
  for (; x < c->width; ++x) {
    a[x] = line[3 * x];
    b[x] = line[3 * x + 1];
    d[x] = line[3 * x + 2];
  }
  for (int32_t i = 0; i < 3; ++i) {
    fill_row_end(c->planes[i].row, c->width, c->planes[i].width);
    c->planes[i].row += c->planes[i].stride;
  }
}

// Completes a partial MCU row by repeating its last line: with 3 of 16 lines buffered, 13 copies
// are added. An empty row stays empty. lines_buffered is left for the caller to reset.
int32_t rst_jpeg_pad_rows(JpegCodecContext* c) {
  int32_t added = c->lines_buffered > 0 ? c->lines_per_mcu_row - c->lines_buffered : 0;
  for (int32_t i = 0; i < c->components && added > 0; ++i) {
    JpegPlane& p = c->planes[i];
    // The last line lies one stride above the cursor, so this must run before
    // rst_jpeg_rewind_lines.
    const uint8_t* last = p.row - p.stride;
    for (int32_t r = 0; r < added; ++r, p.row += p.stride) std::memcpy(p.row, last, size_t(p.width));
  }
  return added;
}

// Only the cursors move; the samples stay in place for the MCU row to be coded and are overwritten
// by the lines that follow.
void rst_jpeg_rewind_lines(JpegCodecContext* c) {
  for (int32_t i = 0; i < c->components; ++i) c->planes[i].row = c->planes[i].start;
}

namespace {

// Copies the 8x8 samples at (x0, y0) and subtracts 128, which brings 0..255 to the signed range
// -128..127 that the transform works on.
inline void extract(const JpegPlane& p, int32_t x0, int32_t y0, int32_t* block) {
  const uint8_t* in = p.start + int64_t{y0} * p.stride + x0;
#if defined(__SSE2__)
  // A row of eight samples widened to 32 bits, level-shifted.
  const __m128i zero = _mm_setzero_si128(), shift = _mm_set1_epi16(128);
  for (int32_t y = 0; y < 8; ++y, in += p.stride, block += 8) {
    __m128i row = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)), zero), shift);
    // The arithmetic shift gives 0 or -1 for each sample; interleaved as the upper half, it
    // sign-extends the value to 32 bits.
    __m128i sign = _mm_srai_epi16(row, 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block), _mm_unpacklo_epi16(row, sign));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 4), _mm_unpackhi_epi16(row, sign));
  }
#else
  for (int32_t y = 0; y < 8; ++y, in += p.stride, block += 8) {
    block[0] = in[0] - 128;
    block[1] = in[1] - 128;
    block[2] = in[2] - 128;
    block[3] = in[3] - 128;
    block[4] = in[4] - 128;
    block[5] = in[5] - 128;
    block[6] = in[6] - 128;
    block[7] = in[7] - 128;
  }
#endif
}

}  // namespace

// With one component the stage sets all divisors to 1, so an MCU is a single block and its index
// is the block column.
void rst_jpeg_extract_block_gray(JpegCodecContext* c, int32_t mcu, int32_t* blocks) {
  extract(c->planes[0], mcu * 8, 0, blocks);
}

// Writes the blocks component by component, row by row within each, the order in which the MCU is
// coded. With comp.h = 2, MCU 3 and bx = 1 the block column is 7, so x is 56.
void rst_jpeg_extract_blocks(JpegCodecContext* c, int32_t mcu, int32_t* blocks) {
  for (int32_t i = 0; i < c->components; ++i) {
    const JpegComponent& comp = c->comp[i];
    for (int32_t by = 0; by < comp.v; ++by)
      for (int32_t bx = 0; bx < comp.h; ++bx, blocks += 65)
        extract(c->planes[i], (mcu * comp.h + bx) * 8, by * 8, blocks);
  }
}

namespace {

// Before an MCU: the restart marker of the interval that ended an MCU ago,
// which this MCU proves was not the image's last.
int32_t before_mcu(JpegCodecContext* c) {
  if (!c->restart_pending) return 1;
  c->restart_pending = false;
  return rst_jpeg_write_rst(c);
}

// After an MCU: the end of an interval flushes the bits.
int32_t after_mcu(JpegCodecContext* c) {
  // The interval must be at least 1 here; setup replaces 0 by the MCUs of a row.
  if (++c->mcu_counter < c->restart_interval) return 1;
  c->mcu_counter = 0;
  int32_t status = c->restart(c);
  if (status < 1) return status;
  // The marker itself waits for the next MCU. If none comes, finish_row clears this flag and the
  // data ends without it.
  c->restart_pending = true;
  return 1;
}

// The MCU row with each block's samples transformed and quantised in one
// pass, two blocks at a time (an odd block count takes the MCUs in twos),
// then coded MCU by MCU.
int32_t encode_row_fused(JpegCodecContext* c) {
  constexpr int32_t kMost = 2 * kMaxBlocksPerMcu;
  alignas(32) int16_t coefficients[kMost + 1][64];
  const uint8_t* source[kMost];
  int32_t stride[kMost];
  const uint16_t(*table[kMost])[64];
  // Pairs need an even number of blocks: three blocks per MCU are taken as two MCUs, six blocks in
  // three pairs. An odd count is at most 9, so two MCUs stay within the 20 entries.
  int32_t group = c->blocks_per_mcu % 2 ? 2 : 1;
  for (int32_t first = 0; first < c->mcus_per_row; first += group) {
    // The last group may hold one MCU alone, which is how an odd block count can still reach the
    // code below.
    int32_t mcus = std::min(group, c->mcus_per_row - first);
    int32_t n = 0;
    for (int32_t m = first; m < first + mcus; ++m)
      for (int32_t i = 0; i < c->components; ++i) {
        const JpegComponent& comp = c->comp[i];
        const JpegPlane& p = c->planes[i];
        for (int32_t by = 0; by < comp.v; ++by)
          for (int32_t bx = 0; bx < comp.h; ++bx, ++n) {
            source[n] = p.start + int64_t{by} * 8 * p.stride + int64_t{m * comp.h + bx} * 8;
            stride[n] = p.stride;
            table[n] = c->quant_halves[comp.tq];
          }
      }
    int32_t b = 0;
    for (; n - b >= 2; b += 2)
      rst_jpeg_fdct_quantise_pair(source[b], stride[b], table[b], source[b + 1], stride[b + 1], table[b + 1],
                                  coefficients[b], coefficients[b + 1]);
    // A last block alone goes through twice, its copy into a spare.
    if (b < n)
      rst_jpeg_fdct_quantise_pair(source[b], stride[b], table[b], source[b], stride[b], table[b], coefficients[b],
                                  coefficients[kMost]);
    // Coding walks MCUs, components and blocks in the order they were gathered, so one running
    // index finds each block's coefficients. Transforms may run ahead in groups, but the entropy
    // coder and the restart markers depend on strict MCU order.
    b = 0;
    for (int32_t m = 0; m < mcus; ++m) {
      int32_t status = before_mcu(c);
      if (status < 1) return status;
      for (int32_t i = 0; i < c->components; ++i) {
        const JpegComponent& comp = c->comp[i];
        for (int32_t k = comp.h * comp.v; k > 0; --k, ++b) {
          status = rst_jpeg_encode_quantised(c, coefficients[b], &c->dc_tables[comp.td], &c->ac_tables[comp.ta], i);
          if (status < 1) return status;
        }
      }
      if ((status = after_mcu(c)) < 1) return status;
    }
  }
  return 1;
}

}  // namespace

// Codes one full MCU row from the top of the planes, which must be filled or padded to
// lines_per_mcu_row lines. Gives 1 or the first status below 1, at which coding stops.
int32_t rst_jpeg_encode_mcu_row(JpegCodecContext* c) {
  for (int32_t i = 0; i < c->components; ++i) {
    JpegComponent& comp = c->comp[i];
    if (!comp.resampler) continue;
    // The target is a copy of the plane record with the same sample pointers, so the reduction
    // happens in place. It has to be done for the whole row before either path reads blocks.
    JpegPlane target = c->planes[i];
    comp.resampler(c->planes[i], target, comp.resample_h, comp.resample_v, c->planes[i].width / comp.resample_h,
                   c->planes[i].rows / comp.resample_v);
  }
  if (c->fused_blocks) return encode_row_fused(c);
  for (int32_t m = 0; m < c->mcus_per_row; ++m) {
    int32_t status = before_mcu(c);
    if (status < 1) return status;
    c->extract(c, m, c->blocks);
    // The MCU's blocks transformed together (in pairs where the machine
    // can), then coded in order.
    rst_jpeg_fdct_blocks(c->blocks, c->blocks_per_mcu, 65);
    int32_t* block = c->blocks;
    for (int32_t i = 0; i < c->components; ++i) {
      const JpegComponent& comp = c->comp[i];
      for (int32_t b = comp.h * comp.v; b > 0; --b, block += 65) {
        status = rst_jpeg_encode_block(c, block, &c->dc_tables[comp.td], &c->ac_tables[comp.ta], comp.tq, i);
        if (status < 1) return status;
      }
    }
    if ((status = after_mcu(c)) < 1) return status;
  }
  return 1;
}

namespace {

// One encoding run: info() once with success, line() for each line, then close(), which ends the
// stream and destroys the object.
class JpegEncoderStage final : public RstInstanceTolvane {
 public:
  JpegEncoderStage(BrenvoldStream* stream, int32_t kind, int32_t mode) : stream_(stream), kind_(kind), mode_(mode) {}
  ~JpegEncoderStage() override { release(); }

  int32_t info(TolvaneImageInfo* info) override {
    // A second setup is refused while a context exists or after the last line. After a failed one
    // the context is released, so info() may be tried again.
    if (!info || c_ || done_) return kBadArgument;
    // The pointer must lead to a whole JpegEncoderParams, because setup reads the fields around
    // the image info and writes some back.
    int32_t status = setup(*reinterpret_cast<JpegEncoderParams*>(info));
    if (status < 1) release();
    return status;
  }

  int32_t line(uint8_t* buffer) override {
    if (!c_) return kBadArgument;
    // A line beyond the frame changes nothing, not even the count.
    if (lines_ >= uint32_t(c_->height)) return kBadLine;
    ++lines_;
    c_->line_in(c_, buffer);
    ++c_->lines_buffered;
    if (lines_ == uint32_t(c_->height)) {
      // Set before the final row is coded, so that close() does not finish the stream a second
      // time, even when coding fails here.
      done_ = true;
      return finish_row();
    }
    if (c_->lines_buffered < c_->lines_per_mcu_row) return 1;
    // The cursors return to the top so that the next line starts a new MCU row; without this it
    // would be written past the planes.
    rst_jpeg_rewind_lines(c_);
    c_->lines_buffered = 0;
    return rst_jpeg_encode_mcu_row(c_);
  }

  // The object deletes itself, so the status is fetched first and no call may follow.
  int32_t close() override {
    int32_t status = finish();
    delete this;
    return status;
  }

 private:
  // Arguments are checked before the context is created. A failure after that point leaves a
  // partly built context, which info() releases.
  int32_t setup(JpegEncoderParams& p) {
    const TolvaneImageInfo& image = p.image;
    if (image.width <= 0 || image.width > 65535 || image.height < 0 || image.height > 65535) return kBadArgument;
    // Lines are one 8-bit sample per pixel or three.
    if ((image.format >> 16) != 8 && (image.format >> 16) != 24) return kBadArgument;
    uint8_t d[6];
    std::memcpy(d, p.divisors, 6);
    int32_t components = (image.format >> 16) == 8 ? 1 : 3;
    if (components == 1) {
      // One component: its divisors stand for all; the MCU is one block.
      d[1] = d[2] = d[0];
      d[4] = d[5] = d[3];
    }
    for (uint8_t v : d)
      if (v != 1 && v != 2 && v != 4) return kBadArgument;
    // The given divisors had to be valid, but a single component is not subsampled against
    // anything: 2 is accepted and becomes 1, while 3 is refused above.
    if (components == 1) std::fill(d, d + 6, uint8_t(1));
    // Divisors are relative to the finest component, which has divisor 1.
    if (smallest(d) != 1 || smallest(d + 3) != 1) return kBadArgument;
    int32_t blocks = 0;
    // Horizontal and vertical divisors 1, 2, 2 give 4 + 1 + 1 = 6 blocks. With 1, 4, 4 in both
    // directions it is 16 + 1 + 1 = 18, above the limit that also sizes the arrays of
    // encode_row_fused.
    for (int32_t i = 0; i < 3; ++i) blocks += (largest(d) / d[i]) * (largest(d + 3) / d[3 + i]);
    if (components == 3 && blocks > kMaxBlocksPerMcu) return kBadArgument;
    if (!line_routine(image.format, rst_jpeg_effective_header_kind(kind_, image.format))) return kBadArgument;
    if (p.restart_interval < 0 || p.restart_interval > 65535) return kBadArgument;

    c_ = rst_jpeg_context_new();
    if (!c_) return -1;
    JpegCodecContext* c = c_;
    c->format = image.format;
    c->component_order = image.component_order;
    c->width = c->frame_width = image.width;
    // Height 0 means not known yet: the frame is opened with the largest height, and close() puts
    // the number of lines received in its place.
    c->height = c->frame_height = image.height == 0 ? 0xFFFF : image.height;
    c->x_resolution = p.x_resolution;
    c->y_resolution = p.y_resolution;
    c->components = components;
    c->bytes_per_pixel = int32_t(image.format >> 16) / 8;
    c->stream = stream_;
    c->header_kind = kind_;
    c->down_sampling_mode = mode_;
    std::memcpy(c->divisors, d, 6);
    c->scale = 1;
    lines_ = 0;

    int32_t status;
    if ((status = rst_jpeg_init_lines(c, 1)) < 1) return status;
    if ((status = rst_jpeg_init_mcu_geometry(c, 1)) < 1) return status;
    // Without a given interval one restart interval spans one MCU row, which is why the geometry
    // must be set first. The value used is returned in the caller's record.
    c->restart_interval = p.restart_interval ? p.restart_interval : c->mcus_per_row;
    p.restart_interval = c->restart_interval;
    if ((status = rst_jpeg_prepare_qtables(c, 1, p.quality)) < 1) return status;
    if ((status = rst_jpeg_init_encoder_entropy(c)) < 1) return status;
    rst_jpeg_select_resamplers(c, 1, mode_);
    for (int32_t i = 0; i < 9; ++i) c->table_positions[i] = &p.table_positions[i];
    status = rst_jpeg_write_headers(c);
    // The record's words are not kept beyond the header.
    for (auto& word : c->table_positions) word = nullptr;
    // A zero from the header writer becomes -11, so a failure here is always a negative code.
    return status > 0 ? 1 : (status == 0 ? -11 : status);
  }

  // The buffered (partial) MCU row, filled up and coded, then the end of
  // the data: flush and EOI; a pending restart marker is dropped.
  int32_t finish_row() {
    int32_t status = 1;
    // Nothing is buffered when the lines received ended exactly on an MCU row; only the flush and
    // the EOI remain then.
    if (c_->lines_buffered > 0) {
      // Padding finds the last line through the cursors, so it comes before the rewind.
      rst_jpeg_pad_rows(c_);
      rst_jpeg_rewind_lines(c_);
      c_->lines_buffered = 0;
      status = rst_jpeg_encode_mcu_row(c_);
    }
    if (status < 1) return status;
    c_->restart_pending = false;
    if ((status = c_->restart(c_)) < 1) return status;
    return rst_jpeg_write_eoi(c_);
  }

  // E4: a short image ends with the lines received and its SOF height
  // rewritten; a complete one is finished already.
  int32_t finish() {
    int32_t status = 1;
    if (c_ && !done_) {
      if (lines_ == 0) {
        // A frame of no lines cannot be decoded; nothing more is written.
        status = kBadLine;
      } else {
        // The height is set to the lines received, for example 50 of an announced 65535, before
        // the rest is coded; the SOF is rewritten only when that succeeded.
        c_->height = int32_t(lines_);
        status = finish_row();
        if (status > 0) status = rst_jpeg_rewrite_sof_height(c_, int32_t(lines_));
      }
    }
    release();
    return status;
  }

  // Reached from a failed info(), from finish() and from the destructor; the null test makes a
  // repeated call do nothing. The context goes last because the other calls free what it holds.
  void release() {
    if (!c_) return;
    rst_jpeg_free_lines(c_);
    rst_jpeg_free_block_buffer(c_);
    rst_jpeg_free_encoder_entropy(c_);
    rst_jpeg_free_qtables(c_);
    rst_jpeg_context_free(c_);
    c_ = nullptr;
  }

  BrenvoldStream* stream_;
  int32_t kind_;
  int32_t mode_;
  JpegCodecContext* c_ = nullptr;
  uint32_t lines_ = 0;
  // Stays set once the last line of the frame has arrived, whatever the coding returned.
  bool done_ = false;
};

}  // namespace

// Lack of memory is reported through an error instance carrying -1 rather than a null pointer.
RstInstanceTolvane* rst_jpeg_create_encoder(BrenvoldStream* stream, int32_t header_kind, int32_t down_sampling_mode) {
  auto* stage = rst_new<JpegEncoderStage>(stream, header_kind, down_sampling_mode);
  if (!stage) return rst_create_error_instance(-1);
  return stage;
}
