/*
 * Checks how PackageArchive loads, queries and extracts packages that the tests encode themselves
 * with EncodePackage and write to a temporary folder. SampleEntries supplies a fixed mix of
 * regular and special entries, and the tests refer to them by index, so its order matters. Events
 * records what the progress callback receives and can cancel an extraction from inside it. The
 * damage tests start from a sound package, change known bytes and compare the result codes of
 * loading and of extraction. One test goes the other way and requires the engine's writer to give
 * the same bytes as EncodePackage.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "engine/package_archive.h"
#include "engine/entry_names.h"
#include "engine/package_assembly.h"
#include "tests/support/test_support.h"

namespace sfx {
namespace {

using test::EncodePackage;
using test::Exists;
using test::MakeData;
using test::RawEntry;
using test::ReadBytes;
using test::TempFolder;
using test::TrailerLayout;
using test::WriteBytes;

const std::string kStub = "MZ reader test stub\x90\x90";

// Indexes 0, 2 and 4 are regular entries, 1 and 3 special ones that ExtractAll skips. Reordering
// or inserting entries breaks the index lists, the expected sizes and the expected event order in
// the tests below.
std::vector<RawEntry> SampleEntries() {
  return {
      {u"setup.exe", MakeData(50000, 11, false)},
      {u"MyApp.AppNameFile", "x"},
      {u"bin\\lib\\core.dll", MakeData(120000, 12, true)},
      {u"docs\\ShowReadMe.txt", MakeData(30000, 17, false)},
      {u"empty.txt", ""},
  };
}

struct Event {
  int code;
  std::wstring name;
  int64_t value;
};

struct Events {
  std::vector<Event> list;
  PackageArchive* cancelOnPercentOf = nullptr;
  std::wstring cancelEntry;
  std::wstring current;
  // Static, so that it fits a plain function pointer; the object comes back through context. The
  // code decides what data points to: a PackageEntry for start and done, an int for percent, an
  // int64_t for the rest. Reading the wrong type here would be undefined behaviour.
  static int Callback(int code, const void* data, void* context) {
    auto* self = static_cast<Events*>(context);
    Event e{code, {}, 0};
    if (code == kProgressEntryStart || code == kProgressEntryDone)
      e.name = self->current = static_cast<const PackageEntry*>(data)->name;
    else if (code == kProgressPercent)
      e.value = *static_cast<const int*>(data);
    else
      e.value = *static_cast<const int64_t*>(data);
    self->list.push_back(e);
    // A percent report carries no entry, so the name kept from the last start event tells which
    // entry it belongs to. The event is recorded before the cancel, so the list also holds the
    // report that caused it.
    if (code == kProgressPercent && self->cancelOnPercentOf && self->current == self->cancelEntry)
      self->cancelOnPercentOf->Cancel();
    return 0;
  }
};

TEST(ReaderTest, QueriesOnASoundPackage) {
  TempFolder dir;
  auto entries = SampleEntries();
  WriteBytes(dir / L"p.exe", EncodePackage(kStub, entries));
  PackageArchive archive(dir / L"p.exe");
  EXPECT_EQ(archive.LoadTable(true), kResultSuccess);
  EXPECT_EQ(archive.GetEntryCount(), 5);
  EXPECT_EQ(archive.GetEntryName(2), L"bin\\lib\\core.dll");
  // Five entries have the indexes 0 to 4, so 5 is the first one past the end; both bad indexes
  // give an empty name.
  EXPECT_EQ(archive.GetEntryName(5), L"");
  EXPECT_EQ(archive.GetEntryName(-1), L"");
  EXPECT_EQ(archive.GetAppName(), L"MyApp");
  EXPECT_EQ(archive.GetUnpackedSize(), 50000 + 120000);  // regular entries only
  int64_t packed = 0;
  for (int i : {0, 2, 4}) packed += archive.Entry(i).compressedSize;
  EXPECT_EQ(archive.GetPackedSize(), packed);

  // Two application-name entries: the later one in table order wins; none: empty.
  WriteBytes(dir / L"two.exe", EncodePackage(kStub, {{u"First.AppNameFile", ""},
                                                     {u"a.txt", "a"},
                                                     {u"Second.AppNameFile.AppNameFile", ""}}));
  // GetAppName is called without LoadTable, so it loads the table itself. Both suffixes go: the
  // doubled name gives Second, not Second.AppNameFile.
  EXPECT_EQ(PackageArchive(dir / L"two.exe").GetAppName(), L"Second");
  WriteBytes(dir / L"none.exe", EncodePackage(kStub, {{u"a.txt", "a"}}));
  EXPECT_EQ(PackageArchive(dir / L"none.exe").GetAppName(), L"");

  // After a failed load the queries answer empty.
  PackageArchive missing(dir / L"missing.exe");
  EXPECT_EQ(missing.LoadTable(false), kResultCannotOpenArchive);
  EXPECT_EQ(missing.GetPackedSize(), 0);
  EXPECT_EQ(missing.GetUnpackedSize(), 0);
  EXPECT_EQ(missing.GetAppName(), L"");
  EXPECT_EQ(missing.GetEntryName(0), L"");
}

TEST(ReaderTest, WriterOutputEqualsTheIndependentEncoding) {
  TempFolder dir;
  auto entries = SampleEntries();
  PackageArchive writer;
  for (const auto& entry : entries) {
    std::wstring name(entry.name.begin(), entry.name.end());
    WriteBytes(dir / (L"src\\" + name), entry.data);
    // The second argument is the folder the stored name is made relative to: src\bin\lib\core.dll
    // is stored as bin\lib\core.dll.
    ASSERT_TRUE(writer.AddFile(dir / (L"src\\" + name), dir / L"src"));
  }
  writer.RefreshSizes();
  ASSERT_EQ(AssemblePackage(writer, kStub.data(), kStub.size(), dir / L"w.exe", nullptr, nullptr,
                            L""),
            kResultSuccess);
  // Equal bytes mean that order, names, offsets, compressed streams and trailer all agree.
  // Comparing inside EXPECT_TRUE keeps a failure from printing the binary contents.
  EXPECT_TRUE(ReadBytes(dir / L"w.exe") == EncodePackage(kStub, entries));
}

TEST(ReaderTest, ExtractAllRoundTrip) {
  TempFolder dir;
  auto entries = SampleEntries();
  WriteBytes(dir / L"p.exe", EncodePackage(kStub, entries));
  PackageArchive archive(dir / L"p.exe");
  Events events;
  // A destination that does not exist yet, given without a trailing separator.
  EXPECT_EQ(archive.ExtractAll(dir / L"out\\new", &Events::Callback, &events), kResultSuccess);
  for (const auto& entry : entries) {
    std::wstring name(entry.name.begin(), entry.name.end());
    bool regular = IsRegularEntryName(name);
    EXPECT_EQ(Exists(dir / (L"out\\new\\" + name)), regular) << name.size();
    if (regular) {
      EXPECT_TRUE(ReadBytes(dir / (L"out\\new\\" + name)) == entry.data);
    }
  }
  EXPECT_FALSE(Exists(dir / L"out\\newsetup.exe"));

  // 1000 for every entry, last first; 1001 only for the regular ones; 1003 grows.
  std::vector<std::wstring> started, done;
  // Starts below zero so that a first report of 0 passes the comparison.
  int64_t lastPacked = -1;
  for (const auto& e : events.list) {
    if (e.code == kProgressEntryStart) started.push_back(e.name);
    if (e.code == kProgressEntryDone) done.push_back(e.name);
    if (e.code == kProgressPackedBytes) {
      EXPECT_GE(e.value, lastPacked);
      lastPacked = e.value;
    }
  }
  EXPECT_EQ(started, (std::vector<std::wstring>{L"empty.txt", L"docs\\ShowReadMe.txt",
                                                L"bin\\lib\\core.dll", L"MyApp.AppNameFile",
                                                L"setup.exe"}));
  EXPECT_EQ(done, (std::vector<std::wstring>{L"empty.txt", L"bin\\lib\\core.dll", L"setup.exe"}));
  // The values count the special entries after setup.exe too.
  int64_t afterSetup = 0;
  // Extraction runs from the last entry to the first, so entries 1 to 4 are already counted when
  // setup.exe is reached. The final value must therefore lie above their sum and at most at the
  // sum of all five.
  for (int i = 1; i < archive.GetEntryCount(); ++i) afterSetup += archive.Entry(i).compressedSize;
  EXPECT_GT(lastPacked, afterSetup);
  EXPECT_LE(lastPacked, afterSetup + archive.Entry(0).compressedSize);

  // An existing destination with a trailing separator is used as it is;
  // ExtractEntry writes a special entry and reports to the stored callback.
  events.list.clear();
  EXPECT_EQ(archive.ExtractEntry(3, dir / L"out\\new\\"), kResultSuccess);
  EXPECT_TRUE(ReadBytes(dir / L"out\\new\\docs\\ShowReadMe.txt") == entries[3].data);
  EXPECT_FALSE(events.list.empty());
  // An index outside the table gives kResultWriteFailed, the same code as an entry that could not
  // be written.
  EXPECT_EQ(archive.ExtractEntry(9, dir / L"out"), kResultWriteFailed);
}

TEST(ReaderTest, CancelDuringAnEntry) {
  TempFolder dir;
  WriteBytes(dir / L"p.exe",
             EncodePackage(kStub, {{u"first.bin", MakeData(400000, 13, false)},
                                   {u"second.bin", MakeData(400000, 14, false)}}));
  PackageArchive archive(dir / L"p.exe");
  // On one thread the entry in progress is cut short; with more it may be
  // decoded whole before its first report (ParallelExtractionTest).
  archive.SetExtractJobs(1);
  Events events;
  events.cancelOnPercentOf = &archive;
  events.cancelEntry = L"second.bin";  // extracted first
  // A cancelled extraction still returns kResultSuccess, so a caller has to ask IsCancelled to
  // tell it from a complete one.
  EXPECT_EQ(archive.ExtractAll(dir / L"out", &Events::Callback, &events), kResultSuccess);
  EXPECT_TRUE(archive.IsCancelled());
  // Fewer than 400000 bytes show that the cancel took effect inside the entry and not after it.
  EXPECT_LT(ReadBytes(dir / L"out\\second.bin").size(), 400000u);
  EXPECT_FALSE(Exists(dir / L"out\\first.bin"));
  ASSERT_FALSE(events.list.empty());
  EXPECT_EQ(events.list.back().code, kProgressEntryDone);
}

TEST(ReaderTest, AppendedDataAndMarkerPlacement) {
  TempFolder dir;
  std::string package = EncodePackage(kStub, {{u"a.txt", "abc"}});
  // The marker is found only within a limited distance from the end of the file. 9933 and 9934 sit
  // on both sides of that limit: one more appended byte and the package is no longer recognised.
  const struct {
    size_t appended;
    int expected;
  } kCases[] = {{0, kResultSuccess}, {1, kResultSuccess}, {4000, kResultSuccess},
                {9933, kResultSuccess}, {9934, kResultNoMarker}};
  for (const auto& c : kCases) {
    WriteBytes(dir / L"p.exe", package + MakeData(c.appended, 15, false));
    PackageArchive archive(dir / L"p.exe");
    EXPECT_EQ(archive.LoadTable(true), c.expected) << c.appended << " bytes appended";
    if (c.expected == kResultSuccess) {
      EXPECT_EQ(archive.ExtractAll(dir / L"out", nullptr, nullptr), kResultSuccess);
      EXPECT_EQ(ReadBytes(dir / L"out\\a.txt"), "abc");
    }
  }
}

TEST(ReaderTest, ChangedByteFailsOnlyTheVerifiedLoad) {
  TempFolder dir;
  std::string package = EncodePackage(kStub, SampleEntries());
  // Offset 3 lies in the 21-byte stub; 21 + 10 = 31 lies in the data of setup.exe, whose stream
  // comes first.
  for (size_t at : {size_t{3}, kStub.size() + 10}) {  // the stub image, the entry data
    std::string changed = package;
    changed[at] ^= 0x01;
    WriteBytes(dir / L"p.exe", changed);
    PackageArchive archive(dir / L"p.exe");
    // Neither byte belongs to the table, so only the load that checks the checksum can notice. The
    // same object is loaded twice, and the second call must not reuse the first result.
    EXPECT_EQ(archive.LoadTable(false), kResultSuccess) << at;
    EXPECT_EQ(archive.LoadTable(true), kResultChecksumMismatch) << at;
  }
}

// A sound two-entry package, changed in one way each, with the code the load
// gives and the code extraction gives.
TEST(ReaderTest, DamagedPackages) {
  const std::vector<RawEntry> kEntries = {{u"a.txt", "alpha"}, {u"b\\c.txt", "charlie"}};
  const std::string good = EncodePackage(kStub, kEntries);
  const TrailerLayout t(good.size());
  // A record takes 16 fixed bytes plus 2 per UTF-16 unit of the name, and the last record ends
  // where the count begins. b\c.txt has 7 units, so its record starts 30 bytes before the count;
  // a.txt has 5, so its record starts 26 bytes before that, at count - 56.
  const int64_t recordB = t.count - (16 + 2 * 7);  // the last record: b\c.txt
  const int64_t recordA = recordB - (16 + 2 * 5);
  const int64_t streamA = kStub.size();
  const std::string streamOfA = test::Deflate("alpha");
  using Mutation = std::function<std::string(std::string)>;
  const struct {
    const char* what;
    Mutation mutate;
    int load;
    int extract;
  } kCases[] = {
      {"sound", [](std::string b) { return b; }, kResultSuccess, kResultSuccess},
      {"no marker", [&](std::string b) { b[t.marker + 2] = 'X'; return b; }, kResultNoMarker,
       kResultNoMarker},
      {"wrong version", [&](std::string b) { b[t.version + 6] = '1'; return b; },
       kResultNoMarker, kResultNoMarker},
      {"position off by one",
       [&](std::string b) { test::PutDigitsAt(b, t.position, t.position + 1, 10); return b; },
       kResultPositionMismatch, kResultPositionMismatch},
      {"position not digits", [&](std::string b) { b[t.position] = 'x'; return b; },
       kResultPositionMismatch, kResultPositionMismatch},
      {"count 0", [&](std::string b) { test::PutInt32At(b, t.count, 0); return b; },
       kResultEmptyTable, kResultEmptyTable},
      {"count 513", [&](std::string b) { test::PutInt32At(b, t.count, 513); return b; },
       kResultNoMarker, kResultNoMarker},
      {"count -1", [&](std::string b) { test::PutInt32At(b, t.count, -1); return b; },
       kResultNoMarker, kResultNoMarker},
      {"count larger than the table",
       [&](std::string b) { test::PutInt32At(b, t.count, 40); return b; }, kResultNoMarker,
       kResultNoMarker},
      {"name length 0", [&](std::string b) { test::PutInt32At(b, t.count - 4, 0); return b; },
       kResultNoMarker, kResultNoMarker},
      {"name length 1001",
       [&](std::string b) { test::PutInt32At(b, t.count - 4, 1001); return b; },
       kResultNoMarker, kResultNoMarker},
      {"name length past the start",
       [&](std::string b) { test::PutInt32At(b, t.count - 4, 1000); return b.substr(0, 0) + b; },
       kResultNoMarker, kResultNoMarker},
      {"offset past the end",
       [&](std::string b) { test::PutInt32At(b, recordA, static_cast<int32_t>(b.size())); return b; },
       kResultNoMarker, kResultNoMarker},
      {"negative offset", [&](std::string b) { test::PutInt32At(b, recordA, -5); return b; },
       kResultNoMarker, kResultNoMarker},
      {"offset into the table",
       [&](std::string b) { test::PutInt32At(b, recordB, static_cast<int32_t>(recordA)); return b; },
       kResultNoMarker, kResultNoMarker},
      {"compressed size into the table",
       [&](std::string b) { test::PutInt32At(b, recordA + 8, static_cast<int32_t>(recordA)); return b; },
       kResultNoMarker, kResultNoMarker},
      {"garbage stream",
       [&](std::string b) {
         // Stays within the stream of a.txt and leaves its first two bytes, so the table remains
         // sound and the fault shows only when the entry is decoded.
         for (size_t i = 2; i < streamOfA.size(); ++i) b[streamA + i] = static_cast<char>(0xA5 ^ i);
         return b;
       },
       kResultSuccess, kResultWriteFailed},
      {"only a truncated file", [&](std::string b) { return b.substr(0, 10); }, kResultNoMarker,
       kResultNoMarker},
      {"empty file", [](std::string) { return std::string(); }, kResultNoMarker, kResultNoMarker},
      {"marker with nothing after it",
       [&](std::string b) { return b.substr(0, static_cast<size_t>(t.marker + 20)); },
       kResultPositionMismatch, kResultPositionMismatch},
  };
  TempFolder dir;
  for (const auto& c : kCases) {
    WriteBytes(dir / L"p.exe", c.mutate(good));
    PackageArchive archive(dir / L"p.exe");
    EXPECT_EQ(archive.LoadTable(false), c.load) << c.what;
    // When the load fails, extraction gives the same code as the load; the two differ only for the
    // garbage stream.
    EXPECT_EQ(archive.ExtractAll(dir / L"out", nullptr, nullptr), c.extract) << c.what;
  }

  // A stream cut short: the table is sound, the entry fails to extract.
  WriteBytes(dir / L"cut.exe",
             EncodePackage(kStub, {{u"big.bin", test::Deflate(MakeData(100000, 16, false)).substr(0, 5000), true},
                                   {u"ok.txt", "fine"}}));
  PackageArchive cut(dir / L"cut.exe");
  // The checksum was computed over the shortened stream, so even the verified load passes; only
  // decoding finds that the data ends early.
  EXPECT_EQ(cut.LoadTable(true), kResultSuccess);
  EXPECT_EQ(cut.ExtractAll(dir / L"cutout", nullptr, nullptr), kResultWriteFailed);
  EXPECT_EQ(ReadBytes(dir / L"cutout\\ok.txt"), "fine") << "the other entries still extract";
}

TEST(ReaderTest, NamesThatWouldLeaveTheDestinationAreNotWritten) {
  TempFolder dir;
  WriteBytes(dir / L"p.exe", EncodePackage(kStub, {{u"..\\escaped.txt", "x"},
                                                   {u"sub\\..\\..\\escaped2.txt", "x"},
                                                   {u"\\rooted.txt", "x"},
                                                   {u"C:rel.txt", "x"},
                                                   {u"sub/../../escaped3.txt", "x"},
                                                   {u"safe\\ok.txt", "ok"}}));
  PackageArchive archive(dir / L"p.exe");
  // One refused name makes the whole result kResultWriteFailed, yet the entry with an acceptable
  // name is written. The destination lies two levels down, so that a name that did climb out, such
  // as ..\escaped.txt to dest\escaped.txt, would still land inside the temporary folder.
  EXPECT_EQ(archive.ExtractAll(dir / L"dest\\inner", nullptr, nullptr), kResultWriteFailed);
  EXPECT_EQ(ReadBytes(dir / L"dest\\inner\\safe\\ok.txt"), "ok");
  for (const wchar_t* outside : {L"dest\\escaped.txt", L"escaped2.txt", L"dest\\escaped3.txt"})
    EXPECT_FALSE(Exists(dir / outside)) << outside;
}

}  // namespace
}  // namespace sfx
