#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace zarnu::testing {

// Fills the accept queue of a listener on 127.0.0.1 that never accepts, so that
// further connects to it hang until their time-out.
class BacklogFiller {
 public:
  explicit BacklogFiller(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 8; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fds_.push_back(fd);
    }
  }
  BacklogFiller(const BacklogFiller&) = delete;
  BacklogFiller& operator=(const BacklogFiller&) = delete;
  ~BacklogFiller() { release(); }

  void release() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }

 private:
  std::vector<int> fds_;
};

// A socket bound to a free loopback port; closed with the object.
class LoopbackListener {
 public:
  // `family` is AF_INET (127.0.0.1) or AF_INET6 (::1); port 0 picks a free one.
  explicit LoopbackListener(int family = AF_INET, int backlog = 16, std::uint16_t port = 0) {
    fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    const int yes = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      v4->sin_port = htons(port);
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *v4;
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(port);
      v6->sin6_addr = in6addr_loopback;
      length = sizeof *v6;
    }
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, backlog) != 0) {
      close_now();
      return;
    }
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener() { close_now(); }

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }

 private:
  void close_now() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// How a printer stand-in behaves on its connection.
struct SinkBehaviour {
  std::string greeting;                      // sent at once on connect, like an automatic status byte
  std::size_t chunk = 1 << 16;               // bytes taken per read
  std::chrono::milliseconds pause{0};        // between reads, for a printer that reads slowly
  std::size_t reset_after = SIZE_MAX;        // resets the connection once this many bytes came
  std::chrono::milliseconds hold_open{0};    // keeps its side open this long after the peer's end
};

// A printer stand-in: accepts one connection and keeps every byte until the
// peer closes, or until the time limit passes.
class TcpSink {
 public:
  explicit TcpSink(int family = AF_INET, std::uint16_t port = 0, SinkBehaviour behaviour = {})
      : listener_(family, 16, port) {
    if (!listener_.ok()) return;
    received_ = std::async(std::launch::async,
                           [fd = listener_.fd(), behaviour = std::move(behaviour)] { return receive(fd, behaviour); });
  }
  explicit TcpSink(SinkBehaviour behaviour) : TcpSink(AF_INET, 0, std::move(behaviour)) {}
  TcpSink(const TcpSink&) = delete;
  TcpSink& operator=(const TcpSink&) = delete;
  // A test that never connected must not wait out the whole limit.
  ~TcpSink() {
    if (received_.valid()) {
      ::shutdown(listener_.fd(), SHUT_RDWR);
      received_.wait();
    }
  }
  bool ok() const { return listener_.ok(); }
  std::uint16_t port() const { return listener_.port(); }

  struct Received {
    std::vector<std::uint8_t> bytes;
    bool closed = false;  // the peer closed its side
    std::chrono::steady_clock::time_point first_byte;
  };

  // Waits for the connection's end (bounded by the sink's own limit).
  Received take() { return received_.get(); }
  // The connection has ended on the sink's side.
  bool done() const { return received_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

 private:
  static Received receive(int listen_fd, const SinkBehaviour& behaviour) {
    Received out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto wait_readable = [&](int fd) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
    };
    if (!wait_readable(listen_fd)) return out;
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return out;
    if (!behaviour.greeting.empty())
      ::send(fd, behaviour.greeting.data(), behaviour.greeting.size(), MSG_NOSIGNAL);
    std::vector<std::uint8_t> buffer(behaviour.chunk);
    while (wait_readable(fd)) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        out.closed = n == 0;
        break;
      }
      if (out.bytes.empty()) out.first_byte = std::chrono::steady_clock::now();
      out.bytes.insert(out.bytes.end(), buffer.begin(), buffer.begin() + n);
      if (out.bytes.size() >= behaviour.reset_after) {
        // Closing with a zero linger time sends a reset instead of an orderly end.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        break;
      }
      if (behaviour.pause.count() > 0) std::this_thread::sleep_for(behaviour.pause);
    }
    if (out.closed && behaviour.hold_open.count() > 0) std::this_thread::sleep_for(behaviour.hold_open);
    ::close(fd);
    return out;
  }

  LoopbackListener listener_;
  std::future<Received> received_;
};

}  // namespace zarnu::testing
