// Input storage over a file, read through the program's descriptor calls
// (rst_file_calls.h) and a read-ahead buffer: sequential reads cost one read
// call per buffer, and positioning is bookkeeping until bytes outside the
// buffer are needed. Its size is remembered at open (input files are not changed while
// they are read), so reads and moves stop there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "raster/core/storage/input_storage.h"
#include "raster/core/storage/namable.h"
#include "raster/core/storage/posix_low_level_io.h"

class FileInputStorage : public PosixLowLevelFile, public InputStorage, public Namable {
 public:
  // Bytes asked of the file per read call; reads of at least this many bytes
  // go straight into the caller's buffer.
  static constexpr int32_t kBufferSize = 64 * 1024;
  // Bytes before the position kept when the buffer is read on.
  static constexpr int32_t kKeptBehind = 4 * 1024;

  FileInputStorage() = default;
  ~FileInputStorage() override;

  // Opens the file read-only; false, with nothing reported, when it is missing,
  // unreadable or larger than a storage can address. The path is kept either way.
  bool open(const char* path);
  bool open(const std::string& path) { return open(path.c_str()); }

  bool is_closed() const override { return PosixLowLevelFile::is_closed(); }
  void close() override;
  int32_t get() override {
    if (pos_ >= start_ && pos_ < end_) return buffer_[pos_++ - start_];
    return get_slow();
  }
  int32_t read(void* buffer, int32_t n) override;
  // -1 when closed.
  int32_t tell() const override { return is_closed() ? -1 : pos_; }
  // Distance actually moved; the target is clamped to 0..size(). 0 on failure.
  int32_t move(int32_t offset) override;
  // -1 when closed or when the file has no size (it cannot be positioned).
  int32_t size() const override { return is_closed() ? -1 : size_; }
  bool rewind() override;
  bool seek_end() override;
  // Clamped above only: a negative position fails (0, position unchanged).
  int32_t seek(int32_t position) override;
  // Clamped to the file: the (zero or negative) distance from the end.
  int32_t seek_from_end(int32_t offset) override;
  std::string name() const override { return name_; }

 private:
  int32_t get_slow();
  // Reads at the position into the buffer; the bytes that came (0 at the end
  // or on failure).
  int32_t fill();
  // Reads straight into dest at the position; the bytes that came.
  int32_t read_direct(uint8_t* dest, int32_t n);
  // Puts the descriptor at the position when it stands elsewhere.
  bool place_descriptor();
  // The range a position may take: the file, or for a file without a size
  // the bytes buffered.
  int32_t lowest() const { return size_ >= 0 ? 0 : start_; }
  int32_t highest() const { return size_ >= 0 ? size_ : end_; }
  void forget_buffer() { start_ = end_ = 0; }

  std::string name_;
  std::unique_ptr<uint8_t[]> heap_;  // kBufferSize bytes, taken at the first read
  uint8_t small_[256];               // used when the heap block cannot be had
  uint8_t* buffer_ = small_;
  int32_t capacity_ = 0;
  int32_t pos_ = 0;              // the user's position
  int32_t start_ = 0, end_ = 0;  // file bytes start_..end_ - 1 are buffered
  int32_t descriptor_at_ = -1;   // where the descriptor stands; -1 unknown
  int32_t size_ = -1;            // -1: none (not a positionable file)
};
