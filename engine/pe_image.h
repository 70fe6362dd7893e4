// The headers of a Windows program image (PE32 or PE32+) held in memory:
// section table, data directories and the few optional-header fields that a
// resource change rewrites, and the fields that signing rewrites (CheckSum
// and the certificate-table entry). Every field that locates something is
// checked against the bytes given before it is used, so a damaged or hostile
// file gives a result code, never a read outside the buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/little_endian.h"

namespace sfx::pe {

enum class PeResult {
  kOk,
  kNotAProgram,        // no "MZ" header or no "PE\0\0" signature
  kDamagedHeaders,     // a header or the section table does not fit the file,
                       // or a size, alignment or address is out of range
  kDamagedResources,   // the resource tree points outside the image, shares
                       // a directory, or is not three levels deep
  kNoResources,        // no resource section to extend
  kSectionsNotMovable, // something other than base relocations lies behind
                       // the resource section, or shares it
  kSigned,             // the image carries a certificate table, which a
                       // change would void
  kTooLarge,           // the rebuilt image would not fit 32-bit sizes
  kResourcesTooLarge,  // the resource tree repeats its name texts more often
                       // than an image of its size could need (a crafted file)
};

// An English sentence for messages of the tools.
std::wstring DescribePeResult(PeResult result);

// Data directory slots used here, and how many an image may have.
constexpr int kResourceDirectory = 2;
constexpr int kSecurityDirectory = 4;  // a file offset, not an address
constexpr int kBaseRelocationDirectory = 5;
constexpr int kDebugDirectory = 6;
constexpr int kDirectorySlots = 16;

// The DOS header: its size and where it keeps the offset of "PE\0\0".
constexpr size_t kDosHeaderSize = 64;
constexpr size_t kNewHeaderPointerField = 0x3C;

// The file header that follows "PE\0\0": its size and fields.
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kMachineField = 0;
constexpr size_t kSectionCountField = 2;
constexpr size_t kPointerToSymbolTableField = 8;
constexpr size_t kOptionalHeaderSizeField = 16;

// Machine types of the processors whose code the x86 filter understands.
constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kMachineAmd64 = 0x8664;

// Bytes of one entry of the section table, and its fields.
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kSectionVirtualSizeField = 8;
constexpr size_t kSectionVirtualAddressField = 12;
constexpr size_t kSectionRawSizeField = 16;
constexpr size_t kSectionRawPointerField = 20;
constexpr size_t kSectionCharacteristicsField = 36;

// Bytes of one data directory slot: an address, then a size.
constexpr size_t kDirectorySlotSize = 8;
constexpr size_t kDirectorySizeField = 4;

// Section characteristics used here.
constexpr uint32_t kSectionInitializedData = 0x00000040;
constexpr uint32_t kSectionDiscardable = 0x02000000;

struct Section {
  uint32_t virtualSize = 0;
  uint32_t virtualAddress = 0;
  uint32_t rawSize = 0;
  uint32_t rawPointer = 0;
  uint32_t characteristics = 0;
  size_t headerOffset = 0;  // where its 40-byte header lies in the image

  // Bytes of address space the section takes before alignment.
  uint32_t Extent() const { return virtualSize ? virtualSize : rawSize; }
};

struct DataDirectory {
  uint32_t address = 0;  // relative virtual address (a file offset for security)
  uint32_t size = 0;
};

// Offsets of fields, from the start of the optional header (the same in
// PE32 and PE32+ up to the stack sizes; the directory count differs).
constexpr size_t kSizeOfInitializedDataField = 8;
constexpr size_t kSectionAlignmentField = 32;
constexpr size_t kFileAlignmentField = 36;
constexpr size_t kSizeOfImageField = 56;
constexpr size_t kCheckSumField = 64;
constexpr size_t kDirectoryCountField32 = 92;
constexpr size_t kDirectoryCountField64 = 108;

// The offset of the file header (just after "PE\0\0") when `data`, `size`
// bytes, starts with a DOS header whose pointer leads to the signature and
// at least `fileHeaderBytes` of the file header follow it; 0 otherwise.
size_t FindFileHeader(const uint8_t* data, size_t size, size_t fileHeaderBytes);

class PeImage {
 public:
  // Parses the headers of the whole image, the `size` bytes at `data`, which
  // must stay unchanged while the object is used: everything below, with the
  // alignments and the section table checked against the image.
  static PeResult Parse(const uint8_t* data, size_t size, PeImage* out);
  // Parses only the headers up to the data directory from the first `size`
  // bytes of a file (a window that need not hold the sections): is64(),
  // the header offsets, Directory() and DirectoryOffset(). The alignments
  // are not checked and sections() stays empty.
  static PeResult ParseHeaders(const uint8_t* data, size_t size, PeImage* out);

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool is64() const { return is64_; }
  uint32_t fileAlignment() const { return fileAlignment_; }
  uint32_t sectionAlignment() const { return sectionAlignment_; }
  size_t fileHeaderOffset() const { return fileHeader_; }
  size_t optionalHeaderOffset() const { return optionalHeader_; }
  const std::vector<Section>& sections() const { return sections_; }

  // Slot `index` of the data directory; {0, 0} when the header has fewer.
  DataDirectory Directory(int index) const;
  // Where slot `index` lies in the image; 0 when the header has fewer.
  size_t DirectoryOffset(int index) const;
  // The section whose address range holds `address`; -1 when none does.
  int SectionOf(uint32_t address) const;
  // The `length` bytes at `address` as the file stores them in a section;
  // null unless all of them lie in that section's raw data.
  const uint8_t* At(uint32_t address, uint32_t length) const;

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool is64_ = false;
  uint32_t fileAlignment_ = 0;
  uint32_t sectionAlignment_ = 0;
  size_t fileHeader_ = 0;
  size_t optionalHeader_ = 0;
  size_t directories_ = 0;  // offset of slot 0
  uint32_t directoryCount_ = 0;
  std::vector<Section> sections_;
};

// --- The fields signing rewrites ---------------------------------------------

// How many bytes from the start of a file the headers are looked for in when
// only the start of a file is at hand.
constexpr size_t kHeaderWindow = 4096;
constexpr uint8_t kPeSignature[4] = {'P', 'E', 0, 0};
constexpr size_t kCheckSumSize = 4;
constexpr size_t kCertificateEntrySize = 8;

struct SignatureFields {
  size_t checkSumOffset = 0;            // file offset of the 4-byte CheckSum
  size_t certificateEntryOffset = 0;    // file offset of the 8-byte directory entry
  uint32_t certificateTableOffset = 0;  // what the entry names: file offset...
  uint32_t certificateTableSize = 0;    // ...and size; both 0 when unsigned
  uint32_t peHeaderOffset = 0;          // where "PE\0\0" is (kHeaderBeyondWindow)
  bool NamesCertificateTable() const { return certificateTableOffset != 0 || certificateTableSize != 0; }
};

enum class SignatureSearch {
  kFound,     // *fields is filled in (the table may still be absent: both 0)
  kUnsigned,  // not a PE image, or one without a certificate-table entry
  kDamaged,   // "PE\0\0" found, but the headers up to the certificate-table
              // entry cannot be parsed inside the window
  // "MZ" whose PE header pointer (fields->peHeaderOffset) leads beyond the
  // window: a program when the file holds "PE\0\0" there, which the caller
  // checks; whether it is signed cannot be told from the window.
  kHeaderBeyondWindow,
};

// Finds the fields in `headers`, the first `size` bytes of a file (at most
// kHeaderWindow are looked at).
SignatureSearch FindSignatureFields(const uint8_t* headers, size_t size, SignatureFields* fields);

// Sets CheckSum and the certificate-table entry to zero in `headers` when
// they are found there; false when they are not.
bool ClearSignatureFields(uint8_t* headers, size_t size);

// The image's fields are little-endian.
using le::Get16;
using le::Get32;
using le::Put16;
using le::Put32;

// `value` rounded up to a multiple of `alignment` (not 0).
inline uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace sfx::pe
