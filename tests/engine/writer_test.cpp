/*
 * Builds packages from files in a temporary folder and checks the results byte by byte. The usual
 * path is that WriteBytes lays down sources, PackageArchive lists them as entries, Build or
 * AssemblePackage writes kStub and the archive to a target, and DecodePackage parses that target
 * apart from the engine. A Recorder handed in as callback context logs progress and can cancel the
 * archive midway. The failure tests call AssemblePackage directly and compare the output folder
 * before and after.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "common/text.h"
#include "engine/package_archive.h"
#include "engine/package_assembly.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

using test::DecodePackage;
using test::MachineCodeLike;
using test::MakeData;
using test::ReadBytes;
using test::TempFolder;
using test::U16;
using test::WriteBytes;

// Stands in front of each package as 21 bytes with no embedded zero, so the string keeps the whole
// literal. With it, the first entry's data must start at offset 21.
const std::string kStub = "MZ fake stub image\x01\x02\x03";

// One progress event, copied out of the callback so that it can be inspected after the build has
// ended.
struct Recorded {
  int code;
  int64_t value;  // percentage or byte count; 0 for entry events
  // Filled for entry start and end events, and left empty for the two kinds that carry a number.
  std::wstring name;
};

// Collects events in arrival order. The object itself travels through the engine as the untyped
// context pointer, so it must outlive the build.
struct Recorder {
  std::vector<Recorded> events;
  // Not owned. When set, each percentage event cancels this archive, which stops a build from
  // inside its own callback.
  PackageArchive* cancelAt1002 = nullptr;

  // Static, so that it converts to a plain function pointer; the cast of `context` restores the
  // object.
  static int Callback(int code, const void* data, void* context) {
    auto* self = static_cast<Recorder*>(context);
    Recorded r{code, 0, {}};
    // The event code decides what `data` points to: an entry, an int or an int64_t. A new event
    // code with another payload needs its own branch, because the last one reads eight bytes.
    if (code == kProgressEntryStart || code == kProgressEntryDone)
      r.name = static_cast<const PackageEntry*>(data)->name;
    else if (code == kProgressPercent)
      r.value = *static_cast<const int*>(data);
    else
      r.value = *static_cast<const int64_t*>(data);
    // Stored before the cancel, so the event that triggers it is still part of the log.
    self->events.push_back(r);
    if (code == kProgressPercent && self->cancelAt1002) self->cancelAt1002->Cancel();
    return 0;
  }
  // Reduces the log to its codes, for tests that check the sequence of events and not their
  // values.
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const auto& e : events) codes.push_back(e.code);
    return codes;
  }
};

// Returns the result of AssemblePackage unchanged. Without a recorder both the callback and its
// context are null.
int Build(PackageArchive& archive, const std::wstring& target, Recorder* recorder = nullptr) {
  // Files may have changed since they were added, so the sizes are taken again just before the
  // build.
  archive.RefreshSizes();
  return AssemblePackage(archive, kStub.data(), kStub.size(), target,
                         recorder ? &Recorder::Callback : nullptr, recorder, L"");
}

TEST(WriterTest, OneEntryOfFiveUnitsMatchesTheLayout) {
  TempFolder dir;
  WriteBytes(dir / L"src\\a.txt", "hello, package");
  PackageArchive archive;
  // The root is the src folder itself, so the entry is named a.txt, without a folder part.
  ASSERT_TRUE(archive.AddFile(dir / L"src\\a.txt", dir / L"src"));
  ASSERT_EQ(Build(archive, dir / L"out.exe"), kResultSuccess);

  std::string bytes = ReadBytes(dir / L"out.exe");
  auto package = DecodePackage(bytes);
  ASSERT_EQ(package.error, "");
  ASSERT_EQ(package.count, 1);
  // Signed, because the checks below subtract from it and compare the result with signed
  // positions.
  const int64_t length = static_cast<int64_t>(bytes.size());
  EXPECT_EQ(bytes.compare(0, kStub.size(), kStub), 0);
  EXPECT_EQ(package.entries[0].name, u"a.txt");
  EXPECT_EQ(package.entries[0].dataOffset, static_cast<int32_t>(kStub.size()));
  EXPECT_EQ(package.entries[0].unpackedSize, 14);
  EXPECT_EQ(package.entries[0].data, "hello, package");
  // The table follows the last stream directly: 21 stub bytes plus the compressed size of the one
  // entry.
  EXPECT_EQ(package.tableStart, kStub.size() + package.entries[0].compressedSize);
  EXPECT_EQ(length - 78 - package.tableStart, 26);  // the table region
  // The marker is ten UTF-16 units, low byte first, and starts 12 bytes after the table region (78
  // - 66). The explicit length of 20 is needed because the string would otherwise end at the first
  // zero byte.
  EXPECT_EQ(bytes.substr(length - 66, 20), std::string("!\0Q\0U\0I\0B\0_\0S\0F\0X\0!\0", 20));
  EXPECT_EQ(package.storedPosition, length - 20);
  EXPECT_EQ(package.storedChecksum, package.actualChecksum);
}

TEST(WriterTest, RoundTripOfMixedSourcesInTableOrder) {
  // Both methods pack the same files, so what differs between them is limited to the checks that
  // test `lzma`.
  for (const bool lzma : {false, true}) {
  SCOPED_TRACE(lzma ? "lzma" : "zlib");
  TempFolder dir;
  // The order matters: later checks expect the empty file at index 1 and the machine code last.
  // setup.exe holds generated data, so its expected filter of 0 shows that the extension alone
  // does not select the x86 filter.
  const std::vector<std::pair<std::wstring, std::string>> kFiles = {
      {L"setup.exe", MakeData(70000, 1, false)},
      {L"empty.dat", ""},
      {L"docs\\readme.txt", MakeData(300000, 2, true)},
      {L"big.bin", MakeData(2 << 20, 3, false)},
      {L"bin\\tool", MachineCodeLike(200000, 4)},
  };
  PackageArchive archive;
  if (lzma) archive.SetEntryMethod(format::EntryMethod::kLzma);
  for (const auto& [name, data] : kFiles) {
    WriteBytes(dir / (L"pkg\\" + name), data);
    ASSERT_TRUE(archive.AddFile(dir / (L"pkg\\" + name), dir / L"pkg"));
  }
  ASSERT_EQ(Build(archive, dir / L"out.exe"), kResultSuccess);
  // Decoded by the independent decoder, and read back by the engine.
  auto package = DecodePackage(ReadBytes(dir / L"out.exe"));
  ASSERT_EQ(package.error, "");
  EXPECT_EQ(package.version, lzma ? u"1.21" : u"1.10");
  PackageArchive reader(dir / L"out.exe");
  ASSERT_EQ(reader.ExtractAll(dir / L"back", nullptr, nullptr), kResultSuccess);
  // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of file content.
  for (const auto& [name, data] : kFiles) EXPECT_TRUE(ReadBytes(dir / (L"back\\" + name)) == data);
  // Must hold before the loop, which indexes the decoded entries by the position of the source
  // file.
  ASSERT_EQ(package.entries.size(), kFiles.size());
  // Running position of the next stream. It starts at 21 and grows by each compressed size; with
  // zlib the empty file takes 8 bytes, so the third stream starts 8 bytes after the second.
  int32_t expectedOffset = static_cast<int32_t>(kStub.size());
  for (size_t i = 0; i < kFiles.size(); ++i) {
    const auto& entry = package.entries[i];
    EXPECT_EQ(entry.name, U16(kFiles[i].first));
    EXPECT_EQ(entry.data, kFiles[i].second);
    EXPECT_EQ(entry.unpackedSize, static_cast<int32_t>(kFiles[i].second.size()));
    EXPECT_EQ(entry.dataOffset, expectedOffset) << "streams follow each other with no gap";
    expectedOffset += entry.compressedSize;
  }
  // zlib: an 8-byte stream; LZMA: filter byte, properties, the range
  // coder's 5-byte flush and the check.
  EXPECT_EQ(package.entries[1].compressedSize, lzma ? 15 : 8) << "an empty source";
  if (lzma) {  // only the program goes through the x86 filter
    for (size_t i = 0; i < kFiles.size(); ++i)
      EXPECT_EQ(package.entries[i].lzmaFilter, i + 1 == kFiles.size() ? 1 : 0) << i;
  }
  EXPECT_EQ(package.storedChecksum, package.actualChecksum);
  }
}

TEST(WriterTest, ProgressEventsAndPercentages) {
  TempFolder dir;
  WriteBytes(dir / L"empty", "");
  // The two sizes differ by one byte and add up to 20000001, the total that the last byte count
  // must reach.
  WriteBytes(dir / L"ten", MakeData(10000000, 4, true));
  WriteBytes(dir / L"tenplus", MakeData(10000001, 5, true));

  // An empty source reports only its start and end.
  PackageArchive empty;
  ASSERT_TRUE(empty.AddFile(dir / L"empty", dir.path()));
  Recorder emptyEvents;
  ASSERT_EQ(Build(empty, dir / L"e.exe", &emptyEvents), kResultSuccess);
  EXPECT_EQ(emptyEvents.Codes(), (std::vector<int>{kProgressEntryStart, kProgressEntryDone}));

  PackageArchive archive;
  ASSERT_TRUE(archive.AddFile(dir / L"ten", dir.path()));
  ASSERT_TRUE(archive.AddFile(dir / L"tenplus", dir.path()));
  Recorder recorder;
  ASSERT_EQ(Build(archive, dir / L"p.exe", &recorder), kResultSuccess);
  // Starts below zero so that a first percentage of 0 passes. An entry that reported no percentage
  // would leave -1 in finalPercents and fail the comparison with 100.
  int lastPercent = -1;
  int64_t lastBytes = -1;
  std::vector<int> finalPercents;
  for (const auto& e : recorder.events) {
    // Percentages start over with each entry. The byte count is not reset here, since it runs on
    // across entries.
    if (e.code == kProgressEntryStart) lastPercent = -1;
    if (e.code == kProgressEntryDone) finalPercents.push_back(lastPercent);
    if (e.code == kProgressPercent) {
      // Equal values in a row are accepted; only a step backwards fails.
      EXPECT_GE(e.value, lastPercent);
      lastPercent = static_cast<int>(e.value);
    }
    if (e.code == kProgressSourceBytes) {
      EXPECT_GE(e.value, lastBytes) << "1004 counts source bytes over all entries";
      lastBytes = e.value;
    }
  }
  EXPECT_EQ(finalPercents, (std::vector<int>{100, 100}));
  EXPECT_EQ(lastBytes, 20000001);
}

TEST(WriterTest, AddFileRules) {
  TempFolder dir;
  WriteBytes(dir / L"root\\Setup.EXE", "x");
  PackageArchive archive;
  EXPECT_TRUE(archive.AddFile(dir / L"root\\Setup.EXE", dir / L"root"));
#ifdef _WIN32
  // Elsewhere a path in other letter case names another file.
  EXPECT_TRUE(archive.AddFile(dir / L"root\\setup.exe", dir / L"root")) << "same path, other case";
#endif
  // Adding a listed file again counts as success but makes no second entry, so callers cannot take
  // true to mean that the table grew.
  EXPECT_EQ(archive.GetEntryCount(), 1);
  EXPECT_FALSE(archive.AddFile(dir / L"root\\missing.txt", dir / L"root"));
  EXPECT_TRUE(archive.AddFile(dir / L"root\\Setup.EXE", dir / L"root\\") );
  EXPECT_EQ(archive.GetEntryCount(), 1);

  // A root given with a trailing separator is the same folder: the name
  // keeps its first character. A root that only shares letters is refused.
  PackageArchive other;
  EXPECT_EQ(other.TryAddFile(dir / L"root\\Setup.EXE", dir / L"root\\"), AddResult::kAdded);
  EXPECT_EQ(other.Entry(0).name, L"Setup.EXE");
  // The same path under a root that is no leading folder of it is refused,
  // listed before or not.
  EXPECT_EQ(other.TryAddFile(dir / L"root\\Setup.EXE", dir / L"ro"), AddResult::kNotBelowRoot);
  EXPECT_EQ(PackageArchive().TryAddFile(dir / L"root\\Setup.EXE", dir / L"ro"),
            AddResult::kNotBelowRoot);
  // aux.h was never created, yet the answer is about its name: AUX is a reserved device name on
  // Windows, even with an extension.
  EXPECT_EQ(PackageArchive().TryAddFile(dir / L"root\\aux.h", dir / L"root"), AddResult::kUnsafeName);
  // A path that is not below its root, or too long a name, is refused.
  PackageArchive refused;
  // With the file as its own root, nothing would be left over for an entry name.
  EXPECT_FALSE(refused.AddFile(dir / L"root\\Setup.EXE", dir / L"root\\Setup.EXE"));
  // Four parts of 240, four separators and a last part of 40 give 960 + 4 + 40 = 1004 units. Each
  // part stays below the 255 that common file systems allow, so it is the whole name that is too
  // long.
  std::wstring deep = std::wstring(240, L'd') + L"\\" + std::wstring(240, L'e') + L"\\" +
                      std::wstring(240, L'f') + L"\\" + std::wstring(240, L'g') + L"\\" +
                      std::wstring(40, L'h');
  // Only where the file system can hold such a path does the length rule apply.
  WriteBytes(dir / deep, "x");
  if (test::Exists(dir / deep)) {
    EXPECT_FALSE(refused.AddFile(dir / deep, dir.path())) << "1004 units";
  }
  // A refused file leaves no partial entry behind.
  EXPECT_EQ(refused.GetEntryCount(), 0);
}

TEST(WriterTest, TableHoldsAtMost512Entries) {
  TempFolder dir;
  PackageArchive archive;
  // Creates f0 to f512, one file more than fits. As f512 exists, its refusal comes from the limit
  // and not from a missing file.
  for (int i = 0; i < 513; ++i) WriteBytes(dir / (L"f" + std::to_wstring(i)), "x");
  for (int i = 0; i < 512; ++i)
    ASSERT_TRUE(archive.AddFile(dir / (L"f" + std::to_wstring(i)), dir.path())) << i;
  EXPECT_FALSE(archive.AddFile(dir / L"f512", dir.path()));
  // The refused addition left the full table as it was.
  EXPECT_EQ(archive.GetEntryCount(), 512);
}

TEST(WriterTest, FolderOrderDotFoldersAndExclusion) {
  TempFolder dir;
  WriteBytes(dir / L"data\\top.txt", "t");
  WriteBytes(dir / L"data\\.profile", "dot file");
  WriteBytes(dir / L"data\\skip.me", "s");
  WriteBytes(dir / L"data\\sub\\inner.txt", "i");
  WriteBytes(dir / L"data\\sub\\deeper\\leaf.txt", "l");
  WriteBytes(dir / L"data\\.git\\config", "hidden folder");
  PackageArchive archive;
  // The excluded name matches skip.me despite the other letter case. A folder with a leading dot
  // is passed over with its contents, while .profile, a file with a leading dot, is kept.
  archive.AddFolder(dir / L"data", dir.path(), L"SKIP.ME");
  std::vector<std::wstring> names;
  for (int i = 0; i < archive.GetEntryCount(); ++i) names.push_back(archive.Entry(i).name);
  // Files below subfolders come before the folder's own files.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"data\\sub\\deeper\\leaf.txt",
                                              L"data\\sub\\inner.txt", L"data\\.profile",
                                              L"data\\top.txt"}));
}

// Whatever order the file system lists them in, a folder's items are taken in
// NTFS name order: upcased UTF-16 units compared as numbers.
TEST(WriterTest, FolderItemsInNtfsNameOrder) {
  TempFolder dir;
  for (const wchar_t* name : {L"b.txt", L"\u00e4", L"A.txt", L"_x", L"Z", L"c\\in", L"B\\in"})
    WriteBytes(dir / (std::wstring(L"d\\") + name), "x");
  PackageArchive archive;
  ASSERT_TRUE(archive.AddFolder(dir / L"d", dir.path(), L"").ok());
  std::vector<std::wstring> names;
  for (int i = 0; i < archive.GetEntryCount(); ++i) names.push_back(archive.Entry(i).name);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"d\\B\\in", L"d\\c\\in", L"d\\A.txt",
                                              L"d\\b.txt", L"d\\Z", L"d\\_x", L"d\\\u00e4"}));
}

TEST(WriterTest, RefreshSizesMeasuresAgain) {
  TempFolder dir;
  WriteBytes(dir / L"a", "12345");
  WriteBytes(dir / L"b", "1");
  PackageArchive archive;
  archive.AddFile(dir / L"a", dir.path());
  archive.AddFile(dir / L"b", dir.path());
  // Grows the file from 5 to 10 bytes after it was added, so the total must become 10 + 1 = 11.
  WriteBytes(dir / L"a", "1234567890");
  EXPECT_EQ(archive.RefreshSizes(), 11);
  EXPECT_EQ(archive.Entry(0).unpackedSize, 10);
}

TEST(WriterTest, CancelStillWritesTheTrailerAndReturns1008) {
  TempFolder dir;
  WriteBytes(dir / L"one", MakeData(200000, 6, false));
  WriteBytes(dir / L"two", MakeData(200000, 7, false));
  PackageArchive archive;
  archive.AddFile(dir / L"one", dir.path());
  archive.AddFile(dir / L"two", dir.path());
  // WriteArchive is called without Build here, so the test refreshes the sizes itself. Going below
  // AssemblePackage keeps the unfinished output on disk, where it can be decoded.
  archive.RefreshSizes();
  File file = File::Create(dir / L"raw.bin");
  ASSERT_TRUE(file.Write(kStub.data(), kStub.size()));
  Recorder recorder;
  // The first percentage event cancels the archive while entry one is being written.
  recorder.cancelAt1002 = &archive;
  EXPECT_EQ(archive.WriteArchive(file, &Recorder::Callback, &recorder), kResultArchiveWritten);
  // Closed before reading, so that the file is complete on disk.
  file.Close();
  std::string bytes = ReadBytes(dir / L"raw.bin");
  auto package = DecodePackage(bytes, /*expectRecords=*/false);
  ASSERT_EQ(package.error, "");
  // Both entries stay in the table although the second was never started, and the checksum still
  // matches what was written.
  EXPECT_EQ(package.count, 2);
  EXPECT_EQ(package.storedChecksum, package.actualChecksum);
  EXPECT_EQ(package.storedPosition, static_cast<int64_t>(bytes.size()) - 20);
  // The two random sources hold 400000 bytes together, so a file below 200000 shows that the first
  // one was cut short too.
  EXPECT_LT(bytes.size(), 200000u) << "no further data after the cancel";
  // Entry one still gets its end event after the cancel, which keeps starts and ends paired; entry
  // two gets neither.
  EXPECT_EQ(recorder.Codes(), (std::vector<int>{kProgressEntryStart, kProgressPercent,
                                                kProgressSourceBytes, kProgressEntryDone}));

  // A cancelled build leaves no target behind.
  PackageArchive cancelled;
  cancelled.AddFile(dir / L"one", dir.path());
  Recorder stopper;
  stopper.cancelAt1002 = &cancelled;
  // A cancelled build also returns kResultSuccess, so the code alone does not tell it from a
  // finished one. The absent target does.
  EXPECT_EQ(AssemblePackage(cancelled, kStub.data(), kStub.size(), dir / L"c.exe",
                            &Recorder::Callback, &stopper, L""),
            kResultSuccess);
  EXPECT_FALSE(test::Exists(dir / L"c.exe"));
}

// The names in `folder`, to show that no temporary file was left.
std::vector<std::wstring> FolderNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  ForEachFolderItem(folder, [&](const std::wstring& name, bool) {
    if (name != L"." && name != L"..") names.push_back(name);
  });
  std::sort(names.begin(), names.end());
  return names;
}

// A build is written beside its target and moved over it only when
// complete: a build that fails or is cancelled keeps the package that stood
// there (or leaves none) and no temporary file.
TEST(WriterTest, FailedOrCancelledBuildsKeepTheOldPackage) {
  TempFolder dir;
  WriteBytes(dir / L"src\\a", "a");
  WriteBytes(dir / L"src\\gone", "b");
  WriteBytes(dir / L"src\\big", MakeData(300000, 9, false));
  WriteBytes(dir / L"out\\t.exe", "the previous package");
  // Taken before the first build; each later listing must equal it, which would reveal a stray
  // temporary file.
  const std::vector<std::wstring> before = FolderNames(dir / L"out");
  PackageArchive archive;
  archive.AddFile(dir / L"src\\a", dir.path());
  archive.AddFile(dir / L"src\\gone", dir.path());
  // Deleted only after AddFile, which refuses a missing file. The build therefore finds out when
  // it comes to read the source.
  ASSERT_TRUE(DeleteFilePath(dir / L"src\\gone"));
  EXPECT_EQ(AssemblePackage(archive, kStub.data(), kStub.size(), dir / L"out\\t.exe", nullptr, nullptr,
                            L""),
            kResultReadFailed);
  EXPECT_EQ(ReadBytes(dir / L"out\\t.exe"), "the previous package");
  EXPECT_EQ(FolderNames(dir / L"out"), before);

  PackageArchive cancelled;
  cancelled.AddFile(dir / L"src\\big", dir.path());
  // Cancelled before the build starts: the request is remembered and not cleared when
  // AssemblePackage begins.
  cancelled.Cancel();
  EXPECT_EQ(AssemblePackage(cancelled, kStub.data(), kStub.size(), dir / L"out\\t.exe", nullptr,
                            nullptr, L""),
            kResultSuccess);
  EXPECT_EQ(ReadBytes(dir / L"out\\t.exe"), "the previous package");
  EXPECT_EQ(FolderNames(dir / L"out"), before);

  PackageArchive empty;
  // An archive without entries is an error of its own, and not even a package holding just the
  // stub is created.
  EXPECT_EQ(AssemblePackage(empty, kStub.data(), kStub.size(), dir / L"e.exe", nullptr, nullptr,
                            L""),
            kResultEmptyTable);
  EXPECT_FALSE(test::Exists(dir / L"e.exe"));

  // No folder to make the new file in: the failure names the target.
  PackageArchive nowhere;
  nowhere.AddFile(dir / L"src\\a", dir.path());
  EXPECT_EQ(AssemblePackage(nowhere, kStub.data(), kStub.size(), dir / L"no\\such\\t.exe", nullptr,
                            nullptr, L""),
            kResultWriteFailed);
  EXPECT_EQ(nowhere.LastWriteFailure().problem, WriteProblem::kCreateFailed);
  EXPECT_EQ(nowhere.LastWriteFailure().path, dir / L"no\\such\\t.exe");
  // The wording comes from the system and differs between platforms, so only its presence is
  // checked.
  EXPECT_FALSE(nowhere.LastWriteFailure().reason.empty());
}

#ifndef _WIN32
// A full disk, as a file size limit: the build fails with the system's
// reason, the old package stays, and no temporary file is left.
TEST(WriterTest, AFullDiskKeepsTheOldPackage) {
  TempFolder dir;
  // Random data hardly shrinks, so either source alone exceeds the limit of 100000 bytes set
  // below.
  WriteBytes(dir / L"src\\big", MakeData(400000, 10, false));
  WriteBytes(dir / L"src\\big2", MakeData(400000, 11, false));
  WriteBytes(dir / L"out\\t.exe", "the previous package");
  const std::vector<std::wstring> before = FolderNames(dir / L"out");
  for (int jobs : {1, 2}) {  // the writer on this thread, and with workers
    PackageArchive archive;
    archive.AddFile(dir / L"src\\big", dir.path());
    archive.AddFile(dir / L"src\\big2", dir.path());
    archive.SetWriteJobs(jobs);
    struct rlimit saved;
    // The limit applies to the whole process, so the old value is kept to be put back after the
    // build.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    // Only the soft limit is lowered. An unprivileged process may raise that again up to the hard
    // limit, but could not undo a lowered hard limit.
    limited.rlim_cur = 100000;
    // By default this signal ends the process, and the test run with it. When it is ignored, the
    // write fails and returns an error that the engine can report.
    void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of the signal
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Held in a variable so that the limit and the handler are restored before any check runs.
    const int result =
        AssemblePackage(archive, kStub.data(), kStub.size(), dir / L"out\\t.exe", nullptr, nullptr, L"");
    // The limit goes back first, so the old signal handler never meets the lowered limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);
    EXPECT_EQ(result, kResultWriteFailed) << jobs;
    EXPECT_EQ(archive.LastWriteFailure().problem, WriteProblem::kWriteFailed) << jobs;
    EXPECT_EQ(archive.LastWriteFailure().reason, Utf8ToWide(strerror(EFBIG), strlen(strerror(EFBIG)))) << jobs;
    EXPECT_EQ(ReadBytes(dir / L"out\\t.exe"), "the previous package") << jobs;
    EXPECT_EQ(FolderNames(dir / L"out"), before) << jobs;
  }
}
#endif

TEST(WriterTest, ExistingTargetIsReplaced) {
  TempFolder dir;
  WriteBytes(dir / L"a", "a");
  // Larger than the new package, so leftovers would show as a wrong end of file if the old content
  // were overwritten in place.
  WriteBytes(dir / L"t.exe", MakeData(100000, 8, false));
  PackageArchive archive;
  archive.AddFile(dir / L"a", dir.path());
  ASSERT_EQ(Build(archive, dir / L"t.exe"), kResultSuccess);
  auto package = DecodePackage(ReadBytes(dir / L"t.exe"));
  EXPECT_EQ(package.error, "");
  // The first data offset counts from the start of the file, so nothing of the old target remains
  // in front.
  EXPECT_EQ(package.entries.at(0).dataOffset, static_cast<int32_t>(kStub.size()));
}

// A list file on Linux names files with slashes: the entry names are the
// same as from Windows paths, and a file named both ways is packed once.
TEST(WriterTest, SlashesInListedPathsGiveBackslashNames) {
  TempFolder dir;
  WriteBytes(dir / L"sub\\a.txt", "a");
  std::wstring slashed = dir / L"sub/a.txt";
  // Turns the separators of the temporary folder's part as well, while the root is passed just as
  // dir.path() gives it.
  for (wchar_t& c : slashed)
    if (c == L'\\') c = L'/';
  PackageArchive archive;
  ASSERT_TRUE(archive.AddFile(slashed, dir.path()));
  archive.AddFolder(dir / L"sub", dir.path(), L"");
  // AddFolder reaches the same file by its other spelling and must recognise it, or the count
  // would be 2.
  ASSERT_EQ(archive.GetEntryCount(), 1);
  EXPECT_EQ(archive.Entry(0).name, L"sub\\a.txt");
}

}  // namespace
}  // namespace sfx
