// The TIFF 6.0 tag reader: the tag table, type checks, ReferenceBlackWhite and
// the consistency step's checks with their texts, codes and repairs.
#include "raster/formats/tiff/rst_tiff_ifd_reader.h"

#include <gtest/gtest.h>

#include "raster/codecs/jpeg/rst_jpeg_option.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/formats/tiff/rst_tiff_jpeg_stream.h"
#include "../tiff_reader_support.h"

namespace {

// Pages come from basic_page(), changed by with() and without(), and read_ifd() reads them at a
// given check level. The inherited recorder then shows which reports the read made.
class TiffIFDReaderTest : public RstStatusTest {};

// These two texts stand at file scope, while the texts used by a single test are local to it.
// Reports are compared as whole strings, so a change of wording in the reader has to be repeated
// here.
const char* const rows_text = "RstTIFF6IFDReader::validate_consistency() - rows_per_strip conflicts with image_length.";
const char* const photometric_text =
    "RstTIFF6IFDReader::validate_consistency() - photometric_interpretation conflicts with the nested image's one.";

// The page has to be consistent as well as complete, because at level 2 the reader may repair
// fields after it has stored them. Two strips of 15 rows cover the 30 rows, and 40 x 3 x 15 = 1800
// matches both byte counts. Change one of these values and the others must follow, or the final
// list of reports will differ.
TEST_F(TiffIFDReaderTest, EveryTagOfTheTableLandsInItsField) {
  auto h = read_ifd({TiffEntry::longs(254, {2}),
                     TiffEntry::shorts(255, {3}),
                     TiffEntry::shorts(256, {40}),
                     TiffEntry::longs(257, {30}),
                     TiffEntry::shorts(258, {8, 8, 8}),
                     TiffEntry::shorts(259, {32773}),
                     TiffEntry::shorts(262, {2}),
                     TiffEntry::shorts(263, {2}),
                     TiffEntry::shorts(264, {4}),
                     TiffEntry::shorts(265, {5}),
                     TiffEntry::shorts(266, {2}),
                     TiffEntry::ascii(269, std::string("doc\0", 4)),
                     TiffEntry::ascii(270, std::string("description\0", 12)),
                     TiffEntry::ascii(271, "mk"),
                     TiffEntry::ascii(272, "model", 1),
                     TiffEntry::longs(273, {100, 200}),
                     TiffEntry::shorts(274, {3}),
                     TiffEntry::shorts(277, {3}),
                     TiffEntry::shorts(278, {15}),
                     TiffEntry::longs(279, {1800, 1800}),
                     TiffEntry::shorts(280, {1, 2, 3}),
                     TiffEntry::shorts(281, {250, 251, 252}),
                     TiffEntry::rational(282, 300, 1),
                     TiffEntry::rational(283, 600, 2),
                     TiffEntry::shorts(284, {1}),
                     TiffEntry::ascii(285, "page"),
                     TiffEntry::rational(286, 1, 2),
                     TiffEntry::rational(287, 3, 4),
                     TiffEntry::longs(288, {77, 78}),
                     TiffEntry::longs(289, {99}),
                     TiffEntry::shorts(290, {3}),
                     TiffEntry::shorts(291, {9, 10}),
                     TiffEntry::longs(292, {5}),
                     TiffEntry::longs(293, {2}),
                     TiffEntry::shorts(296, {3}),
                     TiffEntry::shorts(297, {1, 4}),
                     TiffEntry::shorts(301, {11, 12, 13}),
                     TiffEntry::ascii(305, "sw"),
                     TiffEntry::ascii(306, "2026:01:02 03:04:05"),
                     TiffEntry::ascii(315, "me"),
                     TiffEntry::ascii(316, "host"),
                     TiffEntry::shorts(317, {2}),
                     TiffEntry::typed(318, 5, {313, 1000, 329, 1000}),
                     TiffEntry::typed(319, 5, {64, 100, 33, 100}),
                     TiffEntry::shorts(321, {1, 254}),
                     TiffEntry::longs(330, {0}),
                     TiffEntry::shorts(332, {1}),
                     TiffEntry::ascii(333, "cyan"),
                     TiffEntry::shorts(334, {4}),
                     TiffEntry::typed(336, 1, {0, 255}),
                     TiffEntry::ascii(337, "printer"),
                     TiffEntry::shorts(338, {2}),
                     TiffEntry::shorts(339, {1, 1, 1}),
                     TiffEntry::longs(340, {0, 1, 2}),
                     TiffEntry::longs(341, {9, 9, 9}),
                     TiffEntry::shorts(342, {0, 1, 2, 3, 4, 5}),
                     TiffEntry::shorts(512, {14}),
                     TiffEntry::longs(513, {0}),
                     TiffEntry::longs(514, {0}),
                     TiffEntry::shorts(515, {8}),
                     TiffEntry::shorts(517, {1}),
                     TiffEntry::shorts(518, {0}),
                     TiffEntry::longs(519, {1000}),
                     TiffEntry::longs(520, {2000}),
                     TiffEntry::longs(521, {3000}),
                     TiffEntry::typed(529, 5, {299, 1000, 587, 1000, 114, 1000}),
                     TiffEntry::shorts(530, {2, 1}),
                     TiffEntry::shorts(531, {2}),
                     TiffEntry::ascii(33432, "(c)"),
                     TiffEntry::ascii(34675, std::string("icc\0data", 8), 7)},
                    2);
  EXPECT_EQ(h->new_subfile_type, 2u);
  EXPECT_EQ(h->subfile_type, 3u);
  EXPECT_EQ(h->image_width, 40u);
  EXPECT_EQ(h->image_length, 30u);
  EXPECT_EQ(h->bits_per_sample, (std::vector<uint16_t>{8, 8, 8}));
  EXPECT_EQ(h->compression.value(), 32773u);
  EXPECT_EQ(h->threshholding, 2u);
  EXPECT_EQ(h->cell_width, 4u);
  EXPECT_EQ(h->cell_length, 5u);
  EXPECT_EQ(h->fill_order, 2u);
  // The terminating NUL counts in the stored length but must not end up in the string. Values
  // stored without a terminator, such as the make, are read in full as well.
  EXPECT_EQ(h->document_name, "doc");
  EXPECT_EQ(h->image_description, "description");
  EXPECT_EQ(h->make, "mk");
  EXPECT_EQ(h->model, "model");
  EXPECT_EQ(h->strip_offsets, (std::vector<uint32_t>{100, 200}));
  EXPECT_EQ(h->orientation, 3u);
  EXPECT_EQ(h->rows_per_strip, 15u);
  EXPECT_EQ(h->min_sample_value, (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(h->max_sample_value, (std::vector<uint16_t>{250, 251, 252}));
  EXPECT_EQ(h->x_resolution, (RstRational{300, 1}));
  // The fraction stays as the file has it: 600/2 is not reduced to 300/1.
  EXPECT_EQ(h->y_resolution, (RstRational{600, 2}));
  EXPECT_EQ(h->page_name, "page");
  EXPECT_EQ(h->x_position, (RstRational{1, 2}));
  EXPECT_EQ(h->y_position, (RstRational{3, 4}));
  // The entry holds two values, 77 and 78, but the field has room for one, and the first is kept.
  EXPECT_EQ(h->free_offsets, 77u);
  EXPECT_EQ(h->free_byte_counts, 99u);
  EXPECT_EQ(h->gray_response_unit, 3u);
  EXPECT_EQ(h->gray_response_curve, (std::vector<uint16_t>{9, 10}));
  EXPECT_EQ(h->t4_options, 5u);
  EXPECT_EQ(h->t6_options, 2u);
  EXPECT_EQ(h->resolution_unit, 3u);
  EXPECT_EQ(h->page_number, (std::vector<uint16_t>{1, 4}));
  EXPECT_EQ(h->transfer_function, (std::vector<uint16_t>{11, 12, 13}));
  EXPECT_EQ(h->software, "sw");
  EXPECT_EQ(h->date_time, "2026:01:02 03:04:05");
  EXPECT_EQ(h->artist, "me");
  EXPECT_EQ(h->host_computer, "host");
  EXPECT_EQ(h->predictor, 2);
  EXPECT_EQ(h->white_point, (std::vector<RstRational>{{313, 1000}, {329, 1000}}));
  EXPECT_EQ(h->primary_chromaticities, (std::vector<RstRational>{{64, 100}, {33, 100}}));
  EXPECT_EQ(h->halftone_hints, (std::vector<uint16_t>{1, 254}));
  EXPECT_EQ(h->sub_ifds, std::vector<uint32_t>{0});
  EXPECT_EQ(h->ink_set, 1);
  EXPECT_EQ(h->ink_names, "cyan");
  EXPECT_EQ(h->number_of_inks, 4u);
  // These were stored as single bytes and are widened to 16 bits one by one.
  EXPECT_EQ(h->dot_range, (std::vector<uint16_t>{0, 255}));
  EXPECT_EQ(h->target_printer, "printer");
  EXPECT_EQ(h->extra_samples, std::vector<uint16_t>{2});
  EXPECT_EQ(h->sample_format, (std::vector<uint16_t>{1, 1, 1}));
  EXPECT_EQ(h->s_min_sample_value, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(h->s_max_sample_value, (std::vector<uint32_t>{9, 9, 9}));
  EXPECT_EQ(h->transfer_range, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(h->jpeg_proc, 14u);
  EXPECT_EQ(h->jpeg_restart_interval, 8u);
  EXPECT_EQ(h->jpeg_lossless_predictors, std::vector<uint16_t>{1});
  EXPECT_EQ(h->jpeg_point_transforms, std::vector<uint16_t>{0});
  EXPECT_EQ(h->jpeg_q_tables, std::vector<uint32_t>{1000});
  EXPECT_EQ(h->jpeg_dc_tables, std::vector<uint32_t>{2000});
  EXPECT_EQ(h->jpeg_ac_tables, std::vector<uint32_t>{3000});
  EXPECT_EQ(h->ycbcr_coefficients, (std::vector<RstRational>{{299, 1000}, {587, 1000}, {114, 1000}}));
  EXPECT_EQ(h->ycbcr_subsampling, (std::vector<uint16_t>{2, 1}));
  EXPECT_EQ(h->ycbcr_positioning, 2u);
  EXPECT_EQ(h->copyright, "(c)");
  // Unlike the text tags, the profile is binary, so the zero in its middle must not cut it short:
  // all 8 bytes are expected.
  EXPECT_EQ(h->icc_profile, (std::vector<uint8_t>{'i', 'c', 'c', 0, 'd', 'a', 't', 'a'}));
  // Only the tolerated BYTE type of Model was reported, named.
  EXPECT_EQ(status.messages(),
            (std::vector<RstReport>{{13, "RstTIFFIFDReader::check_tag_type() - tag 272 has field type 1"}}));
}

TEST_F(TiffIFDReaderTest, TypeChecksWarnOrFailButStoreTheValue) {
  // Tag 254 should be LONG. A SHORT is tolerated with the warning 13, and the value 1 is stored.
  auto h = read_ifd(with(basic_page(), {TiffEntry::shorts(254, {1})}), 2);
  EXPECT_EQ(h->new_subfile_type, 1u);
  EXPECT_EQ(status.messages(),
            (std::vector<RstReport>{{13, "RstTIFFIFDReader::check_tag_type() - tag 254 has field type 3"}}));
  status.clear();
  h = read_ifd(with(basic_page(), {TiffEntry::ascii(256, std::string("\x09\0\0\0", 4), 1)}), 2);
  // For the width a BYTE type is an error, -13, yet the field still receives the 9. A bad type
  // alone does not keep the value out of the header.
  EXPECT_EQ(h->image_width, 9u);
  EXPECT_EQ(status.errors(),
            (std::vector<RstReport>{{-13, "RstTIFFIFDReader::check_tag_type() - tag 256 has field type 1"}}));
  // Unknown field types pass where LONG does.
  status.clear();
  // The entry is built by hand with field type 99, count 1 and value 21, as 99 is not a type that
  // TIFF defines.
  h = read_ifd(with(basic_page(), {TiffEntry::raw_entry(256, 99, 1, 21)}), 2);
  EXPECT_EQ(h->image_width, 21u);
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(TiffIFDReaderTest, PrivateTagsArePassedOver) {
  // read_ifd() hands back the reader's result through its last argument. Nonzero means that the
  // read succeeded, so unknown tags must neither fail the page nor disturb its other fields.
  uint32_t result = 0;
  auto h = read_ifd(with(basic_page(), {TiffEntry::longs(50000, {1}), TiffEntry::ascii(65000, "x")}), 3, &result);
  EXPECT_NE(result, 0u);
  EXPECT_EQ(h->image_width, 16u);
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(TiffIFDReaderTest, ReferenceBlackWhiteKeepsBothFormsInStep) {
  // The numbers are pairs of numerator and denominator, so twelve of them make six fractions, the
  // last with a zero denominator.
  auto h = read_ifd(with(basic_page(), {TiffEntry::typed(532, 5, {0, 1, 255, 1, 128, 1, 511, 2, 3, 2, 7, 0})}), 2);
  EXPECT_EQ(h->reference_black_white, (std::vector<RstRational>{{0, 1}, {255, 1}, {128, 1}, {511, 2}, {3, 2}, {7, 0}}));
  // The whole-number form rounds halves up: 511/2 = 255.5 gives 256 and 3/2 = 1.5 gives 2. The
  // fraction 7/0 gives 0 instead of a division by zero.
  EXPECT_EQ(h->reference_black_white_rounded, (std::vector<uint32_t>{0, 255, 128, 256, 2, 0}));
  // Given as LONG values, the tag fills the whole-number list directly, and the fractions are made
  // from it with denominator 1.
  h = read_ifd(with(basic_page(), {TiffEntry::longs(532, {0, 255, 128})}), 2);
  EXPECT_EQ(h->reference_black_white_rounded, (std::vector<uint32_t>{0, 255, 128}));
  EXPECT_EQ(h->reference_black_white, (std::vector<RstRational>{{0, 1}, {255, 1}, {128, 1}}));
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(TiffIFDReaderTest, LevelsChooseHowMuchIsChecked) {
  std::vector<TiffEntry> page = without(basic_page(), {282, 283});
  // An entry with no values separates the tag being present from its having content. The field
  // stays empty unless a later step supplies the default.
  page.push_back(TiffEntry::shorts(258, {}));
  // Level -1 leaves the fields as read, and level 0 already supplies the one-bit default without a
  // report. The missing resolutions are reported at level 2, so the same page gives three
  // different outcomes.
  auto h = read_ifd(page, -1);
  EXPECT_TRUE(h->bits_per_sample.empty());
  h = read_ifd(page, 0);
  EXPECT_EQ(h->bits_per_sample, std::vector<uint16_t>{1});
  EXPECT_TRUE(status.messages().empty());
  h = read_ifd(page, 2);
  EXPECT_EQ(status.messages(),
            (std::vector<RstReport>{{100, "RstTIFF6IFDReader::validate_consistency() - no x_resolution."},
                                    {100, "RstTIFF6IFDReader::validate_consistency() - no y_resolution."}}));
}

// One page of the table and what reading it must give. The page is basic_page() without the
// dropped tags and with the extra ones; the name shows up in failure output.
struct CheckCase {
  const char* name;
  std::vector<TiffEntry> extra;
  // These tags are taken out before the extra ones go in, so a row can drop the strips and put
  // tiles in their place.
  std::vector<uint16_t> dropped;
  // The level changes the outcome and not just the amount of checking: the same rows_per_strip
  // conflict is a warning that is repaired at level 2, but an error that fails the read at level
  // 1.
  int32_t level;
  // The complete list in order. An additional report fails the row, and an empty list demands
  // silence.
  std::vector<RstReport> reports;
  // Kept apart from the reports because the two do not follow from each other: a page with no
  // width and no length records two negative codes and still counts as read.
  bool read_ok;
};

TEST_F(TiffIFDReaderTest, ConsistencyChecksReportTheirTextsAtTheirLevels) {
  const char* no_x = "RstTIFF6IFDReader::validate_consistency() - no x_resolution.";
  // A Separated page with two samples draws this report alone, since its four depths fit the
  // corrected count. An RGB page with no sample count and a single depth draws this one and the
  // next, because the corrected three samples no longer match the one depth.
  const char* samples =
      "RstTIFF6IFDReader::validate_consistency() - samples_per_pixel doesn't exist or conflicts with "
      "photometric_interpretation.";
  const char* bits =
      "RstTIFF6IFDReader::validate_consistency() - bits_per_sample doesn't exist or conflicts with samples_per_pixel.";
  // CCITT coding works on one-bit pixels, so a depth of 8 with compression 3 is a conflict that
  // the later repair test sees corrected to 1.
  const char* bits_compression =
      "RstTIFF6IFDReader::validate_consistency() - bits_per_sample conflicts with compression.";
  // The layout matters only with more than one sample. A gray page marked as planar holds the same
  // bytes either way and passes without a report.
  const char* planar =
      "RstTIFF6IFDReader::validate_consistency() - planar_configuration conflicts with other attributes.";
  const char* counts = "RstTIFF6IFDReader::validate_consistency() - invalid strip_byte_counts.";
  // In the row that draws this text the stream starts at 4 and has 2 bytes, so it ends at 6, while
  // the strip begins at 8. The length cannot be put right there, and the read fails. The
  // interchange test further down shows the repairable case, 4 + 4 = 8.
  const char* wrong =
      "RstTIFF6IFDReader::validate_consistency() - jpeg_interchange_format_length is too small or something wrong.";
  const char* plain = "RstTIFF6IFDReader::validate_consistency()";
  // The strip size decides whether a fourth RGB sample is real. The page has 16 x 8 = 128 pixels,
  // so 512 bytes hold four samples per pixel and the count stays, while 384 bytes hold three. With
  // 384 and no ExtraSamples tag the count is reported, and so are the four depths that no longer
  // match it.
  std::vector<CheckCase> cases = {
      {"clean page", {}, {}, 3, {}, true},
      {"RowsPerStrip absent, one strip", {}, {278}, 3, {}, true},
      {"RowsPerStrip 2^32-1, three strips",
       {TiffEntry::longs(278, {0xFFFFFFFFu}), TiffEntry::longs(273, {8, 9, 10}), TiffEntry::longs(279, {1, 1, 1})},
       {},
       2,
       {{13, rows_text}},
       true},
      {"RowsPerStrip 2^32-1 at level 1",
       {TiffEntry::longs(278, {0xFFFFFFFFu}), TiffEntry::longs(273, {8, 9, 10}), TiffEntry::longs(279, {1, 1, 1})},
       {},
       1,
       {{-13, rows_text}},
       false},
      {"CCITT page with BlackIsZero",
       {TiffEntry::shorts(259, {4}), TiffEntry::shorts(262, {1})},
       {},
       3,
       {{204, photometric_text}},
       true},
      {"XResolution 0/0", {TiffEntry::rational(282, 0, 0)}, {}, 3, {{100, no_x}}, true},
      // Check 7 records a fresh 1 before it tests, so an earlier error does not
      // decide the result.
      {"XResolution 0/0 at level 1", {TiffEntry::rational(282, 0, 0)}, {}, 1, {{-100, no_x}}, true},
      {"XResolution over a zero denominator", {TiffEntry::rational(282, 300, 0)}, {}, 3, {{100, no_x}}, true},
      {"no strips",
       {},
       {273},
       3,
       {{-13, "RstTIFF6IFDReader::validate_consistency() - strip_offsets doesn't exist."}},
       false},
      {"tiles in place of strips",
       {TiffEntry::longs(322, {16}), TiffEntry::longs(323, {16}), TiffEntry::longs(324, {8}),
        TiffEntry::longs(325, {32})},
       {273, 279},
       3,
       {{-50, "RstTIFF6Header::tile_specs() - tiling is not supported"}},
       false},
      {"no width, no length",
       {TiffEntry::longs(256, {0}), TiffEntry::longs(257, {0})},
       {},
       2,
       {{-201, plain}, {-202, plain}},
       true},
      {"Separated with two samples",
       {TiffEntry::shorts(262, {5}), TiffEntry::shorts(277, {2}), TiffEntry::shorts(258, {8, 8, 8, 8})},
       {},
       2,
       {{203, samples}},
       true},
      {"CCITT page of 8 bits",
       {TiffEntry::shorts(259, {3}), TiffEntry::shorts(258, {8})},
       {},
       2,
       {{203, bits_compression}},
       true},
      // Samples stored plane by plane are refused at every level.
      {"planar RGB",
       {TiffEntry::shorts(262, {2}), TiffEntry::shorts(277, {3}), TiffEntry::shorts(258, {8, 8, 8}),
        TiffEntry::shorts(284, {2})},
       {},
       2,
       {{-13, planar}},
       false},
      {"planar RGB at level 1",
       {TiffEntry::shorts(262, {2}), TiffEntry::shorts(277, {3}), TiffEntry::shorts(258, {8, 8, 8}),
        TiffEntry::shorts(284, {2})},
       {},
       1,
       {{-13, planar}},
       false},
      // Data that holds more samples than the interpretation needs keeps them.
      {"RGB with ExtraSamples",
       {TiffEntry::shorts(262, {2}), TiffEntry::shorts(277, {4}), TiffEntry::shorts(258, {8, 8, 8, 8}),
        TiffEntry::shorts(338, {2}), TiffEntry::longs(279, {512})},
       {},
       2,
       {},
       true},
      {"gray with ExtraSamples",
       {TiffEntry::shorts(262, {1}), TiffEntry::shorts(277, {2}), TiffEntry::shorts(258, {8, 8}),
        TiffEntry::shorts(338, {1})},
       {},
       2,
       {},
       true},
      {"RGBA shown by the strip's size",
       {TiffEntry::shorts(262, {2}), TiffEntry::shorts(277, {4}), TiffEntry::shorts(258, {8, 8, 8, 8}),
        TiffEntry::longs(279, {512})},
       {},
       2,
       {},
       true},
      {"four samples that nothing shows",
       {TiffEntry::shorts(262, {2}), TiffEntry::shorts(277, {4}), TiffEntry::shorts(258, {8, 8, 8, 8}),
        TiffEntry::longs(279, {384})},
       {},
       2,
       {{203, samples}, {203, bits}},
       true},
      {"planar gray stays", {TiffEntry::shorts(284, {2})}, {}, 2, {}, true},
      {"two byte counts for one strip", {TiffEntry::longs(279, {16, 16})}, {}, 2, {{13, counts}}, true},
      {"old-style JPEG stream overlapping the strip",
       {TiffEntry::shorts(259, {6}), TiffEntry::longs(513, {4}), TiffEntry::longs(514, {2})},
       {},
       2,
       {{-13, wrong}},
       false},
      {"RGB without samples per pixel",
       {TiffEntry::shorts(262, {2}), TiffEntry::shorts(258, {8})},
       {},
       3,
       {{203, samples}, {203, bits}},
       true},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder is shared by the whole loop, so without this a row would also see the reports
    // of the rows before it.
    status.clear();
    uint32_t result = 0;
    // The returned header is dropped here: this test looks at the reports and the result, and the
    // next one at the values after repair.
    read_ifd(with(without(basic_page(), c.dropped), c.extra), c.level, &result);
    EXPECT_EQ(status.messages(), c.reports);
    EXPECT_EQ(result != 0, c.read_ok);
  }
}

TEST_F(TiffIFDReaderTest, RepairsOfTheConsistencyStep) {
  // The next pages repeat conflicts from the table, now to see what the fields hold afterwards.
  // Their reports are left unchecked here.
  auto h = read_ifd(without(basic_page(), {278}), 3);
  // A missing RowsPerStrip means that the image is one strip, so the field takes the image length
  // of 8.
  EXPECT_EQ(h->rows_per_strip, 8u);
  h = read_ifd(with(basic_page(), {TiffEntry::longs(278, {0xFFFFFFFFu}), TiffEntry::longs(273, {8, 9, 10}),
                                   TiffEntry::longs(279, {1, 1, 1})}),
               2);
  // The value 2^32 - 1 also means one strip of unlimited height, and three strips contradict it.
  // The repair still settles on the image length.
  EXPECT_EQ(h->rows_per_strip, 8u);
  h = read_ifd(with(basic_page(), {TiffEntry::shorts(259, {4}), TiffEntry::shorts(262, {1})}), 3);
  // For CCITT data the stored BlackIsZero is overridden by WhiteIsZero, the value 0.
  EXPECT_EQ(h->photometric_interpretation, 0u);
  h = read_ifd(with(basic_page(), {TiffEntry::shorts(262, {2}), TiffEntry::shorts(258, {8})}), 3);
  // RGB needs three samples, and the single depth given is then spread over all three of them.
  EXPECT_EQ(h->samples_per_pixel, 3u);
  EXPECT_EQ(h->bits_per_sample, (std::vector<uint16_t>{8, 8, 8}));
  h = read_ifd(with(basic_page(), {TiffEntry::shorts(259, {3}), TiffEntry::shorts(258, {8})}), 2);
  EXPECT_EQ(h->bits_per_sample, std::vector<uint16_t>{1});
  h = read_ifd(with(basic_page(), {TiffEntry::longs(279, {16, 16})}), 2);
  // One strip can have only one byte count, so the second is cut off.
  EXPECT_EQ(h->strip_byte_counts, std::vector<uint32_t>{16});
  h = read_ifd(with(basic_page(), {TiffEntry::shorts(284, {2}), TiffEntry::shorts(262, {2})}), 2);
  // Planar RGB is refused and not repaired; the header is still returned, with the error in its
  // status.
  EXPECT_EQ(h->status, -13);
  h = read_ifd(with(basic_page(), {TiffEntry::shorts(262, {2}), TiffEntry::shorts(277, {4}),
                                   TiffEntry::shorts(258, {8, 8, 8, 8}), TiffEntry::shorts(338, {2})}),
               2);
  // ExtraSamples accounts for the fourth sample, so the stored count stays 4 while
  // samples_needed() gives the 3 that RGB itself uses. Code that steps through pixels needs the
  // first number, and code that picks colours the second.
  EXPECT_EQ(h->samples_per_pixel, 4u);
  EXPECT_TRUE(h->stores_extra_samples());
  EXPECT_EQ(h->samples_needed(), 3u);
}

TEST_F(TiffIFDReaderTest, YCbCrSubsamplingDefaults) {
  // 16 x 8 pixels of 3 x 8 bits in one strip: 384 bytes at full resolution.
  std::vector<TiffEntry> ycbcr = {TiffEntry::shorts(262, {6}), TiffEntry::shorts(277, {3}),
                                  TiffEntry::shorts(258, {8, 8, 8}), TiffEntry::longs(279, {384})};
  auto h = read_ifd(with(basic_page(), ycbcr), 2);
  // Without a subsampling tag the strip size decides for uncompressed data: 384 bytes leave no
  // room for shared chroma, hence 1 by 1.
  EXPECT_EQ(h->ycbcr_subsampling, (std::vector<uint16_t>{1, 1}));
  ycbcr.push_back(TiffEntry::shorts(259, {7}));
  h = read_ifd(with(basic_page(), ycbcr), 2);
  // The size of compressed data says nothing about subsampling, so the TIFF default of 2 by 2
  // applies although the byte count is still 384.
  EXPECT_EQ(h->ycbcr_subsampling, (std::vector<uint16_t>{2, 2}));
  // This overwrites the compression entry added above, so the page is uncompressed again. The list
  // now holds tag 279 twice, and the expected result depends on the later one counting: 128 luma
  // bytes and two chroma planes of 32 make 192, which is 2 by 2.
  ycbcr.back() = TiffEntry::longs(279, {192});
  h = read_ifd(with(basic_page(), ycbcr), 2);
  EXPECT_EQ(h->ycbcr_subsampling, (std::vector<uint16_t>{2, 2}));
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(TiffIFDReaderTest, OldStyleJpegInterchangeStream) {
  const char* small = "RstTIFF6IFDReader::validate_consistency() - jpeg_interchange_format_length is too small.";
  const char* missing =
      "RstTIFF6IFDReader::create_nested_info()- jpeg_interchange_format doesn't exist or conflicts with "
      "strip_offsets.";
  // The interchange stream ends where the first strip begins: the strip's
  // bytes belong to it.
  auto h = read_ifd(with(basic_page(), {TiffEntry::shorts(259, {6}), TiffEntry::longs(513, {4}),
                                        TiffEntry::longs(514, {4}), TiffEntry::longs(279, {500})}),
                    3);
  // The stream starts at 4 and its stated 4 bytes end at 8, where the strip begins. Adding the 500
  // bytes of the strip gives 504.
  EXPECT_EQ(h->jpeg_interchange_format_length, 504u);
  EXPECT_EQ(status.messages(), (std::vector<RstReport>{{13, small}}));
  status.clear();
  // No interchange format: the first strip stands in for it.
  h = read_ifd(with(basic_page(), {TiffEntry::shorts(259, {6})}), 3);
  // Offset 8 and length 16 are those of the basic page's strip. Two warnings are expected, one for
  // the missing stream and one for the length that had to be filled in.
  EXPECT_EQ(h->jpeg_interchange_format, 8u);
  EXPECT_EQ(h->jpeg_interchange_format_length, 16u);
  EXPECT_EQ(status.messages(), (std::vector<RstReport>{{13, missing}, {13, small}}));
  // Below level 3 the stream is not looked for, and a page without an
  // interchange format skips the length checks.
  status.clear();
  h = read_ifd(with(basic_page(), {TiffEntry::shorts(259, {6})}), 1);
  EXPECT_EQ(h->jpeg_interchange_format, 0u);
  EXPECT_TRUE(status.messages().empty());
}

// A parsed stream that stands for what the JPEG readers would find.
RstTIFFJPEGStream* fake_stream(InputStorage* window) {
  // The buffer starts as zeros and the read count is checked too, so a window shorter than two
  // bytes is turned down.
  uint8_t marker[2] = {0, 0};
  // FF D8 is the marker that opens a JPEG stream. Nothing after it is looked at, so four bytes are
  // enough to stand for a 640 x 480 image. Null is the parser's way to say that there is no usable
  // stream.
  if (window->read(marker, 2) != 2 || marker[0] != 0xFF || marker[1] != 0xD8) return nullptr;
  // The object is returned as a bare pointer and nothing in this function releases it, so whoever
  // calls the parser has to take it over.
  auto* s = new RstTIFFJPEGStream;
  s->header.width = 640;
  s->header.height = 480;
  s->header.bits_per_sample = 8;
  s->header.samples_per_pixel = 3;
  s->header.color_type = RstColorType::s_ycbcr();
  s->x_resolution = 72;
  s->y_resolution = 72;
  RstJPEGQTableArray q;
  // The first three values differ, so that a test can tell by one of them that this table has
  // arrived. The table goes into slot 1 with slot 0 left empty, which also shows that slot numbers
  // are kept.
  uint8_t values[64] = {3, 5, 7};
  q[1].reset(new RstJPEGQTable(values, true));
  s->tables.reset(new RstJPEGTables(q, RstHuffmanTableArray(), RstHuffmanTableArray()));
  return s;
}

// Puts fake_stream in the place of the JPEG stream parser for the length of one test. The parser
// is set through a free function and not on a reader, so the change reaches readers created later
// and has to be undone when the test ends.
class TiffNestedStreamTest : public TiffIFDReaderTest {
 protected:
  TiffNestedStreamTest() { old_ = rst_tiff_set_jpeg_stream_parser(fake_stream); }
  // Restoring happens in the destructor, so it also runs when a failed ASSERT leaves the test body
  // early.
  ~TiffNestedStreamTest() override { rst_tiff_set_jpeg_stream_parser(old_); }
  // What the setter returned: the parser that was in place before this test.
  RstTIFFJPEGStreamParser old_;
};

TEST_F(TiffNestedStreamTest, NestedImageOverridesThePageFields) {
  TiffBuilder b;
  // The page contradicts the nested image on purpose. Its entries are not in tag order, because
  // the patches below find two of them by their position in this list.
  b.add_ifd({TiffEntry::shorts(259, {6}), TiffEntry::longs(256, {100}), TiffEntry::longs(257, {50}),
             TiffEntry::shorts(262, {2}), TiffEntry::shorts(277, {1}), TiffEntry::shorts(258, {4}),
             TiffEntry::rational(282, 300, 1), TiffEntry::rational(283, 0, 1), TiffEntry::longs(513, {0}),
             TiffEntry::longs(273, {0}), TiffEntry::longs(279, {4}), TiffEntry::shorts(284, {2})});
  uint32_t stream = b.add_bytes({0xFF, 0xD8, 0xFF, 0xD9});
  // The directory starts at 8 with a two-byte count, entries take 12 bytes and the value sits 8
  // bytes into an entry. For the entry at index 8 that gives 8 + 2 + 96 + 8 = 114. Adding or
  // moving an entry before index 9 would make both patches hit the wrong field.
  b.patch32(8 + 2 + 12 * 8 + 8, stream);  // JPEGInterchangeFormat
  b.patch32(8 + 2 + 12 * 9 + 8, stream);  // StripOffsets
  ByteArrayInputStorage in(b.bytes.data(), int32_t(b.bytes.size()));
  // This constructor is told the byte order and the directory's offset, and the last argument is
  // the check level. Level 3 is needed for the nested stream to be looked at.
  RstReadTIFFHeader h(&in, 0x4949, 8, false, 3);
  // The checks below mean nothing without a parsed stream, so the test stops here if there is
  // none.
  ASSERT_TRUE(h.reader()->nested_info());
  EXPECT_EQ(h.photometric_interpretation, 6u);
  EXPECT_EQ(h.x_resolution, (RstRational{72, 1}));
  EXPECT_EQ(h.y_resolution, (RstRational{72, 1}));
  EXPECT_EQ(h.image_width, 640u);
  EXPECT_EQ(h.image_length, 480u);
  // The page gave no rows per strip; the value follows the nested image's height and not the
  // page's 50 rows.
  EXPECT_EQ(h.rows_per_strip, 480u);
  EXPECT_EQ(h.samples_per_pixel, 3u);
  EXPECT_EQ(h.bits_per_sample, (std::vector<uint16_t>{8, 8, 8}));
  // The table test refuses planar RGB, but here the nested JPEG describes the data, so the layout
  // is set to 1 with a mere warning.
  EXPECT_EQ(h.planar_configuration, 1u);
  const std::string v = "RstTIFF6IFDReader::validate_consistency() - ";
  // The order is the order of the checks. The horizontal resolution of 300 conflicts, code 200,
  // while the vertical one of 0/1 counts as absent, code 100. The depths are reported twice: first
  // the single 4 does not fit three samples, then the corrected depths differ from the nested
  // image's 8.
  EXPECT_EQ(status.messages(),
            (std::vector<RstReport>{
                {204, v + "photometric_interpretation conflicts with the nested image's one."},
                {200, v + "x_resolution conflicts with the nested image's one."},
                {100, v + "y_resolution doesn't exist or conflicts with the nested image's one."},
                {201, v + "width doesn't exist or conflicts with the nested image's one."},
                {202, v + "height doesn't exist or conflicts with the nested image's one."},
                {203, v + "samples_per_pixel doesn't exist or conflicts with the nested image's one."},
                {203, v + "bits_per_sample doesn't exist or conflicts with samples_per_pixel."},
                {203, v + "bits_per_sample conflicts with the nested image's one."},
                {13, v + "planar_configuration conflicts with other attributes."},
                {13, v + "jpeg_interchange_format_length is too small."},
            }));
  // Below level 3 the stream is not looked at.
  status.clear();
  // The first reader has moved the position of the shared storage, so it is set back to the start
  // before the second read.
  in.seek(0);
  RstReadTIFFHeader two(&in, 0x4949, 8, false, 2);
  EXPECT_FALSE(two.reader()->nested_info());
  EXPECT_EQ(two.image_width, 100u);
}

TEST_F(TiffNestedStreamTest, JpegTablesAreParsedIntoASetOfThePage) {
  TiffBuilder b;
  // The tables take 6 bytes. A TIFF entry has room for only 4, so they are stored elsewhere in the
  // file and the header gets a nonzero offset to them.
  b.add_ifd(with(basic_page(), {TiffEntry::shorts(259, {7}), TiffEntry::ascii(347, "\xFF\xD8\xFF\xC4\xFF\xD9", 7)}));
  ByteArrayInputStorage in(b.bytes.data(), int32_t(b.bytes.size()));
  // No byte order or directory offset is passed this time, so both have to come from the start of
  // the file itself.
  RstReadTIFFHeader h(&in, 3);
  EXPECT_NE(h.jpeg_tables_offset, 0u);
  ASSERT_TRUE(h.jpeg_tables);
  ASSERT_TRUE(h.jpeg_tables->quantization[1]);
  // Row 0, column 1 is the second value of the fake table, 5.
  EXPECT_EQ(h.jpeg_tables->quantization[1]->at(0, 1), 5u);
  RstCountedPtr<RstCodingOption> option = h.coding_option();
  auto* jpeg = dynamic_cast<RstJPEGOption*>(option.get());
  ASSERT_TRUE(jpeg && jpeg->tables);
  // Both sides point to the same table object, so the parsed set is shared with the coding option
  // and not copied.
  EXPECT_EQ(jpeg->tables->quantization[1].get(), h.jpeg_tables->quantization[1].get());
  // Tables that do not parse leave the page without a set, quietly.
  TiffBuilder c;
  // This text does not begin with FF D8, so the fake parser returns null for it.
  c.add_ifd(with(basic_page(), {TiffEntry::shorts(259, {7}), TiffEntry::ascii(347, "no tables", 7)}));
  ByteArrayInputStorage in_c(c.bytes.data(), int32_t(c.bytes.size()));
  RstReadTIFFHeader unparsed(&in_c, 3);
  EXPECT_FALSE(unparsed.jpeg_tables);
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(TiffIFDReaderTest, HostileSizesAreRefused) {
  // 2^29 pixels of 24 bits: a row of 1.5 GB does not fit 32-bit sizes.
  auto h = read_ifd(with(basic_page(), {TiffEntry::longs(256, {1u << 29}), TiffEntry::shorts(262, {2}),
                                        TiffEntry::shorts(277, {3}), TiffEntry::shorts(258, {8, 8, 8})}),
                    3);
  // In bits the row is 2^29 x 24 = 12884901888, well over 2^32. The page must be refused by its
  // status before a buffer size is worked out from a wrapped product.
  EXPECT_EQ(h->status, -13);
  EXPECT_EQ(status.errors(),
            (std::vector<RstReport>{{-13, "RstTIFF6IFDReader::validate_consistency() - image_width is too large."}}));
  status.clear();
  // YCbCr needs three samples, and elsewhere a wrong count is corrected with the warning 203. A
  // count of 100000 has to end the read instead, with the size error as the only one recorded.
  h = read_ifd(with(basic_page(), {TiffEntry::longs(277, {100000}), TiffEntry::shorts(262, {6})}), 3);
  EXPECT_EQ(h->status, -13);
  const char* too_many = "RstTIFF6IFDReader::validate_consistency() - samples_per_pixel is too large.";
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-13, too_many}}));
  // With the default observer the report ends the read by an exception.
  status.clear();
  RstStatusContext* context = RstStatusContext::instance();
  // A plain RstObserver throws on an error report, whereas the recorder that the fixture installed
  // lets the read go on. set_observer() returns the previous observer, which is kept for the way
  // back.
  RstObserver thrower;
  RstObserver* recording = context->set_observer(&thrower);
  EXPECT_THROW(read_ifd(with(basic_page(), {TiffEntry::longs(256, {1u << 29}), TiffEntry::shorts(262, {2}),
                                            TiffEntry::shorts(277, {3}), TiffEntry::shorts(258, {8, 8, 8})}),
                        3),
               RstStatus);
  // thrower is a local object, so the context must not point to it once the test returns.
  // EXPECT_THROW catches the exception, and so this line is reached.
  context->set_observer(recording);
}

}  // namespace
