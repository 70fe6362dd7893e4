// EntryCompressionQueue: compresses a list of source files on worker threads,
// each file into its own entry data, and hands the data back to one consuming
// thread piece by piece, entry by entry, in list order. The data is byte for
// byte what the single-threaded writer produces: both go through
// CompressEntry.
//
// Memory: queued output is held up to `windowBytes` (plus one piece of
// at most 256 KiB); a worker that would go past it waits. The consumer's current
// entry may always queue one piece, so the queue always moves. Entries are
// compressed in table order, except that a large entry may go first when the
// window can hold all of its output (ClaimNext).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/worker_thread.h"
#include "engine/package_format.h"

namespace sfx {

// The number of threads for `jobs`: one per processor for 0, else `jobs`.
int ResolveJobs(int jobs);

struct CompressedPiece {
  enum Kind {
    kOpened,      // the source is open; sourceLength is its length
    kData,        // bytes of the stream; consumed says how far the source was read
    kEnd,         // the stream is complete (bytes may hold its last part)
    kCannotOpen,  // the source cannot be opened; nothing else follows
    kFailed,      // the compressor failed; nothing else follows
    kReadFailed,  // the source could not be read, or grew past what the format
                  // holds; nothing else follows
    kStopped,     // the queue was stopped or cancelled; nothing else follows
  };
  Kind kind = kStopped;
  std::vector<unsigned char> bytes;
  int64_t consumed = 0;      // source bytes compressed so far (kData, kEnd)
  int64_t sourceLength = 0;  // kOpened only
};

class EntryCompressionQueue {
 public:
  // Starts up to `jobs` workers over `sources`, compressing with `method`.
  // `sizes` are the sources' lengths as measured before (they order the
  // work, not the output). The workers stop early when `*cancelled` becomes
  // true (the pointer must outlive the queue).
  EntryCompressionQueue(std::vector<std::wstring> sources, std::vector<int64_t> sizes,
                        format::EntryMethod method, int jobs, size_t windowBytes,
                        const std::atomic<bool>* cancelled);
  ~EntryCompressionQueue();  // stops and joins the workers
  EntryCompressionQueue(const EntryCompressionQueue&) = delete;
  EntryCompressionQueue& operator=(const EntryCompressionQueue&) = delete;

  // How many workers run; 0 when no thread could be started.
  int Workers() const { return static_cast<int>(workers_.size()); }

  // Blocks until the next piece of entry `index` is there. `index` never
  // goes down from one call to the next; moving on to a later entry drops
  // what is left of the earlier ones.
  CompressedPiece Take(int index);

  // Ends the work: the workers finish their current step and leave.
  void Stop();

 private:
  struct Slot {
    std::deque<CompressedPiece> pieces;
    size_t bytes = 0;     // sum of pieces' byte counts
    size_t reserved = 0;  // room set aside in held_ that no piece uses yet
  };

  class PieceSink;
  static void RunWorker(void* queue);
  void WorkerLoop();
  void CompressEntry(int index);
  // The entry a worker takes next, -1 when none is left. Under the mutex.
  int ClaimNext();
  // Queues `piece` for entry `index`, waiting for room in the window unless
  // the entry is the consumer's current one. False when stopped meanwhile.
  bool Push(int index, CompressedPiece piece);
  bool Stopping() const { return stop_.load() || cancelled_->load(); }

  const std::vector<std::wstring> sources_;
  std::vector<int64_t> sizes_;
  const format::EntryMethod method_;
  const size_t windowBytes_;
  const std::atomic<bool>* const cancelled_;
  std::atomic<bool> stop_{false};

  Mutex mutex_;
  ConditionVariable pieceReady_;  // the consumer waits here
  ConditionVariable roomFreed_;   // workers wait here
  std::vector<Slot> slots_;
  int head_ = 0;         // the consumer's current entry
  int nextClaim_ = 0;    // the first entry in table order no worker has taken
  std::vector<bool> claimed_;
  size_t held_ = 0;      // bytes queued in all slots, and reserved room
  bool stopped_ = false; // a worker saw Stopping() and left its entry unfinished

  std::vector<WorkerThread> workers_;
};

}  // namespace sfx
