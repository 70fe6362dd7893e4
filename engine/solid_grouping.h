// Which entries of a solid package share a group. Similar files go together,
// so that one can match the other within the group's dictionary: machine
// code apart from other data, then by extension and file name (near-copies
// of a file have the same ones), each group up to a size that keeps its
// bytes within reach of its dictionary and lets groups be coded on several
// cores. The plan depends only on names, sizes and kinds, so that the same
// files give the same package on every system and with any number of jobs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sfx {

struct GroupingEntry {
  std::wstring name;
  int64_t size = 0;
  bool x86 = false;
  bool alone = false;  // gets a group of its own (entry 0, the setup program, special entries)
};

// Groups as lists of entry indexes in the order of their bytes; the groups
// of entries that stand alone come first, in entry order. A group closes
// when adding the next entry would take it past `groupBytes` (an entry
// larger than that has a group of its own).
std::vector<std::vector<int>> PlanGroups(const std::vector<GroupingEntry>& entries, int64_t groupBytes);

}  // namespace sfx
