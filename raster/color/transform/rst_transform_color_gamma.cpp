// The curve instances and the factories that tabulate them.
#include "raster/color/transform/rst_transform_color_gamma.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"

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

// The tables kept for one kind of curve, at most kKept of them.
class KeptTables {
 public:
  static constexpr size_t kKept = 8;

  // A clone of the table kept for (channels, parameter), or of the one that
  // make() gives, which is kept while there is room. Parameters are told
  // apart by their bits, so that a NaN finds its own table too. Null when
  // memory ran out (nothing is kept then).
  template <class Make>
  ColorTransformer* clone_or_make(int channels, double parameter, Make make) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const Kept& k : kept_)
      if (k.channels == channels && k.parameter == std::bit_cast<uint64_t>(parameter)) return k.table->clone();
    std::unique_ptr<ColorTransformer> table(make());
    if (!table || !table->usable() || kept_.size() >= kKept) return table.release();
    ColorTransformer* clone = table->clone();
    if (clone) kept_.push_back({channels, std::bit_cast<uint64_t>(parameter), std::move(table)});
    return clone;
  }

 private:
  struct Kept {
    int channels;
    uint64_t parameter;
    std::unique_ptr<ColorTransformer> table;
  };
  std::mutex lock_;
  std::vector<Kept> kept_;
};

// The table over curve; the curve itself stays on the stack. A table over
// 16-bit samples takes a pow for each of its 65,536 entries a channel, so
// each such table is made once per process (per curve, channel count and
// parameter) and the transformers made after share it: a copy shares the
// table of the original, and tables are never written once made.
template <class Tin, class Tout, class Curve>
ColorTransformer* tabulated(const Curve& curve, double parameter) {
  auto make = [&curve] { return rst_new<CtTablizedLUT<Tin, Tout>>(curve); };
  if constexpr (CtSampleTraits<Tin>::bits < 16) {
    return make();
  } else {
    // One list for each curve type and depth pair: a function-local static
    // is made once, safely when several threads ask at once.
    static KeptTables kept;
    return kept.clone_or_make(curve.channels(), parameter, make);
  }
}

template <class T>
ColorTransformer* lightness(int channels, bool to_brightness) {
  if (to_brightness) return tabulated<T, T>(CtLightnessToBrightness<T, T>(channels), 0.0);
  return tabulated<T, T>(CtBrightnessToLightness<T, T>(channels), 0.0);
}

}  // namespace

ColorTransformer* RstTransformColorGamma::create(const ColorOutputAttributes& attributes, double gamma) {
  int channels = attributes.channels();
  if (attributes.sample_kind() == RstSampleKind::unsigned_int && channels > 0) {
    if (attributes.bits() == 8)
      return tabulated<UIntNBit<8>, UIntNBit<16>>(CtGamma<UIntNBit<8>, UIntNBit<16>>(channels, gamma), gamma);
    if (attributes.bits() == 16)
      return tabulated<UIntNBit<16>, UIntNBit<16>>(CtGamma<UIntNBit<16>, UIntNBit<16>>(channels, gamma), gamma);
  }
  rst_report(RstCode::unsupported_option, rst_where<kReport, "create()">);
  return nullptr;
}

ColorTransformer* RstTransformColorLightness::create(const ColorOutputAttributes& attributes, bool to_brightness) {
  int channels = attributes.channels();
  if (attributes.sample_kind() == RstSampleKind::unsigned_int && channels > 0) {
    if (attributes.bits() == 8) return lightness<UIntNBit<8>>(channels, to_brightness);
    if (attributes.bits() == 16) return lightness<UIntNBit<16>>(channels, to_brightness);
  }
  rst_report(RstCode::unsupported_option, rst_where<kReport, "create()">);
  return nullptr;
}
