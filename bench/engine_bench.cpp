// Times the engine's operations on a data set; bench/run_bench.sh prints the
// figures beside reference tools run on the same data.
//   engine_bench make-data DIR MB      deterministic mixed data, about MB megabytes
//   engine_bench write DIR PACKAGE [JOBS]
//                                      pack DIR (stub + archive) on JOBS threads
//                                      (default 0: one per processor)
//   engine_bench verify PACKAGE        one verified load (checksum over the file)
//   engine_bench load PACKAGE N        N unverified table loads
//   engine_bench extract PACKAGE DIR [JOBS]   extract everything (on JOBS threads; 0, the
//                                            default, is one per processor)
// Each prints "<seconds> <peak resident KiB>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/file_layer.h"
#include "common/folder_chain.h"
#include "common/text.h"
#include "engine/package_archive.h"
#include "engine/package_assembly.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

long PeakKiB() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
#endif
}

std::wstring Wide(const char* text) { return sfx::Utf8ToWide(text, strlen(text)); }

bool WriteFile(const std::wstring& path, const std::string& bytes) {
  sfx::File file = sfx::File::Create(path);
  return file.IsOpen() && file.Write(bytes.data(), bytes.size());
}

// Text-like data (compresses about 3:1), random data, and repetitive binary.
std::string Generate(size_t size, int kind, std::mt19937& random) {
  std::string data(size, '\0');
  static const char* const kWords[] = {"install ", "package ", "runtime ", "wizard ", "the ",
                                       "folder ",  "<entry ",  "name=\"",  "\"/>\n", "0x1F, "};
  size_t i = 0;
  if (kind == 0) {
    while (i < size)
      for (const char* w = kWords[random() % 10]; *w && i < size; ++w) data[i++] = *w;
  } else if (kind == 1) {
    for (; i + 4 <= size; i += 4) {
      uint32_t v = random();
      std::memcpy(&data[i], &v, 4);
    }
  } else {
    for (; i < size; ++i) data[i] = static_cast<char>((i * 7 + (i >> 9)) & 0x3F);
  }
  return data;
}

int MakeData(const std::wstring& dir, long megabytes) {
  std::mt19937 random(20261216);
  const size_t total = static_cast<size_t>(megabytes) << 20;
  size_t written = 0;
  // Many small files in nested folders (a fifth of the bytes, and well within
  // the table's 512 entries) ...
  const size_t smallTotal = total / 5;
  for (int i = 0; i < 480 && written < smallTotal; ++i) {
    std::wstring folder = dir + L"\\small\\d" + std::to_wstring(i % 17) + L"\\e" + std::to_wstring(i % 5);
    sfx::CreateFolderChain(folder);
    size_t size = 1000 + random() % (2 * smallTotal / 480);
    if (!WriteFile(folder + L"\\file" + std::to_wstring(i) + L".dat", Generate(size, i % 3 == 1 ? 1 : 0, random)))
      return 1;
    written += size;
  }
  // ... and a few large ones.
  const size_t rest = total - written;
  const size_t large[] = {rest * 4 / 10, rest * 3 / 10, rest * 3 / 10};
  for (int i = 0; i < 3; ++i)
    if (!WriteFile(dir + L"\\large" + std::to_wstring(i) + L".bin", Generate(large[i], i, random)))
      return 1;
  return 0;
}

void Report(Clock::time_point start) {
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%.3f %ld\n", seconds, PeakKiB());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string command = argv[1];
  if (command == "make-data" && argc == 4) return MakeData(Wide(argv[2]), std::atol(argv[3]));
  if (command == "write" && (argc == 4 || argc == 5)) {
    auto start = Clock::now();
    sfx::PackageArchive archive;
    archive.SetWriteJobs(argc == 5 ? std::atoi(argv[4]) : 0);
    std::wstring dir = Wide(argv[2]);
    archive.AddFolder(dir, dir, L"");
    archive.RefreshSizes();
    static const char kStub[] = "MZ benchmark stub";
    int result = sfx::AssemblePackage(archive, kStub, sizeof kStub, Wide(argv[3]), nullptr, nullptr, L"");
    Report(start);
    return result == sfx::kResultSuccess ? 0 : 1;
  }
  if (command == "verify" && argc == 3) {
    auto start = Clock::now();
    sfx::PackageArchive archive(Wide(argv[2]));
    int result = archive.LoadTable(true);
    Report(start);
    return result == sfx::kResultSuccess ? 0 : 1;
  }
  if (command == "load" && argc == 4) {
    sfx::PackageArchive archive(Wide(argv[2]));
    auto start = Clock::now();
    int n = std::atoi(argv[3]);
    bool ok = true;
    for (int i = 0; i < n; ++i) ok = ok && archive.LoadTable(false) == sfx::kResultSuccess;
    Report(start);
    return ok ? 0 : 1;
  }
  if (command == "extract" && (argc == 4 || argc == 5)) {
    auto start = Clock::now();
    sfx::PackageArchive archive(Wide(argv[2]));
    if (argc == 5) archive.SetExtractJobs(std::atoi(argv[4]));
    int result = archive.ExtractAll(Wide(argv[3]), nullptr, nullptr);
    Report(start);
    return result == sfx::kResultSuccess ? 0 : 1;
  }
  return 2;
}
