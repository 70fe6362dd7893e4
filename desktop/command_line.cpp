#include "desktop/command_line.h"

#include <cwchar>

namespace sfx {

bool JoinCommandLine(const wchar_t* program, const wchar_t* arguments, CommandLineBuffer& out) {
  const size_t argumentsLength = wcsnlen(arguments, kCommandLineUnits);
  const size_t programLength = wcsnlen(program, kCommandLineUnits);
  if (argumentsLength == kCommandLineUnits || programLength == kCommandLineUnits) return false;
  const size_t total = programLength + 3 + argumentsLength;  // two quotes and the blank
  if (total > kCommandLineUnits - 1) return false;

  // Built aside first, since the arguments may live in `out` itself.
  CommandLineBuffer joined;
  size_t at = 0;
  joined[at++] = L'"';
  wmemcpy(joined + at, program, programLength);
  at += programLength;
  joined[at++] = L'"';
  joined[at++] = L' ';
  wmemcpy(joined + at, arguments, argumentsLength);
  at += argumentsLength;
  joined[at] = L'\0';
  wmemcpy(out, joined, at + 1);
  return true;
}

}  // namespace sfx
