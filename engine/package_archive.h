// PackageArchive: writes the archive appended to a package and reads it back
// from the running program's own file. Knows nothing of windows; progress goes
// through the ProgressCallback only.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "common/file_layer.h"
#include "engine/extraction_output.h"
#include "engine/package_format.h"
#include "engine/pe_image.h"

namespace sfx {

struct DecodeBuffers;
class DecodeProgress;

// Result codes of the engine's operations; 1002 means success.
enum ResultCode : int {
  kResultCannotOpenArchive = 1000,  // the archive file cannot be opened for reading
  kResultNoMarker = 1001,           // no marker near the end, bad version, or a damaged table
  kResultSuccess = 1002,
  kResultEmptyTable = 1004,         // nothing to write, or an entry count of 0 in the file
  kResultWriteFailed = 1005,        // a file cannot be created or written, or entries failed
  kResultReadFailed = 1006,         // a source (writing) or the archive (extracting) won't open
  kResultNoStubResource = 1007,     // the stub image resource cannot be found or loaded
  kResultArchiveWritten = 1008,     // the writer's normal end
  kResultPositionMismatch = 1009,   // the position field does not name its own offset
  kResultChecksumMismatch = 1010,   // only when verification is asked for
};

// Codes passed to the ProgressCallback.
enum ProgressCode : int {
  kProgressEntryStart = 1000,    // data: const PackageEntry*
  kProgressEntryDone = 1001,     // data: const PackageEntry*
  kProgressPercent = 1002,       // data: const int*, percentage of the current entry
  kProgressPackedBytes = 1003,   // data: const int64_t*, compressed bytes consumed (extraction)
  kProgressSourceBytes = 1004,   // data: const int64_t*, source bytes consumed (writing)
};

// Return value is ignored by the engine.
using ProgressCallback = int (*)(int code, const void* data, void* context);

// Why the last LoadTable gave its code, in more detail than the code itself
// (for tools that explain a damaged package).
enum class LoadIssue {
  kNone,
  kCannotOpen,
  kNoMarker,
  kBadVersion,
  kPositionMismatch,
  kChecksumMismatch,
  kEmptyTable,
  kDamagedTable,  // a count, name length or offset the file cannot hold
  kBadCertificateTable,       // the header names a certificate table the file does not hold
  kDamagedProgramHeaders,     // "MZ", but PE headers beyond the first 4 KiB or unparsable
  kTrailerApartFromSignature, // a signed package's trailer does not end where its signature begins
};

struct LoadReport {
  LoadIssue issue = LoadIssue::kNone;
  int64_t storedChecksum = -1;    // with verification, once the field was read
  int64_t computedChecksum = -1;  // with verification, once the sum was taken
  int64_t storedPosition = -1;
  int64_t positionOffset = -1;    // where the position field begins
  // A signed package: its program header names a certificate table, which
  // the archive must end right before.
  bool isSigned = false;
  int64_t certificateTableOffset = -1;
  int64_t certificateTableSize = -1;
};

// Why AddFile did not add a file, or that it did.
enum class AddResult {
  kAdded,
  kAlreadyListed,  // the same file is in the table already (by its identity, else by path)
  kTableFull,      // 512 entries (kMaxSolidEntries in a solid package)
  kCannotOpen,     // missing or unreadable
  kNotBelowRoot,   // the root is not a leading folder of the path
  kNameTooLong,    // over 1000 UTF-16 units
  kUnsafeName,     // IsSafeEntryName refuses it
  kTooLarge,       // 2 GiB or more: versions 1.x store 32-bit sizes
  kNameClash,      // another file already has this entry name, ignoring case: unpacked
                   // on Windows, one would land on the other
};

// The first file AddFolder could not add, and why.
struct AddProblem {
  AddResult result = AddResult::kAdded;
  std::wstring path;  // the file, or a folder that cannot be listed (kCannotOpen)
  std::wstring earlierPath;  // kNameClash: the file already in the table under that name
  bool ok() const { return result == AddResult::kAdded; }
};

// Why an entry was not extracted.
enum class EntryProblem {
  kNone,
  kUnsafeName,           // absolute, with a ".." level, or a name Windows cannot reach
  kCannotCreate,         // its file (or a folder above it) cannot be created
  kReadFailed,           // the package cannot be read at the entry's data
  kDamagedStream,        // the stream is damaged, cut short, or does not end at its compressed size
  kLongerThanDeclared,   // the stream gives more than the table's unpacked size
  kShorterThanDeclared,  // the stream ends before the table's unpacked size
  kWriteFailed,          // writing its file failed (a full disk, for example)
  kNoMemory,             // the decoder could not be set up
};

// The first entry, in extraction order, that was not extracted.
struct EntryFailure {
  int index = -1;     // -1 when every entry was extracted
  std::wstring name;  // as stored in the table
  EntryProblem problem = EntryProblem::kNone;
  bool failed() const { return index >= 0; }
};

struct PackageEntry {
  std::wstring name;        // relative path with backslashes; empty in a free slot
  std::wstring sourcePath;  // builder only
  int64_t unpackedSize = 0;
  // In a solid package, the entry's share of its group's packed bytes (in
  // proportion to its size), so that the shares add up to the data.
  int64_t compressedSize = 0;
  int64_t dataOffset = 0;  // absolute offset of the entry's data (its group's, when solid)
  // Solid packages only: the group that holds the entry, where its bytes
  // begin in the group's stream, their CRC-32, and whether they went through
  // the x86 filter. -1 for the other versions.
  int group = -1;
  int64_t groupOffset = 0;
  uint32_t crc = 0;
  bool x86Filtered = false;
};

constexpr int kMaxEntries = 512;  // versions 1.x
// Solid packages: at least 65,535; the table's byte cap bounds it too.
constexpr int kMaxSolidEntries = 1 << 20;
constexpr int kMaxNameLength = 1000;  // UTF-16 code units

// Reading: the package is opened once, at the first reading operation, with
// sharing that refuses writers and deleters, and stays open for the life of
// the object; every later operation reads that handle, so the package cannot
// be swapped between the check and the unpacking. The table is parsed from it
// once; LoadTable reports on it again (and verifies when asked), the getters
// and extraction reuse it.
class PackageArchive {
 public:
  // `archivePath` is the package that the reading operations open; by
  // default the running program's own file.
  PackageArchive();
  explicit PackageArchive(std::wstring archivePath);
  // Reads the package from `source` (a block of memory, for example).
  explicit PackageArchive(std::unique_ptr<ByteSource> source);
  PackageArchive(const PackageArchive&) = delete;
  PackageArchive& operator=(const PackageArchive&) = delete;

  // --- Writing -------------------------------------------------------------
  // Adds one file, named relative to `root` (a leading folder of `path`; one
  // trailing separator is allowed). Says why when the file is not added; on
  // kNameClash, `*earlierPath` (when given) receives the source of the entry
  // that has the name already.
  AddResult TryAddFile(const std::wstring& path, const std::wstring& root,
                       std::wstring* earlierPath = nullptr);
  // True when the file is in the table afterwards (added now or before).
  bool AddFile(const std::wstring& path, const std::wstring& root) {
    AddResult result = TryAddFile(path, root);
    return result == AddResult::kAdded || result == AddResult::kAlreadyListed;
  }
  // Adds every file below `folder`: subfolders (not those starting with ".")
  // first, then the folder's own files except one named `excludedName` and
  // the file `excludedPath` (any case; the package being built, when it
  // lies in the folder). Goes on past files it cannot add and returns the
  // first of them.
  AddProblem AddFolder(const std::wstring& folder, const std::wstring& root,
                       const std::wstring& excludedName, const std::wstring& excludedPath = L"");
  // Measures every source again; returns the sum of the sizes found.
  int64_t RefreshSizes();
  // How many threads WriteArchive compresses on: 1 (the default) compresses
  // on the calling thread, 0 means one per processor. Whatever the number,
  // the archive is byte for byte the same, and progress comes in order on the
  // calling thread. `windowBytes` bounds the compressed output held for
  // entries not written yet (0: kDefaultWriteWindowPerJob per thread). LZMA
  // uses at most kMaxLzmaJobs threads, for its encoders' memory.
  void SetWriteJobs(int jobs, size_t windowBytes = 0);
  static constexpr size_t kDefaultWriteWindowPerJob = size_t{16} << 20;
  // How entries are compressed: zlib (the default, a "1.10" package) or
  // LZMA (a "1.21" package, which readers that know only zlib refuse).
  void SetEntryMethod(format::EntryMethod method) { writeMethod_ = method; }
  format::EntryMethod WriteMethod() const { return writeMethod_; }
  // Appends entry data, table and trailer to `file`, which is open for
  // reading and writing and positioned at its end. Returns 1008 (also after
  // Cancel), 1006 when a source cannot be opened or read or has grown to
  // 2 GiB, 1005 on a file error. Each entry's unpacked size is what was
  // actually packed, so that the table always matches the stream.
  int WriteArchive(File& file, ProgressCallback callback, void* context);

  // --- Reading -------------------------------------------------------------
  // Finds and checks the trailer and fills the table. 1002, or 1000, 1001,
  // 1004, 1009, 1010. In a signed package the trailer must end where the
  // certificate table begins (up to 7 zero bytes between), the marker is
  // searched for back from there, and the byte sum counts the header's
  // CheckSum and certificate-table entry as zero.
  int LoadTable(bool verifyChecksum);
  bool IsValid(bool verifyChecksum) { return LoadTable(verifyChecksum) == kResultSuccess; }
  int GetEntryCount() const { return entryCount_; }
  // How the loaded package's entries are compressed.
  format::EntryMethod LoadedMethod() const { return parsed_.method; }
  const LoadReport& LastLoadReport() const { return report_; }
  // Each of these uses the table as loaded without verification.
  std::wstring GetEntryName(int index);  // empty when the load fails or index is outside
  std::wstring GetAppName();             // empty when there is none
  int64_t GetUnpackedSize();             // regular entries only; 0 when the load fails
  int64_t GetPackedSize();               // regular entries only; 0 when the load fails
  // Extracts the regular entries, last first, into `folder`. Stores the
  // callback for later ExtractEntry calls. 1002, 1005 or a load code.
  // An entry's input ends at its compressed size and its output at its
  // unpacked size: a stream that gives more or fewer bytes, or does not end
  // exactly at its compressed size, fails the entry (1005) and its partial
  // file is removed.
  int ExtractAll(const std::wstring& folder, ProgressCallback callback, void* context);
  // Entries are decoded on `jobs` threads at once: 1 decodes on the calling
  // thread, 0 (the default) one thread per processor. Whatever the number,
  // the same files are written, progress and callbacks come in the order
  // above on the calling thread, and after a cancel only the entries
  // reported begun have files (the one cut short keeps what it wrote).
  void SetExtractJobs(int jobs) { extractJobs_ = jobs; }
  // Extracts one entry whatever its name. 1002, 1005 or a load code.
  int ExtractEntry(int index, const std::wstring& folder);
  // The first entry the last ExtractAll or ExtractEntry did not extract
  // (last entry first, as ExtractAll goes), and why; !failed() when none.
  const EntryFailure& FirstFailure() const { return firstFailure_; }
  // Where extraction writes; not owned, must outlive its use. Files on disk
  // by default.
  void SetOutput(ExtractionOutput& output) { output_ = &output; }

  // --- Both ----------------------------------------------------------------
  // Thread-safe; the flag stays set for the life of the object.
  void Cancel() { cancelled_.store(true); }
  bool IsCancelled() const { return cancelled_.load(); }

  const PackageEntry& Entry(int index) const { return entries_[static_cast<size_t>(index)]; }
  const std::wstring& ArchivePath() const { return archivePath_; }

 private:
  int WriteEntriesOneByOne(File& file, ProgressCallback callback, void* context);
  int WriteEntriesInParallel(File& file, int jobs, ProgressCallback callback, void* context);
  // What parsing the package found, kept for the life of the object.
  struct Parsed {
    bool done = false;
    int result = kResultCannotOpenArchive;  // the load without verification
    LoadReport report;
    int64_t checksumOffset = -1;  // end of the summed bytes; -1 without a marker
    int count = 0;                // entries parsed into entries_
    int64_t storedChecksum = -1;  // -1 when the field is not in the file
    pe::SignatureFields signatureFields;  // where the fields are, when signed
    format::EntryMethod method = format::EntryMethod::kZlib;  // from the version
    bool sumTaken = false;
    uint32_t sum = 0;  // with the signature fields counted as zero when signed
  };
  int WriteEntryData(File& file, int index, File& source, int64_t sizesBefore,
                     ProgressCallback callback, void* context);
  int WriteTableAndTrailer(File& file);
  int WriteTableEndAndSum(File& file, std::vector<unsigned char>* bytes, int64_t largestPosition);
  // Solid packages (engine/archive_solid_writer.cpp).
  int WriteSolidArchive(File& file, ProgressCallback callback, void* context);
  void Parse();
  int ParseTrailerAndTable();
  int UseSolidTable(format::ArchiveBytes& bytes, int64_t tableEnd, int count);
  int Fail(LoadIssue issue, int code) {
    parsed_.report.issue = issue;
    return code;
  }
  bool TakeSum();
  // The unverified load that the getters and extraction begin with.
  int UseTable();
  friend class ParallelExtraction;
  friend class SolidExtraction;
  // Creates entry `index`'s file below `folder` (ending in a backslash) and
  // decodes it; removes the file when the entry fails.
  EntryProblem ExtractEntryTo(int index, const std::wstring& folder, DecodeBuffers& buffers,
                              DecodeProgress* progress);
  int ExtractInOrder(const std::wstring& folder);
  void NoteFailure(int index, EntryProblem problem);
  void ReportEntryProgress(int index, int64_t packedAfter, int64_t consumed) const;
  int PrepareExtraction(std::wstring* folder);
  void ReportPercent(int64_t consumed, ProgressCallback callback, void* context) const;

  std::wstring archivePath_;
  std::unique_ptr<ByteSource> source_;  // the package, once opened
  Parsed parsed_;
  ExtractionOutput* output_ = &DiskOutput();
  std::vector<PackageEntry> entries_;
  // Solid packages: the groups and, per group, its members in stream order.
  std::vector<format::GroupRecord> groups_;
  std::vector<std::vector<int>> groupMembers_;
  int entryCount_ = 0;
  // Writing, per entry: its source as listed (for messages), and which file
  // that is, where the system can tell.
  struct SourceRecord {
    std::wstring listedPath;
    bool identityKnown = false;
    FileIdentity identity;
  };
  std::vector<SourceRecord> sources_;
  // What TryAddFile looks up: source paths, file identities, entry names in
  // one case (index into entries_).
  struct AddIndex {
    std::set<std::wstring> paths;
    std::set<std::pair<uint64_t, uint64_t>> identities;
    std::map<std::u32string, int> names;
  } addIndex_;
  LoadReport report_;
  std::atomic<bool> cancelled_{false};
  ProgressCallback storedCallback_ = nullptr;
  void* storedContext_ = nullptr;
  std::array<unsigned char, 8192> inBuffer_{};
  std::array<unsigned char, 8192> outBuffer_{};
  int extractJobs_ = 0;
  EntryFailure firstFailure_;
  int64_t currentEntrySize_ = 0;
  format::EntryMethod writeMethod_ = format::EntryMethod::kZlib;
  int writeJobs_ = 1;
  size_t writeWindowBytes_ = 0;
};

}  // namespace sfx
