// SHA-256 (FIPS 180-4), small and portable, for the digest sfxpack prints
// after a build so a pipeline can record what it made.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sfx {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  // The digest of everything given to Update; the object is spent afterwards.
  std::array<uint8_t, 32> Finish();

 private:
  void Block(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> pending_{};
  size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};

// The digest of a whole file, read through a handle that refuses writers;
// false when it cannot be opened or read.
bool FileSha256(const std::wstring& path, std::array<uint8_t, 32>* digest);

// The digest as 64 lowercase hexadecimal digits, as sha256sum prints it.
std::string ToHex(const std::array<uint8_t, 32>& digest);

}  // namespace sfx
