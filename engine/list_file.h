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
// "&amp;" anywhere stands for "&".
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
  kMissing,      // no read permission: the builder's message 5
  kReadError,    // open, length or read failed: message 3
  kOutOfMemory,  // no room for the file's bytes: message 4
};

// Reads and decodes the list file whole (any length that fits in memory).
ListFileStatus ReadListFile(const std::wstring& path, std::wstring* text);
// The list text of a list file's bytes, as ReadListFile decodes them (for a
// list that comes from elsewhere, such as standard input).
std::wstring DecodeListBytes(const char* bytes, size_t size);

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
};

struct ListOutcome {
  std::wstring target;  // empty when the list names none
  ListProblem problem = ListProblem::kNone;
  std::wstring path;    // the file or folder the problem is about
  std::wstring earlierPath;  // kNameClash: the file listed before `path` under that name
};

// Applies the list text to `archive`: its entry method, and every file of
// every "filepath=" and "folderpath=" line, in list order; a folder walk
// leaves out the target itself. Stops at the first problem. `method`, when
// given, takes the place of the list's method line (a command line's choice).
ListOutcome ApplyListText(const std::wstring& text, PackageArchive& archive,
                          const format::EntryMethod* method = nullptr);

}  // namespace sfx
