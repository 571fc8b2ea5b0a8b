// The channel extension node and its transformer instances.
#include "raster/color/channel/rst_extend_channel.h"

#include "raster/color/transform/rst_color_attributes.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

// Widens pixels by copying the source's channels to an offset inside a larger pixel and
// zero-filling the rest. create() settles the channel numbers first: it hands back the source when
// nothing would change, reports a bad request, or builds a node. The node's constructor then picks
// the transformer from the source's sample layout, so an unsupported sample type comes to light
// only there.
template class CtExtendChannel<UIntNBit<1>>;
template class CtExtendChannel<UIntNBit<8>>;
template class CtExtendChannel<UIntNBit<16>>;
template class CtExtendChannel<float>;
template class CtExtendChannel<double>;

namespace {

const char* const kWhere = rst_where<RstExtendChannel::kReport, "create()">;

template <class T>
ColorTransformer* make(int m, int n, int offset) {
  // No fill is passed, so the sample type's default zero surrounds the copied channels.
  return rst_new<CtExtendChannel<T>>(m, n, offset);
}

}  // namespace

ColorTransformer* RstExtendChannel::create_color_transformer(const ColorOutputAttributes& attributes, int offset,
                                                             int channels) {
  int kind = attributes.sample_kind(), bits = attributes.bits(), m = attributes.channels();
  ColorTransformer* (*maker)(int, int, int) = nullptr;
  // Floating-point samples are those of kind 3, the kind the float and
  // double transformers announce.
  if (kind == RstSampleKind::unsigned_int && bits == 1) maker = &make<UIntNBit<1>>;
  if (kind == RstSampleKind::unsigned_int && bits == 8) maker = &make<UIntNBit<8>>;
  if (kind == RstSampleKind::unsigned_int && bits == 16) maker = &make<UIntNBit<16>>;
  if (kind == RstSampleKind::floating_point && bits == 32) maker = &make<float>;
  if (kind == RstSampleKind::floating_point && bits == 64) maker = &make<double>;
  if (!maker) {
    rst_report(RstCode::unsupported_option, kWhere);
    return nullptr;
  }
  // The copied channels must end inside the new pixel: with m = 1 and channels = 4, offset 3
  // passes (3 > 4 - 1 is false) and offset 4 is refused.
  if (m < 1 || offset < 0 || offset > channels - m) {
    rst_report(RstCode::bad_argument, kWhere);
    return nullptr;
  }
  return maker(m, channels, offset);
}

RstExtendChannel::RstExtendChannel(RstRead* source, int offset, int channels, RstColorType* color_type)
    : RstTransformColor(source, create_color_transformer(RstColorAttributes(source), offset, channels), color_type) {}

RstRead* RstExtendChannel::create(RstRead* source, int offset, int channels, RstColorType* color_type) {
  RstCreateGuard guard(source);
  int c = source ? RstColorAttributes(source).channels() : 0;
  // The error code is negative, which keeps it apart from 0 (return the source) and 1 (build a
  // node). An equal channel count with a nonzero offset matches neither case and stays an error.
  int status = RstCode::bad_argument;
  if (source && channels == c && offset == 0) status = 0;
  else if (source && c > 0 && c < channels && offset >= 0 && offset <= channels - c) status = 1;
  if (status == 0) return rst_create_end(source, guard);
  if (status < 0) {
    rst_report(status, kWhere);
    return nullptr;
  }
  return rst_create_end_node_or_drop(rst_new<RstExtendChannel>(source, offset, channels, color_type), guard);
}
