// Packages made to mislead the reader: streams that do not match the sizes
// in the table, a package replaced after it was checked, and signed packages
// with something added before or hidden inside their certificate table.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "common/byte_source.h"
#include "common/worker_thread.h"
#include "engine/decoder_memory.h"
#include "engine/package_archive.h"
#include "engine/package_assembly.h"
#include "engine/pe_image.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace sfx {
namespace {

using test::EncodePackage;
using test::Exists;
using test::MachineCodeLike;
using test::MakeData;
using test::RawEntry;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;

// Takes extraction's output in memory: what each path received, the most
// written to it, and whether it was removed again. Entries are written from
// several threads at once.
class RecordingOutput : public ExtractionOutput {
 public:
  struct Record {
    size_t written = 0;
    bool removed = false;
  };
  std::map<std::wstring, Record> files;

  std::unique_ptr<OutputFile> NewFile(const std::wstring& path) override {
    std::lock_guard<Mutex> lock(mutex_);
    files[path] = Record{};
    return std::make_unique<Counter>(files[path]);
  }
  void RemoveFile(const std::wstring& path) override {
    std::lock_guard<Mutex> lock(mutex_);
    files[path].removed = true;
  }

 private:
  class Counter : public OutputFile {
   public:
    explicit Counter(Record& record) : record_(record) {}
    bool Write(const void*, size_t size) override {
      record_.written += size;
      return true;
    }

   private:
    Record& record_;
  };
  Mutex mutex_;
};

const std::string kStub = "MZ hostile test stub";

// A stream that inflates 64 KiB into 64 MiB of zeros; made once.
const std::string& Bomb() {
  static const std::string bomb = [] {
    const std::string zeros(64 << 20, '\0');
    uLongf size = compressBound(zeros.size());
    std::string stream(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&stream[0]), &size,
              reinterpret_cast<const Bytef*>(zeros.data()), zeros.size(), 1);
    stream.resize(size);
    return stream;
  }();
  return bomb;
}

// One entry whose record says `unpacked` and `compressed` while its stream
// is `stream`, followed by a sound entry.
std::string PackageWithRecord(const std::string& stream, int32_t unpacked, int32_t compressed) {
  std::string bytes = EncodePackage(kStub, {{u"x.bin", stream, true}, {u"ok.txt", "fine"}});
  // The first record follows the streams: offset, unpacked, compressed.
  const int64_t record = static_cast<int64_t>(kStub.size() + stream.size() + test::Deflate("fine").size());
  test::PutInt32At(bytes, record + 4, unpacked);
  test::PutInt32At(bytes, record + 8, compressed);
  return bytes;
}

TEST(HostilePackageTest, StreamsAreBoundedByTheTable) {
  const std::string& bomb = Bomb();
  const std::string data = MakeData(100000, 21, true);
  const std::string stream = test::Deflate(data);
  const int32_t size = static_cast<int32_t>(data.size());
  const int32_t packed = static_cast<int32_t>(stream.size());
  const struct {
    const char* what;
    std::string stream;
    int32_t unpacked, compressed;
    EntryProblem problem;  // kNone: extracts
  } kCases[] = {
      {"sizes as written", stream, size, packed, EntryProblem::kNone},
      {"1 byte declared, 64 MiB inflated", bomb, 1, static_cast<int32_t>(bomb.size()),
       EntryProblem::kLongerThanDeclared},
      {"declares one byte less than it gives", stream, size - 1, packed, EntryProblem::kLongerThanDeclared},
      {"declares one byte more than it gives", stream, size + 1, packed, EntryProblem::kShorterThanDeclared},
      {"stream ends before its compressed size", stream + "tail", size, packed + 4,
       EntryProblem::kDamagedStream},
      {"compressed size cuts the stream", stream, size, packed - 1, EntryProblem::kDamagedStream},
      {"empty entry", test::Deflate(""), 0, 8, EntryProblem::kNone},
      {"not a zlib stream", std::string(40, 'z'), 40, 40, EntryProblem::kDamagedStream},
  };
  for (const auto& c : kCases) {
    std::string bytes = PackageWithRecord(c.stream, c.unpacked, c.compressed);
    PackageArchive archive(std::make_unique<MemorySource>(bytes.data(), bytes.size()));
    RecordingOutput output;
    archive.SetOutput(output);
    const bool extracts = c.problem == EntryProblem::kNone;
    EXPECT_EQ(archive.ExtractAll(L"dest", nullptr, nullptr),
              extracts ? kResultSuccess : kResultWriteFailed) << c.what;
    // The failed entry and its reason, for the message that names it.
    EXPECT_EQ(archive.FirstFailure().problem, c.problem) << c.what;
    EXPECT_EQ(archive.FirstFailure().index, extracts ? -1 : 0) << c.what;
    EXPECT_EQ(archive.FirstFailure().name, extracts ? L"" : L"x.bin") << c.what;
    const RecordingOutput::Record& x = output.files[L"dest\\x.bin"];
    EXPECT_LE(x.written, static_cast<size_t>(c.unpacked < 0 ? 0 : c.unpacked)) << c.what;
    EXPECT_EQ(x.removed, !extracts) << c.what;
    EXPECT_EQ(output.files[L"dest\\ok.txt"].written, 4u) << c.what << ": the other entry";
  }
}

// The same for an LZMA package of `layout`: one entry whose record says
// `unpacked` and `compressed` while its data is `data`, then a sound entry.
std::string LzmaPackageWithRecord(test::Layout layout, const std::string& data, int32_t unpacked,
                                  int32_t compressed) {
  std::string bytes = EncodePackage(kStub, {{u"x.bin", data, true}, {u"ok.txt", "fine"}}, layout);
  const size_t fine = layout == test::Layout::kLzma121 ? test::FilteredLzmaEntryData("fine", 0).size()
                                                       : test::LzmaEntryData("fine").size();
  const int64_t record = static_cast<int64_t>(kStub.size() + data.size() + fine);
  test::PutInt32At(bytes, record + 4, unpacked);
  test::PutInt32At(bytes, record + 8, compressed);
  return bytes;
}

TEST(HostilePackageTest, LzmaEntriesAreBoundedByTheTableAndChecked) {
  const std::string data = MakeData(100000, 22, true);
  const std::string entry = test::LzmaEntryData(data);
  const size_t n = entry.size();
  const int32_t size = static_cast<int32_t>(data.size());
  const int32_t packed = static_cast<int32_t>(n);
  const std::string zeros(16 << 20, '\0');
  const std::string bomb = test::LzmaEntryData(zeros);
  auto withDictionary = [&](uint32_t dictionary) {
    std::string changed = entry;
    for (int i = 0; i < 4; ++i)
      changed[test::kLzmaDictionaryAt + i] = static_cast<char>(dictionary >> (8 * i));
    return changed;
  };
  std::string wrongCheck = entry;
  wrongCheck[n - 1] ^= 0x01;
  const std::string cutStream = entry.substr(0, n - 4 - 10) + entry.substr(n - 4);
  const std::string longerStream = entry.substr(0, n - 4) + "tail" + entry.substr(n - 4);
  std::string badProperties = entry;
  badProperties[0] = static_cast<char>(225);  // lc, lp and pb beyond their ranges
  const std::string zlibStream = test::Deflate(data);
  const struct {
    const char* what;
    std::string data;
    int32_t unpacked, compressed;
    bool extracts;
  } kCases[] = {
      {"sizes as written", entry, size, packed, true},
      {"declares one byte less than it gives", entry, size - 1, packed, false},
      {"declares one byte more than it gives", entry, size + 1, packed, false},
      {"declares a negative size", entry, -33554425, packed, false},
      {"1 byte declared, 16 MiB decoded", bomb, 1, static_cast<int32_t>(bomb.size()), false},
      {"stream truncated before its check", cutStream, size, packed - 10, false},
      {"bytes after the stream, before the check", longerStream, size, packed + 4, false},
      {"compressed size cuts the data", entry, size, packed - 1, false},
      {"wrong check", wrongCheck, size, packed, false},
      {"dictionary at the cap", withDictionary(format::kMaxLzmaDictionary), size, packed, true},
      {"dictionary beyond the cap", withDictionary(format::kMaxLzmaDictionary + 1), size, packed, false},
      {"4 GiB dictionary", withDictionary(0xFFFFFFFFu), size, packed, false},
      {"properties the decoder has no model for", badProperties, size, packed, false},
      {"shorter than properties and check", entry.substr(0, 8), size, 8, false},
      {"a zlib stream where LZMA data belongs", zlibStream, size,
       static_cast<int32_t>(zlibStream.size()), false},
      {"empty entry", test::LzmaEntryData(""), 0, static_cast<int32_t>(test::LzmaEntryData("").size()), true},
  };
  auto check = [](test::Layout layout, const char* what, const std::string& data, int32_t unpacked,
                  int32_t compressed, bool extracts) {
    std::string bytes = LzmaPackageWithRecord(layout, data, unpacked, compressed);
    PackageArchive archive(std::make_unique<MemorySource>(bytes.data(), bytes.size()));
    RecordingOutput output;
    archive.SetOutput(output);
    EXPECT_EQ(archive.ExtractAll(L"dest", nullptr, nullptr),
              extracts ? kResultSuccess : kResultWriteFailed) << what;
    const RecordingOutput::Record& x = output.files[L"dest\\x.bin"];
    EXPECT_LE(x.written, static_cast<size_t>(unpacked < 0 ? 0 : unpacked)) << what;
    EXPECT_EQ(x.removed, !extracts) << what;
    EXPECT_EQ(output.files[L"dest\\ok.txt"].written, 4u) << what << ": the other entry";
  };
  // The same cases in both layouts: "1.21" has the filter byte (0) first.
  for (const auto& c : kCases) {
    check(test::Layout::kLzma120, c.what, c.data, c.unpacked, c.compressed, c.extracts);
    check(test::Layout::kLzma121, c.what, '\0' + c.data, c.unpacked, c.compressed + 1, c.extracts);
  }
  // The filter byte of "1.21": the x86 filter undone before the check, an
  // unknown filter refused, the filter claimed for bytes that were not
  // filtered caught by the check.
  const std::string code = MachineCodeLike(200000, 24);
  const std::string filtered = test::FilteredLzmaEntryData(code, 1);
  const int32_t codeSize = static_cast<int32_t>(code.size());
  const int32_t filteredSize = static_cast<int32_t>(filtered.size());
  std::string unknownFilter = filtered;
  unknownFilter[0] = 2;
  std::string claimedFilter = test::FilteredLzmaEntryData(code, 0);
  claimedFilter[0] = 1;
  const struct {
    const char* what;
    const std::string& data;
    bool extracts;
  } kFilterCases[] = {
      {"x86 filter", filtered, true},
      {"unknown filter", unknownFilter, false},
      {"x86 filter claimed for unfiltered bytes", claimedFilter, false},
  };
  for (const auto& c : kFilterCases)
    check(test::Layout::kLzma121, c.what, c.data, codeSize, filteredSize, c.extracts);
}

// The version names the method: LZMA data in a "1.10" package is a damaged
// zlib stream, and an unknown version is no package at all.
// Refuses blocks from `refusedFrom` bytes on, as a process short of memory
// or address space refuses a decoder's window; counts what it refused.
class RefusingMemory : public DecoderMemory {
 public:
  explicit RefusingMemory(size_t refusedFrom) : refusedFrom_(refusedFrom) {}
  void* Allocate(size_t bytes) override {
    if (bytes >= refusedFrom_) {
      refused_.fetch_add(1);
      return nullptr;
    }
    return HeapDecoderMemory().Allocate(bytes);
  }
  void Release(void* block) override { HeapDecoderMemory().Release(block); }
  int refused() const { return refused_.load(); }

 private:
  const size_t refusedFrom_;
  std::atomic<int> refused_{0};
};

// A decoder that cannot have its window is short of memory, not given a
// damaged stream: zlib's 32 KiB window (which inflate takes once the output
// needs more than one call) and the LZMA window (64 KiB here).
TEST(HostilePackageTest, ADecoderWithoutMemoryReportsNoMemory) {
  const std::string data = MakeData(600000, 8, true);
  for (const test::Layout layout : {test::Layout::kZlib, test::Layout::kLzma121}) {
    const std::string bytes = EncodePackage(kStub, {{u"small.txt", "small"}, {u"big.bin", data}}, layout);
    for (int jobs : {1, 2}) {
      const std::string what = (layout == test::Layout::kZlib ? "zlib, " : "LZMA, ") + std::to_string(jobs) + " jobs";
      PackageArchive archive(std::make_unique<MemorySource>(bytes.data(), bytes.size()));
      RecordingOutput output;
      archive.SetOutput(output);
      archive.SetExtractJobs(jobs);
      RefusingMemory memory(size_t{32} << 10);
      archive.SetDecoderMemory(memory);
      EXPECT_EQ(archive.ExtractAll(L"dest", nullptr, nullptr), kResultWriteFailed) << what;
      EXPECT_GT(memory.refused(), 0) << what;
      // The last entry goes first.
      EXPECT_EQ(archive.FirstFailure().name, L"big.bin") << what;
      EXPECT_EQ(archive.FirstFailure().problem, EntryProblem::kNoMemory) << what;
      EXPECT_TRUE(output.files[L"dest\\big.bin"].removed) << what;

      RefusingMemory plenty(size_t{1} << 30);
      archive.SetDecoderMemory(plenty);
      EXPECT_EQ(archive.ExtractAll(L"dest", nullptr, nullptr), kResultSuccess) << what;
    }
  }
}

TEST(HostilePackageTest, TheVersionNamesTheMethod) {
  const std::string data = MakeData(5000, 23, true);
  std::string lzmaInZlib = EncodePackage(kStub, {{u"x.bin", test::LzmaEntryData(data), true}});
  test::PutInt32At(lzmaInZlib, static_cast<int64_t>(lzmaInZlib.size()) - 78 - 22,
                   static_cast<int32_t>(data.size()));  // the record's unpacked size
  PackageArchive zlibReader(std::make_unique<MemorySource>(lzmaInZlib.data(), lzmaInZlib.size()));
  RecordingOutput output;
  zlibReader.SetOutput(output);
  EXPECT_EQ(zlibReader.ExtractAll(L"dest", nullptr, nullptr), kResultWriteFailed);

  std::string unknown = EncodePackage(kStub, {{u"x.bin", data}}, test::Layout::kLzma121);
  const test::TrailerLayout trailer(unknown.size());
  unknown[trailer.version + 2 * 3] = '9';  // "1.29"
  PackageArchive reader(std::make_unique<MemorySource>(unknown.data(), unknown.size()));
  EXPECT_EQ(reader.LoadTable(false), kResultNoMarker);
  EXPECT_EQ(reader.LastLoadReport().issue, LoadIssue::kBadVersion);
}

TEST(HostilePackageTest, AFailedEntryLeavesNoFileOnDisk) {
  TempFolder dir;
  const std::string& bomb = Bomb();
  WriteBytes(dir / L"p.exe", PackageWithRecord(bomb, 1, static_cast<int32_t>(bomb.size())));
  PackageArchive archive(dir / L"p.exe");
  EXPECT_EQ(archive.ExtractAll(dir / L"out", nullptr, nullptr), kResultWriteFailed);
  EXPECT_FALSE(Exists(dir / L"out\\x.bin"));
  EXPECT_EQ(ReadBytes(dir / L"out\\ok.txt"), "fine");
}

// The package is read from the handle that the first operation opened; the
// file at the path can be neither changed nor swapped for another under it.
TEST(HostilePackageTest, ThePackageCheckedIsThePackageUnpacked) {
  TempFolder dir;
  WriteBytes(dir / L"p.exe", EncodePackage(kStub, {{u"setup.exe", "checked"}}));
  WriteBytes(dir / L"other.exe", EncodePackage(kStub, {{u"setup.exe", "swapped"}, {u"extra", "x"}}));
  PackageArchive archive(dir / L"p.exe");
  ASSERT_EQ(archive.LoadTable(true), kResultSuccess);
#ifdef _WIN32
  // Writers and deleters are refused while the package is open.
  HANDLE writer = CreateFileW((dir / L"p.exe").c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(DeleteFileW((dir / L"p.exe").c_str()));
  EXPECT_FALSE(MoveFileExW((dir / L"other.exe").c_str(), (dir / L"p.exe").c_str(),
                           MOVEFILE_REPLACE_EXISTING));
#else
  ASSERT_TRUE(test::RenameOver(dir / L"other.exe", dir / L"p.exe"));
#endif
  EXPECT_EQ(archive.GetEntryCount(), 1);
  EXPECT_EQ(archive.GetEntryName(1), L"");
  EXPECT_EQ(archive.ExtractAll(dir / L"out", nullptr, nullptr), kResultSuccess);
  EXPECT_EQ(ReadBytes(dir / L"out\\setup.exe"), "checked");
  EXPECT_FALSE(Exists(dir / L"out\\extra"));
}

// --- Signed packages --------------------------------------------------------

// A minimal program image: MS-DOS header, "PE\0\0", file header and an
// optional header with 16 data directories, padded to `size` bytes.
std::string ProgramImage(bool pe32plus, uint32_t checkSum, size_t size = 1024) {
  std::string image(size, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  test::PutInt32At(image, 0x3C, 0x80);
  image.replace(0x80, 4, std::string("PE\0\0", 4));
  const size_t optional = 0x80 + 24;
  const size_t optionalSize = pe32plus ? 240 : 224;
  image[0x80 + 4 + 16] = static_cast<char>(optionalSize);
  image[optional] = 0x0B;
  image[optional + 1] = pe32plus ? 0x02 : 0x01;
  test::PutInt32At(image, static_cast<int64_t>(optional + 64), static_cast<int32_t>(checkSum));
  test::PutInt32At(image, static_cast<int64_t>(optional + (pe32plus ? 108 : 92)), 16);
  return image;
}

// `image` with its PE headers (from 0x80) moved to `offset`, the image grown
// to hold them.
std::string MovedHeaders(std::string image, size_t offset) {
  const std::string headers = image.substr(0x80, 24 + 240);
  image.replace(0x80, headers.size(), std::string(headers.size(), '\0'));
  if (image.size() < offset + headers.size()) image.resize(offset + headers.size() + 16, '\0');
  image.replace(offset, headers.size(), headers);
  test::PutInt32At(image, 0x3C, static_cast<int32_t>(offset));
  return image;
}

size_t CertificateEntryOffset(bool pe32plus) { return 0x80 + 24 + (pe32plus ? 144 : 128); }

// Signs `package` the way signing tools do: zero bytes up to an 8-byte
// boundary, then the certificate table (`table`), named by the header's
// entry; the header's CheckSum is rewritten too.
std::string Sign(std::string package, bool pe32plus, const std::string& table) {
  package.append((8 - package.size() % 8) % 8, '\0');
  const size_t entry = CertificateEntryOffset(pe32plus);
  test::PutInt32At(package, static_cast<int64_t>(entry), static_cast<int32_t>(package.size()));
  test::PutInt32At(package, static_cast<int64_t>(entry + 4), static_cast<int32_t>(table.size()));
  test::PutInt32At(package, 0x80 + 24 + 64, 0x00ABCDEF);
  return package + table;
}

int Load(const std::string& bytes, bool verify, LoadReport* report = nullptr,
         std::wstring* firstName = nullptr) {
  PackageArchive archive(std::make_unique<MemorySource>(bytes.data(), bytes.size()));
  int result = archive.LoadTable(verify);
  if (report) *report = archive.LastLoadReport();
  if (firstName) *firstName = archive.GetEntryName(0);
  return result;
}

// Headers that are not a program image with a certificate entry are read
// as an unsigned file, never past the bytes given; a program whose headers
// cannot be read from the first 4 KiB is not taken for an unsigned one.
TEST(SignedPackageTest, HeaderParsingChecksEveryOffset) {
  using pe::SignatureSearch;
  auto with = [](std::string image, size_t at, std::string bytes) {
    image.replace(at, bytes.size(), bytes);
    return image;
  };
  std::string pointerFar = ProgramImage(false, 0);
  test::PutInt32At(pointerFar, 0x3C, 0x7FFFFFF0);
  std::string fewDirectories = ProgramImage(false, 0);
  test::PutInt32At(fewDirectories, 0x80 + 24 + 92, 4);
  const struct {
    const char* what;
    std::string headers;
    SignatureSearch expected;
  } kCases[] = {
      {"PE32", ProgramImage(false, 0), SignatureSearch::kFound},
      {"PE32+", ProgramImage(true, 0), SignatureSearch::kFound},
      {"not MZ", with(ProgramImage(false, 0), 0, "ZM"), SignatureSearch::kUnsigned},
      {"too short for the pointer", "MZ", SignatureSearch::kUnsigned},
      {"no PE signature", with(ProgramImage(false, 0), 0x80, "PX"), SignatureSearch::kUnsigned},
      {"four directories", fewDirectories, SignatureSearch::kUnsigned},
      {"pointer past the bytes", pointerFar, SignatureSearch::kHeaderBeyondWindow},
      {"pointer past the window", MovedHeaders(ProgramImage(false, 0), 0x1000), SignatureSearch::kHeaderBeyondWindow},
      {"cut inside the optional header", ProgramImage(false, 0).substr(0, 0x80 + 24 + 100), SignatureSearch::kDamaged},
      {"optional header across the window's end", MovedHeaders(ProgramImage(true, 0), 0xF80), SignatureSearch::kDamaged},
      {"unknown magic", with(ProgramImage(false, 0), 0x80 + 24, "\x07\x01"), SignatureSearch::kDamaged},
      {"optional header too small", with(ProgramImage(false, 0), 0x80 + 20, "\x60"), SignatureSearch::kDamaged},
  };
  for (const auto& c : kCases) {
    pe::SignatureFields fields;
    EXPECT_EQ(pe::FindSignatureFields(reinterpret_cast<const unsigned char*>(c.headers.data()),
                                      c.headers.size(), &fields),
              c.expected) << c.what;
  }
}

// A program whose PE header lies beyond the first 4 KiB could name a
// certificate table that holds the trailer: the signature does not cover it,
// so such a package is damaged, not an unsigned one. Without a PE header
// behind the pointer the file is no program and reads as before.
TEST(SignedPackageTest, ProgramHeadersBeyondTheFirstFourKiBAreDamaged) {
  for (bool pe32plus : {false, true}) {
    SCOPED_TRACE(pe32plus ? "PE32+" : "PE32");
    const std::string stub = MovedHeaders(ProgramImage(pe32plus, 0, 0x1400), 0x1100);
    std::string package = EncodePackage(stub, {{u"setup.exe", "planted"}});
    // The certificate entry claims the file's last 64 bytes: the trailer.
    const size_t entry = 0x1100 + 24 + (pe32plus ? 144 : 128);
    test::PutInt32At(package, static_cast<int64_t>(entry), static_cast<int32_t>(package.size() - 64));
    test::PutInt32At(package, static_cast<int64_t>(entry + 4), 64);
    LoadReport report;
    EXPECT_EQ(Load(package, false, &report), kResultNoMarker);
    EXPECT_EQ(report.issue, LoadIssue::kDamagedProgramHeaders);
    EXPECT_FALSE(report.isSigned);

    std::string noProgram = package;
    noProgram.replace(0x1100, 2, "XX");
    EXPECT_EQ(Load(noProgram, false), kResultSuccess);
  }
}

TEST(SignedPackageTest, SignedPackagesVerifyAndUnsignedSumsAreUnchanged) {
  for (bool pe32plus : {false, true}) {
    // The writer leaves CheckSum and the certificate entry zero; a package
    // written before that (non-zero CheckSum) still verifies unsigned.
    const std::string unsignedOld = EncodePackage(ProgramImage(pe32plus, 0x1234), {{u"setup.exe", "old"}});
    EXPECT_EQ(Load(unsignedOld, true), kResultSuccess) << pe32plus;

    const std::string fresh = EncodePackage(ProgramImage(pe32plus, 0), {{u"setup.exe", "new"}});
    const struct {
      const char* what;
      size_t tableSize;
    } kSignatures[] = {{"small signature", 1500}, {"signature over 9933 bytes", 20000}};
    for (const auto& s : kSignatures) {
      LoadReport report;
      const std::string signedPackage = Sign(fresh, pe32plus, std::string(s.tableSize, '\x30'));
      std::wstring first;
      EXPECT_EQ(Load(signedPackage, true, &report, &first), kResultSuccess) << s.what;
      EXPECT_TRUE(report.isSigned) << s.what;
      EXPECT_EQ(report.certificateTableSize, static_cast<int64_t>(s.tableSize));
      EXPECT_EQ(first, L"setup.exe");
    }
  }
}

TEST(SignedPackageTest, OnlyWhatTheSignatureCoversIsRead) {
  const bool pe32plus = false;
  const std::string real = EncodePackage(ProgramImage(pe32plus, 0), {{u"setup.exe", "real"}});
  // Another archive whose trailer sits inside the certificate table, where
  // the signature does not reach, with the two length fields adjusted.
  const std::string hiddenArchive = EncodePackage("", {{u"evil.exe", "hidden"}});
  const std::string hidden = Sign(real, pe32plus, std::string(1000, '\x30') + hiddenArchive);
  std::wstring first;
  EXPECT_EQ(Load(hidden, false, nullptr, &first), kResultSuccess);
  EXPECT_EQ(first, L"setup.exe") << "the archive in the certificate table is never read";

  // Between the trailer and the certificate table only alignment may stand.
  const struct {
    const char* what;
    std::string between;
    int expected;
    LoadIssue issue;
  } kGaps[] = {
      {"7 zero bytes", std::string(7, '\0'), kResultSuccess, LoadIssue::kNone},
      {"8 zero bytes", std::string(8, '\0'), kResultNoMarker, LoadIssue::kTrailerApartFromSignature},
      {"data added before the signature", "appended", kResultNoMarker,
       LoadIssue::kTrailerApartFromSignature},
  };
  for (const auto& g : kGaps) {
    std::string bytes = real + g.between;
    // Sign without padding: the table begins right after `between`.
    const size_t entry = CertificateEntryOffset(pe32plus);
    test::PutInt32At(bytes, static_cast<int64_t>(entry), static_cast<int32_t>(bytes.size()));
    test::PutInt32At(bytes, static_cast<int64_t>(entry + 4), 600);
    bytes += std::string(600, '\x30');
    LoadReport report;
    EXPECT_EQ(Load(bytes, true, &report), g.expected) << g.what;
    EXPECT_EQ(report.issue, g.issue) << g.what;
  }

  // A certificate table that the file does not hold.
  std::string beyond = Sign(real, pe32plus, std::string(600, '\x30'));
  test::PutInt32At(beyond, static_cast<int64_t>(CertificateEntryOffset(pe32plus) + 4), 601);
  LoadReport report;
  EXPECT_EQ(Load(beyond, false, &report), kResultNoMarker);
  EXPECT_EQ(report.issue, LoadIssue::kBadCertificateTable);

  // A changed byte under the signature still fails the sum.
  std::string changed = Sign(real, pe32plus, std::string(600, '\x30'));
  changed[0x20] ^= 1;
  EXPECT_EQ(Load(changed, true), kResultChecksumMismatch);
}

TEST(SignedPackageTest, TheWriterClearsTheFieldsSigningRewrites) {
  TempFolder dir;
  WriteBytes(dir / L"src\\setup.exe", "program");
  PackageArchive writer;
  ASSERT_TRUE(writer.AddFile(dir / L"src\\setup.exe", dir / L"src"));
  writer.RefreshSizes();
  std::string stub = ProgramImage(true, 0x55667788);
  test::PutInt32At(stub, static_cast<int64_t>(CertificateEntryOffset(true)), 0x7000);
  test::PutInt32At(stub, static_cast<int64_t>(CertificateEntryOffset(true) + 4), 0x100);
  ASSERT_EQ(AssemblePackage(writer, stub.data(), stub.size(), dir / L"p.exe", nullptr, nullptr, L""),
            kResultSuccess);
  const std::string written = ReadBytes(dir / L"p.exe");
  pe::SignatureFields fields;
  ASSERT_EQ(pe::FindSignatureFields(reinterpret_cast<const unsigned char*>(written.data()),
                                    written.size(), &fields),
            pe::SignatureSearch::kFound);
  EXPECT_FALSE(fields.NamesCertificateTable());
  EXPECT_EQ(written.substr(fields.checkSumOffset, 4), std::string(4, '\0'));
  EXPECT_EQ(Load(Sign(written, true, std::string(900, '\x30')), true), kResultSuccess);
}

}  // namespace
}  // namespace sfx
