// The sRGB <-> Lab chains and their nodes.
#include "raster/color/transform/rst_transform_color_lab.h"

#include <new>

#include "raster/color/transform/rst_color_attributes.h"
#include "raster/color/transform/rst_transform_color_gamma.h"
#include "raster/color/transform/rst_transform_color_matrix.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

namespace {

// (fx, fy, fz) to (L*/100, a*/100, b*/100).
RstMatrix<double> lab_from_f_matrix() {
  // Each row weighs fx, fy, fz and a constant 1. White, with all three at 1, gives 1.16 - 0.16 = 1
  // for lightness and 0 for the other two.
  static const double e[16] = {0, 1.16, 0,  -0.16,  //
                               5, -5,   0,  0,      //
                               0, 2,    -2, 0,      //
                               0, 0,    0,  1};
  return RstMatrix<double>(4, 4, e, true);
}

// Adds a new member; false (the transformer deleted) when memory ran out.
bool append(RstColorTransformerChain& chain, ColorTransformer* transformer) {
  // Null counts as a failure, so a factory call can be passed in directly and tested once.
  if (!transformer) return false;
  RstColorTransformerChain::member counted(transformer);
  if (!counted.has_count()) return false;
  return chain.push_back(counted);
}

bool is_rgb_samples(const ColorOutputAttributes& a, bool sixteen_allowed) {
  return a.sample_kind() == RstSampleKind::unsigned_int && a.channels() == 3 &&
         (a.bits() == 8 || (sixteen_allowed && a.bits() == 16));
}

// Shared by both nodes: Node supplies a static make_chain and a constructor from source, chain and
// colour type.
template <class Node>
Node* make_node(RstRead* source, const RstLabRange* range, const RstXYZ& white, RstColorType* color_type,
                bool sixteen_allowed, const char* where) {
  RstCreateGuard guard(source);
  RstColorAttributes attributes(source);
  if (!source || !is_rgb_samples(attributes, sixteen_allowed)) {
    rst_report(RstCode::unsupported_option, where);
    return nullptr;
  }
  RstColorTransformerChain chain = Node::make_chain(attributes, range ? *range : RstLabRange::full_range(), white);
  // An empty chain carries no cause, so it is reported as no memory even when a member has already
  // made its own report.
  if (chain.empty()) {
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  // The first three members become nodes of their own between source and this one, which runs a
  // clone of the fourth.
  return rst_create_end_node_or_drop(rst_new<Node>(source, chain, color_type), guard);
}

}  // namespace

// Each factory after the first reads its input layout from chain.back(), so the members have to be
// appended in this order. Any failure drops what was built and gives an empty chain.
RstColorTransformerChain RstTransformColorSRGBToITULAB::make_chain(const ColorOutputAttributes& attributes,
                                                                   const RstLabRange& range, const RstXYZ& white) {
  RstColorTransformerChain chain;
  try {
    // A single power of 2.2 is used in place of the two-part sRGB curve. The way back is derived
    // from this chain, so both directions agree on it.
    if (!append(chain, RstTransformColorGamma::create(attributes, 2.2))) return {};
    RstMatrix<double> scale(3, 3, false);
    // No component of white may be zero, since each one is a divisor.
    scale.set(0, 0, 1.0 / white.x);
    scale.set(1, 1, 1.0 / white.y);
    scale.set(2, 2, 1.0 / white.z);
    RstChromaticAdaptation adaptation{white_point_d65, white, RstPrimaries::cone()};
    // The product applies from right to left: sRGB to XYZ under D65, adaptation to white, division
    // by white. sRGB white thus arrives at (1, 1, 1), apart from rounding, and ends as L* 100 with
    // a* and b* 0 whatever white was asked for.
    RstMatrix<double> q = scale * adaptation.matrix() * rst_srgb_to_xyz_matrix();
    if (!append(chain, RstTransformColorMatrix::create_color_transformer(*chain.back(), q))) return {};
    if (!append(chain, RstTransformColorLightness::create(*chain.back(), false))) return {};
    // The range encoding is folded into the same matrix, so unencoded Lab is never stored and is
    // rounded only once, to 8 bits.
    RstMatrix<double> e = range.matrix() * lab_from_f_matrix();
    if (!append(chain, RstTransformColorMatrix::create_color_transformer<UIntNBit<8>>(*chain.back(), e))) return {};
  } catch (const std::bad_alloc&) {
    // Matrix work can throw where the factories return null; callers see the same empty chain for
    // both.
    return {};
  }
  return chain;
}

// attributes describe the Lab source, yet they are used as the sRGB side of the forward chain.
// That works because both sides are three unsigned 8-bit samples. With 16-bit attributes the
// inverse would still expect 8-bit Lab, which is why create() passes false for sixteen_allowed.
RstColorTransformerChain RstTransformColorITULABToSRGB::make_chain(const ColorOutputAttributes& attributes,
                                                                   const RstLabRange& range, const RstXYZ& white) {
  RstColorTransformerChain forward = RstTransformColorSRGBToITULAB::make_chain(attributes, range, white);
  if (forward.empty()) return {};
  RstColorTransformerChainInverse inverse = forward.inverse();
  // A chain that could not be inverted as a whole is dropped, not used in part.
  if (inverse.status != 0) return {};
  return inverse.chain;
}

RstTransformColorSRGBToITULAB* RstTransformColorSRGBToITULAB::create(RstRead* source, const RstLabRange* range,
                                                                     const RstXYZ& white, RstColorType* color_type) {
  return make_node<RstTransformColorSRGBToITULAB>(source, range, white, color_type, true,
                                                  rst_where<kReport, "create()">);
}

RstTransformColorSRGBToITULAB* RstTransformColorSRGBToITULAB::create(RstRead* source, const RstXYZ& white,
                                                                     RstColorType* color_type) {
  return create(source, &RstLabRange::full_range(), white, color_type);
}

RstTransformColorSRGBToITULAB* RstTransformColorSRGBToITULAB::create(RstRead* source, RstColorType* color_type) {
  // D50 differs from sRGB's own D65, so the adaptation step changes the values under this default.
  return create(source, &RstLabRange::full_range(), white_point_d50, color_type);
}

RstTransformColorITULABToSRGB* RstTransformColorITULABToSRGB::create(RstRead* source, const RstLabRange* range,
                                                                     const RstXYZ& white, RstColorType* color_type) {
  return make_node<RstTransformColorITULABToSRGB>(source, range, white, color_type, false,
                                                  rst_where<kReport, "create()">);
}

RstTransformColorITULABToSRGB* RstTransformColorITULABToSRGB::create(RstRead* source, const RstXYZ& white,
                                                                     RstColorType* color_type) {
  return create(source, &RstLabRange::full_range(), white, color_type);
}

RstTransformColorITULABToSRGB* RstTransformColorITULABToSRGB::create(RstRead* source, RstColorType* color_type) {
  // Range and white have to be the ones the Lab data was encoded with; these defaults match those
  // of the short create() in the other direction.
  return create(source, &RstLabRange::full_range(), white_point_d50, color_type);
}
