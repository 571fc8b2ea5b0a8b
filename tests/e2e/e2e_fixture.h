// The whole system end to end: a fresh machine root whose default printer
// runs the built graphics driver, interface library, outside libraries and
// preview program; gdihost prints documents of tests/e2e/docs through them
// and jobcheck judges every job and save file. After a run the driver's
// temporary folder holds nothing but the preview's settings file and the
// temp-file register is empty.
#pragma once

#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/machine/machine_root.h"
#include "platform/win/text/name_text.h"
#include "platform/win/files/win_path.h"
#include "platform/win/machine/win_registry.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "support/fax_model.h"
#include "support/program_run.h"

namespace e2e {

namespace fs = std::filesystem;

inline std::string OutDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline bool HaveTool(const char* tool) {
  return pk::test::System((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct HostRun {
  int exit = -1;
  std::string err;
  std::vector<std::string> trace;
};

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = pk::seams::UseTemporaryMachineRoot();
    fs::copy(PK_E2E_DOCS, root_ + "/docs", fs::copy_options::recursive);
  }
  void TearDown() override {
    if (expectClean_ && !HasFatalFailure()) ExpectClean();
  }

  // A shell command in the root folder: its exit status; its stdout and
  // stderr in `output`.
  int Shell(const std::string& command, std::string* output = nullptr) const {
    const pk::test::ProgramRun r = pk::test::RunCommand(command, root_, true);
    if (output) *output = r.out;
    return r.exit;
  }

  // The root set up as the first print would set it up (the printers, and
  // the driver folder with the build's files), by spoolctl without a print.
  void SetUpRoot() const {
    std::string out;
    ASSERT_EQ(Shell("'" + OutDir() + "/spoolctl' --root '" + root_ + "' printers", &out), 0) << out;
  }

#ifdef PK_DEFAULT_MODEL_TEXT
  // The default printer's model of a set-up root marked as a fax device
  // (header field 23).
  void MakeFaxModel() { ASSERT_EQ(pk::test::WriteFaxModel(root_, PK_DEFAULT_MODEL_TEXT, OutDir()), ""); }
#endif

  std::string GdihostCommand(const std::string& options, const std::string& trace) const {
    return "'" + OutDir() + "/gdihost' -q --root '" + root_ + "' --trace '" + trace + "' " + options;
  }

  // gdihost with `options` in the root folder (documents under docs/).
  HostRun Gdihost(const std::string& options) {
    return GdihostTraced(options, root_ + "/trace" + std::to_string(++runs_) + ".txt");
  }

  // gdihost with each of `options`, the runs side by side (a few at a time,
  // as several applications print at once): their outcomes in that order.
  // Each run writes its own output file and trace.
  std::vector<HostRun> GdihostEach(const std::vector<std::string>& options) {
    std::vector<std::string> traces;
    for (size_t i = 0; i < options.size(); ++i) traces.push_back(root_ + "/trace" + std::to_string(++runs_) + ".txt");
    std::vector<HostRun> runs(options.size());
    Overlapped(options.size(), [&](size_t i) { runs[i] = GdihostTraced(options[i], traces[i]); });
    return runs;
  }

  // fn(0) to fn(count - 1), at most four at a time, back once all are done.
  template <class Fn>
  static void Overlapped(size_t count, Fn fn) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (size_t w = 0; w < std::min<size_t>(count, 4); ++w)
      workers.emplace_back([&] {
        for (size_t i = next++; i < count; i = next++) fn(i);
      });
    for (std::thread& t : workers) t.join();
  }

  HostRun GdihostTraced(const std::string& options, const std::string& trace) const {
    HostRun r;
    const pk::test::ProgramRun run =
        pk::test::RunGdihost(OutDir(), root_, "-q --trace '" + trace + "' " + options, true);
    r.exit = run.exit;
    r.err = run.out;
    r.trace = SplitLines(ReadAll(trace));
    return r;
  }

  // The job of `options` (documents under docs/) on the printer as a fresh
  // root has it, copied into the root as `job`: several cases compare their
  // jobs with the same job without their settings, and it is printed once
  // for all of them while the build's programs and the documents stay as
  // they are, into a folder of the build named after both. Only for a
  // printer whose stored settings are the defaults. The print's exit code;
  // only a job printed with 0 is kept.
  int SharedJob(const std::string& options, const std::string& job) {
    return SharedJobTraced(options, job, root_ + "/trace" + std::to_string(++runs_) + ".txt");
  }
  // SharedJob of each pair of options and job, the prints side by side (a
  // few at a time): their exit codes in that order.
  std::vector<int> SharedJobs(const std::vector<std::pair<std::string, std::string>>& jobs) {
    std::vector<std::string> traces;
    for (size_t i = 0; i < jobs.size(); ++i) traces.push_back(root_ + "/trace" + std::to_string(++runs_) + ".txt");
    std::vector<int> exits(jobs.size(), -1);
    Overlapped(jobs.size(), [&](size_t i) { exits[i] = SharedJobTraced(jobs[i].first, jobs[i].second, traces[i]); });
    return exits;
  }
  // SharedJob with the print's trace in `trace`.
  int SharedJobTraced(const std::string& options, const std::string& job, const std::string& trace) const {
    const fs::path shared = fs::path(OutDir()).parent_path() / "e2e_jobs";
    const fs::path folder = shared / RecipeStamp();
    const fs::path kept = folder / (std::to_string(std::hash<std::string>()(options)) + ".prn");
    std::error_code ec;
    if (!fs::exists(kept, ec)) {
      const int exit = GdihostTraced("-o '" + job + "' " + options, trace).exit;
      if (exit != 0) return exit;
      // Jobs of an earlier build or documents go; the job is placed whole
      // under its name, as another case may print it at the same time.
      for (fs::directory_iterator it(shared, ec), end; !ec && it != end; it.increment(ec))
        if (it->path() != folder) fs::remove_all(it->path(), ec);
      fs::create_directories(folder, ec);
      const fs::path part = kept.string() + "." + std::to_string(getpid());
      fs::copy_file(root_ + "/" + job, part, fs::copy_options::overwrite_existing, ec);
      if (!ec) fs::rename(part, kept, ec);
      return 0;
    }
    fs::copy_file(kept, root_ + "/" + job, fs::copy_options::overwrite_existing, ec);
    return ec ? -1 : 0;
  }
  // Names the programs, libraries and models a print loads and the
  // documents, by size and time.
  static std::string RecipeStamp() {
    std::string stamp;
    for (const std::string& dir : {OutDir(), std::string(PK_E2E_DOCS)}) {
      std::vector<std::string> names;
      std::error_code ec;
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (dir == OutDir() && name != "gdihost" && name.find(".so") == std::string::npos &&
            name.find(".vbn") == std::string::npos && strcasestr(name.c_str(), ".ddd") == nullptr &&
            name.find(".CLX") == std::string::npos && name != "Lindvar")
          continue;
        struct stat st {};
        if (stat(it->path().c_str(), &st) == 0)
          names.push_back(name + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec));
      }
      std::sort(names.begin(), names.end());
      for (const std::string& n : names) stamp += n + "\n";
    }
    return std::to_string(std::hash<std::string>()(stamp));
  }

  // jobcheck with `arguments`; its output in `output`.
  int JobCheck(const std::string& arguments, std::string* output = nullptr) const {
    std::string out;
    const int code = Shell("'" + OutDir() + "/jobcheck' " + arguments, &out);
    if (output) *output = out;
    if (code != 0) ADD_FAILURE() << "jobcheck " << arguments << ": " << out;
    return code;
  }

  // The host file of a Windows path in the root.
  std::string Host(const std::u16string& windowsPath) const {
    std::string host;
    EXPECT_EQ(PkResolveWindowsPath(windowsPath.c_str(), nullptr, &host), 0u);
    return host;
  }

  // The driver's temporary folder, as the driver names it.
  std::string Brisca() const {
    WCHAR temp[MAX_PATH];
    EXPECT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    return Host(std::u16string(temp) + u"BRISCA");
  }

  // Files in the temporary folder, but the preview's settings file.
  std::vector<std::string> BriscaFiles() const {
    std::vector<std::string> files;
    std::error_code ec;
    for (fs::directory_iterator it(Brisca(), ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (strcasecmp(name.c_str(), "Brisca.ini") != 0) files.push_back(name);
    }
    return files;
  }

  // The temp-file register's entries.
  std::vector<std::string> RegisteredTempFiles() const {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, u"Software\\Caldrix\\KZ TRD Printer Driver\\TempFile", &key) != ERROR_SUCCESS)
      return names;
    WCHAR name[300];
    for (DWORD i = 0; RegEnumKeyW(key, i, name, 300) == ERROR_SUCCESS; ++i) names.push_back(pk::Utf16ToUtf8(name));
    RegCloseKey(key);
    return names;
  }

  void ExpectClean() const {
    const std::vector<std::string> left = BriscaFiles();
    EXPECT_TRUE(left.empty()) << "left in BRISCA: " << left.front();
    const std::vector<std::string> registered = RegisteredTempFiles();
    EXPECT_TRUE(registered.empty()) << "still registered: " << registered.front();
  }

  // Lines of the trace that start with `prefix`.
  static std::vector<std::string> Lines(const HostRun& r, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : r.trace)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  std::string root_;
  bool expectClean_ = true;
  int runs_ = 0;
};

}  // namespace e2e
