#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/base64_encode.hpp"

namespace zarnu {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct Decoded {
  std::string_view input;
  std::vector<std::uint8_t> output;
};

TEST(Base64Decode, DecodesCanonicalText) {
  const Decoded cases[] = {
      {"", {}},
      {"Zg==", bytes("f")},
      {"Zm8=", bytes("fo")},
      {"Zm9v", bytes("foo")},
      {"Zm9vYmFy", bytes("foobar")},
      {"Zm9vYg==", bytes("foob")},
      {"AP8bQA==", {0x00, 0xFF, 0x1B, 0x40}},
      {"+/+/", {0xFB, 0xFF, 0xBF}},
      {"AAAA", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto decoded = decode_base64(c.input);
    ASSERT_TRUE(decoded.has_value()) << c.input << ": " << decoded.error();
    EXPECT_EQ(*decoded, c.output) << c.input;
  }
}

TEST(Base64Decode, DecodesEveryByteValue) {
  // All 256 byte values, encoded independently of the decoder.
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::string text = testing::encode_base64({all.data(), all.size()});
  auto decoded = decode_base64(text);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(*decoded, all);
}

struct Rejected {
  std::string_view input;
  std::string_view error;
};

TEST(Base64Decode, RejectsNonCanonicalTextWithItsExactMessage) {
  const Rejected cases[] = {
      // Padding missing, short, or a whole group short.
      {"Zg", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zm8", "Invalid padding"},
      {"Zm9vYg", "Invalid padding"},
      // A line break, wherever it stands, is reported at the first one.
      {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
      {"Zm9vYmFy\n", "Invalid symbol 10, offset 8."},
      {"Zm9\nvYmFy\n", "Invalid symbol 10, offset 3."},
      {"Zm9vYmFy\r\n", "Invalid symbol 13, offset 8."},
      {" Zm9v", "Invalid symbol 32, offset 0."},
      // The URL-safe alphabet is not the standard one.
      {"-_==", "Invalid symbol 45, offset 0."},
      {"Zm9v\xD8\xA7\xD8\xA7", "Invalid symbol 216, offset 4."},
      // "=" anywhere but at the end.
      {"Zg==Zm9v", "Invalid symbol 61, offset 2."},
      {"Z=g=", "Invalid symbol 61, offset 1."},
      {"=Zm9", "Invalid symbol 61, offset 0."},
      {"Zm=v", "Invalid symbol 61, offset 2."},
      {"Zg===", "Invalid symbol 61, offset 2."},
      {"Zg==\n", "Invalid symbol 61, offset 2."},
      {"Zm9vZg===", "Invalid symbol 61, offset 6."},
      // One symbol too many for any padding to complete.
      {"Zm9vY", "Invalid input length: 5"},
      {"Z", "Invalid input length: 1"},
      {"Zm9vYmFyY", "Invalid input length: 9"},
      // Low bits that no decoded byte takes.
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zm9vYh==", "Invalid last symbol 104, offset 5."},
      {"//==", "Invalid last symbol 47, offset 1."},
  };
  for (const auto& c : cases) {
    auto decoded = decode_base64(c.input);
    ASSERT_FALSE(decoded.has_value()) << c.input;
    EXPECT_EQ(decoded.error(), c.error) << c.input;
  }
}

}  // namespace
}  // namespace zarnu
