#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "callerid/http_request_rules.hpp"
#include "platform/tasks.hpp"

namespace zarnu {

// What one connection may take. A connection waits `idle` for the first byte
// of each request and then `request` for the whole of it; a longer header or
// body is refused, and a body is never decoded or kept.
struct HttpLimits {
  std::chrono::milliseconds idle{1000};
  std::chrono::milliseconds request{5000};
  std::size_t header_bytes = 16 * 1024;
  std::size_t body_bytes = 8 * 1024;
  // Beyond this many open connections a new one closes the one that has
  // waited longest for its request, so idle sockets cannot use up the process.
  std::size_t connections = 256;
};

// A request as the answering code sees it: views into the connection's
// buffers, valid until the answer is given.
struct HttpRequestHead {
  std::string_view target;
  std::span<const HttpField> fields;
};

// A reply: a status and a plain-text body (a text of static life).
struct HttpAnswer {
  unsigned status = 500;
  std::string_view body;
};

// Answers one request; runs on the task run time.
using HttpAnswering = std::function<boost::asio::awaitable<HttpAnswer>(HttpRequestHead)>;

// The loopback endpoint's HTTP/1.1 server. The listening socket on 127.0.0.1
// belongs to the thread that binds it and accepts between its waits; each
// connection is a task on the run time that reads its requests under the
// limits and answers them in order, persistent as HTTP says. The server's own
// protocol errors get an empty reply (400, or 413 and 431 for passed limits)
// and end the connection. Every reply carries the request's HTTP version,
// Content-Length, Date and Server; a reply with a body also Content-Type.
// Once closed, a request that arrives whole is answered with an empty 500
// instead of being handed on, and connections with no request begun end.
class LoopbackHttpServer {
 public:
  LoopbackHttpServer(HttpLimits limits, HttpAnswering answer);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Binds 127.0.0.1:`port` and listens; the system's error text otherwise.
  Status bind(std::uint16_t port);
  // Accepts connections for up to `wait` and hands them to the run time.
  void accept_for(std::chrono::milliseconds wait);
  // Closes the listening socket: the port is free when this returns.
  void release_port();
  // Releases the port and lets the open connections wind down on their own.
  void close();

  struct Shared;

 private:
  struct Listening;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Listening> listening_;
};

}  // namespace zarnu
