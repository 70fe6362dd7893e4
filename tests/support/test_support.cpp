/*
 * Gives tests temporary folders, file access and repeatable data, and builds and takes apart
 * packages in memory. The encoders put compressed streams behind a stub, then the tables, then a
 * 78-byte trailer with entry count, version, marker, byte sum and position. DecodePackage starts
 * from that trailer and works back to the tables and streams, recording what it finds wrong as a
 * text. Compression and CRC-32 come from zlib and the LZMA SDK, while the call filter is written
 * out here. Tests can alter finished bytes with the Put functions; FixChecksum must then run last
 * for the sum to match again.
 */
#include "tests/support/test_support.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include "LzmaDec.h"
#include "LzmaEnc.h"
}

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/folder_chain.h"
#ifdef _WIN32
#include "common/folder_tools.h"
#endif
#include "common/text.h"

namespace fs = std::filesystem;

namespace sfx::test {

namespace {
// Paths are given with backslashes on every platform; outside Windows they become slashes and the
// text becomes UTF-8.
fs::path NativePath(const std::wstring& path) {
#ifdef _WIN32
  return fs::path(path);
#else
  std::string p = WideToUtf8(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return fs::path(p);
#endif
}
}  // namespace

TempFolder::TempFolder() {
  static std::mt19937 random(std::random_device{}());
  for (;;) {
    fs::path candidate = fs::temp_directory_path() / ("sfxtest-" + std::to_string(random()));
    std::error_code ec;
    // create_directory gives false for a folder that is already there, so a name taken by another
    // run leads to a new draw and not to a shared folder.
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate.wstring();
      return;
    }
  }
}

TempFolder::~TempFolder() {
#ifdef _WIN32
  // Also takes read-only files, and removes links without following them.
  DeleteFolderTree(path_);
#endif
  std::error_code ec;
  // The error goes into `ec` and is dropped, because an exception leaving a destructor would end
  // the program.
  fs::remove_all(NativePath(path_), ec);
}

bool ResizeFile(const std::wstring& path, uint64_t size) {
  std::error_code ec;
  // Shrinking cuts off the end and growing adds zero bytes; the file must already exist.
  fs::resize_file(NativePath(path), size, ec);
  return !ec;
}

bool RenameOver(const std::wstring& from, const std::wstring& to) {
  std::error_code ec;
  fs::rename(NativePath(from), NativePath(to), ec);
  return !ec;
}

// Creates missing parent folders and replaces earlier content. Failures are not reported to the
// caller.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
  fs::path native = NativePath(path);
  std::error_code ec;
  fs::create_directories(native.parent_path(), ec);
  std::ofstream out(native, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file and an empty one both give an empty string; Exists tells them apart.
std::string ReadBytes(const std::wstring& path) {
  std::ifstream in(NativePath(path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool Exists(const std::wstring& path) { return fs::exists(NativePath(path)); }

std::string MakeData(size_t size, uint32_t seed, bool compressible) {
  // The standard fixes the number sequence of mt19937, so a seed gives the same bytes on every
  // platform. The remainder is taken directly because the library's distributions may differ
  // between implementations.
  std::mt19937 random(seed);
  std::string data(size, '\0');
  static const char* const kWords[] = {"package ", "archive ", "entry ", "stream ", "table\n"};
  size_t i = 0;
  while (i < size) {
    if (compressible) {
      const char* word = kWords[random() % 5];
      for (; *word && i < size; ++word) data[i++] = *word;
    } else {
      data[i++] = static_cast<char>(random());
    }
  }
  return data;
}

std::u16string U16(const std::wstring& text) { return ToUtf16(text); }

namespace {

// Reads little-endian whatever the host's order; the four bytes must lie inside the string. The
// step through unsigned char keeps a byte such as 0x80 from spreading its sign into the higher
// ones.
int32_t Int32At(const std::string& bytes, int64_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

std::u16string UnitsAt(const std::string& bytes, int64_t at, int64_t count) {
  std::u16string units;
  for (int64_t i = 0; i < count; ++i)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[at + 2 * i]) |
                                          (static_cast<unsigned char>(bytes[at + 2 * i + 1]) << 8)));
  return units;
}

// Reads UTF-16 decimal digits, so 0042 gives 42. Any other unit, a blank or a sign included, gives
// -1, which no valid field can hold.
int64_t DigitsAt(const std::string& bytes, int64_t at, int count) {
  int64_t value = 0;
  for (char16_t unit : UnitsAt(bytes, at, count)) {
    if (unit < u'0' || unit > u'9') return -1;
    value = value * 10 + (unit - u'0');
  }
  return value;
}

bool Inflate(const std::string& bytes, int64_t offset, int64_t size, std::string* out) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + offset));
  stream.avail_in = static_cast<uInt>(size);
  char buffer[16384];
  int status;
  // Each round empties the buffer into `out`. Input that stops too early makes inflate return an
  // error, which ends the loop as well.
  do {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out->append(buffer, sizeof buffer - stream.avail_out);
  } while (status == Z_OK);
  // Bytes left over behind the stream count as a failure, so a recorded size that is too large is
  // noticed.
  bool complete = status == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return complete;
}

void* SdkAlloc(void*, size_t size) { return size ? malloc(size) : nullptr; }
void SdkFree(void*, void* address) { free(address); }
ISzAlloc g_sdkAllocator = {SdkAlloc, SdkFree};

// Decodes an LZMA entry's data with the SDK's one-call decoder: exactly
// `unpacked` bytes, the stream ending at the check, the check matching.
bool DecodeLzma(const std::string& bytes, int64_t offset, int64_t size, int64_t unpacked,
                std::string* out, int filter = 0) {
  // Nine bytes are the least an entry can hold: 5 of LZMA properties before the stream and 4 of
  // CRC-32 behind it.
  if (size < 9 || unpacked < 0) return false;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  out->assign(static_cast<size_t>(unpacked), '\0');
  SizeT outLength = static_cast<SizeT>(unpacked);
  SizeT inLength = static_cast<SizeT>(size - 9);
  ELzmaStatus status;
  std::string scratch(1, '\0');  // the SDK wants a buffer even for no bytes
  unsigned char* dest = unpacked ? reinterpret_cast<unsigned char*>(&(*out)[0])
                                 : reinterpret_cast<unsigned char*>(&scratch[0]);
  // Success alone is not enough: the lengths must also show that all of the output was made and
  // all of the input used.
  if (LzmaDecode(dest, &outLength, data + 5, &inLength, data, 5, LZMA_FINISH_END, &status,
                 &g_sdkAllocator) != SZ_OK ||
      outLength != static_cast<SizeT>(unpacked) || inLength != static_cast<SizeT>(size - 9))
    return false;
  // The check covers the data before filtering, so the filter has to be undone first.
  if (filter == 1) *out = X86Reference(*out, false);
  else if (filter != 0) return false;
  uint32_t check = 0;
  for (int i = 0; i < 4; ++i) check |= static_cast<uint32_t>(data[size - 4 + i]) << (8 * i);
  return check == crc32(0, reinterpret_cast<const Bytef*>(out->data()), static_cast<uInt>(out->size()));
}

}  // namespace

// Produces 5 property bytes, the LZMA stream and a little-endian CRC-32 of the unpacked data, the
// form DecodeLzma reads. An encoder failure gives an empty string.
std::string LzmaEntryData(const std::string& data, uint32_t dictionary) {
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.dictSize = dictionary;
  // Leaves room for data that grows when compressed: 1000 bytes get 1000 + 333 + 256 = 1589, of
  // which 9 are kept back for the properties and the check.
  std::string out(data.size() + data.size() / 3 + 256, '\0');
  SizeT outLength = out.size() - 9;
  unsigned char properties[5];
  SizeT propertiesSize = sizeof properties;
  static const unsigned char kNothing = 0;
  const auto* src = data.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(data.data());
  // The stream goes to offset 5 straight away; the properties are known after the call and are put
  // in front then. The 0 after them asks for no end mark, so a decoder must be told the unpacked
  // size.
  if (LzmaEncode(reinterpret_cast<unsigned char*>(&out[5]), &outLength, src, data.size(), &props,
                 properties, &propertiesSize, 0, nullptr, &g_sdkAllocator, &g_sdkAllocator) != SZ_OK)
    return {};
  out.replace(0, 5, reinterpret_cast<const char*>(properties), 5);
  out.resize(5 + outLength);
  const uint32_t check = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  for (int i = 0; i < 4; ++i) out += static_cast<char>(check >> (8 * i));
  return out;
}

// Gives a 64-byte ELF-like header followed by `size` bytes dense in call and jump opcodes, as
// input for the x86 filter.
std::string MachineCodeLike(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string data(64, '\0');
  data.replace(0, 4, "\x7F" "ELF");
  data[4] = 2;   // 64-bit
  data[5] = 1;   // little-endian
  data[18] = 62;  // x86-64
  const int32_t targets[] = {0x1000, 0x20000, 0x7FFFF0, -0x400, 0x3000000};
  while (data.size() < 64 + size) {
    switch (random() % 4) {
      case 0:
      case 1: {  // a call or jump to one of the targets, seen from here
        data += static_cast<char>(random() % 2 ? 0xE8 : 0xE9);
        // The opcode is already appended, so size + 4 is the address after the instruction. With
        // the opcode at 99 the size is 100, and target 0x1000 needs 4096 - 104 = 3992. Repeated
        // targets thus get different displacements, which the filter turns back into equal values.
        const int32_t displacement = targets[random() % 5] - static_cast<int32_t>(data.size() + 4);
        data.append(reinterpret_cast<const char*>(&displacement), 4);
        break;
      }
      case 2:  // an opcode byte inside a displacement
        // The explicit length keeps the zero bytes, at which the literal would otherwise end.
        data += std::string("\xE8\xE8\x10\x00\x00", 5);
        break;
      default:
        // One to eight filler bytes below 0xE0, so none of them is an E8 or E9 opcode.
        for (int k = random() % 8; k >= 0; --k) data += static_cast<char>(random() % 0xE0);
    }
  }
  data.resize(64 + size);
  // An opcode with only two bytes behind it has no full displacement, so a filter must leave it
  // unchanged.
  data[data.size() - 3] = static_cast<char>(0xE8);
  return data;
}

// Turns the displacements of E8 and E9 instructions into positions within `data`, or back with
// `encode` false. Positions count from the start of the string, so both directions must be given
// the same piece of data.
std::string X86Reference(std::string data, bool encode) {
  constexpr int64_t kRange = int64_t{1} << 25;
  for (size_t i = 0; i + 5 <= data.size();) {
    const auto op = static_cast<unsigned char>(data[i]);
    if (op != 0xE8 && op != 0xE9) {
      ++i;
      continue;
    }
    const auto top = static_cast<unsigned char>(data[i + 4]);
    // Other top bytes mean a displacement outside the signed 25-bit range; it is left as it is in
    // both directions.
    if (top == 0x00 || top == 0xFF) {
      int32_t displacement = 0;
      std::memcpy(&displacement, &data[i + 1], 4);  // x86 hosts: little-endian
      const int64_t next = static_cast<int64_t>(i) + 5;
      // For an opcode at 100 the next instruction is at 105: a displacement of 512 is encoded as
      // 617, and decoding takes 105 away again.
      int64_t value = encode ? displacement + next : displacement - next;
      // Wraps the result into -2^24 to 2^24 - 1. The remainder can be negative in C++, hence the
      // added range. Results in this range again have a top byte of 0x00 or 0xFF, so the decoder
      // recognises exactly the displacements the encoder changed, and wrapping loses nothing.
      value = ((value % kRange) + kRange) % kRange;
      if (value >= kRange / 2) value -= kRange;
      const auto converted = static_cast<int32_t>(value);
      std::memcpy(&data[i + 1], &converted, 4);
    }
    // The displacement is skipped even when it was not converted, so opcode bytes inside it are
    // not taken for instructions and both directions stop at the same places.
    i += 5;
  }
  return data;
}

std::string FilteredLzmaEntryData(const std::string& data, unsigned char filter) {
  // A filter number other than 1 is written into the entry but leaves the data unfiltered;
  // DecodeLzma rejects such numbers above 1.
  std::string entry = LzmaEntryData(filter == 1 ? X86Reference(data, true) : data);
  const uint32_t check = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  // LzmaEntryData took its check over the filtered bytes; the format wants that of the original
  // data, so it is overwritten here.
  for (int i = 0; i < 4; ++i) entry[entry.size() - 4 + i] = static_cast<char>(check >> (8 * i));
  return static_cast<char>(filter) + entry;
}

std::string Deflate(const std::string& data) {
  // compressBound gives the largest size the result can have; compress2 then sets `size` to the
  // real one.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 6);
  out.resize(size);
  return out;
}

void PutInt32At(std::string& bytes, int64_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

// Fills a fixed-width field from the right, two bytes per digit: 42 in five digits becomes 00042.
// Digits that do not fit on the left are dropped, and the string must already contain the field.
void PutDigitsAt(std::string& bytes, int64_t at, int64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    bytes[at + 2 * i] = static_cast<char>('0' + value % 10);
    bytes[at + 2 * i + 1] = 0;
    value /= 10;
  }
}

std::string EncodePackage(const std::string& stub, const std::vector<RawEntry>& entries, Layout layout) {
  std::string out = stub;
  std::string table;
  for (const RawEntry& entry : entries) {
    // A raw stream goes in exactly as given, and its unpacked size is recorded as 0 below.
    std::string stream = entry.rawStream                 ? entry.data
                         : layout == Layout::kLzma120 ? LzmaEntryData(entry.data)
                         : layout == Layout::kLzma121 ? FilteredLzmaEntryData(entry.data, 0)
                                                      : Deflate(entry.data);
    std::string record(12, '\0');
    // Taken before the stream is appended, so this is the stream's offset in the whole file, stub
    // included.
    PutInt32At(record, 0, static_cast<int32_t>(out.size()));
    PutInt32At(record, 4, static_cast<int32_t>(entry.rawStream ? 0 : entry.data.size()));
    PutInt32At(record, 8, static_cast<int32_t>(stream.size()));
    for (char16_t unit : entry.name) record += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    // The name's length stands behind the name because readers walk this table backwards from the
    // trailer.
    std::string length(4, '\0');
    PutInt32At(length, 0, static_cast<int32_t>(entry.name.size()));
    table += record + length;
    out += stream;
  }
  out += table;
  std::string count(4, '\0');
  PutInt32At(count, 0, static_cast<int32_t>(entries.size()));
  out += count;
  // The literals are split because \0 directly before a digit would be read as one octal escape.
  const char* version = layout == Layout::kLzma120 ? "1\0.\0" "2\0" "0\0"
                        : layout == Layout::kLzma121 ? "1\0.\0" "2\0" "1\0"
                                                     : "1\0.\0" "1\0" "0\0";
  // The length must be given, since the text holds zero bytes: four UTF-16 units take 8 bytes.
  out += std::string(version, 8);
  out += std::string("!\0Q\0U\0I\0B\0_\0S\0F\0X\0!\0", 20);
  uint32_t sum = 0;
  for (unsigned char b : out) {
    sum += b;
    // Reduces only above 2000000, so a sum of exactly 2000000 stays, where a plain remainder would
    // give 0.
    if (sum > 2000000) sum -= 2000000;
  }
  std::string digits(46, '\0');
  PutDigitsAt(digits, 0, sum, 13);
  // The position field holds its own file offset: the 13 checksum digits before it take 26 bytes,
  // so 1000 bytes so far give 1026.
  PutDigitsAt(digits, 26, static_cast<int64_t>(out.size()) + 26, 10);
  return out + digits;
}

void PutInt64At(std::string& bytes, int64_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[static_cast<size_t>(at + i)] = static_cast<char>(value >> (8 * i));
}

namespace {
// Sums the bytes before `end` by the same rule as EncodePackage, reducing after each byte.
uint32_t ByteSumOf(const std::string& bytes, size_t end) {
  uint32_t sum = 0;
  for (size_t i = 0; i < end; ++i) {
    sum += static_cast<unsigned char>(bytes[i]);
    if (sum > 2000000) sum -= 2000000;
  }
  return sum;
}

uint64_t Uint64At(const std::string& bytes, int64_t at) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= uint64_t{static_cast<unsigned char>(bytes[static_cast<size_t>(at + i)])} << (8 * i);
  return value;
}
}  // namespace

// The field is located from the file's length, and the sum covers what lies before it. The
// position digits behind it are not updated.
void FixChecksum(std::string& bytes) {
  const TrailerLayout at(bytes.size());
  PutDigitsAt(bytes, at.checksum, ByteSumOf(bytes, static_cast<size_t>(at.checksum)), 13);
}

// Writes one LZMA stream per group, then the group records, the entry records, a 12-byte footer
// and the trailer. `tableStart`, if given, receives the offset of the first group record; an
// encoder failure gives an empty string.
std::string EncodeSolidPackage(const std::string& stub, const std::vector<std::vector<RawEntry>>& groups,
                               int64_t* tableStart) {
  std::string out = stub;
  std::string groupTable, entryTable;
  uint32_t index = 0;
  for (const std::vector<RawEntry>& members : groups) {
    std::string joined;
    // Members are compressed as one stream, so their offsets count in the group's unpacked bytes:
    // members of 10 and 5 bytes start at 0 and 10.
    for (const RawEntry& entry : members) joined += entry.data;
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.dictSize = uint32_t{1} << 16;
    std::string stream(joined.size() + joined.size() / 3 + 256, '\0');
    SizeT streamLength = stream.size();
    unsigned char properties[5];
    SizeT propertiesSize = sizeof properties;
    static const unsigned char kNothing = 0;
    const auto* src = joined.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(joined.data());
    if (LzmaEncode(reinterpret_cast<unsigned char*>(&stream[0]), &streamLength, src, joined.size(), &props,
                   properties, &propertiesSize, 0, nullptr, &g_sdkAllocator, &g_sdkAllocator) != SZ_OK)
      return {};
    stream.resize(streamLength);
    // Three 8-byte numbers, namely stream offset, packed size and unpacked size, and the 5
    // property bytes make 29.
    std::string record(29, '\0');
    PutInt64At(record, 0, out.size());
    PutInt64At(record, 8, stream.size());
    PutInt64At(record, 16, joined.size());
    record[24] = static_cast<char>(properties[0]);
    for (int i = 0; i < 4; ++i) record[static_cast<size_t>(25 + i)] = static_cast<char>(properties[1 + i]);
    groupTable += record;
    out += stream;
    uint64_t at = 0;
    for (const RawEntry& entry : members) {
      std::string fields(27, '\0');
      // `members` refers to an element of `groups`, so the pointer difference is the group's
      // index; a copy in the loop would break this.
      PutInt32At(fields, 0, static_cast<int32_t>(&members - &groups[0]));
      PutInt64At(fields, 4, at);
      PutInt64At(fields, 12, entry.data.size());
      PutInt32At(fields, 20, static_cast<int32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                                        static_cast<uInt>(entry.data.size()))));
      // The name's length in UTF-16 units, low byte first. Byte 24, the filter, stays 0 for
      // unfiltered data.
      fields[25] = static_cast<char>(entry.name.size());
      fields[26] = static_cast<char>(entry.name.size() >> 8);
      entryTable += fields;
      for (char16_t unit : entry.name) {
        entryTable += static_cast<char>(unit);
        entryTable += static_cast<char>(unit >> 8);
      }
      at += entry.data.size();
      ++index;
    }
  }
  if (tableStart) *tableStart = static_cast<int64_t>(out.size());
  std::string footer(12, '\0');
  PutInt32At(footer, 0, static_cast<int32_t>(groups.size()));
  // The size of both tables together lets a reader step back from the footer to the first group
  // record.
  PutInt64At(footer, 4, groupTable.size() + entryTable.size());
  out += groupTable + entryTable + footer;
  std::string count(4, '\0');
  PutInt32At(count, 0, static_cast<int32_t>(index));
  out += count;
  out += std::string("2\0.\0" "0\0" "0\0", 8);
  out += std::string("!\0Q\0U\0I\0B\0_\0S\0F\0X\0!\0", 20);
  std::string digits(46, '\0');
  PutDigitsAt(digits, 0, ByteSumOf(out, out.size()), 13);
  PutDigitsAt(digits, 26, static_cast<int64_t>(out.size()) + 26, 10);
  return out + digits;
}

namespace {
// `table` must stay the first member: the SDK hands back a pointer to it, and ReadZeros casts that
// to the whole struct. StringOut relies on the same order.
struct ZeroStream {
  ISeqInStream table;
  int64_t left;
};
// `size` comes in as the room in the buffer and goes out as the bytes delivered; 0 tells the
// encoder that the input has ended.
SRes ReadZeros(void* p, void* buffer, size_t* size) {
  auto& zeros = *static_cast<ZeroStream*>(p);
  *size = static_cast<size_t>(std::min<int64_t>(zeros.left, static_cast<int64_t>(*size)));
  std::memset(buffer, 0, *size);
  zeros.left -= static_cast<int64_t>(*size);
  return SZ_OK;
}
struct StringOut {
  ISeqOutStream table;
  std::string bytes;
};
size_t WriteString(void* p, const void* data, size_t size) {
  static_cast<StringOut*>(p)->bytes.append(static_cast<const char*>(data), size);
  // The SDK takes a smaller count than it passed as a write error.
  return size;
}
}  // namespace

// Makes a package of one group with one entry of `size` zero bytes. The input is generated as the
// encoder asks for it, so even a very large size does not need that much memory.
std::string EncodeSolidZeros(const std::string& stub, const std::u16string& name, int64_t size) {
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  // Level 0 selects fast encoding, and 273 is the longest match LZMA has, so long runs of zeros
  // take few symbols.
  props.level = 0;
  props.dictSize = uint32_t{1} << 16;
  props.fb = 273;
  CLzmaEncHandle encoder = LzmaEnc_Create(&g_sdkAllocator);
  unsigned char properties[5];
  SizeT propertiesSize = sizeof properties;
  ZeroStream in{{ReadZeros}, size};
  StringOut out{{WriteString}, {}};
  // The order matters: the properties are set, then written out, then used to encode, and the
  // first failure skips the rest.
  if (LzmaEnc_SetProps(encoder, &props) != SZ_OK ||
      LzmaEnc_WriteProperties(encoder, properties, &propertiesSize) != SZ_OK ||
      LzmaEnc_Encode(encoder, &out.table, &in.table, nullptr, &g_sdkAllocator, &g_sdkAllocator) != SZ_OK)
    out.bytes.clear();
  LzmaEnc_Destroy(encoder, &g_sdkAllocator, &g_sdkAllocator);
  uLong crc = crc32(0, nullptr, 0);
  const std::string block(1 << 20, '\0');
  // The CRC is taken in blocks of 1 MiB with a shorter last one: 2.5 MiB are summed as 1, 1 and
  // 0.5.
  for (int64_t left = size; left > 0; left -= static_cast<int64_t>(block.size()))
    crc = crc32(crc, reinterpret_cast<const Bytef*>(block.data()),
                static_cast<uInt>(std::min<int64_t>(left, static_cast<int64_t>(block.size()))));
  std::string bytes = stub + out.bytes;
  std::string record(29, '\0');
  PutInt64At(record, 0, stub.size());
  PutInt64At(record, 8, out.bytes.size());
  PutInt64At(record, 16, static_cast<uint64_t>(size));
  record[24] = static_cast<char>(properties[0]);
  for (int i = 0; i < 4; ++i) record[static_cast<size_t>(25 + i)] = static_cast<char>(properties[1 + i]);
  // The fields not set below, group index, offset in the group and filter, are rightly 0 for the
  // single entry.
  std::string entry(27, '\0');
  PutInt64At(entry, 12, static_cast<uint64_t>(size));
  PutInt32At(entry, 20, static_cast<int32_t>(crc));
  entry[25] = static_cast<char>(name.size());
  for (char16_t unit : name) {
    entry += static_cast<char>(unit);
    entry += static_cast<char>(unit >> 8);
  }
  std::string footer(12, '\0');
  PutInt32At(footer, 0, 1);
  PutInt64At(footer, 4, record.size() + entry.size());
  bytes += record + entry + footer;
  std::string count(4, '\0');
  PutInt32At(count, 0, 1);
  bytes += count + std::string("2\0.\0" "0\0" "0\0", 8) + std::string("!\0Q\0U\0I\0B\0_\0S\0F\0X\0!\0", 20);
  std::string digits(46, '\0');
  PutDigitsAt(digits, 0, ByteSumOf(bytes, bytes.size()), 13);
  PutDigitsAt(digits, 26, static_cast<int64_t>(bytes.size()) + 26, 10);
  return bytes + digits;
}

namespace {
// The "2.00" tables and groups of a package, decoded with the SDK's one-call
// decoder: each group whole, its members cut out of it in offset order, each
// member's x86 filter undone and its CRC-32 checked.
void DecodeSolid(const std::string& bytes, int64_t trailer, DecodedPackage* package) {
  // The footer lies directly before the trailer: 4 bytes of group count and 8 bytes of table size,
  // from which the start of the tables follows.
  const int64_t footer = trailer - 12;
  const uint32_t groupCount = static_cast<uint32_t>(Int32At(bytes, footer));
  const int64_t tableBytes = static_cast<int64_t>(Uint64At(bytes, footer + 4));
  int64_t cursor = footer - tableBytes;
  package->tableStart = cursor;
  std::vector<std::string> unpacked;
  for (uint32_t g = 0; g < groupCount; ++g, cursor += 29) {
    DecodedGroup group;
    group.dataOffset = static_cast<int64_t>(Uint64At(bytes, cursor));
    group.packedSize = static_cast<int64_t>(Uint64At(bytes, cursor + 8));
    group.unpackedSize = static_cast<int64_t>(Uint64At(bytes, cursor + 16));
    group.properties = static_cast<unsigned char>(bytes[static_cast<size_t>(cursor + 24)]);
    group.dictionary = static_cast<uint32_t>(Int32At(bytes, cursor + 25));
    // One spare byte gives even an empty group a buffer to point to; it is cut off again below.
    std::string data(static_cast<size_t>(group.unpackedSize) + 1, '\0');
    SizeT outLength = static_cast<SizeT>(group.unpackedSize);
    SizeT inLength = static_cast<SizeT>(group.packedSize);
    ELzmaStatus status;
    if (LzmaDecode(reinterpret_cast<unsigned char*>(&data[0]), &outLength,
                   reinterpret_cast<const unsigned char*>(bytes.data() + group.dataOffset), &inLength,
                   reinterpret_cast<const unsigned char*>(bytes.data() + cursor + 24), 5, LZMA_FINISH_END, &status,
                   &g_sdkAllocator) != SZ_OK ||
        outLength != static_cast<SizeT>(group.unpackedSize) || inLength != static_cast<SizeT>(group.packedSize))
      package->error = "group " + std::to_string(g) + " does not decode whole";
    data.resize(static_cast<size_t>(group.unpackedSize));
    unpacked.push_back(std::move(data));
    package->groups.push_back(group);
  }
  // The group loop has moved the cursor past the last group record, which is where the entry
  // records begin.
  for (int32_t k = 0; k < package->count; ++k) {
    DecodedEntry entry;
    entry.group = Int32At(bytes, cursor);
    entry.groupOffset = static_cast<int64_t>(Uint64At(bytes, cursor + 4));
    entry.unpackedSize = static_cast<int64_t>(Uint64At(bytes, cursor + 12));
    const uint32_t crc = static_cast<uint32_t>(Int32At(bytes, cursor + 20));
    entry.lzmaFilter = static_cast<unsigned char>(bytes[static_cast<size_t>(cursor + 24)]);
    const int units = static_cast<unsigned char>(bytes[static_cast<size_t>(cursor + 25)]) |
                      static_cast<unsigned char>(bytes[static_cast<size_t>(cursor + 26)]) << 8;
    entry.name = UnitsAt(bytes, cursor + 27, units);
    cursor += 27 + 2 * units;
    if (entry.group < 0 || entry.group >= static_cast<int>(groupCount)) {
      package->error = "entry " + std::to_string(k) + " names no group";
    } else {
      // Members of a group share the offset of its stream; groupOffset tells them apart.
      entry.dataOffset = package->groups[static_cast<size_t>(entry.group)].dataOffset;
      entry.data = unpacked[static_cast<size_t>(entry.group)].substr(static_cast<size_t>(entry.groupOffset),
                                                                     static_cast<size_t>(entry.unpackedSize));
      // Undone on the member alone, since the filter's positions count from the member's first
      // byte and not from the group's.
      if (entry.lzmaFilter == 1) entry.data = X86Reference(entry.data, false);
      if (crc != crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())))
        package->error = "entry " + std::to_string(k) + " fails its check";
    }
    package->entries.push_back(std::move(entry));
  }
  // The records must fill the space up to the footer exactly, which shows up wrong counts, name
  // lengths or table sizes. A later error replaces an earlier one in the text.
  if (cursor != footer) package->error = "the tables do not end at the footer";
}
}  // namespace

DecodedPackage DecodePackage(const std::string& bytes, bool expectRecords) {
  DecodedPackage package;
  const int64_t length = static_cast<int64_t>(bytes.size());
  // The trailer is 4 bytes of count, 8 of version, 20 of marker and 46 of digits, 78 in all. The
  // comma expression sets the error and returns the package.
  if (length < 78) return package.error = "shorter than a trailer", package;
  const int64_t trailer = length - 78;
  if (UnitsAt(bytes, trailer + 12, 10) != u"!QUIB_SFX!") return package.error = "no marker", package;
  package.version = UnitsAt(bytes, trailer + 4, 4);
  const bool lzma120 = package.version == u"1.20";
  const bool lzma121 = package.version == u"1.21";
  const bool solid = package.version == u"2.00";
  if (!lzma120 && !lzma121 && !solid && package.version != u"1.10") return package.error = "bad version", package;
  package.count = Int32At(bytes, trailer);
  package.storedChecksum = static_cast<uint32_t>(DigitsAt(bytes, trailer + 32, 13));
  package.storedPosition = DigitsAt(bytes, trailer + 58, 10);
  uint32_t sum = 0;  // the rule exactly as stated: reduce after each byte
  for (int64_t i = 0; i < trailer + 32; ++i) {
    sum += static_cast<unsigned char>(bytes[i]);
    if (sum > 2000000) sum -= 2000000;
  }
  package.actualChecksum = sum;
  // Without records wanted, only the trailer's fields and the sum are filled in; an error text
  // then speaks of the trailer alone.
  if (!expectRecords) return package;
  if (solid) {
    DecodeSolid(bytes, trailer, &package);
    return package;
  }
  int64_t cursor = trailer;
  // Goes from the last entry to the first, since a record can be found only from its end. A name
  // of 5 units takes the cursor back 4, 10 and 12 bytes, 26 in all.
  for (int32_t k = package.count - 1; k >= 0; --k) {
    DecodedEntry entry;
    cursor -= 4;
    int32_t nameLength = Int32At(bytes, cursor);
    cursor -= 2 * nameLength;
    entry.name = UnitsAt(bytes, cursor, nameLength);
    cursor -= 12;
    entry.dataOffset = Int32At(bytes, cursor);
    entry.unpackedSize = Int32At(bytes, cursor + 4);
    entry.compressedSize = Int32At(bytes, cursor + 8);
    bool decoded;
    // Version 1.21 puts a filter byte before the LZMA data. An empty stream has none and counts as
    // not decoded in the other branch.
    if (lzma121 && entry.compressedSize > 0) {
      entry.lzmaFilter = static_cast<unsigned char>(bytes[entry.dataOffset]);
      decoded = DecodeLzma(bytes, entry.dataOffset + 1, entry.compressedSize - 1, entry.unpackedSize,
                           &entry.data, entry.lzmaFilter);
    } else {
      decoded = lzma120 ? DecodeLzma(bytes, entry.dataOffset, entry.compressedSize, entry.unpackedSize, &entry.data)
                        : !lzma121 && Inflate(bytes, entry.dataOffset, entry.compressedSize, &entry.data);
    }
    // The walk goes on after a failure, so the remaining entries and the table start are still
    // filled in.
    if (!decoded)
      package.error = "data of entry " + std::to_string(k) + " does not decode whole";
    package.entries.insert(package.entries.begin(), std::move(entry));
  }
  package.tableStart = cursor;
  return package;
}

}  // namespace sfx::test
