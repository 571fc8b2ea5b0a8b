// Running the build's programs (the print host above all) from tests: one way
// to start a command in a folder, keep what it writes and read its exit code.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "tests/support/simple_command.h"

namespace pk::test {

struct ProgramRun {
  // The exit code; -1 when the command did not end by exiting.
  int exit = -1;
  // Standard output; with merged errors, standard error as well, in the order
  // written.
  std::string out;
  // Standard error, unless merged into out.
  std::string err;
};

namespace program_run_detail {

inline std::string TempFile() {
  const char* dir = std::getenv("TEST_TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/run-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
}

inline std::string Take(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  in.close();
  std::remove(path.c_str());
  return ss.str();
}

}  // namespace program_run_detail

// Runs `command` in `dir` (the current folder when empty): a simple command
// line started straight (see RunSimpleCommand), any other with the shell.
inline ProgramRun RunCommand(const std::string& command, const std::string& dir = {}, bool merge_errors = false) {
  const std::string out = program_run_detail::TempFile(), err = program_run_detail::TempFile();
  if (int status = 0; RunSimpleCommand(command, dir, out, err, merge_errors, &status)) {
    ProgramRun r;
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = program_run_detail::Take(out);
    r.err = program_run_detail::Take(err);
    return r;
  }
  std::string line = "(" + command + ") > '" + out + "' " + (merge_errors ? "2>&1" : "2> '" + err + "'");
  if (!dir.empty()) line = "cd '" + dir + "' && " + line;
  const int status = std::system(line.c_str());
  ProgramRun r;
  r.exit = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = program_run_detail::Take(out);
  r.err = program_run_detail::Take(err);
  return r;
}

namespace program_run_detail {
// The wait status of each stream Popen gave that ran to its end first.
inline std::mutex& StreamsLock() {
  static std::mutex lock;
  return lock;
}
inline std::map<FILE*, int>& Streams() {
  static std::map<FILE*, int> streams;
  return streams;
}
}  // namespace program_run_detail

// popen(line, "r"): a simple command line (see RunSimpleCommand) is run
// straight to its end, and the stream reads back what it wrote; any other
// is left to popen. Null when it could not be run. Closed with Pclose.
inline FILE* Popen(const std::string& line) {
  const std::string out = program_run_detail::TempFile();
  int status = 0;
  if (!RunSimpleCommand(line, {}, out, {}, false, &status)) {
    std::remove(out.c_str());
    return popen(line.c_str(), "r");
  }
  FILE* f = std::fopen(out.c_str(), "r");
  std::remove(out.c_str());
  if (!f) return nullptr;
  std::lock_guard<std::mutex> lock(program_run_detail::StreamsLock());
  program_run_detail::Streams()[f] = status;
  return f;
}

// pclose of a stream of Popen: the command's wait status.
inline int Pclose(FILE* f) {
  {
    std::lock_guard<std::mutex> lock(program_run_detail::StreamsLock());
    auto it = program_run_detail::Streams().find(f);
    if (it != program_run_detail::Streams().end()) {
      const int status = it->second;
      program_run_detail::Streams().erase(it);
      std::fclose(f);
      return status;
    }
  }
  return pclose(f);
}

// The print host of the build's program folder `bin` on the machine root
// `root`, started in the root so that documents and jobs may be named
// relative to it.
inline ProgramRun RunGdihost(const std::string& bin, const std::string& root, const std::string& args,
                             bool merge_errors = false) {
  return RunCommand("'" + bin + "/gdihost' --root '" + root + "' " + args, root, merge_errors);
}

}  // namespace pk::test
