// The fresh root's driver folder holds the deliverables a job runs on (the
// graphics driver, the interface library, the preview program the driver
// starts as "Lindvar.exe"), and the test page prints through the real
// interface library, as `make print` does.
#include <sstream>

#include "e2e_fixture.h"

namespace e2e {
namespace {

TEST_F(E2eTest, DriverFolderHoldsTheDeliverables) {
  ASSERT_EQ(Gdihost("-o first.prn docs/three_pages.txt").exit, 0);
  std::string out;
  ASSERT_EQ(Shell("find '" + root_ + "/c' -name Pelkran.so", &out), 0);
  const std::string folder = fs::path(out.substr(0, out.find('\n'))).parent_path().string();
  ASSERT_FALSE(folder.empty());
  for (const char* name : {"Pelkran.so", "Sumbrel.so", "Movrane.so", "Velmora.so", "Tarquen.vbn", "Lindvar"})
    EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
  // The name the driver starts resolves to the program beside it.
  std::string host;
  ASSERT_EQ(PkResolveWindowsPath(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Lindvar.exe", nullptr, &host), 0u);
  EXPECT_EQ(fs::path(host).parent_path(), fs::path(folder));
}

TEST_F(E2eTest, TestPagePrintsThroughTheInterfaceLibrary) {
  HostRun r = Gdihost("--test-page -o test.prn");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_FALSE(Lines(r, "DrvDocumentEvent STARTDOC").empty());
  EXPECT_FALSE(Lines(r, "DrvEscape 20482").empty());
  ASSERT_EQ(JobCheck("--pages 1 test.prn"), 0);
}

// Each root holds copies of its own: rewriting one root's model in place
// with dddwrite leaves the build's model and another root's byte for byte
// as they were.
TEST_F(E2eTest, ARootsDriverFilesAreItsOwn) {
  const std::string other = root_ + "/other";
  fs::create_directories(other);
  ASSERT_EQ(Gdihost("-o first.prn docs/three_pages.txt").exit, 0);
  ASSERT_EQ(pk::test::RunGdihost(OutDir(), other, "-q -o job.prn '" + root_ + "/docs/three_pages.txt'", true).exit, 0);
  const std::string model = Host(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ORVPK100.DDD");
  std::string otherModel;
  ASSERT_EQ(Shell("find '" + other + "/c' -name ORVPK100.DDD", &otherModel), 0);
  otherModel = otherModel.substr(0, otherModel.find('\n'));
  ASSERT_FALSE(otherModel.empty());
  const std::string build = ReadAll(OutDir() + "/ORVPK100.DDD"), before = ReadAll(otherModel);
  ASSERT_FALSE(build.empty());
  EXPECT_EQ(before, build);
  // The model rewritten where it lies, as a user changing it would.
  std::ifstream in(PK_DEFAULT_MODEL_TEXT);
  std::stringstream text;
  for (std::string line; std::getline(in, line);)
    text << (line.rfind("field 23 ", 0) == 0 ? "field 23 1" : line) << "\n";
  std::ofstream(root_ + "/changed.txt") << text.str();
  std::string out;
  ASSERT_EQ(Shell("'" + OutDir() + "/dddwrite' changed.txt '" + model + "'", &out), 0) << out;
  EXPECT_NE(ReadAll(model), build);
  EXPECT_TRUE(ReadAll(OutDir() + "/ORVPK100.DDD") == build) << "the build's model was written through";
  EXPECT_TRUE(ReadAll(otherModel) == before) << "another root's model was written through";
}

}  // namespace
}  // namespace e2e
