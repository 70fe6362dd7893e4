/*
 * Checks the package format's arithmetic: the byte sum against a slow reference, percentages
 * against a table, and digit fields as UTF-16 text in both directions. The sum must not depend on
 * how the bytes are split between Add calls.
 */
#include <gtest/gtest.h>

#include "engine/package_format.h"
#include "tests/support/test_support.h"

namespace sfx::format {
namespace {

uint32_t ReducedAfterEachByte(const std::string& bytes) {
  uint32_t sum = 0;
  for (unsigned char b : bytes) {
    sum += b;
    // One subtraction is enough, as the sum is at most 2000255 here. 2000000 itself stays: 7843 *
    // 255 + 35 gives 2000000, one more gives 1.
    if (sum > 2000000) sum -= 2000000;
  }
  return sum;
}

TEST(ByteSumTest, ClosedFormEqualsTheRunningReduction) {
  const struct {
    std::string bytes;
    const char* what;
  } kCases[] = {
      {"", "empty"},
      {std::string(100, '\0'), "zeros only"},
      {std::string(7843, '\xff') + std::string(1, '\x23'), "lands exactly on 2000000"},
      {std::string(7843, '\xff') + std::string(1, '\x24'), "one past 2000000"},
      {std::string(40000, '\xff'), "passes the limit several times"},
      {test::MakeData(3 << 20, 7, false), "three megabytes of random bytes"},
  };
  for (const auto& c : kCases) {
    ByteSum sum;
    // Feed in uneven pieces to cover the block boundaries.
    size_t at = 0, piece = 1;
    while (at < c.bytes.size()) {
      size_t n = std::min(piece, c.bytes.size() - at);
      sum.Add(reinterpret_cast<const unsigned char*>(c.bytes.data()) + at, n);
      at += n;
      // Pieces of 1, 4, 13, 40 bytes and so on, the last cut to what remains.
      piece = piece * 3 + 1;
    }
    EXPECT_EQ(sum.Value(), ReducedAfterEachByte(c.bytes)) << c.what;
  }
  ByteSum exact;
  std::string bytes(7843, '\xff');
  bytes.push_back('\x23');
  exact.Add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  EXPECT_EQ(exact.Value(), 2000000u);
}

// A zero size counts as complete. 9999999 of 10000000 gives 99, yet 5000000 of 10000001, just
// under half, must give 50, which plain rounding down would miss.
TEST(FormatTest, Percentage) {
  const struct {
    int64_t consumed, size;
    int expected;
  } kCases[] = {
      {0, 0, 100},                 {5, 10, 50},
      {9999999, 10000000, 99},     {10000000, 10000000, 100},
      {5000000, 10000001, 50},     {10000001, 10000001, 100},
      {2000000000, 2000000000, 100},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Percentage(c.consumed, c.size), c.expected) << c.consumed << "/" << c.size;
}

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += {c, '\0'};
  return out;
}

TEST(FormatTest, DigitFields) {
  // Room for 13 digits of two bytes each; the ten-digit call fills only the first 20.
  unsigned char field[26];
  PutDigits(1234567, 13, field);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 26), Utf16("0000001234567"));
  PutDigits(500000, 10, field);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 20), Utf16("0000500000"));

  // Leading spaces and a minus sign are accepted, parsing stops at the first non-digit after them,
  // and no digits give 0.
  const struct {
    std::string text;
    int64_t expected;
  } kParse[] = {
      {"0000500000", 500000}, {"9999999999", 9999999999}, {"  00042xyz", 42},
      {"-000000001", -1},     {"x000000001", 0},          {"", 0},
  };
  for (const auto& c : kParse) {
    std::string units = Utf16(c.text);
    EXPECT_EQ(ParseDigits(reinterpret_cast<const unsigned char*>(units.data()),
                          static_cast<int>(c.text.size())),
              c.expected)
        << c.text;
  }
}

}  // namespace
}  // namespace sfx::format
