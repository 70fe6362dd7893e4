// Packages made to mislead the reader: streams that do not match the sizes
// in the table, a package replaced after it was checked, and signed packages
// with something added before or hidden inside their certificate table.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <memory>

#include "common/byte_source.h"
#include "common/worker_thread.h"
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
// as an unsigned file, never past the bytes given.
TEST(SignedPackageTest, HeaderParsingChecksEveryOffset) {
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
    bool found;
  } kCases[] = {
      {"PE32", ProgramImage(false, 0), true},
      {"PE32+", ProgramImage(true, 0), true},
      {"not MZ", with(ProgramImage(false, 0), 0, "ZM"), false},
      {"too short for the pointer", "MZ", false},
      {"pointer past the bytes", pointerFar, false},
      {"cut inside the optional header", ProgramImage(false, 0).substr(0, 0x80 + 24 + 100), false},
      {"no PE signature", with(ProgramImage(false, 0), 0x80, "PX"), false},
      {"unknown magic", with(ProgramImage(false, 0), 0x80 + 24, "\x07\x01"), false},
      {"four directories", fewDirectories, false},
      {"optional header too small", with(ProgramImage(false, 0), 0x80 + 20, "\x60"), false},
  };
  for (const auto& c : kCases) {
    pe::SignatureFields fields;
    EXPECT_EQ(pe::FindSignatureFields(reinterpret_cast<const unsigned char*>(c.headers.data()),
                                      c.headers.size(), &fields),
              c.found) << c.what;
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
  ASSERT_TRUE(pe::FindSignatureFields(reinterpret_cast<const unsigned char*>(written.data()),
                                      written.size(), &fields));
  EXPECT_FALSE(fields.NamesCertificateTable());
  EXPECT_EQ(written.substr(fields.checkSumOffset, 4), std::string(4, '\0'));
  EXPECT_EQ(Load(Sign(written, true, std::string(900, '\x30')), true), kResultSuccess);
}

}  // namespace
}  // namespace sfx
