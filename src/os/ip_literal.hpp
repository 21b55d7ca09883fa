#pragma once
#include <string>

namespace zarnu::os {

// Whether `host` is an address written out as the system's own reader takes
// it (inet_pton: dotted decimal for IPv4, the text form without a zone for IPv6).
bool is_ipv4_literal(const std::string& host);
bool is_ipv6_literal(const std::string& host);

}  // namespace zarnu::os
