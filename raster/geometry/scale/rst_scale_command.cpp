// Scaling by command (see rst_scale_command.h).
#include "raster/geometry/scale/rst_scale_command.h"

#include <new>

#include "raster/core/rst_create.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/base/rst_format_creators.h"
#include "raster/geometry/scale/rst_scale.h"
#include "raster/geometry/scale/rst_scale_lightness.h"

namespace {

// Each command pins its source for the time of the build.
template <class Build>
RstRead* build(RstRead* source, Build make) {
  // The guard is taken before make() runs and handed to rst_create_end with the finished node, so
  // it spans all the steps of a chain. On null the node pointer is not touched and the guard just
  // leaves scope.
  RstCreateGuard guard(source);
  RstRead* node = make();
  if (!node) return nullptr;
  return rst_create_end(node, guard);
}

}  // namespace

RstRead* RstScale::NearestNeighbor::scale(RstRead* source, int32_t width, int32_t height) {
  return build(source, [&] { return RstScaleNN::create(source, width, height); });
}

// The commands have no fields, so a default-constructed object is a full copy. The caller owns it,
// and gets null when memory runs out.
RstScale::ScaleCommand* RstScale::NearestNeighbor::clone() const { return new (std::nothrow) NearestNeighbor; }

RstRead* RstScale::Linear::scale(RstRead* source, int32_t width, int32_t height) {
  return build(source, [&]() -> RstRead* {
    // The colour nodes are reached through the creators their folder
    // registers.
    RstFormatCreators& creators = rst_format_creators();
    // Tested before any node is built, so a missing creator leaves nothing to undo.
    if (!creators.convert_bits_1_to_8 || !creators.apply_colormap) {
      rst_report(RstCode::unsupported_option, rst_where<kReport, "scale()">);
      return nullptr;
    }
    // One owner holds the top of the chain built so far (none: the source).
    RstOwner<RstRead> held;
    RstRead* top = source;
    for (int stage = 0; stage < 2; ++stage) {
      // Stage 0 turns 1-bit samples into 0 and 255, stage 1 applies the colormap to that result.
      // The order matters to the scaler behind them, which needs direct 8-bit samples and no
      // colormap.
      RstRead* next = stage == 0 ? creators.convert_bits_1_to_8(top, 0, 255) : creators.apply_colormap(top);
      if (!next) return nullptr;
      // A creator that hands top back has added nothing, so the owner stays as it is. Otherwise
      // next holds the old top, and the owner lets go of that one before it takes next; a later
      // failure then ends the whole chain through its top node.
      if (next != top) {
        held.release();
        held.attach(next);
        top = next;
      }
    }
    RstRead* scaled = RstScaleLI::create(top, width, height);
    if (!scaled) return nullptr;
    held.release();
    return scaled;
  });
}

RstScale::ScaleCommand* RstScale::Linear::clone() const { return new (std::nothrow) Linear; }

RstRead* RstScale::MinLightness::scale(RstRead* source, int32_t width, int32_t height) {
  return build(source, [&] { return RstScaleLightness::create(source, width, height, true); });
}

RstScale::ScaleCommand* RstScale::MinLightness::clone() const { return new (std::nothrow) MinLightness; }

RstRead* RstScale::BinaryOr::scale(RstRead* source, int32_t width, int32_t height) {
  return build(source, [&] { return RstScaleOR::create(source, width, height); });
}

RstScale::ScaleCommand* RstScale::BinaryOr::clone() const { return new (std::nothrow) BinaryOr; }

RstRead* RstScale::create(RstRead* source, int32_t width, int32_t height, ScaleCommand& command) {
  if (!source || width == 0 || height == 0) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  // A negative height gets past the test above and is left to the command; RstScaleNN, RstScaleLI
  // and RstScaleOR refuse it with a report under their own names.
  return command.scale(source, width, height);
}
