// Read-only bytes with a known length, read at any offset: an open file or a
// block of memory. The package reader takes its input through this, so that
// it reads one handle it keeps open, and the fuzzer feeds it from memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/file_layer.h"

namespace sfx {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Length in bytes, fixed for the life of the source; -1 when unknown.
  virtual int64_t Length() const = 0;
  // Reads exactly `size` bytes at `offset`; false when they are not all there.
  virtual bool ReadAt(int64_t offset, void* buffer, size_t size) = 0;
};

// An open file. Opened with sharing that refuses writers and deleters, so
// that the file cannot change under the reader while this source lives.
class FileSource : public ByteSource {
 public:
  // Null when the file cannot be opened or its length cannot be taken.
  static std::unique_ptr<FileSource> Open(const std::wstring& path);
  // Takes over `file`, opened by the caller with such sharing; null when it
  // is not open or its length cannot be taken.
  static std::unique_ptr<FileSource> Adopt(File file);
  int64_t Length() const override { return length_; }
  bool ReadAt(int64_t offset, void* buffer, size_t size) override;

 private:
  FileSource(File file, int64_t length) : file_(std::move(file)), length_(length) {}
  File file_;
  int64_t length_;
};

// A file opened elsewhere and kept open by the caller, read at its length
// when the view is made.
class FileView : public ByteSource {
 public:
  explicit FileView(File& file) : file_(file), length_(file.Length()) {}
  int64_t Length() const override { return length_; }
  bool ReadAt(int64_t offset, void* buffer, size_t size) override;

 private:
  File& file_;
  int64_t length_;
};

// A block of memory the caller keeps alive for the life of the source.
class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  int64_t Length() const override { return static_cast<int64_t>(size_); }
  bool ReadAt(int64_t offset, void* buffer, size_t size) override;

 private:
  const unsigned char* data_;
  size_t size_;
};

}  // namespace sfx
