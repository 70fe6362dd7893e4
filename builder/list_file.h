// The builder's list file: where it is, how it is read, and how its lines
// fill a PackageArchive. No window code: the builder turns the errors into its
// messages, and the host tools share the parser.
//
// Format: UTF-8 without byte-order mark; lines end with CR (an LF right after
// it is skipped, an LF alone does not end a line); the first empty line ends
// the list. Keys at the very start of a line:
//   filepath=<file>        next line: filepathroot=<folder entry names start below>
//   folderpath=<folder>    next line: folderpathroot=<folder>
//   target=<package path>  the last one wins
// "&amp;" anywhere stands for "&".
#pragma once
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

// Applies the list text to `archive` and returns the target path (empty when
// the list names none).
std::wstring ApplyListText(const std::wstring& text, PackageArchive& archive);

}  // namespace sfx
