// The encoder of a solid package's group: its members' bytes back to back as
// one raw LZMA stream without end marker (engine/package_format.h, "2.00"),
// machine code through the x86 filter, each member's filter started afresh.
// Built on the LZMA SDK's encoder (public domain).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/entry_compressor.h"

namespace sfx {

// A group's dictionary at most; smaller groups get one just large enough for
// them. A 32-bit builder keeps to half, for its address space.
constexpr uint32_t kSolidDictionaryBytes = sizeof(void*) == 4 ? uint32_t{32} << 20 : uint32_t{64} << 20;
// An encoder's tables and window take about this much per dictionary byte.
constexpr uint64_t kSolidEncoderBytesPerDictionaryByte = 12;

struct GroupMember {
  std::wstring path;
  int64_t size = 0;  // as measured; orders the work and sizes the dictionary
  bool x86 = false;  // goes through the x86 filter
};

struct GroupEncoding {
  EntryCompression::Outcome outcome = EntryCompression::kFailed;
  std::vector<int64_t> sizes;  // bytes read per member
  std::vector<uint32_t> crcs;  // CRC-32 per member, of the bytes read
  int64_t consumed = 0;
  int64_t produced = 0;
  unsigned char properties = 0;
  uint32_t dictionary = 0;
};

// The dictionary a group of `bytes` gets.
uint32_t SolidDictionaryFor(int64_t bytes);

// Encodes the members into `sink`; Progress gets the group's bytes read so
// far. A member that cannot be opened or read, or a group that grows past
// what the format holds, is kReadFailed.
GroupEncoding EncodeGroup(const std::vector<GroupMember>& members, EntrySink& sink);

}  // namespace sfx
