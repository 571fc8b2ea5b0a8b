// The pages of files made by peer tools, read through the decode_page
// harness: page 0 is refused as an argument, the last page counted is read,
// and the page after it is refused as past the end, in every format alike. A
// GIF counts its frames; its frames after the first are refused by name. A
// page that is not read says why: its status and where-text name the cause.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "page_support.h"
#include "raster/codecs/peer_files.h"
#include "support/peer_tool.h"
#include "tests/support/simple_command.h"

namespace {

class FilePages : public PageTest {
 protected:
  // The peer tools' files are made once a run (the CTest fixture
  // file_pages, or here when the program runs alone); each case writes its
  // pages in a folder of its own.
  void SetUp() override {
    PK_NEED_PEER_TOOLS("convert", "ppmtopgm", "pgmtopbm", "pnmcolormap", "pnmremap", "pnmtotiff", "tiffcp", "cjpeg",
                       "pnmtopng", "ppmtobmp", "pnmtorast", "img2pdf", "pamtogif", "pbmtojbg", "gs", "pdfimages",
                       "pnmtoplainpnm");
    files = pk::test::PeerFilesOnce(PK_FILE_PAGES_RECIPE, PK_FILE_PAGES_DIR);
    ASSERT_FALSE(files.empty()) << "the files of " << PK_FILE_PAGES_RECIPE << " could not be made";
    dir = temp_dir();
  }
  void TearDown() override {
    if (!dir.empty()) run("rm -rf " + dir);
  }
  // The harness's exit code on `args` run in the case's folder, what it
  // printed to stderr in `said` and to stdout in `printed`.
  int harness(const std::string& args, std::string& said, std::string* printed = nullptr) {
    int rc = pk::test::System(("cd " + dir + " && " + harness_path() + " " + args + " >out.txt 2>err.txt").c_str());
    std::vector<uint8_t> err = file_bytes(dir + "/err.txt"), out = file_bytes(dir + "/out.txt");
    said.assign(err.begin(), err.end());
    if (printed) printed->assign(out.begin(), out.end());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string files, dir;
};

TEST_F(FilePages, PagesZeroCountAndPastTheCountOfEveryFormat) {
  struct Case {
    const char* file;
    uint32_t count;
    const char* later;  // what a page after the first but within the count says
  } cases[] = {
      {"f.tif", 2, nullptr},
      {"f.jpg", 1, nullptr},
      {"f.png", 1, nullptr},
      {"f.bmp", 1, nullptr},
      {"f.ras", 1, nullptr},
      {"f.cal", 1, nullptr},
      {"f.pdf", 2, nullptr},
      {"f.gif", 3, "error -14: RstReadRaster::create() - GIF frames after the first are not read"},
  };
  // The harness makes all its calls in one run: the count, page 0, the last
  // page counted, page 1 where that one is refused, and the page past the
  // count.
  std::vector<HarnessCall> calls;
  for (const Case& c : cases) {
    const std::string file = files + "/count/" + c.file, name = dir + "/" + c.file + ".";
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
  // JBIG code in a TIFF strip (compression 9), with and without layers of
  // lower resolution before the full one.
  for (const char* name : {"one", "layers"}) {
    std::vector<uint8_t> code = file_bytes(files + "/refusals/" + name + ".jbg");
    ASSERT_FALSE(code.empty());
    write_bytes(dir + "/" + name + ".tif", strip_file(page_entries(64, 48, 1, 1, 0, 9, 48), {code}));
  }
  for (const char* name : {"rgb.pdf", "cmyk.pdf", "inline.pdf"})
    ASSERT_TRUE(run("cp " + files + "/refusals/" + name + " " + dir)) << name;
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
    if (c.said) {
      EXPECT_NE(said.find(std::string(c.said) + "\n"), std::string::npos) << said;
    }
  }
}

// The pages of a PDF of CCITT images (img2pdf) read as pdfimages reads them.
TEST_F(FilePages, PdfPagesEqualPdfimages) {
  const std::string pdf = files + "/pdf/";
  std::string said, printed;
  ASSERT_EQ(harness("--count " + pdf + "two.pdf", said, &printed), 0) << said;
  EXPECT_EQ(printed, "2\n");
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const std::string n = std::to_string(page);
    ASSERT_EQ(harness(pdf + "two.pdf " + n + " o.pbm", said), 0) << said;
    EXPECT_TRUE(run("cd " + dir + " && pnmtoplainpnm o.pbm > ours.txt && cmp " + pdf + "peer" + n + ".txt ours.txt"));
  }
}

}  // namespace
