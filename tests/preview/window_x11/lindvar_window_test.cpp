// Lindvar in a real window (Xvfb, xdotool, Xlib): after each step the
// screen under the paint trace's rectangle equals that part of render_page's
// image of the traced page, percent, mode and angle (the headless back end's
// paints after the same steps equal render_page's image too); Ctrl+P ends with 1
// and the settings written, the exit command with 0; started by _spawnlp
// with a job at a Windows path, the exit code comes back to the caller;
// under a window manager a maximised close is kept for the next start; the
// context menu's profile M export writes the shown file with the defaults;
// the program's messages show as boxes on screen that Enter answers; the
// status bar shows the page number whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/text/name_text.h"
#include "platform/win/files/win_path.h"
#include "platform/win/win_process.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "support/peer_tool.h"
#include "tests/support/simple_command.h"

namespace {

int Shell(const std::string& command) {
  int status = pk::test::System(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh X server of its own; its display is chosen by the server, so window
// tests run side by side never race for one.
std::string XvfbRun() { return "sh " + std::string(PK_XVFB_RUN) + " "; }

struct Trace {
  uint32_t page = 0;
  int percent = 0, mode = 0, angle = 0;
  int x = 0, y = 0, w = 0, h = 0, ox = 0, oy = 0;
};

// The samples of a binary 8-bit PPM, top row first; empty when it is none.
std::vector<unsigned char> ReadPpm(const std::string& path, int* width, int* height) {
  std::ifstream ppm(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  ppm >> magic >> *width >> *height >> maxval;
  ppm.get();
  if (magic != "P6" || maxval != 255 || *width <= 0 || *height <= 0) return {};
  std::vector<unsigned char> data(static_cast<size_t>(*width) * static_cast<size_t>(*height) * 3);
  ppm.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return ppm ? data : std::vector<unsigned char>{};
}

bool ReadTrace(const std::string& path, Trace* t) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  std::istringstream f(last);
  return bool(f >> t->page >> t->percent >> t->mode >> t->angle >> t->x >> t->y >> t->w >> t->h >> t->ox >> t->oy);
}

class LindvarWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PK_NEED_PEER_TOOLS("Xvfb", "xdotool", "/usr/bin/python3");
    root_ = pk::seams::UseTemporaryMachineRoot();
    dir_ = ::testing::TempDir() + "lindvar-XXXXXX";
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    // The settings folder, as the driver makes it, in the root's temp folder.
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    std::string host;
    ASSERT_EQ(PkResolveWindowsPath(pk::Utf8ToUtf16(temp).c_str(), nullptr, &host), 0u);
    brisca_ = host + "/Brisca";
    std::filesystem::create_directories(brisca_);
    // The charts' job is made once a run (the CTest fixture window_charts,
    // or here when the program runs alone); each case has a copy.
    PK_NEED_PEER_TOOLS("jbgtopbm", "convert");
    const std::string made = std::string(PK_LINDVAR_CHARTS_DIR) + "/charts3.tif";
    if (!std::filesystem::exists(made)) {
      ASSERT_EQ(Shell(std::string("bash '") + PK_LINDVAR_CHARTS_RECIPE + "' '" + PK_LINDVAR_CHARTS_DIR + "'"), 0);
    }
    charts_ = dir_ + "/charts.tif";
    std::filesystem::copy_file(made, charts_);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The environment lines every script starts with, and started(): waits
  // (bounded) for the program's first paint and finds its window in $w.
  std::string Env(const std::string& dir, const std::string& root) const {
    return "export GDK_BACKEND=x11 NO_AT_BRIDGE=1 PK_MACHINE_ROOT='" + root + "' LINDVAR_PAINT_TRACE='" + dir +
           "/trace.txt' LSAN_OPTIONS=suppressions=" + std::string(PK_LSAN_GUI) +
           "\n"
           // sleep: the shell's own wait on a pipe nothing writes to; the
           // scripts' many short pauses start no process each.
           "mkfifo '" +
           dir + "/nap' && exec 9<>'" + dir + "/nap' && rm '" + dir +
           "/nap' && sleep() { read -r -t \"$1\" -u 9 || :; }\n"
           "started() { for i in $(seq 600); do [ -s \"$1\" ] && break; kill -0 $pid 2>/dev/null || return 1; "
           "sleep 0.1; done; for i in $(seq 100); do w=$(xdotool search --name Visualiza | head -1); "
           "[ -n \"$w\" ] && return 0; sleep 0.1; done; return 1; }\n"
           // shown N: waits (bounded) until N of the program's windows are
           // visible, so a menu or dialog has opened before keys go to it.
           "shown() { for i in $(seq 300); do [ $(xdotool search --onlyvisible --class Lindvar | wc -l) -ge $1 ] "
           "&& sleep 0.3 && return 0; sleep 0.1; done; return 1; }\n"
           // settle [FILE]: waits (bounded) until the screen has stayed the
           // same a moment, a paint having reached the server, and keeps it
           // in FILE (a PPM) when given.
           "settle() { /usr/bin/python3 -I -S " +
           std::string(PK_SETTLED_SHOT) + " \"$@\"; }\n";
  }
  // Runs a (bash) script under a fresh Xvfb; its exit code.
  int RunX(const std::string& body) const { return RunXIn(dir_, root_, body); }
  // The same with the script's files (its trace, standard error) in `dir`
  // and the program on the machine root `root`.
  int RunXIn(const std::string& dir, const std::string& root, const std::string& body) const {
    std::string script = dir + "/run.sh";
    std::ofstream(script) << "set -u\n" << Env(dir, root) << body;
    return Shell("timeout 120 " + XvfbRun() + "bash " + script + " 2>" + dir + "/x.err");
  }
  // Runs that need nothing of each other, two at a time, each under an X
  // server of its own, with its files in dir_/<its name>/ and a copy of the
  // case's machine root there. `body` gives run i's script from i and its
  // folder; the exit codes in the names' order.
  std::vector<int> RunXEach(const std::vector<std::string>& names,
                            const std::function<std::string(size_t i, const std::string& dir)>& body) const {
    std::vector<std::string> dirs, scripts;
    for (const std::string& name : names) {
      const std::string dir = dir_ + "/" + name;
      std::filesystem::create_directories(dir);
      std::filesystem::copy(root_, dir + "/root", std::filesystem::copy_options::recursive);
      dirs.push_back(dir);
      scripts.push_back(body(dirs.size() - 1, dir));
    }
    // Two at a time: each start brings up an X server and the program,
    // and the test run already runs cases side by side.
    constexpr size_t kAtOnce = 2;
    std::vector<int> codes(names.size(), -1);
    for (size_t first = 0; first < names.size(); first += kAtOnce) {
      std::vector<std::thread> runs;
      for (size_t i = first; i < std::min(names.size(), first + kAtOnce); ++i)
        runs.emplace_back([&, i] { codes[i] = RunXIn(dirs[i], dirs[i] + "/root", scripts[i]); });
      for (std::thread& t : runs) t.join();
    }
    return codes;
  }
  // What the script and the program wrote to standard error, for a failure's
  // message.
  std::string Log() const { return LogIn(dir_); }
  std::string LogIn(const std::string& dir) const {
    std::string text;
    for (const char* name : {"/x.err", "/err.txt"}) {
      std::ifstream in(dir + name);
      std::stringstream s;
      s << in.rdbuf();
      text += std::string(name + 1) + ":\n" + s.str() + "\n";
    }
    return text;
  }
  std::string Settings() const {
    std::ifstream in(brisca_ + "/Brisca.ini");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string root_, dir_, brisca_, charts_;
};

// Starts the window manager ($wm) and waits (bounded) until it manages the
// screen: it names itself on the root window once it does. One that ends
// before (its connection refused on a loaded machine) is started again; the
// script ends with 5 when none came up, so no step runs unmanaged.
std::string WmUp() {
  return "wm=\nfor try in 1 2 3; do openbox & wm=$!; for i in $(seq 300); do wmctrl -m >/dev/null 2>&1 && break 2; "
         "kill -0 $wm 2>/dev/null || break; sleep 0.1; done; kill $wm 2>/dev/null; wait $wm; wm=; done\n"
         "[ -n \"$wm\" ] || { echo 'the window manager did not start' >&2; exit 5; }\n";
}

// Maximises the window $w through the window manager and waits (bounded)
// until the window has its new size.
std::string Maximise() {
  return "before=$(xdotool getwindowgeometry $w | grep Geometry)\n"
         "wmctrl -i -r $w -b add,maximized_vert,maximized_horz\n"
         "for i in $(seq 300); do [ \"$(xdotool getwindowgeometry $w | grep Geometry)\" != \"$before\" ] && break; "
         "sleep 0.1; done";
}

// A shell line that presses `key` `times` times, from one xdotool: each
// start of the client costs more than the key it sends.
std::string PressTimes(const std::string& key, int times) {
  std::string line = "xdotool key";
  for (int i = 0; i < times; ++i) line += " " + key;
  return line + "\n";
}

// Shell steps: run an action, wait until it has painted (a new trace line)
// and settled, then keep the screen and the trace line as step N.
std::string Step(const std::string& dir, int n, const std::string& action) {
  std::string t = dir + "/trace.txt";
  std::string k = std::to_string(n);
  return "lines=$(wc -l < " + t + ")\n" + action + "\nfor i in $(seq 300); do [ $(wc -l < " + t +
         ") -gt $lines ] && break; sleep 0.1; done\nsettle " + dir + "/shot" + k + ".ppm\ntail -n 1 " + t + " > " +
         dir + "/step" + k + ".txt\n";
}

TEST_F(LindvarWindowTest, StepsShowRenderPagesImageAndStartPrintingEndsWithOne) {
  std::string d = dir_;
  std::string body =
      "timeout 100 " + std::string(PK_LINDVAR) + " '" + charts_ + "' > " + d + "/out.txt 2> " + d +
      "/err.txt & pid=$!\n" + "started " + d + "/trace.txt\nxdotool windowfocus --sync $w\nsettle " + d +
      "/shot0.ppm\ntail -n 1 " + d + "/trace.txt > " + d + "/step0.txt\n" + Step(d, 1, "xdotool key Next") +
      Step(d, 2, "xdotool key End") + Step(d, 3, "xdotool key Home") +
      // The zoom dialog: 50 % by its mnemonic, then OK.
      Step(d, 4, "xdotool key ctrl+m\nshown 2\nxdotool key alt+2\nsleep 0.3\nxdotool key Return") +
      // The context menu: the thirteenth item turns right by 90.
      Step(d, 5,
           "xdotool mousemove --window $w 200 300 click 3\nshown 2\n" + PressTimes("Down", 13) + "xdotool key Return") +
      "xdotool key ctrl+p\nwait $pid\n";
  int code = RunX(body);
  EXPECT_EQ(code, 1) << Log();
  struct Expect {
    uint32_t page;
    int mode;
    int angle;
  };
  const Expect expected[] = {{1, 2, 0}, {2, 2, 0}, {3, 2, 0}, {1, 2, 0}, {1, 1, 0}, {1, 1, 90}};
  constexpr int kSteps = 6;
  Trace traces[kSteps];
  for (int n = 0; n < kSteps; ++n)
    ASSERT_TRUE(ReadTrace(dir_ + "/step" + std::to_string(n) + ".txt", &traces[n])) << "step " << n << "\n" << Log();
  // render_page's image of each traced state (page, percent, mode, angle),
  // each state once and all side by side; its exit code.
  std::map<std::string, std::pair<std::string, int>> images;
  auto state = [](const Trace& t) {
    return std::to_string(t.page) + " " + std::to_string(t.percent) + " " + std::to_string(t.mode) + " " +
           std::to_string(t.angle);
  };
  for (const Trace& t : traces)
    images.emplace(state(t), std::pair{dir_ + "/page" + std::to_string(images.size()) + ".ppm", -1});
  {
    std::vector<std::thread> renders;
    for (auto& [args, image] : images)
      renders.emplace_back([&, args = args, image = &image] {
        image->second =
            Shell(std::string(PK_TEST_TOOLS_DIR) + "/render_page '" + charts_ + "' " + args + " " + image->first);
      });
    for (std::thread& r : renders) r.join();
  }
  for (int n = 0; n < kSteps; ++n) {
    SCOPED_TRACE("step " + std::to_string(n));
    const Trace& t = traces[n];
    EXPECT_EQ(t.page, expected[n].page);
    EXPECT_EQ(t.mode, expected[n].mode);
    EXPECT_EQ(t.angle, expected[n].angle);
    if (n == 4) {
      EXPECT_EQ(t.percent, 50);
    }
    ASSERT_GT(t.w, 0);
    ASSERT_GT(t.h, 0);
    // render_page's image of the traced state, cut to the visible part.
    const auto& [page, code] = images.at(state(t));
    ASSERT_EQ(code, 0);
    int rw = 0, rh = 0;
    std::vector<unsigned char> rendered = ReadPpm(page, &rw, &rh);
    ASSERT_FALSE(rendered.empty());
    ASSERT_LE(t.ox + t.w, rw);
    ASSERT_LE(t.oy + t.h, rh);
    // The screen kept at the step, the traced rectangle on it whole.
    int sw = 0, sh = 0;
    std::vector<unsigned char> shot = ReadPpm(dir_ + "/shot" + std::to_string(n) + ".ppm", &sw, &sh);
    ASSERT_FALSE(shot.empty()) << Log();
    ASSERT_GE(t.x, 0);
    ASSERT_GE(t.y, 0);
    ASSERT_LE(t.x + t.w, sw);
    ASSERT_LE(t.y + t.h, sh);
    int mismatches = 0;
    for (int y = 0; y < t.h; ++y)
      if (std::memcmp(&shot[(static_cast<size_t>(t.y + y) * sw + t.x) * 3],
                      &rendered[(static_cast<size_t>(t.oy + y) * rw + t.ox) * 3], static_cast<size_t>(t.w) * 3) != 0)
        ++mismatches;
    EXPECT_EQ(mismatches, 0);
  }
  std::string settings = Settings();
  EXPECT_NE(settings.find("WINDOWFLAG=5"), std::string::npos) << settings;
  EXPECT_NE(settings.find("XSIZE_IMAGE="), std::string::npos) << settings;
}

TEST_F(LindvarWindowTest, ExitCommandEndsWithZeroAndSpawnedStartPrintingWithOne) {
  // The exit command of the menu, by its mnemonics.
  std::string d = dir_;
  std::string body = "timeout 100 " + std::string(PK_LINDVAR) + " '" + charts_ + "' 2> " + d + "/err.txt & pid=$!\n" +
                     "started " + d + "/trace.txt\n" +
                     "xdotool windowfocus --sync $w\nsettle\nxdotool key alt+v\nshown 2\nxdotool key x\n" +
                     "wait $pid\n";
  EXPECT_EQ(RunX(body), 0) << Log();
  EXPECT_NE(Settings().find("WINDOWFLAG="), std::string::npos);

  // Started by _spawnlp: the program in the root's driver folder, the job at
  // a Windows path; a display of its own and a key press from beside.
  std::string drv = root_ + "/c/Drivers";
  std::filesystem::create_directories(drv);
  std::filesystem::copy_file(PK_LINDVAR, drv + "/Lindvar");
  std::filesystem::create_directories(root_ + "/c/Jobs");
  std::filesystem::copy_file(charts_, root_ + "/c/Jobs/job.tif");
  std::filesystem::remove(brisca_ + "/Brisca.ini");
  std::string displayFile = dir_ + "/display.txt";
  std::string xscript = dir_ + "/x.sh";
  std::string doneFile = dir_ + "/done";
  // The display lives until the test says it is done (at most a minute).
  std::ofstream(xscript) << "echo $DISPLAY $XAUTHORITY > " << displayFile << ".part && mv " << displayFile << ".part "
                         << displayFile << "\nfor i in $(seq 300); do [ -e " << doneFile
                         << " ] && break; sleep 0.2; done\n";
  Shell("(timeout 70 " + XvfbRun() + "sh " + xscript + " >/dev/null 2>&1 &)");
  std::string display, xauthority;
  for (int i = 0; i < 100 && display.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream(displayFile) >> display >> xauthority;
  }
  ASSERT_FALSE(display.empty());
  setenv("DISPLAY", display.c_str(), 1);
  setenv("XAUTHORITY", xauthority.c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("LSAN_OPTIONS", ("suppressions=" + std::string(PK_LSAN_GUI)).c_str(), 1);
  std::string trace = dir_ + "/spawn_trace.txt";
  setenv("LINDVAR_PAINT_TRACE", trace.c_str(), 1);
  std::thread keys([&] {
    Shell("for i in $(seq 600); do [ -s " + trace +
          " ] && break; sleep 0.1; done; for i in $(seq 100); do w=$(xdotool search --name Visualiza | head -1); "
          "[ -n \"$w\" ] && break; sleep 0.1; done; xdotool windowfocus --sync $w key ctrl+p");
  });
  INT_PTR code = _spawnlp(_P_WAIT, "C:\\Drivers\\Lindvar.exe", "Lindvar.exe", "C:\\Jobs\\job.tif", nullptr);
  keys.join();
  unsetenv("LINDVAR_PAINT_TRACE");
  EXPECT_EQ(code, 1);
  Trace t;
  EXPECT_TRUE(ReadTrace(trace, &t));
  EXPECT_EQ(t.page, 1u);
  EXPECT_NE(Settings().find("WINDOWFLAG=5"), std::string::npos);
  std::ofstream(doneFile) << "done";
  unsetenv("DISPLAY");
  unsetenv("XAUTHORITY");
}

TEST_F(LindvarWindowTest, ContextMenuExportWritesAProfileMFileWithTheDefaults) {
  PK_NEED_PEER_TOOLS("tiffinfo");
  std::string d = dir_;
  // The typed path runs past the field's 256 characters; the field stops
  // taking them there, so the file is written under the first 256.
  const std::string typed = d + "/exported.tif" + std::string(300, 'x');
  const std::string out = typed.substr(0, 256);
  ASSERT_LT(d.size() + 20, out.size());
  // The export is the context menu's last item (Up from none selected); the
  // dialog has no window manager's caption, so it is found by its name
  // among the program's windows. The path edit is clicked at its place in
  // the template (centre of 70,260 245x12 in a 322x301 dialog).
  std::string body =
      "timeout 100 " + std::string(PK_LINDVAR) + " '" + charts_ + "' 2> " + d + "/err.txt & pid=$!\n" + "started " + d +
      "/trace.txt\nxdotool windowfocus --sync $w\nsettle\n"
      "xdotool mousemove --window $w 200 300 click 3\nshown 2\nxdotool key Up\nsleep 0.3\nxdotool key Return\n"
      "d=\nfor i in $(seq 300); do for x in $(xdotool search --onlyvisible --class Lindvar); do "
      "xdotool getwindowname $x | grep -q Profile-M && d=$x; done; [ -n \"$d\" ] && break; sleep 0.1; done\n"
      "[ -n \"$d\" ] || { kill $pid; exit 3; }\n"
      "sleep 0.5\nxdotool windowfocus --sync $d\neval $(xdotool getwindowgeometry --shell $d)\n"
      "xdotool mousemove --window $d $((WIDTH * 385 / 644)) $((HEIGHT * 266 / 301)) click 1\nsleep 0.3\n"
      "xdotool key ctrl+a\nxdotool type --delay 5 '" +
      typed +
      "'\nsleep 0.3\nxdotool key Return\n"
      // Start printing is taken once the export has returned.
      "for i in $(seq 600); do [ -s '" +
      out + "' ] && break; sleep 0.1; done\nsleep 0.5\nxdotool windowfocus --sync $w key ctrl+p\nwait $pid\n";
  EXPECT_EQ(RunX(body), 1) << Log();
  std::string info = dir_ + "/info.txt";
  EXPECT_EQ(Shell("tiffinfo '" + out + "' > " + info + " 2>&1"), 0);
  std::ifstream in(info);
  std::stringstream text;
  text << in.rdbuf();
  size_t pages = 0;
  for (size_t at = text.str().find("Subfile Type: multi-page document (18 = 0x12)"); at != std::string::npos;
       at = text.str().find("Subfile Type: multi-page document (18 = 0x12)", at + 1))
    ++pages;
  EXPECT_EQ(pages, 3u) << text.str();
  EXPECT_EQ(text.str().find("rror"), std::string::npos) << text.str();
  // The export's choices are not among the settings written at the close.
  std::string settings = Settings();
  EXPECT_NE(settings.find("WINDOWFLAG="), std::string::npos) << settings;
  for (const char* key : {"out.tif", "exported", "TFXPM", "MRC", "QUALITY"})
    EXPECT_EQ(settings.find(key), std::string::npos) << key << "\n" << settings;
}

// Every message reaches the screen as one box that Enter closes: at the
// start (the program then ends with 2, so the driver prints the job), on a
// page that cannot be shown (the shown page stays) and on an export onto
// the shown file. Each box's text also goes to standard error, where the
// file, page, status and where-text are read.
TEST_F(LindvarWindowTest, MessagesShowAsBoxesThatEnterCloses) {
  const std::string d = dir_;
  // A PDF whose first page is a G4 image (the first chart) and whose second
  // is a Flate one, and the Flate page alone: made once a run with the
  // charts, or here when img2pdf was not found then.
  const std::string made = PK_LINDVAR_CHARTS_DIR;
  if (std::filesystem::exists(made + "/mixed.pdf") && std::filesystem::exists(made + "/flate.pdf")) {
    std::filesystem::copy_file(made + "/mixed.pdf", d + "/mixed.pdf");
    std::filesystem::copy_file(made + "/flate.pdf", d + "/flate.pdf");
  } else {
    ASSERT_EQ(Shell("cd " + d + " && cp '" + made +
                    "/charts1.tif' c1.tif && convert -size 300x200 xc:white "
                    "-fill black -draw 'rectangle 40,40 160,160' -type TrueColor flate.png && img2pdf c1.tif flate.png "
                    "-o mixed.pdf && img2pdf flate.png -o flate.pdf"),
              0);
  }
  // A box: a visible window of the program other than the main one ($w)
  // whose name matches $1; found in $b.
  const auto box = [](const std::string& run) {
    return "box() { b=; for i in $(seq 300); do for x in $(xdotool search --onlyvisible --class Lindvar); do "
           "[ \"$x\" != \"${w:-}\" ] && xdotool getwindowname $x | grep -q \"$1\" && b=$x; done; [ -n \"$b\" ] && "
           "break; sleep 0.1; done; [ -n \"$b\" ] && settle; }\n"
           // Enter on the box, then wait until it has gone.
           "answer() { xdotool windowfocus --sync $b; sleep 0.2; xdotool key Return; "
           "for i in $(seq 300); do xdotool search --onlyvisible --class Lindvar | grep -qx $b || { echo closed > " +
           run + "/closed.txt; return 0; }; sleep 0.1; done; }\n";
  };
  const auto opened = [](const std::string& run) {
    return "started " + run + "/trace.txt\nxdotool windowfocus --sync $w\nsettle\n";
  };
  // After the box: the page shown, then Start printing.
  const auto print = [](const std::string& run) {
    return "settle\ntail -n 1 " + run + "/trace.txt > " + run +
           "/after.txt\nxdotool windowfocus --sync $w key ctrl+p\nwait $pid\n";
  };
  struct Case {
    const char* name;
    std::string file;
    std::function<std::string(const std::string& run)> steps;  // between the start and the box
    const char* caption;
    std::vector<std::string> texts;
    int exit;
  };
  const std::string missing = d + "/no-such.tif";
  const std::string mixed = d + "/mixed.pdf";
  const auto none = [](const std::string&) { return std::string(); };
  const std::vector<Case> cases = {
      {"missing file at the start", missing, none, "Error", {missing, "abrir o documento"}, 2},
      {"Flate PDF at the start", d + "/flate.pdf", none, "Visualiza", {d + "/flate.pdf", "gina 1 ", "Erro -", "::"}, 2},
      {"Page Down onto an unreadable page",
       mixed,
       [&](const std::string& run) { return opened(run) + "xdotool key Next\n"; },
       "Visualiza",
       {mixed, "gina 2 ", "Erro -", "::"},
       1},
      {"export onto the shown file",
       charts_,
       [&](const std::string& run) {
         return opened(run) +
                "xdotool mousemove --window $w 200 300 click 3\nshown 2\nxdotool key Up\nsleep 0.3\nxdotool key "
                "Return\n"
                "e=\nfor i in $(seq 300); do for x in $(xdotool search --onlyvisible --class Lindvar); do "
                "xdotool getwindowname $x | grep -q Profile-M && e=$x; done; [ -n \"$e\" ] && break; sleep 0.1; done\n"
                "sleep 0.5\nxdotool windowfocus --sync $e\neval $(xdotool getwindowgeometry --shell $e)\n"
                "xdotool mousemove --window $e $((WIDTH * 385 / 644)) $((HEIGHT * 266 / 301)) click 1\nsleep 0.3\n"
                "xdotool key ctrl+a\nxdotool type --delay 5 '" +
                charts_ + "'\nsleep 0.3\nxdotool key Return\n";
       },
       "Visualiza",
       {charts_, "próprio arquivo mostrado"},
       1},
  };
  // The cases run side by side, each in a folder of its own.
  std::vector<std::string> names;
  for (size_t i = 0; i < cases.size(); ++i) names.push_back("box-" + std::to_string(i));
  const std::vector<int> codes = RunXEach(names, [&](size_t i, const std::string& run) {
    const Case& c = cases[i];
    return box(run) + "timeout 100 " + std::string(PK_LINDVAR) + " '" + c.file + "' > " + run + "/out.txt 2> " + run +
           "/err.txt & pid=$!\n" + c.steps(run) + "box '" + c.caption +
           "'\n[ -n \"$b\" ] || { kill $pid; exit 3; }\nanswer\n" + (c.exit == 1 ? print(run) : "wait $pid\n");
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string run = d + "/" + names[size_t(&c - cases.data())];
    const bool runs = c.exit == 1;
    EXPECT_EQ(codes[size_t(&c - cases.data())], c.exit) << LogIn(run);
    std::ifstream closed(run + "/closed.txt");
    EXPECT_TRUE(closed.good()) << "the box did not close";
    std::ifstream in(run + "/err.txt");
    std::stringstream err;
    err << in.rdbuf();
    for (const std::string& text : c.texts)
      EXPECT_NE(err.str().find(text), std::string::npos) << text << "\n" << err.str();
    // One box: its caption starts one line of standard error.
    size_t boxes = 0;
    const std::string caption = c.caption == std::string("Error") ? "Error: " : "Visualização da saída: ";
    for (size_t at = err.str().find(caption); at != std::string::npos; at = err.str().find(caption, at + 1)) ++boxes;
    EXPECT_EQ(boxes, 1u) << err.str();
    if (runs) {
      Trace t;
      ASSERT_TRUE(ReadTrace(run + "/after.txt", &t));
      EXPECT_EQ(t.page, 1u);
    }
  }
}

// Leading --limit options set the program's reading limits: an unknown one
// ends the program at once, a width below the page's refuses the page with
// the limit named in the box, and a raised one shows the page as always.
TEST_F(LindvarWindowTest, LimitOptionsSetTheReadingLimits) {
  const std::string d = dir_;
  EXPECT_EQ(
      Shell("timeout 20 " + std::string(PK_LINDVAR) + " --limit breadth=5 '" + charts_ + "' 2> " + d + "/err.txt"), 2);
  EXPECT_NE(Log().find("--limit breadth=5: not NAME=VALUE"), std::string::npos) << Log();

  // A width below the page's, then raised ones: side by side.
  const std::string box =
      "b=\nfor i in $(seq 300); do for x in $(xdotool search --onlyvisible --class Lindvar); do "
      "xdotool getwindowname $x | grep -q Visualiza && b=$x; done; [ -n \"$b\" ] && break; sleep 0.1; done\n"
      "[ -n \"$b\" ] || { kill $pid; exit 3; }\nsettle\nxdotool windowfocus --sync $b\nsleep 0.2\n"
      "xdotool key Return\nwait $pid\n";
  const std::vector<int> codes = RunXEach({"below", "raised"}, [&](size_t i, const std::string& run) {
    if (i == 0)
      return "timeout 100 " + std::string(PK_LINDVAR) + " --limit width=100 '" + charts_ + "' 2> " + run +
             "/err.txt & pid=$!\n" + box;
    return "timeout 100 " + std::string(PK_LINDVAR) + " --limit width=100000 --limit pixels=20000000000 '" + charts_ +
           "' 2> " + run + "/err.txt & pid=$!\nstarted " + run +
           "/trace.txt\nxdotool windowfocus --sync $w key ctrl+p\nwait $pid\n";
  });
  EXPECT_EQ(codes[0], 2) << LogIn(d + "/below");
  EXPECT_NE(LogIn(d + "/below").find("is past the limit width=100"), std::string::npos) << LogIn(d + "/below");

  EXPECT_EQ(codes[1], 1) << LogIn(d + "/raised");
  Trace t;
  EXPECT_TRUE(ReadTrace(d + "/raised/trace.txt", &t));
  EXPECT_EQ(t.page, 1u);
}

// 4x in pixels on an A4 600-dpi page renders the page at 100 % of its
// printed size at once: the program's peak memory stays far below the
// 1.6 GB the 4x bitmap alone would take (a sanitizer build's own shadow
// memory gets more room).
TEST_F(LindvarWindowTest, FourTimesOnA600DpiPageShowsTheResetWithoutItsBitmap) {
  PK_NEED_PEER_TOOLS("/usr/bin/time");
  const std::string d = dir_;
  ASSERT_EQ(Shell("pbmmake -white 4961 7016 | pnmtotiff -g4 -xresolution 600 -yresolution 600 > " + d + "/a4.tif"), 0);
  // The context menu's fourth item is 4x in pixels.
  std::string body =
      "/usr/bin/time -f %M -o " + d + "/rss.txt timeout 100 " + std::string(PK_LINDVAR) + " '" + d + "/a4.tif' 2> " +
      d + "/err.txt & pid=$!\nstarted " + d + "/trace.txt\nxdotool windowfocus --sync $w\nsettle\n" +
      Step(d, 1,
           "xdotool mousemove --window $w 200 300 click 3\nshown 2\n" + PressTimes("Down", 4) + "xdotool key Return") +
      "xdotool windowfocus --sync $w key ctrl+p\nwait $pid\n";
  RunX(body);
  Trace t;
  ASSERT_TRUE(ReadTrace(d + "/step1.txt", &t)) << Log();
  EXPECT_EQ(t.percent, 100);
  EXPECT_EQ(t.mode, 1);
  long kb = 0;
  std::ifstream rss(d + "/rss.txt");
  std::string line;
  while (std::getline(rss, line))
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) kb = std::atol(line.c_str());
  ASSERT_GT(kb, 0) << Log();
#if defined(__SANITIZE_ADDRESS__)
  const long limit = 800 * 1024;
#else
  const long limit = 300 * 1024;
#endif
  EXPECT_LT(kb, limit);
}

// The go-to dialog takes the typed page at once (its field has the keys,
// its text selected): Ctrl+J, "2", Enter shows page 2. Maximised under a
// window manager, the fitted page is fitted again, whole in the view.
TEST_F(LindvarWindowTest, GoToTakesTheTypedPageAndFitFollowsAMaximise) {
  PK_NEED_PEER_TOOLS("openbox", "wmctrl");
  const std::string d = dir_;
  // The dialog is given the focus before the keys: under a loaded machine
  // the window manager may hand it over only after the first key.
  std::string body = WmUp() + "timeout 100 " + std::string(PK_LINDVAR) + " '" + charts_ + "' 2> " + d +
                     "/err.txt & pid=$!\nstarted " + d + "/trace.txt\nsettle\nxdotool windowfocus --sync $w\nsettle\n" +
                     "tail -n 1 " + d + "/trace.txt > " + d + "/step0.txt\n" +
                     Step(d, 1,
                          "xdotool key ctrl+j\nshown 2\nfor x in $(xdotool search --onlyvisible --class Lindvar); do "
                          "[ \"$x\" != \"$w\" ] && xdotool windowfocus --sync $x; done\nxdotool key 2\nsleep 0.3\n"
                          "xdotool key Return") +
                     Step(d, 2, Maximise()) +
                     "xdotool windowfocus --sync $w key ctrl+p\nwait $pid\ncode=$?\nkill $wm\nexit $code\n";
  EXPECT_EQ(RunX(body), 1) << Log();
  Trace before, t;
  ASSERT_TRUE(ReadTrace(d + "/step0.txt", &before)) << Log();
  ASSERT_TRUE(ReadTrace(d + "/step1.txt", &t)) << Log();
  EXPECT_EQ(t.page, 2u);
  ASSERT_TRUE(ReadTrace(d + "/step2.txt", &t)) << Log();
  EXPECT_EQ(t.page, 2u);
  EXPECT_EQ(t.mode, 2);
  EXPECT_GT(t.percent, before.percent);
  // The whole bitmap is visible: render_page's image of that state is as
  // large as the part on screen.
  const std::string page = d + "/page.ppm";
  ASSERT_EQ(Shell(std::string(PK_TEST_TOOLS_DIR) + "/render_page '" + charts_ + "' 2 " + std::to_string(t.percent) +
                  " 2 0 " + page),
            0);
  int rw = 0, rh = 0;
  ASSERT_FALSE(ReadPpm(page, &rw, &rh).empty());
  EXPECT_EQ(t.ox, 0);
  EXPECT_EQ(t.oy, 0);
  EXPECT_EQ(t.w, rw);
  EXPECT_EQ(t.h, rh);
}

// The status bar shows the page number and the page count whole, beside
// the size grip, on the first and the last page of a document of 1,200 pages:
// its pane is as wide as "111/111" or its text, and the grip does not take
// the text's room.
TEST_F(LindvarWindowTest, StatusBarShowsThePageNumberWhole) {
  const std::string d = dir_;
  std::string pages;
  for (int n = 0; n < 1200; ++n) pages += " one.tif,0";
  ASSERT_EQ(
      Shell("cd " + d + " && convert -size 170x240 xc:white -compress Group4 one.tif && tiffcp" + pages + " many.tif"),
      0);
  std::string body = "timeout 100 " + std::string(PK_LINDVAR) + " '" + d + "/many.tif' 2> " + d +
                     "/err.txt & pid=$!\nstarted " + d + "/trace.txt\nxdotool windowfocus --sync $w\nsettle\ncp " + d +
                     "/trace.txt.status " + d + "/first.txt\n" + Step(d, 1, "xdotool key End") +
                     "xdotool key ctrl+p\nwait $pid\n";
  EXPECT_EQ(RunX(body), 1) << Log();
  auto last_line = [](const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
      if (!line.empty()) last = line;
    return last;
  };
  EXPECT_EQ(last_line(d + "/first.txt"), "\tTamanho da imagem: 60mm * 85mm\t1/ 1200") << Log();
  EXPECT_EQ(last_line(d + "/trace.txt.status"), "\tTamanho da imagem: 60mm * 85mm\t1200/ 1200") << Log();
}

// A JPEG cut short and a TIFF with a damaged strip open with the page shown
// and the status bar's message naming it incomplete; a whole page has no
// message.
TEST_F(LindvarWindowTest, DamagedPagesAreNamedIncomplete) {
  const std::string d = dir_;
  ASSERT_EQ(Shell("cd " + d +
                  " && convert -size 600x800 gradient:'#8080ff-#ffff80' -density 100 -units PixelsPerInch "
                  "-quality 90 full.jpg && head -c $(( $(stat -c %s full.jpg) * 2 / 3 )) full.jpg > cut.jpg && "
                  "convert -size 600x800 gradient:red-blue -depth 8 -density 100 -units PixelsPerInch -compress lzw "
                  "-define tiff:rows-per-strip=50 lzw.tif && cp lzw.tif bad.tif && printf '%300s' '' | tr ' ' "
                  "'\\377' | dd of=bad.tif bs=1 seek=$(( $(stat -c %s lzw.tif) / 2 )) conv=notrunc 2>/dev/null"),
            0);
  // The three files side by side, each in a folder of its own.
  const std::vector<std::string> names = {"cut.jpg", "bad.tif", "lzw.tif"};
  std::vector<std::string> folders;
  for (const std::string& name : names) folders.push_back("open-" + name);
  const std::vector<int> codes = RunXEach(folders, [&](size_t i, const std::string& run) {
    return "timeout 100 " + std::string(PK_LINDVAR) + " '" + d + "/" + names[i] + "' 2> " + run +
           "/err.txt & pid=$!\nstarted " + run +
           "/trace.txt\nxdotool windowfocus --sync $w\n"
           "settle\ncp " +
           run + "/trace.txt.status " + run + "/status.txt\nxdotool key ctrl+p\nwait $pid\n";
  });
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string run = d + "/" + folders[i];
    EXPECT_EQ(codes[i], 1) << LogIn(run);
    std::ifstream in(run + "/status.txt");
    std::string line, last;
    while (std::getline(in, line))
      if (!line.empty()) last = line;
    const std::string message = last.substr(0, last.find('\t'));
    if (names[i] == "lzw.tif") EXPECT_EQ(message, "") << last;
    else EXPECT_EQ(message, "Página incompleta: linhas ilegíveis em branco") << last;
  }
}

// Exporting a 5-page 600-dpi job shows a progress box naming the page; the
// window repaints meanwhile (a new size is painted), a key pressed on it
// then never runs, and Cancel (Escape on the box) ends the export at once,
// leaving no file and no temporary file. The whole export takes far longer
// than the bound the cancel is held to.
TEST_F(LindvarWindowTest, ExportShowsProgressRepaintsAndCancelLeavesNoFile) {
  const std::string d = dir_;
  ASSERT_EQ(Shell("cd " + d +
                  " && pbmmake -gray 3000 2500 | pnmpad -white -left 900 -top 1000 -right 1061 -bottom 3516 | "
                  "pnmtotiff -g4 -xresolution 600 -yresolution 600 > half.tif && "
                  "tiffcp half.tif half.tif half.tif half.tif half.tif job.tif"),
            0);
  std::filesystem::create_directories(d + "/out");
  const std::string out = d + "/out/job-m.tif";
  // The export dialog as the defaults test drives it; then, with the box up,
  // a new size for the window and Page Down on it, then Escape on the box.
  const std::string body =
      "timeout 100 " + std::string(PK_LINDVAR) + " '" + d + "/job.tif' 2> " + d + "/err.txt & pid=$!\nstarted " + d +
      "/trace.txt\nxdotool windowfocus --sync $w\nsettle\n"
      "xdotool mousemove --window $w 200 300 click 3\nshown 2\nxdotool key Up\nsleep 0.3\nxdotool key Return\n"
      "e=\nfor i in $(seq 300); do for x in $(xdotool search --onlyvisible --class Lindvar); do "
      "xdotool getwindowname $x | grep -q Profile-M && e=$x; done; [ -n \"$e\" ] && break; sleep 0.1; done\n"
      "[ -n \"$e\" ] || { kill $pid; exit 3; }\n"
      "sleep 0.5\nxdotool windowfocus --sync $e\neval $(xdotool getwindowgeometry --shell $e)\n"
      "xdotool mousemove --window $e $((WIDTH * 385 / 644)) $((HEIGHT * 266 / 301)) click 1\nsleep 0.3\n"
      "xdotool key ctrl+a\nxdotool type --delay 5 '" +
      out +
      "'\nsleep 0.3\nxdotool key Return\n"
      "p=\nfor i in $(seq 300); do for x in $(xdotool search --onlyvisible --class Lindvar); do "
      "xdotool getwindowname $x | grep -q Exporta && p=$x; done; [ -n \"$p\" ] && break; sleep 0.1; done\n"
      "[ -n \"$p\" ] || { kill $pid; exit 4; }\n"
      "sleep 1.5\nlines=$(wc -l < " +
      d + "/trace.txt)\nxdotool windowsize $w 700 600\n" + "for i in $(seq 100); do [ $(wc -l < " + d +
      "/trace.txt) -gt $lines ] && break; sleep 0.1; done\n" + "wc -l < " + d + "/trace.txt > " + d +
      "/painted.txt\necho $lines >> " + d +
      "/painted.txt\nxdotool key --window $w Next\nsleep 0.3\n"
      "xdotool search --onlyvisible --class Lindvar | grep -qx $p && echo up > " +
      d +
      "/still-up.txt\nxdotool windowfocus --sync $p\nt0=$(date +%s%N)\nxdotool key Escape\n"
      "for i in $(seq 1000); do xdotool search --onlyvisible --class Lindvar | grep -qx $p || break; sleep 0.01; "
      "done\necho $(( ($(date +%s%N) - t0) / 1000000 )) > " +
      d + "/cancel-ms.txt\nls -a " + d + "/out > " + d + "/left.txt\nsettle\ntail -n 1 " + d + "/trace.txt > " + d +
      "/after.txt\nxdotool windowfocus --sync $w key ctrl+p\nwait $pid\n";
  EXPECT_EQ(RunX(body), 1) << Log();
  // Painted while the export ran, with the box still up.
  int painted = 0, before = 0;
  std::ifstream(d + "/painted.txt") >> painted >> before;
  EXPECT_GT(painted, before) << Log();
  EXPECT_TRUE(std::filesystem::exists(d + "/still-up.txt"));
  // Cancel answered: the box went, nothing of the export is left.
  long ms = -1;
  std::ifstream(d + "/cancel-ms.txt") >> ms;
  std::printf("cancel answered in %ld ms\n", ms);
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 5000);
  std::ifstream left(d + "/left.txt");
  std::string name;
  while (left >> name) EXPECT_TRUE(name == "." || name == "..") << name;
  EXPECT_FALSE(std::filesystem::exists(out));
  // Page Down pressed during the export did not run afterwards.
  Trace t;
  ASSERT_TRUE(ReadTrace(d + "/after.txt", &t)) << Log();
  EXPECT_EQ(t.page, 1u);
}

// Without stored settings the first window takes most of the screen's
// height (85 % from its top at 80), not a fixed 768 x 768.
TEST_F(LindvarWindowTest, FirstWindowTakesMostOfTheScreensHeight) {
  const std::string d = dir_;
  std::filesystem::remove(brisca_ + "/Brisca.ini");
  const std::string body = "timeout 100 " + std::string(PK_LINDVAR) + " '" + charts_ + "' 2> " + d +
                           "/err.txt & pid=$!\nstarted " + d + "/trace.txt\nsettle\nxdotool getdisplaygeometry > " + d +
                           "/screen.txt\nxdotool getwindowgeometry --shell $w > " + d +
                           "/window.txt\nxdotool windowfocus --sync $w key ctrl+p\nwait $pid\n";
  EXPECT_EQ(RunX(body), 1) << Log();
  int screen_w = 0, screen_h = 0;
  std::ifstream(d + "/screen.txt") >> screen_w >> screen_h;
  std::ifstream window(d + "/window.txt");
  std::string line;
  int height = 0;
  while (std::getline(window, line))
    if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
  ASSERT_GT(screen_h, 0) << Log();
  EXPECT_GE(height, screen_h * 85 / 100 - 80 - 10) << "screen " << screen_w << " x " << screen_h;
  std::printf("first window %d high on a screen %d x %d\n", height, screen_w, screen_h);
  EXPECT_LE(height, screen_h);
}

TEST_F(LindvarWindowTest, MaximisedCloseIsStoredAndTheNextStartIsMaximised) {
  PK_NEED_PEER_TOOLS("openbox", "wmctrl", "xprop");
  std::string d = dir_;
  auto start = [&](const std::string& after) {
    return "rm -f " + d + "/trace.txt\ntimeout 60 " + std::string(PK_LINDVAR) + " '" + charts_ + "' 2>> " + d +
           "/err.txt & pid=$!\n" + "started " + d + "/trace.txt\nsettle\n" + after +
           "xdotool windowfocus --sync $w\nsleep 0.3\nxdotool key alt+v\nshown 2\nxdotool key x\nwait $pid\n";
  };
  std::string body = WmUp() + start(Maximise() + "\nsettle\n") + "cp " + brisca_ + "/Brisca.ini " + d +
                     "/after_first.ini\n" + start("xprop -id $w _NET_WM_STATE > " + d + "/state.txt\n") + "kill $wm\n";
  RunX(body);
  std::ifstream first(d + "/after_first.ini");
  std::stringstream text;
  text << first.rdbuf();
  EXPECT_NE(text.str().find("WINDOWFLAG=3"), std::string::npos) << text.str();
  std::ifstream state(d + "/state.txt");
  std::stringstream st;
  st << state.rdbuf();
  EXPECT_NE(st.str().find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << st.str();
}

}  // namespace
