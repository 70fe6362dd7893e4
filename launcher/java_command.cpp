/*
 * Composes the path and argument text for starting Java, quoting file names but escaping nothing.
 */
#include "launcher/java_command.h"

#include <cwchar>

namespace sfx {

std::wstring JavaProgramPath(const std::wstring& runtimeHome) {
  return runtimeHome + L"\\bin\\javaw.exe";
}

bool BuildJavaArguments(const std::wstring& splash, const std::wstring& archive,
                        const std::wstring& extra, CommandLineBuffer& out) {
  std::wstring text;
  if (!splash.empty()) text = L"-splash:\"" + splash + L"\" ";
  text += L"-jar \"" + archive + L"\"" + extra;
  // One unit is reserved for the terminator, which the copy of size() + 1 units includes.
  if (text.size() > kCommandLineUnits - 1) return false;
  wmemcpy(out, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace sfx
