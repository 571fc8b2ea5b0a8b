// The PJL job stream: the header's lines from the settings (a golden header,
// the paper tables, owner names), the frame of a streamed file with its
// pieces and REFERNAME rounds, a failed write, and lines cut to their buffer
// at a whole character. The preview job file keeps the job's bytes.
#include "graphics_driver/job_output/pipeline/pjl_job_stream.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "graphics_driver/core/pdev/pdev_settings.h"
#include "graphics_driver/job_output/pipeline/output_routes.h"
#include "graphics_driver/job_output/save_file_name.h"
#include "../job_fixture.h"
#include "platform/win/text/win_codepage.h"
#include "platform/win/machine/win_registry.h"
#include "platform/win/base/win_seams.h"
#include "settings/access/setting_names.h"

namespace {

const std::string kUel = "\x1b%-12345X";

// The temp folder is the user's: its name may hold double-byte characters.
std::string HostOf(const char* ansi) {
  WCHAR wide[520] = {};
  MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, 520);
  std::string host;
  PkResolveWindowsPath(wide, nullptr, &host);
  return host;
}

class PjlTest : public pk::test::JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    SetOutputAbortState(0);
    Set(setting_id::kPjlOutput, 1);
    Set(setting_id::kPreviewMode, 1);
    RemoveLeftoverPreviewJob();
    pk::seams::SetUserName(u"kato");
    pk::seams::SetComputerName(u"WS-7");
    SYSTEMTIME t{};
    t.wYear = 2025;
    t.wMonth = 11;
    t.wDay = 3;
    t.wHour = 14;
    t.wMinute = 5;
    pk::seams::SetClock(t, 1000);
  }
  std::string Job() {
    std::ifstream in(HostOf(PreviewJobPath()), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The header's lines after the opening UEL line.
  std::string Header(const WCHAR* name = nullptr) {
    WritePjlHeader(pdev(), name);
    std::string job = Job();
    EXPECT_EQ(job.compare(0, kUel.size() + 5, kUel + "@PJL\n"), 0);
    return job.substr(std::min(job.size(), kUel.size() + 5));
  }
  static std::string Lines(const char* format, const char* value) {
    std::string out;
    for (int n = 1; n <= 15; ++n) {
      char line[80];
      std::snprintf(line, sizeof line, format, n, value);
      out += line;
    }
    return out;
  }
};

TEST_F(PjlTest, GoldenHeader) {
  Set(setting_id::kOwnerNameSource, 0);
  Set(setting_id::kOutputPaperSize, 273);
  Set(setting_id::kImageRotate, 2);
  Set(setting_id::kReverseOrder, 0);
  Set(setting_id::kDmCollate, 1);
  Set(setting_id::kDmCopies, 2);
  Set(setting_id::kPaperSource, 3);
  Set(setting_id::kPjlMediaType, 5);
  Set(setting_id::kFinishProgram, 4);
  Set(setting_id::kFinishMargins, 1);
  Set(setting_id::kFinishBin, 21);
  Set(setting_id::kLabelCorner, 0x301);
  Set(setting_id::kLabelTextOn, 1);
  Set(setting_id::kLabelDateOn, 0);
  Set(setting_id::kLabelTimeOn, 1);
  SetText(setting_id::kLabelText, u"Proof");
  const std::string expected = "@PJL DEFAULT OWNER = \"kato\\WS-7\"\n" +
                               Lines("@PJL DEFAULT IMAGE%dROTATE = %s\n", "FIRST") +
                               "@PJL DEFAULT COLLATIONENABLE = ON\n"
                               "@PJL DEFAULT COPIES = 2\n"
                               "@PJL DEFAULT MEDIASOURCE = TRAY2\n"
                               "@PJL DEFAULT MEDIATYPE = TRACING\n"
                               "@PJL DEFAULT FINISHPROGID = PROGRAM4\n"
                               "@PJL DEFAULT FINISHMARGINS = USEPROGRAM\n"
                               "@PJL DEFAULT FINISHBIN = FANFOLD\n"
                               "@PJL DEFAULT LABELCORNER = TOP_RIGHT\n"
                               "@PJL DEFAULT LABELSTRING = \"Proof(14:05)\"\n"
                               "@PJL DEFAULT LABELLOCX = 5\n"
                               "@PJL DEFAULT LABELLOCY = 3\n"
                               "@PJL DEFAULT LABELROTATE = 0\n"
                               "@PJL DEFAULT LABELFONTWIDTH = 30\n"
                               "@PJL DEFAULT LABELFONTHEIGHT = 30\n";
  EXPECT_EQ(Header(), expected);
}

TEST_F(PjlTest, PaperTablesForAJisBOutputOfAnA4Document) {
  Set(setting_id::kOutputPaperSize, 12);
  Set(setting_id::kPjlPaperSizeMode, 2);
  Set(setting_id::kOutputModeAuto, 0);
  Set(setting_id::kScalingOn, 0);
  pdev()->devmode.devMode.publicPart.dmPaperSize = 9;
  const std::string header = Header();
  const std::string paper =
      "@PJL DEFAULT SCALE = OFF\n"
      "@PJL DEFAULT INPUTMODE = AUTO_JISB\n"
      "@PJL DEFAULT OUTPUTMODE = AUTO_JISB\n";
  std::string sizes;
  const char* five[] = {"JIS_B1", "JIS_B1", "JIS_B1", "JIS_B2", "JIS_B3"};
  for (int n = 1; n <= 15; ++n)
    sizes += "@PJL DEFAULT PAPER" + std::to_string(n) + "SIZE = " + five[(n - 1) % 5] + "\n";
  EXPECT_NE(header.find(paper + sizes + "@PJL DEFAULT IMAGE1ROTATE"), std::string::npos) << header;
  EXPECT_EQ(header.find("LAYOUT"), std::string::npos);
}

// Setting 332 is the paper weight of the sheets: heavy paper (1) writes the
// trays' table of normal paper (0), not a fixed table of sizes.
TEST_F(PjlTest, HeavyPaperKeepsThePaperTableOfNormalPaper) {
  Set(setting_id::kOutputPaperSize, 12);
  Set(setting_id::kOutputModeAuto, 0);
  Set(setting_id::kScalingOn, 0);
  pdev()->devmode.devMode.publicPart.dmPaperSize = 9;
  Set(setting_id::kPjlPaperSizeMode, 0);
  const std::string normal = Header();
  EXPECT_NE(normal.find("@PJL DEFAULT PAPER1SIZE = AUTO_"), std::string::npos) << normal;
  Set(setting_id::kPjlPaperSizeMode, 1);
  // The stream grows by the second header.
  const std::string heavy = Header();
  ASSERT_GT(heavy.size(), normal.size());
  EXPECT_EQ(heavy.substr(heavy.size() - normal.size()), normal);
}

TEST_F(PjlTest, ScalingNamesTheOutputSizeAndLaysOutEveryImage) {
  Set(setting_id::kOutputPaperSize, 12);
  Set(setting_id::kPjlPaperSizeMode, 2);
  Set(setting_id::kOutputModeAuto, 0);
  Set(setting_id::kScalingOn, 1);
  pdev()->devmode.devMode.publicPart.dmPaperSize = 9;
  const std::string header = Header();
  EXPECT_NE(header.find("@PJL DEFAULT OUTPUTMODE = JIS_B4\n"), std::string::npos) << header;
  std::string layout;
  for (int n = 1; n <= 15; ++n)
    layout += "@PJL DEFAULT IMAGE" + std::to_string(n) + "LAYOUTX = 0\n@PJL DEFAULT IMAGE" + std::to_string(n) +
              "LAYOUTY = 0\n";
  EXPECT_NE(header.find(layout), std::string::npos) << header;
}

TEST_F(PjlTest, OwnerNames) {
  WCHAR owner[40];
  struct Case {
    const char16_t* user;
    const char16_t* computer;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"s.yamamoto-admin", u"ACCOUNTING-PC-0042-LONG", u"s.yamamoto-admin\\ACCOUNTING-PC-"},
      {u"Administrator", u"PC01", u"Administrator\\PC01"},
      {u"   ", u"PC01", u"UnknownUser\\PC01"},
      {u"abcdefghijklmnopqrstuvwxyz01234", u"PC01", u"abcdefghijklmnopqrstuvwxyz01234"},
  };
  for (const Case& c : cases) {
    pk::seams::SetUserName(c.user);
    pk::seams::SetComputerName(c.computer);
    GetJobOwnerName(31, owner);
    EXPECT_EQ(std::u16string(owner), c.expected);
  }
  // SYSTEM is no person: the machine's default user stands in.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string name = u"tanaka";
  ASSERT_EQ(RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                           DWORD((name.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  pk::seams::SetUserName(u"SYSTEM");
  pk::seams::SetComputerName(u"PC01");
  GetJobOwnerName(31, owner);
  EXPECT_EQ(std::u16string(owner), u"tanaka\\PC01");
  WCHAR user[65];
  EXPECT_EQ(GetJobUserName(user), 0);
  EXPECT_EQ(std::u16string(user), u"tanaka");
}

TEST_F(PjlTest, JobNameOpensAndClosesTheJob) {
  const std::string header = Header(u"Q3");
  EXPECT_EQ(header.rfind("@PJL JOB NAME = \"Q3\"\n", 0), 0u) << header;
  WritePjlEoj(pdev());
  const std::string job = Job();
  const std::string eoj = "@PJL EOJ NAME = \"Q3\"\n";
  EXPECT_EQ(job.substr(job.size() - eoj.size()), eoj);
  // A job without a name has neither line.
  RemoveLeftoverPreviewJob();
  EXPECT_EQ(Header().find("JOB NAME"), std::string::npos);
  WritePjlEoj(pdev());
  EXPECT_EQ(Job().find("EOJ"), std::string::npos);
}

// Typed names may hold what a quoted PJL value cannot: a double quote would
// end the value and a line feed start a command of its own. Each line stays
// one well-formed command.
TEST_F(PjlTest, QuotedValuesHoldNoQuoteAndNoLineBreak) {
  Set(setting_id::kOwnerNameSource, 1);
  SetText(setting_id::kOwnerName1, u"Eve \"X\"\n@PJL SET");
  Set(setting_id::kLabelTextOn, 1);
  SetText(setting_id::kLabelText, u"\"A\"\rB\tC");
  const std::string header = Header(u"Q\"3\"\n@PJL EOJ");
  EXPECT_EQ(header.rfind("@PJL JOB NAME = \"Q'3' @PJL EOJ\"\n", 0), 0u) << header;
  EXPECT_NE(header.find("\n@PJL DEFAULT OWNER = \"Eve 'X' @PJL SET\"\n"), std::string::npos) << header;
  EXPECT_NE(header.find("\n@PJL DEFAULT LABELSTRING = \"'A' B C\"\n"), std::string::npos) << header;
  WritePjlEoj(pdev());
  const std::string job = Job();
  const std::string eoj = "@PJL EOJ NAME = \"Q'3' @PJL EOJ\"\n";
  EXPECT_EQ(job.substr(job.size() - eoj.size()), eoj);
  // Every line starts a command or is the universal exit.
  std::istringstream lines(job);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line.rfind("@PJL", 0) == 0 || line.rfind("\x1b%-12345X", 0) == 0) << line;
}

TEST_F(PjlTest, ValueLinesAreCutToTheirBufferAtAWholeCharacter) {
  // A job name of 200 characters: the line with its quotes and line feed
  // fills 127 of its 128 bytes; the EOJ line likewise.
  const std::u16string longName(200, u'A');
  std::string header = Header(longName.c_str());
  std::string line = header.substr(0, header.find('\n') + 1);
  EXPECT_EQ(line, "@PJL JOB NAME = \"" + std::string(108, 'A') + "\"\n");
  EXPECT_EQ(line.size(), 127u);
  // The owner of setting OwnerName2 as it stands.
  RemoveLeftoverPreviewJob();
  Set(setting_id::kOwnerNameSource, 2);
  SetText(setting_id::kOwnerName2, std::u16string(32, u'B'));
  header = Header();
  line = header.substr(0, header.find('\n') + 1);
  EXPECT_EQ(line, "@PJL DEFAULT OWNER = \"" + std::string(32, 'B') + "\"\n");

  // Double-byte characters are never split: the owner line fits 63 bytes.
  pk::seams::SetCodePages(932, 932);
  Set(setting_id::kOwnerNameSource, 0);
  pk::seams::SetUserName(std::u16string(20, u'\u5C71').c_str());
  pk::seams::SetComputerName(u"PC");
  RemoveLeftoverPreviewJob();
  ASSERT_NE(PreviewJobPath(), nullptr);
  header = Header();
  line = header.substr(0, header.find('\n') + 1);
  ASSERT_LE(line.size(), 63u);
  const std::string value = line.substr(22, line.size() - 24);
  ASSERT_EQ(value.size() % 2, 0u) << line;
  for (size_t i = 0; i < value.size(); i += 2) EXPECT_TRUE(IsDBCSLeadByte(BYTE(value[i])));
  pk::seams::SetCodePages(1252, 850);
}

// Reverse order, one page per sheet, no collation, two copies: the file goes
// under a name, in pieces, and is recalled once.
TEST_F(PjlTest, FramedFileInPiecesWithItsRefernameRound) {
  Set(setting_id::kReverseOrder, 1);
  Set(setting_id::kPagesPerSheet, 1);
  Set(setting_id::kDmCollate, 0);
  Set(setting_id::kDmCopies, 2);
  const std::string header = Header();
  EXPECT_NE(header.find("@PJL DEFAULT COLLATIONENABLE = REVERSE\n@PJL DEFAULT COPIES = 1\n"), std::string::npos);
  const size_t before = Job().size();

  char folder[260];
  ASSERT_EQ(GetBriscaTempFolder(folder), 0);
  TiffJobRecord record{};
  // The temp folder is a short machine-root path; a cut name would fail the open below.
  ASSERT_LT(std::strlen(folder) + 10, sizeof record.outputFile);
  std::snprintf(record.outputFile, sizeof record.outputFile, "%.200s\\page.tif", folder);
  std::string bytes(131065, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  std::ofstream(HostOf(record.outputFile), std::ios::binary) << bytes;
  record.outputReady = 1;
  record.pageNumber = 3;
  ASSERT_EQ(StreamTiffFileIntoJob(pdev(), &record), 1);
  const std::string unit = Job().substr(before);
  const std::string expected = "@PJL SET FILENAME = \"data3\"\n@PJL ENTER LANGUAGE = TIFF6\n" + bytes + "\n" + kUel +
                               "\n@PJL SET REFERNAME = \"data3\"\n@PJL ENTER LANGUAGE = TIFF6\n" + kUel + "\n";
  EXPECT_TRUE(unit == expected);

  // The third write of the file (its last piece of 1 byte) fails: the two
  // pieces of 65,532 bytes are in, and the stream answers -1.
  RemoveLeftoverPreviewJob();
  pk::seams::FailWritesFrom(u"\\PRV-", 5, false);
  EXPECT_EQ(StreamTiffFileIntoJob(pdev(), &record), -1);
  pk::seams::ClearWriteFaults();
  const std::string cut = Job();
  EXPECT_EQ(cut.size(),
            std::string("@PJL SET FILENAME = \"data3\"\n@PJL ENTER LANGUAGE = TIFF6\n").size() + 2 * 65532u);
  EXPECT_EQ(GetOutputAbortState(), 0);
  std::remove(HostOf(record.outputFile).c_str());
}

TEST_F(PjlTest, NothingToStreamAndAFileThatCannotBeOpened) {
  TiffJobRecord record{};
  EXPECT_EQ(StreamTiffFileIntoJob(pdev(), &record), 0);
  record.outputReady = 1;
  std::strcpy(record.outputFile, "C:\\missing\\page.tif");
  EXPECT_EQ(StreamTiffFileIntoJob(pdev(), &record), -1);
}

}  // namespace
