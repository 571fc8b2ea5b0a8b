// Colour-type objects (identity, second names, tests) and the colormap record.
#include <gtest/gtest.h>

#include <cstring>

#include "raster/core/rst_color_type.h"
#include "raster/core/rst_colormap.h"
#include "rst_status_recorder.h"
#include "support/alloc_failure.h"

// Each pair compares addresses, so the two names must yield one and the same object, and callers
// can compare colour types by pointer. The last check calls one accessor twice, which would fail
// if a new object were made for each call.
TEST(RstColorTypeTest, SecondNamesAreTheSameObjects) {
  EXPECT_EQ(RstColorType::default_gray(), RstColorType::s_gray());
  EXPECT_EQ(RstColorType::default_gray_reverse(), RstColorType::s_gray_reverse());
  EXPECT_EQ(RstColorType::default_rgb(), RstColorType::s_rgb());
  EXPECT_EQ(RstColorType::default_cmy(), RstColorType::cmy());
  EXPECT_EQ(RstColorType::default_cmyk(), RstColorType::s_cmyk());
  EXPECT_EQ(RstColorType::default_ycbcr(), RstColorType::s_ycbcr());
  EXPECT_EQ(RstColorType::default_lstar(), RstColorType::icc_lstar());
  EXPECT_EQ(RstColorType::s_rgb(), RstColorType::s_rgb());
}

// Besides the answers of each object, this pins down overlaps: icc_lstar answers both the gray and
// the lstar test, while s_gray_reverse does not count as gray.
TEST(RstColorTypeTest, TwelveDistinctObjectsAnsweringTheirTests) {
  // Tests in order: gray, gray_reverse, rgb, cmy, cmyk, lab, ycbcr, hsl, lstar.
  const struct {
    const char* name;
    RstColorType* type;
    // One column per test; '-' means false and any other character means true, so the letters are
    // just reading aids.
    const char* tests;
    int channels;
  } cases[] = {
      {"none", RstColorType::none(), "---------", 0},
      {"s_rgb", RstColorType::s_rgb(), "--R------", 3},
      {"ntsc_rgb", RstColorType::ntsc_rgb(), "--R------", 3},
      {"s_gray", RstColorType::s_gray(), "G--------", 1},
      {"s_gray_reverse", RstColorType::s_gray_reverse(), "-V-------", 1},
      {"s_ycbcr", RstColorType::s_ycbcr(), "------Y--", 3},
      {"hsl", RstColorType::hsl(), "-------H-", 3},
      {"cmy", RstColorType::cmy(), "---C-----", 3},
      {"s_cmyk", RstColorType::s_cmyk(), "----K----", 4},
      {"icc_lab", RstColorType::icc_lab(), "-----L---", 3},
      {"itu_lab", RstColorType::itu_lab(), "-----L---", 3},
      {"icc_lstar", RstColorType::icc_lstar(), "G-------S", 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.type, nullptr);
    // The order here must match the columns of the strings, because the loop below pairs them by
    // index.
    bool got[] = {c.type->is_gray(), c.type->is_gray_reverse(), c.type->is_rgb(), c.type->is_cmy(),  c.type->is_cmyk(),
                  c.type->is_lab(),  c.type->is_ycbcr(),        c.type->is_hsl(), c.type->is_lstar()};
    for (int t = 0; t < 9; ++t) EXPECT_EQ(got[t], c.tests[t] != '-') << "test " << t;
    EXPECT_EQ(c.type->channels(), c.channels);
    // Comparing with the earlier rows covers each pair once (66 for twelve rows) and leaves out
    // the row itself.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(c.type, cases[j].type) << cases[j].name;
  }
}

using RstColormapTest = RstStatusTest;

// The size is bits times channels times entries, rounded up to whole bytes: 8 * 3 * 256 bits are
// 768 bytes.
TEST_F(RstColormapTest, CountsZeroedDataAndCopy) {
  RstColormap zero(8, 3, 256);
  EXPECT_EQ(zero.size(), 768);
  for (int i = 0; i < zero.size(); ++i) ASSERT_EQ(zero.data()[i], 0);
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0xFF};
  RstColormap copied(1, 3, 10, bytes);  // 30 bits: 4 bytes
  EXPECT_EQ(copied.bits(), 1);
  EXPECT_EQ(copied.channels(), 3);
  EXPECT_EQ(copied.entries(), 10);
  // This must stop the test on failure, since memcmp below reads four bytes of the data.
  ASSERT_EQ(copied.size(), 4);
  EXPECT_EQ(std::memcmp(copied.data(), bytes, 4), 0);
  // No entries is a valid colormap of size 0 and reports nothing, unlike the negative count in the
  // failure test.
  RstColormap empty(8, 3, 0);
  EXPECT_EQ(empty.size(), 0);
  EXPECT_TRUE(status.errors().empty());
}

// 1 * 3 * 4 is 12 bits, so just the high half of the second byte counts: 0xF0 and 0xF3 agree
// there, 0xE0 does not.
TEST_F(RstColormapTest, EqualityIgnoresUnusedLowBitsOfTheLastByte) {
  const uint8_t a[] = {0xA5, 0xF0};
  const uint8_t b[] = {0xA5, 0xF3};  // differs only below the 12th bit
  const uint8_t c[] = {0xA5, 0xE0};  // differs in a sample bit
  RstColormap ma(1, 3, 4, a), mb(1, 3, 4, b), mc(1, 3, 4, c);
  EXPECT_TRUE(ma == ma);
  EXPECT_TRUE(ma == mb);
  EXPECT_FALSE(ma == mc);
  EXPECT_FALSE(ma == RstColormap(1, 4, 3, a));  // same bits, other counts
  // 24 bits fill the third byte completely, so no bit is masked and 3 against 4 must differ.
  const uint8_t whole1[] = {1, 2, 3}, whole2[] = {1, 2, 4};
  EXPECT_FALSE(RstColormap(8, 3, 1, whole1) == RstColormap(8, 3, 1, whole2));
  EXPECT_TRUE(RstColormap(8, 3, 1, whole1) == RstColormap(8, 3, 1, whole1));
}

TEST_F(RstColormapTest, AllocationFailureLeavesTheDataEmpty) {
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  // Armed right before the constructor so that the first allocation counted is the one for the
  // colormap's data.
  pk::test::AllocationFailure failure(1);
  RstColormap map(8, 3, 2, bytes);
  EXPECT_TRUE(failure.disarm());
  EXPECT_EQ(map.data(), nullptr);
  EXPECT_EQ(map.size(), 0);
  RstColormap negative(8, 3, -1);
  // 64 bits times 0x7fffffff entries come to about 17 GB, more than an int size can hold, so this
  // fails like a refused allocation.
  RstColormap huge(16, 4, 0x7fffffff);
  EXPECT_EQ(huge.data(), nullptr);
  EXPECT_EQ(
      status.errors(),
      (std::vector<RstReport>{{-1, "RstColormap::init()"}, {-1, "RstColormap::init()"}, {-1, "RstColormap::init()"}}));
  // A colormap whose constructor failed can be filled later: 8 * 3 * 2 bits are 6 bytes.
  EXPECT_TRUE(map.init(8, 3, 2));
  EXPECT_EQ(map.size(), 6);
}
