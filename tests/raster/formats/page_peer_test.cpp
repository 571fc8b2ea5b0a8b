// Pages made by libtiff's tools, ImageMagick, netpbm and jbigkit, decoded by
// the decode_page harness and compared pixel for pixel with tifftopnm: every
// coding, strip size, byte order and fill order, bilevel, gray, palette and
// RGB pages, multi-page files, fax2tiff output; pages the library does not
// read give a clear status; and the main road: a five-page file read page by
// page through format detection over the file storage.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "page_support.h"
#include "raster/codecs/peer_files.h"
#include "pnm_support.h"
#include "raster/core/storage/file_input_storage.h"
#include "raster/core/rst_image_info.h"
#include "raster/core/rst_owner.h"
#include "raster/formats/rst_read_raster.h"
#include "support/peer_tool.h"
#include "tests/support/simple_command.h"

namespace {

// Bit-inverted PBM data (for CCITT pages whose PhotometricInterpretation 1
// the library reads as 0: their bits must equal libtiff's, not their look).
Pnm inverted(Pnm p) {
  for (uint8_t& b : p.data) b = uint8_t(~b);
  if (p.width % 8) {
    size_t row = size_t((p.width + 7) / 8);
    for (size_t i = row - 1; i < p.data.size(); i += row) p.data[i] &= uint8_t(0xFF << (8 - p.width % 8));
  }
  return p;
}

class PagePeer : public PageTest {
 protected:
  // The charts, the coding cases' sources and copies and the chart files are
  // made once a run (the CTest fixture page_peer, or here when the program
  // runs alone); each case works in a folder of its own.
  static void SetUpTestSuite() { files_ = new std::string(pk::test::PeerFiles(PK_PAGE_PEER_RECIPE, PK_PAGE_PEER_DIR)); }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }
  void SetUp() override {
    PK_NEED_PEER_TOOLS("jbgtopbm", "convert", "pamcut", "ppm2tiff", "tiffcp", "tifftopnm", "tiffset", "pbmtog3",
                       "fax2tiff");
    ASSERT_FALSE(files_->empty()) << "the files of " << PK_PAGE_PEER_RECIPE << " could not be made";
    dir = temp_dir();
  }
  void TearDown() override {
    if (!dir.empty()) run("rm -rf " + dir);
  }
  static std::string made(const std::string& name) { return *files_ + "/" + name; }

  std::string at(const std::string& name) const { return dir + "/" + name; }
  void sh(const std::string& command) { ASSERT_TRUE(run("cd " + dir + " && " + command + " 2>/dev/null")) << command; }
  // The chart N of the ITU set as cN.pbm.
  void chart(int n) { sh("cp " + made("c" + std::to_string(n) + ".pbm") + " ."); }

  // Exit code of the harness on page `page` of `file` (in the case's
  // folder, or a path), its image in `out`.
  int decode(const std::string& file, int page, Pnm& out) {
    std::string target = at("decoded.pnm");
    std::remove(target.c_str());
    const std::string source = file[0] == '/' ? file : at(file);
    int rc = pk::test::System(
        (harness_path() + " " + source + " " + std::to_string(page) + " " + target + " 2>" + at("stderr.txt")).c_str());
    rc = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    if (rc == 0 && !read_pnm(target, out)) return -1;
    return rc;
  }
  std::string stderr_text() const {
    std::vector<uint8_t> b = file_bytes(at("stderr.txt"));
    return std::string(b.begin(), b.end());
  }
  // tifftopnm of page `page`, cut out with tiffcp first (tifftopnm writes
  // every page of a file).
  Pnm reference(const std::string& file, int page = 1) {
    sh("tiffcp " + file + "," + std::to_string(page - 1) + " page_ref.tif");
    sh("tifftopnm page_ref.tif > ref.pnm");
    Pnm p;
    EXPECT_TRUE(read_pnm(at("ref.pnm"), p));
    return p;
  }
  // The harness's first page of the made file `name` equals tifftopnm's,
  // made beside it (inverted when `bits_only`).
  void expect_same_as_made(const std::string& name, bool bits_only = false) {
    SCOPED_TRACE(name);
    Pnm got, want;
    ASSERT_EQ(decode(made(name), 1, got), 0) << stderr_text();
    ASSERT_TRUE(read_pnm(made(name + ".pnm"), want));
    ASSERT_GT(want.width, 0);
    EXPECT_TRUE(got == (bits_only ? inverted(want) : want)) << got.kind << " " << got.width << "x" << got.height;
  }
  // The harness's page equals tifftopnm's (inverted when `bits_only`).
  void expect_same(const std::string& file, int page = 1, bool bits_only = false) {
    SCOPED_TRACE(file + " page " + std::to_string(page));
    Pnm got;
    ASSERT_EQ(decode(file, page, got), 0) << stderr_text();
    Pnm want = reference(file, page);
    ASSERT_GT(want.width, 0);
    EXPECT_TRUE(got == (bits_only ? inverted(want) : want)) << got.kind << " " << got.width << "x" << got.height;
  }

  std::string dir;
  static std::string* files_;  // the peer-made files
};

std::string* PagePeer::files_ = nullptr;

// The sources of the coding tests: a cut of chart 1, a gray and an RGB page.
struct CodingCase {
  const char* source;
  const char* coding;
};

void PrintTo(const CodingCase& c, std::ostream* os) { *os << c.source << " " << c.coding; }

class PageCodings : public PagePeer, public ::testing::WithParamInterface<CodingCase> {};

// One coding of one source in every strip size (-r 1, 8, 64, one strip)
// and both byte orders: tiffcp's copies of the fixture page_peer, each with
// tifftopnm's image of it.
TEST_P(PageCodings, StripSizesAndByteOrders) {
  const CodingCase& c = GetParam();
  std::vector<std::vector<std::string>> copies;
  std::vector<HarnessCall> calls;
  for (const auto& line : pk::test::PeerListing(made("codings.txt"))) {
    ASSERT_GE(line.size(), 5u);
    if (line[2] != c.source || line[3] != c.coding) continue;
    const std::string n = std::to_string(copies.size());
    calls.push_back({made(line[0]) + " 1 " + at("decoded" + n + ".pnm"), at("stderr" + n + ".txt")});
    copies.push_back(line);
  }
  ASSERT_EQ(copies.size(), 8u);
  // One run of the harness decodes every copy.
  std::vector<int> codes = harness_each(dir, calls);
  ASSERT_EQ(codes.size(), copies.size());
  for (size_t i = 0; i < copies.size(); ++i) {
    std::string options;
    for (size_t k = 4; k < copies[i].size(); ++k) options += " " + copies[i][k];
    SCOPED_TRACE(options);
    std::vector<uint8_t> said = file_bytes(at("stderr" + std::to_string(i) + ".txt"));
    ASSERT_EQ(codes[i], 0) << std::string(said.begin(), said.end());
    Pnm got, want;
    ASSERT_TRUE(read_pnm(at("decoded" + std::to_string(i) + ".pnm"), got));
    ASSERT_TRUE(read_pnm(made(copies[i][1]), want));
    ASSERT_GT(want.width, 0);
    EXPECT_TRUE(got == want) << got.kind << " " << got.width << "x" << got.height;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageCodings,
                         ::testing::Values(CodingCase{"bilevel.tif", "none"}, CodingCase{"bilevel.tif", "g3:1d"},
                                           CodingCase{"bilevel.tif", "g3:2d"}, CodingCase{"bilevel.tif", "g4"},
                                           CodingCase{"bilevel.tif", "packbits"}, CodingCase{"bilevel.tif", "lzw"},
                                           CodingCase{"gray.tif", "none"}, CodingCase{"gray.tif", "packbits"},
                                           CodingCase{"gray.tif", "lzw"}, CodingCase{"gray.tif", "lzw:2"},
                                           CodingCase{"rgb.tif", "none"}, CodingCase{"rgb.tif", "packbits"},
                                           CodingCase{"rgb.tif", "lzw"}, CodingCase{"rgb.tif", "lzw:2"}),
                         [](const ::testing::TestParamInfo<CodingCase>& info) {
                           std::string name = std::string(info.param.source) + "_" + info.param.coding;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST_F(PagePeer, FillOrderTwo) {
  sh("cp " + made("bilevel.tif") + " .");
  for (const char* coding : {"none", "g3:1d", "g3:2d", "g4", "lzw"}) {
    SCOPED_TRACE(coding);
    sh(std::string("tiffcp -f lsb2msb -c ") + coding + " bilevel.tif lsb.tif");
    expect_same("lsb.tif");
  }
}

// The eight ITU charts in multi-page files made by ImageMagick, and single
// uncompressed and G3 chart pages.
class ChartFiles : public PagePeer, public ::testing::WithParamInterface<const char*> {};

TEST_P(ChartFiles, EveryPageAndTheCount) {
  // ImageMagick's file of the eight charts and tifftopnm's images of its
  // pages, one PBM after another, are the fixture page_peer's.
  const std::string pages = made(std::string("pages_") + GetParam() + ".tif");
  std::vector<uint8_t> stream = file_bytes(made(std::string("all_") + GetParam() + ".pbm"));
  std::vector<Pnm> references;
  for (size_t at = 0; at < stream.size() && references.size() < 8;) {
    Pnm p;
    std::istringstream in(
        std::string(stream.begin() + long(at), stream.begin() + long(std::min(stream.size(), at + 64))));
    in >> p.kind >> p.width >> p.height;
    size_t start = at + size_t(in.tellg()) + 1;
    size_t size = size_t((p.width + 7) / 8) * size_t(p.height);
    ASSERT_TRUE(p.kind == "P4" && start + size <= stream.size());
    p.data.assign(stream.begin() + long(start), stream.begin() + long(start + size));
    references.push_back(p);
    at = start + size;
  }
  ASSERT_EQ(references.size(), 8u);
  // One run of the harness counts the pages and decodes each.
  std::vector<HarnessCall> calls = {{"--count " + pages, at("count_stderr.txt"), at("count.txt")}};
  for (int page = 1; page <= 8; ++page)
    calls.push_back({pages + " " + std::to_string(page) + " " + at("p" + std::to_string(page) + ".pnm"),
                     at("stderr" + std::to_string(page) + ".txt")});
  std::vector<int> codes = harness_each(dir, calls);
  ASSERT_EQ(codes.size(), calls.size());
  EXPECT_EQ(codes[0], 0);
  std::vector<uint8_t> count = file_bytes(at("count.txt"));
  EXPECT_EQ(std::string(count.begin(), count.end()), "8\n");
  for (int page = 1; page <= 8; ++page) {
    SCOPED_TRACE(page);
    Pnm got, source;
    std::vector<uint8_t> said = file_bytes(at("stderr" + std::to_string(page) + ".txt"));
    ASSERT_EQ(codes[size_t(page)], 0) << std::string(said.begin(), said.end());
    ASSERT_TRUE(read_pnm(at("p" + std::to_string(page) + ".pnm"), got));
    EXPECT_TRUE(got == references[size_t(page - 1)]);
    // The tools keep the charts' look: the page is the chart itself.
    ASSERT_TRUE(read_pnm(made("c" + std::to_string(page) + ".pbm"), source));
    EXPECT_TRUE(got == source);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, ChartFiles, ::testing::Values("Group4", "Fax"));

TEST_F(PagePeer, SingleChartPages) {
  chart(2);
  sh("ppm2tiff -c none c2.pbm c2.tif && tiffcp -c g3:2d c2.tif c2g3.tif");
  expect_same("c2.tif");
  expect_same("c2g3.tif");
}

// ImageMagick and fax tool variants: min-is-black and min-is-white, palette,
// LZW with the predictor, 1-bit LZW, big-endian, FillOrder 2 with one strip.
TEST_F(PagePeer, ToolVariants) {
  for (const char* file : {"raw.tif", "mib.tif", "gray_black.tif", "gray_white.tif", "rgb.tif", "palette.tif",
                           "rgb_lzw.tif", "bilevel_lzw.tif", "rgb_msb.tif", "fax2tiff.tif"})
    expect_same_as_made(std::string("variants/") + file);
  // A G4 page with PhotometricInterpretation 1 is read as 0: same bits.
  expect_same_as_made("variants/mib_g4.tif", true);
}

TEST_F(PagePeer, UnreadablePagesGiveAClearStatus) {
  struct Case {
    const char* file;
    const char* error;  // empty: any error
  } cases[] = {
      // A refusal names what is not read.
      {"zip.tif", "error -305: RstReadTIFFOneIFD::create() - compression 8 (Deflate) is not read"},
      {"lzma.tif", "error -305: RstReadTIFFOneIFD::create() - compression 34925 (LZMA) is not read"},
      {"zstd.tif", "error -305: RstReadTIFFOneIFD::create() - compression 50000 (ZSTD) is not read"},
      {"webp.tif", "error -305: RstReadTIFFOneIFD::create() - compression 50001 (WebP) is not read"},
      {"jbig.tif", "error -305: RstReadTIFFOneIFD::create() - compression 34661 (ISO JBIG) is not read"},
      {"deep.tif", "error -3: RstUndiffHorizontal::create() - Predictor 2 on 16-bit samples, 1 per pixel, is not read"},
      {"tiled.tif", "error -"},
      {"deep12.tif", "error -50: RstReadTIFFOneIFD::create() - 12 bits per sample are not read"},
      {"deep32.tif", "error -50: RstReadTIFFOneIFD::create() - 32 bits per sample are not read"},
      {"im_float.tif", "error -13: RstTIFFIFDReader::check_tag_type() - tag 340 has field type 11"},
      {"lab16.tif", "error -50: RstReadTIFF::create() - CIE L*a*b* samples of 16 bits are not read"},
      {"cmyk.jpg", "error -14: RstReadRasterTolvane::init() - a frame of 4 components is not read"},
      {"cmyk_jpeg.tif", "error -14: RstReadRasterTolvane::init() - a frame of 4 components is not read"},
      // Directories of 8-byte offsets, read as TIFF's, failed on whatever
      // their first bytes named.
      {"big.tif", "error -14: RstReadTIFFHeaderBase::read_page() - BigTIFF files (version 43) are not read"},
      {"big_msb.tif", "error -14: RstReadTIFFHeaderBase::read_page() - BigTIFF files (version 43) are not read"},
      // Samples stored plane by plane would read as scrambled pixels.
      {"separate.tif",
       "error -13: RstTIFF6IFDReader::validate_consistency() - planar_configuration conflicts with other "
       "attributes."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Pnm out;
    EXPECT_EQ(decode(made(std::string("unreadable/") + c.file), 1, out), 2);
    EXPECT_NE(stderr_text().find(c.error), std::string::npos) << stderr_text();
    EXPECT_FALSE(std::ifstream(at("decoded.pnm")).good()) << "nothing is written";
  }
}

// Pages with an alpha channel read as their picture: the extra samples are
// dropped, as tifftopnm drops them, uncompressed and LZW, 8 and 16 bits, gray
// and RGB.
TEST_F(PagePeer, ExtraSamplesAreDropped) {
  for (const char* file : {"a_lzw.tif", "a_raw.tif", "a16.tif"}) {
    expect_same_as_made(std::string("alpha/") + file);
    EXPECT_EQ(stderr_text().find("203"), std::string::npos) << file << ": " << stderr_text();
  }
  // tifftopnm reads no gray page with alpha: the same page without it is the
  // reference.
  Pnm with_alpha, without;
  ASSERT_EQ(decode(made("alpha/ga.tif"), 1, with_alpha), 0) << stderr_text();
  ASSERT_EQ(decode(made("alpha/g.tif"), 1, without), 0) << stderr_text();
  EXPECT_EQ(with_alpha.kind, "P5");
  EXPECT_TRUE(with_alpha == without);
  // CMYK with alpha: five samples stored, a CMYK page delivered.
  ASSERT_EQ(decode(made("alpha/cmyka.tif"), 1, with_alpha), 0) << stderr_text();
  std::vector<uint8_t> written = file_bytes(at("decoded.pnm"));
  EXPECT_NE(std::string(written.begin(), written.end()).find("TUPLTYPE CMYK\n"), std::string::npos);
  ASSERT_EQ(decode(made("alpha/cmyk.tif"), 1, without), 0) << stderr_text();
  EXPECT_EQ(with_alpha.depth, 4);
  EXPECT_TRUE(with_alpha == without);
}

// 16-bit pages of either byte order give the same samples as their source.
TEST_F(PagePeer, SixteenBitSamplesOfBothByteOrders) {
  Pnm want;
  ASSERT_TRUE(read_pnm(made("sixteen/rose16.ppm"), want));
  for (const char* file : {"msb.tif", "lsb.tif"}) {
    SCOPED_TRACE(file);
    Pnm got;
    ASSERT_EQ(decode(made(std::string("sixteen/") + file), 1, got), 0) << stderr_text();
    EXPECT_EQ(got.maxval, 65535);
    EXPECT_TRUE(got == want);
  }
}

TEST_F(PagePeer, MainRoadFivePagesThroughDetection) {
  chart(4);
  // pamcut cuts the bits as they are, where ImageMagick's PBM writer would
  // quantize the cut again, seconds for the same bytes.
  sh("pamcut 400 400 800 600 c4.pbm > cut.pbm && ppm2tiff -c none cut.pbm bilevel.tif");
  sh("convert rose: -depth 8 rose.ppm && ppm2tiff -c none rose.ppm rgb.tif");
  sh("convert -size 64x50 gradient:white-black -depth 8 -colorspace Gray g.pgm && ppm2tiff -c none g.pgm gray.tif");
  sh("tiffcp -c g4 bilevel.tif p1.tif && tiffcp -c g3:2d bilevel.tif p2.tif && tiffcp -c packbits bilevel.tif p3.tif");
  sh("tiffcp -c none rgb.tif p4.tif && tiffcp -c lzw:2 gray.tif p5.tif");
  for (const char* order : {"-B", "-L"}) {
    SCOPED_TRACE(order);
    sh(std::string("tiffcp ") + order + " p1.tif p2.tif p3.tif p4.tif p5.tif all.tif");
    // tifftopnm's images of the five pages, one after another from one run.
    sh("tifftopnm all.tif > all.pnm");
    const std::vector<Pnm> references = read_pnms(at("all.pnm"), 5);
    ASSERT_EQ(references.size(), 5u);
    FileInputStorage storage;
    ASSERT_TRUE(storage.open(at("all.tif")));
    std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&storage, 1));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->page_count(), 5u);
    for (int page = 1; page <= 5; ++page) {
      SCOPED_TRACE(page);
      // The reader probes from the storage's position: the file's start.
      storage.rewind();
      RstOwner<RstRead> reader(RstReadRaster::create(&storage, uint32_t(page)));
      ASSERT_TRUE(reader);
      RstHeader h(reader.get());
      const Pnm& want = references[size_t(page - 1)];
      ASSERT_EQ(h.width, want.width);
      ASSERT_EQ(h.height, want.height);
      size_t row = size_t((int64_t(h.width) * h.samples_per_pixel * h.bits_per_sample + 7) / 8);
      std::vector<uint8_t> got;
      for (const auto& line : read_lines(reader.get(), row)) got.insert(got.end(), line.begin(), line.end());
      Pnm mine = want;
      mine.data = got;
      // Bilevel rows: PBM has 1 for black, as reverse gray has; the double
      // inversion clears the padding bits.
      if (h.bits_per_sample == 1)
        mine = h.color_type == RstColorType::default_gray_reverse() ? inverted(inverted(mine)) : inverted(mine);
      EXPECT_TRUE(mine == want);
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

}  // namespace
