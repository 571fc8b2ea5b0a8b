// Lightness-keeping reduction (see rst_scale_lightness.h).
#include "raster/geometry/scale/rst_scale_lightness.h"

#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_divide.h"
#include "raster/core/base/rst_no_memory.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/base/rst_format_creators.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/turn/rst_mirror_x.h"
#include "raster/geometry/scale/rst_scale.h"
#include "raster/geometry/scale/rst_scale_check.h"
#include "raster/geometry/base/rst_image_size.h"

namespace {

// Picks one whole source pixel for each output pixel by comparing gray values. The public create
// sends 1-bit images to the AND or OR reducers and 8-bit ones to reduce_8bit, which enlarges a
// side that is too small, then splits the lines into an image branch and a gray branch. The
// reduction node reads both branches row by row in step: the gray line chooses the column, the
// image line supplies the bytes. An owner lets go of a node only once the next one holds it, so a
// failure leaves the source to the caller.
const char* const kCreate = rst_where<RstScaleLightness::kReport, "create()">;

// Replaces the node an owner holds by the one built over it; false (the owner
// keeping the old node) when none was built.
bool step(RstOwner<RstRead>& held, RstRead* next) {
  if (!next) return false;
  // A creator may hand back the node it was given; attaching that again is skipped. Otherwise the
  // old node is released, not dropped, because the new one reads from it.
  if (next != held.get()) {
    held.release();
    held.attach(next);
  }
  return true;
}

// The 8-bit pipeline: prescale, fan-out, gray copy, reduction.
RstRead* reduce_8bit(RstRead* source, const RstHeader& h, int32_t width, int32_t height, bool minimum) {
  RstFormatCreators& creators = rst_format_creators();
  if (!creators.transform_color_to || !creators.apply_colormap) {
    rst_report(RstCode::unsupported_option, kCreate);
    return nullptr;
  }
  // Each side is prescaled to the larger of source and target. Source 100 x 50 to -40 x 80:
  // mirrored, stretched to 100 x 80, then reduced to 40 x 80.
  uint32_t m = uint32_t(h.height) > uint32_t(height) ? uint32_t(h.height) : uint32_t(height);
  uint32_t abs_width = width < 0 ? 0u - uint32_t(width) : uint32_t(width);

  // The prescale only enlarges, so that the reduction only reduces.
  RstOwner<RstRead> mirrored;
  RstRead* prescale_source = source;
  int32_t prescale_width = h.width;
  if (uint32_t(h.width) < abs_width) {
    // The signed width goes through, so the prescale also mirrors and no separate mirror node is
    // needed.
    prescale_width = width;
  } else if (width < 0) {
    RstRead* mirror = RstMirrorX::create(source);
    if (!mirror) return nullptr;
    mirrored.attach(mirror);
    prescale_source = mirror;
  }
  RstRead* prescaled = RstScaleNN::create(prescale_source, prescale_width, int32_t(m));
  if (!prescaled) return nullptr;
  // One owner holds the top of the chain built so far (none: the source).
  RstOwner<RstRead> held;
  // When no prescale was needed the same node comes back, and held takes the mirror, or nothing if
  // the chain is still the bare source.
  if (prescaled != prescale_source) {
    mirrored.release();
    held.attach(prescaled);
  } else {
    held.attach(mirrored.release());
  }

  RstDivide* divide = RstDivideOneBuffer::create(prescaled);
  if (!divide) return nullptr;
  held.release();
  RstOwner<RstDivide> fan(divide);
  RstOwner<RstRead> image(RstDivideReader::create(divide));
  if (!image) return nullptr;
  fan.release();  // the readers hold it now
  RstOwner<RstRead> gray(RstDivideReader::create(divide));
  if (!gray) return nullptr;
  // The reduction node accepts only a one-sample gray input without a colormap, hence both steps
  // on this branch.
  if (!step(gray, creators.transform_color_to(gray.get(), RstColorType::s_gray()))) return nullptr;
  if (!step(gray, creators.apply_colormap(gray.get()))) return nullptr;

  // The order matters: input 0 supplies the pixels, input 1 the gray values that are compared.
  std::vector<RstRead*> inputs{image.get(), gray.get()};
  RstRead* node = minimum
                      ? RstScaleLightness8xNR<std::less<unsigned char>>::create(inputs, abs_width, uint32_t(height))
                      : RstScaleLightness8xNR<std::greater<unsigned char>>::create(inputs, abs_width, uint32_t(height));
  if (!node) return nullptr;
  // The new node owns both inputs now. If the size already matched, node is the image reader
  // itself and the gray one has been ended.
  image.release();
  gray.release();
  return node;
}

}  // namespace

RstRead* RstScaleLightness::create(RstRead* source, int32_t width, int32_t height, bool minimum) {
  RstCreateGuard guard(source);
  if (!source || width == 0 || height <= 0) {
    rst_report(RstCode::bad_argument, kCreate);
    return nullptr;
  }
  RstHeader h(source);
  // The width is widened before it is negated, since negating the smallest int32_t would overflow.
  if (!rst_node_sizes_allowed(h.width, h.height, width < 0 ? -int64_t(width) : width, height, kCreate)) return nullptr;
  RstRead* result = nullptr;
  if (h.bits_per_sample == 1) {
    // 0 is black in gray: the darkest pixel survives an AND; in any other
    // bilevel type (1 is black) an OR.
    bool gray = h.color_type && h.color_type->is_gray();
    // True for gray with minimum and for 1-is-black with maximum: in the second case the lightest
    // pixel is a 0, which also survives an AND. The other two combinations look for a 1 and take
    // the OR.
    result = (gray == minimum) ? RstScaleAND::create(source, width, height) : RstScaleOR::create(source, width, height);
  } else if (h.bits_per_sample == 8) {
    result = reduce_8bit(source, h, width, height, minimum);
  } else {
    rst_scale_refuse_layout(kCreate, h);
    return nullptr;
  }
  if (!result) return nullptr;
  return rst_create_end(result, guard);
}

template <class T>
RstRead* RstScaleLightness8xNR<T>::create(const std::vector<RstRead*>& inputs, uint32_t width, uint32_t height) {
  RstCreateGuard guard(inputs);
  if (inputs.size() != 2 || width == 0 || height == 0 || !inputs[0] || !inputs[1]) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  RstHeader image(inputs[0]), gray(inputs[1]);
  // Tested before the forms, so an image that already has the target size passes in any layout.
  if (uint32_t(image.width) == width && uint32_t(image.height) == height) {
    inputs[1]->end();
    return rst_create_end(inputs[0], guard);
  }
  if (width > uint32_t(image.width) || height > uint32_t(image.height)) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "creat()">);
    return nullptr;
  }
  bool forms = image.width == gray.width && image.height == gray.height && image.data_form == RstDataForm::raw &&
               gray.data_form == RstDataForm::raw && image.bits_per_sample == 8 && gray.bits_per_sample == 8 &&
               gray.samples_per_pixel == 1 && !gray.colormap && gray.color_type == RstColorType::s_gray() &&
               image.samples_per_pixel > 0;
  if (!forms) {
    rst_report(RstCode::unsupported_form, rst_where<kReport, "creat()">);
    return nullptr;
  }
  if (image.width >= kRstScaleMaxSize || image.height >= kRstScaleMaxSize) {
    rst_report(RstCode::unsupported_form, rst_where<kReport, "create()">);
    return nullptr;
  }
  return rst_create_end_node_or_drop(rst_new<RstScaleLightness8xNR<T>>(inputs, width, height), guard);
}

template <class T>
RstScaleLightness8xNR<T>::RstScaleLightness8xNR(const std::vector<RstRead*>& inputs, uint32_t width, uint32_t height)
    : RstCompose(inputs), width_(width), height_(height) {
  RstRead* image = input(0);
  RstRead* gray = input(1);
  header_ = RstHeader(image);
  channels_ = uint32_t(header_.samples_per_pixel);
  // The source width and the row step must be taken before header_ receives the output size below.
  uint32_t image_width = uint32_t(header_.width);
  row_step_ = (int64_t(header_.height) << 12) / int64_t(height);
  header_.width = int32_t(width);
  header_.height = int32_t(height);
  image_size_ = image->line_size();
  gray_size_ = gray->line_size();
  // A constructor cannot return failure, so the buffers stay null here and initiate turns that
  // into a report and false.
  if (image_size_ <= 0 || gray_size_ <= 0) return;
  image_line_ = static_cast<uint8_t*>(rst_malloc(size_t(image_size_)));
  gray_line_ = static_cast<uint8_t*>(rst_malloc(size_t(gray_size_)));
  best_ = static_cast<uint8_t*>(rst_malloc(width));
  columns_ = static_cast<uint32_t*>(rst_malloc((size_t(width) + 1) * sizeof(uint32_t)));
  if (!columns_) return;
  uint64_t column_step = (uint64_t(image_width) << 12) / width;
  // Block i covers columns columns_[i] up to, but not including, columns_[i + 1]. For 10 columns
  // to 4 the step is 10240 and the boundaries are 0, 3, 5, 8, 10. As width never exceeds the
  // source width, the step is at least 4096, so no block is empty, and the last boundary cannot
  // pass the source width.
  for (uint64_t i = 0; i <= width; ++i) columns_[i] = uint32_t((2048 + i * column_step) >> 12);
}

template <class T>
RstScaleLightness8xNR<T>::~RstScaleLightness8xNR() {
  rst_free(image_line_);
  rst_free(gray_line_);
  rst_free(best_);
  rst_free(columns_);
}

template <class T>
void RstScaleLightness8xNR<T>::header(RstHeader& h) {
  h = header_;
}

template <class T>
bool RstScaleLightness8xNR<T>::initiate() {
  if (image_line_ && gray_line_ && best_ && columns_) return true;
  rst_report_no_memory(rst_where_made<kReport>);
  return false;
}

// Makes one output line from a block of source rows. Pixels are copied to line as soon as they
// win, because the next row overwrites image_line_; only the winning gray values are kept, in
// best_.
template <class T>
int RstScaleLightness8xNR<T>::read(uint8_t* line) {
  if (produced_ >= height_) return 0;
  RstRead* image = input(0);
  RstRead* gray = input(1);
  if (image->read(image_line_) != image_size_ || gray->read(gray_line_) != gray_size_) return 0;
  T better;
  // The first row of the block decides every column.
  for (uint32_t i = 0; i < width_; ++i) {
    uint32_t j = columns_[i];
    best_[i] = gray_line_[j];
    // The comparison is strict, so an equal value further right does not replace the earlier one.
    for (uint32_t k = columns_[i] + 1; k < columns_[i + 1]; ++k)
      if (better(gray_line_[k], best_[i])) {
        best_[i] = gray_line_[k];
        j = k;
      }
    std::memcpy(line + size_t(i) * channels_, image_line_ + size_t(j) * channels_, channels_);
  }
  // Every further row of the block replaces what it beats.
  int64_t last = (row_position_ + row_step_ + 2048) >> 12;
  // The block's first row was read above, so the loop starts one row later. For 10 rows to 4 the
  // second line has position 10240: its first row is 3 and last is 5, so only row 4 is read here.
  // The next block starts at row 5, so no row is skipped or read twice.
  for (int64_t f = ((row_position_ + 2048) >> 12) + 1; f < last; ++f) {
    if (image->read(image_line_) != image_size_ || gray->read(gray_line_) != gray_size_) return 0;
    for (uint32_t i = 0; i < width_; ++i) {
      bool taken = false;
      uint32_t j = 0;
      // Starts at the block's first column, unlike the loop above, since best_ now comes from an
      // earlier row. j means something only once taken is set.
      for (uint32_t k = columns_[i]; k < columns_[i + 1]; ++k)
        if (better(gray_line_[k], best_[i])) {
          best_[i] = gray_line_[k];
          j = k;
          taken = true;
        }
      if (taken) std::memcpy(line + size_t(i) * channels_, image_line_ + size_t(j) * channels_, channels_);
    }
  }
  row_position_ += row_step_;
  ++produced_;
  return line_size();
}

// Both inputs go back together, or gray values would be matched with pixels of another row. best_
// needs no clearing, as each block's first row rewrites it.
template <class T>
void RstScaleLightness8xNR<T>::reset() {
  input(0)->reset();
  input(1)->reset();
  row_position_ = 0;
  produced_ = 0;
}

template <class T>
int RstScaleLightness8xNR<T>::line_size() {
  // One byte a sample, which holds because create admits only 8-bit raw images.
  return int(channels_ * width_);
}

// The member bodies live in this source file and the header declares these two instantiations
// extern, so another comparison type needs its own line here to link.
template class RstScaleLightness8xNR<std::less<unsigned char>>;
template class RstScaleLightness8xNR<std::greater<unsigned char>>;
