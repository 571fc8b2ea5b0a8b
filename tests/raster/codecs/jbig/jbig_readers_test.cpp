// The JBIG reader nodes and decoding stages: what our writers wrote reads
// back, the end of an image, resets, faults in the data and refused heads.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "../jbig_stage_support.h"
#include "../node_support.h"
#include "raster/codecs/jbig/rst_jbig_decoder_stages.h"
#include "raster/core/base/rst_alloc.h"
#include "support/alloc_failure.h"

namespace {

// Checks the T.85 and T.43 readers at two levels: nodes, made by create(), read line by line and
// closed with end(), and the stages, driven by info(), line() and close(). Input is code made by
// the writers or by jbigkit, some of it patched, or T.43 pages assembled from raw segments by the
// small byte builders, and it is handed over through an in-memory storage built on the byte
// vector's own pointer. Lines are compared with the picture that was coded, refusals with the
// codes collected by a ReportLog. A refused creation is also expected to leave the storage at
// position 0.
RstCountedPtr<RstColormap> lab_map() {
  RstCountedPtr<RstColormap> map(new RstColormap(8, 3, 256));
  // 768 bytes are 256 entries of 3. The product wraps at 256 (i = 37 gives 259, stored as 3), and
  // as 7 is odd any 256 consecutive bytes are all different, so a shifted or swapped entry shows
  // in the comparison.
  for (int i = 0; i < 768; ++i) map->data()[i] = uint8_t(i * 7);
  return map;
}

void put32(JbigBytes& b, size_t at, uint32_t v) {
  // Writes most significant byte first over four bytes that must already exist; nothing is
  // inserted. 0x7FFFFFFF at 8 becomes 7F FF FF FF in bytes 8 to 11.
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

TEST(JbigReaders, T85WriterOutputReadsBack) {
  // The sizes aim at the edges: widths such as 1, 7 and 1001 leave a partly used last byte (1001
  // pixels are 125 bytes and one bit), and 64 lines in stripes of 5 end with a short stripe of 4.
  struct Case {
    int32_t width, height;
    RstEncodeJBIGT85Option option;
  } cases[] = {{1, 1, {128, 0, 0}},       {7, 30, {128, 0, 0}},      {1001, 70, {32, 0, 0x08}},
               {64, 129, {128, 0, 0x40}}, {250, 64, {5, 127, 0x48}}, {33, 40, {1, 0, 0x20}}};
  for (const Case& c : cases) {
    RstHeader h = jbig_header(c.width, c.height, 1, 1, RstColorType::default_gray_reverse());
    JbigLines lines = jbig_random_lines(h, uint32_t(c.width));
    JbigRead r = jbig_read<RstReadJBIGT85>(jbig_write_t85(h, lines, &c.option));
    ASSERT_TRUE(r.made) << c.width;
    EXPECT_EQ(r.header.width, c.width);
    EXPECT_EQ(r.header.height, c.height);
    EXPECT_EQ(r.header.bits_per_sample, 1);
    EXPECT_EQ(r.header.samples_per_pixel, 1);
    EXPECT_EQ(r.header.data_form, RstDataForm::raw);
    EXPECT_EQ(r.header.color_type, RstColorType::default_gray_reverse());
    EXPECT_EQ(r.lines, lines) << c.width;
  }
}

TEST(JbigReaders, T43WriterOutputReadsBackInEveryForm) {
  RstCountedPtr<RstColormap> map = lab_map();
  // read_as differs from type where the form cannot come back as written: three-sample CMYK is
  // read as CMY, and 8-bit gray as L*. The other rows must return their own colour type.
  struct Case {
    RstColorType* type;
    int bits, samples;
    bool colormap;
    RstColorType* read_as;
  } cases[] = {
      {RstColorType::default_rgb(), 1, 3, false, RstColorType::default_rgb()},
      {RstColorType::default_cmyk(), 1, 3, false, RstColorType::default_cmy()},
      {RstColorType::default_cmyk(), 1, 4, false, RstColorType::default_cmyk()},
      {RstColorType::itu_lab(), 8, 1, true, RstColorType::itu_lab()},
      {RstColorType::itu_lab(), 8, 3, false, RstColorType::itu_lab()},
      {RstColorType::default_gray(), 8, 1, false, RstColorType::default_lstar()},
      {RstColorType::default_lstar(), 8, 1, false, RstColorType::default_lstar()},
  };
  for (const Case& c : cases)
    for (uint32_t options : {0u, 1u, 0x88u}) {
      RstHeader h = jbig_header(45, 37, c.bits, c.samples, c.type);
      if (c.colormap) h.colormap = map;
      JbigLines lines = jbig_random_lines(h, options + 9);
      // Stripes of 16 split the 37 lines into 16, 16 and 5, so two full stripes and a short one
      // are read with each option value. Option bit 1 writes plane after plane instead of
      // interleaving the planes.
      RstEncodeJBIGT43Option o(16, 0, 200, options);
      JbigRead r = jbig_read<RstReadJBIGT43>(jbig_write_t43(h, lines, &o));
      ASSERT_TRUE(r.made) << c.bits << " " << c.samples;
      EXPECT_EQ(r.header.width, 45);
      EXPECT_EQ(r.header.height, 37);
      EXPECT_EQ(r.header.bits_per_sample, c.bits);
      EXPECT_EQ(r.header.samples_per_pixel, c.samples);
      EXPECT_EQ(r.header.color_type, c.read_as);
      EXPECT_EQ(bool(r.header.colormap), c.colormap);
      if (c.colormap) {
        EXPECT_TRUE(*r.header.colormap == *map);
      }
      EXPECT_EQ(r.lines, lines) << c.bits << " " << c.samples << " options " << options;
    }
}

// A T.85 image of 10 lines whose BIH says YD 0xFFFFFFFF, ended by NEWLEN.
JbigBytes open_ended_t85() {
  RstHeader h = jbig_header(40, 10, 1, 1, RstColorType::default_gray_reverse());
  RstEncodeJBIGT85Option vlength(4, 0, 0x20);
  JbigBytes code = jbig_write_t85(h, jbig_random_lines(h, 11), &vlength);
  // YD is the big-endian field at byte 8 of the 20-byte BIH, which starts the T.85 data. The
  // appended FF 05 segment then gives the real height, 10, after the last stripe; the 0x20 option
  // announced that such a segment may come.
  put32(code, 8, 0xFFFFFFFF);
  code.insert(code.end(), {0xFF, 0x05, 0, 0, 0, 10});
  return code;
}

TEST(JbigReaders, ImageEndsAtItsLastLine) {
  JbigBytes code = open_ended_t85();
  ByteArrayInputStorage in(code.data(), int32_t(code.size()));
  RstReadJBIGT85* node = RstReadJBIGT85::create(&in, nullptr);
  ASSERT_NE(node, nullptr);
  RstHeader h(node);
  // The header is taken before any line is read, so the real height is not known yet; 0xFFFFFFFF
  // does not fit a positive int32_t and shows as the largest one.
  EXPECT_EQ(h.height, 0x7FFFFFFF);
  uint8_t line[5];
  for (int y = 0; y < 10; ++y) ASSERT_EQ(node->read(line), 5) << y;
  EXPECT_EQ(node->read(line), 0);
  // The second call past the end checks that the end is lasting: a caller that asks again must get
  // 0 again, not an error or a stale line.
  EXPECT_EQ(node->read(line), 0);
  node->end();

  // T.43: past the last line the node says 0 and leaves the buffer alone.
  RstHeader g = jbig_header(9, 3, 8, 1, RstColorType::default_gray());
  JbigBytes t43 = jbig_write_t43(g, jbig_random_lines(g, 12));
  ByteArrayInputStorage in43(t43.data(), int32_t(t43.size()));
  RstReadJBIGT43* node43 = RstReadJBIGT43::create(&in43, nullptr);
  ASSERT_NE(node43, nullptr);
  uint8_t l9[9];
  for (int y = 0; y < 3; ++y) ASSERT_EQ(node43->read(l9), 9);
  // The fill value is a sentinel: if the call past the end wrote even one byte of the buffer,
  // fewer than nine 0x5A would be counted, barring a write of that same value.
  std::fill(l9, l9 + 9, 0x5A);
  EXPECT_EQ(node43->read(l9), 0);
  EXPECT_EQ(std::count(l9, l9 + 9, 0x5A), 9);
  node43->end();
}

TEST(JbigReaders, ResetDeliversTheFirstLineAgain) {
  RstHeader b = jbig_header(70, 50, 1, 1, RstColorType::default_gray_reverse());
  RstHeader c = jbig_header(20, 50, 8, 3, RstColorType::itu_lab());
  JbigLines bl = jbig_random_lines(b, 13), cl = jbig_random_lines(c, 14);
  JbigBytes bc = jbig_write_t85(b, bl), cc = jbig_write_t43(c, cl);
  // The code vectors and both storages are named locals because the nodes go on reading from them
  // after creation, through the reset and up to end().
  ByteArrayInputStorage bin(bc.data(), int32_t(bc.size())), cin(cc.data(), int32_t(cc.size()));
  RstRead* nodes[] = {RstReadJBIGT85::create(&bin, nullptr), RstReadJBIGT43::create(&cin, nullptr)};
  const JbigLines* wanted[] = {&bl, &cl};
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(nodes[i], nullptr);
    JbigBytes line(size_t(nodes[i]->line_size()));
    // Stopping after 33 of 50 lines puts the reset in the middle of the picture, so leftover
    // decoder state or a wrong input position would spoil the lines compared afterwards.
    for (int y = 0; y < 33; ++y) ASSERT_GT(nodes[i]->read(line.data()), 0);
    nodes[i]->reset();
    for (size_t y = 0; y < 50; ++y) {
      ASSERT_GT(nodes[i]->read(line.data()), 0);
      ASSERT_EQ(line, (*wanted[i])[y]) << i << " " << y;
    }
    nodes[i]->end();
  }
}

TEST(JbigReaders, DataCutInsideAStripeEndsWithOneWarning) {
  for (bool t43 : {false, true}) {
    ReportLog log;
    RstHeader h = t43 ? jbig_header(100, 60, 1, 3, RstColorType::default_rgb())
                      : jbig_header(100, 60, 1, 1, RstColorType::default_gray_reverse());
    JbigLines lines = jbig_random_lines(h, 15);
    RstEncodeJBIGT85Option o85(20, 0, 0);
    RstEncodeJBIGT43Option o43(20, 0, 200, 0);
    JbigBytes code = t43 ? jbig_write_t43(h, lines, &o43) : jbig_write_t85(h, lines, &o85);
    // 60 lines in stripes of 20 make three stripes. Dropping the last third of the bytes must
    // leave at least the first stripe readable and must lose the end of the picture, hence the
    // bounds of 20 and 60 below.
    code.resize(code.size() * 2 / 3);
    JbigRead r = t43 ? jbig_read<RstReadJBIGT43>(code) : jbig_read<RstReadJBIGT85>(code);
    ASSERT_TRUE(r.made);
    ASSERT_GE(r.lines.size(), 20u);
    ASSERT_LT(r.lines.size(), 60u);
    // Lines that were delivered must be the written ones: a damaged stripe may shorten the picture
    // but may not pass on wrong pixels.
    for (size_t y = 0; y < r.lines.size(); ++y) EXPECT_EQ(r.lines[y], lines[y]) << y;
    EXPECT_EQ(log.reports.size(), 1u);
    // The code is positive here, a warning for a picture that ended early, while the refusals in
    // the other tests report negative codes.
    EXPECT_TRUE(log.has(4, t43 ? "RstReadJBIGT43::read()" : "RstReadJBIGT85::read()"));
  }
}

// T.43 data of a 16 x 4 image: the head given, then the BIE of P planes.
JbigBytes t43_with_head(const JbigBytes& head, uint8_t planes) {
  // The planes argument sets P in the BIH independently of what the head declares, which is how a
  // case makes the two disagree. The head must bring its own FF A8, while the closing FF A9 is
  // added here.
  JbigImage image = jbig_random_image(16, 4, planes, 3);
  JbigBytes code = head;
  JbigBytes bie = jbig_encode(image, {128, 0, 3, 3});
  code.insert(code.end(), bie.begin(), bie.end());
  code.insert(code.end(), {0xFF, 0xA9});
  return code;
}

// The length counts itself but not the marker: 2 for the length, 6 for the identifier, 6 for the
// fields up to cs and 4 component bytes make 18, or 0x12. Pass four components and a length of at
// least 0x12; a larger one is filled with zeros, so 0x13 adds one byte.
JbigBytes g3fax0(uint8_t cs, std::vector<uint8_t> comps, uint16_t length = 0x12) {
  JbigBytes b = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'G', '3', 'F', 'A', 'X', 0, 0x07, 0xCD, 0, 200,
                 0,    cs};
  b.insert(b.end(), comps.begin(), comps.end());
  b.resize(b.size() + (length - 0x12 + 0u), 0);
  return b;
}

// The length field is written as given and not worked out from the data, so a case can make them
// disagree. A consistent value is 16 plus the data: 4 for the length, 6 for the identifier, 2 for
// wide and 4 for the entry count, so 300 entries of 3 bytes need 916.
JbigBytes palette_segment(uint32_t length, uint16_t wide, uint32_t entries, size_t data) {
  JbigBytes b = {0xFF, 0xE3, 0, 0, 0, 0, 'G', '3', 'F', 'A', 'X', 3, uint8_t(wide >> 8), uint8_t(wide), 0, 0, 0, 0};
  put32(b, 2, length);
  put32(b, 14, entries);
  for (size_t i = 0; i < data; ++i) b.push_back(uint8_t(0x10 + i));
  return b;
}

// Closes a colour head, so it goes after the other segments and directly before the BIH. Its
// length of 8 covers the two length bytes and the six of the identifier.
const JbigBytes kEnd = {0xFF, 0xE1, 0x00, 0x08, 'G', '3', 'F', 'A', 'X', 0xFF};

JbigBytes join(std::initializer_list<JbigBytes> parts) {
  JbigBytes b;
  for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

TEST(JbigReaders, HeadsWithoutAStage) {
  const JbigBytes start = {0xFF, 0xA8};
  // planes normally matches what the head declares, so that the named defect is what gets the page
  // refused. In the "8 8 8 over P 8" row the mismatch is the defect: three 8-bit components need
  // 24 planes.
  struct Case {
    const char* what;
    JbigBytes head;
    uint8_t planes;
  } cases[] = {
      {"no start marker", join({{0xFF, 0xA9}, g3fax0(0x20, {8, 0, 0, 0}), kEnd}), 8},
      {"bare BIH", {}, 1},
      {"G3FAX0 of 19 bytes", join({start, g3fax0(0x20, {8, 0, 0, 0}, 0x13), kEnd}), 8},
      {"not G3FAX", join({start, JbigBytes{0xFF, 0xE1, 0, 8, 'G', '3', 'F', 'A', 'Y', 0}, kEnd}), 8},
      {"other marker", join({start, JbigBytes{0xFF, 0xE2, 0, 8, 'G', '3', 'F', 'A', 'X', 0}, kEnd}), 8},
      {"no G3FAX0", join({start, kEnd}), 3},
      {"300 palette entries", join({start, g3fax0(0x10, {8, 0, 0, 0}), palette_segment(916, 0, 300, 900), kEnd}), 8},
      {"components 8 8 8 over P 8", join({start, g3fax0(0x30, {8, 8, 8, 0}), kEnd}), 8},
      {"gray of 4 bits", join({start, g3fax0(0x20, {4, 0, 0, 0}), kEnd}), 4},
      {"palette of 256 in 100 bytes", join({start, g3fax0(0x10, {8, 0, 0, 0}), palette_segment(100, 0, 256, 82), kEnd}),
       8},
      {"palette form without palette", join({start, g3fax0(0x10, {8, 0, 0, 0}), kEnd}), 8},
      {"colour space 0x40", join({start, g3fax0(0x40, {8, 0, 0, 0}), kEnd}), 8},
      {"length below the identifier", join({start, JbigBytes{0xFF, 0xE1, 0, 4, 'G', '3', 'F', 'A', 'X', 0}, kEnd}), 8},
  };
  for (const Case& c : cases) {
    ReportLog log;
    JbigBytes code = t43_with_head(c.head, c.planes);
    ByteArrayInputStorage in(code.data(), int32_t(code.size()));
    EXPECT_EQ(RstReadJBIGT43::create(&in, nullptr), nullptr) << c.what;
    EXPECT_TRUE(log.has(-4, "RstReadJBIGT43 - T.43 colour head missing, damaged or not fitting the image")) << c.what;
    EXPECT_TRUE(log.has(-12, "RstReadJBIGT43::create()")) << c.what;
    // A failed creation has to put the input back where it was, so the caller can still offer the
    // same data to another reader.
    EXPECT_EQ(in.tell(), 0) << c.what;
  }
}

TEST(JbigReaders, PaletteEntriesOf16BitsKeepTheirHighBits) {
  // Two entries of three 16-bit values are 12 bytes, on top of the 16 that the length always
  // covers.
  JbigBytes pal = palette_segment(16 + 6 * 2, 1, 2, 0);
  for (uint16_t v : {0x0FFFu, 0x0123u, 0x0ABCu, 0x0010u, 0x0F00u, 0x0000u})
    pal.insert(pal.end(), {uint8_t(v >> 8), uint8_t(v)});
  JbigBytes code = t43_with_head(join({{0xFF, 0xA8}, g3fax0(0x10, {8, 0, 0, 0}), pal, kEnd}), 8);
  JbigRead r = jbig_read<RstReadJBIGT43>(code);
  ASSERT_TRUE(r.made);
  ASSERT_TRUE(r.header.colormap);
  const uint8_t* d = r.header.colormap->data();
  // The values hold 12 bits and the upper 8 are kept: 0x0ABC becomes 0xAB and 0x0010 becomes 0x01.
  // The last three bytes belong to entry 2, which the segment does not supply, and must be zero.
  EXPECT_EQ(JbigBytes(d, d + 9), (JbigBytes{0xFF, 0x12, 0xAB, 0x01, 0xF0, 0x00, 0, 0, 0}));
  EXPECT_EQ(r.lines.size(), 4u);
}

TEST(JbigReaders, EveryAllocationRefusedEndsCleanly) {
  RstHeader h = jbig_header(20, 8, 8, 1, RstColorType::itu_lab());
  h.colormap = lab_map();
  JbigBytes code = jbig_write_t43(h, jbig_random_lines(h, 16));
  // Each round refuses the n-th allocation, so one failure point after another is tried. When no
  // refusal was hit, creation needed fewer than n allocations and the loop is done; the count need
  // not be kept here when the reader changes.
  for (int64_t n = 1;; ++n) {
    ReportLog log;
    ByteArrayInputStorage in(code.data(), int32_t(code.size()));
    RstReadJBIGT43Header* header = nullptr;
    bool hit = pk::test::fail_allocation(n, [&] { header = RstReadJBIGT43::private_header(&in); });
    // Either outcome is accepted as long as it is complete: a header with everything in it, which
    // must be released here, or null together with at least one report.
    if (header) {
      // A header that says 1 has its stage and its colormap.
      EXPECT_EQ(header->status, 1);
      EXPECT_NE(header->stage(), nullptr);
      EXPECT_TRUE(header->header.colormap);
      rst_release(header);
    } else {
      EXPECT_FALSE(log.reports.empty()) << n;
    }
    if (!hit) break;
  }
}

TEST(JbigReaders, CreateRefusals) {
  ReportLog log;
  EXPECT_EQ(RstReadJBIGT85::create(nullptr, nullptr), nullptr);
  EXPECT_TRUE(log.has(-2, "RstReadJBIGT85::create()"));
  EXPECT_EQ(RstReadJBIGT43::private_header(nullptr), nullptr);
  EXPECT_TRUE(log.has(-2, "RstReadJBIGT43"));
  // The other fields are plausible (8 x 8 pixels, stripes of 8 lines), which leaves the plane
  // count as the reason for the refusal.
  JbigBytes junk = {0, 0, 2, 0, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 0};  // P 2 in a T.85 entity
  ByteArrayInputStorage in(junk.data(), int32_t(junk.size()));
  EXPECT_EQ(RstReadJBIGT85::create(&in, nullptr), nullptr);
  EXPECT_TRUE(log.has(-4, "RstReadJBIGT85::private_header() - bit-plane count out of range"));
  EXPECT_TRUE(log.has(-12, "RstReadJBIGT85::create()"));
}

TEST(JbigReaders, StageLimitsItsLinesAndRefusesHugePlanes) {
  RstHeader h = jbig_header(30, 20, 1, 1, RstColorType::default_gray_reverse());
  JbigBytes code = jbig_write_t85(h, jbig_random_lines(h, 17));
  ByteArrayInputStorage in(code.data(), int32_t(code.size()));
  // The second argument caps the lines: the code holds 20, yet info() must say 5 and the sixth
  // call to line() must return 0.
  RstInstanceTolvane* stage = rst_jbig_t85_decoder_create(&in, 5);
  ASSERT_NE(stage, nullptr);
  TolvaneImageInfo info;
  stage->info(&info);
  EXPECT_EQ(info.height, 5);
  EXPECT_EQ(info.format, 0x10049u);
  uint8_t line[4];
  for (int y = 0; y < 5; ++y) EXPECT_EQ(stage->line(line), 1);
  EXPECT_EQ(stage->line(line), 0);
  stage->close();

  // 24 planes of 32768 x 0x7FFFFFFF and not one stripe end.
  JbigBytes huge =
      join({{0xFF, 0xA8}, g3fax0(0x30, {8, 8, 8, 0}), kEnd, JbigBytes{0,    0,    24, 0, 0, 0,   0x80, 0, 0x7F, 0xFF,
                                                                      0xFF, 0xFF, 0,  0, 0, 128, 0,    0, 2,    0}});
  ByteArrayInputStorage hin(huge.data(), int32_t(huge.size()));
  EXPECT_EQ(rst_jbig_t43_decoder_create(&hin, 0x7FFFFFFF), nullptr);
  EXPECT_EQ(hin.tell(), 0);
}

// Counts the bytes taken from it.
class CountingStorage : public ByteArrayInputStorage {
 public:
  using ByteArrayInputStorage::ByteArrayInputStorage;
  // Counts calls, not positions: a byte fetched again after a seek counts again. The difference
  // between two readings of taken is therefore the work done in between.
  int32_t get() override {
    ++taken;
    return ByteArrayInputStorage::get();
  }
  int64_t taken = 0;
};

// Line N comes after line N of every plane is decoded, each plane from its
// own place in the code, so the first lines of a page whose planes come one
// after the other take a few bytes more than the creation's walk over the
// stripe ends, not whole planes (an interleaved page walks the stripe it
// enters). A 1 KB page claiming 3 planes of 20 x 12553985 lines once decoded
// all of them before its first line.
TEST(JbigReaders, FirstLinesTakeOnlyTheirOwnCode) {
  RstHeader h = jbig_header(64, 600, 1, 3, RstColorType::default_rgb());
  JbigLines lines = jbig_random_lines(h, 31);
  struct Case {
    const char* what;
    uint32_t l0, options;
    bool walks_stripe;
  } cases[] = {{"plane after plane, stripes of 16", 16, 1, false},
               {"plane after plane, one stripe", 600, 1, false},
               {"plane after plane, stripes of 16, two-line template", 16, 0x41, false},
               {"interleaved, stripes of 16", 16, 0, false},
               {"interleaved, one stripe", 600, 0, true}};
  for (const Case& c : cases) {
    RstEncodeJBIGT43Option o(c.l0, 0, 200, c.options | 0x08);
    JbigBytes code = jbig_write_t43(h, lines, &o);
    CountingStorage in(code.data(), int32_t(code.size()));
    RstInstanceTolvane* stage = rst_jbig_t43_decoder_create(&in, 0x7FFFFFFF);
    ASSERT_NE(stage, nullptr) << c.what;
    // Creation already walks the code to find the stripe ends, so its share is set aside and only
    // what the lines themselves take is measured.
    int64_t made = in.taken;
    JbigBytes line(size_t(jbig_line_bytes(h)));
    for (size_t y = 0; y < 4; ++y) {
      ASSERT_EQ(stage->line(line.data()), 1) << c.what;
      EXPECT_EQ(line, lines[y]) << c.what << " " << y;
    }
    int64_t walk = c.walks_stripe ? int64_t(code.size()) : 0;
    // An eighth of the code separates the two behaviours: decoding one whole plane of three first
    // would take about a third, while 4 lines of 600 need under a hundredth. With interleaved
    // planes in one stripe, the stripe walked on entry is the whole page, so one full pass is
    // allowed on top.
    EXPECT_LT(in.taken - made, walk + int64_t(code.size()) / 8) << c.what;
    // Reading on to the end checks that each plane keeps its own place and decoder state while the
    // planes take turns line by line.
    for (size_t y = 4; y < lines.size(); ++y) {
      ASSERT_EQ(stage->line(line.data()), 1) << c.what;
      EXPECT_EQ(line, lines[y]) << c.what << " " << y;
    }
    EXPECT_EQ(stage->line(line.data()), 0) << c.what;
    stage->close();
  }
}

// jbigkit's code of a 3-bit picture (binary-coded planes, most significant
// first) as a 1-bit RGB T.43 page: plane after plane or interleaved, in one
// stripe a plane or stripes of 100. The pages of one stripe are patched to
// claim 12553985 lines, as the page the reader fuzz entry found, which once
// decoded every plane whole before its first line. The first lines take a
// few bytes past the creation's walk, every coded line is jbigkit's, and the
// lines past the code still come one by one.
TEST(JbigReaders, PeerPlanesDecodeAsTheirLinesAreAsked) {
  const uint32_t width = 20, height = 1500, claimed = 12553985;
  std::mt19937 rng(117);
  std::vector<uint8_t> values(size_t(width) * height);
  uint8_t value = 0;
  for (auto& v : values) {
    // A new value is drawn for about one pixel in six, giving runs rather than noise; the fixed
    // seed makes the picture the same in every run.
    if (rng() % 6 == 0) value = uint8_t(rng() % 8);
    v = value;
  }
  std::string pgm = jbig_temp_dir() + "/planes.pgm";
  std::string head = "P5 " + std::to_string(width) + " " + std::to_string(height) + " 7\n";
  JbigBytes file(head.begin(), head.end());
  file.insert(file.end(), values.begin(), values.end());
  ASSERT_TRUE(jbig_write_file(pgm, file));
  RstHeader h = jbig_header(int32_t(width), int32_t(height), 1, 3, RstColorType::default_rgb());
  JbigLines expected(height, JbigBytes(size_t(jbig_line_bytes(h))));
  // Pixels are packed as three bits, with the top bit of the value first: plane 1 of pixel 3 is
  // bit 10 of the line, that is byte 1 with mask 0x20.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t p = 0; p < 3; ++p)
        if ((values[size_t(y) * width + x] >> (2 - p)) & 1)
          expected[y][(3 * x + p) / 8] |= uint8_t(0x80 >> ((3 * x + p) % 8));
  struct Case {
    const char* what;
    int order;
    uint32_t l0;
    bool walks_stripe;
  } cases[] = {{"plane after plane, one stripe", 0, height, false},
               {"plane after plane, stripes of 100", 0, 100, false},
               {"plane after plane by layer, one stripe", 2, height, false},
               {"interleaved, one stripe", 3, height, true},
               {"interleaved, stripes of 100", 3, 100, false}};
  for (const Case& c : cases) {
    std::string jbg = jbig_temp_dir() + "/planes.jbg";
    ASSERT_TRUE(jbig_run("pbmtojbg -q -b -p 8 -o " + std::to_string(c.order) + " -s " + std::to_string(c.l0) + " " +
                         pgm + " " + jbg))
        << c.what;
    JbigBytes bie = jbig_read_file(jbg);
    ASSERT_GT(bie.size(), 20u) << c.what;
    ASSERT_EQ(bie[2], 3) << c.what;
    bool one_stripe = c.l0 == height;
    // YD at 8 and L0 at 12 are raised together so that the page still has one stripe a plane. With
    // YD alone, stripes of 1500 lines would make 8370 stripes a plane, whose ends are not in the
    // code.
    if (one_stripe) {
      put32(bie, 8, claimed);
      put32(bie, 12, claimed);
    }
    JbigBytes code = join({{0xFF, 0xA8}, g3fax0(0x00, {1, 1, 1, 0}), kEnd, bie, {0xFF, 0xA9}});
    CountingStorage in(code.data(), int32_t(code.size()));
    RstInstanceTolvane* stage = rst_jbig_t43_decoder_create(&in, 0x7FFFFFFF);
    ASSERT_NE(stage, nullptr) << c.what;
    TolvaneImageInfo info;
    stage->info(&info);
    EXPECT_EQ(uint32_t(info.height), one_stripe ? claimed : height) << c.what;
    int64_t made = in.taken;
    JbigBytes line(size_t(jbig_line_bytes(h)));
    for (uint32_t y = 0; y < 4; ++y) {
      ASSERT_EQ(stage->line(line.data()), 1) << c.what;
      EXPECT_EQ(line, expected[y]) << c.what << " " << y;
    }
    int64_t walk = c.walks_stripe ? int64_t(code.size()) : 0;
    EXPECT_LT(in.taken - made, walk + int64_t(code.size()) / 8) << c.what;
    for (uint32_t y = 4; y < height; ++y) {
      ASSERT_EQ(stage->line(line.data()), 1) << c.what;
      ASSERT_EQ(line, expected[y]) << c.what << " " << y;
    }
    // At this point the 1500 coded lines have been delivered; the lines after them must come
    // without a single further byte being fetched.
    int64_t coded = in.taken;
    if (one_stripe) {
      // Past its code a plane decodes from zero bits, a line at a time.
      for (int y = 0; y < 20000; ++y) ASSERT_EQ(stage->line(line.data()), 1) << c.what << " " << y;
      EXPECT_EQ(in.taken, coded) << c.what;
    } else {
      EXPECT_EQ(stage->line(line.data()), 0) << c.what;
    }
    stage->close();
  }
}

// Pages of 3 planes coded in one stripe each, claiming 0x7FFFFFFF lines of
// which 8 are coded: once refused for the size of the planes they would
// have buffered, they now deliver their lines (the rest from zero bits).
TEST(JbigReaders, HugePagesOfOneStripeAPlaneDeliverTheirFirstLines) {
  RstHeader h = jbig_header(16, 8, 1, 3, RstColorType::default_rgb());
  JbigLines lines = jbig_random_lines(h, 5);
  // The first 16 bytes of the BIH as the writer makes them: P 3, then XD 16, YD 8 and L0 8.
  // Searching for them finds the BIH whatever the length of the colour head before it.
  const JbigBytes bih = {0, 0, 3, 0, 0, 0, 0, 16, 0, 0, 0, 8, 0, 0, 0, 8};
  for (uint32_t options : {0u, 1u}) {
    RstEncodeJBIGT43Option o(8, 0, 200, options | 0x08);
    JbigBytes code = jbig_write_t43(h, lines, &o);
    auto at = std::search(code.begin(), code.end(), bih.begin(), bih.end());
    ASSERT_NE(at, code.end());
    size_t yd = size_t(at - code.begin()) + 8;
    put32(code, yd, 0x7FFFFFFF);
    put32(code, yd + 4, 0x7FFFFFFF);
    ByteArrayInputStorage in(code.data(), int32_t(code.size()));
    RstInstanceTolvane* stage = rst_jbig_t43_decoder_create(&in, 0x7FFFFFFF);
    ASSERT_NE(stage, nullptr) << options;
    TolvaneImageInfo info;
    stage->info(&info);
    EXPECT_EQ(info.height, 0x7FFFFFFF);
    JbigBytes line(size_t(jbig_line_bytes(h)));
    for (size_t y = 0; y < 8; ++y) {
      ASSERT_EQ(stage->line(line.data()), 1) << options;
      EXPECT_EQ(line, lines[y]) << options << " " << y;
    }
    // Only the arrival of these lines is checked, not their pixels, and a sample of them stands
    // for the more than two billion claimed.
    for (int y = 8; y < 100; ++y) ASSERT_EQ(stage->line(line.data()), 1) << options << " " << y;
    stage->close();
  }
}

// A stripe whose code ends early decodes its remaining lines from zero bits,
// so data lacking stripe ends is refused before any decoding: a 418-byte
// input claiming 24 planes of 20 x 5373952 in one stripe each, with 21 stripe
// ends, once decoded 2.6 billion pixels from padding. A plane-sequential
// stream is refused at creation; an interleaved one ends with the lines of
// its complete stripes. With every stripe end there, the lines come as they
// are asked for (at most 64 are read here).
TEST(JbigReaders, BlockWithoutEveryStripeEndIsRefused) {
  const JbigBytes kEnd2 = {0xFF, 0x02};
  // A comment whose body holds two stripe ends that are none.
  const JbigBytes kComment = {0xFF, 0x07, 0, 0, 0, 4, 0xFF, 0x02, 0xFF, 0x02};
  // made says whether creation succeeds. lines is how many are then delivered, where 64 means that
  // the reading loop stopped by itself with more to come.
  struct Case {
    const char* what;
    uint8_t order;
    uint32_t yd;
    JbigBytes lead;
    int stripe_ends;
    JbigBytes stripe_end;
    bool made;
    uint32_t lines;
  } cases[] = {
      {"21 of 24 planes, 5373952 lines", 0, 0x00520000, {}, 21, kEnd2, false, 0},
      {"23 of 24 planes, 4 lines", 0, 4, {}, 23, kEnd2, false, 0},
      {"23 of 24 planes after a comment of stripe ends", 0, 4, kComment, 23, kEnd2, false, 0},
      {"every plane, 5373952 lines", 0, 0x00520000, {}, 24, kEnd2, true, 64},
      {"every plane, 4 lines", 0, 4, {}, 24, kEnd2, true, 4},
      {"every plane after a comment", 0, 4, kComment, 24, kEnd2, true, 4},
      {"every plane, a data byte 0xFF before each end", 0, 4, {}, 24, {0xFF, 0xFF, 0x02}, true, 4},
      {"interleaved, 21 of 24 planes, 1000000 lines", 3, 1000000, {}, 21, kEnd2, true, 0},
      {"interleaved, 23 of 24 planes after a comment", 3, 4, kComment, 23, kEnd2, true, 0},
      {"interleaved, every plane", 3, 4, kComment, 24, {0xFF, 0xFF, 0x02}, true, 4},
  };
  for (const Case& c : cases) {
    JbigBytes code = join({{0xFF, 0xA8}, g3fax0(0x30, {8, 8, 8, 0}), kEnd, JbigBytes{0, 0, 24, 0, 0, 0, 0, 20}});
    code.resize(code.size() + 4);
    put32(code, code.size() - 4, c.yd);
    // The first four bytes are L0, 0x0C000000 or 201326592 lines. That is more than any yd in the
    // table, so each plane is one stripe and 24 planes need exactly 24 stripe ends.
    code.insert(code.end(), {0x0C, 0, 0, 0, 0, 0, c.order, 0});
    code.insert(code.end(), c.lead.begin(), c.lead.end());
    for (int i = 0; i < c.stripe_ends; ++i) code.insert(code.end(), c.stripe_end.begin(), c.stripe_end.end());
    ByteArrayInputStorage in(code.data(), int32_t(code.size()));
    RstInstanceTolvane* stage = rst_jbig_t43_decoder_create(&in, 0x7FFFFFFF);
    EXPECT_EQ(stage != nullptr, c.made) << c.what;
    if (!stage) {
      EXPECT_EQ(in.tell(), 0) << c.what;
      continue;
    }
    uint8_t line[3 * 20];
    int lines = 0;
    int32_t status;
    // A line is counted only when the status is 1, and the 64th ends the loop with the status
    // still 1. Otherwise the loop ends on the status that broke it, which the check below relies
    // on.
    while ((status = stage->line(line)) == 1 && ++lines < 64) {
    }
    EXPECT_EQ(lines, int(c.lines)) << c.what;
    // Three endings are told apart: 1 when the limit of 64 stopped the loop, 0 when all yd lines
    // came, and -11 when an interleaved page lacks a stripe end and fails on its first line.
    EXPECT_EQ(status, c.lines == 64 ? 1 : c.lines == c.yd ? 0 : -11) << c.what;
    stage->close();
  }
}

}  // namespace
