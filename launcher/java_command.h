// How the wizard is started: the runtime's windowless launcher and the
// argument text that names the wizard archive and its splash image.
#pragma once
#include <string>

#include "desktop/command_line.h"

namespace sfx {

// runtime home + "\bin\javaw.exe".
std::wstring JavaProgramPath(const std::wstring& runtimeHome);

// Writes the Java argument text into `out`:
//   -splash:"<splash>" -jar "<archive>"<extra>   when `splash` is not empty,
//   -jar "<archive>"<extra>                       otherwise,
// where `extra` is the launcher's own arguments as QuoteExtraArguments gives
// them. False, with `out` untouched, when the text would exceed
// kCommandLineUnits - 1 characters: Java is then not started at all rather
// than with a cut archive path or arguments.
bool BuildJavaArguments(const std::wstring& splash, const std::wstring& archive,
                        const std::wstring& extra, CommandLineBuffer& out);

}  // namespace sfx
