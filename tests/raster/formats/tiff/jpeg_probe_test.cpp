// The JPEG probes, JPEG rows of format detection, and the JPEG streams inside
// TIFF pages: JPEGTables of new-style pages read as libjpeg reads them, the
// interchange stream of an old-style page described by its nested header,
// and the quiet path without a stream parser.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <csetjmp>
#include <memory>
#include <random>
#include <typeinfo>

#include "../page_support.h"
#include "raster/codecs/jpeg_stream_builder.h"
#include "raster/core/rst_image_info.h"
#include "raster/formats/tiff/rst_read_jpeg.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/formats/tiff/rst_read_tiff.h"
#include "raster/formats/tiff/rst_tiff_jpeg_stream.h"

namespace {

// Feeds JPEG streams and TIFF pages held in memory to the JPEG probes, to format detection and to
// the TIFF page probe, and checks the headers they give together with the reports they leave.
// Reports pile up in the fixture's shared status, so a test clears it before a step whose list
// must start empty. Streams are either built marker by marker or made by command line tools in a
// temporary folder. For JPEGTables, libjpeg's reading and the reader's own are brought into one
// plain vector form and compared slot by slot.
struct Release {
  void operator()(RstPrivateHeader* h) const { rst_release(h); }
};
using Held = std::unique_ptr<RstReadJPEGHeader, Release>;

// The two densities differ (150 and 75), so a probe that swaps x and y fails the test.
Bytes jfif_stream() { return JpegBytes().soi().jfif(1, 150, 75).tables().frame_and_scan(16, 24, 3).b; }
// The segment carries a single resolution, 200, which the header is expected to give for both
// directions.
Bytes fax_stream() { return JpegBytes().soi().g3fax(1994, 200).tables().frame_and_scan(8, 8, 1).b; }
Bytes bare_stream() { return JpegBytes().soi().tables().frame_and_scan(10, 12, 1).b; }

class JpegProbeTest : public PageTest {};

TEST_F(JpegProbeTest, EachFlavourGivesItsHeader) {
  struct Case {
    const char* name;
    Bytes stream;
    // A type_info cannot be copied, and the objects typeid names last until the program ends, so a
    // reference is what the table can hold.
    const std::type_info& type;
    uint32_t x, y;
  } cases[] = {
      {"JFIF", jfif_stream(), typeid(RstReadJFIFHeader), 150, 75},
      {"G3FAX", fax_stream(), typeid(RstReadJPEGFaxHeader), 200, 200},
      {"bare", bare_stream(), typeid(RstReadJPEGHeader), 0, 0},
  };
  for (const Case& c : cases) {
    ByteArrayInputStorage in(c.stream.data(), int32_t(c.stream.size()));
    in.seek(0);
    Held h(RstReadJPEG::private_header(&in));
    ASSERT_TRUE(h) << c.name;
    // The handle's static type is the plain header; typeid on the object gives its dynamic type,
    // which tells which probe recognised the stream.
    EXPECT_EQ(typeid(*h), c.type) << c.name;
    EXPECT_EQ(h->x_resolution(), c.x) << c.name;
    EXPECT_EQ(h->y_resolution(), c.y) << c.name;
    // The probe has to put the position back, so that a caller can go on to another reader from
    // the same place.
    EXPECT_EQ(in.tell(), 0) << c.name;
  }
  EXPECT_EQ(status.messages(), std::vector<RstReport>{});
}

TEST_F(JpegProbeTest, ReportsOfTheProbes) {
  // A warning (a JPGn marker followed by another marker) is kept and reported.
  Bytes warned = JpegBytes().soi().marker(0xF0).tables().frame_and_scan().b;
  ByteArrayInputStorage w(warned.data(), int32_t(warned.size()));
  Held h(RstReadJPEG::private_header(&w));
  ASSERT_TRUE(h);
  // A positive status is a warning and still comes with a header; the errors further down are
  // negative and come with none.
  EXPECT_EQ(*h->status(), 14);
  EXPECT_EQ(status.messages(), (std::vector<RstReport>{{14, "RstReadJPEG::check_header()"}}));

  // A broken JPEG is reported by each attempt that recognises it.
  status.clear();
  // Only dqt() stands where the other streams have tables(). With neither a JFIF nor a G3FAX
  // segment in the stream, a single report, from the plain probe, is expected.
  Bytes broken = JpegBytes().soi().dqt().frame_and_scan().b;
  ByteArrayInputStorage b(broken.data(), int32_t(broken.size()));
  EXPECT_FALSE(RstReadJPEG::private_header(&b));
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-13, "RstReadJPEG::check_header()"}}));

  // Not JPEG: none from every probe, no report.
  status.clear();
  // A little-endian TIFF header: byte order, the number 42 and a first IFD offset of 8, just past
  // the end of these eight bytes.
  Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  ByteArrayInputStorage t(tiff.data(), int32_t(tiff.size()));
  EXPECT_FALSE(RstReadJPEG::private_header(&t));
  EXPECT_FALSE(RstReadJFIF::private_header(&t));
  EXPECT_FALSE(RstReadJPEGFax::private_header(&t));
  EXPECT_EQ(status.messages(), std::vector<RstReport>{});

  // A closed storage: -2 from the flavours; the plain probe only checks for none.
  Bytes jfif = jfif_stream();
  ByteArrayInputStorage closed(jfif.data(), int32_t(jfif.size()));
  closed.close();
  EXPECT_FALSE(RstReadJFIF::private_header(&closed));
  EXPECT_FALSE(RstReadJPEGFax::private_header(&closed));
  EXPECT_FALSE(RstReadJFIF::private_header(nullptr));
  EXPECT_FALSE(RstReadJPEG::private_header(&closed));
  EXPECT_FALSE(RstReadJPEG::private_header(nullptr));
  // The six reports follow the calls in order. The three direct flavour calls give one each; the
  // plain probe on the closed storage gives two, because it tries JFIF and then fax; the plain
  // probe on null gives its own one before trying either flavour.
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstReadJFIF::private_header()"},
                                                     {-2, "RstReadJPEGFax::private_header()"},
                                                     {-2, "RstReadJFIF::private_header()"},
                                                     {-2, "RstReadJFIF::private_header()"},
                                                     {-2, "RstReadJPEGFax::private_header()"},
                                                     {-2, "RstReadJPEG::private_header()"}}));
}

TEST_F(JpegProbeTest, DetectionRows) {
  std::string dir = temp_dir();
  ASSERT_TRUE(make_picture(dir + "/p.ppm", "plasma:", 40, 30));
  ASSERT_TRUE(shell("cjpeg -outfile '" + dir + "/jfif.jpg' '" + dir + "/p.ppm'"));
  ASSERT_TRUE(
      shell("exiftool -q -JFIF:ResolutionUnit=inches -JFIF:XResolution=300 -JFIF:YResolution=240 "
            "-overwrite_original '" +
            dir + "/jfif.jpg'"));
  // Removing the JFIF group leaves the picture unchanged but takes away its density, which is why
  // the bare row expects 0 for both resolutions.
  ASSERT_TRUE(shell("exiftool -q -JFIF:all= -o '" + dir + "/bare.jpg' '" + dir + "/jfif.jpg'"));
  // Both files are read into memory before the folder is deleted, and the rest of the test works
  // on these bytes alone.
  Bytes jfif = file_bytes(dir + "/jfif.jpg"), bare = file_bytes(dir + "/bare.jpg");
  shell("rm -rf '" + dir + "'");
  // Bytes 0 and 1 are the SOI, so byte 2 starts the next marker and byte 3 is its code. 0xE0 would
  // be APP0, the JFIF segment, and the bare row would then test JFIF a second time.
  ASSERT_EQ(bare[2], 0xFF);
  EXPECT_NE(bare[3], 0xE0) << "exiftool left the JFIF segment";
  Bytes fax = fax_stream();
  struct Case {
    const char* name;
    Bytes* data;
    // A bare JPEG shares the format code jfif with a real JFIF file; in this table only the zero
    // resolutions set the two apart.
    int32_t format, x, y, width, height, samples;
  } cases[] = {
      {"JFIF", &jfif, RstImageFormat::jfif, 300, 240, 40, 30, 3},
      {"G3FAX", &fax, RstImageFormat::jpeg_fax, 200, 200, 8, 8, 1},
      {"bare", &bare, RstImageFormat::jfif, 0, 0, 40, 30, 3},
  };
  for (const Case& c : cases) {
    ByteArrayInputStorage in(c.data->data(), int32_t(c.data->size()));
    // An odd starting position shows that detection finds the start of the file by itself and
    // returns to byte 5, both after success and after the refusal of page 2.
    in.seek(5);
    std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&in, 1));
    ASSERT_TRUE(info) << c.name;
    EXPECT_EQ(info->format.code, c.format) << c.name;
    EXPECT_EQ(info->x_resolution, c.x) << c.name;
    EXPECT_EQ(info->y_resolution, c.y) << c.name;
    EXPECT_EQ(info->width, c.width) << c.name;
    EXPECT_EQ(info->height, c.height) << c.name;
    EXPECT_EQ(info->samples_per_pixel, c.samples) << c.name;
    EXPECT_EQ(info->data_form, RstDataForm::jpeg) << c.name;
    EXPECT_EQ(info->page_count(), 1u) << c.name;
    EXPECT_EQ(in.tell(), 5) << c.name;
    // Only TIFF and PDF files have a second page: page 2 is refused as past
    // the end of the file.
    EXPECT_EQ(status.messages(), std::vector<RstReport>{}) << c.name;
    EXPECT_FALSE(RstImageInfo::create(&in, 2)) << c.name;
    EXPECT_EQ(in.tell(), 5) << c.name;
    EXPECT_EQ(status.messages(),
              (std::vector<RstReport>{{-206, "RstImageInfo::create() - page past the end of the file"}}))
        << c.name;
    status.clear();
  }

  // JPEG reading switched off; random bytes.
  set_enable(RstFormatEnables::jpeg, 0);
  ByteArrayInputStorage off(jfif.data(), int32_t(jfif.size()));
  EXPECT_FALSE(RstImageInfo::create(&off, 1));
  // Reading is switched on again first, so that the silence on the random bytes comes from the
  // bytes and not from the switch.
  set_enable(RstFormatEnables::jpeg, 1);
  Bytes noise(500);
  // The fixed seed gives the same 500 bytes in every run, so the expected reports do not vary.
  std::mt19937 random(11);
  for (uint8_t& b : noise) b = uint8_t(random());
  ByteArrayInputStorage junk(noise.data(), int32_t(noise.size()));
  EXPECT_FALSE(RstImageInfo::create(&junk, 1));
  EXPECT_EQ(status.messages(), std::vector<RstReport>{});
  // Behind an SOI the same bytes are a broken JPEG: the plain probe says so.
  noise[0] = 0xFF;
  noise[1] = 0xD8;
  // After the SOI a marker must begin with 0xFF, so 0x77 breaks the stream at a known place
  // instead of leaving it to the random byte. The storage made earlier reads the vector's own
  // buffer and therefore sees these changes.
  noise[2] = 0x77;
  EXPECT_FALSE(RstImageInfo::create(&junk, 1));
  EXPECT_EQ(status.messages(), (std::vector<RstReport>{{-13, "RstReadJPEG::check_header()"}}));
}

// libjpeg's reading of a tables-only stream.
struct LibjpegTables {
  std::vector<std::vector<unsigned>> quantization;  // natural order, empty when undefined
  // Indexed by table slot 0 to 3. The bits are the 16 counts of codes of length 1 to 16, and the
  // values follow in order of code length; both are empty for an undefined slot.
  std::vector<std::vector<unsigned>> dc_bits, ac_bits, dc_values, ac_values;
};

// The manager must stay the first member: the error handler gets a pointer to it and casts that to
// the whole struct to reach the jump buffer.
struct ErrorJump {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

// Returns false both when libjpeg raises an error and when the stream holds an image instead of
// tables only.
bool libjpeg_tables(const Bytes& stream, LibjpegTables& out) {
  jpeg_decompress_struct cinfo;
  ErrorJump error;
  cinfo.err = jpeg_std_error(&error.manager);
  // libjpeg's default handler ends the program, and a replacement must not return to the library,
  // so it jumps back to the setjmp below. That point has to be set before the first call that can
  // fail.
  error.manager.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); };
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
  // FALSE lets libjpeg accept a stream without an image and return the tables-only code; with TRUE
  // the missing image would be an error.
  if (jpeg_read_header(&cinfo, FALSE) != JPEG_HEADER_TABLES_ONLY) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  out = {};
  for (int i = 0; i < 4; ++i) {
    std::vector<unsigned> q;
    if (JQUANT_TBL* t = cinfo.quant_tbl_ptrs[i]) q.assign(t->quantval, t->quantval + 64);
    out.quantization.push_back(q);
    for (int ac = 0; ac < 2; ++ac) {
      JHUFF_TBL* t = ac ? cinfo.ac_huff_tbl_ptrs[i] : cinfo.dc_huff_tbl_ptrs[i];
      std::vector<unsigned> bits, values;
      if (t) {
        // libjpeg leaves bits[0] unused, so the counts are elements 1 to 16. Their sum is the
        // number of valid values: counts 0, 1, 5, 1, 1, 1, 1, 1, 1 and then zeros give 12, and
        // only those 12 entries of huffval are copied.
        bits.assign(t->bits + 1, t->bits + 17);
        unsigned n = 0;
        for (unsigned b : bits) n += b;
        values.assign(t->huffval, t->huffval + n);
      }
      (ac ? out.ac_bits : out.dc_bits).push_back(bits);
      (ac ? out.ac_values : out.dc_values).push_back(values);
    }
  }
  // The tables belong to cinfo and go with it, which is why they were copied into vectors before
  // this call.
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Fills the same form as libjpeg_tables, with empty vectors for undefined slots, so that a table
// missing on one side shows up as a difference.
LibjpegTables our_tables(const RstJPEGTables& t) {
  LibjpegTables out;
  for (int i = 0; i < 4; ++i) {
    std::vector<unsigned> q;
    if (t.quantization[i]) q.assign(t.quantization[i]->values(), t.quantization[i]->values() + 64);
    out.quantization.push_back(q);
    for (int ac = 0; ac < 2; ++ac) {
      const RstCountedPtr<RstHuffmanTable>& h = ac ? t.ac[i] : t.dc[i];
      std::vector<unsigned> bits, values;
      if (h) {
        bits.assign(h->bits().begin(), h->bits().end());
        // The reader keeps its values grouped by code length, index 0 being length 1. Appending
        // the 16 groups in order gives the flat list that libjpeg holds.
        for (int l = 0; l < 16; ++l) values.insert(values.end(), h->huffval(l).begin(), h->huffval(l).end());
      }
      (ac ? out.ac_bits : out.dc_bits).push_back(bits);
      (ac ? out.ac_values : out.dc_values).push_back(values);
    }
  }
  return out;
}

// Gives an empty result when the file cannot be opened or has no JPEGTables. The data returned by
// libtiff belongs to the open file, so it is copied before TIFFClose.
Bytes tiff_jpeg_tables(const std::string& path) {
  Bytes out;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return out;
  uint32_t count = 0;
  void* data = nullptr;
  if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &data) && data)
    out.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + count);
  TIFFClose(tif);
  return out;
}

// A one-strip old-style JPEG page whose interchange stream is `stream`.
Bytes old_style_page(const Bytes& stream, uint32_t width, uint32_t height) {
  TiffBuilder b(false, 0);
  uint32_t at = b.add_bytes(stream);
  uint32_t n = uint32_t(stream.size());
  // The same offset and size serve as the strip (273, 279) and as the interchange stream (513,
  // 514). There are no resolution tags, so a resolution on the page can only come from the nested
  // stream. Entries are in ascending tag order, as TIFF requires.
  uint32_t ifd = b.add_ifd({TiffEntry::longs(256, {width}), TiffEntry::longs(257, {height}),
                            TiffEntry::shorts(258, {8, 8, 8}), TiffEntry::shorts(259, {6}), TiffEntry::shorts(262, {6}),
                            TiffEntry::longs(273, {at}), TiffEntry::shorts(277, {3}), TiffEntry::longs(278, {height}),
                            TiffEntry::longs(279, {n}), TiffEntry::longs(513, {at}), TiffEntry::longs(514, {n})});
  b.set_first_ifd(ifd);
  return b.bytes;
}

// Makes three 48x40 pages from one picture for each test: two new-style files on disk, by tiffcp
// and ImageMagick, and an old-style page in memory around a cjpeg file with densities 150 and 120.
class JpegInTiffTest : public PageTest {
 protected:
  void SetUp() override {
    dir = temp_dir();
    ASSERT_TRUE(make_picture(dir + "/p.ppm", "plasma:", 48, 40));
    ASSERT_TRUE(shell("/usr/bin/convert '" + dir + "/p.ppm' -compress none '" + dir + "/plain.tif'"));
    ASSERT_TRUE(shell("tiffcp -c jpeg:60 -r 16 '" + dir + "/plain.tif' '" + dir + "/ycbcr.tif'"));
    ASSERT_TRUE(shell("/usr/bin/convert '" + dir + "/p.ppm' -compress JPEG '" + dir + "/magick.tif'"));
    ASSERT_TRUE(shell("cjpeg -outfile '" + dir + "/nested.jpg' '" + dir + "/p.ppm'"));
    ASSERT_TRUE(
        shell("exiftool -q -JFIF:ResolutionUnit=inches -JFIF:XResolution=150 -JFIF:YResolution=120 "
              "-overwrite_original '" +
              dir + "/nested.jpg'"));
    old_style = old_style_page(file_bytes(dir + "/nested.jpg"), 48, 40);
  }
  void TearDown() override { shell("rm -rf '" + dir + "'"); }

  // The storage lives only for this call, so the tests look at what the header has already parsed
  // and read no picture data through it.
  std::unique_ptr<RstReadTIFFHeader> page(const Bytes& file) {
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    return std::unique_ptr<RstReadTIFFHeader>(RstReadTIFF::private_header(&in, 3));
  }

  std::string dir;
  Bytes old_style;
};

TEST_F(JpegInTiffTest, JpegTablesReadAsLibjpegReadsThem) {
  for (const char* name : {"ycbcr.tif", "magick.tif"}) {
    std::string path = dir + "/" + name;
    Bytes tables = tiff_jpeg_tables(path);
    ASSERT_FALSE(tables.empty()) << name;
    LibjpegTables expected;
    ASSERT_TRUE(libjpeg_tables(tables, expected)) << name;
    Bytes file = file_bytes(path);
    std::unique_ptr<RstReadTIFFHeader> h = page(file);
    ASSERT_TRUE(h) << name;
    ASSERT_TRUE(h->jpeg_tables) << name;
    LibjpegTables ours = our_tables(*h->jpeg_tables);
    EXPECT_EQ(ours.quantization, expected.quantization) << name;
    EXPECT_EQ(ours.dc_bits, expected.dc_bits) << name;
    EXPECT_EQ(ours.ac_bits, expected.ac_bits) << name;
    EXPECT_EQ(ours.dc_values, expected.dc_values) << name;
    EXPECT_EQ(ours.ac_values, expected.ac_values) << name;
    // A new-style page has only tables in its tag, so no nested header is expected; that is kept
    // for interchange streams.
    EXPECT_FALSE(h->reader()->nested_info()) << name;
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(JpegInTiffTest, OldStylePageGetsTheNestedHeader) {
  std::unique_ptr<RstReadTIFFHeader> h = page(old_style);
  ASSERT_TRUE(h);
  const RstTIFFIFDReader::NestedInfo* nested = h->reader()->nested_info();
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->width, 48);
  EXPECT_EQ(nested->height, 40);
  EXPECT_EQ(nested->samples_per_pixel, 3);
  EXPECT_EQ(nested->bits_per_sample, 8);
  EXPECT_EQ(nested->x_resolution, 150u);
  EXPECT_EQ(nested->y_resolution, 120u);
  // The page itself has no resolution, so the 150 of the nested JFIF segment is taken over as the
  // rational 150/1.
  EXPECT_EQ(h->x_resolution, (RstRational{150, 1}));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(JpegInTiffTest, WithoutAParserThePagesReadAsBefore) {
  // The parser is one setting for the whole program. The call returns the previous one, which is
  // put back at the end so that later tests still get their tables.
  RstTIFFJPEGStreamParser old = rst_tiff_set_jpeg_stream_parser(nullptr);
  for (const char* name : {"ycbcr.tif", "magick.tif"}) {
    Bytes file = file_bytes(dir + "/" + name);
    std::unique_ptr<RstReadTIFFHeader> h = page(file);
    ASSERT_TRUE(h) << name;
    EXPECT_FALSE(h->jpeg_tables) << name;
  }
  std::unique_ptr<RstReadTIFFHeader> h = page(old_style);
  ASSERT_TRUE(h);
  EXPECT_FALSE(h->reader()->nested_info());
  // The pages' own warnings (no resolution) only.
  EXPECT_EQ(status.errors(), std::vector<RstReport>{});
  // Warnings are allowed here, but none may come from JPEG code: without a parser the streams are
  // passed over silently.
  for (const RstReport& r : status.messages()) EXPECT_EQ(r.where.find("JPEG"), std::string::npos) << r.where;
  rst_tiff_set_jpeg_stream_parser(old);
}

}  // namespace
