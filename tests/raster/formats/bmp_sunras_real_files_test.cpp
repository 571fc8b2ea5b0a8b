// BMP and Sun raster files written by netpbm and ImageMagick in the test run,
// and RLE4 files made by hand, read through format detection by the
// decode_page harness and compared pixel for pixel with bmptopnm, rasttopnm
// or ImageMagick; files the peers refuse are refused or read with warnings
// here too, never shown as something else.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>

#include "bmp_sunras_support.h"
#include "png_support.h"
#include "tests/support/made_once.h"
#include "tests/support/simple_command.h"

namespace {

std::string pnm_text(int type, uint32_t w, uint32_t h, const Rows& rows) {
  std::ostringstream head;
  head << 'P' << type << '\n' << w << ' ' << h << '\n';
  if (type != 4) head << "255\n";
  std::string text = head.str();
  for (const auto& r : rows) text.append(r.begin(), r.end());
  return text;
}

// Many colours, so that 24-bit writers keep them and pnmquant has work.
Rows rich_rows(uint32_t w, uint32_t h) {
  Rows rows(h, std::vector<uint8_t>(w * 3));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t i = 0; i < w * 3; ++i) rows[y][i] = uint8_t((i * 53 + y * 97 + (i % 3) * y * 7) & 0xFF);
  return rows;
}

// Every pixel of a PBM, PGM or PPM as 8-bit RGB (PBM's 1 is black), so that
// a peer writing PBM for a black and white palette compares with our RGB.
std::vector<uint8_t> rgb_pixels(const Pnm& p) {
  std::vector<uint8_t> out;
  for (const auto& row : p.rows) {
    for (uint32_t x = 0; x < p.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        uint32_t v = 0;
        if (p.type == 4) v = row[x] ? 0 : 255;
        else if (p.type == 5) v = row[x] * 255 / p.maxval;
        else v = row[3 * x + c] * 255 / p.maxval;
        out.push_back(uint8_t(v));
      }
    }
  }
  return out;
}

struct Header {
  uint32_t header_size = 0, bits = 0, compression = 0;
};

// The info header fields of a BMP file that say which kind of file a peer wrote.
Header bmp_header(const std::vector<uint8_t>& f) {
  Header h;
  if (f.size() < 34) return h;
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | f[at + size_t(i)];
    return v;
  };
  h.header_size = le(14, 4);
  h.bits = h.header_size == 12 ? le(24, 2) : le(28, 2);
  h.compression = h.header_size == 12 ? 0 : le(30, 4);
  return h;
}

class BmpSunrasRealFiles : public PageTest {
 protected:
  void SetUp() override { dir = temp_dir(); }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Sources of width w linked into the case's folder: g1.pbm, g8.pgm,
  // rgb.ppm and q2/q16/q256.ppm, the RGB image cut down to that many
  // colours, with their GIF copies q2/q16/q256.gif. ImageMagick writes its
  // palette files from the GIF copies: it reads them as palette images,
  // where it quantizes a PPM again for -type palette, a second of work a
  // file.
  void sources(uint32_t w, uint32_t h) {
    const std::string& made = sources_of(w, h);
    ASSERT_FALSE(made.empty()) << "the peer tools could not make the sources";
    for (const auto& entry : std::filesystem::directory_iterator(made)) {
      const std::string link = dir + "/" + entry.path().filename().string();
      std::error_code failed;
      std::filesystem::remove(link, failed);
      std::filesystem::create_symlink(entry.path(), link, failed);
      ASSERT_FALSE(failed) << link;
    }
    sources_ = made;
  }
  // The folder of the sources of that size, made once for the test runs
  // (pk::test::MadeOnce); empty when a tool failed.
  static const std::string& sources_of(uint32_t w, uint32_t h) {
    static std::map<std::pair<uint32_t, uint32_t>, std::string> of;
    auto found = of.find({w, h});
    if (found != of.end()) return found->second;
    const std::string g1 = pnm_text(4, w, h, bilevel_rows(w, h)), g8 = pnm_text(5, w, h, byte_rows(w, h, 1, 5)),
                      rgb = pnm_text(6, w, h, rich_rows(w, h));
    // The three side by side; any that fails fails the set-up.
    const std::string quantize = "pids=; for n in 2 16 256; do (" + quantize_command("$n", "rgb.ppm", "q$n.ppm") +
                                 " && pamtogif q$n.ppm > q$n.gif) & pids=\"$pids $!\"; done; for p in $pids; do "
                                 "wait $p || exit 1; done";
    std::string error;
    const std::string made = pk::test::MadeOnce(
        PK_MADE_ONCE_DIR, "bmp_sunras_sources_" + std::to_string(w) + "x" + std::to_string(h), g1 + g8 + rgb + quantize,
        [&](const std::string& folder, std::string* why) {
          write_bytes(folder + "/g1.pbm", std::vector<uint8_t>(g1.begin(), g1.end()));
          write_bytes(folder + "/g8.pgm", std::vector<uint8_t>(g8.begin(), g8.end()));
          write_bytes(folder + "/rgb.ppm", std::vector<uint8_t>(rgb.begin(), rgb.end()));
          if (run("cd '" + folder + "' && { " + quantize + "; } 2>/dev/null")) return true;
          *why = "the quantized sources were not made";
          return false;
        },
        &error);
    return of[{w, h}] = made;
  }
  bool sh(const std::string& command) { return run("cd " + dir + " && (" + command + ") >/dev/null 2>&1"); }
  // The writers side by side, once for the test runs (pk::test::MadeOnce,
  // `kind` naming the set): command i runs in the folder j<i> beside the
  // sources of the last sources() call, leaves its exit code there in rc,
  // and `peer` (a command writing PNM to standard output) reads the file
  // `name` it wrote into peer.pnm. Then one run of the harness decodes every
  // file into decoded.pnm in the case's folder j<i>, its messages in
  // stderr.txt. The folder of each, "j<i>/".
  std::vector<std::string> made_each(const std::string& kind, const std::vector<std::string>& commands,
                                     const std::string& name, const std::string& peer) {
    std::string recipe = sources_ + "\n" + name + "\n" + peer + "\n", jobs;
    std::vector<std::string> folders;
    for (size_t i = 0; i < commands.size(); ++i) {
      const std::string folder = "j" + std::to_string(i) + "/";
      folders.push_back(folder);
      recipe += commands[i] + "\n";
      jobs += " (mkdir " + folder + " && cd " + folder + " && ln -s '" + sources_ + "'/* . && { (" + commands[i] +
              ") >/dev/null 2>&1; echo $? > rc; } && " + peer + " " + name +
              " > peer.pnm 2>/dev/null; find . -type l -delete) &";
    }
    std::string error;
    made_ = pk::test::MadeOnce(
        PK_MADE_ONCE_DIR, "bmp_sunras_" + kind, recipe,
        [&](const std::string& folder, std::string* why) {
          if (!run("cd '" + folder + "' || exit 1;" + jobs + " wait")) {
            *why = "the writers could not be run";
            return false;
          }
          // A writer or peer that failed is not kept: the next run tries
          // it again.
          for (size_t i = 0; i < commands.size(); ++i) {
            const std::string j = folder + "/" + folders[i];
            if (file_bytes(j + "rc") != std::vector<uint8_t>{'0', '\n'} || file_bytes(j + "peer.pnm").empty()) {
              *why = commands[i] + " or " + peer + " failed";
              return false;
            }
          }
          return true;
        },
        &error);
    EXPECT_FALSE(made_.empty()) << error;
    std::vector<HarnessCall> calls;
    for (const std::string& folder : folders) {
      std::filesystem::create_directories(dir + "/" + folder);
      calls.push_back({made_ + "/" + folder + name + " 1 " + dir + "/" + folder + "decoded.pnm",
                       dir + "/" + folder + "stderr.txt"});
    }
    codes = harness_each(dir, calls);
    EXPECT_EQ(codes.size(), calls.size());
    codes.resize(calls.size(), -1);
    return folders;
  }
  // A file of made_each's folders, by its name below them.
  std::vector<uint8_t> made_bytes(const std::string& name) { return file_bytes(made_ + "/" + name); }
  // The exit code the command of made_each left in `folder`.
  std::string exit_code(const std::string& folder) {
    std::vector<uint8_t> rc = made_bytes(folder + "rc");
    return std::string(rc.begin(), rc.end());
  }
  // The harness's pixels of the file of made_each's `i`th folder equal the
  // peer's, without a message.
  void expect_made_same(size_t i, const std::string& folder) {
    std::vector<uint8_t> err = bytes_of(folder + "stderr.txt");
    std::string said(err.begin(), err.end());
    ASSERT_EQ(codes[i], 0) << said;
    EXPECT_EQ(said, "");
    std::vector<uint8_t> want = rgb_pixels(parse_pnm(made_bytes(folder + "peer.pnm")));
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(rgb_pixels(parse_pnm(bytes_of(folder + "decoded.pnm"))) == want);
  }
  std::vector<int> codes;  // the harness's exit codes of made_each's files
  std::vector<uint8_t> bytes_of(const std::string& name) { return file_bytes(dir + "/" + name); }

  // decode_page's exit code on the first page of `name`, its pixels in `out`
  // and what it wrote to stderr in `said`.
  int decode(const std::string& name, std::vector<uint8_t>& out, std::string& said) {
    std::string target = dir + "/decoded.pnm";
    std::remove(target.c_str());
    int rc = pk::test::System(
        (harness_path() + " " + dir + "/" + name + " 1 " + target + " 2>" + dir + "/stderr.txt").c_str());
    rc = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::vector<uint8_t> err = bytes_of("stderr.txt");
    said.assign(err.begin(), err.end());
    if (rc == 0) out = rgb_pixels(parse_pnm(bytes_of("decoded.pnm")));
    return rc;
  }
  // The peer's pixels of `name`: `peer` is a command writing PNM to standard
  // output, reading the file named at its {} or else named last.
  std::vector<uint8_t> peer_pixels(std::string peer, const std::string& name) {
    size_t at = peer.find("{}");
    if (at == std::string::npos) peer += " " + name;
    else peer.replace(at, 2, name);
    return rgb_pixels(parse_pnm(command_output("cd " + dir + " && " + peer + " 2>/dev/null")));
  }
  void expect_same(const std::string& name, const std::string& peer) {
    std::vector<uint8_t> ours;
    std::string said;
    ASSERT_EQ(decode(name, ours, said), 0) << said;
    EXPECT_EQ(said, "");
    std::vector<uint8_t> want = peer_pixels(peer, name);
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(ours == want);
  }

  std::string dir, sources_, made_;
};

TEST_F(BmpSunrasRealFiles, BmpFilesEqualBmptopnm) {
  struct Case {
    const char* command;  // writes out.bmp
    Header header;        // what the peer wrote
    bool width_of_4;      // RLE8 by ImageMagick: only at widths of multiples of 4
  } cases[] = {
      {"ppmtobmp -bpp 1 g1.pbm > out.bmp", {40, 1, 0}, false},
      {"ppmtobmp -bpp 1 q2.ppm > out.bmp", {40, 1, 0}, false},
      {"ppmtobmp -bpp 4 q16.ppm > out.bmp", {40, 4, 0}, false},
      {"ppmtobmp -bpp 8 q256.ppm > out.bmp", {40, 8, 0}, false},
      {"ppmtobmp -bpp 24 rgb.ppm > out.bmp", {40, 24, 0}, false},
      {"ppmtobmp -os2 -bpp 1 g1.pbm > out.bmp", {12, 1, 0}, false},
      {"ppmtobmp -os2 -bpp 4 q16.ppm > out.bmp", {12, 4, 0}, false},
      {"ppmtobmp -os2 -bpp 8 q256.ppm > out.bmp", {12, 8, 0}, false},
      {"ppmtobmp -os2 -bpp 24 rgb.ppm > out.bmp", {12, 24, 0}, false},
      {"/usr/bin/convert q2.gif -type palette bmp3:out.bmp", {40, 1, 0}, false},
      {"/usr/bin/convert q16.gif -type palette bmp3:out.bmp", {40, 4, 0}, false},
      {"/usr/bin/convert q256.gif -type palette -compress None bmp3:out.bmp", {40, 8, 0}, false},
      {"/usr/bin/convert rgb.ppm bmp3:out.bmp", {40, 24, 0}, false},
      {"/usr/bin/convert g8.pgm bmp3:out.bmp", {40, 24, 0}, false},
      {"/usr/bin/convert rgb.ppm bmp:out.bmp", {124, 24, 0}, false},
      {"/usr/bin/convert rgb.ppm bmp2:out.bmp", {12, 24, 0}, false},
      {"/usr/bin/convert q256.gif -type palette -compress RLE bmp3:out.bmp", {40, 8, 1}, true},
  };
  for (uint32_t width : {45u, 48u}) {
    sources(width, 19);
    std::vector<const Case*> run_here;
    std::vector<std::string> commands;
    for (const Case& c : cases)
      if (!c.width_of_4 || width % 4 == 0) {
        run_here.push_back(&c);
        commands.push_back(c.command);
      }
    std::vector<std::string> folders = made_each("bmp_" + std::to_string(width), commands, "out.bmp", "bmptopnm");
    for (size_t i = 0; i < run_here.size(); ++i) {
      const Case& c = *run_here[i];
      SCOPED_TRACE(std::string(c.command) + " at width " + std::to_string(width));
      ASSERT_EQ(exit_code(folders[i]), "0\n");
      const std::string out = folders[i] + "out.bmp";
      Header h = bmp_header(made_bytes(out));
      EXPECT_EQ(h.header_size, c.header.header_size);
      EXPECT_EQ(h.bits, c.header.bits);
      EXPECT_EQ(h.compression, c.header.compression);
      expect_made_same(i, folders[i]);
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

// ImageMagick codes an RLE8 row with its pad bytes as pixels past the row
// end, up to the row's end-of-line. bmptopnm refuses such rows at widths that
// are no multiple of 4; they read as the uncompressed file of the same
// picture does with bmptopnm, and as the compressed one where bmptopnm reads
// it, without a warning.
TEST_F(BmpSunrasRealFiles, Rle8RowsCodedPastTheWidthEqualBmptopnm) {
  for (uint32_t width : {1u, 45u, 211u, 212u}) {
    SCOPED_TRACE("width " + std::to_string(width));
    sources(width, 19);
    ASSERT_TRUE(sh("/usr/bin/convert q256.gif -type palette -compress RLE bmp3:out.bmp"));
    ASSERT_TRUE(sh("/usr/bin/convert q256.gif -type palette -compress None bmp3:plain.bmp"));
    EXPECT_EQ(bmp_header(bytes_of("out.bmp")).compression, 1u);
    EXPECT_EQ(bmp_header(bytes_of("plain.bmp")).compression, 0u);
    std::vector<uint8_t> ours;
    std::string said;
    ASSERT_EQ(decode("out.bmp", ours, said), 0) << said;
    EXPECT_EQ(said, "");
    std::vector<uint8_t> want = peer_pixels("bmptopnm", "plain.bmp");
    ASSERT_EQ(want.size(), size_t(width) * 19 * 3);
    EXPECT_TRUE(ours == want);
    EXPECT_EQ(sh("bmptopnm out.bmp"), width % 4 == 0);
    if (width % 4 == 0) expect_same("out.bmp", "bmptopnm");
  }
  EXPECT_TRUE(status.errors().empty());
}

// RLE4 made by hand: odd runs, absolute runs of odd and even lengths with
// their word padding, every row complete (bmptopnm takes no deltas); and a
// file with deltas, a row end inside a row and a jump over rows, checked
// with ImageMagick, which skips as we do.
TEST_F(BmpSunrasRealFiles, HandMadeRle4EqualsPeers) {
  BmpSpec s;
  s.width = 7;
  s.bits = 4;
  s.compression = 2;
  s.palette = {0x000000, 0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff, 0xff00ff, 0xffffff,
               0x808080, 0x800000, 0x008000, 0x000080, 0x808000, 0x008080, 0x800080, 0xc0c0c0};
  s.height = 5;
  s.data = {3, 0x12, 0,    4,    0x34, 0x56, 0, 0,                  // odd run, even absolute run
            7, 0xab, 0,    0,                                       // one run over the row
            0, 3,    0x78, 0x90, 4,    0xcd, 0, 0,                  // odd absolute run, no padding
            0, 5,    0x12, 0x34, 0x50, 0,    2, 0xef, 0, 0,         // absolute run with its pad byte
            1, 0xf0, 0,    3,    0x9a, 0xb0, 3, 0x21, 0, 0, 0, 1};  // pixel by pixel to the end
  write_bytes(dir + "/runs.bmp", bmp_bytes(s));
  expect_same("runs.bmp", "bmptopnm");

  s.height = 6;
  s.data = {3, 0x12, 0, 4, 0x34, 0x56, 0, 0,           //
            1, 0x10, 0, 2, 2,    0,    4, 0xef, 0, 0,  // delta right inside the row
            0, 2,    3, 1,                             // delta: on at column 3 of the next row
            4, 0x77, 0, 0,                             //
            0, 2,    0, 1,                             // delta over a row left zero
            7, 0x5a, 0, 1};
  write_bytes(dir + "/deltas.bmp", bmp_bytes(s));
  EXPECT_FALSE(sh("bmptopnm deltas.bmp"));
  expect_same("deltas.bmp", "/usr/bin/convert {} -depth 8 ppm:-");
}

TEST_F(BmpSunrasRealFiles, SunFilesEqualRasttopnm) {
  struct Case {
    const char* command;   // writes out.ras
    uint32_t type, depth;  // what the peer wrote
  } cases[] = {
      {"pnmtorast -standard g1.pbm > out.ras", 1, 1},
      {"pnmtorast -standard q256.ppm > out.ras", 1, 8},
      {"pnmtorast -standard rgb.ppm > out.ras", 1, 24},
      {"pnmtorast -rle g1.pbm > out.ras", 2, 1},
      {"pnmtorast -rle q256.ppm > out.ras", 2, 8},
      {"/usr/bin/convert rgb.ppm sun:out.ras", 3, 24},
      {"/usr/bin/convert q256.gif -type palette sun:out.ras", 1, 8},
  };
  for (uint32_t width : {45u, 48u}) {
    sources(width, 19);
    std::vector<std::string> commands;
    for (const Case& c : cases) commands.push_back(c.command);
    std::vector<std::string> folders = made_each("sun_" + std::to_string(width), commands, "out.ras", "rasttopnm");
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(std::string(c.command) + " at width " + std::to_string(width));
      ASSERT_EQ(exit_code(folders[i]), "0\n");
      const std::string out = folders[i] + "out.ras";
      std::vector<uint8_t> f = made_bytes(out);
      ASSERT_GE(f.size(), 32u);
      auto be = [&](size_t at) {
        return uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | f[at + 2] << 8 | f[at + 3];
      };
      EXPECT_EQ(be(20), c.type);
      EXPECT_EQ(be(12), c.depth);
      expect_made_same(i, folders[i]);
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

// Sun byte encoding of raw data: runs of three or more as escape, count and
// value, the escape byte itself as escape and zero.
std::vector<uint8_t> sun_encode(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < raw.size();) {
    size_t n = 1;
    while (i + n < raw.size() && raw[i + n] == raw[i] && n < 256) ++n;
    if (n >= 3 || raw[i] == 0x80) {
      if (n < 3) n = 1;
      out.push_back(0x80);
      out.push_back(uint8_t(n - 1));
      if (n > 1 || raw[i] != 0x80) out.push_back(raw[i]);
    } else {
      out.insert(out.end(), n, raw[i]);
    }
    i += n;
  }
  return out;
}

// Depth 32 is a pad byte (ImageMagick puts the alpha there) and three
// colours, blue first in types 1 and 2 and red first in type 3. ImageMagick
// writes type 3 only and pnmtorast no depth 32, so types 1 and 2 are made
// from ImageMagick's file: its colours turned round, then byte-encoded.
TEST_F(BmpSunrasRealFiles, Depth32SunFilesOfEveryTypeEqualRasttopnm) {
  for (uint32_t width : {45u, 48u}) {
    SCOPED_TRACE("width " + std::to_string(width));
    sources(width, 19);
    ASSERT_TRUE(sh("/usr/bin/convert rgb.ppm -alpha set -channel A -evaluate set 40% +channel sun:t3.ras"));
    std::vector<uint8_t> f = bytes_of("t3.ras");
    ASSERT_GE(f.size(), 32u);
    auto be = [&](size_t at) { return uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | f[at + 2] << 8 | f[at + 3]; };
    ASSERT_EQ(be(20), 3u);
    ASSERT_EQ(be(12), 32u);
    ASSERT_EQ(be(28), 0u);
    ASSERT_EQ(f.size(), 32u + size_t(width) * 19 * 4);
    ASSERT_NE(f[32], 0) << "the pad byte carries the alpha";
    std::vector<uint8_t> head(f.begin(), f.begin() + 32), raw(f.begin() + 32, f.end());
    for (size_t p = 0; p < raw.size(); p += 4) std::swap(raw[p + 1], raw[p + 3]);
    std::vector<uint8_t> t1 = head;
    t1[23] = 1;
    t1.insert(t1.end(), raw.begin(), raw.end());
    write_bytes(dir + "/t1.ras", t1);
    std::vector<uint8_t> code = sun_encode(raw), t2 = head;
    t2[23] = 2;
    for (int i = 0; i < 4; ++i) t2[16 + size_t(i)] = uint8_t(code.size() >> (24 - 8 * i));
    t2.insert(t2.end(), code.begin(), code.end());
    write_bytes(dir + "/t2.ras", t2);
    std::vector<uint8_t> want = rgb_pixels(parse_pnm(bytes_of("rgb.ppm")));
    for (const char* name : {"t1.ras", "t2.ras", "t3.ras"}) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(peer_pixels("rasttopnm", name) == want);
      expect_same(name, "rasttopnm");
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

}  // namespace
