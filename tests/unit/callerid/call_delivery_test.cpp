#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "callerid/call_delivery.hpp"
#include "platform/fake/fake_platform.hpp"
#include "support/log_capture.hpp"

namespace zarnu {
namespace {

using namespace std::chrono_literals;
using testing::FakePlatform;

constexpr std::string_view kNumber = "09121234567";
constexpr std::string_view kOther = "02188881234";

class CallDelivery : public ::testing::Test {
 protected:
  CallDelivery() {
    app = std::make_shared<App>(platform, nullptr, std::vector<std::string>{}, [this] { return Instant(now.load()); });
    register_last_call(*app);
  }

  void open_main(bool visible) {
    WindowParams params;
    params.label = "main";
    params.visible = visible;
    ASSERT_TRUE(platform->create_window(params));
    platform->calls.clear();
  }
  void at(std::chrono::milliseconds t) { now = Instant::duration(t); }
  std::size_t delivered_lines(std::string_view source) {
    return log.count(kLogCallerId, "INFO", "call delivered from " + std::string(source));
  }

  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  std::atomic<Instant::duration> now{Instant::duration::zero()};
  AppHandle app;
  testing::LogCapture log;
};

TEST_F(CallDelivery, DropsRepeatsWithinTwentyWholeSecondsOfTheLastDelivery) {
  open_main(true);
  for (auto t : {0s, 15s, 30s, 45s, 60s}) {
    at(t);
    deliver_call(app, std::string(kNumber), "serial", false);
  }
  EXPECT_EQ(platform->events.size(), 3u);  // 0 s, 30 s and 60 s
  EXPECT_EQ(delivered_lines("serial"), 3u);
  EXPECT_EQ(platform->events[0].name, "caller-id");
  EXPECT_EQ(platform->events[0].payload.dump(), R"({"number":"09121234567","source":"serial"})");
}

TEST_F(CallDelivery, CountsOnlyWholeSeconds) {
  open_main(true);
  for (auto [second, delivered] : {std::pair{19'900ms, 1u}, std::pair{20'000ms, 2u}}) {
    platform->events.clear();
    app->state().try_get<LastCall>()->call.reset();
    at(0ms);
    deliver_call(app, std::string(kNumber), "http", false);
    at(second);
    deliver_call(app, std::string(kNumber), "http", false);
    EXPECT_EQ(platform->events.size(), delivered) << second.count() << " ms";
  }
}

TEST_F(CallDelivery, ComparesWithTheLastCallOnlyAndAcrossSources) {
  open_main(true);
  deliver_call(app, std::string(kNumber), "serial", false);
  at(5s);
  deliver_call(app, std::string(kOther), "serial", false);
  at(10s);
  deliver_call(app, std::string(kNumber), "serial", false);
  EXPECT_EQ(platform->events.size(), 3u);  // A, B, A again

  at(12s);
  deliver_call(app, std::string(kNumber), "http", false);
  EXPECT_EQ(platform->events.size(), 3u);
  EXPECT_EQ(delivered_lines("http"), 0u);  // a dropped repeat leaves no log line
}

TEST_F(CallDelivery, RecordsAndLogsButSendsNothingBeforeTheMainWindowExists) {
  deliver_call(app, std::string(kNumber), "link", true);
  EXPECT_TRUE(platform->events.empty());
  EXPECT_EQ(delivered_lines("link"), 1u);
  open_main(true);
  at(10s);
  deliver_call(app, std::string(kNumber), "link", true);
  EXPECT_TRUE(platform->events.empty());
  EXPECT_EQ(delivered_lines("link"), 1u);
}

TEST_F(CallDelivery, BringsAHiddenMainWindowForwardOnlyWhenAsked) {
  open_main(false);
  deliver_call(app, std::string(kNumber), "serial", false);
  EXPECT_TRUE(platform->calls.empty());
  EXPECT_FALSE(platform->windows.at("main").visible);
  EXPECT_EQ(platform->events.size(), 1u);

  deliver_call(app, std::string(kOther), "serial", true);
  EXPECT_EQ(platform->calls, (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
  EXPECT_TRUE(platform->windows.at("main").visible);
  EXPECT_EQ(platform->events.size(), 2u);
}

TEST_F(CallDelivery, TestCommandDeliversAgainWithoutBringingForward) {
  open_main(false);
  deliver_call(app, std::string(kNumber), "serial", true);
  platform->calls.clear();
  ASSERT_TRUE(platform->hide_window("main"));
  platform->calls.clear();
  at(5s);
  ASSERT_TRUE(callerid_test(app, "+98 912 123 4567"));
  ASSERT_EQ(platform->events.size(), 2u);
  EXPECT_EQ(platform->events[1].payload.dump(), R"({"number":"09121234567","source":"test"})");
  EXPECT_TRUE(platform->calls.empty());
  EXPECT_EQ(delivered_lines("test"), 1u);

  at(20s);  // 15 s after the test
  deliver_call(app, std::string(kNumber), "serial", true);
  EXPECT_EQ(platform->events.size(), 2u);
}

TEST_F(CallDelivery, TestCommandRejectsWhatGivesNoNumber) {
  open_main(true);
  deliver_call(app, std::string(kNumber), "serial", false);
  for (auto text : {"1234", "", "abc"}) {
    auto result = callerid_test(app, text);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "شماره درست نیست");
  }
  EXPECT_EQ(delivered_lines("test"), 0u);
  EXPECT_EQ(platform->events.size(), 1u);
  // LastCall was left alone: the repeat is still dropped.
  deliver_call(app, std::string(kNumber), "serial", false);
  EXPECT_EQ(platform->events.size(), 1u);
}

TEST_F(CallDelivery, RacingDeliveriesOfOneNumberPassOnce) {
  open_main(true);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([this] {
      for (int k = 0; k < 50; ++k) deliver_call(app, std::string(kNumber), "http", false);
    });
  }
  for (auto& t : threads) t.join();
  std::lock_guard lock(platform->mutex);
  EXPECT_EQ(platform->events.size(), 1u);
  EXPECT_EQ(delivered_lines("http"), 1u);
}

TEST(CallDeliveryWithoutRun, WorksWhenNoLastCallWasRegistered) {
  auto platform = std::make_shared<FakePlatform>();
  auto app = std::make_shared<App>(platform, nullptr, std::vector<std::string>{});
  WindowParams params;
  params.label = "main";
  ASSERT_TRUE(platform->create_window(params));
  deliver_call(app, "09121234567", "http", false);
  deliver_call(app, "09121234567", "http", false);
  EXPECT_EQ(platform->events.size(), 1u);
}

}  // namespace
}  // namespace zarnu
