// Writing on several threads: the same bytes as one thread, progress in order
// on the calling thread, and the same failure and cancel results.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "tests/support/environment_override.h"
#else
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#endif

#include "common/file_layer.h"
#include "common/text.h"
#include "engine/entry_compression_queue.h"
#include "engine/package_archive.h"
#include "engine/package_assembly.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

using test::MakeData;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

const std::string kStub = "MZ fake stub image";

// Entries of every shape the queue treats differently: empty, tiny, larger
// than one output piece, more than one progress step of input, and
// incompressible data larger than the smallest window below.
void WriteSources(const TempFolder& dir) {
  WriteBytes(dir / L"src\\empty", "");
  WriteBytes(dir / L"src\\a\\tiny.txt", "x");
  WriteBytes(dir / L"src\\a\\text.txt", MakeData(3000000, 1, true));
  WriteBytes(dir / L"src\\random.bin", MakeData(700000, 2, false));
  for (int i = 0; i < 12; ++i)
    WriteBytes(dir / (L"src\\b\\f" + std::to_wstring(i)), MakeData(5000 * i, 10 + i, i % 2 == 0));
  WriteBytes(dir / L"src\\z.txt", MakeData(1500000, 3, true));
}

struct Event {
  int code;
  int64_t value;
  std::wstring name;
  std::thread::id thread;
};

int Record(int code, const void* data, void* context) {
  Event e{code, 0, {}, std::this_thread::get_id()};
  if (code == kProgressEntryStart || code == kProgressEntryDone)
    e.name = static_cast<const PackageEntry*>(data)->name;
  else if (code == kProgressPercent)
    e.value = *static_cast<const int*>(data);
  else
    e.value = *static_cast<const int64_t*>(data);
  static_cast<std::vector<Event>*>(context)->push_back(e);
  return 0;
}

int Build(const TempFolder& dir, const std::wstring& target, int jobs, size_t window,
          std::vector<Event>* events = nullptr,
          format::EntryMethod method = format::EntryMethod::kZlib,
          const std::wstring& folder = L"src") {
  PackageArchive archive;
  archive.SetEntryMethod(method);
  archive.AddFolder(dir / folder, dir / folder, L"");
  archive.RefreshSizes();
  archive.SetWriteJobs(jobs, window);
  return AssemblePackage(archive, kStub.data(), kStub.size(), target, events ? &Record : nullptr,
                         events, L"");
}

TEST(ParallelWriterTest, PackageIsTheSameWhateverTheThreadsAndWindow) {
  TempFolder dir;
  WriteSources(dir);
  static constexpr struct {
    int jobs;
    size_t window;  // 0: the default; 1: every entry ahead waits for the writer
    bool lzma;      // LZMA is slow to write: fewer cases, on the smaller files
  } kCases[] = {{2, 0, false}, {3, 0, false}, {8, 0, false}, {0, 0, false}, {2, 1, false},
                {4, 1, false}, {2, 200000, false}, {3, 0, true}, {2, 1, true}};
  for (const bool lzma : {false, true}) {
    const format::EntryMethod method = lzma ? format::EntryMethod::kLzma : format::EntryMethod::kZlib;
    const std::wstring folder = lzma ? L"src\\b" : L"src";
    ASSERT_EQ(Build(dir, dir / L"one.exe", 1, 0, nullptr, method, folder), kResultSuccess);
    const std::string reference = ReadBytes(dir / L"one.exe");
    ASSERT_EQ(test::DecodePackage(reference).error, "");
    for (const auto& c : kCases) {
      if (c.lzma != lzma) continue;
      ASSERT_EQ(Build(dir, dir / L"many.exe", c.jobs, c.window, nullptr, method, folder),
                kResultSuccess)
          << c.jobs << " jobs, window " << c.window << (lzma ? ", lzma" : "");
      EXPECT_TRUE(ReadBytes(dir / L"many.exe") == reference)
          << c.jobs << " jobs, window " << c.window << (lzma ? ", lzma" : "");
    }
  }
}

TEST(ParallelWriterTest, ProgressComesInOrderOnTheCallingThread) {
  TempFolder dir;
  WriteSources(dir);
  std::vector<Event> serial, parallel;
  ASSERT_EQ(Build(dir, dir / L"one.exe", 1, 0, &serial), kResultSuccess);
  ASSERT_EQ(Build(dir, dir / L"two.exe", 3, 1, &parallel), kResultSuccess);

  auto entryEvents = [](const std::vector<Event>& events) {
    std::vector<std::wstring> seen;
    for (const Event& e : events)
      if (e.code == kProgressEntryStart || e.code == kProgressEntryDone)
        seen.push_back(std::to_wstring(e.code) + L" " + e.name);
    return seen;
  };
  EXPECT_EQ(entryEvents(parallel), entryEvents(serial));

  int64_t total = 0;
  int64_t lastBytes = 0;
  int lastPercent = 0;
  for (const Event& e : parallel) {
    EXPECT_EQ(e.thread, std::this_thread::get_id());
    if (e.code == kProgressEntryStart) lastPercent = 0;
    if (e.code == kProgressPercent) {
      EXPECT_GE(e.value, lastPercent);
      EXPECT_LE(e.value, 100);
      lastPercent = static_cast<int>(e.value);
    }
    if (e.code == kProgressSourceBytes) {
      EXPECT_GT(e.value, lastBytes);
      lastBytes = e.value;
    }
  }
  for (const Event& e : serial)
    if (e.code == kProgressSourceBytes) total = e.value;
  EXPECT_EQ(lastBytes, total) << "the last report names every source byte";
}

// Workers that run ahead of a slow writer wait for room: the output held at
// once stays within the window and one piece, however much is ready.
TEST(ParallelWriterTest, QueuedOutputStaysWithinItsWindow) {
  TempFolder dir;
  std::vector<std::wstring> sources;
  std::vector<int64_t> sizes;
  for (int i = 0; i < 12; ++i) {
    sources.push_back(dir / (L"f" + std::to_wstring(i)));
    WriteBytes(sources.back(), MakeData(400000, 60 + static_cast<uint32_t>(i), false));
    sizes.push_back(400000);
  }
  constexpr size_t kWindow = size_t{512} << 10;
  constexpr size_t kPiece = size_t{256} << 10;
  const std::atomic<bool> cancelled{false};
  EntryCompressionQueue queue(sources, sizes, format::EntryMethod::kZlib, 4, kWindow, &cancelled);
  ASSERT_GT(queue.Workers(), 1);
  // The writer holds back until the workers have filled the window, and a
  // little longer, in which a queue that did not wait would run past it.
  for (int waited = 0; waited < 10000 && queue.HeldHighWater() + kPiece < kWindow; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int i = 0; i < 12; ++i) {
    for (;;) {
      const CompressedPiece piece = queue.Take(i);
      ASSERT_TRUE(piece.kind == CompressedPiece::kOpened || piece.kind == CompressedPiece::kData ||
                  piece.kind == CompressedPiece::kEnd) << i;
      if (piece.kind == CompressedPiece::kEnd) break;
    }
  }
  EXPECT_GE(queue.HeldHighWater() + kPiece, kWindow);
  EXPECT_LE(queue.HeldHighWater(), kWindow + kPiece);
}

TEST(ParallelWriterTest, UnreadableSourceAndCancelEndAsWithOneThread) {
  TempFolder dir;
  WriteSources(dir);
  WriteBytes(dir / L"src\\b\\gone", "soon deleted");
  PackageArchive missing;
  missing.AddFolder(dir / L"src", dir / L"src", L"");
  missing.SetWriteJobs(2);
  ASSERT_TRUE(DeleteFilePath(dir / L"src\\b\\gone"));
  EXPECT_EQ(AssemblePackage(missing, kStub.data(), kStub.size(), dir / L"m.exe", nullptr, nullptr,
                            L""),
            kResultReadFailed);
  EXPECT_FALSE(test::Exists(dir / L"m.exe"));

  // Cancelled at the first percentage: the entry in progress ends, nothing
  // more is reported, and no package is left.
  struct Canceller {
    PackageArchive archive;
    std::vector<int> codes;
    static int Callback(int code, const void*, void* context) {
      auto* self = static_cast<Canceller*>(context);
      self->codes.push_back(code);
      if (code == kProgressPercent) self->archive.Cancel();
      return 0;
    }
  } canceller;
  canceller.archive.AddFile(dir / L"src\\random.bin", dir / L"src");
  canceller.archive.AddFile(dir / L"src\\a\\text.txt", dir / L"src");
  canceller.archive.SetWriteJobs(2);
  EXPECT_EQ(AssemblePackage(canceller.archive, kStub.data(), kStub.size(), dir / L"c.exe",
                            &Canceller::Callback, &canceller, L""),
            kResultSuccess);
  EXPECT_FALSE(test::Exists(dir / L"c.exe"));
  EXPECT_EQ(canceller.codes, (std::vector<int>{kProgressEntryStart, kProgressPercent,
                                               kProgressSourceBytes, kProgressEntryDone}));
}

// Points the system's temporary folder at `folder` for the object's lifetime
// and tells how many temporary files in it are open in this process: on
// Windows the files still there (they go when closed), elsewhere the open
// descriptors that lead into it (the files have no name there).
class TemporaryFolderWatch {
 public:
  explicit TemporaryFolderWatch(const std::wstring& folder)
      : folder_(folder)
#ifdef _WIN32
        , override_(L"TMP", folder.c_str())
#endif
  {
#ifndef _WIN32
    native_ = WideToUtf8(folder);
    std::replace(native_.begin(), native_.end(), '\\', '/');
    const char* old = getenv("TMPDIR");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TMPDIR", native_.c_str(), 1);
#endif
  }
  ~TemporaryFolderWatch() {
#ifndef _WIN32
    if (hadOld_) setenv("TMPDIR", old_.c_str(), 1);
    else unsetenv("TMPDIR");
#endif
  }

  int OpenFiles() const {
    int count = 0;
#ifdef _WIN32
    ForEachFolderItem(folder_, [&](const std::wstring&, bool isFolder) { count += !isFolder; });
#else
    DIR* fds = opendir("/proc/self/fd");
    while (dirent* item = fds ? readdir(fds) : nullptr) {
      char target[4096];
      const std::string link = std::string("/proc/self/fd/") + item->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind(native_ + "/", 0) == 0) ++count;
    }
    if (fds) closedir(fds);
#endif
    return count;
  }

  bool IsEmpty() const {
    int items = 0;
    ForEachFolderItem(folder_, [&](const std::wstring& name, bool) {
      items += name != L"." && name != L"..";
    });
    return items == 0;
  }

 private:
  std::wstring folder_;
#ifdef _WIN32
  test::EnvironmentOverride override_;
#else
  std::string native_;
  std::string old_;
  bool hadOld_ = false;
#endif
};

// Small entries, then one large entry last in the table: with a window too
// small for its output, it can only go ahead into a temporary file. Returns
// the sources' total size.
int64_t WriteLargeLast(const TempFolder& dir, size_t largeBytes, bool compressible) {
  int64_t total = static_cast<int64_t>(largeBytes);
  for (int i = 0; i < 6; ++i) {
    const size_t size = 20000 + 7000 * static_cast<size_t>(i);
    WriteBytes(dir / (L"spill\\a" + std::to_wstring(i)), MakeData(size, 40 + i, true));
    total += static_cast<int64_t>(size);
  }
  WriteBytes(dir / L"spill\\z-large", MakeData(largeBytes, 50, compressible));
  return total;
}

TEST(ParallelWriterTest, LargeLastEntryGoesAheadThroughATemporaryFile) {
  TempFolder dir;
  const int64_t total = WriteLargeLast(dir, 3000000, true);
  TempFolder temporary;
  TemporaryFolderWatch watch(temporary.path());
  static constexpr struct {
    int jobs;
    size_t window;
    bool lzma;
  } kCases[] = {{2, 1, false}, {3, 200000, false}, {2, 1, true}};
  for (const bool lzma : {false, true}) {
    const format::EntryMethod method = lzma ? format::EntryMethod::kLzma : format::EntryMethod::kZlib;
    ASSERT_EQ(Build(dir, dir / L"one.exe", 1, 0, nullptr, method, L"spill"), kResultSuccess);
    const std::string reference = ReadBytes(dir / L"one.exe");
    for (const auto& c : kCases) {
      if (c.lzma != lzma) continue;
      const std::string what = std::to_string(c.jobs) + " jobs, window " + std::to_string(c.window);
      // The writer reaching the large entry finds its temporary file there.
      struct Watcher {
        const TemporaryFolderWatch& watch;
        std::vector<Event> events;
        int openAtLargeStart = -1;
        static int Callback(int code, const void* data, void* context) {
          auto* self = static_cast<Watcher*>(context);
          if (code == kProgressEntryStart &&
              static_cast<const PackageEntry*>(data)->name == L"z-large")
            self->openAtLargeStart = self->watch.OpenFiles();
          return Record(code, data, &self->events);
        }
      } watcher{watch, {}, -1};
      PackageArchive archive;
      archive.SetEntryMethod(method);
      archive.AddFolder(dir / L"spill", dir / L"spill", L"");
      archive.RefreshSizes();
      archive.SetWriteJobs(c.jobs, c.window);
      ASSERT_EQ(AssemblePackage(archive, kStub.data(), kStub.size(), dir / L"many.exe",
                                &Watcher::Callback, &watcher, L""),
                kResultSuccess)
          << what;
      EXPECT_TRUE(ReadBytes(dir / L"many.exe") == reference) << what;
      ASSERT_FALSE(watcher.events.empty());
      EXPECT_EQ(watcher.events[watcher.events.size() - 1].name, L"z-large") << "last in the table";
      EXPECT_EQ(watcher.openAtLargeStart, 1) << what;
      EXPECT_EQ(watch.OpenFiles(), 0) << what;
      EXPECT_TRUE(watch.IsEmpty()) << what;

      // The copy moves the large entry's progress on, never back, up to the
      // whole entry.
      int lastPercent = 0;
      int percents = 0;
      int64_t lastBytes = 0;
      bool inLarge = false;
      for (const Event& e : watcher.events) {
        if (e.code == kProgressEntryStart) {
          lastPercent = 0;
          inLarge = e.name == L"z-large";
        }
        if (e.code == kProgressPercent) {
          EXPECT_GE(e.value, lastPercent) << what;
          lastPercent = static_cast<int>(e.value);
          percents += inLarge;
        }
        if (e.code == kProgressSourceBytes) {
          EXPECT_GT(e.value, lastBytes) << what;
          lastBytes = e.value;
        }
      }
      EXPECT_EQ(lastPercent, 100) << what;
      EXPECT_GT(percents, 1) << what;
      EXPECT_EQ(lastBytes, total) << what;
    }
  }
}

// Cancelled while a worker is still compressing the large entry into its
// temporary file: the build ends at once, and the file is gone.
TEST(ParallelWriterTest, CancelDuringATemporaryFileLeavesNothing) {
  TempFolder dir;
  WriteLargeLast(dir, 12000000, false);  // LZMA takes seconds on this
  TempFolder temporary;
  TemporaryFolderWatch watch(temporary.path());
  struct Canceller {
    const TemporaryFolderWatch& watch;
    PackageArchive archive;
    bool sawFile = false;
    static int Callback(int, const void*, void* context) {
      auto* self = static_cast<Canceller*>(context);
      if (!self->sawFile && self->watch.OpenFiles() > 0) {
        self->sawFile = true;
        self->archive.Cancel();
      }
      return 0;
    }
  } canceller{watch, {}, false};
  canceller.archive.SetEntryMethod(format::EntryMethod::kLzma);
  canceller.archive.AddFolder(dir / L"spill", dir / L"spill", L"");
  canceller.archive.SetWriteJobs(2, 1);
  EXPECT_EQ(AssemblePackage(canceller.archive, kStub.data(), kStub.size(), dir / L"c.exe",
                            &Canceller::Callback, &canceller, L""),
            kResultSuccess);
  EXPECT_TRUE(canceller.sawFile);
  EXPECT_FALSE(test::Exists(dir / L"c.exe"));
  EXPECT_EQ(watch.OpenFiles(), 0);
  EXPECT_TRUE(watch.IsEmpty());
}

#ifndef _WIN32
// A temporary file that cannot take the entry's bytes (a full disk; here the
// process's file size limit) fails the build as writing the package would.
TEST(ParallelWriterTest, TemporaryFileWriteFailureIsTheBuildsWriteFailure) {
  TempFolder dir;
  WriteLargeLast(dir, 3000000, false);
  TempFolder temporary;
  TemporaryFolderWatch watch(temporary.path());
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);  // a plain write error instead
  rlimit limited = saved;
  limited.rlim_cur = 1000000;  // room for the small entries, not the large one
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int result = Build(dir, dir / L"f.exe", 2, 1, nullptr, format::EntryMethod::kZlib, L"spill");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, kResultWriteFailed);
  EXPECT_FALSE(test::Exists(dir / L"f.exe"));
  EXPECT_EQ(watch.OpenFiles(), 0);
}
#endif

}  // namespace
}  // namespace sfx
