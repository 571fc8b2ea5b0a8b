// Starting a program of a test straight, without a shell in between: its
// arguments, folder and redirections given, or read from a command line of
// the simple kind that a shell would run the same way.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace pk::test {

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

// Runs the command line in `dir` (the current folder when empty) as
// RunCommand does: a simple one (see ParseSimpleCommand) started straight,
// any other through the shell.
inline ProgramRun RunDirect(const std::string& command, const std::string& dir = {}, bool merge_errors = false) {
  SimpleCommand c;
  if (!ParseSimpleCommand(command, &c) || !c.in.empty() || !c.out.empty() || !c.err.empty() || c.errToOut ||
      c.dir != ".")
    return RunCommand(command, dir, merge_errors);
  const std::string out = program_run_detail::TempFile(), err = program_run_detail::TempFile();
  ProgramRun r;
  r.exit = RunProgram(c.argv, dir.empty() ? "." : dir, {}, out, err, merge_errors);
  r.out = program_run_detail::Take(out);
  r.err = program_run_detail::Take(err);
  return r;
}

// The print host of the build's program folder `bin` on the machine root
// `root`, started in the root, as RunGdihost starts it.
inline ProgramRun RunGdihostDirect(const std::string& bin, const std::string& root, const std::string& args,
                                   bool merge_errors = false) {
  return RunDirect("'" + bin + "/gdihost' --root '" + root + "' " + args, root, merge_errors);
}

}  // namespace pk::test
