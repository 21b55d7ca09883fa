/*
 * Provides a one-connection TCP receiver on the loopback address for tests that send bytes over
 * Windows sockets. The constructor binds to port 0 so the system picks a free port, reads that
 * port back with getsockname, and starts receive on a separate thread. take() waits for that
 * thread's result. The destructor closes the listener, waits for the thread and balances
 * WSAStartup.
 */
#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <vector>

namespace zarnu::testing {

// A printer stand-in on Windows sockets: listens on a free loopback port,
// accepts one connection and keeps every byte until the peer closes, or
// until 20 s pass.
class WinsockSink {
 public:
  explicit WinsockSink(int family = AF_INET) {
    WSADATA data{};
    // The flag is kept because only a successful start may be paired with WSACleanup.
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    listener_ = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
    if (listener_ == INVALID_SOCKET) return;
    // The zeroed storage leaves the port at 0, so bind picks a free one.
    sockaddr_storage address{};
    int length = 0;
    if (family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *v4;
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      v6->sin6_addr = in6addr_loopback;
      length = sizeof *v6;
    }
    // getsockname overwrites address with the bound one, including the chosen port.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ::closesocket(listener_);
      listener_ = INVALID_SOCKET;
      return;
    }
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    // The lambda captures the handle by value, not this, so the thread reads no members of the
    // object.
    received_ = std::async(std::launch::async, [fd = listener_] { return receive(fd); });
  }
  WinsockSink(const WinsockSink&) = delete;
  WinsockSink& operator=(const WinsockSink&) = delete;
  ~WinsockSink() {
    if (listener_ != INVALID_SOCKET) ::closesocket(listener_);
    // Waiting before WSACleanup keeps the socket library alive while the thread, which stops
    // within its 20 s deadline, still uses it.
    if (received_.valid()) received_.wait();
    if (started_) ::WSACleanup();
  }

  bool ok() const { return listener_ != INVALID_SOCKET; }
  std::uint16_t port() const { return port_; }

  struct Received {
    std::vector<std::uint8_t> bytes;
    bool closed = false;  // the peer closed its side
  };
  // Blocks until receive returns. std::future::get can be used once, and received_ is only set
  // when ok() is true.
  Received take() { return received_.get(); }

 private:
  // Every wait shares one deadline, so with 19.5 s already spent the poll waits at most 500 ms.
  static bool readable(SOCKET fd, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    WSAPOLLFD one{fd, POLLRDNORM, 0};
    return ::WSAPoll(&one, 1, static_cast<INT>(left.count())) > 0;
  }

  static Received receive(SOCKET listener) {
    Received out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // With no connection within 20 s, the result has no bytes and closed is false.
    if (!readable(listener, deadline)) return out;
    const SOCKET peer = ::accept(listener, nullptr, nullptr);
    if (peer == INVALID_SOCKET) return out;
    std::vector<char> buffer(1 << 16);
    // If the deadline passes while the peer is still open, the bytes received so far are kept and
    // closed stays false.
    while (readable(peer, deadline)) {
      const int n = ::recv(peer, buffer.data(), static_cast<int>(buffer.size()), 0);
      // recv returns 0 on an orderly close and a negative value on error, so only 0 sets closed.
      if (n <= 0) {
        out.closed = n == 0;
        break;
      }
      out.bytes.insert(out.bytes.end(), buffer.begin(), buffer.begin() + n);
    }
    ::closesocket(peer);
    return out;
  }

  bool started_ = false;
  SOCKET listener_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
  std::future<Received> received_;
};

}  // namespace zarnu::testing
