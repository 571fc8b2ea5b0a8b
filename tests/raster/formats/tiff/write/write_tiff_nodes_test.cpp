// The TIFF writer nodes: a page of lines coded or written as they are, coded
// bytes copied, the refusals that leave the file untouched, and the files
// read back by our reader and checked by libtiff's tools.
#include "raster/formats/tiff/write/rst_write_tiff_nodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "../../page_support.h"
#include "../../plain_page_support.h"
#include "raster/codecs/ccitt/rst_encode_ccitt.h"
#include "raster/codecs/rst_encode_rle.h"
#include "raster/core/storage/bit_reverse.h"
#include "raster/codecs/rst_read_code.h"
#include "raster/core/write/rst_write_code.h"
#include "raster/core/storage/file_input_storage.h"
#include "raster/core/lines_test_nodes.h"
#include "raster/core/storage/memory_storage.h"
#include "raster/core/rst_code_source.h"
#include "raster/core/rst_owner.h"
#include "raster/formats/base/rst_format_creators.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/formats/tiff/rst_read_tiff_header.h"
#include "raster/formats/tiff/write/rst_write_tiff.h"
#include "../../tiff_write_support.h"

namespace {

using lines_test::LineSource;
using Bytes = std::vector<uint8_t>;
using Strips = std::vector<Bytes>;

// A page of packed 1-bit rows, 1 black.
LineSource* bilevel_source(const Rows& rows, uint32_t width) {
  // One bit per sample and one sample per pixel: the row bytes must be packed for this width, or
  // the writer and the comparisons see other rows. The heap source goes to the writer that accepts
  // it; a test whose create returns null must call end() on the source itself.
  RstHeader h = image_header(int32_t(width), int32_t(rows.size()), 1, 1, RstColorType::s_gray_reverse());
  return new LineSource(h, rows, nullptr);
}

// Coded bytes in chunks of up to 1024, marked as a code source.
class CodeChunks : public LineSource, public RstCodeSource {
 public:
  using LineSource::LineSource;
};

LineSource* code_source(const Bytes& code, uint32_t width, uint32_t height, int32_t form) {
  // The form tells the writers how the bytes are already coded. Nothing here checks that the bytes
  // really hold such code, so tests that expect a refusal can pass ten zero bytes.
  RstHeader h = image_header(int32_t(width), int32_t(height), 1, 1, RstColorType::s_gray_reverse(), form);
  std::vector<Bytes> chunks;
  // Cuts the code without regard to strips or rows: 2500 bytes become chunks of 1024, 1024 and
  // 452. Empty code gives no chunk at all. The step has to match the 1024 handed to CodeChunks
  // below.
  for (size_t at = 0; at < code.size(); at += 1024)
    chunks.emplace_back(code.begin() + long(at), code.begin() + long(std::min(code.size(), at + 1024)));
  return new CodeChunks(h, chunks, nullptr, 1024);
}

// The strips of page 1 as stored.
Strips stored_strips(const Bytes& file) {
  ByteArrayInputStorage in(file.data(), int32_t(file.size()));
  RstReadTIFFFXHeader h;
  // The result is not tested here, so callers check the number of strips they get before they
  // index into them.
  h.read_page(&in, 1, false, 0);
  Strips strips;
  // Stops at the shorter of the two arrays, so an offset without a byte count is left out instead
  // of being read past the end.
  for (size_t i = 0; i < h.strip_offsets.size() && i < h.strip_byte_counts.size(); ++i)
    strips.emplace_back(file.begin() + h.strip_offsets[i], file.begin() + h.strip_offsets[i] + h.strip_byte_counts[i]);
  return strips;
}

class WriteTiffNodes : public PageTest {};

// Each case writes one page and checks it three ways: the header fields read back, the rows
// decoded by our reader, and the rows decoded by tifftopnm. A coding error made alike in our
// encoder and decoder would pass the second check but not the third.
TEST_F(WriteTiffNodes, LinesCodedOrWrittenAsTheyAre) {
  // A width of 1001 is no multiple of 8: a row takes 126 bytes, and the last one holds a single
  // pixel and 7 bits of padding. The padding takes part in the row comparisons too.
  Rows random = bilevel_rows(1001, 150, 3);
  // Both chart calls set this variable and the cases use its final value for both charts, so the
  // two charts must be equally wide.
  uint32_t chart_width = 0;
  Rows chart1 = chart_rows(1, chart_width), chart5 = chart_rows(5, chart_width);
  ASSERT_FALSE(chart1.empty());
  ASSERT_FALSE(chart5.empty());
  // The byte order marks that open a TIFF file: II for little-endian, MM for big-endian.
  const uint32_t II = 0x4949, MM = 0x4D4D;
  struct Case {
    const char* name;
    const Rows* rows;
    uint32_t width;
    // From 0 up this is the encode type given to the option's constructor. Two values are the
    // test's own: -1 passes no option at all, and -2 builds an option with encode type 0 and then
    // sets compression 2 by hand.
    int32_t encode_type;
    // With 150 rows, 64 gives strips of 64, 64 and 22 rows, and 1 gives a strip to each row. The
    // value has no effect where encode_type is -1, because no option is built.
    uint32_t rows_per_strip;
    uint32_t fill_order;
    uint32_t order;
    bool fill_bits;
    // The value expected in the written file, not an input: 1 for no compression, 2 for MH, 3 for
    // Group 3 in one or two dimensions, 4 for Group 4, 32773 for PackBits.
    uint32_t compression;
  } cases[] = {
      {"none", &random, 1001, -1, 0, 1, II, false, 1},
      {"MH", &random, 1001, 1, 64, 1, MM, false, 3},
      {"MR", &random, 1001, 2, 1, 1, II, false, 3},
      {"MMR", &random, 1001, 3, 64, 1, II, false, 4},
      {"MMR fill 2", &random, 1001, 3, 64, 2, MM, false, 4},
      {"PackBits", &random, 1001, 10, 64, 1, II, false, 32773},
      {"MH by hand", &random, 1001, -2, 0, 2, II, false, 2},
      {"chart 1 MMR", &chart1, chart_width, 3, 0, 1, MM, false, 4},
      {"chart 1 MH with fill bits, fill 2", &chart1, chart_width, 1, 64, 2, II, true, 3},
      {"chart 1 none", &chart1, chart_width, -1, 0, 1, MM, false, 1},
      {"chart 5 MR with fill bits", &chart5, chart_width, 2, 64, 1, MM, true, 3},
      {"chart 5 PackBits", &chart5, chart_width, 10, 0, 1, MM, false, 32773},
      {"chart 5 MH by hand", &chart5, chart_width, -2, 64, 1, II, false, 2},
  };
  // The files the peers read, one a case.
  const SuiteFolder folder{temp_dir()};
  // The names are collected so that identify can go over all the files at once after the loop. The
  // size of the list also numbers the next file: p0.tif, p1.tif and so on.
  std::vector<std::string> files;
  for (const Case& c : cases) {
    const Rows& rows = *c.rows;
    SCOPED_TRACE(c.name);
    std::unique_ptr<RstWriteTIFFOption> option;
    if (c.encode_type >= 0) {
      option = std::make_unique<RstWriteTIFFOption>(200, 200, c.encode_type, c.rows_per_strip, nullptr);
    } else if (c.encode_type == -2) {
      option = std::make_unique<RstWriteTIFFOption>(200, 200, 0, c.rows_per_strip, nullptr);
      // Compression 2 is MH without end-of-line codes. The MH cases that pass encode type 1 are
      // stored as compression 3, so this coding is reached through set_compression.
      option->set_compression(2);
    }
    if (option) option->fill_order = c.fill_order;
    // Bit 4 of T4Options asks for fill bits before the end-of-line codes. The pointer is not
    // tested here, so a case may set fill_bits only if its encode_type is not -1.
    if (c.fill_bits) option->t4_options |= 4;
    int32_t result = 0;
    Bytes file = one_page(bilevel_source(rows, c.width), option.get(), c.order, &result);
    EXPECT_EQ(result, 1);
    // Asserted before the file is parsed, so a refused page shows the place that reported it and
    // not a confusing failure in the header checks.
    ASSERT_TRUE(status.errors().empty()) << status.errors()[0].where;
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstReadTIFFFXHeader h;
    ASSERT_GT(h.read_page(&in, 1, false, 0), 0u);
    EXPECT_EQ(h.compression.value(), c.compression);
    EXPECT_EQ(h.image_length, rows.size());
    // Checked in both directions: the bit must be stored when asked for and must be absent
    // otherwise.
    EXPECT_EQ(h.t4_options & 4, c.fill_bits ? 4u : 0u);
    EXPECT_EQ(read_page(file), rows);
    // libtiff's tools agree (identify, over every case's file, at the end).
    const std::string p = "p" + std::to_string(files.size());
    files.push_back(p + ".tif");
    write_bytes(folder.path + "/" + files.back(), file);
    // tifftopnm ignores the FillOrder tag unless told to respect it, so the pages stored with fill
    // order 2 need the flag.
    std::string fill = c.fill_order == 2 ? " -respectfillorder" : "";
    // tiffinfo -D decodes the strip data and not just the tags. Since err.txt must be empty, a
    // mere warning from libtiff fails the case even when the exit code is 0. tiffcp then has to
    // read and rewrite the page as well.
    EXPECT_TRUE(run("cd " + folder.path + " && tiffinfo -D " + p +
                    ".tif >/dev/null 2>err.txt && test ! -s err.txt && " + "tiffcp " + p +
                    ".tif c.tif 2>>err.txt && tifftopnm" + fill + " " + p + ".tif > p.pbm 2>/dev/null"));
    Bytes pbm = file_bytes(folder.path + "/p.pbm");
    Bytes want = lines_test::Bytes();
    for (const auto& r : rows) want.insert(want.end(), r.begin(), r.end());
    // Keeps the subtraction below inside the buffer when the tool wrote too little. The rows are
    // compared with the tail of the file, so the length of the PBM header does not matter; raw PBM
    // also packs its rows with 1 for black.
    ASSERT_GE(pbm.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), pbm.end() - long(want.size())));
  }
  for (const auto& [name, pages] : identified_pages(folder.path, files)) EXPECT_EQ(pages, 1u) << name;
}

// Gray, RGB and palette lines written as they are, in both byte orders.
TEST_F(WriteTiffNodes, ColourLinesRoundTrip) {
  // The header takes the map over through reset() below, and the raw pointer is still used for the
  // lookup near the end. It stays good because palette lives until the test returns.
  RstColormap* map = new RstColormap(8, 3, 256);
  // Entry v holds 15v, 15v + 5 and 15v + 10, each modulo 256: entry 2 is 30, 35, 40, and entry 18
  // starts at 270 - 256 = 14. As 15 is odd, the first byte differs between any two entries, so a
  // wrong index shows up as a wrong colour.
  for (int i = 0; i < 768; ++i) map->data()[i] = uint8_t(i * 5);
  RstHeader palette = image_header(33, 17, 8, 1, RstColorType::s_rgb());
  palette.colormap.reset(map);
  struct Case {
    const char* name;
    RstHeader header;
    // Counts bytes for each pixel, not samples: 16-bit gray has one sample but needs 2.
    uint32_t samples;
    // The magic number that tifftopnm must write: P5 for gray and P6 for colour. The palette page
    // has one byte a pixel in the TIFF file but comes out as P6, because the tool looks the
    // colours up.
    const char* kind;
  } cases[] = {
      {"gray 8", image_header(45, 21, 8, 1, RstColorType::s_gray()), 1, "P5"},
      {"gray 16", image_header(45, 21, 16, 1, RstColorType::s_gray()), 2, "P5"},
      {"rgb", image_header(31, 12, 8, 3, RstColorType::s_rgb()), 3, "P6"},
      {"palette", palette, 1, "P6"},
  };
  // The files the peers read, one a case.
  const SuiteFolder folder{temp_dir()};
  std::vector<std::string> files;
  for (uint32_t order : {0x4949u, 0x4D4Du})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (order == 0x4949 ? " II" : " MM"));
      Rows rows = byte_rows(uint32_t(c.header.width), uint32_t(c.header.height), c.samples);
      // Five rows a strip never divide the heights evenly, so each page ends in a short strip: 21
      // rows give four strips of 5 and one of 1, 12 rows give 5, 5 and 2.
      RstWriteTIFFOption option(150, 150, 0, 5, nullptr);
      Bytes file = one_page(new LineSource(c.header, rows, nullptr), &option, order);
      ASSERT_TRUE(status.errors().empty());
      Bytes want;
      for (const auto& r : rows) want.insert(want.end(), r.begin(), r.end());
      if (c.header.bits_per_sample == 16) {
        // The library's samples are host-order words; the file holds them in
        // its own byte order and tifftopnm writes them most significant byte first.
        Bytes little, big;
        for (size_t i = 0; i + 1 < want.size(); i += 2) {
          // Reading the two bytes as a host word and splitting it by shifts gives the same two
          // lists on any host. A sample of 0x1234 adds 34 12 to little and 12 34 to big.
          uint16_t v;
          std::memcpy(&v, &want[i], 2);
          little.insert(little.end(), {uint8_t(v), uint8_t(v >> 8)});
          big.insert(big.end(), {uint8_t(v >> 8), uint8_t(v)});
        }
        Bytes stored;
        for (const Bytes& strip : stored_strips(file)) stored.insert(stored.end(), strip.begin(), strip.end());
        // Looks at the stored bytes directly. The round trip through our reader would still pass
        // if the writer and the reader both forgot to swap.
        EXPECT_EQ(stored, order == 0x4D4D ? big : little);
        // From here on want is compared with the PNM file, whose 16-bit samples are big-endian
        // whatever the order of the TIFF file.
        want = big;
      }
      EXPECT_EQ(read_page(file), rows);
      const std::string p = "p" + std::to_string(files.size());
      files.push_back(p + ".tif");
      write_bytes(folder.path + "/" + files.back(), file);
      // Without -byrow tifftopnm keeps only 8 bits of a 16-bit sample.
      std::string whole = c.header.bits_per_sample == 16 ? " -byrow" : "";
      EXPECT_TRUE(run("cd " + folder.path + " && tiffinfo -D " + p +
                      ".tif >/dev/null 2>err.txt && test ! -s err.txt && " + "tiffcp " + p + ".tif c.tif && tifftopnm" +
                      whole + " " + p + ".tif > p.pnm 2>/dev/null"));
      Bytes pnm = file_bytes(folder.path + "/p.pnm");
      EXPECT_EQ(std::string(pnm.begin(), pnm.begin() + 2), c.kind);
      if (c.header.colormap) {
        Bytes looked;
        // Turns each index into the three bytes the tool should have written: index 2 selects
        // bytes 6 to 8 of the map, which are 30, 35, 40.
        for (uint8_t v : want) looked.insert(looked.end(), map->data() + 3 * v, map->data() + 3 * v + 3);
        want = looked;
      }
      ASSERT_GE(pnm.size(), want.size());
      EXPECT_TRUE(std::equal(want.begin(), want.end(), pnm.end() - long(want.size())));
    }
  for (const auto& [name, pages] : identified_pages(folder.path, files)) EXPECT_EQ(pages, 1u) << name;
}

// The MR strip as RstEncodeMR codes the page with k.
Bytes mr_strip(const Rows& rows, uint32_t width, int32_t k) {
  // Codes the page without any TIFF around it, giving a reference strip that the stored one can be
  // compared with byte for byte. The k handed to the option is the only thing that varies between
  // calls for the same rows.
  MemoryOutputStorage out;
  RstMROption option(1, 0, 0, 0, k);
  RstRead* encoder = RstEncodeMR::create(bilevel_source(rows, width), &option);
  RstWrite* writer = RstWriteCode::create(encoder, &out, false);
  drive(writer);
  return bytes_of(out);
}

// In MR coding k limits how many rows may pass from one row coded in one dimension to the next.
// The option here names no k, so the writer has to choose 2 or 4 from the resolution and its unit.
TEST_F(WriteTiffNodes, KFollowsTheVerticalResolution) {
  Rows rows = bilevel_rows(400, 60, 4);
  struct Case {
    // Unit 3 counts per centimetre and unit 2 per inch. The cases sit on both sides of the switch:
    // 39 per centimetre is about 99 per inch and takes 2, 40 is about 101.6 and takes 4, and
    // likewise 100 and 101 per inch. Unit 1 has no absolute size; 50 takes 4 there, though 50 per
    // inch would lie below the switch.
    uint32_t unit, y;
    int32_t k;
  } cases[] = {{3, 39, 2}, {3, 40, 4}, {2, 100, 2}, {2, 101, 4}, {1, 50, 4}};
  // Without a difference between the two codings the comparisons in the loop would pass for either
  // k.
  ASSERT_NE(mr_strip(rows, 400, 2), mr_strip(rows, 400, 4));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.unit << " " << c.y);
    RstWriteTIFFOption option(c.y, c.y, 2, 0, nullptr);
    // The constructor takes no unit, so it is set afterwards and decides how c.y is read.
    option.resolution_unit = c.unit;
    Strips strips = stored_strips(one_page(bilevel_source(rows, 400), &option));
    // Rows per strip of 0 puts the whole page into one strip, which is what makes it comparable
    // with the single run of mr_strip.
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0], mr_strip(rows, 400, c.k));
  }
}

TEST_F(WriteTiffNodes, NewSubfileTypeByExpectedPagesAndFirstPageAtEight) {
  Rows rows = bilevel_rows(64, 8);
  // One expected page and an open number of pages, given as 0.
  for (uint32_t expected : {1u, 0u}) {
    MemoryOutputStorage out;
    RstWriteTIFFMultiPageManager* manager = RstWriteTIFFMultiPageManager::create(&out, expected, 0x4949);
    RstWriteTIFFOption option(200, 200, 0, 0, nullptr);
    // Has both bit 1 and bit 2 set, so the test can see which of them survives. Bit 2 marks a page
    // of a multi-page document: a file of one expected page stores 1, otherwise 2 is stored.
    option.new_subfile_type = 3;
    EXPECT_EQ(drive(RstWriteTIFF::create(bilevel_source(rows, 64), manager, &option)), 1);
    manager->close();
    Bytes file = bytes_of(out);
    // Bytes 4 to 7 of a TIFF header hold the offset of the first directory, and in an II file byte
    // 4 is the lowest. The value 8 puts the directory right behind the header, before the page's
    // strips.
    EXPECT_EQ(file[4], 8);
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstReadTIFFFXHeader h;
    ASSERT_GT(h.read_page(&in, 1, false, 0), 0u);
    EXPECT_EQ(h.new_subfile_type, expected == 1 ? 1u : 2u);
  }
  // A mask page goes to the profile M writer, which takes colour pages only.
  RstMMROption mask(1, 0);
  RstWriteTIFFMRCOption mrc(1, 300, 300, 0, &mask, nullptr, nullptr, 1, 1);
  EXPECT_TRUE(one_page(bilevel_source(rows, 64), &mrc).empty());
  // The place named in the report shows that the kind of option picked the writer; the plain
  // bilevel path would have accepted these rows.
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstWriteTIFFMRC::create()."}}));
}

// The job road: coded strips of chart pages copied through a code reader into
// one big-endian file, which libtiff finds equal to the source pages.
TEST_F(WriteTiffNodes, CodedStripsOfChartPagesAreCopied) {
  std::string dir = temp_dir();
  // Makes the same chart twice, as Group 4 and as two-dimensional Group 3 with fill bits, both in
  // strips of 64 rows. source.tif holds the two pages in the order in which the loop below copies
  // them.
  ASSERT_TRUE(run("cd " + dir +
                  " && jbgtopbm /usr/share/jbigkit-testdata/ccitt1.jbg c1.pbm && "
                  "ppm2tiff -c none -R 200x200 c1.pbm c1.tif && tiffcp -c g4 -r 64 c1.tif g4.tif && "
                  "tiffcp -c g3:2d:fill -r 64 c1.tif g3.tif && tiffcp g4.tif g3.tif source.tif"));
  MemoryOutputStorage out;
  RstWriteTIFFMultiPageManager* manager = RstWriteTIFFMultiPageManager::create(&out, 2, 0x4D4D);
  for (const char* name : {"g4.tif", "g3.tif"}) {
    SCOPED_TRACE(name);
    Bytes file = file_bytes(dir + "/" + name);
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstReadTIFFFXHeader page;
    ASSERT_GT(page.read_page(&in, 1, false, 0), 0u);
    Bytes code;
    // The strips are joined into one run of code, which loses their borders. The byte counts given
    // to the option below are what lets the writer cut it again at the same places.
    for (const Bytes& strip : stored_strips(file)) code.insert(code.end(), strip.begin(), strip.end());
    // The form comes from the page's own encode type, so the same loop serves both codings.
    RstHeader h = image_header(int32_t(page.image_width), int32_t(page.image_length), 1, 1,
                               RstColorType::s_gray_reverse(), page.encode_type());
    ByteArrayInputStorage strips(code.data(), int32_t(code.size()));
    RstRead* source = RstReadCode::create(&strips, h, false);
    ASSERT_TRUE(source);
    // The 64 must agree with the -r 64 of the tiffcp commands, or the copied byte counts would not
    // fit the rows declared for each strip.
    RstWriteTIFFOption option(200, 200, 0, 64, nullptr);
    option.strip_byte_counts = page.strip_byte_counts;
    // Carries over the two-dimensional and fill-bit flags of the G3 page. They describe how the
    // copied code is to be read, and it is not coded afresh here.
    option.t4_options = page.t4_options;
    EXPECT_EQ(drive(RstWriteTIFF::create(source, manager, &option)), 1);
  }
  manager->close();
  ASSERT_TRUE(status.errors().empty());
  write_bytes(dir + "/copy.tif", bytes_of(out));
  // tiffcmp compares tags and decoded rows, so the change of byte order in the copy is no
  // difference to it.
  EXPECT_TRUE(run("cd " + dir + " && tiffcmp source.tif copy.tif"));
  EXPECT_TRUE(run("cd " + dir + " && tiffinfo -D copy.tif >/dev/null 2>err.txt && test ! -s err.txt"));
  run("rm -rf " + dir);
}

TEST_F(WriteTiffNodes, FillOrderTwoReversesEveryCodedByte) {
  Rows rows = bilevel_rows(300, 40, 5);
  RstWriteTIFFOption msb(200, 200, 3, 0, nullptr);
  RstWriteTIFFOption lsb(200, 200, 3, 0, nullptr);
  lsb.fill_order = 2;
  Strips a = stored_strips(one_page(bilevel_source(rows, 300), &msb));
  Strips b = stored_strips(one_page(bilevel_source(rows, 300), &lsb));
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(a[0].size(), b[0].size());
  // FillOrder 2 stores the first pixel in the lowest bit, so each byte is mirrored: 0x13 becomes
  // 0xC8. The size checks above keep the index inside both strips.
  for (size_t i = 0; i < a[0].size(); ++i) EXPECT_EQ(b[0][i], kBitReverseTable[a[0][i]]) << i;
}

TEST_F(WriteTiffNodes, CodedPagesAreCopied) {
  Rows rows = bilevel_rows(512, 100, 2);
  // libtiff codes the page here. A strip height of 100, the full height of the page, gives the
  // single strip that the next check relies on.
  std::vector<Bytes> g4 = coded_strips(512, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 100, rows);
  ASSERT_EQ(g4.size(), 1u);
  // Names neither a coding nor byte counts. The writer has to take the coding from the source's
  // form and put all the code into one strip.
  RstWriteTIFFOption fresh(200, 200, 0, 0, nullptr);
  Bytes file = one_page(code_source(g4[0], 512, 100, RstDataForm::mmr), &fresh);
  ASSERT_TRUE(status.errors().empty());
  Strips stored = stored_strips(file);
  ASSERT_EQ(stored.size(), 1u);
  // Equal bytes prove a copy: a page decoded and coded again could read back as the same rows and
  // still differ here.
  EXPECT_EQ(stored[0], g4[0]);
  EXPECT_EQ(read_page(file), rows);
}

TEST_F(WriteTiffNodes, RefusalsWriteNothing) {
  Rows rows = bilevel_rows(64, 10);
  RstWriteTIFFOption g4(200, 200, 3, 0, nullptr);
  RstWriteTIFFOption lzw(200, 200, 0, 0, nullptr);
  // The option itself accepts compression 5; the refusal comes only when the writer looks for an
  // encoder, which is why its report names create_encoder().
  lzw.set_compression(5);
  RstWriteTIFFOption tiled(200, 200, 0, 0, nullptr);
  tiled.tile_width = 32;
  RstWriteTIFFOption jpeg(200, 200, 4, 0, nullptr);
  RstWriteTIFFOption jbig(200, 200, 6, 0, nullptr);
  // The Lab source for this option has rows of 36 bytes: 8 pixels of 3 samples at 12 bits are 288
  // bits.
  RstWriteTIFFOption jbig_color(200, 200, 7, 0, nullptr);
  EXPECT_EQ(jbig.compression.value(), 9u);
  EXPECT_EQ(jbig_color.compression.value(), 10u);
  struct Case {
    const char* name;
    RstRead* source;
    const RstWriteTIFFOption* option;
    // The place in the report also tells which writer the page was sent to: lines without an
    // option go to the raw writer, lines with a coding to the encoding writer, and coded data to
    // the code writer.
    RstReport report;
  } cases[] = {
      {"height 0", bilevel_source({}, 64), &g4, {-3, "RstEncodeAndWriteTIFF::create()"}},
      {"raw height 0", bilevel_source({}, 64), nullptr, {-3, "RstWriteTIFFRaw::create()"}},
      {"LZW", bilevel_source(rows, 64), &lzw, {-50, "RstEncodeAndWriteTIFF::create_encoder()"}},
      {"8 bits under JBIG",
       new LineSource(image_header(8, 8, 8, 1, RstColorType::s_gray()), Rows(8, Bytes(8, 1)), nullptr),
       &jbig,
       {-3, "RstEncodeAndWriteTIFF::create()"}},
      {"12-bit Lab under JBIG colour",
       new LineSource(image_header(8, 8, 12, 3, RstColorType::itu_lab()), Rows(8, Bytes(36, 1)), nullptr),
       &jbig_color,
       {-3, "RstEncodeAndWriteTIFF::create()"}},
      {"tiled", bilevel_source(rows, 64), &tiled, {-50, "RstWriteTIFF::valid_option() - tiling is not supported."}},
      {"8 bits under G4",
       new LineSource(image_header(8, 8, 8, 1, RstColorType::s_gray()), Rows(8, Bytes(8, 1)), nullptr),
       &g4,
       {-3, "RstEncodeAndWriteTIFF::create()"}},
      {"code without option",
       code_source(Bytes(10, 0), 64, 10, RstDataForm::mmr),
       nullptr,
       {-2, "RstWriteTIFFCode::create()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = one_page(c.source, c.option);
    EXPECT_TRUE(file.empty());
    ASSERT_FALSE(status.errors().empty());
    // Compares the first report only, since a refusal may be followed by further reports from the
    // callers above it.
    EXPECT_EQ(status.errors()[0], c.report);
    // Reports pile up from case to case, so without this the next case would compare the report of
    // this one.
    status.clear();
  }
  // Run lines under JPEG.
  RstHeader runs = image_header(64, 10, 1, 1, RstColorType::s_gray_reverse(), RstDataForm::rle);
  Bytes file = one_page(new LineSource(runs, {}, nullptr, 1024), &jpeg);
  EXPECT_TRUE(file.empty());
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstWriteTIFF::create() - link's encode type is invalid."}}));
  status.clear();
}

// Gray run lines (white 1) are inverted as run lines and relabelled before
// the CCITT codings, which code black 1: the page reads back as the rows.
TEST_F(WriteTiffNodes, GrayRunLinesAreInvertedBeforeCoding) {
  Rows rows = bilevel_rows(64, 10);
  // The same picture in the opposite sense, 1 for white. A width of 64 fills 8 whole bytes, so the
  // complement leaves no padding bits that could upset the comparison.
  Rows gray_rows = rows;
  for (auto& r : gray_rows)
    for (uint8_t& b : r) b = uint8_t(~b);
  RstHeader h = image_header(64, 10, 1, 1, RstColorType::s_gray());
  for (uint32_t compression : {2u, 3u, 4u}) {
    SCOPED_TRACE(compression);
    RstWriteTIFFOption ccitt(200, 200, 0, 0, nullptr);
    ccitt.set_compression(compression);
    // The run-length encoder sits in front, so the writer is handed run lines and not packed rows.
    Bytes file = one_page(RstEncodeRLE::create(new LineSource(h, gray_rows, nullptr)), &ccitt);
    EXPECT_TRUE(status.errors().empty());
    EXPECT_EQ(read_page(file), rows);
    status.clear();
  }
}

// Each create refuses a closed output; the raw writer refuses coded data.
TEST_F(WriteTiffNodes, CreatesRefuseClosedOutputsAndCodedDataAsLines) {
  Rows rows = bilevel_rows(64, 8);
  RstWriteTIFFOption g4(200, 200, 3, 0, nullptr);
  MemoryOutputStorage out;
  RstWriteTIFFMultiPageManager* manager = RstWriteTIFFMultiPageManager::create(&out, 1, 0x4949);
  // Ten zero bytes are enough, because the create must refuse by the form before it reads any
  // code.
  RstRead* coded = code_source(Bytes(10, 0), 64, 8, RstDataForm::mmr);
  EXPECT_EQ(RstWriteTIFFRaw::create(coded, manager, nullptr), nullptr);
  // A create that returns null has not taken the source, so the test ends it. Here and in the loop
  // below this is what keeps it from leaking.
  coded->end();
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstWriteTIFFRaw::create()"}}));
  status.clear();
  // The manager had to be created while the output was still open. From here on the closed output
  // is the only thing wrong with the calls.
  out.close();
  struct Case {
    const char* where;
    // One pointer type for all four creates. Their parameters and return types differ, so three of
    // them go through lambdas without captures, which convert to it.
    RstWrite* (*create)(RstRead*, RstWriteTIFFMultiPageManager*, const RstWriteTIFFOption*);
    // The code writer takes coded data only. With a plain page it could refuse for the source's
    // form and the closed output would go untested.
    bool coded;
  } cases[] = {
      {"RstWriteTIFF::create()", &RstWriteTIFF::create, false},
      {"RstWriteTIFFRaw::create()",
       [](RstRead* s, RstWriteTIFFMultiPageManager* m, const RstWriteTIFFOption*) -> RstWrite* {
         return RstWriteTIFFRaw::create(s, m, nullptr);
       },
       false},
      {"RstEncodeAndWriteTIFF::create()",
       [](RstRead* s, RstWriteTIFFMultiPageManager* m, const RstWriteTIFFOption* o) -> RstWrite* {
         return RstEncodeAndWriteTIFF::create(s, m, o);
       },
       false},
      {"RstWriteTIFFCode::create()",
       [](RstRead* s, RstWriteTIFFMultiPageManager* m, const RstWriteTIFFOption* o) -> RstWrite* {
         return RstWriteTIFFCode::create(s, m, o);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    RstRead* source = c.coded ? code_source(Bytes(10, 0), 64, 8, RstDataForm::mmr) : bilevel_source(rows, 64);
    EXPECT_EQ(c.create(source, manager, &g4), nullptr);
    source->end();
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, c.where}}));
    status.clear();
  }
  manager->close();
}

// The public entry writes the same page and refuses the same way.
TEST_F(WriteTiffNodes, PublicEntryForwards) {
  Rows rows = bilevel_rows(120, 30, 6);
  RstWriteTIFFOption g4(200, 200, 3, 16, nullptr);
  Bytes want = one_page(bilevel_source(rows, 120), &g4);
  MemoryOutputStorage out;
  RstWriteTIFFMultiPageManager* manager = RstWriteTIFFMultiPageManager::create(&out, 1, 0x4949);
  EXPECT_EQ(drive(rst_write_tiff_create(bilevel_source(rows, 120), manager, &g4)), 1);
  manager->close();
  // Byte equality covers the header, the directory and the strips, so the public entry may not
  // differ from the direct way even in layout.
  EXPECT_EQ(bytes_of(out), want);
  RstRead* source = bilevel_source(rows, 120);
  // The report carries the name of RstWriteTIFF::create(), which shows that the null manager is
  // passed on and refused there.
  EXPECT_EQ(rst_write_tiff_create(source, nullptr, &g4), nullptr);
  source->end();
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstWriteTIFF::create()"}}));
}

// In a gray source 1 is white, while the fax codings take 1 as black. The writer has to invert the
// rows, and the file then reads back as the black-is-1 rows.
TEST_F(WriteTiffNodes, GrayBilevelIsWrittenWhiteIsZero) {
  Rows rows = bilevel_rows(64, 20);
  Rows gray_rows = rows;
  for (auto& r : gray_rows)
    for (uint8_t& b : r) b = uint8_t(~b);
  RstHeader h = image_header(64, 20, 1, 1, RstColorType::s_gray());
  RstWriteTIFFOption g3(200, 200, 1, 0, nullptr);
  Bytes file = one_page(new LineSource(h, gray_rows, nullptr), &g3);
  ASSERT_TRUE(status.errors().empty());
  ByteArrayInputStorage in(file.data(), int32_t(file.size()));
  RstReadTIFFFXHeader read;
  ASSERT_GT(read.read_page(&in, 1, false, 0), 0u);
  // Photometric 0 is WhiteIsZero: the file declares the inverted sense, not that of the source.
  EXPECT_EQ(read.photometric_interpretation, 0u);
  EXPECT_EQ(read_page(file), rows);
  // Without the colour creators the inversion is missing: refused.
  rst_format_creators().reverse_gray = nullptr;
  EXPECT_TRUE(one_page(new LineSource(h, gray_rows, nullptr), &g3).empty());
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-50, "RstEncodeAndWriteTIFF::create()"}}));
  rst_register_color_creators();
}

TEST_F(WriteTiffNodes, ThreePagesThroughOneManager) {
  Rows a = bilevel_rows(200, 70, 1), b = bilevel_rows(99, 33, 2);
  MemoryOutputStorage out;
  // The number of pages is left open with 0, and the manager must chain the directories without
  // knowing how many will follow.
  RstWriteTIFFMultiPageManager* manager = RstWriteTIFFMultiPageManager::create(&out, 0, 0x4D4D);
  // The pages differ in size, coding and strips, so a field left over from the page before would
  // show. With 16 rows a strip, the 70 rows of a give four full strips and one of 6.
  RstWriteTIFFOption g4(200, 200, 3, 16, nullptr), mh(200, 200, 1, 0, nullptr);
  EXPECT_EQ(drive(RstWriteTIFF::create(bilevel_source(a, 200), manager, &g4)), 1);
  EXPECT_EQ(drive(RstWriteTIFF::create(bilevel_source(b, 99), manager, nullptr)), 1);
  EXPECT_EQ(drive(RstWriteTIFF::create(bilevel_source(a, 200), manager, &mh)), 1);
  manager->close();
  Bytes file = bytes_of(out);
  EXPECT_EQ(read_page(file, 1), a);
  EXPECT_EQ(read_page(file, 2), b);
  EXPECT_EQ(read_page(file, 3), a);
  std::string dir = temp_dir();
  write_bytes(dir + "/m.tif", file);
  // identify prints one line for each page, so three lines mean that the whole chain of
  // directories can be followed.
  EXPECT_TRUE(run("cd " + dir +
                  " && test $(identify m.tif 2>/dev/null | wc -l) = 3 && tiffinfo -D m.tif >/dev/null 2>err.txt && "
                  "test ! -s err.txt"));
  run("rm -rf " + dir);
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(WriteTiffNodes, EndingMidStripAndTheDefaultObserver) {
  Rows rows = bilevel_rows(128, 100);
  RstWriteTIFFOption g4(200, 200, 3, 30, nullptr);
  MemoryOutputStorage out;
  RstWriteTIFFMultiPageManager* manager = RstWriteTIFFMultiPageManager::create(&out, 1, 0x4949);
  RstWrite* writer = RstWriteTIFF::create(bilevel_source(rows, 128), manager, &g4);
  ASSERT_TRUE(writer);
  // Strips hold 30 rows, so 40 writes stop 10 rows into the second one, with code still pending in
  // the encoder.
  for (int i = 0; i < 40; ++i) writer->write();  // into the second strip
  writer->end();                                 // its chain, window and source go too (ASan)
  // A page ended early still counts as written.
  EXPECT_EQ(manager->pages_written, 1u);
  manager->close();
  // The default observer ends a failing write by RstStatus; nothing leaks.
  RstObserver* recorder = RstStatusContext::instance()->set_observer(nullptr);
  RstObserver* thrower = RstObserver::create();
  RstStatusContext::instance()->set_observer(thrower);
  MemoryOutputStorage memory;
  FailingStorage failing(&memory, 300);
  RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&failing, 1, 0x4949);
  RstRead* source = bilevel_source(rows, 128);
  // Declared outside the try block so that the code after it can tell how far things went: null
  // means that create() threw and the source was never taken.
  RstWrite* w = nullptr;
  try {
    w = RstWriteTIFF::create(source, m, &g4);
    while (w && w->write() != 0) {
    }
    ADD_FAILURE() << "no status thrown";
  } catch (const RstStatus& s) {
    // The status thrown for the failed write carries the code -11.
    EXPECT_EQ(s.code(), -11);
  }
  // Just one of the two may be ended. A writer ends its source along with itself, so ending both
  // would release the source twice.
  if (w) w->end();
  else source->end();
  // The recorder goes back before the thrower is deleted; the other order would leave the context
  // pointing at a deleted observer.
  RstStatusContext::instance()->set_observer(recorder);
  delete thrower;
  // This manager is deleted directly and not closed, because the output has already failed and the
  // file cannot be completed.
  delete m;
}

TEST_F(WriteTiffNodes, AFailingOutputNeverGivesSuccess) {
  Rows rows = bilevel_rows(128, 40);
  RstWriteTIFFOption g4(200, 200, 3, 8, nullptr);
  MemoryOutputStorage whole;
  {
    // A first run on a sound output gives the full size of the file, the upper bound for the
    // limits tried below.
    RstWriteTIFFMultiPageManager* manager = RstWriteTIFFMultiPageManager::create(&whole, 1, 0x4949);
    ASSERT_EQ(drive(RstWriteTIFF::create(bilevel_source(rows, 128), manager, &g4)), 1);
    manager->close();
  }
  // Each limit is below the full size, so no round has room for the whole file. As 7 shares no
  // factor with the 12 bytes of a directory entry, the limits fall at changing places within the
  // entries.
  for (int32_t n = 0; n < whole.size(); n += 7) {
    SCOPED_TRACE(n);
    MemoryOutputStorage memory;
    FailingStorage failing(&memory, n);
    RstWriteTIFFMultiPageManager* manager = RstWriteTIFFMultiPageManager::create(&failing, 1, 0x4949);
    RstRead* source = bilevel_source(rows, 128);
    RstWrite* writer = RstWriteTIFF::create(source, manager, &g4);
    // With a small limit create() may already fail and return null; then the source is still the
    // test's to end.
    if (writer) {
      EXPECT_LT(drive(writer), 1);
    } else {
      source->end();
    }
    manager->close();
    // Looked at only after close(), so that a failure in the last writes of the manager counts as
    // well.
    EXPECT_FALSE(status.errors().empty());
    status.clear();
  }
}

}  // namespace
