// File input storage: buffered byte and block reads and positioning over a
// descriptor.
#include "raster/core/storage/file_input_storage.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <new>

#include "raster/core/base/rst_file_calls.h"

FileInputStorage::~FileInputStorage() = default;

bool FileInputStorage::open(const char* path) {
  close();
  name_ = path ? path : "";
  const RstFileCalls& calls = rst_file_calls();
  int32_t size = 0;
  bool regular = false;
  if (!path || calls.stat(path, &size, &regular) != 0) return false;  // missing, or too large to address
  descriptor_ = calls.open_read(path);
  if (descriptor_ == -1) return false;
  descriptor_at_ = 0;
  if (regular) {
    size_ = size;
  } else {
    // Anything else is positioned if a seek learns its size, and otherwise
    // read as it comes (a pipe).
    int32_t end = calls.seek(descriptor_, 0, SEEK_END);
    size_ = end >= 0 ? end : -1;
    descriptor_at_ = end >= 0 ? end : 0;
  }
  return true;
}

void FileInputStorage::close() {
  PosixLowLevelFile::close();
  pos_ = 0;
  forget_buffer();
  descriptor_at_ = -1;
  size_ = -1;
}

int32_t FileInputStorage::get_slow() {
  if (fill() <= 0) return -1;
  return buffer_[pos_++ - start_];
}

int32_t FileInputStorage::read(void* buffer, int32_t n) {
  if (n <= 0 || is_closed()) return 0;
  uint8_t* dest = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < n) {
    if (pos_ >= start_ && pos_ < end_) {
      int32_t k = std::min(end_ - pos_, n - done);
      std::memcpy(dest + done, buffer_ + (pos_ - start_), static_cast<size_t>(k));
      pos_ += k;
      done += k;
      continue;
    }
    // Large reads skip the buffer; a short read is followed by another call.
    if (n - done >= kBufferSize) {
      int32_t got = read_direct(dest + done, n - done);
      if (got <= 0) break;
      done += got;
    } else if (fill() <= 0) {
      break;
    }
  }
  return done;
}

int32_t FileInputStorage::move(int32_t offset) {
  if (is_closed()) return 0;
  int64_t target = int64_t{pos_} + offset;
  target = std::clamp<int64_t>(target, lowest(), std::max(highest(), pos_));
  int32_t moved = static_cast<int32_t>(target - pos_);
  pos_ = static_cast<int32_t>(target);
  return moved;
}

bool FileInputStorage::rewind() {
  if (is_closed() || lowest() > 0) return false;
  pos_ = 0;
  return true;
}

bool FileInputStorage::seek_end() {
  if (is_closed() || size_ < 0) return false;
  pos_ = size_;
  return true;
}

int32_t FileInputStorage::seek(int32_t position) {
  if (is_closed() || position < lowest()) return 0;
  pos_ = std::min(position, highest());
  return pos_;
}

int32_t FileInputStorage::seek_from_end(int32_t offset) {
  if (!seek_end()) return 0;
  return move(std::min(offset, 0));
}

int32_t FileInputStorage::fill() {
  if (is_closed()) return 0;
  if (!capacity_) {
    // A plain allocation: the library's counted one is for what it reports.
    heap_.reset(new (std::nothrow) uint8_t[kBufferSize]);
    buffer_ = heap_ ? heap_.get() : small_;
    capacity_ = heap_ ? kBufferSize : static_cast<int32_t>(sizeof small_);
  }
  // Reading on from the buffer's end keeps its last bytes, so that a step
  // back over the edge stays inside the buffer.
  int32_t kept = 0;
  if (pos_ == end_ && end_ > start_) kept = std::min({end_ - start_, kKeptBehind, capacity_ / 2});
  int32_t want = capacity_ - kept;
  if (size_ >= 0) want = std::min(want, size_ - pos_);
  if (want <= 0) return 0;
  if (kept > 0) {
    std::memmove(buffer_, buffer_ + (end_ - kept - start_), static_cast<size_t>(kept));
    start_ = end_ - kept;
  } else {
    start_ = end_ = pos_;
  }
  if (!place_descriptor()) return 0;
  descriptor_at_ = -1;  // unknown until the call comes back
  int32_t got = read_some(descriptor_, buffer_ + kept, want);
  if (got <= 0) return 0;
  end_ = pos_ + got;
  descriptor_at_ = end_;
  return got;
}

int32_t FileInputStorage::read_direct(uint8_t* dest, int32_t n) {
  if (size_ >= 0) n = std::min(n, size_ - pos_);
  if (n <= 0 || !place_descriptor()) return 0;
  descriptor_at_ = -1;
  int32_t got = read_some(descriptor_, dest, n);
  if (got <= 0) return 0;
  pos_ += got;
  descriptor_at_ = pos_;
  return got;
}

bool FileInputStorage::place_descriptor() {
  if (descriptor_at_ == pos_) return true;
  descriptor_at_ = rst_file_calls().seek(descriptor_, pos_, SEEK_SET);
  return descriptor_at_ == pos_;
}
