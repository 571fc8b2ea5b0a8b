// The decoder's full-size AAN inverse DCT: the AAN-scaled multipliers,
// DC-only blocks through the sample range table with truncating shifts, the
// zero-column and zero-row shortcuts, and single-coefficient blocks against
// a double-precision inverse DCT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "raster/codecs/jpeg/rst_jpeg_context.h"
#include "raster/codecs/jpeg/rst_jpeg_core_tables.h"
#include "raster/codecs/jpeg/rst_jpeg_idct.h"

namespace {

// A decoder context with one quantisation table of the given entries
// (natural order) and its multipliers prepared.
struct Multipliers {
  JpegCodecContext* c = rst_jpeg_context_new();
  explicit Multipliers(const std::vector<int32_t>& q) {
    EXPECT_EQ(rst_jpeg_grow_qtables(c, 1), 1);
    for (int k = 0; k < 64; ++k) c->qtables[0][k] = q[size_t(k) % q.size()];
    c->qtables[0][64] = 1;
    EXPECT_EQ(rst_jpeg_prepare_qtables(c, 0, 0), 1);
  }
  ~Multipliers() { rst_jpeg_context_free(c); }
  const int32_t* plain() const { return c->multipliers[0]; }
  const int32_t* fast() const { return c->fast_multipliers[0]; }
};

struct Block8 {
  uint8_t s[64];
  int at(int x, int y) const { return s[y * 8 + x]; }
};

Block8 fast(const int32_t* block) {
  Block8 out{};
  rst_jpeg_idct_fast(block, nullptr, rst_jpeg_build_range_limit(), out.s, 8);
  return out;
}

Block8 fast_dequant(const int32_t* block, const int32_t* m) {
  Block8 out{};
  rst_jpeg_idct_fast_dequant(block, m, rst_jpeg_build_range_limit(), out.s, 8);
  return out;
}

// The textbook inverse DCT of one coefficient F at (u, v), level-shifted.
double reference(int u, int v, double f, int x, int y) {
  const double pi = 3.14159265358979323846;
  double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
  return 0.25 * cu * cv * f * std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16) + 128;
}

// (q x factor + 8) / 16 with the AAN factors at 14 fractional bits; the plain
// values stay for the reduced transforms.
TEST(JpegIdct, MultipliersAreTheAanScaledTableEntries) {
  Multipliers one({1});
  Multipliers big({255});
  Multipliers sixteen({16});
  const struct {
    int k;
    int32_t one, big;
  } cases[] = {{0, 1024, 261120}, {1, 1420, 362180}, {9, 1970, 502366}, {27, 1416, 361048}, {63, 78, 19874}};
  for (const auto& k : cases) {
    EXPECT_EQ(one.fast()[k.k], k.one) << k.k;
    EXPECT_EQ(big.fast()[k.k], k.big) << k.k;
    EXPECT_EQ(big.plain()[k.k], 255) << k.k;
  }
  EXPECT_EQ(sixteen.fast()[0], 16384);
  EXPECT_EQ(sixteen.fast()[63], 1247);
}

// A DC-only block is flat at entry 0 >> 13 (truncated, so -1 is one level
// below mid-grey) through the range table: held at 255 above, 0 below, and
// 0 again from 640 on.
TEST(JpegIdct, DcOnlyBlocksAreFlatThroughTheRangeTable) {
  const struct {
    int32_t dc;
    int sample;
  } cases[] = {{0, 128},        {8191, 128},      {8192, 129},      {-1, 127},        {-8192, 127},
               {-8193, 126},    {5 << 13, 133},   {127 << 13, 255}, {200 << 13, 255}, {-128 << 13, 0},
               {-300 << 13, 0}, {639 << 13, 255}, {640 << 13, 0},   {INT32_MAX, 0},   {INT32_MIN, 0}};
  for (const auto& k : cases) {
    int32_t block[65] = {k.dc};
    Block8 out = fast(block);
    for (uint8_t v : out.s) ASSERT_EQ(v, k.sample) << k.dc;
  }
  // Unscaled: coefficient 5 times the multiplier 8192 (q 8) is 5 levels up.
  Multipliers eight({8});
  int32_t block[65] = {5};
  Block8 out = fast_dequant(block, eight.fast());
  for (uint8_t v : out.s) EXPECT_EQ(v, 133);
  // The reduced transforms' DC-only outputs truncate as well: -1 (plain
  // multipliers) is one level below mid-grey, 7 still mid-grey, 8 one above.
  const struct {
    JpegIdct idct;
    int size;
  } reduced[] = {{rst_jpeg_idct_4x4, 4}, {rst_jpeg_idct_2x2, 2}, {rst_jpeg_idct_1x1, 1}};
  for (const auto& r : reduced) {
    for (int32_t dc : {-1, 7, 8}) {
      int32_t b[65] = {dc};
      Block8 small{};
      r.idct(b, nullptr, rst_jpeg_build_range_limit(), small.s, 8);
      for (int y = 0; y < r.size; ++y)
        for (int x = 0; x < r.size; ++x)
          EXPECT_EQ(small.at(x, y), dc < 0 ? 127 : dc < 8 ? 128 : 129) << r.size << " " << dc;
    }
  }
}

// Coefficients only in row 0 take the column shortcut: the eight output rows
// are equal. Coefficients only in column 0 leave every work row DC-only: each
// output row is flat. Both agree with the reference within one level.
TEST(JpegIdct, ZeroColumnAndZeroRowShortcuts) {
  Multipliers one({1});
  int32_t row0[65] = {}, col0[65] = {};
  const double f[8] = {240, -90, 60, 35, -44, 20, -17, 9};
  for (int i = 0; i < 8; ++i) {
    row0[i] = int32_t(f[i] * one.fast()[i]);
    col0[i * 8] = int32_t(f[i] * one.fast()[i * 8]);
  }
  Block8 a = fast(row0), b = fast(col0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(a.at(x, y), a.at(x, 0)) << x << "," << y;
      EXPECT_EQ(b.at(x, y), b.at(0, y)) << x << "," << y;
      double ra = 0, rb = 0;
      for (int i = 0; i < 8; ++i) {
        ra += reference(i, 0, f[i], x, y) - 128;
        rb += reference(0, i, f[i], x, y) - 128;
      }
      EXPECT_NEAR(a.at(x, y), ra + 128, 1.0) << x << "," << y;
      EXPECT_NEAR(b.at(x, y), rb + 128, 1.0) << x << "," << y;
    }
  }
}

// Every coefficient position alone at several amplitudes against the
// double-precision transform. Measured: the output lies from -1.04 to +0.04
// levels off the exact value (the shifts truncate, so it sits below); the
// bounds are -1.1 and +0.1, which a constant off by one or a rounding shift
// already leaves. The dequantising form gives
// the same samples on the unscaled coefficient.
TEST(JpegIdct, SingleCoefficientsMatchTheExactTransform) {
  Multipliers one({1});
  const int amplitudes[] = {-480, -131, -37, -1, 1, 9, 200, 480};
  double lowest = 0, highest = 0;
  for (int k = 0; k < 64; ++k) {
    int u = k % 8, v = k / 8;
    for (int a : amplitudes) {
      int32_t scaled[65] = {}, unscaled[65] = {};
      scaled[k] = a * one.fast()[k];
      unscaled[k] = a;
      Block8 out = fast(scaled), same = fast_dequant(unscaled, one.fast());
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          double d = out.at(x, y) - reference(u, v, a, x, y);
          lowest = std::min(lowest, d);
          highest = std::max(highest, d);
          ASSERT_EQ(out.at(x, y), same.at(x, y)) << k << " " << a;
        }
      }
    }
  }
  EXPECT_GE(lowest, -1.1);
  EXPECT_LE(highest, 0.1);
}

// The vector transforms (the best the processor has, and SSE2) against the
// scalar one, sample for sample, on random
// blocks: realistic ones (few coefficients, photo-sized values), dense ones
// at and around the largest size the 32-bit lanes take (a sum of magnitudes
// of 2^26), DC-only ones across the range table, and hostile ones with values
// near the 32-bit limits, which fall back to the scalar transform. The
// dequantising forms likewise on unscaled coefficients and real multipliers.
TEST(JpegIdct, VectorTransformGivesTheScalarSamples) {
  const struct {
    const char* name;
    int nonzero;  // coefficients set, at random places (0: DC only; -1: signs aligned)
    int64_t l1;   // sum of magnitudes aimed at (spread at random)
  } cases[] = {{"sparse photo", 6, 1 << 21},
               {"dense photo", 64, 1 << 22},
               {"edges", 20, 1 << 24},
               {"below the limit", 64, (1 << 26) - 20000},
               {"at the limit", 64, 1 << 26},
               {"over the limit", 64, 1 << 27},
               {"one large term", 2, 1 << 26},
               {"DC only", 0, 0},
               {"aligned, at the limit", -1, (1 << 26) - 1},
               {"aligned, over it", -1, 3 << 28},
               {"hostile", 64, int64_t{1} << 36}};
  std::mt19937 rng(126);
  const int32_t* range = rst_jpeg_build_range_limit();
  for (const auto& k : cases) {
    for (int trial = 0; trial < 3000; ++trial) {
      int32_t block[65] = {};
      if (k.nonzero < 0) {
        // Signs that add up at one sample, equal magnitudes: the largest
        // values for a given sum of magnitudes.
        const double pi = 3.14159265358979323846;
        int x = trial % 8, y = trial / 8 % 8;
        for (int i = 0; i < 64; ++i) {
          const int u = i % 8, v_row = i / 8;
          double c = std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v_row * pi / 16);
          int64_t v = (k.l1 >> 6) - (trial / 64 % 8) * 1000;
          block[i] = int32_t(c < 0 ? -v : v);
        }
      } else if (k.nonzero == 0) {
        block[0] = int32_t(rng());
        if (trial % 2) block[0] = int32_t(block[0] % (1 << 23));
      } else {
        std::vector<double> w(size_t(k.nonzero));
        double sum = 0;
        for (double& x : w) sum += x = std::uniform_real_distribution<double>(0, 1)(rng);
        for (int i = 0; i < k.nonzero; ++i) {
          int at = k.nonzero == 64 ? i : int(rng() % 64);
          double v = double(k.l1) * w[size_t(i)] / sum * ((rng() & 1) ? 1 : -1);
          block[at] = int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
        }
      }
      Block8 ref{};
      rst_jpeg_idct_fast_scalar(block, nullptr, range, ref.s, 8);
      for (JpegIdct vector : {rst_jpeg_idct_fast, rst_jpeg_idct_fast_sse2}) {
        Block8 vec{};
        vector(block, nullptr, range, vec.s, 8);
        for (int i = 0; i < 64; ++i)
          ASSERT_EQ(vec.s[i], ref.s[i]) << k.name << (vector == rst_jpeg_idct_fast ? "" : ", SSE2") << " trial "
                                        << trial << " sample " << i;
      }
    }
  }
  // The dequantising forms, on 32-bit blocks and on stored 16-bit ones (up to
  // -32768, whose magnitude passes 16 bits); the multipliers of the wide
  // table leave most stored blocks past the 32-bit products.
  Multipliers fine({1, 2, 3}), coarse({255, 120, 99}), wide({65535, 1});
  for (const Multipliers* m : {&fine, &coarse, &wide}) {
    int32_t limit = rst_jpeg_dequant16_limit(m->fast());
    for (int trial = 0; trial < 4000; ++trial) {
      int32_t block[65] = {};
      int16_t stored[64] = {};
      int span = trial % 4 == 0 ? 64 : trial % 4 == 1 ? 2048 : 32767;
      for (int i = 0; i < 64; ++i)
        if (rng() % 4 == 0 || i == 0) block[i] = int32_t(rng() % (2 * span + 1)) - span;
      if (trial % 4 == 3) block[rng() % 64] = -32768;
      for (int i = 0; i < 64; ++i) stored[i] = int16_t(block[i]);
      Block8 vec{}, vec16{}, ref{};
      rst_jpeg_idct_fast_dequant(block, m->fast(), range, vec.s, 8);
      rst_jpeg_idct_fast_dequant16(stored, m->fast(), limit, range, vec16.s, 8);
      rst_jpeg_idct_fast_dequant_scalar(block, m->fast(), range, ref.s, 8);
      for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(vec.s[i], ref.s[i]) << "dequantising, trial " << trial << " sample " << i;
        ASSERT_EQ(vec16.s[i], ref.s[i]) << "dequantising 16-bit, trial " << trial << " sample " << i;
      }
    }
  }
  // The limit keeps every product within 2^30. Past it, a stored term whose
  // product wraps 32 bits to a small value must still give the large one.
  for (const Multipliers* m : {&fine, &coarse, &wide}) {
    int64_t limit = rst_jpeg_dequant16_limit(m->fast());
    for (int k = 0; k < 64; ++k) EXPECT_LE(limit * m->fast()[k], int64_t{1} << 30);
  }
  for (int k = 1; k < 64; ++k) {
    int64_t mk = wide.fast()[k], best = 0, smallest = INT64_MAX;
    for (int64_t v = -32768; v <= 32767; ++v) {
      int64_t wrapped = int64_t(int32_t(uint32_t(uint64_t(v * mk))));
      if (std::abs(v * mk) > (int64_t{1} << 31) && std::abs(wrapped) < smallest) {
        smallest = std::abs(wrapped);
        best = v;
      }
    }
    if (!best) continue;
    int32_t block[65] = {};
    int16_t stored[64] = {};
    block[k] = int32_t(best);
    stored[k] = int16_t(best);
    Block8 vec16{}, ref{};
    rst_jpeg_idct_fast_dequant16(stored, wide.fast(), rst_jpeg_dequant16_limit(wide.fast()), range, vec16.s, 8);
    rst_jpeg_idct_fast_dequant_scalar(block, wide.fast(), range, ref.s, 8);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(vec16.s[i], ref.s[i]) << "wrapping term " << k << " sample " << i;
  }
}

// Full size picks the AAN transform, the reductions the accurate ones.
TEST(JpegIdct, ChoiceByScale) {
  const struct {
    int32_t scale;
    JpegIdct idct;
  } cases[] = {{1, rst_jpeg_idct_fast}, {2, rst_jpeg_idct_4x4}, {4, rst_jpeg_idct_2x2}, {8, rst_jpeg_idct_1x1}};
  for (const auto& k : cases) {
    JpegCodecContext* c = rst_jpeg_context_new();
    c->components = 1;
    c->comp[0].h = c->comp[0].v = c->hmax = c->vmax = 1;
    c->divisors[0] = c->divisors[3] = 1;
    c->scale = k.scale;
    ASSERT_EQ(rst_jpeg_select_idct(c), 1);
    EXPECT_EQ(c->comp[0].idct, k.idct) << k.scale;
    rst_jpeg_context_free(c);
  }
}

}  // namespace
