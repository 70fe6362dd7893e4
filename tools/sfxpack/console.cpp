#include "tools/sfxpack/console.h"

#include <algorithm>
#include <cstdio>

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

void Print(const std::wstring& text) {
  std::string bytes = WideToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fputc('\n', stdout);
}

void PrintUtf8(const std::string& bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

void SetBinaryStandardInput() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
}

void PrintError(const std::wstring& text) {
  std::string bytes = WideToUtf8(L"sfxpack: " + text);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fputc('\n', stderr);
}

ProgressBar::ProgressBar(const std::wstring& label, int64_t total)
    : label_(label), total_(total), enabled_(isatty(fileno(stderr)) != 0) {}

ProgressBar::~ProgressBar() {
  if (enabled_ && lastPercent_ >= 0) std::fputs("\r\033[K", stderr);
}

void ProgressBar::Update(int64_t done) {
  if (!enabled_) return;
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
