/*
 * Tests loading a window icon from ICO data. load_window_icon picks an entry for the wanted size
 * and decodes its bitmap to RGBA; on failure it logs a warning and gives nothing. read_ico and
 * icon_to_rgba are checked separately against the embedded icon file. The helpers put16, put32,
 * dib and ico write little-endian ICO files by hand from CraftedImage values, so each test
 * controls every pixel, mask bit and header field.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "manifest/embedded_icons.hpp"
#include "manifest/ico_reader.hpp"
#include "manifest/window_icon.hpp"
#include "support/log_capture.hpp"

namespace zarnu {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits little-endian; the casts drop higher bits.
void put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Writes 32 bits little-endian, low half first.
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// One icon image: `pixels` holds the colour rows top to bottom in the entry's
// own format (BGRA, BGR or palette indices, rows already padded), `mask` the
// AND rows top to bottom, each padded to 4 bytes.
struct CraftedImage {
  // Width and height in pixels; both use the same value.
  std::uint32_t size = 2;
  // Bits per pixel as written into the header.
  std::uint16_t bits = 32;
  Bytes palette;  // BGRX entries for 4 and 8 bits
  // Rows top to bottom; dib writes them bottom up, as bitmap rows are stored.
  std::vector<Bytes> rows;
  std::vector<Bytes> mask_rows;
};

// Builds a 40-byte bitmap info header, then the palette, colour rows and mask rows. The height
// field is twice the size because an icon bitmap stacks the colour image and the AND mask. The six
// zero fields cover compression through the important-colour count.
Bytes dib(const CraftedImage& image) {
  Bytes out;
  put32(out, 40);
  put32(out, image.size);
  put32(out, image.size * 2);
  put16(out, 1);
  put16(out, image.bits);
  for (int i = 0; i < 6; ++i) put32(out, 0);
  out.insert(out.end(), image.palette.begin(), image.palette.end());
  for (auto row = image.rows.rbegin(); row != image.rows.rend(); ++row) out.insert(out.end(), row->begin(), row->end());
  for (auto row = image.mask_rows.rbegin(); row != image.mask_rows.rend(); ++row) out.insert(out.end(), row->begin(), row->end());
  return out;
}

// Writes the directory header (reserved 0, type 1, count), then one 16-byte entry per image, then
// the image data. The first offset is 6 + 16 times the count, 22 for one image, and each later
// offset follows the previous data. Sizes of 256 or more are written as 0; every entry claims 32
// bits whatever its data holds.
Bytes ico(const std::vector<std::pair<std::uint32_t, Bytes>>& images) {
  Bytes out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& [size, data] : images) {
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<std::uint32_t>(data.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(data.size());
  }
  for (const auto& [size, data] : images) out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A 2 x 2 32-bit image; the mask's first row has the left bit set.
CraftedImage two_by_two(std::uint8_t alpha) {
  CraftedImage image;
  // Each pixel is blue, green, red, alpha; a 2-pixel 32-bit row is 8 bytes and needs no padding.
  image.rows = {{1, 2, 3, alpha, 4, 5, 6, alpha}, {7, 8, 9, alpha, 10, 11, 12, alpha}};
  image.mask_rows = {{0x80, 0, 0, 0}, {0x00, 0, 0, 0}};
  return image;
}

// Each BGRA pixel is swapped to RGBA with its alpha kept; the mask is ignored because some alpha
// is non-zero.
TEST(Icon, KeepsAlphaOfA32BitIconAndSwapsToRgba) {
  auto icon = load_window_icon(ico({{2, dib(two_by_two(200))}}), 2, 2);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->width, 2u);
  EXPECT_EQ(icon->height, 2u);
  EXPECT_EQ(icon->pixels, (Bytes{3, 2, 1, 200, 6, 5, 4, 200, 9, 8, 7, 200, 12, 11, 10, 200}));
}

// The AND mask is used only when every alpha in a 32-bit image is zero.
TEST(Icon, AllAlphaZeroTakesTransparencyFromTheMask) {
  auto icon = load_window_icon(ico({{2, dib(two_by_two(0))}}), 2, 2);
  ASSERT_TRUE(icon.has_value());
  // Mask bit set: transparent; mask bit clear (black): opaque.
  EXPECT_EQ(icon->pixels, (Bytes{3, 2, 1, 0, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}));
}

// A single non-zero alpha in the last pixel is enough to keep the stored alpha everywhere, leaving
// the other three pixels fully transparent.
TEST(Icon, OneNonZeroAlphaKeepsEveryAlphaAsItIs) {
  CraftedImage image = two_by_two(0);
  image.rows[1][7] = 9;
  auto icon = load_window_icon(ico({{2, dib(image)}}), 2, 2);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->pixels, (Bytes{3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 9}));
}

// For 8 bits each byte indexes the palette, whose entries are blue, green, red, unused, so entry 1
// at bytes 4 to 6 becomes RGB 70,60,50. Mask 0x40 sets the bit of the second pixel in the top row,
// making it transparent. The 24-bit rows hold 6 colour bytes padded to 8, and mask 0xc0 makes both
// bottom pixels transparent.
TEST(Icon, PalettedAndTrueColourIconsGetAlphaFromTheMask) {
  CraftedImage paletted;
  paletted.bits = 8;
  paletted.palette.assign(256 * 4, 0);
  paletted.palette[4] = 50;  // entry 1: blue 50, green 60, red 70
  paletted.palette[5] = 60;
  paletted.palette[6] = 70;
  paletted.rows = {{1, 0, 0, 0}, {0, 1, 0, 0}};
  paletted.mask_rows = {{0x40, 0, 0, 0}, {0x00, 0, 0, 0}};
  auto icon = load_window_icon(ico({{2, dib(paletted)}}), 2, 2);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->pixels, (Bytes{70, 60, 50, 255, 0, 0, 0, 0, 0, 0, 0, 255, 70, 60, 50, 255}));

  CraftedImage true_colour;
  true_colour.bits = 24;
  true_colour.rows = {{1, 2, 3, 4, 5, 6, 0, 0}, {7, 8, 9, 10, 11, 12, 0, 0}};
  true_colour.mask_rows = {{0x00, 0, 0, 0}, {0xc0, 0, 0, 0}};
  icon = load_window_icon(ico({{2, dib(true_colour)}}), 2, 2);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->pixels, (Bytes{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 0, 12, 11, 10, 0}));
}

// Each failure logs exactly one warning naming its cause, and no other line. Cutting 3 bytes off
// the image, cutting the file after 12 bytes so the 16-byte directory entry is incomplete, and an
// empty file all count as truncated. An entry starting with the PNG signature is refused rather
// than decoded.
TEST(Icon, FailuresLogTheWarningAndGiveNoIcon) {
  CraftedImage mono;
  mono.bits = 1;
  mono.palette = {0, 0, 0, 0, 255, 255, 255, 0};
  mono.rows = {{0x80, 0, 0, 0}, {0x40, 0, 0, 0}};
  mono.mask_rows = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  Bytes png_entry = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13};
  Bytes whole = ico({{2, dib(two_by_two(255))}});
  Bytes truncated(whole.begin(), whole.end() - 3);
  Bytes cut_directory(whole.begin(), whole.begin() + 12);

  struct Case {
    const char* name;
    Bytes file;
    std::string cause;
  } cases[] = {
      {"monochrome", ico({{2, dib(mono)}}), "monochrome icons are not supported"},
      {"truncated image", truncated, "the icon data is truncated"},
      {"truncated directory", cut_directory, "the icon data is truncated"},
      {"empty", {}, "the icon data is truncated"},
      {"png entry", ico({{2, png_entry}}), "PNG-compressed icon images are not supported"},
  };
  for (const auto& c : cases) {
    testing::LogCapture log;
    EXPECT_FALSE(load_window_icon(c.file, 2, 2).has_value()) << c.name;
    EXPECT_EQ(log.count(kLogWindowIcon, "WARN",
                        "failed to load the default window icon from the application icon resource: " +
                            c.cause),
              1u)
        << c.name;
    EXPECT_EQ(log.lines().size(), 1u) << c.name;
  }
}

// A width or height of zero or less is read as 32, and the exact 32 entry is chosen over the 2 by
// 2 one.
TEST(Icon, SizeZeroOrNegativeMeans32AndTheMatchingEntryIsTaken) {
  CraftedImage small = two_by_two(255);
  CraftedImage large;
  large.size = 32;
  for (std::uint32_t y = 0; y < 32; ++y) {
    Bytes row;
    for (std::uint32_t x = 0; x < 32; ++x) row.insert(row.end(), {static_cast<std::uint8_t>(x), 0, static_cast<std::uint8_t>(y), 255});
    large.rows.push_back(row);
    large.mask_rows.push_back(Bytes(4, 0));
  }
  Bytes file = ico({{2, dib(small)}, {32, dib(large)}});
  for (auto [w, h] : {std::pair{0, 0}, std::pair{-5, 0}, std::pair{32, -1}}) {
    auto icon = load_window_icon(file, w, h);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
    // Pixel (x 3, y 5): red is the row, blue the column.
    EXPECT_EQ(icon->pixels[(5 * 32 + 3) * 4], 5);
    EXPECT_EQ(icon->pixels[(5 * 32 + 3) * 4 + 2], 3);
  }
  // A size the file does not hold is scaled from the next larger entry.
  auto scaled = load_window_icon(file, 16, 16);
  ASSERT_TRUE(scaled.has_value());
  EXPECT_EQ(scaled->width, 16u);
  EXPECT_EQ(scaled->pixels.size(), 16u * 16 * 4);
  EXPECT_EQ(scaled->pixels[(5 * 16 + 3) * 4], 10);
}

// Reads the embedded icon at each listed size. (size / 2 * size + 1) * 4 + 3 is the alpha byte of
// column 1 in the middle row, e.g. (8 * 16 + 1) * 4 + 3 = 519 for 16. The tray image is 32 by 32
// RGBA.
TEST(Icon, ShippedIconHoldsTheCommonSizesWithAlpha) {
  for (std::int32_t size : {16, 32, 48, 256}) {
    auto bitmaps = read_ico(embedded_window_icon_file(), static_cast<std::uint32_t>(size),
                            static_cast<std::uint32_t>(size));
    ASSERT_TRUE(bitmaps.has_value()) << size << ": " << bitmaps.error();
    auto icon = icon_to_rgba(std::move(*bitmaps));
    // The corner lies outside the rounded square (all but transparent), the
    // middle of the left edge inside it.
    EXPECT_LT(icon.pixels[3], 64) << size;
    EXPECT_EQ(icon.pixels[(std::size_t(size) / 2 * size + 1) * 4 + 3], 255) << size;
  }
  RgbaImage tray = tray_icon_image();
  EXPECT_EQ(tray.pixels.size(), 32u * 32 * 4);
}

}  // namespace
}  // namespace zarnu
