// The averaging scalers beside peer programs on random netpbm images:
// libvips' shrink for the integer-factor reduction (byte for byte),
// ImageMagick's -scale for area averaging and its bilinear
// -interpolative-resize for linear interpolation (within one level).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../average_support.h"
#include "../line_source.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/scale/rst_scale.h"
#include "support/peer_tool.h"
#include "tests/support/made_once.h"
#include "tests/support/simple_command.h"

namespace {

class ScaleAveragePeers : public RstStatusTest {};

// Reads a PGM or PPM that may carry comment lines in its header (vips
// writes one); an empty image on failure.
Image read_pnm(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t pos = 0;
  auto token = [&]() {
    for (;;) {
      while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
      if (pos < data.size() && data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
        continue;
      }
      break;
    }
    size_t begin = pos;
    while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
    return data.substr(begin, pos - begin);
  };
  std::string magic = token();
  if (magic != "P5" && magic != "P6") return {};
  Image im;
  im.width = std::atoi(token().c_str());
  im.height = std::atoi(token().c_str());
  if (token() != "255") return {};
  ++pos;
  im.samples = magic == "P6" ? 3 : 1;
  if (im.width <= 0 || im.height <= 0 || data.size() - pos < im.line_bytes() * size_t(im.height)) return {};
  for (int32_t y = 0; y < im.height; ++y, pos += im.line_bytes())
    im.lines.emplace_back(data.begin() + long(pos), data.begin() + long(pos + im.line_bytes()));
  return im;
}

// One run of a peer program: "program IN arguments OUT" (arguments_after:
// "program IN OUT arguments") over the image written as netpbm.
struct PeerRun {
  Image in;
  std::string program, arguments;
  bool arguments_after;
};

// The results of the runs, which go side by side as jobs of one script,
// made once for the test runs (pk::test::MadeOnce: again when an image or a
// command changes); an empty image for a run whose program failed.
std::vector<Image> run_peers(const std::vector<PeerRun>& runs, const std::string& tag) {
  std::string script, recipe;
  std::vector<std::string> outs, dones;
  for (size_t i = 0; i < runs.size(); ++i) {
    const PeerRun& r = runs[i];
    const std::string ext = r.in.samples == 1 ? ".pgm" : ".ppm", base = std::to_string(i);
    const std::string src = base + ".in" + ext, out = base + ".out" + ext, done = base + ".done";
    outs.push_back(out);
    dones.push_back(done);
    std::string cmd = r.arguments_after ? r.program + " " + src + " " + out + " " + r.arguments
                                        : r.program + " " + src + " " + r.arguments + " " + out;
    script += "(" + cmd + " >/dev/null 2>&1 && : >" + done + ") &\n";
    recipe += src + "\n" + netpbm_bytes(r.in);
  }
  script += "wait\n";
  std::string error;
  const std::string made = pk::test::MadeOnce(
      PK_MADE_ONCE_DIR, "scale_average_" + tag, recipe + script,
      [&](const std::string& dir, std::string* why) {
        for (size_t i = 0; i < runs.size(); ++i)
          write_netpbm(runs[i].in, dir + "/" + std::to_string(i) + (runs[i].in.samples == 1 ? ".in.pgm" : ".in.ppm"));
        std::ofstream(dir + "/runs.sh") << script;
        pk::test::System(("cd '" + dir + "' && sh runs.sh").c_str());
        // A run that failed is not kept: the next run tries it again.
        for (size_t i = 0; i < runs.size(); ++i)
          if (!std::ifstream(dir + "/" + dones[i]).good()) {
            *why = "run " + std::to_string(i) + " failed";
            return false;
          }
        return true;
      },
      &error);
  std::vector<Image> results;
  for (size_t i = 0; i < runs.size(); ++i) results.push_back(made.empty() ? Image{} : read_pnm(made + "/" + outs[i]));
  return results;
}

int max_level_difference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.samples != b.samples) return 1000;
  int worst = 0;
  for (size_t y = 0; y < a.lines.size(); ++y)
    for (size_t k = 0; k < a.lines[y].size(); ++k) worst = std::max(worst, std::abs(a.lines[y][k] - b.lines[y][k]));
  return worst;
}

TEST_F(ScaleAveragePeers, IntegerFactorsMatchVipsShrink) {
  PK_NEED_PEER_TOOLS("vips");
  setenv("VIPS_CONCURRENCY", "1", 1);
  // Every factor from 2 to 9 on each axis, gray and RGB.
  struct Case {
    int32_t nx, ny, samples;
  };
  std::vector<Case> cases;
  std::vector<PeerRun> runs;
  for (int32_t nx = 2; nx <= 9; ++nx) {
    int32_t ny = (nx * 5) % 8 + 2;
    for (int32_t samples : {1, 3}) {
      cases.push_back({nx, ny, samples});
      runs.push_back({random_image(nx * (3 + nx % 4), ny * (2 + ny % 3), 8, samples, uint32_t(nx * 100 + ny + samples)),
                      "vips shrink", std::to_string(nx) + " " + std::to_string(ny), true});
    }
  }
  const std::vector<Image> peers = run_peers(runs, "vips");
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.nx) + " x " + std::to_string(c.ny) + ", " + std::to_string(c.samples) + " samples");
    ASSERT_FALSE(peers[i].lines.empty()) << "vips failed";
    Held<> node(RstScaleIAR::create(source_of(runs[i].in), uint32_t(c.nx), uint32_t(c.ny)));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(image_of(node.get()), peers[i]);
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ScaleAveragePeers, AreaAveragingNearImageMagickScale) {
  PK_NEED_PEER_TOOLS("convert");
  struct Case {
    int32_t from_w, from_h, samples, to_w, to_h;
  } cases[] = {{90, 60, 3, 31, 23}, {50, 50, 1, 20, 20}, {77, 41, 1, 30, 17}, {64, 48, 3, 25, 19}};
  std::vector<PeerRun> runs;
  for (const Case& c : cases) {
    std::string size = std::to_string(c.to_w) + "x" + std::to_string(c.to_h) + "!";
    runs.push_back({random_image(c.from_w, c.from_h, 8, c.samples, uint32_t(c.to_w * c.to_h)), "/usr/bin/convert",
                    "-scale " + size, false});
  }
  const std::vector<Image> peers = run_peers(runs, "pp");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string name = std::to_string(c.from_w) + "x" + std::to_string(c.from_h) + " -> " + std::to_string(c.to_w) +
                       "x" + std::to_string(c.to_h);
    SCOPED_TRACE(name);
    const Image& in = runs[i].in;
    const Image& peer = peers[i];
    ASSERT_FALSE(peer.lines.empty()) << "convert failed";
    Held<> node(RstScalePP::create(source_of(in), c.to_w, c.to_h));
    ASSERT_NE(node, nullptr);
    EXPECT_LE(max_level_difference(image_of(node.get()), peer), 1);
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(ScaleAveragePeers, LinearNearImageMagickBilinear) {
  PK_NEED_PEER_TOOLS("convert");
  struct Case {
    int32_t from_w, from_h, samples, to_w, to_h;
  } cases[] = {{20, 14, 1, 40, 28}, {20, 14, 3, 10, 7}, {16, 22, 3, 32, 11}, {30, 12, 1, 15, 24}};
  std::vector<PeerRun> runs;
  for (const Case& c : cases) {
    std::string size = std::to_string(c.to_w) + "x" + std::to_string(c.to_h) + "!";
    runs.push_back({random_image(c.from_w, c.from_h, 8, c.samples, uint32_t(c.to_w * 7 + c.to_h)), "/usr/bin/convert",
                    "-interpolate bilinear -interpolative-resize " + size, false});
  }
  const std::vector<Image> peers = run_peers(runs, "li");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string name = std::to_string(c.from_w) + "x" + std::to_string(c.from_h) + " -> " + std::to_string(c.to_w) +
                       "x" + std::to_string(c.to_h);
    SCOPED_TRACE(name);
    const Image& in = runs[i].in;
    const Image& peer = peers[i];
    ASSERT_FALSE(peer.lines.empty()) << "convert failed";
    Held<> node(RstScaleLI::create(source_of(in), c.to_w, c.to_h));
    ASSERT_NE(node, nullptr);
    Image got = image_of(node.get());
    EXPECT_LE(max_level_difference(got, peer), 1);
    // And the model of the same positions, in both orders of the axes.
    EXPECT_LE(max_difference(got, li_model(in, c.to_w, c.to_h)), 1.0);
  }
  EXPECT_TRUE(status.errors().empty());
}

}  // namespace
