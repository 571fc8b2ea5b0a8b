// Reading the IMS/IMT object image: statuses and reports of the header and
// record checks, both variants, the colour space table, cut records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "../ims_builder.h"
#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/mrc/read/rst_read_ims_header.h"

namespace {

// The tests read images built in memory and then look at three things: the reader's status, its
// list of objects, and the reports gathered in the inherited status recorder.
class ImsHeader : public RstStatusTest {
 protected:
  // Builds the variant-neutral reader over a fresh storage. The reader is given a plain pointer,
  // so the fixture keeps the storage alive. A second call replaces that storage, so a reader from
  // an earlier call should be asked only for what it has already parsed.
  std::unique_ptr<RstReadIMTHeader> read(const std::vector<uint8_t>& bytes) {
    storage_ = std::make_unique<ByteArrayInputStorage>(bytes);
    return std::make_unique<RstReadIMTHeader>(storage_.get());
  }
  std::unique_ptr<ByteArrayInputStorage> storage_;
};

// One record of 10 by 6 pixels with colour code 16 and compression 1, placed at (5, 5) over 20 by
// 12 page pixels. The tests below spoil one field of it at a time, so that a failure can have only
// one cause.
ImsImage one_image() {
  ImsImage image;
  image.records = {ims_record(1, 16, 1, 10, 6, 5, 5, 20, 12)};
  return image;
}

}  // namespace

TEST_F(ImsHeader, ValidImageListsItsRecordsWithTheEndLast) {
  ImsImage image = one_image();
  // Colour code 2 stands for one bit per sample and compression 17 for the MMR form, which the
  // header checks below expect along with the 64 by 32 size.
  image.records.push_back(ims_record(7, 2, 17, 64, 32, 0, 0, 64, 32));
  auto h = read(image.bytes());
  EXPECT_EQ(h->status(), 1);
  // Two image records and the end record, which is listed as an object of its own, make three. The
  // assertion stops the test before the fixed indexes are used.
  ASSERT_EQ(h->objects().size(), 3u);
  EXPECT_TRUE(h->objects()[2].is_end());
  EXPECT_EQ(h->objects()[2].record.a, 1.0f);
  const RstHeader& oh = h->objects()[1].header;
  EXPECT_EQ(oh.width, 64);
  EXPECT_EQ(oh.height, 32);
  EXPECT_EQ(oh.bits_per_sample, 1);
  EXPECT_EQ(oh.data_form, RstDataForm::mmr);
  EXPECT_EQ(h->file_header().page_width, 100u);
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(ImsHeader, MagicBytesStartAnImtHeader) {
  std::vector<uint8_t> bytes = one_image().bytes();
  const uint8_t start[] = {0x2E, 0x69, 0x6D, 0x74, 0x00, 0x00, 0x01, 0x00};
  EXPECT_TRUE(std::equal(std::begin(start), std::end(start), bytes.begin()));
  auto h = read(bytes);
  EXPECT_EQ(h->status(), 1);
  EXPECT_TRUE(h->is_imt());
}

TEST_F(ImsHeader, ImsAndImtReadTheSameRecords) {
  ImsImage imt = one_image(), ims = one_image();
  // Only the variant changes; page and record are the same, so any difference between the two
  // lists comes from the variant's own reading.
  ims.imt = false;
  auto a = read(imt.bytes());
  auto b = read(ims.bytes());
  // The loop indexes both lists with one counter, so unequal lengths must end the test here.
  ASSERT_EQ(a->objects().size(), b->objects().size());
  EXPECT_FALSE(b->is_imt());
  for (size_t i = 0; i < a->objects().size(); ++i) {
    // Read from the same bytes: the records match bit for bit, floats included.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    EXPECT_EQ(std::memcmp(&a->objects()[i].record, &b->objects()[i].record, sizeof(RstIMSRecord)), 0);
  }
  // Both place the record on the same pixels here.
  uint32_t l1, r1, t1, b1, l2, r2, t2, b2;
  // Both edges belong to the placed area: 20 columns from 5 end at 5 + 20 - 1 = 24, and 12 rows
  // from 5 end at 5 + 12 - 1 = 16.
  a->placement(a->objects()[0].record, &l1, &r1, &t1, &b1);
  b->placement(b->objects()[0].record, &l2, &r2, &t2, &b2);
  EXPECT_EQ((std::vector<uint32_t>{l1, r1, t1, b1}), (std::vector<uint32_t>{5, 24, 5, 16}));
  EXPECT_EQ((std::vector<uint32_t>{l2, r2, t2, b2}), (std::vector<uint32_t>{5, 24, 5, 16}));
}

TEST_F(ImsHeader, ImtPlacementRoundsTheMatrixInSinglePrecision) {
  // The matrix and origin given by the builder are overwritten below, so that the rounding is
  // tested on chosen fractions. The width 99.5 becomes 100 columns. The height 50.4 becomes 50
  // rows, and as d is negative they lie above the origin: 200 - 50 = 150 is the top and 199 the
  // bottom, the origin row itself being left out.
  RstIMSRecord r = ims_record(1, 16, 1, 10, 6, 0, 0, 1, 1);
  r.a = 99.5f;
  r.d = -50.4f;
  r.x_origin = 7;
  r.y_origin = 200;
  ImsImage image;
  image.records = {r};
  auto h = read(image.bytes());
  uint32_t left, right, top, bottom;
  h->placement(h->objects()[0].record, &left, &right, &top, &bottom);
  EXPECT_EQ(right - left + 1, 100u);
  EXPECT_EQ(top, 150u);
  EXPECT_EQ(bottom, 199u);
}

TEST_F(ImsHeader, StatusesAndReports) {
  // The status is what the reader returns to its caller and the reports are what the recorder
  // holds. The two are checked apart because they need not agree: a wrong version gives -12
  // without a report, while a wrong end count is reported with -3 and the status stays 1.
  struct Case {
    const char* name;
    ImsImage image;
    int32_t status;
    std::vector<RstReport> reports;
  };
  ImsImage only_end;
  ImsImage zero_width = one_image();
  zero_width.records[0].pixel_width = 0;
  ImsImage wrong_version = one_image();
  wrong_version.version = 0x00020000;
  ImsImage wrong_magic = one_image();
  wrong_magic.imt = true;
  ImsImage bad_count = one_image();
  bad_count.end_count = 5;
  ImsImage bad_reserved = one_image();
  bad_reserved.records[0].reserved[2] = 256;
  ImsImage bad_page = one_image();
  bad_page.kind = 5;
  std::vector<Case> cases = {
      {"only the end record", only_end, -3, {}},
      {"pixel width 0", zero_width, 13, {{13, "RstReadIMSHeaderCore::init()"}}},
      {"reserved word 256", bad_reserved, 13, {{13, "RstReadIMSHeaderCore::init()"}}},
      {"image kind 5", bad_page, 13, {{13, "RstReadIMSHeaderCore::init()"}}},
      {"wrong version", wrong_version, -12, {}},
      {"end count not records + 1", bad_count, 1, {{-3, "RstReadIMSHeaderCore::first_object()"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder gathers across reads, so it is emptied before each case to compare whole lists
    // of reports.
    status.clear();
    auto h = read(c.image.bytes());
    EXPECT_EQ(h->status(), c.status);
    // Comparing the whole list also catches extra reports and a changed order, not just a missing
    // one.
    EXPECT_EQ(status.messages(), c.reports);
  }
  // The record of pixel width 0 stays in the list.
  status.clear();
  auto kept = read(zero_width.bytes());
  // The faulty record and the end record: the status 13 comes with a full list, so callers can
  // still see the record that caused it.
  ASSERT_EQ(kept->objects().size(), 2u);
  EXPECT_EQ(kept->objects()[0].record.pixel_width, 0u);
  // A wrong magic reads nothing further.
  std::vector<uint8_t> bytes = one_image().bytes();
  // One changed byte of the magic gives the same status as a wrong version, again without a
  // report.
  bytes[3] = 'x';
  status.clear();
  EXPECT_EQ(read(bytes)->status(), -12);
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(ImsHeader, CutRecordsEndTheList) {
  std::vector<uint8_t> whole = one_image().bytes();
  // Cut inside the extension of the only record: the extension reports, the
  // record is kept, and the missing end record ends the list.
  std::vector<uint8_t> in_extension(whole.begin(), whole.begin() + 28 + 80);
  // After the 28 header bytes 80 bytes are left: the first 64 bytes of the record are whole and
  // its extension stops 16 bytes in.
  auto h = read(in_extension);
  EXPECT_EQ(status.messages().front(), (RstReport{-11, "RstReadIMTHeader::set_position_and_ctm"}));
  EXPECT_EQ(status.messages().back(), (RstReport{-11, "RstReadIMSHeaderCore::first_object()"}));
  // The list holds the record alone, without an end record, so a caller cannot count on the last
  // object being the end.
  EXPECT_EQ(h->objects().size(), 1u);
  // Cut before a whole record's first 64 bytes.
  status.clear();
  std::vector<uint8_t> in_record(whole.begin(), whole.begin() + 28 + 40);
  // Only 40 of the record's first 64 bytes are there, so nothing is kept and the status is -3, as
  // for an image with only the end record.
  h = read(in_record);
  EXPECT_EQ(h->status(), -3);
  EXPECT_EQ(status.messages(), (std::vector<RstReport>{{-11, "RstReadIMSHeaderCore::first_object()"}}));
  // Fewer than 28 header bytes.
  status.clear();
  std::vector<uint8_t> short_header(whole.begin(), whole.begin() + 12);
  h = read(short_header);
  // Only the first report is compared, as later steps may add their own once the header is short.
  EXPECT_EQ(status.messages().front(), (RstReport{-11, "RstReadIMSHeaderCore::init()"}));
}

// Walks the table of colour codes, then checks which codes share a type object, one code outside
// the table, and the mapping of compressions to data forms.
TEST(ImsColorSpace, EveryCodeGivesItsTypeBitsAndSamples) {
  struct Row {
    uint32_t code;
    RstColorType* type;
    int32_t bits;
    int32_t samples;
  };
  const Row rows[] = {
      {1, RstColorType::default_gray_reverse(), 1, 1},
      {2, RstColorType::default_gray(), 1, 1},
      {16, RstColorType::default_gray(), 8, 1},
      {18, RstColorType::s_gray(), 8, 1},
      {19, RstColorType::icc_lstar(), 8, 1},
      {20, RstColorType::icc_lstar(), 8, 1},
      {32, RstColorType::default_rgb(), 8, 3},
      {33, RstColorType::s_rgb(), 8, 3},
      {35, RstColorType::itu_lab(), 8, 3},
      {36, RstColorType::icc_lab(), 8, 3},
      {38, RstColorType::default_ycbcr(), 8, 3},
      {39, RstColorType::s_ycbcr(), 8, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    RstColorType* type;
    int32_t bits, samples;
    ASSERT_TRUE(RstIMSObject::color_space(r.code, &type, &bits, &samples));
    // Types are compared by address, so the table must hand out the shared type objects and not
    // equal copies.
    EXPECT_EQ(type, r.type);
    EXPECT_EQ(bits, r.bits);
    EXPECT_EQ(samples, r.samples);
  }
  RstColorType* t[6];
  int32_t b, s;
  const uint32_t codes[] = {2, 16, 18, 32, 33, 38};
  // The codes fall into groups by index: 0 to 2 are grays, 3 and 4 are RGB, and 5 is YCbCr, to be
  // compared with code 39 below. Codes of one group must give the very same object, so the default
  // type and the sRGB-named one are interchangeable in a comparison by address.
  for (int i = 0; i < 6; ++i) RstIMSObject::color_space(codes[i], &t[i], &b, &s);
  EXPECT_TRUE(t[0] == t[1] && t[1] == t[2]);
  EXPECT_EQ(t[3], t[4]);
  RstColorType* t39;
  RstIMSObject::color_space(39, &t39, &b, &s);
  EXPECT_EQ(t[5], t39);
  // Code 17 lies between two codes of the table but has no row of its own, so the lookup must
  // refuse it instead of taking a neighbour.
  EXPECT_FALSE(RstIMSObject::color_space(17, &t[0], &b, &s));
  for (auto [compression, form] :
       std::vector<std::pair<uint32_t, int32_t> >{{1, 0}, {2, 0}, {3, 0}, {16, 1}, {17, 3}, {32, 4}, {4, -1}}) {
    // Several compressions may share a form, as 1, 2 and 3 do with form 0; an unknown one such as
    // 4 gives -1.
    EXPECT_EQ(RstIMSObject::data_form(compression), form) << compression;
  }
}
