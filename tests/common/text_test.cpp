#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

namespace sfx {
namespace {

// One answer on every platform. The system's own folding disagrees with the
// upcase table on several rows: glibc's towupper folds only ASCII in the C
// locale and folds Deseret in a UTF-8 one; Windows' CompareStringOrdinal does
// not fold the micro sign and does fold alpha with ypogegrammeni.
TEST(TextTest, EqualsNoCaseFoldsByTheUpcaseTable) {
  static const struct {
    const wchar_t* a;
    const wchar_t* b;
    bool equal;
  } kCases[] = {
      {L"Setup.EXE", L"setup.exe", true},
      {L"\u00e9.txt", L"\u00c9.txt", true},  // e acute
      {L"\u0434.txt", L"\u0414.txt", true},  // Cyrillic de
      {L"\u00df", L"SS", false},             // sharp s: no one-unit uppercase
      {L"a", L"a ", false},
      {L"", L"", true},
      {L"\U00010428", L"\U00010400", false},  // Deseret long i
      {L"\u00b5", L"\u039c", true},           // micro sign, capital mu
      {L"\u1f80", L"\u1f88", false},          // alpha with psili and ypogegrammeni
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << WideToUtf8(c.a) << " " << WideToUtf8(c.b);
    EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal) << WideToUtf8(c.b) << " " << WideToUtf8(c.a);
  }
}

// Compared as UTF-16 units, so that the same row holds where wchar_t has 16
// bits and where it has 32.
TEST(TextTest, Utf8ToWideDecodesAndReplacesMalformedSequences) {
  static const struct {
    const char* what;
    std::string bytes;
    std::u16string units;
  } kCases[] = {
      {"ASCII", "a.txt", u"a.txt"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x90\x90\xA8", u"\u00e9\u20ac\U00010428"},
      {"a zero byte is a character", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"a lone continuation byte", "a\x80z", u"a\ufffdz"},
      {"a lead byte cut short by the end", "a\xE2\x82", u"a\ufffd"},
      {"a lead byte cut short by ASCII", "\xE2\x82z", u"\ufffdz"},
      {"an overlong slash", "\xC0\xAF", u"\ufffd"},
      {"an overlong three-byte form", "\xE0\x80\x80", u"\ufffd"},
      {"an encoded surrogate", "\xED\xA0\x80", u"\ufffd"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\ufffd"},
      {"a byte no sequence starts with", "\xFF" "a", u"\ufffda"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ToUtf16(Utf8ToWide(c.bytes.data(), c.bytes.size())), c.units) << c.what;
}

// Text made from UTF-16 units, so that surrogates are the same units on both
// platforms; a surrogate without its partner has no UTF-8 form.
TEST(TextTest, WideToUtf8JoinsPairsAndReplacesLoneSurrogates) {
  static const struct {
    const char* what;
    std::u16string units;
    std::string bytes;
  } kCases[] = {
      {"one to three bytes", u"a\u00e9\u20ac", "a\xC3\xA9\xE2\x82\xAC"},
      {"a pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"a lone high surrogate", std::u16string{0xD83D, u'x'}, "\xEF\xBF\xBDx"},
      {"a lone low surrogate at the end", std::u16string{u'x', 0xDE00}, "x\xEF\xBF\xBD"},
      {"a pair the wrong way round", std::u16string{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : kCases) {
    const std::wstring text = FromUtf16(c.units.data(), c.units.size());
    EXPECT_EQ(WideToUtf8(text), c.bytes) << c.what;
  }
}

}  // namespace
}  // namespace sfx
