#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace zarnu::os {

// Fills `out` from the operating system's random source. The error is
// os_error_text's.
std::expected<void, std::string> fill_random(std::span<std::uint8_t> out);

}  // namespace zarnu::os
