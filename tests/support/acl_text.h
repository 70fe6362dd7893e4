// Folder ACLs given as security-descriptor text, read back as the system
// parses them: Wine keeps no ACL on a folder, so the tests check the text.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace sfx::test {

struct AllowedEntry {
  BYTE type = 0;
  BYTE flags = 0;
  ACCESS_MASK mask = 0;
  std::vector<BYTE> sid;
};

struct ParsedAcl {
  bool parsed = false;
  bool isProtected = false;  // nothing inherited from the parent
  std::vector<AllowedEntry> entries;
};

ParsedAcl ParseAclText(const wchar_t* securityText);

// The SID of a well-known account, or of the user running this process
// (`WinNullSid` stands for that user here).
std::vector<BYTE> AccountSid(WELL_KNOWN_SID_TYPE who);

}  // namespace sfx::test
