// jobcheck [options] JOB: checks a print job as the driver sends it to the
// spooler and prints one line: the job's path, its pages, its TIFF files and
// its bytes. A PJL job must open with UEL and "@PJL", carry the header's
// command lines in their order and spelling, then only framed TIFF files
// (with their REFERNAME rounds), and end after the last file's UEL or with
// one EOJ line. Jobs may follow one another, each checked so (the line then
// counts them first). A job that starts as a TIFF file is one bare TIFF file.
// Every TIFF file must pass `tiffinfo -D` and `tiffcp` without a message.
//
//   --split DIR     write DIR/header.txt (the header lines; header<k>.txt
//                   those of the k-th job from the second), DIR/unit<n>.tif
//                   and DIR/units.txt (per unit its FILENAME or "-" and its
//                   REFERNAME rounds; "EOJ name" for an EOJ line); DIR is
//                   made when missing
//   --pages N       the job holds N pages
//   --size WxH      every page is W x H pixels
//   --dpi X[xY]     every page's resolution
//   --ink           a line per page: "page N: ink L T R B white S" (the box
//                   of its non-white pixels, through tifftopnm, and the share
//                   of white pixels inside it) or "page N: no ink"
//   --concat        the job is TIFF files laid one after another without
//                   framing (a save file written with PJL output off)
//   --line TEXT     the header holds the line TEXT (repeatable)
//   --no-line TEXT  the header holds no line TEXT (repeatable)
//   --save DIR      DIR is a save folder: every file is named NAME.pjl,
//                   NAME.tif or NAME-NNN.pjl/.tif with no character a file
//                   name may not hold, and each passes as a job (a .tif as
//                   one bare TIFF file); JOB is then not given
//
// Exits 0 when the job passes, 1 at the first fault (named on stderr), 2 on a
// usage or file error. It stands alone: a fault of the driver cannot hide in
// a parser it shares.
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::string kUel = "\x1b%-12345X";
const std::string kEnter = "@PJL ENTER LANGUAGE = TIFF6\n";

struct Options {
  std::string job;
  std::string splitDir;
  long pages = -1;
  long width = -1, height = -1;
  long dpiX = -1, dpiY = -1;
  bool ink = false;
  bool concat = false;
  std::vector<std::string> lines, noLines;
  std::string saveDir;
};

struct Page {
  uint32_t width = 0, height = 0;
  double dpiX = 0, dpiY = 0;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "jobcheck: %s\n", what.c_str());
  std::exit(1);
}

// On standard output when asked for (--help), else on standard error with
// exit code 2.
[[noreturn]] void Usage(bool asked = false) {
  std::fprintf(asked ? stdout : stderr,
               "usage: jobcheck [--split DIR] [--pages N] [--size WxH] [--dpi X[xY]] [--ink] [--concat]\n"
               "                [--line TEXT] [--no-line TEXT] JOB | --save DIR\n");
  std::exit(asked ? 0 : 2);
}

bool StartsAt(const std::string& s, size_t at, const std::string& text) {
  return s.compare(at, text.size(), text) == 0;
}

// The file's bytes; `ok` false for a folder (which opens, and fails its
// first read) or a file that cannot be read to its end.
std::string ReadFile(const std::string& path, bool* ok) {
  std::error_code ec;
  *ok = false;
  if (std::filesystem::is_directory(path, ec)) return std::string();
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  try {
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *ok = !in.bad();
    return bytes;
  } catch (const std::ios_base::failure&) {
    return std::string();
  }
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  const int why = out ? 0 : errno;
  out << bytes;
  if (!out) {
    std::fprintf(stderr, "jobcheck: cannot write %s: %s\n", path.c_str(), std::strerror(why ? why : EIO));
    std::exit(2);
  }
}

// The work folder of the check under way, removed when the check ends and,
// on a failure, when the program does.
std::string gWorkFolder;
void RemoveWorkFolder() {
  std::error_code ignored;
  if (!gWorkFolder.empty()) std::filesystem::remove_all(gWorkFolder, ignored);
  gWorkFolder.clear();
}

// The folder for temporary files: TMPDIR, else /tmp.
std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// A peer program under way, started with its arguments as they are (no
// shell between: one process a run, and no name needs quoting): its standard
// output is read from `out` when kept, its standard error goes to a file that
// Finish reads.
struct Command {
  FILE* out = nullptr;
  pid_t pid = -1;
  std::string errFile;
};

Command Start(const std::vector<std::string>& args, bool keepOutput) {
  Command c;
  c.errFile = TempFolder() + "/jobcheck." + std::to_string(getpid()) + ".err";
  const int err = open(c.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int pipeEnds[2] = {-1, -1};
  if (keepOutput && pipe2(pipeEnds, O_CLOEXEC) != 0) pipeEnds[1] = -1;
  const int out = keepOutput ? pipeEnds[1] : open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int started = -1;
  if (err >= 0 && out >= 0) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    started = posix_spawnp(&c.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
  }
  if (err >= 0) close(err);
  if (out >= 0) close(out);
  if (started == 0 && keepOutput) c.out = fdopen(pipeEnds[0], "r");
  if (started != 0 || (keepOutput && !c.out)) {
    if (pipeEnds[0] >= 0) close(pipeEnds[0]);
    if (started == 0) waitpid(c.pid, nullptr, 0);
    std::remove(c.errFile.c_str());
    Fail("cannot run " + args[0] + (started > 0 ? std::string(": ") + std::strerror(started) : ""));
  }
  return c;
}

// Ends the command: false with `fault` set when it failed or wrote to its
// standard error.
bool Finish(Command& c, std::string* fault) {
  if (c.out) std::fclose(c.out);
  c.out = nullptr;
  int status = 0;
  while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
  }
  bool ok = false;
  const std::string err = ReadFile(c.errFile, &ok);
  std::remove(c.errFile.c_str());
  if (status == 0 && err.empty()) return true;
  *fault = !err.empty()          ? err
           : WIFEXITED(status)   ? "exit status " + std::to_string(WEXITSTATUS(status))
           : WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                 : "status " + std::to_string(status);
  return false;
}

// Runs a peer whose output is not wanted: false with `fault` set when it
// fails or complains.
bool Passes(const std::vector<std::string>& args, std::string* fault) {
  Command c = Start(args, false);
  return Finish(c, fault);
}

// Runs a peer that must pass: a failure or complaint ends the check.
void MustPass(const std::vector<std::string>& args, const std::string& what) {
  std::string fault;
  if (!Passes(args, &fault)) Fail(what + ": " + fault);
}

// The TIFF file's pages: every directory's size and resolution.
std::vector<Page> ReadTiffPages(const std::string& t, const std::string& name) {
  if (t.size() < 8) Fail(name + ": not a TIFF file");
  const bool le = StartsAt(t, 0, std::string("II*\0", 4));
  if (!le && !StartsAt(t, 0, std::string("MM\0*", 4))) Fail(name + ": not a TIFF file");
  auto u16 = [&](size_t at) -> uint32_t {
    if (at + 2 > t.size()) Fail(name + ": a directory past the file's end");
    const auto* b = reinterpret_cast<const unsigned char*>(t.data() + at);
    return le ? b[0] | b[1] << 8 : b[0] << 8 | b[1];
  };
  auto u32 = [&](size_t at) -> uint32_t { return le ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
  std::vector<Page> pages;
  uint32_t ifd = u32(4);
  while (ifd != 0) {
    if (pages.size() > 10000) Fail(name + ": a directory chain without end");
    const uint32_t count = u16(ifd);
    Page page;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t e = ifd + 2 + 12 * size_t(i);
      const uint32_t tag = u16(e), type = u16(e + 2);
      const uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
      if (tag == 256) page.width = value;
      if (tag == 257) page.height = value;
      if ((tag == 282 || tag == 283) && type == 5) {
        const uint32_t den = u32(value + 4);
        const double dpi = den ? double(u32(value)) / den : 0;
        (tag == 282 ? page.dpiX : page.dpiY) = dpi;
      }
    }
    pages.push_back(page);
    ifd = u32(ifd + 2 + 12 * size_t(count));
  }
  return pages;
}

// The end of the TIFF file at the start of `t`: the furthest byte any of its
// directories, values, strips or tiles reaches.
size_t TiffExtent(const std::string& t, const std::string& name) {
  if (t.size() < 8 || !StartsAt(t, 0, std::string("II*\0", 4))) Fail(name + ": not a little-endian TIFF file");
  auto u16 = [&](size_t at) -> uint32_t {
    if (at + 2 > t.size()) Fail(name + ": a directory past the data's end");
    const auto* b = reinterpret_cast<const unsigned char*>(t.data() + at);
    return b[0] | b[1] << 8;
  };
  auto u32 = [&](size_t at) -> uint32_t { return u16(at) | u16(at + 2) << 16; };
  static const uint32_t kTypeSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  size_t end = 8;
  uint32_t ifd = u32(4);
  int directories = 0;
  while (ifd != 0) {
    if (++directories > 10000) Fail(name + ": a directory chain without end");
    const uint32_t count = u16(ifd);
    end = std::max(end, size_t(ifd) + 2 + 12 * size_t(count) + 4);
    std::vector<uint32_t> offsets, sizes;
    for (uint32_t i = 0; i < count; ++i) {
      const size_t e = ifd + 2 + 12 * size_t(i);
      const uint32_t tag = u16(e), type = u16(e + 2), n = u32(e + 4);
      const size_t bytes = size_t(n) * (type < 13 ? kTypeSize[type] : 1);
      if (bytes > 4) end = std::max(end, size_t(u32(e + 8)) + bytes);
      if (tag == 273 || tag == 279 || tag == 324 || tag == 325) {
        std::vector<uint32_t>& v = (tag == 273 || tag == 324) ? offsets : sizes;
        const size_t at = bytes > 4 ? u32(e + 8) : e + 8;
        for (uint32_t k = 0; k < n; ++k) v.push_back(type == 3 ? u16(at + 2 * k) : u32(at + 4 * size_t(k)));
      }
    }
    if (offsets.size() != sizes.size()) Fail(name + ": strip offsets and byte counts differ in number");
    for (size_t k = 0; k < offsets.size(); ++k) end = std::max(end, size_t(offsets[k]) + sizes[k]);
    ifd = u32(ifd + 2 + 12 * size_t(count));
  }
  if (end > t.size()) Fail(name + ": the file's data runs past the end");
  return end;
}

// TIFF files laid one after another: each ends where its data ends (a pad
// byte may follow) and the next starts with its header.
std::vector<std::string> SplitConcat(const std::string& job) {
  std::vector<std::string> units;
  size_t at = 0;
  while (at < job.size()) {
    const std::string name = "file " + std::to_string(units.size() + 1);
    const std::string rest = job.substr(at);
    const size_t end = TiffExtent(rest, name);
    units.push_back(rest.substr(0, end));
    at += end;
    if (at < job.size() && !StartsAt(job, at, std::string("II*\0", 4)) && at + 1 < job.size() && job[at] == 0 &&
        StartsAt(job, at + 1, std::string("II*\0", 4)))
      ++at;
    if (at < job.size() && !StartsAt(job, at, std::string("II*\0", 4)))
      Fail("bytes that start no TIFF file after " + name + " at byte " + std::to_string(at));
  }
  if (units.empty()) Fail("no TIFF file");
  return units;
}

// A header line: its rank in the header's order and whether it may repeat.
struct HeaderLine {
  const char* pattern;
  int rank;
};
const HeaderLine kHeaderLines[] = {
    {"@PJL JOB NAME = \"[^\"]*\"", 0},
    {"@PJL DEFAULT OWNER = \"[^\"]*\"", 1},
    {"@PJL DEFAULT SCALE = OFF", 2},
    {"@PJL DEFAULT INPUTMODE = AUTO_(JISA|JISB|ISOB|SPECIAL|ARCH30|ARCH|ANSI)", 3},
    {"@PJL DEFAULT OUTPUTMODE = [A-Z0-9_]+", 4},
    {"@PJL DEFAULT PAPER([1-9]|1[0-5])SIZE = [A-Z0-9_]+", 5},
    {"@PJL DEFAULT IMAGE([1-9]|1[0-5])LAYOUT[XY] = (AUTO|0)", 6},
    {"@PJL DEFAULT IMAGE([1-9]|1[0-5])ROTATE = (FIRST|LAST)", 7},
    {"@PJL DEFAULT COLLATIONENABLE = (REVERSE|ON)", 8},
    {"@PJL DEFAULT COPIES = [1-9][0-9]*", 9},
    {"@PJL DEFAULT MEDIASOURCE = (AUTO|TRAY1|TRAY2|TRAY3|TRAY4|MANUAL_FD)", 10},
    {"@PJL DEFAULT MEDIATYPE = (ORDINARY|TRACING|FILM)", 11},
    {"@PJL DEFAULT FINISHPROGID = (PROGRAM[1-9][0-9]*|BYPASS)", 12},
    {"@PJL DEFAULT FINISHMARGINS = (MARGINSOFF|USEPROGRAM)", 13},
    {"@PJL DEFAULT FINISHBIN = (DONTCARE|FANFOLD|BIN_[0-9]+)", 14},
    {"@PJL DEFAULT LABELCORNER = (TOP_LEFT|TOP_RIGHT|BOTTOM_LEFT|BOTTOM_RIGHT)", 15},
    {"@PJL DEFAULT LABELSTRING = \"[^\"]*\"", 16},
    {"@PJL DEFAULT LABELLOCX = 5", 17},
    {"@PJL DEFAULT LABELLOCY = 3", 18},
    {"@PJL DEFAULT LABELROTATE = 0", 19},
    {"@PJL DEFAULT LABELFONTWIDTH = 30", 20},
    {"@PJL DEFAULT LABELFONTHEIGHT = 30", 21},
};

// Checks the header's lines: each known, in order, the numbered groups
// complete (15 paper sizes, 15 rotations, 15 layout pairs), the owner,
// copies, media source and finisher lines present.
void CheckHeader(const std::vector<std::string>& lines) {
  int last = -1;
  std::vector<int> counts(22, 0);
  for (const std::string& line : lines) {
    int rank = -1;
    for (const HeaderLine& h : kHeaderLines)
      if (std::regex_match(line, std::regex(h.pattern))) rank = h.rank;
    if (rank < 0) Fail("header: an unknown line: " + line);
    if (rank < last) Fail("header: a line out of order: " + line);
    const bool repeats = rank >= 5 && rank <= 7;
    if (rank == last && !repeats) Fail("header: a line twice: " + line);
    // The numbered lines come 1, 2, ... 15 (layout lines X then Y).
    if (repeats) {
      const int n = counts[size_t(rank)];
      const int expected = rank == 6 ? n / 2 + 1 : n + 1;
      const std::string tag = rank == 6 ? (n % 2 ? "LAYOUTY" : "LAYOUTX") : "";
      const std::string number = std::to_string(expected);
      const std::string stem = rank == 5 ? "PAPER" + number + "SIZE" : "IMAGE" + number + (rank == 6 ? tag : "ROTATE");
      if (line.find(" " + stem + " ") == std::string::npos) Fail("header: a numbered line out of turn: " + line);
    }
    ++counts[size_t(rank)];
    last = rank;
  }
  if (counts[5] && counts[5] != 15) Fail("header: not 15 PAPERnSIZE lines");
  if (counts[6] && counts[6] != 30) Fail("header: not 15 IMAGEnLAYOUT pairs");
  if (counts[7] && counts[7] != 15) Fail("header: not 15 IMAGEnROTATE lines");
  for (int rank : {1, 9, 10, 12})
    if (!counts[size_t(rank)]) Fail(std::string("header: no ") + kHeaderLines[rank].pattern + " line");
  if (counts[15] && !(counts[16] && counts[17] && counts[18] && counts[19] && counts[20] && counts[21]))
    Fail("header: label lines missing");
}

// The command line at `at` without its line feed.
bool Line(const std::string& job, size_t& at, std::string& line) {
  const size_t end = job.find('\n', at);
  if (end == std::string::npos || job.compare(at, 5, "@PJL ") != 0) return false;
  line = job.substr(at, end - at);
  at = end + 1;
  return line.find('\r') == std::string::npos;
}

// Splits the PJL job that starts at byte `at` into header lines, units and
// the units listing; answers where it ends: the end of the bytes, or the
// start of the next job (a fax to several recipients sends its jobs one
// after another).
size_t SplitPjl(const std::string& job, size_t at, std::vector<std::string>& header, std::vector<std::string>& units,
                std::string& listing) {
  const std::string opening = kUel + "@PJL\n";
  if (!StartsAt(job, at, opening))
    Fail(at == 0 ? "no UEL and @PJL opening the job" : "no UEL and @PJL opening the job at byte " + std::to_string(at));
  at += opening.size();
  std::string line;
  while (at < job.size() && !StartsAt(job, at, kEnter) && !StartsAt(job, at, "@PJL SET FILENAME = ") &&
         !StartsAt(job, at, "@PJL EOJ NAME = ") && !StartsAt(job, at, opening)) {
    if (!Line(job, at, line)) Fail("not a command line in the header at byte " + std::to_string(at));
    header.push_back(line);
  }
  while (at < job.size() && !StartsAt(job, at, "@PJL EOJ NAME = ") && !StartsAt(job, at, opening)) {
    std::string name = "-";
    if (StartsAt(job, at, "@PJL SET FILENAME = ")) {
      Line(job, at, line);
      name = line.substr(20);
    }
    if (!StartsAt(job, at, kEnter)) Fail("no ENTER LANGUAGE before a file at byte " + std::to_string(at));
    at += kEnter.size();
    if (!StartsAt(job, at, std::string("II*\0", 4)))
      Fail("no little-endian TIFF after ENTER LANGUAGE at byte " + std::to_string(at));
    const size_t end = job.find("\n" + kUel + "\n", at);
    if (end == std::string::npos) Fail("a file without its closing UEL at byte " + std::to_string(at));
    units.push_back(job.substr(at, end - at));
    at = end + kUel.size() + 2;
    int rounds = 0;
    while (StartsAt(job, at, "@PJL SET REFERNAME = ")) {
      Line(job, at, line);
      if (name == "-" || line.substr(21) != name) Fail("a REFERNAME not naming the unit's file");
      if (!StartsAt(job, at, kEnter + kUel + "\n")) Fail("a REFERNAME round not closed");
      at += kEnter.size() + kUel.size() + 1;
      ++rounds;
    }
    listing += name + " " + std::to_string(rounds) + "\n";
  }
  if (at < job.size() && !StartsAt(job, at, opening)) {
    if (!Line(job, at, line) || !std::regex_match(line, std::regex("@PJL EOJ NAME = \"[^\"]*\"")))
      Fail("a broken EOJ line");
    listing += "EOJ " + line.substr(16) + "\n";
    if (at != job.size() && !StartsAt(job, at, opening)) Fail("bytes after the EOJ line at byte " + std::to_string(at));
  }
  return at;
}

// One image of a PNM stream (P4, P5 or P6).
struct PnmImage {
  char kind = 0;
  long width = 0, height = 0, maxval = 1;
  std::string raster;
};

// The next image of the stream `in`: false at the stream's end, or with
// `fault` set at a broken or short image.
bool ReadPnm(FILE* in, PnmImage* image, std::string* fault) {
  int c = std::fgetc(in);
  if (c == EOF) return false;
  const int kind = std::fgetc(in);
  if (c != 'P' || (kind != '4' && kind != '5' && kind != '6')) {
    *fault = "tifftopnm gave no PNM image of a known kind";
    return false;
  }
  image->kind = char(kind);
  auto token = [&]() -> long {
    c = std::fgetc(in);
    while (c == '#' || std::isspace(c)) {
      if (c == '#')
        while (c != '\n' && c != EOF) c = std::fgetc(in);
      c = std::fgetc(in);
    }
    long v = 0;
    while (c != EOF && std::isdigit(c) && v < (1L << 40)) {
      v = v * 10 + (c - '0');
      c = std::fgetc(in);
    }
    return v;
  };
  // The token's end is the single white-space character before the raster.
  image->width = token();
  image->height = token();
  image->maxval = kind == '4' ? 1 : token();
  if (image->width <= 0 || image->height <= 0 || image->maxval <= 0 || image->maxval > 65535 || !std::isspace(c)) {
    *fault = "tifftopnm gave a broken PNM header";
    return false;
  }
  const size_t channels = kind == '6' ? 3 : 1;
  const size_t sampleBytes = image->maxval > 255 ? 2 : 1;
  const size_t rowBytes = kind == '4' ? size_t(image->width + 7) / 8 : size_t(image->width) * channels * sampleBytes;
  image->raster.resize(rowBytes * size_t(image->height));
  if (std::fread(image->raster.data(), 1, image->raster.size(), in) == image->raster.size()) return true;
  *fault = "tifftopnm gave a short image";
  return false;
}

// The box of non-white pixels of a PNM image and how many pixels are
// inked: false when it has none.
bool InkBox(const PnmImage& image, long box[4], long long* inkedCount) {
  const long w = image.width, h = image.height, maxval = image.maxval;
  const char kind = image.kind;
  const size_t channels = kind == '6' ? 3 : 1;
  const size_t sampleBytes = maxval > 255 ? 2 : 1;
  const size_t rowBytes = kind == '4' ? size_t(w + 7) / 8 : size_t(w) * channels * sampleBytes;
  const auto* data = reinterpret_cast<const unsigned char*>(image.raster.data());
  bool any = false;
  const auto mark = [&](long left, long right, long y) {
    if (!any) {
      box[0] = left, box[2] = right, box[1] = box[3] = y;
      any = true;
    }
    box[0] = std::min(box[0], left);
    box[2] = std::max(box[2], right);
    box[3] = y;
  };
  if (kind == '4') {
    // A page is mostly paper: whole words of white are passed over, and an
    // inked byte gives its count and ends at once. Bits past the width are
    // not pixels.
    const unsigned lastMask = w % 8 ? 0xFFu << (8 - w % 8) & 0xFFu : 0xFFu;
    for (long y = 0; y < h && rowBytes > 0; ++y) {
      const unsigned char* row = data + rowBytes * size_t(y);
      long left = -1, right = -1;
      for (size_t b = 0; b < rowBytes; ++b) {
        uint64_t word = 0;
        if (b + 8 < rowBytes && (std::memcpy(&word, row + b, 8), word == 0)) {
          b += 7;
          continue;
        }
        const unsigned v = row[b] & (b + 1 == rowBytes ? lastMask : 0xFFu);
        if (v == 0) continue;
        *inkedCount += __builtin_popcount(v);
        if (left < 0) left = long(b) * 8 + __builtin_clz(v) - 24;
        right = long(b) * 8 + 7 - __builtin_ctz(v);
      }
      if (left >= 0) mark(left, right, y);
    }
    return any;
  }
  for (long y = 0; y < h; ++y) {
    const unsigned char* row = data + rowBytes * size_t(y);
    for (long x = 0; x < w; ++x) {
      bool inked = false;
      for (size_t c = 0; c < channels; ++c) {
        const size_t i = (size_t(x) * channels + c) * sampleBytes;
        const long v = sampleBytes == 2 ? row[i] << 8 | row[i + 1] : row[i];
        if (v != maxval) inked = true;
      }
      if (!inked) continue;
      ++*inkedCount;
      mark(x, x, y);
    }
  }
  return any;
}

bool ParsePair(const char* text, long* a, long* b, bool optionalSecond) {
  char* end = nullptr;
  *a = std::strtol(text, &end, 0);
  if (end == text || *a <= 0) return false;
  if (*end == 0 && optionalSecond) {
    *b = *a;
    return true;
  }
  if (*end != 'x') return false;
  const char* second = end + 1;
  *b = std::strtol(second, &end, 0);
  return end != second && *end == 0 && *b > 0;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") Usage(true);
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--split") {
      o.splitDir = value();
    } else if (a == "--pages") {
      char* end = nullptr;
      const char* v = value();
      o.pages = std::strtol(v, &end, 10);
      if (end == v || *end || o.pages < 0) Usage();
    } else if (a == "--size") {
      if (!ParsePair(value(), &o.width, &o.height, false)) Usage();
    } else if (a == "--dpi") {
      if (!ParsePair(value(), &o.dpiX, &o.dpiY, true)) Usage();
    } else if (a == "--ink") {
      o.ink = true;
    } else if (a == "--concat") {
      o.concat = true;
    } else if (a == "--line") {
      o.lines.push_back(value());
    } else if (a == "--no-line") {
      o.noLines.push_back(value());
    } else if (a == "--save") {
      o.saveDir = value();
    } else if (o.job.empty() && (a.empty() || a[0] != '-')) {
      o.job = a;
    } else {
      Usage();  // an unknown option, or a second job
    }
  }
  if (o.job.empty() == o.saveDir.empty()) Usage();
  return o;
}

// Every file must pass `tiffinfo -D` and `tiffcp` without a message. tiffcp
// reads every directory of every file and decodes every strip through the
// same library calls tiffinfo -D makes, and says so of every fault tiffinfo
// -D finds: a job whose files tiffcp copies in one run without a message
// passes both, at one run a job rather than two. When it complains, the files
// go one by one through tiffinfo -D and tiffcp so the fault names its file.
// tiffcp takes many files in one run. Answers the copies it made, which hold
// every page in order.
std::vector<std::string> CheckWithPeers(const std::vector<std::string>& paths, const std::string& work) {
  // A bounded command line, however many files the job holds.
  constexpr size_t kFilesPerRun = 200;
  std::vector<std::string> copies;
  for (size_t first = 0; first < paths.size(); first += kFilesPerRun) {
    const size_t end = std::min(paths.size(), first + kFilesPerRun);
    const std::vector<std::string> files(paths.begin() + std::ptrdiff_t(first), paths.begin() + std::ptrdiff_t(end));
    const std::string copy = work + "/copy" + std::to_string(copies.size() + 1) + ".tif";
    std::vector<std::string> copyArgs = {"tiffcp"};
    copyArgs.insert(copyArgs.end(), files.begin(), files.end());
    copyArgs.push_back(copy);
    std::string fault;
    if (!Passes(copyArgs, &fault)) {
      for (const std::string& file : files) {
        const std::string name = std::filesystem::path(file).filename().string();
        MustPass({"tiffinfo", "-D", file}, name + ": tiffinfo");
        MustPass({"tiffcp", file, work + "/one.tif"}, name + ": tiffcp");
      }
      Fail("tiffcp of the files: " + fault);
    }
    copies.push_back(copy);
  }
  return copies;
}

// A line per page of the copies: its ink box and white share, or no ink.
// tifftopnm reads every page of a copy in one run (by rows: the same image as
// a whole-page read, some seven times sooner).
void PrintInk(const std::vector<std::string>& copies, size_t pageCount) {
  size_t page = 0;
  for (const std::string& copy : copies) {
    Command c = Start({"tifftopnm", "-quiet", "-byrow", copy}, true);
    PnmImage image;
    std::string broken;
    while (ReadPnm(c.out, &image, &broken)) {
      if (++page > pageCount) Fail("tifftopnm gave more images than the job's " + std::to_string(pageCount) + " pages");
      long box[4] = {};
      long long inked = 0;
      if (InkBox(image, box, &inked)) {
        const double area = double(box[2] - box[0] + 1) * double(box[3] - box[1] + 1);
        std::printf("page %zu: ink %ld %ld %ld %ld white %.4f\n", page, box[0], box[1], box[2], box[3],
                    1.0 - double(inked) / area);
      } else {
        std::printf("page %zu: no ink\n", page);
      }
    }
    std::string fault;
    const bool finished = Finish(c, &fault);
    if (!broken.empty()) Fail("tifftopnm of the pages: " + broken + (finished ? "" : ": " + fault));
    if (!finished) Fail("tifftopnm of the pages: " + fault);
  }
  if (page != pageCount)
    Fail("tifftopnm gave " + std::to_string(page) + " images of the job's " + std::to_string(pageCount) + " pages");
}

// Checks one job or save file and prints its line; `kind` is 'j' for a job
// as sent (PJL or one bare TIFF file), 't' for one bare TIFF file only, 'c'
// for TIFF files laid one after another.
void CheckJob(const Options& o, const std::string& path, char kind) {
  bool ok = false;
  const std::string job = ReadFile(path, &ok);
  if (!ok) {
    std::fprintf(stderr, "jobcheck: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::vector<std::vector<std::string>> headers;
  std::vector<std::string> units;
  std::string listing;
  const bool bare = StartsAt(job, 0, std::string("II*\0", 4)) || StartsAt(job, 0, std::string("MM\0*", 4));
  if (kind == 'c') {
    units = SplitConcat(job);
  } else if (bare) {
    units.push_back(job);
  } else if (kind == 't') {
    Fail(path + ": not a TIFF file");
  } else {
    // Each job of the file, its header checked as the first's.
    size_t at = 0;
    do {
      headers.emplace_back();
      at = SplitPjl(job, at, headers.back(), units, listing);
      CheckHeader(headers.back());
    } while (at < job.size());
  }
  if (headers.empty()) headers.emplace_back();
  for (const std::vector<std::string>& header : headers) {
    for (const std::string& want : o.lines)
      if (std::find(header.begin(), header.end(), want) == header.end()) Fail("header: no line " + want);
    for (const std::string& unwanted : o.noLines)
      if (std::find(header.begin(), header.end(), unwanted) != header.end()) Fail("header: the line " + unwanted);
  }
  std::string folder = TempFolder() + "/jobcheck.XXXXXX";
  if (!mkdtemp(folder.data())) {
    std::fprintf(stderr, "jobcheck: cannot make a work folder in %s: %s\n", TempFolder().c_str(), std::strerror(errno));
    std::exit(2);
  }
  gWorkFolder = folder;
  static const bool removedAtExit = std::atexit(RemoveWorkFolder) == 0;
  (void)removedAtExit;
  const std::string work = gWorkFolder;
  const std::string dir = o.splitDir.empty() ? work : o.splitDir;
  if (!o.splitDir.empty()) {
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    for (size_t k = 0; k < headers.size(); ++k) {
      std::string text;
      for (const std::string& line : headers[k]) text += line + "\n";
      WriteFile(dir + "/header" + (k ? std::to_string(k + 1) : "") + ".txt", text);
    }
    WriteFile(dir + "/units.txt", listing);
  }
  std::vector<Page> pages;
  std::vector<std::string> paths;
  for (size_t i = 0; i < units.size(); ++i) {
    const std::string name = "unit" + std::to_string(i + 1) + ".tif";
    paths.push_back(dir + "/" + name);
    WriteFile(paths.back(), units[i]);
    const std::vector<Page> filePages = ReadTiffPages(units[i], name);
    pages.insert(pages.end(), filePages.begin(), filePages.end());
  }
  const std::vector<std::string> copies = CheckWithPeers(paths, work);
  if (o.pages >= 0 && long(pages.size()) != o.pages)
    Fail(std::to_string(pages.size()) + " pages, not " + std::to_string(o.pages));
  for (size_t i = 0; i < pages.size(); ++i) {
    const Page& p = pages[i];
    const std::string which = "page " + std::to_string(i + 1);
    if (o.width >= 0 && (long(p.width) != o.width || long(p.height) != o.height))
      Fail(which + " is " + std::to_string(p.width) + "x" + std::to_string(p.height) + ", not " +
           std::to_string(o.width) + "x" + std::to_string(o.height));
    const long dpiX = std::lround(p.dpiX), dpiY = std::lround(p.dpiY);
    if (o.dpiX >= 0 && (dpiX != o.dpiX || dpiY != o.dpiY))
      Fail(which + " has " + std::to_string(dpiX) + "x" + std::to_string(dpiY) + " dpi, not " + std::to_string(o.dpiX) +
           "x" + std::to_string(o.dpiY));
  }
  if (o.ink) PrintInk(copies, pages.size());
  RemoveWorkFolder();
  const std::string jobs = headers.size() > 1 ? std::to_string(headers.size()) + " jobs, " : "";
  std::printf("%s: %s%zu page%s, %zu TIFF file%s, %zu bytes\n", path.c_str(), jobs.c_str(), pages.size(),
              pages.size() == 1 ? "" : "s", units.size(), units.size() == 1 ? "" : "s", job.size());
}

// A save folder: every name is one the driver makes, every file passes.
void CheckSaveFolder(const Options& o) {
  DIR* d = opendir(o.saveDir.c_str());
  if (!d) {
    std::fprintf(stderr, "jobcheck: cannot read the folder %s\n", o.saveDir.c_str());
    std::exit(2);
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  const std::regex pattern(R"re([^\\/:*?"<>|]+?(-[0-9]{3})?\.(pjl|tif))re");
  for (const std::string& name : names) {
    if (!std::regex_match(name, pattern)) Fail(o.saveDir + ": a file name the driver does not make: " + name);
    const std::string path = o.saveDir + "/" + name;
    if (name.substr(name.size() - 4) == ".tif") {
      CheckJob(o, path, 't');
    } else {
      // A save-as-PJL file is the PJL job, or its TIFF files laid one after
      // another when the job had no PJL output.
      bool ok = false;
      const std::string head = ReadFile(path, &ok).substr(0, 4);
      CheckJob(o, path, head == std::string("II*\0", 4) ? 'c' : 'j');
    }
  }
  std::printf("%s: %zu file%s\n", o.saveDir.c_str(), names.size(), names.size() == 1 ? "" : "s");
}

}  // namespace

// An exception out of the checks ends the run as a failure.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  const Options o = ParseOptions(argc, argv);
  if (!o.saveDir.empty()) CheckSaveFolder(o);
  else CheckJob(o, o.job, o.concat ? 'c' : 'j');
  return 0;
}
