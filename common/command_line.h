// The program's own path as its command line gives it (sfxbuild and sfxstub
// take nothing else from their command lines).
#pragma once
#include <string>

namespace sfx {

// The quoted part when the line starts with a double quote (up to the next
// quote, or the end), else the text up to the first blank, else up to the
// first tab, else the whole line.
std::wstring ProgramPathFromCommandLine(const std::wstring& commandLine);

// The rest of the line after the program path that ProgramPathFromCommandLine
// reads: after its closing quote, or from the blank or tab that ended it;
// empty when nothing follows.
std::wstring ArgumentsAfterProgramPath(const std::wstring& commandLine);

}  // namespace sfx
