// The cross-kernel pattern match and the line extraction chain around it.
#include "raster/mrc/segment/rst_extract_line.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/scale/rst_scale.h"

namespace {

const char* const kMatchCreate = rst_where<RstSivraPatternMatch::kReport, "create()">;

// Set by tests to hold the cell-by-cell route against the column sums.
bool by_cells = false;

// clang-format off
const int32_t kType1[25] = {
     0,  0, -1,  0,  0,
     0,  0,  1,  0,  0,
    -3,  3, 255, 4, -4,
     0,  0,  2,  0,  0,
     0,  0, -2,  0,  0,
};
const int32_t kType2[49] = {
     0,  0,  -1,  -1,  -1,  0,  0,
     0,  0,   1,   1,   1,  0,  0,
    -3,  3, 255, 255, 255,  4, -4,
    -3,  3, 255, 255, 255,  4, -4,
    -3,  3, 255, 255, 255,  4, -4,
     0,  0,   2,   2,   2,  0,  0,
     0,  0,  -2,  -2,  -2,  0,  0,
};
// clang-format on

bool gray8(RstRead* source) {
  RstHeader h(source);
  return h.bits_per_sample == 8 && h.samples_per_pixel == 1 && h.sample_kind == RstSampleKind::unsigned_int &&
         h.data_form == RstDataForm::raw && !h.colormap;
}

// A kernel the match can walk: square, odd, anchored at its centre, at least
// 3 x 3, with centre cells and cells of every inner side (their means divide
// by their counts).
bool usable_kernel(const RstKernel& k) {
  if (!k.has_weights() || k.width != k.height || k.width < 3 || k.width % 2 == 0) return false;
  if (k.anchor_x != (k.width - 1) / 2 || k.anchor_y != k.anchor_x) return false;
  bool seen[5] = {};
  for (int32_t i = 0; i < k.width * k.height; ++i) {
    int32_t code = k.weights()[i];
    if (code == RstSivraPatternMatch::kCentre) seen[0] = true;
    else if (code >= 1 && code <= 4) seen[code] = true;
  }
  return seen[0] && seen[1] && seen[2] && seen[3] && seen[4];
}

// The group sums and counts of one window: centre, inner and outer sides.
struct GroupSums {
  const int32_t* s_in;
  const int32_t* n_in;
  const int32_t* s_out;
  const int32_t* n_out;
  int32_t s_c;
  int32_t n_c;
};

// The corner test of side d for the window at x (rows, k x k cells; the
// group sums and counts as match_pixel made them): P from the far outer
// side, Q the corner's block, R the near side; a < b takes the left-hand
// corner. True with the corner block's side when it matches.
bool corner_match(const uint8_t* const* rows, int32_t x, int32_t k, int32_t d, const GroupSums& g, int32_t t2,
                  int32_t t3, bool& upper, bool& left) {
  const int32_t *s_in = g.s_in, *n_in = g.n_in, *s_out = g.s_out, *n_out = g.n_out;
  const int32_t s_c = g.s_c, n_c = g.n_c;
  auto pix = [&](int32_t r, int32_t c) -> int32_t { return rows[r][x + c]; };
  const int32_t in = k - 2, edge = k - 1;
  int32_t a, b, q, r;
  bool first;
  switch (d) {
    case 1:
      a = (pix(edge, 1) + s_out[2]) / (n_out[2] + 1);
      b = (pix(edge, in) + s_out[2]) / (n_out[2] + 1);
      first = a < b;
      if (first) {
        q = (pix(in, 1) + s_in[3] + s_in[2] + s_c) / (n_in[3] + n_in[2] + n_c + 1);
        r = (pix(1, 1) + s_in[1]) / (n_in[1] + 1);
      } else {
        q = (pix(in, in) + s_in[4] + s_in[2] + s_c) / (n_in[4] + n_in[2] + n_c + 1);
        r = (pix(1, in) + s_in[1]) / (n_in[1] + 1);
      }
      break;
    case 2:
      a = (pix(0, 1) + s_out[1]) / (n_out[1] + 1);
      b = (pix(0, in) + s_out[1]) / (n_out[1] + 1);
      first = a < b;
      if (first) {
        q = (pix(1, 1) + s_in[1] + s_in[3] + s_c) / (n_in[1] + n_in[3] + n_c + 1);
        r = (pix(in, 1) + s_in[2]) / (n_in[2] + 1);
      } else {
        q = (pix(1, in) + s_in[1] + s_in[4] + s_c) / (n_in[1] + n_in[4] + n_c + 1);
        r = (pix(in, in) + s_in[2]) / (n_in[2] + 1);
      }
      break;
    case 3:
      a = (pix(1, edge) + s_out[4]) / (n_out[4] + 1);
      b = (pix(in, edge) + s_out[4]) / (n_out[4] + 1);
      first = a < b;
      if (first) {
        q = (pix(1, in) + s_in[1] + s_in[4] + s_c) / (n_in[1] + n_in[4] + n_c + 1);
        r = (pix(1, 1) + s_in[3]) / (n_in[3] + 1);
      } else {
        q = (pix(in, in) + s_in[4] + s_in[2] + s_c) / (n_in[4] + n_in[2] + n_c + 1);
        r = (pix(in, 1) + s_in[3]) / (n_in[3] + 1);
      }
      break;
    default:
      a = (pix(1, 0) + s_out[3]) / (n_out[3] + 1);
      b = (pix(in, 0) + s_out[3]) / (n_out[3] + 1);
      first = a < b;
      // R reads column 1 here, the same pixel as Q.
      if (first) {
        q = (pix(1, 1) + s_in[3] + s_in[1] + s_c) / (n_in[1] + n_in[3] + n_c + 1);
        r = (pix(1, 1) + s_in[4]) / (n_in[4] + 1);
      } else {
        q = (pix(in, 1) + s_in[3] + s_in[2] + s_c) / (n_in[3] + n_in[2] + n_c + 1);
        r = (pix(in, 1) + s_in[4]) / (n_in[4] + 1);
      }
      break;
  }
  const int32_t p = first ? a : b;
  if (!(q > p && q - p > t2 && std::abs(r - p) <= t3)) return false;
  // Corner blocks: rows 0..n-2 for the upper, 1..n-1 for the lower ones;
  // columns likewise for left and right.
  switch (d) {
    case 1: upper = false, left = first; break;
    case 2: upper = true, left = first; break;
    case 3: upper = first, left = false; break;
    default: upper = first, left = true; break;
  }
  return true;
}

}  // namespace

void RstExtractLine::kernel(uint8_t type, RstKernel& out) {
  if (type == 2) out.set(7, 7, 3, 3, kType2);
  else out.set(5, 5, 2, 2, kType1);
}

RstSivraMatchParams RstExtractLine::parameters(uint8_t type) {
  if (type == 2) return {4, 120, 30, 100, 2};
  return {1, 70, 10, 100, 1};
}

RstRead* RstExtractLine::create(RstRead* source, uint32_t factor, uint8_t type, uint8_t border_flag) {
  const char* where = rst_where<kReport, "create()">;
  if (!source || factor == 0 || (type != 1 && type != 2)) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  if (!gray8(source)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  RstHeader h(source);
  // A page smaller than the reduction on a side is reduced by that side
  // alone: reduced by the factor it would have no pixel left.
  factor =
      uint32_t(std::min<int64_t>({int64_t(factor), std::max<int64_t>(h.width, 1), std::max<int64_t>(h.height, 1)}));
  RstCreateGuard guard(source);
  // Each step holds the one before; a failing step ends what was built, and
  // the guard keeps the source for the caller.
  RstRead* reduced = RstScaleIAR::create(source, factor, factor);
  if (!reduced) return nullptr;
  RstOwner<RstRead> held(reduced != source ? reduced : nullptr);
  RstSivraMatchParams params = parameters(type);
  const uint8_t border = border_flag ? 255 : 0;
  RstRead* match;
  {
    RstKernel k;
    kernel(type, k);
    // The hits spread over 5 x 5 as they are painted.
    match = RstSivraPatternMatch::create(reduced, &k, &border, &params, 2);
  }
  if (!match) return nullptr;
  held.release();
  held.attach(match);
  RstRead* result = RstScaleNN::create(match, h.width, h.height);
  if (!result) return nullptr;
  held.release();
  return rst_create_end(result, guard);
}

// --- pattern match ---

RstSivraPatternMatch* RstSivraPatternMatch::create(RstRead* source, const RstKernel* kernel, const uint8_t* border,
                                                   const RstSivraMatchParams* params, int32_t grow) {
  if (!source || !kernel || !border || !params || !usable_kernel(*kernel) || (params->type != 1 && params->type != 2) ||
      grow < 0 || grow > kMaxGrow) {
    rst_report(RstCode::bad_argument, kMatchCreate);
    return nullptr;
  }
  if (!gray8(source)) {
    rst_report(RstCode::unsupported_form, kMatchCreate);
    return nullptr;
  }
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstSivraPatternMatch>(source, *kernel, *border, *params, grow), guard);
}

RstSivraPatternMatch::RstSivraPatternMatch(RstRead* source, const RstKernel& kernel, uint8_t border,
                                           const RstSivraMatchParams& params, int32_t grow)
    : RstFilter<1>(source, kernel, &border), kernel_(kernel), params_(params), grow_(grow) {
  t_ = params.type == 2 ? 2 : 1;
  n_ = 2 * t_ + 1;
  band_lines_ = n_ + 2 * grow_;
}

RstSivraPatternMatch::~RstSivraPatternMatch() {
  rst_free(band_);
  rst_free(cells_);
  rst_free(cell_at_);
  rst_free(dark_before_);
  rst_free(column_min_);
  rst_free(sums_);
  rst_free(centre_max_);
}

bool RstSivraPatternMatch::initiate() {
  if (!RstFilter<1>::initiate() || !kernel_.has_weights()) return false;
  band_width_ = width_ + n_ - 1 + 2 * grow_;
  const int32_t k = kernel_.width;
  band_ = static_cast<uint8_t*>(rst_calloc(size_t(band_lines_) * size_t(band_width_)));
  cells_ = static_cast<Cell*>(rst_malloc(size_t(k) * size_t(k) * sizeof(Cell)));
  cell_at_ = static_cast<const uint8_t**>(rst_malloc(size_t(k) * size_t(k) * sizeof(uint8_t*)));
  dark_before_ = static_cast<int32_t*>(rst_malloc((size_t(width_) + size_t(k)) * sizeof(int32_t)));
  column_min_ = static_cast<uint8_t*>(rst_malloc(size_t(width_) + size_t(k)));
  if (!band_ || !cells_ || !cell_at_ || !dark_before_ || !column_min_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  // Cells grouped: centre, inner sides 1..4, outer sides 1..4; unknown
  // codes take no part.
  cell_count_ = 0;
  for (int32_t g = 0; g <= 8; ++g) {
    group_[g] = 0;
    for (int32_t r = 0; r < k; ++r)
      for (int32_t c = 0; c < k; ++c) {
        int32_t code = kernel_.weights()[r * k + c];
        int32_t of = code == kCentre ? 0 : (code >= 1 && code <= 4 ? code : (code >= -4 && code <= -1 ? 4 - code : -1));
        if (of != g) continue;
        cells_[cell_count_++] = Cell{r, c, code};
        ++group_[g];
      }
  }
  for (int32_t g = 0; g <= 4; ++g) {
    const uint64_t n = uint64_t(group_[g]);
    reciprocal_[g] = n >= 1 && n <= 4096 ? ((uint64_t(1) << 32) + n - 1) / n : 0;
  }
  // Column sums while a group's sum fits 16 bits (every kernel of this
  // file's types does), else cell by cell.
  int32_t largest = 0;
  for (int32_t g = 0; g <= 8; ++g) largest = std::max(largest, group_[g]);
  if (by_cells || group_[0] == 0 || largest > 65535 / 255 || width_ <= 0) return true;
  const size_t w = size_t(width_);
  sums_ = static_cast<uint16_t*>(rst_malloc(9 * w * sizeof(uint16_t)));
  centre_max_ = static_cast<uint8_t*>(rst_malloc(3 * w));
  if (!sums_ || !centre_max_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  centre_min_ = centre_max_ + w;
  window_min_ = centre_min_ + w;
  // The centre filter's product max(x_c - t1, t2 + 1) x n must fit 16 bits.
  centre_filter_ = (int64_t(params_.t2) + 1) * group_[0] <= 65535 && int64_t(255) * group_[0] <= 65535;
  return true;
}

void RstSivraPatternMatch::match_by_cells(bool on) { by_cells = on; }

void RstSivraPatternMatch::paint(int32_t x, int32_t y, int32_t r0, int32_t r1, int32_t c0, int32_t c1) {
  // The block's lines within the image, grown; lines outside are never
  // emitted, and a block wholly outside grows into none.
  const int32_t top = std::max(y - t_ + r0, 0), bottom = std::min(y - t_ + r1, height_ - 1);
  if (top > bottom) return;
  const int32_t from = std::max(top - grow_, 0), to = std::min(bottom + grow_, height_ - 1);
  // Band column j holds image column j - t - grow; the block's columns always
  // meet the image, those grown past its edges land in the margins.
  const int32_t left = std::max(x - t_ + c0, 0) + t_, right = std::min(x - t_ + c1, width_ - 1) + t_ + 2 * grow_;
  for (int32_t line = from; line <= to; ++line) {
    uint8_t* row = band_ + size_t(line % band_lines_) * size_t(band_width_);
    std::memset(row + left, 255, size_t(right - left) + 1);
  }
}

void RstSivraPatternMatch::match_pixel(int32_t x, int32_t y) {
  const int32_t k = kernel_.width;
  const int32_t t1 = params_.t1, t2 = params_.t2;
  // Every match needs a pixel darker than 255 - t2 among the cells: a
  // window without one (most of a page's paper) is passed over at once.
  if (dark_before_[x + k] == dark_before_[x]) return;
  // Sums and counts of the centre, inner sides (1..4) and outer sides, each
  // group walked on its own (the cells are sorted by group in initiate).
  const uint8_t* const* at = cell_at_;
  int32_t v_min = 256, x_c = -1, s_c = 0;
  const int32_t n_c = group_[0];
  for (const uint8_t* const* end = at + n_c; at != end; ++at) {
    int32_t v = (*at)[x];
    s_c += v;
    if (v > x_c) x_c = v;
    if (v < v_min) v_min = v;
  }
  // The centre's own conditions, before the sides are summed.
  if (n_c > 0 && !(x_c - s_c / n_c <= t1 && s_c / n_c > t2)) return;
  const int32_t centre_min = v_min;
  int32_t s_in[5] = {}, n_in[5] = {}, s_out[5] = {}, n_out[5] = {};
  for (int32_t g = 1; g <= 8; ++g) {
    int32_t sum = 0, count = group_[g];
    for (const uint8_t* const* end = at + count; at != end; ++at) {
      int32_t v = (*at)[x];
      sum += v;
      if (v < v_min) v_min = v;
    }
    if (g <= 4) s_in[g] = sum, n_in[g] = count;
    else s_out[g - 4] = sum, n_out[g - 4] = count;
  }
  decide(x, y, s_in, n_in, s_out, n_out, s_c, x_c, centre_min, v_min);
}

void RstSivraPatternMatch::match_summed(int32_t x, int32_t y) {
  const int32_t t1 = params_.t1, t2 = params_.t2;
  const size_t w = size_t(width_);
  const int32_t n_c = group_[0];
  const int32_t s_c = sums_[x], x_c = centre_max_[x];
  const int32_t c_mean = group_mean(s_c, 0, n_c);
  if (!(x_c - c_mean <= t1 && c_mean > t2)) return;
  int32_t s_in[5] = {}, n_in[5] = {}, s_out[5] = {}, n_out[5] = {};
  for (int32_t g = 1; g <= 4; ++g) {
    s_in[g] = sums_[size_t(g) * w + size_t(x)], n_in[g] = group_[g];
    s_out[g] = sums_[size_t(g + 4) * w + size_t(x)], n_out[g] = group_[g + 4];
  }
  decide(x, y, s_in, n_in, s_out, n_out, s_c, x_c, centre_min_[x], window_min_[x]);
}

void RstSivraPatternMatch::decide(int32_t x, int32_t y, const int32_t* s_in, const int32_t* n_in, const int32_t* s_out,
                                  const int32_t* n_out, int32_t s_c, int32_t x_c, int32_t centre_min, int32_t v_min) {
  const int32_t k = kernel_.width;
  uint8_t* const* rows = ring_->lines();
  const int32_t mu = params_.mu, t1 = params_.t1, t2 = params_.t2, t3 = params_.t3;
  const int32_t n_c = group_[0];
  int32_t e = 0;
  if (centre_min == v_min)
    for (int32_t i = 0; i < n_c; ++i) e += cell_at_[i][x] == v_min;
  if (!(e < mu)) return;
  const int32_t c_mean = group_mean(s_c, 0, n_c);
  if (!(x_c - c_mean <= t1 && c_mean > t2 && v_min < 255 - t2)) return;
  int32_t m[5] = {};
  int32_t d = 1, running = 255;
  bool tie = false;
  for (int32_t s = 1; s <= 4; ++s) {
    m[s] = group_mean(s_in[s], s, n_in[s]);
    if (m[s] < m[d]) d = s;
    if (m[s] < running) {
      running = m[s];
      tie = false;
    } else if (running != 0) {
      tie = true;
    }
  }
  const int32_t lowest = m[d];
  if (!(lowest < 255 - t2 && c_mean > lowest + t2)) return;
  if (tie) d = 4;
  static const int32_t kOpposite[5] = {0, 2, 1, 4, 3};
  const int32_t u = m[d], o = m[kOpposite[d]];
  const int32_t last = n_ - 1;
  if (c_mean > o && c_mean - o > t2 && std::abs(u - o) <= t3) {
    paint(x, y, 1, last - 1, 1, last - 1);
    return;
  }
  bool upper, left;
  if (!corner_match(rows, x, k, d, GroupSums{s_in, n_in, s_out, n_out, s_c, n_c}, t2, t3, upper, left)) return;
  paint(x, y, upper ? 0 : 1, upper ? last - 1 : last, left ? 0 : 1, left ? last - 1 : last);
}

namespace {

// sum[x] (+)= p[x] and the running extremes over x0 .. x1 - 1, sixteen
// columns a step where SSE2 is there.
void add_cell(uint16_t* sum, const uint8_t* p, size_t x0, size_t x1, bool first) {
  size_t x = x0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 <= x1; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
    if (!first) {
      lo = _mm_add_epi16(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + x)));
      hi = _mm_add_epi16(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + x + 8)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + x), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + x + 8), hi);
  }
#endif
  for (; x < x1; ++x) sum[x] = uint16_t((first ? 0 : sum[x]) + p[x]);
}

void min_cell(uint8_t* least, const uint8_t* p, size_t x0, size_t x1) {
  size_t x = x0;
#if defined(__SSE2__)
  for (; x + 16 <= x1; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    __m128i* at = reinterpret_cast<__m128i*>(least + x);
    _mm_storeu_si128(at, _mm_min_epu8(_mm_loadu_si128(at), v));
  }
#endif
  for (; x < x1; ++x) least[x] = std::min(least[x], p[x]);
}

void max_cell(uint8_t* most, const uint8_t* p, size_t x0, size_t x1) {
  size_t x = x0;
#if defined(__SSE2__)
  for (; x + 16 <= x1; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    __m128i* at = reinterpret_cast<__m128i*>(most + x);
    _mm_storeu_si128(at, _mm_max_epu8(_mm_loadu_si128(at), v));
  }
#endif
  for (; x < x1; ++x) most[x] = std::max(most[x], p[x]);
}

#if defined(__SSE2__)
// The columns x .. x + 7 whose centre can pass the centre tests of
// match_summed and decide, as bits 0 .. 7: the centre's mean c = floor(s /
// n) lies above t2 and at most t1 below the centre's largest pixel x_c,
// that is s >= max(x_c - t1, t2 + 1) x n, and the window's least pixel is
// darker than 255 - t2. Only these columns can match; the tests themselves
// stay where they were.
uint32_t centre_candidates(const uint16_t* sum, const uint8_t* most, const uint8_t* least, int32_t x, __m128i t1,
                           __m128i above_t2, __m128i count, __m128i dark) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + x));
  const __m128i x_c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(most + x)), zero);
  const __m128i v_min = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(least + x)), zero);
  // max(x_c - t1, t2 + 1) x n stays within 16 bits: initiate checks it.
  const __m128i need = _mm_mullo_epi16(_mm_max_epi16(_mm_sub_epi16(x_c, t1), above_t2), count);
  const __m128i enough = _mm_cmpeq_epi16(_mm_subs_epu16(need, s), zero);
  const __m128i passing = _mm_and_si128(enough, _mm_cmplt_epi16(v_min, dark));
  return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(passing, zero))) & 0xffu;
}
#endif

}  // namespace

void RstSivraPatternMatch::column_sums(int32_t from, int32_t to) {
  const size_t w = size_t(width_), x0 = size_t(from), x1 = size_t(to);
  const uint8_t* const* at = cell_at_;
  for (int32_t g = 0; g <= 8; ++g) {
    uint16_t* sum = sums_ + size_t(g) * w;
    const int32_t count = group_[g];
    if (count == 0) {
      std::memset(sum + x0, 0, (x1 - x0) * sizeof(uint16_t));
      continue;
    }
    for (int32_t i = 0; i < count; ++i) add_cell(sum, at[i], x0, x1, i == 0);
    if (g == 0) {
      std::memcpy(centre_max_ + x0, at[0] + x0, x1 - x0);
      std::memcpy(centre_min_ + x0, at[0] + x0, x1 - x0);
      for (int32_t i = 1; i < count; ++i) {
        max_cell(centre_max_, at[i], x0, x1);
        min_cell(centre_min_, at[i], x0, x1);
      }
      std::memcpy(window_min_ + x0, centre_min_ + x0, x1 - x0);
    } else {
      for (int32_t i = 0; i < count; ++i) min_cell(window_min_, at[i], x0, x1);
    }
    at += count;
  }
}

bool RstSivraPatternMatch::match_pass() {
  if (!ring_->advance()) return false;
  const int32_t y = passes_++;
  if (width_ <= 0) return true;
  const int32_t k = kernel_.width;
  uint8_t* const* rows = ring_->lines();
  for (int32_t i = 0; i < cell_count_; ++i) cell_at_[i] = rows[cells_[i].row] + cells_[i].column;
  // The columns of the window whose least pixel is dark enough, counted.
  const int32_t columns = width_ + k - 1, dark = 255 - params_.t2;
  std::memcpy(column_min_, rows[0], size_t(columns));
  for (int32_t r = 1; r < k; ++r) min_cell(column_min_, rows[r], 0, size_t(columns));
  dark_before_[0] = 0;
  for (int32_t c = 0; c < columns; ++c) dark_before_[c + 1] = dark_before_[c] + (int32_t(column_min_[c]) < dark);
  if (!sums_) {
    for (int32_t x = 0; x < width_; ++x) match_pixel(x, y);
    return true;
  }
  // Sums only over blocks of columns with a dark window.
  constexpr int32_t kBlock = 64;
#if defined(__SSE2__)
  const __m128i t1 = _mm_set1_epi16(int16_t(params_.t1)), above_t2 = _mm_set1_epi16(int16_t(params_.t2 + 1));
  const __m128i count = _mm_set1_epi16(int16_t(group_[0])), dark_limit = _mm_set1_epi16(int16_t(dark));
#endif
  for (int32_t x0 = 0; x0 < width_; x0 += kBlock) {
    const int32_t x1 = std::min(width_, x0 + kBlock);
    if (dark_before_[x1 - 1 + k] == dark_before_[x0]) continue;
    column_sums(x0, x1);
    int32_t x = x0;
#if defined(__SSE2__)
    // Eight columns a step, only those whose centre can pass.
    if (centre_filter_)
      for (; x + 8 <= x1; x += 8)
        for (uint32_t bits = centre_candidates(sums_, centre_max_, window_min_, x, t1, above_t2, count, dark_limit);
             bits != 0; bits &= bits - 1) {
          const int32_t at = x + __builtin_ctz(bits);
          if (dark_before_[at + k] != dark_before_[at]) match_summed(at, y);
        }
#endif
    for (; x < x1; ++x)
      if (dark_before_[x + k] != dark_before_[x]) match_summed(x, y);
  }
  return true;
}

bool RstSivraPatternMatch::next_line(uint8_t* out) {
  if (next_ >= height_) return false;
  // Line next_ is final once the passes reaching it (up to next_ + t +
  // grow, the last one at height + t - 1) have run.
  const int32_t needed = std::min(next_ + t_ + grow_ + 1, height_ + t_);
  while (passes_ < needed)
    if (!match_pass()) return false;
  uint8_t* row = band_ + size_t(next_ % band_lines_) * size_t(band_width_);
  if (out) std::memcpy(out, row + t_ + grow_, size_t(width_));
  std::memset(row, 0, size_t(band_width_));
  ++next_;
  return true;
}

int RstSivraPatternMatch::read(uint8_t* line) { return next_line(line) ? width_ : 0; }

int RstSivraPatternMatch::skip(int n) {
  int done = 0;
  while (done < n && next_line(nullptr)) ++done;
  return done;
}

void RstSivraPatternMatch::reset() {
  next_ = 0;
  passes_ = 0;
  if (band_) std::memset(band_, 0, size_t(band_lines_) * size_t(band_width_));
  RstFilter<1>::reset();
}
