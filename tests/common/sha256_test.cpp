#include <gtest/gtest.h>

#include <string>

#include "common/sha256.h"

namespace sfx {
namespace {

std::string Digest(const std::string& bytes, size_t chunk) {
  Sha256 sha;
  for (size_t at = 0; at < bytes.size(); at += chunk)
    sha.Update(bytes.data() + at, std::min(chunk, bytes.size() - at));
  return ToHex(sha.Finish());
}

// Published vectors, and lengths around the block and padding boundaries
// (55 bytes still fit the length in their block, 56 do not), each fed whole
// and in pieces that straddle the 64-byte blocks.
TEST(Sha256Test, KnownDigests) {
  static const struct {
    std::string input;
    const char* hex;
  } kCases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Digest(c.input, c.input.size() + 1), c.hex) << c.input.size() << " bytes whole";
    EXPECT_EQ(Digest(c.input, 37), c.hex) << c.input.size() << " bytes in pieces of 37";
  }
}

}  // namespace
}  // namespace sfx
