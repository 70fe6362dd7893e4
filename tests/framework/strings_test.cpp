/*
 * Compares replaced, loaded and formatted texts with exact expected strings. Only %1 to %3 count
 * as placeholders here; other percent signs pass through unchanged.
 */
#include <gtest/gtest.h>

#include "framework/strings.h"

namespace sfx {
namespace {

TEST(StringsTest, ReplacePlaceholders) {
  const struct {
    const wchar_t* text;
    const wchar_t* expected;
  } kCases[] = {
      {L"Missing file: \"%1\"!", L"Missing file: \"A\"!"},
      {L"%1 and %1 again", L"A and A again"},
      {L"%3%2%1", L"CBA"},
      {L"no placeholders", L"no placeholders"},
      {L"100% done, %4 and %0 stay, %", L"100% done, %4 and %0 stay, %"},
      {L"%%1", L"%A"},
      {L"", L""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ReplacePlaceholders(c.text, L"A", L"B", L"C"), c.expected) << c.text;
}

TEST(StringsTest, InsertedArgumentsAreNotExpandedAgain) {
  EXPECT_EQ(ReplacePlaceholders(L"%1|%2", L"has %2 inside", L"x"), L"has %2 inside|x");
  // A placeholder in range whose argument was not given becomes empty text, unlike %4 above, which
  // stays as written.
  EXPECT_EQ(ReplacePlaceholders(L"[%2]", L"only first"), L"[]");
}

TEST(StringsTest, LoadsWholeTextsAndFormatsThem) {
  std::wstring longText = LoadStringResource(10);
  EXPECT_EQ(longText.size(), 6u * 63 + 3);
  EXPECT_EQ(longText.substr(longText.size() - 4), L"-end");
  // An identifier without a string yields empty text rather than an error.
  EXPECT_EQ(LoadStringResource(9999), L"");
  EXPECT_EQ(LoadFormattedString(11, L"C:\\a b", L"D:\\"), L"Copy \"C:\\a b\" to \"D:\\\" (C:\\a b)?");
}

}  // namespace
}  // namespace sfx
