/*
 * Reads the headers of a Windows program from a buffer the caller owns, and turns memory addresses
 * into pointers to the bytes stored for them. ParseHeaders builds on FindFileHeader and stops at
 * the data directories; Parse adds the alignment and section checks that SectionOf and At rely on.
 * The signature functions use ParseHeaders alone, as they see only the start of a file. A parsed
 * image keeps a pointer to the buffer, not a copy, so the buffer must outlive it.
 */
#include "engine/pe_image.h"

#include <cstring>

namespace sfx::pe {

namespace {

constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint32_t kMaxAlignment = 0x10000;

// Clearing the lowest set bit leaves nothing of a power of two: 0x200 & 0x1FF is 0, while 0x600 &
// 0x5FF is 0x400. Zero would pass that test, hence the separate check.
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

// The switch has no default label, so a compiler can warn when a new PeResult is not handled; a
// value outside the enum reaches the last return.
std::wstring DescribePeResult(PeResult result) {
  switch (result) {
    case PeResult::kOk:
      return L"done";
    case PeResult::kNotAProgram:
      return L"not a Windows program (no MZ or PE signature)";
    case PeResult::kDamagedHeaders:
      return L"the program headers or section table are damaged";
    case PeResult::kDamagedResources:
      return L"the resource directory is damaged";
    case PeResult::kNoResources:
      return L"the program has no resource section";
    case PeResult::kSectionsNotMovable:
      return L"the resource section shares its place with other data, or sections other than "
             L"base relocations follow it";
    case PeResult::kSigned:
      return L"the program is signed; a resource change would void its signature (sign the "
             L"package afterwards instead)";
    case PeResult::kTooLarge:
      return L"the program would grow beyond 4 GiB";
    case PeResult::kResourcesTooLarge:
      return L"the resource directory repeats its names far more often than a program of its "
             L"size could need (a crafted or damaged file); it is not read";
  }
  return L"unknown result";
}

// Returns the offset just past the PE signature, or 0 for none. A real result is never 0, since
// the signature's own length is part of it.
size_t FindFileHeader(const uint8_t* data, size_t size, size_t fileHeaderBytes) {
  if (size < kDosHeaderSize || data[0] != 'M' || data[1] != 'Z') return 0;
  // Held in 64 bits so that a pointer near 4 GiB cannot wrap in the sum below and pass the size
  // check.
  const uint64_t signature = Get32(data + kNewHeaderPointerField);
  if (signature + sizeof kPeSignature + fileHeaderBytes > size) return 0;
  if (std::memcmp(data + signature, kPeSignature, sizeof kPeSignature) != 0) return 0;
  return static_cast<size_t>(signature + sizeof kPeSignature);
}

// Needs no section table, so a buffer holding just the start of a file will do. *out is assigned
// on success only.
PeResult PeImage::ParseHeaders(const uint8_t* data, size_t size, PeImage* out) {
  PeImage image;
  image.data_ = data;
  image.size_ = size;
  image.fileHeader_ = FindFileHeader(data, size, kFileHeaderSize);
  if (image.fileHeader_ == 0) return PeResult::kNotAProgram;
  const uint32_t optionalSize = Get16(data + image.fileHeader_ + kOptionalHeaderSizeField);
  image.optionalHeader_ = image.fileHeader_ + kFileHeaderSize;
  // The two bytes required at least are the magic, which is read next.
  if (image.optionalHeader_ + uint64_t{optionalSize} > size || optionalSize < 2)
    return PeResult::kDamagedHeaders;

  const uint8_t* optional = data + image.optionalHeader_;
  const uint16_t magic = Get16(optional);
  if (magic != kMagicPe32 && magic != kMagicPe32Plus) return PeResult::kDamagedHeaders;
  image.is64_ = magic == kMagicPe32Plus;
  // The 64-bit layout has wider fields before the directory count, so the count and the
  // directories after it sit further in.
  const size_t countField = image.is64_ ? kDirectoryCountField64 : kDirectoryCountField32;
  const size_t firstDirectory = countField + 4;
  // Covers the reads below: the alignment fields come before the count, and the count ends at
  // firstDirectory.
  if (optionalSize < firstDirectory) return PeResult::kDamagedHeaders;
  image.fileAlignment_ = Get32(optional + kFileAlignmentField);
  image.sectionAlignment_ = Get32(optional + kSectionAlignmentField);
  image.directoryCount_ = Get32(optional + countField);
  // A larger count is cut down, not refused; the slots beyond are ignored.
  if (image.directoryCount_ > uint32_t{kDirectorySlots}) image.directoryCount_ = kDirectorySlots;
  // The directories must fit in the declared optional header. A usual 32-bit program has 96 bytes
  // before them and 16 slots of 8, so it needs 224.
  if (firstDirectory + kDirectorySlotSize * uint64_t{image.directoryCount_} > optionalSize)
    return PeResult::kDamagedHeaders;
  image.directories_ = image.optionalHeader_ + firstDirectory;
  *out = std::move(image);
  return PeResult::kOk;
}

// Needs the whole file, because the sections' raw data is checked against `size`. As in
// ParseHeaders, *out changes on success only.
PeResult PeImage::Parse(const uint8_t* data, size_t size, PeImage* out) {
  PeImage image;
  const PeResult headers = ParseHeaders(data, size, &image);
  if (headers != PeResult::kOk) return headers;
  if (!IsPowerOfTwo(image.fileAlignment_) || image.fileAlignment_ > kMaxAlignment ||
      !IsPowerOfTwo(image.sectionAlignment_) || image.sectionAlignment_ < image.fileAlignment_)
    return PeResult::kDamagedHeaders;

  const uint32_t sectionCount = Get16(data + image.fileHeader_ + kSectionCountField);
  const uint32_t optionalSize = Get16(data + image.fileHeader_ + kOptionalHeaderSizeField);
  // The section table starts where the declared optional header size ends, not after the last
  // directory used.
  const size_t table = image.optionalHeader_ + optionalSize;
  if (sectionCount == 0 || table + kSectionHeaderSize * uint64_t{sectionCount} > size)
    return PeResult::kDamagedHeaders;
  uint64_t nextFreeAddress = 0;
  for (uint32_t i = 0; i < sectionCount; ++i) {
    const uint8_t* header = data + table + kSectionHeaderSize * i;
    Section section;
    section.headerOffset = table + kSectionHeaderSize * i;
    section.virtualSize = Get32(header + kSectionVirtualSizeField);
    section.virtualAddress = Get32(header + kSectionVirtualAddressField);
    section.rawSize = Get32(header + kSectionRawSizeField);
    section.rawPointer = Get32(header + kSectionRawPointerField);
    section.characteristics = Get32(header + kSectionCharacteristicsField);
    // Sections follow each other in address order without overlapping; the
    // resource writer relies on it when it moves the ones behind its own.
    if (section.virtualAddress < nextFreeAddress) return PeResult::kDamagedHeaders;
    // With a section at 0x1000 of extent 0x1800 the next free address is 0x2800: a following
    // section at 0x2000 is refused, one at 0x3000 accepted.
    nextFreeAddress = uint64_t{section.virtualAddress} + section.Extent();
    if (nextFreeAddress > 0xFFFFFFFFu) return PeResult::kDamagedHeaders;
    // A section without raw data may carry any raw pointer, as nothing is read through it.
    if (section.rawSize != 0 && uint64_t{section.rawPointer} + section.rawSize > size)
      return PeResult::kDamagedHeaders;
    image.sections_.push_back(section);
  }
  *out = std::move(image);
  return PeResult::kOk;
}

// Looks at no more than the first kHeaderWindow bytes. All fields but peHeaderOffset are set for
// kFound; kHeaderBeyondWindow sets peHeaderOffset alone.
SignatureSearch FindSignatureFields(const uint8_t* headers, size_t size, SignatureFields* fields) {
  const size_t window = size < kHeaderWindow ? size : kHeaderWindow;
  PeImage image;
  // Parse would not do here: it would refuse a program whose sections' data lies past the window.
  switch (PeImage::ParseHeaders(headers, window, &image)) {
    case PeResult::kOk:
      break;
    case PeResult::kNotAProgram:
      // A program whose PE header lies beyond the window must not pass for
      // unsigned: its certificate table, which the signature does not cover,
      // would then be searched for the archive.
      if (window >= kDosHeaderSize && headers[0] == 'M' && headers[1] == 'Z') {
        const uint64_t pointer = Get32(headers + kNewHeaderPointerField);
        // ParseHeaders gives kNotAProgram both for a missing signature and for a header that does
        // not fit; this sum tells them apart.
        if (pointer + 4 + kFileHeaderSize > window) {
          fields->peHeaderOffset = static_cast<uint32_t>(pointer);
          return SignatureSearch::kHeaderBeyondWindow;
        }
      }
      return SignatureSearch::kUnsigned;
    default:
      return SignatureSearch::kDamaged;
  }
  // Zero means that the program has too few directory slots to hold this one. A slot that is
  // present but zeroed still gives kFound, with table offset and size 0.
  const size_t entry = image.DirectoryOffset(kSecurityDirectory);
  if (entry == 0) return SignatureSearch::kUnsigned;
  fields->checkSumOffset = image.optionalHeaderOffset() + kCheckSumField;
  fields->certificateEntryOffset = entry;
  // For this one entry the "address" is a file offset, not a memory address.
  const DataDirectory table = image.Directory(kSecurityDirectory);
  fields->certificateTableOffset = table.address;
  fields->certificateTableSize = table.size;
  return SignatureSearch::kFound;
}

// Changes the headers in place, and only when both fields were found. ParseHeaders has by then
// checked that they lie inside the buffer.
bool ClearSignatureFields(uint8_t* headers, size_t size) {
  SignatureFields fields;
  if (FindSignatureFields(headers, size, &fields) != SignatureSearch::kFound) return false;
  std::memset(headers + fields.checkSumOffset, 0, kCheckSumSize);
  std::memset(headers + fields.certificateEntryOffset, 0, kCertificateEntrySize);
  return true;
}

DataDirectory PeImage::Directory(int index) const {
  const size_t at = DirectoryOffset(index);
  if (at == 0) return {};
  return {Get32(data_ + at), Get32(data_ + at + kDirectorySizeField)};
}

// Zero stands for a slot the program does not have; no real slot is at 0, since the directories
// follow other headers. Directory turns it into an empty entry.
size_t PeImage::DirectoryOffset(int index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= directoryCount_) return 0;
  return directories_ + kDirectorySlotSize * static_cast<size_t>(index);
}

int PeImage::SectionOf(uint32_t address) const {
  for (size_t i = 0; i < sections_.size(); ++i) {
    const Section& section = sections_[i];
    // The first comparison keeps the subtraction from wrapping. A section at 0x1000 of extent
    // 0x200 holds 0x11FF but not 0x1200.
    if (address >= section.virtualAddress &&
        address - section.virtualAddress < section.Extent())
      return static_cast<int>(i);
  }
  return -1;
}

// Gives a pointer only when all `length` bytes are stored in one section. An image filled by
// ParseHeaders alone has no sections, so every address gives null.
const uint8_t* PeImage::At(uint32_t address, uint32_t length) const {
  const int index = SectionOf(address);
  if (index < 0) return nullptr;
  const Section& section = sections_[index];
  // Past the raw data the loader supplies zeros; a resource never lives there.
  uint32_t stored = section.rawSize;
  // Raw data may be padded beyond the section's real size, so the smaller size counts. With raw
  // size 0x200 and virtual size 0x123, 3 bytes at offset 0x120 are found and 4 are not. A virtual
  // size of 0 leaves the raw size in force.
  if (section.virtualSize != 0 && section.virtualSize < stored) stored = section.virtualSize;
  const uint64_t offset = uint64_t{address} - section.virtualAddress;
  if (offset + length > stored) return nullptr;
  // Stays inside the buffer because Parse checked the section's raw range against the file size.
  return data_ + section.rawPointer + offset;
}

}  // namespace sfx::pe
