// Starting a program of a test straight, without a shell in between: its
// arguments, folder and redirections given, or read from a command line of
// the simple kind that a shell would run the same way. Every shell a test
// starts costs a process of its own (and one more for a parenthesised
// command), which adds up over thousands of peer-tool runs.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace pk::test {

// Starts `exe` (the program; argv[0] when empty) with its arguments in
// `dir`, standard input from `in`, standard output and error into the files
// (each the caller's when its path is empty; error into output with
// `errToOut`), the paths taken from `dir`; its wait status as waitpid gives
// it, -1 when it could not be started.
inline int RunProgramStatus(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                            const std::filesystem::path& in, const std::filesystem::path& out,
                            const std::filesystem::path& err, bool errToOut, const std::string& exe = {}) {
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
  const int started = posix_spawn(&pid, exe.empty() ? args[0] : exe.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

// As RunProgramStatus, giving the exit status: -1 when the program could not
// be started or did not exit.
inline int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                      const std::filesystem::path& in, const std::filesystem::path& out,
                      const std::filesystem::path& err, bool errToOut = false) {
  const int status = RunProgramStatus(argv, dir, in, out, err, errToOut);
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A command line of the simple kind: an optional "cd DIR && ", a program
// named by its path (or, with `bareProgram`, by a name the shell looks up on
// PATH) and its words (plain or in single quotes), and "< F", "> F", "2> F"
// (the file apart or joined), "2>&1" redirections (none: the caller's), each
// at most once, error into output only after any output file. False for
// anything else a shell would read otherwise (pipes, lists, variables,
// patterns, assignments, escapes, appends).
struct SimpleCommand {
  std::filesystem::path dir = ".", in, out, err;
  bool errToOut = false;
  std::vector<std::string> argv;
};
inline bool ParseSimpleCommand(const std::string& line, SimpleCommand* c, bool bareProgram = false) {
  static const std::string kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./:,+-%@=<>&";
  struct Word {
    std::string text;
    bool op = false;      // holds an unquoted <, > or &
    int ops = 0;          // how many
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
      if (ch == '<' || ch == '>' || ch == '&') {
        word.op = true;
        ++word.ops;
      }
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
  const auto redirect = [c](std::filesystem::path* to, const std::string& file) {
    // A second redirection of a stream, or output redirected after error
    // was sent into it, is left to the shell.
    if (!to->empty() || file.empty() || (to != &c->in && c->errToOut)) return false;
    *to = file;
    return true;
  };
  for (; at < words.size(); ++at) {
    const Word& w = words[at];
    if (!w.op) {
      if (w.assign && c->argv.empty()) return false;
      c->argv.push_back(w.text);
      continue;
    }
    if (w.text == "2>&1" && w.ops == 2) {
      if (c->errToOut || !c->err.empty()) return false;
      c->errToOut = true;
      continue;
    }
    // A redirection, its file apart or joined.
    std::filesystem::path* to = nullptr;
    std::string file;
    for (const std::string op : {"2>", ">", "<"})
      if (w.ops == 1 && w.text.starts_with(op)) {
        to = op == "2>" ? &c->err : op == ">" ? &c->out : &c->in;
        file = w.text.substr(op.size());
        break;
      }
    if (!to) return false;
    if (file.empty()) {
      if (at + 1 >= words.size() || words[at + 1].op) return false;
      file = words[++at].text;
    }
    if (!redirect(to, file)) return false;
  }
  if (c->argv.empty()) return false;
  if (c->argv[0].find('/') != std::string::npos) return true;
  // Names the shell runs itself are left to it.
  static const char* const kShellOwn[] = {".",      ":",    "[",      "alias",  "cd",      "command", "echo",   "eval",
                                          "exec",   "exit", "export", "false",  "getopts", "hash",    "kill",   "local",
                                          "printf", "pwd",  "read",   "return", "set",     "shift",   "source", "test",
                                          "times",  "trap", "true",   "type",   "ulimit",  "umask",   "unset",  "wait"};
  if (!bareProgram) return false;
  for (const char* own : kShellOwn)
    if (c->argv[0] == own) return false;
  return true;
}

// The program file a simple command names, run in `dir`: the path it names,
// or the first of that name on PATH as the shell finds it, either taken from
// `dir` when relative; absolute, as the program is started after the move
// into `dir`. Empty when there is no such program (the shell then says so).
inline std::string ProgramFile(const std::string& name, const std::filesystem::path& dir) {
  const auto runnable = [](const std::filesystem::path& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
  };
  std::vector<std::filesystem::path> candidates;
  if (name.find('/') != std::string::npos) {
    candidates.push_back(dir / name);
  } else {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "";
    for (size_t from = 0; from <= dirs.size();) {
      size_t to = dirs.find(':', from);
      if (to == std::string::npos) to = dirs.size();
      candidates.push_back(dir / dirs.substr(from, to - from) / name);
      from = to + 1;
    }
  }
  for (const std::filesystem::path& p : candidates) {
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(p, ec);
    if (!ec && runnable(whole)) return whole.string();
  }
  return {};
}

// Runs the command line in `dir` (the current folder when empty) straight
// when it is a simple one (see ParseSimpleCommand; a bare program name is
// looked up on PATH), its standard output and error into `out` and `err`
// unless the line redirects them (empty: the caller's; `mergeErrors`: error
// into output, as "(line) > out 2>&1"). False, with nothing run, when the
// line is of another kind or names no program: the caller leaves it to the
// shell. `status` gets the wait status.
inline bool RunSimpleCommand(const std::string& line, const std::filesystem::path& dir,
                             const std::filesystem::path& out, const std::filesystem::path& err, bool mergeErrors,
                             int* status) {
  SimpleCommand c;
  if (!ParseSimpleCommand(line, &c, true)) return false;
  // "(line > f) 2>&1" sends error where the caller's output goes, not into f.
  if (mergeErrors && !c.out.empty()) return false;
  const std::filesystem::path where = dir.empty() ? c.dir : dir / c.dir;
  const std::string exe = ProgramFile(c.argv[0], where);
  if (exe.empty()) return false;
  const bool errToOut = c.errToOut || (c.err.empty() && mergeErrors);
  const std::filesystem::path errFile = c.err.empty() && !mergeErrors ? err : c.err;
  *status = RunProgramStatus(c.argv, where, c.in, c.out.empty() ? out : c.out, errFile, errToOut, exe);
  return *status != -1;
}

// std::system, a simple command line started straight (see
// RunSimpleCommand): its wait status.
inline int System(const std::string& line) {
  int status = 0;
  if (RunSimpleCommand(line, {}, {}, {}, false, &status)) return status;
  return std::system(line.c_str());
}

}  // namespace pk::test
