#include "engine/extraction_sync.h"

namespace sfx {

void ExtractionSync::Cancel(std::atomic<bool>& flag) {
  {
    // Stored under the lock: a waiter tests the flag under it, so it either
    // sees the flag or is already waiting when the notification comes.
    std::lock_guard<Mutex> lock(mutex_);
    flag.store(true);
  }
  changed_.NotifyAll();
}

void ExtractionSync::HoldWrites() {
  std::unique_lock<Mutex> lock(mutex_);
  held_ = true;
  changed_.Wait(lock, [&] { return writing_ == 0; });
}

void ExtractionSync::ReleaseWrites() {
  {
    std::lock_guard<Mutex> lock(mutex_);
    held_ = false;
  }
  changed_.NotifyAll();
}

ExtractionSync::Write::Write(ExtractionSync& sync) : sync_(sync) {
  std::unique_lock<Mutex> lock(sync_.mutex_);
  sync_.changed_.Wait(lock, [&] { return !sync_.held_ || sync_.cancelled_.load(); });
  ++sync_.writing_;
}

ExtractionSync::Write::~Write() {
  bool last;
  {
    std::lock_guard<Mutex> lock(sync_.mutex_);
    last = --sync_.writing_ == 0 && sync_.held_;
  }
  if (last) sync_.changed_.NotifyAll();  // HoldWrites waits for it
}

}  // namespace sfx
