/*
 * Encodes and decodes the fixed layout that ends a package. On the writing side, AppendRecord and
 * AppendTableEnd grow a byte vector, and EncodeSumAndPosition fills in the two digit fields that
 * follow the marker. Reading runs backwards: once IsMarker accepts a position, DecodeTrailer finds
 * every other field relative to it, and its tableEnd is where DecodeRecordBefore can start
 * stepping from the last record towards the first. ByteSum keeps a plain total and reduces it only
 * when asked for the value.
 */
#include "engine/package_format.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/little_endian.h"

namespace sfx::format {

namespace {
constexpr uint64_t kSumLimit = 2000000;
}

void ByteSum::Add(const unsigned char* data, size_t size) {
#if defined(__SSE2__)
  // A sum of absolute differences against zero adds eight bytes into each
  // 64-bit lane: sixteen bytes an instruction, so the pass is bound by the
  // read, not by the sum.
  const __m128i zero = _mm_setzero_si128();
  __m128i lanes = zero;
  for (; size >= 16; data += 16, size -= 16)
    lanes = _mm_add_epi64(
        lanes, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), zero));
  // The two lanes hold partial sums of the low and high eight bytes of each step, so both must be
  // added. Fewer than 16 bytes remain for the loop below, which does all the work without SSE2.
  uint64_t halves[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), lanes);
  total_ += halves[0] + halves[1];
#endif
  // Blocks small enough for a 32-bit lane sum let the compiler vectorise.
  constexpr size_t kBlock = size_t{1} << 16;
  // A full block of 65536 bytes at 255 sums to 16711680, well inside 32 bits.
  while (size > 0) {
    size_t n = size < kBlock ? size : kBlock;
    uint32_t block = 0;
    for (size_t i = 0; i < n; ++i) block += data[i];
    total_ += block;
    data += n;
    size -= n;
  }
}

// Plain subtraction works because total_ is never stored reduced. Bytes that were not added before
// could wrap the unsigned total below zero.
void ByteSum::Remove(const unsigned char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) total_ -= data[i];
}

uint32_t ByteSum::Value() const {
  // Shifting by one maps multiples of the limit to the limit, not to 0: 2000000 stays 2000000 and
  // 2000001 gives 1. Zero is handled apart because total_ - 1 would wrap.
  return total_ == 0 ? 0 : static_cast<uint32_t>((total_ - 1) % kSumLimit + 1);
}

bool SumPrefix(ByteSource& source, int64_t end, ByteSum* sum) {
  constexpr size_t blockSize = size_t{1} << 20;
  // `end` must not be negative, since the cast would make it a huge size. With 0 the buffer is
  // empty and the loop never runs.
  std::vector<unsigned char> block(static_cast<size_t>(std::min<int64_t>(end, blockSize)));
  for (int64_t done = 0; done < end;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(end - done, static_cast<int64_t>(blockSize)));
    // On failure `sum` already holds the blocks read so far, so its value is of no use to the
    // caller.
    if (!source.ReadAt(done, block.data(), want)) return false;
    sum->Add(block.data(), want);
    done += static_cast<int64_t>(want);
  }
  return true;
}

void PutInt32(int32_t value, unsigned char* out) { PutUint32(static_cast<uint32_t>(value), out); }

int32_t GetInt32(const unsigned char* in) { return static_cast<int32_t>(GetUint32(in)); }

void PutUint32(uint32_t value, unsigned char* out) { le::Put32(out, value); }

uint32_t GetUint32(const unsigned char* in) { return le::Get32(in); }

const char16_t* VersionText(EntryMethod method) {
  switch (method) {
    case EntryMethod::kLzma:
      return kVersionLzma;
    case EntryMethod::kLzmaWithoutFilter:
      return kVersionLzmaWithoutFilter;
    case EntryMethod::kSolidLzma:
      return kVersionSolid;
    case EntryMethod::kZlib:
      break;
  }
  return kVersion;
}

bool MethodOfVersion(const unsigned char* field, EntryMethod* method) {
  // Comparing against VersionText keeps the two mappings inverse. A new method must be added to
  // this list too, or its version is refused. `*method` is left alone when nothing matches.
  for (EntryMethod known : {EntryMethod::kZlib, EntryMethod::kLzma, EntryMethod::kLzmaWithoutFilter,
                            EntryMethod::kSolidLzma}) {
    if (MatchesUnits(field, VersionText(known), kVersionUnits)) {
      *method = known;
      return true;
    }
  }
  return false;
}

namespace {

void PutUnits(const char16_t* text, size_t units, unsigned char* out) {
  for (size_t k = 0; k < units; ++k) le::Put16(out + 2 * k, text[k]);
}

// Record fields from the record's start; the name follows them.
constexpr int kRecordOffsetField = 0;
constexpr int kRecordUnpackedField = 4;
constexpr int kRecordCompressedField = 8;
constexpr int kRecordNameField = 12;
constexpr int kNameLengthSize = 4;  // after the name

// Trailer fields from the marker's start.
constexpr int kVersionBeforeMarker = kVersionSize;
constexpr int kCountBeforeMarker = kVersionSize + kCountSize;
constexpr int kChecksumAfterMarker = kMarkerSize;
constexpr int kPositionAfterMarker = kMarkerSize + kChecksumSize;

constexpr int kMarkerUnits = kMarkerSize / 2;

}  // namespace

void AppendRecord(const EntryRecord& record, std::vector<unsigned char>* out) {
  const size_t at = out->size();
  out->resize(at + kRecordFixedSize + 2 * record.name.size());
  // Taken after the resize, which may move the buffer. A five-unit name makes a 26-byte record
  // with its length at byte 22.
  unsigned char* p = out->data() + at;
  PutInt32(record.dataOffset, p + kRecordOffsetField);
  PutInt32(record.unpackedSize, p + kRecordUnpackedField);
  PutInt32(record.compressedSize, p + kRecordCompressedField);
  PutUnits(record.name.data(), record.name.size(), p + kRecordNameField);
  PutInt32(static_cast<int32_t>(record.name.size()), p + kRecordNameField + 2 * record.name.size());
}

bool DecodeRecordBefore(ArchiveBytes& bytes, int64_t* end, EntryRecord* record) {
  // Works on a copy, so `*end` moves only on success; `record` may be partly filled on failure.
  // Each pointer from At is used up before the next call.
  int64_t cursor = *end - kNameLengthSize;
  const unsigned char* length = bytes.At(cursor, kNameLengthSize);
  if (!length) return false;
  const int32_t units = GetInt32(length);
  // Checked before the length is used, so a damaged or negative value can neither size the name
  // nor move the cursor forward.
  if (units < 1 || units > kMaxNameUnits) return false;
  cursor -= 2 * int64_t{units};
  const unsigned char* name = bytes.At(cursor, 2 * int64_t{units});
  if (!name) return false;
  record->name.resize(static_cast<size_t>(units));
  for (int32_t u = 0; u < units; ++u) record->name[static_cast<size_t>(u)] = static_cast<char16_t>(le::Get16(name + 2 * u));
  cursor -= kRecordNameField;
  const unsigned char* fields = bytes.At(cursor, kRecordNameField);
  if (!fields) return false;
  record->dataOffset = GetInt32(fields + kRecordOffsetField);
  record->unpackedSize = GetInt32(fields + kRecordUnpackedField);
  record->compressedSize = GetInt32(fields + kRecordCompressedField);
  *end = cursor;
  return true;
}

void AppendTableEnd(int32_t count, EntryMethod method, std::vector<unsigned char>* out) {
  const size_t at = out->size();
  out->resize(at + kCountSize + kVersionSize + kMarkerSize);
  unsigned char* p = out->data() + at;
  PutInt32(count, p);
  PutUnits(VersionText(method), kVersionUnits, p + kCountSize);
  PutUnits(kMarker, kMarkerUnits, p + kCountSize + kVersionSize);
}

// A value with more digits than its field loses the leading ones, so the position must stay below
// 10^10.
void EncodeSumAndPosition(uint32_t sum, int64_t positionOffset, unsigned char* out) {
  PutDigits(sum, kChecksumDigits, out);
  PutDigits(static_cast<uint64_t>(positionOffset), kPositionDigits, out + kChecksumSize);
}

bool IsMarker(const unsigned char* at) { return at && MatchesUnits(at, kMarker, kMarkerUnits); }

// Each field is fetched on its own, so a cut-off trailer still yields the others. The offsets are
// computed from `marker` even where the bytes are absent.
Trailer DecodeTrailer(ArchiveBytes& bytes, int64_t marker) {
  Trailer trailer;
  trailer.checksumOffset = marker + kChecksumAfterMarker;
  if (const unsigned char* field = bytes.At(trailer.checksumOffset, kChecksumSize))
    trailer.storedChecksum = ParseDigits(field, kChecksumDigits);
  trailer.positionOffset = marker + kPositionAfterMarker;
  if (const unsigned char* field = bytes.At(trailer.positionOffset, kPositionSize))
    trailer.storedPosition = ParseDigits(field, kPositionDigits);
  trailer.end = trailer.positionOffset + kPositionSize;
  const unsigned char* version = bytes.At(marker - kVersionBeforeMarker, kVersionSize);
  trailer.versionMatches = version && MethodOfVersion(version, &trailer.method);
  trailer.tableEnd = marker - kCountBeforeMarker;
  if (const unsigned char* count = bytes.At(trailer.tableEnd, kCountSize)) {
    trailer.hasCount = true;
    trailer.count = GetInt32(count);
  }
  return trailer;
}

void PutDigits(uint64_t value, int digits, unsigned char* out) {
  // Fills from the last digit back: 42 in four digits becomes 0042.
  for (int i = digits - 1; i >= 0; --i) {
    out[2 * i] = static_cast<unsigned char>('0' + value % 10);
    out[2 * i + 1] = 0;
    value /= 10;
  }
}

static char Narrow(const unsigned char* in, int i) {
  unsigned unit = in[2 * i] | (in[2 * i + 1] << 8);
  // Units outside ASCII become '?', which is no blank, sign or digit and so ends the number.
  return unit < 0x80 ? static_cast<char>(unit) : '?';
}

// Text without digits gives 0, the same as a stored zero; " -12x" gives -12.
int64_t ParseDigits(const unsigned char* in, int units) {
  int i = 0;
  while (i < units && (Narrow(in, i) == ' ' || (Narrow(in, i) >= '\t' && Narrow(in, i) <= '\r'))) ++i;
  bool negative = false;
  if (i < units && (Narrow(in, i) == '+' || Narrow(in, i) == '-')) negative = Narrow(in, i++) == '-';
  int64_t value = 0;
  for (; i < units && Narrow(in, i) >= '0' && Narrow(in, i) <= '9'; ++i)
    value = value * 10 + (Narrow(in, i) - '0');  // at most 13 digits: no overflow
  return negative ? -value : value;
}

bool MatchesUnits(const unsigned char* in, const char16_t* text, int units) {
  for (int i = 0; i < units; ++i)
    if ((in[2 * i] | (in[2 * i + 1] << 8)) != text[i]) return false;
  return true;
}

int Percentage(int64_t consumed, int64_t size) {
  if (size == 0) return 100;
  if (size <= 10000000) return static_cast<int>(consumed * 100 / size);
  // Dividing first rounds the divisor down, but with a size above 10000000 the remainder is too
  // small to push a finished entry past 100: 10000099 / 100000 is still 100.
  return static_cast<int>(consumed / (size / 100));
}

}  // namespace sfx::format
