#include "os/tcp_client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "os/linux/unique_fd.hpp"
#include "os/os_error.hpp"

namespace zarnu::os {

namespace {

// Texts the panel shows for a network printer.
constexpr std::string_view kBadAddress = "آدرس چاپگر درست نیست";
constexpr std::string_view kNotConnected = "به چاپگر وصل نشد: ";

std::string bad_address(std::string_view cause) {
  return std::string(kBadAddress) + ": " + std::string(cause);
}

struct AddrInfoFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

struct Endpoint {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family = AF_UNSPEC;
};

Endpoint numeric_endpoint(const HostPort& target) {
  Endpoint endpoint;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&endpoint.address);
  if (inet_pton(AF_INET, target.host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(target.port);
    endpoint.length = sizeof(sockaddr_in);
    endpoint.family = AF_INET;
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&endpoint.address);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(target.port);
    inet_pton(AF_INET6, target.host.c_str(), &v6->sin6_addr);
    endpoint.length = sizeof(sockaddr_in6);
    endpoint.family = AF_INET6;
  }
  return endpoint;
}

// Only the first address the resolver gives is ever used.
Result<Endpoint> resolve(const HostPort& target) {
  if (target.numeric) return numeric_endpoint(target);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* raw = nullptr;
  const std::string service = std::to_string(target.port);
  const int rc = getaddrinfo(target.host.c_str(), service.c_str(), &hints, &raw);
  AddrInfoList list(raw);
  if (rc == EAI_SYSTEM) return std::unexpected(bad_address(os_error_text(errno)));
  if (rc != 0) return std::unexpected(bad_address(gai_strerror(rc)));
  if (!list || list->ai_addrlen > sizeof(sockaddr_storage)) return std::unexpected(std::string(kBadAddress));
  Endpoint endpoint;
  std::memcpy(&endpoint.address, list->ai_addr, list->ai_addrlen);
  endpoint.length = list->ai_addrlen;
  endpoint.family = list->ai_family;
  return endpoint;
}

std::string not_connected(std::string_view cause) { return std::string(kNotConnected) + std::string(cause); }

Result<UniqueFd> connect_within(const Endpoint& endpoint,
                                                   std::chrono::milliseconds limit) {
  UniqueFd fd(::socket(endpoint.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return std::unexpected(not_connected(os_error_text(errno)));

  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length) != 0) {
    if (errno != EINPROGRESS) return std::unexpected(not_connected(os_error_text(errno)));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::unexpected(not_connected("connection timed out"));
      pollfd waiting{fd.get(), POLLOUT, 0};
      const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
      if (ready > 0) break;
      if (ready == 0) return std::unexpected(not_connected("connection timed out"));
      if (errno != EINTR) return std::unexpected(not_connected(os_error_text(errno)));
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) return std::unexpected(not_connected(os_error_text(error)));
  }

  // Sends block from here on, bounded by the send time-out.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return std::unexpected(not_connected(os_error_text(errno)));
  return fd;
}

void set_send_timeout(int fd, std::chrono::milliseconds limit) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(limit.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  // A printer that takes the bytes without it is still served.
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

Status send_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    if (sent == 0) return std::unexpected(std::string("failed to write whole buffer"));
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
  return {};
}

// Bytes sent but not yet acknowledged by the printer.
std::optional<int> unacknowledged(int fd) {
  int pending = 0;
  if (::ioctl(fd, SIOCOUTQ, &pending) != 0) return std::nullopt;
  return pending;
}

// Closing a socket while bytes from the printer lie unread (receipt printers
// with automatic status send one on connect) makes the kernel reset the
// connection and throw away whatever it has not delivered yet. So the end of
// the job is sent as a shutdown of the sending side, and the printer's own
// bytes are read and dropped until it closes its side: by then it has read
// every byte of the job. A reset means it did not take them all.
Status finish_sending(int fd, std::chrono::milliseconds limit) {
  if (::shutdown(fd, SHUT_WR) != 0) return std::unexpected(os_error_text(errno));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char discarded[4096];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return std::unexpected(os_error_text(errno));
    if (ready == 0) break;
    const ssize_t got = ::recv(fd, discarded, sizeof discarded, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) return std::unexpected(os_error_text(errno));
    if (got == 0) return {};
  }
  // The printer keeps the connection open. Every byte it acknowledged is
  // with it, and with nothing left unread our close is an orderly one.
  if (unacknowledged(fd) == 0) return {};
  return std::unexpected(os_error_text(ETIMEDOUT));
}

}  // namespace

Status send_raw_over_tcp(std::string_view address, std::span<const std::uint8_t> bytes,
                         const TcpTimeouts& timeouts) {
  auto target = parse_host_port(address);
  if (!target) return std::unexpected(bad_address(target.error()));
  auto endpoint = resolve(*target);
  if (!endpoint) return std::unexpected(endpoint.error());
  auto connection = connect_within(*endpoint, timeouts.connect);
  if (!connection) return std::unexpected(connection.error());
  set_send_timeout(connection->get(), timeouts.send);
  if (auto sent = send_all(connection->get(), bytes); !sent) return sent;
  return finish_sending(connection->get(), timeouts.close);
}

}  // namespace zarnu::os
