#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/linux/unique_fd.hpp"

namespace zarnu::testing {

// One HTTP/1.x reply as it came over the wire.
struct RawHttpReply {
  std::string head;  // status line and fields, without the blank line
  std::string body;
  int status = 0;

  // The value of the first field named `name` (any letter case); empty if none.
  std::string field(std::string_view name) const {
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos) {
      std::size_t start = at + 2;
      std::size_t end = head.find("\r\n", start);
      std::string_view line(head.data() + start, (end == std::string::npos ? head.size() : end) - start);
      std::size_t colon = line.find(':');
      if (colon == name.size() && std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        return std::string(value);
      }
      at = end;
    }
    return {};
  }
};

// A plain TCP connection to 127.0.0.1 that writes exactly the bytes it is
// given and reads replies as they arrive: nothing of HTTP is hidden.
class RawHttpConnection {
 public:
  explicit RawHttpConnection(std::uint16_t port) {
    fd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fd_.reset();
    int yes = 1;
    if (fd_) ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  }

  bool connected() const { return static_cast<bool>(fd_); }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // The next reply; nothing when the server closed first or `limit` passed.
  // A reply to HEAD has no body whatever its Content-Length says.
  std::optional<RawHttpReply> read_reply(std::chrono::milliseconds limit = std::chrono::seconds(10),
                                         bool to_head = false) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t head_end;
    while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!receive(deadline)) return std::nullopt;
    }
    RawHttpReply reply;
    reply.head = pending_.substr(0, head_end);
    pending_.erase(0, head_end + 4);
    if (reply.head.size() >= 12) reply.status = std::stoi(reply.head.substr(9, 3));
    std::size_t length = to_head || reply.field("Content-Length").empty() ? 0 : std::stoul(reply.field("Content-Length"));
    while (pending_.size() < length) {
      if (!receive(deadline)) return std::nullopt;
    }
    reply.body = pending_.substr(0, length);
    pending_.erase(0, length);
    return reply;
  }

  // True once the server has closed the connection (within `limit`), with no
  // further bytes before the close.
  bool closed_by_server(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (receive(deadline)) {
    }
    return closed_ && pending_.empty();
  }

  // Bytes received but not yet read as a reply.
  const std::string& pending() const { return pending_; }

 private:
  bool receive(std::chrono::steady_clock::time_point deadline) {
    if (closed_) return false;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_.get(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) return false;
    char buffer[4096];
    ssize_t got = ::recv(fd_.get(), buffer, sizeof buffer, 0);
    if (got <= 0) {
      closed_ = true;
      return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  os::UniqueFd fd_;
  std::string pending_;
  bool closed_ = false;
};

// "GET {target} HTTP/1.1" with Host 127.0.0.1 and the given extra field lines.
inline std::string http_request(std::string_view method, std::string_view target, std::string_view fields = {},
                                std::string_view version = "HTTP/1.1") {
  std::string request = std::string(method) + " " + std::string(target) + " " + std::string(version) + "\r\n";
  request += "Host: 127.0.0.1\r\n";
  request += fields;
  request += "\r\n";
  return request;
}

}  // namespace zarnu::testing
