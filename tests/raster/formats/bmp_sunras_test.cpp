// The BMP, DIB and Sun raster readers on files built byte by byte: headers,
// reader chains, refused headers, format detection and cut files.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "bmp_sunras_support.h"
#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_image_info.h"
#include "raster/core/rst_owner.h"
#include "raster/formats/rst_read_bmp.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/formats/rst_read_sunras.h"

namespace {

// Turns a byte vector into a reader result in one call, so that a test can compare header and rows
// for one file under several settings. The helpers never assert: a refused file comes back with
// made false, and the test decides whether that was expected.
class BmpSunras : public PageTest {
 protected:
  // When made is false the header and rows hold only their defaults, so tests that go on to use
  // the header or its colormap check made or the colormap first.
  struct Read {
    bool made = false;
    RstHeader header;
    Rows rows;
  };
  Read read_bmp(const std::vector<uint8_t>& bytes, int32_t top_down, bool dib = false) {
    // The storage is declared before the node that reads from it, so it is destroyed after the
    // node. Keep this order.
    ByteArrayInputStorage in(bytes.data(), int32_t(bytes.size()));
    // A top_down of 1 asks for the top row first whatever the file's order; 0 takes the rows as
    // they are stored.
    RstOwner<RstRead> node(dib ? RstReadDIB::create(&in, nullptr, top_down)
                               : RstReadBMP::create(&in, nullptr, top_down));
    Read r;
    if (!node) return r;
    r.made = true;
    node->header(r.header);
    r.rows = read_lines(node.get());
    return r;
  }
  Read read_sun(const std::vector<uint8_t>& bytes) {
    ByteArrayInputStorage in(bytes.data(), int32_t(bytes.size()));
    RstOwner<RstRead> node(RstReadSunras::create(&in, nullptr));
    Read r;
    if (!node) return r;
    r.made = true;
    node->header(r.header);
    r.rows = read_lines(node.get());
    return r;
  }
};

// Pure black and white palettes keep the packed bits and express the order through the colour type
// alone. Other pairs become one index byte per pixel with a colormap, so the top row 1010 is 0xA0
// in the first case and 1, 0, 1, 0 in the second.
TEST_F(BmpSunras, OneBitPalettes) {
  struct Case {
    std::string name;
    std::vector<uint32_t> palette;
    int32_t bits;
    RstColorType* type;
    bool colormap;
    Rows rows;
  } cases[] = {
      {"black white", {0x000000, 0xFFFFFF}, 1, RstColorType::default_gray(), false, {{0xA0}, {0x50}}},
      {"white black", {0xFFFFFF, 0x000000}, 1, RstColorType::default_gray_reverse(), false, {{0xA0}, {0x50}}},
      {"navy yellow", {0x000080, 0xFFFF00}, 8, RstColorType::default_rgb(), true, {{1, 0, 1, 0}, {0, 1, 0, 1}}},
      {"black red", {0x000000, 0xFF0000}, 8, RstColorType::default_rgb(), true, {{1, 0, 1, 0}, {0, 1, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec s;
    s.bits = 1;
    s.palette = c.palette;
    // Bottom row first: 0101, then 1010.
    s.data = {0x50, 0, 0, 0, 0xA0, 0, 0, 0};
    Read r = read_bmp(bmp_bytes(s), 1);
    ASSERT_TRUE(r.made);
    EXPECT_EQ(r.header.bits_per_sample, c.bits);
    EXPECT_EQ(r.header.color_type, c.type);
    EXPECT_EQ(bool(r.header.colormap), c.colormap);
    if (c.colormap) {
      ASSERT_EQ(r.header.colormap->entries(), 2);
      // The colormap holds three bytes per entry in red, green, blue order, so bytes 3 to 5 are
      // entry 1. For 0xFFFF00 they are FF, FF, 00, which also shows that the file's blue-first
      // order was turned round.
      const uint8_t* rgb = r.header.colormap->data();
      EXPECT_EQ(uint32_t(rgb[3] << 16 | rgb[4] << 8 | rgb[5]), c.palette[1]);
    }
    EXPECT_EQ(r.rows, c.rows);
  }
}

TEST_F(BmpSunras, RowOrderAndChannels) {
  BmpSpec s;
  s.bits = 24;
  s.width = 1;
  // Stored bottom row first, blue green red, rows padded to 4 bytes.
  s.data = {1, 2, 3, 0, 4, 5, 6, 0};
  // The rows in file order with the channels already swapped to red, green, blue and the pad byte
  // dropped: 1, 2, 3, 0 is delivered as 3, 2, 1.
  Rows stored = {{3, 2, 1}, {6, 5, 4}};
  EXPECT_EQ(read_bmp(bmp_bytes(s), 1).rows, (Rows{{6, 5, 4}, {3, 2, 1}}));
  EXPECT_EQ(read_bmp(bmp_bytes(s), 0).rows, stored);
  s.height = -2;  // stored top-down
  // A negative height means the first stored row is already the top one, so both settings must
  // give the same order.
  EXPECT_EQ(read_bmp(bmp_bytes(s), 1).rows, stored);
  EXPECT_EQ(read_bmp(bmp_bytes(s), 0).rows, stored);
  // The same as a bare DIB.
  s.file_header = false;
  EXPECT_EQ(read_bmp(bmp_bytes(s), 0, true).rows, stored);
}

TEST_F(BmpSunras, SixteenBitsFourBitsAndLongHeaders) {
  BmpSpec s;
  s.bits = 16;
  s.width = 2;
  s.height = 1;
  // Two little-endian words, 0x7FFF and 0x001F, with five bits per channel and blue lowest. A full
  // channel is 31, delivered as 31 * 8 = 248 and not stretched to 255, so the second pixel is 0,
  // 0, 248.
  s.data = {0xFF, 0x7F, 0x1F, 0x00};
  Read r = read_bmp(bmp_bytes(s), 1);
  EXPECT_EQ(r.header.samples_per_pixel, 3);
  EXPECT_EQ(r.header.bits_per_sample, 8);
  EXPECT_EQ(r.rows, (Rows{{248, 248, 248, 0, 0, 248}}));

  BmpSpec four;
  four.bits = 4;
  four.width = 3;
  four.height = 1;
  four.palette.assign(16, 0x102030);
  // The high nibble is the left pixel: 1F 70 gives 1, 15, 7. The fourth nibble lies past the width
  // of 3 and must not be delivered.
  four.data = {0x1F, 0x70, 0, 0};
  // The longer headers move the colour table further into the file, so a reader that assumed 40
  // bytes would take header zeros for colours.
  for (uint32_t size : {40u, 108u, 124u}) {
    SCOPED_TRACE(size);
    four.header_size = size;
    Read f = read_bmp(bmp_bytes(four), 1);
    EXPECT_EQ(f.rows, (Rows{{1, 15, 7}}));
    ASSERT_TRUE(f.header.colormap);
    EXPECT_EQ(f.header.colormap->entries(), 16);
  }
  // The 12-byte core header with 3-byte entries.
  four.header_size = 12;
  Read core = read_bmp(bmp_bytes(four), 1);
  EXPECT_EQ(core.rows, (Rows{{1, 15, 7}}));
  ASSERT_TRUE(core.header.colormap);
  // Red comes first in the delivered map although the 3-byte entry is stored as 30 20 10.
  EXPECT_EQ(core.header.colormap->data()[0], 0x10);
}

TEST_F(BmpSunras, RunLengthFiles) {
  BmpSpec s;
  s.compression = 1;
  s.width = 4;
  s.height = 2;
  s.palette.assign(256, 0);
  // Bottom row 1 1 1 1, top row 2 2 3 3.
  s.data = {4, 1, 0, 0, 2, 2, 2, 3, 0, 1};
  // Each pair is a count and a value; 0, 0 ends a row and 0, 1 ends the bitmap. The pairs 2, 2 and
  // 2, 3 therefore make the row 2 2 3 3.
  EXPECT_EQ(read_bmp(bmp_bytes(s), 1).rows, (Rows{{2, 2, 3, 3}, {1, 1, 1, 1}}));
  EXPECT_EQ(read_bmp(bmp_bytes(s), 0).rows, (Rows{{1, 1, 1, 1}, {2, 2, 3, 3}}));
  s.compression = 2;
  s.bits = 4;
  s.palette.assign(16, 0);
  // In the 4-bit form a run alternates the two nibbles: 3, 0x12 gives 1 2 1, and 1, 0x30 adds the
  // 3. After the row end, 0, 4 announces four literal pixels, packed in 0x45 and 0x67.
  s.data = {3, 0x12, 1, 0x30, 0, 0, 0, 4, 0x45, 0x67, 0, 1};
  EXPECT_EQ(read_bmp(bmp_bytes(s), 1).rows, (Rows{{4, 5, 6, 7}, {1, 2, 1, 3}}));
  s.height = -2;
  // Run-length data is accepted only bottom-up, so a negative height refuses the file at creation.
  EXPECT_FALSE(read_bmp(bmp_bytes(s), 1).made);
  EXPECT_TRUE(reported(RstCode::bad_tile_strip, "RstReadBMP"));
}

// A bottom-up run-length file delivered top row first keeps only the rows
// its codes reach: the rows past them are zero, and when the codes end early
// each is reported as it is delivered. A 257-byte file claiming 16 million
// rows once decoded and reported every one of them before its first line.
TEST_F(BmpSunras, FlippedRunLengthRowsPastTheCodesComeAsAsked) {
  // Far more rows than the few code bytes describe: two rows at most carry pixels, and the other
  // 199998 have to be made up as zeros.
  constexpr int32_t kHeight = 200000;
  struct Case {
    std::string name;
    uint32_t compression;
    std::vector<uint8_t> data;
    Rows bottom;  // the two bottom rows, lowest last
    size_t lost;  // reports of the rows the codes ended in
  } cases[] = {
      {"rle8, end of bitmap", 1, {4, 1, 0, 0, 4, 2, 0, 1}, {{2, 2, 2, 2}, {1, 1, 1, 1}}, 0},
      {"rle8, codes ending in the second row", 1, {4, 1, 0, 0, 2, 2}, {{2, 2, 0, 0}, {1, 1, 1, 1}}, 1},
      {"rle4, end of bitmap", 2, {4, 0x12, 0, 0, 4, 0x34, 0, 1}, {{3, 4, 3, 4}, {1, 2, 1, 2}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec s;
    s.compression = c.compression;
    s.bits = c.compression == 2 ? 4 : 8;
    s.palette.assign(c.compression == 2 ? 16 : 256, 0);
    s.height = kHeight;
    s.data = c.data;
    std::vector<uint8_t> file = bmp_bytes(s);
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    // The warning counts below are running totals from this point, including what creation itself
    // reports.
    status.clear();
    RstOwner<RstRead> node(RstReadBMP::create(&in, nullptr, 1));
    ASSERT_TRUE(node);
    auto warnings = [&] {
      size_t n = 0;
      for (const RstReport& r : status.messages()) n += r.code == RstCode::recoverable_decode;
      return n;
    };
    // The row in which the codes end is reported during creation, before any line is asked for.
    // The rows past it are not, which is what shows that they were not decoded ahead.
    EXPECT_EQ(warnings(), c.lost);
    std::vector<uint8_t> line(size_t(node->line_size()));
    for (int y = 0; y < 10; ++y) {
      ASSERT_EQ(node->read(line.data()), 4);
      EXPECT_EQ(line, std::vector<uint8_t>(4, 0));
    }
    // One more report for each line delivered: 1 + 10 = 11 when the codes ended early, and none
    // when the bitmap was properly ended.
    EXPECT_EQ(warnings(), c.lost ? c.lost + 10 : 0);
    int32_t rows = 10;
    Rows last(2);
    // A full line returns its 4 bytes and any other result ends the loop. The two-row window
    // slides along, so at the end it holds the two bottom rows.
    while (node->read(line.data()) == 4) {
      last[0] = last[1];
      last[1] = line;
      ++rows;
    }
    EXPECT_EQ(rows, kHeight);
    EXPECT_EQ(last, c.bottom);
    // Every row past the codes is reported, as when read bottom row first.
    EXPECT_EQ(warnings(), c.lost ? c.lost + kHeight - 2 : 0);
    // Resetting has to bring the reader back to the top of the page, where the line is zero. The
    // bottom row was the last one read, so a stale position would show.
    node->reset();
    ASSERT_EQ(node->read(line.data()), 4);
    EXPECT_EQ(line, std::vector<uint8_t>(4, 0));
  }
}

// Each case changes only the fields it is about and leaves the rest of BmpSpec at its readable
// defaults. The expected place is the plain reader name unless the case sets a longer text.
TEST_F(BmpSunras, RefusedHeaders) {
  struct Case {
    std::string name;
    BmpSpec spec;
    int32_t code;
    std::string where = "RstReadBMP";
  } cases[8];
  cases[0].name = "32 bits";
  cases[0].where = "RstReadBMP - 32 bits per pixel is not read";
  cases[0].spec.bits = 32;
  cases[0].code = RstCode::tiff_header_convert;
  cases[1].name = "3 colours on 1 bit";
  cases[1].spec.bits = 1;
  // One bit can index only two entries, so a third colour contradicts the depth.
  cases[1].spec.colors_used = 3;
  cases[1].code = RstCode::bad_tile_strip;
  cases[2].name = "0x7FFFFFFF colours";
  // Only the claimed count is huge and no palette is stored, so the count has to be refused from
  // the header alone.
  cases[2].spec.colors_used = 0x7FFFFFFF;
  cases[2].code = RstCode::bad_tile_strip;
  cases[3].name = "width -5";
  cases[3].spec.width = -5;
  cases[3].code = RstCode::bad_tile_strip;
  cases[4].name = "height INT32_MIN";
  // The height is a negative number whose positive counterpart, 2147483648, does not fit in
  // int32_t, so it cannot simply be negated like -2.
  cases[4].spec.height = INT32_MIN;
  cases[4].code = RstCode::bad_tile_strip;
  cases[5].name = "header size 18";
  cases[5].spec.header_size = 18;
  cases[5].code = RstCode::bad_tile_strip;
  // Refusals of what is not read name it.
  cases[6].name = "bit fields";
  cases[6].spec.bits = 16;
  cases[6].spec.compression = 3;
  cases[6].code = RstCode::unsupported_variant;
  cases[6].where = "RstReadBMP - compression 3 (bit fields) is not read";
  cases[7].name = "PNG inside";
  cases[7].spec.bits = 24;
  cases[7].spec.compression = 5;
  cases[7].code = RstCode::unsupported_variant;
  cases[7].where = "RstReadBMP - compression 5 (PNG) is not read";
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spec.data.assign(64, 0);
    // Clearing here keeps a report left by an earlier case from satisfying the check below.
    status.clear();
    EXPECT_FALSE(read_bmp(bmp_bytes(c.spec), 1).made);
    EXPECT_TRUE(reported(c.code, c.where)) << (status.messages().empty() ? "" : status.messages().back().where);
  }
}

TEST_F(BmpSunras, SunRows) {
  SunSpec odd;  // width 3 at 8 bits: rows of 3 bytes, 4 stored
  odd.length = 8;
  odd.data = {1, 2, 3, 0, 4, 5, 6, 0};
  Read r = read_sun(sun_bytes(odd));
  EXPECT_EQ(r.rows, (Rows{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(r.header.color_type, RstColorType::default_gray());
  // With type 0 a length of 0 is acceptable: the row size follows from width and depth, 3 bytes
  // rounded up to an even 4.
  odd.type = 0;
  odd.length = 0;
  EXPECT_EQ(read_sun(sun_bytes(odd)).rows, r.rows);

  SunSpec rgb;
  rgb.depth = 24;
  rgb.width = 2;
  rgb.height = 1;
  rgb.length = 6;
  rgb.data = {1, 2, 3, 4, 5, 6};
  // Type 1 stores blue first and is swapped on delivery, while type 3 below is already red first
  // and passes through unchanged.
  EXPECT_EQ(read_sun(sun_bytes(rgb)).rows, (Rows{{3, 2, 1, 6, 5, 4}}));
  rgb.type = 3;
  EXPECT_EQ(read_sun(sun_bytes(rgb)).rows, (Rows{{1, 2, 3, 4, 5, 6}}));

  // Depth 32: a pad byte, then the colours in the type's order.
  SunSpec padded = rgb;
  padded.depth = 32;
  padded.length = 8;
  padded.data = {9, 1, 2, 3, 9, 4, 5, 6};
  for (uint32_t type : {1u, 3u}) {
    SCOPED_TRACE("depth 32 type " + std::to_string(type));
    padded.type = type;
    Read p = read_sun(sun_bytes(padded));
    EXPECT_EQ(p.header.samples_per_pixel, 3);
    EXPECT_EQ(p.rows, type == 3 ? (Rows{{1, 2, 3, 4, 5, 6}}) : (Rows{{3, 2, 1, 6, 5, 4}}));
  }

  SunSpec mapped = odd;
  // The file keeps the map as three planes of 256 bytes, and the reader interleaves them. Entry 1
  // is gathered from offsets 1, 257 and 513 into bytes 3, 4 and 5.
  mapped.map_type = 1;
  mapped.map_length = 768;
  mapped.map.assign(768, 0);
  mapped.map[1] = 10;        // red of entry 1
  mapped.map[256 + 1] = 20;  // green
  mapped.map[512 + 1] = 30;  // blue
  Read m = read_sun(sun_bytes(mapped));
  ASSERT_TRUE(m.header.colormap);
  EXPECT_EQ(m.header.colormap->entries(), 256);
  EXPECT_EQ(m.header.color_type, RstColorType::default_rgb());
  EXPECT_EQ(m.header.colormap->data()[3], 10);
  EXPECT_EQ(m.header.colormap->data()[4], 20);
  EXPECT_EQ(m.header.colormap->data()[5], 30);
  EXPECT_EQ(m.rows, r.rows);

  // A short last row: zero tail and warning 3.
  SunSpec cut = odd;
  // The type has to be set again because odd was switched to type 0 above and this copy inherits
  // that.
  cut.type = 1;
  cut.length = 6;
  cut.data = {1, 2, 3, 0, 4, 5};
  status.clear();
  EXPECT_EQ(read_sun(sun_bytes(cut)).rows, (Rows{{1, 2, 3}, {4, 5, 0}}));
  EXPECT_TRUE(reported(RstCode::end_of_input, "RstReadSunrasRaw::read()"));
}

// The maps are declared but never stored, so the refusal has to come from the header's numbers.
// Ten bytes do not divide into three planes, 3,000,000 bytes would be a million entries for 8-bit
// pixels, and 24-bit pixels are not indices.
TEST_F(BmpSunras, SunRefusedHeaders) {
  struct Case {
    std::string name;
    uint32_t depth, type, map_type, map_length;
    int32_t code;
  } cases[] = {
      {"depth 16", 16, 1, 0, 0, RstCode::tiff_header_convert},
      {"10-byte map", 8, 1, 1, 10, RstCode::bad_tile_strip},
      {"type 4", 8, 4, 0, 0, RstCode::unsupported_variant},
      {"3,000,000-byte map", 8, 1, 1, 3000000, RstCode::bad_tile_strip},
      {"map on 24 bits", 24, 1, 1, 6, RstCode::bad_tile_strip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SunSpec s;
    s.depth = c.depth;
    s.type = c.type;
    s.map_type = c.map_type;
    s.map_length = c.map_length;
    s.data.assign(16, 0);
    status.clear();
    EXPECT_FALSE(read_sun(sun_bytes(s)).made);
    EXPECT_TRUE(reported(c.code, "RstReadSunras::private_header()"));
  }
}

TEST_F(BmpSunras, Detection) {
  BmpSpec b;
  b.data.assign(8, 0);
  b.palette.assign(256, 0);
  std::vector<uint8_t> bmp = bmp_bytes(b);
  b.file_header = false;
  std::vector<uint8_t> dib = bmp_bytes(b);
  SunSpec s;
  s.type = 2;
  s.length = 8;
  // Run-length data for type 2: the first four bytes are literal, then 0x80, 2, 5 repeats the 5
  // three times (count plus one). The rows are 1 2 3 and 5 5 5, each with a pad byte.
  s.data = {1, 2, 3, 0, 0x80, 2, 5, 0};
  std::vector<uint8_t> sun = sun_bytes(s);
  struct Case {
    std::string name;
    const std::vector<uint8_t>* bytes;
    int32_t code, dpi, form, enable;
  } cases[] = {
      {"bmp", &bmp, RstImageFormat::windows_bitmap, 96, RstDataForm::raw, RstFormatEnables::bmp},
      {"sun", &sun, RstImageFormat::sun_raster, 0, RstDataForm::byte_encode, RstFormatEnables::sun_raster},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteArrayInputStorage in(c.bytes->data(), int32_t(c.bytes->size()));
    std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&in, 1));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format.code, c.code);
    // The default 3780 pixels per metre is 3780 * 0.0254 = 96.01, reported as 96. The Sun header
    // has no resolution field, hence 0.
    EXPECT_EQ(info->x_resolution, c.dpi);
    EXPECT_EQ(info->data_form, c.form);
    // Detection puts the position back, and so does a refused page, which lets the same storage
    // serve every call below without a rewind.
    EXPECT_EQ(in.tell(), 0);
    EXPECT_FALSE(std::unique_ptr<RstImageInfo>(RstImageInfo::create(&in, 2)));
    EXPECT_FALSE(RstOwner<RstRead>(RstReadRaster::create(&in, 2)));
    EXPECT_EQ(in.tell(), 0);
    EXPECT_EQ(status.errors(),
              (std::vector<RstReport>{{-206, "RstImageInfo::create() - page past the end of the file"},
                                      {-206, "RstReadRaster::create() - page past the end of the file"}}));
    status.clear();
    RstOwner<RstRead> reader(RstReadRaster::create(&in, 1));
    ASSERT_TRUE(reader);
    EXPECT_EQ(read_lines(reader.get()).size(), 2u);
    // With its own format switched off, no other one may claim the file. The byte is set again
    // afterwards so that later detection is not affected.
    set_enable(c.enable, 0);
    EXPECT_FALSE(std::unique_ptr<RstImageInfo>(RstImageInfo::create(&in, 1)));
    set_enable(c.enable, 1);
  }
  ByteArrayInputStorage in(dib.data(), int32_t(dib.size()));
  // A bare DIB lacks the leading BM, so detection does not recognise it; the DIB reader has to be
  // chosen explicitly.
  EXPECT_FALSE(std::unique_ptr<RstImageInfo>(RstImageInfo::create(&in, 1)));
}

// Every fixture cut at each of its first 64 bytes and at sixteenths: a clear
// status or rows, never a crash.
TEST_F(BmpSunras, CutFiles) {
  std::vector<std::vector<uint8_t>> files;
  BmpSpec b;
  b.data.assign(16, 7);
  b.palette.assign(256, 0x123456);
  files.push_back(bmp_bytes(b));
  b.compression = 1;
  b.data = {4, 1, 0, 0, 4, 2, 0, 1};
  files.push_back(bmp_bytes(b));
  b.compression = 0;
  b.bits = 16;
  // Pixels of 16 bits carry their own colour, so this fixture has no table and its pixels start
  // right after the header, at byte 54.
  b.palette.clear();
  b.data.assign(16, 0x55);
  files.push_back(bmp_bytes(b));
  SunSpec s;
  s.length = 8;
  s.data.assign(8, 9);
  files.push_back(sun_bytes(s));
  s.type = 2;
  s.data = {0x80, 5, 1, 2};
  files.push_back(sun_bytes(s));
  for (const auto& file : files) {
    std::vector<size_t> cuts;
    // Cutting at each early byte stops inside every header field, and the sixteenths reach the
    // tables and pixels of longer files. Each cut is shorter than the file, so the iterator range
    // below stays valid; repeated cuts in small files do no harm.
    for (size_t n = 0; n < 64 && n < file.size(); ++n) cuts.push_back(n);
    for (size_t k = 1; k < 16; ++k) cuts.push_back(file.size() * k / 16);
    for (size_t n : cuts) {
      std::vector<uint8_t> part(file.begin(), file.begin() + long(n));
      ByteArrayInputStorage in(part.data(), int32_t(part.size()));
      std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&in, 1));
      // The reader must start at the first byte whatever the probe did with a cut file, so its
      // result does not depend on the probe restoring the position.
      in.rewind();
      RstOwner<RstRead> reader(RstReadRaster::create(&in, 1));
      if (reader) {
        // Every fixture is two rows high. Fewer rows are fine for a cut file, but more would mean
        // that the reader ran past its declared height.
        EXPECT_LE(read_lines(reader.get()).size(), 2u);
      }
    }
  }
}

}  // namespace
