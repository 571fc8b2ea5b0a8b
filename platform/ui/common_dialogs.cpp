// The file-open dialog, the folder browser and the shell calls (see
// win_commdlg.h): answers come from the queued choices of a test or tool.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/ui/user.h"
#include "platform/ui/win_commdlg.h"
#include "platform/ui/window_internal.h"
#include "platform/win/text/name_text.h"
#include "platform/win/files/win_path.h"
#include "platform/win/base/win_seams.h"

namespace pk::ui {
namespace {

// This queue and the state below are made on first use and never deleted, so they work from other
// static initialisers and during exit.
std::deque<std::u16string>& FileChoices() {
  static auto* q = new std::deque<std::u16string>;
  return *q;
}
std::deque<std::u16string>& FolderChoices() {
  static auto* q = new std::deque<std::u16string>;
  return *q;
}
std::vector<ShellCall>& Calls() {
  static auto* c = new std::vector<ShellCall>;
  return *c;
}
std::vector<FileDialogCall>& FileCalls() {
  static auto* c = new std::vector<FileDialogCall>;
  return *c;
}
DWORD gExtendedError = 0;
FileDialogHandler& Handler() {
  static auto* h = new FileDialogHandler;
  return *h;
}

// Also drops the handler, so a later dialog with nothing queued is reported as a script failure
// again.
void Reset() {
  FileChoices().clear();
  FolderChoices().clear();
  Calls().clear();
  FileCalls().clear();
  gExtendedError = 0;
  Handler() = nullptr;
}
const pk::seams::ResetHook gHook(&Reset);

std::u16string CallerText(LPCWSTR text) { return text ? std::u16string(pk::WideView(text)) : std::u16string(); }
// The caller's file buffer holds at most nMaxFile units, terminated or not.
std::u16string BufferText(LPCWSTR buffer, DWORD size) {
  std::u16string text;
  // The size test comes before the read of buffer[i], so an unterminated buffer is not read past
  // its end.
  for (DWORD i = 0; buffer && i < size && buffer[i]; ++i) text.push_back(buffer[i]);
  return text;
}

// Queued choices come first and the handler is asked only once the queue is empty. An empty string
// from either means that the user cancelled, which callers see as nullopt.
std::optional<std::u16string> Next(std::deque<std::u16string>* queue, const char* what, const FileDialogRequest& call) {
  if (queue->empty() && Handler()) {
    // Calls a copy, so a handler that installs another one through SetFileDialogHandler does not
    // destroy itself while running.
    FileDialogHandler handler = Handler();
    std::u16string choice = handler(call);
    if (choice.empty()) return std::nullopt;
    return choice;
  }
  // Running out of choices is reported, unlike a queued cancel, though the caller sees nullopt
  // both times.
  if (queue->empty()) {
    ReportScriptFailure(std::string("no choice queued for a ") + what);
    return std::nullopt;
  }
  std::u16string choice = std::move(queue->front());
  queue->pop_front();
  if (choice.empty()) return std::nullopt;
  return choice;
}

// Copies into a buffer of `size` units: cut and terminated.
void CopyCut(LPWSTR buffer, size_t size, std::u16string_view text) {
  if (!buffer || size == 0) return;
  // One unit is kept for the terminator: "abcde" into a buffer of 4 becomes "abc" and a zero.
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
}

BOOL FileDialog(LPOPENFILENAMEW ofn, const char* kind) {
  // Cleared on every call, so after FALSE a value of 0 means cancelled and anything else an error.
  gExtendedError = 0;
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEW)) {
    gExtendedError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  // Taken before the answer overwrites the same buffer. The call is recorded before a choice is
  // sought, so cancelled dialogs appear in FileDialogCalls() too.
  const std::u16string file = BufferText(ofn->lpstrFile, ofn->nMaxFile);
  FileCalls().push_back(
      {file, CallerText(ofn->lpstrInitialDir), CallerText(ofn->lpstrTitle), CallerText(ofn->lpstrDefExt), ofn->Flags});
  auto choice = Next(&FileChoices(), "file dialog",
                     {kind, ofn->hwndOwner, CallerText(ofn->lpstrTitle), CallerText(ofn->lpstrInitialDir), file,
                      ofn->Flags, CallerText(ofn->lpstrDefExt)});
  if (!choice) return FALSE;
  const std::u16string& path = *choice;
  // The terminator counts: "C:\a.txt" has 8 units and needs nMaxFile of at least 9.
  if (!ofn->lpstrFile || ofn->nMaxFile < path.size() + 1) {
    // The first two units of the buffer tell the size a caller needs.
    if (ofn->lpstrFile && ofn->nMaxFile >= 2) {
      // A unit holds 16 bits, so the size is split, low half first: 70000 (0x11170) is stored as
      // 0x1170 and 1.
      DWORD need = static_cast<DWORD>(path.size() + 1);
      ofn->lpstrFile[0] = static_cast<WCHAR>(need & 0xFFFF);
      ofn->lpstrFile[1] = static_cast<WCHAR>(need >> 16);
    }
    gExtendedError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  CopyCut(ofn->lpstrFile, ofn->nMaxFile, path);
  size_t slash = path.find_last_of(u"\\/");
  // For "C:\docs\a.txt" the last slash is at 7, so the name starts at 8; the dot at 9 puts the
  // extension at 10.
  size_t name = slash == std::u16string::npos ? 0 : slash + 1;
  size_t dot = path.find_last_of(u'.');
  ofn->nFileOffset = static_cast<WORD>(name);
  // A dot before the name belongs to a folder, as in "C:\v1.2\file", and gives 0 for no extension.
  ofn->nFileExtension = static_cast<WORD>(dot != std::u16string::npos && dot >= name ? dot + 1 : 0);
  // A title that does not fit is cut, not refused as the full path is.
  if (ofn->lpstrFileTitle) CopyCut(ofn->lpstrFileTitle, ofn->nMaxFileTitle, std::u16string_view(path).substr(name));
  return TRUE;
}

// The shell's allocator: plain heap blocks.
struct ShellMalloc final : IMalloc {
  HRESULT QueryInterface(const void*, void** object) override {
    if (object) *object = this;
    return 0;
  }
  // The counts are constant because the one object is a static inside SHGetMalloc and is never
  // deleted.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // malloc(0) may answer null; asking for at least one byte leaves null to mean failure only.
  // Realloc does the same, so a size of 0 does not free the block.
  void* Alloc(SIZE_T cb) override { return std::malloc(cb ? cb : 1); }
  void* Realloc(void* pv, SIZE_T cb) override { return std::realloc(pv, cb ? cb : 1); }
  void Free(void* pv) override { std::free(pv); }
  SIZE_T GetSize(void*) override { return static_cast<SIZE_T>(-1); }
  int DidAlloc(void*) override { return -1; }
  void HeapMinimize() override {}
};

}  // namespace

// Turns a typed name into a full path and checks it by the dialog's kind and flags. A refusal
// leaves the path empty; a question comes together with the path, so the caller must have it
// answered before using the path.
FileChoice ResolveFileChoice(const FileDialogRequest& request, std::u16string_view name) {
  FileChoice choice;
  std::u16string text(name);
  // A drive letter or a leading slash keeps the name as typed. Otherwise it is put under the
  // request's folder: "a.txt" in "C:\docs" becomes "C:\docs\a.txt".
  const bool rooted = (text.size() >= 2 && text[1] == u':') || (!text.empty() && (text[0] == u'\\' || text[0] == u'/'));
  if (!rooted && !request.folder.empty()) {
    text = request.folder;
    if (text.back() != u'\\' && text.back() != u'/') text += u'\\';
    text += name;
  }
  const bool folder = request.kind == "folder";
  if (!folder && !request.defaultExtension.empty()) {
    const size_t slash = text.find_last_of(u"\\/");
    const size_t base = slash == std::u16string::npos ? 0 : slash + 1;
    // The search starts at the last component, so dots in folder names do not count:
    // "C:\v1.2\report" with "txt" becomes "C:\v1.2\report.txt". Text that ends in a slash has no
    // name to extend and stays as it is.
    if (base < text.size() && text.find(u'.', base) == std::u16string::npos) text += u"." + request.defaultExtension;
  }
  std::u16string full;
  std::string host;
  if (text.empty() || PkResolveWindowsPath(text.c_str(), &full, &host) != 0) {
    choice.refusal = text + u"\nThe name is not a valid path.";
    return choice;
  }
  namespace fs = std::filesystem;
  // With an error_code the file system queries do not throw; a failed one reads as false.
  std::error_code error;
  const fs::path at(host);
  const bool isFolder = fs::is_directory(at, error);
  if (folder) {
    if (!isFolder) choice.refusal = full + u"\nThe folder does not exist.";
  } else if (isFolder) {
    // Comes before the flag tests, so an existing folder is refused as a file name whatever the
    // flags say.
    choice.refusal = full + u"\nThis is a folder: give the name of a file in it.";
  } else if ((request.flags & OFN_PATHMUSTEXIST) && !fs::is_directory(at.parent_path(), error)) {
    choice.refusal = full + u"\nThe folder does not exist.\nCheck the path and try again.";
  } else if (request.kind == "open" && (request.flags & OFN_FILEMUSTEXIST) && !fs::exists(at, error)) {
    choice.refusal = full + u"\nThe file does not exist.\nCheck the file name and try again.";
  } else if (request.kind == "save" && (request.flags & OFN_OVERWRITEPROMPT) && fs::exists(at, error)) {
    choice.question = full + u" already exists.\nDo you want to replace it?";
  }
  if (choice.refusal.empty()) choice.path = full;
  return choice;
}

void QueueFileChoice(std::u16string_view windowsPath) { FileChoices().emplace_back(windowsPath); }
void QueueFolderChoice(std::u16string_view windowsPath) { FolderChoices().emplace_back(windowsPath); }
void SetFileDialogHandler(FileDialogHandler handler) { Handler() = std::move(handler); }
std::vector<ShellCall> ShellCalls() { return Calls(); }
std::vector<FileDialogCall> FileDialogCalls() { return FileCalls(); }
// Only the records go; queued choices, the handler and the extended error stay, unlike in Reset().
void ForgetRecordedCalls() {
  Calls().clear();
  FileCalls().clear();
}

}  // namespace pk::ui

extern "C" {

BOOL GetOpenFileNameW(LPOPENFILENAMEW lpofn) { return pk::ui::FileDialog(lpofn, "open"); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW lpofn) { return pk::ui::FileDialog(lpofn, "save"); }
DWORD CommDlgExtendedError(void) { return pk::ui::gExtendedError; }

// An item list is a block of the shell's allocator holding the terminated path.
PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW lpbi) {
  if (!lpbi) return nullptr;
  // Shares the queue rules of the file dialogs but uses its own queue, and leaves the extended
  // error as it was.
  auto choice = pk::ui::Next(&pk::ui::FolderChoices(), "folder dialog",
                             {"folder", lpbi->hwndOwner, pk::ui::CallerText(lpbi->lpszTitle), u"", u"", 0, u""});
  if (!choice) return nullptr;
  // Leaves room for the terminator in a buffer of MAX_PATH units, the size SHGetPathFromIDListW
  // writes to.
  std::u16string path = choice->substr(0, MAX_PATH - 1);
  // The caller owns this block and frees it through the allocator from SHGetMalloc, whose Free is
  // std::free; the two must stay matched.
  auto* block = static_cast<WCHAR*>(std::malloc((path.size() + 1) * sizeof(WCHAR)));
  if (!block) return nullptr;
  std::memcpy(block, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  size_t slash = path.find_last_of(u"\\/");
  // The display name is the last component: "docs" for "C:\docs".
  if (lpbi->pszDisplayName)
    pk::ui::CopyCut(lpbi->pszDisplayName, MAX_PATH, slash == std::u16string::npos ? path : path.substr(slash + 1));
  return reinterpret_cast<PIDLIST_ABSOLUTE>(block);
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath) {
  if (!pszPath) return FALSE;
  // Emptied before the list is checked, so a failing call still leaves a terminated string.
  pszPath[0] = 0;
  if (!pidl) return FALSE;
  // The list is read as terminated text, so it must be a block made by SHBrowseForFolderW.
  pk::ui::CopyCut(pszPath, MAX_PATH, pk::WideView(reinterpret_cast<LPCWSTR>(pidl)));
  return TRUE;
}

HRESULT SHGetMalloc(IMalloc** ppMalloc) {
  // One object serves all callers, whatever they do with AddRef and Release.
  static pk::ui::ShellMalloc shellMalloc;
  if (!ppMalloc) return static_cast<HRESULT>(0x80070057);  // E_INVALIDARG
  *ppMalloc = &shellMalloc;
  return 0;
}

BOOL WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
  // No help is opened; the call is only recorded for ShellCalls() and answered as a success.
  pk::ui::Calls().push_back(
      {"WinHelpW", hWndMain, lpszHelp ? std::u16string(pk::WideView(lpszHelp)) : u"", uCommand, dwData, u"", u""});
  return TRUE;
}

HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR, INT) {
  auto text = [](LPCWSTR s) { return s ? std::u16string(pk::WideView(s)) : std::u16string(); };
  // Starts nothing. The file, operation and parameters are recorded, but not the directory or the
  // show command.
  pk::ui::Calls().push_back({"ShellExecuteW", hwnd, text(lpFile), 0, 0, text(lpOperation), text(lpParameters)});
  return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(42));  // above 32: success
}

}  // extern "C"
