// Console output for the host tool: UTF-8 text, and a progress bar drawn on
// standard error only when it is a terminal.
#pragma once
#include <cstdint>
#include <string>

namespace sfx::pack {

// One line of text to standard output or standard error, with a newline.
// Control characters in it (C0, DEL, C1: a name from a package may hold them)
// and the text-direction controls (U+061C, U+200E/F, U+202A to U+202E,
// U+2066 to U+2069) are shown as "<U+001B>" and the like, so no text reaches
// the terminal as an escape sequence, a line break of its own, or a name
// that reads reversed.
void Print(const std::wstring& text);
void PrintError(const std::wstring& text);
// This tool's own text of several lines (the usage), its line breaks kept.
void PrintOwnLines(const std::wstring& text, bool toError);
void PrintUtf8(const std::string& bytes);   // to standard output as they are
// `text` with its control and direction characters shown as Print shows them.
std::wstring EscapeControls(const std::wstring& text);
void SetBinaryStandardInput();              // no CR-LF translation on Windows

class ProgressBar {
 public:
  ProgressBar(const std::wstring& label, int64_t total);
  ~ProgressBar();  // clears the bar's line
  void Update(int64_t done);

 private:
  std::wstring label_;
  int64_t total_;
  int lastPercent_ = -1;
  bool enabled_;
};

}  // namespace sfx::pack
