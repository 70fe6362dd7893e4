#include <gtest/gtest.h>

#include <string>

#include "tools/sfxpack/json_writer.h"

namespace sfx::pack {
namespace {

std::wstring FromUnits(std::u16string units) {
  std::wstring text;
  for (char16_t u : units) text.push_back(static_cast<wchar_t>(u));
  return text;
}

// Entry names are UTF-16 and come from packages that may be hostile: every
// one must come out as a JSON string that parses back to the same name.
TEST(JsonWriterTest, StringsAreEscapedAndUtf8) {
  static const struct {
    std::wstring text;
    const char* json;
  } kCases[] = {
      {L"plain.txt", "\"plain.txt\""},
      {L"say \"hi\"\\dir", "\"say \\\"hi\\\"\\\\dir\""},
      {L"tab\there\nline\x01\x1f", "\"tab\\u0009here\\u000Aline\\u0001\\u001F\""},
      {L"\u00e4\u20ac", "\"\xC3\xA4\xE2\x82\xAC\""},
      {L"\x7f/", "\"\x7f/\""},
      {L"", "\"\""},
  };
  for (const auto& c : kCases) EXPECT_EQ(JsonString(c.text), c.json);
}

TEST(JsonWriterTest, SurrogatePairsJoinAndLoneSurrogatesStayVisible) {
  // U+1F600 as its pair, then a lone high and a lone low surrogate.
  EXPECT_EQ(JsonString(FromUnits(u"a\xD83D\xDE00z")), "\"a\xF0\x9F\x98\x80z\"");
  EXPECT_EQ(JsonString(FromUnits(u"\xD83Dx\xDE00")), "\"\\uD83Dx\\uDE00\"");
}

TEST(JsonWriterTest, NestingCommasAndEmptyContainers) {
  JsonWriter json;
  json.BeginObject();
  json.Key("a").Number(-1);
  json.Key("b").BeginArray().Bool(true).Null().BeginObject().EndObject().EndArray();
  json.Key("c").BeginArray().EndArray();
  json.Key("d").String(L"x");
  json.EndObject();
  EXPECT_EQ(json.Text(),
            "{\n  \"a\": -1,\n  \"b\": [\n    true,\n    null,\n    {}\n  ],\n  \"c\": [],\n"
            "  \"d\": \"x\"\n}\n");
}

}  // namespace
}  // namespace sfx::pack
