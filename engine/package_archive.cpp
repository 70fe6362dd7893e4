// What both halves of PackageArchive share. Kept apart from the writer so
// that a program that only reads packages links no compressor.
#include "engine/package_archive.h"

#include <utility>

#include "common/file_layer.h"
#include "engine/package_format.h"

namespace sfx {

PackageArchive::PackageArchive() : PackageArchive(OwnModulePath()) {}

PackageArchive::PackageArchive(std::wstring archivePath) : archivePath_(std::move(archivePath)) {}

PackageArchive::PackageArchive(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

void PackageArchive::NoteWriteFailure(WriteProblem problem, const std::wstring& path,
                                      const std::wstring& reason) {
  if (writeFailure_.problem != WriteProblem::kNone) return;
  writeFailure_ = WriteFailure{problem, path, reason};
}

void PackageArchive::ReportPercent(int64_t consumed, ProgressCallback callback,
                                   void* context) const {
  int percent = format::Percentage(consumed, currentEntrySize_);
  callback(kProgressPercent, &percent, context);
}

}  // namespace sfx
