/*
 * Serves bounds-checked reads from a file or from memory. The file classes test each range against
 * a length taken once, so a bad range fails without touching the file.
 */
#include "common/byte_source.h"

#include <cstring>

namespace sfx {

std::unique_ptr<FileSource> FileSource::Open(const std::wstring& path) {
  return Adopt(File::OpenRead(path, Sharing::kReadOnly));
}

std::unique_ptr<FileSource> FileSource::Adopt(File file) {
  if (!file.IsOpen()) return nullptr;
  int64_t length = file.Length();
  if (length < 0) return nullptr;
  return std::unique_ptr<FileSource>(new FileSource(std::move(file), length));
}

bool FileSource::ReadAt(int64_t offset, void* buffer, size_t size) {
  // Subtracting from length_ avoids the overflow that offset + size could have: at length 100,
  // offset 90 leaves 10, so 11 bytes are refused.
  if (offset < 0 || offset > length_ || size > static_cast<uint64_t>(length_ - offset)) return false;
  return size == 0 || file_.ReadAt(offset, buffer, size);
}

// A length_ of -1 refuses every offset, even for zero bytes.
bool FileView::ReadAt(int64_t offset, void* buffer, size_t size) {
  if (offset < 0 || offset > length_ || size > static_cast<uint64_t>(length_ - offset)) return false;
  return size == 0 || file_.ReadAt(offset, buffer, size);
}

bool MemorySource::ReadAt(int64_t offset, void* buffer, size_t size) {
  if (offset < 0 || static_cast<uint64_t>(offset) > size_ || size > size_ - static_cast<size_t>(offset))
    return false;
  if (size > 0) std::memcpy(buffer, data_ + offset, size);
  return true;
}

}  // namespace sfx
