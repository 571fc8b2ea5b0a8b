// Running sheetctl and other programs of the build on a test's machine root:
// the exit status, standard output as lines, standard error.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// Runs the program with its arguments in `dir`, standard input from `in`,
// standard output and error into the files (each the caller's when its path
// is empty; error into output with `errToOut`), the paths taken from `dir`;
// its exit status, -1 when it could not be started or did not exit.
inline int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                      const std::filesystem::path& in, const std::filesystem::path& out,
                      const std::filesystem::path& err, bool errToOut = false) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC;
  if (!in.empty()) posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), kWrite, 0644);
  if (errToOut) posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), kWrite, 0644);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A command line of the simple kind: an optional "cd DIR && ", a program
// named by its path and its words (plain or in single quotes), and "< F",
// "> F", "2> F", "2>&1" redirections (none: the caller's). False for anything
// else a shell would read otherwise (pipes, lists, variables, patterns,
// assignments, escapes).
struct SimpleCommand {
  std::filesystem::path dir = ".", in, out, err;
  bool errToOut = false;
  std::vector<std::string> argv;
};
inline bool ParseSimpleCommand(const std::string& line, SimpleCommand* c) {
  static const std::string kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./:,+-%@=<>&";
  struct Word {
    std::string text;
    bool op = false;      // holds an unquoted <, > or &
    bool assign = false;  // holds an unquoted =
  };
  std::vector<Word> words;
  Word word;
  bool inWord = false, quoted = false;
  for (const char ch : line + " ") {
    if (quoted) {
      if (ch == '\'') quoted = false;
      else word.text += ch;
    } else if (ch == '\'') {
      quoted = inWord = true;
    } else if (ch == ' ') {
      if (inWord) words.push_back(word);
      word = Word();
      inWord = false;
    } else if (kPlain.find(ch) != std::string::npos) {
      word.text += ch;
      word.op = word.op || ch == '<' || ch == '>' || ch == '&';
      word.assign = word.assign || ch == '=';
      inWord = true;
    } else {
      return false;
    }
  }
  if (quoted) return false;
  size_t at = 0;
  if (words.size() >= 3 && !words[0].op && words[0].text == "cd" && !words[1].op && words[2].op &&
      words[2].text == "&&") {
    c->dir = words[1].text;
    at = 3;
  }
  for (; at < words.size(); ++at) {
    const Word& w = words[at];
    if (!w.op) {
      if (w.assign && c->argv.empty()) return false;
      c->argv.push_back(w.text);
    } else if (w.text == "2>&1") {
      c->errToOut = true;
    } else if ((w.text == ">" || w.text == "2>" || w.text == "<") && at + 1 < words.size() && !words[at + 1].op) {
      (w.text == ">" ? c->out : w.text == "2>" ? c->err : c->in) = words[++at].text;
    } else {
      return false;
    }
  }
  return !c->argv.empty() && c->argv[0].find('/') != std::string::npos;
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
