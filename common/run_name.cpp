#include "common/run_name.h"

#include <cstdint>

#include "common/text.h"

namespace sfx {

std::wstring RunNameOf(HANDLE process) {
  FILETIME creation = {}, exit = {}, kernel = {}, user = {};
  const DWORD id = GetProcessId(process);
  if (id == 0 || !GetProcessTimes(process, &creation, &exit, &kernel, &user)) return std::wstring();
  const uint64_t created = (static_cast<uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
  std::wstring name = DecimalText(id) + L"-";
  for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789ABCDEF"[(created >> shift) & 0xF];
  return name;
}

std::wstring ThisRunName() {
  std::wstring name = RunNameOf(GetCurrentProcess());
  // Its own times are always readable; the id alone still tells concurrent
  // runs apart should they not be.
  return name.empty() ? DecimalText(GetCurrentProcessId()) : name;
}

}  // namespace sfx
