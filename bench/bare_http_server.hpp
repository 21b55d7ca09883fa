/*
 * Serves HTTP on an OS-chosen loopback port and answers each request with a 200 whose body is
 * "ok". The constructor binds the acceptor and spawns an accept coroutine on the acceptor's
 * strand. Each accepted socket gets a strand of its own and a serve coroutine that reads a
 * request, writes the reply and repeats until an error or a reply without keep-alive. The
 * destructor posts a close to the acceptor's strand and spins until the accept loop clears
 * acceptor_open_, because that loop holds a reference to acceptor_ and has to end before the
 * member is destroyed.
 */
#pragma once
// The yardstick for the caller-ID endpoint's speed: the plainest Boost.Beast
// server on the same task run time, answering every request with a fixed 200.
// Persistent connections, no limits, no delivery.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "platform/tasks.hpp"

namespace zarnu::bench {

class BareHttpServer {
 public:
  // A strand, so the close that the destructor posts runs in turn with the accept loop's steps.
  BareHttpServer() : acceptor_(boost::asio::make_strand(task_executor())) {
    using tcp = boost::asio::ip::tcp;
    acceptor_.open(tcp::v4());
    acceptor_.set_option(boost::asio::socket_base::reuse_address(true));
    acceptor_.bind(tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
    acceptor_.listen(128);
    // Read only after the bind, since port 0 leaves the choice of port to the OS.
    port_ = acceptor_.local_endpoint().port();
    boost::asio::co_spawn(acceptor_.get_executor(), accept(acceptor_), boost::asio::detached);
  }
  ~BareHttpServer() {
    boost::asio::post(acceptor_.get_executor(), [this] { acceptor_.close(); });
    // The accept loop ends at the close; give it the moment it needs.
    while (acceptor_open_.load()) std::this_thread::yield();
  }
  std::uint16_t port() const { return port_; }

 private:
  using Acceptor = boost::asio::ip::tcp::acceptor;

  boost::asio::awaitable<void> accept(Acceptor& acceptor) {
    namespace net = boost::asio;
    boost::beast::error_code error;
    while (true) {
      auto socket = co_await acceptor.async_accept(net::make_strand(task_executor()),
                                                   net::redirect_error(net::use_awaitable, error));
      // The close cancels the pending accept with operation_aborted; the is_open test also catches
      // an accept that completed just before the close.
      if (error == net::error::operation_aborted || !acceptor.is_open()) break;
      // Any other accept error drops that one connection and keeps listening.
      if (error) continue;
      net::co_spawn(socket.get_executor(), serve(boost::beast::tcp_stream(std::move(socket))), net::detached);
    }
    acceptor_open_ = false;
  }

  // Static and owning its stream, so a connection uses none of the server's members.
  static boost::asio::awaitable<void> serve(boost::beast::tcp_stream stream) {
    namespace net = boost::asio;
    namespace http = boost::beast::http;
    // Kept across requests because one read can take in bytes of the next pipelined request.
    boost::beast::flat_buffer buffer;
    boost::beast::error_code error;
    while (true) {
      http::request<http::string_body> request;
      co_await http::async_read(stream, buffer, request, net::redirect_error(net::use_awaitable, error));
      if (error) break;
      http::response<http::string_body> reply{http::status::ok, request.version()};
      reply.set(http::field::content_type, "text/plain; charset=UTF-8");
      reply.body() = "ok";
      // Follows the request, so an HTTP/1.0 request without keep-alive gets one reply and the
      // connection closes.
      reply.keep_alive(request.keep_alive());
      reply.prepare_payload();
      co_await http::async_write(stream, reply, net::redirect_error(net::use_awaitable, error));
      if (error || !reply.keep_alive()) break;
    }
    // Half-closes the sending side; a failure here is ignored.
    stream.socket().shutdown(net::ip::tcp::socket::shutdown_send, error);
  }

  Acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::atomic<bool> acceptor_open_{true};
};

}  // namespace zarnu::bench
