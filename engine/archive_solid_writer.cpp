// The writer of solid packages ("2.00"): entries planned into groups
// (engine/solid_grouping.h), the groups encoded on worker threads, largest
// first, each into a temporary file (memory when none can be made), then
// copied into the package in group order by the calling thread, which also
// makes every progress call. Whatever the number of threads, the package is
// byte for byte the same.
#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "common/text.h"
#include "common/worker_thread.h"
#include "engine/entry_compression_queue.h"
#include "engine/entry_names.h"
#include "engine/group_encoder.h"
#include "engine/lzma_entry_encoder.h"
#include "engine/package_archive.h"
#include "engine/package_format.h"
#include "engine/solid_grouping.h"
#include "engine/x86_filter.h"

namespace sfx {

namespace {

// Group sizes aim at the dictionary: every byte of a group stays within
// reach of the ones before it.
constexpr int64_t kGroupBytes = kSolidDictionaryBytes;
constexpr size_t kHeadBytes = 4096;  // enough of a file to tell machine code
constexpr int64_t kProgressStep = int64_t{256} << 10;
constexpr size_t kCopyBytes = size_t{1} << 20;

// A group's stream until the package takes it.
class GroupSpool : public EntrySink {
 public:
  GroupSpool(std::atomic<int64_t>& consumed, const std::atomic<bool>& stop, const std::atomic<bool>& cancelled,
             Mutex& mutex, ConditionVariable& changed)
      : consumed_(consumed), stop_(stop), cancelled_(cancelled), mutex_(mutex), changed_(changed),
        file_(File::CreateTemporary()) {}
  bool Write(const unsigned char* data, size_t size) override {
    if (!file_.IsOpen()) {
      memory_.insert(memory_.end(), data, data + size);
    } else if (!file_.WriteAt(written_, data, size)) {
      return false;
    }
    written_ += static_cast<int64_t>(size);
    return true;
  }
  void Progress(int64_t consumed) override {
    const int64_t before = consumed_.exchange(consumed);
    if (consumed / kProgressStep != before / kProgressStep) {
      std::lock_guard<Mutex> lock(mutex_);
      changed_.NotifyAll();
    }
  }
  bool Stopping() override { return stop_.load() || cancelled_.load(); }
  // Appends the stream to `package`.
  bool CopyTo(File& package) {
    if (!file_.IsOpen()) return memory_.empty() || package.Write(memory_.data(), memory_.size());
    std::vector<unsigned char> block(static_cast<size_t>(std::min<int64_t>(written_, kCopyBytes)));
    for (int64_t at = 0; at < written_;) {
      const size_t size = static_cast<size_t>(std::min<int64_t>(written_ - at, kCopyBytes));
      if (!file_.ReadAt(at, block.data(), size) || !package.Write(block.data(), size)) return false;
      at += static_cast<int64_t>(size);
    }
    return true;
  }

 private:
  std::atomic<int64_t>& consumed_;
  const std::atomic<bool>& stop_;
  const std::atomic<bool>& cancelled_;
  Mutex& mutex_;
  ConditionVariable& changed_;
  File file_;
  std::vector<unsigned char> memory_;
  int64_t written_ = 0;
};

struct GroupJob {
  std::vector<int> entries;
  std::vector<GroupMember> members;
  int64_t planned = 0;
  std::atomic<int64_t> consumed{0};
  std::unique_ptr<GroupSpool> spool;
  GroupEncoding encoding;
  bool claimed = false;  // under the mutex
  bool done = false;
};

// The workers and what they share.
class GroupWork {
 public:
  GroupWork(std::vector<GroupJob>& jobs, const std::atomic<bool>& cancelled) : jobs_(jobs), cancelled_(cancelled) {
    for (size_t g = 0; g < jobs_.size(); ++g) order_.push_back(static_cast<int>(g));
    std::stable_sort(order_.begin(), order_.end(),
                     [&](int a, int b) { return jobs_[static_cast<size_t>(a)].planned > jobs_[static_cast<size_t>(b)].planned; });
  }
  ~GroupWork() { StopAndJoin(); }

  int Start(int threads) {
    for (int i = 0; i < threads; ++i) {
      WorkerThread worker;
      if (!worker.Start(&GroupWork::Main, this)) break;
      workers_.push_back(std::move(worker));
    }
    return static_cast<int>(workers_.size());
  }
  // Runs the work on the calling thread (no worker could be started).
  void RunHere() { Work(); }
  void StopAndJoin() {
    stop_.store(true);
    for (WorkerThread& worker : workers_) worker.Join();
    workers_.clear();
  }
  // Waits until group `g` is done, calling `report` with the bytes read over
  // all groups as they move; false when the run was cancelled or stopped by
  // a failed group before `g` was done.
  template <typename Report>
  bool WaitFor(size_t g, Report report) {
    std::unique_lock<Mutex> lock(mutex_);
    for (;;) {
      int64_t total = 0;
      for (const GroupJob& job : jobs_) total += job.consumed.load();
      if (total != reported_) {
        reported_ = total;
        lock.unlock();
        report(total);
        lock.lock();
      }
      if (jobs_[g].done) return true;
      if (cancelled_.load() || (stop_.load() && !jobs_[g].claimed)) return false;
      changed_.Wait(lock);
    }
  }

 private:
  static void Main(void* self) { static_cast<GroupWork*>(self)->Work(); }
  void Work() {
    for (;;) {
      GroupJob* job;
      {
        std::lock_guard<Mutex> lock(mutex_);
        if (next_ == order_.size() || stop_.load() || cancelled_.load()) return;
        job = &jobs_[static_cast<size_t>(order_[next_++])];
        job->claimed = true;
      }
      job->spool.reset(new GroupSpool(job->consumed, stop_, cancelled_, mutex_, changed_));
      job->encoding = EncodeGroup(job->members, *job->spool);
      // The encoder's last report may come before its last bytes.
      if (job->encoding.outcome == EntryCompression::kDone) job->consumed.store(job->encoding.consumed);
      std::lock_guard<Mutex> lock(mutex_);
      job->done = true;
      // A group that failed fails the package: the others need not go on.
      if (job->encoding.outcome != EntryCompression::kDone) stop_.store(true);
      changed_.NotifyAll();
    }
  }
  std::vector<GroupJob>& jobs_;
  const std::atomic<bool>& cancelled_;
  std::vector<int> order_;
  size_t next_ = 0;
  std::atomic<bool> stop_{false};
  Mutex mutex_;
  ConditionVariable changed_;
  int64_t reported_ = -1;
  std::vector<WorkerThread> workers_;
};

// Whether a file is machine code, by its first bytes; false when it cannot
// be read (the encoder reports that).
bool IsMachineCodeFile(const std::wstring& path) {
  File file = File::OpenRead(path);
  unsigned char head[kHeadBytes];
  size_t got = 0;
  return file.IsOpen() && file.Read(head, sizeof head, &got) && IsX86MachineCode(head, got);
}

}  // namespace

int PackageArchive::WriteSolidArchive(File& file, ProgressCallback callback, void* context) {
  // Entry 0, the setup program and the special entries stand alone, so that
  // the read-me and the hand-off never wait for a shared group.
  const int setup = SetupEntryIndex(entries_[0].name);
  std::vector<GroupingEntry> grouping(static_cast<size_t>(entryCount_));
  for (int i = 0; i < entryCount_; ++i) {
    const PackageEntry& entry = entries_[static_cast<size_t>(i)];
    if (!File::OpenRead(entry.sourcePath).IsOpen()) return kResultReadFailed;
    GroupingEntry& g = grouping[static_cast<size_t>(i)];
    g.name = entry.name;
    g.size = entry.unpackedSize;
    g.x86 = IsMachineCodeFile(entry.sourcePath);
    g.alone = i == 0 || i == setup || !IsRegularEntryName(entry.name);
  }
  const std::vector<std::vector<int>> plan = PlanGroups(grouping, kGroupBytes);
  std::vector<GroupJob> jobs(plan.size());
  for (size_t g = 0; g < plan.size(); ++g) {
    GroupJob& job = jobs[g];
    job.entries = plan[g];
    for (int k : plan[g]) {
      const GroupingEntry& entry = grouping[static_cast<size_t>(k)];
      job.members.push_back({entries_[static_cast<size_t>(k)].sourcePath, entry.size, entry.x86});
      job.planned += entry.size;
    }
  }

  // Each encoder holds about kSolidEncoderBytesPerDictionaryByte times its
  // dictionary: the threads stay within the builder's memory budget.
  const int byMemory = static_cast<int>(
      std::max<uint64_t>(1, kLzmaMemoryBudget / (kSolidEncoderBytesPerDictionaryByte * kSolidDictionaryBytes)));
  const int threads = std::min({ResolveJobs(writeJobs_), byMemory, static_cast<int>(jobs.size())});
  GroupWork work(jobs, cancelled_);
  if (work.Start(threads) == 0) work.RunHere();

  std::vector<format::GroupRecord> groups(jobs.size());
  std::vector<format::SolidEntryRecord> records(static_cast<size_t>(entryCount_));
  auto report = [&](int64_t total) {
    if (callback) callback(kProgressSourceBytes, &total, context);
  };
  // What a group that failed makes of the package.
  auto failure = [&]() {
    work.StopAndJoin();
    for (const GroupJob& job : jobs)
      if (job.done && job.encoding.outcome == EntryCompression::kReadFailed) return int{kResultReadFailed};
    return int{kResultWriteFailed};
  };
  for (size_t g = 0; g < jobs.size() && !IsCancelled(); ++g) {
    if (!work.WaitFor(g, report)) {
      if (IsCancelled()) break;
      return failure();
    }
    GroupJob& job = jobs[g];
    const GroupEncoding& done = job.encoding;
    if (done.outcome != EntryCompression::kDone) {
      if (IsCancelled()) break;
      return failure();
    }
    format::GroupRecord& group = groups[g];
    group.dataOffset = file.Position();
    if (group.dataOffset < 0 || !job.spool->CopyTo(file)) return kResultWriteFailed;
    job.spool.reset();  // its temporary file goes
    group.packedSize = done.produced;
    group.unpackedSize = done.consumed;
    group.properties = done.properties;
    group.dictionary = done.dictionary;
    int64_t at = 0;
    for (size_t m = 0; m < job.entries.size(); ++m) {
      const int k = job.entries[m];
      PackageEntry& entry = entries_[static_cast<size_t>(k)];
      format::SolidEntryRecord& record = records[static_cast<size_t>(k)];
      record.group = static_cast<uint32_t>(g);
      record.groupOffset = at;
      record.unpackedSize = done.sizes[m];
      record.crc = done.crcs[m];
      record.flags = job.members[m].x86 ? format::kSolidX86Filtered : 0;
      record.name = ToUtf16(entry.name);
      at += done.sizes[m];
      // The table describes what was packed, even when a source changed size
      // after it was measured.
      entry.unpackedSize = done.sizes[m];
      entry.dataOffset = group.dataOffset;
      entry.group = static_cast<int>(g);
      entry.groupOffset = record.groupOffset;
      entry.crc = record.crc;
      entry.x86Filtered = job.members[m].x86;
      if (callback) {
        callback(kProgressEntryStart, &entry, context);
        callback(kProgressEntryDone, &entry, context);
      }
    }
  }
  work.StopAndJoin();
  if (IsCancelled()) return kResultArchiveWritten;  // the caller deletes the file
  std::vector<unsigned char> bytes;
  format::AppendSolidTable(groups, records, &bytes);
  return WriteTableEndAndSum(file, &bytes, format::kMaxSolidPackage);
}

}  // namespace sfx
