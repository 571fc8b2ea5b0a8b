// CMYK to RGB by the ink blend: the sixteen corners give their printed
// colours, a point between them their blend; layouts other than 8-bit CMYK
// are refused.
#include "raster/color/rst_convert_cmyk_to_rgb.h"

#include "color_test_support.h"
#include "raster/core/rst_status_recorder.h"

namespace {

class ConvertCMYKToRGB : public RstStatusTest {};

RstRead* cmyk_line(const Bytes& line, int32_t bits = 8, int32_t spp = 4) {
  return new LineSource(image_header(int32_t(line.size()) * 8 / (bits * spp), 1, bits, spp, RstColorType::s_cmyk()),
                        {line});
}

TEST_F(ConvertCMYKToRGB, InksGiveTheirPrintedColours) {
  const struct {
    const char* name;
    Bytes cmyk, rgb;
  } cases[] = {
      {"paper", {0, 0, 0, 0}, {255, 255, 255}},
      {"black ink", {0, 0, 0, 255}, {35, 31, 32}},
      {"cyan", {255, 0, 0, 0}, {0, 173, 239}},
      {"magenta", {0, 255, 0, 0}, {236, 0, 140}},
      {"yellow", {0, 0, 255, 0}, {255, 242, 0}},
      {"cyan over yellow", {255, 0, 255, 0}, {0, 166, 80}},
      {"every ink", {255, 255, 255, 255}, {0, 0, 0}},
      // Halfway between paper and full cyan: the mean of the two, rounded.
      {"half cyan", {128, 0, 0, 0}, {127, 214, 247}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Held<> node(RstConvertCMYKToRGB::create(cmyk_line(c.cmyk)));
    ASSERT_NE(node, nullptr);
    RstHeader h(node.get());
    EXPECT_EQ(h.color_type, RstColorType::s_rgb());
    EXPECT_EQ(h.samples_per_pixel, 3);
    EXPECT_EQ(first_line(node.get()), c.rgb);
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ConvertCMYKToRGB, OtherLayoutsAreRefused) {
  EXPECT_EQ(RstConvertCMYKToRGB::create(nullptr), nullptr);
  RstRead* three = cmyk_line({1, 2, 3}, 8, 3);
  EXPECT_EQ(RstConvertCMYKToRGB::create(three), nullptr);
  three->end();
  RstRead* wide = cmyk_line(Bytes(8, 0), 16, 4);
  EXPECT_EQ(RstConvertCMYKToRGB::create(wide), nullptr);
  wide->end();
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstConvertCMYKToRGB::create()"},
                                                     {-3, "RstConvertCMYKToRGB::create()"},
                                                     {-3, "RstConvertCMYKToRGB::create()"}}));
}

}  // namespace
