// Running sheetctl and other programs of the build on a test's machine root:
// the exit status, standard output as lines, standard error.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace pk::test {

struct Outcome {
  int exit = -1;
  std::vector<std::string> lines;  // standard output
  std::string err;
};

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Runs the command line and gives its exit status: a simple one (see
// ParseSimpleCommand) started straight, without a shell in between; any
// other through the shell.
inline int Shell(const std::string& command) {
  SimpleCommand c;
  if (ParseSimpleCommand(command, &c)) return RunProgram(c.argv, c.dir, c.in, c.out, c.err, c.errToOut);
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs sheetctl on the root with the commands as a script file in `dir`, or
// piped to its standard input (a simple command: no shell in between).
inline Outcome RunSheetctl(const std::string& root, const std::filesystem::path& dir, const std::string& sheet,
                           const std::string& commands, bool fromStdin, const std::string& extra = "") {
  const std::filesystem::path script = dir / "commands.txt", out = dir / "out.txt", err = dir / "err.txt";
  std::ofstream(script) << commands;
  std::string command = std::string(PK_SHEETCTL_PATH) + " --root '" + root + "' " + sheet + extra;
  command += fromStdin ? " < '" + script.string() + "'" : " --script '" + script.string() + "'";
  command += " > '" + out.string() + "' 2> '" + err.string() + "'";
  Outcome run;
  run.exit = Shell("cd '" + dir.string() + "' && " + command);
  run.lines = SplitLines(Slurp(out));
  run.err = Slurp(err);
  return run;
}

}  // namespace pk::test
