// The JBIG header records, encoding stages and push writers: the BIH and the
// T.43 head byte for byte, the bit-planes, refusals, codec errors and
// failing targets, and incomplete images.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../jbig_stage_support.h"
#include "../node_support.h"
#include "raster/codecs/jbig/rst_jbig_decoder.h"
#include "raster/codecs/jbig/rst_jbig_encoder_stages.h"
#include "raster/codecs/jbig/rst_jbig_header.h"
#include "raster/codecs/jbig/rst_jbig_stage.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/base/rst_alloc.h"

namespace {

// Reads four bytes, most significant first, with no bounds check; the caller must know that at + 3
// lies inside b.
uint32_t be32(const JbigBytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

size_t count_of(const JbigBytes& b, const std::string& text) {
  JbigBytes s(text.begin(), text.end());
  size_t n = 0;
  // The search resumes one byte after each match, so overlapping occurrences count as well: "aaa"
  // contains "aa" twice.
  for (auto it = b.begin(); (it = std::search(it, b.end(), s.begin(), s.end())) != b.end(); ++it) ++n;
  return n;
}

// The head our writers must write, spelled out segment by segment.
JbigBytes expected_head(uint8_t cs, std::vector<uint8_t> comps, bool gamut, const uint8_t* palette, char d = '3',
                        uint16_t dpi = 200) {
  // The length 0x12 is fixed at 18 bytes, which holds only if comps has exactly four entries: 2
  // for the length, 6 for the tag and its number, 6 up to cs, and 4 components.
  JbigBytes b = {
      0xFF,         0xA8, 0xFF, 0xE1, 0x00, 0x12, 'G', uint8_t(d), 'F', 'A', 'X', 0x00, 0x07, 0xCD, uint8_t(dpi >> 8),
      uint8_t(dpi), 0x00, cs};
  b.insert(b.end(), comps.begin(), comps.end());
  if (gamut) {
    // Two segments that the Lab classes carry, gamut and then illuminant, with lengths of 20 and
    // 12 bytes that include the length field itself.
    JbigBytes g = {0xFF, 0xE1, 0x00, 0x14,       'G',  uint8_t(d), 'F',  'A',  'X',  0x01, 0x00, 0x00,
                   0x00, 0x64, 0x00, 0x80,       0x00, 0x01,       0x00, 0x60, 0x00, 0x01, 0xFF, 0xE1,
                   0x00, 0x0C, 'G',  uint8_t(d), 'F',  'A',        'X',  0x02, 0x00, 0x44, 0x35, 0x30};
    b.insert(b.end(), g.begin(), g.end());
  }
  if (palette) {
    // This segment has a four-byte length. 0x310 is 784: 16 bytes from the length field to the end
    // of this literal, plus 256 entries of 3 bytes.
    JbigBytes p = {0xFF, 0xE3, 0x00, 0x00, 0x03, 0x10, 'G',  uint8_t(d), 'F',
                   'A',  'X',  0x03, 0x00, 0x00, 0x00, 0x00, 0x01,       0x00};
    // The palette comes in planar, all first components before all second ones, but the segment
    // stores each entry as a triple.
    for (int i = 0; i < 256; ++i) p.insert(p.end(), {palette[i], palette[256 + i], palette[512 + i]});
    b.insert(b.end(), p.begin(), p.end());
  }
  JbigBytes end = {0xFF, 0xE1, 0x00, 0x08, 'G', uint8_t(d), 'F', 'A', 'X', 0xFF};
  b.insert(b.end(), end.begin(), end.end());
  return b;
}

// A 256-entry 8-bit Lab colormap, entry i = (i, 255 - i, i / 2).
RstCountedPtr<RstColormap> lab_map() {
  RstCountedPtr<RstColormap> map(new RstColormap(8, 3, 256));
  for (int i = 0; i < 256; ++i) {
    map->data()[3 * i] = uint8_t(i);
    map->data()[3 * i + 1] = uint8_t(255 - i);
    map->data()[3 * i + 2] = uint8_t(i / 2);
  }
  return map;
}

// Turns the interleaved colormap into the planar layout expected_head takes. The second component
// of entry 2 moves from byte 7 to byte 258. The map must have 256 entries of three 8-bit
// components.
std::vector<uint8_t> planar(const RstColormap& map) {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) p[256 * c + i] = map.data()[3 * i + c];
  return p;
}

TEST(JbigHeaderRecord, FreshRecordAndOneRelease) {
  // Static because a member function of a local class cannot use the automatic variables of the
  // enclosing function.
  static int destroyed = 0;
  struct Counted : RstJBIGT43Header {
    ~Counted() override { ++destroyed; }
  };
  RstJBIGT85Header t85;
  EXPECT_EQ(t85.status, 1);
  EXPECT_EQ(t85.width, 0);
  EXPECT_EQ(t85.height, 0);
  EXPECT_EQ(t85.header.width, 0);
  EXPECT_EQ(t85.header.color_type, nullptr);
  EXPECT_FALSE(t85.header.colormap);
  // A new record holds one reference, so a single release must destroy it, and through the derived
  // destructor.
  rst_release(new Counted);
  EXPECT_EQ(destroyed, 1);
  // Releasing null must do nothing.
  rst_release(nullptr);
}

TEST(JbigT85Writer, DefaultOptionWritesPlainBihAndStripesOf128) {
  RstHeader h = jbig_header(300, 300, 1, 1, RstColorType::default_gray_reverse());
  JbigLines lines = jbig_random_lines(h, 1);
  JbigBytes code = jbig_write_t85(h, lines);
  ASSERT_GE(code.size(), 20u);
  // The 20-byte BIH starts with the two resolution layer bytes, the plane count and a reserved
  // byte; width, height and stripe length follow as big-endian words, then MX, MY, order and
  // options.
  EXPECT_EQ(JbigBytes(code.begin(), code.begin() + 4), (JbigBytes{0, 0, 1, 0}));
  EXPECT_EQ(be32(code, 4), 300u);
  EXPECT_EQ(be32(code, 8), 300u);
  EXPECT_EQ(be32(code, 12), 128u);
  EXPECT_EQ(JbigBytes(code.begin() + 16, code.begin() + 20), (JbigBytes{0, 0, 0, 0}));
  // Three stripes, each closed by SDNORM (0xFF 0x02 cannot occur inside coded data).
  EXPECT_EQ(count_of(code, "\xFF\x02"), 3u);
  JbigDecoded back = jbig_decode(code);
  ASSERT_EQ(back.error, 0);
  for (uint32_t y = 0; y < 300; ++y)
    ASSERT_TRUE(std::equal(lines[y].begin(), lines[y].end(), back.image.line(0, y))) << y;
}

// Each row pairs an image class with the colour space byte, component bytes and plane count
// expected for it. Planes are bits times samples, so 8-bit Lab gives 24 and the palette image,
// with one 8-bit index, gives 8. Gray and L* share code 0x20.
TEST(JbigT43Writer, EachClassWritesItsHeadByteForByte) {
  RstCountedPtr<RstColormap> map = lab_map();
  std::vector<uint8_t> pal = planar(*map);
  struct Case {
    RstColorType* type;
    int bits, samples;
    bool colormap;
    uint8_t cs;
    std::vector<uint8_t> comps;
    bool gamut;
    uint8_t planes;
  } cases[] = {
      {RstColorType::default_rgb(), 1, 3, false, 0x00, {3, 0, 0, 0}, false, 3},
      {RstColorType::default_cmyk(), 1, 3, false, 0x01, {3, 0, 0, 0}, false, 3},
      {RstColorType::default_cmyk(), 1, 4, false, 0x02, {4, 0, 0, 0}, false, 4},
      {RstColorType::itu_lab(), 8, 1, true, 0x10, {8, 0, 0, 0}, true, 8},
      {RstColorType::itu_lab(), 8, 3, false, 0x30, {8, 8, 8, 0}, true, 24},
      {RstColorType::default_lstar(), 8, 1, false, 0x20, {8, 0, 0, 0}, false, 8},
      {RstColorType::default_gray(), 8, 1, false, 0x20, {8, 0, 0, 0}, false, 8},
  };
  for (const Case& c : cases) {
    RstHeader h = jbig_header(37, 20, c.bits, c.samples, c.type);
    if (c.colormap) h.colormap = map;
    JbigBytes code = jbig_write_t43(h, jbig_random_lines(h, 2));
    JbigBytes head = expected_head(c.cs, c.comps, c.gamut, c.colormap ? pal.data() : nullptr);
    // Beyond the head there must be more than 22 bytes: a 20-byte BIH, the two-byte end marker and
    // at least one byte of coded data between them.
    ASSERT_GT(code.size(), head.size() + 22) << int(c.cs);
    EXPECT_EQ(JbigBytes(code.begin(), code.begin() + long(head.size())), head) << int(c.cs);
    // The BIH follows: P planes, interleaved stripes (ILEAVE | SMID).
    EXPECT_EQ(code[head.size() + 2], c.planes) << int(c.cs);
    EXPECT_EQ(code[head.size() + 18], 3) << int(c.cs);
    EXPECT_EQ(JbigBytes(code.end() - 2, code.end()), (JbigBytes{0xFF, 0xA9})) << int(c.cs);
    if (c.colormap) {
      // The offset is 2 + 20 + 22 + 14 + 2 = 60, and 784 is the palette segment's length including
      // its own four bytes.
      EXPECT_EQ(be32(code, 60), 784u);  // after the start, G3FAX0, gamut, illuminant, marker
    }
  }
}

TEST(JbigT43Writer, LabPlanesAreGrayCodedMostSignificantFirst) {
  RstHeader h = jbig_header(29, 9, 8, 3, RstColorType::itu_lab());
  JbigLines lines = jbig_random_lines(h, 3);
  JbigBytes code = jbig_write_t43(h, lines);
  size_t head = expected_head(0x30, {8, 8, 8, 0}, true, nullptr).size();
  // Cuts off the T.43 head and the two-byte end marker, leaving a plain JBIG stream the decoder
  // can take.
  JbigBytes bie(code.begin() + long(head), code.end() - 2);
  JbigDecoded planes = jbig_decode(bie, 3);
  ASSERT_EQ(planes.error, 0);
  ASSERT_EQ(planes.image.planes.size(), 24u);
  for (uint32_t y = 0; y < 9; ++y)
    for (uint32_t x = 0; x < 29; ++x)
      for (uint32_t c = 0; c < 3; ++c) {
        uint8_t v = lines[y][3 * x + c];
        // Neighbouring values differ in one bit in Gray code: 6 (110) becomes 6 ^ 3 = 5 (101).
        uint8_t gray = v ^ (v >> 1);
        for (uint32_t k = 0; k < 8; ++k) {
          // Plane c * 8 + k holds bit 7 - k of component c, so plane 8 is the top bit of the
          // second component. Pixels are packed from the high bit: x = 10 is in byte 1, shifted by
          // 5.
          int bit = (planes.image.line(c * 8 + k, y)[x / 8] >> (7 - x % 8)) & 1;
          ASSERT_EQ(bit, (gray >> (7 - k)) & 1) << y << " " << x << " " << c << " " << k;
        }
      }
}

TEST(JbigT43Writer, OptionBitsDigitAndWholeImageOrder) {
  RstHeader h = jbig_header(40, 50, 8, 3, RstColorType::itu_lab());
  JbigLines lines = jbig_random_lines(h, 4);
  RstEncodeJBIGT43Option digit(128, 0, 300, 0x80);
  JbigBytes code = jbig_write_t43(h, lines, &digit);
  // Four segments carry the tag: the first one, gamut, illuminant and the end. Bit 0x80 must
  // change the digit in all of them.
  EXPECT_EQ(count_of(code, "G4FAX"), 4u);
  EXPECT_EQ(count_of(code, "G3FAX"), 0u);
  EXPECT_EQ(code[14] << 8 | code[15], 300);  // the header word is the resolution

  // Bit 0x01: every plane whole; nothing is coded before the last line.
  RstEncodeJBIGT43Option whole(16, 0, 200, 0x01);
  MemoryOutputStorage out;
  RstPushWriteT43* w = RstPushWriteT43::create(&out, h, &whole, false);
  ASSERT_NE(w, nullptr);
  int32_t head = out.tell();
  // Creation has already written the T.43 head and the 20-byte BIH, so any growth after this point
  // is coded data.
  EXPECT_EQ(head, int32_t(expected_head(0x30, {8, 8, 8, 0}, true, nullptr).size() + 20));
  // Stops one line short of the 50, to show that the output does not move until the image is
  // complete.
  for (int y = 0; y < 49; ++y) w->write(lines[size_t(y)].data());
  EXPECT_EQ(out.tell(), head);
  w->write(lines[49].data());
  EXPECT_GT(out.tell(), head);
  w->end();
  JbigBytes bytes = jbig_bytes_of(out);
  // The order byte is at offset 18 of the BIH, two bytes before its end. The interleaved default
  // writes 3 here.
  EXPECT_EQ(bytes[size_t(head) - 2], 2);  // order: planes one after the other
}

TEST(JbigWriters, StagesIgnoreExtraLines) {
  for (bool t43 : {false, true}) {
    RstHeader h = t43 ? jbig_header(20, 5, 1, 3, RstColorType::default_rgb())
                      : jbig_header(20, 5, 1, 1, RstColorType::default_gray_reverse());
    JbigLines lines = jbig_random_lines(h, 5);
    MemoryOutputStorage out;
    BrenvoldStream* s = rstCreateStreamByBrenvoldOutputStorage(&out);
    // Drives the stages directly, without a push writer, in the order they need: info once, then
    // the lines, then close.
    RstInstanceTolvane* stage = t43 ? rst_jbig_t43_encoder_create(s, 0, 0, 0) : rst_jbig_t85_encoder_create(s, 0, 0, 0);
    RstWriteTolvaneHeader record(h, 200);
    ASSERT_EQ(stage->info(&record.record()->info), 1);
    for (auto& l : lines) ASSERT_EQ(stage->line(l.data()), 1);
    int32_t size = out.tell();
    // The sixth line of a five-line image is accepted with the success status but must add no
    // bytes.
    EXPECT_EQ(stage->line(lines[0].data()), 1);
    EXPECT_EQ(out.tell(), size);
    EXPECT_EQ(stage->close(), 1);
    s->close();
  }
}

TEST(JbigWriters, CreateRefusals) {
  ReportLog log;
  MemoryOutputStorage open;
  MemoryOutputStorage closed;
  closed.close();
  RstHeader bilevel = jbig_header(8, 8, 1, 1, RstColorType::default_gray_reverse());
  RstHeader gray8 = jbig_header(8, 8, 8, 1, RstColorType::default_gray());
  RstHeader coded = bilevel;
  // The pixel layout is still one T.85 accepts, so only the data form can cause the refusal.
  coded.data_form = RstDataForm::mmr;
  const char* t85 = "RstPushWriteT85:create()";
  EXPECT_EQ(RstPushWriteT85::create(nullptr, bilevel, nullptr, false), nullptr);
  EXPECT_TRUE(log.has(-2, t85));
  EXPECT_EQ(RstPushWriteT85::create(&closed, bilevel, nullptr, false), nullptr);
  EXPECT_EQ(RstPushWriteT85::create(&open, gray8, nullptr, false), nullptr);
  EXPECT_TRUE(log.has(-3, t85));
  EXPECT_EQ(RstPushWriteT85::create(&open, coded, nullptr, false), nullptr);
  // Four refused calls, four reports: two for the target and two for the header, with nothing
  // reported twice.
  EXPECT_EQ(log.count(-2) + log.count(-3), 4u);

  const char* t43 = "RstPushWriteT43::create()";
  struct Refused {
    RstColorType* type;
    int bits, samples;
  } refused[] = {{RstColorType::default_rgb(), 2, 3},   {RstColorType::default_rgb(), 8, 3},
                 {RstColorType::default_gray(), 16, 1}, {RstColorType::default_gray_reverse(), 8, 1},
                 {RstColorType::default_ycbcr(), 8, 3}, {RstColorType::itu_lab(), 16, 3},
                 {RstColorType::default_cmyk(), 8, 4}};
  // Some of these types are accepted in another layout, such as CMYK at 1 bit or Lab at 8, so
  // depth and sample count must be checked along with the type.
  for (const Refused& r : refused) {
    log.reports.clear();
    EXPECT_EQ(RstPushWriteT43::create(&open, jbig_header(8, 8, r.bits, r.samples, r.type), nullptr, false), nullptr);
    EXPECT_TRUE(log.has(-3, t43)) << r.bits << " " << r.samples;
  }
  log.reports.clear();
  EXPECT_EQ(RstPushWriteT43::create(&closed, gray8, nullptr, false), nullptr);
  EXPECT_TRUE(log.has(-2, t43));
  // The refused headers were offered with a working target, which must still be empty.
  EXPECT_EQ(open.tell(), 0);
}

TEST(JbigWriters, ColormapOnOtherThanPaletteWritesNothing) {
  ReportLog log;
  RstHeader h = jbig_header(8, 8, 8, 1, RstColorType::default_gray());
  h.colormap = lab_map();
  MemoryOutputStorage out;
  EXPECT_EQ(RstPushWriteT43::create(&out, h, nullptr, false), nullptr);
  // The report names initiate() rather than create(): the header passes the class check, and the
  // colormap is refused in the later step, still before any byte goes out.
  EXPECT_TRUE(log.has(-203, "RstPushWriteTolvane::initiate()"));
  EXPECT_EQ(out.size(), 0);
}

TEST(JbigWriters, CodecErrorsAreMapped) {
  struct Row {
    int32_t error, status;
  } rows[] = {{0, 1},   {1, -3},  {3, -3},  {4, -11}, {5, -11}, {7, -3},  {8, -3}, {9, -3},
              {10, -2}, {12, -2}, {13, -2}, {15, -2}, {16, -2}, {17, -2}, {19, -2}};
  // Codec errors fall into three groups: -3 as for a refused header, -11 as for a failing target,
  // and -2 for the rest; 0 becomes the success value 1.
  for (const Row& r : rows) EXPECT_EQ(rst_jbig_stage_status(r.error), r.status) << r.error;

  // MX above 127 is the coder's error 16; a width past the context's limit
  // is refused at creation, naming it.
  ReportLog log;
  MemoryOutputStorage out;
  RstEncodeJBIGT85Option far(128, 200, 0);
  EXPECT_EQ(RstPushWriteT85::create(&out, jbig_header(8, 8, 1, 1, RstColorType::default_gray_reverse()), &far, false),
            nullptr);
  EXPECT_TRUE(log.has(-2, "RstPushWriteTolvane::initiate()"));
  log.reports.clear();
  RstContext narrow;
  narrow.max_width = 32768;
  {
    // The narrow limit applies only inside this block. The same header is accepted below, which
    // shows that the limit and not the image caused the refusal.
    RstUseContext use(narrow);
    EXPECT_EQ(RstPushWriteT43::create(&out, jbig_header(40000, 8, 1, 3, RstColorType::default_rgb()), nullptr, false),
              nullptr);
  }
  bool named = false;
  for (const auto& r : log.reports)
    named = named || (r.code == -1 && r.where.find("width 40000 is past the limit width=32768") != std::string::npos);
  EXPECT_TRUE(named);
  RstPushWriteT43* wide =
      RstPushWriteT43::create(&out, jbig_header(40000, 8, 1, 3, RstColorType::default_rgb()), nullptr, false);
  EXPECT_NE(wide, nullptr);
  // EXPECT_NE does not stop the test, so a null result has to be guarded against here.
  if (wide) wide->end();
}

TEST(JbigWriters, TargetFailingAfterAnyByteGivesIoFailure) {
  RstCountedPtr<RstColormap> map = lab_map();
  struct Case {
    RstHeader h;
    bool t43;
  } cases[] = {{jbig_header(40, 30, 1, 1, RstColorType::default_gray_reverse()), false},
               {jbig_header(12, 6, 8, 3, RstColorType::itu_lab()), true},
               {jbig_header(12, 6, 8, 1, RstColorType::itu_lab()), true}};
  // The palette image needs its colormap set here, because without one a single-sample Lab header
  // does not describe that class.
  cases[2].h.colormap = map;
  for (const Case& c : cases) {
    JbigLines lines = jbig_random_lines(c.h, 6);
    size_t total = c.t43 ? jbig_write_t43(c.h, lines).size() : jbig_write_t85(c.h, lines).size();
    // Runs once for every capacity short of the full output, so the failure falls in turn on the
    // head, the BIH, the coded data and the closing bytes.
    for (size_t n = 0; n < total; ++n) {
      ReportLog log;
      // One byte more than the target is told about, so that data() points to real storage even
      // when n is 0.
      JbigBytes space(n + 1);
      ByteArrayOutputStorage out(space.data(), int32_t(n));
      // The two branches have different pointer types, so one is cast to the common base and the
      // other then converts to it.
      RstPushWriteTolvane* w =
          c.t43 ? static_cast<RstPushWriteTolvane*>(RstPushWriteT43::create(&out, c.h, nullptr, false))
                : RstPushWriteT85::create(&out, c.h, nullptr, false);
      // With a small target creation itself may fail and return null, having already made the
      // report.
      if (w) {
        // Results are ignored on purpose: writing on after a failure must not add a second report
        // to the one counted below.
        for (auto& l : lines) w->write(l.data());
        w->end();
      }
      EXPECT_EQ(log.count(-11), 1u) << n << " of " << total;
    }
  }
}

TEST(JbigWriters, SourceEndingEarlyIsReportedAtEnd) {
  for (bool t43 : {false, true}) {
    ReportLog log;
    RstHeader h = t43 ? jbig_header(64, 200, 8, 1, RstColorType::default_gray())
                      : jbig_header(64, 200, 1, 1, RstColorType::default_gray_reverse());
    JbigLines lines = jbig_random_lines(h, 7);
    // 160 of the 200 announced lines: one full stripe of 128 and part of the next, so the writer
    // stops in the middle of a stripe.
    lines.resize(160);
    JbigBytes code = t43 ? jbig_write_t43(h, lines) : jbig_write_t85(h, lines);
    EXPECT_TRUE(log.has(-3, "RstPushWriteTolvane::end()")) << t43;
    EXPECT_EQ(log.reports.size(), 1u);
    // No closing marker: the stream is not passed off as complete.
    ASSERT_GE(code.size(), 2u);
    EXPECT_NE(JbigBytes(code.end() - 2, code.end()), (JbigBytes{0xFF, 0xA9}));
  }
}

TEST(JbigWriters, PlaneBuffersAboveTheLimitAreRefusedBeforeAnyByte) {
  // 24 planes of 32768 pixels and 20000 rows coded whole: 1.9 GiB of buffers.
  RstAllocFault::clear();  // sizes are noted from here on
  ReportLog log;
  MemoryOutputStorage out;
  RstEncodeJBIGT43Option whole(128, 0, 200, 0x01);
  RstHeader h = jbig_header(32768, 20000, 8, 3, RstColorType::itu_lab());
  EXPECT_EQ(RstPushWriteT43::create(&out, h, &whole, false), nullptr);
  EXPECT_TRUE(log.has(-1, "RstPushWriteTolvane::initiate()"));
  // The last size noted stays below 1 GiB, so the refusal came from the computed size and not from
  // a large allocation that was tried and failed.
  EXPECT_LT(RstAllocFault::last_size(), size_t(1) << 30);
  EXPECT_EQ(out.size(), 0);
  // Interleaved, the same image needs only a stripe of rows.
  RstPushWriteT43* w = RstPushWriteT43::create(&out, h, nullptr, false);
  ASSERT_NE(w, nullptr);
  // No line was written, since only creation matters here; the log is not checked again after this
  // call.
  w->end();
}

}  // namespace
