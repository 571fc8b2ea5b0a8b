// The Sivra stage: the parameter record, the clipped box mean, the stage
// itself, its stripe step and background removal.
#include "raster/mrc/segment/rst_sivra.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "raster/codecs/rst_encode_rle.h"
#include "raster/color/rst_transform_color_to.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_divide.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/convert/rst_convert_bits8_to1.h"
#include "raster/geometry/filter/rst_expansion_filter1.h"
#include "raster/geometry/pixel/rst_pixel_or.h"
#include "raster/geometry/pixel/rst_pixel_rle_binary.h"
#include "raster/geometry/pixel/rst_pixel_sub.h"
#include "raster/mrc/label/rst_convert_bits32_to1.h"
#include "raster/mrc/segment/rst_create_chain.h"
#include "raster/mrc/label/rst_label_contour_histogram.h"
#include "raster/mrc/label/rst_label_histogram.h"
#include "raster/mrc/label/rst_label_rect.h"
#include "raster/mrc/label/rst_modify_label_rle.h"
#include "raster/mrc/segment/rst_remove_dependency.h"
#include "raster/mrc/segment/rst_stripe.h"

namespace {

// Finds the pixels of a page that stand out from their local mean and turns them into bilevel
// masks, for the whole page or stripe by stripe. RstSivraCore::create() makes the page gray, takes
// a clipped box mean and thresholds the differences into a light and a dark mask.
// RstSivraStrip::create() cleans both masks and either picks one or passes both to
// RstRemoveBackground::create(), which settles the components they share. Inputs read more than
// once go through fan-outs, each held by a keeper until its readers exist. A chain releases its
// node only after the next node has taken it over.
const char* const kFilter = rst_where<RstAverageFilterForSivra::kReport, "create()">;
const char* const kCore = rst_where<RstSivraCore::kReport, "create()">;
const char* const kStrip = rst_where<RstSivraStrip::kReport, "create()">;
const char* const kRemove = rst_where<RstRemoveBackground::kReport, "create()">;

// The data form is left to the callers, as the filter and the strip demand raw lines while
// background removal also takes run-line masks.
bool plain(const RstHeader& h, int32_t bits) {
  return h.bits_per_sample == bits && h.samples_per_pixel == 1 && h.sample_kind == 0 && !h.colormap;
}

// A header without a colour type fails here, so RstSivraStrip::create() refuses such masks, while
// RstRemoveBackground::create() does not ask.
bool gray_type(const RstHeader& h) {
  return h.color_type && (h.color_type->is_gray() || h.color_type->is_gray_reverse() || h.color_type->is_lstar());
}

// Nodes of a list, ended (last first) unless taken out.
struct NodeList {
  std::vector<RstRead*> nodes;
  NodeList() = default;
  explicit NodeList(std::vector<RstRead*> n) : nodes(std::move(n)) {}
  NodeList(const NodeList&) = delete;
  NodeList& operator=(const NodeList&) = delete;
  ~NodeList() {
    // Each owner lives for one turn of the loop and ends its node there. Entries handed on to
    // another node must be set to null or cleared from the list first.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) RstOwner<RstRead> drop(*it);
  }
  size_t size() const { return nodes.size(); }
};

// A pair for the two-input nodes; false (reported) without memory.
bool pair_of(std::vector<RstRead*>& out, RstRead* a, RstRead* b, const char* where) {
  try {
    // Only the pointers are copied; the callers' chains own both nodes until a two-input node has
    // been made from them.
    out = {a, b};
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  return true;
}

// A fan-out held by a reader of it, so it outlives the readers handed on.
bool fan_out(RstRead* source, int mode, int n, RstCreateChain& keeper, RstDivide*& divide, const char* where) {
  RstOwner<RstDivide> d(RstDivide::create(source, mode, n));
  if (!d) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  // The local owner ends the fan-out if no reader can be made. After that the readers keep it
  // alive, so the plain pointer handed out is good only while the keeper or another reader exists.
  if (!keeper.step(d->create_reader())) return false;
  divide = d.release();
  return true;
}

}  // namespace

// The record.

RstSivraParam::RstSivraParam(int32_t resolution, int32_t rows, int32_t overlap, int32_t dark_threshold,
                             int32_t tone_range, int32_t contour_share, int32_t removal_type, int32_t closing_radius) {
  words_[kRows] = rows;
  words_[kResolution] = resolution;
  words_[kDarkThreshold] = dark_threshold;
  words_[kToneRange] = tone_range;
  words_[kContourShare] = contour_share;
  words_[kRemovalType] = removal_type;
  words_[kClosingRadius] = closing_radius;
  // The side of the mean window grows with the resolution: 300 gives 4500 / 40 + 1 = 113 and 400
  // gives 151.
  words_[kWindowSize] = resolution * 15 / 40 + 1;
  // This is 3/400 of the resolution rounded to the nearest whole number: 300 gives 1100 / 400 = 2
  // and 400 gives 3.
  words_[kSmallSize] = (resolution * 3 + 200) / 400;
  // An overlap of 75 stands for half the window, which is 75 at resolution 400 and 56 at 300;
  // other values are taken as given. The window size must be set before this line.
  words_[kOverlap] = overlap == 75 && resolution != 400 ? words_[kWindowSize] >> 1 : overlap;
}

RstSivraParam RstSivraParam::segmentation(int32_t resolution, int32_t rows, int32_t overlap) {
  // Dark pixels must differ by 30 and light ones by 20. Contour tones within 30 count as alike and
  // 10 percent of them are allowed; removal type 2 joins both masks and the closing radius is 1.
  RstSivraParam p(resolution, rows, overlap, 30, 30, 10, 2, 1);
  p.set_word(kLightThreshold, 20);
  return p;
}

// The clipped box mean.

RstRead* RstAverageFilterForSivra::create(RstRead* source, const RstWindow& window) {
  if (!source) {
    rst_report(RstCode::bad_argument, kFilter);
    return nullptr;
  }
  RstCreateGuard guard(source);
  // The mean of a single pixel is the pixel, so the source itself is the result, and its form is
  // not checked.
  if (window.width == 1 && window.height == 1) return rst_create_end(source, guard);
  // The limit keeps the sums within 32 bits: 255 * 2^24 plus half of 2^24 for rounding is
  // 4286578688, just below 2^32. The product is taken in 64 bits so that it cannot wrap before the
  // test.
  if (window.width <= 0 || window.height <= 0 ||
      uint64_t(window.width) * uint64_t(window.height) > (uint64_t(1) << 24)) {
    rst_report(RstCode::bad_argument, kFilter);
    return nullptr;
  }
  RstHeader h(source);
  if (!plain(h, 8) || h.data_form != RstDataForm::raw) {
    rst_report(RstCode::unsupported_form, kFilter);
    return nullptr;
  }
  return rst_create_end(rst_new<RstAverageFilterForSivra>(source, window), guard);
}

// The origin is set to half the window whatever the caller's record holds, because read() finds
// the image rows and columns in the ring from these same halves.
RstAverageFilterForSivra::RstAverageFilterForSivra(RstRead* source, const RstWindow& window)
    : RstAverageFilterN<1>(source, RstWindow{window.width, window.height, window.width / 2, window.height / 2},
                           nullptr),
      window_width_(window.width),
      window_height_(window.height),
      hw_(window.width / 2),
      hh_(window.height / 2) {}

RstAverageFilterForSivra::~RstAverageFilterForSivra() { rst_free(columns_); }

bool RstAverageFilterForSivra::initiate() {
  if (!RstAverageFilterN<1>::initiate()) return false;
  // The extra byte keeps the request above zero for an image of width 0, where a null result could
  // otherwise be taken for lack of memory.
  columns_ = static_cast<uint32_t*>(rst_calloc(size_t(width_) * sizeof(uint32_t) + 1));
  if (!columns_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

// Keeps one sum per column over the rows of the window and slides a second sum across them, so the
// work per pixel does not grow with the window. Only pixels inside the image enter the sums, and
// the divisor shrinks with them at the borders.
int RstAverageFilterForSivra::read(uint8_t* line) {
  if (lines_produced_ >= uint32_t(height_)) return 0;
  // Ring row r holds image line y - hh + r, column x at x + hw; rows and
  // columns outside the image are outline copies and never counted.
  const int32_t y = int32_t(lines_produced_);
  const size_t w = size_t(width_);
  if (y == 0) {
    if (!ring_->advance()) return 0;
    std::memset(columns_, 0, w * sizeof(uint32_t));
    for (int32_t r = hh_; r < window_height_ && r - hh_ < height_; ++r) {
      const uint8_t* row = ring_->line(r) + hw_;
      for (size_t x = 0; x < w; ++x) columns_[x] += row[x];
    }
  } else {
    if (y - 1 - hh_ >= 0) {
      const uint8_t* leaving = ring_->line(0) + hw_;
      for (size_t x = 0; x < w; ++x) columns_[x] -= leaving[x];
    }
    if (!ring_->advance()) return 0;
    if (y - hh_ + window_height_ - 1 < height_) {
      const uint8_t* entering = ring_->line(window_height_ - 1) + hw_;
      for (size_t x = 0; x < w; ++x) columns_[x] += entering[x];
    }
  }
  const int32_t top = y - hh_ < 0 ? 0 : y - hh_;
  const int32_t bottom = y - hh_ + window_height_ - 1 < height_ ? y - hh_ + window_height_ - 1 : height_ - 1;
  const uint32_t rows = uint32_t(bottom - top + 1);
  // The running sum over columns x - hw .. x - hw + window width - 1 inside
  // the image.
  const int32_t right_reach = window_width_ - 1 - hw_;
  uint32_t s = 0;
  // An even window reaches one column less to the right than to the left: width 4 covers x - 2 to
  // x + 1. This loop fills the sum for x = 0.
  for (int32_t x = 0; x <= right_reach && x < width_; ++x) s += columns_[x];
  for (int32_t x = 0; x < width_; ++x) {
    if (x > 0) {
      if (x + right_reach < width_) s += columns_[x + right_reach];
      // A column is subtracted only if it lies inside the image, the same condition under which it
      // was added, so the unsigned sum cannot fall below zero.
      if (x - hw_ - 1 >= 0) s -= columns_[x - hw_ - 1];
    }
    const int32_t left = x - hw_ < 0 ? 0 : x - hw_;
    const int32_t right = x + right_reach < width_ ? x + right_reach : width_ - 1;
    const uint32_t n = rows * uint32_t(right - left + 1);
    // Half the divisor is added to round to nearest: in the corner of a 5 x 5 window n is 9, and a
    // sum of 23 gives 27 / 9 = 3. The divisor is at least 1, as the pixel itself is always inside.
    line[x] = uint8_t((s + n / 2) / n);
  }
  ++lines_produced_;
  return width_;
}

// The stage.

std::vector<RstRead*> RstSivraCore::create(RstRead* image, const RstSivraParam& record, int32_t count) {
  if (!image) {
    rst_report(RstCode::bad_argument, kCore);
    return {};
  }
  const RstHeader h(image);
  // The number of samples is not tested, because the page is turned into gray below.
  if (h.bits_per_sample != 8 || h.data_form != RstDataForm::raw || h.colormap) {
    rst_report(RstCode::unsupported_form, kCore);
    return {};
  }
  // A count of 0 or less asks for one mask of the whole page.
  if (count < 0) count = 0;
  RstCreateGuard guard(image);

  RstCreateChain gray;
  if (!gray.step(RstTransformColorTo::create(image, RstColorType::s_gray()))) return {};
  // From resolution 400 up, a 3 x 2 mean smooths the gray page before anything is compared, so
  // both the pixels and their background come from the smoothed page.
  if (record.word(RstSivraParam::kResolution) >= 400) {
    const uint8_t* outline = nullptr;
    if (!gray.step(RstAverageFilterN<1>::create(gray.node.get(), RstWindow{3, 2, 1, 0}, outline))) return {};
  }

  const int32_t b = record.word(RstSivraParam::kWindowSize);
  const int32_t rows = record.word(RstSivraParam::kRows);
  RstCreateChain keep_d;
  RstDivide* d = nullptr;
  // Over the lines of one stripe a window of height b touches b + rows - 1 lines: 113 and 100 give
  // 212. Without stripes the size does not depend on the record.
  if (!fan_out(gray.node.get(), count > 0 ? 2 : 4, count > 0 ? b + rows - 1 : 8, keep_d, d, kCore)) return {};
  gray.node.release();

  // The local background.
  RstCreateChain mean;
  if (!mean.step(d->create_reader())) return {};
  if (!mean.step(RstAverageFilterForSivra::create(mean.node.get(), RstWindow{b, b, b >> 1, b >> 1}))) return {};
  RstCreateChain keep_e;
  RstDivide* e = nullptr;
  if (!fan_out(mean.node.get(), count > 0 ? 2 : 4, count > 0 ? rows : 8, keep_e, e, kCore)) return {};
  mean.node.release();

  // Pixels above and below their background by more than the thresholds.
  auto stand_out = [&](bool lighter, int32_t threshold, RstCreateChain& mask) {
    RstCreateChain pixel, background;
    if (!pixel.step(d->create_reader()) || !background.step(e->create_reader())) return false;
    std::vector<RstRead*> inputs;
    // The order of the pair sets the sign of the difference. On a background of 150, a pixel of
    // 185 gives 35 in the light mask, and one of 110 gives 40 in the dark mask.
    if (!pair_of(inputs, lighter ? pixel.node.get() : background.node.get(),
                 lighter ? background.node.get() : pixel.node.get(), kCore))
      return false;
    if (!mask.step(RstPixelSub::create(inputs, 0, 0))) return false;
    pixel.node.release();
    background.node.release();
    return mask.step(RstConvertBits8To1Threshold::create(mask.node.get(), uint8_t(threshold)));
  };
  RstCreateChain t1, t2;
  if (!stand_out(true, record.word(RstSivraParam::kLightThreshold), t1)) return {};
  if (!stand_out(false, record.word(RstSivraParam::kDarkThreshold), t2)) return {};
  // Both masks now have their own readers of the background. The gray fan-out must stay, as the
  // page itself is still to be read from it.
  keep_e.node.reset();

  NodeList out;
  RstCreateChain page;
  if (!page.step(d->create_reader())) return {};
  if (count == 0) {
    RstRead* one = RstSivraStrip::create(page.node.get(), t1.node.get(), t2.node.get(), record);
    if (!one) return {};
    page.node.release();
    t1.node.release();
    t2.node.release();
    out.nodes.push_back(one);
  } else {
    const int32_t overlap = record.word(RstSivraParam::kOverlap);
    // All three inputs are cut with the same rows and overlap, so that entry i of each list covers
    // the same lines. RstSivraStrip::create() compares sizes only and would not notice a shift.
    NodeList images(RstStripe::create(page.node.get(), rows, overlap, 2, overlap));
    if (images.size() == 0) return {};
    page.node.release();
    NodeList lights(RstStripe::create(t1.node.get(), rows, overlap, 2, overlap));
    if (lights.size() == 0) return {};
    t1.node.release();
    NodeList darks(RstStripe::create(t2.node.get(), rows, overlap, 2, overlap));
    if (darks.size() == 0) return {};
    t2.node.release();
    const size_t n = size_t(count);
    // Fewer stripes than asked for is an error. Surplus ones stay in their lists and end with
    // them.
    if (images.size() < n || lights.size() < n || darks.size() < n) {
      rst_report(RstCode::unsupported_form, kCore);
      return {};
    }
    try {
      // With the room reserved, adding a strip below cannot throw and lose the node just made.
      out.nodes.reserve(n);
    } catch (const std::bad_alloc&) {
      rst_report(RstCode::no_memory, kCore);
      return {};
    }
    // Exactly count stripes: the lists are checked for that many.
    for (size_t i = 0; i < n; ++i) {
      RstRead* strip = RstSivraStrip::create(images.nodes[i], lights.nodes[i], darks.nodes[i], record);
      if (!strip) return {};
      // The strip has taken its three inputs; null entries keep the lists from ending them a
      // second time.
      images.nodes[i] = lights.nodes[i] = darks.nodes[i] = nullptr;
      out.nodes.push_back(strip);
    }
  }
  keep_d.node.reset();
  std::vector<RstRead*> result = rst_create_end_nodes(guard, out.nodes);
  // An empty result means failure, and then the list still has to end the strips.
  if (!result.empty()) out.nodes.clear();
  return result;
}

// One stripe.

RstRead* RstSivraStrip::create(RstRead* image, RstRead* first, RstRead* second, const RstSivraParam& record) {
  if (!image || !first || !second) {
    rst_report(RstCode::bad_argument, kStrip);
    return nullptr;
  }
  const RstHeader hi(image), h1(first), h2(second);
  const auto mask_ok = [&](const RstHeader& m) {
    return plain(m, 1) && m.data_form == RstDataForm::raw && gray_type(m) && m.width == hi.width &&
           m.height == hi.height;
  };
  if (!plain(hi, 8) || hi.data_form != RstDataForm::raw || !gray_type(hi) || !mask_ok(h1) || !mask_ok(h2)) {
    rst_report(RstCode::unsupported_form, kStrip);
    return nullptr;
  }
  // Type 0 asks for the second mask, 1 for the first and 2 for both together.
  const int32_t type = record.word(RstSivraParam::kRemovalType);
  if (type < 0 || type > 2) {
    rst_report(RstCode::bad_argument, kStrip);
    return nullptr;
  }
  RstCreateGuard guard(image, first, second);

  RstCreateChain keep;
  RstDivide* d = nullptr;
  if (!fan_out(image, 0, 0, keep, d, kStrip)) return nullptr;

  uint8_t k1 = 0, k2 = 0;
  RstCreateChain i1, m1, i2, m2;
  if (!i1.step(d->create_reader())) return nullptr;
  // The record is passed on whole, so its word positions must agree with those RstRemoveDependency
  // reads: 3, 5, 6 and 10. The result byte is set while the node is made, so the choice below
  // needs no line to be read.
  if (!m1.step(RstRemoveDependency::create(i1.node.get(), first, 1, record.data(), &k1))) return nullptr;
  // The call has already let go of its image reader, so the chain must give it up without ending
  // it.
  i1.node.release();
  if (!i2.step(d->create_reader())) return nullptr;
  if (!m2.step(RstRemoveDependency::create(i2.node.get(), second, 1, record.data(), &k2))) return nullptr;
  i2.node.release();

  RstCreateChain result;
  // Shared components need settling only if both masks kept something. Otherwise the type picks: 1
  // takes the first mask and 0 the second, even if it is empty, while 2 takes the first if
  // anything is left in it and else the second. The result is run lines in each case.
  if (k1 && k2) {
    RstCreateChain reader;
    if (!reader.step(d->create_reader())) return nullptr;
    const auto radius = uint32_t(record.word(RstSivraParam::kClosingRadius));
    // A closing radius of 0 in the record makes this call fail, but only on strips where both
    // masks have components.
    if (!result.step(RstRemoveBackground::create(reader.node.get(), m1.node.get(), m2.node.get(), radius, type)))
      return nullptr;
    reader.node.release();
    m1.node.release();
    m2.node.release();
  } else if (type == 1 || (type == 2 && k1)) {
    m2.node.reset();
    if (!result.step(RstEncodeRLE::create(m1.node.get()))) return nullptr;
    m1.node.release();
  } else {
    m1.node.reset();
    if (!result.step(RstEncodeRLE::create(m2.node.get()))) return nullptr;
    m2.node.release();
  }
  keep.node.reset();
  // No step after this can fail, so the guard gives up its hold on the inputs.
  guard.disarm();
  return result.node.release();
}

namespace {

// Run lines of a mask, through a reader of its fan-out.
bool runs_of(RstDivide* d, RstCreateChain& chain) {
  return chain.step(d->create_reader()) && chain.step(RstEncodeRLE::create(chain.node.get()));
}

// Both inputs stay with their chains until the union exists, so a failure on the way leaves them
// to be ended there.
bool union_of(RstCreateChain& a, RstCreateChain& b, RstCreateChain& out) {
  std::vector<RstRead*> both;
  if (!pair_of(both, a.node.get(), b.node.get(), kRemove)) return false;
  if (!out.step(RstPixelOr::create(both, 0, 0))) return false;
  a.node.release();
  b.node.release();
  return true;
}

// Labels under both masks leave the mask whose tone lies nearer their
// outer contour: q[m] the records of mask m with its losses cleared
// (removed[m] of them), rects the shared labels only. The contour
// histogram joins tones. False after a report.
bool split_shared(RstDivide* dl, uint32_t n, std::vector<RstLabelRect>& rects,
                  const std::vector<RstLabelHistogramSet> (&sets)[2], RstCreateChain& tones,
                  std::vector<RstLabelRect> (&q)[2], uint32_t (&removed)[2]) {
  try {
    // The copies must be taken before rects is thinned: they keep all labels, while rects is cut
    // down to the shared ones.
    q[0] = rects;
    q[1] = rects;
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kRemove);
    return false;
  }
  uint32_t last_shared = 0;
  for (uint32_t i = 1; i <= n; ++i) {
    // A label is shared if the image has counted pixels for it under both masks. With labels 3 and
    // 7 shared out of 9, last_shared is 7 and the contour set needs only 7 entries.
    if (sets[0][0].total(i) && sets[1][0].total(i)) last_shared = i;
    else rects[i] = RstLabelRect{};
  }
  RstCreateChain shared;
  if (!shared.step(dl->create_reader())) return false;
  if (last_shared > 0) {
    // The labels are not numbered again, so they still index rects, the copies and the histogram
    // sets.
    if (!shared.step(RstRemoveLabelRLE::create(shared.node.get(), &rects, false))) return false;
    RstLabelHistogramSet contour(last_shared, 8);
    if (!tones.step(RstLabelHistogramForAllLabelOuterContourRLE::create(tones.node.get(), shared.node.get(), &contour,
                                                                        last_shared)))
      return false;
    shared.node.release();
    for (uint32_t i = 1; i <= last_shared; ++i) {
      const RstLabelRect& r = rects[i];
      // An all-zero record marks a label cleared above; a real component has a count above 0.
      if (r.left == 0 && r.right == 0 && r.top == 0 && r.bottom == 0 && r.count == 0) continue;
      bool to_first;
      if (contour.total(i) > 0) {
        const double c = contour.mean(i);
        // With a contour mean of 200 and mask means of 180 and 60, the distances are 20 and 140
        // and the first mask loses the label. Differences are cut to whole numbers before they are
        // compared, and a tie goes against the second mask.
        to_first = std::abs(int64_t(c - sets[0][0].mean(i))) < std::abs(int64_t(c - sets[1][0].mean(i)));
      } else {
        // Without contour pixels there is no tone to compare, so the mask with fewer pixels of the
        // label loses it; equal counts go against the second mask.
        to_first = sets[0][0].total(i) < sets[1][0].total(i);
      }
      // The label leaves the mask whose tone is nearer its surroundings.
      const int from = to_first ? 0 : 1;
      q[from][i] = RstLabelRect{};
      ++removed[from];
    }
  } else {
    shared.node.reset();
  }
  return true;
}

// The new masks of the type (0 the second, 1 the first, 2 both): a mask
// that lost labels is made again from the labels under it, the other read
// as it was. False after a report.
bool new_masks(int32_t type, RstDivide* d1, RstDivide* d2, RstDivide* const (&under)[2], const RstHeader& h1,
               const RstHeader& h2, std::vector<RstLabelRect> (&q)[2], const uint32_t (&removed)[2],
               RstCreateChain (&masks)[2]) {
  for (int m = 0; m < 2; ++m) {
    if ((m == 0 && type == 0) || (m == 1 && type == 1)) continue;
    if (removed[m] > 0) {
      if (!masks[m].step(under[m]->create_reader())) return false;
      // Labels are again left unnumbered, since q[m] is indexed by the numbers the closed union
      // gave them.
      if (!masks[m].step(RstRemoveLabelRLE::create(masks[m].node.get(), &q[m], false))) return false;
      // In the mask's own colour type, so that it unites with the other mask.
      RstColorType* kind = (m == 0 ? h1 : h2).color_type;
      if (!kind) kind = RstColorType::default_gray_reverse();
      // With a threshold of 0, whatever still carries a label becomes a set pixel.
      if (!masks[m].step(RstConvertBits32To1ThresholdRLE::create(masks[m].node.get(), 0, kind))) return false;
    } else if (!runs_of(m == 0 ? d1 : d2, masks[m])) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Background removal.

RstRead* RstRemoveBackground::create(RstRead* image, RstRead* first, RstRead* second, uint32_t radius, int32_t type) {
  if (!image || !first || !second || radius == 0 || type < 0 || type > 2) {
    rst_report(RstCode::bad_argument, kRemove);
    return nullptr;
  }
  const RstHeader hi(image), h1(first), h2(second);
  const auto mask_ok = [&](const RstHeader& m) {
    return plain(m, 1) && (m.data_form == RstDataForm::raw || m.data_form == RstDataForm::rle) && m.width == hi.width &&
           m.height == hi.height;
  };
  if (!plain(hi, 8) || hi.data_form != RstDataForm::raw || !mask_ok(h1) || !mask_ok(h2)) {
    rst_report(RstCode::unsupported_form, kRemove);
    return nullptr;
  }
  RstCreateGuard guard(image, first, second);

  // Run-line masks are kept whole, raw ones a page at a time.
  RstCreateChain keep1, keep2;
  RstDivide* d1 = nullptr;
  RstDivide* d2 = nullptr;
  if (!fan_out(first, h1.data_form == RstDataForm::rle ? 3 : 4, 8, keep1, d1, kRemove)) return nullptr;
  if (!fan_out(second, h2.data_form == RstDataForm::rle ? 3 : 4, 8, keep2, d2, kRemove)) return nullptr;

  // The masks' union, closed, and its components.
  RstCreateChain u1, u2, closed;
  if (!runs_of(d1, u1) || !runs_of(d2, u2) || !union_of(u1, u2, closed)) return nullptr;
  // Growing and then shrinking by the same radius joins nearby pieces of either mask into one
  // component, so that they are judged under one label.
  if (!closed.step(RstExpansionFilter1::create(closed.node.get(), radius))) return nullptr;
  if (!closed.step(RstShrinkFilter1::create(closed.node.get(), radius))) return nullptr;
  uint32_t n = 0;
  std::vector<RstLabelRect> rects;
  RstCreateChain labels;
  if (!labels.step(RstGetLabelRectInfoRLE::create(closed.node.get(), &n, &rects))) return nullptr;
  closed.node.release();

  RstCreateChain result;
  // No component means there is nothing to settle, yet the result must still come as run lines of
  // the mask the type asks for.
  if (n == 0) {
    labels.node.reset();
    RstCreateChain a, b;
    if (type == 1) {
      if (!runs_of(d1, result)) return nullptr;
    } else if (type == 0) {
      if (!runs_of(d2, result)) return nullptr;
    } else if (!runs_of(d1, a) || !runs_of(d2, b) || !union_of(a, b, result)) {
      return nullptr;
    }
    keep1.node.reset();
    keep2.node.reset();
    // No histogram node has taken the image on this path, so it is ended here directly.
    image->end();
    guard.disarm();
    return result.node.release();
  }

  // Labels under each mask and the image's tones under them, one image pass
  // for both.
  RstCreateChain keep_l;
  RstDivide* dl = nullptr;
  if (!fan_out(labels.node.get(), 0, 0, keep_l, dl, kRemove)) return nullptr;
  labels.node.release();
  RstDivide* under[2] = {nullptr, nullptr};
  RstCreateChain keep_under[2];
  std::vector<RstLabelHistogramSet> sets[2];
  RstCreateChain tones;
  RstRead* tone_source = image;
  for (int m = 0; m < 2; ++m) {
    RstCreateChain l, mask, both;
    if (!l.step(dl->create_reader()) || !runs_of(m == 0 ? d1 : d2, mask)) return nullptr;
    std::vector<RstRead*> inputs;
    if (!pair_of(inputs, l.node.get(), mask.node.get(), kRemove)) return nullptr;
    // Keeps the label numbers where the mask is set, so under[m] tells which part of each closed
    // component belongs to mask m.
    if (!both.step(RstPixelAndSameSizeRLEN32_RLE1::create(inputs))) return nullptr;
    l.node.release();
    mask.node.release();
    if (!fan_out(both.node.get(), 0, 0, keep_under[m], under[m], kRemove)) return nullptr;
    both.node.release();
    RstCreateChain histogram_labels;
    if (!histogram_labels.step(under[m]->create_reader())) return nullptr;
    // The second histogram node reads through the first, which passes the image on; the contour
    // node in split_shared() goes on top of both.
    if (!tones.step(RstLabelHistogramForAllLabelRLE::create(tone_source, histogram_labels.node.get(), &sets[m], n)))
      return nullptr;
    histogram_labels.node.release();
    tone_source = tones.node.get();
  }

  // The copies say what each mask loses; the records keep the shared labels.
  std::vector<RstLabelRect> q[2];
  uint32_t removed[2] = {0, 0};
  if (!split_shared(dl, n, rects, sets, tones, q, removed)) return nullptr;
  // All tones are in the sets by now, so the chain ends here and takes the image with it.
  tones.node.reset();
  keep_l.node.reset();

  RstCreateChain masks[2];
  if (!new_masks(type, d1, d2, under, h1, h2, q, removed, masks)) return nullptr;
  // The new masks hold readers of their own where they need these labels, so the keepers can go.
  keep_under[0].node.reset();
  keep_under[1].node.reset();
  if (type == 1) result.step(masks[0].node.release());
  else if (type == 0) result.step(masks[1].node.release());
  else if (!union_of(masks[0], masks[1], result)) return nullptr;
  // The image went with the histogram chain.
  keep1.node.reset();
  keep2.node.reset();
  guard.disarm();
  return result.node.release();
}
