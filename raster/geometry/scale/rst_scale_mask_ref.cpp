// Masked scaling: the front, the row window shared by both scalers, linear
// interpolation and cubic convolution with the usable-tap substitution.
#include "raster/geometry/scale/rst_scale_mask_ref.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_divide.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_no_memory.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/base/rst_format_creators.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/base/rst_interim_node.h"
#include "raster/geometry/scale/rst_scale.h"
#include "raster/geometry/scale/rst_scale_check.h"
#include "raster/geometry/scale/rst_scale_li.h"
#include "raster/geometry/base/rst_image_size.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define PK_MASK_REF_AVX2 1
#endif

namespace {

// Bytes past each row that the vector route may read: it loads sixteen
// bytes from the first tap of four output pixels.
constexpr size_t vector_slack = 16;

std::atomic<bool> vectors_turned_off{false};

// floor(u * v / 4096) from the exact product.
inline int32_t m12(int64_t u, int64_t v) { return int32_t((u * v) >> 12); }

// Keys' cubic convolution kernel (a = -1) at distance d in 4096ths.
inline int32_t cubic_weight(int32_t d) {
  if (d <= 4096) return 4096 - m12(m12(8192 - d, d), d);
  if (d < 8192) return 16384 - m12(32768 - m12(20480 - d, d), d);
  return 0;
}

bool plain_8bit(const RstHeader& h) {
  return h.bits_per_sample == 8 && !h.colormap && h.sample_kind == RstSampleKind::unsigned_int &&
         h.data_form == RstDataForm::raw;
}

bool image_form(const RstHeader& h) {
  return plain_8bit(h) && (h.samples_per_pixel == 1 || h.samples_per_pixel == 3 || h.samples_per_pixel == 4);
}

bool fits(int64_t size) { return size > 0 && size < kRstScaleMaxSize; }

// A reference of the image's size, and sizes whose 20.12 steps and
// positions stay in 32 bits.
bool reference_and_sizes_fit(const RstHeader& image, const RstHeader& reference, int32_t width, int32_t height) {
  return plain_8bit(reference) && reference.samples_per_pixel == 1 && reference.width == image.width &&
         reference.height == image.height && fits(image.width) && fits(image.height) && fits(width) && fits(height);
}

// The checks and the build of a scaler variant T of C samples; the image
// itself for its own size.
template <class T, uint32_t C>
RstRead* create_variant(RstRead* image, RstRead* reference, int32_t width, int32_t height, const char* where) {
  RstCreateGuard guard(image, reference);
  if (!image || !reference || width <= 0 || height <= 0) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader hi(image), hr(reference);
  if (width == hi.width && height == hi.height) {
    reference->end();
    return rst_create_end(image, guard);
  }
  if (!image_form(hi) || hi.samples_per_pixel != int32_t(C) || !reference_and_sizes_fit(hi, hr, width, height)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  if (!rst_node_sizes_allowed(hr.width, hr.height, width, height, where)) return nullptr;
  std::vector<RstRead*> inputs;
  if (!rst_make_inputs(inputs, {image, reference}, where)) return nullptr;
  return rst_create_end_node_or_drop(rst_new<T>(inputs, width, height), guard);
}

}  // namespace

// --- the front ---

RstRead* RstScaleMaskRef::create(RstRead* image, RstRead* mask, int mode) {
  RstCreateGuard guard(image, mask);
  if (!image || !mask || (mode != 0 && mode != 1)) {
    rst_report(RstCode::bad_argument, rst_where<RstScaleMaskRef::kReport, "create()">);
    return nullptr;
  }
  RstHeader hi(image), hm(mask);
  bool mask_form = (hm.bits_per_sample == 1 || hm.bits_per_sample == 8) && hm.samples_per_pixel == 1 && !hm.colormap &&
                   hm.data_form == RstDataForm::raw && hm.sample_kind == RstSampleKind::unsigned_int;
  if (!image_form(hi) || !mask_form || uint32_t(hm.width) < uint32_t(hi.width) ||
      uint32_t(hm.height) < uint32_t(hi.height) || !fits(hi.width) || !fits(hi.height) || !fits(hm.width) ||
      !fits(hm.height)) {
    rst_report(RstCode::unsupported_form, rst_where<RstScaleMaskRef::kReport, "create()">);
    return nullptr;
  }
  // The mask is the larger: it and the image within the context's limits.
  if (!rst_node_sizes_allowed(hi.width, hi.height, hm.width, hm.height,
                              rst_where<RstScaleMaskRef::kReport, "create()">))
    return nullptr;
  RstRead* mask8 = mask;
  RstInterimNode keep_mask8(mask8);
  if (hm.bits_per_sample == 1) {
    auto widen = rst_format_creators().convert_bits_1_to_8;
    if (!widen) {
      rst_report(RstCode::unsupported_option, rst_where<RstScaleMaskRef::kReport, "create()">);
      return nullptr;
    }
    mask8 = widen(mask, 0, 255);
    if (!mask8) return nullptr;
  }

  RstRead* reference = nullptr;
  if (mode == 0) {
    // The mask reduced to the image's size with itself as reference: 255
    // wherever a reduced pixel's footprint touches a 255.
    RstDivide* divide = RstDivide::create(mask8, 2, 8);
    if (!divide) return nullptr;
    keep_mask8.keep();  // the fan-out holds it now
    RstOwner<RstDivide> fan(divide);
    RstOwner<RstRead> first(RstDivideReader::create(divide));
    if (!first) return nullptr;
    fan.release();  // the readers hold it now
    RstOwner<RstRead> second(RstDivideReader::create(divide));
    if (!second) return nullptr;
    reference = RstScaleMaskRefLI::create(second.get(), first.get(), hi.width, hi.height);
    if (!reference) return nullptr;
    second.release();
    first.release();
  } else {
    reference = RstScaleNN::create(mask8, hi.width, hi.height);
    if (!reference) return nullptr;
    keep_mask8.keep();
  }
  RstOwner<RstRead> held(reference);
  RstRead* result = mode == 0 ? RstScaleMaskRefLI::create(image, reference, hm.width, hm.height)
                              : RstScaleMaskRefCC::create(image, reference, hm.width, hm.height);
  if (!result) return nullptr;
  held.release();
  return rst_create_end(result, guard);
}

// --- the row window ---

RstScaleMaskRefBasic::RstScaleMaskRefBasic(const std::vector<RstRead*>& inputs, int32_t width, int32_t height,
                                           uint32_t border)
    : RstCompose(inputs), width_(uint32_t(width)), height_(uint32_t(height)), border_(border) {
  RstHeader hi(input(0)), hr(input(1));
  image_width_ = uint32_t(hi.width);
  image_height_ = uint32_t(hi.height);
  reference_width_ = uint32_t(hr.width);
  reference_height_ = uint32_t(hr.height);
  image_line_size_ = uint32_t(std::max(input(0)->line_size(), 0));
  reference_line_size_ = uint32_t(std::max(input(1)->line_size(), 0));
  samples_ = uint32_t(hi.samples_per_pixel);
  output_line_size_ = samples_ * width_;
}

RstScaleMaskRefBasic::~RstScaleMaskRefBasic() {
  for (uint8_t* row : image_rows_) rst_free(row);
  for (uint8_t* row : reference_rows_) rst_free(row);
}

void RstScaleMaskRefBasic::header(RstHeader& h) {
  input(0)->header(h);
  h.width = int32_t(width_);
  h.height = int32_t(height_);
}

void RstScaleMaskRefBasic::reset() {
  input(0)->reset();
  input(1)->reset();
  consumed_ = 0;
  produced_ = 0;
  next_source_row_ = 0;
  filled_ = false;
  failed_ = false;
}

bool RstScaleMaskRefBasic::allocate_rows(uint32_t window, const char* where) {
  const size_t image_bytes =
      std::max<size_t>(image_line_size_, size_t(image_width_) * samples_) + 2 * size_t(border_) * samples_;
  const size_t reference_bytes = std::max<size_t>(reference_line_size_, reference_width_) + 2 * size_t(border_);
  try {
    image_rows_.reserve(window);
    reference_rows_.reserve(window);
  } catch (const std::bad_alloc&) {
    rst_report_no_memory(where);
    return false;
  }
  for (uint32_t i = 0; i < window; ++i) {
    uint8_t* image_row = static_cast<uint8_t*>(rst_calloc(image_bytes + vector_slack));
    if (image_row) image_rows_.push_back(image_row);
    uint8_t* reference_row = image_row ? static_cast<uint8_t*>(rst_calloc(reference_bytes + vector_slack)) : nullptr;
    if (reference_row) reference_rows_.push_back(reference_row);
    if (!image_row || !reference_row) {
      rst_report_no_memory(where);
      return false;
    }
  }
  window_ = window;
  return true;
}

bool RstScaleMaskRefBasic::read_row(RstRead* input, uint8_t* row, uint32_t size, uint32_t line_size, uint32_t samples) {
  uint8_t* pixels = row + size_t(border_) * samples;
  if (input->read(pixels) != int(line_size)) return false;
  // The edge pixels repeated into the borders.
  const size_t bytes = size_t(size) * samples;
  for (uint32_t b = 0; b < border_; ++b) {
    std::memcpy(row + size_t(b) * samples, pixels, samples);
    std::memcpy(pixels + bytes + size_t(b) * samples, pixels + bytes - samples, samples);
  }
  return true;
}

bool RstScaleMaskRefBasic::load_row(int64_t b) {
  std::rotate(image_rows_.begin(), image_rows_.begin() + 1, image_rows_.end());
  std::rotate(reference_rows_.begin(), reference_rows_.begin() + 1, reference_rows_.end());
  uint8_t* image_row = image_rows_.back();
  uint8_t* reference_row = reference_rows_.back();
  const int64_t source = std::clamp<int64_t>(b - border_, 0, int64_t(image_height_) - 1);
  if (source < int64_t(next_source_row_)) {
    // A border row: a copy of the row loaded just before.
    const size_t image_bytes =
        std::max<size_t>(image_line_size_, size_t(image_width_) * samples_) + 2 * size_t(border_) * samples_;
    const size_t reference_bytes = std::max<size_t>(reference_line_size_, reference_width_) + 2 * size_t(border_);
    std::memcpy(image_row, image_rows_[window_ - 2], image_bytes);
    std::memcpy(reference_row, reference_rows_[window_ - 2], reference_bytes);
    return true;
  }
  if (source > int64_t(next_source_row_)) {
    // Rows the window jumps over.
    const int n = int(source - next_source_row_);
    if (input(0)->skip(n) != n || input(1)->skip(n) != n) return false;
  }
  if (!read_row(input(0), image_row, image_width_, image_line_size_, samples_) ||
      !read_row(input(1), reference_row, reference_width_, reference_line_size_, 1))
    return false;
  next_source_row_ = uint32_t(source + 1);
  return true;
}

bool RstScaleMaskRefBasic::move_window(int64_t last) {
  if (last < int64_t(consumed_)) return true;
  // Rows that would leave the window before they are used are not loaded.
  if (last - int64_t(consumed_) + 1 > int64_t(window_)) consumed_ = uint32_t(last - window_ + 1);
  for (; int64_t(consumed_) <= last; ++consumed_)
    if (!load_row(consumed_)) return false;
  return true;
}

bool RstScaleMaskRefBasic::prepare_line(int64_t last) {
  if (!move_window(last)) {
    failed_ = true;
    return false;
  }
  return true;
}

namespace {

// The front of a variant family: checks the arguments and the forms, then
// picks the variant by the image's samples per pixel.
template <class Node8, class Node24, class Node32>
RstRead* create_front(RstRead* image, RstRead* reference, int32_t width, int32_t height, const char* where) {
  if (!image || !reference || width <= 0 || height <= 0) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader hi(image), hr(reference);
  if (!image_form(hi) || !reference_and_sizes_fit(hi, hr, width, height)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  switch (hi.samples_per_pixel) {
    case 1: return Node8::create(image, reference, width, height);
    case 3: return Node24::create(image, reference, width, height);
    default: return Node32::create(image, reference, width, height);
  }
}

}  // namespace

namespace {

// What every output pixel of a linear line reads: the upper and lower image
// and reference rows, the lower row's weight a, and the column tables (the
// 1-sample positions, and the byte offsets of C-byte pixels).
struct LinearLine {
  const uint8_t* upper;
  const uint8_t* lower;
  const uint8_t* upper_ref;
  const uint8_t* lower_ref;
  int32_t a;
  const int32_t* single;
  const int32_t* multi;
};

// Where eight output columns read their taps, in the vector route: each half
// of a register takes four columns, and a column's lane shuffles its taps
// (image_index) and reference values (reference_index) out of the sixteen
// bytes from its half's first tap (image_base, reference_base). near says
// whether every column's taps lie within those sixteen bytes.
struct ColumnWindows {
  uint8_t image_index[32];
  uint8_t reference_index[32];
  int32_t image_base[2];
  int32_t reference_base[2];
  int32_t near;
};

}  // namespace

// Eight output columns of a linear line: their windows and fractions.
struct RstScaleMaskRefLI::Columns {
  ColumnWindows windows;
  int32_t fraction[8];
};

// Eight output columns of a cubic line: their windows (every tap of a row
// of 1-byte pixels in a lane; each tap of C-byte pixels read from its own
// place), and the columns' tap weights and tap distances.
struct RstScaleMaskRefCC::Columns {
  ColumnWindows windows;
  int32_t weight[4][8];
  int32_t column_distance[4][8];
  // The weights of taps 0 and 2, and of 1 and 3, as 16-bit pairs for the
  // gray route: Keys' kernel keeps every weight within -4096..4096.
  int32_t weight_pairs[2][8];
};

namespace {

using LinearColumns = RstScaleMaskRefLI::Columns;
using CubicColumns = RstScaleMaskRefCC::Columns;

// The byte indices of a lane of a shuffle from the half's first tap (from
// bytes on): samples 0..C-1 (C = 1 and taps: bytes 0..taps-1), none past.
template <uint32_t C>
void put_index(uint8_t* index, uint32_t from, uint32_t taps) {
  for (uint32_t b = 0; b < 4; ++b) index[b] = b < (C == 1 ? taps : C) ? uint8_t((from + b) & 15) : uint8_t(0x80);
}

// Column k of eight whose first tap lies at byte ie of the image rows and ri
// of the reference rows: image_taps taps of 1-byte pixels in its lane (or
// the samples of one tap of C-byte pixels) and reference_taps reference
// values. Columns are placed in order, after near was set.
template <uint32_t C>
void place_column(ColumnWindows& c, uint32_t k, uint32_t ie, uint32_t ri, uint32_t image_taps,
                  uint32_t reference_taps) {
  const uint32_t half = k / 4, lane = k % 4;
  if (lane == 0) {
    c.image_base[half] = int32_t(ie);
    c.reference_base[half] = int32_t(ri);
  }
  const uint32_t image_from = ie - uint32_t(c.image_base[half]);
  const uint32_t reference_from = ri - uint32_t(c.reference_base[half]);
  if (image_from + 3 > 15 || reference_from + reference_taps - 1 > 15) c.near = 0;
  put_index<C>(c.image_index + 16 * half + 4 * lane, image_from, image_taps);
  put_index<1>(c.reference_index + 16 * half + 4 * lane, reference_from, reference_taps);
}

// The columns of the whole eights of a line of width output columns. The
// left taps come from the windows, the right ones likewise from C bytes on.
template <uint32_t C>
void make_linear_columns(const int32_t* single, const int32_t* multi, uint32_t width, LinearColumns* groups) {
  for (uint32_t g = 0; g < width / 8; ++g) {
    LinearColumns& c = groups[g];
    c.windows.near = 1;
    for (uint32_t k = 0; k < 8; ++k) {
      const uint32_t e = uint32_t(single[g * 8 + k]);
      const uint32_t ri = e >> 12, ie = C == 1 ? ri : uint32_t(multi[g * 8 + k]) >> 12;
      place_column<C>(c.windows, k, ie, ri, 1, 2);
      c.fraction[k] = int32_t(e & 0xFFF);
    }
  }
}

// Output pixel j of a linear line, its C samples at out.
template <uint32_t C>
inline void linear_pixel(const LinearLine& l, uint32_t j, uint8_t* out) {
  const uint32_t e = uint32_t(l.single[j]);
  const uint32_t ri = e >> 12;
  const int32_t fx = int32_t(e & 0xFFF);
  const uint32_t ie = C == 1 ? ri : uint32_t(l.multi[j]) >> 12;
  const int32_t a = l.a;
  const int32_t w[4] = {m12(4096 - a, 4096 - fx), m12(4096 - a, fx), m12(a, 4096 - fx), m12(a, fx)};
  const uint8_t* p[4] = {l.upper + ie, l.upper + ie + C, l.lower + ie, l.lower + ie + C};
  const unsigned usable = unsigned(l.upper_ref[ri] == 255) | unsigned(l.upper_ref[ri + 1] == 255) << 1 |
                          unsigned(l.lower_ref[ri] == 255) << 2 | unsigned(l.lower_ref[ri + 1] == 255) << 3;
  if (usable != 0 && usable != 15) {
    // Taps the mask excludes take the value of the usable tap of the
    // smallest weight.
    int k = -1;
    for (int t = 0; t < 4; ++t)
      if ((usable >> t & 1) && (k < 0 || w[t] < w[k])) k = t;
    for (int t = 0; t < 4; ++t)
      if (!(usable >> t & 1)) p[t] = p[k];
  }
  for (uint32_t q = 0; q < C; ++q)
    out[q] = uint8_t((w[0] * p[0][q] + w[1] * p[1][q] + w[2] * p[2][q] + w[3] * p[3][q] + 2048) >> 12);
}

// What every output pixel of a cubic line reads: the four image and
// reference rows of the window, the rows' distances from the line and their
// weights, and the column tables (5 entries a column).
struct CubicLine {
  const uint8_t* rows[4];
  const uint8_t* refs[4];
  int32_t row_distance[4];
  int32_t row_weight[4];
  const int32_t* cubic;
  const int32_t* distance;
};

// The columns of the whole eights of a line of width output columns, from
// the tables of C-byte pixels.
template <uint32_t C>
void make_cubic_columns(const int32_t* cubic, const int32_t* distance, uint32_t width, CubicColumns* groups) {
  for (uint32_t g = 0; g < width / 8; ++g) {
    CubicColumns& c = groups[g];
    c.windows.near = 1;
    for (uint32_t k = 0; k < 8; ++k) {
      const int32_t* e = cubic + size_t(g * 8 + k) * 5;
      const int32_t* d = distance + size_t(g * 8 + k) * 5;
      place_column<C>(c.windows, k, uint32_t(e[0]) >> 12, uint32_t(d[0]) >> 12, 4, 4);
      for (int x = 0; x < 4; ++x) {
        c.weight[x][k] = e[1 + x];
        c.column_distance[x][k] = d[1 + x];
      }
    }
    for (uint32_t k = 0; k < 8; ++k)
      for (int x = 0; x < 2; ++x)
        c.weight_pairs[x][k] = int32_t(uint32_t(uint16_t(c.weight[x][k])) | (uint32_t(c.weight[x + 2][k]) << 16));
  }
}

// Room for the column groups of a line of width columns in the vector
// route; -1 at where when there is no memory.
template <class T>
bool make_room(std::vector<T>& groups, uint32_t width, const char* where) {
  try {
    if (RstAllocFault::next_fails()) throw std::bad_alloc();
    groups.assign(width / 8, T{});
  } catch (const std::bad_alloc&) {
    rst_report_no_memory(where);
    return false;
  }
  return true;
}

// Output pixel j of a cubic line, its C samples at out.
template <uint32_t C>
inline void cubic_pixel(const CubicLine& l, uint32_t j, uint8_t* out) {
  const int32_t* cubic = l.cubic + size_t(j) * 5;
  const int32_t* distance = l.distance + size_t(j) * 5;
  const uint32_t ie = uint32_t(cubic[0]) >> 12;
  const uint32_t ri = uint32_t(distance[0]) >> 12;
  const uint8_t* p[16];
  unsigned usable = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      p[y * 4 + x] = l.rows[y] + ie + uint32_t(x) * C;
      usable |= unsigned(l.refs[y][ri + uint32_t(x)] == 0) << (y * 4 + x);
    }
  if (usable != 0 && usable != 0xFFFF) {
    // Taps the mask excludes take the value of the usable tap nearest the
    // output position.
    int k = -1;
    int32_t best = 0;
    for (int t = 0; t < 16; ++t) {
      if (!(usable >> t & 1)) continue;
      const int32_t d = m12(l.row_distance[t / 4], distance[1 + t % 4]);
      if (k < 0 || d < best) k = t, best = d;
    }
    for (int t = 0; t < 16; ++t)
      if (!(usable >> t & 1)) p[t] = p[k];
  }
  for (uint32_t q = 0; q < C; ++q) {
    int64_t total = 0;
    for (int y = 0; y < 4; ++y) {
      const int32_t s =
          cubic[1] * p[y * 4][q] + cubic[2] * p[y * 4 + 1][q] + cubic[3] * p[y * 4 + 2][q] + cubic[4] * p[y * 4 + 3][q];
      total += m12(l.row_weight[y], s);
    }
    const int64_t v = (total + 2048) >> 12;
    out[q] = uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : v);
  }
}

#if PK_MASK_REF_AVX2

bool vectors_on() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && !vectors_turned_off.load(std::memory_order_relaxed);
}

// m12(weight, s) in each lane: the exact 64-bit products of the even and
// the odd lanes, bits 12 to 43 of each.
__attribute__((target("avx2"))) inline __m256i m12_lanes(__m256i s, __m256i weight) {
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(s, weight), 12);
  const __m256i odd = _mm256_slli_epi64(_mm256_srli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(s, 32), weight), 12), 32);
  return _mm256_blend_epi32(even, odd, 0xAA);
}

// Sixteen bytes from each of two places, one a half.
__attribute__((target("avx2"))) inline __m256i load_halves(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Eight pixels of C samples, each sample a lane of value[q] in 0..255.
template <uint32_t C>
__attribute__((target("avx2"))) inline void store_pixels(const __m256i* value, uint8_t* out) {
  if (C == 1) {
    const __m256i words = _mm256_packus_epi32(value[0], value[0]);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const __m256i both = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(both));
    return;
  }
  __m256i pixels = value[0];
#pragma GCC unroll 4
  for (uint32_t q = 1; q < C; ++q) pixels = _mm256_or_si256(pixels, _mm256_slli_epi32(value[q], int(8 * q)));
  if (C == 4) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pixels);
    return;
  }
  // Three bytes of each pixel, twelve a half; the halves go out through a
  // buffer so that nothing is written past the eight pixels.
  const __m256i packed =
      _mm256_shuffle_epi8(pixels, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                                   5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
  alignas(32) uint8_t halves[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(halves), packed);
  std::memcpy(out, halves, 12);
  std::memcpy(out + 12, halves + 16, 12);
}

// The sample bytes of C-byte pixels (byte q of each lane holds sample q).
template <uint32_t C>
__attribute__((target("avx2"))) inline void split_samples(__m256i values, __m256i* sample) {
#pragma GCC unroll 4
  for (uint32_t q = 0; q < C; ++q)
    sample[q] = _mm256_and_si256(_mm256_srli_epi32(values, int(8 * q)), _mm256_set1_epi32(0xFF));
}

// Excluded taps take the value of a chosen usable tap, in the lanes marked
// mixed (some taps usable, not all): the usable tap of the smallest key,
// the first of them on a tie. Keys are below 2^19 (weights up to 4096,
// products of distances up to 16384) and N at most 16.
template <int N, uint32_t C>
__attribute__((target("avx2"))) inline void replace_excluded(const __m256i* usable, const __m256i* key,
                                                             __m256i (*tap)[C], __m256i mixed) {
  if constexpr (C == 1 && N == 16) {
    // One sample of sixteen taps: each usable tap's key, index and value
    // packed in one int (key from bit 12 on, index in bits 8-11, value in
    // the low byte), excluded taps all ones, so that a tree of unsigned
    // minimums finds the chosen tap, the first on a tie, without a chain of
    // sixteen selects. (Four taps are quicker by the chain.)
    __m256i packed[N];
#pragma GCC unroll 16
    for (int t = 0; t < N; ++t)
      packed[t] = _mm256_or_si256(
          _mm256_or_si256(_mm256_slli_epi32(key[t], 12), _mm256_or_si256(tap[t][0], _mm256_set1_epi32(t << 8))),
          _mm256_andnot_si256(usable[t], _mm256_set1_epi32(-1)));
#pragma GCC unroll 4
    for (int step = 1; step < N; step *= 2) {
#pragma GCC unroll 8
      for (int t = 0; t + step < N; t += 2 * step) packed[t] = _mm256_min_epu32(packed[t], packed[t + step]);
    }
    const __m256i best = _mm256_and_si256(packed[0], _mm256_set1_epi32(0xFF));
#pragma GCC unroll 16
    for (int t = 0; t < N; ++t) tap[t][0] = _mm256_blendv_epi8(tap[t][0], best, _mm256_andnot_si256(usable[t], mixed));
    return;
  }
  __m256i best = _mm256_set1_epi32(INT32_MAX);
  __m256i best_value[C];
#pragma GCC unroll 4
  for (uint32_t q = 0; q < C; ++q) best_value[q] = _mm256_setzero_si256();
#pragma GCC unroll 16
  for (int t = 0; t < N; ++t) {
    const __m256i take = _mm256_and_si256(usable[t], _mm256_cmpgt_epi32(best, key[t]));
    best = _mm256_blendv_epi8(best, key[t], take);
#pragma GCC unroll 4
    for (uint32_t q = 0; q < C; ++q) best_value[q] = _mm256_blendv_epi8(best_value[q], tap[t][q], take);
  }
#pragma GCC unroll 16
  for (int t = 0; t < N; ++t) {
    const __m256i replace = _mm256_andnot_si256(usable[t], mixed);
#pragma GCC unroll 4
    for (uint32_t q = 0; q < C; ++q) tap[t][q] = _mm256_blendv_epi8(tap[t][q], best_value[q], replace);
  }
}

// The pixels of a linear line eight at a time, as linear_pixel makes each,
// in the way of the cubic route: a row's left taps by a load a half and a
// shuffle, its right taps the same from C bytes on. Eight columns whose taps
// lie further apart (a reduction) are made pixel by pixel.
template <uint32_t C>
__attribute__((target("avx2"))) void linear_pixels_avx2(const LinearLine& l, const LinearColumns* groups,
                                                        uint32_t group_count, uint8_t* line) {
  const __m256i full = _mm256_set1_epi32(255);
  const __m256i whole = _mm256_set1_epi32(4096);
  const __m256i lower_weight = _mm256_set1_epi32(l.a);
  const __m256i upper_weight = _mm256_set1_epi32(4096 - l.a);
  const uint8_t* rows[2] = {l.upper, l.lower};
  const uint8_t* refs[2] = {l.upper_ref, l.lower_ref};
  for (uint32_t g = 0; g < group_count; ++g) {
    const LinearColumns& c = groups[g];
    uint8_t* out = line + size_t(g) * 8 * C;
    if (!c.windows.near) {
      for (uint32_t k = 0; k < 8; ++k) linear_pixel<C>(l, g * 8 + k, out + k * C);
      continue;
    }
    const __m256i image_index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.windows.image_index));
    const __m256i reference_index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.windows.reference_index));
    const __m256i fx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.fraction));
    const __m256i left = _mm256_sub_epi32(whole, fx);
    // Products of at most 4096 by 4096: exact in 32 bits.
    const __m256i weight[4] = {_mm256_srai_epi32(_mm256_mullo_epi32(upper_weight, left), 12),
                               _mm256_srai_epi32(_mm256_mullo_epi32(upper_weight, fx), 12),
                               _mm256_srai_epi32(_mm256_mullo_epi32(lower_weight, left), 12),
                               _mm256_srai_epi32(_mm256_mullo_epi32(lower_weight, fx), 12)};
    __m256i usable[4];
    __m256i tap[4][C];
#pragma GCC unroll 2
    for (int y = 0; y < 2; ++y) {
      const __m256i ref = _mm256_shuffle_epi8(
          load_halves(refs[y] + c.windows.reference_base[0], refs[y] + c.windows.reference_base[1]), reference_index);
      usable[2 * y] = _mm256_cmpeq_epi32(_mm256_and_si256(ref, _mm256_set1_epi32(0xFF)), full);
      usable[2 * y + 1] =
          _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_srli_epi32(ref, 8), _mm256_set1_epi32(0xFF)), full);
#pragma GCC unroll 2
      for (int x = 0; x < 2; ++x) {
        const uint8_t* at = rows[y] + uint32_t(x) * C;
        split_samples<C>(
            _mm256_shuffle_epi8(load_halves(at + c.windows.image_base[0], at + c.windows.image_base[1]), image_index),
            tap[2 * y + x]);
      }
    }
    const __m256i all =
        _mm256_and_si256(_mm256_and_si256(usable[0], usable[1]), _mm256_and_si256(usable[2], usable[3]));
    const __m256i some = _mm256_or_si256(_mm256_or_si256(usable[0], usable[1]), _mm256_or_si256(usable[2], usable[3]));
    // Lanes with some usable taps and not all take the value of the usable
    // tap of the smallest weight (the first on a tie) for their excluded
    // taps.
    const __m256i mixed = _mm256_andnot_si256(all, some);
    if (!_mm256_testz_si256(mixed, mixed)) replace_excluded<4, C>(usable, weight, tap, mixed);
    // The weights sum to at most 4096, so every result fits a byte.
    __m256i value[C];
#pragma GCC unroll 4
    for (uint32_t q = 0; q < C; ++q) {
      const __m256i sum = _mm256_add_epi32(
          _mm256_add_epi32(_mm256_mullo_epi32(weight[0], tap[0][q]), _mm256_mullo_epi32(weight[1], tap[1][q])),
          _mm256_add_epi32(_mm256_mullo_epi32(weight[2], tap[2][q]), _mm256_mullo_epi32(weight[3], tap[3][q])));
      value[q] = _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(2048)), 12);
    }
    store_pixels<C>(value, out);
  }
}

// Eight gray pixels of a cubic line whose taps are all usable or all
// excluded, in every lane: no tap is replaced, and each row's sum of four
// taps takes two multiply-adds of 16-bit pairs (taps 0 and 2, 1 and 3),
// exact as the products of 32 bits are. False, with nothing written, when
// some pixel has both usable and excluded taps.
__attribute__((target("avx2"))) inline bool cubic_gray_unmixed(const CubicLine& l, const CubicColumns& c,
                                                               uint8_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i reference_index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.windows.reference_index));
  // A lane's four bytes are its pixel's references in a row: all usable
  // where every byte of every row is 0, some where any byte is.
  __m256i any_reference = zero, any_usable = zero;
#pragma GCC unroll 4
  for (int y = 0; y < 4; ++y) {
    const __m256i refs = _mm256_shuffle_epi8(
        load_halves(l.refs[y] + c.windows.reference_base[0], l.refs[y] + c.windows.reference_base[1]), reference_index);
    any_reference = _mm256_or_si256(any_reference, refs);
    any_usable = _mm256_or_si256(any_usable, _mm256_cmpeq_epi8(refs, zero));
  }
  const __m256i all = _mm256_cmpeq_epi32(any_reference, zero);
  const __m256i none = _mm256_cmpeq_epi32(any_usable, zero);
  const __m256i mixed = _mm256_andnot_si256(_mm256_or_si256(all, none), _mm256_set1_epi32(-1));
  if (!_mm256_testz_si256(mixed, mixed)) return false;
  const __m256i image_index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.windows.image_index));
  const __m256i even_weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.weight_pairs[0]));
  const __m256i odd_weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.weight_pairs[1]));
  const __m256i low_bytes = _mm256_set1_epi16(0xFF);
  __m256i total = zero;
#pragma GCC unroll 4
  for (int y = 0; y < 4; ++y) {
    const uint8_t* row = l.rows[y];
    const __m256i values =
        _mm256_shuffle_epi8(load_halves(row + c.windows.image_base[0], row + c.windows.image_base[1]), image_index);
    const __m256i s = _mm256_add_epi32(_mm256_madd_epi16(_mm256_and_si256(values, low_bytes), even_weights),
                                       _mm256_madd_epi16(_mm256_srli_epi16(values, 8), odd_weights));
    total = _mm256_add_epi32(total, m12_lanes(s, _mm256_set1_epi32(l.row_weight[y])));
  }
  const __m256i v = _mm256_srai_epi32(_mm256_add_epi32(total, _mm256_set1_epi32(2048)), 12);
  const __m256i value = _mm256_min_epi32(_mm256_max_epi32(v, zero), _mm256_set1_epi32(255));
  store_pixels<1>(&value, out);
  return true;
}

// The pixels of a cubic line eight at a time, as cubic_pixel makes each.
// Each half of a register holds four output pixels, whose taps lie within
// sixteen bytes of the first one's in an enlargement, so a row's taps and
// reference values come by a load a half and a byte shuffle (a load a tap
// for 3- and 4-byte pixels). The substitution of excluded taps runs in the
// lanes only where some output pixel of the eight needs it. Eight columns
// whose taps lie further apart are made pixel by pixel.
template <uint32_t C>
__attribute__((target("avx2"))) void cubic_pixels_avx2(const CubicLine& l, const CubicColumns* groups,
                                                       uint32_t group_count, uint8_t* line) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i ones = _mm256_set1_epi32(-1);
  const __m256i low_byte = _mm256_set1_epi32(0xFF);
  for (uint32_t g = 0; g < group_count; ++g) {
    const CubicColumns& c = groups[g];
    uint8_t* out = line + size_t(g) * 8 * C;
    if (!c.windows.near) {
      for (uint32_t k = 0; k < 8; ++k) cubic_pixel<C>(l, g * 8 + k, out + k * C);
      continue;
    }
    if (C == 1 && cubic_gray_unmixed(l, c, out)) continue;
    const __m256i image_index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.windows.image_index));
    const __m256i reference_index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.windows.reference_index));
    __m256i usable[16];
    __m256i tap[16][C];
    __m256i all = ones, some = zero;
#pragma GCC unroll 4
    for (int y = 0; y < 4; ++y) {
      const __m256i refs = _mm256_shuffle_epi8(
          load_halves(l.refs[y] + c.windows.reference_base[0], l.refs[y] + c.windows.reference_base[1]),
          reference_index);
#pragma GCC unroll 4
      for (int x = 0; x < 4; ++x) {
        const __m256i u = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_srli_epi32(refs, 8 * x), low_byte), zero);
        usable[y * 4 + x] = u;
        all = _mm256_and_si256(all, u);
        some = _mm256_or_si256(some, u);
      }
      const uint8_t* row = l.rows[y];
      if (C == 1) {
        const __m256i values =
            _mm256_shuffle_epi8(load_halves(row + c.windows.image_base[0], row + c.windows.image_base[1]), image_index);
#pragma GCC unroll 4
        for (int x = 0; x < 4; ++x) tap[y * 4 + x][0] = _mm256_and_si256(_mm256_srli_epi32(values, 8 * x), low_byte);
      } else {
#pragma GCC unroll 4
        for (int x = 0; x < 4; ++x) {
          const uint32_t at = uint32_t(x) * C;
          const __m256i values = _mm256_shuffle_epi8(
              load_halves(row + c.windows.image_base[0] + at, row + c.windows.image_base[1] + at), image_index);
          split_samples<C>(values, tap[y * 4 + x]);
        }
      }
    }
    // Lanes with some usable taps and not all take the nearest usable
    // tap's value for their excluded taps; the first tap wins a tie.
    const __m256i mixed = _mm256_andnot_si256(all, some);
    if (!_mm256_testz_si256(mixed, mixed)) {
      // Distances are at most 8192 each, so their products fit 32 bits.
      __m256i distance[16];
#pragma GCC unroll 16
      for (int t = 0; t < 16; ++t)
        distance[t] = _mm256_srai_epi32(
            _mm256_mullo_epi32(_mm256_set1_epi32(l.row_distance[t / 4]),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.column_distance[t % 4]))),
            12);
      replace_excluded<16, C>(usable, distance, tap, mixed);
    }
    __m256i weight[4];
#pragma GCC unroll 4
    for (int x = 0; x < 4; ++x) weight[x] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.weight[x]));
    __m256i value[C];
#pragma GCC unroll 4
    for (uint32_t q = 0; q < C; ++q) {
      __m256i total = zero;
#pragma GCC unroll 4
      for (int y = 0; y < 4; ++y) {
        const __m256i s = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(weight[0], tap[y * 4][q]),
                                                            _mm256_mullo_epi32(weight[1], tap[y * 4 + 1][q])),
                                           _mm256_add_epi32(_mm256_mullo_epi32(weight[2], tap[y * 4 + 2][q]),
                                                            _mm256_mullo_epi32(weight[3], tap[y * 4 + 3][q])));
        total = _mm256_add_epi32(total, m12_lanes(s, _mm256_set1_epi32(l.row_weight[y])));
      }
      const __m256i v = _mm256_srai_epi32(_mm256_add_epi32(total, _mm256_set1_epi32(2048)), 12);
      value[q] = _mm256_min_epi32(_mm256_max_epi32(v, zero), _mm256_set1_epi32(255));
    }
    store_pixels<C>(value, out);
  }
}

#else

bool vectors_on() { return false; }

template <uint32_t C>
void linear_pixels_avx2(const LinearLine&, const LinearColumns*, uint32_t, uint8_t*) {}

template <uint32_t C>
void cubic_pixels_avx2(const CubicLine&, const CubicColumns*, uint32_t, uint8_t*) {}

#endif

}  // namespace

// --- linear interpolation ---

RstRead* RstScaleMaskRefLI::create(RstRead* image, RstRead* reference, int32_t width, int32_t height) {
  return create_front<RstScaleMaskRefLI8, RstScaleMaskRefLI24, RstScaleMaskRefLI32>(image, reference, width, height,
                                                                                    rst_where<kReport, "create()">);
}

RstScaleMaskRefLI::RstScaleMaskRefLI(const std::vector<RstRead*>& inputs, int32_t width, int32_t height)
    : RstScaleMaskRefBasic(inputs, width, height, 1) {}

RstScaleMaskRefLI::~RstScaleMaskRefLI() = default;

bool RstScaleMaskRefLI::initiate() {
  if (!allocate_rows(2, rst_where<kReport, "initiate()">)) return false;
  if (!RstScaleWidthLI::make_table(image_width_, int32_t(width_), 1, single_table_)) return false;
  if (samples_ > 1 && !RstScaleWidthLI::make_table(image_width_, int32_t(width_), samples_, samples_table_))
    return false;
  if (!vectors_on() || width_ < 8) return true;
  if (!make_room(column_groups_, width_, rst_where<kReport, "initiate()">)) return false;
  LinearColumns* groups = column_groups_.data();
  const int32_t* single = single_table_.data();
  if (samples_ == 1) make_linear_columns<1>(single, single, width_, groups);
  else if (samples_ == 3) make_linear_columns<3>(single, samples_table_.data(), width_, groups);
  else make_linear_columns<4>(single, samples_table_.data(), width_, groups);
  return true;
}

bool RstScaleMaskRefLI::fill_window() {
  consumed_ = 0;
  next_source_row_ = 0;
  if (!move_window(1)) return false;
  vertical_step_ = (image_height_ << 12) / height_;
  vertical_position_ = vertical_step_ / 2 + 2048;
  filled_ = true;
  return true;
}

template <uint32_t C>
int RstScaleMaskRefLI::scale(uint8_t* line) {
  if (failed_ || produced_ >= height_) return 0;
  if (!filled_ && !fill_window()) {
    failed_ = true;
    return 0;
  }
  const uint32_t r = vertical_position_ >> 12;
  if (!prepare_line(std::min<int64_t>(int64_t(r) + 1, int64_t(image_height_) + 1))) return 0;
  LinearLine l{image_rows_[0],
               image_rows_[1],
               reference_rows_[0],
               reference_rows_[1],
               int32_t(vertical_position_ & 0xFFF),
               single_table_.data(),
               C > 1 ? samples_table_.data() : single_table_.data()};
  if (r == 0 || r >= image_height_) {
    // Above the first or below the last row: the lower row alone.
    l.upper = l.lower;
    l.upper_ref = l.lower_ref;
    l.a = 4096;
  }
  uint32_t j = 0;
  if (!column_groups_.empty() && vectors_on()) {
    j = width_ / 8 * 8;
    linear_pixels_avx2<C>(l, column_groups_.data(), width_ / 8, line);
  }
  for (; j < width_; ++j) linear_pixel<C>(l, j, line + size_t(j) * C);
  vertical_position_ += vertical_step_;
  ++produced_;
  return int(output_line_size_);
}

// --- cubic convolution ---

RstRead* RstScaleMaskRefCC::create(RstRead* image, RstRead* reference, int32_t width, int32_t height) {
  return create_front<RstScaleMaskRefCC8, RstScaleMaskRefCC24, RstScaleMaskRefCC32>(image, reference, width, height,
                                                                                    rst_where<kReport, "create()">);
}

bool RstScaleMaskRefCC::make_distance_table(uint32_t image_width, uint32_t width, std::vector<int32_t>& table) {
  try {
    if (RstAllocFault::next_fails()) throw std::bad_alloc();
    table.assign(size_t(width) * 5, 0);
  } catch (const std::bad_alloc&) {
    rst_report_no_memory(rst_where<kReport, "make_distance_table()">);
    return false;
  }
  const uint32_t step = (image_width << 12) / width;
  uint32_t p = step / 2 + 6144;
  for (uint32_t j = 0; j < width; ++j, p += step) {
    const int32_t f = int32_t(p & 0xFFF);
    int32_t* e = table.data() + size_t(j) * 5;
    e[0] = int32_t(p & ~0xFFFu) - 4096;
    e[1] = f + 4096;
    e[2] = f;
    e[3] = 4096 - f;
    e[4] = 8192 - f;
  }
  return true;
}

RstScaleMaskRefCC::RstScaleMaskRefCC(const std::vector<RstRead*>& inputs, int32_t width, int32_t height)
    : RstScaleMaskRefBasic(inputs, width, height, 2) {}

RstScaleMaskRefCC::~RstScaleMaskRefCC() = default;

bool RstScaleMaskRefCC::initiate() {
  if (!allocate_rows(4, rst_where<kReport, "initiate()">)) return false;
  if (!RstScaleWidthCC::make_table(image_width_, int32_t(width_), samples_, cubic_table_)) return false;
  if (!make_distance_table(image_width_, width_, distance_table_)) return false;
  if (!vectors_on() || width_ < 8) return true;
  if (!make_room(column_groups_, width_, rst_where<kReport, "initiate()">)) return false;
  CubicColumns* groups = column_groups_.data();
  if (samples_ == 1) make_cubic_columns<1>(cubic_table_.data(), distance_table_.data(), width_, groups);
  else if (samples_ == 3) make_cubic_columns<3>(cubic_table_.data(), distance_table_.data(), width_, groups);
  else make_cubic_columns<4>(cubic_table_.data(), distance_table_.data(), width_, groups);
  return true;
}

bool RstScaleMaskRefCC::fill_window() {
  consumed_ = 0;
  next_source_row_ = 0;
  if (!move_window(3)) return false;
  vertical_step_ = (image_height_ << 12) / height_;
  vertical_position_ = vertical_step_ / 2 + 6144;
  filled_ = true;
  return true;
}

void rst_scale_mask_ref_turn_off_vectors(bool off) { vectors_turned_off.store(off, std::memory_order_relaxed); }

template <uint32_t C>
int RstScaleMaskRefCC::scale(uint8_t* line) {
  if (failed_ || produced_ >= height_) return 0;
  if (!filled_ && !fill_window()) {
    failed_ = true;
    return 0;
  }
  const uint32_t r = vertical_position_ >> 12;
  // The window holds bordered rows r - 1 to r + 2.
  if (!prepare_line(int64_t(r) + 2)) return 0;
  const int32_t f = int32_t(vertical_position_ & 0xFFF);
  CubicLine l;
  const int32_t row_distance[4] = {4096 + f, f, 4096 - f, 8192 - f};
  for (int y = 0; y < 4; ++y) {
    l.rows[y] = image_rows_[size_t(y)];
    l.refs[y] = reference_rows_[size_t(y)];
    l.row_distance[y] = row_distance[y];
    l.row_weight[y] = cubic_weight(row_distance[y]);
  }
  l.cubic = cubic_table_.data();
  l.distance = distance_table_.data();
  uint32_t j = 0;
  if (!column_groups_.empty() && vectors_on()) {
    j = width_ / 8 * 8;
    cubic_pixels_avx2<C>(l, column_groups_.data(), width_ / 8, line);
  }
  for (; j < width_; ++j) cubic_pixel<C>(l, j, line + size_t(j) * C);
  vertical_position_ += vertical_step_;
  ++produced_;
  return int(output_line_size_);
}

// --- pixel sizes ---

template <class Method, uint32_t C>
RstRead* RstScaleMaskRefN<Method, C>::create(RstRead* image, RstRead* reference, int32_t width, int32_t height) {
  return create_variant<RstScaleMaskRefN, C>(image, reference, width, height, rst_where<kReport, "create()">);
}

template <class Method, uint32_t C>
int RstScaleMaskRefN<Method, C>::read(uint8_t* line) {
  return this->template scale<C>(line);
}

template class RstScaleMaskRefN<RstScaleMaskRefLI, 1>;
template class RstScaleMaskRefN<RstScaleMaskRefLI, 3>;
template class RstScaleMaskRefN<RstScaleMaskRefLI, 4>;
template class RstScaleMaskRefN<RstScaleMaskRefCC, 1>;
template class RstScaleMaskRefN<RstScaleMaskRefCC, 3>;
template class RstScaleMaskRefN<RstScaleMaskRefCC, 4>;
