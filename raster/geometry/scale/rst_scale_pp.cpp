// Area-averaging scaling.
#include "raster/geometry/scale/rst_scale_pp.h"

#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_no_memory.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/tiff/rst_tiff_types.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/scale/rst_scale_8bit.h"
#include "raster/geometry/scale/rst_scale_iar.h"

namespace {

// The rounded mean of an overlap-weighted sum over an interval of length s:
// floor(sum * 4096 / s) rounded at 4096ths is floor((2 * sum + s) / (2 * s)).
// The sum is at most 255 * s. Where 2 * sum + s fits in 32 bits the quotient
// is one multiplication by ceil(2^64 / (2 * s)), exact for every 32-bit
// numerator; otherwise a 64-bit division.
struct Mean {
  // The length s must be above 0, since inverse divides by it. narrow holds up to s = 8405024,
  // about 2052 source cells per output pixel, because 2 * sum + s is at most 511 * s. Dividing
  // 2^64 - 1 and adding 1 gives the ceiling even when 2 * s is a power of two, without needing
  // 2^64 itself.
  explicit Mean(int64_t s)
      : s(uint64_t(s)),
        twice(2 * uint64_t(s)),
        narrow(511 * uint64_t(s) < (uint64_t(1) << 32)),
        inverse(~uint64_t(0) / (2 * uint64_t(s)) + 1) {}
  // Adding s before dividing by 2 * s rounds halves up. With s = 6144, a whole cell of 100 and
  // half a cell of 200 give sum = 819200, so n = 1644544 and the result is 133. The largest sum,
  // 255 * s, gives 255.5, which is cut to 255 and still fits the byte.
  uint8_t operator()(uint64_t sum) const {
    uint64_t n = 2 * sum + s;
    return uint8_t(narrow ? uint64_t((__uint128_t(inverse) * n) >> 64) : n / twice);
  }
  uint64_t s, twice;
  bool narrow;
  uint64_t inverse;
};

// Works in 64 bits so that the lowest int32_t can be negated.
int64_t magnitude(int64_t v) { return v < 0 ? -v : v; }

// The header refusal of the method fronts.
RstRead* refuse_layout(const char* where) {
  rst_report(RstCode::unsupported_form, where);
  return nullptr;
}

}  // namespace

// --- width ---

RstRead* RstScaleWidthPP::create(RstRead* source, int32_t width) {
  if (!source || width == 0) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  int64_t from = RstHeader(source).width, to = magnitude(width);
  if (width == from) return source;
  // A mirror to the same width has to == from, so it lands here and not in the reducer. From 3000
  // pixels, widths of 4000 and -3000 go this way, 2000 and -1000 go to RstScaleWidthPPR, and 1000
  // goes to the integer reducer with factor 3.
  if (to >= from) return RstScaleWidthPPE::create(source, width);
  if (width < 0 || from % to != 0) return RstScaleWidthPPR::create(source, width);
  return RstScaleWidthIAR::create(source, uint32_t(from / to));
}

RstScaleWidthPP::RstScaleWidthPP(RstRead* source, int32_t width) : RstScaleWidth(source, width) {
  // The shift needs 64 bits. The division cuts toward zero, so the output intervals together never
  // reach past the source: 1000 pixels to 750 gives 5461, and 750 * 5461 is 4095750 of 4096000. A
  // width of -750 gives -5461.
  step_ = int32_t((int64_t(source_width_) << 12) / width);
  // Room for the whole source width even if the source's line size says
  // less. Failures are reported by initiate.
  RstHeader h(source);
  uint64_t needed = uint64_t(source_width_) * uint32_t(h.samples_per_pixel);
  uint64_t size = needed > source_line_size_ ? needed : source_line_size_;
  // An empty line still asks for one byte, because a null result for zero bytes would look like a
  // failed allocation to buffer_made.
  buffer_ = static_cast<uint8_t*>(rst_malloc(size_t(size ? size : 1)));
}

RstScaleWidthPP::~RstScaleWidthPP() { rst_free(buffer_); }

bool RstScaleWidthPP::buffer_made() {
  if (buffer_) return true;
  rst_report_no_memory(rst_where_made<kReport>);
  return false;
}

// The front (C = 0) picks the pixel size and calls create again on that size, which makes its own
// checks before it builds. Both refuse the other direction, but neither comparison rejects an
// equal magnitude, so a mirror to the same width gets past it in either direction.
template <RstScaleDirection D, uint32_t C>
RstRead* RstScaleWidthPPN<D, C>::create(RstRead* source, int32_t width) {
  const char* where = rst_where<kReport, "create()">;
  if constexpr (C == 0) {
    if (!source || width == 0) {
      rst_report(RstCode::bad_argument, where);
      return nullptr;
    }
    RstHeader h(source);
    if (width == h.width) return source;
    if (kEnlarge ? magnitude(width) < h.width : magnitude(width) > h.width) {
      rst_report(RstCode::bad_argument, where);
      return nullptr;
    }
    switch (rst_scale_8bit_channels(h)) {
      case 1: return RstScaleWidthPPN<D, 1>::create(source, width);
      case 3: return RstScaleWidthPPN<D, 3>::create(source, width);
      case 4: return RstScaleWidthPPN<D, 4>::create(source, width);
      default: return refuse_layout(where);
    }
  } else {
    // Only this way's sizes and the mirror to the same width.
    if (source && width != 0 && width != RstHeader(source).width &&
        (kEnlarge ? magnitude(width) < RstHeader(source).width : magnitude(width) > RstHeader(source).width)) {
      rst_report(RstCode::bad_argument, where);
      return nullptr;
    }
    // The layout test must match C, because blend and average step through the line C bytes at a
    // time.
    bool (*layout)(const RstHeader&) = C == 1 ? rst_scale_8bit_gray : C == 3 ? rst_scale_8bit_rgb : rst_scale_8bit_4;
    RstScaleVerdict verdict = rst_scale_check(source, width, RstScaleAxis::width, where, layout);
    if (verdict != RstScaleVerdict::build) return verdict == RstScaleVerdict::same ? source : nullptr;
    RstCreateGuard guard(source);
    return rst_create_end_node_or_drop(rst_new<RstScaleWidthPPN>(source, width), guard);
  }
}

// Enlarging works out each pixel's left cell and weight here, once for all lines. Reducing stores
// just the interval of output pixel 0 and leaves the weights to initiate. A failed allocation
// leaves a null pointer for initiate to find.
template <RstScaleDirection D, uint32_t C>
RstScaleWidthPPN<D, C>::RstScaleWidthPPN(RstRead* source, int32_t width)
    : RstScaleWidthPP(source, width), requested_width_(width) {
  if constexpr (kEnlarge) {
    size_t n = output_width_ ? output_width_ : 1;
    offsets_ = static_cast<uint32_t*>(rst_malloc(n * sizeof(uint32_t)));
    weights_ = static_cast<int32_t*>(rst_malloc(n * sizeof(int32_t)));
    if (!offsets_ || !weights_) return;
    // Output pixel i covers [a, a + s); from the right end leftwards when
    // mirroring. It lies in cell k, or reaches into k + 1 and blends the two.
    const int64_t step = step_, s = magnitude(step), big_w = int64_t(source_width_) << 12;
    for (uint32_t i = 0; i < output_width_; ++i) {
      // A mirror has a negative step, so a is still the left end of the interval. For 4 pixels to
      // 6 the step is 2730, and pixel 0 starts at 0; for -6, pixel 0 starts at 16384 - 2730 =
      // 13654, inside the last cell.
      int64_t a = width > 0 ? int64_t(i) * step : big_w + int64_t(i + 1) * step;
      int64_t k = a >> 12, edge = (k + 1) << 12;
      offsets_[i] = uint32_t(k) * C;
      // The weight is the left cell's share of the interval. For 4 pixels to 6, pixel 1 covers
      // 2730 to 5460, so cell 0 gets 1366 * 4096 / 2730 = 2049 and cell 1 the remaining 2047. A
      // step of 0 takes the first branch, as a is below edge, and so never reaches the division.
      weights_[i] = a + s <= edge ? 4096 : int32_t((edge - a) * 4096 / s);
    }
  } else {
    int32_t big_w = int32_t(source_width_ << 12);
    // A mirror starts with the interval that ends at the right edge of the source, and average
    // then walks left by the negative step.
    first_start_ = width > 0 ? 0 : big_w + step_;
    first_end_ = width > 0 ? step_ : big_w;
  }
}

template <RstScaleDirection D, uint32_t C>
RstScaleWidthPPN<D, C>::~RstScaleWidthPPN() {
  rst_free(offsets_);
  rst_free(weights_);
}

template <RstScaleDirection D, uint32_t C>
bool RstScaleWidthPPN<D, C>::initiate() {
  if (!buffer_made()) return false;
  if constexpr (kEnlarge) {
    if (offsets_ && weights_) return true;
    rst_report_no_memory(rst_where_made<kWayReport>);
    return false;
  } else {
    // The signed width is needed here because output_width_ has lost the mirror. The table does
    // not depend on the pixel size, so all sizes share the front's make_table.
    return RstScaleWidthPPR::make_table(source_width_, requested_width_, table_);
  }
}

template <RstScaleDirection D, uint32_t C>
int RstScaleWidthPPN<D, C>::read(uint8_t* line) {
  // blend and average are each constrained to one direction, so the choice has to be made at
  // compile time.
  if constexpr (kEnlarge) return blend(line);
  else return average(line);
}

template <RstScaleDirection D, uint32_t C>
int RstScaleWidthPPN<D, C>::blend(uint8_t* line) requires(D == RstScaleDirection::enlarge) {
  if (!read_source(buffer_)) return 0;
  const uint8_t* in = buffer_;
  for (uint32_t i = 0; i < output_width_; ++i, line += C) {
    const uint8_t* p = in + offsets_[i];
    const int32_t w = weights_[i];
    // A full weight must not touch the next pixel: for the last cell of the line, p + C lies past
    // the source pixels.
    if (w == 4096) {
      for (uint32_t q = 0; q < C; ++q) line[q] = p[q];
    } else {
      // The weights add up to 4096 and 2048 rounds to nearest. Values 100 and 200 with w = 2049
      // give 616348 >> 12 = 150.
      for (uint32_t q = 0; q < C; ++q) line[q] = uint8_t((p[q] * w + p[q + C] * (4096 - w) + 2048) >> 12);
    }
  }
  return int(output_line_size_);
}

template <RstScaleDirection D, uint32_t C>
bool RstScaleWidthPPN<D, C>::make_table(uint32_t source_width, int32_t width,
                                        std::vector<int32_t>& table) requires(D == RstScaleDirection::reduce &&
                                                                              C == 0) {
  const char* where = rst_where<kReport, "make_table()">;
  if (width == 0) {
    rst_report(RstCode::bad_argument, where);
    return false;
  }
  int64_t from = source_width, to = magnitude(width);
  // Below the size limit, source_width << 12 fits in int32_t.
  if (from == 0 || from >= kRstScaleMaxSize || to >= kRstScaleMaxSize ||
      (from > 1 && to > 1 && (from << 12) / to == 0)) {
    rst_report(RstCode::unsupported_form, where);
    return false;
  }
  size_t entries = size_t(to) * 2;
  if (!rst_resize(table, entries) || table.size() != entries) {
    rst_report_no_memory(where);
    return false;
  }
  // This must stay the same division as the constructor's step_, because average walks the
  // intervals with step_ while it takes their weights from this table.
  int32_t big_w = int32_t(source_width << 12), step = big_w / width;
  int32_t a = width > 0 ? 0 : big_w + step, b = width > 0 ? step : big_w;
  for (size_t i = 0; i < entries; i += 2, a += step, b += step) {
    // For 1000 pixels to 750 the step is 5461. Pixel 0 covers 0 to 5461 and gets 4096 and 1365;
    // pixel 1 covers 5461 to 10922 and gets 2731 and 2730. Each pair, plus 4096 for each whole
    // cell between, adds up to the step.
    table[i] = ((a >> 12) + 1) * 4096 - a;
    table[i + 1] = b & 0xFFF;
  }
  return true;
}

// Each output pixel sums its first cell by t[0], the whole cells by 4096 and its last cell by
// t[1], then divides by the interval length. A reducing step is at least 4096, so first and last
// are always different cells and nothing is counted twice.
template <RstScaleDirection D, uint32_t C>
int RstScaleWidthPPN<D, C>::average(uint8_t* line) requires(D == RstScaleDirection::reduce) {
  if (!read_source(buffer_)) return 0;
  const uint8_t* in = buffer_;
  const int32_t* t = table_.data();
  const int32_t step = step_;
  // Built once per line, since its constructor divides and the length is the same for all pixels.
  const Mean mean(magnitude(step));
  int32_t a = first_start_, b = first_end_;
  for (uint32_t i = 0; i < output_width_; ++i, line += C, t += 2, a += step, b += step) {
    const uint32_t first = uint32_t(a) >> 12, last = uint32_t(b) >> 12;
    const uint64_t wa = uint32_t(t[0]), wb = uint32_t(t[1]);
    for (uint32_t q = 0; q < C; ++q) {
      const uint8_t* p = in + q;
      // The whole cells between: at most 255 * 2^19, in 32 bits.
      uint32_t whole = 0;
      for (uint32_t j = first + 1; j < last; ++j) whole += p[j * C];
      uint64_t sum = p[first * C] * wa + (uint64_t(whole) << 12);
      // When the interval ends on a cell boundary, last is the cell after it. For pixel 0 of a
      // mirror that is one past the end of the line, so it must not be read.
      if (wb) sum += p[last * C] * wb;
      line[q] = mean(sum);
    }
  }
  return int(output_line_size_);
}

// The fronts only create; the sizes are whole nodes.
template RstRead* RstScaleWidthPPE::create(RstRead* source, int32_t width);
template RstRead* RstScaleWidthPPR::create(RstRead* source, int32_t width);
template bool RstScaleWidthPPR::make_table(uint32_t source_width, int32_t width, std::vector<int32_t>& table);
// The member definitions are in this source file, so another pixel size needs its own
// instantiation here before other files can link to it.
template class RstScaleWidthPPN<RstScaleDirection::enlarge, 1>;
template class RstScaleWidthPPN<RstScaleDirection::enlarge, 3>;
template class RstScaleWidthPPN<RstScaleDirection::enlarge, 4>;
template class RstScaleWidthPPN<RstScaleDirection::reduce, 1>;
template class RstScaleWidthPPN<RstScaleDirection::reduce, 3>;
template class RstScaleWidthPPN<RstScaleDirection::reduce, 4>;

// --- height ---

template <RstScaleDirection D>
RstRead* RstScaleHeightPPN<D>::create(RstRead* source, int32_t height) {
  const char* where = rst_where<kReport, "create()">;
  if constexpr (D == RstScaleDirection::any) {
    // A negative height would be taken as about 4 billion lines.
    if (!source || height <= 0) {
      rst_report(RstCode::bad_argument, where);
      return nullptr;
    }
    uint32_t from = uint32_t(RstHeader(source).height), to = uint32_t(height);
    if (from == to) return source;
    if (from < to) return RstScaleHeightPPE::create(source, height);
    // The remainder is tested after the taller case has left, so to is below from here and the
    // factor passed on below is at least 2.
    if (from % to != 0) return RstScaleHeightPPR::create(source, height);
    return RstScaleHeightIAR::create(source, from / to);
  } else {
    // The width scalers compare the direction themselves; here D is handed to rst_scale_check
    // instead.
    RstScaleVerdict verdict = rst_scale_check(source, height, RstScaleAxis::height, where, rst_scale_8bit_lines, D);
    if (verdict != RstScaleVerdict::build) return verdict == RstScaleVerdict::same ? source : nullptr;
    RstCreateGuard guard(source);
    return rst_create_end_node_or_drop(rst_new<RstScaleHeightPPN>(source, height), guard);
  }
}

template <RstScaleDirection D>
RstScaleHeightPPN<D>::RstScaleHeightPPN(RstRead* source, int32_t height) : RstScaleHeight(source, height) {
  buffer_ = static_cast<uint8_t*>(rst_malloc(size_t(line_size_ ? line_size_ : 1)));
  // The qualified call sets step_ and position_ while the object is still being built.
  RstScaleHeightPPN::start();
}

template <RstScaleDirection D>
RstScaleHeightPPN<D>::~RstScaleHeightPPN() {
  rst_free(buffer_);
  rst_free(sums_);
}

template <RstScaleDirection D>
bool RstScaleHeightPPN<D>::initiate() {
  // Both directions report under the front's name. sums_ is not tested, because read allocates it.
  if (buffer_) return true;
  rst_report_no_memory(rst_where_made<kFrontReport>);
  return false;
}

template <RstScaleDirection D>
void RstScaleHeightPPN<D>::start() {
  // 64 bits keep the shift from overflowing, and an output height of 0 gives a step of 0 instead
  // of a division by zero.
  step_ = output_height_ ? int32_t((uint64_t(source_height_) << 12) / output_height_) : 0;
  position_ = 0;
}

template <RstScaleDirection D>
bool RstScaleHeightPPN<D>::fetch_line(uint32_t to) {
  // consumed_ is the index of the next source line. It grows by what skip really passed, so a
  // source that ends early fails the comparison below, as does a request for a line already
  // passed.
  if (to > consumed_) consumed_ += uint32_t(source()->skip(int(to - consumed_)));
  if (consumed_ != to || source()->read(buffer_) != int(line_size_)) return false;
  ++consumed_;
  return true;
}

template <RstScaleDirection D>
int RstScaleHeightPPN<D>::read(uint8_t* line) {
  if constexpr (D == RstScaleDirection::enlarge) {
    if (!count_line()) return 0;
    const int64_t a = position_, b = a + step_;
    const uint32_t k = uint32_t(a >> 12);
    // The buffer still holds line k when the last output line reached into it.
    if (consumed_ <= k && !fetch_line(k)) return 0;
    // Line k must be copied out first, because fetching line k + 1 overwrites the one buffer; the
    // blend then runs in place in the output line.
    std::memcpy(line, buffer_, line_size_);
    // An interval that ends on a line boundary takes nothing from the next line, which at the
    // bottom of the image does not exist.
    if (uint32_t(b >> 12) > k && (b & 0xFFF)) {
      if (!fetch_line(k + 1)) return 0;
      const int64_t edge = int64_t(k + 1) << 12;
      const uint32_t w = uint32_t((edge - a) * 4096 / step_), v = 4096 - w;
      const uint8_t* next = buffer_;
      for (uint32_t q = 0; q < line_size_; ++q) line[q] = uint8_t((line[q] * w + next[q] * v + 2048) >> 12);
    }
    position_ += step_;
    return int(line_size_);
  } else {
    if (!count_line()) return 0;
    if (!sums_) {
      sums_ = static_cast<uint64_t*>(rst_malloc(size_t(line_size_ ? line_size_ : 1) * sizeof(uint64_t)));
      if (!sums_) {
        rst_report_no_memory(rst_where<kReport, "read()">);
        return 0;
      }
    }
    const int64_t a = position_, b = a + step_;
    const uint32_t first = uint32_t(a >> 12), last = uint32_t(b >> 12), n = line_size_;
    // The buffer still holds the first line when the last output line ended
    // inside it.
    if (consumed_ <= first && !fetch_line(first)) return 0;
    uint64_t* sums = sums_;
    const uint64_t wa = uint64_t(((int64_t(first) + 1) << 12) - a);
    // Assigning instead of adding starts the sums afresh, so they need no clearing between output
    // lines.
    for (uint32_t q = 0; q < n; ++q) sums[q] = buffer_[q] * wa;
    // There is one line buffer, so the sums of all samples grow together, one source line at a
    // time.
    for (uint32_t j = first + 1; j < last; ++j) {
      if (!fetch_line(j)) return 0;
      for (uint32_t q = 0; q < n; ++q) sums[q] += uint64_t(buffer_[q]) << 12;
    }
    if (const uint64_t wb = uint64_t(b & 0xFFF)) {
      if (!fetch_line(last)) return 0;
      for (uint32_t q = 0; q < n; ++q) sums[q] += buffer_[q] * wb;
    }
    const Mean mean(step_);
    for (uint32_t q = 0; q < n; ++q) line[q] = mean(sums[q]);
    position_ += step_;
    return int(line_size_);
  }
}

// The front only creates.
template RstRead* RstScaleHeightPP::create(RstRead* source, int32_t height);
template class RstScaleHeightPPN<RstScaleDirection::enlarge>;
template class RstScaleHeightPPN<RstScaleDirection::reduce>;
