// Writing on several threads: the same bytes as one thread, progress in order
// on the calling thread, and the same failure and cancel results.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace sfx
