// The builder's list file: where it is, how it is read, and how its lines
// fill a PackageArchive. No window code: sfxbuild turns the problems into its
// messages, sfxpack prints them.
//
// Format: UTF-8 (a byte-order mark at the start is skipped); lines end with
// CR (an LF right after it is skipped, an LF alone does not end a line); the
// first empty line ends the list. Keys at the very start of a line:
//   filepath=<file>        next line: filepathroot=<folder entry names start below>
//   folderpath=<folder>    next line: folderpathroot=<folder>
//   target=<package path>  the last one wins
//   method=zlib|lzma       how entries are compressed (any case; the last one
//                          wins; zlib when absent)
// "&amp;" anywhere stands for "&". Lines starting with "#" or ";" are
// comments, lines of blanks are nothing.
// A list this reading would cut short or misread is refused, never
// reinterpreted (ListLineIssue): every list accepted means what it always
// meant.
#pragma once
#include <cstddef>
#include <string>

#include "engine/package_archive.h"

namespace sfx {

struct BuilderPaths {
  std::wstring programPath;
  std::wstring builderFolder;  // up to, not including, the last backslash
  std::wstring listFilePath;   // up to and including the last ".", then "txt"
};
BuilderPaths DeriveBuilderPaths(const std::wstring& programPath);

enum class ListFileStatus {
  kRead,         // text holds the decoded list
  kMissing,      // no such file: the builder's message 5
  kReadError,    // there but unreadable, or open, length or read failed: message 3
  kOutOfMemory,  // no room for the file's bytes: message 4
};

// Reads and decodes the list file whole (any length that fits in memory).
// `*notUtf8Line` (when given) as for DecodeListBytes.
ListFileStatus ReadListFile(const std::wstring& path, std::wstring* text, int* notUtf8Line = nullptr);
// The list text of a list file's bytes, as ReadListFile decodes them (for a
// list that comes from elsewhere, such as standard input). `*notUtf8Line`
// (when given) receives 0, or the line of the first byte that is no UTF-8
// text: a sequence that is not UTF-8 (UTF-16 or a legacy code page, for
// instance), or a zero byte with text after it, which would end the list.
std::wstring DecodeListBytes(const char* bytes, size_t size, int* notUtf8Line = nullptr);

// Why a list cannot be packed as it stands. A package holds every listed
// file or is not built at all.
enum class ListProblem {
  kNone,
  kUnreadableFile,  // a listed file or folder is missing or cannot be read
  kRefusedName,     // an entry name that may not be written (IsSafeEntryName) or is too long
  kTooManyFiles,    // more than 512 files
  kFileTooLarge,    // a file of 2 GiB or more
  kBadRoot,         // the root line is missing, or not a leading folder of its path
  kUnknownMethod,   // a method= line names no method this builder has (path: the line)
  kNameClash,       // two different files would have the same name, ignoring case
  kListLine,        // a line cannot be read as written (line, lineIssue)
  kTargetIsInput,   // the target (path) is a listed file (earlierPath), by any path to it
  kTargetInFolder,  // the target (path) lies in a listed folder (earlierPath)
  kFolderLoop,      // a link in a listed folder leads to a folder above it (path)
};

// Why a line of the list cannot be read as written.
enum class ListLineIssue {
  kNone,
  kUnknownKey,        // a line that starts with no key (and is no comment)
  kStrayRoot,         // a root line that follows no filepath= or folderpath= line
  kLoneLineFeed,      // a line feed without a carriage return before it
  kTextAfterLastLine, // text after the last carriage return
  kLinesAfterEnd,     // text after the blank line that ends the list
  kNotUtf8,           // bytes that are no UTF-8 text
};

struct ListOutcome {
  std::wstring target;  // empty when the list names none
  ListProblem problem = ListProblem::kNone;
  std::wstring path;    // the file or folder the problem is about
  std::wstring earlierPath;  // kNameClash: the file listed before `path` under that name
  int line = 0;              // kListLine: the line, counted from 1
  ListLineIssue lineIssue = ListLineIssue::kNone;
};

// Applies the list text to `archive`: its entry method, and every file of
// every "filepath=" and "folderpath=" line, in list order. Stops at the
// first problem; a line problem (or `notUtf8Line`, from the decoding) comes
// before anything is added.
ListOutcome ApplyListText(const std::wstring& text, PackageArchive& archive, int notUtf8Line = 0);

// kTargetIsInput or kTargetInFolder when writing `target` would replace an
// input or put the package where a later build packs it
// (PackageArchive::CheckTarget); kNone otherwise.
ListOutcome CheckListTarget(const PackageArchive& archive, const std::wstring& target);

}  // namespace sfx
