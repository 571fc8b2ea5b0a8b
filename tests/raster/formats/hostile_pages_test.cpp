// Hostile page files: cut files, strips outside the file, byte counts that
// would wrap, surplus strips, sizes that cannot be buffered, heights far
// beyond the data, and random strip bytes. Each gives a clear status, or
// warnings and lines, and never a crash; a fixed budget of the page fuzz
// entry runs over mutations of valid pages.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <random>

#include "page_fuzz_target.h"
#include "page_support.h"
#include "raster/core/rst_owner.h"
#include "raster/formats/rst_read_raster.h"

namespace {

// A baseline JPEG stream of the rows (1 or 3 samples), with or without JFIF.
std::vector<uint8_t> jpeg_stream(uint32_t width, const Rows& rows, int samples, bool jfif) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer and may replace it as it grows, so out and size hold good only
  // after jpeg_finish_compress. The caller frees it with free().
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = width;
  cinfo.image_height = JDIMENSION(rows.size());
  cinfo.input_components = samples;
  cinfo.in_color_space = samples == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space and set write_JFIF_header themselves, so this has to
  // stand between those two assignments.
  jpeg_set_defaults(&cinfo);
  cinfo.write_JFIF_header = jfif ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  for (const auto& row : rows) {
    // libjpeg takes rows through a pointer to non-const samples, hence the copy.
    std::vector<uint8_t> copy = row;
    JSAMPROW r = copy.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> bytes(out, out + size);
  free(out);
  return bytes;
}

// An old-style JPEG page: its one stream is the interchange format.
std::vector<uint8_t> compression_six_page(uint32_t width, const Rows& rows) {
  std::vector<uint8_t> stream = jpeg_stream(width, rows, 1, false);
  // Entries 513 and 514 give the offset and length of the JPEG stream, which is also stored as the
  // page's only strip.
  auto file_with = [&](uint32_t offset) {
    std::vector<TiffEntry> e = page_entries(width, uint32_t(rows.size()), 8, 1, 1, 6, uint32_t(rows.size()));
    e.push_back(TiffEntry::longs(513, {offset}));
    e.push_back(TiffEntry::longs(514, {uint32_t(stream.size())}));
    return strip_file(e, {stream});
  };
  // The offset is known only once the file is laid out, so it is built twice. A first file with
  // offset 0 has the same size, and the stream is taken to be its last part: a file of 500 bytes
  // with a stream of 300 puts it at 200.
  return file_with(uint32_t(file_with(0).size() - stream.size()));
}

// Small valid pages of every coding the library reads.
std::vector<std::vector<uint8_t>> corpus() {
  // The order and heights of these pages are repeated in CorpusReadsWhole, so a page added or
  // moved here needs the same change there.
  Rows bilevel = bilevel_rows(48, 20);
  Rows gray = byte_rows(21, 12, 1);
  Rows rgb = byte_rows(9, 7, 3);
  return {
      strip_file(page_entries(48, 20, 1, 1, 0, 4, 8),
                 coded_strips(48, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 8, bilevel)),
      strip_file(with(page_entries(48, 20, 1, 1, 0, 3, 7), {TiffEntry::longs(292, {1})}),
                 coded_strips(48, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, 7, bilevel,
                              [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 1); })),
      strip_file(page_entries(21, 12, 8, 1, 1, 5, 5), coded_strips(21, 8, 1, 1, COMPRESSION_LZW, 5, gray)),
      strip_file(page_entries(9, 7, 8, 3, 2, 32773, 3), coded_strips(9, 8, 3, 2, COMPRESSION_PACKBITS, 3, rgb)),
      strip_file(with(page_entries(21, 12, 8, 1, 1, 5, 4), {TiffEntry::shorts(317, {2})}),
                 coded_strips(21, 8, 1, 1, COMPRESSION_LZW, 4, gray,
                              [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_PREDICTOR, 2); }),
                 {}, true),
      libtiff_file([&](TIFF* tif) {
        page_tags(tif, 21, 12, 8, 1, 1, COMPRESSION_JPEG, 8);
        write_rows(tif, gray);
      }),
      compression_six_page(21, gray),
      jpeg_stream(9, rgb, 3, true),
  };
}

// Pages whose samples need more than interleaved reading: an LZW RGB page with
// an alpha channel (read without it) and an RGB page in three planes (refused).
std::vector<uint8_t> rgba_page() {
  // Entry 338 with value 2 marks the fourth sample as unassociated alpha, and the libtiff coder is
  // given the same setting.
  return strip_file(with(page_entries(9, 7, 8, 4, 2, 5, 3), {TiffEntry::shorts(338, {2})}),
                    coded_strips(9, 8, 4, 2, COMPRESSION_LZW, 3, byte_rows(9, 7, 4), [](TIFF* tif) {
                      uint16_t extra = EXTRASAMPLE_UNASSALPHA;
                      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
                    }));
}
std::vector<uint8_t> planar_page() {
  // Value 2 of entry 284 stores each sample in a plane of its own: three strips of 4 x 2 = 8
  // bytes.
  return strip_file(with(page_entries(4, 2, 8, 3, 2, 1, 2), {TiffEntry::shorts(284, {2})}),
                    {std::vector<uint8_t>(8, 10), std::vector<uint8_t>(8, 20), std::vector<uint8_t>(8, 30)});
}

// Reads page 1 to its end (at most `limit` lines); the lines read, -1 when no
// reader was made.
int read_all(const std::vector<uint8_t>& bytes, int limit = 200000) {
  // The limit bounds the work when a damaged header claims a great height. Errors met while
  // reading do not show in the result, so callers look at status for them.
  ByteArrayInputStorage in(bytes.data(), int32_t(bytes.size()));
  RstOwner<RstRead> page(RstReadRaster::create(&in, 1));
  if (!page) return -1;
  std::vector<uint8_t> line(size_t(page->line_size()));
  int n = 0;
  while (n < limit && page->read(line.data()) > 0) ++n;
  return n;
}

class HostilePages : public PageTest {};

TEST_F(HostilePages, CorpusReadsWhole) {
  // One height for each file of corpus(), in its order.
  const int heights[] = {20, 20, 12, 7, 12, 12, 12, 7};
  auto files = corpus();
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    status.clear();
    EXPECT_EQ(read_all(files[i]), heights[i]);
    EXPECT_TRUE(status.errors().empty());
  }
}

TEST_F(HostilePages, CutFilesNeverCrash) {
  for (const auto& file : corpus()) {
    std::vector<size_t> cuts;
    // Cuts at each length below 512, the empty file included, so that the header and entries are
    // broken at many points. The sixteenths after that reach into longer files: 1600 bytes would
    // be cut at 100, 200 and so on to 1500.
    for (size_t n = 0; n < std::min<size_t>(512, file.size()); ++n) cuts.push_back(n);
    for (size_t k = 1; k < 16; ++k) cuts.push_back(file.size() * k / 16);
    for (size_t n : cuts) {
      status.clear();
      std::vector<uint8_t> cut(file.begin(), file.begin() + long(n));
      int lines = read_all(cut);
      // A cut file is never read as more lines than the page has.
      EXPECT_LE(lines, 20) << n;
    }
  }
}

TEST_F(HostilePages, StripsOutsideTheFileOrWithWrappingCounts) {
  // 16 rows at 8 to a strip make two strips, each row being 6 bytes.
  Rows rows = bilevel_rows(48, 16);
  auto strips = coded_strips(48, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 8, rows);
  auto raw = coded_strips(48, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, 8, rows);
  {
    SCOPED_TRACE("coded strip offset past the end");
    std::vector<uint8_t> file = strip_file(page_entries(48, 16, 1, 1, 0, 4, 8), strips);
    TiffBuilder b;
    // The second strip starts at 0x7FFFFFF0 and claims 100 bytes, so its end lies 84 past 2^31 and
    // would be negative in signed 32-bit arithmetic.
    b.add_ifd(with(page_entries(48, 16, 1, 1, 0, 4, 8),
                   {TiffEntry::longs(273, {8, 0x7FFFFFF0}), TiffEntry::longs(279, {100, 100})}));
    std::vector<uint8_t> bytes = b.bytes;
    // Filled up to 400 bytes so that the first strip, bytes 8 to 107, lies inside the file. Only
    // the second one is out of range.
    bytes.resize(400, 0);
    status.clear();
    // The strip outside the file loses its rows: the page keeps its size.
    EXPECT_EQ(read_all(bytes), 16);
    // Two reports are due: one for the strip when it is reached and one for rows lost with it.
    EXPECT_TRUE(reported(-11, "RstReadAndDecodeCodeTiles::next_link() - strip lies outside the file."));
    EXPECT_TRUE(reported(3, "RstReadTilesAndAlignX::read() - a row of a damaged strip is lost."));
  }
  // Adding such a count to an offset wraps in 32 bits: 200 + 0xFFFFFFFF gives 199, an end before
  // the start. The rows must still come out whole, both coded and raw.
  for (bool coded : {true, false}) {
    SCOPED_TRACE(coded ? "StripByteCounts 0xFFFFFFFF, G4" : "StripByteCounts 0xFFFFFFFF, raw");
    std::vector<uint8_t> file =
        strip_file(page_entries(48, 16, 1, 1, 0, coded ? 4 : 1, 8), coded ? strips : raw, {0xFFFFFFFF, 0xFFFFFFFF});
    status.clear();
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstOwner<RstRead> page(RstReadRaster::create(&in, 1));
    ASSERT_TRUE(page);
    EXPECT_TRUE(read_lines(page.get(), 6) == rows);
  }
  {
    SCOPED_TRACE("surplus StripOffsets");
    auto more = strips;
    // The 16 rows need two strips only, so the two added here must not add lines or disturb the
    // others.
    more.push_back(std::vector<uint8_t>(10, 0xFF));
    more.push_back(std::vector<uint8_t>(10, 0x00));
    std::vector<uint8_t> file = strip_file(page_entries(48, 16, 1, 1, 0, 4, 8), more);
    status.clear();
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstOwner<RstRead> page(RstReadRaster::create(&in, 1));
    ASSERT_TRUE(page);
    EXPECT_TRUE(read_lines(page.get(), 6) == rows);
  }
  {
    SCOPED_TRACE("RowsPerStrip 0xFFFFFFFF with three strips");
    Rows one = bilevel_rows(48, 16);
    // The greatest RowsPerStrip means one strip for the whole page. Rounding up in 32 bits, 16 +
    // 0xFFFFFFFF - 1 wraps to 14, and the division would then give no strip at all.
    auto whole = coded_strips(48, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, 16, one);
    whole.push_back(std::vector<uint8_t>(7, 0x55));
    whole.push_back(std::vector<uint8_t>(7, 0xAA));
    std::vector<uint8_t> file = strip_file(page_entries(48, 16, 1, 1, 0, 4, 0xFFFFFFFF), whole);
    status.clear();
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstOwner<RstRead> page(RstReadRaster::create(&in, 1));
    ASSERT_TRUE(page);
    EXPECT_TRUE(read_lines(page.get(), 6) == one);
  }
}

// A line of 2^29 pixels at 24 bits takes 1.5 GiB, and its count of bits does not fit 32 bits; a
// width of 2^31 is already too large for a signed 32-bit number.
TEST_F(HostilePages, SizesThatCannotBeBufferedAreRefusedFirst) {
  // The tag reader refuses the widest pages itself; the page reader refuses
  // what it cannot read before it sizes a buffer. An empty where-text: any
  // error.
  struct Case {
    const char* name;
    std::vector<TiffEntry> entries;
    RstReport report;
  } cases[] = {
      {"width 2^29 at 24 bits", page_entries(1u << 29, 4, 8, 3, 2, 1, 4), {0, ""}},
      {"bilevel width 2^31", page_entries(0x80000000u, 4, 1, 1, 0, 4, 4), {0, ""}},
      {"3 bits",
       page_entries(8, 4, 3, 1, 1, 1, 4),
       {-50, "RstReadTIFFOneIFD::create() - 3 bits per sample are not read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status.clear();
    std::vector<uint8_t> file = strip_file(c.entries, {std::vector<uint8_t>(64, 0)});
    // -1 means that no reader was made at all, which is more than a reader that gives no lines.
    EXPECT_EQ(read_all(file), -1);
    if (c.report.where.empty()) {
      EXPECT_FALSE(status.errors().empty());
    } else {
      EXPECT_TRUE(reported(c.report.code, c.report.where));
    }
  }
}

TEST_F(HostilePages, HeightsFarBeyondTheData) {
  // The page claims 100000 rows in one strip of six bytes. Coding 4 is bilevel and takes 1 bit a
  // sample, the others take 8.
  for (uint32_t compression : {1u, 4u, 32773u, 5u}) {
    SCOPED_TRACE(compression);
    status.clear();
    uint32_t bits = compression == 4 ? 1 : 8;
    std::vector<uint8_t> file =
        strip_file(page_entries(16, 100000, bits, 1, bits == 1 ? 0 : 1, compression, 100000), {{1, 2, 3, 4, 5, 6}});
    int lines = read_all(file);
    // read_all stops at 200000, twice the height, so a reader that ran past the page would be
    // noticed here.
    EXPECT_LE(lines, 100000);
  }
}

TEST_F(HostilePages, RandomStripBytes) {
  std::mt19937 random(11);
  for (uint32_t compression : {2u, 3u, 4u, 32773u, 5u}) {
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE(compression);
      // Three strips of 10 rows for a page of 30. One random length from 40 to 239 bytes serves
      // all three, and the bytes differ.
      std::vector<std::vector<uint8_t>> strips(3, std::vector<uint8_t>(40 + random() % 200));
      for (auto& s : strips)
        for (uint8_t& b : s) b = uint8_t(random());
      // The fax codings 2, 3 and 4 need one-bit samples; PackBits and LZW get bytes. Entry 292
      // below switches between one- and two-dimensional coding from round to round, which matters
      // for coding 3.
      uint32_t bits = compression == 32773 || compression == 5 ? 8 : 1;
      std::vector<uint8_t> file = strip_file(with(page_entries(64, 30, bits, 1, bits == 1 ? 0 : 1, compression, 10),
                                                  {TiffEntry::longs(292, {round & 1u})}),
                                             strips);
      status.clear();
      EXPECT_LE(read_all(file), 30);
    }
  }
}

TEST_F(HostilePages, ExtraSamplesAreDroppedAndPlanesRefused) {
  std::vector<uint8_t> rgba = rgba_page();
  ByteArrayInputStorage in(rgba.data(), int32_t(rgba.size()));
  RstOwner<RstRead> page(RstReadRaster::create(&in, 1));
  ASSERT_TRUE(page);
  EXPECT_EQ(RstHeader(page.get()).samples_per_pixel, 3);
  Rows rows = read_lines(page.get());
  Rows stored = byte_rows(9, 7, 4);
  // Must hold before the loops, which index both sets of rows.
  ASSERT_EQ(rows.size(), stored.size());
  // A pixel takes 3 bytes as read and 4 as stored: pixel 1 is at 3 to 5 in one and at 4 to 6 in
  // the other, where byte 7 is the alpha dropped.
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < 9; ++x)
      for (size_t c = 0; c < 3; ++c) EXPECT_EQ(rows[y][3 * x + c], stored[y][4 * x + c]) << y << " " << x;
  EXPECT_TRUE(status.errors().empty());
  EXPECT_EQ(read_all(planar_page()), -1);
  EXPECT_TRUE(reported(
      -13, "RstTIFF6IFDReader::validate_consistency() - planar_configuration conflicts with other attributes."));
}

TEST_F(HostilePages, FuzzBudget) {
  // A fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 random(23);
  auto files = corpus();
  files.push_back(rgba_page());
  files.push_back(planar_page());
  // A Lab page with Decode values: the re-centring and range steps.
  files.push_back(
      strip_file(with(page_entries(8, 4, 8, 3, 8, 1, 2),
                      {TiffEntry::typed(433, 10, {0, 1, 100, 1, uint32_t(-100), 1, 100, 1, uint32_t(-75), 1, 125, 1})}),
                 {std::vector<uint8_t>(48, 7), std::vector<uint8_t>(48, 200)}));
  int runs = 0;
  for (const auto& file : files)
    for (int i = 0; i < 60; ++i) {
      // The fuzz entry's input has one byte before the file, here 0 and 1 by turns.
      std::vector<uint8_t> input(1, uint8_t(i & 1));
      input.insert(input.end(), file.begin(), file.end());
      int flips = 1 + int(random() % 8);
      // Overwrites one to eight bytes of the file. The index starts at 1, so the leading byte
      // keeps its value.
      for (int f = 0; f < flips; ++f) input[1 + random() % (input.size() - 1)] = uint8_t(random());
      page_fuzz_one(input.data(), input.size());
      ++runs;
    }
  // One last input is noise throughout, its leading byte included; it is not counted in runs.
  std::vector<uint8_t> noise(300);
  for (uint8_t& b : noise) b = uint8_t(random());
  page_fuzz_one(noise.data(), noise.size());
  // 8 pages of the corpus and 3 more make 11 files, so 660 runs.
  EXPECT_EQ(runs, 60 * int(files.size()));
}

// Samples are read as unsigned integers: a page that says its samples are
// signed or floating-point would read as wrong pixels and is refused, named;
// unsigned and undefined (4) ones read as the page without the tag.
TEST_F(HostilePages, SamplesOtherThanUnsignedAreRefused) {
  // 8 x 4 samples of 16 bits take 64 bytes.
  std::vector<uint8_t> samples(8 * 4 * 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 37);
  auto page = [&](std::vector<uint32_t> formats) {
    std::vector<TiffEntry> e = page_entries(8, 4, 16, 1, 1, 1, 4);
    // Entry 339 is the sample format; an empty list leaves it out, which gives the page the others
    // are measured against.
    if (!formats.empty()) e = with(e, {TiffEntry::shorts(339, formats)});
    return strip_file(e, {samples});
  };
  auto lines = [](const std::vector<uint8_t>& file) {
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstOwner<RstRead> node(RstReadRaster::create(&in, 1));
    // A refused page becomes an empty set of rows.
    return node ? read_lines(node.get()) : Rows{};
  };
  const auto plain = lines(page({}));
  // Needed before the comparison: if both pages were refused, two empty sets would compare equal.
  ASSERT_EQ(plain.size(), 4u);
  for (uint32_t format : {1u, 4u}) {
    status.clear();
    EXPECT_TRUE(lines(page({format})) == plain) << format;
    EXPECT_TRUE(status.errors().empty()) << format;
  }
  struct Case {
    uint32_t format;
    const char* where;
  } cases[] = {
      {2, "RstReadTIFFOneIFD::create() - signed samples are not read"},
      {3, "RstReadTIFFOneIFD::create() - floating-point samples are not read"},
      {6, "RstReadTIFFOneIFD::create() - samples of format 6 are not read"},
  };
  // Each refusal has to name its format. Format 6 has no wording of its own and appears in the
  // report by number.
  for (const Case& c : cases) {
    status.clear();
    EXPECT_EQ(read_all(page({c.format})), -1) << c.format;
    EXPECT_TRUE(reported(-50, c.where)) << c.format;
  }
}

}  // namespace
