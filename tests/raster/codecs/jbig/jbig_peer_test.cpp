// The JBIG core against jbigkit: our encoder writes what pbmtojbg writes, our
// decoder reads what pbmtojbg and pbmtojbg85 write, on the ITU test charts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../jbig_support.h"
#include "../peer_files.h"
#include "support/peer_tool.h"

namespace {

const std::string kData = "/usr/share/jbigkit-testdata/";

// The charts, pbmtojbg's files of them and jbgtopbm's images of those are
// made once a run (the CTest fixture jbig_peer, or here when the program runs
// alone).
class JbigPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    PK_NEED_PEER_TOOLS("jbgtopbm", "pbmtojbg", "pbmtojbg85");
    files = pk::test::PeerFilesOnce(PK_JBIG_PEER_RECIPE, PK_JBIG_PEER_DIR);
    ASSERT_FALSE(files.empty()) << "the files of " << PK_JBIG_PEER_RECIPE << " could not be made";
  }
  // A file of the folder, or a picture named by its path.
  std::string made(const std::string& name) const { return name[0] == '/' ? name : files + "/" + name; }
  std::string files;
};

// Every chart and test-t82.pbm with the options 0, 8 (TPBON), 64 (DPON)
// and 72; our file is read back by jbgtopbm (jbgtopbm's image of pbmtojbg's
// file stands for it where the bytes are the same).
TEST_F(JbigPeer, EncoderWritesWhatPbmtojbgWrites) {
  const auto cases = pk::test::PeerListing(made("enc.txt"));
  ASSERT_EQ(cases.size(), 36u);
  for (const auto& line : cases) {
    ASSERT_EQ(line.size(), 4u);
    const std::string pbm = made(line[2]), options = line[3];
    JbigImage image;
    ASSERT_TRUE(jbig_read_pbm(pbm, &image)) << pbm;
    JbigBytes ours = jbig_encode(image, {128, uint32_t(std::stoul(options)), 0, 0});
    JbigBytes theirs = jbig_read_file(made(line[0]));
    EXPECT_EQ(ours, theirs) << pbm << " options " << options;
    std::string back = made(line[1]);
    if (ours != theirs) {
      std::string out = jbig_temp_dir() + "/ours.jbg";
      back = jbig_temp_dir() + "/back.pbm";
      ASSERT_TRUE(jbig_write_file(out, ours) && jbig_run("jbgtopbm " + out + " " + back));
    }
    JbigImage decoded;
    ASSERT_TRUE(jbig_read_pbm(back, &decoded));
    EXPECT_TRUE(decoded.planes == image.planes) << pbm << " options " << options;
  }
}

// pbmtojbg85 keeps the zero bytes that end the last stripe's data, which we
// leave out: otherwise its bytes are ours.
TEST_F(JbigPeer, Pbmtojbg85DiffersOnlyByTrailingZeros) {
  JbigImage image;
  const std::string chart = made("ccitt8.pbm");
  ASSERT_TRUE(jbig_read_pbm(chart, &image));
  for (uint32_t options : {0u, 64u}) {
    std::string out = jbig_temp_dir() + "/peer85.jbg";
    ASSERT_TRUE(jbig_run("pbmtojbg85 -s 128 -m 0 -p " + std::to_string(options) + " " + chart + " " + out));
    JbigBytes theirs = jbig_read_file(out);
    JbigBytes ours = jbig_encode(image, {128, options, 0, 0});
    ASSERT_GT(theirs.size(), ours.size());
    size_t tail = ours.size() - 2;  // where our final SDNORM starts
    EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + static_cast<long>(tail), theirs.begin()));
    EXPECT_TRUE(
        std::all_of(theirs.begin() + static_cast<long>(tail), theirs.end() - 2, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(theirs[theirs.size() - 2], 0xFF);
    EXPECT_EQ(theirs.back(), 0x02);
  }
}

// Every chart and test-t82.pbm as pbmtojbg writes them in several options
// (DPON, TPBON, VLENGTH, ...) and as pbmtojbg85 writes them.
TEST_F(JbigPeer, DecoderReadsPbmtojbgOutput) {
  const auto cases = pk::test::PeerListing(made("dec.txt"));
  ASSERT_EQ(cases.size(), 72u);
  for (const auto& line : cases) {
    ASSERT_GE(line.size(), 3u);
    const std::string pbm = made(line[1]);
    std::string tool = line[2];
    for (size_t i = 3; i < line.size(); ++i) tool += " " + line[i];
    JbigImage image;
    ASSERT_TRUE(jbig_read_pbm(pbm, &image)) << pbm;
    // Its NEWLEN comes after line 2000: only the 2376-line charts reach it.
    if (tool.find("2000") != std::string::npos && image.yd <= 2000) continue;
    JbigBytes file = jbig_read_file(made(line[0]));
    ASSERT_FALSE(file.empty()) << pbm << " " << tool;
    JbigDecoded decoded = jbig_decode(file);
    ASSERT_EQ(decoded.error, 0) << pbm << " " << tool;
    EXPECT_EQ(decoded.image.yd, image.yd) << pbm << " " << tool;
    EXPECT_TRUE(decoded.image.planes == image.planes) << pbm << " " << tool;
  }
}

}  // namespace

namespace {

// sandra.pgm (maxval 63) as six Gray-coded planes, most significant first.
bool sandra_planes(JbigImage* image) {
  JbigBytes file = jbig_read_file(kData + "sandra.pgm");
  std::string head(file.begin(), file.begin() + std::min<size_t>(file.size(), 64));
  unsigned w = 0, h = 0, maxval = 0;
  int used = 0;
  if (std::sscanf(head.c_str(), "P5 %u %u %u%n", &w, &h, &maxval, &used) != 3 || maxval != 63) return false;
  size_t at = static_cast<size_t>(used) + 1;
  if (file.size() < at + size_t(w) * h) return false;
  image->xd = w;
  image->yd = h;
  image->planes.assign(6, JbigBytes(size_t(h) * image->line_bytes()));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t v = file[at + size_t(y) * w + x];
      uint32_t gray = v ^ (v >> 1);
      for (uint32_t p = 0; p < 6; ++p)
        if ((gray >> (5 - p)) & 1) image->line(p, y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  return true;
}

TEST_F(JbigPeer, SixPlaneSandraBothWays) {
  JbigImage image;
  ASSERT_TRUE(sandra_planes(&image));
  std::string out = jbig_temp_dir() + "/sandra.jbg";
  ASSERT_TRUE(jbig_run("pbmtojbg -q -s 128 -m 0 -o 3 -p 0 " + kData + "sandra.pgm " + out));
  EXPECT_EQ(jbig_encode(image, {128, 0, 3, 3}), jbig_read_file(out));
  ASSERT_TRUE(jbig_run("pbmtojbg -q " + kData + "sandra.pgm " + out));
  JbigDecoded decoded = jbig_decode(jbig_read_file(out), 3);
  ASSERT_EQ(decoded.error, 0);
  EXPECT_TRUE(decoded.image.planes == image.planes);
}

TEST_F(JbigPeer, AdaptiveTemplateMovesOfMxJbg) {
  std::string pbm = jbig_temp_dir() + "/mx.pbm";
  ASSERT_TRUE(jbig_run("jbgtopbm " + kData + "mx.jbg " + pbm));
  JbigImage expected;
  ASSERT_TRUE(jbig_read_pbm(pbm, &expected));
  JbigDecoded decoded = jbig_decode(jbig_read_file(kData + "mx.jbg"));
  ASSERT_EQ(decoded.error, 0);
  EXPECT_EQ(decoded.image.xd, 1200u);
  EXPECT_TRUE(decoded.image.planes == expected.planes);
}

TEST_F(JbigPeer, DifferentialLayersAreRefused) {
  for (const char* name : {"ccitt1.jbg", "xvlogo.jbg"})
    EXPECT_EQ(jbig_decode(jbig_read_file(kData + name)).error, kJbigBadD) << name;
}

// Lines wider than 32768 pixels (4096 bytes, once the record's fixed line
// size) code as jbigkit codes them, both ways, with and without typical
// prediction and the two-line template.
TEST_F(JbigPeer, LinesPastFourKilobytesMatchJbigkit) {
  for (uint32_t xd : {32769u, 70001u}) {
    JbigImage image = jbig_random_image(xd, 40, 1, xd);
    const std::string pbm = jbig_temp_dir() + "/wide.pbm", out = jbig_temp_dir() + "/wide.jbg";
    ASSERT_TRUE(jbig_write_pbm(pbm, image));
    for (uint32_t options : {0u, 72u}) {
      SCOPED_TRACE(std::to_string(xd) + " options " + std::to_string(options));
      ASSERT_TRUE(jbig_run("pbmtojbg -q -s 16 -m 0 -o 0 -p " + std::to_string(options) + " " + pbm + " " + out));
      JbigBytes theirs = jbig_read_file(out);
      EXPECT_EQ(jbig_encode(image, {16, options, 0, 0}), theirs);
      JbigDecoded d = jbig_decode(theirs);
      ASSERT_EQ(d.error, 0);
      EXPECT_TRUE(d.image.planes == image.planes);
    }
  }
}

}  // namespace
