// WideToUtf8 for Windows, apart from text.cpp: the only narrow std::string
// in the Windows code, so that programs that never call it link none of the
// library's narrow string code.
#include <windows.h>

#include "common/text.h"

namespace sfx {

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                              0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace sfx
