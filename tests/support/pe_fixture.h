// Small program images made by code for the resource writer's tests, with a
// resource tree encoded independently of the engine's writer (directories
// depth first, data before the texts), so that reading them tests the
// engine's reader against another encoder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/resource_tree.h"

namespace sfx::test {

struct ImageShape {
  bool pe32plus = false;
  // A discardable ".reloc" section behind ".rsrc", named by the base
  // relocation directory, and bytes after the last section that the COFF
  // symbol pointer names (as in a mingw program that was not stripped).
  bool relocationsAndSymbolsBehind = false;
};

struct FixtureImage {
  std::vector<uint8_t> bytes;
  size_t optionalHeader = 0;  // file offsets
  size_t sectionTable = 0;
  size_t resources = 0;       // the resource section's raw data (its root directory)
  size_t relocations = 0;     // 0 without
  size_t symbols = 0;         // 0 without
};

// The three levels below each type and name must be given grouped and in
// Windows' order (as a linker would write them).
FixtureImage MakeImage(const ImageShape& shape, const std::vector<pe::Resource>& resources);

// The code bytes, base relocation block and symbol bytes the image holds.
std::vector<uint8_t> FixtureCode();
std::vector<uint8_t> FixtureRelocations();
std::vector<uint8_t> FixtureSymbols();

}  // namespace sfx::test
