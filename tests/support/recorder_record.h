// The record that tools/recorder writes about how it was started: UTF-8
// "key=value" lines (see tools/recorder/recorder.cpp).
#pragma once
#include <map>
#include <string>

namespace sfx::test {

// Keys to values; a line without "=" (a variable that was not set) is left
// out. Empty when the file does not exist or cannot be read.
using Record = std::map<std::wstring, std::wstring>;
Record ReadRecord(const std::wstring& path);

}  // namespace sfx::test
