// Helpers for the engine tests: temporary folders, whole-file I/O, and an
// independent decoder of the package format used to check what the writer
// produced without going through the engine's own reader.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sfx::test {

// A fresh folder below the system's temporary folder, removed with
// everything in it when the object goes away.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::wstring& path() const { return path_; }
  // path() + "\" + relative, the way the engine joins paths.
  std::wstring operator/(const std::wstring& relative) const { return path_ + L"\\" + relative; }

 private:
  std::wstring path_;
};

// Writes `bytes` to `path`, creating missing folders (backslash-separated).
void WriteBytes(const std::wstring& path, const std::string& bytes);
std::string ReadBytes(const std::wstring& path);
bool Exists(const std::wstring& path);
// Sets the size of an existing file (growing it leaves a sparse hole).
bool ResizeFile(const std::wstring& path, uint64_t size);
// Renames `from` to `to`, replacing `to`.
bool RenameOver(const std::wstring& from, const std::wstring& to);
// Deterministic test data: `size` bytes, compressible or random-looking.
std::string MakeData(size_t size, uint32_t seed, bool compressible);
// An x86-64 ELF header, then `size` bytes that look like code: calls and
// jumps (E8/E9) to a few targets near and far, opcode bytes inside
// displacements, and an E8 among the last four bytes.
std::string MachineCodeLike(size_t size, uint32_t seed);

struct DecodedEntry {
  std::u16string name;
  int64_t dataOffset = 0;  // "2.00": its group's
  int64_t unpackedSize = 0;
  int64_t compressedSize = 0;  // "2.00": 0
  std::string data;  // inflated
  int lzmaFilter = -1;  // "1.21": the entry's filter byte; "2.00": its flags
  int group = -1;       // "2.00"
  int64_t groupOffset = 0;
};

struct DecodedGroup {  // "2.00"
  int64_t dataOffset = 0, packedSize = 0, unpackedSize = 0;
  unsigned properties = 0;
  uint32_t dictionary = 0;
};

struct DecodedPackage {
  std::string error;  // empty when the package decoded cleanly
  std::u16string version;  // "1.10": zlib entries, "1.20"/"1.21": LZMA entries
  int32_t count = 0;
  uint32_t storedChecksum = 0;
  uint32_t actualChecksum = 0;  // the byte sum reduced after every byte
  int64_t storedPosition = 0;
  int64_t tableStart = 0;
  std::vector<DecodedEntry> entries;
  std::vector<DecodedGroup> groups;  // "2.00"
};

// Decodes a package whose trailer ends the file. With `expectRecords` false
// only the trailer is decoded (a cancelled build writes no records).
DecodedPackage DecodePackage(const std::string& bytes, bool expectRecords = true);

std::u16string U16(const std::wstring& text);

// An entry for EncodePackage: `data` is compressed, unless `rawStream` is
// set, in which case those bytes are stored as the entry's stream as they are.
struct RawEntry {
  std::u16string name;
  std::string data;
  bool rawStream = false;
};

// The layout EncodePackage writes: "1.10", "1.20" (LZMA entries without
// the filter byte) or "1.21" (LZMA entries with the filter byte, 0 here).
enum class Layout { kZlib, kLzma120, kLzma121 };
// Builds package bytes independently of the engine: `stub`, then each
// entry's zlib stream (level 6) or LZMA entry data (LzmaEntryData, after a
// zero filter byte in "1.21"), the table and the trailer.
std::string EncodePackage(const std::string& stub, const std::vector<RawEntry>& entries,
                          Layout layout = Layout::kZlib);
std::string Deflate(const std::string& data);
// A "2.00" package built independently of the engine: `stub`, then each
// group (a list of entries, unfiltered) as one raw LZMA stream (lc 3, lp 0,
// pb 2, dictionary 64 KiB), the tables and the trailer. Entries are numbered
// group by group. `tableStart`, when given, receives where the group table
// begins.
std::string EncodeSolidPackage(const std::string& stub, const std::vector<std::vector<RawEntry>>& groups,
                               int64_t* tableStart = nullptr);
// A "2.00" package of one group holding one entry, `name`, of `size` zero
// bytes, coded in the encoder's fast mode as it streams (sizes past 4 GiB
// take seconds, not memory).
std::string EncodeSolidZeros(const std::string& stub, const std::u16string& name, int64_t size);
// Record sizes of "2.00" tables, for patching fields.
constexpr int64_t kGroupRecordBytes = 29;
constexpr int64_t kSolidEntryFixedBytes = 27;
void PutInt64At(std::string& bytes, int64_t at, uint64_t value);
// Sets the checksum of package bytes whose trailer ends them to their byte sum.
void FixChecksum(std::string& bytes);
// An LZMA entry's data made with the LZMA SDK's one-call encoder: properties
// (lc 3, lp 0, pb 2, `dictionary`), the raw stream without end marker, the
// CRC-32 of `data`.
std::string LzmaEntryData(const std::string& data, uint32_t dictionary = uint32_t{1} << 16);
// Offset of the dictionary size in an LZMA entry's data, and of its stream.
constexpr int64_t kLzmaDictionaryAt = 1;
constexpr int64_t kLzmaStreamAt = 5;
// A "1.21" LZMA entry's data: the filter byte `filter` (1: `data` goes
// through X86Reference first), then as LzmaEntryData, its check over `data`.
std::string FilteredLzmaEntryData(const std::string& data, unsigned char filter);
// The x86 filter written out plainly from its definition, whole buffer at
// once: E8/E9 followed by a displacement whose top byte is 00 or FF gets the
// displacement plus (encode) or minus (decode) the offset after it, wrapped
// into the signed 25-bit range; the four displacement bytes are skipped.
std::string X86Reference(std::string data, bool encode);

// Offsets of the trailer fields in a package whose trailer ends the file.
struct TrailerLayout {
  int64_t count, version, marker, checksum, position;
  explicit TrailerLayout(size_t length)
      : count(static_cast<int64_t>(length) - 78), version(count + 4), marker(count + 12),
        checksum(count + 32), position(count + 58) {}
};
void PutInt32At(std::string& bytes, int64_t at, int32_t value);
void PutDigitsAt(std::string& bytes, int64_t at, int64_t value, int digits);

}  // namespace sfx::test
