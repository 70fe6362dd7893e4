#include "launcher/file_output.h"

#include <windows.h>

#include "common/file_layer.h"
#include "common/unique_handle.h"
#include "launcher/path_limit.h"

namespace sfx {

bool FileExists(const std::wstring& path) { return FitsPathBuffer(path) && CanRead(path); }

bool IsLink(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool WriteWholeFile(const std::wstring& path, const ResourceBytes& bytes) {
  if (!FitsPathBuffer(path) || IsLink(path)) return false;
  bool complete = false;
  {
    UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    complete = WriteFile(file.get(), bytes.data, bytes.size, &written, nullptr) &&
               written == bytes.size;
  }
  if (!complete) DeleteFileW(path.c_str());
  return complete;
}

}  // namespace sfx
