// The descriptor calls under the file storages. By default they are the
// system's own over host paths. A program whose file names need more (Windows
// paths below a machine root, the share rules of its other opens, its test
// seams) hands its own calls in before the first storage opens.
#pragma once

#include <cstdint>

struct RstFileCalls {
  // A descriptor, or -1.
  int (*open_read)(const char* path);
  // A descriptor of the file created or emptied for writing, or -1.
  int (*open_write)(const char* path);
  // 0 with the file's size and whether it is a plain file; -1 when it is
  // missing or larger than 2^31 - 1 bytes.
  int (*stat)(const char* path, int32_t* size, bool* regular);
  // The bytes moved, 0 at the end, -1 on failure.
  int (*read)(int fd, void* buffer, unsigned int n);
  int (*write)(int fd, const void* buffer, unsigned int n);
  // The new position (origin SEEK_SET, SEEK_CUR or SEEK_END), or -1; a
  // position past 2^31 - 1 fails and leaves the descriptor where it was.
  int32_t (*seek)(int fd, int32_t offset, int origin);
  // 0, or -1 on failure; the descriptor is released either way.
  int (*close)(int fd);
};

// The calls the storages make now: the context's in force when it has its
// own, else the process's.
const RstFileCalls& rst_file_calls();
// Makes the storages use `calls` from now on; the calls used so far are
// returned (a test puts them back).
RstFileCalls rst_use_file_calls(const RstFileCalls& calls);
// The system's own calls, the default.
RstFileCalls rst_system_file_calls();
