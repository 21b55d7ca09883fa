#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "base/result.hpp"
#include "platform/platform.hpp"

namespace zarnu {

// Pixels of one icon as a screen device would hand them out: blue, green, red,
// alpha, rows top to bottom, plus the AND mask expanded to one byte a pixel
// (0 where the mask bit is clear, 255 where it is set).
struct IconBitmaps {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgra;
  std::vector<std::uint8_t> mask;
};

// Reads the entry of an .ico file that fits `width` x `height`: the entry of
// exactly that size, else the smallest larger one, else the largest; a
// different size is scaled to the one asked for. Entries must be bitmaps of
// 4, 8, 24 or 32 bits a pixel; a 1-bit entry is "monochrome icons are not
// supported", a PNG entry and a file cut short are errors too.
Result<IconBitmaps> read_ico(std::span<const std::uint8_t> file,
                                                 std::uint32_t width, std::uint32_t height);

// The window icon from the bitmaps: when every alpha byte is 0 the alpha comes
// from the mask (opaque where the mask is clear), then the pixels are turned
// into red, green, blue, alpha.
RgbaImage icon_to_rgba(IconBitmaps bitmaps);

}  // namespace zarnu
