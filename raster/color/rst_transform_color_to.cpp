/*
 * Builds the chain of nodes that takes a source from its colour type to a target type. create()
 * returns the source itself when the types match, sends indexed images to RstTransformColormapTo
 * and otherwise picks a route by the source's type. A route converts directly to some targets and
 * reaches the others by way of s_rgb or s_gray, handing the intermediate node to the route of that
 * type. Matrices, curve tables, Lab nodes and channel operations do the steps. When a later step
 * fails, the nodes already built are ended, while a guard keeps the source for the caller.
 */
#include "raster/color/rst_transform_color_to.h"

#include <memory>
#include <new>

#include "raster/color/transform/ct_curves.h"
#include "raster/color/transform/ct_jfif_ycbcr.h"
#include "raster/color/transform/ct_lut.h"
#include "raster/color/channel/rst_append_channel_max_value.h"
#include "raster/color/transform/rst_colorimetry.h"
#include "raster/color/channel/rst_extend_channel.h"
#include "raster/color/rst_reverse_color.h"
#include "raster/color/channel/rst_select_channel.h"
#include "raster/color/transform/rst_transform_color_by_mdlut.h"
#include "raster/color/transform/rst_transform_color_hsl.h"
#include "raster/color/transform/rst_transform_color_lab.h"
#include "raster/color/transform/rst_transform_color_matrix.h"
#include "raster/color/transform/rst_transform_color_mdlut.h"
#include "raster/color/rst_transform_colormap_to.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"

namespace {
const char* const kYCbCrToRGB = rst_where<RstTransformColorTo::kReport, "ycbcr_to_rgb()">;
}

const RstMatrix<double>& RstTransformColorTo::rgb_to_ycbcr_matrix() {
  // Rows give Y, Cb, Cr and the constant 1; the last column is the offset, for samples scaled to 0
  // .. 1. The Y weights add up to 1 and the chroma weights to 0, so a neutral colour has Cb = Cr =
  // 0.5: white (1, 1, 1) becomes (1, 0.5, 0.5).
  static const double e[16] = {0.298819,
                               0.586814,
                               0.114367,
                               0,
                               -0.1687036278006804,
                               -0.33129637219931957,
                               0.5,
                               0.5,
                               0.5,
                               -0.4184468774824189,
                               -0.08155312251758104,
                               0.5,
                               0,
                               0,
                               0,
                               1};
  static const RstMatrix<double> m(4, 4, e, true);
  return m;
}

const RstMatrix<double>& RstTransformColorTo::rgb_to_cmyk_matrix() {
  // The fourth input is the channel rgb_to_cmyk() appends. When it holds the maximum m of R, G and
  // B, the rows give C = m - R, M = m - G, Y = m - B and K = 1 - m. For (0.8, 0.5, 0.2) that is
  // (0, 0.3, 0.6, 0.2), which cmyk_to_rgb_matrix() takes back to the same colour.
  static const double e[25] = {-1, 0,  0,  1,  0,  //
                               0,  -1, 0,  1,  0,  //
                               0,  0,  -1, 1,  0,  //
                               0,  0,  0,  -1, 1,  //
                               0,  0,  0,  0,  1};
  static const RstMatrix<double> m(5, 5, e, true);
  return m;
}

// The matrix node goes to speed_up without a test, so speed_up has to accept the null of a failed
// create.
RstRead* RstTransformColorTo::rgb_to_ycbcr(RstRead* source, RstColorType* color_type) {
  // 8-bit pages, the JPEG writer's input, take the dedicated loop.
  return CtJfifYCbCr8::speed_up(RstTransformColorMatrix::create(source, rgb_to_ycbcr_matrix(), color_type));
}

RstRead* RstTransformColorTo::ycbcr_to_rgb(RstRead* source, RstColorType* color_type) {
  std::unique_ptr<RstMatrix<double>> inverse;
  try {
    inverse.reset(rgb_to_ycbcr_matrix().inverse());
  } catch (const std::bad_alloc&) {
    // The failure comes before a create has seen the source, so the guard is made here for this
    // path.
    RstCreateGuard guard(source);
    rst_report(RstCode::no_memory, kYCbCrToRGB);
    return nullptr;
  }
  // Computed afresh at each call: the cached inverse would hand back the
  // forward matrix when inverted again, which no caller does here. 8-bit
  // pages, what JPEG decoders give, take the dedicated loop.
  return CtJfifYCbCr8::speed_up(RstTransformColorMatrix::create(source, *inverse, color_type));
}

RstRead* RstTransformColorTo::rgb_to_cmyk(RstRead* source, RstColorType* color_type) {
  RstCreateGuard guard(source);
  // This node has four samples, R, G, B and the appended one, and already bears the target's
  // colour type although its samples are not inks yet. Only the matrix over it makes them so.
  RstRead* with_max = RstAppendChannelMaxValue::create(source, color_type);
  if (!with_max) return nullptr;
  RstRead* cmyk = RstTransformColorMatrix::create(with_max, rgb_to_cmyk_matrix(), color_type);
  if (!cmyk) {
    with_max->end();  // the source stays the caller's: the guard holds it
    return nullptr;
  }
  return rst_create_end(cmyk, guard);
}

// The dispatcher and its routes.

namespace {

const char* const kCreate = rst_where<RstTransformColorTo::kReport, "create()">;

// Closes a create with its guard. Null passes through without a report, because the step that
// failed has made one.
RstRead* finish(RstRead* node, RstCreateGuard& guard) { return node ? rst_create_end(node, guard) : nullptr; }

// first, then next over it; on a failure of next, first is ended and no
// partial chain comes back.
template <class F>
RstRead* then(RstRead* first, F next) {
  // A failed first step passes through, so a route can hand over the result of a create without
  // testing it.
  if (!first) return nullptr;
  RstRead* second = next(first);
  if (!second) first->end();
  return second;
}

RstRead* no_route() {
  rst_report(RstCode::tiff_color_type, kCreate);
  return nullptr;
}

bool eight_bit_unsigned(RstRead* source) {
  RstHeader h(source);
  return h.bits_per_sample == 8 && h.sample_kind == RstSampleKind::unsigned_int;
}

// D19 and D20: a 256-entry table of the curve, gamma 2.2.
template <class Curve>
RstRead* lstar_table(RstRead* source, RstColorType* target) {
  // The table takes and gives 8-bit unsigned samples, so other depths are refused and not
  // converted.
  if (!eight_bit_unsigned(source)) {
    rst_report(RstCode::unsupported_option, kCreate);
    return nullptr;
  }
  // The curve is needed only while the table is constructed and may end with this function.
  Curve curve(1, 2.2);
  ColorTransformer* table = rst_new<CtTablizedLUT<UIntNBit<8>, UIntNBit<8>>>(curve);
  if (!table) {
    rst_report(RstCode::no_memory, kCreate);
    return nullptr;
  }
  return RstTransformColor::create(source, table, target);
}

RstRead* gray_to_lstar(RstRead* source) {
  return lstar_table<CtGammaToLstar<UIntNBit<8>, UIntNBit<8>>>(source, RstColorType::icc_lstar());
}
RstRead* lstar_to_gray(RstRead* source) {
  return lstar_table<CtLstarToGamma<UIntNBit<8>, UIntNBit<8>>>(source, RstColorType::s_gray());
}

// D11: the luminance of the RGB that CMYK stands for, as gray or reversed gray.
RstRead* cmyk_to_gray(RstRead* source, RstColorType* target) {
  std::unique_ptr<RstMatrix<double>> m;
  try {
    // A row of three weights cannot be multiplied with the 4 x 5 CMYK matrix. Augmenting it adds
    // the column that takes the constant 1.
    RstMatrix<double> gray = RstTransformColorTo::rgb_to_gray_matrix().augmented();
    gray.set_affine(true);
    // Reversed gray is 1 - gray: each weight changes sign and the offset 0 becomes 1. Doing it
    // before the product keeps the whole conversion in one node.
    if (target == RstColorType::s_gray_reverse()) {
      for (uint32_t c = 0; c < 3; ++c) gray.set(0, c, -gray(0, c));
      gray.set(0, 3, 1 - gray(0, 3));
    }
    // The right factor acts first, CMYK to RGB and then RGB to gray. With K = 1 and no other ink,
    // R = G = B = 0, so gray is 0 and reversed gray 1.
    m = std::make_unique<RstMatrix<double>>(gray * RstTransformColorTo::cmyk_to_rgb_matrix());
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kCreate);
    return nullptr;
  }
  return RstTransformColorMatrix::create(source, *m, target);
}

// Encodes with the full range whatever range the caller of create() gave; icc_lab_to_srgb() must
// use the same range and white point to undo it.
RstRead* srgb_to_icc_lab(RstRead* source) {
  return RstTransformColorSRGBToITULAB::create(source, &RstLabRange::full_range(), white_point_d50,
                                               RstColorType::icc_lab());
}

RstRead* icc_lab_to_srgb(RstRead* source) {
  return RstTransformColorITULABToSRGB::create(source, &RstLabRange::full_range(), white_point_d50,
                                               RstColorType::s_rgb());
}

RstRead* itu_lab_to_srgb(RstRead* source, const RstLabRange* range) {
  // range is dereferenced, so it must not be null; create() has put the default range in place of
  // null before a route runs.
  RstLabConversionParam param{*range, white_point_d50, RstColorType::s_rgb()};
  return RstTransformColorByMDLUT<RstTransformColorITULABToSRGB, RstTransformColorMDLUTLinear>::create(source, param,
                                                                                                       17);
}

// Channel 0 of Lab is L*, so the sample is picked and relabelled without any colour arithmetic.
RstRead* lab_lstar(RstRead* source) { return RstSelectChannel::create(source, 0, RstColorType::icc_lstar()); }

}  // namespace

const RstMatrix<double>& RstTransformColorTo::rgb_to_gray_matrix() {
  static const RstMatrix<double> m = [] {
    RstMatrix<double> xyz = rst_srgb_to_xyz_matrix();
    // Row 1 of the RGB to XYZ matrix gives Y, the luminance, whose three weights are the gray
    // weights.
    double y[3] = {xyz(1, 0), xyz(1, 1), xyz(1, 2)};
    return RstMatrix<double>(1, 3, y, false);
  }();
  return m;
}

const RstMatrix<double>& RstTransformColorTo::gray_to_rgb_matrix() {
  // One column of ones copies gray to the three channels: 0.4 becomes (0.4, 0.4, 0.4).
  static const double e[3] = {1, 1, 1};
  static const RstMatrix<double> m(3, 1, e, false);
  return m;
}

const RstMatrix<double>& RstTransformColorTo::cmyk_to_rgb_matrix() {
  // R = 1 - C - K, and likewise G with M and B with Y; the last row keeps the constant 1. C = 0.2
  // and K = 0.3 alone give (0.5, 0.7, 0.7).
  static const double e[20] = {-1, 0,  0,  -1, 1,  //
                               0,  -1, 0,  -1, 1,  //
                               0,  0,  -1, -1, 1,  //
                               0,  0,  0,  0,  1};
  static const RstMatrix<double> m(4, 5, e, true);
  return m;
}

RstRead* RstTransformColorTo::rgb_to_gray(RstRead* source, RstColorType* target) {
  // The source's colour type is not looked at here or in the two functions below; a caller has to
  // know that the matrix fits it.
  return RstTransformColorMatrix::create(source, rgb_to_gray_matrix(), target);
}

RstRead* RstTransformColorTo::gray_to_rgb(RstRead* source, RstColorType* target) {
  return RstTransformColorMatrix::create(source, gray_to_rgb_matrix(), target);
}

RstRead* RstTransformColorTo::cmyk_to_rgb(RstRead* source, RstColorType* target) {
  return RstTransformColorMatrix::create(source, cmyk_to_rgb_matrix(), target);
}

RstRead* RstTransformColorTo::create(RstRead* source, RstColorType* target) {
  return create(source, target, &RstLabRange::default_range());
}

RstRead* RstTransformColorTo::create(RstRead* source, RstColorType* target, const RstLabRange* range) {
  RstCreateGuard guard(source);
  if (!source || !target || target == RstColorType::none()) {
    rst_report(RstCode::bad_argument, kCreate);
    return nullptr;
  }
  // From here on range is never null, which the routes rely on.
  if (!range) range = &RstLabRange::default_range();
  RstHeader h(source);
  // The result can be the source itself, so a caller that ends nodes after a failure must compare
  // the two first. Being tested before the colormap, an indexed image of the target type also
  // stays as it is.
  if (h.color_type == target) return rst_create_end(source, guard);
  // The samples of an indexed image are entry numbers, on which a colour matrix would make no
  // sense; its colormap is converted instead.
  if (h.colormap) return finish(RstTransformColormapTo::create(source, target, range), guard);
  using Route = RstRead* (*)(RstRead*, RstColorType*, const RstLabRange*);
  const struct {
    RstColorType* type;
    Route route;
  } routes[] = {
      {RstColorType::s_rgb(), &create_from_rgb},
      {RstColorType::s_ycbcr(), &create_from_ycbcr},
      {RstColorType::hsl(), &create_from_hsl},
      {RstColorType::s_gray(), &create_from_gray},
      {RstColorType::s_gray_reverse(), &create_from_gray_reverse},
      {RstColorType::cmy(), &create_from_cmy},
      {RstColorType::s_cmyk(), &create_from_cmyk},
      {RstColorType::itu_lab(), &create_from_itu_lab},
      {RstColorType::icc_lab(), &create_from_icc_lab},
      {RstColorType::icc_lstar(), &create_from_lstar},
  };
  // Types are matched by identity. A source type outside the table ends in no_route().
  for (const auto& r : routes)
    if (h.color_type == r.type) return finish(r.route(source, target, range), guard);
  return no_route();
}

RstRead* RstTransformColorTo::create_from_rgb(RstRead* source, RstColorType* target, const RstLabRange* range) {
  // The routes of the other types end here when they have no direct way to the target. This one
  // calls no other route, so the chain of routes always comes to an end.
  RstCreateGuard guard(source);
  RstRead* made = nullptr;
  // Reversed gray is made from gray by an inversion, and L* is cut out of a full Lab conversion.
  // Only the itu_lab target uses range.
  if (target == RstColorType::s_ycbcr()) made = rgb_to_ycbcr(source, target);
  else if (target == RstColorType::hsl()) made = RstTransformColorRGBToHSL::create(source, target);
  else if (target == RstColorType::s_gray()) made = rgb_to_gray(source, target);
  else if (target == RstColorType::s_gray_reverse())
    made = then(rgb_to_gray(source, RstColorType::s_gray()),
                [&](RstRead* gray) { return RstReverseGray::create(gray, target); });
  else if (target == RstColorType::cmy()) made = RstReverseRGB::create(source, target);
  else if (target == RstColorType::s_cmyk()) made = rgb_to_cmyk(source, target);
  else if (target == RstColorType::itu_lab())
    made = RstTransformColorSRGBToITULAB::create(source, range, white_point_d50, target);
  else if (target == RstColorType::icc_lab()) made = srgb_to_icc_lab(source);
  else if (target == RstColorType::icc_lstar()) made = then(srgb_to_icc_lab(source), lab_lstar);
  else return no_route();
  return finish(made, guard);
}

RstRead* RstTransformColorTo::create_from_gray(RstRead* source, RstColorType* target, const RstLabRange* range) {
  RstCreateGuard guard(source);
  RstRead* made = nullptr;
  // For CMYK the reversed gray becomes channel 3 of 4, black: gray 0.25 gives K = 0.75. The way
  // through RGB would give the same K with C = M = Y = 0, but with more nodes. Targets without a
  // branch of their own go on through s_rgb.
  if (target == RstColorType::s_rgb()) made = gray_to_rgb(source, target);
  else if (target == RstColorType::s_gray_reverse()) made = RstReverseGray::create(source, target);
  else if (target == RstColorType::s_cmyk())
    made = then(RstReverseGray::create(source, RstColorType::s_gray_reverse()),
                [&](RstRead* reverse) { return RstExtendChannel::create(reverse, 3, 4, target); });
  else if (target == RstColorType::icc_lstar()) made = gray_to_lstar(source);
  else
    made = then(gray_to_rgb(source, RstColorType::s_rgb()),
                [&](RstRead* rgb) { return create_from_rgb(rgb, target, range); });
  return finish(made, guard);
}

RstRead* RstTransformColorTo::create_from_gray_reverse(RstRead* source, RstColorType* target,
                                                       const RstLabRange* range) {
  RstCreateGuard guard(source);
  RstRead* made = nullptr;
  // Reversed gray already has the sense of an ink, so for CMYK it becomes the black channel
  // without an inversion. Other targets go through s_gray and may continue to s_rgb from there.
  if (target == RstColorType::s_gray()) made = RstReverseGray::create(source, target);
  else if (target == RstColorType::s_cmyk()) made = RstExtendChannel::create(source, 3, 4, target);
  else
    made = then(RstReverseGray::create(source, RstColorType::s_gray()),
                [&](RstRead* gray) { return create_from_gray(gray, target, range); });
  return finish(made, guard);
}

RstRead* RstTransformColorTo::create_from_ycbcr(RstRead* source, RstColorType* target, const RstLabRange* range) {
  RstCreateGuard guard(source);
  RstRead* made = nullptr;
  // Gray is the Y channel as it stands. It therefore has the weights of rgb_to_ycbcr_matrix(), not
  // those of rgb_to_gray_matrix(), and the same picture can give other grays when it comes as RGB.
  if (target == RstColorType::s_rgb()) made = ycbcr_to_rgb(source, target);
  else if (target == RstColorType::s_gray()) made = RstSelectChannel::create(source, 0, target);
  else
    made = then(ycbcr_to_rgb(source, RstColorType::s_rgb()),
                [&](RstRead* rgb) { return create_from_rgb(rgb, target, range); });
  return finish(made, guard);
}

RstRead* RstTransformColorTo::create_from_hsl(RstRead* source, RstColorType* target, const RstLabRange* range) {
  RstCreateGuard guard(source);
  // HSL has one direct way, to s_rgb. For that target this node is the result, otherwise it is the
  // first step.
  RstRead* made = RstTransformColorHSLToRGB::create(source, RstColorType::s_rgb());
  if (target != RstColorType::s_rgb())
    made = then(made, [&](RstRead* rgb) { return create_from_rgb(rgb, target, range); });
  return finish(made, guard);
}

RstRead* RstTransformColorTo::create_from_cmy(RstRead* source, RstColorType* target, const RstLabRange* range) {
  RstCreateGuard guard(source);
  // One inversion gives s_rgb. Gray targets go through it too and take their weights from the RGB
  // route.
  RstRead* made = RstReverseRGB::create(source, RstColorType::s_rgb());
  if (target != RstColorType::s_rgb())
    made = then(made, [&](RstRead* rgb) { return create_from_rgb(rgb, target, range); });
  return finish(made, guard);
}

RstRead* RstTransformColorTo::create_from_cmyk(RstRead* source, RstColorType* target, const RstLabRange* range) {
  RstCreateGuard guard(source);
  RstRead* made = nullptr;
  // Both grays take one combined matrix instead of a chain, so no RGB samples are stored and
  // rounded on the way.
  if (target == RstColorType::s_rgb()) made = cmyk_to_rgb(source, target);
  else if (target == RstColorType::s_gray() || target == RstColorType::s_gray_reverse())
    made = cmyk_to_gray(source, target);
  else
    made = then(cmyk_to_rgb(source, RstColorType::s_rgb()),
                [&](RstRead* rgb) { return create_from_rgb(rgb, target, range); });
  return finish(made, guard);
}

RstRead* RstTransformColorTo::create_from_itu_lab(RstRead* source, RstColorType* target, const RstLabRange* range) {
  RstCreateGuard guard(source);
  // range describes how the source's samples are encoded. It is still passed on below, but the RGB
  // route uses it only for an itu_lab target, which create() has already answered by returning the
  // source.
  RstRead* made = itu_lab_to_srgb(source, range);
  if (target != RstColorType::s_rgb())
    made = then(made, [&](RstRead* rgb) { return create_from_rgb(rgb, target, range); });
  return finish(made, guard);
}

RstRead* RstTransformColorTo::create_from_icc_lab(RstRead* source, RstColorType* target, const RstLabRange* range) {
  RstCreateGuard guard(source);
  RstRead* made = nullptr;
  // L* is taken straight from the Lab samples. Gray is not: it goes through s_rgb like the
  // remaining targets.
  if (target == RstColorType::icc_lstar()) made = lab_lstar(source);
  else if (target == RstColorType::s_rgb()) made = icc_lab_to_srgb(source);
  else made = then(icc_lab_to_srgb(source), [&](RstRead* rgb) { return create_from_rgb(rgb, target, range); });
  return finish(made, guard);
}

RstRead* RstTransformColorTo::create_from_lstar(RstRead* source, RstColorType* target, const RstLabRange* range) {
  RstCreateGuard guard(source);
  // This first step accepts 8-bit unsigned samples only, so an L* source of another depth that
  // reaches this route is refused whatever the target.
  RstRead* made = lstar_to_gray(source);
  if (target != RstColorType::s_gray())
    made = then(made, [&](RstRead* gray) { return create_from_gray(gray, target, range); });
  return finish(made, guard);
}

namespace {

// The fixed matrices are built at program start, so that no conversion meets
// their first-use allocation.
[[maybe_unused]] const bool kFixedMatricesBuilt = [] {
  // An exception that leaves this initializer ends the program at start.
  RstTransformColorTo::rgb_to_ycbcr_matrix();
  RstTransformColorTo::rgb_to_cmyk_matrix();
  // Calls rst_srgb_to_xyz_matrix() from another unit during static initialization, so that
  // function must not depend on globals that are set up later.
  RstTransformColorTo::rgb_to_gray_matrix();
  RstTransformColorTo::gray_to_rgb_matrix();
  RstTransformColorTo::cmyk_to_rgb_matrix();
  return true;
}();

}  // namespace
