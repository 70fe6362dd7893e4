/*
 * Collects the matching values of the RunOnce key into a map, from which the single-command lookup
 * and the removal then work.
 */
#include "tests/support/run_once_values.h"

#include "common/cleanup.h"
#include "common/unique_handle.h"

namespace sfx::test {

std::map<std::wstring, std::wstring> RunOnceValuesOf(HKEY root, const std::wstring& prefix) {
  std::map<std::wstring, std::wstring> values;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, kRunOnceKeyPath, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return values;
  UniqueRegKey key(opened);
  const std::wstring start = prefix + L"-";
  for (DWORD index = 0;; ++index) {
    wchar_t name[512];
    // Zeroed for each value, with one unit held back from the size passed below, so the text is
    // terminated even when the stored data is not.
    wchar_t data[2048] = {};
    DWORD nameUnits = 512, dataBytes = sizeof(data) - sizeof(wchar_t), type = 0;
    const LONG status = RegEnumValueW(key.get(), index, name, &nameUnits, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &dataBytes);
    if (status == ERROR_NO_MORE_ITEMS) break;
    // A value too long for the buffers is passed over and does not end the search.
    if (status != ERROR_SUCCESS) continue;
    const std::wstring valueName(name, nameUnits);
    if (valueName.compare(0, start.size(), start) == 0) values[valueName] = data;
  }
  return values;
}

std::wstring RunOnceCommandOf(HKEY root, const std::wstring& prefix) {
  const auto values = RunOnceValuesOf(root, prefix);
  if (values.empty()) return L"<absent>";
  return values.size() == 1 ? values.begin()->second : L"<several>";
}

void RemoveRunOnceValuesOf(HKEY root, const std::wstring& prefix) {
  // The names are collected before the first deletion, since deleting during an enumeration shifts
  // the indexes.
  for (const auto& value : RunOnceValuesOf(root, prefix))
    RegDeleteKeyValueW(root, kRunOnceKeyPath, value.first.c_str());
}

}  // namespace sfx::test
