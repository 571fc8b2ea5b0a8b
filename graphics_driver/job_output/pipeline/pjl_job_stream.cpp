// The PJL job stream (see pjl_job_stream.h).
#include "graphics_driver/job_output/pipeline/pjl_job_stream.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "graphics_driver/core/pdev/pdev_settings.h"
#include "graphics_driver/job_output/pipeline/job_output_stream.h"
#include "graphics_driver/job_output/pipeline/output_routes.h"
#include "platform/win/text/win_codepage.h"
#include "platform/win/files/win_file.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/text/win_names.h"
#include "platform/win/machine/win_registry.h"
#include "platform/win/win_time.h"

namespace {

// Turns the job's print settings into PJL command lines and wraps finished TIFF files in the
// commands that switch the printer's language. WritePjlHeader comes first and stores the job name
// that WritePjlEoj repeats at the end; the files go in between. Command lines are built by
// WriteLine, which converts to ANSI and limits the length before handing the text to the output
// route. The header and the file sender both work out the reverse, uncollated case on their own
// and must agree on it, because one declares the copies and the other produces them.
constexpr size_t kLineBytes = 64;
// For the job name and label lines; the owner line keeps the shorter limit.
constexpr size_t kLongLineBytes = 128;
// Limits both the file buffer and a single write to the job.
constexpr uint32_t kPieceBytes = 65532;
// The PJL universal exit sequence, which takes the printer out of the current language and back to
// PJL.
constexpr char kUel[] = "\x1b%-12345X";
// With this output paper code the header leaves out the scale, mode, paper size and layout lines.
constexpr WORD kNoOutputPaper = 273;
// This code and the next make the document's own series and code stand in for the output paper's;
// where the two differ is decided in WriteOutputMode and WritePaperSizes.
constexpr int kFollowsDocument = 267;
constexpr int kFollowsDocumentAuto = 305;

// Process-wide: the job name of the last header, for the EOJ line.
std::u16string g_jobName;

// Widens byte by byte without a code page, so the text must be 7-bit; the callers pass digits,
// punctuation and the word "data".
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

std::string AnsiOf(const std::u16string& wide) {
  if (wide.empty()) return {};
  // The length is passed explicitly, so the count has no terminating zero in it and the string
  // gets exactly n bytes.
  int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), int(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The longest start of the ANSI text of at most `room` bytes that ends on a
// whole character.
std::string CutAnsi(const std::string& text, size_t room) {
  size_t at = 0;
  while (at < text.size()) {
    // A lead byte takes its trail byte along. With one single-byte character, then a double-byte
    // one, and room 2, the second step would reach 3, so just the first byte is kept. A lead byte
    // at the very end counts as one.
    const size_t step = IsDBCSLeadByte(BYTE(text[at])) && at + 1 < text.size() ? 2 : 1;
    if (at + step > room) break;
    at += step;
  }
  return text.substr(0, at);
}

// A quoted PJL value holds no double quote and no control character: the
// first would end the value early and a line feed would start a command of
// its own. A double quote becomes an apostrophe, a control character a
// space. (No trail byte of a double-byte character falls in these ranges.)
std::string QuotableAnsi(std::string ansi) {
  // One byte replaces one byte, so the length the later cut works with is unchanged.
  for (char& c : ansi) {
    const BYTE b = BYTE(c);
    if (b == '"') c = '\'';
    else if (b < 0x20 || b == 0x7F) c = ' ';
  }
  return ansi;
}

// One command line: the prefix and the value (quoted when asked), cut so the
// line with its line feed and terminating zero fits `bufferBytes`.
void WriteLine(PdevState* pdev, const char* prefix, const std::u16string& value, bool quoted,
               size_t bufferBytes = kLineBytes) {
  std::string line = prefix;
  // For the owner line the prefix has 21 bytes, so 25 are fixed and 39 of the 64 remain for the
  // value.
  const size_t fixed = line.size() + (quoted ? 2 : 0) + 2;  // quotes, line feed, zero
  // Cleaning comes before the cut and applies to quoted values; the unquoted callers pass an empty
  // value.
  const std::string ansi = quoted ? QuotableAnsi(AnsiOf(value)) : AnsiOf(value);
  const std::string kept = fixed < bufferBytes ? CutAnsi(ansi, bufferBytes - fixed) : std::string();
  if (quoted) line += '"';
  line += kept;
  if (quoted) line += '"';
  line += '\n';
  WriteJobText(pdev, line.c_str());
}

// The whole text is passed as the prefix, which is never shortened; the line feed is added there.
void WriteLine(PdevState* pdev, const char* text) { WriteLine(pdev, text, u"", false); }

void WriteNumbered(PdevState* pdev, const char* format, int n, const char* value) {
  char line[kLineBytes];
  // The format must take an int and then a string. Callers with no string to show end their format
  // in %s and pass "", which keeps the arguments matched.
  std::snprintf(line, sizeof line, format, n, value);
  WriteLine(pdev, line);
}

// Size names of the first and the second set of paper codes.
const char* SizeName(int code, bool secondSet) {
  // Looks in one set only, and the sets share no code, so a code of the other set gives null and
  // callers must be ready for that. Several codes may share a name: 296 and 297 are both
  // SPECIAL_A1.
  struct Row {
    int code;
    const char* name;
  };
  static const Row kFirst[] = {{257, "JIS_A0"},     {270, "JIS_A1"},     {66, "JIS_A2"},      {8, "JIS_A3"},
                               {9, "JIS_A4"},       {259, "JIS_B1"},     {260, "JIS_B2"},     {261, "JIS_B3"},
                               {12, "JIS_B4"},      {317, "ISO_B1"},     {318, "ISO_B2"},     {319, "ISO_B3"},
                               {42, "ISO_B4"},      {295, "SPECIAL_A0"}, {296, "SPECIAL_A1"}, {297, "SPECIAL_A1"},
                               {298, "SPECIAL_A2"}, {299, "SPECIAL_A2"}, {258, "SPECIAL_A3"}, {268, "SPECIAL_A3"},
                               {315, "ARCH30_E"},   {269, "ARCH_E"},     {293, "ARCH_D"},     {271, "ARCH_C"},
                               {272, "ARCH_B"},     {294, "ARCH_A"},     {26, "ANSI_E"},      {25, "ANSI_D"},
                               {24, "ANSI_C"},      {3, "ANSI_B"},       {1, "ANSI_A"}};
  static const Row kSecond[] = {{274, "JIS_A0"},     {275, "JIS_A1"},     {276, "JIS_A2"},     {277, "JIS_A3"},
                                {278, "JIS_B1"},     {279, "JIS_B2"},     {280, "JIS_B3"},     {281, "JIS_B4"},
                                {320, "ISO_B1"},     {321, "ISO_B2"},     {322, "ISO_B3"},     {323, "ISO_B4"},
                                {282, "SPECIAL_A0"}, {283, "SPECIAL_A1"}, {284, "SPECIAL_A1"}, {285, "SPECIAL_A2"},
                                {286, "SPECIAL_A2"}, {300, "SPECIAL_A3"}, {301, "SPECIAL_A3"}, {316, "ARCH30_E"},
                                {302, "ARCH_E"},     {303, "ARCH_D"},     {304, "ARCH_C"},     {292, "ARCH_B"},
                                {311, "ANSI_E"},     {312, "ANSI_D"},     {313, "ANSI_C"},     {314, "ANSI_B"}};
  if (secondSet) {
    for (const Row& r : kSecond)
      if (r.code == code) return r.name;
  } else {
    for (const Row& r : kFirst)
      if (r.code == code) return r.name;
  }
  return nullptr;
}

// The family of a series of either set (1-7), 0 for none.
int Family(int series) {
  // Series 3 and 13 both answer 3. The answer counts from 1, so table lookups subtract 1.
  if (series >= 1 && series <= 7) return series;
  if (series >= 11 && series <= 17) return series - 10;
  return 0;
}

// The order is that of series 1 to 7 and of the rows in the paper size tables; changing one means
// changing the others.
const char* const kFamilies[] = {"JISA", "JISB", "ISOB", "SPECIAL", "ARCH30", "ARCH", "ANSI"};

void WriteMode(PdevState* pdev, const char* key, const std::string& value) {
  std::string line = std::string("@PJL DEFAULT ") + key + " = " + value;
  WriteLine(pdev, line.c_str());
}

void WriteInputMode(PdevState* pdev, int outCode, int outSeries, int docSeries) {
  int s = outSeries;
  // An output paper that follows the document may have no series of its own. With code 267, output
  // series 0 and document series 12, the family is 2 and the line reads AUTO_JISB.
  if (s == 0 && (outCode == kFollowsDocument || outCode == kFollowsDocumentAuto)) s = docSeries;
  if (int f = Family(s)) WriteMode(pdev, "INPUTMODE", std::string("AUTO_") + kFamilies[f - 1]);
}

bool WriteOutputModeByCode(PdevState* pdev, int code) {
  // Knows the first set only. The result tells the caller whether a line was written, so it can
  // fall back to a series name.
  const char* name = SizeName(code, false);
  if (name) WriteMode(pdev, "OUTPUTMODE", name);
  return name != nullptr;
}

void WriteOutputModeAuto(PdevState* pdev, int series) {
  if (series >= 1 && series <= 7) WriteMode(pdev, "OUTPUTMODE", std::string("AUTO_") + kFamilies[series - 1]);
}

void WriteOutputMode(PdevState* pdev, int outCode, int outSeries, int docSeries, int docCode) {
  const bool f = IsFlag470(pdev) != 0;
  const bool scale = IsScalingOn(pdev) != 0;
  // Documents of the first set are settled in this block. With the flag off and no scaling, the
  // mode is named by series: code 267 with document series 1 gives AUTO_JISA. With scaling on, a
  // fixed size is named instead: code 8 gives JIS_A3.
  if (docSeries >= 1 && docSeries <= 7) {
    const int byCode = outCode == kFollowsDocument ? docCode : outCode;
    if (!f) {
      const int s = outCode != kFollowsDocument ? outSeries : docSeries;
      if (!scale) WriteOutputModeAuto(pdev, s);
      else WriteOutputModeByCode(pdev, byCode);
    } else if (outCode == kFollowsDocumentAuto) {
      WriteOutputModeAuto(pdev, docSeries);
    } else {
      WriteOutputModeByCode(pdev, byCode);
    }
    return;
  }
  // Series 0 and 11 to 17 go on; other values write no line.
  if (docSeries != 0 && (docSeries < 11 || docSeries > 17)) return;
  // An output code of the first set names its size directly and ends the choice.
  if (WriteOutputModeByCode(pdev, outCode)) return;
  const int s = outCode == kFollowsDocument || outCode == kFollowsDocumentAuto ? docSeries : outSeries;
  // Code 267 with document series 11 gives OTHER_JISA, or MIX2_JISA when the flag is set. A
  // first-set series or 0 leaves the mode unwritten.
  if (s >= 11 && s <= 17) WriteMode(pdev, "OUTPUTMODE", std::string(f ? "MIX2_" : "OTHER_") + kFamilies[s - 11]);
}

void WritePaperSizes(PdevState* pdev, int outCode, int outSeries, int docSeries, int docCode) {
  int s = outSeries, c = outCode;
  // Both follow codes are replaced here, but the test on outCode further down still needs the
  // original value to tell them apart.
  if (outCode == kFollowsDocument || outCode == kFollowsDocumentAuto) {
    s = docSeries;
    c = docCode;
  }
  const int family = Family(s);
  if (family == 0) return;
  // Setting 332 is the paper weight the sheets offer (0 normal, 1 heavy); the
  // weight does not choose the trays' sizes, so heavy paper keeps the table of
  // normal paper. Only a DEVMODE of an application names the fixed tables
  // (2 the next larger sizes, 3 none, above 3 one size a class).
  int m = GetSetting332(pdev);
  if (m == 1) m = 0;
  if (m == 3) return;
  // Rows follow the family order; the columns are the values for PAPER1 to PAPER5, from large to
  // small.
  static const char* const kOne[7][5] = {{"JIS_A0", "JIS_A1", "JIS_A2", "JIS_A3", "JIS_A4"},
                                         {"JIS_B1", "JIS_B1", "JIS_B2", "JIS_B3", "JIS_B4"},
                                         {"ISO_B1", "ISO_B1", "ISO_B2", "ISO_B3", "ISO_B4"},
                                         {"SPECIAL_A0", "SPECIAL_A1", "SPECIAL_A2", "SPECIAL_A3", "SPECIAL_A4"},
                                         {"ARCH30_E", "ARCH30_D", "ARCH30_C", "ARCH30_B", "ARCH30_A"},
                                         {"ARCH_E", "ARCH_D", "ARCH_C", "ARCH_B", "ARCH_A"},
                                         {"ANSI_E", "ANSI_D", "ANSI_C", "ANSI_B", "ANSI_A"}};
  // Each row is the one above moved right by a column with its first entry repeated, so every
  // class gets the next larger size and the largest stays as it is.
  static const char* const kTwo[7][5] = {{"JIS_A0", "JIS_A0", "JIS_A1", "JIS_A2", "JIS_A3"},
                                         {"JIS_B1", "JIS_B1", "JIS_B1", "JIS_B2", "JIS_B3"},
                                         {"ISO_B1", "ISO_B1", "ISO_B1", "ISO_B2", "ISO_B3"},
                                         {"SPECIAL_A0", "SPECIAL_A0", "SPECIAL_A1", "SPECIAL_A2", "SPECIAL_A3"},
                                         {"ARCH30_E", "ARCH30_E", "ARCH30_D", "ARCH30_C", "ARCH30_B"},
                                         {"ARCH_E", "ARCH_E", "ARCH_D", "ARCH_C", "ARCH_B"},
                                         {"ANSI_E", "ANSI_E", "ANSI_D", "ANSI_C", "ANSI_B"}};
  const bool second = s >= 11;
  std::string values[15];
  if (m == 0) {
    // A fixed size needs the second set, scaling and a code other than 305. Otherwise, or when the
    // code has no name, all fifteen lines get the family's automatic value: series 12 without
    // scaling gives AUTO_JISB.
    const char* name = second && IsScalingOn(pdev) && outCode != kFollowsDocumentAuto ? SizeName(c, true) : nullptr;
    for (auto& v : values) v = name ? name : std::string("AUTO_") + kFamilies[family - 1];
  } else if (second) {
    const char* name = SizeName(c, true);
    if (!name) return;  // no size to name: no lines rather than empty values
    for (auto& v : values) v = name;
  } else {
    // The five values repeat for PAPER6-10 and PAPER11-15.
    const char* const* five = m == 2 ? kTwo[family - 1] : kOne[family - 1];
    // With table 2 and JISA, PAPER8 has n = 7, column 2, and becomes JIS_A1.
    for (int n = 0; n < 15; ++n) values[n] = five[n % 5];
  }
  for (int n = 0; n < 15; ++n) WriteNumbered(pdev, "@PJL DEFAULT PAPER%dSIZE = %s", n + 1, values[n].c_str());
}

void WriteLayout(PdevState* pdev) {
  const char* value = nullptr;
  // The flag wins over the other two conditions; when none holds, no layout line is sent and the
  // printer's own defaults stay in force.
  if (IsFlag470(pdev) == 1) value = "AUTO";
  else if (GetPaperKindPair(pdev) != 0 || IsScalingOn(pdev)) value = "0";
  if (!value) return;
  for (int n = 1; n <= 15; ++n) {
    WriteNumbered(pdev, "@PJL DEFAULT IMAGE%dLAYOUTX = %s", n, value);
    WriteNumbered(pdev, "@PJL DEFAULT IMAGE%dLAYOUTY = %s", n, value);
  }
}

std::u16string LabelString(const PdevState* pdev) {
  std::u16string label;
  if (IsLabelTextOn(pdev)) {
    // CopyLabelText gets no size, so its text and terminating zero have to fit these 512
    // characters.
    WCHAR text[512] = {};
    CopyLabelText(pdev, text);
    label = text;
  }
  const bool date = IsLabelDateOn(pdev) != 0, time = IsLabelTimeOn(pdev) != 0;
  // Date and time share one pair of brackets, as in (24/03/05 09:07), and a single clock reading,
  // so they cannot fall on either side of midnight.
  if (date || time) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char part[32];
    label += u"(";
    if (date) {
      std::snprintf(part, sizeof part, "%02d/%02d/%02d", now.wYear % 100, now.wMonth, now.wDay);
      label += Ascii(part);
      if (time) label += u" ";
    }
    if (time) {
      std::snprintf(part, sizeof part, "%02d:%02d", now.wHour, now.wMinute);
      label += Ascii(part);
    }
    label += u")";
  }
  // The date and time stand last, so a long text pushes them out first. WriteLine then limits
  // bytes: its 27-byte prefix leaves 97 of 128, enough for 64 single-byte characters but not for
  // 64 double-byte ones.
  if (label.size() > 64) label.resize(64);
  return label;
}

void WriteLabel(PdevState* pdev) {
  if (!IsLabelTextOn(pdev) && !IsLabelDateOn(pdev) && !IsLabelTimeOn(pdev)) return;
  switch (GetLabelCorner(pdev)) {
    case 0: WriteLine(pdev, "@PJL DEFAULT LABELCORNER = TOP_LEFT"); break;
    case 1: WriteLine(pdev, "@PJL DEFAULT LABELCORNER = TOP_RIGHT"); break;
    case 2: WriteLine(pdev, "@PJL DEFAULT LABELCORNER = BOTTOM_LEFT"); break;
    default: WriteLine(pdev, "@PJL DEFAULT LABELCORNER = BOTTOM_RIGHT"); break;
  }
  // The label is free text, hence the quotes and the longer line limit.
  WriteLine(pdev, "@PJL DEFAULT LABELSTRING = ", LabelString(pdev), true, kLongLineBytes);
  WriteLine(pdev, "@PJL DEFAULT LABELLOCX = 5");
  WriteLine(pdev, "@PJL DEFAULT LABELLOCY = 3");
  WriteLine(pdev, "@PJL DEFAULT LABELROTATE = 0");
  WriteLine(pdev, "@PJL DEFAULT LABELFONTWIDTH = 30");
  WriteLine(pdev, "@PJL DEFAULT LABELFONTHEIGHT = 30");
}

// Reverse order counts only for one page per sheet.
bool ReverseOrder(const PdevState* pdev) { return GetNupMode(pdev) == 0 && IsReverseOrder(pdev) == 1; }

bool ReadDefaultUserName(WCHAR* out, DWORD chars) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\", 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return false;
  // The last character is kept out of the size offered. Since the buffer is zeroed first, the text
  // is terminated even if the registry value was stored without a zero.
  DWORD type = 0, bytes = (chars - 1) * sizeof(WCHAR);
  std::memset(out, 0, chars * sizeof(WCHAR));
  const bool ok = RegQueryValueExW(key, u"DefaultUserName", nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes) ==
                      ERROR_SUCCESS &&
                  out[0] != 0;
  RegCloseKey(key);
  out[chars - 1] = 0;
  return ok;
}

}  // namespace

int ValidateOwnerText(const WCHAR* wide, WCHAR* out, int maxBytes, int* error) {
  // Starts as the content error, so null, empty, blank and out-of-range text all end with 1 unless
  // the check below replaces it.
  int code = 1;
  const std::string ansi = wide ? AnsiOf(wide) : std::string();
  bool blank = true, inRange = !ansi.empty();
  for (size_t i = 0; i < ansi.size() && inRange; ++i) {
    const BYTE b = BYTE(ansi[i]);
    if (IsDBCSLeadByte(b)) {
      // A lead byte at the end gets trail byte 0, which is below 0x40 and fails the range test.
      const BYTE t = i + 1 < ansi.size() ? BYTE(ansi[i + 1]) : 0;
      inRange = b >= 0x81 && b <= 0xFC && t >= 0x40 && t <= 0xFC;
      // The pair 0x81 0x40, the full-width space of code page 932, counts as blank just like 0x20.
      if (!(b == 0x81 && t == 0x40)) blank = false;
      ++i;
    } else {
      inRange = (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF);
      if (b != 0x20) blank = false;
    }
  }
  // Length is judged only for acceptable content, so a text that is both too long and out of range
  // reports 1, not 2.
  if (inRange && !blank) code = int(ansi.size()) > maxBytes ? 2 : 0;
  if (code != 0) {
    if (error) *error = code;
    return 0;
  }
  // Each character takes at least one byte, so maxBytes + 1 wide characters hold the text and its
  // zero.
  if (MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, out, maxBytes + 1) <= 0) {
    if (error) *error = 1;
    return 0;
  }
  if (error) *error = 0;
  return 1;
}

int GetJobUserName(WCHAR* out) {
  WCHAR name[65] = {};
  DWORD size = 65;
  std::u16string user;
  // A name that does not fit the 65 characters makes the call fail; the user then stays empty and
  // the registry is tried.
  if (GetUserNameW(name, &size)) user = name;
  // The system account is not a person who printed, so it is treated like a missing name. The
  // comparison is exact and covers these two spellings.
  if (user.empty() || user == u"SYSTEM" || user == u"System") {
    if (!ReadDefaultUserName(name, 65)) return -1;
    user = name;
  }
  user.resize(std::min<size_t>(user.size(), 64));
  std::memcpy(out, user.c_str(), (user.size() + 1) * sizeof(WCHAR));
  return 0;
}

void GetJobOwnerName(int maxBytes, WCHAR* out) {
  WCHAR buffer[41] = {};
  DWORD size = 40;
  std::u16string user;
  if (GetUserNameW(buffer, &size)) user = buffer;
  if (user.empty() || user == u"System" || user == u"SYSTEM") {
    WCHAR fallback[41];
    // Unlike GetJobUserName this never fails: a placeholder stands in when the registry has no
    // name either.
    user = ReadDefaultUserName(fallback, 41) ? fallback : u"UnknownUser";
  }
  // A name too long for the check stays: the text is cut below in any case.
  WCHAR checked[300];
  int error = 0;
  // Only the verdict counts; the converted copy is not used. At most 40 characters were read, so
  // the limit of 298 leaves the content as the deciding test.
  if (!ValidateOwnerText(user.c_str(), checked, 298, &error)) user = u"UnknownUser";
  std::u16string text = user;
  if (int(user.size()) < maxBytes) {
    size = 40;
    std::u16string host = GetComputerNameW(buffer, &size) ? std::u16string(buffer) : u"UnknownHost";
    if (!ValidateOwnerText(host.c_str(), checked, 298, &error)) host = u"UnknownHost";
    // User and host share 35 characters, the backslash not counted. A user of 20 leaves 15 for the
    // host, 36 in total, and a maxBytes of 31 then cuts the host to 10.
    const size_t room = user.size() < 35 ? 35 - user.size() : 0;
    if (host.size() > room) host.resize(room);
    text = user + u"\\" + host;
  }
  if (int(text.size()) > maxBytes) text.resize(size_t(maxBytes));
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
}

void WritePjlHeader(PdevState* pdev, const WCHAR* jobName) {
  // The exit sequence comes first so that the printer reads what follows as PJL, whatever state it
  // was in.
  WriteJobText(pdev, (std::string(kUel) + "@PJL\n").c_str());
  // Stored even when empty; otherwise the end-of-job line could carry the name of an earlier job.
  g_jobName = jobName ? jobName : u"";
  if (!g_jobName.empty()) WriteLine(pdev, "@PJL JOB NAME = ", g_jobName, true, kLongLineBytes);

  WCHAR owner[300] = {};
  switch (GetOwnerNameSource(pdev)) {
    case 0: GetJobOwnerName(31, owner); break;
    case 1: CopyOwnerName1(pdev, owner); break;
    default: CopyOwnerName2(pdev, owner); break;
  }
  // Ends the text inside the buffer whichever source filled it.
  owner[299] = 0;
  WriteLine(pdev, "@PJL DEFAULT OWNER = ", owner, true);

  const WORD outCode = GetOutputPaperSize(pdev);
  if (outCode != kNoOutputPaper) {
    const int outSeries = GetOutputPaperSeries(pdev);
    const int docSeries = GetPaperSeries(pdev);
    const int docCode = GetMappedPaperSize(pdev);
    WriteLine(pdev, "@PJL DEFAULT SCALE = OFF");
    WriteInputMode(pdev, outCode, outSeries, docSeries);
    WriteOutputMode(pdev, outCode, outSeries, docSeries, docCode);
    WritePaperSizes(pdev, outCode, outSeries, docSeries, docCode);
    WriteLayout(pdev);
  }

  const int rotate = GetImageRotateMode(pdev);
  // With -1 the rotation is left to the printer; any value other than 1 means LAST.
  if (rotate != -1)
    for (int n = 1; n <= 15; ++n)
      WriteNumbered(pdev, "@PJL DEFAULT IMAGE%dROTATE = %s", n, rotate == 1 ? "FIRST" : "LAST");

  const bool reverse = ReverseOrder(pdev);
  const bool collate = IsCollateOn(pdev) != 0;
  // Reverse takes precedence when collation is on as well.
  if (reverse) WriteLine(pdev, "@PJL DEFAULT COLLATIONENABLE = REVERSE");
  else if (collate) WriteLine(pdev, "@PJL DEFAULT COLLATIONENABLE = ON");
  // In this case StreamTiffFileIntoJob repeats each page itself, so the printer must not multiply
  // it again. Three copies give COPIES = 1 here and two references after each file.
  if (reverse && !collate) WriteLine(pdev, "@PJL DEFAULT COPIES = 1");
  else WriteNumbered(pdev, "@PJL DEFAULT COPIES = %d%s", GetCopies(pdev), "");

  switch (GetPjlMediaSource(pdev)) {
    // The accessor answers the source's place in this list.
    case 0: WriteLine(pdev, "@PJL DEFAULT MEDIASOURCE = AUTO"); break;
    case 1: WriteLine(pdev, "@PJL DEFAULT MEDIASOURCE = TRAY1"); break;
    case 2: WriteLine(pdev, "@PJL DEFAULT MEDIASOURCE = TRAY2"); break;
    case 3: WriteLine(pdev, "@PJL DEFAULT MEDIASOURCE = TRAY3"); break;
    case 4: WriteLine(pdev, "@PJL DEFAULT MEDIASOURCE = TRAY4"); break;
    default: WriteLine(pdev, "@PJL DEFAULT MEDIASOURCE = MANUAL_FD"); break;
  }
  // Other media types write no line and leave the printer's setting alone.
  switch (GetPjlMediaType(pdev)) {
    case 1: WriteLine(pdev, "@PJL DEFAULT MEDIATYPE = ORDINARY"); break;
    case 2: WriteLine(pdev, "@PJL DEFAULT MEDIATYPE = TRACING"); break;
    case 3: WriteLine(pdev, "@PJL DEFAULT MEDIATYPE = FILM"); break;
    default: break;
  }
  const int program = GetFinishProgram(pdev);
  if (program != 0) WriteNumbered(pdev, "@PJL DEFAULT FINISHPROGID = PROGRAM%d%s", program, "");
  else WriteLine(pdev, "@PJL DEFAULT FINISHPROGID = BYPASS");
  // Margins and bin belong to a finishing program and are left out with BYPASS.
  if (program != 0) {
    const int margins = GetFinishMargins(pdev);
    if (margins == 0) WriteLine(pdev, "@PJL DEFAULT FINISHMARGINS = MARGINSOFF");
    else if (margins == 1) WriteLine(pdev, "@PJL DEFAULT FINISHMARGINS = USEPROGRAM");
    const int bin = GetFinishBin(pdev);
    // 20 and 21 are special answers with their own words; other values are written as the bin
    // number.
    if (bin == 20) WriteLine(pdev, "@PJL DEFAULT FINISHBIN = DONTCARE");
    else if (bin == 21) WriteLine(pdev, "@PJL DEFAULT FINISHBIN = FANFOLD");
    else WriteNumbered(pdev, "@PJL DEFAULT FINISHBIN = BIN_%d%s", bin, "");
  }
  WriteLabel(pdev);
}

void WritePjlEoj(PdevState* pdev) {
  // This prefix is as long as the one of the JOB NAME line, so both cut the name at 108 bytes and
  // the two stay identical.
  if (!g_jobName.empty()) WriteLine(pdev, "@PJL EOJ NAME = ", g_jobName, true, kLongLineBytes);
}

int StreamTiffFileIntoJob(PdevState* pdev, TiffJobRecord* record) {
  // Nothing to send is not an error: the caller gets 0 and no byte goes out.
  if (!record || record->outputReady == 0) return 0;
  OFSTRUCT of;
  HFILE f = OpenFile(record->outputFile, &of, OF_READ);
  if (f == HFILE_ERROR) return -1;
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<intptr_t>(f));
  const DWORD size = SetFilePointer(h, 0, nullptr, FILE_END);
  // The size comes from seeking to the end, so the file must be back at 0 before the first read.
  if (size == INVALID_SET_FILE_POINTER || SetFilePointer(h, 0, nullptr, FILE_BEGIN) != 0) {
    CloseHandle(h);
    return -1;
  }
  // A file of 150000 bytes goes in pieces of 65532, 65532 and 18936. An empty file still asks for
  // 1 byte, skips the loop and is sent as an empty frame.
  const uint32_t bufferBytes = size < kPieceBytes ? (size ? size : 1) : kPieceBytes;
  auto* buffer = static_cast<BYTE*>(GlobalAlloc(GPTR, bufferBytes));
  if (!buffer) {
    CloseHandle(h);
    return -1;
  }
  const bool pjl = IsPjlOutput(pdev) != 0;
  // Must stay the same condition as the COPIES = 1 case of the header. The file gets a name,
  // "data3" for page 3, so later copies can refer to it.
  const bool named = pjl && ReverseOrder(pdev) && !IsCollateOn(pdev);
  const std::u16string fileName = Ascii(("data" + std::to_string(record->pageNumber)).c_str());
  if (pjl) {
    // The name has to precede ENTER LANGUAGE, after which the printer reads the bytes as TIFF
    // instead of commands.
    if (named) WriteLine(pdev, "@PJL SET FILENAME = ", fileName, true);
    WriteLine(pdev, "@PJL ENTER LANGUAGE = TIFF6");
  }
  int result = 1;
  for (uint32_t left = size; left > 0 && result == 1;) {
    const uint32_t piece = left < kPieceBytes ? left : kPieceBytes;
    DWORD read = 0;
    // A cut file or a lost piece must not go out as a whole job.
    if (!ReadFile(h, buffer, piece, &read, nullptr) || read != piece || WriteJobBytes(pdev, piece, buffer) == -1)
      result = -1;
    left -= piece;
  }
  CloseHandle(h);
  GlobalFree(buffer);
  // After a failure the output file stays on disk and the closing exit sequence is not sent.
  if (result != 1) return result;
  // Saving and preview keep the file. The delete comes after CloseHandle so that this function's
  // own handle does not block it.
  if (!IsSaveToFileMode(pdev) && !IsPreviewMode(pdev)) {
    OpenFile(record->outputFile, &of, OF_DELETE);
  }
  // Ends the TIFF data and brings the printer back to PJL, which the reference lines below depend
  // on.
  if (pjl && WriteJobText(pdev, (std::string("\n") + kUel + "\n").c_str()) == -1) return -1;
  const int copies = GetCopies(pdev);
  // The file itself was the first copy, so the count starts at 1. Each further copy is a frame
  // with the stored name and no data.
  if (named && copies >= 2)
    for (int i = 1; i < copies; ++i) {
      WriteLine(pdev, "@PJL SET REFERNAME = ", fileName, true);
      WriteLine(pdev, "@PJL ENTER LANGUAGE = TIFF6");
      if (WriteJobText(pdev, (std::string(kUel) + "\n").c_str()) == -1) return -1;
    }
  return 1;
}

int InitJobUserRecord(JobUserRecord* record, DWORD jobId) {
  record->jobId = jobId;
  // A handle already in the record is overwritten, not released, so the record must not own one at
  // this point.
  record->nameHandle = nullptr;
  return 0;
}

int InitJobUserInfo(PdevState* pdev, DWORD jobId) {
  // A missing PDEV is the one failure; setting the record itself always gives 0.
  if (!pdev) return -1;
  return InitJobUserRecord(&pdev->jobUser, jobId);
}
