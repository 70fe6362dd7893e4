// The tables of a "2.00" package (solid LZMA groups); the layout is described
// in engine/package_format.h.
#include <algorithm>

#include "engine/little_endian.h"
#include "engine/package_format.h"

namespace sfx::format {

namespace {

// The low half goes first, so together with le::Put32 the eight bytes are little-endian:
// 0x100000002 is stored as 02 00 00 00 01 00 00 00.
void Put64(unsigned char* at, int64_t value) {
  const uint64_t bits = static_cast<uint64_t>(value);
  le::Put32(at, static_cast<uint32_t>(bits));
  le::Put32(at + 4, static_cast<uint32_t>(bits >> 32));
}

// A size or offset field; false when it is 2^63 or more.
bool Get63(const unsigned char* at, int64_t* value) {
  // Both halves are widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
  // undefined.
  const uint64_t bits = uint64_t{le::Get32(at)} | uint64_t{le::Get32(at + 4)} << 32;
  // Refusing the top bit keeps the cast below from yielding a negative size; *value is left
  // untouched then.
  if (bits >> 63) return false;
  *value = static_cast<int64_t>(bits);
  return true;
}

// Reads fields forward through the tables, with bounds.
class Cursor {
 public:
  Cursor(const unsigned char* data, int64_t size) : data_(data), size_(size) {}
  const unsigned char* Take(int64_t size) {
    // Comparing with what is left, rather than adding to at_, cannot overflow on a large size. A
    // refused Take does not move the cursor.
    if (size > size_ - at_) return nullptr;
    const unsigned char* p = data_ + at_;
    at_ += size;
    return p;
  }
  int64_t Left() const { return size_ - at_; }

 private:
  const unsigned char* data_;
  int64_t size_;
  int64_t at_ = 0;
};

}  // namespace

// Appends groups, then entries, then the footer to whatever `out` already holds. The footer comes
// last because DecodeSolidTable knows only where the table ends and works back from there.
void AppendSolidTable(const std::vector<GroupRecord>& groups, const std::vector<SolidEntryRecord>& entries,
                      std::vector<unsigned char>* out) {
  const size_t start = out->size();
  for (const GroupRecord& group : groups) {
    unsigned char p[kGroupRecordSize];
    Put64(p, group.dataOffset);
    Put64(p + 8, group.packedSize);
    Put64(p + 16, group.unpackedSize);
    p[24] = group.properties;
    le::Put32(p + 25, group.dictionary);
    out->insert(out->end(), p, p + sizeof p);
  }
  for (const SolidEntryRecord& entry : entries) {
    unsigned char p[kSolidEntryFixedSize];
    le::Put32(p, entry.group);
    Put64(p + 4, entry.groupOffset);
    Put64(p + 12, entry.unpackedSize);
    le::Put32(p + 20, entry.crc);
    p[24] = entry.flags;
    // The length counts 16-bit units, not bytes: a name of 3 units is followed by 6 bytes.
    le::Put16(p + 25, static_cast<uint16_t>(entry.name.size()));
    out->insert(out->end(), p, p + sizeof p);
    for (char16_t unit : entry.name) {
      unsigned char u[2];
      le::Put16(u, unit);
      out->insert(out->end(), u, u + 2);
    }
  }
  unsigned char footer[kSolidFooterSize];
  le::Put32(footer, static_cast<uint32_t>(groups.size()));
  // Taken before the footer is appended, so the length covers the records alone, which is what the
  // decoder subtracts from the footer's start.
  Put64(footer + 4, static_cast<int64_t>(out->size() - start));
  out->insert(out->end(), footer, footer + sizeof footer);
}

// `tableEnd` is the offset just past the footer. The result is written into *table as decoding
// goes on, so after false it may be half filled and must not be used.
bool DecodeSolidTable(ArchiveBytes& bytes, int64_t tableEnd, int32_t count, SolidTable* table) {
  if (count < 1) return false;
  const int64_t footerStart = tableEnd - kSolidFooterSize;
  const unsigned char* footer = bytes.At(footerStart, kSolidFooterSize);
  if (!footer) return false;
  const uint32_t groupCount = le::Get32(footer);
  int64_t tableBytes = 0;
  if (!Get63(footer + 4, &tableBytes)) return false;
  // Every count is weighed against the bytes that hold it before anything is
  // allocated, and those bytes against the file and a fixed cap.
  if (tableBytes > kMaxSolidTableBytes || tableBytes > footerStart) return false;
  // A group needs at least one member, so there can be no more groups than entries.
  if (groupCount < 1 || groupCount > static_cast<uint32_t>(count)) return false;
  // The 2 is the shortest name allowed, one unit. The products are 64-bit, so large counts cannot
  // wrap around and slip under tableBytes.
  if (int64_t{groupCount} * kGroupRecordSize + int64_t{count} * (kSolidEntryFixedSize + 2) > tableBytes)
    return false;
  table->tableStart = footerStart - tableBytes;
  const unsigned char* data = bytes.At(table->tableStart, tableBytes);
  if (!data) return false;
  Cursor cursor(data, tableBytes);

  table->groups.assign(groupCount, GroupRecord{});
  for (GroupRecord& group : table->groups) {
    const unsigned char* p = cursor.Take(kGroupRecordSize);
    if (!p || !Get63(p, &group.dataOffset) || !Get63(p + 8, &group.packedSize) || !Get63(p + 16, &group.unpackedSize))
      return false;
    group.properties = p[24];
    group.dictionary = le::Get32(p + 25);
    if (group.properties >= kLzmaPropertiesLimit || group.dictionary > kMaxLzmaDictionary) return false;
    // Packed data lies wholly before the table. With the table at 1000 and a group at 100, a
    // packed size of 900 passes and 901 fails.
    if (group.dataOffset > table->tableStart || group.packedSize > table->tableStart - group.dataOffset)
      return false;
  }
  // No two groups share a byte.
  std::vector<const GroupRecord*> byOffset;
  for (const GroupRecord& group : table->groups) byOffset.push_back(&group);
  std::sort(byOffset.begin(), byOffset.end(),
            [](const GroupRecord* a, const GroupRecord* b) { return a->dataOffset < b->dataOffset; });
  // Once sorted, comparing neighbours is enough. A group at 100 with 50 packed bytes allows the
  // next one at 150, but not at 149.
  for (size_t i = 1; i < byOffset.size(); ++i)
    if (byOffset[i]->dataOffset - byOffset[i - 1]->dataOffset < byOffset[i - 1]->packedSize) return false;

  table->entries.assign(static_cast<size_t>(count), SolidEntryRecord{});
  table->members.assign(groupCount, {});
  for (int32_t k = 0; k < count; ++k) {
    SolidEntryRecord& entry = table->entries[static_cast<size_t>(k)];
    const unsigned char* p = cursor.Take(kSolidEntryFixedSize);
    if (!p || !Get63(p + 4, &entry.groupOffset) || !Get63(p + 12, &entry.unpackedSize)) return false;
    entry.group = le::Get32(p);
    entry.crc = le::Get32(p + 20);
    entry.flags = p[24];
    const int units = le::Get16(p + 25);
    if (entry.group >= groupCount || entry.flags > kSolidX86Filtered || units < 1 || units > kMaxNameUnits)
      return false;
    const GroupRecord& group = table->groups[entry.group];
    // The entry's range must lie inside its group's unpacked bytes, which also keeps the running
    // sum in the coverage check below from overflowing.
    if (entry.groupOffset > group.unpackedSize || entry.unpackedSize > group.unpackedSize - entry.groupOffset)
      return false;
    const unsigned char* name = cursor.Take(2 * int64_t{units});
    if (!name) return false;
    entry.name.resize(static_cast<size_t>(units));
    for (int u = 0; u < units; ++u) entry.name[static_cast<size_t>(u)] = static_cast<char16_t>(le::Get16(name + 2 * u));
    table->members[entry.group].push_back(k);
  }
  // Bytes left over mean that the footer's length and the records disagree.
  if (cursor.Left() != 0) return false;

  // Each group's members cover its bytes exactly, one after the other; empty
  // members come before a member at the same offset.
  for (size_t g = 0; g < table->members.size(); ++g) {
    std::vector<int>& members = table->members[g];
    if (members.empty()) return false;
    // Size as the second key puts empty members first. With sizes 0 and 10 both at offset 40, the
    // reverse order would move `end` to 50 and the empty member would then fail.
    auto key = [&](int k) {
      const SolidEntryRecord& e = table->entries[static_cast<size_t>(k)];
      return std::make_pair(e.groupOffset, e.unpackedSize);
    };
    // std::sort with the index as the last key: stable_sort would pull the
    // C++ runtime's exception support into the stub.
    std::sort(members.begin(), members.end(), [&](int a, int b) {
      return std::make_pair(key(a), a) < std::make_pair(key(b), b);
    });
    int64_t end = 0;
    for (int k : members) {
      const SolidEntryRecord& e = table->entries[static_cast<size_t>(k)];
      // A gap or an overlap both show up here: after a member at 0 of size 30 the next must start
      // at exactly 30.
      if (e.groupOffset != end) return false;
      end += e.unpackedSize;
    }
    // Catches unpacked bytes after the last member that belong to no entry.
    if (end != table->groups[g].unpackedSize) return false;
  }
  return true;
}

}  // namespace sfx::format
