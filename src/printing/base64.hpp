#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zarnu::printing {

// Decodes standard-alphabet base64 strictly: padding is required, "=" may stand
// only at the end, and the last symbol must not carry bits that no byte takes.
// The panel shows the error text as it is.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace zarnu::printing
