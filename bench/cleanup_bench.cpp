// Times the clean-up of an unpacked package beside the system's own removal
// of the same tree, in alternating rounds of one run (Windows; under Wine in
// practice):
//   cleanup_bench CONTENT WORK [ROUNDS]
// CONTENT is a package's files (bench/make_corpus.py writes the benchmark's
// 300-file mix); each round copies it to WORK\tree, times RemoveTree on it,
// copies it again and times `cmd.exe /C RD /S /Q` (what the RunOnce command
// runs) on it. Prints the median, minimum and maximum of each in seconds.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/folder_chain.h"
#include "common/folder_listing.h"
#include "common/folder_tools.h"

namespace {

using Clock = std::chrono::steady_clock;

bool CopyTree(const std::wstring& from, const std::wstring& to) {
  if (!sfx::CreateFolderChain(to)) return false;
  std::vector<sfx::FolderItem> items;
  if (!sfx::ListFolderInNameOrder(from, &items)) return false;
  for (const sfx::FolderItem& item : items) {
    const std::wstring source = from + L"\\" + item.name;
    const std::wstring target = to + L"\\" + item.name;
    if (item.isFolder ? !CopyTree(source, target) : !CopyFileW(source.c_str(), target.c_str(), FALSE))
      return false;
  }
  return true;
}

bool RunAndWait(std::wstring command) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &info))
    return false;
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

void Print(const char* what, std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  const size_t n = seconds.size();
  const double median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
  std::printf("%-26s median %7.3f s   min %7.3f s   max %7.3f s\n", what, median, seconds.front(),
              seconds.back());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cleanup_bench CONTENT WORK [ROUNDS]\n");
    return 2;
  }
  const std::wstring content = argv[1];
  const std::wstring tree = std::wstring(argv[2]) + L"\\tree";
  const int rounds = argc > 3 ? _wtoi(argv[3]) : 5;
  std::vector<double> ours, system;
  for (int round = 0; round < rounds; ++round) {
    if (!CopyTree(content, tree)) return 1;
    Clock::time_point start = Clock::now();
    const bool removed = sfx::RemoveTree(tree);
    ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (!removed) return 1;

    if (!CopyTree(content, tree)) return 1;
    start = Clock::now();
    if (!RunAndWait(L"cmd.exe /C  RD /S /Q \"" + tree + L"\"")) return 1;
    system.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (!sfx::RemoveTree(tree)) return 1;
  }
  Print("RemoveTree", ours);
  Print("cmd.exe /C RD /S /Q", system);
  return 0;
}
