// Selection by mask: the checks of the create family, the dispatch and the
// line loops.
#include "raster/geometry/pixel/rst_select_plane_mask.h"

#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

namespace {

// The size is tested first, so no element is touched in a shorter vector. The order is fixed
// throughout: mask, base, plane.
bool three_inputs(const std::vector<RstRead*>& in) { return in.size() == 3 && in[0] && in[1] && in[2]; }

bool same_colormap(const RstHeader& a, const RstHeader& b) {
  if (!a.colormap && !b.colormap) return true;
  if (!a.colormap || !b.colormap) return false;
  // Both are present here; a shared colormap object is recognised by its pointer, without
  // comparing the contents.
  return a.colormap.get() == b.colormap.get() || *a.colormap == *b.colormap;
}

// The checks every create of the family makes. mask_bits 0 accepts 1 or 8
// (the depth is dispatched on later); samples 0 accepts any count. False
// after the report.
bool check_inputs(const std::vector<RstRead*>& in, int32_t mask_bits, int32_t samples, bool color_type,
                  const char* where_missing, const char* where) {
  if (!three_inputs(in)) {
    rst_report(RstCode::bad_argument, where_missing);
    return false;
  }
  RstHeader m(in[0]), b(in[1]), p(in[2]);
  // Width 0 is accepted, but a negative width is not, because the constructor turns it into an
  // unsigned number. The colour types are compared only when the caller asks for it.
  bool ok = m.width == b.width && m.width == p.width && m.height == b.height && m.height == p.height && m.width >= 0 &&
            b.bits_per_sample == 8 && p.bits_per_sample == 8 && m.samples_per_pixel == 1 &&
            b.samples_per_pixel == p.samples_per_pixel && (!color_type || b.color_type == p.color_type);
  // Coded lines are not pixels, and indices of two palettes must not mix.
  ok = ok && m.data_form == RstDataForm::raw && b.data_form == RstDataForm::raw && p.data_form == RstDataForm::raw &&
       !m.colormap && same_colormap(b, p);
  if (ok && mask_bits != 0) ok = m.bits_per_sample == mask_bits;
  if (ok && samples != 0) ok = b.samples_per_pixel == samples;
  // The lines must be the sizes the buffers are made for.
  if (ok && (mask_bits != 0 && samples != 0)) {
    // Computed in 64 bits because the product can pass 32: a width of 600,000,000 with 4 samples
    // gives 2,400,000,000, which is over INT32_MAX and refused. A 1-bit mask of width 10 needs (10
    // + 7) >> 3 = 2 bytes.
    int64_t line = int64_t(b.width) * samples;
    int64_t mask_line = mask_bits == 1 ? (int64_t(m.width) + 7) >> 3 : int64_t(m.width);
    ok = line <= INT32_MAX && in[1]->line_size() == line && in[2]->line_size() == line &&
         in[0]->line_size() == mask_line;
  }
  if (!ok) {
    rst_report(RstCode::unsupported_form, where);
    return false;
  }
  return true;
}

template <class Node>
RstRead* make_node(const std::vector<RstRead*>& in, int32_t mask_bits, int32_t samples, const char* where) {
  // With depth and samples both given, this is the check that also compares line sizes; the
  // dispatchers leave one or both at 0 and so skip that part.
  if (!check_inputs(in, mask_bits, samples, false, where, where)) return nullptr;
  RstCreateGuard guard(in);
  return rst_create_end_node_or_drop(rst_new<Node>(in), guard);
}

}  // namespace

// --- the base ---

RstSelectPlaneMask::RstSelectPlaneMask(const std::vector<RstRead*>& inputs) : RstCompose(inputs) {
  // A constructor cannot return a failure, so it stops before reading headers of absent inputs;
  // initiate() tests the input count again.
  if (!three_inputs(inputs)) return;
  RstHeader m(inputs[0]), b(inputs[1]);
  width_ = uint32_t(m.width);
  // Samples are 8-bit, so samples and bytes are the same number: width 100 with 3 samples gives
  // 300.
  line_size_ = uint32_t(b.width) * uint32_t(b.samples_per_pixel);
  mask_line_size_ = uint32_t(inputs[0]->line_size());
}

RstSelectPlaneMask::~RstSelectPlaneMask() {
  rst_free(mask_line_);
  rst_free(plane_line_);
}

// The result is the base with some pixels replaced, so its form is the base's.
void RstSelectPlaneMask::header(RstHeader& h) { base()->header(h); }

bool RstSelectPlaneMask::initiate() {
  if (input_count() != 3) return false;
  // An empty line still asks for one byte, so that a null result can only mean that memory ran
  // out.
  mask_line_ = static_cast<uint8_t*>(rst_malloc(mask_line_size_ > 0 ? mask_line_size_ : 1));
  // The second buffer is requested only if the first was obtained, which lets the single test
  // below cover both. A mask buffer left over from a failure is freed by the destructor.
  if (mask_line_) plane_line_ = static_cast<uint8_t*>(rst_malloc(line_size_ > 0 ? line_size_ : 1));
  if (!plane_line_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

// The base is read straight into the caller's line, and read() then copies selected plane pixels
// over it. The mask comes first, so when it has ended the other two are not advanced. After a
// false return the line may already hold base pixels.
bool RstSelectPlaneMask::read_inputs(uint8_t* line) {
  if (mask()->read(mask_line_) != int(mask_line_size_)) return false;
  if (base()->read(line) != int(line_size_)) return false;
  return plane()->read(plane_line_) == int(line_size_);
}

int RstSelectPlaneMask::skip(int n) {
  if (n == 0) return 0;
  // The count the mask really skipped is what the others are asked to skip, to keep the three
  // lines in step: if 10 are wanted and the mask manages 7, base and plane get 7.
  int k = mask()->skip(n);
  base()->skip(k);
  return plane()->skip(k);
}

void RstSelectPlaneMask::reset() {
  mask()->reset();
  base()->reset();
  plane()->reset();
}

RstRead* RstSelectPlaneMask::create(const std::vector<RstRead*>& inputs) {
  const char* where = rst_where<kReport, "create()">;
  // Zeros leave mask depth and sample count open, since they are dispatched on here and in the
  // next create. This is the one create that compares colour types; the later ones pass false.
  if (!check_inputs(inputs, 0, 0, true, "RstSelectPlaneMask()", where)) return nullptr;
  RstHeader m(inputs[0]);
  if (m.bits_per_sample == 1) return RstSelectPlaneMask1::create(inputs);
  if (m.bits_per_sample == 8) return RstSelectPlaneMask8::create(inputs);
  rst_report(RstCode::unsupported_option, where);
  return nullptr;
}

// --- the dispatchers ---

RstSelectPlaneMask1::RstSelectPlaneMask1(const std::vector<RstRead*>& inputs) : RstSelectPlaneMask(inputs) {
  // Pixels in the last, partly used mask byte: 5 for width 21, 0 for width 16.
  tail_ = width_ % 8;
}

RstRead* RstSelectPlaneMask1::create(const std::vector<RstRead*>& inputs) {
  const char* where = rst_where<kReport, "create()">;
  if (!check_inputs(inputs, 1, 0, false, "RstSelectPlaneMask1()", where)) return nullptr;
  // Two samples a pixel pass the checks above but have no node, so they end as unsupported_option.
  switch (RstHeader(inputs[1]).samples_per_pixel) {
    case 1: return RstSelectPlane8Mask1::create(inputs);
    case 3: return RstSelectPlane24Mask1::create(inputs);
    case 4: return RstSelectPlane32Mask1::create(inputs);
    default: rst_report(RstCode::unsupported_option, where); return nullptr;
  }
}

RstSelectPlaneMask8::RstSelectPlaneMask8(const std::vector<RstRead*>& inputs) : RstSelectPlaneMask(inputs) {
  // The base constructor returns silently when an input is absent; the report is made here.
  if (!three_inputs(inputs)) rst_report(RstCode::bad_argument, "RstSelectPlaneMask8()");
}

RstRead* RstSelectPlaneMask8::create(const std::vector<RstRead*>& inputs) {
  const char* where = rst_where<kReport, "create()">;
  if (!check_inputs(inputs, 8, 0, false, "RstSelectPlaneMask8()", where)) return nullptr;
  switch (RstHeader(inputs[1]).samples_per_pixel) {
    case 1: return RstSelectPlane8Mask8::create(inputs);
    case 3: return RstSelectPlane24Mask8::create(inputs);
    case 4: return RstSelectPlane32Mask8::create(inputs);
    default: rst_report(RstCode::unsupported_option, where); return nullptr;
  }
}

// --- the working nodes ---

template <int P>
int RstSelectPlaneMask1Of<P>::read(uint8_t* line) {
  if (!read_inputs(line)) return 0;
  const uint8_t* mask = mask_line_;
  const uint8_t* plane = plane_line_;
  const uint32_t whole = width_ / 8;
  constexpr size_t kByte = 8 * P;  // bytes of the eight pixels of a mask byte
  for (uint32_t q = 0; q < whole; ++q) {
    uint8_t m = mask[q];
    // The line already holds the base, so a mask byte of 0 needs no work.
    if (m == 0) continue;
    size_t at = size_t(q) * kByte;
    if (m == 0xFF) {
      std::memcpy(line + at, plane + at, kByte);
      continue;
    }
    // The highest bit is the leftmost pixel: 0xA0 selects pixels 0 and 2 of the eight, which for P
    // = 3 are bytes 0 to 2 and 6 to 8 from at.
    for (int k = 0; k < 8; ++k)
      if (m & (0x80u >> k)) std::memcpy(line + at + size_t(k) * P, plane + at + size_t(k) * P, P);
  }
  // For width 21, whole is 2 and only the top five bits of mask[2] are looked at, so padding bits
  // cannot select anything. For width 16 there is no mask[2], hence the test.
  if (tail_) {
    uint8_t m = mask[whole];
    size_t at = size_t(whole) * kByte;
    for (uint32_t k = 0; k < tail_; ++k)
      if (m & (0x80u >> k)) std::memcpy(line + at + size_t(k) * P, plane + at + size_t(k) * P, P);
  }
  return int(line_size_);
}

template <int P>
int RstSelectPlaneMask8Of<P>::read(uint8_t* line) {
  if (!read_inputs(line)) return 0;
  const uint8_t* mask = mask_line_;
  const uint8_t* plane = plane_line_;
  uint32_t x = 0;
  // Eight mask bytes of 0 leave eight base pixels as they are.
  for (; x + 8 <= width_; x += 8) {
    uint64_t word;
    // Copied because mask + x need not be aligned for a 64-bit load. The word is only compared
    // with 0, so byte order does not matter.
    std::memcpy(&word, mask + x, 8);
    if (word == 0) continue;
    // Any non-zero mask byte takes the plane pixel whole; 1 and 255 act alike and nothing is
    // blended.
    for (uint32_t k = x; k < x + 8; ++k)
      if (mask[k]) std::memcpy(line + size_t(k) * P, plane + size_t(k) * P, P);
  }
  // The last width % 8 pixels go one by one, as an eight-byte load would run past the mask line:
  // for width 21 these are pixels 16 to 20.
  for (; x < width_; ++x)
    if (mask[x]) std::memcpy(line + size_t(x) * P, plane + size_t(x) * P, P);
  return int(line_size_);
}

// The read() templates are defined in this source file, so a pixel size used from elsewhere must
// be instantiated here or it will not link.
template class RstSelectPlaneMask1Of<1>;
template class RstSelectPlaneMask1Of<3>;
template class RstSelectPlaneMask1Of<4>;
template class RstSelectPlaneMask8Of<1>;
template class RstSelectPlaneMask8Of<3>;
template class RstSelectPlaneMask8Of<4>;

RstRead* RstSelectPlane8Mask1::create(const std::vector<RstRead*>& inputs) {
  // The two numbers are the mask depth and the samples a pixel that the inputs must have; read()
  // relies on both when it steps through the lines.
  return make_node<RstSelectPlane8Mask1>(inputs, 1, 1, rst_where<kReport, "create()">);
}
RstRead* RstSelectPlane24Mask1::create(const std::vector<RstRead*>& inputs) {
  return make_node<RstSelectPlane24Mask1>(inputs, 1, 3, rst_where<kReport, "create()">);
}
RstRead* RstSelectPlane32Mask1::create(const std::vector<RstRead*>& inputs) {
  return make_node<RstSelectPlane32Mask1>(inputs, 1, 4, rst_where<kReport, "create()">);
}
RstRead* RstSelectPlane8Mask8::create(const std::vector<RstRead*>& inputs) {
  return make_node<RstSelectPlane8Mask8>(inputs, 8, 1, rst_where<kReport, "create()">);
}
RstRead* RstSelectPlane24Mask8::create(const std::vector<RstRead*>& inputs) {
  return make_node<RstSelectPlane24Mask8>(inputs, 8, 3, rst_where<kReport, "create()">);
}
RstRead* RstSelectPlane32Mask8::create(const std::vector<RstRead*>& inputs) {
  // Four samples a pixel allow a width of at most 536,870,911 before the line passes INT32_MAX and
  // the check refuses it.
  return make_node<RstSelectPlane32Mask8>(inputs, 8, 4, rst_where<kReport, "create()">);
}
