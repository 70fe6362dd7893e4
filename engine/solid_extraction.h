// ExtractAll and ExtractEntry for solid packages. Each group is decoded from
// its start by one thread; worker threads take the groups largest first,
// within a memory budget for their windows. The calling thread makes every
// progress call, as the members come out of their groups: 1000 when a
// member's file is begun, 1001 when it is complete and its check matches,
// 1003 with the packed bytes decoded over all groups (1002 is not given).
// After a cancel, only the entries reported begun have files.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/worker_thread.h"
#include "engine/entry_decoder.h"
#include "engine/package_archive.h"

namespace sfx {

// Decoder windows held at once at most, and so the threads that decode.
constexpr uint64_t kSolidDecodeBudget = sizeof(void*) == 4 ? uint64_t{256} << 20 : uint64_t{1} << 30;

class SolidExtraction {
 public:
  // `folder` ends in a backslash; the archive's table is loaded and its
  // callback stored.
  SolidExtraction(PackageArchive& archive, std::wstring folder);
  SolidExtraction(const SolidExtraction&) = delete;
  SolidExtraction& operator=(const SolidExtraction&) = delete;
  ~SolidExtraction();

  // Every regular entry on up to `jobs` threads; ExtractAll's result.
  int ExtractAll(int jobs);
  // Entry `index` alone (decoding its group up to it); ExtractEntry's result.
  int ExtractEntry(int index);

 private:
  struct Event {
    enum Kind { kBegin, kEnd, kPacked } kind;
    int index;
    EntryProblem problem;
    int64_t packed;  // kPacked: more packed bytes decoded
  };
  class Run;
  static void WorkerMain(void* self);
  void Work();
  void DecodeOne(int group, Run& run, DecodeBuffers& buffers);
  // Delivers on the calling thread; the workers queue.
  void Deliver(const Event& event);
  void Emit(const Event& event);

  PackageArchive& archive_;
  const std::wstring folder_;
  bool threaded_ = false;
  bool single_ = false;  // ExtractEntry: no 1000 or 1001
  bool anyFailed_ = false;
  int64_t packedTotal_ = 0;
  std::vector<int> order_;  // groups to decode, largest first
  std::vector<char> created_;   // by entry: its file was created (under the mutex)
  std::vector<char> reported_;  // by entry: its 1000 was given
  size_t next_ = 0;
  int finished_ = 0;  // workers that have left

  Mutex mutex_;
  ConditionVariable changed_;
  std::deque<Event> events_;
  bool stop_ = false;
  std::vector<WorkerThread> workers_;
};

}  // namespace sfx
