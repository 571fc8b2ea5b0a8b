// The paste dispatcher and its variants.
#include "raster/geometry/pixel/rst_paste.h"

// Picks the paste node through a table of creates that is built on the first call and shared by
// later ones. The null entry is the place where the And family gives its same-size create; pasting
// has none.
RstRead* RstPaste::create(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  static const RstPixelFamily family{
      rst_where<kReport, "create()">, true, nullptr, &RstPasteN::create, &RstPaste1xoff8::create,
      &RstPaste1xoffnon8::create};
  return rst_dispatch_pixel_pair(inputs, x, y, family);
}

RstRead* RstPaste1xoff8::create(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  return rst_create_pixel_variant<RstPaste1xoff8>(inputs, x, y, rst_where<kReport, "create()">,
                                                  RstPairRoute::aligned_1bit, true, nullptr);
}

// Serves offsets inside a byte: x = 19 leaves a shift of 3 bits, whereas x = 16 belongs to the
// aligned variant.
RstRead* RstPaste1xoffnon8::create(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  return rst_create_pixel_variant<RstPaste1xoffnon8>(inputs, x, y, rst_where<kReport, "create()">,
                                                     RstPairRoute::shifted_1bit, true, nullptr);
}

RstRead* RstPasteN::create(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  return rst_create_pixel_variant<RstPasteN>(inputs, x, y, rst_where<kReport, "create()">, RstPairRoute::depth_8bit,
                                             true, nullptr);
}
