/*
 * Sends the tool's text to the C streams as UTF-8. Print and PrintError escape control characters
 * before WriteLine adds the newline, while PrintOwnLines and PrintUtf8 skip the escaping, so text
 * passed to them keeps its line breaks. The progress bar redraws a single line on standard error
 * by returning to its start, and does so only when the percentage changes.
 */
#include "tools/sfxpack/console.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

#include "common/text.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace sfx::pack {

namespace {

bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The marks and embeddings that change the direction text is shown in: a
// name "report<U+202E>txt.exe" would read "reportexe.txt" on a terminal.
bool IsDirectionControl(wchar_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void WriteLine(const std::wstring& text, std::FILE* stream) {
  std::string bytes = WideToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fputc('\n', stream);
}

}  // namespace

std::wstring EscapeControls(const std::wstring& text) {
  std::wstring shown;
  shown.reserve(text.size());
  for (wchar_t c : text) {
    if (!IsControl(c) && !IsDirectionControl(c)) {
      shown += c;
      continue;
    }
    wchar_t code[16];
    // ESC (0x1B) becomes "<U+001B>". Even eight hex digits would need 13 units with the
    // terminator, so 16 are enough.
    swprintf(code, 16, L"<U+%04X>", static_cast<unsigned>(c));
    shown += code;
  }
  return shown;
}

void Print(const std::wstring& text) { WriteLine(EscapeControls(text), stdout); }

void PrintOwnLines(const std::wstring& text, bool toError) {
  WriteLine(toError ? L"sfxpack: " + text : text, toError ? stderr : stdout);
}

void PrintUtf8(const std::string& bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

void SetBinaryStandardInput() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
}

void PrintError(const std::wstring& text) { WriteLine(L"sfxpack: " + EscapeControls(text), stderr); }

ProgressBar::ProgressBar(const std::wstring& label, int64_t total)
    : label_(label), total_(total), enabled_(isatty(fileno(stderr)) != 0) {}

ProgressBar::~ProgressBar() {
  // lastPercent_ stays -1 until the first draw, so a bar that was never shown sends no escape
  // sequence.
  if (enabled_ && lastPercent_ >= 0) std::fputs("\r\033[K", stderr);
}

void ProgressBar::Update(int64_t done) {
  if (!enabled_) return;
  // A total of zero or less counts as complete, which avoids dividing by zero, and `done` is
  // capped at the total. With 50 of 200 bytes the result is 25 percent: 10 '#' and 30 '.'.
  int percent = total_ <= 0 ? 100 : static_cast<int>(std::min<int64_t>(done, total_) * 100 / total_);
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  constexpr int kWidth = 40;
  std::string bar(static_cast<size_t>(percent * kWidth / 100), '#');
  bar.resize(kWidth, '.');
  std::fprintf(stderr, "\r%s [%s] %3d%%", WideToUtf8(label_).c_str(), bar.c_str(), percent);
  std::fflush(stderr);
}

}  // namespace sfx::pack
