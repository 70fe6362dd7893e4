#include "engine/parallel_extraction.h"

#include <vector>

#include "common/upcase.h"
#include "engine/entry_decoder.h"
#include "engine/entry_names.h"

namespace sfx {

namespace {

// Entries a worker may decode beyond the one being reported, per worker.
constexpr size_t kLookaheadPerWorker = 8;

// Two entry names that the file system takes for the same file: letters
// compared as NTFS compares them, either separator.
std::u16string FileKey(const std::wstring& name) {
  std::u16string key;
  key.reserve(name.size());
  for (wchar_t c : name) {
    const char16_t unit = c == L'/' ? u'\\' : static_cast<char16_t>(c);
    key.push_back(UpcaseUnit(unit));
  }
  return key;
}

}  // namespace

ParallelExtraction::ParallelExtraction(PackageArchive& archive, std::wstring folder)
    : archive_(archive),
      folder_(std::move(folder)),
      mutex_(archive.sync_.mutex()),
      changed_(archive.sync_.changed()) {
  const int count = archive_.GetEntryCount();
  slots_.resize(static_cast<size_t>(count));
  // Entries that write the same file are decoded one after the other, in
  // extraction order (the last entry first), so that the file ends as one
  // thread would leave it: each follows the nearest later entry of its file.
  // A package holds at most kMaxEntries, so a plain scan finds it.
  std::vector<std::u16string> keys(static_cast<size_t>(count));
  for (int k = count - 1; k >= 0; --k) {
    Slot& slot = slots_[static_cast<size_t>(k)];
    slot.regular = IsRegularEntryName(archive_.Entry(k).name);
    if (!slot.regular) continue;
    const std::u16string& key = keys[static_cast<size_t>(k)] = FileKey(archive_.Entry(k).name);
    for (int later = k + 1; later < count && slot.follows < 0; ++later)
      if (slots_[static_cast<size_t>(later)].regular && keys[static_cast<size_t>(later)] == key)
        slot.follows = later;
  }
  reporting_ = count - 1;
  SkipToRegular(count - 1);
}

// nextClaim_ = the first regular entry at or before `index`, or -1.
void ParallelExtraction::SkipToRegular(int index) {
  while (index >= 0 && !slots_[static_cast<size_t>(index)].regular) --index;
  nextClaim_ = index;
}

ParallelExtraction::~ParallelExtraction() { Stop(); }

bool ParallelExtraction::Start(int threads) {
  lookahead_ = kLookaheadPerWorker * static_cast<size_t>(threads);
  workers_.reserve(static_cast<size_t>(threads));
  for (int i = 0; i < threads; ++i) {
    WorkerThread worker;
    if (!worker.Start(&ParallelExtraction::WorkerMain, this)) break;
    workers_.push_back(std::move(worker));
  }
  return !workers_.empty();
}

void ParallelExtraction::WorkerMain(void* self) { static_cast<ParallelExtraction*>(self)->Work(); }

// Under the lock: the next regular entry may be taken now.
bool ParallelExtraction::MayClaim() const {
  if (reporting_ - nextClaim_ >= static_cast<int>(lookahead_)) return false;
  const Slot& slot = slots_[static_cast<size_t>(nextClaim_)];
  return slot.follows < 0 || slots_[static_cast<size_t>(slot.follows)].done;
}

void ParallelExtraction::Work() {
  DecodeBuffers buffers;
  for (;;) {
    int index;
    {
      std::unique_lock<Mutex> lock(mutex_);
      changed_.Wait(lock, [&] { return stop_ || archive_.IsCancelled() || nextClaim_ < 0 || MayClaim(); });
      if (stop_ || archive_.IsCancelled() || nextClaim_ < 0) {
        // Whoever waits for this worker finds it gone.
        changed_.NotifyAll();
        return;
      }
      index = nextClaim_;
      slots_[static_cast<size_t>(index)].claimed = true;
      SkipToRegular(index - 1);
    }
    Slot& slot = slots_[static_cast<size_t>(index)];
    DecodeProgressFn progress([&](int64_t consumed) {
      std::lock_guard<Mutex> lock(mutex_);
      slot.consumed = consumed;
      changed_.NotifyAll();
    });
    const EntryProblem problem = archive_.ExtractEntryTo(index, folder_, buffers, &progress);
    std::lock_guard<Mutex> lock(mutex_);
    slot.problem = problem;
    slot.done = true;
    changed_.NotifyAll();
  }
}

int ParallelExtraction::Run() {
  const ProgressCallback callback = archive_.storedCallback_;
  void* const context = archive_.storedContext_;
  bool anyFailed = false;
  int64_t packedAfter = 0;  // compressed sizes of the entries after k
  int k = archive_.GetEntryCount() - 1;
  for (; k >= 0 && !archive_.IsCancelled(); --k) {
    const PackageEntry& entry = archive_.Entry(k);
    if (callback) callback(kProgressEntryStart, &entry, context);
    Slot& slot = slots_[static_cast<size_t>(k)];
    if (slot.regular) {
      {
        std::lock_guard<Mutex> lock(mutex_);
        reporting_ = k;
        changed_.NotifyAll();
      }
      int64_t reported = 0;
      for (;;) {
        bool done;
        int64_t consumed;
        {
          std::unique_lock<Mutex> lock(mutex_);
          // An entry still unclaimed when the run is cancelled is never
          // taken: it counts as cut short before its first byte.
          changed_.Wait(lock, [&] {
            return slot.done || slot.consumed != reported || (archive_.IsCancelled() && !slot.claimed);
          });
          done = slot.done || !slot.claimed;
          consumed = slot.consumed;
        }
        if (consumed != reported && !archive_.IsCancelled()) archive_.ReportEntryProgress(k, packedAfter, consumed);
        reported = consumed;
        if (done) break;
      }
      if (slot.problem == EntryProblem::kNone) {
        if (callback) callback(kProgressEntryDone, &entry, context);
      } else {
        archive_.NoteFailure(k, slot.problem);
        anyFailed = true;
      }
    }
    packedAfter += entry.compressedSize;
  }
  Stop();
  // After a cancel, workers may have written entries that were never
  // reported begun; one thread would not have written them.
  if (archive_.IsCancelled()) RemoveFilesNotBegun(k);
  return anyFailed ? kResultWriteFailed : kResultSuccess;
}

void ParallelExtraction::Stop() {
  {
    std::lock_guard<Mutex> lock(mutex_);
    stop_ = true;
    changed_.NotifyAll();
  }
  for (WorkerThread& worker : workers_) worker.Join();
}

// Entries 0 ... `firstNotBegun` were not reported; the workers have ended.
void ParallelExtraction::RemoveFilesNotBegun(int firstNotBegun) {
  for (int k = firstNotBegun; k >= 0; --k) {
    const Slot& slot = slots_[static_cast<size_t>(k)];
    if (slot.done && slot.problem == EntryProblem::kNone)
      archive_.output_->RemoveFile(folder_ + archive_.Entry(k).name);
  }
}

}  // namespace sfx
