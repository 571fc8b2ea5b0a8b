// The order of driver calls and document events over a document's life, with
// and without the interface library; ResetDC; the paper margin record; failing
// driver calls and bands that never end.
#include <algorithm>
#include <cstring>

#include "host_fixture.h"
#include "platform/win/machine/event_log.h"

namespace hosttest {
namespace {

using SessionTest = HostTest;

// Keeps the order and the repeats of the lines and drops their arguments, so that a whole sequence
// of calls can be compared in one go.
std::vector<std::string> Names(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(FirstWord(l));
  return out;
}

// The surface is 500 rows high and a page takes two bands of it. The first page's rectangle (rows
// 100 to 200) lies in the first band, the second page's (rows 600 to 700) in the second, so the
// place of DrvBitBlt among the DrvNextBand calls tells which band was being drawn.
const char* kTwoPages = "unit dot\npage\nrect 100 100 200 200\npage\nrect 100 600 200 700\n";

TEST_F(SessionTest, TwoPagesGiveExactlyTheDriverCallsInGdiOrder) {
  RunResult r = Run(kTwoPages);
  ASSERT_EQ(r.result, pkhost::PlayResult::Printed) << r.createError;
  // On page one DrvBitBlt comes before the first DrvNextBand, on page two after it: a drawing call
  // goes only to the band its rows touch. The second DrvNextBand of each page is the one that ends
  // it.
  EXPECT_EQ(
      Names(r.driver),
      (std::vector<std::string>{
          "DrvEnableDriver",   "DrvEnablePDEV",  "DrvCompletePDEV", "DrvEnableSurface", "DrvStartDoc", "DrvStartPage",
          "DrvStartBanding",   "DrvBitBlt",      "DrvNextBand",     "DrvNextBand",      "DrvSendPage", "DrvStartPage",
          "DrvStartBanding",   "DrvNextBand",    "DrvBitBlt",       "DrvNextBand",      "DrvSendPage", "DrvEndDoc",
          "DrvDisableSurface", "DrvDisablePDEV", "DrvDisableDriver"}));
  EXPECT_EQ(r.driver.back(), "DrvDisableDriver");
  // The argument is 0 for a document that ended normally; the tests of failures and of the abort
  // statement expect 1 here.
  EXPECT_EQ(Matching(r.driver, "DrvEndDoc"), std::vector<std::string>{"DrvEndDoc 0"});
  EXPECT_EQ(Matching(r.driver, "DrvStartDoc")[0], "DrvStartDoc job=7 surface=800x500");
  // Index 1 is the second call on page one. A position of (-1,-1) is the driver's answer that no
  // band is left, on which the host goes on to DrvSendPage.
  EXPECT_EQ(Matching(r.driver, "DrvNextBand")[1], "DrvNextBand (-1,-1)");
  EXPECT_EQ(r.job, (std::vector<std::string>{"start", "end"}));
  // The host's trace names the same calls.
  EXPECT_EQ(Names(r.host), Names(r.driver));
}

TEST_F(SessionTest, InterfaceEventsComeAtTheirPlacesAndItsEndDocPageIsBanded) {
  RunResult r = Run(kTwoPages, true);
  ASSERT_EQ(r.result, pkhost::PlayResult::Printed) << r.createError;
  // Whole lines are compared here, not just first words, since the event's name and the escape's
  // number are what tell these entries apart.
  std::vector<std::string> expected = {"DrvEnableDriver",
                                       "DrvDocumentEvent CREATEDCPRE",
                                       "DrvEnablePDEV",
                                       "DrvCompletePDEV",
                                       "DrvEnableSurface",
                                       "DrvDocumentEvent CREATEDCPOST",
                                       "DrvDocumentEvent STARTDOC",
                                       "DrvStartDoc"};
  for (int page = 0; page < 2; ++page) {
    // ENDPAGE comes before DrvStartBanding: the page is drawn to the driver only after the
    // document has finished it, as its calls must be played once for each band.
    for (const char* l : {"DrvDocumentEvent STARTPAGE", "DrvEscape 28673", "DrvStartPage", "DrvDocumentEvent ENDPAGE",
                          "DrvStartBanding"})
      expected.push_back(l);
    if (page == 0) expected.push_back("DrvBitBlt");
    expected.push_back("DrvNextBand");
    if (page == 1) expected.push_back("DrvBitBlt");
    expected.push_back("DrvNextBand");
    expected.push_back("DrvSendPage");
  }
  // The ENDDOC event makes the library draw a page of its own. It passes through the same steps as
  // the document's pages, and DrvEndDoc has to wait until that page is sent.
  for (const char* l : {"DrvDocumentEvent ENDDOC", "DrvDocumentEvent STARTPAGE", "DrvEscape 28673", "DrvStartPage",
                        "DrvDocumentEvent ENDPAGE", "DrvStartBanding", "DrvTextOut", "DrvNextBand", "DrvNextBand",
                        "DrvSendPage", "DrvEndDoc", "DrvDisableSurface", "DrvDisablePDEV", "DrvDisableDriver"})
    expected.push_back(l);
  EXPECT_EQ(r.host, expected);
  // The same events as the interface library counted them, by number. Set against the list above,
  // 1 and 2 are the two CREATEDC events, 5 is STARTDOC, 6 and 7 are STARTPAGE and ENDPAGE, and 8
  // is ENDDOC, followed by the extra page's 6 and 7.
  EXPECT_EQ(InterfaceEvents(), "1 2 5 6 7 6 7 8 6 7 ");
  // The driver's log writes escape numbers in hexadecimal and the host's trace in decimal: 0x7001
  // is the 28673 above. There is one for each of the three pages.
  EXPECT_EQ(Matching(r.driver, "DrvEscape 7001 in=4 out=0").size(), 3u);
  // The extra page's text sits at the library's position in the first band.
  auto texts = Matching(r.driver, "DrvTextOut");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("glyphs=3"), std::string::npos) << texts[0];
}

// An escape without output that the library sends between its drawing calls
// is sent at once for its answer and again in every band, in its place; what
// follows it goes to every band, since the driver may move it (the mark
// offset). An escape with output is sent once.
TEST_F(SessionTest, LibraryEscapesWithoutOutputAreReplayedInEveryBand) {
  Call<void (*)(int)>(interface_, "FakeInterfaceMarks")(1);
  RunResult r = Run("unit dot\npage\nrect 100 100 200 200\n", true);
  ASSERT_EQ(r.result, pkhost::PlayResult::Printed) << r.createError;
  EXPECT_EQ(Matching(r.driver, "DrvEscape 7003").size(), 2u);  // the end-document page too
  std::vector<std::string> page;
  // The first 7002 is the one sent at once for its answer, before banding starts, so the slice
  // begins there and leaves out the calls that set the document up.
  for (auto it = std::find(r.driver.begin(), r.driver.end(), std::string("DrvEscape 7002 in=8 out=0"));
       it != r.driver.end(); ++it) {
    const std::string word = it->substr(0, it->find(' '));
    // Fourteen characters hold "DrvEscape " and the four digits of the number, which keeps 7002
    // and 7003 apart; other calls are cut to their name.
    const std::string name = word == "DrvEscape" ? it->substr(0, 14) : word;
    // Stopping at the first DrvSendPage keeps the end-document page out of the comparison.
    if (name == "DrvSendPage") break;
    if (name != "DrvRealizeBrush") page.push_back(name);
  }
  // The rectangle precedes the escape and lies in the first band, so DrvBitBlt appears once. The
  // text follows the escape, so it appears in both bands, each time with 7002 sent again ahead of
  // it. 7003 stays before DrvStartBanding and is not repeated.
  EXPECT_EQ(page, (std::vector<std::string>{"DrvEscape 7002", "DrvEscape 7003", "DrvStartBanding", "DrvBitBlt",
                                            "DrvEscape 7002", "DrvTextOut", "DrvNextBand", "DrvEscape 7002",
                                            "DrvTextOut", "DrvNextBand"}));
}

TEST_F(SessionTest, NoInterfaceMeansNoEvents) {
  RunResult r = Run(kTwoPages, false);
  EXPECT_TRUE(Matching(r.host, "DrvDocumentEvent").empty());
  EXPECT_EQ(InterfaceEvents(), "");
}

TEST_F(SessionTest, PaperMarginRecordReachesEnablePdev) {
  std::vector<uint8_t> dm = pkhost::BareDevMode();
  const int margins[4] = {46, 46, 50, 60};
  std::string error;
  ASSERT_TRUE(pkhost::AppendPaperMargins(dm, margins, &error)) << error;
  RunResult with = Run("page\n", false, dm);
  // The tail is five 16-bit words, low byte first: 9, then 002E, 002E, 0032 and 003C, which are
  // the margins 46, 46, 50 and 60. These ten bytes account for the extra size of 2418 against 2408
  // without the record.
  EXPECT_EQ(Matching(with.driver, "DrvEnablePDEV")[0],
            "DrvEnablePDEV pdev=1 extra=2418 paper=9 tail=09002E002E0032003C00");
  Call<void (*)()>(driver_, "FakeDriverReset")();
  RunResult without = Run("page\n");
  EXPECT_EQ(Matching(without.driver, "DrvEnablePDEV")[0], "DrvEnablePDEV pdev=1 extra=2408 paper=9");
}

TEST_F(SessionTest, DevModeThatClaimsMoreThanItHoldsIsPaddedForTheDriver) {
  std::vector<uint8_t> dm = pkhost::BareDevMode();
  DEVMODEW head;
  std::memcpy(&head, dm.data(), sizeof head);
  // Only the claimed size changes; the buffer stays as long as it was. The driver must still be
  // able to read all 5000 bytes, and the zero tail shows what the added ones hold.
  head.dmDriverExtra = 5000;
  std::memcpy(dm.data(), &head, sizeof head);
  RunResult r = Run("page\n", false, dm);
  EXPECT_EQ(Matching(r.driver, "DrvEnablePDEV")[0],
            "DrvEnablePDEV pdev=1 extra=5000 paper=9 tail=00000000000000000000");
  // A buffer too short for the public part cannot be padded into a meaningful one, so creating the
  // DC is refused with a reason.
  RunResult shortOne = Run("page\n", false, std::vector<uint8_t>(100, 0));
  EXPECT_EQ(shortOne.createError, "the DEVMODE is shorter than its public part");
}

TEST_F(SessionTest, CreateDcEventDevModeReplacesTheApplications) {
  Call<void (*)(int)>(interface_, "FakeInterfaceReset")(1);
  // No DEVMODE is passed to the run, so the ten extra bytes expected below (the words 9, 1, 2, 3
  // and 4) can only come from the interface library.
  RunResult r = Run("page\n", true);
  EXPECT_EQ(Matching(r.driver, "DrvEnablePDEV")[0],
            "DrvEnablePDEV pdev=1 extra=2418 paper=9 tail=09000100020003000400");
}

TEST_F(SessionTest, ResetDcBetweenPagesSwapsThePdevInOrder) {
  RunResult r = Run("unit dot\nrect 0 0 10 10\nresetdc\nrect 0 0 10 10\n", true);
  ASSERT_EQ(r.result, pkhost::PlayResult::Printed) << (r.failures.empty() ? "" : r.failures[0]);
  auto sendPage = std::find(r.host.begin(), r.host.end(), "DrvSendPage");
  ASSERT_NE(sendPage, r.host.end());
  std::vector<std::string> after(sendPage + 1, sendPage + 11);
  // The new PDEV is made and DrvResetPDEV called while the old one still exists; only then are the
  // old surface and PDEV disabled. The document is started again on the new PDEV before the next
  // page begins.
  EXPECT_EQ(after,
            (std::vector<std::string>{"DrvDocumentEvent RESETDCPRE", "DrvEnablePDEV", "DrvCompletePDEV", "DrvResetPDEV",
                                      "DrvEnableSurface", "DrvDisableSurface", "DrvDisablePDEV",
                                      "DrvDocumentEvent RESETDCPOST", "DrvStartDoc", "DrvDocumentEvent STARTPAGE"}));
  // The third page is the interface library's end-document page, which also prints on the new
  // PDEV.
  EXPECT_EQ(Matching(r.driver, "DrvStartPage"),
            (std::vector<std::string>{"DrvStartPage pdev=1", "DrvStartPage pdev=2", "DrvStartPage pdev=2"}));
  EXPECT_EQ(Matching(r.driver, "DrvStartDoc").size(), 2u);
}

TEST_F(SessionTest, ResetDcAppliesItsSettings) {
  RunResult r = Run("page\nresetdc set 8=11\npage\n");
  auto pdevs = Matching(r.driver, "DrvEnablePDEV");
  ASSERT_EQ(pdevs.size(), 2u);
  EXPECT_NE(pdevs[0].find("paper=9"), std::string::npos);
  EXPECT_NE(pdevs[1].find("paper=11"), std::string::npos) << pdevs[1];
}

// One way for the fake driver to fail, and the first failure the host must list for it.
struct FailCase {
  const char* config;
  const char* why;
};

TEST_F(SessionTest, DriverFailuresAbortTheJob) {
  // The number after a call's name picks which call of it fails: the second DrvStartPage is the
  // one for page 2. With "endless" no call fails, but the bands never finish, so the host has to
  // give up by itself.
  const FailCase cases[] = {
      {"fail DrvStartPage 2\n", "DrvStartPage failed on page 2"},
      {"endless\n", "the driver's bands do not end on page 1"},
      {"fail DrvNextBand 1\n", "DrvNextBand failed on page 1"},
      {"fail DrvStartBanding 1\n", "DrvStartBanding failed on page 1"},
      {"fail DrvSendPage 1\n", "DrvSendPage failed on page 1"},
      {"fail DrvStartDoc 1\n", "DrvStartDoc failed"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.config);
    Call<void (*)()>(driver_, "FakeDriverReset")();
    Configure(c.config);
    RunResult r = Run(kTwoPages);
    EXPECT_EQ(r.result, pkhost::PlayResult::Failed);
    // This holds for a failed DrvStartDoc too: the driver is still told of the abort, and the job
    // that was started is aborted rather than left open.
    EXPECT_EQ(Matching(r.driver, "DrvEndDoc"), std::vector<std::string>{"DrvEndDoc 1"});
    EXPECT_EQ(r.job, (std::vector<std::string>{"start", "abort"}));
    ASSERT_FALSE(r.failures.empty());
    EXPECT_EQ(r.failures[0], c.why);
    // The DC is still deleted in order.
    EXPECT_EQ(Names(r.driver).back(), "DrvDisableDriver");
  }
}

// A failure after the run found a store damaged names that store.
TEST_F(SessionTest, DriverFailureNamesTheDamagedStore) {
  const std::string warning = "printer \"P\": the printer settings block is missing or damaged; defaults stand in";
  // Logging the warning stands in for a damaged store. The failure must then carry this text word
  // for word after its own reason.
  PkLogWarning(warning);
  Configure("fail DrvStartDoc 1\n");
  RunResult r = Run(kTwoPages);
  EXPECT_EQ(r.result, pkhost::PlayResult::Failed);
  ASSERT_FALSE(r.failures.empty());
  EXPECT_EQ(r.failures[0], "DrvStartDoc failed: " + warning);
}

TEST_F(SessionTest, FailedDrawingCallIsListedAndTheJobCompletes) {
  Configure("fail DrvBitBlt 0\n");
  RunResult r = Run("unit dot\nrect 100 450 300 550\n");
  EXPECT_EQ(r.result, pkhost::PlayResult::Printed);
  // The rectangle crosses row 500, so it is drawn, and fails, once in each band. Both entries give
  // its place on the page, not within the band. A lost drawing call does not fail the job, unlike
  // a failed page or band call.
  EXPECT_EQ(r.failures, (std::vector<std::string>{"DrvBitBlt failed at (100, 450, 300, 550)",
                                                  "DrvBitBlt failed at (100, 450, 300, 550)"}));
  EXPECT_EQ(r.job, (std::vector<std::string>{"start", "end"}));
}

// Text in a font larger than the host draws fonts at is listed as not drawn
// and never reaches the driver; the largest font that is drawn does.
TEST_F(SessionTest, TextInAFontTooLargeToDrawIsListed) {
  const struct {
    const char* font;
    bool drawn;
  } cases[] = {{"font sans 32767", true}, {"font sans 32768", false}, {"unit mm\nfont serif 5000", false}};
  // The first two sizes sit on either side of the limit. The third is a small number but in
  // millimetres, so it is refused only if the size is compared after its conversion to dots.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    // A space: no glyph bitmap of that size is made.
    RunResult r = Run(std::string("unit dot\n") + c.font + "\ntext 10 10 \" \"\n");
    EXPECT_EQ(r.result, pkhost::PlayResult::Printed);
    // The host's trace is searched, as it names this call without arguments and a whole line can
    // be matched.
    const bool reached = std::find(r.host.begin(), r.host.end(), "DrvTextOut") != r.host.end();
    EXPECT_EQ(reached, c.drawn);
    if (c.drawn) {
      EXPECT_TRUE(r.failures.empty()) << r.failures.front();
    } else {
      ASSERT_EQ(r.failures.size(), 1u);
      EXPECT_NE(r.failures[0].find("the text is not drawn: its font of "), std::string::npos) << r.failures[0];
    }
  }
}

TEST_F(SessionTest, RowsNoBandCoversAreReportedWhenTheyHeldDrawing) {
  // One band of 500 rows: the rectangle's rows 500-549 are lost.
  Configure("bands 0,0\n");
  RunResult r = Run("unit dot\nrect 100 450 300 550\n");
  EXPECT_EQ(r.result, pkhost::PlayResult::Printed);
  // Rows 450 to 499 reach the band; rows 500 to 549 make the 50 counted, and the first of them is
  // named.
  EXPECT_EQ(r.warnings, std::vector<std::string>{"page 1: 50 rows with drawing were in no band (first 500)"});
  // Drawing inside the band, or none, loses nothing.
  Configure("bands 0,0\n");
  EXPECT_TRUE(Run("unit dot\nrect 100 100 300 200\n").warnings.empty());
  Configure("bands 0,0\n");
  // The lower rows are in no band here either, but they held nothing, so there is nothing to warn
  // of.
  EXPECT_TRUE(Run("page\n").warnings.empty());
}

TEST_F(SessionTest, UnbandedSurfaceGetsEachCallOnce) {
  // The surface now holds the whole page, so the rectangle that crosses two bands elsewhere must
  // reach the driver as a single call with its full height.
  Configure("bands none\nsurface 800 1000\n");
  RunResult r = Run("unit dot\nrect 100 450 300 550\n");
  EXPECT_TRUE(Matching(r.driver, "DrvStartBanding").empty());
  EXPECT_EQ(Matching(r.driver, "DrvBitBlt"),
            std::vector<std::string>{"DrvBitBlt rop=F0F0 trg=(100,450,300,550) clip=DC_TRIVIAL brush=000000"});
  EXPECT_TRUE(r.warnings.empty());
}

TEST_F(SessionTest, AbortStatementEndsTheDocumentWithAbort) {
  RunResult r = Run("unit dot\nrect 0 0 10 10\nabort\nrect 0 0 10 10\n");
  EXPECT_EQ(r.result, pkhost::PlayResult::AbortedByDocument);
  EXPECT_EQ(Matching(r.driver, "DrvEndDoc"), std::vector<std::string>{"DrvEndDoc 1"});
  // The page was still open at the abort, so it is never sent, and the rectangle after the
  // statement is not played.
  EXPECT_TRUE(Matching(r.driver, "DrvSendPage").empty());
  EXPECT_EQ(r.job, (std::vector<std::string>{"start", "abort"}));
}

TEST_F(SessionTest, EscapeReachesTheDriverWithItsBlocks) {
  RunResult r = Run("escape 0x5002 in 0102 out 16\n");
  // 0x5002 is 20482 in the host's decimal trace. The input "0102" is two bytes in hexadecimal,
  // hence in=2 in the driver's log.
  EXPECT_EQ(Matching(r.host, "DrvEscape"), std::vector<std::string>{"DrvEscape 20482"});
  EXPECT_EQ(Matching(r.driver, "DrvEscape"), std::vector<std::string>{"DrvEscape 5002 in=2 out=16"});
}

TEST_F(SessionTest, EngineFallbackIsListed) {
  Configure("fallback\n");
  RunResult r = Run("unit dot\nrect 10 10 20 20\n");
  EXPECT_EQ(r.result, pkhost::PlayResult::Printed);
  // The drawing was done, yet not by the driver, so it is listed among the failures although the
  // job counts as printed.
  EXPECT_EQ(r.failures, std::vector<std::string>{"DrvBitBlt fell back to the engine at (10, 10, 20, 20)"});
}

TEST_F(SessionTest, MissingRequiredEntryRefusesTheDriverNamingIt) {
  Configure("drop 32\n");
  RunResult r = Run("page\n");
  // DrvSendPage is needed by every document, so its absence is found when the DC is created. The
  // banding entries below matter only once the surface turns out to be banded, so that run fails
  // while playing instead.
  EXPECT_EQ(r.createError, "C:\\Driver\\FakeDriver.dll lacks DrvSendPage");
  // Without the banding entries a banded surface cannot be printed.
  Call<void (*)()>(driver_, "FakeDriverReset")();
  Configure("drop 58\n");
  RunResult b = Run("page\n");
  EXPECT_EQ(b.result, pkhost::PlayResult::Failed);
  EXPECT_EQ(b.failures[0], "the surface is banded but the driver lacks DrvStartBanding or DrvNextBand");

  pkhost::RunLog log;
  pkhost::DriverTable table;
  std::string error;
  // A driver that does not load is named with the reason.
  EXPECT_FALSE(table.Load(u"C:\\Driver\\Missing.dll", log, &error));
  EXPECT_EQ(error,
            "cannot load the driver C:\\Driver\\Missing.dll: the library or one it needs does not exist (error 126)");
  std::string junk;
  ASSERT_EQ(PkResolveWindowsPath(u"C:\\Driver\\Junk.dll", nullptr, &junk), 0u);
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before the load below reads it.
  std::ofstream(junk) << "not a library";
  EXPECT_FALSE(table.Load(u"C:\\Driver\\Junk.dll", log, &error));
  EXPECT_EQ(error,
            "cannot load the driver C:\\Driver\\Junk.dll: the file is not a library of this machine (error 193)");
  // The fake interface library has no DrvEnableDriver.
  EXPECT_FALSE(table.Load(kInterface, log, &error));
  EXPECT_NE(error.find("DrvEnableDriver"), std::string::npos) << error;
}

}  // namespace
}  // namespace hosttest
