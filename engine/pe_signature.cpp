/*
 * Follows the MS-DOS header to the PE signature, then to the optional header, whose magic decides
 * where the data directory lies. Each step is bounded by the one before, so the order of the
 * checks matters. Clearing runs the same search first and writes only at the offsets it returns.
 */
#include "engine/pe_signature.h"

#include <cstring>

namespace sfx::pe {

namespace {

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) {
  // Each byte is widened before shifting, since a top byte of 0x80 or more shifted by 24 would not
  // fit a signed int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr size_t kNewHeaderPointer = 0x3C;  // e_lfanew in the MS-DOS header
constexpr size_t kFileHeaderSize = 20;
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr size_t kCheckSumInOptional = 64;          // same in both kinds
constexpr size_t kDirectoryCountPe32 = 92;          // NumberOfRvaAndSizes
constexpr size_t kDirectoryCountPe32Plus = 108;
constexpr uint32_t kCertificateDirectoryIndex = 4;  // IMAGE_DIRECTORY_ENTRY_SECURITY

}  // namespace

bool FindSignatureFields(const unsigned char* headers, size_t size, SignatureFields* fields) {
  // Clamping first makes every later bound apply to the window, even when the caller passes a
  // whole file.
  if (size > kHeaderWindow) size = kHeaderWindow;
  if (size < kNewHeaderPointer + 4 || headers[0] != 'M' || headers[1] != 'Z') return false;
  size_t pe = Get32(headers + kNewHeaderPointer);
  // Signature, file header and the optional header's magic must be inside.
  if (pe > size || size - pe < 4 + kFileHeaderSize + 2) return false;
  if (std::memcmp(headers + pe, "PE\0\0", 4) != 0) return false;
  size_t optionalSize = Get16(headers + pe + 4 + 16);  // SizeOfOptionalHeader
  size_t optional = pe + 4 + kFileHeaderSize;
  // The subtraction cannot wrap: the earlier check left room for the file header and two more
  // bytes, which also covers reading the magic.
  if (optionalSize > size - optional) return false;
  uint16_t magic = Get16(headers + optional);
  size_t countAt;
  if (magic == kMagicPe32) countAt = kDirectoryCountPe32;
  else if (magic == kMagicPe32Plus) countAt = kDirectoryCountPe32Plus;
  else return false;
  if (optionalSize < countAt + 4) return false;
  uint32_t directories = Get32(headers + optional + countAt);
  // Relative to the optional header: 92 + 4 + 4 * 8 = 128 for PE32, 144 for PE32+.
  size_t entry = countAt + 4 + kCertificateDirectoryIndex * kCertificateEntrySize;
  if (directories <= kCertificateDirectoryIndex || optionalSize < entry + kCertificateEntrySize)
    return false;
  // Results are stored only once every check has passed, so a false return leaves *fields
  // untouched.
  fields->checkSumOffset = optional + kCheckSumInOptional;
  fields->certificateEntryOffset = optional + entry;
  // For this one entry the "address" is a file offset, not a memory address.
  fields->certificateTableOffset = Get32(headers + fields->certificateEntryOffset);
  fields->certificateTableSize = Get32(headers + fields->certificateEntryOffset + 4);
  return true;
}

bool ClearSignatureFields(unsigned char* headers, size_t size) {
  SignatureFields fields;
  if (!FindSignatureFields(headers, size, &fields)) return false;
  // Lies inside the buffer because the search required the optional header to reach past the later
  // certificate entry.
  std::memset(headers + fields.checkSumOffset, 0, kCheckSumSize);
  std::memset(headers + fields.certificateEntryOffset, 0, kCertificateEntrySize);
  return true;
}

}  // namespace sfx::pe
