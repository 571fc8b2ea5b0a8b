// The ink-blend CMYK to RGB transformer and the node that applies it.
#include "raster/color/rst_convert_cmyk_to_rgb.h"

#include "raster/color/transform/rst_transform_color.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"

namespace {

// The sRGB colour printed by each corner, indexed C * 8 + M * 4 + Y * 2 + K
// (1 for a full ink): the usual coated-stock values viewers use.
constexpr double kCorner[16][3] = {
    {255, 255, 255}, {35, 31, 32}, {255, 242, 0}, {28, 26, 0}, {236, 0, 140}, {36, 0, 0}, {237, 28, 36}, {34, 0, 0},
    {0, 173, 239},   {0, 15, 36},  {0, 166, 80},  {0, 19, 0},  {46, 49, 146}, {0, 0, 2},  {54, 54, 57},  {0, 0, 0},
};

}  // namespace

ColorTransformer* CtCMYKToRGB::clone() const { return rst_new<CtCMYKToRGB>(*this); }

// Each pixel is the weighted mean of the sixteen corners. A corner's weight is the product over
// the inks of the full or the empty share, and the weights add up to 1. With K = 128 and no other
// ink, white weighs 0.498 and black 0.502, so red is 255 * 0.498 + 35 * 0.502 = 144.57, stored as
// 145.
void CtCMYKToRGB::transform_samples(in_run in, out_run out, unsigned pixels) {
  for (unsigned p = 0; p < pixels; ++p, in += 4, out += 3) {
    double full[4], empty[4];
    for (int i = 0; i < 4; ++i) {
      full[i] = in[i] / 255.0;
      empty[i] = 1.0 - full[i];
    }
    double rgb[3] = {0, 0, 0};
    for (int corner = 0; corner < 16; ++corner) {
      double w = 1.0;
      // Bit 3 - i of corner belongs to ink i, matching the index order of kCorner: corner 9 is
      // 1001, cyan and black full, magenta and yellow empty.
      for (int i = 0; i < 4; ++i) w *= (corner >> (3 - i)) & 1 ? full[i] : empty[i];
      for (int j = 0; j < 3; ++j) rgb[j] += w * kCorner[corner][j];
    }
    for (int j = 0; j < 3; ++j) {
      // Adding 0.5 makes the truncating cast round to nearest. White reaches 255.5 and is held at
      // 255.
      const double v = rgb[j] + 0.5;
      out[j] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
}

RstRead* RstConvertCMYKToRGB::create(RstRead* source) {
  const char* where = rst_where<kReport, "create()">;
  RstCreateGuard guard(source);
  if (!source) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  if (h.samples_per_pixel != 4 || h.bits_per_sample != 8 || h.colormap) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  auto* transformer = rst_new<CtCMYKToRGB>();
  if (!transformer) {
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  return rst_create_end(static_cast<RstRead*>(RstTransformColor::create(source, transformer, RstColorType::s_rgb())),
                        guard);
}
