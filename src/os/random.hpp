#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "base/result.hpp"

namespace zarnu::os {

// Fills `out` from the operating system's random source. The error is
// os_error_text's.
Status fill_random(std::span<std::uint8_t> out);

}  // namespace zarnu::os
