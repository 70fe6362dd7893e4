// FitWelcomeTitle with the stub's own string table (linked into this test
// program) and the label's bold font, measured on the display.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "stub/styled_label.h"
#include "stub/welcome_title.h"

namespace sfx {
namespace {

// The thread's locale picks the string table's language for a scope.
class ThreadLanguage {
 public:
  explicit ThreadLanguage(LANGID language)
      : previous_(GetThreadLocale()) {
    SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
  }
  ~ThreadLanguage() { SetThreadLocale(previous_); }

 private:
  LCID previous_;
};

const wchar_t kLongName[] = L"Acme Enterprise Integration Platform Server Edition";

TEST(WelcomeTitleTest, LongNamesMoveToTheSecondLine) {
  CStyledLabel label;
  label.SetFontBold(TRUE);
  const int width = 300;
  const struct {
    LANGID language;
    const wchar_t* name;
    const wchar_t* expected;
  } kCases[] = {
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), L"Acme", L"Welcome to Acme Installation Package"},
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), kLongName,
       L"Welcome to\nAcme Enterprise Integration Platform Server Edition Installation Package"},
      {MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), kLongName,
       L"\u6b22\u8fce\u4f7f\u7528\nAcme Enterprise Integration Platform Server Edition "
       L"\u5b89\u88c5\u5305"},
  };
  for (const auto& c : kCases) {
    ThreadLanguage language(c.language);
    EXPECT_EQ(FitWelcomeTitle(c.name, label.GetLabelFont(), width), c.expected) << c.language;
  }
}

}  // namespace
}  // namespace sfx
