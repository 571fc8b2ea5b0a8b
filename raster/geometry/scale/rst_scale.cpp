// The scaling fronts.
#include "raster/geometry/scale/rst_scale.h"

#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/scale/rst_scale_height.h"
#include "raster/geometry/scale/rst_scale_height_rle.h"
#include "raster/geometry/scale/rst_scale_iar.h"
#include "raster/geometry/scale/rst_scale_li.h"
#include "raster/geometry/scale/rst_scale_or_and.h"
#include "raster/geometry/scale/rst_scale_pp.h"
#include "raster/geometry/scale/rst_scale_width_nn.h"
#include "raster/geometry/scale/rst_scale_width_rle.h"

namespace {

using AxisCreate = RstRead* (*)(RstRead*, int32_t);

// Fits RstScaleHeight0D::create to AxisCreate: a default argument is not part of a function's
// type, so the three-parameter create cannot be passed itself. The 0 takes the source line at the
// middle of each step.
RstRead* height_0d(RstRead* source, int32_t height) { return RstScaleHeight0D::create(source, height, 0); }

// Callers run this before they build an RstHeader, so a null source never gets that far. A
// negative width passes, since it asks for a mirror.
bool sizes_ok(RstRead* source, int32_t width, int32_t height, const char* where) {
  // A negative height would be taken as about 4 billion lines.
  if (!source || width == 0 || height <= 0) {
    rst_report(RstCode::bad_argument, where);
    return false;
  }
  return true;
}

// Chains the two scalers by the order rule. A scaler that fails has
// reported; the one built before it is ended, leaving the source as the
// caller gave it.
RstRead* chain(RstRead* source, int32_t width, int32_t height, AxisCreate width_create, AxisCreate height_create) {
  RstCreateGuard guard(source);
  // From 1000 lines to 250 the height goes first and the width scaler works on 250 lines; from 250
  // to 1000 the width goes first and also works on 250. An equal height counts as not shrinking,
  // so the width goes first there too.
  bool height_first = uint32_t(height) < uint32_t(RstHeader(source).height);
  RstRead* first = height_first ? height_create(source, height) : width_create(source, width);
  if (!first) return nullptr;
  // Held until the second scaler holds it, also when a report throws.
  RstOwner<RstRead> held(first != source ? first : nullptr);
  // first is the source itself when its axis had nothing to change. The owner is then empty, so a
  // failure here ends only a node built in this call and not the caller's source.
  RstRead* second = height_first ? width_create(first, width) : height_create(first, height);
  if (!second) return nullptr;
  // second now holds first, or is first when the second axis changes nothing. Without the release
  // the owner would end a node that is about to be returned.
  held.release();
  return rst_create_end(second, guard);
}

// Chooses the path by line form. Run lines go to the front given as runs, which tests the sizes
// again under its own name; they have passed here by then, so a bad size is reported once, with
// the where-text of the front that was called.
RstRead* raw_or_runs(RstRead* source, int32_t width, int32_t height, const char* where, AxisCreate width_create,
                     AxisCreate height_create, RstRead* (*runs)(RstRead*, int32_t, int32_t)) {
  if (!sizes_ok(source, width, height, where)) return nullptr;
  int32_t form = RstHeader(source).data_form;
  if (form == RstDataForm::rle) return runs(source, width, height);
  // Forms other than raw and run lines stop here, even the valued runs that RstScaleHeight0D takes
  // when it is used alone.
  if (form != RstDataForm::raw) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  return chain(source, width, height, width_create, height_create);
}

}  // namespace

RstRead* RstScaleNN::create(RstRead* source, int32_t width, int32_t height) {
  return raw_or_runs(source, width, height, rst_where<kReport, "create()">, RstScaleWidthNN::create, height_0d,
                     RstScaleRLENN::create);
}

RstRead* RstScaleLI::create(RstRead* source, int32_t width, int32_t height) {
  if (!sizes_ok(source, width, height, rst_where<kReport, "create()">)) return nullptr;
  return chain(source, width, height, RstScaleWidthLI::create, RstScaleHeightLI::create);
}

RstRead* RstScalePP::create(RstRead* source, int32_t width, int32_t height) {
  if (!sizes_ok(source, width, height, rst_where<kReport, "create()">)) return nullptr;
  return chain(source, width, height, RstScaleWidthPP::create, RstScaleHeightPP::create);
}

RstRead* RstScaleIAR::create(RstRead* source, uint32_t x_factor, uint32_t y_factor) {
  // The factors are block sizes in source pixels, not target sizes, so there is no mirror and no
  // comparison with the source height as in chain().
  if (!source || x_factor == 0 || y_factor == 0) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  // Always the lines first: the width scaler then sees 1 / y_factor of them.
  RstCreateGuard guard(source);
  RstRead* lines = RstScaleHeightIAR::create(source, y_factor);
  if (!lines) return nullptr;
  // As in chain(), the source is kept out of the owner, so that a refusal by the width scaler ends
  // the line scaler only.
  RstOwner<RstRead> held(lines != source ? lines : nullptr);
  RstRead* pixels = RstScaleWidthIAR::create(lines, x_factor);
  if (!pixels) return nullptr;
  held.release();
  return rst_create_end(pixels, guard);
}

RstRead* RstScaleOR::create(RstRead* source, int32_t width, int32_t height) {
  return raw_or_runs(source, width, height, rst_where<kReport, "create()">, RstScaleWidthOR::create,
                     RstScaleHeightOR::create, RstScaleRLEOR::create);
}

RstRead* RstScaleAND::create(RstRead* source, int32_t width, int32_t height) {
  return raw_or_runs(source, width, height, rst_where<kReport, "create()">, RstScaleWidthAND::create,
                     RstScaleHeightAND::create, RstScaleRLEAND::create);
}

RstRead* RstScaleRLENN::create(RstRead* source, int32_t width, int32_t height) {
  // Callers may come here directly as well as through raw_or_runs, so the sizes are tested here
  // too.
  if (!sizes_ok(source, width, height, rst_where<kReport, "create()">)) return nullptr;
  return chain(source, width, height, RstScaleWidthRLENN::create, RstScaleHeightRLENN::create);
}

RstRead* RstScaleRLEOR::create(RstRead* source, int32_t width, int32_t height) {
  if (!sizes_ok(source, width, height, rst_where<kReport, "create()">)) return nullptr;
  return chain(source, width, height, RstScaleWidthRLEOR::create, RstScaleHeightRLEOR::create);
}

RstRead* RstScaleRLEAND::create(RstRead* source, int32_t width, int32_t height) {
  if (!sizes_ok(source, width, height, rst_where<kReport, "create()">)) return nullptr;
  return chain(source, width, height, RstScaleWidthRLEAND::create, RstScaleHeightRLEAND::create);
}
