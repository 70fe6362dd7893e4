// Layout of the archive appended to a package, and the functions that encode
// and decode it; no other code knows where a field lies. A package ends with:
//   entry data   one stream per entry, back to back (the version says which)
//   entry table  per entry a record: offset, unpacked size, compressed size
//                (int32 LE), name (UTF-16LE, no terminator), name length in
//                units (int32 LE)
//   trailer      count (int32 LE, 4) version (UTF-16LE, 8) "!QUIB_SFX!"
//                (UTF-16LE, 20) checksum (13 digits, 26 bytes) position (10
//                digits, 20 bytes) = 78 bytes
// The name length follows the name so the table can be walked backwards from
// the trailer. The checksum is the byte sum of everything before it, the
// program image included; the position is the offset of the position field
// itself. The reader finds the marker near the end of the file and reads the
// rest relative to it.
//
// The version names the method of every entry's data:
//   "1.10"  a zlib stream (level 6, default window, memory level, strategy).
//   "1.21"  an LZMA entry, so that a reader that knows only zlib refuses the
//           package instead of inflating garbage:
//             filter       1 byte: 0 none, 1 the x86 filter (engine/x86_filter.h)
//                          undone on the decoded bytes
//             properties   1 byte, lc + 9 * (lp + 5 * pb)
//             dictionary   uint32 LE, bytes
//             stream       raw LZMA without end marker, decoding to exactly the
//                          entry's unpacked size
//             check        CRC-32 of the unpacked bytes, uint32 LE
//           The compressed size counts all of it. A reader refuses a
//           dictionary above kMaxLzmaDictionary and never allocates more
//           window than the entry's unpacked size (or 4 KiB).
//   "1.20"  the first LZMA layout, still read: as "1.21" without the filter
//           byte.
//   "2.00"  solid LZMA groups, 64-bit sizes (below): readers of the versions
//           above find the marker, the position and the count where they
//           expect them and refuse the version.
// Packages written with the default method are "1.10" byte for byte.
//
// "2.00": entries are coded in groups, each group one raw LZMA stream (no
// end marker) that decodes to exactly the group's unpacked size, the bytes
// of its members back to back. Between the entry data and the trailer's
// count lies, instead of the records above:
//   group table  per group (kGroupRecordSize bytes): data offset, packed
//                size, unpacked size (uint64 LE each, below 2^63), LZMA
//                properties byte, dictionary size (uint32 LE)
//   entry table  per entry, entry 0 first (kSolidEntryFixedSize bytes and the
//                name): group (uint32 LE), offset of its bytes in the group's
//                unpacked stream, unpacked size (uint64 LE each, below 2^63),
//                CRC-32 of its bytes (uint32 LE), flags (1 byte; bit 0: the
//                bytes went through the x86 filter, started afresh at the
//                entry's first byte), name length L (uint16 LE), name (L
//                UTF-16LE units)
//   footer       group count (uint32 LE), bytes of both tables (uint64 LE)
// The trailer is as above, its count the number of entries. The reader
// refuses a table over kMaxSolidTableBytes or larger than what lies before
// it, a count whose smallest records would not fit it, a group outside the
// data before the table or overlapping another, a dictionary over
// kMaxLzmaDictionary, and groups whose members do not cover their unpacked
// bytes exactly, each byte once. A group holds at least one entry. The
// position field keeps its 10 digits, so a package stays below 10^10 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_source.h"

namespace sfx::format {

constexpr int kCountSize = 4;
constexpr int kVersionSize = 8;
constexpr int kMarkerSize = 20;
constexpr int kChecksumDigits = 13;
constexpr int kPositionDigits = 10;
constexpr int kChecksumSize = 2 * kChecksumDigits;
constexpr int kPositionSize = 2 * kPositionDigits;
constexpr int kTrailerSize = kCountSize + kVersionSize + kMarkerSize + kChecksumSize + kPositionSize;
constexpr int kRecordFixedSize = 16;  // offset, unpacked, compressed, name length
constexpr int64_t kMaxOffset = 0x7FFFFFFF;  // offsets and sizes are int32 fields
constexpr int kMaxNameUnits = 1000;         // a longer name length is a damaged table

// The reader looks for the marker starting d bytes before the end of the file,
// for d = kFirstMarkerDistance ... kLastMarkerDistance.
constexpr int kFirstMarkerDistance = 20;
constexpr int kLastMarkerDistance = 9999;

constexpr char16_t kVersion[] = u"1.10";      // zlib entries
constexpr char16_t kVersionLzma[] = u"1.21";  // LZMA entries
constexpr char16_t kVersionLzmaWithoutFilter[] = u"1.20";
constexpr char16_t kVersionSolid[] = u"2.00";  // solid LZMA groups
constexpr int kVersionUnits = 4;

// How entry data is compressed; the trailer's version says which. Builders
// write kZlib, kSolidLzma or kLzma; kLzmaWithoutFilter is the first LZMA
// layout.
enum class EntryMethod { kZlib, kLzma, kLzmaWithoutFilter, kSolidLzma };
const char16_t* VersionText(EntryMethod method);
// The method a version field names; false for a version this reader
// does not know.
bool MethodOfVersion(const unsigned char* field, EntryMethod* method);

constexpr int kLzmaFilterSize = 1;      // "1.21" only
constexpr unsigned char kLzmaNoFilter = 0;
constexpr unsigned char kLzmaX86Filter = 1;
constexpr int kLzmaPropertiesSize = 5;  // properties byte and dictionary size
constexpr int kLzmaCheckSize = 4;
// Bytes of an LZMA entry before its stream.
constexpr int LzmaHeaderSize(EntryMethod method) {
  return (method == EntryMethod::kLzma ? kLzmaFilterSize : 0) + kLzmaPropertiesSize;
}
constexpr uint32_t kMaxLzmaDictionary = uint32_t{64} << 20;
constexpr char16_t kMarker[] = u"!QUIB_SFX!";

// The trailer checksum: a running byte sum reduced by 2000000 whenever it
// passes 2000000. Since every reduction keeps the sum in 1...2000000 once it
// is positive, the result is a closed form of the plain byte total, which
// lets the hot loop be a plain widening sum.
class ByteSum {
 public:
  void Add(const unsigned char* data, size_t size);
  // Takes back bytes that were added before, so that they count as zero.
  void Remove(const unsigned char* data, size_t size);
  uint32_t Value() const;

 private:
  uint64_t total_ = 0;
};

// Adds bytes [0, end) of `source` to `sum`, read in 1 MiB blocks so that the
// pass runs close to the speed of a plain read. False on a read error.
bool SumPrefix(ByteSource& source, int64_t end, ByteSum* sum);

// --- Entry records -----------------------------------------------------------

struct EntryRecord {
  int32_t dataOffset = 0;  // absolute offset of the entry's stream
  int32_t unpackedSize = 0;
  int32_t compressedSize = 0;
  std::u16string name;
};

// Appends the record's bytes to `out`.
void AppendRecord(const EntryRecord& record, std::vector<unsigned char>* out);

// The archive's bytes by absolute offset, as the reader holds them.
class ArchiveBytes {
 public:
  // `size` bytes at `offset`, or null when they are not all there.
  virtual const unsigned char* At(int64_t offset, int64_t size) = 0;

 protected:
  ~ArchiveBytes() = default;
};

// Decodes the record that ends at `*end` and moves `*end` to where it
// begins. False when a field lies outside `bytes` or the name length is not
// 1 ... kMaxNameUnits.
bool DecodeRecordBefore(ArchiveBytes& bytes, int64_t* end, EntryRecord* record);

// --- Solid tables ("2.00") -------------------------------------------------

constexpr int kGroupRecordSize = 8 + 8 + 8 + 1 + 4;
constexpr int kSolidEntryFixedSize = 4 + 8 + 8 + 4 + 1 + 2;  // before the name
constexpr int kSolidFooterSize = 4 + 8;
// Both tables together; holds 65,535 entries with names of 500 units.
constexpr int64_t kMaxSolidTableBytes = int64_t{64} << 20;
constexpr int64_t kMaxSolidPackage = 9999999999;  // the position's 10 digits
constexpr unsigned char kSolidX86Filtered = 1;    // entry flag
constexpr unsigned kLzmaPropertiesLimit = 9 * 5 * 5;  // lc < 9, lp < 5, pb < 5

struct GroupRecord {
  int64_t dataOffset = 0;
  int64_t packedSize = 0;
  int64_t unpackedSize = 0;
  unsigned char properties = 0;
  uint32_t dictionary = 0;
};

struct SolidEntryRecord {
  uint32_t group = 0;
  int64_t groupOffset = 0;
  int64_t unpackedSize = 0;
  uint32_t crc = 0;
  unsigned char flags = 0;
  std::u16string name;
};

struct SolidTable {
  std::vector<GroupRecord> groups;
  std::vector<SolidEntryRecord> entries;
  // Per group, its members' entry indexes in the order of their bytes.
  std::vector<std::vector<int>> members;
  int64_t tableStart = 0;  // where the group table begins: the end of the data
};

// Appends both tables and the footer.
void AppendSolidTable(const std::vector<GroupRecord>& groups, const std::vector<SolidEntryRecord>& entries,
                      std::vector<unsigned char>* out);

// Decodes the tables of `count` entries that end at `tableEnd` (the start of
// the trailer's count) and checks them as the layout says; false when they
// are damaged.
bool DecodeSolidTable(ArchiveBytes& bytes, int64_t tableEnd, int32_t count, SolidTable* table);

// --- Trailer -----------------------------------------------------------------

// Appends the part of the trailer that the checksum covers: count, the
// version that names `method`, and marker.
void AppendTableEnd(int32_t count, EntryMethod method, std::vector<unsigned char>* out);
// Writes the checksum and position fields (kChecksumSize + kPositionSize
// bytes) to `out`; `positionOffset` is where the position field lies.
void EncodeSumAndPosition(uint32_t sum, int64_t positionOffset, unsigned char* out);

// The trailer's fields as found around a marker; each is absent (-1, false)
// when its bytes are not there.
struct Trailer {
  int64_t checksumOffset = -1;  // where the checksum field begins: the end of the summed bytes
  int64_t storedChecksum = -1;
  int64_t positionOffset = -1;  // where the position field begins
  int64_t storedPosition = -1;
  bool versionMatches = false;  // a version this reader knows
  EntryMethod method = EntryMethod::kZlib;  // the one it names
  bool hasCount = false;
  int32_t count = 0;
  int64_t tableEnd = -1;        // where the last record ends: the start of the count
  // Where the trailer ends, for a package signed right after it.
  int64_t end = -1;
};

// Reads the trailer whose marker begins at `marker`.
Trailer DecodeTrailer(ArchiveBytes& bytes, int64_t marker);

// True when the marker begins at `at` (kMarkerSize bytes).
bool IsMarker(const unsigned char* at);

// --- Field codecs ----------------------------------------------------------

void PutInt32(int32_t value, unsigned char* out);
int32_t GetInt32(const unsigned char* in);
void PutUint32(uint32_t value, unsigned char* out);
uint32_t GetUint32(const unsigned char* in);

// Writes `value` as `digits` decimal digits with leading zeros, UTF-16LE.
void PutDigits(uint64_t value, int digits, unsigned char* out);
// Reads a decimal number from `units` UTF-16LE code units the way the C
// runtime's atoi reads the narrowed text: optional blanks and sign, then
// digits up to the first non-digit.
int64_t ParseDigits(const unsigned char* in, int units);

// Compares `units` UTF-16LE code units at `in` with `text`.
bool MatchesUnits(const unsigned char* in, const char16_t* text, int units);

// Percentage of the current entry: 100 for an empty entry, else T*100/S,
// or T/(S/100) above 10000000 bytes.
int Percentage(int64_t consumed, int64_t size);

}  // namespace sfx::format
