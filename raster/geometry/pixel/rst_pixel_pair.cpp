// The checks shared by the creates of the binary pixel operations.
#include "raster/geometry/pixel/rst_pixel_pair.h"

#include "raster/core/base/rst_status_context.h"

namespace {

// Bytes of a raw line of the header's pixels.
int64_t packed_bytes(const RstHeader& h) {
  // Widened before multiplying, as the bit count can pass 32 bits; the 7 rounds up to whole bytes,
  // so 13 one-bit pixels take 2.
  return (int64_t(h.width) * h.samples_per_pixel * h.bits_per_sample + 7) / 8;
}

}  // namespace

// Both pointers are tested before a header is built from them; on refusal a and b stay as they
// were.
bool rst_check_pixel_vector(const std::vector<RstRead*>& inputs, const char* where, RstHeader& a, RstHeader& b) {
  if (inputs.size() != 2 || !inputs[0] || !inputs[1]) {
    rst_report(RstCode::bad_argument, where);
    return false;
  }
  a = RstHeader(inputs[0]);
  b = RstHeader(inputs[1]);
  return true;
}

RstPairVerdict rst_check_pixel_pair(const std::vector<RstRead*>& inputs, int32_t x, int32_t y, const char* where,
                                    RstPairRoute route, bool paste, RstHeader& a, RstHeader& b) {
  bool aligned = x % 8 == 0;
  // The sign is tested apart from the alignment because x = -8 also gives a remainder of 0.
  if (x < 0 || y < 0 || (route == RstPairRoute::aligned_1bit && !aligned) ||
      (route == RstPairRoute::shifted_1bit && aligned)) {
    rst_report(RstCode::bad_argument, where);
    return RstPairVerdict::refused;
  }
  if (!rst_check_pixel_vector(inputs, where, a, b)) return RstPairVerdict::refused;
  bool depth = true;
  // The dispatch route matches neither branch and so accepts any depth.
  if (route == RstPairRoute::aligned_1bit || route == RstPairRoute::shifted_1bit)
    depth = a.bits_per_sample == 1 && a.samples_per_pixel == 1;
  else if (route == RstPairRoute::depth_8bit) depth = a.bits_per_sample == 8;
  bool colormaps = paste ? rst_pair_colormaps_paste(a, b) : rst_pair_colormaps_strict(a, b);
  if (!rst_pair_compatible(a, b) || !depth || !colormaps) {
    rst_report(RstCode::unsupported_form, where);
    return RstPairVerdict::refused;
  }
  // Decided before the raw test so that covering run-line pairs pass. Testing a's form alone then
  // suffices, since compatible headers share it.
  if (rst_pair_covers_exactly(a, b, x, y)) return RstPairVerdict::covers;
  // Only the exact cover has run-line nodes; the offset nodes read raw bits.
  if (a.data_form != RstDataForm::raw) {
    rst_report(RstCode::unsupported_form, where);
    return RstPairVerdict::refused;
  }
  // With A 100 wide and B 40, x = 60 still fits and 61 does not.
  if (!rst_pair_fits(a, b, x, y)) {
    rst_report(RstCode::bad_argument, where);
    return RstPairVerdict::refused;
  }
  // Reached for raw pairs inside A only; a cover returns without this comparison.
  if (inputs[0]->line_size() < packed_bytes(a) || inputs[1]->line_size() < packed_bytes(b)) {
    rst_report(RstCode::unsupported_form, where);
    return RstPairVerdict::refused;
  }
  return RstPairVerdict::inside;
}
