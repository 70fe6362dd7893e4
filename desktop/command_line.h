// The command line of a started program: the program path in double quotes,
// one blank and the arguments, in one fixed buffer.
#pragma once
#include <windows.h>

#include <cstddef>

namespace sfx {

// Units of the buffer that holds a joined command line, terminator included.
constexpr size_t kCommandLineUnits = 260;
using CommandLineBuffer = wchar_t[kCommandLineUnits];

// Joins `"program" arguments` into `out`. Returns false and leaves `out`
// untouched when the result would exceed kCommandLineUnits - 1 characters or
// `arguments` is not terminated within kCommandLineUnits units: a cut line
// would name a different program or arguments. `arguments` may be `out`.
bool JoinCommandLine(const wchar_t* program, const wchar_t* arguments, CommandLineBuffer& out);

}  // namespace sfx
