#pragma once
// Decoders for the argument kinds that only framework operations take; the
// command argument readers of lib/dispatch apply them.
#include <string>
#include <string_view>
#include <vector>

#include "lib/json/decode.hpp"

namespace zarnu::framework_ops {

// Any JSON number.
Decoded<double> decode_number(const Json& value);
// An array of strings.
Decoded<std::vector<std::string>> decode_texts(const Json& value);

// "{operation} is not supported on this platform".
std::string unsupported(std::string_view operation);

}  // namespace zarnu::framework_ops
