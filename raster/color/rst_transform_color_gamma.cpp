// The curve instances and the factories that tabulate them.
#include "raster/color/rst_transform_color_gamma.h"

#include "raster/core/rst_header.h"
#include "raster/core/rst_status_context.h"

// These explicit instantiations place the member code of the listed depth pairs in this unit. A
// new pair needs a line of its own if its members are not defined in the header.
template class CtGamma<UIntNBit<16>, UIntNBit<16>>;
template class CtGamma<UIntNBit<16>, UIntNBit<8>>;
template class CtGamma<UIntNBit<8>, UIntNBit<16>>;
template class CtGammaToLstar<UIntNBit<8>, UIntNBit<8>>;
template class CtLstarToGamma<UIntNBit<8>, UIntNBit<8>>;
template class CtBrightnessToLightness<UIntNBit<8>, UIntNBit<8>>;
template class CtBrightnessToLightness<UIntNBit<16>, UIntNBit<16>>;
template class CtLightnessToBrightness<UIntNBit<8>, UIntNBit<8>>;
template class CtLightnessToBrightness<UIntNBit<16>, UIntNBit<16>>;

namespace {

// The table over curve; the curve itself stays on the stack.
template <class Tin, class Tout, class Curve>
ColorTransformer* tabulated(const Curve& curve) {
  // The callers pass temporaries that die with their return statement, so the table must take all
  // it needs from curve while it is constructed.
  return rst_new<CtTablizedLUT<Tin, Tout>>(curve);
}

template <class T>
ColorTransformer* lightness(int channels, bool to_brightness) {
  // T is both input and output, so the depth stays as it is in either direction.
  if (to_brightness) return tabulated<T, T>(CtLightnessToBrightness<T, T>(channels));
  return tabulated<T, T>(CtBrightnessToLightness<T, T>(channels));
}

}  // namespace

ColorTransformer* RstTransformColorGamma::create(const ColorOutputAttributes& attributes, double gamma) {
  int channels = attributes.channels();
  if (attributes.sample_kind() == RstSampleKind::unsigned_int && channels > 0) {
    // 8-bit input gets 16-bit output, which keeps dark steps apart: for an exponent of 2.2, sample
    // 10 would round to 0 in 8 bits but is about 53 in 16.
    if (attributes.bits() == 8)
      return tabulated<UIntNBit<8>, UIntNBit<16>>(CtGamma<UIntNBit<8>, UIntNBit<16>>(channels, gamma));
    if (attributes.bits() == 16)
      return tabulated<UIntNBit<16>, UIntNBit<16>>(CtGamma<UIntNBit<16>, UIntNBit<16>>(channels, gamma));
  }
  // Reached for samples that are not unsigned integers, for a channel count of 0 or less and for
  // depths other than 8 and 16.
  rst_report(RstCode::unsupported_option, rst_where<kReport, "create()">);
  return nullptr;
}

ColorTransformer* RstTransformColorLightness::create(const ColorOutputAttributes& attributes, bool to_brightness) {
  int channels = attributes.channels();
  if (attributes.sample_kind() == RstSampleKind::unsigned_int && channels > 0) {
    // Unlike the gamma create, 8-bit input stays 8-bit here.
    if (attributes.bits() == 8) return lightness<UIntNBit<8>>(channels, to_brightness);
    if (attributes.bits() == 16) return lightness<UIntNBit<16>>(channels, to_brightness);
  }
  rst_report(RstCode::unsupported_option, rst_where<kReport, "create()">);
  return nullptr;
}
