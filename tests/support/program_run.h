// Running the build's programs (the print host above all) from tests: one way
// to start a command in a folder, keep what it writes and read its exit code.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// The print host of the build's program folder `bin` on the machine root
// `root`, started in the root so that documents and jobs may be named
// relative to it.
inline ProgramRun RunGdihost(const std::string& bin, const std::string& root, const std::string& args,
                             bool merge_errors = false) {
  return RunCommand("'" + bin + "/gdihost' --root '" + root + "' " + args, root, merge_errors);
}

}  // namespace pk::test
