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
// Packages written with the default method are "1.10" byte for byte.
#pragma once
#include <array>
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
constexpr int kVersionUnits = 4;

// How entry data is compressed; the trailer's version says which. Builders
// write kZlib or kLzma; kLzmaWithoutFilter is the first LZMA layout.
enum class EntryMethod { kZlib, kLzma, kLzmaWithoutFilter };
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
  // The version field as found (zeros when its bytes are not there); an
  // array, not a string, to keep string code out of the stub.
  std::array<char16_t, kVersionUnits> version{};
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
