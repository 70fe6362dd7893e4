// Where extraction writes its files. The engine writes through this seam so
// that the fuzzer (and tests) can take the output in memory and check what
// each entry produced; by default the files go to disk.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace sfx {

// One file being written; closed when destroyed.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all `size` bytes or reports false.
  virtual bool Write(const void* data, size_t size) = 0;
};

// Extraction writes several entries at once from as many threads: NewFile
// and RemoveFile may be called from any of them at the same time, for
// different paths; each OutputFile is used by one thread at a time.
class ExtractionOutput {
 public:
  virtual ~ExtractionOutput() = default;
  // Creates the missing folders above `path`, then the file itself,
  // replacing an existing one. Null when it cannot be created.
  virtual std::unique_ptr<OutputFile> NewFile(const std::wstring& path) = 0;
  // Removes a file that NewFile created and that has been closed again
  // (an entry that failed part-way).
  virtual void RemoveFile(const std::wstring& path) = 0;
};

// Files on disk (the file layer; CreateFolderChain when a folder is missing).
// One shared object.
ExtractionOutput& DiskOutput();

}  // namespace sfx
