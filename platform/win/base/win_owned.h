// Owning holders of blocks from the global memory functions and private heaps:
// a block that passes between functions of one module is held by one of these,
// so that every path out frees it. A block handed on to a caller that frees it
// itself leaves its holder through release().
#pragma once

#include <memory>

#include "platform/win/base/win_memory.h"

namespace pk {

// Frees a GlobalAlloc block (fixed: the handle is the address).
struct GlobalBlockFree {
  void operator()(void* block) const {
    if (block) GlobalFree(block);
  }
};
template <class T>
using GlobalPtr = std::unique_ptr<T, GlobalBlockFree>;

// A new zeroed GlobalAlloc block of `bytes` held as T (sizeof(T) by default);
// empty when memory runs out.
template <class T>
GlobalPtr<T> GlobalNew(SIZE_T bytes = sizeof(T)) {
  return GlobalPtr<T>(static_cast<T*>(GlobalAlloc(GPTR, bytes)));
}

// Frees a block of the heap it was taken from.
struct HeapBlockFree {
  HANDLE heap = nullptr;
  void operator()(void* block) const {
    if (block && heap) HeapFree(heap, 0, block);
  }
};
template <class T>
using HeapPtr = std::unique_ptr<T, HeapBlockFree>;

// A new zeroed block of `bytes` from `heap` held as T; empty when the heap
// has no room.
template <class T>
HeapPtr<T> HeapNew(HANDLE heap, SIZE_T bytes = sizeof(T)) {
  return HeapPtr<T>(static_cast<T*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes)), HeapBlockFree{heap});
}

// Holds a record that its own Free function takes apart (FreeX(X*)).
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* record) const {
    if (record) Free(record);
  }
};
template <class T, auto Free>
using OwnedRecord = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace pk
