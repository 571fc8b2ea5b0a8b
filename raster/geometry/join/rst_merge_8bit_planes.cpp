// Interleaving of one-channel 8-bit planes.
#include "raster/geometry/join/rst_merge_8bit_planes.h"

#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

namespace {

// Turns N separate one-byte planes into pixels of N samples. A read first collects one line from
// each plane in a buffer, plane after plane, and then spreads them over the output line. This
// depends on create having checked that each plane delivers exactly width bytes, and on initiate
// having allocated the buffer. Reads, skips and resets go to the planes in turn, which keeps them
// on the same line.
const char* const kCreate = rst_where<RstMerge8bitPlanes::kReport, "create()">;

// One byte per pixel and no colormap, so a plane's bytes can serve as sample values as they are.
bool plain_plane(const RstHeader& h) {
  return h.bits_per_sample == 8 && h.samples_per_pixel == 1 && !h.colormap && h.data_form == RstDataForm::raw;
}

}  // namespace

RstRead* RstMerge8bitPlanes::create(const std::vector<RstRead*>& planes, RstColorType* color_type) {
  RstCreateGuard guard(planes);
  if (planes.empty() || !color_type) {
    rst_report(RstCode::bad_argument, kCreate);
    return nullptr;
  }
  if (planes.size() == 1) {
    if (!planes[0]) {
      rst_report(RstCode::no_memory, kCreate);
      return nullptr;
    }
    return rst_create_end(planes[0], guard);
  }
  // The null test has to come before the header is built from the plane; the loop below keeps the
  // same order.
  if (!planes[0]) {
    rst_report(RstCode::no_memory, kCreate);
    return nullptr;
  }
  RstHeader first(planes[0]);
  // Each plane's line lands in its width of the line buffer.
  if (!plain_plane(first) || planes[0]->line_size() != first.width ||
      int64_t(first.width) * int64_t(planes.size()) > INT32_MAX) {
    rst_report(RstCode::unsupported_form, kCreate);
    return nullptr;
  }
  // Plane 0 sets the size, and each further plane must match it in width and height, or its
  // samples would not line up.
  for (size_t k = 1; k < planes.size(); ++k) {
    if (!planes[k]) {
      rst_report(RstCode::no_memory, kCreate);
      return nullptr;
    }
    RstHeader h(planes[k]);
    if (!plain_plane(h) || h.width != first.width || h.height != first.height || planes[k]->line_size() != h.width) {
      rst_report(RstCode::unsupported_form, kCreate);
      return nullptr;
    }
  }
  return rst_create_end_node_or_drop(rst_new<RstMerge8bitPlanes>(planes, color_type), guard);
}

RstMerge8bitPlanes::RstMerge8bitPlanes(const std::vector<RstRead*>& planes, RstColorType* color_type)
    : RstCompose(planes), color_type_(color_type) {
  planes_ = uint32_t(planes.size());
  RstHeader h(planes[0]);
  width_ = uint32_t(h.width);
  // The product cannot wrap for planes accepted by create, which limits it to 2^31 - 1 in 64-bit
  // arithmetic.
  line_size_ = planes_ * width_;
}

RstMerge8bitPlanes::~RstMerge8bitPlanes() { rst_free(buffer_); }

void RstMerge8bitPlanes::header(RstHeader& h) {
  input(0)->header(h);
  h.samples_per_pixel = int32_t(planes_);
  h.color_type = color_type_;
}

bool RstMerge8bitPlanes::initiate() {
  // At least one byte is requested, so that planes of width 0 do not turn into an allocation of
  // size 0.
  buffer_ = static_cast<uint8_t*>(rst_malloc(line_size_ > 0 ? line_size_ : 1));
  if (!buffer_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

int RstMerge8bitPlanes::read(uint8_t* line) {
  const size_t w = width_, n = planes_;
  // All planes are read before anything is written, so a short plane leaves the output line
  // untouched.
  for (size_t k = 0; k < n; ++k)
    if (input(k)->read(buffer_ + k * w) != int(w)) return 0;
  // Three planes are written pixel by pixel in one pass; the general branch gives the same layout
  // one plane at a time. With n = 4, pixel 2 of plane 1 lands at 2 x 4 + 1 = 9.
  if (n == 3) {
    const uint8_t *a = buffer_, *b = buffer_ + w, *c = buffer_ + 2 * w;
    for (size_t x = 0; x < w; ++x, line += 3) {
      line[0] = a[x];
      line[1] = b[x];
      line[2] = c[x];
    }
  } else {
    for (size_t k = 0; k < n; ++k) {
      const uint8_t* p = buffer_ + k * w;
      for (size_t x = 0; x < w; ++x) line[x * n + k] = p[x];
    }
  }
  return int(line_size_);
}

int RstMerge8bitPlanes::skip(int n) {
  int last = 0;
  // Each plane is asked for the full n, whatever the plane before it passed.
  for (size_t k = 0; k < planes_; ++k) last = input(k)->skip(n);
  return last;
}

void RstMerge8bitPlanes::reset() {
  for (size_t k = 0; k < planes_; ++k) input(k)->reset();
}
