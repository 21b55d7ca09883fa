#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zarnu::url_detail {

// The URL Standard's host parser; gives the serialised host. `opaque` is set
// for the hosts of non-special schemes, which are kept as written.
Result<std::string> parse_host(std::string_view input, bool opaque);

}  // namespace zarnu::url_detail
