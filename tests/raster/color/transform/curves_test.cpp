// The curves: the listed values, every table entry against the CIE
// definitions computed here, the inverse pairs, and the factories'
// refusals.
#include "raster/color/transform/rst_transform_color_gamma.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "../color_attributes_stub.h"
#include "raster/core/rst_status_recorder.h"

namespace {

using U8 = UIntNBit<8>;
using U16 = UIntNBit<16>;
using Owned = std::unique_ptr<ColorTransformer>;

// The table of a tabulated curve as plain numbers.
template <class Tin, class Tout>
std::vector<uint32_t> entries(const ColorTransformer& t) {
  auto* lut = dynamic_cast<const CtTablizedLUT<Tin, Tout>*>(&t);
  EXPECT_NE(lut, nullptr);
  if (!lut) return {};
  return std::vector<uint32_t>(lut->table(), lut->table() + lut->entries());
}

// Every entry equals curve(v / maxin) x maxout rounded, but where the exact
// value lies within a hair of a half.
void expect_curve(const std::vector<uint32_t>& table, double maxin, double maxout,
                  const std::function<double(double)>& curve) {
  int checked = 0;
  for (size_t v = 0; v < table.size(); ++v) {
    double y = std::clamp(curve(double(v) / maxin), 0.0, 1.0) * maxout;
    if (std::fabs(y - std::floor(y) - 0.5) < 1e-9) continue;
    ++checked;
    ASSERT_EQ(table[v], uint32_t(std::floor(y + 0.5))) << "input " << v;
  }
  EXPECT_GT(checked, int(table.size()) - 4);
}

const double t0 = 6.0 / 29.0;  // the CIE break point of f

double cie_f(double t) { return t > t0 * t0 * t0 ? std::cbrt(t) : t * 841.0 / 108.0 + 4.0 / 29.0; }
double cie_f_inverse(double f) { return f > t0 ? f * f * f : (f - 4.0 / 29.0) * 108.0 / 841.0; }

class Curves : public RstStatusTest {};

TEST_F(Curves, ListedValues) {
  Owned lightness(RstTransformColorLightness::create(SampleLayout(8, 1), false));
  std::vector<uint32_t> f = entries<U8, U8>(*lightness);
  EXPECT_EQ(f[0], 35u);
  EXPECT_EQ(f[128], 203u);
  EXPECT_EQ(f[255], 255u);
  Owned brightness(RstTransformColorLightness::create(SampleLayout(8, 1), true));
  std::vector<uint32_t> b = entries<U8, U8>(*brightness);
  for (int v = 0; v <= 35; ++v) EXPECT_EQ(b[size_t(v)], 0u) << v;
  EXPECT_EQ(b[255], 255u);
  Owned gamma(RstTransformColorGamma::create(SampleLayout(8, 1), 2.2));
  std::vector<uint32_t> g = entries<U8, U16>(*gamma);
  EXPECT_EQ(g[0], 0u);
  EXPECT_EQ(g[128], 14386u);
  EXPECT_EQ(g[255], 65535u);
  CtTablizedLUT<U8, U8> lstar(CtGammaToLstar<U8, U8>(1, 2.2));
  std::vector<uint32_t> l = entries<U8, U8>(lstar);
  EXPECT_EQ(l[0], 0u);
  EXPECT_EQ(l[128], 138u);
  EXPECT_EQ(l[255], 255u);
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Curves, EveryEntryFollowsTheCieDefinitions) {
  for (bool sixteen : {false, true}) {
    SCOPED_TRACE(sixteen);
    double max = sixteen ? 65535.0 : 255.0;
    SampleLayout layout(sixteen ? 16 : 8, 2);
    Owned f(RstTransformColorLightness::create(layout, false));
    Owned b(RstTransformColorLightness::create(layout, true));
    auto table = [&](const Owned& t) { return sixteen ? entries<U16, U16>(*t) : entries<U8, U8>(*t); };
    expect_curve(table(f), max, max, cie_f);
    expect_curve(table(b), max, max, cie_f_inverse);
    Owned g(RstTransformColorGamma::create(layout, 1.8));
    std::vector<uint32_t> gt = sixteen ? entries<U16, U16>(*g) : entries<U8, U16>(*g);
    expect_curve(gt, max, 65535.0, [](double t) { return std::pow(t, 1.8); });
  }
  // Gray to L*/100 and back, gamma 2.2: L* = 116 f(Y) - 16 with Y = t^gamma.
  const double gamma = 2.2;
  CtTablizedLUT<U8, U8> to_l(CtGammaToLstar<U8, U8>(1, gamma));
  expect_curve(entries<U8, U8>(to_l), 255.0, 255.0,
               [&](double t) { return (116.0 * cie_f(std::pow(t, gamma)) - 16.0) / 100.0; });
  CtTablizedLUT<U8, U8> from_l(CtLstarToGamma<U8, U8>(1, gamma));
  expect_curve(entries<U8, U8>(from_l), 255.0, 255.0,
               [&](double l) { return std::pow(cie_f_inverse((100.0 * l + 16.0) / 116.0), 1.0 / gamma); });
}

TEST_F(Curves, InversePairs) {
  CtGamma<U8, U16> g(3, 2.2);
  Owned gi(g.inverse().transformer);
  auto* g16 = dynamic_cast<CtGamma<U16, U8>*>(gi.get());
  ASSERT_NE(g16, nullptr);
  EXPECT_EQ(g16->gamma(), 0.45454545454545453);
  EXPECT_EQ(g16->channels(), 3);
  CtGammaToLstar<U8, U8> to_l(2, 2.2);
  EXPECT_EQ(to_l.threshold(), std::pow(0.20689655172413793, 1.3636363636363635));
  Owned li(to_l.inverse().transformer);
  auto* from_l = dynamic_cast<CtLstarToGamma<U8, U8>*>(li.get());
  ASSERT_NE(from_l, nullptr);
  EXPECT_EQ(from_l->gamma(), 2.2);
  EXPECT_EQ(from_l->channels(), 2);
  Owned back(from_l->inverse().transformer);
  EXPECT_NE((dynamic_cast<CtGammaToLstar<U8, U8>*>(back.get())), nullptr);
  CtBrightnessToLightness<U16, U16> f(1);
  Owned fi(f.inverse().transformer);
  EXPECT_NE((dynamic_cast<CtLightnessToBrightness<U16, U16>*>(fi.get())), nullptr);
  Owned ff(fi->inverse().transformer);
  EXPECT_NE((dynamic_cast<CtBrightnessToLightness<U16, U16>*>(ff.get())), nullptr);
  // The tabulated lightness inverts into the tabulated inverse curve.
  Owned table(RstTransformColorLightness::create(SampleLayout(16, 1), false));
  Owned table_inv(table->inverse().transformer);
  auto* inv = dynamic_cast<CtTablizedLUT<U16, U16>*>(table_inv.get());
  ASSERT_NE(inv, nullptr);
  EXPECT_NE((dynamic_cast<const CtLightnessToBrightness<U16, U16>*>(&inv->held())), nullptr);
}

TEST_F(Curves, FactoriesRefuseOtherSamples) {
  for (const SampleLayout& bad :
       {SampleLayout(16, 1, 3), SampleLayout(32, 1, 3), SampleLayout(4, 1), SampleLayout(8, 0)}) {
    status.clear();
    EXPECT_EQ(RstTransformColorGamma::create(bad, 2.2), nullptr);
    EXPECT_EQ(RstTransformColorLightness::create(bad, true), nullptr);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-50, "RstTransformColorGamma::create()"},
                                                       {-50, "RstTransformColorLightness::create()"}}));
  }
  // A NaN gamma stores 0 rather than an undefined conversion.
  Owned nan(RstTransformColorGamma::create(SampleLayout(16, 1), std::nan("")));
  ASSERT_NE(nan, nullptr);
  EXPECT_EQ((entries<U16, U16>(*nan)[1000]), 0u);
}

// The 16-bit tables take 65,536 pow a channel: each is made once per process
// and every transformer made after shares it, whatever thread asks, with the
// very entries of a table tabulated on its own. Tables of another curve,
// channel count or parameter stay apart, and a transformer outlives its
// fellows.
TEST_F(Curves, SixteenBitTablesAreMadeOnceAndShared) {
  using Lut = CtTablizedLUT<U16, U16>;
  auto table_of = [](const Owned& t) { return dynamic_cast<const Lut*>(t.get()); };
  struct Case {
    const char* name;
    std::function<ColorTransformer*(int)> create;
    std::function<ColorTransformer*(int)> alone;
  } cases[] = {
      {"lightness", [](int m) { return RstTransformColorLightness::create(SampleLayout(16, m), false); },
       [](int m) { return new Lut(CtBrightnessToLightness<U16, U16>(m)); }},
      {"brightness", [](int m) { return RstTransformColorLightness::create(SampleLayout(16, m), true); },
       [](int m) { return new Lut(CtLightnessToBrightness<U16, U16>(m)); }},
      {"gamma 2.2", [](int m) { return RstTransformColorGamma::create(SampleLayout(16, m), 2.2); },
       [](int m) { return new Lut(CtGamma<U16, U16>(m, 2.2)); }},
      {"gamma 1.8", [](int m) { return RstTransformColorGamma::create(SampleLayout(16, m), 1.8); },
       [](int m) { return new Lut(CtGamma<U16, U16>(m, 1.8)); }},
      {"gamma NaN", [](int m) { return RstTransformColorGamma::create(SampleLayout(16, m), std::nan("")); },
       [](int m) { return new Lut(CtGamma<U16, U16>(m, std::nan(""))); }},
  };
  std::vector<const uint16_t*> seen;
  for (const Case& c : cases) {
    for (int m : {1, 3}) {
      SCOPED_TRACE(std::string(c.name) + ", channels " + std::to_string(m));
      // Eight threads ask at once.
      std::vector<Owned> made(8);
      std::vector<std::thread> threads;
      for (Owned& t : made) threads.emplace_back([&t, &c, m] { t.reset(c.create(m)); });
      for (std::thread& t : threads) t.join();
      Owned alone(c.alone(m));
      const Lut* expected = table_of(alone);
      ASSERT_NE(expected, nullptr);
      const size_t bytes = size_t(m) * 65536 * sizeof(uint16_t);
      for (const Owned& t : made) {
        const Lut* lut = table_of(t);
        ASSERT_NE(lut, nullptr);
        ASSERT_TRUE(lut->usable());
        EXPECT_EQ(lut->table(), table_of(made[0])->table());
        EXPECT_EQ(std::memcmp(lut->table(), expected->table(), bytes), 0);
      }
      // The kept table and the eight.
      EXPECT_EQ(table_of(made[0])->table_users(), 9);
      const uint16_t* shared = table_of(made[0])->table();
      EXPECT_EQ(std::count(seen.begin(), seen.end(), shared), 0);
      seen.push_back(shared);
      // Made again after every holder but the kept one went, and used
      // after the transformer it was cloned from went.
      std::vector<uint16_t> in{0, 1, 300, 32768, 65535}, want(in.size()), got(in.size());
      made.resize(1);
      made[0]->transform(in.data(), want.data(), unsigned(in.size()) / unsigned(m));
      Owned again(c.create(m));
      Owned copy(again->clone());
      made.clear();
      again.reset();
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(table_of(copy)->table(), shared);
      copy->transform(in.data(), got.data(), unsigned(in.size()) / unsigned(m));
      EXPECT_EQ(got, want);
    }
  }
}

}  // namespace
