// The JPEG core's shared tables: the Annex K data equal libjpeg's standard
// tables, quality scaling equals the tables cjpeg writes, the base tables keep
// what a null argument leaves, and the range table clamps as specified.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <regex>
#include <sstream>
#include <vector>

#include "../jpeg_stream_builder.h"
#include "raster/codecs/jpeg/rst_jpeg_core_tables.h"

namespace {

// Copies exactly 64 entries into a vector, so one EXPECT_EQ compares a whole table and prints both
// sides when they differ.
std::vector<unsigned> table_values(const int32_t* t) { return std::vector<unsigned>(t, t + 64); }

TEST(JpegCoreTables, AnnexKEqualsLibjpegDefaults) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  // jpeg_set_defaults reads the input colour space, so it must be set first. No output is
  // attached, since only the tables are wanted.
  cinfo.in_color_space = JCS_RGB;
  cinfo.input_components = 3;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 50, TRUE);  // scale 100: the tables as printed
  for (int i = 0; i < 2; ++i) {
    // libjpeg holds quantval in natural order, so this equality also pins the order of our tables.
    std::vector<unsigned> q(cinfo.quant_tbl_ptrs[i]->quantval, cinfo.quant_tbl_ptrs[i]->quantval + 64);
    EXPECT_EQ(table_values(i ? rst_jpeg_k2_chrominance : rst_jpeg_k1_luminance), q) << i;
  }
  const JpegStandardHuffman* ours[2][2] = {{&rst_jpeg_k3_dc_luminance(), &rst_jpeg_k4_dc_chrominance()},
                                           {&rst_jpeg_k5_ac_luminance(), &rst_jpeg_k6_ac_chrominance()}};
  for (int ac = 0; ac < 2; ++ac)
    for (int i = 0; i < 2; ++i) {
      JHUFF_TBL* t = ac ? cinfo.ac_huff_tbl_ptrs[i] : cinfo.dc_huff_tbl_ptrs[i];
      ASSERT_TRUE(t);
      const JpegStandardHuffman& h = *ours[ac][i];
      int count = 0;
      for (int l = 0; l < 16; ++l) {
        // libjpeg leaves bits[0] unused and counts codes of length n in bits[n]; ours start at
        // index 0, so h.bits[0] pairs with t->bits[1].
        EXPECT_EQ(h.bits[l], t->bits[l + 1]) << ac << i << l;
        count += h.bits[l];
      }
      // Asserted before the values are compared, because count bounds the reads from both value
      // lists.
      ASSERT_EQ(count, h.count);
      for (int k = 0; k < count; ++k) EXPECT_EQ(h.values[k], t->huffval[k]) << ac << i << k;
    }
  jpeg_destroy_compress(&cinfo);
  // The zig-zag order is the quantisation tables' one.
  EXPECT_EQ(rst_jpeg_zigzag()[2], 8);
  EXPECT_EQ(rst_jpeg_zigzag()[63], 63);
}

// The first two tables of a cjpeg file as djpeg traces them (natural order).
std::vector<std::vector<unsigned>> cjpeg_tables(const std::string& dir, int quality) {
  // Expects p.ppm in dir already and overwrites q.jpg on each call. A failed cjpeg gives an empty
  // list, which the caller's size check catches.
  std::string path = dir + "/q.jpg";
  if (!shell("cjpeg -baseline -quality " + std::to_string(quality) + " -outfile '" + path + "' '" + dir + "/p.ppm'"))
    return {};
  // The second -verbose makes djpeg print the table values and not only the line announcing each
  // table.
  std::istringstream lines(shell_output("djpeg -verbose -verbose -outfile /dev/null '" + path + "'"));
  std::vector<std::vector<unsigned>> tables;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("Define Quantization Table") == std::string::npos) continue;
    std::vector<unsigned> v;
    // Gathers rows until 64 numbers are in; a trace that ends early leaves a short table, which
    // then fails the comparison.
    while (v.size() < 64 && std::getline(lines, line)) {
      std::istringstream row(line);
      unsigned n;
      while (row >> n) v.push_back(n);
    }
    tables.push_back(v);
  }
  return tables;
}

TEST(JpegCoreTables, QualityScalingEqualsCjpeg) {
  std::string dir = jpeg_temp_dir();
  ASSERT_TRUE(make_picture(dir + "/p.ppm", "plasma:", 16, 16));
  for (int quality : {60, 90, 50, 75}) {
    std::vector<std::vector<unsigned>> expected = cjpeg_tables(dir, quality);
    ASSERT_EQ(expected.size(), 2u) << quality;
    // A negative argument means cjpeg's quality scale. Quality 60 is 200 - 2 * 60 = 80 percent, so
    // a table value of 16 becomes 12.8 and rounds to 13.
    float factor = rst_jpeg_quality_scale(-quality);
    for (int i = 0; i < 2; ++i) {
      int32_t scaled[64];
      rst_jpeg_scale_qtable(i ? rst_jpeg_k2_chrominance : rst_jpeg_k1_luminance, factor, scaled);
      EXPECT_EQ(table_values(scaled), expected[size_t(i)]) << quality << " table " << i;
    }
  }
  shell("rm -rf '" + dir + "'");
  // Quality 0 doubles (held to 255), quality 100 makes every value 1.
  int32_t doubled[64], ones[64];
  // The largest chrominance value, 99, doubles to 198; the cap of 255 is met by the 213 table
  // further down.
  rst_jpeg_scale_qtable(rst_jpeg_k2_chrominance, rst_jpeg_quality_scale(0), doubled);
  // cjpeg's formula gives 0 percent at quality 100, so the ones come from the lower limit: a
  // quantiser step cannot be 0.
  rst_jpeg_scale_qtable(rst_jpeg_k1_luminance, rst_jpeg_quality_scale(-100), ones);
  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ(doubled[k], std::min(255, 2 * rst_jpeg_k2_chrominance[k])) << k;
    EXPECT_EQ(ones[k], 1) << k;
  }
  EXPECT_FLOAT_EQ(rst_jpeg_quality_scale(-75), 0.5f);
  // A positive argument is on a different scale: 12 gives 1.5 here, while cjpeg's quality 12 would
  // scale by more than 4.
  EXPECT_FLOAT_EQ(rst_jpeg_quality_scale(12), 1.5f);
  // 255.6 rounds to 256 and is held to 255.
  int32_t big[64], base[64];
  std::fill(base, base + 64, 213);
  rst_jpeg_scale_qtable(base, 1.2f, big);
  EXPECT_EQ(big[0], 255);
}

TEST(JpegCoreTables, BaseTablesKeepWhatANullLeaves) {
  int32_t mine[64];
  // Values 1 to 64 match neither standard table, so a mix-up of slots shows.
  for (int k = 0; k < 64; ++k) mine[k] = k + 1;
  // The base tables are shared state, and the check of slot 0 relies on the defaults still being
  // in force here.
  rst_jpeg_set_base_qtables(nullptr, mine);
  EXPECT_EQ(table_values(rst_jpeg_base_qtable(0)), table_values(rst_jpeg_k1_luminance));
  EXPECT_EQ(table_values(rst_jpeg_base_qtable(1)), table_values(mine));
  rst_jpeg_set_base_qtables(mine, nullptr);
  EXPECT_EQ(table_values(rst_jpeg_base_qtable(0)), table_values(mine));
  // Both slots hold mine by now, so index 2 must follow the replaced tables whichever slot it
  // reads.
  EXPECT_EQ(table_values(rst_jpeg_base_qtable(2)), table_values(mine));
  // Puts the defaults back for later tests in the same process. The checks above are EXPECTs, so a
  // mismatch still reaches this line.
  rst_jpeg_default_base_qtables();
  EXPECT_EQ(table_values(rst_jpeg_base_qtable(0)), table_values(rst_jpeg_k1_luminance));
  EXPECT_EQ(table_values(rst_jpeg_base_qtable(1)), table_values(rst_jpeg_k2_chrominance));
}

TEST(JpegCoreTables, RangeTableClampsOutputs) {
  const int32_t* range = rst_jpeg_build_range_limit();
  ASSERT_TRUE(range);
  EXPECT_EQ(rst_jpeg_build_range_limit(), range);  // built once
  // Outputs are centred on 0 and samples on 128, so -128 maps to 0 and 127 to 255. High outputs
  // saturate at 255 up to 639, but from 640 the expected sample is 0, so very large outputs do not
  // stay white.
  struct Case {
    int32_t output, sample;
  } cases[] = {{-129, 0}, {-128, 0}, {0, 128}, {127, 255}, {128, 255}, {300, 255}, {639, 255},
               {640, 0},  {700, 0},  {767, 0}, {800, 0},   {-200, 0},  {-640, 0},  {-5000, 0}};
  for (const Case& c : cases) EXPECT_EQ(rst_jpeg_range_sample(range, c.output), c.sample) << c.output;
  // Covers the whole unclamped range, where the table must only add 128.
  for (int32_t x = -128; x < 128; ++x) EXPECT_EQ(rst_jpeg_range_sample(range, x), x + 128);
}

}  // namespace
