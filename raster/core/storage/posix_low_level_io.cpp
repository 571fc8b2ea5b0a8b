// Descriptor-level reading, closing and positioning of the file storages.
#include "raster/core/storage/posix_low_level_io.h"

#include <cstdio>

#include "raster/core/base/rst_file_calls.h"
#include "raster/core/base/rst_status_context.h"

int32_t PosixLowLevelIO::read(int descriptor, void* buffer, int32_t n) {
  if (n <= 0) return 0;
  uint8_t* p = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  // One call may give fewer bytes than asked: 100 may arrive as 60, then 40. An error after the 60
  // is reported, yet the result is still 60.
  while (done < n) {
    int r = rst_file_calls().read(descriptor, p + done, static_cast<unsigned int>(n - done));
    if (r <= 0) {
      if (r == -1) rst_report(RstCode::io_failure, rst_where<kReport, "read()">);
      break;
    }
    done += r;
  }
  return done;
}

int32_t PosixLowLevelIO::read_some(int descriptor, void* buffer, int32_t n) {
  if (n <= 0) return 0;
  int r = rst_file_calls().read(descriptor, buffer, static_cast<unsigned int>(n));
  if (r == -1) rst_report(RstCode::io_failure, rst_where<kReport, "read()">);
  return r < 0 ? -1 : r;
}

PosixLowLevelFile::~PosixLowLevelFile() { close(); }

void PosixLowLevelFile::close() {
  if (descriptor_ != -1) {
    rst_file_calls().close(descriptor_);
    // Forgetting the number makes a later close(), such as the destructor's, do nothing; the
    // system may have reused it for another file by then.
    descriptor_ = -1;
  }
}

template <class F>
int32_t PosixStorage<F>::tell() const {
  return rst_file_calls().seek(this->descriptor_, 0, SEEK_CUR);
}

template <class F>
int32_t PosixStorage<F>::size() const {
  // A failed measurement is -1, which remember_size() stores as unknown, so the next call seeks
  // again.
  if (known_size_ >= 0) return known_size_;
  const RstFileCalls& calls = rst_file_calls();
  int32_t here = calls.seek(this->descriptor_, 0, SEEK_CUR);
  int32_t end = calls.seek(this->descriptor_, 0, SEEK_END);
  // Measuring moved the descriptor to the end, so its position is put back.
  if (here >= 0) calls.seek(this->descriptor_, here, SEEK_SET);
  return end;
}

template <class F>
int32_t PosixStorage<F>::move(int32_t offset) {
  if (offset == 0) return 0;
  int32_t old = tell();
  if (old < 0) return 0;
  int64_t target = int64_t{old} + offset;
  if (target < 0) target = 0;
  int32_t n = size();
  // A forward move from beyond the end stays put: at 100 in a 50-byte file it gives 0. A failed
  // size() of -1 also gives 0.
  if (target > n) target = n < old ? old : n;
  if (rst_file_calls().seek(this->descriptor_, static_cast<int32_t>(target), SEEK_SET) < 0) return 0;
  return static_cast<int32_t>(target - old);
}

template <class F>
bool PosixStorage<F>::rewind() {
  return rst_file_calls().seek(this->descriptor_, 0, SEEK_SET) == 0;
}

template <class F>
bool PosixStorage<F>::seek_end() {
  return rst_file_calls().seek(this->descriptor_, 0, SEEK_END) != -1;
}

// The member bodies are in this file and the header declares this instance extern, so another base
// class needs its own line here.
template class PosixStorage<PosixLowLevelFile>;
