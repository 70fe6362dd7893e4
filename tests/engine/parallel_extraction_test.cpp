// Extraction on several threads: the same files, the same progress in the
// same order, the same cancel and failure behaviour as on one thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/entry_names.h"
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

TEST(ParallelExtractionTest, TheFirstFailureInExtractionOrderIsKept) {
  TempFolder dir;
  WriteBytes(dir / L"p.exe",
             EncodePackage(kStub, {{u"setup.exe", MakeData(5000, 1, true)},
                                   {u"..\\outside.txt", "escape"},
                                   {u"ok.txt", MakeData(300000, 2, false)},
                                   {u"damaged.bin", std::string(64, 'x'), true},
                                   {u"last.txt", MakeData(9000, 3, true)}}));
  for (int jobs : {1, 4}) {
    const std::wstring out = dir / (L"out" + std::to_wstring(jobs));
    PackageArchive archive(dir / L"p.exe");
    archive.SetExtractJobs(jobs);
    EXPECT_EQ(archive.ExtractAll(out, nullptr, nullptr), kResultWriteFailed);
    // Last entry first: the damaged stream fails before the unsafe name.
    const EntryFailure& failure = archive.FirstFailure();
    EXPECT_EQ(failure.index, 3) << jobs;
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

}  // namespace
}  // namespace sfx
