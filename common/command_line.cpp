/*
 * Splits a command line into program path and remainder; both functions must find the same end, or
 * the two parts would overlap or lose text.
 */
#include "common/command_line.h"

namespace sfx {

std::wstring ProgramPathFromCommandLine(const std::wstring& commandLine) {
  if (!commandLine.empty() && commandLine[0] == L'"') {
    size_t close = commandLine.find(L'"', 1);
    // For "ab" in quotes, close is 3, so 2 characters are taken from index 1.
    return commandLine.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
  }
  size_t end = commandLine.find(L' ');
  if (end == std::wstring::npos) end = commandLine.find(L'\t');
  return commandLine.substr(0, end);
}

std::wstring ArgumentsAfterProgramPath(const std::wstring& commandLine) {
  size_t end;
  if (!commandLine.empty() && commandLine[0] == L'"') {
    end = commandLine.find(L'"', 1);
    if (end != std::wstring::npos) ++end;
  } else {
    end = commandLine.find(L' ');
    if (end == std::wstring::npos) end = commandLine.find(L'\t');
  }
  // The separating blank or tab stays at the front of the result.
  return end == std::wstring::npos ? std::wstring() : commandLine.substr(end);
}

}  // namespace sfx
