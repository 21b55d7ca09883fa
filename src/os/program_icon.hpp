#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zarnu::os {

// An icon's pixels as the screen device hands them out: blue, green, red,
// alpha, rows top to bottom. The mask, one byte a pixel (the first byte of
// each mask pixel: 0 where the icon is opaque), is read only when every
// alpha byte is 0; it is empty otherwise.
struct IconDevicePixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bgra;
  std::vector<std::uint8_t> mask;
};

// The number under which a program carries its own icon.
inline constexpr int kProgramIconResource = 32512;

// Loads icon resource `id` of the running executable at the system's large
// icon size (32 where the system reports none). The error is the system's
// message, or "monochrome icons are not supported".
Result<IconDevicePixels> load_program_icon(int id = kProgramIconResource);

}  // namespace zarnu::os
