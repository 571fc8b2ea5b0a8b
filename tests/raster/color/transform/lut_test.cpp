// Lookup tables: the node over a caller's table and its refusals, the
// channel-major layout, plain tables without an inverse (also inside a
// chain), tabulated tables and their inverses, clones and allocation
// failures.
#include "raster/color/transform/rst_transform_color_lut.h"

#include <memory>

#include "../clone_inverse_sweep.h"
#include "../color_attributes_stub.h"
#include "../color_test_support.h"
#include "raster/color/transform/rst_color_transformer_chain.h"
#include "raster/color/transform/rst_transform_color_gamma.h"
#include "raster/core/rst_status_recorder.h"
#include "../test_transformers.h"
#include "support/alloc_failure.h"

namespace {

using U8 = UIntNBit<8>;
using U16 = UIntNBit<16>;
using Owned = std::unique_ptr<ColorTransformer>;

// Builds a one-row image that is labelled icc_lab whatever its contents, so a test can tell a
// colour type kept from the source from one that was passed in.
RstRead* source(int32_t bits, int32_t spp, std::vector<uint32_t> samples, int32_t kind = 0) {
  RstHeader h = image_header(int32_t(samples.size()) / spp, 1, bits, spp, RstColorType::icc_lab());
  // Packing is skipped for depths above 16 and for 0. The line still gets its proper length: 4
  // bytes per 32-bit sample, none at depth 0.
  h.sample_kind = kind;
  // Wider samples (float) are only counted: zero bytes.
  Bytes line = bits > 16 || bits == 0 ? Bytes(samples.size() * size_t(bits) / 8, 0) : pack(bits, samples);
  return new LineSource(h, {std::move(line)});
}

// Channel 0 the identity, every other channel + 128 modulo 256.
std::vector<uint8_t> recentre_table(int channels) {
  // Channel-major: the 256 entries of channel 0 come first, then those of channel 1, so value v of
  // channel c is at c * 256 + v.
  std::vector<uint8_t> t(size_t(channels) * 256);
  for (int c = 0; c < channels; ++c)
    for (int v = 0; v < 256; ++v) t[size_t(c) * 256 + size_t(v)] = uint8_t(c == 0 ? v : v + 128);
  return t;
}

class LUT : public RstStatusTest {};

TEST_F(LUT, NodeMapsEveryChannelThroughItsTable) {
  std::vector<uint8_t> table = recentre_table(3);
  Held<> node(
      RstTransformColorLUT::create(source(8, 3, {10, 0, 255, 0, 127, 128}), table.data(), RstColorType::s_rgb()));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(RstHeader(node.get()).color_type, RstColorType::s_rgb());
  table.assign(table.size(), 0);  // the node has its own copy
  // The second pixel 0,127,128 gives 0 from the identity, then 127 + 128 = 255 and 128 + 128 = 0
  // after the wrap.
  EXPECT_EQ(first_line(node.get()), (Bytes{10, 128, 127, 0, 255, 0}));

  // 16 bits: channels x 65536 words, channel-major.
  std::vector<uint16_t> wide(2 * 65536);
  // The channels get different curves, so reading the table with the channels swapped or
  // interleaved would show: 1000 in channel 0 gives 64535, and 3 in channel 1 gives 1.
  for (uint32_t v = 0; v < 65536; ++v) {
    wide[v] = uint16_t(65535 - v);
    wide[65536 + v] = uint16_t(v / 2);
  }
  Held<> node16(RstTransformColorLUT::create(source(16, 2, {0, 65535, 1000, 3}), wide.data(), nullptr));
  ASSERT_NE(node16, nullptr);
  // With a null colour type the node keeps the type of its source.
  EXPECT_EQ(RstHeader(node16.get()).color_type, RstColorType::icc_lab());
  EXPECT_EQ(first_line(node16.get()), pack(16, {65535, 32767, 64535, 1}));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(LUT, Refusals) {
  std::vector<uint8_t> table = recentre_table(1);
  const RstReport bad{-2, "RstTransformColorLUT::create()"};
  EXPECT_EQ(RstTransformColorLUT::create(nullptr, table.data(), nullptr), nullptr);
  EXPECT_EQ(status.errors(), std::vector<RstReport>{bad});
  // Each case lists its reports in order. A null table is reported before the sample kind is
  // looked at, so a 32-bit source without a table gives -2, not -3. The 1-bit and 4-bit sources
  // give two reports, one from create() and one from initiate().
  struct Case {
    int32_t bits, kind;
    const void* table;
    std::vector<RstReport> reports;
  } cases[] = {
      {8, 0, nullptr, {bad}},
      {0, 0, table.data(), {bad}},
      {32, 3, nullptr, {bad}},
      // The sample kind is judged before any table is read.
      {32, 3, reinterpret_cast<const void*>(uintptr_t(1)), {{-3, "RstTransformColorLUT::create()"}}},
      {1, 0, table.data(), {{-50, "RstTransformColorLUT::create()"}, {-1, "RstTransformColor::initiate()"}}},
      {4, 0, table.data(), {{-50, "RstTransformColorLUT::create()"}, {-1, "RstTransformColor::initiate()"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    // Cleared for each case because the reports are compared as a whole list.
    status.clear();
    RstRead* src = source(c.bits, 1, {1}, c.kind);
    EXPECT_EQ(RstTransformColorLUT::create(src, c.table, nullptr), nullptr);
    EXPECT_EQ(status.errors(), c.reports);
    // The failed create() did not take the source, so it is ended here.
    src->end();
  }
  status.clear();
  EXPECT_EQ(RstTransformColorLUT::create_color_transformer(SampleLayout(8, 1), table.data(), 3, 32), nullptr);
  EXPECT_EQ(RstTransformColorLUT::create_color_transformer(SampleLayout(8, 1), table.data(), 0, 4), nullptr);
  // Both refused output formats leave a report, one each.
  EXPECT_EQ(status.errors().size(), 2u);
  // 8 -> 16 bits reads channels x 256 words.
  std::vector<uint16_t> words(2 * 256, 0x1234);
  Owned up(RstTransformColorLUT::create_color_transformer(SampleLayout(8, 2), words.data(), 0, 16));
  // The extra parentheses keep the macro from splitting its argument at the comma in the template
  // list.
  EXPECT_NE((dynamic_cast<CtLUT<U8, U16>*>(up.get())), nullptr);
  EXPECT_EQ(up->channels(), 2);
  EXPECT_EQ(up->bits(), 16);
}

TEST_F(LUT, PlainTableHasNoInverseNorDoesAChainOverIt) {
  std::vector<uint8_t> table = recentre_table(1);
  CtLUT<U8, U8> lut(1, table.data());
  ColorTransformerInverse inv = lut.inverse();
  EXPECT_EQ(inv.transformer, nullptr);
  EXPECT_EQ(inv.status, CtInverseStatus::lookup_table);
  // The count is taken before the chain is built, so objects that are alive already do not disturb
  // the comparison.
  int live = LiveCount::live;
  RstColorTransformerChain chain;
  chain.push_back(RstCountedPtr<ColorTransformer>(new Step(1)));
  // The chain holds counted pointers to heap objects, and lut is a local, so a clone goes in.
  chain.push_back(RstCountedPtr<ColorTransformer>(lut.clone()));
  chain.push_back(RstCountedPtr<ColorTransformer>(new Step(2)));
  RstColorTransformerChainInverse chain_inv = chain.inverse();
  EXPECT_TRUE(chain_inv.chain.empty());
  EXPECT_EQ(chain_inv.status, CtInverseStatus::lookup_table);
  // The two Step objects in the chain account for the + 2. A higher count would mean that an
  // inverse built before the table stopped the work had leaked.
  EXPECT_EQ(LiveCount::live, live + 2) << "the inverse made for the last member is gone";
}

TEST_F(LUT, TabulatedGammaAndItsInverse) {
  Owned gamma(RstTransformColorGamma::create(SampleLayout(8, 3), 2.2));
  auto* table = dynamic_cast<CtTablizedLUT<U8, U16>*>(gamma.get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->entries(), 256u);
  EXPECT_EQ(table->channels(), 3);
  // The same curve is stored for each channel: 65535 * (128 / 255)^2.2 is about 14386.2, rounded
  // to 14386.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(table->table()[c * 256 + 128], 14386);
  ColorTransformerInverse inv = gamma->inverse();
  ASSERT_EQ(inv.status, 0);
  Owned back(inv.transformer);
  auto* inv_table = dynamic_cast<CtTablizedLUT<U16, U8>*>(back.get());
  ASSERT_NE(inv_table, nullptr);
  // The inverse reads 16-bit samples, so its table needs an entry for each of the 65536 codes.
  EXPECT_EQ(inv_table->entries(), 65536u);
  EXPECT_EQ(inv_table->channels(), 3);
  // The table still holds the curve it was tabulated from, here with the exponent 1 / 2.2.
  auto* curve = dynamic_cast<const CtGamma<U16, U8>*>(&inv_table->held());
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->gamma(), 0.45454545454545453);
  // There and back.
  std::vector<uint8_t> in{0, 64, 128, 200, 250, 255};
  std::vector<uint16_t> mid(in.size());
  std::vector<uint8_t> out(in.size());
  // The count is in pixels: 2 pixels of 3 channels are the 6 samples.
  gamma->transform(in.data(), mid.data(), 2);
  back->transform(mid.data(), out.data(), 2);
  // Equality is exact because the 16-bit middle step keeps these 8-bit codes apart.
  EXPECT_EQ(out, in);
}

TEST_F(LUT, CloneOutlivesItsOriginal) {
  Owned gamma(RstTransformColorGamma::create(SampleLayout(16, 1), 1.8));
  std::vector<uint16_t> in{0, 100, 30000, 65535}, expected(4), out(4);
  gamma->transform(in.data(), expected.data(), 4);
  Owned copy(gamma->clone());
  // The original goes away before the copy is used, so a copy that pointed into it would fail
  // here, above all under a memory checker.
  gamma.reset();
  ASSERT_NE(copy, nullptr);
  copy->transform(in.data(), out.data(), 4);
  EXPECT_EQ(out, expected);
  // The clone must keep what inverse() needs, not just the tabulated values.
  Owned inv(copy->inverse().transformer);
  EXPECT_NE(inv, nullptr);
  std::vector<uint8_t> table = recentre_table(2);
  Owned plain(new CtLUT<U8, U8>(2, table.data()));
  Owned plain_copy(plain->clone());
  plain.reset();
  std::vector<uint8_t> px{5, 5}, px_out(2);
  plain_copy->transform(px.data(), px_out.data(), 1);
  // Channel 0 is the identity and channel 1 adds 128, so 5,5 becomes 5,133.
  EXPECT_EQ(px_out, (std::vector<uint8_t>{5, 133}));
}

TEST_F(LUT, ShortTableHoldsItsLastEntry) {
  std::vector<uint8_t> t{7, 8, 9};
  // Three entries for one channel, fewer than the 256 codes of the input. Index 2 is the last one,
  // so 3 and 255 must read it too and give 9 instead of running past the table.
  CtUpperBoundLUT<U8, U8> lut(3, 1, t.data());
  std::vector<uint8_t> in{0, 2, 3, 255}, out(4);
  lut.transform(in.data(), out.data(), 4);
  EXPECT_EQ(out, (std::vector<uint8_t>{7, 9, 9, 9}));
  EXPECT_EQ(lut.inverse().status, CtInverseStatus::lookup_table);
}

TEST_F(LUT, AllocationFailures) {
  // Factory, clone, inverse and tabulation of a gamma table.
  pk::test::sweep_clone_and_inverse([] { return RstTransformColorGamma::create(SampleLayout(8, 3), 2.2); });
  EXPECT_TRUE(status.errors().empty());
  std::vector<uint8_t> table = recentre_table(3);
  // The table is passed by pointer to each attempt and must stay alive through the whole sweep.
  check_allocation_failures(
      [] {
        return source(8, 3, {10, 0, 255});
      },
      [&](RstRead* s) { return static_cast<RstRead*>(RstTransformColorLUT::create(s, table.data(), nullptr)); },
      {{10, 128, 127}}, {"RstTransformColor::initiate()", "rst_create_end()"});
}

}  // namespace
