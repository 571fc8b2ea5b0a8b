// Reading a page through the PDF reader core: page set-up (boxes, rotation,
// the header record), the contents runner, the thumbnail record, and the
// content interpreter's operators, colour spaces and image records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdf_encoders.h"
#include "pdf_page_support.h"
#include "raster/mrc/pdf/pdf_error.h"

using namespace pdf_test;

namespace {

// Expected matrix entries are written as points times this factor, so they follow the core's scale
// if it changes. The whole-number sizes in the tables, such as 5099 for 612 points, do not follow
// it and would have to be worked out again.
constexpr float k = kPdfDeviceScale;

// Page-object records are arrays of 32-bit words, some of which carry the bits of a float. Copying
// the bytes recovers the value; converting the word would give the bit pattern as a number, and
// reading it through a float pointer would break the aliasing rules.
float as_float(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// The entry strings start with a space so that more entries can be appended or prefixed without
// running two names together.
const char kMask8[] = " /ImageMask true /Width 8 /Height 8 /BitsPerComponent 1";
const char kGray1[] = " /Width 8 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray";
const char kDctRgb[] = " /Width 8 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /DCTDecode";
// Eight bytes are exactly one 8 x 8 image at 1 bit (8 rows of one byte) or one 8 x 1 gray image at
// 8 bits. The DCTDecode images use them too although they are no JPEG data: the tests expect such
// pages to read with code 0, so the reader must not decode image data.
const std::string kEight(8, '\x5A');

// A page of 612 x 792 points whose resources name one image /Im and, when
// given, colour spaces; the content runs as one stream.
std::string image_page(const std::string& content, const std::string& image_entries, const std::string& data = kEight,
                       const std::string& color_spaces = "", const std::string& page_entries = "") {
  // The image and the content go in before the page, because the page's entries name both by
  // object number.
  PageBuilder b;
  int im = b.image(image_entries, data);
  int c = b.content(content);
  // With no colour spaces given, the ColorSpace dictionary is left out altogether, so a lookup
  // such as "/Nope cs" meets resources without that entry.
  std::string resources = "<< /XObject << /Im " + ref(im) + " >>" +
                          (color_spaces.empty() ? "" : " /ColorSpace << " + color_spaces + " >>") + " >>";
  // The extra page entries come last and may add a CropBox or Annots, but should not repeat the
  // MediaBox, Resources or Contents written here.
  b.page("/MediaBox [0 0 612 792] /Resources " + resources + " /Contents " + ref(c) + " " + page_entries);
  return b.finish();
}

}  // namespace

// Each row becomes a one-page document with empty resources and no contents, so the result depends
// on the page's own entries alone.
TEST(PdfPageSetUp, BoxesRotationAndHeader) {
  struct Row {
    const char* entries;
    int32_t code;
    uint32_t width, height;
    int32_t rotate_word;
  };
  // The rotation is passed on as written: -90 stays -90, 450 is not reduced to 90, and width and
  // height are not swapped at 270. An absent Rotate gives -1. An angle of 45, a crop box lying
  // outside the media box and an empty media box are refused, and a CropBox does not stand in for
  // a missing MediaBox.
  const Row rows[] = {
      {"/MediaBox [0 0 612 792]", 0, 5099, 6599, -1},
      {"/MediaBox [0 0 612 792] /Rotate 270", 0, 5099, 6599, 270},
      {"/MediaBox [0 0 612 792] /Rotate -90", 0, 5099, 6599, -90},
      {"/MediaBox [0 0 612 792] /Rotate 450", 0, 5099, 6599, 450},
      {"/MediaBox [0 0 612 792] /Rotate 45", PdfError::rotation, 0, 0, 0},
      {"/MediaBox [0 0 612 792] /CropBox [10 10 600 780]", 0, 4916, 6416, -1},
      {"/MediaBox [0 0 612 792] /CropBox [700 0 800 792]", PdfError::range, 0, 0, 0},
      {"/MediaBox [0 0 0 792]", PdfError::range, 0, 0, 0},
      {"/CropBox [0 0 10 10]", PdfError::missing, 0, 0, 0},
  };
  for (const Row& r : rows) {
    // The trace names the row in a failure message, which the shared assertions below could not do
    // by themselves.
    SCOPED_TRACE(r.entries);
    PageBuilder b;
    b.page(std::string(r.entries) + " /Resources << >>");
    PageList p = read_page(b.finish());
    // read_page leaves the code at -1 when the session or the document fails to open, so such a
    // failure cannot pass for one of the page errors expected here.
    ASSERT_EQ(p.code, r.code);
    // On an error read_page returns before it copies the header and records, so there is nothing
    // more to compare.
    if (r.code != 0) continue;
    EXPECT_EQ(p.header[0], 0x746D692Eu);
    EXPECT_EQ(p.header[1], 0x10000u);
    EXPECT_EQ(p.header[2], r.width);
    EXPECT_EQ(p.header[3], r.height);
    EXPECT_EQ(p.header[4], 600u);
    EXPECT_EQ(p.header[5], 600u);
    EXPECT_EQ(p.header[6], 1u);
    // The word is unsigned in the record; the cast brings back -1 and -90.
    EXPECT_EQ(int32_t(p.header[7]), r.rotate_word);
    // No contents: the header and the end record only.
    EXPECT_TRUE(p.records.empty());
    EXPECT_EQ(p.end_tag, kPdfEndTag);
    // The end count is one more than the number of records: 1 here, 2 with one image and 3 with
    // two.
    EXPECT_EQ(p.end_count, 1u);
  }
}

// Checks that the crop box, not the media box, sets the device origin and the page size. The
// offset 10 10 in the matrix must cancel against the box's corner, leaving a horizontal
// translation of 0.
TEST(PdfPageSetUp, CropBoxOriginMapsToTheDeviceOrigin) {
  // The image covers the crop box (10, 10, 600, 780) exactly.
  std::string doc = image_page("q 590 0 0 770 10 10 cm /Im Do Q", kDctRgb, kEight, "", "/CropBox [10 10 600 780]");
  PageList p = read_page(doc);
  ASSERT_EQ(p.code, 0);
  // The size in points is the crop box's: 600 - 10 = 590 and 780 - 10 = 770.
  EXPECT_FLOAT_EQ(p.width_points, 590.0f);
  EXPECT_FLOAT_EQ(p.height_points, 770.0f);
  ASSERT_EQ(p.records.size(), 1u);
  EXPECT_EQ(int32_t(p.records[0][22]), 0);
  // Device y runs downwards, so the image's lower edge sits at the page's full height, 6416, and
  // the vertical scale in word 21 is negative.
  EXPECT_EQ(int32_t(p.records[0][23]), 6416);
  EXPECT_NEAR(as_float(p.records[0][18]), 590 * k, 0.01);
  EXPECT_NEAR(as_float(p.records[0][21]), -770 * k, 0.01);
}

// Both faulty pages share one document. Each is judged only when it is read, since page 1's lack
// of Resources does not change what page 2 reports.
TEST(PdfPageSetUp, MissingPiecesAndPageNumbers) {
  PageBuilder b;
  b.page("/MediaBox [0 0 100 100]");  // no Resources
  b.page("/MediaBox [0 0 100 100] /Resources << >> /Contents 99 0 R");
  std::string doc = b.finish();
  EXPECT_EQ(read_page(doc, 1).code, PdfError::missing);
  EXPECT_EQ(read_page(doc, 2).code, PdfError::missing);  // contents not in the table
  // Page numbers outside 1 to the page count are refused.
  EXPECT_EQ(read_page(doc, 3).code, PdfError::range);
  EXPECT_EQ(read_page(doc, 0).code, PdfError::range);
}

// The state stack takes 19 saves and refuses the 20th. A page with Annots, even an empty array,
// uses up one save itself, so the same 19 "q" operators now overflow. Saves left open at the end
// of the contents are no error.
TEST(PdfPageSetUp, AnnotationsSaveTheStateOnce) {
  std::string nineteen;
  for (int i = 0; i < 19; ++i) nineteen += "q ";
  EXPECT_EQ(read_page(image_page(nineteen, kDctRgb)).code, 0);
  EXPECT_EQ(read_page(image_page(nineteen, kDctRgb, kEight, "", "/Annots []")).code, PdfError::overflow);
}

TEST(PdfContents, ArraysSkipNonStreamsAndCarryOperationsAcrossStreams) {
  PageBuilder b;
  int im = b.image(kDctRgb, kEight);
  // The operands of "cm" are split over two streams: "2 0 0" waits on the operand stack until the
  // next stream brings "2 0 0 cm", giving the matrix 2 0 0 2 0 0. Clearing the stack between
  // streams would make page 1 fail.
  int c1 = b.content("q 2 0 0 ");
  int c2 = b.content("2 0 0 cm /Im Do Q");
  int c3 = b.content("q 1 0 0 1 0 0 cm /Im Do Q");
  int not_stream = b.w.add("42");
  std::string res = "/Resources << /XObject << /Im " + ref(im) + " >> >>";
  b.page("/MediaBox [0 0 612 792] " + res + " /Contents [" + ref(c1) + " " + ref(c2) + "]");
  // The number object and the null are skipped, while the same stream named twice runs twice,
  // which gives two records.
  b.page("/MediaBox [0 0 612 792] " + res + " /Contents [" + ref(c3) + " " + ref(not_stream) + " null " + ref(c3) +
         "]");
  // Skipping applies to array elements only; Contents that is itself a number is a type error.
  b.page("/MediaBox [0 0 612 792] " + res + " /Contents 42");
  std::string doc = b.finish();
  PageList split = read_page(doc, 1);
  ASSERT_EQ(split.code, 0);
  ASSERT_EQ(split.records.size(), 1u);
  EXPECT_FLOAT_EQ(as_float(split.records[0][18]), 2 * k);
  EXPECT_FLOAT_EQ(as_float(split.records[0][21]), -2 * k);
  PageList skipped = read_page(doc, 2);
  ASSERT_EQ(skipped.code, 0);
  EXPECT_EQ(skipped.records.size(), 2u);
  EXPECT_EQ(skipped.end_count, 3u);
  EXPECT_EQ(read_page(doc, 3).code, PdfError::type);
}

// Pins the record's words for a plain image: kind in 0, width and height in 5 and 6, compression
// in 8, colour space in 9, data length in 16, and the matrix in 18 to 23. The placed image is far
// larger than the page, and its matrix is recorded without being cut to the page.
TEST(PdfContent, ImageRecordOfAScanPlacedByCm) {
  PageList p = read_page(image_page("q 2480 0 0 3508 0 0 cm /Im Do Q", kDctRgb));
  ASSERT_EQ(p.code, 0);
  ASSERT_EQ(p.records.size(), 1u);
  const auto& r = p.records[0];
  EXPECT_EQ(r[0], 1u);
  EXPECT_EQ(r[5], 8u);
  EXPECT_EQ(r[6], 8u);
  EXPECT_EQ(r[7], 1u);
  EXPECT_EQ(r[8], 32u);
  EXPECT_EQ(r[9], 32u);
  EXPECT_EQ(r[16], 8u);
  EXPECT_FLOAT_EQ(as_float(r[18]), 2480 * k);
  EXPECT_EQ(as_float(r[19]), 0.0f);
  EXPECT_EQ(as_float(r[20]), 0.0f);
  EXPECT_FLOAT_EQ(as_float(r[21]), -3508 * k);
  EXPECT_EQ(int32_t(r[22]), 0);
  // The translation is a whole number, unlike the four float scale words before it, so the
  // expected product is cut to an integer the same way.
  EXPECT_EQ(int32_t(r[23]), int32_t(k * 792.0f));
  EXPECT_EQ(p.end_count, 2u);
}

// The record points into the file instead of holding the data: word 17 is where the stream's bytes
// begin and word 16 how many there are, 10 for this string. A change that copies or re-encodes the
// data would break this.
TEST(PdfContent, DataOffsetAndLengthAreTheStreamsBytes) {
  PageBuilder b;
  int im = b.image(kDctRgb, "0123456789");
  int c = b.content("/Im Do");
  b.page("/MediaBox [0 0 10 10] /Resources << /XObject << /Im " + ref(im) + " >> >> /Contents " + ref(c));
  int64_t offset = b.w.data_offset(im);
  PageList p = read_page(b.finish());
  ASSERT_EQ(p.code, 0);
  ASSERT_EQ(p.records.size(), 1u);
  EXPECT_EQ(p.records[0][17], uint32_t(offset));
  EXPECT_EQ(p.records[0][16], 10u);
}

TEST(PdfContent, OperatorsAndTheirErrors) {
  struct Row {
    std::string content;
    int32_t code;
    int records;
  };
  // The two strings lie on either side of the state stack's limit: 19 saves pass and 20 overflow.
  std::string nineteen, twenty;
  for (int i = 0; i < 19; ++i) nineteen += "q ";
  twenty = nineteen + "q ";
  // Inside BT and ET, painting operators such as "m" and "S" are passed over, yet bad syntax,
  // operand checks of "Tj" and the save limit still apply. The font /F1 is in no resource, so "Tf"
  // must not look it up. Between BX and EX an unknown operator is ignored. "cm" takes the top six
  // operands, so the 7 and 8 beneath it do no harm.
  const std::vector<Row> rows = {
      {"/Im Do", 0, 1},
      {"Q Q /Im Do", 0, 1},  // Q at the bottom does nothing
      {nineteen, 0, 0},
      {twenty, PdfError::overflow, 0},
      {"BT " + twenty + " ET", PdfError::overflow, 0},
      {"BT /F1 12 Tf (Hi) Tj 1 2 Td [(a) 2 (b)] TJ ET /Im Do", 0, 1},
      {"0 0 m", PdfError::unsupported, 0},
      {"BT 0 0 m 10 10 l S ET /Im Do", 0, 1},
      {"BT ) ET", PdfError::syntax, 0},
      {"BT 5 Tj ET", PdfError::type, 0},
      {"BT Tj ET", PdfError::underflow, 0},
      {"BX 1 2 foo EX /Im Do", 0, 1},
      {"foo", PdfError::syntax, 0},
      {"1 2 3 4 5 sc", PdfError::syntax, 0},
      {"1 2 3 4 5 SC", PdfError::syntax, 0},
      {"1 2 sc", PdfError::syntax, 0},
      {"/DeviceCMYK cs", PdfError::unsupported, 0},  // CMYK by name too
      {"[/DeviceCMYK] cs", PdfError::unsupported, 0},
      {"/P0 scn", PdfError::unsupported, 0},
      {"1 0 0 RG", PdfError::unsupported, 0},
      {"0.5 G", PdfError::unsupported, 0},
      {"(x) g", PdfError::type, 0},
      {"/MC0 BMC /Im Do EMC /Tag << /A 1 >> BDC EMC /Tag << >> DP /T MP", 0, 1},
      {"1 0 0 1 0 0 Tm /Im Do", 0, 1},
      {"1 1 1 1 re f", PdfError::unsupported, 0},
      {"/GS0 gs", PdfError::unsupported, 0},
      {"5 Do", PdfError::type, 0},
      {"/Missing Do", PdfError::missing, 0},
      {"1 2 3 4 5 6 cm 7", 0, 0},  // a stray operand at the end is dropped
      {"7 8 1 0 0 1 0 0 cm /Im Do", 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.content);
    PageList p = read_page(image_page(r.content, kDctRgb));
    EXPECT_EQ(p.code, r.code);
    // The record count is compared only on success, because read_page copies no records after an
    // error.
    if (r.code == 0) {
      EXPECT_EQ(int(p.records.size()), r.records);
    }
  }
}

// A refusal of what the canvas cannot take names it; other refusals name
// nothing, and a page read after a named refusal starts without one.
TEST(PdfContent, RefusalsNameWhatTheyMet) {
  // An empty refusal stands for none, since read_page leaves the string empty when the core
  // returns null. The order of rows matters: those expecting an empty name follow rows that set
  // one, which is how a name left over from an earlier page would show.
  struct Row {
    const char* content;
    int32_t code;
    const char* refusal;
  } rows[] = {
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID x EI", PdfError::unsupported, "inline image"},
      {"/DeviceCMYK cs /Im Do", PdfError::unsupported, "CMYK colour space"},
      {"[/DeviceCMYK] cs", PdfError::unsupported, "CMYK colour space"},
      {"0 0 0 1 k", PdfError::unsupported, "CMYK colour space"},
      {"BT 0 0 0 1 k ET /Im Do", 0, ""},  // passed over in a text object
      {"0.5 G", PdfError::unsupported, ""},
      {"/Im Do", 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.content);
    PageList p = read_page(image_page(r.content, kDctRgb));
    EXPECT_EQ(p.code, r.code);
    EXPECT_EQ(p.refusal, r.refusal);
  }
}

// The image is a stencil mask because its record carries the current fill colour in words 13 to 15
// and the colour space in word 9. That makes the colour operators' effect visible.
TEST(PdfContent, FillColoursAndColourSpaces) {
  struct Row {
    const char* content;
    const char* spaces;
    int32_t code;
    uint32_t space_word;
    uint32_t r, g, b;
  };
  // This differs from gamma18 in the Gamma entry alone, so the refusal of the latter comes from
  // the 1.8 and not from the white point or matrix.
  const char* srgb =
      "/Cal [/CalRGB << /WhitePoint [0.9505 1.0 1.089] /Gamma [2.222 2.222 2.222] /Matrix [0.4124 0.2126 0.0193 "
      "0.3576 0.71519 0.1192 0.1805 0.0722 0.9505] >>]";
  const char* gamma18 =
      "/Cal [/CalRGB << /WhitePoint [0.9505 1.0 1.089] /Gamma [1.8 1.8 1.8] /Matrix [0.4124 0.2126 0.0193 "
      "0.3576 0.71519 0.1192 0.1805 0.0722 0.9505] >>]";
  // The three CalGray variants likewise change one thing at a time: a gamma left out or a black
  // point other than zero is enough for refusal.
  const char* cal_gray = "/Cal [/CalGray << /WhitePoint [0.9505 1.0 1.089] /Gamma 2.222 >>]";
  const char* cal_gray_no_gamma = "/Cal [/CalGray << /WhitePoint [0.9505 1.0 1.089] >>]";
  const char* cal_gray_black =
      "/Cal [/CalGray << /WhitePoint [0.9505 1.0 1.089] /BlackPoint [0 0.1 0] /Gamma 2.222 >>]";
  const char* lab = "/Cal [/Lab << /WhitePoint [0.9505 1.0 1.089] /Range [-128 127 -128 127] >>]";
  const char* lab_no_white = "/Cal [/Lab << /Range [-128 127 -128 127] >>]";
  // N picks the colour space, but an Alternate overrides it: N 3 gives RGB (32), and N 3 with
  // DeviceGray gives gray (16). N is still required when there is an Alternate.
  const char* icc3 = "/Cal [/ICCBased << /N 3 >>]";
  const char* icc4 = "/Cal [/ICCBased << /N 4 >>]";
  const char* icc_alt = "/Cal [/ICCBased << /N 3 /Alternate /DeviceGray >>]";
  const char* icc_no_n = "/Cal [/ICCBased << /Alternate /DeviceGray >>]";
  const char* sep = "/Cal [/Separation /Spot /DeviceGray 5 0 R]";
  // Components scale to 0 to 255 with rounding: 0.5 gives 128, 0.25 gives 64. "g" and "rg" clamp
  // first, so -1 gives 0 and 9 gives 255. "sc" takes its space from the operand count, one for
  // gray and three for RGB, whatever was set before. "SCN" leaves the fill colour alone. For Lab,
  // 50 -10 20 becomes 127, 118, 148: half of 255 cut down, then each of the other two plus 128.
  const std::vector<Row> rows = {
      {"1 0 0 rg /Im Do", "", 0, 32, 255, 0, 0},
      {"0.5 g /Im Do", "", 0, 16, 128, 128, 128},
      {"2 g /Im Do", "", 0, 16, 255, 255, 255},
      {"-1 0.25 9 rg /Im Do", "", 0, 32, 0, 64, 255},
      {"1 0 0 rg 0.2 sc /Im Do", "", 0, 16, 51, 51, 51},
      {"0.2 g 0 1 0 sc /Im Do", "", 0, 32, 0, 255, 0},
      {"2 sc /Im Do", "", 0, 16, 254, 254, 254},  // not clamped: 510.5 keeps its low byte
      {"0 0 1 scn /Im Do", "", 0, 32, 0, 0, 255},
      {"0.5 g 1 0 0 SCN /Im Do", "", 0, 32, 128, 128, 128},
      {"/Cal cs 0 1 0 sc /Im Do", srgb, 0, 33, 0, 255, 0},
      {"/Cal cs /Im Do", gamma18, PdfError::unsupported, 0, 0, 0, 0},
      {"/Cal cs 0.5 sc /Im Do", cal_gray, 0, 18, 128, 128, 128},
      {"/Cal cs", cal_gray_no_gamma, PdfError::unsupported, 0, 0, 0, 0},
      {"/Cal cs", cal_gray_black, PdfError::unsupported, 0, 0, 0, 0},
      {"/Cal cs 50 -10 20 sc /Im Do", lab, 0, 36, 127, 118, 148},
      {"/Cal cs", lab_no_white, PdfError::missing, 0, 0, 0, 0},
      {"/Cal cs /Im Do", icc3, 0, 32, 0, 0, 0},
      {"/Cal cs", icc4, PdfError::unsupported, 0, 0, 0, 0},
      {"/Cal cs /Im Do", icc_alt, 0, 16, 0, 0, 0},
      {"/Cal cs", icc_no_n, PdfError::syntax, 0, 0, 0, 0},
      {"/Cal cs /Im Do", sep, 0, 32, 0, 0, 0},  // outside the allowed set: passed over
      {"/DeviceGray cs /Im Do", "", 0, 16, 0, 0, 0},
      {"/Nope cs", "", PdfError::missing, 0, 0, 0, 0},
      {"[/Indexed /DeviceRGB 1 <00>] cs /Im Do", "", 0, 32, 0, 0, 0},
      {"[/DeviceCMYK] cs", "", PdfError::unsupported, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.content);
    SCOPED_TRACE(r.spaces);
    PageList p = read_page(image_page(r.content, kMask8, kEight, r.spaces));
    ASSERT_EQ(p.code, r.code);
    if (r.code != 0) continue;
    ASSERT_EQ(p.records.size(), 1u);
    const auto& w = p.records[0];
    EXPECT_EQ(w[0], 3u);
    EXPECT_EQ(w[9], r.space_word);
    EXPECT_EQ(w[13], r.r);
    EXPECT_EQ(w[14], r.g);
    EXPECT_EQ(w[15], r.b);
  }
}

// Follows one image's dictionary to its record: the kind and word 10 tell the polarity, word 8 the
// compression and word 9 the colour space.
TEST(PdfContent, ImageKindsMasksAndPolarity) {
  struct Row {
    std::string entries;
    int32_t code;
    int kind;  // 0: no record
    uint32_t compression, space, word10;
  };
  // K selects the compression word, 17 for -1 and 16 for 0. BlackIs1 changes only the polarity.
  const std::string ccitt = " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 8 >>";
  const std::string ccitt_b1 = " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 8 /BlackIs1 true >>";
  const std::string g3 = " /Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns 8 >>";
  // For 1-bit gray, Decode [1 0] and BlackIs1 each switch kind 7 to 9, and together they cancel
  // back to 7. Stencil masks keep kind 3 and put polarity in word 10: raw data gives 1, and CCITT
  // coding, BlackIs1 and Decode [1 0] each flip it, so CCITT with both gives 1, 0, 1, 0. An image
  // with a Mask is dropped without an error, while an SMask is refused.
  const std::vector<Row> rows = {
      {kGray1, 0, 7, 1, 16, 0},
      {std::string(kGray1) + " /Decode [1 0]", 0, 9, 1, 16, 0},
      {std::string(kGray1) + " /Decode [0 1]", 0, 7, 1, 16, 0},
      {std::string(kGray1) + " /Decode [0 0.5]", PdfError::type, 0, 0, 0, 0},
      {std::string(kGray1) + " /Mask [0 0]", 0, 0, 0, 0, 0},
      {std::string(kGray1) + " /SMask 3 0 R", PdfError::unsupported, 0, 0, 0, 0},
      {std::string(kGray1) + ccitt, 0, 7, 17, 16, 0},
      {std::string(kGray1) + g3, 0, 7, 16, 16, 0},
      {std::string(kGray1) + ccitt_b1, 0, 9, 17, 16, 0},
      {std::string(kGray1) + ccitt_b1 + " /Decode [1 0]", 0, 7, 17, 16, 0},
      {" /Width 8 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", 0, 1, 1, 16, 0},
      {" /Width 8 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0]", 0, 1, 1, 16, 0},
      {" /Width 8 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Mask 3 0 R", 0, 0, 0, 0, 0},
      {" /Width 8 /Height 1 /BitsPerComponent 4 /ColorSpace /DeviceGray", PdfError::unsupported, 0, 0, 0, 0},
      {" /Width 8 /Height 1 /BitsPerComponent 8", PdfError::missing, 0, 0, 0, 0},
      {" /Width 8 /Height 1 /BitsPerComponent 8 /ColorSpace [/DeviceCMYK]", PdfError::unsupported, 0, 0, 0, 0},
      {" /Width 8 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /S /DeviceGray 3 0 R]", PdfError::syntax, 0, 0,
       0, 0},
      {" /Width 0 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", PdfError::range, 0, 0, 0, 0},
      {" /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", PdfError::missing, 0, 0, 0, 0},
      // Stencil masks: which delivered bits paint.
      {kMask8, 0, 3, 1, 32, 1},
      {std::string(kMask8) + " /Decode [1 0]", 0, 3, 1, 32, 0},
      {std::string(kMask8) + ccitt, 0, 3, 17, 32, 0},
      {std::string(kMask8) + ccitt + " /Decode [1 0]", 0, 3, 17, 32, 1},
      {std::string(kMask8) + ccitt_b1, 0, 3, 17, 32, 1},
      {std::string(kMask8) + ccitt_b1 + " /Decode [1 0]", 0, 3, 17, 32, 0},
      {std::string(kMask8) + " /ColorSpace /DeviceGray", PdfError::type, 0, 0, 0, 0},
      {" /ImageMask true /Width 8 /Height 8 /BitsPerComponent 8", PdfError::type, 0, 0, 0, 0},
      // Data the canvas could not read from the file as it lies.
      {std::string(kGray1) + " /Filter /FlateDecode", PdfError::unsupported, 0, 0, 0, 0},
      {std::string(kGray1) + " /Filter /ASCIIHexDecode", PdfError::unsupported, 0, 0, 0, 0},
      {std::string(kGray1) + " /Filter /Unknown", PdfError::unsupported, 0, 0, 0, 0},
      {std::string(kGray1) + " /Filter /JBIG2Decode", PdfError::unsupported, 0, 0, 0, 0},
      {std::string(kGray1) + " /Filter [/DCTDecode]", 0, 7, 32, 16, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entries);
    // The Flate row gets data that is truly compressed, so its refusal can only come from the
    // filter and not from a broken stream.
    std::string data = r.entries.find("FlateDecode") != std::string::npos ? flate_encode(kEight) : kEight;
    PageList p = read_page(image_page("/Im Do", r.entries, data));
    ASSERT_EQ(p.code, r.code);
    if (r.code != 0) continue;
    // Kind 0 with code 0 means the image was passed over: the page succeeds but holds no record.
    if (r.kind == 0) {
      EXPECT_TRUE(p.records.empty());
      continue;
    }
    ASSERT_EQ(p.records.size(), 1u);
    const auto& w = p.records[0];
    EXPECT_EQ(w[0], uint32_t(r.kind));
    EXPECT_EQ(w[8], r.compression);
    EXPECT_EQ(w[9], r.space);
    EXPECT_EQ(w[10], r.word10);
  }
}

// A form is refused, a PS object is ignored, and an object whose Type is not XObject is a type
// error even though its Subtype says Image. Within a text object "Do" is passed over, so the same
// form causes no refusal there.
TEST(PdfContent, FormsAndOtherXObjects) {
  PageBuilder b;
  int form = b.stream(" /Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 m");
  int ps = b.stream(" /Type /XObject /Subtype /PS", "");
  int bad_type = b.stream(" /Type /Font /Subtype /Image", "");
  int c1 = b.content("/Fm Do"), c2 = b.content("/Ps Do"), c3 = b.content("/Bad Do"), c4 = b.content("BT /Fm Do ET");
  std::string res = "/Resources << /XObject << /Fm " + ref(form) + " /Ps " + ref(ps) + " /Bad " + ref(bad_type) +
                    " >> >> /MediaBox [0 0 10 10] /Contents ";
  // Pages are numbered in the order they are added, so page 1 runs c1 and page 4 runs c4.
  for (int c : {c1, c2, c3, c4}) b.page(res + ref(c));
  std::string doc = b.finish();
  EXPECT_EQ(read_page(doc, 1).code, PdfError::unsupported);
  EXPECT_EQ(read_page(doc, 2).code, 0);
  EXPECT_EQ(read_page(doc, 3).code, PdfError::type);
  EXPECT_EQ(read_page(doc, 4).code, 0);
}

// A thumbnail is held to milder rules than a page image: a Flate filter or 4 bits per component
// only leaves it out, where the same in an image refuses the page. CMYK, a missing ColorSpace or a
// missing Height still fails the whole page.
TEST(PdfContent, ThumbnailsAreRecordedWhenTheCanvasCouldReadThem) {
  struct Row {
    std::string entries;
    std::string data;
    int32_t code;
    int kind;
  };
  const std::string rgb = " /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB";
  // The raw data fits the stated sizes: 2 x 2 pixels of 3 bytes make 12, and 16 x 2 pixels at 1
  // bit make 4.
  const std::vector<Row> rows = {
      {rgb, std::string(12, 'x'), 0, 6},
      {" /Width 16 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray", "abcd", 0, 8},
      {rgb + " /Filter /FlateDecode", flate_encode(std::string(12, 'x')), 0, 0},
      {rgb + " /Filter /DCTDecode", "jpeg", 0, 6},
      {" /Width 2 /Height 2 /BitsPerComponent 4 /ColorSpace /DeviceRGB", "xx", 0, 0},
      {" /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/DeviceCMYK]", "xx", PdfError::unsupported, 0},
      {" /Width 2 /Height 2 /BitsPerComponent 8", "xx", PdfError::missing, 0},
      {" /Width 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", "xx", PdfError::missing, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entries);
    PageBuilder b;
    int thumb = b.stream(r.entries, r.data);
    int im = b.image(kDctRgb, kEight);
    int c = b.content("/Im Do");
    b.page("/MediaBox [0 0 10 10] /Thumb " + ref(thumb) + " /Resources << /XObject << /Im " + ref(im) +
           " >> >> /Contents " + ref(c));
    PageList p = read_page(b.finish());
    ASSERT_EQ(p.code, r.code);
    if (r.code != 0) continue;
    // The page's own image always adds one record; a thumbnail that is kept comes before it, which
    // is why its kind is looked up at index 0.
    ASSERT_EQ(p.records.size(), r.kind ? 2u : 1u);
    if (r.kind) {
      EXPECT_EQ(p.records[0][0], uint32_t(r.kind));
      // A thumbnail has no place on the page, so the matrix words checked here stay zero.
      EXPECT_EQ(as_float(p.records[0][18]), 0.0f);
      EXPECT_EQ(p.records[0][22], 0u);
    }
    EXPECT_EQ(p.records.back()[0], 1u);
  }
  // "Thumb" must be a reference to a stream.
  PageBuilder b;
  // This page needs no contents: the direct dictionary given as Thumb is refused by itself.
  b.page("/MediaBox [0 0 10 10] /Thumb << >> /Resources << >>");
  EXPECT_EQ(read_page(b.finish()).code, PdfError::type);
}

// The fixed count and the pairwise comparison work together: 73 entries with no two names alike
// means that none was added, dropped or doubled. Adding an operator to the table means changing
// the number here.
TEST(PdfContent, TheOperatorTableHoldsEveryOperatorOnce) {
  int32_t count = 0;
  const PdfOperatorEntry* table = pdf_content_operators(&count);
  ASSERT_EQ(count, 73);
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = i + 1; j < count; ++j) EXPECT_STRNE(table[i].name, table[j].name);
}
