// Machine root selection and its once-per-root set-up steps (see machine_root.h).
#include "platform/win/machine/machine_root.h"

#include "platform/win/base/win_seams.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

namespace {

struct Step {
  std::string name;
  PkRootSetupStep fn;
};

struct RootState {
  std::recursive_mutex mutex;
  std::string root;              // empty: not chosen yet
  std::set<std::string> done;    // steps known to have run in `root`
  std::set<std::string> failed;  // steps that failed in `root` in this process
  bool checked = false;          // the done list was read for `root`
  size_t settled = 0;            // with `checked`: the first steps all known done
  std::vector<Step> steps;
  unsigned generation = 1;
  bool running = false;  // steps are running (they may use the root themselves)
  // Once a test asked for a temporary root, a root chosen later in the process
  // is a temporary one too (removed at the next reset), never the user's own.
  bool temporaryOnly = false;
  std::string autoTemporary;
};

std::string MakeTemporaryFolder() {
  const char* tmp = getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/pk-root-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

// The root in one spelling: absolute, without "." or ".." steps, doubled
// slashes or links, so that a path known by its real path (a loaded
// library's) maps back into the root however the user spelled it.
std::string NormalRootPath(const std::string& spelled) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(spelled, ec);
  if (ec) return spelled;
  const std::filesystem::path real = std::filesystem::weakly_canonical(full, ec);
  std::string r = (ec ? full.lexically_normal() : real).string();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

RootState& State() {
  static RootState* s = new RootState;  // lives until exit, used by late destructors
  return *s;
}

std::string DefaultRoot() {
  const char* data = getenv("XDG_DATA_HOME");
  std::string base;
  if (data && *data) {
    base = data;
  } else {
    const char* home = getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.local/share";
  }
  return base + "/pk-machine";
}

const std::string& ChooseRoot(RootState& s) {
  if (s.root.empty()) {
    const char* env = getenv(PK_MACHINE_ROOT_ENV);
    std::string r = env && *env ? std::string(env) : std::string();
    if (r.empty() && s.temporaryOnly) {
      r = s.autoTemporary = MakeTemporaryFolder();
      setenv(PK_MACHINE_ROOT_ENV, r.c_str(), 1);
    }
    if (r.empty()) r = DefaultRoot();
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    std::error_code ec;
    std::filesystem::create_directories(r, ec);
    s.root = NormalRootPath(r);
    s.done.clear();
    s.failed.clear();
    s.checked = false;
    ++s.generation;
  }
  return s.root;
}

// Runs the steps not yet recorded in the root, under a file lock so that two
// processes starting on one fresh root set it up once.
void RunPendingSteps(RootState& s) {
  if (s.running) return;
  // Steps are only ever added, and the done list only restarts with `checked`
  // for a new root: a root whose steps were all done once stays so.
  if (s.checked && s.settled == s.steps.size()) return;
  bool pending = !s.checked;
  for (const auto& st : s.steps)
    if (!s.done.count(st.name)) pending = true;
  if (!pending) {
    s.settled = s.steps.size();
    return;
  }
  std::string lockPath = s.root + "/.setup.lock";
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) flock(fd, LOCK_EX);
  std::string listPath = s.root + "/.setup.done";
  {
    std::ifstream in(listPath);
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) s.done.insert(line);
  }
  s.checked = true;
  s.running = true;
  for (size_t i = 0; i < s.steps.size(); ++i) {
    Step st = s.steps[i];
    if (s.done.count(st.name)) continue;
    // A step that failed is tried again by the next process, not by this one.
    s.done.insert(st.name);
    if (!st.fn(s.root)) {
      s.failed.insert(st.name);
      continue;
    }
    std::ofstream out(listPath, std::ios::app);
    out << st.name << "\n";
  }
  s.running = false;
  s.settled = s.steps.size();
  if (fd >= 0) {
    flock(fd, LOCK_UN);
    close(fd);
  }
}

}  // namespace

void PkAddRootSetupStep(const char* name, PkRootSetupStep step) {
  RootState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  for (const auto& st : s.steps)
    if (st.name == name) return;
  s.steps.push_back({name, step});
}

void PkSetMachineRoot(const char* hostFolder) {
  RootState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.root.clear();
  s.done.clear();
  s.failed.clear();
  s.checked = false;
  ++s.generation;
  if (hostFolder && *hostFolder) {
    std::string r = hostFolder;
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    std::error_code ec;
    std::filesystem::create_directories(r, ec);
    r = NormalRootPath(r);
    s.root = r;
    setenv(PK_MACHINE_ROOT_ENV, r.c_str(), 1);
  }
}

std::string PkMachineRoot() {
  RootState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  ChooseRoot(s);
  RunPendingSteps(s);
  return s.root;
}

void PkSetUpMachineRoot() {
  RootState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  ChooseRoot(s);
  RunPendingSteps(s);
}

std::string PkMachineRootProblem() {
  const std::string root = PkMachineRootNoSetup();
  std::error_code ec;
  if (std::filesystem::exists(root, ec) && !std::filesystem::is_directory(root, ec))
    return "the machine root " + root + " is a file, not a folder";
  if (!std::filesystem::create_directories(root, ec) && ec)
    return "the machine root " + root + " cannot be made: " + ec.message();
  if (access(root.c_str(), R_OK | W_OK | X_OK) != 0)
    return "the machine root " + root + " cannot be written: " + std::strerror(errno);
  // The database opens by its full path, journal name included, which SQLite
  // holds to its longest path name: a deeper root would open no database and
  // look like a machine without printers.
  const std::string full = std::filesystem::absolute(root, ec).string();
  const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  const size_t longest = vfs ? static_cast<size_t>(vfs->mxPathname) : 512;
  const size_t dbPath = full.size() + std::strlen("/machine.db-journal");
  if (!ec && dbPath > longest)
    return "the machine root " + root + " lies too deep: its path takes " + std::to_string(full.size()) +
           " bytes, and the machine database allows at most " +
           std::to_string(longest - std::strlen("/machine.db-journal"));
  // A root set up in part would look like a machine without printers.
  PkSetUpMachineRoot();
  RootState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!s.failed.empty()) {
    std::string steps;
    for (const std::string& name : s.failed) steps += (steps.empty() ? "" : ", ") + name;
    return "the machine root " + root + " could not be set up (its step " + steps +
           " failed; is the disk full?): the next run tries again";
  }
  return std::string();
}

std::string PkMachineRootNoSetup() {
  RootState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return ChooseRoot(s);
}

unsigned PkMachineRootGeneration() {
  RootState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  // Asking chooses no root: a program asking at its exit, after its root was
  // removed, would otherwise make a new one that nothing removes. A root
  // chosen later changes the counter.
  return s.generation;
}

std::string PkCreateTemporaryMachineRoot() {
  std::string root = MakeTemporaryFolder();
  if (!root.empty()) PkSetMachineRoot(root.c_str());
  return root;
}

void PkRemoveMachineRoot(const std::string& hostFolder) {
  if (hostFolder.empty()) return;
  {
    RootState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    if (s.root == hostFolder || s.root == NormalRootPath(hostFolder)) {
      PkSetMachineRoot(nullptr);
      unsetenv(PK_MACHINE_ROOT_ENV);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(hostFolder, ec);
}

namespace {
std::mutex gTempRootMutex;
std::string gTempRoot;  // the root a test asked for, removed at the next reset

void RemoveTemporaryRoot() {
  std::string root, automatic;
  {
    std::lock_guard<std::mutex> lock(gTempRootMutex);
    root.swap(gTempRoot);
  }
  {
    RootState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    automatic.swap(s.autoTemporary);
  }
  if (!root.empty()) PkRemoveMachineRoot(root);
  if (!automatic.empty()) PkRemoveMachineRoot(automatic);
}
const pk::seams::ResetHook gHook(&RemoveTemporaryRoot);
}  // namespace

namespace pk::seams {
std::string UseTemporaryMachineRoot() {
  RemoveTemporaryRoot();
  {
    RootState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.temporaryOnly = true;
  }
  std::string root = PkCreateTemporaryMachineRoot();
  std::lock_guard<std::mutex> lock(gTempRootMutex);
  gTempRoot = root;
  return root;
}
}  // namespace pk::seams
