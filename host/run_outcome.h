// Where a run's pages went: the jobs it made on the printer (their bytes),
// the files the driver saved in the machine root, and how a preview program
// ended. The host's last line is built from this, never from the count of
// pages handed to the driver alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/win/win_types.h"

namespace pkhost {

// The files of the machine root's drives (size and time), but the spool
// folder and the temporary folder, whose files are the spooler's and the
// driver's own.
using FileSnapshot = std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>>;
FileSnapshot SnapshotSavedFiles();

struct RunOutcome {
  DWORD jobs = 0;   // complete jobs of the run on the printer
  DWORD pages = 0;  // pages the spooler counted in them
  unsigned long long bytes = 0;
  std::vector<std::string> savedFiles;  // Windows paths made or changed by the run
  bool previewRan = false;
  bool previewShown = false;  // the preview showed the job (exit 0 or 1)
  int previewExit = 0;        // the last preview program's exit code
};

// The outcome of the run whose jobs come after `afterJob`, with the files
// that differ from `before` and the programs started since the record was
// cleared.
RunOutcome ReadRunOutcome(DWORD afterJob, const FileSnapshot& before);

}  // namespace pkhost
