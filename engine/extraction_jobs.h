// How many threads extraction decodes on. Each thread holds its
// DecodeBuffers and one decoder, whose window can be as large as the
// package's largest LZMA dictionary: the threads are kept within a memory
// budget, which a 32-bit process, with its 2 GiB of address space shared by
// everything it maps, keeps much smaller.
#pragma once
#include <cstdint>

namespace sfx {

struct ExtractionLimits {
  int processors = 1;
  uint64_t memoryBudget = 0;  // bytes all decoding threads together may take
};

// Budgets for a process with 32-bit and with 64-bit pointers.
constexpr uint64_t kExtractionBudget32 = uint64_t{256} << 20;
constexpr uint64_t kExtractionBudget64 = uint64_t{1} << 30;

// This process: ProcessorCount() and the budget of its pointer size.
ExtractionLimits ProcessExtractionLimits();
// A process with `pointerBytes` pointers on `processors` processors.
ExtractionLimits ExtractionLimitsFor(int processors, int pointerBytes);

// `requested` threads (0: one per processor), at most one per regular entry,
// and no more than the budget holds when each takes `decoderBytes` (the
// largest entry's DecoderBytes) besides its DecodeBuffers; at least 1.
int ExtractionJobs(int requested, int regularEntries, uint64_t decoderBytes, const ExtractionLimits& limits);

}  // namespace sfx
