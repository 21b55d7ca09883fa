#include "callerid/http_listener.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "callerid/call_delivery.hpp"
#include "callerid/http_request_queue.hpp"
#include "callerid/phone_number.hpp"
#include "base/log.hpp"
#include "base/url/url.hpp"
#include "os/os_error.hpp"

namespace zarnu {
namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr int kListenBacklog = 128;
constexpr const char* kContentType = "text/plain; charset=UTF-8";

// The ports that listeners of this process hold, so that a new listener can
// tell a port still held by its retired predecessor (wait for it) from one
// held by another program (give up). Binding and releasing happen under the lock.
struct HttpListenerPorts {
  std::mutex mutex;
  std::condition_variable released;
  std::multiset<std::uint16_t> held;
};

std::shared_ptr<HttpListenerPorts> ports_of(App& app) {
  if (auto ports = app.state().try_get<HttpListenerPorts>()) return ports;
  app.state().manage(std::make_shared<HttpListenerPorts>());
  return app.state().try_get<HttpListenerPorts>();
}

// "Sun, 06 Nov 1994 08:49:37 GMT", independent of the process's locale.
std::string imf_fixdate(std::time_t now) {
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday], utc.tm_mday,
                months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

class LoopbackServer {
 public:
  explicit LoopbackServer(std::shared_ptr<HttpRequestQueue> queue) {
    server_.set_address_family(AF_INET);
    server_.set_keep_alive_timeout(1);
    // Replies go out in more than one write; without this each waits for an acknowledgement.
    server_.set_tcp_nodelay(true);
    // Address reuse only lets the port be bound again while closed connections
    // linger; a socket that listens on it still keeps everyone else out.
    server_.set_socket_options([this](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      socket_ = sock;
    });
    const auto handle = [queue](const httplib::Request& request, httplib::Response& response) {
      HttpReply reply = queue->push(request.target).get();
      response.status = reply.status;
      if (!reply.body.empty()) response.set_content(reply.body, kContentType);
      response.set_header("Date", imf_fixdate(std::time(nullptr)));
      response.set_header("Server", "cpp-httplib/" CPPHTTPLIB_VERSION);
    };
    server_.Get(".*", handle);
    server_.Post(".*", handle);
    server_.Put(".*", handle);
    server_.Patch(".*", handle);
    server_.Delete(".*", handle);
    server_.Options(".*", handle);
    // The methods the server has no route for are taken here, so that every
    // method reaches the listener.
    server_.set_pre_routing_handler([handle](const httplib::Request& request, httplib::Response& response) {
      if (request.method != "CONNECT" && request.method != "TRACE") return httplib::Server::HandlerResponse::Unhandled;
      handle(request, response);
      return httplib::Server::HandlerResponse::Handled;
    });
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() { stop(); }

  // Binds and listens; the error text of the failed call otherwise.
  Status bind(std::uint16_t port) {
    errno = 0;
    if (!server_.bind_to_port(kLoopback, port)) {
      int error = errno != 0 ? errno : EADDRNOTAVAIL;
      return std::unexpected(os::os_error_text(error));
    }
    // The server listens with a short backlog of its own; widen it.
    if (socket_ >= 0) ::listen(socket_, kListenBacklog);
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      finished_ = true;
    });
    // A stop before the server runs would be lost and leave it serving.
    while (!server_.is_running() && !finished_) std::this_thread::yield();
    return {};
  }

  // Closes the listening socket at once; the port is free when this returns.
  void close_socket() {
    if (!closed_ && thread_.joinable()) server_.stop();
    closed_ = true;
  }

  // Also waits for the server's threads, which end once their connection does.
  void stop() {
    close_socket();
    if (thread_.joinable()) thread_.join();
  }

 private:
  httplib::Server server_;
  int socket_ = -1;
  bool closed_ = false;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace

std::optional<std::string> number_from_request_target(std::string_view target) {
  auto url = url_parse("http://127.0.0.1" + std::string(target));
  if (!url) return std::nullopt;
  std::string_view query = url_query(*url).value_or(std::string_view());
  while (auto field = next_query_field(query)) {
    if (field->name == "phone" || field->name == "number") return normalize_phone(field->value);
  }
  return std::nullopt;
}

void run_http_listener(HttpListenerStart start) {
  const auto current = [&] { return caller_id_generation.load() == start.generation; };
  const auto end = [&] {
    auto on_end = std::move(start.options.on_worker_end);
    start = {};  // lets go of the application before telling anyone
    if (on_end) on_end();
  };
  auto ports = ports_of(*start.app);
  auto queue = std::make_shared<HttpRequestQueue>();
  auto server = std::make_unique<LoopbackServer>(queue);

  while (true) {
    std::unique_lock lock(ports->mutex);
    auto bound = server->bind(start.port);
    if (bound) {
      ports->held.insert(start.port);
      break;
    }
    if (ports->held.contains(start.port)) {
      // A retired listener of ours lets go of the port within one of its waits.
      ports->released.wait_for(lock, start.options.request_wait, [&] { return !ports->held.contains(start.port) || !current(); });
      if (current()) continue;
      lock.unlock();
      server.reset();
      return end();
    }
    lock.unlock();
    log_message(LogLevel::Warn, kLogCallerId,
                "caller id: cannot listen on 127.0.0.1:" + std::to_string(start.port) + ": " + bound.error());
    server.reset();
    return end();
  }
  log_message(LogLevel::Info, kLogCallerId, "caller id: listening on http://127.0.0.1:" + std::to_string(start.port) + "/call");

  while (current()) {
    auto request = queue->pop(start.options.request_wait);
    if (!request) continue;
    HttpReply reply{400, "number missing"};
    if (auto number = number_from_request_target(request->target)) {
      deliver_call(start.app, std::move(*number), "http", start.bring_to_front);
      reply = HttpReply{200, "ok"};
    }
    request->reply.set_value(std::move(reply));
  }

  {
    std::lock_guard lock(ports->mutex);
    server->close_socket();
    ports->held.erase(ports->held.find(start.port));
  }
  ports->released.notify_all();
  queue->close();
  server.reset();
  end();
}

}  // namespace zarnu
