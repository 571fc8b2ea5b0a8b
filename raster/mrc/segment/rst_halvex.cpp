// The Halvex segmentation: the page's streams, the Sivra candidate masks, the
// stripe cuts, the stripe chains and the merge into one page mask.
#include "raster/mrc/segment/rst_halvex.h"

#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <tmmintrin.h>
#endif

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_divide.h"
#include "raster/core/rst_generate_constant_color_raster.h"
#include "raster/core/rst_owner.h"
#include "raster/mrc/segment/rst_create_chain.h"
#include "raster/core/rst_window.h"
#include "raster/geometry/convert/rst_convert_bits8_to1.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/pixel/rst_pixel_and.h"
#include "raster/geometry/pixel/rst_pixel_binary_command.h"
#include "raster/geometry/pixel/rst_pixel_binary_operation.h"
#include "raster/geometry/pixel/rst_pixel_not.h"
#include "raster/geometry/pixel/rst_pixel_or.h"
#include "raster/geometry/pixel/rst_pixel_sub.h"
#include "raster/mrc/segment/rst_average_filter.h"
#include "raster/mrc/segment/rst_extract_line.h"
#include "raster/mrc/segment/rst_halvex_strip.h"
#include "raster/mrc/segment/rst_remove_dependency.h"
#include "raster/mrc/segment/rst_stripe.h"
#include "raster/mrc/segment/rst_tone_threshold_by_hist.h"

namespace {

constexpr const char* kHalvex = rst_where<RstHalvex::kReport, "create()">;
constexpr const char* kLab = rst_where<RstConvertLabToiLab::kReport, "create()">;
constexpr const char* kSivra = rst_where<RstSivraForHalvex::kReport, "create()">;
constexpr const char* kMerge = rst_where<RstMergeStrip::kReport, "create()">;

bool plain(const RstHeader& h, int32_t bits, int32_t samples) {
  return h.bits_per_sample == bits && h.samples_per_pixel == samples && h.sample_kind == 0 &&
         h.data_form == RstDataForm::raw && !h.colormap;
}

bool lab_page(const RstHeader& h) { return plain(h, 8, 3) && h.color_type && h.color_type->is_lab(); }

// Nodes of a list, ended (last first) unless taken out.
struct NodeList {
  std::vector<RstRead*> nodes;
  NodeList() = default;
  explicit NodeList(std::vector<RstRead*> n) : nodes(std::move(n)) {}
  NodeList(const NodeList&) = delete;
  NodeList& operator=(const NodeList&) = delete;
  ~NodeList() {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) RstOwner<RstRead> drop(*it);
  }
  size_t size() const { return nodes.size(); }
};

#if defined(__SSE2__)
// Sixteen pixels (48 bytes) a step, each byte XORed with flip; the pixels
// done.
__attribute__((target("ssse3"))) int32_t first_of_three_ssse3(const uint8_t* in, uint8_t* out, int32_t n,
                                                              uint8_t flip) {
  // Pixel k's first sample is byte 3k: bytes 0-15 hold pixels 0-5, 16-31
  // pixels 6-10 and 32-47 pixels 11-15.
  const __m128i pick0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i pick1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i pick2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  const __m128i flips = _mm_set1_epi8(char(flip));
  int32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const uint8_t* p = in + size_t(x) * 3;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i v =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, pick0), _mm_shuffle_epi8(b, pick1)), _mm_shuffle_epi8(c, pick2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_xor_si128(v, flips));
  }
  return x;
}

bool has_ssse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// The first of three 8-bit samples a pixel (inverted: 255 minus it), as an
// icc_lstar gray line: the channel pick of the colour library, without its
// per-sample transformer.
class FirstOfThree : public RstProcess {
 public:
  FirstOfThree(RstRead* source, bool inverted) : RstProcess(source), inverted_(inverted) {}
  ~FirstOfThree() override { rst_free(input_); }
  FirstOfThree(const FirstOfThree&) = delete;
  FirstOfThree& operator=(const FirstOfThree&) = delete;

  void header(RstHeader& h) override {
    RstProcess::header(h);
    h.bits_per_sample = 8;
    h.samples_per_pixel = 1;
    h.sample_kind = RstSampleKind::unsigned_int;
    h.color_type = RstColorType::icc_lstar();
  }
  bool initiate() override {
    width_ = RstHeader(source()).width;
    input_size_ = source()->line_size();
    input_ = static_cast<uint8_t*>(rst_malloc(size_t(input_size_) > 0 ? size_t(input_size_) : 1));
    if (!input_) {
      rst_report(RstCode::no_memory, kHalvex);
      return false;
    }
    return true;
  }
  int read(uint8_t* line) override {
    if (source()->read(input_) != input_size_) return 0;
    rst_first_of_three(input_, line, width_, inverted_);
    return width_;
  }
  int skip(int n) override { return source()->skip(n); }
  void reset() override { source()->reset(); }
  int line_size() override { return width_; }

 private:
  bool inverted_;
  int32_t width_ = 0;
  int32_t input_size_ = 0;
  uint8_t* input_ = nullptr;
};

// The lightness of an 8-bit Lab line source, inverted (the lightness of its
// iLab); null after a report, the source left to the caller.
RstRead* inverted_lightness(RstRead* source) {
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<FirstOfThree>(source, true), guard);
}

// Ends a factory whose result is held in a chain: the node is initiated, and
// only then are the inputs the node's.
RstRead* finish(RstCreateChain& chain, RstCreateGuard& guard) {
  RstRead* out = rst_create_end(chain.node);
  if (out) guard.disarm();
  return out;
}

}  // namespace

void rst_first_of_three(const uint8_t* in, uint8_t* out, int32_t n, bool inverted) {
  const uint8_t flip = inverted ? 0xff : 0;
  int32_t x = 0;
#if defined(__SSE2__)
  if (has_ssse3()) x = first_of_three_ssse3(in, out, n, flip);
#endif
  for (; x < n; ++x) out[x] = uint8_t(in[size_t(x) * 3] ^ flip);
}

// Inverted lightness.

RstConvertLabToiLab::RstConvertLabToiLab(RstRead* source) : RstProcess(source), line_size_(source->line_size()) {}

RstConvertLabToiLab* RstConvertLabToiLab::create(RstRead* source) {
  if (!source) {
    rst_report(RstCode::bad_argument, kLab);
    return nullptr;
  }
  if (!lab_page(RstHeader(source))) {
    rst_report(RstCode::unsupported_form, kLab);
    return nullptr;
  }
  RstCreateGuard guard(source);
  return rst_create_end(rst_new<RstConvertLabToiLab>(source), guard);
}

int RstConvertLabToiLab::read(uint8_t* line) {
  if (source()->read(line) != line_size_) return 0;
  // Every third byte flipped, three 8-byte words (24 bytes, 8 pixels) a step:
  // the flip masks repeat with them.
  static constexpr uint64_t kFlip[3] = {0x00ff0000ff0000ffull, 0xff0000ff0000ff00ull, 0x0000ff0000ff0000ull};
  const int32_t whole = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? line_size_ / 24 * 24 : 0;
  int32_t i = 0;
  for (; i < whole; i += 24)
    for (int32_t w = 0; w < 3; ++w) {
      uint64_t v;
      std::memcpy(&v, line + i + 8 * w, 8);
      v ^= kFlip[w];
      std::memcpy(line + i + 8 * w, &v, 8);
    }
  for (; i + 2 < line_size_; i += 3) line[i] = uint8_t(~line[i]);
  return line_size_;
}

// The candidate masks.

namespace {

// Pixels of the fan-out's lightness that stand out from their 121 x 121
// mean (outside counting as 0), as 0 and 255 into dark; false after a report.
bool stand_out(RstDivide* fan, int32_t polarity, RstCreateChain& dark) {
  RstCreateChain mean, pixel;
  const RstWindow window{121, 121, 60, 60};
  const uint8_t zero = 0;
  if (!mean.step(fan->create_reader())) return false;
  if (!mean.step(RstAverageFilter::create(mean.node.get(), window, &zero))) return false;
  if (!pixel.step(fan->create_reader())) return false;
  std::vector<RstRead*> pair;
  try {
    if (polarity == 0) pair = {pixel.node.get(), mean.node.get()};
    else pair = {mean.node.get(), pixel.node.get()};
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kSivra);
    return false;
  }
  RstRead* difference = RstPixelSub::create(pair, 0, 0);
  if (!difference) return false;
  mean.node.release();
  pixel.node.release();
  dark.step(difference);
  return dark.step(RstReduceTone256To2Threshold::create(dark.node.get(), polarity == 1 ? 60 : 40, 0, 255));
}

// Strokes of seven widths found over a 150-line fan-out of the lightness,
// joined into lines; false after a report.
bool strokes(RstDivide* fan, int32_t polarity, RstCreateChain& lines) {
  RstCreateChain line_source;
  if (!line_source.step(fan->create_reader())) return false;
  if (polarity == 1 && !line_source.step(RstPixelNot::create(line_source.node.get()))) return false;
  RstOwner<RstDivide> d2(RstDivide::create(line_source.node.get(), 2, 150));
  if (!d2) {
    rst_report(RstCode::no_memory, kSivra);
    return false;
  }
  line_source.node.release();
  RstDivide* fan2 = d2.get();
  RstCreateChain keep2;
  if (!keep2.step(fan2->create_reader())) return false;
  d2.release();
  static constexpr struct {
    uint32_t factor;
    uint8_t type;
  } kStrokes[] = {{2, 1}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}};
  for (const auto& s : kStrokes) {
    RstCreateChain one;
    if (!one.step(fan2->create_reader())) return false;
    if (!one.step(RstExtractLine::create(one.node.get(), s.factor, s.type, uint8_t(polarity)))) return false;
    if (!lines.node) {
      lines.step(one.node.release());
      continue;
    }
    std::vector<RstRead*> both;
    try {
      both = {lines.node.get(), one.node.get()};
    } catch (const std::bad_alloc&) {
      rst_report(RstCode::no_memory, kSivra);
      return false;
    }
    RstRead* joined = RstPixelOr::create(both, 0, 0);
    if (!joined) return false;
    lines.node.release();
    one.node.release();
    lines.step(joined);
  }
  return true;
}

// Dark pixels on strokes, as a 1-bit mask into detail; false after a report.
bool on_strokes(RstCreateChain& dark, RstCreateChain& lines, RstCreateChain& detail) {
  std::vector<RstRead*> on;
  try {
    on = {dark.node.get(), lines.node.get()};
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kSivra);
    return false;
  }
  RstRead* both = RstPixelAnd::create(on, 0, 0);
  if (!both) return false;
  dark.node.release();
  lines.node.release();
  detail.step(both);
  return detail.step(RstConvertBits8To1Threshold::create(detail.node.get(), 128));
}

// Stripes of rows lines of the lightness and of the detail, the detail
// cleaned per stripe; into cleaned (one node a stripe), false after a report.
bool cleaned_stripes(RstDivide* fan, RstCreateChain& detail, int32_t height, int32_t rows, NodeList& cleaned) {
  const size_t count = height > 0 ? size_t(height / rows + (height % rows ? 1 : 0)) : 0;
  std::vector<uint32_t> heights;
  try {
    heights.assign(count, uint32_t(rows));
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kSivra);
    return false;
  }
  RstCreateChain image;
  if (!image.step(fan->create_reader())) return false;
  NodeList a(RstStripe::create(image.node.get(), heights, 0, 8));
  if (a.size() != count || count == 0) {
    rst_report(RstCode::no_memory, kSivra);
    return false;
  }
  image.node.release();
  NodeList& b = cleaned;
  b.nodes = RstStripe::create(detail.node.get(), heights, 0, 8);
  if (b.size() != count) {
    rst_report(RstCode::no_memory, kSivra);
    return false;
  }
  detail.node.release();
  for (size_t i = 0; i < count; ++i) {
    RstRead* one = RstRemoveDependency::create(a.nodes[i], b.nodes[i], 0, nullptr, nullptr);
    if (!one) return false;
    a.nodes[i] = nullptr;
    b.nodes[i] = one;
  }
  return true;
}

}  // namespace

std::vector<RstRead*> RstSivraForHalvex::create(RstRead* l, int32_t rows, int32_t polarity) {
  if (!l) {
    rst_report(RstCode::no_memory, kSivra);
    return {};
  }
  const RstHeader h(l);
  if (!plain(h, 8, 1)) {
    rst_report(RstCode::unsupported_form, kSivra);
    return {};
  }
  RstCreateGuard guard(l);
  if (rows <= 0 || rows > h.height) rows = h.height;

  // The lightness fanned out over the height of the mean's window.
  RstOwner<RstDivide> d(RstDivide::create(l, 2, 121));
  if (!d) {
    rst_report(RstCode::no_memory, kSivra);
    return {};
  }
  RstDivide* fan = d.get();
  RstCreateChain first;  // keeps the fan-out while the graph is built
  if (!first.step(fan->create_reader())) return {};
  d.release();

  RstCreateChain dark, lines, detail;
  if (!stand_out(fan, polarity, dark) || !strokes(fan, polarity, lines) || !on_strokes(dark, lines, detail)) return {};
  NodeList b;
  if (!cleaned_stripes(fan, detail, h.height, rows, b)) return {};
  first.node.reset();
  std::vector<RstRead*> out = rst_create_end_nodes(guard, b.nodes);
  if (!out.empty()) b.nodes.clear();
  return out;
}

// The merge.

RstRead* RstMergeStrip::create(const std::vector<RstRead*>& strips, const RstHeader& header, int32_t step,
                               const uint8_t* fill) {
  bool missing = strips.empty() || !fill;
  for (RstRead* s : strips) missing = missing || !s;
  if (missing) {
    rst_report(RstCode::bad_argument, kMerge);
    return nullptr;
  }
  RstCreateGuard guard(strips);
  RstCreateChain base;
  if (!base.step(RstGenerateConstantColorRaster::create(header, fill))) return nullptr;
  RstPixelOpaqueCommand paste;
  for (size_t i = 0; i < strips.size(); ++i) {
    const int64_t y = int64_t(i) * step;
    // A strip whose line offset leaves 32 bits lies below any page.
    if (y > std::numeric_limits<int32_t>::max()) {
      rst_report(RstCode::bad_argument, kMerge);
      return nullptr;
    }
    RstRead* next = RstPixelBinaryOperation::create(base.node.get(), strips[i], paste, 0, int32_t(y));
    if (!next) return nullptr;
    base.node.release();
    base.step(next);
  }
  return finish(base, guard);
}

// The segmentation.

RstRead* RstHalvex::create(RstRead* page, const RstMRCParam* param, int32_t polarity) {
  if (!page || !param) {
    rst_report(RstCode::bad_argument, kHalvex);
    return nullptr;
  }
  const RstHeader h(page);
  // A page without lines has no stripes to count.
  if (!lab_page(h) || h.height <= 0 || h.width <= 0) {
    rst_report(RstCode::unsupported_form, kHalvex);
    return nullptr;
  }
  RstCreateGuard guard(page);
  int32_t rows = param->rows_per_stripe;
  if (rows <= 0 || rows > h.height) rows = h.height;
  const size_t n = size_t(h.height / rows);
  const size_t count = n + (h.height % rows ? 1 : 0);

  // The page and the lightness of its iLab, each a fan-out without buffer;
  // one reader of each is held while the graph is built. The lightness is
  // taken from the Lab lines in one pass, the iLab lines are made only for
  // the stripes' colours.
  RstOwner<RstDivide> dp(RstDivide::create(page, 0, 8));
  if (!dp) {
    rst_report(RstCode::no_memory, kHalvex);
    return nullptr;
  }
  RstDivide* lab = dp.get();
  RstCreateChain hold_lab;
  if (!hold_lab.step(lab->create_reader())) return nullptr;
  dp.release();
  RstCreateChain lightness;
  if (!lightness.step(lab->create_reader())) return nullptr;
  if (!lightness.step(inverted_lightness(lightness.node.get()))) {
    rst_report(RstCode::no_memory, kHalvex);
    return nullptr;
  }
  RstOwner<RstDivide> dl(RstDivide::create(lightness.node.get(), 0, 8));
  if (!dl) {
    rst_report(RstCode::no_memory, kHalvex);
    return nullptr;
  }
  lightness.node.release();
  RstDivide* l = dl.get();
  RstCreateChain hold_l;
  if (!hold_l.step(l->create_reader())) return nullptr;
  dl.release();

  // The candidate masks: one per stripe, or no chain is built.
  RstCreateChain sivra_source;
  if (!sivra_source.step(l->create_reader())) return nullptr;
  NodeList masks(RstSivraForHalvex::create(sivra_source.node.get(), rows, polarity));
  if (masks.size() < count) {
    rst_report(RstCode::unsupported_form, kHalvex);
    return nullptr;
  }
  sivra_source.node.release();

  // The tone image and the three stripe cuts.
  RstCreateChain tone;
  if (!tone.step(l->create_reader())) return nullptr;
  if (!tone.step(RstReduceTone256To2ThresholdByHist::create(tone.node.get()))) return nullptr;
  NodeList tones(RstStripe::create(tone.node.get(), rows, 0, 2, 0));
  if (tones.size() == 0) return nullptr;
  tone.node.release();
  RstCreateChain l_source;
  if (!l_source.step(l->create_reader())) return nullptr;
  NodeList ls(RstStripe::create(l_source.node.get(), rows, 0, 2, 0));
  if (ls.size() == 0) return nullptr;
  l_source.node.release();
  RstCreateChain ilab_source;
  if (!ilab_source.step(lab->create_reader())) return nullptr;
  if (!ilab_source.step(RstConvertLabToiLab::create(ilab_source.node.get()))) {
    rst_report(RstCode::no_memory, kHalvex);
    return nullptr;
  }
  NodeList is(RstStripe::create(ilab_source.node.get(), rows, 0, 2, 0));
  if (is.size() == 0) return nullptr;
  ilab_source.node.release();
  if (tones.size() < n || ls.size() < n || is.size() < n || tones.size() < is.size() || ls.size() < is.size() ||
      masks.size() < is.size()) {
    rst_report(RstCode::unsupported_form, kHalvex);
    return nullptr;
  }

  // One stripe chain per stripe.
  NodeList strips;
  try {
    strips.nodes.reserve(is.size());
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kHalvex);
    return nullptr;
  }
  for (size_t i = 0; i < is.size(); ++i) {
    RstRead* s = RstHalvexStrip::create(is.nodes[i], ls.nodes[i], tones.nodes[i], masks.nodes[i], kResolution, 1);
    if (!s) return nullptr;
    is.nodes[i] = ls.nodes[i] = tones.nodes[i] = masks.nodes[i] = nullptr;
    strips.nodes.push_back(s);
  }
  hold_lab.node.reset();
  hold_l.node.reset();

  RstHeader mask = h;
  mask.bits_per_sample = 1;
  mask.samples_per_pixel = 1;
  mask.colormap.reset();
  mask.color_type = RstColorType::default_gray_reverse();
  const uint8_t fill = 0;
  RstCreateChain merged;
  if (!merged.step(RstMergeStrip::create(strips.nodes, mask, rows, &fill))) return nullptr;
  strips.nodes.clear();
  return finish(merged, guard);
}
