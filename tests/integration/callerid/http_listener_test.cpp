#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "callerid/call_delivery.hpp"
#include "callerid/caller_id_workers.hpp"
#include "callerid/http_listener.hpp"
#include "os/linux/unique_fd.hpp"
#include "platform/fake/fake_platform.hpp"
#include "support/eventually.hpp"
#include "unit/callerid/worker_probe.hpp"
#include "support/log_capture.hpp"

namespace zarnu {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;

using testing::eventually;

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

std::uint16_t port_of(const os::UniqueFd& fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

std::uint16_t free_port() { return port_of(bound_socket(AF_INET, false)); }

// "Sun, 06 Nov 1994 08:49:37 GMT".
bool is_imf_fixdate(const std::string& text) {
  static const std::string days = "Mon Tue Wed Thu Fri Sat Sun", months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
  const std::string shape = "Ddd, 00 Mmm 0000 00:00:00 GMT";
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(text[i])) : (std::isalpha(static_cast<unsigned char>(shape[i])) ? false : text[i] != shape[i])) return false;
  }
  return days.find(text.substr(0, 3)) != std::string::npos && months.find(text.substr(8, 3)) != std::string::npos &&
         text.ends_with(" GMT");
}

class HttpEndpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowParams main;
    main.label = "main";
    main.visible = false;
    ASSERT_TRUE(platform->create_window(main));
    port = free_port();
  }
  void TearDown() override {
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
  void start_listener(bool bring_to_front = false) {
    auto before = log.count(kLogCallerId, "INFO", listening_line());
    start_caller_id(app, http_section(bring_to_front), probe.options());
    ASSERT_TRUE(eventually([&] { return log.count(kLogCallerId, "INFO", listening_line()) > before; }));
  }
  std::vector<Json> payloads() {
    std::lock_guard lock(platform->mutex);
    std::vector<Json> out;
    for (const auto& e : platform->events) {
      EXPECT_EQ(e.name, "caller-id");
      out.push_back(e.payload);
    }
    return out;
  }
  void forget_last_call() {
    auto last = app->state().try_get<LastCall>();
    std::lock_guard lock(last->mutex);
    last->call.reset();
  }

  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  AppHandle app = std::make_shared<App>(platform, nullptr, std::vector<std::string>{});
  testing::LogCapture log;
  testing::WorkerProbe probe;
  std::uint16_t port = 0;
};

const Json kMobileFromHttp = Json{{"number", "09121234567"}, {"source", "http"}};

TEST_F(HttpEndpoint, AnswersOkAfterDeliveringTheNumber) {
  start_listener();
  httplib::Client client("127.0.0.1", port);
  auto reply = client.Get("/call?phone=%2B989121234567");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "ok");
  EXPECT_EQ(reply->get_header_value("Content-Type"), "text/plain; charset=UTF-8");
  EXPECT_EQ(reply->get_header_value("Content-Length"), "2");
  EXPECT_TRUE(is_imf_fixdate(reply->get_header_value("Date"))) << reply->get_header_value("Date");
  EXPECT_FALSE(reply->get_header_value("Server").empty());
  // Delivered before the reply was sent: no waiting here.
  EXPECT_EQ(payloads(), std::vector<Json>{kMobileFromHttp});
  EXPECT_FALSE(platform->windows.at("main").visible);

  // An unencoded plus sign reads as a blank, which the number drops.
  forget_last_call();
  reply = client.Get("/call?phone=+989121234567");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(payloads().size(), 2u);

  // Any method, any path; "number" works like "phone".
  forget_last_call();
  reply = client.Post("/?number=09121234567", "ignored body", "text/plain");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "ok");
  EXPECT_EQ(payloads().size(), 3u);

  forget_last_call();
  httplib::Request trace;
  trace.method = "TRACE";
  trace.path = "/anything?phone=09121234567";
  reply = client.send(trace);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(payloads().size(), 4u);
}

TEST_F(HttpEndpoint, AnswersNumberMissingWhenTheFirstKeyGivesNoNumber) {
  start_listener();
  httplib::Client client("127.0.0.1", port);
  for (const char* target : {"/call?number=123&phone=09121234567", "/call?Phone=09121234567", "/call",
                             "/call?phone=", "/call?phonenumber=09121234567&x=1", "/call?phone=abc"}) {
    auto reply = client.Get(target);
    ASSERT_TRUE(reply) << target;
    EXPECT_EQ(reply->status, 400) << target;
    EXPECT_EQ(reply->body, "number missing") << target;
    EXPECT_EQ(reply->get_header_value("Content-Length"), "14");
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/plain; charset=UTF-8");
  }
  EXPECT_TRUE(payloads().empty());
  EXPECT_EQ(log.lines().size(), 1u);  // the listening line only
}

TEST_F(HttpEndpoint, DeliversARepeatWithinTwentySecondsOnce) {
  start_listener();
  httplib::Client client("127.0.0.1", port);
  for (int i = 0; i < 2; ++i) {
    auto reply = client.Get("/call?number=09121234567");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "ok");
  }
  EXPECT_EQ(payloads().size(), 1u);
  EXPECT_EQ(log.count(kLogCallerId, "INFO", "call delivered from http"), 1u);
}

TEST_F(HttpEndpoint, ListensOnIpv4LoopbackOnly) {
  start_listener();
  httplib::Client v6("::1", port);
  v6.set_connection_timeout(1s);
  EXPECT_FALSE(v6.Get("/call?phone=09121234567"));
  EXPECT_TRUE(payloads().empty());
}

TEST_F(HttpEndpoint, GivesUpWithOneWarningWhenAnotherProgramHoldsThePort) {
  auto other = bound_socket(AF_INET, true);
  ASSERT_TRUE(other);
  port = port_of(other);
  start_caller_id(app, http_section(), probe.options());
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
  testing::WorkerProbe old = probe;
  start_listener(true);  // only bringToFront changed
  EXPECT_TRUE(old.wait_for_end());
  EXPECT_EQ(log.lines().size(), 2u);  // two listening lines, no warning

  httplib::Client client("127.0.0.1", port);
  auto reply = client.Get("/call?phone=09121234567");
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
  EXPECT_LT(std::chrono::steady_clock::now() - retired_at, 3s);
  EXPECT_TRUE(bound_socket(AF_INET, true, port));
}

TEST(HttpRequestTarget, TakesTheFirstPhoneOrNumberPair) {
  struct Case {
    const char* target;
    std::optional<std::string> number;
  };
  const std::vector<Case> cases = {
      {"/call?phone=%2B98%20912%20123%204567", "09121234567"},
      {"/call?phone=+98+912+123+4567", "09121234567"},
      {"/x/y?a=1&&number=09121234567&phone=1", "09121234567"},
      {"/call?phone=%DB%B0%DB%B9%DB%B1%DB%B2%DB%B1%DB%B2%DB%B3%DB%B4%DB%B5%DB%B6%DB%B7", "09121234567"},
      {"/call?number=1&phone=09121234567", std::nullopt},
      {"/call#phone=09121234567", std::nullopt},
      {"*", std::nullopt},
      {":99999/?phone=09121234567", std::nullopt},  // no URL: the port is out of range
  };
  for (const auto& c : cases) EXPECT_EQ(number_from_request_target(c.target), c.number) << c.target;
}

}  // namespace
}  // namespace zarnu
