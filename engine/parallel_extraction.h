// ExtractAll on several threads. Worker threads decode the regular entries,
// each into its own file, taking them in extraction order (last entry
// first); the calling thread reports them to the progress callback in that
// same order, each between its 1000 and 1001, as if it decoded them itself.
// Memory stays bounded: every worker holds one set of decode buffers and one
// decoder (their number is kept within a budget, engine/extraction_jobs.h),
// and workers run at most a few entries ahead of the one being reported.
// Every wait here is on the archive's ExtractionSync, so that a Cancel from
// any thread wakes it; a caller that holds the writes (a question on the
// screen) stops the workers before their next write.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/worker_thread.h"
#include "engine/package_archive.h"

namespace sfx {

class ParallelExtraction {
 public:
  // `folder` ends in a backslash; the archive's table is loaded and its
  // callback stored.
  ParallelExtraction(PackageArchive& archive, std::wstring folder);
  ParallelExtraction(const ParallelExtraction&) = delete;
  ParallelExtraction& operator=(const ParallelExtraction&) = delete;
  ~ParallelExtraction();

  // Starts up to `threads` workers; false when none could be started.
  bool Start(int threads);
  // Reports every entry on the calling thread, waits for the workers and
  // returns ExtractAll's result.
  int Run();

 private:
  struct Slot {
    bool regular = false;
    bool claimed = false;
    bool done = false;
    EntryProblem problem = EntryProblem::kNone;
    int64_t consumed = 0;  // compressed bytes decoded so far
    int follows = -1;      // an entry of the same file name that must be written first
  };
  static void WorkerMain(void* self);
  void Work();
  void SkipToRegular(int index);
  bool MayClaim() const;
  void Stop();
  void RemoveFilesNotBegun(int firstNotBegun);

  PackageArchive& archive_;
  const std::wstring folder_;
  std::vector<Slot> slots_;  // by entry index
  std::vector<WorkerThread> workers_;
  size_t lookahead_ = 0;  // entries a worker may claim beyond the one reported

  // The archive's, so that Cancel wakes every wait below.
  Mutex& mutex_;
  ConditionVariable& changed_;  // any slot, the reported entry, stop_ or the cancel flag
  int nextClaim_ = 0;          // entry index the next claim takes, counting down
  int reporting_ = 0;          // entry index the calling thread reports
  bool stop_ = false;
};

}  // namespace sfx
