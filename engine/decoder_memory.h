// Where the entry decoders take their memory: zlib's state and window, the
// LZMA decoder's tables and window. The heap by default; tests put in one
// that refuses, to see how an extraction ends when memory runs out.
#pragma once
#include <cstddef>

namespace sfx {

class DecoderMemory {
 public:
  // Null when the memory cannot be had. Called from several threads at once.
  virtual void* Allocate(size_t bytes) = 0;
  // Gives back a block from Allocate; nothing for null.
  virtual void Release(void* block) = 0;

 protected:
  ~DecoderMemory() = default;
};

// malloc and free; one shared object.
DecoderMemory& HeapDecoderMemory();

}  // namespace sfx
