// add_payload: makes a copy of wizstart that carries payload resources.
//
//   add_payload SOURCE.exe TARGET.exe ID=FILE [ID=FILE ...]
//
// copies SOURCE to TARGET and adds the content of each FILE as RT_RCDATA ID
// (1000 the wizard archive, 2000 a private runtime's file list, 2001 onward
// its files). Exit codes: 0 done,
// 2 usage, 3 a file unreadable, 4 the copy or the resources failed (no TARGET
// is left behind then).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/add_payload/payload_writer.h"

namespace {

int Fail(int code, const std::wstring& problem) {
  fwprintf(stderr, L"add_payload: %ls\n", problem.c_str());
  return code;
}

bool ReadWhole(const wchar_t* path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool ParseItem(const wchar_t* item, sfx::PayloadResource* resource, const wchar_t** file) {
  wchar_t* end = nullptr;
  const unsigned long id = wcstoul(item, &end, 10);
  if (end == item || *end != L'=' || id == 0 || id > 0xFFFF || end[1] == L'\0') return false;
  resource->id = static_cast<WORD>(id);
  *file = end + 1;
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return Fail(2, L"usage: add_payload SOURCE.exe TARGET.exe ID=FILE [ID=FILE ...]");
  std::vector<sfx::PayloadResource> resources;
  for (int i = 3; i < argc; ++i) {
    sfx::PayloadResource resource;
    const wchar_t* file = nullptr;
    if (!ParseItem(argv[i], &resource, &file)) return Fail(2, std::wstring(L"not ID=FILE: ") + argv[i]);
    if (!ReadWhole(file, &resource.bytes)) return Fail(3, std::wstring(L"cannot read ") + file);
    resources.push_back(std::move(resource));
  }
  if (!CopyFileW(argv[1], argv[2], FALSE)) return Fail(4, std::wstring(L"cannot copy to ") + argv[2]);
  if (!sfx::AddPayloadResources(argv[2], resources)) {
    const DWORD error = GetLastError();
    DeleteFileW(argv[2]);
    return Fail(4, L"cannot add the resources (error " + std::to_wstring(error) + L")");
  }
  return 0;
}
