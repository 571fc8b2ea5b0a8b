// JPEG data in TIFF pages and JPEG files through the reading main road:
// strips of Compression 7 pages (with and without the page's JPEGTables), the
// interchange stream of a Compression 6 page, a strip whose frame gives its
// height in a DNL segment, strips that are cut short or of another width, and
// JFIF, JPEG-fax and bare JPEG files read by RstReadRaster::create.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../codecs/jpeg_decode_support.h"
#include "../page_support.h"
#include "../pnm_support.h"
#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/rst_node_handle.h"
#include "raster/formats/rst_read_raster.h"
#include "tests/support/simple_command.h"

namespace {

// The pictures the cases start from, made once for the suite in a folder of
// their own: gray.pgm and rose.ppm with their uncompressed TIFF copies
// gray.tif and rgb.tif. Empty when a tool failed; the folder goes when the
// program ends.
const std::string& suite_sources() {
  static const SuiteFolder folder{[] {
    std::string made = temp_dir();
    if (!run("cd " + made +
             " && convert -size 70x33 gradient:white-black -depth 8 -colorspace Gray gray.pgm >/dev/null 2>&1 && "
             "ppm2tiff -c none gray.pgm gray.tif >/dev/null 2>&1 && convert rose: -depth 8 rose.ppm >/dev/null "
             "2>&1 && ppm2tiff -c none rose.ppm rgb.tif >/dev/null 2>&1")) {
      std::filesystem::remove_all(made);
      made.clear();
    }
    return made;
  }()};
  return folder.path;
}

class JpegPages : public PageTest {
 protected:
  // A folder of the case's own, with the suite's pictures linked in.
  void SetUp() override {
    const std::string& sources = suite_sources();
    ASSERT_FALSE(sources.empty()) << "the peer tools could not make the pictures";
    dir = temp_dir();
    const std::string failed = link_files(sources, dir);
    ASSERT_EQ(failed, "") << "could not be linked";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string at(const std::string& name) const { return dir + "/" + name; }
  void sh(const std::string& command) {
    ASSERT_TRUE(run("cd " + dir + " && " + command + " >/dev/null 2>&1")) << command;
  }

  // Every line of a page read through format detection; empty when no
  // reader was made.
  Rows page(const Bytes& file, uint32_t number = 1, RstHeader* header = nullptr) {
    ByteArrayInputStorage storage(file);
    RstNodeHandle<RstRead> node(RstReadRaster::create(&storage, number));
    if (!node) return {};
    if (header) node->header(*header);
    return read_lines(node.get());
  }
  Rows page(const std::string& name, uint32_t number = 1) { return page(file_bytes(at(name)), number); }

  static int max_difference(const Rows& a, const Rows& b) {
    if (a.size() != b.size()) return 1000;
    int d = 0;
    for (size_t y = 0; y < a.size(); ++y) {
      if (a[y].size() != b[y].size()) return 1000;
      for (size_t i = 0; i < a[y].size(); ++i) d = std::max(d, std::abs(int(a[y][i]) - int(b[y][i])));
    }
    return d;
  }
  static Rows rows_of(const Decoded& d) {
    Rows r;
    size_t row = size_t(d.width) * d.channels;
    for (int y = 0; y < d.height; ++y)
      r.emplace_back(d.samples.begin() + long(y * row), d.samples.begin() + long((y + 1) * row));
    return r;
  }

  // The decode_page harness run on page 1 of c.jpg, options before the file:
  // its exit code, its page in `out` and its messages in `err` (dropped when
  // empty).
  int harness(const std::string& options, const std::string& out, const std::string& err = "") {
    const std::string messages = err.empty() ? "/dev/null" : at(err);
    int rc =
        pk::test::System((harness_path() + options + " " + at("c.jpg") + " 1 " + at(out) + " 2>" + messages).c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  // c.jpg through the harness against djpeg's accurate integer decode
  // without smoothing: the same kind of file, no sample further off than
  // `within`.
  void expect_harness_near_djpeg(const std::string& options, int within) {
    sh("djpeg -dct int -nosmooth -pnm -outfile want.pnm c.jpg");
    ASSERT_EQ(harness(options, "got.pnm"), 0);
    Pnm got, want;
    ASSERT_TRUE(read_pnm(at("got.pnm"), got));
    ASSERT_TRUE(read_pnm(at("want.pnm"), want));
    EXPECT_EQ(got.kind, want.kind);
    ASSERT_EQ(got.data.size(), want.data.size());
    int d = 0;
    for (size_t i = 0; i < got.data.size(); ++i) d = std::max(d, std::abs(int(got.data[i]) - int(want.data[i])));
    EXPECT_LE(d, within);
  }

  std::string dir;
};

// Pages libtiff codes (gray, and RGB without colour conversion) and
// ImageMagick's JPEG pages equal their uncompressed copies made by tiffcp.
TEST_F(JpegPages, PagesEqualTheirUncompressedCopies) {
  const char* makes[] = {"tiffcp -c jpeg:r:60 -r 16 gray.tif j.tif", "tiffcp -c jpeg:r:60 -r 16 rgb.tif j.tif",
                         "tiffcp -c jpeg:r:90 -r 8 rgb.tif j.tif", "/usr/bin/convert rose.ppm -compress JPEG j.tif",
                         "/usr/bin/convert gray.pgm -compress JPEG j.tif"};
  for (const char* make : makes) {
    SCOPED_TRACE(make);
    sh(make);
    sh("tiffcp -c none j.tif n.tif");
    Rows got = page("j.tif"), want = page("n.tif");
    ASSERT_FALSE(want.empty());
    EXPECT_LE(max_difference(got, want), 1);
  }
}

// YCbCr 2x2 pages: every strip equals its stream, decoded after the page's
// JPEGTables by libjpeg.
TEST_F(JpegPages, SubsampledStripsEqualTheirStreamsAfterTheTables) {
  sh("tiffcp -c jpeg:60 -r 16 rgb.tif y.tif");
  TIFF* tif = TIFFOpen(at("y.tif").c_str(), "r");
  ASSERT_TRUE(tif);
  uint32_t count = 0;
  void* tables = nullptr;
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &tables));
  Bytes head(static_cast<uint8_t*>(tables), static_cast<uint8_t*>(tables) + count - 2);  // without EOI
  Rows want;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    Bytes strip(size_t(TIFFRawStripSize(tif, s)));
    TIFFReadRawStrip(tif, s, strip.data(), tmsize_t(strip.size()));
    Bytes stream = head;
    stream.insert(stream.end(), strip.begin() + 2, strip.end());  // without SOI
    Decoded d = libjpeg_decode(stream);
    ASSERT_EQ(d.status, 1);
    for (const auto& r : rows_of(d)) want.push_back(r);
  }
  TIFFClose(tif);
  RstHeader h;
  Rows got = page(file_bytes(at("y.tif")), 1, &h);
  EXPECT_EQ(h.samples_per_pixel, 3);
  EXPECT_LE(max_difference(got, want), 1);
}

// A JPEG stream of a picture by cjpeg.
Bytes cjpeg_file(const std::string& dir, const std::string& options, const std::string& source = "gray.pgm") {
  run("cd " + dir + " && cjpeg " + options + " -outfile c.jpg " + source);
  return file_bytes(dir + "/c.jpg");
}

// Offset of the first marker code m (after its 0xFF).
size_t marker_at(const Bytes& b, uint8_t m) {
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == m) return i;
  return b.size();
}

// The old-style page: Compression 6 with its whole stream as the
// interchange format, equal to the stream's own decode.
TEST_F(JpegPages, CompressionSixPageIsItsInterchangeStream) {
  Bytes stream = cjpeg_file(dir, "-quality 80");
  Decoded want = libjpeg_decode(stream);
  auto file_with = [&](uint32_t offset) {
    std::vector<TiffEntry> e = page_entries(70, 33, 8, 1, 1, 6, 33);
    e.push_back(TiffEntry::longs(513, {offset}));
    e.push_back(TiffEntry::longs(514, {uint32_t(stream.size())}));
    return strip_file(e, {stream});
  };
  Bytes first = file_with(0);
  Bytes file = file_with(uint32_t(first.size() - stream.size()));
  EXPECT_LE(max_difference(page(file), rows_of(want)), 1);
}

// A strip whose frame says height 0 has its rows from the DNL segment; its
// stream read in place of a page is the same.
TEST_F(JpegPages, StripWithDnlHasItsRows) {
  Bytes stream = cjpeg_file(dir, "-quality 80");
  Decoded want = libjpeg_decode(stream);
  Bytes dnl = stream;
  size_t sof = marker_at(dnl, 0xC0);
  dnl[sof + 5] = dnl[sof + 6] = 0;  // height 0
  size_t eoi = dnl.size() - 2;
  dnl.insert(dnl.begin() + long(eoi), {0xFF, 0xDC, 0, 4, 0, 33});
  Bytes file = strip_file(page_entries(70, 33, 8, 1, 1, 7, 33), {dnl});
  EXPECT_LE(max_difference(page(file), rows_of(want)), 1);
  EXPECT_LE(max_difference(page(dnl), rows_of(want)), 1);
}

// A byte count that cuts the first strip's coded data short never lets its
// decoder read the second strip; the second strip still decodes right.
TEST_F(JpegPages, ShortByteCountNeverReadsTheNextStrip) {
  Bytes a = cjpeg_file(dir, "-quality 80");
  Decoded want = libjpeg_decode(a);
  std::vector<TiffEntry> e = page_entries(70, 66, 8, 1, 1, 7, 33);
  Bytes file = strip_file(e, {a, a}, {uint32_t(a.size() - 24), uint32_t(a.size())});
  Rows got = page(file);
  ASSERT_EQ(got.size(), 66u);
  Rows second(got.begin() + 33, got.end());
  EXPECT_LE(max_difference(second, rows_of(want)), 1);
  EXPECT_FALSE(status.messages().empty());  // the first strip's cut is reported
}

// A strip of another width than its page is refused.
TEST_F(JpegPages, StripOfAnotherWidthIsRefused) {
  Bytes a = cjpeg_file(dir, "-quality 80");
  Bytes file = strip_file(page_entries(64, 33, 8, 1, 1, 7, 33), {a});
  Rows got = page(file);
  EXPECT_TRUE(reported(-3, "RstReadAndDecodeCodeTiles::next_link() -  header of tile or strip is invalid."));
  EXPECT_TRUE(got.empty() || got.size() == 33u);
}

// JFIF, JPEG-fax and bare files through format detection; page 2 of a
// JPEG file, which has one page, is refused as past the end of the file.
TEST_F(JpegPages, JpegFilesReadThroughDetection) {
  Bytes jfif = cjpeg_file(dir, "-quality 75 -sample 2x2", "rose.ppm");
  Decoded want = libjpeg_decode(jfif);
  Bytes bare = jfif;
  size_t app0 = marker_at(bare, 0xE0);
  bare.erase(bare.begin() + long(app0), bare.begin() + long(app0 + 2 + (bare[app0 + 2] << 8 | bare[app0 + 3])));
  Bytes fax = bare;
  fax.insert(fax.begin() + 2, {0xFF, 0xE1, 0, 12, 'G', '3', 'F', 'A', 'X', 0, 0x07, 0xCA, 0, 200});
  for (const Bytes* file : {&jfif, &bare, &fax}) {
    RstHeader h;
    Rows got = page(*file, 1, &h);
    EXPECT_EQ(h.width, 70);
    EXPECT_EQ(h.samples_per_pixel, 3);
    EXPECT_LE(max_difference(got, rows_of(want)), 1);
    status.clear();
    EXPECT_TRUE(page(*file, 2).empty());
    EXPECT_TRUE(reported(-206, "RstReadRaster::create() - page past the end of the file"));
  }
}

}  // namespace

namespace {

// Gray and RGB files through the decode_page harness equal djpeg's accurate
// decode without smoothing.
TEST_F(JpegPages, HarnessEqualsDjpeg) {
  for (const char* make :
       {"cjpeg -grayscale -quality 85 -outfile c.jpg rose.ppm", "cjpeg -rgb -quality 85 -outfile c.jpg rose.ppm",
        "cjpeg -quality 70 -outfile c.jpg gray.pgm"}) {
    SCOPED_TRACE(make);
    sh(make);
    expect_harness_near_djpeg("", 1);
  }
}

// Colour files through the harness's --rgb option equal djpeg's RGB output
// of the accurate integer transform without smoothing, within 3, for every
// sampling and two qualities; without the option the page stays YCbCr.
TEST_F(JpegPages, HarnessRgbOptionEqualsDjpegRgb) {
  sh("convert -size 97x61 plasma:fractal -seed 9 -depth 8 plasma.ppm && convert -size 64x48 xc: +noise Random "
     "-depth 8 noise.ppm");
  for (const char* picture : {"rose", "plasma", "noise"}) {
    for (const char* sampling : {"1x1", "2x1", "2x2"}) {
      for (const char* quality : {"75", "95"}) {
        SCOPED_TRACE(std::string(picture) + " " + sampling + " q" + quality);
        sh(std::string("cjpeg -quality ") + quality + " -sample " + sampling + " -outfile c.jpg " + picture + ".ppm");
        expect_harness_near_djpeg(" --rgb", 3);
      }
    }
  }
  ASSERT_EQ(harness("", "plain.pam"), 0);
  std::vector<uint8_t> plain = file_bytes(at("plain.pam"));
  EXPECT_NE(std::string(plain.begin(), plain.end()).find("TUPLTYPE YCbCr"), std::string::npos);
}

// Files cut short (1 to 10 bytes and 10 % to 90 % missing), progressive and
// baseline, with and without restart markers, through the harness: the page
// equals libjpeg's decode of the same bytes (djpeg's library, block
// smoothing off) within the harness's JPEG tolerance, every scan received
// shown and the blocks past the cut grey; the exit code is 3 exactly when
// djpeg warns (its exit code 2), else 0. Where djpeg fails (a cut within a
// scan header, or in the frame header) ours ends clearly too.
TEST_F(JpegPages, CutFilesDecodeAsDjpegAndWarnWhenItDoes) {
  sh("convert -seed 3 -size 160x120 plasma:fractal -depth 8 plasma.ppm");
  struct Case {
    const char* options;
    bool colour;
  } cases[] = {{"-progressive", true}, {"-progressive -restart 1", true}, {"-progressive -grayscale", false},
               {"-sample 2x2", true},  {"-sample 2x2 -restart 2", true},  {"-grayscale -restart 3B", false},
               {"-sample 1x1", true}};
  // Every cut file is written first; djpeg reads them in one shell loop and
  // the harness in one run, and each is then checked on its own.
  struct Cut {
    const Case* c;
    size_t missing;
    Bytes bytes;
  };
  std::vector<Cut> cuts;
  std::vector<HarnessCall> calls;
  std::string names;
  for (const Case& c : cases) {
    sh(std::string("cjpeg -quality 85 ") + c.options + " -outfile whole.jpg plasma.ppm");
    Bytes whole = file_bytes(at("whole.jpg"));
    std::vector<size_t> missing;
    for (size_t n = 1; n <= 10; ++n) missing.push_back(n);
    for (size_t tenth = 1; tenth <= 9; ++tenth) missing.push_back(whole.size() * tenth / 10);
    for (size_t n : missing) {
      const std::string i = std::to_string(cuts.size());
      cuts.push_back({&c, n, Bytes(whole.begin(), whole.end() - long(n))});
      write_bytes(at("c" + i + ".jpg"), cuts.back().bytes);
      calls.push_back(
          {std::string(c.colour ? "--rgb " : "") + at("c" + i + ".jpg") + " 1 " + at("got" + i + ".pnm"), "/dev/null"});
      names += " c" + i + ".jpg";
    }
  }
  // djpeg's exit code on each file, one a line.
  sh("for f in" + names + "; do djpeg -outfile /dev/null $f 2>/dev/null; echo $? >>djpeg_codes.txt; done");
  std::vector<int> djpeg_codes;
  {
    std::ifstream in(at("djpeg_codes.txt"));
    for (int code; in >> code;) djpeg_codes.push_back(code);
  }
  ASSERT_EQ(djpeg_codes.size(), cuts.size());
  const std::vector<int> codes = harness_each(dir, calls);
  ASSERT_EQ(codes.size(), cuts.size());
  for (size_t i = 0; i < cuts.size(); ++i) {
    const Case& c = *cuts[i].c;
    SCOPED_TRACE(std::string(c.options) + ", " + std::to_string(cuts[i].missing) + " bytes missing");
    const int djpeg = djpeg_codes[i], rc = codes[i];
    ASSERT_LE(djpeg, 2) << "djpeg ended by a signal";
    Decoded want = libjpeg_decode(cuts[i].bytes, 1, c.colour);
    if (djpeg == 1) {
      // Cut within a segment djpeg needs: it fails; ours ends clearly,
      // refused or with the scans received and the cut announced.
      EXPECT_EQ(want.status, 0);
      EXPECT_TRUE(rc == 2 || rc == 3) << rc;
      continue;
    }
    ASSERT_EQ(want.status, 1);
    EXPECT_EQ(rc, djpeg == 2 ? 3 : 0);
    Pnm got;
    ASSERT_TRUE(read_pnm(at("got" + std::to_string(i) + ".pnm"), got));
    ASSERT_EQ(got.data.size(), want.samples.size());
    int d = 0;
    for (size_t k = 0; k < got.data.size(); ++k) d = std::max(d, std::abs(int(got.data[k]) - int(want.samples[k])));
    EXPECT_LE(d, c.colour ? 3 : 1);
  }
}

// Frames other than baseline and progressive are refused by name: extended
// sequential here, which cjpeg writes for tables too coarse for baseline.
TEST_F(JpegPages, OtherFrameKindsAreRefusedByName) {
  struct Case {
    const char* make;
    const char* said;
  } cases[] = {
      {"cjpeg -quality 3 -outfile c.jpg rose.ppm",
       "error -14: RstReadJPEG::create() - frame SOF1 (extended sequential) is not read"},
      {"cjpeg -arithmetic -outfile c.jpg rose.ppm",
       "error -14: RstReadJPEG::check_header() - frame SOF9 (arithmetic extended sequential) is not read"},
      {"cjpeg -arithmetic -progressive -outfile c.jpg rose.ppm",
       "error -14: RstReadJPEG::check_header() - frame SOF10 (arithmetic progressive) is not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.make);
    sh(c.make);
    EXPECT_EQ(harness("", "got.pnm", "err.txt"), 2);
    std::vector<uint8_t> err = file_bytes(at("err.txt"));
    std::string said(err.begin(), err.end());
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
}

}  // namespace
