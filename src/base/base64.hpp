#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zarnu {

// Decodes standard-alphabet base64 strictly: padding is required, "=" may stand
// only at the end, and the last symbol must not carry bits that no byte takes.
// Its error text reaches the panel or the log as it is.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace zarnu
