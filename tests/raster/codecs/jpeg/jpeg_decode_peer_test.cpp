// JPEG files made by cjpeg and jpegtran in the test run decode to libjpeg's
// samples (accurate integer inverse DCT, no fancy upsampling, no block
// smoothing, the file's colour space out) within one level, at full size and
// reduced by 2, 4 and 8; at full size also within measured bounds of
// libjpeg's fast inverse DCT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../jpeg_decode_support.h"
#include "../peer_files.h"
#include "support/peer_tool.h"

namespace {

constexpr uint8_t kSof0[] = {0xFF, 0xC0};

class JpegPeer : public ::testing::Test {
 protected:
  // The pictures and cjpeg's files of them are made once a run (the CTest
  // fixture jpeg_peer, or here when the program runs alone); the cases that
  // run cjpeg themselves write into a folder of their own.
  static void SetUpTestSuite() {
    files_ = new std::string(pk::test::PeerFiles(PK_JPEG_PEER_RECIPE, PK_JPEG_PEER_DIR));
    dir_ = new std::string(jpeg_temp_dir());
  }
  static void TearDownTestSuite() {
    shell("rm -rf '" + *dir_ + "'");
    delete dir_;
    delete files_;
  }
  void SetUp() override {
    PK_NEED_PEER_TOOLS("convert", "cjpeg");
    ASSERT_FALSE(files_->empty()) << "the files of " << PK_JPEG_PEER_RECIPE << " could not be made";
  }
  static std::string path(const std::string& name) { return *dir_ + "/" + name; }
  static std::string made(const std::string& name) { return *files_ + "/" + name; }
  // cjpeg over a picture with the options; the file's bytes.
  static Bytes cjpeg(const std::string& picture, const std::string& options) {
    std::string out = path("out.jpg");
    EXPECT_TRUE(shell("cjpeg " + options + " -outfile '" + out + "' '" + made(picture + ".ppm") + "'")) << options;
    return file_bytes_of(out);
  }
  static std::string* dir_;
  static std::string* files_;  // the peer-made files
};

std::string* JpegPeer::dir_ = nullptr;
std::string* JpegPeer::files_ = nullptr;

// Distance to libjpeg's fast transform per quality, measured over plasma,
// rose, noise and the 17 x 17 and 1 x 1 pictures in every option (worst
// cases: 1 / 0.21, 5 / 0.83, 86 / 11.03 on noise), rounded up a little.
struct IfastBound {
  int max;
  double mean;
};
constexpr IfastBound kIfast60 = {2, 0.25}, kIfast90 = {5, 0.9}, kIfast100 = {86, 11.1};

// Every picture in cjpeg's options (-grayscale, every sampling, restarts,
// -optimize, -rgb, a progressive script), each with and without
// -progressive, at qualities 60, 90 and 100: 330 files.
TEST_F(JpegPeer, EveryFixtureMatchesLibjpegWithinOneLevel) {
  const auto cases = pk::test::PeerListing(made("cases.txt"));
  ASSERT_EQ(cases.size(), 330u);
  for (const auto& line : cases) {
    ASSERT_GE(line.size(), 4u);
    const std::string& picture = line[1];
    const int q = std::stoi(line[2]);
    std::string all;
    for (size_t i = 3; i < line.size(); ++i) all += (i > 3 ? " " : "") + line[i];
    Bytes file = file_bytes_of(made(line[0]));
    Decoded ours = stage_decode(file);
    Decoded peer = libjpeg_decode(file);
    ASSERT_GE(ours.status, 1) << picture << " " << all;
    ASSERT_EQ(ours.width, peer.width) << picture << " " << all;
    ASSERT_EQ(ours.height, peer.height);
    ASSERT_EQ(ours.channels, peer.channels);
    // The AAN transform truncates where the accurate one rounds: one
    // level at most, under half a level on average (measured 0.16 to
    // 0.56 over these fixtures; the 1 x 1 picture has one pixel).
    Difference islow = compare(ours, peer);
    EXPECT_LE(islow.max, 1) << picture << " " << all;
    if (picture != "tiny") {
      EXPECT_LE(islow.mean, 0.6) << picture << " " << all;
    }
    // libjpeg's own fast transform keeps 2 fractional bits against our
    // 10 and drifts with the quantiser sizes: the measured worst cases
    // over the pictures per quality bound it.
    Difference ifast = compare(ours, libjpeg_decode(file, 1, false, JDCT_IFAST));
    const IfastBound& bound = q == 60 ? kIfast60 : q == 90 ? kIfast90 : kIfast100;
    EXPECT_LE(ifast.max, bound.max) << picture << " " << all;
    EXPECT_LE(ifast.mean, bound.mean) << picture << " " << all;
  }
}

}  // namespace

namespace {

// jpegtran's progressive rewrite of baseline files, and 12-bit-free
// restart and optimised variants, decode as libjpeg decodes them.
TEST_F(JpegPeer, JpegtranProgressiveMatchesLibjpeg) {
  for (const char* picture : {"plasma", "noise", "odd"}) {
    for (const char* sampling : {"1x1", "2x2", "2x1"}) {
      Bytes base = cjpeg(picture, std::string("-quality 90 -sample ") + sampling);
      write_file(path("base.jpg"), base);
      ASSERT_TRUE(shell("jpegtran -progressive -outfile '" + path("prog.jpg") + "' '" + path("base.jpg") + "'"));
      Bytes file = file_bytes_of(path("prog.jpg"));
      Decoded ours = stage_decode(file), peer = libjpeg_decode(file);
      ASSERT_GE(ours.status, 1) << picture << " " << sampling;
      EXPECT_LE(compare(ours, peer).max, 1) << picture << " " << sampling;
    }
  }
}

// Reduced decodes against libjpeg's scale_denom: gray and 4:2:0 in every
// channel; 4:2:2 and 4:1:1 in luminance (their chroma is reduced by
// averaging, not by libjpeg's transforms).
TEST_F(JpegPeer, ReducedDecodesMatchLibjpeg) {
  const struct {
    const char* option;
    bool all_channels;
  } cases[] = {{"-grayscale", true},
               {"-sample 2x2", true},
               {"-sample 1x1", true},
               {"-sample 2x1", false},
               {"-sample 4x1", false}};
  for (const char* picture : {"plasma", "noise", "odd", "tiny"}) {
    for (const auto& k : cases) {
      Bytes file = cjpeg(picture, std::string(k.option) + " -quality 90");
      for (int scale : {2, 4, 8}) {
        Decoded ours = stage_decode(file, scale), peer = libjpeg_decode(file, scale);
        ASSERT_GE(ours.status, 1) << picture << " " << k.option << " 1/" << scale;
        EXPECT_LE(compare(ours, peer, k.all_channels ? -1 : 0).max, 1) << picture << " " << k.option << " 1/" << scale;
      }
    }
  }
}

// Sequential frames coded in several scans (cjpeg -scans: each component
// alone, or luminance then both chroma components interleaved, with and
// without restarts) decode as libjpeg decodes them; the frame stays SOF0.
TEST_F(JpegPeer, SequentialFramesInSeveralScansMatchLibjpeg) {
  const char* scripts[] = {"0;\n1;\n2;\n", "0;\n1 2;\n", "2;\n0;\n1;\n"};
  for (const char* picture : {"plasma", "odd", "rose"}) {
    for (const char* script : scripts) {
      for (const char* options : {"-sample 2x2", "-sample 1x1 -restart 1", "-sample 2x1 -quality 95"}) {
        SCOPED_TRACE(std::string(picture) + " " + options + " scans " + script);
        write_file(path("scans.txt"), Bytes(script, script + std::strlen(script)));
        Bytes file = cjpeg(picture, std::string(options) + " -scans '" + path("scans.txt") + "'");
        ASSERT_FALSE(file.empty());
        ASSERT_NE(std::search(file.begin(), file.end(), kSof0, kSof0 + 2), file.end());
        Decoded ours = stage_decode(file), peer = libjpeg_decode(file);
        ASSERT_EQ(peer.status, 1);
        ASSERT_GE(ours.status, 1);
        EXPECT_EQ(ours.warnings, 0);
        EXPECT_LE(compare(ours, peer).max, 1);
      }
    }
  }
}

// Arithmetic coding is a process the decoder does not support.
TEST_F(JpegPeer, ArithmeticCodingIsUnsupported) {
  Bytes file = cjpeg("plasma", "-arithmetic");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(stage_decode(file).status, -14);
}

// The stage's own YCbCr-to-RGB output against libjpeg's converted output.
TEST_F(JpegPeer, FusedRgbIsCloseToLibjpegRgb) {
  for (const char* picture : {"plasma", "rose", "noise"}) {
    for (const char* sampling : {"1x1", "2x1", "2x2"}) {
      Bytes file = cjpeg(picture, std::string("-quality 90 -sample ") + sampling);
      Decoded ours = stage_decode(file, 1, 1), peer = libjpeg_decode(file, 1, true);
      ASSERT_GE(ours.status, 1);
      Difference d = compare(ours, peer);
      if (std::string(picture) != "noise") {
        EXPECT_LE(d.max, 3) << picture << " " << sampling;
      }
      EXPECT_LT(d.mean, 1.5) << picture << " " << sampling;
    }
  }
}

}  // namespace
