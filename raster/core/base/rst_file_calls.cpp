// The system's descriptor calls for the file storages: every call retries on
// EINTR, and positions that do not fit 32 bits fail instead of wrapping.
#include "raster/core/base/rst_file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "raster/core/base/rst_context.h"

namespace {

int open_read(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int open_write(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int stat_file(const char* path, int32_t* size, bool* regular) {
  struct stat st;
  if (::stat(path, &st) != 0) return -1;
  if (st.st_size > INT32_MAX) {
    errno = EOVERFLOW;
    return -1;
  }
  *size = static_cast<int32_t>(st.st_size);
  *regular = S_ISREG(st.st_mode);
  return 0;
}

int read_some(int fd, void* buffer, unsigned int n) {
  if (n > INT_MAX) n = INT_MAX;
  ssize_t got;
  do {
    got = ::read(fd, buffer, n);
  } while (got < 0 && errno == EINTR);
  return static_cast<int>(got);
}

int write_some(int fd, const void* buffer, unsigned int n) {
  if (n > INT_MAX) n = INT_MAX;
  ssize_t put;
  do {
    put = ::write(fd, buffer, n);
  } while (put < 0 && errno == EINTR);
  return static_cast<int>(put);
}

int32_t seek(int fd, int32_t offset, int origin) {
  // A target known to fit takes one call; any other is checked after the
  // move and undone when it does not fit.
  if (origin == SEEK_SET) return static_cast<int32_t>(::lseek(fd, offset, SEEK_SET));
  off_t old = ::lseek(fd, 0, SEEK_CUR);
  if (old < 0) return -1;
  if (origin == SEEK_CUR && offset == 0) {
    if (old <= INT32_MAX) return static_cast<int32_t>(old);
    errno = EOVERFLOW;
    return -1;
  }
  off_t pos = ::lseek(fd, offset, origin);
  if (pos < 0) return -1;
  if (pos > INT32_MAX) {
    ::lseek(fd, old, SEEK_SET);
    errno = EOVERFLOW;
    return -1;
  }
  return static_cast<int32_t>(pos);
}

int close_file(int fd) {
  // A close interrupted by a signal has still released the descriptor.
  int r = ::close(fd);
  return (r < 0 && errno != EINTR) ? -1 : 0;
}

// Constant-initialised, so that a program's calls handed in while other
// libraries start up are not overwritten by this one starting.
constinit RstFileCalls g_calls{open_read, open_write, stat_file, read_some, write_some, seek, close_file};

}  // namespace

RstFileCalls rst_system_file_calls() {
  return RstFileCalls{open_read, open_write, stat_file, read_some, write_some, seek, close_file};
}

const RstFileCalls& rst_file_calls() {
  const RstFileCalls* own = rst_context().file_calls;
  return own ? *own : g_calls;
}

RstFileCalls rst_use_file_calls(const RstFileCalls& calls) {
  RstFileCalls before = g_calls;
  g_calls = calls;
  return before;
}
