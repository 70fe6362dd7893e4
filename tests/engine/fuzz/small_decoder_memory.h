// The fuzz targets' decoder memory: blocks up to 64 KiB from the heap, larger
// ones refused, as a process short of memory would refuse them. Any input
// may declare a window of up to 64 MiB; taking and clearing such windows
// for every input would slow the fuzzer to a crawl, while the decoding paths
// behind a small window and behind a refused one are the same for every size.
#pragma once
#include <stdlib.h>

#include "engine/decoder_memory.h"

namespace fuzz {

class SmallDecoderMemory : public sfx::DecoderMemory {
 public:
  static constexpr size_t kLargestBlock = size_t{64} << 10;
  void* Allocate(size_t bytes) override { return bytes <= kLargestBlock ? sfx::HeapDecoderMemory().Allocate(bytes) : nullptr; }
  void Release(void* block) override { sfx::HeapDecoderMemory().Release(block); }
};

}  // namespace fuzz
