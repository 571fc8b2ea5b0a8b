// The stripe chain of the Halvex segmentation. Every decision is taken while
// the chain is built: the labeling, the label filters and the histogram node
// read their stripes when they are made. The one-pass edge mask of the
// lightness follows the chain.
#include "raster/mrc/segment/rst_halvex_strip.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "raster/core/storage/bit_reverse.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_divide.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_owner.h"
#include "raster/mrc/segment/rst_create_chain.h"
#include "raster/core/rst_window.h"
#include "raster/color/rst_convert_bits.h"
#include "raster/geometry/clip/rst_clip_height.h"
#include "raster/geometry/convert/rst_convert_bits8_to1.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/filter/rst_expansion_filter1.h"
#include "raster/geometry/pixel/rst_pixel_binary_command.h"
#include "raster/geometry/pixel/rst_pixel_binary_operation.h"
#include "raster/mrc/segment/rst_average_filter.h"
#include "raster/mrc/label/rst_convert_bits32_to1.h"
#include "raster/mrc/segment/rst_grow_mask.h"
#include "raster/mrc/label/rst_label_rect.h"
#include "raster/mrc/label/rst_remove_label.h"

namespace {

constexpr const char* kCreate = rst_where<RstHalvexStrip::kReport, "create()">;
constexpr const char* kJudge = rst_where<RstHalvexStrip::kReport, "judge_solid_clabel()">;

bool plain(const RstHeader& h, int32_t bits, int32_t samples) {
  return h.bits_per_sample == bits && h.samples_per_pixel == samples && h.sample_kind == 0 &&
         h.data_form == RstDataForm::raw && !h.colormap;
}

// A rectangle set whose records are deleted with it.
struct Rects {
  std::vector<RstLabelRect*> v;
  ~Rects() {
    for (RstLabelRect* r : v) delete r;
  }
};

// Every input given, of its form and of ilab's size; false after a report.
bool inputs_fit(RstRead* ilab, RstRead* l, RstRead* tone, RstRead* sivra) {
  if (!ilab || !l || !tone || !sivra) {
    rst_report(RstCode::bad_argument, kCreate);
    return false;
  }
  RstHeader hi(ilab), hl(l), ht(tone), hs(sivra);
  const bool forms = plain(hi, 8, 3) && hi.color_type && hi.color_type->is_lab() && plain(hl, 8, 1) &&
                     plain(ht, 8, 1) && plain(hs, 1, 1);
  const bool sizes = hl.width == hi.width && hl.height == hi.height && ht.width == hi.width && ht.height == hi.height &&
                     hs.width == hi.width && hs.height == hi.height;
  if (!forms || !sizes) {
    rst_report(RstCode::unsupported_form, kCreate);
    return false;
  }
  return true;
}

// Edges of the lightness in both directions, as a 1-bit mask. l is taken
// (l_owned cleared) once the edge node stands; none after a report.
RstRead* edge_mask(RstRead* l, RstRead*& l_owned) {
  RstRead* edges = RstHalvexEdgeMask::create(l, 120);
  if (edges) l_owned = nullptr;
  return edges;
}

// The lines of a stripe that the picture test works on: those of the dark
// regions and kMargin more on either side. A pixel's inside test looks at
// the edges two lines away (the growth of the detail), an edge at the lines
// next to it (the Sobel window), and the colour mean one line away: so three
// lines keep every window of the dark regions' lines what it is over the
// whole stripe, and the lines beyond are never worked.
struct Band {
  int32_t top = 0;
  uint32_t lines = 0;
};
constexpr int32_t kMargin = 3;

Band dark_band(const Rects& rects1, int32_t height) {
  int64_t top = height, bottom = -1;
  for (size_t j = 1; j < rects1.v.size(); ++j) {
    const RstLabelRect& r = *rects1.v[j];
    if (r.count == 0) continue;  // an emptied record
    top = std::min<int64_t>(top, r.top);
    bottom = std::max<int64_t>(bottom, r.bottom);
  }
  if (bottom < top) return {0, uint32_t(height)};
  top = std::max<int64_t>(top - kMargin, 0);
  bottom = std::min<int64_t>(bottom + kMargin, int64_t(height) - 1);
  return {int32_t(top), uint32_t(bottom - top + 1)};
}

// The candidate mask (r3) cleared over the dark regions (labels r1, rects1)
// whose interior regions (labels2, rects2, 1 .. k2) are textured in the
// colours of ilab. r1, labels2 and ilab hold the band's lines, r3 the
// stripe's. On success the result holds the cleared mask and ilab_holder the
// node that reads ilab; false after a report.
bool clear_pictures(RstRead* ilab, const Band& band, RstCreateChain& r1, Rects& rects1, RstCreateChain& labels2,
                    Rects& rects2, uint32_t k2, RstCreateChain& r3, RstColorType* reverse, RstCreateChain& result,
                    RstRead*& ilab_holder) {
  // Colour histograms of every interior region over the 3 x 3 mean.
  RstCreateChain smooth;
  const RstWindow window{3, 3, 1, 1};
  RstRead* ilab_band = RstClipHeight::create(ilab, band.top, band.lines);
  if (!ilab_band) return false;
  if (ilab_band != ilab) smooth.step(ilab_band);
  if (!smooth.step(RstAverageFilter::create(ilab_band, window, nullptr))) return false;
  RstLabelHistogramList histograms;
  RstRead* counted =
      RstLabelHistogramForAllLabel::create(smooth.node.get(), labels2.node.get(), &histograms, k2, nullptr);
  if (!counted) {
    // The mean filter goes, the stripe stays the caller's.
    return false;
  }
  smooth.node.release();
  labels2.node.release();
  RstCreateChain holder;
  holder.step(counted);

  // The interior regions inside each dark region's rectangle.
  std::vector<std::vector<uint32_t>> contained;
  std::vector<uint8_t> textured;
  try {
    contained.resize(rects1.v.size());
    for (size_t j = 1; j < rects1.v.size(); ++j) {
      const RstLabelRect& o = *rects1.v[j];
      for (uint32_t i = 1; i <= k2; ++i) {
        // The interior regions were found on the band: their lines move
        // down by its top.
        const RstLabelRect& n = *rects2.v[i];
        const int64_t n_top = int64_t(n.top) + band.top, n_bottom = int64_t(n.bottom) + band.top;
        if (o.left <= n.left && o.top <= n_top && n.right <= o.right && n_bottom <= o.bottom) contained[j].push_back(i);
      }
    }
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kCreate);
    return false;
  }
  if (!RstHalvexStrip::judge_solid_clabel(histograms, textured, RstHalvexStrip::kTextureThresholds)) {
    rst_report(RstCode::unsupported_form, kCreate);
    return false;
  }
  // Dark regions without a textured interior are no pictures.
  for (size_t j = 1; j < rects1.v.size(); ++j) {
    bool picture = false;
    for (uint32_t i : contained[j]) picture = picture || textured[i] != 0;
    if (!picture) *rects1.v[j] = RstLabelRect{0, 0, 0, 0, 0};
  }
  RstCreateChain pictures;
  RstRead* kept = RstRemoveArea::create(r1.node.get(), &rects1.v, false, nullptr);
  if (!kept) return false;
  r1.node.release();
  pictures.step(kept);
  if (!pictures.step(RstConvertBits32To1Threshold::create(pictures.node.get(), 0, reverse))) return false;
  RstPixelSubCommand sub_command;
  RstRead* cleared = RstPixelBinaryOperation::create(r3.node.get(), pictures.node.get(), sub_command, 0, band.top);
  if (!cleared) return false;
  r3.node.release();
  pictures.node.release();
  result.step(cleared);
  ilab_holder = holder.node.release();
  return true;
}

// The result over the dark regions (labels1, rects1, two or more entries):
// the candidate mask sivra, cleared over the pictures among them when any
// interior region is large enough to judge. The test reads only the band of
// lines around the dark regions. False after a report.
bool mask_without_pictures(RstRead* ilab, RstRead* l, RstRead* sivra, uint32_t res, RstColorType* reverse,
                           RstCreateChain& labels1, Rects& rects1, RstCreateChain& result, RstRead*& ilab_holder,
                           RstRead*& l_owned) {
  const Band band = dark_band(rects1, RstHeader(sivra).height);
  if (!labels1.step(RstClipHeight::create(labels1.node.get(), band.top, band.lines))) return false;
  // The dark regions' mask, and a second reader of their labels for the
  // picture step. The thin-line filter keeps its labels as runs and paints
  // a line again in little time, so the fan-out keeps a few lines and has
  // a reader that falls behind repainted, where a page of 32-bit labels
  // (62 MB for an A4 page at 400 dpi) was held.
  RstOwner<RstDivide> d1(RstDivide::create(labels1.node.get(), 2, 8));
  if (!d1) return false;
  labels1.node.release();
  RstDivide* fan1 = d1.get();
  RstCreateChain r1;
  if (!r1.step(d1->create_reader())) return false;
  d1.release();
  RstCreateChain dark;
  if (!dark.step(fan1->create_reader())) return false;
  if (!dark.step(RstConvertBits32To1Threshold::create(dark.node.get(), 0, reverse))) return false;

  // The band's lightness is l itself when the band is the whole stripe;
  // a clip of it is ended here should the edges fail.
  RstRead* l_band = RstClipHeight::create(l, band.top, band.lines);
  if (!l_band) return false;
  RstCreateChain l_clip;
  if (l_band != l) {
    l_clip.step(l_band);
    l_owned = l_band;
  }
  RstCreateChain edges;
  if (!edges.step(edge_mask(l_band, l_owned))) return false;
  l_clip.node.release();

  // The candidate mask: one reader for the result, one for the detail.
  RstOwner<RstDivide> d3(RstDivide::create(sivra, 4, 8));
  if (!d3) return false;
  RstDivide* fan3 = d3.get();
  RstCreateChain r3;
  if (!r3.step(d3->create_reader())) return false;
  d3.release();
  RstCreateChain detail;
  if (!detail.step(fan3->create_reader())) return false;
  if (!detail.step(RstClipHeight::create(detail.node.get(), band.top, band.lines))) return false;
  RstPixelOrCommand or_command;
  RstRead* joined = RstPixelBinaryOperation::create(detail.node.get(), edges.node.get(), or_command, 0, 0);
  if (!joined) return false;
  edges.node.release();
  detail.step(joined);

  // The inside of the dark regions, away from detail and edges by 2 pixels.
  if (!detail.step(RstExpansionFilter1::create(detail.node.get(), 2))) return false;
  RstPixelSubCommand sub_command;
  RstCreateChain inside;
  RstRead* away = RstPixelBinaryOperation::create(dark.node.get(), detail.node.get(), sub_command, 0, 0);
  if (!away) return false;
  dark.node.release();
  detail.node.release();
  inside.step(away);

  // Interior regions large enough to judge.
  Rects rects2;
  uint32_t c2 = 0;
  if (!inside.step(RstConvertBits1To8::create(inside.node.get(), 0, 255))) return false;
  RstCreateChain labels2;
  RstRead* l2 = RstGetLabelRectInfo::create(inside.node.get(), 255, &c2, &rects2.v);
  if (!l2) return false;
  inside.node.release();
  labels2.step(l2);
  if (c2 > 0) {
    const uint32_t b = res * 30 / 400;
    const uint32_t area[3] = {b, b, b};
    if (!labels2.step(RstRemoveArea::create(labels2.node.get(), &rects2.v, area, true, nullptr))) return false;
  }
  const uint32_t k2 = rects2.v.empty() ? 0 : uint32_t(rects2.v.size() - 1);

  if (rects1.v.size() < 2 || k2 == 0) {
    r1.node.reset();
    labels2.node.reset();
    result.step(r3.node.release());
    return true;
  }
  return clear_pictures(ilab, band, r1, rects1, labels2, rects2, k2, r3, reverse, result, ilab_holder);
}

// The result grown by one pixel: a pixel is set when it or its right, lower
// or lower-right neighbour is. False after a report, the candidate stripe
// left to the caller when the result was still it.
bool dilated(RstCreateChain& result, RstRead* sivra) {
  const bool input = result.node.get() == sivra;
  if (!result.step(RstGrowMask2x2::create(result.node.get()))) {
    if (input) result.node.release();
    return false;
  }
  return true;
}

// The chain; on success keeper receives the reader that holds the tone
// stripe, to be ended once the create's pins are gone.
RstRead* build(RstRead* ilab, RstRead* l, RstRead* tone, RstRead* sivra, uint32_t res, uint8_t dilate,
               RstOwner<RstRead>& keeper) {
  if (!inputs_fit(ilab, l, tone, sivra)) return nullptr;
  RstCreateGuard guard(ilab, l, tone, sivra);
  RstColorType* reverse = RstColorType::default_gray_reverse();

  // Dark regions: components of the tone stripe, the small and thin ones
  // dropped, the rest numbered 1 .. K.
  // The labels are read through a fan-out of the tone stripe, whose keeper
  // lets the stripe go only once this create no longer pins it: a stripe
  // ended while pinned would take the label filters reading it with it.
  RstOwner<RstDivide> d0(RstDivide::create(tone, 0, 0));
  if (!d0) return nullptr;
  RstDivide* fan0 = d0.get();
  RstCreateChain tone_keeper;
  if (!tone_keeper.step(fan0->create_reader())) return nullptr;
  d0.release();
  Rects rects1;
  uint32_t c1 = 0;
  RstCreateChain labels1;
  if (!labels1.step(fan0->create_reader())) return nullptr;
  if (!labels1.step(RstGetLabelRectInfo::create(labels1.node.get(), 255, &c1, &rects1.v))) return nullptr;
  if (c1 > 0) {
    const uint32_t a = res * 80 / 400;
    const uint32_t area[3] = {a, a, a};
    if (!labels1.step(RstRemoveArea::create(labels1.node.get(), &rects1.v, area, false, nullptr))) return nullptr;
    if (!labels1.step(RstRemoveThinLine::create(labels1.node.get(), &rects1.v, res * 50 / 400, true))) return nullptr;
  }

  RstCreateChain result;
  // Holds the node that reads the iLab stripe, released once the result
  // stands: the histogram node when one is made, else the stripe itself.
  RstRead* ilab_holder = ilab;
  RstRead* l_owned = l;  // ended with the result when the edges do not take it
  if (rects1.v.size() == 1) {
    // No dark region: the candidate mask stands as it is.
    labels1.node.reset();
    result.node.attach(sivra);
  } else if (!mask_without_pictures(ilab, l, sivra, res, reverse, labels1, rects1, result, ilab_holder, l_owned)) {
    return nullptr;
  }
  if (dilate && !dilated(result, sivra)) return nullptr;

  // The result never reads the iLab stripe (nor, without edges, the L one).
  if (ilab_holder) ilab_holder->end();
  if (l_owned) l_owned->end();
  RstRead* out = rst_create_end(result.node);
  if (!out) return nullptr;
  guard.disarm();
  keeper.take(tone_keeper.node);
  return out;
}

}  // namespace

RstRead* RstHalvexStrip::create(RstRead* ilab, RstRead* l, RstRead* tone, RstRead* sivra, uint32_t res,
                                uint8_t dilate) {
  RstOwner<RstRead> keeper;
  RstRead* out = build(ilab, l, tone, sivra, res, dilate, keeper);
  // The tone stripe goes now that nothing pins it.
  keeper.reset();
  return out;
}

bool RstHalvexStrip::judge_solid_clabel(const RstLabelHistogramList& results, std::vector<uint8_t>& flags,
                                        const double* thresholds) {
  try {
    flags.resize(results.size());
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kJudge);
    return false;
  }
  if (flags.size() != results.size()) {
    rst_report(RstCode::no_memory, kJudge);
    return false;
  }
  for (size_t i = 1; i < results.size(); ++i) {
    flags[i] = 0;
    if (!results[i]) continue;
    const auto& channels = results[i]->channels;
    for (size_t c = 0; c < channels.size() && c < 3; ++c) {
      const RstHistogramData* h = channels[c].get();
      // An empty histogram has no variance to judge.
      if (h && h->total() != 0 && h->variance() >= thresholds[c]) {
        flags[i] = 1;
        break;
      }
    }
  }
  return true;
}

// The one-pass edge mask.

namespace {

constexpr const char* kEdgeCreate = rst_where<RstHalvexEdgeMask::kReport, "create()">;

// Whether pixel x (column x + 1 of the padded lines) is an edge pixel.
bool edge_at(const uint8_t* t, const uint8_t* m, const uint8_t* b, int32_t x, int32_t threshold) {
  const int across_rows = std::abs((t[x] + 2 * t[x + 1] + t[x + 2]) - (b[x] + 2 * b[x + 1] + b[x + 2]));
  const int across_columns = std::abs((t[x] + 2 * m[x] + b[x]) - (t[x + 2] + 2 * m[x + 2] + b[x + 2]));
  // The filters saturate their magnitudes at 255 before the threshold.
  return std::min(across_rows, 255) > threshold || std::min(across_columns, 255) > threshold;
}

#if defined(__SSE2__)
// The weighted sum a + 2 b + c of three byte vectors' low or high halves.
struct Widened {
  __m128i lo, hi;
};
Widened weighted(const uint8_t* a, const uint8_t* b, const uint8_t* c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vc, zero)),
                                   _mm_slli_epi16(_mm_unpacklo_epi8(vb, zero), 1));
  const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vc, zero)),
                                   _mm_slli_epi16(_mm_unpackhi_epi8(vb, zero), 1));
  return {lo, hi};
}

// min(|p - q|, 255) > threshold, per 16-bit lane, as all ones.
__m128i beyond(__m128i p, __m128i q, __m128i threshold) {
  const __m128i d = _mm_sub_epi16(p, q);
  const __m128i magnitude = _mm_min_epi16(_mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d)), _mm_set1_epi16(255));
  return _mm_cmpgt_epi16(magnitude, threshold);
}

// Sixteen pixels a step; the pixels done (a multiple of 16).
int32_t edge_bits_sse2(const uint8_t* t, const uint8_t* m, const uint8_t* b, int32_t width, uint8_t threshold,
                       uint8_t* bits) {
  const __m128i limit = _mm_set1_epi16(threshold);
  int32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    // Rows: top and bottom weighted across their three columns; columns:
    // the left and right columns weighted across the three rows.
    const Widened top = weighted(t + x, t + x + 1, t + x + 2);
    const Widened bottom = weighted(b + x, b + x + 1, b + x + 2);
    const Widened left = weighted(t + x, m + x, b + x);
    const Widened right = weighted(t + x + 2, m + x + 2, b + x + 2);
    const __m128i lo = _mm_or_si128(beyond(top.lo, bottom.lo, limit), beyond(left.lo, right.lo, limit));
    const __m128i hi = _mm_or_si128(beyond(top.hi, bottom.hi, limit), beyond(left.hi, right.hi, limit));
    const auto set = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
    // The mask has the first pixel in its lowest bit; pixel bits go most
    // significant first.
    bits[x / 8] = kBitReverseTable[set & 0xffu];
    bits[x / 8 + 1] = kBitReverseTable[set >> 8];
  }
  return x;
}
#endif

}  // namespace

void RstHalvexEdgeMask::edge_bits(const uint8_t* top, const uint8_t* middle, const uint8_t* bottom, int32_t width,
                                  uint8_t threshold, uint8_t* bits, bool vectors) {
  if (width <= 0) return;
  int32_t x = 0;
#if defined(__SSE2__)
  if (vectors) x = edge_bits_sse2(top, middle, bottom, width, threshold, bits);
#else
  (void)vectors;
#endif
  // The rest, bit by bit into cleared bytes (x is a multiple of 8 here).
  std::memset(bits + x / 8, 0, size_t((width + 7) / 8 - x / 8));
  for (; x < width; ++x)
    if (edge_at(top, middle, bottom, x, threshold)) bits[x / 8] = uint8_t(bits[x / 8] | (0x80u >> (x % 8)));
}

RstRead* RstHalvexEdgeMask::create(RstRead* source, uint8_t threshold) {
  if (!source) {
    rst_report(RstCode::bad_argument, kEdgeCreate);
    return nullptr;
  }
  if (!plain(RstHeader(source), 8, 1)) {
    rst_report(RstCode::unsupported_form, kEdgeCreate);
    return nullptr;
  }
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstHalvexEdgeMask>(source, threshold), guard);
}

RstHalvexEdgeMask::RstHalvexEdgeMask(RstRead* source, uint8_t threshold) : RstProcess(source), threshold_(threshold) {}

RstHalvexEdgeMask::~RstHalvexEdgeMask() { rst_free(rows_); }

void RstHalvexEdgeMask::header(RstHeader& h) {
  RstProcess::header(h);
  h.bits_per_sample = 1;
  h.color_type = RstColorType::default_gray_reverse();
}

bool RstHalvexEdgeMask::initiate() {
  const RstHeader h(source());
  width_ = h.width > 0 ? h.width : 0;
  height_ = h.height > 0 ? h.height : 0;
  // Three padded lines a source line wide at least, then one output line
  // for skip.
  const size_t stride = size_t(std::max(width_, source()->line_size())) + 2;
  rows_ = static_cast<uint8_t*>(rst_malloc(3 * stride + size_t(line_size()) + 1));
  if (!rows_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  for (size_t i = 0; i < 3; ++i) window_[i] = rows_ + i * stride;
  skipped_ = rows_ + 3 * stride;
  return true;
}

bool RstHalvexEdgeMask::load(uint8_t* row) {
  const int size = source()->line_size();
  if (source()->read(row + 1) != size || size < width_) return false;
  row[0] = row[1];
  row[width_ + 1] = row[width_];
  return true;
}

int RstHalvexEdgeMask::read(uint8_t* line) {
  if (next_ >= height_) return 0;
  const size_t padded = size_t(width_) + 2;
  if (next_ == 0) {
    // Line -1 is a copy of line 0.
    if (!load(window_[1])) return 0;
    std::memcpy(window_[0], window_[1], padded);
  } else {
    // The window moves down a line; the old top line takes the new bottom.
    std::rotate(window_, window_ + 1, window_ + 3);
  }
  if (next_ + 1 < height_) {
    if (!load(window_[2])) return 0;
  } else {
    std::memcpy(window_[2], window_[1], padded);  // line height is a copy of the last
  }
  edge_bits(window_[0], window_[1], window_[2], width_, threshold_, line);
  ++next_;
  return line_size();
}

int RstHalvexEdgeMask::skip(int n) {
  // The window needs every line before the next: the skipped lines are made.
  int done = 0;
  while (done < n && read(skipped_) > 0) ++done;
  return done;
}

void RstHalvexEdgeMask::reset() {
  source()->reset();
  next_ = 0;
}
