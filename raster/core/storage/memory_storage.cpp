// Memory storages over a shared block list. Positions never pass the list's
// size except by writing, and writing stops at the first block that cannot be
// allocated.
#include "raster/core/storage/memory_storage.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "raster/core/base/rst_alloc.h"

namespace {

// The move both memory storages share: clamped to 0..size.
int32_t clamped_move(int32_t& position, int32_t size, int32_t offset) {
  // From position 10 with size 12, offset 5 aims at 15, stops at 12 and returns 2; offset -20 from
  // there stops at 0 and returns -12.
  if (offset == 0) return 0;
  // Summed in 64 bits, since position plus offset can leave the 32-bit range before the clamp.
  int64_t target = static_cast<int64_t>(position) + offset;
  if (target < 0) target = 0;
  if (offset > 0 && target > size) target = std::max<int64_t>(size, position);
  int32_t moved = static_cast<int32_t>(target - position);
  position = static_cast<int32_t>(target);
  return moved;
}

}  // namespace

MemoryOutputStorage::MemoryOutputStorage(int32_t block_size) : list_(MemoryBlockList::create(block_size)) {
  // A list whose count could not be allocated is gone with it: the storage
  // behaves as closed, as without a list.
}

bool MemoryOutputStorage::is_closed() const { return closed_ || !list_.get(); }

int32_t MemoryOutputStorage::size() const { return list_.get() ? list_->size() : 0; }

uint8_t* MemoryOutputStorage::block_at(int32_t position) {
  MemoryBlockList* list = list_.get();
  if (!list) return nullptr;
  int32_t index = position / list->block_size();
  // With 8192-byte blocks, position 8192 is index 1, so a list of one block gets a second. Blocks
  // added before a failure stay listed.
  while (index >= list->block_count()) {
    if (!list->add_block()) return nullptr;
  }
  return list->block(index);
}

int32_t MemoryOutputStorage::put(int32_t byte) {
  if (position_ == INT32_MAX) return -1;
  uint8_t* b = block_at(position_);
  if (!b) return -1;
  b[position_ % list_->block_size()] = static_cast<uint8_t>(byte);
  // Position and size change only after the byte is stored, so a failed put leaves both as they
  // were.
  ++position_;
  list_->raise_size(position_);
  // Masked to 0..255, so that put(-1) gives 255 and not the failure value.
  return byte & 0xFF;
}

int32_t MemoryOutputStorage::write(const void* buffer, int32_t count) {
  if (count <= 0 || !list_.get()) return 0;
  // Keeps the position within 32 bits; at INT32_MAX nothing is left to write and the result is 0.
  count = std::min(count, INT32_MAX - position_);
  const uint8_t* src = static_cast<const uint8_t*>(buffer);
  const int32_t bs = list_->block_size();
  int32_t done = 0;
  while (done < count) {
    uint8_t* b = block_at(position_);
    if (!b) break;
    int32_t offset = position_ % bs;
    // Each copy stops at a block edge: with 8192-byte blocks, 10 bytes at position 8190 go as 2,
    // then 8 into the next block.
    int32_t n = std::min(count - done, bs - offset);
    std::memcpy(b + offset, src + done, static_cast<size_t>(n));
    done += n;
    position_ += n;
    // Raised per piece, so when a later block fails, the bytes already copied still count in the
    // size.
    list_->raise_size(position_);
  }
  return done;
}

int32_t MemoryOutputStorage::skip(int32_t count) {
  if (count <= 0 || !list_.get()) return 0;
  // Existing bytes are passed over unchanged. From position 10 of size 12, skip(1000) moves 2,
  // then writes 512 and 486 zeros.
  int32_t passed = move(count);
  // What lies beyond the size is written as zeros, a block at a time.
  static const uint8_t zeros[512] = {};
  while (passed < count) {
    int32_t n = write(zeros, std::min<int32_t>(count - passed, sizeof(zeros)));
    if (n <= 0) break;
    passed += n;
  }
  return passed;
}

bool MemoryOutputStorage::rewind() {
  position_ = 0;
  return true;
}

bool MemoryOutputStorage::seek_end() {
  position_ = size();
  return true;
}

int32_t MemoryOutputStorage::move(int32_t offset) { return clamped_move(position_, size(), offset); }

InputStorage* MemoryOutputStorage::to_input_storage() {
  // The new storage holds the same list, so no bytes are copied, and it starts at position 0.
  // close() only sets a flag and leaves the blocks in place.
  InputStorage* in = list_.get() ? rst_new<MemoryInputStorage>(list_) : nullptr;
  close();
  return in;
}

MemoryInputStorage::MemoryInputStorage(const MemoryBlockListPtr& list) : list_(list) {}

bool MemoryInputStorage::is_closed() const { return closed_ || !list_.get(); }

int32_t MemoryInputStorage::size() const { return list_.get() ? list_->size() : 0; }

int32_t MemoryInputStorage::get() {
  // Without a list size() is 0, so this test also guards the uses of list_ below.
  if (position_ >= size()) return -1;
  const int32_t bs = list_->block_size();
  int32_t byte = list_->block(position_ / bs)[position_ % bs];
  ++position_;
  return byte;
}

int32_t MemoryInputStorage::read(void* buffer, int32_t count) {
  if (count <= 0 || position_ >= size()) return 0;
  count = std::min(count, size() - position_);
  uint8_t* dst = static_cast<uint8_t*>(buffer);
  const int32_t bs = list_->block_size();
  int32_t done = 0;
  while (done < count) {
    int32_t offset = position_ % bs;
    int32_t n = std::min(count - done, bs - offset);
    // The block exists for positions below size, because writing raises size only after its copy.
    std::memcpy(dst + done, list_->block(position_ / bs) + offset, static_cast<size_t>(n));
    done += n;
    position_ += n;
  }
  return done;
}

int32_t MemoryInputStorage::move(int32_t offset) { return clamped_move(position_, size(), offset); }

bool MemoryInputStorage::rewind() {
  position_ = 0;
  return true;
}

bool MemoryInputStorage::seek_end() {
  position_ = size();
  return true;
}
