// File output storage: writes, zero-filling skips and positioning over a
// descriptor.
#include "raster/core/storage/file_output_storage.h"

#include <cstdio>

#include "raster/core/storage/file_input_storage.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_file_calls.h"

bool FileOutputStorage::open(const char* path) {
  close();
  name_ = path ? path : "";
  Posix::close();
  if (!path) return false;
  descriptor_ = rst_file_calls().open_write(path);
  return descriptor_ != -1;
}

int32_t FileOutputStorage::put(int32_t byte) {
  uint8_t b = static_cast<uint8_t>(byte);
  return rst_file_calls().write(descriptor_, &b, 1) == 1 ? b : -1;
}

int32_t FileOutputStorage::write(const void* buffer, int32_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  while (done < n) {
    int w = rst_file_calls().write(descriptor_, p + done, static_cast<unsigned int>(n - done));
    if (w <= 0) break;
    done += w;
  }
  return done;
}

int32_t FileOutputStorage::skip(int32_t n) {
  if (n <= 0) return 0;
  const RstFileCalls& calls = rst_file_calls();
  int32_t old = calls.seek(descriptor_, 0, SEEK_CUR);
  if (old < 0) return 0;
  int64_t target = int64_t{old} + n;
  if (target > INT32_MAX) target = INT32_MAX;
  int32_t end = size();
  if (target <= end) {
    // Inside the data the bytes are kept: only the position moves.
    int32_t at = calls.seek(descriptor_, static_cast<int32_t>(target), SEEK_SET);
    return at < 0 ? 0 : at - old;
  }
  // Beyond the end: the last byte is written, so the file grows and the gap
  // reads as zeros.
  int32_t at = calls.seek(descriptor_, static_cast<int32_t>(target - 1), SEEK_SET);
  if (at < 0) return 0;
  uint8_t zero = 0;
  int written = calls.write(descriptor_, &zero, 1) == 1 ? 1 : 0;
  return at + written - old;
}

InputStorage* FileOutputStorage::to_input_storage() {
  FileInputStorage* in = rst_new<FileInputStorage>();
  close();
  if (in) in->open(name_);
  return in;
}
