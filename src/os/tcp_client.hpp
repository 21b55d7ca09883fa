#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zarnu::os {

struct TcpTimeouts {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds send{10000};
  // How long the printer has, after the last byte, to close its side.
  std::chrono::milliseconds close{10000};
};

// Where an address of the form "host:port" points before any lookup: an IP
// address written out (IPv6 in brackets), or a host name still to resolve.
struct HostPort {
  std::string host;  // without brackets
  std::uint16_t port = 0;
  bool numeric = false;
  friend bool operator==(const HostPort&, const HostPort&) = default;
};

// Reads an IPv4 "a.b.c.d:port" or IPv6 "[addr]:port" socket address; any other
// text is split at its last ":" into a host name and a decimal port, failing
// with "invalid port value".
Result<HostPort> parse_host_port(std::string_view address);

// Sends every byte to the first address that `address` resolves to, then ends
// the connection so that nothing is lost: the sending side is shut down and
// whatever the printer sends is read and dropped until it closes its side (or
// `close` passes with every byte acknowledged). A reset, or bytes still
// unacknowledged when the time is up, fail the job. Errors are the texts the
// panel shows for a network printer.
Status send_raw_over_tcp(std::string_view address, std::span<const std::uint8_t> bytes,
                         const TcpTimeouts& timeouts = {});

}  // namespace zarnu::os
