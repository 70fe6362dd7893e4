// The heap allocator that the LZMA SDK's encoder and decoder take for their
// tables and windows.
#pragma once
#include <cstdlib>

extern "C" {
#include "Types.h"
}

namespace sfx {

inline ISzAlloc* LzmaHeapAllocator() {
  static ISzAlloc allocator = {
      [](void*, size_t size) { return size ? std::malloc(size) : nullptr; },
      [](void*, void* address) { std::free(address); }};
  return &allocator;
}

}  // namespace sfx
