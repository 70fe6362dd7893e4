// A zero-filled block from a Win32 heap, freed with HeapFree on the heap it
// came from. The process start takes its heap as a parameter (normally the
// process heap) so that a test can hand it a small fixed heap that runs out.
#pragma once
#include <windows.h>

#include <cstddef>

namespace sfx {

class HeapBlock {
 public:
  HeapBlock() = default;
  // An empty block (get() == nullptr) when the heap cannot supply `bytes`.
  static HeapBlock Allocate(HANDLE heap, size_t bytes) {
    HeapBlock block;
    block.heap_ = heap;
    block.data_ = HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes);
    return block;
  }
  HeapBlock(HeapBlock&& other) noexcept : heap_(other.heap_), data_(other.data_) {
    other.data_ = nullptr;
  }
  HeapBlock& operator=(HeapBlock&& other) noexcept {
    if (this != &other) {
      Free();
      heap_ = other.heap_;
      data_ = other.data_;
      other.data_ = nullptr;
    }
    return *this;
  }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  ~HeapBlock() { Free(); }

  void* get() const { return data_; }
  template <typename T>
  T* as() const {
    return static_cast<T*>(data_);
  }
  explicit operator bool() const { return data_ != nullptr; }

  void Free() {
    if (data_ != nullptr) HeapFree(heap_, 0, data_);
    data_ = nullptr;
  }

 private:
  HANDLE heap_ = nullptr;
  void* data_ = nullptr;
};

}  // namespace sfx
