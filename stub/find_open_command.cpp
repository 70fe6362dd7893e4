#include "stub/find_open_command.h"

#include <cwctype>

#include "common/process_environment.h"
#include "common/text.h"
#include "common/unique_handle.h"

namespace sfx {

namespace {

// Program paths and argument buffers of a start hold 260 units.
constexpr size_t kMaxTextLength = 259;
// The registry texts are read into 260-byte buffers.
constexpr DWORD kRegistryBufferBytes = 260;

// The default value of `root\keyPath`, or false when the key or a string
// value is missing or does not fit the buffer.
bool ReadDefaultValue(HKEY root, const std::wstring& keyPath, std::wstring* text) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, keyPath.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
    return false;
  UniqueRegKey key(opened);
  wchar_t buffer[kRegistryBufferBytes / sizeof(wchar_t)];
  DWORD type = 0;
  DWORD bytes = kRegistryBufferBytes;
  if (RegQueryValueExW(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                       &bytes) != ERROR_SUCCESS) {
    return false;  // ERROR_MORE_DATA included: a cut command would name another program
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // The stored data need not carry its terminator.
  size_t units = bytes / sizeof(wchar_t);
  while (units > 0 && buffer[units - 1] == L'\0') --units;
  text->assign(buffer, units);
  return true;
}

std::wstring Lowered(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Splits the registered command into program and parameters; false when it
// has no program.
bool SplitCommand(const std::wstring& command, std::wstring* program, std::wstring* parameters) {
  if (!command.empty() && command[0] == L'"') {
    size_t close = command.find(L'"', 1);
    if (close == std::wstring::npos) return false;
    *program = command.substr(1, close - 1);
    *parameters = command.substr(close + 1);
  } else {
    size_t exe = Lowered(command).find(L".exe");
    if (exe == std::wstring::npos) return false;
    *program = command.substr(0, exe + 4);
    *parameters = command.substr(exe + 4);
    if (!parameters->empty() && (*parameters)[0] == L' ') parameters->erase(0, 1);
  }
  return !program->empty();
}

}  // namespace

OpenCommand FindOpenCommand(std::wstring* path, std::wstring* arguments, HKEY classesRoot) {
  arguments->clear();
  size_t dot = path->rfind(L'.');
  if (dot == std::wstring::npos) return OpenCommand::kDocumentItself;
  const std::wstring extension = path->substr(dot);
  for (const wchar_t* program : {L".exe", L".bat", L".com"}) {
    if (EqualsNoCase(extension, program)) return OpenCommand::kDocumentItself;
  }

  std::wstring fileClass;
  std::wstring command;
  if (!ReadDefaultValue(classesRoot, extension, &fileClass)) return OpenCommand::kDocumentItself;
  if (!ReadDefaultValue(classesRoot, fileClass + L"\\shell\\open\\command", &command))
    return OpenCommand::kDocumentItself;

  std::wstring program;
  std::wstring parameters;
  if (!SplitCommand(command, &program, &parameters)) return OpenCommand::kDocumentItself;

  const std::wstring systemRootName = L"%SystemRoot%";
  if (StartsWithNoCase(program, systemRootName)) {
    std::wstring systemRoot;
    if (!ReadEnvironment(L"SystemRoot", &systemRoot) || systemRoot.empty()) return OpenCommand::kDocumentItself;
    program.replace(0, systemRootName.size(), systemRoot);
  }

  if (parameters.find(L"\"%1\"") == std::wstring::npos) parameters = L"\"" + parameters + L"\"";
  size_t placeholder = parameters.find(L"%1");
  if (placeholder != std::wstring::npos)
    parameters.replace(placeholder, 2, *path);
  else
    parameters = L" " + *path;

  if (program.size() > kMaxTextLength || parameters.size() > kMaxTextLength)
    return OpenCommand::kTooLong;
  *path = program;
  *arguments = parameters;
  return OpenCommand::kAssociated;
}

}  // namespace sfx
