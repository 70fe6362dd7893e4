#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "common/upcase.h"

namespace sfx {
namespace {

TEST(UpcaseTest, UnitsMapToTheirSimpleUppercase) {
  static constexpr struct {
    char16_t unit;
    char16_t upper;
  } kCases[] = {
      {u'a', u'A'},     {u'z', u'Z'},     {u'A', u'A'},     {u'_', u'_'},     {u'0', u'0'},
      {0x00E4, 0x00C4},  // a with diaeresis
      {0x00F7, 0x00F7},  // division sign sits inside the Latin-1 letters
      {0x00DF, 0x00DF},  // sharp s has no one-unit uppercase
      {0x00FF, 0x0178},  // y with diaeresis leaves Latin-1
      {0x0101, 0x0100}, {0x0100, 0x0100},  // alternating pairs
      {0x03C2, 0x03A3},  // final sigma
      {0x0451, 0x0401}, {0x044F, 0x042F},  // Cyrillic
      {0xFF41, 0xFF21},  // fullwidth a
      {0xD83D, 0xD83D},  // surrogates stay
      {0xFFFF, 0xFFFF},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(UpcaseUnit(c.unit), c.upper) << std::hex << static_cast<int>(c.unit);
}

TEST(UpcaseTest, CompareUsesUpcasedUnitsAndPrefixesFirst) {
  static const struct {
    std::u16string a, b;
    int sign;
  } kCases[] = {
      {u"a.txt", u"A.TXT", 0},
      {u"A.txt", u"b.txt", -1},
      {u"Z", u"_x", -1},       // '_' (0x5F) is above every upcased letter
      {u"_x", u"\u00e4", -1},  // and below the Latin-1 letters
      {u"ab", u"AB.c", -1},
      {u"", u"a", -1},
  };
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    int ab = CompareUpcased(c.a, c.b), ba = CompareUpcased(c.b, c.a);
    EXPECT_EQ((ab > 0) - (ab < 0), c.sign) << "row " << i;
    EXPECT_EQ((ba > 0) - (ba < 0), -c.sign) << "row " << i << ", reversed";
  }
}

}  // namespace
}  // namespace sfx
