#include "engine/list_file.h"

#include <algorithm>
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

ListFileStatus ReadListFile(const std::wstring& path, std::wstring* text, int* notUtf8Line) {
  text->clear();
  if (notUtf8Line) *notUtf8Line = 0;
  // A file that is there but may not be read is not "missing".
  if (!CanRead(path)) return IsExistingFile(path) ? ListFileStatus::kReadError : ListFileStatus::kMissing;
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
  *text = DecodeListBytes(bytes.get(), size, notUtf8Line);
  return ListFileStatus::kRead;
}

namespace {

// The offset of the first byte of `bytes` that is not part of a well-formed
// UTF-8 sequence (no overlong forms, surrogates or values past U+10FFFF);
// `size` when there is none.
size_t FirstNonUtf8(const unsigned char* bytes, size_t size) {
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return i;
    }
    if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high) return i;
    for (size_t k = 2; k < length; ++k)
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return i;
    i += length;
  }
  return size;
}

// The line (from 1) that byte `offset` is on: lines end at CR.
int LineOfByte(const char* bytes, size_t offset) {
  return 1 + static_cast<int>(std::count(bytes, bytes + offset, '\r'));
}

}  // namespace

std::wstring DecodeListBytes(const char* bytes, size_t size, int* notUtf8Line) {
  // Decoding stops at the first zero byte, as for a C string.
  size_t used = strnlen(bytes, size);
  if (notUtf8Line) {
    *notUtf8Line = 0;
    const size_t bad = FirstNonUtf8(reinterpret_cast<const unsigned char*>(bytes), used);
    // Zero bytes with nothing but zero bytes after them end the text harmlessly.
    const bool textAfterZero = std::any_of(bytes + used, bytes + size, [](char c) { return c != 0; });
    if (bad < used) *notUtf8Line = LineOfByte(bytes, bad);
    else if (textAfterZero) *notUtf8Line = LineOfByte(bytes, used);
  }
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
  // The next line, ended by its CR; false when no CR is left (Rest() then
  // holds what follows).
  bool Next(std::wstring* line) {
    previous_ = position_;
    previousNumber_ = number_;
    size_t cr = position_ < text_.size() ? text_.find(L'\r', position_) : std::wstring::npos;
    if (cr == std::wstring::npos) return false;
    *line = text_.substr(position_, cr - position_);
    position_ = cr + 1;
    if (position_ < text_.size() && text_[position_] == L'\n') ++position_;
    ++number_;
    return true;
  }
  // Makes the line that Next returned last the next one again.
  void Back() {
    position_ = previous_;
    number_ = previousNumber_;
  }
  // The number of the line Next returned last, from 1.
  int Number() const { return number_; }
  std::wstring Rest() const { return position_ < text_.size() ? text_.substr(position_) : std::wstring(); }

 private:
  const std::wstring& text_;
  size_t position_;
  size_t previous_ = 0;
  int number_ = 0;
  int previousNumber_ = 0;
};

bool IsBlank(const std::wstring& text, bool lineFeedsToo) {
  return std::all_of(text.begin(), text.end(), [lineFeedsToo](wchar_t c) {
    return c == L' ' || c == L'\t' || (lineFeedsToo && c == L'\n');
  });
}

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
    case AddResult::kFolderLoop:
      return ListProblem::kFolderLoop;
  }
  return ListProblem::kUnreadableFile;
}

struct ListItem {
  bool isFolder;
  std::wstring path;
  std::wstring root;
  bool rootGiven;  // the line after the key line was its root line
};

ListOutcome LineProblem(ListLineIssue issue, int line) {
  ListOutcome outcome;
  outcome.problem = ListProblem::kListLine;
  outcome.lineIssue = issue;
  outcome.line = line;
  return outcome;
}

// After the last line of the list: kNone when nothing but blanks follows,
// else the issue and the line where text comes. `line` is the number of
// the first line of `rest`; `afterBlankLine` tells how the list ended.
ListOutcome CheckRest(const std::wstring& rest, int line, bool afterBlankLine) {
  const size_t text = rest.find_first_not_of(L" \t\r\n");
  if (text == std::wstring::npos) return ListOutcome{};
  const int textLine = line + static_cast<int>(std::count(rest.begin(), rest.begin() + text, L'\r'));
  if (afterBlankLine) return LineProblem(ListLineIssue::kLinesAfterEnd, textLine);
  // No CR is left: a line feed in what remains means lines that end with
  // line feeds alone; text without one is a last line with no end.
  if (rest.find(L'\n', text) != std::wstring::npos) return LineProblem(ListLineIssue::kLoneLineFeed, textLine);
  return LineProblem(ListLineIssue::kTextAfterLastLine, textLine);
}

}  // namespace

ListOutcome ApplyListText(const std::wstring& text, PackageArchive& archive, int notUtf8Line) {
  if (notUtf8Line > 0) return LineProblem(ListLineIssue::kNotUtf8, notUtf8Line);
  // All lines first: the list is refused before anything is added when a
  // line cannot be read as written.
  ListOutcome outcome;
  std::vector<ListItem> items;
  std::wstring methodLine;  // the last one wins
  LineReader lines(text);
  for (;;) {
    std::wstring line;
    if (!lines.Next(&line)) {
      ListOutcome rest = CheckRest(lines.Rest(), lines.Number() + 1, false);
      if (rest.problem != ListProblem::kNone) return rest;
      break;
    }
    if (line.empty()) {  // the blank line that ends the list
      ListOutcome rest = CheckRest(lines.Rest(), lines.Number() + 1, true);
      if (rest.problem != ListProblem::kNone) return rest;
      break;
    }
    if (line.find(L'\n') != std::wstring::npos) return LineProblem(ListLineIssue::kLoneLineFeed, lines.Number());
    if (StartsWith(line, L"filepath=") || StartsWith(line, L"folderpath=")) {
      const bool isFolder = StartsWith(line, L"folderpath=");
      const wchar_t* key = isFolder ? L"folderpath=" : L"filepath=";
      const wchar_t* rootKey = isFolder ? L"folderpathroot=" : L"filepathroot=";
      std::wstring root;
      // A missing root line does not swallow the line in its place.
      const bool rootGiven = lines.Next(&root) && StartsWith(root, rootKey);
      if (!rootGiven) lines.Back();
      if (root.find(L'\n') != std::wstring::npos && rootGiven)
        return LineProblem(ListLineIssue::kLoneLineFeed, lines.Number());
      items.push_back({isFolder, Without(line, key), rootGiven ? Without(root, rootKey) : L"", rootGiven});
    } else if (StartsWith(line, L"target=")) {
      outcome.target = Without(line, L"target=");
    } else if (StartsWith(line, L"method=")) {
      methodLine = line;
    } else if (StartsWith(line, L"filepathroot=") || StartsWith(line, L"folderpathroot=")) {
      return LineProblem(ListLineIssue::kStrayRoot, lines.Number());
    } else if (line[0] != L'#' && line[0] != L';' && !IsBlank(line, false)) {
      return LineProblem(ListLineIssue::kUnknownKey, lines.Number());
    }
  }
  if (!methodLine.empty()) {
    const std::wstring name = methodLine.substr(wcslen(L"method="));
    if (EqualsNoCase(name, L"zlib")) {
      archive.SetEntryMethod(format::EntryMethod::kZlib);
    } else if (EqualsNoCase(name, L"lzma")) {
      archive.SetEntryMethod(format::EntryMethod::kLzma);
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
      problem = archive.AddFolder(item.path, item.root, L"");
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

ListOutcome CheckListTarget(const PackageArchive& archive, const std::wstring& target) {
  ListOutcome outcome;
  outcome.target = target;
  std::wstring input;
  switch (archive.CheckTarget(target, &input)) {
    case TargetClash::kNone:
      return outcome;
    case TargetClash::kIsInput:
      outcome.problem = ListProblem::kTargetIsInput;
      break;
    case TargetClash::kInPackedFolder:
      outcome.problem = ListProblem::kTargetInFolder;
      break;
  }
  outcome.path = target;
  outcome.earlierPath = input;
  return outcome;
}

}  // namespace sfx
