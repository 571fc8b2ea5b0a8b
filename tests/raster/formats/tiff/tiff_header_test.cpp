// The page header model: defaults, rationals, strips, data forms and coding
// options, colour types, colormaps, tile specs, resolution and equality.
#include "raster/formats/tiff/rst_tiff_header.h"

#include <gtest/gtest.h>

#include "raster/codecs/jpeg/rst_jpeg_option.h"
#include "raster/core/rst_status_recorder.h"
#include "support/alloc_failure.h"

namespace {

// The inherited recorder, status, collects the reports made during a test. A test that provokes
// reports on purpose compares the exact list or its size, and calls status.clear() where a later
// check must start from an empty list.
class TiffHeaderTest : public RstStatusTest {};

// The expected fractions are the scaled value cut to a whole number. 0.3 x 2^30 is 322122547.2,
// which gives 322122547 over 2^30. 2.54 x 2^30 is 2727304232.96, and 2727304232 is 8 x 340913029,
// so it reduces to 340913029 over 2^27. 1e-10 x 2^30 is about 0.1, so the numerator becomes 0 and
// the fraction 0/1.
TEST(TiffRationalTest, FromDoubleChoosesAPowerOfTwoDenominatorAndReduces) {
  struct Case {
    double x;
    RstRational expected;
  } cases[] = {
      {0.5, {1, 2}},   {1.5, {3, 2}}, {72.0, {72, 1}}, {0.3, {322122547, 1u << 30}}, {2.54, {340913029, 1u << 27}},
      {1e-10, {0, 1}}, {0.0, {0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(RstRational::from_double(c.x), c.expected) << c.x;
  // The sign has to end up in the numerator, with the denominator positive.
  EXPECT_EQ(RstSRational::from_double(-0.5), (RstSRational{-1, 2}));
  EXPECT_EQ(RstSRational::from_double(0.3).denominator, 1 << 30);
  // 2.54 x 2^30 is above the signed limit of 2^31 - 1, but 2.54 x 2^29 fits. Cut to 1363652116 it
  // is 4 x 340913029, so the reduced denominator is again 2^27.
  EXPECT_EQ(RstSRational::from_double(2.54).denominator, 1 << 27);
  EXPECT_EQ(RstSRational::from_double(-72.0), (RstSRational{-72, 1}));
  // Values no fraction of the kind can hold stand at the range's ends.
  EXPECT_EQ(RstRational::from_double(-3.0), (RstRational{0, 1}));
  EXPECT_EQ(RstRational::from_double(1e12), (RstRational{0xFFFFFFFFu, 1}));
  // Doubling this value to keep its half would need the numerator 8589934589, which is over 32
  // bits, so 1 is the largest denominator possible. The numerator is not checked, which leaves the
  // rounding direction open.
  EXPECT_EQ(RstRational::from_double(4294967294.5).denominator, 1u);

  RstRational r{12, 18};
  r.reduce();
  EXPECT_EQ(r, (RstRational{2, 3}));
  // Zero has one normal form: 0/7 divides by 7 to 0/1. Without that, two zeros with different
  // denominators would compare as different.
  RstRational zero{0, 7};
  zero.reduce();
  EXPECT_EQ(zero, (RstRational{0, 1}));
}

TEST(TiffRationalTest, CompressionFamilies) {
  // A default-constructed compression has to count as uncompressed before any set() call.
  RstTIFFCompression c;
  EXPECT_TRUE(c.is_uncompressed());
  c.set(2);
  // The families overlap: code 2 answers to its own predicate and to the wider CCITT one, so code
  // that branches on them must test the narrower one first.
  EXPECT_TRUE(c.is_modified_huffman() && c.is_ccitt());
  c.set(4);
  EXPECT_TRUE(c.is_ccitt() && !c.is_jpeg());
  c.set(7);
  EXPECT_TRUE(c.is_jpeg());
  c.set(9);
  EXPECT_TRUE(c.is_jbig());
  c.set(10);
  EXPECT_TRUE(c.is_jbig_color());
}

TEST_F(TiffHeaderTest, FreshHeaderIsAOneBitReversedGrayRawPage) {
  // 0x4949 is the "II" mark of a little-endian TIFF file and 0x4D4D the "MM" mark of a big-endian
  // one. The header keeps the mark, and is_little_endian() answers from it.
  RstTIFF6Header h(0x4949);
  EXPECT_EQ(h.compression.value(), 1u);
  EXPECT_EQ(h.photometric_interpretation, 0u);
  EXPECT_EQ(h.bits_per_sample, std::vector<uint16_t>{1});
  EXPECT_EQ(h.resolution_unit, 2u);
  // An unset resolution is 0 over 1 and not 0 over 0, so dividing it out is still defined.
  EXPECT_EQ(h.x_resolution, (RstRational{0, 1}));
  EXPECT_TRUE(h.is_little_endian());
  RstHeader out;
  h.rst_header(out);
  EXPECT_EQ(out.bits_per_sample, 1);
  EXPECT_EQ(out.samples_per_pixel, 1);
  EXPECT_EQ(out.data_form, RstDataForm::raw);
  EXPECT_EQ(out.color_type, RstColorType::default_gray_reverse());
  EXPECT_FALSE(out.colormap);
  EXPECT_TRUE(status.messages().empty());
  RstTIFFFXHeader fx(0x4D4D);
  EXPECT_FALSE(fx.is_little_endian());
  // -1 marks a value that was not given, because 0 is a meaningful count or code for these fields.
  EXPECT_EQ(fx.bad_fax_lines, -1);
  EXPECT_EQ(fx.clean_fax_data, -1);
  RstTIFFGlobalParameters g;
  EXPECT_EQ(g.mode_number, -1);
}

TEST_F(TiffHeaderTest, StripCountsAndRows) {
  RstTIFF6Header h(0x4949);
  h.image_length = 100;
  h.strip_offsets = {8};
  // The order of these two checks matters. The test sets no rows_per_strip, so the 100 read on the
  // next line is the image length that strip_count() filled in for a single strip.
  EXPECT_EQ(h.strip_count(), 1u);
  EXPECT_EQ(h.rows_per_strip, 100u);

  RstTIFF6Header three(0x4949);
  three.image_length = 100;
  three.rows_per_strip = 40;
  three.strip_offsets = {8, 100, 200};
  EXPECT_EQ(three.strip_count(), 3u);
  std::vector<uint32_t> rows;
  // 100 rows in strips of 40 leave 100 - 2 x 40 = 20 for the last strip.
  ASSERT_TRUE(three.strip_rows(rows));
  EXPECT_EQ(rows, (std::vector<uint32_t>{40, 40, 20}));

  // More strips than the rows need: the surplus strips get no rows instead of
  // a wrapped count.
  RstTIFF6Header surplus(0x4949);
  surplus.image_length = 10;
  surplus.rows_per_strip = 8;
  surplus.strip_offsets = {8, 16, 24, 32};
  // The first two strips use up the 10 rows as 8 + 2. The same vector is reused, so strip_rows()
  // must also replace the three counts left from the call above.
  ASSERT_TRUE(surplus.strip_rows(rows));
  EXPECT_EQ(rows, (std::vector<uint32_t>{8, 2, 0, 0}));

  RstTIFF6Header unknown(0x4949);
  // A length of 2^32 - 1 stands for an unknown height. Dividing it by 7 would ask for 613566757
  // strips; with no offsets listed the answer has to be 1.
  unknown.image_length = 0xFFFFFFFFu;
  unknown.rows_per_strip = 7;
  EXPECT_EQ(unknown.strip_count(), 1u);

  RstTIFFFXHeader fx(0x4949);
  fx.image_length = 100;
  fx.rows_per_strip = 7;
  // An explicit list of row counts overrides the division: 100 rows at 7 per strip would make 15
  // strips, but the list has three entries.
  fx.strip_row_counts = {10, 20, 30};
  EXPECT_EQ(fx.strip_count(), 3u);
}

TEST_F(TiffHeaderTest, RowSizeIsComputedInSixtyFourBits) {
  RstTIFF6Header h(0x4949);
  h.image_width = 1u << 29;
  h.samples_per_pixel = 3;
  h.bits_per_sample = {8, 8, 8};
  // The row has 2^29 x 24 = 3 x 2^32 bits, which in 32-bit arithmetic wraps to exactly 0. Only a
  // 64-bit product gives the right 1610612736 bytes.
  EXPECT_EQ(h.bytes_per_row(), uint64_t{3} << 29);
  h.image_width = 13;
  h.samples_per_pixel = 1;
  h.bits_per_sample = {1};
  // Rows are padded to whole bytes: 13 bits need (13 + 7) / 8 = 2 bytes.
  EXPECT_EQ(h.bytes_per_row(), 2u);
}

TEST_F(TiffHeaderTest, DataFormsBothWays) {
  // Several compressions share a form: 2 and 3 both give 1, and 6 and 7 both give 4. Bit 0 of
  // t4_options splits compression 3 into form 1 when clear and form 2 when set.
  struct Case {
    uint32_t compression, t4;
    int32_t form;
  } cases[] = {{1, 0, 0}, {2, 0, 1}, {3, 0, 1}, {3, 1, 2},  {4, 0, 3},     {5, 0, 12},
               {6, 0, 4}, {7, 0, 4}, {9, 0, 6}, {10, 0, 7}, {32773, 0, 10}};
  for (const Case& c : cases) {
    RstTIFF6Header h(0x4949);
    h.set_compression(c.compression);
    h.t4_options = c.t4;
    EXPECT_EQ(h.encode_type(), c.form) << c.compression;
  }
  EXPECT_TRUE(status.messages().empty());
  RstTIFF6Header h(0x4949);
  h.set_compression(8);
  // The 0 returned for an unread compression is also the form of uncompressed data, so the caller
  // can tell the two apart only by the report.
  EXPECT_EQ(h.encode_type(), 0);
  EXPECT_EQ(status.errors(),
            (std::vector<RstReport>{{-305, "RstTIFFHeader::encode_type() - compression 8 (Deflate) is not read"}}));

  // Writing is not the exact inverse of reading. Form 1 is written as compression 3 although 2
  // reads as form 1 too, form 4 becomes 7 and not 6, and forms 11 and 12 both become 5.
  struct Back {
    int32_t form;
    uint32_t compression, t4_bit;
  } back[] = {{0, 1, 0}, {1, 3, 0},  {2, 3, 1},      {3, 4, 0},  {4, 7, 0},
              {6, 9, 0}, {7, 10, 0}, {10, 32773, 0}, {11, 5, 0}, {12, 5, 0}};
  for (const Back& b : back) {
    RstTIFF6Header w(0x4949);
    // The bit starts out opposite to the expected one, so the check fails if set_encode_type()
    // leaves t4_options alone. Form 1 must clear a set bit, and form 2 must set a clear one.
    w.t4_options = b.t4_bit ? 0 : 1;
    w.set_encode_type(b.form);
    EXPECT_EQ(w.compression.value(), b.compression) << b.form;
    if (b.compression == 3) {
      EXPECT_EQ(w.t4_options & 1, b.t4_bit);
    }
  }
  RstTIFF6Header mh(0x4949);
  mh.set_encode_type(1);
  EXPECT_EQ(mh.compression.value(), 3u);
  EXPECT_EQ(mh.encode_type(), 1);
  // The report about compression 8 is still recorded and would spoil the exact list compared
  // below.
  status.clear();
  // Form 5 has no TIFF compression here. The call reports it and leaves the compression as the
  // earlier call set it.
  mh.set_encode_type(5);
  EXPECT_EQ(mh.compression.value(), 3u);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstWriteRasterOptionTIFF"}}));
}

TEST_F(TiffHeaderTest, CodingOptionsFromCompressionAndOptions) {
  // The k column follows the vertical resolution: 196 per inch gives 4, while 98 per inch, an
  // unset 0/1 and a zero denominator give 2. In t4 = 7, bit 0 selects two-dimensional coding, bit
  // 1 uncompressed mode and bit 2 byte-aligned line ends. In t6, the value 2 is the uncompressed
  // mode bit.
  struct Case {
    uint32_t compression, t4, t6;
    RstRational y;
    uint32_t unit;
    int32_t type, k, eol, byte_align, end_code, uncompressed;
  } cases[] = {
      {3, 1, 0, {196, 1}, 2, 2, 4, 1, 0, 1, 0}, {3, 1, 0, {98, 1}, 2, 2, 2, 1, 0, 1, 0},
      {3, 1, 0, {0, 1}, 2, 2, 2, 1, 0, 1, 0},   {3, 1, 0, {77, 1}, 3, 2, 2, 1, 0, 1, 0},
      {3, 1, 0, {500, 0}, 2, 2, 2, 1, 0, 1, 0}, {3, 7, 0, {196, 1}, 2, 2, 4, 1, 1, 1, 1},
      {3, 4, 0, {196, 1}, 2, 1, 0, 1, 1, 1, 0}, {2, 0, 0, {196, 1}, 2, 1, 0, 0, 1, 0, 0},
      {4, 0, 2, {196, 1}, 2, 3, 0, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    RstTIFF6Header h(0x4949);
    h.set_compression(c.compression);
    h.t4_options = c.t4;
    h.t6_options = c.t6;
    h.y_resolution = c.y;
    h.resolution_unit = c.unit;
    RstCountedPtr<RstCodingOption> option = h.coding_option();
    ASSERT_TRUE(option) << c.compression;
    EXPECT_EQ(option->encode_type(), c.type);
    auto* bw = dynamic_cast<RstCCITTBWOption*>(option.get());
    ASSERT_TRUE(bw);
    EXPECT_EQ(bw->end_code, c.end_code);
    EXPECT_EQ(bw->uncompressed_mode, c.uncompressed);
    // The line-end and k columns are compared only where the option has those fields. For other
    // rows they are fillers.
    if (auto* mh = dynamic_cast<RstMHOption*>(option.get())) {
      EXPECT_EQ(mh->eol, c.eol);
      EXPECT_EQ(mh->byte_align, c.byte_align);
      EXPECT_EQ(mh->reserved, 0);
    }
    if (auto* mr = dynamic_cast<RstMROption*>(option.get())) {
      EXPECT_EQ(mr->k, c.k);
    }
  }
  EXPECT_TRUE(status.messages().empty());
  // A null option is a normal answer for these compressions, as they have no settings to carry, so
  // it must come without a report.
  for (uint32_t none : {1u, 5u, 9u, 10u, 32773u}) {
    RstTIFF6Header h(0x4949);
    h.set_compression(none);
    EXPECT_FALSE(h.coding_option()) << none;
  }
  EXPECT_TRUE(status.messages().empty());
  RstTIFF6Header bad(0x4949);
  bad.set_compression(4);
  // The reference held here keeps the first option alive, so the pointer comparison below cannot
  // match a new object at a reused address. After the failure the call still returns the option it
  // made for compression 4, along with the report.
  RstCountedPtr<RstCodingOption> kept = bad.coding_option();
  bad.set_compression(8);
  EXPECT_EQ(bad.coding_option().get(), kept.get());
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-1, "RstTIFFHeader::coding_option()"}}));
}

TEST_F(TiffHeaderTest, JpegCodingOptionsCarryTheColourTypeAndThePageTables) {
  RstTIFF6Header old_style(0x4949);
  old_style.set_compression(6);
  old_style.photometric_interpretation = 6;
  // The set is present but empty. What counts is that it is not null, so the null check further
  // down shows that compression 6 leaves it out.
  old_style.jpeg_tables.reset(new RstJPEGTables(RstJPEGQTableArray(), RstHuffmanTableArray(), RstHuffmanTableArray()));
  RstCountedPtr<RstCodingOption> option = old_style.coding_option();
  auto* jpeg = dynamic_cast<RstJPEGOption*>(option.get());
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->encode_type(), 4);
  EXPECT_EQ(jpeg->color_type, RstColorType::default_ycbcr());
  EXPECT_FALSE(jpeg->tables);  // old-style pages carry no table set

  RstTIFF6Header new_style(0x4949);
  new_style.set_compression(7);
  new_style.photometric_interpretation = 1;
  option = new_style.coding_option();
  jpeg = dynamic_cast<RstJPEGOption*>(option.get());
  ASSERT_TRUE(jpeg);
  EXPECT_FALSE(jpeg->tables);
  EXPECT_EQ(jpeg->color_type, RstColorType::default_gray());

  RstJPEGQTableArray q;
  uint8_t values[64] = {16, 11, 10};
  q[0].reset(new RstJPEGQTable(values, false));
  new_style.jpeg_tables.reset(new RstJPEGTables(q, RstHuffmanTableArray(), RstHuffmanTableArray()));
  // Asking again after the tables were added has to show them, so an option made earlier must not
  // be returned with its old null tables.
  option = new_style.coding_option();
  jpeg = dynamic_cast<RstJPEGOption*>(option.get());
  ASSERT_TRUE(jpeg && jpeg->tables);
  // The pointers are compared: the option shares the page's table and does not copy its values.
  EXPECT_EQ(jpeg->tables->quantization[0].get(), new_style.jpeg_tables->quantization[0].get());
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(TiffHeaderTest, ColourTypesOfPhotometricInterpretation) {
  // The sample count decides where a code is ambiguous: 5 is CMY with three samples and CMYK with
  // four, and 8 and 10 mean lightness only with one sample and Lab with three.
  struct Case {
    uint32_t photometric, samples;
    bool color_map;
    RstColorType* type;
  } cases[] = {
      {0, 1, false, RstColorType::default_gray_reverse()},
      {1, 1, false, RstColorType::default_gray()},
      {4, 1, false, RstColorType::default_gray()},
      {2, 3, false, RstColorType::default_rgb()},
      {3, 1, true, RstColorType::default_rgb()},
      {5, 3, false, RstColorType::default_cmy()},
      {5, 4, false, RstColorType::default_cmyk()},
      {6, 3, false, RstColorType::default_ycbcr()},
      {8, 1, false, RstColorType::icc_lstar()},
      {8, 3, false, RstColorType::icc_lab()},
      {9, 1, true, RstColorType::icc_lab()},
      {10, 1, false, RstColorType::icc_lstar()},
      {10, 3, false, RstColorType::itu_lab()},
  };
  for (const Case& c : cases) {
    RstTIFF6Header h(0x4949);
    h.photometric_interpretation = c.photometric;
    h.samples_per_pixel = c.samples;
    if (c.color_map) h.color_map.assign(6, 0);
    EXPECT_EQ(h.rst_color_type(), c.type) << c.photometric << " " << c.samples;
  }
  EXPECT_TRUE(status.messages().empty());
  // Unsupported codes yield null and one report apiece, so the caller has to check the pointer.
  for (uint32_t bad : {7u, 11u, 32844u}) {
    RstTIFF6Header h(0x4949);
    h.photometric_interpretation = bad;
    EXPECT_EQ(h.rst_color_type(), nullptr);
  }
  EXPECT_EQ(status.errors().size(), 3u);
  EXPECT_EQ(status.errors()[0], (RstReport{-304, "RstReadTIFFHeader::rst_header()"}));
}

TEST_F(TiffHeaderTest, PhotometricOfAColourType) {
  RstHeader h;
  struct Case {
    RstColorType* type;
    bool colormap;
    uint32_t photometric;
  } cases[] = {{RstColorType::s_rgb(), false, 2},    {RstColorType::s_rgb(), true, 3},
               {RstColorType::s_cmyk(), false, 5},   {RstColorType::cmy(), false, 5},
               {RstColorType::s_ycbcr(), false, 6},  {RstColorType::icc_lstar(), false, 10},
               {RstColorType::s_gray(), false, 1},   {RstColorType::s_gray_reverse(), false, 0},
               {RstColorType::itu_lab(), false, 10}, {RstColorType::icc_lab(), false, 9}};
  for (const Case& c : cases) {
    h.color_type = c.type;
    // The header is reused between rows, so the colormap is set or cleared in each round. One left
    // over from the palette row would change the later answers.
    h.colormap.reset(c.colormap ? new RstColormap(8, 3, 2) : nullptr);
    EXPECT_EQ(RstTIFF6Header::photometric(h), c.photometric);
  }
  EXPECT_TRUE(status.messages().empty());
  h.color_type = RstColorType::hsl();
  // A colour type without a TIFF code still returns a usable value, 2 for RGB, so only the report
  // tells that it is a fallback.
  EXPECT_EQ(RstTIFF6Header::photometric(h), 2u);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-304, "RstTIFFHeader::encode_type()"}}));
}

TEST_F(TiffHeaderTest, ColormapFromColorMapAndBack) {
  RstTIFF6Header h(0x4949);
  h.photometric_interpretation = 3;
  h.bits_per_sample = {8};
  h.color_map.resize(768);
  // The ramp gives neighbouring entries different values and stays within 16 bits: 767 x 85 =
  // 65195.
  for (size_t i = 0; i < 768; ++i) h.color_map[i] = uint16_t(i * 85);
  RstCountedPtr<RstColormap> map = h.rst_colormap();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->entries(), 256);
  EXPECT_EQ(map->bits(), 8);
  EXPECT_EQ(map->channels(), 3);
  EXPECT_EQ(map->data()[0], uint8_t((0 * 85) >> 8));
  // The tag stores whole channels one after another, while the map interleaves them. Green of
  // entry 0 is therefore value 256 of the tag: 256 x 85 = 21760, whose high byte is 85.
  EXPECT_EQ(map->data()[1], uint8_t((256 * 85) >> 8));
  EXPECT_EQ(map->data()[2], uint8_t((512 * 85) >> 8));
  EXPECT_EQ(map->data()[3 * 7 + 1], uint8_t(((256 + 7) * 85) >> 8));
  EXPECT_EQ(h.rst_colormap().get(), map.get());  // kept once made
  RstHeader out;
  h.rst_header(out);
  EXPECT_EQ(out.colormap.get(), map.get());

  RstTIFF6Header w(0x4949);
  w.bits_per_sample = {8};
  w.rst_colormap(map);
  ASSERT_EQ(w.color_map.size(), 768u);
  // Going back, 8 bits widen to 16 by a factor of 257, which maps 255 to the full 65535. A plain
  // shift would stop at 65280.
  for (size_t i = 0; i < 256; ++i)
    for (size_t c = 0; c < 3; ++c) ASSERT_EQ(w.color_map[c * 256 + i], map->data()[3 * i + c] * 257);
  EXPECT_TRUE(status.messages().empty());

  RstTIFF6Header no_bits(0x4949);
  no_bits.bits_per_sample.clear();
  // The sample depth must be set before the map. Without it the call reports -5 and leaves
  // color_map empty.
  no_bits.rst_colormap(map);
  EXPECT_TRUE(no_bits.color_map.empty());
  RstCountedPtr<RstColormap> four(new RstColormap(4, 3, 2));
  w.rst_colormap(four);
  EXPECT_EQ(status.errors(),
            (std::vector<RstReport>{{-5, "RstTIFFHeader::rst_colormap() - bits_per_sample must be set before."},
                                    {-50, "RstTIFFHeader::rst_colormap()"}}));
}

TEST_F(TiffHeaderTest, ShortColorMapGivesEveryIndexAnEntry) {
  // A 4-bit palette whose ColorMap holds only two entries per channel: the
  // map still has 16 entries, the uncovered ones black, and it is reported.
  RstTIFF6Header h(0x4949);
  h.photometric_interpretation = 3;
  h.bits_per_sample = {4};
  // Six values over three channels make two per channel, so the channel step is 2 and not 16: reds
  // FF00 and 1000, greens 2000 and 3000, blues 4000 and 5000. Entry 0 becomes FF 20 40.
  h.color_map = {0xFF00, 0x1000, 0x2000, 0x3000, 0x4000, 0x5000};
  RstCountedPtr<RstColormap> map = h.rst_colormap();
  ASSERT_TRUE(map);
  EXPECT_EQ(map->entries(), 16);
  EXPECT_EQ(map->data()[0], 0xFF);
  EXPECT_EQ(map->data()[1], 0x20);
  EXPECT_EQ(map->data()[2], 0x40);
  EXPECT_EQ(map->data()[3], 0x10);
  for (int i = 6; i < 48; ++i) EXPECT_EQ(map->data()[i], 0) << i;
  EXPECT_EQ(status.messages(), (std::vector<RstReport>{{13, "RstTIFFHeader::rst_colormap()"}}));
}

TEST_F(TiffHeaderTest, DifferingBitsPerSampleAreReportedOnce) {
  RstTIFF6Header h(0x4949);
  h.photometric_interpretation = 2;
  h.samples_per_pixel = 3;
  h.bits_per_sample = {8, 8, 16};
  RstHeader out;
  h.rst_header(out);
  // The conversion goes on with the first sample's depth after the report, and three samples still
  // make a single report.
  EXPECT_EQ(out.bits_per_sample, 8);
  EXPECT_EQ(status.errors(),
            (std::vector<RstReport>{{-303, "RstTIFFHeader::rst_header() - can't convert TIFFHeader to RstHeader"}}));
}

TEST_F(TiffHeaderTest, TileSpecsOfStripsJpegAndTiles) {
  RstTIFF6Header strips(0x4949);
  strips.image_width = 64;
  strips.image_length = 100;
  strips.rows_per_strip = 40;
  strips.strip_offsets = {100, 200, 300};
  strips.strip_byte_counts = {10, 20, 30};
  RstCountedPtr<RstTileSpecArray> specs = strips.tile_specs();
  ASSERT_TRUE(specs);
  ASSERT_EQ(specs->size(), 3u);
  // The fields run byte count, width, rows, offset. The last strip has 100 - 2 x 40 = 20 rows.
  EXPECT_EQ((*specs)[0], (RstTileSpec{10, 64, 40, 100}));
  EXPECT_EQ((*specs)[2], (RstTileSpec{30, 64, 20, 300}));
  EXPECT_EQ(strips.tile_specs().get(), specs.get());

  RstTIFF6Header jpeg(0x4949);
  jpeg.set_compression(6);
  jpeg.image_width = 30;
  jpeg.image_length = 20;
  jpeg.jpeg_interchange_format = 500;
  jpeg.jpeg_interchange_format_length = 1234;
  jpeg.strip_offsets = {600, 700};
  specs = jpeg.tile_specs();
  ASSERT_TRUE(specs);
  ASSERT_EQ(specs->size(), 1u);
  // An interchange stream takes precedence over the strips: one tile covers the whole 30 x 20
  // image, and the two strip offsets are ignored.
  EXPECT_EQ((*specs)[0], (RstTileSpec{1234, 30, 20, 500}));

  RstTIFF6Header none(0x4949);
  specs = none.tile_specs();
  // A page without strips gives an empty array, whereas a refused tiled page gives null, so
  // callers must tell the two apart.
  ASSERT_TRUE(specs);
  EXPECT_EQ(specs->size(), 0u);
  EXPECT_TRUE(status.messages().empty());

  RstTIFF6Header tiled(0x4949);
  tiled.tile_width = 256;
  EXPECT_FALSE(tiled.tile_specs());
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-50, "RstTIFF6Header::tile_specs() - tiling is not supported"}}));
}

TEST_F(TiffHeaderTest, NoMemoryForDerivedViewsIsReported) {
  RstTIFF6Header h(0x4949);
  h.photometric_interpretation = 3;
  h.bits_per_sample = {8};
  h.color_map.assign(768, 0x8000);
  h.image_length = 10;
  h.strip_offsets = {8, 20};
  // Compression 4 is chosen because it has a coding option. With compression 1 the call would
  // return null even when memory is available.
  h.set_compression(4);
  EXPECT_TRUE(pk::test::fail_allocation(1, [&] { EXPECT_FALSE(h.rst_colormap()); }));
  EXPECT_TRUE(pk::test::fail_allocation(1, [&] { EXPECT_FALSE(h.tile_specs()); }));
  EXPECT_TRUE(pk::test::fail_allocation(1, [&] { EXPECT_FALSE(h.coding_option()); }));
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-1, "RstTIFFHeader::rst_colormap()"},
                                                     {-1, "RstReadTIFFHeader::tile_specs()"},
                                                     {-1, "RstTIFFHeader::coding_option()"}}));
  // Nothing was kept: the next calls make their views.
  EXPECT_TRUE(h.rst_colormap());
  EXPECT_TRUE(h.tile_specs());
  EXPECT_TRUE(h.coding_option());
}

TEST(TiffTileSpecTest, ConstructorsNeverReadPastTheirLists) {
  // The lists are offsets, byte counts, width and rows. Their lengths differ on purpose: the
  // offsets fix the number of tiles, and a missing byte count or row count becomes 0.
  RstTileSpecArray short_lists({10, 20, 30}, {5}, 8, std::vector<uint32_t>{4, 4});
  ASSERT_EQ(short_lists.size(), 3u);
  EXPECT_EQ(short_lists[1], (RstTileSpec{0, 8, 4, 20}));
  EXPECT_EQ(short_lists[2], (RstTileSpec{0, 8, 0, 30}));
  // This form takes no offsets, so they are 0. The sizes are those of 1-bit rows: 1728 / 8 x 64 =
  // 13824 bytes.
  RstTileSpecArray writer({13824, 7776}, 1728, std::vector<uint32_t>{64, 36});
  EXPECT_EQ(writer[0], (RstTileSpec{13824, 1728, 64, 0}));
  EXPECT_EQ(writer[1], (RstTileSpec{7776, 1728, 36, 0}));
  RstTileSpecArray page({999}, 40, 50u);
  EXPECT_EQ(page[0], (RstTileSpec{999, 40, 50, 0}));
  RstTileSpecArray copy(writer);
  EXPECT_EQ(copy[1], writer[1]);
  RstTileSpecArray empty(std::vector<uint32_t>{}, {}, 8, std::vector<uint32_t>{});
  EXPECT_EQ(empty.size(), 0u);
}

TEST_F(TiffHeaderTest, ResolutionInDotsPerInch) {
  // 80 per centimetre is 203.2 per inch and gives 203, and 401/2 = 200.5 rounds up to 201. Unit 1
  // names no length, so it gives 0, as does a zero denominator.
  struct Case {
    RstRational r;
    uint32_t unit;
    int64_t dpi;
  } cases[] = {{{200, 1}, 2, 200}, {{80, 1}, 3, 203}, {{200, 1}, 1, 0},
               {{401, 2}, 2, 201}, {{200, 0}, 2, 0},  {{0, 0}, 3, 0}};
  for (const Case& c : cases) {
    RstTIFF6Header h(0x4949);
    h.x_resolution = c.r;
    h.y_resolution = c.r;
    h.resolution_unit = c.unit;
    EXPECT_EQ(h.x_resolution_dpi(), c.dpi);
    EXPECT_EQ(h.y_resolution_dpi(), c.dpi);
  }
}

TEST_F(TiffHeaderTest, MixedRasterLayersAndProfiles) {
  RstTIFFFXHeader h(0x4949);
  h.image_layer = {2, 1};
  // Layer 2 alone does not make a mask; bit 4 of new_subfile_type (0x10) has to be set too. The
  // background and foreground layers are recognised without that bit.
  EXPECT_FALSE(h.is_mrc_mask());
  h.new_subfile_type = 0x10;
  EXPECT_TRUE(h.is_mrc_mask() && h.is_profile_m());
  h.image_layer = {1, 1};
  EXPECT_TRUE(h.is_mrc_background());
  h.new_subfile_type = 0;
  EXPECT_TRUE(h.is_mrc_background());
  h.image_layer = {3, 1};
  EXPECT_TRUE(h.is_mrc_foreground());
  h.image_layer.clear();
  h.set_compression(3);
  EXPECT_TRUE(h.is_profile_s());
  h.t4_options = 1;
  // The same bit of t4_options that selects two-dimensional coding moves a page from profile S to
  // profile F.
  EXPECT_TRUE(h.is_profile_f() && !h.is_profile_s());
  h.set_compression(9);
  EXPECT_TRUE(h.is_profile_j());
  h.set_compression(10);
  EXPECT_TRUE(h.is_profile_l());
  h.set_compression(7);
  EXPECT_TRUE(h.is_profile_c());
  // Naming a layer takes the page out of profile C, though its compression is still 7.
  h.image_layer = {3, 1};
  EXPECT_FALSE(h.is_profile_c());
}

TEST_F(TiffHeaderTest, EqualityComparesTheListedFields) {
  RstTIFFFXHeader a(0x4949), b(0x4D4D);
  // The casts select the base comparison. The two headers differ in byte order, which therefore
  // does not count.
  EXPECT_TRUE(static_cast<RstTIFF6Header&>(a) == static_cast<RstTIFF6Header&>(b));
  // TIFF-FX headers are equal only with equal global parameters.
  EXPECT_FALSE(a == b);
  // The two sets are separate objects with default contents, so equality here has to compare
  // contents and not pointers.
  a.global_parameters.reset(new RstTIFFGlobalParameters);
  b.global_parameters.reset(new RstTIFFGlobalParameters);
  EXPECT_TRUE(a == b);
  b.global_parameters->version_year = {'1', '9', '9', '8'};
  EXPECT_FALSE(a == b);
  b.global_parameters->version_year.clear();
  // Fields outside the comparison do not count, fields inside it do.
  b.strip_offsets = {1, 2};
  b.y_position = {5, 1};
  b.status = -3;
  EXPECT_TRUE(a == b);
  b.jpeg_tables_offset = 9;
  EXPECT_FALSE(a == b);
  // The offset is put back so that the decode array is the only difference left for the last
  // check.
  b.jpeg_tables_offset = 0;
  b.decode = {RstDecodePair{{0, 1}, {100, 1}}};
  EXPECT_TRUE(a != b);
}

}  // namespace
