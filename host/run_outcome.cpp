// The outcome of a run (see run_outcome.h).
#include "host/run_outcome.h"

#include <algorithm>

#include "host/printer_link.h"
#include "host/text_utf.h"
#include "platform/spooler/spooler_admin.h"
#include "platform/win/machine_root.h"
#include "platform/win/win_file.h"
#include "platform/win/win_path.h"
#include "platform/win/win_seams.h"

namespace pkhost {

namespace fs = std::filesystem;

namespace {

// A root holds a few hundred files; a walk stops well past that.
constexpr size_t kMostFiles = 200000;

std::string HostOf(const std::u16string& windowsPath) {
  std::string host;
  if (windowsPath.empty() || PkResolveWindowsPath(windowsPath.c_str(), nullptr, &host) != 0) return std::string();
  return fs::path(host).lexically_normal().string();
}

}  // namespace

FileSnapshot SnapshotSavedFiles() {
  FileSnapshot files;
  const std::string root = PkMachineRootNoSetup();
  if (root.empty()) return files;
  std::string spool = HostOf(PK_SPOOL_FOLDER);
  WCHAR temp[MAX_PATH + 1] = {};
  std::string tempFolder = GetTempPathW(MAX_PATH, temp) ? HostOf(temp) : std::string();
  while (!spool.empty() && spool.back() == '/') spool.pop_back();
  while (!tempFolder.empty() && tempFolder.back() == '/') tempFolder.pop_back();
  std::error_code ec;
  for (fs::directory_iterator drive(root, ec), end; !ec && drive != end; drive.increment(ec)) {
    const std::string name = drive->path().filename().string();
    if (name.size() != 1 || !drive->is_directory(ec)) continue;
    for (fs::recursive_directory_iterator it(drive->path(), fs::directory_options::skip_permission_denied, ec), stop;
         !ec && it != stop && files.size() < kMostFiles; it.increment(ec)) {
      const std::string path = it->path().lexically_normal().string();
      if ((path == spool || path == tempFolder) && it->is_directory(ec)) {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file(ec)) continue;
      std::error_code e;
      files[path] = {it->file_size(e), it->last_write_time(e)};
    }
  }
  return files;
}

RunOutcome ReadRunOutcome(DWORD afterJob, const FileSnapshot& before) {
  RunOutcome out;
  for (const auto& job : pk::spooler::ListJobsAfter(afterJob)) {
    if (!IsRunJob(job, afterJob)) continue;
    ++out.jobs;
    out.pages += job.pages;
    out.bytes += job.bytes;
  }
  for (const auto& [path, stamp] : SnapshotSavedFiles()) {
    auto was = before.find(path);
    if (was != before.end() && was->second == stamp) continue;
    std::u16string windows;
    out.savedFiles.push_back(PkWindowsPathFromHost(path, &windows) ? Utf16ToUtf8(windows) : path);
  }
  for (const auto& spawned : pk::seams::SpawnedPrograms()) {
    std::string base = fs::path(spawned.program).filename().string();
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (base.rfind("lindvar", 0) != 0) continue;
    out.previewRan = true;
    out.previewExit = spawned.exitCode;
    out.previewShown = spawned.exitCode == 0 || spawned.exitCode == 1;
  }
  return out;
}

}  // namespace pkhost
