/*
 * Turns the builder's list file into archive entries and a target path. The program's path gives
 * the list's path; reading yields decoded text, or a failure status with the text left empty.
 * Applying that text then takes lines one at a time, pairing each file or folder line with the
 * line after it.
 */
#include "builder/list_file.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "common/file_layer.h"
#include "common/text.h"

namespace sfx {

BuilderPaths DeriveBuilderPaths(const std::wstring& programPath) {
  BuilderPaths paths;
  paths.programPath = programPath;
  size_t slash = programPath.rfind(L'\\');
  paths.builderFolder = slash == std::wstring::npos ? std::wstring() : programPath.substr(0, slash);
  size_t dot = programPath.rfind(L'.');
  // C:\out\pack.exe gives C:\out\pack.txt, since dot + 1 keeps the dot itself. A path with no dot
  // gives just txt.
  paths.listFilePath =
      (dot == std::wstring::npos ? std::wstring() : programPath.substr(0, dot + 1)) + L"txt";
  return paths;
}

ListFileStatus ReadListFile(const std::wstring& path, std::wstring* text) {
  text->clear();
  if (!CanRead(path)) return ListFileStatus::kMissing;
  File file = File::OpenRead(path, Sharing::kExclusive);
  if (!file.IsOpen()) return ListFileStatus::kReadError;
  int64_t length = file.Length();
  if (length < 0) return ListFileStatus::kReadError;
  std::vector<char> bytes;
  try {
    bytes.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return ListFileStatus::kOutOfMemory;
  } catch (const std::length_error&) {
    // A length beyond the vector's max_size throws this instead of bad_alloc; both mean no room.
    return ListFileStatus::kOutOfMemory;
  }
  if (!file.ReadExact(bytes.data(), bytes.size())) return ListFileStatus::kReadError;
  // Decoding stops at the first zero byte, as for a C string.
  size_t used = strnlen(bytes.data(), bytes.size());
  *text = Utf8ToWide(bytes.data(), used);
  ReplaceAll(*text, L"&amp;", L"&");
  return ListFileStatus::kRead;
}

namespace {

// Walks the list text line by line; a line ends at CR, and one LF right after
// it is skipped. Text after the last CR is not a line.
class LineReader {
 public:
  explicit LineReader(const std::wstring& text) : text_(text) {}
  std::wstring Next() {
    if (position_ >= text_.size()) return {};
    size_t cr = text_.find(L'\r', position_);
    if (cr == std::wstring::npos) return {};
    std::wstring line = text_.substr(position_, cr - position_);
    // With "a\r\nb\r" the CR is at 1, so position_ becomes 2, then 3 past the LF, where b starts.
    position_ = cr + 1;
    if (position_ < text_.size() && text_[position_] == L'\n') ++position_;
    return line;
  }

 private:
  const std::wstring& text_;
  size_t position_ = 0;
};

bool StartsWith(const std::wstring& line, const wchar_t* key) {
  // A line shorter than the key compares unequal, because compare clamps the count to the text's
  // length.
  return line.compare(0, wcslen(key), key) == 0;
}

std::wstring Without(std::wstring text, const std::wstring& key) {
  ReplaceAll(text, key, L"");
  return text;
}

}  // namespace

std::wstring ApplyListText(const std::wstring& text, PackageArchive& archive) {
  std::wstring target;
  LineReader lines(text);
  // Next returns an empty string both for an empty line and at the end of the text, so either
  // stops the loop.
  for (std::wstring line = lines.Next(); !line.empty(); line = lines.Next()) {
    if (StartsWith(line, L"filepath=")) {
      std::wstring root = lines.Next();
      archive.AddFile(Without(line, L"filepath="), Without(root, L"filepathroot="));
    } else if (StartsWith(line, L"folderpath=")) {
      std::wstring root = lines.Next();
      archive.AddFolder(Without(line, L"folderpath="), Without(root, L"folderpathroot="), L"");
    } else if (StartsWith(line, L"target=")) {
      target = Without(line, L"target=");
    }
  }
  return target;
}

}  // namespace sfx
