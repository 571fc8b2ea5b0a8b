// The JPEG header parse over streams written byte by byte: each segment
// reader with its limits, the table arrays and the canonical codes, the end
// rules with and without the interchange flag, the JFIF and JPEG-fax flavours,
// the option made from the tables, and hostile segments that must end in a
// clean -13 without any read past their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "../jpeg_stream_builder.h"
#include "raster/codecs/jpeg/rst_read_jfif_header.h"
#include "raster/codecs/jpeg/rst_read_jpeg_fax_header.h"
#include "raster/codecs/jpeg/rst_read_jpeg_header.h"
#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/rst_fuzz_observer.h"
#include "raster/core/rst_status_recorder.h"
#include "support/alloc_failure.h"

namespace {

// Remembers the furthest byte any read reached.
class ReachStorage : public StreamDecorator<InputStorage> {
 public:
  explicit ReachStorage(InputStorage* inner) : StreamDecorator<InputStorage>(inner) {}
  // The position is noted after the read, so it lies one past the byte just taken.
  int32_t get() override {
    int32_t b = StreamDecorator::get();
    note();
    return b;
  }
  int32_t read(void* buffer, int32_t count) override {
    int32_t n = StreamDecorator::read(buffer, count);
    note();
    return n;
  }
  // Highest position seen after a read, one past the furthest byte. It does not fall when the
  // storage is sought back, and a seek alone does not raise it.
  int32_t reach = 0;

 private:
  void note() { reach = std::max(reach, tell()); }
};

struct Parsed {
  // With interchange false the parse also accepts streams that lack SOI or tables, which many
  // cases below rely on.
  explicit Parsed(const Bytes& bytes, bool interchange = true)
      : data(bytes), in(data.data(), int32_t(data.size())), header(&in, interchange) {}
  int32_t status() const { return *header.status(); }
  // The order of these three members matters: they are built top down, in takes the address of
  // data's bytes and header the address of in. For the same reason a Parsed must not be copied or
  // moved.
  Bytes data;
  ByteArrayInputStorage in;
  RstReadJPEGHeader header;
};

class JpegHeaderTest : public RstStatusTest {};

TEST_F(JpegHeaderTest, EmptyTableSegmentsAndTableSlots) {
  // Length 2: no tables, still a segment.
  Parsed empty(JpegBytes().raw({0xFF, 0xDB, 0, 2, 0xFF, 0xC4, 0, 2}).eoi().b, false);
  // The length field counts its own two bytes, so 2 is the smallest valid one. The stream has no
  // SOI and passes only because the interchange flag is off.
  EXPECT_EQ(empty.status(), 1);
  ASSERT_EQ(empty.header.quantization_segments().segments().size(), 1u);
  EXPECT_TRUE(empty.header.quantization_segments().segments()[0]->tables.empty());
  ASSERT_EQ(empty.header.huffman_segments().segments().size(), 1u);
  EXPECT_TRUE(empty.header.huffman_segments().segments()[0]->tables.empty());

  // One DQT of length 132 with tables 0 and 1.
  Bytes two = JpegBytes::qtable(0, 1);
  Bytes t1 = JpegBytes::qtable(1, 100);
  two.insert(two.end(), t1.begin(), t1.end());
  Parsed both(JpegBytes().soi().segment(0xDB, two).eoi().b);
  ASSERT_EQ(both.header.quantization_segments().segments().size(), 1u);
  // 2 length bytes plus two tables of 65 bytes, an id byte and 64 values each.
  EXPECT_EQ(both.header.quantization_segments().segments()[0]->length, 132);
  RstCountedPtr<RstJPEGQTableArray> q = both.header.quantization_tables();
  ASSERT_TRUE(q);
  // The array has a slot for each id JPEG allows, 0 to 3, whether or not the stream fills it.
  EXPECT_EQ(q->slot_count(), 4);
  ASSERT_TRUE((*q)[0] && (*q)[1]);
  EXPECT_FALSE((*q)[2]);
  EXPECT_FALSE((*q)[3]);
  // Zig-zag placement: value k at natural position zz[k].
  const uint8_t* zz = RstJPEGQTable::zigzag_order();
  // The tables hold runs from 1 and from 100, so each value tells both its table and its place in
  // the file.
  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ((*q)[0]->values()[zz[k]], unsigned(1 + k));
    EXPECT_EQ((*q)[1]->values()[zz[k]], unsigned(100 + k));
  }
  EXPECT_EQ((*q)[0]->values()[8], 3u);  // the third value lies below the first
  // Built once and shared.
  EXPECT_EQ(both.header.quantization_tables().get(), q.get());

  // A later table 0 replaces the earlier one.
  Parsed twice(JpegBytes().soi().dqt(0, 1).dqt(0, 50).eoi().b);
  q = twice.header.quantization_tables();
  ASSERT_TRUE(q && (*q)[0]);
  // The value 50 comes from the second segment: tables are placed in file order and the last one
  // for a slot stays.
  EXPECT_EQ((*q)[0]->values()[0], 50u);

  // 16-bit values.
  Bytes wide{0x10, 0x00, 0x10};
  // The 1 in the high half of 0x10 marks 16-bit values, high byte first. Value k is 0x0100 + k, so
  // the last one, k = 63, is 0x13F; the first is 0x0010, or 16.
  for (int k = 1; k < 64; ++k) wide.insert(wide.end(), {0x01, uint8_t(k)});
  Parsed precise(JpegBytes().soi().segment(0xDB, wide).eoi().b);
  q = precise.header.quantization_tables();
  ASSERT_TRUE(q && (*q)[0]);
  EXPECT_EQ((*q)[0]->values()[0], 16u);
  EXPECT_EQ((*q)[0]->values()[zz[63]], 0x13Fu);
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(JpegHeaderTest, CanonicalCodesOfTheLuminanceDcTable) {
  // DC and AC tables use different ids here, so a mix-up of class or id would fill the wrong slot.
  Parsed p(JpegBytes().soi().dht_dc(0).dht_ac(1).eoi().b);
  RstCountedPtr<RstHuffmanTableArray> dc = p.header.dc_tables(), ac = p.header.ac_tables();
  ASSERT_TRUE(dc && ac);
  ASSERT_TRUE((*dc)[0]);
  EXPECT_FALSE((*dc)[1]);
  EXPECT_TRUE((*ac)[1]);
  EXPECT_FALSE((*ac)[0]);
  const RstHuffmanTable& t = *(*dc)[0];
  EXPECT_EQ(t.bits(), kDcBits);
  EXPECT_EQ(t.entry_count(), 12);
  struct Code {
    int32_t value;
    // Codes are right-aligned numbers. Within a length they count up; at the next length the last
    // code plus one is doubled: 0 gives (0 + 1) * 2 = 2, then 2 to 6 are used, and (6 + 1) * 2 =
    // 14 starts length 4.
    uint32_t code, length;
  } expected[] = {{0, 0, 2},  {1, 2, 3},  {2, 3, 3},  {3, 4, 3},   {4, 5, 3},    {5, 6, 3},
                  {6, 14, 4}, {7, 30, 5}, {8, 62, 6}, {9, 126, 7}, {10, 254, 8}, {11, 510, 9}};
  for (const Code& c : expected) {
    int32_t at = t.position_of(c.value);
    // A symbol that is not in the table must stop the test here, before the position is used as an
    // index.
    ASSERT_GE(at, 0) << c.value;
    EXPECT_EQ(t.entries()[size_t(at)].code, c.code) << c.value;
    EXPECT_EQ(t.entries()[size_t(at)].length, c.length) << c.value;
  }
  // The argument counts from 0, so 2 means the codes of 3 bits, of which this table has five.
  EXPECT_EQ(t.huffval(2), (Bytes{1, 2, 3, 4, 5}));
  // The standard AC table has 162 symbols, the last one 16 bits long.
  EXPECT_EQ((*ac)[1]->entry_count(), 162);
  EXPECT_EQ((*ac)[1]->entries().back().length, 16u);
  // The last code is 0xFFFE and not 0xFFFF because JPEG keeps the code of all ones free.
  EXPECT_EQ((*ac)[1]->entries().back().code, 0xFFFEu);
}

TEST_F(JpegHeaderTest, TableIdsOutOfRange) {
  // A Huffman table of id 4 is passed over, a quantisation table of id 4 reported.
  Parsed p(JpegBytes().soi().dqt(4).dqt(1).segment(0xC4, JpegBytes::htable(0x14, kDcBits, kDcValues)).eoi().b);
  RstCountedPtr<RstHuffmanTableArray> ac = p.header.ac_tables();
  // The array exists even though no slot is filled, so a caller has to test the slots as well.
  ASSERT_TRUE(ac);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE((*ac)[i]);
  // Must come before quantization_tables() is called, since it is that call, not the parse, that
  // reports the bad id.
  EXPECT_TRUE(status.errors().empty());
  RstCountedPtr<RstJPEGQTableArray> q = p.header.quantization_tables();
  ASSERT_TRUE(q);
  // The bad table comes first in the stream, yet the good one after it is still placed.
  EXPECT_TRUE((*q)[1]);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-4, "RstReadJPEGMarkerQuantizationTableArray::tables()"}}));

  // Under the default observer the report throws; nothing is left behind.
  status.clear();
  Parsed thrown(JpegBytes().soi().dqt(0).dqt(4).eoi().b);
  // Created after the parse, so the only report it can meet is the one from building the tables.
  RstFuzzObserver throwing(true);
  EXPECT_THROW(thrown.header.quantization_tables(), RstStatus);
}

TEST_F(JpegHeaderTest, FrameAndScanLimits) {
  struct Case {
    // Several cases sit on both sides of a limit: Ah/Al 0xD0 (13) passes and 0xE0 (14) fails; four
    // components pass and five fail. The short frame names three components, which need 6 + 3 * 3
    // = 15 bytes, but has 9.
    const char* name;
    Bytes stream;
    // 1 is a parsed header and -13 a broken one. A JPGn marker gives 14 only when another marker
    // follows it directly; with a length after it the stream counts as broken.
    int32_t status;
  } cases[] = {
      {"precision 12", JpegBytes().soi().sof(8, 8, 1, 12).eoi().b, 1},
      {"precision 16", JpegBytes().soi().sof(8, 8, 1, 16).eoi().b, -13},
      {"four components", JpegBytes().soi().sof(8, 8, 4).eoi().b, 1},
      {"five components", JpegBytes().soi().sof(8, 8, 5).eoi().b, -13},
      {"frame length short of its components", JpegBytes().soi().segment(0xC0, {8, 0, 8, 0, 8, 3, 1, 0x11, 0}).eoi().b,
       -13},
      {"Ss 0 Se 63 Ah/Al 0xD0", JpegBytes().soi().segment(0xDA, {1, 1, 0, 0, 63, 0xD0}).b, 1},
      {"Ss 0 Se 63 Ah/Al 0xE0", JpegBytes().soi().segment(0xDA, {1, 1, 0, 0, 63, 0xE0}).b, -13},
      {"Se below Ss", JpegBytes().soi().segment(0xDA, {1, 1, 0, 5, 4, 0}).b, -13},
      {"Se 64", JpegBytes().soi().segment(0xDA, {1, 1, 0, 0, 64, 0}).b, -13},
      {"AC selector 4", JpegBytes().soi().segment(0xDA, {1, 1, 0x04, 0, 63, 0}).b, -13},
      {"no scan component", JpegBytes().soi().segment(0xDA, {0, 0, 63, 0}).b, -13},
      {"marker FF 00", JpegBytes().soi().raw({0xFF, 0x00}).eoi().b, -13},
      {"marker FF FF", JpegBytes().soi().raw({0xFF, 0xFF, 0xD9}).b, -13},
      {"no marker at all", JpegBytes().soi().raw({0x12, 0x34}).b, -13},
      {"JPGn with its length", JpegBytes().soi().segment(0xF0, {1, 2}).eoi().b, -13},
      {"JPGn followed by a marker", JpegBytes().soi().marker(0xF0).eoi().b, 14},
      {"DAC", JpegBytes().soi().segment(0xCC, {0, 1}).eoi().b, -13},
      {"DNL", JpegBytes().soi().segment(0xDC, {0, 8}).eoi().b, -13},
      {"DRI length 4", JpegBytes().soi().segment(0xDD, {0, 3}).eoi().b, 1},
      {"DRI length 3", JpegBytes().soi().segment(0xDD, {0}).eoi().b, -13},
      {"end of data", JpegBytes().soi().b, -13},
  };
  for (const Case& c : cases) {
    // The flag is off so that a stream ending at SOS is not refused merely for its missing tables.
    Parsed p(c.stream, false);
    EXPECT_EQ(p.status(), c.status) << c.name;
  }
  Parsed twelve(JpegBytes().soi().sof(480, 640, 3, 12, 0xC1).eoi().b, false);
  RstHeader* h = twelve.header.rst_header();
  // sof() takes the height first, then the width, in the order the frame header stores them.
  EXPECT_EQ(h->width, 640);
  EXPECT_EQ(h->height, 480);
  EXPECT_EQ(h->bits_per_sample, 12);
  EXPECT_EQ(h->samples_per_pixel, 3);
  EXPECT_EQ(h->data_form, RstDataForm::jpeg);
  // The plain JPEG reader sets no colour type; compare the JFIF reader, which gives one to a gray
  // frame in JfifSegments.
  EXPECT_EQ(h->color_type, nullptr);
  // The marker is kept with its 0xFF byte, so the frame type can still be told after the parse.
  EXPECT_EQ(twelve.header.frame_header().marker_code, 0xFFC1u);
  // 0 stands for a stream without a DRI segment.
  EXPECT_EQ(twelve.header.restart_interval().interval, 0);
}

TEST_F(JpegHeaderTest, EndRulesAndStoragePosition) {
  // SOI and EOI alone: parsed, no frame; the storage stays after EOI.
  Parsed bare(JpegBytes().soi().eoi().b);
  EXPECT_EQ(bare.status(), 1);
  EXPECT_EQ(bare.header.rst_header()->width, 0);
  EXPECT_EQ(bare.header.rst_header()->height, 0);
  // This differs from a parse that ends at SOS, where the storage returns to its start, as checked
  // further down.
  EXPECT_EQ(bare.in.tell(), 4);
  EXPECT_EQ(bare.header.consumed(), 4);

  // Without DHT: broken under the interchange flag only.
  Bytes no_dht = JpegBytes().soi().dqt().frame_and_scan().b;
  // The two statuses differ in kind: a missing table makes a JPEG stream broken, -13, while a
  // missing SOI means it is no JPEG stream at all, -12.
  EXPECT_EQ(Parsed(no_dht, true).status(), -13);
  EXPECT_EQ(Parsed(no_dht, false).status(), 1);
  // Without SOI: not JPEG under the interchange flag.
  Bytes no_soi = JpegBytes().tables().frame_and_scan().b;
  EXPECT_EQ(Parsed(no_soi, true).status(), -12);
  EXPECT_EQ(Parsed(no_soi, false).status(), 1);

  // A whole header: the parse ends after SOS and the storage goes back.
  Bytes full = JpegBytes().raw({7, 7, 7}).soi().tables().comment("first").comment("second").frame_and_scan().b;
  ByteArrayInputStorage in(full.data(), int32_t(full.size()));
  // Starting at 3 instead of 0 tells a return to the starting place from a return to the
  // beginning.
  in.seek(3);
  RstReadJPEGHeader h(&in, true);
  EXPECT_EQ(*h.status(), 1);
  EXPECT_EQ(in.tell(), 3);
  // Counted from where the parse began, not from the start of the storage, hence the 3 taken off.
  EXPECT_EQ(h.consumed(), int32_t(full.size()) - 3 - 4);  // coded bytes and EOI not read
  EXPECT_EQ(h.scan_header().component_count, 1);
  EXPECT_EQ(h.scan_header().spectral_end, 63);
  std::string text(h.comment().payload.begin(), h.comment().payload.end());
  EXPECT_EQ(text, "second");
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(JpegHeaderTest, HostileSegmentsEndCleanlyWithinTheirBytes) {
  // cls is the class and id byte: 0 is DC table 0, 0x10 is AC table 0.
  auto dht = [](const Bytes& bits, const Bytes& values, uint8_t cls = 0) {
    return JpegBytes::htable(cls, bits, values);
  };
  Bytes over_bits(16, 0);
  // 150 codes of 8 bits leave 106 free, room for 212 of 9 bits, so the code lengths alone are
  // possible. Only the sum of 300 breaks the limit of 256 symbols.
  over_bits[7] = 150;
  over_bits[8] = 150;  // 300 symbols
  Bytes three_ones(16, 0);
  // Only two codes of one bit exist, so a third cannot be given.
  three_ones[0] = 3;
  Bytes dc200 = kDcValues;
  // Only the last symbol is changed; the code lengths stay valid, so the symbol's value must be
  // what fails.
  dc200[11] = 200;
  Bytes dqt_stray = JpegBytes::qtable(0);
  dqt_stray.insert(dqt_stray.end(), {0, 0});  // length 134 - 65 - 2 = 67 bytes left
  // The 67 left bytes are one more table's 65 and 2 over, so the segment does not hold a whole
  // number of tables.
  dqt_stray.resize(132, 0);
  Bytes ac_cut = dht(kAcBits, kAcValues, 0x10);
  // BITS still promises 162 symbols, but after its 17 leading bytes only 43 are left in the
  // segment.
  ac_cut.resize(60);
  Bytes dqt_short = JpegBytes::qtable(0);
  dqt_short.resize(40);  // the table runs past the segment
  struct Case {
    // A length below 2 cannot even cover the length field. BITS {2, 0, ...} would give the codes 0
    // and 1, and 1 is the code of all ones, which JPEG does not allow.
    const char* name;
    Bytes segment;  // marker and length included
  } cases[] = {
      {"APP0 length 1", {0xFF, 0xE0, 0x00, 0x01}},
      {"COM length 0", {0xFF, 0xFE, 0x00, 0x00}},
      {"DQT length 134 with one table and stray bytes", JpegBytes().segment(0xDB, dqt_stray).b},
      {"DQT table past its segment", JpegBytes().segment(0xDB, dqt_short).b},
      {"DHT table past its segment", JpegBytes().segment(0xC4, ac_cut).b},
      {"DHT BITS summing to 300", JpegBytes().segment(0xC4, dht(over_bits, Bytes(300, 1), 0x10)).b},
      {"DHT over-subscribed BITS {3, 0, ...}", JpegBytes().segment(0xC4, dht(three_ones, {0, 1, 2})).b},
      {"DHT all-ones code {2, 0, ...}",
       JpegBytes().segment(0xC4, dht({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1})).b},
      {"DHT DC symbol 200", JpegBytes().segment(0xC4, dht(kDcBits, dc200)).b},
  };
  for (const Case& c : cases) {
    // The segment is followed by bytes no reader may touch.
    Bytes stream = JpegBytes().soi().raw(c.segment).b;
    size_t end = stream.size();
    // With real bytes after the segment, a reader that runs on would succeed instead of meeting
    // the end of data, and reach would show it.
    stream.insert(stream.end(), 400, 0xFF);
    ByteArrayInputStorage bytes(stream.data(), int32_t(stream.size()));
    ReachStorage in(&bytes);
    RstReadJPEGHeader h(&in, true);
    EXPECT_EQ(*h.status(), -13) << c.name;
    // Reading up to the segment's last byte is allowed, so reach may equal end.
    EXPECT_LE(in.reach, int32_t(end)) << c.name;
    // A failed parse puts the storage back to its start as well.
    EXPECT_EQ(in.tell(), 0) << c.name;
  }
  // Broken input is told by the status alone; nothing goes to the status recorder.
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(JpegHeaderTest, JfifSegments) {
  struct Case {
    const char* name;
    Bytes stream;
    int32_t status;
    // Expected dots per inch; units 2 is per cm, so 118 gives 299.72, rounded to 300. A refused
    // JFIF segment leaves 0, but the broken file keeps 72 because its JFIF segment was read before
    // the parse failed.
    uint32_t x, y;
  } cases[] = {
      {"units 1", JpegBytes().soi().jfif(1, 300, 150).tables().eoi().b, 1, 300, 150},
      {"units 2, 40 x 39", JpegBytes().soi().jfif(2, 40, 39).tables().eoi().b, 1, 102, 99},
      {"units 2, 118", JpegBytes().soi().jfif(2, 118, 118).tables().eoi().b, 1, 300, 300},
      {"major version 2", JpegBytes().soi().jfif(1, 72, 72, 2).tables().eoi().b, -12, 0, 0},
      {"units 3", JpegBytes().soi().jfif(3, 72, 72).tables().eoi().b, -12, 0, 0},
      {"no JFIF segment", JpegBytes().soi().tables().eoi().b, -12, 0, 0},
      {"JFIF cut short", JpegBytes().soi().segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0}).tables().eoi().b, -12, 0,
       0},
      {"identifier alone", JpegBytes().soi().segment(0xE0, {'J', 'F', 'I', 'F'}).tables().eoi().b, -12, 0, 0},
      {"not JPEG", {'I', 'I', 42, 0}, -12, 0, 0},
      {"broken JFIF file", JpegBytes().soi().jfif(1, 72, 72).dqt().frame_and_scan().b, -13, 72, 72},
  };
  for (const Case& c : cases) {
    ByteArrayInputStorage in(c.stream.data(), int32_t(c.stream.size()));
    RstReadJFIFHeader h(&in);
    EXPECT_EQ(*h.status(), c.status) << c.name;
    EXPECT_EQ(h.x_resolution(), c.x) << c.name;
    EXPECT_EQ(h.y_resolution(), c.y) << c.name;
  }
  EXPECT_TRUE(status.messages().empty());

  // Units 0: an aspect ratio, no resolution, a warning.
  Bytes ratio = JpegBytes().soi().jfif(0, 1, 1).tables().sof(8, 8, 1).sos().b;
  ByteArrayInputStorage in(ratio.data(), int32_t(ratio.size()));
  RstReadJFIFHeader h(&in);
  EXPECT_EQ(*h.status(), 1);
  EXPECT_EQ(h.x_resolution(), 0u);
  // The colour type follows from the component count of the frame, one here.
  EXPECT_EQ(h.rst_color_type(), RstColorType::default_gray());
  EXPECT_EQ(h.rst_header()->color_type, RstColorType::default_gray());
  EXPECT_EQ(status.messages(), (std::vector<RstReport>{{100, "RstReadJFIFAppMarker::read_JFIF_segment()"}}));
}

TEST_F(JpegHeaderTest, JfifThumbnails) {
  // JFIF with an RGB thumbnail of 2 x 1.
  Bytes rgb = JpegBytes().soi().jfif(1, 72, 72, 1, {2, 1, 10, 20, 30, 40, 50, 60}).tables().eoi().b;
  ByteArrayInputStorage in1(rgb.data(), int32_t(rgb.size()));
  RstReadJFIFHeader h1(&in1);
  EXPECT_EQ(*h1.status(), 1);
  // A thumbnail inside the JFIF segment gets the code that JFXX uses for RGB, so callers handle
  // both alike.
  EXPECT_EQ(h1.app_marker.thumbnail_kind, 0x13);
  ASSERT_TRUE(h1.app_marker.thumbnail);
  Bytes got(6);
  EXPECT_EQ(h1.app_marker.thumbnail->read(got.data(), 7), 6);
  EXPECT_EQ(got, (Bytes{10, 20, 30, 40, 50, 60}));

  // JFXX 0x11: 256 palette entries in file order, then the indices.
  Bytes palette{0x11, 2, 2};
  // The three channels run differently, the last one wrapping at 256 (entry 40 has 280 - 256 =
  // 24), so swapped channels or planes would not compare equal.
  for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  // A 2 x 2 thumbnail has four one-byte indices.
  palette.insert(palette.end(), {0, 1, 254, 255});
  Bytes s2 = JpegBytes().soi().jfif(1, 96, 96).jfxx(palette).tables().eoi().b;
  ByteArrayInputStorage in2(s2.data(), int32_t(s2.size()));
  RstReadJFIFHeader h2(&in2);
  EXPECT_EQ(*h2.status(), 1);
  EXPECT_EQ(h2.x_resolution(), 96u);
  EXPECT_EQ(h2.app_marker.thumbnail_kind, 0x11);
  EXPECT_EQ(h2.app_marker.thumbnail_width, 2);
  ASSERT_TRUE(h2.app_marker.palette);
  const RstColormap& map = *h2.app_marker.palette;
  EXPECT_EQ(map.entries(), 256);
  EXPECT_EQ(map.channels(), 3);
  EXPECT_EQ(map.bits(), 8);
  // 256 entries of 3 bytes. It has to hold before the raw compare below, which reads 768 bytes.
  ASSERT_EQ(map.size(), 768);
  // The offset skips the code, width and height bytes; the rest must match byte for byte,
  // interleaved as in the file.
  EXPECT_TRUE(std::equal(map.data(), map.data() + 768, palette.begin() + 3));
  ASSERT_TRUE(h2.app_marker.thumbnail);
  // Only the indices are left in the thumbnail storage, the palette having been split off.
  EXPECT_EQ(h2.app_marker.thumbnail->size(), 4);

  // JFXX 0x13: the RGB bytes; 0x10: the JPEG bytes; another code fails.
  Bytes s3 = JpegBytes().soi().jfxx({0x13, 1, 1, 9, 8, 7}).tables().eoi().b;
  ByteArrayInputStorage in3(s3.data(), int32_t(s3.size()));
  RstReadJFIFHeader h3(&in3);
  // No jfif() call was made for this stream, so a JFXX segment is enough for the JFIF reader to
  // accept it.
  EXPECT_EQ(*h3.status(), 1);
  ASSERT_TRUE(h3.app_marker.thumbnail);
  Bytes thumb(3);
  EXPECT_EQ(h3.app_marker.thumbnail->read(thumb.data(), 3), 3);
  EXPECT_EQ(thumb, (Bytes{9, 8, 7}));
  Bytes s4 = JpegBytes().soi().jfxx({0x10, 0xFF, 0xD8}).tables().eoi().b;
  ByteArrayInputStorage in4(s4.data(), int32_t(s4.size()));
  RstReadJFIFHeader h4(&in4);
  EXPECT_EQ(*h4.status(), 1);
  // Code 0x10 has no width and height bytes, so both bytes after the code belong to the thumbnail.
  EXPECT_EQ(h4.app_marker.thumbnail->size(), 2);
  Bytes s5 = JpegBytes().soi().jfxx({0x12, 1, 1}).tables().eoi().b;
  ByteArrayInputStorage in5(s5.data(), int32_t(s5.size()));
  // An unknown code gives -12, not the -13 of broken JPEG data: the JPEG part is sound, but the
  // stream is refused as JFIF.
  EXPECT_EQ(*RstReadJFIFHeader(&in5).status(), -12);
  // A short palette fails.
  Bytes s6 = JpegBytes().soi().jfxx({0x11, 1, 1, 0, 0, 0}).tables().eoi().b;
  ByteArrayInputStorage in6(s6.data(), int32_t(s6.size()));
  // Only one of the 256 palette entries is there.
  EXPECT_EQ(*RstReadJFIFHeader(&in6).status(), -12);
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(JpegHeaderTest, FaxSegments) {
  JpegBytes exif_first;
  // The G3FAX segment is valid but comes second. The expected resolution of 0 shows that it is not
  // taken up after another APP1.
  exif_first.soi().segment(0xE1, {'E', 'x', 'i', 'f', 0, 0}).g3fax(1994, 200).tables().eoi();
  struct Case {
    const char* name;
    Bytes stream;
    int32_t status;
    // One value serves both axes. For version 1993 it is still 200: the resolution is kept
    // although the status is -12.
    uint32_t resolution;
    // One component gives the lightness type, three give Lab, and no frame gives none.
    RstColorType* color;
  } cases[] = {
      {"gray frame", JpegBytes().soi().g3fax(1994, 200).tables().sof(8, 8, 1).sos().b, 1, 200,
       RstColorType::icc_lstar()},
      {"colour frame", JpegBytes().soi().g3fax(1994, 400).tables().sof(8, 8, 3).sos().b, 1, 400,
       RstColorType::itu_lab()},
      {"no frame", JpegBytes().soi().g3fax(1994, 300).tables().eoi().b, 1, 300, nullptr},
      {"version 1993", JpegBytes().soi().g3fax(1993, 200).tables().eoi().b, -12, 200, nullptr},
      {"Exif before G3FAX", exif_first.b, -12, 0, nullptr},
      {"G3FAX cut short", JpegBytes().soi().segment(0xE1, {'G', '3', 'F', 'A', 'X', 0, 7}).tables().eoi().b, -12, 0,
       nullptr},
  };
  for (const Case& c : cases) {
    ByteArrayInputStorage in(c.stream.data(), int32_t(c.stream.size()));
    RstReadJPEGFaxHeader h(&in);
    EXPECT_EQ(*h.status(), c.status) << c.name;
    EXPECT_EQ(h.x_resolution(), c.resolution) << c.name;
    EXPECT_EQ(h.y_resolution(), c.resolution) << c.name;
    // The colour is compared only after success, so the nullptr in the failing cases states no
    // expectation.
    if (c.status == 1) {
      EXPECT_EQ(h.rst_color_type(), c.color) << c.name;
    }
  }
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(JpegHeaderTest, OptionOutlivesItsHeader) {
  Bytes s = JpegBytes().soi().jfif(1, 72, 72).dqt(0, 3).dht_dc(1).dht_ac(0).sof(8, 8, 3).sos(1).b;
  // Declared outside the block below, so that it is used after the header and its storage are
  // gone.
  std::unique_ptr<RstJPEGOption> option;
  {
    ByteArrayInputStorage in(s.data(), int32_t(s.size()));
    RstReadJFIFHeader h(&in);
    ASSERT_EQ(*h.status(), 1);
    // The caller owns the option. Its tables must stay alive through the option itself, since h
    // ends with this block.
    option.reset(h.create_option(nullptr));
    ASSERT_TRUE(option);
  }
  ASSERT_TRUE(option->tables);
  // Refers into option, which must therefore live until the last comparisons of this test.
  const RstJPEGTables& t = *option->tables;
  ASSERT_TRUE(t.quantization[0]);
  EXPECT_EQ(t.quantization[0]->values()[0], 3u);
  ASSERT_TRUE(t.dc[1]);
  EXPECT_EQ(t.dc[1]->entry_count(), 12);
  ASSERT_TRUE(t.ac[0]);
  EXPECT_EQ(t.ac[0]->entry_count(), 162);
  // Three components in a JFIF stream mean YCbCr.
  EXPECT_EQ(option->color_type, RstColorType::default_ycbcr());

  // Kinds the stream lacks come from the default option, or stay empty.
  Bytes only_q = JpegBytes().soi().dqt(2, 9).eoi().b;
  ByteArrayInputStorage in(only_q.data(), int32_t(only_q.size()));
  RstReadJPEGHeader plain(&in, false);
  ASSERT_EQ(*plain.status(), 1);
  std::unique_ptr<RstJPEGOption> alone(plain.create_option(nullptr));
  ASSERT_TRUE(alone && alone->tables);
  EXPECT_TRUE(alone->tables->quantization[2]);
  // Without a table or a default there is still an array, just with empty slots.
  EXPECT_EQ(alone->tables->dc.slot_count(), 4);
  EXPECT_FALSE(alone->tables->dc[0]);
  EXPECT_EQ(alone->color_type, nullptr);
  std::unique_ptr<RstJPEGOption> filled(plain.create_option(option.get()));
  ASSERT_TRUE(filled && filled->tables);
  // The pointers are compared, so the default's tables must be shared and not copied.
  EXPECT_EQ(filled->tables->dc[1].get(), t.dc[1].get());
  EXPECT_EQ(filled->tables->ac[0].get(), t.ac[0].get());
  // The default fills whole kinds, not single slots. The stream has a quantisation table 2, so its
  // own array is used and the default's table 0 is not carried over.
  EXPECT_EQ(filled->tables->quantization[0].get(), nullptr);
  EXPECT_TRUE(filled->tables->quantization[2]);
  // The plain reader has no colour type of its own, so the default's is taken.
  EXPECT_EQ(filled->color_type, RstColorType::default_ycbcr());
  EXPECT_TRUE(status.errors().empty());
}

// Every allocation of a full parse refused in turn: the failure is reported
// as -1 with one of the readers' texts and nothing leaks or crashes.
TEST_F(JpegHeaderTest, AllocationFailuresAreReportedAndReleased) {
  Bytes palette{0x11, 1, 1};
  // The code, width and height bytes, the palette of 768 bytes, and the one index of a 1 x 1
  // thumbnail.
  palette.resize(3 + 768 + 1, 5);
  // Has both thumbnails and a segment for each reader, so that their allocations all come into the
  // count.
  Bytes s = JpegBytes()
                .soi()
                .jfif(2, 40, 40, 1, {1, 1, 1, 2, 3})
                .jfxx(palette)
                .tables()
                .dht_dc(1)
                .comment("c")
                .segment(0xDD, {0, 4})
                .sof(8, 8, 3)
                .sos(1)
                .b;
  // The places that may report a refused allocation. A new one on this path has to be added here
  // or the check at the end fails.
  const std::set<std::string> texts = {
      "RstReadJPEGMarkerQuantizationTable::ReadQTableData::read()",
      "RstReadJPEGMarkerQuantizationTable::read()",
      "RstReadJPEGMarkerQuantizationTableArray::read()",
      "RstReadJPEGMarkerQuantizationTableArray::tables()",
      "RstReadJPEGMarkerHuffmanTable::read()",
      "RstReadJPEGMarkerHuffmanTableArray::read()",
      "RstReadJPEGMarkerHuffmanTableArray::make_huffman_tables()",
      "RstReadJPEGMarkerScanHeader::read()",
      "RstReadJPEGMarkerApplicationArray::read()",
      "RstReadJPEGMarkerComment::read()",
      "RstReadJPEGMarkerFrameHeader::read()",
      "RstHuffmanTable::RstHuffmanTable()",
      "RstHuffmanTable::add()",
      "RstHuffmanTableArray::RstHuffmanTableArray()",
      "RstJPEGQTableArray::RstJPEGQTableArray()",
      "RstBlock::RstBlock()",
      "RstJPEGMarkerHuffmanTable::HuffmanTableData::huffman_table()",
      "RstJPEGMarkerQuantizationTable::QTableData::quantization_table()",
      "RstJPEGMarkerHuffmanTable::HuffmanTableData()::operator=()",
      "RstReadJFIFAppMarker::read_JFIF_segment()",
      "RstReadJFIFAppMarker::read_JFXX_segment()",
      "RstReadJPEGHeader::create_option()",
      "RstJPEGOption::RstJPEGOption()",
      "RstColormap::init()",
  };
  int64_t total = 0;
  // A run with nothing refused gives the number of allocations to go through. The parse is the
  // same each time, so the count can serve as the range for n.
  total = pk::test::count_allocations([&] {
    ByteArrayInputStorage in(s.data(), int32_t(s.size()));
    RstReadJFIFHeader h(&in);
    ASSERT_EQ(*h.status(), 1);
    std::unique_ptr<RstJPEGOption>(h.create_option(nullptr));
  });
  // An ASSERT inside the lambda leaves only the lambda, so the test itself has to stop here.
  ASSERT_FALSE(HasFatalFailure());
  // A count of zero would let the loop below pass without having tried anything.
  ASSERT_GT(total, 20);
  // Runs once with failures recorded and once with them thrown, since cleanup takes a different
  // path in each.
  for (bool throws : {false, true}) {
    for (int64_t n = 1; n <= total; ++n) {
      // Keeps the reports of one refused allocation apart from the next, so that the n in a
      // message is the right one.
      status.clear();
      EXPECT_TRUE(pk::test::fail_allocation(n, [&] {
        try {
          std::unique_ptr<RstFuzzObserver> observer(throws ? new RstFuzzObserver(true) : nullptr);
          ByteArrayInputStorage in(s.data(), int32_t(s.size()));
          std::unique_ptr<RstReadJFIFHeader> h(rst_new<RstReadJFIFHeader>(&in));
          // h may be empty when the header could not be made. The option is dropped at once; only
          // making and freeing it matters here.
          if (h) std::unique_ptr<RstJPEGOption>(h->create_option(nullptr));
        } catch (const RstStatus& e) {
          EXPECT_EQ(e.code(), -1);
        }
      })) << n;
      // Checks the reports that were recorded but does not demand one.
      for (const RstReport& r : status.errors()) {
        EXPECT_EQ(r.code, -1) << n;
        EXPECT_TRUE(texts.count(r.where)) << r.where;
      }
    }
  }
}

}  // namespace
