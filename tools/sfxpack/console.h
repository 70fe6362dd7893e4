// Console output for the host tool: UTF-8 text, and a progress bar drawn on
// standard error only when it is a terminal.
#pragma once
#include <cstdint>
#include <string>

namespace sfx::pack {

void Print(const std::wstring& text);       // to standard output, with a newline
void PrintError(const std::wstring& text);  // to standard error, with a newline
void PrintUtf8(const std::string& bytes);   // to standard output as they are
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
