// The Or dispatcher and its variants.
#include "raster/geometry/pixel/rst_pixel_or.h"

#include "raster/geometry/pixel/rst_pixel_same_size.h"

namespace {
// The one exact-cover create, handed to the dispatcher and to each of the three variants; it takes
// no offset, since a cover has x and y both 0.
RstRead* same_size(const std::vector<RstRead*>& inputs) { return RstPixelOrSameSize::create(inputs); }
}  // namespace

// The table is built on the first call and shared by later ones; it holds nothing that depends on
// the inputs.
RstRead* RstPixelOr::create(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  static const RstPixelFamily family{
      rst_where<kReport, "create()">, false, &same_size, &RstPixelOrN::create, &RstPixelOr1xoff8::create,
      &RstPixelOr1xoffnon8::create};
  return rst_dispatch_pixel_pair(inputs, x, y, family);
}

// Under this route rst_check_pixel_pair wants one 1-bit sample and x a multiple of 8: 16 passes,
// 13 is refused.
RstRead* RstPixelOr1xoff8::create(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  return rst_create_pixel_variant<RstPixelOr1xoff8>(inputs, x, y, rst_where<kReport, "create()">,
                                                    RstPairRoute::aligned_1bit, false, &same_size);
}

// The complement of the aligned route: x = 13 passes, 16 is refused.
RstRead* RstPixelOr1xoffnon8::create(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  return rst_create_pixel_variant<RstPixelOr1xoffnon8>(inputs, x, y, rst_where<kReport, "create()">,
                                                       RstPairRoute::shifted_1bit, false, &same_size);
}

// Any x of 0 or more will do here, as 8-bit samples start on whole bytes.
RstRead* RstPixelOrN::create(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  return rst_create_pixel_variant<RstPixelOrN>(inputs, x, y, rst_where<kReport, "create()">, RstPairRoute::depth_8bit,
                                               false, &same_size);
}
