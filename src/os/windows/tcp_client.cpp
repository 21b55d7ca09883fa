#include "os/tcp_client.hpp"

// The count of bytes in flight (SIO_TCP_INFO) came with Windows 10 1703.
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000003
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "os/os_error.hpp"
#include "os/windows/wide_text.hpp"

namespace zarnu::os {

namespace {

// Texts the panel shows for a network printer.
constexpr std::string_view kBadAddress = "آدرس چاپگر درست نیست";
constexpr std::string_view kNotConnected = "به چاپگر وصل نشد: ";

std::string bad_address(std::string_view cause) { return std::string(kBadAddress) + ": " + std::string(cause); }
std::string not_connected(std::string_view cause) { return std::string(kNotConnected) + std::string(cause); }
std::string socket_error_text(int code) { return os_error_text(code); }

// Winsock is started once for the process and left running; the system ends
// it with the process.
bool winsock_ready() {
  static const bool ready = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

struct Endpoint {
  sockaddr_storage address{};
  int length = 0;
  int family = AF_UNSPEC;
};

struct AddrInfoFree {
  void operator()(ADDRINFOW* list) const { ::FreeAddrInfoW(list); }
};

// Only the first address the resolver gives is ever used; a written-out
// address is taken as it is.
Result<Endpoint> resolve(const HostPort& target) {
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (target.numeric) hints.ai_flags = AI_NUMERICHOST;
  ADDRINFOW* raw = nullptr;
  const int rc = ::GetAddrInfoW(to_wide(target.host).c_str(), std::to_wstring(target.port).c_str(), &hints, &raw);
  std::unique_ptr<ADDRINFOW, AddrInfoFree> list(raw);
  if (rc != 0) return std::unexpected(bad_address(socket_error_text(rc)));
  if (!list || list->ai_addrlen > sizeof(sockaddr_storage)) return std::unexpected(std::string(kBadAddress));
  Endpoint endpoint;
  std::memcpy(&endpoint.address, list->ai_addr, list->ai_addrlen);
  endpoint.length = static_cast<int>(list->ai_addrlen);
  endpoint.family = list->ai_family;
  return endpoint;
}

class Socket {
 public:
  explicit Socket(SOCKET s) : socket_(s) {}
  Socket(Socket&& other) noexcept : socket_(other.socket_) { other.socket_ = INVALID_SOCKET; }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  }
  SOCKET get() const { return socket_; }
  explicit operator bool() const { return socket_ != INVALID_SOCKET; }

 private:
  SOCKET socket_;
};

Result<Socket> connect_within(const Endpoint& endpoint, std::chrono::milliseconds limit) {
  Socket socket(::WSASocketW(endpoint.family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
  if (!socket) return std::unexpected(not_connected(socket_error_text(::WSAGetLastError())));
  u_long non_blocking = 1;
  if (::ioctlsocket(socket.get(), FIONBIO, &non_blocking) != 0)
    return std::unexpected(not_connected(socket_error_text(::WSAGetLastError())));

  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length) != 0) {
    if (::WSAGetLastError() != WSAEWOULDBLOCK)
      return std::unexpected(not_connected(socket_error_text(::WSAGetLastError())));
    WSAPOLLFD waiting{socket.get(), POLLWRNORM, 0};
    const auto timeout = static_cast<INT>(limit.count());
    const int ready = ::WSAPoll(&waiting, 1, timeout);
    if (ready == 0) return std::unexpected(not_connected("connection timed out"));
    if (ready < 0) return std::unexpected(not_connected(socket_error_text(::WSAGetLastError())));
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
      error = ::WSAGetLastError();
    // A refused connection shows as an error event with the cause in SO_ERROR.
    if (error == 0 && (waiting.revents & (POLLERR | POLLHUP)) != 0) error = WSAECONNREFUSED;
    if (error != 0) return std::unexpected(not_connected(socket_error_text(error)));
  }

  // Sends block from here on, bounded by the send time-out.
  non_blocking = 0;
  if (::ioctlsocket(socket.get(), FIONBIO, &non_blocking) != 0)
    return std::unexpected(not_connected(socket_error_text(::WSAGetLastError())));
  return socket;
}

void set_send_timeout(SOCKET socket, std::chrono::milliseconds limit) {
  const DWORD value = static_cast<DWORD>(limit.count());
  // A printer that takes the bytes without it is still served.
  (void)::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&value), sizeof value);
}

Status send_all(SOCKET socket, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const int chunk = bytes.size() > 1u << 30 ? 1 << 30 : static_cast<int>(bytes.size());
    const int sent = ::send(socket, reinterpret_cast<const char*>(bytes.data()), chunk, 0);
    if (sent == SOCKET_ERROR) {
      if (::WSAGetLastError() == WSAEINTR) continue;
      return std::unexpected(socket_error_text(::WSAGetLastError()));
    }
    if (sent == 0) return std::unexpected(std::string("failed to write whole buffer"));
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
  return {};
}

// Bytes sent but not yet acknowledged by the printer, where the system tells.
std::optional<DWORD> unacknowledged(SOCKET socket) {
  DWORD version = 0;
  TCP_INFO_v0 info{};
  DWORD returned = 0;
  if (::WSAIoctl(socket, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned, nullptr, nullptr) != 0)
    return std::nullopt;
  return info.BytesInFlight;
}

// Closing a socket while bytes from the printer lie unread (receipt printers
// with automatic status send one on connect) resets the connection and throws
// away what the printer has not read yet. So the end of the job is sent as a
// shutdown of the sending side, and the printer's own bytes are read and
// dropped until it closes its side: by then it has read every byte of the
// job. A reset means it did not take them all.
Status finish_sending(SOCKET socket, std::chrono::milliseconds limit) {
  if (::shutdown(socket, SD_SEND) != 0) return std::unexpected(socket_error_text(::WSAGetLastError()));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char discarded[4096];
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    WSAPOLLFD waiting{socket, POLLRDNORM, 0};
    const int ready = ::WSAPoll(&waiting, 1, static_cast<INT>(left.count()));
    if (ready == SOCKET_ERROR) return std::unexpected(socket_error_text(::WSAGetLastError()));
    if (ready == 0) break;
    const int got = ::recv(socket, discarded, sizeof discarded, 0);
    if (got == SOCKET_ERROR && ::WSAGetLastError() == WSAEINTR) continue;
    if (got == SOCKET_ERROR) return std::unexpected(socket_error_text(::WSAGetLastError()));
    if (got == 0) return {};
  }
  // The printer keeps the connection open. Every byte it acknowledged is
  // with it; a system that cannot say how many are in flight is trusted, as
  // a blocking send that returned has handed every byte to the network.
  if (unacknowledged(socket).value_or(0) == 0) return {};
  return std::unexpected(socket_error_text(WSAETIMEDOUT));
}

}  // namespace

Status send_raw_over_tcp(std::string_view address, std::span<const std::uint8_t> bytes,
                         const TcpTimeouts& timeouts) {
  if (!winsock_ready()) return std::unexpected(not_connected(socket_error_text(WSANOTINITIALISED)));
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
