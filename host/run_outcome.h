// Where a run's pages went: the jobs it made on the printer (their bytes),
// the files the driver's save routes wrote, and how a preview program
// ended. The host's last line is built from this, never from the count of
// pages handed to the driver alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/base/win_types.h"

namespace pkhost {

struct RunOutcome {
  DWORD jobs = 0;   // complete jobs of the run on the printer
  DWORD pages = 0;  // pages the spooler counted in them
  unsigned long long bytes = 0;
  std::vector<std::string> savedFiles;  // Windows paths the run's save routes wrote
  bool previewRan = false;
  bool previewShown = false;  // the preview showed the job (exit 0 or 1)
  int previewExit = 0;        // the last preview program's exit code
};

// The outcome of the run whose jobs come after `afterJob`, with the files
// saved and the programs started since their records were cleared.
RunOutcome ReadRunOutcome(DWORD afterJob);

}  // namespace pkhost
