#pragma once
// Decoders for the argument kinds that only framework operations take; the
// command argument readers of platform/commands apply them.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/json/decode.hpp"

namespace zarnu::framework_ops {

// Any JSON number.
Result<double> decode_number(const Json& value);
// An array of strings.
Result<std::vector<std::string>> decode_texts(const Json& value);

// "{operation} is not supported on this platform".
std::string unsupported(std::string_view operation);

}  // namespace zarnu::framework_ops
