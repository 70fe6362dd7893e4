/*
 * Decodes groups of a solid package and writes their members through Run, which creates the files
 * and emits begin and end events. With workers, Emit queues the events and ExtractAll's thread
 * hands them to Deliver; without, Emit calls Deliver directly, so callbacks run on the calling
 * thread either way. The queue, next_, finished_, stop_ and created_ are shared under mutex_,
 * while reported_ and packedTotal_ belong to the calling thread. order_, next_ and finished_ are
 * never reset, so an object serves one extraction.
 */
#include "engine/solid_extraction.h"

#include <algorithm>
#include <memory>

#include "engine/entry_decoder.h"
#include "engine/entry_names.h"
#include "engine/group_decoder.h"

namespace sfx {

// One group's members on their way out: files created below the folder,
// events sent to the calling thread.
class SolidExtraction::Run final : public GroupMembers {
 public:
  // `only` >= 0: that entry alone is written.
  Run(SolidExtraction& owner, int only) : owner_(owner), only_(only) {}
  OutputFile* Begin(int index) override {
    const PackageEntry& entry = owner_.archive_.Entry(index);
    problem_ = EntryProblem::kNone;
    output_.reset();
    // An entry passed over here sends no begin event; End repeats the same test, so it sends no
    // end event either.
    if (only_ >= 0 ? index != only_ : !IsRegularEntryName(entry.name)) return nullptr;
    path_ = owner_.folder_ + entry.name;
    if (!IsSafeEntryName(entry.name)) {
      problem_ = EntryProblem::kUnsafeName;
    } else {
      output_ = owner_.archive_.output_->NewFile(path_);
      if (!output_) problem_ = EntryProblem::kCannotCreate;
    }
    // Marked before the begin event goes out: if a cancel makes Deliver drop that event,
    // ExtractAll still finds the file in created_ and removes it.
    if (output_) {
      std::lock_guard<Mutex> lock(owner_.mutex_);
      owner_.created_[static_cast<size_t>(index)] = 1;
    }
    owner_.Emit({Event::kBegin, index, EntryProblem::kNone, 0});
    return output_.get();
  }
  void End(int index, EntryProblem problem) override {
    const PackageEntry& entry = owner_.archive_.Entry(index);
    if (only_ >= 0 ? index != only_ : !IsRegularEntryName(entry.name)) return;
    // A problem found in Begin outranks the decoder's, since the member had no file to go to.
    if (problem_ != EntryProblem::kNone) problem = problem_;
    const bool hadFile = output_ != nullptr;
    // The output object is destroyed before RemoveFile gets its path. hadFile limits the removal
    // to files this run created, so a failed creation removes nothing.
    output_.reset();
    if (problem != EntryProblem::kNone && hadFile) owner_.archive_.output_->RemoveFile(path_);
    owner_.Emit({Event::kEnd, index, problem, 0});
  }

 private:
  SolidExtraction& owner_;
  const int only_;
  std::unique_ptr<OutputFile> output_;
  std::wstring path_;
  EntryProblem problem_ = EntryProblem::kNone;
};

SolidExtraction::SolidExtraction(PackageArchive& archive, std::wstring folder)
    : archive_(archive), folder_(std::move(folder)) {
  created_.assign(static_cast<size_t>(archive_.GetEntryCount()), 0);
  reported_.assign(created_.size(), 0);
}

SolidExtraction::~SolidExtraction() {
  {
    std::lock_guard<Mutex> lock(mutex_);
    // Workers look at stop_ only between groups, so the joins below may wait for the groups still
    // being decoded.
    stop_ = true;
    changed_.NotifyAll();
  }
  for (WorkerThread& worker : workers_) worker.Join();
}

void SolidExtraction::Emit(const Event& event) {
  // Read without the lock: ExtractAll sets threaded_ before the first worker starts and leaves it
  // alone while any runs.
  if (!threaded_) {
    Deliver(event);
    return;
  }
  std::lock_guard<Mutex> lock(mutex_);
  events_.push_back(event);
  changed_.NotifyAll();
}

void SolidExtraction::Deliver(const Event& event) {
  const ProgressCallback callback = archive_.storedCallback_;
  void* const context = archive_.storedContext_;
  // After a cancel, begins and packed counts are dropped, but ends still pass, so a failure of an
  // entry already reported begun is noted.
  if (archive_.IsCancelled() && event.kind != Event::kEnd) return;
  switch (event.kind) {
    case Event::kBegin:
      reported_[static_cast<size_t>(event.index)] = 1;
      if (callback && !single_) callback(kProgressEntryStart, &archive_.Entry(event.index), context);
      break;
    case Event::kEnd:
      if (!reported_[static_cast<size_t>(event.index)]) break;  // cancelled before its begin was given
      if (event.problem == EntryProblem::kNone) {
        if (callback && !single_) callback(kProgressEntryDone, &archive_.Entry(event.index), context);
      } else {
        archive_.NoteFailure(event.index, event.problem);
        anyFailed_ = true;
      }
      break;
    case Event::kPacked:
      packedTotal_ += event.packed;
      if (callback) callback(kProgressPackedBytes, &packedTotal_, context);
      break;
  }
}

void SolidExtraction::DecodeOne(int group, Run& run, DecodeBuffers& buffers) {
  const std::vector<int>& members = archive_.groupMembers_[static_cast<size_t>(group)];
  int64_t shown = 0;
  DecodeProgressFn progress([&](int64_t consumed) {
    // The decoder gives running totals per group, and events carry the increase: totals of 100,
    // 250, 250 emit 100, then 150, then nothing.
    if (consumed <= shown) return;
    Emit({Event::kPacked, -1, EntryProblem::kNone, consumed - shown});
    shown = consumed;
  });
  DecodeGroup(*archive_.source_, archive_.groups_[static_cast<size_t>(group)], archive_.entries_, members,
              members.size(), run, buffers, archive_.cancelled_, &progress);
}

void SolidExtraction::WorkerMain(void* self) { static_cast<SolidExtraction*>(self)->Work(); }

void SolidExtraction::Work() {
  DecodeBuffers buffers;
  Run run(*this, -1);
  for (;;) {
    int group;
    {
      std::lock_guard<Mutex> lock(mutex_);
      if (stop_ || archive_.IsCancelled() || next_ == order_.size()) {
        // A worker queues its last event before it counts itself out under the same mutex, so once
        // all are counted and the queue is empty, no event can follow.
        ++finished_;
        changed_.NotifyAll();
        return;
      }
      group = order_[next_++];
    }
    DecodeOne(group, run, buffers);
  }
}

int SolidExtraction::ExtractAll(int jobs) {
  size_t largestWindow = 1;
  for (size_t g = 0; g < archive_.groups_.size(); ++g) {
    // One regular member is enough for a group to be decoded; Run skips the others in it.
    bool regular = false;
    for (int k : archive_.groupMembers_[g]) regular = regular || IsRegularEntryName(archive_.Entry(k).name);
    if (!regular) continue;
    order_.push_back(static_cast<int>(g));
    largestWindow = std::max(largestWindow, GroupWindowBytes(archive_.groups_[g]));
  }
  // Largest first, then in group order (std::sort: stable_sort would pull
  // the C++ runtime's exception support into the stub).
  std::sort(order_.begin(), order_.end(), [&](int a, int b) {
    const int64_t sizeA = archive_.groups_[static_cast<size_t>(a)].unpackedSize;
    const int64_t sizeB = archive_.groups_[static_cast<size_t>(b)].unpackedSize;
    return sizeA != sizeB ? sizeA > sizeB : a < b;
  });
  // The widest window is assumed for every thread: a budget of 1 GiB and a largest window of 64
  // MiB allow 16 threads. A window above the budget still gets one, and largestWindow starting at
  // 1 rules out a division by zero.
  const int byMemory = static_cast<int>(std::max<uint64_t>(1, kSolidDecodeBudget / largestWindow));
  const int threads = std::min({jobs, byMemory, static_cast<int>(order_.size())});
  if (threads > 1) {
    threaded_ = true;
    for (int i = 0; i < threads; ++i) {
      WorkerThread worker;
      // If a thread cannot start, those already running do all the work; with none, the groups are
      // decoded on this thread.
      if (!worker.Start(&SolidExtraction::WorkerMain, this)) break;
      workers_.push_back(std::move(worker));
    }
    if (workers_.empty()) threaded_ = false;
  }
  if (threaded_) {
    std::deque<Event> taken;
    for (;;) {
      {
        std::unique_lock<Mutex> lock(mutex_);
        changed_.Wait(lock, [&] { return !events_.empty() || finished_ == static_cast<int>(workers_.size()); });
        if (events_.empty()) break;
        // Swapping empties the queue in one step, so the callbacks run without the mutex and
        // workers can go on queueing.
        taken.swap(events_);
      }
      for (const Event& event : taken) Deliver(event);
      taken.clear();
    }
    for (WorkerThread& worker : workers_) worker.Join();
  } else {
    DecodeBuffers buffers;
    Run run(*this, -1);
    for (int group : order_) {
      if (archive_.IsCancelled()) break;
      DecodeOne(group, run, buffers);
    }
  }
  // Entries begun after the cancel, never reported: they leave no file.
  if (archive_.IsCancelled())
    for (size_t k = 0; k < created_.size(); ++k)
      if (created_[k] && !reported_[k]) archive_.output_->RemoveFile(folder_ + archive_.Entry(static_cast<int>(k)).name);
  return anyFailed_ ? kResultWriteFailed : kResultSuccess;
}

int SolidExtraction::ExtractEntry(int index) {
  single_ = true;
  const PackageEntry& entry = archive_.Entry(index);
  const std::vector<int>& members = archive_.groupMembers_[static_cast<size_t>(entry.group)];
  // Members are decoded in order, so the decoder needs those up to and including the wanted one:
  // for members {4, 7, 9} and index 7, count is 2.
  const size_t count = static_cast<size_t>(std::find(members.begin(), members.end(), index) - members.begin()) + 1;
  DecodeBuffers buffers;
  Run run(*this, index);
  int64_t shown = 0;
  DecodeProgressFn progress([&](int64_t consumed) {
    if (consumed <= shown) return;
    Emit({Event::kPacked, -1, EntryProblem::kNone, consumed - shown});
    shown = consumed;
  });
  DecodeGroup(*archive_.source_, archive_.groups_[static_cast<size_t>(entry.group)], archive_.entries_, members,
              count, run, buffers, archive_.cancelled_, &progress);
  return anyFailed_ ? kResultWriteFailed : kResultSuccess;
}

}  // namespace sfx
