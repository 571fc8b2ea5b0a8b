// Channel order reversal: the transformer chosen per layout, the in-place
// 3 x 8-bit node, the pass-through of one channel and the refused layouts.
#include "raster/color/channel/rst_reverse_channel.h"

#include "../color_test_support.h"
#include "raster/core/rst_status_recorder.h"

namespace {

// The base class supplies status, which records error codes with the place that raised them. Tests
// that provoke several refusals clear it in between, so that each comparison sees its own reports
// only.
class ReverseChannel : public RstStatusTest {};

// Copies the values' bytes as they lie in memory, so expected lines match the machine's own byte
// order: raw<uint16_t>({1, 2}) is four bytes.
template <class T>
Bytes raw(std::initializer_list<T> v) {
  Bytes b(v.size() * sizeof(T));
  std::memcpy(b.data(), std::data(v), b.size());
  return b;
}

// Width is passed in, not derived from the line, so the refusal tests can describe an image and
// leave its line empty.
RstRead* source(int32_t width, int32_t bits, int32_t spp, int32_t kind, Bytes line, RstColorType* type) {
  RstHeader h = image_header(width, 1, bits, spp, type);
  h.sample_kind = kind;
  return new LineSource(h, {std::move(line)});
}

// Three channels of 8 bits are absent from the table because create() gives them a different node
// class, and the cast to RstReverseChannel below would fail. Samples such as 0x0102 have two
// different bytes, so a reversal that also swapped bytes inside a sample would show.
TEST_F(ReverseChannel, EveryLayoutReversesBySample) {
  struct Case {
    const char* name;
    int32_t bits, spp, kind, width;
    Bytes in, out;
  } cases[] = {
      {"CMYK", 8, 4, 0, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}},
      {"two channels", 8, 2, 0, 2, {1, 2, 3, 4}, {2, 1, 4, 3}},
      {"five channels", 8, 5, 0, 1, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
      {"3 x 16", 16, 3, 0, 1, raw<uint16_t>({0x0102, 0x0304, 0x0506}), raw<uint16_t>({0x0506, 0x0304, 0x0102})},
      {"4 x 16", 16, 4, 0, 1, raw<uint16_t>({1, 2, 3, 4}), raw<uint16_t>({4, 3, 2, 1})},
      {"2 x 16", 16, 2, 0, 1, raw<uint16_t>({1, 2}), raw<uint16_t>({2, 1})},
      {"3 x float", 32, 3, 3, 1, raw<float>({0.5f, 1.5f, 2.5f}), raw<float>({2.5f, 1.5f, 0.5f})},
      {"4 x float", 32, 4, 3, 1, raw<float>({1, 2, 3, 4}), raw<float>({4, 3, 2, 1})},
      {"2 x double", 64, 2, 3, 1, raw<double>({0.25, 8.0}), raw<double>({8.0, 0.25})},
      {"3 x double", 64, 3, 3, 1, raw<double>({1, 2, 3}), raw<double>({3, 2, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The source says CMYK and the request says none, so the header check below proves that this
    // node applies the requested type.
    Held<> node(RstReverseChannel::create(source(c.width, c.bits, c.spp, c.kind, c.in, RstColorType::s_cmyk()),
                                          RstColorType::none()));
    ASSERT_NE(node, nullptr);
    auto* t = dynamic_cast<RstReverseChannel*>(node.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->transformer()->channels(), c.spp);
    RstHeader h(node.get());
    EXPECT_EQ(h.color_type, RstColorType::none());
    EXPECT_EQ(h.bits_per_sample, c.bits);
    EXPECT_EQ(h.sample_kind, c.kind);
    EXPECT_EQ(first_line(node.get()), c.out);
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ReverseChannel, UnrolledFormsForThreeAndFourChannels) {
  struct Attr : ColorOutputAttributes {
    int b, c, k;
    Attr(int b, int c, int k) : b(b), c(c), k(k) {}
    int bits() const override { return b; }
    int channels() const override { return c; }
    int sample_kind() const override { return k; }
  };
  // Three and four channels get a form with the count fixed at compile time. Other counts, such as
  // the two doubles here, get the form that works for a count given at run time.
  std::unique_ptr<ColorTransformer> three(RstReverseChannel::create_color_transformer(Attr(8, 3, 0)));
  std::unique_ptr<ColorTransformer> four(RstReverseChannel::create_color_transformer(Attr(16, 4, 0)));
  std::unique_ptr<ColorTransformer> two(RstReverseChannel::create_color_transformer(Attr(64, 2, 3)));
  EXPECT_NE((dynamic_cast<CtReverseChannelN<UIntNBit<8>, 3>*>(three.get())), nullptr);
  EXPECT_NE((dynamic_cast<CtReverseChannelN<UIntNBit<16>, 4>*>(four.get())), nullptr);
  EXPECT_NE((dynamic_cast<CtReverseChannel<double>*>(two.get())), nullptr);
  // Reversing twice restores the order, so the inverse is a transformer of the same type. It is a
  // new object that the caller must delete.
  ColorTransformerInverse inv = three->inverse();
  EXPECT_EQ(inv.status, 0);
  ASSERT_NE(inv.transformer, nullptr);
  EXPECT_NE((dynamic_cast<CtReverseChannelN<UIntNBit<8>, 3>*>(inv.transformer)), nullptr);
  EXPECT_TRUE(inv.transformer->usable());
  delete inv.transformer;
  // Layouts without a reversal: 1- and 4-bit samples, fixed point.
  for (const Attr& a : {Attr(1, 3, 0), Attr(4, 3, 0), Attr(32, 3, 2), Attr(8, 0, 0)})
    EXPECT_EQ(RstReverseChannel::create_color_transformer(a), nullptr);
  // One report for each refused layout, the last being the one with zero channels. The three
  // successful calls above added none.
  EXPECT_EQ(status.errors().size(), 4u);
}

TEST_F(ReverseChannel, ThreeBytePixelsAreSwappedInPlace) {
  RstRead* src = source(3, 8, 3, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}, RstColorType::s_rgb());
  Held<> node(RstReverseChannel::create(src, RstColorType::cmy()));
  ASSERT_NE(node, nullptr);
  EXPECT_NE(dynamic_cast<RstReverseChannel3UInt8*>(node.get()), nullptr);
  RstHeader h(node.get());
  EXPECT_EQ(h.color_type, RstColorType::s_rgb()) << "the colour type is not applied on this path";
  EXPECT_EQ(node->line_size(), 9);
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{3, 2, 1, 6, 5, 4, 9, 8, 7}}));
  node->reset();
  // The node passes reset() on to its source. The source can still be inspected through src
  // because the node holds it and is alive.
  EXPECT_EQ(static_cast<LineSource*>(src)->resets, 1);
  EXPECT_EQ(node->skip(1), 1);

  // Long lines: every pixel swapped, whatever its place in the line, by
  // sixteen, eight or one at a time.
  for (bool off : {true, false})
    for (int32_t width : {8, 16, 19, 32, 35, 53}) {
      SCOPED_TRACE(std::to_string(width) + (off ? " without" : " with") + " shuffles");
      // The switch outlives a single node, so it is set before each node is built and put back to
      // false after the loops, leaving later tests with shuffles on.
      rst_reverse_channel_turn_off_shuffles(off);
      Bytes in, out;
      for (int32_t x = 0; x < width; ++x) {
        // The largest byte is 3 * 52 + 2 = 158, so no value repeats within a line and a byte moved
        // to the wrong place is noticed. Width 19 leaves three pixels after a block of sixteen,
        // width 53 leaves five after three blocks.
        Bytes px{uint8_t(3 * x), uint8_t(3 * x + 1), uint8_t(3 * x + 2)};
        in.insert(in.end(), px.begin(), px.end());
        out.insert(out.end(), {px[2], px[1], px[0]});
      }
      Held<> long_line(RstReverseChannel::create(source(width, 8, 3, 0, in, RstColorType::s_rgb()), nullptr));
      ASSERT_NE(long_line, nullptr);
      EXPECT_EQ(first_line(long_line.get()), out);
    }
  rst_reverse_channel_turn_off_shuffles(false);

  // A source that delivers a partial pixel: whole pixels only.
  Held<> partial(RstReverseChannel3UInt8::create(new LineSource(image_header(2, 1, 8, 3), {{1, 2, 3, 4, 5}})));
  ASSERT_NE(partial, nullptr);
  Bytes line(16, 0);
  // The header promises two pixels, six bytes, but the source delivers five. One whole pixel is
  // returned as 3 bytes and the two bytes left over are not counted.
  EXPECT_EQ(partial->read(line.data()), 3);
  EXPECT_EQ(Bytes(line.begin(), line.begin() + 3), (Bytes{3, 2, 1}));
}

TEST_F(ReverseChannel, OneChannelComesBackAsItIs) {
  Held<> src(source(3, 8, 1, 0, {1, 2, 3}, RstColorType::s_gray()));
  // One channel has no order to reverse. The result is the same pointer, so src remains its only
  // holder and the result is not wrapped a second time.
  EXPECT_EQ(RstReverseChannel::create(src.get(), RstColorType::cmy()), src.get());
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(ReverseChannel, RefusedLayouts) {
  EXPECT_EQ(RstReverseChannel::create(nullptr, nullptr), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstReverseChannel::create()"}}));
  // These layouts pass the null check but have no transformer, which gives -50 from create() and
  // then -1 from the set-up. The empty line does no harm, since refusal comes before any read.
  for (auto [bits, kind] : {std::pair{1, 0}, std::pair{32, 2}}) {
    status.clear();
    RstRead* src = source(8, bits, 3, kind, {}, RstColorType::s_rgb());
    EXPECT_EQ(RstReverseChannel::create(src, nullptr), nullptr);
    EXPECT_EQ(status.errors(),
              (std::vector<RstReport>{{-50, "RstReverseChannel::create()"}, {-1, "RstTransformColor::initiate()"}}));
    src->end();
  }
  status.clear();
  RstRead* rgb16 = source(1, 16, 3, 0, {}, RstColorType::s_rgb());
  // Called directly, the 3 x 8-bit node checks the layout itself and reports -2 for 16-bit samples
  // just as for a null source.
  EXPECT_EQ(RstReverseChannel3UInt8::create(rgb16), nullptr);
  EXPECT_EQ(RstReverseChannel3UInt8::create(nullptr), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstReverseChannel3UInt8::create()"},
                                                     {-2, "RstReverseChannel3UInt8::create()"}}));
  rgb16->end();
}

}  // namespace
