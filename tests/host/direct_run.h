// Starting a program of a test straight, without a shell in between: its
// arguments, folder and redirections given, or read from a command line of
// the simple kind that a shell would run the same way.
#pragma once

#include <string>

#include "tests/support/program_run.h"

namespace pk::test {

// Runs the command line in `dir` (the current folder when empty): RunCommand,
// which starts a simple one straight.
inline ProgramRun RunDirect(const std::string& command, const std::string& dir = {}, bool merge_errors = false) {
  return RunCommand(command, dir, merge_errors);
}

// The print host of the build's program folder `bin` on the machine root
// `root`, started in the root, as RunGdihost starts it.
inline ProgramRun RunGdihostDirect(const std::string& bin, const std::string& root, const std::string& args,
                                   bool merge_errors = false) {
  return RunGdihost(bin, root, args, merge_errors);
}

}  // namespace pk::test
