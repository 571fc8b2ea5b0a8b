// The appended maximum channel: unsigned, signed and bit comparisons, the
// refused sample kinds, the inverse that drops the channel again.
#include "raster/color/channel/rst_append_channel_max_value.h"

#include <memory>

#include "../color_attributes_stub.h"
#include "../color_test_support.h"
#include "raster/core/rst_status_recorder.h"

namespace {

using Owned = std::unique_ptr<ColorTransformer>;

// Checks a colour node that adds to each pixel one more channel holding the largest of its
// samples. Most tests wrap a single line in a source, run it through the node and compare bytes
// and reports. The inverse test works on the bare transformer instead, widening pixels and then
// dropping the added channel again to get the input back. The node and the transformer have
// separate create functions, and objects returned by the transformer's own methods are held in an
// Owned pointer.
RstRead* source(int32_t bits, int32_t spp, Bytes line, int32_t kind = 0) {
  // The width comes from the bytes given: 6 bytes of three 8-bit channels are 2 pixels. A line too
  // short for one pixel still gets width 1 below.
  int32_t width = int32_t(line.size() * 8 / size_t(bits * spp));
  RstHeader h = image_header(width > 0 ? width : 1, 1, bits, spp, RstColorType::s_rgb());
  h.sample_kind = kind;
  return new LineSource(h, {std::move(line)});
}

template <class V>
Bytes raw(std::initializer_list<V> v) {
  // Copies the values as they lie in memory, so wider samples are in the machine's own byte order,
  // on the input and the expected side alike.
  Bytes b(v.size() * sizeof(V));
  std::memcpy(b.data(), std::data(v), b.size());
  return b;
}

class AppendChannelMaxValue : public RstStatusTest {};

TEST_F(AppendChannelMaxValue, EverySampleType) {
  // The values are chosen to tell the comparisons apart. As unsigned 16-bit numbers 0x8000 beats
  // 0x7FFF, while a signed compare would pick 0x7FFF. For fixed point 2048 must beat -4096, whose
  // bit pattern is larger when read as unsigned. For single bits the maximum is 1 as soon as one
  // channel is 1.
  struct Case {
    const char* name;
    int32_t bits, spp, kind;
    Bytes in, out;
  } cases[] = {
      {"one channel", 8, 1, 0, {7, 200}, {7, 7, 200, 200}},
      {"RGB", 8, 3, 0, {10, 200, 30, 0, 0, 0}, {10, 200, 30, 200, 0, 0, 0, 0}},
      {"16-bit unsigned", 16, 3, 0, raw<uint16_t>({0x8000, 0x7FFF, 0}), raw<uint16_t>({0x8000, 0x7FFF, 0, 0x8000})},
      {"fixed point signed", 32, 2, 2, raw<int32_t>({-4096, 2048}), raw<int32_t>({-4096, 2048, 2048})},
      {"fixed point all negative", 32, 2, 2, raw<int32_t>({-4096, -1}), raw<int32_t>({-4096, -1, -1})},
      {"bits", 1, 2, 0, pack(1, {0, 1, 0, 0, 1, 0, 1, 1}), pack(1, {0, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Held<> node(RstAppendChannelMaxValue::create(source(c.bits, c.spp, c.in, c.kind), RstColorType::s_cmyk()));
    ASSERT_NE(node, nullptr);
    RstHeader h(node.get());
    EXPECT_EQ(h.samples_per_pixel, c.spp + 1);
    EXPECT_EQ(h.bits_per_sample, c.bits);
    EXPECT_EQ(h.sample_kind, c.kind);
    EXPECT_EQ(h.color_type, RstColorType::s_cmyk());
    // Bits past the last pixel are not written: read into zeros.
    EXPECT_EQ(first_line(node.get(), 0), c.out);
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(AppendChannelMaxValue, Refusals) {
  EXPECT_EQ(RstAppendChannelMaxValue::create(nullptr, nullptr), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstAppendChannelMaxValue::create()"}}));
  for (auto [bits, kind] : {std::pair{32, 3}, std::pair{64, 3}, std::pair{4, 0}, std::pair{32, 0}}) {
    status.clear();
    // Enough bytes for one pixel at each depth, so the refusal is due to the sample type and not
    // to missing data: 4 bits need 12 bits and get 2 bytes.
    RstRead* src = source(bits, 3, Bytes(size_t(3 * bits / 8 + 1), 0), kind);
    EXPECT_EQ(RstAppendChannelMaxValue::create(src, nullptr), nullptr);
    // One refusal leaves two reports in this order, the specific one from create() and then the
    // one from initiate().
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-50, "RstAppendChannelMaxValue::create()"},
                                                       {-1, "RstTransformColor::initiate()"}}));
    src->end();
  }
}

TEST_F(AppendChannelMaxValue, InverseRestoresTheInput) {
  for (int bits : {1, 8, 16}) {
    SCOPED_TRACE(bits);
    Owned t(RstAppendChannelMaxValue::create_color_transformer(SampleLayout(bits, 3)));
    ASSERT_NE(t, nullptr);
    // The result carries a status and a transformer; the caller must take over the transformer,
    // which is done here with an Owned pointer.
    ColorTransformerInverse inv = t->inverse();
    ASSERT_EQ(inv.status, 0);
    Owned select(inv.transformer);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->input_channels(), 4);
    EXPECT_EQ(select->channels(), 3);
    // Six bytes are 16, 2 or 1 pixels at 1, 8 and 16 bits. A fourth channel makes that 8 bytes
    // each time, so 16 are enough, and the unused rest stays zero for the comparison with the
    // clone.
    Bytes in{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, wide(16, 0), back(6, 0);
    unsigned pixels = unsigned(in.size() * 8 / size_t(3 * bits));
    t->transform(in.data(), wide.data(), pixels);
    select->transform(wide.data(), back.data(), pixels);
    EXPECT_EQ(back, in);
    // A clone must give the same bytes as the transformer it was made from.
    Owned copy(t->clone());
    Bytes wide2(16, 0);
    copy->transform(in.data(), wide2.data(), pixels);
    EXPECT_EQ(wide2, wide);
  }
  Owned fixed(RstAppendChannelMaxValue::create_color_transformer(SampleLayout(32, 2, 2)));
  Owned fixed_select(fixed->inverse().transformer);
  // For sample kind 2 the inverse has to select channels as CtFixed values.
  EXPECT_NE((dynamic_cast<CtSelectChannel<CtFixed>*>(fixed_select.get())), nullptr);
}

TEST_F(AppendChannelMaxValue, AllocationFailures) {
  check_allocation_failures(
      [] {
        return source(8, 3, {10, 200, 30});
      },
      [](RstRead* s) { return static_cast<RstRead*>(RstAppendChannelMaxValue::create(s, nullptr)); },
      {{10, 200, 30, 200}}, {"RstTransformColor::initiate()", "rst_create_end()"});
}

}  // namespace
