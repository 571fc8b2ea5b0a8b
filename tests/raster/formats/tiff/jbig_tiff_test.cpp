// JBIG pages in TIFF: Compression 9 (T.85) and 10 (T.43) written through the
// TIFF writer, listed by tiffinfo, each strip decoded by jbigkit, and every
// page read back through our reader; the enable bytes and the strip shape
// rule of JBIG strips.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <sstream>

#include "../page_support.h"
#include "../plain_page_support.h"
#include "raster/codecs/jbig/rst_jbig_option.h"
#include "raster/codecs/rst_read_code.h"
#include "raster/color/rst_transform_color_to.h"
#include "raster/core/storage/bit_reverse.h"
#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/lines_test_nodes.h"
#include "raster/core/storage/memory_storage.h"
#include "raster/core/rst_owner.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/formats/tiff/rst_read_tiff_header.h"
#include "raster/formats/tiff/write/rst_write_jbig.h"
#include "raster/formats/tiff/write/rst_write_tiff.h"
#include "../tiff_write_support.h"

namespace {

using lines_test::LineSource;
using Bytes = std::vector<uint8_t>;

// The text is compared with a report, so its spacing, two blanks after the dash included, has to
// stay as it is.
const char* const kStripInvalid = "RstReadAndDecodeCodeTiles::next_link() -  header of tile or strip is invalid.";

// The raw strips of page 1 as libtiff hands them out.
std::vector<Bytes> raw_strips(const std::string& path) {
  std::vector<Bytes> strips;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  // A file that does not open gives no strips, which the callers' check of the strip count then
  // catches.
  if (!tif) return strips;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    Bytes b(size_t(TIFFRawStripSize(tif, s)));
    // A failed read leaves an empty strip in its place, so that indexes still match strip numbers
    // and the comparison fails for the right one.
    if (TIFFReadRawStrip(tif, s, b.data(), tmsize_t(b.size())) < 0) b.clear();
    strips.push_back(b);
  }
  TIFFClose(tif);
  return strips;
}

// The samples of a PBM or PGM that jbgtopbm wrote (after its header).
Bytes pnm_samples(const Bytes& pnm, size_t size) {
  // Counting back from the end avoids parsing the header. Output that is too short gives an empty
  // result, which cannot equal the expected samples.
  return pnm.size() >= size ? Bytes(pnm.end() - long(size), pnm.end()) : Bytes();
}

Bytes joined(const Rows& rows, size_t from, size_t count) {
  Bytes b;
  // The range is cut at the last row: for 150 rows, strip 2 of 64 asks for rows 128 to 191 and
  // gets the 22 that exist.
  for (size_t y = from; y < from + count && y < rows.size(); ++y) b.insert(b.end(), rows[y].begin(), rows[y].end());
  return b;
}

class JbigTiff : public PageTest {};

TEST_F(JbigTiff, Compression9PagesRoundTrip) {
  uint32_t chart_width = 0;
  // Both calls write the same chart_width, so the table below relies on the two charts being
  // equally wide.
  Rows chart2 = chart_rows(2, chart_width), chart7 = chart_rows(7, chart_width);
  // Neither size is round: 1001 pixels leave one used bit in the 126th byte of a row, and 150 rows
  // leave a short last strip of 22.
  Rows random = bilevel_rows(1001, 150, 9);
  // Without these checks a chart that failed to load would reach the writer as a page without
  // rows.
  ASSERT_FALSE(chart2.empty());
  ASSERT_FALSE(chart7.empty());
  const uint32_t II = 0x4949, MM = 0x4D4D;
  RstEncodeJBIGT85Option tpbon(32, 0, 0x08);
  struct Case {
    const char* name;
    const Rows* rows;
    uint32_t width;
    // 0 asks for the whole page in one strip; the expected strip count below is worked out the
    // same way.
    uint32_t rows_per_strip;
    uint32_t fill_order;
    uint32_t order;
    const RstEncodeJBIGT85Option* option;
  } cases[] = {
      {"random, strips of 64", &random, 1001, 64, 1, II, nullptr},
      {"random, one strip, fill 2, MM", &random, 1001, 0, 2, MM, &tpbon},
      {"random, strips of 64, fill 2, L0 32 TPBON", &random, 1001, 64, 2, II, &tpbon},
      {"chart 2, one strip", &chart2, chart_width, 0, 1, MM, nullptr},
      {"chart 7, strips of 64, TPBON", &chart7, chart_width, 64, 1, II, &tpbon},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rows& rows = *c.rows;
    RstWriteTIFFOption option(200, 200, RstDataForm::jbig, c.rows_per_strip, c.option);
    option.fill_order = c.fill_order;
    int32_t result = 0;
    Bytes file = one_page(
        new LineSource(image_header(int32_t(c.width), int32_t(rows.size()), 1, 1, RstColorType::s_gray_reverse()), rows,
                       nullptr),
        &option, c.order, &result);
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(status.errors().empty()) << status.errors()[0].where;
    // Our own reader comes first, then libtiff and jbigkit: a mistake made alike in writer and
    // reader would pass here and show only in the outside tools.
    EXPECT_EQ(read_page(file), rows);
    std::string dir = temp_dir();
    write_bytes(dir + "/p.tif", file);
    // tiffinfo can warn and still exit with 0, so its error output must be empty as well.
    EXPECT_TRUE(run("tiffinfo " + dir + "/p.tif >/dev/null 2>" + dir + "/err.txt && test ! -s " + dir + "/err.txt"));
    std::vector<Bytes> strips = raw_strips(dir + "/p.tif");
    uint32_t per = c.rows_per_strip ? c.rows_per_strip : uint32_t(rows.size());
    // Rounded up for the short last strip: 150 rows by 64 give (150 + 63) / 64 = 3.
    ASSERT_EQ(strips.size(), (rows.size() + per - 1) / per);
    for (size_t s = 0; s < strips.size(); ++s) {
      Bytes code = strips[s];
      // The raw strip has the bits of each byte mirrored when the fill order is 2. jbgtopbm
      // expects the high bit first, so the mirroring is undone before it sees the code.
      if (c.fill_order == 2)
        for (auto& b : code) b = kBitReverseTable[b];
      write_bytes(dir + "/s.jbg", code);
      ASSERT_TRUE(run("jbgtopbm " + dir + "/s.jbg " + dir + "/s.pbm")) << s;
      Bytes want = joined(rows, s * per, per);
      // Raw PBM packs eight pixels to a byte and pads each row to a whole byte, as the rows here
      // do, so the bytes can be compared directly.
      EXPECT_EQ(pnm_samples(file_bytes(dir + "/s.pbm"), want.size()), want) << s;
    }
    run("rm -rf " + dir);
  }
}

// Samples converted as the writer converts 8-bit gray: to L*.
Rows as_lstar(const RstHeader& h, const Rows& rows) {
  RstRead* source = new LineSource(h, rows, nullptr);
  RstRead* node = RstTransformColorTo::create(source, RstColorType::default_lstar());
  if (!node) {
    // When no transform is made the source still belongs to this function and has to be ended
    // here; otherwise ending the node is enough.
    source->end();
    return {};
  }
  Rows out = read_lines(node);
  node->end();
  return out;
}

TEST_F(JbigTiff, Compression10PagesRoundTrip) {
  RstCountedPtr<RstColormap> map(new RstColormap(8, 3, 256));
  // The values wrap at 256, but because 9 is odd the first bytes of the 256 entries (9 times the
  // index, modulo 256) all differ, and so do the entries.
  for (int i = 0; i < 768; ++i) map->data()[i] = uint8_t(i * 3);
  RstHeader palette = image_header(61, 40, 8, 1, RstColorType::itu_lab());
  palette.colormap = map;
  struct Case {
    const char* name;
    RstHeader header;
    uint32_t options;
    uint32_t order;
    // Null and the empty string are not the same: "" decodes without extra flags, null skips the
    // comparison.
    const char* jbgtopbm;  // the BIE decoded by jbgtopbm with these flags; none: not compared
  } cases[] = {
      {"gray through L*", image_header(61, 40, 8, 1, RstColorType::s_gray()), 0, 0x4949, ""},
      {"gray through L*, whole image", image_header(61, 40, 8, 1, RstColorType::s_gray()), 1, 0x4D4D, ""},
      {"24-bit Lab", image_header(61, 40, 8, 3, RstColorType::itu_lab()), 0, 0x4949, nullptr},
      {"24-bit Lab, whole image", image_header(61, 40, 8, 3, RstColorType::itu_lab()), 1, 0x4D4D, nullptr},
      {"3-bit RGB", image_header(61, 40, 1, 3, RstColorType::s_rgb()), 0, 0x4949, "-b"},
      {"3-bit RGB, whole image", image_header(61, 40, 1, 3, RstColorType::s_rgb()), 1, 0x4949, "-b"},
      {"4-bit CMYK", image_header(61, 40, 1, 4, RstColorType::s_cmyk()), 0, 0x4D4D, nullptr},
      {"8-bit Lab palette", palette, 0, 0x4949, nullptr},
      {"8-bit Lab palette, whole image", palette, 1, 0x4949, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows = byte_rows(uint32_t(c.header.width * c.header.samples_per_pixel), 40, 1, 11);
    // For 3-bit RGB this is 61 * 3 = 183 bits, so rows of 23 bytes; for 4-bit CMYK 244 bits, so 31
    // bytes.
    int64_t bits = int64_t{c.header.width} * c.header.bits_per_sample * c.header.samples_per_pixel;
    for (auto& r : rows) {
      r.resize(size_t((bits + 7) / 8));
      // Clears the padding bits so that the random rows hold nothing beyond their samples. With
      // 183 bits, 183 % 8 is 7, and 0xFF00 >> 7 cut to a byte is 0xFE, which keeps the upper
      // seven.
      if (bits % 8) r.back() &= uint8_t(0xFF00 >> (bits % 8));
    }
    RstEncodeJBIGT43Option jbig(16, 0, 200, c.options);
    RstWriteTIFFOption option(200, 200, RstDataForm::jbig_color, 0, &jbig);
    int32_t result = 0;
    Bytes file = one_page(new LineSource(c.header, rows, nullptr), &option, c.order, &result);
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(status.errors().empty()) << status.errors()[0].where;
    // Gray is stored as L*, so the expected rows go through the same conversion; the other colour
    // types must come back unchanged.
    Rows written = c.header.color_type == RstColorType::s_gray() ? as_lstar(c.header, rows) : rows;
    // The page reader widens 1-bit samples to bytes of 0 and 255.
    Rows delivered = written;
    if (c.header.bits_per_sample == 1)
      for (auto& r : delivered) {
        Bytes wide;
        // Samples are taken from the high bit down and only up to bits, so a row of 183 samples
        // becomes 183 bytes and its padding bit is left out.
        for (int64_t i = 0; i < bits; ++i) wide.push_back((r[size_t(i / 8)] >> (7 - i % 8)) & 1 ? 0xFF : 0x00);
        r = wide;
      }
    EXPECT_TRUE(read_page(file) == delivered);
    std::string dir = temp_dir();
    write_bytes(dir + "/p.tif", file);
    EXPECT_TRUE(run("tiffinfo " + dir + "/p.tif >/dev/null 2>" + dir + "/err.txt && test ! -s " + dir + "/err.txt"));
    std::vector<Bytes> strips = raw_strips(dir + "/p.tif");
    // The option asks for 0 rows per strip, so the page is a single strip and strips[0] below is
    // all of its code.
    ASSERT_EQ(strips.size(), 1u);
    if (c.jbgtopbm) {
      // The BIE: from the BIH (after the head's end segment) to before 0xFF 0xA9.
      const Bytes end = {0xFF, 0xE1, 0x00, 0x08, 'G', '3', 'F', 'A', 'X', 0xFF};
      auto at = std::search(strips[0].begin(), strips[0].end(), end.begin(), end.end());
      ASSERT_NE(at, strips[0].end());
      write_bytes(dir + "/s.jbg", Bytes(at + long(end.size()), strips[0].end() - 2));
      // The "-b" of the RGB cases tells jbgtopbm that the bit planes hold plain binary values and
      // not Gray code.
      ASSERT_TRUE(run(std::string("jbgtopbm ") + c.jbgtopbm + " " + dir + "/s.jbg " + dir + "/s.pgm"));
      Bytes want;
      for (const auto& r : written) {
        if (c.header.bits_per_sample == 8) {
          want.insert(want.end(), r.begin(), r.end());
          continue;
        }
        for (int32_t x = 0; x < c.header.width; ++x) {
          int v = 0;
          // The three samples of a pixel form one number with the first sample on top: 1, 0, 1
          // gives 5. Pixel 2 uses bits 6 to 8 and so crosses a byte. Only RGB gets here with 1-bit
          // samples, as CMYK has no flags, so three is enough.
          for (int k = 0; k < 3; ++k) v = v << 1 | ((r[size_t(3 * x + k) / 8] >> (7 - (3 * x + k) % 8)) & 1);
          want.push_back(uint8_t(v));
        }
      }
      EXPECT_EQ(pnm_samples(file_bytes(dir + "/s.pgm"), want.size()), want);
    }
    run("rm -rf " + dir);
  }
}

TEST_F(JbigTiff, EnableBytesRefuseJbigPagesSilently) {
  Rows rows = bilevel_rows(64, 20, 3);
  int32_t result = 0;
  RstWriteTIFFOption t85(200, 200, RstDataForm::jbig, 0, nullptr);
  Bytes file9 = one_page(new LineSource(image_header(64, 20, 1, 1, RstColorType::s_gray_reverse()), rows, nullptr),
                         &t85, 0x4949, &result);
  Rows gray = byte_rows(16, 20, 1, 4);
  RstWriteTIFFOption t43(200, 200, RstDataForm::jbig_color, 0, nullptr);
  Bytes file10 = one_page(new LineSource(image_header(16, 20, 8, 1, RstColorType::s_gray()), gray, nullptr), &t43,
                          0x4949, &result);
  // Both pages must be readable to begin with, or the empty results below would prove nothing
  // about the enable bytes.
  ASSERT_EQ(read_page(file9), rows);
  ASSERT_EQ(read_page(file10).size(), 20u);
  set_enable(RstFormatEnables::tiff_jbig, 0);
  EXPECT_TRUE(read_page(file9).empty());
  // Each byte governs its own compression, so the other page has to stay readable while one is
  // off.
  EXPECT_EQ(read_page(file10).size(), 20u);
  // Switched back on before the second byte is cleared, so that each is tested alone.
  set_enable(RstFormatEnables::tiff_jbig, 1);
  set_enable(RstFormatEnables::tiff_jbig_color, 0);
  EXPECT_EQ(read_page(file9), rows);
  EXPECT_TRUE(read_page(file10).empty());
  // No reader takes the page; nothing is said of its strips.
  for (const auto& e : status.errors()) EXPECT_EQ(e.where, "RstReadRaster::create()");
}

TEST_F(JbigTiff, T85StripShapeRule) {
  Rows rows = bilevel_rows(80, 30, 5);
  int32_t result = 0;
  RstWriteTIFFOption option(200, 200, RstDataForm::jbig, 0, nullptr);
  Bytes file = one_page(new LineSource(image_header(80, 30, 1, 1, RstColorType::s_gray_reverse()), rows, nullptr),
                        &option, 0x4949, &result);
  ByteArrayInputStorage in(file.data(), int32_t(file.size()));
  RstReadTIFFFXHeader h;
  // The header is read only to learn where the strip lies in the file, so that its code can be
  // changed in place.
  ASSERT_GT(h.read_page(&in, 1, false, 0), 0u);
  size_t bih = h.strip_offsets[0];
  auto put32 = [&](size_t at, uint32_t v) {
    // The header of the code is big-endian whatever the byte order of the TIFF: 40 is written as
    // 00 00 00 28.
    for (int i = 0; i < 4; ++i) file[bih + at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  // Another height in the BIH: the strip is used for its rows.
  put32(8, 40);
  // The code now claims 40 rows while the page has 30; the page's own 30 rows must come back,
  // without an error.
  EXPECT_TRUE(read_page(file) == rows);
  EXPECT_TRUE(status.errors().empty());
  EXPECT_TRUE(status.errors().empty());
  // Another width: refused.
  put32(8, 30);
  // The height is correct again, so the width alone differs: 88 pixels take 11 bytes a row where
  // the page's 80 take 10.
  put32(4, 88);
  EXPECT_TRUE(read_page(file).empty());
  EXPECT_TRUE(reported(-3, kStripInvalid));
}

TEST_F(JbigTiff, CodeWritersRefuseCodeAndClosedOutputs) {
  RstHeader bilevel = image_header(16, 4, 1, 1, RstColorType::s_gray_reverse());
  RstHeader gray = image_header(16, 4, 8, 1, RstColorType::s_gray());
  for (bool t43 : {false, true}) {
    // The name differs between the two passes, so a report left over from the first writer cannot
    // satisfy the checks on the second.
    const char* where = t43 ? "RstWriteJBIGT43::create()" : "RstWriteJBIGT85::create()";
    auto make = [&](RstRead* source, OutputStorage* out) {
      return t43 ? RstWriteJBIGT43::create(source, out, nullptr, false)
                 : RstWriteJBIGT85::create(source, out, nullptr, false);
    };
    // Code is refused before the output is looked at.
    Bytes code(64, 0);
    ByteArrayInputStorage in(code.data(), int32_t(code.size()));
    RstHeader coded = t43 ? gray : bilevel;
    // The data form marks the source as already coded, which is what the writers have to refuse.
    coded.data_form = t43 ? RstDataForm::jbig_color : RstDataForm::jbig;
    RstRead* reader = RstReadCode::create(&in, coded, false);
    ASSERT_NE(reader, nullptr);
    // The output is null as well, so getting -5 shows that the source is judged first.
    EXPECT_EQ(make(reader, nullptr), nullptr);
    EXPECT_TRUE(reported(-5, where));
    // A refused source stays with the caller, so it is ended here, and the same goes for the line
    // source below.
    reader->end();
    // A closed output: no push writer is made, nothing is written.
    MemoryOutputStorage closed;
    closed.close();
    RstRead* source = new LineSource(t43 ? gray : bilevel, bilevel_rows(16, 4, 1), nullptr);
    EXPECT_EQ(make(source, &closed), nullptr);
    EXPECT_TRUE(reported(-2, where));
    // The closed output must be noticed by the code writer itself; a report under the push
    // writer's name would mean that it was reached.
    EXPECT_FALSE(reported(-2, t43 ? "RstPushWriteT43::create()" : "RstPushWriteT85:create()"));
    // With no source either, the call must still just return null.
    EXPECT_EQ(make(nullptr, &closed), nullptr);
    source->end();
  }
}

}  // namespace
