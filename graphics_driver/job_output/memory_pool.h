// The device memory pool: the account of the device's address range in which
// downloaded items are placed. It hands out offsets in 64-byte granules, tags
// each used block, keeps used blocks in order of use (the last handed out at
// the end), and when no free block is large enough gives up the neighbours of
// the first block until the request fits. It holds no device memory; it only
// computes offsets.
#pragma once

#include <cstdint>

#include "platform/win/base/win_types.h"
#include "graphics_driver/job_output/band_sink.h"

struct PoolBlock {
  uint64_t offset;
  uint32_t size;
  int16_t tagA;
  int16_t tagB;
  uint8_t tagC;
  PoolBlock* previous;
  PoolBlock* next;
};

struct MemoryPool {
  uint32_t size;  // rounded down to 64
  PoolBlock* first;
  PoolBlock* last;
};

DWORD TakePoolBlock(MemoryPool* pool, uint64_t* offset, int16_t tagB, int16_t tagA, uint8_t tagC, uint32_t n);
DWORD FindPoolPlace(MemoryPool* pool, uint64_t* offset, uint32_t n);
