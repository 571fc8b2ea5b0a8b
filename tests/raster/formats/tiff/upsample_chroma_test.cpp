// Chroma upsampling of subsampled YCbCr data units and the raw strip reader:
// unit layouts by sampling, odd widths, the 4:2:0 line pairs, reset, data that
// ends early, refusals, and pages written with the libtiff API.
#include <gtest/gtest.h>

#include "../page_support.h"
#include "raster/codecs/rst_read_code.h"
#include "raster/core/rst_owner.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/formats/tiff/rst_read_tiles.h"
#include "raster/formats/tiff/rst_upsample_chroma.h"

namespace {

// Three 8-bit samples per pixel unless the caller asks for another depth. The refusal test passes
// 16 to get a header that differs from the usable one in depth alone.
RstHeader ycbcr_header(int32_t width, int32_t height, int32_t bits = 8) {
  RstHeader h;
  h.width = width;
  h.height = height;
  h.bits_per_sample = bits;
  h.samples_per_pixel = 3;
  h.color_type = RstColorType::default_ycbcr();
  return h;
}

// An upsampler over the data bytes; each output line cut to 3 x width bytes,
// the bytes after it checked untouched.
struct Upsampled {
  // The parameter is moved from first, so the storage has to be built over the member and not over
  // `data`. A refusal at either step leaves `node` empty, which is why each test asserts `u.node`
  // before it reads a line.
  Upsampled(std::vector<uint8_t> data, int32_t width, int32_t height, uint32_t sampling)
      : bytes(std::move(data)), in(bytes.data(), int32_t(bytes.size())), width(width) {
    RstOwner<RstRead> code(RstReadCode::create(&in, ycbcr_header(width, height), false));
    if (!code) return;
    RstRead* up = RstUpsampleChroma::create(code.get(), sampling);
    if (!up) return;
    // Given up only once `create()` has succeeded, because from then on the upsampler holds the
    // code reader. Before that point the local owner still ends the reader on an early return.
    code.release();
    node.attach(up);
  }
  std::vector<uint8_t> line() {
    // The four extra 0xAB bytes are a guard. At 4:2:2 and width 3 the second unit carries a fourth
    // pixel, and storing it would overwrite bytes 9 to 11 of this 13-byte buffer.
    std::vector<uint8_t> out(size_t(3 * width) + 4, 0xAB);
    // The full line length is expected even when the data ends inside the line.
    EXPECT_EQ(node->read(out.data()), 3 * width);
    EXPECT_EQ(std::vector<uint8_t>(out.end() - 4, out.end()), std::vector<uint8_t>(4, 0xAB));
    out.resize(3 * size_t(width));
    return out;
  }
  // The order of the members matters: `in` points into `bytes`, so `bytes` is built first, and
  // `node` is destroyed before the storage it reads from.
  std::vector<uint8_t> bytes;
  ByteArrayInputStorage in;
  int32_t width;
  RstOwner<RstRead> node;
};

class UpsampleChroma : public PageTest {};

TEST_F(UpsampleChroma, UnitsSpreadOverTheirPixels) {
  {
    SCOPED_TRACE("4:2:2 width 3 takes two units and stores three pixels");
    // A 4:2:2 unit is two Y, then Cb and Cr. Three pixels need two units, and the last Y, 21,
    // belongs to a fourth pixel and is dropped.
    Upsampled u({10, 11, 100, 200, 20, 21, 101, 201}, 3, 1, RstUpsampleChroma::sampling_422);
    ASSERT_TRUE(u.node);
    EXPECT_EQ(u.line(), (std::vector<uint8_t>{10, 100, 200, 11, 100, 200, 20, 101, 201}));
  }
  {
    SCOPED_TRACE("4:1:1 width 6: pixels 4 and 5 from the second unit");
    // A 4:1:1 unit is four Y, then Cb and Cr, so six pixels take 12 bytes. Y 7 and 8 lie beyond
    // the width and must not appear.
    Upsampled u({1, 2, 3, 4, 50, 60, 5, 6, 7, 8, 70, 80}, 6, 1, RstUpsampleChroma::sampling_411);
    ASSERT_TRUE(u.node);
    EXPECT_EQ(u.line(), (std::vector<uint8_t>{1, 50, 60, 2, 50, 60, 3, 50, 60, 4, 50, 60, 5, 70, 80, 6, 70, 80}));
  }
  {
    SCOPED_TRACE("4:2:0: lines 0 and 1 from the first row of units, line 2 from the second");
    // A 4:2:0 unit holds two Y of the upper line, two of the lower, then Cb and Cr. Width 2 needs
    // one unit per row of units, and height 3 needs two such rows, the second used for one line
    // only.
    Upsampled u({1, 2, 3, 4, 90, 91, 5, 6, 7, 8, 92, 93}, 2, 3, RstUpsampleChroma::sampling_420);
    ASSERT_TRUE(u.node);
    EXPECT_EQ(u.line(), (std::vector<uint8_t>{1, 90, 91, 2, 90, 91}));
    EXPECT_EQ(u.line(), (std::vector<uint8_t>{3, 90, 91, 4, 90, 91}));
    EXPECT_EQ(u.line(), (std::vector<uint8_t>{5, 92, 93, 6, 92, 93}));
  }
  {
    SCOPED_TRACE("4:2:0 after reset decodes a new row of units");
    Upsampled u({1, 2, 3, 4, 90, 91, 5, 6, 7, 8, 92, 93}, 2, 4, RstUpsampleChroma::sampling_420);
    ASSERT_TRUE(u.node);
    EXPECT_EQ(u.line(), (std::vector<uint8_t>{1, 90, 91, 2, 90, 91}));
    // Reset comes between the two lines of a pair. If the waiting lower line survived it, the next
    // read would give 3 and 4 instead of starting again at 1 and 2.
    u.node->reset();
    EXPECT_EQ(u.line(), (std::vector<uint8_t>{1, 90, 91, 2, 90, 91}));
    EXPECT_EQ(u.line(), (std::vector<uint8_t>{3, 90, 91, 4, 90, 91}));
  }
  {
    SCOPED_TRACE("data ending mid-line reads 255");
    // Only Cr is missing from the single unit. Both pixels share it, so 255 shows up in each of
    // them while Y and Cb stay as read.
    Upsampled u({10, 11, 100}, 2, 1, RstUpsampleChroma::sampling_422);
    ASSERT_TRUE(u.node);
    EXPECT_EQ(u.line(), (std::vector<uint8_t>{10, 100, 255, 11, 100, 255}));
  }
  // Covers the blocks above together: the unit cut short is filled in without an error report.
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(UpsampleChroma, OneByOneGivesTheSourceBack) {
  std::vector<uint8_t> data(12, 1);
  ByteArrayInputStorage in(data.data(), int32_t(data.size()));
  RstOwner<RstRead> code(RstReadCode::create(&in, ycbcr_header(2, 2), false));
  ASSERT_TRUE(code);
  // The same pointer comes back, not a wrapper, so `code` stays its one owner. Putting the result
  // into a second owner would end the reader twice.
  EXPECT_EQ(RstUpsampleChroma::create(code.get(), RstUpsampleChroma::sampling_none), code.get());
}

TEST_F(UpsampleChroma, RefusesSourcesItCannotSpread) {
  std::vector<uint8_t> data(64, 1);
  ByteArrayInputStorage in(data.data(), int32_t(data.size()));
  RstHeader deep = ycbcr_header(2, 2, 16);
  RstHeader mapped = ycbcr_header(2, 2);
  // The rest of this header is the plain 8-bit one, so the colormap is the only thing left to
  // refuse.
  mapped.colormap.reset(new RstColormap(8, 3, 256));
  // A source of the wrong form is reported as -3, a sampling value that is not known as -2.
  struct Case {
    const char* name;
    RstHeader header;
    uint32_t sampling;
    RstReport report;
  } cases[] = {
      {"16-bit samples", deep, RstUpsampleChroma::sampling_420, {-3, "RstUpsampleChroma::create()"}},
      {"colormap", mapped, RstUpsampleChroma::sampling_422, {-3, "RstUpsampleChroma::create()"}},
      {"unknown sampling", ycbcr_header(2, 2), 0x12201221, {-2, "RstUpsampleChroma::create()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status.clear();
    // The cases share one storage, so each reader has to start from its first byte again.
    in.rewind();
    RstOwner<RstRead> code(RstReadCode::create(&in, c.header, false));
    ASSERT_TRUE(code);
    // After a refusal the source still belongs to the caller, and `code` ends it at the close of
    // each round.
    EXPECT_EQ(RstUpsampleChroma::create(code.get(), c.sampling), nullptr);
    EXPECT_EQ(status.errors(), std::vector<RstReport>{c.report});
  }
}

// A 4 x 4 uncompressed YCbCr page of data units in strips of two lines.
std::vector<uint8_t> ycbcr_page(uint16_t h, uint16_t v, const std::vector<std::vector<uint8_t>>& strips) {
  // The raw strip call stores the bytes as given. The tests can therefore lay out the data units
  // by hand, without libtiff arranging samples itself.
  return libtiff_file([&](TIFF* tif) {
    page_tags(tif, 4, 4, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_NONE, 2);
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, h, v);
    for (size_t i = 0; i < strips.size(); ++i)
      TIFFWriteRawStrip(tif, uint32_t(i), const_cast<uint8_t*>(strips[i].data()), tmsize_t(strips[i].size()));
  });
}

TEST_F(UpsampleChroma, SubsampledPagesGoThroughTheUpsampler) {
  // Two strips, each one row of two 4:2:0 units of known Y, Cb, Cr.
  std::vector<uint8_t> bytes = ycbcr_page(
      2, 2, {{1, 2, 5, 6, 100, 150, 3, 4, 7, 8, 101, 151}, {9, 10, 13, 14, 102, 152, 11, 12, 15, 16, 103, 153}});
  ByteArrayInputStorage in(bytes.data(), int32_t(bytes.size()));
  RstOwner<RstRead> page(RstReadRaster::create(&in, 1));
  ASSERT_TRUE(page);
  Rows expected = {
      {1, 100, 150, 2, 100, 150, 3, 101, 151, 4, 101, 151},
      {5, 100, 150, 6, 100, 150, 7, 101, 151, 8, 101, 151},
      {9, 102, 152, 10, 102, 152, 11, 103, 153, 12, 103, 153},
      {13, 102, 152, 14, 102, 152, 15, 103, 153, 16, 103, 153},
  };
  // Each strip holds one pair of lines, so rows 2 and 3 show that the upsampler starts cleanly on
  // the second strip. In the first unit, Y 1 and 2 go to row 0 while 5 and 6 go to row 1.
  EXPECT_EQ(read_lines(page.get()), expected);

  // {1, 2} has no upsampler: the first strip fails.
  std::vector<uint8_t> odd = ycbcr_page(1, 2, {std::vector<uint8_t>(12, 1), std::vector<uint8_t>(12, 2)});
  ByteArrayInputStorage odd_in(odd.data(), int32_t(odd.size()));
  status.clear();
  RstOwner<RstRead> refused(RstReadRaster::create(&odd_in, 1));
  // Either outcome is accepted: no reader at all, or a reader that delivers no lines. The report
  // below is required in both.
  if (refused) {
    EXPECT_TRUE(read_lines(refused.get()).empty());
  }
  EXPECT_TRUE(reported(-50, "RstReadAndDecodeTIFFCode::next_link()"));
}

TEST_F(UpsampleChroma, RawStripPastTheEndLosesThatStrip) {
  RstHeader h;
  h.width = 8;
  h.height = 4;
  h.bits_per_sample = 8;
  h.samples_per_pixel = 1;
  h.color_type = RstColorType::default_gray();
  std::vector<uint8_t> data(16);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
  ByteArrayInputStorage in(data.data(), int32_t(data.size()));
  // Two strips of two 8-byte rows, 16 bytes each. The data is 16 bytes long, so the first strip
  // uses all of it and offset 4000 lies far outside.
  RstCountedPtr<RstTileSpecArray> specs(
      new RstTileSpecArray(std::vector<uint32_t>{0, 4000}, std::vector<uint32_t>{16, 16}, 8, {2, 2}));
  // Creation succeeds although the second strip cannot be read, since its offset matters only when
  // the reader moves on to it.
  RstOwner<RstRead> node(RstReadRawTiles::create(&in, h, specs, false));
  ASSERT_TRUE(node);
  // The strip past the end loses its rows (paper); the page keeps its size.
  Rows rows = read_lines(node.get());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1], (std::vector<uint8_t>{8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(rows[2], std::vector<uint8_t>(8, 0xFF));
  EXPECT_EQ(rows[3], std::vector<uint8_t>(8, 0xFF));
  // One report for the lost strip, not one for each of its two rows.
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-11, "RstReadRawTiles::next_link()"}}));

  status.clear();
  // With no strips at all there is nothing to start on, so this is refused at creation and not
  // while reading.
  RstCountedPtr<RstTileSpecArray> none(new RstTileSpecArray(std::vector<uint32_t>{}, {}, 8, {}));
  EXPECT_EQ(RstReadRawTiles::create(&in, h, none, false), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstReadRawTiles::create()"}}));
}

}  // namespace
