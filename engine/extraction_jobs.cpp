/*
 * Turns the processor count and pointer size into limits, then cuts the wished number of threads
 * down to them.
 */
#include "engine/extraction_jobs.h"

#include <algorithm>

#include "common/worker_thread.h"
#include "engine/entry_decoder.h"

namespace sfx {

ExtractionLimits ExtractionLimitsFor(int processors, int pointerBytes) {
  return {processors, pointerBytes <= 4 ? kExtractionBudget32 : kExtractionBudget64};
}

ExtractionLimits ProcessExtractionLimits() {
  return ExtractionLimitsFor(ProcessorCount(), static_cast<int>(sizeof(void*)));
}

int ExtractionJobs(int requested, int regularEntries, uint64_t decoderBytes, const ExtractionLimits& limits) {
  int64_t jobs = requested > 0 ? requested : limits.processors;
  jobs = std::min<int64_t>(jobs, regularEntries);
  // Both blocks count at full size, 512 KiB a thread: with 64 MiB decoders a 256 MiB budget holds
  // 3 threads, not 4.
  const uint64_t perJob = decoderBytes + 2 * DecodeBuffers::kBlockBytes;
  jobs = std::min<int64_t>(jobs, static_cast<int64_t>(limits.memoryBudget / perJob));
  return static_cast<int>(std::max<int64_t>(jobs, 1));
}

}  // namespace sfx
