#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "base/result.hpp"

namespace zarnu {

// Assets are compiled into the executable brotli-compressed and served as the
// original bytes.
Result<std::string> decompress_brotli(std::span<const std::uint8_t> compressed);

}  // namespace zarnu
