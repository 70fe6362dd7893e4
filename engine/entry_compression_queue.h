// EntryCompressionQueue: compresses a list of source files on worker threads,
// each file into its own entry data, and hands the data back to one consuming
// thread piece by piece, entry by entry, in list order. The data is byte for
// byte what the single-threaded writer produces: both go through
// CompressEntry.
//
// Memory: queued output is held up to `windowBytes` (plus one piece of
// at most 256 KiB); a worker that would go past it waits. The consumer's current
// entry may always queue one piece, so the queue always moves. Entries are
// compressed in table order, except that a large entry may go first: into
// the window when it can hold all of its output, else into a temporary file
// that the consumer copies from when it gets there (ClaimNext). At most one
// such file per worker is held at a time.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/file_layer.h"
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
    kSpillFailed, // the entry's temporary file could not be written or read
                  // back (a full temporary folder); nothing else follows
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
  // what is left of the earlier ones. An entry that went into a temporary
  // file comes back the same way, in pieces read from the file as the
  // worker writes it; a failure to read it back is a kSpillFailed piece.
  CompressedPiece Take(int index);

  // Ends the work: the workers finish their current step and leave.
  void Stop();

  // The most bytes held at once so far, queued and reserved (tests hold it
  // against `windowBytes` plus one piece).
  size_t HeldHighWater() const { return heldHighWater_.load(); }

 private:
  // An entry's data in a temporary file, written by its worker while the
  // consumer copies out what is there. Under the mutex but for the file's
  // bytes, which the worker appends past `written` and the consumer reads
  // below it.
  struct Spill {
    std::shared_ptr<File> file;  // the worker holds it too, until it is done
    int64_t written = 0;   // bytes the worker has handed over
    int64_t consumed = 0;  // source bytes behind them
    CompressedPiece::Kind end = CompressedPiece::kData;  // kData while running
    int64_t copied = 0;    // bytes the consumer has taken
    int64_t shown = 0;     // the consumed count of the last piece taken
  };
  struct Slot {
    std::deque<CompressedPiece> pieces;
    size_t bytes = 0;     // sum of pieces' byte counts
    size_t reserved = 0;  // room set aside in held_ that no piece uses yet
    std::unique_ptr<Spill> spill;  // set when the entry goes to a temporary file
  };

  class PieceSink;
  class SpillSink;
  static void RunWorker(void* queue);
  void WorkerLoop();
  // Compresses entry `index` into pieces, or into `spill` when it is open.
  void CompressEntry(int index, const std::shared_ptr<File>& spill);
  // The entry a worker takes next, -1 when none is left; `*spill` says it
  // goes to a temporary file. Under the mutex.
  int ClaimNext(bool* spill);
  // Gives back entry `index`, claimed to go to a temporary file that could
  // not be made, and makes no more of them. Under the mutex.
  void Unclaim(int index);
  // Queues `piece` for entry `index`, waiting for room in the window unless
  // the entry is the consumer's current one. False when stopped meanwhile.
  bool Push(int index, CompressedPiece piece);
  // Records how far the worker of spilled entry `index` got; `end` is kData
  // while it runs, else how it ended.
  void Publish(int index, int64_t written, int64_t consumed, CompressedPiece::Kind end);
  // The next piece of the current entry's temporary file. Called with the
  // mutex held; reads the file with it released.
  CompressedPiece TakeSpilled(Slot& slot, std::unique_lock<Mutex>& lock);
  // Drops what slot `index` holds. Under the mutex.
  void Drop(int index);
  // Adds to held_. Under the mutex.
  void Hold(size_t bytes);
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
  std::atomic<size_t> heldHighWater_{0};  // the largest held_ so far
  bool stopped_ = false; // a worker saw Stopping() and left its entry unfinished
  int spillLimit_ = 0;   // temporary files held at most at a time: one per worker
  int spillsHeld_ = 0;   // slots with a Spill
  bool canSpill_ = true; // false once a temporary file could not be made

  std::vector<WorkerThread> workers_;
};

}  // namespace sfx
