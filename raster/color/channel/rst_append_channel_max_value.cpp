// The appended maximum channel: its node and transformer instances.
#include "raster/color/channel/rst_append_channel_max_value.h"

#include "raster/color/transform/rst_color_attributes.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

// Builds a colour transform node whose operation appends a channel, using std::greater as its
// comparison. create() checks the source, then the constructor reads the source's colour
// attributes and picks the operation instance matching its sample kind and bit depth. That
// transformer goes to the base class together with the requested colour type.
template class CtAppendChannelOperation<UIntNBit<1>, std::greater<UIntNBit<1>>>;
template class CtAppendChannelOperation<UIntNBit<8>, std::greater<UIntNBit<8>>>;
template class CtAppendChannelOperation<UIntNBit<16>, std::greater<UIntNBit<16>>>;
template class CtAppendChannelOperation<CtFixed, std::greater<CtFixed>>;

namespace {
const char* const kWhere = rst_where<RstAppendChannelMaxValue::kReport, "create()">;

template <class T>
ColorTransformer* make(int m) {
  return rst_new<CtAppendChannelOperation<T, std::greater<T>>>(m);
}
}  // namespace

ColorTransformer* RstAppendChannelMaxValue::create_color_transformer(const ColorOutputAttributes& attributes) {
  // Kind and depth must both match: unsigned samples of 1, 8 or 16 bits, or fixed point of 32.
  // Unsigned 32-bit samples, or a channel count of 0, fall through to the report and give null.
  int kind = attributes.sample_kind(), bits = attributes.bits(), m = attributes.channels();
  if (m > 0) {
    if (kind == RstSampleKind::unsigned_int && bits == 1) return make<UIntNBit<1>>(m);
    if (kind == RstSampleKind::unsigned_int && bits == 8) return make<UIntNBit<8>>(m);
    if (kind == RstSampleKind::unsigned_int && bits == 16) return make<UIntNBit<16>>(m);
    if (kind == RstSampleKind::fixed_point && bits == 32) return make<CtFixed>(m);
  }
  rst_report(RstCode::unsupported_option, kWhere);
  return nullptr;
}

RstAppendChannelMaxValue::RstAppendChannelMaxValue(RstRead* source, RstColorType* color_type)
    : RstTransformColor(source, create_color_transformer(RstColorAttributes(source)), color_type) {}

RstAppendChannelMaxValue* RstAppendChannelMaxValue::create(RstRead* source, RstColorType* color_type) {
  // Taken before the null test, so the guard covers the early return as well as the node creation.
  RstCreateGuard guard(source);
  // Must precede construction, since the constructor derives the attributes from the source in its
  // initialiser list.
  if (!source) {
    rst_report(RstCode::bad_argument, kWhere);
    return nullptr;
  }
  return rst_create_end_node_or_drop(rst_new<RstAppendChannelMaxValue>(source, color_type), guard);
}
