// What sfxpack's text output shows of a name from a package.
#include "tools/sfxpack/console.h"

#include <gtest/gtest.h>

namespace sfx::pack {
namespace {

TEST(ConsoleTest, ControlAndDirectionCharactersAreShownAsCodes) {
  const struct {
    std::wstring name;
    std::wstring shown;
  } kCases[] = {
      {L"report\x202Etxt.exe", L"report<U+202E>txt.exe"},
      {L"a\x200E" L"b\x200F" L"c", L"a<U+200E>b<U+200F>c"},
      {L"\x202A\x202B\x202C\x202D", L"<U+202A><U+202B><U+202C><U+202D>"},
      {L"\x2066\x2067\x2068\x2069", L"<U+2066><U+2067><U+2068><U+2069>"},
      {L"x\x061Cy", L"x<U+061C>y"},
      {L"no\x1B]2;x\x07", L"no<U+001B>]2;x<U+0007>"},
      {L"c1\x85", L"c1<U+0085>"},
      // Neighbours of the ranges, and right-to-left letters themselves, stay.
      {L"\x2029\x202F\x2065\x206A\x200D\x061B", L"\x2029\x202F\x2065\x206A\x200D\x061B"},
      {L"\x05D0\x05D1.txt", L"\x05D0\x05D1.txt"},
  };
  for (const auto& c : kCases) EXPECT_EQ(EscapeControls(c.name), c.shown);
}

}  // namespace
}  // namespace sfx::pack
