// Byte-array storages: every operation stays inside begin..end; counts are cut
// to what the array holds.
#include "raster/core/storage/byte_array_storage.h"

#include <cstring>
#include <new>

#include "raster/core/base/rst_alloc.h"

namespace {

// Clamps a signed move from `current` to the range begin..end.
int32_t clamp_move(const uint8_t* begin, const uint8_t* current, const uint8_t* end, int32_t offset) {
  // Positions are widened to 64 bits so that adding a large offset cannot wrap. In a 16-byte array
  // at position 10, a move of 20 is cut to 6 and a move of -15 to -10.
  int64_t pos = current - begin;
  int64_t target = pos + offset;
  if (target < 0) target = 0;
  if (target > end - begin) target = end - begin;
  return static_cast<int32_t>(target - pos);
}

}  // namespace

ByteArrayInputStorage::ByteArrayInputStorage(const void* address, int32_t length)
    : data_(static_cast<const uint8_t*>(address)), length_(length < 0 ? 0 : length) {
  // A null address with a positive length gets no range, so no end pointer is computed from null.
  // Null with length 0 is accepted as an empty array.
  if (data_ || length_ == 0) {
    current_ = begin_ = data_;
    end_ = data_ ? data_ + length_ : data_;
  }
}

ByteArrayInputStorage::ByteArrayInputStorage(const uint8_t* first, const uint8_t* one_past_last)
    : ByteArrayInputStorage(first, static_cast<int32_t>(one_past_last > first ? one_past_last - first : 0)) {}

ByteArrayInputStorage::ByteArrayInputStorage(const std::vector<uint8_t>& bytes) {
  // Counts and positions are int32_t, so a longer vector is cut to INT32_MAX bytes.
  size_t n = bytes.size() > INT32_MAX ? INT32_MAX : bytes.size();
  uint8_t* copy = static_cast<uint8_t*>(rst_malloc(n));
  // A constructor has no result to return, so create_input() detects this failure through
  // is_closed().
  if (!copy) return;
  // An empty vector may give a null data(), which memcpy must not receive even for zero bytes.
  if (n) std::memcpy(copy, bytes.data(), n);
  data_ = copy;
  length_ = static_cast<int32_t>(n);
  owns_ = true;
  current_ = begin_ = data_;
  end_ = data_ + n;
}

ByteArrayInputStorage::~ByteArrayInputStorage() {
  close();
  // close() leaves data_ alone, so an owned copy lives until destruction even when the storage was
  // closed earlier.
  if (owns_) rst_free(const_cast<uint8_t*>(data_));
}

// With all three pointers null the remaining count is 0: get() returns -1, while read(), skip()
// and move() return 0.
void ByteArrayInputStorage::close() { current_ = begin_ = end_ = nullptr; }

int32_t ByteArrayInputStorage::get() {
  if (current_ >= end_) return -1;
  return *current_++;
}

int32_t ByteArrayInputStorage::read(void* buffer, int32_t count) {
  // The cut comes before the sign test, so one test handles a negative count, the end of the array
  // and a closed storage, and memcpy sees only positive sizes.
  if (count > end_ - current_) count = static_cast<int32_t>(end_ - current_);
  if (count <= 0) return 0;
  std::memcpy(buffer, current_, static_cast<size_t>(count));
  current_ += count;
  return count;
}

int32_t ByteArrayInputStorage::skip(int32_t count) {
  if (count > end_ - current_) count = static_cast<int32_t>(end_ - current_);
  if (count <= 0) return 0;
  current_ += count;
  return count;
}

// Returns the distance really moved, which is shorter than offset when an end of the array is hit.
int32_t ByteArrayInputStorage::move(int32_t offset) {
  int32_t d = clamp_move(begin_, current_, end_, offset);
  current_ += d;
  return d;
}

bool ByteArrayInputStorage::rewind() {
  current_ = begin_;
  return true;
}

bool ByteArrayInputStorage::seek_end() {
  current_ = end_;
  return true;
}

int32_t ByteArrayInputStorage::seek(int32_t position) {
  if (position < 0) position = 0;
  if (position > end_ - begin_) position = static_cast<int32_t>(end_ - begin_);
  current_ = begin_ + position;
  return position;
}

int32_t ByteArrayInputStorage::seek_from_end(int32_t offset) {
  if (offset > 0) offset = 0;
  // begin_ - end_ is minus the array size: in 16 bytes an offset of -20 becomes -16 and lands on
  // the first byte. Positive offsets were already cut to 0, the end.
  if (offset < begin_ - end_) offset = static_cast<int32_t>(begin_ - end_);
  current_ = end_ + offset;
  return offset;
}

ByteArrayOutputStorage::ByteArrayOutputStorage(void* address, int32_t length) {
  uint8_t* data = static_cast<uint8_t*>(address);
  if (!data && length > 0) return;
  current_ = begin_ = data;
  end_ = data ? data + (length < 0 ? 0 : length) : data;
}

void ByteArrayOutputStorage::close() { current_ = begin_ = end_ = nullptr; }

int32_t ByteArrayOutputStorage::put(int32_t byte) {
  if (current_ >= end_) return -1;
  *current_++ = static_cast<uint8_t>(byte);
  // The mask keeps a stored byte apart from the -1 of a full array: put(-1) stores 0xFF and
  // returns 255.
  return byte & 0xFF;
}

int32_t ByteArrayOutputStorage::write(const void* buffer, int32_t count) {
  // A write that does not fit is done in part: 10 bytes with 4 left stores 4 and returns 4.
  if (count > end_ - current_) count = static_cast<int32_t>(end_ - current_);
  if (count <= 0) return 0;
  std::memcpy(current_, buffer, static_cast<size_t>(count));
  current_ += count;
  return count;
}

int32_t ByteArrayOutputStorage::skip(int32_t count) {
  if (count > end_ - current_) count = static_cast<int32_t>(end_ - current_);
  if (count <= 0) return 0;
  // Skipped bytes are not written and keep their present values.
  current_ += count;
  return count;
}

bool ByteArrayOutputStorage::rewind() {
  current_ = begin_;
  return true;
}

bool ByteArrayOutputStorage::seek_end() {
  current_ = end_;
  return true;
}

int32_t ByteArrayOutputStorage::move(int32_t offset) {
  int32_t d = clamp_move(begin_, current_, end_, offset);
  current_ += d;
  return d;
}

int32_t ByteArrayOutputStorage::seek(int32_t position) {
  if (position < 0) position = 0;
  if (position > end_ - begin_) position = static_cast<int32_t>(end_ - begin_);
  current_ = begin_ + position;
  return position;
}

int32_t ByteArrayOutputStorage::seek_from_end(int32_t offset) {
  if (offset > 0) offset = 0;
  if (offset < begin_ - end_) offset = static_cast<int32_t>(begin_ - end_);
  current_ = end_ + offset;
  return offset;
}

InputStorage* ByteArrayOutputStorage::to_input_storage() {
  // The input must be made before close(), which clears begin_. It reads the same memory without a
  // copy, so the array has to outlive it. This storage ends up closed even when the allocation
  // fails.
  InputStorage* in = rst_new<ByteArrayInputStorage>(begin_, size());
  close();
  return in;
}

InputStorage* ByteArrayInputSource::create_input() const {
  ByteArrayInputStorage* in =
      bytes ? rst_new<ByteArrayInputStorage>(*bytes) : rst_new<ByteArrayInputStorage>(address, length);
  // Only the vector form copies, so only there does a closed result mean that memory ran out. An
  // input over address is returned as it is.
  if (in && bytes && in->is_closed()) {
    delete in;
    return nullptr;
  }
  return in;
}
