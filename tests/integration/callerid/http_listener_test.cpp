/*
 * Drives the caller-ID HTTP listener end to end over loopback sockets. Each test picks a free
 * port, starts the listener through start_caller_id with an http section, speaks raw HTTP through
 * RawHttpConnection, and checks the exact reply bytes, the caller-id events the MainLoopPlatform
 * recorded and the log lines. Calling start_caller_id again with default settings retires the
 * running worker, and the WorkerProbe reports when it has ended; TearDown does both after
 * releasing the platform. platform->hold() keeps deliveries waiting on the main thread, which lets
 * tests observe what happens before and while a call is delivered.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/identity.hpp"
#include "callerid/call_delivery.hpp"
#include "callerid/caller_id_workers.hpp"
#include "os/linux/unique_fd.hpp"
#include "support/eventually.hpp"
#include "support/http_client.hpp"
#include "support/log_capture.hpp"
#include "support/main_loop_platform.hpp"
#include "unit/callerid/worker_probe.hpp"

namespace zarnu {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::http_request;
using testing::RawHttpConnection;
using testing::RawHttpReply;

// A loopback socket bound to a port the system picked; listening when asked.
os::UniqueFd bound_socket(int family, bool listening, std::uint16_t port = 0) {
  os::UniqueFd fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (family == AF_INET) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  }
  if (listening && ::listen(fd.get(), 4) != 0) return {};
  return fd;
}

// Reads back the port the kernel assigned, taking the address as IPv4.
std::uint16_t port_of(const os::UniqueFd& fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// The socket closes as soon as the port is read, so the port is free again but not reserved; the
// listener binds it later.
std::uint16_t free_port() { return port_of(bound_socket(AF_INET, false)); }

// "Sun, 06 Nov 1994 08:49:37 GMT".
bool is_imf_fixdate(const std::string& text) {
  static const std::string days = "Mon Tue Wed Thu Fri Sat Sun", months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
  const std::string shape = "Ddd, 00 Mmm 0000 00:00:00 GMT";
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // Where the shape has a 0 the text needs a digit, where it has a letter any character passes
    // here, and every other character must match, as the comma, spaces and colons do.
    if (shape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(text[i])) : (std::isalpha(static_cast<unsigned char>(shape[i])) ? false : text[i] != shape[i])) return false;
  }
  // Letters are checked after the loop: the day and month names by lookup in the lists above, the
  // zone by the fixed ending.
  return days.find(text.substr(0, 3)) != std::string::npos && months.find(text.substr(8, 3)) != std::string::npos &&
         text.ends_with(" GMT");
}

// The Server field every reply is expected to carry.
const std::string kServer = "zarnu-tiv/" + std::string(kAppVersion);

// The reply bytes of the endpoint, Date aside.
std::string expected_reply(std::string_view status_line, std::string_view body, std::string_view date,
                           std::string_view connection = {}) {
  // Fields come in a fixed order, so the listener's must too: for expected_reply("HTTP/1.1 200
  // OK", "ok", d) the head is the status line, Content-Length: 2, the Content-Type, Date: d and
  // the Server field, then a blank line and ok.
  std::string head = std::string(status_line);
  if (!connection.empty()) head += "\r\nConnection: " + std::string(connection);
  head += "\r\nContent-Length: " + std::to_string(body.size());
  // An empty body, as in the 413 and 400 refusals, carries no Content-Type.
  if (!body.empty()) head += "\r\nContent-Type: text/plain; charset=UTF-8";
  head += "\r\nDate: " + std::string(date) + "\r\nServer: " + kServer;
  return head + "\r\n\r\n" + std::string(body);
}

// Puts back the blank line between head and body, so a whole reply compares with expected_reply as
// one string.
std::string whole(const RawHttpReply& reply) { return reply.head + "\r\n\r\n" + reply.body; }

class HttpEndpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    // A hidden main window gives bring_to_front something to show and focus.
    WindowParams main;
    main.label = "main";
    main.visible = false;
    ASSERT_TRUE(platform->create_window(main));
    // The LastCall state is what forget_last_call clears between deliveries.
    register_last_call(*app);
    port = free_port();
  }
  void TearDown() override {
    // Releasing first lets any delivery held by a test finish; default settings then retire the
    // listener, and the probe waits for its worker to end.
    platform->release();
    start_caller_id(app, CallerIdSettings{});
    EXPECT_TRUE(probe.wait_for_end());
  }

  CallerIdSettings http_section(bool bring_to_front = false) {
    CallerIdSettings section;
    section.source = "http";
    section.http_port = port;
    section.bring_to_front = bring_to_front;
    return section;
  }
  std::string listening_line() { return "caller id: listening on http://127.0.0.1:" + std::to_string(port) + "/call"; }
  void start_listener(bool bring_to_front = false, CallerIdWorkerOptions options = testing::WorkerProbe::fast_options()) {
    // Counting before starting lets the wait see a new listening line even when an earlier
    // listener on the same port already logged the same text.
    auto before = log.count(kLogCallerId, "INFO", listening_line());
    start_caller_id(app, http_section(bring_to_front), probe.options(options));
    ASSERT_TRUE(eventually([&] { return log.count(kLogCallerId, "INFO", listening_line()) > before; }));
  }
  std::vector<Json> payloads() {
    // Events are read under the platform's lock; every one must be a caller-id event.
    std::lock_guard lock(platform->mutex);
    std::vector<Json> out;
    for (const auto& e : platform->events) {
      EXPECT_EQ(e.name, "caller-id");
      out.push_back(e.payload);
    }
    return out;
  }
  std::vector<std::string> numbers() {
    std::vector<std::string> out;
    for (const auto& payload : payloads()) out.push_back(payload["number"]);
    return out;
  }
  void forget_last_call() {
    // Clearing the last call keeps the repeat check, seen in
    // DeliversARepeatWithinTwentySecondsOnce, from swallowing the next delivery of the same
    // number.
    auto last = app->state().try_get<LastCall>();
    std::lock_guard lock(last->mutex);
    last->call.reset();
  }
  // One request on a connection of its own.
  std::optional<RawHttpReply> exchange(const std::string& request, std::chrono::milliseconds limit = 10s) {
    // A fresh connection per request; nullopt when it cannot connect or send.
    RawHttpConnection connection(port);
    if (!connection.connected() || !connection.send(request)) return std::nullopt;
    return connection.read_reply(limit);
  }

  // Declared before app, which is built from it.
  std::shared_ptr<testing::MainLoopPlatform> platform = std::make_shared<testing::MainLoopPlatform>();
  AppHandle app = std::make_shared<App>(platform, nullptr, std::vector<std::string>{});
  testing::LogCapture log;
  testing::WorkerProbe probe;
  // Chosen in SetUp; some tests point it at a port held by another socket.
  std::uint16_t port = 0;
};

// The payload expected both for %2B989121234567 and for 09121234567.
const Json kMobileFromHttp = Json{{"number", "09121234567"}, {"source", "http"}};

TEST_F(HttpEndpoint, AnswersOkAfterDeliveringTheNumber) {
  start_listener();
  auto reply = exchange(http_request("GET", "/call?phone=%2B989121234567"));
  ASSERT_TRUE(reply);
  const std::string date = reply->field("Date");
  EXPECT_TRUE(is_imf_fixdate(date)) << date;
  // The reply's own Date goes into the expected text, so only its shape is checked, by
  // is_imf_fixdate.
  EXPECT_EQ(whole(*reply), expected_reply("HTTP/1.1 200 OK", "ok", date));
  // Delivered before the reply was sent, in one trip to the main thread.
  EXPECT_EQ(payloads(), std::vector<Json>{kMobileFromHttp});
  EXPECT_EQ(platform->trips(), 1u);
  EXPECT_FALSE(platform->windows.at("main").visible);

  // An unencoded plus sign reads as a blank, which the number drops.
  forget_last_call();
  reply = exchange(http_request("GET", "/call?phone=+989121234567"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(payloads().size(), 2u);

  // Any method, known to HTTP or not, and any path; "number" works like "phone".
  for (const char* method : {"POST", "TRACE", "FOO", "PROPFIND"}) {
    forget_last_call();
    // The declared 12 bytes are exactly "ignored body", so the body ends where the declared length
    // says.
    reply = exchange(http_request(method, "/?number=09121234567", "Content-Length: 12\r\n") + "ignored body");
    ASSERT_TRUE(reply) << method;
    EXPECT_EQ(reply->status, 200) << method;
    EXPECT_EQ(reply->body, "ok") << method;
  }
  // Two GET deliveries and four from the loop.
  EXPECT_EQ(payloads().size(), 6u);

  // HEAD gets the same head without the body.
  forget_last_call();
  RawHttpConnection head(port);
  ASSERT_TRUE(head.send(http_request("HEAD", "/call?phone=09121234567")));
  reply = head.read_reply(10s, true);
  ASSERT_TRUE(reply);
  // Content-Length 2 matches the "ok" body that is not sent.
  EXPECT_EQ(reply->field("Content-Length"), "2");
  EXPECT_TRUE(head.closed_by_server(1500ms));  // nothing after the head, until the idle close
}

TEST_F(HttpEndpoint, BringsTheMainWindowForwardBeforeAnswering) {
  start_listener(true);
  // Holding keeps the delivery waiting on the main thread, so the reply can be seen to wait for
  // it.
  platform->hold();
  RawHttpConnection connection(port);
  ASSERT_TRUE(connection.send(http_request("GET", "/call?phone=09121234567")));
  ASSERT_TRUE(eventually([&] { return platform->waiting() == 1; }));
  EXPECT_FALSE(connection.read_reply(200ms));  // the main thread has not presented it yet
  platform->release();
  auto reply = connection.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // Visible and focused only after release, since this listener was started with bring_to_front.
  EXPECT_TRUE(platform->windows.at("main").visible);
  EXPECT_TRUE(platform->windows.at("main").focused);
  EXPECT_EQ(payloads(), std::vector<Json>{kMobileFromHttp});
  EXPECT_EQ(platform->trips(), 1u);
}

TEST_F(HttpEndpoint, AnswersNumberMissingWhenTheFirstKeyGivesNoNumber) {
  start_listener();
  // In order: the first key, number, gives 123 and the later phone is not consulted; keys match
  // case exactly; then a bare path, an empty value, a longer key name and a value without digits.
  for (const char* target : {"/call?number=123&phone=09121234567", "/call?Phone=09121234567", "/call",
                             "/call?phone=", "/call?phonenumber=09121234567&x=1", "/call?phone=abc"}) {
    auto reply = exchange(http_request("GET", target));
    ASSERT_TRUE(reply) << target;
    EXPECT_EQ(whole(*reply), expected_reply("HTTP/1.1 400 Bad Request", "number missing", reply->field("Date")))
        << target;
  }
  EXPECT_TRUE(payloads().empty());
  EXPECT_EQ(log.lines().size(), 1u);  // the listening line only
}

TEST_F(HttpEndpoint, DeliversARepeatWithinTwentySecondsOnce) {
  start_listener();
  // Both requests are answered ok although only the first is delivered.
  for (int i = 0; i < 2; ++i) {
    auto reply = exchange(http_request("GET", "/call?number=09121234567"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "ok");
  }
  EXPECT_EQ(payloads().size(), 1u);
  EXPECT_EQ(log.count(kLogCallerId, "INFO", "call delivered from http"), 1u);
}

TEST_F(HttpEndpoint, AnswersARequestWithoutBodyOrLengthAtOnce) {
  // What `curl -X POST URL` sends: HTTP says such a request has no body.
  start_listener();
  for (const char* method : {"POST", "PUT"}) {
    forget_last_call();
    // The 2 s limit fails the case if the listener waits for a body that never comes.
    auto reply = exchange(http_request(method, "/call?phone=09121234567"), 2s);
    ASSERT_TRUE(reply) << method;
    EXPECT_EQ(reply->status, 200) << method;
  }
  EXPECT_EQ(payloads().size(), 2u);
}

TEST_F(HttpEndpoint, RefusesBodiesPastTheLimitAndNeverDecodesOne) {
  start_listener();
  // A declared gigabyte is refused before any of it is read.
  RawHttpConnection huge(port);
  // 1073741824 bytes are declared and only three sent; the refusal closes the connection.
  ASSERT_TRUE(huge.send(http_request("POST", "/call?phone=09121234567", "Content-Length: 1073741824\r\n") + "abc"));
  auto reply = huge.read_reply(2s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(whole(*reply),
            expected_reply("HTTP/1.1 413 Payload Too Large", "", reply->field("Date"), "close"));
  EXPECT_TRUE(huge.closed_by_server());

  // So is a chunked body once it passes the limit.
  RawHttpConnection chunked(port);
  ASSERT_TRUE(chunked.send(http_request("POST", "/call?phone=09121234567", "Transfer-Encoding: chunked\r\n")));
  // Each chunk carries 0x1000, that is 4096, bytes; three make 12288, enough to cross the limit.
  const std::string chunk = "1000\r\n" + std::string(0x1000, 'z') + "\r\n";
  for (int i = 0; i < 3; ++i) chunked.send(chunk);
  reply = chunked.read_reply(2s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 413);
  // Neither refused request delivered anything.
  EXPECT_TRUE(payloads().empty());

  // A small compressed body is ignored like any other: never inflated, the call goes through.
  // 96 bytes that inflate to 64 KiB of zeros.
  const std::string gzip_of_zeros =
      std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xed\xc1\x01\x01\x00\x00\x00\x80\x90\xfe\xaf\xee\x08\x0a", 24) +
      std::string(63, '\0') + std::string("\x6a\xeb\x8e\x97\xd7\x00\x00\x01\x00", 9);
  // The 96 bytes go out under their exact length as the declared Content-Length.
  reply = exchange(http_request("POST", "/call?phone=09121234567",
                                "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(gzip_of_zeros.size()) +
                                    "\r\n") +
                   gzip_of_zeros);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // One delivery, from this request, since both refused ones gave none.
  EXPECT_EQ(payloads().size(), 1u);
}

TEST_F(HttpEndpoint, SlowAndIdleConnectionsHoldUpNoCall) {
  auto options = testing::WorkerProbe::fast_options();
  options.http_idle_limit = 30s;  // the connections below stay as long as the test
  options.http_request_limit = 30s;
  start_listener(false, options);
  std::vector<std::unique_ptr<RawHttpConnection>> idle, trickling;
  // 200 silent connections and 50 whose header line never ends stay open while a fresh request
  // must still be answered within 2 s.
  for (int i = 0; i < 200; ++i) idle.push_back(std::make_unique<RawHttpConnection>(port));
  for (int i = 0; i < 50; ++i) {
    trickling.push_back(std::make_unique<RawHttpConnection>(port));
    trickling.back()->send("GET /call?phone=0912 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  }
  auto reply = exchange(http_request("GET", "/call?phone=09121234567"), 2s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(numbers(), std::vector<std::string>{"09121234567"});

  // Past the limit on open connections, the one that waited longest goes.
  for (int i = 0; i < 20; ++i) idle.push_back(std::make_unique<RawHttpConnection>(port));
  // The first idle connection is the oldest, so it is the one expected to close.
  EXPECT_TRUE(idle.front()->closed_by_server(2s));
}

TEST_F(HttpEndpoint, ARequestMustArriveWholeWithinTheLimit) {
  auto options = testing::WorkerProbe::fast_options();
  options.http_idle_limit = 200ms;
  options.http_request_limit = 400ms;
  start_listener(false, options);
  // A silent connection goes after the idle limit.
  RawHttpConnection silent(port);
  // Closed after the 200 ms idle limit; the 3 s is only how long the test waits.
  EXPECT_TRUE(silent.closed_by_server(3s));
  // One that trickles a byte every 50 ms goes once the whole request is late,
  // although every byte came in time.
  RawHttpConnection trickle(port);
  const std::string request = http_request("GET", "/call?phone=09121234567", "X-Padding: " + std::string(200, 'p') + "\r\n");
  bool closed = false;
  // Each byte comes 50 ms after the last, within the 200 ms idle limit, but the request runs past
  // 200 bytes, so sending it whole would take over ten seconds, far beyond 400 ms;
  // closed_by_server doubles as the pause.
  for (std::size_t i = 0; i < request.size() && !closed; ++i) {
    trickle.send(request.substr(i, 1));
    closed = trickle.closed_by_server(50ms);
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(payloads().empty());
}

TEST_F(HttpEndpoint, AnswersEveryRequestOfAConnectionInOrder) {
  start_listener();
  RawHttpConnection connection(port);
  // Sent back to back, before any reply.
  std::string requests;
  // Numbers 09121234560 to 09121234566, one per request.
  for (int i = 0; i < 7; ++i) requests += http_request("GET", "/call?phone=0912123456" + std::to_string(i));
  ASSERT_TRUE(connection.send(requests));
  for (int i = 0; i < 7; ++i) {
    auto reply = connection.read_reply();
    ASSERT_TRUE(reply) << i;
    EXPECT_EQ(reply->status, 200) << i;
  }
  // Deliveries keep the order of the requests.
  EXPECT_EQ(numbers(), (std::vector<std::string>{"09121234560", "09121234561", "09121234562", "09121234563",
                                                 "09121234564", "09121234565", "09121234566"}));

  // A broken length is refused at once, and the connection ends.
  RawHttpConnection broken(port);
  ASSERT_TRUE(broken.send(http_request("GET", "/call?phone=09350000000", "Content-Length: -1\r\n")));
  auto reply = broken.read_reply(2s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(whole(*reply), expected_reply("HTTP/1.1 400 Bad Request", "", reply->field("Date"), "close"));
  EXPECT_TRUE(broken.closed_by_server());
  // Still the seven from the first connection.
  EXPECT_EQ(payloads().size(), 7u);
}

TEST_F(HttpEndpoint, AnswersInTheRequestsVersion) {
  start_listener();
  // HTTP/1.0 closes after the reply unless it asks to keep the connection.
  RawHttpConnection once(port);
  ASSERT_TRUE(once.send("GET /call?phone=09121234567 HTTP/1.0\r\n\r\n"));
  auto reply = once.read_reply();
  ASSERT_TRUE(reply);
  // The status line echoes HTTP/1.0, and no Connection field is sent although the connection
  // closes after it.
  EXPECT_EQ(whole(*reply), expected_reply("HTTP/1.0 200 OK", "ok", reply->field("Date")));
  EXPECT_TRUE(once.closed_by_server());

  RawHttpConnection kept(port);
  ASSERT_TRUE(kept.send("GET /call?phone=0912 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
  reply = kept.read_reply();
  ASSERT_TRUE(reply);
  // 0912 is refused as number missing, yet the kept connection stays open and answers a second
  // request.
  EXPECT_EQ(whole(*reply), expected_reply("HTTP/1.0 400 Bad Request", "number missing", reply->field("Date"),
                                          "keep-alive"));
  ASSERT_TRUE(kept.send("GET /call?phone=0912 HTTP/1.0\r\n\r\n"));
  EXPECT_TRUE(kept.read_reply());

  // The server's own refusal of what is not HTTP.
  RawHttpConnection garbage(port);
  ASSERT_TRUE(garbage.send("BLAH\r\n\r\n"));
  reply = garbage.read_reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(whole(*reply), expected_reply("HTTP/1.1 400 Bad Request", "", reply->field("Date"), "close"));
  // Only the first connection's request delivered a call.
  EXPECT_EQ(payloads().size(), 1u);
}

TEST_F(HttpEndpoint, RefusesWhatAWebPageSendsOnItsOwnBehalf) {
  start_listener();
  struct Case {
    std::string fields;  // besides "Host: 127.0.0.1" unless a Host is given
    bool delivered;
  };
  const std::vector<Case> cases = {
      {"Origin: https://shop.example\r\n", false},
      {"Origin: null\r\n", false},
      {"Sec-Fetch-Site: cross-site\r\n", false},
      {"Sec-Fetch-Site: same-site\r\n", false},
      {"Sec-Fetch-Site: none\r\n", true},
      {"Host: rebound.example:" + std::to_string(port) + "\r\n", false},
      {"Host: 127.0.0.2\r\n", false},
      {"Host: localhost.\r\n", false},
      {"Host: localhost:" + std::to_string(port) + "\r\n", true},
      {"Host: LOCALHOST\r\n", true},
      {"Host: [::1]:" + std::to_string(port) + "\r\n", true},
      {"Host: 127.0.0.1:" + std::to_string(port) + "\r\n", true},
      {"", true},  // no Host at all: not a browser
  };
  for (const auto& c : cases) {
    forget_last_call();
    const auto before = payloads().size();
    std::string request = "POST /call?phone=09121234567 HTTP/1.1\r\n";
    // Fields that start with Host, or none at all, go out alone; others follow the default Host:
    // 127.0.0.1.
    request += c.fields.starts_with("Host:") || c.fields.empty() ? c.fields : "Host: 127.0.0.1\r\n" + c.fields;
    auto reply = exchange(request + "\r\n");
    ASSERT_TRUE(reply) << c.fields;
    // A refused request answers exactly like a missing number: 400 with number missing.
    EXPECT_EQ(reply->status, c.delivered ? 200 : 400) << c.fields;
    EXPECT_EQ(reply->body, c.delivered ? "ok" : "number missing") << c.fields;
    EXPECT_EQ(payloads().size(), before + (c.delivered ? 1 : 0)) << c.fields;
  }
}

TEST_F(HttpEndpoint, ReadsOnlyWellFormedUtf8AsDigits) {
  start_listener();
  // Overlong forms of "0" and "9" are no digits: what is left is a shorter number.
  auto reply = exchange(http_request("GET", "/call?phone=%E0%80%B0%E0%80%B9121234567"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // Nine digits remain once the two overlong sequences are dropped.
  EXPECT_EQ(numbers(), std::vector<std::string>{"121234567"});
}

TEST_F(HttpEndpoint, ListensOnIpv4LoopbackOnly) {
  start_listener();
  os::UniqueFd v6(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = htons(port);
  // A connection to the IPv6 loopback on the same port must fail.
  EXPECT_NE(::connect(v6.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_TRUE(payloads().empty());
}

TEST_F(HttpEndpoint, GivesUpWithOneWarningWhenAnotherProgramHoldsThePort) {
  // Another socket listens on a port the kernel chose, which then becomes the listener's port.
  auto other = bound_socket(AF_INET, true);
  ASSERT_TRUE(other);
  port = port_of(other);
  start_caller_id(app, http_section(), probe.options());
  // The worker ends on its own with no listening line: one warning is the only log line.
  EXPECT_TRUE(probe.wait_for_end());
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.count(kLogCallerId, "WARN",
                      "caller id: cannot listen on 127.0.0.1:" + std::to_string(port) +
                          ": Address already in use (os error 98)"),
            1u);
}

TEST_F(HttpEndpoint, ANewListenerTakesOverThePortOfTheRetiredOne) {
  CallerIdWorkerOptions slow;  // the retired listener keeps the port for its whole wait
  start_caller_id(app, http_section(false), probe.options(slow));
  ASSERT_TRUE(eventually([&] { return log.count(kLogCallerId, "INFO", listening_line()) == 1; }));
  // old waits for the first worker's end, while probe goes on to watch the second, which TearDown
  // ends.
  testing::WorkerProbe old = probe;
  start_listener(true);  // only bringToFront changed
  EXPECT_TRUE(old.wait_for_end());
  EXPECT_EQ(log.lines().size(), 2u);  // two listening lines, no warning

  auto reply = exchange(http_request("GET", "/call?phone=09121234567"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(payloads().size(), 1u);
  EXPECT_TRUE(platform->windows.at("main").visible);  // the new listener's flag
}

TEST_F(HttpEndpoint, RetiresWithinOneWaitAndFreesThePort) {
  start_listener();
  auto retired_at = std::chrono::steady_clock::now();
  start_caller_id(app, CallerIdSettings{});
  ASSERT_TRUE(probe.wait_for_end());
  // Retiring must take less than 3 s, and the port must be free for a new listening socket right
  // after.
  EXPECT_LT(std::chrono::steady_clock::now() - retired_at, 3s);
  EXPECT_TRUE(bound_socket(AF_INET, true, port));
}

TEST_F(HttpEndpoint, ARequestThatArrivesWhileRetiringIsAnsweredOnceOrDiscardedWith500) {
  start_listener();
  // The held platform keeps the first delivery waiting while the listener is retired.
  platform->hold();
  // Two requests back to back: the first is being delivered when the
  // listener retires, the second has arrived whole and is not handled.
  RawHttpConnection connection(port);
  ASSERT_TRUE(connection.send(http_request("GET", "/call?phone=09121234567") +
                              http_request("GET", "/call?phone=09350000000")));
  ASSERT_TRUE(eventually([&] { return platform->waiting() == 1; }));
  start_caller_id(app, CallerIdSettings{});
  ASSERT_TRUE(probe.wait_for_end());
  // Release comes only after the worker has ended, so the first delivery completes after
  // retirement.
  platform->release();

  auto first = connection.read_reply();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  auto second = connection.read_reply();
  ASSERT_TRUE(second);
  // The second request was never handled: 500 with Connection: close, and its number is never
  // delivered.
  EXPECT_EQ(whole(*second), expected_reply("HTTP/1.1 500 Internal Server Error", "", second->field("Date"), "close"));
  EXPECT_TRUE(connection.closed_by_server());
  EXPECT_EQ(numbers(), std::vector<std::string>{"09121234567"});
}

TEST_F(HttpEndpoint, DroppingTheAppEndsTheListener) {
  start_listener();
  app.reset();  // the only handle: the listener holds it weakly
  EXPECT_TRUE(probe.wait_for_end());
  // The port is free once the worker has ended.
  EXPECT_TRUE(bound_socket(AF_INET, true, port));
  app = std::make_shared<App>(platform, nullptr, std::vector<std::string>{});  // for TearDown
}

}  // namespace
}  // namespace zarnu
