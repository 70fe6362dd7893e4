// Solid packages ("2.00"): written in groups, read back by the engine and by
// an independent decoder, the same bytes whatever the threads, beyond the
// limits of the first layout, and hostile tables refused before anything is
// allocated or decoded.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <thread>

#include "common/byte_source.h"
#include "common/worker_thread.h"
#include "engine/package_archive.h"
#include "engine/package_assembly.h"
#include "common/folder_listing.h"
#include "engine/solid_grouping.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

using test::DecodePackage;
using test::MachineCodeLike;
using test::MakeData;
using test::RawEntry;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

const std::string kStub = "MZ solid test stub";

// Sources with what grouping looks at: machine code twice (near-copies), a
// read-me first, special entries, text, an empty file and data that does
// not compress.
void WriteSources(TempFolder& dir) {
  WriteBytes(dir / L"src\\0ShowReadMe.txt", "read me first");
  WriteBytes(dir / L"src\\1setup.exe", MachineCodeLike(70000, 1));
  std::string copy = MachineCodeLike(300000, 2);
  WriteBytes(dir / L"src\\bin\\a.so", copy);
  copy[1000] ^= 1;
  WriteBytes(dir / L"src\\bin\\b.so", copy);
  WriteBytes(dir / L"src\\doc\\text.txt", MakeData(200000, 3, true));
  WriteBytes(dir / L"src\\doc\\empty.txt", "");
  WriteBytes(dir / L"src\\doc\\random.bin", MakeData(100000, 4, false));
  WriteBytes(dir / L"src\\My App.AppNameFile", "");
}

int Build(TempFolder& dir, const std::wstring& target, int jobs, ProgressCallback callback = nullptr,
          void* context = nullptr) {
  PackageArchive archive;
  // Set before anything is added, because the number of entries an archive accepts depends on the
  // method.
  archive.SetEntryMethod(format::EntryMethod::kSolidLzma);
  archive.SetWriteJobs(jobs);
  // Adding these two by name makes them entries 0 and 1. AddFolder then goes over the same folder;
  // the eight entries the tests count show that it does not add them a second time. A failure to
  // collect the sources returns -1 before anything is assembled.
  for (const wchar_t* name : {L"0ShowReadMe.txt", L"1setup.exe"})
    if (!archive.AddFile(dir / (std::wstring(L"src\\") + name), dir / L"src")) return -1;
  if (!archive.AddFolder(dir / L"src", dir / L"src", L"").ok()) return -1;
  archive.RefreshSizes();
  return AssemblePackage(archive, kStub.data(), kStub.size(), target, callback, context, L"");
}

// Walks the folder recursively and maps each file's path relative to root to its content. root
// stays the same at each level while folder grows, for example from an empty string to bin, so
// nested results can be merged without renaming. Empty folders leave no trace in the map.
std::map<std::wstring, std::string> FilesBelow(const std::wstring& root, const std::wstring& folder = L"") {
  std::map<std::wstring, std::string> files;
  std::vector<FolderItem> items;
  ListFolderInNameOrder(root + (folder.empty() ? L"" : L"\\" + folder), &items);
  for (const FolderItem& item : items) {
    const std::wstring name = folder.empty() ? item.name : folder + L"\\" + item.name;
    if (item.isFolder) {
      for (auto& file : FilesBelow(root, name)) files.insert(file);
    } else {
      files[name] = ReadBytes(root + L"\\" + name);
    }
  }
  return files;
}

TEST(SolidPackageTest, GroupsSimilarFilesAndReadsBackEveryEntry) {
  TempFolder dir;
  WriteSources(dir);
  ASSERT_EQ(Build(dir, dir / L"one.exe", 1), kResultSuccess);
  const std::string bytes = ReadBytes(dir / L"one.exe");
  const test::DecodedPackage package = DecodePackage(bytes);
  ASSERT_EQ(package.error, "");
  EXPECT_EQ(package.version, u"2.00");
  EXPECT_EQ(bytes.compare(0, kStub.size(), kStub), 0);
  ASSERT_EQ(package.entries.size(), 8u);
  std::map<std::u16string, const test::DecodedEntry*> byName;
  std::map<int, int> groupSizes;
  for (const auto& entry : package.entries) {
    byName[entry.name] = &entry;
    ++groupSizes[entry.group];
  }
  // The read-me, the setup program and the special entry stand alone.
  EXPECT_EQ(groupSizes[byName[u"0ShowReadMe.txt"]->group], 1);
  EXPECT_EQ(groupSizes[byName[u"1setup.exe"]->group], 1);
  EXPECT_EQ(groupSizes[byName[u"My App.AppNameFile"]->group], 1);
  EXPECT_EQ(package.groups.at(0).dataOffset, static_cast<int64_t>(kStub.size())) << "entry 0's group first";
  // The near-copies share a group, filtered; the second costs little.
  EXPECT_EQ(byName[u"bin\\a.so"]->group, byName[u"bin\\b.so"]->group);
  EXPECT_EQ(byName[u"bin\\a.so"]->lzmaFilter, 1);
  EXPECT_EQ(byName[u"doc\\text.txt"]->lzmaFilter, 0);
  EXPECT_NE(byName[u"doc\\text.txt"]->group, byName[u"bin\\a.so"]->group) << "machine code apart";
  const test::DecodedGroup& code = package.groups.at(static_cast<size_t>(byName[u"bin\\a.so"]->group));
  // Packing a.so by itself gives the yardstick. With alone = 100,000 the group of both libraries
  // has to stay below 120,000, where two separate streams would need about 200,000. The product is
  // taken before the division, since 6 / 5 alone is 1 in integers.
  const int64_t alone = static_cast<int64_t>(test::LzmaEntryData(ReadBytes(dir / L"src\\bin\\a.so")).size());
  EXPECT_LT(code.packedSize, alone * 6 / 5) << "the second copy is matched against the first";
  EXPECT_EQ(byName[u"bin\\b.so"]->data, ReadBytes(dir / L"src\\bin\\b.so"));

  // The engine reads what the independent decoder read, one thread or several.
  for (int jobs : {1, 3}) {
    PackageArchive reader(dir / L"one.exe");
    ASSERT_EQ(reader.LoadTable(true), kResultSuccess);
    ASSERT_EQ(reader.LoadedMethod(), format::EntryMethod::kSolidLzma);
    reader.SetExtractJobs(jobs);
    const std::wstring out = dir / (L"out" + std::to_wstring(jobs));
    ASSERT_EQ(reader.ExtractAll(out, nullptr, nullptr), kResultSuccess);
    std::map<std::wstring, std::string> expected = FilesBelow(dir / L"src");
    expected.erase(L"0ShowReadMe.txt");
    expected.erase(L"My App.AppNameFile");
    EXPECT_EQ(FilesBelow(out), expected) << jobs << " jobs";
    EXPECT_EQ(reader.GetAppName(), L"My App");
    int64_t packed = 0;
    // In a solid package compressedSize is an entry's share of its group, not the size of a stream
    // of its own. The shares must add up to all bytes between stub and table, so none may be lost
    // in the division.
    for (int k = 0; k < reader.GetEntryCount(); ++k) packed += reader.Entry(k).compressedSize;
    EXPECT_EQ(packed, package.tableStart - static_cast<int64_t>(kStub.size())) << "the shares add up";
  }
  // One entry alone, from the middle of its group, and the read-me.
  PackageArchive reader(dir / L"one.exe");
  int b = -1;
  for (int k = 0; k < 8; ++k)
    if (reader.GetEntryName(k) == L"bin\\b.so") b = k;
  ASSERT_EQ(reader.ExtractEntry(b, dir / L"single"), kResultSuccess);
  ASSERT_EQ(reader.ExtractEntry(0, dir / L"single"), kResultSuccess);
  // The exact map also proves that a.so, which shares the group, is not written along the way, and
  // that ExtractEntry writes a special entry when asked for it by index.
  EXPECT_EQ(FilesBelow(dir / L"single"),
            (std::map<std::wstring, std::string>{{L"0ShowReadMe.txt", "read me first"},
                                                 {L"bin\\b.so", ReadBytes(dir / L"src\\bin\\b.so")}}));
}

TEST(SolidPackageTest, TheSameBytesWhateverTheThreadsAndProgressMovesOnTheCallingThread) {
  TempFolder dir;
  WriteSources(dir);
  ASSERT_EQ(Build(dir, dir / L"one.exe", 1), kResultSuccess);
  struct Progress {
    std::vector<int64_t> bytes;
    std::set<std::wstring> done;
    bool otherThread = false;
    // Taken when the object is made, so a Progress has to be created on the thread that then
    // builds or extracts.
    std::thread::id thread = std::this_thread::get_id();
    static int Callback(int code, const void* data, void* context) {
      auto* self = static_cast<Progress*>(context);
      self->otherThread |= std::this_thread::get_id() != self->thread;
      if (code == kProgressSourceBytes || code == kProgressPackedBytes)
        self->bytes.push_back(*static_cast<const int64_t*>(data));
      if (code == kProgressEntryDone) self->done.insert(static_cast<const PackageEntry*>(data)->name);
      return 0;
    }
  };
  for (int jobs : {2, 4, 0}) {
    Progress progress;
    ASSERT_EQ(Build(dir, dir / L"many.exe", jobs, &Progress::Callback, &progress), kResultSuccess);
    // Byte equality means that neither the grouping nor the order in which groups are written may
    // depend on which worker finishes first.
    EXPECT_TRUE(ReadBytes(dir / L"many.exe") == ReadBytes(dir / L"one.exe")) << jobs << " jobs";
    EXPECT_FALSE(progress.otherThread);
    EXPECT_EQ(progress.done.size(), 8u);
    ASSERT_FALSE(progress.bytes.empty());
    EXPECT_TRUE(std::is_sorted(progress.bytes.begin(), progress.bytes.end()));
    int64_t total = 0;
    for (const auto& file : FilesBelow(dir / L"src")) total += static_cast<int64_t>(file.second.size());
    EXPECT_EQ(progress.bytes.back(), total);
  }
  // Extraction: the packed bytes grow to the packed size of the regular entries.
  for (int jobs : {1, 3}) {
    Progress progress;
    PackageArchive reader(dir / L"one.exe");
    reader.SetExtractJobs(jobs);
    ASSERT_EQ(reader.ExtractAll(dir / L"x", &Progress::Callback, &progress), kResultSuccess);
    EXPECT_FALSE(progress.otherThread);
    EXPECT_TRUE(std::is_sorted(progress.bytes.begin(), progress.bytes.end()));
    ASSERT_FALSE(progress.bytes.empty());
    EXPECT_EQ(progress.bytes.back(), reader.GetPackedSize());
    EXPECT_EQ(progress.done.size(), 6u) << "regular entries only";
  }
}

TEST(SolidPackageTest, HoldsMoreThanTheFirstLayoutsFiles) {
  TempFolder dir;
  for (int i = 0; i < 700; ++i) WriteBytes(dir / (L"src\\f" + std::to_wstring(i)), "file " + std::to_string(i % 7));
  PackageArchive zlib;
  // The default method is held to kMaxEntries. AddFolder fails on the first file too many, but the
  // entries taken so far stay in the archive, as the count on the next line shows.
  EXPECT_FALSE(zlib.AddFolder(dir / L"src", dir / L"src", L"").ok());
  EXPECT_EQ(zlib.GetEntryCount(), kMaxEntries);
  PackageArchive solid;
  solid.SetEntryMethod(format::EntryMethod::kSolidLzma);
  ASSERT_TRUE(solid.AddFolder(dir / L"src", dir / L"src", L"").ok());
  solid.RefreshSizes();
  ASSERT_EQ(AssemblePackage(solid, kStub.data(), kStub.size(), dir / L"p.exe", nullptr, nullptr, L""),
            kResultSuccess);
  PackageArchive reader(dir / L"p.exe");
  ASSERT_EQ(reader.LoadTable(true), kResultSuccess);
  EXPECT_EQ(reader.GetEntryCount(), 700);
  ASSERT_EQ(reader.ExtractAll(dir / L"out", nullptr, nullptr), kResultSuccess);
  EXPECT_EQ(FilesBelow(dir / L"out"), FilesBelow(dir / L"src"));
}

// An entry past 2 GiB: sizes, offsets in the group and the progress are 64
// bits all the way, and the whole entry is checked against its CRC-32.
TEST(SolidPackageTest, AnEntryOverTwoGiBUnpacksWhole) {
  // 2,147,495,993 bytes, past the largest 32-bit signed value of 2,147,483,647, so an int anywhere
  // in the path would not hold it.
  const int64_t size = (int64_t{2} << 30) + 12345;
  const std::string bytes = test::EncodeSolidZeros(kStub, u"big.bin", size);
  ASSERT_LT(bytes.size(), 2u << 20);
  PackageArchive reader(std::make_unique<MemorySource>(bytes.data(), bytes.size()));
  ASSERT_EQ(reader.LoadTable(true), kResultSuccess);
  EXPECT_EQ(reader.Entry(0).unpackedSize, size);
  EXPECT_EQ(reader.GetUnpackedSize(), size);
  // Takes the place of the disk: it counts the bytes and keeps none of them, so the test needs
  // neither 2 GiB of memory nor of disk space.
  class Counting : public ExtractionOutput {
   public:
    int64_t written = 0;
    bool nonZero = false;
    std::unique_ptr<OutputFile> NewFile(const std::wstring&) override { return std::make_unique<Sink>(*this); }
    void RemoveFile(const std::wstring&) override { written = -1; }

   private:
    class Sink : public OutputFile {
     public:
      explicit Sink(Counting& owner) : owner_(owner) {}
      bool Write(const void* data, size_t size) override {
        const auto* bytes = static_cast<const unsigned char*>(data);
        // Looks at the first and last byte of each block only; the CRC-32 check of the entry
        // covers the bytes between. The size test keeps an empty block from being indexed.
        owner_.nonZero |= size > 0 && (bytes[0] != 0 || bytes[size - 1] != 0);
        owner_.written += static_cast<int64_t>(size);
        return true;
      }

     private:
      Counting& owner_;
    };
  } output;
  reader.SetOutput(output);
  int64_t lastPacked = 0;
  struct Last {
    static int Callback(int code, const void* data, void* context) {
      if (code == kProgressPackedBytes) *static_cast<int64_t*>(context) = *static_cast<const int64_t*>(data);
      return 0;
    }
  };
  ASSERT_EQ(reader.ExtractAll(L"out", &Last::Callback, &lastPacked), kResultSuccess);
  EXPECT_EQ(output.written, size);
  EXPECT_FALSE(output.nonZero);
  EXPECT_EQ(lastPacked, reader.GetPackedSize());
}

// Sizes are held to 100 per group. big, with 500, exceeds that and stands alone, as does
// setup.exe. The .jsa files fill 40 + 40 = 80 and the .txt files 90 + 5 = 95; joining both pairs
// would give 175. The .so files are machine code and make a group of their own. Their order {6, 2}
// follows the file name and not the folder: d\x.so comes before b\y.so.
TEST(SolidGroupingTest, KindsExtensionsAndSizeDecideTheGroups) {
  const std::vector<GroupingEntry> entries = {
      {L"setup.exe", 10, true, true},  {L"a\\x.jsa", 40, false, false}, {L"b\\y.so", 30, true, false},
      {L"a\\y.jsa", 40, false, false}, {L"c\\z.txt", 5, false, false},  {L"big", 500, false, false},
      {L"d\\x.so", 30, true, false},   {L"e\\w.txt", 90, false, false}};
  EXPECT_EQ(PlanGroups(entries, 100),
            (std::vector<std::vector<int>>{{0}, {5}, {1, 3}, {7, 4}, {6, 2}}));
}

// --- Hostile tables ----------------------------------------------------------

// Two groups: {a, b} and {c}; a and b of 300 and 200 bytes, c of 100.
struct Fixture {
  std::string bytes;
  int64_t tableStart = 0;
  // Start of a group record. The cases below write to its fields: the data offset at 0, the packed
  // size at 8, the unpacked size at 16, the properties byte at 24 and the dictionary size at 25.
  int64_t Group(int g) const { return tableStart + g * test::kGroupRecordBytes; }
  // Entry records follow the two group records. Within one, the group index is at 0, the start
  // inside the unpacked group at 4, the size at 12 and the check at 20. A name longer than one
  // unit would shift the records after it and break this formula.
  int64_t Entry(int k) const {  // names are one unit
    return tableStart + 2 * test::kGroupRecordBytes + k * (test::kSolidEntryFixedBytes + 2);
  }
  Fixture() {
    bytes = test::EncodeSolidPackage(kStub, {{{u"a", MakeData(300, 1, true)}, {u"b", MakeData(200, 2, false)}},
                                             {{u"c", MakeData(100, 3, true)}}},
                                     &tableStart);
  }
};

// With the checksum verified, a changed byte alone could cause the refusal; leaving it out makes
// the table checks answer for themselves.
int LoadUnverified(const std::string& bytes, LoadIssue* issue = nullptr) {
  PackageArchive reader(std::make_unique<MemorySource>(bytes.data(), bytes.size()));
  const int code = reader.LoadTable(false);
  if (issue) *issue = reader.LastLoadReport().issue;
  return code;
}

TEST(SolidHostileTest, DamagedTablesAreRefusedWhole) {
  {
    Fixture sound;
    ASSERT_EQ(DecodePackage(sound.bytes).error, "");
    ASSERT_EQ(LoadUnverified(sound.bytes), kResultSuccess);
  }
  // 2^62 still fits int64_t; the case casts it to unsigned before doubling, so nothing overflows.
  // As a constant it can be read by a lambda without a capture, which the conversion to a plain
  // function pointer requires.
  const int64_t kOver63 = int64_t{1} << 62;  // doubled below: 2^63
  // Group 0 unpacks to 500 bytes: a covers 0 to 299 and b 300 to 499. Setting b's size to 199
  // leaves byte 499 uncovered, moving its start to 299 overlaps a, and 501 lies past the end. The
  // sizes over 2^63 keep the true value in their low bits, 300 and 500, so a reader that dropped
  // the top bit would see a sound table.
  const struct {
    const char* what;
    void (*damage)(Fixture&);
  } kCases[] = {
      {"a group that points outside the data",
       [](Fixture& f) { test::PutInt64At(f.bytes, f.Group(1) + 8, 1000); }},
      {"a group that starts inside the table",
       [](Fixture& f) { test::PutInt64At(f.bytes, f.Group(1), static_cast<uint64_t>(f.tableStart - 2)); }},
      {"overlapping groups",
       [](Fixture& f) { test::PutInt64At(f.bytes, f.Group(1), kStub.size() + 3); }},
      {"an entry beyond its group's size",
       [](Fixture& f) { test::PutInt64At(f.bytes, f.Entry(2) + 12, 101); }},
      {"an entry that starts beyond its group",
       [](Fixture& f) { test::PutInt64At(f.bytes, f.Entry(1) + 4, 501); }},
      {"members that leave a gap",
       [](Fixture& f) { test::PutInt64At(f.bytes, f.Entry(1) + 12, 199); }},
      {"members that overlap",
       [](Fixture& f) { test::PutInt64At(f.bytes, f.Entry(1) + 4, 299); }},
      {"an entry of a group that does not exist",
       [](Fixture& f) { test::PutInt32At(f.bytes, f.Entry(2), 2); }},
      {"a group without members",
       [](Fixture& f) { test::PutInt32At(f.bytes, f.Entry(2), 0); }},
      {"a dictionary over the cap",
       [](Fixture& f) { test::PutInt32At(f.bytes, f.Group(0) + 25, (64 << 20) + 1); }},
      {"properties the decoder does not take",
       [](Fixture& f) { f.bytes[static_cast<size_t>(f.Group(0) + 24)] = static_cast<char>(225); }},
      {"a size over 2^63",
       [](Fixture& f) { test::PutInt64At(f.bytes, f.Entry(0) + 12, uint64_t{1} << 63 | 300); }},
      {"a group size over 2^63",
       [](Fixture& f) { test::PutInt64At(f.bytes, f.Group(0) + 16, static_cast<uint64_t>(kOver63) * 2 + 500); }},
      {"an unknown flag", [](Fixture& f) { f.bytes[static_cast<size_t>(f.Entry(0) + 24)] = 2; }},
      {"a name length of zero", [](Fixture& f) { test::PutInt32At(f.bytes, f.Entry(2) + 24, 0); }},
      {"tables larger than the file",
       [](Fixture& f) { test::PutInt64At(f.bytes, f.bytes.size() - 78 - 8, f.bytes.size()); }},
      {"tables over the cap",
       [](Fixture& f) { test::PutInt64At(f.bytes, f.bytes.size() - 78 - 8, (uint64_t{64} << 20) + 1); }},
      {"65,536 entries claimed in a small file",
       [](Fixture& f) { test::PutInt32At(f.bytes, f.bytes.size() - 78, 65536); }},
      {"more groups than entries",
       [](Fixture& f) { test::PutInt32At(f.bytes, f.bytes.size() - 78 - 12, 4); }},
  };
  for (const auto& c : kCases) {
    Fixture f;
    c.damage(f);
    LoadIssue issue;
    // A damaged table gives the same code as an absent marker; only the issue in the load report
    // tells them apart.
    EXPECT_EQ(LoadUnverified(f.bytes, &issue), kResultNoMarker) << c.what;
    EXPECT_EQ(issue, LoadIssue::kDamagedTable) << c.what;
  }
  // A table that claims 65,536 entries in a file of 1 KB.
  std::string small(1024, '\0');
  const test::TrailerLayout at(small.size());
  test::PutInt32At(small, at.count, 65536);
  // The length is given because the text contains zero bytes, two bytes to a character. The
  // literal is split so that \0 followed by the digit 0 is not read as one longer octal escape.
  small.replace(static_cast<size_t>(at.version), 8, std::string("2\0.\0" "0\0" "0\0", 8));
  small.replace(static_cast<size_t>(at.marker), 20, std::string("!\0Q\0U\0I\0B\0_\0S\0F\0X\0!\0", 20));
  test::PutDigitsAt(small, at.position, at.position, 10);
  test::PutInt32At(small, at.count - 12, 1);
  // 900 bytes of table fit into the file, so the size alone gives no ground for refusal; 65,536
  // entries cannot fit into 900 bytes, and that has to be noticed before room is made for them.
  test::PutInt64At(small, at.count - 8, 900);
  LoadIssue issue;
  EXPECT_EQ(LoadUnverified(small, &issue), kResultNoMarker);
  EXPECT_EQ(issue, LoadIssue::kDamagedTable);
}

// What each path received, and whether it was removed again.
class RecordingOutput : public ExtractionOutput {
 public:
  struct Record {
    std::string data;
    bool removed = false;
  };
  // Node-based, so a reference to one Record stays valid while other paths are added. Each Writer
  // relies on that.
  std::map<std::wstring, Record> files;
  std::unique_ptr<OutputFile> NewFile(const std::wstring& path) override {
    std::lock_guard<Mutex> lock(mutex_);
    files[path] = Record{};
    return std::make_unique<Writer>(files[path]);
  }
  void RemoveFile(const std::wstring& path) override {
    std::lock_guard<Mutex> lock(mutex_);
    files[path].removed = true;
  }

 private:
  class Writer : public OutputFile {
   public:
    explicit Writer(Record& record) : record_(record) {}
    bool Write(const void* data, size_t size) override {
      // Takes no lock: a Writer touches just the Record of its own path, while mutex_ guards the
      // map itself.
      record_.data.append(static_cast<const char*>(data), size);
      return true;
    }

   private:
    Record& record_;
  };
  Mutex mutex_;
};

TEST(SolidHostileTest, DamagedGroupsFailTheirEntriesAndLeaveNoFile) {
  // a and b share one stream, so a fault in it costs both, while a wrong check belongs to b alone.
  // c lies in the other group and has to come out each time.
  const struct {
    const char* what;
    void (*damage)(Fixture&);
    std::set<std::wstring> failed;  // the rest extract
  } kCases[] = {
      {"a wrong check", [](Fixture& f) { f.bytes[static_cast<size_t>(f.Entry(1) + 20)] ^= 1; }, {L"b"}},
      {"a changed byte in the stream",
       [](Fixture& f) { f.bytes[kStub.size() + 40] ^= 0x55; }, {L"a", L"b"}},
      {"a stream cut short by its record",
       [](Fixture& f) { test::PutInt64At(f.bytes, f.Group(0) + 8, 20); }, {L"a", L"b"}},
  };
  for (const auto& c : kCases) {
    Fixture f;
    c.damage(f);
    for (int jobs : {1, 2}) {
      PackageArchive reader(std::make_unique<MemorySource>(f.bytes.data(), f.bytes.size()));
      RecordingOutput output;
      reader.SetOutput(output);
      reader.SetExtractJobs(jobs);
      // The table is loaded on demand and without the checksum: a verified load would have stopped
      // these packages with kResultChecksumMismatch.
      EXPECT_EQ(reader.ExtractAll(L"o", nullptr, nullptr), kResultWriteFailed) << c.what;
      EXPECT_TRUE(reader.FirstFailure().failed()) << c.what;
      for (const wchar_t* name : {L"a", L"b", L"c"}) {
        const auto file = output.files.find(std::wstring(L"o\\") + name);
        const bool failed = c.failed.count(name) > 0;
        if (failed) {
          // A failed entry may never have been opened or may have been removed again; both leave
          // no file.
          EXPECT_TRUE(file == output.files.end() || file->second.removed) << c.what << ": " << name;
        } else {
          ASSERT_TRUE(file != output.files.end()) << c.what << ": " << name;
          EXPECT_FALSE(file->second.removed) << c.what << ": " << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace sfx
