// The job's folders checked for writing (see folder_access.h).
#include "host/folder_access.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/text_utf.h"
#include "platform/spooler/spooler_admin.h"
#include "platform/win/files/win_path.h"
#include "platform/win/windows.h"

namespace pkhost {

namespace {

// Why this process cannot write the folder; empty when it can, or when the
// folder is not there (another failure says so).
std::string WriteProblem(const std::u16string& windowsFolder) {
  std::string host;
  if (PkResolveWindowsPath(windowsFolder.c_str(), nullptr, &host) != 0 || host.empty()) return {};
  if (access(host.c_str(), F_OK) != 0 || access(host.c_str(), W_OK | X_OK) == 0) return {};
  return errno == EACCES || errno == EROFS ? "read-only" : std::strerror(errno);
}

}  // namespace

std::string UnwritableJobFolder() {
  WCHAR temp[MAX_PATH] = {};
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  const std::u16string tempFolder = length > 0 && length < MAX_PATH ? std::u16string(temp, length) : u"";
  const std::pair<const char*, std::u16string> folders[] = {
      {"the spool folder", PK_SPOOL_FOLDER},
      {"the temporary folder", tempFolder},
      {"the driver's temporary folder", tempFolder.empty() ? u"" : tempFolder + u"BRISCA"},
  };
  for (const auto& [what, folder] : folders) {
    if (folder.empty()) continue;
    const std::string problem = WriteProblem(folder);
    if (!problem.empty()) return std::string(what) + " " + Utf16ToUtf8(folder) + " cannot be written (" + problem + ")";
  }
  return {};
}

}  // namespace pkhost
