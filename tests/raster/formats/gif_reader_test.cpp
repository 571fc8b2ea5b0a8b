// The GIF reader on files giflib writes in the test: extensions, animation,
// two-colour tables, local tables, interlacing, signatures, sizes, and
// truncation; rows compared with giflib's own decoding.
#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>

#include "gif_support.h"
#include "raster/core/rst_owner.h"
#include "raster/formats/rst_read_gif.h"

namespace {

// Writes small GIF files with gif_bytes, reads them back through RstReadGIF and compares the lines
// with the indices they were made from. Reading takes two steps: private_header parses the start
// of the file and gives null when it is not a GIF or is refused, then create makes the node from
// the storage and that header. Tests that need a damaged file patch bytes at offsets counted from
// the GIF layout: 13 bytes of signature and screen descriptor, 3 bytes for each global table
// entry, then the image descriptor.
class GifReader : public PageTest {
 protected:
  // The header is freed on return while the node lives on, so create must take all it needs from
  // it during the call. The storage is declared before the node in each test and so outlives it.
  RstRead* reader(ByteArrayInputStorage& in) {
    std::unique_ptr<RstReadGIFHeader> header(RstReadGIF::private_header(&in));
    if (!header) return nullptr;
    return RstReadGIF::create(&in, header.get());
  }
};

// The number of colours must be a power of two from 2 to 256, since giflib makes no table of
// another size.
GifSpec spec(uint32_t w, uint32_t h, uint32_t colors) {
  GifSpec s;
  s.width = w;
  s.height = h;
  s.colors = gif_colors(colors);
  s.frames = {index_rows(w, h, colors)};
  return s;
}

TEST_F(GifReader, ExtensionsBeforeTheImageChangeNothing) {
  GifSpec plain = spec(21, 9, 16);
  GifSpec with = plain;
  with.extensions = true;
  std::vector<uint8_t> a = gif_bytes(plain), b = gif_bytes(with);
  // Shows that the extensions were really written; with two equal files the comparison below would
  // prove nothing.
  ASSERT_GT(b.size(), a.size());
  ByteArrayInputStorage ia(a.data(), int32_t(a.size())), ib(b.data(), int32_t(b.size()));
  RstOwner<RstRead> ra(reader(ia)), rb(reader(ib));
  ASSERT_TRUE(ra && rb);
  RstHeader ha(ra.get()), hb(rb.get());
  EXPECT_EQ(ha.width, 21);
  EXPECT_EQ(ha.bits_per_sample, 8);
  EXPECT_EQ(ha.samples_per_pixel, 1);
  ASSERT_TRUE(ha.colormap && hb.colormap);
  EXPECT_EQ(ha.colormap->entries(), 16);
  EXPECT_TRUE(*ha.colormap == *hb.colormap);
  EXPECT_EQ(read_lines(ra.get()), plain.frames[0]);
  EXPECT_EQ(read_lines(rb.get()), plain.frames[0]);
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(GifReader, AnimatedGifYieldsItsFirstFrame) {
  GifSpec s = spec(12, 7, 4);
  // Seeds 2 and 3 change the indices from column 5 on, so a reader that took a later frame would
  // give other rows.
  s.frames.push_back(index_rows(12, 7, 4, 2));
  s.frames.push_back(index_rows(12, 7, 4, 3));
  std::vector<uint8_t> file = gif_bytes(s);
  ByteArrayInputStorage in(file.data(), int32_t(file.size()));
  RstOwner<RstRead> node(reader(in));
  ASSERT_TRUE(node);
  EXPECT_EQ(read_lines(node.get()), s.frames[0]);
  // A second witness that the file holds this frame first.
  EXPECT_EQ(giflib_first_image(file).rows, s.frames[0]);
}

// The private header says 1-bit gray (reversed when the first entry is not
// black); the node delivers indices with both entries either way.
TEST_F(GifReader, TwoColourTables) {
  for (bool black_first : {true, false}) {
    SCOPED_TRACE(black_first);
    GifSpec s = spec(17, 4, 2);
    s.colors = gif_colors(2, black_first);
    std::vector<uint8_t> file = gif_bytes(s);
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    std::unique_ptr<RstReadGIFHeader> header(RstReadGIF::private_header(&in));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->header.bits_per_sample, 1);
    EXPECT_EQ(header->header.data_form, RstDataForm::lzw);
    EXPECT_EQ(header->header.color_type,
              black_first ? RstColorType::default_gray() : RstColorType::default_gray_reverse());
    RstOwner<RstRead> node(RstReadGIF::create(&in, header.get()));
    ASSERT_TRUE(node);
    RstHeader h(node.get());
    EXPECT_EQ(h.bits_per_sample, 8);
    ASSERT_TRUE(h.colormap);
    EXPECT_EQ(h.colormap->entries(), 2);
    // The first byte of the table is the red of entry 0: 0 for black, 255 for white.
    EXPECT_EQ(h.colormap->data()[0], black_first ? 0 : 255);
    EXPECT_EQ(read_lines(node.get()), s.frames[0]);
  }
}

TEST_F(GifReader, LocalTableOnlyAndNoTable) {
  GifSpec s = spec(10, 6, 8);
  s.global = false;
  std::vector<uint8_t> file = gif_bytes(s);
  ByteArrayInputStorage in(file.data(), int32_t(file.size()));
  RstOwner<RstRead> node(reader(in));
  ASSERT_TRUE(node);
  EXPECT_EQ(read_lines(node.get()), s.frames[0]);
  EXPECT_TRUE(status.messages().empty());
  // The image descriptor's packed byte without its table flag.
  size_t descriptor = 13;
  ASSERT_EQ(file[descriptor], 0x2C);
  // Offset 9 is one separator byte and four 16-bit numbers further on; the mask clears the top bit
  // only.
  file[descriptor + 9] &= 0x7F;
  ByteArrayInputStorage none(file.data(), int32_t(file.size()));
  EXPECT_EQ(RstReadGIF::private_header(&none), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstReadGIF23::private_header()"}}));
}

TEST_F(GifReader, InterlacedRowsComeInOrder) {
  // The passes start at rows 0, 4, 2 and 1 with steps of 8, 8, 4 and 2. Height 1 has a first pass
  // only, height 2 leaves the two middle passes empty, and heights 9 and 33 end on a row of the
  // first pass, written long before its neighbour.
  for (uint32_t height : {10u, 1u, 2u, 9u, 33u}) {
    SCOPED_TRACE(height);
    GifSpec s = spec(9, height, 32);
    s.interlaced = true;
    std::vector<uint8_t> file = gif_bytes(s);
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstOwner<RstRead> node(reader(in));
    ASSERT_TRUE(node);
    EXPECT_EQ(read_lines(node.get()), s.frames[0]);
    // A second run has to give the same rows, so the reset must also restart what the node keeps
    // for the interlacing.
    node->reset();
    EXPECT_EQ(read_lines(node.get()), s.frames[0]);
  }
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(GifReader, OnlyTheTwoSignaturesAreRecognised) {
  std::vector<uint8_t> file = gif_bytes(spec(4, 4, 4));
  // 88a and 89b mix the two known versions and 87A differs in case only, so all three bytes must
  // match exactly.
  for (const char* version : {"87a", "89a", "88a", "89b", "87A", "\0\0\0"}) {
    SCOPED_TRACE(version);
    std::vector<uint8_t> bytes = file;
    std::copy(version, version + 3, bytes.begin() + 3);
    ByteArrayInputStorage in(bytes.data(), int32_t(bytes.size()));
    std::unique_ptr<RstReadGIFHeader> header(RstReadGIF::private_header(&in));
    bool known = std::string(version) == "87a" || std::string(version) == "89a";
    EXPECT_EQ(bool(header), known);
  }
  // Another signature means another format and gives null quietly, unlike a GIF with a bad size or
  // no table, which reports -3.
  EXPECT_TRUE(status.messages().empty());
}

// Sizes are unsigned 16-bit: 40000 is a width; 0 is no image.
TEST_F(GifReader, SizesOfTheImage) {
  // 40000 is above 32767 and would turn negative in a signed 16-bit number.
  GifSpec wide = spec(40000, 3, 4);
  std::vector<uint8_t> file = gif_bytes(wide);
  ByteArrayInputStorage in(file.data(), int32_t(file.size()));
  RstOwner<RstRead> node(reader(in));
  ASSERT_TRUE(node);
  EXPECT_EQ(RstHeader(node.get()).width, 40000);
  EXPECT_EQ(read_lines(node.get()), wide.frames[0]);
  std::vector<uint8_t> small = gif_bytes(spec(5, 3, 4));
  size_t descriptor = 13 + 3 * 4;
  ASSERT_EQ(small[descriptor], 0x2C);
  // The width is at 5 and the height at 7, after the separator, left and top. Each is set to zero
  // alone while the other stays valid.
  for (size_t field : {descriptor + 5, descriptor + 7}) {
    status.clear();
    std::vector<uint8_t> bytes = small;
    bytes[field] = bytes[field + 1] = 0;
    ByteArrayInputStorage zero(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(RstReadGIF::private_header(&zero), nullptr);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstReadGIF23::private_header()"}}));
  }
}

// A cut file delivers the rows decoded before the cut, then warnings.
TEST_F(GifReader, TruncatedFileGivesItsRowsThenWarnings) {
  GifSpec s = spec(64, 40, 256);
  std::vector<uint8_t> file = gif_bytes(s);
  // The screen part, 768 bytes of table, the 10-byte descriptor and the byte with the LZW code
  // size: 792 in all.
  const size_t header_bytes = 13 + 3 * 256 + 10 + 1;
  // Halves the coded data only, so the header still parses and the cut falls inside the rows.
  file.resize(header_bytes + (file.size() - header_bytes) / 2);
  ByteArrayInputStorage in(file.data(), int32_t(file.size()));
  RstOwner<RstRead> node(reader(in));
  ASSERT_TRUE(node);
  Rows rows = read_lines(node.get());
  // The page keeps its height: rows lost to the cut are delivered too.
  ASSERT_EQ(rows.size(), 40u);
  size_t good = 0;
  while (good < rows.size() && rows[good] == s.frames[0][good]) ++good;
  EXPECT_GT(good, 5u);
  EXPECT_LT(good, 40u);
  EXPECT_TRUE(status.errors().empty());
  ASSERT_FALSE(status.messages().empty());
  for (const RstReport& r : status.messages()) EXPECT_EQ(r.code, 4);
  // Leaves room for one lost row without a warning of its own: with 20 good rows, at least 19
  // warnings are due.
  EXPECT_GE(status.messages().size(), 40 - good - 1);
}

// A few bytes can claim an interlaced frame of 60000 x 60000 whose data ends
// in its first row: the lines come blank with warnings, and the rows kept for
// the interlacing follow the rows decoded, not the 1.8 GB claimed.
TEST_F(GifReader, AHugeInterlacedFrameWithLittleDataKeepsOnlyTheRowsDecoded) {
  GifSpec s = spec(9, 16, 4);
  s.interlaced = true;
  std::vector<uint8_t> file = gif_bytes(s);
  const size_t descriptor = 13 + 3 * 4;
  ASSERT_EQ(file[descriptor], 0x2C);
  // Offsets 6 and 8 are the screen size. It grows along with the image size, so the frame still
  // fits its screen.
  for (size_t field : {size_t{6}, size_t{8}, descriptor + 5, descriptor + 7}) {
    file[field] = 0x60;  // 60000, little-endian
    file[field + 1] = 0xEA;
  }
  ByteArrayInputStorage in(file.data(), int32_t(file.size()));
  RstOwner<RstRead> node(reader(in));
  ASSERT_TRUE(node);
  ASSERT_EQ(node->line_size(), 60000);
  // Filled with a value other than 0, so the zeros counted below must have been written by the
  // reader.
  std::vector<uint8_t> line(60000, 0xA5);
  // The file codes 9 x 16 = 144 indices, less than one line of 60000, so even row 0 is blank.
  for (int y = 0; y < 3; ++y) {
    ASSERT_EQ(node->read(line.data()), 60000);
    EXPECT_EQ(std::count(line.begin(), line.end(), 0), 60000);
  }
  // Blocks this large are mapped on their own, and counted here while held.
  EXPECT_LT(mallinfo2().hblkhd, size_t{64} << 20);
  EXPECT_TRUE(status.errors().empty());
  EXPECT_EQ(status.messages().size(), 3u);
  for (const RstReport& r : status.messages()) EXPECT_EQ(r.code, 4);
}

}  // namespace
