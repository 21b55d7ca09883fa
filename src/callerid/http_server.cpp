/*
 * Serves HTTP/1.1 on a loopback port with Boost.Beast. Listening owns a one-thread io_context
 * whose acceptor makes progress only while the binding thread calls accept_for after bind; each
 * accepted socket gets a strand of the task executor and a Connection coroutine there. Connections
 * register in Shared's list under its mutex, so a new one can evict the longest waiter and close
 * can stop the idle ones, while Shared's closed flag keeps later requests from the answering
 * callback. Eviction and closing both go by each connection's Idle, Reading or Answering phase.
 */
#include "callerid/http_server.hpp"

#include <array>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "base/identity.hpp"
#include "os/os_error.hpp"
#include "platform/tasks.hpp"

namespace zarnu {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

constexpr int kListenBacklog = 128;
constexpr std::string_view kContentType = "text/plain; charset=UTF-8";
// A refused request's unread rest is read and dropped for this long (and up
// to this much) before the close, so that the refusal is not lost to a reset.
constexpr std::chrono::milliseconds kLingerTime{500};
constexpr std::size_t kLingerBytes = 256 * 1024;
constexpr std::chrono::milliseconds kAcceptRetry{50};
constexpr std::size_t kReadChunk = 4096;

std::string_view as_view(beast::string_view text) { return {text.data(), text.size()}; }

// "Sun, 06 Nov 1994 08:49:37 GMT", independent of the process's locale.
std::string imf_fixdate(std::time_t now) {
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm utc{};
  // gmtime_r fills UTC fields; tm_year counts from 1900, so 94 prints as 1994, and tm_wday and
  // tm_mon index the name tables directly.
  gmtime_r(&now, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday], utc.tm_mday,
                months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

// The Date field's text, worked out once a second.
const std::string& date_now() {
  // A per-thread cache needs no lock; the empty check forces the first formatting even if the
  // clock reads exactly the initial second 0.
  thread_local std::time_t second = 0;
  thread_local std::string text;
  std::time_t now = std::time(nullptr);
  if (now != second || text.empty()) {
    second = now;
    text = imf_fixdate(now);
  }
  return text;
}

const std::string& server_name() {
  static const std::string name = std::string(kExecutableName) + "/" + std::string(kAppVersion);
  return name;
}

// The reply's fields in a fixed order; the connection field only where the
// version does not already say what happens next.
http::response<http::string_body> make_reply(HttpAnswer answer, unsigned version, bool keep_alive) {
  http::response<http::string_body> reply{static_cast<http::status>(answer.status), version};
  // HTTP/1.1 stays open by default and 1.0 closes by default, so the field is written only against
  // the default: a closing 1.1 reply gets "close", a persistent 1.0 reply gets "keep-alive".
  if (version >= 11 && !keep_alive) reply.set(http::field::connection, "close");
  if (version < 11 && keep_alive) reply.set(http::field::connection, "keep-alive");
  reply.set(http::field::content_length, std::to_string(answer.body.size()));
  if (!answer.body.empty()) reply.set(http::field::content_type, kContentType);
  reply.set(http::field::date, date_now());
  reply.set(http::field::server, server_name());
  reply.body() = answer.body;
  return reply;
}

// The status of the server's own refusal for a read that failed, or nothing
// when the client went or ran out of time and nobody is left to tell.
std::optional<unsigned> refusal_status(const beast::error_code& error) {
  // Errors outside Beast's HTTP category, such as a timeout, reset or cancel on the socket, get no
  // reply.
  if (error.category() != http::make_error_code(http::error::bad_method).category()) return std::nullopt;
  if (error == http::error::end_of_stream || error == http::error::partial_message) return std::nullopt;
  if (error == http::error::body_limit) return 413;
  if (error == http::error::header_limit || error == http::error::buffer_overflow) return 431;
  return 400;
}

bool expects_continue(const http::request<http::string_body>& request) {
  return request.version() >= 11 && beast::iequals(request[http::field::expect], "100-continue");
}

// Idle waits for a request's first byte, Reading receives the request, Answering waits for the
// callback and writes the reply.
enum class Phase { Idle, Reading, Answering };

class Connection;

}  // namespace

// What the accepting thread and the connections share.
struct LoopbackHttpServer::Shared {
  HttpLimits limits;
  HttpAnswering answer;
  std::atomic<bool> closed{false};
  std::mutex mutex;
  // Holds live connections only: each inserts itself in its constructor and erases itself in its
  // destructor, both under the mutex.
  std::list<Connection*> open;
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  static std::chrono::steady_clock::rep now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

  Connection(std::shared_ptr<LoopbackHttpServer::Shared> shared, tcp::socket socket)
      : shared_(std::move(shared)), executor_(socket.get_executor()), stream_(std::move(socket)) {
    std::lock_guard lock(shared_->mutex);
    // With connections at 256, the 257th evicts before joining the list; eviction only posts a
    // cancel, so the victim stays listed until it ends.
    if (shared_->open.size() >= shared_->limits.connections) evict_longest_waiting();
    entry_ = shared_->open.insert(shared_->open.end(), this);
  }
  ~Connection() {
    std::lock_guard lock(shared_->mutex);
    shared_->open.erase(entry_);
  }

  const net::any_io_executor& executor() const { return executor_; }

  // Ends the connection unless it is answering a request; `idle_only` also
  // spares one that is reading a request. Any thread.
  void stop(bool idle_only) {
    // Posted to the connection's strand so the cancel runs in line with the stream's own
    // operations; the weak pointer skips a connection already being destroyed.
    net::post(executor_, [weak = weak_from_this(), idle_only] {
      auto self = weak.lock();
      if (!self) return;
      Phase phase = self->phase_.load();
      if (phase == Phase::Answering || (idle_only && phase == Phase::Reading)) return;
      self->stream_.cancel();
    });
  }

  static net::awaitable<void> serve(std::shared_ptr<Connection> self) { co_await self->run(); }

 private:
  // Under the shared mutex.
  void evict_longest_waiting() {
    Connection* victim = nullptr;
    for (Connection* candidate : shared_->open) {
      // A victim already evicted is skipped so one pending cancel is not chosen twice; answering
      // connections are never chosen.
      if (candidate->evicted_ || candidate->phase_.load() == Phase::Answering) continue;
      if (!victim || candidate->waiting_since_.load() < victim->waiting_since_.load()) victim = candidate;
    }
    if (!victim) return;
    victim->evicted_ = true;
    victim->stop(false);
  }

  net::awaitable<void> run() {
    // The buffer's maximum size caps what it holds; with the default limits that is 16384 + 8192 +
    // 4096 = 28672 bytes.
    beast::flat_buffer buffer(shared_->limits.header_bytes + shared_->limits.body_bytes + kReadChunk);
    beast::error_code error;
    while (true) {
      // Leftover bytes mean a pipelined next request has begun, so the idle wait and the closed
      // check are skipped and it is read and answered, with a 500 once closed.
      if (buffer.size() == 0) {
        // Nothing of a next request has come: a closed server takes none.
        if (shared_->closed.load()) break;
        phase_ = Phase::Idle;
        stream_.expires_after(shared_->limits.idle);
        std::size_t got = co_await stream_.async_read_some(buffer.prepare(kReadChunk),
                                                           net::redirect_error(net::use_awaitable, error));
        // A timeout, end of stream or cancel before any byte ends the connection with no reply.
        if (error) break;
        buffer.commit(got);
      }
      phase_ = Phase::Reading;
      // One deadline covers the header, any 100 Continue and the body together.
      stream_.expires_after(shared_->limits.request);
      http::request_parser<http::string_body> parser;
      parser.header_limit(static_cast<std::uint32_t>(shared_->limits.header_bytes));
      parser.body_limit(shared_->limits.body_bytes);
      co_await http::async_read_header(stream_, buffer, parser, net::redirect_error(net::use_awaitable, error));
      // Not done after the header means a body follows; the interim 100 Continue goes out only
      // when the client asked for it.
      if (!error && !parser.is_done()) {
        if (expects_continue(parser.get())) {
          static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
          co_await net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                                    net::redirect_error(net::use_awaitable, error));
        }
        if (!error) co_await http::async_read(stream_, buffer, parser, net::redirect_error(net::use_awaitable, error));
      }
      if (error) {
        if (auto status = refusal_status(error)) co_await refuse(*status);
        break;
      }

      phase_ = Phase::Answering;
      const auto& request = parser.get();
      // Stays an empty 500 once the server is closed, so the callback never sees requests after
      // close.
      HttpAnswer answer{500, {}};
      if (!shared_->closed.load()) {
        std::vector<HttpField> fields;
        // Views into the parser's message, which lives across the co_await below, so the
        // callback's views stay valid until it answers.
        for (const auto& field : request) fields.push_back({as_view(field.name_string()), as_view(field.value())});
        answer = co_await shared_->answer(HttpRequestHead{as_view(request.target()), fields});
      }
      // A 500 always ends the connection, which is how a closed server's persistent connections
      // wind down.
      const bool keep_alive = request.keep_alive() && answer.status != 500;
      const unsigned version = request.version() < 11 ? 10 : 11;
      auto reply = make_reply(answer, version, keep_alive);
      stream_.expires_after(shared_->limits.request);
      if (request.method() == http::verb::head) {
        http::response_serializer<http::string_body> serializer(reply);
        co_await http::async_write_header(stream_, serializer, net::redirect_error(net::use_awaitable, error));
      } else {
        co_await http::async_write(stream_, reply, net::redirect_error(net::use_awaitable, error));
      }
      if (error || !keep_alive) break;
      // Puts this connection at the back of the eviction order after each kept-alive answer.
      waiting_since_ = now();
    }
    stream_.socket().shutdown(tcp::socket::shutdown_send, error);
    stream_.close();
  }

  // The server's own refusal; the connection ends after it.
  net::awaitable<void> refuse(unsigned status) {
    beast::error_code error;
    // Answering while writing, so neither eviction nor close cuts the refusal short.
    phase_ = Phase::Answering;
    // Always HTTP/1.1 with Connection: close, since refuse is not given the request.
    auto reply = make_reply(HttpAnswer{status, {}}, 11, false);
    stream_.expires_after(shared_->limits.request);
    co_await http::async_write(stream_, reply, net::redirect_error(net::use_awaitable, error));
    if (error) co_return;
    stream_.socket().shutdown(tcp::socket::shutdown_send, error);
    // Reading from here lets eviction, though not close, cancel the drain that follows the
    // half-close.
    phase_ = Phase::Reading;
    stream_.expires_after(kLingerTime);
    std::array<char, kReadChunk> dropped;
    for (std::size_t total = 0; total < kLingerBytes;) {
      // A failed read, including the client's end of stream or the linger deadline, ends the
      // drain.
      total += co_await stream_.async_read_some(net::buffer(dropped), net::redirect_error(net::use_awaitable, error));
      if (error) break;
    }
  }

  std::shared_ptr<LoopbackHttpServer::Shared> shared_;
  const net::any_io_executor executor_;  // the connection's strand
  beast::tcp_stream stream_;
  std::atomic<Phase> phase_{Phase::Idle};
  // Since when it waits for its current request: the order of eviction.
  std::atomic<std::chrono::steady_clock::rep> waiting_since_{now()};
  std::list<Connection*>::iterator entry_;
  bool evicted_ = false;  // under the shared mutex
};

}  // namespace

struct LoopbackHttpServer::Listening {
  net::io_context context{1};
  tcp::acceptor acceptor{context};
  net::steady_timer retry{context};
  std::shared_ptr<Shared> shared;

  void accept_next() {
    // Each accepted socket gets its own strand on the task executor, so connection I/O runs on the
    // task run time rather than on this context.
    acceptor.async_accept(net::any_io_executor(net::make_strand(task_executor())),
                          [this](beast::error_code error, tcp::socket socket) {
                            // Aborted means release_port closed the acceptor; the accept chain
                            // ends here.
                            if (error == net::error::operation_aborted) return;
                            if (error) {
                              // Out of descriptors, say: try again shortly rather than spin.
                              retry.expires_after(kAcceptRetry);
                              retry.async_wait([this](beast::error_code waited) {
                                if (!waited) accept_next();
                              });
                              return;
                            }
                            auto connection = std::make_shared<Connection>(shared, std::move(socket));
                            spawn_async_task(connection->executor(), Connection::serve(connection));
                            accept_next();
                          });
  }
};

LoopbackHttpServer::LoopbackHttpServer(HttpLimits limits, HttpAnswering answer)
    : shared_(std::make_shared<Shared>()), listening_(std::make_unique<Listening>()) {
  shared_->limits = limits;
  shared_->answer = std::move(answer);
  listening_->shared = shared_;
}

LoopbackHttpServer::~LoopbackHttpServer() { close(); }

Status LoopbackHttpServer::bind(std::uint16_t port) {
  beast::error_code error;
  auto& acceptor = listening_->acceptor;
  acceptor.open(tcp::v4(), error);
  // Lets the port be bound again while connections this process closed
  // linger; a socket that listens on it still keeps everyone else out.
  if (!error) acceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) acceptor.bind(tcp::endpoint(net::ip::address_v4::loopback(), port), error);
  if (!error) acceptor.listen(kListenBacklog, error);
  if (error) {
    beast::error_code ignored;
    acceptor.close(ignored);
    return std::unexpected(os::os_error_text(error.value()));
  }
  // Only arms the first accept; nothing is accepted until accept_for runs the context.
  listening_->accept_next();
  return {};
}

void LoopbackHttpServer::accept_for(std::chrono::milliseconds wait) {
  auto& context = listening_->context;
  context.run_for(wait);
  // run_for leaves the context stopped once it runs out of work, as before bind; restart lets the
  // next call run it again.
  if (context.stopped()) context.restart();
}

void LoopbackHttpServer::release_port() {
  // Does nothing when never bound, bound without success or already released.
  if (!listening_->acceptor.is_open()) return;
  beast::error_code ignored;
  listening_->retry.cancel();
  // Closing fails the pending accept with operation_aborted, and the cancelled timer likewise;
  // poll then runs those handlers on this thread, so none of them stays queued.
  listening_->acceptor.close(ignored);
  listening_->context.restart();
  listening_->context.poll();  // the cancelled accept's handler
}

void LoopbackHttpServer::close() {
  release_port();
  // The port is released on every call; the flag then makes later calls, such as the destructor's
  // after an explicit close, return here.
  if (shared_->closed.exchange(true)) return;
  std::lock_guard lock(shared_->mutex);
  // Only idle connections are cancelled; one reading gets a 500 and ends, and one answering sends
  // its answer and stops at its next closed check.
  for (Connection* connection : shared_->open) connection->stop(true);
}

}  // namespace zarnu
