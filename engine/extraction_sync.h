// What other threads do to a running extraction: cancel it, or hold its
// writes while the user is asked whether to cancel. One mutex and one
// condition variable serve every wait of the extraction's threads, so that a
// cancel, a release or a finished step wakes whoever waits for it.
#pragma once
#include <atomic>
#include <mutex>

#include "common/worker_thread.h"

namespace sfx {

class ExtractionSync {
 public:
  explicit ExtractionSync(const std::atomic<bool>& cancelled) : cancelled_(cancelled) {}
  ExtractionSync(const ExtractionSync&) = delete;
  ExtractionSync& operator=(const ExtractionSync&) = delete;

  // Sets `flag` (the cancel flag given above) and wakes every waiter.
  void Cancel(std::atomic<bool>& flag);
  // Returns once no write is under way; until ReleaseWrites, every write
  // waits before it begins (a cancel lets it go on).
  void HoldWrites();
  void ReleaseWrites();

  // Around one write of an extraction thread: creating a file or writing a
  // block into it.
  class Write {
   public:
    explicit Write(ExtractionSync& sync);
    ~Write();
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;

   private:
    ExtractionSync& sync_;
  };

  // For the extraction's own waits; NotifyAll on every change they wait for.
  Mutex& mutex() { return mutex_; }
  ConditionVariable& changed() { return changed_; }

 private:
  const std::atomic<bool>& cancelled_;
  Mutex mutex_;
  ConditionVariable changed_;
  bool held_ = false;
  int writing_ = 0;  // writes under way
};

}  // namespace sfx
