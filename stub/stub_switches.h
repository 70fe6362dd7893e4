// The switches a package takes on its command line, for deployment tools and
// scripts. Words follow the Windows conventions: separated by blanks or tabs,
// double quotes group blanks, a switch begins with '/' or '-', and its name
// is matched ignoring case:
//
//   /S             unattended: no window of any kind; the outcome is the exit code
//   /LOG=<file>    one line per step into <file>, which must not exist yet
//   /D=<folder>    the unpack folder, as if typed into the unpack dialog
//   /X=<folder>    unpack only, into a new folder below <folder>; start nothing
//   -- <text>      <text> (the rest of the line, as given) follows the setup
//   /ARGS=<text>   program's path on its command line
//
// A line without switches gives a run exactly like one without a command line.
#pragma once
#include <string>

namespace sfx {

struct StubSwitches {
  bool silent = false;
  std::wstring logFile;
  std::wstring unpackFolder;   // /D
  std::wstring extractFolder;  // /X
  bool hasSetupArguments = false;
  std::wstring setupArguments;  // the rest of the line after "--" or "/ARGS="
  // The first word that is no switch the package knows, has no value where
  // one is needed, repeats a switch, or combines /X with /D or with setup
  // arguments; empty when every word was understood.
  std::wstring badSwitch;

  bool ok() const { return badSwitch.empty(); }
  bool extractOnly() const { return !extractFolder.empty(); }
  // The folder the command line chose (/D or /X); empty: the stub proposes one.
  const std::wstring& chosenFolder() const {
    return extractOnly() ? extractFolder : unpackFolder;
  }
};

// The switches as message 23 lists them, one a line: the same in every
// language, as they are typed.
constexpr wchar_t kSwitchList[] =
    L"/S\n/LOG=<file>\n/D=<folder>\n/X=<folder>\n-- <arguments>  |  /ARGS=<arguments>";

// The text after the program path in `commandLine`. A line that begins
// with `modulePath` itself, unquoted (a caller may start a program in a
// folder with blanks without quotes), loses that whole path; otherwise the
// path ends as ProgramPathFromCommandLine reads it.
std::wstring TextAfterProgramPath(const std::wstring& commandLine, const std::wstring& modulePath);

// Reads `arguments`, the command line after the program path
// (ArgumentsAfterProgramPath). "--" and "/ARGS=" end the switches: what
// follows is taken unchanged, quotes and all (with "--", from its first
// non-blank character). A bad word does not end the reading, so that /S later
// on the line still keeps the run silent.
StubSwitches ParseStubSwitches(const std::wstring& arguments);

}  // namespace sfx
