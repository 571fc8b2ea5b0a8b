// The subtract dispatcher and the 8-bit subtract node.
#include "raster/geometry/pixel/rst_pixel_sub.h"

#include "raster/core/rst_owner.h"
#include "raster/geometry/pixel/rst_pixel_and.h"
#include "raster/geometry/pixel/rst_pixel_binary_dispatch.h"
#include "raster/geometry/pixel/rst_pixel_not.h"
#include "raster/geometry/pixel/rst_pixel_same_size.h"

namespace {

// Gives the create function the plain signature the family table takes; no x and y are passed on.
RstRead* same_size(const std::vector<RstRead*>& inputs) { return RstPixelSubSameSize::create(inputs); }

// Checked by the dispatcher already.
RstRead* subtract_bytes(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  RstCreateGuard guard(inputs);
  return rst_create_end_node_or_drop(rst_new<RstPixelSub>(inputs, x, y), guard);
}

// A AND NOT B.
RstRead* subtract_bits(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  RstCreateGuard guard(inputs);
  RstOwner<RstRead> inverted(RstPixelNot::create(inputs[1]));
  if (!inverted) return nullptr;
  // B is inverted before it is placed, so x and y go to the And unchanged and position the
  // inverted B just as they would B.
  RstRead* node = RstPixelAnd::create({inputs[0], inverted.get()}, x, y);
  if (!node) return nullptr;
  // Released only once the And node exists, since that node goes on reading from it.
  inverted.release();
  return rst_create_end(node, guard);
}

}  // namespace

RstRead* RstPixelSub::create(const std::vector<RstRead*>& inputs, int32_t x, int32_t y) {
  // Built on the first call and kept for later ones. The entries are matched by position;
  // subtract_bits fills the last two.
  static const RstPixelFamily family{
      rst_where<kReport, "create()">, false, &same_size, &subtract_bytes, &subtract_bits, &subtract_bits};
  return rst_dispatch_pixel_pair(inputs, x, y, family);
}

// Only byte_count_ bytes from byte_offset_ on are changed; the rest of A's line passes through.
void RstPixelSub::apply_line(uint8_t* line) { rst_bytes_subtract(line + byte_offset_, b_line_, byte_count_); }
