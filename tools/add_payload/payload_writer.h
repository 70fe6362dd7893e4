// Adding payload resources (RT_RCDATA) to a copy of wizstart: the wizard
// archive (1000), a private runtime's file list (2000) and its files (2001
// onward). Used by the add_payload tool and by the launcher tests.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace sfx {

struct PayloadResource {
  WORD id = 0;
  // Wine refuses a resource of zero length (Windows takes it); a text
  // resource that is to be empty can hold a single zero byte instead.
  std::string bytes;
};

// Adds each resource to the program file `exePath` as RT_RCDATA `id`,
// language neutral, replacing one of the same id and language. All or
// nothing: on failure the file is left as it was and the thread's last-error
// value tells why.
bool AddPayloadResources(const std::wstring& exePath, const std::vector<PayloadResource>& resources);

}  // namespace sfx
