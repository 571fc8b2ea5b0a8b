// gdihost as a program: options and exit codes, document faults, a driver
// that is not there, progress lines on a terminal only, the job file, and
// identical traces of two test-page runs.
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/devmode_edit.h"
#include "host/printer_link.h"
#include "host_fixture.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"
#include "settings/access/devmode_layout.h"
#include "settings/model/device_model.h"
#include "settings/store/printer_settings_data.h"

namespace hosttest {
namespace {

struct Outcome {
  int exit = -1;
  std::string out, err;
};

std::string ReadAll(int fd) {
  std::string s;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    s.append(buf, size_t(n));
  }
  return s;
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class GdihostTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    root_ = PkMachineRoot();
    std::filesystem::create_directories(dir_);
  }

  void DriverConfig(const std::string& text) { WriteFile("../c/Driver/FakeDriver.cfg", text); }

  // Runs gdihost on this test's root; stderr on a pseudo-terminal when asked.
  Outcome Gdihost(std::vector<std::string> args, bool terminal = false) {
    args.insert(args.begin(), {"--root", root_});
    int outPipe[2], errPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    int master = -1, slave = -1;
    if (terminal) {
      EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    } else {
      EXPECT_EQ(pipe(errPipe), 0);
    }
    std::string program = BuildOut() + "/gdihost";
    pid_t pid = fork();
    if (pid == 0) {
      dup2(outPipe[1], 1);
      dup2(terminal ? slave : errPipe[1], 2);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(outPipe[1]);
    Outcome o;
    if (terminal) {
      close(slave);
      int status = 0;
      o.out = ReadAll(outPipe[0]);
      waitpid(pid, &status, 0);
      // The terminal keeps what was written after the program ended.
      fcntl(master, F_SETFL, O_NONBLOCK);
      o.err = ReadAll(master);
      close(master);
      o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
      close(errPipe[1]);
      o.out = ReadAll(outPipe[0]);
      o.err = ReadAll(errPipe[0]);
      close(errPipe[0]);
      int status = 0;
      waitpid(pid, &status, 0);
      o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(outPipe[0]);
    return o;
  }

  std::vector<std::string> FakeRun(std::vector<std::string> args, bool terminal = false, Outcome* outcome = nullptr) {
    args.insert(args.begin(), {"--driver", "C:\\Driver\\FakeDriver.dll", "--no-interface"});
    Outcome o = Gdihost(args, terminal);
    if (outcome) *outcome = o;
    return Lines(o.err);
  }

  std::string root_;
};

TEST_F(GdihostTest, HelpAndUsageErrors) {
  Outcome help = Gdihost({"--help"});
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("Usage: gdihost"), std::string::npos);
  EXPECT_NE(help.out.find("XResolution=600"), std::string::npos);
  // A name is written as listed, without the constant's k; an unknown name
  // is no setting, and the error names it.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } bad[] = {{{"--bogus"}, ""},
             {{"-o"}, ""},
             // An empty value is none: no job file, printer, root or trace
             // is taken for "not given".
             {{"-o", ""}, "-o needs a file"},
             {{"--trace", ""}, "--trace needs a file"},
             {{"-p", ""}, "-p needs a printer name"},
             {{"--root", ""}, "--root needs a folder"},
             {{"--set", "nonsense"}, "--set needs ID=VALUE"},
             {{"--margins", "1,2,3"}, ""},
             {{"a.txt", "b.txt"}, ""},
             {{"--set", "9999=1"}, ""},
             {{"--set", "NoSuchSetting=1"}, "--set: no setting is named 'NoSuchSetting'"},
             {{"--set", "kDmPaperSize=11"}, "no setting is named 'kDmPaperSize'"},
             {{"--set", "dmpapersize=11"}, "no setting is named 'dmpapersize'"},
             {{"--printer-set", "NoSuchSetting=1"}, "--printer-set: no setting is named 'NoSuchSetting'"},
             // 373 is the long paper's length alone; the labels' colour is 301.
             {{"--set", "StampTextColour=255"}, "--set: no setting is named 'StampTextColour'"},
             // A number past every id, a value that is no number or too
             // large for the setting: each is named.
             {{"--set", "99999=1"}, "--set: no setting has the id 99999"},
             {{"--set", "20=abc"}, "--set 20: setting 20 takes a number, not \"abc\""},
             {{"--set", "20="}, "--set 20: setting 20 takes a number, not nothing"},
             {{"--set", "20=99999999999"}, "--set 20: value 99999999999 does not fit setting 20"},
             {{"--printer-set", "1030=abc"}, "--printer-set 1030: setting 1030 takes a number, not \"abc\""},
             // A text longer than its setting holds says how long it may be.
             {{"--set", "299=" + std::string(65, 'A')},
              "--set 299: setting 299 holds a text of at most 64 characters, not 65"},
             {{"--printer-set", "1034=12345"},
              "--printer-set 1034: setting 1034 holds a text of at most 4 characters, not 5"}};
  for (const auto& c : bad) {
    Outcome o = Gdihost(c.args);
    EXPECT_EQ(o.exit, 2) << c.args[0] << " " << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  }
}

TEST_F(GdihostTest, BadDocumentIsRefusedBeforeAnyDriverCall) {
  std::string doc = WriteFile("doc.txt", "page\nrect 0 0 10 10\n      bogus\n");
  Outcome o;
  FakeRun({doc}, false, &o);
  EXPECT_EQ(o.exit, 3);
  EXPECT_EQ(o.err, doc + ":3:7: unknown statement\n");
  std::string image = WriteFile("t.ppm", std::string("P6 3 2 255\n") + std::string(12, '\x10'));
  std::string doc2 = WriteFile("img.txt", "image 0 0 3 2 \"t.ppm\"\n");
  FakeRun({doc2}, false, &o);
  EXPECT_EQ(o.exit, 3);
  EXPECT_NE(o.err.find("t.ppm: image data ends or is bad in row 2 of 2"), std::string::npos) << o.err;
  // A document that is not there, or a folder, is no empty document.
  FakeRun({dir_ + "/nothere.txt"}, false, &o);
  EXPECT_EQ(o.exit, 3);
  EXPECT_EQ(o.err, "gdihost: cannot read " + dir_ + "/nothere.txt: No such file or directory\n");
  FakeRun({dir_}, false, &o);
  EXPECT_EQ(o.exit, 3);
  EXPECT_EQ(o.err, "gdihost: cannot read " + dir_ + ": Is a directory\n");
  // A job file that is the document, or an image it draws, would take its
  // place: refused, and both stay as they are.
  const std::string good = WriteFile("good.ppm", std::string("P6 3 2 255\n") + std::string(18, '\x10'));
  const std::string drawn = WriteFile("drawn.txt", "image 0 0 3 2 \"good.ppm\"\n");
  FakeRun({"-o", drawn, drawn}, false, &o);
  EXPECT_EQ(o.exit, 2);
  EXPECT_EQ(o.err, "gdihost: the job file " + drawn + " is the document, which it would overwrite\n");
  FakeRun({"-o", good, drawn}, false, &o);
  EXPECT_EQ(o.exit, 2);
  EXPECT_EQ(o.err, "gdihost: the job file " + good + " is the image " + good + ", which it would overwrite\n");
  FakeRun({"--trace", drawn, drawn}, false, &o);
  EXPECT_EQ(o.exit, 2);
  EXPECT_EQ(o.err, "gdihost: the trace file " + drawn + " is the document, which it would overwrite\n");
  EXPECT_EQ(Slurp(drawn), "image 0 0 3 2 \"good.ppm\"\n");
  EXPECT_EQ(Slurp(good).substr(0, 2), "P6");
  EXPECT_TRUE(DriverTrace().empty());
}

// Feeds a named pipe with `head` and then with copies of `fill` up to
// `most` bytes, or until the reader closes it; the bytes the reader took.
// With `hold` the pipe then stays open, without more bytes, until Release()
// (or ten seconds).
class PipeFeeder {
 public:
  PipeFeeder(const std::string& path, std::string head, char fill, size_t most, bool hold = false)
      : path_(path), thread_([this, head = std::move(head), fill, most, hold] { Feed(head, fill, most, hold); }) {}
  ~PipeFeeder() { Fed(); }
  size_t Fed() {
    Release();
    if (thread_.joinable()) thread_.join();
    return fed_;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Whether the pipe was closed before Release().
  bool ClosedUnreleased() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_ && !released_;
  }

 private:
  void Feed(const std::string& head, char fill, size_t most, bool hold) {
    // Waits at most thirty seconds for the reader, without blocking on open.
    int fd = -1;
    for (int tries = 0; tries < 3000 && fd < 0; ++tries) {
      fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) usleep(10000);
    }
    if (fd < 0) return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::string piece = head + std::string(size_t(1) << 16, fill);
    while (fed_ < most) {
      const ssize_t n = write(fd, piece.data(), std::min(piece.size(), most - fed_));
      if (n <= 0) break;  // the reader is gone (EPIPE)
      fed_ += size_t(n);
      if (piece.size() > (size_t(1) << 16)) piece.erase(0, head.size());
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (hold) changed_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
    close(fd);
    closed_ = true;
  }

  std::string path_;
  size_t fed_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false, closed_ = false;
  std::thread thread_;
};

TEST_F(GdihostTest, EndlessInputsAreReadOnlyAsFarAsTheyCanMatter) {
  // A document or an image may be a device or a pipe that never ends; it is
  // read only as far as the largest document, the header of no image, or
  // the pixels of a raw one, not to its end.
  // A reader that stops early is the point: the feeder sees EPIPE, not the
  // signal.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  constexpr size_t kMost = size_t(64) << 20;
  const std::string pipe = dir_ + "/endless";
  struct Case {
    const char* what;
    bool document;
    std::string head;
    char fill;
    int exit;
    const char* message;
  };
  const Case cases[] = {
      {"document", true, "", 'a', 3, "endless: too large"},
      {"no image", false, "", '\0', 3, "endless: not a PNM image"},
      {"raw image", false, "P6\n4 4\n255\n" + std::string(48, '\x80'), '\0', 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string doc = c.document ? pipe : WriteFile("doc.txt", "image 0 0 4 4 \"endless\"\n");
    PipeFeeder feeder(pipe, c.head, c.fill, kMost);
    Outcome o;
    FakeRun({doc}, false, &o);
    EXPECT_EQ(o.exit, c.exit) << o.err;
    if (*c.message) {
      EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
    // The pipe holds at most a megabyte besides what was read.
    EXPECT_LT(feeder.Fed(), c.document ? (size_t(17) << 20) : (size_t(1) << 20));
  }
  // A raw image whose pixels are in is read without waiting for its pipe
  // to end.
  std::filesystem::remove(pipe);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string image = "P6\n200 200\n255\n" + std::string(120000, '\x80');
  PipeFeeder held(pipe, image, '\0', image.size(), true);
  Outcome o;
  FakeRun({WriteFile("doc.txt", "image 0 0 4 4 \"endless\"\n")}, false, &o);
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_FALSE(held.ClosedUnreleased());
  held.Release();
  // A header longer than the piece read first is read on to its end.
  WriteFile("long.ppm", "P6\n#" + std::string(100000, 'x') + "\n4 4\n255\n" + std::string(48, '\x80'));
  FakeRun({WriteFile("doc.txt", "image 0 0 4 4 \"long.ppm\"\n")}, false, &o);
  EXPECT_EQ(o.exit, 0) << o.err;
  std::signal(SIGPIPE, previous);
}

TEST_F(GdihostTest, MissingDriverFileIsNamed) {
  Outcome o = Gdihost({"--driver", "C:\\Driver\\Nowhere.dll", "--no-interface"});
  EXPECT_EQ(o.exit, 4);
  EXPECT_NE(o.err.find("Nowhere.dll"), std::string::npos) << o.err;
  Outcome p = Gdihost({"-p", "No such printer"});
  EXPECT_EQ(p.exit, 4);
  EXPECT_NE(p.err.find("No such printer"), std::string::npos) << p.err;
}

TEST_F(GdihostTest, ProgressOnATerminalOnly) {
  std::string doc = WriteFile("two.txt", "unit dot\npage\nrect 0 0 5 5\npage\nrect 0 0 5 5\n");
  Outcome tty;
  FakeRun({doc}, true, &tty);
  EXPECT_EQ(tty.exit, 0) << tty.err;
  EXPECT_NE(tty.err.find("page 1 of 2: 2 bands"), std::string::npos) << tty.err;
  EXPECT_NE(tty.err.find("page 2 of 2: 2 bands"), std::string::npos) << tty.err;
  Outcome pipe;
  std::vector<std::string> lines = FakeRun({doc}, false, &pipe);
  EXPECT_EQ(pipe.exit, 0);
  // The fake driver writes nothing: no line says the pages were printed.
  EXPECT_EQ(lines, std::vector<std::string>{
                       "gdihost: nothing of \"gdihost document\" (2 pages) reached KZ TRD Printer or a file"});
  Outcome quiet;
  FakeRun({"-q", doc}, true, &quiet);
  EXPECT_EQ(quiet.err, "");
}

TEST_F(GdihostTest, JobFileHoldsTheJobsOfTheRunInStartOrder) {
  DriverConfig("write PAGE;\nownjob OWN;\n");
  std::string doc = WriteFile("two.txt", "unit dot\npage\nrect 0 0 5 5\npage\n");
  std::string out = dir_ + "/job.bin";
  Outcome o;
  FakeRun({"-o", out, doc}, false, &o);
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(Slurp(out), "PAGE;PAGE;OWN;");
  EXPECT_FALSE(std::filesystem::exists(out + ".part"));
  // A second run's file holds only its own jobs, and the file it replaces
  // keeps its permissions: a private job stays private.
  ASSERT_EQ(chmod(out.c_str(), 0600), 0);
  FakeRun({"-o", out, doc}, false, &o);
  EXPECT_EQ(Slurp(out), "PAGE;PAGE;OWN;");
  struct stat st {};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Whatever has the temporary name is not written through: a link left
  // there leaves the file it names as it was.
  const std::string victim = WriteFile("victim.txt", "keep");
  ASSERT_EQ(symlink(victim.c_str(), (out + ".part").c_str()), 0);
  FakeRun({"-o", out, doc}, false, &o);
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(Slurp(victim), "keep");
  EXPECT_EQ(Slurp(out), "PAGE;PAGE;OWN;");
  EXPECT_FALSE(std::filesystem::is_symlink(out));
  std::filesystem::remove(out + ".part");
  // So does a run while another program prints: that program's job joins
  // neither the file nor the count, and its spool file is left for it to
  // read.
  const std::string other = dir_ + "/other.prn";
  DriverConfig("write PAGE;\nownjob OWN;\nmeanwhile '" + BuildOut() + "/gdihost' --root '" + root_ + "' -q -o '" +
               other + "'\n");
  FakeRun({"-o", out, doc}, false, &o);
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(Slurp(out), "PAGE;PAGE;OWN;");
  EXPECT_NE(o.err.find("14 bytes in 2 jobs"), std::string::npos) << o.err;
  EXPECT_EQ(Slurp(other).substr(0, 4), "\x1b%-1");
}

// The job file is copied in pieces: a job longer than one piece arrives whole
// and in order, the driver's own job after it.
TEST_F(GdihostTest, JobFileLongerThanOneCopyPieceIsWhole) {
  std::string page;
  for (int i = 0; page.size() < 50000; ++i) page += std::to_string(i) + ",";
  DriverConfig("write " + page + "\nownjob OWN;\n");
  std::string doc = WriteFile("two.txt", "unit dot\npage\nrect 0 0 5 5\npage\n");
  std::string out = dir_ + "/job.bin";
  Outcome o;
  FakeRun({"-o", out, doc}, false, &o);
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_TRUE(Slurp(out) == page + page + "OWN;") << Slurp(out).size() << " bytes";
}

TEST_F(GdihostTest, AJobFileThatIsAPipeIsWrittenThrough) {
  // A pipe (or a device: /dev/stdout, /dev/null) takes the job as it is
  // written. A file renamed over it would take its place, and its reader
  // would get nothing.
  DriverConfig("write PAGE;\nownjob OWN;\n");
  std::string doc = WriteFile("two.txt", "unit dot\npage\nrect 0 0 5 5\npage\n");
  const std::string pipe = dir_ + "/job.fifo";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Held open for writing as well, so that the reader ends when this test
  // lets it, whatever the run does.
  const int held = open(pipe.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  std::string got;
  std::thread reader([&] {
    const int fd = open(pipe.c_str(), O_RDONLY);
    if (fd >= 0) {
      got = ReadAll(fd);
      close(fd);
    }
  });
  Outcome o;
  FakeRun({"-o", pipe, doc}, false, &o);
  close(held);
  reader.join();
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(got, "PAGE;PAGE;OWN;");
  struct stat st {};
  ASSERT_EQ(stat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(std::filesystem::exists(pipe + ".part"));
}

TEST_F(GdihostTest, FailedJobLeavesNoOutputFile) {
  DriverConfig("write PAGE;\nfail DrvStartPage 2\n");
  std::string doc = WriteFile("two.txt", "unit dot\npage\nrect 0 0 5 5\npage\n");
  std::string out = dir_ + "/job.bin";
  Outcome o;
  FakeRun({"-o", out, doc}, false, &o);
  EXPECT_EQ(o.exit, 5);
  EXPECT_NE(o.err.find("DrvStartPage failed on page 2"), std::string::npos) << o.err;
  EXPECT_FALSE(std::filesystem::exists(out));
  DriverConfig("endless\n");
  FakeRun({"-o", out, doc}, false, &o);
  EXPECT_EQ(o.exit, 5);
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(GdihostTest, FailedDrawingCallsGiveExitOne) {
  DriverConfig("fail DrvBitBlt 0\n");
  std::string doc = WriteFile("one.txt", "unit dot\nrect 0 0 5 5\n");
  Outcome o;
  FakeRun({doc}, false, &o);
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("gdihost: DrvBitBlt failed at (0, 0, 5, 5)"), std::string::npos) << o.err;
}

TEST_F(GdihostTest, SettingsAndMarginsShapeTheApplicationsDevMode) {
  DriverConfig("trace " + dir_ + "/fake.txt\n");
  // The paper size by number and by name.
  for (const char* set : {"8=11", "DmPaperSize=11"}) {
    std::remove((dir_ + "/fake.txt").c_str());
    Outcome o;
    FakeRun({"-s", set, "--margins", "46,46,50,60", "-q", WriteFile("p.txt", "page\n")}, false, &o);
    ASSERT_EQ(o.exit, 0) << set << " " << o.err;
    EXPECT_EQ(Matching(Lines(Slurp(dir_ + "/fake.txt")), "DrvEnablePDEV"),
              std::vector<std::string>{"DrvEnablePDEV pdev=1 extra=2418 paper=11 tail=0B002E002E0032003C00"})
        << set;
  }
  // With the interface library, the printer's stored margins are attached in
  // their place at create-DC: a note says so, and the run has no problem.
  const std::string page = WriteFile("p.txt", "page\n");
  Outcome replaced = Gdihost({"--margins", "100,100,200,200", "-o", dir_ + "/m.prn", page});
  EXPECT_EQ(replaced.exit, 0) << replaced.err;
  EXPECT_NE(replaced.err.find("gdihost: note: paper margins 100,100,200,200 (tenths of a millimetre) are replaced by "
                              "the printer's stored 46,46,46,46, which the interface library attaches"),
            std::string::npos)
      << replaced.err;
  Outcome same = Gdihost({"--margins", "46,46,46,46", "-o", dir_ + "/m.prn", page});
  EXPECT_EQ(same.exit, 0) << same.err;
  EXPECT_EQ(same.err.find("paper margins"), std::string::npos) << same.err;
}

TEST_F(GdihostTest, LibrariesByHostPathInsideTheRoot) {
  std::string trace = dir_ + "/t.txt";
  Outcome o = Gdihost({"--driver", root_ + "/c/Driver/FakeDriver.dll", "--interface",
                       root_ + "/c/Driver/FakeInterface.dll", "--trace", trace, "-q", WriteFile("p.txt", "page\n")});
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> lines = Lines(Slurp(trace));
  EXPECT_EQ(lines.front(), "DrvEnableDriver");
  EXPECT_EQ(Matching(lines, "DrvDocumentEvent ENDDOC").size(), 1u);
  EXPECT_EQ(Matching(lines, "DrvTextOut").size(), 1u);
  // A library outside the root cannot be loaded as the platform would.
  Outcome outside = Gdihost({"--driver", "/usr/lib/FakeDriver.dll"});
  EXPECT_EQ(outside.exit, 4);
}

TEST_F(GdihostTest, TwoTestPageRunsMakeTheSameCalls) {
  DriverConfig("page 2480 3508\nsurface 2480 1200\nbands 0,0 0,1200 0,2400\n");
  std::string t1 = dir_ + "/t1.txt", t2 = dir_ + "/t2.txt";
  Outcome a, b;
  FakeRun({"--test-page", "--trace", t1}, false, &a);
  FakeRun({"--trace", t2}, false, &b);
  ASSERT_EQ(a.exit, 0) << a.err;
  ASSERT_EQ(b.exit, 0) << b.err;
  std::string first = Slurp(t1);
  EXPECT_EQ(first, Slurp(t2));
  for (const char* call :
       {"DrvBitBlt", "DrvStrokePath", "DrvTextOut", "DrvCopyBits", "DrvStretchBlt", "DrvRealizeBrush"})
    EXPECT_NE(first.find(std::string(call) + "\n"), std::string::npos) << call;
}

// A trace the disk cannot take is a problem of the run, never a silent loss.
TEST_F(GdihostTest, ATraceThatCannotBeWrittenIsAProblem) {
  struct stat full {};
  if (stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode)) GTEST_SKIP() << "no /dev/full here";
  Outcome o;
  FakeRun({"--test-page", "--trace", "/dev/full"}, false, &o);
  EXPECT_EQ(o.exit, 1) << o.err;
  EXPECT_NE(o.err.find("gdihost: cannot write the trace file /dev/full: the disk is full\n"), std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("with 1 problem listed above"), std::string::npos) << o.err;
}

TEST_F(GdihostTest, TextSettingsAreWrittenAsText) {
  // Through the settings model: the text reads back; a number setting, an
  // unknown id and a text too long for its field are refused.
  std::vector<uint8_t> devMode(pkhost::kDriverDevModeSize, 0);
  std::string why;
  ASSERT_TRUE(pkhost::ApplyTextSetting(devMode, 375, "C:\\Users\\kato\\KZF1A.tmp", &why)) << why;
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  ASSERT_EQ(GetSettingValue(setting_id::kFaxFileName, devMode.data(), nullptr, &type, &size, &value), kSettingOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(value)), u"C:\\Users\\kato\\KZF1A.tmp");
  EXPECT_FALSE(pkhost::ApplyTextSetting(devMode, 8, "A4", &why));
  EXPECT_FALSE(pkhost::ApplyTextSetting(devMode, 9999, "x", &why));
  EXPECT_FALSE(pkhost::ApplyTextSetting(devMode, 375, std::string(200, 'x'), &why));
  // On the command line: a text for a text setting runs, a text for a number
  // setting is a usage error.
  Outcome o;
  FakeRun({"--set", "375=C:\\faxdata\\KZF1A.tmp", "-q", WriteFile("p.txt", "page\n")}, false, &o);
  EXPECT_EQ(o.exit, 0) << o.err;
  FakeRun({"--set", "8=A4", "-q", WriteFile("p.txt", "page\n")}, false, &o);
  EXPECT_EQ(o.exit, 2) << o.err;
  // The same by name.
  FakeRun({"--set", "FaxFileName=C:\\faxdata\\KZF1A.tmp", "-q", WriteFile("p.txt", "page\n")}, false, &o);
  EXPECT_EQ(o.exit, 0) << o.err;
  FakeRun({"--set", "DmPaperSize=A4", "-q", WriteFile("p.txt", "page\n")}, false, &o);
  EXPECT_EQ(o.exit, 2) << o.err;
}

// Digits given for a text setting are its text as typed: a fax number
// prefix or a stamp text of "0042" is not the number 34 (read as octal) or
// 42.
TEST_F(GdihostTest, DigitsOfATextSettingAreKeptAsTyped) {
  Outcome o;
  FakeRun({"--printer-set", "1047=0042", "-q", WriteFile("p.txt", "page\n")}, false, &o);
  ASSERT_EQ(o.exit, 0) << o.err;
  pkhost::OpenedPrinter printer;
  std::string why;
  ASSERT_TRUE(pkhost::OpenPrinterForHost(PK_DEFAULT_PRINTER_NAME, &printer, &why)) << why;
  std::vector<uint8_t> block(kPrinterSettingsBlockSize, 0);
  DeviceModel* model = OpenDeviceModel(printer.handle);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(LoadPrinterSettings(printer.handle, block.data(), model), 1);
  CloseDeviceModel(model);
  std::vector<uint8_t> devMode = printer.devMode;
  devMode.resize(std::max<size_t>(devMode.size(), 4700), 0);
  pkhost::ClosePrinterForHost(&printer);
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  ASSERT_EQ(GetSettingValue(setting_id::kFaxNumberPrefix1, devMode.data(), block.data(), &type, &size, &value),
            kSettingOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<const WCHAR*>(value)), u"0042");
  // The DEVMODE's text settings take digits the same way: the stamp text
  // "0042" prints otherwise than "34" and "42", "007" otherwise than "7".
  const std::string doc = WriteFile("blank.txt", "page\n");
  auto job = [&](const std::string& text) {
    const std::string out = dir_ + "/" + text + ".prn";
    const Outcome run = Gdihost({"-q", "-o", out, "-s", "467=1", "-s", "303=771", "-s", "299=" + text, doc});
    EXPECT_EQ(run.exit, 0) << text << ": " << run.err;
    return Slurp(out);
  };
  const std::string typed = job("0042");
  ASSERT_FALSE(typed.empty());
  EXPECT_NE(typed, job("34"));
  EXPECT_NE(typed, job("42"));
  EXPECT_NE(job("007"), job("7"));
  EXPECT_TRUE(pkhost::IsTextSetting(299));
  EXPECT_TRUE(pkhost::IsTextSetting(1034));
  EXPECT_FALSE(pkhost::IsTextSetting(295));
  EXPECT_FALSE(pkhost::IsTextSetting(1030));
}

}  // namespace
}  // namespace hosttest
