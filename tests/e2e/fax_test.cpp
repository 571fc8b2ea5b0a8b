// A fax to three recipients through both libraries: a fax device model (made
// by the model writer), the interface library's fax temp file with three
// recipients, and gdihost printing a two-page document gives three complete
// spooler jobs, each passing jobcheck with the same pages, and a job copy
// that holds them one after another; saved to a file or previewed, the fax
// goes out once.
#include <algorithm>

#include "e2e_fixture.h"
#include "platform/spooler/spooler_admin.h"
#include "support/fax_recipients.h"

namespace e2e {
namespace {

// The fax device model is made by the fixture (MakeFaxModel).
class FaxTest : public E2eTest {
 protected:
  // A set-up root whose printer is a fax device, the interface library's fax
  // temp file C:\faxdata\KZF1A.tmp with three recipients, a two-page
  // document docs/fax.txt, and a printer that keeps printed documents.
  void SetUpThreeRecipients() {
    SetUpRoot();
    MakeFaxModel();
    ASSERT_EQ(pk::test::WriteFaxRecipients(3), "");
    std::ofstream(root_ + "/docs/fax.txt")
        << "document \"Fax\"\nunit mm\npen null\nbrush solid #000000\nrect 20 20 60 40\npage\nrect 30 30 70 50\n";
    // The jobs are read after the run.
    ASSERT_EQ(Shell("'" + OutDir() + "/spoolctl' --root '" + root_ + "' keep-printed 'KZ TRD Printer' on"), 0);
  }

  // The complete jobs after job `after`, oldest first.
  std::vector<pk::spooler::JobRecord> FaxJobs(DWORD after) const {
    std::vector<pk::spooler::JobRecord> jobs;
    for (const auto& j : pk::spooler::ListJobs())
      if (j.id > after && j.state == pk::spooler::JobState::Complete) jobs.push_back(j);
    return jobs;
  }
};

TEST_F(FaxTest, FaxToThreeRecipientsGivesThreeCheckedJobs) {
  SetUpThreeRecipients();
  std::string out;
  HostRun r = Gdihost("-o all.prn -s 376=1 -s 380=3 -s '375=C:\\faxdata\\KZF1A.tmp' docs/fax.txt");
  ASSERT_EQ(r.exit, 0) << r.err;

  // The job copy holds the three jobs one after another; each is checked.
  ASSERT_EQ(JobCheck("--pages 6 --split split all.prn", &out), 0) << out;
  EXPECT_NE(out.find("all.prn: 3 jobs, 6 pages, 6 TIFF files,"), std::string::npos) << out;
  EXPECT_EQ(ReadAll(root_ + "/split/header3.txt"), ReadAll(root_ + "/split/header.txt"));
  EXPECT_FALSE(ReadAll(root_ + "/split/header.txt").empty());
  // A job that does not open as one is named where it stands.
  std::string damaged = ReadAll(root_ + "/all.prn");
  const size_t second = damaged.find("\x1b%-12345X@PJL\n", 1);
  ASSERT_NE(second, std::string::npos);
  damaged[second + 1] = 'x';
  std::ofstream(root_ + "/damaged.prn", std::ios::binary) << damaged;
  EXPECT_EQ(Shell("'" + OutDir() + "/jobcheck' damaged.prn", &out), 1);
  EXPECT_NE(out.find("at byte " + std::to_string(second)), std::string::npos) << out;

  // Three complete jobs in recipient order, each with the same two pages.
  ASSERT_EQ(Shell("'" + OutDir() + "/spoolctl' --root '" + root_ + "' jobs", &out), 0) << out;
  std::vector<unsigned long> ids;
  for (const std::string& line : SplitLines(out))
    if (line.find("\tcomplete\t") != std::string::npos && line.find("\tFax\t") != std::string::npos)
      ids.push_back(std::stoul(line));
  ASSERT_EQ(ids.size(), 3u) << out;
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  std::string first;
  for (unsigned long id : ids) {
    std::string path;
    ASSERT_EQ(Shell("'" + OutDir() + "/spoolctl' --root '" + root_ + "' job-file " + std::to_string(id), &path), 0);
    path = path.substr(0, path.find('\n'));
    std::string line;
    ASSERT_EQ(JobCheck("--pages 2 --dpi 600 '" + path + "'", &line), 0);
    EXPECT_NE(line.find(": 2 pages, 2 TIFF files,"), std::string::npos) << line;
    const std::string bytes = ReadAll(path);
    const std::string pages = bytes.substr(std::min(bytes.size(), bytes.find("@PJL ENTER LANGUAGE")));
    if (first.empty()) first = pages;
    EXPECT_EQ(pages, first) << id;
  }
}

// A fax to several recipients saved to a file or shown in the preview goes
// out once, as that route sends it: the later recipients' jobs would go past
// the file or the preview to the printer, without their job head.
TEST_F(FaxTest, FaxSavedOrPreviewedGoesOutOnce) {
  SetUpThreeRecipients();
  const std::string fax = "-s 376=1 -s 380=3 -s '375=C:\\faxdata\\KZF1A.tmp' ";
  const std::string once =
      "gdihost: note: fax recipients (380 = 3) are not sent one by one: a fax saved to a file or shown in the preview "
      "goes out once";
  struct Case {
    const char* what;
    std::string prefix, options, lastLine;
    bool printed;  // the printer's job holds the pages; else it is empty
  } cases[] = {
      {"saved", "", "-s 471=1 --answer OK",
       "gdihost: saved 2 pages of \"Fax\" to C:\\Fax.tif; nothing was sent to KZ TRD Printer", false},
      {"previewed without a display", "env -u DISPLAY -u WAYLAND_DISPLAY ", "-s 475=1",
       "gdihost: printed 2 pages of \"Fax\" on KZ TRD Printer: ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD before = 0;
    for (const auto& j : pk::spooler::ListJobs()) before = std::max(before, j.id);
    std::string command = GdihostCommand("-o job.prn " + fax + c.options + " docs/fax.txt", root_ + "/trace.txt");
    command.replace(command.find(" -q "), 4, " ");
    std::string err;
    EXPECT_EQ(Shell(c.prefix + command, &err), 0) << err;
    const std::vector<std::string> lines = SplitLines(err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(c.lastLine, 0), 0u) << err;
    EXPECT_NE(std::find(lines.begin(), lines.end(), once), lines.end()) << err;
    const std::vector<pk::spooler::JobRecord> jobs = FaxJobs(before);
    ASSERT_EQ(jobs.size(), 1u) << err;
    if (c.printed) {
      std::string out;
      ASSERT_EQ(JobCheck("--pages 2 job.prn", &out), 0);
      EXPECT_NE(out.find("job.prn: 2 pages, 2 TIFF files,"), std::string::npos) << out;
    } else {
      EXPECT_EQ(jobs[0].bytes, 0u);
      ASSERT_EQ(JobCheck("--pages 2 '" + Host(u"C:\\Fax.tif") + "'"), 0);
    }
  }
}

// A cover-sheet fax to several recipients whose recipients file is not named,
// or holds none, could send no job: it is refused at the document's start,
// before any page is drawn, naming the setting.
TEST_F(FaxTest, CoverSheetFaxWithoutItsRecipientsIsRefusedAtTheStart) {
  SetUpRoot();
  MakeFaxModel();
  DWORD before = 0;
  for (const auto& j : pk::spooler::ListJobs()) before = std::max(before, j.id);
  struct Case {
    std::string options, where;
  } cases[] = {{"", "none is named"}, {"-s '375=C:\\faxdata\\KZF9Z.tmp'", "C:\\faxdata\\KZF9Z.tmp holds none"}};
  for (const Case& c : cases) {
    HostRun r = Gdihost("-s 376=1 -s 380=3 " + c.options + " docs/three_pages.txt");
    EXPECT_EQ(r.exit, 5) << r.err;
    EXPECT_NE(r.err.find("gdihost: DrvStartDoc failed: the driver cannot print setting 380 = 3: a fax with a cover "
                         "sheet to several recipients takes them from the recipients file (setting 375), and " +
                         c.where + "\n"),
              std::string::npos)
        << r.err;
    // No page was drawn.
    EXPECT_TRUE(Lines(r, "DrvStartPage").empty()) << c.options;
  }
  for (const auto& j : pk::spooler::ListJobs())
    if (j.id > before) {
      EXPECT_NE(j.state, pk::spooler::JobState::Complete) << j.id;
    }
  // One recipient, or a fax without a cover sheet, prints as before.
  EXPECT_EQ(Gdihost("-s 376=1 -s 380=1 docs/three_pages.txt").exit, 0);
  EXPECT_EQ(Gdihost("-s 380=3 docs/three_pages.txt").exit, 0);
}

}  // namespace
}  // namespace e2e
