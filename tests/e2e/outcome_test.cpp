// What a run says about where its pages went: the exit code, the host's last
// line, the spooler's job (state, pages, bytes) and the job or save file as
// jobcheck judges it. A route that sent nothing to the printer never says
// "printed"; a preview that could show nothing prints the job with a
// warning; features this system leaves without effect get a note each.
#include "e2e_fixture.h"

#include "platform/spooler/spooler_admin.h"
#include "support/peer_tool.h"

namespace e2e {
namespace {

const char kDoc[] = "docs/three_pages.txt";

enum class Preview { None, NoDisplay, UnreadableFile };

struct OutcomeRow {
  friend void PrintTo(const OutcomeRow& r, std::ostream* os) { *os << r.name; }
  const char* name;
  std::string options;
  Preview preview;
  int exit;
  std::string lastLine;            // the start of the host's last line
  std::vector<std::string> lines;  // further lines the run must print
  bool jobHasBytes;                // the spooler's job holds the document
  std::string saveFile;            // a saved file the run names, checked by jobcheck
  std::string jobLines = "";       // jobcheck's further arguments for the job
  bool refused = false;            // no complete job, no job file
  bool fax = false;                // the printer's model is a fax device
  int jobPages = 3;                // the pages of the job file
};

const OutcomeRow kRows[] = {
    {"Spooler", "", Preview::None, 0, "gdihost: printed 3 pages of \"Three pages\" on KZ TRD Printer: ", {}, true, ""},
    {"SourceProfileSavesToFile",
     "-s 293=2 -s 286=2 -s 471=1 -s '289=C:\\nothere.icm' --answer OK",
     Preview::None,
     0,
     "gdihost: saved 3 pages of \"Three pages\" to C:\\Three pages.tif; nothing was sent to KZ TRD Printer",
     {"gdihost: note: colour mode (293 = 2) leaves solid colours unchanged",
      "gdihost: note: ICC profiles (286 = 2) leave solid colours unchanged",
      "gdihost: note: source ICC profile (289 = C:\\nothere.icm) leaves solid colours unchanged"},
     false,
     "C:\\Three pages.tif"},
    // The driver's box says why nothing was saved; the run counts it.
    {"SaveFolderMissing",
     "-s 471=1 --printer-set '1051=C:\\Nowhere'",
     Preview::None,
     1,
     "gdihost: nothing of \"Three pages\" (3 pages) reached KZ TRD Printer or a file, with 1 problem listed above",
     {"gdihost: warning: Save to File: The job could not be written to the output file."},
     false,
     ""},
    {"SecondProfile",
     "-s 293=2 -s 286=2 -s 472=1 -s 473=1",
     Preview::None,
     0,
     "gdihost: printed 3 pages",
     {"gdihost: note: ICC profiles (286 = 2) leave solid colours unchanged",
      "gdihost: note: second ICC profile (472 = 1) leaves solid colours unchanged",
      "gdihost: note: source profile as the second profile (473 = 1) leaves solid colours unchanged"},
     true,
     ""},
    {"FeaturesWithoutEffect",
     "-s 16=2 -s 321=2 -s 480=1",
     Preview::None,
     0,
     "gdihost: printed 3 pages",
     {"gdihost: note: duplex (16 = 2) is not carried by this job",
      "gdihost: note: booklet (321 = 2) is not imposed: the pages print as they are",
      "gdihost: note: reverse order (480 = 1) is not applied: the pages print in document order"},
     true,
     ""},
    {"FixedScale",
     "-s 449=1 -s 263=50",
     Preview::None,
     0,
     "gdihost: printed 3 pages",
     {"gdihost: note: scaling (263 = 50) is not applied: the pages print at their own size"},
     true,
     ""},
    {"PaperHandlingTheJobDoesNotName",
     "-s 333=5 -s 438=1 -s 487=1 -s 488=1 -s 342=1 -s 343=1 -s 491=1 -s 327=1 -s 328=2",
     Preview::None,
     0,
     "gdihost: printed 3 pages",
     {"gdihost: note: print density (333 = 5) is not carried by this job",
      "gdihost: note: paper feed (438 = 1) is not carried by this job",
      "gdihost: note: separator sheets (487 = 1) are not carried by this job",
      "gdihost: note: offset stacking (488 = 1) is not carried by this job",
      "gdihost: note: feed from the top (342 = 1) is not carried by this job",
      "gdihost: note: straight paper path (343 = 1) is not carried by this job",
      "gdihost: note: confirm before feeding (491 = 1) is not carried by this job",
      "gdihost: note: feed edge (327 = 1) is not carried by this job",
      "gdihost: note: feed direction (328 = 2) is not carried by this job"},
     true,
     ""},
    {"HeldJobsInsertedSheetsAndBinding",
     "-s 334=2 -s 481=1 -s 389=1 -s 267=1",
     Preview::None,
     0,
     "gdihost: printed 3 pages",
     {"gdihost: note: inserted sheets (481 = 1) are not carried by this job",
      "gdihost: note: output range (389 = 1) is not carried by this job",
      "gdihost: note: print mode (334 = 2) is not carried by this job: the printer prints it at once",
      "gdihost: note: binding (267 = 1) is not applied: the pages print without its gaps"},
     true,
     ""},
    {"MarginsOffLargeFormatPaper",
     "-s 477=1 -s 351=200 -s 352=100",
     Preview::None,
     0,
     "gdihost: printed 3 pages",
     {"gdihost: note: top and bottom margins (477 = 1) are applied to large-format paper only: the pages print "
      "without them"},
     true,
     ""},
    // The printer's properties that only its panel would take.
    {"PrinterPropertiesTheJobDoesNotCarry",
     "--printer-set 1026=1 --printer-set 1027=1 --printer-set 1035=1 --printer-set 1053=1",
     Preview::None,
     0,
     "gdihost: printed 3 pages",
     {"gdihost: note: large job mode (1026 = 1) is not carried by this job",
      "gdihost: note: toner save (1027 = 1) is not carried by this job",
      "gdihost: note: job log (1035 = 1) is not carried by this job",
      "gdihost: note: user code (1053 = 1) is not carried by this job"},
     true,
     ""},
    // Two pages a sheet: the page library fills each sheet one way, and the
    // job head asks for no reverse order.
    {"PageOrderOfSheets",
     "-s 295=2 -s 264=1 -s 451=1",
     Preview::None,
     0,
     "gdihost: printed 3 pages of \"Three pages\" on KZ TRD Printer: ",
     {"gdihost: note: page order (264 = 1) is not applied: each sheet takes its pages left to right",
      "gdihost: note: reverse page order (451 = 1) is not applied with two or more pages a sheet: the sheets print in "
      "document order"},
     true,
     "",
     "--line '@PJL DEFAULT COLLATIONENABLE = ON'",
     false,
     false,
     2},
    // "Repeated over the page" with the stamp text: the text is a label.
    {"StampTextRepeated",
     "-s 467=1 -s 303=0",
     Preview::None,
     0,
     "gdihost: printed 3 pages of \"Three pages\" on KZ TRD Printer: ",
     {"gdihost: note: stamp position (303 = 0) is not repeated for the stamp text, date and time: they print once, "
      "at the bottom right"},
     true,
     ""},
    {"ColourModeAndAdjustments",
     "-s 293=4 -s 273=1",
     Preview::None,
     0,
     "gdihost: printed 3 pages",
     {"gdihost: note: colour mode (293 = 4) leaves solid colours unchanged",
      "gdihost: note: colour adjustments (273 = 1) leave solid colours unchanged"},
     true,
     ""},
    {"ReplacedValues",
     "-s 12=1000 -s 21=300 -s 7=9 -s 16=9",
     Preview::None,
     0,
     "gdihost: printed 3 pages",
     {"gdihost: warning: setting 12: asked 1000, used 999", "gdihost: warning: setting 21: asked 300, used 600",
      "gdihost: warning: setting 7: asked 9, used 1", "gdihost: warning: setting 16: asked 9, used 1"},
     true,
     "",
     "--line '@PJL DEFAULT COPIES = 999'"},
    {"UnknownPaperAndResolution",
     "-s 8=9999 -s 21=1200",
     Preview::None,
     0,
     "gdihost: printed 3 pages",
     {"gdihost: warning: setting 8: asked 9999, used 9", "gdihost: warning: setting 21: asked 1200, used 600"},
     true,
     ""},
    {"ZeroUserSizeZeroResolutionAndShortEdgeDuplex",
     "-s 8=256 -s 9=0 -s 10=0 -s 21=0 -s 16=3",
     Preview::None,
     0,
     "gdihost: printed 3 pages",
     {"gdihost: warning: setting 8: asked 256, used 9", "gdihost: warning: setting 9: asked 0, used 2970",
      "gdihost: warning: setting 10: asked 0, used 2100", "gdihost: warning: setting 21: asked 0, used 600",
      "gdihost: note: duplex (16 = 3) is not carried by this job"},
     true,
     ""},
    {"CollateOffReachesTheJob",
     "-s 12=3 -s 18=0",
     Preview::None,
     0,
     "gdihost: printed 3 pages",
     {},
     true,
     "",
     "--line '@PJL DEFAULT COPIES = 3' --no-line '@PJL DEFAULT COLLATIONENABLE = ON'"},
    // A value the setting's own list does not offer is refused at --set,
    // before any job: the setting, its title, the value and the choices.
    {"PagesPerSheetNotOffered",
     "-s 295=3",
     Preview::None,
     2,
     "gdihost: --set: the printer does not offer setting 295 (Pages per sheet) = 3; it offers 1, 2, 4, 8",
     {},
     false,
     "",
     "",
     true},
    {"PagesPerSheetSixteenNotOffered",
     "-s 295=16",
     Preview::None,
     2,
     "gdihost: --set: the printer does not offer setting 295 (Pages per sheet) = 16; it offers 1, 2, 4, 8",
     {},
     false,
     "",
     "",
     true},
    // The printer's own settings are judged by their lists the same way.
    {"PrinterSettingNotOffered",
     "--printer-set 1040=7",
     Preview::None,
     2,
     "gdihost: --printer-set: the printer does not offer setting 1040 (File format) = 7; it offers 0 (TIFF), 1 "
     "(Print job)",
     {},
     false,
     "",
     "",
     true},
    {"ScaleZero",
     "-s 11=0",
     Preview::None,
     2,
     "gdihost: --set: the printer does not offer setting 11 (Scaling) = 0; it offers 25 to 400",
     {},
     false,
     "",
     "",
     true},
    {"MediaTypeNotOffered",
     "-s 388=13",
     Preview::None,
     2,
     "gdihost: --set: the printer does not offer setting 388 (Media type) = 13; it offers 1 (Plain paper), 2 "
     "(Recycled paper), 3 (Thick paper), 4 (Transparency), 5 (Tracing paper), 6 (Film), 7 (Postcard), 8 (Coated "
     "paper), 9 (Thin paper), 10 (Preprinted paper), 11 (Letterhead), 12 (Extra thick paper)",
     {},
     false,
     "",
     "",
     true},
    // Settings the model gives no list are left to the driver, which names
    // the one it cannot print.
    {"LayoutNotOffered",
     "-s 321=9",
     Preview::None,
     5,
     "gdihost: \"Three pages\" on KZ TRD Printer failed: the driver cannot print setting 321 = 9: the layout is 0 "
     "(normal), 1 (poster) or 2 (booklet); the job was aborted",
     {"gdihost: DrvStartDoc failed: the driver cannot print setting 321 = 9: the layout is 0 (normal), 1 (poster) "
      "or 2 (booklet)"},
     false,
     "",
     "",
     true},
    {"PosterOfFiveByFive",
     "-s 321=1 -s 296=0x0505",
     Preview::None,
     5,
     "gdihost: \"Three pages\" on KZ TRD Printer failed: the driver cannot print setting 296 = 1285: a poster (321 "
     "= 1) is 514 (0x0202, 2 x 2), 771 (0x0303, 3 x 3) or 1028 (0x0404, 4 x 4) sheets; the job was aborted",
     {},
     false,
     "",
     "",
     true},
    // A cover-sheet fax to several recipients without its recipients file
    // is refused at the document's start, before any page is drawn.
    {"CoverSheetFaxWithoutItsRecipients",
     "-s 376=1 -s 380=3",
     Preview::None,
     5,
     "gdihost: \"Three pages\" on KZ TRD Printer failed: the driver cannot print setting 380 = 3: a fax with a "
     "cover sheet to several recipients takes them from the recipients file (setting 375), and none is named; the "
     "job was aborted",
     {"gdihost: DrvStartDoc failed: the driver cannot print setting 380 = 3: a fax with a cover sheet to several "
      "recipients takes them from the recipients file (setting 375), and none is named"},
     false,
     "",
     "",
     true,
     true},
    // Values no list judges but the driver prints are not refused.
    // A fax printer's cover sheet reaches no page; its cover sheet only
    // leaves the pages out, and the last line says that none was printed.
    // Elsewhere the fax choices do nothing: the model offers 381 as the
    // finisher's fold (376 is the finisher's program, which the job carries).
    {"FaxCoverSheet",
     "-s 376=1",
     Preview::None,
     0,
     "gdihost: printed 3 pages of \"Three pages\" on KZ TRD Printer: ",
     {"gdihost: note: fax cover sheet (376 = 1) is not printed: no page of the job carries it"},
     true,
     "",
     "",
     false,
     true},
    {"FaxCoverSheetOnly",
     "-s 376=1 -s 381=1",
     Preview::None,
     0,
     "gdihost: printed no page of \"Three pages\" (3 pages) on KZ TRD Printer: ",
     {"gdihost: note: fax cover sheet (376 = 1) is not printed: no page of the job carries it",
      "gdihost: note: cover sheet only (381 = 1) leaves the document's pages out of the job"},
     true,
     "",
     "",
     false,
     true,
     0},
    {"FaxChoicesOnAnotherPrinter",
     "-s 376=1 -s 377=1 -s 379=2 -s 381=1 -s 380=3",
     Preview::None,
     0,
     "gdihost: printed 3 pages of \"Three pages\" on KZ TRD Printer: ",
     {"gdihost: note: fax cover kind (377 = 1) is not carried by this job",
      "gdihost: note: fax as one job (379 = 2) is not carried by this job",
      "gdihost: note: fold (381 = 1) is not carried by this job",
      "gdihost: note: fax recipients (380 = 3) apply to fax printers only: the job is printed once"},
     true,
     "",
     "--line '@PJL DEFAULT FINISHPROGID = PROGRAM1'"},
    // The staple and punch positions of the paper source page turn only
    // queued page images, which no route here makes: the job is the plain one.
    {"StapleAndPunchPositions",
     "-s 320=1 -s 341=5",
     Preview::None,
     0,
     "gdihost: printed 3 pages of \"Three pages\" on KZ TRD Printer: ",
     {"gdihost: note: staple position (320 = 1) is not carried by this job",
      "gdihost: note: punch position (341 = 5) is not carried by this job"},
     true,
     ""},
    {"PosterTwoByTwoAndReverseOrderPrint",
     "-s 321=1 -s 296=0x0202 -s 480=1",
     Preview::None,
     0,
     "gdihost: printed 3 pages",
     {"gdihost: note: poster (321 = 1) is not tiled: the pages print as they are",
      "gdihost: note: reverse order (480 = 1) is not applied: the pages print in document order"},
     true,
     ""},
    {"PreviewWithoutDisplay",
     "-s 475=1",
     Preview::NoDisplay,
     0,
     "gdihost: printed 3 pages of \"Three pages\" on KZ TRD Printer: ",
     {"gdihost: warning: the preview could not show the job (exit 2); it was sent to the printer"},
     true,
     ""},
    {"PreviewOfAFileItCannotOpen",
     "-s 475=1",
     Preview::UnreadableFile,
     0,
     "gdihost: printed 3 pages of \"Three pages\" on KZ TRD Printer: ",
     {"gdihost: warning: the preview could not show the job (exit 2); it was sent to the printer"},
     true,
     ""},
};

class OutcomeTest : public E2eTest, public ::testing::WithParamInterface<OutcomeRow> {
 protected:
  // The preview program of the driver folder.
  std::string Lindvar() const {
    std::string out;
    Shell("find '" + root_ + "/c' -name Lindvar -type f", &out);
    return out.substr(0, out.find('\n'));
  }
};

TEST_P(OutcomeTest, LastLineJobAndFiles) {
  const OutcomeRow& row = GetParam();
  std::string prefix;
  if (row.preview == Preview::NoDisplay) prefix = "env -u DISPLAY -u WAYLAND_DISPLAY ";
  if (row.preview == Preview::UnreadableFile) {
    PK_NEED_PEER_TOOLS("Xvfb", "xdotool");
    // The driver folder's preview is handed a file that is not there; its
    // message box is answered with Enter while it shows, as a user would.
    // Enter is pressed again until the program ends (a key sent before the
    // box takes focus is lost), and xdotool's own words stay out of the
    // host's output, whose last line this test reads.
    SetUpRoot();
    const std::string program = Lindvar();
    ASSERT_FALSE(program.empty());
    fs::rename(program, program + ".real");
    std::ofstream(program) << "#!/bin/sh\n'" << program << ".real' \"$1.gone\" & pid=$!\n"
                           << "for i in $(seq 600); do kill -0 $pid 2>/dev/null || break\n"
                              "  b=$(xdotool search --onlyvisible --class Lindvar 2>/dev/null | head -1)\n"
                              "  [ -n \"$b\" ] && { sleep 0.3; timeout 5 xdotool windowfocus --sync $b key Return; } "
                              ">/dev/null 2>&1\n  sleep 0.2\ndone\nkill $pid 2>/dev/null\nwait $pid\n";
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
    prefix = "sh " + std::string(PK_XVFB_RUN) +
             " env GDK_BACKEND=x11 NO_AT_BRIDGE=1 LSAN_OPTIONS=suppressions=" + std::string(PK_LSAN_GUI) + " ";
  }
  if (row.fax) {
    SetUpRoot();
    MakeFaxModel();
  }
  const DWORD before = [] {
    DWORD last = 0;
    for (const auto& j : pk::spooler::ListJobs()) last = std::max(last, j.id);
    return last;
  }();
  HostRun r;
  const std::string trace = root_ + "/trace.txt";
  // Without -q: the last line is what this test is about.
  std::string command = GdihostCommand("-o job.prn " + row.options + " " + kDoc, trace);
  command.replace(command.find(" -q "), 4, " ");
  r.exit = Shell(prefix + command, &r.err);
  EXPECT_EQ(r.exit, row.exit) << r.err;
  const std::vector<std::string> lines = SplitLines(r.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind(row.lastLine, 0), 0u) << r.err;
  for (const std::string& want : row.lines)
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want << "\n" << r.err;
  if (row.lastLine.find("printed") == std::string::npos) {
    EXPECT_EQ(r.err.find("printed"), std::string::npos) << r.err;
  }
  // A job the driver could not write out is kept where its box says, whole.
  const std::string kept = "The job is kept in ";
  for (const std::string& line : lines)
    if (line.rfind(kept, 0) == 0 && line.back() == '.') {
      const std::string file = Host(pk::Utf8ToUtf16(line.substr(kept.size(), line.size() - kept.size() - 1)));
      std::string check;
      EXPECT_EQ(JobCheck("--pages 3 '" + file + "'", &check), 0) << check;
      fs::remove(file);
    }

  // One complete job with the document's pages; its bytes as the route says.
  std::vector<pk::spooler::JobRecord> jobs;
  for (auto& j : pk::spooler::ListJobs())
    if (j.id > before) jobs.push_back(j);
  if (row.refused) {
    for (const auto& j : jobs) EXPECT_NE(j.state, pk::spooler::JobState::Complete);
    EXPECT_FALSE(fs::exists(root_ + "/job.prn"));
    return;
  }
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, pk::spooler::JobState::Complete);
  EXPECT_EQ(jobs[0].pages, 3u);
  // Printed: the spool file is gone.
  EXPECT_TRUE(pk::spooler::JobHostPath(jobs[0].id).empty());
  std::string out;
  if (row.jobHasBytes) {
    EXPECT_GT(jobs[0].bytes, 0u);
    EXPECT_NE(lines.back().find(std::to_string(jobs[0].bytes) + " bytes"), std::string::npos) << lines.back();
    ASSERT_EQ(JobCheck("--pages " + std::to_string(row.jobPages) + " " + row.jobLines + " job.prn", &out), 0) << out;
  } else {
    EXPECT_EQ(jobs[0].bytes, 0u);
    EXPECT_EQ(fs::file_size(root_ + "/job.prn"), 0u);
  }
  if (!row.saveFile.empty()) {
    ASSERT_EQ(JobCheck("--pages 3 '" + Host(pk::Utf8ToUtf16(row.saveFile)) + "'", &out), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, OutcomeTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<OutcomeRow>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A document's resetdc is checked against the settings' lists before any
// job, like --set: the line and the setting are named.
TEST_F(E2eTest, ResetDcValueNotOfferedIsRefusedBeforeTheJob) {
  std::ofstream(root_ + "/docs/reset.txt") << "unit mm\npage\nrect 20 20 60 60\nresetdc set 295=3\npage\n";
  const size_t jobs = pk::spooler::ListJobs().size();
  HostRun r = Gdihost("docs/reset.txt");
  EXPECT_EQ(r.exit, 3) << r.err;
  EXPECT_EQ(r.err,
            "docs/reset.txt:4:1: the printer does not offer setting 295 (Pages per sheet) = 3; it offers 1, 2, 4, 8\n");
  EXPECT_EQ(pk::spooler::ListJobs().size(), jobs);
}

// Spool files are removed once a job is printed, and kept by a printer that
// keeps printed documents; `spoolctl job-file` says which.
TEST_F(E2eTest, PrintedJobsLeaveNoSpoolFileUnlessThePrinterKeepsThem) {
  const std::string spoolctl = "'" + OutDir() + "/spoolctl' --root '" + root_ + "' ";
  const std::string spool = Host(u"C:\\Windows\\System32\\spool\\PRINTERS");
  auto spoolFiles = [&] {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(spool, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  };
  ASSERT_EQ(Gdihost(std::string("-o job.prn ") + kDoc).exit, 0);
  EXPECT_EQ(spoolFiles(), 0u);
  std::string out;
  const std::string first = std::to_string(pk::spooler::ListJobs().back().id);
  EXPECT_EQ(Shell(spoolctl + "job-file " + first, &out), 1);
  EXPECT_NE(out.find("was printed"), std::string::npos) << out;
  ASSERT_EQ(JobCheck("--pages 3 job.prn"), 0);

  ASSERT_EQ(Shell(spoolctl + "keep-printed 'KZ TRD Printer' on", &out), 0) << out;
  ASSERT_EQ(Gdihost(std::string("-o kept.prn ") + kDoc).exit, 0);
  EXPECT_EQ(spoolFiles(), 1u);
  const std::string kept = std::to_string(pk::spooler::ListJobs().back().id);
  ASSERT_EQ(Shell(spoolctl + "job-file " + kept, &out), 0) << out;
  EXPECT_EQ(ReadAll(out.substr(0, out.find('\n'))), ReadAll(root_ + "/kept.prn"));
  ASSERT_EQ(Shell(spoolctl + "jobs", &out), 0);
  EXPECT_NE(out.find("complete\tpages=3\t"), std::string::npos) << out;
  EXPECT_EQ(Shell(spoolctl + "keep-printed 'No such printer' on", &out), 1);
}

// jobcheck keeps the job's files in a work folder of TMPDIR only while it
// checks, whether the job passes or fails; --split makes its folder.
TEST_F(E2eTest, JobcheckLeavesNoWorkFolderBehind) {
  ASSERT_EQ(Gdihost(std::string("-o job.prn ") + kDoc).exit, 0);
  fs::create_directories(root_ + "/tmp");
  const std::string jobcheck = "TMPDIR='" + root_ + "/tmp' '" + OutDir() + "/jobcheck' ";
  std::string out;
  EXPECT_EQ(Shell(jobcheck + "--pages 5 job.prn", &out), 1);
  EXPECT_NE(out.find("3 pages, not 5"), std::string::npos) << out;
  EXPECT_EQ(Shell(jobcheck + "--split made/here job.prn", &out), 0) << out;
  EXPECT_TRUE(fs::exists(root_ + "/made/here/unit3.tif"));
  EXPECT_TRUE(fs::is_empty(root_ + "/tmp"));
  // A save folder: a work folder a file, each removed.
  fs::create_directories(root_ + "/saved");
  fs::copy_file(root_ + "/made/here/unit1.tif", root_ + "/saved/one.tif");
  fs::copy_file(root_ + "/made/here/unit2.tif", root_ + "/saved/two.tif");
  EXPECT_EQ(Shell(jobcheck + "--save saved", &out), 0) << out;
  EXPECT_TRUE(fs::is_empty(root_ + "/tmp"));
  // --help is an answer; a missing job is a usage error.
  EXPECT_EQ(Shell(jobcheck + "--help 2>/dev/null", &out), 0);
  EXPECT_EQ(out.rfind("usage: jobcheck ", 0), 0u) << out;
  EXPECT_EQ(Shell(jobcheck + "--ink", &out), 2);
}

// The value of a tag of a driver-made TIFF file's first directory (little
// endian, one value an entry): where it lies in the file.
size_t TagValueAt(const std::string& tiff, uint16_t tag) {
  auto u16 = [&](size_t at) { return uint32_t(uint8_t(tiff[at])) | uint32_t(uint8_t(tiff[at + 1])) << 8; };
  const size_t ifd = u16(4) | size_t(u16(6)) << 16;
  for (uint32_t i = 0, n = u16(ifd); i < n; ++i)
    if (u16(ifd + 2 + 12 * i) == tag) return ifd + 2 + 12 * i + 8;
  ADD_FAILURE() << "no tag " << tag;
  return 0;
}
uint32_t TagValue(const std::string& tiff, uint16_t tag) {
  const size_t at = TagValueAt(tiff, tag);
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | uint8_t(tiff[at + size_t(k)]);
  return v;
}
void SetTagValue(std::string& tiff, uint16_t tag, uint32_t v) {
  const size_t at = TagValueAt(tiff, tag);
  for (size_t k = 0; k < 4; ++k) tiff[at + k] = char(v >> (8 * k) & 0xFF);
}

// jobcheck's judges of a job's TIFF files are the peers: a damaged file fails
// it exactly when tiffinfo -D or tiffcp complains of it, with a message that
// names the file; a file both take in silence passes.
TEST_F(E2eTest, JobcheckRefusesTheFilesThePeersComplainOf) {
  ASSERT_EQ(Gdihost(std::string("-o job.prn ") + kDoc).exit, 0);
  std::string out;
  ASSERT_EQ(Shell("'" + OutDir() + "/jobcheck' --split split job.prn", &out), 0) << out;
  const std::string page = ReadAll(root_ + "/split/unit2.tif");
  ASSERT_GT(page.size(), 1000u);
  const uint32_t strip = TagValue(page, 273), stripBytes = TagValue(page, 279);
  ASSERT_LE(uint64_t(strip) + stripBytes, page.size());
  const struct {
    const char* damage;
    std::function<void(std::string&)> apply;
    bool complaint;  // of the peers
  } cases[] = {
      {"strip bytes changed",
       [&](std::string& t) {
         for (size_t i = 0; i < 64; ++i) t[strip + stripBytes / 3 + i] ^= 0x5A;
       },
       true},
      {"strip cut short", [&](std::string& t) { t.resize(strip + stripBytes / 2); }, true},
      {"strip byte count halved", [&](std::string& t) { SetTagValue(t, 279, stripBytes / 2); }, true},
      {"a dot wider", [&](std::string& t) { SetTagValue(t, 256, TagValue(t, 256) + 1); }, true},
      {"LZW named", [&](std::string& t) { SetTagValue(t, 259, 5); }, true},
      {"bytes after the strip", [&](std::string& t) { t.append(64, 'U'); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    std::string damaged = page;
    c.apply(damaged);
    std::ofstream(root_ + "/damaged.tif", std::ios::binary | std::ios::trunc) << damaged;
    const int peers = Shell(
        "tiffinfo -D damaged.tif >/dev/null 2>peer.err; a=$?; tiffcp damaged.tif peer.tif 2>>peer.err; b=$?; "
        "rm -f peer.tif; test $a -eq 0 -a $b -eq 0 -a ! -s peer.err");
    EXPECT_EQ(peers != 0, c.complaint);
    EXPECT_EQ(Shell("'" + OutDir() + "/jobcheck' damaged.tif", &out), peers != 0 ? 1 : 0) << out;
    if (peers != 0) {
      EXPECT_NE(out.find("jobcheck: unit1.tif: tiff"), std::string::npos) << out;
    }
  }
}

// A small file system mounted for the test; skipped where mounting is not
// allowed.
class FullDiskTest : public E2eTest {
 protected:
  void TearDown() override {
    for (const std::string& m : mounts_) Shell("umount '" + m + "'");
    E2eTest::TearDown();
  }
  bool Mount(const std::string& folder, const std::string& size) {
    fs::create_directories(folder);
    if (Shell("mount -t tmpfs -o size=" + size + " tmpfs '" + folder + "'") != 0) return false;
    mounts_.push_back(folder);
    return true;
  }
  std::vector<std::string> mounts_;
};

// Only the copy to -o fails: the job is complete on the printer, the run
// says so and names the full disk, exit 1. A full disk in the machine root
// fails the job with a message that names it, exit 5.
TEST_F(FullDiskTest, TheMessageAndExitCodeSayTheDiskIsFull) {
  if (!Mount(root_ + "/small", "16k")) GTEST_SKIP() << "no tmpfs mount allowed here";
  std::string command = GdihostCommand("-o small/job.prn " + std::string(kDoc), root_ + "/trace.txt");
  command.replace(command.find(" -q "), 4, " ");
  std::string err;
  EXPECT_EQ(Shell(command, &err), 1) << err;
  std::vector<std::string> lines = SplitLines(err);
  ASSERT_GE(lines.size(), 2u) << err;
  EXPECT_EQ(lines[lines.size() - 2], "gdihost: cannot write small/job.prn: the disk is full");
  EXPECT_EQ(lines.back().rfind("gdihost: printed 3 pages of \"Three pages\" on KZ TRD Printer: ", 0), 0u) << err;
  const auto jobs = pk::spooler::ListJobs();
  ASSERT_FALSE(jobs.empty());
  EXPECT_EQ(jobs.back().state, pk::spooler::JobState::Complete);
  EXPECT_FALSE(fs::exists(root_ + "/small/job.prn"));

  // A root of its own on a disk with little room left. The disk first holds
  // a whole root: the sanitizer build's libraries take 160 MB of it.
  const std::string disk = root_ + "/disk";
  if (!Mount(disk, "400m")) GTEST_SKIP() << "no tmpfs mount allowed here";
  const std::string gdihost = "'" + OutDir() + "/gdihost' --root '" + disk + "/root' ";
  ASSERT_EQ(Shell(gdihost + "-q " + kDoc, &err), 0) << err;
  ASSERT_EQ(Shell("avail=$(df -k '" + disk +
                  "' | tail -1 | awk '{print $4}'); fallocate -l $(( (avail - 300) * 1024 )) '" + disk + "/filler'"),
            0);
  // The test page's one band goes to the spooler in large writes.
  EXPECT_EQ(Shell(gdihost + "--test-page", &err), 5) << err;
  lines = SplitLines(err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "gdihost: \"Test page\" on KZ TRD Printer failed because the disk is full; the job was aborted");
  EXPECT_NE(err.find(": the disk is full\n"), std::string::npos) << err;
  fs::remove(disk + "/filler");

  // 2-up pages wait in the driver's temporary files. Each room left meets the
  // full disk somewhere else: at the spooler's job record, in the driver's
  // temporary files at a page's start or in a band, or in the job. Every box
  // answered OK (a run left unattended) ends all the same, and every run
  // names the full disk.
  for (const int keepKb : {4, 40, 120, 200}) {
    ASSERT_EQ(Shell("avail=$(df -k '" + disk + "' | tail -1 | awk '{print $4}'); fallocate -l $(( (avail - " +
                    std::to_string(keepKb) + ") * 1024 )) '" + disk + "/filler'"),
              0);
    EXPECT_EQ(Shell(gdihost + "-s 295=2 --answer OK " + kDoc, &err), 5) << keepKb << " KB: " << err;
    lines = SplitLines(err);
    ASSERT_FALSE(lines.empty()) << keepKb;
    EXPECT_EQ(lines.back(),
              "gdihost: \"Three pages\" on KZ TRD Printer failed because the disk is full; the job was aborted")
        << keepKb << " KB: " << err;
    EXPECT_NE(err.find(": the disk is full\n"), std::string::npos) << keepKb << " KB: " << err;
    fs::remove(disk + "/filler");
  }
}

}  // namespace
}  // namespace e2e
