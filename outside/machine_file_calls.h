// The machine's file calls for the raster library's file storages: the C
// run-time's descriptor functions, so that a storage names files as the rest
// of the program does (Windows paths below the machine root), obeys the share
// rules of its other opens and answers to its file seams.
#pragma once

#include "platform/win/files/crt_io.h"
#include "raster/core/base/rst_file_calls.h"

inline RstFileCalls MachineFileCalls() {
  RstFileCalls calls{};
  calls.open_read = [](const char* path) { return _open(path, _O_RDONLY | _O_BINARY); };
  calls.open_write = [](const char* path) { return _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644); };
  calls.stat = [](const char* path, int32_t* size, bool* regular) {
    struct _stat st;
    if (_stat(path, &st) != 0) return -1;
    *size = st.st_size;
    *regular = (st.st_mode & _S_IFREG) != 0;
    return 0;
  };
  calls.read = [](int fd, void* buffer, unsigned int n) { return _read(fd, buffer, n); };
  calls.write = [](int fd, const void* buffer, unsigned int n) { return _write(fd, buffer, n); };
  calls.seek = [](int fd, int32_t offset, int origin) -> int32_t { return _lseek(fd, offset, origin); };
  calls.close = [](int fd) { return _close(fd); };
  return calls;
}

// Makes this library's storages use the machine's calls; once is enough.
inline void UseMachineFileCalls() {
  static const bool used = (rst_use_file_calls(MachineFileCalls()), true);
  (void)used;
}
