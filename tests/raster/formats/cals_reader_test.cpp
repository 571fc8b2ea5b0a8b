// The CALS raster reader: record values, header checks and statuses, the bit
// order of the code bytes, the node chain over libtiff's T.6 code, and a file
// that ends inside its code.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "cals_edmics_support.h"
#include "raster/core/rst_owner.h"
#include "raster/core/rst_process.h"
#include "raster/formats/rst_read_cals_raster.h"

namespace {

// Builds CALS files in memory and checks the reader from the inside out: numbers parsed from a
// record, the header's status and fields, the byte order of the code, and whole pages. A header is
// parsed first and leaves the storage at the code. Its status tells a foreign file (-12) from a
// broken CALS one (-13), and 1 lets the decoding chain be built on it. CalsRecords supplies a good
// header in which a test changes a record. The fixture's status collects reports, so a test clears
// it before a call whose reports it checks alone.
const char* const kUp = "notes: This file is written by up bit ordering in a byte.";
const char* const kDown = "notes: This file is written by down bit ordering in a byte.";

// A 128-byte record of the text, padded with spaces.
Bytes record(const std::string& text) {
  Bytes out(text.begin(), text.end());
  // Pads short text, and would cut longer text, to the 128 bytes that value() is handed without a
  // length.
  out.resize(128, ' ');
  return out;
}

class CalsReader : public PageTest {
 protected:
  // The storage dies on return while the header lives on, so callers may use only what its
  // constructor has already read.
  std::unique_ptr<RstReadCALSRasterHeader> header_of(const Bytes& file, int32_t mode = 3) {
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    return std::make_unique<RstReadCALSRasterHeader>(&in, mode);
  }
};

TEST(CalsRecordValue, NumbersAfterColonAndCommas) {
  struct Case {
    const char* text;
    int n;
    int32_t value;
  } cases[] = {
      {"rorient: 000,270", 0, 0},
      {"rorient: 000,270", 1, 270},
      {"rpelcnt: 002560,003300", 0, 2560},
      {"rpelcnt: 002560,003300", 1, 3300},
      {"rdensty: 0200", 0, 200},
      // No colon: the number is read from the record's start.
      {"0300,0400", 0, 300},
      {"0300,0400", 1, 300},
      // A needed comma missing: from the start too, where no digit is.
      {"rpelcnt: 0100", 1, 0},
      {"rtype:  \t -5", 0, -5},
      {"rtype: +7x", 0, 7},
      {"rtype: abc", 0, 0},
      {"rtype:", 0, 0},
      {"rtype: 99999999999999", 0, INT32_MAX},
      {"rtype: -99999999999999", 0, -INT32_MAX},
      {"a:b:c, 12", 1, 12},
  };
  // Value 0 starts after the colon and value 1 after the next comma. With the comma missing,
  // "rpelcnt: 0100" is read from its "r" and gives 0. Numbers too large stop at INT32_MAX, and
  // negative ones at -INT32_MAX, not INT32_MIN.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " value " + std::to_string(c.n));
    EXPECT_EQ(RstReadCALSRasterHeader::value(record(c.text).data(), c.n), c.value);
  }
  // A record filled to its last byte with digits stays within it.
  Bytes digits(128, '7');
  // The 127 digits after the colon have no end mark, so the parser must stop at the record's
  // length; the overflow gives INT32_MAX.
  digits[0] = ':';
  EXPECT_EQ(RstReadCALSRasterHeader::value(digits.data(), 0), INT32_MAX);
}

TEST_F(CalsReader, HeaderRecordsAndStatuses) {
  struct Case {
    const char* name;
    int record;  // 1-based; 0: none changed
    const char* text;
    int32_t status;
  } cases[] = {
      {"good", 0, "", 1},
      {"short first keyword", 1, "srcdocid:NONE", -12},
      {"other second keyword", 2, "dstdocid; NONE", -12},
      {"raster type 5", 7, "rtype: 5", -13},
      {"raster type 0", 7, "rtype: 0", -13},
      {"raster type 4", 7, "rtype: 4", 1},
      {"orientation 045,270", 8, "rorient: 045,270", -13},
      {"orientation 000,000", 8, "rorient: 000,000", -13},
      {"orientation 180,090", 8, "rorient: 180,090", 1},
      {"pels -5", 9, "rpelcnt: -5,000040", -13},
      {"pels 0", 9, "rpelcnt: 0,000040", -13},
      {"pels overflowing", 9, "rpelcnt: 99999999999999,000040", 1},
      {"lines 0", 9, "rpelcnt: 000064,000000", -13},
      {"lines missing", 9, "rpelcnt: 000064", -13},
      // A width past the limits is a whole header: making the reader
      // refuses it, naming the limit.
      {"pels at the bound", 9, "rpelcnt: 1048576,1", 1},
      {"pels past the bound", 9, "rpelcnt: 1048577,1", 1},
      {"pels past the run line buffer", 9, "rpelcnt: 536870909,1", 1},
  };
  // Two results follow from the number parsing: the overflowing pels stop at INT32_MAX, which is
  // above 0 and passes, while the missing lines count has no comma, reads as 0 and is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalsRecords r(64, 40);
    if (c.record) r.text[c.record - 1] = c.text;
    Bytes file = r.bytes();
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstReadCALSRasterHeader h(&in, 3);
    EXPECT_EQ(h.status, c.status);
    if (c.status == 1) {
      // The code begins right after the 16 x 128 header bytes, and the decoder reads on from this
      // position.
      EXPECT_EQ(in.tell(), 2048);
    }
  }
  CalsRecords r(64, 40);
  // Unlike pels and lines, a density of 0 does not make the header broken.
  r.text[9] = "rdensty: 0000";
  std::unique_ptr<RstReadCALSRasterHeader> h = header_of(r.bytes());
  EXPECT_EQ(h->status, 1);
  EXPECT_EQ(h->pels, 64);
  EXPECT_EQ(h->lines, 40);
  EXPECT_EQ(h->density, 0);
  EXPECT_EQ(h->pel_path, 0);
  EXPECT_EQ(h->line_progression, 270);
  EXPECT_EQ(h->srcdocid.substr(0, 14), "srcdocid: NONE");
  // The text fields keep the whole record with its padding.
  EXPECT_EQ(h->notes.size(), 128u);
  RstHeader image;
  h->rst_header(image);
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 40);
  EXPECT_EQ(image.bits_per_sample, 1);
  EXPECT_EQ(image.samples_per_pixel, 1);
  // The header describes the file as stored; the finished reader reports raw rows instead.
  EXPECT_EQ(image.data_form, RstDataForm::mmr);
  EXPECT_EQ(image.color_type, RstColorType::default_gray_reverse());
  EXPECT_FALSE(image.colormap);
}

TEST_F(CalsReader, BitOrderFromNotesOrMode) {
  struct Case {
    const char* notes;
    int32_t mode;
    int32_t bit_order;
  } cases[] = {
      {"notes: NONE", 3, 2},
      {kUp, 3, 1},
      {kDown, 3, 0},
      // Anywhere in the record, the up sentence first.
      {"notes: x This file is written by down bit ordering in a byte. This file is written by up bit ordering "
       "in a byte.",
       3, 1},
      {kUp, 0, 0},
      {"notes: NONE", 1, 1},
  };
  // Mode 3 takes the order from the notes: 1 for up, 0 for down, 2 when neither sentence is there.
  // Modes 0 and 1 are the order itself and win over the notes.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.notes) + " mode " + std::to_string(c.mode));
    CalsRecords r(64, 40);
    r.text[10] = c.notes;
    EXPECT_EQ(header_of(r.bytes(), c.mode)->bit_order, c.bit_order);
  }
}

TEST_F(CalsReader, ShortFiles) {
  Bytes whole = CalsRecords(64, 40).bytes();
  struct Case {
    size_t size;
    int32_t status;
  } cases[] = {{0, -12},   {1, -12},    {200, -12},  {255, -12},  {256, -13},
               {768, -13}, {1024, -13}, {1407, -13}, {2047, -13}, {2048, 1}};
  // Fewer than 256 bytes cannot hold the two records that identify the format, so 255 gives -12
  // and 256 gives -13. From there the whole header is needed: at 2047 just one padding space is
  // missing and it is still broken.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // A block of exactly the file's bytes, so that a read past its end is caught;
    // the empty file gets a block of one.
    Bytes file;
    file.reserve(std::max<size_t>(c.size, 1));
    file.assign(whole.begin(), whole.begin() + long(c.size));
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstReadCALSRasterHeader h(&in, 3);
    EXPECT_EQ(h.status, c.status);
    // Drops anything the direct construction reported, so the checks below see only
    // private_header's reports.
    status.clear();
    in.rewind();
    RstReadCALSRasterHeader* found = RstReadCALSRaster::private_header(&in);
    EXPECT_EQ(found != nullptr, c.status == 1);
    rst_release(found);
    // Another format is no error; a broken CALS header is.
    if (c.status == -12) {
      EXPECT_TRUE(status.messages().empty());
    } else if (c.status == -13) {
      EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-13, "RstReadCALSRaster"}}));
    }
  }
}

TEST_F(CalsReader, EntryPointArguments) {
  Bytes other(3000, 'x');
  ByteArrayInputStorage in(other.data(), int32_t(other.size()));
  EXPECT_EQ(RstReadCALSRaster::private_header(nullptr), nullptr);
  EXPECT_EQ(RstReadCALSRaster::create(nullptr, nullptr, 3), nullptr);
  EXPECT_EQ(RstReadCALSRaster::create(&in, nullptr, 3), nullptr);
  Bytes file = CalsRecords(64, 40).bytes();
  ByteArrayInputStorage closed(file.data(), int32_t(file.size()));
  closed.close();
  EXPECT_EQ(RstReadCALSRaster::private_header(&closed), nullptr);
  EXPECT_EQ(RstReadCALSRaster::create(&closed, nullptr, 3), nullptr);
  // One report per call, in call order. A null storage is reported by create() alone, not by
  // private_header as well; for the foreign file private_header stays silent and create() reports
  // the -12.
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstReadCALSRaster"},
                                                     {-2, "RstReadCALSRaster::create()"},
                                                     {-12, "RstReadCALSRaster::create()"},
                                                     {-2, "RstReadCALSRaster"},
                                                     {-2, "RstReadCALSRaster::create()"}}));
  status.clear();
  std::unique_ptr<RstReadCALSRasterHeader> h = header_of(file);
  // The modes accepted are 0, 1 and 3; these three and the two nulls below make the five reports.
  for (int32_t mode : {2, 4, -1}) {
    ByteArrayInputStorage at(file.data(), int32_t(file.size()));
    EXPECT_EQ(RstReadCALSRasterAndConvertToRLE::create(&at, h.get(), mode), nullptr);
  }
  ByteArrayInputStorage at(file.data(), int32_t(file.size()));
  EXPECT_EQ(RstReadCALSRasterAndConvertToRLE::create(&at, nullptr, 3), nullptr);
  EXPECT_EQ(RstReadCALSRasterAndConvertToRLE::create(nullptr, h.get(), 3), nullptr);
  EXPECT_EQ(status.errors().size(), 5u);
  for (const RstReport& r : status.errors())
    EXPECT_EQ(r, (RstReport{-2, "RstReadCALSRasterAndConvertToRLE::create()"}));
}

// The bytes the T.6 decoder pulls: every byte reversed for bit order 1.
TEST_F(CalsReader, CodeBytesReachTheDecoderInTheFileBitOrder) {
  struct Case {
    const char* notes;
    int32_t mode;
    uint8_t first, second;
  } cases[] = {{kUp, 3, 0x80, 0x30}, {kDown, 3, 0x01, 0x0C}, {"notes: NONE", 3, 0x01, 0x0C},
               {kUp, 0, 0x01, 0x0C}, {kDown, 1, 0x80, 0x30}, {"notes: NONE", 1, 0x80, 0x30}};
  // 0x01 reversed is 0x80, and 0x0C (00001100) becomes 0x30 (00110000). Notes without either
  // sentence leave the bytes as they are, like down.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.notes) + " mode " + std::to_string(c.mode));
    CalsRecords r(64, 40);
    r.text[10] = c.notes;
    Bytes file = cals_file(r, {0x01, 0x0C});
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstReadCALSRasterHeader h(&in, 3);
    ASSERT_EQ(h.status, 1);
    // The header was parsed in mode 3, yet the mode given here decides: with the up notes and mode
    // 0 the bytes come unreversed.
    RstOwner<RstRead> decoder(RstReadCALSRasterAndConvertToRLE::create(&in, &h, c.mode));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(RstHeader(decoder.get()).data_form, RstDataForm::rle);
    // Takes the reader that feeds the decoder, so its bytes can be seen before decoding.
    RstRead* code = dynamic_cast<RstProcess*>(decoder.get())->source();
    std::vector<uint8_t> chunk(size_t(code->line_size()));
    ASSERT_EQ(code->read(chunk.data()), 2);
    EXPECT_EQ(chunk[0], c.first);
    EXPECT_EQ(chunk[1], c.second);
  }
}

TEST_F(CalsReader, PagesReadEqualTheirRows) {
  // 77 pels take 10 bytes with 3 bits left over, so the rows do not end on a byte boundary.
  const uint32_t w = 77, h = 41;
  Rows rows = bilevel_rows(w, h, 3);
  Bytes code = g4_code(w, rows);
  ASSERT_FALSE(code.empty());
  struct Case {
    const char* notes;
    bool reversed;
  } cases[] = {{"notes: NONE", false}, {kDown, false}, {kUp, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notes);
    CalsRecords r(w, h);
    r.text[10] = c.notes;
    // Only the up file is reversed; equal rows then show that the reader turned the bytes back
    // before decoding.
    Bytes file = cals_file(r, c.reversed ? bit_reversed(code) : code);
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    // Without a header the reader finds its own.
    RstOwner<RstRead> reader(RstReadCALSRaster::create(&in, nullptr, 3));
    ASSERT_TRUE(reader);
    RstHeader out(reader.get());
    EXPECT_EQ(out.data_form, RstDataForm::raw);
    EXPECT_EQ(out.width, int32_t(w));
    EXPECT_EQ(out.height, int32_t(h));
    EXPECT_EQ(out.color_type, RstColorType::default_gray_reverse());
    EXPECT_EQ(read_lines(reader.get()), rows);
    // Again after a reset.
    reader->reset();
    EXPECT_EQ(read_lines(reader.get()), rows);
    EXPECT_TRUE(status.messages().empty());
  }
}

TEST_F(CalsReader, FileCutInsideTheCodeReadsItsLinesThenWarns) {
  const uint32_t w = 64, h = 40;
  Rows rows = bilevel_rows(w, h, 5);
  Bytes code = g4_code(w, rows);
  // The header still promises 40 lines, so the reader must deliver all 40 though half the code is
  // gone.
  Bytes file = cals_file(CalsRecords(w, h), Bytes(code.begin(), code.begin() + long(code.size() / 2)));
  ByteArrayInputStorage in(file.data(), int32_t(file.size()));
  RstOwner<RstRead> reader(RstReadCALSRaster::create(&in, nullptr, 3));
  ASSERT_TRUE(reader);
  Rows got = read_lines(reader.get());
  ASSERT_EQ(got.size(), rows.size());
  // The lines before the cut are the page's, the rest is white.
  size_t same = 0;
  while (same < got.size() && got[same] == rows[same]) ++same;
  // At least 6 lines must survive and at least one must differ, which shows that the cut fell
  // inside the page.
  EXPECT_GT(same, 5u);
  EXPECT_LT(same, size_t(h));
  EXPECT_EQ(got.back(), std::vector<uint8_t>(8, 0));
  EXPECT_TRUE(status.errors().empty());
  ASSERT_FALSE(status.messages().empty());
  for (const RstReport& r : status.messages()) {
    EXPECT_EQ(r.code, RstCode::recoverable_decode);
    // Finding the name at position 0 is a prefix test: the report may carry details after it.
    EXPECT_EQ(r.where.rfind("RstDecodeMMR::read()", 0), 0u) << r.where;
  }
}

}  // namespace
