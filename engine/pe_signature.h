// The few fields of a Windows program image's headers that a package cares
// about: the optional header's CheckSum and the certificate-table entry of
// its data directory, which signing rewrites, and the certificate table they
// name. Parsed defensively from the first bytes of a file: every offset is
// checked against the bytes given before it is used.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sfx::pe {

// How many bytes from the start of a file the headers are looked for in.
constexpr size_t kHeaderWindow = 4096;
constexpr size_t kCheckSumSize = 4;
constexpr size_t kCertificateEntrySize = 8;

struct SignatureFields {
  size_t checkSumOffset = 0;          // file offset of the 4-byte CheckSum
  size_t certificateEntryOffset = 0;  // file offset of the 8-byte directory entry
  uint32_t certificateTableOffset = 0;  // what the entry names: file offset...
  uint32_t certificateTableSize = 0;    // ...and size; both 0 when unsigned
  bool NamesCertificateTable() const { return certificateTableOffset != 0 || certificateTableSize != 0; }
};

// Finds the fields in `headers`, the first `size` bytes of a file (at most
// kHeaderWindow are looked at). False when the bytes are not a PE image with
// a certificate-table entry inside them: the file is then treated as an
// unsigned image without such fields.
bool FindSignatureFields(const unsigned char* headers, size_t size, SignatureFields* fields);

// Sets CheckSum and the certificate-table entry to zero in `headers` when
// they are found there; false when they are not.
bool ClearSignatureFields(unsigned char* headers, size_t size);

}  // namespace sfx::pe
