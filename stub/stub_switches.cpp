#include "stub/stub_switches.h"

#include "common/command_line.h"
#include "common/upcase.h"

namespace sfx {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; }

// Whether `text` begins with `prefix` (upper case ASCII), ignoring case.
bool StartsWithName(const std::wstring& text, size_t at, const wchar_t* prefix) {
  for (size_t i = 0; prefix[i] != L'\0'; ++i)
    if (at + i >= text.size() || AsciiUpper(text[at + i]) != prefix[i]) return false;
  return true;
}

struct Word {
  std::wstring value;  // with quotes and escapes resolved
  size_t start = 0;    // where it begins in the line
  size_t end = 0;      // one past its last character in the line
};

// The next word at or after `at`, by the C runtime's rules: 2n backslashes
// before a quote give n backslashes and the quote groups; 2n+1 give n and a
// literal quote; "" inside quotes is a literal quote. False at the end.
bool NextWord(const std::wstring& line, size_t at, Word* word) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at >= line.size()) return false;
  word->value.clear();
  word->start = at;
  bool quoted = false;
  while (at < line.size() && (quoted || !IsBlank(line[at]))) {
    size_t slashes = 0;
    while (at < line.size() && line[at] == L'\\') ++slashes, ++at;
    if (at < line.size() && line[at] == L'"') {
      word->value.append(slashes / 2, L'\\');
      if (slashes % 2 == 1) {
        word->value += L'"';
      } else if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
        word->value += L'"';
        ++at;
      } else {
        quoted = !quoted;
      }
      ++at;
    } else {
      word->value.append(slashes, L'\\');
      if (slashes == 0 && at < line.size()) word->value += line[at++];
    }
  }
  word->end = at;
  return true;
}

}  // namespace

std::wstring TextAfterProgramPath(const std::wstring& commandLine, const std::wstring& modulePath) {
  const size_t length = modulePath.size();
  bool samePath = length > 0 && commandLine.size() >= length &&
                  (commandLine.size() == length || IsBlank(commandLine[length]));
  for (size_t i = 0; samePath && i < length; ++i)
    samePath = UpcaseUnit(static_cast<char16_t>(commandLine[i])) ==
               UpcaseUnit(static_cast<char16_t>(modulePath[i]));
  return samePath ? commandLine.substr(length) : ArgumentsAfterProgramPath(commandLine);
}

StubSwitches ParseStubSwitches(const std::wstring& arguments) {
  StubSwitches switches;
  auto refuse = [&switches](const std::wstring& word) {
    if (switches.badSwitch.empty()) switches.badSwitch = word;
  };
  // A switch with a value: refused when empty or given twice.
  auto take = [&refuse](const Word& word, size_t nameLength, std::wstring* into) {
    const std::wstring value = word.value.substr(nameLength);
    if (value.empty() || !into->empty()) return refuse(word.value);
    *into = value;
  };

  Word word;
  size_t at = 0;
  bool silentSeen = false;
  while (NextWord(arguments, at, &word)) {
    at = word.end;
    const std::wstring& value = word.value;
    const bool isSwitch = value.size() >= 2 && (value[0] == L'/' || value[0] == L'-');
    if (!isSwitch) {
      refuse(value);
    } else if (arguments.compare(word.start, word.end - word.start, L"--") == 0) {
      size_t rest = word.end;
      while (rest < arguments.size() && IsBlank(arguments[rest])) ++rest;
      switches.hasSetupArguments = true;
      switches.setupArguments = arguments.substr(rest);
      break;
    } else if (StartsWithName(value, 1, L"ARGS=")) {
      // Taken from the line itself, so that quotes arrive as given; a quote
      // before the switch would leave an unbalanced one in the text.
      if (arguments[word.start] != value[0]) {
        refuse(value);
        break;
      }
      switches.hasSetupArguments = true;
      switches.setupArguments = arguments.substr(word.start + 6);
      break;
    } else if (value.size() == 2 && AsciiUpper(value[1]) == L'S') {
      if (silentSeen) refuse(value);
      silentSeen = true;
    } else if (StartsWithName(value, 1, L"LOG=")) {
      take(word, 5, &switches.logFile);
    } else if (StartsWithName(value, 1, L"D=")) {
      take(word, 3, &switches.unpackFolder);
    } else if (StartsWithName(value, 1, L"X=")) {
      take(word, 3, &switches.extractFolder);
    } else {
      refuse(value);
    }
  }
  switches.silent = silentSeen;
  // Unpacking only starts nothing: a second folder or arguments for the
  // setup program say the caller meant something else.
  if (switches.extractOnly() && !switches.unpackFolder.empty()) refuse(L"/D=" + switches.unpackFolder);
  if (switches.extractOnly() && switches.hasSetupArguments) refuse(L"/X=" + switches.extractFolder);
  return switches;
}

}  // namespace sfx
