#include "stub/stub_log.h"

#include <windows.h>

#include <vector>

namespace sfx {

bool StubLog::Create(const std::wstring& path) {
  // CREATE_NEW fails on any name that exists, a link included, so nothing is
  // ever written through it. Readers may look while the run goes on.
  file_.reset(CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file_.valid();
}

void StubLog::Line(const std::wstring& text) const {
  if (!file_) return;
  std::wstring line = text;
  for (wchar_t& c : line)
    if (c == L'\r' || c == L'\n') c = L' ';
  line += L"\r\n";
  // UTF-8 through the system, into a plain buffer: the library's narrow
  // string would bring its exception runtime into the stub.
  const int units = static_cast<int>(line.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return;
  std::vector<char> bytes(static_cast<size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, line.data(), units, bytes.data(), size, nullptr, nullptr);
  DWORD written = 0;
  // One write per line: what a reader sees is whole lines.
  WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(size), &written, nullptr);
}

}  // namespace sfx
