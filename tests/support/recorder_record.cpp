/*
 * Reads a whole record file into memory, converts it to wide text and splits it into lines, each
 * cut at its first equals sign.
 */
#include "tests/support/recorder_record.h"

#include <windows.h>

#include "common/text.h"
#include "common/unique_handle.h"

namespace sfx::test {

Record ReadRecord(const std::wstring& path) {
  Record record;
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return record;
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file.get(), chunk, sizeof(chunk), &got, nullptr) && got > 0)
    bytes.append(chunk, got);
  // Converted after the chunks are joined, because a chunk may end inside a multi-byte character.
  const std::wstring text = Utf8ToWide(bytes.data(), bytes.size());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(start, end - start);
    const size_t equals = line.find(L'=');
    // A line a=b=c gives key a and value b=c; a repeated key keeps its last value.
    if (equals != std::wstring::npos) record[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 1;
  }
  return record;
}

}  // namespace sfx::test
