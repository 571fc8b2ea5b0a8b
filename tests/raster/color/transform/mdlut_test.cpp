// Multi-dimensional lookup tables: the double transformers and the integer
// kernels on their grids, the table stage, the table node's routes and
// refusals, and the grid-sampled Lab conversion against the direct chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <memory>
#include <typeinfo>

#include "../color_test_support.h"
#include "raster/codecs/rst_header_tolvane.h"
#include "raster/color/transform/ct_mdlut.h"
#include "raster/color/transform/rst_mdlut_stage.h"
#include "raster/color/transform/rst_transform_color_by_mdlut.h"
#include "raster/color/transform/rst_transform_color_lab.h"
#include "raster/color/transform/rst_transform_color_mdlut.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_status_recorder.h"
#include "support/alloc_failure.h"

namespace {

class MDLUT : public RstStatusTest {};

using Lut8x3 = CtMDLUTLinear<UIntNBit<8>, UIntNBit<8>, 3>;

// The stage-grid position of node i for 8 bits and N = 17.
uint32_t stage_node(int i) { return i == 16 ? 255 : uint32_t(16 * i); }

// An identity table on the stage grid, N = 17, in stage order.
Bytes identity_stage_table() {
  // Channel 0 varies slowest and the three outputs of a node lie side by side. Each node holds its
  // own position, and the last one holds 255 instead of 256, so the final cell is 15 wide and the
  // others 16.
  Bytes t;
  for (int i0 = 0; i0 < 17; ++i0)
    for (int i1 = 0; i1 < 17; ++i1)
      for (int i2 = 0; i2 < 17; ++i2)
        for (int v : {i0, i1, i2}) t.push_back(uint8_t(stage_node(v)));
  return t;
}

RstRead* rgb_source(const Bytes& pixels, int32_t bits = 8, RstColorType* type = RstColorType::s_rgb(),
                    int32_t spp = 3) {
  // The width follows from the data: two bytes at 4 bits and 3 samples are 16 / 12, so one pixel
  // and 4 bits of padding. The bytes must form a single line, because the height is fixed at 1.
  int32_t width = int32_t(pixels.size() * 8 / size_t(bits * spp));
  return new LineSource(image_header(width, 1, bits, spp, type), {pixels});
}

TEST_F(MDLUT, TransformerGrid) {
  // K = 1, N = 5: linear between nodes at i x 63.75, rounded half up.
  const uint8_t line[] = {0, 100, 200, 250, 255};
  // With nodes 63.75 apart, 32 lies 0.502 of the way from 0 to 100 and gives 50.2. 200 lies 0.137
  // past the fourth node and gives 250.7, which rounds to 251.
  CtMDLUTLinear<UIntNBit<8>, UIntNBit<8>, 1> one(1, 5, line);
  uint8_t in[] = {0, 32, 64, 200, 255}, out[5];
  one.transform(in, out, 5);
  EXPECT_EQ(Bytes(out, out + 5), (Bytes{0, 50, 100, 251, 255}));
  // K = 3, one output: 10 at the first node, 21 next along channel 0.
  Bytes table(17 * 17 * 17, 0);
  table[0] = 10;
  // In the transformer's order channel 0 varies fastest, so its next node is the next sample.
  // Input 8 is 8 / 15.9375 of a cell: 10 + 0.502 x 11 is 15.52, and rounding gives 16.
  table[1] = 21;
  Lut8x3 three(1, 17, table.data());
  uint8_t px[] = {8, 0, 0, 0, 0, 0, 255, 255, 255}, o[3];
  three.transform(px, o, 3);
  EXPECT_EQ(Bytes(o, o + 3), (Bytes{16, 10, 0}));
  // The same table through the integer kernel (stage order: channel 0 is
  // the slowest, so the next node along it is N^2 samples on).
  Bytes stage(17 * 17 * 17, 0);
  stage[0] = 10;
  stage[17 * 17] = 21;
  uint8_t k_out[3];
  // The kernel differs from the transformer in two ways: its nodes are 16 apart and its result is
  // truncated. Input 8 is exactly half a cell, 10 + 0.5 x 11 is 15.5, and 15 comes out where the
  // transformer gave 16.
  rst_mdlut_interpolate<3, 1, uint8_t>(px, k_out, 3, stage.data(), 17, 4);
  EXPECT_EQ(Bytes(k_out, k_out + 3), (Bytes{15, 10, 0}));
  // N = 2: one cell 0 .. 255; 255 at the far node along channel 0.
  const uint8_t two[] = {0, 0, 0, 0, 255, 0, 0, 0};
  uint8_t half[] = {128, 0, 0}, h_out;
  rst_mdlut_interpolate<3, 1, uint8_t>(half, &h_out, 1, two, 2, 8);
  // The only cell is also the last one, so its width is 255 and not 256. 128 x 255 / 255 is 128,
  // while a width of 256 would give 127.5 and truncate to 127.
  EXPECT_EQ(h_out, 128);
}

TEST_F(MDLUT, StageGridIdentityAndCorners) {
  Bytes table = identity_stage_table();
  // The samples fall inside cells, on nodes and in the short last cell. There 250 is node 15 at
  // 240 plus 10 of 15 steps towards 255, which gives 250 again; a width of 16 would lose a level.
  Bytes px{250, 100, 7, 17, 33, 254, 0, 0, 0, 255, 255, 255, 16, 16, 16, 9, 9, 200};
  Bytes out(px.size());
  rst_mdlut_interpolate<3, 3, uint8_t>(px.data(), out.data(), int32_t(px.size() / 3), table.data(), 17, 4);
  EXPECT_EQ(out, px);
  // 16 bits, K 4, M 3, N 2, 65535 only at the far corner: the weights need
  // 128 bits.
  std::vector<uint16_t> far(16 * 3, 0);
  // Node 15 is the last of the 2^4 nodes. The common denominator is 65535^4, just under 2^64, and
  // multiplying it by a 16-bit sample takes the sum to about 2^80, beyond any 64-bit accumulator.
  for (int j = 0; j < 3; ++j) far[15 * 3 + j] = 65535;
  const uint16_t in[] = {65534, 65534, 65534, 65534, 65535, 65535, 65535, 65535, 0, 0, 0, 0};
  uint16_t o[9];
  rst_mdlut_interpolate<4, 3, uint16_t>(in, o, 3, far.data(), 2, 16);
  EXPECT_EQ(std::vector<uint16_t>(o, o + 9),
            (std::vector<uint16_t>{65534, 65534, 65534, 65535, 65535, 65535, 0, 0, 0}));
  // The same through the table node: a 16-bit CMYK source to s_rgb on the
  // stage route, whose stage copies all 16 x 3 words.
  Bytes pixels(sizeof in);
  std::memcpy(pixels.data(), in, sizeof in);
  RstRead* src = new LineSource(image_header(3, 1, 16, 4, RstColorType::s_cmyk()), {pixels});
  Held<> node(RstTransformColorMDLUTLinear::create(src, 3, 2, far.data(), RstColorType::s_rgb(), 1));
  ASSERT_NE(node, nullptr);
  EXPECT_NE(dynamic_cast<RstReadTolvane*>(node.get()), nullptr);
  RstHeader h(node.get());
  EXPECT_EQ(h.bits_per_sample, 16);
  EXPECT_EQ(h.samples_per_pixel, 3);
  Bytes line = first_line(node.get());
  ASSERT_EQ(line.size(), sizeof o);
  // The line of the node is compared byte for byte with the kernel's own output, so the route
  // through the stage may change neither the values nor the byte order of the words.
  EXPECT_EQ(std::memcmp(line.data(), o, sizeof o), 0);
}

// The exact floor of the simplex interpolation, computed apart from the
// kernels: from the base node, each axis in order of falling position adds
// its position times the step to the next node (ties may go either way, the
// interpolation is continuous).
uint8_t simplex_reference(const uint8_t* px, const Bytes& table, int n, int shift, int m, int j) {
  const int64_t mask = (int64_t(1) << shift) - 1;
  int64_t f[3], w[3], stride[3] = {int64_t(n) * n * m, int64_t(n) * m, m}, node = j;
  for (int c = 0; c < 3; ++c) {
    int64_t idx = px[c] >> shift;
    f[c] = px[c] & mask;
    // Inner cells are 1 << shift wide, but the last one ends at 255 and is one narrower: 15
    // instead of 16 for shift 4. The lower bound 1 keeps the divisions below defined when the mask
    // is 0.
    w[c] = idx < n - 2 ? mask + 1 : std::max<int64_t>(mask, 1);
    node += idx * stride[c];
  }
  int order[3] = {0, 1, 2};
  // The positions are the fractions f / w, and the widths may differ between channels, so the
  // comparison multiplies crosswise. It stays in integers and is therefore exact.
  std::sort(order, order + 3, [&](int a, int b) { return f[a] * w[b] > f[b] * w[a]; });
  const int64_t product = w[0] * w[1] * w[2];
  int64_t sum = int64_t(table[size_t(node)]) * product;
  for (int c : order) {
    int64_t next = node + stride[c];
    // The division by w[c] is exact because w[c] is a factor of product. With shift 4, input 8 0 0
    // and node values 10 and 21, product is 4096 and sum is 40960 + 8 x 256 x 11 = 63488; 63488 /
    // 4096 is 15.5, returned as 15.
    sum += f[c] * (product / w[c]) * (int64_t(table[size_t(next)]) - int64_t(table[size_t(node)]));
    node = next;
  }
  // The sum is a weighted mean of table values times product, so it is not negative and the
  // integer division is a true floor.
  return uint8_t(sum / product);
}

TEST_F(MDLUT, ThreeInputKernelsEqualTheExactInterpolation) {
  // The fixed seed makes the tables and pixels the same on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (int shift = 0; shift <= 8; ++shift) {
    // The grid that belongs to a shift: shift 4 gives 17 nodes and shift 8 gives 2. The index 255
    // >> shift is then n - 2 at most, so the next node along an axis is still inside the table.
    const int n = (256 >> shift) + 1;
    if (n > 129) continue;  // one node per value: the test below
    for (int m : {1, 3}) {
      SCOPED_TRACE("shift " + std::to_string(shift) + ", outputs " + std::to_string(m));
      Bytes table(size_t(n) * n * n * size_t(m));
      for (auto& v : table) v = uint8_t(rng());
      Bytes px;
      for (int i = 0; i < 3000; ++i) px.push_back(uint8_t(rng()));
      // Every channel at its ends, and equal positions in two cells.
      for (int v : {0, 255, 254, 1, 128}) px.insert(px.end(), {uint8_t(v), uint8_t(255 - v), uint8_t(v)});
      // Channels 0 and 1 hold the same value and so tie at each shift, while channel 2 lies near
      // the upper end of the range.
      px.insert(px.end(), {3, 3, 250});
      const int32_t width = int32_t(px.size() / 3);
      Bytes out(size_t(width) * size_t(m));
      // The channel counts are template arguments, so the run-time m has to choose between two
      // instantiations.
      if (m == 1) rst_mdlut_interpolate<3, 1, uint8_t>(px.data(), out.data(), width, table.data(), n, shift);
      else rst_mdlut_interpolate<3, 3, uint8_t>(px.data(), out.data(), width, table.data(), n, shift);
      // Mismatches are counted and checked once, since an EXPECT for each sample could print
      // thousands of lines for a single defect.
      int wrong = 0;
      for (int32_t p = 0; p < width; ++p)
        for (int j = 0; j < m; ++j)
          wrong +=
              out[size_t(p) * size_t(m) + size_t(j)] != simplex_reference(&px[size_t(p) * 3], table, n, shift, m, j);
      EXPECT_EQ(wrong, 0);
    }
  }
}

// One grid node per value (257 points for 8 bits) ends in a cell of width 0:
// the value 255 takes its node, where the kernel divided by zero.
TEST_F(MDLUT, GridOfOneNodePerValue) {
  const int n = 257;
  Bytes table(size_t(n) * n * n);
  // Neighbouring nodes along the three axes are 1, 257 and 66049 entries apart, which modulo 251
  // is 1, 6 and 36. A result taken from a neighbour on any axis therefore differs from the right
  // one.
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i % 251);
  const uint8_t px[] = {255, 0, 7, 255, 255, 255, 3, 4, 5};
  uint8_t out[3];
  rst_mdlut_interpolate<3, 1, uint8_t>(px, out, 3, table.data(), n, 0);
  for (int p = 0; p < 3; ++p) {
    // With shift 0 a sample value is itself the node index, so the expected output is a plain
    // table entry. The strides are those of the stage order, with channel 0 slowest.
    size_t node = size_t(px[3 * p]) * n * n + size_t(px[3 * p + 1]) * n + px[3 * p + 2];
    EXPECT_EQ(out[p], table[node]) << p;
  }
}

TEST_F(MDLUT, EqualFractionsAndClones) {
  Bytes table(17 * 17 * 17 * 3);
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 37 % 251);
  // Held by a raw pointer because the test deletes it midway: the clone must go on working with
  // the table after the original is gone.
  auto* original = new Lut8x3(3, 17, table.data());
  std::unique_ptr<ColorTransformer> clone(original->clone());
  // The first pixel ties all three channels and the second ties channels 0 and 2, so both the full
  // and the partial tie are compared between original and clone.
  uint8_t px[] = {40, 40, 40, 40, 200, 40}, a[6], b[6];
  original->transform(px, a, 2);
  // Two users means that clone() shares the table and does not copy it. The cast is needed because
  // clone() returns the base type.
  EXPECT_EQ(static_cast<Lut8x3*>(clone.get())->table_users(), 2);
  delete original;
  clone->transform(px, b, 2);
  EXPECT_EQ(Bytes(a, a + 6), Bytes(b, b + 6));
  // Equal fractions on every channel: the corner path is the diagonal.
  uint8_t diag[] = {8, 8, 8}, d[3];
  clone->transform(diag, d, 1);
  for (int j = 0; j < 3; ++j) {
    // With equal fractions the corners between the two ends get no weight, so only the first node
    // and its diagonal neighbour count. For output 0 they hold 0 and 192: 0.502 x 192 is 96.4, and
    // the result is 96.
    size_t far = (1 + 17 + 17 * 17) * 3 + size_t(j);
    double f = 8 / 15.9375;
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): a sample between two table values, never negative
    EXPECT_EQ(d[j], uint8_t(table[size_t(j)] + f * (int(table[far]) - int(table[size_t(j)])) + 0.5));
  }
}

// A stage that hands out fixed lines and counts its closes.
struct FakeStage : RstInstanceTolvane {
  TolvaneImageInfo description;
  Bytes line_bytes;
  int closes = 0;
  // The parameter hides the method of the same name, so the assignment fills the caller's
  // structure from description.
  int32_t info(TolvaneImageInfo* info) override {
    *info = description;
    return 1;
  }
  int32_t line(uint8_t* buffer) override {
    // Each call delivers the same line, without any end, and the caller's buffer must have room
    // for all of line_bytes.
    std::memcpy(buffer, line_bytes.data(), line_bytes.size());
    return 1;
  }
  int32_t close() override {
    // Closing only counts and frees nothing, because the tests keep this stage on the stack and
    // read the count after the stage above it has been closed.
    ++closes;
    return 1;
  }
};

TEST_F(MDLUT, TableStage) {
  Bytes table = identity_stage_table();
  MDLUTLinearParam param{8, 3, 3, 17, table.data()};
  FakeStage previous;
  // The upper half of the format holds the bits of a pixel, here 3 x 8 = 24. The lower half has to
  // come through the table stage unchanged, which the format check below tests.
  previous.description = {2, 1, 24u << 16 | 8u, TolvaneOrder::normal, nullptr};
  previous.line_bytes = {250, 100, 7, 17, 33, 254};
  RstInstanceTolvane* stage = rstCreateInstanceMDLUTLinear(&previous, &param, 8);
  ASSERT_GT(stage->status, 0);
  TolvaneImageInfo info;
  EXPECT_EQ(stage->info(&info), 1);
  EXPECT_EQ(info.format, 24u << 16 | 8u);
  EXPECT_EQ(info.width, 2);
  EXPECT_EQ(info.height, 1);
  Bytes out(6);
  EXPECT_EQ(stage->line(out.data()), 1);
  EXPECT_EQ(out, previous.line_bytes);
  stage->close();
  // Closing the table stage closes the stage before it, exactly once; the test itself never closes
  // previous.
  EXPECT_EQ(previous.closes, 1);
  // Refusals: the error instance carries the status, the previous stage closed.
  struct Case {
    // Status -2 refuses the table's parameters and -13 the pixels of the previous stage. Cases
    // with wrong parameters get a matching pixel size, such as 12 bits for three 4-bit samples, so
    // that only the parameters can be the reason. For indexed pixels the colormap merely has to be
    // non-null.
    const char* name;
    MDLUTLinearParam param;
    uint32_t format;
    uint8_t* colormap;
    int32_t status;
  } cases[] = {
      {"one output", {8, 3, 1, 17, table.data()}, 24u << 16, nullptr, -2},
      {"two inputs", {8, 2, 3, 17, table.data()}, 16u << 16, nullptr, -2},
      {"no table", {8, 3, 3, 17, nullptr}, 24u << 16, nullptr, -2},
      {"N - 1 not a power of two", {8, 3, 3, 16, table.data()}, 24u << 16, nullptr, -2},
      {"4 bits", {4, 3, 3, 17, table.data()}, 12u << 16, nullptr, -2},
      {"bilevel pixels", {8, 3, 3, 17, table.data()}, 1u << 16, nullptr, -13},
      {"indexed pixels", {8, 3, 3, 17, table.data()}, 8u << 16, table.data(), -13},
      {"other pixel bits", {8, 3, 3, 17, table.data()}, 32u << 16, nullptr, -13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStage p;
    p.description = {2, 1, c.format, TolvaneOrder::normal, c.colormap};
    RstInstanceTolvane* e = rstCreateInstanceMDLUTLinear(&p, &c.param, 8);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->status, c.status);
    // A refusal also uses up the previous stage: it is already closed when the error instance
    // comes back. That instance is never null and must itself be closed, like a working one.
    EXPECT_EQ(p.closes, 1);
    e->close();
  }
}

TEST_F(MDLUT, TableStageAllocationFailures) {
  Bytes table = identity_stage_table();
  MDLUTLinearParam param{8, 3, 3, 17, table.data()};
  bool made = false;
  // Each round lets the n-th allocation fail, until n lies beyond the last one the creator makes
  // and a working stage results. The limit of 16 only stops the loop if that never happens, and
  // the check of made after it reports this.
  for (int64_t n = 1; n < 16 && !made; ++n) {
    SCOPED_TRACE(n);
    FakeStage previous;
    previous.description = {2, 1, 24u << 16 | 8u, TolvaneOrder::normal, nullptr};
    previous.line_bytes = {250, 100, 7, 17, 33, 254};
    RstInstanceTolvane* stage = nullptr;
    bool reached = pk::test::fail_allocation(n, [&] { stage = rstCreateInstanceMDLUTLinear(&previous, &param, 8); });
    ASSERT_NE(stage, nullptr);
    if (stage->status <= 0) {
      // An error status is acceptable only if the planned failure really took place; otherwise the
      // creator refused valid parameters.
      EXPECT_TRUE(reached);
      EXPECT_EQ(stage->status, -1);
      EXPECT_EQ(previous.closes, 1);
    } else {
      made = true;
      Bytes out(6);
      EXPECT_EQ(stage->line(out.data()), 1);
      EXPECT_EQ(out, previous.line_bytes);
    }
    stage->close();
  }
  EXPECT_TRUE(made);
}

TEST_F(MDLUT, RoutesOfTheTableNode) {
  Bytes stage = identity_stage_table();
  Bytes transformer_order(stage.size());
  // reverse_axes returns a new buffer that has to go back through rst_free, hence the deleter. The
  // source table is left as it was and is used again below.
  std::unique_ptr<uint8_t, void (*)(void*)> reversed(
      RstTransformColorMDLUTLinear::reverse_axes(stage.data(), 8, 3, 3, 17), rst_free);
  std::memcpy(transformer_order.data(), reversed.get(), stage.size());
  Bytes px{250, 100, 7, 17, 33, 254};
  for (uint8_t stage_order : {0, 1}) {
    SCOPED_TRACE(int(stage_order));
    // Both tables describe the same mapping, so the flag and the order of the axes have to change
    // together. If the flag were ignored, one of the two rounds would come out with channels 0 and
    // 2 exchanged.
    const Bytes& table = stage_order ? stage : transformer_order;
    Held<> node(RstTransformColorMDLUTLinear::create(rgb_source(px), 3, 17, table.data(), nullptr, stage_order));
    ASSERT_NE(node, nullptr);
    EXPECT_NE(dynamic_cast<RstReadTolvane*>(node.get()), nullptr);
    // No colour type was passed, so the node keeps that of its source.
    EXPECT_EQ(RstHeader(node.get()).color_type, RstColorType::s_rgb());
    EXPECT_EQ(pull(node.get()), std::vector<Bytes>{px});
    // A reset makes a fresh stage: the first line again.
    node->reset();
    EXPECT_EQ(pull(node.get()), std::vector<Bytes>{px});
  }
  // N = 16 takes the transformer route; the table in either order gives
  // the same transformer.
  Bytes sixteen(16 * 16 * 16 * 3);
  // N - 1 is 15 and no power of two, so the cells have no whole power-of-two width and the stage
  // cannot be used.
  for (size_t i = 0; i < sixteen.size(); ++i) sixteen[i] = uint8_t(i * 13 % 256);
  std::unique_ptr<uint8_t, void (*)(void*)> sixteen_stage(
      RstTransformColorMDLUTLinear::reverse_axes(sixteen.data(), 8, 3, 3, 16), rst_free);
  Held<> a(RstTransformColorMDLUTLinear::create(rgb_source(px), 3, 16, sixteen.data(), nullptr, 0));
  Held<> b(RstTransformColorMDLUTLinear::create(rgb_source(px), 3, 16, sixteen_stage.get(), nullptr, 1));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  auto* ta = dynamic_cast<RstTransformColor*>(a.get());
  ASSERT_NE(ta, nullptr);
  // Checking the exact type shows that the three-channel 8-bit lookup was chosen, which equal
  // pixels alone would not prove.
  EXPECT_EQ(typeid(*ta->transformer()), typeid(Lut8x3));
  EXPECT_EQ(pull(a.get()), pull(b.get()));
  // One channel: the transformer route whatever N.
  const uint8_t ramp[] = {0, 100, 200, 250, 255};
  Held<> gray(RstTransformColorMDLUTLinear::create(rgb_source({0, 32, 64, 200, 255}, 8, RstColorType::s_gray(), 1), 1,
                                                   5, ramp, nullptr, 1));
  ASSERT_NE(gray, nullptr);
  // N = 5 would suit the stage grid, so the value 251 tells the routes apart: nodes 64 apart and a
  // truncated result would give 250 for input 200.
  EXPECT_EQ(pull(gray.get()), std::vector<Bytes>{Bytes({0, 50, 100, 251, 255})});
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(MDLUT, TableNodeRefusals) {
  Bytes table = identity_stage_table();
  // Only a 64th of what a table with N = 257 needs. The refusal has to come before the table is
  // read, or the read would run past this buffer.
  Bytes big(size_t(257) * 257 * 257 * 3 / 64);
  struct Case {
    const char* name;
    RstRead* source;
    unsigned outputs, n;
    const void* table;
    RstColorType* type;
    uint8_t stage_order;
    RstReport report;
  } cases[] = {
      {"no table", rgb_source({1, 2, 3}), 3, 17, nullptr, nullptr, 1, {-2, "RstTransformColorMDLUTLinear::create()"}},
      {"N 1", rgb_source({1, 2, 3}), 3, 1, table.data(), nullptr, 1, {-2, "RstTransformColorMDLUTLinear::create()"}},
      {"hsl on the stage route",
       rgb_source({1, 2, 3}),
       3,
       17,
       table.data(),
       RstColorType::hsl(),
       1,
       {-2, "RstTransformColorMDLUTLinear::create()"}},
      {"N 257", rgb_source({1, 2, 3}), 3, 257, big.data(), nullptr, 1, {-2, "RstTransformColorMDLUTLinear::create()"}},
      {"4-bit source",
       rgb_source({0x12, 0x30}, 4),
       3,
       17,
       table.data(),
       nullptr,
       1,
       {-50, "RstTransformColorMDLUTLinear::create()"}},
      {"two channels, N 17, transformer order",
       rgb_source({1, 2}, 8, RstColorType::none(), 2),
       3,
       17,
       table.data(),
       RstColorType::s_rgb(),
       0,
       {-1, "RstTransformColorMDLUTLinear::create()"}},
      {"two channels, N 16",
       rgb_source({1, 2}, 8, RstColorType::none(), 2),
       3,
       16,
       table.data(),
       RstColorType::s_rgb(),
       0,
       {-50, "RstTransformColorMDLUTLinear::create()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status.clear();
    EXPECT_EQ(RstTransformColorMDLUTLinear::create(c.source, c.outputs, c.n, c.table, c.type, c.stage_order), nullptr);
    ASSERT_FALSE(status.errors().empty());
    // Only the first report is compared, since further ones may follow it from the layers above.
    EXPECT_EQ(status.errors().front(), c.report);
    // The source is still the caller's.
    EXPECT_GT(c.source->line_size(), 0);
    // A refused create() leaves the source with the caller. Asking for the line size shows that it
    // is still alive, and end() then releases it; each case therefore needs a source of its own.
    c.source->end();
  }
}

// The itu_lab -> sRGB conversion through the 17^3 table against the chain.
RstLabConversionParam default_param() { return {RstLabRange::default_range(), white_point_d50, RstColorType::s_rgb()}; }
using ByTable = RstTransformColorByMDLUT<RstTransformColorITULABToSRGB, RstTransformColorMDLUTLinear>;

// The reference result: range, white point and output type equal those of default_param(), so any
// difference from the table version comes from sampling on the grid.
Bytes direct(const Bytes& lab) {
  Held<> chain(RstTransformColorITULABToSRGB::create(rgb_source(lab, 8, RstColorType::itu_lab()),
                                                     &RstLabRange::default_range(), white_point_d50,
                                                     RstColorType::s_rgb()));
  return first_line(chain.get());
}

TEST_F(MDLUT, GridSampledLabConversion) {
  Bytes lab;
  // 128 and 96 are multiples of 16 and thus lie on nodes, so only the first channel is
  // interpolated here.
  for (int l = 0; l < 256; ++l) lab.insert(lab.end(), {uint8_t(l), 128, 96});
  // Grid colours come out exactly as the chain converts them.
  lab.insert(lab.end(), {16, 128, 240, 255, 255, 255, 0, 0, 0, 64, 32, 208});
  Held<> node(ByTable::create(rgb_source(lab, 8, RstColorType::itu_lab()), default_param(), 17));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(RstHeader(node.get()).color_type, RstColorType::s_rgb());
  Bytes got = first_line(node.get());
  Bytes want = direct(lab);
  ASSERT_EQ(got.size(), want.size());
  // Between nodes the table replaces a curved conversion by straight segments, so a deviation of
  // up to 8 levels is accepted on this ramp. Node colours are held to equality below.
  for (size_t i = 0; i < 256 * 3; ++i) EXPECT_LE(std::abs(int(got[i]) - int(want[i])), 8) << "gray " << i / 3;
  // The last 12 bytes are the four colours added after the ramp. Their samples are multiples of 16
  // or 255, so each falls on a node and no interpolation error can excuse a difference.
  EXPECT_EQ(Bytes(got.end() - 12, got.end()), Bytes(want.end() - 12, want.end()));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(MDLUT, GridSampledRefusalsAndColormaps) {
  struct Case {
    const char* name;
    RstRead* source;
    int n;
    RstReport report;
  } cases[] = {
      {"N 1",
       rgb_source({1, 2, 3}, 8, RstColorType::itu_lab()),
       1,
       {-2, "RstTransformColorByMDLUT<T,MDLUT>::create()"}},
      {"16 bits",
       rgb_source(Bytes(6, 0), 16, RstColorType::itu_lab()),
       17,
       {-50, "RstTransformColorByMDLUT<T,MDLUT>::create()"}},
      {"four channels",
       rgb_source(Bytes(4, 0), 8, RstColorType::itu_lab(), 4),
       17,
       {-50, "RstTransformColorByMDLUT<T,MDLUT>::create()"}},
      {"coded lines",
       new LineSource(image_header(8, 1, 8, 3, RstColorType::itu_lab(), RstDataForm::jpeg), {Bytes(8, 0)}),
       17,
       {-3, "RstTransformColorByMDLUT<T,MDLUT>::create()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status.clear();
    EXPECT_EQ(ByTable::create(c.source, default_param(), c.n), nullptr);
    // Here the whole list is compared, so a refusal must give this single report and nothing from
    // the nodes beneath.
    EXPECT_EQ(status.errors(), std::vector<RstReport>{c.report});
    EXPECT_GT(c.source->line_size(), 0);
    c.source->end();
  }
  EXPECT_EQ(ByTable::create(nullptr, default_param(), 17), nullptr);
  // An indexed source goes through the chain directly.
  status.clear();
  // The pixels are indices into a colormap of two Lab colours. Converting those entries is enough,
  // so no table is sampled, and the type check below expects the direct conversion node.
  RstHeader h = indexed_header(2, 1, 8, colormap_of(8, 3, {100, 128, 96, 50, 100, 150}), RstColorType::itu_lab());
  h.samples_per_pixel = 3;
  Held<> node(ByTable::create(new LineSource(h, {Bytes{0, 1}}), default_param(), 17));
  ASSERT_NE(node, nullptr);
  EXPECT_NE(dynamic_cast<RstTransformColorITULABToSRGB*>(node.get()), nullptr);
}

TEST_F(MDLUT, GridSampledAllocationFailures) {
  // All three colours lie on grid nodes, which is why the table version can be held to the exact
  // output of the direct chain once no allocation fails any more.
  Bytes lab{0, 128, 96, 255, 128, 96, 16, 128, 240};
  Bytes want = direct(lab);
  check_allocation_failures(
      [&] { return rgb_source(lab, 8, RstColorType::itu_lab()); },
      [](RstRead* s) { return ByTable::create(s, default_param(), 17); }, {want},
      {"RstTransformColorByMDLUT<T,MDLUT>::create()", "RstTransformColorMDLUTLinear::create()",
       "RstReadTolvaneCreator::initiate()", "rst_create_end()", "RstReadColormap::create()", "RstColormap::init()",
       "RstTransformColor::initiate()", "RstTransformColor::create()", "RstWriteMemory::RstWriteMemory()",
       "RstCreateGuard::RstCreateGuard()", "RstInputCreatingRead<Input,Reader>::create()",
       "RstTransformColor::create_previous()", "RstWriteRaw::initiate()", "RstReadData::initiate()",
       "RstTransformColorITULABToSRGB::create()"},
      400);
}

}  // namespace
