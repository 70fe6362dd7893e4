// A small JSON writer for sfxpack's --json output: UTF-8, two-space indent,
// commas and nesting kept by the writer. Strings are UTF-16 names (wide text):
// quote, backslash and control characters are escaped, control characters as
// \uXXXX; a surrogate pair becomes one UTF-8 sequence, a lone surrogate (a name
// Windows allows but UTF-8 cannot hold) stays visible as \uXXXX.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sfx::pack {

// The JSON string literal, quotes included, for `text`.
std::string JsonString(const std::wstring& text);

class JsonWriter {
 public:
  // Inside an object, give the member's key first; inside an array, none.
  JsonWriter& Key(const char* key);
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& String(const std::wstring& text);
  JsonWriter& Number(int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  // The document, with a final newline.
  std::string Text() const { return out_ + "\n"; }

 private:
  void BeforeValue();
  void Close(char bracket);

  std::string out_;
  std::vector<bool> hasMembers_;  // one per open object or array
  bool afterKey_ = false;
};

}  // namespace sfx::pack
