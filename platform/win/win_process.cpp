// Program start and wait (see win_process.h), and the stand-in program that
// tests install in place of the preview program.
#include "platform/win/win_process.h"

#include <errno.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/machine/machine_root.h"
#include "platform/win/text/name_text.h"
#include "platform/win/files/win_path.h"
#include "platform/win/base/win_seams.h"

// Runs host programs under Windows names, keeps a record of the runs for tests, and reads when a
// process started. _spawnlp finds the program, turns path arguments into host paths, builds the
// child's environment, then spawns and waits; RecordSpawn notes the outcome on the way out.
// InstallProgramStub puts a shell script where HostProgram looks first, so a test can read the
// arguments the program was given.
extern char** environ;

namespace {

std::mutex gSpawnedMutex;
// Never deleted, so it stays usable while other globals are destroyed at exit.
std::vector<pk::seams::SpawnedProgram>* gSpawned = new std::vector<pk::seams::SpawnedProgram>;

// Returns the exit code unchanged so that callers can return through it. After 1000 entries
// further runs are no longer recorded.
INT_PTR RecordSpawn(const std::string& program, INT_PTR exitCode) {
  std::lock_guard<std::mutex> lock(gSpawnedMutex);
  if (gSpawned->size() < 1000) gSpawned->push_back({program, static_cast<int>(exitCode)});
  return exitCode;
}

bool IsWindowsPath(const char* a) {
  // The tests run left to right and stop at the terminator, so a short string is not read past its
  // end. "C:\x" passes, "C:x" does not.
  return a && ((a[0] >= 'A' && a[0] <= 'Z') || (a[0] >= 'a' && a[0] <= 'z')) && a[1] == ':' &&
         (a[2] == '\\' || a[2] == '/');
}

bool EndsWithExe(const std::string& s) {
  if (s.size() < 4) return false;
  std::string ext = s.substr(s.size() - 4);
  // The cast matters: tolower is undefined for negative char values.
  for (auto& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return ext == ".exe";
}

// Host program for a Windows program name: "X.exe" runs "X" when it exists.
std::string HostProgram(const char* cmd, bool* search) {
  std::string name = cmd;
  *search = name.find_first_of("\\/") == std::string::npos && !IsWindowsPath(cmd);
  // A bare name is looked up on PATH by the spawn call, without its ".exe".
  if (*search) return EndsWithExe(name) ? name.substr(0, name.size() - 4) : name;
  std::string host;
  if (PkResolveWindowsPath(pk::AnsiToWide(cmd).c_str(), nullptr, &host) != 0) return std::string();
  struct stat st;
  if (EndsWithExe(host)) {
    std::string bare = host.substr(0, host.size() - 4);
    // The name with ".exe" is kept only if that file exists and the bare one does not. If neither
    // exists, the bare name goes back and the spawn reports the error.
    if (stat(bare.c_str(), &st) == 0 || stat(host.c_str(), &st) != 0) return bare;
  }
  return host;
}

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  // A quote inside the text closes the string, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

namespace pk::seams {

std::vector<SpawnedProgram> SpawnedPrograms() {
  std::lock_guard<std::mutex> lock(gSpawnedMutex);
  return *gSpawned;
}

void ClearSpawnedPrograms() {
  std::lock_guard<std::mutex> lock(gSpawnedMutex);
  gSpawned->clear();
}

bool InstallProgramStub(const WCHAR* program, int exitCode, const WCHAR* copyTo) {
  std::string host;
  if (!program || PkResolveWindowsPath(program, nullptr, &host) != 0) return false;
  // Drops ".exe" because HostProgram prefers the bare name.
  if (EndsWithExe(host)) host.resize(host.size() - 4);
  std::string script = "#!/bin/sh\n# Stand-in program of a test.\n";
  // Writes one argument per line into a file beside the program, replacing that of the previous
  // run.
  script += "printf '%s\\n' \"$@\" > " + ShellQuote(host + ".args") + "\n";
  std::string copyHost;
  if (copyTo && PkResolveWindowsPath(copyTo, nullptr, &copyHost) == 0)
    script += "[ -n \"$1\" ] && cp \"$1\" " + ShellQuote(copyHost) + "\n";
  // An exit status has eight bits, so 256 becomes 0 and -1 becomes 255.
  script += "exit " + std::to_string(exitCode & 0xFF) + "\n";
  // The driver folder links the built programs: the stand-in replaces the
  // link, never the program it points at.
  std::remove(host.c_str());
  {
    std::ofstream out(host, std::ios::trunc);
    if (!out) return false;
    out << script;
  }
  // Runs after the stream's block has ended, when the script is fully written and closed.
  return chmod(host.c_str(), 0755) == 0;
}

}  // namespace pk::seams

extern "C" {

INT_PTR _spawnlp(int mode, const char* cmdname, const char* arg0, ...) {
  if (mode != _P_WAIT || !cmdname) {
    errno = EINVAL;
    return -1;
  }
  bool search = false;
  std::string program = HostProgram(cmdname, &search);
  if (program.empty()) {
    errno = ENOENT;
    return RecordSpawn(cmdname, -1);
  }
  std::vector<std::string> args;
  // The child's first entry is the resolved program; arg0 itself is not passed on.
  args.push_back(program);
  va_list ap;
  va_start(ap, arg0);
  // A null arg0 already ends the list, and reading on would be undefined. Otherwise the caller
  // must end the list with a null pointer.
  if (arg0) {
    for (const char* a = va_arg(ap, const char*); a; a = va_arg(ap, const char*)) {
      std::string host;
      if (IsWindowsPath(a) && PkResolveWindowsPath(pk::AnsiToWide(a).c_str(), nullptr, &host) == 0)
        args.push_back(host);
      else args.push_back(a);
    }
  }
  va_end(ap);
  std::vector<char*> argv;
  // Pointers are taken once args is complete, because a growing vector moves its strings.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child works on this process's machine root.
  std::string rootVar = std::string(PK_MACHINE_ROOT_ENV) + "=" + PkMachineRoot();
  std::vector<std::string> envStore;
  // Drops an inherited entry for the root, so the child sees just the one added below. The
  // literal's size counts its terminator, which equals the length of the name plus "=".
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, PK_MACHINE_ROOT_ENV "=", sizeof(PK_MACHINE_ROOT_ENV)) != 0) envStore.push_back(*e);
  envStore.push_back(rootVar);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  int rc = search ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data())
                  : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (rc != 0) {
    // posix_spawn returns its error code instead of setting errno.
    errno = rc;
    return RecordSpawn(program, -1);
  }
  int status = 0;
  // A signal may interrupt the wait, which then simply starts again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return RecordSpawn(program, -1);
  }
  return RecordSpawn(program, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // extern "C"

extern "C" {

DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

ULONGLONG PkProcessStartTime(DWORD processId) {
  if (processId == 0) return 0;
  // Field 22 of /proc/PID/stat, after the name in parentheses (which may hold
  // spaces and parentheses itself): the start in clock ticks since boot.
  std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The last parenthesis ends the name, even if the name contains some itself.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  size_t at = close + 1;
  // Counting starts at 3, since the process id and the name are the first two fields.
  for (int field = 3; field <= 22; ++field) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) return 0;
    const size_t end = line.find(' ', at);
    if (field == 22) {
      const std::string word = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
      char* stop = nullptr;
      const unsigned long long ticks = std::strtoull(word.c_str(), &stop, 10);
      return stop && *stop == 0 ? static_cast<ULONGLONG>(ticks) + 1 : 0;  // never 0 for a running process
    }
    if (end == std::string::npos) return 0;
    at = end;
  }
  return 0;
}

}  // extern "C"
