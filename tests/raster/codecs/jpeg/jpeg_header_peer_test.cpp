// JPEG files made by cjpeg, exiftool, wrjpgcom and ImageMagick in the test
// run: what the header parse reads up to the first SOS equals what libjpeg
// traces for the same file (djpeg -verbose -verbose), and the densities the
// tools set read as the resolution they stand for.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "../jpeg_stream_builder.h"
#include "raster/codecs/jpeg/rst_read_jfif_header.h"
#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/rst_status_recorder.h"
#include "tests/support/simple_command.h"

namespace {

// The header fields libjpeg traces, or that the parse found, in one form.
struct Trace {
  // One entry per table in file order. A table defined twice gives two entries, so both sides must
  // list repeats alike.
  std::vector<std::pair<int, std::vector<unsigned>>> quantization;  // id, natural order
  // The first number holds the class in its high four bits and the id in the low four: AC table 0
  // is 0x10. Only the 16 code length counts are compared, not the symbols.
  std::vector<std::pair<int, std::vector<unsigned>>> huffman;       // class and id, BITS
  int width = 0, height = 0;
  std::vector<std::string> frame_components;  // "id HxV q"
  int restart = 0;
  std::vector<std::string> scan_components;  // "id dc ac"
  // Stays empty when no scan header was traced, which cannot equal a parsed header's four numbers.
  std::string spectral;                      // "Ss Se Ah Al"
  // Compares each field, vectors in order, so a field added here must be filled by both
  // djpeg_trace() and parsed_trace().
  bool operator==(const Trace&) const = default;
};

// gtest prints a Trace through this when a comparison fails. Tables appear only as counts, so two
// traces that differ just in table values print the same line.
std::ostream& operator<<(std::ostream& os, const Trace& t) {
  os << "q" << t.quantization.size() << " h" << t.huffman.size() << " " << t.width << "x" << t.height << " [";
  for (const auto& c : t.frame_components) os << c << ";";
  os << "] dri " << t.restart << " [";
  for (const auto& c : t.scan_components) os << c << ";";
  return os << "] " << t.spectral;
}

// libjpeg's trace up to the end of the first scan header.
Trace djpeg_trace(const std::string& path) {
  // The option is given twice because libjpeg prints table contents only at trace level 2. The
  // decoded picture itself is thrown away.
  std::istringstream lines(shell_output("djpeg -verbose -verbose -outfile /dev/null '" + path + "'"));
  Trace t;
  // Table ids of DQT are printed in decimal, those of DHT in hex. Frame and scan components both
  // start with "Component N:", and what follows, "2hx2v" or "dc=0", tells them apart.
  std::regex dqt(R"(Define Quantization Table (\d+)\s+precision)"), dht(R"(Define Huffman Table 0x([0-9a-f]+))"),
      sof(R"(Start Of Frame 0x[0-9a-f]+: width=(\d+), height=(\d+))"), fc(R"(Component (\d+): (\d+)hx(\d+)v q=(\d+))"),
      dri(R"(Define Restart Interval (\d+))"), sc(R"(Component (\d+): dc=(\d+) ac=(\d+))"),
      ss(R"(Ss=(\d+), Se=(\d+), Ah=(\d+), Al=(\d+))");
  // Takes whole lines from the same stream as the main loop, so the number rows under a table
  // heading are used up here. At the end of the output it returns fewer than count, which then
  // shows as a mismatch.
  auto numbers = [&](int count) {
    std::vector<unsigned> v;
    std::string line;
    while (int(v.size()) < count && std::getline(lines, line)) {
      std::istringstream row(line);
      unsigned n;
      while (row >> n) v.push_back(n);
    }
    return v;
  };
  std::string line;
  bool in_scan = false;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, dqt)) {
      int id = std::stoi(m[1]);
      t.quantization.push_back({id, numbers(64)});
    } else if (std::regex_search(line, m, dht)) {
      // Base 16 turns "10" into 16, the same value as the class and id byte 0x10 in the file.
      int id = std::stoi(m[1], nullptr, 16);
      t.huffman.push_back({id, numbers(16)});
    } else if (std::regex_search(line, m, sof)) {
      t.width = std::stoi(m[1]);
      t.height = std::stoi(m[2]);
    } else if (std::regex_search(line, m, fc)) {
      t.frame_components.push_back(std::string(m[1]) + " " + std::string(m[2]) + "x" + std::string(m[3]) + " " +
                                   std::string(m[4]));
    } else if (std::regex_search(line, m, dri)) {
      t.restart = std::stoi(m[1]);
    } else if (line.find("Start Of Scan") != std::string::npos) {
      in_scan = true;
    } else if (in_scan && std::regex_search(line, m, sc)) {
      t.scan_components.push_back(std::string(m[1]) + " " + std::string(m[2]) + " " + std::string(m[3]));
    } else if (in_scan && std::regex_search(line, m, ss)) {
      t.spectral = std::string(m[1]) + " " + std::string(m[2]) + " " + std::string(m[3]) + " " + std::string(m[4]);
      // A progressive file has more scans, with tables between them. The parse ends at the first
      // SOS, so anything traced later would have no counterpart.
      break;
    }
  }
  return t;
}

// Writes the parsed fields in the very form djpeg_trace() builds, so the strings must match to the
// space.
Trace parsed_trace(const RstReadJPEGHeader& h) {
  Trace t;
  for (const auto& segment : h.quantization_segments().segments())
    for (const auto& data : segment->tables) {
      // The call hands over a table made for the caller, so it is held here and freed at the end
      // of each turn.
      std::unique_ptr<RstJPEGQTable> table(data.quantization_table());
      std::vector<unsigned> v(table->values(), table->values() + 64);
      t.quantization.push_back({data.id(), v});
    }
  for (const auto& segment : h.huffman_segments().segments())
    for (const auto& data : segment->tables)
      t.huffman.push_back({data.class_and_id, std::vector<unsigned>(data.bits.begin(), data.bits.end())});
  const RstJPEGMarkerFrameHeader& f = h.frame_header();
  t.width = f.samples_per_line;
  t.height = f.lines;
  // Sampling factors share one byte, horizontal in the high half: 0x21 becomes "2x1".
  for (const auto& c : f.components)
    t.frame_components.push_back(std::to_string(c.id) + " " + std::to_string(c.sampling_factors >> 4) + "x" +
                                 std::to_string(c.sampling_factors & 15) + " " +
                                 std::to_string(c.quantization_table_id));
  t.restart = h.restart_interval().interval;
  const RstJPEGMarkerScanHeader& s = h.scan_header();
  // The DC table is in the high half of the byte, the AC table in the low half: 0x11 becomes "1
  // 1".
  for (const auto& c : s.components)
    t.scan_components.push_back(std::to_string(c.selector) + " " + std::to_string(c.table_selectors >> 4) + " " +
                                std::to_string(c.table_selectors & 15));
  t.spectral = std::to_string(s.spectral_start) + " " + std::to_string(s.spectral_end) + " " +
               std::to_string(s.approximation >> 4) + " " + std::to_string(s.approximation & 15);
  return t;
}

class JpegHeaderPeer : public RstStatusTest {
 protected:
  // One picture serves the whole suite. Its sides differ, so swapped width and height would show,
  // and neither is a multiple of 8, so the last blocks are partly filled.
  static void SetUpTestSuite() {
    dir = new std::string(jpeg_temp_dir());
    // The result is only stored here; each test asserts it before using the picture.
    ok = make_picture(*dir + "/plasma.ppm", "plasma:", 61, 45);
  }
  static void TearDownTestSuite() {
    // The directory goes first, since the command still needs the path in dir.
    shell("rm -rf '" + *dir + "'");
    delete dir;
  }
  static std::string* dir;
  static bool ok;
};
std::string* JpegHeaderPeer::dir = nullptr;
bool JpegHeaderPeer::ok = false;

TEST_F(JpegHeaderPeer, CjpegFilesParseAsLibjpegTracesThem) {
  ASSERT_TRUE(ok) << "ImageMagick's convert made no test picture";
  // Each option set overwrites the same out.jpg. A plain restart number counts MCU rows, one with
  // B counts MCUs.
  const char* options[] = {"",
                           "-grayscale",
                           "-sample 1x1",
                           "-sample 2x1",
                           "-sample 2x2",
                           "-sample 4x1",
                           "-restart 1",
                           "-restart 3B",
                           "-optimize",
                           "-progressive",
                           "-quality 30 -sample 2x2,1x1,1x1 -restart 2"};
  for (const char* o : options) {
    std::string path = *dir + "/out.jpg";
    ASSERT_TRUE(shell(std::string("cjpeg ") + o + " -outfile '" + path + "' '" + *dir + "/plasma.ppm'")) << o;
    Trace expected = djpeg_trace(path);
    // Guards the comparison: had djpeg traced nothing, the width would be 0 and the test stops
    // here.
    ASSERT_EQ(expected.width, 61) << o;
    Bytes file = file_bytes_of(path);
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstReadJFIFHeader h(&in);
    EXPECT_EQ(*h.status(), 1) << o;
    EXPECT_EQ(parsed_trace(h), expected) << o;
    EXPECT_EQ(h.rst_header()->samples_per_pixel, std::string(o) == "-grayscale" ? 1 : 3) << o;
    // cjpeg writes an aspect ratio of 1:1 (units 0): no resolution, a warning.
    EXPECT_EQ(h.x_resolution(), 0u) << o;
    // The whole list is compared, so a second report or one with another code fails too.
    EXPECT_EQ(status.messages(), (std::vector<RstReport>{{100, "RstReadJFIFAppMarker::read_JFIF_segment()"}})) << o;
    // Reports pile up over the loop; without this the next option would find two.
    status.clear();
  }
}

TEST_F(JpegHeaderPeer, DensitiesAndCommentsSetByTools) {
  ASSERT_TRUE(ok);
  std::string base = *dir + "/base.jpg";
  ASSERT_TRUE(shell("cjpeg -outfile '" + base + "' '" + *dir + "/plasma.ppm'"));
  struct Case {
    const char* name;
    std::string command;  // makes out.jpg
    // Expected dots per inch. 40 per cm is 101.6, rounded to 102, and 39 per cm is 99.06, rounded
    // to 99; the unequal pair would also reveal swapped axes.
    uint32_t x, y;
  } cases[] = {
      {"exiftool, dots per cm",
       "exiftool -q -JFIF:ResolutionUnit=cm -JFIF:XResolution=40 -JFIF:YResolution=39 -o '" + *dir + "/out.jpg' '" +
           base + "'",
       102, 99},
      {"convert, dots per inch",
       "/usr/bin/convert '" + *dir + "/plasma.ppm' -units PixelsPerInch -density 200 '" + *dir + "/out.jpg'", 200, 200},
  };
  for (const Case& c : cases) {
    // exiftool -o refuses to write over an existing file, and an old one must not pass for the
    // result of this case.
    shell("rm -f '" + *dir + "/out.jpg'");
    ASSERT_TRUE(shell(c.command)) << c.name;
    Bytes file = file_bytes_of(*dir + "/out.jpg");
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstReadJFIFHeader h(&in);
    EXPECT_EQ(*h.status(), 1) << c.name;
    EXPECT_EQ(h.x_resolution(), c.x) << c.name;
    EXPECT_EQ(h.y_resolution(), c.y) << c.name;
  }
  // Two comments: the later one is kept.
  std::string one = *dir + "/one.jpg", two = *dir + "/two.jpg";
  ASSERT_EQ(pk::test::System(("wrjpgcom -comment 'first note' '" + base + "' > '" + one + "'").c_str()), 0);
  // wrjpgcom keeps existing comments and puts the new one after them, so two.jpg holds both in
  // this order.
  ASSERT_EQ(pk::test::System(("wrjpgcom -comment 'second note' '" + one + "' > '" + two + "'").c_str()), 0);
  Bytes file = file_bytes_of(two);
  ByteArrayInputStorage in(file.data(), int32_t(file.size()));
  RstReadJFIFHeader h(&in);
  EXPECT_EQ(*h.status(), 1);
  EXPECT_EQ(std::string(h.comment().payload.begin(), h.comment().payload.end()), "second note");
}

}  // namespace
