/*
 * Splits "host:port" text into a HostPort. IP literals are tried first, with IPv6 written in
 * brackets, and are marked true. Any other text is split at its last colon, and its host part is
 * kept unchecked and marked false.
 */
#include <optional>
#include <string>

#include "os/ip_literal.hpp"
#include "os/tcp_client.hpp"

namespace zarnu::os {

namespace {

std::optional<std::uint16_t> parse_port(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // The check runs after each digit, so a long run of digits fails before the value can wrap.
    // "65536" fails, while "00080" gives 80.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// An IP address written out with its port, or nothing.
std::optional<HostPort> parse_socket_address(std::string_view address) {
  if (address.starts_with('[')) {
    const auto close = address.find(']');
    // A closing bracket not followed directly by a colon fails the literal form, so "[::1]" with
    // no port is not a socket address.
    if (close == std::string_view::npos || address.substr(close + 1, 1) != ":") return std::nullopt;
    std::string host(address.substr(1, close - 1));
    auto port = parse_port(address.substr(close + 2));
    if (!port || !is_ipv6_literal(host)) return std::nullopt;
    return HostPort{std::move(host), *port, true};
  }
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string host(address.substr(0, colon));
  auto port = parse_port(address.substr(colon + 1));
  if (!port || !is_ipv4_literal(host)) return std::nullopt;
  return HostPort{std::move(host), *port, true};
}

}  // namespace

Result<HostPort> parse_host_port(std::string_view address) {
  if (auto literal = parse_socket_address(address)) return *literal;
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected(std::string("invalid socket address"));
  auto port = parse_port(address.substr(colon + 1));
  if (!port) return std::unexpected(std::string("invalid port value"));
  // The host part here is not validated: ":80" yields an empty host with port 80, and "[::1]:x"
  // fails with "invalid port value".
  return HostPort{std::string(address.substr(0, colon)), *port, false};
}

}  // namespace zarnu::os
