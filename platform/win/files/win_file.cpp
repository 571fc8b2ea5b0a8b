// File handles over host descriptors (see win_file.h): creation modes, share
// modes, reads and writes with the write-fault seam, file pointer and size,
// delete, copy and folders.
#include "platform/win/files/win_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/win/files/file_share_lock.h"
#include "platform/win/text/name_text.h"
#include "platform/win/base/win_error.h"
#include "platform/win/files/win_file_object.h"
#include "platform/win/files/win_path.h"
#include "platform/win/files/win_write_fault.h"

namespace pk {

// Carries out Windows file calls on host descriptors. Calls that take a name first turn it into a
// host path with PkResolveWindowsPath; CreateFileW then opens it through OpenHostFile, wraps the
// descriptor in a FileObject and registers that as the handle. Calls that take a handle find the
// object again through LookupFile, and reads and writes check the access stored there, because the
// descriptor itself may permit more. CopyFileW uses OpenHostFile without making handles, while
// delete, move and folder creation work on the path. Host failures reach the caller as a last
// error translated from errno.
FileObject::~FileObject() {
  if (fd_ >= 0) ::close(fd_);
}

// The -1 does two jobs: it stops the destructor from closing the same number again, which the host
// may have given to another file by then, and it lets LookupFile recognise an object that is
// closed but still referenced.
BOOL FileObject::OnClose() {
  if (fd_ >= 0) ::close(fd_);  // releases the share locks with the description
  fd_ = -1;
  return TRUE;
}

// A mask that asks for neither data reading nor data writing becomes 0. DELETE alone, for example,
// still opens the file, but ReadFile and WriteFile then refuse the handle.
DWORD NormalizeAccess(DWORD access) {
  DWORD out = 0;
  if (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) out |= GENERIC_READ;
  if (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) out |= GENERIC_WRITE;
  return out;
}

// Callers must pass errno before making another call that could change it, so error paths
// translate first and close afterwards. ENOENT cannot tell a missing file from a missing folder
// here; where that matters, callers use MissingPathError.
DWORD ErrnoToError(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD MissingPathError(const std::string& host) {
  size_t slash = host.rfind('/');
  struct stat st;
  // For /r/a/b.txt the folder tested is /r/a: if it is there, only the file is missing, otherwise
  // the path is.
  if (slash != std::string::npos && stat(host.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return ERROR_FILE_NOT_FOUND;
  return ERROR_PATH_NOT_FOUND;
}

int OpenHostFile(const std::string& host, DWORD access, DWORD share, DWORD creation, DWORD* error, bool* existed) {
  struct stat st;
  bool exists = stat(host.c_str(), &st) == 0;
  if (existed) *existed = exists;
  if (exists && S_ISDIR(st.st_mode)) {
    *error = ERROR_ACCESS_DENIED;
    return -1;
  }
  int flags = O_CLOEXEC;
  switch (creation) {
    case CREATE_NEW:
      if (exists) {
        *error = ERROR_FILE_EXISTS;
        return -1;
      }
      // O_EXCL covers the gap between the stat above and the open: a file created by someone else
      // in that moment makes open fail with EEXIST, which also ends as ERROR_FILE_EXISTS.
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case OPEN_EXISTING: break;
    case TRUNCATE_EXISTING:
      if (!(access & GENERIC_WRITE)) {
        *error = ERROR_INVALID_PARAMETER;
        return -1;
      }
      break;
    default: *error = ERROR_INVALID_PARAMETER; return -1;
  }
  if (!exists && (creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING)) {
    *error = MissingPathError(host);
    return -1;
  }
  // Read and write on the descriptor whatever the access: the share locks
  // need it, and the handle checks its access itself.
  int fd = ::open(host.c_str(), flags | O_RDWR, 0644);
  bool readOnlyWillDo = !(access & GENERIC_WRITE);
  // A file that refuses writing, such as a running program or one on a read-only file system, can
  // still be opened by a caller who did not ask to write. One who did ask gets the error.
  if (fd < 0 && readOnlyWillDo && (errno == EACCES || errno == ETXTBSY || errno == EROFS))
    fd = ::open(host.c_str(), flags | O_RDONLY, 0644);
  if (fd < 0) {
    *error = errno == ENOENT ? MissingPathError(host) : ErrnoToError(errno);
    return -1;
  }
  // The locks belong to this descriptor, so from here on each failure has to close it, which also
  // gives the locks back.
  DWORD e = AcquireShareLocks(fd, access, share);
  if (e) {
    ::close(fd);
    *error = e;
    return -1;
  }
  // Truncation comes after the share check, so a held file is never cut.
  if (exists && (creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING) && ftruncate(fd, 0) != 0) {
    *error = ErrnoToError(errno);
    ::close(fd);
    return -1;
  }
  *error = 0;
  return fd;
}

// Returns null for a handle that cannot be used as a file, and callers then return their failure
// value at once without setting an error themselves. The shared pointer keeps the object in memory
// for the length of the call.
std::shared_ptr<FileObject> LookupFile(HANDLE handle) {
  auto f = win::LookupHandle<FileObject>(handle);
  if (f && f->fd() < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return f;
}

}  // namespace pk

namespace {

// Lets a BOOL call set the error and return FALSE in one statement. Calls that fail with another
// value, such as CreateFileW or GetFileSize, have to set the error by hand.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// Whether a handle without FILE_SHARE_DELETE holds the file, in this process
// or another; a file that cannot be opened is held by none.
bool HeldAgainstDelete(const std::string& host) {
  // O_NOFOLLOW because unlink and rename act on a symbolic link itself, so locks on the file it
  // points to do not matter. The open fails on a link, which then counts as not held.
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool denied = pk::DeleteDenied(fd);
  ::close(fd);
  return denied;
}

}  // namespace

extern "C" {

// Security attributes, flags and the template handle are ignored. Failure is INVALID_HANDLE_VALUE,
// not null.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD, HANDLE) {
  std::u16string win;
  std::string host;
  DWORD e = PkResolveWindowsPath(lpFileName, &win, &host);
  if (e) {
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  }
  DWORD access = pk::NormalizeAccess(dwDesiredAccess);
  bool existed = false;
  int fd = pk::OpenHostFile(host, access, dwShareMode, dwCreationDisposition, &e, &existed);
  if (fd < 0) {
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = pk::win::RegisterHandle(std::make_shared<pk::FileObject>(fd, access, win));
  // Success can carry an error code too: CREATE_ALWAYS and OPEN_ALWAYS report ERROR_ALREADY_EXISTS
  // when the file was there before, and callers read it to tell a new file from an old one.
  bool reportExisting = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead, LPOVERLAPPED) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  auto f = pk::LookupFile(hFile);
  if (!f) return FALSE;
  if (!(f->access() & GENERIC_READ)) return Fail(ERROR_ACCESS_DENIED);
  if (!lpBuffer && nNumberOfBytesToRead) return Fail(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  auto* p = static_cast<unsigned char*>(lpBuffer);
  // Repeats short reads until the request is met or the file ends. The end is no error: asking for
  // 4096 bytes of a 100-byte file gives TRUE with 100, and the next call gives TRUE with 0.
  while (done < nNumberOfBytesToRead) {
    ssize_t n = ::read(f->fd(), p + done, nNumberOfBytesToRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
      return Fail(pk::ErrnoToError(errno));
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  auto f = pk::LookupFile(hFile);
  if (!f) return FALSE;
  if (!(f->access() & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
  if (!lpBuffer && nNumberOfBytesToWrite) return Fail(ERROR_INVALID_PARAMETER);
  bool fault = false;
  // The seam may allow fewer bytes than asked. If it allows 600 of 1000 and sets fault, 600 bytes
  // really reach the file, the count says 600, and the call then fails with ERROR_DISK_FULL, like
  // a disk that filled up midway.
  DWORD allowed = pk::WriteFaultAllowance(f->path(), nNumberOfBytesToWrite, &fault);
  DWORD done = 0;
  auto* p = static_cast<const unsigned char*>(lpBuffer);
  while (done < allowed) {
    ssize_t n = ::write(f->fd(), p + done, allowed - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A failure after some progress still reports the bytes already written, as the file pointer
      // has moved past them.
      if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
      return Fail(pk::ErrnoToError(errno));
    }
    done += static_cast<DWORD>(n);
  }
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
  if (fault) return Fail(ERROR_DISK_FULL);
  return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  auto f = pk::LookupFile(hFile);
  struct stat st;
  if (!f) return INVALID_FILE_SIZE;
  if (fstat(f->fd(), &st) != 0) {
    SetLastError(pk::ErrnoToError(errno));
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  // A size of 5368709120 (0x140000000) is returned as high 1 and low 0x40000000. Without the high
  // pointer the upper half is dropped.
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  // The low half of a real size can equal INVALID_FILE_SIZE, so the cleared error is what tells
  // such a size from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  auto f = pk::LookupFile(hFile);
  if (!f) return INVALID_SET_FILE_POINTER;
  // With a high part the two halves form one signed 64-bit number: high -1 and low -16 give
  // 0xFFFFFFFFFFFFFFF0, which is -16. The low half goes through uint32_t so that its sign does not
  // spill into the high half. Without a high part the low one is signed by itself.
  int64_t distance =
      lpDistanceToMoveHigh
          ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                 static_cast<uint32_t>(lDistanceToMove))
          : static_cast<int64_t>(lDistanceToMove);
  int64_t base;
  if (dwMoveMethod == FILE_BEGIN) {
    base = 0;
  } else if (dwMoveMethod == FILE_CURRENT) {
    base = lseek(f->fd(), 0, SEEK_CUR);
  } else if (dwMoveMethod == FILE_END) {
    struct stat st;
    base = fstat(f->fd(), &st) == 0 ? st.st_size : -1;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = base < 0 ? -1 : base + distance;
  // Checked before the pointer moves, so a refused seek leaves it in place: from 10, a distance of
  // -20 gives -10 and ERROR_NEGATIVE_SEEK. Without a high part the target stops at 0xFFFFFFFE,
  // because 0xFFFFFFFF is the failure value.
  if (base < 0 || target < 0 || (!lpDistanceToMoveHigh && target > 0xFFFFFFFELL)) {
    SetLastError(base < 0 ? ERROR_GEN_FAILURE : target < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(f->fd(), target, SEEK_SET) < 0) {
    SetLastError(pk::ErrnoToError(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  // With a high part, a target of 0x1FFFFFFFF also returns 0xFFFFFFFF; only the cleared error
  // marks it as a success.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(target);
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
  std::string host;
  DWORD e = PkResolveWindowsPath(lpFileName, nullptr, &host);
  if (e) return Fail(e);
  struct stat st;
  // lstat looks at the name itself, as unlink will, so a link whose target is gone can still be
  // deleted.
  if (lstat(host.c_str(), &st) != 0) return Fail(pk::MissingPathError(host));
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  // A handle without FILE_SHARE_DELETE keeps the file, in this process or any
  // other: unlinking it would take a running job's file away.
  if (HeldAgainstDelete(host)) return Fail(ERROR_SHARING_VIOLATION);
  if (unlink(host.c_str()) != 0) return Fail(pk::ErrnoToError(errno));
  return TRUE;
}

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  std::string src, dst;
  DWORD e = PkResolveWindowsPath(lpExistingFileName, nullptr, &src);
  if (!e) e = PkResolveWindowsPath(lpNewFileName, nullptr, &dst);
  if (e) return Fail(e);
  // Other readers may share the source during the copy, but writers may not; the target below is
  // shared with nobody. Neither descriptor enters the handle table, so both must be closed here on
  // each way out.
  int in = pk::OpenHostFile(src, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, &e, nullptr);
  if (in < 0) return Fail(e);
  int out = pk::OpenHostFile(dst, GENERIC_WRITE, 0, bFailIfExists ? CREATE_NEW : CREATE_ALWAYS, &e, nullptr);
  if (out < 0) {
    ::close(in);
    return Fail(e);
  }
  std::vector<char> buf(1 << 16);
  const std::u16string target(lpNewFileName);
  e = 0;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) e = pk::ErrnoToError(errno);
      break;
    }
    bool fault = false;
    const DWORD allowed = pk::WriteFaultAllowance(target, static_cast<DWORD>(n), &fault);
    // A write may take only part of the piece: if 40000 of 65536 bytes go out, the next round
    // starts at offset 40000. The allowed part is written before a fault is reported.
    for (ssize_t off = 0; off < static_cast<ssize_t>(allowed) && !e;) {
      ssize_t w = ::write(out, buf.data() + off, allowed - off);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) e = pk::ErrnoToError(errno);
      else off += w;
    }
    if (!e && fault) e = ERROR_DISK_FULL;
    if (e) break;
  }
  ::close(in);
  // A copy that stopped short (a full disk, say) is no copy: the part written
  // is removed, as the system's copy does, so that no one takes it for the
  // file. A device given as the target stays.
  struct stat st;
  // The file type has to be read while the descriptor is open. The close that follows can itself
  // report a failed write, and that too counts as a failed copy.
  const bool file = fstat(out, &st) == 0 && S_ISREG(st.st_mode);
  if (::close(out) != 0 && !e) e = pk::ErrnoToError(errno);
  if (e && file) ::unlink(dst.c_str());
  if (e) return Fail(e);
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  std::string from, to;
  DWORD e = PkResolveWindowsPath(lpExistingFileName, nullptr, &from);
  if (!e) e = PkResolveWindowsPath(lpNewFileName, nullptr, &to);
  if (e) return Fail(e);
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return Fail(pk::MissingPathError(from));
  // Either file held without FILE_SHARE_DELETE stays where it is, as a
  // delete would.
  if (HeldAgainstDelete(from) || HeldAgainstDelete(to)) return Fail(ERROR_SHARING_VIOLATION);
  if (lstat(to.c_str(), &st) == 0) {
    if (!(dwFlags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    // The replace flag covers files only; an existing folder under the new name is refused even
    // with it.
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  }
  // rename swaps the name in one step, so others see either the old file or the new one. It cannot
  // cross file systems; that error has no case of its own and becomes ERROR_GEN_FAILURE.
  if (::rename(from.c_str(), to.c_str()) != 0) return Fail(pk::ErrnoToError(errno));
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  std::string host;
  DWORD e = PkResolveWindowsPath(lpPathName, nullptr, &host);
  if (e) return Fail(e);
  if (mkdir(host.c_str(), 0755) != 0) {
    // EEXIST is caught here because ErrnoToError would give ERROR_FILE_EXISTS. ENOENT means that
    // the parent is missing, since mkdir makes one level only.
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : pk::ErrnoToError(errno));
  }
  return TRUE;
}

}  // extern "C"
