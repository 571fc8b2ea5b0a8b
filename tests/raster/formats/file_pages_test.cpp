// The pages of files made by peer tools, read through the decode_page
// harness: page 0 is refused as an argument, the last page counted is read,
// and the page after it is refused as past the end, in every format alike. A
// GIF counts its frames; its frames after the first are refused by name. A
// page that is not read says why: its status and where-text name the cause.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "page_support.h"
#include "tests/support/simple_command.h"

namespace {

class FilePages : public PageTest {
 protected:
  void SetUp() override { dir = temp_dir(); }
  void TearDown() override { run("rm -rf " + dir); }
  bool sh(const std::string& command) { return run("cd " + dir + " && (" + command + ") >/dev/null 2>&1"); }
  // The harness's exit code on `args`, what it printed to stderr in `said`
  // and to stdout in `printed`.
  int harness(const std::string& args, std::string& said, std::string* printed = nullptr) {
    int rc = pk::test::System(("cd " + dir + " && " + harness_path() + " " + args + " >out.txt 2>err.txt").c_str());
    std::vector<uint8_t> err = file_bytes(dir + "/err.txt"), out = file_bytes(dir + "/out.txt");
    said.assign(err.begin(), err.end());
    if (printed) printed->assign(out.begin(), out.end());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string dir;
};

TEST_F(FilePages, PagesZeroCountAndPastTheCountOfEveryFormat) {
  ASSERT_TRUE(
      sh("/usr/bin/convert -size 37x23 plasma:fractal -seed 5 rgb.ppm && ppmtopgm rgb.ppm > g.pgm && "
         "pgmtopbm g.pgm > b.pbm && " +
         quantize_command("256", "rgb.ppm", "q.ppm")));
  struct Case {
    const char* file;
    const char* command;  // writes the file
    uint32_t count;
    const char* later;  // what a page after the first but within the count says
  } cases[] = {
      {"f.tif", "pnmtotiff b.pbm > a.tif && pnmtotiff g.pgm > b.tif && tiffcp a.tif b.tif f.tif", 2, nullptr},
      {"f.jpg", "cjpeg -quality 90 rgb.ppm > f.jpg", 1, nullptr},
      {"f.png", "pnmtopng rgb.ppm > f.png", 1, nullptr},
      {"f.bmp", "ppmtobmp -bpp 8 q.ppm > f.bmp", 1, nullptr},
      {"f.ras", "pnmtorast -standard rgb.ppm > f.ras", 1, nullptr},
      {"f.cal", "/usr/bin/convert b.pbm cals:f.cal", 1, nullptr},
      {"f.pdf", "cjpeg -quality 90 rgb.ppm > p.jpg && img2pdf p.jpg p.jpg -o f.pdf", 2, nullptr},
      {"f.gif",
       "pamtogif q.ppm > q.gif && pamtogif b.pbm > b.gif && /usr/bin/convert q.gif b.gif g.pgm -set delay 10 f.gif", 3,
       "error -14: RstReadRaster::create() - GIF frames after the first are not read"},
  };
  // ImageMagick writes the palette frames of f.gif from GIF copies of them:
  // it reads those as palette images with the same colours, where it
  // quantizes a PPM or PBM again, a second or two of work a frame.
  // Every file is written first and the harness makes all its calls in one
  // run: the count, page 0, the last page counted, page 1 where that one is
  // refused, and the page past the count.
  // The tools write their files side by side.
  std::vector<std::string> commands;
  for (const Case& c : cases) commands.push_back(c.command);
  const int failed = run_side_by_side(dir, commands);
  ASSERT_EQ(failed, -1) << cases[failed < 0 ? 0 : failed].file;
  std::vector<HarnessCall> calls;
  for (const Case& c : cases) {
    const std::string file = dir + "/" + c.file, name = dir + "/" + c.file + ".";
    calls.push_back({"--count " + file, name + "said", name + "count"});
    calls.push_back({file + " 0 " + name + "0.pnm", name + "0"});
    calls.push_back({file + " " + std::to_string(c.count) + " " + name + "last.pnm", name + "last"});
    if (c.later) calls.push_back({file + " 1 " + name + "1.pnm", name + "1"});
    calls.push_back({file + " " + std::to_string(c.count + 1) + " " + name + "past.pnm", name + "past"});
  }
  const std::vector<int> codes = harness_each(dir, calls);
  ASSERT_EQ(codes.size(), calls.size());
  auto said_of = [&](const std::string& name) {
    std::vector<uint8_t> err = file_bytes(dir + "/" + name);
    return std::string(err.begin(), err.end());
  };
  size_t call = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = std::string(c.file) + ".";
    std::vector<uint8_t> out = file_bytes(dir + "/" + name + "count");
    ASSERT_EQ(codes[call++], 0) << said_of(name + "said");
    EXPECT_EQ(std::string(out.begin(), out.end()), std::to_string(c.count) + "\n");
    EXPECT_EQ(codes[call++], 2);
    EXPECT_NE(said_of(name + "0").find("error -2: RstReadRaster::create()"), std::string::npos) << said_of(name + "0");
    // The last page counted: read when the format reads it.
    const int rc = codes[call++];
    if (c.later) {
      EXPECT_EQ(rc, 2);
      EXPECT_NE(said_of(name + "last").find(c.later), std::string::npos) << said_of(name + "last");
      EXPECT_EQ(codes[call++], 0) << said_of(name + "1");
    } else {
      EXPECT_EQ(rc, 0) << said_of(name + "last");
    }
    EXPECT_EQ(codes[call++], 2);
    EXPECT_NE(said_of(name + "past").find("error -206: RstReadRaster::create() - page past the end of the file"),
              std::string::npos)
        << said_of(name + "past");
  }
}

// Pages refused for what they hold, each with a status and a text naming it;
// the same files without that feature read.
TEST_F(FilePages, RefusalsNameTheirCause) {
  ASSERT_TRUE(
      // ImageMagick thresholds the page in a PGM and pgmtopbm packs its bits
      // (its PBM writer would quantize the two grays again, a second or two).
      sh("/usr/bin/convert -size 64x48 plasma:fractal -seed 3 rgb.ppm && /usr/bin/convert rgb.ppm -colorspace Gray "
         "-threshold 50% -depth 8 t.pgm && pgmtopbm -threshold -value 0.5 t.pgm > b.pbm && "
         "pbmtojbg b.pbm one.jbg && pbmtojbg -d 2 b.pbm layers.jbg && cjpeg rgb.ppm > rgb.jpg && "
         "/usr/bin/convert rgb.ppm -colorspace CMYK cmyk.jpg && img2pdf rgb.jpg -o rgb.pdf && "
         "img2pdf cmyk.jpg -o cmyk.pdf && "
         // Ghostscript writes a small image inline in the page content.
         "gs -q -sDEVICE=pdfwrite -o inline.pdf -c '72 72 scale 1 1 8 [1 0 0 1 0 0] {<ff00ff>} false 3 colorimage "
         "showpage'"));
  // JBIG code in a TIFF strip (compression 9), with and without layers of
  // lower resolution before the full one.
  for (const char* name : {"one", "layers"}) {
    std::vector<uint8_t> code = file_bytes(dir + "/" + name + ".jbg");
    ASSERT_FALSE(code.empty());
    write_bytes(dir + "/" + name + ".tif", strip_file(page_entries(64, 48, 1, 1, 0, 9, 48), {code}));
  }
  struct Case {
    const char* file;
    int exit;
    const char* said;  // the error line, for a refusal
  } cases[] = {
      {"one.tif", 0, nullptr},
      {"layers.tif", 2, "error -14: RstReadJBIGT85::private_header() - differential resolution layers are not read"},
      {"rgb.pdf", 0, nullptr},
      {"cmyk.pdf", 0, nullptr},
      {"inline.pdf", 2, "error -50: RstReadPDFToMRCCanvasImpl::initiate() - inline image not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string said;
    EXPECT_EQ(harness(std::string(c.file) + " 1 o.pnm", said), c.exit) << said;
    if (c.said) EXPECT_NE(said.find(std::string(c.said) + "\n"), std::string::npos) << said;
  }
}

// The pages of a PDF of CCITT images (img2pdf) read as pdfimages reads them.
TEST_F(FilePages, PdfPagesEqualPdfimages) {
  ASSERT_TRUE(
      sh("/usr/bin/convert -size 200x150 xc:white -fill black -draw 'rectangle 20,20 90,60' -compress "
         "group4 p1.tif && /usr/bin/convert -size 200x150 xc:white -fill black -draw 'circle 100,75 140,75' "
         "-compress group4 p2.tif && img2pdf p1.tif p2.tif -o two.pdf"));
  std::string said, printed;
  ASSERT_EQ(harness("--count two.pdf", said, &printed), 0) << said;
  EXPECT_EQ(printed, "2\n");
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const std::string n = std::to_string(page);
    ASSERT_EQ(harness("two.pdf " + n + " o.pbm", said), 0) << said;
    EXPECT_TRUE(sh("pdfimages -f " + n + " -l " + n +
                   " two.pdf pi && pnmtoplainpnm pi-000.pbm > peer.txt && "
                   "pnmtoplainpnm o.pbm > ours.txt && cmp peer.txt ours.txt && rm pi-000.pbm"));
  }
}

}  // namespace
