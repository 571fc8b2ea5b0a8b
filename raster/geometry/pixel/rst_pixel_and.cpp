// The And dispatcher and its variants.
#include "raster/geometry/pixel/rst_pixel_and.h"

#include "raster/geometry/pixel/rst_pixel_same_size.h"

namespace {
// Builds the And nodes: the dispatcher and each variant receive this function by pointer, so that
// a B covering all of A gets the same-size node, while other pairs go by depth and x to the 8-bit,
// aligned or shifted node.
RstRead* same_size(const std::vector<RstRead*>& inputs) { return RstPixelAndSameSize::create(inputs); }
}  // namespace

RstRead* RstPixelAnd::create(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  static const RstPixelFamily family{
      rst_where<kReport, "create()">, false, &same_size, &RstPixelAndN::create, &RstPixelAnd1xoff8::create,
      &RstPixelAnd1xoffnon8::create};
  return rst_dispatch_pixel_pair(inputs, x, y, family);
}

// The route holds this create to offsets such as x = 16, where B starts on a byte boundary of A.
RstRead* RstPixelAnd1xoff8::create(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  return rst_create_pixel_variant<RstPixelAnd1xoff8>(inputs, x, y, rst_where<kReport, "create()">,
                                                     RstPairRoute::aligned_1bit, false, &same_size);
}

RstRead* RstPixelAnd1xoffnon8::create(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  return rst_create_pixel_variant<RstPixelAnd1xoffnon8>(inputs, x, y, rst_where<kReport, "create()">,
                                                        RstPairRoute::shifted_1bit, false, &same_size);
}

// Eight-bit samples fill whole bytes, so one node serves every x.
RstRead* RstPixelAndN::create(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  return rst_create_pixel_variant<RstPixelAndN>(inputs, x, y, rst_where<kReport, "create()">, RstPairRoute::depth_8bit,
                                                false, &same_size);
}
