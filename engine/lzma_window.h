// The LZMA SDK's decoder with the window it decodes into, owned together.
#pragma once
#include <cstdlib>

#include "engine/lzma_allocator.h"
#include "engine/package_format.h"

extern "C" {
#include "LzmaDec.h"
}

namespace sfx {

// Owns the decoder's probability tables and the window it decodes into.
class LzmaWindowDecoder {
 public:
  LzmaWindowDecoder() { LzmaDec_Construct(&state_); }
  ~LzmaWindowDecoder() {
    LzmaDec_FreeProbs(&state_, LzmaHeapAllocator());
    std::free(window_);
  }
  LzmaWindowDecoder(const LzmaWindowDecoder&) = delete;
  LzmaWindowDecoder& operator=(const LzmaWindowDecoder&) = delete;

  // False for properties the decoder does not take, or no memory.
  bool Start(const unsigned char* properties, size_t windowBytes) {
    if (LzmaDec_AllocateProbs(&state_, properties, format::kLzmaPropertiesSize,
                              LzmaHeapAllocator()) != SZ_OK)
      return false;
    window_ = static_cast<Byte*>(std::malloc(windowBytes));
    if (!window_) return false;
    state_.dic = window_;
    state_.dicBufSize = windowBytes;
    LzmaDec_Init(&state_);
    return true;
  }
  CLzmaDec& state() { return state_; }

 private:
  CLzmaDec state_;
  Byte* window_ = nullptr;
};

}  // namespace sfx
