// Masked scaling: the front, the row window shared by both scalers, linear
// interpolation and cubic convolution with the usable-tap substitution.
#include "raster/geometry/rst_scale_mask_ref.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "raster/core/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_divide.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_owner.h"
#include "raster/core/rst_status_context.h"
#include "raster/formats/rst_format_creators.h"
#include "raster/geometry/rst_create_node.h"
#include "raster/geometry/rst_interim_node.h"
#include "raster/geometry/rst_scale.h"
#include "raster/geometry/rst_scale_check.h"
#include "raster/geometry/rst_scale_li.h"

namespace {

// floor(u * v / 4096) from the exact product.
inline int32_t m12(int64_t u, int64_t v) { return int32_t((u * v) >> 12); }

// Keys' cubic convolution kernel (a = -1) at distance d in 4096ths.
inline int32_t cubic_weight(int32_t d) {
  // In units of 1 this is 1 - 2d^2 + d^3, with each product brought back to 4096ths at once. For d
  // = 2048 the inner product is 3072 and the outer 1536, giving 2560.
  if (d <= 4096) return 4096 - m12(m12(8192 - d, d), d);
  // The outer lobe, 4 - 8d + 5d^2 - d^3, is negative between its ends: d = 6144 gives 16384 -
  // 16896 = -512. At a half-way position the four taps weigh -512, 2560, 2560 and -512, which sum
  // to 4096.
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

// Takes 64 bits so that a size of either signedness can be passed unchanged; zero and negative
// sizes fail along with those at or above the limit.
bool fits(int64_t size) { return size > 0 && size < kRstScaleMaxSize; }

// A reference of the image's size, and sizes whose 20.12 steps and
// positions stay in 32 bits.
bool reference_and_sizes_fit(const RstHeader& image, const RstHeader& reference, int32_t width, int32_t height) {
  // The scalers read image and reference row by row in step and look both up at the same pixel
  // positions, so the two must agree in width and height.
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
  // At its own size the image is returned as it is, before its form is looked at. No scaler will
  // hold the reference then, so it is ended here.
  if (width == hi.width && height == hi.height) {
    reference->end();
    return rst_create_end(image, guard);
  }
  if (!image_form(hi) || hi.samples_per_pixel != int32_t(C) || !reference_and_sizes_fit(hi, hr, width, height)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  std::vector<RstRead*> inputs;
  if (!rst_make_inputs(inputs, {image, reference}, where)) return nullptr;
  return rst_create_end_node_or_drop(rst_new<T>(inputs, width, height), guard);
}

}  // namespace

// --- the front ---

RstRead* RstScaleMaskRef::create(RstRead* image, RstRead* mask, int mode) {
  // Scales the image up to the size of the mask. The mask is first brought down to the image's
  // size to serve as reference, which tells the scaler which source pixels may be mixed. Mode 0
  // uses linear interpolation, mode 1 cubic convolution.
  RstCreateGuard guard(image, mask);
  if (!image || !mask || (mode != 0 && mode != 1)) {
    rst_report(RstCode::bad_argument, rst_where<RstScaleMaskRef::kReport, "create()">);
    return nullptr;
  }
  RstHeader hi(image), hm(mask);
  bool mask_form = (hm.bits_per_sample == 1 || hm.bits_per_sample == 8) && hm.samples_per_pixel == 1 && !hm.colormap &&
                   hm.data_form == RstDataForm::raw && hm.sample_kind == RstSampleKind::unsigned_int;
  // The mask sets the output size and must be at least as large as the image on both axes. The
  // sizes are tested here as well because either one may become the target of a scaler below.
  if (!image_form(hi) || !mask_form || uint32_t(hm.width) < uint32_t(hi.width) ||
      uint32_t(hm.height) < uint32_t(hi.height) || !fits(hi.width) || !fits(hi.height) || !fits(hm.width) ||
      !fits(hm.height)) {
    rst_report(RstCode::unsupported_form, rst_where<RstScaleMaskRef::kReport, "create()">);
    return nullptr;
  }
  RstRead* mask8 = mask;
  RstInterimNode keep_mask8(mask8);
  if (hm.bits_per_sample == 1) {
    auto widen = rst_format_creators().convert_bits_1_to_8;
    if (!widen) {
      rst_report(RstCode::unsupported_option, rst_where<RstScaleMaskRef::kReport, "create()">);
      return nullptr;
    }
    // Bits become 0 and 255, the two values the scalers compare reference samples with: linear
    // interpolation tests for 255, cubic convolution for 0.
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
    // A group of taps with at least one 255 has its other taps replaced by a 255, so the result is
    // 255. A group without any is interpolated as it stands and stays below 255 for a mask of 0
    // and 255.
    reference = RstScaleMaskRefLI::create(second.get(), first.get(), hi.width, hi.height);
    if (!reference) return nullptr;
    // The readers are released only once the scaler exists; on the failure return above, their
    // owners still end them.
    second.release();
    first.release();
  } else {
    // Nearest neighbour copies mask samples without blending, so no intermediate values appear in
    // the reference.
    reference = RstScaleNN::create(mask8, hi.width, hi.height);
    if (!reference) return nullptr;
    keep_mask8.keep();
  }
  RstOwner<RstRead> held(reference);
  // The two scalers read the reference with opposite meaning: linear interpolation counts a pixel
  // as usable at 255, cubic convolution at 0.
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
  // Sizes are taken from the inputs once, here. A negative line_size() is stored as 0, so that it
  // cannot turn into a huge unsigned size in allocate_rows().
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

// Also right after a partly failed allocate_rows(), since each row is entered in its vector as
// soon as it is allocated.
RstScaleMaskRefBasic::~RstScaleMaskRefBasic() {
  for (uint8_t* row : image_rows_) rst_free(row);
  for (uint8_t* row : reference_rows_) rst_free(row);
}

// Everything but the size is passed on from the image; the reference does not show in the output
// header.
void RstScaleMaskRefBasic::header(RstHeader& h) {
  input(0)->header(h);
  h.width = int32_t(width_);
  h.height = int32_t(height_);
}

// Rows and tables are kept. Clearing filled_ makes the next scale() load the window again and
// recompute the vertical position, and clearing failed_ lets reading resume after an error.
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
  // A row has border_ extra pixels on both sides, and its middle part takes the longer of the
  // input's line and the bare pixels. 100 pixels of 3 samples with a border of 2 need at least 300
  // + 12 = 312 bytes.
  const size_t image_bytes =
      std::max<size_t>(image_line_size_, size_t(image_width_) * samples_) + 2 * size_t(border_) * samples_;
  const size_t reference_bytes = std::max<size_t>(reference_line_size_, reference_width_) + 2 * size_t(border_);
  try {
    // Reserved before any row exists, so that push_back() below cannot throw and lose a row it was
    // about to store.
    image_rows_.reserve(window);
    reference_rows_.reserve(window);
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  for (uint32_t i = 0; i < window; ++i) {
    uint8_t* image_row = static_cast<uint8_t*>(rst_calloc(image_bytes));
    if (image_row) image_rows_.push_back(image_row);
    uint8_t* reference_row = image_row ? static_cast<uint8_t*>(rst_calloc(reference_bytes)) : nullptr;
    if (reference_row) reference_rows_.push_back(reference_row);
    if (!image_row || !reference_row) {
      rst_report(RstCode::no_memory, where);
      return false;
    }
  }
  window_ = window;
  return true;
}

// Reads one line behind the left border and then fills both borders. With a border of 2, the
// pixels 10 20 30 become 10 10 10 20 30 30 30, so taps beyond the edge need no test in the pixel
// loops. Anything but a full line is a failure.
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

// Brings in bordered row b, which stands for source row b - border_ clamped to the image. With 5
// lines and a border of 2, bordered rows 0 to 2 are source row 0, row 3 is source row 1, and rows
// 6 to 8 are source row 4.
bool RstScaleMaskRefBasic::load_row(int64_t b) {
  // Only pointers move: the oldest row comes to the back, where it is overwritten, and the others
  // each move one place towards the front. Both windows must turn together to stay paired.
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
    // After the rotation the previously loaded row is the last but one. Callers pass b in rising
    // order, so that row came from the same source row. The copy includes the side borders, and
    // the inputs are not read again.
    std::memcpy(image_row, image_rows_[window_ - 2], image_bytes);
    std::memcpy(reference_row, reference_rows_[window_ - 2], reference_bytes);
    return true;
  }
  if (source > int64_t(next_source_row_)) {
    // Rows the window jumps over.
    const int n = int(source - next_source_row_);
    // Both inputs skip the same number of lines, or image and reference would drift apart. A
    // shorter skip counts as a failure.
    if (input(0)->skip(n) != n || input(1)->skip(n) != n) return false;
  }
  if (!read_row(input(0), image_row, image_width_, image_line_size_, samples_) ||
      !read_row(input(1), reference_row, reference_width_, reference_line_size_, 1))
    return false;
  next_source_row_ = uint32_t(source + 1);
  return true;
}

// Makes bordered row last the newest in the window, loading what is missing. It only goes forward:
// a row already loaded returns at once, and earlier rows cannot be brought back without a reset().
bool RstScaleMaskRefBasic::move_window(int64_t last) {
  if (last < int64_t(consumed_)) return true;
  // Rows that would leave the window before they are used are not loaded.
  if (last - int64_t(consumed_) + 1 > int64_t(window_)) consumed_ = uint32_t(last - window_ + 1);
  for (; int64_t(consumed_) <= last; ++consumed_)
    if (!load_row(consumed_)) return false;
  return true;
}

// A failure is remembered, because the inputs may by then stand at different lines; scale()
// returns 0 from there on until reset().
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
  // The variants repeat these checks under their own names. Here they come first, so that an error
  // is reported under the front's name, and so that the header is read only from an existing
  // image.
  if (!image || !reference || width <= 0 || height <= 0) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader hi(image), hr(reference);
  if (!image_form(hi) || !reference_and_sizes_fit(hi, hr, width, height)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  // image_form() has let through 1, 3 and 4 samples only, so the default is 4.
  switch (hi.samples_per_pixel) {
    case 1: return Node8::create(image, reference, width, height);
    case 3: return Node24::create(image, reference, width, height);
    default: return Node32::create(image, reference, width, height);
  }
}

}  // namespace

// --- linear interpolation ---

RstRead* RstScaleMaskRefLI::create(RstRead* image, RstRead* reference, int32_t width, int32_t height) {
  return create_front<RstScaleMaskRefLI8, RstScaleMaskRefLI24, RstScaleMaskRefLI32>(image, reference, width, height,
                                                                                    rst_where<kReport, "create()">);
}

RstScaleMaskRefLI::RstScaleMaskRefLI(const std::vector<RstRead*>& inputs, int32_t width, int32_t height)
    : RstScaleMaskRefBasic(inputs, width, height, 1) {}

// Two rows are enough for linear interpolation. The one-sample table gives reference positions and
// horizontal shares, the other the byte offsets in the image; for one-sample images the first
// serves both.
bool RstScaleMaskRefLI::initiate() {
  if (!allocate_rows(2, rst_where<kReport, "initiate()">)) return false;
  if (!RstScaleWidthLI::make_table(image_width_, int32_t(width_), 1, single_table_)) return false;
  return samples_ == 1 || RstScaleWidthLI::make_table(image_width_, int32_t(width_), samples_, samples_table_);
}

// Loads bordered rows 0 and 1, both holding the first source row, and sets the centre of the first
// output line. The border adds 4096 and the half-pixel centre takes off 2048. From 4 lines to 8
// the step is 2048 and the positions are 3072, 5120 and so on: the second lies a quarter of the
// way from source row 0 to row 1.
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
  // The window is filled by the first read rather than by initiate(), so that it also happens
  // after a reset().
  if (!filled_ && !fill_window()) {
    failed_ = true;
    return 0;
  }
  // The whole part is the bordered row above the output line, the fraction below it the share of
  // the next row. Both rows must be in the window before their pointers are taken.
  const uint32_t r = vertical_position_ >> 12;
  if (!prepare_line(std::min<int64_t>(int64_t(r) + 1, int64_t(image_height_) + 1))) return 0;
  const uint8_t* lower = image_rows_[1];
  const uint8_t* lower_ref = reference_rows_[1];
  const uint8_t* upper = image_rows_[0];
  const uint8_t* upper_ref = reference_rows_[0];
  int32_t a = int32_t(vertical_position_ & 0xFFF);
  if (r == 0 || r >= image_height_) {
    // Above the first or below the last row: the lower row alone.
    upper = lower;
    upper_ref = lower_ref;
    a = 4096;
  }
  const int32_t* single = single_table_.data();
  const int32_t* multi = C > 1 ? samples_table_.data() : single;
  for (uint32_t j = 0; j < width_; ++j, line += C) {
    // An entry holds the left pixel's index in the bordered row above the low 12 bits, and the
    // right pixel's share in them. The image needs a byte offset instead, hence its own table when
    // C is above 1.
    const uint32_t e = uint32_t(single[j]);
    const uint32_t ri = e >> 12;
    const int32_t fx = int32_t(e & 0xFFF);
    const uint32_t ie = C == 1 ? ri : uint32_t(multi[j]) >> 12;
    // Order: upper left, upper right, lower left, lower right; the bits of usable follow it. With
    // a = 1024 and fx = 2048 the weights are 1536, 1536, 512 and 512.
    const int32_t w[4] = {m12(4096 - a, 4096 - fx), m12(4096 - a, fx), m12(a, 4096 - fx), m12(a, fx)};
    const uint8_t* p[4] = {upper + ie, upper + ie + C, lower + ie, lower + ie + C};
    const unsigned usable = unsigned(upper_ref[ri] == 255) | unsigned(upper_ref[ri + 1] == 255) << 1 |
                            unsigned(lower_ref[ri] == 255) << 2 | unsigned(lower_ref[ri + 1] == 255) << 3;
    // When the taps all lie on one side of the mask, plain interpolation applies; only a mixed
    // group is changed.
    if (usable != 0 && usable != 15) {
      // Taps the mask excludes take the value of the usable tap of the
      // smallest weight.
      int k = -1;
      // With those weights and only the left taps usable, tap 2 wins with 512, and taps 1 and 3
      // take its pixel. Left samples of 100 above and 40 below then give 63. On equal weights the
      // lower index wins.
      for (int t = 0; t < 4; ++t)
        if ((usable >> t & 1) && (k < 0 || w[t] < w[k])) k = t;
      for (int t = 0; t < 4; ++t)
        if (!(usable >> t & 1)) p[t] = p[k];
    }
    // No clamp is needed: the weights are not negative and, being rounded down, sum to at most
    // 4096, so the result stays within 255.
    for (uint32_t q = 0; q < C; ++q)
      line[q] = uint8_t((w[0] * p[0][q] + w[1] * p[1][q] + w[2] * p[2][q] + w[3] * p[3][q] + 2048) >> 12);
  }
  vertical_position_ += vertical_step_;
  ++produced_;
  return int(output_line_size_);
}

// --- cubic convolution ---

RstRead* RstScaleMaskRefCC::create(RstRead* image, RstRead* reference, int32_t width, int32_t height) {
  return create_front<RstScaleMaskRefCC8, RstScaleMaskRefCC24, RstScaleMaskRefCC32>(image, reference, width, height,
                                                                                    rst_where<kReport, "create()">);
}

// Five entries per output pixel: the bordered position of the leftmost of four taps in 20.12, then
// the distance to each tap in 4096ths. The weights cannot serve for choosing a substitute by
// distance, so the distances are kept apart.
bool RstScaleMaskRefCC::make_distance_table(uint32_t image_width, uint32_t width, std::vector<int32_t>& table) {
  try {
    if (RstAllocFault::next_fails()) throw std::bad_alloc();
    table.assign(size_t(width) * 5, 0);
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, rst_where<kReport, "make_distance_table()">);
    return false;
  }
  const uint32_t step = (image_width << 12) / width;
  // The border of 2 less half a pixel gives 6144. From 4 pixels to 8 the first p is 7168, so f is
  // 3072, the first tap is bordered pixel 0 and the distances are 7168, 3072, 1024 and 5120. As p
  // is never below 6144, taking off 4096 for the first tap cannot go under 0.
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

// Cubic convolution needs four rows and two tables that scale() walks in parallel, five entries
// per output pixel in both.
bool RstScaleMaskRefCC::initiate() {
  if (!allocate_rows(4, rst_where<kReport, "initiate()">)) return false;
  if (!RstScaleWidthCC::make_table(image_width_, int32_t(width_), samples_, cubic_table_)) return false;
  return make_distance_table(image_width_, width_, distance_table_);
}

// Bordered rows 0 to 2 are copies of the first source row, so the tap above the first output line
// exists. The vertical start uses the same 6144 as make_distance_table().
bool RstScaleMaskRefCC::fill_window() {
  consumed_ = 0;
  next_source_row_ = 0;
  if (!move_window(3)) return false;
  vertical_step_ = (image_height_ << 12) / height_;
  vertical_position_ = vertical_step_ / 2 + 6144;
  filled_ = true;
  return true;
}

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
  // Distances from the output line to the four rows, top to bottom. They hold for the whole line,
  // so the row weights are worked out once, outside the pixel loop.
  const int32_t row_distance[4] = {4096 + f, f, 4096 - f, 8192 - f};
  const int32_t row_weight[4] = {cubic_weight(row_distance[0]), cubic_weight(row_distance[1]),
                                 cubic_weight(row_distance[2]), cubic_weight(row_distance[3])};
  const uint8_t* rows[4] = {image_rows_[0], image_rows_[1], image_rows_[2], image_rows_[3]};
  const uint8_t* refs[4] = {reference_rows_[0], reference_rows_[1], reference_rows_[2], reference_rows_[3]};
  const int32_t* cubic = cubic_table_.data();
  const int32_t* distance = distance_table_.data();
  for (uint32_t j = 0; j < width_; ++j, line += C, cubic += 5, distance += 5) {
    const uint32_t ie = uint32_t(cubic[0]) >> 12;
    const uint32_t ri = uint32_t(distance[0]) >> 12;
    const uint8_t* p[16];
    unsigned usable = 0;
    // Taps are numbered row by row, t = y * 4 + x, and bit t of usable is set where the reference
    // is 0, the reverse of the test in linear interpolation.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        p[y * 4 + x] = rows[y] + ie + uint32_t(x) * C;
        usable |= unsigned(refs[y][ri + uint32_t(x)] == 0) << (y * 4 + x);
      }
    if (usable != 0 && usable != 0xFFFF) {
      // Taps the mask excludes take the value of the usable tap nearest the
      // output position.
      int k = -1;
      int32_t best = 0;
      for (int t = 0; t < 16; ++t) {
        if (!(usable >> t & 1)) continue;
        // The measure is the product of the vertical and horizontal distances. With distances
        // 5120, 1024, 3072 and 7168 on both axes, tap 5 scores 256 and taps 6 and 9 score 768; if
        // tap 5 is excluded, tap 6 wins as the first found. On an axis where the distance is 0,
        // the other axis no longer counts.
        const int32_t d = m12(row_distance[t / 4], distance[1 + t % 4]);
        if (k < 0 || d < best) k = t, best = d;
      }
      for (int t = 0; t < 16; ++t)
        if (!(usable >> t & 1)) p[t] = p[k];
    }
    // Each row is summed horizontally in 4096ths, then weighted by its row; m12() takes the extra
    // 12 bits off again, in 64 bits, so total is still in 4096ths.
    for (uint32_t q = 0; q < C; ++q) {
      int64_t total = 0;
      for (int y = 0; y < 4; ++y) {
        const int32_t s = cubic[1] * p[y * 4][q] + cubic[2] * p[y * 4 + 1][q] + cubic[3] * p[y * 4 + 2][q] +
                          cubic[4] * p[y * 4 + 3][q];
        total += m12(row_weight[y], s);
      }
      // Rounded, then clamped, because the outer weights can be negative. Weights of -512, 2560,
      // 2560 and -512 over samples 0, 255, 255 and 0 give about 319, which would wrap around in a
      // byte.
      const int64_t v = (total + 2048) >> 12;
      line[q] = uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : v);
    }
  }
  // Position and line count move only after a complete line, as the failure returns come earlier.
  vertical_position_ += vertical_step_;
  ++produced_;
  return int(output_line_size_);
}

// --- pixel sizes ---

template <class Method, uint32_t C>
RstRead* RstScaleMaskRefN<Method, C>::create(RstRead* image, RstRead* reference, int32_t width, int32_t height) {
  // Here the sample count is fixed by C, so an image with another count is refused as an
  // unsupported form unless it already has the requested size.
  return create_variant<RstScaleMaskRefN, C>(image, reference, width, height, rst_where<kReport, "create()">);
}

template <class Method, uint32_t C>
int RstScaleMaskRefN<Method, C>::read(uint8_t* line) {
  // The base class depends on Method, so the compiler needs this-> to find scale and the word
  // template to parse its argument.
  return this->template scale<C>(line);
}

// The member definitions are in this file, so the variants used elsewhere have to be instantiated
// here. A new method or pixel size needs its own line.
template class RstScaleMaskRefN<RstScaleMaskRefLI, 1>;
template class RstScaleMaskRefN<RstScaleMaskRefLI, 3>;
template class RstScaleMaskRefN<RstScaleMaskRefLI, 4>;
template class RstScaleMaskRefN<RstScaleMaskRefCC, 1>;
template class RstScaleMaskRefN<RstScaleMaskRefCC, 3>;
template class RstScaleMaskRefN<RstScaleMaskRefCC, 4>;
