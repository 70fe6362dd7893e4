/*
 * Builds a JSON document by appending to one string. Keys and values first pass through
 * BeforeValue, which places the comma, line break and indent from a stack holding one flag per
 * open object or array. Begin calls push a flag and Close pops it without testing for an empty
 * stack, so each End call needs its matching Begin.
 */
#include "tools/sfxpack/json_writer.h"

#include <cstdio>

#include "common/text.h"

namespace sfx::pack {

namespace {

void AppendEscape(std::string& out, uint32_t unit) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
  out += escape;
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u < 0xDC00; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u < 0xE000; }

}  // namespace

std::string JsonString(const std::wstring& text) {
  const std::u16string units = ToUtf16(text);
  std::string out = "\"";
  size_t plainStart = 0;  // units from here on go out as UTF-8 as they are
  auto flush = [&](size_t end) {
    out += WideToUtf8(FromUtf16(units.data() + plainStart, end - plainStart));
  };
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (IsHigh(u) && i + 1 < units.size() && IsLow(units[i + 1])) {
      ++i;  // a whole pair is plain text
      continue;
    }
    const bool quoted = u == u'"' || u == u'\\';
    if (!quoted && u >= 0x20 && !IsHigh(u) && !IsLow(u)) continue;
    // The plain run before this unit goes out first, then the escape, and the next run starts
    // behind it. For a"b that gives a, then \", then b from the last flush.
    flush(i);
    plainStart = i + 1;
    if (quoted) {
      out.push_back('\\');
      out.push_back(static_cast<char>(u));
    } else {
      AppendEscape(out, u);
    }
  }
  flush(units.size());
  out.push_back('"');
  return out;
}

// A value that follows its key gets no separator, because Key has already placed it. A top-level
// value gets none either. Otherwise the first member sets the flag and later ones see it and add a
// comma; at depth 2 the indent is 4 blanks.
void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (hasMembers_.empty()) return;
  if (hasMembers_.back()) out_ += ",";
  hasMembers_.back() = true;
  out_ += "\n" + std::string(2 * hasMembers_.size(), ' ');
}

JsonWriter& JsonWriter::Key(const char* key) {
  BeforeValue();
  out_ += JsonString(Utf8ToWide(key, std::char_traits<char>::length(key))) + ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  out_ += "{";
  hasMembers_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_ += "[";
  hasMembers_.push_back(false);
  return *this;
}

// An empty object or array closes on the same line, as {} or []. The indent is computed after the
// pop, so the bracket lines up with the line that opened it.
void JsonWriter::Close(char bracket) {
  const bool any = hasMembers_.back();
  hasMembers_.pop_back();
  if (any) out_ += "\n" + std::string(2 * hasMembers_.size(), ' ');
  out_.push_back(bracket);
}

JsonWriter& JsonWriter::EndObject() {
  Close('}');
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  Close(']');
  return *this;
}

JsonWriter& JsonWriter::String(const std::wstring& text) {
  BeforeValue();
  out_ += JsonString(text);
  return *this;
}

JsonWriter& JsonWriter::Number(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

}  // namespace sfx::pack
