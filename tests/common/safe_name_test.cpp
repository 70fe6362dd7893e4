/*
 * Runs IsSafeEntryName over a table of names with their expected verdicts, accepted ones first,
 * then refusals grouped by reason.
 */
#include <gtest/gtest.h>

#include "common/safe_name.h"

namespace sfx {
namespace {

TEST(SafeNameTest, NamesThatMayBeWritten) {
  // Both slashes separate levels, and one bad level refuses the whole name: a/../b fails, while
  // a..b\c passes because its dots lie inside a level. For devices the digit decides: com0 and
  // superscript one (U+00B9) are refused, COM10 and superscript four (U+2074) pass. What follows
  // the first dot does not rescue a device name, as Aux.tar.gz shows, nor does a blank before it,
  // as in CON .txt.
  const struct {
    const wchar_t* name;
    bool safe;
  } kCases[] = {
      // Ordinary names, and look-alikes of refused ones.
      {L"setup.exe", true},
      {L"bin\\data\\a.txt", true},
      {L"a/b.txt", true},
      {L"a..b\\c", true},
      {L".hidden", true},
      {L"console.txt", true},
      {L"COM10", true},
      {L"LPT\u2074.log", true},
      {L"COM", true},
      {L"CONIN", true},
      {L"nul_\\x", true},
      {L"caf\u00E9 \u65E5\u672C.txt", true},
      // Leaving the folder.
      {L"", false},
      {L"..\\evil.exe", false},
      {L"a\\..\\..\\b", false},
      {L"a/../b", false},
      {L"\\windows\\x", false},
      {L"/etc/x", false},
      {L"\\\\server\\share\\x", false},
      {L"C:\\x", false},
      {L"C:rel.txt", false},
      {L"file.txt:stream", false},
      {L"a\\\\b", false},
      {L"a\\", false},
      // Levels that end in a dot or a blank.
      {L"a\\.. \\b", false},
      {L"a\\...\\b", false},
      {L"trail.", false},
      {L"space ", false},
      {L"dir.\\file", false},
      {L"dir \\file", false},
      // Devices: any case, any extension, any level.
      {L"CON", false},
      {L"nul.txt", false},
      {L"sub\\COM1", false},
      {L"LPT1.log", false},
      {L"LPT0.log", false},
      {L"com0", false},
      {L"Aux.tar.gz", false},
      {L"prn", false},
      {L"CONIN$", false},
      {L"conout$.txt", false},
      {L"a\\b\\lpt9\\c.txt", false},
      {L"com\u00B9", false},
      {L"CON .txt", false},
      // Characters that names cannot hold.
      {L"a\x01.txt", false},
      {L"tab\there", false},
      {L"what?.txt", false},
      {L"star*.txt", false},
      {L"pipe|x", false},
      {L"quote\".txt", false},
      {L"<angle>", false},
  };
  // EXPECT rather than ASSERT, so that one run reports each row that disagrees.
  for (const auto& c : kCases) EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace sfx
