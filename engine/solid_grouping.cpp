#include "engine/solid_grouping.h"

#include <algorithm>
#include <tuple>

#include "common/upcase.h"

namespace sfx {

namespace {

std::u16string Folded(const std::wstring& text) {
  std::u16string folded;
  for (wchar_t c : text) folded.push_back(UpcaseUnit(static_cast<char16_t>(c)));
  return folded;
}

// The file name (after the last backslash) and its extension (after its last
// dot; empty when none), folded to one case.
void NameParts(const std::wstring& name, std::u16string* file, std::u16string* extension) {
  const size_t slash = name.rfind(L'\\');
  *file = Folded(slash == std::wstring::npos ? name : name.substr(slash + 1));
  const size_t dot = file->rfind(u'.');
  *extension = dot == std::u16string::npos ? std::u16string() : file->substr(dot + 1);
}

}  // namespace

std::vector<std::vector<int>> PlanGroups(const std::vector<GroupingEntry>& entries, int64_t groupBytes) {
  std::vector<std::vector<int>> groups;
  struct Key {
    bool x86;
    std::u16string extension, file;
    int index;
  };
  std::vector<Key> rest;
  for (int k = 0; k < static_cast<int>(entries.size()); ++k) {
    const GroupingEntry& entry = entries[static_cast<size_t>(k)];
    if (entry.alone) {
      groups.push_back({k});
      continue;
    }
    Key key{entry.x86, {}, {}, k};
    NameParts(entry.name, &key.file, &key.extension);
    rest.push_back(std::move(key));
  }
  std::sort(rest.begin(), rest.end(), [](const Key& a, const Key& b) {
    return std::tie(a.x86, a.extension, a.file, a.index) < std::tie(b.x86, b.extension, b.file, b.index);
  });
  int64_t filled = 0;
  bool open = false;
  bool openX86 = false;
  for (const Key& key : rest) {
    const int64_t size = entries[static_cast<size_t>(key.index)].size;
    // Machine code and other data never share a group: they take different
    // coder settings.
    if (!open || key.x86 != openX86 || (filled > 0 && size > groupBytes - filled)) {
      groups.emplace_back();
      filled = 0;
      open = true;
      openX86 = key.x86;
    }
    groups.back().push_back(key.index);
    filled += size;
  }
  return groups;
}

}  // namespace sfx
