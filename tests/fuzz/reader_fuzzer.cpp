// libFuzzer target for the package reader: any bytes as a package file must
// give a result code, never a crash, an out-of-bounds access or a write
// outside the destination folder.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/text.h"
#include "engine/package_archive.h"

namespace {

struct Workspace {
  std::filesystem::path root;
  Workspace() {
    root = std::filesystem::temp_directory_path() / ("sfxfuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

std::wstring Wide(const std::filesystem::path& path) {
  std::string s = path.string();
  return sfx::Utf8ToWide(s.data(), s.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Workspace workspace;
  const auto package = workspace.root / "package.exe";
  const auto destination = workspace.root / "out" / "dest";
  FILE* file = fopen(package.c_str(), "wb");
  if (!file) abort();
  fwrite(data, 1, size, file);
  fclose(file);

  sfx::PackageArchive archive(Wide(package));
  int verified = archive.LoadTable(true);
  int plain = archive.LoadTable(false);
  if (verified == sfx::kResultSuccess && plain != sfx::kResultSuccess) abort();
  archive.GetAppName();
  archive.GetPackedSize();
  archive.GetEntryName(0);
  if (plain == sfx::kResultSuccess) {
    archive.ExtractAll(Wide(destination), nullptr, nullptr);
    // Nothing may appear beside the destination folder.
    for (const auto& item : std::filesystem::directory_iterator(workspace.root / "out"))
      if (item.path().filename() != "dest") abort();
    std::error_code ec;
    std::filesystem::remove_all(workspace.root / "out", ec);
  }
  return 0;
}
