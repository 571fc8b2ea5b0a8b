// File, temp file and spooler job wrappers (see driver_files.h).
#include "graphics_driver/core/driver_files.h"

#include <cstring>

#include "platform/spooler/winspool.h"
#include "platform/win/files/win_file.h"
#include "platform/win/base/win_handle.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/files/win_path.h"

namespace {

// Thin wrappers over Win32 file calls and the spooler's job calls, which turn bad arguments into
// failure values before the system is called. File handles run from OpenFileHandle to
// CloseFileHandle. A spool job runs from OpenSpoolJob, which also starts its first page, through
// WritePrinterBytes to CloseSpoolJob, which ends page and document. Nothing is remembered between
// calls, so the caller owns each handle.
constexpr DWORD kPathChars = 260;

// Copies at most n - 1 characters and a terminator.
void CopyBounded(LPWSTR out, LPCWSTR text, size_t n) {
  size_t i = 0;
  // A null text gives an empty string. n must be at least 1, as the terminator is always stored;
  // with n = 4, "abcdef" becomes "abc".
  for (; text && i + 1 < n && text[i]; ++i) out[i] = text[i];
  out[i] = 0;
}

bool Usable(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

}  // namespace

HANDLE OpenFileHandle(LPCWSTR path, DWORD flags) {
  if (!path) return INVALID_HANDLE_VALUE;
  // The flags are compared as whole values, not as bits: 3 matches neither test and opens an
  // existing file for reading and writing.
  DWORD access = flags == 2 ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = flags == 1 ? CREATE_ALWAYS : OPEN_EXISTING;
  return CreateFileW(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL CloseFileHandle(HANDLE file) { return file != INVALID_HANDLE_VALUE && CloseHandle(file); }

BOOL ReadFileBytes(HANDLE file, void* buffer, DWORD n, DWORD* count) {
  if (count) *count = 0;
  if (!Usable(file) || !buffer) return FALSE;
  DWORD done = 0;
  BOOL ok = ReadFile(file, buffer, n, &done, nullptr);
  // The count is stored whether or not the read succeeded. At the end of a file the read succeeds
  // with a count of 0, so callers must look at both.
  if (count) *count = done;
  return ok;
}

BOOL WriteFileBytes(HANDLE file, const void* buffer, DWORD n, DWORD* count) {
  if (count) *count = 0;
  if (!Usable(file) || !buffer) return FALSE;
  DWORD done = 0;
  BOOL ok = WriteFile(file, buffer, n, &done, nullptr);
  if (count) *count = done;
  return ok;
}

LONG SeekFileFromStart(HANDLE file, LONG offset) {
  if (!Usable(file)) return -1;
  // Without a high word the offset is a signed 32-bit value, and a failed seek comes back as -1
  // through the cast.
  return static_cast<LONG>(SetFilePointer(file, offset, nullptr, FILE_BEGIN));
}

LONG SeekFileFromEnd(HANDLE file, LONG offset) {
  if (!Usable(file)) return -1;
  // Negative offsets move back from the end; 0 returns the file's size.
  return static_cast<LONG>(SetFilePointer(file, offset, nullptr, FILE_END));
}

BOOL DeleteFileByName(LPCWSTR path) { return path && DeleteFileW(path); }

int MakeTempFileName(LPWSTR out) {
  if (!out) return 0;
  WCHAR folder[kPathChars + 1];
  for (int place = 0; place < 4; ++place) {
    folder[0] = 0;
    DWORD n = 0;
    switch (place) {
      case 0: n = GetTempPathW(kPathChars, folder); break;
      case 1: n = GetWindowsDirectoryW(folder, kPathChars); break;
      case 2: n = GetSystemDirectoryW(folder, kPathChars); break;
      default: n = GetCurrentDirectoryW(kPathChars, folder); break;
    }
    // These calls return 0 on failure and the needed length when the buffer is too short, so a
    // result of 260 or more means the folder was not stored.
    if (n == 0 || n >= kPathChars) continue;
    // With a unique number of 0, Windows picks the name and creates the file, so it already exists
    // on return.
    if (GetTempFileNameW(folder, u"KZP", 0, out) != 0) return 1;
  }
  // This fixed name is only copied; no file is created for it.
  CopyBounded(out, u"c:\\kztrd.tmp", kPathChars);
  return 1;
}

HANDLE PassPrinterHandle(HANDLE printer) { return printer; }

HANDLE OpenSpoolJob(HANDLE printer, LPCWSTR documentName) {
  if (!printer) return nullptr;
  DWORD needed = 0;
  // The first call only asks for the size; needed stays 0 when the handle gives no answer.
  GetPrinterW(printer, 1, nullptr, 0, &needed);
  if (needed == 0) return nullptr;
  auto* info = static_cast<BYTE*>(GlobalAlloc(GPTR, needed));
  if (!info) return nullptr;  // no job is started without the printer's name
  WCHAR name[256], document[264];
  name[0] = 0;
  if (GetPrinterW(printer, 1, info, needed, &needed))
    CopyBounded(name, reinterpret_cast<PRINTER_INFO_1W*>(info)->pName, 256);
  // The name has been copied by now, because pName points into this block.
  GlobalFree(info);
  CopyBounded(document, documentName, 264);
  HANDLE job = nullptr;
  if (name[0] == 0 || !OpenPrinterW(name, &job, nullptr) || !job) return nullptr;
  DOC_INFO_1W doc = {document, nullptr, u"RAW"};
  if (StartDocPrinterW(job, 1, reinterpret_cast<const BYTE*>(&doc)) == 0) {
    ClosePrinter(job);
    return nullptr;
  }
  // From here a failure must end the document as well as close the handle.
  if (!StartPagePrinter(job)) {
    EndDocPrinter(job);
    ClosePrinter(job);
    return nullptr;
  }
  return job;
}

BOOL CheckSpoolHandle(HANDLE printer) { return printer != nullptr; }

BOOL CloseSpoolJob(HANDLE job) {
  if (!job) return FALSE;
  // All three calls are made even when an earlier one fails, so the handle is closed in any case.
  BOOL page = EndPagePrinter(job);
  BOOL document = EndDocPrinter(job);
  BOOL closed = ClosePrinter(job);
  return page && document && closed;
}

BOOL WritePrinterBytes(HANDLE job, const void* buffer, DWORD n, DWORD* count) {
  if (count) *count = 0;
  if (!job || (n > 0 && !buffer)) return FALSE;
  if (n == 0) return TRUE;
  DWORD written = 0;
  if (!WritePrinter(job, buffer, n, &written)) return FALSE;
  // Success does not compare written with n, so a caller that needs the full length checks the
  // count.
  if (count) *count = written;
  return TRUE;
}
