// Decoding a solid package's group: its raw LZMA stream, cut into its
// members' bytes, each member's x86 filter undone and its CRC-32 checked.
#pragma once
#include <atomic>
#include <cstddef>
#include <vector>

#include "common/byte_source.h"
#include "engine/entry_decoder.h"
#include "engine/package_archive.h"
#include "engine/package_format.h"

namespace sfx {

// Where a group's members go as the stream reaches them.
class GroupMembers {
 public:
  // Member entry `index`'s bytes begin: its output, or null to pass over them.
  virtual OutputFile* Begin(int index) = 0;
  // Member `index` ended: kNone when it is complete and its CRC matches (or
  // the run was cancelled in it), else why not. Called for every member
  // begun, and for every later member up to the last asked for when the
  // stream fails.
  virtual void End(int index, EntryProblem problem) = 0;

 protected:
  ~GroupMembers() = default;
};

// The window a group needs: its dictionary, but never more than its bytes
// (no match reaches before the group's start) nor less than the decoder's
// smallest, 4 KiB.
size_t GroupWindowBytes(const format::GroupRecord& group);

// Decodes the first `count` of `members` (entry indexes in stream order) of
// `group`. When all are asked for, the stream must end exactly at the
// group's packed size. On a cancel the member being decoded ends with kNone
// and the rest are not begun.
void DecodeGroup(ByteSource& source, const format::GroupRecord& group, const std::vector<PackageEntry>& entries,
                 const std::vector<int>& members, size_t count, GroupMembers& sink, DecodeBuffers& buffers,
                 const std::atomic<bool>& cancelled, DecodeProgress* progress);

}  // namespace sfx
