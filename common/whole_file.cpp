/*
 * Moves whole files to and from byte vectors, reporting failure only as false.
 */
#include "common/whole_file.h"

namespace sfx {

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes, Sharing sharing) {
  File file = File::OpenRead(path, sharing);
  const int64_t length = file.IsOpen() ? file.Length() : -1;
  if (length < 0 || length > 0x7FFFFFFF) return false;
  // Resized before the read, so after a failed read the vector has the new size without the
  // complete contents.
  bytes->resize(static_cast<size_t>(length));
  return file.ReadExact(bytes->data(), bytes->size());
}

bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  File file = File::Create(path);
  return file.IsOpen() && file.Write(bytes.data(), bytes.size());
}

}  // namespace sfx
