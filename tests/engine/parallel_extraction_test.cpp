// Extraction on several threads: the same files, the same progress in the
// same order, the same cancel and failure behaviour as on one thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/byte_source.h"
#include "engine/decoder_memory.h"
#include "engine/entry_names.h"
#include "engine/extraction_jobs.h"
#include "engine/package_archive.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

using test::EncodePackage;
using test::Exists;
using test::MakeData;
using test::RawEntry;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

const std::string kStub = "MZ parallel extraction test stub";

// What the caller sees: 1000 and 1001 with their names, and per entry the
// last 1003 value before its 1001.
struct Seen {
  std::vector<std::pair<int, std::wstring>> entries;
  std::vector<int64_t> packedAtDone;
  int64_t lastPacked = -1;
  bool packedShrank = false;
  bool percentOutOfRange = false;
  // Cancel at the first 1002 of the n-th entry begun (0: never).
  PackageArchive* archive = nullptr;
  int cancelInEntry = 0;
  int begun = 0;

  static int Callback(int code, const void* data, void* context) {
    auto* self = static_cast<Seen*>(context);
    if (code == kProgressEntryStart || code == kProgressEntryDone) {
      self->entries.emplace_back(code, static_cast<const PackageEntry*>(data)->name);
      if (code == kProgressEntryDone) self->packedAtDone.push_back(self->lastPacked);
      if (code == kProgressEntryStart) ++self->begun;
    } else if (code == kProgressPackedBytes) {
      const int64_t packed = *static_cast<const int64_t*>(data);
      self->packedShrank |= packed < self->lastPacked;
      self->lastPacked = packed;
    } else if (code == kProgressPercent) {
      const int percent = *static_cast<const int*>(data);
      self->percentOutOfRange |= percent < 0 || percent > 100;
      if (self->archive && self->begun == self->cancelInEntry) self->archive->Cancel();
    }
    return 0;
  }
};

// Sizes from empty to several decode blocks, compressible and not, in
// folders, with the special entries among them.
std::vector<RawEntry> MixedEntries() {
  std::vector<RawEntry> entries;
  entries.push_back({u"setup.exe", MakeData(70000, 1, false)});
  for (int i = 0; i < 30; ++i) {
    const size_t sizes[] = {0, 1, 5000, 300000, 700000};
    std::string name = "dir" + std::to_string(i % 4) + "\\sub\\file" + std::to_string(i) + ".bin";
    entries.push_back({std::u16string(name.begin(), name.end()),
                       MakeData(sizes[i % 5], static_cast<uint32_t>(100 + i), i % 2 == 0)});
    if (i == 7) entries.push_back({u"Product.AppNameFile", "x"});
    if (i == 19) entries.push_back({u"ShowReadMe.txt", MakeData(20000, 3, true)});
  }
  return entries;
}

std::wstring Wide(const std::u16string& name) { return std::wstring(name.begin(), name.end()); }

TEST(ParallelExtractionTest, AnyNumberOfThreadsWritesTheSameFilesWithTheSameProgress) {
  TempFolder dir;
  const std::vector<RawEntry> entries = MixedEntries();
  WriteBytes(dir / L"p.exe", EncodePackage(kStub, entries));
  Seen reference;
  for (int jobs : {1, 2, 3, 8}) {
    const std::wstring out = dir / (L"out" + std::to_wstring(jobs));
    PackageArchive archive(dir / L"p.exe");
    archive.SetExtractJobs(jobs);
    Seen seen;
    ASSERT_EQ(archive.ExtractAll(out, &Seen::Callback, &seen), kResultSuccess) << jobs;
    EXPECT_FALSE(archive.FirstFailure().failed());
    for (const RawEntry& entry : entries) {
      const std::wstring name = Wide(entry.name);
      EXPECT_EQ(Exists(out + L"\\" + name), IsRegularEntryName(name)) << jobs;
      if (IsRegularEntryName(name)) {
        EXPECT_TRUE(ReadBytes(out + L"\\" + name) == entry.data) << jobs;
      }
    }
    EXPECT_FALSE(seen.packedShrank) << jobs;
    EXPECT_FALSE(seen.percentOutOfRange) << jobs;
    if (jobs == 1) {
      reference = seen;
      continue;
    }
    EXPECT_EQ(seen.entries, reference.entries) << jobs << " threads: begun and done in another order";
    EXPECT_EQ(seen.packedAtDone, reference.packedAtDone) << jobs << " threads";
  }
}

TEST(ParallelExtractionTest, AfterACancelOnlyTheEntriesBegunHaveFiles) {
  TempFolder dir;
  // Many small entries, so that the workers run ahead of the one reported.
  std::vector<RawEntry> entries;
  for (int i = 0; i < 60; ++i)
    entries.push_back({u"f" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                           std::u16string(1, static_cast<char16_t>(u'0' + i / 26)),
                       MakeData(40000, static_cast<uint32_t>(i), false)});
  WriteBytes(dir / L"p.exe", EncodePackage(kStub, entries));
  for (int jobs : {1, 4}) {
    const std::wstring out = dir / (L"out" + std::to_wstring(jobs));
    PackageArchive archive(dir / L"p.exe");
    archive.SetExtractJobs(jobs);
    Seen seen;
    seen.archive = &archive;
    seen.cancelInEntry = 10;
    EXPECT_EQ(archive.ExtractAll(out, &Seen::Callback, &seen), kResultSuccess);
    ASSERT_TRUE(archive.IsCancelled());
    ASSERT_EQ(seen.entries.back(), std::make_pair(static_cast<int>(kProgressEntryDone),
                                                  seen.entries.back().second));
    std::vector<std::wstring> begun, onDisk;
    for (const auto& [code, name] : seen.entries)
      if (code == kProgressEntryStart) begun.push_back(name);
    for (int k = static_cast<int>(entries.size()) - 1; k >= 0; --k)
      if (Exists(out + L"\\" + Wide(entries[static_cast<size_t>(k)].name)))
        onDisk.push_back(Wide(entries[static_cast<size_t>(k)].name));
    EXPECT_EQ(begun.size(), 10u) << jobs;
    EXPECT_EQ(onDisk, begun) << jobs << " threads";
  }
}

// The entry extracted first fails last: a large stream whose check at its
// very end is wrong, while the unsafe name, extracted later, fails as soon as
// a thread takes it. The failure reported is the first in extraction order.
TEST(ParallelExtractionTest, TheFirstFailureInExtractionOrderIsKept) {
  TempFolder dir;
  const std::vector<RawEntry> entries = {{u"setup.exe", MakeData(5000, 1, true)},
                                         {u"..\\outside.txt", "escape"},
                                         {u"ok.txt", MakeData(300000, 2, false)},
                                         {u"last.txt", MakeData(9000, 3, true)},
                                         {u"damaged.bin", MakeData(8000000, 4, true)}};
  std::string bytes = EncodePackage(kStub, entries);
  // The last byte of damaged.bin's stream: its Adler-32.
  int64_t end = static_cast<int64_t>(kStub.size());
  for (const RawEntry& entry : entries) end += static_cast<int64_t>(test::Deflate(entry.data).size());
  bytes[static_cast<size_t>(end - 1)] ^= 0x55;
  WriteBytes(dir / L"p.exe", bytes);
  for (int jobs : {1, 4}) {
    const std::wstring out = dir / (L"out" + std::to_wstring(jobs));
    PackageArchive archive(dir / L"p.exe");
    archive.SetExtractJobs(jobs);
    EXPECT_EQ(archive.ExtractAll(out, nullptr, nullptr), kResultWriteFailed);
    const EntryFailure& failure = archive.FirstFailure();
    EXPECT_EQ(failure.index, 4) << jobs;
    EXPECT_EQ(failure.name, L"damaged.bin") << jobs;
    EXPECT_EQ(failure.problem, EntryProblem::kDamagedStream) << jobs;
    EXPECT_FALSE(Exists(out + L"\\damaged.bin"));
    EXPECT_FALSE(Exists(dir / L"outside.txt"));
    for (const wchar_t* name : {L"setup.exe", L"ok.txt", L"last.txt"}) EXPECT_TRUE(Exists(out + L"\\" + name));

    // ExtractEntry reports its own entry, and a later sound run clears it.
    EXPECT_EQ(archive.ExtractEntry(1, out), kResultWriteFailed);
    EXPECT_EQ(archive.FirstFailure().problem, EntryProblem::kUnsafeName);
    EXPECT_EQ(archive.ExtractEntry(2, out), kResultSuccess);
    EXPECT_FALSE(archive.FirstFailure().failed());
  }
}

// Two entries for one file: whatever the threads, the file ends as one
// thread leaves it, with the entry extracted last (the first in the table).
TEST(ParallelExtractionTest, EntriesOfTheSameFileAreWrittenInOrder) {
  TempFolder dir;
  WriteBytes(dir / L"p.exe",
             EncodePackage(kStub, {{u"setup.exe", "setup"},
                                   {u"data\\same.txt", "small and first in the table"},
                                   {u"data\\same.txt", MakeData(3000000, 9, false)},
                                   {u"other.txt", "other"}}));
  for (int round = 0; round < 3; ++round) {
    const std::wstring out = dir / (L"out" + std::to_wstring(round));
    PackageArchive archive(dir / L"p.exe");
    archive.SetExtractJobs(4);
    ASSERT_EQ(archive.ExtractAll(out, nullptr, nullptr), kResultSuccess);
    EXPECT_TRUE(ReadBytes(out + L"\\data\\same.txt") == "small and first in the table") << round;
  }
}

// Takes what extraction writes and forgets it: runs without the disk.
class DiscardingOutput : public ExtractionOutput {
 public:
  std::unique_ptr<OutputFile> NewFile(const std::wstring&) override { return std::make_unique<Discarded>(); }
  void RemoveFile(const std::wstring&) override {}

 private:
  class Discarded : public OutputFile {
   public:
    bool Write(const void*, size_t) override { return true; }
  };
};

// Ends the process with a message when it is not fed within `bound`: a run
// that hangs can be neither joined nor left behind.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::milliseconds bound) : bound_(bound), thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    fed_.notify_all();
    thread_.join();
  }
  void Feed(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++feeds_;
    what_ = what;
    fed_.notify_all();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      const long long feeds = feeds_;
      if (!fed_.wait_for(lock, bound_, [&] { return done_ || feeds_ != feeds; })) {
        std::fprintf(stderr, "no return within %lld ms after %s\n", static_cast<long long>(bound_.count()),
                     what_.c_str());
        std::fflush(stderr);
        std::abort();
      }
    }
  }
  const std::chrono::milliseconds bound_;
  std::mutex mutex_;
  std::condition_variable fed_;
  long long feeds_ = 0;
  std::string what_ = "the start";
  bool done_ = false;
  std::thread thread_;
};

// Cancel from another thread at a random moment, before, during or after the
// run: ExtractAll always returns, within the watchdog's bound, and reports no
// failure (the entry cut short counts as extracted). 20,000 trials, a third
// each with 1, 2 and 8 threads (fewer under Wine, where starting a thread
// takes much longer).
TEST(ParallelExtractionTest, ACancelFromAnotherThreadAlwaysEndsTheRun) {
  constexpr auto kBound = std::chrono::seconds(10);
#ifdef _WIN32
  constexpr int kTrials = 600;
#else
  constexpr int kTrials = 20000;
#endif
  constexpr int kJobs[] = {1, 2, 8};
  std::vector<std::string> packages;
  for (const test::Layout layout : {test::Layout::kZlib, test::Layout::kLzma121}) {
    for (int count : {2, 5, 12}) {
      std::vector<RawEntry> entries;
      for (int i = 0; i < count; ++i)
        entries.push_back({u"f" + std::u16string(1, static_cast<char16_t>(u'a' + i)),
                           MakeData(static_cast<size_t>(i % 3) * 1000, static_cast<uint32_t>(i), i % 2 == 0)});
      packages.push_back(EncodePackage(kStub, entries, layout));
    }
  }
  DiscardingOutput output;
  // Extracts `bytes` on `jobs` threads while `cancel` runs on another one.
  const auto extract = [&](const std::string& bytes, int jobs, const std::function<void(PackageArchive&)>& cancel) {
    PackageArchive archive(std::make_unique<MemorySource>(bytes.data(), bytes.size()));
    archive.SetOutput(output);
    archive.SetExtractJobs(jobs);
    std::thread canceller;
    if (cancel) canceller = std::thread([&] { cancel(archive); });
    const int result = archive.ExtractAll(L"dest", nullptr, nullptr);
    if (canceller.joinable()) canceller.join();  // before the archive goes away
    return result;
  };
  // A run's usual length per thread count (the shortest of a few, which a
  // busy machine stretches least), so that the cancels fall before, into and
  // after the runs.
  std::vector<std::chrono::nanoseconds> usual;
  for (int jobs : kJobs) {
    auto shortest = std::chrono::nanoseconds::max();
    for (int round = 0; round < 5; ++round) {
      const auto start = std::chrono::steady_clock::now();
      for (const std::string& bytes : packages) extract(bytes, jobs, nullptr);
      shortest = std::min<std::chrono::nanoseconds>(shortest, (std::chrono::steady_clock::now() - start) / packages.size());
    }
    usual.push_back(shortest);
  }
  std::mt19937 random(30);
  Watchdog watchdog(kBound);
  int failures[3] = {};
  for (int trial = 0; trial < kTrials; ++trial) {
    const size_t which = static_cast<size_t>(trial) % 3;
    const std::string& bytes = packages[random() % packages.size()];
    const auto at = std::chrono::steady_clock::now() +
                    std::chrono::nanoseconds(random() % (usual[which].count() * 3 / 2 + 1));
    failures[which] += extract(bytes, kJobs[which], [at](PackageArchive& archive) {
                         while (std::chrono::steady_clock::now() < at) {
                         }
                         archive.Cancel();
                       }) != kResultSuccess;
    watchdog.Feed("trial " + std::to_string(trial) + " with " + std::to_string(kJobs[which]) + " jobs");
  }
  for (size_t which = 0; which < 3; ++which) EXPECT_EQ(failures[which], 0) << kJobs[which] << " jobs";
}

// The number of decoding threads: the processors, no more than the entries,
// and no more than the memory budget holds, which a 32-bit process keeps
// small whatever the number of processors.
TEST(ExtractionJobsTest, ThreadsStayWithinTheMemoryBudget) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  constexpr uint64_t kBuffers = 2 * (uint64_t{256} << 10);
  static constexpr struct {
    int requested, processors, pointerBytes;
    uint64_t decoderBytes;
    int jobs;
  } kCases[] = {
      {0, 16, 4, 32 * kMiB, 7},    // the writer's dictionary, 32-bit: 7 x 32.5 MiB within 256 MiB
      {0, 16, 4, 64 * kMiB, 3},    // the largest dictionary a package may ask for
      {8, 16, 4, 64 * kMiB, 3},    // asked for, still within the budget
      {0, 16, 8, 32 * kMiB, 16},   // 64-bit: the processors
      {0, 16, 8, 64 * kMiB, 15},
      {0, 16, 4, 64 << 10, 16},    // zlib: the processors
      {0, 16, 4, 1024 * kMiB, 1},  // never below one
      {0, 2, 4, 64 << 10, 2},
  };
  for (const auto& c : kCases) {
    const ExtractionLimits limits = ExtractionLimitsFor(c.processors, c.pointerBytes);
    const int jobs = ExtractionJobs(c.requested, 100, c.decoderBytes, limits);
    EXPECT_EQ(jobs, c.jobs) << c.pointerBytes * 8 << "-bit, decoder " << c.decoderBytes;
    if (jobs > 1) {
      EXPECT_LE(static_cast<uint64_t>(jobs) * (c.decoderBytes + kBuffers), limits.memoryBudget);
    }
  }
  EXPECT_EQ(ExtractionJobs(0, 3, 64 << 10, ExtractionLimitsFor(16, 8)), 3) << "one per entry";
}

// Records how many decoder windows are held at once. Each window is held a
// little longer than its decoding takes, so that every thread started has
// taken its own before the first is given back.
class WindowCountingMemory : public DecoderMemory {
 public:
  void* Allocate(size_t bytes) override {
    void* block = HeapDecoderMemory().Allocate(bytes);
    if (bytes >= kWindowFrom) {
      std::lock_guard<std::mutex> lock(mutex_);
      windows_.push_back(block);
      peak_ = std::max(peak_, windows_.size());
    }
    if (bytes >= kWindowFrom) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return block;
  }
  void Release(void* block) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      windows_.erase(std::remove(windows_.begin(), windows_.end(), block), windows_.end());
    }
    HeapDecoderMemory().Release(block);
  }
  size_t peak() const { return peak_; }
  static constexpr size_t kWindowFrom = size_t{48} << 10;

 private:
  std::mutex mutex_;
  std::vector<void*> windows_;
  size_t peak_ = 0;
};

TEST(ExtractionJobsTest, ExtractAllKeepsItsThreadsWithinTheBudget) {
  std::vector<RawEntry> entries;
  for (int i = 0; i < 12; ++i)
    entries.push_back({u"f" + std::u16string(1, static_cast<char16_t>(u'a' + i)), MakeData(100000, static_cast<uint32_t>(i), true)});
  // LZMA entries with 64 KiB dictionaries: a window of 64 KiB each.
  const std::string bytes = EncodePackage(kStub, entries, test::Layout::kLzma121);
  const uint64_t perJob = (uint64_t{64} << 10) + (uint64_t{1846} + (uint64_t{768} << 3)) * 2 + 2 * (uint64_t{256} << 10);
  for (int fit : {1, 4}) {
    PackageArchive archive(std::make_unique<MemorySource>(bytes.data(), bytes.size()));
    DiscardingOutput output;
    archive.SetOutput(output);
    archive.SetExtractionLimits({16, perJob * static_cast<uint64_t>(fit)});
    WindowCountingMemory memory;
    archive.SetDecoderMemory(memory);
    ASSERT_EQ(archive.ExtractAll(L"dest", nullptr, nullptr), kResultSuccess) << fit;
    EXPECT_LE(memory.peak(), static_cast<size_t>(fit)) << fit;
    if (fit > 1) {
      EXPECT_GT(memory.peak(), 1u) << "decoded on several threads";
    }
  }
}

}  // namespace
}  // namespace sfx
