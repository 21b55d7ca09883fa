#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace zarnu {

// Assets are compiled into the executable brotli-compressed and served as the
// original bytes.
std::expected<std::string, std::string> decompress_brotli(std::span<const std::uint8_t> compressed);

}  // namespace zarnu
