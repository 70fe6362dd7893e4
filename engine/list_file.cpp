#include "engine/list_file.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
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
  // Asked for without throwing: the Windows programs are built without
  // exceptions, and a list too large for memory is a result, not the end.
  if (static_cast<uint64_t>(length) > static_cast<uint64_t>(PTRDIFF_MAX))
    return ListFileStatus::kOutOfMemory;
  const size_t size = static_cast<size_t>(length);
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[size]);
  if (!bytes) return ListFileStatus::kOutOfMemory;
  if (!file.ReadExact(bytes.get(), size)) return ListFileStatus::kReadError;
  *text = DecodeListBytes(bytes.get(), size);
  return ListFileStatus::kRead;
}

std::wstring DecodeListBytes(const char* bytes, size_t size) {
  // Decoding stops at the first zero byte, as for a C string.
  size_t used = strnlen(bytes, size);
  std::wstring text = Utf8ToWide(bytes, used);
  ReplaceAll(text, L"&amp;", L"&");
  return text;
}

namespace {

// Walks the list text line by line; a line ends at CR, and one LF right after
// it is skipped. Text after the last CR is not a line.
class LineReader {
 public:
  // A byte-order mark at the start is not part of the first line.
  explicit LineReader(const std::wstring& text)
      : text_(text), position_(!text.empty() && text[0] == L'\uFEFF' ? 1 : 0) {}
  std::wstring Next() {
    previous_ = position_;
    if (position_ >= text_.size()) return {};
    size_t cr = text_.find(L'\r', position_);
    if (cr == std::wstring::npos) return {};
    std::wstring line = text_.substr(position_, cr - position_);
    position_ = cr + 1;
    if (position_ < text_.size() && text_[position_] == L'\n') ++position_;
    return line;
  }
  // Makes the line that Next returned last the next one again.
  void Back() { position_ = previous_; }

 private:
  const std::wstring& text_;
  size_t position_;
  size_t previous_ = 0;
};

bool StartsWith(const std::wstring& line, const wchar_t* key) {
  return line.compare(0, wcslen(key), key) == 0;
}

std::wstring Without(std::wstring text, const std::wstring& key) {
  ReplaceAll(text, key, L"");
  return text;
}

ListProblem ProblemOf(AddResult result) {
  switch (result) {
    case AddResult::kAdded:
    case AddResult::kAlreadyListed:
      return ListProblem::kNone;
    case AddResult::kTableFull:
      return ListProblem::kTooManyFiles;
    case AddResult::kCannotOpen:
      return ListProblem::kUnreadableFile;
    case AddResult::kNotBelowRoot:
      return ListProblem::kBadRoot;
    case AddResult::kNameTooLong:
    case AddResult::kUnsafeName:
      return ListProblem::kRefusedName;
    case AddResult::kTooLarge:
      return ListProblem::kFileTooLarge;
    case AddResult::kNameClash:
      return ListProblem::kNameClash;
  }
  return ListProblem::kUnreadableFile;
}

struct ListItem {
  bool isFolder;
  std::wstring path;
  std::wstring root;
  bool rootGiven;  // the line after the key line was its root line
};

}  // namespace

ListOutcome ApplyListText(const std::wstring& text, PackageArchive& archive, const format::EntryMethod* method) {
  // All lines first: the target must be known before a folder is walked.
  ListOutcome outcome;
  std::vector<ListItem> items;
  std::wstring methodLine;  // the last one wins
  LineReader lines(text);
  for (std::wstring line = lines.Next(); !line.empty(); line = lines.Next()) {
    if (StartsWith(line, L"filepath=") || StartsWith(line, L"folderpath=")) {
      const bool isFolder = StartsWith(line, L"folderpath=");
      const wchar_t* key = isFolder ? L"folderpath=" : L"filepath=";
      const wchar_t* rootKey = isFolder ? L"folderpathroot=" : L"filepathroot=";
      std::wstring root = lines.Next();
      // A missing root line does not swallow the line in its place.
      const bool rootGiven = StartsWith(root, rootKey);
      if (!rootGiven) lines.Back();
      items.push_back({isFolder, Without(line, key), rootGiven ? Without(root, rootKey) : L"", rootGiven});
    } else if (StartsWith(line, L"target=")) {
      outcome.target = Without(line, L"target=");
    } else if (StartsWith(line, L"method=")) {
      methodLine = line;
    }
  }
  // The method comes first: it sets how many files and how large a file the
  // package may hold.
  if (method) {
    archive.SetEntryMethod(*method);
  } else if (!methodLine.empty()) {
    const std::wstring name = methodLine.substr(wcslen(L"method="));
    if (EqualsNoCase(name, L"zlib")) {
      archive.SetEntryMethod(format::EntryMethod::kZlib);
    } else if (EqualsNoCase(name, L"lzma")) {
      archive.SetEntryMethod(format::EntryMethod::kSolidLzma);
    } else {
      outcome.problem = ListProblem::kUnknownMethod;
      outcome.path = methodLine;
      return outcome;
    }
  }
  for (const ListItem& item : items) {
    if (!item.rootGiven) {
      outcome.problem = ListProblem::kBadRoot;
      outcome.path = item.path;
      return outcome;
    }
    AddProblem problem;
    if (item.isFolder) {
      problem = archive.AddFolder(item.path, item.root, L"", outcome.target);
    } else {
      problem.path = item.path;
      problem.result = archive.TryAddFile(item.path, item.root, &problem.earlierPath);
    }
    outcome.problem = ProblemOf(problem.result);
    if (outcome.problem != ListProblem::kNone) {
      outcome.path = problem.path;
      outcome.earlierPath = problem.earlierPath;
      return outcome;
    }
  }
  return outcome;
}

}  // namespace sfx
