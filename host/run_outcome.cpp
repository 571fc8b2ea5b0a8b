// The outcome of a run (see run_outcome.h).
#include "host/run_outcome.h"

#include <algorithm>
#include <filesystem>

#include "host/printer_link.h"
#include "host/text_utf.h"
#include "platform/spooler/spooler_admin.h"
#include "platform/win/files/saved_files.h"
#include "platform/win/files/win_file.h"
#include "platform/win/files/win_path.h"
#include "platform/win/base/win_seams.h"

namespace pkhost {

namespace fs = std::filesystem;

namespace {

std::string HostOf(const std::u16string& windowsPath) {
  std::string host;
  // An empty result stands for both an empty name and one that does not resolve. The normal form
  // below is worked out from the text alone: "a/./b/../c" becomes "a/c".
  if (windowsPath.empty() || PkResolveWindowsPath(windowsPath.c_str(), nullptr, &host) != 0) return std::string();
  return fs::path(host).lexically_normal().string();
}

}  // namespace

RunOutcome ReadRunOutcome(DWORD afterJob) {
  RunOutcome out;
  for (const auto& job : pk::spooler::ListJobsAfter(afterJob)) {
    // The same test picks the jobs in WriteJobBytes, so these totals cover the jobs whose bytes it
    // copies.
    if (!IsRunJob(job, afterJob)) continue;
    ++out.jobs;
    out.pages += job.pages;
    out.bytes += job.bytes;
  }
  // Only the files the job's own save route named: a file another program
  // writes into the root meanwhile is not the run's.
  for (const std::u16string& name : PkSavedFiles()) {
    const std::string path = HostOf(name);
    std::u16string windows;
    // The path goes to its host form and back to get one spelling. If either step fails, the
    // recorded name is used, so no saved file is dropped.
    out.savedFiles.push_back(!path.empty() && PkWindowsPathFromHost(path, &windows) ? Utf16ToUtf8(windows)
                                                                                    : Utf16ToUtf8(name));
  }
  for (const auto& spawned : pk::seams::SpawnedPrograms()) {
    std::string base = fs::path(spawned.program).filename().string();
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (base.rfind("lindvar", 0) != 0) continue;
    out.previewRan = true;
    // With several matching programs, the last one's exit code and shown flag stand.
    out.previewExit = spawned.exitCode;
    out.previewShown = spawned.exitCode == 0 || spawned.exitCode == 1;
  }
  return out;
}

}  // namespace pkhost
