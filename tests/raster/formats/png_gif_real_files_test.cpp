// PNG and GIF files written by netpbm, ImageMagick and gifbuild in the test
// run, read through our readers and compared with the peers' decoders:
// pngtopnm and a libpng run for PNG, giflib and giftopnm for GIF.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>

#include "gif_support.h"
#include "png_support.h"
#include "raster/core/rst_owner.h"
#include "raster/formats/rst_read_gif.h"
#include "raster/formats/rst_read_png.h"
#include "tests/support/made_once.h"

namespace {

std::string pnm_text(int type, uint32_t w, uint32_t h, const Rows& rows, int maxval = 255) {
  std::ostringstream head;
  head << 'P' << type << '\n' << w << ' ' << h << '\n';
  if (type != 4) head << maxval << "\n";
  std::string text = head.str();
  for (const auto& r : rows) text.append(r.begin(), r.end());
  return text;
}

void write_pnm(const std::string& path, int type, uint32_t w, uint32_t h, const Rows& rows, int maxval = 255) {
  const std::string text = pnm_text(type, w, h, rows, maxval);
  write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Many colours, one per few pixels, so that no tool picks a palette.
Rows rich_rows(uint32_t w, uint32_t h) {
  Rows rows(h, std::vector<uint8_t>(w * 3));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t i = 0; i < w * 3; ++i) rows[y][i] = uint8_t((i * 53 + y * 97 + (i % 3) * y * 7) & 0xFF);
  return rows;
}

// The sources every case starts from, made once for the test runs
// (pk::test::MadeOnce): g1.pbm, g2/g4/g8/g16.pgm, rgb.ppm and rgb16.ppm,
// q2/q4/q16/q256.ppm (rgb.ppm cut down to that many colours as pnmquant
// does) and GIF copies of q2/q16/q256 by pamtogif. ImageMagick writes its
// palette files from the GIF copies: it reads them as palette images with
// the same colours, where it quantizes a PPM again, a second or two of work
// a file. Empty when a tool failed.
const std::string& suite_sources() {
  static const std::string folder = [] {
    const uint32_t w = 45, h = 19;
    const std::vector<std::pair<std::string, std::string>> written = {
        {"g1.pbm", pnm_text(4, w, h, bilevel_rows(w, h))},
        {"g8.pgm", pnm_text(5, w, h, byte_rows(w, h, 1, 5))},
        {"rgb.ppm", pnm_text(6, w, h, rich_rows(w, h))},
        // 16-bit samples whose low bytes differ from their high bytes.
        {"g16.pgm", pnm_text(5, w, h, byte_rows(w * 2, h, 1, 6), 65535)},
        {"rgb16.ppm", pnm_text(6, w, h, rich_rows(w * 2, h), 65535)},
    };
    std::vector<std::string> commands = {"pnmdepth 3 g8.pgm > g2.pgm", "pnmdepth 15 g8.pgm > g4.pgm",
                                         quantize_command("4", "rgb.ppm", "q4.ppm")};
    for (const std::string n : {"2", "16", "256"})
      commands.push_back(quantize_command(n, "rgb.ppm", "q" + n + ".ppm") + " && pamtogif q" + n + ".ppm > q" + n +
                         ".gif");
    std::string recipe;
    for (const auto& [name, text] : written) recipe += name + "\n" + text;
    for (const std::string& c : commands) recipe += c + "\n";
    std::string error;
    return pk::test::MadeOnce(
        PK_MADE_ONCE_DIR, "real_files_sources", recipe,
        [&](const std::string& dir, std::string* why) {
          for (const auto& [name, text] : written)
            write_bytes(dir + "/" + name, std::vector<uint8_t>(text.begin(), text.end()));
          const int failed = run_side_by_side(dir, commands);
          if (failed >= 0) *why = commands[size_t(failed)] + " failed";
          return failed < 0;
        },
        &error);
  }();
  return folder;
}

class RealFiles : public PageTest {
 protected:
  // A folder of the case's own, with the suite's sources linked in.
  void SetUp() override {
    const std::string& sources = suite_sources();
    ASSERT_FALSE(sources.empty()) << "the peer tools could not make the sources";
    dir = temp_dir();
    const std::string failed = link_files(sources, dir);
    ASSERT_EQ(failed, "") << "could not be linked";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::vector<uint8_t> made(const std::string& command, const std::string& out) {
    if (!run("cd " + dir + " && (" + command + ") 2>/dev/null")) return {};
    return file_bytes(dir + "/" + out);
  }

  const uint32_t w = 45, h = 19;
  std::string dir;
};

TEST_F(RealFiles, PngFilesEqualPngtopnm) {
  struct Case {
    const char* command;   // writes out.png
    const char* pngcheck;  // what pngcheck says the file is
  } cases[] = {
      {"pnmtopng -force g1.pbm > out.png", "1-bit grayscale"},
      {"pnmtopng -force g2.pgm > out.png", "2-bit grayscale"},
      {"pnmtopng -force g4.pgm > out.png", "4-bit grayscale"},
      {"pnmtopng -force g8.pgm > out.png", "8-bit grayscale"},
      {"pnmtopng -force g16.pgm > out.png", "16-bit grayscale"},
      {"pnmtopng -force rgb.ppm > out.png", "24-bit RGB"},
      {"pnmtopng -force rgb16.ppm > out.png", "48-bit RGB"},
      {"pnmtopng q2.ppm > out.png", "1-bit palette"},
      {"pnmtopng q4.ppm > out.png", "2-bit palette"},
      {"pnmtopng q16.ppm > out.png", "4-bit palette"},
      {"pnmtopng q256.ppm > out.png", "8-bit palette"},
      {"pamtopng g8.pgm > out.png", "8-bit grayscale"},
      {"pamtopng rgb16.ppm > out.png", "48-bit RGB"},
      {"convert g8.pgm out.png", "8-bit grayscale"},
      {"convert g16.pgm out.png", "16-bit grayscale"},
      {"convert rgb.ppm PNG24:out.png", "24-bit RGB"},
      {"convert rgb16.ppm PNG48:out.png", "48-bit RGB"},
      {"convert q256.ppm PNG8:out.png", "8-bit palette"},
  };
  // Each command writes out.png in a folder of its own beside the sources,
  // with pngcheck's word on it and pngtopnm's image of it: side by side,
  // once for the test runs (pk::test::MadeOnce).
  std::vector<std::string> commands;
  std::vector<const char*> kinds;
  for (const Case& c : cases)
    for (bool interlaced : {false, true}) {
      std::string command = c.command;
      if (interlaced) {
        size_t at = command.rfind("pnmtopng");
        if (at == std::string::npos) at = command.rfind("pamtopng");
        if (at != std::string::npos) command.insert(at + 8, " -interlace");
        else command.insert(7, " -interlace PNG");
      }
      commands.push_back(command);
      kinds.push_back(c.pngcheck);
    }
  const std::string& sources = suite_sources();
  std::string recipe = sources + "\n", jobs;
  for (size_t i = 0; i < commands.size(); ++i) {
    recipe += commands[i] + "\n";
    const std::string own = "k" + std::to_string(i);
    jobs += " (mkdir " + own + " && cd " + own + " && ln -s '" + sources + "'/* . && (" + commands[i] +
            ") && pngcheck out.png > check.txt; pngtopnm out.png > peer.pnm; find . -type l -delete) 2>/dev/null &";
  }
  std::string error;
  const std::string made = pk::test::MadeOnce(
      PK_MADE_ONCE_DIR, "real_files_png", recipe,
      [&](const std::string& folder, std::string* why) {
        if (!run("cd '" + folder + "' || exit 1;" + jobs + " wait")) {
          *why = "the writers could not be run";
          return false;
        }
        // A writer or peer that failed is not kept: the next run tries it
        // again.
        for (size_t i = 0; i < commands.size(); ++i)
          for (const char* file : {"out.png", "check.txt", "peer.pnm"})
            if (file_bytes(folder + "/k" + std::to_string(i) + "/" + file).empty()) {
              *why = commands[i] + ": no " + file;
              return false;
            }
        return true;
      },
      &error);
  ASSERT_FALSE(made.empty()) << error;
  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(commands[i]);
    const std::string own = made + "/k" + std::to_string(i) + "/";
    const bool interlaced = commands[i].find("-interlace") != std::string::npos;
    std::vector<uint8_t> file = file_bytes(own + "out.png");
    ASSERT_FALSE(file.empty());
    std::vector<uint8_t> check = file_bytes(own + "check.txt");
    std::string said(check.begin(), check.end());
    EXPECT_NE(said.find(std::string(kinds[i]) + ", " + (interlaced ? "interlaced" : "non-interlaced")),
              std::string::npos)
        << said;
    Pnm peer = parse_pnm(file_bytes(own + "peer.pnm"));
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstOwner<RstRead> node(RstReadPNG::create(&in, nullptr));
    ASSERT_TRUE(node);
    EXPECT_EQ(node_samples(node.get()), pnm_samples(peer));
  }
  EXPECT_TRUE(status.errors().empty());
}

// A file gamma of 1.0 is corrected to the screen as pngtopnm -gamma 2.2 does.
TEST_F(RealFiles, PngGammaOneEqualsPngtopnmGamma) {
  std::vector<uint8_t> file = made("pnmtopng -force -gamma 1.0 rgb.ppm > gamma.png", "gamma.png");
  ASSERT_FALSE(file.empty());
  Pnm peer = parse_pnm(command_output("pngtopnm -gamma 2.2 " + dir + "/gamma.png"));
  Pnm plain = parse_pnm(command_output("pngtopnm " + dir + "/gamma.png"));
  ByteArrayInputStorage in(file.data(), int32_t(file.size()));
  RstOwner<RstRead> node(RstReadPNG::create(&in, nullptr));
  ASSERT_TRUE(node);
  auto ours = node_samples(node.get());
  EXPECT_EQ(ours, pnm_samples(peer));
  EXPECT_NE(ours, pnm_samples(plain));
}

// Alpha and tRNS: byte for byte what libpng gives with the same
// transformations; opaque pixels are the source, transparent ones white.
TEST_F(RealFiles, AlphaIsCompositedAsLibpngDoes) {
  Rows mask = byte_rows(w, h, 1, 9);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) mask[y][x] = x % 3 == 0 ? 0 : x % 3 == 1 ? 255 : mask[y][x];
  write_pnm(dir + "/mask.pgm", 5, w, h, mask);
  Pnm q16 = parse_pnm(file_bytes(dir + "/q16.ppm"));
  char colour[64];
  std::snprintf(colour, sizeof colour, "rgb:%02x/%02x/%02x", q16.rows[0][0], q16.rows[0][1], q16.rows[0][2]);
  struct Case {
    std::string name, command;
    bool own;  // our own source and mask: opaque and transparent checked
  } cases[] = {
      {"pngtest", "cp /usr/share/doc/libpng-dev/examples/pngtest.png out.png", false},
      {"gray alpha", "pnmtopng -force -alpha=mask.pgm g8.pgm > out.png", true},
      {"rgba", "pnmtopng -force -alpha=mask.pgm rgb.ppm > out.png", true},
      {"palette tRNS", std::string("pnmtopng -transparent ") + colour + " q16.ppm > out.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = made(c.command, "out.png");
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(run("pngcheck -q " + dir + "/out.png"));
    PngReference ref = png_reference(file);
    ASSERT_TRUE(ref.ok);
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstOwner<RstRead> node(RstReadPNG::create(&in, nullptr));
    ASSERT_TRUE(node);
    RstHeader header(node.get());
    EXPECT_EQ(header.samples_per_pixel, ref.channels);
    EXPECT_EQ(read_lines(node.get()), ref.rows);
    if (!c.own) continue;
    Pnm source = parse_pnm(command_output("pngtopnm " + dir + "/out.png"));
    node->reset();
    auto ours = node_samples(node.get());
    uint32_t channels = uint32_t(header.samples_per_pixel);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        for (uint32_t k = 0; k < channels; ++k) {
          if (mask[y][x] == 255) {
            EXPECT_EQ(ours[y][x * channels + k], source.rows[y][x * channels + k]);
          }
          if (mask[y][x] == 0) {
            EXPECT_EQ(ours[y][x * channels + k], 255u);
          }
        }
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(RealFiles, GifFilesEqualGiflibAndGiftopnm) {
  const std::vector<std::pair<std::string, std::string>> written = {
      {"w1.ppm", pnm_text(6, 1, 13, rich_rows(1, 13))},
      {"w7.ppm", pnm_text(6, 7, 13, rich_rows(7, 13))},
      {"w1001.ppm", pnm_text(6, 1001, 13, rich_rows(1001, 13))},
  };
  const std::string quantize = "{ pids=; for n in 1 7 1001; do (" + quantize_command("16", "w$n.ppm", "v$n.ppm") +
                               " && pamtogif v$n.ppm > v$n.gif) & pids=\"$pids $!\"; done;"
                               " for p in $pids; do wait $p || exit 1; done; } 2>/dev/null";
  std::ostringstream text;
  text << "screen width 6\nscreen height 4\nscreen colors 4\nscreen background 0\npixel aspect byte 0\n\n"
       << "comment\nbefore the image\nend\n\nimage # 1\nimage left 0\nimage top 0\nimage interlaced\nimage map\n"
       << "\tsort flag off\n\trgb 255 000 000 is 0\n\trgb 000 128 127 is 1\n\trgb 181 074 000 is 2\n"
       << "\trgb 000 000 000 is 3\nend\nimage bits 6 by 4\n012301\n123012\n230123\n301230\n";
  const std::string local = text.str();
  const char* commands[] = {
      "convert q2.gif out.gif",
      "convert q16.gif out.gif",
      "convert q256.gif out.gif",
      "convert q256.gif -interlace GIF out.gif",
      "pamtogif q2.ppm > out.gif",
      "pamtogif q16.ppm > out.gif",
      "pamtogif q256.ppm > out.gif",
      "pamtogif -interlace q256.ppm > out.gif",
      "pamtogif -interlace q16.ppm > out.gif",
      "convert q16.gif q2.gif q256.gif out.gif",
      "pamtogif v1.ppm > out.gif",
      "pamtogif v7.ppm > out.gif",
      "pamtogif -interlace v1001.ppm > out.gif",
      "convert v1001.gif out.gif",
      "gifbuild local.txt > out.gif",
      "pamtogif q16.ppm > a.gif && gifbuild -d a.gif > a.txt && gifbuild a.txt > out.gif",
  };
  // The tools (ImageMagick's GIF writer takes seconds a file) run side by
  // side, each command in a folder of its own, with giftopnm's image of its
  // file, once for the test runs (pk::test::MadeOnce); then each file is
  // checked.
  const std::string& sources = suite_sources();
  std::string recipe = sources + "\n" + quantize + "\n" + local;
  for (const auto& [name, text] : written) recipe += name + "\n" + text;
  std::string jobs;
  for (size_t i = 0; i < std::size(commands); ++i) {
    recipe += std::string(commands[i]) + "\n";
    const std::string own = "j" + std::to_string(i);
    jobs += " (mkdir " + own + " && cd " + own + " && ln -s ../*.ppm ../*.gif ../local.txt '" + sources + "'/*.ppm '" +
            sources + "'/*.gif . && (" + commands[i] +
            ") && giftopnm out.gif | ppmtoppm > out.pnm; find . -type l -delete) 2>/dev/null &";
  }
  std::string error;
  const std::string made = pk::test::MadeOnce(
      PK_MADE_ONCE_DIR, "real_files_gif", recipe,
      [&](const std::string& folder, std::string* why) {
        for (const auto& [name, text] : written)
          write_bytes(folder + "/" + name, std::vector<uint8_t>(text.begin(), text.end()));
        write_bytes(folder + "/local.txt", std::vector<uint8_t>(local.begin(), local.end()));
        if (!run("cd '" + folder + "' && " + quantize) || !run("cd '" + folder + "' || exit 1;" + jobs + " wait")) {
          *why = "the writers could not be run";
          return false;
        }
        // A writer or peer that failed is not kept: the next run tries it
        // again.
        for (size_t i = 0; i < std::size(commands); ++i)
          for (const char* file : {"out.gif", "out.pnm"})
            if (file_bytes(folder + "/j" + std::to_string(i) + "/" + file).empty()) {
              *why = std::string(commands[i]) + ": no " + file;
              return false;
            }
        return true;
      },
      &error);
  ASSERT_FALSE(made.empty()) << error;
  for (size_t i = 0; i < std::size(commands); ++i) {
    const char* command = commands[i];
    const std::string own = made + "/j" + std::to_string(i) + "/";
    SCOPED_TRACE(command);
    std::vector<uint8_t> file = file_bytes(own + "out.gif");
    ASSERT_FALSE(file.empty());
    GifDecoded peer = giflib_first_image(file);
    ASSERT_TRUE(peer.ok);
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    std::unique_ptr<RstReadGIFHeader> header(RstReadGIF::private_header(&in));
    ASSERT_TRUE(header);
    RstOwner<RstRead> node(RstReadGIF::create(&in, header.get()));
    ASSERT_TRUE(node);
    EXPECT_EQ(read_lines(node.get()), peer.rows);
    RstHeader nh(node.get());
    ASSERT_TRUE(nh.colormap);
    EXPECT_EQ(nh.colormap->entries(), int(peer.colors.size()));
    node->reset();
    Pnm pixels = parse_pnm(file_bytes(own + "out.pnm"));
    EXPECT_EQ(node_samples(node.get()), pnm_samples(pixels));
  }
  EXPECT_TRUE(status.messages().empty());
}

}  // namespace
