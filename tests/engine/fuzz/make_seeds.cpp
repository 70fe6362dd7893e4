// Writes the fuzzer's seed corpus: small packages made with the independent
// encoder, sound and slightly damaged, with zlib ("1.10") and LZMA entries of
// both layouts ("1.20", "1.21", one of them through the x86 filter), and
// solid groups ("2.00").
#include <fstream>
#include <iostream>

#include "tests/support/test_support.h"

using sfx::test::EncodePackage;
using sfx::test::RawEntry;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_seeds FOLDER\n";
    return 2;
  }
  const std::string stub = "MZ seed stub";
  const std::vector<std::vector<RawEntry>> packages = {
      {{u"setup.exe", "program bytes"}},
      {{u"ShowReadMe.txt", "read me"}, {u"setup.exe", std::string(3000, 'a')},
       {u"Demo.AppNameFile", ""}, {u"data\\sub\\file.bin", sfx::test::MakeData(2000, 1, false)}},
      {{u"empty", ""}, {u"..\\evil", "x"}, {u"a/b", "y"}},
      {{u"raw", sfx::test::MakeData(64, 2, false), true}},
  };
  int n = 0;
  auto write = [&](std::string bytes) {
    for (int variant = 0; variant < 2; ++variant) {
      if (variant == 1) bytes += std::string(100, '\x55');  // appended data
      std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary)
          .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  };
  using sfx::test::Layout;
  for (const Layout layout : {Layout::kZlib, Layout::kLzma120, Layout::kLzma121})
    for (const auto& entries : packages) write(EncodePackage(stub, entries, layout));
  // A filtered program: its data stored as made, the record's unpacked size set.
  const std::string code = sfx::test::MachineCodeLike(3000, 3);
  const std::string data = sfx::test::FilteredLzmaEntryData(code, 1);
  std::string bytes = EncodePackage(stub, {{u"tool", data, true}}, Layout::kLzma121);
  sfx::test::PutInt32At(bytes, static_cast<int64_t>(stub.size() + data.size()) + 4,
                        static_cast<int32_t>(code.size()));
  write(bytes);
  // Solid groups: each package's entries split into two groups, and one group.
  for (const auto& entries : packages) {
    const size_t half = (entries.size() + 1) / 2;
    const std::vector<RawEntry> first(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(half));
    const std::vector<RawEntry> second(entries.begin() + static_cast<std::ptrdiff_t>(half), entries.end());
    write(sfx::test::EncodeSolidPackage(stub, {entries}));
    if (!second.empty()) write(sfx::test::EncodeSolidPackage(stub, {first, second}));
  }
  return 0;
}
