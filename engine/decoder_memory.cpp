/*
 * Serves decoder memory from malloc through one stateless object, so concurrent calls need no lock
 * here.
 */
#include "engine/decoder_memory.h"

#include <cstdlib>

namespace sfx {

namespace {

class HeapMemory final : public DecoderMemory {
 public:
  // Zero bytes give null, just like a refusal.
  void* Allocate(size_t bytes) override { return bytes ? std::malloc(bytes) : nullptr; }
  void Release(void* block) override { std::free(block); }
};

}  // namespace

DecoderMemory& HeapDecoderMemory() {
  static HeapMemory heap;
  return heap;
}

}  // namespace sfx
