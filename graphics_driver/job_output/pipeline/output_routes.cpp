// Output routes and the preview program (see output_routes.h).
#include "graphics_driver/job_output/pipeline/output_routes.h"

#include <cstring>
#include <string>
#include <utility>

#include "graphics_driver/core/pdev/pdev_settings.h"
#include "graphics_driver/job_output/band_sink.h"
#include "graphics_driver/job_output/pipeline/fax_jobs.h"
#include "graphics_driver/job_output/pipeline/job_output_stream.h"
#include "graphics_driver/job_output/save_file_name.h"
#include "platform/win/text/win_codepage.h"
#include "platform/win/files/win_file.h"
#include "platform/win/files/win_find.h"
#include "platform/win/text/win_format.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/win_msgbox.h"
#include "platform/win/win_process.h"
#include "platform/win/module/win_resource.h"
#include "platform/win/files/saved_files.h"
#include "settings/services/module_state.h"

namespace {

constexpr UINT kSaveCaption = 5139;
constexpr UINT kOutputErrorText = 5148;
constexpr UINT kKeptInText = 5149;
constexpr UINT kFolderNotWrittenText = 5150;
constexpr size_t kAnsiPath = 260;

// Process-wide, as the preview job file of every job of the process is one.
// Its name carries the process id: preview jobs of several processes at once
// (two applications printing, say) each keep a file of their own.
char g_previewPath[kAnsiPath];
// A PJL save's bytes go into a file of its own beside the save name, which
// takes the name when the job ends whole (CommitSaveFile); empty while the
// job has none.
std::string g_savePart;
// The part lies in the temp folder, as the save folder could not take it:
// the job is kept there and the box at its end names both folders.
bool g_savePartAside = false;
// The save folder took no file of the job at all (missing, read-only): the
// kept job's box names it, which the user can put right.
bool g_saveFolderRefused = false;

std::u16string Wide(const char* ansi) {
  WCHAR out[kAnsiPath];
  if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, out, int(kAnsiPath)) <= 0) return std::u16string();
  return out;
}

}  // namespace

bool MakeFileBeside(LPCWSTR target, LPCWSTR prefix, WCHAR* out) {
  const std::u16string path(target ? target : u"");
  const size_t slash = path.find_last_of(u'\\');
  return slash != std::u16string::npos && GetTempFileNameW(path.substr(0, slash + 1).c_str(), prefix, 0, out) != 0;
}

namespace {

// "PRV-<process id>.pjl", the name of the preview job file of a process.
std::string PreviewJobName(DWORD process) { return "PRV-" + std::to_string(process) + ".pjl"; }

// Removes the preview job files in `folder` that processes left when they
// ended before their job did.
void RemoveEndedProcessesPreviewJobs(const std::u16string& folder) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + u"\\PRV-*.pjl").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::u16string name = found.cFileName;
    uint64_t number = 0;
    bool digits = name.size() > 8 && name.size() <= 18;
    for (size_t i = 4; digits && i + 4 < name.size(); ++i) {
      digits = name[i] >= u'0' && name[i] <= u'9';
      number = number * 10 + uint64_t(name[i] - u'0');
    }
    const DWORD process = DWORD(number);
    if (digits && number == process && name == Wide(PreviewJobName(process).c_str()) &&
        process != GetCurrentProcessId() && PkProcessStartTime(process) == 0)
      DeleteFileW((folder + u"\\" + name).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

bool Exists(const char* path) {
  OFSTRUCT of;
  return OpenFile(path, &of, OF_EXIST) != HFILE_ERROR;
}

void Delete(const char* path) {
  OFSTRUCT of;
  OpenFile(path, &of, OF_DELETE);
}

std::u16string String(UINT id) {
  WCHAR text[512] = {};
  HMODULE module = GetResourceModule();
  if (module) LoadStringW(module, id, text, 512);
  return text;
}

// The job the user asked to keep could not be written where asked: say
// where it is kept.
void ShowKeptMessage(const std::u16string& keptPath) {
  WCHAR kept[1100], folderLine[1100] = {};
  wsprintfW(kept, String(kKeptInText).c_str(), keptPath.c_str());
  WCHAR name[260] = {};
  CopyLastSaveFileName(name);
  std::u16string folder(name);
  const size_t slash = folder.find_last_of(u'\\');
  folder = slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
  if (std::exchange(g_saveFolderRefused, false) && !folder.empty())
    wsprintfW(folderLine, String(kFolderNotWrittenText).c_str(), folder.c_str());
  std::u16string text =
      String(kOutputErrorText) + u"\n" + (folderLine[0] ? folderLine + std::u16string(u"\n") : u"") + kept;
  MessageBoxW(GetActiveWindow(), text.c_str(), String(kSaveCaption).c_str(), MB_ICONWARNING);
}

// Moves the preview job file to a fresh name in its folder, so that the next
// preview job neither deletes it nor appends to it; its new Windows path, or
// empty when it could not be moved.
std::u16string MovePreviewJobAside() {
  std::u16string path = Wide(g_previewPath);
  WCHAR fresh[kAnsiPath + 20];
  if (!MakeFileBeside(path.c_str(), u"PRV", fresh)) return std::u16string();
  if (!CopyFileW(path.c_str(), fresh, FALSE)) {
    DeleteFileW(fresh);
    return std::u16string();
  }
  DeleteFileW(path.c_str());
  return fresh;
}

// Whether `path` names a folder.
bool IsFolder(const std::u16string& path) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(path.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

void ShowJobKeptMessage(const WCHAR* keptPath) { ShowKeptMessage(keptPath ? keptPath : u""); }

void ShowOutputErrorMessage() {
  MessageBoxW(GetActiveWindow(), String(kOutputErrorText).c_str(), String(kSaveCaption).c_str(), MB_ICONWARNING);
}

int GetBriscaTempFolder(char* ansiOut) {
  if (!ansiOut) return -1;
  WCHAR temp[kAnsiPath + 1];
  DWORD n = GetTempPathW(kAnsiPath, temp);
  if (n == 0 || n >= kAnsiPath) return -1;
  std::u16string folder = std::u16string(temp) + u"BRISCA";
  // Another print may make the folder between the look and the make.
  if (!IsFolder(folder) && !CreateDirectoryW(folder.c_str(), nullptr) && !IsFolder(folder)) return -1;
  return WideCharToMultiByte(CP_ACP, 0, folder.c_str(), -1, ansiOut, int(kAnsiPath), nullptr, nullptr) > 0 ? 0 : -1;
}

int GetRasterTempFolder(char* ansiOut) { return GetBriscaTempFolder(ansiOut) == 0 ? 1 : 0; }

const char* PreviewJobPath() {
  // Built at every use: the temp folder is the user's, and it must exist.
  char folder[kAnsiPath];
  const std::string name = "\\" + PreviewJobName(GetCurrentProcessId());
  if (GetBriscaTempFolder(folder) != 0 || std::strlen(folder) + name.size() >= kAnsiPath) return nullptr;
  std::strcpy(g_previewPath, folder);
  std::strcat(g_previewPath, name.c_str());
  return g_previewPath;
}

void RemoveLeftoverPreviewJob() {
  const char* path = PreviewJobPath();
  if (path && Exists(path)) Delete(path);
  if (path) {
    const std::u16string own = Wide(path);
    RemoveEndedProcessesPreviewJobs(own.substr(0, own.find_last_of(u'\\')));
  }
}

int AppendFileBytes(uint32_t count, const void* bytes, const char* ansiPath) {
  if (!ansiPath || (count && !bytes)) return 0;
  OFSTRUCT of;
  HFILE f = OpenFile(ansiPath, &of, OF_WRITE);
  if (f == HFILE_ERROR) f = OpenFile(ansiPath, &of, OF_CREATE);
  if (f == HFILE_ERROR) return 0;
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<intptr_t>(f));
  SetFilePointer(h, 0, nullptr, FILE_END);
  DWORD written = 0;
  BOOL ok = count == 0 || WriteFile(h, bytes, count, &written, nullptr);
  CloseHandle(h);
  return ok && written == count ? 1 : 0;
}

int AppendPreviewJob(PdevState* pdev, uint32_t count, const void* bytes) {
  if (!IsPjlOutput(pdev)) return 1;
  const char* path = PreviewJobPath();
  if (!path) return -1;
  return AppendFileBytes(count, bytes, path) ? 1 : -1;
}

int AppendSaveFile(PdevState*, uint32_t count, const void* bytes) {
  if (g_savePart.empty()) {
    // The job's own file, made empty in the save folder at its first bytes.
    WCHAR name[260] = {};
    CopyLastSaveFileName(name);
    WCHAR part[kAnsiPath + 20];
    char ansi[kAnsiPath];
    bool made = MakeFileBeside(name, u"SAV", part);
    if (!made) {
      // The save folder takes no file: the job goes to the temp folder, to
      // be kept there, rather than be lost.
      char temp[kAnsiPath];
      made = GetBriscaTempFolder(temp) == 0 && GetTempFileNameW((Wide(temp) + u"\\").c_str(), u"SAV", 0, part) != 0;
      g_savePartAside = made;
    }
    if (made) {
      if (WideCharToMultiByte(CP_ACP, 0, part, -1, ansi, int(kAnsiPath), nullptr, nullptr) > 0) g_savePart = ansi;
      else DeleteFileW(part);
    }
  }
  if (!g_savePart.empty() && AppendFileBytes(count, bytes, g_savePart.c_str())) return 1;
  // The job ends here: the bytes it wrote are a cut job, which a printer
  // given them later would print as far as they go.
  DiscardSaveFile();
  ShowOutputErrorMessage();
  SetOutputAbortState(-1);
  return -1;
}

int CommitSaveFile() {
  if (g_savePart.empty()) return 1;
  const std::u16string part = Wide(g_savePart.c_str());
  g_savePart.clear();
  WCHAR name[260] = {};
  if (std::exchange(g_savePartAside, false)) {
    g_saveFolderRefused = true;
    ShowKeptMessage(part);
    return 0;
  }
  if (ClaimSaveFile()) {
    CopyLastSaveFileName(name);
    if (name[0] && MoveFileExW(part.c_str(), name, MOVEFILE_REPLACE_EXISTING)) {
      PkNoteSavedFile(name);
      return 1;
    }
  }
  // Never delete the only copy of a job the user asked to keep.
  ShowKeptMessage(part);
  return 0;
}

void DiscardSaveFile() {
  g_savePartAside = g_saveFolderRefused = false;
  if (g_savePart.empty()) return;
  Delete(g_savePart.c_str());
  g_savePart.clear();
}

int EndSaveFile(bool whole) {
  if (whole && GetOutputAbortState() != -1) return CommitSaveFile();
  DiscardSaveFile();
  return 1;
}

int WriteJobBytes(PdevState* pdev, uint32_t count, const void* bytes) {
  if (GetOutputAbortState() == -1) return 1;
  int r = 1;  // the TIFF is saved whole at the job's end
  if (IsPreviewMode(pdev)) r = AppendPreviewJob(pdev, count, bytes);
  else if (!IsSaveToFileMode(pdev)) r = WriteBytesToJob(pdev, count, bytes);
  else if (IsSaveAsPjl(pdev)) r = AppendSaveFile(pdev, count, bytes);
  // A fax to several recipients keeps its job bytes for the later ones.
  if (r != -1) KeepFaxJobBytes(pdev, count, bytes);
  return r;
}

int WriteJobText(PdevState* pdev, const char* text) {
  if (!text) return -1;
  return WriteJobBytes(pdev, uint32_t(std::strlen(text)), text);
}

int ResendFileToSpooler(PdevState* pdev, const char* ansiPath) {
  OFSTRUCT of;
  HFILE f = OpenFile(ansiPath, &of, OF_READ);
  if (f == HFILE_ERROR) return 0;
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<intptr_t>(f));
  BYTE piece[256];
  int result = 1;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(h, piece, sizeof piece, &read, nullptr)) {
      result = 0;
      break;
    }
    if (read == 0) break;
    if (WriteBytesToJob(pdev, read, piece) != 0) {
      result = 0;  // a cut job must not go out as done
      break;
    }
  }
  CloseHandle(h);
  return result;
}

BOOL CopyJobToOutputFolder(PdevState*, const char* ansiPath) {
  WCHAR name[260];
  if (!ClaimSaveFile()) return FALSE;
  CopyLastSaveFileName(name);
  // The copy is made beside the name and then takes its place, so that a
  // file saved earlier under the name stays as it was until the new one is
  // whole: a copy the disk cannot hold keeps it.
  if (std::u16string(name).find(u'\\') == std::u16string::npos) {
    if (!CopyFileW(Wide(ansiPath).c_str(), name, FALSE)) return FALSE;
    PkNoteSavedFile(name);
    return TRUE;
  }
  WCHAR part[kAnsiPath + 20];
  if (!MakeFileBeside(name, u"SAV", part)) {
    g_saveFolderRefused = true;
    return FALSE;
  }
  if (CopyFileW(Wide(ansiPath).c_str(), part, FALSE) && MoveFileExW(part, name, MOVEFILE_REPLACE_EXISTING)) {
    PkNoteSavedFile(name);
    return TRUE;
  }
  const DWORD failure = GetLastError();
  DeleteFileW(part);
  SetLastError(failure);
  return FALSE;
}

int RunPreviewProgram(PdevState* pdev, const char* ansiTiffPath) {
  WCHAR folder[kAnsiPath + 1];
  if (!GetModuleFolder(folder, sizeof folder)) return 0;
  std::u16string program = std::u16string(folder) + u"Lindvar.exe";
  char ansiProgram[kAnsiPath];
  if (WideCharToMultiByte(CP_ACP, 0, program.c_str(), -1, ansiProgram, int(kAnsiPath), nullptr, nullptr) <= 0) return 0;
  intptr_t exitCode = _spawnlp(P_WAIT, ansiProgram, ansiProgram, ansiTiffPath, nullptr);
  const bool pjl = IsPjlOutput(pdev) != 0;
  const char* previewJob = PreviewJobPath();
  int result = 1;
  bool keepTiff = false, keepPreviewJob = false;
  if (exitCode != 0) {
    if (IsSaveToFileMode(pdev)) {
      const bool fromPreviewJob = IsSaveAsPjl(pdev) != 0;
      const char* source = fromPreviewJob ? previewJob : ansiTiffPath;
      if (!source || !CopyJobToOutputFolder(pdev, source)) {
        // Never delete the only copy of a job the user asked to keep.
        std::u16string kept = Wide(ansiTiffPath);
        keepTiff = true;
        if (fromPreviewJob && previewJob && Exists(previewJob)) {
          std::u16string moved = MovePreviewJobAside();
          if (!moved.empty()) kept = moved;
          else keepPreviewJob = true;
        }
        ShowKeptMessage(kept);
        result = 0;
      }
    } else if (!ResendFileToSpooler(pdev, pjl && previewJob ? previewJob : ansiTiffPath)) {
      ShowOutputErrorMessage();
      result = 0;
    }
  }
  if (!keepTiff) Delete(ansiTiffPath);
  if (pjl && previewJob && !keepPreviewJob) Delete(previewJob);
  return result;
}
