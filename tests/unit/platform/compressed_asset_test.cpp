/*
 * Tests decompress_brotli against streams made by the Brotli encoder: an intact stream gives back
 * the original bytes exactly, while a cut, extended or foreign stream is an error.
 */
#include "platform/compressed_asset.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace zarnu {
namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
  // Sized for the encoder's worst case plus slack; BrotliEncoderCompress writes the real size back
  // through `size`, which then trims the buffer.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(CompressedAsset, ServesTheOriginalBytes) {
  std::string page = "<!doctype html>\n";
  for (int i = 0; i < 5000; ++i) page += "\xd8\xb2\xd8\xa7 " + std::to_string(i);  // larger than one output buffer
  auto packed = compress(page);
  auto served = decompress_brotli(packed);
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(*served, page);
  // Even empty input compresses to a valid stream, which must decode to an empty string.
  EXPECT_EQ(*decompress_brotli(compress("")), "");
}

TEST(CompressedAsset, DamagedStreamsAreErrors) {
  auto packed = compress(std::string(10000, 'a') + "tail");
  auto truncated = packed;
  // Halving cuts the stream before its end, while one extra byte after a complete stream is
  // reported with its own message.
  truncated.resize(packed.size() / 2);
  EXPECT_EQ(decompress_brotli(truncated).error(), "truncated brotli stream");
  auto trailing = packed;
  trailing.push_back(0);
  EXPECT_EQ(decompress_brotli(trailing).error(), "trailing bytes after the brotli stream");
  std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff};
  // Bytes that are no Brotli stream need only fail; the message is not checked.
  EXPECT_FALSE(decompress_brotli(garbage));
}

}  // namespace
}  // namespace zarnu
